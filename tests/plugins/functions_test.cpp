// The user functions without a global part against independent
// computations and limits: the Gaussian-broadened Kubo-Toyabe function,
// the skewed Lorentzian's sampling, the photo-Meissner field.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PGbGLF.h"
#include "PPhotoMeissner.h"
#include "PSkewedLorentzian.h"
#include "PUserFcnRegistry.h"
#include "PluginFixtures.h"

using namespace plugfix;

namespace
{

constexpr double kGamma = 0.08516154557746944; // rad/(us G)
// pi / 180. Phase parameters are given in degrees, so the references convert them before adding
// the precession angle.
constexpr double kDeg = 0.017453292519943295;

// The process id keeps test programs that run at the same time out of each other's directories,
// and the name passed in does the same for the tests within one process.
std::string TempName(const std::string& name)
{
  return testing::TempDir() + "plugfn_" + std::to_string(::getpid()) + "_" + name;
}

// Longitudinal-field Gaussian Kubo-Toyabe function by Simpson's rule on a fine grid:
// 1 - 2D/w^2 (1 - exp(-D t^2/2) cos wt) + 2D^2/w^3 int_0^t exp(-D s^2/2) sin ws ds.
double KuboToyabeLF(double b, double delta, double t)
{
  // w is the precession frequency of field b in rad/us. It stands squared and cubed in
  // denominators below, so b must not be 0; KuboToyabeZF covers that case.
  const double d = delta * delta, w = b * kGamma;
  if (t <= 0.0)
    return 1.0;
  // Simpson's rule needs an even number of intervals. At the longest time used with it, t = 12,
  // the step is 0.0006 us, short against the precession period.
  const int n = 20000;
  const double h = t / n;
  double s = 0.0;
  for (int i = 0; i <= n; ++i) {
    const double x = i * h;
    const double f = std::exp(-0.5 * d * x * x) * std::sin(w * x);
    // Weights 1, 4, 2, 4, ..., 4, 1: both ends count once, odd nodes four times, inner even nodes
    // twice. The common factor h / 3 follows after the loop.
    s += (i == 0 || i == n ? 1.0 : (i % 2 ? 4.0 : 2.0)) * f;
  }
  s *= h / 3.0;
  return 1.0 - 2.0 * d / (w * w) * (1.0 - std::exp(-0.5 * d * t * t) * std::cos(w * t)) + 2.0 * d * d / (w * w * w) * s;
}

double KuboToyabeZF(double delta, double t)
{
  // x is (delta t)^2. The function starts at 1, reaches its minimum of about 0.036 at x = 3 and
  // tends to 1/3 for long times.
  const double x = delta * delta * t * t;
  return 1.0 / 3.0 + 2.0 / 3.0 * (1.0 - x) * std::exp(-0.5 * x);
}

} // namespace

// Nothing in the body registers a class, so the names must already be in the registry when the
// test starts.
TEST(UserFcnPlugins, EachClassIsRegisteredByItsLibrary)
{
  for (const char* cls :
       {"PSkewedLorentzian", "PGbGLF", "PPhotoMeissner", "PNL_PippardFitter", "PMagProximityFitter", "PDepthProfile"})
    EXPECT_TRUE(PUserFcnRegistry::IsRegistered(cls)) << cls;
}

