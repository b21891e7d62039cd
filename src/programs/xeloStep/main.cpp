// xeloStep: sets the step sizes of the fit parameters of a fit description.
#include "PXeloMemory.h"
#include "PXeloStepMain.h"

// The program, behind the last line of defence against memory running
// out.
int main(int argc, char* argv[])
{
  return pxelo::GuardedMain("xeloStep", [&] { return xelostep::XeloStepMain(argc, argv); });
}
