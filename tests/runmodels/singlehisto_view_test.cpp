// Single-histogram view data: the raw view, the lifetime-corrected view and
// the rotating-frame view, each against an independent computation; the
// negative-muon view beside them.
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "PRunMuMinus.h"
#include "PRunSingleHisto.h"
#include "RunModelTestUtil.h"

using namespace rmtest;

namespace
{

// The bin width in ns is 25/128, which a double holds exactly. kRes is the same width in
// microseconds, the unit of the times t below, so 8000 bins span 1.5625 microseconds and reach
// past the fit range that ends at 1.2.
constexpr double kResNs = 0.1953125;
constexpr double kRes = kResNs / 1000.0;
constexpr size_t kBins = 8000;
constexpr double kT0 = 300.0;

// The packing argument is the fit packing of the RUN block, while view_packing comes in through
// plot, so a test can make the two differ. The commands text goes in front of MIGRAD and needs its
// own line end. The parameter values are repeated as literals in Counts, Model and the tests, so a
// change here must be made there too.
std::string ViewYfl(int packing, const std::string& plot, const std::string& commands = "")
{
  return "view\nFITPARAMETER\n"
         "        1 N0      500    1     none\n"
         "        2 bkg     6      0.1   none\n"
         "        3 asym    0.2    0.01  none\n"
         "        4 rate    0.3    0.01  none\n"
         "        5 phase   15     1     none\n"
         "        6 freq    13.0   0.01  none\n"
         "\nTHEORY\nasymmetry 3\nsimplExpo 4\nTFieldCos 5 6\n"
         "\nRUN run1 MUE4 PSI mdu\nfittype 0\nnorm 1\nbackgr.fit 2\nforward 1\nt0 300.0\ndata 1003 7000\n"
         "fit 0.01 1.2\npacking " +
         std::to_string(packing) + "\n\nCOMMANDS\n" + commands + "MIGRAD\n\nPLOT 0\nruns 1\n" + plot;
}

PDoubleVector Counts()
{
  // N0 and background are given per ns in the yfl text, so they are multiplied by the bin width to
  // get counts per raw bin: 500 * 0.1953125 = 97.65625 and 6 * 0.1953125 = 1.171875.
  return PositronHisto(kBins, kT0, kRes, 500.0 * kResNs, 6.0 * kResNs, 0.2, 0.3, 15.0, 13.0, 99);
}

// With theoAsData false the tests expect a theory grid 8 times finer than the data, with true the
// step of the data itself. A failed build is reported through err and IsValid, so callers check
// IsValid before they use the data.
std::unique_ptr<PRunSingleHisto> BuildView(YflFile& yfl, TestDataHandler& dh, bool theoAsData, std::string* err)
{
  return BuildModel<PRunSingleHisto>(yfl, dh, kView, err, nullptr, theoAsData);
}

double Model(double t, double N0, double B)
{
  // The background stands outside the decay and the asymmetry, so it stays constant in time. The
  // time t is in microseconds after t0 and may be negative, since the views begin before bin 300.
  return B + N0 * std::exp(-t / kTau) * (1.0 + TF(t, 0.2, 0.3, 15.0, 13.0));
}

TEST(SingleHistoView, RawViewScaledOnAFinerTheoryGrid)
{
  PStartupOptions opt;
  YflFile yfl(ViewYfl(1, "view_packing 10\n"), &opt);
  ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
  TestDataHandler dh;
  const PDoubleVector c = Counts();
  dh.Add(MakeRun("run1", kResNs, {{1, kT0, c}}));
  std::string err;
  auto run = BuildView(yfl, dh, false, &err);
  ASSERT_TRUE(run->IsValid()) << err;
  const PRunData& d = *run->GetData();

  // Good bins from 1003, view packing 10: groups 3 .. 12, 13 .. 22, ...
  const int p = 10, start = 3;
  // The first good bin fixes only the phase of the grouping: 1003 % 10 = 3, so groups reach back
  // to bin 3. 7997 / 10 gives 799 whole groups, end is 7993, and the 7 bins left over are dropped.
  const int end = start + ((static_cast<int>(kBins) - start) / p) * p;
  // Scaling is on unless the commands switch it off, so the sums become counts per ns: 1 /
  // (0.1953125 * 10) = 0.512.
  const double e = 1.0 / (kResNs * p);
  const PDoubleVector sums = RefPack(c, start, end, p, true);
  ASSERT_EQ(d.GetValue()->size(), sums.size());
  for (size_t i = 0; i < sums.size(); ++i) {
    const double v = e * sums[i];
    ASSERT_DOUBLE_EQ((*d.GetValue())[i], v);
    // As v is e times the sum, sqrt(e * v) equals e * sqrt(sum), the scaled counting error. An
    // empty group gets the error 1 instead of 0.
    ASSERT_DOUBLE_EQ((*d.GetError())[i], v == 0.0 ? 1.0 : std::sqrt(e * v));
  }
  // Time zero of the view is the centre of the first group: bins 3 to 12 have their centre at 7.5,
  // which is 292.5 bins before t0, or about -0.0571 microseconds.
  const double T = kRes * ((start - 0.5) + p / 2.0 - kT0);
  EXPECT_DOUBLE_EQ(d.GetDataTimeStart(), T);
  EXPECT_DOUBLE_EQ(d.GetDataTimeStep(), kRes * p);

  // Theory: 8 times finer than the data, over 8 times the histogram length.
  ASSERT_EQ(d.GetTheory()->size(), 8 * kBins);
  EXPECT_DOUBLE_EQ(d.GetTheoryTimeStart(), T);
  EXPECT_DOUBLE_EQ(d.GetTheoryTimeStep(), kRes * p / 8.0);
  // The stride 331 is odd, so the sampled points run through all eight positions of the fine grid
  // within a data step.
  for (size_t i = 0; i < d.GetTheory()->size(); i += 331) {
    const double t = T + static_cast<double>(i) * kRes * p / 8.0;
    ExpectRel((*d.GetTheory())[i], Model(t, 500.0, 6.0));
  }
}

TEST(SingleHistoView, RawViewUnscaledTheoryFactorAndTheoryAsData)
{
  PStartupOptions opt;
  // Fit packing 5 and view packing 20 differ on purpose, as the factor g below would be 1 for
  // equal packings. With SCALE_N0_BKG FALSE the data stay plain sums of counts.
  YflFile yfl(ViewYfl(5, "view_packing 20\n", "SCALE_N0_BKG FALSE\n"), &opt);
  TestDataHandler dh;
  const PDoubleVector c = Counts();
  dh.Add(MakeRun("run1", kResNs, {{1, kT0, c}}));
  std::string err;
  auto run = BuildView(yfl, dh, true, &err);
  ASSERT_TRUE(run->IsValid()) << err;
  const PRunData& d = *run->GetData();
  const int p = 20, start = 1003 % 20;
  const int end = start + ((static_cast<int>(kBins) - start) / p) * p;
  const PDoubleVector sums = RefPack(c, start, end, p, true);
  ASSERT_EQ(d.GetValue()->size(), sums.size());
  for (size_t i = 0; i < sums.size(); ++i)
    ASSERT_DOUBLE_EQ((*d.GetValue())[i], sums[i]);
  // The theory takes the step of the data but not its length: it has 8000 points, against 399
  // groups of 20 bins.
  ASSERT_EQ(d.GetTheory()->size(), kBins);
  EXPECT_DOUBLE_EQ(d.GetTheoryTimeStep(), d.GetDataTimeStep());
  // Without scaling N0 and background count per fit bin of 5 raw bins. A view bin of 20 holds four
  // of these, so the theory must be raised by 4 to lie on the data.
  const double g = 20.0 / 5.0; // view packing over fit packing
  for (size_t i = 0; i < kBins; i += 157) {
    const double t = d.GetDataTimeStart() + static_cast<double>(i) * d.GetDataTimeStep();
    ExpectRel((*d.GetTheory())[i], g * Model(t, 500.0, 6.0));
  }
}

TEST(SingleHistoView, LifetimeCorrectedView)
{
  PStartupOptions opt;
  YflFile yfl(ViewYfl(1, "lifetimecorrection\nview_packing 8\n"), &opt);
  TestDataHandler dh;
  const PDoubleVector c = Counts();
  dh.Add(MakeRun("run1", kResNs, {{1, kT0, c}}));
  std::string err;
  auto run = BuildView(yfl, dh, false, &err);
  ASSERT_TRUE(run->IsValid()) << err;
  const PRunData& d = *run->GetData();
  const int p = 8, start = 1003 % 8;
  const int end = start + ((static_cast<int>(kBins) - start) / p) * p;
  // e turns a sum of 8 bins into counts per ns, 1 / (0.1953125 * 8) = 0.64. g stays 1 because the
  // fit packing is 1 and scaling is on.
  const double e = 1.0 / (kResNs * p), g = 1.0, N0 = 500.0, B = 6.0;
  const PDoubleVector sums = RefPack(c, start, end, p, true);
  ASSERT_EQ(d.GetValue()->size(), sums.size());
  for (size_t j = 0; j < sums.size(); ++j) {
    // This is the centre of group j. For j = 0 it gives 3 + 8 - 0.5 - 4 = 6.5, the middle of bins
    // 3 to 10, before t0 is taken off.
    const double t = kRes * (start + (j + 1) * p - 0.5 - p / 2.0 - kT0);
    const double w = std::exp(t / kTau) / (g * N0);
    // Subtracting the background, undoing the decay and dividing by N0 leaves 1 + asymmetry, hence
    // the final - 1. The error below carries the counting error alone, with N0 and B taken as
    // exact.
    ExpectRel((*d.GetValue())[j], (e * sums[j] - g * B) * w - 1.0, 1e-11);
    ExpectRel((*d.GetError())[j], w * e * std::sqrt(sums[j]), 1e-11);
  }
  // Theory: the plain asymmetry, 8 times finer.
  ASSERT_EQ(d.GetTheory()->size(), 8 * (kBins / p));
  for (size_t i = 0; i < d.GetTheory()->size(); i += 97) {
    const double t = d.GetTheoryTimeStart() + static_cast<double>(i) * d.GetTheoryTimeStep();
    ExpectRel((*d.GetTheory())[i], TF(t, 0.2, 0.3, 15.0, 13.0));
  }
}

TEST(SingleHistoView, RotatingFrameViewWithAveragedAndFilteredTheory)
{
  PStartupOptions opt;
  YflFile yfl(ViewYfl(1, "lifetimecorrection\nrrf_freq 900 G\nrrf_packing 50\nrrf_phase 20\n"), &opt);
  ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
  TestDataHandler dh;
  const PDoubleVector c = Counts();
  dh.Add(MakeRun("run1", kResNs, {{1, kT0, c}}));
  std::string err;
  auto run = BuildView(yfl, dh, false, &err);
  ASSERT_TRUE(run->IsValid()) << err;
  const PRunData& d = *run->GetData();

  const int p = 50, start = 1003 % 50;
  const int end = start + ((static_cast<int>(kBins) - start) / p) * p;
  const double e = 1.0 / (kResNs * p), N0 = 500.0, B = 6.0;
  // The frame frequency of 900 G becomes an angular frequency of about 76.645 per microsecond, and
  // the phase of 20 degrees becomes about 0.349 radians.
  const double omega = 0.08516154557746944 * 900.0, phi = 20.0 / 180.0 * kPi;
  const double t0i = kT0;
  PDoubleVector val, errs;
  // The bound leaves out the last whole pack: end - start is 7950, and (j + 1) * 50 <= 7949 allows
  // 158 packs, not 159.
  for (int j = 0; (j + 1) * p <= end - start - 1; ++j) {
    double acc = 0.0, accE = 0.0, w = 0.0;
    for (int k = 0; k < p; ++k) {
      const int b = start + j * p + k;
      const double t = (b - t0i) * kRes;
      w = std::exp(t / kTau) / N0;
      // Each raw bin is corrected for the decay and turned into the frame before averaging.
      // Packing first would smear the rotation within a pack of 50 bins.
      acc += std::cos(phi + omega * t) * (w * (c[static_cast<size_t>(b)] / kResNs - B) - 1.0);
      accE += e * c[static_cast<size_t>(b)];
    }
    val.push_back(2.0 * acc / p);
    // w still holds the weight of the last raw bin of the pack here, so the error uses the decay
    // correction at the end of the pack, not at its centre. The factor 2 above restores the
    // amplitude that the product of two cosines halves.
    errs.push_back(w * std::sqrt(accE / p));
  }
  ASSERT_EQ(d.GetValue()->size(), val.size());
  for (size_t j = 0; j < val.size(); ++j) {
    ExpectRel((*d.GetValue())[j], val[j], 1e-10);
    ExpectRel((*d.GetError())[j], errs[j], 1e-10);
  }

  // Theory: a quarter period sampled in M points, averaged per M, filtered.
  const double q = (kPi / 2.0) / omega;
  // A quarter period is about 0.0205 microseconds or 104.93 bins, cut down to M = 104. The step is
  // then q / 104, slightly longer than a raw bin, so that M steps give the quarter period again.
  const size_t M = static_cast<size_t>(q / kRes);
  const double step = q / M;
  const double T = kRes * ((start - 0.5) + p / 2.0 - t0i);
  const size_t E = kBins / p;
  PDoubleVector raw;
  for (size_t i = 0; i < E; ++i) {
    const double t = T + i * step;
    double v = 2.0 * std::cos(phi + omega * t) * TF(t, 0.2, 0.3, 15.0, 13.0);
    raw.push_back(std::fabs(v) > 10.0 ? 0.0 : v);
  }
  PDoubleVector avg;
  // Groups must end strictly before E. With E = 8000 / 50 = 160 and M = 104, one group fits, as
  // 208 is beyond 160.
  for (size_t g = 0; (g + 1) * M < E; ++g) {
    double s = 0.0;
    for (size_t k = 0; k < M; ++k)
      s += raw[g * M + k];
    avg.push_back(s / M);
  }
  const PDoubleVector& coeff = run->GetKaiserCoeff();
  ASSERT_EQ(coeff.size(), 38u);
  ASSERT_EQ(d.GetTheory()->size(), avg.size());
  for (size_t i = 0; i < avg.size(); ++i) {
    double s = 0.0;
    // A filtered point needs itself and 37 earlier averages. Points with a smaller index are
    // expected to be 0, not a partial sum.
    if (i >= 37)
      for (size_t j = 0; j < 38; ++j)
        s += coeff[j] * avg[i - j];
    EXPECT_NEAR((*d.GetTheory())[i], s, 1e-12) << i;
  }
  EXPECT_NEAR(d.GetTheoryTimeStep(), step * M, 1e-15);
  // The first average lies at the centre of its M samples, (M - 1) / 2 steps after T. The start is
  // then moved back by 19 averaged steps, half the filter length of 38, to make up for the delay
  // of the filter.
  EXPECT_NEAR(d.GetTheoryTimeStart(), T + step * (M - 1) / 2.0 - step * M * 19.0, 1e-13);
}

TEST(MuMinusView, RawCountsAndTheoryWithoutLifetimeCorrection)
{
  PStartupOptions opt;
  // Here the theory block itself gives the whole count rate, N * exp(-rate * t) + bkg, with no N0
  // or background outside it. The PLOT block asks for lifetimecorrection, yet the expected values
  // are plain sums.
  const std::string yfl_text = "mu minus\nFITPARAMETER\n"
                               "        1 N       500    1     none\n"
                               "        2 rate    0.5    0.01  none\n"
                               "        3 bkg     3      0.1   none\n"
                               "\nTHEORY\nasymmetry 1\nsimplExpo 2\n+\nasymmetry 3\n"
                               "\nRUN run1 MUE4 PSI mdu\nfittype 4\nforward 1\nt0 300.0\ndata 1003 7000\n"
                               "fit 0.01 1.2\npacking 2\n\nCOMMANDS\nMIGRAD\n\nPLOT 4\nruns 1\nlifetimecorrection\n"
                               "view_packing 10\n";
  YflFile yfl(yfl_text, &opt);
  ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
  TestDataHandler dh;
  const PDoubleVector c = Counts();
  dh.Add(MakeRun("run1", kResNs, {{1, kT0, c}}));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The model is built directly here, so its output is captured around the constructor and the
  // error text can be shown if IsValid fails.
  PRunMuMinus run(yfl.get(), &dh, 0, kView, false);
  testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(run.IsValid()) << err;
  const PRunData& d = *run.GetData();
  const int p = 10, start = 3;
  const int end = start + ((static_cast<int>(kBins) - start) / p) * p;
  const PDoubleVector sums = RefPack(c, start, end, p, true);
  ASSERT_EQ(d.GetValue()->size(), sums.size());
  for (size_t i = 0; i < sums.size(); ++i) {
    ASSERT_DOUBLE_EQ((*d.GetValue())[i], sums[i]);
    ASSERT_DOUBLE_EQ((*d.GetError())[i], sums[i] == 0.0 ? 1.0 : std::sqrt(sums[i]));
  }
  ASSERT_EQ(d.GetTheory()->size(), 8 * kBins);
  // View packing 10 over fit packing 2 gives 5, the number of fit bins in a view bin. The
  // histogram comes from a different model than this theory, so data and theory are checked apart
  // from each other.
  const double g = 10.0 / 2.0;
  for (size_t i = 0; i < d.GetTheory()->size(); i += 313) {
    const double t = d.GetTheoryTimeStart() + static_cast<double>(i) * d.GetTheoryTimeStep();
    ExpectRel((*d.GetTheory())[i], g * (500.0 * std::exp(-0.5 * t) + 3.0));
  }
}

} // namespace