// The parameters are the field in G, the Gaussian width and the broadening. With broadening 0 the
// result must fall back to the plain Kubo-Toyabe function, which the two helpers above compute
// without the class.
TEST(GbGLF, ZeroBroadeningIsKuboToyabe)
{
  const PGbGLF f;
  for (double t : {0.0, 0.1, 0.5, 1.0, 2.5, 5.0, 12.0}) {
    SCOPED_TRACE(t);
    // zero field (below 3 G)
    EXPECT_NEAR(f(t, {0.0, 0.8, 0.0}), KuboToyabeZF(0.8, t), 1e-14);
    // 2.99 G is just below the switch and must still match the zero-field form to 1e-14, while 3.0
    // G in the next loop must already follow the longitudinal integral.
    EXPECT_NEAR(f(t, {2.99, 0.8, 0.0}), KuboToyabeZF(0.8, t), 1e-14);
    // longitudinal field: the trapezoid stops at a change of 1e-5
    for (double b : {3.0, 10.0, 50.0})
      EXPECT_NEAR(f(t, {b, 0.8, 0.0}), KuboToyabeLF(b, 0.8, t), 2e-5) << b;
  }
  // At delta t = 40 the exponential is exp(-800), so only the constant 1/3 tail is left.
  EXPECT_NEAR(f(40.0, {0.0, 1.0, 0.0}), 0.3333333333333333, 1e-12);
  EXPECT_NEAR(f(0.0, {0.0, 1.0, 0.5}), 1.0, 1e-15); // the constants as written
  EXPECT_DOUBLE_EQ(f(0.0, {20.0, 1.0, 0.5}), 1.0);
  // Negative times give exactly 1 instead of the formula evaluated before time zero.
  EXPECT_EQ(f(-1.0, {20.0, 1.0, 0.5}), 1.0);
  // a strong longitudinal field decouples
  for (double t : {0.5, 3.0, 9.0})
    EXPECT_NEAR(f(t, {5000.0, 0.5, 0.3}), 1.0, 1e-4);
}

TEST(GbGLF, BroadeningAndGuards)
{
  const PGbGLF f;
  // broadening: the zero-field minimum is shallower than Kubo-Toyabe's
  const double tmin = std::sqrt(3.0) / 0.8;
  // tmin solves (delta t)^2 = 3, the lowest point of the unbroadened curve. The margin of 0.01
  // makes sure that the third parameter has a visible effect.
  EXPECT_GT(f(tmin, {0.0, 0.8, 0.5}), KuboToyabeZF(0.8, tmin) + 0.01);
  testing::internal::CaptureStderr();
  EXPECT_EQ(f(1.0, {0.0, 0.8}), 0.0);
  // The repeated call must return 0 again but add no second message, which the search for a second
  // match below checks.
  EXPECT_EQ(f(1.0, {0.0, 0.8}), 0.0);
  // The count is right here, so this reaches the check on the values: a NaN must lead to 0 and its
  // own message, not to a NaN result.
  EXPECT_EQ(f(1.0, {0.0, NAN, 0.1}), 0.0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(">> PGbGLF::operator(): **ERROR** 2 parameter(s) given, at least 3 needed"), std::string::npos)
      << err;
  // Searches again from one character behind the first match. This needs a first match, which the
  // check above establishes: npos + 1 wraps to 0 and would search the whole text.
  EXPECT_EQ(err.find("parameter(s) given", err.find("parameter(s) given") + 1), std::string::npos) << "once";
  EXPECT_NE(err.find("not a finite number"), std::string::npos);
}

namespace
{

// The skewed Lorentzian from an explicit field list.
double SkewedReference(const std::vector<double>& fields, const std::vector<double>& p, double t)
{
  // A weighted mean of cosines. Dividing by the sum of the weights makes the result independent of
  // how many fields there are and of the height of the peak. p holds peak field, width, skewness
  // and phase in degrees.
  double sw = 0.0, s = 0.0;
  for (double b : fields) {
    // The half-width depends on the side of the peak: width 2 and skewness 0.3 give 2 * 0.7 = 1.4
    // below and 2 * 1.3 = 2.6 above. The peak itself takes the upper branch, where x = 0 gives
    // weight 1.
    const double x = (b - p[0]) / (b < p[0] ? p[1] * (1.0 - p[2]) : p[1] * (1.0 + p[2]));
    const double w = 1.0 / (1.0 + x * x);
    sw += w;
    s += w * std::cos(p[3] * kDeg + b * kGamma * t);
  }
  return s / sw;
}

std::unique_ptr<PSkewedLorentzian> MakeSkewed(const std::string& xml, std::string* out = nullptr)
{
  // With an empty text no file is written and the constructor meets whatever is already there.
  // StartupFile relies on this to reach the fallback.
  if (!xml.empty())
    WriteText("spinValve_startup.xml", xml);
  // The startup file is read during construction, so the capture has to enclose it. Only stdout is
  // caught; stderr passes through.
  testing::internal::CaptureStdout();
  auto f = std::make_unique<PSkewedLorentzian>();
  const std::string o = testing::internal::GetCapturedStdout();
  if (out)
    *out = o;
  return f;
}

std::string SvXml(const std::string& fields, const std::string& range)
{
  // The values go in as plain text, so callers can also pass something that is not a number, such
  // as "twelve".
  return "<spin_valve><number_of_fields>" + fields + "</number_of_fields><range>" + range + "</range></spin_valve>";
}

} // namespace

