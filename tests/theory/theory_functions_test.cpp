// The built-in formulas against values computed here from the physics, and
// the Kubo-Toyabe tables against an independent quadrature.
#include "PTheoryFunctions.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gsl/gsl_sf_dawson.h>
#include <gtest/gtest.h>

using namespace theoryfcn;

namespace
{

const double kPi = 3.14159265358979323846;
// Frequency in MHz to angular frequency, for times in microseconds.
double W(double nu)
{
  return 2.0 * kPi * nu;
}
double Rad(double deg)
{
  return deg * kPi / 180.0;
}

// The functions get par as a bare pointer without a length, so each row must list as many
// parameters as its function reads. A tol of 0 asks for exact equality.
struct Case {
  const char* name;
  std::function<double(const double*, double)> f;
  std::vector<double> par;
  double t;
  double expected;
  double tol;
};

} // namespace

TEST(TheoryFunctions, FormulasAgreeWithIndependentValues)
{
  // The formulas carry one third with these 15 digits. The row for strKT with beta < 0.1 expects
  // it exactly, where 1.0 / 3.0 would fail.
  const double c = 0.333333333333333;
  // The dynamic rows have hopping rate 1 and t = 1, so their decay factor exp(-1) appears as 1 /
  // e.
  const double e = std::exp(1.0);
  // Parameters are chosen so that the expected value can be worked out by hand. For spinGlass {1,
  // 2, 0.5} at t = 1, 4 * 1 * (1 - 0.5) * 1 / 2 = 1 and 0.5 * 1 * 1 = 0.5, which gives the roots
  // of 1 and 1.5. For abragam {1, 2}, -(1/4) * (exp(-2) - 1 + 2) is the exponent. In the
  // low-frequency rows sin(wt)/w becomes t, leaving 1 - 1 = 0; the 0.005 MHz row meets 1e-15 only
  // if that limit form is used.
  const Case cases[] = {
      {"simplExpo", SimpleExp, {0.5}, 1.0, std::exp(-0.5), 1e-15},
      {"generExpo beta 2", GeneralExp, {0.7, 2.0}, 1.5, std::exp(-1.05 * 1.05), 1e-15},
      {"generExpo negative base, beta 1.5", GeneralExp, {0.7, 1.5}, -1.0, 0.0, 0.0},
      {"generExpo negative base, beta 2", GeneralExp, {0.7, 2.0}, -1.0, std::exp(-0.49), 1e-15},
      {"simpleGss", SimpleGauss, {2.0}, 0.5, std::exp(-0.5), 1e-15},
      // static Gaussian KT: 1 at 0 (with c = 0.333333333333333), minimum
      // 1/3 - 4/3 e^{-3/2} at t = sqrt(3)/Delta, 1/3 at long times
      {"statGssKt t=0", StaticGaussKT, {1.3}, 0.0, 0.9999999999999989, 0.0},
      {"statGssKt minimum", StaticGaussKT, {1.3}, std::sqrt(3.0) / 1.3, 1.0 / 3.0 - 4.0 / 3.0 * std::exp(-1.5), 1e-14},
      {"statGssKt tail", StaticGaussKT, {1.3}, 50.0, 1.0 / 3.0, 1e-14},
      {"statExpKT t=0", StaticLorentzKT, {0.8}, 0.0, 0.9999999999999989, 0.0},
      {"statExpKT minimum at at=2", StaticLorentzKT, {0.8}, 2.5, 1.0 / 3.0 - 2.0 / 3.0 * std::exp(-2.0), 1e-14},
      {"combiLGKT pure Lorentz", CombiLGKT, {0.8, 0.0}, 2.5, 1.0 / 3.0 - 2.0 / 3.0 * std::exp(-2.0), 1e-14},
      {"combiLGKT pure Gauss",
       CombiLGKT,
       {0.0, 1.3},
       std::sqrt(3.0) / 1.3,
       1.0 / 3.0 - 4.0 / 3.0 * std::exp(-1.5),
       1e-14},
      {"strKT beta 1 is statExpKT", StrKT, {0.8, 1.0}, 2.5, 1.0 / 3.0 - 2.0 / 3.0 * std::exp(-2.0), 1e-14},
      {"strKT beta < 0.1", StrKT, {0.8, 0.05}, 3.0, c, 0.0},
      {"spinGlass t=0 (limit)", SpinGlass, {1.0, 2.0, 0.5}, 0.0, 3.0 * c, 1e-15},
      {"spinGlass zero rate (limit)", SpinGlass, {0.0, 2.0, 0.5}, 1.0, 3.0 * c, 1e-15},
      {"spinGlass q=1 is statExpKT", SpinGlass, {0.8, 2.0, 1.0}, 2.5, 1.0 / 3.0 - 2.0 / 3.0 * std::exp(-2.0), 1e-14},
      {"spinGlass",
       SpinGlass,
       {1.0, 2.0, 0.5},
       1.0,
       c * (std::exp(-1.0) + 2.0 * (1.0 - 0.5 / std::sqrt(1.5)) * std::exp(-std::sqrt(1.5))),
       1e-14},
      {"rdAnisoHf", RandomAnisotropicHyperfine, {2.0, 0.0}, 1.0, 0.0 + c * 0.5 * std::exp(-0.5), 1e-14},
      {"rdAnisoHf t=0", RandomAnisotropicHyperfine, {2.0, 1.0}, 0.0, 0.5, 1e-14},
      {"abragam", Abragam, {1.0, 2.0}, 1.0, std::exp(-0.25 * (std::exp(-2.0) + 1.0)), 1e-15},
      {"abragam no hopping (limit)", Abragam, {1.0, 0.0}, 2.0, std::exp(-2.0), 1e-15},
      {"TFieldCos", TFCos, {30.0, 1.5}, 0.2, std::cos(W(1.5) * 0.2 + Rad(30.0)), 1e-14},
      {"internFld",
       InternalField,
       {0.6, 10.0, 2.0, 0.5, 0.1},
       0.3,
       0.6 * std::cos(W(2.0) * 0.3 + Rad(10.0)) * std::exp(-0.15) + 0.4 * std::exp(-0.03),
       1e-14},
      {"internFldGK",
       InternalFieldGK,
       {0.6, 2.0, 0.5, 0.1, 1.0},
       0.3,
       0.6 * (std::cos(W(2.0) * 0.3) - 0.25 * 0.3 / W(2.0) * std::sin(W(2.0) * 0.3)) * std::exp(-0.5 * 0.25 * 0.09) +
           0.4 * std::exp(-0.03),
       1e-14},
      {"internFldGK low frequency", InternalFieldGK, {1.0, 0.0, 1.0, 0.1, 1.0}, 1.0, 0.0, 1e-15},
      {"internFldLL",
       InternalFieldLL,
       {0.6, 2.0, 0.5, 0.1, 1.0},
       0.3,
       0.6 * (std::cos(W(2.0) * 0.3) - 0.5 / W(2.0) * std::sin(W(2.0) * 0.3)) * std::exp(-0.15) + 0.4 * std::exp(-0.03),
       1e-14},
      {"internFldLL low frequency", InternalFieldLL, {1.0, 0.005, 1.0, 0.1, 1.0}, 1.0, 0.0, 1e-15},
      // J0 at its first zero 2.404825557695773
      {"bessel zero", Bessel, {0.0, 2.404825557695773 / W(1.0)}, 1.0, 0.0, 1e-14},
      {"bessel", Bessel, {90.0, 0.0}, 1.0, std::cyl_bessel_j(0.0, kPi / 2.0), 1e-14},
      {"internBsl", InternalBessel, {0.5, 0.0, 0.0, 1.0, 2.0}, 1.0, 0.5 * std::exp(-1.0) + 0.5 * std::exp(-2.0), 1e-14},
      {"skewedGss equal rates",
       SkewedGauss,
       {20.0, 1.0, 0.7, 0.7},
       0.8,
       std::cos(W(1.0) * 0.8 + Rad(20.0)) * std::exp(-0.5 * 0.49 * 0.64),
       1e-12},
      {"skewedGss both rates 0", SkewedGauss, {20.0, 1.0, 0.0, 0.0}, 0.8, std::cos(W(1.0) * 0.8 + Rad(20.0)), 1e-15},
      // e^{-z^2} M(1/2, 3/2, z^2) z 2/sqrt(pi) = (2/sqrt(pi)) D(z), D Dawson's integral
      {"skewedGss",
       SkewedGauss,
       {20.0, 1.0, 0.5, 1.5},
       0.8,
       std::cos(W(1.0) * 0.8 + Rad(20.0)) *
               (0.75 * std::exp(-0.5 * 2.25 * 0.64) + 0.25 * std::exp(-0.5 * 0.25 * 0.64)) +
           std::sin(W(1.0) * 0.8 + Rad(20.0)) * 2.0 / std::sqrt(kPi) *
               (0.25 * gsl_sf_dawson(0.4 / std::sqrt(2.0)) - 0.75 * gsl_sf_dawson(1.2 / std::sqrt(2.0))),
       1e-10},
      {"skewedGss beyond cut-off",
       SkewedGauss,
       {0.0, 1.0, 40.0, 40.0},
       1.0,
       std::cos(W(1.0)) * std::exp(-800.0),
       1e-300},
      {"staticNKZF R=0 is statGssKt",
       StaticNKZF,
       {1.3, 0.0},
       std::sqrt(3.0) / 1.3,
       c + 2.0 / 3.0 * (1.0 - 3.0) * std::exp(-1.5),
       1e-14},
      {"staticNKZF", StaticNKZF, {1.0, 1.0}, 1.0, c + 2.0 / 3.0 * std::pow(0.5, 1.5) * 0.5 * std::exp(-0.25), 1e-14},
      {"staticNKTF", StaticNKTF, {0.0, 0.0, 1.0, 1.0}, 1.0, std::sqrt(0.5) * std::exp(-0.25), 1e-14},
      {"dynamicNKZF static limit", DynamicNKZF, {1.0, 0.0, 0.0}, 2.0, std::exp(-4.0), 1e-14},
      {"dynamicNKZF",
       DynamicNKZF,
       {1.0, 1.0, 1.0},
       1.0,
       1.0 / std::sqrt(1.0 + 4.0 / e) * std::exp(-2.0 / e / (1.0 + 4.0 / e)),
       1e-14},
      {"dynamicNKTF",
       DynamicNKTF,
       {0.0, 0.0, 1.0, 1.0, 1.0},
       1.0,
       1.0 / std::sqrt(1.0 + 2.0 / e) * std::exp(-1.0 / e / (1.0 + 2.0 / e)),
       1e-14},
      {"muMinusExpTF",
       MuMinusExpTF,
       {100.0, 2.0, 0.3, 0.5, 0.0, 0.0},
       1.0,
       100.0 * std::exp(-0.5) * (1.0 + 0.3 * std::exp(-0.5)),
       1e-12},
  };
  for (const auto& cs : cases) {
    const double got = cs.f(cs.par.data(), cs.t);
    // Several rows sit where the plain formula would be 0/0, such as zero time, rate or hopping;
    // this check names a NaN as such.
    EXPECT_FALSE(std::isnan(got)) << cs.name;
    // Exact comparison suits results that are a fixed constant or a plain 0; the other rows allow
    // for rounding.
    if (cs.tol == 0.0)
      EXPECT_EQ(got, cs.expected) << cs.name;
    else
      EXPECT_NEAR(got, cs.expected, cs.tol) << cs.name;
  }
}

