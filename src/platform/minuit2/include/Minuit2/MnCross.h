#pragma once
#include "Minuit2/MnUserParameterState.h"

namespace mn2
{

// One crossing of F = Fmin + Up: the crossing lies at the start point plus
// (1 + Value()) times the start step; the state is that of the crossing.
class MnCross
{
public:
  MnCross() = default;
  MnCross(double value, const MnUserParameterState& st, unsigned int nfcn)
      : fValue(value), fState(st), fNFcn(nfcn), fValid(true)
  {
  }

  struct CrossInvalid {
  };
  struct CrossParLimit {
  };
  struct CrossFcnLimit {
  };
  struct CrossNewMin {
  };
  MnCross(const MnUserParameterState& st, unsigned int nfcn, CrossInvalid) : fState(st), fNFcn(nfcn) {}
  MnCross(const MnUserParameterState& st, unsigned int nfcn, CrossParLimit)
      : fState(st), fNFcn(nfcn), fValid(true), fLimset(true)
  {
  }
  MnCross(const MnUserParameterState& st, unsigned int nfcn, CrossFcnLimit) : fState(st), fNFcn(nfcn), fMaxFcn(true) {}
  MnCross(const MnUserParameterState& st, unsigned int nfcn, CrossNewMin) : fState(st), fNFcn(nfcn), fNewMin(true) {}

  double Value() const { return fValue; }
  const MnUserParameterState& State() const { return fState; }
  bool IsValid() const { return fValid; }
  bool AtLimit() const { return fLimset; }
  bool AtMaxFcn() const { return fMaxFcn; }
  bool NewMinimum() const { return fNewMin; }
  unsigned int NFcn() const { return fNFcn; }

private:
  double fValue = 0.;
  MnUserParameterState fState;
  unsigned int fNFcn = 0;
  bool fValid = false;
  bool fLimset = false;
  bool fMaxFcn = false;
  bool fNewMin = false;
};

} // namespace mn2
