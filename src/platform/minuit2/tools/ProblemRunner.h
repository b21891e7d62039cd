#pragma once
// Runs a minimiser problem file (the oracle's JSON layout) through the
// library and writes the result in the oracle's result layout.
#include <memory>
#include <string>

#include "DriverJson.h"
#include "Minuit2/FCNBase.h"

namespace mn2tools
{

// The objective of a problem (families rosenbrock, mu_single, mu_global,
// expdecay, nist); data paths are relative to baseDir. Null + err on failure.
std::unique_ptr<mn2::FCNBase> MakeObjective(const mjson::Value& problem, const std::string& baseDir, std::string& err);

// Runs the commands of the problem. timing adds wall-clock seconds per step.
// The minimiser's messages are shown up to the level MN2_PRINT_LEVEL (0,
// errors only, when it is not set).
bool RunProblem(const mjson::Value& problem, const std::string& baseDir, bool timing, mjson::Value& result,
                std::string& err);

// Reads and runs a problem file; an empty baseDir means the parent of the file's folder.
bool RunProblemFile(const std::string& path, const std::string& baseDir, bool timing, mjson::Value& result,
                    std::string& err);

} // namespace mn2tools
