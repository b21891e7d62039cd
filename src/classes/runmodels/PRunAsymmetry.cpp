// Asymmetry run model: data preparation, chi-square, theory and view data.
#include "PRunAsymmetry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "PRunAsymSteps.h"
#include "PRunDataHandler.h"
#include "PRunHistoSteps.h"
#include "PTheory.h"
#include "PYflHandler.h"

namespace
{

// Turns a pair of forward and backward histograms into asymmetry points in fData, for the fit or
// for the view. The constructor takes packing and the alpha/beta case, then runs PrepareData. The
// steps here read the shared arrays fForward and fBackward with their errors, the ranges in
// fGoodBins (0 and 1 forward, 2 and 3 backward) and the time zeros in fT0s, so these must be
// filled first. The fit path forms points without passing alpha and beta, while both view paths
// put them into the data and prepare the theory as well.
constexpr const char* kCls = "PRunAsymmetry";

} // namespace

PRunAsymmetry::PRunAsymmetry() : PRunHistoModel(kCls, false) {}

PRunAsymmetry::PRunAsymmetry(PYflHandler* yflHandler, PRunDataHandler* rawData, unsigned int runNo, EPXeloHandleTag tag,
                             bool theoAsData)
    : PRunHistoModel(kCls, yflHandler, rawData, runNo, tag, theoAsData)
{
  if (!fValid)
    return;
  if (!TakePacking("PRunAsymmetry::PRunAsymmetry():"))
    return;

  if (!TakeAlphaBetaTag("PRunAsymmetry::PRunAsymmetry():", false))
    return;
  // The kind and the pair flag must be set before PrepareData, so that the preparation already
  // sees them.
  fAsymKind = EAsymKind::kAsymmetry;
  fPairs = true;

  if (!PrepareData())
    fValid = false;
}

PRunAsymmetry::~PRunAsymmetry() = default;

bool PRunAsymmetry::PrepareFit(PRawRunData* /*raw*/, unsigned int /*histoNo*/[2])
{
  return PrepareFitData();
}

bool PRunAsymmetry::PrepareView(PRawRunData* raw, unsigned int histoNo[2])
{
  // A negative RRF packing also takes this branch and is then refused by PrepareRRFViewData.
  if (FirstPlot().fRRFPacking != 0)
    return PrepareRRFViewData(raw, histoNo);
  return PrepareViewData(raw, histoNo);
}

bool PRunAsymmetry::PrepareFitData()
{
  PDoubleVector fv, fe, bv, be;
  runsteps::PackMeans(fForward, fForwardErr, fGoodBins[0], fGoodBins[1], fPacking, fv, fe);
  runsteps::PackMeans(fBackward, fBackwardErr, fGoodBins[2], fGoodBins[3], fPacking, bv, be);
  // Time of the centre of the first packed block: with first good bin 100, packing 4 and t0 90
  // this is 11.5 bins after t0.
  fData.SetDataTimeStart(fTimeResolution * (fGoodBins[0] - 0.5 + fPacking * 0.5 - fT0s[0]));
  fData.SetDataTimeStep(fTimeResolution * fPacking);
  // The two good ranges may differ in length, so points without a partner are dropped.
  const size_t n = std::min(fv.size(), bv.size());
  for (size_t j = 0; j < n; ++j) {
    double value, error;
    asymsteps::Asymmetry(fv[j], bv[j], fe[j], be[j], value, error);
    fData.AppendValue(value);
    fData.AppendErrorValue(error);
  }
  CalcNoOfFitBins();
  ClearPair();
  return true;
}

//-----------------------------------------------------------------------------
// Chi-square and theory
//-----------------------------------------------------------------------------

//-----------------------------------------------------------------------------
// View data
//-----------------------------------------------------------------------------

