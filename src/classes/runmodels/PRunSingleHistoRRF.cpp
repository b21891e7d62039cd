// Single-histogram run model in the rotating reference frame.
#include "PRunSingleHistoRRF.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>

#include "PFourier.h"
#include "PRunDataHandler.h"
#include "PRunHistoSteps.h"
#include "PTheory.h"
#include "PYflHandler.h"

namespace
{
constexpr const char* kCls = "PRunSingleHistoRRF";
// In microseconds, so each time fed to exp(t / kMuonLifetime), and with it fTimeResolution, must
// be in microseconds too.
constexpr double kMuonLifetime = 2.1969811; // us
} // namespace

PRunSingleHistoRRF::PRunSingleHistoRRF()
    : PRunHistoModel(kCls, false), fN0WindowMin(1.0), fBackground(0.0), fBackgroundErr(1.0), fRRFPacking(-1), fN0(0.0),
      fN0Err(0.0), fMainFreq(0.0)
{
}

// Checks the GLOBAL block step by step and clears fValid at the first failure. The packing has to
// be checked before the preparation starts, because PrepareFitData divides a bin count by it and 0
// would be an integer division by zero.
PRunSingleHistoRRF::PRunSingleHistoRRF(PYflHandler* yflHandler, PRunDataHandler* rawData, unsigned int runNo,
                                       EPXeloHandleTag tag, bool theoAsData)
    : PRunHistoModel(kCls, yflHandler, rawData, runNo, tag, theoAsData), fN0WindowMin(1.0), fBackground(0.0),
      fBackgroundErr(1.0), fRRFPacking(-1), fN0(0.0), fN0Err(0.0), fMainFreq(0.0)
{
  fBkgInPackedBins = false;
  fHistoLabel = "forwardHistoNo";
  if (!fValid)
    return;
  PYflGlobalBlock* global = fYflHandler->GetYflGlobal();
  if (!global->IsPresent()) {
    std::cerr << std::endl
              << ">> PRunSingleHistoRRF::PRunSingleHistoRRF(): **SEVERE ERROR**: no GLOBAL-block present!" << std::endl
              << ">> For Single Histo RRF the GLOBAL-block is mandatory! Please fix this first." << std::endl;
    fValid = false;
    return;
  }
  if (global->GetRRFUnit() == "??") {
    std::cerr << std::endl
              << ">> PRunSingleHistoRRF::PRunSingleHistoRRF(): **SEVERE ERROR**: no RRF-Frequency found!" << std::endl;
    fValid = false;
    return;
  }
  const double w = global->GetRRFFreq("Mc");
  // Written as !(w > 0.0) so that a NaN is rejected together with zero and negative values.
  if (!(w > 0.0) || w == PXELO_RRF_FREQ_UNDEF) {
    std::cerr << std::endl
              << ">> PRunSingleHistoRRF::PRunSingleHistoRRF(): **SEVERE ERROR**: RRF frequency "
              << (w == PXELO_RRF_FREQ_UNDEF ? 0.0 : w) << " Mc/s is not usable, it must be above 0!" << std::endl;
    fValid = false;
    return;
  }
  fRRFPacking = global->GetRRFPacking();
  if (fRRFPacking == -1) {
    std::cerr << std::endl
              << ">> PRunSingleHistoRRF::PRunSingleHistoRRF(): **SEVERE ERROR**: no RRF-Packing found!" << std::endl;
    fValid = false;
    return;
  }
  if (fRRFPacking < 1) {
    std::cerr << std::endl
              << ">> PRunSingleHistoRRF::PRunSingleHistoRRF(): **SEVERE ERROR**: RRF-Packing " << fRRFPacking
              << " is not allowed, it must be at least 1!" << std::endl;
    fValid = false;
    return;
  }
  PrepareOrInvalidate("PRunSingleHistoRRF::PRunSingleHistoRRF():");
}

PRunSingleHistoRRF::~PRunSingleHistoRRF() = default;

