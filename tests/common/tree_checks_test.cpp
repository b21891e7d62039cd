// The test command's checks of the tree, each on a small tree of its own:
// no process exit in library code, no function over 200 lines.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BoundedRun.h"

namespace
{

namespace fs = std::filesystem;

const std::string kScripts = std::string(XELO_TEST_DATA_DIR) + "/../../scripts/";

// Gives a test its own tree with empty src and tests folders under the temporary directory. The
// pid in the name keeps test processes that run side by side apart.
class TreeCheck : public testing::Test
{
protected:
  TreeCheck() : fDir(fs::temp_directory_path() / ("tree_check_" + std::to_string(getpid())))
  {
    // A run that was killed never reached the destructor, and pids come round again; sources left
    // over from it would be checked along with the new ones.
    fs::remove_all(fDir);
    fs::create_directories(fDir / "src");
    fs::create_directories(fDir / "tests");
  }
  ~TreeCheck() override { fs::remove_all(fDir); }

  void Write(const std::string& name, const std::string& text) const { std::ofstream(fDir / name) << text; }

  // Runs a script of the repository through bash, so the script itself needs no execute
  // permission, and hands back its exit code and output for the test to judge.
  bounded::Outcome Check(const std::string& script, const std::vector<std::string>& args) const
  {
    std::vector<std::string> argv{"/bin/bash", kScripts + script};
    argv.insert(argv.end(), args.begin(), args.end());
    return bounded::RunProgram(argv, fDir.string(), 2048 * bounded::kMiB, 300);
  }

  fs::path fDir;
};

// A function named name of the length clang-tidy gives it: from the line
// of its opening brace to that of its closing one.
std::string Function(const std::string& name, int length)
{
  // Between the braces stand length - 2 additions and the return line. For length 200 that is 198
  // + 1 lines, which puts the closing brace 200 lines below the opening one.
  std::string text = "int " + name + "(int x)\n{\n";
  for (int i = 0; i < length - 2; ++i)
    text += "  x += " + std::to_string(i) + ";\n";
  return text + "  return x;\n}\n";
}

} // namespace

TEST_F(TreeCheck, NoExitFindsEveryProcessEndInLibraryCodeOnly)
{
  struct Line {
    const char* code;
    bool endsProcess;
  };
  // Pairs a piece of code with whether the script must report it. The false entries are near
  // misses, such as member functions, longer names that end in exit, text in comments and strings,
  // and a signal sent to another process.
  const Line lines[] = {
      {"  std::exit(1);", true},
      {"  if (x) exit (2);", true},
      {"  ::_exit(3);", true},
      {"  _Exit(4);", true},
      {"  std::quick_exit(5);", true},
      {"  abort();", true},
      {"  std::abort();", true},
      {"  std::terminate();", true},
      {"  qFatal(\"no way\");", true},
      {"  process->terminate();", false},
      {"  loop.exit(0);", false},
      {"  QCoreApplication::exit(0);", false},
      {"  atexit(Cleanup);", false},
      {"  on_exit(Cleanup, 0);", false},
      {"  Terminate(0);", false},
      {"  MyExit(1); // not abort()", false},
      {"  // exit(1) in a comment", false},
      {"  /*\n   * abort() in a block comment\n   */", false},
      // code, not lines: comments and literals go first
      {"/* bye */ void BeC() { exit(1); }", true},
      {"  *p = 1, exit(1); }", true},
      {"  exit\n    (7);", true},
      {"  int n = 1'000; exit(2);", true},
      {"  std::cerr << \"call abort() by hand\";", false},
      {"  const char* s = R\"x(exit(1))x\";", false},
      {"  char q = '\"'; // exit(1)", false},
      // signals that end the process
      {"  raise(SIGKILL);", true},
      {"  std::raise(SIGABRT);", true},
      {"  kill(getpid(), SIGTERM);", true},
      {"  ::kill(::getpid(), SIGKILL);", true},
      {"  kill(child, SIGKILL);", false},
      {"  raise(n);", false},
  };
  std::string library;
  std::vector<int> firstLine;
  int next = 1;
  for (const Line& l : lines) {
    // The line on which this entry starts in library.cpp; a report is looked up by it later, also
    // for a call that is split over two lines.
    firstLine.push_back(next);
    library += std::string(l.code) + "\n";
    // An entry with two newlines inside, such as the block comment, fills three lines, so next
    // grows by 1 + 2.
    next += 1 + static_cast<int>(std::count(l.code, l.code + std::strlen(l.code), '\n'));
  }
  Write("src/library.cpp", library);
  Write("src/program.cpp", "int main()\n{\n  std::exit(0);\n}\n");
  // a main in a comment makes no main file
  Write("src/old_main.cpp", "/*\nint main()\n{\n}\n*/\nvoid F() { abort(); }\n");

  const bounded::Outcome found = Check("check-no-exit.sh", {(fDir / "src").string()});
  ASSERT_TRUE(found.Normal()) << found.output;
  EXPECT_EQ(found.exitCode, 1) << found.output;
  for (size_t i = 0; i < std::size(lines); ++i) {
    const std::string place = "library.cpp:" + std::to_string(firstLine[i]) + ":";
    EXPECT_EQ(found.output.find(place) != std::string::npos, lines[i].endsProcess) << lines[i].code << "\n"
                                                                                   << found.output;
  }
  EXPECT_EQ(found.output.find("program.cpp"), std::string::npos) << found.output;
  EXPECT_NE(found.output.find("old_main.cpp:6:"), std::string::npos) << found.output;
  // Has to go before the second run, which expects a count of one library file. program.cpp stays,
  // since its main keeps it out of that count.
  fs::remove(fDir / "src/old_main.cpp");

  std::string clean;
  for (const Line& l : lines)
    if (!l.endsProcess)
      clean += std::string(l.code) + "\n";
  Write("src/library.cpp", clean);
  const bounded::Outcome none = Check("check-no-exit.sh", {(fDir / "src").string()});
  EXPECT_EQ(none.exitCode, 0) << none.output;
  EXPECT_NE(none.output.find("1 library files, none ends the process"), std::string::npos) << none.output;
}

