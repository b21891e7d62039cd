#pragma once
#include <string>
#include <vector>

#include "Minuit2/FCNBase.h"
#include "Minuit2/FunctionMinimum.h"
#include "Minuit2/MnStrategy.h"
#include "Minuit2/MnUserParameterState.h"

namespace mn2
{

// Common front end of MnMigrad, MnSimplex and MnMinimize: holds the
// objective, the parameter state and the strategy; each call minimises from
// the current state and replaces it by the result's user state.
class MnApplication
{
public:
  MnApplication(const FCNBase& fcn, const MnUserParameterState& st, const MnStrategy& stra);
  virtual ~MnApplication() = default;

  // maxfcn 0: 200 + 100 n + 5 n^2 calls for n free parameters.
  FunctionMinimum operator()(unsigned int maxfcn = 0, double tolerance = 0.1);

  const MnUserParameterState& State() const { return fState; }
  const MnUserParameters& Parameters() const { return fState.Parameters(); }
  const MnStrategy& Strategy() const { return fStrategy; }
  const FCNBase& Fcnbase() const { return fFCN; }
  unsigned int NumOfCalls() const { return fNumCall; }

  void Add(const std::string& name, double val, double err) { fState.Add(name, val, err); }
  void Add(const std::string& name, double val, double err, double low, double up)
  {
    fState.Add(name, val, err, low, up);
  }
  void Add(const std::string& name, double val) { fState.Add(name, val); }
  void Fix(unsigned int i) { fState.Fix(i); }
  void Release(unsigned int i) { fState.Release(i); }
  void SetValue(unsigned int i, double v) { fState.SetValue(i, v); }
  void SetError(unsigned int i, double e) { fState.SetError(i, e); }
  void SetLimits(unsigned int i, double low, double up) { fState.SetLimits(i, low, up); }
  void SetUpperLimit(unsigned int i, double up) { fState.SetUpperLimit(i, up); }
  void SetLowerLimit(unsigned int i, double low) { fState.SetLowerLimit(i, low); }
  void RemoveLimits(unsigned int i) { fState.RemoveLimits(i); }
  double Value(unsigned int i) const { return fState.Value(i); }
  double Error(unsigned int i) const { return fState.Error(i); }
  void Fix(const std::string& n) { fState.Fix(n); }
  void Release(const std::string& n) { fState.Release(n); }
  void SetValue(const std::string& n, double v) { fState.SetValue(n, v); }
  void SetError(const std::string& n, double e) { fState.SetError(n, e); }
  double Value(const std::string& n) const { return fState.Value(n); }
  double Error(const std::string& n) const { return fState.Error(n); }
  int Index(const std::string& n) const { return fState.Index(n); }
  unsigned int VariableParameters() const { return fState.VariableParameters(); }

  // Why a state cannot be minimised (no free parameter, bad limits); empty when it can.
  static std::string CheckInput(const MnUserParameterState& st);

protected:
  virtual FunctionMinimum Minimize(const FCNBase& fcn, const MnUserParameterState& st, const MnStrategy& stra,
                                   unsigned int maxfcn, double toler) const = 0;
  virtual const char* Prefix() const = 0;

  const FCNBase& fFCN;
  MnUserParameterState fState;
  MnStrategy fStrategy;
  unsigned int fNumCall = 0;
};

} // namespace mn2
