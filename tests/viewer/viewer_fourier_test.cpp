// The viewer's Fourier views and averages as numbers on the data model:
// the spectra of tiny histograms against a direct discrete Fourier sum
// written here (every kind, every unit, padding, mean subtraction,
// apodization, windows that start late or before time zero), the scales of
// data and theory, the phase and its steps, the two difference flavours, the
// phase-optimised theory, the ranges and titles of the views, and the
// averages against an independent interpolation over runs on different
// grids.
#include <cmath>
#include <complex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PFourier.h"
#include "PXeloViewFourier.h"

namespace
{

using cplx = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;
constexpr double kGammaBar = 0.01355388094; // MHz/G

// A histogram of n bins of width dt from lower edge x0 with content f(t) at
// the bin centres (errors 0.1).
PHisto Histo(const std::string& name, int n, double x0, double dt, double (*f)(double))
{
  auto h = std::make_shared<rootio::TH1F>(name, name, n, x0, x0 + n * dt);
  for (int b = 1; b <= n; ++b) {
    h->SetBinContent(b, f(h->GetXaxis()->GetBinCenter(b)));
    h->SetBinError(b, 0.1);
  }
  return h;
}

double Wiggle(double t)
{
  return std::sin(1.7 * t + 0.3) + 0.4 * std::cos(5.1 * t * t) + 0.25;
}

double Smooth(double t)
{
  return 0.8 * std::sin(1.7 * t + 0.3) + 0.2;
}

double Periodic(double t)
{
  return 0.6 * std::cos(2.0 * kPi * 2.0 / 3.0 * t + 0.4);
}

double Other(double t)
{
  return 0.5 * std::cos(2.9 * t) - 0.1 * t;
}

// A frequency in MHz on the axis of unit tag u.
double InUnit(double mhz, int u)
{
  switch (u) {
  case FOURIER_UNIT_GAUSS:
    return mhz / kGammaBar;
  case FOURIER_UNIT_TESLA:
    return mhz * 1.0e-4 / kGammaBar;
  case FOURIER_UNIT_FREQ:
    return mhz;
  default:
    return 2.0 * kPi * mhz;
  }
}

// The reference, in times: the n = window / dt (truncated) points of the
// grid from the one at c0 + trunc(tStart / dt) dt on, c0 being the grid's
// first time not below zero (the bin of time zero shifted by the start in
// bins), 0 where the histogram has no bin; their mean removed on request,
// weighted by the apodization, summed as X_k = sum c_j e^(-2 pi i f_k t_j)
// over the true times t_j, f_k = k / (N dt), N = 2^p when that exceeds n,
// else n.
struct Reference {
  std::vector<cplx> x; // X_k, k = 0 .. N/2 - 1 (N rounded up to even)
  double resolution;   // MHz
  unsigned int N;
};

Reference Dft(const std::vector<double>& times, const std::vector<double>& values, double dt, double tStart,
              double tEnd, unsigned int power, bool dc = false, int apod = FOURIER_APOD_NONE)
{
  const unsigned int n = static_cast<unsigned int>((tEnd - tStart) / dt);
  Reference r;
  r.N = power > 0 && (1u << power) > n ? (1u << power) : n;
  r.resolution = 1.0 / (r.N * dt);
  const double c0 = times[0] - std::floor(times[0] / dt + 1e-9) * dt;
  const double first = c0 + std::trunc(tStart / dt) * dt;
  std::vector<double> t, c;
  for (unsigned int i = 0; i < n; ++i) {
    t.push_back(first + i * dt);
    const long j = std::lround((t.back() - times[0]) / dt);
    c.push_back(j >= 0 && j < long(values.size()) ? values[size_t(j)] : 0.0);
  }
  double mean = 0.0;
  if (dc) {
    for (double v : c)
      mean += v;
    mean /= double(n);
  }
  for (unsigned int i = 0; i < n; ++i) {
    c[i] -= mean;
    const double q = double(i) / double(n);
    if (apod == FOURIER_APOD_WEAK)
      c[i] *= 1.0 - 1.319391 * q * q + 0.703484 * q * q * q * q;
  }
  const unsigned int half = (r.N + r.N % 2) / 2;
  for (unsigned int k = 0; k < half; ++k) {
    cplx sum = 0.0;
    for (unsigned int i = 0; i < n; ++i)
      sum += c[i] * std::exp(cplx(0.0, -2.0 * kPi * k * r.resolution * t[i]));
    r.x.push_back(sum);
  }
  return r;
}

Reference Dft(const rootio::TH1F& h, double tStart, double tEnd, unsigned int power, bool dc = false,
              int apod = FOURIER_APOD_NONE)
{
  std::vector<double> t, c;
  for (int b = 1; b <= h.GetNbinsX(); ++b) {
    t.push_back(h.GetXaxis()->GetBinCenter(b));
    c.push_back(h.GetBinContent(b));
  }
  return Dft(t, c, h.GetXaxis()->GetBinWidth(1), tStart, tEnd, power, dc, apod);
}

double Tolerance(const Reference& r, double scale)
{
  double m = 0.0;
  for (const cplx& v : r.x)
    m = std::max(m, std::abs(v));
  return 2.0e-6 * scale * m + 1.0e-9;
}

// The axis of a spectrum: bin k + 1 centred on k resolutions in the unit.
void ExpectAxis(const rootio::TH1F& h, const Reference& r, int units)
{
  ASSERT_EQ(h.GetNbinsX(), int(r.x.size()));
  for (int b = 1; b <= h.GetNbinsX(); b += std::max(1, h.GetNbinsX() / 4))
    EXPECT_NEAR(h.GetXaxis()->GetBinCenter(b), InUnit((b - 1) * r.resolution, units),
                1e-9 * InUnit(r.resolution, units) * b)
        << b;
}

// Re and Im of the reference times scale times e^(-i phi).
void ExpectReIm(const rootio::TH1F& re, const rootio::TH1F& im, const Reference& r, double scale, double phi = 0.0)
{
  ASSERT_EQ(re.GetNbinsX(), int(r.x.size()));
  ASSERT_EQ(im.GetNbinsX(), int(r.x.size()));
  const double tol = Tolerance(r, scale);
  for (size_t k = 0; k < r.x.size(); ++k) {
    const cplx v = scale * r.x[k] * std::exp(cplx(0.0, -phi));
    EXPECT_NEAR(re.GetBinContent(int(k) + 1), v.real(), tol) << k;
    EXPECT_NEAR(im.GetBinContent(int(k) + 1), v.imag(), tol) << k;
  }
}

// The four spectra of one transform against the reference.
void ExpectSpectra(const PXeloSpectra& sp, const Reference& r, int units, double scale)
{
  ASSERT_TRUE(sp.re && sp.im && sp.pwr && sp.phase);
  ExpectAxis(*sp.re, r, units);
  ExpectAxis(*sp.phase, r, units);
  ExpectReIm(*sp.re, *sp.im, r, scale);
  const double tol = Tolerance(r, scale);
  for (size_t k = 0; k < r.x.size(); ++k) {
    EXPECT_NEAR(sp.pwr->GetBinContent(int(k) + 1), scale * std::abs(r.x[k]), tol) << k;
    if (std::abs(r.x[k]) * scale > 1e3 * tol) {
      EXPECT_NEAR(sp.phase->GetBinContent(int(k) + 1), std::arg(r.x[k]), 1e-5) << k;
    }
  }
}

PYflFourierStructure Fourier(int units = FOURIER_UNIT_FREQ, int power = 0, PDoubleVector phase = {})
{
  PYflFourierStructure f;
  f.fFourierBlockPresent = true;
  f.fUnits = units;
  f.fFourierPower = power;
  f.fApodization = FOURIER_APOD_NONE;
  f.fPlotTag = FOURIER_PLOT_REAL_AND_IMAG;
  f.fPhase = std::move(phase);
  f.fPhaseIncrement = 1.0;
  return f;
}

// A record with data (dt 0.25 us) and theory (dt 0.0625 us) over 0 .. 4 us,
// both centred on the times from 0 on.
PXeloCanvasDataSet Record(double (*data)(double), double (*theory)(double), const std::string& name = "r")
{
  PXeloCanvasDataSet s;
  s.data = Histo(name + "_DataRunNo0_0", 16, -0.125, 0.25, data);
  s.theory = Histo(name + "_TheoRunNo0_0", 64, -0.03125, 0.0625, theory);
  s.data->fMarkerColor = 4;
  s.data->fLineColor = 4;
  s.data->fMarkerStyle = 21;
  s.data->fMarkerSize = 1.5f;
  s.theory->fLineColor = 6;
  return s;
}

} // namespace

