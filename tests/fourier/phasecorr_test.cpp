// The phase correction: target against an independent computation, and the
// recovery of known rotations of a synthetic spectrum.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PFourier.h"

namespace
{

constexpr double kPi = 3.14159265358979323846;
using rootio::TH1F;

// A Lorentzian line at x0 of width g: absorption in the real part,
// dispersion in the imaginary part, rotated by exp(-i (theta0 + theta1 i/N)).
struct Spectrum {
  std::vector<double> re, im, absorption;
};

Spectrum Line(int n, double x0, double g, double amp, double theta0, double theta1 = 0.0)
{
  Spectrum s;
  for (int i = 0; i < n; ++i) {
    const double u = (i - x0) / g;
    const double a = amp / (1.0 + u * u);
    const double d = -amp * u / (1.0 + u * u);
    const double th = theta0 + theta1 * i / n;
    s.absorption.push_back(a);
    s.re.push_back(a * std::cos(th) + d * std::sin(th));
    s.im.push_back(d * std::cos(th) - a * std::sin(th));
  }
  return s;
}

// Entropy of the first difference plus gamma times the negative-part penalty.
double RefTarget(const std::vector<double>& re, const std::vector<double>& im, double c0, double c1, double gamma,
                 size_t lo, size_t hi)
{
  const size_t n = re.size();
  std::vector<double> ph(n), d(n);
  for (size_t i = 0; i < n; ++i) {
    const double p = c0 + c1 * double(i) / double(n);
    ph[i] = re[i] * std::cos(p) - im[i] * std::sin(p);
  }
  for (size_t i = 0; i < n; ++i)
    d[i] = (i == 0 || i == n - 1) ? 1.0 : ph[i + 1] - ph[i];
  double S = 0.0, H = 0.0, P = 0.0;
  for (size_t i = lo; i < hi; ++i)
    S += std::fabs(d[i]);
  for (size_t i = lo; i < hi; ++i) {
    if (std::fabs(d[i]) > 1e-15)
      H -= std::fabs(d[i]) / S * std::log(std::fabs(d[i]) / S);
    if (ph[i] < 0)
      P += ph[i] * ph[i];
  }
  return H + gamma * P;
}

std::unique_ptr<TH1F> ToHisto(const std::vector<double>& v, const std::string& name, double w = 0.1)
{
  auto h = std::make_unique<TH1F>(name, name + "_t", int(v.size()), -w / 2, w * (v.size() - 1) + w / 2);
  for (size_t i = 0; i < v.size(); ++i)
    h->SetBinContent(int(i) + 1, v[i]);
  return h;
}

TEST(PFTPhaseCorrection, TargetIsEntropyPlusPenalty)
{
  const Spectrum s = Line(200, 80.0, 6.0, 500.0, 0.7);
  struct Case {
    double c0, c1, gamma;
    int lo, hi;
  };
  const Case cases[] = {{0.0, 0.0, 1.0, -1, -1},
                        {0.3, -0.8, 1.0, -1, -1},
                        {1.1, 0.2, 0.0, -1, -1},
                        {0.5, 0.5, 2.5, 10, 150},
                        {0.5, 0.5, 1.0, 20, 1000}};
  for (const Case& c : cases) {
    PFTPhaseCorrection pc(s.re, s.im, c.lo, c.hi);
    pc.SetGamma(c.gamma);
    EXPECT_EQ(pc.GetGamma(), c.gamma);
    const size_t lo = c.lo < 0 ? 0 : size_t(c.lo);
    const size_t hi = (c.hi < 0 || size_t(c.hi) > s.re.size()) ? s.re.size() : size_t(c.hi);
    const double ref = RefTarget(s.re, s.im, c.c0, c.c1, c.gamma, lo, hi);
    EXPECT_NEAR(pc({c.c0, c.c1}), ref, 1e-9 * std::max(1.0, std::fabs(ref))) << c.c0 << " " << c.gamma;
  }

  // A first difference that vanishes inside the range: entropy 0, and
  // with nothing negative the target is 0.
  const std::vector<double> zero(50, 0.0);
  PFTPhaseCorrection flat(zero, zero, 1, 49);
  EXPECT_EQ(flat({0.4, 0.1}), 0.0);

  // A correction without points answers 0 and stays in bounds.
  PFTPhaseCorrection bare(-1, -1);
  EXPECT_EQ(bare({1.0, 1.0}), 0.0);
}

TEST(PFTPhaseCorrection, ParametersAndMinimumAccess)
{
  PFTPhaseCorrection pc(std::vector<double>{1, 2, 3}, std::vector<double>{0, 0, 0});
  EXPECT_TRUE(pc.IsValid());
  pc.SetPh(0.25, -0.5);
  EXPECT_EQ(pc.GetPhaseCorrectionParam(0), 0.25);
  EXPECT_EQ(pc.GetPhaseCorrectionParam(1), -0.5);
  EXPECT_NEAR(pc.GetPhasedReal()[2], 3 * std::cos(0.25 - 0.5 * 2.0 / 3.0), 1e-12);
  EXPECT_NEAR(pc.GetPhasedImag()[2], 3 * std::sin(0.25 - 0.5 * 2.0 / 3.0), 1e-12);
  testing::internal::CaptureStderr();
  EXPECT_EQ(pc.GetPhaseCorrectionParam(2), 0.0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(">> **ERROR** requested phase correction parameter with index=2 does not exist!"),
            std::string::npos)
      << err;
  // Valid but not yet minimised: -1.
  EXPECT_EQ(pc.GetMinimum(), -1.0);
}

TEST(PFTPhaseCorrection, MinimiserRecoversAKnownRotation)
{
  // The entropy measure puts its minimum near, not exactly on, the pure
  // absorption (a shallow valley along c1); the phase at the line centre
  // follows every rotation.
  const int n = 300;
  const double x0 = 150.0;
  for (double theta : {0.0, 0.5, -1.0, 2.0}) {
    const Spectrum s = Line(n, x0, 3.0, 1000.0, theta);
    PFTPhaseCorrection pc(s.re, s.im);
    pc.Minimize();
    ASSERT_TRUE(pc.IsValid()) << theta;
    const double c0 = pc.GetPhaseCorrectionParam(0), c1 = pc.GetPhaseCorrectionParam(1);
    EXPECT_NEAR(std::remainder(c0 + c1 * x0 / n - theta, 2 * kPi), 0.0, 0.15) << theta << " c0 " << c0 << " c1 " << c1;
    EXPECT_LT(std::fabs(c1), 0.5) << theta;
    EXPECT_GE(pc.GetMinimum(), 0.0);
    EXPECT_NEAR(pc.GetMinimum(), pc({c0, c1}), 1e-9);
  }
}

TEST(PhaseOptRealFourier, RecoversTheAbsorptionSpectrum)
{
  for (double theta : {0.0, 0.5, -2.5}) {
    const Spectrum s = Line(400, 200.0, 3.0, 800.0, theta);
    auto re = ToHisto(s.re, "sig_Fourier_Re");
    auto im = ToHisto(s.im, "sig_Fourier_Im");
    PDoubleVector phase;
    std::unique_ptr<TH1F> opt(PFourier::GetPhaseOptRealFourier(re.get(), im.get(), phase, 2.0));
    ASSERT_TRUE(opt) << theta;
    ASSERT_EQ(phase.size(), 2u);
    // Phase at the line centre (bin 201, index 200 of 400 points).
    EXPECT_NEAR(std::remainder(phase[0] + phase[1] * 200.0 / 400.0 - theta, 2 * kPi), 0.0, 0.15) << theta;
    EXPECT_EQ(opt->GetName(), "sig_Fourier_Re_Fourier_PhOptRe");
    EXPECT_EQ(opt->GetTitle(), "sig_Fourier_Re_t_Fourier_PhOptRe");
    ASSERT_EQ(opt->GetNbinsX(), 400);
    EXPECT_DOUBLE_EQ(opt->GetXaxis()->GetXmin(), -0.05);
    EXPECT_DOUBLE_EQ(opt->GetXaxis()->GetXmax(), 39.95);
    // Output equals the input phased with the returned c0, c1, times scale.
    for (int b = 1; b <= 400; b += 7) {
      const double ph = phase[0] + phase[1] * (b - 1) / 400.0;
      const double expect = 2.0 * (s.re[size_t(b - 1)] * std::cos(ph) - s.im[size_t(b - 1)] * std::sin(ph));
      EXPECT_NEAR(opt->GetBinContent(b), expect, 1e-3 * 800.0) << b;
    }
    EXPECT_GT(opt->GetBinContent(201), 0.98 * 1600.0) << theta;
  }
}

TEST(PhaseOptRealFourier, PhaseFoundOnASubRange)
{
  // A second line outside the cut range 50 .. 350 (bins 51 .. 351) rotated
  // otherwise: only the range decides the phase.
  const int f = 51, l = 351;
  const double theta = 0.7;
  std::vector<double> re(500), im(500);
  for (int b = 1; b <= 500; ++b) {
    const double u = (b - 1 - 200.0) / 3.0, v = (b - 1 - 450.0) / 3.0;
    const double a = 1000.0 / (1 + u * u), d = -1000.0 * u / (1 + u * u);
    const double a2 = 1000.0 / (1 + v * v), d2 = -1000.0 * v / (1 + v * v);
    re[size_t(b - 1)] = a * std::cos(theta) + d * std::sin(theta) + a2 * std::cos(-2.0) + d2 * std::sin(-2.0);
    im[size_t(b - 1)] = d * std::cos(theta) - a * std::sin(theta) + d2 * std::cos(-2.0) - a2 * std::sin(-2.0);
  }
  auto hre = ToHisto(re, "r", 1.0), him = ToHisto(im, "i", 1.0);
  PDoubleVector phase;
  std::unique_ptr<TH1F> opt(PFourier::GetPhaseOptRealFourier(hre.get(), him.get(), phase, 1.0, 50.0, 350.0));
  ASSERT_TRUE(opt);
  // Index of the line centre (bin 201) inside the range: 201 - f of l - f + 1 points.
  const double atCentre = phase[0] + phase[1] * double(201 - f) / double(l - f + 1);
  EXPECT_NEAR(std::remainder(atCentre - theta, 2 * kPi), 0.0, 0.15) << phase[0] << " " << phase[1];
  EXPECT_GT(opt->GetBinContent(201), 980.0);
}

TEST(PhaseOptRealFourier, RangeWarningsAndRefusals)
{
  const Spectrum s = Line(100, 40.0, 4.0, 300.0, 0.3);
  auto re = ToHisto(s.re, "r"), im = ToHisto(s.im, "i");
  PDoubleVector phase{7.0, 8.0};

  EXPECT_EQ(PFourier::GetPhaseOptRealFourier(nullptr, im.get(), phase), nullptr);
  EXPECT_EQ(PFourier::GetPhaseOptRealFourier(re.get(), nullptr, phase), nullptr);

  testing::internal::CaptureStderr();
  std::unique_ptr<TH1F> below(PFourier::GetPhaseOptRealFourier(re.get(), im.get(), phase, 1.0, -5.0, 50.0));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("**WARNING** minimum frequency/field out of range. Will adopted it."), std::string::npos);
  ASSERT_TRUE(below);
  // The range starts at bin 1: there the output phase is c0.
  EXPECT_NEAR(below->GetBinContent(1), s.re[0] * std::cos(phase[0]) - s.im[0] * std::sin(phase[0]), 1e-3);

