// The Fourier engine against known transforms and an independent DFT.
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PFourier.h"

namespace
{

// Builds small histograms with known content, runs the Fourier engine on them and checks the
// spectra it returns. The helpers create and fill the input, while RefSpectrum and RefPhase
// recompute the result by direct summation, without using the engine. A test constructs the engine
// on a histogram, calls Transform with a window tag and then fetches spectra, which the caller
// owns. The histogram stays owned by the test and outlives the engine. The remaining tests cover
// bin layout, units, phase reference, refused input and titles.
constexpr double kPi = 3.14159265358979323846;
constexpr double kGammaBar = 0.01355388094; // MHz/G

using rootio::TH1F;

// nbins bins of width dt, bin 1 centred on t0Time (0 by default).
std::unique_ptr<TH1F> MakeHisto(int nbins, double dt, double firstCentre = 0.0, const std::string& name = "h")
{
  // The axis takes edges, not centres, so both ends move down by half a bin. With dt = 0.125 and a
  // first centre of 0, the lower edge is -0.0625.
  return std::make_unique<TH1F>(name, name + "_title", nbins, firstCentre - dt / 2.0,
                                firstCentre - dt / 2.0 + nbins * dt);
}

void FillWith(TH1F& h, double (*f)(double))
{
  // Histogram bins count from 1 to GetNbinsX(); bin 0 is the underflow.
  for (int b = 1; b <= h.GetNbinsX(); ++b)
    h.SetBinContent(b, f(h.GetXaxis()->GetBinCenter(b)));
}

// A 1.5 MHz cosine that decays at 0.3 per microsecond and is zero before time 0.
double DampedCos(double t)
{
  return t < 0.0 ? 0.0 : 1000.0 * std::exp(-0.3 * t) * std::cos(2.0 * kPi * 1.5 * t);
}

// Apodization weight at the relative position q, a polynomial in even powers of q. Each known
// window starts at 1 for q = 0. Towards q = 1, tag 2 falls to about 0.384, tag 3 to 0.152 and tag
// 4 to 0.045, while tag 1 stays flat. An unknown tag gives 0, which wipes out the signal.
double Window(int tag, double q)
{
  static const double c[5][5] = {{0, 0, 0, 0, 0},
                                 {1, 0, 0, 0, 0},
                                 {1, -1.319391, 0.703484, 0, 0},
                                 {1, -1.831292, 0.983734, 0, 0},
                                 {1, -2.708894, 2.953575, -1.599128, 0.399782}};
  if (tag < 1 || tag > 4)
    return 0.0;
  const double* k = c[tag];
  return k[0] + k[1] * std::pow(q, 2) + k[2] * std::pow(q, 4) + k[3] * std::pow(q, 6) + k[4] * std::pow(q, 8);
}

// Plain DFT of the engine's window, referred to the time of its first bin.
std::vector<std::complex<double>> RefSpectrum(const TH1F& h, double start, double end, bool mean, unsigned int power,
                                              int apod)
{
  const double dt = h.GetXaxis()->GetBinWidth(1);
  // An end of 0 stands for the centre of the last bin but one. For 1024 bins of 0.125 starting at
  // 0 that is 127.75.
  if (end == 0.0)
    end = h.GetXaxis()->GetBinCenter(h.GetNbinsX() - 1);
  if (start > end)
    std::swap(start, end);
  // The cast cuts off a fraction of a bin. From 0 to 127.75 in steps of 0.125 there are 1022
  // points.
  const unsigned int n = static_cast<unsigned int>((end - start) / dt);
  unsigned int N = n;
  // Padding can only lengthen the transform. With n = 1022, power 9 (512) is ignored and power 10
  // gives N = 1024.
  if (power > 0 && (1u << power) > n)
    N = 1u << power;
  int t0bin = -1;
  // Finds the first bin centred at or after time 0, since a histogram may begin earlier. The start
  // offset is counted from this bin, not from bin 1.
  for (int b = 1; b < h.GetNbinsX(); ++b)
    if (h.GetXaxis()->GetBinCenter(b) >= 0.0) {
      t0bin = b;
      break;
    }
  // Truncation picks the bin at or before the requested start. With bins of 1/32 centred from 0
  // on, a start of 0.3 gives 9.6, cut to 9, so bin 10, centred at 0.28125.
  int s = t0bin + static_cast<int>(start / dt);
  if (s < 0)
    s = 0;
  std::vector<double> x(N, 0.0);
  double m = 0.0;
  // The mean is taken over the n data points only and removed before windowing. The padded tail is
  // not counted and stays at exactly 0.
  if (mean) {
    for (unsigned int i = 0; i < n; ++i)
      m += h.GetBinContent(s + static_cast<int>(i));
    m /= n;
  }
  // The window position is i/n, not i/N, so the window spans the data whatever the padding.
  for (unsigned int i = 0; i < n; ++i)
    x[i] = (h.GetBinContent(s + static_cast<int>(i)) - m) * (apod == 1 ? 1.0 : Window(apod, double(i) / n));
  // The sum below counts time from the first transformed bin. By the shift theorem, the extra
  // factor with this bin's centre t refers the phase to time 0 instead.
  const double t = h.GetXaxis()->GetBinCenter(s);
  std::vector<std::complex<double>> X(N);
  // A direct double sum costs N squared steps, affordable for the N of at most 1024 used here, and
  // shares no FFT code with the engine.
  for (unsigned int k = 0; k < N; ++k) {
    std::complex<double> sum = 0.0;
    for (unsigned int j = 0; j < N; ++j)
      sum += x[j] * std::polar(1.0, -2.0 * kPi * double(k) * double(j) / N);
    X[k] = sum * std::polar(1.0, -2.0 * kPi * double(k) * t / (N * dt));
  }
  return X;
}

// The spectrum's own phase rule: (0, 0) gives +pi/2.
double RefPhase(std::complex<double> z)
{
  // A zero real part is handled first, because the quotient below would divide by it.
  if (z.real() == 0.0)
    return z.imag() >= 0.0 ? kPi / 2 : -kPi / 2;
  double p = std::atan(z.imag() / z.real());
  // atan only covers -pi/2 to pi/2, so the left half plane is shifted by pi, with the sign of the
  // imaginary part. For -1 - i, pi/4 becomes -3 pi/4; for -1 + i, -pi/4 becomes 3 pi/4.
  if (z.real() < 0.0)
    p += z.imag() >= 0.0 ? kPi : -kPi;
  return p;
}

// Centre of the highest bin; on a tie the strict comparison keeps the lowest one. The answer is
// only as fine as the bin width, so callers need a tolerance of half a bin.
double PeakCentre(const TH1F& pwr)
{
  int best = 1;
  for (int b = 2; b <= pwr.GetNbinsX(); ++b)
    if (pwr.GetBinContent(b) > pwr.GetBinContent(best))
      best = b;
  return pwr.GetXaxis()->GetBinCenter(best);
}

TEST(PFourierLayout, BinLayoutPaddingAndResolution)
{
  auto h = MakeHisto(1024, 0.125);
  PFourier plain(h.get(), FOURIER_UNIT_FREQ);
  ASSERT_TRUE(plain.IsValid());
  EXPECT_DOUBLE_EQ(plain.GetTimeEnd(), 127.75);
  EXPECT_EQ(plain.GetNoOfDataPoints(), 1022u);
  EXPECT_EQ(plain.GetNoOfFFTPoints(), 1022u);

  // 2^9 = 512 is shorter than the 1022 data points, so the request must not cut the data.
  PFourier nine(h.get(), FOURIER_UNIT_FREQ, 0.0, 0.0, false, 9);
  EXPECT_EQ(nine.GetNoOfFFTPoints(), 1022u);

  PFourier ten(h.get(), FOURIER_UNIT_FREQ, 0.0, 0.0, false, 10);
  ASSERT_TRUE(ten.IsValid());
  EXPECT_EQ(ten.GetNoOfFFTPoints(), 1024u);
  // The resolution is 1 / (1024 * 0.125) = 1/128, and 512 such steps reach 4.0, the Nyquist
  // frequency 1 / (2 * 0.125).
  EXPECT_DOUBLE_EQ(ten.GetResolution(), 0.0078125);
  EXPECT_DOUBLE_EQ(ten.GetMaxFreq(), 4.0);
  ten.Transform(1);
  using Getter = TH1F* (PFourier::*)(double);
  const std::pair<Getter, const char*> spectra[] = {{&PFourier::GetRealFourier, "_Fourier_Re"},
                                                    {&PFourier::GetImaginaryFourier, "_Fourier_Im"},
                                                    {&PFourier::GetPowerFourier, "_Fourier_Pwr"},
                                                    {&PFourier::GetPhaseFourier, "_Fourier_Phase"}};
  for (const auto& [get, suffix] : spectra) {
    // The getter hands over a new histogram, so the caller has to delete it.
    std::unique_ptr<TH1F> s((ten.*get)(1.0));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetNbinsX(), 512);
    // Bins are centred on multiples of the resolution, so the axis starts half a step below 0 and
    // ends at 511.5 steps. Bin b therefore belongs to frequency index b - 1.
    EXPECT_DOUBLE_EQ(s->GetXaxis()->GetXmin(), -0.00390625);
    EXPECT_DOUBLE_EQ(s->GetXaxis()->GetXmax(), 3.99609375);
    EXPECT_EQ(s->GetName(), std::string("h") + suffix);
    EXPECT_EQ(s->GetTitle(), std::string("h_title") + suffix);
    EXPECT_DOUBLE_EQ(s->GetXaxis()->GetBinCenter(3), 2 * 0.0078125);
  }

