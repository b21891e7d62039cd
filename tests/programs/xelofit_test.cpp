// xelofit end to end on synthetic transverse-field runs: results written
// back, recovery of the known parameters, agreement with an independent
// fit, the report layout, SCAN/CONTOURS/SECTOR outputs, dumps, exit codes
// and the safety of the swap against a timeout or a kill.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../common/BoundedRun.h"
#include "ProcessUtil.h"
#include "rootio/TFile.h"
#include "rootio/TH1.h"

using namespace proc;

namespace
{

const std::string kXelofit = XELOFIT_BIN;
const std::string kOracle = ORACLE_PY;
constexpr double kResNs = 0.78125;

// Truth of the generator (parameter units of the fit: per ns).
struct Truth {
  double asym = 0.22, sigma = 0.35, freq = 1.3555;
  double N0(int h) const { return (900.0 + 60.0 * h) / kResNs; }
  double Bkg(int h) const { return (4.0 + 0.5 * h) / kResNs; }
  double Phase(int h, int n) const { return 10.0 + 360.0 * h / n; }
};

// Numbers replaced by '# ', the date by 'DATE', file names by 'FILE'.
std::string Mask(std::string text)
{
  text = std::regex_replace(text, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"), "DATE");
  text = std::regex_replace(text, std::regex(R"(from \S+\.yfl)"), "from FILE");
  // a number (with the blanks after it) that stands on its own; repeated
  // since a match takes the blank before the next number
  const std::regex number(R"re((^|[\s,(=/:])[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)? *)re");
  for (std::string prev; prev != text;) {
    prev = text;
    text = std::regex_replace(text, number, "$1# ");
  }
  return text;
}

// The rows of the tables of the first report of a MINUIT2.OUTPUT text,
// each row split on blanks.
struct ReportTables {
  std::vector<std::vector<std::string>> parameters, covariance, correlation;
  std::vector<std::string> correlationHeader;
};

std::vector<std::string> Words(const std::string& line)
{
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;)
    words.push_back(w);
  return words;
}

ReportTables Tables(const std::string& report)
{
  ReportTables t;
  std::istringstream in(report);
  std::string line;
  // the rows after the line that starts with head, up to an empty line;
  // the words of that line
  auto rowsAfter = [&](const std::string& head, std::vector<std::vector<std::string>>& rows) {
    while (std::getline(in, line) && line.rfind(head, 0) != 0) {
    }
    const std::vector<std::string> headWords = Words(line);
    while (std::getline(in, line) && !line.empty())
      rows.push_back(Words(line));
    return headWords;
  };
  rowsAfter(" No   Name", t.parameters);
  unsigned int n = 0;
  while (std::getline(in, line) && std::sscanf(line.c_str(), "from %u free parameters", &n) != 1) {
  }
  for (unsigned int r = 0; r < n && std::getline(in, line); ++r)
    t.covariance.push_back(Words(line));
  t.correlationHeader = rowsAfter(" No   Global", t.correlation);
  return t;
}

// A whole word that reads back as a number.
bool ReadNumber(const std::string& word, double& v)
{
  char* end = nullptr;
  v = std::strtod(word.c_str(), &end);
  return !word.empty() && end == word.c_str() + word.size();
}

// The example "tf" and its copy "start.yfl" with the ASCII dumps of the fit
// data ("start_<k>.dat", xelofit in chisq-only mode) for an independent fit.
std::string ExampleWithDumps(const std::string& dir, const std::vector<std::string>& args)
{
  const std::string yfl = MakeExample(dir, "tf", args);
  fs::copy_file(yfl, dir + "/start.yfl");
  std::string out;
  EXPECT_EQ(proc::Run({kXelofit, "start.yfl", "-u", "1", "-c", "--dump", "ascii"}, dir, &out), 0) << out;
  return yfl;
}

bool OracleAvailable()
{
  std::string out;
  return proc::Run({"/usr/bin/python3", "-c", "import iminuit, numpy"}, testing::TempDir(), &out) == 0;
}

} // namespace

class XelofitFormats : public testing::TestWithParam<const char*>
{
};

