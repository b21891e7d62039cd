// Run model base and the preparation steps the histogram run models share.
#include "PRunBase.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <mutex>

#include "PFunctionHandler.h"
#include "PRunDataHandler.h"
#include "PRunHistoSteps.h"
#include "PTheory.h"
#include "PYflHandler.h"
#include "StrUtil.h"

namespace
{

// Sums of one block of the statistics; theta are the model values.
double ChisqSum(const double* val, const double* err, const double* theta, unsigned int n)
{
  // A value of 10 against a model of 8 with error 2 adds 1. The errors must not be zero; the
  // packing and background steps store 1.0 for empty points for this reason.
  double sum = 0.0;
  for (unsigned int i = 0; i < n; ++i) {
    const double d = val[i] - theta[i];
    sum += d * d / (err[i] * err[i]);
  }
  return sum;
}

// Chi-square with the model value as variance: 12 counts against 10 expected add 0.4. With
// skipZero a model value of exactly 0 is left out, otherwise it would be a division by zero.
double ChisqExpectedSum(const double* val, const double* theta, unsigned int n, bool skipZero)
{
  double sum = 0.0;
  for (unsigned int i = 0; i < n; ++i) {
    if (skipZero && theta[i] == 0.0)
      continue;
    const double d = val[i] - theta[i];
    sum += d * d / theta[i];
  }
  return sum;
}

// The negative Poisson log-likelihood ratio of data val against the model
// theta (twice it is the statistic); with expected only the d ln(d/theta)
// terms. Points with theta <= 0 are warned about and left out.
double PoissonSum(const char* cls, const double* val, const double* theta, unsigned int n, bool expected)
{
  double sum = 0.0;
  for (unsigned int i = 0; i < n; ++i) {
    if (theta[i] <= 0.0) {
      static std::mutex warning; // blocks of several threads warn one line at a time
      std::lock_guard<std::mutex> lock(warning);
      std::cerr << ">> " << cls << "::CalcMaxLikelihood: **WARNING** NEGATIVE theory!!" << std::endl;
      continue;
    }
    // 12 counts against 10 expected give (10 - 12) + 12 ln(1.2) = 0.188; doubled, this is 0.376,
    // close to the 0.4 of the expected chi-square.
    const double d = val[i];
    if (expected) {
      if (d > 1.0e-9)
        sum += d * std::log(d / theta[i]);
    } else {
      // For practically zero counts the logarithm term is dropped: d ln(d) tends to 0, but the
      // logarithm itself would not be finite.
      sum += (d > 1.0e-9) ? (theta[i] - d) + d * std::log(d / theta[i]) : (theta[i] - d);
    }
  }
  return sum;
}

// Modified Bessel function of the first kind, order 0 (power series).
double BesselI0(double x)
{
  double sum = 1.0, term = 1.0;
  const double q = 0.25 * x * x;
  for (int k = 1; k < 500; ++k) {
    // Each term follows from the one before by the factor (x/2)^2 / k^2, which needs no
    // factorials. x = 2 gives 1 + 1 + 0.25 + 0.028 and so on, about 2.28.
    term *= q / (static_cast<double>(k) * k);
    sum += term;
    // Further terms lie below double precision and no longer change the sum.
    if (term < 1e-17 * sum)
      break;
  }
  return sum;
}

} // namespace

//-----------------------------------------------------------------------------
// PRunBase
//-----------------------------------------------------------------------------

PRunBase::PRunBase()
    : fValid(true), fPurpose(kEmpty), fRunNo(static_cast<unsigned int>(-1)), fYflHandler(nullptr), fRunBlock(nullptr),
      fDataHandler(nullptr), fTimeResolution(-1.0), fFitStartTime(PXELO_UNDEFINED), fFitEndTime(PXELO_UNDEFINED)
{
}

// Sets up the parts the models share, in an order where each step relies on the one before:
// handlers, RUN block, parameter ranges, function values, theory. Any failure clears fValid and
// returns early, so derived constructors must test fValid before they use the handlers or
// fRunBlock.
PRunBase::PRunBase(PYflHandler* yflHandler, PRunDataHandler* rawData, unsigned int runNo, EPXeloHandleTag tag)
    : fValid(true), fPurpose(tag), fRunNo(runNo), fYflHandler(yflHandler), fRunBlock(nullptr), fDataHandler(rawData),
      fTimeResolution(-1.0), fFitStartTime(PXELO_UNDEFINED), fFitEndTime(PXELO_UNDEFINED)
{
  if (fYflHandler == nullptr || fDataHandler == nullptr) {
    std::cerr << std::endl << ">> PRunBase::PRunBase: **ERROR** no fit-description or data handler given." << std::endl;
    fValid = false;
    return;
  }
  PYflRunList* runList = fYflHandler->GetYflRunList();
  // runNo counts from 0, while the message counts RUN blocks from 1.
  if (runList == nullptr || runNo >= runList->size()) {
    std::cerr << std::endl
              << ">> PRunBase::PRunBase: **ERROR** there is no RUN block no " << runNo + 1 << "." << std::endl;
    fValid = false;
    return;
  }
  // Points into the handler's run list, not to a copy. What the preparation writes to it, such as
  // a t0 or a range, therefore reaches the list, and the list must outlive the model.
  fRunBlock = &(*runList)[runNo];

  // Refused runs end the process nowhere: the model is marked invalid and
  // the caller stops at it.
  if (!fYflHandler->CheckMapAndParamRange(static_cast<unsigned int>(fRunBlock->GetMap()->size()),
                                          fYflHandler->GetNoOfParams())) {
    std::cerr << std::endl
              << "**SEVERE ERROR** PRunBase::PRunBase: map and/or parameter out of range in FUNCTIONS." << std::endl;
    fValid = false;
    return;
  }

  // One place for each function in the order of the FUNCTIONS block; the zeros hold until
  // PrepareTheory evaluates them.
  fFuncValues.assign(fYflHandler->GetNoOfFuncs(), 0.0);

  fTheory = std::make_unique<PTheory>(fYflHandler, runNo, false);
  if (!fTheory->IsValid()) {
    std::cerr << std::endl << "**SEVERE ERROR** PRunBase::PRunBase: Theory is not valid :-(, will quit" << std::endl;
    fValid = false;
    return;
  }
  // SumThreads uses this to decide whether blocks may be evaluated at the same time.
  fThreadSafeTheory = fTheory->IsThreadSafe();
}

PRunBase::~PRunBase() = default;

