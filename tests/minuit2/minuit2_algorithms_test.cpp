// MIGRAD, SIMPLEX, MnMinimize, HESSE, MINOS, contours, scan, plot and
// printing on small problems with known answers, and invalid input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "Minuit2/FCNBase.h"
#include "Minuit2/FunctionMinimum.h"
#include "Minuit2/MnContours.h"
#include "Minuit2/MnHesse.h"
#include "Minuit2/MnMachinePrecision.h"
#include "Minuit2/MnMigrad.h"
#include "Minuit2/MnMinimize.h"
#include "Minuit2/MnMinos.h"
#include "Minuit2/MnPlot.h"
#include "Minuit2/MnPrint.h"
#include "Minuit2/MnScan.h"
#include "Minuit2/MnSimplex.h"

using namespace mn2;

namespace
{

// F = (x - m)^T A (x - m) with A = [[2, 1], [1, 3]] (chi-square like): the
// covariance is 2 Up A^-1 / 2 = Up A^-1.
class Quadratic : public FCNBase
{
public:
  explicit Quadratic(double up = 1.) : fUp(up) {}
  double operator()(const std::vector<double>& x) const override
  {
    ++fCalls;
    const double a = x[0] - 1., b = x[1] + 2.;
    return 2. * a * a + 2. * a * b + 3. * b * b + (x.size() > 2 ? (x[2] - 5.) * (x[2] - 5.) : 0.);
  }
  double Up() const override { return fUp; }
  mutable unsigned int fCalls = 0;

private:
  double fUp;
};

class Lambda : public FCNBase
{
public:
  explicit Lambda(double (*f)(const std::vector<double>&)) : fF(f) {}
  double operator()(const std::vector<double>& x) const override
  {
    ++fCalls;
    return fF(x);
  }
  double Up() const override { return 1.; }
  mutable unsigned long fCalls = 0;

private:
  double (*fF)(const std::vector<double>&);
};

// The quadratic whose minimisations print with the settings given.
class PrintedQuadratic : public Quadratic
{
public:
  explicit PrintedQuadratic(const MnPrintSettings& print) : fPrint(print) {}
  MnPrintSettings PrintSettings() const override { return fPrint; }

private:
  MnPrintSettings fPrint;
};

MnUserParameters QuadraticStart()
{
  MnUserParameters p;
  p.Add("x", 3., 0.5);
  p.Add("y", 1., 0.5);
  return p;
}

// A^-1 = [[3, -1], [-1, 2]] / 5
const double kCxx = 0.6, kCyy = 0.4, kCxy = -0.2;

} // namespace

TEST(Minuit2Migrad, QuadraticGivesExactMinimumAndCovariance)
{
  for (double up : {1., 0.5}) {
    SCOPED_TRACE(up);
    Quadratic fcn(up);
    MnMigrad migrad(fcn, QuadraticStart());
    const FunctionMinimum min = migrad();
    ASSERT_TRUE(min.IsValid());
    EXPECT_NEAR(min.UserState().Value(0u), 1., 1e-5);
    EXPECT_NEAR(min.UserState().Value(1u), -2., 1e-5);
    EXPECT_NEAR(min.Fval(), 0., 1e-9);
    EXPECT_LT(min.Edm(), 0.002 * 0.1 * up);
    EXPECT_EQ(min.UserState().CovarianceStatus(), 3);
    const MnUserCovariance& c = min.UserCovariance();
    EXPECT_NEAR(c(0, 0), up * kCxx, 1e-6);
    EXPECT_NEAR(c(1, 1), up * kCyy, 1e-6);
    EXPECT_NEAR(c(0, 1), up * kCxy, 1e-6);
    EXPECT_NEAR(min.UserState().Error(0u), std::sqrt(up * kCxx), 1e-6);
    EXPECT_NEAR(min.UserState().GlobalCC().GlobalCC()[0], std::fabs(kCxy) / std::sqrt(kCxx * kCyy), 1e-6);
    EXPECT_EQ(min.NFcn(), fcn.fCalls);
    // the application keeps the result as its state
    EXPECT_NEAR(migrad.Value(0u), 1., 1e-5);
  }
}