// With x = Delta * t the slope is proportional to x * (x * x - 3) * exp(-x * x / 2), which
// vanishes at x = sqrt(3). One percent to either side the function is higher by about 1.3e-4, far
// more than rounding, whatever Delta is.
TEST(TheoryFunctions, StaticGaussKTMinimumLiesAtSqrt3OverDelta)
{
  const double delta[] = {0.3, 1.0, 4.5};
  for (double d : delta) {
    const double tm = std::sqrt(3.0) / d;
    const double v = StaticGaussKT(&d, tm);
    EXPECT_LT(v, StaticGaussKT(&d, tm * 0.99));
    EXPECT_LT(v, StaticGaussKT(&d, tm * 1.01));
  }
}

TEST(TheoryFunctions, Polynom)
{
  // The first entry is the time shift and the count includes it, so the coefficients start at
  // p[1]. At t = 1.5 the shifted time is 1 and the sum is 1 + 2 + 3 = 6.
  const double p[] = {0.5, 1.0, 2.0, 3.0};
  EXPECT_EQ(Polynom(p, 1, 2.0), 0.0);                    // only the time shift
  EXPECT_DOUBLE_EQ(Polynom(p, 3, 2.0), 1.0 + 2.0 * 1.5); // ts, 1, 2
  EXPECT_DOUBLE_EQ(Polynom(p, 4, 0.5), 1.0);             // pow(0, 0) = 1
  EXPECT_DOUBLE_EQ(Polynom(p, 4, 1.5), 1.0 + 2.0 + 3.0);
}

