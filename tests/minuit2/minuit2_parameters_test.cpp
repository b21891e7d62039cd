// Parameters, limit transforms, states, covariance handling and strategies.
#include <gtest/gtest.h>

#include <cmath>

#include "Minuit2/MnMachinePrecision.h"
#include "Minuit2/MnStrategy.h"
#include "Minuit2/MnUserParameterState.h"
#include "Minuit2/MnUserParameters.h"

using namespace mn2;

TEST(Minuit2Precision, MatchesTheOracleBuild)
{
  const MnMachinePrecision p;
  EXPECT_DOUBLE_EQ(p.Eps(), 8.881784197001252e-16);
  EXPECT_DOUBLE_EQ(p.Eps2(), 5.960464477539063e-08);
}

TEST(Minuit2Strategy, TableOfSettings)
{
  struct Row {
    unsigned int s, gcyc;
    double gstp, gtol;
    unsigned int hcyc;
    double hstp, hg2;
    unsigned int hgcyc;
  };
  const Row rows[] = {{0, 2, 0.5, 0.1, 3, 0.5, 0.1, 1},
                      {1, 3, 0.3, 0.05, 5, 0.3, 0.05, 2},
                      {2, 5, 0.1, 0.02, 7, 0.1, 0.02, 6},
                      {3, 5, 0.1, 0.02, 7, 0.1, 0.02, 6}};
  for (const Row& r : rows) {
    const MnStrategy s(r.s);
    SCOPED_TRACE(r.s);
    EXPECT_EQ(s.GradientNCycles(), r.gcyc);
    EXPECT_DOUBLE_EQ(s.GradientStepTolerance(), r.gstp);
    EXPECT_DOUBLE_EQ(s.GradientTolerance(), r.gtol);
    EXPECT_EQ(s.HessianNCycles(), r.hcyc);
    EXPECT_DOUBLE_EQ(s.HessianStepTolerance(), r.hstp);
    EXPECT_DOUBLE_EQ(s.HessianG2Tolerance(), r.hg2);
    EXPECT_EQ(s.HessianGradientNCycles(), r.hgcyc);
  }
  EXPECT_EQ(MnStrategy().Strategy(), 1u);
}

namespace
{
struct LimitCase {
  const char* what;
  bool lower, upper;
  double low, up, value;
};
MnUserParameters Make(const LimitCase& c)
{
  MnUserParameters p;
  if (c.lower && c.upper)
    p.Add("a", c.value, 0.1, c.low, c.up);
  else {
    p.Add("a", c.value, 0.1);
    if (c.upper)
      p.SetUpperLimit(0u, c.up);
    if (c.lower)
      p.SetLowerLimit(0u, c.low);
  }
  return p;
}
} // namespace

TEST(Minuit2Transform, RoundTripDerivativeAndErrorPerLimitKind)
{
  const LimitCase cases[] = {{"both", true, true, 0., 5., 2.3},
                             {"both, near lower", true, true, -1., 1., -0.97},
                             {"lower only", true, false, 1., 0., 3.7},
                             {"upper only", false, true, 0., 2., -4.},
                             {"none", false, false, 0., 0., 12.5}};
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.what);
    const MnUserParameters p = Make(c);
    const MnUserTransformation& t = p.Trafo();
    const double xi = t.Ext2int(0, c.value);
    EXPECT_NEAR(t.Int2ext(0, xi), c.value, 1e-12 * (1. + std::fabs(c.value)));
    const double h = 1e-6;
    const double num = (t.Int2ext(0, xi + h) - t.Int2ext(0, xi - h)) / (2. * h);
    EXPECT_NEAR(t.DInt2Ext(0, xi), num, 1e-6 * (1. + std::fabs(num)));
    const double d = 1e-5;
    EXPECT_NEAR(t.Int2extError(0, xi, d), std::fabs(num) * d, 1e-3 * std::fabs(num) * d);
    // every internal value maps inside the limits
    for (double v : {-1e3, -3., 0., 0.7, 40.}) {
      const double e = t.Int2ext(0, v);
      if (c.lower) {
        EXPECT_GE(e, c.low);
      }
      if (c.upper) {
        EXPECT_LE(e, c.up);
      }
    }
  }
}