  // Resolution per unit, N = 1024, dt = 0.125.
  const double base = 1.0 / (1024 * 0.125);
  // The field units divide the frequency by kGammaBar in MHz/G: 0.0078125 MHz becomes about 0.576
  // G. Tesla adds a factor of 1e-4, and the cycles unit multiplies by 2 pi.
  const std::pair<int, double> units[] = {{FOURIER_UNIT_GAUSS, base / kGammaBar},
                                          {FOURIER_UNIT_TESLA, base * 1e-4 / kGammaBar},
                                          {FOURIER_UNIT_FREQ, base},
                                          {FOURIER_UNIT_CYCLES, 2 * kPi * base}};
  for (const auto& [unit, res] : units) {
    PFourier f(h.get(), unit, 0.0, 0.0, false, 10);
    EXPECT_DOUBLE_EQ(f.GetResolution(), res) << unit;
    EXPECT_EQ(f.GetUnitTag(), unit);
  }

  // An odd transform length: N' = 1024, 512 bins.
  auto odd = MakeHisto(1025, 0.125);
  PFourier f(odd.get(), FOURIER_UNIT_FREQ);
  EXPECT_EQ(f.GetNoOfFFTPoints(), 1023u);
  f.Transform(1);
  std::unique_ptr<TH1F> s(f.GetRealFourier());
  // For odd N the number of bins is (1023 + 1) / 2 = 512.
  EXPECT_EQ(s->GetNbinsX(), 512);
  EXPECT_DOUBLE_EQ(f.GetMaxFreq(), f.GetResolution() * 512);