namespace
{

// Hayano's longitudinal-field Gaussian KT by composite Simpson quadrature.
double GaussLF(double nu, double s, double t)
{
  // The closed part divides by w squared and the integral term by w cubed, so nu must not be 0.
  const double w = W(nu);
  // Simpson's rule needs an even number of intervals; the weights then run 1, 4, 2, ..., 4, 1,
  // with 4 on the odd points.
  const int n = 20000;
  const double h = t / n;
  double sum = 0.0;
  for (int i = 0; i <= n; ++i) {
    const double x = i * h;
    const double f = std::exp(-0.5 * s * s * x * x) * std::sin(w * x);
    sum += (i == 0 || i == n) ? f : (i % 2 ? 4.0 * f : 2.0 * f);
  }
  const double integral = sum * h / 3.0;
  return 1.0 - 2.0 * s * s / (w * w) * (1.0 - std::exp(-0.5 * s * s * t * t) * std::cos(w * t)) +
         2.0 * std::pow(s, 4) / std::pow(w, 3) * integral;
}

// Lorentzian longitudinal-field KT (Uemura) by Simpson quadrature.
double LorentzLF(double nu, double a, double t)
{
  const double w = W(nu);
  const int n = 20000;
  const double h = t / n;
  // The integrand is exp(-a x) times sin(wx)/(wx). At x = 0 the quotient is 0/0, so its limit 1 is
  // given there.
  auto f = [&](double x) { return x == 0.0 ? 1.0 : std::exp(-a * x) * std::sin(w * x) / (w * x); };
  double sum = 0.0;
  for (int i = 0; i <= n; ++i)
    sum += (i == 0 || i == n) ? f(i * h) : (i % 2 ? 4.0 : 2.0) * f(i * h);
  const double integral = sum * h / 3.0;
  const double x = w * t;
  // Spherical Bessel functions of order 0 and 1 at w * t. Both divide by x, so this reference
  // needs nu and t other than 0.
  const double j0 = std::sin(x) / x, j1 = (std::sin(x) - x * std::cos(x)) / (x * x);
  return 1.0 - a / w * j1 * std::exp(-a * t) - a * a / (w * w) * (j0 * std::exp(-a * t) - 1.0) -
         a * (1.0 + a * a / (w * w)) * integral;
}

} // namespace

