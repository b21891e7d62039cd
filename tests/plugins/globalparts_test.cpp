// The user functions with a global part: the nonlocal Pippard field, the
// magnetic-proximity profile, the depth profile, and how runs share one
// global part (also through the theory of a fit description).
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PDepthProfile.h"
#include "PMagProximityFitter.h"
#include "PNL_PippardFitter.h"
#include "PTheory.h"
#include "PUserFcnRegistry.h"
#include "PYflHandler.h"
#include "PluginFixtures.h"

using namespace plugfix;

namespace
{

// Not the same digits as kGamma in functions_test.cpp. At 100 G and 4 us the two differ by about
// 2e-6 rad, more than the 1e-8 to which the sums below are compared.
constexpr double kGammaNL = 0.0851615503527; // rad/(us G)
constexpr double kDegNL = 0.0174532925199;

std::string TempName(const std::string& name)
{
  return testing::TempDir() + "plugglob_" + std::to_string(::getpid()) + "_" + name;
}

// An empty argument leaves the element out altogether, which is how the default is reached. Other
// text goes in unchecked, so "many" can be tested too.
std::string NonlocalXml(const std::string& fourierPoints)
{
  const std::string fp = fourierPoints.empty() ? "" : "  <fourier_points>" + fourierPoints + "</fourier_points>\n";
  return TrimSpXml("nonlocal", fp, "./profiles", "Syn_E", EnergyVect(1000, 20000, 1000));
}

// The energies written here, 1000 to 20000 eV in steps of 1000, are the ones NonlocalXml lists
// through EnergyVect. Change both together, or the startup file names profiles that do not exist.
void WriteNonlocalSetup(const std::string& fourierPoints)
{
  std::vector<int> energies;
  for (int e = 1000; e <= 20000; e += 1000)
    energies.push_back(e);
  WriteProfiles("profiles", "Syn_E", energies);
  WriteText("nonlocal_startup.xml", NonlocalXml(fourierPoints));
}

// Constructs a T with both streams captured. In out the stderr text follows the stdout text, so a
// search there does not tell which stream a message came from.
template <class T> std::unique_ptr<T> Quietly(std::string* out = nullptr)
{
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  auto p = std::make_unique<T>();
  const std::string o = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  if (out)
    *out = o;
  return p;
}

// energy, t, d, l, xi0, lambdaL, B0, phase, dead layer
std::vector<double> NlParams(double energy = 5000.0, double d = 5000.0)
{
  // The tests change entries by position: 0 energy, 1 reduced temperature, 2 film thickness, 5
  // lambdaL, 6 B0, 7 phase, 8 dead layer. Adding a parameter in between would shift all of them.
  return {energy, 0.3, d, 500.0, 100.0, 40.0, 100.0, 10.0, 2.0};
}

class Nonlocal : public testing::Test
{
protected:
  Nonlocal() : fDir(TempName("nonlocal")) {}
  // Runs before each test, but the file is read only when a global part is constructed. A test
  // that needs another number of points can therefore rewrite it first.
  void SetUp() override { WriteNonlocalSetup("65536"); }
  ScopedWorkDir fDir;
};

} // namespace

TEST_F(Nonlocal, TemperatureLaws)
{
  auto g = Quietly<PNL_PippardFitterGlobal>();
  ASSERT_TRUE(g->IsValid());
  // The normalised gap from Tc downwards: entry i belongs to t = 1 - 0.02 i, so entry 0 is t = 1
  // and entry 43 is t = 0.14.
  const double table[44] = {0,      0.2436, 0.3416, 0.4148, 0.4749, 0.5263, 0.5715, 0.6117, 0.648,  0.681,  0.711,
                            0.7386, 0.764,  0.7874, 0.8089, 0.8288, 0.8471, 0.864,  0.8796, 0.8939, 0.907,  0.919,
                            0.9299, 0.9399, 0.9488, 0.9569, 0.9641, 0.9704, 0.976,  0.9809, 0.985,  0.9885, 0.9915,
                            0.9938, 0.9957, 0.9971, 0.9982, 0.9989, 0.9994, 0.9997, 0.9999, 1,      1,      1};
  for (int i = 0; i < 44; ++i)
    EXPECT_NEAR(g->DeltaBCS(1.0 - 0.02 * i), table[i], 1e-12) << i;
  EXPECT_EQ(g->DeltaBCS(1.0), 0.0);
  EXPECT_NEAR(g->DeltaBCS(0.98), 0.2436, 1e-12);
  // Lies halfway between the entries for 0.60 (0.907) and 0.58 (0.919), so linear interpolation
  // gives 0.913.
  EXPECT_NEAR(g->DeltaBCS(0.59), 0.913, 1e-12);
  EXPECT_NEAR(g->DeltaBCS(0.99), 0.1218, 1e-12);
  // Outside the table the gap is constant: 0 above Tc and 1 at temperatures below the last entry.
  EXPECT_EQ(g->DeltaBCS(1.2), 0.0);
  EXPECT_EQ(g->DeltaBCS(0.1), 1.0);
  EXPECT_EQ(g->DeltaBCS(0.0), 1.0);

  // The third argument is the exponent of the temperature law: 0.5^4 = 0.0625 here, 0.5^2 = 0.25
  // on the next line.
  EXPECT_DOUBLE_EQ(g->LambdaL_T(40.0, 0.5, 4.0), 40.0 / std::sqrt(1.0 - 0.0625));
  EXPECT_DOUBLE_EQ(g->LambdaL_T(40.0, 0.5, 2.0), 40.0 / std::sqrt(0.75));
  // 1/xiP = 1/l + gap/(1 - tc^2) tanh(0.881925 gap/tc) / xi0, tc = min(t, 0.96)
  for (double t : {0.1, 0.5, 0.9, 0.99}) {
    // The limit of 0.96 keeps 1 - tc^2 from going to 0 near Tc, so t = 0.99 must give the same
    // length as t = 0.96.
    const double tc = std::min(t, 0.96), gap = g->DeltaBCS(tc);
    const double inv = 1.0 / 500.0 + gap / (1.0 - tc * tc) * std::tanh(0.881925 * gap / tc) / 100.0;
    EXPECT_NEAR(g->XiP_T(100.0, 500.0, t), 1.0 / inv, 1e-9) << t;
  }
}

