// xelofit and the files around a fit: two fits in one directory, full
// disks, outputs that would replace an input, permission bits, links and
// names, the watchdog over the reading, two fits of one fit description,
// pipes and links planted in shared folders.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ProcessUtil.h"
#include "rootio/TFile.h"
#include "rootio/TH1.h"

using namespace proc;

namespace
{

const std::string kXelofit = XELOFIT_BIN;

mode_t ModeOf(const std::string& path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The status of pid once it ended, or "timeout" (the process is killed)
// when it runs longer than seconds.
int WaitAtMost(pid_t pid, double seconds, bool& timedOut)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  timedOut = false;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid)
      return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  timedOut = true;
  kill(pid, SIGKILL);
  return Wait(pid);
}

constexpr int kExitOutput = 256 - 13;

} // namespace

// Two fits running at the same time in one directory: the longer one saves
// its report and goes on (MINOS), the other one starts then, saves and ends
// meanwhile. Each keeps its own report and its own "-k" copies.
TEST(XelofitFiles, TwoFitsInOneDirectoryKeepTheirOwnReports)
{
  const std::string dir = TempDir("twofits");
  MakeExample(dir, "slow", {"--histos", "3", "--bins", "4000", "--seed", "3", "--commands", "MIGRAD\nSAVE\nMINOS\n"});
  MakeExample(dir, "fast", {"--histos", "2", "--bins", "2000", "--seed", "5", "--commands", "MIGRAD\nSAVE\n"});
  const pid_t slow = Start({kXelofit, "slow.yfl", "-k", "-u", "1"}, dir, dir + "/slow.txt");
  while (!fs::exists(dir + "/MINUIT2.OUTPUT") && waitpid(slow, nullptr, WNOHANG) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const pid_t fast = Start({kXelofit, "fast.yfl", "-k", "-u", "1"}, dir, dir + "/fast.txt");
  ASSERT_EQ(Wait(fast), 0) << Slurp(dir + "/fast.txt");
  ASSERT_EQ(Wait(slow), 0) << Slurp(dir + "/slow.txt");

  for (const std::string name : {"slow", "fast"}) {
    SCOPED_TRACE(name);
    const std::string report = Slurp(dir + "/" + name + "-mn2.output");
    EXPECT_NE(report.find(" xelofit MINUIT2 output file from " + name + ".yfl - "), std::string::npos)
        << report.substr(0, 300);
    EXPECT_EQ(report.find(name == "slow" ? "fast.yfl" : "slow.yfl"), std::string::npos);
    // the copy's parameters are the fit's own: the first parameter's value
    // in the report is the one written back into the fit description
    const std::vector<Param> params = ReadParams(Slurp(dir + "/" + name + ".yfl"));
    ASSERT_FALSE(params.empty());
    EXPECT_NE(report.find(" " + params[0].name + " "), std::string::npos);
    rootio::TFile root;
    ASSERT_TRUE(root.Open(dir + "/" + name + "-mn2.root").ok());
    std::unique_ptr<rootio::TH2D> hcorr;
    ASSERT_TRUE(root.GetObject("hcorr", hcorr).ok());
    EXPECT_NE(hcorr->GetTitle().find("Correlation Matrix for " + name + ".yfl - "), std::string::npos)
        << hcorr->GetTitle();
    EXPECT_NE(Slurp(dir + "/" + name + ".yfl").find("chisq = "), std::string::npos);
  }
  // the shared report is the last one written, whole
  EXPECT_EQ(Slurp(dir + "/MINUIT2.OUTPUT"), Slurp(dir + "/fast-mn2.output"));
}

// Reports, kept copies and dumps that cannot be written (a device, which
// is no regular file) give a message and a non-zero status; the fit
// description still gets the results.
TEST(XelofitFiles, FullDeviceGivesMessageAndStatus)
{
  if (!fs::exists("/dev/full"))
    GTEST_SKIP() << "no /dev/full";
  const struct {
    const char* link; // linked to /dev/full
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"MINUIT2.OUTPUT", {}, "couldn't write MINUIT2.OUTPUT file: '/dev/full' is a device, not a regular file"},
      {"MINUIT2.root", {}, "couldn't write MINUIT2.root: '/dev/full' is a device, not a regular file"},
      {"tf-mn2.output", {"-k"}, "the report copy '/dev/full' is a device, not a regular file"},
      {"tf_0.dat", {"--dump", "ascii"}, "the dump file '/dev/full' is a device, not a regular file"},
      {"tf.root", {"--dump", "root"}, "the dump file '/dev/full' is a device, not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    const std::string dir = TempDir(std::string("full_") + c.link);
    MakeExample(dir, "tf", {"--histos", "2", "--bins", "2000", "--commands", "MIGRAD\nHESSE\nSAVE\n"});
    fs::create_symlink("/dev/full", dir + "/" + c.link);
    std::vector<std::string> args = {kXelofit, "tf.yfl", "-u", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string out;
    EXPECT_EQ(proc::Run(args, dir, &out), kExitOutput) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_TRUE(fs::is_symlink(dir + "/" + c.link));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_NE(Slurp(dir + "/tf.yfl").find("chisq = "), std::string::npos);
  }
}

// A dump never replaces a file the fit read: a ROOT run named like its fit
// description, or a data file reached through a link named like a dump.
TEST(XelofitFiles, DumpNeverReplacesAFileTheFitRead)
{
  {
    const std::string dir = TempDir("dumproot");
    MakeExample(dir, "tf", {"--format", "root-npp", "--histos", "2", "--bins", "2000", "--commands", "MIGRAD\n"});
    const std::string data = Slurp(dir + "/tf.root");
    std::string out;
    EXPECT_EQ(proc::Run({kXelofit, "tf.yfl", "-u", "1", "--dump", "root"}, dir, &out), kExitOutput) << out;
    EXPECT_NE(out.find("the dump file tf.root would replace"), std::string::npos) << out;
    EXPECT_EQ(Slurp(dir + "/tf.root"), data);
    // the run can be read again
    EXPECT_EQ(proc::Run({kXelofit, "tf.yfl", "-u", "1", "-c"}, dir, &out), 0) << out;
  }
  {
    const std::string dir = TempDir("dumpascii");
    MakeExample(dir, "tf", {"--histos", "2", "--bins", "2000", "--commands", "MIGRAD\n"});
    const std::string data = Slurp(dir + "/tf.bin");
    fs::create_symlink("tf.bin", dir + "/tf_1.dat");
    std::string out;
    EXPECT_EQ(proc::Run({kXelofit, "tf.yfl", "-u", "1", "-c", "--dump", "ascii"}, dir, &out), kExitOutput) << out;
    EXPECT_NE(out.find("the dump file tf_1.dat would replace"), std::string::npos) << out;
    EXPECT_EQ(Slurp(dir + "/tf.bin"), data);
    EXPECT_FALSE(fs::exists(dir + "/tf_0.dat")); // refused as a whole
  }
}

// The rewrite keeps what the user set: the fit description's own mode, a
// link to it, a name with ".yfl" twice; new files get the umask's mode.
TEST(XelofitFiles, RewriteKeepsModesLinksAndNames)
{
  const std::string dir = TempDir("modes");
  const std::string yfl = MakeExample(dir, "tf", {"--histos", "2", "--bins", "2000", "--commands", "MIGRAD\nSAVE\n"});
  const std::string before = Slurp(yfl);
  chmod(yfl.c_str(), 0600);
  std::string out;
  ASSERT_EQ(proc::Run({kXelofit, "tf.yfl", "-u", "1", "--dump", "root"}, dir, &out), 0) << out;
  EXPECT_EQ(ModeOf(yfl), 0600u);
  EXPECT_EQ(Slurp(dir + "/tf.ybak"), before);
  const mode_t mask = umask(0);
  umask(mask);
  for (const char* made : {"MINUIT2.OUTPUT", "MINUIT2.root", "tf.root"})
    EXPECT_EQ(ModeOf(dir + "/" + made), 0666u & ~mask) << made;

  // through a link: the target gets the results, the link stays
  fs::copy_file(dir + "/tf.ybak", dir + "/real.yfl");
  fs::create_symlink("real.yfl", dir + "/link.yfl");
  ASSERT_EQ(proc::Run({kXelofit, "link.yfl", "-u", "1"}, dir, &out), 0) << out;
  EXPECT_TRUE(fs::is_symlink(dir + "/link.yfl"));
  EXPECT_NE(StatisticBlock(Slurp(dir + "/real.yfl")).find("chisq = "), std::string::npos);
  EXPECT_EQ(Slurp(dir + "/link.ybak"), before);

  // ".yfl" twice in the name
  fs::copy_file(dir + "/tf.ybak", dir + "/x.yfl.yfl");
  ASSERT_EQ(proc::Run({kXelofit, "x.yfl.yfl", "-u", "1"}, dir, &out), 0) << out;
  EXPECT_NE(StatisticBlock(Slurp(dir + "/x.yfl.yfl")).find("chisq = "), std::string::npos);
  EXPECT_EQ(Slurp(dir + "/x.yfl.ybak"), before);
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find("__temp"), std::string::npos) << e.path();
}

// A fit by an unprivileged user (setpriv from root) on a fit description in
// a folder the user cannot write to (the files are writable) with another
// hard link: the results and the copy go into those very files, the link
// shows the results. (Replacing them once failed in that folder.)
TEST(XelofitFiles, RewriteByAnUnprivilegedUserWritesInPlace)
{
  const bool root = geteuid() == 0;
  const std::string setpriv = "/usr/bin/setpriv";
  if (root && access(setpriv.c_str(), X_OK) != 0)
    GTEST_SKIP() << "no " << setpriv << " to run the fit as nobody";
  const std::string dir = TempDir("unprivileged");
  const std::string work = dir + "/work", shared = dir + "/shared";
  fs::create_directories(work);
  fs::create_directories(shared);
  MakeExample(work, "tf", {"--histos", "2", "--bins", "2000", "--commands", "MIGRAD\nSAVE\n"});
  const std::string yfl = shared + "/tf.yfl";
  fs::rename(work + "/tf.yfl", yfl);
  const std::string before = Slurp(yfl);
  fs::copy_file(yfl, shared + "/tf.ybak");
  ASSERT_EQ(link(yfl.c_str(), (shared + "/other.yfl").c_str()), 0);
  chmod(yfl.c_str(), 0666);
  chmod((shared + "/tf.ybak").c_str(), 0666);
  chmod(dir.c_str(), 0755);
  if (root) {
    for (const auto& e : fs::recursive_directory_iterator(work))
      ASSERT_EQ(chown(e.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(work.c_str(), 65534, 65534), 0);
  }
  chmod(shared.c_str(), 0555);
  struct stat st {
  };
  ASSERT_EQ(stat(yfl.c_str(), &st), 0);
  const ino_t ino = st.st_ino;

  std::vector<std::string> args = {kXelofit, yfl, "-u", "1"};
  if (root)
    args.insert(args.begin(), {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
  std::string out;
  const int rc = proc::Run(args, work, &out);
  chmod(shared.c_str(), 0755);
  if (root && out.find("Permission denied") != std::string::npos && out.find("xelofit") == std::string::npos)
    GTEST_SKIP() << "nobody cannot reach the program: " << out;
  ASSERT_EQ(rc, 0) << out;
  EXPECT_NE(StatisticBlock(Slurp(yfl)).find("chisq = "), std::string::npos) << Slurp(yfl);
  EXPECT_EQ(Slurp(shared + "/tf.ybak"), before);
  EXPECT_EQ(Slurp(shared + "/other.yfl"), Slurp(yfl));
  ASSERT_EQ(stat(yfl.c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, ino);
  EXPECT_EQ(st.st_nlink, 2u);
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(shared))
    entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 3u); // nothing left beside them
}

// A ".ybak" copy that would be the fit description itself (its own name,
// or a link to it) is refused before anything is written: exit -6, the fit
// description as it was.
TEST(XelofitFiles, CopyThatIsTheFitDescriptionIsRefused)
{
  const std::string dir = TempDir("selfcopy");
  const std::string yfl = MakeExample(dir, "tf", {"--histos", "2", "--bins", "2000", "--commands", "MIGRAD\n"});
  const std::string before = Slurp(yfl);
  const std::string sub = dir + "/d.yfl";
  fs::create_directories(sub);
  fs::copy_file(yfl, sub + "/tf.ybak");
  fs::copy_file(dir + "/tf.bin", sub + "/tf.bin");
  fs::create_symlink("tf.yfl", dir + "/tf.ybak");
  const struct {
    std::string cwd, arg, file;
  } cases[] = {
      {sub, sub + "/tf.ybak", sub + "/tf.ybak"}, // no ".yfl" in the file name: the copy is itself
      {dir, "tf.yfl", yfl},                      // the copy a link to it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    std::string out;
    EXPECT_EQ(proc::Run({kXelofit, c.arg, "-u", "1"}, c.cwd, &out), 256 - 6) << out;
    EXPECT_NE(out.find(">> xelofit **ERROR** couldn't generate ybak-file name"), std::string::npos) << out;
    EXPECT_EQ(out.find(">> swapping yfl-, ybak-file ..."), std::string::npos) << out;
    EXPECT_EQ(Slurp(c.file), before);
  }
  EXPECT_TRUE(fs::is_symlink(dir + "/tf.ybak"));
}

// The watchdog covers the reading: a data file that never delivers (a pipe
// nobody writes to) is ended by the timeout.
TEST(XelofitFiles, WatchdogCoversTheReadingOfTheData)
{
  const std::string dir = TempDir("stuck");
  MakeExample(dir, "tf", {"--histos", "2", "--bins", "2000", "--commands", "MIGRAD\n"});
  fs::remove(dir + "/tf.bin");
  ASSERT_EQ(mkfifo((dir + "/tf.bin").c_str(), 0644), 0);
  const pid_t pid = Start({kXelofit, "tf.yfl", "--timeout", "1"}, dir, dir + "/out.txt");
  bool timedOut = false;
  EXPECT_EQ(WaitAtMost(pid, 60.0, timedOut), -SIGKILL);
  EXPECT_FALSE(timedOut) << "the watchdog did not end the stuck read";
  EXPECT_NE(Slurp(dir + "/out.txt").find(">> **FATAL ERROR** xelofit_timeout for task pid="), std::string::npos);
}

namespace
{

// Whether pid holds a flock() lock (a line of /proc/locks).
bool HoldsFileLock(pid_t pid)
{
  std::istringstream in(Slurp("/proc/locks"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string no, kind, advisory, mode;
    pid_t holder = 0;
    if (l >> no >> kind >> advisory >> mode >> holder && kind == "FLOCK" && holder == pid)
      return true;
  }
  return false;
}

} // namespace

// Two fits of one fit description at the same moment: the second refuses
// with a message and a status of its own; the first keeps its result (the
// fit result in the fit description, the start values in the ".ybak").
// The first is held still once it has its lock, so that both surely
// overlap. On a loaded machine the first fit may end before it is seen
// holding its lock: it is then started again on a fresh file.
TEST(XelofitFiles, SecondFitOfOneFitDescriptionIsRefused)
{
  if (!fs::exists("/proc/locks"))
    GTEST_SKIP() << "no /proc/locks to see the lock";
  const std::string dir = TempDir("twice");
  std::string yfl, start;
  pid_t first = -1;
  bool locked = false;
  for (int attempt = 0; attempt < 5 && !locked; ++attempt) {
    yfl = MakeExample(dir, "s", {"--histos", "4", "--bins", "8000", "--commands", "MIGRAD\nHESSE\nMINOS\nSAVE\n"});
    fs::remove(dir + "/s.ybak");
    start = Slurp(yfl);
    first = Start({kXelofit, "s.yfl", "--dump", "ascii", "-u", "1"}, dir, dir + "/first.txt");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(locked = HoldsFileLock(first)) && std::chrono::steady_clock::now() < until &&
           waitpid(first, nullptr, WNOHANG) == 0)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (locked)
      kill(first, SIGSTOP);
    else
      Wait(first);
  }
  ASSERT_TRUE(locked) << "the first fit never held a lock on s.yfl\n" << Slurp(dir + "/first.txt");

  std::string out;
  const int second = proc::Run({kXelofit, "s.yfl", "--dump", "ascii", "-u", "1"}, dir, &out);
  kill(first, SIGCONT);
  EXPECT_EQ(second, 256 - 14) << out;
  EXPECT_NE(out.find(">> xelofit **ERROR** s.yfl is locked by another program that fits or rewrites it; nothing "
                     "is done."),
            std::string::npos)
      << out;
  ASSERT_EQ(Wait(first), 0) << Slurp(dir + "/first.txt");
  EXPECT_NE(StatisticBlock(Slurp(yfl)).find("chisq = "), std::string::npos) << Slurp(yfl);
  EXPECT_EQ(Slurp(dir + "/s.ybak"), start);
  EXPECT_TRUE(fs::exists(dir + "/s_0.dat"));
  // afterwards the next fit runs
  EXPECT_EQ(proc::Run({kXelofit, "s.yfl", "-u", "1"}, dir, &out), 0) << out;
}

// An output that is a pipe is refused at once with a message (the watchdog
// would otherwise end the blocked fit).
TEST(XelofitFiles, PipeAsOutputIsRefusedNotWaitedFor)
{
  const struct {
    const char* pipe;
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {"tf.ybak", {}, 256 - 7, "**ERROR** 'tf.ybak' is a named pipe, not a regular file: it is not written."},
      {"MINUIT2.OUTPUT", {}, kExitOutput, "couldn't write MINUIT2.OUTPUT file: 'MINUIT2.OUTPUT' is a named pipe"},
      {"tf_0.dat", {"--dump", "ascii"}, kExitOutput, "the dump file 'tf_0.dat' is a named pipe"},
      {"tf-mn2.root", {"-k"}, kExitOutput, "the report copy 'tf-mn2.root' is a named pipe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pipe);
    const std::string dir = TempDir(std::string("pipe_") + c.pipe);
    const std::string yfl =
        MakeExample(dir, "tf", {"--histos", "2", "--bins", "2000", "--commands", "MIGRAD\nHESSE\nSAVE\n"});
    ASSERT_EQ(mkfifo((dir + "/" + c.pipe).c_str(), 0644), 0);
    std::vector<std::string> args = {kXelofit, "tf.yfl", "-u", "1", "--timeout", "20"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    bool timedOut = false;
    const int status = WaitAtMost(Start(args, dir, dir + "/out.txt"), 60.0, timedOut);
    const std::string out = Slurp(dir + "/out.txt");
    EXPECT_EQ(status, c.status) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_TRUE(fs::is_fifo(dir + "/" + c.pipe));
  }
}

// A link that another user planted in a sticky, world-writable folder under
// the name of an output is not followed: the victim stays as it was, the
// run says so and ends non-zero. A link the caller made there is followed,
// as the kernel follows it. (Run as root, the link made as "nobody".)
TEST(XelofitFiles, PlantedLinkInSharedFolderIsNotFollowed)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "not run as root: no link of another user can be made here";
  const std::string top = TempDir("planted");
  const std::string victim = top + "/victim";
  const struct {
    const char* link;
    bool byOther; // made by "nobody", else by the caller
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {"MINUIT2.OUTPUT",
       true,
       {},
       kExitOutput,
       "couldn't write MINUIT2.OUTPUT file: 'MINUIT2.OUTPUT' is a symbolic link of another user (uid 65534) in the "
       "sticky, world-writable folder"},
      {"MINUIT2.root", true, {}, kExitOutput, "couldn't write MINUIT2.root: 'MINUIT2.root' is a symbolic link"},
      {"tf.ybak", true, {}, 256 - 7, "**ERROR** 'tf.ybak' is a symbolic link of another user (uid 65534)"},
      {"tf_0.dat", true, {"--dump", "ascii"}, kExitOutput, "the dump file 'tf_0.dat' is a symbolic link"},
      {"tf.root", true, {"--dump", "root"}, kExitOutput, "the dump file 'tf.root' is a symbolic link"},
      {"tf-mn2.output", true, {"-k"}, kExitOutput, "the report copy 'tf-mn2.output' is a symbolic link"},
      {"tf_0.dat", false, {"--dump", "ascii"}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.link) + (c.byOther ? " (nobody's)" : " (own)"));
    const std::string shared = top + "/shared";
    fs::remove_all(shared);
    fs::create_directories(shared);
    chmod(shared.c_str(), 01777);
    MakeExample(shared, "tf", {"--histos", "2", "--bins", "2000", "--commands", "MIGRAD\nHESSE\nSAVE\n"});
    std::ofstream(victim, std::ios::trunc) << "the victim's own text\n";
    const std::string link = shared + "/" + c.link;
    std::string out;
    if (c.byOther) {
      const int made = proc::Run(
          {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/bin/ln", "-s", victim, link},
          shared, &out);
      struct stat st;
      if (made != 0 || lstat(link.c_str(), &st) != 0 || st.st_uid != 65534)
        GTEST_SKIP() << "cannot drop to the user nobody (uid 65534) with setpriv to plant the link: " << out;
    } else {
      fs::create_symlink(victim, link);
    }
    std::vector<std::string> args = {kXelofit, "tf.yfl", "-u", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(proc::Run(args, shared, &out), c.status) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_TRUE(fs::is_symlink(link));
    if (c.byOther)
      EXPECT_EQ(Slurp(victim), "the victim's own text\n");
    else
      EXPECT_NE(Slurp(victim).find("% number of data values = "), std::string::npos);
  }
}

// The fit's reports never replace a file it read, whatever name leads
// there: "MINUIT2.OUTPUT" as a hard link of the fit description, a
// XeloRoot data file named "MINUIT2.root". The fit description gets the
// results and its copy the text before the fit; the data stay readable.
// (The report once ended in the fit description and its copy, and the
// correlation report over the data.)
TEST(XelofitFiles, ReportsNeverReplaceAFileTheFitRead)
{
  {
    const std::string dir = TempDir("report_yfl");
    const std::string yfl =
        MakeExample(dir, "tf", {"--histos", "2", "--bins", "2000", "--commands", "MIGRAD\nHESSE\nSAVE\n"});
    const std::string before = Slurp(yfl);
    ASSERT_EQ(link(yfl.c_str(), (dir + "/MINUIT2.OUTPUT").c_str()), 0);
    std::string out;
    EXPECT_EQ(proc::Run({kXelofit, "tf.yfl", "-u", "1"}, dir, &out), kExitOutput) << out;
    EXPECT_NE(out.find("couldn't write MINUIT2.OUTPUT file: 'MINUIT2.OUTPUT' would replace 'tf.yfl', which the "
                       "program read: it is not written"),
              std::string::npos)
        << out;
    const std::string fitted = Slurp(yfl);
    EXPECT_NE(StatisticBlock(fitted).find("chisq = "), std::string::npos) << fitted.substr(0, 400);
    EXPECT_EQ(fitted.find("MINUIT2 output file"), std::string::npos);
    EXPECT_EQ(Slurp(dir + "/tf.ybak"), before);
  }
  {
    const std::string dir = TempDir("report_root");
    MakeExample(dir, "MINUIT2",
                {"--format", "root-npp", "--histos", "2", "--bins", "2000", "--commands", "MIGRAD\nHESSE\nSAVE\n"});
    const std::string data = Slurp(dir + "/MINUIT2.root");
    std::string out;
    EXPECT_EQ(proc::Run({kXelofit, "MINUIT2.yfl", "-u", "1"}, dir, &out), kExitOutput) << out;
    EXPECT_NE(out.find("couldn't write MINUIT2.root: 'MINUIT2.root' would replace"), std::string::npos) << out;
    EXPECT_EQ(Slurp(dir + "/MINUIT2.root"), data);
    EXPECT_EQ(proc::Run({kXelofit, "MINUIT2.yfl", "-u", "1", "-c"}, dir, &out), 0) << out;
  }
}

// Another user swaps a link to root's 0600 file and a file of his own under
// the name "MINUIT2.OUTPUT" in a loop (renameat2 RENAME_EXCHANGE) in a
// sticky, world-writable folder while root fits there 30 times: every fit
// refuses the report, the victim is never written. (Run as root; the
// swapper as nobody. Such a fit once wrote the victim in 39 of 100 fits.)
TEST(XelofitFiles, SwappingAPlantedLinkAndAFileDuringThirtyFits)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "not run as root: no link of another user can be made here";
  const std::string top = TempDir("race");
  const std::string victim = top + "/victim";
  std::ofstream(victim, std::ios::trunc) << "root's own text\n";
  chmod(victim.c_str(), 0600);
  struct stat before {
  };
  ASSERT_EQ(stat(victim.c_str(), &before), 0);
  const std::string shared = top + "/shared";
  fs::create_directories(shared);
  chmod(top.c_str(), 0755);
  chmod(shared.c_str(), 01777);
  MakeExample(shared, "tf", {"--histos", "2", "--bins", "1000", "--commands", "MIGRAD\nSAVE\n"});
  const std::string out = shared + "/MINUIT2.OUTPUT", decoy = shared + "/decoy";

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t swapper = fork();
  if (swapper == 0) {
    close(ready[0]);
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0 ||
        symlink(victim.c_str(), out.c_str()) != 0)
      _exit(2);
    const int fd = open(decoy.c_str(), O_CREAT | O_WRONLY, 0666);
    if (fd < 0 || write(fd, "nobody's\n", 9) != 9 || close(fd) != 0 || write(ready[1], "x", 1) != 1)
      _exit(3);
    for (;;)
      renameat2(AT_FDCWD, out.c_str(), AT_FDCWD, decoy.c_str(), RENAME_EXCHANGE);
  }
  ASSERT_GT(swapper, 0);
  close(ready[1]);
  char c = 0;
  const bool started = read(ready[0], &c, 1) == 1;
  close(ready[0]);
  if (!started) {
    kill(swapper, SIGKILL);
    Wait(swapper);
    FAIL() << "the swapper did not start";
  }
  int refused = 0;
  for (int fit = 0; fit < 30; ++fit) {
    std::string log;
    const int status = proc::Run({kXelofit, "tf.yfl", "-u", "1"}, shared, &log);
    refused += status == kExitOutput && log.find("couldn't write MINUIT2.OUTPUT file: '") != std::string::npos;
  }
  kill(swapper, SIGKILL);
  Wait(swapper);
  EXPECT_EQ(refused, 30);
  struct stat after {
  };
  ASSERT_EQ(stat(victim.c_str(), &after), 0);
  EXPECT_EQ(Slurp(victim), "root's own text\n");
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  for (const std::string& name : {out, decoy})
    EXPECT_EQ(fs::is_symlink(name) ? std::string() : Slurp(name).substr(0, 9),
              fs::is_symlink(name) ? "" : "nobody's\n");
}

// The swap's second write fails when the fit description cannot be
// replaced (immutable, chattr +i): the fit result stays in the ".ybak" copy
// and the message says so. (The copy once held the old text again, so the
// result was in neither file.)
TEST(XelofitFiles, ImmutableFitDescriptionKeepsTheResultInTheCopy)
{
  const std::string dir = TempDir("immutable");
  const std::string yfl =
      MakeExample(dir, "tf", {"--histos", "2", "--bins", "2000", "--commands", "MIGRAD\nHESSE\nSAVE\n"});
  const std::string before = Slurp(yfl);
  std::string out;
  if (proc::Run({"/usr/bin/chattr", "+i", yfl}, dir, &out) != 0)
    GTEST_SKIP() << "no immutable files here (needs root and a file system that has them): " << out;
  const int status = proc::Run({kXelofit, "tf.yfl", "-u", "1"}, dir, &out);
  std::string ignored;
  proc::Run({"/usr/bin/chattr", "-i", yfl}, dir, &ignored);
  EXPECT_EQ(status, 256 - 12) << out;
  EXPECT_NE(out.find("the fit result is kept in tf.ybak, tf.yfl holds the text it had before"), std::string::npos)
      << out;
  EXPECT_EQ(Slurp(yfl), before);
  EXPECT_NE(StatisticBlock(Slurp(dir + "/tf.ybak")).find("chisq = "), std::string::npos);
}

// A fit description whose name is 250 bytes long is fitted and written
// back under its own name: the temporary names beside it stay within the
// file system's 255 bytes. (It once ended with -7.)
TEST(XelofitFiles, LongNameOfTheFitDescription)
{
  const std::string dir = TempDir("longname");
  const std::string name(246, 'n');
  const std::string yfl =
      MakeExample(dir, name, {"--histos", "2", "--bins", "2000", "--commands", "MIGRAD\nHESSE\nSAVE\n"});
  const std::string before = Slurp(yfl);
  std::string out;
  EXPECT_EQ(proc::Run({kXelofit, name + ".yfl", "-u", "1"}, dir, &out), 0) << out;
  EXPECT_NE(StatisticBlock(Slurp(yfl)).find("chisq = "), std::string::npos);
  EXPECT_EQ(Slurp(dir + "/" + name + ".ybak"), before);
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_NE(e.path().filename().string().rfind("." + name, 0), 0u) << e.path(); // no temporary file left
}
