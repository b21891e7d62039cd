// Single-histogram run model: data preparation, chi-square, likelihoods,
// theory and view data.
#include "PRunSingleHisto.h"

#include <cmath>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "PRunDataHandler.h"
#include "PRunHistoSteps.h"
#include "PTheory.h"
#include "PYflHandler.h"
#include "StrUtil.h"

namespace
{
constexpr const char* kCls = "PRunSingleHisto";
// Lifetime in microseconds, used when the RUN block names no lifetime parameter and for the
// estimate of N0.
constexpr double kMuonLifetime = 2.1969811;
} // namespace

PRunSingleHisto::PRunSingleHisto() : PRunHistoModel(kCls, false), fScaleN0AndBkg(true), fBackground(0.0) {}

// The steps depend on each other: the scaling flag and the packing are read while the data are
// prepared, so both are settled before PrepareOrInvalidate. That call fills fData for a fit or a
// view, and its failure leaves fValid false.
PRunSingleHisto::PRunSingleHisto(PYflHandler* yflHandler, PRunDataHandler* rawData, unsigned int runNo,
                                 EPXeloHandleTag tag, bool theoAsData)
    : PRunHistoModel(kCls, yflHandler, rawData, runNo, tag, theoAsData), fScaleN0AndBkg(true), fBackground(0.0)
{
  if (!fValid)
    return;
  fScaleN0AndBkg = IsScaleN0AndBkg();

  if (!TakePacking("PRunSingleHisto::PRunSingleHisto:"))
    return;

  PrepareOrInvalidate("PRunSingleHisto::PRunSingleHisto:");
}

PRunSingleHisto::~PRunSingleHisto() = default;

// Scaling is on unless a command line turns it off. A line with a second word other than FALSE
// leaves the result as it is, and a line without exactly two words ends the search with what was
// found so far.
bool PRunSingleHisto::IsScaleN0AndBkg()
{
  bool result = true;
  for (const auto& line : *fYflHandler->GetYflCommands()) {
    if (!strutil::ContainsNoCase(line.fLine, "SCALE_N0_BKG"))
      continue;
    const PStringVector tok = strutil::Tokenize(line.fLine, " \t");
    if (tok.size() == 2) {
      if (strutil::EqualsNoCase(tok[1], "FALSE"))
        result = false;
    } else {
      std::cerr << std::endl
                << ">> PRunSingleHisto::IsScaleN0AndBkg(): **WARNING** Found uncorrect 'SCALE_N0_BKG' command, will "
                   "ignore it."
                << std::endl
                << ">> Allowed commands: SCALE_N0_BKG TRUE | FALSE" << std::endl;
      return result;
    }
  }
  return result;
}

bool PRunSingleHisto::PrepareFit(PRawRunData* raw, unsigned int histoNo[2])
{
  return PrepareFitData(raw, histoNo[0]);
}

bool PRunSingleHisto::PrepareView(PRawRunData* raw, unsigned int histoNo[2])
{
  // The lifetime-corrected view shows the asymmetry, the raw view the counts.
  if (FirstPlot().fLifeTimeCorrection)
    return PrepareViewData(raw, histoNo[0]);
  return PrepareRawViewData(raw, histoNo[0]);
}

bool PRunSingleHisto::PrepareFitData(PRawRunData* /*runData*/, const unsigned int histoNo)
{
  // A failed estimate does not stop the preparation; the parameter then keeps its old value.
  if (fYflHandler->EstimateN0())
    EstimateN0();

  // The background has three sources: a fit parameter, a fixed value or an estimate from a range.
  // The estimate is made when the first two are absent, with default ranges if the block gives
  // none.
  if (fRunBlock->GetBkgFitParamNo() == -1 && fRunBlock->GetBkgFix(0) == PXELO_UNDEFINED) {
    if (fRunBlock->GetBkgRange(0) < 0)
      runsteps::DefaultBkgRanges("PRunSingleHisto::PrepareFitData()", fRunBlock, 1, fT0s.data(), "WARRANTY");
    if (!EstimateBkg(histoNo))
      return false;
  }

  // With scaling, points become counts per nanosecond: resolution 0.001 and packing 10 give a norm
  // of 10, so 400 counts become 40.
  PackForwardFitData(fScaleN0AndBkg ? fTimeResolution * 1000.0 * fPacking : 1.0);
  return true;
}

