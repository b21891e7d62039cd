/*
 * Carries one point of a minimisation between the algorithms: the parameter vector, the function
 * value there, the estimated distance to the minimum, the calls used, the derivatives and the
 * error matrix. The algorithms fill these in place through the non-const accessors, and nothing
 * here recomputes one from another. Whoever moves the point must therefore also refresh the value,
 * gradient and matrix that belong to it.
 */
#pragma once
#include <vector>

#include "Minuit2/MnMatrix.h"

namespace mn2
{

// Inverse Hessian V of F in internal coordinates, with its quality.
class MinimumError
{
public:
  enum Status { MnUnset, MnPosDef, MnMadePosDef, MnNotPosDef, MnHesseFailed, MnInvertFailed, MnReachedCallLimit };

  MinimumError() = default;
  // Giving a matrix without a status declares it positive definite; nothing here tests the matrix,
  // so a caller that had to force or could not invert it must pass the status itself.
  MinimumError(const MnSymMatrix& v, double dcovar, Status st = MnPosDef) : fV(v), fDCovar(dcovar), fStatus(st) {}

  const MnSymMatrix& InvHessian() const { return fV; }
  MnSymMatrix& InvHessian() { return fV; }
  // Matrix() = 2 V (the internal covariance for Up = 1).
  MnSymMatrix Matrix() const;
  double Dcovar() const { return fDCovar; }
  Status GetStatus() const { return fStatus; }
  void SetDcovar(double d) { fDCovar = d; }
  void SetStatus(Status s) { fStatus = s; }

  bool IsAvailable() const { return fStatus != MnUnset; }
  // A matrix forced positive definite still counts as valid; the failure statuses are available
  // but not valid.
  bool IsValid() const { return IsAvailable() && (fStatus == MnPosDef || fStatus == MnMadePosDef); }
  bool IsPosDef() const { return fStatus == MnPosDef; }
  bool IsMadePosDef() const { return fStatus == MnMadePosDef; }
  // Stricter than IsValid(): with fDCovar 0.05 a MnPosDef matrix is accurate, at exactly 0.1 it is
  // not, and a MnMadePosDef one never is, however small fDCovar gets.
  bool IsAccurate() const { return fStatus == MnPosDef && fDCovar < 0.1; }
  bool HesseFailed() const { return fStatus == MnHesseFailed; }
  bool InvertFailed() const { return fStatus == MnInvertFailed; }
  bool IsNotPosDef() const { return fStatus == MnNotPosDef; }
  bool HasReachedCallLimit() const { return fStatus == MnReachedCallLimit; }

private:
  MnSymMatrix fV;
  double fDCovar = 1.;
  Status fStatus = MnUnset;
};

// Numerical first derivatives with second derivatives and steps (internal).
struct FunctionGradient {
  std::vector<double> fGrad;
  std::vector<double> fG2;
  std::vector<double> fGStep;
  // Uses assign, so old entries are zeroed as well; a resize to the same n still discards the
  // derivatives.
  void Resize(unsigned int n)
  {
    fGrad.assign(n, 0.);
    fG2.assign(n, 0.);
    fGStep.assign(n, 0.);
  }
};

// One state of a minimisation in internal coordinates.
class MinimumState
{
public:
  MinimumState() = default;
  // Sizes the point and gradient only: the error stays unset with a 0 x 0 matrix and fDirin stays
  // empty, so both need filling before they are indexed.
  explicit MinimumState(unsigned int n) : fX(n, 0.) { fGradient.Resize(n); }

  unsigned int Size() const { return static_cast<unsigned int>(fX.size()); }
  const std::vector<double>& Vec() const { return fX; }
  std::vector<double>& Vec() { return fX; }
  double Fval() const { return fFval; }
  double Edm() const { return fEdm; }
  unsigned int NFcn() const { return fNFcn; }
  const MinimumError& Error() const { return fError; }
  MinimumError& Error() { return fError; }
  const FunctionGradient& Gradient() const { return fGradient; }
  FunctionGradient& Gradient() { return fGradient; }
  // Step vector of SIMPLEX (error estimate where there is no matrix).
  const std::vector<double>& Dirin() const { return fDirin; }
  std::vector<double>& Dirin() { return fDirin; }

  bool HasParameters() const { return fValidParameters; }
  bool HasCovariance() const { return fError.IsAvailable(); }
  // A missing matrix does not spoil the state, which lets a method without covariance give a valid
  // result; a matrix that is present but failed does.
  bool IsValid() const { return fValidParameters && (!fError.IsAvailable() || fError.IsValid()); }

  void SetFval(double f) { fFval = f; }
  void SetEdm(double e) { fEdm = e; }
  void SetNFcn(unsigned int n) { fNFcn = n; }
  void SetValidParameters(bool v) { fValidParameters = v; }

private:
  std::vector<double> fX;
  double fFval = 0.;
  double fEdm = 0.;
  unsigned int fNFcn = 0;
  bool fValidParameters = true;
  MinimumError fError;
  FunctionGradient fGradient;
  std::vector<double> fDirin;
};

} // namespace mn2
