// write_xeloRoot_runHeader: writes a sample XeloRoot run header (see datatools/PRunHeaderSample.h).
#include "PRunHeaderSample.h"
#include "PXeloMemory.h"

// The program; main runs it behind the last line of defence against
// memory running out.
static int Run(int argc, char* argv[])
{
  return write_xeloRoot_runHeader_main(argc, argv);
}

int main(int argc, char* argv[])
{
  return pxelo::GuardedMain("write_xeloRoot_runHeader", [&] { return Run(argc, argv); });
}
