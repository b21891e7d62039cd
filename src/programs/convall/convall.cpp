// convall: converts measurement data files between the facility formats,
// optionally rebinned, packed into an archive or sent to standard output.
#include <string>
#include <vector>

#include "PConvallProgram.h"

int main(int argc, char* argv[])
{
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    args.emplace_back(argv[i]);
  return ConvallMain(args);
}
