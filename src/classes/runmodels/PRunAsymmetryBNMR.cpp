// Beta-NMR helicity asymmetry run model.
#include "PRunAsymmetryBNMR.h"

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

// Builds beta-NMR points as the difference of two asymmetries, one for each helicity, from four
// histograms: forward and backward, positive and negative helicity. PrepareData runs from the
// constructor and goes in a fixed order: histogram numbers, metadata, time zeros, sums over added
// runs, background, data range, fit range, and at last the fit or view points in fData. The eight
// work arrays carry counts and errors between these steps and are emptied once the points exist.
// Fit points are formed with alpha and beta equal to 1, while view points carry the correction.
constexpr const char* kCls = "PRunAsymmetryBNMR";

// Helicity difference of one packed point with its error (alpha, beta
// applied to the data when given); a helicity without counts contributes 0.
void HelicityPoint(double fp, double bp, double fn, double bn, double efp, double ebp, double efn, double ebn,
                   double alpha, double beta, double& value, double& error)
{
  // With alpha = beta = 1, counts of 60 and 40 give 0.2 and counts of 45 and 55 give -0.1, so the
  // point is 0.3.
  const double sp = fp + bp, sn = fn + bn;
  value = 0.0;
  if (sp != 0.0) {
    // The denominators are tested apart from the sums because alpha and beta can make them zero
    // even where counts exist.
    const double dp = alpha * beta * fp + bp, dn = alpha * beta * fn + bn;
    value = (dp != 0.0 ? (alpha * fp - bp) / dp : 0.0) - (sn != 0.0 && dn != 0.0 ? (alpha * fn - bn) / dn : 0.0);
  }
  // Error propagation for (f - b) / (f + b): counts 60 and 40 with errors of 5 each give 2 / 10000
  // * 5 * 72.1 = 0.072. Alpha and beta do not enter. A helicity with zero sum gets 1.0, which
  // avoids the division and gives the point little weight.
  const double errP = sp == 0.0 ? 1.0 : 2.0 / (sp * sp) * std::sqrt(bp * bp * efp * efp + fp * fp * ebp * ebp);
  const double errN = sn == 0.0 ? 1.0 : 2.0 / (sn * sn) * std::sqrt(bn * bn * efn * efn + fn * fn * ebn * ebn);
  // The two helicities are independent measurements, so their errors add in quadrature.
  error = std::sqrt(errP * errP + errN * errN);
}

} // namespace

PRunAsymmetryBNMR::PRunAsymmetryBNMR() : PRunHistoModel(kCls, false) {}

PRunAsymmetryBNMR::PRunAsymmetryBNMR(PYflHandler* yflHandler, PRunDataHandler* rawData, unsigned int runNo,
                                     EPXeloHandleTag tag, bool theoAsData)
    : PRunHistoModel(kCls, yflHandler, rawData, runNo, tag, theoAsData)
{
  if (!fValid)
    return;
  if (!TakePacking("PRunAsymmetryBNMR::PRunAsymmetryBNMR():"))
    return;

  if (!TakeAlphaBetaTag("PRunAsymmetryBNMR::PRunAsymmetryBNMR():", true))
    return;
  // PrepareData runs inside this constructor, so the kind has to be known before it.
  fAsymKind = EAsymKind::kHelicity;

  if (!PrepareData())
    fValid = false;
}

PRunAsymmetryBNMR::~PRunAsymmetryBNMR() = default;

// Empties counts and errors together. The background steps append to the error arrays, so
// leftovers would shift the errors against the counts in a later preparation.
void PRunAsymmetryBNMR::ClearWork()
{
  for (PDoubleVector* v : {&fForwardPosHel, &fForwardPosHelErr, &fBackwardPosHel, &fBackwardPosHelErr, &fForwardNegHel,
                           &fForwardNegHelErr, &fBackwardNegHel, &fBackwardNegHelErr})
    v->clear();
}

