// xeloRootValidation: validates a XeloRoot file against an XML Schema (see datatools/PXeloRoot2Xml.h).
#include "PXeloMemory.h"
#include "PXeloRoot2Xml.h"

// The program, behind the last line of defence against memory running
// out.
int main(int argc, char* argv[])
{
  return pxelo::GuardedMain("xeloRootValidation", [&] { return xeloRootValidation_main(argc, argv); });
}