TEST_F(Nonlocal, LocalLimitIsLondonScreening)
{
  // Replaces the file from SetUp, which has to happen before Quietly constructs the global part
  // that reads it.
  WriteText("nonlocal_startup.xml", NonlocalXml("262144"));
  auto g = Quietly<PNL_PippardFitterGlobal>();
  // dirty: l << xi0, and lambda >> xiP, so K(q) is the constant xiP / (xi0 lambda^2)
  const double t = 0.1, l = 5.0, xi0 = 50.0, lambdaL = 27.0;
  // The thickness of 1e6 is far beyond the range of the profile, about 713 nm here, so the
  // half-space solution is compared.
  const auto p = g->CalculateField({5000, t, 1e6, l, xi0, lambdaL, 100, 0, 0});
  ASSERT_TRUE(p && p->valid);
  const double xiP = g->XiP_T(xi0, l, t);
  // The short mean free path lengthens the penetration depth: xiP is about 4.5, so sqrt(50 / 4.5)
  // is about 3.3 and 27 nm become roughly 90 nm.
  const double lambdaEff = g->LambdaL_T(lambdaL, t, 4.0) * std::sqrt(xi0 / xiP);
  EXPECT_NEAR(p->zMax, 3.141592653589793 * xiP / 0.02, 1e-9);
  // The tolerance is wide because the exponential is only the limit of the nonlocal result, and
  // the transform has a finite number of points.
  for (double z : {1.0, 10.0, 50.0, 100.0, 200.0, 300.0})
    EXPECT_NEAR(p->At(z), std::exp(-z / lambdaEff), 0.015) << z;
}

TEST_F(Nonlocal, ProfileRangeAndFilm)
{
  auto g = Quietly<PNL_PippardFitterGlobal>();
  EXPECT_EQ(g->GetMagneticField(0.0), -1.0); // nothing computed yet
  const auto half = g->CalculateField(NlParams(5000.0, 1e7));
  ASSERT_TRUE(half && half->valid);
  // The profile is relative to the applied field: 1 at the surface and in front of it, 0 beyond
  // its last point.
  EXPECT_EQ(g->GetMagneticField(0.0), 1.0);
  EXPECT_EQ(g->GetMagneticField(-3.0), 1.0);
  EXPECT_EQ(g->GetMagneticField(half->zMax + 0.1), 0.0);
  // A depth is cut down to its cell without interpolation, so half a step before the end reads the
  // last but one value.
  EXPECT_EQ(g->GetMagneticField(half->zMax - 0.5 * half->dz), half->b[half->b.size() - 2]);
  EXPECT_EQ(g->GetMagneticField(0.5 * half->dz), 1.0); // the surface cell
  // N Fourier points yield N / 2 + 1 depths, both ends included: 32769 for 65536.
  EXPECT_EQ(half->b.size(), 65536u / 2 + 1);
  // decays, dips below zero (nonlocal), stays bounded
  EXPECT_LT(g->GetMagneticField(100.0), 0.2);
  double lowest = 1.0;
  for (double v : half->b)
    lowest = std::min(lowest, v);
  EXPECT_LT(lowest, 0.0);
  EXPECT_GT(lowest, -0.1);

  // a film at or above N dz / 2 keeps the half-space profile
  const auto thick = g->CalculateField(NlParams(5000.0, half->zMax));
  // Equal element by element: the film formula must not be applied at all once the thickness
  // reaches the end of the profile.
  EXPECT_EQ(thick->b, half->b);
  // a film: (b(z) + b(d - z)) / (1 + b(d)) inside, 0 beyond
  const double d = 150.0;
  const auto film = g->CalculateField(NlParams(5000.0, d));
  // Cell of the far film surface. Cell k is mirrored to e - k, the counterpart of d - z in the
  // formula above.
  const std::size_t e = static_cast<std::size_t>(d / film->dz);
  for (std::size_t k : {std::size_t{0}, std::size_t{7}, e / 3, e / 2, e - 1})
    EXPECT_NEAR(film->b[k], (half->b[k] + half->b[e - k]) / (1.0 + half->b[e]), 1e-14) << k;
  // In the surface cell the numerator is b(0) + b(d) with b(0) = 1, the same as the denominator.
  EXPECT_NEAR(film->At(0.5 * film->dz), 1.0, 1e-14);
  // Exact equality is possible because a cell and its mirror image add the same two values. The
  // stride of 37 merely thins out the samples.
  for (std::size_t k = 1; k < e; k += 37)
    EXPECT_EQ(film->b[k], film->b[e - k]) << k; // symmetric
  EXPECT_EQ(film->At(d + film->dz), 0.0);
  // thinner than one cell: 0 below the surface
  const auto thin = g->CalculateField(NlParams(5000.0, 0.5 * half->dz));
  // Even when no cell lies inside the film, the surface itself still reads the applied field.
  EXPECT_EQ(thin->At(0.0), 1.0);
  EXPECT_EQ(thin->At(0.3 * half->dz), 0.0);
  EXPECT_EQ(thin->At(10.0), 0.0);
}

