// Asymmetry run model in the rotating reference frame.
#include "PRunAsymmetryRRF.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "PRunAsymSteps.h"
#include "PRunDataHandler.h"
#include "PRunHistoSteps.h"
#include "PTheory.h"
#include "PYflHandler.h"

namespace
{
constexpr const char* kCls = "PRunAsymmetryRRF";
} // namespace

PRunAsymmetryRRF::PRunAsymmetryRRF() : PRunHistoModel(kCls, false), fAlphaBetaTag(1), fRRFPacking(-1) {}

PRunAsymmetryRRF::PRunAsymmetryRRF(PYflHandler* yflHandler, PRunDataHandler* rawData, unsigned int runNo,
                                   EPXeloHandleTag tag, bool theoAsData)
    : PRunHistoModel(kCls, yflHandler, rawData, runNo, tag, theoAsData), fAlphaBetaTag(1), fRRFPacking(-1)
{
  if (!fValid)
    return;
  PYflGlobalBlock* global = fYflHandler->GetYflGlobal();
  fRRFPacking = global->GetRRFPacking();
  if (fRRFPacking == -1) {
    std::cerr << std::endl
              << ">> PRunAsymmetryRRF::PRunAsymmetryRRF(): **SEVERE ERROR**: Couldn't find any RRF packing information!"
              << std::endl
              << std::endl
              << ">> This is very bad :-(, will quit ..." << std::endl;
    fValid = false;
    return;
  }
  if (fRRFPacking < 1) {
    std::cerr << std::endl
              << ">> PRunAsymmetryRRF::PRunAsymmetryRRF(): **SEVERE ERROR**: RRF packing " << fRRFPacking
              << " is not allowed, it must be at least 1!" << std::endl;
    fValid = false;
    return;
  }
  const double w = global->GetRRFFreq("Mc");
  if (!(w > 0.0) || w == PXELO_RRF_FREQ_UNDEF) {
    std::cerr << std::endl
              << ">> PRunAsymmetryRRF::PRunAsymmetryRRF(): **SEVERE ERROR**: no usable RRF frequency (found "
              << (w == PXELO_RRF_FREQ_UNDEF ? 0.0 : w) << " Mc/s), it must be above 0!" << std::endl;
    fValid = false;
    return;
  }

  const PYflParamList& params = *fYflHandler->GetYflParamList();
  const int a = fRunBlock->GetAlphaParamNo();
  if (a == -1) {
    std::cerr << std::endl
              << ">> PRunAsymmetryRRF::PRunAsymmetryRRF(): **ERROR** no alpha parameter given! This is needed for an "
                 "asymmetry fit!"
              << std::endl;
    fValid = false;
    return;
  }
  if (!ParamNoInBounds("PRunAsymmetryRRF::PRunAsymmetryRRF():", "alpha", a))
    return;
  const bool alphaOne = asymsteps::FixedToOne(params, a);
  const int b = fRunBlock->GetBetaParamNo();
  bool betaOne = true;
  if (b != -1) {
    if (!ParamNoInBounds("PRunAsymmetryRRF::PRunAsymmetryRRF():", "beta", b))
      return;
    betaOne = asymsteps::FixedToOne(params, b);
  }
  fAlphaBetaTag = alphaOne ? (betaOne ? 1 : 3) : (betaOne ? 2 : 4);

  if (!PrepareData())
    fValid = false;
}

PRunAsymmetryRRF::~PRunAsymmetryRRF() = default;

void PRunAsymmetryRRF::ClearWork()
{
  fForward.clear();
  fForwardErr.clear();
  fBackward.clear();
  fBackwardErr.clear();
}

bool PRunAsymmetryRRF::PrepareData()
{
  if (!fValid)
    return false;
  PRawRunData* raw = nullptr;
  PUIntVector forwardNo, backwardNo;
  if (!PreparePair(raw, forwardNo, backwardNo, fBackward))
    return false;

  if (fRunBlock->GetBkgFix(0) != PXELO_UNDEFINED) {
    if (!SubtractFixBkg())
      return false;
  } else {
    if (fRunBlock->GetBkgRange(0) < 0)
      asymsteps::DefaultBkgRanges(kCls, fRunBlock, fT0s[0], fT0s[1], "WARRANTY");
    if (!SubtractEstimatedBkg())
      return false;
  }

  unsigned int histoNo[2] = {forwardNo[0], backwardNo[0]};
  if (!GetProperPairDataRange(raw, histoNo))
    return false;
  GetProperFitRange(fYflHandler->GetYflGlobal());

  switch (fPurpose) {
  case kView:
    return PrepareViewData(raw, histoNo);
  case kFit:
    return PrepareFitData();
  default:
    return false;
  }
}

