// Helpers shared by the rootio tests.
#ifndef ROOTIO_TEST_UTIL_H
#define ROOTIO_TEST_UTIL_H

#include "rootio/TFile.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace rootiotest
{

// XELO_TEST_DATA_DIR must be defined as a string wherever this header is included, even if the
// function is not called.
inline std::string DataDir()
{
  return std::string(XELO_TEST_DATA_DIR) + "/rootio";
}
inline std::string Sample(const std::string& name)
{
  return DataDir() + "/samples/" + name;
}

// A file that can't be opened gives an empty string, just like an empty file; binary mode keeps
// line endings unchanged.
inline std::string ReadText(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "path;cycle class" for every key of every directory, in file order.
inline void ListKeys(const rootio::TDirectory& dir, const std::string& prefix, std::vector<std::string>& out)
{
  for (const auto& k : dir.GetListOfKeys()) {
    // The path carries no cycles: key h, cycle 2, in directory d is listed as "d/h;2" plus its
    // class, after d's own entry.
    std::string path = prefix.empty() ? k.GetName() : prefix + "/" + k.GetName();
    out.push_back(path + ";" + std::to_string(k.GetCycle()) + " " + k.GetClassName());
    // A directory that GetDirectory returns as null stays listed, but without its contents.
    if (k.IsDirectory())
      if (const rootio::TDirectory* sub = dir.GetDirectory(k.GetName() + ";" + std::to_string(k.GetCycle())))
        ListKeys(*sub, path, out);
  }
}

// One "name vVersion checksum" string per streamer info, in the order the file object returns
// them.
inline std::vector<std::string> Infos(const rootio::TFile& f)
{
  std::vector<std::string> out;
  for (const auto* i : f.GetStreamerInfos())
    out.push_back(i->GetName() + " v" + std::to_string(i->GetClassVersion()) + " " + std::to_string(i->GetCheckSum()));
  return out;
}

} // namespace rootiotest

#endif