TEST_F(Nonlocal, CacheKeyHoldsEveryProfileParameter)
{
  auto g = Quietly<PNL_PippardFitterGlobal>();
  auto p = NlParams();
  g->CalculateField(p);
  EXPECT_EQ(g->GetNoOfFieldCalculations(), 1u);
  // energy, field, phase and dead layer do not enter the profile
  for (int i : {0, 6, 7, 8}) {
    // Starts from p again on every pass, so one parameter at a time differs from the profile
    // already computed.
    auto q = p;
    q[i] += 1.5;
    g->CalculateField(q);
  }
  EXPECT_EQ(g->GetNoOfFieldCalculations(), 1u);
  unsigned long expect = 1;
  for (int i : {1, 2, 3, 4, 5}) {
    auto q = p;
    // Scaling by 0.9 keeps each value in its valid range, for example t = 0.27 and l = 450, so the
    // counter rises because of the key and not because of a rejected input.
    q[i] *= 0.9;
    g->CalculateField(q);
    EXPECT_EQ(g->GetNoOfFieldCalculations(), ++expect) << i;
  }
  // the exponent of lambdaL(T): a tenth parameter, or SetTempExponent
  auto ten = p;
  ten.push_back(4.0);
  // Makes p the current profile again, since the loop ended with a changed lambdaL. base is the
  // count from which the exponent checks start.
  g->CalculateField(p);
  const unsigned long base = g->GetNoOfFieldCalculations();
  g->CalculateField(ten); // n = 4 as before
  EXPECT_EQ(g->GetNoOfFieldCalculations(), base);
  ten[9] = 2.0;
  const auto n2 = g->CalculateField(ten);
  EXPECT_EQ(g->GetNoOfFieldCalculations(), base + 1);
  g->SetTempExponent(2.0);
  const auto n2b = g->CalculateField(p);
  EXPECT_EQ(g->GetNoOfFieldCalculations(), base + 1);
  // The same object comes back whether the exponent arrives as the tenth parameter or through
  // SetTempExponent, so both ways must form the same key.
  EXPECT_EQ(n2b, n2);
  g->SetTempExponent(4.0);
  g->CalculateField(p);
  // p with exponent 4 had been computed before, but the profile for exponent 2 took its place.
  // Only the latest profile is kept, so going back counts as a new calculation.
  EXPECT_EQ(g->GetNoOfFieldCalculations(), base + 2);
}

TEST_F(Nonlocal, StartupFile)
{
  std::string out;
  WriteText("nonlocal_startup.xml", NonlocalXml(""));
  auto g = Quietly<PNL_PippardFitterGlobal>(&out);
  EXPECT_TRUE(g->IsValid());
  EXPECT_EQ(g->GetFourierPoints(), 262144);
  EXPECT_NE(out.find("\nPNL_StartupHandler::OnEndDocument: **WARNING** \"fourier_points\" not defined in "
                     "nonlocal_startup.xml.\n  will set it to 262144."),
            std::string::npos)
      << out;

  WriteText("nonlocal_startup.xml", NonlocalXml("many"));
  g = Quietly<PNL_PippardFitterGlobal>(&out);
  // Text that is not a number leaves the setting undefined, so the default applies just as for the
  // missing element.
  EXPECT_EQ(g->GetFourierPoints(), 262144);
  EXPECT_NE(out.find("PNL_StartupHandler::OnCharacters: **ERROR** when finding fourier_points:\n\"many\" is not a "
                     "number, will ignore it and use the default value."),
            std::string::npos)
      << out;

  // one point gives no transform; a huge number is cut
  WriteText("nonlocal_startup.xml", NonlocalXml("1"));
  g = Quietly<PNL_PippardFitterGlobal>(&out);
  // 1 is a readable number and is not replaced by the default; the object is marked invalid
  // instead. The huge value below is cut to the limit and stays valid.
  EXPECT_FALSE(g->IsValid());
  EXPECT_NE(out.find("fourier_points = 1, at least 2 are needed."), std::string::npos) << out;
  WriteText("nonlocal_startup.xml", NonlocalXml("99999999999"));
  g = Quietly<PNL_PippardFitterGlobal>(&out);
  EXPECT_TRUE(g->IsValid());
  EXPECT_EQ(g->GetFourierPoints(), PNL_PippardFitterGlobal::kMaxFourierPoints);

  // the fallback below HOME
  std::filesystem::remove("nonlocal_startup.xml");
  g = Quietly<PNL_PippardFitterGlobal>(&out);
  // Neither place holds a file at this point. The search for it, the reading and the stopping
  // profiles each report their own failure, and all three messages are checked.
  EXPECT_FALSE(g->IsValid());
  EXPECT_NE(out.find("\nPNL_StartupHandler(): **WARNING** Couldn't find nonlocal_startup.xml in the current "
                     "directory, will try default one."),
            std::string::npos);
  EXPECT_NE(out.find("\n>> PNL_PippardFitterGlobal::PNL_PippardFitterGlobal: **WARNING** Reading/parsing "
                     "nonlocal_startup.xml failed."),
            std::string::npos);
  EXPECT_NE(out.find("\n>> PNL_PippardFitterGlobal::PNL_PippardFitterGlobal **PANIC ERROR**\n>>  rge data handler "
                     "too unhappy. Will terminate unfriendly, sorry."),
            std::string::npos)
      << out;
  // This fallback lies directly in .xelofit, whereas the one of the skewed Lorentzian lies in
  // .xelofit/external.
  std::filesystem::create_directories(".xelofit");
  WriteText(".xelofit/nonlocal_startup.xml", NonlocalXml("4096"));
  g = Quietly<PNL_PippardFitterGlobal>(&out);
  EXPECT_TRUE(g->IsValid()) << out;
  EXPECT_EQ(g->GetFourierPoints(), 4096);
}