bool PRunAsymmetryRRF::SubtractFixBkg()
{
  // Subtracting the undefined value would corrupt the counts.
  if (fRunBlock->GetBkgFix(1) == PXELO_UNDEFINED) {
    std::cerr << std::endl
              << ">> PRunAsymmetryRRF::SubtractFixBkg(): **ERROR** no fixed bkg for the backward set." << std::endl
              << ">> you need an entry like: backgr.fix  2  3, i.e. two entries for forward and backward." << std::endl;
    return false;
  }
  const double bf = fRunBlock->GetBkgFix(0), bb = fRunBlock->GetBkgFix(1);
  for (size_t i = 0; i < fForward.size(); ++i) {
    fForwardErr.push_back(fForward[i] == 0.0 ? 1.0 : std::sqrt(fForward[i]));
    fForward[i] -= bf;
    if (i < fBackward.size()) {
      fBackwardErr.push_back(fBackward[i] == 0.0 ? 1.0 : std::sqrt(fBackward[i]));
      fBackward[i] -= bb;
    }
  }
  return true;
}

bool PRunAsymmetryRRF::SubtractEstimatedBkg()
{
  const std::string* inst = fRunBlock->GetInstitute(0);
  const double period = inst ? PAcceleratorPeriod(*inst) : 0.0;
  unsigned int start[2] = {static_cast<unsigned int>(fRunBlock->GetBkgRange(0)),
                           static_cast<unsigned int>(fRunBlock->GetBkgRange(2))};
  unsigned int end[2] = {static_cast<unsigned int>(fRunBlock->GetBkgRange(1)),
                         static_cast<unsigned int>(fRunBlock->GetBkgRange(3))};
  for (int s = 0; s < 2; ++s) {
    if (end[s] < start[s]) {
      std::cout << std::endl
                << "PRunAsymmetryRRF::SubtractEstimatedBkg(): end = " << end[s] << " > start = " << start[s]
                << "! Will swap them!";
      std::swap(start[s], end[s]);
    }
    if (period != 0.0) {
      const double res = fTimeResolution;
      const unsigned int periods = static_cast<unsigned int>(res * (end[s] - start[s]) / period);
      end[s] = start[s] + static_cast<unsigned int>(period * periods / res);
      std::cout << "PRunAsymmetryRRF::SubtractEstimatedBkg(): Background " << start[s] << ", " << end[s] << std::endl;
    }
  }
  const unsigned int lenF = static_cast<unsigned int>(fForward.size());
  const unsigned int lenB = static_cast<unsigned int>(fBackward.size());
  if (start[0] >= lenF || start[1] >= lenB) {
    std::cerr << std::endl
              << ">> PRunAsymmetryRRF::SubtractEstimatedBkg(): **ERROR** background bin values out of bound!"
              << std::endl
              << ">> histo lengths (f/b)  = (" << lenF << "/" << lenB << ")." << std::endl
              << ">> background start (f/b) = (" << start[0] << "/" << start[1] << ")." << std::endl;
    return false;
  }
  if (end[0] >= lenF || end[1] >= lenB) {
    std::cerr << std::endl
              << ">> PRunAsymmetryRRF::SubtractEstimatedBkg(): **ERROR** background bin values out of bound!"
              << std::endl
              << ">> histo lengths (f/b)  = (" << lenF << "/" << lenB << ")." << std::endl
              << ">> background end (f/b) = (" << end[0] << "/" << end[1] << ")." << std::endl;
    return false;
  }
  const double bkgF = runsteps::RangeMean(fForward, static_cast<int>(start[0]), static_cast<int>(end[0]));
  const double bkgB = runsteps::RangeMean(fBackward, static_cast<int>(start[1]), static_cast<int>(end[1]));
  std::cout << std::endl
            << ">> estimated forward histo background: " << bkgF << std::endl
            << ">> estimated backward histo background: " << bkgB << std::endl;
  const double nF = end[0] - start[0] + 1.0, nB = end[1] - start[1] + 1.0;
  const double sF = bkgF * nF, sB = bkgB * nB;
  for (double& f : fForward) {
    fForwardErr.push_back(f > 0.0 ? std::sqrt(f + sF / (nF * nF)) : 1.0);
    f -= bkgF;
  }
  for (double& b : fBackward) {
    fBackwardErr.push_back(b > 0.0 ? std::sqrt(b + sB / (nB * nB)) : 1.0);
    b -= bkgB;
  }
  fRunBlock->SetBkgEstimated(bkgF, 0);
  fRunBlock->SetBkgEstimated(bkgB, 1);
  return true;
}

