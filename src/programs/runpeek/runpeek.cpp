// runpeek: prints the run header of a data file (see datatools/PRunPeek.h).
#include "PRunPeek.h"

int main(int argc, char* argv[])
{
  return runpeek_main(argc, argv);
}
