#include "PXeloVersion.h"

#include "XeloBuildInfo.h"

std::string PXeloVersionString(const std::string& program)
{
  return program + " version: " + XELO_VERSION + ", git-branch: " + XELO_GIT_BRANCH + ", git-rev: " + XELO_GIT_HASH +
         " (" + XELO_BUILD_DATE + ")";
}
