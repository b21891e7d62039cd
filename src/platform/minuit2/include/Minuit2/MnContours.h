#pragma once
#include <utility>
#include <vector>

#include "Minuit2/ContoursError.h"
#include "Minuit2/FCNBase.h"
#include "Minuit2/FunctionMinimum.h"
#include "Minuit2/MnStrategy.h"

namespace mn2
{

// Points of the contour F = Fmin + Up of two parameters, the others minimised.
class MnContours
{
public:
  MnContours(const FCNBase& fcn, const FunctionMinimum& min, unsigned int stra = 1)
      : fFCN(fcn), fMinimum(min), fStrategy(stra)
  {
  }
  MnContours(const FCNBase& fcn, const FunctionMinimum& min, const MnStrategy& stra)
      : fFCN(fcn), fMinimum(min), fStrategy(stra)
  {
  }

  // npoints below 4 is raised to 4.
  std::vector<std::pair<double, double>> operator()(unsigned int px, unsigned int py, unsigned int npoints = 20) const;
  ContoursError Contour(unsigned int px, unsigned int py, unsigned int npoints = 20) const;
  const MnStrategy& Strategy() const { return fStrategy; }

private:
  const FCNBase& fFCN;
  const FunctionMinimum& fMinimum;
  MnStrategy fStrategy;
};

} // namespace mn2
