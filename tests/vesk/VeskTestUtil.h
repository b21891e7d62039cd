// Helpers of the plotter tests: a fresh working directory that is also HOME
// (the error log lives below it); files, captured output and environment
// variables as the batch tests have them.
#ifndef VESK_TEST_UTIL_H
#define VESK_TEST_UTIL_H

#include <pwd.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "../batch/BatchTestUtil.h"
#include "PProcess.h"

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

#ifdef FOREIGN_QUEUE_BIN
// A queue of another user: user nobody creates the queue of key with mode
// and leaves the message text in it (the stand-in run through setpriv, which
// needs root). qid gets its id; skip says why it cannot be made here, error
// why making it failed. The destructor removes the queue.
struct ForeignQueue {
  ForeignQueue(int key, int mode, const std::string& text)
  {
    const passwd* pw = ::getpwnam("nobody");
    if (::geteuid() != 0 || pw == nullptr || ::access("/usr/bin/setpriv", X_OK) != 0) {
      skip = "a queue of another user is made as user nobody through setpriv, which needs root";
      return;
    }
    // a copy that user nobody may run, whatever the build folder's modes
    const std::string dir = testing::TempDir() + "vesk_foreign_" + std::to_string(::getpid());
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
    const std::string bin = dir + "/vesk_foreign_queue";
    fs::copy_file(FOREIGN_QUEUE_BIN, bin, fs::copy_options::overwrite_existing);
    fs::permissions(bin, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
    char mode8[16];
    std::snprintf(mode8, sizeof(mode8), "%o", mode);
    std::string out;
    pxelo::PProcessOptions opt;
    opt.captureStdout = &out;
    opt.stderrToStdout = true;
    opt.workingDir = dir;
    opt.timeoutSeconds = 30.0;
    const pxelo::PProcessResult r = pxelo::RunProcess({"/usr/bin/setpriv", "--reuid=" + std::to_string(pw->pw_uid),
                                                       "--regid=" + std::to_string(pw->pw_gid), "--clear-groups", bin,
                                                       std::to_string(key), mode8, text},
                                                      opt);
    fs::remove_all(dir);
    if (!r.Succeeded()) {
      error = r.Describe() + ": " + out;
      return;
    }
    qid = std::atoi(out.c_str());
    msqid_ds ds{};
    if (::msgctl(qid, IPC_STAT, &ds) != 0 || ds.msg_perm.uid != pw->pw_uid)
      error = "the queue " + out + " is not user nobody's";
  }
  ~ForeignQueue()
  {
    if (qid >= 0)
      ::msgctl(qid, IPC_RMID, nullptr);
  }
  ForeignQueue(const ForeignQueue&) = delete;
  ForeignQueue& operator=(const ForeignQueue&) = delete;
  // messages waiting in the queue, -1 when it is gone
  long Waiting() const
  {
    msqid_ds ds{};
    return ::msgctl(qid, IPC_STAT, &ds) == 0 ? long(ds.msg_qnum) : -1;
  }

  int qid = -1;
  std::string skip, error;
};
#endif

} // namespace vesktest

#endif
