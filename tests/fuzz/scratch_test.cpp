// The scratch folder of the fuzz targets, on convert_qht_fuzz (which writes
// a file, reads it back and aborts when it differs): a file that an earlier
// process of the same pid left in the shared temporary folder is never
// read, and the target's folder goes when the target is killed.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace
{

const std::string kSeeds = std::string(XELO_TEST_DATA_DIR) + "/convert/qht";

std::string FreshTmp(const std::string& name)
{
  const std::string dir = testing::TempDir() + "fuzz_scratch_" + name + "_" + std::to_string(::getpid());
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The target with TMPDIR=tmp and the arguments; prepare runs in the child
// before the program replaces it (same pid).
pid_t Start(const std::string& tmp, const std::vector<std::string>& args, const std::function<void()>& prepare = {})
{
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("TMPDIR", tmp.c_str(), 1);
    if (prepare)
      prepare();
    std::vector<char*> argv{const_cast<char*>(QHT_FUZZ_BIN)};
    for (const std::string& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(QHT_FUZZ_BIN, argv.data());
    ::_exit(127);
  }
  return pid;
}

int Wait(pid_t pid)
{
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

std::string Listing(const std::string& dir)
{
  std::string s;
  for (const auto& e : fs::directory_iterator(dir))
    s += e.path().filename().string() + " ";
  return s;
}

// Polls until done() holds or a generous watchdog runs out.
bool Eventually(const std::function<bool()>& done)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

} // namespace

TEST(FuzzScratch, AFileOfAnEarlierProcessIsNotRead)
{
  const std::string tmp = FreshTmp("stale");
  // what a crashed run of the same pid would have left where the files of
  // "qht_fuzz_<pid>" used to be kept: another run's output
  const pid_t pid = Start(tmp, {kSeeds + "/standard.qht", "0"}, [&tmp] {
    const std::string old = tmp + "/qht_fuzz_" + std::to_string(::getpid());
    fs::create_directories(old);
    fs::copy_file(kSeeds + "/long_title.qht", old + "/out.qht");
  });
  const int status = Wait(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(FuzzScratch, TheFolderGoesWhenTheTargetIsKilled)
{
  const std::string tmp = FreshTmp("killed");
  const pid_t pid = Start(tmp, {kSeeds, "100000000"});
  const bool made = Eventually([&tmp] { return !fs::is_empty(tmp); });
  ::kill(pid, SIGKILL);
  Wait(pid);
  ASSERT_TRUE(made) << "the target made no scratch folder";
  EXPECT_TRUE(Eventually([&tmp] { return fs::is_empty(tmp); })) << "left: " << Listing(tmp);
}
