// xeloWiz: leads through seven pages to a new fit description.
#include "PXeloMemory.h"
#include "PXeloWizMain.h"

// The program; main runs it behind the last line of defence against
// memory running out.
static int Run(int argc, char* argv[])
{
  return xelowiz::XeloWizMain(argc, argv);
}

int main(int argc, char* argv[])
{
  return pxelo::GuardedMain("xeloWiz", [&] { return Run(argc, argv); });
}
