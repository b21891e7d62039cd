// Scratch files of the fuzz targets. Each process gets a private folder of
// its own (a new random name, mode 0700, below TMPDIR or /tmp), so nothing
// one run leaves can be read by another. The folder is removed when the
// process ends in any way, also by a crash, a timeout or a kill: a small
// watcher process waits for the end of a pipe that only the target holds
// open and then removes the folder.
#ifndef XELO_FUZZ_SCRATCH_H
#define XELO_FUZZ_SCRATCH_H

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace fuzz
{

// A new name below TMPDIR (or /tmp) that no folder had a moment ago.
inline std::string ScratchName()
{
  const char* tmp = std::getenv("TMPDIR");
  static std::random_device rd;
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%08x%08x", rd(), rd());
  return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/xelo_fuzz_" + suffix;
}

// The folder is made by the watcher itself, so that there is no moment in
// which the folder exists and nobody would remove it.
inline const std::string& ScratchDir()
{
  static const std::string dir = [] {
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string name = ScratchName();
      int life[2], made[2];
      if (::pipe2(life, O_CLOEXEC) != 0 || ::pipe2(made, O_CLOEXEC) != 0) {
        std::perror("fuzz: no scratch folder");
        std::abort();
      }
      // prepared before the fork: the child only makes async-signal-safe calls
      const char* const argv[] = {"rm", "-rf", "--", name.c_str(), nullptr};
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::close(life[1]);
        ::close(made[0]);
        ::setsid(); // an interrupt of the target's group leaves the watcher running
        const char result = ::mkdir(name.c_str(), 0700) == 0 ? 'y' : errno == EEXIST ? 'e' : 'n';
        (void)!::write(made[1], &result, 1);
        if (result != 'y')
          ::_exit(0);
        char c;
        for (;;) { // nobody writes: the end of the file is the end of the target
          const ssize_t n = ::read(life[0], &c, 1);
          if (n == 0 || (n < 0 && errno != EINTR))
            break;
        }
        ::execv("/bin/rm", const_cast<char* const*>(argv));
        ::_exit(127);
      }
      ::close(life[0]);
      ::close(made[1]);
      char result = 'n';
      ssize_t n;
      while ((n = ::read(made[0], &result, 1)) < 0 && errno == EINTR) {
      }
      ::close(made[0]);
      if (pid > 0 && n == 1 && result == 'y') {
        // life[1] stays open (and is closed for programs the target starts)
        // until the process ends
        return name;
      }
      ::close(life[1]);
      if (pid > 0)
        ::waitpid(pid, nullptr, 0);
      if (pid < 0 || result != 'e') {
        std::perror("fuzz: no scratch folder");
        std::abort();
      }
    }
    std::fprintf(stderr, "fuzz: no free scratch folder name\n");
    std::abort();
  }();
  return dir;
}

// An empty folder <scratch>/<name>: whatever an earlier input left there is
// removed first.
inline std::string FreshDir(const std::string& name)
{
  const std::string dir = ScratchDir() + "/" + name;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "fuzz: cannot make %s\n", dir.c_str());
    std::abort();
  }
  return dir;
}

// Writes the bytes to path; aborts when that fails (the target would test nothing).
inline void WriteBytes(const std::string& path, const uint8_t* data, std::size_t size)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  if (!out) {
    std::fprintf(stderr, "fuzz: cannot write %s\n", path.c_str());
    std::abort();
  }
}

inline void WriteText(const std::string& path, const std::string& text)
{
  WriteBytes(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// An empty folder <scratch>/run holding the input as the file name; its path.
inline std::string FreshInput(const std::string& name, const uint8_t* data, std::size_t size)
{
  const std::string dir = FreshDir("run");
  WriteBytes(dir + "/" + name, data, size);
  return dir;
}

// std::cout and std::cerr say nothing from the first call on: the messages
// of the code under test are not what a target checks (the targets report
// their own findings through stdio).
inline void Quiet()
{
  static const bool done = [] {
    std::cout.rdbuf(nullptr);
    std::cerr.rdbuf(nullptr);
    return true;
  }();
  (void)done;
}

// The working directory is dir while the object lives (the readers that look
// for their files in "./").
class InDir
{
public:
  explicit InDir(const std::string& dir) : fSaved(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
  {
    if (fSaved < 0 || ::chdir(dir.c_str()) != 0) {
      std::perror("fuzz: chdir");
      std::abort();
    }
  }
  ~InDir()
  {
    if (::fchdir(fSaved) != 0)
      std::abort();
    ::close(fSaved);
  }
  InDir(const InDir&) = delete;
  InDir& operator=(const InDir&) = delete;

private:
  int fSaved;
};

} // namespace fuzz

#endif