// Fills the good bins, both ends included, into a histogram and searches its apodised power
// spectrum at 10 MHz and above. Returns 0.0 when the range has fewer than two bins, the transform
// fails or nothing qualifies; EstimateN0 turns that 0.0 into an error.
double PRunSingleHistoRRF::GetMainFrequency(PDoubleVector& data)
{
  const double dt = fTimeResolution;
  const int fgb = fGoodBins[0], lgb = fGoodBins[1];
  const int n = lgb - fgb + 1;
  if (n < 2 || fgb < 0)
    return 0.0;
  const double ts = dt * (fgb - fT0s[0]);
  // n bins of width dt centred on ts + k dt.
  rootio::TH1F histo("data", "data", n, ts - dt / 2.0, ts - dt / 2.0 + n * dt);
  for (int k = 1; k <= n; ++k) {
    const size_t idx = static_cast<size_t>(fgb + k - 1);
    histo.SetBinContent(k, idx < data.size() ? data[idx] : 0.0);
  }

  PFourier ft(&histo, FOURIER_UNIT_FREQ, 0.0, 0.0, false, 0);
  if (!ft.IsValid())
    return 0.0;
  ft.Transform(FOURIER_APOD_STRONG);
  std::unique_ptr<rootio::TH1F> pwr(ft.GetPowerFourier(1.0));
  if (!pwr)
    return 0.0;

  double maxVal = 0.0, freq = 0.0;
  const int ns = pwr->GetNbinsX();
  for (int j = 1; j < ns; ++j) {
    if (j < ns - 1 && pwr->GetBinContent(j) > pwr->GetBinContent(j + 1))
      continue;
    if (pwr->GetXaxis()->GetBinCenter(j) < 10.0)
      continue;
    if (pwr->GetBinContent(j) > maxVal) {
      maxVal = pwr->GetBinContent(j);
      freq = pwr->GetXaxis()->GetBinCenter(j);
    }
  }
  return freq;
}

// Averages the lifetime-corrected counts over m bins, starting at the first good bin.
// fLifetimeCorrected, fLifetimeCorrectedErr and fWeights must be filled to equal length before the
// call. ok becomes true only for a finite, positive N0, because PrepareFitData divides by it.
double PRunSingleHistoRRF::EstimateN0(double& errN0, double freq, bool& ok)
{
  ok = false;
  errN0 = 0.0;
  if (!(freq > 0.0)) {
    std::cerr << std::endl
              << ">> PRunSingleHistoRRF::EstimateN0(): **ERROR** no main frequency above 10 MHz was found, N0 cannot be"
                 " averaged over whole periods."
              << std::endl;
    return 0.0;
  }
  // Smallest positive multiple of 2 pi / freq that reaches fN0WindowMin, expressed in bins. With
  // freq 100, a minimum of 1.0 and a resolution of 0.001 this is 16 * 0.06283 / 0.001, so m is
  // 1005.
  const double window = (PXELO_TWO_PI / freq) * std::ceil(fN0WindowMin * freq / PXELO_TWO_PI) / fTimeResolution;
  const long m = std::lround(window);
  if (m < 1 || static_cast<size_t>(m) > fLifetimeCorrected.size()) {
    std::cerr << std::endl
              << ">> PRunSingleHistoRRF::EstimateN0(): **ERROR** the N0 window of " << m << " bins does not fit the "
              << fLifetimeCorrected.size() << " bins of the data range." << std::endl;
    return 0.0;
  }
  double n0 = 0.0, wsum = 0.0, w2s2 = 0.0;
  for (long i = 0; i < m; ++i) {
    const size_t k = static_cast<size_t>(i);
    n0 += fLifetimeCorrected[k];
    wsum += fWeights[k];
    w2s2 += fWeights[k] * fWeights[k] * fLifetimeCorrectedErr[k] * fLifetimeCorrectedErr[k];
  }
  n0 /= static_cast<double>(m);
  errN0 = std::sqrt(w2s2) / wsum;
  std::cout << "info> PRunSingleHistoRRF::EstimateN0(): N0=" << n0 << "(" << errN0 << ")" << std::endl;
  if (!(n0 > 0.0) || !std::isfinite(n0)) {
    std::cerr << std::endl
              << ">> PRunSingleHistoRRF::EstimateN0(): **ERROR** N0 = " << n0 << " cannot normalise the data."
              << std::endl;
    return n0;
  }
  ok = true;
  return n0;
}

