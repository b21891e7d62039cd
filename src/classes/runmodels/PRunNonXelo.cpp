// x/y data run model: column data packed into points, chi-square over the
// fit range, view theory over the x range of the PLOT blocks.
#include "PRunNonXelo.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "PRunDataHandler.h"
#include "PRunHistoSteps.h"
#include "PTheory.h"
#include "PYflHandler.h"

// Turns two columns of a data file, with the errors of the y column, into points for a chi-square
// fit or a view. The constructor fetches the raw run and calls PrepareData, which settles packing
// and fit range before FillPoints packs the columns into fData. For a fit, TakeFitPoints then
// selects the points inside the range, and BeginSum points the sum at that selection. For a view,
// PrepareViewData also computes theory over an x range taken from the PLOT and RUN blocks. The
// members named after times hold x values here.
PRunNonXelo::PRunNonXelo() : fRawRunData(nullptr), fNoOfFitBins(0), fPacking(1), fTheoAsData(false)
{
  fCls = "PRunNonXelo";
}

PRunNonXelo::PRunNonXelo(PYflHandler* yflHandler, PRunDataHandler* rawData, unsigned int runNo, EPXeloHandleTag tag,
                         bool theoAsData)
    : PRunBase(yflHandler, rawData, runNo, tag), fRawRunData(nullptr), fNoOfFitBins(0), fPacking(1),
      fTheoAsData(theoAsData)
{
  fCls = "PRunNonXelo";
  if (!fValid)
    return;
  // A missing run name leaves fRawRunData null, so it ends in the same error as a run that cannot
  // be found.
  const std::string* name = fRunBlock->GetRunName(0);
  if (name != nullptr)
    fRawRunData = fDataHandler->GetRunData(*name);
  if (fRawRunData == nullptr) {
    std::cerr << std::endl << "PRunNonXelo::PRunNonXelo(): **ERROR** Couldn't get raw run  data!" << std::endl;
    fValid = false;
    return;
  }
  if (!PrepareData())
    fValid = false;
}

PRunNonXelo::~PRunNonXelo() = default;

bool PRunNonXelo::PrepareData()
{
  StateChanged(); // new fit points (t0, packing, ranges from the RUN block)
  if (!fValid)
    return false;

  // Further run names are ignored with a warning, and the first run is still used.
  if (fRunBlock->GetRunNameSize() > 1)
    std::cerr << std::endl
              << ">> PRunNonXelo::PrepareData(): **WARNING** ADDRUN NOT SUPPORTED FOR THIS FIT TYPE, WILL IGNORE IT."
              << std::endl;

  fPacking = runsteps::PackingOf(*fRunBlock, *fYflHandler->GetYflGlobal());
  if (fPacking == -1) {
    std::cerr << std::endl
              << ">> PRunNonXelo::PrepareData(): **ERROR** couldn't find any packing information." << std::endl;
    return false;
  }
  if (fPacking < 1) {
    std::cerr << std::endl
              << ">> PRunNonXelo::PrepareData(): **ERROR** packing " << fPacking
              << " is not allowed, it must be at least 1." << std::endl;
    return false;
  }

  // Must come before the fit data are prepared, since TakeFitPoints selects by these two limits.
  runsteps::FitRangeInTime(*fRunBlock, *fYflHandler->GetYflGlobal(), fFitStartTime, fFitEndTime);

  switch (fPurpose) {
  case kFit:
    return PrepareFitData();
  case kView:
    return PrepareViewData();
  default:
    return false;
  }
}

