// xeloview: shows a fit description with its data and theory, one canvas per
// PLOT block, or writes them into graphics or ASCII files.
#include "PXeloMemory.h"
#include "PXeloViewProgram.h"

// The program, behind the last line of defence against memory running
// out.
int main(int argc, char* argv[])
{
  return pxelo::GuardedMain("xeloview", [&] { return XeloViewMain(argc, argv); });
}