// A single entry applies to this run whatever its number; otherwise the entry is picked by run
// number. If that entry is missing, the old range stays. The range is in time, not in bins.
void PRunBase::SetFitRange(PDoublePairVector fitRange)
{
  double start, end;
  if (fitRange.size() == 1) {
    start = fitRange[0].first;
    end = fitRange[0].second;
  } else {
    if (fRunNo >= fitRange.size()) {
      std::cerr << std::endl
                << ">> PRunBase::SetFitRange(): **ERROR** yfl-file run entry " << fRunNo
                << " not present in fit range vector." << std::endl
                << ">>    Will not do anything! Please check, this shouldn't happen." << std::endl;
      return;
    }
    start = fitRange[fRunNo].first;
    end = fitRange[fRunNo].second;
  }
  // A reversed range would contain no points, so the two ends are exchanged.
  if (start > end) {
    std::cerr << std::endl
              << ">> PRunBase::SetFitRange(): **WARNING** start=" << start << " is > as end=" << end << std::endl
              << ">>    Will swap them, since otherwise chisq/logLH == 0.0" << std::endl;
    fFitStartTime = end;
    fFitEndTime = start;
  } else {
    fFitStartTime = start;
    fFitEndTime = end;
  }
  StateChanged();
}

// Without a theory, PRunBase::BeginSum declines and the statistic is the fixed value 0.
void PRunBase::CleanUp()
{
  fTheory.reset();
  StateChanged();
}

// Collects the parameters this run can depend on, as sorted indices from 0 without duplicates.
// They come from the RUN block, from the theory, and from the functions that either of them uses,
// including parameters reached through the map.
PUIntVector PRunBase::UsedParameters() const
{
  PUIntVector used;
  if (fYflHandler == nullptr || fRunBlock == nullptr)
    return used;
  const long noOfParams = static_cast<long>(fYflHandler->GetNoOfParams());
  // Takes a number from 1 and stores an index from 0. The value 0 and numbers outside the
  // parameter list are dropped.
  auto param = [&](long no) {
    if (no >= 1 && no <= noOfParams)
      used.push_back(static_cast<unsigned int>(no - 1));
  };
  PIntVector funcs; // positions in the FUNCTIONS block
  // a RUN-block entry: a parameter number, or the offset plus a function number
  auto entry = [&](int no) {
    // A function entry holds the function's number, which must first be translated into its
    // position in the block.
    if (no >= PXELO_FUNC_OFFSET) {
      const int idx = fYflHandler->GetFuncIndex(no - PXELO_FUNC_OFFSET);
      if (idx >= 0)
        funcs.push_back(idx);
    } else {
      param(no);
    }
  };
  for (int no : {fRunBlock->GetNormParamNo(), fRunBlock->GetBkgFitParamNo(), fRunBlock->GetLifetimeParamNo(),
                 fRunBlock->GetAlphaParamNo(), fRunBlock->GetBetaParamNo()})
    entry(no);
  // Theory indices already count from 0 and carry a function's position, not its number, so no
  // translation is made. The 1 added below undoes the subtraction in param.
  if (fTheory) {
    PUIntVector theory;
    fTheory->ParamIndices(theory);
    for (unsigned int i : theory) {
      if (i >= PXELO_FUNC_OFFSET)
        funcs.push_back(static_cast<int>(i - PXELO_FUNC_OFFSET));
      else
        param(static_cast<long>(i) + 1);
    }
  }
  const PFunctionHandler* handler = fYflHandler->GetFuncHandler();
  const PIntVector& map = *fRunBlock->GetMap();
  for (int f : funcs) {
    PIntVector params, maps;
    if (handler == nullptr || f < 0 || !handler->References(static_cast<unsigned int>(f), params, maps))
      continue;
    for (int no : params)
      param(no);
    // A map reference counts from 1 and names an entry that holds a parameter number: with map 3,
    // 5 the reference 2 means parameter 5, stored as 4. An unused entry of 0 is dropped by param.
    for (int m : maps)
      if (m >= 1 && static_cast<size_t>(m) <= map.size())
        param(map[static_cast<size_t>(m) - 1]);
  }
  // Sorting comes first because std::unique removes only neighbouring duplicates.
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  return used;
}

// A model without a theory has nothing that could depend on other input, so it answers true.
bool PRunBase::DependsOnParamsOnly() const
{
  return !fTheory || fTheory->DependsOnParamsOnly();
}

// Windowed-sinc low-pass FIR filter, Kaiser window method (Kaiser's
// formulas for the window shape beta and the order M).
void PRunBase::CalculateKaiserFilterCoeff(double wc, double A, double dw)
{
  // A is the stop-band attenuation in dB. For A = 60 the shape is 0.1102 * 51.3 = 5.65; below 21
  // it is 0, a plain rectangular window.
  double beta;
  if (A > 50.0)
    beta = 0.1102 * (A - 8.7);
  else if (A >= 21.0)
    beta = 0.5842 * std::pow(A - 21.0, 0.4) + 0.07886 * (A - 21.0);
  else
    beta = 0.0;

  // dw is the transition width as a fraction of pi. A = 60 and dw = 0.2 give 52 / 1.436, so 36.
  int M = static_cast<int>(std::floor((A - 8.0) / (2.285 * dw * M_PI)));
  // Happens for A below 8, e.g. A = 5 with dw = 0.2 gives -3, which would leave no coefficients.
  if (M < 0) {
    std::cerr << std::endl
              << ">> PRunBase::CalculateKaiserFilterCoeff(): **ERROR** A=" << A << " and dw=" << dw
              << " give no filter; the theory is left unfiltered." << std::endl;
    return;
  }
  // An odd order puts the centre between two coefficients, so x is never 0 and the quotient sin(x)
  // / x below cannot become 0 / 0. It also keeps half above 0. The order 36 becomes 37, which
  // means 38 coefficients.
  if (M % 2 == 0)
    ++M;

  // The step of the theory, not of the data: it has to be set in fData before this function is
  // called.
  const double dt = fData.GetTheoryTimeStep();
  const double half = static_cast<double>(M) / 2.0;
  const double i0beta = BesselI0(beta);
  PDoubleVector coeff;
  double sum = 0.0;
  for (int i = 0; i <= M; ++i) {
    const double x = i - half;
    // r runs from -1 to 1, so the root has no negative argument and the window is lowest at both
    // ends.
    const double r = x / half;
    const double c = std::sin(wc * dt * x) / (M_PI * dt * x) * BesselI0(beta * std::sqrt(1.0 - r * r)) / i0beta;
    coeff.push_back(c);
    sum += c;
  }
  // A theory time step of 0, for example, ends here, because the coefficients are then not finite.
  if (sum == 0.0 || !std::isfinite(sum)) {
    std::cerr << std::endl
              << ">> PRunBase::CalculateKaiserFilterCoeff(): **ERROR** the filter coefficients cannot be normalised;"
              << " the theory is left unfiltered." << std::endl;
    return;
  }
  // Divided by their sum, the coefficients add up to 1, so a constant theory passes with its
  // height unchanged.
  for (double c : coeff)
    fKaiserCoeff.push_back(c / sum);
}

