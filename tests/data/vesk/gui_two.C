// ./two.C
// <date>
// 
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

  nn = 8;

  // null value vector
  null[0]=0.0;
  null[1]=0.0;
  null[2]=0.0;
  null[3]=0.0;
  null[4]=0.0;
  null[5]=0.0;
  null[6]=0.0;
  null[7]=0.0;
  // xx
  xx[0]=2;
  xx[1]=5;
  xx[2]=8;
  xx[3]=11;
  xx[4]=14;
  xx[5]=17;
  xx[6]=20;
  xx[7]=23;
  // yy
  yy[0]=-0.996;
  yy[1]=-0.974;
  yy[2]=-0.909;
  yy[3]=-0.818;
  yy[4]=-0.735;
  yy[5]=-0.532;
  yy[6]=-0.392;
  yy[7]=-0.206;
  // yyPosErr
  yyPosErr[0]=0.015;
  yyPosErr[1]=0.015;
  yyPosErr[2]=0.015;
  yyPosErr[3]=0.015;
  yyPosErr[4]=0.016;
  yyPosErr[5]=0.02;
  yyPosErr[6]=0.025;
  yyPosErr[7]=0.046;
  // yyNegErr
  yyNegErr[0]=0.015;
  yyNegErr[1]=0.015;
  yyNegErr[2]=0.015;
  yyNegErr[3]=0.015;
  yyNegErr[4]=0.016;
  yyNegErr[5]=0.02;
  yyNegErr[6]=0.025;
  yyNegErr[7]=0.046;

  TGraphAsymmErrors *g_0_0 = new TGraphAsymmErrors(nn, xx, yy, null, null, yyNegErr, yyPosErr);

  nn = 8;

  // null value vector
  null[0]=0.0;
  null[1]=0.0;
  null[2]=0.0;
  null[3]=0.0;
  null[4]=0.0;
  null[5]=0.0;
  null[6]=0.0;
  null[7]=0.0;
  // xx
  xx[0]=2;
  xx[1]=5;
  xx[2]=8;
  xx[3]=11;
  xx[4]=14;
  xx[5]=17;
  xx[6]=20;
  xx[7]=23;
  // yy
  yy[0]=0.2212;
  yy[1]=0.2203;
  yy[2]=0.2214;
  yy[3]=0.2214;
  yy[4]=0.2226;
  yy[5]=0.2202;
  yy[6]=0.2223;
  yy[7]=0.2204;
  // yyPosErr
  yyPosErr[0]=0.0017;
  yyPosErr[1]=0.0017;
  yyPosErr[2]=0.0017;
  yyPosErr[3]=0.0017;
  yyPosErr[4]=0.0016;
  yyPosErr[5]=0.0016;
  yyPosErr[6]=0.0016;
  yyPosErr[7]=0.0016;
  // yyNegErr
  yyNegErr[0]=0.0017;
  yyNegErr[1]=0.0017;
  yyNegErr[2]=0.0017;
  yyNegErr[3]=0.0017;
  yyNegErr[4]=0.0016;
  yyNegErr[5]=0.0016;
  yyNegErr[6]=0.0016;
  yyNegErr[7]=0.0016;

  TGraphAsymmErrors *g_0_1 = new TGraphAsymmErrors(nn, xx, yy, null, null, yyNegErr, yyPosErr);

  nn = 8;

  // null value vector
  null[0]=0.0;
  null[1]=0.0;
  null[2]=0.0;
  null[3]=0.0;
  null[4]=0.0;
  null[5]=0.0;
  null[6]=0.0;
  null[7]=0.0;
  // xx
  xx[0]=2;
  xx[1]=5;
  xx[2]=8;
  xx[3]=11;
  xx[4]=14;
  xx[5]=17;
  xx[6]=20;
  xx[7]=23;
  // yy
  yy[0]=0.1;
  yy[1]=-0.2;
  yy[2]=7.3;
  yy[3]=3.7;
  yy[4]=1.5;
  yy[5]=9;
  yy[6]=1;
  yy[7]=3.2;
  // yyPosErr
  yyPosErr[0]=4.7;
  yyPosErr[1]=5.3;
  yyPosErr[2]=4.6;
  yyPosErr[3]=4.6;
  yyPosErr[4]=4.6;
  yyPosErr[5]=4.6;
  yyPosErr[6]=4.6;
  yyPosErr[7]=4.6;
  // yyNegErr
  yyNegErr[0]=4.7;
  yyNegErr[1]=5.3;
  yyNegErr[2]=4.6;
  yyNegErr[3]=4.6;
  yyNegErr[4]=4.6;
  yyNegErr[5]=4.6;
  yyNegErr[6]=4.6;
  yyNegErr[7]=4.6;

  TGraphAsymmErrors *g_0_2 = new TGraphAsymmErrors(nn, xx, yy, null, null, yyNegErr, yyPosErr);

  nn = 8;

  // null value vector
  null[0]=0.0;
  null[1]=0.0;
  null[2]=0.0;
  null[3]=0.0;
  null[4]=0.0;
  null[5]=0.0;
  null[6]=0.0;
  null[7]=0.0;
  // xx
  xx[0]=2;
  xx[1]=5;
  xx[2]=8;
  xx[3]=11;
  xx[4]=14;
  xx[5]=17;
  xx[6]=20;
  xx[7]=23;
  // yy
  yy[0]=1.3553;
  yy[1]=1.3557;
  yy[2]=1.3525;
  yy[3]=1.3583;
  yy[4]=1.3558;
  yy[5]=1.3556;
  yy[6]=1.3544;
  yy[7]=1.3546;
  // yyPosErr
  yyPosErr[0]=0.0026;
  yyPosErr[1]=0.0026;
  yyPosErr[2]=0.0024;
  yyPosErr[3]=0.0023;
  yyPosErr[4]=0.0021;
  yyPosErr[5]=0.002;
  yyPosErr[6]=0.0018;
  yyPosErr[7]=0.0017;
  // yyNegErr
  yyNegErr[0]=0.0026;
  yyNegErr[1]=0.0026;
  yyNegErr[2]=0.0024;
  yyNegErr[3]=0.0023;
  yyNegErr[4]=0.0021;
  yyNegErr[5]=0.002;
  yyNegErr[6]=0.0018;
  yyNegErr[7]=0.0017;

  TGraphAsymmErrors *g_1_0 = new TGraphAsymmErrors(nn, xx, yy, null, null, yyNegErr, yyPosErr);

  //***************
  // plotting 
  //***************
  TCanvas *c1 = new TCanvas("c1", "./two.C", 10, 10, 600, 700);

  g_0_0->SetMarkerStyle(20);
  g_0_0->SetMarkerSize(1.3);
  g_0_0->SetMarkerColor(TColor::GetColor(0,0,0));
  g_0_0->SetLineColor(TColor::GetColor(0,0,0));
  g_0_0->SetFillColor(kWhite);
  g_0_0->GetXaxis()->SetTitle("T (K)");
  g_0_0->GetXaxis()->SetTitleSize(0.05);
  g_0_0->GetXaxis()->SetRangeUser(0, 24.15);
  g_0_0->GetYaxis()->SetTitle("neg");
  g_0_0->GetYaxis()->SetTitleSize(0.05);
  g_0_0->GetYaxis()->SetTitleOffset(1.30);
  g_0_0->GetYaxis()->SetRangeUser(-1.0458, 9.45);
  g_0_0->GetXaxis()->SetDecimals(kTRUE);
  g_0_0->Draw("AP");
  g_0_1->SetMarkerStyle(21);
  g_0_1->SetMarkerSize(1.3);
  g_0_1->SetMarkerColor(TColor::GetColor(255,0,0));
  g_0_1->SetLineColor(TColor::GetColor(255,0,0));
  g_0_1->SetFillColor(kWhite);
  g_0_1->Draw("Psame");
  g_0_2->SetMarkerStyle(22);
  g_0_2->SetMarkerSize(1.5);
  g_0_2->SetMarkerColor(TColor::GetColor(0,0,255));
  g_0_2->SetLineColor(TColor::GetColor(0,0,255));
  g_0_2->SetFillColor(kWhite);
  g_0_2->Draw("Psame");
  g_1_0->SetMarkerStyle(23);
  g_1_0->SetMarkerSize(1.5);
  g_1_0->SetMarkerColor(TColor::GetColor(0,255,0));
  g_1_0->SetLineColor(TColor::GetColor(0,255,0));
  g_1_0->SetFillColor(kWhite);
  g_1_0->Draw("Psame");
}