TEST_F(Nonlocal, PolarisationSumsOverTheProfile)
{
  std::vector<void*> parts;
  PNL_PippardFitter f;
  testing::internal::CaptureStdout();
  // Creates the global part in slot 0 of parts. The function takes its field and its stopping
  // densities from there, so this has to precede every evaluation.
  f.SetGlobalPart(parts, 0);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(f.GlobalPartIsValid());
  const PNL_PippardFitterGlobal& g = *f.GetGlobalPart();

  const auto p = NlParams(5000.0, 200.0);
  EXPECT_EQ(f(0.0, p), 1.0);
  EXPECT_EQ(f(-1.0, p), 1.0);
  // CalculateField counts its calculations, and times up to 0 must return 1 before reaching it.
  EXPECT_EQ(g.GetNoOfFieldCalculations(), 0u); // nothing computed for t <= 0

  for (double t : {0.1, 1.0, 4.0}) {
    // Has to run before the reference sum: this call computes the profile that g.GetMagneticField
    // reads below.
    const double v = f(t, p);
    const int idx = g.GetEnergyIndex(5000.0);
    double expect = 0.0;
    for (int z = 0; z < 2000; ++z) {
      // Muons within the dead layer of 2 nm see the full field. Behind it the depth for the
      // profile counts from the end of that layer, so z = 5 reads the field at 3.
      const double b = z >= p[8] ? g.GetMagneticField(z - p[8]) : 1.0;
      expect += g.GetMuonStoppingDensity(idx, z) * std::cos(p[6] * kGammaNL * b * t + p[7] * kDegNL);
    }
    EXPECT_NEAR(v, expect, 1e-8) << t;
  }
  // Time is not part of the key, so the three times share one profile.
  EXPECT_EQ(g.GetNoOfFieldCalculations(), 1u);

  // above Tc the field goes through: every muon precesses at B0
  auto normal = p;
  // The reduced temperature 1 is Tc itself, where the gap is 0 and no screening is left. The
  // reference therefore needs no profile.
  normal[1] = 1.0;
  const int idx = g.GetEnergyIndex(5000.0);
  double expect = 0.0;
  for (int z = 0; z < 2000; ++z)
    expect += g.GetMuonStoppingDensity(idx, z) * std::cos(100.0 * kGammaNL * 0.7 + 10.0 * kDegNL);
  EXPECT_NEAR(f(0.7, normal), expect, 1e-8);

  testing::internal::CaptureStderr();
  auto far = p;
  far[0] = 50000.0;
  // The highest energy in the startup file is 20000 eV. Both calls must return 0, but the message
  // may come only once for this energy.
  EXPECT_EQ(f(1.0, far), 0.0);
  EXPECT_EQ(f(2.0, far), 0.0);
  auto bad = p;
  // A penetration depth of 0 allows no profile to be calculated. The call must return 0 and name
  // the parameters instead of using the profile from before.
  bad[5] = 0.0; // lambdaL
  EXPECT_EQ(f(1.0, bad), 0.0);
  EXPECT_EQ(f(1.0, {5000.0, 0.3}), 0.0);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string msg = ">> PNL_PippardFitter::operator() energy 50000 not found. Will terminate.";
  EXPECT_NE(err.find("\n" + msg + "\n"), std::string::npos) << err;
  // Looks for a second match behind the first, which the check above has already established.
  EXPECT_EQ(err.find(msg, err.find(msg) + 1), std::string::npos) << "once per energy";
  EXPECT_NE(err.find("no field profile for t = 0.3"), std::string::npos) << err;
  EXPECT_NE(err.find("2 parameter(s) given, at least 9 needed"), std::string::npos);
}

namespace
{

// A fit description with two runs of one nonlocal line (energies by map) and
// a line of a function without global part in front of it.
std::string TwoRunYfl()
{
  // map1 stands for the first entry of each run's map line: run5 takes parameter 2 (5000 eV) and
  // run15 parameter 3 (15000 eV). All other arguments are common, so both runs need the same field
  // profile.
  return "two runs, one global part\n"
         "FITPARAMETER\n"
         "        1 Ampl        0.2       0.01      none\n"
         "        2 E1          5000      0         none\n"
         "        3 E2          15000     0         none\n"
         "        4 t           0.3       0         none\n"
         "        5 d           200       0         none\n"
         "        6 l           500       0         none\n"
         "        7 xi0         100       0         none\n"
         "        8 lambdaL     40        1         none\n"
         "        9 B0          100       1         none\n"
         "       10 phase       10        1         none\n"
         "       11 dead        2         0         none\n"
         "       12 Delta       0.3       0.01      none\n"
         "\n"
         "THEORY\n"
         "asymmetry 1\n"
         "userFcn libgarnet PGbGLF 9 12 12\n"
         "+\n"
         "userFcn libvellum PNL_PippardFitter map1 4 5 6 7 8 9 10 11\n"
         "\n"
         "GLOBAL\n"
         "fittype         8\n"
         "\n"
         "RUN run5 VUQ KXN ASCII   (name beamline institute data-file-format)\n"
         "xy-data         1 2\n"
         "map             2\n"
         "fit             0 5\n"
         "packing         1\n"
         "\n"
         "RUN run15 VUQ KXN ASCII   (name beamline institute data-file-format)\n"
         "xy-data         1 2\n"
         "map             3\n"
         "fit             0 5\n"
         "packing         1\n"
         "\n"
         "COMMANDS\nMIGRAD\nSAVE\n\nPLOT 8\nruns 1 2\nrange 0 5\n";
}

// A theory together with what it wrote to stderr, so that a failed assertion can show the reason.
struct Theory {
  std::unique_ptr<PTheory> theory;
  std::string err;
};

Theory MakeTheory(PYflHandler& yfl, unsigned int run)
{
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Theory t;
  t.theory = std::make_unique<PTheory>(&yfl, run);
  testing::internal::GetCapturedStdout();
  t.err = testing::internal::GetCapturedStderr();
  return t;
}

} // namespace

