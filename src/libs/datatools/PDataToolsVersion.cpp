/*
 * Joins a program's version text, the build type ("unknown" when the build defines none) and the
 * ROOT-file library version.
 */
#include "PDataToolsVersion.h"

#include "PXeloVersion.h"
#include "rootio/TFile.h"

#ifndef XELO_BUILD_TYPE
#define XELO_BUILD_TYPE "unknown"
#endif

std::string PDataToolVersion(const std::string& program)
{
  return PXeloVersionString(program) + " (" + XELO_BUILD_TYPE +
         "), ROOT-file library version: " + rootio::RootioVersion();
}
