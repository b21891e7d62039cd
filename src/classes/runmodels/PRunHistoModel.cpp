// The steps the histogram run models share (see PRunHistoModel.h).
#include "PRunHistoModel.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "PRunAsymSteps.h"
#include "PRunDataHandler.h"
#include "PRunHistoSteps.h"
#include "PTheory.h"
#include "PYflHandler.h"

// Prepares histogram data for fitting or viewing and hands a derived class the steps it has in
// common with the other histogram models. PrepareData sums the forward histogram or a
// forward/backward pair, settles t0, data range and fit range, then passes control to PrepareFit
// or PrepareView according to fPurpose. The order matters: fForward, fT0s and fGoodBins are filled
// by earlier steps and read by later ones. Once fData is filled, CalcNoOfFitBins turns the fit
// range into bin limits, and BeginSum uses these limits when a statistic is summed. Failures are
// reported on the console and passed up as false.
PRunHistoModel::PRunHistoModel(const char* cls, bool theoAsData)
    : fNoOfFitBins(0), fPacking(-1), fTheoAsData(theoAsData), fGoodBins{-1, -1, -1, -1}, fStartTimeBin(-1),
      fEndTimeBin(-1)
{
  fCls = cls;
}

// Does not prepare data itself. The derived constructors call PrepareOrInvalidate once this
// constructor has finished, because a call from here could not reach their own PrepareFit and
// PrepareView.
PRunHistoModel::PRunHistoModel(const char* cls, PYflHandler* yflHandler, PRunDataHandler* rawData, unsigned int runNo,
                               EPXeloHandleTag tag, bool theoAsData)
    : PRunBase(yflHandler, rawData, runNo, tag), fNoOfFitBins(0), fPacking(-1),
      fTheoAsData(theoAsData), fGoodBins{-1, -1, -1, -1}, fStartTimeBin(-1), fEndTimeBin(-1)
{
  fCls = cls;
}

PRunHistoModel::~PRunHistoModel() = default;

bool PRunHistoModel::TakePacking(const char* where)
{
  // The value -1 means that no packing was found, which gets its own message. Other values below 1
  // are refused too, since the packing later serves as a divisor and as the right side of a modulo
  // in ViewRange.
  fPacking = runsteps::PackingOf(*fRunBlock, *fYflHandler->GetYflGlobal());
  if (fPacking == -1) {
    std::cerr << std::endl
              << ">> " << where << " **SEVERE ERROR**: Couldn't find any packing information!" << std::endl
              << ">> This is very bad :-(, will quit ..." << std::endl;
    fValid = false;
    return false;
  }
  if (fPacking < 1) {
    std::cerr << std::endl
              << ">> " << where << " **SEVERE ERROR**: packing " << fPacking
              << " is not allowed, it must be at least 1!" << std::endl;
    fValid = false;
    return false;
  }
  return true;
}

// Parameter numbers count from 1, so with 5 parameters the numbers 1 to 5 pass, while 0 and 6 are
// reported and invalidate the run. Callers may index the list with no - 1 after a true result.
bool PRunHistoModel::ParamNoInBounds(const char* where, const char* name, int no)
{
  const int N = static_cast<int>(fYflHandler->GetYflParamList()->size());
  if (no >= 1 && no <= N)
    return true;
  std::cerr << std::endl
            << ">> " << where << " **ERROR** " << name << " parameter no = " << no << std::endl
            << ">> This is out of bound, since there are only " << N << " parameters." << std::endl;
  fValid = false;
  return false;
}

// Turns the tag chosen by TakeAlphaBetaTag into numbers. Tag 1 leaves both at 1, tag 2 reads
// alpha, tag 3 beta and tag 4 both from the parameters. Tags 5 and 6 take the estimated alpha of
// the RUN block, and tag 6 reads beta as well. The two functions must keep the same table.
void PRunHistoModel::AlphaBetaOfTag(int tag, const PDoubleVector& par, double& alpha, double& beta) const
{
  alpha = 1.0;
  beta = 1.0;
  if (tag == 2 || tag == 4)
    alpha = ParamValue(fRunBlock->GetAlphaParamNo(), par);
  if (tag == 5 || tag == 6)
    alpha = fRunBlock->GetEstimatedAlpha();
  if (tag == 3 || tag == 4 || tag == 6)
    beta = ParamValue(fRunBlock->GetBetaParamNo(), par);
}