// Sets the start value of N0 from the counts after t0, as the least-squares solution for N0 *
// exp(-t / tau). Background and asymmetry are not part of that estimate. It returns true without a
// change when N0 is no plain parameter or is fixed.
bool PRunSingleHisto::EstimateN0()
{
  const int n = fRunBlock->GetNormParamNo();
  // The cast turns -1 into a very large number, so one comparison covers both a missing parameter
  // and a function number.
  if (static_cast<unsigned int>(n) > 10000u)
    return true;
  PYflParamList* params = fYflHandler->GetYflParamList();
  if (n > static_cast<int>(params->size()) || n < 1) {
    std::cerr << std::endl
              << ">> PRunSingleHisto::EstimateN0: **ERROR** found parameter number " << n
              << ", which is larger than the number of parameters = " << params->size() << std::endl;
    return false;
  }
  // A step of 0 marks a fixed parameter, whose value must not be overwritten.
  if ((*params)[static_cast<size_t>(n) - 1].fStep == 0.0)
    return true;

  const int b = fRunBlock->GetBkgFitParamNo();
  const bool scaleBkg = b != -1 && b <= 10000;
  double bkgValue = 0.0, bkgStep = 1.0;
  if (scaleBkg && b >= 1 && b <= static_cast<int>(params->size())) {
    bkgValue = (*params)[static_cast<size_t>(b) - 1].fValue;
    bkgStep = (*params)[static_cast<size_t>(b) - 1].fStep;
  }

  const double dt = fTimeResolution;
  const long t0 = std::lround(fT0s[0]);
  const long N = static_cast<long>(fForward.size());
  double s1 = 0.0, s2 = 0.0;
  for (long k = 0; t0 >= 0 && t0 + k < N; ++k) {
    const double w = std::exp(-dt * static_cast<double>(k) / kMuonLifetime);
    s1 += w;
    const double d = fForward[static_cast<size_t>(t0 + k)];
    // Setting the derivative of the sum of (d - N0 * w)^2 / d to zero gives N0 = sum(w) / sum(w^2
    // / d). For counts 100 and 50 with weights 1 and 0.5 this is 1.5 / 0.015 = 100. Bins without
    // counts are left out of s2, where they would divide by zero.
    if (d > 0.0)
      s2 += w * w / d;
  }
  // Without a positive count after t0 there is nothing to estimate from.
  if (s2 == 0.0) {
    std::cerr << std::endl
              << ">> PRunSingleHisto::EstimateN0: **ERROR** no positive counts after t0 in run "
              << *fRunBlock->GetRunName(0)
              << ", N0 cannot be estimated; keeping N0=" << (*params)[static_cast<size_t>(n) - 1].fValue << "."
              << std::endl;
    return false;
  }
  // s1 / s2 is a count per raw bin. A value of 100 becomes 500 per nanosecond at resolution
  // 0.0002, or 1000 per packed bin without scaling at packing 10.
  const double N0 = fScaleN0AndBkg ? s1 / s2 / (dt * 1000.0) : s1 / s2 * fPacking;
  const double oldN0 = (*params)[static_cast<size_t>(n) - 1].fValue;
  {
    // as the time resolution is printed
    std::ostringstream msg;
    msg << std::fixed << std::setprecision(10) << ">> PRunSingleHisto::EstimateN0: found N0=" << oldN0
        << ", will set it to N0=" << N0;
    std::cout << msg.str() << std::endl;
  }
  if (scaleBkg) {
    double newValue = bkgValue, newStep = bkgStep;
    // Background value and step follow N0 by the same factor, which keeps their ratio. An old N0
    // of 0 gives no factor, so they stay as they are.
    if (oldN0 != 0.0) {
      newValue = bkgValue * N0 / oldN0;
      newStep = bkgStep * N0 / oldN0;
    }
    std::ostringstream msg;
    msg << std::fixed << std::setprecision(10) << ">> PRunSingleHisto::EstimateN0: found Bkg=" << bkgValue
        << ", will set it to Bkg=" << newValue;
    std::cout << msg.str() << std::endl;
    if (b >= 1 && b <= static_cast<int>(params->size())) {
      fYflHandler->SetYflParamValue(static_cast<unsigned int>(b) - 1, newValue);
      fYflHandler->SetYflParamStep(static_cast<unsigned int>(b) - 1, newStep);
    }
  }
  fYflHandler->SetYflParamValue(static_cast<unsigned int>(n) - 1, N0);
  fYflHandler->SetYflParamStep(static_cast<unsigned int>(n) - 1, std::sqrt(std::fabs(N0)));
  return true;
}