TEST(SkewedLorentzian, SamplingForSmallN)
{
  // Must come before the first MakeSkewed, which writes the startup file under a relative name.
  ScopedWorkDir dir(TempName("skewed"));
  const std::vector<double> p = {100.0, 2.0, 0.3, 15.0};
  // Cut-offs of the sampled fields, range times half-width on each side: 10 * 1.4 = 14 G below the
  // peak and 10 * 2.6 = 26 G above it.
  const double cL = 10.0 * 2.0 * 0.7, cU = 10.0 * 2.0 * 1.3;
  struct Case {
    std::string n;
    std::vector<double> fields;
  };
  // Odd counts place one field on the peak and the outermost on the cut-offs; even counts leave
  // the peak out. For n = 4 the fields lie 8.4 and 2.8 G below the peak and 5.2 and 15.6 G above
  // it.
  const std::vector<Case> cases = {
      {"1", {100.0}},
      {"2", {100.0 - cL * 0.5 / 1.5, 100.0 + cU * 0.5 / 1.5}},
      {"3", {100.0 - cL, 100.0, 100.0 + cU}},
      {"4", {100.0 - cL * 1.5 / 2.5, 100.0 - cL * 0.5 / 2.5, 100.0 + cU * 0.5 / 2.5, 100.0 + cU * 1.5 / 2.5}},
      {"5", {100.0 - cL, 100.0 - cL / 2, 100.0, 100.0 + cU / 2, 100.0 + cU}},
  };
  for (const auto& c : cases) {
    auto f = MakeSkewed(SvXml(c.n, "10"));
    ASSERT_TRUE(f->IsValid());
    EXPECT_EQ(f->GetNoOfFields(), static_cast<unsigned>(std::stoi(c.n)));
    for (double t : {0.05, 0.7, 3.0})
      EXPECT_NEAR((*f)(t, p), SkewedReference(c.fields, p, t), 1e-13) << c.n << " " << t;
  }
  // fields below the peak that are not positive are left out
  auto f3 = MakeSkewed(SvXml("3", "10"));
  // The lower cut-off is 14 G again, so the lowest of the three fields would be 10 - 14 = -4 G.
  // The reference therefore holds only 10 and 36 G.
  const std::vector<double> low = {10.0, 2.0, 0.3, 0.0};
  EXPECT_NEAR((*f3)(0.4, low), SkewedReference({10.0, 10.0 + 26.0}, low, 0.4), 1e-13);
  // symmetric for Delta = 0: fields evenly on both sides
  const std::vector<double> sym = {100.0, 2.0, 0.0, 0.0};
  EXPECT_NEAR((*f3)(0.4, sym), SkewedReference({80.0, 100.0, 120.0}, sym, 0.4), 1e-13);

  // At t = 0 the field drops out of every cosine and the normalised weights leave cos(phase).
  EXPECT_DOUBLE_EQ((*f3)(0.0, p), std::cos(15.0 * kDeg));
  EXPECT_EQ((*f3)(-0.1, p), 1.0);
  // A skewness of 1.00005 makes the lower half-width 2 * (1 - 1.00005) = -0.0001, for which no
  // distribution exists, so 0 is expected.
  EXPECT_EQ((*f3)(0.5, {100.0, 2.0, 1.00005, 0.0}), 0.0);
  // the upper half-width 0 is guarded the same way
  EXPECT_EQ((*f3)(0.5, {100.0, 2.0, -0.99995, 0.0}), 0.0);
  // no width: the peak field alone (it would divide 0 by 0)
  EXPECT_DOUBLE_EQ((*f3)(0.5, {100.0, 0.0, 0.3, 10.0}), std::cos(10.0 * kDeg + 100.0 * kGamma * 0.5));
}