TEST_P(XelofitFormats, ResultsWrittenBackAndParametersRecovered)
{
  const std::string format = GetParam();
  const std::string dir = TempDir(std::string("fmt_") + format);
  // maximum likelihood: unbiased also where the counts are low
  const std::string yfl = MakeExample(dir, "tf", {"--format", format, "--histos", "2", "--bins", "5000", "--maxlh"});
  const std::string before = Slurp(yfl);
  std::string out;
  ASSERT_EQ(proc::Run({kXelofit, "tf.yfl", "-u", "1"}, dir, &out), 0) << out;
  EXPECT_NE(out.find(">> Maximum Likelihood fit will be executed"), std::string::npos);
  EXPECT_NE(out.find(">> swapping yfl-, ybak-file ..."), std::string::npos);

  // the copy holds the text before the fit, the fit description the results
  EXPECT_EQ(Slurp(dir + "/tf.ybak"), before);
  const std::string after = Slurp(yfl);
  const auto params = ReadParams(after);
  ASSERT_EQ(params.size(), 9u);
  const Truth truth;
  const double expect[] = {truth.asym,        truth.sigma, truth.freq,   truth.N0(0),      truth.Bkg(0),
                           truth.Phase(0, 2), truth.N0(1), truth.Bkg(1), truth.Phase(1, 2)};
  for (size_t i = 0; i < params.size(); ++i) {
    SCOPED_TRACE(params[i].name);
    EXPECT_LT(params[i].step, 0.0);     // MINOS: the negative error
    EXPECT_TRUE(params[i].hasPosError); // and the positive one
    const double err = 0.5 * (params[i].posError - params[i].step);
    EXPECT_LT(std::fabs(params[i].value - expect[i]), 4.0 * err) << params[i].value << " vs " << expect[i];
  }
  const std::string stat = StatisticBlock(after);
  EXPECT_NE(stat.find("maxLH = "), std::string::npos) << stat;
  EXPECT_NE(stat.find("NDF = 9445"), std::string::npos) << stat;
  EXPECT_EQ(stat.find("DID NOT CONVERGE"), std::string::npos) << stat;
  EXPECT_TRUE(fs::exists(dir + "/MINUIT2.OUTPUT"));
}

INSTANTIATE_TEST_SUITE_P(Formats, XelofitFormats, testing::Values("kxn-bin", "root-npp", "xelo-root"));

TEST(Xelofit, ChisqNdfAndErrorsAgreeWithAnIndependentFit)
{
  if (!OracleAvailable())
    GTEST_SKIP() << "python3-iminuit is not installed: the independent fit is skipped";
  const std::string dir = TempDir("oracle");
  const std::string yfl =
      ExampleWithDumps(dir, {"--histos", "3", "--bins", "6000", "--commands", "MIGRAD\nHESSE\nSAVE\n"});
  EXPECT_EQ(Slurp(dir + "/start.yfl"), Slurp(yfl)); // chisq-only: untouched
  std::string out;
  ASSERT_EQ(proc::Run({"/usr/bin/python3", kOracle, "start.yfl", std::to_string(kResNs), "start_0.dat", "start_1.dat",
                       "start_2.dat"},
                      dir, &out),
            0)
      << out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, std::regex(R"("chisq": ([-0-9.e+]+), "ndf": (\d+), "valid": true)"))) << out;
  const double oracleChisq = std::stod(m[1]);
  const unsigned long oracleNdf = std::stoul(m[2]);
  const std::vector<double> oracleErrors = JsonNumbers(out, "errors");

  ASSERT_EQ(proc::Run({kXelofit, "tf.yfl", "-u", "1"}, dir, &out), 0) << out;
  const std::string report = Slurp(dir + "/MINUIT2.OUTPUT");
  ASSERT_TRUE(std::regex_search(report, m, std::regex(R"( chisq   = ([0-9.]+), NDF = (\d+))"))) << report;
  EXPECT_NEAR(std::stod(m[1]), oracleChisq, 1e-3 * oracleChisq);
  EXPECT_EQ(std::stoul(m[2]), oracleNdf);
  // parabolic errors of the report (6 digits) against the oracle's HESSE
  const std::vector<ReportParam> params = ReportParams(report);
  ASSERT_EQ(params.size(), oracleErrors.size()) << report;
  for (size_t i = 0; i < oracleErrors.size(); ++i)
    EXPECT_NEAR(params[i].error, oracleErrors[i], 0.03 * oracleErrors[i]) << params[i].name;
}

TEST(Xelofit, ReportLayoutGolden)
{
  const std::string dir = TempDir("golden");
  MakeExample(dir, "tf", {"--histos", "2", "--bins", "3000", "--commands", "MIGRAD\nHESSE\nMINOS\nSAVE\n"});
  std::string out;
  ASSERT_EQ(proc::Run({kXelofit, "tf.yfl", "-u", "1"}, dir, &out), 0) << out;
  const std::string masked = Mask(Slurp(dir + "/MINUIT2.OUTPUT"));
  const std::string golden = std::string(XELO_TEST_DATA_DIR) + "/programs/minuit2_output.golden";
  if (std::getenv("XELO_UPDATE_GOLDEN") != nullptr)
    std::ofstream(golden) << masked;
  EXPECT_EQ(masked, Slurp(golden));
}

