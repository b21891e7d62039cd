// A fit description written into a temporary file and read, for the
// fitter tests.
#ifndef FITTER_TEST_UTIL_H
#define FITTER_TEST_UTIL_H

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "PYflHandler.h"

namespace fittest
{

// Writes a fit description to a temporary file, reads it at once in the constructor and keeps the
// reader's status and stderr for the test to inspect. The handler lives as long as this object, so
// pointers from get() must not outlive it, and the destructor removes the file. ThreeRunYfl builds
// a matching text whose blocks a test can replace.
class YflFile
{
public:
  explicit YflFile(const std::string& text)
  {
    static int counter = 0;
    // The process id separates test programs running in parallel, the counter separates objects
    // within one process.
    fPath = testing::TempDir() + "fitter_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".yfl";
    // The unnamed stream is closed at the end of this statement, so the text is on file before the
    // handler reads it.
    std::ofstream(fPath) << text;
    fHandler = std::make_unique<PYflHandler>(fPath.c_str());
    testing::internal::CaptureStderr();
    fStatus = fHandler->ReadYflFile();
    fErr = testing::internal::GetCapturedStderr();
  }
  ~YflFile() { std::filesystem::remove(fPath); }
  PYflHandler* get() { return fHandler.get(); }
  int Status() const { return fStatus; }
  const std::string& ReadErrors() const { return fErr; }

private:
  std::string fPath;
  std::unique_ptr<PYflHandler> fHandler;
  int fStatus = -1;
  std::string fErr;
};

// Three single-histogram RUN blocks with their fit range in time from the
// GLOBAL block, six parameters; the COMMANDS block is appended.
inline std::string ThreeRunYfl(const std::string& commands, const std::string& theory = "",
                               const std::string& functions = "", const std::string& fit = "fit 0.01 8.0")
{
  std::string s = "three runs\n"
                  "FITPARAMETER\n"
                  "  1 Asym     0.2   0.01  none\n"
                  "  2 Rate     0.3   0.01  none\n"
                  "  3 Phase    10    1     none\n"
                  "  4 Freq     1.35  0.01  none\n"
                  "  5 N0       1000  1     none\n"
                  "  6 Bkg      5     0.1   none\n"
                  "\nTHEORY\n";
  // A given theory replaces the default block entirely; the numbers in it refer to the parameters
  // above.
  s += theory.empty() ? "asymmetry 1\nsimplExpo 2\nTFieldCos 3 4\n" : theory;
  if (!functions.empty())
    s += "\nFUNCTIONS\n" + functions;
  s += "\nGLOBAL\nfittype 0\n" + fit + "\n";
  // The blocks differ in run name and forward histogram, both numbered 1 to 3.
  for (int i = 0; i < 3; ++i) {
    s += "\nRUN run" + std::to_string(i + 1) +
         " VUQ KXN KXN-BIN\nnorm 5\nbackgr.fit 6\nmap 3 4 0 0 0 0 0 0 0 0\nforward " + std::to_string(i + 1) +
         "\nt0 100.0\ndata 110 5000\n";
  }
  s += "\nCOMMANDS\n" + commands;
  return s;
}

} // namespace fittest

#endif
