// vesk: the parameter plotter.
#include "PveskMain.h"

int main(int argc, char* argv[])
{
  return VeskMain(argc, argv);
}
