// Helpers of the xeloFT tests: argument vectors, captured output, a working
// directory of one's own, and a data handler that serves runs built in the
// test.
#ifndef XELOFT_TEST_UTIL_H
#define XELOFT_TEST_UTIL_H

#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PRunDataHandler.h"
#include "PXeloTypes.h"

namespace ftest
{

namespace fs = std::filesystem;

// argv of "xeloFT" followed by args; the strings live as long as the object.
class Args
{
public:
  explicit Args(std::vector<std::string> args) : fStrings(std::move(args))
  {
    fStrings.insert(fStrings.begin(), "xeloFT");
    for (auto& s : fStrings)
      fPtrs.push_back(s.data());
    fPtrs.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(fStrings.size()); }
  char** argv() { return fPtrs.data(); }

private:
  std::vector<std::string> fStrings;
  std::vector<char*> fPtrs;
};

// Standard output and error of a call.
struct Output {
  std::string out, err;
};

template <typename F> Output Capture(F&& f)
{
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  f();
  Output o;
  o.out = testing::internal::GetCapturedStdout();
  o.err = testing::internal::GetCapturedStderr();
  return o;
}

// A fresh directory that is the working directory and HOME while the
// object lives (the startup file is then the test's own).
class WorkDir
{
public:
  explicit WorkDir(const std::string& name)
  {
    fDir = fs::path(testing::TempDir()) / ("xeloFT_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(fDir);
    fs::create_directories(fDir);
    fOld = fs::current_path();
    fs::current_path(fDir);
    const char* home = std::getenv("HOME");
    fOldHome = home != nullptr ? home : "";
    setenv("HOME", fDir.c_str(), 1);
  }
  ~WorkDir()
  {
    fs::current_path(fOld);
    setenv("HOME", fOldHome.c_str(), 1);
    std::error_code ec;
    fs::remove_all(fDir, ec);
  }
  std::string Path(const std::string& name) const { return (fDir / name).string(); }

private:
  fs::path fDir, fOld;
  std::string fOldHome;
};

inline std::string Slurp(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The rows of a dump (values split at ','); header gets its '%' line.
inline std::vector<std::vector<double>> DumpRows(const std::string& text, std::string* header = nullptr)
{
  std::vector<std::vector<double>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("%", 0) == 0) {
      if (header != nullptr)
        *header = line;
      continue;
    }
    std::vector<double> row;
    std::istringstream l(line);
    std::string cell;
    while (std::getline(l, cell, ','))
      row.push_back(std::stod(cell));
    rows.push_back(row);
  }
  return rows;
}

// A run of nHisto histograms (numbers 1..n, or the given ones) of counts.
inline PRawRunData MakeRun(const std::string& name, const std::vector<PDoubleVector>& histos, double resNs = 10.0,
                           PIntVector numbers = {})
{
  PRawRunData run;
  run.SetRunName(name);
  run.SetFileName(name);
  run.SetTimeResolution(resNs);
  for (size_t i = 0; i < histos.size(); ++i) {
    PRawRunDataSet set;
    set.SetHistoNo(numbers.empty() ? static_cast<int>(i + 1) : numbers[i]);
    set.SetData(histos[i]);
    run.SetDataSet(set);
  }
  return run;
}

// A data handler that serves runs made by the test.
class FakeDataHandler : public PRunDataHandler
{
public:
  explicit FakeDataHandler(std::deque<PRawRunData> runs, bool readable = true)
      : fRuns(std::move(runs)), fReadable(readable)
  {
  }
  void ReadData() override { fRead = true; }
  bool IsAllDataAvailable() const override { return fRead && fReadable; }
  PRawRunData* GetRunData(const std::string& runName) override
  {
    for (auto& r : fRuns)
      if (*r.GetRunName() == runName)
        return &r;
    return nullptr;
  }
  PRawRunData* GetRunData(unsigned int idx) override { return idx < fRuns.size() ? &fRuns[idx] : nullptr; }

private:
  std::deque<PRawRunData> fRuns;
  bool fReadable;
  bool fRead = false;
};

} // namespace ftest

#endif
