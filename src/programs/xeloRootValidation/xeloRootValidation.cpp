// xeloRootValidation: validates a XeloRoot file against an XML Schema (see datatools/PXeloRoot2Xml.h).
#include "PXeloMemory.h"
#include "PXeloRoot2Xml.h"

// The program; main runs it behind the last line of defence against
// memory running out.
static int Run(int argc, char* argv[])
{
  return xeloRootValidation_main(argc, argv);
}

int main(int argc, char* argv[])
{
  return pxelo::GuardedMain("xeloRootValidation", [&] { return Run(argc, argv); });
}
