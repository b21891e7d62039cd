// xeloFT: Fourier transforms of raw histograms or of the runs of fit
// descriptions, shown in a canvas, saved as a picture or dumped as text.
#include "PXeloFTMain.h"
#ifdef XELOFT_WITH_CANVAS
#include "PFourierCanvas.h"
#endif

int main(int argc, char* argv[])
{
#ifdef XELOFT_WITH_CANVAS
  return xeloFT_main(argc, argv, xeloFT_runCanvas);
#else
  return xeloFT_main(argc, argv);
#endif
}
