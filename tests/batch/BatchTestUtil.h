// Helpers of the batch-tool tests: a fresh working directory per test (the
// batch tools work in the working directory), files, captured output.
#ifndef BATCH_TEST_UTIL_H
#define BATCH_TEST_UTIL_H

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fileio/OutputCheck.h"

namespace batchtest
{

namespace fs = std::filesystem;

// A fresh directory that is the working directory, and HOME (a startup
// file of its own), while the object lives.
class WorkDir
{
public:
  explicit WorkDir(const std::string& name)
  {
    fOld = fs::current_path().string();
    fDir = testing::TempDir() + "batch_" + std::to_string(::getpid()) + "_" + name;
    fs::remove_all(fDir);
    fs::create_directories(fDir);
    fs::current_path(fDir);
    if (const char* home = std::getenv("HOME")) {
      fHadHome = true;
      fOldHome = home;
    }
    setenv("HOME", fDir.c_str(), 1);
  }
  ~WorkDir()
  {
    fs::current_path(fOld);
    if (fHadHome)
      setenv("HOME", fOldHome.c_str(), 1);
    else
      unsetenv("HOME");
  }
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  const std::string& Path() const { return fDir; }

private:
  std::string fOld, fDir, fOldHome;
  bool fHadHome = false;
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

// The date of a STATISTIC line is the time of writing.
inline std::string NoDate(const std::string& text)
{
  std::istringstream in(text);
  std::string out, line;
  while (std::getline(in, line)) {
    if (line.rfind("STATISTIC --- ", 0) == 0)
      line = "STATISTIC --- <date>";
    out += line + "\n";
  }
  return out;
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
  o.rc = fn();
  o.out = testing::internal::GetCapturedStdout();
  o.err = testing::internal::GetCapturedStderr();
  return o;
}

// A program's main with the given arguments (the program name first).
inline Output CallMain(int (*main)(int, char**), const std::vector<std::string>& args)
{
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  // each call a program of its own: the files an earlier one read are no inputs of this one
  fileio::ForgetInputs();
  return Capture([&] { return main(static_cast<int>(copy.size()), argv.data()); });
}

inline size_t Count(const std::string& text, const std::string& what)
{
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size()))
    ++n;
  return n;
}

// A stand-in xelofit in folder dir: a shell script that appends its
// arguments to "xelofit_args.txt" in its working directory, runs the shell
// lines of body (the fit description is "$1") and exits with status.
inline std::string StubXelofit(const std::string& dir, int status, const std::string& body = "")
{
  fs::create_directories(dir);
  const std::string path = dir + "/xelofit";
  Spit(path, "#!/bin/sh\necho \"$@\" >> xelofit_args.txt\n" + body + "\nexit " + std::to_string(status) + "\n");
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

// Sets an environment variable for the lifetime of the object.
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

} // namespace batchtest

#endif
