#pragma once
#include <string>
#include <vector>

#include "Minuit2/MinuitParameter.h"
#include "Minuit2/MnMachinePrecision.h"

namespace mn2
{

class MnSymMatrix;
class MnUserCovariance;

// The external parameter list and the map between external parameters and
// the internal (free, unbounded) variables of the minimisers. Limited
// parameters are transformed: both limits by a sine, one limit by a square root.
class MnUserTransformation
{
public:
  MnUserTransformation() = default;

  // Parameter list (returns false and changes nothing on a duplicate name).
  bool Add(const std::string& name, double val, double err);
  bool Add(const std::string& name, double val, double err, double low, double up);
  bool Add(const std::string& name, double val);

  void Fix(unsigned int e);
  void Release(unsigned int e);
  void SetValue(unsigned int e, double val);
  void SetError(unsigned int e, double err);
  void SetLimits(unsigned int e, double low, double up);
  void SetUpperLimit(unsigned int e, double up);
  void SetLowerLimit(unsigned int e, double low);
  void RemoveLimits(unsigned int e);
  void SetName(unsigned int e, const std::string& name);

  const std::vector<MinuitParameter>& Parameters() const { return fParameters; }
  const MinuitParameter& Parameter(unsigned int e) const { return fParameters[e]; }
  unsigned int NParameters() const { return static_cast<unsigned int>(fParameters.size()); }
  unsigned int NVariableParameters() const { return static_cast<unsigned int>(fExtOfInt.size()); }
  bool ValidIndex(unsigned int e) const { return e < fParameters.size(); }

  double Value(unsigned int e) const { return fParameters[e].Value(); }
  double Error(unsigned int e) const { return fParameters[e].Error(); }
  std::vector<double> Params() const;
  std::vector<double> Errors() const;

  // Index of a name, -1 when unknown.
  int FindIndex(const std::string& name) const;
  const std::string& GetName(unsigned int e) const { return fParameters[e].GetName(); }

  // Internal index of external e, -1 when e is not free.
  int IntOfExt(unsigned int e) const;
  unsigned int ExtOfInt(unsigned int i) const { return fExtOfInt[i]; }
  const std::vector<unsigned int>& ExtOfIntList() const { return fExtOfInt; }

  // Transforms of internal variable i / external parameter e.
  double Int2ext(unsigned int i, double val) const;
  double Ext2int(unsigned int e, double val) const;
  double DInt2Ext(unsigned int i, double val) const;
  double Int2extError(unsigned int i, double val, double err) const;
  // Fills ext (size NParameters) from the internal vector: free values
  // transformed, fixed and constant ones from the list.
  void Int2extAll(const std::vector<double>& xint, std::vector<double>& ext) const;
  // External covariance (free parameters) from the internal matrix m (2 Up V).
  MnUserCovariance Int2extCovariance(const std::vector<double>& xint, const MnSymMatrix& m) const;
  std::vector<double> InternalValues() const;

  const MnMachinePrecision& Precision() const { return fPrecision; }
  void SetPrecision(double eps) { fPrecision.SetPrecision(eps); }

private:
  double Sin2Ext(double v, double a, double b) const;
  double Ext2Sin(double v, double a, double b) const;
  void RebuildIndex();

  MnMachinePrecision fPrecision;
  std::vector<MinuitParameter> fParameters;
  std::vector<unsigned int> fExtOfInt;
};

} // namespace mn2