TEST(SkewedLorentzian, StartupFile)
{
  ScopedWorkDir dir(TempName("skewed_startup"));
  std::string out;
  auto f = MakeSkewed(SvXml("0", "0.5"), &out);
  // Values that make no sense are replaced one by one with a warning; the file still counts as
  // read and the object stays valid.
  EXPECT_TRUE(f->IsValid());
  EXPECT_EQ(f->GetNoOfFields(), 101u);
  EXPECT_EQ(f->GetRange(), 10.0);
  EXPECT_NE(out.find(">> PSkewedLorentzian::PSkewedLorentzian **WARNING**\n>>   Found number of field value == 0. "
                     "Doesn't make sense, will set it to 101."),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(">>   Found range value < 1.0 (0.5). Doesn't make sense, will set it to 10.0."),
            std::string::npos);
  EXPECT_EQ(out.find("Couldn't find"), std::string::npos);

  f = MakeSkewed(SvXml("1500", "5"), &out);
  EXPECT_EQ(f->GetNoOfFields(), 1500u);
  EXPECT_NE(out.find(">>   Found number of field value == 1500.\n>>   This is a very large number! Are you sure?"),
            std::string::npos);
  // a count that would take ever longer per call is cut
  f = MakeSkewed(SvXml("99999999999", "5"), &out);
  // The number does not fit into 32 bits, so this also shows that it ends at the limit and not at
  // some wrapped value.
  EXPECT_EQ(f->GetNoOfFields(), PSkewedLorentzian::kMaxNoOfFields);
  EXPECT_NE(out.find("Too many, will set it to 100000."), std::string::npos) << out;

  f = MakeSkewed(SvXml("twelve", "x"), &out);
  EXPECT_NE(out.find("PStartupHandler_SV::OnCharacters: **ERROR** when finding number_of_fields:\n\"twelve\" is not a "
                     "number, will ignore it and use the default value."),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("PStartupHandler_SV::OnCharacters: **ERROR** when finding range:\n\"x\" is not a floating point "
                     "number, will ignore it and use the default value."),
            std::string::npos);

  // not in the working directory: the fallback below HOME, after a warning
  std::filesystem::remove("spinValve_startup.xml");
  // The empty text keeps MakeSkewed from writing the file again right after its removal.
  f = MakeSkewed("", &out);
  // Invalid only tells that no startup file was read: the object keeps 101 fields and must still
  // return finite values.
  EXPECT_FALSE(f->IsValid());
  EXPECT_EQ(f->GetNoOfFields(), 101u);
  EXPECT_NE(out.find("\n>> PStartupHandler_SV(): **WARNING** Couldn't find spinValve_startup.xml in the current "
                     "directory, will try default one."),
            std::string::npos);
  EXPECT_NE(out.find("Reading/parsing spinValve_startup.xml"), std::string::npos);
  EXPECT_TRUE(std::isfinite((*f)(0.3, {100.0, 1.0, 0.0, 0.0})));

  // Created by a relative path but found as the fallback below HOME, so the test depends on HOME
  // pointing to the scoped directory.
  std::filesystem::create_directories(".xelofit/external");
  WriteText(".xelofit/external/spinValve_startup.xml", SvXml("7", "3"));
  f = MakeSkewed("", &out);
  EXPECT_TRUE(f->IsValid());
  EXPECT_EQ(f->GetNoOfFields(), 7u);
  EXPECT_EQ(f->GetRange(), 3.0);
}

namespace
{

// energy, d0, B0, lambda1, lambda2, l, phase [, D]
std::vector<double> PmParams(double l1, double l2, double ell, double dFilm = -1.0)
{
  std::vector<double> p = {5000.0, 3.0, 100.0, l1, l2, ell, 20.0};
  // An eighth parameter selects the film, so a thickness is added only when positive. The default
  // of -1 leaves the seven parameters of the half space.
  if (dFilm > 0.0)
    p.push_back(dFilm);
  return p;
}

// B'' / B - (1/lambda1^2 + exp(-(z - d0)/l) / lambda2^2) by central differences.
double OdeResidual(const PPhotoMeissner& f, const std::vector<double>& p, double z)
{
  // A smaller step is not simply better: the truncation error falls with h^2, but the rounding
  // error of the field values grows with 1 / h^2.
  const double h = 1e-3;
  const double b = f.Field(z, p);
  const double d2 = (f.Field(z + h, p) - 2.0 * b + f.Field(z - h, p)) / (h * h);
  const double l1 = std::max(p[3], 0.001), l2 = std::max(p[4], 0.001);
  // Dividing by b makes the residual relative, so it is only meaningful where the field has not
  // decayed to almost nothing.
  return d2 / b - (1.0 / (l1 * l1) + std::exp(-(z - p[1]) / p[5]) / (l2 * l2));
}

// Gives each test its own directory with two stopping profiles and an object that has read them.
// fDir is declared first and is therefore destroyed last, after the object built inside it.
class PhotoMeissner : public testing::Test
{
protected:
  PhotoMeissner() : fDir(TempName("pm")) {}
  void SetUp() override
  {
    // Profiles and startup file have to exist before the object is constructed, as its constructor
    // reads them.
    WriteProfiles("profiles", "Syn_E", {5000, 10000});
    WriteText("photoMeissner_startup.xml",
              TrimSpXml("photo_meissner", "", "profiles", "Syn_E", "<energy>5000</energy><energy>10000</energy>"));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    fF = std::make_unique<PPhotoMeissner>();
    fOut = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  }
  ScopedWorkDir fDir;
  std::unique_ptr<PPhotoMeissner> fF;
  std::string fOut;
};

} // namespace

