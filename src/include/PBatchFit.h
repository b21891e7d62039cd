// The batch tool's fits: xelofit started on one fit description with an
// argument vector (never a shell), its exit status checked.
#ifndef PBATCH_FIT_H
#define PBATCH_FIT_H

#include <string>
#include <vector>

namespace pbatch
{

struct PFitOutcome {
  bool ok = false;
  std::string failure; // why the fit failed: not found, exit status, signal
};

// Prints the two warnings when XELOFITPATH is not set (or empty) and
// ">> yfl2data: **INFO** Calling ..." and runs xelofit in the
// working directory on yflFileName with the options (each one argument).
// threads > 0 hands "-u threads" to xelofit. With output set, the child's
// standard output and error are collected there instead of passing through
// (the messages too).
PFitOutcome RunXelofit(const std::string& yflFileName, const std::vector<std::string>& options, int threads = 0,
                       std::string* output = nullptr);

// The error message of a failed fit on standard error.
void ReportFitFailure(const std::string& yflFileName, const PFitOutcome& outcome, bool leftOut);

} // namespace pbatch

#endif
