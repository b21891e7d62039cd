// Negative-muon run model: fit data, chi-square and likelihood against an
// independent computation; the data-range end it refuses.
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "PRunMuMinus.h"
#include "RunModelTestUtil.h"

using namespace rmtest;

namespace
{

constexpr double kResNs = 1.0;
// Bin width in the unit of the fit range and the rates, 0.001.
constexpr double kRes = kResNs / 1000.0;
constexpr size_t kBins = 5000;

// The theory is two exponentials and a constant. Its parameters 1 to 5 stand in the order that A()
// reads from its vector. With addRun the second run gets its own t0 line, three bins earlier than
// the first run's.
std::string MuYfl(int packing, bool addRun, const std::string& data = "data 150 4900\n",
                  const std::string& commands = "MIGRAD\n")
{
  std::string s = "mu minus\nFITPARAMETER\n"
                  "        1 N1      300    1     none\n"
                  "        2 rate1   0.4    0.01  none\n"
                  "        3 N2      100    1     none\n"
                  "        4 rate2   2.0    0.01  none\n"
                  "        5 bkg     2      0.1   none\n"
                  "\nTHEORY\nasymmetry 1\nsimplExpo 2\n+\nasymmetry 3\nsimplExpo 4\n+\nasymmetry 5\n"
                  "\nRUN run1 MUE4 PSI mdu\n";
  if (addRun)
    s += "ADDRUN run2 MUE4 PSI mdu\n";
  s += "fittype 4\nforward 1 2\nt0 100.0 104.0\n";
  if (addRun)
    s += "addt0 97.0 101.0\n";
  s += data + "fit 0.05 4.5\npacking " + std::to_string(packing) + "\n\nCOMMANDS\n" + commands;
  return s;
}

// Each histogram holds half of the start values: 150, 50 and 1 against 300, 100 and 2, because the
// model adds the two histograms up. Before t0 the rate is the constant 1.
PDoubleVector MuCounts(double t0, unsigned int seed)
{
  return Poisson(
      kBins,
      [=](size_t i) {
        const double t = (static_cast<double>(i) - t0) * kRes;
        return t < 0 ? 1.0 : 150.0 * std::exp(-0.4 * t) + 50.0 * std::exp(-2.0 * t) + 1.0;
      },
      seed);
}

double A(double t, const PDoubleVector& p)
{
  return p[0] * std::exp(-p[1] * t) + p[2] * std::exp(-p[3] * t) + p[4];
}

std::unique_ptr<PRunMuMinus> Build(YflFile& yfl, TestDataHandler& dh, std::string* err)
{
  return BuildModel<PRunMuMinus>(yfl, dh, kFit, err);
}

TEST(MuMinus, FitDataChisqAndLikelihoodAgreeWithIndependentComputation)
{
  for (int packing : {1, 3}) {
    // Four combinations, so that packing and added runs are also checked together.
    for (bool addRun : {false, true}) {
      // SCALE_N0_BKG changes nothing here.
      YflFile yfl(MuYfl(packing, addRun, "data 150 4900\n", "SCALE_N0_BKG TRUE\nMIGRAD\n"));
      ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
      const PDoubleVector h1 = MuCounts(100.0, 5), h2 = MuCounts(104.0, 6), a1 = MuCounts(97.0, 7),
                          a2 = MuCounts(101.0, 8);
      TestDataHandler dh;
      dh.Add(MakeRun("run1", kResNs, {{1, 100.0, h1}, {2, 104.0, h2}}));
      dh.Add(MakeRun("run2", kResNs, {{1, 97.0, a1}, {2, 101.0, a2}}));
      std::string err;
      auto run = Build(yfl, dh, &err);
      ASSERT_TRUE(run->IsValid()) << err;

      // Group: added runs shifted by -3, the second histogram by +4.
      PDoubleVector w1 = h1, w2 = h2;
      if (addRun) {
        for (size_t m = 0; m < kBins; ++m) {
          // The added run has its t0 at 97 and 101 instead of 100 and 104, so its bin m - 3
          // belongs to bin m. The first three bins get nothing from it.
          if (m >= 3) {
            w1[m] += a1[m - 3];
            w2[m] += a2[m - 3];
          }
        }
      }
      PDoubleVector g = w1;
      // The second histogram starts 4 bins later, hence k + 4. The last 4 bins have no partner and
      // keep the first histogram alone.
      for (size_t k = 0; k + 4 < kBins; ++k)
        g[k] += w2[k + 4];
      // Whole counts add without rounding, so exact equality holds.
      EXPECT_EQ(run->GetForward(), g);

      const PDoubleVector sums = RefPack(g, 150, 4900, packing, packing > 1);
      const PRunData& d = *run->GetData();
      ASSERT_EQ(d.GetValue()->size(), sums.size());
      for (size_t i = 0; i < sums.size(); ++i) {
        ASSERT_EQ((*d.GetValue())[i], sums[i]);
        // The points are summed counts, so the error is their square root, or 1 for an empty point
        // to keep the division in the chi-square defined.
        ASSERT_EQ((*d.GetError())[i], sums[i] == 0.0 ? 1.0 : std::sqrt(sums[i]));
      }
      // Centre of the first point: 0.050 for packing 1; for packing 3 the centre of bins 150 to
      // 152 is 151, so 0.051.
      const double T = kRes * (150 - 0.5 + packing / 2.0 - 100.0), dT = kRes * packing;
      EXPECT_DOUBLE_EQ(d.GetDataTimeStart(), T);

      // Away from the start values, so that the statistics differ from those of the file's own
      // parameters.
      const PDoubleVector par = {310.0, 0.41, 95.0, 2.1, 2.5};
      double chisq = 0.0, chisqExp = 0.0, ml = 0.0;
      for (int i = run->GetStartTimeBin(); i < run->GetEndTimeBin(); ++i) {
        const double th = A(T + i * dT, par), v = sums[static_cast<size_t>(i)];
        const double e = v == 0.0 ? 1.0 : std::sqrt(v);
        chisq += (v - th) * (v - th) / (e * e);
        chisqExp += (v - th) * (v - th) / th;
        // The logarithm is undefined at 0 counts, where v * log(v / th) tends to 0 and only th - v
        // remains. The sum is doubled in the check below.
        ml += v > 1e-9 ? (th - v) + v * std::log(v / th) : th - v;
      }
      // Guards against sums that agree only because the fit range is nearly empty.
      EXPECT_GT(run->GetNoOfFitBins(), 100u);
      ExpectRel(run->CalcChiSquare(par), chisq);
      // blocks against the theory point by point
      ExpectRel(run->CalcChiSquare(par), run->StatisticPerPoint(par, PRunBase::kChisq), 1e-12);
      ExpectRel(run->CalcMaxLikelihood(par), run->StatisticPerPoint(par, PRunBase::kMaxLH), 1e-12);
      ExpectRel(run->CalcChiSquareExpected(par), chisqExp);
      ExpectRel(run->CalcMaxLikelihood(par), 2.0 * ml);

      run->CalcTheory();
      ASSERT_EQ(d.GetTheory()->size(), sums.size());
      // CalcTheory takes no parameters and works with the start values of the file.
      const PDoubleVector par0 = {300.0, 0.4, 100.0, 2.0, 2.0};
      for (size_t i = 0; i < sums.size(); i += 53)
        ExpectRel((*d.GetTheory())[i], A(T + static_cast<double>(i) * dT, par0));
    }
  }
}

TEST(MuMinus, ZeroCountsGetErrorOneAndAnEndBeyondTheHistogramIsRefused)
{
  {
    YflFile yfl(MuYfl(1, false, "data 150 4900\n"));
    TestDataHandler dh;
    dh.Add(MakeRun("run1", kResNs, {{1, 100.0, PDoubleVector(kBins, 0.0)}, {2, 104.0, PDoubleVector(kBins, 0.0)}}));
    std::string err;
    auto run = Build(yfl, dh, &err);
    ASSERT_TRUE(run->IsValid()) << err;
    // One point per bin: 4900 - 150 = 4750, each empty and so with error 1.
    EXPECT_EQ(*run->GetData()->GetError(), PDoubleVector(4750, 1.0));
  }
  {
    // One more than the 5000 bins of the histogram.
    YflFile yfl(MuYfl(1, false, "data 150 5001\n"));
    TestDataHandler dh;
    dh.Add(MakeRun("run1", kResNs, {{1, 100.0, MuCounts(100.0, 1)}, {2, 104.0, MuCounts(104.0, 2)}}));
    std::string err;
    auto run = Build(yfl, dh, &err);
    EXPECT_FALSE(run->IsValid());
    EXPECT_NE(err.find(">> PRunMuMinus::GetProperDataRange(): **ERROR** end data bin (5001) doesn't make any sense!"),
              std::string::npos)
        << err;
  }
}

} // namespace