bool PRunAsymmetry::ViewStart(const char* proc, unsigned int p, int& sF, int& sB, int& tF, int& tB)
{
  int gF = fGoodBins[0], gB = fGoodBins[2];
  tF = static_cast<int>(fT0s[0]);
  tB = static_cast<int>(fT0s[1]);
  // Both sides must start equally far from their t0, or bins of different times would be paired.
  // The side with the smaller distance moves: forward 110 - 100 = 10 and backward 108 - 101 = 7
  // shifts backward to 111.
  if (gF - tF != gB - tB) {
    if (std::abs(gF - tF) > std::abs(gB - tB)) {
      std::cerr << std::endl
                << ">> PRunAsymmetry::" << proc << "(): **WARNING** needed to shift backward fgb from " << gB << " to "
                << (gF - tF + tB) << std::endl;
      gB = gF - tF + tB;
    } else {
      std::cerr << std::endl
                << ">> PRunAsymmetry::" << proc << "(): **WARNING** needed to shift forward fgb from " << gF << " to "
                << (gB + tF - tB) << std::endl;
      gF = gB + tF - tB;
    }
  }
  // Start as early as possible on the packing grid through the first good bin. If backward starts
  // earlier than forward, forward moves up whole packs until sB is not negative: p = 10, gF = 123,
  // gB = 105 tries 13 and -5, then takes 23 and 5. p must be at least 1.
  const int r = gF % static_cast<int>(p);
  const int o = gB < gF ? static_cast<int>(p) : 0;
  if (o == 0) {
    sF = r;
    sB = sF + (gB - gF);
  } else {
    int k = 1;
    do {
      sF = r + k * o;
      sB = sF + (gB - gF);
      ++k;
    } while (sB < 0);
  }
  return true;
}

bool PRunAsymmetry::PrepareViewData(PRawRunData* runData, unsigned int histoNo[2])
{
  const PYflPlotStructure plot = FirstPlot();
  const int p = plot.fViewPacking > 0 ? plot.fViewPacking : fPacking;
  const PDoubleVector par = CurrentParams();
  const int lenF = static_cast<int>(runData->GetDataBin(static_cast<int>(histoNo[0]))->size());
  const int lenB = static_cast<int>(runData->GetDataBin(static_cast<int>(histoNo[1]))->size());

  int sF, sB, tF, tB;
  ViewStart("PrepareViewData", static_cast<unsigned int>(p), sF, sB, tF, tB);
  // Whole packs that fit behind the start bin, e.g. (1003 - 3) / 100 = 10; a start beyond the
  // histogram gives 0 instead of a negative count.
  const int nF = lenF > sF ? (lenF - sF) / p : 0, nB = lenB > sB ? (lenB - sB) / p : 0;
  const int n = std::min(nF, nB);
  int eF = sF + n * p, eB = sB + n * p;
  if (eF < sF)
    std::swap(sF, eF);
  if (eB < sB)
    std::swap(sB, eB);
  if (!CheckViewBins("PrepareViewData", sF, eF, lenF, tF, true) ||
      !CheckViewBins("PrepareViewData", sB, eB, lenB, tB, true))
    return false;

  PDoubleVector fv, fe, bv, be;
  runsteps::PackMeans(fForward, fForwardErr, sF, eF, p, fv, fe);
  runsteps::PackMeans(fBackward, fBackwardErr, sB, eB, p, bv, be);
  // The view counts from the t0 cut to a whole bin, whereas the fit path keeps its fraction.
  fData.SetDataTimeStart(fTimeResolution * (sF - 0.5 + p * 0.5 - tF));
  fData.SetDataTimeStep(fTimeResolution * p);

  // PrepareTheory refreshes the FUNCTIONS values for par, so it precedes the reading of alpha and
  // beta.
  if (!PrepareTheory(par))
    return false;
  double alpha, beta;
  AlphaBetaOfTag(fAlphaBetaTag, par, alpha, beta);
  for (size_t j = 0; j < fv.size() && j < bv.size(); ++j) {
    double value, error;
    asymsteps::Asymmetry(fv[j], bv[j], fe[j], be[j], value, error, alpha, beta);
    fData.AppendValue(value);
    fData.AppendErrorValue(error);
  }
  CalcNoOfFitBins();
  ClearPair();
  FillViewTheory(static_cast<size_t>(lenF / p), par);
  return true;
}