// Every table line of the report splits on blanks into its columns, each
// a number (or "---"), also where the values fill their columns: MINOS
// errors of 12 characters ("-0.000926706") and limits of 7 ("-0.0001").
TEST(Xelofit, ReportTablesSplitIntoNumbers)
{
  const std::string dir = TempDir("tables");
  const std::string yfl =
      MakeExample(dir, "tf", {"--histos", "2", "--bins", "8000", "--commands", "MIGRAD\nHESSE\nMINOS\nSAVE\n"});
  const std::string text = Slurp(yfl);
  std::ofstream(yfl) << std::regex_replace(text, std::regex(R"(\n +1 Asym .*\n)"),
                                           "\n        1 Asym        0.22142   0.00093     none     -0.0001  0.99999\n");
  std::string out;
  ASSERT_EQ(proc::Run({kXelofit, "tf.yfl", "-u", "1"}, dir, &out), 0) << out;
  const std::string report = Slurp(dir + "/MINUIT2.OUTPUT");
  const ReportTables t = Tables(report);

  ASSERT_EQ(t.parameters.size(), 9u) << report;
  std::vector<double> errors;
  bool filled = false;
  for (size_t i = 0; i < t.parameters.size(); ++i) {
    const std::vector<std::string>& row = t.parameters[i];
    SCOPED_TRACE(report);
    ASSERT_EQ(row.size(), 8u) << "parameter row " << i + 1;
    double v[8] = {};
    for (size_t k : {0, 2, 3, 4, 5})
      EXPECT_TRUE(ReadNumber(row[k], v[k])) << row[k];
    EXPECT_EQ(v[0], static_cast<double>(i + 1));
    EXPECT_LT(v[4], 0.0);
    EXPECT_GT(v[5], 0.0);
    EXPECT_NEAR(-v[4], v[3], 0.01 * v[3]); // MINOS errors close to the parabolic one
    EXPECT_NEAR(v[5], v[3], 0.01 * v[3]);
    filled = filled || row[4].size() >= 12;
    errors.push_back(v[3]);
    if (i == 0) {
      EXPECT_TRUE(ReadNumber(row[6], v[6]) && v[6] == -0.0001) << row[6];
      EXPECT_TRUE(ReadNumber(row[7], v[7]) && v[7] == 0.99999) << row[7];
    } else {
      EXPECT_EQ(row[6], "---");
      EXPECT_EQ(row[7], "---");
    }
  }
  EXPECT_TRUE(filled) << "no MINOS error fills its column:\n" << report;

  // covariance: row r holds the r elements before the diagonal
  ASSERT_EQ(t.covariance.size(), 9u) << report;
  std::vector<std::vector<double>> cov(9, std::vector<double>(9, 0.0));
  for (size_t r = 0; r < t.covariance.size(); ++r) {
    ASSERT_EQ(t.covariance[r].size(), r) << report;
    for (size_t c = 0; c < r; ++c)
      EXPECT_TRUE(ReadNumber(t.covariance[r][c], cov[r][c])) << t.covariance[r][c];
  }

  // correlation: number, global coefficient and the row, which the
  // covariance and the parabolic errors give again to the digits written
  ASSERT_EQ(t.correlationHeader.size(), 11u) << report;
  ASSERT_EQ(t.correlation.size(), 9u) << report;
  for (size_t i = 0; i < t.correlation.size(); ++i) {
    const std::vector<std::string>& row = t.correlation[i];
    ASSERT_EQ(row.size(), 11u) << report;
    double no = 0.0, global = 0.0;
    EXPECT_TRUE(ReadNumber(t.correlationHeader[i + 2], no) && no == static_cast<double>(i + 1));
    EXPECT_TRUE(ReadNumber(row[0], no) && no == static_cast<double>(i + 1)) << row[0];
    EXPECT_TRUE(ReadNumber(row[1], global) && global >= 0.0 && global <= 1.0) << row[1];
    for (size_t j = 0; j < 9; ++j) {
      double c = 0.0;
      ASSERT_TRUE(ReadNumber(row[j + 2], c)) << row[j + 2];
      const double expect = i == j ? 1.0 : cov[std::max(i, j)][std::min(i, j)] / (errors[i] * errors[j]);
      EXPECT_NEAR(c, expect, 0.01 * std::fabs(expect) + 1e-4) << i + 1 << " " << j + 1;
    }
  }
}

// MINOS of every parameter as iminuit's Minuit2 gives it on the same
// chi-square (MIGRAD, then MINOS on its minimum), to 1e-4. The first
// trial point of most crossings lies within the tolerance of the level
// already (N0_1: F there is Fmin + 0.9957, the crossing at -1.1454, not at
// the parabolic -1.14286).
TEST(Xelofit, MinosErrorsAgreeWithIminuit)
{
  if (!OracleAvailable())
    GTEST_SKIP() << "python3-iminuit is not installed: the independent fit is skipped";
  const std::string dir = TempDir("minos");
  ExampleWithDumps(dir, {"--histos", "2", "--bins", "8000", "--commands", "MIGRAD\nHESSE\nMINOS\nSAVE\n"});
  std::string out;
  ASSERT_EQ(proc::Run({"/usr/bin/python3", kOracle, "--minos", "start.yfl", std::to_string(kResNs), "start_0.dat",
                       "start_1.dat"},
                      dir, &out),
            0)
      << out;
  const std::vector<double> lower = JsonNumbers(out, "lower"), upper = JsonNumbers(out, "upper");
  ASSERT_NE(out.find("\"valid\": true"), std::string::npos) << out;

  ASSERT_EQ(proc::Run({kXelofit, "tf.yfl", "-u", "1"}, dir, &out), 0) << out;
  const std::string report = Slurp(dir + "/MINUIT2.OUTPUT");
  const ReportTables t = Tables(report);
  ASSERT_EQ(t.parameters.size(), 9u) << report;
  ASSERT_EQ(lower.size(), 9u);
  ASSERT_EQ(upper.size(), 9u);
  for (size_t i = 0; i < t.parameters.size(); ++i) {
    const std::vector<std::string>& row = t.parameters[i];
    ASSERT_GE(row.size(), 6u) << report;
    SCOPED_TRACE(row[1]);
    double negative = 0.0, positive = 0.0;
    ASSERT_TRUE(ReadNumber(row[4], negative) && ReadNumber(row[5], positive)) << report;
    EXPECT_NEAR(negative, lower[i], 1e-4 * std::fabs(lower[i]));
    EXPECT_NEAR(positive, upper[i], 1e-4 * upper[i]);
  }
}

