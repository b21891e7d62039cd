// yfl2yfl: converts a fit description of the pre-2008 syntax.
#include "PXeloMemory.h"
#include "PYfl2Yfl.h"

// The program, behind the last line of defence against memory running
// out.
int main(int argc, char* argv[])
{
  return pxelo::GuardedMain("yfl2yfl", [&] { return pxelo::Yfl2YflMain(argc, argv); });
}
