#include "PFileUtil.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pxelo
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

std::string Errno(const std::string& what, const std::string& path)
{
  return what + " '" + path + "': " + std::strerror(errno);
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

PAtomicFile::~PAtomicFile()
{
  Abort();
}

bool PAtomicFile::Open(const std::string& target)
{
  Abort();
  fError.clear();
  if (target.empty() || BaseOf(target).empty()) {
    fError = "no file name given";
    return false;
  }
  fFinal = ResolveSymlinks(target);
  std::string templ = DirOf(fFinal) + "/." + BaseOf(fFinal) + ".tmpXXXXXX";
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  fFd = mkstemp(name.data());
  if (fFd < 0) {
    fError = Errno("cannot create a temporary file beside", fFinal);
    return false;
  }
  fTemp = name.data();
  return true;
}

bool PAtomicFile::Write(const void* data, size_t size)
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
      fError = Errno("cannot write", fFinal);
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool PAtomicFile::Commit()
{
  if (fFd < 0) {
    if (fError.empty())
      fError = "file not open";
    return false;
  }
  mode_t mode;
  struct stat st;
  if (stat(fFinal.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = true;
  if (fchmod(fFd, mode) != 0) {
    fError = Errno("cannot set the mode of", fTemp);
    ok = false;
  }
  if (ok && fsync(fFd) != 0) {
    fError = Errno("cannot write", fFinal);
    ok = false;
  }
  if (::close(fFd) != 0 && ok) {
    fError = Errno("cannot write", fFinal);
    ok = false;
  }
  fFd = -1;
  if (ok && std::rename(fTemp.c_str(), fFinal.c_str()) != 0) {
    fError = Errno("cannot replace", fFinal);
    ok = false;
  }
  if (!ok)
    unlink(fTemp.c_str());
  fTemp.clear();
  return ok;
}

void PAtomicFile::Abort()
{
  if (fFd >= 0) {
    ::close(fFd);
    fFd = -1;
  }
  if (!fTemp.empty()) {
    unlink(fTemp.c_str());
    fTemp.clear();
  }
}

bool WriteFileAtomic(const std::string& path, const std::string& content, std::string* error)
{
  PAtomicFile file;
  const bool ok = file.Open(path) && file.Write(content) && file.Commit();
  if (!ok && error)
    *error = file.Error();
  return ok;
}

std::string CurrentDateTime()
{
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  if (std::strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S", &tm) == 0)
    return "\?\?\?\?-\?\?-\?\? \?\?:\?\?:\?\?";
  return buf;
}

} // namespace pxelo
