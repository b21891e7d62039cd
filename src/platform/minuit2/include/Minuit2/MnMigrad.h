/*
 * Plugs the variable-metric algorithm into the common front end: the constructors turn each form
 * of input into a parameter state and a strategy, and the base class then drives Minimize(). The
 * base keeps the objective by reference, so it must outlive this object.
 */
#pragma once
#include <vector>

#include "Minuit2/MnApplication.h"
#include "Minuit2/MnUserParameters.h"

namespace mn2
{

// Variable-metric minimiser (Davidon update of the inverse Hessian,
// numerical gradient, parabolic line search).
class MnMigrad : public MnApplication
{
public:
  MnMigrad(const FCNBase& fcn, const MnUserParameters& par, unsigned int stra = 1)
      : MnApplication(fcn, MnUserParameterState(par), MnStrategy(stra))
  {
  }
  MnMigrad(const FCNBase& fcn, const MnUserParameters& par, const MnStrategy& stra)
      : MnApplication(fcn, MnUserParameterState(par), stra)
  {
  }
  MnMigrad(const FCNBase& fcn, const MnUserParameterState& st, const MnStrategy& stra = MnStrategy(1))
      : MnApplication(fcn, st, stra)
  {
  }
  // Has no default for the strategy, because a call with just the objective and a state would then
  // be ambiguous with the overload above.
  MnMigrad(const FCNBase& fcn, const MnUserParameterState& st, unsigned int stra)
      : MnApplication(fcn, st, MnStrategy(stra))
  {
  }
  MnMigrad(const FCNBase& fcn, const std::vector<double>& par, const std::vector<double>& err, unsigned int stra = 1)
      : MnApplication(fcn, MnUserParameterState(par, err), MnStrategy(stra))
  {
  }

protected:
  // Const, and given its state as an argument: the held state is replaced by the base class, not
  // here.
  FunctionMinimum Minimize(const FCNBase& fcn, const MnUserParameterState& st, const MnStrategy& stra,
                           unsigned int maxfcn, double toler) const override;
  const char* Prefix() const override { return "MnMigrad"; }
};

} // namespace mn2
