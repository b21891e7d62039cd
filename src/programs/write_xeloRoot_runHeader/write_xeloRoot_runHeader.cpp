// write_xeloRoot_runHeader: writes a sample XeloRoot run header (see datatools/PRunHeaderSample.h).
#include "PRunHeaderSample.h"
#include "PXeloMemory.h"

// The program, behind the last line of defence against memory running
// out.
int main(int argc, char* argv[])
{
  return pxelo::GuardedMain("write_xeloRoot_runHeader", [&] { return write_xeloRoot_runHeader_main(argc, argv); });
}
