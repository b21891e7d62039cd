// The driver program on copies of the oracle's problems, checked against
// the oracle's reference results with the tolerances of its compare tool,
// call counts within 25 %, contour points, and for the NIST problems the
// validity and the worst-parameter accuracy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "DriverJson.h"
#include "ProblemRunner.h"

using namespace mjson; // the lookups of the driver's JSON

namespace
{

const std::string kDir = std::string(XELO_TEST_DATA_DIR) + "/minuit2";

mjson::Value Load(const std::string& path)
{
  mjson::Value v;
  std::string err;
  EXPECT_TRUE(mjson::ParseFile(path, v, err)) << err;
  return v;
}

// Runs the driver program on a problem; the result as parsed JSON.
mjson::Value RunDriver(const std::string& problem)
{
  const std::filesystem::path out =
      std::filesystem::temp_directory_path() / ("mn2_" + problem + "_" + std::to_string(::getpid()) + ".json");
  const std::string cmd =
      std::string(MN2_DRIVER_PATH) + " " + kDir + "/problems/" + problem + ".json --no-timing -o " + out.string();
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  mjson::Value v = Load(out.string());
  std::filesystem::remove(out);
  return v;
}

// The entry of a list with the given "name" (the last one when there are
// several); null when there is none.
const mjson::Value* Named(const mjson::Value& list, const std::string& name)
{
  const mjson::Value* found = nullptr;
  for (const mjson::Value& x : Items(list))
    if (Str(Get(x, "name")) == name)
      found = &x;
  return found;
}

// Tolerances of the oracle's compare tool; failures are collected as text.
std::vector<std::string> Compare(const mjson::Value& ref, const mjson::Value& cand, size_t nsteps = 1000)
{
  std::vector<std::string> bad;
  const double up = Num(Get(ref, "errordef"), 1.), tol = Num(Get(ref, "tolerance"), 0.1);
  const auto& rs = Items(Get(ref, "steps"));
  const auto& cs = Items(Get(cand, "steps"));
  if (rs.size() != cs.size())
    bad.push_back("number of steps differs");
  for (size_t k = 0; k < rs.size() && k < cs.size() && k < nsteps; ++k) {
    const mjson::Value& r = rs[k];
    const mjson::Value& c = cs[k];
    const std::string tag = "step " + std::to_string(k) + " " + Str(Get(r, "cmd")) + ": ";
    if (Str(Get(r, "cmd")) != Str(Get(c, "cmd"))) {
      bad.push_back(tag + "command differs");
      continue;
    }
    if (Has(r, "fval")) {
      const double lim = std::max(1e-3 * up, 10. * 0.002 * tol * up);
      if (!(std::fabs(Num(Get(c, "fval")) - Num(Get(r, "fval"))) <= lim))
        bad.push_back(tag + "fval");
      if (Bool(Get(r, "is_valid")) != Bool(Get(c, "is_valid")))
        bad.push_back(tag + "is_valid");
      if (Num(Get(r, "covariance_status")) != Num(Get(c, "covariance_status")))
        bad.push_back(tag + "covariance status");
      for (const mjson::Value& p : Items(Get(r, "parameters"))) {
        if (Bool(Get(p, "fixed")) || Bool(Get(p, "const")))
          continue;
        const mjson::Value* q = Named(Get(c, "parameters"), Str(Get(p, "name")));
        if (!q) {
          bad.push_back(tag + Str(Get(p, "name")) + " missing");
          continue;
        }
        const double e = Num(Get(p, "error"));
        if (!(std::fabs(Num(Get(*q, "value")) - Num(Get(p, "value"))) <= 0.05 * e))
          bad.push_back(tag + Str(Get(p, "name")) + " value");
        if (!(std::fabs(Num(Get(*q, "error")) - e) / e <= 2e-2))
          bad.push_back(tag + Str(Get(p, "name")) + " error");
      }
    }
    if (Has(r, "minos")) {
      for (const mjson::Value& m : Items(Get(r, "minos"))) {
        const mjson::Value* q = Named(Get(c, "minos"), Str(Get(m, "name")));
        if (!q) {
          bad.push_back(tag + "minos " + Str(Get(m, "name")) + " missing");
          continue;
        }
        for (const char* side : {"lower", "upper"}) {
          const double rv = Num(Get(m, side)), cv = Num(Get(*q, side));
          if (std::fabs(rv - cv) / std::max(std::fabs(rv), 1e-300) > 2e-2 && std::fabs(rv - cv) > 1e-9)
            bad.push_back(tag + "minos " + Str(Get(m, "name")) + " " + side);
        }
        for (const char* flag : {"is_valid", "at_lower_limit", "at_upper_limit"})
          if (Bool(Get(m, flag)) != Bool(Get(*q, flag)))
            bad.push_back(tag + "minos " + Str(Get(m, "name")) + " " + flag);
      }
    }
    const double rn = Num(Get(r, "nfcn")), cn = Num(Get(c, "nfcn"));
    if (rn > 0. && !(cn >= 0.75 * rn && cn <= 1.25 * rn))
      bad.push_back(tag + "calls " + std::to_string(cn) + " against " + std::to_string(rn));
    if (Str(Get(r, "cmd")) == "contours") {
      const auto& rp = Items(Get(r, "points"));
      const auto& cp = Items(Get(c, "points"));
      if (rp.size() != cp.size())
        bad.push_back(tag + "number of contour points");
      const double sx = Num(Get(r, "x_minos")[1]) - Num(Get(r, "x_minos")[0]);
      const double sy = Num(Get(r, "y_minos")[1]) - Num(Get(r, "y_minos")[0]);
      for (size_t i = 0; i < rp.size() && i < cp.size(); ++i) {
        const double dx = (Num(cp[i][0]) - Num(rp[i][0])) / sx, dy = (Num(cp[i][1]) - Num(rp[i][1])) / sy;
        if (!(std::hypot(dx, dy) < 0.01))
          bad.push_back(tag + "contour point " + std::to_string(i));
      }
    }
    if (Str(Get(r, "cmd")) == "scan") {
      const auto& rp = Items(Get(r, "points"));
      const auto& cp = Items(Get(c, "points"));
      if (rp.size() != cp.size())
        bad.push_back(tag + "number of scan points");
      for (size_t i = 0; i < rp.size() && i < cp.size(); ++i)
        if (!(std::fabs(Num(cp[i][0]) - Num(rp[i][0])) <= 1e-6 * (1. + std::fabs(Num(rp[i][0])))))
          bad.push_back(tag + "scan point " + std::to_string(i));
    }
  }
  return bad;
}

// MINOS as the oracle's Minuit2 finds it: every lower and upper error to
// 1e-4 relative and the same number of calls per parameter.
std::vector<std::string> MinosDiffers(const mjson::Value& ref, const mjson::Value& cand)
{
  std::vector<std::string> bad;
  const auto& rs = Items(Get(ref, "steps"));
  const auto& cs = Items(Get(cand, "steps"));
  for (size_t k = 0; k < rs.size() && k < cs.size(); ++k) {
    if (!Has(rs[k], "minos"))
      continue;
    for (const mjson::Value& m : Items(Get(rs[k], "minos"))) {
      const std::string name = Str(Get(m, "name"));
      const mjson::Value* q = Named(Get(cs[k], "minos"), name);
      if (!q) {
        bad.push_back("minos " + name + " missing");
        continue;
      }
      for (const char* side : {"lower", "upper"}) {
        const double rv = Num(Get(m, side)), cv = Num(Get(*q, side));
        if (!(std::fabs(cv - rv) <= 1e-4 * std::fabs(rv)))
          bad.push_back("minos " + name + " " + side + " " + std::to_string(cv) + " against " + std::to_string(rv));
      }
      if (Num(Get(*q, "nfcn")) != Num(Get(m, "nfcn")))
        bad.push_back("minos " + name + " calls " + std::to_string(Num(Get(*q, "nfcn"))) + " against " +
                      std::to_string(Num(Get(m, "nfcn"))));
    }
  }
  return bad;
}

std::string Join(const std::vector<std::string>& v)
{
  std::string s;
  for (const std::string& x : v)
    s += x + "\n";
  return s;
}

class Minuit2Oracle : public ::testing::TestWithParam<std::string>
{
};

TEST_P(Minuit2Oracle, DriverAgreesWithTheReference)
{
  const mjson::Value ref = Load(kDir + "/reference/" + GetParam() + ".json");
  const mjson::Value cand = RunDriver(GetParam());
  EXPECT_NEAR(Num(Get(cand, "fcn_at_start")), Num(Get(ref, "fcn_at_start")),
              1e-9 * std::fabs(Num(Get(ref, "fcn_at_start"))));
  const std::vector<std::string> bad = Compare(ref, cand);
  EXPECT_TRUE(bad.empty()) << Join(bad);
  const std::vector<std::string> minos = MinosDiffers(ref, cand);
  EXPECT_TRUE(minos.empty()) << Join(minos);
}

// rosenbrock: curved valley and scan; badscale: variables scaled 1e4 / 1e-4;
// correlated: |rho| > 0.99, asymmetric MINOS, contour; mu_limits: all three
// limit kinds with parameters ending at their limits; mu_fixed: fixed and
// constant parameters, RELEASE and MIGRAD again; mu_chi2_s0/_s2: strategies
// 0 and 2; mu_simplex: SIMPLEX then MIGRAD; mu_mlh: likelihood with Up 0.5;
// global20: 20 free parameters. MINOS: in mu_chi2 both crossings of N0,
// f, phi and B end at their first point (one MIGRAD a side, 44 calls), those
// of A and lambda do not (88); rosenbrock and badscale reach the parabola
// phase; mu_limits starts its MIGRADs from parameters at limits.
INSTANTIATE_TEST_SUITE_P(Benchmarks, Minuit2Oracle,
                         ::testing::Values("rosenbrock", "badscale", "correlated", "mu_chi2", "mu_chi2_s0",
                                           "mu_chi2_s2", "mu_fixed", "mu_limits", "mu_mlh", "mu_simplex", "global20"));

// Very wide two-sided limits (the sine transformation of +-1e12 and the like,
// as fits of counts and rates give them) leave the minimiser on the oracle's
// path: mu_widelimits call for call in every command and every MINOS
// crossing, MIGRAD's errors to 1e-4; correlated_widelimits (|rho| > 0.99,
// N within +-1e12) MIGRAD and HESSE call for call and every MINOS error to
// 1e-4 (its error matrix and MINOS calls follow rounding in the last digits,
// with limits or without).
TEST(Minuit2Oracle, WideLimitsFollowTheOracleCallForCall)
{
  const struct {
    const char* problem;
    bool everyCall; // all commands and MINOS calls; else MIGRAD and HESSE
  } cases[] = {{"mu_widelimits", true}, {"correlated_widelimits", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    const mjson::Value ref = Load(kDir + "/reference/" + c.problem + ".json");
    const mjson::Value cand = RunDriver(c.problem);
    const auto& rs = Items(Get(ref, "steps"));
    const auto& cs = Items(Get(cand, "steps"));
    ASSERT_EQ(rs.size(), cs.size());
    for (size_t k = 0; k < rs.size(); ++k) {
      const std::string cmd = Str(Get(rs[k], "cmd"));
      SCOPED_TRACE(cmd);
      if (c.everyCall || cmd == "migrad" || cmd == "hesse") {
        EXPECT_EQ(Num(Get(cs[k], "nfcn")), Num(Get(rs[k], "nfcn")));
      }
      if (cmd == "migrad") {
        EXPECT_TRUE(Bool(Get(cs[k], "is_valid")));
        EXPECT_NEAR(Num(Get(cs[k], "fval")), Num(Get(rs[k], "fval")), 1e-9 * Num(Get(rs[k], "fval")));
      }
      if (cmd == "migrad" && c.everyCall) {
        for (const mjson::Value& p : Items(Get(rs[k], "parameters"))) {
          const mjson::Value* q = Named(Get(cs[k], "parameters"), Str(Get(p, "name")));
          ASSERT_NE(q, nullptr);
          EXPECT_NEAR(Num(Get(*q, "error")), Num(Get(p, "error")), 1e-4 * Num(Get(p, "error"))) << Str(Get(p, "name"));
        }
      }
      if (cmd == "minos") {
        for (const mjson::Value& m : Items(Get(rs[k], "minos"))) {
          const mjson::Value* q = Named(Get(cs[k], "minos"), Str(Get(m, "name")));
          ASSERT_NE(q, nullptr);
          SCOPED_TRACE(Str(Get(m, "name")));
          EXPECT_TRUE(Bool(Get(*q, "is_valid")));
          for (const char* side : {"lower", "upper"}) {
            EXPECT_NEAR(Num(Get(*q, side)), Num(Get(m, side)), 1e-4 * std::fabs(Num(Get(m, side)))) << side;
          }
          if (c.everyCall) {
            EXPECT_EQ(Num(Get(*q, "nfcn")), Num(Get(m, "nfcn")));
          }
        }
      }
    }
  }
}

double Lre(double x, double c, double digits)
{
  if (!std::isfinite(x))
    return 0.;
  if (x == c)
    return digits;
  const double d = c != 0. ? std::fabs(x - c) / std::fabs(c) : std::fabs(x);
  return std::max(0., std::min(digits, -std::log10(d)));
}

double WorstLre(const mjson::Value& res)
{
  const mjson::Value& mig = Get(res, "steps")[0];
  double worst = 1e9;
  for (const mjson::Value& q : Items(Get(Get(res, "certified"), "parameters")))
    for (const mjson::Value& p : Items(Get(mig, "parameters")))
      if (Str(Get(p, "name")) == Str(Get(q, "name")))
        worst = std::min(worst, Lre(Num(Get(p, "value")), Num(Get(q, "value")), Num(Get(q, "digits"))));
  return worst;
}

class Minuit2Nist : public ::testing::TestWithParam<std::string>
{
};

TEST_P(Minuit2Nist, ValidWhereMinuit2IsAndAsAccurate)
{
  const mjson::Value ref = Load(kDir + "/reference/" + GetParam() + ".json");
  mjson::Value cand;
  std::string err;
  ASSERT_TRUE(mn2tools::RunProblemFile(kDir + "/problems/" + GetParam() + ".json", "", false, cand, err)) << err;
  const mjson::Value& rm = Get(ref, "steps")[0];
  const mjson::Value& cm = Get(cand, "steps")[0];
  EXPECT_EQ(Bool(Get(cm, "is_valid")), Bool(Get(rm, "is_valid")));
  EXPECT_GE(WorstLre(cand), WorstLre(ref) - 1.);
  EXPECT_GE(Num(Get(cm, "nfcn")), 0.75 * Num(Get(rm, "nfcn")));
  EXPECT_LE(Num(Get(cm, "nfcn")), 1.25 * Num(Get(rm, "nfcn")));
  // MIGRAD only: the oracle's HESSE starts with MIGRAD's seed generator, which
  // first moves a point with negative curvature (BoxBOD, Bennett5); MnHesse
  // of a parameter state does not.
  const std::vector<std::string> bad = Compare(ref, cand, 1);
  EXPECT_TRUE(bad.empty()) << Join(bad);
}

// MGH10 from start 1, strategy 2: a long curved valley. The second MIGRAD
// pass stops far from the minimum on a matrix made positive definite by
// brute force; HESSE at its end point and further passes must reach the
// certified minimum (Bennett5_s1 keeps a failed pass that gained nothing).
TEST(Minuit2Nist, FailedPassThatLoweredFGoesOn)
{
  const std::string name = "nist_MGH10_s1_strat2";
  const mjson::Value ref = Load(kDir + "/reference/" + name + ".json");
  mjson::Value cand;
  std::string err;
  ASSERT_TRUE(mn2tools::RunProblemFile(kDir + "/problems/" + name + ".json", "", false, cand, err)) << err;
  const mjson::Value& rm = Get(ref, "steps")[0];
  const mjson::Value& cm = Get(cand, "steps")[0];
  ASSERT_TRUE(Bool(Get(rm, "is_valid")));
  EXPECT_TRUE(Bool(Get(cm, "is_valid")));
  EXPECT_FALSE(Bool(Get(cm, "is_above_max_edm")));
  EXPECT_NEAR(Num(Get(cm, "fval")), Num(Get(Get(ref, "certified"), "rss")), 1e-6);
  EXPECT_GE(WorstLre(cand), WorstLre(ref) - 1.);
  EXPECT_GE(Num(Get(cm, "nfcn")), 0.75 * Num(Get(rm, "nfcn")));
  EXPECT_LE(Num(Get(cm, "nfcn")), 1.25 * Num(Get(rm, "nfcn")));
}

INSTANTIATE_TEST_SUITE_P(StRD, Minuit2Nist,
                         ::testing::Values("nist_Misra1a_s1", "nist_Chwirut2_s2", "nist_Thurber_s2",
                                           "nist_BoxBOD_s1_strat2", "nist_Eckerle4_s1", "nist_Bennett5_s1",
                                           "nist_MGH09_s2_strat2", "nist_Lanczos3_s1", "nist_DanWood_s1_strat2",
                                           "nist_Rat43_s2", "nist_ENSO_s2"));

TEST(Minuit2Driver, BadProblemFilesGiveErrors)
{
  mjson::Value res;
  std::string err;
  EXPECT_FALSE(mn2tools::RunProblemFile(kDir + "/problems/none.json", "", false, res, err));
  EXPECT_FALSE(err.empty());
  mjson::Value p;
  ASSERT_TRUE(mjson::Parse(R"({"name": "x", "family": "nope", "parameters": [], "commands": []})", p, err));
  err.clear();
  EXPECT_FALSE(mn2tools::RunProblem(p, kDir, false, res, err));
  EXPECT_NE(err.find("unknown family"), std::string::npos);
  ASSERT_TRUE(mjson::Parse(R"({"name": "x", "family": "rosenbrock", "parameters": [{"name": "a", "value": 1, "step": 1},
      {"name": "a", "value": 2, "step": 1}], "commands": ["migrad"]})",
                           p, err));
  err.clear();
  EXPECT_FALSE(mn2tools::RunProblem(p, kDir, false, res, err));
  EXPECT_NE(err.find("unique"), std::string::npos);
  EXPECT_FALSE(mjson::Parse("{\"a\": [1, 2", p, err));
  EXPECT_FALSE(mjson::Parse("{\"a\": 1} x", p, err));
}

// Non-finite numbers travel as the oracle writes them ("nan", "inf"), and
// numbers are read the same way whatever the locale's decimal point.
TEST(Minuit2Driver, NonFiniteNumbersAndLocale)
{
  mjson::Value v = mjson::Value::object();
  v["a"] = std::nan("");
  v["b"] = -std::numeric_limits<double>::infinity();
  v["c"] = 0.1;
  const std::string text = mjson::Write(v);
  EXPECT_NE(text.find("\"nan\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"-inf\""), std::string::npos) << text;
  mjson::Value back;
  std::string err;
  ASSERT_TRUE(mjson::Parse(text, back, err)) << err;
  EXPECT_TRUE(std::isnan(Num(Get(back, "a"))));
  EXPECT_EQ(Num(Get(back, "b")), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(Num(Get(back, "c")), 0.1);
  EXPECT_EQ(Num(Get(back, "missing"), 7.0), 7.0);
  EXPECT_EQ(Str(Get(back, "c")), "");
}

} // namespace