TEST(Minuit2Hesse, QuadraticFromParametersAndFromMinimum)
{
  Quadratic fcn;
  MnUserParameters p = QuadraticStart();
  p.SetValue(0u, 1.);
  p.SetValue(1u, -2.);
  const MnUserParameterState st = MnHesse(1)(fcn, p);
  ASSERT_TRUE(st.IsValid());
  ASSERT_TRUE(st.HasCovariance());
  EXPECT_EQ(st.CovarianceStatus(), 3);
  EXPECT_NEAR(st.Covariance()(0, 0), kCxx, 1e-6);
  EXPECT_NEAR(st.Covariance()(0, 1), kCxy, 1e-6);
  EXPECT_EQ(st.NFcn(), fcn.fCalls);

  FunctionMinimum min = MnMigrad(fcn, QuadraticStart(), 0)();
  const size_t nstates = min.States().size();
  MnHesse(1)(fcn, min);
  EXPECT_EQ(min.States().size(), nstates + 1);
  EXPECT_TRUE(min.HasAccurateCovar());
  EXPECT_NEAR(min.UserCovariance()(1, 1), kCyy, 1e-6);
}

TEST(Minuit2Minos, QuadraticErrorsAreParabolicAndContourIsTheEllipse)
{
  Quadratic fcn;
  const FunctionMinimum min = MnMigrad(fcn, QuadraticStart())();
  ASSERT_TRUE(min.IsValid());
  const MnMinos minos(fcn, min);
  const MinosError e = minos.Minos(0u);
  ASSERT_TRUE(e.IsValid());
  EXPECT_NEAR(e.Lower(), -std::sqrt(kCxx), 1e-3);
  EXPECT_NEAR(e.Upper(), std::sqrt(kCxx), 1e-3);
  EXPECT_FALSE(e.AtLowerLimit() || e.AtUpperLimit() || e.LowerNewMin() || e.UpperNewMin());
  const auto pr = minos(1u);
  EXPECT_NEAR(pr.first, -std::sqrt(kCyy), 1e-3);
  EXPECT_NEAR(pr.second, std::sqrt(kCyy), 1e-3);

  const ContoursError ce = MnContours(fcn, min).Contour(0u, 1u, 12);
  ASSERT_EQ(ce.Points().size(), 12u);
  for (const auto& pt : ce.Points()) {
    const double a = pt.first - 1., b = pt.second + 2.;
    EXPECT_NEAR(2. * a * a + 2. * a * b + 3. * b * b, 1., 2e-2);
  }
  // fewer than four points are raised to four
  EXPECT_EQ(MnContours(fcn, min)(0u, 1u, 2).size(), 4u);
}