bool PRunSingleHisto::EstimateBkg(unsigned int /*histoNo*/)
{
  const int len = static_cast<int>(fForward.size());
  int start, end;
  if (!runsteps::BackgroundRanges("PRunSingleHisto::EstimatBkg()", fRunBlock, BkgBinWidth(), 1, &len, &start, &end))
    return false;
  double bkg = runsteps::RangeMean(fForward, start, end);
  // The mean is per raw bin and has to match the unit of N0: a mean of 4 becomes 20 per nanosecond
  // at resolution 0.0002, or 400 per packed bin without scaling at packing 100.
  if (fScaleN0AndBkg)
    bkg /= fTimeResolution * 1000.0;
  else
    bkg *= fPacking;
  fBackground = bkg;
  fRunBlock->SetBkgEstimated(bkg, 0);
  return true;
}

//-----------------------------------------------------------------------------
// Chi-square, likelihoods, theory
//-----------------------------------------------------------------------------

void PRunSingleHisto::ModelParams(const PDoubleVector& par, double& N0, double& tau, double& B)
{
  N0 = ParamValue(fRunBlock->GetNormParamNo(), par);
  tau = fRunBlock->GetLifetimeParamNo() != -1 ? ParamValue(fRunBlock->GetLifetimeParamNo(), par) : kMuonLifetime;
  if (fRunBlock->GetBkgFitParamNo() != -1)
    B = ParamValue(fRunBlock->GetBkgFitParamNo(), par);
  else if (fRunBlock->GetBkgFix(0) != PXELO_UNDEFINED)
    B = fRunBlock->GetBkgFix(0);
  else
    B = fBackground;
}

// exp(-t_i / tau) of every data point, kept while tau and the grid stay.
const double* PRunSingleHisto::LifetimeFactors(double tau)
{
  const size_t n = fData.GetValue()->size();
  const double T = fData.GetDataTimeStart(), dT = fData.GetDataTimeStep();
  // The exact comparison is intended: the factors are reused while tau, length and time grid are
  // identical, and computed again after any difference.
  if (tau != fFactorTau || fFactor.size() != n || T != fFactorT || dT != fFactorDT) {
    fFactor.resize(n);
    for (size_t i = 0; i < n; ++i) {
      const double t = T + static_cast<double>(static_cast<int>(i)) * dT;
      fFactor[i] = std::exp(-t / tau);
    }
    fFactorTau = tau;
    fFactorT = T;
    fFactorDT = dT;
  }
  return fFactor.data();
}

bool PRunSingleHisto::BeginSum(const PDoubleVector& par, EStatistic what)
{
  if (!PRunHistoModel::BeginSum(par, what))
    return false;
  double tau;
  ModelParams(par, fSumN0, tau, fSumB);
  fSumLife = LifetimeFactors(tau);
  // Makes up for the errors set in PackForwardFitData. With norm 10, 400 counts are stored as 40
  // with squared error 40; a model value of 38 gives 10 * 2^2 / 40 = 1, the same as 20^2 / 400 in
  // counts.
  fSumScale = fScaleN0AndBkg ? fTimeResolution * 1000.0 * fPacking : 1.0;
  // Likelihoods take a further factor 2, which puts them on the scale of a chi-square.
  if (what == kMaxLH || what == kMaxLHExpected)
    fSumScale *= 2.0;
  return true;
}

void PRunSingleHisto::ModelValues(int from, unsigned int n, double* values) const
{
  // The factors cover the whole data grid, so the pointer is moved to the first bin of this block.
  const double* life = fSumLife + from;
  for (unsigned int i = 0; i < n; ++i)
    values[i] = fSumB + fSumN0 * life[i] * (1.0 + values[i]);
}

double PRunSingleHisto::CalcMaxLikelihoodExpected(const PDoubleVector& par)
{
  return Statistic(par, kMaxLHExpected);
}

//-----------------------------------------------------------------------------
// View data
//-----------------------------------------------------------------------------

