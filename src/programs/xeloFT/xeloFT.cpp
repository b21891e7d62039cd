// xeloFT: Fourier transforms of raw histograms or of the runs of fit
// descriptions, shown in a canvas, saved as a picture or dumped as text.
#include "PXeloFTMain.h"
#include "PXeloMemory.h"
#ifdef XELOFT_WITH_CANVAS
#include "PFourierCanvas.h"
#endif

// The program, behind the last line of defence against memory running
// out.
int main(int argc, char* argv[])
{
  return pxelo::GuardedMain("xeloFT", [&] {
#ifdef XELOFT_WITH_CANVAS
    return xeloFT_main(argc, argv, xeloFT_runCanvas);
#else
    return xeloFT_main(argc, argv);
#endif
  });
}