  // Start after end: exchanged.
  PFourier swapped(h.get(), FOURIER_UNIT_FREQ, 2.0, 1.0);
  EXPECT_DOUBLE_EQ(swapped.GetTimeStart(), 1.0);
  EXPECT_DOUBLE_EQ(swapped.GetTimeEnd(), 2.0);
  // From 1.0 to 2.0 in steps of 0.125 makes 8 points, the same as if the limits had been given in
  // order.
  EXPECT_EQ(swapped.GetNoOfDataPoints(), 8u);
}

TEST(PFourierPeak, DampedCosinePeaksAtItsFrequencyInEachUnit)
{
  auto h = MakeHisto(4096, 0.01);
  FillWith(*h, DampedCos);
  const double nu = 1.5; // MHz
  const std::pair<int, double> units[] = {{FOURIER_UNIT_GAUSS, nu / kGammaBar},
                                          {FOURIER_UNIT_TESLA, nu / kGammaBar * 1e-4},
                                          {FOURIER_UNIT_FREQ, nu},
                                          {FOURIER_UNIT_CYCLES, 2 * kPi * nu}};
  // Power 0 leaves the data length, with steps of about 0.024 MHz. Power 14 pads to 16384 points
  // and steps of about 0.0061 MHz, so the same line must be found on two different grids.
  for (unsigned int power : {0u, 14u}) {
    for (const auto& [unit, expected] : units) {
      PFourier f(h.get(), unit, 0.0, 0.0, true, power);
      ASSERT_TRUE(f.IsValid());
      f.Transform(FOURIER_APOD_NONE);
      std::unique_ptr<TH1F> pwr(f.GetPowerFourier());
      ASSERT_TRUE(pwr);
      // The line rarely falls on a bin centre, so the nearest bin may be half a step away. The
      // 1e-12 absorbs rounding. In gauss the expected place is about 110.67.
      EXPECT_NEAR(PeakCentre(*pwr), expected, 0.5 * f.GetResolution() + 1e-12) << "unit " << unit << " power " << power;
    }
  }
}