bool PRunSingleHisto::ViewModelParams(const PDoubleVector& par, const char* proc, double& N0, double& tau, double& B)
{
  N0 = ParamValue(fRunBlock->GetNormParamNo(), par);
  tau = fRunBlock->GetLifetimeParamNo() != -1 ? ParamValue(fRunBlock->GetLifetimeParamNo(), par) : kMuonLifetime;
  if (fRunBlock->GetBkgFitParamNo() != -1) {
    B = ParamValue(fRunBlock->GetBkgFitParamNo(), par);
  } else if (fRunBlock->GetBkgFix(0) != PXELO_UNDEFINED) {
    B = fRunBlock->GetBkgFix(0);
  } else {
    if (fRunBlock->GetBkgRange(0) < 0)
      runsteps::DefaultBkgRanges(proc, fRunBlock, 1, fT0s.data(), "WARRANTY");
    if (!EstimateBkg(0))
      return false;
    B = fBackground;
  }
  return true;
}

// Provides e for the data and g for the model. With scaling, e turns packed counts into counts per
// nanosecond, and g stays 1. Without it, counts stay as they are and g converts N0 and background
// from fit packing to view packing, so 200 over 100 gives 2.
void PRunSingleHisto::ViewScales(const PYflPlotStructure& plot, int p, double& e, double& g) const
{
  e = 1.0;
  g = 1.0;
  if (fScaleN0AndBkg)
    e = 1.0 / (fTimeResolution * 1000.0 * p);
  else if (plot.fViewPacking >= 1)
    g = static_cast<double>(plot.fViewPacking) / fPacking;
}

bool PRunSingleHisto::PrepareRawViewData(PRawRunData* /*runData*/, const unsigned int /*histoNo*/)
{
  const PYflPlotStructure plot = FirstPlot();
  const int p = plot.fViewPacking >= 1 ? plot.fViewPacking : fPacking;
  double e, g;
  ViewScales(plot, p, e, g);
  if (!RawViewData("PrepareRawViewData", p, e))
    return false;
  const PDoubleVector par = CurrentParams();
  double N0, tau, B;
  // A failed background estimate stops the view here, before the theory is drawn from N0, tau and
  // B.
  if (!PrepareTheory(par) || !ViewModelParams(par, "PRunSingleHisto::PrepareRawViewData()", N0, tau, B))
    return false;
  RawViewTheory(par, [&](double t, double A) { return g * B + g * N0 * std::exp(-t / tau) * (1.0 + A); });
  return true;
}