// Sorts the run into one of six tags, so that AlphaBetaOfTag need not look at the parameter list
// again. With a free alpha and no beta, for example, alphaOne is false and betaOne true, which
// gives tag 2. fAlphaBetaTag is written at the end, after the checks have passed.
bool PRunHistoModel::TakeAlphaBetaTag(const char* where, bool alphaOptional)
{
  const PYflParamList& params = *fYflHandler->GetYflParamList();
  const int F = static_cast<int>(fYflHandler->GetNoOfFuncs());
  const int a = fRunBlock->GetAlphaParamNo();
  bool alphaOne = false;
  // Without an alpha parameter the run is accepted just when the caller allows it, and then ends
  // with tag 5 or 6, where the estimated alpha is used.
  if (a == -1) {
    if (!alphaOptional) {
      std::cerr << std::endl
                << ">> " << where << " **ERROR** no alpha parameter given! This is needed for an asymmetry fit!"
                << std::endl;
      fValid = false;
      return false;
    }
  } else if (a < PXELO_FUNC_OFFSET) {
    if (!ParamNoInBounds(where, "alpha", a))
      return false;
    alphaOne = asymsteps::FixedToOne(params, a);
  } else if (a - PXELO_FUNC_OFFSET < 1 || a - PXELO_FUNC_OFFSET > F) {
    std::cerr << std::endl
              << ">> " << where << " **ERROR** alpha parameter is a function with no = " << a << std::endl
              << ">> This is out of bound, since there are only " << F << " functions." << std::endl;
    fValid = false;
    return false;
  }
  const int b = fRunBlock->GetBetaParamNo();
  // A missing beta counts as 1. Unlike alpha, a given beta has to be a plain parameter number,
  // since it is checked against the parameter list alone.
  bool betaOne = true;
  if (b != -1) {
    if (!ParamNoInBounds(where, "beta", b))
      return false;
    betaOne = asymsteps::FixedToOne(params, b);
  }
  if (a == -1)
    fAlphaBetaTag = betaOne ? 5 : 6;
  else
    fAlphaBetaTag = alphaOne ? (betaOne ? 1 : 3) : (betaOne ? 2 : 4);
  return true;
}

// Sets up a sum over the fit bins. The asymmetry kinds support chi-square here; for another
// statistic the function returns false and leaves a constant in fFixedValue, 1.0 for kMaxLH and
// 0.0 otherwise.
bool PRunHistoModel::BeginSum(const PDoubleVector& par, EStatistic what)
{
  if (fAsymKind != EAsymKind::kNone) {
    if (what == kMaxLH) {
      std::cout << std::endl << fCls << "::CalcMaxLikelihood(): not implemented yet ..." << std::endl;
      fFixedValue = 1.0;
      return false;
    }
    if (what != kChisq) {
      fFixedValue = 0.0;
      return false;
    }
  }
  if (!PRunBase::BeginSum(par, what))
    return false;
  SumOnGrid(fStartTimeBin, fEndTimeBin);
  // Alpha and beta are worked out once per sum and kept in members, because ModelValues is const
  // and is handed no parameters.
  if (fAsymKind != EAsymKind::kNone)
    AlphaBetaOfTag(fAlphaBetaTag, par, fSumAlpha, fSumBeta);
  return true;
}

// The asymmetry of the theory value P; for the helicities A+ - A-, each
// with half of P.
void PRunHistoModel::ModelValues(int /*from*/, unsigned int n, double* values) const
{
  if (fAsymKind == EAsymKind::kAsymmetry) {
    for (unsigned int i = 0; i < n; ++i)
      values[i] = asymsteps::AlphaBetaAsym(values[i], fSumAlpha, fSumBeta);
  } else if (fAsymKind == EAsymKind::kHelicity) {
    for (unsigned int i = 0; i < n; ++i) {
      const double h = values[i] / 2.0;
      values[i] = asymsteps::AlphaBetaAsym(h, fSumAlpha, fSumBeta) - asymsteps::AlphaBetaAsym(-h, fSumAlpha, fSumBeta);
    }
  }
}