bool PRunAsymmetryBNMR::PrepareData()
{
  StateChanged(); // new fit points (t0, packing, ranges from the RUN block)
  if (!fValid)
    return false;
  PYflGlobalBlock* global = fYflHandler->GetYflGlobal();
  PRawRunData* raw = TakeRun(kCls);
  if (raw == nullptr)
    return false;
  // The order in the RUN block matters: entry 0 of each list is taken as positive helicity and
  // entry 1 as negative.
  PUIntVector forwardNo, backwardNo;
  if (!TakeHistoNos(kCls, raw, true, "forwardHistoNo", forwardNo) ||
      !TakeHistoNos(kCls, raw, false, "backwardHistoNo", backwardNo))
    return false;
  // Entries 0 and 1 of both lists are read below without a further test.
  if (forwardNo.size() < 2 || backwardNo.size() < 2) {
    std::cerr << std::endl
              << ">> PRunAsymmetryBNMR::PrepareData(): **ERROR** a beta-NMR run needs two forward and two backward "
                 "histograms (positive helicity first), found "
              << forwardNo.size() << " forward and " << backwardNo.size() << " backward." << std::endl;
    return false;
  }
  // the time axis of a beta-NMR run is in seconds: the raw time resolution
  // is taken in ms
  if (!TakeMetaData(raw, kCls, "(ms)"))
    return false;
  // The time zeros come before the sums, because SumGroup uses them to align the added runs. Slots
  // 0 and 1 belong to forward and backward of positive helicity, slots 2 and 3 to those of
  // negative helicity.
  if (!GetProperPairT0(raw, global, forwardNo, backwardNo))
    return false;

  // One histogram per helicity and side, each with its added runs.
  if (!SumGroup(kCls, raw, {forwardNo[0]}, {0}, fForwardPosHel) ||
      !SumGroup(kCls, raw, {forwardNo[1]}, {2}, fForwardNegHel) ||
      !SumGroup(kCls, raw, {backwardNo[0]}, {1}, fBackwardPosHel) ||
      !SumGroup(kCls, raw, {backwardNo[1]}, {3}, fBackwardNegHel))
    return false;

  // A fixed background wins over an estimated one. Without either, a default range of 0.1 to 0.6
  // times t0 is written into the RUN block, from where the estimate reads it.
  if (fRunBlock->GetBkgFix(0) == PXELO_UNDEFINED) {
    if (fRunBlock->GetBkgRange(0) < 0)
      runsteps::DefaultBkgRanges("PRunAsymmetryBNMR::PrepareData()", fRunBlock, 2, fT0s.data(), "GUARANTEE");
    if (!SubtractEstimatedBkg())
      return false;
  } else if (!SubtractFixBkg()) {
    return false;
  }

  // The positive helicity histograms stand for their side in the range checks; GetProperDataRange
  // then covers the negative ones too.
  unsigned int histoNo[2] = {forwardNo[0], backwardNo[0]};
  if (!GetProperDataRange(raw, histoNo))
    return false;
  // Follows the data range, since a fit range given in bins is counted from the first and last
  // good bin.
  GetProperFitRange(global);

  // A model created for neither view nor fit gets no points and counts as failed.
  switch (fPurpose) {
  case kView:
    return PrepareView(raw, histoNo);
  case kFit:
    return PrepareFit(raw, histoNo);
  default:
    return false;
  }
}

// The raw run is not needed: the four summed histograms already hold the counts.
bool PRunAsymmetryBNMR::PrepareFit(PRawRunData* /*raw*/, unsigned int /*histoNo*/[2])
{
  return PrepareFitData();
}

bool PRunAsymmetryBNMR::PrepareView(PRawRunData* raw, unsigned int histoNo[2])
{
  return PrepareViewData(raw, histoNo);
}

bool PRunAsymmetryBNMR::GetProperDataRange(PRawRunData* runData, unsigned int histoNo[2])
{
  // The pair check sees one histogram of each side, hence the extra limits below. Ends are
  // exclusive, so an end equal to the size is still allowed.
  if (!GetProperPairDataRange(runData, histoNo))
    return false;
  // The forward range serves both forward histograms, the backward range
  // both backward ones: keep them inside the shorter of each pair.
  fGoodBins[1] =
      std::min({fGoodBins[1], static_cast<int>(fForwardPosHel.size()), static_cast<int>(fForwardNegHel.size())});
  fGoodBins[3] =
      std::min({fGoodBins[3], static_cast<int>(fBackwardPosHel.size()), static_cast<int>(fBackwardNegHel.size())});
  return true;
}

