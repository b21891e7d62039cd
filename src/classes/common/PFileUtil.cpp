#include "PFileUtil.h"

#include <ctime>

namespace pxelo
{

std::string PInputFiles::ReplacedBy(const std::string& output) const
{
  for (const auto& in : fPaths)
    if (SameFile(output, in))
      return in;
  return std::string();
}

std::string CurrentDateTime()
{
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  if (std::strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S", &tm) == 0)
    return "\?\?\?\?-\?\?-\?\? \?\?:\?\?:\?\?";
  return buf;
}

} // namespace pxelo
