// Helpers for the data-file handler tests.
#ifndef DATAHANDLER_TEST_UTIL_H
#define DATAHANDLER_TEST_UTIL_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "PRunDataHandler.h"

namespace fs = std::filesystem;

// Opens the protected parts of the handler to the tests.
class TestDataHandler : public PRunDataHandler
{
public:
  using PRunDataHandler::FileAlreadyRead;
  using PRunDataHandler::FileExistsCheck;
  using PRunDataHandler::PRunDataHandler;
  using PRunDataHandler::ReadAsciiFile;
  using PRunDataHandler::ReadDatFile;
  using PRunDataHandler::ReadDBFile;
  using PRunDataHandler::ReadKxnBinFile;
  using PRunDataHandler::ReadNexusFile;
  using PRunDataHandler::ReadQhtFile;
  using PRunDataHandler::ReadRootFile;
  using PRunDataHandler::ReadRqvAsciiFile;
  using PRunDataHandler::TestFileName;
  using PRunDataHandler::WriteNexusFile;

  // Prepares a reader call as the search would.
  void SetRun(const std::string& path, const std::string& runName)
  {
    // The readers take no arguments and find their input through these members, so this call has
    // to come before the reader call.
    fCurrentRunPath = path;
    fCurrentRunName = runName;
  }
  const std::string& CurrentRunPath() const { return fCurrentRunPath; }
  void SetConvallInfo(PConvallInfo* info) { fConvallInfo = info; }
};

inline std::string FixtureDir()
{
  // The result ends in a slash, so the helpers below append names to it directly.
  return std::string(XELO_TEST_DATA_DIR) + "/datahandler/";
}
inline std::string TextFixture(const std::string& name)
{
  return FixtureDir() + "text/" + name;
}
inline std::string Fixture(const std::string& name)
{
  return FixtureDir() + name;
}

inline bool Has(const std::string& hay, const std::string& needle)
{
  // An empty needle is found in every string, so it yields true.
  return hay.find(needle) != std::string::npos;
}

inline void WriteText(const std::string& path, const std::string& text)
{
  fs::create_directories(fs::path(path).parent_path());
  // Opening truncates, so a second call for the same path replaces the text. The stream closes on
  // return, and the file can then be read at once.
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A fresh directory below the test temp directory, removed afterwards.
class TempTree
{
public:
  explicit TempTree(const std::string& name)
  {
    // The process id keeps test processes running in parallel apart: name "a" in process 42 gives
    // dh_a_42. Within one process names must differ, since a second tree of the same name would
    // wipe the first.
    fRoot = fs::path(testing::TempDir()) / ("dh_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(fRoot);
    fs::create_directories(fRoot);
  }
  ~TempTree()
  {
    // With the error code a failed removal is ignored; an exception leaving the destructor would
    // end the test program.
    std::error_code ec;
    fs::remove_all(fRoot, ec);
  }
  // An absolute rel would replace the root instead of being joined to it.
  std::string Path(const std::string& rel = "") const { return (fRoot / rel).string(); }
  std::string Touch(const std::string& rel, const std::string& text = "x") const
  {
    WriteText(Path(rel), text);
    return Path(rel);
  }

private:
  fs::path fRoot;
};

// Sets (or unsets with nullptr) an environment variable for one scope.
class ScopedEnv
{
public:
  ScopedEnv(const char* name, const char* value) : fName(name)
  {
    const char* old = std::getenv(name);
    // Tells a variable that was unset from one set to an empty string, which fOld alone could not.
    // The value is copied before setenv, which may invalidate the pointer from getenv.
    fHadOld = (old != nullptr);
    if (fHadOld)
      fOld = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv()
  {
    if (fHadOld)
      setenv(fName.c_str(), fOld.c_str(), 1);
    else
      unsetenv(fName.c_str());
  }

private:
  std::string fName;
  std::string fOld;
  bool fHadOld = false;
};

// Changes the working directory for one scope.
class ScopedCwd
{
public:
  // The old directory is stored before the change. If dir cannot be entered, this throws and the
  // working directory stays as it was.
  explicit ScopedCwd(const std::string& dir) : fOld(fs::current_path()) { fs::current_path(dir); }
  ~ScopedCwd() { fs::current_path(fOld); }

private:
  fs::path fOld;
};

#endif