// Must run while fForward still holds raw counts, since PrepareFitData subtracts the result from
// it. The range from start to end includes both bins.
bool PRunSingleHistoRRF::EstimateBkg(unsigned int /*histoNo*/)
{
  // Whole accelerator periods in bins of the time resolution alone.
  const int len = static_cast<int>(fForward.size());
  int start, end;
  if (!runsteps::BackgroundRanges("PRunSingleHistoRRF::EstimatBkg()", fRunBlock, BkgBinWidth(), 1, &len, &start, &end))
    return false;
  const double mean = runsteps::RangeMean(fForward, start, end);
  fBackground = mean;
  if (end > start) {
    double s2 = 0.0;
    for (int i = start; i <= end; ++i)
      s2 += (fForward[static_cast<size_t>(i)] - mean) * (fForward[static_cast<size_t>(i)] - mean);
    // Spread of a single bin, not the error of the mean: bins 10 to 13 hold four values and the
    // divisor is 3.
    fBackgroundErr = std::sqrt(s2 / static_cast<double>(end - start));
  } else {
    // One bin has no spread: its Poisson error.
    fBackgroundErr = std::sqrt(std::max(mean, 0.0));
  }
  std::cout << std::endl << "info> fBackground=" << fBackground << "(" << fBackgroundErr << ")" << std::endl;
  fRunBlock->SetBkgEstimated(fBackground, 0);
  return true;
}

bool PRunSingleHistoRRF::PrepareFit(PRawRunData* raw, unsigned int histoNo[2])
{
  return PrepareFitData(raw, histoNo[0]);
}

bool PRunSingleHistoRRF::PrepareView(PRawRunData* raw, unsigned int histoNo[2])
{
  return PrepareViewData(raw, histoNo[0]);
}

