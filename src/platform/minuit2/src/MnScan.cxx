/*
 * Scans one parameter over evenly spaced values with the others held, records each point with its
 * function value, and moves the state to the best point if that beats the start.
 */
#include "Minuit2/MnScan.h"

#include <algorithm>

#include "Minuit2/MnPrint.h"

namespace mn2
{

std::vector<std::pair<double, double>> MnScan::Scan(unsigned int par, unsigned int maxsteps, double low, double high)
{
  std::vector<std::pair<double, double>> result;
  if (par >= fState.NParameters()) {
    MnPrint("MnScan", fFCN).Error("no parameter", par);
    return result;
  }
  std::vector<double> params = fState.Params();
  double amin = fFCN(params);
  ++fNumCall;
  // The start point comes first, so the result holds up to maxsteps + 1 entries.
  result.emplace_back(params[par], amin);
  maxsteps = std::min(maxsteps, 101u);
  if (low > high || maxsteps < 2)
    return result;
  const MinuitParameter& p = fState.Parameter(par);
  // Both zero asks for the default range: value 1 and error 0.5 give 0 to 2, and 5 steps then lie
  // 0.5 apart.
  if (low == 0. && high == 0.) {
    low = params[par] - 2. * p.Error();
    high = params[par] + 2. * p.Error();
    if (low == high && p.HasLowerLimit() && p.HasUpperLimit()) {
      low = p.LowerLimit();
      high = p.UpperLimit();
    }
  }
  if (p.HasLowerLimit() && low < p.LowerLimit())
    low = p.LowerLimit();
  if (p.HasUpperLimit() && high > p.UpperLimit())
    high = p.UpperLimit();
  const double stp = (high - low) / (maxsteps - 1);
  bool better = false;
  double best = params[par];
  for (unsigned int k = 0; k < maxsteps; ++k) {
    params[par] = low + k * stp;
    const double f = fFCN(params);
    ++fNumCall;
    result.emplace_back(params[par], f);
    if (f < amin) {
      amin = f;
      best = params[par];
      better = true;
    }
  }
  if (better)
    fState.SetValue(par, best);
  return result;
}

} // namespace mn2