// Two-sided limits far from the value (counts within +-1e12, an asymmetry
// within +-1234567890.12): the transform resolves far less than the
// parameter's step, so a round trip and the difference quotient over a
// step the minimiser takes agree with the value and the derivative.
TEST(Minuit2Transform, WideTwoSidedLimitsResolveTheParametersSteps)
{
  const struct {
    const char* what;
    double low, up, value, step; // step: external size of the internal step
  } cases[] = {{"+-1e12", -1e12, 1e12, 1094., 0.1},
               {"+-1234567890.12", -1234567890.12, 1234567890.12, 0.2, 1e-4},
               {"+-9876543210", -9876543210., 9876543210., 0.35, 1e-4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MnUserParameters p;
    p.Add("a", c.value, 0.1, c.low, c.up);
    const MnUserTransformation& t = p.Trafo();
    const double xi = t.Ext2int(0, c.value);
    EXPECT_NEAR(t.Int2ext(0, xi), c.value, 1e-18 * (c.up - c.low));
    const double d = t.DInt2Ext(0, xi);
    const double h = c.step / d;
    EXPECT_NEAR((t.Int2ext(0, xi + h) - t.Int2ext(0, xi - h)) / (2. * h), d, 1e-5 * d);
    EXPECT_NEAR(t.Int2extError(0, xi, h), c.step, 1e-5 * c.step);
  }
}

TEST(Minuit2Transform, ValuesAtOrOutsideLimits)
{
  MnUserParameters p;
  p.Add("both", 0., 0.1, 0., 5.);
  p.Add("low", 0.5, 0.1);
  p.SetLowerLimit(1u, 1.);
  const MnUserTransformation& t = p.Trafo();
  // a value on a two-sided limit moves inside by about (b - a) 16 eps2 / 2
  EXPECT_NEAR(t.Int2ext(0, t.Ext2int(0, 0.)), 4.77e-6, 0.01e-6);
  EXPECT_NEAR(t.Int2ext(0, t.Ext2int(0, 7.)), 5. - 4.77e-6, 0.01e-6);
  // below a one-sided limit: internal 0, i.e. the limit itself
  EXPECT_EQ(t.Ext2int(1, 0.5), 0.);
  EXPECT_DOUBLE_EQ(t.Int2ext(1, 0.), 1.);
  // an error larger than 1 internal unit covers the whole two-sided range
  EXPECT_DOUBLE_EQ(t.Int2extError(0, 0., 2.), 0.5 * (5. + std::fabs(t.Int2ext(0, -2.) - t.Int2ext(0, 0.))));
}

TEST(Minuit2Parameters, AddFixReleaseConstantsAndLookups)
{
  MnUserParameters p;
  EXPECT_TRUE(p.Add("a", 1., 0.1));
  EXPECT_TRUE(p.Add("c", 3.)); // constant
  EXPECT_TRUE(p.Add("b", 2., 0.2, -1., 4.));
  EXPECT_FALSE(p.Add("a", 9., 0.9)); // duplicate: refused, first kept
  EXPECT_EQ(p.NParameters(), 3u);
  EXPECT_DOUBLE_EQ(p.Value("a"), 1.);
  EXPECT_EQ(p.VariableParameters(), 2u);
  EXPECT_TRUE(p.Parameter(1).IsConst());
  p.Release(1u); // a constant never becomes free
  EXPECT_EQ(p.VariableParameters(), 2u);
  p.Fix("a");
  EXPECT_EQ(p.VariableParameters(), 1u);
  EXPECT_EQ(p.Trafo().ExtOfInt(0), 2u);
  p.Release(0u);
  EXPECT_EQ(p.Trafo().ExtOfInt(0), 0u); // sorted again
  EXPECT_EQ(p.Trafo().IntOfExt(2), 1);
  EXPECT_EQ(p.Trafo().IntOfExt(1), -1);
  // unknown names and indices: no crash, neutral answers
  EXPECT_EQ(p.Index("nope"), -1);
  EXPECT_EQ(p.Value("nope"), 0.);
  EXPECT_EQ(p.Error(17u), 0.);
  p.Fix(17u);
  p.SetValue("nope", 1.);
  EXPECT_EQ(p.NParameters(), 3u);
  // upper limit clears the lower one and the other way round
  p.SetUpperLimit(2u, 3.);
  EXPECT_FALSE(p.Parameter(2).HasLowerLimit());
  p.SetLowerLimit(2u, -3.);
  EXPECT_FALSE(p.Parameter(2).HasUpperLimit());
  EXPECT_TRUE(p.Parameter(2).HasLowerLimit());
}

TEST(Minuit2State, SetValueAndLimitsUpdateTheInternalValue)
{
  MnUserParameterState st;
  st.Add("x", 2., 0.5);
  st.Add("y", 0.3, 0.1, 0., 1.);
  EXPECT_DOUBLE_EQ(st.IntParameters()[0], 2.);
  EXPECT_DOUBLE_EQ(st.Int2ext(1, st.IntParameters()[1]), 0.3);
  st.SetValue(1u, 0.8);
  EXPECT_NEAR(st.Int2ext(1, st.IntParameters()[1]), 0.8, 1e-14);
  // limits around the current value: the internal value follows
  st.SetLimits(0u, 0., 10.);
  EXPECT_NEAR(st.Int2ext(0, st.IntParameters()[0]), 2., 1e-12);
  // value outside the new limits: the internal value goes to limit + 0.1 error
  st.SetLimits(0u, 5., 10.);
  EXPECT_NEAR(st.Int2ext(0, st.IntParameters()[0]), 5.05, 1e-9);
  EXPECT_DOUBLE_EQ(st.Value(0u), 2.); // the external value is kept (set it again)
  st.SetValue(0u, 6.);
  EXPECT_NEAR(st.Int2ext(0, st.IntParameters()[0]), 6., 1e-12);
  st.RemoveLimits(0u);
  EXPECT_DOUBLE_EQ(st.IntParameters()[0], 6.);
}

TEST(Minuit2State, FixReducesTheCovarianceToTheConditionalOne)
{
  MnUserParameters p;
  p.Add("a", 0., 1.);
  p.Add("b", 0., 1.);
  p.Add("c", 0., 1.);
  MnUserCovariance cov(3);
  cov(0, 0) = 4.;
  cov(1, 0) = 2.;
  cov(1, 1) = 3.;
  cov(2, 2) = 1.;
  MnUserParameterState st(p, cov);
  ASSERT_TRUE(st.HasCovariance());
  ASSERT_TRUE(st.HasGlobalCC());
  EXPECT_NEAR(st.GlobalCC().GlobalCC()[0], 2. / std::sqrt(12.), 1e-12);
  EXPECT_NEAR(st.GlobalCC().GlobalCC()[2], 0., 1e-12);
  st.Fix(1u);
  ASSERT_TRUE(st.HasCovariance());
  ASSERT_EQ(st.Covariance().Nrow(), 2u);
  EXPECT_NEAR(st.Covariance()(0, 0), 4. - 4. / 3., 1e-12);
  EXPECT_NEAR(st.Covariance()(1, 1), 1., 1e-12);
  EXPECT_NEAR(st.Covariance()(1, 0), 0., 1e-12);
  // releasing changes the free set: the covariance is gone
  st.Release(1u);
  EXPECT_FALSE(st.HasCovariance());
  EXPECT_EQ(st.CovarianceStatus(), -1);
  EXPECT_EQ(st.VariableParameters(), 3u);
  EXPECT_EQ(st.IntParameters().size(), 3u);
}

TEST(Minuit2State, BadIndicesAndNamesDoNotCrash)
{
  MnUserParameterState st;
  st.Add("x", 1., 0.1);
  st.Fix(5u);
  st.Release(5u);
  st.SetValue(5u, 1.);
  st.SetLimits(5u, 0., 1.);
  st.SetValue("none", 2.);
  EXPECT_EQ(st.Value(5u), 0.);
  EXPECT_EQ(st.Error("none"), 0.);
  EXPECT_EQ(st.NParameters(), 1u);
  EXPECT_DOUBLE_EQ(st.Value(0u), 1.);
}

// ---- matrix helpers of the engine (white box) ----------------------------

#include "MnEngine.h"

TEST(Minuit2Matrix, EigenvaluesOfKnownMatrices)
{
  // second-difference matrix: eigenvalues 2 - 2 cos(k pi / (n + 1))
  const unsigned int n = 7;
  MnSymMatrix lap(n);
  for (unsigned int i = 0; i < n; ++i) {
    lap(i, i) = 2.;
    if (i + 1 < n)
      lap.Set(i, i + 1, -1.);
  }
  const std::vector<double> ev = detail::Eigenvalues(lap);
  ASSERT_EQ(ev.size(), n);
  for (unsigned int k = 1; k <= n; ++k)
    EXPECT_NEAR(ev[k - 1], 2. - 2. * std::cos(k * M_PI / (n + 1)), 1e-12);
  MnSymMatrix two(2);
  two(0, 0) = 1.;
  two(1, 1) = 1.;
  two.Set(0, 1, 2.); // eigenvalues -1 and 3
  const std::vector<double> e2 = detail::Eigenvalues(two);
  EXPECT_NEAR(e2[0], -1., 1e-14);
  EXPECT_NEAR(e2[1], 3., 1e-14);
  MnSymMatrix bad(2);
  bad(0, 0) = std::nan("");
  EXPECT_TRUE(std::isnan(detail::Eigenvalues(bad)[0]));
}

TEST(Minuit2Matrix, PosDefForcingAndInversion)
{
  MnSymMatrix pd(3);
  pd(0, 0) = 4.;
  pd(1, 1) = 3.;
  pd(2, 2) = 2.;
  pd.Set(0, 1, 1.);
  pd.Set(1, 2, 0.5);
  MnSymMatrix same = pd;
  EXPECT_FALSE(detail::MakePosDef(same));
  EXPECT_EQ(same.Data(), pd.Data());
  MnSymMatrix inv = pd;
  ASSERT_TRUE(detail::Invert(inv));
  for (unsigned int i = 0; i < 3; ++i)
    for (unsigned int j = 0; j < 3; ++j) {
      double s = 0.;
      for (unsigned int k = 0; k < 3; ++k)
        s += pd(i, k) * inv(k, j);
      EXPECT_NEAR(s, i == j ? 1. : 0., 1e-14);
    }
  // indefinite, and with a negative diagonal element: forced positive definite
  MnSymMatrix indef(2);
  indef(0, 0) = 1.;
  indef(1, 1) = 1.;
  indef.Set(0, 1, 2.);
  EXPECT_TRUE(detail::MakePosDef(indef));
  EXPECT_GT(detail::Eigenvalues(indef)[0], 0.);
  MnSymMatrix neg(2);
  neg(0, 0) = -3.;
  neg(1, 1) = 1.;
  detail::MakePosDef(neg);
  EXPECT_GT(detail::Eigenvalues(neg)[0], 0.);
  // inversion refuses a non-positive diagonal
  MnSymMatrix zero(2);
  zero(0, 0) = 1.;
  EXPECT_FALSE(detail::Invert(zero));
}