// Turns raw counts into packed RRF data points. The order of steps is fixed: each one overwrites
// fForward in place, and N0 can only be estimated once background and decay are removed.
bool PRunSingleHistoRRF::PrepareFitData(PRawRunData* /*runData*/, const unsigned int histoNo)
{
  const double dt = fTimeResolution;
  const double t0 = fT0s[0];
  const int fgb = fGoodBins[0], lgb = fGoodBins[1];
  const double ts = dt * (fgb - static_cast<int>(t0));
  PYflGlobalBlock* global = fYflHandler->GetYflGlobal();

  // Copied before fForward is changed, as the Poisson variances below need the raw counts, not the
  // corrected ones.
  const PDoubleVector R = fForward;
  fMainFreq = GetMainFrequency(fForward);
  const double nu = fMainFreq;
  const double nuRRF = global->GetRRFFreq("MHz");
  std::cout << "info> freqMax=" << nu << " (MHz)" << std::endl;
  std::cout << "info> optimal packing: ";
  // Only printed; fRRFPacking stays as configured. With dt 0.001, nu 200 and nuRRF 190 the result
  // is 1 / (0.001 * 10) / 5 = 20. Equal frequencies would divide by zero, hence the dash.
  if (nu != nuRRF)
    std::cout << static_cast<long>(1.0 / (dt * (nu - nuRRF)) / (nu < 271.0 ? 5.0 : 8.0));
  else
    std::cout << "-";

  // Background.
  if (fRunBlock->GetBkgFix(0) != PXELO_UNDEFINED) {
    // A fixed background comes without an error, so fBackgroundErr keeps the constructor's 1.0
    // unless EstimateBkg has run before.
    fBackground = fRunBlock->GetBkgFix(0);
  } else {
    if (fRunBlock->GetBkgRange(0) < 0)
      runsteps::DefaultBkgRanges("PRunSingleHistoRRF::PrepareFitData()", fRunBlock, 1, fT0s.data(), "WARRANTY");
    if (!EstimateBkg(histoNo))
      return false;
  }
  for (double& v : fForward)
    v -= fBackground;

  // Muon decay.
  fLifetimeCorrected.clear();
  fLifetimeCorrectedErr.clear();
  fWeights.clear();
  fAsymmetryErr.clear();
  // Bin lgb is excluded. fForward is indexed by histogram bin, while the vectors filled here start
  // at 0 for bin fgb.
  for (int j = fgb; j < lgb; ++j) {
    const size_t k = static_cast<size_t>(j);
    const double L = std::exp((ts + dt * (j - fgb)) / kMuonLifetime);
    fForward[k] *= L;
    fLifetimeCorrected.push_back(fForward[k]);
    // Poisson variance of the raw count plus the background variance, scaled by the same factor as
    // the value.
    fLifetimeCorrectedErr.push_back(L * std::sqrt(R[k] + fBackgroundErr * fBackgroundErr));
  }
  for (double s : fLifetimeCorrectedErr)
    fWeights.push_back(s > 0.0 ? 1.0 / (s * s) : 1.0);

  bool ok = false;
  fN0 = EstimateN0(fN0Err, nu, ok);
  if (!ok)
    return false;
  const double N0 = fN0;

  const double w = global->GetRRFFreq("Mc");
  const double phi = global->GetRRFPhase() * PXELO_TWO_PI / 180.0;
  for (int j = fgb; j < lgb; ++j) {
    const size_t k = static_cast<size_t>(j);
    const double t = ts + dt * (j - fgb);
    fForward[k] = fForward[k] / N0 - 1.0;
    const double rel = fN0Err * (R[k] - fBackground) / N0;
    fAsymmetryErr.push_back(std::exp(t / kMuonLifetime) / N0 * std::sqrt(R[k] + rel * rel));
    // 2 cos(a) cos(b) = cos(a - b) + cos(a + b), so the factor 2 keeps the full amplitude at the
    // difference frequency.
    fForward[k] *= 2.0 * std::cos(w * t + phi);
  }

  const int p = fRRFPacking;
  // Integer division: 1003 bins with a packing of 100 give 10 points, and the last 3 bins are
  // dropped.
  const int groups = (lgb - fgb) / p;
  for (int g = 0; g < groups; ++g) {
    double sum = 0.0, e2 = 0.0;
    for (int k = 0; k < p; ++k) {
      sum += fForward[static_cast<size_t>(fgb + g * p + k)];
      const double e = fAsymmetryErr[static_cast<size_t>(g * p + k)];
      e2 += e * e;
    }
    fData.AppendValue(sum / p);
    // fAsymmetryErr does not contain the rotation; the 2 is the mean of (2 cos)^2 over a period.
    // Four errors of 0.1 give sqrt(0.08) / 4 = 0.071.
    fData.AppendErrorValue(std::sqrt(2.0 * e2) / p);
  }
  // Centre of the first packed bin: fgb 110, t0 100 and p 5 give (10 + 2) * dt.
  fData.SetDataTimeStart(dt * (fgb - static_cast<int>(t0) + (p - 1) / 2.0));
  fData.SetDataTimeStep(dt * p);
  CalcNoOfFitBins();
  return true;
}

bool PRunSingleHistoRRF::PrepareViewData(PRawRunData* runData, const unsigned int histoNo)
{
  PrepareFitData(runData, histoNo);

  const PYflPlotStructure plot = FirstPlot();
  if (plot.fViewPacking > 0 && plot.fViewPacking < fRRFPacking)
    std::cerr << ">> PRunSingleHistoRRF::PrepareViewData(): **WARNING** Found View Packing (" << plot.fViewPacking
              << ") < RRF Packing (" << fRRFPacking << ")."
              << ">> Will ignore View Packing." << std::endl;

  const PDoubleVector par = CurrentParams();
  if (!PrepareTheory(par))
    return false;
  FillViewTheory(fForward.size(), par);
  return true;
}

// Chi-square and its expectation of the theory itself; the expected
// chi-square leaves out points where the theory is 0.
bool PRunSingleHistoRRF::BeginSum(const PDoubleVector& par, EStatistic what)
{
  // Both likelihood statistics end here with the fixed value 0.0; the sum of the base class is not
  // started.
  if (what == kMaxLH || what == kMaxLHExpected) {
    fFixedValue = 0.0;
    return false;
  }
  fSkipZeroExpected = true;
  return PRunHistoModel::BeginSum(par, what);
}
