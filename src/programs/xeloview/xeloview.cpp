// xeloview: shows a fit description with its data and theory, one canvas per
// PLOT block, or writes them into graphics or ASCII files.
#include "PXeloViewProgram.h"

int main(int argc, char* argv[])
{
  return XeloViewMain(argc, argv);
}
