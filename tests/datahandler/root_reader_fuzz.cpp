// Fuzz target: any bytes as a ROOT data file (ZGO or XeloRoot layout) read
// by the data-file handler (ReadRootFile); what it reads is written again
// in both layouts and must read back with the same histograms (each with
// the empty bin the writers add after the counts).
#include "BinaryReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  using datafuzz::FuzzHandler;
  datafuzz::ReadAndWriteBack(data, size, &FuzzHandler::ReadRootFile,
                             {{&FuzzHandler::WriteXeloRootFile, "out_xelo.root", datafuzz::Kept::kRootHisto},
                              {&FuzzHandler::WriteRootFile, "out_zgo.root", datafuzz::Kept::kRootHisto}});
  return 0;
}
