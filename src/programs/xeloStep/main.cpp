// xeloStep: sets the step sizes of the fit parameters of a fit description.
#include "PXeloStepMain.h"

int main(int argc, char* argv[])
{
  return xelostep::XeloStepMain(argc, argv);
}