// A single histogram with very wide two-sided limits on four of its six
// parameters (N0 and background within +-1e12, the asymmetry within
// +-1234567890.12, the rate within +-9876543210): MIGRAD's calls, minimum
// and errors and every MINOS error as iminuit's Minuit2 finds them, to 1e-4
// (tests/data/programs/widelimits_iminuit.json, written once by
// widelimits_reference.py from this fit description and its fit data).
TEST(Xelofit, WideLimitsAgreeWithIminuit)
{
  const std::string dir = TempDir("widelimits");
  const std::string yfl = MakeExample(dir, "wide", {"--histos", "1", "--bins", "8192"});
  std::string text = Slurp(yfl);
  const std::pair<const char*, const char*> limits[] = {{"Asym", "-1234567890.12  1234567890.12"},
                                                        {"Sigma", "-9876543210     9876543210"},
                                                        {"N0_1", "-1e12           1e12"},
                                                        {"Bkg_1", "-1e12           1e12"}};
  for (const auto& [name, range] : limits) {
    const std::regex line(std::string(R"re((\n +\d+ ))re") + name + R"re((\s+\S+\s+\S+\s+none))re");
    ASSERT_TRUE(std::regex_search(text, line)) << name << "\n" << text;
    text = std::regex_replace(text, line, std::string("$1") + name + "$2      " + range);
  }
  std::ofstream(yfl) << text;
  const std::string reference = Slurp(std::string(XELO_TEST_DATA_DIR) + "/programs/widelimits_iminuit.json");
  ASSERT_FALSE(reference.empty());

  std::string out;
  ASSERT_EQ(proc::Run({kXelofit, "wide.yfl", "-u", "1"}, dir, &out), 0) << out;
  const std::string report = Slurp(dir + "/MINUIT2.OUTPUT");
  double fval = 0.0, edm = 0.0;
  unsigned int nfcn = 0;
  const size_t at = report.find(" Fval() = ");
  ASSERT_NE(at, std::string::npos) << report;
  ASSERT_EQ(std::sscanf(report.c_str() + at, " Fval() = %lf, Edm() = %lf, NFcn() = %u", &fval, &edm, &nfcn), 3)
      << report;
  EXPECT_EQ(nfcn, JsonNumbers(reference, "migrad_nfcn").at(0));
  const double refFval = JsonNumbers(reference, "migrad_fval").at(0);
  EXPECT_NEAR(fval, refFval, 1e-4 * refFval);

  const ReportTables t = Tables(report);
  const std::vector<double> errors = JsonNumbers(reference, "migrad_errors");
  const std::vector<double> lower = JsonNumbers(reference, "minos_lower"),
                            upper = JsonNumbers(reference, "minos_upper");
  ASSERT_EQ(t.parameters.size(), 6u) << report;
  ASSERT_EQ(errors.size(), 6u);
  ASSERT_EQ(lower.size(), 6u);
  ASSERT_EQ(upper.size(), 6u);
  EXPECT_EQ(JsonNumbers(reference, "minos_valid"), std::vector<double>(6, 1.0));
  for (size_t i = 0; i < t.parameters.size(); ++i) {
    const std::vector<std::string>& row = t.parameters[i];
    ASSERT_GE(row.size(), 6u) << report;
    SCOPED_TRACE(row[1]);
    double error = 0.0, negative = 0.0, positive = 0.0;
    ASSERT_TRUE(ReadNumber(row[3], error) && ReadNumber(row[4], negative) && ReadNumber(row[5], positive)) << report;
    EXPECT_NEAR(error, errors[i], 1e-4 * errors[i]);
    EXPECT_NEAR(negative, lower[i], -1e-4 * lower[i]);
    EXPECT_NEAR(positive, upper[i], 1e-4 * upper[i]);
  }
}

