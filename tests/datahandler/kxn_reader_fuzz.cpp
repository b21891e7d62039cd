// Fuzz target: any bytes as a KXN-BIN or KXN-RQV histogram file read by the
// data-file handler (ReadKxnBinFile); what it reads is written again as
// KXN-BIN and must read back with the same histograms.
#include "BinaryReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  using datafuzz::FuzzHandler;
  datafuzz::ReadAndWriteBack(data, size, &FuzzHandler::ReadKxnBinFile,
                             {{&FuzzHandler::WriteKxnBinFile, "out.bin", datafuzz::Kept::kExactOrPacked}});
  return 0;
}