// Returns the column counted from 0, or -1 with a message when it is not in the data. ASCII data
// have x in column 0 and y in column 1. Otherwise a positive index from the RUN block wins over
// the label: index 3 means column 2.
int PRunNonXelo::FindColumn(bool isX)
{
  const PNonXeloRawRunData* cols = fRawRunData->GetDataNonXelo();
  const int ncols = static_cast<int>(cols->GetData()->size());
  int col = -1;
  if (cols->FromAscii()) {
    col = isX ? 0 : 1;
  } else {
    const int idx = isX ? fRunBlock->GetXDataIndex() : fRunBlock->GetYDataIndex();
    if (idx > 0) {
      col = idx - 1;
    } else {
      const std::string* label = isX ? fRunBlock->GetXDataLabel() : fRunBlock->GetYDataLabel();
      const PStringVector* tags = cols->GetDataTags();
      // The first matching tag is taken. Without a label or a match, col stays -1 and is refused
      // below.
      for (size_t i = 0; label != nullptr && i < tags->size(); ++i) {
        if ((*tags)[i] == *label) {
          col = static_cast<int>(i);
          break;
        }
      }
    }
  }
  if (col < 0 || col >= ncols) {
    if (isX)
      std::cerr << std::endl << "PRunNonXelo::GetXIndex(): **ERROR** Couldn't obtain x-data index!" << std::endl;
    else
      std::cerr << std::endl << "PRunNonXelo::GetYIndex(): **ERROR** Couldn't obtain y-data index!" << std::endl;
    if (col >= ncols)
      std::cerr << ">> column " << col + 1 << " asked for, the data file holds " << ncols << " columns." << std::endl;
    return -1;
  }
  return col;
}

// Gives 0 when there is no run or no such column, so the result cannot tell a failure from column
// 0. Code that has to notice the failure calls FindColumn, as FillPoints does.
unsigned int PRunNonXelo::GetXIndex()
{
  const int col = fRawRunData ? FindColumn(true) : -1;
  return col < 0 ? 0u : static_cast<unsigned int>(col);
}

unsigned int PRunNonXelo::GetYIndex()
{
  const int col = fRawRunData ? FindColumn(false) : -1;
  return col < 0 ? 0u : static_cast<unsigned int>(col);
}

bool PRunNonXelo::FillPoints()
{
  // A column that cannot be found refuses the run (no fall-back to column 0).
  const int xi = FindColumn(true);
  const int yi = FindColumn(false);
  if (xi < 0 || yi < 0)
    return false;
  const PNonXeloRawRunData* cols = fRawRunData->GetDataNonXelo();
  const PDoubleVector& X = (*cols->GetData())[static_cast<size_t>(xi)];
  const PDoubleVector& Y = (*cols->GetData())[static_cast<size_t>(yi)];
  const std::vector<PDoubleVector>* errs = cols->GetErrData();
  // The loops below run over the length of X and index Y and its errors with the same i, so
  // neither may be shorter. Longer columns are accepted, and their surplus is not read.
  if (static_cast<size_t>(yi) >= errs->size() || Y.size() < X.size() ||
      (*errs)[static_cast<size_t>(yi)].size() < X.size()) {
    std::cerr << std::endl
              << ">> PRunNonXelo::PrepareData(): **ERROR** the y-data column " << yi + 1
              << " or its error column holds fewer values than the x-data column (" << X.size() << ")." << std::endl;
    return false;
  }
  const PDoubleVector& E = (*errs)[static_cast<size_t>(yi)];

  const size_t p = static_cast<size_t>(fPacking);
  fData.ReserveData(X.size() / p + 1);
  double sumY = 0.0, sumE2 = 0.0;
  for (size_t i = 0; i < X.size(); ++i) {
    // Without packing the points are copied with their own x, with no midpoint formed.
    if (p == 1) {
      fData.AppendXValue(X[i]);
      fData.AppendValue(Y[i]);
      fData.AppendErrorValue(E[i]);
      continue;
    }
    // A group is written when the first value of the next one arrives. Its x lies midway between
    // the two group starts: with packing 2 and x = 0, 1, 2 the point is at 2 - 0.5 * (2 - 0) = 1.
    if (i > 0 && i % p == 0) {
      fData.AppendXValue(X[i] - 0.5 * (X[i] - X[i - p]));
      fData.AppendValue(sumY);
      fData.AppendErrorValue(std::sqrt(sumE2));
      sumY = 0.0;
      sumE2 = 0.0;
    }
    // Values are added up, not averaged, and errors add in quadrature: errors 3 and 4 give 5.
    sumY += Y[i];
    sumE2 += E[i] * E[i];
  }
  return true;
}

