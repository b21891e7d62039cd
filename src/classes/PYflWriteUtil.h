// Texts shared by the two writers of the fit description.
#ifndef PYFL_WRITE_UTIL_H
#define PYFL_WRITE_UTIL_H

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>

namespace yflwrite
{
// Comment after a fittype line; null for a type outside the table.
const char* FitTypeComment(int type);
// Comment after a PLOT line; null for a type outside the table.
const char* PlotTypeComment(int type);
// Local date and time as "YYYY-MM-DD hh:mm:ss".
std::string Now();

// value as the stream's notation and precision write it, unless that loses
// digits: then the shortest %g text (from 6 significant digits) that reads
// back as value.
inline std::string Exact(const std::ostream& os, double value)
{
  std::ostringstream a;
  a.flags(os.flags());
  a.precision(os.precision());
  a << value;
  if (std::strtod(a.str().c_str(), nullptr) == value)
    return a.str();
  char buf[64];
  for (int p = 6; p <= 17; ++p) {
    std::snprintf(buf, sizeof(buf), "%.*g", p, value);
    if (std::strtod(buf, nullptr) == value)
      break;
  }
  return buf;
}
} // namespace yflwrite

#endif
