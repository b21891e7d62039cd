// yfl2data end to end with the real xelofit on a synthetic scan of ten
// runs (relaxation rates 0.15 to 0.6 /us at 5 to 14 K): every run fitted
// and tabulated within errors of the truth, the DB table read back by the
// data-file handler, the global fit against an independent one, the
// pre-fits of "global+", a failed fit left out, and fits spread over
// processes giving the same table.
#include <cmath>
#include <map>
#include <regex>

#include "../common/BoundedRun.h"
#include "BatchTestUtil.h"
#include "PProcess.h"
#include "PRunDataHandler.h"
#include "PYflHandler.h"

using namespace batchtest;

namespace
{

// The tests also spell this number out, as in the arguments "2041" and "fit-2041" and in the name
// Sigma_2041 that MakeScan writes, so it cannot be changed here alone.
constexpr unsigned int kFirst = 2041;
// Passed to the independent fit script as an argument. MakeScan hands the generator no such value,
// so the constant has to agree with the time resolution of the generated data.
constexpr double kResNs = 0.78125;
// truth of the generator (per ns for counts)
constexpr double kAsym = 0.22, kFreq = 1.3555;
// k counts from kFirst and is no run number: run 2041 has k = 0 and 0.15, run 2050 has k = 9 and
// 0.60. MakeScan prints two decimals for the generator, enough for steps of 0.05; with a finer
// step the simulated rate would be rounded and differ from the truth compared here.
double Sigma(unsigned int k)
{
  return 0.15 + 0.05 * k;
}
// Whole degrees pass through the "%.1f" of MakeScan unchanged, on which the exact comparisons with
// dataT rely.
double Temp(unsigned int k)
{
  return 5.0 + k;
}

// rc is the signed exit status, or minus the signal number of a killed process. out holds stdout
// and stderr together, so messages of either stream are searched in one string.
struct Result {
  int rc = 0;
  std::string out;
};

Result Start(const std::vector<std::string>& argv, const std::string& dir)
{
  pxelo::PProcessOptions o;
  o.workingDir = dir;
  // yfl2data finds the fit program through XELOFITPATH, which therefore points to the directory of
  // the xelofit under test. With HOME set to the work directory, the user's own home plays no
  // part.
  o.setEnv = {{"HOME", dir}, {"XELOFITPATH", fs::path(XELOFIT_BIN).parent_path().string()}};
  std::string out;
  o.captureStdout = &out;
  o.stderrToStdout = true;
  const pxelo::PProcessResult r = pxelo::RunProcess(argv, o);
  EXPECT_TRUE(r.started) << r.error;
  // The system hands back the low eight bits of an exit status. The cast to signed char restores
  // negative ones: -6 arrives as 250 and becomes -6 again, while 1 stays 1. A process killed by
  // signal 11 gives -11.
  return {r.signal != 0 ? -r.signal : static_cast<int>(static_cast<signed char>(r.exitCode)), out};
}

Result Yfl2Data(const std::vector<std::string>& args, const std::string& dir)
{
  std::vector<std::string> argv = {YFL2DATA_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return Start(argv, dir);
}

// runs kFirst .. kFirst + n - 1, and the template fit description
// "<kFirst>_tf.yfl" (Sigma renamed for the global modes)
void MakeScan(const std::string& dir, unsigned int n, bool globalTemplate = false)
{
  for (unsigned int k = 0; k < n; ++k) {
    char sigma[32], temp[32];
    std::snprintf(sigma, sizeof(sigma), "%.2f", Sigma(k));
    std::snprintf(temp, sizeof(temp), "%.1f", Temp(k));
    // The seed 100 + k gives each run its own noise but the same data on every execution, so the 4
    // sigma limits of the tests give repeatable results.
    const Result r =
        Start({GEN_BIN, dir, "scan_" + std::to_string(kFirst + k), "--histos", "2", "--bins", "2000", "--seed",
               std::to_string(100 + k), "--sigma", sigma, "--temp", temp, "--commands", "MIGRAD\nHESSE\nSAVE\n"},
              dir);
    ASSERT_EQ(r.rc, 0) << r.out;
  }
  std::string yfl = Slurp(dir + "/scan_" + std::to_string(kFirst) + ".yfl");
  // "Sigma" with six blanks and "Sigma_2041 " both take eleven characters, so the columns of the
  // parameter line stay aligned. The run number in the name marks the parameter as run specific;
  // without it the global modes would share one Sigma among runs of different rates.
  if (globalTemplate)
    yfl = std::regex_replace(yfl, std::regex("\\n        2 Sigma      "), "\n        2 Sigma_2041 ");
  Spit(dir + "/" + std::to_string(kFirst) + "_tf.yfl", yfl);
  for (unsigned int k = 0; k < n; ++k)
    fs::remove(dir + "/scan_" + std::to_string(kFirst + k) + ".yfl");
}

// One block of a DB table: name -> value, positive error, negative error.
struct Entry {
  double value = 0.0, pos = 0.0, neg = 0.0;
};
using Block = std::map<std::string, Entry>;

// Text up to the line \-e is header and skipped. After it a block lists its entries first and ends
// with the line of its run number: "Sigma = 0.15, 0.01, 0.01,\" and then "2041,,, " give
// blocks[2041]["Sigma"] = {0.15, 0.01, 0.01}. A run listed twice keeps its later block, and
// entries with no run line after them are dropped.
std::map<unsigned int, Block> ReadDb(const std::string& path)
{
  std::map<unsigned int, Block> blocks;
  std::istringstream in(Slurp(path));
  std::string line;
  bool data = false;
  Block current;
  const std::regex entry(R"(^(\w+) = ([^,]+), ([^,]+), ([^,]+),\\$)");
  const std::regex runLine(R"(^(\d+),,, )");
  std::smatch m;
  while (std::getline(in, line)) {
    if (line == "\\-e") {
      data = true;
      continue;
    }
    if (!data)
      continue;
    if (std::regex_search(line, m, entry)) {
      current[m[1]] = {std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
    } else if (std::regex_search(line, m, runLine)) {
      blocks[static_cast<unsigned int>(std::stoul(m[1]))] = current;
      // Without this, an entry missing from the next run would keep the value of the run before.
      current.clear();
    }
  }
  return blocks;
}

void ExpectNear(const Entry& e, double truth, double sigmas, const std::string& what)
{
  const double err = 0.5 * (std::fabs(e.pos) + std::fabs(e.neg));
  EXPECT_GT(err, 0.0) << what;
  EXPECT_LT(std::fabs(e.value - truth), sigmas * err) << what << ": " << e.value << " +- " << err << " vs " << truth;
}

} // namespace

// The global fit description of a million runs (a template of four RUN
// blocks, run numbers of seven digits) would not fit in 1 GB: it is refused
// before it is built, with a message naming it; one of 10^5 runs (107 MB)
// is written.
TEST(BatchEndToEnd, GlobalFitDescriptionBeyondMemoryRefusedBeforeBuilt)
{
  if (bounded::kAsan)
    GTEST_SKIP() << "the estimate sees no address-space limit under AddressSanitizer";
  WorkDir work("global_memory");
  const std::string dir = work.Path();
  ASSERT_EQ(Start({GEN_BIN, dir, "2041_tf", "--histos", "4", "--bins", "2000"}, dir).rc, 0);
  // The name changes in all four RUN blocks, while the file stays 2041_tf.yfl, by which the
  // template is found. The padding with zeros makes room for numbers such as 1002041.
  Spit(dir + "/2041_tf.yfl",
       std::regex_replace(Slurp(dir + "/2041_tf.yfl"), std::regex("\nRUN 2041_tf "), "\nRUN run0002041 "));
  struct Case {
    const char* last;
    int status;
  };
  // Counted from 2042, the last run 1002041 makes 1000000 runs and 102041 makes 100000. Status 1
  // is success for yfl2data, here and in the other tests.
  for (const Case& c : {Case{"1002041", -20}, Case{"102041", 1}}) {
    SCOPED_TRACE(c.last);
    // The cap of 1000 MiB makes the refusal independent of how much memory the machine has.
    const bounded::Outcome o = bounded::RunProgram({YFL2DATA_BIN, "2042", c.last, "_tf", "global", "yfl-2041"}, dir,
                                                   1000 * bounded::kMiB, 120);
    ASSERT_TRUE(o.Normal()) << o.output;
    // The exit code is the raw byte here, unlike in Start, so the expected status is masked: -20
    // becomes 236.
    EXPECT_EQ(o.exitCode, c.status & 0xff) << o.output.substr(0, 2000);
    const std::string file = dir + "/2042+global_tf.yfl";
    if (c.status == 1) {
      EXPECT_GT(fs::file_size(file), 100000000u);
      fs::remove(file);
      continue;
    }
    EXPECT_TRUE(std::regex_search(o.output, std::regex("\n>> yfl2data: \\*\\*ERROR\\*\\* the global fit description of "
                                                       "1000000 runs \\(0 run-specific parameters and 4 RUN blocks "
                                                       "each\\) would take about \\d+ MB, more than the \\d+ MB "
                                                       "available.\n")))
        << o.output;
    EXPECT_FALSE(fs::exists(file));
  }
}

TEST(BatchEndToEnd, ScanFittedRunByRun)
{
  WorkDir dir("e2e_scan");
  const std::string d = dir.Path();
  MakeScan(d, 10);
  Result r = Yfl2Data({"2041", "2050", "_tf", "fit-2041"}, d);
  ASSERT_EQ(r.rc, 1) << r.out;
  EXPECT_EQ(Count(r.out, "have been appended to out.db"), 10u);

  const auto blocks = ReadDb(d + "/out.db");
  // Stops the test here, since at() below would throw for a missing run.
  ASSERT_EQ(blocks.size(), 10u) << Slurp(d + "/out.db");
  for (unsigned int k = 0; k < 10; ++k) {
    const unsigned int run = kFirst + k;
    SCOPED_TRACE(run);
    ASSERT_EQ(blocks.count(run), 1u);
    const Block& b = blocks.at(run);
    ExpectNear(b.at("Sigma"), Sigma(k), 4.0, "Sigma");
    ExpectNear(b.at("Asym"), kAsym, 4.0, "Asym");
    ExpectNear(b.at("Freq"), kFreq, 4.0, "Freq");
    EXPECT_DOUBLE_EQ(b.at("dataT").value, Temp(k)); // the run summary from the data file
    EXPECT_DOUBLE_EQ(b.at("dataB").value, 100.0);
    // Two histograms of 2000 bins give at most 4000 points, so this asks for most of them to enter
    // the fit. With 3000 degrees of freedom CHISQred scatters by about sqrt(2 / 3000) = 0.026,
    // which leaves the limit of 0.1 below at nearly four times the scatter.
    EXPECT_GT(b.at("NDF").value, 3000.0);
    EXPECT_NEAR(b.at("CHISQred").value, 1.0, 0.1);
  }

  // the same fitted files as columns
  r = Yfl2Data({"2041", "2050", "_tf", "data", "-o", "out.dat"}, d);
  ASSERT_EQ(r.rc, 1) << r.out;
  std::istringstream cols(Slurp(d + "/out.dat"));
  std::string header;
  std::getline(cols, header);
  std::vector<std::string> titles;
  // The read after the last title fails; without the inner test it would append an empty title,
  // and the header would have one column more than the rows.
  for (std::istringstream h(header); h;) {
    std::string t;
    if (h >> t)
      titles.push_back(t);
  }
  ASSERT_GE(titles.size(), 4u);
  EXPECT_EQ(titles[0], "dataT");
  EXPECT_EQ(titles[1], "dataTErr");
  EXPECT_EQ(titles.back(), "RUN");
  // A missing title gives the index titles.size(), which the next line catches before the index is
  // used.
  const size_t sigmaCol = std::find(titles.begin(), titles.end(), "Sigma") - titles.begin();
  ASSERT_LT(sigmaCol, titles.size());
  EXPECT_EQ(titles[sigmaCol + 1], "SigmaPosErr");
  for (unsigned int k = 0; k < 10; ++k) {
    std::string row;
    ASSERT_TRUE(std::getline(cols, row));
    std::istringstream l(row);
    std::vector<double> v;
    for (double x; l >> x;)
      v.push_back(x);
    ASSERT_EQ(v.size(), titles.size()) << row;
    EXPECT_EQ(v.back(), kFirst + k);
    EXPECT_DOUBLE_EQ(v[0], Temp(k));
    // Both outputs come from the same fitted files, so the values must be equal, not just close
    // within errors.
    EXPECT_DOUBLE_EQ(v[sigmaCol], blocks.at(kFirst + k).at("Sigma").value);
  }

  // the DB table is what the data-file handler's DB reader takes in
  Spit(d + "/view.yfl", "Sigma against T\nFITPARAMETER\n        1 A           1         0.1       none\n"
                        "        2 B           0.01      0.001     none\n"
                        "THEORY\nasymmetry  1\nsimplExpo  2\nGLOBAL\nfittype         8\n"
                        "RUN out VUQ KXN DB   (name beamline institute data-file-format)\n"
                        "xy-data         dataT Sigma\nfit             0 20\npacking         1\n"
                        "COMMANDS\nMIGRAD\nSTATISTIC --- 2024-03-11 14:22:07\n*** FIT DID NOT CONVERGE ***\n");
  // The bare name, like "RUN out" inside the file, relies on the work directory being the current
  // one. The description is read but not fitted; it only leads the data handler to out.db.
  PYflHandler view("view.yfl");
  ASSERT_EQ(Capture([&] { return view.ReadYflFile(); }).rc, 0);
  PRunDataHandler data(&view);
  const Output o = Capture([&] {
    data.ReadData();
    return data.IsAllDataAvailable() ? 1 : 0;
  });
  ASSERT_EQ(o.rc, 1) << o.err;
  const PNonXeloRawRunData* table = data.GetRunData("out")->GetDataNonXelo();
  const PStringVector& tags = *table->GetDataTags();
  ASSERT_EQ(tags.front(), "dataT");
  ASSERT_EQ(tags.back(), "RUN");
  ASSERT_EQ(table->GetLabels()->front(), "T (K)");
  // The position of a tag is also the index of its column in GetData and GetErrData.
  const size_t s = std::find(tags.begin(), tags.end(), "Sigma") - tags.begin();
  ASSERT_LT(s, tags.size());
  ASSERT_EQ(table->GetData()->at(s).size(), 10u);
  for (unsigned int k = 0; k < 10; ++k) {
    EXPECT_DOUBLE_EQ(table->GetData()->at(s)[k], blocks.at(kFirst + k).at("Sigma").value);
    EXPECT_DOUBLE_EQ(table->GetErrData()->at(s)[k], blocks.at(kFirst + k).at("Sigma").pos);
    EXPECT_DOUBLE_EQ(table->GetData()->back()[k], kFirst + k);
  }
}

TEST(BatchEndToEnd, GlobalFitAgainstAnIndependentOne)
{
  // Tried before the scan is generated and fitted, so a machine without these modules skips the
  // test at once.
  Result check = Start({"/usr/bin/python3", "-c", "import iminuit, numpy"}, testing::TempDir());
  if (check.rc != 0)
    GTEST_SKIP() << "python3-iminuit is not installed: the independent fit is skipped";
  WorkDir dir("e2e_global");
  const std::string d = dir.Path();
  MakeScan(d, 10, true);
  Result r = Yfl2Data({"2041", "2050", "_tf", "yfl-2041", "global"}, d);
  ASSERT_EQ(r.rc, 1) << r.out;
  // the data of every RUN block, for the independent fit
  fs::copy_file(d + "/2041+global_tf.yfl", d + "/start.yfl");
  // start.yfl was copied before the global fit, so the independent fit gets the start values and
  // not the result.
  r = Start({XELOFIT_BIN, "start.yfl", "-c", "--dump", "ascii"}, d);
  ASSERT_EQ(r.rc, 0) << r.out;
  std::vector<std::string> oracle = {"/usr/bin/python3", GLOBAL_CHECK_PY, "start.yfl", std::to_string(kResNs)};
  // Ten runs with two histograms each make 20 RUN blocks, whose files are numbered from 0.
  for (int b = 0; b < 20; ++b)
    oracle.push_back("start_" + std::to_string(b) + ".dat");
  const Result independent = Start(oracle, d);
  ASSERT_EQ(independent.rc, 0) << independent.out;

  r = Yfl2Data({"2041", "2050", "_tf", "fit", "global"}, d);
  ASSERT_EQ(r.rc, 1) << r.out;
  std::smatch m;
  const std::string report = Slurp(d + "/MINUIT2.OUTPUT");
  ASSERT_TRUE(std::regex_search(report, m, std::regex(R"( chisq   = ([0-9.]+), NDF = (\d+))"))) << report;
  // Taken out now, because the next search overwrites m.
  const double chisq = std::stod(m[1]);
  ASSERT_TRUE(std::regex_search(independent.out, m, std::regex(R"("chisq": ([-0-9.e+]+), "valid": true)")))
      << independent.out;
  EXPECT_NEAR(chisq, std::stod(m[1]), 1e-3 * chisq);

  // shared and per-run values of the global fit description against the
  // independent fit; the table holds them per run
  PYflHandler fitted((d + "/2041+global_tf.yfl").c_str());
  ASSERT_EQ(Capture([&] { return fitted.ReadYflFile(); }).rc, 0);
  const auto& params = *fitted.GetYflParamList();
  ASSERT_EQ(params.size(), 18u); // 8 shared, 10 Sigma
  for (const auto& p : params) {
    SCOPED_TRACE(p.fName);
    const std::regex value("\"" + p.fName + "\": ([-0-9.e+]+)");
    // The script prints each parameter name twice, among the values and again under "errors".
    // Cutting the text there lets one pattern find the right number in each half. The halves are
    // named strings because m keeps iterators into the text it searched.
    const std::string values = independent.out.substr(0, independent.out.find("\"errors\""));
    const std::string errors = independent.out.substr(independent.out.find("\"errors\""));
    ASSERT_TRUE(std::regex_search(values, m, value));
    const double v = std::stod(m[1]);
    ASSERT_TRUE(std::regex_search(errors, m, value));
    // m[1] is now the error of the independent fit. The two values may differ by a twentieth of
    // it: for an error of 0.004, by 0.0002.
    EXPECT_NEAR(p.fValue, v, 0.05 * std::stod(m[1]));
  }
  const auto blocks = ReadDb(d + "/out.db");
  ASSERT_EQ(blocks.size(), 10u);
  for (unsigned int k = 0; k < 10; ++k) {
    const Block& b = blocks.at(kFirst + k);
    // The table drops the run number from the name, so Sigma_2041 and Sigma_2050 both appear as
    // Sigma_ in their blocks.
    ExpectNear(b.at("Sigma_"), Sigma(k), 4.0, "Sigma of run " + std::to_string(kFirst + k));
    EXPECT_EQ(b.at("Asym").value, blocks.at(kFirst).at("Asym").value); // shared
    EXPECT_DOUBLE_EQ(b.at("dataT").value, Temp(k));
  }
  ExpectNear(blocks.at(kFirst).at("Asym"), kAsym, 4.0, "Asym");
}

TEST(BatchEndToEnd, GlobalPlusStartsFromThePreFits)
{
  WorkDir dir("e2e_globalplus");
  const std::string d = dir.Path();
  MakeScan(d, 3, true);
  const Result r = Yfl2Data({"2041", "2043", "_tf", "fit-2041", "global+"}, d);
  ASSERT_EQ(r.rc, 1) << r.out;
  EXPECT_EQ(Count(r.out, ">> yfl2data: **INFO** Calling "), 4u); // three pre-fits, one global fit
  // each pre-fit converged
  for (unsigned int k = 0; k < 3; ++k) {
    const std::string name = d + "/" + std::to_string(kFirst + k) + "-OneRunFit_tf.yfl";
    PYflHandler single(name.c_str());
    ASSERT_EQ(Capture([&] { return single.ReadYflFile(); }).rc, 0);
    EXPECT_TRUE(single.GetYflStatistic()->fValid) << name;
    // The run-specific parameter comes last, although the template has it as number 2.
    EXPECT_EQ(single.GetYflParamList()->back().fName, "Sigma_");
    EXPECT_NEAR(single.GetYflParamList()->back().fValue, Sigma(k), 0.05);
  }
  const auto blocks = ReadDb(d + "/out.db");
  ASSERT_EQ(blocks.size(), 3u);
  for (unsigned int k = 0; k < 3; ++k)
    ExpectNear(blocks.at(kFirst + k).at("Sigma_"), Sigma(k), 4.0, "Sigma");
}

TEST(BatchEndToEnd, FailedFitLeftOutAndParallelFits)
{
  WorkDir dir("e2e_failed");
  const std::string d = dir.Path();
  MakeScan(d, 4);
  Result r = Yfl2Data({"2041", "2044", "_tf", "fit-2041!"}, d);
  ASSERT_EQ(r.rc, 1) << r.out;
  // Read before the next call, which writes to the same out.db.
  const auto sequential = ReadDb(d + "/out.db");
  // spread over processes: the same results (each fit on fewer threads may
  // round its last digits differently)
  r = Yfl2Data({"2041", "2044", "_tf", "fit-2041!", "new", "--jobs", "4"}, d);
  ASSERT_EQ(r.rc, 1) << r.out;
  const auto parallel = ReadDb(d + "/out.db");
  ASSERT_EQ(parallel.size(), 4u);
  for (const auto& run : sequential) {
    for (const auto& e : run.second) {
      SCOPED_TRACE(std::to_string(run.first) + " " + e.first);
      const Entry& p = parallel.at(run.first).at(e.first);
      // Entries without an error get a floor relative to the value. A value of 100 with error 0
      // has err = 1e-7 and may differ by 1.05e-7; a value of 0.3 with error 0.004 may differ by
      // about 0.0002.
      const double err = std::max(std::fabs(e.second.pos), 1e-9 * std::fabs(e.second.value));
      EXPECT_NEAR(p.value, e.second.value, 0.05 * err + 1e-9 * std::fabs(e.second.value));
      EXPECT_NEAR(p.pos, e.second.pos, 0.05 * std::fabs(e.second.pos));
    }
  }

  // without its data file the fit of 2043 fails: reported, not tabulated
  fs::remove(d + "/scan_2043.bin");
  // Written to a table of its own: out.db still holds 2043 from the fits before, which would hide
  // that it is missing now.
  r = Yfl2Data({"2041", "2044", "_tf", "fit-2041!", "-o", "f.db"}, d);
  // One failed fit sets the status to -6, yet the other three runs are still tabulated.
  EXPECT_EQ(r.rc, -6) << r.out;
  EXPECT_NE(r.out.find("The fit of 2043_tf.yfl failed (exit status"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 fit(s) failed, left out of the output: 2043"), std::string::npos);
  const auto blocks = ReadDb(d + "/f.db");
  EXPECT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks.count(2043), 0u);
}