bool PRunNonXelo::PrepareFitData()
{
  if (!FillPoints())
    return false;
  // A point without a positive error has no weight in a chi-square: refused
  // (a parameter table without error columns gives errors 0).
  const PDoubleVector& err = *fData.GetError();
  for (size_t i = 0; i < err.size(); ++i) {
    // The negated comparison also catches NaN, which would pass a test for err <= 0. Infinite
    // errors are refused separately.
    if (!(err[i] > 0.0) || !std::isfinite(err[i])) {
      std::cerr << std::endl
                << ">> PRunNonXelo::PrepareFitData(): **ERROR** point " << i + 1 << " (x = " << (*fData.GetX())[i]
                << ") has the error " << err[i] << "; a fit needs positive errors." << std::endl
                << ">> Give the y-data column an error column." << std::endl;
      // Drops the points already filled, so a refused run keeps none of them.
      fData = PRunData();
      return false;
    }
  }
  GetNoOfFitBins();
  TakeFitPoints();
  return true;
}

// Counts points with both range limits included, the same test as in TakeFitPoints.
unsigned int PRunNonXelo::GetNoOfFitBins()
{
  fNoOfFitBins = 0;
  const PDoubleVector& x = *fData.GetX();
  for (double xv : x)
    if (xv >= fFitStartTime && xv <= fFitEndTime)
      ++fNoOfFitBins;
  return fNoOfFitBins;
}

void PRunNonXelo::SetFitRange(PDoublePairVector fitRange)
{
  PRunBase::SetFitRange(fitRange);
  // The selection depends on the limits just set, so it is made anew after the base class has
  // stored them.
  TakeFitPoints();
}

// The points inside the fit range, in their order: a run of fData's points,
// or copies of them when others lie between.
void PRunNonXelo::TakeFitPoints()
{
  // Swapping with an empty vector also releases the memory, which clear() would keep.
  PDoubleVector().swap(fFitX);
  PDoubleVector().swap(fFitValue);
  PDoubleVector().swap(fFitError);
  const PDoubleVector& x = *fData.GetX();
  const PDoubleVector& v = *fData.GetValue();
  const PDoubleVector& e = *fData.GetError();
  const size_t n = std::min({x.size(), v.size(), e.size()});
  auto inRange = [&](size_t i) { return x[i] >= fFitStartTime && x[i] <= fFitEndTime; };
  size_t first = n, last = 0, count = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!inRange(i))
      continue;
    first = std::min(first, i);
    last = i;
    ++count;
  }
  fFitFirst = count > 0 ? first : 0;
  fFitCount = count;
  // The points form one block when the span equals the count: first 2, last 5 and count 4 need no
  // copy, while count 3 means that a point in between lies outside. This can happen when x is not
  // sorted.
  fFitCopied = count > 0 && last - first + 1 != count;
  if (fFitCopied) {
    fFitX.reserve(count);
    fFitValue.reserve(count);
    fFitError.reserve(count);
    for (size_t i = first; i <= last; ++i) {
      if (!inRange(i))
        continue;
      fFitX.push_back(x[i]);
      fFitValue.push_back(v[i]);
      fFitError.push_back(e[i]);
    }
  }
  // The arrays behind the sum may have changed, so results kept from the earlier selection must
  // not be reused.
  StateChanged();
}

// Does nothing: the range of this model is given in x, not in bins of a histogram.
void PRunNonXelo::SetFitRangeBin(const std::string /*fitRange*/) {}

// Chi-square is the statistic computed here; the others return false with a constant in
// fFixedValue.
bool PRunNonXelo::BeginSum(const PDoubleVector& par, EStatistic what)
{
  if (what == kChisqExpected || what == kMaxLHExpected) {
    if (what == kChisqExpected)
      std::cout << std::endl << "PRunNonXelo::CalcChiSquareExpected(): not implemented yet ..." << std::endl;
    fFixedValue = 0.0;
    return false;
  }
  if (what == kMaxLH) {
    std::cout << std::endl << "PRunNonXelo::CalcMaxLikelihood(): not implemented yet ..." << std::endl;
    fFixedValue = 1.0;
    return false;
  }
  if (!PRunBase::BeginSum(par, what))
    return false;
  // The pointers refer to the copies or straight into fData. They hold until those vectors change,
  // so TakeFitPoints has to run after fData is refilled and before the next sum.
  if (fFitCopied) {
    fSumX = fFitX.data();
    fSumVal = fFitValue.data();
    fSumErr = fFitError.data();
  } else {
    fSumX = fData.GetX()->data() + fFitFirst;
    fSumVal = fData.GetValue()->data() + fFitFirst;
    fSumErr = fData.GetError()->data() + fFitFirst;
  }
  // The pointers already start at the first fit point, so the index runs from 0 and not from
  // fFitFirst.
  fSumStart = 0;
  fSumEnd = static_cast<int>(fFitCount);
  return true;
}

