#include "fileio/FileLock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio
{

FileLock::EResult FileLock::Acquire(const std::string& path)
{
  Release();
  fError.clear();
  // A rewrite may replace the file between the open and the lock: then the
  // lock lies on a file the name no longer gives, and the next file is
  // taken.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // non-blocking open: a pipe under the name would hang a plain one
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
      fError = "cannot open '" + path + "': " + std::strerror(errno);
      return EResult::kUnavailable;
    }
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(fd);
      fError = "'" + path + "' is no regular file";
      return EResult::kUnavailable;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno;
      ::close(fd);
      if (e == EWOULDBLOCK)
        return EResult::kBusy;
      if (e == EINTR)
        continue;
      fError = "cannot lock '" + path + "': " + std::strerror(e);
      return EResult::kUnavailable;
    }
    struct stat now;
    if (stat(path.c_str(), &now) == 0 && now.st_dev == opened.st_dev && now.st_ino == opened.st_ino) {
      fFd = fd;
      return EResult::kLocked;
    }
    ::close(fd);
  }
  fError = "'" + path + "' keeps being replaced";
  return EResult::kUnavailable;
}

void FileLock::Release()
{
  if (fFd >= 0) {
    ::close(fFd); // ends the lock
    fFd = -1;
  }
}

} // namespace fileio
