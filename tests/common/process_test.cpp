/*
 * Starts small child programs through pxelo::RunProcess and compares the returned record and the
 * child's output with fixed values. The options decide where the output goes: into a string that
 * must outlive the call, or into a file that is read back afterwards. The last two tests call the
 * search-path helpers directly instead, and the final one changes the environment of the test
 * process itself.
 */
#include "PProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

TEST(Process, ArgumentsReachTheChildUnchangedWithoutAShell)
{
  std::string out;
  pxelo::PProcessOptions opt;
  opt.captureStdout = &out;
  // printf reuses its format until the arguments run out, so five arguments give five bracketed
  // fields; a shell would have split, unquoted or expanded some of them.
  const std::vector<std::string> argv = {"/bin/printf", "[%s]", "a b", "'q'", "-x", "$(echo no)", "*"};
  const auto r = pxelo::RunProcess(argv, opt);
  ASSERT_TRUE(r.Succeeded()) << r.Describe();
  EXPECT_EQ(out, "[a b]['q'][-x][$(echo no)][*]");
}

TEST(Process, ExitStatusSignalWorkingDirectoryAndEnvironment)
{
  struct Case {
    std::vector<std::string> argv;
    int exitCode;
    int signal;
  };
  // $$ is the shell's own pid, so the second child dies by signal 9 and has no exit code, hence
  // -1. The bare name true carries no folder and has to be looked up.
  const Case cases[] = {
      {{"/bin/sh", "-c", "exit 3"}, 3, 0},
      {{"/bin/sh", "-c", "kill -9 $$"}, -1, 9},
      {{"true"}, 0, 0},
  };
  for (const auto& c : cases) {
    const auto r = pxelo::RunProcess(c.argv);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.argv.back();
    EXPECT_EQ(r.signal, c.signal) << c.argv.back();
  }

  const auto missing = pxelo::RunProcess({"/no/such/program"});
  EXPECT_FALSE(missing.started);
  EXPECT_NE(missing.error.find("/no/such/program"), std::string::npos);

  std::string out;
  pxelo::PProcessOptions opt;
  opt.captureStdout = &out;
  opt.workingDir = "/tmp";
  opt.setEnv = {{"XELO_PROCESS_TEST", "v a l"}};
  opt.unsetEnv = {"HOME"};
  const auto r = pxelo::RunProcess({"/bin/sh", "-c", "pwd; echo \"$XELO_PROCESS_TEST\"; echo \"${HOME-unset}\""}, opt);
  ASSERT_TRUE(r.Succeeded());
  EXPECT_EQ(out, "/tmp\nv a l\nunset\n");
}

TEST(Process, TimeoutEndsAChildThatIgnoresTerm)
{
  pxelo::PProcessOptions opt;
  opt.timeoutSeconds = 0.2;
  // An ignored signal stays ignored across exec, so sleep does not react to TERM either and has to
  // end by signal 9. exec also keeps the pid, so no separate sleep process is left behind.
  const auto r = pxelo::RunProcess({"/bin/sh", "-c", "trap '' TERM; exec sleep 30"}, opt);
  EXPECT_TRUE(r.timedOut);
  EXPECT_FALSE(r.Succeeded());
  EXPECT_EQ(r.signal, 9);
}

TEST(Process, StdoutToFileAndStderrMerged)
{
  const fs::path file = fs::temp_directory_path() / ("xelo_process_" + std::to_string(getpid()));
  pxelo::PProcessOptions opt;
  opt.stdoutPath = file.string();
  opt.stderrToStdout = true;
  ASSERT_TRUE(pxelo::RunProcess({"/bin/sh", "-c", "echo out; echo err >&2"}, opt).Succeeded());
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "out\nerr\n");
  fs::remove(file);
}

TEST(Process, ChildLibraryPathHasTheSuiteLibFirstAndNoEmptyElements)
{
  const std::string lib = pxelo::SuiteLibDir();
  ASSERT_FALSE(lib.empty());
  struct Case {
    std::string in, out;
  };
  // The dynamic loader takes an empty element as the current directory. In the last case the
  // suite's folder is already listed and moves to the front instead of appearing twice.
  const Case cases[] = {
      {"", lib}, {":", lib}, {"/a::/b:", lib + ":/a:/b"}, {lib + ":/a", lib + ":/a"}, {"/a:" + lib, lib + ":/a"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pxelo::ChildLibraryPath(c.in), c.out) << "'" << c.in << "'";
}

TEST(Process, FindSuiteProgramLooksInXelofitpathThenBesideThenPath)
{
  const fs::path dir = fs::temp_directory_path() / ("xelo_find_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path prog = dir / "xelo_fake_tool";
  std::ofstream(prog) << "#!/bin/sh\n";
  fs::permissions(prog, fs::perms::owner_all);
  setenv("XELOFITPATH", dir.c_str(), 1);
  EXPECT_EQ(pxelo::FindSuiteProgram("xelo_fake_tool"), prog.string());
  unsetenv("XELOFITPATH");
  EXPECT_EQ(pxelo::FindSuiteProgram("xelo_fake_tool"), "");
  EXPECT_FALSE(pxelo::FindSuiteProgram("sh").empty()); // from PATH
  fs::remove_all(dir);
}