// F = x^2 + 0.005 x^3: the parabolic error is 1 and F at x = +-1 lies
// within the crossing tolerance (0.01) of 1, so each side ends at its first
// point, whose F still moves the crossing to Error sqrt(Up / (F - Fmin)):
// close to the roots of x^2 (1 + 0.005 x) = 1, not at +-Error. Alone, the
// parameter needs one call a side; with a correlated partner, one MIGRAD.
TEST(Minuit2Minos, FirstPointWithinToleranceIsCorrectedByItsF)
{
  // the root of x^2 (1 + 0.005 x) = 1 on the side of s
  auto root = [](double s) {
    double x = s;
    for (int k = 0; k < 50; ++k)
      x -= (x * x * (1. + 0.005 * x) - 1.) / (2. * x + 0.015 * x * x);
    return x;
  };
  Lambda alone([](const std::vector<double>& x) { return x[0] * x[0] + 0.005 * x[0] * x[0] * x[0]; });
  Lambda paired([](const std::vector<double>& x) {
    const double d = x[1] - 0.3 * x[0];
    return x[0] * x[0] + 0.005 * x[0] * x[0] * x[0] + 4. * d * d;
  });
  const struct {
    const char* id;
    Lambda& fcn;
    unsigned int npar;
  } cases[] = {{"alone", alone, 1}, {"with a partner", paired, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    MnUserParameters p;
    p.Add("x", 0.3, 0.1);
    if (c.npar > 1)
      p.Add("y", 0.1, 0.1);
    const FunctionMinimum min = MnMigrad(c.fcn, p)();
    ASSERT_TRUE(min.IsValid());
    ASSERT_NEAR(min.UserState().Error(0u), 1., 2e-3);
    const MnMinos minos(c.fcn, min);
    const MnCross up = minos.Upval(0u), lo = minos.Loval(0u);
    ASSERT_TRUE(up.IsValid() && lo.IsValid());
    // one point a side: a single call, or a single MIGRAD of the partner
    if (c.npar == 1) {
      EXPECT_EQ(up.NFcn(), 1u);
      EXPECT_EQ(lo.NFcn(), 1u);
    } else {
      EXPECT_LT(up.NFcn(), 30u);
      EXPECT_LT(lo.NFcn(), 30u);
    }
    const MinosError e = minos.Minos(0u);
    const double x0 = min.UserState().Value(0u);
    EXPECT_NEAR(x0 + e.Upper(), root(1.), 1e-4);
    EXPECT_NEAR(x0 + e.Lower(), root(-1.), 1e-4);
  }
}

// Where value - Error lies beyond a limit, the first MINOS point is cut to
// the limit; the error reported is still where the profile crosses
// Fmin + Up: the minimum over the other parameter, with x fixed at the
// crossing, is Up above the minimum. The profile of x rises faster than the
// parabola on the side of the limit (so the crossing lies inside it) and
// slower on the other.
TEST(Minuit2Minos, ErrorBeyondALimitIsWhereTheProfileCrossesUp)
{
  // (exp(-k u) - 1 + k u) 2 / (k e)^2: a parabola of error e at u = 0
  static constexpr double e = 0.012, k = 257.;
  Lambda nearLower([](const std::vector<double>& x) {
    const double d = (x[1] - 2. * x[0]) / 0.05;
    return (std::exp(-k * (x[0] - 0.01)) - 1. + k * (x[0] - 0.01)) * 2. / (k * k * e * e) + d * d;
  });
  Lambda nearUpper([](const std::vector<double>& x) {
    const double d = (x[1] - 2. * x[0]) / 0.05;
    return (std::exp(k * (x[0] - 0.99)) - 1. - k * (x[0] - 0.99)) * 2. / (k * k * e * e) + d * d;
  });
  const struct {
    const char* limit;
    Lambda& fcn;
    double start;
  } cases[] = {{"lower", nearLower, 0.05}, {"upper", nearUpper, 0.95}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    MnUserParameters p;
    p.Add("x", c.start, 0.01, 0., 1.);
    p.Add("y", 2. * c.start, 0.01);
    const FunctionMinimum min = MnMigrad(c.fcn, p)();
    ASSERT_TRUE(min.IsValid());
    const double x0 = min.UserState().Value(0u), error = min.UserState().Error(0u);
    // the parabolic error reaches beyond the limit
    ASSERT_TRUE(x0 - error < 0. || x0 + error > 1.) << x0 << " +- " << error;
    const MinosError me = MnMinos(c.fcn, min).Minos(0u);
    ASSERT_TRUE(me.IsValid());
    ASSERT_FALSE(me.AtLowerLimit() || me.AtUpperLimit());
    for (const double err : {me.Lower(), me.Upper()}) {
      SCOPED_TRACE(err);
      MnUserParameters profile = p;
      profile.SetValue(0u, x0 + err);
      profile.Fix(0u);
      const FunctionMinimum at = MnMigrad(c.fcn, profile)();
      ASSERT_TRUE(at.IsValid());
      EXPECT_NEAR(at.Fval() - min.Fval(), c.fcn.Up(), 0.01 * c.fcn.Up());
    }
  }
}

TEST(Minuit2Limits, ParameterEndsAtItsLimit)
{
  // minimum of (x + 1)^2 + (y - 2)^2 with x >= 0: x at the limit
  Lambda fcn([](const std::vector<double>& x) { return (x[0] + 1.) * (x[0] + 1.) + (x[1] - 2.) * (x[1] - 2.); });
  MnUserParameters p;
  p.Add("x", 1., 0.1);
  p.SetLowerLimit(0u, 0.);
  p.Add("y", 0., 0.1, -10., 10.);
  const FunctionMinimum min = MnMigrad(fcn, p)();
  ASSERT_TRUE(min.IsValid());
  EXPECT_NEAR(min.UserState().Value(0u), 0., 1e-3);
  EXPECT_NEAR(min.UserState().Value(1u), 2., 2e-3);
  const MinosError e = MnMinos(fcn, min).Minos(0u);
  EXPECT_TRUE(e.LowerValid());
  EXPECT_TRUE(e.AtLowerLimit());
  EXPECT_NEAR(e.Lower(), -min.UserState().Value(0u), 1e-12);
  EXPECT_FALSE(e.AtUpperLimit());
}

// A minimisation from the state of a minimum starts, as one from the same
// values would, where the limits' transform puts them: a parameter that
// ended within eps2 of a limit of [0, 5] starts again at 80 eps2 (4.77e-6),
// the nearest value the transform takes (MINOS and contours minimise from
// such states point after point).
TEST(Minuit2Limits, MinimumAtALimitRestartsFromTheTransformsValue)
{
  class FirstCall : public FCNBase
  {
  public:
    double operator()(const std::vector<double>& x) const override
    {
      if (first.empty())
        first = x;
      return 100. * (x[0] + 1.) * (x[0] + 1.) + (x[1] - 2.) * (x[1] - 2.);
    }
    double Up() const override { return 1.; }
    mutable std::vector<double> first;
  } fcn;
  MnUserParameters p;
  p.Add("x", 1., 0.1, 0., 5.);
  p.Add("y", 0., 0.1);
  const FunctionMinimum min = MnMigrad(fcn, p)();
  ASSERT_TRUE(min.IsValid());
  const double x = min.UserState().Value(0u);
  ASSERT_GT(x, 0.);
  ASSERT_LT(x, 5e-8); // 2 x / 5 < eps2 / 2: inside the band the transform clamps
  const double clamped = 80. * MnMachinePrecision().Eps2();
  fcn.first.clear();
  MnMigrad again(fcn, min.UserState());
  again();
  ASSERT_EQ(fcn.first.size(), 2u);
  EXPECT_NEAR(fcn.first[0], clamped, 1e-3 * clamped) << "the minimum was at " << x;
  EXPECT_EQ(fcn.first[1], min.UserState().Value(1u));
  // the state reports the minimum itself
  EXPECT_EQ(min.UserState().Value(0u), x);
}

TEST(Minuit2Fixed, FixedParameterKeepsItsValueAndReleaseFrees)
{
  Quadratic fcn;
  MnUserParameters p = QuadraticStart();
  p.Add("z", 0., 1.);
  p.Fix("y");
  FunctionMinimum min = MnMigrad(fcn, p)();
  ASSERT_TRUE(min.IsValid());
  EXPECT_DOUBLE_EQ(min.UserState().Value(1u), 1.);
  EXPECT_NEAR(min.UserState().Value(0u), 1. - 0.5 * 3., 1e-4); // argmin over x at y = 1
  EXPECT_NEAR(min.UserState().Value(2u), 5., 1e-4);
  EXPECT_EQ(min.UserCovariance().Nrow(), 2u);
  MnUserParameters q = min.UserParameters();
  q.Release("y");
  q.SetError(1u, 0.1);
  min = MnMigrad(fcn, q)();
  ASSERT_TRUE(min.IsValid());
  EXPECT_NEAR(min.UserState().Value(1u), -2., 1e-4);
}

TEST(Minuit2Simplex, ConvergesWithoutCovariance)
{
  Quadratic fcn;
  const FunctionMinimum min = MnSimplex(fcn, QuadraticStart())(0, 0.01);
  ASSERT_TRUE(min.IsValid());
  EXPECT_FALSE(min.HasCovariance());
  EXPECT_EQ(min.UserState().CovarianceStatus(), -1);
  EXPECT_NEAR(min.UserState().Value(0u), 1., 0.05);
  EXPECT_NEAR(min.UserState().Value(1u), -2., 0.05);
  EXPECT_LT(min.Edm(), 0.01);
  EXPECT_GT(min.UserState().Error(0u), 0.);
}

TEST(Minuit2Minimize, SameAsMigradWhenMigradSucceedsAndFallsBackOtherwise)
{
  Quadratic fcn;
  const FunctionMinimum a = MnMigrad(fcn, QuadraticStart())();
  const FunctionMinimum b = MnMinimize(fcn, QuadraticStart())();
  ASSERT_TRUE(b.IsValid());
  EXPECT_EQ(a.NFcn(), b.NFcn());
  EXPECT_DOUBLE_EQ(a.Fval(), b.Fval());
  // a kink at the minimum: MIGRAD cannot reach the EDM goal
  Lambda kink([](const std::vector<double>& x) { return std::fabs(x[0] - 1.) + std::fabs(x[1] + 2.); });
  const FunctionMinimum m = MnMigrad(kink, QuadraticStart())();
  const FunctionMinimum c = MnMinimize(kink, QuadraticStart())();
  if (!m.IsValid()) {
    EXPECT_GT(c.NFcn(), m.NFcn()); // SIMPLEX ran after the failed MIGRAD
  }
  EXPECT_TRUE(c.IsValid());
  EXPECT_NEAR(c.UserState().Value(0u), 1., 0.05);
  EXPECT_NEAR(c.UserState().Value(1u), -2., 0.05);
}

TEST(Minuit2CallLimit, SmallLimitGivesInvalidMinimum)
{
  Lambda rosen([](const std::vector<double>& x) {
    return (1. - x[0]) * (1. - x[0]) + 100. * (x[1] - x[0] * x[0]) * (x[1] - x[0] * x[0]);
  });
  MnUserParameters p;
  p.Add("x", -1.2, 0.1);
  p.Add("y", 1., 0.1);
  const FunctionMinimum min = MnMigrad(rosen, p)(30);
  EXPECT_FALSE(min.IsValid());
  EXPECT_TRUE(min.HasReachedCallLimit());
  EXPECT_LT(rosen.fCalls, 60u);
}

TEST(Minuit2InvalidInput, NoFreeParameterOrBadLimitsNeverCallTheObjective)
{
  struct Case {
    const char* what;
    MnUserParameters p;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", MnUserParameters()});
  MnUserParameters fixed = QuadraticStart();
  fixed.Fix(0u);
  fixed.Fix(1u);
  cases.push_back({"all fixed", fixed});
  MnUserParameters consts;
  consts.Add("x", 1.);
  consts.Add("y", 2.);
  cases.push_back({"constants only", consts});
  MnUserParameters bad = QuadraticStart();
  bad.SetLimits(1u, 3., -3.);
  cases.push_back({"lower above upper", bad});
  MnUserParameters equal;
  equal.Add("x", 1., 0.1, 2., 2.);
  equal.Add("y", 1., 0.1);
  cases.push_back({"lower equal to upper", equal});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Quadratic fcn;
    const FunctionMinimum m1 = MnMigrad(fcn, c.p)();
    const FunctionMinimum m2 = MnSimplex(fcn, c.p)();
    const FunctionMinimum m3 = MnMinimize(fcn, c.p)();
    for (const FunctionMinimum* m : {&m1, &m2, &m3}) {
      EXPECT_FALSE(m->IsValid());
      EXPECT_FALSE(m->Message().empty());
      EXPECT_FALSE(m->UserState().IsValid());
    }
    EXPECT_FALSE(MnHesse()(fcn, c.p).IsValid());
    EXPECT_EQ(fcn.fCalls, 0u);
    // MINOS and contours on such a minimum: invalid, empty, no call
    EXPECT_FALSE(MnMinos(fcn, m1).Minos(0u).IsValid());
    EXPECT_TRUE(MnContours(fcn, m1)(0u, 1u, 5).empty());
    EXPECT_EQ(fcn.fCalls, 0u);
  }
  EXPECT_FALSE(FunctionMinimum().IsValid()); // a minimum that never ran
  MnUserParameters bad2 = QuadraticStart();
  bad2.SetLimits(1u, 3., -3.);
  Quadratic fcn;
  EXPECT_NE(MnMigrad(fcn, bad2)().Message().find("y"), std::string::npos);
}

TEST(Minuit2InvalidInput, NaNFromTheObjective)
{
  // NaN everywhere: invalid with a message, after a bounded number of calls
  Lambda nan([](const std::vector<double>&) { return std::numeric_limits<double>::quiet_NaN(); });
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    nan.fCalls = 0;
    const FunctionMinimum m = which == 0   ? MnMigrad(nan, QuadraticStart())()
                              : which == 1 ? MnSimplex(nan, QuadraticStart())()
                                           : MnMinimize(nan, QuadraticStart())();
    EXPECT_FALSE(m.IsValid());
    EXPECT_FALSE(m.Message().empty());
    EXPECT_LT(nan.fCalls, 10000u);
  }
  // NaN in a region away from the minimum: the minimum is still found
  Lambda hole([](const std::vector<double>& x) {
    if (x[0] > 4.)
      return std::numeric_limits<double>::quiet_NaN();
    return (x[0] - 1.) * (x[0] - 1.) + (x[1] + 2.) * (x[1] + 2.);
  });
  MnUserParameters p = QuadraticStart();
  p.SetError(0u, 2.);
  const FunctionMinimum m = MnMigrad(hole, p)();
  EXPECT_TRUE(m.IsValid());
  EXPECT_NEAR(m.UserState().Value(0u), 1., 1e-3);
  // infinite around the start: SIMPLEX stops when it cannot move any more
  Lambda wall([](const std::vector<double>& x) {
    return x[0] == 3. && x[1] == 1. ? 0. : std::numeric_limits<double>::infinity();
  });
  const FunctionMinimum w = MnSimplex(wall, QuadraticStart())();
  EXPECT_LT(wall.fCalls, 100000u);
  EXPECT_TRUE(std::isfinite(w.Fval()));
}