bool PRunAsymmetry::PrepareRRFViewData(PRawRunData* runData, unsigned int histoNo[2])
{
  const PYflPlotStructure plot = FirstPlot();
  // Both values are divisors further down: the packing in the block means, the frequency in the
  // quarter period T.
  if (plot.fRRFPacking < 1 || plot.fRRFFreq == 0.0) {
    std::cerr << std::endl
              << ">> PRunAsymmetry::PrepareRRFViewData(): **ERROR** the rotating-frame view needs a positive RRF "
                 "packing and an RRF frequency (packing "
              << plot.fRRFPacking << ", frequency " << plot.fRRFFreq << ")." << std::endl;
    return false;
  }
  const unsigned int p = static_cast<unsigned int>(plot.fRRFPacking);
  const PDoubleVector par = CurrentParams();
  const int lenF = static_cast<int>(runData->GetDataBin(static_cast<int>(histoNo[0]))->size());
  const int lenB = static_cast<int>(runData->GetDataBin(static_cast<int>(histoNo[1]))->size());

  int sF, sB, tF, tB;
  ViewStart("PrepareRRFViewData", p, sF, sB, tF, tB);
  // Single bins are used here, not packs, up to the end of the shorter side; the lower limit 0
  // keeps the end from falling before the start.
  const int n = std::max(0, std::min(lenF - sF, lenB - sB));
  int eF = sF + n, eB = sB + n;
  if (!CheckViewBins("PrepareRRFViewData", sF, eF, lenF, tF, true) ||
      !CheckViewBins("PrepareRRFViewData", sB, eB, lenB, tB, true))
    return false;

  if (!PrepareTheory(par))
    return false;
  double alpha, beta;
  AlphaBetaOfTag(fAlphaBetaTag, par, alpha, beta);
  // Angular frequency for times in microseconds, the unit of fTimeResolution; the phase below goes
  // from degrees to radians, 90 giving 1.5708.
  const double omega = runsteps::RRFUnitFactor(plot.fRRFUnit) * plot.fRRFFreq;
  const double phi = plot.fRRFPhase * M_PI / 180.0;
  const double dt = fTimeResolution;
  PDoubleVector a, sig;
  for (int j = 0; j < n && sF + j < static_cast<int>(fForward.size()) && sB + j < static_cast<int>(fBackward.size());
       ++j) {
    double value, error;
    asymsteps::Asymmetry(fForward[static_cast<size_t>(sF + j)], fBackward[static_cast<size_t>(sB + j)],
                         fForwardErr[static_cast<size_t>(sF + j)], fBackwardErr[static_cast<size_t>(sB + j)], value,
                         error, alpha, beta);
    // Rotation has to come before packing, which would average out the fast oscillation. The
    // factor 2 keeps the amplitude, since 2 cos(x) cos(x) = 1 + cos(2x) leaves a slow part of 1.
    a.push_back(value * 2.0 * std::cos(phi + omega * dt * (sF - tF + j)));
    sig.push_back(error);
  }
  ClearPair();

  double sum = 0.0, sumSq = 0.0;
  for (size_t j = 0; j < a.size(); ++j) {
    // A block is stored when the first bin of the next one is reached, so the bins after the last
    // boundary give no point. Four errors of 0.1 give sqrt(0.04) / 4 = 0.05.
    if (j != 0 && j % p == 0) {
      fData.AppendValue(sum / p);
      fData.AppendErrorValue(std::sqrt(sumSq) / p);
      sum = sumSq = 0.0;
    }
    sum += a[j];
    sumSq += sig[j] * sig[j];
  }
  fData.SetDataTimeStart(dt * (p * 0.5 + sF - 0.5 - tF));
  fData.SetDataTimeStep(dt * p);

  // The theory is averaged over a quarter of the RRF period. T = 0.025 and dt = 0.002 give q = 12
  // and a step of T / 12, so that q steps span T exactly.
  const double T = (M_PI / 2.0) / omega;
  unsigned int q = static_cast<unsigned int>(T / dt);
  if (q == 0)
    q = 1;
  const double tstart = fData.GetDataTimeStart();
  const double step = T / q;
  PDoubleVector theo;
  for (size_t j = 0; j < a.size(); ++j) {
    const double t = tstart + static_cast<double>(j) * step;
    const double v = fTheory->Func(t, par, fFuncValues) * 2.0 * std::cos(phi + omega * t);
    // Values above 10 in magnitude become 0, as one of them would dominate its block average.
    theo.push_back(std::fabs(v) > 10.0 ? 0.0 : v);
  }
  PDoubleVector avg;
  sum = 0.0;
  for (size_t j = 0; j < theo.size(); ++j) {
    if (j != 0 && j % q == 0) {
      avg.push_back(sum / q);
      sum = 0.0;
    }
    sum += theo[j];
  }
  fData.ReplaceTheory(avg);
  // Centre of the first averaged block, 1.5 steps after tstart for q = 4.
  fData.SetTheoryTimeStart(tstart + step * (q - 1) * 0.5);
  fData.SetTheoryTimeStep(step * q);
  // The filter reads the theory time step from fData, so the step must be set before this call,
  // and the coefficients must exist before FilterTheo.
  CalculateKaiserFilterCoeff(omega, 60.0, 0.2);
  FilterTheo();
  CalcNoOfFitBins();
  return true;
}
