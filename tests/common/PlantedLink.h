// Links planted under a program's output names in shared folders, both
// ways round, for tests that run the saving code in their own process:
// - kRootSaves: a shared folder (sticky, world-writable) of root's, where
//   the user nobody planted the link; the save runs as root;
// - kUserSaves: a shared folder of nobody's, where root planted the link;
//   the save runs as nobody (unprivileged::Scope).
// The link's target (the victim) lies in a folder of the saving user's and
// belongs to that user, so that nothing but the output rule keeps a save
// from it. Needs root (as in CI); elsewhere the tests skip.
#ifndef PLANTED_LINK_H
#define PLANTED_LINK_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "Unprivileged.h"

namespace planted
{

enum class EWay { kRootSaves, kUserSaves };

inline const char* WayName(EWay way)
{
  return way == EWay::kRootSaves ? "root saves, nobody planted the link" : "nobody saves, root planted the link";
}

inline std::string Slurp(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Site {
  EWay way = EWay::kRootSaves;
  std::string folder; // the shared folder
  std::string victim; // the target of the links
  std::string victimText;
  std::string Link(const std::string& name) const { return folder + "/" + name; }
  // The victim as it was (or still absent, when it had no text).
  bool VictimKept() const
  {
    if (victimText.empty())
      return !std::filesystem::exists(victim);
    return Slurp(victim) == victimText;
  }
};

// Makes the shared folder top/shared (or top/sharedRel) and
// top/victims/victim (with text; none when text is empty: the links then
// dangle). False, with why, when no link of another user can be made here.
inline bool MakeSite(const std::string& top, EWay way, const std::string& text, Site& site, std::string& why,
                     const std::string& sharedRel = "shared")
{
  if (!unprivileged::IsRoot()) {
    why = "not run as root: no link of another user can be made here";
    return false;
  }
  namespace fs = std::filesystem;
  fs::remove_all(top);
  fs::create_directories(top + "/" + sharedRel);
  fs::create_directories(top + "/victims");
  chmod(top.c_str(), 0755);
  site = {way, top + "/" + sharedRel, top + "/victims/victim", text};
  if (!text.empty())
    std::ofstream(site.victim, std::ios::binary) << text;
  if (way == EWay::kUserSaves) {
    for (const std::string& p : {site.folder, top + "/victims", site.victim})
      if (fs::exists(p) && chown(p.c_str(), unprivileged::Uid(), unprivileged::Gid()) != 0) {
        why = "cannot give " + p + " to nobody";
        return false;
      }
  }
  chmod(site.folder.c_str(), 01777);
  return true;
}

// Plants the link site.folder/name -> the victim, as the other user of the
// way: nobody where root saves, root where nobody saves.
inline bool Plant(const Site& site, const std::string& name, std::string& why)
{
  const std::string link = site.Link(name);
  std::error_code ec;
  std::filesystem::remove(link, ec);
  int made = 0;
  if (site.way == EWay::kRootSaves) {
    unprivileged::Scope planter;
    made = symlink(site.victim.c_str(), link.c_str());
  } else {
    made = symlink(site.victim.c_str(), link.c_str());
  }
  struct stat st {
  };
  const uid_t other = site.way == EWay::kRootSaves ? unprivileged::Uid() : 0;
  if (made != 0 || lstat(link.c_str(), &st) != 0 || st.st_uid != other) {
    why = "cannot plant the link " + link + " as the other user";
    return false;
  }
  return true;
}

// The link is still there and still leads to the victim.
inline bool LinkKept(const Site& site, const std::string& name)
{
  std::error_code ec;
  return std::filesystem::is_symlink(site.Link(name), ec) &&
         std::filesystem::read_symlink(site.Link(name), ec).string() == site.victim;
}

// Gives a file the saving code reads to the saving user.
inline void GiveToSaver(const Site& site, const std::string& path)
{
  if (site.way == EWay::kUserSaves)
    unprivileged::Own(path);
}

} // namespace planted

#endif
