// xeloStep: sets the step sizes of the fit parameters of a fit description.
#include "PXeloMemory.h"
#include "PXeloStepMain.h"

// The program; main runs it behind the last line of defence against
// memory running out.
static int Run(int argc, char* argv[])
{
  return xelostep::XeloStepMain(argc, argv);
}

int main(int argc, char* argv[])
{
  return pxelo::GuardedMain("xeloStep", [&] { return Run(argc, argv); });
}
