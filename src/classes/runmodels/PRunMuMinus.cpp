// Negative-muon run model.
#include "PRunMuMinus.h"

#include <cmath>
#include <iostream>

#include "PRunDataHandler.h"
#include "PRunHistoSteps.h"
#include "PTheory.h"
#include "PYflHandler.h"

namespace
{
constexpr const char* kCls = "PRunMuMinus";
} // namespace

PRunMuMinus::PRunMuMinus() : PRunHistoModel(kCls, false) {}

// Packing is settled first because packing the data and scaling the view depend on it. A failure
// in either step leaves the object with fValid false.
PRunMuMinus::PRunMuMinus(PYflHandler* yflHandler, PRunDataHandler* rawData, unsigned int runNo, EPXeloHandleTag tag,
                         bool theoAsData)
    : PRunHistoModel(kCls, yflHandler, rawData, runNo, tag, theoAsData)
{
  if (!fValid)
    return;
  if (!TakePacking("PRunMuMinus::PRunMuMinus:"))
    return;
  // PrepareData hands this flag to PrepareForward, so it must be set before the preparation
  // starts.
  fEndBeyondIsError = true;
  PrepareOrInvalidate("PRunMuMinus::PRunMuMinus:");
}

PRunMuMinus::~PRunMuMinus() = default;

bool PRunMuMinus::PrepareFit(PRawRunData* raw, unsigned int histoNo[2])
{
  return PrepareFitData(raw, histoNo[0]);
}

bool PRunMuMinus::PrepareView(PRawRunData* raw, unsigned int histoNo[2])
{
  return PrepareRawViewData(raw, histoNo[0]);
}

bool PRunMuMinus::PrepareFitData(PRawRunData* /*runData*/, const unsigned int /*histoNo*/)
{
  // With norm 1 the points stay plain counts: a packed sum of 400 has the error 20.
  PackForwardFitData(1.0);
  return true;
}

bool PRunMuMinus::PrepareRawViewData(PRawRunData* /*runData*/, const unsigned int /*histoNo*/)
{
  const PYflPlotStructure plot = FirstPlot();
  const int p = plot.fViewPacking >= 1 ? plot.fViewPacking : fPacking;
  // The theory is a count per fit-packed bin. A view packing of 20 with a fit packing of 10
  // doubles it.
  const double g = plot.fViewPacking >= 1 ? static_cast<double>(plot.fViewPacking) / fPacking : 1.0;
  if (!RawViewData("PrepareRawViewData", p, 1.0))
    return false;
  if (fRunBlock->IsFitRangeInBin()) {
    // For start bin 210, offset 10, t0 200 and resolution 0.001 the fit starts at 0.02. The bins
    // are then counted again, as RawViewData used the earlier range.
    fFitStartTime = (fRunBlock->GetDataRange(0) + fRunBlock->GetFitRangeOffset(0) - fT0s[0]) * fTimeResolution;
    fFitEndTime = (fRunBlock->GetDataRange(1) - fRunBlock->GetFitRangeOffset(1) - fT0s[0]) * fTimeResolution;
    CalcNoOfFitBins();
  }
  const PDoubleVector par = CurrentParams();
  if (!PrepareTheory(par))
    return false;
  RawViewTheory(par, [g](double, double A) { return g * A; });
  return true;
}

// The theory is the count rate itself; the likelihood has no expected form.
bool PRunMuMinus::BeginSum(const PDoubleVector& par, EStatistic what)
{
  if (what == kMaxLHExpected) {
    fFixedValue = 0.0;
    return false;
  }
  if (!PRunHistoModel::BeginSum(par, what))
    return false;
  // The factor 2 puts the log-likelihood on the scale of a chi-square.
  if (what == kMaxLH)
    fSumScale = 2.0;
  return true;
}
