/*
 * Writes tagged log lines for MnPrint and text reports for parameters, covariances, states,
 * minima, Minos errors and contours. The larger reports are built from the smaller ones: a state
 * prints its parameters, covariance and global correlations through their own operators, and a
 * contour prints two Minos errors. Each operator sets the precision it needs and holds a
 * FormatGuard, so a nested report gives the stream back as it found it. Optional parts of a state
 * are asked for with a Has call before they are fetched.
 */
#include "Minuit2/MnPrint.h"

#include <cmath>
#include <iomanip>
#include <iostream>

#include "Minuit2/ContoursError.h"
#include "Minuit2/FCNBase.h"
#include "Minuit2/FunctionMinimum.h"
#include "Minuit2/MinosError.h"
#include "Minuit2/MnGlobalCorrelationCoeff.h"
#include "Minuit2/MnUserCovariance.h"
#include "Minuit2/MnUserParameterState.h"
#include "Minuit2/MnUserParameters.h"

namespace mn2
{

namespace
{
// Keeps the stream's format unchanged outside an operator<<.
class FormatGuard
{
public:
  // Only flags and precision are saved. The width needs no saving because setw lasts for one
  // formatted output, which is why it is repeated before each column.
  explicit FormatGuard(std::ostream& os) : fOs(os), fFlags(os.flags()), fPrec(os.precision()) {}
  ~FormatGuard()
  {
    fOs.flags(fFlags);
    fOs.precision(fPrec);
  }

private:
  std::ostream& fOs;
  std::ios::fmtflags fFlags;
  std::streamsize fPrec;
};
} // namespace

MnPrint::MnPrint(const char* prefix, const FCNBase& fcn) : MnPrint(prefix, fcn.PrintSettings()) {}

void MnPrint::Emit(Verbosity v, const std::string& text) const
{
  // The level is used directly as the index, so its values must run from 0 to 3 in the order of
  // these letters. A new level needs a new entry here.
  static const char tag[] = {'E', 'W', 'I', 'D'};
  // Without a stream of its own the message goes to std::cerr.
  std::ostream& os = fStream ? *fStream : std::cerr;
  os << tag[v] << ' ' << fPrefix << text << '\n';
}

std::ostream& operator<<(std::ostream& os, const MnUserParameters& par)
{
  FormatGuard guard(os);
  const MnMachinePrecision prec;
  os << "\n  Pos |    Name    |  type   |      Value       |    Error +/-";
  for (const MinuitParameter& p : par.Parameters()) {
    char head[64];
    // The buffer holds 63 characters. With a position of up to five digits, a name of up to 51
    // characters fits with its bars; a longer one is cut instead of running past the buffer.
    std::snprintf(head, sizeof head, "\n%5u | %10s | ", p.Number(), p.GetName().c_str());
    os << head;
    // The order decides the label: a fixed parameter that also has limits is shown as fixed, yet
    // it can still get the limit notes below.
    if (p.IsConst())
      os << "  const  |";
    else if (p.IsFixed())
      os << "  fixed  |";
    else if (p.HasLimits())
      os << " limited |";
    else
      os << "  free   |";
    os << std::setprecision(10) << std::setw(17) << p.Value() << " | ";
    if (!p.IsConst())
      os << std::setw(12) << p.Error();
    // The comparison allows an absolute difference of Eps2, so a value that misses its limit only
    // by rounding still counts as being on it.
    if (p.HasLowerLimit() && std::fabs(p.Value() - p.LowerLimit()) < prec.Eps2())
      os << " (at lower limit)";
    if (p.HasUpperLimit() && std::fabs(p.Value() - p.UpperLimit()) < prec.Eps2())
      os << " (at upper limit)";
  }
  os << "\n";
  return os;
}

std::ostream& operator<<(std::ostream& os, const MnUserCovariance& cov)
{
  FormatGuard guard(os);
  os << std::setprecision(6);
  for (unsigned int i = 0; i < cov.Nrow(); ++i) {
    os << "\n  ";
    for (unsigned int j = 0; j < cov.Nrow(); ++j)
      os << std::setw(13) << cov(i, j);
    os << " | ";
    for (unsigned int j = 0; j < cov.Nrow(); ++j) {
      // Divides by the product of the two standard deviations: variances 4 and 9 with covariance 3
      // give d = 6 and a correlation of 0.5. A zero variance, or a NaN from the root, fails the
      // test and prints 0.
      const double d = std::sqrt(cov(i, i) * cov(j, j));
      os << std::setw(13) << (d > 0. ? cov(i, j) / d : 0.);
    }
  }
  os << "\n";
  return os;
}

std::ostream& operator<<(std::ostream& os, const MnGlobalCorrelationCoeff& gcc)
{
  FormatGuard guard(os);
  // The guard's destructor also runs on this early return.
  if (!gcc.IsValid())
    return os << "\n  not available\n";
  os << std::setprecision(6);
  for (double v : gcc.GlobalCC())
    os << "\n  " << std::setw(13) << v;
  os << "\n";
  return os;
}

std::ostream& operator<<(std::ostream& os, const MnUserParameterState& st)
{
  FormatGuard guard(os);
  os << std::setprecision(10);
  os << "\n  Valid         : " << (st.IsValid() ? "yes" : "NO") << "\n  Function calls: " << st.NFcn()
     << "\n  Minimum value : " << st.Fval() << "\n  Edm           : " << st.Edm()
     << "\n  Parameters    : " << st.Parameters() << "\n  CovarianceStatus: " << st.CovarianceStatus()
     << "\n  Covariance and correlation matrix: ";
  if (st.HasCovariance())
    os << st.Covariance();
  else
    os << "matrix is not present or not valid\n";
  if (st.HasGlobalCC())
    os << "\n  Global correlation coefficients: " << st.GlobalCC();
  return os;
}

std::ostream& operator<<(std::ostream& os, const FunctionMinimum& min)
{
  FormatGuard guard(os);
  os << std::setprecision(10);
  os << "\n  Valid         : " << (min.IsValid() ? "yes" : "NO") << "\n  Function calls: " << min.NFcn()
     << "\n  Minimum value : " << min.Fval() << "\n  Edm           : " << min.Edm() << "\n  Internal parameters:";
  // These are the internal values of the free parameters only, so their rows need not match the
  // positions in the external table further down.
  for (double v : min.State().Vec())
    os << "\n  " << std::setw(17) << v;
  if (min.HasValidCovariance()) {
    os << "\n  Internal covariance matrix: " << std::setprecision(8);
    const MnSymMatrix m = min.State().Error().Matrix();
    for (unsigned int i = 0; i < m.Nrow(); ++i) {
      os << "\n  ";
      for (unsigned int j = 0; j < m.Nrow(); ++j)
        os << std::setw(15) << m(i, j);
    }
    os << std::setprecision(10);
  }
  os << "\n  External parameters: " << min.UserParameters();
  // The reasons are tested independently, so several can appear for one minimum.
  if (!min.IsValid()) {
    os << "\n  FunctionMinimum is invalid:";
    if (!min.Message().empty())
      os << "\n    " << min.Message();
    if (!min.State().IsValid())
      os << "\n    State is invalid";
    if (min.IsAboveMaxEdm())
      os << "\n    Edm is above max";
    if (min.HasReachedCallLimit())
      os << "\n    Reached call limit";
  }
  os << "\n";
  return os;
}

std::ostream& operator<<(std::ostream& os, const MinosError& me)
{
  FormatGuard guard(os);
  os << std::setprecision(6);
  os << "\n  Minos # of function calls: " << me.NFcn();
  if (!me.IsValid())
    os << "\n  Minos error is not valid.";
  if (!me.LowerValid())
    os << "\n  lower Minos error is not valid.";
  if (!me.UpperValid())
    os << "\n  upper Minos error is not valid.";
  if (me.AtLowerLimit())
    os << "\n  Minos error is lower limit of parameter " << me.Parameter() << ".";
  if (me.AtUpperLimit())
    os << "\n  Minos error is upper limit of parameter " << me.Parameter() << ".";
  if (me.AtLowerMaxFcn())
    os << "\n  Minos number of function calls for lower error exhausted.";
  if (me.AtUpperMaxFcn())
    os << "\n  Minos number of function calls for upper error exhausted.";
  if (me.LowerNewMin())
    os << "\n  Minos found a new minimum in negative direction.";
  if (me.UpperNewMin())
    os << "\n  Minos found a new minimum in positive direction.";
  os << "\n  # ext. |" << std::setw(11) << "Name"
     << " |" << std::setw(14) << "value@min"
     << " |" << std::setw(14) << "negative"
     << " |" << std::setw(14) << "positive";
  // The name comes from the state of the lower crossing, even if only the upper one is of
  // interest; an index outside that state prints as a question mark. The error columns are filled
  // for an invalid side too, since Lower() and Upper() then fall back to the state's error with
  // its sign. For a valid lower side off the limit, an error of 2 and a crossing value of 0.1 give
  // -2.2.
  const MnUserParameterState& st = me.LowerState();
  os << "\n  " << std::setw(6) << me.Parameter() << " |" << std::setw(11)
     << (me.Parameter() < st.NParameters() ? st.GetName(me.Parameter()) : std::string("?")) << " |" << std::setw(14)
     << me.Min() << " |" << std::setw(14) << me.Lower() << " |" << std::setw(14) << me.Upper() << "\n";
  return os;
}

std::ostream& operator<<(std::ostream& os, const ContoursError& ce)
{
  FormatGuard guard(os);
  // Each nested Minos report switches to precision 6 and restores 8 when it ends, so the points
  // are written with 8 digits.
  os << std::setprecision(8);
  os << "\n  Contours # of function calls: " << ce.NFcn() << "\n  MinosError in x: " << ce.XMinosError()
     << "\n  MinosError in y: " << ce.YMinosError() << "\n  points:";
  for (const auto& p : ce.Points())
    os << "\n  " << std::setw(15) << p.first << " " << std::setw(15) << p.second;
  os << "\n";
  return os;
}

} // namespace mn2
