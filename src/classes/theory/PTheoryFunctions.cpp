/*
 * Evaluates closed-form relaxation and precession functions at a time t, with their parameters
 * read by position from the array v. The scalar functions keep no state between calls and do not
 * check the length of v, so the caller must supply every entry a formula reads. Frequencies pass
 * through Omega to become angular, and phases are given in degrees. The block functions at the end
 * repeat some of these formulas over arrays of times: they fill argument arrays piece by piece,
 * run the vector exp and cos over them, then combine the results. A change to one of those scalar
 * formulas has to be made in its block form as well.
 */
#include "PTheoryFunctions.h"

#include "PTheoryVecMath.h"

#include <cmath>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_sf_bessel.h>
#include <gsl/gsl_sf_hyperg.h>

namespace theoryfcn
{
namespace
{

// GSL aborts on range errors by default; its results are checked here
// instead. Switched off when a GSL function is first used, not when the
// library is loaded.
void GslHandlerOff()
{
  // The static initialiser runs once, even with several threads calling. The GSL handler is
  // global, so this affects GSL calls elsewhere in the process too.
  static const bool off = (gsl_set_error_handler_off(), true);
  (void)off;
}

double Omega(double nu)
{
  return kTwoPi * nu;
}

bool IsWhole(double x)
{
  return std::floor(x) == x;
}

} // namespace

double SimpleExp(const double* v, double t)
{
  return std::exp(-v[0] * t);
}

double GeneralExp(const double* v, double t)
{
  const double x = v[0] * t;
  // pow of a negative base with a fractional exponent is NaN, so that case yields 0. A whole
  // exponent is still evaluated: x = -2 with v[1] = 2 gives exp(-4).
  if (x < 0.0 && !IsWhole(v[1]))
    return 0.0;
  return std::exp(-std::pow(x, v[1]));
}

double SimpleGauss(const double* v, double t)
{
  const double x = v[0] * t;
  return std::exp(-0.5 * x * x);
}

double StaticGaussKT(const double* v, double t)
{
  const double d = v[0] * v[0] * t * t;
  // Starts at 3 kC for d = 0, passes through kC at d = 1, dips to its minimum at d = 3 and then
  // climbs back towards kC.
  return kC * (1.0 + 2.0 * (1.0 - d) * std::exp(-0.5 * d));
}

double StaticLorentzKT(const double* v, double t)
{
  const double x = v[0] * t;
  return kC * (1.0 + 2.0 * (1.0 - x) * std::exp(-x));
}

double CombiLGKT(const double* v, double t)
{
  const double lt = v[0] * t;
  const double gt = v[1] * v[1] * t * t;
  // With v[1] = 0 this is StaticLorentzKT, and with v[0] = 0 it is StaticGaussKT.
  return kC * (1.0 + 2.0 * (1.0 - lt - gt) * std::exp(-(lt + 0.5 * gt)));
}

double StrKT(const double* v, double t)
{
  const double beta = v[1];
  // The exponent below divides by beta, so small and negative values take the constant kC instead,
  // at t = 0 too. Above the threshold, beta = 1 gives the Lorentzian shape and beta = 2 the
  // Gaussian one.
  if (beta < 0.1)
    return kC;
  const double x = std::pow(v[0] * t, beta);
  return kC * (1.0 + 2.0 * (1.0 - x) * std::exp(-x / beta));
}

// At s = 0 (t' = 0, or a zero rate) the formula reads 0/0; its limit there is
// the value at t' = 0.
double SpinGlass(const double* v, double t)
{
  const double lambda = v[0], gamma = v[1], q = v[2];
  const double lambda2 = lambda * lambda;
  // Tested before the division by gamma, because t = 0 together with gamma = 0 would make r NaN.
  if (t == 0.0)
    return kC * (1.0 + 2.0);
  const double r = std::fabs(4.0 * lambda2 * (1.0 - q) * t / gamma);
  const double qlt = q * lambda2 * t * t;
  const double s = std::sqrt(qlt + r);
  if (s == 0.0)
    return kC * (1.0 + 2.0);
  // For q = 1, r is 0 and s is |lambda t|, which leaves the static Lorentzian shape. For q = 0
  // both terms share one exponential, 3 kC exp(-sqrt(r)).
  return kC * (std::exp(-std::sqrt(r)) + 2.0 * (1.0 - qlt / s) * std::exp(-s));
}

double RandomAnisotropicHyperfine(const double* v, double t)
{
  const double nut = v[0] * t;
  const double lt = v[1] * t;
  return kSixth * (1.0 - 0.5 * nut) * std::exp(-0.5 * nut) +
         kC * (1.0 - 0.25 * nut) * std::exp(-0.25 * (nut + 2.44949 * lt));
}

// A hopping rate of 0 is the static limit exp(-sigma^2 t^2 / 2).
double Abragam(const double* v, double t)
{
  const double sigma = v[0], gamma = v[1];
  if (gamma == 0.0)
    return std::exp(-0.5 * sigma * sigma * t * t);
  const double r = sigma / gamma;
  // The bracket is close to (gamma t)^2 / 2 for small gamma t, so gamma cancels and the static
  // limit is approached. For large gamma t it grows linearly and the decay becomes exponential, at
  // a rate near sigma^2 / gamma.
  return std::exp(-r * r * (std::exp(-gamma * t) - 1.0 + gamma * t));
}

double TFCos(const double* v, double t)
{
  return std::cos(Omega(v[1]) * t + kDegToRad * v[0]);
}

double InternalField(const double* v, double t)
{
  const double alpha = v[0];
  return alpha * std::cos(Omega(v[2]) * t + kDegToRad * v[1]) * std::exp(-v[3] * t) +
         (1.0 - alpha) * std::exp(-v[4] * t);
}

double InternalFieldGK(const double* v, double t)
{
  const double alpha = v[0], nu = v[1], sigma = v[2], lambda = v[3], beta = v[4];
  const double s2 = sigma * sigma;
  double g;
  // The oscillating form divides by w. Small and negative nu use its limit for w going to 0, where
  // cos(w t) becomes 1 and sin(w t) / w becomes t.
  if (nu < 0.01) {
    g = 1.0 - s2 * t * t;
  } else {
    const double w = Omega(nu);
    g = std::cos(w * t) - s2 * t / w * std::sin(w * t);
  }
  return alpha * g * std::exp(-0.5 * s2 * t * t) + (1.0 - alpha) * std::exp(-std::pow(lambda * t, beta));
}

double InternalFieldLL(const double* v, double t)
{
  const double alpha = v[0], nu = v[1], a = v[2], lambda = v[3], beta = v[4];
  double l;
  if (nu < 0.01) {
    l = 1.0 - a * t;
  } else {
    const double w = Omega(nu);
    l = std::cos(w * t) - a / w * std::sin(w * t);
  }
  return alpha * l * std::exp(-a * t) + (1.0 - alpha) * std::exp(-std::pow(lambda * t, beta));
}

double Bessel(const double* v, double t)
{
  GslHandlerOff();
  return gsl_sf_bessel_J0(Omega(v[1]) * t + kDegToRad * v[0]);
}

double InternalBessel(const double* v, double t)
{
  GslHandlerOff();
  const double alpha = v[0];
  return alpha * gsl_sf_bessel_J0(Omega(v[2]) * t + kDegToRad * v[1]) * std::exp(-v[3] * t) +
         (1.0 - alpha) * std::exp(-v[4] * t);
}

// With both rates 0 the weights read 0/0; the function is the plain cosine
// there.
double SkewedGauss(const double* v, double t)
{
  const double arg = Omega(v[1]) * t + kDegToRad * v[0];
  const double sm = std::fabs(v[2]);
  const double sp = std::fabs(v[3]);
  if (sm + sp == 0.0)
    return std::cos(arg);
  // The weights add up to 1: sm = 1 and sp = 3 give wp = 0.75 and wm = 0.25. With equal widths the
  // two terms of f cancel, leaving a cosine under a Gaussian.
  const double wp = sp / (sp + sm);
  const double wm = 1.0 - wp;
  const double ep = std::exp(-0.5 * sp * sp * t * t);
  const double em = std::exp(-0.5 * sm * sm * t * t);
  const double zp = sp * t / 1.41421356237;
  const double zm = sm * t / 1.41421356237;
  double f = 0.0;
  // The hypergeometric value grows roughly as exp(z^2) / (2 z^2), and at z = 26.7776 it is about
  // at the limit of a double. If either argument lies beyond that, f stays 0 and just the cosine
  // part remains.
  if (!(zm > 26.7776 || zp > 26.7776)) {
    GslHandlerOff();
    gsl_sf_result mm, mp;
    const int sm1 = gsl_sf_hyperg_1F1_e(0.5, 1.5, zm * zm, &mm);
    const int sp1 = gsl_sf_hyperg_1F1_e(0.5, 1.5, zp * zp, &mp);
    if (sm1 == GSL_SUCCESS && sp1 == GSL_SUCCESS)
      f = 2.0 * wm * em * zm / 1.77245385091 * mm.val - 2.0 * wp * ep * zp / 1.77245385091 * mp.val;
    else
      f = NAN;
  }
  double sinPart = std::sin(arg) * f;
  // A failed GSL call has set f to NaN; here that too falls back to the cosine part alone.
  if (!std::isfinite(sinPart))
    sinPart = 0.0;
  return std::cos(arg) * (wp * ep + wm * em) + sinPart;
}

double StaticNKZF(const double* v, double t)
{
  const double d = v[0] * v[0] * t * t;
  const double u = 1.0 + v[1] * v[1] * d;
  // u is at least 1, so the divisions cannot hit zero. With v[1] = 0, u is 1 and the static
  // Gaussian shape remains.
  return kC + 2.0 / 3.0 * std::pow(1.0 / u, 1.5) * (1.0 - d / u) * std::exp(-0.5 * d / u);
}

double StaticNKTF(const double* v, double t)
{
  const double d = v[2] * v[2] * t * t;
  const double u = 1.0 + v[3] * v[3] * d;
  return std::sqrt(1.0 / u) * std::exp(-0.5 * d / u) * std::cos(kDegToRad * v[0] + Omega(v[1]) * t);
}

namespace
{
double NKTheta(double nuc, double t)
{
  // For a tiny rate the general form divides two nearly vanishing numbers and loses its digits, so
  // its limit is used. For nuc = 2 and t = 1 the general form gives (0.1353 - 1 + 2) / 4 = 0.2838.
  if (nuc < 1.0e-6)
    return 0.5 * t * t;
  return (std::exp(-nuc * t) - 1.0 + nuc * t) / (nuc * nuc);
}
} // namespace

double DynamicNKZF(const double* v, double t)
{
  const double d2 = v[0] * v[0];
  const double theta = NKTheta(v[2], t);
  const double u = 1.0 + 4.0 * d2 * v[1] * v[1] * theta;
  return std::sqrt(1.0 / u) * std::exp(-2.0 * d2 * theta / u);
}

double DynamicNKTF(const double* v, double t)
{
  const double d2 = v[2] * v[2];
  const double theta = NKTheta(v[4], t);
  // At rate 0, theta is t^2 / 2, so u and the exponent become those of StaticNKTF.
  const double u = 1.0 + 2.0 * d2 * v[3] * v[3] * theta;
  return std::sqrt(1.0 / u) * std::exp(-d2 * theta / u) * std::cos(kDegToRad * v[0] + Omega(v[1]) * t);
}

double MuMinusExpTF(const double* v, double t)
{
  // v[1] is a time that divides t, whereas v[3] is a rate that multiplies it.
  return v[0] * std::exp(-t / v[1]) * (1.0 + v[2] * std::exp(-v[3] * t) * std::cos(Omega(v[5]) * t + kDegToRad * v[4]));
}

double Polynom(const double* v, std::size_t n, double t)
{
  // n counts the entries of v including the time offset v[0], so fewer than two means there are no
  // coefficients. For v = {1, 2, 3} and t = 3, dt is 2 and the sum is 2 + 3 * 2 = 8.
  if (n < 2)
    return 0.0;
  const double dt = t - v[0];
  double sum = 0.0;
  for (std::size_t k = 1; k < n; ++k)
    sum += v[k] * std::pow(dt, static_cast<double>(k - 1));
  return sum;
}

// The block forms below compute the arguments as the scalar formulas do
// and take exp and cos from the vector maths; they agree with the scalar
// formulas to a few ulp. A call handles any n, in pieces of kPiece.
namespace
{
// Also the size of the stack arrays in the block bodies, which is why a body must never receive
// more times than this.
constexpr unsigned int kPiece = 256;

template <class Body> void InPieces(const double* t, unsigned int n, double* out, Body body)
{
  // For n = 600 the pieces are 256, 256 and 88 long; for n = 0 the body is not called.
  for (unsigned int o = 0; o < n; o += kPiece)
    body(t + o, n - o < kPiece ? n - o : kPiece, out + o);
}

// The static Kubo-Toyabe shape kC (1 + 2 w exp(y)), wy(t, w, y) giving w and
// y of each time.
template <class WY> void StaticKTShapeBlock(const double* t, unsigned int n, double* out, WY wy)
{
  InPieces(t, n, out, [wy](const double* tt, unsigned int m, double* y) {
    double w[kPiece];
    for (unsigned int i = 0; i < m; ++i)
      wy(tt[i], w[i], y[i]);
    // y holds the exponents before this call and their exponentials after it. The weights need
    // their own array because they are used afterwards.
    vecmath::Exp(y, y, m);
    for (unsigned int i = 0; i < m; ++i)
      y[i] = kC * (1.0 + 2.0 * w[i] * y[i]);
  });
}
} // namespace

void SimpleExpBlock(const double* v, const double* t, unsigned int n, double* out)
{
  InPieces(t, n, out, [v](const double* tt, unsigned int m, double* y) {
    for (unsigned int i = 0; i < m; ++i)
      y[i] = -v[0] * tt[i];
    vecmath::Exp(y, y, m);
  });
}

void SimpleGaussBlock(const double* v, const double* t, unsigned int n, double* out)
{
  InPieces(t, n, out, [v](const double* tt, unsigned int m, double* y) {
    for (unsigned int i = 0; i < m; ++i) {
      const double x = v[0] * tt[i];
      y[i] = -0.5 * x * x;
    }
    vecmath::Exp(y, y, m);
  });
}

void StaticGaussKTBlock(const double* v, const double* t, unsigned int n, double* out)
{
  StaticKTShapeBlock(t, n, out, [v](double tt, double& w, double& y) {
    const double d = v[0] * v[0] * tt * tt;
    w = 1.0 - d;
    y = -0.5 * d;
  });
}

void StaticLorentzKTBlock(const double* v, const double* t, unsigned int n, double* out)
{
  StaticKTShapeBlock(t, n, out, [v](double tt, double& w, double& y) {
    const double x = v[0] * tt;
    w = 1.0 - x;
    y = -x;
  });
}

void CombiLGKTBlock(const double* v, const double* t, unsigned int n, double* out)
{
  StaticKTShapeBlock(t, n, out, [v](double tt, double& w, double& y) {
    const double lt = v[0] * tt;
    const double gt = v[1] * v[1] * tt * tt;
    w = 1.0 - lt - gt;
    y = -(lt + 0.5 * gt);
  });
}

void TFCosBlock(const double* v, const double* t, unsigned int n, double* out)
{
  const double w = Omega(v[1]), phi = kDegToRad * v[0];
  InPieces(t, n, out, [w, phi](const double* tt, unsigned int m, double* y) {
    for (unsigned int i = 0; i < m; ++i)
      y[i] = w * tt[i] + phi;
    vecmath::Cos(y, y, m);
  });
}

void InternalFieldBlock(const double* v, const double* t, unsigned int n, double* out)
{
  const double alpha = v[0], w = Omega(v[2]), phi = kDegToRad * v[1];
  // The capture copies the pointer v, not the parameters; the body runs before InPieces returns,
  // so the array need only outlive this call.
  InPieces(t, n, out, [=](const double* tt, unsigned int m, double* y) {
    double c[kPiece], eT[kPiece], eL[kPiece];
    for (unsigned int i = 0; i < m; ++i) {
      c[i] = w * tt[i] + phi;
      eT[i] = -v[3] * tt[i];
      eL[i] = -v[4] * tt[i];
    }
    vecmath::Cos(c, c, m);
    vecmath::Exp(eT, eT, m);
    vecmath::Exp(eL, eL, m);
    for (unsigned int i = 0; i < m; ++i)
      y[i] = alpha * c[i] * eT[i] + (1.0 - alpha) * eL[i];
  });
}

void MuMinusExpTFBlock(const double* v, const double* t, unsigned int n, double* out)
{
  const double w = Omega(v[5]), phi = kDegToRad * v[4];
  InPieces(t, n, out, [=](const double* tt, unsigned int m, double* y) {
    double c[kPiece], e[kPiece];
    for (unsigned int i = 0; i < m; ++i) {
      c[i] = w * tt[i] + phi;
      e[i] = -v[3] * tt[i];
      // The output doubles as the third argument array, so two local arrays are enough here.
      y[i] = -tt[i] / v[1];
    }
    vecmath::Cos(c, c, m);
    vecmath::Exp(e, e, m);
    vecmath::Exp(y, y, m);
    for (unsigned int i = 0; i < m; ++i)
      y[i] = v[0] * y[i] * (1.0 + v[2] * e[i] * c[i]);
  });
}

} // namespace theoryfcn