TEST_F(Nonlocal, RunsShareOneGlobalPartThroughTheTheory)
{
  WriteText("two.yfl", TwoRunYfl());
  PYflHandler yfl("two.yfl");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int read = yfl.ReadYflFile();
  testing::internal::GetCapturedStdout();
  const std::string readErr = testing::internal::GetCapturedStderr();
  ASSERT_EQ(read, 0) << readErr;
  PDoubleVector par;
  // Filled in the order of the FITPARAMETER block, so parameter number n stands at index n - 1.
  for (const auto& p : *yfl.GetYflParamList())
    par.push_back(p.fValue);

  Theory run1 = MakeTheory(yfl, 0);
  ASSERT_TRUE(run1.theory->IsValid()) << run1.err;
  // the first userFcn line has no global part: its entry stays empty
  ASSERT_EQ(gGlobalUserFcn.size(), 2u);
  EXPECT_EQ(gGlobalUserFcn[0], nullptr);
  // The address is kept to show later that neither the second theory nor the end of the first one
  // replaces the object.
  void* part = gGlobalUserFcn[1];
  ASSERT_NE(part, nullptr);
  Theory run2 = MakeTheory(yfl, 1);
  ASSERT_TRUE(run2.theory->IsValid()) << run2.err;
  EXPECT_EQ(gGlobalUserFcn[1], part);
  // The slots are void pointers, so nothing checks this cast. The type must be the global part of
  // the class named in the second userFcn line.
  const auto* global = static_cast<const PNL_PippardFitterGlobal*>(part);

  const double v1 = run1.theory->Func(1.0, par, {});
  const double v2 = run2.theory->Func(1.0, par, {});
  EXPECT_NE(v1, v2); // different energies
  // The runs differ only in the energy, which selects the stopping profile but does not enter the
  // field calculation.
  EXPECT_EQ(global->GetNoOfFieldCalculations(), 1u) << "one profile for both runs";

  // the first run (whose user function created the part) goes first
  // destroying it leaves the slot the second run still uses
  run1.theory.reset();
  ASSERT_EQ(gGlobalUserFcn.size(), 2u);
  EXPECT_EQ(gGlobalUserFcn[1], part);
  // Exactly the old value, which needs the shared part with its profile to be still alive after
  // the first theory is gone.
  EXPECT_EQ(run2.theory->Func(1.0, par, {}), v2);
  // Index 7 is parameter 8 of the description. It belongs to the profile key, so the next
  // evaluation must calculate once more.
  par[7] = 45.0; // lambdaL
  const double v2b = run2.theory->Func(1.0, par, {});
  EXPECT_NE(v2b, v2);
  EXPECT_EQ(global->GetNoOfFieldCalculations(), 2u);
  run2.theory.reset();
}

TEST_F(Nonlocal, GlobalPartProtocol)
{
  std::vector<void*> parts;
  auto a = std::make_unique<PNL_PippardFitter>();
  auto b = std::make_unique<PNL_PippardFitter>();
  testing::internal::CaptureStdout();
  // The slot number is the position among the userFcn lines. With slot 2 and an empty vector the
  // vector grows to three entries, the skipped ones null.
  a->SetGlobalPart(parts, 2);
  // Finds slot 2 occupied and must take over that object instead of building a second one.
  b->SetGlobalPart(parts, 2);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0], nullptr);
  EXPECT_EQ(parts[1], nullptr);
  EXPECT_EQ(parts[2], a->GetGlobalPart());
  EXPECT_EQ(b->GetGlobalPart(), a->GetGlobalPart());
  const double before = (*b)(1.0, NlParams(10000.0, 200.0));
  a.reset(); // the creator goes first; the part stays while b uses it
  EXPECT_EQ((*b)(1.0, NlParams(10000.0, 200.0)), before);
  PNL_PippardFitter c;
  // Joins while b still holds the part. c then keeps it alive when b goes.
  c.SetGlobalPart(parts, 2);
  EXPECT_EQ(c.GetGlobalPart(), b->GetGlobalPart());
  b.reset();

  // a global part that cannot load is not stored: the next run tries again
  std::filesystem::rename("nonlocal_startup.xml", "aside.xml");
  std::vector<void*> fresh;
  PNL_PippardFitter d;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  d.SetGlobalPart(fresh, 0);
  testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(d.GlobalPartIsValid());
  // A slot filled with an unusable part would be taken over by the following runs, so the vector
  // must stay as it was.
  EXPECT_TRUE(fresh.empty());
  EXPECT_NE(err.find("\n>> PNL_PippardFitter::SetGlobalPart(): **ERROR** initialization of global user function "
                     "object failed, sorry ...\n"),
            std::string::npos)
      << err;
  std::filesystem::rename("aside.xml", "nonlocal_startup.xml");
  PNL_PippardFitter e;
  testing::internal::CaptureStdout();
  // Uses the same vector as the failed attempt. With the file back in place the part is now
  // created and stored.
  e.SetGlobalPart(fresh, 0);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(e.GlobalPartIsValid());
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(fresh[0], e.GetGlobalPart());
}