void PRunBase::FilterTheo()
{
  const PDoubleVector& theo = *fData.GetTheory();
  const size_t nc = fKaiserCoeff.size();
  // A separate array is needed: each result reads earlier unfiltered values, which would be lost
  // if theo were overwritten.
  PDoubleVector out(theo.size(), 0.0);
  if (nc > 0) {
    // Starts at the first value with a full set of predecessors. The nc - 1 values before it stay
    // 0, which are 37 for 38 coefficients.
    for (size_t i = nc - 1; i < theo.size(); ++i) {
      double s = 0.0;
      for (size_t j = 0; j < nc; ++j)
        s += fKaiserCoeff[j] * theo[i - j];
      out[i] = s;
    }
  }
  fData.ReplaceTheory(out);
  // The filter looks backward only, which delays its output by about half its length. The time
  // axis is moved back to make up for it, by 19 steps for 38 coefficients.
  fData.SetTheoryTimeStart(fData.GetTheoryTimeStart() - fData.GetTheoryTimeStep() * static_cast<double>(nc) / 2.0);
}

// A null policy is ignored and the present one stays, since SumThreads and Statistic use it
// without a test.
void PRunBase::SetThreadPolicy(std::shared_ptr<const PThreadPolicy> policy)
{
  if (policy)
    fThreadPolicy = std::move(policy);
}

// A theory that is not thread-safe is held to one thread, because all blocks of a sum share the
// one fTheory object.
int PRunBase::SumThreads(size_t n) const
{
  // Below a few thousand points the start of the threads costs more than
  // they save.
  if (!fThreadSafeTheory || n < 4096)
    return 1;
  return fThreadPolicy->GetSumThreads();
}

// Resets the state of a sum and prepares the theory for par. A return of false means that the sum
// is not to be run and fFixedValue is the answer: 0 without a theory, NaN after a refused
// evaluation, so that a refusal cannot pass for a good fit. The range is left empty here and has
// to be set afterwards, for instance by SumOnGrid.
bool PRunBase::BeginSum(const PDoubleVector& par, EStatistic what)
{
  fSumWhat = what;
  fSumStart = fSumEnd = 0;
  fSumScale = 1.0;
  fFixedValue = 0.0;
  fSumX = nullptr;
  if (!fTheory)
    return false;
  if (!PrepareTheory(par)) {
    fFixedValue = std::nan("");
    return false;
  }
  return true;
}

// Points the sum at the data in fData on their regular time grid. The pointers refer to the arrays
// themselves, so the data must not change before the sum has finished. The end is exclusive: -3 to
// 120 with 100 points becomes 0 to 100.
void PRunBase::SumOnGrid(int start, int end)
{
  const int n = static_cast<int>(fData.GetValue()->size());
  fSumVal = fData.GetValue()->data();
  fSumErr = fData.GetError()->data();
  fSumX = nullptr;
  fSumT = fData.GetDataTimeStart();
  fSumDT = fData.GetDataTimeStep();
  fSumStart = std::max(start, 0);
  fSumEnd = std::min(end, n);
  // An end before the start becomes an empty range, which Statistic answers with 0.
  if (fSumEnd < fSumStart)
    fSumEnd = fSumStart;
}

// Hook for derived models to turn the theory values of n points, beginning with data index from,
// into model values in place; the default keeps the theory as it is. SumBlock may call it from
// several threads at once, so an override must not write shared state.
void PRunBase::ModelValues(int /*from*/, unsigned int /*n*/, double* /*values*/) const {}

// Sum over the points from up to but not including to, without the scale. It works in chunks on
// local buffers and changes no member, which allows several blocks to run side by side.
double PRunBase::SumBlock(int from, int to) const
{
  constexpr int kChunk = static_cast<int>(PTheory::kBlockSize);
  double t[kChunk], theta[kChunk];
  double sum = 0.0;
  for (int c = from; c < to; c += kChunk) {
    const unsigned int n = static_cast<unsigned int>(std::min(to - c, kChunk));
    // Explicit times if a derived model supplies them, otherwise the regular grid. Grid times are
    // computed from the index and not added up, so rounding does not grow and a point has the same
    // time in any block.
    if (fSumX != nullptr)
      for (unsigned int i = 0; i < n; ++i)
        t[i] = fSumX[c + static_cast<int>(i)];
    else
      for (unsigned int i = 0; i < n; ++i)
        t[i] = fSumT + (c + static_cast<int>(i)) * fSumDT;
    // No parameters are passed: the theory uses those given to Prepare, hence BeginSum must have
    // succeeded before.
    fTheory->FuncBlock(t, n, theta);
    ModelValues(c, n, theta);
    switch (fSumWhat) {
    case kChisq:
      sum += ChisqSum(fSumVal + c, fSumErr + c, theta, n);
      break;
    case kChisqExpected:
      sum += ChisqExpectedSum(fSumVal + c, theta, n, fSkipZeroExpected);
      break;
    case kMaxLH:
    case kMaxLHExpected:
      sum += PoissonSum(fCls, fSumVal + c, theta, n, fSumWhat == kMaxLHExpected);
      break;
    }
  }
  return sum;
}

// Value of the chosen statistic over the range that BeginSum has set, split into blocks that may
// run in parallel.
double PRunBase::Statistic(const PDoubleVector& par, EStatistic what)
{
  if (!BeginSum(par, what))
    return fFixedValue;
  const int n = fSumEnd - fSumStart;
  if (n <= 0)
    return 0.0;
  // Rounded up, so that a rest shorter than a full block still gets one; one point more than
  // kSumBlock makes two blocks.
  const int nb = (n + kSumBlock - 1) / kSumBlock;
  if (nb == 1)
    return fSumScale * SumBlock(fSumStart, fSumEnd);
  // Each block writes to its own place and the places are added in order afterwards. This needs no
  // lock, and the rounding does not depend on the number of threads or on which one finishes
  // first.
  std::vector<double> sums(static_cast<size_t>(nb), 0.0);
  fThreadPolicy->ParallelBlocks(nb, SumThreads(static_cast<size_t>(n)), [&](int b) {
    const int from = fSumStart + b * kSumBlock;
    sums[static_cast<size_t>(b)] = SumBlock(from, std::min(fSumEnd, from + kSumBlock));
  });
  double total = 0.0;
  for (double v : sums)
    total += v;
  return fSumScale * total;
}

// Same statistic, but with the theory evaluated point by point through Func and without threads.
// It follows the steps of Statistic and can serve to compare the block evaluation with it; a
// change to the cases must be made in both.
double PRunBase::StatisticPerPoint(const PDoubleVector& par, EStatistic what)
{
  if (!BeginSum(par, what))
    return fFixedValue;
  double total = 0.0;
  for (int i = fSumStart; i < fSumEnd; ++i) {
    const double t = fSumX != nullptr ? fSumX[i] : fSumT + i * fSumDT;
    double theta = fTheory->Func(t, par, fFuncValues);
    ModelValues(i, 1, &theta);
    switch (fSumWhat) {
    case kChisq:
      total += ChisqSum(fSumVal + i, fSumErr + i, &theta, 1);
      break;
    case kChisqExpected:
      total += ChisqExpectedSum(fSumVal + i, &theta, 1, fSkipZeroExpected);
      break;
    case kMaxLH:
    case kMaxLHExpected:
      total += PoissonSum(fCls, fSumVal + i, &theta, 1, fSumWhat == kMaxLHExpected);
      break;
    }
  }
  // An empty range gives 0 whatever the scale is.
  return fSumEnd > fSumStart ? fSumScale * total : 0.0;
}