// Sums both groups, subtracts the background and then settles the ranges. The t0 values must exist
// before the default background ranges are derived from them, and the fit range comes last because
// it builds on fGoodBins.
bool PRunHistoModel::PreparePairData(PRawRunData*& raw, unsigned int histoNo[2])
{
  PUIntVector forwardNo, backwardNo;
  if (!PreparePair(raw, forwardNo, backwardNo, fBackward))
    return false;
  const std::string proc = std::string(fCls) + "::PrepareData()";
  // A fixed background in entry 0 takes precedence over an estimate. Otherwise a negative first
  // range entry means that no range was given, so default ranges are put into the RUN block before
  // the estimate reads them.
  if (fRunBlock->GetBkgFix(0) != PXELO_UNDEFINED) {
    if (!SubtractPairFixBkg())
      return false;
  } else {
    if (fRunBlock->GetBkgRange(0) < 0)
      runsteps::DefaultBkgRanges(proc.c_str(), fRunBlock, 2, fT0s.data(), "WARRANTY");
    const std::string sub = std::string(fCls) + "::SubtractEstimatedBkg()";
    if (!asymsteps::SubtractEstimatedBkg(sub.c_str(), fRunBlock, BkgBinWidth(), fForward, fForwardErr, fBackward,
                                         fBackwardErr))
      return false;
  }
  // The first histogram of each group stands for the group in the data range check.
  histoNo[0] = forwardNo[0];
  histoNo[1] = backwardNo[0];
  if (!GetProperPairDataRange(raw, histoNo))
    return false;
  GetProperFitRange(fYflHandler->GetYflGlobal());
  return true;
}

bool PRunHistoModel::SubtractPairFixBkg()
{
  // Both entries are needed. The check comes before either subtraction, so a refused run does not
  // end up with the forward histogram alone corrected.
  if (fRunBlock->GetBkgFix(1) == PXELO_UNDEFINED) {
    std::cerr << fCls << "::SubtractFixBkg(): **ERROR** no fixed bkg for backward set. Will do nothing here."
              << std::endl
              << "   you need an entry like:" << std::endl
              << "   backgr.fix      2  3" << std::endl
              << "   i.e. two entries for forward and backward." << std::endl;
    return false;
  }
  runsteps::SubtractFixedBkg(fForward, fForwardErr, fRunBlock->GetBkgFix(0));
  runsteps::SubtractFixedBkg(fBackward, fBackwardErr, fRunBlock->GetBkgFix(1));
  return true;
}

// Call this after everything derived from the pair has been computed: ViewRange and RawViewTheory
// take their lengths from fForward.size(), which is 0 afterwards.
void PRunHistoModel::ClearPair()
{
  fForward.clear();
  fForwardErr.clear();
  fBackward.clear();
  fBackwardErr.clear();
}

bool PRunHistoModel::PrepareData()
{
  StateChanged(); // new fit points (t0, packing, ranges from the RUN block)
  if (!fValid)
    return false;
  PRawRunData* raw = nullptr;
  unsigned int histoNo[2] = {0, 0};
  // Pairs leave two histogram numbers in histoNo. A single group fills entry 0 and leaves entry 1
  // at 0.
  if (fPairs) {
    if (!PreparePairData(raw, histoNo))
      return false;
  } else {
    PUIntVector no;
    if (!PrepareForward(fHistoLabel, fEndBeyondIsError, raw, no))
      return false;
    histoNo[0] = no[0];
  }
  switch (fPurpose) {
  case kFit:
    return PrepareFit(raw, histoNo);
  case kView:
    return PrepareView(raw, histoNo);
  default:
    return false;
  }
}

void PRunHistoModel::PrepareOrInvalidate(const char* where)
{
  if (PrepareData())
    return;
  std::cerr << std::endl
            << ">> " << where << " **SEVERE ERROR**: Couldn't prepare data for fitting!" << std::endl
            << ">> This is very bad :-(, will quit ..." << std::endl;
  fValid = false;
}

