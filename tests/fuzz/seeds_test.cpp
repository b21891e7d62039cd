// The limits and large seeds of the fuzz campaign (scripts/fuzz-seed.py):
// every fuzz target has them, a target without them is refused, and each
// target, run as plain program, reads its large seed to the end.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BoundedRun.h"

namespace
{

namespace fs = std::filesystem;

std::vector<std::string> Targets()
{
  std::vector<std::string> targets;
  std::istringstream in(XELO_FUZZ_TARGETS);
  for (std::string t; std::getline(in, t, ',');)
    targets.push_back(t);
  return targets;
}

bounded::Outcome Tool(const std::vector<std::string>& args, const std::string& dir = "")
{
  std::vector<std::string> argv = {"/usr/bin/python3", XELO_FUZZ_SEED_TOOL};
  argv.insert(argv.end(), args.begin(), args.end());
  return bounded::RunProgram(argv, dir, 2048 * bounded::kMiB, 120);
}

std::vector<std::string> Words(const std::string& text)
{
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;)
    words.push_back(w);
  return words;
}

} // namespace

TEST(FuzzSeeds, EveryTargetHasLimitsAndNoOtherIsTaken)
{
  std::vector<std::string> built = Targets();
  ASSERT_GE(built.size(), 20u);
  const bounded::Outcome listed = Tool({"targets"});
  ASSERT_EQ(listed.exitCode, 0) << listed.output;
  std::vector<std::string> named = Words(listed.output);
  for (const std::string& t : built)
    EXPECT_NE(std::find(named.begin(), named.end(), t), named.end()) << t << " has no limits in fuzz-seed.py";

  const bounded::Outcome unknown = Tool({"max-len", "no_such_fuzz"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.output.find("fuzz-seed: no limits or large seed for the target 'no_such_fuzz'"), std::string::npos)
      << unknown.output;
}

class FuzzSeeds : public testing::TestWithParam<std::string>
{
};

// The seed is at least 3 kB (most some MB), within the target's -max_len,
// and the target reads it without a crash, within memory and time.
TEST_P(FuzzSeeds, LargeSeedIsReadByItsTarget)
{
  const std::string target = GetParam();
  const std::string dir = testing::TempDir() + "fuzz_seeds_" + std::to_string(::getpid()) + "_" + target;
  fs::remove_all(dir);
  const bounded::Outcome made = Tool({"make", target, dir, XELO_BUILD_DIR});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const bounded::Outcome maxLen = Tool({"max-len", target});
  ASSERT_EQ(maxLen.exitCode, 0) << maxLen.output;
  std::vector<fs::path> seeds;
  for (const auto& e : fs::directory_iterator(dir))
    seeds.push_back(e.path());
  ASSERT_EQ(seeds.size(), 1u);
  const uintmax_t size = fs::file_size(seeds[0]);
  EXPECT_GE(size, 3000u);
  EXPECT_LE(size, std::stoull(maxLen.output));

  const bounded::Outcome read =
      bounded::RunProgram({std::string(XELO_FUZZ_BIN_DIR) + "/" + target, dir, "0"}, dir, 2048 * bounded::kMiB, 300);
  EXPECT_TRUE(read.Normal()) << "signal " << read.signal << "\n" << read.output.substr(0, 2000);
  EXPECT_EQ(read.exitCode, 0) << read.output.substr(0, 2000);
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzSeeds, testing::ValuesIn(Targets()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });
