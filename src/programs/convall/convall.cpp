// convall: converts measurement data files between the facility formats,
// optionally rebinned, packed into an archive or sent to standard output.
#include <string>
#include <vector>

#include "PConvallProgram.h"
#include "PXeloMemory.h"

// The program, behind the last line of defence against memory running
// out.
int main(int argc, char* argv[])
{
  return pxelo::GuardedMain("convall", [&] {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
      args.emplace_back(argv[i]);
    return ConvallMain(args);
  });
}
