// Fuzz target: a ROOT file image is opened, its keys listed and every
// object read and printed. Any input must end in a status, not a crash.
#include "rootio/Json.h"
#include "rootio/TFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{

void Walk(const rootio::TDirectory& dir, int depth)
{
  if (depth > 8)
    return;
  for (const auto& k : dir.GetListOfKeys()) {
    std::string id = k.GetName() + ";" + std::to_string(k.GetCycle());
    if (k.IsDirectory()) {
      if (const rootio::TDirectory* sub = dir.GetDirectory(id))
        Walk(*sub, depth + 1);
      continue;
    }
    std::unique_ptr<rootio::TObject> obj;
    if (dir.Get(id, obj).ok() && obj)
      (void)rootio::ToJson(*obj);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  rootio::TFile f;
  if (!f.OpenMemory(data, size).ok())
    return 0;
  Walk(f, 0);
  return 0;
}
