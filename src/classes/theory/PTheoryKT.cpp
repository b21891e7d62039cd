// Longitudinal-field Kubo-Toyabe functions: the static integral term as a
// trapezoid table, and the dynamic function from the strong-collision
// equation G = g + Gamma * (g conv G), solved by the trapezoid rule.
#include "PTheoryFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include <fftw3.h>

namespace theoryfcn
{
namespace
{

constexpr double kGaussLimit = 79.5775;    // sigma/nu above: zero-field form
constexpr double kLorentzLimit = 159.1549; // a/nu above: zero-field form
constexpr double kIntegralEps = 1.0e-10;
constexpr double kTableEnd = 20.0; // microseconds

double IntegralStep(double nu, double w)
{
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
double Interpolate(const std::vector<double>& table, double h, double t)
{
  if (t < 0.0 || table.empty())
    return 0.0;
  const double x = t / h;
  if (!(x < static_cast<double>(table.size())))
    return table.back();
  const auto k = static_cast<std::size_t>(x);
  if (k + 2 > table.size())
    return table.back();
  return table[k] + (x - static_cast<double>(k)) * (table[k + 1] - table[k]);
}

// The running trapezoid integral of f from 0 in steps of h, each step adding
// pre * (f(t) + f(t - h)), until kTableEnd or until its magnitude changes by
// at most kIntegralEps (checkFirst: also tested after the first step, against
// 1); table[0] = 0.
template <class F> void TrapezoidTable(std::vector<double>& table, double h, double pre, F f, bool checkFirst)
{
  table.clear();
  table.push_back(0.0);
  double t = 0.0, integral = 0.0, prev = 1.0;
  for (bool first = true;; first = false) {
    t += h;
    integral += pre * (f(t) + f(t - h));
    table.push_back(integral);
    if (first && !checkFirst)
      continue;
    if (t > kTableEnd || std::fabs(std::fabs(prev) - std::fabs(integral)) <= kIntegralEps)
      break;
    prev = integral;
  }
}

void Bessel01(double x, double& j0, double& j1)
{
  if (std::fabs(x) < 0.001) {
    j0 = 1.0;
    j1 = 0.0;
  } else {
    j0 = std::sin(x) / x;
    j1 = (std::sin(x) - x * std::cos(x)) / (x * x);
  }
}

} // namespace

// The trapezoid solution of G = g + Gamma * (g conv G) on a grid of step h:
// G[0] = g[0] and, for n >= 1,
//   G[n] = (g[n] + (Gamma h/2) g[n] G[0] + Gamma h S[n]) / (1 - (Gamma h/2) g[0]),
//   S[n] = sum_{k=1}^{n-1} g[n-k] G[k].
// Small grids sum S directly. Large grids get S from an online convolution
// (divide and conquer over a power-of-two grid: the left half of each
// segment is solved first, its contribution to the right half is added by
// one FFT convolution with the head of g), O(N log^2 N) instead of O(N^2);
// the sums agree with the direct ones to rounding.
namespace
{

constexpr std::size_t kDirectLimit = 8192; // grids up to this size are summed directly
constexpr std::size_t kLeaf = 128;         // segment size summed directly inside the recursion

struct Recurrence {
  double halfGh, gh, denom;
  const double* g;
  double* G;
  double* S;
  void Point(std::size_t m) const
  {
    if (m == 0) {
      G[0] = g[0];
      return;
    }
    G[m] = (g[m] + halfGh * g[m] * G[0] + gh * S[m]) / denom;
  }
};

void SolveDirect(const Recurrence& r, std::size_t n)
{
  for (std::size_t m = 0; m < n; ++m) {
    double sum = 0.0;
    for (std::size_t k = 1; k < m; ++k)
      sum += r.g[m - k] * r.G[k];
    r.S[m] = sum;
    r.Point(m);
  }
}

// FFT buffers and plans for one segment length.
struct Level {
  std::size_t len = 0;
  double* in = nullptr;
  fftw_complex* spec = nullptr;
  fftw_complex* gHat = nullptr; // transform of g[0..len)
  fftw_plan fwd = nullptr, bwd = nullptr;
  ~Level()
  {
    if (fwd)
      fftw_destroy_plan(fwd);
    if (bwd)
      fftw_destroy_plan(bwd);
    fftw_free(in);
    fftw_free(spec);
    fftw_free(gHat);
  }
};

std::mutex& PlannerMutex()
{
  static std::mutex m;
  return m;
}

class OnlineSolver
{
public:
  OnlineSolver(const Recurrence& r, std::size_t size) : fR(r)
  {
    for (std::size_t len = size; len > kLeaf; len /= 2) {
      auto lv = std::make_unique<Level>();
      lv->len = len;
      const std::size_t nc = len / 2 + 1;
      lv->in = static_cast<double*>(fftw_malloc(sizeof(double) * len));
      lv->spec = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * nc));
      lv->gHat = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * nc));
      {
        std::lock_guard<std::mutex> lock(PlannerMutex());
        lv->fwd = fftw_plan_dft_r2c_1d(static_cast<int>(len), lv->in, lv->spec, FFTW_ESTIMATE);
        lv->bwd = fftw_plan_dft_c2r_1d(static_cast<int>(len), lv->spec, lv->in, FFTW_ESTIMATE);
      }
      std::copy(r.g, r.g + len, lv->in);
      fftw_execute(lv->fwd);
      std::memcpy(lv->gHat, lv->spec, sizeof(fftw_complex) * nc);
      fLevels.push_back(std::move(lv));
    }
  }

  void Solve(std::size_t l, std::size_t len, std::size_t depth)
  {
    if (len <= kLeaf) {
      for (std::size_t m = l; m < l + len; ++m) {
        double sum = 0.0;
        for (std::size_t k = std::max<std::size_t>(l, 1); k < m; ++k)
          sum += fR.g[m - k] * fR.G[k];
        fR.S[m] += sum;
        fR.Point(m);
      }
      return;
    }
    const std::size_t half = len / 2;
    Solve(l, half, depth + 1);
    // Contribution of G[l..l+half) to S[l+half..l+len): a circular
    // convolution of length len has no wrap-around in that range.
    Level& lv = *fLevels[depth];
    std::copy(fR.G + l, fR.G + l + half, lv.in);
    if (l == 0)
      lv.in[0] = 0.0; // the sum starts at k = 1
    std::fill(lv.in + half, lv.in + len, 0.0);
    fftw_execute(lv.fwd);
    const std::size_t nc = len / 2 + 1;
    for (std::size_t i = 0; i < nc; ++i) {
      const double re = lv.spec[i][0] * lv.gHat[i][0] - lv.spec[i][1] * lv.gHat[i][1];
      const double im = lv.spec[i][0] * lv.gHat[i][1] + lv.spec[i][1] * lv.gHat[i][0];
      lv.spec[i][0] = re;
      lv.spec[i][1] = im;
    }
    fftw_execute(lv.bwd);
    const double norm = 1.0 / static_cast<double>(len);
    for (std::size_t j = half; j < len; ++j)
      fR.S[l + j] += lv.in[j] * norm;
    Solve(l + half, half, depth + 1);
  }

