// Run models in the rotating reference frame: asymmetry and single
// histogram prepared, evaluated and viewed against an independent
// computation; refused RRF settings.
#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "PRunAsymmetryRRF.h"
#include "PRunSingleHistoRRF.h"
#include "RunModelTestUtil.h"

using namespace rmtest;

namespace
{

//---------------------------------------------------------------------------
// Asymmetry in the rotating frame
//---------------------------------------------------------------------------

constexpr double kAResNs = 1.0;
// Bin width for the asymmetry tests, 0.001 in the unit that goes with MHz.
constexpr double kARes = kAResNs / 1000.0;
constexpr size_t kABins = 6000;

// The theory frequency of 1 is what remains of the 10 MHz in the raw data in a frame turning at 9
// MHz. runExtra closes the RUN block and supplies the background, which the model needs in one
// form or the other.
std::string AsymRRFYfl(const std::string& runExtra = "", const std::string& global = "rrf_packing 5\n")
{
  std::ostringstream s;
  s << "asymmetry rrf\nFITPARAMETER\n"
    << "        1 alpha   1.1    0.01  none\n"
    << "        2 asym    0.22   0.01  none\n"
    << "        3 rate    0.5    0.01  none\n"
    << "        4 phase   10     1     none\n"
    << "        5 freq    1.0    0.01  none\n"
    << "\nTHEORY\nasymmetry 2\nsimplExpo 3\nTFieldCos 4 5\n"
    << "\nGLOBAL\nfittype 3\nrrf_freq 9 MHz\nrrf_phase 20\n"
    << global << "\nRUN run1 MUE4 PSI mdu\nforward 1\nbackward 2\nalpha 1\nt0 100 103\n"
    << "data 120 5000 123 5003\nfit 0.1 2\n"
    << runExtra << "\nCOMMANDS\nMIGRAD\n";
  return s.str();
}

struct AsymRaw {
  PDoubleVector f, b;
};

// Backward has the phase 190 = 10 + 180, so its oscillation is opposite to forward. Its t0 is 3
// bins later. The background of 3 is the value the fit test fixes.
AsymRaw MakeAsymRRFRaw()
{
  AsymRaw r;
  r.f = PositronHisto(kABins, 100.0, kARes, 300.0, 3.0, 0.22, 0.5, 10.0, 10.0, 11);
  r.b = PositronHisto(kABins, 103.0, kARes, 280.0, 3.0, 0.22, 0.5, 190.0, 10.0, 12);
  return r;
}

// The rotating-frame asymmetry of the fit, computed here.
void RefAsymRRF(const AsymRaw& r, double bkgF, double bkgB, int p, PDoubleVector& val, PDoubleVector& err,
                double& start)
{
  // Bins relative to t0, the same for both sides: the range starts at 120 - 100 = 123 - 103 = 20
  // and ends at 5000 - 100 = 5003 - 103 = 4900.
  const int t0F = 100, t0B = 103, s = 20, e = 4900;
  const double w = 2 * kPi * 9.0, phi = 20.0 * 2 * kPi / 180.0, ts = kARes * s;
  PDoubleVector a, ea;
  for (int k = 0; k < e - s; ++k) {
    const double F = r.f[size_t(t0F + s + k)], B = r.b[size_t(t0B + s + k)];
    // A fixed background adds no error of its own, so only the raw counts enter, with 1 for an
    // empty bin.
    const double sf = F == 0 ? 1.0 : std::sqrt(F), sb = B == 0 ? 1.0 : std::sqrt(B);
    const double f = F - bkgF, b = B - bkgB;
    // Value 0 and error 1 hold when the corrected counts cancel out. The error also stays 1 when
    // the asymmetry is exactly 0 or the sum is negative.
    double v = 0.0, ev = 1.0;
    if (f + b != 0.0) {
      v = (f - b) / (f + b);
      if (v != 0.0 && f + b > 0)
        ev = 2.0 / ((f + b) * (f + b)) * std::sqrt(sf * sf * b * b + sb * sb * f * f);
    }
    // The product with the cosine splits the 10 MHz signal into parts at 1 and 19 MHz, each with
    // half the amplitude. The factor 2 restores the slow part, and the averaging below damps the
    // fast one.
    a.push_back(v * 2.0 * std::cos(w * (ts + k * kARes) + phi));
    ea.push_back(ev);
  }
  // An incomplete group at the end is dropped. Here 4880 bins divide evenly into 976 groups.
  for (size_t g = 0; g + size_t(p) <= a.size(); g += size_t(p)) {
    double sum = 0.0, e2 = 0.0;
    for (int k = 0; k < p; ++k) {
      sum += a[g + size_t(k)];
      e2 += ea[g + size_t(k)] * ea[g + size_t(k)];
    }
    val.push_back(sum / p);
    // The 2 under the root is the mean square of the factor 2 cos. For five equal errors e the
    // result is sqrt(10) * e / 5 = 0.63 e.
    err.push_back(std::sqrt(2.0 * e2) / p);
  }
  // Centre of the first group: 0.020 + 0.001 * 2 = 0.022.
  start = ts + kARes * (p - 1) / 2.0;
}

TEST(AsymmetryRRF, FitDataChiSquareAndTheoryAgainstIndependentComputation)
{
  const AsymRaw r = MakeAsymRRFRaw();
  YflFile yfl(AsymRRFYfl("backgr.fix 3 3\n"));
  ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
  TestDataHandler dh;
  dh.Add(MakeRun("run1", kAResNs, {{1, 100.0, r.f}, {2, 103.0, r.b}}));
  std::string err;
  auto run = BuildModel<PRunAsymmetryRRF>(yfl, dh, kFit, &err);
  ASSERT_TRUE(run->IsValid()) << err;
  // Alpha is a free parameter and no beta is given.
  EXPECT_EQ(run->GetAlphaBetaTag(), 2);
  EXPECT_EQ(run->GetRRFPacking(), 5);

  PDoubleVector val, er;
  double start;
  RefAsymRRF(r, 3.0, 3.0, 5, val, er, start);
  const PRunData* d = run->GetData();
  ASSERT_EQ(d->GetValue()->size(), val.size());
  EXPECT_EQ(val.size(), 4880u / 5u);
  EXPECT_NEAR(d->GetDataTimeStart(), start, 1e-12);
  EXPECT_NEAR(d->GetDataTimeStep(), 5 * kARes, 1e-15);
  for (size_t i = 0; i < val.size(); ++i) {
    ExpectRel((*d->GetValue())[i], val[i], 1e-10);
    ExpectRel((*d->GetError())[i], er[i], 1e-10);
  }

  // Chi-square over the fit bins with the alpha/beta asymmetry of the theory.
  const PDoubleVector par{1.05, 0.2, 0.4, 12.0, 1.1};
  const int sb = run->GetStartTimeBin(), eb = run->GetEndTimeBin();
  ASSERT_LT(sb, eb);
  // The centre of each fitted point must lie in the fit range 0.1 to 2. With steps of 0.005 from
  // 0.022 the first such index is 16, at 0.102, and the last is 395, at 1.997.
  EXPECT_GE(start + sb * 5 * kARes, 0.1 - 1e-12);
  EXPECT_LE(start + (eb - 1) * 5 * kARes, 2.0 + 1e-12);
  EXPECT_EQ(run->GetNoOfFitBins(), static_cast<unsigned int>(eb - sb));
  double chisq = 0.0;
  const double alpha = 1.05, beta = 1.0;
  for (int i = sb; i < eb; ++i) {
    const double t = start + i * 5 * kARes;
    const double P = TF(t, 0.2, 0.4, 12.0, 1.1);
    // In a fit alpha goes into the theory and the data stay free of it. For alpha = beta = 1 the
    // expression is P.
    const double A = ((alpha * beta + 1) * P - (alpha - 1)) / ((alpha + 1) - (alpha * beta - 1) * P);
    chisq += (val[size_t(i)] - A) * (val[size_t(i)] - A) / (er[size_t(i)] * er[size_t(i)]);
  }
  ExpectRel(run->CalcChiSquare(par), chisq, 1e-9);
  EXPECT_EQ(run->CalcChiSquareExpected(par), 0.0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(run->CalcMaxLikelihood(par), 1.0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("PRunAsymmetryRRF::CalcMaxLikelihood(): not implemented yet"),
            std::string::npos);

  run->CalcTheory();
  ASSERT_EQ(d->GetTheory()->size(), val.size());
  // CalcTheory uses the start values from the file: alpha 1.1 gives the factors 2.1 and 0.1 below.
  const double P0 = TF(start, 0.22, 0.5, 10.0, 1.0);
  ExpectRel((*d->GetTheory())[0], ((1.1 + 1) * P0 - 0.1) / (2.1 - 0.1 * P0), 1e-12);
}

TEST(AsymmetryRRF, EstimatedBackgroundAndViewData)
{
  const AsymRaw r = MakeAsymRRFRaw();
  // The PLOT block goes after COMMANDS, at the end of the text.
  YflFile yfl(AsymRRFYfl("background 10 60 10 60\n") + "\nPLOT 3\nruns 1\n");
  ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
  TestDataHandler dh;
  dh.Add(MakeRun("run1", kAResNs, {{1, 100.0, r.f}, {2, 103.0, r.b}}));
  std::string err;
  auto run = BuildModel<PRunAsymmetryRRF>(yfl, dh, kView, &err);
  ASSERT_TRUE(run->IsValid()) << err;

  double bF = 0, bB = 0;
  // Both ends count, so 10 to 60 are 51 bins, all well before either t0.
  for (int i = 10; i <= 60; ++i) {
    bF += r.f[size_t(i)];
    bB += r.b[size_t(i)];
  }
  bF /= 51.0;
  bB /= 51.0;
  EXPECT_NEAR(yfl.Run().GetBkgEstimated(0), bF, 1e-9);
  EXPECT_NEAR(yfl.Run().GetBkgEstimated(1), bB, 1e-9);

  // View: alpha applied to the data, counted from the first good bins
  // (both 20 bins after their t0), over the whole histograms.
  const double alpha = 1.1, w = 2 * kPi * 9.0, phi = 20.0 * 2 * kPi / 180.0;
  // The backward side sets the length: from its first good bin 123 there are 6000 - 123 = 5877
  // bins left, enough for 1175 full groups of five. The data range end plays no part in the view.
  const int n = static_cast<int>(kABins) - 123;
  PDoubleVector val, er;
  for (int g = 0; g + 5 <= n; g += 5) {
    double sum = 0.0, e2 = 0.0;
    for (int k = g; k < g + 5; ++k) {
      const double F = r.f[size_t(120 + k)], B = r.b[size_t(123 + k)];
      const double f = F - bF, b = B - bB;
      // Here the background is estimated, so the variance of its mean, bkg / 51, adds to the raw
      // count.
      const double ef = F > 0 ? std::sqrt(F + bF / 51.0) : 1.0, eb = B > 0 ? std::sqrt(B + bB / 51.0) : 1.0;
      const double a = (f + b) == 0 ? 0.0 : (alpha * f - b) / (alpha * f + b);
      const double ea = (f + b) == 0 ? 1.0 : 2.0 / ((f + b) * (f + b)) * std::sqrt(ef * ef * b * b + eb * eb * f * f);
      // The phase of the frame counts from t0, not from the first good bin, hence the 20 bins
      // added to k.
      sum += a * 2.0 * std::cos(w * (20 * kARes + k * kARes) + phi);
      e2 += ea * ea;
    }
    val.push_back(sum / 5);
    er.push_back(std::sqrt(2 * e2) / 5);
  }
  const PRunData* d = run->GetData();
  ASSERT_EQ(d->GetValue()->size(), val.size());
  // A stride of 37 samples the points; each one is computed the same way.
  for (size_t i = 0; i < val.size(); i += 37) {
    ExpectRel((*d->GetValue())[i], val[i], 1e-9);
    ExpectRel((*d->GetError())[i], er[i], 1e-9);
  }
  // Theory eight times finer over eight times the histogram length.
  ASSERT_EQ(d->GetTheory()->size(), 8 * kABins);
  // Eight theory points per data point: 0.005 / 8 = 0.000625.
  const double start = d->GetDataTimeStart(), step = d->GetDataTimeStep() / 8.0;
  // The first good bin is 20 bins after t0 and the centre of five bins 2 more, so 0.022.
  EXPECT_NEAR(start, 20 * kARes + 2 * kARes, 1e-12);
  for (size_t j = 0; j < d->GetTheory()->size(); j += 4001)
    EXPECT_NEAR((*d->GetTheory())[j], TF(start + j * step, 0.22, 0.5, 10.0, 1.0), 1e-12) << j;
}

TEST(AsymmetryRRF, RefusedSettings)
{
  const AsymRaw r = MakeAsymRRFRaw();
  struct Case {
    const char* what;
    std::string text;
    // Alters the parsed file before the model is built, to reach settings that the text does not
    // contain. Lambdas without capture convert to this pointer type, so they cannot use local
    // variables.
    void (*change)(PYflHandler*);
    const char* message;
  } cases[] = {
      {"no alpha", AsymRRFYfl("backgr.fix 3 3\n"), [](PYflHandler* h) { (*h->GetYflRunList())[0].SetAlphaParamNo(-1); },
       "**ERROR** no alpha parameter given!"},
      {"alpha out of bound", AsymRRFYfl("backgr.fix 3 3\n"),
       [](PYflHandler* h) { (*h->GetYflRunList())[0].SetAlphaParamNo(9); }, "alpha parameter no = 9"},
      {"RRF packing 0", AsymRRFYfl("backgr.fix 3 3\n"), [](PYflHandler* h) { h->GetYflGlobal()->SetRRFPacking(0); },
       "Couldn't find any RRF packing information!"},
      {"RRF frequency 0", AsymRRFYfl("backgr.fix 3 3\n"),
       [](PYflHandler* h) { h->GetYflGlobal()->SetRRFFreq(0.0, "MHz"); }, "it must be above 0"},
      {"one fixed background", AsymRRFYfl("backgr.fix 3\n"), [](PYflHandler*) {}, "no fixed bkg for backward set"},
  };
  for (const Case& c : cases) {
    YflFile yfl(c.text);
    ASSERT_EQ(yfl.Status(), PYFL_SUCCESS) << c.what;
    // Has to come after the status check and before BuildModel, which reads the changed settings.
    c.change(yfl.get());
    TestDataHandler dh;
    dh.Add(MakeRun("run1", kAResNs, {{1, 100.0, r.f}, {2, 103.0, r.b}}));
    std::string err;
    auto run = BuildModel<PRunAsymmetryRRF>(yfl, dh, kFit, &err);
    EXPECT_FALSE(run->IsValid()) << c.what;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
  }
}

//---------------------------------------------------------------------------
// Single histogram in the rotating frame
//---------------------------------------------------------------------------

constexpr double kSResNs = 1.0;
// Bin width for the single histogram tests, again 0.001.
constexpr double kSRes = kSResNs / 1000.0;
constexpr size_t kSBins = 8000;
// Frequency put into the raw data. Its distance of 2 MHz from kNuRRF is the start value of the
// theory frequency.
constexpr double kNu = 50.0;    // MHz
constexpr double kNuRRF = 48.0; // MHz

// The RRF packing is 10 in all tests here. runExtra supplies the background range, plot the
// optional PLOT block.
std::string SingleRRFYfl(const std::string& runExtra, const std::string& plot = "")
{
  std::ostringstream s;
  s << "single histo rrf\nFITPARAMETER\n"
    << "        1 asym    0.25   0.01  none\n"
    << "        2 rate    0.3    0.01  none\n"
    << "        3 phase   10     1     none\n"
    << "        4 freq    2.0    0.01  none\n"
    << "\nTHEORY\nasymmetry 1\nsimplExpo 2\nTFieldCos 3 4\n"
    << "\nGLOBAL\nfittype 1\nrrf_freq " << kNuRRF << " MHz\nrrf_phase 15\nrrf_packing 10\n"
    << "\nRUN run1 MUE4 PSI mdu\nforward 1\nt0 200\ndata 210 7900\nfit 0.05 6\n"
    << runExtra << "\nCOMMANDS\nMIGRAD\n"
    << plot;
  return s.str();
}

// Asymmetry 0.25, rate 0.3 and phase 10 equal the start values of SingleRRFYfl. The background is
// 5 and t0 is bin 200.
PDoubleVector MakeSingleRRFRaw(double n0 = 800.0)
{
  return PositronHisto(kSBins, 200.0, kSRes, n0, 5.0, 0.25, 0.3, 10.0, kNu, 21);
}

TEST(SingleHistoRRF, FitDataChiSquareAndTheoryAgainstIndependentComputation)
{
  const PDoubleVector R = MakeSingleRRFRaw();
  YflFile yfl(SingleRRFYfl("background 20 150\n"));
  ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
  TestDataHandler dh;
  dh.Add(MakeRun("run1", kSResNs, {{1, 200.0, R}}));
  std::string err, out;
  auto run = BuildModel<PRunSingleHistoRRF>(yfl, dh, kFit, &err, &out);
  ASSERT_TRUE(run->IsValid()) << err << out;

  // The main frequency: the Fourier peak of the data range.
  const double res = 1.0 / (7691 * kSRes);
  // The resolution is 1 / 7.691 = 0.13 MHz, so the peak may be off by about 0.26 MHz.
  EXPECT_NEAR(run->GetMainFreq(), kNu, 2.0 * res);
  EXPECT_NE(out.find("info> freqMax="), std::string::npos);

  // Background mean and spread over bins 20 .. 150.
  double bkg = 0.0;
  // Both ends count: 20 to 150 are 131 bins, all before t0 at 200.
  for (int i = 20; i <= 150; ++i)
    bkg += R[size_t(i)];
  bkg /= 131.0;
  double s2 = 0.0;
  for (int i = 20; i <= 150; ++i)
    s2 += (R[size_t(i)] - bkg) * (R[size_t(i)] - bkg);
  // Spread of a single bin with n - 1 = 130 degrees of freedom, not the error of the mean.
  const double bkgErr = std::sqrt(s2 / 130.0);
  EXPECT_NEAR(run->GetBackground(), bkg, 1e-9);
  EXPECT_NEAR(run->GetBackgroundErr(), bkgErr, 1e-9);
  EXPECT_NEAR(yfl.Run().GetBkgEstimated(0), bkg, 1e-9);

  // Lifetime correction, N0 over the window of the main frequency.
  const int fgb = 210, lgb = 7900;
  const double ts = kSRes * (fgb - 200);
  PDoubleVector lc, lce, wts;
  for (int j = fgb; j < lgb; ++j) {
    // Multiplying by exp(t / tau) undoes the muon decay, so the corrected counts oscillate around
    // a constant N0.
    const double L = std::exp((ts + kSRes * (j - fgb)) / kTau);
    lc.push_back((R[size_t(j)] - bkg) * L);
    lce.push_back(L * std::sqrt(R[size_t(j)] + bkgErr * bkgErr));
    wts.push_back(1.0 / (lce.back() * lce.back()));
  }
  const double nu = run->GetMainFreq();
  // The window is a whole multiple of 2 pi / nu and not below one microsecond. For nu = 50 it is
  // 0.12566 * 8 = 1.0053, which makes 1005 bins.
  const long m = std::lround((2 * kPi / nu) * std::ceil(nu / (2 * kPi)) / kSRes);
  double n0 = 0.0, ws = 0.0, w2 = 0.0;
  // N0 is the plain mean over the window, while the weights serve its error only. With w = 1 / e^2
  // the error comes down to 1 / sqrt(sum of w).
  for (long i = 0; i < m; ++i) {
    n0 += lc[size_t(i)];
    ws += wts[size_t(i)];
    w2 += wts[size_t(i)] * wts[size_t(i)] * lce[size_t(i)] * lce[size_t(i)];
  }
  n0 /= double(m);
  const double n0Err = std::sqrt(w2) / ws;
  ExpectRel(run->GetN0(), n0, 1e-12);
  ExpectRel(run->GetN0Err(), n0Err, 1e-12);
  // Ties the reference itself to the 800 that generated the data, within 5 percent.
  EXPECT_NEAR(n0, 800.0, 40.0);

  const double w = 2 * kPi * kNuRRF, phi = 15.0 * 2 * kPi / 180.0;
  PDoubleVector val, er;
  // Full groups only: 7690 bins make 769 points.
  for (int g = fgb; g + 10 <= lgb; g += 10) {
    double sum = 0.0, e2 = 0.0;
    for (int j = g; j < g + 10; ++j) {
      const double t = ts + kSRes * (j - fgb);
      // Share of the N0 error in the error of this bin; it adds to the raw count under the root.
      const double rel = n0Err * (R[size_t(j)] - bkg) / n0;
      const double ae = std::exp(t / kTau) / n0 * std::sqrt(R[size_t(j)] + rel * rel);
      // Dividing by N0 and taking off 1 leaves the oscillation alone, which the cosine then moves
      // into the rotating frame.
      sum += (lc[size_t(j - fgb)] / n0 - 1.0) * 2.0 * std::cos(w * t + phi);
      e2 += ae * ae;
    }
    val.push_back(sum / 10);
    er.push_back(std::sqrt(2 * e2) / 10);
  }
  const PRunData* d = run->GetData();
  ASSERT_EQ(d->GetValue()->size(), val.size());
  EXPECT_EQ(val.size(), 769u);
  // Centre of bins 210 to 219 is 214.5, which is 14.5 bins after t0, so 0.0145.
  const double start = kSRes * (10 + 4.5);
  EXPECT_NEAR(d->GetDataTimeStart(), start, 1e-12);
  EXPECT_NEAR(d->GetDataTimeStep(), 10 * kSRes, 1e-15);
  for (size_t i = 0; i < val.size(); ++i) {
    EXPECT_NEAR((*d->GetValue())[i], val[i], 1e-9) << i;
    ExpectRel((*d->GetError())[i], er[i], 1e-9);
  }

  // The packed data follow the rotating-frame signal A exp(-rt) cos(2 pi (nu - nuRRF) t + ...).
  const PDoubleVector par{0.25, 0.3, 10.0 - 15.0 * 2.0, kNu - kNuRRF};
  const int sb = run->GetStartTimeBin(), eb = run->GetEndTimeBin();
  ASSERT_LT(sb, eb);
  EXPECT_EQ(run->GetNoOfFitBins(), static_cast<unsigned int>(eb - sb));
  double chisq = 0.0, chisqExp = 0.0;
  for (int i = sb; i < eb; ++i) {
    const double t = start + i * 10 * kSRes;
    const double P = TF(t, par[0], par[1], par[2], par[3]);
    chisq += (val[size_t(i)] - P) * (val[size_t(i)] - P) / (er[size_t(i)] * er[size_t(i)]);
    // Skips points where the theory is exactly 0, as it is the divisor here. P also changes sign,
    // so this sum may have negative terms.
    if (P != 0.0)
      chisqExp += (val[size_t(i)] - P) * (val[size_t(i)] - P) / P;
  }
  ExpectRel(run->CalcChiSquare(par), chisq, 1e-9);
  ExpectRel(run->CalcChiSquareExpected(par), chisqExp, 1e-9);
  // A fair fit of the rotating-frame signal: chi-square per point near 1.
  EXPECT_LT(chisq / (eb - sb), 1.5);
  // Returns 0 here, unlike the asymmetry models, which return 1.
  EXPECT_EQ(run->CalcMaxLikelihood(par), 0.0);

  run->CalcTheory();
  ASSERT_EQ(d->GetTheory()->size(), val.size());
  // Point 3 of the theory at the start values: phase 10 and frequency 2, not those of par.
  EXPECT_NEAR((*d->GetTheory())[3], TF(start + 3 * 10 * kSRes, 0.25, 0.3, 10.0, 2.0), 1e-12);
}

TEST(SingleHistoRRF, MainFrequencyIsTheLastRisingBinBeforeThePeak)
{
  const PDoubleVector R = MakeSingleRRFRaw();
  YflFile yfl(SingleRRFYfl("background 20 150\n"));
  ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
  TestDataHandler dh;
  dh.Add(MakeRun("run1", kSResNs, {{1, 200.0, R}}));
  std::string err;
  // The model is built only to have the data range and time resolution in place; GetMainFrequency
  // is then called with other data.
  auto run = BuildModel<PRunSingleHistoRRF>(yfl, dh, kFit, &err);
  ASSERT_TRUE(run->IsValid()) << err;

  // Data range 210 .. 7900: 7691 bins from t = 10 dt; the transform window
  // runs from time zero to the centre of the second-to-last bin, 7699
  // points, the last ones past the data being 0; strong apodization.
  const int fgb = 210, n = 7691, N = 7699;
  // Away from the 50 MHz of the histogram, so the result must come from the data passed in.
  const double nu = 37.3;
  // Bins outside the data range stay 0.
  PDoubleVector data(8000, 0.0);
  for (int j = fgb; j <= fgb + n - 1; ++j)
    data[size_t(j)] = 100.0 * std::cos(2 * kPi * nu * (j - 200) * kSRes);
  // Falls from 1 at q = 0 to about 0.045 at q = 1, which suppresses the side lobes of the cut-off
  // cosine.
  auto window = [](double q) {
    const double q2 = q * q;
    return 1 - 2.708894 * q2 + 2.953575 * q2 * q2 - 1.599128 * q2 * q2 * q2 + 0.399782 * q2 * q2 * q2 * q2;
  };
  // Plain Fourier sum for one frequency bin. It returns the amplitude, which is enough for
  // comparing bins. Bins past the data are 0 and left out of the loop, but N still sets the
  // frequency grid.
  auto power = [&](int k) {
    double re = 0, im = 0;
    for (int i = 0; i < n; ++i) {
      const double x = data[size_t(fgb + i)] * window(double(i) / N);
      re += x * std::cos(2 * kPi * k * i / N);
      im -= x * std::sin(2 * kPi * k * i / N);
    }
    return std::hypot(re, im);
  };
  const double res = 1.0 / (N * kSRes);
  // The full sum is slow, so the peak is searched only three bins to each side of the expected
  // one: 37.3 * 7.699 = 287.2, so bin 287.
  const int k0 = int(std::lround(nu / res));
  int peak = k0;
  for (int k = k0 - 3; k <= k0 + 3; ++k)
    if (power(k) > power(peak))
      peak = k;
  // The expected result is one bin below the peak, which requires that the curve already rises
  // there.
  ASSERT_GT(power(peak - 1), power(peak - 2));
  EXPECT_NEAR(run->GetMainFrequency(data), (peak - 1) * res, 1e-9);

  // Nothing above 10 MHz that rises: a cosine at 3 MHz still finds only the
  // last bin or a side lobe, never a bin below 10 MHz.
  for (int j = fgb; j <= fgb + n - 1; ++j)
    data[size_t(j)] = 100.0 * std::cos(2 * kPi * 3.0 * (j - 200) * kSRes);
  const double f = run->GetMainFrequency(data);
  // Both outcomes are accepted: 0 when no rising bin is found, or a frequency of at least 10 MHz.
  EXPECT_TRUE(f == 0.0 || f >= 10.0) << f;
}

TEST(SingleHistoRRF, ViewTheoryAndViewPackingWarning)
{
  const PDoubleVector R = MakeSingleRRFRaw();
  YflFile yfl(SingleRRFYfl("background 20 150\n", "\nPLOT 1\nruns 1\nview_packing 4\n"));
  ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
  TestDataHandler dh;
  dh.Add(MakeRun("run1", kSResNs, {{1, 200.0, R}}));
  std::string err;
  auto run = BuildModel<PRunSingleHistoRRF>(yfl, dh, kView, &err);
  ASSERT_TRUE(run->IsValid()) << err;
  // A view packing finer than the RRF packing draws a warning but the run stays valid, and the
  // data keep the packing of 10.
  EXPECT_NE(err.find("**WARNING** Found View Packing (4) < RRF Packing (10).>> Will ignore View Packing."),
            std::string::npos)
      << err;
  const PRunData* d = run->GetData();
  // The same 769 points as in the fit, which shows that the view packing of 4 was ignored.
  EXPECT_EQ(d->GetValue()->size(), 769u);
  ASSERT_EQ(d->GetTheory()->size(), 8 * kSBins);
  // Eight theory points per data point, so the step is 0.01 / 8 = 0.00125.
  const double start = d->GetDataTimeStart(), step = d->GetDataTimeStep() / 8;
  for (size_t j = 0; j < d->GetTheory()->size(); j += 5003)
    EXPECT_NEAR((*d->GetTheory())[j], TF(start + j * step, 0.25, 0.3, 10.0, 2.0), 1e-12);

  YflFile yfl2(SingleRRFYfl("background 20 150\n", "\nPLOT 1\nruns 1\n"));
  TestDataHandler dh2;
  dh2.Add(MakeRun("run1", kSResNs, {{1, 200.0, R}}));
  auto asData = std::make_unique<PRunSingleHistoRRF>(yfl2.get(), &dh2, 0, kView, true);
  // With the last argument true there is one theory point per histogram bin, 8000, instead of
  // eight.
  EXPECT_EQ(asData->GetData()->GetTheory()->size(), kSBins);
}

TEST(SingleHistoRRF, RefusedSettingsAndWindows)
{
  const PDoubleVector R = MakeSingleRRFRaw();
  // The short range goes from 210 to 700 and leaves 490 bins, while N0 needs about 1005 near 50
  // MHz. The background range ending at 9000 passes the parser but lies beyond the 8000 bins of
  // the histogram.
  struct Case {
    const char* what;
    std::string text;
    void (*change)(PYflHandler*);
    const char* message;
  } cases[] = {
      {"RRF packing 0", SingleRRFYfl("background 20 150\n"),
       [](PYflHandler* h) { h->GetYflGlobal()->SetRRFPacking(0); }, "no RRF-Packing found!"},
      {"RRF frequency 0", SingleRRFYfl("background 20 150\n"),
       [](PYflHandler* h) { h->GetYflGlobal()->SetRRFFreq(0.0, "MHz"); }, "it must be above 0"},
      // A data range shorter than the N0 window of one microsecond.
      {"short data range", SingleRRFYfl("background 20 150\n"),
       [](PYflHandler* h) {
         (*h->GetYflRunList())[0].SetDataRange(210, 0);
         (*h->GetYflRunList())[0].SetDataRange(700, 1);
       },
       "does not fit the 490 bins of the data range"},
      {"background outside", SingleRRFYfl("background 20 9000\n"), [](PYflHandler*) {},
       "**ERROR** background bin values out of bound!"},
  };
  for (const Case& c : cases) {
    YflFile yfl(c.text);
    ASSERT_EQ(yfl.Status(), PYFL_SUCCESS) << c.what;
    c.change(yfl.get());
    TestDataHandler dh;
    dh.Add(MakeRun("run1", kSResNs, {{1, 200.0, R}}));
    std::string err;
    auto run = BuildModel<PRunSingleHistoRRF>(yfl, dh, kFit, &err);
    EXPECT_FALSE(run->IsValid()) << c.what;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    // Whatever data a refused run holds must be finite, so that no division by a zero N0 or
    // packing leaks out. An empty vector passes as well.
    for (double v : *run->GetData()->GetValue())
      EXPECT_TRUE(std::isfinite(v)) << c.what;
  }
}

} // namespace
