// The command line of xeloview: what it asks for and the exit status of a
// usage error, without running anything.
#ifndef PXELOVIEWARGS_H
#define PXELOVIEWARGS_H

#include <string>
#include <vector>

// Exit codes of xeloview.
constexpr int XELOVIEW_OK = 0;
constexpr int XELOVIEW_NO_ARGUMENTS = -1;
constexpr int XELOVIEW_USAGE = -2;
constexpr int XELOVIEW_FILE_NOT_FOUND = -3;
constexpr int XELOVIEW_SYNTAX_ERROR = -5;
constexpr int XELOVIEW_DATA_MISSING = -9;
constexpr int XELOVIEW_RUN_NOT_HANDLED = -10;
// A canvas that cannot be set up or becomes invalid.
constexpr int XELOVIEW_CANVAS_INVALID = -11;
// A requested export could not be written.
constexpr int XELOVIEW_EXPORT_FAILED = -12;

struct PXeloViewOptions {
  std::string yflPath;
  bool fourier = false;    // first view Fourier
  bool averaged = false;   // first view averaged
  bool theoAsData = false; // theory only at the data points
  bool graphics = false;
  std::string graphicsFormat; // the option word without "--"
  bool ascii = false;
  int timeout = 0; // seconds, <= 0 none
  bool Batch() const { return graphics || ascii; }
};

enum class PXeloViewAction {
  kRun,
  kVersion,
  kShowDynamicPath,
  kUsage // print the usage (after error, when set) and end with exitCode
};

struct PXeloViewCommand {
  PXeloViewAction action = PXeloViewAction::kRun;
  int exitCode = XELOVIEW_OK;
  std::string error; // printed on the error stream before the usage
  PXeloViewOptions options;
};

// args without the program name.
PXeloViewCommand ParseXeloViewArgs(const std::vector<std::string>& args);
std::string XeloViewUsage();

#endif
