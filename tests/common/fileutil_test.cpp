#include "PFileUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <csignal>
#include <functional>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BoundedRun.h"
#include "Unprivileged.h"

namespace fs = std::filesystem;

namespace
{

struct TempDir {
  fs::path path;
  TempDir()
  {
    std::string templ = (fs::temp_directory_path() / "xelo_fileutil_XXXXXX").string();
    path = mkdtemp(templ.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

std::string Slurp(const fs::path& p)
{
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

mode_t ModeOf(const fs::path& p)
{
  struct stat st;
  stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

size_t Entries(const fs::path& dir)
{
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

} // namespace

TEST(AtomicFile, KeepsModeOfExistingFileAndUmaskForNewOne)
{
  TempDir d;
  const fs::path old = d.path / "old.yfl";
  std::ofstream(old) << "before";
  chmod(old.c_str(), 0640);
  ASSERT_TRUE(pxelo::WriteFileAtomic(old.string(), "after"));
  EXPECT_EQ(Slurp(old), "after");
  EXPECT_EQ(ModeOf(old), 0640u);

  const mode_t mask = umask(027);
  const fs::path fresh = d.path / "new.yfl";
  const bool ok = pxelo::WriteFileAtomic(fresh.string(), "x");
  umask(mask);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ModeOf(fresh), 0640u);
  EXPECT_EQ(Entries(d.path), 2u); // no temporary file left
}

TEST(AtomicFile, ReplacesTheTargetOfASymlinkChainAndKeepsTheLinks)
{
  TempDir d;
  fs::create_directory(d.path / "real");
  const fs::path target = d.path / "real" / "fit.yfl";
  std::ofstream(target) << "old";
  fs::create_symlink("real/fit.yfl", d.path / "link1");
  fs::create_symlink(d.path / "link1", d.path / "link2");
  ASSERT_TRUE(pxelo::WriteFileAtomic((d.path / "link2").string(), "new"));
  EXPECT_TRUE(fs::is_symlink(d.path / "link1"));
  EXPECT_TRUE(fs::is_symlink(d.path / "link2"));
  EXPECT_EQ(Slurp(target), "new");
  EXPECT_EQ(pxelo::ResolveSymlinks((d.path / "link2").string()),
            (d.path / "link1").parent_path().string() + "/real/fit.yfl");
}

TEST(AtomicFile, FailuresLeaveTheOldFileAndSayWhy)
{
  TempDir d;
  std::string error;
  EXPECT_FALSE(pxelo::WriteFileAtomic((d.path / "no_such_dir" / "f").string(), "x", &error));
  EXPECT_NE(error.find("cannot create a temporary file"), std::string::npos) << error;
  EXPECT_FALSE(pxelo::WriteFileAtomic("", "x", &error));

  // An aborted write removes its temporary file and keeps the old content.
  const fs::path keep = d.path / "keep";
  std::ofstream(keep) << "old";
  {
    pxelo::PAtomicFile f;
    ASSERT_TRUE(f.Open(keep.string()));
    ASSERT_TRUE(f.Write(std::string("partial")));
    EXPECT_TRUE(fs::exists(f.TempPath()));
  }
  EXPECT_EQ(Slurp(keep), "old");
  EXPECT_EQ(Entries(d.path), 1u);
}

TEST(AtomicFile, FullDeviceIsReportedAtCommitOrWrite)
{
  // /dev/full cannot be the target of a rename, but a temporary file on a
  // full file system is what a write to it meets; simulate with a closed fd.
  TempDir d;
  pxelo::PAtomicFile f;
  ASSERT_TRUE(f.Open((d.path / "x").string()));
  close(f.Fd());
  EXPECT_FALSE(f.Write(std::string("data")));
  EXPECT_NE(f.Error().find("cannot write"), std::string::npos);
}

// A process killed while it writes leaves no temporary file behind (the
// temporary file has no name until Commit), and the target stays as it was.
TEST(AtomicFile, KilledWriterLeavesNothingBehind)
{
  TempDir d;
  const fs::path target = d.path / "fit.yfl";
  std::ofstream(target) << "old";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    pxelo::PAtomicFile f;
    if (!f.Open(target.string()) || !f.Write(std::string(100000, 'x')))
      _exit(1);
    kill(getpid(), SIGKILL);
    _exit(2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(Slurp(target), "old");
  EXPECT_EQ(Entries(d.path), 1u);
}

// A target that is no regular file is no output: a write to /dev/full
// (reached through a link) is refused with the reason before anything is
// written, and the device stays a device.
TEST(AtomicFile, DeviceTargetIsRefusedAndKept)
{
  if (!fs::exists("/dev/full"))
    GTEST_SKIP() << "no /dev/full";
  TempDir d;
  fs::create_symlink("/dev/full", d.path / "MINUIT2.OUTPUT");
  std::string error;
  EXPECT_FALSE(pxelo::WriteFileAtomic((d.path / "MINUIT2.OUTPUT").string(), "report", &error));
  EXPECT_EQ(error, "'/dev/full' is a device, not a regular file: it is not written");
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  EXPECT_TRUE(fs::is_symlink(d.path / "MINUIT2.OUTPUT"));
  EXPECT_EQ(Entries(d.path), 1u);
  // a directory standing at the target is refused
  fs::create_directory(d.path / "dir");
  EXPECT_FALSE(pxelo::WriteFileAtomic((d.path / "dir").string(), "x", &error));
  EXPECT_TRUE(fs::is_directory(d.path / "dir"));
}

TEST(AtomicFile, SameFileFollowsLinks)
{
  TempDir d;
  std::ofstream(d.path / "a") << "a";
  std::ofstream(d.path / "b") << "b";
  fs::create_symlink(d.path / "a", d.path / "link");
  EXPECT_TRUE(pxelo::SameFile((d.path / "link").string(), (d.path / "a").string()));
  EXPECT_TRUE(pxelo::SameFile((d.path / "a").string(), (d.path / "." / "a").string()));
  EXPECT_FALSE(pxelo::SameFile((d.path / "a").string(), (d.path / "b").string()));
  EXPECT_FALSE(pxelo::SameFile((d.path / "a").string(), (d.path / "missing").string()));
}

// A program's own output: a new or regular file is written; a pipe, a
// folder or a device is refused, also at the end of a link. A link in a
// sticky, world-writable folder is followed only when it belongs to the
// caller or to the folder's owner (the kernel's rule for shared folders).
TEST(OutputCheck, RegularFilesAndLinksTheKernelWouldFollow)
{
  TempDir d;
  std::ofstream(d.path / "file") << "x";
  ASSERT_EQ(mkfifo((d.path / "fifo").c_str(), 0644), 0);
  fs::create_directory(d.path / "dir");
  fs::create_symlink("fifo", d.path / "to_fifo");
  fs::create_symlink("nowhere", d.path / "dangling");
  fs::create_symlink("to_fifo", d.path / "chain");
  for (const char* folder : {"shared", "open"}) {
    fs::create_directory(d.path / folder);
    fs::create_symlink("../file", d.path / folder / "mine");
    fs::create_symlink("../file", d.path / folder / "theirs");
  }
  chmod((d.path / "shared").c_str(), 01777);
  chmod((d.path / "open").c_str(), 0777); // world-writable, not sticky
  const bool root = geteuid() == 0;
  if (root) {
    // a link another user made (only root can give it away)
    ASSERT_EQ(lchown((d.path / "shared" / "theirs").c_str(), 65534, 65534), 0);
    ASSERT_EQ(lchown((d.path / "open" / "theirs").c_str(), 65534, 65534), 0);
    fs::create_directory(d.path / "owned");
    chmod((d.path / "owned").c_str(), 01777);
    fs::create_symlink("../file", d.path / "owned" / "owners");
    ASSERT_EQ(chown((d.path / "owned").c_str(), 65534, 65534), 0);
    ASSERT_EQ(lchown((d.path / "owned" / "owners").c_str(), 65534, 65534), 0);
  }
  const struct {
    const char* name;
    const char* refusal; // null: allowed
    bool needsRoot;
  } cases[] = {
      {"new", nullptr, false},
      {"file", nullptr, false},
      {"dangling", nullptr, false},
      {"fifo", "is a named pipe, not a regular file", false},
      {"to_fifo", "is a named pipe, not a regular file", false},
      {"chain", "is a named pipe, not a regular file", false},
      {"dir", "is a folder, not a regular file", false},
      {"shared/mine", nullptr, false},
      {"open/theirs", nullptr, true},
      {"owned/owners", nullptr, true},
      {"shared/theirs", "is a symbolic link of another user (uid 65534) in the sticky, world-writable folder", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && !root) {
      std::cout << "skipped (links of another user need root): " << c.name << std::endl;
      continue;
    }
    std::string error;
    const bool ok = pxelo::CheckOutputFile((d.path / c.name).string(), error);
    EXPECT_EQ(ok, c.refusal == nullptr) << error;
    if (c.refusal != nullptr) {
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
    }
  }
}

// The lock of a fit description: a second holder is refused at once until
// the first releases it; a file replaced meanwhile (a rewrite renames a new
// file over it) is locked anew; a missing file or a pipe give no lock and
// never block.
TEST(FileLock, SecondHolderRefusedUntilReleased)
{
  TempDir d;
  const std::string yfl = (d.path / "fit.yfl").string();
  std::ofstream(yfl) << "fit";
  fs::create_symlink("fit.yfl", d.path / "link.yfl");
  using R = pxelo::PFileLock::EResult;
  pxelo::PFileLock a, b;
  ASSERT_EQ(a.Acquire(yfl), R::kLocked);
  EXPECT_TRUE(a.Held());
  EXPECT_EQ(b.Acquire(yfl), R::kBusy);
  EXPECT_EQ(b.Acquire((d.path / "link.yfl").string()), R::kBusy) << "the lock lies on the link's target";
  EXPECT_FALSE(b.Held());
  a.Release();
  EXPECT_EQ(b.Acquire(yfl), R::kLocked);
  // the holder's own rewrite: the next program locks the new file
  ASSERT_TRUE(pxelo::WriteFileAtomic(yfl, "results"));
  EXPECT_EQ(a.Acquire(yfl), R::kLocked);
  EXPECT_EQ(b.Acquire(yfl), R::kBusy);
  b.Release();
  a.Release();

  EXPECT_EQ(a.Acquire((d.path / "missing.yfl").string()), R::kUnavailable);
  EXPECT_NE(a.Error().find("missing.yfl"), std::string::npos) << a.Error();
  ASSERT_EQ(mkfifo((d.path / "pipe.yfl").c_str(), 0644), 0);
  EXPECT_EQ(a.Acquire((d.path / "pipe.yfl").string()), R::kUnavailable);
  EXPECT_FALSE(a.Held());
}

namespace
{

// Runs save in a child process as the saving user (privileges dropped for
// good) and returns its error text; "" when it succeeded.
std::string SaveAsSaver(const std::function<std::string()>& save)
{
  const bounded::Outcome o = bounded::RunCode(
      [&](std::string& report) {
        if (unprivileged::IsRoot() &&
            (setgroups(0, nullptr) != 0 || setgid(unprivileged::Gid()) != 0 || setuid(unprivileged::Uid()) != 0))
          report = "<cannot drop privileges>";
        else
          report = save();
        return 0;
      },
      512 * bounded::kMiB);
  return o.Normal() && o.exitCode == 0 ? o.output : "<child died>";
}

} // namespace

// Where a replacement would not keep the file whole (a folder the user
// cannot write to, other hard links, another user's file) the file is
// written in place: text, inode, owner and links stay; elsewhere it is
// replaced atomically as before.
TEST(AtomicFile, WritesInPlaceWhereAReplacementWouldNotKeepTheFile)
{
  TempDir d;
  chmod(d.path.c_str(), 0755);
  const uid_t saver = unprivileged::Uid();

  struct Case {
    const char* name;
    bool folderWritable;
    bool hardLink;
    bool rootOwnsFile; // a file made by root in the saver's folder
    bool sameInode;    // written in place
  } cases[] = {
      {"read-only folder", false, false, false, true},
      {"hard link", true, true, false, true},
      {"other owner", true, false, true, true},
      {"normal", true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.rootOwnsFile && geteuid() != 0) {
      std::cout << "[ info ] '" << c.name << "' needs root to make another user's file\n";
      continue;
    }
    const fs::path dir = d.path / c.name;
    fs::create_directory(dir);
    const fs::path file = dir / "run.yfl";
    std::ofstream(file) << "old text\n";
    chmod(file.c_str(), c.rootOwnsFile ? 0666 : 0644);
    if (!c.rootOwnsFile)
      unprivileged::Own(file);
    if (c.hardLink) {
      ASSERT_EQ(link(file.c_str(), (dir / "other-name.yfl").c_str()), 0);
    }
    unprivileged::Own(dir);
    chmod(dir.c_str(), c.folderWritable ? 0755 : 0555);
    const unprivileged::FileId before = unprivileged::IdOf(file);
    const size_t entries = Entries(dir);

    const std::string error = SaveAsSaver([&]() {
      std::string why;
      return pxelo::WriteFileAtomic(file.string(), "new text\n", &why) ? std::string() : why;
    });
    EXPECT_EQ(error, "");
    EXPECT_EQ(Slurp(file), "new text\n");
    const unprivileged::FileId after = unprivileged::IdOf(file);
    EXPECT_EQ(after.ino == before.ino, c.sameInode);
    EXPECT_EQ(after.uid, c.rootOwnsFile ? 0u : saver);
    EXPECT_EQ(after.links, before.links);
    if (c.hardLink) {
      EXPECT_EQ(Slurp(dir / "other-name.yfl"), "new text\n");
    }
    EXPECT_EQ(Entries(dir), entries); // nothing left beside it
    chmod(dir.c_str(), 0755);
  }
}

// A write in place that fails puts the old text back and says why; a file
// that cannot be written at all is refused with its own reason.
TEST(AtomicFile, FailedWriteInPlaceKeepsTheOldTextAndGivesTheReason)
{
  TempDir d;
  chmod(d.path.c_str(), 0755);
  const fs::path scratch = d.path / "tmp";
  fs::create_directory(scratch);
  unprivileged::Own(scratch);
  const fs::path dir = d.path / "shared";
  fs::create_directory(dir);
  const fs::path file = dir / "run.yfl";
  std::ofstream(file) << "old text\n";
  unprivileged::Own(file);
  const fs::path locked = dir / "locked.yfl";
  std::ofstream(locked) << "locked\n";
  unprivileged::Own(locked);
  chmod(locked.c_str(), 0444);
  chmod(dir.c_str(), 0555);
  setenv("TMPDIR", scratch.c_str(), 1);

  // the disk fills while the new text goes over the old one
  const std::string error = SaveAsSaver([&]() {
    pxelo::PAtomicFile f;
    if (!f.Open(file.string()) || !f.Write(std::string(200000, 'x')))
      return "<not written: " + f.Error() + ">";
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{65536, 65536};
    setrlimit(RLIMIT_FSIZE, &limit);
    return f.Commit() ? std::string() : f.Error();
  });
  EXPECT_EQ(Slurp(file), "old text\n");
  EXPECT_NE(error.find("cannot write '" + file.string() + "': File too large"), std::string::npos) << error;
  EXPECT_NE(error.find("the old content is kept"), std::string::npos) << error;
  EXPECT_EQ(Entries(scratch), 0u);

  const std::string refused = SaveAsSaver([&]() {
    std::string why;
    return pxelo::WriteFileAtomic(locked.string(), "new\n", &why) ? std::string() : why;
  });
  if (geteuid() == 0 || access(locked.c_str(), W_OK) != 0) {
    EXPECT_EQ(refused, "cannot open for writing '" + locked.string() + "': Permission denied");
    EXPECT_EQ(Slurp(locked), "locked\n");
  }
  unsetenv("TMPDIR");
  chmod(dir.c_str(), 0755);
}