// ---------------------------------------------------------------------------
// magnetic proximity

namespace
{

// Loads the global part from two synthetic profiles into slot 0. fF is declared after fParts and
// fDir, so it is destroyed before the slots and the directory go away.
class MagProximity : public testing::Test
{
protected:
  MagProximity() : fDir(TempName("magprox")) {}
  void SetUp() override
  {
    WriteProfiles("profiles", "Syn_E", {3000, 8000});
    WriteText("mag_proximity_startup.xml",
              TrimSpXml("mag_proximity", "", "profiles", "Syn_E", "<energy>3000</energy><energy>8000</energy>"));
    testing::internal::CaptureStdout();
    fF.SetGlobalPart(fParts, 0);
    testing::internal::GetCapturedStdout();
  }
  ScopedWorkDir fDir;
  std::vector<void*> fParts;
  PMagProximityFitter fF;
};

// energy, z0, z1, B1, B2, xi, phase
std::vector<double> MpParams(double z0 = 5.0, double z1 = 40.0)
{
  // The field between z0 and z1 is B1 + B2 exp(-(z1 - z) / xi): about 100.6 at z = 5, rising to
  // 150 at z = 40.
  return {3000.0, z0, z1, 100.0, 50.0, 8.0, 30.0};
}

} // namespace

TEST_F(MagProximity, ProfileSamplesAndCache)
{
  ASSERT_TRUE(fF.GlobalPartIsValid());
  const PMagProximityFitterGlobal& g = *fF.GetGlobalPart();
  // Before the first calculation this part answers 0, unlike the nonlocal one, which answers -1.
  EXPECT_EQ(g.GetMagneticField(10.0), 0.0);
  const auto f = g.CalculateField(MpParams());
  // Both ends are sampled in steps of 0.01 nm: (40 - 5) / 0.01 + 1 = 3501.
  EXPECT_EQ(f->samples.size(), 3501u); // 5, 5.01, ... 40
  EXPECT_NEAR(f->samples.back(), 150.0, 1e-9);
  // The tolerance covers the sampling: near z1 the field changes by 50 / 8 = 6.25 per nm, so a
  // plain cell lookup could be off by 0.06 and would fail.
  for (double z : {5.0, 12.345, 27.0, 39.999, 40.0})
    EXPECT_NEAR(g.GetMagneticField(z), 100.0 + 50.0 * std::exp(-(40.0 - z) / 8.0), 2e-4) << z;
  // There is no field outside the interval, not even one sampling step beyond its ends.
  EXPECT_EQ(g.GetMagneticField(4.99), 0.0);
  EXPECT_EQ(g.GetMagneticField(40.01), 0.0);

  // the phase alone does not recompute; anything else does (also the energy)
  auto q = MpParams();
  q[6] = 99.0;
  EXPECT_EQ(g.CalculateField(q), f);
  EXPECT_EQ(g.GetNoOfFieldCalculations(), 1u);
  q[0] = 8000.0;
  // The energy belongs to the key here, while the key of the nonlocal part leaves it out.
  EXPECT_NE(g.CalculateField(q), f);
  EXPECT_EQ(g.GetNoOfFieldCalculations(), 2u);

  // z0 = z1: one sample, the field only there
  const auto one = g.CalculateField(MpParams(20.0, 20.0));
  // An interval of length 0 must not lead to a division by a step of 0; one sample with B1 + B2 =
  // 150 remains.
  ASSERT_EQ(one->samples.size(), 1u);
  EXPECT_EQ(one->At(20.0), 150.0);
  EXPECT_EQ(one->At(20.001), 0.0);
  EXPECT_EQ(one->At(19.999), 0.0);

  // a very long profile is sampled more coarsely instead of without bound
  testing::internal::CaptureStderr();
  const auto wide = g.CalculateField(MpParams(0.0, 1.0e6));
  const std::string err = testing::internal::GetCapturedStderr();
  // Steps of 0.01 nm would need 1e8 samples. The number stops at the limit and the step widens, so
  // the last sample still lies at z1, as the next check shows.
  EXPECT_EQ(wide->samples.size(), PMagProximityFitterGlobal::kMaxSamples);
  EXPECT_NEAR(wide->At(1.0e6), 150.0, 1e-9);
  EXPECT_NE(err.find("needs more than 1000000 samples"), std::string::npos) << err;
}

