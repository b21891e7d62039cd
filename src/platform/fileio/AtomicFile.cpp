#include "fileio/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio
{

namespace
{

std::string DirOf(const std::string& path)
{
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path)
{
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mode a replacement gets: that of the file it replaces, or 0666 less
// the umask for a new file. The umask is read from /proc where it can be,
// since umask() can only be read by setting it (a race with other threads).
mode_t ReplacementMode(const std::string& final)
{
  struct stat st;
  if (stat(final.c_str(), &st) == 0)
    return st.st_mode & 07777;
  mode_t mask = 022;
  bool known = false;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    unsigned int value = 0;
    while (std::fgets(line, sizeof(line), f) != nullptr) {
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        known = true;
        break;
      }
    }
    std::fclose(f);
  }
  if (!known) {
    mask = umask(0);
    umask(mask);
  }
  return 0666 & ~mask;
}

// A file that a replacement would not keep whole: another hard link would
// keep the old text, another user's file would become ours, and a folder we
// cannot write to takes no new entry.
bool KeepsOnlyInPlace(const struct stat& st, const std::string& dir)
{
  return st.st_nlink > 1 || st.st_uid != geteuid() || faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0;
}

// Where the new content waits while a file is written in place.
std::string ScratchDir()
{
  const char* tmp = std::getenv("TMPDIR");
  if (tmp != nullptr && tmp[0] == '/')
    return tmp;
  return "/tmp";
}

enum class ECopy { kDone, kRead, kWrite };

// Copies the first size bytes of from to the start of to; written counts
// the bytes that reached to.
ECopy CopyAll(int from, int to, off_t size, off_t& written)
{
  std::vector<char> buf(65536);
  off_t at = 0;
  written = 0;
  while (at < size) {
    const size_t want = static_cast<size_t>(std::min<off_t>(size - at, static_cast<off_t>(buf.size())));
    const ssize_t n = pread(from, buf.data(), want, at);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      if (n == 0)
        errno = EIO; // shorter than it was
      return ECopy::kRead;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = pwrite(to, buf.data() + done, static_cast<size_t>(n - done), at + done);
      if (w < 0 && errno == EINTR)
        continue;
      if (w <= 0) {
        if (w == 0)
          errno = ENOSPC;
        return ECopy::kWrite;
      }
      done += w;
      written += w;
    }
    at += n;
  }
  return ECopy::kDone;
}

// to holds exactly the first size bytes of from, on the disk. touched
// tells whether to was changed at all when it fails.
bool CopyAndSync(int from, int to, off_t size, bool& readFailed, bool& touched)
{
  off_t written = 0;
  const ECopy c = CopyAll(from, to, size, written);
  readFailed = c == ECopy::kRead;
  touched = written > 0;
  if (c != ECopy::kDone)
    return false;
  touched = true;
  if (ftruncate(to, size) != 0 || fsync(to) != 0)
    return false;
  struct stat st;
  if (fstat(to, &st) != 0)
    return false;
  if (st.st_size != size) {
    errno = EIO;
    return false;
  }
  return true;
}

} // namespace

std::string ResolveSymlinks(const std::string& path)
{
  std::string current = path;
  // SYMLOOP_MAX is often undefined; 40 is Linux's own limit.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
      return current;
    std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = readlink(current.c_str(), buf.data(), buf.size() - 1);
    if (n < 0)
      return current;
    std::string target(buf.data(), static_cast<size_t>(n));
    if (target.empty())
      return current;
    if (target[0] != '/')
      target = DirOf(current) + "/" + target;
    current = target;
  }
  return current;
}

bool SameFile(const std::string& a, const std::string& b)
{
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0)
    return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

AtomicFile::~AtomicFile()
{
  Abort();
}

bool AtomicFile::Fail(const std::string& what, const std::string& path)
{
  fError = what + " '" + path + "': " + std::strerror(errno);
  return false;
}

bool AtomicFile::OpenUnnamed(const std::string& dir)
{
#ifdef O_TMPFILE
  fFd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fFd >= 0) {
    fKind = EKind::kUnnamed;
    fTemp = "/proc/self/fd/" + std::to_string(fFd);
    return true;
  }
#else
  (void)dir;
#endif
  return false;
}

bool AtomicFile::OpenNamed(const std::string& dir, const std::string& what, const std::string& about)
{
  const std::string templ = dir + "/." + BaseOf(fFinal) + ".tmpXXXXXX";
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  fFd = mkostemp(name.data(), O_CLOEXEC);
  if (fFd < 0)
    return Fail(what, about);
  fKind = EKind::kNamed;
  fTemp = name.data();
  return true;
}

bool AtomicFile::OpenInPlace()
{
  // read too: the old content is kept aside until the new one is in
  fTarget = ::open(fFinal.c_str(), O_RDWR | O_CLOEXEC);
  if (fTarget < 0)
    return Fail("cannot open for writing", fFinal);
  const std::string scratch = ScratchDir();
  if ((access("/proc/self/fd", X_OK) == 0 && OpenUnnamed(scratch)) ||
      OpenNamed(scratch, "cannot create a temporary file in", scratch))
    return true;
  ::close(fTarget);
  fTarget = -1;
  return false;
}