TEST(Xelofit, ScanContoursSectorAndRootReport)
{
  const std::string dir = TempDir("scan");
  MakeExample(dir, "tf",
              {"--histos", "2", "--bins", "3000", "--commands",
               "MIGRAD\nSCAN 3 11 1.352 1.360\nMNPLOT\nCONTOURS 1 2 8\nSECTOR 1.0 2.0\nSAVE\nSAVE\n"});
  std::string out;
  ASSERT_EQ(proc::Run({kXelofit, "tf.yfl", "-u", "1", "-k"}, dir, &out), 0) << out;
  EXPECT_NE(out.find(">> PFitter::ExecuteScan(): will call scan ..."), std::string::npos);
  EXPECT_NE(out.find(">> PFitter::ExecutePlot() ..."), std::string::npos);
  EXPECT_NE(out.find(">> PFitter::ExecuteContours() ..."), std::string::npos);
  const std::string report = Slurp(dir + "/MINUIT2.OUTPUT");
  // two reports; the second lists no minimiser under the elapsed times
  size_t first = report.find(" elapsed times:\n   Migrad:");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(report.find(" elapsed times:\n\n", first + 1), std::string::npos);
  EXPECT_NE(report.find(" SECTOR RESULTS\n"), std::string::npos);
  EXPECT_NE(report.find(" Sector 1: FitRange: 0.010000, 1.000000\n"), std::string::npos) << report;
  EXPECT_NE(report.find(" Sector 2: FitRange: 0.010000, 2.000000\n"), std::string::npos);
  EXPECT_NE(report.find(" run block 2 (NDF/red.chisq/red.chisq_e) = ("), std::string::npos);
  // kept copies
  EXPECT_EQ(Slurp(dir + "/tf-mn2.output"), report);
  rootio::TFile root;
  ASSERT_TRUE(root.Open(dir + "/tf-mn2.root").ok());
  std::unique_ptr<rootio::TH2D> hcorr;
  ASSERT_TRUE(root.GetObject("hcorr", hcorr).ok());
  EXPECT_EQ(hcorr->GetNbinsX(), 9);
  EXPECT_DOUBLE_EQ(hcorr->GetBinContent(3, 3), 1.0);
  EXPECT_LT(std::fabs(hcorr->GetBinContent(4, 5)), 1.0);
}

TEST(Xelofit, ScanOnlyAndChisqOnlyLeaveTheFitDescriptionAlone)
{
  const std::string dir = TempDir("scanonly");
  const std::string yfl =
      MakeExample(dir, "tf", {"--histos", "2", "--bins", "2000", "--commands", "SCAN 3 5\nMNPLOT\n"});
  const std::string before = Slurp(yfl);
  std::string out;
  ASSERT_EQ(proc::Run({kXelofit, "tf.yfl", "--dump", "ASCII"}, dir, &out), 0) << out;
  EXPECT_EQ(Slurp(yfl), before);
  EXPECT_FALSE(fs::exists(dir + "/tf.ybak"));
  EXPECT_EQ(out.find("swapping"), std::string::npos);
  const std::string dump = Slurp(dir + "/tf_1.dat");
  EXPECT_EQ(dump.rfind("% number of data values = ", 0), 0u) << dump.substr(0, 80);
  EXPECT_NE(dump.find("% time (us), value, error, theory\n"), std::string::npos);

  ASSERT_EQ(proc::Run({kXelofit, "tf.yfl", "-c", "--dump", "root"}, dir, &out), 0) << out;
  EXPECT_NE(out.find(">> chisq = "), std::string::npos) << out;
  EXPECT_NE(out.find(">> run block 2: (NDF/red.chisq/red.chisq_e) = ("), std::string::npos) << out;
  EXPECT_EQ(Slurp(yfl), before);
  rootio::TFile root;
  ASSERT_TRUE(root.Open(dir + "/tf.root").ok());
  std::unique_ptr<rootio::TH1F> hdata;
  ASSERT_TRUE(root.GetObject("c1/hdata", hdata).ok());
  EXPECT_EQ(hdata->GetTitle(), "run data");
}

