#include "PFileUtil.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pxelo
{

bool WriteFileAtomic(const std::string& path, const std::string& content)
{
  if (path.empty())
    return false;
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty())
    return false;

  std::string templ = dir;
  if (templ.back() != '/')
    templ += '/';
  templ += "." + base + ".tmpXXXXXX";
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');

  const int fd = mkstemp(name.data());
  if (fd < 0)
    return false;

  mode_t mode;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }

  bool ok = fchmod(fd, mode) == 0;
  const char* data = content.data();
  size_t left = content.size();
  while (ok && left > 0) {
    const ssize_t n = write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      ok = false;
      break;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  if (ok && fsync(fd) != 0)
    ok = false;
  if (close(fd) != 0)
    ok = false;
  if (ok && std::rename(name.data(), path.c_str()) != 0)
    ok = false;
  if (!ok)
    unlink(name.data());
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
