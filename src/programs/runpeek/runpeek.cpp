// runpeek: prints the run header of a data file (see datatools/PRunPeek.h).
#include "PRunPeek.h"
#include "PXeloMemory.h"

// The program, behind the last line of defence against memory running
// out.
int main(int argc, char* argv[])
{
  return pxelo::GuardedMain("runpeek", [&] { return runpeek_main(argc, argv); });
}