void PRunNonXelo::CalcTheory() {}

// Fills the packed data first, then finds the x range for the theory and evaluates it there.
bool PRunNonXelo::PrepareViewData()
{
  if (!FillPoints())
    return false;
  // In a view the fit range does not limit this number: it is the number of packed points.
  fNoOfFitBins = static_cast<unsigned int>(fData.GetValue()->size());

  const PDoubleVector par = CurrentParams();
  if (!PrepareTheory(par))
    return false;

  // Smallest fit start and largest fit end of all RUN blocks; a RUN block
  // that leaves its fit range to the GLOBAL block contributes that one.
  double fitLo = 0.0, fitHi = 0.0;
  bool haveFit = false;
  PYflGlobalBlock* global = fYflHandler->GetYflGlobal();
  for (const PYflRunBlock& run : *fYflHandler->GetYflRunList()) {
    double lo, hi;
    runsteps::FitRangeInTime(run, *global, lo, hi);
    // A run without a complete fit range must not take part, or the undefined marker would distort
    // the minimum and maximum.
    if (lo == PXELO_UNDEFINED || hi == PXELO_UNDEFINED)
      continue;
    fitLo = haveFit ? std::min(fitLo, lo) : lo;
    fitHi = haveFit ? std::max(fitHi, hi) : hi;
    haveFit = true;
  }

  const PYflPlotList* plots = fYflHandler->GetYflPlotList();
  if (plots == nullptr || plots->empty()) {
    std::cerr << std::endl
              << ">> PRunNonXelo::PrepareViewData(): **ERROR** a view needs a PLOT block, there is none." << std::endl;
    return false;
  }
  double xmin = 0.0, xmax = 0.0;
  bool first = true;
  for (const PYflPlotStructure& plot : *plots) {
    double lo, hi;
    bool have = false;
    // A PLOT block may hold several ranges, and the widest span of them is used.
    if (!plot.fTmin.empty() && !plot.fTmax.empty()) {
      lo = *std::min_element(plot.fTmin.begin(), plot.fTmin.end());
      hi = *std::max_element(plot.fTmax.begin(), plot.fTmax.end());
      have = true;
    }
    // The common fit range replaces the plot range when the block asks for it, and fills in when
    // the block gives none.
    if ((!have || plot.fUseFitRanges) && haveFit) {
      lo = fitLo;
      hi = fitHi;
      have = true;
    }
    if (!have)
      continue;
    // The flag lets the first range found set the limits, as the starting zeros would otherwise
    // pull in x = 0. If it is still set after the loop, no block gave a range.
    if (first) {
      xmin = lo;
      xmax = hi;
      first = false;
    } else {
      xmin = std::min(xmin, lo);
      xmax = std::max(xmax, hi);
    }
  }
  if (first) {
    std::cerr
        << std::endl
        << ">> PRunNonXelo::PrepareViewData(): **ERROR** neither the PLOT blocks nor the RUN blocks give an x range."
        << std::endl;
    return false;
  }

  if (fTheoAsData) {
    const int xi = FindColumn(true);
    // The index needs no check here, because FillPoints has already found the same column. The
    // theory is taken at the raw x values, also when the data are packed.
    const PDoubleVector& X = (*fRawRunData->GetDataNonXelo()->GetData())[static_cast<size_t>(xi)];
    for (double x : X) {
      fData.AppendXTheoryValue(x);
      fData.AppendTheoryValue(fTheory ? fTheory->Func(x, par, fFuncValues) : 0.0);
    }
  } else {
    // At least 1000 steps: 250 points give 1000, 2500 points give 2500.
    const size_t n = fNoOfFitBins > 1000 ? fNoOfFitBins : 1000;
    const double step = (xmax - xmin) / static_cast<double>(n);
    double x = xmin;
    // At least one point; a range of width 0 gives exactly one.
    size_t count = 0;
    // The tests on step and count end the loop for a width of 0, and also when adding the step no
    // longer moves x because of rounding.
    do {
      fData.AppendXTheoryValue(x);
      fData.AppendTheoryValue(fTheory ? fTheory->Func(x, par, fFuncValues) : 0.0);
      x += step;
      ++count;
    } while (x < xmax && step > 0.0 && count <= 10 * n);
  }
  return true;
}
