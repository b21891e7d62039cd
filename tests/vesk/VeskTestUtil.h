// Helpers of the plotter tests: a fresh working directory that is also HOME
// (the error log lives below it), files, captured output, environment.
#ifndef VESK_TEST_UTIL_H
#define VESK_TEST_UTIL_H

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vesktest
{

namespace fs = std::filesystem;

class EnvVar
{
public:
  EnvVar(const char* name, const char* value) : fName(name)
  {
    if (const char* old = std::getenv(name)) {
      fHad = true;
      fOld = old;
    }
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvVar()
  {
    if (fHad)
      setenv(fName.c_str(), fOld.c_str(), 1);
    else
      unsetenv(fName.c_str());
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

private:
  std::string fName, fOld;
  bool fHad = false;
};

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

inline std::string Slurp(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void Spit(const std::string& path, const std::string& text)
{
  std::ofstream(path, std::ios::binary) << text;
}

struct Output {
  int rc = 0;
  std::string out, err;
};

// Runs fn with standard output and error captured.
inline Output Capture(const std::function<int()>& fn)
{
  Output o;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  try {
    o.rc = fn();
  } catch (...) {
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    throw;
  }
  o.out = testing::internal::GetCapturedStdout();
  o.err = testing::internal::GetCapturedStderr();
  return o;
}

// An executable shell script.
inline void Script(const std::string& path, const std::string& body)
{
  Spit(path, "#!/bin/sh\n" + body + "\n");
  fs::permissions(path, fs::perms::owner_all);
}

} // namespace vesktest

#endif