TEST(Xelofit, CommandLineAndFailureExitCodes)
{
  const std::string dir = TempDir("codes");
  MakeExample(dir, "tf", {"--histos", "2", "--bins", "2000", "--commands", "MIGRAD\n"});
  const struct {
    std::vector<std::string> args;
    int status;
    const char* text;
  } cases[] = {
      {{}, 254, "usage: xelofit"},
      {{"--help"}, 254, "usage: xelofit"},
      {{"--version"}, 0, "xelofit version: "},
      {{"--nexus-support"}, 0, "xelofit: NeXus support NOT enabled."},
      {{"--show-dynamic-path"}, 0, "/usr/local/lib"},
      {{"-n"}, 0, ">> xelofit: "},
      {{"--bogus", "tf.yfl"}, 254, ">> xelofit **ERROR** no yfl-file present!"},
      {{"tf.yfl", "--timeout", "soon"},
       254,
       ">> xelofit: **ERROR** found option --timeout with unsupported <timeout_tag> = soon"},
      {{"tf.yfl", "-u", "0"}, 254, ">> xelofit: **ERROR** found option --use-no-of-threads with <number> <= 0"},
      {{"tf.yfl", "--dump", "xml"}, 254, ">> xelofit: **ERROR** found option --dump with unsupported <type> = xml"},
      {{"tf.yfl", "--version"}, 254, "usage: xelofit"},
      {{"missing.yfl"}, 253, ">> xelofit **ERROR** couldn't find missing.yfl"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {kXelofit};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string out;
    EXPECT_EQ(proc::Run(args, dir, &out), c.status) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_NE(out.find(c.text), std::string::npos) << out;
  }
  // failures after reading end with a non-zero status
  std::string text = Slurp(dir + "/tf.yfl");
  std::ofstream(dir + "/nodata.yfl") << std::regex_replace(text, std::regex("RUN tf "), "RUN absent ");
  std::ofstream(dir + "/badcmd.yfl") << std::regex_replace(text, std::regex("MIGRAD"), "MIGRAT");
  std::string out;
  EXPECT_EQ(proc::Run({kXelofit, "nodata.yfl"}, dir, &out), 256 - 9) << out;
  EXPECT_NE(out.find(">> xelofit **ERROR** Couldn't read all data files, will quit ..."), std::string::npos);
  EXPECT_NE(out.find("done ..."), std::string::npos);
  std::ofstream(dir + "/refused.yfl") << std::regex_replace(text, std::regex("forward         2"), "forward         9");
  EXPECT_EQ(proc::Run({kXelofit, "refused.yfl"}, dir, &out), 256 - 10) << out;
  EXPECT_NE(out.find(">> xelofit **ERROR** Couldn't handle run no 2: tf"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(dir + "/refused.ybak"));
  EXPECT_EQ(proc::Run({kXelofit, "badcmd.yfl"}, dir, &out), 256 - 11) << out;
  EXPECT_FALSE(fs::exists(dir + "/badcmd.ybak"));
  EXPECT_EQ(Slurp(dir + "/badcmd.yfl"), std::regex_replace(text, std::regex("MIGRAD"), "MIGRAT"));
}

// x/y data of ten million points (49 MB) fit in 1 GB: their memory is
// estimated from the file's lines before anything is stored, and beyond
// what is left the file is refused with a message naming it.
TEST(Xelofit, LargeXYDataFitsOrIsRefusedBeforeItIsRead)
{
  const std::string dir = TempDir("large_xy");
  {
    std::ofstream data(dir + "/big.dat");
    data << "HEADER\ntitle: ten million points\nDATA\n";
    std::string chunk;
    for (int i = 0; i < 10000000; ++i) {
      chunk += std::to_string(i % 100) + " 1\n";
      if (chunk.size() > (1 << 20)) {
        data << chunk;
        chunk.clear();
      }
    }
    data << chunk;
  }
  std::ofstream(dir + "/big.yfl")
      << "ten million points\nFITPARAMETER\n        1 Ampl        1.8       0.01      none\n"
         "        2 Rate        0.012     0.001     none\n\nTHEORY\nasymmetry  1\n"
         "simplExpo  2\n\nGLOBAL\nfittype         8\n\n"
         "RUN big VUQ KXN ASCII   (name beamline institute data-file-format)\n"
         "xy-data         1 2\nfit             0 100\npacking         1\n\n"
         "COMMANDS\nMIGRAD\n\nPLOT 8\nruns     1\nrange    0 100\n";
  if (!bounded::kAsan) { // the estimate sees no address-space limit under AddressSanitizer
    const bounded::Outcome refused = bounded::RunProgram({kXelofit, "big.yfl"}, dir, 400 * bounded::kMiB, 120);
    ASSERT_TRUE(refused.Normal()) << refused.output;
    EXPECT_EQ(refused.exitCode, 256 - 9) << refused.output;
    EXPECT_TRUE(std::regex_search(refused.output,
                                  std::regex(">> PRunDataHandler::ReadAsciiFile \\*\\*ERROR\\*\\* big.dat: 10000003 "
                                             "lines of x/y data would take about \\d+ MB, more than the \\d+ MB "
                                             "available.\n")))
        << refused.output;
    EXPECT_FALSE(fs::exists(dir + "/big.ybak"));
  }
  // (AddressSanitizer's own memory comes on top of the 1 GB)
  const bounded::Outcome o =
      bounded::RunProgram({kXelofit, "big.yfl"}, dir, (bounded::kAsan ? 3000 : 1000) * bounded::kMiB, 300);
  ASSERT_TRUE(o.Normal()) << o.output;
  EXPECT_EQ(o.exitCode, 0) << o.output;
  EXPECT_NE(o.output.find("NDF = 9999998"), std::string::npos) << o.output;
  EXPECT_TRUE(fs::exists(dir + "/big.ybak"));
}

// The README's table of exit statuses: a row for every program, xelofit's
// statuses of the failures above among them, and the shell's value of each
// status (256 plus a negative one).
TEST(Xelofit, ReadmeListsTheExitStatuses)
{
  std::istringstream in(Slurp(std::string(XELO_TEST_DATA_DIR) + "/../../README.md"));
  std::map<std::string, std::set<std::string>> statuses;
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, std::regex(R"(\| ([A-Za-z0-9_]+) \| (-?\d+|killed) \| (\d+) \| .+ \|)")))
      continue;
    statuses[m[1]].insert(m[2]);
    const int shell = std::stoi(m[3]);
    if (m[2] == "killed")
      EXPECT_EQ(shell, 128 + SIGKILL) << line;
    else
      EXPECT_EQ(shell, (std::stoi(m[2]) + 256) % 256) << line;
  }
  for (const char* program :
       {"xelofit", "xeloview", "xelot0", "xeloFT", "convall", "runpeek", "yfl2data", "yfl2yfl", "bprofile",
        "xeloRootValidation", "write_xeloRoot_runHeader", "xeloedit", "xeloWiz", "xeloStep", "vesk", "vesk_plot"})
    EXPECT_FALSE(statuses[program].empty()) << program << " has no exit status in the README";
  for (const char* status :
       {"0", "-2", "-3", "-5", "-6", "-7", "-9", "-10", "-11", "-12", "-13", "-14", "-20", "killed"})
    EXPECT_EQ(statuses["xelofit"].count(status), 1u) << "xelofit " << status;
  // every program reports memory that runs out, with the same status
  for (const auto& p : statuses)
    EXPECT_EQ(p.second.count("-20"), 1u) << p.first << " lists no status -20";
}

