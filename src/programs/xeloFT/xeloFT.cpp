// xeloFT: Fourier transforms of raw histograms or of the runs of fit
// descriptions, shown in a canvas, saved as a picture or dumped as text.
#include "PXeloFTMain.h"

int main(int argc, char* argv[])
{
  return xeloFT_main(argc, argv);
}