void PRunHistoModel::GetProperFitRange(PYflGlobalBlock* globalBlock)
{
  runsteps::GetProperFitRange(fCls, fRunBlock, globalBlock, fGoodBins[0], fGoodBins[1], fT0s[0], fTimeResolution,
                              fFitStartTime, fFitEndTime);
}

void PRunHistoModel::SetFitRangeBin(const std::string fitRange)
{
  // Bins are converted to times relative to the first t0, so nothing can be done before the
  // preparation has filled fT0s.
  if (fT0s.empty())
    return;
  runsteps::SetFitRangeBin(fCls, fitRange, fRunNo, fGoodBins[0], fGoodBins[1], fT0s[0], fTimeResolution, fFitStartTime,
                           fFitEndTime);
  StateChanged();
}

void PRunHistoModel::CalcNoOfFitBins()
{
  // The old limits are kept for comparison, so that asking repeatedly for the number of fit bins
  // does not signal a change when the limits stay the same.
  const int start = fStartTimeBin, end = fEndTimeBin;
  runsteps::CalcNoOfFitBins(fFitStartTime, fFitEndTime, fData.GetDataTimeStart(), fData.GetDataTimeStep(),
                            static_cast<unsigned int>(fData.GetValue()->size()), fStartTimeBin, fEndTimeBin,
                            fNoOfFitBins);
  if (fStartTimeBin != start || fEndTimeBin != end)
    StateChanged();
}

unsigned int PRunHistoModel::GetNoOfFitBins()
{
  CalcNoOfFitBins();
  return fNoOfFitBins;
}

// Later steps rest on earlier ones: the t0 values are settled before the group is summed, the data
// range needs the length of the summed histogram, and the fit range needs both the good bins and
// t0.
bool PRunHistoModel::PrepareForward(const char* label, bool endBeyondIsError, PRawRunData*& raw, PUIntVector& histoNo)
{
  PYflGlobalBlock* global = fYflHandler->GetYflGlobal();
  raw = TakeRun(fCls);
  if (raw == nullptr)
    return false;
  if (!TakeHistoNos(fCls, raw, true, label, histoNo))
    return false;
  if (!TakeMetaData(raw, fCls))
    return false;
  if (!GetProperForwardT0(raw, global, histoNo))
    return false;
  // Slot k is the place of histogram k in the t0 list and has to match the numbering in
  // GetProperForwardT0.
  PUIntVector slots;
  for (unsigned int k = 0; k < histoNo.size(); ++k)
    slots.push_back(k);
  if (!SumGroup(fCls, raw, histoNo, slots, fForward))
    return false;
  if (!GetProperForwardDataRange(endBeyondIsError))
    return false;
  GetProperFitRange(global);
  return true;
}

bool PRunHistoModel::GetProperForwardT0(PRawRunData* runData, PYflGlobalBlock* globalBlock, PUIntVector& histoNo)
{
  std::vector<runsteps::PT0Slot> slots;
  for (unsigned int k = 0; k < histoNo.size(); ++k)
    slots.push_back({k, static_cast<int>(histoNo[k]), "forward"});
  return runsteps::GetProperT0(fCls, fRunBlock, globalBlock, fDataHandler, runData, slots,
                               static_cast<unsigned int>(histoNo.size()), false, true, fT0s, fAddT0s);
}

bool PRunHistoModel::GetProperForwardDataRange(bool endBeyondIsError)
{
  PYflGlobalBlock* global = fYflHandler->GetYflGlobal();
  int start, end;
  runsteps::DefaultDataRangeStart(fCls, fRunBlock, global, 0, "", fT0s[0], fTimeResolution, start);
  runsteps::DefaultDataRangeEnd(fCls, fRunBlock, global, 1, "", static_cast<int>(fForward.size()), end);
  // CheckDataRange may adjust or refuse the limits, so fGoodBins is written after it has
  // succeeded.
  if (!runsteps::CheckDataRange(fCls, static_cast<int>(fForward.size()), endBeyondIsError, true, start, end))
    return false;
  fGoodBins[0] = start;
  fGoodBins[1] = end;
  return true;
}

