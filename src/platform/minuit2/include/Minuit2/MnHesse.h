#pragma once
#include <vector>

#include "Minuit2/FCNBase.h"
#include "Minuit2/FunctionMinimum.h"
#include "Minuit2/MnStrategy.h"
#include "Minuit2/MnUserParameterState.h"

namespace mn2
{

// Numerical second derivatives at a point, forced positive definite and
// inverted: the covariance of the parameters. maxcalls 0: 200 + 100 n + 5 n^2.
class MnHesse
{
public:
  MnHesse() = default;
  explicit MnHesse(unsigned int stra) : fStrategy(stra) {}
  explicit MnHesse(const MnStrategy& stra) : fStrategy(stra) {}

  MnUserParameterState operator()(const FCNBase& fcn, const std::vector<double>& par, const std::vector<double>& err,
                                  unsigned int maxcalls = 0) const;
  MnUserParameterState operator()(const FCNBase& fcn, const MnUserParameters& par, unsigned int maxcalls = 0) const;
  MnUserParameterState operator()(const FCNBase& fcn, const MnUserParameterState& st, unsigned int maxcalls = 0) const;
  // Appends the HESSE state to the minimum (from its last state and gradient).
  void operator()(const FCNBase& fcn, FunctionMinimum& min, unsigned int maxcalls = 0) const;

  unsigned int Ncycles() const { return fStrategy.HessianNCycles(); }
  double Tolerstp() const { return fStrategy.HessianStepTolerance(); }
  double TolerG2() const { return fStrategy.HessianG2Tolerance(); }
  const MnStrategy& Strategy() const { return fStrategy; }

private:
  MnStrategy fStrategy;
};

} // namespace mn2
