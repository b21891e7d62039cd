#include "Minuit2/FunctionMinimum.h"

#include <cmath>

namespace mn2 {

FunctionMinimum::FunctionMinimum(const MinimumState& seed, const MnUserTransformation& trafo, double up)
    : fSeed(seed), fTrafo(trafo), fErrorDef(up) {
  UpdateUserState();
}

FunctionMinimum::FunctionMinimum(const MnUserParameterState& st, double up, const std::string& message)
    : fTrafo(st.Trafo()), fErrorDef(up), fBadInput(true), fMessage(message) {
  fSeed = MinimumState(0);
  fSeed.SetValidParameters(false);
  fSeed.SetFval(std::nan(""));
  fSeed.SetEdm(std::nan(""));
  fUserState = st;
  fUserState.fValid = false;
}

void FunctionMinimum::Add(const MinimumState& st) {
  fStates.push_back(st);
  UpdateUserState();
}

void FunctionMinimum::SetErrorDef(double up) {
  fErrorDef = up;
  UpdateUserState();
}

void FunctionMinimum::UpdateUserState() {
  if (fBadInput) return;
  fUserState = MnUserParameterState(State(), fErrorDef, fTrafo);
}

bool FunctionMinimum::IsValid() const {
  return fMessage.empty() && State().IsValid() && !IsAboveMaxEdm() && !HasReachedCallLimit() &&
         !std::isnan(State().Edm());
}

} // namespace mn2
