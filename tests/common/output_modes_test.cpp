// Two ways of writing under the output rule beside the plain replacement:
// - files that grow as a program goes (logs, tables): new and existing
//   files added to, a link of one's own followed; a link another user
//   planted in a shared folder (both ways round), a pipe, a folder, an
//   input and another user's file in a shared folder refused, with the
//   reason, before anything is written;
// - a program's own output under a derived name, which replaces an earlier
//   output of its kind only.
#include "fileio/AtomicFile.h"
#include "fileio/GrowingFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PlantedLink.h"
#include "fileio/OutputCheck.h"

namespace fs = std::filesystem;

namespace
{

std::string Dir(const std::string& name)
{
  const std::string d = testing::TempDir() + "stream_" + std::to_string(::getpid()) + "_" + name;
  fs::remove_all(d);
  fs::create_directories(d);
  chmod(d.c_str(), 0755);
  return d;
}

// Adds text at the end of path; the error when it was refused.
std::string Put(const std::string& path, const std::string& text)
{
  fileio::GrowingFile file;
  if (!file.Open(path))
    return file.Error().empty() ? "refused without a reason" : file.Error();
  if (!file.Write(file.Size(), text) || !file.Close())
    return "write failed: " + file.Error();
  return std::string();
}

} // namespace

TEST(GrowingFileRule, WritesNewAndExistingFilesAndOwnLinks)
{
  const std::string d = Dir("written");
  EXPECT_EQ(Put(d + "/log", "one\n"), "");
  EXPECT_EQ(Put(d + "/log", "two\n"), "");
  EXPECT_EQ(planted::Slurp(d + "/log"), "one\ntwo\n");
  // a link of the caller's own is followed, also one that dangles
  fs::create_symlink("log", d + "/mine");
  fs::create_symlink("made", d + "/dangling");
  EXPECT_EQ(Put(d + "/mine", "more\n"), "");
  EXPECT_EQ(Put(d + "/dangling", "first\n"), "");
  EXPECT_EQ(planted::Slurp(d + "/log"), "one\ntwo\nmore\n");
  EXPECT_EQ(planted::Slurp(d + "/made"), "first\n");
  EXPECT_TRUE(fs::is_symlink(d + "/mine"));
}

TEST(GrowingFileRule, RefusesWhatTheRuleRefuses)
{
  const std::string d = Dir("refused");
  ASSERT_EQ(mkfifo((d + "/pipe").c_str(), 0644), 0);
  fs::create_directories(d + "/folder");
  std::ofstream(d + "/input") << "read by the program\n";
  fileio::RegisterInput(d + "/input");
  ASSERT_EQ(link((d + "/input").c_str(), (d + "/second").c_str()), 0);
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"pipe", "is a named pipe, not a regular file"},
      {"folder", "is a folder, not a regular file"},
      {"input", "which the program read"},
      {"second", "which the program read"},
      {"none/log", "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string why = Put(d + "/" + c.name, "must not arrive\n");
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_NE(why.find(c.name), std::string::npos) << why;
  }
  EXPECT_EQ(planted::Slurp(d + "/input"), "read by the program\n");
  EXPECT_TRUE(fs::is_fifo(d + "/pipe"));
  fileio::ForgetInputs();
}