TEST(Minuit2Scan, FirstPointLimitsAndRange)
{
  Quadratic fcn;
  MnUserParameters p = QuadraticStart();
  p.SetLimits(0u, 2., 10.);
  MnScan scan(fcn, p);
  // default range value -/+ 2 errors, clipped at the lower limit 2
  auto pts = scan.Scan(0u, 5);
  ASSERT_EQ(pts.size(), 6u);
  EXPECT_DOUBLE_EQ(pts[0].first, 3.);
  EXPECT_DOUBLE_EQ(pts[1].first, 2.);
  EXPECT_DOUBLE_EQ(pts[5].first, 4.);
  EXPECT_EQ(scan.NumOfCalls(), 6u);
  EXPECT_DOUBLE_EQ(scan.Parameters().Value(0u), 2.); // the best point became the value
  // low above high, or fewer than 2 steps: only the first point
  EXPECT_EQ(scan.Scan(0u, 10, 5., 4.).size(), 1u);
  EXPECT_EQ(scan.Scan(0u, 1).size(), 1u);
  // at most 101 steps
  EXPECT_EQ(scan.Scan(1u, 500, -3., 3.).size(), 102u);
  EXPECT_TRUE(scan.Scan(9u).empty());
}

TEST(Minuit2Plot, CharacterPlotOfPoints)
{
  std::vector<std::pair<double, double>> pts;
  for (int i = -10; i <= 10; ++i)
    pts.emplace_back(0.1 * i, 0.01 * i * i);
  std::ostringstream os;
  MnPlot(80, 30).Print(os, pts);
  const std::string s = os.str();
  EXPECT_NE(s.find('*'), std::string::npos);
  EXPECT_NE(s.find("ONE COLUMN="), std::string::npos);
  size_t lines = 0;
  for (char c : s)
    lines += c == '\n';
  EXPECT_GE(lines, 12u);
  EXPECT_LE(lines, 40u);
  for (size_t pos = 0, next; (next = s.find('\n', pos)) != std::string::npos; pos = next + 1)
    EXPECT_LE(next - pos, 80u);
  std::ostringstream empty;
  MnPlot().Print(empty, {});
  EXPECT_NE(empty.str().find("no points"), std::string::npos);
  std::ostringstream two;
  MnPlot().Print(two, 0., 0., {{1., 1.}, {1., 1.}});
  EXPECT_NE(two.str().find('&'), std::string::npos);
}