TEST_F(PhotoMeissner, HalfSpaceSolvesTheScreeningEquation)
{
  ASSERT_TRUE(fF->IsValid()) << fOut;
  const PPhotoMeissner& f = *fF;
  for (const auto& p : {PmParams(100.0, 50.0, 20.0), PmParams(40.0, 400.0, 5.0), PmParams(30.0, 0.01, 20.0)}) {
    // Depths short of d0 = 3 nm carry the unscreened B0, and at d0 itself the solution must join
    // on without a step.
    EXPECT_EQ(f.Field(2.0, p), 100.0); // dead layer
    EXPECT_DOUBLE_EQ(f.Field(3.0, p), 100.0);
    double prev = 100.0;
    for (double z : {4.0, 10.0, 30.0, 80.0}) {
      const double b = f.Field(z, p);
      EXPECT_LE(b, prev) << z;
      EXPECT_GE(b, 0.0) << z;
      prev = b;
      // With lambda2 = 0.01 the field is practically 0 after 1 nm already, and the division by b
      // in OdeResidual would only amplify rounding.
      if (b > 1e-6) {
        // The tolerance scales with the constant term of the equation, 1 / lambda1^2: for lambda1
        // = 100 it is 2e-8.
        EXPECT_NEAR(OdeResidual(f, p, z), 0.0, 2e-4 * (1.0 / (p[3] * p[3]))) << p[4] << " " << z;
      }
    }
  }
  // X -> 0 leaves the London decay with lambda1 ...
  const auto london = PmParams(50.0, 1e12, 20.0);
  for (double z : {5.0, 40.0, 120.0})
    EXPECT_NEAR(f.Field(z, london), 100.0 * std::exp(-(z - 3.0) / 50.0), 1e-6) << z;
  // ... and B0 everywhere when lambda1 is large too
  const auto none = PmParams(1e12, 1e12, 20.0);
  for (double z : {5.0, 40.0, 120.0})
    EXPECT_NEAR(f.Field(z, none), 100.0, 1e-6) << z;
}

TEST_F(PhotoMeissner, FilmBoundaryValues)
{
  const PPhotoMeissner& f = *fF;
  // A dead layer of 3 nm on both sides of a film of 100 nm leaves screening between 3 and 97 nm,
  // with B0 at both edges.
  const auto p = PmParams(60.0, 30.0, 15.0, 100.0);
  EXPECT_NEAR(f.Field(3.0, p), 100.0, 1e-9);
  EXPECT_NEAR(f.Field(97.0, p), 100.0, 1e-9);
  for (double z : {0.0, 2.9, 97.1, 150.0})
    EXPECT_EQ(f.Field(z, p), 100.0) << z;
  double lowest = 100.0;
  for (double z = 4.0; z < 97.0; z += 3.0) {
    const double b = f.Field(z, p);
    EXPECT_LT(b, 100.0) << z;
    EXPECT_NEAR(OdeResidual(f, p, z), 0.0, 1e-5) << z;
    lowest = std::min(lowest, b);
  }
  // Without this a nearly flat profile would pass the comparison with B0 in the loop.
  EXPECT_LT(lowest, 80.0);
  // large X: scaled Bessel functions, no overflow
  const auto steep = PmParams(60.0, 0.02, 15.0, 100.0);
  EXPECT_NEAR(f.Field(3.0, steep), 100.0, 1e-9);
  for (double z : {3.5, 20.0, 50.0, 96.5}) {
    const double b = f.Field(z, steep);
    EXPECT_TRUE(std::isfinite(b)) << z;
    EXPECT_GE(b, 0.0) << z;
    EXPECT_LE(b, 100.0) << z;
  }
  // |den| < 0.01: 5 B0 at every depth (D = 2 d0 leaves no film; an integer order)
  for (const auto& q : {PmParams(60.0, 30.0, 15.0, 6.0), PmParams(30.0, 30.0, 15.0, 100.0)})
    for (double z : {0.0, 3.0, 50.0, 200.0})
      EXPECT_EQ(f.Field(z, q), 500.0) << q[3] << " " << z;
}

