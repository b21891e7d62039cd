#include "PPhotoMeissner.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_sf_bessel.h>

#include "PUserFcnRegistry.h"

XELO_REGISTER_USER_FCN(PPhotoMeissner)

namespace
{

constexpr double kGammaMu = 0.08516154557746944; // rad/(us G)
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kTwoOverPi = 0.6366197723675814;
constexpr double kPi = 3.141592653589793;
constexpr double kMinLength = 0.001; // nm

// GSL reports failures by status, never by aborting the process.
const bool kGslHandlerOff = (gsl_set_error_handler_off(), true);

// Scaled modified Bessel functions: exp(-x) I_nu(x) (0 below the double
// range), and exp(x) K_nu(x) when k is given.
bool ScaledBessel(double nu, double x, double& i, double* k)
{
  gsl_sf_result r;
  const int status = gsl_sf_bessel_Inu_scaled_e(nu, x, &r);
  if (status == GSL_EUNDRFLW)
    r.val = 0.0;
  else if (status != GSL_SUCCESS || !std::isfinite(r.val))
    return false;
  i = r.val;
  if (k == nullptr)
    return true;
  if (gsl_sf_bessel_Knu_scaled_e(nu, x, &r) != GSL_SUCCESS || !std::isfinite(r.val))
    return false;
  *k = r.val;
  return true;
}

} // namespace

PPhotoMeissner::PPhotoMeissner()
{
  (void)kGslHandlerOff;
  fRgeHandler = std::make_unique<PRgeHandler>("./photoMeissner_startup.xml");
  if (!fRgeHandler->IsValid()) {
    std::cout << std::endl
              << ">> PPhotoMeissner::PPhotoMeissner **PANIC ERROR**" << std::endl
              << ">>   startup handler too unhappy. Will terminate unfriendly, sorry." << std::endl;
    fValid = false;
  }
  double zmax = 0.0;
  for (unsigned int i = 0; i < fRgeHandler->GetNoOfRgeDataSets(); ++i) {
    zmax = std::max(zmax, fRgeHandler->GetZmax(static_cast<int>(i)));
    fDensityPerNm.push_back(fRgeHandler->GetDensitiesPerNm(static_cast<int>(i)));
  }
  fNoOfDepths = static_cast<int>(std::ceil(zmax)) + 6;
}

// lambda1, lambda2 (and the decay length) are taken as at least 0.001 nm.
PPhotoMeissner::Shape PPhotoMeissner::MakeShape(const std::vector<double>& param) const
{
  Shape s;
  s.d0 = param[1];
  s.b0 = param[2];
  s.ell = std::max(param[5], kMinLength);
  s.nu = 2.0 * s.ell / std::max(param[3], kMinLength);
  s.x = 2.0 * s.ell / std::max(param[4], kMinLength);
  s.film = param.size() != 7;
  if (!s.film) {
    s.failed = !ScaledBessel(s.nu, s.x, s.ix, nullptr);
    return s;
  }
  s.dFilm = param[7];
  s.u0 = s.x;
  s.u1 = s.x * std::exp(-(0.5 * s.dFilm - s.d0) / s.ell);
  if (!ScaledBessel(s.nu, s.u0, s.is0, &s.ks0) || !ScaledBessel(s.nu, s.u1, s.is1, &s.ks1)) {
    s.failed = true;
    return s;
  }
  // den = I(u0) I-nu(u1) - I(u1) I-nu(u0) = (2/pi) sin(nu pi) [I(u0)K(u1) - I(u1)K(u0)],
  // compared with 0.01 in logarithms
  const double delta = s.u0 - s.u1, big = std::fabs(delta);
  const double bracket = s.is0 * s.ks1 * std::exp(delta - big) - s.is1 * s.ks0 * std::exp(-delta - big);
  const double sinus = kTwoOverPi * std::sin(s.nu * kPi);
  s.fiveB0 = sinus == 0.0 || bracket == 0.0 ||
             std::log(std::fabs(sinus)) + big + std::log(std::fabs(bracket)) < std::log(0.01);
  return s;
}

// B0 I_nu(u) / I_nu(X) with u = X exp(-(z - d0) / (2 l)), from scaled
// functions (no overflow for large X).
bool PPhotoMeissner::FieldHalfSpace(double z, const Shape& s, double& b) const
{
  b = s.b0;
  if (z < s.d0)
    return true;
  const double u = s.x * std::exp(-0.5 * (z - s.d0) / s.ell);
  double iu = 0.0;
  if (s.failed || !ScaledBessel(s.nu, u, iu, nullptr))
    return false;
  if (s.ix == 0.0) // I_nu(X) below the double range: its leading term (u/X)^nu
    b = s.b0 * std::exp(-s.nu * 0.5 * (z - s.d0) / s.ell);
  else
    b = s.b0 * iu / s.ix * std::exp(u - s.x);
  return true;
}

