// Numerical machinery of the minimiser: gradients, line search, positive
// definiteness, inversion, HESSE, and the MIGRAD and SIMPLEX builders.
// Written from the algorithm description of the Minuit papers and manual;
// the constants are those of Minuit2 so that call counts compare.
#include "MnEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

#include "Minuit2/MnPrint.h"

namespace mn2
{
namespace detail
{

// Zero means that the caller leaves the limit to this formula: 3 free parameters give 200 + 300 +
// 45 = 545.
unsigned int DefaultMaxFcn(unsigned int maxfcn, unsigned int npar)
{
  return maxfcn == 0 ? 200 + 100 * npar + 5 * npar * npar : maxfcn;
}

namespace
{
bool IsLimited(const MnUserTransformation& t, unsigned int i)
{
  return t.Parameter(t.ExtOfInt(i)).HasLimits();
}

// fcn at x with x[i] = xi + d and with x[i] = xi - d; x[i] is xi afterwards.
std::pair<double, double> BothSides(MnFcn& fcn, std::vector<double>& x, unsigned int i, double xi, double d)
{
  x[i] = xi + d;
  const double plus = fcn(x);
  x[i] = xi - d;
  const double minus = fcn(x);
  // Written back from xi rather than by adding d again, so that no rounding error builds up in x.
  x[i] = xi;
  return {plus, minus};
}
} // namespace

// Guesses gradient, second derivative and step from the user's errors without calling the
// objective. It assumes that F rises by up over a distance dirin. With up = 1 and dirin = 0.1 this
// gives g2 = 200, gradient 20 and step 0.01.
void InitialGradient(const MnUserTransformation& t, const std::vector<double>& x, double up, FunctionGradient& g)
{
  const unsigned int n = static_cast<unsigned int>(x.size());
  const double eps2 = t.Precision().Eps2();
  g.Resize(n);
  for (unsigned int i = 0; i < n; ++i) {
    const unsigned int e = t.ExtOfInt(i);
    const MinuitParameter& p = t.Parameter(e);
    const double var = x[i];
    const double werr = p.Error();
    // through the transforms also for unlimited parameters (same rounding as Minuit2)
    const double sav = t.Int2ext(i, var);
    double sav2 = sav + werr;
    // A limited value must not be stepped past its limit, where the inverse transform has no
    // internal value to give.
    if (p.HasUpperLimit() && sav2 > p.UpperLimit())
      sav2 = p.UpperLimit();
    const double vplu = t.Ext2int(e, sav2) - var;
    sav2 = sav - werr;
    if (p.HasLowerLimit() && sav2 < p.LowerLimit())
      sav2 = p.LowerLimit();
    const double vmin = t.Ext2int(e, sav2) - var;
    const double gsmin = 8. * eps2 * (std::fabs(var) + eps2);
    // Averages the internal distances to both sides, since the transform may stretch them
    // differently. The lower bound gsmin keeps dirin above zero for the division that follows,
    // even with a zero error.
    const double dirin = std::max(0.5 * (std::fabs(vplu) + std::fabs(vmin)), gsmin);
    const double g2 = 2. * up / (dirin * dirin);
    double gstep = std::max(gsmin, 0.1 * dirin);
    if (p.HasLimits() && gstep > 0.5)
      gstep = 0.5;
    g.fGrad[i] = g2 * dirin;
    g.fG2[i] = g2;
    g.fGStep[i] = gstep;
  }
}

// Improves g by central differences at x, where f is the value of F. On entry g must hold earlier
// estimates, because the first step is made from its second derivative and step size. Each cycle
// costs two calls per parameter, and x is unchanged on return.
void NumericalGradient(MnFcn& fcn, const MnStrategy& stra, std::vector<double>& x, double f, FunctionGradient& g)
{
  const MnUserTransformation& t = fcn.Trafo();
  const double eps = t.Precision().Eps();
  const double eps2 = t.Precision().Eps2();
  // The smallest change of F that still stands out from rounding; it sets the scale for the step
  // sizes.
  const double dfmin = 8. * eps2 * (std::fabs(f) + fcn.Up());
  const double vrysml = 8. * eps * eps;
  const unsigned int ncycle = stra.GradientNCycles();
  const double stepTol = stra.GradientStepTolerance();
  const double gradTol = stra.GradientTolerance();
  const unsigned int n = static_cast<unsigned int>(x.size());
  for (unsigned int i = 0; i < n; ++i) {
    const double xtf = x[i];
    const double epspri = eps2 + std::fabs(g.fGrad[i] * eps2);
    const bool limited = IsLimited(t, i);
    double stepb4 = 0.;
    for (unsigned int j = 0; j < ncycle; ++j) {
      // At this step the curvature term is about as large as the rounding noise. The small epspri
      // keeps the division finite when the second derivative is zero.
      const double optstp = std::sqrt(dfmin / (std::fabs(g.fG2[i]) + epspri));
      double step = std::max(optstp, std::fabs(0.1 * g.fGStep[i]));
      if (limited && step > 0.5)
        step = 0.5;
      const double stpmax = 10. * std::fabs(g.fGStep[i]);
      if (step > stpmax)
        step = stpmax;
      // Applied last, so this floor wins over the upper bounds above. It keeps x + step different
      // from x and the divisions by step finite.
      const double stpmin = std::max(vrysml, 8. * std::fabs(eps2 * xtf));
      if (step < stpmin)
        step = stpmin;
      // A step close to the last one would give the same answer. In the first cycle stepb4 is 0,
      // so the ratio is 1.
      if (std::fabs((step - stepb4) / step) < stepTol)
        break;
      g.fGStep[i] = step;
      stepb4 = step;
      const auto [fs1, fs2] = BothSides(fcn, x, i, xtf, step);
      const double grdb4 = g.fGrad[i];
      // For F = x^2 at x = 1 with step 0.1 the values are 1.21 and 0.81. The gradient is then 0.5
      // * 0.4 / 0.1 = 2 and the second derivative 0.02 / 0.01 = 2.
      g.fGrad[i] = 0.5 * (fs1 - fs2) / step;
      g.fG2[i] = (fs1 + fs2 - 2. * f) / step / step;
      // The term dfmin / step keeps the relative test finite when the new gradient is zero.
      if (std::fabs(grdb4 - g.fGrad[i]) / (std::fabs(g.fGrad[i]) + dfmin / step) < gradTol)
        break;
    }
  }
}

// ---- line search ------------------------------------------------------------

namespace
{
// Parabola a x^2 + b x + c through three points (x centred on their mean).
bool Parabola(const LinePoint& p1, const LinePoint& p2, const LinePoint& p3, double& a, double& b)
{
  // Centring the abscissas reduces cancellation when the three points lie far from 0 but close
  // together.
  const double xm = (p1.x + p2.x + p3.x) / 3.;
  const double x1 = p1.x - xm, x2 = p2.x - xm, x3 = p3.x - xm;
  // Two equal abscissas would divide by zero below; the line search then stops with its best
  // point.
  if (x1 == x2 || x1 == x3 || x2 == x3)
    return false;
  const double d12 = (p2.y - p1.y) / (x2 - x1);
  const double d13 = (p3.y - p1.y) / (x3 - x1);
  // Divided differences: (0, 0), (1, 1), (2, 4) give d12 = 1, d13 = 2 and so a = 1. Undoing the
  // shift by xm = 1 gives b = 0. The constant is left out because the callers need just the slope
  // and the vertex.
  const double ac = (d13 - d12) / (x3 - x2);
  const double bc = d12 - ac * (x1 + x2);
  a = ac;
  b = bc - 2. * ac * xm;
  return true;
}
} // namespace

// Looks along x + lambda * step for a low F and returns the best lambda evaluated with its F, or
// {0, f0} when nothing was lower. The slope gdel is meant to be step times gradient. A first
// parabola uses f0, gdel and F at lambda = 1; later ones go through three evaluated points. The
// vector work is scratch space of the size of x and is overwritten.
LinePoint LineSearch(MnFcn& fcn, const std::vector<double>& x, double f0, const std::vector<double>& step, double gdel,
                     std::vector<double>& work)
{
  const double eps = fcn.Trafo().Precision().Eps();
  const double eps2 = fcn.Trafo().Precision().Eps2();
  // Bounds for lambda: each trial that turns out worse than the best point pulls in the bound on
  // its side.
  double overal = 1000., undral = -100.;
  const double toler = 0.05, slambg = 5., alpha = 2.;
  const unsigned int maxiter = 12;
  const unsigned int n = static_cast<unsigned int>(x.size());

  auto eval = [&](double lam) {
    for (unsigned int i = 0; i < n; ++i)
      work[i] = x[i] + lam * step[i];
    return fcn(work);
  };

  double slamin = 0.;
  for (unsigned int i = 0; i < n; ++i) {
    if (step[i] == 0.)
      continue;
    // Finds the smallest ratio |x / step|. Times eps2 this is the lambda below which a step is
    // lost in the rounding of x.
    const double ratio = std::fabs(x[i] / step[i]);
    if (slamin == 0.)
      slamin = ratio;
    if (ratio < slamin)
      slamin = ratio;
  }
  if (std::fabs(slamin) < eps)
    slamin = eps;
  slamin *= eps2;

  unsigned int niter = 1;
  const double f1 = eval(1.);
  ++niter;
  double fvmin = f0, xvmin = 0.;
  if (f1 < f0) {
    fvmin = f1;
    xvmin = 1.;
  }
  double toler8 = toler, slamax = slambg, flast = f1, slam = 1.;
  LinePoint p0{0., f0}, p1{1., f1}, p2{0., 0.};
  double f2 = 0.;
  bool iterate = false;
  do {
    iterate = false;
    // Parabola through f0 with slope gdel and the last point. With f0 = 1, gdel = -2 and F(1) = 1,
    // denom is 4 and the vertex lies at 0.5. A vertex at negative lambda means no minimum ahead,
    // and the search goes out to slamax instead.
    const double denom = 2. * (flast - f0 - gdel * slam) / (slam * slam);
    slam = denom != 0. ? -gdel / denom : 1.;
    if (slam < 0.)
      slam = slamax;
    if (slam > slamax)
      slam = slamax;
    if (slam < toler8)
      slam = toler8;
    if (slam < slamin)
      return {xvmin, fvmin};
    // The parabola puts the minimum at the full step, which already lowered F, so no further call
    // is spent. If F did not drop, the next lines move lambda away from 1 to get a distinct point.
    if (std::fabs(slam - 1.) < toler8 && f1 < f0)
      return {xvmin, fvmin};
    if (std::fabs(slam - 1.) < toler8)
      slam = 1. + toler8;
    f2 = eval(slam);
    ++niter;
    if (f2 < fvmin) {
      fvmin = f2;
      xvmin = slam;
    }
    // Nothing is better than f0 yet: take the failed point as the new p1 and upper bound, and try
    // a shorter step.
    if (std::fabs(f0 - fvmin) < std::fabs(fvmin) * eps) {
      iterate = true;
      flast = f2;
      toler8 = toler * slam;
      overal = slam - toler8;
      slamax = overal;
      p1 = {slam, f2};
    }
  } while (iterate && niter < maxiter);
  if (niter >= maxiter)
    return {xvmin, fvmin};
  p2 = {slam, f2};

  do {
    slamax = std::max(slamax, alpha * std::fabs(xvmin));
    double a = 0., b = 0.;
    if (!Parabola(p0, p1, p2, a, b))
      return {xvmin, fvmin};
    // A flat or downward-curved parabola has no usable minimum, so go the longest allowed way
    // downhill from the best point.
    if (a < eps2) {
      const double slopem = 2. * a * xvmin + b;
      slam = slopem < 0. ? xvmin + slamax : xvmin - slamax;
    } else {
      slam = -b / (2. * a);
      if (slam > xvmin + slamax)
        slam = xvmin + slamax;
      if (slam < xvmin - slamax)
        slam = xvmin - slamax;
    }
    if (slam > 0.) {
      if (slam > overal)
        slam = overal;
    } else if (slam < undral) {
      slam = undral;
    }
    double f3 = 0.;
    do {
      iterate = false;
      const double toler9 = std::max(toler8, std::fabs(toler8 * slam));
      // A trial this close to one of the three points would add no information and spoil the next
      // parabola.
      if (std::fabs(p0.x - slam) < toler9 || std::fabs(p1.x - slam) < toler9 || std::fabs(p2.x - slam) < toler9)
        return {xvmin, fvmin};
      f3 = eval(slam);
      // Worse than all three points: tighten the bound on that side and go halfway back to the
      // best lambda. Each retry counts towards maxiter.
      if (f3 > p0.y && f3 > p1.y && f3 > p2.y) {
        if (slam > xvmin)
          overal = std::min(overal, slam - toler8);
        if (slam < xvmin)
          undral = std::max(undral, slam + toler8);
        slam = 0.5 * (slam + xvmin);
        iterate = true;
        ++niter;
      }
    } while (iterate && niter < maxiter);
    if (niter >= maxiter)
      return {xvmin, fvmin};
    // The highest of the three points is replaced, so the next parabola follows the lower part of
    // the curve.
    if (p0.y > p1.y && p0.y > p2.y)
      p0 = {slam, f3};
    else if (p1.y > p0.y && p1.y > p2.y)
      p1 = {slam, f3};
    else
      p2 = {slam, f3};
    if (f3 < fvmin) {
      fvmin = f3;
      xvmin = slam;
    } else {
      if (slam > xvmin)
        overal = std::min(overal, slam - toler8);
      if (slam < xvmin)
        undral = std::max(undral, slam + toler8);
    }
    ++niter;
  } while (niter < maxiter);
  return {xvmin, fvmin};
}

// ---- matrices -----------------------------------------------------------------

// Householder reduction to tridiagonal form, then the implicit QL method
// (eigenvalues only): O(n^3) with a small constant.
std::vector<double> Eigenvalues(const MnSymMatrix& m)
{
  const int n = static_cast<int>(m.Nrow());
  std::vector<double> d(n), e(n, 0.);
  if (n == 0)
    return d;
  MnSymMatrix a = m;
  // A NaN or infinity would make the convergence tests below meaningless, so such input gives n
  // NaN values at once.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (!std::isfinite(a(i, j)))
        return std::vector<double>(n, std::nan(""));
  // Works from the last row upwards and uses the lower triangle of the copy. After row i is done,
  // e[i] couples it to row i - 1.
  for (int i = n - 1; i > 0; --i) {
    const int l = i - 1;
    double h = 0.;
    if (l > 0) {
      double scale = 0.;
      // Dividing the row by the sum of its magnitudes keeps the squares in h from overflowing or
      // underflowing. A zero sum means that the row is already reduced.
      for (int k = 0; k <= l; ++k)
        scale += std::fabs(a(i, k));
      if (scale == 0.) {
        e[i] = a(i, l);
      } else {
        for (int k = 0; k <= l; ++k) {
          a(i, k) /= scale;
          h += a(i, k) * a(i, k);
        }
        double f = a(i, l);
        // Takes the sign opposite to f, so that f - g adds magnitudes and does not cancel.
        double g = f >= 0. ? -std::sqrt(h) : std::sqrt(h);
        e[i] = scale * g;
        h -= f * g;
        a(i, l) = f - g;
        f = 0.;
        for (int j = 0; j <= l; ++j) {
          g = 0.;
          for (int k = 0; k <= j; ++k)
            g += a(j, k) * a(i, k);
          for (int k = j + 1; k <= l; ++k)
            g += a(k, j) * a(i, k);
          e[j] = g / h;
          f += e[j] * a(i, j);
        }
        const double hh = f / (h + h);
        for (int j = 0; j <= l; ++j) {
          f = a(i, j);
          e[j] = g = e[j] - hh * f;
          // Applies the reflection from both sides as a rank-two change, which keeps the matrix
          // symmetric; the lower triangle is enough.
          for (int k = 0; k <= j; ++k)
            a(j, k) -= (f * e[k] + g * a(i, k));
        }
      }
    } else {
      e[i] = a(i, l);
    }
    d[i] = h;
  }
  for (int i = 0; i < n; ++i)
    d[i] = a(i, i);
  // Moves the couplings down by one, so that e[i] now joins d[i] and d[i + 1]. The last place
  // becomes a zero end mark.
  for (int i = 1; i < n; ++i)
    e[i - 1] = e[i];
  e[n - 1] = 0.;
  const double eps = std::numeric_limits<double>::epsilon();
  for (int l = 0; l < n; ++l) {
    int iter = 0, mm;
    do {
      // Looks for the first negligible coupling from l on, which splits off a block. If it is at l
      // itself, d[l] is an eigenvalue.
      for (mm = l; mm < n - 1; ++mm) {
        const double dd = std::fabs(d[mm]) + std::fabs(d[mm + 1]);
        if (std::fabs(e[mm]) <= eps * dd)
          break;
      }
      if (mm == l)
        break;
      // Ends the iteration for this eigenvalue after 60 sweeps, leaving d[l] as it then is.
      if (++iter > 60)
        break;
      // A shift taken from the leading 2 by 2 block speeds up convergence. Here e[l] is not zero,
      // since mm would otherwise equal l, and adding r with the sign of g keeps the denominator
      // from cancelling.
      double g = (d[l + 1] - d[l]) / (2. * e[l]);
      double r = std::sqrt(g * g + 1.);
      g = d[mm] - d[l] + e[l] / (g + (g >= 0. ? std::fabs(r) : -std::fabs(r)));
      double s = 1., c = 1., p = 0.;
      int i = mm - 1;
      bool underflow = false;
      for (; i >= l; --i) {
        const double f = s * e[i], b = c * e[i];
        e[i + 1] = r = std::sqrt(f * f + g * g); // the matrix is scaled: no overflow
        // A vanished rotation means that the matrix has split early: undo the pending shift and
        // start the sweep again.
        if (r == 0.) {
          d[i + 1] -= p;
          e[mm] = 0.;
          underflow = true;
          break;
        }
        s = f / r;
        c = g / r;
        g = d[i + 1] - p;
        r = (d[i] - g) * s + 2. * c * b;
        p = s * r;
        d[i + 1] = g + p;
        g = c * r - b;
      }
      if (underflow)
        continue;
      d[l] -= p;
      e[l] = g;
      e[mm] = 0.;
    } while (true);
  }
  // MakePosDef relies on the ascending order: it reads the smallest value from the front and the
  // largest from the back.
  std::sort(d.begin(), d.end());
  return d;
}

// Raises the diagonal of m until its smallest scaled eigenvalue is clearly positive. True means
// that the eigenvalue test led to padding, or that the element of a 1 by 1 matrix was replaced by
// 1. paddOut, if given, receives the relative padding and is 0 when there was none.
bool MakePosDef(MnSymMatrix& m, double* paddOut, const MnPrintSettings& print)
{
  static const MnMachinePrecision prec;
  if (paddOut)
    *paddOut = 0.;
  const unsigned int n = m.Nrow();
  if (n == 0)
    return false;
  if (n == 1) {
    if (m(0, 0) < prec.Eps()) {
      m(0, 0) = 1.;
      return true;
    }
    return false;
  }
  const double epspdf = std::max(1e-6, prec.Eps2());
  double dgmin = m(0, 0);
  for (unsigned int i = 1; i < n; ++i)
    dgmin = std::min(dgmin, m(i, i));
  double dg = 0.;
  if (dgmin <= 0.) {
    // Lifts the lowest diagonal element to just above 0.5. With -2 and epspdf = 1e-6, dg is
    // 2.500001 and the element becomes 0.500001. The square roots below need a positive diagonal.
    dg = 0.5 + epspdf - dgmin;
    MnPrint("MnPosDef", print).Warn("non-positive diagonal element in covariance matrix");
  }
  std::vector<double> s(n);
  for (unsigned int i = 0; i < n; ++i) {
    m(i, i) += dg;
    if (m(i, i) < 0.)
      m(i, i) = 1.;
    // Scaling to a unit diagonal makes the eigenvalue test independent of the parameters' units.
    s[i] = 1. / std::sqrt(m(i, i));
  }
  MnSymMatrix p(n);
  for (unsigned int i = 0; i < n; ++i)
    for (unsigned int j = 0; j < n; ++j)
      p(i, j) = m(i, j) * s[i] * s[j];
  const std::vector<double> ev = Eigenvalues(p);
  const double pmin = ev.front();
  const double pmax = std::max(std::fabs(ev.back()), 1.);
  if (pmin > epspdf * pmax)
    return false;
  // Brings the smallest scaled eigenvalue to 0.001 * pmax. With pmin = -0.2 and pmax = 1.5 padd is
  // 0.2015, and the smallest becomes 0.0015.
  const double padd = 0.001 * pmax - pmin;
  if (paddOut)
    *paddOut = padd;
  // Multiplying the unscaled diagonal by 1 + padd is the same as adding padd to the unit diagonal
  // of p.
  for (unsigned int i = 0; i < n; ++i)
    m(i, i) *= (1. + padd);
  MnPrint("MnPosDef", print).Warn("matrix forced pos-def by adding", padd, "to diagonal");
  return true;
}

// Replaces m by its inverse, using Gauss-Jordan elimination on a scaled copy. On false m still
// holds the original matrix, because it is written only after all pivots have succeeded. Each
// diagonal element must be positive and finite.
bool Invert(MnSymMatrix& m)
{
  const unsigned int n = m.Nrow();
  if (n == 0)
    return true;
  std::vector<double> s(n);
  for (unsigned int i = 0; i < n; ++i) {
    if (!(m(i, i) > 0.) || !std::isfinite(m(i, i)))
      return false;
    s[i] = 1. / std::sqrt(m(i, i));
  }
  MnSymMatrix a = m;
  for (unsigned int i = 0; i < n; ++i)
    for (unsigned int j = 0; j < n; ++j)
      a(i, j) *= s[i] * s[j];
  for (unsigned int k = 0; k < n; ++k) {
    const double piv = a(k, k);
    if (piv == 0. || !std::isfinite(piv))
      return false;
    // The pivot column is overwritten with the matching column of the identity, so the inverse
    // grows in the storage of a. Rows are not exchanged; a zero pivot ends the attempt.
    a(k, k) = 1.;
    double* rk = a.Row(k);
    for (unsigned int j = 0; j < n; ++j)
      rk[j] /= piv;
    for (unsigned int i = 0; i < n; ++i) {
      if (i == k)
        continue;
      double* ri = a.Row(i);
      const double f = ri[k];
      if (f == 0.)
        continue;
      ri[k] = 0.;
      for (unsigned int j = 0; j < n; ++j)
        ri[j] -= f * rk[j];
    }
  }
  for (unsigned int i = 0; i < n; ++i)
    for (unsigned int j = 0; j <= i; ++j) {
      // Multiplying by the same factors again turns the inverse of the scaled matrix into that of
      // m. Averaging both triangles removes rounding differences and keeps m exactly symmetric.
      const double v = 0.5 * (a(i, j) + a(j, i)) * s[i] * s[j];
      m(i, j) = v;
      m(j, i) = v;
    }
  return true;
}

// out must already have n elements and must not be the same vector as g, which is still read after
// the first elements of out are written.
void MatVec(const MnSymMatrix& v, const std::vector<double>& g, std::vector<double>& out)
{
  const unsigned int n = v.Nrow();
  for (unsigned int i = 0; i < n; ++i) {
    const double* r = v.Row(i);
    double s = 0.;
    for (unsigned int j = 0; j < n; ++j)
      s += r[j] * g[j];
    out[i] = s;
  }
}

double Edm(const std::vector<double>& g, const MnSymMatrix& v)
{
  const unsigned int n = v.Nrow();
  double s = 0.;
  for (unsigned int i = 0; i < n; ++i) {
    const double* r = v.Row(i);
    double t = 0.;
    for (unsigned int j = 0; j < n; ++j)
      t += r[j] * g[j];
    s += g[i] * t;
  }
  return 0.5 * s;
}

namespace
{
// Approximates V by one over each second derivative. The element is 1 where that derivative is
// negative, close to zero or so large that its inverse would vanish.
void DiagonalFromG2(const FunctionGradient& g, double eps2, MnSymMatrix& v)
{
  const unsigned int n = static_cast<unsigned int>(g.fG2.size());
  v.Resize(n);
  for (unsigned int i = 0; i < n; ++i) {
    const double g2 = g.fG2[i];
    v(i, i) = (g2 < eps2 || 1. / g2 < eps2) ? 1. : 1. / g2;
  }
}
} // namespace

// ---- HESSE --------------------------------------------------------------------

MinimumState Hesse(MnFcn& fcn, const MnStrategy& stra, const MinimumState& st, unsigned int maxcalls, double* padd)
{
  if (padd)
    *padd = 0.;
  const MnUserTransformation& t = fcn.Trafo();
  const double eps = t.Precision().Eps();
  const double eps2 = t.Precision().Eps2();
  const double up = fcn.Up();
  const unsigned int n = st.Size();
  // The counter runs on over the whole minimisation; the difference limits the calls of this HESSE
  // alone.
  const unsigned int ncalls0 = fcn.NumOfCalls();
  MnPrint print("MnHesse", fcn.Print());

  MinimumState res = st;
  std::vector<double> x = st.Vec();
  const double amin = fcn(x);
  // The rise of F that the steps below aim for: well above rounding, yet small enough for F to be
  // nearly quadratic.
  const double aimsag = std::sqrt(eps2) * (std::fabs(amin) + up);
  FunctionGradient& g = res.Gradient();
  std::vector<double> dirin = g.fGStep;
  std::vector<double> yy(n, 0.);
  MnSymMatrix vhmat(n);
  res.SetFval(amin);

  // Ends HESSE with a diagonal matrix from the second derivatives held so far, dcovar 1 and the
  // given status. As g refers into res, derivatives already measured are kept in the result.
  auto fail = [&](MinimumError::Status status) {
    MnSymMatrix v;
    DiagonalFromG2(g, eps2, v);
    res.Error() = MinimumError(v, 1., status);
    res.SetEdm(Edm(g.fGrad, v));
    res.SetNFcn(fcn.NumOfCalls());
    return res;
  };

  const unsigned int ncyc = stra.HessianNCycles();
  for (unsigned int i = 0; i < n; ++i) {
    const double xtf = x[i];
    const double dmin = 8. * eps2 * (std::fabs(xtf) + eps2);
    double d = std::max(std::fabs(g.fGStep[i]), dmin);
    const bool limited = IsLimited(t, i);
    for (unsigned int icyc = 0; icyc < ncyc; ++icyc) {
      double sag = 0., fs1 = 0., fs2 = 0.;
      unsigned int multpy = 0;
      for (; multpy < 5; ++multpy) {
        std::tie(fs1, fs2) = BothSides(fcn, x, i, xtf, d);
        // The mean rise of F over both sides. For F = x^2 and d = 0.1 it is 0.01, and 2 * 0.01 /
        // 0.01 gives the second derivative 2 below.
        sag = 0.5 * (fs1 + fs2 - 2. * amin);
        if (sag != 0.)
          break;
        // No visible curvature: widen the step tenfold and try again. For a limited parameter the
        // step ends at 0.51, so that the test above reports failure if the rise is still zero
        // there.
        if (limited) {
          if (d > 0.5) {
            print.Warn("2nd derivative zero for parameter", t.GetName(t.ExtOfInt(i)));
            return fail(MinimumError::MnHesseFailed);
          }
          d *= 10.;
          if (d > 0.5)
            d = 0.51;
          continue;
        }
        d *= 10.;
      }
      if (multpy == 5) {
        print.Warn("2nd derivative zero for parameter", t.GetName(t.ExtOfInt(i)));
        return fail(MinimumError::MnHesseFailed);
      }
      const double g2bfor = g.fG2[i];
      g.fG2[i] = 2. * sag / (d * d);
      g.fGrad[i] = (fs1 - fs2) / (2. * d);
      g.fGStep[i] = d;
      // The step and the F value at xtf + d are stored as a pair; the mixed derivatives below need
      // both from the same evaluation.
      dirin[i] = d;
      yy[i] = fs1;
      const double dlast = d;
      // Picks the step whose rise would be aimsag. A second derivative of 2 and aimsag = 1e-8 give
      // d = 1e-4.
      d = std::sqrt(2. * aimsag / std::fabs(g.fG2[i]));
      if (limited)
        d = std::min(0.5, d);
      if (d < dmin)
        d = dmin;
      if (std::fabs((d - dlast) / d) < stra.HessianStepTolerance())
        break;
      if (std::fabs((g.fG2[i] - g2bfor) / g.fG2[i]) < stra.HessianG2Tolerance())
        break;
      // The step changes by at most a factor of ten per cycle, so one poor curvature estimate
      // cannot throw it far off.
      d = std::min(d, 10. * dlast);
      d = std::max(d, 0.1 * dlast);
    }
    vhmat(i, i) = g.fG2[i];
    // Tested after each parameter, so the limit can be passed by the calls of one parameter.
    if (fcn.NumOfCalls() - ncalls0 > maxcalls) {
      print.Warn("call limit exceeded in HESSE");
      return fail(MinimumError::MnReachedCallLimit);
    }
  }

  if (stra.Strategy() > 0) {
    // refine the first derivatives with the new second derivatives
    const double dfmin = 4. * eps2 * (std::fabs(amin) + up);
    for (unsigned int i = 0; i < n; ++i) {
      const double xtf = x[i];
      const double dmin = 4. * eps2 * (xtf + eps2);
      const double epspri = eps2 + std::fabs(g.fGrad[i] * eps2);
      const double optstp = std::sqrt(dfmin / (std::fabs(g.fG2[i]) + epspri));
      // Starts at a fifth of the HESSE step: a first derivative needs a shorter step than a second
      // one.
      double d = 0.2 * std::fabs(g.fGStep[i]);
      if (d > optstp)
        d = optstp;
      if (d < dmin)
        d = dmin;
      double chgold = 10000.;
      for (unsigned int j = 0; j < stra.HessianGradientNCycles(); ++j) {
        const auto [fs1, fs2] = BothSides(fcn, x, i, xtf, d);
        const double grdold = g.fGrad[i];
        const double grdnew = (fs1 - fs2) / (2. * d);
        const double dgmin = eps * (std::fabs(fs1) + std::fabs(fs2)) / d;
        // Leaves before the division by grdnew below; the previous gradient stays in place.
        if (grdnew == 0.)
          break;
        const double change = std::fabs((grdold - grdnew) / grdnew);
        // From the third cycle on, a change larger than the last one shows that rounding has taken
        // over, so the previous value is kept.
        if (change > chgold && j > 1)
          break;
        chgold = change;
        g.fGrad[i] = grdnew;
        g.fGStep[i] = d;
        if (change < 0.05)
          break;
        if (std::fabs(grdold - grdnew) < dgmin)
          break;
        if (d < dmin)
          break;
        d *= 0.2;
      }
    }
  }

  for (unsigned int i = 0; i < n; ++i) {
    const double xi = x[i];
    x[i] = xi + dirin[i];
    for (unsigned int j = i + 1; j < n; ++j) {
      const double xj = x[j];
      x[j] = xj + dirin[j];
      const double fs = fcn(x);
      x[j] = xj;
      // Mixed second difference from F at the point, at each single step and at the double step.
      // One new call per pair is enough: 4 parameters need 6.
      vhmat.Set(i, j, (fs + amin - yy[i] - yy[j]) / (dirin[i] * dirin[j]));
    }
    x[i] = xi;
  }

  // The repair is made on the matrix of second derivatives, before inversion, and its padding is
  // what the caller receives in padd.
  const bool madePosDef = MakePosDef(vhmat, padd, fcn.Print());
  MnSymMatrix v = vhmat;
  if (!Invert(v)) {
    print.Warn("matrix inversion fails; will return diagonal matrix");
    DiagonalFromG2(g, eps2, v);
    res.Error() = MinimumError(v, 1., MinimumError::MnInvertFailed);
  } else if (madePosDef) {
    // A forced matrix gets dcovar 1, an untouched one 0. MIGRAD reads this as the uncertainty of
    // V.
    res.Error() = MinimumError(v, 1., MinimumError::MnMadePosDef);
  } else {
    res.Error() = MinimumError(v, 0., MinimumError::MnPosDef);
  }
  res.SetEdm(Edm(g.fGrad, res.Error().InvHessian()));
  res.SetNFcn(fcn.NumOfCalls());
  return res;
}

// ---- MIGRAD ---------------------------------------------------------------------

MinimumState MigradSeed(MnFcn& fcn, const MnStrategy& stra, const MnUserParameterState& st)
{
  const MnUserTransformation& t = fcn.Trafo();
  const double eps = t.Precision().Eps();
  const double eps2 = t.Precision().Eps2();
  const unsigned int n = t.NVariableParameters();
  MinimumState s(n);
  s.Vec() = st.IntParameters();
  const double f0 = fcn(s.Vec());
  s.SetFval(f0);
  FunctionGradient& g = s.Gradient();
  // Has to come before NumericalGradient, which takes its first steps from the values set here.
  InitialGradient(t, s.Vec(), fcn.Up(), g);
  NumericalGradient(fcn, stra, s.Vec(), f0, g);

  // A covariance whose size does not fit the present number of free parameters is ignored.
  const bool userCov = st.HasCovariance() && st.IntCovariance().Nrow() == n;
  MnSymMatrix v(n);
  if (userCov) {
    // The state stores 2 Up V, while the iterations work with V itself.
    const double f = 1. / (2. * fcn.Up());
    for (unsigned int i = 0; i < n; ++i)
      for (unsigned int j = 0; j < n; ++j)
        v(i, j) = st.IntCovariance()(i, j) * f;
    s.Error() = MinimumError(v, 0., MinimumError::MnPosDef);
  } else {
    for (unsigned int i = 0; i < n; ++i)
      v(i, i) = std::fabs(g.fG2[i]) > eps2 ? 1. / g.fG2[i] : 1.;
    // This V is a guess from the diagonal alone, which dcovar 1 records.
    s.Error() = MinimumError(v, 1., MinimumError::MnPosDef);
  }
  s.SetEdm(Edm(g.fGrad, s.Error().InvHessian()));
  s.SetNFcn(fcn.NumOfCalls());

  bool negative = false;
  for (unsigned int i = 0; i < n; ++i)
    negative = negative || g.fG2[i] <= 0.;
  if (negative) {
    // move along the coordinates with non-positive curvature first
    std::vector<double> step(n, 0.), work(n), x = s.Vec();
    double f = f0;
    bool iterate = false;
    unsigned int iter = 0;
    do {
      iterate = false;
      for (unsigned int i = 0; i < n; ++i) {
        if (g.fG2[i] > 0.)
          continue;
        if (std::fabs(g.fGrad[i]) < eps && std::fabs(g.fG2[i]) < eps)
          continue;
        std::fill(step.begin(), step.end(), 0.);
        // Steps against the gradient in a single coordinate, so gdel is not positive and the line
        // search starts downhill.
        step[i] = g.fGrad[i] < 0. ? g.fGStep[i] : -g.fGStep[i];
        const double gdel = step[i] * g.fGrad[i];
        const LinePoint pp = LineSearch(fcn, x, f, step, gdel, work);
        x[i] += pp.x * step[i];
        f = pp.y;
        NumericalGradient(fcn, stra, x, f, g);
        iterate = true;
        // The gradient has just been recomputed at the new point, so the scan starts again at the
        // first coordinate. The loop ends after 2 n + 1 searches at the latest.
        break;
      }
    } while (iterate && ++iter < 2 * n + 1);
    s.Vec() = x;
    s.SetFval(f);
    MnSymMatrix v2(n);
    // The second derivatives have changed with the point, so V is rebuilt from them, also where a
    // user covariance was set before.
    for (unsigned int i = 0; i < n; ++i)
      v2(i, i) = std::fabs(g.fG2[i]) > eps2 ? 1. / g.fG2[i] : 1.;
    s.Error() = MinimumError(v2, 1., MinimumError::MnPosDef);
    s.SetEdm(Edm(g.fGrad, s.Error().InvHessian()));
    s.SetNFcn(fcn.NumOfCalls());
  }
  // Strategy 2 pays for a full HESSE before the first iteration, unless the user's covariance
  // takes its place.
  if (stra.Strategy() >= 2 && !userCov)
    s = Hesse(fcn, stra, s, DefaultMaxFcn(0, n));
  return s;
}

namespace
{

// Converged means the EDM goal was met, Accepted that it was missed by little or by no more than
// rounding. AboveMaxEdm also stands for a NaN EDM.
enum class InnerEnd { Converged, Accepted, CallLimit, AboveMaxEdm };

// Variable-metric iterations from s0 (replaced by the last accepted state).
InnerEnd MigradIterations(MnFcn& fcn, const MnStrategy& stra, MinimumState& s0, MinimumState& s1, double edmval,
                          double maxfcn, bool& edmNaN)
{
  const double eps = fcn.Trafo().Precision().Eps();
  const double eps2 = fcn.Trafo().Precision().Eps2();
  const unsigned int n = s0.Size();
  MnPrint print("VariableMetricBuilder", fcn.Print());
  std::vector<double> step(n), work(n), vg(n), dx(n), dg(n);
  double edm = s0.Edm();
  edmNaN = false;
  print.Info("Start iterating until Edm is <", edmval);
  do {
    // Both references point into s0 and are bound anew in each pass, because the swap at the end
    // exchanges the states. A repair of v0 therefore changes s0 itself.
    MnSymMatrix& v0 = s0.Error().InvHessian();
    const std::vector<double>& g0 = s0.Gradient().fGrad;
    double gsq = 0.;
    for (unsigned int i = 0; i < n; ++i)
      gsq += g0[i] * g0[i];
    // The negated test also stops on NaN, for which no warning is printed here.
    if (!(gsq > 0.)) {
      if (gsq == 0.)
        print.Warn("all derivatives are zero: no further minimisation");
      break;
    }
    // Newton step -V g. Its slope gdel is negative as long as V is positive definite, which is
    // what the next test checks.
    MatVec(v0, g0, step);
    double gdel = 0.;
    for (unsigned int i = 0; i < n; ++i) {
      step[i] = -step[i];
      gdel += step[i] * g0[i];
    }
    if (gdel > 0.) {
      print.Warn("matrix not pos.def, gdel =", gdel, "> 0");
      if (MakePosDef(v0, nullptr, fcn.Print()))
        s0.Error().SetStatus(MinimumError::MnMadePosDef);
      MatVec(v0, g0, step);
      gdel = 0.;
      for (unsigned int i = 0; i < n; ++i) {
        step[i] = -step[i];
        gdel += step[i] * g0[i];
      }
      if (gdel > 0.) {
        print.Warn("gdel still > 0: stop");
        break;
      }
    }
    const LinePoint pp = LineSearch(fcn, s0.Vec(), s0.Fval(), step, gdel, work);
    // The change of F is within rounding: stop with s0 and the last EDM, which the tests after the
    // loop then judge.
    if (std::fabs(pp.y - s0.Fval()) <= std::fabs(s0.Fval()) * eps) {
      print.Warn("no improvement in line search");
      break;
    }
    std::vector<double>& x1 = s1.Vec();
    for (unsigned int i = 0; i < n; ++i)
      x1[i] = s0.Vec()[i] + pp.x * step[i];
    s1.SetFval(pp.y);
    FunctionGradient& g1 = s1.Gradient();
    // Old derivatives and steps are the starting estimates that NumericalGradient refines at the
    // new point.
    g1.fGrad = s0.Gradient().fGrad;
    g1.fG2 = s0.Gradient().fG2;
    g1.fGStep = s0.Gradient().fGStep;
    NumericalGradient(fcn, stra, x1, pp.y, g1);
    // Combines the new gradient with the old V, as the update below has not been made yet.
    double edmNew = Edm(g1.fGrad, v0);
    if (std::isnan(edmNew)) {
      print.Warn("edm is NaN: stop");
      edmNaN = true;
      break;
    }
    if (edmNew < 0.) {
      print.Warn("edm < 0: matrix not pos.def");
      if (MakePosDef(v0, nullptr, fcn.Print()))
        s0.Error().SetStatus(MinimumError::MnMadePosDef);
      edmNew = Edm(g1.fGrad, v0);
      if (edmNew < 0.)
        break;
    }
    // Davidon update of V from the step and the change of the gradient
    for (unsigned int i = 0; i < n; ++i) {
      dx[i] = x1[i] - s0.Vec()[i];
      dg[i] = g1.fGrad[i] - g0[i];
    }
    MatVec(v0, dg, vg);
    double delgam = 0., gvg = 0.;
    for (unsigned int i = 0; i < n; ++i) {
      delgam += dx[i] * dg[i];
      gvg += dg[i] * vg[i];
    }
    MinimumError& e1 = s1.Error();
    e1.InvHessian() = v0; // same size: no allocation
    e1.SetStatus(s0.Error().GetStatus());
    e1.SetDcovar(s0.Error().Dcovar());
    // The update divides by both numbers. If either is unusable, V is carried over unchanged.
    if (delgam != 0. && gvg > 0.) {
      MnSymMatrix& v1 = e1.InvHessian();
      const bool rank1 = delgam > gvg;
      double sumUpd = 0., sumNew = 0.;
      for (unsigned int i = 0; i < n; ++i) {
        const double ui = dx[i] / delgam - vg[i] / gvg;
        for (unsigned int j = i; j < n; ++j) {
          // In one dimension with dx = 1, dg = 2 and V = 1, delgam is 2, gvg is 4 and d is 0.5 - 1
          // = -0.5. The new V is 0.5, the observed dx / dg.
          double d = dx[i] * dx[j] / delgam - vg[i] * vg[j] / gvg;
          if (rank1)
            d += gvg * ui * (dx[j] / delgam - vg[j] / gvg);
          const double vn = v1(i, j) + d;
          v1(i, j) = vn;
          v1(j, i) = vn;
          sumUpd += std::fabs(d);
          sumNew += std::fabs(vn);
        }
      }
      // Averages the old uncertainty with the relative size of this update. An old value of 1 and
      // a change of 0.1 give 0.55, so dcovar falls as V settles.
      e1.SetDcovar(0.5 * (s0.Error().Dcovar() + sumUpd / sumNew));
    }
    s1.SetEdm(edmNew);
    s1.SetNFcn(fcn.NumOfCalls());
    // After the swap s0 is the accepted state, and s1 holds the old one as a buffer to be
    // overwritten in the next pass.
    std::swap(s0, s1);
    // An uncertain V makes the EDM less reliable, so it is inflated: dcovar 1 demands an EDM four
    // times smaller.
    edm = edmNew * (1. + 3. * s0.Error().Dcovar());
    print.Info(fcn.NumOfCalls(), "- FCN =", s0.Fval(), "Edm =", s0.Edm(), "NCalls =", fcn.NumOfCalls());
  } while (edm > edmval && fcn.NumOfCalls() < maxfcn);

  if (fcn.NumOfCalls() >= maxfcn) {
    print.Warn("call limit exceeded");
    return InnerEnd::CallLimit;
  }
  if (edmNaN)
    return InnerEnd::AboveMaxEdm;
  if (edm > edmval) {
    // An EDM below the rounding of F cannot be improved further, so it is accepted although it
    // misses the goal.
    if (edm < std::fabs(eps2 * s0.Fval())) {
      print.Warn("machine accuracy limits further improvement");
      return InnerEnd::Accepted;
    }
    if (edm < 10. * edmval) {
      print.Info("edm is", edm, ", above the goal", edmval, "but accepted");
      return InnerEnd::Accepted;
    }
    print.Warn("edm", edm, "is above the maximum", 10. * edmval);
    return InnerEnd::AboveMaxEdm;
  }
  return InnerEnd::Converged;
}

} // namespace

// Runs variable-metric passes from the seed and, depending on the strategy, checks each end point
// with HESSE. If HESSE finds the EDM too large, its matrix starts the next pass. The result holds
// the seed and the end states, and its flags tell how the run ended.
FunctionMinimum MigradMinimum(MnFcn& fcn, const MnStrategy& stra, const MinimumState& seed, unsigned int maxfcn,
                              double toler)
{
  const double eps2 = fcn.Trafo().Precision().Eps2();
  const double up = fcn.Up();
  // With toler = 0.1 and up = 1 the goal is 0.0002.
  const double edmval = 0.002 * std::max(toler * up, eps2);
  MnPrint print("VariableMetricBuilder", fcn.Print());
  FunctionMinimum min(seed, fcn.Trafo(), up);
  // s1 starts as a copy so that its vectors and matrices have the right size for the iterations.
  MinimumState s0 = seed, s1 = seed;
  double maxfcnEff = maxfcn;
  // MIGRAD and HESSE alternate while HESSE finds the EDM above the goal; a
  // failed later pass ends it unless it lowered F. The cap bounds the passes.
  const int kMaxPasses = 100;
  bool aboveMax = false, hesseCallLimit = false, edmNaN = false, retried = false;
  for (int ipass = 0;; ++ipass) {
    const double passStartF = s0.Fval();
    const InnerEnd r = MigradIterations(fcn, stra, s0, s1, edmval, maxfcnEff, edmNaN);
    if (r == InnerEnd::CallLimit) {
      min.Add(s0);
      min.SetReachedCallLimit(true);
      return min;
    }
    aboveMax = r == InnerEnd::AboveMaxEdm;
    // A later pass that fails but has lowered F usually stopped on a matrix
    // made positive definite by brute force (a long curved valley): a fresh
    // HESSE at its end point and another pass go on from there. A failed pass
    // that gained nothing is returned as it is.
    if (edmNaN || (aboveMax && ipass > 0 && !(passStartF - s0.Fval() > edmval)))
      break;
    if (aboveMax && ipass > 0)
      retried = true;
    // Strategy 1 calls HESSE only if V is still uncertain by more than 5 percent; strategy 0 does
    // without.
    if (stra.Strategy() >= 2 || (stra.Strategy() == 1 && s0.Error().Dcovar() > 0.05)) {
      min.Add(s0);
      double padd = 0.;
      MinimumState hs = Hesse(fcn, stra, s0, maxfcn, &padd);
      print.Info("After Hessian");
      if (hs.Error().HasReachedCallLimit())
        hesseCallLimit = true;
      s0 = std::move(hs);
      aboveMax = false;
      if (!s0.IsValid())
        break;
      const double edm = s0.Edm();
      // Another pass makes sense only if the EDM exceeds both the goal and the rounding of F.
      if (edm > edmval && edm >= std::fabs(eps2 * s0.Fval()) && ipass < kMaxPasses) {
        print.Info("tolerance not sufficient, continue minimisation; Edm", edm, "required", edmval);
        s1 = s0;
        // The call counter includes the earlier passes, so later ones get a limit raised by 30
        // percent: 1000 becomes 1300. It is taken from maxfcn each time and does not grow further.
        maxfcnEff = 1.3 * static_cast<double>(maxfcn);
        continue;
      }
      // Once past a failed pass, a small EDM from a Hessian forced by more than
      // doubling its diagonal (far from a minimum) is no sign of convergence.
      if (retried && padd > 1.) {
        print.Warn("Hessian forced pos-def by", padd, "after a failed pass: no convergence");
        aboveMax = true;
      }
    }
    break;
  }
  min.Add(s0);
  const double edm = s0.Edm();
  // A large or NaN EDM takes precedence over a call limit reached in HESSE; just one of the two
  // flags is set.
  if (edmNaN || std::isnan(edm) || aboveMax || edm > 10. * edmval) {
    min.SetAboveMaxEdm(true);
    print.Warn("reached Edm", edm, "above the maximum", 10. * edmval);
  } else if (hesseCallLimit) {
    min.SetReachedCallLimit(true);
  }
  return min;
}

// ---- SIMPLEX --------------------------------------------------------------------

MinimumState SimplexSeed(MnFcn& fcn, const MnUserParameterState& st)
{
  const MnUserTransformation& t = fcn.Trafo();
  const unsigned int n = t.NVariableParameters();
  MinimumState s(n);
  s.Vec() = st.IntParameters();
  s.SetFval(fcn(s.Vec()));
  // SIMPLEX needs the step sizes only, so this estimate from the errors will do and the seed costs
  // a single call.
  InitialGradient(t, s.Vec(), fcn.Up(), s.Gradient());
  s.SetNFcn(fcn.NumOfCalls());
  return s;
}

// Moves n + 1 points by replacing the highest with a reflected, stretched or contracted one,
// without derivatives. The EDM is the spread of F over the points. It stops once two successive
// spreads are below minedm, or when the calls run out or no move helps.
FunctionMinimum SimplexMinimum(MnFcn& fcn, const MnStrategy&, const MinimumState& seed, unsigned int maxfcn,
                               double toler)
{
  const double eps2 = fcn.Trafo().Precision().Eps2();
  const double up = fcn.Up();
  const double minedm = std::max(toler * up, eps2);
  const unsigned int n = seed.Size();
  const double alpha = 1., beta = 0.5, gamma = 2., rhomin = 4., rhomax = 8.;
  const double rho1 = 1. + alpha, rho2 = 1. + alpha * gamma;
  MnPrint print("SimplexBuilder", fcn.Print());

  std::vector<std::vector<double>> p(n + 1, seed.Vec());
  std::vector<double> y(n + 1, seed.Fval());
  unsigned int jl = 0, jh = 0;
  for (unsigned int i = 0; i < n; ++i) {
    const double xi = seed.Vec()[i];
    const double dmin = 8. * eps2 * (std::fabs(xi) + eps2);
    // InitialGradient normally sets the step to a tenth of the internal error, so the first
    // simplex is about as wide as the errors.
    const double stp = std::max(10. * seed.Gradient().fGStep[i], dmin);
    p[i + 1][i] = xi + stp;
    y[i + 1] = fcn(p[i + 1]);
    if (y[i + 1] < y[jl])
      jl = i + 1;
    if (y[i + 1] > y[jh])
      jh = i + 1;
  }
  auto findHigh = [&]() {
    jh = 0;
    for (unsigned int k = 1; k <= n; ++k)
      if (y[k] > y[jh])
        jh = k;
  };
  // Replaces the highest point. The lowest index is set first, because findHigh() then changes jh.
  auto update = [&](double yn, const std::vector<double>& pn) {
    p[jh] = pn; // same size: no allocation
    y[jh] = yn;
    if (yn < y[jl])
      jl = jh;
    findHigh();
  };
  findHigh();
  std::vector<double> pbar(n), pstar(n), pstst(n), prho(n);
  auto centroid = [&]() {
    std::fill(pbar.begin(), pbar.end(), 0.);
    for (unsigned int k = 0; k <= n; ++k) {
      // The highest point is left out: the moves below go through the middle of the opposite side.
      if (k == jh)
        continue;
      for (unsigned int i = 0; i < n; ++i)
        pbar[i] += p[k][i];
    }
    for (unsigned int i = 0; i < n; ++i)
      pbar[i] /= n;
  };

  // A simplex that has shrunk to machine precision cannot move any more
  // (possible when the objective is infinite around it): stop instead of
  // cycling until the call limit.
  auto collapsed = [&]() {
    for (unsigned int i = 0; i < n; ++i) {
      double lo = p[0][i], hi = p[0][i];
      for (unsigned int k = 1; k <= n; ++k) {
        lo = std::min(lo, p[k][i]);
        hi = std::max(hi, p[k][i]);
      }
      if (hi - lo > 8. * eps2 * (std::fabs(hi) + eps2))
        return false;
    }
    return true;
  };
  double edmPrev = y[jh] - y[jl];
  do {
    if (collapsed()) {
      print.Warn("simplex collapsed: no further improvement possible");
      break;
    }
    edmPrev = y[jh] - y[jl];
    const double amin = y[jl];
    centroid();
    // With alpha = 1 this mirrors the highest point in the centroid.
    for (unsigned int i = 0; i < n; ++i)
      pstar[i] = (1. + alpha) * pbar[i] - alpha * p[jh][i];
    const double ystar = fcn(pstar);
    if (ystar > amin) {
      if (ystar < y[jh]) {
        const unsigned int jhOld = jh;
        update(ystar, pstar);
        // If a different point is now the highest, the reflection was useful. Otherwise the new
        // point is still the worst, and a contraction follows. A continue here goes to the loop
        // condition, so the stop tests still apply.
        if (jh != jhOld)
          continue;
      }
      for (unsigned int i = 0; i < n; ++i)
        pstst[i] = beta * p[jh][i] + (1. - beta) * pbar[i];
      const double ystst = fcn(pstst);
      // Even halfway to the centroid F is above the highest point, so no move is left to try.
      if (ystst > y[jh])
        break;
      update(ystst, pstst);
      continue;
    }
    for (unsigned int i = 0; i < n; ++i)
      pstst[i] = gamma * pstar[i] + (1. - gamma) * pbar[i];
    const double ystst = fcn(pstst);
    const double y1 = (ystar - y[jh]) * rho2;
    const double y2 = (ystst - y[jh]) * rho1;
    // Vertex of the parabola through the highest point at 0, the reflection at 2 and the expansion
    // at 3. Changes of -16 and -21 give y1 = -48, y2 = -42 and rho = 5.
    double rho = 0.5 * (rho2 * y1 - rho1 * y2) / (y1 - y2);
    // Below 4 the vertex is too close to the expanded point to be worth a call. The negated test
    // also catches the NaN from equal y1 and y2.
    if (!(rho >= rhomin)) {
      if (ystst < y[jl])
        update(ystst, pstst);
      else
        update(ystar, pstar);
      continue;
    }
    if (rho > rhomax)
      rho = rhomax;
    for (unsigned int i = 0; i < n; ++i)
      prho[i] = rho * pbar[i] + (1. - rho) * p[jh][i];
    const double yrho = fcn(prho);
    if (yrho < y[jl] && yrho < ystst) {
      update(yrho, prho);
    } else if (ystst < y[jl]) {
      update(ystst, pstst);
    } else if (yrho > y[jl]) {
      if (ystst < y[jl])
        update(ystst, pstst);
      else
        update(ystar, pstar);
    } else if (ystar > y[jh]) {
      for (unsigned int i = 0; i < n; ++i)
        pstst[i] = beta * p[jh][i] + (1. - beta) * pbar[i];
      const double yc = fcn(pstst);
      if (yc > y[jh])
        break;
      update(yc, pstst);
    } else {
      update(ystar, pstar);
    }
  } while ((y[jh] - y[jl] > minedm || edmPrev > minedm) && fcn.NumOfCalls() < maxfcn);

  // best point: the centroid when it beats the lowest vertex
  centroid();
  // This call is made after the loop has ended, so the total can pass maxfcn.
  const double ybar = fcn(pbar);
  MinimumState res(n);
  res.Gradient() = seed.Gradient();
  if (ybar < y[jl]) {
    const std::vector<double> pb = pbar;
    update(ybar, pb);
  }
  res.Vec() = p[jl];
  res.SetFval(y[jl]);
  const double edm = y[jh] - y[jl];
  // All points may have the same F; a small positive number then avoids dividing by zero below.
  const double edmUse = edm > 0. ? edm : eps2 * (std::fabs(res.Fval()) + up);
  res.Dirin().assign(n, 0.);
  for (unsigned int i = 0; i < n; ++i) {
    double pmin = p[0][i], pmax = p[0][i];
    for (unsigned int k = 1; k <= n; ++k) {
      pmin = std::min(pmin, p[k][i]);
      pmax = std::max(pmax, p[k][i]);
    }
    // Extrapolates the width of the simplex to a rise of up, taking F as quadratic. A spread of
    // 0.01 with up = 1 scales the width by 10.
    res.Dirin()[i] = (pmax - pmin) * std::sqrt(up / edmUse);
  }
  res.SetEdm(edm);
  res.SetNFcn(fcn.NumOfCalls());
  FunctionMinimum min(seed, fcn.Trafo(), up);
  min.Add(res);
  if (fcn.NumOfCalls() > maxfcn) {
    print.Warn("call limit exceeded");
    min.SetReachedCallLimit(true);
  } else if (!(edm <= minedm)) {
    print.Warn("simplex did not converge, edm", edm, "above", minedm);
    min.SetAboveMaxEdm(true);
  }
  return min;
}

// A NaN or infinite value of F or of a coordinate puts a message into the result.
// FunctionMinimum::IsValid() requires an empty message, so the minimum then counts as invalid.
void CheckFinite(FunctionMinimum& min, const char* who, const MnPrintSettings& print)
{
  const MinimumState& s = min.State();
  bool ok = std::isfinite(s.Fval());
  for (double v : s.Vec())
    ok = ok && std::isfinite(v);
  if (ok)
    return;
  const std::string msg = "the objective returned a value that is not a number (NaN or inf) at the minimum";
  MnPrint(who, print).Error(msg);
  min.SetMessage(msg);
}

} // namespace detail
} // namespace mn2
