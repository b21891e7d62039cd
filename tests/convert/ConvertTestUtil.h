// Helpers for the tests of the writers, the conversion loop and convall.
#ifndef CONVERT_TEST_UTIL_H
#define CONVERT_TEST_UTIL_H

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <vector>

#include "../datahandler/DataHandlerTestUtil.h"
#include "../programs/ProcessUtil.h"

// Opens the writers and the conversion loop of the handler to the tests.
class ConvertHandler : public TestDataHandler
{
public:
  using PRunDataHandler::GenerateOutputFileName;
  using PRunDataHandler::GetFileName;
  using PRunDataHandler::ReadMudFile;
  using PRunDataHandler::ReadQhtFile;
  using PRunDataHandler::ReadWriteFilesList;
  using PRunDataHandler::WriteAsciiFile;
  using PRunDataHandler::WriteKxnBinFile;
  using PRunDataHandler::WriteMudFile;
  using PRunDataHandler::WriteQhtFile;
  using PRunDataHandler::WriteRootFile;
  using PRunDataHandler::WriteXeloRootFile;
  using TestDataHandler::TestDataHandler;

  void AddRun(const PRawRunData& run) { fRunDataList.push_back(run); }
  void ClearRuns() { fRunDataList.clear(); }
};

namespace convtest
{

// Counts of histogram number h: a prompt peak over a background that
// differs from bin to bin and from histogram to histogram.
inline double Count(int h, size_t bin)
{
  return (bin == 40 + static_cast<size_t>(h)) ? 60000.0 + h : 10.0 + static_cast<double>((bin * 7 + h * 3) % 23);
}

// A run as the readers fill one: run 815, histograms numbered as given, with
// t0 100 + h, good bins 110 + h .. 2000 + h, the header values every format
// can hold.
inline PRawRunData MakeRun(const std::vector<int>& numbers, size_t bins)
{
  PRawRunData run;
  run.SetRunName("run0815");
  run.SetRunNumber(815);
  run.SetRunTitle("round trip");
  run.SetSetup("setup A");
  run.SetSample("sampleA");
  run.SetLaboratory("KXN");
  run.SetBeamline("qoR5.2");
  run.SetField(100.0);
  run.SetTemperature(0, 10.5, 0.5);
  run.SetTimeResolution(0.1953125);
  run.SetStartDate("2012-07-03");
  run.SetStartTime("14:22:01");
  run.SetStopDate("2012-07-03");
  run.SetStopTime("18:00:30");
  for (int h : numbers) {
    PRawRunDataSet set;
    set.SetName("n/a");
    set.SetHistoNo(h);
    set.SetTimeZeroBin(100.0 + h);
    set.SetFirstGoodBin(110 + h);
    set.SetLastGoodBin(2000 + h);
    PDoubleVector counts(bins);
    for (size_t j = 0; j < bins; ++j)
      counts[j] = Count(h, j);
    set.SetData(counts);
    run.SetDataSet(set);
  }
  return run;
}

// A conversion request as convall makes it, writing into dir.
inline PConvallInfo Request(const std::string& in, const std::string& out, const std::string& dir, unsigned int r = 1)
{
  PConvallInfo info;
  info.inFormat = in;
  info.outFormat = out;
  info.outDirectory = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  info.rebinFactor = r;
  return info;
}

using proc::Slurp;

// The names in a directory, sorted.
inline std::vector<std::string> Listing(const std::string& dir)
{
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Standard output and error of a call, captured at the file descriptors.
struct Captured {
  std::string out;
  std::string err;
};
template <class F> Captured Capture(F&& f)
{
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  f();
  Captured c;
  c.err = testing::internal::GetCapturedStderr();
  c.out = testing::internal::GetCapturedStdout();
  return c;
}

// Counts of a converter ASCII file: one column per histogram.
inline std::vector<std::vector<long long>> AsciiColumns(const std::string& path)
{
  std::vector<std::vector<long long>> cols;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '%')
      continue;
    std::istringstream words(line);
    long long v = 0;
    size_t k = 0;
    while (words >> v) {
      if (cols.size() <= k)
        cols.resize(k + 1);
      cols[k++].push_back(v);
    }
  }
  return cols;
}

// A program run with an argument vector in dir, standard output and error
// kept apart.
struct ProgramResult {
  int status = -1000; // exit status 0..255, or -signal
  std::string out;
  std::string err;
};
// HOME is home (dir when empty), env is set besides; with closedStdout
// standard output is a pipe whose reader is gone before anything is
// written (as "program | head" leaves it), else a file.
struct RunOptions {
  std::string home;
  std::vector<std::pair<std::string, std::string>> env;
  bool closedStdout = false;
};
inline ProgramResult RunProgram(const std::vector<std::string>& args, const std::string& dir, const RunOptions& options)
{
  const std::string outPath = dir + "/.stdout.txt", errPath = dir + "/.stderr.txt";
  int p[2] = {-1, -1};
  if (options.closedStdout) {
    if (pipe(p) != 0)
      return {};
    close(p[0]); // the reader is gone before anything is written
  }
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (chdir(dir.c_str()) != 0)
      _exit(127);
    setenv("HOME", options.home.empty() ? dir.c_str() : options.home.c_str(), 1);
    for (const auto& e : options.env)
      setenv(e.first.c_str(), e.second.c_str(), 1);
    const int out = options.closedStdout ? p[1] : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0)
      _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    for (const auto& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (options.closedStdout)
    close(p[1]);
  ProgramResult res;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid)
    res.status = WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
  res.out = Slurp(outPath);
  res.err = Slurp(errPath);
  fs::remove(outPath);
  fs::remove(errPath);
  return res;
}
inline ProgramResult RunProgram(const std::vector<std::string>& args, const std::string& dir,
                                const std::string& home = "")
{
  RunOptions options;
  options.home = home;
  return RunProgram(args, dir, options);
}

} // namespace convtest

#endif
