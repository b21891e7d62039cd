/*
 * Gives the derivative-free search the same front end as the gradient minimisers. Every
 * constructor reduces its input to a parameter state and a strategy for the base class, which
 * calls Minimize() and keeps only a reference to the objective.
 */
#pragma once
#include <vector>

#include "Minuit2/MnApplication.h"
#include "Minuit2/MnUserParameters.h"

namespace mn2
{

// Nelder-Mead simplex minimiser (no derivatives, no covariance).
class MnSimplex : public MnApplication
{
public:
  MnSimplex(const FCNBase& fcn, const MnUserParameters& par, unsigned int stra = 1)
      : MnApplication(fcn, MnUserParameterState(par), MnStrategy(stra))
  {
  }
  MnSimplex(const FCNBase& fcn, const MnUserParameters& par, const MnStrategy& stra)
      : MnApplication(fcn, MnUserParameterState(par), stra)
  {
  }
  // The default strategy sits on this overload alone; a second default on the integer form below
  // would make a two-argument call ambiguous.
  MnSimplex(const FCNBase& fcn, const MnUserParameterState& st, const MnStrategy& stra = MnStrategy(1))
      : MnApplication(fcn, st, stra)
  {
  }
  MnSimplex(const FCNBase& fcn, const MnUserParameterState& st, unsigned int stra)
      : MnApplication(fcn, st, MnStrategy(stra))
  {
  }
  // The errors serve as start steps, so they set the scale of the first moves.
  MnSimplex(const FCNBase& fcn, const std::vector<double>& par, const std::vector<double>& err, unsigned int stra = 1)
      : MnApplication(fcn, MnUserParameterState(par, err), MnStrategy(stra))
  {
  }

protected:
  FunctionMinimum Minimize(const FCNBase& fcn, const MnUserParameterState& st, const MnStrategy& stra,
                           unsigned int maxfcn, double toler) const override;
  const char* Prefix() const override { return "MnSimplex"; }
};

} // namespace mn2