TEST(KuboToyabeLF, StaticTablesAgreeWithQuadrature)
{
  // Field, width and time. The largest ratio of width to field is 5 (1.0 over 0.2) and no field is
  // below 0.02, so the Gaussian values come from the table and not from the zero-field form.
  struct {
    double nu, w, t;
  } pts[] = {{0.5, 1.0, 0.7}, {0.5, 1.0, 3.0}, {0.2, 1.0, 5.0}, {2.0, 3.0, 1.1}, {0.1, 0.3, 8.0}};
  for (const auto& p : pts) {
    // New objects for each point, one per line shape, so that no value can come from a table left
    // by another point.
    PKuboToyabeLF g, l;
    const double v[2] = {p.nu, p.w};
    EXPECT_NEAR(g.StaticGaussKTLF(v, p.t), GaussLF(p.nu, p.w, p.t), 1e-6) << p.nu << " " << p.w << " " << p.t;
    EXPECT_NEAR(l.StaticLorentzKTLF(v, p.t), LorentzLF(p.nu, p.w, p.t), 1e-6) << p.nu << " " << p.w << " " << p.t;
  }
}

TEST(KuboToyabeLF, LimitsAndEdges)
{
  PKuboToyabeLF kt;
  const double c = 0.333333333333333;
  // below 0.02 MHz, or sigma/nu beyond 79.5775: zero-field form, no table
  const double lowNu[2] = {0.01, 1.3};
  // The zero-field function takes the width as its first parameter, hence the pointer to the
  // second entry. The ratio here is 1.3 / 0.01 = 130.
  EXPECT_DOUBLE_EQ(kt.StaticGaussKTLF(lowNu, 1.0), StaticGaussKT(&lowNu[1], 1.0));
  // The field is above 0.02 MHz, so the ratio alone decides: 8 / 0.1 = 80, just beyond 79.5775.
  const double ratio[2] = {0.1, 8.0};
  EXPECT_DOUBLE_EQ(kt.StaticGaussKTLF(ratio, 1.0), StaticGaussKT(&ratio[1], 1.0));
  EXPECT_EQ(kt.GetLFIntegralBuilds(), 0u); // both ratios beyond the limit: no table
  const double lowNu2[2] = {0.01, 0.5};    // ratio 50: a table, but the zero-field form is read
  EXPECT_DOUBLE_EQ(kt.StaticGaussKTLF(lowNu2, 1.0), StaticGaussKT(&lowNu2[1], 1.0));
  EXPECT_EQ(kt.GetLFIntegralBuilds(), 1u);
  const double lz[2] = {0.01, 0.8};
  // Width times time is 0.8 * 2.5 = 2, which makes the zero-field form c * (1 + 2 * (1 - 2) *
  // exp(-2)).
  EXPECT_DOUBLE_EQ(kt.StaticLorentzKTLF(lz, 2.5), c * (1.0 + 2.0 * (1.0 - 2.0) * std::exp(-2.0)));
  // before the time shift
  const double v2[2] = {1.0, 1.0}, v3[3] = {1.0, 1.0, 1.0};
  // Separate objects, so that each early return is met with no table built. For a negative time
  // the dynamic Gaussian gives 0 and the other three give 1.
  PKuboToyabeLF a, b, d, e;
  EXPECT_EQ(a.StaticGaussKTLF(v2, -0.1), 1.0);
  EXPECT_EQ(b.StaticLorentzKTLF(v2, -0.1), 1.0);
  EXPECT_EQ(d.DynamicGaussKTLF(v3, -0.1), 0.0);
  EXPECT_EQ(e.DynamicLorentzKTLF(v3, -0.1), 1.0);
  // zero parameters, tiny width
  const double zero[3] = {0.0, 0.0, 0.0}, tiny[3] = {1.0, 1e-7, 0.5};
  EXPECT_EQ(a.StaticGaussKTLF(zero, 1.0), 1.0);
  // A width of 1e-7 counts as no width: the value stays exactly 1 at any of the tested times,
  // although field and hopping are not 0.
  EXPECT_EQ(d.DynamicGaussKTLF(tiny, 0.3), 1.0);
  EXPECT_EQ(d.DynamicGaussKTLF(tiny, 7.0), 1.0);
  // an empty table reads as 0, beyond the end as its last value
  PKuboToyabeLF empty;
  EXPECT_EQ(empty.GetLFIntegralValue(1.0), 0.0);
  EXPECT_EQ(empty.GetDynKTLFValue(1.0), 0.0);
  // Fills the table that the next three checks read directly.
  a.StaticGaussKTLF(v2, 1.0);
  EXPECT_EQ(a.GetLFIntegralValue(1e6), a.GetLFIntegral().back());
  // 1e300 over the sampling time fits no integer type, so the range has to be checked before the
  // time becomes an index.
  EXPECT_EQ(a.GetLFIntegralValue(1e300), a.GetLFIntegral().back());
  // The table covers times up to about 20, with at most two steps of excess.
  EXPECT_LE(a.GetLFIntegral().size() * a.GetSamplingTime(), 20.0 + 2 * a.GetSamplingTime());
}