void PRunAsymmetryRRF::RotateAndPack(PDoubleVector& asym, const PDoubleVector& err, double ts)
{
  PYflGlobalBlock* global = fYflHandler->GetYflGlobal();
  const double w = global->GetRRFFreq("Mc");
  const double phi = global->GetRRFPhase() * PXELO_TWO_PI / 180.0;
  const double dt = fTimeResolution;
  for (size_t k = 0; k < asym.size(); ++k)
    asym[k] *= 2.0 * std::cos(w * (ts + static_cast<double>(k) * dt) + phi);
  PDoubleVector values, errors;
  asymsteps::RRFPack(asym, err, fRRFPacking, values, errors);
  fData.SetDataTimeStart(ts + dt * (fRRFPacking - 1) / 2.0);
  fData.SetDataTimeStep(dt * fRRFPacking);
  for (size_t i = 0; i < values.size(); ++i) {
    fData.AppendValue(values[i]);
    fData.AppendErrorValue(errors[i]);
  }
}

bool PRunAsymmetryRRF::PrepareFitData()
{
  const int t0F = static_cast<int>(fT0s[0]), t0B = static_cast<int>(fT0s[1]);
  const int s = std::max(fGoodBins[0] - t0F, fGoodBins[2] - t0B);
  int e = std::max(fGoodBins[1] - t0F, fGoodBins[3] - t0B);
  // Read only bins both histograms hold.
  e = std::min({e, static_cast<int>(fForward.size()) - t0F, static_cast<int>(fBackward.size()) - t0B,
                static_cast<int>(fForwardErr.size()) - t0F, static_cast<int>(fBackwardErr.size()) - t0B});
  PDoubleVector asym, err;
  for (int k = 0; k < e - s; ++k) {
    const size_t iF = static_cast<size_t>(t0F + s + k), iB = static_cast<size_t>(t0B + s + k);
    double a, ea;
    asymsteps::Asymmetry(fForward[iF], fBackward[iB], fForwardErr[iF], fBackwardErr[iB], a, ea);
    if (a == 0.0 || fForward[iF] + fBackward[iB] <= 0.0)
      ea = 1.0;
    asym.push_back(a);
    err.push_back(ea);
  }
  RotateAndPack(asym, err, fTimeResolution * s);
  CalcNoOfFitBins();
  ClearWork();
  return true;
}

