#pragma once
#include <utility>
#include <vector>

#include "Minuit2/FCNBase.h"
#include "Minuit2/FunctionMinimum.h"
#include "Minuit2/MinosError.h"
#include "Minuit2/MnCross.h"
#include "Minuit2/MnStrategy.h"

namespace mn2
{

// MINOS: the parameter values where F, minimised over the other free
// parameters, crosses Fmin + Up. maxcalls 0: 2 (n + 1)(200 + 100 n + 5 n^2).
class MnMinos
{
public:
  MnMinos(const FCNBase& fcn, const FunctionMinimum& min, unsigned int stra = 1)
      : fFCN(fcn), fMinimum(min), fStrategy(stra)
  {
  }
  MnMinos(const FCNBase& fcn, const FunctionMinimum& min, const MnStrategy& stra)
      : fFCN(fcn), fMinimum(min), fStrategy(stra)
  {
  }

  std::pair<double, double> operator()(unsigned int par, unsigned int maxcalls = 0, double toler = 0.1) const;
  double Lower(unsigned int par, unsigned int maxcalls = 0, double toler = 0.1) const;
  double Upper(unsigned int par, unsigned int maxcalls = 0, double toler = 0.1) const;
  MnCross Loval(unsigned int par, unsigned int maxcalls = 0, double toler = 0.1) const;
  MnCross Upval(unsigned int par, unsigned int maxcalls = 0, double toler = 0.1) const;
  MinosError Minos(unsigned int par, unsigned int maxcalls = 0, double toler = 0.1) const;

private:
  MnCross FindCrossValue(int dir, unsigned int par, unsigned int maxcalls, double toler) const;

  const FCNBase& fFCN;
  const FunctionMinimum& fMinimum;
  MnStrategy fStrategy;
};

// Crossing search along pmid + a pdir for one or two fixed parameters
// (used by MnMinos and MnContours).
class MnFunctionCross
{
public:
  MnFunctionCross(const FCNBase& fcn, const MnUserParameterState& st, double fval, const MnStrategy& stra)
      : fFCN(fcn), fState(st), fFval(fval), fStrategy(stra)
  {
  }
  MnCross operator()(const std::vector<unsigned int>& par, const std::vector<double>& pmid,
                     const std::vector<double>& pdir, double tlr, unsigned int maxcalls) const;

private:
  const FCNBase& fFCN;
  const MnUserParameterState& fState;
  double fFval;
  MnStrategy fStrategy;
};

} // namespace mn2