TEST(KuboToyabeLF, TablesAreRebuiltOnlyWhenParametersChange)
{
  PKuboToyabeLF s;
  // The time is not part of what identifies a table: three times, near and far, share one build.
  const double v[2] = {0.5, 1.0};
  s.StaticGaussKTLF(v, 0.1);
  s.StaticGaussKTLF(v, 0.2);
  s.StaticGaussKTLF(v, 7.0);
  EXPECT_EQ(s.GetLFIntegralBuilds(), 1u);
  // A change of 1e-7 in the width must already rebuild. A fit takes derivatives from small
  // parameter steps, and a stale table would make them 0.
  const double v2[2] = {0.5, 1.0000001};
  s.StaticGaussKTLF(v2, 0.1);
  EXPECT_EQ(s.GetLFIntegralBuilds(), 2u);

  PKuboToyabeLF d;
  const double p[3] = {1.0, 0.5, 0.5};
  for (int i = 0; i < 10; ++i)
    d.DynamicLorentzKTLF(p, 0.1 * i);
  EXPECT_EQ(d.GetDynLFBuilds(), 1u);
  // Only the hopping rate differs, so it must count as a table parameter too.
  const double p2[3] = {1.0, 0.5, 0.6};
  d.DynamicLorentzKTLF(p2, 0.1);
  EXPECT_EQ(d.GetDynLFBuilds(), 2u);
  // fast fluctuations: closed form, no table
  PKuboToyabeLF f;
  // Hopping over width is 3 / 0.5 = 6, above the ratio of 5 up to which the table is used.
  const double fast[3] = {0.1, 0.5, 3.0};
  f.DynamicLorentzKTLF(fast, 1.0);
  f.DynamicGaussKTLF(fast, 1.0);
  EXPECT_EQ(f.GetDynLFBuilds(), 0u);
}

