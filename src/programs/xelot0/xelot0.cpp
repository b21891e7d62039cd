// xelot0: sets t0, the data range and the background range of the
// histograms of a fit description, by hand on one canvas after another or
// from the prompt peaks, and writes them back into the file.
#include "PXeloT0Program.h"

int main(int argc, char* argv[])
{
  return XeloT0ProgramMain(argc, argv);
}
