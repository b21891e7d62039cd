// Fuzz target: the QHT reader on arbitrary file contents. A file it reads
// is written again as QHT and read back with the same counts; it is also
// written as ASCII, KXN-BIN and XeloRoot, which must refuse or write it,
// never crash.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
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
  static bool quiet = [] {
    std::cerr.rdbuf(nullptr); // the diagnostics are not of interest here
    std::cout.rdbuf(nullptr);
    return true;
  }();
  (void)quiet;
  // a folder of this process only, empty for each input
  const std::string dir = fuzz::FreshDir("run");
  const std::string in = dir + "/in.qht";
  {
    std::ofstream out(in, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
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