// The block form gives the bits of the point form: with the table of the
// parameters, with a table of others, and in the closed forms.
TEST(KuboToyabeLF, BlockValuesAreThePointValues)
{
  using theoryfcn::EKTKind;
  // The static kinds need only field and width; their third entry is a filler of 0.
  struct Case {
    EKTKind kind;
    double v[3];
  };
  const Case cases[] = {
      {EKTKind::kStaticGauss, {0.5, 1.0, 0.0}},    {EKTKind::kStaticLorentz, {0.5, 1.0, 0.0}},
      {EKTKind::kDynamicGauss, {1.0, 0.5, 0.25}},  {EKTKind::kDynamicLorentz, {0.05, 0.5, 0.25}},
      {EKTKind::kDynamicLorentz, {0.1, 0.5, 3.0}}, // fast fluctuations: closed form
      {EKTKind::kStaticGauss, {0.0, 0.0, 0.0}},    // no field, no width
  };
  std::vector<double> all, few; // a table of other parameters is built for each point: few points
  // The condition picks the vector to append to. The three negative times and 0, 50, ..., 250 go
  // to few, which makes 9 points; the other 294 go to all.
  for (int i = -3; i < 300; ++i)
    (i % 50 == 0 || i < 0 ? few : all).push_back(0.037 * i);
  for (const Case& c : cases) {
    for (const bool own : {true, false}) {
      const std::vector<double>& t = own ? all : few;
      const unsigned int n = static_cast<unsigned int>(t.size());
      PKuboToyabeLF kt;
      // Scaled parameters give a table that does not belong to c.v. In the all-zero row they stay
      // 0, so both passes use the same parameters there.
      const double other[3] = {c.v[0] * 1.5, c.v[1] * 0.7, c.v[2] * 1.2};
      kt.Update(c.kind, own ? c.v : other);
      std::vector<double> block(n);
      // The block is computed before any call of Value, so it cannot profit from a table that
      // Value has built for c.v.
      kt.ValueBlock(c.kind, c.v, t.data(), n, block.data());
      for (unsigned int i = 0; i < n; ++i)
        ASSERT_EQ(block[i], kt.Value(c.kind, c.v, t[i])) << static_cast<int>(c.kind) << " own=" << own << " t=" << t[i];
    }
  }
}

