#include "PFileUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A target that is no regular file is written in place, never replaced: a
// write to /dev/full (reached through a link) fails with the reason, and the
// device stays a device.
TEST(AtomicFile, DeviceTargetIsWrittenInPlaceAndItsErrorsReported)
{
  if (!fs::exists("/dev/full"))
    GTEST_SKIP() << "no /dev/full";
  TempDir d;
  fs::create_symlink("/dev/full", d.path / "MINUIT2.OUTPUT");
  std::string error;
  EXPECT_FALSE(pxelo::WriteFileAtomic((d.path / "MINUIT2.OUTPUT").string(), "report", &error));
  EXPECT_NE(error.find("cannot write '/dev/full'"), std::string::npos) << error;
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
