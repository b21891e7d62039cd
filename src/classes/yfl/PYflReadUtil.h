// The number rule of the fit-description parsers.
#ifndef PYFL_READ_UTIL_H
#define PYFL_READ_UTIL_H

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

} // namespace yflread

#endif