void PRunBase::FillTheory()
{
  // BeginSum is used here to prepare the theory with the current parameters; the statistic itself
  // is not evaluated.
  if (!fTheory || !BeginSum(CurrentParams(), kChisq))
    return;
  // The theory is filled for all data points, not just those inside the fit range, so it lines up
  // with the data by index.
  const int n = static_cast<int>(fData.GetValue()->size());
  constexpr int kChunk = static_cast<int>(PTheory::kBlockSize);
  double t[kChunk], theta[kChunk];
  const double T = fData.GetDataTimeStart(), dT = fData.GetDataTimeStep();
  for (int c = 0; c < n; c += kChunk) {
    const unsigned int m = static_cast<unsigned int>(std::min(n - c, kChunk));
    for (unsigned int i = 0; i < m; ++i)
      t[i] = T + (c + static_cast<int>(i)) * dT;
    fTheory->FuncBlock(t, m, theta);
    ModelValues(c, m, theta);
    // The values are appended, so the theory in fData should be empty beforehand.
    for (unsigned int i = 0; i < m; ++i)
      fData.AppendTheoryValue(theta[i]);
  }
}

bool PRunBase::CalcFuncValues(const PDoubleVector& par)
{
  // With no handler or RUN block there is nothing to evaluate, which counts as success.
  if (fYflHandler == nullptr || fRunBlock == nullptr)
    return true;
  const unsigned int n = fYflHandler->GetNoOfFuncs();
  fFuncValues.resize(n, 0.0);
  PFunctionHandler* funcs = fYflHandler->GetFuncHandler();
  if (funcs == nullptr)
    return true;
  const PIntVector& map = *fRunBlock->GetMap();
  for (unsigned int i = 0; i < n; ++i) {
    // Functions are evaluated by position in the block, the same index that GetFuncIndex gives to
    // ParamValue. The metadata must be complete by now, since functions may use field, energy or
    // temperature.
    if (!funcs->EvalAt(i, map, par, fMetaData, fFuncValues[i])) {
      std::cerr << std::endl
                << ">> PRunBase::CalcFuncValues(): **ERROR** the FUNCTIONS of run " << *fRunBlock->GetRunName(0)
                << " cannot be evaluated; the run is refused." << std::endl;
      fValid = false;
      return false;
    }
  }
  return true;
}

// A refused evaluation leaves the model invalid; later evaluations are
// refused without the message again.
bool PRunBase::PrepareTheory(const PDoubleVector& par)
{
  if (fRefused)
    return false;
  // The order matters: fTheory->Prepare receives the function values, so they are computed first,
  // and it is skipped if that failed.
  if (!CalcFuncValues(par) || (fTheory && !fTheory->Prepare(par, fFuncValues))) {
    fValid = false;
    fRefused = true;
    return false;
  }
  return true;
}

// A function's value is the one of the last function refresh.
double PRunBase::ParamValue(int no, const PDoubleVector& par) const
{
  // Numbers from the offset on mean functions, smaller ones parameters counted from 1: 3 reads
  // par[2]. The value 0, an unknown function or a number beyond the list gives 0.
  if (no >= PXELO_FUNC_OFFSET) {
    const int idx = fYflHandler->GetFuncIndex(no - PXELO_FUNC_OFFSET);
    return idx >= 0 && static_cast<size_t>(idx) < fFuncValues.size() ? fFuncValues[static_cast<size_t>(idx)] : 0.0;
  }
  if (no >= 1 && static_cast<size_t>(no) <= par.size())
    return par[static_cast<size_t>(no) - 1];
  return 0.0;
}

// Values in the order of the parameter list, so parameter number n is at index n - 1.
PDoubleVector PRunBase::CurrentParams() const
{
  PDoubleVector par;
  for (const auto& p : *fYflHandler->GetYflParamList())
    par.push_back(p.fValue);
  return par;
}

bool PRunBase::TakeMetaData(const PRawRunData* raw, const char* cls, const char* resolutionUnit)
{
  // Stored before the check below and before any evaluation of the functions, which read
  // fMetaData.
  fMetaData.fField = raw->GetField();
  fMetaData.fEnergy = raw->GetEnergy();
  for (unsigned int i = 0; i < raw->GetNoOfTemperatures(); ++i)
    fMetaData.fTemp.push_back(raw->GetTemperature(i));

  // A function that needs an energy or temperature the run lacks cannot be
  // evaluated: refuse the run now rather than in the middle of a fit.
  PFunctionHandler* funcs = fYflHandler->GetFuncHandler();
  if (funcs != nullptr && !funcs->CheckMetaData(fMetaData)) {
    std::cerr << std::endl
              << ">> " << cls << "::PrepareData(): **ERROR** run " << *fRunBlock->GetRunName(0)
              << " lacks what its FUNCTIONS need." << std::endl;
    return false;
  }

  const double res = raw->GetTimeResolution();
  // The negated comparison catches NaN as well as zero and negative values. Later steps divide by
  // the resolution.
  if (!(res > 0.0) || !std::isfinite(res) || res == PXELO_UNDEFINED) {
    std::cerr << std::endl
              << ">> " << cls << "::PrepareData(): **ERROR** run " << *fRunBlock->GetRunName(0)
              << " has no usable time resolution (" << res << " ns)." << std::endl;
    return false;
  }
  // From ns to microseconds, the unit of the fit times; 0.5 ns becomes 0.0005. For beta-NMR the
  // same division leads from ms to s.
  fTimeResolution = res / 1000.0;
  // Format and precision of std::cout are saved and restored, or the fixed notation would stay on
  // for all later output.
  const std::ios_base::fmtflags flags = std::cout.flags();
  const std::streamsize precision = std::cout.precision(10);
  std::cout << std::endl
            << ">> " << cls << "::PrepareData(): time resolution=" << std::fixed << res << resolutionUnit << std::endl;
  std::cout.flags(flags);
  std::cout.precision(precision);
  return true;
}

// Name 0 is the main run, higher ones are added runs. The result belongs to the data handler; null
// means that the run was not found and the message is already out.
PRawRunData* PRunBase::TakeRun(const char* cls)
{
  const std::string* name = fRunBlock->GetRunName(0);
  PRawRunData* raw = name ? fDataHandler->GetRunData(*name) : nullptr;
  if (raw == nullptr)
    std::cerr << std::endl
              << ">> " << cls << "::PrepareData(): **ERROR** Couldn't get run " << (name ? *name : std::string()) << "!"
              << std::endl;
  return raw;
}

