// xeloFT run as its users run it: on the real KXN-BIN run 3526 (its
// precession lines near 11.2 and 19.1 MHz), on the bundled example (one
// line at 100 G), its dump against an independent DFT of the same prepared
// data, the template read back, and its exit statuses.
#include <algorithm>
#include <cmath>
#include <complex>

#include "../common/BoundedRun.h"
#include "../programs/ProcessUtil.h"
#include "PRunDataHandler.h"
#include "PXeloTypes.h"
#include "XeloFTTestUtil.h"

namespace
{

namespace fs = std::filesystem;

const std::string kRun3526 = std::string(XELO_TEST_DATA_DIR) + "/kxn/run_3526.bin";
constexpr double kPi = 3.14159265358979323846;

// The dump: the columns of each data set.
struct Dump {
  std::string header;
  std::vector<std::vector<double>> rows;
  size_t Sets() const { return rows.empty() ? 0 : rows[0].size() / 4; }
};

Dump ReadDump(const std::string& path)
{
  Dump d;
  d.rows = ftest::DumpRows(proc::Slurp(path), &d.header);
  return d;
}

// Peaks of the mean modulus over all sets: the largest points, each at
// least minDistance from a larger one; (position, height) pairs.
std::vector<std::pair<double, double>> Peaks(const Dump& d, double minDistance, size_t count)
{
  std::vector<std::pair<double, double>> points;
  for (const auto& r : d.rows) {
    double m = 0.0;
    for (size_t s = 0; s < d.Sets(); ++s)
      m += std::sqrt(r[4 * s + 3]);
    points.emplace_back(r[0], m / static_cast<double>(d.Sets()));
  }
  std::sort(points.begin(), points.end(), [](auto& a, auto& b) { return a.second > b.second; });
  std::vector<std::pair<double, double>> peaks;
  for (const auto& p : points) {
    if (std::all_of(peaks.begin(), peaks.end(), [&](auto& q) { return std::abs(q.first - p.first) > minDistance; }))
      peaks.push_back(p);
    if (peaks.size() == count)
      break;
  }
  return peaks;
}

class XeloFTEndToEnd : public testing::Test
{
protected:
  void SetUp() override
  {
    dir = proc::TempDir(std::string("xeloFT_") + testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  int Run(std::vector<std::string> args, std::string* output = nullptr)
  {
    args.insert(args.begin(), XELOFT_BIN);
    std::string out;
    const int rc = proc::Run(args, dir, &out);
    if (output != nullptr)
      *output = out;
    return rc;
  }
  void MakeExample(const std::vector<std::string>& extra = {})
  {
    std::vector<std::string> args = {GEN_BIN, dir, "tf_100G", "--histos", "4", "--bins", "16000"};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_EQ(proc::Run(args, dir), 0);
  }
  std::string dir;
};

// Run 3526 (BaCo2V2O8, 2 K, zero field) precesses in the internal fields:
// lines near 11.2 and 19.1 MHz in the forward and backward histograms, seen
// after the prompt peak with the muon decay taken out.
TEST_F(XeloFTEndToEnd, Run3526ShowsItsTwoLines)
{
  std::string out;
  ASSERT_EQ(Run({"-df", kRun3526, "--histo", "1", "2", "-lc", "1", "-tr", "0.02", "3", "-ap", "medium", "-fp", "16",
                 "-fr", "5", "40", "--dump", "d.dat"},
                &out),
            0)
      << out;
  const Dump d = ReadDump(dir + "/d.dat");
  ASSERT_EQ(d.Sets(), 2u);
  const auto peaks = Peaks(d, 1.5, 3);
  ASSERT_EQ(peaks.size(), 3u);
  std::vector<double> lines = {peaks[0].first, peaks[1].first};
  std::sort(lines.begin(), lines.end());
  EXPECT_NEAR(lines[0], 11.2, 0.4);
  EXPECT_NEAR(lines[1], 19.1, 0.4);
  EXPECT_GT(peaks[1].second, 1.5 * peaks[2].second) << "two lines stand out of everything else";
  // t0 estimated from the prompt peak, as stored in the file (297, 297).
  EXPECT_NE(out.find(">> xeloFT_estimateT0: estimated t0=297"), std::string::npos) << out;
}

// The bundled example: 100 G, one line at 1.3555 MHz = 100.0 G.
TEST_F(XeloFTEndToEnd, ReadmeExampleShowsOneLineAtItsField)
{
  MakeExample();
  std::string out;
  ASSERT_EQ(Run({"tf_100G.yfl", "-u", "Gauss", "-lc", "1", "-fp", "16", "-fr", "20", "400", "--dump", "g.dat"}, &out),
            0)
      << out;
  const Dump d = ReadDump(dir + "/g.dat");
  ASSERT_EQ(d.Sets(), 1u) << "PLOT runs 1: one data set";
  const auto peaks = Peaks(d, 20.0, 2);
  ASSERT_EQ(peaks.size(), 2u);
  EXPECT_NEAR(peaks[0].first, 1.3555 / GAMMA_BAR_MUON, 2.0);
  EXPECT_LT(peaks[1].second, 0.4 * peaks[0].second) << "nothing else 20 G away";
}

// The dump against a DFT written here from the raw counts: the counts from
// t0 on, the background mean subtracted, the window cut, the mean of the
// transformed points taken out, and the phase referred to t0:
//   F(f_k) = sum_n x_n exp(-2 pi i f_k t_n),  t_n = (first + n) dt,
// over all but the last two bins of the window, f_k = k / (P dt).
void CheckAgainstDft(const Dump& d, const PDoubleVector& counts, int t0, double dt, double ts, double te, double bkg)
{
  const size_t first = static_cast<size_t>(std::floor(ts / dt + 1e-9));
  const size_t available = counts.size() - static_cast<size_t>(t0);
  const size_t bins = std::min(available - first, static_cast<size_t>(std::floor((te - ts) / dt + 1e-9)));
  const size_t P = bins - 2;
  std::vector<double> x(P);
  double mean = 0.0;
  for (size_t n = 0; n < P; ++n) {
    x[n] = counts[static_cast<size_t>(t0) + first + n] - bkg;
    mean += x[n];
  }
  mean /= static_cast<double>(P);
  for (double& v : x)
    v -= mean;

  const double res = 1.0 / (static_cast<double>(P) * dt);
  std::vector<std::complex<double>> ref;
  double largest = 0.0;
  for (const auto& row : d.rows) {
    const double f = row[0];
    const long k = std::lround(f / res);
    ASSERT_NEAR(f, k * res, 1e-4 * res) << "the dump's frequencies are multiples of the resolution";
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < P; ++n)
      sum += x[n] * std::polar(1.0, -2.0 * kPi * (k * res) * (static_cast<double>(first + n) * dt));
    ref.push_back(sum);
    largest = std::max(largest, std::abs(sum));
  }
  ASSERT_GT(largest, 0.0);
  for (size_t i = 0; i < d.rows.size(); ++i) {
    EXPECT_NEAR(d.rows[i][1], ref[i].real(), 1e-4 * largest) << "Re at " << d.rows[i][0];
    EXPECT_NEAR(d.rows[i][2], ref[i].imag(), 1e-4 * largest) << "Im at " << d.rows[i][0];
    EXPECT_NEAR(d.rows[i][3], std::norm(ref[i]), 2e-4 * largest * largest) << "Pwr at " << d.rows[i][0];
  }
}

// The counts of one histogram and the bin width in microseconds.
PDoubleVector ReadCounts(const std::string& file, int histo, double& dt)
{
  PRunDataHandler handler(file, "KxnBin");
  testing::internal::CaptureStderr();
  handler.ReadData();
  testing::internal::GetCapturedStderr();
  PRawRunData* run = handler.GetRunData(0u);
  if (!handler.IsAllDataAvailable() || run == nullptr || run->GetDataBin(histo) == nullptr)
    return {};
  dt = run->GetTimeResolution() / 1000.0;
  return *run->GetDataBin(histo);
}

TEST_F(XeloFTEndToEnd, DumpAgreesWithAnIndependentDft)
{
  // Run 3526, histogram 1, t0 297, window 0.1 .. 2.1 us, background bins 10000..10200.
  std::string out;
  ASSERT_EQ(Run({"-df", kRun3526, "--histo", "1", "--t0", "297", "-tr", "0.1", "2.1", "-br", "10000", "10200", "-fr",
                 "0", "50", "--dump", "d.dat"},
                &out),
            0)
      << out;
  double dt = 0.0;
  const PDoubleVector counts = ReadCounts(kRun3526, 1, dt);
  EXPECT_EQ(dt, 0.0009765625);
  ASSERT_EQ(counts.size(), 10240u);
  double bkg = 0.0;
  for (int j = 10000; j <= 10200; ++j)
    bkg += counts[static_cast<size_t>(j)];
  bkg /= 201.0;
  EXPECT_NE(out.find("info> background 0: "), std::string::npos);
  const Dump d = ReadDump(dir + "/d.dat");
  ASSERT_GT(d.rows.size(), 90u);
  CheckAgainstDft(d, counts, 297, dt, 0.1, 2.1, bkg);

  // The example's fit description: t0 250 from its RUN block, the PLOT range 0 .. 9 us.
  MakeExample();
  ASSERT_EQ(Run({"tf_100G.yfl", "-fr", "0", "3", "--dump", "e.dat"}, &out), 0) << out;
  const PDoubleVector example = ReadCounts(dir + "/tf_100G.bin", 1, dt);
  EXPECT_NEAR(dt, 0.00078125, 1e-10);
  ASSERT_GE(example.size(), 16000u);
  const Dump e = ReadDump(dir + "/e.dat");
  ASSERT_GT(e.rows.size(), 20u);
  CheckAgainstDft(e, example, 250, dt, 0.0, 9.0, 0.0);
}

// A template made from the command line reads back and gives the same
// spectra as the command line itself.
TEST_F(XeloFTEndToEnd, TemplateReadsBackToTheSameSpectra)
{
  fs::copy_file(kRun3526, dir + "/run_3526.bin");
  const std::vector<std::string> options = {"--histo", "1",     "2",   "--t0", "297", "298", "-tr", "0.02", "3", "-br",
                                            "10000",   "10200", "-ap", "weak", "-fp", "14",  "-fr", "5",    "40"};
  std::vector<std::string> make = {"-df", "run_3526.bin", "--create-yfl-file", "t.yfl"};
  make.insert(make.end(), options.begin(), options.end());
  ASSERT_EQ(Run(make), 0);
  std::vector<std::string> direct = {"-df", "run_3526.bin", "--dump", "direct.dat"};
  direct.insert(direct.end(), options.begin(), options.end());
  std::string out;
  ASSERT_EQ(Run(direct, &out), 0) << out;
  ASSERT_EQ(Run({"t.yfl", "--dump", "viayfl.dat"}, &out), 0) << out;
  EXPECT_EQ(proc::Slurp(dir + "/viayfl.dat"), proc::Slurp(dir + "/direct.dat"));
  EXPECT_GT(ReadDump(dir + "/viayfl.dat").rows.size(), 100u);
}

// Exit statuses as a shell sees them, and data files that an output would
// replace: a fit description "tf_100G.yfl" over the XeloRoot file
// "tf_100G.root" with "-g root".
TEST_F(XeloFTEndToEnd, ExitStatusesAndProtectedData)
{
  std::string out;
  EXPECT_EQ(Run({}, &out), 0);
  EXPECT_NE(out.find("usage: xeloFT"), std::string::npos);
  EXPECT_EQ(Run({"missing.yfl"}, &out), 256 - 3);
  EXPECT_EQ(Run({"a.yfl", "-fp", "21"}, &out), 256 - 2);
  EXPECT_EQ(Run({"-df", kRun3526, "--histo", "6"}, &out), 256 - 9);

  // a histogram range is bounded by the file (or, for a template, by the
  // list's limit) before anything is allocated: 2e9 numbers took 8 GB
  for (const auto& c : {std::make_pair(std::vector<std::string>{"--dump", "d.dat"},
                                       "found histo no 6 > # of histo in the file (" + kRun3526 + " // # histo: 5)."),
                        std::make_pair(std::vector<std::string>{"--create-yfl-file", "t.yfl"},
                                       std::string("found --histo list of more than 10000 histograms."))}) {
    std::vector<std::string> args = {XELOFT_BIN, "-df", kRun3526, "--histo", "1-2000000000"};
    args.insert(args.end(), c.first.begin(), c.first.end());
    const bounded::Outcome o = bounded::RunProgram(args, dir, 1024 * bounded::kMiB, 60);
    EXPECT_EQ(o.signal, 0) << o.output;
    EXPECT_EQ(o.exitCode, c.first[0] == "--dump" ? 256 - 9 : 256 - 2) << o.output;
    EXPECT_NE(o.output.find("\n>> xeloFT **ERROR** " + c.second + "\n"), std::string::npos) << o.output;
  }
  EXPECT_FALSE(fs::exists(dir + "/d.dat"));
  EXPECT_FALSE(fs::exists(dir + "/t.yfl"));

  MakeExample({"--format", "xelo-root"});
  const std::string data = proc::Slurp(dir + "/tf_100G.root");
  ASSERT_FALSE(data.empty());
  for (const auto& args : {std::vector<std::string>{"tf_100G.yfl", "-g", "root"},
                           std::vector<std::string>{"-df", "tf_100G.root", "-g", "root"}}) {
    EXPECT_EQ(Run(args, &out), 256 - 8) << out;
    EXPECT_NE(out.find("would replace the input"), std::string::npos) << out;
    EXPECT_EQ(proc::Slurp(dir + "/tf_100G.root"), data);
  }
}

// Transforms beyond the memory left are refused before an engine is made,
// with a message naming the request; the same within it are dumped whole.
TEST_F(XeloFTEndToEnd, TransformsBeyondMemoryRefusedBeforeMade)
{
  MakeExample({"--format", "xelo-root", "--bins", "12000"});
  struct Case {
    int copies; // of histograms 1 to 4
    int status;
  };
  const Case cases[] = {{2, 0}, {6, -20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copies);
    if (bounded::kAsan && c.status != 0)
      continue; // the estimate sees no address-space limit under AddressSanitizer
    std::vector<std::string> args = {XELOFT_BIN, "-df", "tf_100G.root", "--histo"};
    for (int k = 0; k < c.copies; ++k)
      for (const char* h : {"1", "2", "3", "4"})
        args.push_back(h);
    for (const char* a : {"-fp", "20", "--dump", "d.dat"})
      args.push_back(a);
    fs::remove(dir + "/d.dat");
    const bounded::Outcome o = bounded::RunProgram(args, dir, 1000 * bounded::kMiB, 120);
    ASSERT_EQ(o.signal, 0) << o.output;
    EXPECT_EQ(o.exitCode, c.status & 0xff) << o.output;
    if (c.status == 0) {
      const Dump d = ReadDump(dir + "/d.dat");
      EXPECT_EQ(d.Sets(), 8u);
      EXPECT_EQ(d.rows.size(), (1u << 19) - 2);
      continue;
    }
    EXPECT_NE(o.output.find("\n>> xeloFT **ERROR** the Fourier transforms of 24 data sets for -fp 20 (up to 1048576 "
                            "points each) would take about "),
              std::string::npos)
        << o.output;
    EXPECT_FALSE(fs::exists(dir + "/d.dat"));
  }
}

} // namespace

// An input is a file the tool read, not every name a data file could have:
// the picture of a fit description is made again over the earlier one, and
// a dump named like a data file the tool did not read (the viewer's export
// beside the run) is written.
TEST_F(XeloFTEndToEnd, OutputsNamedLikeDataItDidNotReadAreWritten)
{
  MakeExample();
  std::string out;
#ifdef XELOFT_HAS_CANVAS
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Run({"tf_100G.yfl", "-g", "png"}, &out), 0) << out;
    EXPECT_TRUE(fs::exists(dir + "/tf_100G.png"));
  }
#endif
  std::ofstream(dir + "/tf_100G.dat") << "% xData0 , data0, errData0, xTheory0 , theory0\n0.1, 1, 1, 0.1, 1\n";
  EXPECT_EQ(Run({"tf_100G.yfl", "--dump", "tf_100G.dat"}, &out), 0) << out;
  EXPECT_EQ(proc::Slurp(dir + "/tf_100G.dat").rfind("% freq0, Re[d0], Im[d0], Pwr[d0]", 0), 0u);
}
