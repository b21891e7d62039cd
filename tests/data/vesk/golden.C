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
  nn = 3;
  // null-values
  null[0]=0.0;
  null[1]=0.0;
  null[2]=0.0;
  // x-values
  xx[0]=10;
  xx[1]=60;
  xx[2]=110;
  // y-values
  yy[0]=2;
  yy[1]=3;
  yy[2]=4;
  // yyNegErr-values
  yyNegErr[0]=0.2;
  yyNegErr[1]=0.25;
  yyNegErr[2]=0.3;
  // yyPosErr-values
  yyPosErr[0]=0.2;
  yyPosErr[1]=0.25;
  yyPosErr[2]=0.3;

  TGraphAsymmErrors *g_0_0 = new TGraphAsymmErrors(nn, xx, yy, null, null, yyNegErr, yyPosErr);

  // 2. data set
  nn = 3;
  // null-values
  null[0]=0.0;
  null[1]=0.0;
  null[2]=0.0;
  // x-values
  xx[0]=10;
  xx[1]=60;
  xx[2]=110;
  // y-values
  yy[0]=0.2;
  yy[1]=0.21;
  yy[2]=0.22;
  // yyNegErr-values
  yyNegErr[0]=0.01;
  yyNegErr[1]=0.01;
  yyNegErr[2]=0.01;
  // yyPosErr-values
  yyPosErr[0]=0.01;
  yyPosErr[1]=0.01;
  yyPosErr[2]=0.01;

  TGraphAsymmErrors *g_0_1 = new TGraphAsymmErrors(nn, xx, yy, null, null, yyNegErr, yyPosErr);

  //**********
  // plotting 
  //**********
  TCanvas *c1 = new TCanvas("c1", "golden.C", 10, 10, 600, 700);

  g_0_0->SetMarkerStyle(20);
  g_0_0->SetMarkerSize(1.3);
  g_0_0->SetMarkerColor(TColor::GetColor(0,0,0));
  g_0_0->SetLineColor(TColor::GetColor(0,0,0));
  g_0_0->SetFillColor(kWhite);
  g_0_0->GetXaxis()->SetTitle("T (K)");
  g_0_0->GetXaxis()->SetTitleSize(0.05);
  g_0_0->GetXaxis()->SetDecimals(kTRUE);
  g_0_0->GetXaxis()->SetLimits(0,115.5);
  g_0_0->GetYaxis()->SetTitle("#sigma (1/#mus)");
  g_0_0->GetYaxis()->SetTitleSize(0.05);
  g_0_0->GetYaxis()->SetTitleOffset(1.30);
  g_0_0->GetYaxis()->SetRangeUser(0.01,4.19);
  g_0_0->Draw("AP");
  g_0_1->SetMarkerStyle(21);
  g_0_1->SetMarkerSize(1.3);
  g_0_1->SetMarkerColor(TColor::GetColor(255,0,0));
  g_0_1->SetLineColor(TColor::GetColor(255,0,0));
  g_0_1->SetFillColor(kWhite);
  g_0_1->Draw("Psame");
  c1->SetMargin(0.15, 0.05, 0.12, 0.05);
  c1->Update();
}
