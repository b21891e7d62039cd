// xelo_rootdump: lists the keys of a ROOT file (all directories) or prints
// objects as JSON.
//   xelo_rootdump FILE              keys, one per line: path;cycle class title
//   xelo_rootdump FILE NAME...      each object as one line of JSON
//   xelo_rootdump --infos FILE      the file's StreamerInfo as JSON
#include "rootio/Json.h"
#include "rootio/TFile.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{

void ListKeys(const rootio::TDirectory& dir, const std::string& prefix)
{
  for (const auto& k : dir.GetListOfKeys()) {
    std::string path = prefix.empty() ? k.GetName() : prefix + "/" + k.GetName();
    std::printf("%s;%d %s \"%s\"\n", path.c_str(), k.GetCycle(), k.GetClassName().c_str(), k.GetTitle().c_str());
    if (k.IsDirectory()) {
      if (rootio::TDirectory* sub = dir.GetDirectory(k.GetName() + ";" + std::to_string(k.GetCycle()))) {
        if (!sub->GetError().empty())
          std::fprintf(stderr, "xelo_rootdump: %s\n", sub->GetError().c_str());
        ListKeys(*sub, path);
      }
    }
  }
}

int Usage()
{
  std::fprintf(stderr, "usage: xelo_rootdump [--infos] FILE [NAME...]\n");
  return 2;
}

} // namespace

int main(int argc, char** argv)
{
  bool infos = false;
  int i = 1;
  if (i < argc && std::strcmp(argv[i], "--infos") == 0) {
    infos = true;
    ++i;
  }
  if (i >= argc)
    return Usage();
  rootio::TFile file;
  rootio::Status st = file.Open(argv[i]);
  if (!st) {
    std::fprintf(stderr, "xelo_rootdump: %s\n", st.message().c_str());
    return 1;
  }
  if (infos) {
    if (!file.GetStreamerInfoError().empty())
      std::fprintf(stderr, "xelo_rootdump: %s\n", file.GetStreamerInfoError().c_str());
    for (const rootio::TStreamerInfo* info : file.GetStreamerInfos())
      std::printf("%s\n", rootio::ToJson(*info).c_str());
    return 0;
  }
  if (i + 1 >= argc) {
    ListKeys(file, "");
    return 0;
  }
  int rc = 0;
  for (int k = i + 1; k < argc; ++k) {
    std::unique_ptr<rootio::TObject> obj;
    st = file.Get(argv[k], obj);
    if (!st) {
      std::fprintf(stderr, "xelo_rootdump: %s\n", st.message().c_str());
      rc = 1;
      continue;
    }
    std::printf("%s\n", rootio::ToJson(*obj).c_str());
  }
  return rc;
}
