// --------------------------
// <path>
// <date>
// --------------------------
{
  gROOT->Reset();

  gStyle->SetOptTitle(0);
  gStyle->SetOptDate(0);
  gStyle->SetPadColor(TColor::GetColor(255,255,255));    // pad bkg to white
  gStyle->SetCanvasColor(TColor::GetColor(255,255,255)); // canvas bkg to white

  Int_t nn=0, i=0;
  Double_t null[512];
  Double_t xx[512];
  Double_t yy[512];
  Double_t yyPosErr[512];
  Double_t yyNegErr[512];

  // 1. data set
  nn = 8;
  // null-values
  null[0]=0.0;
  null[1]=0.0;
  null[2]=0.0;
  null[3]=0.0;
  null[4]=0.0;
  null[5]=0.0;
  null[6]=0.0;
  null[7]=0.0;
  // x-values
  xx[0]=2;
  xx[1]=5;
  xx[2]=8;
  xx[3]=11;
  xx[4]=14;
  xx[5]=17;
  xx[6]=20;
  xx[7]=23;
  // y-values
  yy[0]=271.373;
  yy[1]=274.459;
  yy[2]=284.239;
  yy[3]=299.894;
  yy[4]=316.723;
  yy[5]=374.241;
  yy[6]=440.175;
  yy[7]=646.955;
  // yyNegErr-values
  yyNegErr[0]=2.0687;
  yyNegErr[1]=2.1407;
  yyNegErr[2]=2.38006;
  yyNegErr[3]=2.80028;
  yyNegErr[4]=3.52631;
  yyNegErr[5]=7.34879;
  yyNegErr[6]=15.2359;
  yyNegErr[7]=101.044;
  // yyPosErr-values
  yyPosErr[0]=2.0687;
  yyPosErr[1]=2.1407;
  yyPosErr[2]=2.38006;
  yyPosErr[3]=2.80028;
  yyPosErr[4]=3.52631;
  yyPosErr[5]=7.34879;
  yyPosErr[6]=15.2359;
  yyPosErr[7]=101.044;

  TGraphAsymmErrors *g_0_0 = new TGraphAsymmErrors(nn, xx, yy, null, null, yyNegErr, yyPosErr);

  //**********
  // plotting 
  //**********
  TCanvas *c1 = new TCanvas("c1", "lambda.C", 10, 10, 600, 700);

  g_0_0->SetMarkerStyle(20);
  g_0_0->SetMarkerSize(1.3);
  g_0_0->SetMarkerColor(TColor::GetColor(0,0,0));
  g_0_0->SetLineColor(TColor::GetColor(0,0,0));
  g_0_0->SetFillColor(kWhite);
  g_0_0->GetXaxis()->SetTitle("T (K)");
  g_0_0->GetXaxis()->SetTitleSize(0.05);
  g_0_0->GetXaxis()->SetDecimals(kTRUE);
  g_0_0->GetXaxis()->SetLimits(0,24.15);
  g_0_0->GetYaxis()->SetTitle("lambda_nm");
  g_0_0->GetYaxis()->SetTitleSize(0.05);
  g_0_0->GetYaxis()->SetTitleOffset(1.30);
  g_0_0->GetYaxis()->SetRangeUser(252.594,665.734);
  g_0_0->Draw("AP");
  c1->SetMargin(0.15, 0.05, 0.12, 0.05);
  c1->Update();
}
