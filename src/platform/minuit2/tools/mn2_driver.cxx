// mn2_driver PROBLEM.json [-o OUT.json] [--base DIR] [--no-timing]
// (MN2_PRINT_LEVEL=0..3 sets the minimiser's print level.)
// Runs a minimiser problem file and writes the result in the oracle's layout.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "ProblemRunner.h"
#include "fileio/AtomicFile.h"

int main(int argc, char** argv)
{
  std::string in, out, base;
  bool timing = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-o" && i + 1 < argc)
      out = argv[++i];
    else if (a == "--base" && i + 1 < argc)
      base = argv[++i];
    else if (a == "--no-timing")
      timing = false;
    else if (in.empty() && !a.empty() && a[0] != '-')
      in = a;
    else {
      std::cerr << "usage: mn2_driver PROBLEM.json [-o OUT.json] [--base DIR] [--no-timing]\n";
      return 2;
    }
  }
  if (in.empty()) {
    std::cerr << "usage: mn2_driver PROBLEM.json [-o OUT.json] [--base DIR] [--no-timing]\n";
    return 2;
  }
  mjson::Value result;
  std::string err;
  if (!mn2tools::RunProblemFile(in, base, timing, result, err)) {
    std::cerr << "mn2_driver: " << err << "\n";
    return 1;
  }
  const std::string text = mjson::Write(result);
  if (out.empty()) {
    std::cout << text;
    return 0;
  }
  std::string error;
  if (!fileio::WriteFileAtomic(out, text, &error)) {
    std::cerr << "mn2_driver: " << error << "\n";
    return 1;
  }
  return 0;
}
