/*
 * Runs xelofit as a child process on one fit description and turns the result into an outcome with
 * a success flag and a failure text. Given an output string, it appends the path warning, the call
 * notice and the captured text of the child in that order; without one, the warning and notice go
 * to the standard streams.
 */
#include "PBatchFit.h"

#include <cstdlib>
#include <iostream>

#include "PProcess.h"

namespace pbatch
{

namespace
{

std::string NoXelofitPathWarning()
{
  const char* path = std::getenv("XELOFITPATH");
  if (path != nullptr && *path != '\0')
    return std::string();
  return "\n>> yfl2data: **WARNING** The XELOFITPATH environment variable is not set!"
         "\n>> yfl2data: **WARNING** Please set it or at least ensure that xelofit can be found on the PATH!\n";
}

} // namespace

PFitOutcome RunXelofit(const std::string& yflFileName, const std::vector<std::string>& options, int threads,
                       std::string* output)
{
  PFitOutcome outcome;
  const std::string warning = NoXelofitPathWarning();
  if (output != nullptr)
    *output += warning;
  else
    std::cerr << warning << std::flush;
  const std::string program = pxelo::FindSuiteProgram("xelofit");
  std::string notice = "\n>> yfl2data: **INFO** Calling " + (program.empty() ? std::string("xelofit") : program) + " " +
                       yflFileName + " ";
  for (const auto& o : options)
    notice += o + " ";
  notice += "\n";
  if (output != nullptr)
    *output += notice;
  else
    std::cout << notice << std::flush;
  // Tested after the notice is out, so the log shows the attempted call even when there is no
  // program to start.
  if (program.empty()) {
    outcome.failure = "xelofit cannot be found (XELOFITPATH, the suite's bin folder, PATH)";
    return outcome;
  }

  std::vector<std::string> argv = {program, yflFileName};
  argv.insert(argv.end(), options.begin(), options.end());
  // With threads at 4 the command ends in "-u 4"; zero or a negative count leaves the option out.
  if (threads > 0) {
    argv.push_back("-u");
    argv.push_back(std::to_string(threads));
  }
  pxelo::PProcessOptions po;
  const char* ld = std::getenv("LD_LIBRARY_PATH");
  po.setEnv.emplace_back("LD_LIBRARY_PATH", pxelo::ChildLibraryPath(ld ? ld : ""));
  std::string captured;
  if (output != nullptr) {
    po.captureStdout = &captured;
    po.stderrToStdout = true;
  }
  // Text still buffered here would otherwise appear after what the child writes to the same
  // terminal or file.
  std::cout.flush();
  std::cerr.flush();
  const pxelo::PProcessResult r = pxelo::RunProcess(argv, po);
  if (output != nullptr)
    *output += captured;
  outcome.ok = r.Succeeded();
  if (!outcome.ok)
    outcome.failure = r.Describe();
  return outcome;
}

void ReportFitFailure(const std::string& yflFileName, const PFitOutcome& outcome, bool leftOut)
{
  std::cerr << "\n>> yfl2data: **ERROR** The fit of " << yflFileName << " failed (" << outcome.failure << ")!";
  if (leftOut)
    std::cerr << "\n>> yfl2data: **ERROR** Its parameter data will not be appended to the output file.";
  std::cerr << std::endl;
}

} // namespace pbatch
