/*
 * Runs a minimisation from a stored user state and keeps the result as the start of the next run.
 * The call operator checks the input, fills in default limits, hands over to the Minimize() of the
 * concrete minimiser, then updates call count and state. Each Minimize() builds one counting
 * function object, makes a seed, iterates from it and has the result checked for finite numbers.
 */
#include "Minuit2/MnApplication.h"

#include <cmath>
#include <sstream>

#include "Minuit2/MnMigrad.h"
#include "Minuit2/MnMinimize.h"
#include "Minuit2/MnPrint.h"
#include "Minuit2/MnSimplex.h"
#include "MnEngine.h"

namespace mn2
{

MnApplication::MnApplication(const FCNBase& fcn, const MnUserParameterState& st, const MnStrategy& stra)
    : fFCN(fcn), fState(st), fStrategy(stra)
{
}

namespace
{
// The stream's default format has six significant digits, so 0.1234567 is shown as 0.123457.
std::string Num(double v)
{
  std::ostringstream os;
  os << v;
  return os.str();
}
} // namespace

// Returns the reason why a state cannot be minimised, or an empty string when it can. The first
// problem found is the one reported.
std::string MnApplication::CheckInput(const MnUserParameterState& st)
{
  for (const MinuitParameter& p : st.MinuitParameters()) {
    if (p.HasBadLimits())
      return "parameter " + p.GetName() + ": lower limit " + Num(p.LowerLimit()) + " is not below upper limit " +
             Num(p.UpperLimit());
    if (!std::isfinite(p.Value()))
      return "parameter " + p.GetName() + ": value is not a finite number";
    // Errors of fixed and constant parameters are not tested, as the start steps are made from the
    // free ones alone.
    if (!p.IsConst() && !p.IsFixed() && !std::isfinite(p.Error()))
      return "parameter " + p.GetName() + ": error is not a finite number";
  }
  if (st.VariableParameters() == 0)
    return "no free parameter";
  return std::string();
}

FunctionMinimum MnApplication::operator()(unsigned int maxfcn, double toler)
{
  const std::string why = CheckInput(fState);
  if (!why.empty()) {
    MnPrint(Prefix(), fFCN).Error(why);
    // The objective is not called for rejected input; the result carries the message, which makes
    // IsValid() false.
    return FunctionMinimum(fState, fFCN.Up(), why);
  }
  // Written as a negated comparison so that NaN is caught as well as zero and negative values.
  if (!(toler > 0.) || !std::isfinite(toler))
    toler = 0.1;
  maxfcn = detail::DefaultMaxFcn(maxfcn, fState.VariableParameters());
  FunctionMinimum min = Minimize(fFCN, fState, fStrategy, maxfcn, toler);
  fNumCall += min.NFcn();
  // A second call therefore continues from this result, whether or not it was valid.
  fState = min.UserState();
  return min;
}

FunctionMinimum MnMigrad::Minimize(const FCNBase& fcn, const MnUserParameterState& st, const MnStrategy& stra,
                                   unsigned int maxfcn, double toler) const
{
  detail::MnFcn mfcn(fcn, st.Trafo());
  const MinimumState seed = detail::MigradSeed(mfcn, stra, st);
  FunctionMinimum min = detail::MigradMinimum(mfcn, stra, seed, maxfcn, toler);
  detail::CheckFinite(min, Prefix(), mfcn.Print());
  return min;
}

FunctionMinimum MnSimplex::Minimize(const FCNBase& fcn, const MnUserParameterState& st, const MnStrategy& stra,
                                    unsigned int maxfcn, double toler) const
{
  detail::MnFcn mfcn(fcn, st.Trafo());
  const MinimumState seed = detail::SimplexSeed(mfcn, st);
  FunctionMinimum min = detail::SimplexMinimum(mfcn, stra, seed, maxfcn, toler);
  detail::CheckFinite(min, Prefix(), mfcn.Print());
  return min;
}

// MIGRAD; when its minimum is invalid, SIMPLEX from the same seed and then
// MIGRAD (strategy 2) from the SIMPLEX result.
FunctionMinimum MnMinimize::Minimize(const FCNBase& fcn, const MnUserParameterState& st, const MnStrategy& stra,
                                     unsigned int maxfcn, double toler) const
{
  MnPrint print(Prefix(), fcn);
  detail::MnFcn mfcn(fcn, st.Trafo());
  const MinimumState seed = detail::MigradSeed(mfcn, stra, st);
  FunctionMinimum min = detail::MigradMinimum(mfcn, stra, seed, maxfcn, toler);
  detail::CheckFinite(min, Prefix(), mfcn.Print());
  if (min.IsValid())
    return min;
  print.Warn("MIGRAD failed, trying SIMPLEX");
  const MnStrategy high(2);
  // The function object is shared by all three stages and NumOfCalls() runs on, so calls spent by
  // the first MIGRAD count against maxfcn here too.
  FunctionMinimum smin = detail::SimplexMinimum(mfcn, high, seed, maxfcn, toler);
  detail::CheckFinite(smin, Prefix(), mfcn.Print());
  if (!smin.IsValid()) {
    print.Warn("SIMPLEX failed too");
    return smin;
  }
  // The seed is built from the user state of the SIMPLEX result, with strategy 2, so HESSE
  // supplies the first matrix unless that state has a covariance.
  const MinimumState seed2 = detail::MigradSeed(mfcn, high, smin.UserState());
  FunctionMinimum min2 = detail::MigradMinimum(mfcn, high, seed2, maxfcn, toler);
  detail::CheckFinite(min2, Prefix(), mfcn.Print());
  if (!min2.IsValid()) {
    print.Warn("MIGRAD after SIMPLEX failed: the SIMPLEX minimum is returned");
    // The SIMPLEX minimum passed its own validity test, so it is preferred to a MIGRAD result that
    // did not.
    return smin;
  }
  return min2;
}

} // namespace mn2
