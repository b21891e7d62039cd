/*
 * Offers the combined strategy of two minimisers behind the same interface as either one alone, so
 * callers can swap it in without other changes. The constructors only prepare the start state and
 * strategy for the base class, which refers to the caller's objective and needs it to stay alive.
 */
#pragma once
#include <vector>

#include "Minuit2/MnApplication.h"
#include "Minuit2/MnUserParameters.h"

namespace mn2
{

// MIGRAD, falling back to SIMPLEX and MIGRAD again when MIGRAD fails.
class MnMinimize : public MnApplication
{
public:
  MnMinimize(const FCNBase& fcn, const MnUserParameters& par, unsigned int stra = 1)
      : MnApplication(fcn, MnUserParameterState(par), MnStrategy(stra))
  {
  }
  MnMinimize(const FCNBase& fcn, const MnUserParameters& par, const MnStrategy& stra)
      : MnApplication(fcn, MnUserParameterState(par), stra)
  {
  }
  MnMinimize(const FCNBase& fcn, const MnUserParameterState& st, const MnStrategy& stra = MnStrategy(1))
      : MnApplication(fcn, st, stra)
  {
  }
  MnMinimize(const FCNBase& fcn, const MnUserParameterState& st, unsigned int stra)
      : MnApplication(fcn, st, MnStrategy(stra))
  {
  }
  // The two vectors hold the start values and the start steps, in the same parameter order.
  MnMinimize(const FCNBase& fcn, const std::vector<double>& par, const std::vector<double>& err, unsigned int stra = 1)
      : MnApplication(fcn, MnUserParameterState(par, err), MnStrategy(stra))
  {
  }

protected:
  // Receives the call limit and tolerance for the whole request, as one virtual call covers every
  // stage.
  FunctionMinimum Minimize(const FCNBase& fcn, const MnUserParameterState& st, const MnStrategy& stra,
                           unsigned int maxfcn, double toler) const override;
  const char* Prefix() const override { return "MnMinimize"; }
};

} // namespace mn2