private:
  Recurrence fR;
  std::vector<std::unique_ptr<Level>> fLevels;
};

} // namespace

void SolveStrongCollision(const std::vector<double>& g, double gh, std::vector<double>& G)
{
  const std::size_t n = g.size();
  G.assign(n, 0.0);
  if (n == 0)
    return;
  if (n <= kDirectLimit) {
    std::vector<double> s(n, 0.0);
    SolveDirect({0.5 * gh, gh, 1.0 - 0.5 * gh * g[0], g.data(), G.data(), s.data()}, n);
    return;
  }
  std::size_t size = 1;
  while (size < n)
    size *= 2;
  std::vector<double> gp(size, 0.0), Gp(size, 0.0), s(size, 0.0);
  std::copy(g.begin(), g.end(), gp.begin());
  const Recurrence r{0.5 * gh, gh, 1.0 - 0.5 * gh * g[0], gp.data(), Gp.data(), s.data()};
  OnlineSolver solver(r, size);
  solver.Solve(0, size, 0);
  std::copy(Gp.begin(), Gp.begin() + static_cast<std::ptrdiff_t>(n), G.begin());
}

void SolveStrongCollisionDirect(const std::vector<double>& g, double gh, std::vector<double>& G)
{
  const std::size_t n = g.size();
  G.assign(n, 0.0);
  if (n == 0)
    return;
  std::vector<double> s(n, 0.0);
  SolveDirect({0.5 * gh, gh, 1.0 - 0.5 * gh * g[0], g.data(), G.data(), s.data()}, n);
}

