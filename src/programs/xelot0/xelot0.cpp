// xelot0: sets t0, the data range and the background range of the
// histograms of a fit description, by hand on one canvas after another or
// from the prompt peaks, and writes them back into the file.
#include "PXeloMemory.h"
#include "PXeloT0Program.h"

// The program, behind the last line of defence against memory running
// out.
int main(int argc, char* argv[])
{
  return pxelo::GuardedMain("xelot0", [&] { return XeloT0ProgramMain(argc, argv); });
}
