// Helpers of the plotter tests: a fresh working directory that is also HOME
// (the error log lives below it); files, captured output and environment
// variables as the batch tests have them.
#ifndef VESK_TEST_UTIL_H
#define VESK_TEST_UTIL_H

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "../batch/BatchTestUtil.h"

namespace vesktest
{

namespace fs = std::filesystem;
using batchtest::Capture;
using batchtest::EnvVar;
using batchtest::Output;
using batchtest::Slurp;
using batchtest::Spit;

// A fresh directory that is the working directory and HOME while the
// object lives.
class WorkDir
{
public:
  explicit WorkDir(const std::string& name)
      : fDir(testing::TempDir() + "vesk_" + std::to_string(::getpid()) + "_" + name)
  {
    fs::remove_all(fDir);
    fs::create_directories(fDir);
    fHome = std::make_unique<EnvVar>("HOME", fDir.c_str());
    fOld = fs::current_path().string();
    fs::current_path(fDir);
  }
  // kept for a look when the test failed
  ~WorkDir()
  {
    fs::current_path(fOld);
    if (!testing::Test::HasFailure()) {
      std::error_code ec;
      fs::remove_all(fDir, ec);
    }
  }
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  const std::string& Path() const { return fDir; }
  std::string operator/(const std::string& name) const { return fDir + "/" + name; }
  std::string ErrLog() const { return fDir + "/.xelofit/vesk/vesk_err.log"; }

private:
  std::string fDir, fOld;
  std::unique_ptr<EnvVar> fHome;
};

// An executable shell script.
inline void Script(const std::string& path, const std::string& body)
{
  Spit(path, "#!/bin/sh\n" + body + "\n");
  fs::permissions(path, fs::perms::owner_all);
}

} // namespace vesktest

#endif