// The example generator's folder and run name are never options: "--help"
// and "--version" are answered, any other option is refused; nothing is
// written then.
TEST(ExampleGenerator, OptionsAreNeverTheFolderOrTheRunName)
{
  const std::string dir = TempDir("genoptions");
  const struct {
    std::vector<std::string> args;
    int status;
    const char* text;
  } cases[] = {
      {{"--help"}, 0, "usage: xelo_make_example <out-dir> <run-name>"},
      {{"--help", "run"}, 0, "usage: xelo_make_example <out-dir> <run-name>"},
      {{"out", "--version"}, 0, "xelo_make_example version: "},
      {{"out", "-run"},
       2,
       ">> xelo_make_example: **ERROR** unknown option '-run' (a file whose name begins with '-' is given as "
       "./-run).\nusage: xelo_make_example"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {GEN_BIN};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string out;
    EXPECT_EQ(proc::Run(args, dir, &out), c.status) << c.args[0];
    EXPECT_NE(out.find(c.text), std::string::npos) << out;
  }
  fs::remove(dir + "/.run_output.txt");
  EXPECT_TRUE(fs::is_empty(dir));
}

// A fit stopped by the watchdog, or killed at any moment, leaves the fit
// description either as it was or complete with the results.
TEST(Xelofit, SwapNeverLosesTheFitDescription)
{
  const std::string dir = TempDir("kill");
  const std::string yfl =
      MakeExample(dir, "tf", {"--histos", "3", "--bins", "8000", "--commands", "MIGRAD\nHESSE\nSAVE\n"});
  const std::string before = Slurp(yfl);
  auto check = [&](const std::string& why) {
    const std::string now = Slurp(yfl);
    if (now == before)
      return;
    // complete with results: every parameter, the whole STATISTIC block
    EXPECT_EQ(ReadParams(now).size(), 12u) << why;
    EXPECT_NE(StatisticBlock(now).find("chisq = "), std::string::npos) << why << "\n" << now;
    EXPECT_EQ(now.back(), '\n') << why;
  };
  {
    // a fit of many seconds, even on a fast machine, stopped by the watchdog after one
    const std::string slowDir = TempDir("timeout");
    std::string commands = "MIGRAD\nHESSE\n";
    for (int i = 0; i < 40; ++i)
      commands += "MINOS\n";
    const std::string slow =
        MakeExample(slowDir, "tf", {"--histos", "4", "--bins", "16000", "--commands", commands + "SAVE\n"});
    const std::string slowBefore = Slurp(slow);
    std::string out;
    EXPECT_EQ(proc::Run({kXelofit, "tf.yfl", "-u", "1", "--timeout", "1"}, slowDir, &out), -SIGKILL) << out;
    EXPECT_NE(out.find(">> **FATAL ERROR** xelofit_timeout for task pid="), std::string::npos) << out;
    EXPECT_EQ(Slurp(slow), slowBefore);
    EXPECT_FALSE(fs::exists(slowDir + "/tf.ybak"));
  }

  // kills spread over the run, the last ones around the write-back
  const std::string original = dir + "/original.yfl";
  fs::copy_file(yfl, original, fs::copy_options::overwrite_existing);
  std::string out;
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(proc::Run({kXelofit, "tf.yfl", "-u", "1", "--timeout", "0"}, dir, &out), 0) << out;
  EXPECT_NE(out.find(">> xelofit: timeout disabled."), std::string::npos);
  check("complete run");
  const double full = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  for (double at : {0.5, 0.75, 0.9, 0.95, 0.98, 1.0}) {
    fs::copy_file(original, yfl, fs::copy_options::overwrite_existing);
    fs::remove(dir + "/tf.ybak");
    const pid_t pid = Start({kXelofit, "tf.yfl", "-u", "1"}, dir, dir + "/kill.txt");
    std::this_thread::sleep_for(std::chrono::duration<double>(full * at));
    kill(pid, SIGKILL);
    Wait(pid);
    check("kill at " + std::to_string(at));
  }
}

// The forward/backward pairs (i, i + n/2) of n detectors lie 360/n apart:
// with their own phases the fit ends at chisq/NDF near 1 with the
// generated asymmetry, also with the default four detectors.
TEST(Xelofit, AsymmetryFitRecoversTheParameters)
{
  const Truth truth;
  struct Expected {
    std::string name;
    double value, band; // the band beside four errors
  };
  struct Case {
    const char* id;
    std::vector<std::string> args;
    std::vector<Expected> expect; // every parameter of the fit
  };
  // alpha = N0 backward / N0 forward of a pair; one alpha for two pairs
  // lies between theirs
  const double alpha1 = truth.N0(2) / truth.N0(0), alpha2 = truth.N0(3) / truth.N0(1);
  const std::vector<Case> cases = {
      {"two-detectors",
       {"--histos", "2", "--bins", "4000"},
       {{"Alpha", truth.N0(1) / truth.N0(0), 0.0},
        {"Asym", truth.asym, 0.0},
        {"Sigma", truth.sigma, 0.0},
        {"Freq", truth.freq, 0.0},
        {"Phase", truth.Phase(0, 2), 0.0}}},
      {"default-four-detectors",
       {},
       {{"Alpha", 0.5 * (alpha1 + alpha2), 0.5 * std::fabs(alpha1 - alpha2)},
        {"Asym", truth.asym, 0.0},
        {"Sigma", truth.sigma, 0.0},
        {"Freq", truth.freq, 0.0},
        {"Phase_1", truth.Phase(0, 4), 0.0},
        {"Phase_2", truth.Phase(1, 4), 0.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string dir = TempDir(std::string("asym_") + c.id);
    std::vector<std::string> args = {"--asymmetry"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string yfl = MakeExample(dir, "ta", args);
    std::string out;
    ASSERT_EQ(proc::Run({kXelofit, "ta.yfl", "-u", "1"}, dir, &out), 0) << out;
    const std::string text = Slurp(yfl);
    std::smatch m;
    const std::string statistic = StatisticBlock(text);
    ASSERT_TRUE(std::regex_search(statistic, m, std::regex(R"(chisq = [0-9.]+, NDF = (\d+), chisq/NDF = ([0-9.]+))")))
        << statistic;
    const double ndf = std::stod(m[1]), reduced = std::stod(m[2]);
    EXPECT_LT(std::fabs(reduced - 1.0), 4.0 * std::sqrt(2.0 / ndf)) << reduced;

    const auto params = ReadParams(text);
    EXPECT_EQ(params.size(), c.expect.size());
    for (const Expected& e : c.expect) {
      SCOPED_TRACE(e.name);
      auto p = std::find_if(params.begin(), params.end(), [&](const Param& q) { return q.name == e.name; });
      ASSERT_TRUE(p != params.end()) << "no parameter " << e.name;
      ASSERT_TRUE(p->hasPosError);
      const double err = 0.5 * (p->posError - p->step);
      EXPECT_LT(std::fabs(p->value - e.value), e.band + 4.0 * err) << p->value;
    }
  }
}

// The likelihood statistic is twice the negative log-likelihood: with the
// error definition 1.0 its errors match those of chi-square on the same
// data (0.5 would make them smaller by sqrt(2)).
TEST(Xelofit, MaximumLikelihoodErrorsMatchChisqErrors)
{
  const std::string dirChisq = TempDir("errdef_chisq"), dirMaxLH = TempDir("errdef_maxlh");
  const std::vector<std::string> spec = {"--histos", "2", "--bins", "4000", "--commands", "MIGRAD\nHESSE\n"};
  const std::string a = MakeExample(dirChisq, "tf", spec);
  std::vector<std::string> ml = spec;
  ml.push_back("--maxlh");
  const std::string b = MakeExample(dirMaxLH, "tf", ml);
  std::string out;
  ASSERT_EQ(proc::Run({kXelofit, "tf.yfl", "-u", "1"}, dirChisq, &out), 0) << out;
  ASSERT_EQ(proc::Run({kXelofit, "tf.yfl", "-u", "1"}, dirMaxLH, &out), 0) << out;
  const auto pa = ReadParams(Slurp(a)), pb = ReadParams(Slurp(b));
  ASSERT_EQ(pa.size(), pb.size());
  for (size_t i : {0u, 2u, 3u, 5u, 6u, 8u}) { // asymmetry, frequency, N0s, phases
    SCOPED_TRACE(pa[i].name);
    EXPECT_NEAR(pb[i].step, pa[i].step, 0.1 * pa[i].step);
  }
}
