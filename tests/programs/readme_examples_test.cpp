// The examples of README.md run as written, taken from the README itself.
//
// The rule: every line of the README indented by four blanks is a command
// for a shell in the repository root ('#' starts a comment). The suite's
// jobs are not run here: the scripts ("bash scripts/..."), ctest and the
// benchmarks (programs named "*_bench"). Every other command is an example.
//
// The situation the README describes is the repository root after the main
// job: a scratch folder with build/bin and build/share of this build, a copy
// of tests/data, and build/example-output made by the main job's own script
// (scripts/run-example.sh with this build's programs, nothing built). Each
// example runs in its own copy of that folder, through bash, with a HOME of
// its own and QT_QPA_PLATFORM=offscreen. A command ends with the status the
// README documents for a normal end (yfl2data 1, the others 0) and without
// "ERROR" in its output; a command that opens a window must name only files
// that exist, start and still be up after a few seconds without "ERROR" in
// its output; it is then ended.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ProcessUtil.h"

namespace fs = std::filesystem;

namespace
{

const std::string kSource = XELO_SOURCE_DIR;

struct Example {
  int lineNo;
  std::string line, program;
};

std::vector<std::string> Words(const std::string& line)
{
  std::istringstream in(line.substr(0, line.find('#')));
  std::vector<std::string> words;
  for (std::string w; in >> w;)
    words.push_back(w);
  return words;
}

// The README's examples, by the rule above.
std::vector<Example> ReadmeExamples(const std::string& text)
{
  std::vector<Example> examples;
  std::istringstream in(text);
  std::string line;
  const std::regex program(R"((^|[\s/])bin/([A-Za-z0-9_]+))");
  for (int no = 1; std::getline(in, line); ++no) {
    if (line.rfind("    ", 0) != 0)
      continue;
    const std::vector<std::string> words = Words(line);
    if (words.empty() || words[0] == "ctest" ||
        (words[0] == "bash" && words.size() > 1 && words[1].rfind("scripts/", 0) == 0))
      continue;
    std::smatch m;
    const std::string command = line.substr(4);
    std::string name = std::regex_search(command, m, program) ? m[2].str() : "";
    if (name.size() > 6 && name.compare(name.size() - 6, 6, "_bench") == 0)
      continue;
    examples.push_back({no, command, name});
  }
  return examples;
}

bool HasWord(const std::vector<std::string>& words, const std::set<std::string>& options)
{
  for (const auto& w : words)
    if (options.count(w))
      return true;
  return false;
}

// Whether an example opens a window: the programs with windows, unless one
// of their batch options is given.
bool OpensWindow(const Example& e)
{
  static const std::map<std::string, std::set<std::string>> kBatchOptions = {
      {"xeloedit", {}},
      {"xeloWiz", {}},
      {"xeloStep", {}},
      {"vesk_plot", {}},
      {"vesk", {"-s"}},
      {"xelot0", {"-g"}},
      {"xeloFT", {"-g", "--graphic-format", "--dump", "--create-yfl-file"}},
      {"xeloview", {"--eps", "--pdf", "--gif", "--jpg", "--png", "--svg", "--xpm", "--root", "--ascii"}},
  };
  const auto it = kBatchOptions.find(e.program);
  return it != kBatchOptions.end() && !HasWord(Words(e.line), it->second);
}

// The status of a normal end (the README's table of exit statuses).
int NormalStatus(const std::string& program)
{
  return program == "yfl2data" ? 1 : 0;
}

// A shell command in its own process group, run in dir with HOME dir/home,
// its output into a file.
class Shell
{
public:
  Shell(const std::string& command, const std::string& dir, const std::string& output)
  {
    fPid = fork();
    if (fPid == 0) {
      setpgid(0, 0);
      if (chdir(dir.c_str()) != 0)
        _exit(127);
      setenv("HOME", (dir + "/home").c_str(), 1);
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      for (const char* v : {"XELOFITPATH", "VESK_DATA", "VESK_OUT", "DISPLAY", "WAYLAND_DISPLAY"})
        unsetenv(v);
      const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0)
        _exit(127);
      close(fd);
      execl("/bin/bash", "bash", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(fPid, fPid);
  }
  ~Shell()
  {
    if (fPid > 0 && !fEnded)
      Stop();
  }

  // Waits up to the given time; true when the command has ended.
  bool WaitFor(std::chrono::seconds limit)
  {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!fEnded) {
      int status = 0;
      const pid_t r = waitpid(fPid, &status, WNOHANG);
      if (r == fPid) {
        fEnded = true;
        fStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        break;
      }
      if (r < 0 || std::chrono::steady_clock::now() >= end)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return fEnded;
  }

  // Ends the command and whatever it started.
  void Stop()
  {
    kill(-fPid, SIGTERM);
    if (!WaitFor(std::chrono::seconds(5)))
      kill(-fPid, SIGKILL);
    int status = 0;
    if (!fEnded)
      waitpid(fPid, &status, 0);
    fEnded = true;
    kill(-fPid, SIGKILL); // children that outlived the shell
  }

  int Status() const { return fStatus; }

private:
  pid_t fPid = -1;
  bool fEnded = false;
  int fStatus = -1000;
};

// The repository root after the main job, in a scratch folder.
std::string PrepareRoot()
{
  const std::string root = proc::TempDir("readme_root");
  fs::create_directories(root + "/build");
  fs::create_directories(root + "/home");
  fs::create_directory_symlink(PROGRAMS_DIR, root + "/build/bin");
  fs::create_directory_symlink(SHARE_DIR, root + "/build/share");
  fs::create_directories(root + "/tests");
  fs::copy(kSource + "/tests/data", root + "/tests/data", fs::copy_options::recursive);
  Shell job("XELO_EXAMPLE_BIN='" PROGRAMS_DIR "' XELO_EXAMPLE_GENERATOR='" GEN_BIN "' bash '" + kSource +
                "/scripts/run-example.sh' build/example-output",
            root, root + "/home/main-job.txt");
  EXPECT_TRUE(job.WaitFor(std::chrono::seconds(600))) << "the main job hangs";
  EXPECT_EQ(job.Status(), 0) << proc::Slurp(root + "/home/main-job.txt");
  return root;
}

int Failures()
{
  return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

} // namespace

TEST(ReadmeExamples, EveryExampleRunsAsWritten)
{
  const std::vector<Example> examples = ReadmeExamples(proc::Slurp(kSource + "/README.md"));
  ASSERT_FALSE(examples.empty()) << "no examples found in " << kSource << "/README.md";
  const std::string root = PrepareRoot();
  ASSERT_FALSE(HasFailure());

  for (size_t k = 0; k < examples.size(); ++k) {
    const Example& e = examples[k];
    const int failuresBefore = Failures();
    SCOPED_TRACE("README.md:" + std::to_string(e.lineNo) + ": " + e.line);
    ASSERT_FALSE(e.program.empty()) << "no program of the suite in the command";
    const std::string dir = root + "_" + std::to_string(k);
    fs::remove_all(dir);
    fs::copy(root, dir, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const std::string output = dir + "/home/output.txt";
    const bool window = OpensWindow(e);
    if (window) {
      const std::vector<std::string> words = Words(e.line);
      for (size_t w = 1; w < words.size(); ++w) {
        if (words[w][0] != '-') {
          EXPECT_TRUE(fs::exists(dir + "/" + words[w])) << words[w] << " does not exist";
        }
      }
    }
    Shell shell(e.line, dir, output);
    if (window) {
      EXPECT_FALSE(shell.WaitFor(std::chrono::seconds(5)))
          << "the window did not stay up: status " << shell.Status() << "\n"
          << proc::Slurp(output);
      shell.Stop();
    } else {
      ASSERT_TRUE(shell.WaitFor(std::chrono::seconds(300))) << "no end within 300 s\n" << proc::Slurp(output);
      EXPECT_EQ(shell.Status(), NormalStatus(e.program)) << proc::Slurp(output);
    }
    const std::string text = proc::Slurp(output);
    EXPECT_TRUE(text.find("ERROR") == std::string::npos) << "an error in the output:\n" << text;
    std::cout << "README.md:" << e.lineNo
              << (window ? ": window up: " : ": status " + std::to_string(shell.Status()) + ": ") << e.line << "\n";
    if (Failures() == failuresBefore)
      fs::remove_all(dir); // kept when the example failed
  }
  if (!HasFailure())
    fs::remove_all(root);
}
