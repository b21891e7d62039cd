// xelofit end to end on the formats and fit types the other end-to-end
// tests leave out: x/y data from ASCII, DB and DAT files (fit type 8),
// histograms in an RQV file, and an asymmetry fit in the rotating frame.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ProcessUtil.h"

using namespace proc;

namespace
{

const std::string kXelofit = XELOFIT_BIN;

// Fits, then checks: .ybak holds the text before, every value is within 4
// errors of the truth with MINOS errors written, and the STATISTIC block
// holds the statistic with its NDF and no failure.
void FitAndCheck(const std::string& dir, const std::string& name, const std::vector<double>& truth,
                 const std::string& statistic)
{
  const std::string yfl = dir + "/" + name + ".yfl";
  const std::string before = Slurp(yfl);
  std::string out;
  ASSERT_EQ(proc::Run({kXelofit, name + ".yfl", "-u", "1"}, dir, &out), 0) << out;
  EXPECT_NE(out.find(">> swapping yfl-, ybak-file ..."), std::string::npos) << out;
  EXPECT_EQ(Slurp(dir + "/" + name + ".ybak"), before);
  const std::string after = Slurp(yfl);
  const auto params = ReadParams(after);
  ASSERT_EQ(params.size(), truth.size()) << after;
  for (size_t i = 0; i < params.size(); ++i) {
    SCOPED_TRACE(params[i].name);
    EXPECT_LT(params[i].step, 0.0); // MINOS: the negative error
    ASSERT_TRUE(params[i].hasPosError);
    const double err = 0.5 * (params[i].posError - params[i].step);
    EXPECT_GT(err, 0.0);
    EXPECT_LT(std::fabs(params[i].value - truth[i]), 4.0 * err) << params[i].value << " vs " << truth[i];
  }
  const std::string stat = StatisticBlock(after);
  EXPECT_NE(stat.find(statistic), std::string::npos) << stat;
  EXPECT_EQ(stat.find("DID NOT CONVERGE"), std::string::npos) << stat;
}

} // namespace

class XelofitXYFormats : public testing::TestWithParam<const char*>
{
};

// 40 points y = 2 exp(-0.01 x), errors 0.02; two free parameters.
TEST_P(XelofitXYFormats, XYDataFitWrittenBackAndParametersRecovered)
{
  const std::string format = GetParam();
  const std::string dir = TempDir(std::string("xy_") + format);
  MakeExample(dir, "xy", {"--format", format});
  FitAndCheck(dir, "xy", {2.0, 0.01}, "chisq = ");
  EXPECT_NE(StatisticBlock(Slurp(dir + "/xy.yfl")).find("NDF = 38,"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Formats, XelofitXYFormats, testing::Values("ascii", "db", "dat"));

// Two single histograms in an RQV file, maximum likelihood.
TEST(XelofitTypes, RqvHistogramsFitWrittenBackAndParametersRecovered)
{
  const std::string dir = TempDir("rqv");
  MakeExample(dir, "tf", {"--format", "kxn-rqv", "--histos", "2", "--bins", "5000", "--maxlh"});
  constexpr double res = 0.78125;
  // asymmetry, sigma, frequency; per histogram N0, background (per ns), phase
  FitAndCheck(dir, "tf", {0.22, 0.35, 1.3555, 900.0 / res, 4.0 / res, 10.0, 960.0 / res, 4.5 / res, 190.0}, "maxLH = ");
  EXPECT_NE(StatisticBlock(Slurp(dir + "/tf.yfl")).find("NDF = 9445"), std::string::npos);
}

// Asymmetry in the rotating frame: a 20.5 MHz precession seen from 19.5
// MHz, packed by 32 bins (25 ns: the sum frequency, 40 MHz, averages out),
// is fitted at 1 MHz with the asymmetry, relaxation and phase of the data.
TEST(XelofitTypes, RotatingFrameAsymmetryFitRecoversTheParameters)
{
  const std::string dir = TempDir("rrf");
  MakeExample(dir, "ta", {"--asymmetry", "--histos", "2", "--bins", "12000", "--freq", "20.5", "--rrf", "19.5", "32"});
  const std::string text = Slurp(dir + "/ta.yfl");
  ASSERT_NE(text.find("fittype         3"), std::string::npos);
  // alpha, asymmetry, sigma, frequency in the rotating frame, phase
  FitAndCheck(dir, "ta", {1.0, 0.22, 0.35, 1.0, 10.0}, "chisq = ");
  const std::string stat = StatisticBlock(Slurp(dir + "/ta.yfl"));
  // (12000 - 255 bins) / 32 = 367 packed points, all in the fit range
  EXPECT_NE(stat.find("NDF = 362,"), std::string::npos) << stat;

  // the rotating-frame run is dumped like the others (chisq only: the
  // description stays as it is)
  const std::string fitted = Slurp(dir + "/ta.yfl");
  std::string out;
  ASSERT_EQ(proc::Run({kXelofit, "ta.yfl", "-u", "1", "-c", "--dump", "ascii"}, dir, &out), 0) << out;
  EXPECT_EQ(Slurp(dir + "/ta.yfl"), fitted);
  const std::string dump = Slurp(dir + "/ta_0.dat");
  ASSERT_EQ(dump.rfind("% number of data values = ", 0), 0u) << dump.substr(0, 200);
  const long n = std::stol(dump.substr(26));
  EXPECT_GE(n, 367);
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), n + 2);
}

// x/y runs are not dumped: their points have no time grid.
TEST(XelofitTypes, XYRunsAreNotDumped)
{
  const std::string dir = TempDir("xy_dump");
  MakeExample(dir, "xy", {"--format", "dat"});
  std::string out;
  ASSERT_EQ(proc::Run({kXelofit, "xy.yfl", "-u", "1", "-c", "--dump", "ascii"}, dir, &out), 0) << out;
  EXPECT_NE(out.find("will write dump file ..."), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(dir + "/xy_0.dat"));
  EXPECT_TRUE(fs::exists(dir + "/xy.dat")); // the data file itself is kept
}