// Inverts the rate formula to show the asymmetry, or the asymmetry in a rotating frame when a
// frequency is given. The theory is then computed on its own time grid.
bool PRunSingleHisto::PrepareViewData(PRawRunData* /*runData*/, const unsigned int /*histoNo*/)
{
  const PYflPlotStructure plot = FirstPlot();
  int p = plot.fViewPacking >= 1 ? plot.fViewPacking : fPacking;
  // A rotating-frame packing takes precedence over the view packing. The check for p below 1 has
  // to come before ViewScales and ViewRange, which divide by it.
  if (plot.fRRFPacking != 0)
    p = plot.fRRFPacking;
  if (p < 1) {
    std::cerr << std::endl
              << ">> PRunSingleHisto::PrepareViewData(): **ERROR** view packing " << p << " is not allowed!"
              << std::endl;
    return false;
  }
  double e, g;
  ViewScales(plot, p, e, g);
  int start, end;
  if (!ViewRange(p, "PrepareViewData", start, end))
    return false;
  const double t0i = std::trunc(fT0s[0]);

  const PDoubleVector par = CurrentParams();
  double N0, tau, B;
  if (!PrepareTheory(par) || !ViewModelParams(par, "PRunSingleHisto::PrepareViewData()", N0, tau, B))
    return false;
  // The correction divides by g * N0, so 0 is refused before data are filled.
  if (g * N0 == 0.0) {
    std::cerr << std::endl
              << ">> PRunSingleHisto::PrepareViewData(): **ERROR** N0 is 0, the lifetime-corrected view cannot be "
                 "computed."
              << std::endl;
    return false;
  }

  fData.SetDataTimeStart(fTimeResolution * ((start - 0.5) + static_cast<double>(p) / 2.0 - t0i));
  fData.SetDataTimeStep(fTimeResolution * p);

  const bool rrf = plot.fRRFFreq != 0.0;
  const double omega = runsteps::RRFUnitFactor(plot.fRRFUnit) * plot.fRRFFreq;
  const double phi = plot.fRRFPhase / 180.0 * M_PI;
  const int nBins = end - start;
  if (!rrf) {
    double sum = 0.0;
    for (int i = 0; i < nBins; ++i) {
      if (i > 0 && i % p == 0) {
        // At this moment i already points to the next group, hence the minus sign. With p = 10 and
        // i = 10 the time belongs to start + 4.5, the centre of the group just finished, as in the
        // data start time above.
        const double t = fTimeResolution * (start + i - 0.5 - static_cast<double>(p) / 2.0 - t0i);
        const double w = std::exp(t / tau) / (g * N0);
        // Solves rate = B + N0 * exp(-t / tau) * (1 + A) for A. With background 1, N0 * exp(-t /
        // tau) = 50 and a rate of 61, A is 60 / 50 - 1 = 0.2.
        fData.AppendValue((e * sum - g * B) * w - 1.0);
        fData.AppendErrorValue(w * e * std::sqrt(sum));
        sum = 0.0;
      }
      sum += fForward[static_cast<size_t>(start + i)];
    }
  } else {
    double acc = 0.0, accE = 0.0, w = 0.0;
    for (int i = 0; i < nBins; ++i) {
      if (i > 0 && i % p == 0) {
        // Multiplying by the cosine halves the amplitude of the slowly varying part, and the
        // factor 2 restores it.
        fData.AppendValue(2.0 * acc / p);
        fData.AppendErrorValue(w * std::sqrt(accE / p));
        acc = accE = 0.0;
      }
      const int b = start + i;
      const double t = (b - t0i) * fTimeResolution;
      w = std::exp(t / tau) / (g * N0);
      const double d = fForward[static_cast<size_t>(b)];
      // Here each raw bin is corrected and rotated at its own time before it is added, unlike the
      // branch above, which corrects the packed sum once.
      acc += std::cos(phi + omega * t) * (w * (d / (fTimeResolution * 1000.0) - g * B) - 1.0);
      accE += e * d;
    }
  }

  CalcNoOfFitBins();

  size_t E = fForward.size() / static_cast<size_t>(p);
  const double tstart = fData.GetDataTimeStart();
  double step;
  size_t M = 0;
  if (rrf) {
    const double q = (M_PI / 2.0) / omega;
    // q is a quarter period of the frame frequency and M the number of raw bins that fit into it.
    // For q = 0.0025 and resolution 0.001, M is 2 and the step 0.00125. When M is 0, the step is q
    // itself and the averaging below is skipped.
    M = static_cast<size_t>(q / fTimeResolution);
    step = M > 0 ? q / static_cast<double>(M) : q;
  } else if (fTheoAsData) {
    step = fData.GetDataTimeStep();
  } else {
    E *= 8;
    step = fData.GetDataTimeStep() / 8.0;
  }
  fData.SetTheoryTimeStart(tstart);
  fData.SetTheoryTimeStep(step);
  for (size_t i = 0; i < E; ++i) {
    const double t = tstart + static_cast<double>(i) * step;
    double v = fTheory->Func(t, par, fFuncValues);
    // Gives the theory the same rotation and factor 2 as the data.
    if (rrf)
      v *= 2.0 * std::cos(phi + omega * t);
    if (std::fabs(v) > 10.0)
      v = 0.0;
    fData.AppendTheoryValue(v);
  }

  // Averages the rotated theory over blocks of M points, each a quarter period long.
  if (rrf && M != 0) {
    const PDoubleVector& theo = *fData.GetTheory();
    PDoubleVector avg;
    double sum = 0.0;
    for (size_t k = 0; k < theo.size(); ++k) {
      if (k > 0 && k % M == 0) {
        avg.push_back(sum / static_cast<double>(M));
        sum = 0.0;
      }
      sum += theo[k];
    }
    // The averaged points lie at the centre of their blocks: for M = 2 the start moves by half a
    // step, and the step doubles.
    fData.SetTheoryTimeStart(tstart + step * (static_cast<double>(M) - 1.0) / 2.0);
    fData.SetTheoryTimeStep(step * static_cast<double>(M));
    fData.ReplaceTheory(avg);
  }
  if (rrf) {
    // Runs last, on the rotated and averaged theory with its final time step, and the coefficients
    // must be computed before FilterTheo uses them.
    CalculateKaiserFilterCoeff(omega, 60.0, 0.2);
    FilterTheo();
  }
  return true;
}
