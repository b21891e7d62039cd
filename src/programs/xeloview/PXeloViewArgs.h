// The command line of xeloview: what it asks for and the exit status of a
// usage error, without running anything.
#ifndef PXELOVIEWARGS_H
#define PXELOVIEWARGS_H

#include <string>
#include <vector>

#include "PXeloExit.h"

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
  int exitCode = pxelo::kExitOk;
  std::string error; // printed on the error stream before the usage
  PXeloViewOptions options;
};

// args without the program name.
PXeloViewCommand ParseXeloViewArgs(const std::vector<std::string>& args);
std::string XeloViewUsage();

#endif
