// The command line of xelot0: what it asks for and the exit status of a
// usage error, without running anything.
#ifndef PXELOT0ARGS_H
#define PXELOT0ARGS_H

#include <string>
#include <vector>

// Exit codes of xelot0. 'q' through all canvases, 'Q', a closed window and
// the timeout end with 0; every failure with a code of its own.
constexpr int XELOT0_OK = 0;
constexpr int XELOT0_USAGE = -2;
constexpr int XELOT0_FILE_NOT_FOUND = -3;
constexpr int XELOT0_SYNTAX_ERROR = -5;
constexpr int XELOT0_NO_BACKUP_NAME = -6;
constexpr int XELOT0_BACKUP_WRITE = -7;
constexpr int XELOT0_DATA_MISSING = -9;
constexpr int XELOT0_NON_XELO_FIT = -10; // a RUN block of fit type 8
constexpr int XELOT0_CANVAS_INVALID = -11;
constexpr int XELOT0_SWAP_FAILED = -12;
constexpr int XELOT0_OUTSIDE_HISTOGRAM = -13; // -g: a first good bin outside its histogram
constexpr int XELOT0_LOCKED = -14;            // another program fits or rewrites the fit description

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
  int exitCode = XELOT0_OK;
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
