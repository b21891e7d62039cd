/*
 * Keeps fit parameters in two forms: the external values a user sets, and the unbounded internal
 * values of the free parameters that a minimiser works on. MnUserTransformation owns the
 * parameters and the table from internal to external index, and converts values, errors and
 * covariances between the two forms. MnUserParameters puts checked access by index or name on top
 * of it. MnUserParameterState adds the internal values and covariance, so a change to a limit or
 * to the set of free parameters has to update fIntParameters and then either reduce or drop the
 * covariance. The precision, strategy and correlation helpers stand beside these.
 */
#include <cmath>

#include "Minuit2/MnGlobalCorrelationCoeff.h"
#include "Minuit2/MnMachinePrecision.h"
#include "Minuit2/MnPrint.h"
#include "Minuit2/MnStrategy.h"
#include "Minuit2/MnUserCovariance.h"
#include "Minuit2/MnUserParameterState.h"
#include "Minuit2/MnUserParameters.h"
#include "Minuit2/MnUserTransformation.h"
#include "MnEngine.h"

namespace mn2
{

// ---- MnMachinePrecision -------------------------------------------------

namespace
{
// The volatile variables force the sum to be rounded to a stored double; a sum kept in a wider
// register would make the precision look finer than it is.
double OnePlus(volatile double t)
{
  volatile double s = 1. + t;
  return s;
}
} // namespace

MnMachinePrecision::MnMachinePrecision()
{
  // Halves t until adding it to 1 changes nothing. With IEEE doubles that happens at 2^-53, about
  // 1.1e-16, and the factor 8 below turns it into about 8.9e-16.
  double t = 0.5;
  for (int i = 0; i < 100; ++i) {
    t *= 0.5;
    if (OnePlus(t) == 1.)
      break;
  }
  SetPrecision(8. * t);
}

void MnMachinePrecision::SetPrecision(double prec)
{
  // The two values belong together, so both are set here: 8.9e-16 gives an fEpsMa2 of about 6e-8.
  fEpsMac = prec;
  fEpsMa2 = 2. * std::sqrt(prec);
}

// ---- MnStrategy -----------------------------------------------------------

MnStrategy::MnStrategy(unsigned int stra)
{
  // Levels above 2 count as high: 7 ends with fStrategy 2.
  if (stra == 0)
    SetLowStrategy();
  else if (stra == 1)
    SetMediumStrategy();
  else
    SetHighStrategy();
}

// From low to high, the cycle counts rise and the tolerances shrink, so a higher level allows more
// iterations and asks for closer convergence.
void MnStrategy::SetLowStrategy()
{
  fStrategy = 0;
  fGradNCyc = 2;
  fGradTlrStp = 0.5;
  fGradTlr = 0.1;
  fHessNCyc = 3;
  fHessTlrStp = 0.5;
  fHessTlrG2 = 0.1;
  fHessGradNCyc = 1;
}

void MnStrategy::SetMediumStrategy()
{
  fStrategy = 1;
  fGradNCyc = 3;
  fGradTlrStp = 0.3;
  fGradTlr = 0.05;
  fHessNCyc = 5;
  fHessTlrStp = 0.3;
  fHessTlrG2 = 0.05;
  fHessGradNCyc = 2;
}

void MnStrategy::SetHighStrategy()
{
  fStrategy = 2;
  fGradNCyc = 5;
  fGradTlrStp = 0.1;
  fGradTlr = 0.02;
  fHessNCyc = 7;
  fHessTlrStp = 0.1;
  fHessTlrG2 = 0.02;
  fHessGradNCyc = 6;
}

// ---- MnUserTransformation -------------------------------------------------

namespace
{
const MnPrint& Printer()
{
  static const MnPrint print("MnUserParameters");
  return print;
}
} // namespace

// A name must be new, as lookup by name returns the first match. The new parameter's number is the
// count before it is added, which keeps number and position in fParameters equal.
bool MnUserTransformation::Add(const std::string& name, double val, double err)
{
  if (FindIndex(name) >= 0) {
    MnPrint("MnUserParameters").Error("parameter", name, "exists already");
    return false;
  }
  fParameters.emplace_back(NParameters(), name, val, err);
  // The new parameter may be free, and it only gets an internal index once the table is rebuilt.
  RebuildIndex();
  return true;
}

bool MnUserTransformation::Add(const std::string& name, double val, double err, double low, double up)
{
  if (FindIndex(name) >= 0) {
    MnPrint("MnUserParameters").Error("parameter", name, "exists already");
    return false;
  }
  fParameters.emplace_back(NParameters(), name, val, err, low, up);
  // The test is negated so that a NaN limit is reported as well. It only reports: the parameter
  // has been added by then, and the method still returns true.
  if (!(low < up))
    MnPrint("MnUserParameters").Error("parameter " + name + ": lower limit", low, "is not below upper limit", up);
  RebuildIndex();
  return true;
}

bool MnUserTransformation::Add(const std::string& name, double val)
{
  if (FindIndex(name) >= 0) {
    MnPrint("MnUserParameters").Error("parameter", name, "exists already");
    return false;
  }
  fParameters.emplace_back(NParameters(), name, val);
  RebuildIndex();
  return true;
}

// Lists the external indices of the parameters that are neither fixed nor constant, in ascending
// order. With parameter 1 of three fixed the table is {0, 2}, so internal index 1 means external
// index 2. It must run after each change to the set of free parameters, and internal indices
// obtained earlier may then mean another parameter.
void MnUserTransformation::RebuildIndex()
{
  fExtOfInt.clear();
  for (unsigned int e = 0; e < fParameters.size(); ++e)
    if (!fParameters[e].IsFixed() && !fParameters[e].IsConst())
      fExtOfInt.push_back(e);
}

void MnUserTransformation::Fix(unsigned int e)
{
  // Constant parameters are left alone by both Fix and Release, so they never enter the internal
  // table through them.
  if (!ValidIndex(e) || fParameters[e].IsConst())
    return;
  fParameters[e].Fix();
  RebuildIndex();
}

void MnUserTransformation::Release(unsigned int e)
{
  if (!ValidIndex(e) || fParameters[e].IsConst())
    return;
  fParameters[e].Release();
  RebuildIndex();
}

void MnUserTransformation::SetValue(unsigned int e, double val)
{
  // An index out of range is ignored without a message in these setters; MnUserParameterState
  // checks it and reports it before calling down.
  if (ValidIndex(e))
    fParameters[e].SetValue(val);
}
void MnUserTransformation::SetError(unsigned int e, double err)
{
  if (ValidIndex(e))
    fParameters[e].SetError(err);
}
void MnUserTransformation::SetLimits(unsigned int e, double low, double up)
{
  if (!ValidIndex(e))
    return;
  if (!(low < up))
    MnPrint("MnUserParameters")
        .Error("parameter " + fParameters[e].GetName() + ": lower limit", low, "is not below upper limit", up);
  fParameters[e].SetLimits(low, up);
}
void MnUserTransformation::SetUpperLimit(unsigned int e, double up)
{
  if (ValidIndex(e))
    fParameters[e].SetUpperLimit(up);
}
void MnUserTransformation::SetLowerLimit(unsigned int e, double low)
{
  if (ValidIndex(e))
    fParameters[e].SetLowerLimit(low);
}
void MnUserTransformation::RemoveLimits(unsigned int e)
{
  if (ValidIndex(e))
    fParameters[e].RemoveLimits();
}
void MnUserTransformation::SetName(unsigned int e, const std::string& name)
{
  if (ValidIndex(e))
    fParameters[e].SetName(name);
}

std::vector<double> MnUserTransformation::Params() const
{
  std::vector<double> v(fParameters.size());
  for (unsigned int e = 0; e < v.size(); ++e)
    v[e] = fParameters[e].Value();
  return v;
}

std::vector<double> MnUserTransformation::Errors() const
{
  std::vector<double> v(fParameters.size());
  for (unsigned int e = 0; e < v.size(); ++e)
    v[e] = fParameters[e].Error();
  return v;
}

// Returns the position of the first parameter with this name, or -1, which the Add overloads take
// as the sign that the name is free.
int MnUserTransformation::FindIndex(const std::string& name) const
{
  for (unsigned int e = 0; e < fParameters.size(); ++e)
    if (fParameters[e].GetName() == name)
      return static_cast<int>(e);
  return -1;
}

// Inverse of the fExtOfInt table by linear search; -1 means that e has no internal value because
// it is fixed, constant or out of range.
int MnUserTransformation::IntOfExt(unsigned int e) const
{
  for (unsigned int i = 0; i < fExtOfInt.size(); ++i)
    if (fExtOfInt[i] == e)
      return static_cast<int>(i);
  return -1;
}

// The transformations are computed in long double and rounded to double:
// in double, a + (b - a)/2 (sin v + 1) resolves only (b - a) 1.1e-16, coarser
// than a parameter's step for limits as wide as +-1e9.
double MnUserTransformation::Sin2Ext(double v, double a, double b) const
{
  // Since the sine stays within -1 and 1, any finite v lands between the limits. For limits 0 and
  // 10, v = 0 gives 5 and v = pi/2 gives 10.
  const long double la = a, lb = b;
  return static_cast<double>(la + 0.5L * (lb - la) * (std::sin(static_cast<long double>(v)) + 1.L));
}

double MnUserTransformation::Ext2Sin(double v, double a, double b) const
{
  // Inverse of Sin2Ext on the branch from -pi/2 to pi/2. The value is first scaled so that the
  // limits become -1 and 1: with limits 0 and 10, 5 gives yy = 0 and so the internal value 0.
  const double piby2 = 2. * std::atan(1.);
  const double distnn = 8. * std::sqrt(fPrecision.Eps2());
  const long double la = a, lb = b;
  const long double yy = 2.L * (static_cast<long double>(v) - la) / (lb - la) - 1.L;
  // At or very near a limit the result is held distnn short of pi/2, because the slope of the sine
  // vanishes there and a minimiser could not move the parameter away. The same branch catches
  // values outside the limits, for which asin would give NaN.
  if (yy * yy > 1.L - fPrecision.Eps2())
    return yy < 0. ? -piby2 + distnn : piby2 - distnn;
  return static_cast<double>(std::asin(yy));
}

// Takes the internal index i, while Ext2int takes the external one. Without limits the two forms
// are equal.
double MnUserTransformation::Int2ext(unsigned int i, double val) const
{
  const MinuitParameter& p = fParameters[fExtOfInt[i]];
  if (!p.HasLimits())
    return val;
  if (p.HasLowerLimit() && p.HasUpperLimit())
    return Sin2Ext(val, p.LowerLimit(), p.UpperLimit());
  // With a single limit the root is at least 1, so the result cannot cross the limit and touches
  // it at v = 0. For a lower limit of 2, v = 0 gives 2 and v = sqrt(3) gives 2 - 1 + 2 = 3.
  const long double v = val;
  const long double root = std::sqrt(v * v + 1.L);
  if (p.HasUpperLimit())
    return static_cast<double>(static_cast<long double>(p.UpperLimit()) + 1.L - root);
  return static_cast<double>(static_cast<long double>(p.LowerLimit()) - 1.L + root);
}

double MnUserTransformation::Ext2int(unsigned int e, double val) const
{
  const MinuitParameter& p = fParameters[e];
  if (!p.HasLimits())
    return val;
  if (p.HasLowerLimit() && p.HasUpperLimit())
    return Ext2Sin(val, p.LowerLimit(), p.UpperLimit());
  // Solves the root formula of Int2ext for v and takes the positive solution, as v and -v stand
  // for the same external value. With a lower limit of 2, the value 3 gives y = 2 and sqrt(4 - 1)
  // = 1.73.
  const long double v = val;
  const long double y = p.HasUpperLimit() ? static_cast<long double>(p.UpperLimit()) - v + 1.L
                                          : v - static_cast<long double>(p.LowerLimit()) + 1.L;
  const long double yy = y * y;
  // Rounding, or a value slightly beyond the limit, can bring yy below 1; 0 is then the limit
  // itself and avoids the root of a negative number.
  return yy < 1.L ? 0. : static_cast<double>(std::sqrt(yy - 1.L));
}

// Derivative of Int2ext at the internal value val, used to carry covariances across. It is 1
// without limits and falls to 0 where the external value reaches a limit.
double MnUserTransformation::DInt2Ext(unsigned int i, double val) const
{
  const MinuitParameter& p = fParameters[fExtOfInt[i]];
  if (!p.HasLimits())
    return 1.;
  const long double v = val;
  if (p.HasLowerLimit() && p.HasUpperLimit())
    return static_cast<double>(0.5L * (static_cast<long double>(p.UpperLimit()) - p.LowerLimit()) * std::cos(v));
  // The derivative of sqrt(v * v + 1). An upper limit subtracts that root, hence the opposite
  // sign.
  const long double d = v / std::sqrt(v * v + 1.L);
  return static_cast<double>(p.HasUpperLimit() ? -d : d);
}

// Averages the external shifts made by stepping err up and down, which follows the curve of the
// transformation better than multiplying by its slope. Limits 0 and 10 with val 0 and err 0.5 give
// 5 sin(0.5), about 2.4, on both sides.
double MnUserTransformation::Int2extError(unsigned int i, double val, double err) const
{
  const MinuitParameter& p = fParameters[fExtOfInt[i]];
  if (!p.HasLimits())
    return err;
  const double ui = Int2ext(i, val);
  double du1 = Int2ext(i, val + err) - ui;
  const double du2 = Int2ext(i, val - err) - ui;
  // Steps above 1 can run past the top of the sine and fold back, which would understate the
  // error, so the full width replaces the upward shift. With limits 0 and 10, val 0 and err 2, the
  // result is (10 + 4.55) / 2, about 7.3.
  if (p.HasLowerLimit() && p.HasUpperLimit() && err > 1.)
    du1 = p.UpperLimit() - p.LowerLimit();
  return 0.5 * (std::fabs(du1) + std::fabs(du2));
}

void MnUserTransformation::Int2extAll(const std::vector<double>& xint, std::vector<double>& ext) const
{
  // Writes only the entries of free parameters. The caller must pass ext sized for all parameters,
  // with the values of the fixed and constant ones already filled in.
  for (unsigned int i = 0; i < fExtOfInt.size(); ++i)
    ext[fExtOfInt[i]] = Int2ext(i, xint[i]);
}

// Linear error propagation: since each external value depends on one internal value only, element
// (i, j) is scaled by the two slopes. Slopes 2 and 3 turn an internal 0.5 into 3. Both xint and m
// must be in internal order, and xint must have at least as many entries as m has rows.
MnUserCovariance MnUserTransformation::Int2extCovariance(const std::vector<double>& xint, const MnSymMatrix& m) const
{
  const unsigned int n = m.Nrow();
  MnUserCovariance cov(n);
  std::vector<double> d(n);
  for (unsigned int i = 0; i < n; ++i)
    d[i] = DInt2Ext(i, xint[i]);
  for (unsigned int i = 0; i < n; ++i)
    for (unsigned int j = 0; j <= i; ++j)
      cov(i, j) = d[i] * m(i, j) * d[j];
  return cov;
}

// Converts the current external values of the free parameters, in the order of fExtOfInt, which is
// the order fIntParameters has to keep.
std::vector<double> MnUserTransformation::InternalValues() const
{
  std::vector<double> x(fExtOfInt.size());
  for (unsigned int i = 0; i < x.size(); ++i)
    x[i] = Ext2int(fExtOfInt[i], fParameters[fExtOfInt[i]].Value());
  return x;
}

// ---- MnUserParameters -------------------------------------------------------

MnUserParameters::MnUserParameters(const std::vector<double>& par, const std::vector<double>& err)
{
  // Names are made from the position, and missing errors become 0: values {1, 2} with errors {0.1}
  // give p0 with 0.1 and p1 with 0.
  for (unsigned int i = 0; i < par.size(); ++i)
    Add("p" + std::to_string(i), par[i], i < err.size() ? err[i] : 0.);
}

double MnUserParameters::Value(unsigned int i) const
{
  // An unknown index is logged and yields 0, which a caller cannot tell from a parameter that is
  // really 0.
  if (!fTransformation.ValidIndex(i)) {
    Printer().Error("no parameter", i);
    return 0.;
  }
  return fTransformation.Value(i);
}

double MnUserParameters::Error(unsigned int i) const
{
  if (!fTransformation.ValidIndex(i)) {
    Printer().Error("no parameter", i);
    return 0.;
  }
  return fTransformation.Error(i);
}

// Body shared by the setters that take a name. It expects a variable called name in scope and
// declares i, so it fits once per function. The unsigned argument in each use selects the overload
// by index, so the method does not call itself.
#define MN2_BY_NAME(call)                                                                                              \
  int i = Index(name);                                                                                                 \
  if (i < 0) {                                                                                                         \
    Printer().Error("unknown parameter", name);                                                                        \
  } else {                                                                                                             \
    call;                                                                                                              \
  }

void MnUserParameters::Fix(const std::string& name)
{
  MN2_BY_NAME(Fix(unsigned(i)))
}
void MnUserParameters::Release(const std::string& name)
{
  MN2_BY_NAME(Release(unsigned(i)))
}
void MnUserParameters::SetValue(const std::string& name, double v)
{
  MN2_BY_NAME(SetValue(unsigned(i), v))
}
void MnUserParameters::SetError(const std::string& name, double e)
{
  MN2_BY_NAME(SetError(unsigned(i), e))
}
void MnUserParameters::SetLimits(const std::string& name, double low, double up)
{
  MN2_BY_NAME(SetLimits(unsigned(i), low, up))
}
void MnUserParameters::SetUpperLimit(const std::string& name, double up)
{
  MN2_BY_NAME(SetUpperLimit(unsigned(i), up))
}
void MnUserParameters::SetLowerLimit(const std::string& name, double low)
{
  MN2_BY_NAME(SetLowerLimit(unsigned(i), low))
}
void MnUserParameters::RemoveLimits(const std::string& name)
{
  MN2_BY_NAME(RemoveLimits(unsigned(i)))
}
double MnUserParameters::Value(const std::string& name) const
{
  int i = Index(name);
  if (i < 0) {
    Printer().Error("unknown parameter", name);
    return 0.;
  }
  return Value(unsigned(i));
}
double MnUserParameters::Error(const std::string& name) const
{
  int i = Index(name);
  if (i < 0) {
    Printer().Error("unknown parameter", name);
    return 0.;
  }
  return Error(unsigned(i));
}

// ---- MnGlobalCorrelationCoeff ----------------------------------------------

MnGlobalCorrelationCoeff::MnGlobalCorrelationCoeff(const MnSymMatrix& cov)
{
  // Invert works in place, hence the copy. If it fails, the constructor leaves before fValid is
  // set and before fGlobalCC gets any entries.
  MnSymMatrix inv = cov;
  if (!detail::Invert(inv))
    return;
  const unsigned int n = cov.Nrow();
  fGlobalCC.resize(n);
  for (unsigned int i = 0; i < n; ++i) {
    // The coefficient is sqrt(1 - 1 / (inverse diagonal * diagonal)). Two parameters with
    // variances 1 and covariance 0.5 have an inverse diagonal of 4/3, giving sqrt(1 - 0.75) = 0.5.
    // The product is 1 for an uncorrelated parameter, so a result just below 1 comes from rounding
    // and is taken as 0 rather than as the root of a negative number.
    const double denom = inv(i, i) * cov(i, i);
    fGlobalCC[i] = (denom < 1. && denom > 0.) ? 0. : std::sqrt(1. - 1. / denom);
  }
  fValid = true;
}

// ---- MinimumError -----------------------------------------------------------

MnSymMatrix MinimumError::Matrix() const
{
  // Doubles a copy, so fV stays as it is. The loops visit (i, j) and (j, i) separately, which
  // relies on the matrix holding both elements.
  MnSymMatrix m = fV;
  for (unsigned int i = 0; i < m.Nrow(); ++i)
    for (unsigned int j = 0; j < m.Nrow(); ++j)
      m(i, j) *= 2.;
  return m;
}

// ---- MnUserParameterState -----------------------------------------------------

MnUserParameterState::MnUserParameterState(const MnUserParameters& par)
    : fParameters(par), fIntParameters(par.Trafo().InternalValues())
{
}

// Builds named parameters first and lets the other constructor derive the internal values.
MnUserParameterState::MnUserParameterState(const std::vector<double>& par, const std::vector<double>& err)
    : MnUserParameterState(MnUserParameters(par, err))
{
}

MnUserParameterState::MnUserParameterState(const MnUserParameters& par, const MnUserCovariance& cov)
    : MnUserParameterState(par)
{
  // The delegated constructor has already set the internal values, which the slopes below need.
  // The covariance given must cover the free parameters only, in internal order; with another size
  // the state is kept without one.
  const unsigned int n = VariableParameters();
  if (cov.Nrow() != n) {
    MnPrint("MnUserParameterState").Error("covariance has", cov.Nrow(), "rows for", n, "free parameters: ignored");
    return;
  }
  fIntCovariance.Resize(n);
  for (unsigned int i = 0; i < n; ++i) {
    // Undoes Int2extCovariance: the external element is divided by both slopes. Slopes 2 and 3
    // bring an external 3 back to 0.5.
    const double di = Trafo().DInt2Ext(i, fIntParameters[i]);
    for (unsigned int j = 0; j <= i; ++j) {
      const double dj = Trafo().DInt2Ext(j, fIntParameters[j]);
      fIntCovariance.Set(i, j, cov(i, j) / (di * dj));
    }
  }
  fCovarianceValid = true;
  fCovStatus = 1;
  // Derives the external covariance and the global correlations from the internal matrix, so that
  // they agree with it.
  UpdateExternalCovariance();
}

MnUserParameterState::MnUserParameterState(const MinimumState& st, double up, const MnUserTransformation& trafo)
    : fParameters(trafo), fIntParameters(st.Vec())
{
  // Uses the state's own copy of the transformation, whose parameter values are updated in the
  // loop below.
  const MnUserTransformation& t = fParameters.Trafo();
  const MinimumError& err = st.Error();
  const unsigned int n = st.Size();
  // A minimum with a different number of free parameters cannot be mapped onto these ones. The
  // parameters keep their values, the state is marked invalid, and only the function value, EDM
  // and call count are taken over.
  if (n != t.NVariableParameters()) {
    fIntParameters = t.InternalValues();
    fValid = false;
    fFVal = st.Fval();
    fEDM = st.Edm();
    fNFcn = st.NFcn();
    return;
  }
  for (unsigned int i = 0; i < n && i < t.NVariableParameters(); ++i) {
    const unsigned int e = t.ExtOfInt(i);
    const double x = st.Vec()[i];
    fParameters.SetValue(e, t.Int2ext(i, x));
    // A negative value means that no error is known; the parameter then keeps the error it had.
    double ierr = -1.;
    // The internal error is sqrt(2 * up * V), with V the diagonal element of the inverse Hessian:
    // up 1 and V 0.5 give 1. Where the matrix cannot be used, the entry of Dirin serves instead if
    // there is one.
    if (err.IsValid() || (err.IsAvailable() && st.Dirin().empty() && err.InvHessian()(i, i) > 0.))
      ierr = std::sqrt(2. * up * err.InvHessian()(i, i));
    else if (i < st.Dirin().size())
      ierr = st.Dirin()[i];
    if (ierr >= 0. && std::isfinite(ierr))
      fParameters.SetError(e, t.Int2extError(i, x, ierr));
  }
  fValid = st.IsValid();
  fFVal = st.Fval();
  fEDM = st.Edm();
  fNFcn = st.NFcn();
  if (err.IsAvailable()) {
    // The same factor 2 * up as for the errors above turns the inverse Hessian into the
    // covariance.
    fIntCovariance = err.InvHessian();
    for (unsigned int i = 0; i < n; ++i)
      for (unsigned int j = 0; j < n; ++j)
        fIntCovariance(i, j) *= 2. * up;
    fCovarianceValid = true;
    // The tests run in order of precedence: accurate gives 3 even if other flags hold, then made
    // positive definite gives 2, valid gives 1, and a matrix that is merely available gives 0.
    if (err.IsAccurate())
      fCovStatus = 3;
    else if (err.IsMadePosDef())
      fCovStatus = 2;
    else if (err.IsValid())
      fCovStatus = 1;
    else
      fCovStatus = 0;
    // Must come before the loop below, as the slopes have to be taken at the internal values of
    // the minimum, not at the clamped ones.
    UpdateExternalCovariance();
  }
  // As Minuit2 builds this state (each parameter added with its external
  // value, then its limits set), a limited parameter's internal value is
  // taken again from its external value: one at or within eps2 of a limit
  // starts the next minimisation from the clamped value.
  for (unsigned int i = 0; i < n; ++i) {
    const unsigned int e = t.ExtOfInt(i);
    if (Parameter(e).HasLimits())
      fIntParameters[i] = LimitedInternal(e, Parameter(e).Value());
  }
}

// Call after fIntCovariance or the set of free parameters has changed. The correlations are
// computed from the internal matrix: scaling by nonzero slopes cancels in them, and a slope of 0
// at a limit would make the external matrix singular.
void MnUserParameterState::UpdateExternalCovariance()
{
  if (!fCovarianceValid)
    return;
  fCovariance = Trafo().Int2extCovariance(fIntParameters, fIntCovariance);
  fGlobalCC = MnGlobalCorrelationCoeff(fIntCovariance);
  fGCCValid = fGlobalCC.IsValid();
}

// Resets the flags together with the matrices, so nothing computed for an earlier set of
// parameters or limits can be read as current. Status -1 stands for no covariance.
void MnUserParameterState::DropCovariance()
{
  fCovarianceValid = false;
  fGCCValid = false;
  fCovStatus = -1;
  fCovariance = MnUserCovariance();
  fIntCovariance = MnSymMatrix();
  fGlobalCC = MnGlobalCorrelationCoeff();
}

// The name in what goes into the message, so the log shows which call was given the bad index.
bool MnUserParameterState::CheckIndex(unsigned int e, const char* what) const
{
  if (e < NParameters())
    return true;
  MnPrint("MnUserParameterState").Error(what, ": no parameter", e);
  return false;
}

bool MnUserParameterState::Add(const std::string& name, double val, double err)
{
  if (!fParameters.Add(name, val, err))
    return false;
  // Without limits the internal value equals the external one. Appending is right because a new
  // parameter has the highest external index and so the last internal one.
  fIntParameters.push_back(val);
  // The matrix has no row for the new parameter.
  DropCovariance();
  return true;
}

bool MnUserParameterState::Add(const std::string& name, double val, double err, double low, double up)
{
  if (!fParameters.Add(name, val, err, low, up))
    return false;
  // NParameters() - 1 is the external index of the parameter just added; its limits must be in
  // place for the conversion.
  fIntParameters.push_back(Trafo().Ext2int(NParameters() - 1, val));
  DropCovariance();
  return true;
}

bool MnUserParameterState::Add(const std::string& name, double val)
{
  // Leaves the internal values and the covariance alone, which is right as long as a parameter
  // added without an error is not counted as free by RebuildIndex.
  return fParameters.Add(name, val);
}

void MnUserParameterState::Fix(unsigned int e)
{
  if (!CheckIndex(e, "Fix"))
    return;
  // The internal index has to be looked up before fixing, since Fix takes e out of the table.
  const int i = Trafo().IntOfExt(e);
  if (i < 0) {
    fParameters.Fix(e);
    return;
  }
  if (fCovarianceValid) {
    // Covariance of the others with e held fixed: drop e from the Hessian.
    MnSymMatrix h = fIntCovariance;
    // Inverting the covariance gives the Hessian up to a factor; without the row and column of e
    // and inverted back, it is the covariance at constant e. For variances 1 and covariance 0.5,
    // fixing the second parameter leaves 4/3 and then a variance of 0.75.
    bool ok = detail::Invert(h);
    const unsigned int n = h.Nrow();
    MnSymMatrix red(n - 1);
    // a and b run over the full matrix while ra and rb count the rows and columns kept.
    for (unsigned int a = 0, ra = 0; a < n; ++a) {
      if (a == unsigned(i))
        continue;
      for (unsigned int b = 0, rb = 0; b < n; ++b) {
        if (b == unsigned(i))
          continue;
        red(ra, rb) = h(a, b);
        ++rb;
      }
      ++ra;
    }
    if (ok && n > 1)
      ok = detail::Invert(red);
    // The internal value and the table entry must both be gone before UpdateExternalCovariance
    // pairs the reduced matrix with the remaining parameters.
    fIntParameters.erase(fIntParameters.begin() + i);
    fParameters.Fix(e);
    if (ok && n > 1) {
      fIntCovariance = red;
      UpdateExternalCovariance();
    } else {
      // Reached when an inversion failed or no free parameter is left.
      DropCovariance();
    }
    return;
  }
  fIntParameters.erase(fIntParameters.begin() + i);
  fParameters.Fix(e);
}

void MnUserParameterState::Release(unsigned int e)
{
  if (!CheckIndex(e, "Release"))
    return;
  const MinuitParameter& p = Parameter(e);
  if (p.IsConst() || !p.IsFixed())
    return;
  fParameters.Release(e);
  // The index exists only after the release. Inserting at that place, not at the end, keeps
  // fIntParameters in external order: releasing parameter 1 of three puts its value between the
  // other two.
  const int i = Trafo().IntOfExt(e);
  fIntParameters.insert(fIntParameters.begin() + i, Trafo().Ext2int(e, p.Value()));
  // While the parameter was fixed no covariance was kept for it, so the matrix cannot be extended.
  DropCovariance();
}

void MnUserParameterState::SetValue(unsigned int e, double val)
{
  if (!CheckIndex(e, "SetValue"))
    return;
  // The external value is stored for fixed parameters too; only a free one also has an internal
  // value to renew.
  fParameters.SetValue(e, val);
  const int i = Trafo().IntOfExt(e);
  if (i >= 0)
    fIntParameters[i] = Trafo().Ext2int(e, val);
}

void MnUserParameterState::SetError(unsigned int e, double err)
{
  if (CheckIndex(e, "SetError"))
    fParameters.SetError(e, err);
}

// As Minuit2: the new internal value comes from the current internal value
// when that lies inside the limits, else from the limit moved by 0.1 error.
// Set the value again after setting limits.
void MnUserParameterState::SetLimits(unsigned int e, double low, double up)
{
  if (!CheckIndex(e, "SetLimits"))
    return;
  // The limits go in first because LimitedInternal reads them. The covariance is dropped because
  // it belongs to the former transformation.
  fParameters.SetLimits(e, low, up);
  DropCovariance();
  const int i = Trafo().IntOfExt(e);
  if (i < 0)
    return;
  // An internal value of 5 with error 1 and new limits 0 and 3 lies above the range, so 2.9 is
  // converted, giving about 1.20.
  fIntParameters[i] = LimitedInternal(e, fIntParameters[i]);
}

// The internal value of a limited parameter from val: val itself when it
// lies inside the limits, else the limit moved inwards by 0.1 error.
double MnUserParameterState::LimitedInternal(unsigned int e, double val) const
{
  const MinuitParameter& p = Parameter(e);
  // A value exactly on a limit counts as outside: with lower limit 0 and error 0.5, the value 0
  // becomes 0.05 before conversion, which keeps the start off the point where the slope vanishes.
  if (p.HasLowerLimit() && val <= p.LowerLimit())
    return Trafo().Ext2int(e, p.LowerLimit() + 0.1 * p.Error());
  if (p.HasUpperLimit() && val >= p.UpperLimit())
    return Trafo().Ext2int(e, p.UpperLimit() - 0.1 * p.Error());
  return Trafo().Ext2int(e, val);
}

void MnUserParameterState::SetUpperLimit(unsigned int e, double up)
{
  if (!CheckIndex(e, "SetUpperLimit"))
    return;
  // Follows the steps of SetLimits: store the limit, drop the covariance, then derive the internal
  // value again if the parameter is free.
  fParameters.SetUpperLimit(e, up);
  DropCovariance();
  const int i = Trafo().IntOfExt(e);
  if (i < 0)
    return;
  fIntParameters[i] = LimitedInternal(e, fIntParameters[i]);
}

void MnUserParameterState::SetLowerLimit(unsigned int e, double low)
{
  if (!CheckIndex(e, "SetLowerLimit"))
    return;
  fParameters.SetLowerLimit(e, low);
  DropCovariance();
  const int i = Trafo().IntOfExt(e);
  if (i < 0)
    return;
  fIntParameters[i] = LimitedInternal(e, fIntParameters[i]);
}

void MnUserParameterState::RemoveLimits(unsigned int e)
{
  if (!CheckIndex(e, "RemoveLimits"))
    return;
  fParameters.RemoveLimits(e);
  DropCovariance();
  const int i = Trafo().IntOfExt(e);
  // Without limits the transformation is the identity, so the external value is taken over as it
  // is.
  if (i >= 0)
    fIntParameters[i] = Parameter(e).Value();
}

double MnUserParameterState::Value(unsigned int e) const
{
  return CheckIndex(e, "Value") ? fParameters.Value(e) : 0.;
}
double MnUserParameterState::Error(unsigned int e) const
{
  return CheckIndex(e, "Error") ? fParameters.Error(e) : 0.;
}

// Counterpart of MN2_BY_NAME that logs under this class's name; the same conditions on name and i
// apply.
#define MN2_STATE_BY_NAME(call)                                                                                        \
  int i = Index(name);                                                                                                 \
  if (i < 0) {                                                                                                         \
    MnPrint("MnUserParameterState").Error("unknown parameter", name);                                                  \
  } else {                                                                                                             \
    call;                                                                                                              \
  }

void MnUserParameterState::Fix(const std::string& name)
{
  MN2_STATE_BY_NAME(Fix(unsigned(i)))
}
void MnUserParameterState::Release(const std::string& name)
{
  MN2_STATE_BY_NAME(Release(unsigned(i)))
}
void MnUserParameterState::SetValue(const std::string& name, double v)
{
  MN2_STATE_BY_NAME(SetValue(unsigned(i), v))
}
void MnUserParameterState::SetError(const std::string& name, double v)
{
  MN2_STATE_BY_NAME(SetError(unsigned(i), v))
}
void MnUserParameterState::SetLimits(const std::string& name, double low, double up)
{
  MN2_STATE_BY_NAME(SetLimits(unsigned(i), low, up))
}
void MnUserParameterState::SetUpperLimit(const std::string& name, double up)
{
  MN2_STATE_BY_NAME(SetUpperLimit(unsigned(i), up))
}
void MnUserParameterState::SetLowerLimit(const std::string& name, double low)
{
  MN2_STATE_BY_NAME(SetLowerLimit(unsigned(i), low))
}
void MnUserParameterState::RemoveLimits(const std::string& name)
{
  MN2_STATE_BY_NAME(RemoveLimits(unsigned(i)))
}
double MnUserParameterState::Value(const std::string& name) const
{
  int i = Index(name);
  // The comma expression logs the unknown name and then yields 0, as the lookup by index does.
  return i < 0 ? (MnPrint("MnUserParameterState").Error("unknown parameter", name), 0.) : Value(unsigned(i));
}
double MnUserParameterState::Error(const std::string& name) const
{
  int i = Index(name);
  return i < 0 ? (MnPrint("MnUserParameterState").Error("unknown parameter", name), 0.) : Error(unsigned(i));
}

} // namespace mn2
