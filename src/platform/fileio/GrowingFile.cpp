#include "fileio/GrowingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "OutputTarget.h"

namespace fileio
{

namespace
{

// Writes size bytes at offset; the bytes taken in written.
bool WriteAllAt(int fd, const char* data, size_t size, off_t offset, size_t& written)
{
  written = 0;
  while (written < size) {
    const ssize_t n = ::pwrite(fd, data + written, size - written, offset + static_cast<off_t>(written));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

} // namespace

GrowingFile::~GrowingFile()
{
  if (fFd >= 0)
    ::close(fFd);
}

bool GrowingFile::Fail(const std::string& what)
{
  fError = what + " '" + fShown + "': " + std::strerror(errno);
  return false;
}

bool GrowingFile::Open(const std::string& path)
{
  if (fFd >= 0)
    Close();
  fError.clear();
  fCreated = false;
  fShown = path;
  // a file made by another process between the look and the making is
  // looked at again, once
  for (int attempt = 0; attempt < 2; ++attempt) {
    detail::OutputTarget t;
    std::string error;
    if (detail::ResolveOutput(path, true, nullptr, t, error) != detail::EResolve::kOk) {
      fError = error;
      return false;
    }
    fShown = t.shown;
    if (!t.file.Valid()) {
      fFd = ::openat(t.dir.Get(), t.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fFd >= 0) {
        fCreated = true;
        return true;
      }
      if (errno == EEXIST)
        continue;
      return Fail("cannot create");
    }
    fFd = ::openat(t.dir.Get(), t.name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fFd < 0 || ::fstat(fFd, &st) != 0)
      return Fail("cannot open for writing");
    if (st.st_dev != t.fileStat.st_dev || st.st_ino != t.fileStat.st_ino) {
      // another file stands there now than the one the rule looked at
      ::close(fFd);
      fFd = -1;
      continue;
    }
    return true;
  }
  fError = "'" + fShown + "' changed while it was opened: nothing is written";
  return false;
}

off_t GrowingFile::Size() const
{
  struct stat st;
  if (fFd < 0 || ::fstat(fFd, &st) != 0)
    return -1;
  return st.st_size;
}

bool GrowingFile::ReadAt(off_t offset, size_t size, std::string& text)
{
  if (!detail::ReadAt(fFd, offset, size, text))
    return Fail("cannot read");
  return true;
}

bool GrowingFile::Write(off_t offset, const std::string& piece)
{
  const off_t size = Size();
  if (size < 0 || offset > size) {
    errno = fFd < 0 ? EBADF : EINVAL;
    return Fail("cannot write");
  }
  // what the piece covers of the file, to be put back when it is cut short
  std::string covered;
  const size_t inside =
      static_cast<size_t>(size - offset) < piece.size() ? static_cast<size_t>(size - offset) : piece.size();
  if (!ReadAt(offset, inside, covered))
    return false;
  size_t written = 0;
  if (WriteAllAt(fFd, piece.data(), piece.size(), offset, written))
    return true;
  const int why = errno != 0 ? errno : ENOSPC;
  size_t restored = 0;
  WriteAllAt(fFd, covered.data(), written < covered.size() ? written : covered.size(), offset, restored);
  if (::ftruncate(fFd, size) != 0) {
    // nothing more can be done; the reason of the write is the one told
  }
  errno = why;
  return Fail("cannot write");
}

bool GrowingFile::Close()
{
  if (fFd < 0)
    return true;
  const int fd = fFd;
  fFd = -1;
  if (::close(fd) != 0)
    return Fail("cannot close");
  return true;
}

} // namespace fileio
