/*
 * Holds everything that is known about a point in parameter space: the external parameter list,
 * the internal values of the free parameters, both forms of the covariance and the fit summary.
 * The same type goes into and comes out of a minimisation. A seed reads the internal vector and,
 * when present, the internal covariance, and FunctionMinimum builds a new state from the final
 * MinimumState. Questions about single parameters are passed on to the MnUserParameters member, so
 * the internal values and matrices have to stay in step with the free parameters listed there.
 */
#pragma once
#include <string>
#include <vector>

#include "Minuit2/MnGlobalCorrelationCoeff.h"
#include "Minuit2/MnMatrix.h"
#include "Minuit2/MnUserCovariance.h"
#include "Minuit2/MnUserParameters.h"

namespace mn2
{

class MinimumState;

// Parameters together with the internal values, the covariance, the global
// correlation coefficients and the function value of a (minimisation) state.
class MnUserParameterState
{
public:
  // A default state counts as valid but has no parameters, and neither covariance nor correlations
  // are flagged as present.
  MnUserParameterState() = default;
  explicit MnUserParameterState(const MnUserParameters& par);
  MnUserParameterState(const std::vector<double>& par, const std::vector<double>& err);
  MnUserParameterState(const MnUserParameters& par, const MnUserCovariance& cov);
  // State of a minimiser state (values, errors and covariance in external units).
  MnUserParameterState(const MinimumState& st, double up, const MnUserTransformation& trafo);

  const MnUserParameters& Parameters() const { return fParameters; }
  const MnUserCovariance& Covariance() const { return fCovariance; }
  const MnGlobalCorrelationCoeff& GlobalCC() const { return fGlobalCC; }
  const MnUserTransformation& Trafo() const { return fParameters.Trafo(); }
  // Internal values of the free parameters and their internal covariance (2 Up V).
  const std::vector<double>& IntParameters() const { return fIntParameters; }
  // MigradSeed multiplies this by 1 / (2 Up) to get its starting V, and uses it only when
  // HasCovariance() is true and the row count equals the number of free parameters.
  const MnSymMatrix& IntCovariance() const { return fIntCovariance; }

  bool IsValid() const { return fValid; }
  bool HasCovariance() const { return fCovarianceValid; }
  bool HasGlobalCC() const { return fGCCValid; }
  // -1 not available, 0 available but invalid, 1 valid, 2 forced positive definite, 3 accurate.
  int CovarianceStatus() const { return fCovStatus; }
  double Fval() const { return fFVal; }
  double Edm() const { return fEDM; }
  unsigned int NFcn() const { return fNFcn; }

  const std::vector<MinuitParameter>& MinuitParameters() const { return fParameters.Parameters(); }
  // Returned by value, so each call builds a new vector; keep the result when reading it in a
  // loop.
  std::vector<double> Params() const { return fParameters.Params(); }
  std::vector<double> Errors() const { return fParameters.Errors(); }
  // The index is external and goes unchecked to the vector, so i must be below NParameters().
  const MinuitParameter& Parameter(unsigned int i) const { return fParameters.Parameter(i); }
  unsigned int NParameters() const { return fParameters.NParameters(); }
  unsigned int VariableParameters() const { return fParameters.VariableParameters(); }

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
  double Value(unsigned int e) const;
  double Error(unsigned int e) const;

  void Fix(const std::string& name);
  void Release(const std::string& name);
  void SetValue(const std::string& name, double val);
  void SetError(const std::string& name, double err);
  void SetLimits(const std::string& name, double low, double up);
  void SetUpperLimit(const std::string& name, double up);
  void SetLowerLimit(const std::string& name, double low);
  void RemoveLimits(const std::string& name);
  double Value(const std::string& name) const;
  double Error(const std::string& name) const;

  int Index(const std::string& name) const { return fParameters.Index(name); }
  const std::string& GetName(unsigned int e) const { return fParameters.GetName(e); }
  const char* Name(unsigned int e) const { return fParameters.Name(e); }

  // The two transforms take different indices. If external parameter 0 is fixed and 1 is free,
  // Int2ext(0, v) and Ext2int(1, v) both refer to the same parameter.
  double Int2ext(unsigned int i, double v) const { return Trafo().Int2ext(i, v); }
  double Ext2int(unsigned int e, double v) const { return Trafo().Ext2int(e, v); }
  // A parameter that is not free gives -1 in the transformation, which this cast turns into the
  // largest unsigned int. To ask whether a parameter is free, test the signed Trafo().IntOfExt(e),
  // as MnContours does.
  unsigned int IntOfExt(unsigned int e) const { return static_cast<unsigned int>(Trafo().IntOfExt(e)); }
  unsigned int ExtOfInt(unsigned int i) const { return Trafo().ExtOfInt(i); }
  const MnMachinePrecision& Precision() const { return fParameters.Precision(); }
  // The value ends up in the transformation, from which the gradient and HESSE code takes its
  // smallest step sizes.
  void SetPrecision(double eps) { fParameters.SetPrecision(eps); }

private:
  // Friendship lets FunctionMinimum clear fValid on its copy of a rejected input state, since
  // there is no public setter for it.
  friend class FunctionMinimum;
  friend class MnHesse;
  bool CheckIndex(unsigned int e, const char* what) const;
  void DropCovariance();
  double LimitedInternal(unsigned int e, double val) const;
  void UpdateExternalCovariance();

  MnUserParameters fParameters;
  MnUserCovariance fCovariance;
  MnGlobalCorrelationCoeff fGlobalCC;
  // One entry for each free parameter in internal order; the seeds copy it whole as their start
  // vector.
  std::vector<double> fIntParameters;
  MnSymMatrix fIntCovariance;
  bool fValid = true;
  bool fCovarianceValid = false;
  bool fGCCValid = false;
  int fCovStatus = -1;
  double fFVal = 0.;
  double fEDM = 0.;
  unsigned int fNFcn = 0;
};

} // namespace mn2
