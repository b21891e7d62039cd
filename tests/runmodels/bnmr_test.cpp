// Beta-NMR helicity asymmetry: alpha/beta cases, the alpha estimate,
// prepared data, chi-square, theory and view data against an independent
// computation; refused RUN blocks.
#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "PRunAsymmetryBNMR.h"
#include "RunModelTestUtil.h"

using namespace rmtest;

namespace
{

constexpr double kResNs = 10.0;
// Bin width in the unit of the fit ranges and rates: 10 / 1000 = 0.01. Every time computed by hand
// below is a bin distance times this.
constexpr double kRes = kResNs / 1000.0;

// Start value and step of the two parameters, pasted as they stand into the FITPARAMETER block. A
// step of 0 marks a fixed parameter; a fixed 1.0 and a free value lead to different alpha/beta
// cases in the first test.
struct Par {
  const char* alpha = "1.0 0";
  const char* beta = "1.0 0";
};

// The RUN lines land after fittype, the plot text after COMMANDS. Parameters 1 and 4 are the ones
// that "alpha 1" and "beta 4" in the RUN lines refer to, while the theory takes 2 and 3, so
// renumbering the table breaks both.
std::string BnmrYfl(const std::string& runLines, const Par& p = {}, const std::string& plot = "")
{
  std::ostringstream s;
  s << "bnmr\nFITPARAMETER\n"
    << "        1 alpha   " << p.alpha << "  none\n"
    << "        2 asym    0.1    0.01  none\n"
    << "        3 rate    0.5    0.01  none\n"
    << "        4 beta    " << p.beta << "  none\n"
    << "\nTHEORY\nasymmetry 2\nsimplExpo 3\n"
    << "\nRUN run1 MUE4 PSI mdu\nfittype 5\n"
    << runLines << "\nCOMMANDS\nMIGRAD\n"
    << plot;
  return s.str();
}

// Passes no buffer for stdout; a test that reads the printed text calls BuildModel itself. The
// model writes the estimated background and alpha back into the RUN block, which is why tests read
// yfl.Run() after this call.
std::unique_ptr<PRunAsymmetryBNMR> Build(YflFile& yfl, TestDataHandler& dh, EPXeloHandleTag tag, std::string* err,
                                         bool theoAsData = false)
{
  return BuildModel<PRunAsymmetryBNMR>(yfl, dh, tag, err, nullptr, theoAsData);
}

PDoubleVector Const(size_t n, double v)
{
  return PDoubleVector(n, v);
}

// Helicity histograms: bkg + n0 e^{-t/tau} (1 +- a/2 e^{-rt}) after t0 = 100.
struct Raw {
  PDoubleVector fp, bp, fn, bn;
};

// The signs swap between the helicities: forward has + then -, backward - then +. Each helicity so
// carries an asymmetry of 0.05, with opposite sign, and their difference starts at 0.1, the start
// value of asym.
Raw MakeRaw(size_t n = 2000)
{
  auto h = [n](double n0, double bkg, double sign, unsigned int seed) {
    return Poisson(
        n,
        [=](size_t i) {
          const double t = (double(i) - 100.0) * kRes;
          // Before t0 there is background only. The estimate over bins 10 to 60 relies on this
          // flat part.
          if (t < 0)
            return bkg;
          return bkg + n0 * std::exp(-t / kTau) * (1.0 + sign * 0.05 * std::exp(-0.5 * t));
        },
        seed);
  };
  return {h(500.0, 4.0, +1, 31), h(450.0, 3.0, -1, 32), h(520.0, 5.0, -1, 33), h(470.0, 2.0, +1, 34)};
}

// Gives back the handler it was passed, so that filling it fits inside the call of Build. The
// histogram numbers match kLines: forward 1 3 are fp and fn, backward 2 4 are bp and bn.
TestDataHandler* Handler(TestDataHandler& dh, const Raw& r)
{
  dh.Add(MakeRun("run1", kResNs, {{1, 100.0, r.fp}, {2, 100.0, r.bp}, {3, 100.0, r.fn}, {4, 100.0, r.bn}}));
  return &dh;
}

// Holds neither alpha, beta, background nor packing, so each test appends what it needs. t0 is 100
// and the first good bin 110 for all four histograms.
const char* kLines = "forward 1 3\nbackward 2 4\nt0 100 100 100 100\ndata 110 2000 110 2000\nfit 0.01 15\n";

TEST(AsymmetryBNMR, AlphaBetaCasesAndRefusals)
{
  const Raw r = MakeRaw(400);
  struct Case {
    std::string lines;
    Par par;
    bool valid;
    // Expected case: 1 alpha fixed at 1, 2 alpha free, 3 alpha fixed at 1 with free beta, 4 both
    // free, 5 no alpha and no beta given, 6 no alpha but a free beta.
    int tag;
    // Piece of the error text to look for; null skips the check.
    const char* message;
  } cases[] = {
      {"backgr.fix 0 0\npacking 5\n", {}, true, 5, nullptr},
      {"beta 4\nbackgr.fix 0 0\npacking 5\n", {"1.0 0", "0.9 0.01"}, true, 6, nullptr},
      {"alpha 1\nbackgr.fix 0 0\npacking 5\n", {}, true, 1, nullptr},
      {"alpha 1\nbeta 4\nbackgr.fix 0 0\npacking 5\n", {"1.0 0", "0.9 0.01"}, true, 3, nullptr},
      {"alpha 1\nbackgr.fix 0 0\npacking 5\n", {"1.1 0.01", "1.0 0"}, true, 2, nullptr},
      {"alpha 1\nbeta 4\nbackgr.fix 0 0\npacking 5\n", {"1.1 0.01", "0.9 0.01"}, true, 4, nullptr},
      {"alpha 9\nbackgr.fix 0 0\npacking 5\n", {}, false, 0, "alpha parameter no = 9"},
      {"beta 7\nbackgr.fix 0 0\npacking 5\n", {}, false, 0, "beta parameter no = 7"},
      {"backgr.fix 0\npacking 5\n", {}, false, 0, "no fixed bkg for the backward histograms"},
  };
  for (const Case& c : cases) {
    YflFile yfl(BnmrYfl(kLines + c.lines, c.par));
    // Even the bad parameter numbers 9 and 7 must pass the parser, so that the refusal checked
    // below comes from the run model.
    ASSERT_EQ(yfl.Status(), PYFL_SUCCESS) << c.lines;
    TestDataHandler dh;
    std::string err;
    auto run = Build(yfl, *Handler(dh, r), kFit, &err);
    EXPECT_EQ(run->IsValid(), c.valid) << c.lines << err;
    if (c.valid) {
      EXPECT_EQ(run->GetAlphaBetaTag(), c.tag) << c.lines;
    }
    if (c.message) {
      EXPECT_NE(err.find(c.message), std::string::npos) << c.lines << err;
    }
  }

  // Alpha 0, and a function reference when there is no function, are out
  // of bound (alpha and beta are resolved as for the asymmetry).
  for (int a : {0, 20001}) {
    YflFile yfl(BnmrYfl(std::string(kLines) + "alpha 1\nbackgr.fix 0 0\npacking 5\n"));
    // Set after parsing, so these numbers reach the model whatever the parser thinks of them.
    yfl.Run().SetAlphaParamNo(a);
    TestDataHandler dh;
    std::string err;
    auto run = Build(yfl, *Handler(dh, r), kFit, &err);
    EXPECT_FALSE(run->IsValid());
    const std::string message =
        a < PXELO_FUNC_OFFSET ? "alpha parameter no = 0" : "alpha parameter is a function with no = 20001";
    EXPECT_NE(err.find(message), std::string::npos) << err;
  }

  // One histogram per side cannot give two helicities.
  YflFile one(BnmrYfl("forward 1\nbackward 2\nt0 100 100\nfit 0.01 1.5\nbackgr.fix 0 0\npacking 5\n"));
  ASSERT_EQ(one.Status(), PYFL_SUCCESS);
  TestDataHandler dh;
  std::string err;
  // The handler holds all four histograms; the refusal must come from the RUN block, which names
  // only one per side.
  auto run = Build(one, *Handler(dh, r), kFit, &err);
  EXPECT_FALSE(run->IsValid());
  EXPECT_NE(err.find("needs two forward and two backward histograms"), std::string::npos) << err;
}

TEST(AsymmetryBNMR, ConstantCountsGiveTheKnownPoint)
{
  struct Case {
    // First case: (100 - 60) / 160 - (80 - 80) / 160 = 0.25. The errors are 2 / 160^2 * sqrt(60^2
    // * 100 + 100^2 * 60) = 0.0765466 and, for 80 and 80, 0.0790569; added in quadrature they give
    // 0.110043.
    double fp, bp, fn, bn, value, error;
  } cases[] = {
      {100, 60, 80, 80, 0.25, 0.110043},
      // No negative-helicity counts: err- = 1, no division by zero.
      {100, 60, 0, 0, 0.25, std::hypot(0.0765466, 1.0)},
  };
  for (const Case& c : cases) {
    YflFile yfl(BnmrYfl("forward 1 3\nbackward 2 4\nt0 10 10 10 10\ndata 10 40 10 40\nfit 0 1\n"
                        "alpha 1\nbackgr.fix 0 0\npacking 1\n"));
    ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
    TestDataHandler dh;
    dh.Add(MakeRun("run1", kResNs,
                   {{1, 10.0, Const(50, c.fp)},
                    {2, 10.0, Const(50, c.bp)},
                    {3, 10.0, Const(50, c.fn)},
                    {4, 10.0, Const(50, c.bn)}}));
    std::string err, out;
    auto run = BuildModel<PRunAsymmetryBNMR>(yfl, dh, kFit, &err, &out);
    ASSERT_TRUE(run->IsValid()) << err;
    // the time axis is in seconds: the raw time resolution is in ms
    EXPECT_NE(out.find(">> PRunAsymmetryBNMR::PrepareData(): time resolution=10.0000000000(ms)\n"), std::string::npos)
        << out;
    const PRunData* d = run->GetData();
    // Packing 1 gives one point for each of the bins 10 to 39, and constant histograms make all of
    // them equal.
    ASSERT_EQ(d->GetValue()->size(), 30u);
    for (size_t i = 0; i < 30; ++i) {
      EXPECT_NEAR((*d->GetValue())[i], c.value, 1e-12);
      EXPECT_NEAR((*d->GetError())[i], c.error, 1e-6);
    }
  }
}

TEST(AsymmetryBNMR, EstimatedBackgroundAlphaChiSquareAndTheory)
{
  const Raw r = MakeRaw();
  YflFile yfl(BnmrYfl(std::string(kLines) + "background 10 60 10 60\npacking 5\n"));
  ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
  TestDataHandler dh;
  std::string err;
  auto run = Build(yfl, *Handler(dh, r), kFit, &err);
  ASSERT_TRUE(run->IsValid()) << err;
  // The RUN block has no alpha line, so alpha is estimated from the data and no beta is fitted.
  ASSERT_EQ(run->GetAlphaBetaTag(), 5);

  // Both ends of the background range count: 10 to 60 are 51 bins.
  auto mean = [](const PDoubleVector& v) {
    double s = 0;
    for (int i = 10; i <= 60; ++i)
      s += v[size_t(i)];
    return s / 51.0;
  };
  const double bfp = mean(r.fp), bbp = mean(r.bp), bfn = mean(r.fn), bbn = mean(r.bn);
  EXPECT_NEAR(yfl.Run().GetBkgEstimated(0), bfp, 1e-9);
  EXPECT_NEAR(yfl.Run().GetBkgEstimated(1), bbp, 1e-9);

  auto corr = [](const PDoubleVector& v, double bkg, PDoubleVector& err) {
    PDoubleVector out;
    for (double c : v) {
      // The variance is the raw count plus that of the background mean, bkg / 51. The test for
      // zero looks at the raw count, before the subtraction, and gives such a bin an error of 1.
      err.push_back(c > 0 ? std::sqrt(bkg / 51.0 + c) : 1.0);
      out.push_back(c - bkg);
    }
    return out;
  };
  PDoubleVector efp, ebp, efn, ebn;
  const PDoubleVector fp = corr(r.fp, bfp, efp), bp = corr(r.bp, bbp, ebp), fn = corr(r.fn, bfn, efn),
                      bn = corr(r.bn, bbn, ebn);
  double sf = 0, sb = 0;
  // The sums run over the whole histograms and both helicities, not just over the good bins. With
  // the rates of MakeRaw the ratio comes out near (450 + 470) / (500 + 520) = 0.9.
  for (size_t i = 0; i < fp.size(); ++i) {
    sf += fp[i] + fn[i];
    sb += bp[i] + bn[i];
  }
  const double alphaEst = sb / sf;
  EXPECT_NEAR(yfl.Run().GetEstimatedAlpha(), alphaEst, 1e-12);

  // Means of 5 bins from 110 on, the last group of the range not written.
  auto pack = [](const PDoubleVector& v, const PDoubleVector& e, PDoubleVector& pe) {
    PDoubleVector out;
    // The strict comparison leaves out the group starting at 1995, since 1995 + 5 is not below
    // 2000. The last start is 1990, which makes (1990 - 110) / 5 + 1 = 377 groups.
    for (int g = 110; g + 5 < 2000; g += 5) {
      double s = 0, s2 = 0;
      for (int k = g; k < g + 5; ++k) {
        s += v[size_t(k)];
        s2 += e[size_t(k)] * e[size_t(k)];
      }
      out.push_back(s / 5);
      pe.push_back(s == 0 ? 1.0 : std::sqrt(s2) / 5);
    }
    return out;
  };
  PDoubleVector pefp, pebp, pefn, pebn;
  const PDoubleVector Fp = pack(fp, efp, pefp), Bp = pack(bp, ebp, pebp), Fn = pack(fn, efn, pefn),
                      Bn = pack(bn, ebn, pebn);
  const PRunData* d = run->GetData();
  ASSERT_EQ(d->GetValue()->size(), Fp.size());
  EXPECT_EQ(Fp.size(), 377u);
  // Centre of the first group, bins 110 to 114: bin 112 is 12 bins after t0, so 0.12.
  const double start = kRes * (110 - 0.5 + 2.5 - 100);
  EXPECT_NEAR(d->GetDataTimeStart(), start, 1e-12);
  PDoubleVector val, er;
  for (size_t j = 0; j < Fp.size(); ++j) {
    // Fit data carry no alpha; it enters through the theory in A below.
    const double v = (Fp[j] - Bp[j]) / (Fp[j] + Bp[j]) - (Fn[j] - Bn[j]) / (Fn[j] + Bn[j]);
    // Propagated error of (F - B) / (F + B), whose derivatives are 2B / (F + B)^2 and -2F / (F +
    // B)^2. The two helicities are independent and add in quadrature.
    const double ep = 2 / std::pow(Fp[j] + Bp[j], 2) *
                      std::sqrt(Bp[j] * Bp[j] * pefp[j] * pefp[j] + Fp[j] * Fp[j] * pebp[j] * pebp[j]);
    const double en = 2 / std::pow(Fn[j] + Bn[j], 2) *
                      std::sqrt(Bn[j] * Bn[j] * pefn[j] * pefn[j] + Fn[j] * Fn[j] * pebn[j] * pebn[j]);
    val.push_back(v);
    er.push_back(std::hypot(ep, en));
    EXPECT_NEAR((*d->GetValue())[j], v, 1e-12) << j;
    ExpectRel((*d->GetError())[j], er.back(), 1e-10);
  }

  // Chi-square with the estimated alpha, half the theory per helicity.
  const PDoubleVector par{1.0, 0.09, 0.45, 1.0};
  // Asymmetry seen by detectors with the ratios a and b for a polarisation P. With a = b = 1 it is
  // P itself; with a = 2, b = 1 and P = 0.1 it is (0.3 - 1) / (3 - 0.1) = -0.2414.
  auto A = [](double P, double a, double b) { return ((a * b + 1) * P - (a - 1)) / ((a + 1) - (a * b - 1) * P); };
  const int sbin = run->GetStartTimeBin(), ebin = run->GetEndTimeBin();
  ASSERT_LT(sbin, ebin);
  double chisq = 0;
  // The end bin is exclusive, and both bounds count packed points, not raw bins.
  for (int i = sbin; i < ebin; ++i) {
    const double t = start + i * 5 * kRes;
    const double P = 0.09 * std::exp(-0.45 * t);
    const double m = A(P / 2, alphaEst, 1.0) - A(-P / 2, alphaEst, 1.0);
    chisq += (val[size_t(i)] - m) * (val[size_t(i)] - m) / (er[size_t(i)] * er[size_t(i)]);
  }
  ExpectRel(run->CalcChiSquare(par), chisq, 1e-10);
  EXPECT_EQ(run->CalcChiSquareExpected(par), 0.0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(run->CalcMaxLikelihood(par), 1.0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("PRunAsymmetryBNMR::CalcMaxLikelihood(): not implemented yet"),
            std::string::npos);

  // The theory of the edge case: f = 0.2, alpha 2, beta 1.
  EXPECT_NEAR(A(0.1, 2.0, 1.0) - A(-0.1, 2.0, 1.0), 0.17797552836484987, 1e-15);
  // Takes no parameters: the expected value below uses the start values 0.1 and 0.5 from the file,
  // not par.
  run->CalcTheory();
  ASSERT_EQ(d->GetTheory()->size(), val.size());
  const double P0 = 0.1 * std::exp(-0.5 * start);
  EXPECT_NEAR((*d->GetTheory())[0], A(P0 / 2, alphaEst, 1.0) - A(-P0 / 2, alphaEst, 1.0), 1e-14);
}

TEST(AsymmetryBNMR, AlphaEstimateOfEqualSumsAndViewData)
{
  // Counts only in bins 100 .. 109: sums 1000, 900, 1000, 1100; alpha 1.
  PDoubleVector fp(400, 0.0), bp(400, 0.0), fn(400, 0.0), bn(400, 0.0);
  // Forward adds up to 1000 + 1000 and backward to 900 + 1100, so the ratio is exactly 1. Bins 10
  // to 60 are empty, so the background taken off is 0 and leaves the sums alone.
  for (size_t i = 100; i < 110; ++i) {
    fp[i] = 100;
    bp[i] = 90;
    fn[i] = 100;
    bn[i] = 110;
  }
  YflFile yfl(BnmrYfl("forward 1 3\nbackward 2 4\nt0 100 100 100 100\ndata 100 300 100 300\nfit 0 2\n"
                      "background 10 60 10 60\npacking 5\n"));
  ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
  TestDataHandler dh;
  dh.Add(MakeRun("run1", kResNs, {{1, 100.0, fp}, {2, 100.0, bp}, {3, 100.0, fn}, {4, 100.0, bn}}));
  std::string err;
  auto run = Build(yfl, dh, kFit, &err);
  ASSERT_TRUE(run->IsValid()) << err;
  EXPECT_DOUBLE_EQ(yfl.Run().GetEstimatedAlpha(), 1.0);

  // View: 10-bin view packing over 2000 bins: theory 8 x 2000 points.
  const Raw r = MakeRaw();
  YflFile view(
      BnmrYfl(std::string(kLines) + "background 10 60 10 60\npacking 5\n", {}, "\nPLOT 5\nruns 1\nview_packing 10\n"));
  ASSERT_EQ(view.Status(), PYFL_SUCCESS);
  TestDataHandler dh2;
  auto vrun = Build(view, *Handler(dh2, r), kView, &err);
  ASSERT_TRUE(vrun->IsValid()) << err;
  const PRunData* d = vrun->GetData();
  // The view packing of 10 replaces the packing of 5 from the RUN block.
  EXPECT_NEAR(d->GetDataTimeStep(), 10 * kRes, 1e-15);
  ASSERT_EQ(d->GetTheory()->size(), 8u * 2000u);
  EXPECT_NEAR(d->GetTheoryTimeStep(), 10 * kRes / 8, 1e-15);
  // The view grid reaches back before t0: its first group is bins 0 to 9, centred at 4.5, so the
  // time is 0.01 * (4.5 - 100) = -0.955.
  const double start = d->GetDataTimeStart();
  // The view theory is the plain function, without alpha and without the split into helicities.
  // The stride of 997 samples the 16000 points.
  for (size_t j = 0; j < d->GetTheory()->size(); j += 997)
    EXPECT_NEAR((*d->GetTheory())[j], 0.1 * std::exp(-0.5 * (start + j * 10 * kRes / 8)), 1e-14);
  // Start on the packing grid through the first good bin 110: bin 0; the
  // view data carry the estimated alpha.
  EXPECT_NEAR(start, kRes * (0 - 0.5 + 5 - 100), 1e-12);
  EXPECT_FALSE(d->GetValue()->empty());
}

} // namespace
