/*
 * Builds the version line and sorts command-line arguments into help, version, unknown option or
 * no option.
 */
#include "PXeloVersion.h"

#include "XeloBuildInfo.h"

std::string PXeloVersionString(const std::string& program)
{
  return program + " version: " + XELO_VERSION + ", git-branch: " + XELO_GIT_BRANCH + ", git-rev: " + XELO_GIT_HASH +
         " (" + XELO_BUILD_DATE + ")";
}

// Matching is exact, and whatever else begins with '-' is unknown, including "-" alone and a
// negative number such as "-5". With shortForms off, "-h" and "-v" are unknown too.
PXeloOption PXeloOptionKind(const std::string& arg, bool shortForms)
{
  if (arg.empty() || arg[0] != '-')
    return PXeloOption::kNone;
  if (arg == "--help" || (shortForms && arg == "-h"))
    return PXeloOption::kHelp;
  if (arg == "--version" || (shortForms && arg == "-v"))
    return PXeloOption::kVersion;
  return PXeloOption::kUnknown;
}

std::string PXeloUnknownOption(const std::string& program, const std::string& arg, bool fileNames)
{
  return ">> " + program + ": **ERROR** unknown option '" + arg + "'" +
         (fileNames ? " (a file whose name begins with '-' is given as ./" + arg + ")" : std::string()) + ".";
}
