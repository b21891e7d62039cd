// convall: converts measurement data files between the facility formats,
// optionally rebinned, packed into an archive or sent to standard output.
#include <string>
#include <vector>

#include "PConvallProgram.h"
#include "PXeloMemory.h"

// The program; main runs it behind the last line of defence against
// memory running out.
static int Run(int argc, char* argv[])
{
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    args.emplace_back(argv[i]);
  return ConvallMain(args);
}

int main(int argc, char* argv[])
{
  return pxelo::GuardedMain("convall", [&] { return Run(argc, argv); });
}