void PRunHistoModel::PackForwardFitData(double norm)
{
  // Time of the centre of the first packed bin. With first good bin 210, packing 10 and t0 200.7
  // it is 210 - 0.5 + 5 - 200 = 14.5 raw bins after t0.
  fData.SetDataTimeStart(fTimeResolution *
                         (fGoodBins[0] - 0.5 + static_cast<double>(fPacking) / 2.0 - std::trunc(fT0s[0])));
  fData.SetDataTimeStep(fTimeResolution * fPacking);
  PDoubleVector sums;
  runsteps::PackSums(fForward, fGoodBins[0], fGoodBins[1], fPacking, sums);
  for (double sum : sums) {
    const double value = sum / norm;
    fData.AppendValue(value);
    // The error is the root of the normalised value, not of the raw sum divided by norm. The
    // statistic has to make up for this with its scale, as PRunSingleHisto::BeginSum does. A value
    // of 0 gets the error 1 / norm, so that it is not 0.
    fData.AppendErrorValue(value == 0.0 ? 1.0 / norm : std::sqrt(value));
  }
  CalcNoOfFitBins();
}

// Fills fData with packed counts times e. The error is e times the root of the count: for a sum of
// 400 and e = 0.1 the value is 40 and the error sqrt(0.1 * 40) = 2.
bool PRunHistoModel::RawViewData(const char* proc, int p, double e)
{
  int start, end;
  if (!ViewRange(p, proc, start, end))
    return false;
  const double t0i = std::trunc(fT0s[0]);
  fData.SetDataTimeStart(fTimeResolution * ((start - 0.5) + static_cast<double>(p) / 2.0 - t0i));
  fData.SetDataTimeStep(fTimeResolution * p);
  PDoubleVector sums;
  runsteps::PackSums(fForward, start, end, p, sums);
  if (p == 1 && !sums.empty())
    sums.pop_back(); // as with larger packings, the last group is not shown
  for (double sum : sums) {
    const double value = e * sum;
    fData.AppendValue(value);
    fData.AppendErrorValue(value == 0.0 ? 1.0 : std::sqrt(e * value));
  }
  CalcNoOfFitBins();
  return true;
}

void PRunHistoModel::RawViewTheory(const PDoubleVector& par, const std::function<double(double, double)>& value)
{
  const double start = fData.GetDataTimeStart();
  double step = fData.GetDataTimeStep();
  size_t n = fForward.size();
  // Unless the theory is wanted on the data grid, it is drawn eight times finer; step and point
  // count change together, so the covered time stays the same.
  if (!fTheoAsData) {
    step /= 8.0;
    n *= 8;
  }
  fData.SetTheoryTimeStart(start);
  fData.SetTheoryTimeStep(step);
  for (size_t i = 0; i < n; ++i) {
    const double t = start + static_cast<double>(i) * step;
    double A = fTheory->Func(t, par, fFuncValues);
    // Huge theory values are replaced by 0 before the caller's function turns them into a rate.
    if (std::fabs(A) > 1.0e10)
      A = 0.0;
    fData.AppendTheoryValue(value(t, A));
  }
}

// Theory for views of an asymmetry, where n is the number of data points. A missing theory gives
// zeros, and values beyond 10 in size are set to 0.
void PRunHistoModel::FillViewTheory(size_t n, const PDoubleVector& par)
{
  const double start = fData.GetDataTimeStart();
  double step = fData.GetDataTimeStep();
  if (!fTheoAsData) {
    n *= 8;
    step /= 8.0;
  }
  fData.SetTheoryTimeStart(start);
  fData.SetTheoryTimeStep(step);
  for (size_t j = 0; j < n; ++j) {
    const double v = fTheory ? fTheory->Func(start + static_cast<double>(j) * step, par, fFuncValues) : 0.0;
    fData.AppendTheoryValue(std::fabs(v) > 10.0 ? 0.0 : v);
  }
}

