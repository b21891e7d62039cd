// write_xeloRoot_runHeader: writes a sample XeloRoot run header (see datatools/PRunHeaderSample.h).
#include "PRunHeaderSample.h"

int main(int argc, char* argv[])
{
  return write_xeloRoot_runHeader_main(argc, argv);
}
