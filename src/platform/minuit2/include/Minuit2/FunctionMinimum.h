#pragma once
#include <string>
#include <vector>

#include "Minuit2/MinimumState.h"
#include "Minuit2/MnUserParameterState.h"
#include "Minuit2/MnUserTransformation.h"

namespace mn2
{

// Result of a minimisation: the seed, the states the minimiser kept (the
// last one is the result) and the user state built from the last state.
class FunctionMinimum
{
public:
  FunctionMinimum() = default;
  FunctionMinimum(const MinimumState& seed, const MnUserTransformation& trafo, double up);
  // An invalid minimum that never ran (bad input): the state as given and a message.
  FunctionMinimum(const MnUserParameterState& st, double up, const std::string& message);

  // Appends a state; it becomes the result.
  void Add(const MinimumState& st);
  void SetAboveMaxEdm(bool b) { fAboveMaxEdm = b; }
  void SetReachedCallLimit(bool b) { fReachedCallLimit = b; }
  void SetMessage(const std::string& m) { fMessage = m; }
  void SetErrorDef(double up);

  const MinimumState& Seed() const { return fSeed; }
  const std::vector<MinimumState>& States() const { return fStates; }
  const MinimumState& State() const { return fStates.empty() ? fSeed : fStates.back(); }
  // Built from the last state when first asked for.
  const MnUserParameterState& UserState() const;
  const MnUserParameters& UserParameters() const { return UserState().Parameters(); }
  const MnUserCovariance& UserCovariance() const { return UserState().Covariance(); }
  const MnUserTransformation& Trafo() const { return fTrafo; }

  double Fval() const { return State().Fval(); }
  double Edm() const { return State().Edm(); }
  unsigned int NFcn() const { return State().NFcn(); }
  double Up() const { return fErrorDef; }
  double ErrorDef() const { return fErrorDef; }

  bool IsValid() const;
  bool HasValidParameters() const { return State().HasParameters() && fMessage.empty(); }
  bool HasValidCovariance() const { return State().Error().IsValid(); }
  bool HasAccurateCovar() const { return State().Error().IsAccurate(); }
  bool HasPosDefCovar() const { return State().Error().IsPosDef(); }
  bool HasMadePosDefCovar() const { return State().Error().IsMadePosDef(); }
  bool HesseFailed() const { return State().Error().HesseFailed(); }
  bool HasCovariance() const { return State().Error().IsAvailable(); }
  bool IsAboveMaxEdm() const { return fAboveMaxEdm; }
  bool HasReachedCallLimit() const { return fReachedCallLimit; }
  // Why the minimum is invalid when it never ran or met a non-finite value; empty otherwise.
  const std::string& Message() const { return fMessage; }

private:
  MinimumState fSeed;
  std::vector<MinimumState> fStates;
  MnUserTransformation fTrafo;
  mutable MnUserParameterState fUserState;
  mutable bool fUserStateDone = false;
  double fErrorDef = 1.;
  bool fAboveMaxEdm = false;
  bool fReachedCallLimit = false;
  bool fBadInput = false;
  std::string fMessage;
};

} // namespace mn2
