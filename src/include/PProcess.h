// Child processes of the suite's programs: always started with an argument
// vector (posix_spawn), never through a shell, so file names with blanks,
// quotes or a leading "-" stay one argument each.
#ifndef PPROCESS_H
#define PPROCESS_H

#include <string>
#include <utility>
#include <vector>

namespace pxelo
{

struct PProcessOptions {
  std::string workingDir; // empty: the caller's
  // Environment changes on top of the caller's environment.
  std::vector<std::pair<std::string, std::string>> setEnv;
  std::vector<std::string> unsetEnv;
  std::string stdinPath;  // empty: inherited
  std::string stdoutPath; // empty: inherited (or captured, see below)
  bool appendStdout = false;
  bool stderrToStdout = false;
  // When set, standard output (and standard error with stderrToStdout) is
  // collected here instead of going to stdoutPath or the caller's output.
  std::string* captureStdout = nullptr;
  // 0: wait for ever. Otherwise the child gets SIGTERM at the timeout and
  // SIGKILL two seconds later.
  double timeoutSeconds = 0.0;
};

struct PProcessResult {
  bool started = false;
  int exitCode = -1; // the child's exit status when it ended normally
  int signal = 0;    // the signal that ended it, else 0
  bool timedOut = false;
  std::string error; // why it could not be started
  bool Succeeded() const { return started && !timedOut && signal == 0 && exitCode == 0; }
  // "exit status N", "killed by signal N", "timed out", or the start error.
  std::string Describe() const;
};

// Starts argv[0] (searched on PATH when it holds no "/") with argv and waits.
PProcessResult RunProcess(const std::vector<std::string>& argv, const PProcessOptions& options = {});

// The folder of the running executable, and the suite's lib folder beside it
// (<bin>/../lib). Empty when they cannot be found.
std::string SuiteBinDir();
std::string SuiteLibDir();

// The library search path handed to a child: the suite's lib folder in front
// of current (a colon list, e.g. LD_LIBRARY_PATH), without empty elements and
// without repeats.
std::string ChildLibraryPath(const std::string& current);

// A program of the suite: XELOFITPATH (when set and not empty), then the
// folder of the running executable, then PATH. Empty when not found.
std::string FindSuiteProgram(const std::string& name);

} // namespace pxelo

#endif
