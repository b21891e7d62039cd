// Saves by an unprivileged user: tests that run as root (as in CI) act as
// nobody for a while (effective user and group, no other groups), so that
// a folder's write permission counts as it does for users; others run as
// the user running them.
#ifndef UNPRIVILEGED_H
#define UNPRIVILEGED_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace unprivileged
{

inline bool IsRoot()
{
  return geteuid() == 0;
}

// The user and group the saves run as.
inline uid_t Uid()
{
  return IsRoot() ? 65534 : geteuid();
}
inline gid_t Gid()
{
  return IsRoot() ? 65534 : getegid();
}

// Gives path to the saving user (as root; a user's own files are his).
inline void Own(const std::string& path)
{
  if (IsRoot()) {
    ASSERT_EQ(chown(path.c_str(), Uid(), Gid()), 0) << path;
  }
}

// Gives path and everything below it to the saving user.
inline void OwnTree(const std::string& path)
{
  Own(path);
  if (!IsRoot())
    return;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(path, ec))
    Own(e.path().string());
}

struct FileId {
  ino_t ino = 0;
  uid_t uid = 0;
  nlink_t links = 0;
};

inline FileId IdOf(const std::string& path)
{
  struct stat st {
  };
  stat(path.c_str(), &st);
  return {st.st_ino, st.st_uid, st.st_nlink};
}

// While it lives, the process acts as the saving user.
class Scope
{
public:
  Scope()
  {
    if (!IsRoot())
      return;
    fGroups.resize(static_cast<size_t>(getgroups(0, nullptr)));
    if (!fGroups.empty())
      getgroups(static_cast<int>(fGroups.size()), fGroups.data());
    fDropped = setgroups(0, nullptr) == 0 && setegid(Gid()) == 0 && seteuid(Uid()) == 0;
    EXPECT_TRUE(fDropped) << "cannot act as nobody";
  }
  ~Scope()
  {
    if (!IsRoot() && !fDropped)
      return;
    if (seteuid(0) != 0 || setegid(0) != 0 || setgroups(fGroups.size(), fGroups.data()) != 0)
      ADD_FAILURE() << "cannot become root again";
  }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

private:
  std::vector<gid_t> fGroups;
  bool fDropped = false;
};

} // namespace unprivileged

#endif