// The film reaches from d0 to D - d0. With I-nu = I_nu + (2/pi) sin(nu pi)
// K_nu the terms in I_nu I_nu cancel, so the field is formed from I_nu and
// K_nu alone, scaled so that nothing overflows:
//   B / B0 = [K(u)(I(u0) - I(u1)) - I(u)(K(u0) - K(u1))] / [I(u0)K(u1) - I(u1)K(u0)]
bool PPhotoMeissner::FieldFilm(double z, const Shape& s, double& b) const
{
  b = s.b0;
  if (s.failed)
    return false;
  if (s.fiveB0) {
    b = 5.0 * s.b0;
    return true;
  }
  if (z < s.d0 || z > s.dFilm - s.d0)
    return true;
  const double u = s.x * std::exp(-0.5 * (z - s.d0) / s.ell);
  double is = 0.0, ks = 0.0;
  if (!ScaledBessel(s.nu, u, is, &ks))
    return false;
  // everything times exp(u1 - u0); u1 <= u <= u0, so no exponent is positive
  const double num = std::exp(s.u1 - u) * ks * s.is0 - std::exp(2.0 * s.u1 - s.u0 - u) * ks * s.is1 -
                     std::exp(u + s.u1 - 2.0 * s.u0) * is * s.ks0 + std::exp(u - s.u0) * is * s.ks1;
  const double den = s.is0 * s.ks1 - std::exp(2.0 * (s.u1 - s.u0)) * s.is1 * s.ks0;
  const double ratio = num / den;
  if (!std::isfinite(ratio))
    return false;
  b = s.b0 * ratio;
  return true;
}

void PPhotoMeissner::WarnBessel(const Shape& s) const
{
  if (fWarned.First("bessel"))
    std::cerr << std::endl
              << ">> PPhotoMeissner: **WARNING** Bessel function out of range (nu = " << s.nu << ", x = " << s.x
              << "); the field is taken as B0 there." << std::endl;
}

double PPhotoMeissner::Field(double z, const std::vector<double>& param) const
{
  const Shape s = MakeShape(param);
  double b = s.b0;
  if (!FieldAt(z, s, b))
    WarnBessel(s);
  return b;
}

std::shared_ptr<const std::vector<double>> PPhotoMeissner::Fields(const std::vector<double>& param) const
{
  // everything but the energy and the phase (param[6]); compared in place,
  // as this runs for every time point
  std::lock_guard<std::mutex> lock(fMutex);
  bool same = fFields && param.size() >= 7 && fKey.size() + 2 == param.size();
  for (std::size_t i = 1; same && i < param.size(); ++i)
    same = i == 6 || param[i] == fKey[i < 6 ? i - 1 : i - 2];
  if (same)
    return fFields;
  std::vector<double> key(param.begin() + 1, param.end());
  key.erase(key.begin() + 5);
  const Shape s = MakeShape(param);
  auto fields = std::make_shared<std::vector<double>>(static_cast<std::size_t>(fNoOfDepths));
  bool ok = true;
  for (int iz = 0; iz < fNoOfDepths; ++iz)
    ok = FieldAt(iz, s, (*fields)[static_cast<std::size_t>(iz)]) && ok;
  if (!ok)
    WarnBessel(s);
  fKey = std::move(key);
  fFields = fields;
  return fFields;
}

double PPhotoMeissner::operator()(double t, const std::vector<double>& param) const
{
  if (!PluginParamsUsable("PPhotoMeissner", param, 7, fWarned))
    return 0.0;
  if (t < 0.0)
    return 1.0;
  const int idx = fRgeHandler->GetEnergyIndex(param[0]);
  const double phase = param[6] * kDegToRad;
  const auto fields = Fields(param);
  static const std::vector<double> kNone;
  const std::vector<double>& density = idx < 0 ? kNone : fDensityPerNm[static_cast<std::size_t>(idx)];
  double sum = 0.0;
  int zeros = 0;
  for (int iz = 0; iz < fNoOfDepths; ++iz) {
    const std::size_t k = static_cast<std::size_t>(iz);
    const double n = k < density.size() ? density[k] : 0.0;
    if (n == 0.0) {
      if (++zeros == 5)
        break;
      continue;
    }
    sum += n * std::cos((*fields)[static_cast<std::size_t>(iz)] * kGammaMu * t + phase);
  }
  return sum;
}