bool PRunHistoModel::PreparePair(PRawRunData*& raw, PUIntVector& forwardNo, PUIntVector& backwardNo,
                                 PDoubleVector& backward)
{
  PYflGlobalBlock* global = fYflHandler->GetYflGlobal();
  raw = TakeRun(fCls);
  if (raw == nullptr)
    return false;
  if (!TakeHistoNos(fCls, raw, true, "forwardHistoNo", forwardNo) ||
      !TakeHistoNos(fCls, raw, false, "backwardHistoNo", backwardNo))
    return false;
  if (!TakeMetaData(raw, fCls))
    return false;
  if (!GetProperPairT0(raw, global, forwardNo, backwardNo))
    return false;

  // Forward histograms use the even slots and backward ones the odd slots. The same rule stands in
  // GetProperPairT0, and the two must change together.
  PUIntVector fSlots, bSlots;
  for (unsigned int k = 0; k < forwardNo.size(); ++k)
    fSlots.push_back(2 * k);
  for (unsigned int k = 0; k < backwardNo.size(); ++k)
    bSlots.push_back(2 * k + 1);
  return SumGroup(fCls, raw, forwardNo, fSlots, fForward) && SumGroup(fCls, raw, backwardNo, bSlots, backward);
}

bool PRunHistoModel::GetProperPairT0(PRawRunData* runData, PYflGlobalBlock* globalBlock, PUIntVector& forwardHisto,
                                     PUIntVector& backwardHistoNo)
{
  std::vector<runsteps::PT0Slot> slots;
  for (unsigned int k = 0; k < forwardHisto.size(); ++k)
    slots.push_back({2 * k, static_cast<int>(forwardHisto[k]), "forward"});
  for (unsigned int k = 0; k < backwardHistoNo.size(); ++k)
    slots.push_back({2 * k + 1, static_cast<int>(backwardHistoNo[k]), "backward"});
  // Room for the larger group on both sides: two forward histograms and one backward use slots 0,
  // 2 and 1, and the size is 4. fT0s[0] and fT0s[1] therefore belong to the first forward and the
  // first backward histogram.
  const unsigned int size = 2 * static_cast<unsigned int>(std::max(forwardHisto.size(), backwardHistoNo.size()));
  return runsteps::GetProperT0(fCls, fRunBlock, globalBlock, fDataHandler, runData, slots, size, true, false, fT0s,
                               fAddT0s);
}

bool PRunHistoModel::GetProperPairDataRange(PRawRunData* runData, unsigned int histoNo[2])
{
  const int lenF = static_cast<int>(runData->GetDataBin(static_cast<int>(histoNo[0]))->size());
  const int lenB = static_cast<int>(runData->GetDataBin(static_cast<int>(histoNo[1]))->size());
  return asymsteps::DataRange(fCls, fRunBlock, fYflHandler->GetYflGlobal(), lenF, lenB, fT0s[0], fT0s[1],
                              fTimeResolution, fGoodBins);
}

// A bin equal to len is accepted, because the end bin is exclusive and may lie just behind the
// last one.
bool PRunHistoModel::CheckViewBins(const char* proc, int start, int end, int len, int t0, bool checkT0)
{
  const char* msg = nullptr;
  if (start < 0 || start > len)
    msg = "start data bin doesn't make any sense!";
  else if (end < 0 || end > len)
    msg = "end data bin doesn't make any sense!";
  else if (checkT0 && (t0 < 0 || t0 > len))
    msg = "t0 data bin doesn't make any sense!";
  if (msg == nullptr)
    return true;
  std::cerr << std::endl << ">> " << fCls << "::" << proc << "(): **ERROR** " << msg << std::endl;
  return false;
}

bool PRunHistoModel::ViewRange(int p, const char* proc, int& start, int& end)
{
  const int len = static_cast<int>(fForward.size());
  // Steps back from the first good bin in whole packings, so the view shares its bin edges with
  // data packed from that bin. For good bin 203, packing 10 and length 1000, start is 3 and end is
  // 3 + 99 * 10 = 993. The caller must pass p of at least 1.
  start = fGoodBins[0] % p;
  end = start + ((len - start) / p) * p;
  return CheckViewBins(proc, start, end, len);
}
