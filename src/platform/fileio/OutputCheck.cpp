#include "fileio/OutputCheck.h"

#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace fileio
{

namespace
{

namespace fs = std::filesystem;

std::string FolderOf(const std::string& path)
{
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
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

// The kernel's rule for links in shared folders: a link in a sticky,
// world-writable folder is followed only when it belongs to the caller or
// to the folder's owner.
bool MayFollow(const std::string& link, const struct stat& linkStat, std::string& error)
{
  const std::string folder = FolderOf(link);
  struct stat dir;
  if (stat(folder.c_str(), &dir) != 0)
    return true; // the writer reports a folder it cannot reach
  const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
  if (!shared || linkStat.st_uid == geteuid() || linkStat.st_uid == dir.st_uid)
    return true;
  error = "'" + link + "' is a symbolic link of another user (uid " + std::to_string(linkStat.st_uid) +
          ") in the sticky, world-writable folder '" + folder + "': it is not followed, nothing is written";
  return false;
}

} // namespace

bool CheckOutputFile(const std::string& path, std::string& error)
{
  std::string current = path;
  // 40 links at most, Linux's own limit
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0)
      return true; // a new file; the writer reports what keeps it from being made
    if (!S_ISLNK(st.st_mode)) {
      if (S_ISREG(st.st_mode))
        return true;
      error = "'" + current + "' is " + KindOf(st.st_mode) + ", not a regular file: it is not written";
      return false;
    }
    if (!MayFollow(current, st, error))
      return false;
    std::error_code ec;
    fs::path target = fs::read_symlink(current, ec);
    if (ec || target.empty()) {
      error = "the symbolic link '" + current + "' cannot be read: nothing is written";
      return false;
    }
    if (target.is_relative())
      target = fs::path(FolderOf(current)) / target;
    current = target.string();
  }
  error = "'" + path + "' is a chain of too many symbolic links: nothing is written";
  return false;
}

} // namespace fileio
