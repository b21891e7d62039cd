// Writes the small KXN-BIN and RQV seed files of the fuzz target into the
// directory given as argument.
#include "KxnFixtures.h"

#include <cstdio>

using namespace kxnfix;

int main(int argc, char** argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <dir>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  std::filesystem::create_directories(dir);
  WriteFile(dir + "/small.bin", KxnBin(2, 64));
  WriteFile(dir + "/records.bin", KxnBin(3, 100, 32));
  for (const RqvKind* kind : {&kM3, &kT4, &kT5}) {
    Rqv r(*kind);
    r.Histo(0, "Forward", 0, 31, 3, 5, 30);
    r.Histo(1, "Backward", 2, 31, 4, 6, 29);
    r.Histo(kind->tags - 1, "Last", 0, 15, 1, 2, 15);
    r.header.I32(188, 2);
    r.header.I32(176, 1);
    r.selection = "0 1";
    WriteFile(dir + "/" + kind->id + ".rqv", r.Build());
  }
  return 0;
}
