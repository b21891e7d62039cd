// yfl2data: fit descriptions for a series of runs from a template run (one
// per run or one global one), fitted with xelofit, and the fitted
// parameters collected into a parameter table.
#include "PXeloMemory.h"
#include "PYfl2DataMain.h"

// The program; main runs it behind the last line of defence against
// memory running out.
static int Run(int argc, char* argv[])
{
  return pxelo::Yfl2DataMain(argc, argv);
}

int main(int argc, char* argv[])
{
  return pxelo::GuardedMain("yfl2data", [&] { return Run(argc, argv); });
}
