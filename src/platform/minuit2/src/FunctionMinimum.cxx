/*
 * Collects the states of a minimisation and turns the latest one into user units on demand.
 * UserState() converts once and keeps the result until Add() or SetErrorDef() marks it stale. For
 * rejected input the user state is a fixed copy of the input, so those calls leave it alone.
 */
#include "Minuit2/FunctionMinimum.h"

#include <cmath>

namespace mn2
{

FunctionMinimum::FunctionMinimum(const MinimumState& seed, const MnUserTransformation& trafo, double up)
    : fSeed(seed), fTrafo(trafo), fErrorDef(up)
{
}

FunctionMinimum::FunctionMinimum(const MnUserParameterState& st, double up, const std::string& message)
    : fTrafo(st.Trafo()), fErrorDef(up), fBadInput(true), fMessage(message)
{
  fSeed = MinimumState(0);
  fSeed.SetValidParameters(false);
  fSeed.SetFval(std::nan(""));
  fSeed.SetEdm(std::nan(""));
  fUserState = st;
  // Has to follow the copy, which would otherwise bring back the valid flag of the input.
  fUserState.fValid = false;
  fUserStateDone = true;
}

void FunctionMinimum::Add(const MinimumState& st)
{
  fStates.push_back(st);
  if (!fBadInput)
    fUserStateDone = false;
}

void FunctionMinimum::SetErrorDef(double up)
{
  fErrorDef = up;
  if (!fBadInput)
    fUserStateDone = false;
}

const MnUserParameterState& FunctionMinimum::UserState() const
{
  if (!fUserStateDone) {
    fUserState = MnUserParameterState(State(), fErrorDef, fTrafo);
    fUserStateDone = true;
  }
  return fUserState;
}

bool FunctionMinimum::IsValid() const
{
  return fMessage.empty() && !fStates.empty() && State().IsValid() && !IsAboveMaxEdm() && !HasReachedCallLimit() &&
         !std::isnan(State().Edm());
}

} // namespace mn2
