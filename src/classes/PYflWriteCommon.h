// Pieces shared by the two writers of the fit description.
#ifndef PYFL_WRITE_COMMON_H
#define PYFL_WRITE_COMMON_H

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>

namespace yflwrite {

// Comment written after a fit type; null for a type outside the table.
inline const char* FitTypeComment(int type)
{
  switch (type) {
  case 0: return "         (single histogram fit)";
  case 1: return "         (single histogram RRF fit)";
  case 2: return "         (asymmetry fit)";
  case 3: return "         (asymmetry RRF fit)";
  case 4: return "         (mu minus fit)";
  case 5: return "         (beta-NMR fit)";
  case 8: return "         (non xeLO fit)";
  default: return nullptr;
  }
}

// Comment written after a plot type; null for a type outside the table.
inline const char* PlotTypeComment(int type)
{
  switch (type) {
  case 0: return "   (single histo plot)";
  case 1: return "   (single histo RRF plot)";
  case 2: return "   (asymmetry plot)";
  case 3: return "   (asymmetry RRF plot)";
  case 4: return "   (mu minus plot)";
  case 5: return "   (beta-NMR asymmetry plot)";
  case 8: return "   (non xeLO plot)";
  default: return nullptr;
  }
}

// printf into a std::string.
inline std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char* fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  const int len = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out;
  if (len > 0) {
    out.resize(static_cast<size_t>(len) + 1);
    std::vsnprintf(&out[0], out.size(), fmt, ap2);
    out.resize(static_cast<size_t>(len));
  }
  va_end(ap2);
  return out;
}

// "%lf" of a reduced value; "n/a" when there is nothing to divide by.
inline std::string Ratio(double value, double ndf)
{
  if (ndf == 0.0 || !std::isfinite(value / ndf))
    return "n/a";
  return Format("%lf", value / ndf);
}

// The text of value under the notation and precision in force on os, unless
// that drops digits: then the value in fixed notation with the decimals it
// needs (lastSignificant of it, limit 6). Keeps rewritten numbers readable
// back to what was read.
inline std::string InForce(const std::ostream& os, double value, unsigned int lastSignificant)
{
  std::ostringstream a;
  a.flags(os.flags());
  a.precision(os.precision());
  a << value;
  std::ostringstream b;
  b.setf(std::ios::fixed, std::ios::floatfield);
  b.precision(static_cast<std::streamsize>(lastSignificant));
  b << value;
  const double va = std::strtod(a.str().c_str(), nullptr);
  const double vb = std::strtod(b.str().c_str(), nullptr);
  if (va == value || va == vb)
    return a.str();
  return b.str();
}

} // namespace yflwrite

#endif