TEST(KuboToyabeLF, DynamicTableSize)
{
  // On a grid of 20/N, 320 points are 16 per period at 1 MHz. At 0.5 MHz the same density would
  // need only 160, and the table gets 300, the size that a negative field below gives as well.
  PKuboToyabeLF a, b;
  const double p1[3] = {1.0, 0.05, 0.1}, p2[3] = {0.5, 0.05, 0.1};
  a.DynamicGaussKTLF(p1, 1.0);
  b.DynamicGaussKTLF(p2, 1.0);
  EXPECT_EQ(a.GetDynLFFuncValue().size(), 320u);
  EXPECT_EQ(b.GetDynLFFuncValue().size(), 300u);
  // Both ends of the size are bounded: senseless negative input still yields a usable table, and
  // huge values cannot demand unlimited memory or overflow the count.
  const double neg[3] = {-5.0, 0.0, 0.0}, huge[3] = {1e12, 1e15, 0.0};
  EXPECT_EQ(PKuboToyabeLF::DynKTLFPoints(neg, 0), 300u);
  EXPECT_EQ(PKuboToyabeLF::DynKTLFPoints(huge, 1), 1000000u);
  const double wide[3] = {0.1, 4.0, 0.0};
  EXPECT_EQ(PKuboToyabeLF::DynKTLFPoints(wide, 1), 1000u); // 500/(2/4)
}

TEST(KuboToyabeLF, DynamicFunctionsAgreeWithTheirLimits)
{
  // no hopping: the dynamic function is the static one
  PKuboToyabeLF d, s;
  // With hopping 0 the collision integral drops out. The tolerance of 2e-3 leaves room for the
  // table's grid.
  const double p[3] = {0.3, 0.8, 0.0};
  for (double t : {0.5, 2.0, 6.0})
    EXPECT_NEAR(d.DynamicGaussKTLF(p, t), s.StaticGaussKTLF(p, t), 2e-3) << t;
  // zero field, fast hopping (just inside the table range): motional
  // narrowing, close to the Abragam form (the table's grid of 20/N is
  // coarse here: Gamma h = 0.3)
  PKuboToyabeLF z;
  const double q[3] = {0.0, 1.0, 4.5};
  for (double t : {0.5, 1.0, 3.0}) {
    const double x = 4.5 * t;
    // The factor 2 stands for the two field components across the spin that relax it in zero
    // field. For short times the exponent tends to -t * t, as the static function with width 1
    // also starts.
    const double abragam = std::exp(-2.0 / (4.5 * 4.5) * (std::exp(-x) - 1.0 + x));
    EXPECT_NEAR(z.DynamicGaussKTLF(q, t), abragam, 0.05) << t;
  }
  // Lorentzian, no hopping, in the table range
  PKuboToyabeLF dl, sl;
  const double r[3] = {0.1, 0.5, 0.0};
  for (double t : {0.5, 2.0, 6.0})
    EXPECT_NEAR(dl.DynamicLorentzKTLF(r, t), sl.StaticLorentzKTLF(r, t), 2e-3) << t;
}