void PKuboToyabeLF::CalculateGaussLFIntegral(const double* v)
{
  const double nu = v[0], sigma = v[1];
  if (nu == 0.0 || sigma / nu > kGaussLimit)
    return;
  ++fLFIntegralBuilds;
  const double w0 = kTwoPi * nu;
  const double step = IntegralStep(nu, sigma);
  fSamplingTime = step;
  const double s2 = sigma * sigma;
  const double pre = 2.0 * std::pow(sigma, 4.0) / std::pow(w0, 3.0) * (step / 2.0);
  auto f = [&](double tau) { return std::exp(-0.5 * s2 * tau * tau) * std::sin(w0 * tau); };
  TrapezoidTable(fLFIntegral, step, pre, f, true);
}

void PKuboToyabeLF::CalculateLorentzLFIntegral(const double* v)
{
  const double nu = v[0], a = v[1];
  if (nu < 0.02 || a / nu > kLorentzLimit)
    return;
  ++fLFIntegralBuilds;
  const double w0 = kTwoPi * nu;
  const double step = IntegralStep(nu, a);
  fSamplingTime = step;
  const double r = a / w0;
  const double pre = a * (1.0 + r * r) * (step / 2.0);
  auto f = [&](double tau) { return tau == 0.0 ? 1.0 : std::exp(-a * tau) * std::sin(w0 * tau) / (w0 * tau); };
  TrapezoidTable(fLFIntegral, step, pre, f, false);
}

double PKuboToyabeLF::GetLFIntegralValue(double t) const
{
  return Interpolate(fLFIntegral, fSamplingTime, t);
}

double PKuboToyabeLF::GetDynKTLFValue(double t) const
{
  return Interpolate(fDynLFFuncValue, fDynLFdt, t);
}

double PKuboToyabeLF::StaticGaussLFValue(double nu, double sigma, double t) const
{
  const double s2t2 = sigma * sigma * t * t;
  if (nu < 0.02 || sigma / nu > kGaussLimit)
    return kC * (1.0 + 2.0 * (1.0 - s2t2) * std::exp(-0.5 * s2t2));
  const double w0 = kTwoPi * nu;
  const double r = sigma / w0;
  return 1.0 - 2.0 * r * r * (1.0 - std::exp(-0.5 * s2t2) * std::cos(w0 * t)) + GetLFIntegralValue(t);
}

double PKuboToyabeLF::StaticLorentzLFValue(double nu, double a, double t) const
{
  if (nu < 0.02 || a / nu > kLorentzLimit)
    return kC * (1.0 + 2.0 * (1.0 - a * t) * std::exp(-a * t));
  const double w0 = kTwoPi * nu;
  double j0, j1;
  Bessel01(w0 * t, j0, j1);
  const double r = a / w0;
  const double e = std::exp(-a * t);
  return 1.0 - e * r * j1 - r * r * (j0 * e - 1.0) - GetLFIntegralValue(t);
}

bool PKuboToyabeLF::TableParams(EKTKind kind, const double* v, double p[3])
{
  const double nu = v[0];
  switch (kind) {
  case EKTKind::kStaticGauss:
  case EKTKind::kStaticLorentz:
    if (nu == 0.0 && v[1] == 0.0)
      return false;
    p[0] = nu;
    p[1] = v[1];
    p[2] = 0.0;
    return true;
  case EKTKind::kDynamicGauss: {
    if (nu == 0.0 && v[1] == 0.0 && v[2] == 0.0)
      return false;
    const double sigma = std::fabs(v[1]), gamma = std::fabs(v[2]);
    if (sigma < 1.0e-6 || gamma / sigma > 5.0) // no relaxation, or fast fluctuations
      return false;
    p[0] = nu;
    p[1] = sigma;
    p[2] = gamma;
    return true;
  }
  case EKTKind::kDynamicLorentz: {
    if (nu == 0.0 && v[1] == 0.0 && v[2] == 0.0)
      return false;
    const double a = std::fabs(v[1]), gamma = std::fabs(v[2]);
    if (gamma > 5.0 * a || kTwoPi * nu >= 30.0 * a) // fast fluctuations or high field
      return false;
    p[0] = nu;
    p[1] = a;
    p[2] = gamma;
    return true;
  }
  }
  return false;
}

