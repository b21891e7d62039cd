// xelofit end to end on the formats and fit types the other end-to-end
// tests leave out: x/y data from ASCII, DB and DAT files (fit type 8),
// histograms in an RQV file, and an asymmetry fit in the rotating frame.
#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>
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

// Negative muons and beta-NMR helicities: the parameters are recovered,
// and an independent fit (iminuit on the raw counts, the fit data made by
// the script as the fit type defines them) finds the same minimum, values
// and errors.
struct KindCase {
  const char* kind;
  int histos, bins;
  std::vector<double> truth;
};

class XelofitKinds : public testing::TestWithParam<KindCase>
{
};

TEST_P(XelofitKinds, ParametersRecoveredAndIndependentFitAgrees)
{
  const KindCase c = GetParam();
  const std::string dir = TempDir(std::string("kind_") + c.kind);
  MakeExample(dir, "tk",
              {std::string("--") + c.kind, "--histos", std::to_string(c.histos), "--bins", std::to_string(c.bins)});
  fs::copy_file(dir + "/tk.yfl", dir + "/start.yfl");
  FitAndCheck(dir, "tk", c.truth, "chisq = ");

  std::string out;
  if (proc::Run({"/usr/bin/python3", "-c", "import iminuit, numpy"}, dir, &out) != 0)
    GTEST_SKIP() << "python3-iminuit is not installed: the independent fit is skipped";
  ASSERT_EQ(proc::Run({"/usr/bin/python3", TYPES_ORACLE_PY, c.kind, "start.yfl", "tk.counts"}, dir, &out), 0) << out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, std::regex(R"("chisq": ([-0-9.e+]+), "ndf": (\d+), "valid": true)"))) << out;
  const double oracleChisq = std::stod(m[1]);
  const unsigned long oracleNdf = std::stoul(m[2]);
  const std::vector<double> values = JsonNumbers(out, "values"), errors = JsonNumbers(out, "errors");
  const std::string report = Slurp(dir + "/MINUIT2.OUTPUT");
  ASSERT_TRUE(std::regex_search(report, m, std::regex(R"( chisq   = ([0-9.]+), NDF = (\d+))"))) << report;
  EXPECT_NEAR(std::stod(m[1]), oracleChisq, 1e-7 * oracleChisq);
  EXPECT_EQ(std::stoul(m[2]), oracleNdf);
  // values and parabolic errors of the report against the oracle's
  const std::vector<ReportParam> params = ReportParams(report);
  ASSERT_EQ(values.size(), c.truth.size());
  ASSERT_EQ(params.size(), values.size()) << report;
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_NEAR(params[i].value, values[i], 0.02 * errors[i]) << params[i].name;
    EXPECT_NEAR(params[i].error, errors[i], 0.01 * errors[i]) << params[i].name;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, XelofitKinds,
                         testing::Values(
                             // tau, asymmetry, lambda, frequency; per histogram N0, background, phase
                             KindCase{
                                 "mumin", 2, 8000, {2.03, 0.22, 0.35, 1.3555, 900.0, 4.0, 10.0, 960.0, 4.5, 190.0}},
                             // asymmetry, sigma, frequency, phase
                             KindCase{"bnmr", 4, 12000, {0.22, 0.35, 1.3555, 10.0}}),
                         [](const testing::TestParamInfo<KindCase>& i) { return std::string(i.param.kind); });

// x/y runs are not dumped: their points have no time grid. The run says
// so and ends with the status of an output not written.
TEST(XelofitTypes, XYRunsAreNotDumped)
{
  const std::string dir = TempDir("xy_dump");
  MakeExample(dir, "xy", {"--format", "dat"});
  std::string out;
  ASSERT_EQ(proc::Run({kXelofit, "xy.yfl", "-u", "1", "-c", "--dump", "ascii"}, dir, &out), 256 - 13) << out;
  EXPECT_NE(out.find("x/y data fits (fit type 8) have no dump"), std::string::npos) << out;
  EXPECT_NE(out.find("will write dump file ..."), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(dir + "/xy_0.dat"));
  EXPECT_TRUE(fs::exists(dir + "/xy.dat")); // the data file itself is kept
  // the ROOT dump and a fit the same
  for (const char* type : {"root", "ascii"}) {
    ASSERT_EQ(proc::Run({kXelofit, "xy.yfl", "-u", "1", "--dump", type}, dir, &out), 256 - 13) << out;
    EXPECT_NE(out.find("x/y data fits (fit type 8) have no dump: 1 x/y run(s) not dumped."), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir + "/xy.root"));
    EXPECT_FALSE(fs::exists(dir + "/xy_0.dat"));
  }
}