TEST(KuboToyabeLF, FastStrongCollisionSolverAgreesWithDirectSums)
{
  // sizes below, at and above the direct limit, and not powers of two
  for (std::size_t n : {300u, 8192u, 8193u, 20000u, 33000u}) {
    std::vector<double> g(n);
    // The same range of 20 is divided more finely as n grows, so the solvers get the same curve at
    // each size.
    const double h = 20.0 / n;
    for (std::size_t i = 0; i < n; ++i) {
      const double t = i * h;
      const double s = 1.3 * 1.3 * t * t;
      // The static zero-field function of width 1.3, damped by exp(-0.8 t): the chance that no
      // collision has happened yet at rate 0.8.
      g[i] = (0.333333333333333 + 2.0 / 3.0 * (1.0 - s) * std::exp(-0.5 * s)) * std::exp(-0.8 * t);
    }
    std::vector<double> fast, direct;
    // The solvers take the collision rate times the step. It must use the same 0.8 as the damping
    // in g.
    SolveStrongCollision(g, 0.8 * h, fast);
    SolveStrongCollisionDirect(g, 0.8 * h, direct);
    ASSERT_EQ(fast.size(), n);
    // The largest deviation over the whole grid counts, because each value depends on the earlier
    // ones and an error can grow along the way.
    double maxDiff = 0.0;
    for (std::size_t i = 0; i < n; ++i)
      maxDiff = std::max(maxDiff, std::fabs(fast[i] - direct[i]));
    EXPECT_LT(maxDiff, 1e-11) << n;
  }
}

// The strong-collision model in the Laplace domain: with g0 the static
// function, the dynamic one has the transform G(s) = g0(s + Gamma) /
// (1 - Gamma g0(s + Gamma)). Both sides by independent quadratures.
TEST(KuboToyabeLF, DynamicTableSatisfiesTheStrongCollisionTransform)
{
  const double sigma = 20.0, gamma = 20.0; // table path (Gamma/sigma <= 5), zero field
  PKuboToyabeLF kt;
  const double v[3] = {0.0, sigma, gamma};
  // The value at t = 0 is not used; the call is there to build the table.
  kt.DynamicGaussKTLF(v, 0.0);
  // More than 5000 points mean a step below 0.004 and a hopping rate times step below 0.08, fine
  // enough for the 2e-3 asked for below.
  ASSERT_GT(kt.GetDynLFFuncValue().size(), 5000u);
  // Simpson quadrature cut off at tEnd, so exp(-p * tEnd) has to be negligible for the p passed
  // in.
  auto laplace = [](const std::function<double(double)>& f, double p, double tEnd) {
    const int n = 200000;
    const double h = tEnd / n;
    double sum = 0.0;
    for (int i = 0; i <= n; ++i) {
      const double t = i * h;
      const double w = (i == 0 || i == n) ? 1.0 : (i % 2 ? 4.0 : 2.0);
      sum += w * std::exp(-p * t) * f(t);
    }
    return sum * h / 3.0;
  };
  auto staticKT = [sigma](double t) {
    const double d = sigma * sigma * t * t;
    return 1.0 / 3.0 + 2.0 / 3.0 * (1.0 - d) * std::exp(-0.5 * d);
  };
  for (double s : {5.0, 10.0, 20.0}) {
    // The smallest s + gamma is 25, so at the cut-off of 2 the weight has fallen to exp(-50).
    const double g0 = laplace(staticKT, s + gamma, 2.0);
    // The denominator stays positive: |g0(t)| is at most 1, so gamma times its transform is at
    // most gamma / (s + gamma), which is 0.8 for s = 5.
    const double expected = g0 / (1.0 - gamma * g0);
    // Ends at 19.9 to stay inside the table, which would otherwise repeat its last value; at s = 5
    // the weight there is only exp(-99.5).
    const double table = laplace([&kt](double t) { return kt.GetDynKTLFValue(t); }, s, 19.9);
    EXPECT_NEAR(table / expected, 1.0, 2e-3) << s;
  }
}
