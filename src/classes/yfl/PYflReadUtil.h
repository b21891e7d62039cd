// The number rule of the fit-description parsers.
#ifndef PYFL_READ_UTIL_H
#define PYFL_READ_UTIL_H

#include <climits>
#include <string_view>

#include "StrUtil.h"

namespace yflread
{

// A real number of the fit description: a word strutil::IsFloat accepts
// that reads as a finite value (strutil::IsFiniteFloat).
inline bool IsNumber(std::string_view s)
{
  return strutil::IsFiniteFloat(s);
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
