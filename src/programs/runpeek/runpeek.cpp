// runpeek: prints the run header of a data file (see datatools/PRunPeek.h).
#include "PRunPeek.h"
#include "PXeloMemory.h"

// The program; main runs it behind the last line of defence against
// memory running out.
static int Run(int argc, char* argv[])
{
  return runpeek_main(argc, argv);
}

int main(int argc, char* argv[])
{
  return pxelo::GuardedMain("runpeek", [&] { return Run(argc, argv); });
}
