// yfl2yfl: converts a fit description of the pre-2008 syntax.
#include "PXeloMemory.h"
#include "PYfl2Yfl.h"

// The program; main runs it behind the last line of defence against
// memory running out.
static int Run(int argc, char* argv[])
{
  return pxelo::Yfl2YflMain(argc, argv);
}

int main(int argc, char* argv[])
{
  return pxelo::GuardedMain("yfl2yfl", [&] { return Run(argc, argv); });
}
