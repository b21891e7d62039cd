#pragma once
// Shared machinery of the front ends (not installed): the counting
// objective in internal coordinates, derivatives, line search, matrix
// helpers and the MIGRAD / SIMPLEX builders.
#include <string>
#include <vector>

#include "Minuit2/FCNBase.h"
#include "Minuit2/FunctionMinimum.h"
#include "Minuit2/MinimumState.h"
#include "Minuit2/MnMatrix.h"
#include "Minuit2/MnStrategy.h"
#include "Minuit2/MnUserParameterState.h"
#include "Minuit2/MnUserTransformation.h"

namespace mn2
{
namespace detail
{

// F of the internal variables: transforms to external values into a buffer
// that is reused for every call, and counts the calls. The messages of the
// minimisation follow the objective's print settings.
class MnFcn
{
public:
  MnFcn(const FCNBase& fcn, const MnUserTransformation& trafo, unsigned int ncalls = 0)
      : fFCN(fcn), fTrafo(trafo), fExt(trafo.Params()), fNCalls(ncalls), fPrint(fcn.PrintSettings())
  {
    for (unsigned int i = 0; i < trafo.NVariableParameters(); ++i)
      fLimited.push_back(trafo.Parameter(trafo.ExtOfInt(i)).HasLimits());
  }
  double operator()(const std::vector<double>& xint)
  {
    const std::vector<unsigned int>& ext = fTrafo.ExtOfIntList();
    const size_t n = fLimited.size();
    for (size_t i = 0; i < n; ++i)
      fExt[ext[i]] = fLimited[i] ? fTrafo.Int2ext(static_cast<unsigned int>(i), xint[i]) : xint[i];
    ++fNCalls;
    return fFCN(fExt);
  }
  unsigned int NumOfCalls() const { return fNCalls; }
  double Up() const { return fFCN.Up(); }
  const MnUserTransformation& Trafo() const { return fTrafo; }
  const FCNBase& Fcn() const { return fFCN; }
  const MnPrintSettings& Print() const { return fPrint; }

private:
  const FCNBase& fFCN;
  const MnUserTransformation& fTrafo;
  std::vector<double> fExt;
  std::vector<char> fLimited;
  unsigned int fNCalls;
  MnPrintSettings fPrint;
};

// Call limit as given, 0 meaning 200 + 100 n + 5 n^2.
unsigned int DefaultMaxFcn(unsigned int maxfcn, unsigned int npar);

// First derivative estimate from the user errors, no calls.
void InitialGradient(const MnUserTransformation& trafo, const std::vector<double>& x, double up, FunctionGradient& g);
// Two-point numerical gradient at x (F(x) = f), refined from g in place.
// x is changed during the call and restored.
void NumericalGradient(MnFcn& fcn, const MnStrategy& stra, std::vector<double>& x, double f, FunctionGradient& g);

struct LinePoint {
  double x;
  double y;
};
// Line search along x + lambda step from F(x) = f0 with slope gdel;
// work is scratch of the size of x. Returns the best (lambda, F).
LinePoint LineSearch(MnFcn& fcn, const std::vector<double>& x, double f0, const std::vector<double>& step, double gdel,
                     std::vector<double>& work);

// Eigenvalues (ascending) of a symmetric matrix (cyclic Jacobi).
std::vector<double> Eigenvalues(const MnSymMatrix& m);
// Forces a symmetric matrix positive definite in place; true when it was changed.
// padd (if given): the relative amount added to the diagonal (0 if none).
// Its warnings follow print.
bool MakePosDef(MnSymMatrix& m, double* padd = nullptr, const MnPrintSettings& print = MnPrintSettings());
// In-place inverse: scaled to unit diagonal, Gauss-Jordan without pivoting.
bool Invert(MnSymMatrix& m);

double Edm(const std::vector<double>& g, const MnSymMatrix& v);
// v (n x n) times g into out.
void MatVec(const MnSymMatrix& v, const std::vector<double>& g, std::vector<double>& out);

// HESSE at a state (uses and refines its gradient); padd as MakePosDef's.
MinimumState Hesse(MnFcn& fcn, const MnStrategy& stra, const MinimumState& st, unsigned int maxcalls,
                   double* padd = nullptr);

// Seed of MIGRAD from a user state: F, numerical gradient, V0 (from the
// state's covariance when it has one), negative-G2 line search; strategy 2: HESSE.
MinimumState MigradSeed(MnFcn& fcn, const MnStrategy& stra, const MnUserParameterState& st);
// Full MIGRAD from a seed.
FunctionMinimum MigradMinimum(MnFcn& fcn, const MnStrategy& stra, const MinimumState& seed, unsigned int maxfcn,
                              double toler);
// SIMPLEX from a seed (only its values, F and the initial gradient's steps are used).
FunctionMinimum SimplexMinimum(MnFcn& fcn, const MnStrategy& stra, const MinimumState& seed, unsigned int maxfcn,
                               double toler);
// Seed of SIMPLEX: F and the initial gradient only.
MinimumState SimplexSeed(MnFcn& fcn, const MnUserParameterState& st);

// Marks a minimum invalid when its last state is not finite (the message
// follows print).
void CheckFinite(FunctionMinimum& min, const char* who, const MnPrintSettings& print);

} // namespace detail
} // namespace mn2