bool PRunAsymmetryBNMR::SubtractFixBkg()
{
  // Forward histograms take fixed background 0, backward ones 1; an
  // undefined backward value would corrupt the counts.
  if (fRunBlock->GetBkgFix(1) == PXELO_UNDEFINED) {
    std::cerr << std::endl
              << ">> PRunAsymmetryBNMR::SubtractFixBkg(): **ERROR** no fixed bkg for the backward histograms."
              << std::endl
              << ">> you need an entry like: backgr.fix  2  3, i.e. two entries for forward and backward." << std::endl;
    return false;
  }
  // Both helicities of a side share one background value per bin.
  const double bf = fRunBlock->GetBkgFix(0), bb = fRunBlock->GetBkgFix(1);
  // The errors are taken from the counts before the subtraction, inside the helper, and appended
  // to the error arrays.
  runsteps::SubtractFixedBkg(fForwardPosHel, fForwardPosHelErr, bf);
  runsteps::SubtractFixedBkg(fForwardNegHel, fForwardNegHelErr, bf);
  runsteps::SubtractFixedBkg(fBackwardPosHel, fBackwardPosHelErr, bb);
  // All four histograms are corrected before EstimateAlpha sums them; otherwise the background
  // would enter the ratio.
  runsteps::SubtractFixedBkg(fBackwardNegHel, fBackwardNegHelErr, bb);
  // Cases 5 and 6 need an estimate whatever the background.
  if (fAlphaBetaTag == 5 || fAlphaBetaTag == 6)
    fRunBlock->SetEstimatedAlpha(EstimateAlpha());
  return true;
}

bool PRunAsymmetryBNMR::SubtractEstimatedBkg()
{
  // Each range must lie inside both histograms of its side.
  const int len[2] = {static_cast<int>(std::min(fForwardPosHel.size(), fForwardNegHel.size())),
                      static_cast<int>(std::min(fBackwardPosHel.size(), fBackwardNegHel.size()))};
  // Element 0 is forward and element 1 is backward, and both helicities of a side use the same
  // range.
  int start[2], end[2];
  if (!runsteps::BackgroundRanges("PRunAsymmetryBNMR::SubtractEstimatedBkg()", fRunBlock, BkgBinWidth(), 2, len, start,
                                  end))
    return false;
  // The ranges include their last bin: 10 to 59 are 50 bins.
  const double nF = end[0] - start[0] + 1.0, nB = end[1] - start[1] + 1.0;
  // All four means are taken before anything is subtracted. BackgroundRanges has already placed
  // the ranges inside the shorter histogram of each side, which RangeMean relies on.
  const double bFp = runsteps::RangeMean(fForwardPosHel, start[0], end[0]);
  const double bFn = runsteps::RangeMean(fForwardNegHel, start[0], end[0]);
  const double bBp = runsteps::RangeMean(fBackwardPosHel, start[1], end[1]);
  const double bBn = runsteps::RangeMean(fBackwardNegHel, start[1], end[1]);
  std::cout << std::endl
            << ">> estimated pos hel forward histo background: " << bFp << std::endl
            << ">> estimated neg hel forward histo background: " << bFn << std::endl
            << ">> estimated pos hel backward histo background: " << bBp << std::endl
            << ">> estimated neg hel backward histo background: " << bBn;
  // Error terms S / n^2 of each histogram's own background sum.
  runsteps::SubtractEstimatedBkg(fForwardPosHel, fForwardPosHelErr, bFp, nF);
  runsteps::SubtractEstimatedBkg(fBackwardPosHel, fBackwardPosHelErr, bBp, nB);
  runsteps::SubtractEstimatedBkg(fForwardNegHel, fForwardNegHelErr, bFn, nF);
  runsteps::SubtractEstimatedBkg(fBackwardNegHel, fBackwardNegHelErr, bBn, nB);
  // Two slots are filled, forward and backward, with the values of positive helicity; the negative
  // ones appear in the printout alone.
  fRunBlock->SetBkgEstimated(bFp, 0);
  fRunBlock->SetBkgEstimated(bBp, 1);
  // Here the estimate is stored whatever the alpha/beta case, and it uses the subtracted counts.
  fRunBlock->SetEstimatedAlpha(EstimateAlpha());
  return true;
}

