// yfl2data: fit descriptions for a series of runs from a template run (one
// per run or one global one), fitted with xelofit, and the fitted
// parameters collected into a parameter table.
#include "PXeloMemory.h"
#include "PYfl2DataMain.h"

// The program, behind the last line of defence against memory running
// out.
int main(int argc, char* argv[])
{
  return pxelo::GuardedMain("yfl2data", [&] { return pxelo::Yfl2DataMain(argc, argv); });
}
