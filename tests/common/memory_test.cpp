// The memory of a program: what it may still allocate under a limit, the
// refusal of a request beyond it, the last line of defence of every main,
// and that every program's main stands behind it.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BoundedRun.h"
#include "PXeloMemory.h"

namespace
{

namespace fs = std::filesystem;

// The mains under dir (files defining "int main(") that do not hand their
// work to pxelo::GuardedMain.
std::vector<std::string> UnguardedMains(const fs::path& dir)
{
  // The body is captured only up to its first closing brace. In a main that passes a lambda this
  // cuts at the lambda's end, after the text "pxelo::GuardedMain(" has gone by, so nested braces
  // do no harm.
  static const std::regex mainRe(R"(\nint\s+main\s*\([^)]*\)\s*\{([^}]*)\})");
  std::vector<std::string> bad;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || e.path().extension() != ".cpp")
      continue;
    std::ifstream in(e.path());
    std::stringstream text;
    text << in.rdbuf();
    // The pattern wants a line break before "int main"; the one added here lets a main on the very
    // first line match too, as in plain.cpp below.
    const std::string s = "\n" + text.str();
    std::smatch m;
    if (!std::regex_search(s, m, mainRe)) {
      // A main of a shape the pattern does not know is reported rather than passed over; a file
      // without any "int main", such as library.cpp, is left out.
      if (s.find("int main") != std::string::npos)
        bad.push_back(e.path().filename().string());
      continue;
    }
    // Only the captured body counts: the guard's name in a comment after main, as in
    // elsewhere.cpp, does not clear the file.
    if (m[1].str().find("pxelo::GuardedMain(") == std::string::npos)
      bad.push_back(e.path().filename().string());
  }
  // The order is that of the directory walk, which is unspecified, so a caller comparing several
  // names sorts them first.
  return bad;
}

} // namespace

TEST(Memory, GuardedMainTurnsBadAllocIntoItsStatus)
{
  struct Case {
    const char* name;
    std::function<int()> body;
    int status;
    bool message;
  };
  // A body's own status, here 3, has to come through unchanged and with nothing on stderr.
  std::vector<Case> cases = {
      {"returns", [] { return 3; }, 3, false},
      {"throws", []() -> int { throw std::bad_alloc(); }, pxelo::kExitNoMemory, true},
  };
  // a real request beyond every limit (AddressSanitizer ends the process
  // instead of failing it)
  if (!bounded::kAsan)
    cases.push_back({"allocates",
                     [] {
                       // Half of max_size() passes the vector's own length check, which would
                       // throw std::length_error, and so reaches the allocator, which throws
                       // std::bad_alloc.
                       std::vector<char> huge(std::vector<char>().max_size() / 2);
                       return static_cast<int>(huge.size() % 7);
                     },
                     pxelo::kExitNoMemory, true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    const int status = pxelo::GuardedMain("prog", c.body);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(err, c.message ? "\n>> prog **ERROR** out of memory: a request needs more memory than the machine "
                               "gives; nothing more is done.\n"
                             : "");
  }
}

TEST(Memory, AvailableFollowsTheAddressSpaceLimit)
{
  if (bounded::kAsan)
    GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  // in a child of 64 MB more than the test process holds
  const bounded::Outcome o = bounded::RunCode(
      [](std::string& report) {
        const uint64_t before = pxelo::MemoryAvailable();
        std::ostringstream err;
        const bool small = pxelo::MemoryFits(1 << 20, ">> here **ERROR** ", "one MB", err);
        // 256 MB cannot fit under a limit that leaves 64 MB, so this call is the one expected to
        // write to err.
        const bool large = pxelo::MemoryFits(256.0 * (1 << 20), ">> here **ERROR** ", "the table of 8 runs", err);
        // what is taken is no longer available
        std::vector<char> taken(32 << 20, 1);
        const uint64_t after = pxelo::MemoryAvailable();
        // The child hands its findings back as text, for example "63 31 10|>> here ...": whole MB
        // before and after, the two answers as digits, then the message.
        report = std::to_string(before >> 20) + " " + std::to_string(after >> 20) + " " + std::to_string(small) +
                 std::to_string(large) + "|" + err.str();
        return taken[12345] == 1 ? 0 : 1;
      },
      64 * bounded::kMiB);
  ASSERT_TRUE(o.Normal()) << o.output;
  ASSERT_EQ(o.exitCode, 0) << o.output;
  std::istringstream in(o.output);
  uint64_t before = 0, after = 0;
  std::string flags;
  in >> before >> after >> flags;
  EXPECT_GE(before, 60u);
  EXPECT_LE(before, 64u);
  // 32 MB were taken; one MB of slack is left because both figures are cut to whole MB. With 63
  // before, at most 32 may remain.
  EXPECT_LE(after, before - 31) << o.output;
  // Reading stops at white space, so flags also holds the "|" and the start of the message; only
  // its first two characters are the answers.
  EXPECT_EQ(flags.substr(0, 2), "10") << o.output;
  const std::string message = o.output.substr(o.output.find('|') + 1);
  EXPECT_TRUE(std::regex_match(message, std::regex(">> here \\*\\*ERROR\\*\\* the table of 8 runs would take about 256 "
                                                   "MB, more than the 6[0-4] MB available.\n")))
      << message;
}

TEST(Memory, EveryProgramMainIsGuarded)
{
  // the scan itself, on planted mains
  const fs::path dir = fs::temp_directory_path() / ("guarded_mains_" + std::to_string(getpid()));
  fs::remove_all(dir);
  // The planted files lie one level down, so the scan has to descend into subfolders to find them.
  fs::create_directories(dir / "a");
  std::ofstream(dir / "a" / "good.cpp") << "static int Run(int, char**) { return 0; }\n\nint main(int argc, char* "
                                           "argv[])\n{\n  return pxelo::GuardedMain(\"good\", [&] { return Run(argc, "
                                           "argv); });\n}\n";
  std::ofstream(dir / "a" / "plain.cpp") << "int main(int argc, char* argv[])\n{\n  return Run(argc, argv);\n}\n";
  std::ofstream(dir / "a" / "elsewhere.cpp")
      << "int main()\n{\n  return 0;\n}\n// pxelo::GuardedMain( only in a comment\n";
  std::ofstream(dir / "a" / "library.cpp") << "int Work() { return 1; }\n";
  std::vector<std::string> planted = UnguardedMains(dir);
  std::sort(planted.begin(), planted.end());
  EXPECT_EQ(planted, (std::vector<std::string>{"elsewhere.cpp", "plain.cpp"}));
  fs::remove_all(dir);

  // the programs of the suite
  EXPECT_EQ(UnguardedMains(fs::path(XELO_TEST_DATA_DIR) / ".." / ".." / "src" / "programs"),
            std::vector<std::string>());
}
