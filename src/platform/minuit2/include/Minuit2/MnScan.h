#pragma once
#include <utility>
#include <vector>

#include "Minuit2/FCNBase.h"
#include "Minuit2/MnStrategy.h"
#include "Minuit2/MnUserParameterState.h"

namespace mn2
{

// One-parameter scan of F at the current values of the other parameters.
class MnScan
{
public:
  MnScan(const FCNBase& fcn, const MnUserParameters& par, unsigned int stra = 1)
      : fFCN(fcn), fState(par), fStrategy(stra)
  {
  }
  MnScan(const FCNBase& fcn, const MnUserParameterState& st, const MnStrategy& stra = MnStrategy(1))
      : fFCN(fcn), fState(st), fStrategy(stra)
  {
  }

  // First element: (current value, F there); then maxsteps (<= 101) points from
  // low to high; low = high = 0 means value -/+ 2 errors; clipped to limits.
  // A point better than the current one becomes the parameter's value.
  std::vector<std::pair<double, double>> Scan(unsigned int par, unsigned int maxsteps = 41, double low = 0.,
                                              double high = 0.);

  const MnUserParameterState& State() const { return fState; }
  const MnUserParameters& Parameters() const { return fState.Parameters(); }
  unsigned int NumOfCalls() const { return fNumCall; }

private:
  const FCNBase& fFCN;
  MnUserParameterState fState;
  MnStrategy fStrategy;
  unsigned int fNumCall = 0;
};

} // namespace mn2
