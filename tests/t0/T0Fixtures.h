// Shared by the t0 setter's tests: generated runs with prompt peaks at
// different t0s, the fit descriptions that use them, and small file helpers.
#ifndef T0_FIXTURES_H
#define T0_FIXTURES_H

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PProcess.h"
#include "PRunDataHandler.h"
#include "PXeloT0Model.h"
#include "PYflHandler.h"

namespace t0fix
{

namespace fs = std::filesystem;

inline std::string Slurp(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void Write(const std::string& path, const std::string& text)
{
  std::ofstream(path, std::ios::binary) << text;
}

// A fresh directory below the test temp directory.
inline std::string FreshDir(const std::string& name)
{
  const std::string d = testing::TempDir() + "xelot0_" + std::to_string(::getpid()) + "_" + name;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// The programs' startup file goes below dir (the tests' HOME).
inline void UseTestHome(const std::string& dir)
{
  setenv("HOME", dir.c_str(), 1);
}

// Runs the example generator with args after the output directory.
inline bool Generate(const std::string& dir, std::vector<std::string> args)
{
  args.insert(args.begin(), {GEN_BIN, dir});
  std::string out;
  pxelo::PProcessOptions opt;
  opt.captureStdout = &out;
  opt.stderrToStdout = true;
  const bool ok = pxelo::RunProcess(args, opt).Succeeded();
  EXPECT_TRUE(ok) << out;
  return ok;
}

// KXN-BIN runs of 4 histograms of 2000 bins: ra, rb and rc with prompt peaks
// at t0 250, 262 and 241, rn without a prompt peak (t0 250).
inline bool GenerateRuns(const std::string& dir)
{
  return Generate(dir, {"ra", "--bins", "2000", "--t0", "250", "--prompt", "3000", "--seed", "11"}) &&
         Generate(dir, {"rb", "--bins", "2000", "--t0", "262", "--prompt", "3000", "--seed", "12"}) &&
         Generate(dir, {"rc", "--bins", "2000", "--t0", "241", "--prompt", "3000", "--seed", "13"}) &&
         Generate(dir, {"rn", "--bins", "2000", "--seed", "14"});
}

// The runs above, made once per test program, with the programs' HOME.
inline const std::string& RunsDir()
{
  static const std::string dir = [] {
    const std::string d = FreshDir("runs");
    UseTestHome(d);
    GenerateRuns(d);
    return d;
  }();
  return dir;
}

inline const char* Head()
{
  return "t0 setter test\n"
         "FITPARAMETER\n"
         "        1 Alpha       1.0       0.01      none\n"
         "        2 Asym        0.2       0.01      none\n"
         "        3 Sigma       0.3       0.01      none\n"
         "        4 Freq        1.35      0.001     none\n"
         "        5 Phase       10        1         none\n"
         "        6 N0          900       1         none\n"
         "        7 Bkg         5         0.1       none\n"
         "\nTHEORY\nasymmetry  2\nsimpleGss  3\nTFieldCos  5 4\n"
         "\nGLOBAL\nfittype         0\nfit             0.01  1.2\npacking         1\n";
}

inline const char* Tail()
{
  return "\nCOMMANDS\nMIGRAD\n\nPLOT 0\nruns 1\n\nSTATISTIC --- 2026-12-21 10:00:00\n*** FIT DID NOT CONVERGE ***\n";
}

// RUN blocks: single histogram (type 0) with one run and one histogram; the
// same with two added runs and a group of two; asymmetry (type 2) with
// groups of two; asymmetry of one histogram each with an added run. Every
// t0 starts at 100 (far from the peaks).
inline const char* kSingle = "\nRUN ra VUQ KXN KXN-BIN\nnorm 6\nbackgr.fit 7\nmap 0 0 0 0 0 0 0 0 0 0\n"
                             "forward 3\nt0 100.0\ndata 120 1900\n";
inline const char* kSingleAdded = "\nRUN ra VUQ KXN KXN-BIN\nADDRUN rb VUQ KXN KXN-BIN\nADDRUN rc VUQ KXN KXN-BIN\n"
                                  "norm 6\nbackgr.fit 7\nmap 0 0 0 0 0 0 0 0 0 0\nforward 1 2\n"
                                  "t0 100.0 100.0\naddt0 100.0 100.0\naddt0 100.0 100.0\ndata 120 1900\n";
inline const char* kAsymGroups = "\nRUN rb VUQ KXN KXN-BIN\nfittype 2\nalpha 1\nmap 0 0 0 0 0 0 0 0 0 0\n"
                                 "forward 1 2\nbackward 3 4\nbackground 20 200 20 200\n"
                                 "t0 100.0 100.0 100.0 100.0\ndata 120 1900 120 1900\n";
inline const char* kAsymAdded = "\nRUN rc VUQ KXN KXN-BIN\nADDRUN ra VUQ KXN KXN-BIN\nfittype 2\nalpha 1\n"
                                "map 0 0 0 0 0 0 0 0 0 0\nforward 2\nbackward 4\nbackground 20 200 20 200\n"
                                "t0 100.0 100.0\naddt0 100.0 100.0\ndata 120 1900 120 1900\n";

// A single-histogram RUN block of one run and one forward histogram.
inline std::string SingleBlock(const std::string& run, int forward)
{
  return "\nRUN " + run + " VUQ KXN KXN-BIN\nnorm 6\nbackgr.fit 7\nmap 0 0 0 0 0 0 0 0 0 0\nforward " +
         std::to_string(forward) + "\nt0 100.0\ndata 120 1900\n";
}

inline std::string Yfl(const std::vector<std::string>& runBlocks)
{
  std::string text = Head();
  for (const auto& r : runBlocks)
    text += r;
  return text + Tail();
}

// A fit description written into dir and read with its data, as xelot0
// reads them.
class Described
{
public:
  Described(const std::string& dir, const std::string& name, const std::string& text) : fPath(dir + "/" + name)
  {
    Write(fPath, text);
    fYfl = std::make_unique<PYflHandler>(fPath.c_str());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    fStatus = fYfl->ReadYflFile();
    if (fStatus == 0) {
      fData = std::make_unique<PRunDataHandler>(fYfl.get(), PStringVector{dir});
      fData->ReadData();
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
  }

  int Status() const { return fStatus; }
  const std::string& Path() const { return fPath; }
  PYflHandler& Yfl() { return *fYfl; }
  PYflRunBlock& Run(unsigned int i) { return (*fYfl->GetYflRunList())[i]; }
  // The raw data of RUN block i's run and added runs.
  std::vector<PRawRunData*> Raw(unsigned int i)
  {
    std::vector<PRawRunData*> raw;
    for (unsigned int r = 0; r < Run(i).GetRunNameSize(); ++r)
      raw.push_back(fData->GetRunData(*Run(i).GetRunName(r)));
    return raw;
  }
  PDoubleVector Counts(const std::string& run, int histoNo)
  {
    PRawRunData* raw = fData ? fData->GetRunData(run) : nullptr;
    return raw != nullptr && raw->IsPresent(histoNo) ? *raw->GetDataBin(histoNo) : PDoubleVector();
  }
  // The record of canvas k of RUN block j, filled as the program fills it
  // (the canvases before it filled the record too).
  PXeloT0Data Record(unsigned int j, unsigned int k)
  {
    PXeloT0Data record;
    const std::vector<PRawRunData*> raw = Raw(j);
    const auto plan = XeloT0Plan(Run(j), XeloT0FitType(Run(j), *fYfl->GetYflGlobal()));
    for (unsigned int s = 0; s <= k && s < plan.size(); ++s)
      XeloT0FillRecord(plan[s], j, Run(j), raw, record);
    return record;
  }

private:
  std::string fPath;
  std::unique_ptr<PYflHandler> fYfl;
  std::unique_ptr<PRunDataHandler> fData;
  int fStatus = -1;
};

} // namespace t0fix

#endif
