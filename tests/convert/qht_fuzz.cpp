// Fuzz target: the QHT reader on arbitrary file contents. A file it reads
// is written again as QHT and read back with the same counts; it is also
// written as ASCII, KXN-BIN and XeloRoot, which must refuse or write it,
// never crash.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzScratch.h"
#include "PRunDataHandler.h"

namespace
{

class FuzzHandler : public PRunDataHandler
{
public:
  explicit FuzzHandler(PConvallInfo* info) : PRunDataHandler(info) {}
  bool Read(const std::string& path)
  {
    fCurrentRunPath = path;
    return ReadQhtFile();
  }
  void Keep(const PRawRunData& run) { fRunDataList.push_back(run); }
  using PRunDataHandler::WriteAsciiFile;
  using PRunDataHandler::WriteKxnBinFile;
  using PRunDataHandler::WriteQhtFile;
  using PRunDataHandler::WriteXeloRootFile;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz::Quiet();
  // a folder of this process only, empty for each input
  const std::string dir = fuzz::FreshInput("in.qht", data, size);
  const std::string in = dir + "/in.qht";
  PConvallInfo info;
  info.outFormat = "qht";
  info.outDirectory = dir + "/";
  FuzzHandler reader(&info);
  if (reader.Read(in)) {
    PRawRunData run = *reader.GetRunData(0u);
    FuzzHandler writer(&info);
    writer.Keep(run);
    const bool written = writer.WriteQhtFile("out.qht");
    writer.WriteAsciiFile("out.ascii");
    writer.WriteKxnBinFile("out.bin");
    writer.WriteXeloRootFile("out.root");
    if (written) {
      FuzzHandler back(&info);
      if (!back.Read(dir + "/out.qht") || back.GetRunData(0u)->GetNoOfHistos() != run.GetNoOfHistos())
        std::abort();
      for (unsigned int k = 0; k < run.GetNoOfHistos(); ++k) {
        if (*back.GetRunData(0u)->GetDataSet(k, false)->GetData() != *run.GetDataSet(k, false)->GetData())
          std::abort();
      }
    }
    for (const char* f : {"out.qht", "out.ascii", "out.bin", "out.root"})
      std::filesystem::remove(dir + "/" + f);
  }
  std::filesystem::remove(in);
  return 0;
}
