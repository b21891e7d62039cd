// vesk: the parameter plotter.
#include "PXeloMemory.h"
#include "PveskMain.h"

// The program; main runs it behind the last line of defence against
// memory running out.
static int Run(int argc, char* argv[])
{
  return VeskMain(argc, argv);
}

int main(int argc, char* argv[])
{
  return pxelo::GuardedMain("vesk", [&] { return Run(argc, argv); });
}
