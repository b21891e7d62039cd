/*
 * Starts child programs with posix_spawn, follows them to their end, and works out where the
 * suite's programs and libraries lie. RunProcess builds the child's environment and file actions,
 * spawns, then alternates between reading the child's output and asking waitpid for its end, so
 * that neither a full pipe nor a time limit is missed. The outcome is gathered in a
 * PProcessResult, which Describe turns into text. The path helpers start from the running
 * executable's own directory, so a suite moved as a whole still finds its parts.
 */
#include "PProcess.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pxelo
{

namespace
{

std::vector<std::string> BuildEnvironment(const PProcessOptions& options)
{
  // The map holds the values and order keeps the sequence in which keys first appeared. A key met
  // twice in environ keeps its first value, because emplace does not overwrite.
  std::map<std::string, std::string> env;
  std::vector<std::string> order;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry(*e);
    const size_t eq = entry.find('=');
    const std::string key = entry.substr(0, eq);
    if (env.emplace(key, eq == std::string::npos ? std::string() : entry.substr(eq + 1)).second)
      order.push_back(key);
  }
  // Removal comes before setting, so a key named in both lists ends up set. Its entry in order
  // stays behind and is skipped below when the map no longer has it.
  for (const auto& key : options.unsetEnv)
    env.erase(key);
  for (const auto& kv : options.setEnv) {
    if (env.find(kv.first) == env.end())
      order.push_back(kv.first);
    env[kv.first] = kv.second;
  }
  std::vector<std::string> out;
  for (const auto& key : order) {
    auto it = env.find(key);
    if (it != env.end())
      out.push_back(key + "=" + it->second);
  }
  return out;
}

bool IsExecutable(const std::string& path)
{
  // The S_ISREG test is needed because a directory usually passes access with X_OK too.
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Empty parts are dropped: "/a::/b:" gives "/a" and "/b". In search paths an empty part
// conventionally means the current directory, which is thus not searched.
std::vector<std::string> SplitColons(const std::string& list)
{
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t colon = list.find(':', start);
    const std::string part = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!part.empty())
      parts.push_back(part);
    if (colon == std::string::npos)
      break;
    start = colon + 1;
  }
  return parts;
}

} // namespace

// The order of the tests matters: a child ended for exceeding its time usually has a signal as
// well, and is reported as timed out.
std::string PProcessResult::Describe() const
{
  if (!started)
    return error.empty() ? std::string("not started") : error;
  if (timedOut)
    return "timed out";
  if (signal != 0)
    return "killed by signal " + std::to_string(signal);
  return "exit status " + std::to_string(exitCode);
}

