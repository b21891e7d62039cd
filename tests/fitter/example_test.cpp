// The example generator's fit description matches what its data files
// store at every size: below and above the 65536 bins a KXN-BIN file holds
// (where its writer packs bins, t0 and good bins), other formats, other
// run kinds, and a global fit of 64 runs of 64000 bins. The runs are built
// without a warning, every RUN block's t0 is the file's and the counts rise
// there, its data and fit ranges lie inside the stored histogram; a fit of packed data recovers
// the generated frequency and rate.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../programs/ProcessUtil.h"
#include "PFitter.h"
#include "PRunDataHandler.h"
#include "PRunListCollection.h"
#include "PYflHandler.h"

namespace
{

constexpr double kResNs = 0.78125; // the generator's bin width

struct SizeCase {
  const char* id;
  std::vector<std::string> args;
  unsigned int blocks; // RUN blocks
  int packedBy;        // generator bins in one stored bin
  int storedBins;      // bins per stored histogram
};

// The lines of text that hold a warning or an error, but the ROOT-NPP
// reader's note on the missing post-pile-up histograms.
std::string Complaints(const std::string& text)
{
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line))
    if ((line.find("WARNING") != std::string::npos || line.find("ERROR") != std::string::npos) &&
        line.find("Couldn't get histo hDecay20") == std::string::npos)
      out += line + "\n";
  return out;
}

} // namespace

TEST(ExampleGenerator, FitDescriptionMatchesTheStoredDataAtEverySize)
{
  const std::vector<SizeCase> cases = {
      {"kxn-64000-in-all", {"--histos", "4", "--bins", "16000"}, 4, 1, 16128},
      {"kxn-packed-by-2", {"--histos", "4", "--bins", "16400"}, 4, 2, 8448},
      {"kxn-packed-by-4", {"--histos", "8", "--bins", "32000"}, 8, 4, 8192},
      {"kxn-t0-packed-by-2", {"--histos", "4", "--bins", "20000", "--t0", "1001"}, 4, 2, 10240},
      {"kxn-64-runs-of-64000", {"--histos", "1", "--runs", "64", "--bins", "64000"}, 64, 2, 32000},
      {"root-4-runs-of-64000",
       {"--format", "root-npp", "--histos", "1", "--runs", "4", "--bins", "64000"},
       4,
       1,
       64000},
      {"kxn-asymmetry-packed", {"--histos", "4", "--bins", "20000", "--asymmetry"}, 2, 2, 10240},
      {"kxn-mumin-packed", {"--histos", "4", "--bins", "20000", "--mumin"}, 4, 2, 10240},
      {"kxn-bnmr-packed", {"--histos", "4", "--bins", "20000", "--bnmr"}, 1, 2, 10240},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string dir = proc::TempDir("example_" + std::string(c.id));
    std::vector<std::string> args = {GEN_BIN, dir, "ex"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string out;
    ASSERT_EQ(proc::Run(args, dir, &out), 0) << out;

    PStartupOptions options;
    const std::string yflPath = dir + "/ex.yfl";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    PYflHandler yfl(yflPath.c_str(), &options);
    const int status = yfl.ReadYflFile();
    PRunDataHandler data(&yfl);
    data.ReadData();
    PRunListCollection runs(&yfl, &data);
    bool added = true;
    for (unsigned int i = 0; i < yfl.GetNoOfRuns(); ++i)
      added = runs.Add(static_cast<int>(i), kFit) && added;
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, PYFL_SUCCESS) << err;
    ASSERT_TRUE(added) << err;
    EXPECT_EQ(Complaints(err), "");
    ASSERT_EQ(yfl.GetNoOfRuns(), c.blocks);

    PYflRunList& blocks = *yfl.GetYflRunList();
    const PYflGlobalBlock& global = *yfl.GetYflGlobal();
    for (unsigned int b = 0; b < blocks.size(); ++b) {
      SCOPED_TRACE("RUN block " + std::to_string(b));
      PYflRunBlock& block = blocks[b];
      PRawRunData* raw = data.GetRunData(*block.GetRunName(0));
      ASSERT_NE(raw, nullptr);
      EXPECT_NEAR(raw->GetTimeResolution(), kResNs * c.packedBy, 1e-6); // KXN-BIN stores a float
      const int histo = block.GetForwardHistoNo(0);
      ASSERT_NE(raw->GetDataBin(histo), nullptr);
      const int length = static_cast<int>(raw->GetDataBin(histo)->size());
      EXPECT_EQ(length, c.storedBins);
      EXPECT_EQ(block.GetT0Bin(0), raw->GetT0Bin(histo));
      // t0 is where the counts rise from the background
      const PDoubleVector& counts = *raw->GetDataBin(histo);
      const int t0 = static_cast<int>(block.GetT0Bin(0));
      double before = 0.0, after = 0.0;
      for (int i = 1; i <= 20; ++i) {
        before += counts[static_cast<size_t>(t0 - 1 - i)];
        after += counts[static_cast<size_t>(t0 + 1 + i)];
      }
      EXPECT_LT(before, 0.02 * after);
      const int first = block.GetDataRange(0), last = block.GetDataRange(1);
      EXPECT_GT(first, block.GetT0Bin(0));
      EXPECT_LT(last, length);
      const double fitEnd = global.GetFitRange(1), res = raw->GetTimeResolution() / 1000.0;
      EXPECT_LE(fitEnd, (last - block.GetT0Bin(0)) * res);
      EXPECT_GT(fitEnd, (last - block.GetT0Bin(0) - 20) * res);
    }
    std::filesystem::remove_all(dir);
  }
}

// A fit of packed data (four histograms of 16400 bins) recovers the
// generated frequency and Gaussian rate.
TEST(ExampleGenerator, PackedDataAreFittedRight)
{
  const std::string dir = proc::TempDir("example_fit");
  std::string out;
  ASSERT_EQ(
      proc::Run({GEN_BIN, dir, "ex", "--histos", "4", "--bins", "16400", "--commands", "MIGRAD\nHESSE\n"}, dir, &out),
      0)
      << out;
  PStartupOptions options;
  const std::string yflPath = dir + "/ex.yfl";
  std::streambuf* oldOut = std::cout.rdbuf(nullptr);
  std::streambuf* oldErr = std::cerr.rdbuf(nullptr);
  PYflHandler yfl(yflPath.c_str(), &options);
  ASSERT_EQ(yfl.ReadYflFile(), PYFL_SUCCESS);
  PRunDataHandler data(&yfl);
  data.ReadData();
  PRunListCollection runs(&yfl, &data);
  for (unsigned int i = 0; i < yfl.GetNoOfRuns(); ++i)
    runs.Add(static_cast<int>(i), kFit);
  PFitter fitter(&yfl, &runs, false);
  fitter.DoFit();
  std::cout.rdbuf(oldOut);
  std::cerr.rdbuf(oldErr);
  ASSERT_TRUE(fitter.HasConverged() && fitter.IsValid());
  const PYflParamList& p = *yfl.GetYflParamList();
  EXPECT_NEAR(p[1].fValue, 0.35, 3.0 * p[1].fStep) << "sigma";  // generated 0.35 / us
  EXPECT_NEAR(p[2].fValue, 1.3555, 3.0 * p[2].fStep) << "freq"; // generated 1.3555 MHz
  const PYflStatisticStructure& stat = *yfl.GetYflStatistic();
  EXPECT_LT(stat.fMin / stat.fNdf, 1.1);
  std::filesystem::remove_all(dir);
}
