/*
 * Formats the present local time as text, with a fixed placeholder when formatting gives nothing.
 */
#include "PFileUtil.h"

#include <ctime>

namespace pxelo
{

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