// Ratio of all backward to all forward counts, both helicities added so that the polarisation
// largely cancels. Sums of 3000 backward and 2000 forward give 1.5, the factor that brings forward
// to the level of backward. The whole histograms are summed, not the good range, and an empty
// forward side gives 1.
double PRunAsymmetryBNMR::EstimateAlpha()
{
  auto sum = [](const PDoubleVector& v) {
    double s = 0.0;
    for (double x : v)
      s += x;
    return s;
  };
  const double f = sum(fForwardPosHel) + sum(fForwardNegHel);
  const double b = sum(fBackwardPosHel) + sum(fBackwardNegHel);
  const double alpha = f == 0.0 ? 1.0 : b / f;
  std::cout << std::endl << ">> PRunAsymmetryBNMR::EstimateAlpha(): alpha estimate=" << alpha << std::endl;
  return alpha;
}

bool PRunAsymmetryBNMR::PrepareFitData()
{
  const int p = fPacking;
  PDoubleVector fp, efp, fn, efn, bp, ebp, bn, ebn;
  // Both helicities of a side are packed over the same bins, so index j means the same time in all
  // of them.
  runsteps::PackMeans(fForwardPosHel, fForwardPosHelErr, fGoodBins[0], fGoodBins[1], p, fp, efp);
  runsteps::PackMeans(fForwardNegHel, fForwardNegHelErr, fGoodBins[0], fGoodBins[1], p, fn, efn);
  runsteps::PackMeans(fBackwardPosHel, fBackwardPosHelErr, fGoodBins[2], fGoodBins[3], p, bp, ebp);
  runsteps::PackMeans(fBackwardNegHel, fBackwardNegHelErr, fGoodBins[2], fGoodBins[3], p, bn, ebn);
  // Centre of the first pack relative to the forward t0: first good bin 50, packing 5 and t0 40
  // give 12 bins.
  fData.SetDataTimeStart(fTimeResolution * (fGoodBins[0] - 0.5 + p * 0.5 - fT0s[0]));
  fData.SetDataTimeStep(fTimeResolution * p);
  // Forward and backward ranges can differ in length, so the shortest of the four lists sets the
  // number of points.
  const size_t n = std::min({fp.size(), bp.size(), fn.size(), bn.size()});
  for (size_t j = 0; j < n; ++j) {
    double value, error;
    // Alpha and beta are passed as 1, so the fit data stay uncorrected, unlike those of the view.
    HelicityPoint(fp[j], bp[j], fn[j], bn[j], efp[j], ebp[j], efn[j], ebn[j], 1.0, 1.0, value, error);
    fData.AppendValue(value);
    fData.AppendErrorValue(error);
  }
  CalcNoOfFitBins();
  // The packed values are already in fData, so the work arrays can go.
  ClearWork();
  return true;
}

