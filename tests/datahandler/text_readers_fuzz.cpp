// Fuzz target: the text readers of the data-file handler (x/y ASCII,
// RQV-ASCII, DB and DAT tables) on arbitrary file contents. Each reader
// either appends one run or nothing; it must never crash or read out of
// range.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzScratch.h"
#include "PRunDataHandler.h"

namespace
{

class FuzzHandler : public PRunDataHandler
{
public:
  void Run(const std::string& path)
  {
    fCurrentRunPath = path;
    fCurrentRunName = "fuzz";
    const unsigned int before = GetNoOfRunData();
    const bool results[4] = {ReadAsciiFile(), ReadRqvAsciiFile(), ReadDBFile(), ReadDatFile()};
    unsigned int expected = before;
    for (bool ok : results)
      expected += ok ? 1 : 0;
    if (GetNoOfRunData() != expected)
      std::abort();
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const std::string path = fuzz::ScratchDir() + "/table.txt";
  fuzz::Quiet(); // the readers' diagnostics are not of interest here
  fuzz::WriteBytes(path, data, size);
  FuzzHandler h;
  h.Run(path);
  std::remove(path.c_str());
  return 0;
}