TEST(Minuit2Print, LevelsAndStreamOperators)
{
  std::ostringstream log;
  const MnPrintSettings warnings{1, &log};
  MnPrint("Test", warnings).Warn("shown", 1);
  MnPrint("Test", warnings).Info("hidden");
  EXPECT_EQ(log.str(), "W Test shown 1\n");

  Quadratic fcn;
  const FunctionMinimum min = MnMigrad(fcn, QuadraticStart())();
  std::ostringstream os;
  os << min << min.UserState();
  EXPECT_NE(os.str().find("Valid         : yes"), std::string::npos);
  EXPECT_NE(os.str().find("CovarianceStatus: 3"), std::string::npos);
  std::ostringstream bad;
  bad << MnMigrad(fcn, MnUserParameters())();
  EXPECT_NE(bad.str().find("FunctionMinimum is invalid"), std::string::npos);
  std::ostringstream me;
  me << MnMinos(fcn, min).Minos(0u);
  EXPECT_NE(me.str().find("Minos # of function calls"), std::string::npos);
}

// Every minimisation prints with the settings of its objective: two
// objectives in one process keep their own level and stream, and so do the
// minimisations MINOS runs inside.
TEST(Minuit2Print, EachObjectivePrintsWithItsOwnSettings)
{
  std::ostringstream infoLog, errorLog, noneLog;
  const PrintedQuadratic info(MnPrintSettings{2, &infoLog}), errors(MnPrintSettings{0, &errorLog}),
      none(MnPrintSettings{-1, &noneLog});
  const FunctionMinimum min = MnMigrad(info, QuadraticStart())();
  ASSERT_TRUE(min.IsValid());
  EXPECT_NE(infoLog.str().find("I VariableMetricBuilder Start iterating"), std::string::npos) << infoLog.str();
  EXPECT_TRUE(MnMigrad(errors, QuadraticStart())().IsValid());
  EXPECT_EQ(errorLog.str(), "");
  // errors at level 0, nothing below it
  MnMigrad(errors, MnUserParameters())();
  MnMigrad(none, MnUserParameters())();
  EXPECT_EQ(errorLog.str(), "E MnMigrad no free parameter\n");
  EXPECT_EQ(noneLog.str(), "");
  // the inner minimisations of MINOS
  infoLog.str("");
  EXPECT_TRUE(MnMinos(info, min).Minos(0u).IsValid());
  EXPECT_NE(infoLog.str().find("I VariableMetricBuilder"), std::string::npos);
  const FunctionMinimum quiet = MnMigrad(errors, QuadraticStart())();
  EXPECT_TRUE(MnMinos(errors, quiet).Minos(0u).IsValid());
  EXPECT_EQ(errorLog.str(), "E MnMigrad no free parameter\n");
}