TEST(PFourierDft, AgreesWithAnIndependentDft)
{
  // A histogram that starts before t0 and a signal with two frequencies.
  auto h = MakeHisto(300, 0.05, -1.0);
  for (int b = 1; b <= h->GetNbinsX(); ++b) {
    const double t = h->GetXaxis()->GetBinCenter(b);
    // The level of 5 before time 0 lies outside the transformed window; picking it up would show
    // as a disagreement. The offset of 50 makes mean subtraction matter.
    h->SetBinContent(b, t < 0 ? 5.0
                              : 50.0 + 200.0 * std::exp(-t) * std::cos(2 * kPi * 2.3 * t + 0.4) +
                                    30.0 * std::sin(2 * kPi * 6.1 * t));
  }
  struct Case {
    double start, end;
    bool mean;
    unsigned int power;
    int apod;
  };
  // The cases cover the default end, a shifted start, an explicit end, limits in reverse order,
  // padded and unpadded lengths, and window tags 1 to 4.
  const Case cases[] = {{0.0, 0.0, false, 0, 1}, {0.0, 0.0, true, 0, 2},   {0.0, 0.0, true, 10, 3},
                        {0.3, 0.0, true, 9, 4},  {0.3, 10.0, false, 0, 4}, {5.0, 0.5, true, 8, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "start " << c.start << " end " << c.end << " mean " << c.mean << " power "
                                      << c.power << " apod " << c.apod);
    PFourier f(h.get(), FOURIER_UNIT_FREQ, c.start, c.end, c.mean, c.power);
    ASSERT_TRUE(f.IsValid());
    f.Transform(static_cast<unsigned int>(c.apod));
    const auto X = RefSpectrum(*h, c.start, c.end, c.mean, c.power, c.apod);
    ASSERT_EQ(X.size(), f.GetNoOfFFTPoints());
    // The scale of 2 must reach the real, imaginary and power spectra, so the reference is doubled
    // below. The phase is an angle and is fetched with scale 1.
    std::unique_ptr<TH1F> re(f.GetRealFourier(2.0)), im(f.GetImaginaryFourier(2.0)), pwr(f.GetPowerFourier(2.0)),
        ph(f.GetPhaseFourier(1.0));
    ASSERT_EQ(static_cast<size_t>(re->GetNbinsX()), (X.size() + 1) / 2);
    double peak = 0.0;
    // The tolerance is absolute and tied to the highest magnitude, since a relative one would fail
    // in bins that are nearly zero.
    for (const auto& z : X)
      peak = std::max(peak, std::abs(z));
    const double tol = 1e-6 * peak; // TH1F keeps floats
    for (int b = 1; b <= re->GetNbinsX(); ++b) {
      const auto z = X[static_cast<size_t>(b - 1)];
      EXPECT_NEAR(re->GetBinContent(b), 2.0 * z.real(), 2 * tol) << b;
      EXPECT_NEAR(im->GetBinContent(b), 2.0 * z.imag(), 2 * tol) << b;
      // The power spectrum holds the magnitude |z|, not its square.
      EXPECT_NEAR(pwr->GetBinContent(b), 2.0 * std::abs(z), 2 * tol) << b;
      EXPECT_EQ(re->GetBinError(b), 0.0);
      // Where the magnitude is tiny, rounding decides the angle, so those bins are skipped.
      // remainder folds the difference into -pi to pi, which lets values near +pi and -pi agree.
      if (std::abs(z) > 1e-3 * peak) {
        const double d = std::remainder(ph->GetBinContent(b) - RefPhase(z), 2 * kPi);
        EXPECT_NEAR(d, 0.0, 1e-4) << b;
      }
    }
  }
}

