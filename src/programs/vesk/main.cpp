// vesk: the parameter plotter.
#include "PXeloMemory.h"
#include "PveskMain.h"

// The program, behind the last line of defence against memory running
// out.
int main(int argc, char* argv[])
{
  return pxelo::GuardedMain("vesk", [&] { return VeskMain(argc, argv); });
}
