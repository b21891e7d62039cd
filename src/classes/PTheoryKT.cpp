// Longitudinal-field Kubo-Toyabe functions: the static integral term as a
// trapezoid table, and the dynamic function from the strong-collision
// equation G = g + Gamma * (g conv G), solved by the trapezoid rule.
#include "PTheoryFunctions.h"

#include <algorithm>
#include <cmath>

namespace theoryfcn {
namespace {

constexpr double kGaussLimit = 79.5775;    // sigma/nu above: zero-field form
constexpr double kLorentzLimit = 159.1549; // a/nu above: zero-field form
// Building an integral table ends once the magnitude of the integral changes by no more than this
// from one step to the next.
constexpr double kIntegralEps = 1.0e-10;
constexpr double kTableEnd = 20.0;         // microseconds

// Chooses the integration step from the field nu and the width w, finer where the integrand
// oscillates or decays faster. With nu = 100 and w = 1, the first case gives 1 / 2000 = 0.0005, or
// 20 steps per period. With nu = 0.05 and w = 5, w / w0 is about 15.9, so the step is 0.00005. No
// case returns more than 0.001.
double IntegralStep(double nu, double w) {
  const double w0 = kTwoPi * nu;
  if (w <= w0 && 1.0 / nu < 20.0)
    return std::min(1.0 / (20.0 * nu), 0.001);
  if (w > w0 && w <= 10.0)
    return (w / w0 > 10.0) ? 0.00005 : 0.001;
  if (w > w0 && w > 10.0)
    return std::min(1.0 / (3000.0 * w), 0.001);
  return 0.001;
}

// Linear interpolation in a table of step h; beyond the end the last value.
double Interpolate(const std::vector<double>& table, double h, double t) {
  if (t < 0.0 || table.empty())
    return 0.0;
  const double x = t / h;
  // Written as a negated comparison so that NaN also ends here, for example from 0 / 0 with a zero
  // step. The cast below then never sees a value it cannot represent.
  if (!(x < static_cast<double>(table.size())))
    return table.back();
  const auto k = static_cast<std::size_t>(x);
  // The last entry has no right-hand neighbour to interpolate with, so its value is returned as it
  // is.
  if (k + 2 > table.size())
    return table.back();
  return table[k] + (x - static_cast<double>(k)) * (table[k + 1] - table[k]);
}

// Spherical Bessel functions of order 0 and 1. Close to zero their limits are used, because both
// formulas would become 0 / 0 at x = 0.
void Bessel01(double x, double& j0, double& j1) {
  if (std::fabs(x) < 0.001) {
    j0 = 1.0;
    j1 = 0.0;
  } else {
    j0 = std::sin(x) / x;
    j1 = (std::sin(x) - x * std::cos(x)) / (x * x);
  }
}

} // namespace

// Tabulates the running integral of exp(-sigma^2 t^2 / 2) sin(w0 t), scaled by 2 sigma^4 / w0^3.
// On the early return the old table stays in place, which does no harm because
// StaticGaussLFValue() uses the zero-field form in those cases and does not read it.
void PKuboToyabeLF::CalculateGaussLFIntegral(const double* v) {
  const double nu = v[0], sigma = v[1];
  if (nu == 0.0 || sigma / nu > kGaussLimit)
    return;
  ++fLFIntegralBuilds;
  const double w0 = kTwoPi * nu;
  const double step = IntegralStep(nu, sigma);
  // Step and table belong together: GetLFIntegralValue() divides the time by this step to find the
  // entry.
  fSamplingTime = step;
  fLFIntegral.clear();
  fLFIntegral.push_back(0.0);
  const double s2 = sigma * sigma;
  const double pre = 2.0 * std::pow(sigma, 4.0) / std::pow(w0, 3.0) * (step / 2.0);
  // Starting prev at 1.0 keeps a small first area from being taken for convergence.
  double t = 0.0, integral = 0.0, prev = 1.0;
  for (;;) {
    t += step;
    const double tm = t - step;
    integral += pre * (std::exp(-0.5 * s2 * t * t) * std::sin(w0 * t) +
                       std::exp(-0.5 * s2 * tm * tm) * std::sin(w0 * tm));
    fLFIntegral.push_back(integral);
    // The table may end well before kTableEnd. Later times then get its last value from
    // Interpolate().
    if (t > kTableEnd || std::fabs(std::fabs(prev) - std::fabs(integral)) <= kIntegralEps)
      break;
    prev = integral;
  }
}

void PKuboToyabeLF::CalculateLorentzLFIntegral(const double* v) {
  const double nu = v[0], a = v[1];
  if (nu < 0.02 || a / nu > kLorentzLimit)
    return;
  ++fLFIntegralBuilds;
  const double w0 = kTwoPi * nu;
  const double step = IntegralStep(nu, a);
  fSamplingTime = step;
  fLFIntegral.clear();
  fLFIntegral.push_back(0.0);
  const double r = a / w0;
  const double pre = a * (1.0 + r * r) * (step / 2.0);
  // sin(x) / x tends to 1 at time zero, so that value is given directly instead of dividing by
  // zero.
  auto f = [&](double tau) { return tau == 0.0 ? 1.0 : std::exp(-a * tau) * std::sin(w0 * tau) / (w0 * tau); };
  double t = step;
  double integral = pre * (f(step) + 1.0);
  fLFIntegral.push_back(integral);
  double prev = 1.0;
  for (;;) {
    t += step;
    integral += pre * (f(t) + f(t - step));
    fLFIntegral.push_back(integral);
    if (t > kTableEnd || std::fabs(std::fabs(prev) - std::fabs(integral)) <= kIntegralEps)
      break;
    prev = integral;
  }
}

double PKuboToyabeLF::GetLFIntegralValue(double t) const { return Interpolate(fLFIntegral, fSamplingTime, t); }

double PKuboToyabeLF::GetDynKTLFValue(double t) const { return Interpolate(fDynLFFuncValue, fDynLFdt, t); }

// Expects the integral table to have been built for the same nu and sigma, unless the zero-field
// form applies. At t = 0 the field form reduces to 1, as the bracket vanishes and the table starts
// with 0.
double PKuboToyabeLF::StaticGaussLFValue(double nu, double sigma, double t) const {
  const double s2t2 = sigma * sigma * t * t;
  if (nu < 0.02 || sigma / nu > kGaussLimit)
    return kC * (1.0 + 2.0 * (1.0 - s2t2) * std::exp(-0.5 * s2t2));
  const double w0 = kTwoPi * nu;
  const double r = sigma / w0;
  return 1.0 - 2.0 * r * r * (1.0 - std::exp(-0.5 * s2t2) * std::cos(w0 * t)) + GetLFIntegralValue(t);
}

double PKuboToyabeLF::StaticLorentzLFValue(double nu, double a, double t) const {
  if (nu < 0.02 || a / nu > kLorentzLimit)
    return kC * (1.0 + 2.0 * (1.0 - a * t) * std::exp(-a * t));
  const double w0 = kTwoPi * nu;
  double j0, j1;
  Bessel01(w0 * t, j0, j1);
  const double r = a / w0;
  const double e = std::exp(-a * t);
  // Here the integral is subtracted, whereas the Gaussian form adds it. At t = 0, j0 and e are 1
  // and j1 is 0, so the result is 1.
  return 1.0 - e * r * j1 - r * r * (j0 * e - 1.0) - GetLFIntegralValue(t);
}

double PKuboToyabeLF::StaticGaussKTLF(const double* v, double t) {
  const double nu = v[0], sigma = v[1];
  if (nu == 0.0 && sigma == 0.0)
    return 1.0;
  // The table is rebuilt only when a parameter differs exactly from the last call, so a whole
  // curve costs one build. fPrevParam does not record which function filled it, so one object
  // should serve just one of the static or dynamic functions.
  if (nu != fPrevParam[0] || sigma != fPrevParam[1]) {
    fPrevParam[0] = nu;
    fPrevParam[1] = sigma;
    CalculateGaussLFIntegral(v);
  }
  if (t < 0.0)
    return 1.0;
  return StaticGaussLFValue(nu, sigma, t);
}

double PKuboToyabeLF::StaticLorentzKTLF(const double* v, double t) {
  const double nu = v[0], a = v[1];
  if (nu == 0.0 && a == 0.0)
    return 1.0;
  if (nu != fPrevParam[0] || a != fPrevParam[1]) {
    fPrevParam[0] = nu;
    fPrevParam[1] = a;
    CalculateLorentzLFIntegral(v);
  }
  if (t < 0.0)
    return 1.0;
  return StaticLorentzLFValue(nu, a, t);
}

double PKuboToyabeLF::DynamicGaussKTLF(const double* v, double t) {
  const double nu = v[0];
  if (nu == 0.0 && v[1] == 0.0 && v[2] == 0.0)
    return 1.0;
  const double sigma = std::fabs(v[1]);
  const double gamma = std::fabs(v[2]);
  if (sigma < 1.0e-6)
    return 1.0;
  // Here a closed formula replaces the tables. For sigma = 0.3 and gamma = 2 the ratio is 6.7, so
  // this branch is taken. The exponent is zero at t = 0, which gives 1.
  if (gamma / sigma > 5.0) { // fast fluctuations
    if (t < 0.0)
      return 0.0;
    const double w0 = kTwoPi * nu;
    const double w02 = w0 * w0, g2 = gamma * gamma;
    const double eg = std::exp(-gamma * t);
    const double sum = w02 + g2;
    return std::exp(-(2.0 * sigma * sigma / (sum * sum)) *
                    (sum * gamma * t + (w02 - g2) * (1.0 - eg * std::cos(w0 * t)) -
                     2.0 * gamma * w0 * eg * std::sin(w0 * t)));
  }
  if (nu != fPrevParam[0] || sigma != fPrevParam[1] || gamma != fPrevParam[2]) {
    fPrevParam[0] = nu;
    fPrevParam[1] = sigma;
    fPrevParam[2] = gamma;
    const double p[3] = {nu, sigma, gamma};
    CalculateDynKTLF(p, 0);
  }
  if (t < 0.0)
    return 0.0;
  return GetDynKTLFValue(t);
}

double PKuboToyabeLF::DynamicLorentzKTLF(const double* v, double t) {
  const double nu = v[0];
  if (nu == 0.0 && v[1] == 0.0 && v[2] == 0.0)
    return 1.0;
  const double a = std::fabs(v[1]);
  const double gamma = std::fabs(v[2]);
  if (t < 0.0)
    return 1.0;
  const double w0 = kTwoPi * nu;
  // A zero width with nu not negative always ends in this branch, so no table is built for it.
  if (gamma > 5.0 * a || w0 >= 30.0 * a) { // fast fluctuations or high field
    double j0, j1;
    Bessel01(w0 * t, j0, j1);
    const double w2 = w0 * w0, w3 = w2 * w0, w4 = w3 * w0;
    const double g2 = gamma * gamma, g3 = g2 * gamma, g4 = g3 * gamma;
    const double d = w4 + 2.44056 * w3 * gamma + 2.92063 * w2 * g2 + 1.69581 * w0 * g3 + 0.667277 * g4;
    const double aa = (3.0 * w3 + 0.386683 * w2 * gamma - 5.01876 * w0 * g2 + 2.41854 * g3) / d;
    const double bb = (1.15331 * w3 + 1.64826 * w2 * gamma - 0.71763 * w0 * g2) / d;
    const double eg = std::exp(-gamma * t);
    return std::exp(-1.3333333333333333 * a *
                    (t * (1.0 - w0 * aa / 3.0 - gamma * bb) + eg * aa * j1 + bb * (1.0 - eg * j0)));
  }
  if (nu != fPrevParam[0] || a != fPrevParam[1] || gamma != fPrevParam[2]) {
    fPrevParam[0] = nu;
    fPrevParam[1] = a;
    fPrevParam[2] = gamma;
    const double p[3] = {nu, a, gamma};
    CalculateDynKTLF(p, 1);
  }
  return GetDynKTLFValue(t);
}

// About 320 points per MHz, more for large widths; between 300 and 10^6.
// The bounds are applied before the conversion to an integer.
unsigned PKuboToyabeLF::DynKTLFPoints(const double* v, int tag) {
  double n = std::trunc(320.0 * v[0]);
  const double w = v[1];
  if (std::fabs(w) > 0.1) {
    // With nu = 0.5 and a Gaussian width of 2, the field asks for 160 points and the width for
    // 577, so 577 are used. With nu = 0.5 and width 0.3, both counts stay below 300 and the lower
    // bound applies.
    const double e = std::fabs((tag == 1 ? 2.0 : 1.7320508075688772) / w);
    n = std::max(n, std::trunc(500.0 / e));
  }
  if (!(n > 300.0))
    n = 300.0;
  if (n >= 1.0e6)
    n = 1.0e6;
  return static_cast<unsigned>(n);
}

// Fills the table of the dynamic function from the static one. The work grows with the square of
// the point count, about 45000 products for 300 points, so callers compare the parameters before
// they call this.
void PKuboToyabeLF::CalculateDynKTLF(const double* v, int tag) {
  const unsigned n = DynKTLFPoints(v, tag);
  ++fDynLFBuilds;
  const double nu = v[0], w = v[1], gamma = v[2];
  // This must come before g is sampled, because the static values below read the integral table.
  if (tag == 1)
    CalculateLorentzLFIntegral(v);
  else
    CalculateGaussLFIntegral(v);

  const double h = kTableEnd / n;
  fDynLFdt = h;
  std::vector<double> g(n);
  double t = 0.0;
  for (unsigned i = 0; i < n; ++i) {
    const double s = (tag == 1) ? StaticLorentzLFValue(nu, w, t) : StaticGaussLFValue(nu, w, t);
    g[i] = s * std::exp(-gamma * t);
    t += h;
  }

  std::vector<double>& big = fDynLFFuncValue;
  big.assign(n, 0.0);
  const double gh = gamma * h;
  // The trapezoid end term holds half of g[0] times the value being solved for. Moving it to the
  // left side gives this divisor: gamma = 1, h = 0.05 and g[0] = 1 make 0.975.
  const double denom = 1.0 - 0.5 * gh * g[0];
  big[0] = g[0];
  for (unsigned m = 1; m < n; ++m) {
    double sum = 0.0;
    // Counting backwards from g[m] gives the convolution: for m = 3 the inner sum is g[2] * big[1]
    // + g[1] * big[2].
    const double* gm = g.data() + m;
    for (unsigned k = 1; k < m; ++k)
      sum += gm[-static_cast<long>(k)] * big[k];
    big[m] = (g[m] + 0.5 * gh * g[m] * big[0] + gh * sum) / denom;
  }
}

} // namespace theoryfcn