TEST(PFourierPhase, PhaseRefersToTimeZero)
{
  // Bin 1025 is centred at 32, so a start of 0 gives 1024 points, exactly 32 periods of the 1 MHz
  // cosine.
  auto h = MakeHisto(1026, 1.0 / 32.0);
  FillWith(*h, [](double t) { return t < 0 ? 0.0 : std::cos(2 * kPi * 1.0 * t); });
  // Start 0.3 is not on a bin: the reference time is that of the first
  // transformed bin, so the phase stays near 0 as for aligned starts.
  for (double start : {0.0, 0.25, 0.3}) {
    // N = 2048 over 64 us: 1 MHz lies on bin 65 whatever the start.
    PFourier f(h.get(), FOURIER_UNIT_FREQ, start, 0.0, false, 11);
    f.Transform(FOURIER_APOD_NONE);
    std::unique_ptr<TH1F> pwr(f.GetPowerFourier()), ph(f.GetPhaseFourier());
    int best = 1;
    for (int b = 2; b <= pwr->GetNbinsX(); ++b)
      if (pwr->GetBinContent(b) > pwr->GetBinContent(best))
        best = b;
    EXPECT_EQ(best, 65) << start;
    // With a start of 0.3 the first bin used is centred at 0.28125. Taking 0.3 as the reference
    // would turn the phase by 2 pi * 0.01875, about 0.12, well beyond this tolerance.
    EXPECT_NEAR(ph->GetBinContent(best), 0.0, 0.02) << start;
  }
}

TEST(PFourierPhase, AngleQuadrantsAndTheOrigin)
{
  // Six bins of 1 us centred on 0 .. 5: four data points x0 .. x3, so
  // X1 = x0 - x2 + i (x3 - x1).
  auto h = MakeHisto(6, 1.0);
  struct Case {
    double x0, x1;
    double phase;
  };
  // Only x0 and x1 are set, so X1 = x0 - i x1. The pair (-1, 1) gives -1 - i and thus -3 pi/4. The
  // last two rows pin the negative real axis to +pi and the origin to +pi/2.
  const Case cases[] = {{-1, 1, -3 * kPi / 4}, {-1, -1, 3 * kPi / 4}, {-1, 0, kPi}, {0, 0, kPi / 2}};
  for (const Case& c : cases) {
    h->Reset();
    h->SetBinContent(1, c.x0);
    h->SetBinContent(2, c.x1);
    PFourier f(h.get(), FOURIER_UNIT_FREQ);
    ASSERT_EQ(f.GetNoOfFFTPoints(), 4u);
    f.Transform(FOURIER_APOD_NONE);
    std::unique_ptr<TH1F> ph(f.GetPhaseFourier());
    // Bin 2 holds X1, because bin 1 is the zero frequency.
    EXPECT_NEAR(ph->GetBinContent(2), c.phase, 1e-6) << c.x0 << " " << c.x1;
  }
}

TEST(PFourierWindow, ConstantWithMeanSubtractionIsZeroAndUnknownApodizationZeroes)
{
  auto h = MakeHisto(256, 0.01);
  FillWith(*h, [](double) { return 42.0; });
  PFourier dc(h.get(), FOURIER_UNIT_FREQ, 0.0, 0.0, true, 10);
  dc.Transform(FOURIER_APOD_STRONG);
  std::unique_ptr<TH1F> pwr(dc.GetPowerFourier()), ph(dc.GetPhaseFourier());
  for (int b = 1; b <= pwr->GetNbinsX(); ++b) {
    // The sum of equal whole numbers divided by their count is exactly 42, so each difference is
    // exactly 0 and no tolerance is needed. The phase then follows the rule for (0, 0).
    EXPECT_EQ(pwr->GetBinContent(b), 0.0);
    EXPECT_NEAR(ph->GetBinContent(b), kPi / 2, 1e-6);
  }

  FillWith(*h, DampedCos);
  PFourier f(h.get(), FOURIER_UNIT_GAUSS);
  testing::internal::CaptureStderr();
  // Tag 7 matches no window: the engine reports it, yet its spectra can still be fetched and hold
  // only zeros.
  f.Transform(7);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(">> **ERROR** User Apodization tag 7 unknown, sorry ..."), std::string::npos) << err;
  std::unique_ptr<TH1F> re(f.GetRealFourier()), im(f.GetImaginaryFourier());
  for (int b = 1; b <= re->GetNbinsX(); ++b) {
    EXPECT_EQ(re->GetBinContent(b), 0.0);
    EXPECT_EQ(im->GetBinContent(b), 0.0);
  }
  // A later transform with a known window works again.
  f.Transform(FOURIER_APOD_WEAK);
  std::unique_ptr<TH1F> again(f.GetPowerFourier());
  // The steps are about 0.39 MHz here, so the 1.5 MHz line lies near index 3.8, away from the
  // zero-frequency bin.
  EXPECT_GT(again->GetMaximumBin(), 1);
}

