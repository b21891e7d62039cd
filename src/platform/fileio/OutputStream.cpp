/*
 * Opens an output only after checking what its name leads to, and writes whole buffers to a
 * descriptor. An existing file must still be the one that was resolved; a mismatch starts a second
 * and last round.
 */
#include "fileio/OutputStream.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "OutputTarget.h"

namespace fileio
{

int OpenOutputStream(const std::string& path, EStream how, std::string& error)
{
  // O_TRUNC is left out because the file may be emptied only once its identity is confirmed below.
  const int flags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | (how == EStream::kAppend ? O_APPEND : 0);
  // a file made or changed between the look and the open: look once more
  for (int attempt = 0; attempt < 2; ++attempt) {
    detail::OutputTarget t;
    if (detail::ResolveOutput(path, true, nullptr, t, error) != detail::EResolve::kOk)
      return -1;
    if (!t.file.Valid()) {
      const int fd = ::openat(t.dir.Get(), t.name.c_str(), flags | O_CREAT | O_EXCL, 0666);
      if (fd >= 0)
        return fd;
      if (errno == EEXIST)
        continue;
      error = "cannot create '" + t.shown + "': " + std::strerror(errno);
      return -1;
    }
    // never waiting on a pipe that took the checked file's place
    detail::Fd fd(::openat(t.dir.Get(), t.name.c_str(), flags | O_NONBLOCK));
    // The name vanished, became a symbolic link, or now gives a pipe without a reader.
    if (!fd.Valid() && (errno == ENOENT || errno == ELOOP || errno == ENXIO))
      continue;
    if (!fd.Valid()) {
      error = "cannot open '" + t.shown + "': " + std::strerror(errno);
      return -1;
    }
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0 || st.st_dev != t.fileStat.st_dev || st.st_ino != t.fileStat.st_ino ||
        !S_ISREG(st.st_mode))
      continue;
    const int fl = ::fcntl(fd.Get(), F_GETFL);
    // Cleared so that the caller's writes block as usual.
    if (fl < 0 || ::fcntl(fd.Get(), F_SETFL, fl & ~O_NONBLOCK) != 0 ||
        (how == EStream::kTruncate && ::ftruncate(fd.Get(), 0) != 0)) {
      error = "cannot open '" + t.shown + "': " + std::strerror(errno);
      return -1;
    }
    return fd.Release();
  }
  error = "'" + path + "' changed while it was opened: nothing is written";
  return -1;
}

// Short writes are continued: of 10 bytes with 4 taken, the next call gets the other 6. After a
// failure, bytes already taken stay written.
bool WriteAll(int fd, const void* data, size_t size, std::string& error)
{
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so ENOSPC is reported.
      error = std::string("cannot write: ") + std::strerror(n < 0 ? errno : ENOSPC);
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

} // namespace fileio