bool PRunAsymmetryRRF::PrepareViewData(PRawRunData* runData, unsigned int histoNo[2])
{
  const PDoubleVector par = CurrentParams();
  int gF = fGoodBins[0], gB = fGoodBins[2];
  const int t0F = static_cast<int>(fT0s[0]), t0B = static_cast<int>(fT0s[1]);
  if (gF - t0F != gB - t0B) {
    if (std::abs(gF - t0F) > std::abs(gB - t0B)) {
      std::cerr << ">> PRunAsymmetryRRF::PrepareViewData(): **WARNING** needed to shift backward fgb from " << gB
                << " to " << (gF - t0F + t0B) << std::endl;
      gB = gF - t0F + t0B;
    } else {
      std::cerr << ">> PRunAsymmetryRRF::PrepareViewData(): **WARNING** needed to shift forward fgb from " << gF
                << " to " << (gB + t0F - t0B) << std::endl;
      gF = gB + t0F - t0B;
    }
  }
  const int lenF =
      static_cast<int>(std::min(runData->GetDataBin(static_cast<int>(histoNo[0]))->size(), fForward.size()));
  const int lenB =
      static_cast<int>(std::min(runData->GetDataBin(static_cast<int>(histoNo[1]))->size(), fBackward.size()));
  const int n = std::min(lenF - gF, lenB - gB);
  const int side[2][3] = {{gF, t0F, lenF}, {gB, t0B, lenB}};
  for (const auto& sd : side) {
    const char* msg = nullptr;
    if (sd[0] < 0 || sd[0] > sd[2])
      msg = "start data bin doesn't make any sense!";
    else if (n < 0 || sd[0] + n > sd[2])
      msg = "end data bin doesn't make any sense!";
    else if (sd[1] < 0 || sd[1] > sd[2])
      msg = "t0 data bin doesn't make any sense!";
    if (msg) {
      std::cerr << std::endl << ">> PRunAsymmetryRRF::PrepareViewData(): **ERROR** " << msg << std::endl;
      return false;
    }
  }

  double alpha, beta;
  AlphaBeta(par, alpha, beta);
  PDoubleVector asym, err;
  for (int k = 0; k < n; ++k) {
    const size_t iF = static_cast<size_t>(gF + k), iB = static_cast<size_t>(gB + k);
    const double f = fForward[iF], b = fBackward[iB];
    const double ef = fForwardErr[iF], eb = fBackwardErr[iB];
    const double den = alpha * beta * f + b;
    if (f + b == 0.0 || den == 0.0) {
      asym.push_back(0.0);
      err.push_back(1.0);
      continue;
    }
    asym.push_back((alpha * f - b) / den);
    err.push_back(2.0 / ((f + b) * (f + b)) * std::sqrt(ef * ef * b * b + eb * eb * f * f));
  }
  RotateAndPack(asym, err, fTimeResolution * (gF - t0F));
  CalcNoOfFitBins();
  ClearWork();

  CalcFuncValues(par);
  FillViewTheory(runData->GetDataBin(static_cast<int>(histoNo[0]))->size(), par);
  return true;
}

void PRunAsymmetryRRF::AlphaBeta(const PDoubleVector& par, double& alpha, double& beta)
{
  AlphaBetaOfTag(fAlphaBetaTag, par, alpha, beta);
}

double PRunAsymmetryRRF::CalcChiSquare(const PDoubleVector& par)
{
  if (!fTheory)
    return 0.0;
  CalcFuncValues(par);
  double alpha, beta;
  AlphaBeta(par, alpha, beta);
  fTheory->Func(1.0, par, fFuncValues);
  const PDoubleVector& val = *fData.GetValue();
  const PDoubleVector& err = *fData.GetError();
  const double T = fData.GetDataTimeStart(), dT = fData.GetDataTimeStep();
  double chisq = 0.0;
  for (int i = std::max(fStartTimeBin, 0); i < fEndTimeBin && static_cast<size_t>(i) < val.size(); ++i) {
    const double d = val[static_cast<size_t>(i)] -
                     asymsteps::AlphaBetaAsym(fTheory->Func(T + i * dT, par, fFuncValues), alpha, beta);
    chisq += d * d / (err[static_cast<size_t>(i)] * err[static_cast<size_t>(i)]);
  }
  return chisq;
}

double PRunAsymmetryRRF::CalcChiSquareExpected(const PDoubleVector& /*par*/)
{
  return 0.0;
}

double PRunAsymmetryRRF::CalcMaxLikelihood(const PDoubleVector& /*par*/)
{
  std::cout << std::endl << "PRunAsymmetryRRF::CalcMaxLikelihood(): not implemented yet ..." << std::endl;
  return 1.0;
}

void PRunAsymmetryRRF::CalcTheory()
{
  if (!fTheory)
    return;
  const PDoubleVector par = CurrentParams();
  CalcFuncValues(par);
  double alpha, beta;
  AlphaBeta(par, alpha, beta);
  const size_t n = fData.GetValue()->size();
  const double T = fData.GetDataTimeStart(), dT = fData.GetDataTimeStep();
  for (size_t i = 0; i < n; ++i)
    fData.AppendTheoryValue(
        asymsteps::AlphaBetaAsym(fTheory->Func(T + static_cast<double>(i) * dT, par, fFuncValues), alpha, beta));
}