bool AtomicFile::Open(const std::string& target)
{
  Abort();
  fError.clear();
  if (target.empty() || BaseOf(target).empty()) {
    fError = "no file name given";
    return false;
  }
  fFinal = ResolveSymlinks(target);

  struct stat st;
  const bool exists = stat(fFinal.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return Fail("cannot replace", fFinal);
    }
    fFd = ::open(fFinal.c_str(), O_WRONLY | O_CLOEXEC);
    if (fFd < 0)
      return Fail("cannot open", fFinal);
    fKind = EKind::kDevice;
    return true;
  }
  const std::string dir = DirOf(fFinal);
  if (exists && KeepsOnlyInPlace(st, dir))
    return OpenInPlace();
  // An unnamed file needs the kernel's and the file system's support (and
  // /proc to be linked into place); otherwise a named one.
  if (access("/proc/self/fd", X_OK) == 0 && OpenUnnamed(dir))
    return true;
  if (OpenNamed(dir, "cannot create a temporary file beside", fFinal))
    return true;
  // a folder that takes no new entry after all (a read-only mount, an ACL):
  // the file itself may still be writable, else its own reason is the one
  if (!exists || !OpenInPlace())
    return false;
  fError.clear();
  return true;
}

bool AtomicFile::Write(const void* data, size_t size)
{
  if (fFd < 0) {
    if (fError.empty())
      fError = "file not open";
    return false;
  }
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fFd, p, size);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return Fail("cannot write", fFinal);
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool AtomicFile::Commit()
{
  if (fFd < 0) {
    if (fError.empty())
      fError = "file not open";
    return false;
  }
  if (fTarget >= 0)
    return CommitInPlace();
  bool ok = true;
  if (fKind == EKind::kDevice) {
    // a device or pipe: fsync may not apply, the close reports the rest
    if (fsync(fFd) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP)
      ok = Fail("cannot write", fFinal);
    if (::close(fFd) != 0 && ok)
      ok = Fail("cannot write", fFinal);
    fFd = -1;
    fKind = EKind::kNone;
    return ok;
  }

  if (fchmod(fFd, ReplacementMode(fFinal)) != 0)
    ok = Fail("cannot set the mode of the temporary file for", fFinal);
  if (ok && fsync(fFd) != 0)
    ok = Fail("cannot write", fFinal);

  if (ok && fKind == EKind::kUnnamed) {
    // linked under a hidden name first (a link cannot replace a file), then
    // renamed over the target; only between these two calls has the file a
    // name of its own
    const std::string templ = DirOf(fFinal) + "/." + BaseOf(fFinal) + ".tmp";
    std::string name;
    for (int attempt = 0; attempt < 100 && ok; ++attempt) {
      name = templ + std::to_string(getpid()) + "_" + std::to_string(attempt);
      if (linkat(AT_FDCWD, fTemp.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        break;
      if (errno != EEXIST)
        ok = Fail("cannot link the temporary file for", fFinal);
      name.clear();
    }
    if (ok && name.empty()) {
      errno = EEXIST;
      ok = Fail("cannot link the temporary file for", fFinal);
    }
    fTemp = name;
  }
  if (::close(fFd) != 0 && ok)
    ok = Fail("cannot write", fFinal);
  fFd = -1;
  if (ok && std::rename(fTemp.c_str(), fFinal.c_str()) != 0)
    ok = Fail("cannot replace", fFinal);
  if (!ok && !fTemp.empty() && fTemp.rfind("/proc/", 0) != 0)
    unlink(fTemp.c_str());
  fTemp.clear();
  fKind = EKind::kNone;
  return ok;
}

bool AtomicFile::CommitInPlace()
{
  const bool ok = ReplaceInPlace();
  Abort();
  return ok;
}

bool AtomicFile::ReplaceInPlace()
{
  struct stat fresh, old;
  if (fstat(fFd, &fresh) != 0)
    return Fail("cannot write", fFinal);
  if (fstat(fTarget, &old) != 0)
    return Fail("cannot read", fFinal);

  // the old content aside first: nothing is changed before it is safe
  const std::string templ = ScratchDir() + "/." + BaseOf(fFinal) + ".oldXXXXXX";
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  const int saved = mkostemp(name.data(), O_CLOEXEC);
  if (saved < 0)
    return Fail("cannot keep the old content of", fFinal);
  const std::string savedPath = name.data();
  bool readFailed = false;
  bool touched = false;
  bool ok = CopyAndSync(fTarget, saved, old.st_size, readFailed, touched);
  if (!ok) {
    Fail(readFailed ? "cannot read" : "cannot keep the old content of", fFinal);
  } else if (!CopyAndSync(fFd, fTarget, fresh.st_size, readFailed, touched)) {
    ok = Fail(readFailed ? "cannot read the new content for" : "cannot write", fFinal);
    bool ignored = false;
    if (touched && !CopyAndSync(saved, fTarget, old.st_size, ignored, ignored)) {
      fError += "; the old content could not be put back, it is kept in '" + savedPath + "'";
      ::close(saved);
      return false;
    }
    fError += " (the old content is kept)";
  }
  ::close(saved);
  unlink(savedPath.c_str());
  if (::close(fTarget) != 0 && ok)
    ok = Fail("cannot write", fFinal);
  fTarget = -1;
  return ok;
}

void AtomicFile::Abort()
{
  if (fFd >= 0) {
    ::close(fFd);
    fFd = -1;
  }
  if (fTarget >= 0) {
    ::close(fTarget);
    fTarget = -1;
  }
  if (fKind == EKind::kNamed && !fTemp.empty())
    unlink(fTemp.c_str());
  fTemp.clear();
  fKind = EKind::kNone;
}

bool WriteFileAtomic(const std::string& path, const std::string& content, std::string* error)
{
  AtomicFile file;
  const bool ok = file.Open(path) && file.Write(content) && file.Commit();
  if (!ok && error)
    *error = file.Error();
  return ok;
}

} // namespace fileio
