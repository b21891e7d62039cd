// The command line of xelot0: what it asks for and the exit status of a
// usage error, without running anything.
#ifndef PXELOT0ARGS_H
#define PXELOT0ARGS_H

#include <string>
#include <vector>

// The exit statuses (PXeloExit.h): 'q' through all canvases, 'Q', a closed
// window and the timeout end with kExitOk; every failure with a code of its
// own (kExitRunRefused: a RUN block of fit type 8, which has no t0).
#include "PXeloExit.h"

struct PXeloT0Options {
  std::string yflPath;
  bool promptPeak = false;    // -g, --getT0FromPromptPeak
  bool offsetGiven = false;   // a number followed it
  int firstGoodBinOffset = 0; // that number, truncated towards zero
  int timeout = 0;            // seconds for every canvas, <= 0 none
};

enum class PXeloT0Action {
  kRun,
  kVersion,
  kShowDynamicPath,
  kUsage // print messages (each after an empty line) and the usage, end with exitCode
};

struct PXeloT0Command {
  PXeloT0Action action = PXeloT0Action::kRun;
  int exitCode = pxelo::kExitOk;
  std::vector<std::string> messages; // on standard output, before the usage
  PXeloT0Options options;
};

// args without the program name.
PXeloT0Command ParseXeloT0Args(const std::vector<std::string>& args);
// The usage text, beginning with an empty line.
std::string XeloT0Usage();
// Prints the usage on standard output.
void xelot0_syntax();

#endif
