// xeloWiz: leads through seven pages to a new fit description.
#include "PXeloMemory.h"
#include "PXeloWizMain.h"

// The program, behind the last line of defence against memory running
// out.
int main(int argc, char* argv[])
{
  return pxelo::GuardedMain("xeloWiz", [&] { return xelowiz::XeloWizMain(argc, argv); });
}