//-----------------------------------------------------------------------------
// One transform
//-----------------------------------------------------------------------------

TEST(ViewerFourier, TransformsAgainstADirectSum)
{
  struct Case {
    const char* what;
    int units;
    unsigned int power;
    bool dc;
    int apod;
    double x0;     // lower edge of the histogram
    double tStart; // window
    double bins;   // window length in bins (a half bin more: no doubt about n)
  };
  const Case cases[] = {
      {"gauss, centres from 0", FOURIER_UNIT_GAUSS, 0, false, FOURIER_APOD_NONE, -0.125, -0.05, 8.5},
      {"tesla, padded to 16, dc", FOURIER_UNIT_TESLA, 4, true, FOURIER_APOD_NONE, -0.125, -0.05, 8.5},
      {"MHz, 2^3 not above n: no padding", FOURIER_UNIT_FREQ, 3, false, FOURIER_APOD_NONE, -0.125, 0.2, 8.5},
      {"start inside a slot", FOURIER_UNIT_FREQ, 0, false, FOURIER_APOD_NONE, -0.125, 0.6, 8.5},
      {"Mc/s, weak apodization, grid off zero", FOURIER_UNIT_CYCLES, 5, false, FOURIER_APOD_WEAK, -0.025, 0.8, 7.5},
      {"histogram starting at 2 us", FOURIER_UNIT_FREQ, 0, false, FOURIER_APOD_NONE, 2.0, 2.1, 9.5},
      {"window before time zero", FOURIER_UNIT_FREQ, 0, true, FOURIER_APOD_NONE, -1.125, -0.6, 10.5},
      {"odd length", FOURIER_UNIT_FREQ, 0, false, FOURIER_APOD_NONE, -0.125, -0.05, 7.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PHisto h = Histo("h", 12, c.x0, 0.25, Wiggle);
    PXeloFourierSetup setup;
    setup.units = c.units;
    setup.power = c.power;
    setup.dcCorrected = c.dc;
    setup.apodization = c.apod;
    setup.tStart = c.tStart;
    setup.tEnd = c.tStart + c.bins * 0.25;
    PXeloSpectra sp;
    ASSERT_TRUE(TransformHisto(*h, setup, 0.7, sp));
    const Reference r = Dft(*h, setup.tStart, setup.tEnd, c.power, c.dc, c.apod);
    ExpectSpectra(sp, r, c.units, 0.7);
    EXPECT_EQ(sp.re->GetName(), "h_Fourier_Re");
    EXPECT_EQ(sp.phase->GetName(), "h_Fourier_Phase");
  }
  // refused: an unknown unit, an empty window
  const PHisto h = Histo("h", 12, -0.125, 0.25, Wiggle);
  PXeloFourierSetup bad;
  bad.units = 0;
  bad.tEnd = 2.0;
  PXeloSpectra sp;
  EXPECT_FALSE(TransformHisto(*h, bad, 1.0, sp));
  EXPECT_FALSE(sp.re);
  bad.units = FOURIER_UNIT_FREQ;
  bad.tStart = bad.tEnd = 1.0;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(TransformHisto(*h, bad, 1.0, sp));
  testing::internal::GetCapturedStderr();
}

TEST(ViewerFourier, DataAndTheoryScalesAndPadding)
{
  const double tStart = -0.05, tEnd = tStart + 8.5 * 0.25, window = tEnd - tStart;
  struct Case {
    int power;
    bool theoAsData;
    unsigned int theoryPower; // what the theory is transformed with
  };
  for (const Case& c : {Case{0, false, 5}, Case{1, false, 6}, Case{1, true, 1}, Case{3, false, 8}}) {
    SCOPED_TRACE(std::to_string(c.power) + (c.theoAsData ? " theory at the data points" : ""));
    PXeloCanvasDataList list = {Record(Wiggle, Smooth)};
    std::ostringstream err;
    ASSERT_TRUE(BuildFourier(list, Fourier(FOURIER_UNIT_GAUSS, c.power), tStart, tEnd, c.theoAsData, err));
    EXPECT_TRUE(err.str().empty());
    const PXeloCanvasDataSet& s = list[0];
    const double sData = std::sqrt(0.25 / window);
    const double sTheory = std::sqrt(0.0625 * 0.0625 / (window * 0.25));
    const Reference rd = Dft(*s.data, tStart, tEnd, unsigned(c.power));
    ExpectSpectra({s.dataFourierRe, s.dataFourierIm, s.dataFourierPwr, s.dataFourierPhase}, rd, FOURIER_UNIT_GAUSS,
                  sData);
    const Reference rt = Dft(*s.theory, tStart, tEnd, c.theoryPower);
    ExpectSpectra({s.theoryFourierRe, s.theoryFourierIm, s.theoryFourierPwr, s.theoryFourierPhase}, rt,
                  FOURIER_UNIT_GAUSS, sTheory);
    // the attributes of data and theory
    EXPECT_EQ(s.dataFourierPwr->fMarkerColor, 4);
    EXPECT_EQ(s.dataFourierPwr->fMarkerStyle, 21);
    EXPECT_FLOAT_EQ(s.dataFourierPwr->fMarkerSize, 1.0f);
    EXPECT_EQ(s.theoryFourierRe->fLineColor, 6);
    // the same height: data and theory of the same curve agree
    // (checked on the line of Smooth below)
  }
  // a curve seen as data and as theory has the same height at its line: a
  // cosine of whole periods in a window of 12 data (48 theory) bins
  PXeloCanvasDataList same = {Record(Periodic, Periodic)};
  std::ostringstream err;
  ASSERT_TRUE(BuildFourier(same, Fourier(FOURIER_UNIT_FREQ, 0), -0.05, 2.96, false, err));
  const rootio::TH1F& d = *same[0].dataFourierPwr;
  const rootio::TH1F& t = *same[0].theoryFourierPwr;
  ASSERT_EQ(d.GetMaximumBin(), 3);
  EXPECT_NEAR(d.GetXaxis()->GetBinCenter(3), 2.0 / 3.0, 1e-9);
  EXPECT_EQ(t.GetXaxis()->FindBin(2.0 / 3.0), 3);
  EXPECT_NEAR(t.GetBinContent(3), d.GetBinContent(3), 1e-5 * d.GetBinContent(3));
  // 0.6 / 2 * sqrt(n): n = 12 points of 0.25 us in a window of 3.01 us
  EXPECT_NEAR(d.GetBinContent(3), 0.3 * 12.0 * std::sqrt(0.25 / 3.01), 1e-5);
}

// At the largest Fourier power the reader accepts (20) the theory's finer
// transform stays within the engine's limit (2^24 points), which refused
// 2^25 and left the views without theory.
TEST(ViewerFourier, PaddingPowersStayWithinTheEngine)
{
  const struct {
    int fourierPower, extra;
    unsigned int power;
  } cases[] = {{20, 5, 24}, {19, 5, 24}, {18, 5, 23}, {3, 5, 8}, {20, 0, 20}, {0, 0, 0}, {-1, 5, 5}};
  for (const auto& c : cases)
    EXPECT_EQ(FourierPaddingPower(c.fourierPower, c.extra), c.power) << c.fourierPower << " + " << c.extra;
  EXPECT_EQ(PFourier::kMaxPaddingPower, 24u);
}

TEST(ViewerFourier, RefusedTransformsKeepWhatWasMade)
{
  // the second record's data hold no point in the window
  PXeloCanvasDataList list = {Record(Wiggle, Smooth), Record(Wiggle, Smooth)};
  list[1].data = Histo("wide", 2, -5.0, 10.0, Wiggle);
  std::ostringstream err;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(BuildFourier(list, Fourier(), -0.05, 2.0, false, err));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(
      err.str(),
      "\n>> PXeloCanvas::HandleFourier(): **SEVERE ERROR** couldn't invoke PFourier to calculate the Fourier data "
      "...\n\n");
  EXPECT_TRUE(list[0].dataFourierRe && list[0].theoryFourierRe);
  EXPECT_FALSE(list[1].dataFourierRe);
  // the theory refused: the record keeps its data spectra
  PXeloCanvasDataList theo = {Record(Wiggle, Smooth)};
  theo[0].theory.reset(); // a missing histogram
  err.str("");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(BuildFourier(theo, Fourier(), -0.05, 2.0, false, err));
  testing::internal::GetCapturedStderr();
  EXPECT_NE(err.str().find("couldn't invoke PFourier to calculate the Fourier theory ..."), std::string::npos);
  EXPECT_TRUE(theo[0].dataFourierRe);
  EXPECT_FALSE(theo[0].theoryFourierRe);
  // a second call with the spectra there changes nothing
  const rootio::TH1F* before = list[0].dataFourierRe.get();
  EXPECT_TRUE(BuildFourier(list, Fourier(FOURIER_UNIT_GAUSS), -0.05, 2.0, false, err));
  EXPECT_EQ(list[0].dataFourierRe.get(), before);
}

//-----------------------------------------------------------------------------
// Phase
//-----------------------------------------------------------------------------

TEST(ViewerFourier, PhaseListRotatesRealAndImaginary)
{
  const double tStart = -0.05, tEnd = tStart + 8.5 * 0.25;
  struct Case {
    PDoubleVector phases;
    double expected[3]; // degrees per record
  };
  const Case cases[] = {
      {{30.0}, {30.0, 30.0, 30.0}},
      {{10.0, 20.0, 30.0}, {10.0, 20.0, 30.0}},
      {{10.0, -20.0}, {10.0, -20.0, -20.0}}, // fewer than records: the last for the rest
  };
  for (const Case& c : cases) {
    PXeloCanvasDataList list = {Record(Wiggle, Smooth), Record(Smooth, Other), Record(Other, Wiggle)};
    std::ostringstream err;
    ASSERT_TRUE(BuildFourier(list, Fourier(), tStart, tEnd, true, err));
    PDoubleVector current = {99.0};
    EXPECT_TRUE(ApplyFourierPhase(list, c.phases, false, current));
    EXPECT_EQ(current, c.phases);
    const double sData = std::sqrt(0.25 / (tEnd - tStart));
    const double sTheory = std::sqrt(0.0625 * 0.0625 / ((tEnd - tStart) * 0.25));
    for (size_t i = 0; i < list.size(); ++i) {
      SCOPED_TRACE(i);
      const double phi = c.expected[i] / 180.0 * kPi;
      ExpectReIm(*list[i].dataFourierRe, *list[i].dataFourierIm, Dft(*list[i].data, tStart, tEnd, 0), sData, phi);
      ExpectReIm(*list[i].theoryFourierRe, *list[i].theoryFourierIm, Dft(*list[i].theory, tStart, tEnd, 0), sTheory,
                 phi);
      // power and phase stay
      const Reference r = Dft(*list[i].data, tStart, tEnd, 0);
      EXPECT_NEAR(list[i].dataFourierPhase->GetBinContent(2), std::arg(r.x[1]), 1e-5);
    }
  }
  // an empty list: nothing turns and the current phase stays
  PXeloCanvasDataList list = {Record(Wiggle, Smooth)};
  std::ostringstream err;
  ASSERT_TRUE(BuildFourier(list, Fourier(), tStart, tEnd, true, err));
  PDoubleVector current = {12.5};
  EXPECT_FALSE(ApplyFourierPhase(list, {}, false, current));
  EXPECT_EQ(current, PDoubleVector{12.5});
  ExpectReIm(*list[0].dataFourierRe, *list[0].dataFourierIm, Dft(*list[0].data, tStart, tEnd, 0),
             std::sqrt(0.25 / (tEnd - tStart)));
}

TEST(ViewerFourier, PhaseStepsTurnEveryPairAndTheText)
{
  const double tStart = -0.05, tEnd = tStart + 8.5 * 0.25;
  PXeloCanvasDataList list = {Record(Wiggle, Smooth)};
  std::ostringstream err;
  ASSERT_TRUE(BuildFourier(list, Fourier(), tStart, tEnd, true, err));
  ASSERT_TRUE(BuildDifferenceFourier(list, Fourier(), tStart, tEnd, err));
  PDoubleVector current;
  ApplyFourierPhase(list, {10.0}, false, current);
  const Reference data = Dft(*list[0].data, tStart, tEnd, 0);
  const Reference diff = Dft(*list[0].diff, tStart, tEnd, 0);
  const double s = std::sqrt(0.25 / (tEnd - tStart));
  StepFourierPhase(list, current, 2.5);
  StepFourierPhase(list, current, 2.5);
  EXPECT_DOUBLE_EQ(current[0], 15.0);
  ExpectReIm(*list[0].dataFourierRe, *list[0].dataFourierIm, data, s, 15.0 / 180.0 * kPi);
  ExpectReIm(*list[0].diffFourierRe, *list[0].diffFourierIm, diff, s, 5.0 / 180.0 * kPi);
  StepFourierPhase(list, current, -5.0);
  ExpectReIm(*list[0].dataFourierRe, *list[0].dataFourierIm, data, s, 10.0 / 180.0 * kPi);
  ExpectReIm(*list[0].diffFourierRe, *list[0].diffFourierIm, diff, s, 0.0);
  // the text: the first current phase, none with several phases
  EXPECT_EQ(PhaseText({10.0}, {10.0}), "phase = 10");
  EXPECT_EQ(PhaseText({0.1 + 0.2}, {0.1}), "phase = 0.30000000000000004");
  EXPECT_EQ(PhaseText({12.3}, {12.3}), "phase = 12.3");
  EXPECT_EQ(PhaseText({1.0, 2.0}, {1.0, 2.0}), "");
  EXPECT_EQ(PhaseText({}, {}), "");
}

//-----------------------------------------------------------------------------
// Differences
//-----------------------------------------------------------------------------

TEST(ViewerFourier, TransformOfTheDifferenceKeepsTheLastBins)
{
  // the window covers the whole data histogram: its last two bins too
  const double tStart = -0.05, tEnd = tStart + 16.4 * 0.25;
  PXeloCanvasDataList list = {Record(Wiggle, Smooth)};
  std::ostringstream err;
  ASSERT_TRUE(BuildDifferenceFourier(list, Fourier(FOURIER_UNIT_TESLA, 0, {25.0}), tStart, tEnd, err));
  const PXeloCanvasDataSet& s = list[0];
  ASSERT_TRUE(s.diff);
  EXPECT_EQ(s.diffFourierTag, 1u);
  // the difference at the data times: the theory is centred on them too
  std::vector<double> t, d;
  for (int b = 1; b <= 16; ++b) {
    t.push_back(-0.125 + 0.25 * (b - 0.5));
    d.push_back(double(float(Wiggle(t.back()))) - double(float(Smooth(t.back()))));
  }
  const Reference r = Dft(t, d, 0.25, tStart, tEnd, 0);
  EXPECT_EQ(r.N, 16u);
  const double scale = std::sqrt(0.25 / (tEnd - tStart));
  ExpectSpectra({s.diffFourierRe, s.diffFourierIm, s.diffFourierPwr, s.diffFourierPhase}, r, FOURIER_UNIT_TESLA, scale);
  EXPECT_EQ(s.diffFourierRe->GetName(), "r_DataRunNo0_0_diff_Fourier_Re");
  EXPECT_EQ(s.diffFourierRe->fMarkerStyle, 21);
}

TEST(ViewerFourier, DifferenceOfTheSpectraAtTheSameFrequency)
{
  // theory on the data grid: both spectra have the same resolution
  const double tStart = -0.05, tEnd = tStart + 12.5 * 0.25;
  PXeloCanvasDataList list = {Record(Wiggle, Smooth)};
  list[0].theory = Histo("t", 16, -0.125, 0.25, Smooth);
  std::ostringstream err;
  ASSERT_TRUE(BuildFourier(list, Fourier(), tStart, tEnd, true, err));
  PDoubleVector current;
  ApplyFourierPhase(list, {40.0}, false, current);
  BuildFourierDifference(list);
  const PXeloCanvasDataSet& s = list[0];
  EXPECT_EQ(s.diffFourierTag, 2u);
  EXPECT_FALSE(s.diffFourierPhaseOptReal); // no phase-optimised data spectrum
  std::vector<double> t, d;
  for (int b = 1; b <= 16; ++b) {
    t.push_back(0.25 * (b - 1));
    d.push_back(double(float(Wiggle(t.back()))) - double(float(Smooth(t.back()))));
  }
  const Reference r = Dft(t, d, 0.25, tStart, tEnd, 0);
  const double scale = std::sqrt(0.25 / (tEnd - tStart));
  // the spectra as shown: with the phase applied
  ExpectReIm(*s.diffFourierRe, *s.diffFourierIm, r, scale, 40.0 / 180.0 * kPi);
  EXPECT_EQ(s.diffFourierPwr->GetName(), s.dataFourierPwr->GetTitle() + "_diff");
  EXPECT_EQ(s.diffFourierPwr->fMarkerColor, 4);
  // the d-f spectra are not mixed with f-d ones; f-d ones stay as they are
  const rootio::TH1F* re = s.diffFourierRe.get();
  list[0].dataFourierPhaseOptReal = list[0].dataFourierRe;
  list[0].theoryFourierPhaseOptReal = list[0].theoryFourierRe;
  BuildFourierDifference(list);
  EXPECT_EQ(s.diffFourierRe.get(), re);
  ASSERT_TRUE(s.diffFourierPhaseOptReal); // the missing kind is added
  list[0].diffFourierTag = 1;
  list[0].diffFourierPhaseOptReal.reset();
  BuildFourierDifference(list);
  EXPECT_FALSE(s.diffFourierPhaseOptReal);
}

//-----------------------------------------------------------------------------
// Phase-optimised real spectrum
//-----------------------------------------------------------------------------

double DampedCosine(double t)
{
  return 0.25 * std::exp(-0.4 * t) * std::cos(2.0 * kPi * 1.4 * t + 0.7); // on a bin of 0.1 MHz
}

TEST(ViewerFourier, PhaseOptimisedTheoryTakesThePhaseOfItsData)
{
  PXeloCanvasDataSet s;
  s.data = Histo("d", 512, -0.01, 0.02, DampedCosine);
  s.theory = Histo("t", 512, -0.01, 0.02, DampedCosine);
  PXeloCanvasDataList list = {s};
  std::ostringstream err;
  ASSERT_TRUE(BuildFourier(list, Fourier(FOURIER_UNIT_GAUSS), 0.0, 10.0, true, err));
  for (const std::array<double, 2> range : {std::array<double, 2>{{-1.0, -1.0}}, {{50.0, 150.0}}}) {
    SCOPED_TRACE(range[0]);
    testing::internal::CaptureStdout();
    BuildPhaseOptReal(list, range);
    testing::internal::GetCapturedStdout();
    const PXeloCanvasDataSet& r = list[0];
    ASSERT_TRUE(r.dataFourierPhaseOptReal);
    ASSERT_TRUE(r.theoryFourierPhaseOptReal);
    EXPECT_EQ(r.theoryFourierPhaseOptReal->GetName(), r.theoryFourierPhase->GetName() + "_Opt_Real");
    // the same curve as data and theory: the same phased spectrum
    ASSERT_EQ(r.theoryFourierPhaseOptReal->GetNbinsX(), r.dataFourierPhaseOptReal->GetNbinsX());
    const double peak = r.dataFourierPwr->GetBinContent(r.dataFourierPwr->GetMaximumBin());
    for (int b = 1; b <= r.dataFourierPhaseOptReal->GetNbinsX(); ++b)
      ASSERT_NEAR(r.theoryFourierPhaseOptReal->GetBinContent(b), r.dataFourierPhaseOptReal->GetBinContent(b),
                  1e-5 * peak)
          << b;
    // a positive absorption line
    EXPECT_GT(r.dataFourierPhaseOptReal->GetBinContent(r.dataFourierPwr->GetMaximumBin()), 0.5 * peak);
  }
  // the range of the correction
  PYflFourierStructure described, shown;
  shown.fPlotRange = {{0.0, 300.0}};
  EXPECT_EQ(PhaseOptRange(described, shown), (std::array<double, 2>{{0.0, 300.0}}));
  described.fRangeForPhaseCorrection = {{80.0, -1.0}};
  EXPECT_EQ(PhaseOptRange(described, shown), (std::array<double, 2>{{80.0, -1.0}}));
  described.fRangeForPhaseCorrection = {{-1.0, -1.0}};
  shown.fPlotRange = {{-1.0, 300.0}};
  EXPECT_EQ(PhaseOptRange(described, shown), (std::array<double, 2>{{-1.0, -1.0}}));
}

//-----------------------------------------------------------------------------
// Ranges and titles
//-----------------------------------------------------------------------------

TEST(ViewerFourier, RangesAndTitlesOfTheViews)
{
  rootio::TH1F a("a", "a", 4, -0.5, 3.5), b("b", "b", 4, -0.5, 3.5);
  for (int i = 1; i <= 4; ++i) {
    a.SetBinContent(i, -2.0 + i);
    b.SetBinContent(i, 0.5 * i);
  }
  double lo, hi;
  ASSERT_TRUE(FourierXRange({{-1.0, 2.0}}, &a, lo, hi)); // one limit -1: the whole spectrum
  EXPECT_DOUBLE_EQ(lo, -0.5);
  EXPECT_DOUBLE_EQ(hi, 3.5);
  ASSERT_TRUE(FourierXRange({{0.5, 2.0}}, nullptr, lo, hi));
  EXPECT_DOUBLE_EQ(hi, 2.0);
  EXPECT_FALSE(FourierXRange({{-1.0, -1.0}}, nullptr, lo, hi));
  ASSERT_TRUE(FourierYRange({&a, &b}, lo, hi)); // -1 .. 2
  EXPECT_DOUBLE_EQ(lo, -1.05);
  EXPECT_DOUBLE_EQ(hi, 2.1);
  ASSERT_TRUE(FourierYRange({&b}, lo, hi)); // a positive minimum moves down
  EXPECT_DOUBLE_EQ(lo, 0.475);
  EXPECT_DOUBLE_EQ(hi, 2.1);
  EXPECT_FALSE(FourierYRange({}, lo, hi));

  EXPECT_EQ(FourierAxisTitle(1), "Field (G)");
  EXPECT_EQ(FourierAxisTitle(2), "Field (T)");
  EXPECT_EQ(FourierAxisTitle(3), "Frequency (MHz)");
  EXPECT_EQ(FourierAxisTitle(4), "Frequency (Mc/s)");
  EXPECT_EQ(FourierAxisTitle(7), "??");
  struct Titles {
    int view;
    const char* plain;
    const char* df;
    const char* fd;
    bool phasePlain, phaseDiff;
  };
  const Titles titles[] = {
      {2, "Real Fourier", "Real Fourier (d-f: data-theory)", "Real Fourier (f-d: [(F data)-(F theory)]", true, true},
      {3, "Imaginary Fourier", "Imaginary Fourier (d-f: data-theory)", "Imaginary Fourier (f-d: [(F data)-(F theory)]",
       true, true},
      {4, "Real/Imag Fourier", "Real+Imag Fourier (d-f: data-theory)", "Real+Imag Fourier (f-d: [(F data)-(F theory)]",
       true, true},
      {5, "Ampl. Fourier", "Ampl. Fourier (d-f: data-theory)", "Ampl. Fourier (f-d: [(F data)-(F theory)]", false,
       false},
      {6, "Phase Fourier", "Phase Fourier (d-f: data-theory)", "Phase Fourier [f-d: (F data)-(F theory)]", false, true},
      {7, "Phase Opt. Real Fourier", "Real Fourier (d-f: data-theory)", "Real Fourier (f-d: [(F data)-(F theory)]",
       false, false},
  };
  for (const Titles& t : titles) {
    EXPECT_EQ(FourierYTitle(t.view), t.plain) << t.view;
    EXPECT_EQ(FourierDifferenceYTitle(t.view, 1), t.df) << t.view;
    EXPECT_EQ(FourierDifferenceYTitle(t.view, 2), t.fd) << t.view;
    EXPECT_EQ(FourierDifferenceYTitle(t.view, 0), t.fd) << t.view;
    EXPECT_EQ(ShowsPhaseText(t.view, false), t.phasePlain) << t.view;
    EXPECT_EQ(ShowsPhaseText(t.view, true), t.phaseDiff) << t.view;
  }
}

//-----------------------------------------------------------------------------
// Average
//-----------------------------------------------------------------------------

namespace
{

double Constant02(double)
{
  return 0.2;
}
double Constant03(double)
{
  return 0.3;
}
double Constant01(double)
{
  return 0.1;
}
double Line(double t)
{
  return 1.0 + 2.0 * t;
}
double Parabola(double t)
{
  return t * t - 3.0;
}

} // namespace

TEST(ViewerAverage, ThreeRunsAtTheSameTimes)
{
  PXeloCanvasDataList list = {Record(Constant02, Constant02), Record(Constant03, Constant01),
                              Record(Constant01, Constant03)};
  PXeloCanvasDataSet avg;
  BuildAverage(list, avg);
  ASSERT_TRUE(avg.data && avg.theory);
  for (int b = 1; b <= avg.data->GetNbinsX(); ++b)
    EXPECT_NEAR(avg.data->GetBinContent(b), 0.2, 1e-7) << b;
  for (int b = 1; b <= avg.theory->GetNbinsX(); ++b)
    EXPECT_NEAR(avg.theory->GetBinContent(b), 0.2, 1e-7) << b;
  EXPECT_EQ(avg.data->GetName(), "r_DataRunNo0_0_avg");
  EXPECT_EQ(avg.data->GetBinError(3), 0.0);
  // attributes: the first record's; the theory only its line colour
  EXPECT_EQ(avg.data->fMarkerStyle, 21);
  EXPECT_FLOAT_EQ(avg.data->fMarkerSize, 1.5f);
  EXPECT_EQ(avg.theory->fLineColor, 6);
  EXPECT_NE(avg.theory->fMarkerStyle, 21);
  // kinds the first record lacks are not averaged
  EXPECT_FALSE(avg.diff);
  EXPECT_FALSE(avg.dataFourierRe);
}

TEST(ViewerAverage, RunsOnDifferentGridsAreMatchedByTime)
{
  // run 0: 10 bins of 0.1 us from 0; run 1: 6 bins of 0.2 us from 0.04
  PXeloCanvasDataSet a, b;
  a.data = Histo("a", 10, 0.0, 0.1, Parabola);
  b.data = Histo("b", 6, 0.04, 0.2, Line);
  PXeloCanvasDataList list = {a, b};
  PXeloCanvasDataSet avg;
  BuildAverage(list, avg);
  ASSERT_EQ(avg.data->GetNbinsX(), 10);
  // run 1 read independently at a time x: 0 outside its bins, its first or
  // last bin in their outer halves, its straight line (exact) in between
  auto runB = [](double x) {
    if (x < 0.04 || x > 1.24)
      return 0.0;
    if (x < 0.14)
      return Line(0.14);
    if (x > 1.14)
      return Line(1.14);
    return Line(x);
  };
  for (int k = 1; k <= 10; ++k) {
    const double x = 0.1 * (k - 0.5);
    EXPECT_NEAR(avg.data->GetBinContent(k), 0.5 * (Parabola(x) + runB(x)), 2e-6) << k;
  }
  // and on run 1's grid: run 0 is 0 beyond 1 us and interpolated between
  // its centres inside
  PXeloCanvasDataList other = {b, a};
  BuildAverage(other, avg);
  ASSERT_EQ(avg.data->GetNbinsX(), 6);
  EXPECT_NEAR(avg.data->GetBinContent(6), 0.5 * Line(1.14), 2e-6);
  const double between = Parabola(0.45) + (0.54 - 0.45) / 0.1 * (Parabola(0.55) - Parabola(0.45));
  EXPECT_NEAR(avg.data->GetBinContent(3), 0.5 * (Line(0.54) + between), 2e-6);
}

TEST(ViewerAverage, DifferencesAndSpectraKeepEveryBin)
{
  PXeloCanvasDataList list = {Record(Wiggle, Smooth), Record(Smooth, Other)};
  BuildDifference(list);
  std::ostringstream err;
  ASSERT_TRUE(BuildFourier(list, Fourier(), -0.05, 3.9, false, err));
  // a kind only the first record has counts the others as 0
  list[0].dataFourierPhaseOptReal = std::make_shared<rootio::TH1F>(*list[0].dataFourierRe);
  BuildDifferenceFourier(list, Fourier(), -0.05, 3.9, err);
  list[0].diffFourierPhaseOptReal = std::make_shared<rootio::TH1F>(*list[0].diffFourierRe);
  list[0].dataFourierPhase->fMarkerStyle = 33;
  PXeloCanvasDataSet avg;
  BuildAverage(list, avg);
  ASSERT_TRUE(avg.diff);
  // every bin of the difference, the last two included
  const int n = avg.diff->GetNbinsX();
  ASSERT_EQ(n, 16);
  for (int k = 1; k <= n; ++k) {
    const double t = 0.25 * (k - 1);
    const double d0 = double(float(Wiggle(t))) - double(float(Smooth(t)));
    const double d1 = double(float(Smooth(t))) - double(float(Other(t)));
    EXPECT_NEAR(avg.diff->GetBinContent(k), 0.5 * (d0 + d1), 1e-6) << k;
  }
  EXPECT_NE(avg.diff->GetBinContent(n), 0.0);
  // spectra on the same axis: the mean bin by bin
  for (int k = 1; k <= avg.dataFourierPwr->GetNbinsX(); ++k)
    EXPECT_NEAR(avg.dataFourierPwr->GetBinContent(k),
                0.5 * (list[0].dataFourierPwr->GetBinContent(k) + list[1].dataFourierPwr->GetBinContent(k)), 1e-6);
  for (int k = 1; k <= avg.dataFourierPhaseOptReal->GetNbinsX(); ++k)
    EXPECT_NEAR(avg.dataFourierPhaseOptReal->GetBinContent(k), 0.5 * list[0].dataFourierRe->GetBinContent(k), 1e-6);
  // the difference phase takes the data phase's attributes
  EXPECT_EQ(avg.diffFourierPhase->fMarkerStyle, 33);
  EXPECT_EQ(avg.diffFourierPhase->GetName(), list[0].diffFourierPhase->GetTitle() + "_avg");
}

TEST(ViewerAverage, TitlesOfTheAveragedViews)
{
  EXPECT_EQ(AverageXTitle(PV_DATA, 5, 1), "time (s)");
  EXPECT_EQ(AverageXTitle(PV_DATA, 2, 1), "time (#mus)");
  EXPECT_EQ(AverageXTitle(PV_FOURIER_PWR, 2, 3), "Frequency (MHz)");
  EXPECT_EQ(AverageYTitle(PV_DATA, false, 0, 5, false, true), "<asymmetry>");
  EXPECT_EQ(AverageYTitle(PV_DATA, false, 0, 0, false, true), "<N(t)> per nsec");
  EXPECT_EQ(AverageYTitle(PV_DATA, false, 0, 0, false, false), "<N(t)> per bin");
  EXPECT_EQ(AverageYTitle(PV_DATA, false, 0, 0, true, true), "<asymmetry>");
  EXPECT_EQ(AverageYTitle(PV_DATA, false, 0, 4, false, true), "<N(t)> per bin");
  EXPECT_EQ(AverageYTitle(PV_DATA, false, 0, 1, false, true), "??");
  EXPECT_EQ(AverageYTitle(PV_DATA, true, 0, 2, false, true), "<data-theory>");
  EXPECT_EQ(AverageYTitle(PV_FOURIER_IMAG, false, 0, 2, false, true), "<Imaginary Fourier>");
  EXPECT_EQ(AverageYTitle(PV_FOURIER_IMAG, true, 1, 2, false, true), "<Imag Fourier (d-f: data-theory)>");
  EXPECT_EQ(AverageYTitle(PV_FOURIER_PHASE, true, 2, 2, false, true), "<Phase Fourier (f-d: [(F data)-(F theory)]>");
  EXPECT_EQ(AverageYTitle(PV_FOURIER_PHASE_OPT_REAL, false, 0, 2, false, true), "<Phase Opt. Real Fourier>");
  EXPECT_EQ(AverageYTitle(PV_FOURIER_PHASE_OPT_REAL, true, 2, 2, false, true), "??");
}
