// Fuzz target: any bytes as a fit description of the old syntax, converted
// as yfl2yfl converts it (the whole text through yfl2yfl_convert). Nothing
// may crash or read out of range.
#include <cstdint>
#include <string>

#include "FuzzScratch.h"
#include "PYfl2Yfl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz::Quiet();
  const std::string in(reinterpret_cast<const char*>(data), size);
  std::string out;
  pxelo::yfl2yfl_convert(in, out);
  return 0;
}