TEST_F(MagProximity, PolarisationSumsFromZ0)
{
  const PMagProximityFitterGlobal& g = *fF.GetGlobalPart();
  PRgeHandler rge("./mag_proximity_startup.xml");
  const int idx = rge.GetEnergyIndex(3000.0);
  // the muons before z0 do not count, those beyond z1 see no field
  for (const auto& p : {MpParams(), MpParams(12.0, 25.0), MpParams(0.0, 60.0)}) {
    for (double t : {0.2, 1.5}) {
      const double v = fF(t, p);
      double expect = 0.0;
      // Sums in steps of 0.1 nm from z0 to 400 nm; the factor 0.1 in the comparison turns the sum
      // into an integral. z comes from i each time, so rounding does not build up.
      for (int i = 0; p[1] + 0.1 * i < 400.0; ++i) {
        const double z = p[1] + 0.1 * i;
        const double b = z > p[2] ? 0.0 : p[3] + p[4] * std::exp(-(p[2] - z) / p[5]);
        expect += rge.Get_n(idx, z) * std::cos(b * kGammaNL * t + p[6] * kDegNL);
      }
      // Looser than the checks of the nonlocal sum, since the field under test comes from samples
      // and the reference from the exponential itself.
      EXPECT_NEAR(v, 0.1 * expect, 2e-4) << p[1] << " " << t;
    }
  }
  // Three parameter lists at two times each: only the lists count, not the times.
  EXPECT_EQ(g.GetNoOfFieldCalculations(), 3u);
  EXPECT_EQ(fF(0.0, MpParams()), 1.0);
  EXPECT_EQ(fF(-1.0, MpParams()), 1.0);
  auto noXi = MpParams();
  noXi[5] = 0.0;
  // A decay length of 0 or less leaves no profile to sum over, and the result is 1, whereas an
  // unknown energy or a short list gives 0.
  EXPECT_EQ(fF(1.0, noXi), 1.0);
  noXi[5] = -3.0;
  EXPECT_EQ(fF(2.0, noXi), 1.0);
  auto far = MpParams();
  far[0] = 20000.0;
  EXPECT_EQ(fF(1.0, far), 0.0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(fF(1.0, {3000.0, 5.0, 40.0}), 0.0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("3 parameter(s) given, at least 7 needed"), std::string::npos);
}

TEST(MagProximityStartup, HandlerAndMissingFile)
{
  ScopedWorkDir dir(TempName("magprox_startup"));
  // data_path and energy count wherever they stand
  WriteText("mag_proximity_startup.xml",
            "<m><data_path>p/E</data_path><trim_sp><energy>1000</energy><energy>2.5e3</energy><energy>x</energy>"
            "</trim_sp></m>");
  testing::internal::CaptureStdout();
  PMPStartupHandler h;
  // Runs the handler on its own, without a fitter, so the lists it collects can be inspected.
  EXPECT_EQ(ReadStartupFile(h), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(h.StartupFileFound());
  EXPECT_EQ(h.GetStartupFilePath(), "./mag_proximity_startup.xml");
  EXPECT_EQ(h.GetTrimSpDataVectorList(), (PDoubleVector{1000.0, 2500.0}));
  // The file names use the text of the element and not the number: 2.5e3 is stored as 2500 but
  // stays 2.5e3 in the path. The unreadable "x" adds to neither list, which keeps energies and
  // paths in step.
  EXPECT_EQ(h.GetTrimSpDataPathList(), (PStringVector{"p/E1000.rge", "p/E2.5e3.rge"}));
  EXPECT_NE(out.find("PMPStartupHandler::OnCharacters: **ERROR** when finding energy:\n\"x\" is not a floating point "
                     "number, will ignore it and use the default value."),
            std::string::npos)
      << out;

  std::filesystem::remove("mag_proximity_startup.xml");
  std::vector<void*> parts;
  PMagProximityFitter f;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  f.SetGlobalPart(parts, 0);
  // The streams are kept apart here: the handler and the global part report on stdout,
  // SetGlobalPart on stderr.
  const std::string o = testing::internal::GetCapturedStdout();
  const std::string e = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(f.GlobalPartIsValid());
  EXPECT_NE(o.find("\nPMPStartupHandler(): **WARNING** Couldn't find mag_proximity_startup.xml in the current "
                   "directory, will try default one."),
            std::string::npos);
  EXPECT_NE(o.find(">> PMagProximityFitterGlobal::PMagProximityFitterGlobal: **WARNING** Reading/parsing "
                   "mag_proximity_startup.xml failed."),
            std::string::npos);
  EXPECT_NE(e.find(">> PMagProximityFitter::SetGlobalPart(): **ERROR** initialization of global user function "
                   "object failed, sorry ..."),
            std::string::npos);
  // Without a valid global part the function can still be called and returns 0.
  EXPECT_EQ(f(1.0, MpParams()), 0.0);
}

// ---------------------------------------------------------------------------
// depth profile

namespace
{

// Holds the function under test and, in fRge, a separate reader of the same profiles, from which
// the tests form their reference sums.
class DepthProfile : public testing::Test
{
protected:
  DepthProfile() : fDir(TempName("depth")) {}
  void SetUp() override
  {
    WriteProfiles("profiles", "Syn_E", {2000, 6000});
    // The same energy with narrower bins for the bin width test: 2.5 here is the 0.25 nm named
    // there.
    WriteProfiles("fine", "Syn_E", {6000}, 2.5);
    WriteText("depth_profile_startup.xml",
              TrimSpXml("depth_profile", "", "profiles", "Syn_E", "<energy>2000</energy><energy>6000</energy>"));
    testing::internal::CaptureStdout();
    fF.SetGlobalPart(fParts, 0);
    testing::internal::GetCapturedStdout();
    fRge = std::make_unique<PRgeHandler>("./depth_profile_startup.xml");
  }
  // fraction of the muons in the bins ending at or before the first depth not below z
  double C(int idx, double z) const
  {
    const PRgeData d = fRge->GetRgeData()[static_cast<std::size_t>(idx)];
    double sum = 0.0;
    for (std::size_t i = 0; i < d.depth.size(); ++i) {
      // Amplitude over the number of particles is the fraction of muons in a bin, so no bin width
      // enters.
      sum += d.amplitude[i] / d.noOfParticles;
      // The test follows the addition, so the bin that reaches z counts in full. C(idx, 0) is
      // therefore the content of the first bin and not 0.
      if (d.depth[i] >= z)
        break;
    }
    return sum;
  }
  ScopedWorkDir fDir;
  std::vector<void*> fParts;
  PDepthProfile fF;
  std::unique_ptr<PRgeHandler> fRge;
};

} // namespace

TEST_F(DepthProfile, LayerSums)
{
  ASSERT_TRUE(fF.GlobalPartIsValid());
  const double zmax = fRge->GetZmax(1);
  // In keV, while the profiles are listed in eV. 5.2 and 6.85 have none of their own; being 800
  // and 850 eV away they must still take the one for 6000 eV.
  for (double keV : {6.0, 5.2, 6.85}) {
    SCOPED_TRACE(keV);
    // v(0) P(0, z1) + v(1) P(z1, z2) + v(2) P(z2, zmax)
    const double expect5 =
        0.3 * (C(1, 20.0) - C(1, 0.0)) + 1.1 * (C(1, 45.0) - C(1, 20.0)) + 0.8 * (C(1, zmax) - C(1, 45.0));
    // The layer values come first and the boundaries after them, one fewer: 0.3, 1.1 and 0.8 for
    // the layers split at 20 and 45 nm.
    EXPECT_NEAR(fF(keV, {0.3, 1.1, 0.8, 20.0, 45.0}), expect5, 1e-12);
    // the layers cover everything but the first bin
    EXPECT_NEAR(fF(keV, {1.0, 1.0, 1.0, 20.0, 45.0}), 1.0 - C(1, 0.0), 1e-12);
    // a boundary beyond the profile: the second layer holds nothing
    EXPECT_NEAR(fF(keV, {0.7, 5.0, 1.0e4}), 0.7 * (1.0 - C(1, 0.0)), 1e-12);
  }
  EXPECT_NE(fF(2.0, {0.3, 1.1, 0.8, 20.0, 45.0}), fF(6.0, {0.3, 1.1, 0.8, 20.0, 45.0}));

  testing::internal::CaptureStderr();
  EXPECT_EQ(fF(12.0, {0.3, 1.1, 20.0}), 0.0);
  // A second call with the same unknown energy, 12 keV or 12000 eV, must not repeat the warning.
  EXPECT_EQ(fF(12.0, {0.3, 1.1, 20.0}), 0.0);
  EXPECT_EQ(fF(6.0, {0.3, 1.1}), 0.0);
  // Four parameters cannot be split into n + 1 values and n boundaries: 0.3 and 1.1 are the
  // values, and 45 is one boundary too many.
  const double even = fF(6.0, {0.3, 1.1, 20.0, 45.0});
  const double down = fF(6.0, {0.3, 1.1, 0.8, 45.0, 20.0});
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string missing = "**WARNING** couldn't find energy 12000 (eV) in the rge-files provided.\n";
  EXPECT_NE(err.find(missing), std::string::npos) << err;
  EXPECT_EQ(err.find(missing, err.find(missing) + 1), std::string::npos) << "once per energy";
  EXPECT_NE(err.find("2 parameter(s) given, at least 3 needed"), std::string::npos);
  // an even count applies the last value to two ranges, with a warning
  EXPECT_NEAR(even, 0.3 * (C(1, 20.0) - C(1, 0.0)) + 1.1 * (1.0 - C(1, 20.0)), 1e-12);
  EXPECT_NE(err.find("one boundary more than the layer values use"), std::string::npos) << err;
  EXPECT_NE(err.find("the layer boundaries decrease (45, 20)"), std::string::npos) << err;
  EXPECT_LT(down, 1.0);
}

TEST_F(DepthProfile, FractionsDoNotDependOnTheBinWidth)
{
  // 0.25 nm bins: the stopped fractions still add up to one
  WriteText("depth_profile_startup.xml", TrimSpXml("d", "", "fine", "Syn_E", "<energy>6000</energy>"));
  // A fresh slot list makes f build its own part from the rewritten startup file, while fF keeps
  // the one loaded in SetUp with 1 nm bins.
  std::vector<void*> parts;
  PDepthProfile f;
  testing::internal::CaptureStdout();
  f.SetGlobalPart(parts, 0);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(f.GlobalPartIsValid());
  const PDepthProfileGlobal& g = *f.GetGlobalPart();
  // The energy goes in as eV here, not as keV as in the function call. The layer reaches far
  // beyond the profile and must contain practically all muons.
  EXPECT_NEAR(g.GetStoppingProbability(0.0, 1.0e4, 6000.0), 1.0, 1e-3);
  // the same layer as with 1 nm bins
  EXPECT_NEAR(g.GetStoppingProbability(20.0, 45.0, 6000.0),
              fF.GetGlobalPart()->GetStoppingProbability(20.0, 45.0, 6000.0), 1e-2);
  // Bin width must not change where the profile ends, and an energy without a profile gives the
  // fixed depth 10000.
  EXPECT_EQ(g.GetZmax(6000.0), fRge->GetZmax(1));
  EXPECT_EQ(g.GetZmax(30000.0), 10000.0);
}
