// The driver program on copies of the oracle's problems, checked against
// the oracle's reference results with the tolerances of its compare tool,
// call counts within 25 %, contour points, and for the NIST problems the
// validity and the worst-parameter accuracy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "MiniJson.h"
#include "ProblemRunner.h"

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

// Tolerances of the oracle's compare tool; failures are collected as text.
std::vector<std::string> Compare(const mjson::Value& ref, const mjson::Value& cand, size_t nsteps = 1000)
{
  std::vector<std::string> bad;
  const double up = ref.Get("errordef").Num(1.), tol = ref.Get("tolerance").Num(0.1);
  const auto& rs = ref.Get("steps").Items();
  const auto& cs = cand.Get("steps").Items();
  if (rs.size() != cs.size())
    bad.push_back("number of steps differs");
  for (size_t k = 0; k < rs.size() && k < cs.size() && k < nsteps; ++k) {
    const mjson::Value& r = rs[k];
    const mjson::Value& c = cs[k];
    const std::string tag = "step " + std::to_string(k) + " " + r.Get("cmd").Str() + ": ";
    if (r.Get("cmd").Str() != c.Get("cmd").Str()) {
      bad.push_back(tag + "command differs");
      continue;
    }
    if (r.Has("fval")) {
      const double lim = std::max(1e-3 * up, 10. * 0.002 * tol * up);
      if (!(std::fabs(c.Get("fval").Num() - r.Get("fval").Num()) <= lim))
        bad.push_back(tag + "fval");
      if (r.Get("is_valid").Bool() != c.Get("is_valid").Bool())
        bad.push_back(tag + "is_valid");
      if (r.Get("covariance_status").Num() != c.Get("covariance_status").Num())
        bad.push_back(tag + "covariance status");
      for (const mjson::Value& p : r.Get("parameters").Items()) {
        if (p.Get("fixed").Bool() || p.Get("const").Bool())
          continue;
        const mjson::Value* q = nullptr;
        for (const mjson::Value& x : c.Get("parameters").Items())
          if (x.Get("name").Str() == p.Get("name").Str())
            q = &x;
        if (!q) {
          bad.push_back(tag + p.Get("name").Str() + " missing");
          continue;
        }
        const double e = p.Get("error").Num();
        if (!(std::fabs(q->Get("value").Num() - p.Get("value").Num()) <= 0.05 * e))
          bad.push_back(tag + p.Get("name").Str() + " value");
        if (!(std::fabs(q->Get("error").Num() - e) / e <= 2e-2))
          bad.push_back(tag + p.Get("name").Str() + " error");
      }
    }
    if (r.Has("minos")) {
      for (const mjson::Value& m : r.Get("minos").Items()) {
        const mjson::Value* q = nullptr;
        for (const mjson::Value& x : c.Get("minos").Items())
          if (x.Get("name").Str() == m.Get("name").Str())
            q = &x;
        if (!q) {
          bad.push_back(tag + "minos " + m.Get("name").Str() + " missing");
          continue;
        }
        for (const char* side : {"lower", "upper"}) {
          const double rv = m.Get(side).Num(), cv = q->Get(side).Num();
          if (std::fabs(rv - cv) / std::max(std::fabs(rv), 1e-300) > 2e-2 && std::fabs(rv - cv) > 1e-9)
            bad.push_back(tag + "minos " + m.Get("name").Str() + " " + side);
        }
        for (const char* flag : {"is_valid", "at_lower_limit", "at_upper_limit"})
          if (m.Get(flag).Bool() != q->Get(flag).Bool())
            bad.push_back(tag + "minos " + m.Get("name").Str() + " " + flag);
      }
    }
    const double rn = r.Get("nfcn").Num(), cn = c.Get("nfcn").Num();
    if (rn > 0. && !(cn >= 0.75 * rn && cn <= 1.25 * rn))
      bad.push_back(tag + "calls " + std::to_string(cn) + " against " + std::to_string(rn));
    if (r.Get("cmd").Str() == "contours") {
      const auto& rp = r.Get("points").Items();
      const auto& cp = c.Get("points").Items();
      if (rp.size() != cp.size())
        bad.push_back(tag + "number of contour points");
      const double sx = r.Get("x_minos")[1].Num() - r.Get("x_minos")[0].Num();
      const double sy = r.Get("y_minos")[1].Num() - r.Get("y_minos")[0].Num();
      for (size_t i = 0; i < rp.size() && i < cp.size(); ++i) {
        const double dx = (cp[i][0].Num() - rp[i][0].Num()) / sx, dy = (cp[i][1].Num() - rp[i][1].Num()) / sy;
        if (!(std::hypot(dx, dy) < 0.01))
          bad.push_back(tag + "contour point " + std::to_string(i));
      }
    }
    if (r.Get("cmd").Str() == "scan") {
      const auto& rp = r.Get("points").Items();
      const auto& cp = c.Get("points").Items();
      if (rp.size() != cp.size())
        bad.push_back(tag + "number of scan points");
      for (size_t i = 0; i < rp.size() && i < cp.size(); ++i)
        if (!(std::fabs(cp[i][0].Num() - rp[i][0].Num()) <= 1e-6 * (1. + std::fabs(rp[i][0].Num()))))
          bad.push_back(tag + "scan point " + std::to_string(i));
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
  EXPECT_NEAR(cand.Get("fcn_at_start").Num(), ref.Get("fcn_at_start").Num(),
              1e-9 * std::fabs(ref.Get("fcn_at_start").Num()));
  const std::vector<std::string> bad = Compare(ref, cand);
  EXPECT_TRUE(bad.empty()) << Join(bad);
}

// rosenbrock: curved valley and scan; badscale: variables scaled 1e4 / 1e-4;
// correlated: |rho| > 0.99, asymmetric MINOS, contour; mu_limits: all three
// limit kinds with parameters ending at their limits; mu_fixed: fixed and
// constant parameters, RELEASE and MIGRAD again; mu_chi2_s0/_s2: strategies
// 0 and 2; mu_simplex: SIMPLEX then MIGRAD; mu_mlh: likelihood with Up 0.5;
// global20: 20 free parameters.
INSTANTIATE_TEST_SUITE_P(Benchmarks, Minuit2Oracle,
                         ::testing::Values("rosenbrock", "badscale", "correlated", "mu_chi2", "mu_chi2_s0",
                                           "mu_chi2_s2", "mu_fixed", "mu_limits", "mu_mlh", "mu_simplex", "global20"));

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
  const mjson::Value& mig = res.Get("steps")[0];
  double worst = 1e9;
  for (const mjson::Value& q : res.Get("certified").Get("parameters").Items())
    for (const mjson::Value& p : mig.Get("parameters").Items())
      if (p.Get("name").Str() == q.Get("name").Str())
        worst = std::min(worst, Lre(p.Get("value").Num(), q.Get("value").Num(), q.Get("digits").Num()));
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
  const mjson::Value& rm = ref.Get("steps")[0];
  const mjson::Value& cm = cand.Get("steps")[0];
  EXPECT_EQ(cm.Get("is_valid").Bool(), rm.Get("is_valid").Bool());
  EXPECT_GE(WorstLre(cand), WorstLre(ref) - 1.);
  EXPECT_GE(cm.Get("nfcn").Num(), 0.75 * rm.Get("nfcn").Num());
  EXPECT_LE(cm.Get("nfcn").Num(), 1.25 * rm.Get("nfcn").Num());
  // MIGRAD only: the oracle's HESSE starts with MIGRAD's seed generator, which
  // first moves a point with negative curvature (BoxBOD, Bennett5); MnHesse
  // of a parameter state does not.
  const std::vector<std::string> bad = Compare(ref, cand, 1);
  EXPECT_TRUE(bad.empty()) << Join(bad);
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

} // namespace
