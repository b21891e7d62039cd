#include "fileio/OutputCheck.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "OutputTarget.h"

namespace fileio
{

namespace
{

// The inputs of the program by identity, with the name each was
// registered under, in the order registered.
class InputRegistry
{
public:
  static InputRegistry& Get()
  {
    static InputRegistry registry;
    return registry;
  }
  void Add(dev_t dev, ino_t ino, const std::string& name)
  {
    std::string absolute = name;
    char cwd[PATH_MAX];
    if (name[0] != '/' && ::getcwd(cwd, sizeof(cwd)) != nullptr)
      absolute = std::string(cwd) + "/" + name;
    std::lock_guard<std::mutex> lock(fMutex);
    // a file read again (a profile for every run) is kept once
    for (const Input& in : fInputs)
      if (in.dev == dev && in.ino == ino && in.absolute == absolute)
        return;
    fInputs.push_back({dev, ino, name, absolute});
  }
  // An input is the file its name still leads to: one that another program
  // replaced since it was read has gone, and its inode number may come back
  // for a new file that is no input.
  std::string Find(dev_t dev, ino_t ino)
  {
    std::lock_guard<std::mutex> lock(fMutex);
    for (const Input& in : fInputs) {
      struct stat st;
      if (in.dev == dev && in.ino == ino && ::stat(in.absolute.c_str(), &st) == 0 && st.st_dev == dev &&
          st.st_ino == ino)
        return in.name;
    }
    return std::string();
  }
  size_t Count()
  {
    std::lock_guard<std::mutex> lock(fMutex);
    return fInputs.size();
  }
  void Keep(size_t count)
  {
    std::lock_guard<std::mutex> lock(fMutex);
    if (count < fInputs.size())
      fInputs.resize(count);
  }

private:
  struct Input {
    dev_t dev;
    ino_t ino;
    std::string name;     // as registered, for messages
    std::string absolute; // the same from "/"
  };
  std::mutex fMutex;
  std::vector<Input> fInputs;
};

} // namespace

namespace detail
{

std::string InputAt(dev_t dev, ino_t ino)
{
  return InputRegistry::Get().Find(dev, ino);
}

std::int64_t ModifiedNs(const struct stat& st)
{
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

FileState StateFrom(const struct stat& st, std::uint64_t digest)
{
  FileState s;
  s.known = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.digest = digest;
  return s;
}

} // namespace detail

bool ReadFileWithState(const std::string& path, std::string& content, FileState* state, std::string& error)
{
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read '" + path + "': " + std::strerror(errno);
    return false;
  }
  detail::Fd file(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    error = "cannot read '" + path + "': " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "cannot read '" + path + "': no regular file";
    return false;
  }
  std::string text;
  std::vector<char> buf(65536);
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      error = "cannot read '" + path + "': " + std::strerror(errno);
      return false;
    }
    if (n == 0)
      break;
    text.append(buf.data(), static_cast<size_t>(n));
  }
  if (state != nullptr) {
    // the file as it is after the read: a write meanwhile shows in its
    // size or time
    if (::fstat(fd, &st) != 0) {
      error = "cannot read '" + path + "': " + std::strerror(errno);
      return false;
    }
    *state = detail::StateFrom(st, detail::Digest(text.data(), text.size()));
  }
  content = std::move(text);
  return true;
}

void RegisterInput(const std::string& path)
{
  struct stat st;
  if (!path.empty() && ::stat(path.c_str(), &st) == 0)
    InputRegistry::Get().Add(st.st_dev, st.st_ino, path);
}

std::string InputReplacedBy(const std::string& output)
{
  struct stat st;
  if (output.empty() || ::stat(output.c_str(), &st) != 0)
    return std::string();
  return InputRegistry::Get().Find(st.st_dev, st.st_ino);
}

void ForgetInputs()
{
  InputRegistry::Get().Keep(0);
}

InputScope::InputScope() : fCount(InputRegistry::Get().Count()) {}

InputScope::~InputScope()
{
  InputRegistry::Get().Keep(fCount);
}

bool CheckOutputFile(const std::string& path, std::string& error)
{
  detail::OutputTarget t;
  std::string why;
  if (detail::ResolveOutput(path, true, nullptr, t, why) != detail::EResolve::kRefused)
    return true;
  error = why;
  return false;
}

} // namespace fileio