PProcessResult RunProcess(const std::vector<std::string>& argv, const PProcessOptions& options)
{
  PProcessResult result;
  if (argv.empty() || argv[0].empty()) {
    result.error = "no program given";
    return result;
  }

  // These arrays only point into argv and envStrings, which must stay unchanged until the spawn
  // call has returned. The closing null pointers mark the ends of the arrays for the child.
  std::vector<char*> args;
  for (const auto& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::vector<std::string> envStrings = BuildEnvironment(options);
  std::vector<char*> envp;
  for (const auto& e : envStrings)
    envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipeFds[2] = {-1, -1};
  if (options.captureStdout) {
    // With O_CLOEXEC the child loses both original pipe ends at exec. The copy that dup2 places on
    // standard output does not inherit the flag and stays open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
      result.error = std::string("cannot create a pipe: ") + std::strerror(errno);
      posix_spawn_file_actions_destroy(&actions);
      return result;
    }
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  } else if (!options.stdoutPath.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.stdoutPath.c_str(),
                                     O_WRONLY | O_CREAT | (options.appendStdout ? O_APPEND : O_TRUNC), 0666);
  }
  // File actions run in the order they are added, so this has to follow the redirection of
  // standard output; otherwise stderr would go to the parent's stdout.
  if (options.stderrToStdout)
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  if (!options.stdinPath.empty())
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, options.stdinPath.c_str(), O_RDONLY, 0);
  // Being the last action, the change of directory does not affect the opens above: relative
  // stdoutPath and stdinPath are resolved from the parent's directory.
  if (!options.workingDir.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.workingDir.c_str());

  // The child starts with default signal dispositions and an empty mask.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = 0;
  // A name without a slash is searched for in PATH, as a shell would do; one with a slash is taken
  // as a path. Both calls return the error number instead of setting errno.
  const int rc = argv[0].find('/') == std::string::npos
                     ? posix_spawnp(&pid, argv[0].c_str(), &actions, &attr, args.data(), envp.data())
                     : posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The parent must give up its write end, or the reads below would never see the end of the
  // output.
  if (pipeFds[1] >= 0)
    close(pipeFds[1]);
  if (rc != 0) {
    if (pipeFds[0] >= 0)
      close(pipeFds[0]);
    result.error = "cannot start '" + argv[0] + "': " + std::strerror(rc);
    return result;
  }
  result.started = true;

  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(clock::now() - start).count(); };
  bool termSent = false;
  double termAt = 0.0;
  int status = 0;
  bool reaped = false;
  int readFd = pipeFds[0];
  while (!reaped) {
    int waitMs = 100;
    if (readFd >= 0) {
      pollfd pfd{readFd, POLLIN, 0};
      // The wait is bounded so that the loop gets back to waitpid and the time limit at least
      // about every 100 ms while the child is silent.
      const int pr = poll(&pfd, 1, waitMs);
      if (pr > 0) {
        char buf[65536];
        const ssize_t n = read(readFd, buf, sizeof(buf));
        if (n > 0)
          options.captureStdout->append(buf, static_cast<size_t>(n));
        else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
          close(readFd);
          readFd = -1;
        }
      }
    }
    // Blocking is allowed only when there is no output to collect and no time limit to watch;
    // otherwise waitpid just asks and returns 0 while the child runs.
    const pid_t w = waitpid(pid, &status, (readFd >= 0 || options.timeoutSeconds > 0) ? WNOHANG : 0);
    if (w == pid) {
      reaped = true;
      break;
    }
    if (w < 0 && errno != EINTR) {
      result.error = std::string("waitpid: ") + std::strerror(errno);
      break;
    }
    if (options.timeoutSeconds > 0) {
      const double t = elapsed();
      // The child first gets SIGTERM and two seconds to clean up. With a limit of 5 s, SIGTERM
      // goes out at about 5 s and SIGKILL from about 7 s on, until the child is reaped.
      if (!termSent && t >= options.timeoutSeconds) {
        kill(pid, SIGTERM);
        termSent = true;
        termAt = t;
        result.timedOut = true;
      } else if (termSent && t >= termAt + 2.0) {
        kill(pid, SIGKILL);
      }
      // Without a pipe to poll nothing else slows the loop down, so it sleeps 20 ms a round.
      if (readFd < 0)
        usleep(20000);
    }
  }
  // Drain what is left in the pipe after the child ended.
  while (readFd >= 0) {
    char buf[65536];
    const ssize_t n = read(readFd, buf, sizeof(buf));
    if (n > 0) {
      options.captureStdout->append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    close(readFd);
    readFd = -1;
  }
  // After a waitpid error status holds nothing usable, so exitCode and signal keep their defaults
  // and error tells what happened.
  if (reaped) {
    if (WIFEXITED(status))
      result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
      result.signal = WTERMSIG(status);
  }
  return result;
}

std::string SuiteBinDir()
{
  std::vector<char> buf(PATH_MAX + 1);
  // readlink adds no terminating zero, so the string below is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0)
    return {};
  std::string exe(buf.data(), static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

std::string SuiteLibDir()
{
  const std::string bin = SuiteBinDir();
  if (bin.empty())
    return {};
  const size_t slash = bin.rfind('/');
  // The parent of the bin directory: "/opt/x/bin" gives "/opt/x/lib", while "/bin" leaves an empty
  // top and gives "/lib".
  const std::string top = slash == std::string::npos ? std::string(".") : bin.substr(0, slash);
  return (top.empty() ? std::string() : top) + "/lib";
}

std::string ChildLibraryPath(const std::string& current)
{
  // The suite's own directory goes first and so wins the search; later duplicates are dropped.
  // With "/s/lib" as the suite's, "/a:/s/lib:/a" becomes "/s/lib:/a".
  std::vector<std::string> parts;
  const std::string lib = SuiteLibDir();
  if (!lib.empty())
    parts.push_back(lib);
  for (const auto& p : SplitColons(current)) {
    bool seen = false;
    for (const auto& q : parts)
      seen = seen || q == p;
    if (!seen)
      parts.push_back(p);
  }
  std::string out;
  for (const auto& p : parts)
    out += (out.empty() ? "" : ":") + p;
  return out;
}

std::string FindSuiteProgram(const std::string& name)
{
  if (name.empty() || name.find('/') != std::string::npos)
    return IsExecutable(name) ? name : std::string();
  // The order is the precedence: XELOFITPATH, taken whole as one directory, then the directory of
  // the running program, then PATH. The first executable match is returned.
  std::vector<std::string> dirs;
  if (const char* x = std::getenv("XELOFITPATH"); x && *x)
    dirs.emplace_back(x);
  const std::string bin = SuiteBinDir();
  if (!bin.empty())
    dirs.push_back(bin);
  if (const char* path = std::getenv("PATH"))
    for (const auto& d : SplitColons(path))
      dirs.push_back(d);
  for (const auto& d : dirs) {
    const std::string candidate = d + "/" + name;
    if (IsExecutable(candidate))
      return candidate;
  }
  return {};
}

} // namespace pxelo