// Appends the forward or backward histogram numbers of the RUN block to histoNos. On success the
// list is not empty and each number exists in the run, which SumGroup relies on when it takes the
// histograms without a test.
bool PRunBase::TakeHistoNos(const char* cls, PRawRunData* raw, bool forward, const char* label, PUIntVector& histoNos)
{
  const size_t n = forward ? fRunBlock->GetForwardHistoNoSize() : fRunBlock->GetBackwardHistoNoSize();
  for (size_t i = 0; i < n; ++i) {
    const int no = forward ? fRunBlock->GetForwardHistoNo(static_cast<unsigned int>(i))
                           : fRunBlock->GetBackwardHistoNo(static_cast<unsigned int>(i));
    // The sign is tested first, because the number is stored as unsigned further down.
    if (no < 0 || !raw->IsPresent(no)) {
      std::cerr << std::endl
                << ">> " << cls << "::PrepareData(): **PANIC ERROR**:" << std::endl
                << ">> " << label << " found = " << no << ", which is NOT present in the data file!?!?" << std::endl
                << ">> Will quit :-(" << std::endl;
      return false;
    }
    histoNos.push_back(static_cast<unsigned int>(no));
  }
  if (histoNos.empty()) {
    std::cerr << std::endl
              << ">> " << cls << "::PrepareData(): **ERROR** the RUN block names no " << label << "." << std::endl;
    return false;
  }
  return true;
}

bool PRunBase::SumGroup(const char* cls, PRawRunData* raw, const PUIntVector& histoNos, const PUIntVector& slots,
                        PDoubleVector& group)
{
  // Works on copies, so the raw data stay unchanged for other runs that use the same file.
  std::vector<PDoubleVector> work;
  for (unsigned int no : histoNos)
    work.push_back(*raw->GetDataBin(static_cast<int>(no)));

  // The added runs come first, each histogram shifted to the t0 of its counterpart in the main
  // run. fAddT0s has no entry for the main run, hence i - 1.
  for (unsigned int i = 1; i < fRunBlock->GetRunNameSize(); ++i) {
    const std::string name = *fRunBlock->GetRunName(i);
    PRawRunData* add = fDataHandler->GetRunData(name);
    if (add == nullptr) {
      std::cerr << std::endl
                << ">> " << cls << "::PrepareData(): **ERROR** Couldn't get addrun " << name << "!" << std::endl;
      return false;
    }
    for (size_t k = 0; k < histoNos.size(); ++k) {
      const PDoubleVector* d = add->GetDataBin(static_cast<int>(histoNos[k]));
      // A histogram that the added run lacks contributes nothing.
      if (d == nullptr)
        continue;
      runsteps::AddAligned(work[k], *d, fT0s[slots[k]], fAddT0s[i - 1][slots[k]], false);
    }
  }

  // The first histogram of the group sets length and t0; the others are shifted to it, so the sum
  // is valid with the t0 of slots[0] alone.
  group = work[0];
  for (size_t k = 1; k < work.size(); ++k)
    runsteps::AddAligned(group, work[k], fT0s[slots[0]], fT0s[slots[k]], true);
  return true;
}

// Plot settings for the view; without any plot a default structure is returned, so callers need no
// null test.
PYflPlotStructure PRunBase::FirstPlot() const
{
  PYflPlotList* plots = fYflHandler->GetYflPlotList();
  if (plots == nullptr || plots->empty())
    return PYflPlotStructure{};
  return plots->front();
}

//-----------------------------------------------------------------------------
// Shared preparation steps
//-----------------------------------------------------------------------------

