/*
 * Offers the parameter list under a user-facing interface while all data live in a single
 * MnUserTransformation. Calls that take an index are passed straight on, and Index() turns a name
 * into such an index. Because the transformation is a value member, copying this object copies
 * values, limits, flags and precision together. Indices are external ones: fixed and constant
 * parameters count too.
 */
#pragma once
#include <string>
#include <vector>

#include "Minuit2/MnUserTransformation.h"

namespace mn2
{

// The parameters handed to a minimiser: names, values, errors (start
// steps), limits, fixed and constant flags. No internal state.
class MnUserParameters
{
public:
  MnUserParameters() = default;
  MnUserParameters(const std::vector<double>& par, const std::vector<double>& err);
  // Copies the transformation, so later changes here leave the caller's object as it was.
  explicit MnUserParameters(const MnUserTransformation& trafo) : fTransformation(trafo) {}

  const MnUserTransformation& Trafo() const { return fTransformation; }
  // Counts the free parameters, which is the length of the internal vector; NParameters() also
  // counts the fixed and constant ones.
  unsigned int VariableParameters() const { return fTransformation.NVariableParameters(); }
  const std::vector<MinuitParameter>& Parameters() const { return fTransformation.Parameters(); }
  std::vector<double> Params() const { return fTransformation.Params(); }
  std::vector<double> Errors() const { return fTransformation.Errors(); }
  // No range check is made: i must be below NParameters().
  const MinuitParameter& Parameter(unsigned int i) const { return fTransformation.Parameter(i); }
  unsigned int NParameters() const { return fTransformation.NParameters(); }

  // Test the result: on false the list has not grown, so an index worked out by counting calls to
  // Add would be off by one from then on.
  bool Add(const std::string& name, double val, double err) { return fTransformation.Add(name, val, err); }
  bool Add(const std::string& name, double val, double err, double low, double up)
  {
    return fTransformation.Add(name, val, err, low, up);
  }
  bool Add(const std::string& name, double val) { return fTransformation.Add(name, val); }

  void Fix(unsigned int i) { fTransformation.Fix(i); }
  void Release(unsigned int i) { fTransformation.Release(i); }
  void SetValue(unsigned int i, double v) { fTransformation.SetValue(i, v); }
  void SetError(unsigned int i, double e) { fTransformation.SetError(i, e); }
  void SetLimits(unsigned int i, double low, double up) { fTransformation.SetLimits(i, low, up); }
  void SetUpperLimit(unsigned int i, double up) { fTransformation.SetUpperLimit(i, up); }
  void SetLowerLimit(unsigned int i, double low) { fTransformation.SetLowerLimit(i, low); }
  void RemoveLimits(unsigned int i) { fTransformation.RemoveLimits(i); }
  void SetName(unsigned int i, const std::string& n) { fTransformation.SetName(i, n); }
  double Value(unsigned int i) const;
  double Error(unsigned int i) const;

  void Fix(const std::string& name);
  void Release(const std::string& name);
  void SetValue(const std::string& name, double v);
  void SetError(const std::string& name, double e);
  void SetLimits(const std::string& name, double low, double up);
  void SetUpperLimit(const std::string& name, double up);
  void SetLowerLimit(const std::string& name, double low);
  void RemoveLimits(const std::string& name);
  double Value(const std::string& name) const;
  double Error(const std::string& name) const;

  // Index of a name, -1 when unknown.
  int Index(const std::string& name) const { return fTransformation.FindIndex(name); }
  const std::string& GetName(unsigned int i) const { return fTransformation.GetName(i); }
  // The pointer refers to the stored name. It must not be kept across SetName on that parameter or
  // across an Add, which may move the list to new memory.
  const char* Name(unsigned int i) const { return fTransformation.GetName(i).c_str(); }

  const MnMachinePrecision& Precision() const { return fTransformation.Precision(); }
  void SetPrecision(double eps) { fTransformation.SetPrecision(eps); }

private:
  MnUserTransformation fTransformation;
};

} // namespace mn2
