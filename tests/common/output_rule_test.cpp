// The rule of the one writer, decided on what it opened: links and files of
// other users in shared folders, pipes, inputs, names taken meanwhile,
// write-backs of a file as read, leftovers of killed writers, long names
// and the old text of a write in place.
#include "PFileUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Unprivileged.h"

namespace fs = std::filesystem;

namespace
{

constexpr uid_t kNobody = 65534;

struct TempDir {
  fs::path path;
  TempDir()
  {
    std::string templ = (fs::temp_directory_path() / "xelo_rule_XXXXXX").string();
    path = mkdtemp(templ.data());
    chmod(path.c_str(), 0755); // others reach what the tests give them
  }
  ~TempDir()
  {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

std::string Slurp(const fs::path& p)
{
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Spit(const fs::path& p, const std::string& text)
{
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

size_t Entries(const fs::path& dir)
{
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

ino_t InodeOf(const fs::path& p)
{
  struct stat st {
  };
  lstat(p.c_str(), &st);
  return st.st_ino;
}

bool Root()
{
  return geteuid() == 0;
}

// A folder anyone may write to, sticky as /tmp, owned by owner.
fs::path SharedFolder(const fs::path& at, uid_t owner)
{
  fs::create_directories(at);
  chmod(at.c_str(), 01777);
  EXPECT_EQ(chown(at.c_str(), owner, owner), 0);
  return at;
}

// A symbolic link at link to target, owned by owner (root gives it away).
void LinkOf(uid_t owner, const fs::path& target, const fs::path& link)
{
  fs::create_symlink(target, link);
  ASSERT_EQ(lchown(link.c_str(), owner, owner), 0);
}

std::string Write(const fs::path& path, const std::string& text, const pxelo::OutputMode& mode = pxelo::OutputMode())
{
  std::string error;
  return pxelo::WriteFileAtomic(path.string(), text, &error, mode) ? std::string() : error;
}

// Runs fn in a child that is the user nobody through and through; the
// child's exit status.
template <class Fn> pid_t StartAsNobody(Fn fn)
{
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
      _exit(99);
    _exit(fn());
  }
  return pid;
}

int WaitFor(pid_t pid)
{
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

} // namespace

// The writer itself refuses every way onto a file it may not write, also
// without a check beforehand: a pipe (never waited for), a device, a
// folder; a link or a file of another user in a sticky, world-writable
// folder, also a link as a folder on the way. Links the kernel would follow
// are followed. Run both ways: root writing in root's shared folder with
// nobody's links and files, and nobody writing in nobody's shared folder
// with root's.
TEST(OutputRule, EveryWayOntoAnotherFileIsRefusedByTheWriter)
{
  TempDir d;
  const fs::path victim = d.path / "victim";
  const fs::path victims = d.path / "victims";
  fs::create_directory(victims);
  chmod(victims.c_str(), 0777);
  ASSERT_EQ(mkfifo((d.path / "fifo").c_str(), 0666), 0);
  fs::create_directory(d.path / "folder");
  fs::create_symlink(d.path / "fifo", d.path / "to_fifo");
  fs::create_symlink("/dev/null", d.path / "to_null");
  fs::create_symlink(victim, d.path / "own");

  struct Case {
    std::string name; // written
    uid_t writer;
    std::string refusal; // empty: followed onto the victim
  };
  const uid_t me = geteuid();
  std::vector<Case> cases = {
      {"fifo", me, "'%/fifo' is a named pipe, not a regular file: it is not written"},
      {"to_fifo", me, "'%/fifo' is a named pipe, not a regular file: it is not written"},
      {"to_null", me, "'/dev/null' is a device, not a regular file: it is not written"},
      {"folder", me, "'%/folder' is a folder, not a regular file: it is not written"},
      {"own", me, ""},
  };
  if (Root()) {
    // one folder per way: its owner, the user who planted in it, the writer
    const struct {
      const char* folder;
      uid_t owner, planter, writer;
    } ways[] = {{"root_shared", 0, kNobody, 0}, {"nobody_shared", kNobody, 0, kNobody}};
    for (const auto& w : ways) {
      const fs::path shared = SharedFolder(d.path / w.folder, w.owner);
      LinkOf(w.planter, victim, shared / "link");
      LinkOf(w.planter, victims, shared / "dirlink");
      Spit(shared / "file", "the planter's text\n");
      ASSERT_EQ(chown((shared / "file").c_str(), w.planter, w.planter), 0);
      chmod((shared / "file").c_str(), 0666);
      const std::string where = "in the sticky, world-writable folder '%/" + std::string(w.folder) + "': ";
      const std::string uid = "(uid " + std::to_string(w.planter) + ") ";
      const std::string f = std::string(w.folder) + "/";
      cases.push_back({f + "link", w.writer,
                       "'%/" + f + "link' is a symbolic link of another user " + uid + where +
                           "it is not followed, nothing is written"});
      cases.push_back({f + "dirlink/out", w.writer,
                       "'%/" + f + "dirlink' is a symbolic link of another user " + uid + where +
                           "it is not followed, nothing is written"});
      cases.push_back(
          {f + "file", w.writer, "'%/" + f + "file' is a file of another user " + uid + where + "it is not written"});
    }
    // followed as the kernel follows them: a link of the folder's owner, a
    // link of another user in a folder that is not sticky
    const fs::path owners = SharedFolder(d.path / "owners", kNobody);
    LinkOf(kNobody, victim, owners / "link");
    fs::create_directory(d.path / "open");
    chmod((d.path / "open").c_str(), 0777);
    LinkOf(kNobody, victim, d.path / "open" / "link");
    cases.push_back({"owners/link", 0, ""});
    cases.push_back({"open/link", 0, ""});
  } else {
    std::cout << "[ info ] links and files of another user need root to be made\n";
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " written by uid " + std::to_string(c.writer));
    Spit(victim, "the victim's text\n");
    Spit(victims / "out", "the victim's text\n");
    if (Root()) {
      ASSERT_EQ(chown(victim.c_str(), kNobody, kNobody), 0);
      ASSERT_EQ(chown((victims / "out").c_str(), kNobody, kNobody), 0);
    }
    std::string error;
    {
      std::optional<unprivileged::Scope> as;
      if (c.writer != me)
        as.emplace();
      error = Write(d.path / c.name, "new text\n");
    }
    if (c.refusal.empty()) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(Slurp(victim), "new text\n");
      continue;
    }
    std::string expected = c.refusal;
    for (size_t at; (at = expected.find('%')) != std::string::npos;)
      expected.replace(at, 1, d.path.string());
    EXPECT_EQ(error, expected);
    EXPECT_EQ(Slurp(victim), "the victim's text\n");
    EXPECT_EQ(Slurp(victims / "out"), "the victim's text\n");
    EXPECT_EQ(Entries(victims), 1u);
  }
}

// Another user swaps a planted link and a file of his own in a loop
// (renameat2 RENAME_EXCHANGE) in a sticky, world-writable folder while root
// writes the name again and again: whatever stands there when the writer
// looks, nothing reaches the victim, root's own 0600 file.
TEST(OutputRule, SwappingALinkAndAFileNeverReachesTheVictim)
{
  if (!Root())
    GTEST_SKIP() << "another user's link needs root to be made";
  TempDir d;
  const fs::path victim = d.path / "victim";
  Spit(victim, "root's secret\n");
  chmod(victim.c_str(), 0600);
  const ino_t victimIno = InodeOf(victim);
  const fs::path shared = SharedFolder(d.path / "shared", 0);
  const fs::path out = shared / "MINUIT2.OUTPUT";

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t swapper = StartAsNobody([&]() {
    if (symlink(victim.c_str(), out.c_str()) != 0)
      return 2;
    const int fd = open((shared / "decoy").c_str(), O_CREAT | O_WRONLY, 0666);
    if (fd < 0 || write(fd, "nobody's\n", 9) != 9)
      return 3;
    close(fd);
    if (write(ready[1], "x", 1) != 1)
      return 4;
    for (;;)
      renameat2(AT_FDCWD, out.c_str(), AT_FDCWD, (shared / "decoy").c_str(), RENAME_EXCHANGE);
  });
  ASSERT_GT(swapper, 0);
  close(ready[1]);
  char c = 0;
  const bool started = read(ready[0], &c, 1) == 1;
  close(ready[0]);
  if (!started) {
    kill(swapper, SIGKILL);
    FAIL() << "the swapper did not start: " << WaitFor(swapper);
  }
  int written = 0;
  for (int i = 0; i < 500; ++i)
    written += Write(out, "root's report\n").empty() ? 1 : 0;
  kill(swapper, SIGKILL);
  WaitFor(swapper);

  EXPECT_EQ(written, 0);
  EXPECT_EQ(Slurp(victim), "root's secret\n");
  EXPECT_EQ(InodeOf(victim), victimIno);
  struct stat st {
  };
  ASSERT_EQ(stat(victim.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(Slurp(shared / "decoy").find("root's report"), std::string::npos);
  EXPECT_EQ(Entries(shared), 2u); // the link and the decoy, nothing of root's
}

// An input is the file read, known by its identity: no name of it (its own,
// a link, another hard link) is written over it, while a file of that name
// made later is no input. An input is written back only as read.
TEST(OutputRule, InputsAreKnownByIdentityNotByName)
{
  TempDir d;
  pxelo::FileState read;
  const fs::path in = d.path / "run.dat";
  Spit(in, "data\n");
  std::string text, error;
  ASSERT_TRUE(pxelo::ReadFileWithState(in.string(), text, &read, error)) << error;
  pxelo::RegisterInput(in.string());
  ASSERT_EQ(link(in.c_str(), (d.path / "hard.dat").c_str()), 0);
  fs::create_symlink("run.dat", d.path / "soft.dat");
  const std::string refusal = "would replace '" + in.string() + "', which the program read: it is not written";
  for (const char* name : {"run.dat", "hard.dat", "soft.dat"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(Write(d.path / name, "dump\n").find(refusal), std::string::npos);
    EXPECT_EQ(pxelo::InputReplacedBy((d.path / name).string()), in.string());
    std::string why;
    EXPECT_FALSE(pxelo::CheckOutputFile((d.path / name).string(), why));
  }
  EXPECT_EQ(Slurp(in), "data\n");
  EXPECT_EQ(Write(d.path / "other.dat", "dump\n"), "");
  // written back on purpose, as read (a new file in its place)
  fs::remove(d.path / "hard.dat");
  EXPECT_EQ(Write(in, "data and more\n", pxelo::OutputMode::Unchanged(read)), "");
  EXPECT_EQ(Slurp(in), "data and more\n");
  // the file now at the name was not read
  EXPECT_EQ(Write(in, "dump\n"), "");
  fileio::ForgetInputs();
}

// A new name is linked into place and never replaces what another program
// made meanwhile: OutputMode::New() leaves it and says so (the caller
// takes another name); a plain write replaces it only when the rule allows
// it (another fit's report, not a link planted meanwhile).
TEST(OutputRule, FilesMadeMeanwhileAreNotReplacedBlindly)
{
  TempDir d;
  const fs::path name = d.path / "same.root";
  {
    Spit(name, "first run\n");
    pxelo::PAtomicFile f;
    EXPECT_FALSE(f.Open(name.string(), pxelo::OutputMode::New()));
    EXPECT_TRUE(f.NameTaken());
    EXPECT_EQ(f.Error(), "'" + name.string() + "' exists already: it is not replaced");
    fs::remove(name);
  }
  {
    pxelo::PAtomicFile f;
    ASSERT_TRUE(f.Open(name.string(), pxelo::OutputMode::New())) << f.Error();
    ASSERT_TRUE(f.Write(std::string("second run\n")));
    Spit(name, "first run\n"); // the other conversion ends first
    EXPECT_FALSE(f.Commit());
    EXPECT_TRUE(f.NameTaken());
    EXPECT_EQ(Slurp(name), "first run\n");
    EXPECT_EQ(Entries(d.path), 1u);
    fs::remove(name);
  }
  {
    // another fit writes its report meanwhile: the later one stays
    pxelo::PAtomicFile f;
    ASSERT_TRUE(f.Open(name.string())) << f.Error();
    ASSERT_TRUE(f.Write(std::string("later report\n")));
    Spit(name, "earlier report\n");
    EXPECT_TRUE(f.Commit()) << f.Error();
    EXPECT_EQ(Slurp(name), "later report\n");
    EXPECT_EQ(Entries(d.path), 1u);
  }
  if (!Root())
    return;
  const fs::path victim = d.path / "victim";
  const fs::path shared = SharedFolder(d.path / "shared", 0);
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "a report that existed" : "a new report");
    const fs::path out = shared / "MINUIT2.OUTPUT";
    fs::remove(out);
    if (existed)
      Spit(out, "old report\n");
    Spit(victim, "the victim's text\n");
    pxelo::PAtomicFile f;
    ASSERT_TRUE(f.Open(out.string())) << f.Error();
    ASSERT_TRUE(f.Write(std::string("report\n")));
    fs::remove(out);
    LinkOf(kNobody, victim, out); // planted between the look and the commit
    EXPECT_FALSE(f.Commit());
    EXPECT_NE(f.Error().find("is a symbolic link of another user (uid 65534)"), std::string::npos) << f.Error();
    EXPECT_TRUE(fs::is_symlink(out));
    EXPECT_EQ(Slurp(victim), "the victim's text\n");
    EXPECT_EQ(Entries(shared), 1u);
  }
}

// A file read, held and written back is replaced only while it is still
// the file read with the text read: not after a change in place (even of
// the same size and time), a replacement by another file, a removal.
TEST(OutputRule, WriteBackOnlyOfTheFileAsRead)
{
  TempDir d;
  const fs::path file = d.path / "s.yfl";
  auto readBack = [&](pxelo::FileState& state) {
    std::string text, error;
    ASSERT_TRUE(pxelo::ReadFileWithState(file.string(), text, &state, error)) << error;
  };
  const struct {
    const char* change;
    std::function<void()> make;
  } cases[] = {
      {"none", [] {}},
      {"same size and time, other text",
       [&] {
         struct stat st {
         };
         stat(file.c_str(), &st);
         std::fstream(file, std::ios::in | std::ios::out | std::ios::binary) << "XX";
         const timespec times[2] = {st.st_atim, st.st_mtim};
         utimensat(AT_FDCWD, file.c_str(), times, 0);
       }},
      {"replaced by the same text",
       [&] {
         Spit(d.path / "new", Slurp(file));
         fs::rename(d.path / "new", file);
       }},
      {"removed", [&] { fs::remove(file); }},
  };
  for (const bool hardLink : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.change) + (hardLink ? ", written in place" : ""));
      fs::remove_all(d.path);
      fs::create_directories(d.path);
      Spit(file, "fitted values\n");
      if (hardLink)
        fs::create_hard_link(file, d.path / "other.yfl");
      pxelo::FileState state;
      readBack(state);
      c.make();
      const std::string before = fs::exists(file) ? Slurp(file) : "";
      pxelo::PAtomicFile f;
      const bool ok = f.Open(file.string(), pxelo::OutputMode::Unchanged(state)) &&
                      f.Write(std::string("step sizes\n")) && f.Commit();
      if (std::string(c.change) == "none") {
        ASSERT_TRUE(ok) << f.Error();
        EXPECT_EQ(Slurp(file), "step sizes\n");
        // and once more, with the state of what was written
        ASSERT_TRUE(f.State().known);
        EXPECT_EQ(Write(file, "again\n", pxelo::OutputMode::Unchanged(f.State())), "");
        EXPECT_NE(Write(file, "stale\n", pxelo::OutputMode::Unchanged(state)), ""); // no longer as read
        continue;
      }
      EXPECT_FALSE(ok);
      EXPECT_TRUE(f.Changed()) << f.Error();
      EXPECT_NE(f.Error().find(fs::exists(file) ? "changed since it was read" : "was removed since it was read"),
                std::string::npos)
          << f.Error();
      EXPECT_EQ(fs::exists(file) ? Slurp(file) : "", before);
    }
  }
}

// A writer killed between linking its new file under the hidden name and
// renaming it over the target leaves that file: the next write of the same
// file removes such files, which no writer locks any more, and only those.
TEST(OutputRule, LeftoversOfKilledWritersAreRemovedByTheNextWrite)
{
  TempDir d;
  const fs::path file = d.path / "s.yfl";
  Spit(file, "old\n");
  Spit(d.path / "victim", "victim\n");
  const std::vector<std::pair<std::string, bool>> hidden = {
      {".s.yfl.tmp0", true},      // left by a killed writer
      {".s.yfl.tmp7", true},      // another one
      {".s.yfl.tmp1", false},     // a writer still at work holds it
      {".t.yfl.tmp0", false},     // a leftover of another file
      {".s.yfl.tmp0~", false},    // no such name
      {".s.yfl.tmp0.bak", false}, // no such name
  };
  for (const auto& h : hidden)
    Spit(d.path / h.first, "a whole new s.yfl\n");
  fs::create_symlink(d.path / "victim", d.path / ".s.yfl.tmp2"); // never followed
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t running = fork();
  if (running == 0) {
    const int fd = open((d.path / ".s.yfl.tmp1").c_str(), O_RDONLY);
    flock(fd, LOCK_EX);
    (void)!write(ready[1], "x", 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(Write(file, "new\n"), "");
  EXPECT_EQ(Write(file, "newer\n"), ""); // a replacement, through a slot of its own
  kill(running, SIGKILL);
  WaitFor(running);
  close(ready[0]);
  close(ready[1]);
  for (const auto& h : hidden)
    EXPECT_EQ(fs::exists(d.path / h.first), !h.second) << h.first;
  EXPECT_TRUE(fs::is_symlink(d.path / ".s.yfl.tmp2"));
  EXPECT_EQ(Slurp(d.path / "victim"), "victim\n");
  EXPECT_EQ(Slurp(file), "newer\n");
}

// Names up to the file system's limit of 255 bytes are written, replaced
// and written in place under their own name: the hidden names beside them
// and the kept old text stay within the limit.
TEST(OutputRule, LongNamesAreWrittenUnderTheirOwnName)
{
  TempDir d;
  const fs::path scratch = d.path / "scratch";
  fs::create_directory(scratch);
  setenv("TMPDIR", scratch.c_str(), 1);
  std::string utf8;
  while (utf8.size() + 2 <= 250)
    utf8 += "\xc3\xa9"; // é
  utf8 += ".yfl";       // 254 bytes, a sequence at the cut
  const std::vector<std::string> names = {std::string(240, 'a') + ".yfl", std::string(246, 'b') + ".yfl",
                                          std::string(251, 'c') + ".yfl", utf8};
  for (const auto& n : names) {
    SCOPED_TRACE(std::to_string(n.size()) + " bytes");
    const fs::path dir = d.path / ("d" + std::to_string(n.size()) + n.substr(0, 1));
    fs::create_directory(dir);
    const fs::path file = dir / n;
    EXPECT_EQ(Write(file, "new\n"), "");
    EXPECT_EQ(Write(file, "replaced\n"), "");
    fs::create_hard_link(file, dir / "other");
    EXPECT_EQ(Write(file, "in place\n"), "");
    EXPECT_EQ(Slurp(dir / "other"), "in place\n");
    EXPECT_EQ(Entries(dir), 2u);
    EXPECT_EQ(Entries(scratch), 0u);
  }
  unsetenv("TMPDIR");
}

// A write in place cannot be atomic: killed while the new text goes over
// the old one, it leaves the file torn and the old text in
// "$TMPDIR/.<name>.old<pid>_<n>", as the README says, from where it is
// copied back. A write in place that ends well leaves no copy.
TEST(OutputRule, KilledWriteInPlaceLeavesTheOldTextWhereTheReadmeSays)
{
  TempDir d;
  const fs::path scratch = d.path / "scratch";
  fs::create_directory(scratch);
  const fs::path file = d.path / "run.yfl";
  const std::string old(100000, 'o');
  std::string readme;
  {
    std::ifstream in(std::string(XELO_TEST_DATA_DIR) + "/../../README.md");
    std::stringstream s;
    s << in.rdbuf();
    readme = s.str();
  }
  EXPECT_NE(readme.find("$TMPDIR/.<name>.old<pid>_<n>"), std::string::npos);

  bool killedInTime = false;
  for (size_t megabytes = 64; megabytes <= 1024 && !killedInTime; megabytes *= 4) {
    Spit(file, old);
    fs::remove(d.path / "other");
    fs::create_hard_link(file, d.path / "other"); // written in place
    const pid_t writer = fork();
    if (writer == 0) {
      setenv("TMPDIR", scratch.c_str(), 1);
      pxelo::PAtomicFile f;
      const std::string chunk(1 << 20, 'n');
      bool ok = f.Open(file.string());
      for (size_t i = 0; ok && i < megabytes; ++i)
        ok = f.Write(chunk);
      _exit(ok && f.Commit() ? 0 : 1);
    }
    const std::string kept = ".run.yfl.old" + std::to_string(writer) + "_";
    fs::path copy;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (copy.empty() && waitpid(writer, nullptr, WNOHANG) == 0 && std::chrono::steady_clock::now() < until) {
      for (const auto& e : fs::directory_iterator(scratch)) {
        std::error_code ec;
        if (e.path().filename().string().rfind(kept, 0) == 0 && fs::file_size(e.path(), ec) == old.size())
          copy = e.path();
      }
    }
    if (copy.empty()) {
      WaitFor(writer);
      continue; // ended before it could be killed: more to write
    }
    kill(writer, SIGKILL);
    WaitFor(writer);
    killedInTime = true;
    EXPECT_EQ(Slurp(copy), old);
    fs::copy_file(copy, file, fs::copy_options::overwrite_existing); // as the README says
    EXPECT_EQ(Slurp(file), old);
    EXPECT_EQ(Slurp(d.path / "other"), old);
    fs::remove(copy);
  }
  EXPECT_TRUE(killedInTime);

  setenv("TMPDIR", scratch.c_str(), 1);
  EXPECT_EQ(Write(file, "new\n"), "");
  unsetenv("TMPDIR");
  EXPECT_EQ(Slurp(d.path / "other"), "new\n");
  EXPECT_EQ(Entries(scratch), 0u);
}