TEST_F(TreeCheck, NoExitPassesOnTheRepository)
{
  // With no folder argument the script has to find the repository itself instead of the fixture's
  // small tree.
  const bounded::Outcome found = Check("check-no-exit.sh", {});
  ASSERT_TRUE(found.Normal()) << found.output;
  EXPECT_EQ(found.exitCode, 0) << found.output;
}

TEST_F(TreeCheck, FunctionSizeRefusesFunctionsOverTwoHundredLines)
{
  bool tidy = false;
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/"})
    tidy = tidy || access((std::string(dir) + "clang-tidy").c_str(), X_OK) == 0;
  if (!tidy)
    GTEST_SKIP() << "clang-tidy is not installed (scripts/install-deps.sh installs it)";

  // 200 lines pass, 201 do not, in sources and in the headers they include
  Write("src/fits.cpp", "#include \"long.h\"\n" + Function("Fits", 200) + Function("TooLong", 201));
  Write("src/long.h", "inline " + Function("InHeader", 250));
  Write("tests/test.cpp", Function("TestTooLong", 300) + Function("TestFits", 12));
  // Listed among the compile commands but outside src and tests, so its 300-line function must not
  // show up in the report.
  Write("other.cpp", Function("NotInTheTree", 300));
  std::string commands = "[";
  for (const char* name : {"src/fits.cpp", "tests/test.cpp", "other.cpp"}) {
    const std::string file = (fDir / name).string();
    // The text starts as the single character [, so a comma goes in front from the second entry
    // on.
    commands += std::string(commands.size() > 1 ? "," : "") + "{\"directory\": \"" + fDir.string() +
                "\", \"command\": \"g++ -std=c++17 -c " + file + "\", \"file\": \"" + file + "\"}";
  }
  Write("compile_commands.json", commands + "]");

  const bounded::Outcome found = Check("check-function-size.sh", {fDir.string(), fDir.string()});
  ASSERT_TRUE(found.Normal()) << found.output;
  EXPECT_EQ(found.exitCode, 1) << found.output;
  EXPECT_NE(found.output.find("src/fits.cpp:"), std::string::npos) << found.output;
  // The exact lengths are compared, so a count that is off by one line fails here even where the
  // verdict would stay the same.
  for (const char* expected : {"function 'TooLong': 201 lines", "function 'InHeader': 250 lines",
                               "function 'TestTooLong': 300 lines", "src/long.h:", "tests/test.cpp:"})
    EXPECT_NE(found.output.find(expected), std::string::npos) << expected << "\n" << found.output;
  for (const char* absent : {"'Fits'", "'TestFits'", "NotInTheTree"})
    EXPECT_EQ(found.output.find(absent), std::string::npos) << absent << "\n" << found.output;
}