// Links planted by the other user in a shared folder, to an existing and to
// a missing file; and a file of the other user standing there.
TEST(GrowingFileRule, NeverFollowsALinkPlantedInASharedFolder)
{
  for (const auto way : {planted::EWay::kRootSaves, planted::EWay::kUserSaves}) {
    SCOPED_TRACE(planted::WayName(way));
    for (const std::string text : {"the victim's own text\n", ""}) {
      planted::Site site;
      std::string why;
      if (!planted::MakeSite(Dir(std::string("planted") + (text.empty() ? "_new" : "")), way, text, site, why))
        GTEST_SKIP() << why;
      ASSERT_TRUE(planted::Plant(site, "log", why)) << why;
      std::unique_ptr<unprivileged::Scope> writer;
      if (way == planted::EWay::kUserSaves)
        writer = std::make_unique<unprivileged::Scope>();
      why = Put(site.Link("log"), "must not arrive\n");
      EXPECT_NE(why.find("is a symbolic link of another user"), std::string::npos) << why;
      writer.reset();
      EXPECT_TRUE(site.VictimKept());
      EXPECT_TRUE(planted::LinkKept(site, "log"));
    }
  }
  // a file of another user in a shared folder of root's
  planted::Site site;
  std::string why;
  ASSERT_TRUE(planted::MakeSite(Dir("other"), planted::EWay::kRootSaves, "x", site, why));
  const std::string file = site.Link("theirs");
  std::ofstream(file) << "their own\n";
  ASSERT_EQ(chown(file.c_str(), unprivileged::Uid(), unprivileged::Gid()), 0);
  why = Put(file, "must not arrive\n");
  EXPECT_NE(why.find("is a file of another user"), std::string::npos) << why;
  EXPECT_EQ(planted::Slurp(file), "their own\n");
}

TEST(EarlierOutput, ReplacesOnlyWhatItsCheckAccepts)
{
  const std::string d = Dir("earlier");
  const auto mode = fileio::OutputMode::EarlierOutput([](const std::string& text, std::string& why) {
    why = "is no earlier table";
    return text.rfind("% table\n", 0) == 0;
  });
  std::string error;
  // a new name, then an earlier output: written
  EXPECT_TRUE(fileio::WriteFileAtomic(d + "/t.dat", "% table\n1\n", &error, mode)) << error;
  EXPECT_TRUE(fileio::WriteFileAtomic(d + "/t.dat", "% table\n2\n", &error, mode)) << error;
  EXPECT_EQ(planted::Slurp(d + "/t.dat"), "% table\n2\n");
  // anything else stays, also behind a link of one's own
  std::ofstream(d + "/data.dat") << "x y err\n";
  fs::create_symlink("data.dat", d + "/link.dat");
  for (const char* name : {"data.dat", "link.dat"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(fileio::WriteFileAtomic(d + "/" + name, "% table\n3\n", &error, mode));
    EXPECT_EQ(error, "'" + d + "/data.dat' is no earlier table: it is not replaced");
  }
  EXPECT_EQ(planted::Slurp(d + "/data.dat"), "x y err\n");
  EXPECT_TRUE(fs::is_symlink(d + "/link.dat"));
}

// An input that another program replaced has gone: a new file that gets its
// inode number back is no input (the batch tool's table once took the number
// of a fit description that its fit had replaced, and was refused).
TEST(Inputs, AFileThatTookTheNumberOfAGoneInputIsNoInput)
{
  const std::string d = Dir("reused");
  std::ofstream(d + "/read.yfl") << "read by the program\n";
  fileio::RegisterInput(d + "/read.yfl");
  struct stat read {
  };
  ASSERT_EQ(stat((d + "/read.yfl").c_str(), &read), 0);
  // replaced by another program: a new file renamed over it
  std::ofstream(d + "/new.yfl") << "written by the fit\n";
  ASSERT_EQ(rename((d + "/new.yfl").c_str(), (d + "/read.yfl").c_str()), 0);
  std::ofstream(d + "/table.db") << "";
  struct stat table {
  };
  ASSERT_EQ(stat((d + "/table.db").c_str(), &table), 0);
  if (table.st_ino != read.st_ino)
    GTEST_SKIP() << "the file system gave the new file another inode number";
  std::string error;
  EXPECT_TRUE(fileio::WriteFileAtomic(d + "/table.db", "the table\n", &error)) << error;
  EXPECT_EQ(fileio::InputReplacedBy(d + "/table.db"), "");
  fileio::ForgetInputs();
}
