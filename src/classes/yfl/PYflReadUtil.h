// The number rule of the fit-description parsers.
#ifndef PYFL_READ_UTIL_H
#define PYFL_READ_UTIL_H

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

} // namespace yflread

#endif
