// The number rule of the fit-description parsers.
#ifndef PYFL_READ_UTIL_H
#define PYFL_READ_UTIL_H

#include <climits>
#include <cmath>
#include <string_view>

#include "StrUtil.h"

namespace yflread
{

// A real number of the fit description: a word strutil::IsFloat accepts
// that reads as a finite value. A number beyond the range of double
// ("1e400") is none: read as infinity it would be written back as "inf",
// which no reader takes.
inline bool IsNumber(std::string_view s)
{
  return strutil::IsFloat(s) && std::isfinite(strutil::Atof(s));
}

// A count, index or number of the fit description: a word strutil::IsDigit
// accepts whose value fits an int. A larger one ("99999999999") is none:
// read as the largest int it would be written back changed.
inline bool IsInt(std::string_view s)
{
  if (!strutil::IsDigit(s))
    return false;
  long long v = 0;
  for (char c : s) {
    if (c >= '0' && c <= '9')
      v = v * 10 + (c - '0');
    if (v > INT_MAX)
      return false;
  }
  return true;
}

} // namespace yflread

#endif