TEST_F(PhotoMeissner, PolarisationSumsOverTheProfile)
{
  const PPhotoMeissner& f = *fF;
  const auto p = PmParams(100.0, 50.0, 20.0);
  // t = 0: the densities at 0, 1, 2, ... nm times cos(phase)
  PRgeHandler rge("./photoMeissner_startup.xml");
  // rge reads the startup file of the fixture, where 5000 eV is listed first, so index 0 is the
  // profile that the parameters in p select.
  double sumN = 0.0;
  for (int z = 0; z < 2000; ++z)
    sumN += rge.Get_n(0, z);
  EXPECT_NEAR(f(0.0, p), sumN * std::cos(20.0 * kDeg), 1e-12);
  // The densities are per nm and summed in steps of 1 nm, so they add up to 1 only within the
  // error of that sampling.
  EXPECT_NEAR(sumN, 1.0, 2e-3);
  EXPECT_EQ(f(-0.5, p), 1.0);
  // explicit sum at t = 1.3 us
  double expect = 0.0;
  for (int z = 0; z < 2000; ++z)
    expect += rge.Get_n(0, z) * std::cos(f.Field(z, p) * kGamma * 1.3 + 20.0 * kDeg);
  EXPECT_NEAR(f(1.3, p), expect, 1e-12);
  // the energy selects the profile
  auto q = p;
  q[0] = 10000.0;
  // Only the energy differs, so equal values would mean that the first profile is used whatever
  // parameter 0 says.
  EXPECT_NE(f(1.3, q), f(1.3, p));
  q[0] = 30000.0; // no profile within 900 eV
  EXPECT_EQ(f(1.3, q), 0.0);

  testing::internal::CaptureStderr();
  EXPECT_EQ(f(1.3, {5000.0, 3.0, 100.0, 50.0, 50.0, 20.0}), 0.0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("6 parameter(s) given, at least 7 needed"), std::string::npos);
  // negative lengths are taken as 0.001 nm: finite values
  for (double v : {f(1.3, PmParams(-5.0, 50.0, 20.0)), f(1.3, PmParams(50.0, -5.0, 20.0)),
                   f(1.3, PmParams(50.0, 50.0, -20.0)), f(1.3, PmParams(50.0, 50.0, 20.0, -10.0))})
    EXPECT_TRUE(std::isfinite(v));
}

TEST(PhotoMeissnerStartup, MissingProfilesGiveZero)
{
  // The new directory holds neither a startup file nor a fallback, so the constructor finds
  // nothing to read.
  ScopedWorkDir dir(TempName("pm_missing"));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  PPhotoMeissner f;
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(f.IsValid());
  EXPECT_NE(out.find("\n>> PPhotoMeissner::PPhotoMeissner **PANIC ERROR**\n>>   startup handler too unhappy. Will "
                     "terminate unfriendly, sorry."),
            std::string::npos)
      << out;
  EXPECT_NE(err.find("**ERROR** xml file named: ./photoMeissner_startup.xml does not exist."), std::string::npos);
  // In spite of the wording of the message the program goes on, and the object answers 0, also at
  // t = 0 where a loaded one gives the density sum times cos(phase).
  EXPECT_EQ(f(1.0, PmParams(50.0, 50.0, 20.0)), 0.0);
  EXPECT_EQ(f(0.0, PmParams(50.0, 50.0, 20.0)), 0.0);
}