namespace runsteps
{

namespace
{

// A missing histogram counts as length 0, so a t0 above 0 fails the range test in GetProperT0.
int HistoLength(PRawRunData* raw, int histoNo)
{
  const PDoubleVector* d = raw->GetDataBin(histoNo);
  return d ? static_cast<int>(d->size()) : 0;
}

void EstimateMessage(const char* cls, const std::string& runName, const char* side, double t0)
{
  std::cerr << std::endl
            << ">> " << cls
            << "::GetProperT0(): **WARRNING** NO t0's found, neither in the run data nor in the yfl-file!" << std::endl
            << ">> run: " << runName << std::endl
            << ">> will try the estimated one: " << side << " t0 = " << t0 << std::endl
            << ">> NO WARRANTY THAT THIS OK!! For instance for ZGO this is almost for sure rubbish!" << std::endl;
}

} // namespace

// Finds the t0 of each slot from the first source that has one: RUN block, GLOBAL block, raw data,
// and at last an estimate with a warning. -1 marks a slot without a value. Added runs are treated
// the same way, except that the GLOBAL block is not asked. Values from the data or the estimate
// are written back to the RUN block, so a later call finds them there.
bool GetProperT0(const char* cls, PYflRunBlock* run, PYflGlobalBlock* global, PRunDataHandler* dataHandler,
                 PRawRunData* raw, const std::vector<PT0Slot>& slots, unsigned int size, bool namedHisto,
                 bool checkAddT0, PDoubleVector& t0s, std::vector<PDoubleVector>& addT0s)
{
  t0s.assign(size, -1.0);
  for (unsigned int j = 0; j < run->GetT0BinSize() && j < size; ++j)
    t0s[j] = run->GetT0Bin(j);
  for (unsigned int j = 0; j < global->GetT0BinSize() && j < size; ++j)
    if (t0s[j] == -1.0)
      t0s[j] = global->GetT0Bin(j);
  for (const auto& s : slots) {
    // Only a t0 above 0 in the data counts as given.
    if (t0s[s.slot] == -1.0 && raw->GetT0Bin(s.histoNo) > 0.0) {
      t0s[s.slot] = raw->GetT0Bin(s.histoNo);
      run->SetT0Bin(t0s[s.slot], static_cast<int>(s.slot));
    }
  }
  for (const auto& s : slots) {
    if (t0s[s.slot] == -1.0) {
      t0s[s.slot] = raw->GetT0BinEstimated(s.histoNo);
      run->SetT0Bin(t0s[s.slot], static_cast<int>(s.slot));
      EstimateMessage(cls, *run->GetRunName(0), s.side, t0s[s.slot]);
    }
  }
  for (const auto& s : slots) {
    const double t0 = t0s[s.slot];
    // A t0 equal to the histogram length is still accepted. The value may have a fraction and is
    // not rounded here.
    if (t0 < 0.0 || t0 > HistoLength(raw, s.histoNo)) {
      std::cerr << std::endl
                << ">> " << cls << "::GetProperT0(): **ERROR** t0 data bin (" << t0 << ") doesn't make any sense!"
                << std::endl;
      if (namedHisto)
        std::cerr << ">> " << s.side << "HistoNo " << s.histoNo << std::endl;
      return false;
    }
  }

  const unsigned int noOfRuns = run->GetRunNameSize();
  addT0s.clear();
  if (noOfRuns < 2)
    return true;
  // Entry i - 1 belongs to run name i, as the main run has no entry.
  addT0s.resize(noOfRuns - 1);
  for (unsigned int i = 1; i < noOfRuns; ++i) {
    const std::string name = *run->GetRunName(i);
    PRawRunData* add = dataHandler->GetRunData(name);
    if (add == nullptr) {
      std::cerr << std::endl
                << ">> " << cls << "::GetProperT0(): **ERROR** Couldn't get addrun " << name << "!" << std::endl;
      return false;
    }
    PDoubleVector& at = addT0s[i - 1];
    at.assign(size, -1.0);
    const int n = run->GetAddT0BinSize(i - 1);
    for (int j = 0; j < n && static_cast<unsigned int>(j) < size; ++j)
      at[static_cast<size_t>(j)] = run->GetAddT0Bin(i - 1, static_cast<unsigned int>(j));
    for (const auto& s : slots) {
      // Tested before the t0 is asked for, so a histogram missing in an added run ends the
      // preparation with a clear message.
      if (!add->IsPresent(s.histoNo)) {
        std::cerr << std::endl
                  << ">> " << cls << "::GetProperT0(): **ERROR** addrun " << name << " has no histogram " << s.histoNo
                  << "!" << std::endl;
        return false;
      }
      if (at[s.slot] == -1.0 && add->GetT0Bin(s.histoNo) > 0.0) {
        at[s.slot] = add->GetT0Bin(s.histoNo);
        run->SetAddT0Bin(at[s.slot], i - 1, s.slot);
      }
    }
    for (const auto& s : slots) {
      if (at[s.slot] == -1.0) {
        at[s.slot] = add->GetT0BinEstimated(s.histoNo);
        run->SetAddT0Bin(at[s.slot], i - 1, s.slot);
        EstimateMessage(cls, name, s.side, at[s.slot]);
      }
    }
    // Not all callers want the t0 of added runs checked; AddAligned skips bins that fall outside,
    // so a bad value does not lead to reads beyond the histogram.
    if (!checkAddT0)
      continue;
    for (const auto& s : slots) {
      if (at[s.slot] < 0.0 || at[s.slot] > HistoLength(add, s.histoNo)) {
        std::cerr << std::endl
                  << ">> " << cls << "::GetProperT0(): **ERROR** addt0 data bin (" << at[s.slot]
                  << ") doesn't make any sense!" << std::endl;
        return false;
      }
    }
  }
  return true;
}

void AddAligned(PDoubleVector& dst, const PDoubleVector& src, double dstT0, double srcT0, bool realCheck)
{
  // Both t0 are cut to whole bins before the difference: 103.2 and 100.7 give a shift of 3, so bin
  // 103 of src is added to bin 100 of dst.
  const long shift = static_cast<long>(std::trunc(srcT0)) - static_cast<long>(std::trunc(dstT0));
  const long nSrc = static_cast<long>(src.size());
  const long n = std::min(static_cast<long>(dst.size()), nSrc);
  for (long m = 0; m < n; ++m) {
    // Bins of dst whose partner lies outside src keep their counts without an addition, so the
    // edges of a sum can hold fewer runs than its middle.
    const long s = m + shift;
    if (s < 0 || s >= nSrc)
      continue;
    // Stricter test with the fractions kept. With dstT0 = 100.7 and srcT0 = 100.2 the shift is 0,
    // yet bin 0 gives -0.5 and is left out.
    if (realCheck) {
      const double d = srcT0 + static_cast<double>(m) - dstT0;
      if (d < 0.0 || d >= static_cast<double>(nSrc))
        continue;
    }
    dst[static_cast<size_t>(m)] += src[static_cast<size_t>(s)];
  }
}

void DefaultDataRangeStart(const char* cls, PYflRunBlock* run, PYflGlobalBlock* global, unsigned int startIdx,
                           const char* side, double t0, double timeResolution, int& start)
{
  // A negative value means not given. The RUN block is asked first, then the GLOBAL block.
  start = run->GetDataRange(startIdx);
  if (start < 0)
    start = global->GetDataRange(startIdx);
  if (start >= 0)
    return;
  // 0.01 microseconds in bins, cut to a whole number. A resolution of 0.003 gives 3 bins, so a t0
  // of 100.6 leads to start bin 103.
  const int offset = static_cast<int>(0.01 / timeResolution);
  start = static_cast<int>(t0) + offset;
  // Written back so that later readers of the RUN block see the range in use.
  run->SetDataRange(start, static_cast<int>(startIdx));
  std::cerr << std::endl
            << ">> " << cls << "::GetProperDataRange(): **WARNING** data range " << side
            << "was not provided, will try data range start = t0+" << offset << "(=10ns) = " << start << "."
            << std::endl
            << ">> NO WARRANTY THAT THIS DOES MAKE ANY SENSE." << std::endl;
}

void DefaultDataRangeEnd(const char* cls, PYflRunBlock* run, PYflGlobalBlock* global, unsigned int endIdx,
                         const char* side, int length, int& end)
{
  end = run->GetDataRange(endIdx);
  if (end < 0)
    end = global->GetDataRange(endIdx);
  if (end >= 0)
    return;
  // The end is exclusive, so the histogram length includes the last bin.
  end = length;
  run->SetDataRange(end, static_cast<int>(endIdx));
  std::cerr << std::endl
            << ">> " << cls << "::GetProperDataRange(): **WARNING** data range " << side
            << "was not provided, will try data range end = " << end << "." << std::endl
            << ">> NO WARRANTY THAT THIS DOES MAKE ANY SENSE." << std::endl;
}

bool CheckDataRange(const char* cls, int length, bool endBeyondIsError, bool namedStart, int& start, int& end)
{
  // Exchanged before the checks, which rely on start not being above end.
  if (end < start)
    std::swap(start, end);
  if (start < 0 || start > length) {
    std::cerr << std::endl << ">> " << cls << "::GetProperDataRange(): **ERROR** start data bin ";
    if (namedStart)
      std::cerr << "(" << start << ") ";
    std::cerr << "doesn't make any sense!" << std::endl;
    return false;
  }
  // Whether an end beyond the histogram is an error or is cut is up to the caller.
  if (end < 0 || (endBeyondIsError && end > length)) {
    std::cerr << std::endl
              << ">> " << cls << "::GetProperDataRange(): **ERROR** end data bin (" << end
              << ") doesn't make any sense!" << std::endl;
    return false;
  }
  if (end > length) {
    std::cerr << std::endl
              << ">> " << cls << "::GetProperDataRange(): **WARNING** end data bin (" << end << ") > histo length ("
              << length << ")." << std::endl
              << ">>    Will set end = (histo length - 1). Consider to change it in the yfl-file." << std::endl
              << std::endl;
    // An end of 1200 with length 1000 becomes 999, while an end of exactly 1000 is kept.
    end = length - 1;
  }
  return true;
}

namespace
{

// Serves the RUN and the GLOBAL block alike. A range given in bins is turned into times and stored
// in the block: first good bin 110, offset 5, t0 100 and dt 0.01 give a start of 0.15. The end
// offset counts backward from the last good bin.
template <typename Block>
void FitRangeOf(Block* block, int fgb, int lgb, double t0, double dt, double& fitStart, double& fitEnd)
{
  fitStart = block->GetFitRange(0);
  fitEnd = block->GetFitRange(1);
  if (block->IsFitRangeInBin()) {
    fitStart = ((fgb + block->GetFitRangeOffset(0)) - t0) * dt;
    fitEnd = ((lgb - block->GetFitRangeOffset(1)) - t0) * dt;
    block->SetFitRange(fitStart, 0);
    block->SetFitRange(fitEnd, 1);
  }
}

} // namespace

void GetProperFitRange(const char* cls, PYflRunBlock* run, PYflGlobalBlock* global, int fgb, int lgb, double t0,
                       double timeResolution, double& fitStart, double& fitEnd)
{
  FitRangeOf(run, fgb, lgb, t0, timeResolution, fitStart, fitEnd);
  // The start alone decides whether the GLOBAL block is asked, and both ends are then taken from
  // there, so the two blocks are not mixed.
  if (fitStart == PXELO_UNDEFINED)
    FitRangeOf(global, fgb, lgb, t0, timeResolution, fitStart, fitEnd);
  // If one end is still undefined, both are replaced by the good range, measured in time from t0.
  if (fitStart == PXELO_UNDEFINED || fitEnd == PXELO_UNDEFINED) {
    fitStart = (fgb - t0) * timeResolution;
    fitEnd = (lgb - t0) * timeResolution;
    std::cerr << ">> " << cls << "::GetProperFitRange(): **WARNING** Couldn't get fit start/end time!" << std::endl
              << ">>    Will set it to fgb/lgb which given in time is: " << fitStart << "..." << fitEnd << " (usec)"
              << std::endl;
  }
}

// -1 means not given in the RUN block. The result can still be -1 if the GLOBAL block has no
// packing either, so the caller must check it.
int PackingOf(const PYflRunBlock& run, const PYflGlobalBlock& global)
{
  return run.GetPacking() != -1 ? run.GetPacking() : global.GetPacking();
}

void FitRangeInTime(const PYflRunBlock& run, const PYflGlobalBlock& global, double& start, double& end)
{
  // A defined start makes the RUN block the source of both ends, which keeps the pair together.
  const bool own = run.GetFitRange(0) != PXELO_UNDEFINED;
  start = own ? run.GetFitRange(0) : global.GetFitRange(0);
  end = own ? run.GetFitRange(1) : global.GetFitRange(1);
}

void SetFitRangeBin(const char* cls, const std::string& cmd, unsigned int runNo, int fgb, int lgb, double t0,
                    double timeResolution, double& fitStart, double& fitEnd)
{
  const PStringVector tok = strutil::Tokenize(cmd, " \t");
  const size_t n = tok.size();
  size_t s = 0, e = 0;
  bool ok = false;
  // Two forms are valid: one pair for all runs, which makes 3 words, or one pair for each run,
  // which makes an odd number of at least 5. Run 1 then reads words 3 and 4, so the command must
  // have at least 5.
  if (n == 3) {
    s = 1;
    e = 2;
    ok = true;
  } else if (n >= 5 && n % 2 == 1 && 2 * static_cast<size_t>(runNo) + 2 < n) {
    s = 2 * static_cast<size_t>(runNo) + 1;
    e = s + 1;
    ok = true;
  }
  if (!ok) {
    std::cerr << std::endl
              << ">> " << cls << "::SetFitRangeBin(): **ERROR** invalid FIT_RANGE command found: '" << cmd << "'"
              << std::endl
              << ">> will ignore it. Sorry ..." << std::endl;
    // An invalid command leaves the fit range as it was.
    return;
  }
  auto offsetOf = [](const std::string& w, char sep) {
    // The offset is what follows the sign. A word without the sign, or with text after it that is
    // no number, counts as offset 0, which is the good bin itself.
    const size_t pos = w.find(sep);
    if (pos == std::string::npos)
      return 0;
    const std::string num = w.substr(pos + 1);
    return strutil::IsFloat(num) ? strutil::Atoi(num) : 0;
  };
  // The start moves inward from the first good bin and the end inward from the last one. fgb+5
  // with fgb 110 and t0 100 gives 15 bins times the resolution.
  fitStart = (fgb + offsetOf(tok[s], '+') - t0) * timeResolution;
  fitEnd = (lgb - offsetOf(tok[e], '-') - t0) * timeResolution;
}

void CalcNoOfFitBins(double fitStart, double fitEnd, double dataStart, double dataStep, unsigned int n, int& startBin,
                     int& endBin, unsigned int& noOfFitBins)
{
  // First point at or after the fit start. With data start 0.5, step 1 and fit range 2 to 5,
  // ceil(1.5) = 2 and floor(4.5) + 1 = 5, which selects the points at 2.5, 3.5 and 4.5.
  const double a = std::ceil((fitStart - dataStart) / dataStep);
  startBin = a < 0.0 ? 0 : (a > n ? static_cast<int>(n) : static_cast<int>(a));
  const double e = std::floor((fitEnd - dataStart) / dataStep);
  // Limits are applied while the value is still a double, because the cast of a number too large
  // for int is undefined. endBin is one past the last point used.
  if (e >= static_cast<double>(n))
    endBin = static_cast<int>(n);
  else if (e + 1.0 < 0.0)
    endBin = 0;
  else
    endBin = static_cast<int>(e) + 1;
  // A fit range outside the data gives 0 points rather than a negative number turned into a huge
  // unsigned one.
  noOfFitBins = endBin > startBin ? static_cast<unsigned int>(endBin - startBin) : 0u;
}

void PackSums(const PDoubleVector& data, int start, int end, int packing, PDoubleVector& sums)
{
  // The range is cut to the data here, so a caller's range may reach beyond them.
  if (start < 0)
    start = 0;
  if (end > static_cast<int>(data.size()))
    end = static_cast<int>(data.size());
  if (packing == 1) {
    for (int i = start; i < end; ++i)
      sums.push_back(data[static_cast<size_t>(i)]);
    return;
  }
  double sum = 0.0;
  for (int i = start; i < end; ++i) {
    // A sum is stored on reaching the first bin of the next block. Ten bins with packing 4 give
    // two sums, of bins 0 to 3 and 4 to 7; the bins after the last boundary are not stored. With
    // packing 1, handled above, each bin is kept. packing must not be 0.
    if (i > start && (i - start) % packing == 0) {
      sums.push_back(sum);
      sum = 0.0;
    }
    sum += data[static_cast<size_t>(i)];
  }
}

void PackMeans(const PDoubleVector& data, const PDoubleVector& err, int start, int end, int packing,
               PDoubleVector& values, PDoubleVector& errors)
{
  if (start < 0)
    start = 0;
  // The error array is a limit as well, since both are read with the same index.
  end = std::min({end, static_cast<int>(data.size()), static_cast<int>(err.size())});
  if (packing == 1) {
    for (int i = start; i < end; ++i) {
      values.push_back(data[static_cast<size_t>(i)]);
      errors.push_back(err[static_cast<size_t>(i)]);
    }
    return;
  }
  double sum = 0.0, sumSq = 0.0;
  for (int i = start; i < end; ++i) {
    if (i > start && (i - start) % packing == 0) {
      const double mean = sum / packing;
      values.push_back(mean);
      // Independent errors add in quadrature: 3 and 4 with packing 2 give 5 / 2 = 2.5. A mean of
      // exactly 0 gets error 1, so that later divisions by the error stay finite.
      errors.push_back(mean == 0.0 ? 1.0 : std::sqrt(sumSq) / packing);
      sum = sumSq = 0.0;
    }
    sum += data[static_cast<size_t>(i)];
    sumSq += err[static_cast<size_t>(i)] * err[static_cast<size_t>(i)];
  }
}

// Cuts a background range to whole accelerator periods, so that a periodic structure of the beam
// averages out. With start 100, end 200, bin width 0.001 and period 0.0305, three periods fit,
// which are 91 whole bins, and the new end is 191.
int ShortenToPeriods(int start, int end, double period, double binWidth, int fallbackEnd)
{
  if (period == 0.0)
    return end;
  const unsigned int periods = static_cast<unsigned int>(binWidth * (end - start) / period);
  const unsigned int bins = static_cast<unsigned int>(period * periods / binWidth);
  // Not even one period fits into the range, so the caller's fallback is used in place of an empty
  // range.
  if (bins == 0)
    return fallbackEnd;
  return start + static_cast<int>(bins);
}

bool BackgroundRanges(const char* proc, PYflRunBlock* run, double binWidth, int nSides, const int* len, int* start,
                      int* end)
{
  const std::string* inst = run->GetInstitute(0);
  // A period of 0, for an institute that is missing or has none, leaves the ranges as given.
  const double period = inst ? PAcceleratorPeriod(*inst) : 0.0;
  for (int s = 0; s < nSides; ++s) {
    start[s] = run->GetBkgRange(static_cast<unsigned int>(2 * s));
    end[s] = run->GetBkgRange(static_cast<unsigned int>(2 * s + 1));
    // Put in order before shortening, which needs a positive length.
    if (end[s] < start[s]) {
      std::cout << std::endl << proc << ": end = " << end[s] << " > start = " << start[s] << "! Will swap them!";
      std::swap(start[s], end[s]);
    }
    if (period != 0.0) {
      end[s] =
          ShortenToPeriods(start[s], end[s], period, binWidth, run->GetBkgRange(static_cast<unsigned int>(2 * s + 1)));
      if (nSides == 1)
        std::cout << std::endl << proc << ": Background " << start[s] << ", " << end[s];
      else
        std::cout << proc << ": Background " << start[s] << ", " << end[s] << std::endl;
    }
  }
  auto outside = [&](const int* v) {
    for (int s = 0; s < nSides; ++s)
      if (v[s] < 0 || v[s] >= len[s])
        return true;
    return false;
  };
  // The starts of all sides are tested first, so at most one message appears.
  for (const bool isStart : {true, false}) {
    const int* v = isStart ? start : end;
    if (!outside(v))
      continue;
    std::cerr << std::endl << ">> " << proc << ": **ERROR** background bin values out of bound!" << std::endl;
    if (nSides == 1)
      std::cerr << ">> histo lengths    = " << len[0] << std::endl
                << (isStart ? ">> background start = " : ">> background end = ") << v[0] << std::endl;
    else
      std::cerr << ">> histo lengths (f/b)  = (" << len[0] << "/" << len[1] << ")." << std::endl
                << (isStart ? ">> background start (f/b) = (" : ">> background end (f/b) = (") << v[0] << "/" << v[1]
                << ")." << std::endl;
    return false;
  }
  return true;
}

void DefaultBkgRanges(const char* proc, PYflRunBlock* run, int nSides, const double* t0, const char* guarantee)
{
  for (int s = 0; s < nSides; ++s) {
    // The range lies before t0, where no signal is expected: a t0 of 204 gives bins 20 to 122. The
    // values go into the RUN block, from which BackgroundRanges reads them.
    run->SetBkgRange(static_cast<int>(t0[s] * 0.1), 2 * s);
    run->SetBkgRange(static_cast<int>(t0[s] * 0.6), 2 * s + 1);
  }
  std::cerr << std::endl
            << ">> " << proc << ": **WARNING** Neither fix background nor background bins are given!" << std::endl;
  if (nSides == 1)
    std::cerr << ">> Will try the following: bkg start = " << run->GetBkgRange(0)
              << ", bkg end = " << run->GetBkgRange(1) << std::endl;
  else
    std::cerr << ">> Will try the following:" << std::endl
              << ">> forward:  bkg start = " << run->GetBkgRange(0) << ", bkg end = " << run->GetBkgRange(1)
              << std::endl
              << ">> backward: bkg start = " << run->GetBkgRange(2) << ", bkg end = " << run->GetBkgRange(3)
              << std::endl;
  std::cerr << ">> NO " << guarantee << " THAT THIS MAKES ANY SENSE! Better check ..." << std::endl;
}

void SubtractEstimatedBkg(PDoubleVector& counts, PDoubleVector& err, double bkg, double n)
{
  for (double& c : counts) {
    // The error needs the counts as measured, so it is taken before the subtraction. bkg is a mean
    // over n bins, and its own variance is bkg / n: 100 counts, background 20 and n = 50 give
    // sqrt(100.4) and leave 80. Errors are appended, so err must be empty at the start.
    err.push_back(c > 0.0 ? std::sqrt(c + bkg / n) : 1.0);
    c -= bkg;
  }
}

void SubtractFixedBkg(PDoubleVector& counts, PDoubleVector& err, double bkg)
{
  for (double& c : counts) {
    // A fixed background has no error of its own, so the counts alone decide; 0 counts get error
    // 1. Here too the error comes before the subtraction.
    err.push_back(c == 0.0 ? 1.0 : std::sqrt(c));
    c -= bkg;
  }
}

// Mean including both end bins, hence the + 1 in the divisor. The indices are not checked, so the
// caller has to make sure that the range lies inside the data.
double RangeMean(const PDoubleVector& data, int start, int end)
{
  double sum = 0.0;
  for (int i = start; i <= end; ++i)
    sum += data[static_cast<size_t>(i)];
  return sum / (end - start + 1);
}

double RRFUnitFactor(int unitTag)
{
  // The result times a frequency or field in the given unit is an angular frequency in radians per
  // microsecond. MHz needs 2 pi and kHz a thousandth of it, while Mc/s is taken as angular
  // already. The factor for T is 10000 times that for G, and an unknown unit is treated as MHz.
  switch (unitTag) {
  case RRF_UNIT_kHz:
    return 0.006283185307179587;
  case RRF_UNIT_MHz:
    return 6.283185307179586;
  case RRF_UNIT_Mcs:
    return 1.0;
  case RRF_UNIT_G:
    return 0.08516154557746944;
  case RRF_UNIT_T:
    return 851.6154557746944;
  default:
    return 6.283185307179586;
  }
}

} // namespace runsteps
