#include "OutputTarget.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fileio
{
namespace detail
{

void Fd::Reset(int fd)
{
  if (fFd >= 0)
    ::close(fFd);
  fFd = fd;
}

namespace
{

// Linux's own limit of links in one lookup.
constexpr int kMaxLinks = 40;
constexpr size_t kNameMax = 255;

std::string DirOf(const std::string& path)
{
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

const char* KindOf(mode_t mode)
{
  if (S_ISFIFO(mode))
    return "a named pipe";
  if (S_ISDIR(mode))
    return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode))
    return "a device";
  if (S_ISSOCK(mode))
    return "a socket";
  return "no regular file";
}

// The last component of a walk as it was opened (O_PATH, no link followed).
struct LastPart {
  Fd file; // invalid when it cannot be opened (or name is "." or "..")
  struct stat st {
  };
  int error = 0; // errno of the failed open or fstat
};

// Follows the links of a path from a folder descriptor, one hop at a time.
class Walker
{
public:
  Walker(const std::string& path, bool rule) : fPath(path), fRule(rule) {}

  // Walks path from the folder dir: dir ends as the folder of the last
  // component and name as that component; links of the last component are
  // followed too, and last holds what stands under name then (no link).
  // shownPath is path as messages show it.
  bool Walk(Fd& dir, const std::string& path, const std::string& shownPath, std::string& name, std::string& shown,
            LastPart& last);

  EResolve Failure() const { return fFailure; }
  const std::string& Error() const { return fError; }
  int Errno() const { return fErrno; }

private:
  bool EnterFolder(Fd& dir, const std::string& part, const std::string& partShown);
  bool FollowLink(int dir, int link, const struct stat& st, const std::string& linkShown, std::string& target);
  bool Failed()
  {
    fFailure = EResolve::kFailed;
    fErrno = errno;
    return false;
  }
  bool Refused(const std::string& why)
  {
    fFailure = EResolve::kRefused;
    fError = why;
    return false;
  }

  std::string fPath;
  bool fRule;
  int fLinks = 0;
  EResolve fFailure = EResolve::kOk;
  std::string fError;
  int fErrno = 0;
};

bool Walker::Walk(Fd& dir, const std::string& path, const std::string& shownPath, std::string& name, std::string& shown,
                  LastPart& last)
{
  if (!path.empty() && path[0] == '/') {
    Fd root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root.Valid())
      return Failed();
    dir = std::move(root);
  }
  // the components with the ends of their text in path
  std::vector<std::pair<std::string, size_t>> parts;
  for (size_t at = 0; at < path.size();) {
    size_t end = path.find('/', at);
    if (end == std::string::npos)
      end = path.size();
    const std::string part = path.substr(at, end - at);
    if (!part.empty() && part != ".")
      parts.emplace_back(part, end);
    at = end + 1;
  }
  // shownPath ends with path: the text shown for the path up to a component
  const size_t shift = shownPath.size() >= path.size() ? shownPath.size() - path.size() : 0;
  last = LastPart();
  if (parts.empty()) {
    name = ".";
    shown = shownPath;
    return true;
  }
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (!EnterFolder(dir, parts[i].first, shownPath.substr(0, shift + parts[i].second)))
      return false;
  }
  name = parts.back().first;
  shown = shownPath;
  if (name == "..")
    return true;
  Fd f(::openat(dir.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!f.Valid() || ::fstat(f.Get(), &st) != 0) {
    last.error = errno; // none (or not to be looked at): the caller tells
    return true;
  }
  if (!S_ISLNK(st.st_mode)) {
    last.file = std::move(f);
    last.st = st;
    return true;
  }
  std::string target;
  if (!FollowLink(dir.Get(), f.Get(), st, shown, target))
    return false;
  const std::string shownTarget = target[0] == '/' ? target : DirOf(shown) + "/" + target;
  return Walk(dir, target, shownTarget, name, shown, last);
}

bool Walker::EnterFolder(Fd& dir, const std::string& part, const std::string& partShown)
{
  if (part == "..") {
    Fd up(::openat(dir.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!up.Valid())
      return Failed();
    dir = std::move(up);
    return true;
  }
  Fd f(::openat(dir.Get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!f.Valid() || ::fstat(f.Get(), &st) != 0)
    return Failed();
  if (S_ISDIR(st.st_mode)) {
    dir = std::move(f);
    return true;
  }
  if (!S_ISLNK(st.st_mode)) {
    errno = ENOTDIR;
    return Failed();
  }
  std::string target;
  if (!FollowLink(dir.Get(), f.Get(), st, partShown, target))
    return false;
  const std::string shownTarget = target[0] == '/' ? target : DirOf(partShown) + "/" + target;
  std::string name, shown;
  LastPart last;
  if (!Walk(dir, target, shownTarget, name, shown, last))
    return false;
  if (name == "." || name == "..") {
    Fd folder(::openat(dir.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.Valid())
      return Failed();
    dir = std::move(folder);
    return true;
  }
  if (!last.file.Valid()) {
    errno = last.error;
    return Failed();
  }
  if (!S_ISDIR(last.st.st_mode)) {
    errno = ENOTDIR;
    return Failed();
  }
  dir = std::move(last.file);
  return true;
}

bool Walker::FollowLink(int dir, int link, const struct stat& st, const std::string& linkShown, std::string& target)
{
  if (++fLinks > kMaxLinks)
    return Refused("'" + fPath + "' is a chain of too many symbolic links: nothing is written");
  if (fRule) {
    struct stat folder;
    if (::fstat(dir, &folder) != 0)
      return Failed();
    if (SharedFolder(folder) && st.st_uid != ::geteuid() && st.st_uid != folder.st_uid)
      return Refused("'" + linkShown + "' is a symbolic link of another user (uid " + std::to_string(st.st_uid) +
                     ") in the sticky, world-writable folder '" + DirOf(linkShown) +
                     "': it is not followed, nothing is written");
  }
  // a link's text is at most PATH_MAX bytes (its size may read 0 on some
  // file systems)
  std::vector<char> buf(static_cast<size_t>(st.st_size > 0 && st.st_size < PATH_MAX ? st.st_size : PATH_MAX) + 1);
  const ssize_t n = ::readlinkat(link, "", buf.data(), buf.size());
  if (n <= 0 || static_cast<size_t>(n) >= buf.size())
    return Refused("the symbolic link '" + linkShown + "' cannot be read: nothing is written");
  target.assign(buf.data(), static_cast<size_t>(n));
  return true;
}

} // namespace

bool SharedFolder(const struct stat& dir)
{
  return (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
}

EResolve ResolveOutput(const std::string& path, bool rule, const FileState* asRead, OutputTarget& t, std::string& error)
{
  t = OutputTarget();
  if (path.empty() || path.back() == '/') {
    error = "no file name given";
    return EResolve::kFailed;
  }
  Walker w(path, rule);
  LastPart last;
  // an absolute path starts at "/" (the working folder may be one the
  // caller cannot search)
  if (path[0] != '/')
    t.dir.Reset(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if ((path[0] != '/' && !t.dir.Valid()) || !w.Walk(t.dir, path, path, t.name, t.shown, last) ||
      ::fstat(t.dir.Get(), &t.dirStat) != 0) {
    if (w.Failure() == EResolve::kRefused) {
      error = w.Error();
      return EResolve::kRefused;
    }
    error = "cannot create a temporary file beside '" + path + "': " + std::strerror(w.Errno() ? w.Errno() : errno);
    return EResolve::kFailed;
  }
  t.dirShown = DirOf(t.shown);
  if (t.name == "." || t.name == "..") {
    error = "'" + t.shown + "' is a folder, not a regular file: it is not written";
    return rule ? EResolve::kRefused : EResolve::kFailed;
  }
  // what the walk opened there (no link: the walk followed those)
  if (!last.file.Valid()) {
    if (last.error == ENOENT)
      return EResolve::kOk; // a new file
    error = "cannot open '" + t.shown + "': " + std::strerror(last.error);
    return EResolve::kFailed;
  }
  t.file = std::move(last.file);
  t.fileStat = last.st;
  if (!rule)
    return EResolve::kOk;
  const struct stat& st = t.fileStat;
  if (!S_ISREG(st.st_mode)) {
    error = "'" + t.shown + "' is " + KindOf(st.st_mode) + ", not a regular file: it is not written";
    return EResolve::kRefused;
  }
  if (SharedFolder(t.dirStat) && st.st_uid != ::geteuid() && st.st_uid != t.dirStat.st_uid) {
    error = "'" + t.shown + "' is a file of another user (uid " + std::to_string(st.st_uid) +
            ") in the sticky, world-writable folder '" + t.dirShown + "': it is not written";
    return EResolve::kRefused;
  }
  const bool readBack = asRead != nullptr && asRead->known && asRead->dev == st.st_dev && asRead->ino == st.st_ino;
  const std::string input = readBack ? std::string() : InputAt(st.st_dev, st.st_ino);
  if (!input.empty()) {
    error = "'" + t.shown + "' would replace '" + input + "', which the program read: it is not written";
    return EResolve::kRefused;
  }
  return EResolve::kOk;
}

namespace
{

// name, or, where a hidden name with an ending of up to ending bytes would
// pass the limit, its beginning and a hash of it (the name itself is never
// changed)
std::string HiddenStem(const std::string& name, size_t ending)
{
  if (1 + name.size() + ending <= kNameMax)
    return name;
  char hash[20];
  std::snprintf(hash, sizeof(hash), "~%016llx", static_cast<unsigned long long>(Digest(name.data(), name.size())));
  size_t keep = kNameMax - 1 - ending - std::strlen(hash);
  // not within a UTF-8 sequence
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
    --keep;
  return name.substr(0, keep) + hash;
}

} // namespace

std::string HiddenName(const std::string& name, const std::string& tag, long pid, unsigned n)
{
  // the longest ending: "." tag, a pid and a number of up to ten digits each
  const size_t ending = 1 + tag.size() + 10 + 1 + 10;
  return "." + HiddenStem(name, ending) + "." + tag + std::to_string(pid) + "_" + std::to_string(n);
}

std::string SlotName(const std::string& name, unsigned slot)
{
  return "." + HiddenStem(name, 1 + 3 + 10) + ".tmp" + std::to_string(slot);
}

bool StandsAt(int dir, const std::string& hidden, int fd)
{
  struct stat there, mine;
  return ::fstatat(dir, hidden.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &mine) == 0 &&
         there.st_dev == mine.st_dev && there.st_ino == mine.st_ino;
}

void RemoveLeftovers(int dir, const std::string& name)
{
  // a few names looked at, whatever else the folder holds
  for (unsigned slot = 0; slot < kProbedSlots; ++slot) {
    const std::string hidden = SlotName(name, slot);
    const int fd = ::openat(dir, hidden.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
      continue; // none there (or a link, or not ours to read)
    struct stat st;
    // a regular file of ours that no writer holds: its writer was killed
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && StandsAt(dir, hidden, fd))
      ::unlinkat(dir, hidden.c_str(), 0);
    ::close(fd);
  }
}

bool ReadAt(int fd, off_t offset, size_t size, std::string& text)
{
  text.assign(size, '\0');
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, &text[got], size - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    if (n == 0)
      break;
    got += static_cast<size_t>(n);
  }
  text.resize(got);
  return true;
}

std::uint64_t Digest(const void* data, size_t size, std::uint64_t seed)
{
  const unsigned char* p = static_cast<const unsigned char*>(data);
  std::uint64_t h = seed;
  for (size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}

} // namespace detail
} // namespace fileio
