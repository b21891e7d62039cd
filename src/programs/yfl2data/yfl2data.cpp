// yfl2data: fit descriptions for a series of runs from a template run (one
// per run or one global one), fitted with xelofit, and the fitted
// parameters collected into a parameter table.
#include "PYfl2DataMain.h"

int main(int argc, char* argv[])
{
  return pxelo::Yfl2DataMain(argc, argv);
}
