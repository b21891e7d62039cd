// Runs a piece of code, or a program, in a child process whose memory is
// bounded and which a watchdog ends, so that a test of unbounded growth or
// of a hang fails instead of taking the machine or the suite with it.
//
// The bound is the address space (RLIMIT_AS). AddressSanitizer reserves its
// shadow memory in the address space, so under it a program child gets the
// sanitizer's own RSS limit instead, and a code child only the watchdog.
#ifndef TESTS_COMMON_BOUNDED_RUN_H
#define TESTS_COMMON_BOUNDED_RUN_H

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define XELO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XELO_TEST_ASAN 1
#endif
#endif

namespace bounded
{

#ifdef XELO_TEST_ASAN
constexpr bool kAsan = true;
#else
constexpr bool kAsan = false;
#endif

constexpr size_t kMiB = size_t(1) << 20;

struct Outcome {
  int exitCode = -1;  // the child's exit status when it ended normally
  int signal = 0;     // the signal that ended it (SIGALRM: the watchdog)
  std::string output; // the code child's report, or the program's output
  bool Normal() const { return signal == 0; }
};

namespace detail
{

inline std::string ReadAll(int fd)
{
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

inline Outcome Finish(pid_t pid, int readFd)
{
  Outcome o;
  o.output = ReadAll(readFd);
  close(readFd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status))
    o.signal = WTERMSIG(status);
  else if (WIFEXITED(status))
    o.exitCode = WEXITSTATUS(status);
  return o;
}

// The address space of the calling process, in bytes.
inline size_t AddressSpace()
{
  unsigned long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%lu", &pages) != 1)
      pages = 0;
    std::fclose(f);
  }
  return static_cast<size_t>(pages) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

inline void LimitAddressSpace(size_t bytes)
{
  const rlimit limit{bytes, bytes};
  setrlimit(RLIMIT_AS, &limit);
}

} // namespace detail

// fn runs in a forked child that may grow by extraBytes beyond what the test
// process holds, for at most seconds; what it writes into its report comes
// back in output, its result is the exit status (an escaping bad_alloc: 99).
inline Outcome RunCode(const std::function<int(std::string& report)>& fn, size_t extraBytes, unsigned seconds = 120)
{
  int fds[2];
  if (pipe(fds) != 0)
    return {};
  const size_t limit = detail::AddressSpace() + extraBytes;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    alarm(seconds);
    if (!kAsan)
      detail::LimitAddressSpace(limit);
    std::string report;
    int rc = 0;
    try {
      rc = fn(report);
    } catch (const std::bad_alloc&) {
      report += "\nstd::bad_alloc";
      rc = 99;
    }
    for (size_t done = 0; done < report.size();) {
      const ssize_t n = write(fds[1], report.data() + done, report.size() - done);
      if (n <= 0)
        break;
      done += static_cast<size_t>(n);
    }
    _exit(rc);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return {};
  }
  return detail::Finish(pid, fds[0]);
}

// The program args[0] with its arguments in dir (HOME too), its address
// space bounded to bytes (under AddressSanitizer its RSS), for at most
// seconds; standard output and error come back in output.
inline Outcome RunProgram(const std::vector<std::string>& args, const std::string& dir, size_t bytes,
                          unsigned seconds = 120, const std::vector<std::pair<std::string, std::string>>& env = {})
{
  int fds[2];
  if (pipe(fds) != 0)
    return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[1]);
    if (!dir.empty() && (chdir(dir.c_str()) != 0 || setenv("HOME", dir.c_str(), 1) != 0))
      _exit(127);
    for (const auto& e : env)
      setenv(e.first.c_str(), e.second.c_str(), 1);
    if (kAsan) {
      const char* old = std::getenv("ASAN_OPTIONS");
      const std::string options = std::string(old != nullptr ? old : "") + (old != nullptr && *old ? ":" : "") +
                                  "hard_rss_limit_mb=" + std::to_string(bytes / kMiB);
      setenv("ASAN_OPTIONS", options.c_str(), 1);
    } else {
      detail::LimitAddressSpace(bytes);
    }
    alarm(seconds);
    std::vector<char*> argv;
    for (const auto& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return {};
  }
  return detail::Finish(pid, fds[0]);
}

} // namespace bounded

#endif