  testing::internal::CaptureStderr();
  std::unique_ptr<TH1F> above(PFourier::GetPhaseOptRealFourier(re.get(), im.get(), phase, 1.0, -1.0, 1e6));
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("**WARNING** maximum frequency/field out of range. Will adopted it."), std::string::npos);
  EXPECT_TRUE(above);

  // A range of one bin, or one whose start lies after its end: refused.
  for (auto [lo, hi] : {std::pair<double, double>{5.0, 5.0}, {6.0, 2.0}}) {
    phase = {7.0, 8.0};
    testing::internal::CaptureStderr();
    EXPECT_EQ(PFourier::GetPhaseOptRealFourier(re.get(), im.get(), phase, 1.0, lo, hi), nullptr);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("fewer than two points"), std::string::npos) << err;
    EXPECT_EQ(phase, (PDoubleVector{7.0, 8.0}));
  }
}

TEST(PhaseOptRealFourier, EngineSpectrumOfADampedCosine)
{
  // End to end: the engine's spectra of a cosine with a phase offset.
  rootio::TH1F h("t", "t", 2048, -0.005, 20.475);
  for (int b = 1; b <= 2048; ++b) {
    const double t = h.GetXaxis()->GetBinCenter(b);
    h.SetBinContent(b, 1000.0 * std::exp(-0.5 * t) * std::cos(2 * kPi * 3.0 * t + 0.8));
  }
  PFourier f(&h, FOURIER_UNIT_FREQ, 0.0, 0.0, false, 12);
  f.Transform(FOURIER_APOD_NONE);
  std::unique_ptr<TH1F> re(f.GetRealFourier()), im(f.GetImaginaryFourier());
  PDoubleVector phase;
  std::unique_ptr<TH1F> opt(PFourier::GetPhaseOptRealFourier(re.get(), im.get(), phase, 1.0, 1.0, 5.0));
  ASSERT_TRUE(opt);
  // exp(i 0.8) in the raw spectrum; the correction turns it back.
  EXPECT_NEAR(std::remainder(phase[0] + phase[1] * 0.5 + 0.8, 2 * kPi), 0.0, 0.25);
  const int peak = opt->GetXaxis()->FindBin(3.0);
  double pmax = 0.0;
  for (int b = 1; b <= re->GetNbinsX(); ++b)
    pmax = std::max(pmax, std::hypot(re->GetBinContent(b), im->GetBinContent(b)));
  EXPECT_GT(opt->GetBinContent(peak), 0.9 * pmax);
}

} // namespace