TEST(PFourierInvalid, RefusedInputs)
{
  testing::internal::CaptureStderr();
  // Construction without data reports the error but still yields an object. Transform on it must
  // do nothing harmful, and a getter answers with a null pointer.
  PFourier none(nullptr, FOURIER_UNIT_FREQ);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(none.IsValid());
  EXPECT_NE(err.find("**ERROR** PFourier::PFourier: no valid data"), std::string::npos);
  none.Transform(1);
  EXPECT_EQ(none.GetPowerFourier(), nullptr);

  auto h = MakeHisto(128, 0.01);
  for (int unit : {0, 5, -1}) {
    testing::internal::CaptureStderr();
    PFourier f(h.get(), unit);
    // An unknown unit tag is refused silently, so callers can only learn of it through IsValid().
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(f.IsValid()) << unit;
    f.Transform(1);
    EXPECT_EQ(f.GetRealFourier(), nullptr);
    EXPECT_EQ(f.GetImaginaryFourier(), nullptr);
    EXPECT_EQ(f.GetPowerFourier(), nullptr);
    EXPECT_EQ(f.GetPhaseFourier(), nullptr);
  }

  // Powers whose length cannot be had, windows without a point, a bin width 0.
  testing::internal::CaptureStderr();
  PFourier big(h.get(), FOURIER_UNIT_FREQ, 0.0, 0.0, false, 40);
  // Equal start and end leave zero points. The histogram below has ten bins between 1.0 and 1.0,
  // hence a width of 0.
  PFourier empty(h.get(), FOURIER_UNIT_FREQ, 0.5, 0.5);
  TH1F flat("flat", "flat", 10, 1.0, 1.0);
  PFourier zeroWidth(&flat, FOURIER_UNIT_FREQ);
  const std::string err2 = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(big.IsValid());
  EXPECT_FALSE(empty.IsValid());
  EXPECT_FALSE(zeroWidth.IsValid());
  EXPECT_NE(err2.find("zero-padding power 40"), std::string::npos) << err2;
  EXPECT_NE(err2.find("no data points"), std::string::npos) << err2;
  EXPECT_NE(err2.find("bin width"), std::string::npos) << err2;
}

// Data-set labels hold ';' (cryostat and sample); the spectra keep them whole.
TEST(PFourierNames, TitlesWithSemicolonsStayWhole)
{
  auto h = MakeHisto(256, 0.01);
  FillWith(*h, DampedCos);
  h->SetTitle("h1:run,B=100.0G,E=??;cryo;sample");
  PFourier f(h.get(), FOURIER_UNIT_FREQ);
  ASSERT_TRUE(f.IsValid());
  f.Transform(1);
  std::unique_ptr<TH1F> re(f.GetRealFourier()), im(f.GetImaginaryFourier());
  ASSERT_NE(re, nullptr);
  EXPECT_EQ(re->GetTitle(), "h1:run,B=100.0G,E=??;cryo;sample_Fourier_Re");
  // ROOT treats ';' in a title as the separator before axis titles. An empty x title shows that
  // "cryo" was not split off.
  EXPECT_EQ(re->GetXaxis()->GetTitle(), "");
  PDoubleVector phase;
  // Whatever the phase search prints is captured and dropped to keep the test output readable.
  testing::internal::CaptureStdout();
  std::unique_ptr<TH1F> opt(PFourier::GetPhaseOptRealFourier(re.get(), im.get(), phase));
  testing::internal::GetCapturedStdout();
  ASSERT_NE(opt, nullptr);
  // The suffix is added to the title of the real spectrum, which already carries its own.
  EXPECT_EQ(opt->GetTitle(), "h1:run,B=100.0G,E=??;cryo;sample_Fourier_Re_Fourier_PhOptRe");
}

} // namespace
