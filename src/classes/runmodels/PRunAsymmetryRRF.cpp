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
// Forms forward-backward asymmetries bin by bin, multiplies them by a cosine at the frequency of
// the rotating frame and packs the result into fData. The constructor refuses a run without a
// usable packing and frequency in the GLOBAL block before it starts PrepareData. Fit and view
// differ in the bins they take and in the use of alpha and beta, but both end in RotateAndPack,
// which sets the time axis and appends the points. Rotation must come before packing, since
// packing would average the fast signal away.
constexpr const char* kCls = "PRunAsymmetryRRF";
} // namespace

PRunAsymmetryRRF::PRunAsymmetryRRF() : PRunHistoModel(kCls, false), fRRFPacking(-1) {}

PRunAsymmetryRRF::PRunAsymmetryRRF(PYflHandler* yflHandler, PRunDataHandler* rawData, unsigned int runNo,
                                   EPXeloHandleTag tag, bool theoAsData)
    : PRunHistoModel(kCls, yflHandler, rawData, runNo, tag, theoAsData), fRRFPacking(-1)
{
  // Tested first because the base refuses a null handler, and the next line uses the handler.
  if (!fValid)
    return;
  PYflGlobalBlock* global = fYflHandler->GetYflGlobal();
  fRRFPacking = global->GetRRFPacking();
  // -1 marks a packing that was not given; it has its own message, apart from other values below
  // 1.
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
  // Written as a negation so that NaN is refused too. The undefined marker is tested by itself,
  // and the message shows it as 0.
  if (!(w > 0.0) || w == PXELO_RRF_FREQ_UNDEF) {
    std::cerr << std::endl
              << ">> PRunAsymmetryRRF::PRunAsymmetryRRF(): **SEVERE ERROR**: no usable RRF frequency (found "
              << (w == PXELO_RRF_FREQ_UNDEF ? 0.0 : w) << " Mc/s), it must be above 0!" << std::endl;
    fValid = false;
    return;
  }

  if (!TakeAlphaBetaTag("PRunAsymmetryRRF::PRunAsymmetryRRF():", false))
    return;
  fAsymKind = EAsymKind::kAsymmetry;
  fBkgInPackedBins = false;
  fPairs = true;

  if (!PrepareData())
    fValid = false;
}

PRunAsymmetryRRF::~PRunAsymmetryRRF() = default;

// asym is changed in place and is no longer the plain asymmetry afterwards. ts is the time of its
// first element relative to t0, and err must be as long as asym.
void PRunAsymmetryRRF::RotateAndPack(PDoubleVector& asym, const PDoubleVector& err, double ts)
{
  PYflGlobalBlock* global = fYflHandler->GetYflGlobal();
  const double w = global->GetRRFFreq("Mc");
  const double phi = global->GetRRFPhase() * PXELO_TWO_PI / 180.0;
  const double dt = fTimeResolution;
  // Doubling the cosine restores the amplitude, as the product of two cosines puts half of it into
  // the slow part. The errors are passed on without rotation.
  for (size_t k = 0; k < asym.size(); ++k)
    asym[k] *= 2.0 * std::cos(w * (ts + static_cast<double>(k) * dt) + phi);
  PDoubleVector values, errors;
  asymsteps::RRFPack(asym, err, fRRFPacking, values, errors);
  // Mean time of the first pack: for a packing of 5 this is 2 bins after ts.
  fData.SetDataTimeStart(ts + dt * (fRRFPacking - 1) / 2.0);
  fData.SetDataTimeStep(dt * fRRFPacking);
  for (size_t i = 0; i < values.size(); ++i) {
    fData.AppendValue(values[i]);
    fData.AppendErrorValue(errors[i]);
  }
}

bool PRunAsymmetryRRF::PrepareFit(PRawRunData* /*raw*/, unsigned int /*histoNo*/[2])
{
  return PrepareFitData();
}

bool PRunAsymmetryRRF::PrepareView(PRawRunData* raw, unsigned int histoNo[2])
{
  return PrepareViewData(raw, histoNo);
}

bool PRunAsymmetryRRF::PrepareFitData()
{
  const int t0F = static_cast<int>(fT0s[0]), t0B = static_cast<int>(fT0s[1]);
  // Bins are counted from each side's own t0. First good distances of 10 and 7 give s = 10, so
  // neither side is read before its good range.
  const int s = std::max(fGoodBins[0] - t0F, fGoodBins[2] - t0B);
  int e = std::max(fGoodBins[1] - t0F, fGoodBins[3] - t0B);
  // Read only bins both histograms hold.
  e = std::min({e, static_cast<int>(fForward.size()) - t0F, static_cast<int>(fBackward.size()) - t0B,
                static_cast<int>(fForwardErr.size()) - t0F, static_cast<int>(fBackwardErr.size()) - t0B});
  PDoubleVector asym, err;
  // If the range is empty after the cut, the loop does not run and no points arise.
  for (int k = 0; k < e - s; ++k) {
    // The same distance from t0 on both sides, so the two counts belong to the same time.
    const size_t iF = static_cast<size_t>(t0F + s + k), iB = static_cast<size_t>(t0B + s + k);
    double a, ea;
    asymsteps::Asymmetry(fForward[iF], fBackward[iB], fForwardErr[iF], fBackwardErr[iB], a, ea);
    // A vanishing asymmetry or a pair without positive counts gets error 1, which keeps a zero
    // error out of chi-square.
    if (a == 0.0 || fForward[iF] + fBackward[iB] <= 0.0)
      ea = 1.0;
    asym.push_back(a);
    err.push_back(ea);
  }
  RotateAndPack(asym, err, fTimeResolution * s);
  CalcNoOfFitBins();
  ClearPair();
  return true;
}

bool PRunAsymmetryRRF::PrepareViewData(PRawRunData* runData, unsigned int histoNo[2])
{
  const PDoubleVector par = CurrentParams();
  int gF = fGoodBins[0], gB = fGoodBins[2];
  const int t0F = static_cast<int>(fT0s[0]), t0B = static_cast<int>(fT0s[1]);
  // The start with the smaller distance to t0 is moved to the larger one: distances 12 and 9 move
  // backward up by 3.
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
  // Bins from the start to the end of the shorter side. It becomes negative if a start lies beyond
  // its histogram, which the checks below catch before any bin is read.
  const int n = std::min(lenF - gF, lenB - gB);
  // Each row holds start bin, t0 bin and length of one side.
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

  // Before alpha and beta are read, as this call brings the FUNCTIONS values up to date.
  if (!PrepareTheory(par))
    return false;
  double alpha, beta;
  AlphaBetaOfTag(fAlphaBetaTag, par, alpha, beta);
  PDoubleVector asym, err;
  for (int k = 0; k < n; ++k) {
    // No packing grid is needed for the start, because packing happens after the rotation.
    const size_t iF = static_cast<size_t>(gF + k), iB = static_cast<size_t>(gB + k);
    double a, ea;
    asymsteps::Asymmetry(fForward[iF], fBackward[iB], fForwardErr[iF], fBackwardErr[iB], a, ea, alpha, beta);
    asym.push_back(a);
    err.push_back(ea);
  }
  // The time offset must match the first bin read, including a shift made above.
  RotateAndPack(asym, err, fTimeResolution * (gF - t0F));
  CalcNoOfFitBins();
  ClearPair();

  FillViewTheory(runData->GetDataBin(static_cast<int>(histoNo[0]))->size(), par);
  return true;
}
