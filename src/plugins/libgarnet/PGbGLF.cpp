#include "PGbGLF.h"

#include <cmath>

#include "PUserFcnRegistry.h"

XELO_REGISTER_USER_FCN(PGbGLF)

namespace
{
constexpr double kGammaMu = 0.08516154557746944; // rad/(us G)
}

double PGbGLF::pz_GbG_2(double tau, double d, double g, double omega) const
{
  const double u = 1.0 + g * tau * tau;
  return 2.0 * (d * d + 3.0 * g * g * u * u + 6.0 * d * g * u) / (std::pow(omega, 3.0) * std::pow(u, 4.5)) *
         std::exp(-0.5 * d * tau * tau / u) * std::sin(omega * tau);
}

double PGbGLF::operator()(double t, const std::vector<double>& param) const
{
  if (!PluginParamsUsable("PGbGLF", param, 3, fWarned))
    return 0.0;
  if (t < 0.0)
    return 1.0;
  const double b = param[0];
  const double d = param[1] * param[1];
  const double rb = param[2] * param[1];
  const double g = rb * rb;
  const double ut = 1.0 + g * t * t;
  const double damp = std::exp(-0.5 * d * t * t / ut);

  if (b < 3.0) // zero field
    return 0.3333333333333333 + 0.666666666666667 * std::pow(ut, -1.5) * (1.0 - d * t * t / ut) * damp;

  const double omega = b * kGammaMu;
  const double w2 = omega * omega;
  const double a = 2.0 * (d + g) / w2;
  const double c = 2.0 * (d + g * ut) / (w2 * std::pow(ut, 2.5)) * damp * std::cos(omega * t);

  // Extended trapezoidal rule with successive halving; the integrand is 0
  // at 0. Two estimates too coarse for the oscillation can agree by chance,
  // so the change is tested only from the fifth pass on and once the points
  // lie less than 1/omega apart.
  double s = 0.5 * t * pz_GbG_2(t, d, g, omega);
  double h = t;
  int pass = 0;
  for (int m = 1; m <= 4096; m *= 2) {
    double sum = 0.0;
    for (int j = 0; j < m; ++j)
      sum += pz_GbG_2((j + 0.5) * h, d, g, omega);
    const double next = 0.5 * (s + h * sum);
    const double change = std::fabs(next - s);
    s = next;
    h *= 0.5;
    if (++pass >= 5 && omega * h <= 1.0 && change <= 1.0e-5)
      break;
  }
  return 1.0 - a + c + s;
}