bool PRunAsymmetryBNMR::PrepareViewData(PRawRunData* runData, unsigned int histoNo[2])
{
  const PYflPlotStructure plot = FirstPlot();
  // The packing of the plot has priority; 0 or less means that the fit packing is used.
  const int p = plot.fViewPacking > 0 ? plot.fViewPacking : fPacking;
  const PDoubleVector par = CurrentParams();
  int gF = fGoodBins[0], gB = fGoodBins[2];
  const int tF = static_cast<int>(fT0s[0]), tB = static_cast<int>(fT0s[1]);
  // Equal distances to t0 are needed to pair bins of the same time. The smaller distance is raised
  // to the larger: 20 forward against 15 backward moves backward up by 5.
  if (gF - tF != gB - tB) {
    if (std::abs(gF - tF) > std::abs(gB - tB)) {
      std::cerr << std::endl
                << ">> PRunAsymmetryBNMR::PrepareViewData(): **WARNING** needed to shift backward fgb from " << gB
                << " to " << (gF - tF + tB) << std::endl;
      gB = gF - tF + tB;
    } else {
      std::cerr << std::endl
                << ">> PRunAsymmetryBNMR::PrepareViewData(): **WARNING** needed to shift forward fgb from " << gF
                << " to " << (gB + tF - tB) << std::endl;
      gF = gB + tF - tB;
    }
  }
  // Start bins on the packing grid through the first good bins.
  const int r = gF % p;
  int sF = r, sB = r + (gB - gF);
  // With backward starting earlier, r + (gB - gF) can be negative. Forward therefore climbs in
  // whole packs: p = 5, gF = 52, gB = 43 gives 7 and -2, then 12 and 3.
  if (gB < gF) {
    int k = 1;
    do {
      sF = r + k * p;
      sB = sF + (gB - gF);
      ++k;
    } while (sB < 0);
  }
  // The lengths come from the summed histograms, the shorter helicity of each side limiting both.
  const int lenF = static_cast<int>(std::min(fForwardPosHel.size(), fForwardNegHel.size()));
  const int lenB = static_cast<int>(std::min(fBackwardPosHel.size(), fBackwardNegHel.size()));
  // Whole packs common to both sides; a start beyond the end would give a negative number, so it
  // is held at 0. For lengths of 100, starts 12 and 3 and p = 5 there are min(17, 19) = 17 packs.
  const int n = std::max(0, std::min((lenF - sF) / p, (lenB - sB) / p));
  const int eF = sF + n * p, eB = sB + n * p;
  if (!CheckViewBins("PrepareViewData", sF, eF, lenF, tF, true) ||
      !CheckViewBins("PrepareViewData", sB, eB, lenB, tB, true))
    return false;

  PDoubleVector fp, efp, fn, efn, bp, ebp, bn, ebn;
  runsteps::PackMeans(fForwardPosHel, fForwardPosHelErr, sF, eF, p, fp, efp);
  runsteps::PackMeans(fForwardNegHel, fForwardNegHelErr, sF, eF, p, fn, efn);
  runsteps::PackMeans(fBackwardPosHel, fBackwardPosHelErr, sB, eB, p, bp, ebp);
  runsteps::PackMeans(fBackwardNegHel, fBackwardNegHelErr, sB, eB, p, bn, ebn);
  const double dt = fTimeResolution;
  fData.SetDataTimeStart(dt * (sF - 0.5 + p * 0.5 - tF));
  fData.SetDataTimeStep(dt * p);

  // The view data carry the alpha/beta correction; the estimate made here
  // is not stored.
  const double estimate = EstimateAlpha();
  // The FUNCTIONS values must be current before AlphaBetaOfTag reads its parameters.
  if (!PrepareTheory(par))
    return false;
  double alpha, beta;
  AlphaBetaOfTag(fAlphaBetaTag, par, alpha, beta);
  // In cases 5 and 6 the estimate from the present counts replaces alpha, while beta stays as the
  // tag gave it.
  if (fAlphaBetaTag == 5 || fAlphaBetaTag == 6)
    alpha = estimate;
  const size_t m = std::min({fp.size(), bp.size(), fn.size(), bn.size()});
  for (size_t j = 0; j < m; ++j) {
    double value, error;
    HelicityPoint(fp[j], bp[j], fn[j], bn[j], efp[j], ebp[j], efn[j], ebn[j], alpha, beta, value, error);
    fData.AppendValue(value);
    fData.AppendErrorValue(error);
  }
  CalcNoOfFitBins();
  // Must stay behind both the packing and the alpha estimate, which read these arrays.
  ClearWork();

  FillViewTheory(runData->GetDataBin(static_cast<int>(histoNo[0]))->size(), par);
  return true;
}