void PKuboToyabeLF::Update(EKTKind kind, const double* v)
{
  double p[3];
  if (!TableParams(kind, v, p) || Serves(kind, v))
    return;
  fPrevParam[0] = p[0];
  fPrevParam[1] = p[1];
  fPrevParam[2] = p[2];
  switch (kind) {
  case EKTKind::kStaticGauss:
    CalculateGaussLFIntegral(p);
    break;
  case EKTKind::kStaticLorentz:
    CalculateLorentzLFIntegral(p);
    break;
  case EKTKind::kDynamicGauss:
    CalculateDynKTLF(p, 0);
    break;
  case EKTKind::kDynamicLorentz:
    CalculateDynKTLF(p, 1);
    break;
  }
}

bool PKuboToyabeLF::Serves(EKTKind kind, const double* v) const
{
  double p[3];
  if (!TableParams(kind, v, p))
    return true;
  return p[0] == fPrevParam[0] && p[1] == fPrevParam[1] && p[2] == fPrevParam[2];
}

double PKuboToyabeLF::Value(EKTKind kind, const double* v, double t) const
{
  double p[3];
  if (!TableParams(kind, v, p)) {
    // the closed forms
    const double nu = v[0];
    if (nu == 0.0 && v[1] == 0.0 && (kind == EKTKind::kStaticGauss || kind == EKTKind::kStaticLorentz || v[2] == 0.0))
      return 1.0;
    if (kind == EKTKind::kDynamicGauss) {
      const double sigma = std::fabs(v[1]), gamma = std::fabs(v[2]);
      if (sigma < 1.0e-6)
        return 1.0;
      if (t < 0.0)
        return 0.0;
      const double w0 = kTwoPi * nu;
      const double w02 = w0 * w0, g2 = gamma * gamma;
      const double eg = std::exp(-gamma * t);
      const double sum = w02 + g2;
      return std::exp(
          -(2.0 * sigma * sigma / (sum * sum)) *
          (sum * gamma * t + (w02 - g2) * (1.0 - eg * std::cos(w0 * t)) - 2.0 * gamma * w0 * eg * std::sin(w0 * t)));
    }
    // dynamic Lorentzian
    if (t < 0.0)
      return 1.0;
    const double a = std::fabs(v[1]), gamma = std::fabs(v[2]);
    const double w0 = kTwoPi * nu;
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
  if (!Serves(kind, v)) {
    // tables of another parameter set: a table of our own
    PKuboToyabeLF own;
    own.Update(kind, v);
    return own.TableValue(kind, p, t);
  }
  return TableValue(kind, p, t);
}

void PKuboToyabeLF::ValueBlock(EKTKind kind, const double* v, const double* t, unsigned int n, double* out) const
{
  double p[3];
  if (!TableParams(kind, v, p) || !Serves(kind, v)) {
    for (unsigned int i = 0; i < n; ++i)
      out[i] = Value(kind, v, t[i]);
    return;
  }
  for (unsigned int i = 0; i < n; ++i)
    out[i] = TableValue(kind, p, t[i]);
}

double PKuboToyabeLF::TableValue(EKTKind kind, const double* p, double t) const
{
  switch (kind) {
  case EKTKind::kStaticGauss:
    return t < 0.0 ? 1.0 : StaticGaussLFValue(p[0], p[1], t);
  case EKTKind::kStaticLorentz:
    return t < 0.0 ? 1.0 : StaticLorentzLFValue(p[0], p[1], t);
  case EKTKind::kDynamicGauss:
    return t < 0.0 ? 0.0 : GetDynKTLFValue(t);
  case EKTKind::kDynamicLorentz:
    return t < 0.0 ? 1.0 : GetDynKTLFValue(t);
  }
  return 0.0;
}

// About 320 points per MHz, more for large widths; between 300 and 10^6.
// The bounds are applied before the conversion to an integer.
unsigned PKuboToyabeLF::DynKTLFPoints(const double* v, int tag)
{
  double n = std::trunc(320.0 * v[0]);
  const double w = v[1];
  if (std::fabs(w) > 0.1) {
    const double e = std::fabs((tag == 1 ? 2.0 : 1.7320508075688772) / w);
    n = std::max(n, std::trunc(500.0 / e));
  }
  if (!(n > 300.0))
    n = 300.0;
  if (n >= 1.0e6)
    n = 1.0e6;
  return static_cast<unsigned>(n);
}

void PKuboToyabeLF::CalculateDynKTLF(const double* v, int tag)
{
  const unsigned n = DynKTLFPoints(v, tag);
  ++fDynLFBuilds;
  const double nu = v[0], w = v[1], gamma = v[2];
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

  SolveStrongCollision(g, gamma * h, fDynLFFuncValue);
}

} // namespace theoryfcn
