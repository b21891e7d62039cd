/*
 * Builds one model object per RUN block, keeps the models in seven lists by fit type, and adds up
 * their chi-square or maximum-likelihood values for the fit. Add fills the lists. EvaluateModels
 * then flattens them into one order, runs a serial step per model, spreads the sums over threads
 * in blocks and joins the results in model order. Values computed earlier are reused while the
 * parameters a model uses and its state stamp are unchanged. Per-block queries translate a RUN
 * block index into a fit type and a position in that type's list, so blocks of one type must be
 * added in file order.
 */
#include "PRunListCollection.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <map>
#include <type_traits>

#include "PRunAsymmetry.h"
#include "PRunAsymmetryBNMR.h"
#include "PRunAsymmetryRRF.h"
#include "PRunDataHandler.h"
#include "PRunMuMinus.h"
#include "PRunNonXelo.h"
#include "PRunSingleHisto.h"
#include "PRunSingleHistoRRF.h"
#include "PYflHandler.h"

namespace
{

// Asks each model directly, so kept values are neither used nor stored here. An empty list gives
// 0.
template <class List> double SumChisq(const List& list, const PDoubleVector& par)
{
  double sum = 0.0;
  for (const auto& run : list)
    sum += run->CalcChiSquare(par);
  return sum;
}

template <class List> double SumMaxLH(const List& list, const PDoubleVector& par)
{
  double sum = 0.0;
  for (const auto& run : list)
    sum += run->CalcMaxLikelihood(par);
  return sum;
}

// By position the theory is calculated before the data are handed out, whereas by run number the
// data come back as they stand. Only a bad position prints a message. An unmatched run number or
// any other tag gives nullptr silently.
template <class List>
PRunData* Lookup(List& list, unsigned int index, PRunListCollection::EDataSwitch tag, const char* text)
{
  if (tag == PRunListCollection::kIndex) {
    if (index >= list.size()) {
      std::cerr << "\n" << text << index << " out of bounds\n";
      return nullptr;
    }
    list[index]->CalcTheory();
    return list[index]->GetData();
  }
  if (tag == PRunListCollection::kRunNo) {
    // The first model with this run number wins, and later ones with the same number are not
    // reached.
    for (auto& run : list) {
      if (run->GetRunNo() == index)
        return run->GetData();
    }
  }
  return nullptr;
}

// The printed interval is half open: with n = 3 the valid indices are 0, 1 and 2.
void OutOfRange(const char* text, unsigned int idx, unsigned int n)
{
  std::cerr << text << idx << " is out of range [0.." << n << "[\n\n";
}

// The position of the list of a fit type in the list order; -1 for none.
int ListOfFitType(int fitType)
{
  // The numbers must follow the order in which ForEachList visits the lists, because PrepareOrder
  // numbers them by that order. Types 4 and 5 trade places: type 5 is list 4 and type 4 is list 5.
  switch (fitType) {
  case 0:
    return 0;
  case 1:
    return 1;
  case 2:
    return 2;
  case 3:
    return 3;
  case 5:
    return 4;
  case 4:
    return 5;
  case 8:
    return 6;
  default:
    return -1;
  }
}

// Comparing the bit patterns is stricter than == for zeros, since 0.0 and -0.0 differ here, and it
// lets a NaN match an identical NaN. A kept value is thus reused only for exactly the same input.
bool SameBits(double a, double b)
{
  std::uint64_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

// Keep and FindKept both read parameters through this function, so an index past the end of the
// vector yields the same key value, 0, on storing and on comparing.
double ParamOrZero(const PDoubleVector& par, unsigned int i)
{
  return i < par.size() ? par[i] : 0.0;
}

} // namespace

PRunListCollection::PRunListCollection(PYflHandler* yflHandler, PRunDataHandler* dataHandler, bool theoAsData,
                                       std::shared_ptr<const PThreadPolicy> threads)
    : fThreadPolicy(threads ? std::move(threads) : std::make_shared<const PThreadPolicy>()), fTheoAsData(theoAsData),
      fYflHandler(yflHandler), fDataHandler(dataHandler)
{
  // The effective fit type of every RUN block and its position among the
  // blocks of that type, counted once.
  if (fYflHandler == nullptr)
    return;
  const PYflRunList& runs = *fYflHandler->GetYflRunList();
  const int globalType = fYflHandler->GetYflGlobal()->GetFitType();
  // Running number per fit type. A type seen for the first time starts at 0, because the map
  // creates its counter zeroed.
  std::map<int, unsigned int> count;
  for (const PYflRunBlock& run : runs) {
    // A block type of -1 means that the block takes the type of the global section.
    const int type = run.GetFitType() == -1 ? globalType : run.GetFitType();
    // With global type 2 and block types -1, 0, 2 the entries become (2,0), (0,0), (2,1): the
    // third block is the second model of type 2.
    fPositions.emplace_back(type, count[type]++);
  }
}

// The visiting order is part of the contract, as fListStart and ListOfFitType count lists by it.
// The lists are const here, but the models behind their pointers can still be changed, which the
// setters rely on.
template <class Fn> void PRunListCollection::ForEachList(Fn fn) const
{
  fn(fSingleHistoRuns);
  fn(fSingleHistoRRFRuns);
  fn(fAsymmetryRuns);
  fn(fAsymmetryRRFRuns);
  fn(fAsymmetryBNMRRuns);
  fn(fMuMinusRuns);
  fn(fNonXeloRuns);
}

// Self is a template parameter so that const and non-const callers share one switch. The function
// passed in is compiled for all seven list types and must return bool. An unknown fit type gives
// false without calling it.
template <class Self, class Fn> bool PRunListCollection::WithList(Self& self, int fitType, Fn fn)
{
  switch (fitType) {
  case 0:
    return fn(self.fSingleHistoRuns);
  case 1:
    return fn(self.fSingleHistoRRFRuns);
  case 2:
    return fn(self.fAsymmetryRuns);
  case 3:
    return fn(self.fAsymmetryRRFRuns);
  case 4:
    return fn(self.fMuMinusRuns);
  case 5:
    return fn(self.fAsymmetryBNMRRuns);
  case 8:
    return fn(self.fNonXeloRuns);
  default:
    return false;
  }
}

// False when the list is shorter than the position, which happens when the block is known from the
// input but no model was added for it.
template <class Fn> bool PRunListCollection::AtPosition(int fitType, unsigned int pos, Fn fn) const
{
  auto at = [&](const auto& list) {
    if (pos >= list.size())
      return false;
    fn(*list[pos]);
    return true;
  };
  return WithList(*this, fitType, at);
}

// Only an index outside the RUN blocks prints the message. A block without a model returns false
// silently, and the caller's preset result stays.
template <class Fn> bool PRunListCollection::AtRunBlock(unsigned int idx, const char* query, Fn fn) const
{
  int type = -1;
  unsigned int pos = 0;
  if (!RunPosition(idx, type, pos)) {
    OutOfRange(query, idx, fYflHandler ? fYflHandler->GetNoOfRuns() : 0);
    return false;
  }
  return AtPosition(type, pos, fn);
}

// Each model gets its CleanUp call while it still exists, and only then is its list emptied.
PRunListCollection::~PRunListCollection()
{
  auto clear = [](auto& list) {
    for (auto& r : list)
      r->CleanUp();
    list.clear();
  };
  clear(fSingleHistoRuns);
  clear(fSingleHistoRRFRuns);
  clear(fAsymmetryRuns);
  clear(fAsymmetryRRFRuns);
  clear(fAsymmetryBNMRRuns);
  clear(fMuMinusRuns);
  clear(fNonXeloRuns);
}

// The new model goes to the end of the list of its type, whereas fPositions was counted over all
// blocks beforehand. The two agree only if the blocks of a type are added in file order with none
// left out.
bool PRunListCollection::Add(int runNo, EPXeloHandleTag tag)
{
  if (fYflHandler == nullptr || runNo < 0 || static_cast<unsigned int>(runNo) >= fYflHandler->GetNoOfRuns())
    return false;
  const unsigned int idx = static_cast<unsigned int>(runNo);
  int fitType = (*fYflHandler->GetYflRunList())[idx].GetFitType();
  if (fitType == -1)
    fitType = fYflHandler->GetYflGlobal()->GetFitType();

  // The flat order holds raw pointers and one cache per model, so it has to be rebuilt before the
  // next evaluation.
  fOrderValid = false;
  auto add = [&](auto& list) {
    using Model = typename std::decay_t<decltype(list)>::value_type::element_type;
    // The model class is taken from the element type of the list, so one lambda builds every kind.
    // The model is stored before its validity is known, and an invalid one keeps its place so that
    // later positions do not shift.
    list.push_back(std::make_unique<Model>(fYflHandler, fDataHandler, idx, tag, fTheoAsData));
    list.back()->SetThreadPolicy(fThreadPolicy);
    return list.back()->IsValid();
  };
  return WithList(*this, fitType, add);
}

// A null policy is ignored, which keeps fThreadPolicy non-null as the constructor set it up.
// Evaluations use the pointer without a check.
void PRunListCollection::SetThreadPolicy(std::shared_ptr<const PThreadPolicy> threads)
{
  if (!threads)
    return;
  fThreadPolicy = std::move(threads);
  ForEachList([&](const auto& list) {
    for (const auto& r : list)
      r->SetThreadPolicy(fThreadPolicy);
  });
}

// Kept values are not dropped here. Whether one may still be used after a change of range is
// decided by the state stamp that FindKept compares.
void PRunListCollection::SetFitRange(PDoublePairVector fitRange)
{
  ForEachList([&](const auto& list) {
    for (const auto& r : list) {
      r->SetFitRange(fitRange);
      // recounts the fitted bins (x/y models count on every call)
      if constexpr (!std::is_same_v<std::decay_t<decltype(*r)>, PRunNonXelo>)
        r->GetNoOfFitBins();
    }
  });
}

// The fit bins follow the new range at once, as for a range in time (the
// sums use the bins).
void PRunListCollection::SetFitRange(std::string fitRange)
{
  ForEachList([&](const auto& list) {
    for (const auto& r : list) {
      r->SetFitRangeBin(fitRange);
      if constexpr (!std::is_same_v<std::decay_t<decltype(*r)>, PRunNonXelo>)
        r->GetNoOfFitBins();
    }
  });
}

// Lays all models out in one row, list after list, and gives each its cache and result slots. It
// does nothing until Add marks the order as stale again.
void PRunListCollection::PrepareOrder()
{
  if (fOrderValid)
    return;
  fOrder.clear();
  fOrderList.clear();
  fListStart.clear();
  int list = 0;
  ForEachList([&](const auto& models) {
    // Records where each list begins, also for empty ones: list sizes 2, 0, 3 give the starts 0,
    // 2, 2. OrderOf needs an entry for every list to find its end.
    fListStart.push_back(fOrder.size());
    for (const auto& m : models) {
      fOrder.push_back(m.get());
      fOrderList.push_back(list);
    }
    ++list;
  });
  // Caches are tied to a place in the order, so a rebuild starts them afresh and loses the values
  // kept so far.
  fCache.assign(fOrder.size(), PRunCache());
  for (size_t r = 0; r < fOrder.size(); ++r) {
    PRunCache& c = fCache[r];
    c.params = fOrder[r]->UsedParameters();
    // A model whose value depends on more than its parameters is excluded from reuse in both
    // FindKept and Keep.
    c.keep = fOrder[r]->DependsOnParamsOnly();
    // One flat array holds the keys of all slots. Slot e starts at e times the number of used
    // parameters, so with 3 parameters slot 2 covers elements 6 to 8.
    c.keys.assign(kKept * c.params.size(), 0.0);
  }
  fValue.assign(fOrder.size(), 0.0);
  fState.assign(fOrder.size(), kNotAsked);
  fOrderValid = true;
}

// Turns a RUN block index into a place in the flat order. The result is -1 while the order is
// stale, for an unknown block or fit type, and for a block without a model.
long PRunListCollection::OrderOf(unsigned int idx) const
{
  int type = -1;
  unsigned int pos = 0;
  if (!fOrderValid || !RunPosition(idx, type, pos))
    return -1;
  const int list = ListOfFitType(type);
  if (list < 0)
    return -1;
  const size_t start = fListStart[static_cast<size_t>(list)];
  // The list ends where the next one starts, and the last list ends with the whole order.
  const size_t end =
      static_cast<size_t>(list) + 1 < fListStart.size() ? fListStart[static_cast<size_t>(list) + 1] : fOrder.size();
  // Without this bound a missing model would be answered with one of the next list: with start 2,
  // end 5 and position 3 the sum is 5, so the answer is -1.
  return start + pos < end ? static_cast<long>(start + pos) : -1;
}

// Returns the slot whose statistic, state stamp and used parameters all match, or -1. Parameters
// that the model does not use are not compared, so changing them alone still finds the kept value.
int PRunListCollection::FindKept(size_t r, const PDoubleVector& par, PRunBase::EStatistic what) const
{
  const PRunCache& c = fCache[r];
  if (!fCacheOn || !c.keep || par.size() != fCacheParSize)
    return -1;
  const unsigned long stamp = fOrder[r]->GetStateStamp();
  const size_t n = c.params.size();
  for (unsigned int e = 0; e < kKept; ++e) {
    const PKeptEntry& k = c.entries[e];
    if (k.what != static_cast<int>(what) || k.stamp != stamp)
      continue;
    const double* key = c.keys.data() + e * n;
    size_t i = 0;
    // The scan stops at the first difference. A model that uses no parameters leaves i equal to n
    // at once and matches on statistic and stamp alone.
    while (i < n && SameBits(key[i], ParamOrZero(par, c.params[i])))
      ++i;
    if (i == n)
      return static_cast<int>(e);
  }
  return -1;
}

// Stores a value in the first free slot, or else in the one unused for the longest time.
void PRunListCollection::Keep(size_t r, const PDoubleVector& par, PRunBase::EStatistic what, double value)
{
  PRunCache& c = fCache[r];
  if (!fCacheOn || !c.keep)
    return;
  unsigned int e = 0;
  // A slot with what equal to -1 is free and ends the search as soon as it is chosen. If all are
  // taken, the smallest used clock wins: for clocks 7, 3, 5 slot 1 is overwritten. On equal clocks
  // the earlier slot is taken.
  for (unsigned int i = 1; i < kKept && c.entries[e].what != -1; ++i)
    if (c.entries[i].what == -1 || c.entries[i].used < c.entries[e].used)
      e = i;
  PKeptEntry& k = c.entries[e];
  k.what = static_cast<int>(what);
  // The stamp is read after the model was evaluated, so it describes the state the model is in
  // when its value is stored.
  k.stamp = fOrder[r]->GetStateStamp();
  k.used = fClock;
  k.value = value;
  double* key = c.keys.data() + e * c.params.size();
  for (size_t i = 0; i < c.params.size(); ++i)
    key[i] = ParamOrZero(par, c.params[i]);
}

// Looks up a value without evaluating anything. The used clock is left alone, so such queries do
// not prolong the life of an entry, and value is untouched when the result is false.
bool PRunListCollection::KeptValue(unsigned int idx, const PDoubleVector& par, PRunBase::EStatistic what,
                                   double& value) const
{
  const long r = OrderOf(idx);
  if (r < 0)
    return false;
  const int e = FindKept(static_cast<size_t>(r), par, what);
  if (e < 0)
    return false;
  value = fCache[static_cast<size_t>(r)].entries[e].value;
  return true;
}

// Only the entries are reset. The key arrays keep their size and are overwritten slot by slot in
// Keep.
void PRunListCollection::ForgetKept()
{
  for (PRunCache& c : fCache)
    for (PKeptEntry& k : c.entries)
      k = PKeptEntry();
}

// Values are dropped in both directions, so switching the cache back on starts with empty slots.
void PRunListCollection::SetRunCache(bool on)
{
  fCacheOn = on;
  ForgetKept();
}

// Works in three passes: a serial one that reuses kept values or prepares each model and cuts its
// sum into blocks, a parallel one over all blocks, and a serial one that joins them. Results are
// left in fValue. A negative onlyList selects all lists.
void PRunListCollection::EvaluateModels(const PDoubleVector& par, PRunBase::EStatistic what, int onlyList)
{
  PrepareOrder();
  // Missing parameters enter the keys as 0, so a shorter vector could match the key of a longer
  // one that holds a real 0. Entries from a different vector length are therefore dropped.
  if (par.size() != fCacheParSize) {
    ForgetKept();
    fCacheParSize = par.size();
  }
  // The clock advances once per call, so every entry found or stored in this call counts as newer
  // than all entries last used before it.
  ++fClock;
  fTasks.clear();
  bool threadSafe = true;
  size_t points = 0;
  // the serial step of every model that has no kept value, and its blocks
  for (size_t r = 0; r < fOrder.size(); ++r) {
    fState[r] = kNotAsked;
    // A model left out keeps its earlier fValue, so a caller that asks for one list must read the
    // results of that list only.
    if (onlyList >= 0 && fOrderList[r] != onlyList)
      continue;
    const int kept = FindKept(r, par, what);
    if (kept >= 0) {
      PKeptEntry& k = fCache[r].entries[kept];
      k.used = fClock;
      fValue[r] = k.value;
      fState[r] = kFromKept;
      ++fRunsKept;
      continue;
    }
    PRunBase* run = fOrder[r];
    ++fRunEvaluations;
    // False means that there is no sum to run, and the result is then taken from GetFixedValue in
    // the last pass.
    const bool summed = run->BeginSum(par, what);
    fState[r] = summed ? kSummed : kFixed;
    if (!summed)
      continue;
    // All blocks share one parallel run, so a single model that is not thread safe puts the whole
    // evaluation on one thread.
    threadSafe = threadSafe && run->IsSumThreadSafe();
    const int start = run->GetSumStart(), end = run->GetSumEnd();
    points += static_cast<size_t>(std::max(0, end - start));
    // The last block is cut at the end of the range. If a block were 1000 points, the range 100 to
    // 2350 would give 100..1100, 1100..2100 and 2100..2350. An empty range adds no task.
    for (int from = start; from < end; from += PRunBase::kSumBlock)
      fTasks.push_back({run, from, std::min(end, from + PRunBase::kSumBlock)});
  }
  // One result slot per task lets the threads write without locking, since no two tasks share an
  // element. It must have its full size before the threads start.
  fBlockSums.resize(fTasks.size());
  // The 4096 points are counted over all models together, so many small runs can still be worth
  // several threads.
  const int threads = threadSafe && points >= 4096 ? fThreadPolicy->GetSumThreads() : 1;
  fThreadPolicy->ParallelBlocks(static_cast<int>(fTasks.size()), threads, [this](int k) {
    const PBlockTask& t = fTasks[static_cast<size_t>(k)];
    fBlockSums[static_cast<size_t>(k)] = t.run->SumBlock(t.from, t.to);
  });

  // per model its blocks in order; the new values kept
  size_t task = 0;
  // The blocks do not depend on the number of threads and are added here in a fixed order, so
  // neither thread count nor timing changes the rounding of the total.
  for (size_t r = 0; r < fOrder.size(); ++r) {
    if (fState[r] != kSummed && fState[r] != kFixed)
      continue;
    PRunBase* run = fOrder[r];
    double value = run->GetFixedValue();
    if (fState[r] == kSummed) {
      double blocks = 0.0;
      // Tasks were queued in model order, so one index walking forward is enough: each model takes
      // the tasks that carry its own pointer and leaves task at the first one of the next model.
      for (; task < fTasks.size() && fTasks[task].run == run; ++task)
        blocks += fBlockSums[task];
      // A model with an empty range has no tasks and gets 0 without its scale being asked for.
      value = run->GetSumEnd() > run->GetSumStart() ? run->GetSumScale() * blocks : 0.0;
    }
    fValue[r] = value;
    Keep(r, par, what, value);
  }
}

// Gives the total of all models for one set of parameters, which is also passed to the observer if
// one is set, even when every value came from the cache.
double PRunListCollection::Evaluate(const PDoubleVector& par, bool chisq)
{
  EvaluateModels(par, chisq ? PRunBase::kChisq : PRunBase::kMaxLH, -1);
  // per list its models, then the lists
  double total = 0.0, listSum = 0.0;
  for (size_t r = 0; r < fOrder.size(); ++r) {
    listSum += fValue[r];
    // A list is closed at its last model. Values 1 and 2 in one list and 4 in the next give the
    // subtotals 3 and 4, then 7. Adding subtotals instead of one running sum fixes the order of
    // rounding.
    if (r + 1 == fOrder.size() || fOrderList[r + 1] != fOrderList[r]) {
      total += listSum;
      listSum = 0.0;
    }
  }
  if (fObserver)
    fObserver(par, total);
  return total;
}

// Evaluates only the models of fit type 0, but fills perRunBlock with one entry per RUN block so
// that it can be indexed like the blocks. For block types 0, 2, 0 the middle entry is 0. The
// observer is not called.
double PRunListCollection::EvaluateExpected(const PDoubleVector& par, bool chisq, PDoubleVector& perRunBlock)
{
  EvaluateModels(par, chisq ? PRunBase::kChisqExpected : PRunBase::kMaxLHExpected, ListOfFitType(0));
  perRunBlock.clear();
  double total = 0.0;
  for (unsigned int k = 0; k < fPositions.size(); ++k) {
    // Checking the type first matters, because fValue of the models outside the evaluated list may
    // be left over from an earlier call.
    const long r = fPositions[k].first == 0 ? OrderOf(k) : -1;
    const double v = r >= 0 ? fValue[static_cast<size_t>(r)] : 0.0;
    perRunBlock.push_back(v);
    total += v;
  }
  return total;
}

// This and the following chi-square getters cover one fit type each. They calculate afresh and
// leave the cache and the observer alone.
double PRunListCollection::GetSingleHistoChisq(const PDoubleVector& par) const
{
  return SumChisq(fSingleHistoRuns, par);
}
double PRunListCollection::GetSingleHistoRRFChisq(const PDoubleVector& par) const
{
  return SumChisq(fSingleHistoRRFRuns, par);
}
double PRunListCollection::GetAsymmetryChisq(const PDoubleVector& par) const
{
  return SumChisq(fAsymmetryRuns, par);
}
double PRunListCollection::GetAsymmetryRRFChisq(const PDoubleVector& par) const
{
  return SumChisq(fAsymmetryRRFRuns, par);
}
double PRunListCollection::GetAsymmetryBNMRChisq(const PDoubleVector& par) const
{
  return SumChisq(fAsymmetryBNMRRuns, par);
}
double PRunListCollection::GetMuMinusChisq(const PDoubleVector& par) const
{
  return SumChisq(fMuMinusRuns, par);
}
double PRunListCollection::GetNonXeloChisq(const PDoubleVector& par) const
{
  return SumChisq(fNonXeloRuns, par);
}

// The likelihood getters ask every model of their list, whatever its type, unlike the per-block
// queries below, which answer for single histograms only.
double PRunListCollection::GetSingleHistoMaximumLikelihood(const PDoubleVector& par) const
{
  return SumMaxLH(fSingleHistoRuns, par);
}
double PRunListCollection::GetSingleHistoRRFMaximumLikelihood(const PDoubleVector& par) const
{
  return SumMaxLH(fSingleHistoRRFRuns, par);
}
double PRunListCollection::GetAsymmetryMaximumLikelihood(const PDoubleVector& par) const
{
  return SumMaxLH(fAsymmetryRuns, par);
}
double PRunListCollection::GetAsymmetryRRFMaximumLikelihood(const PDoubleVector& par) const
{
  return SumMaxLH(fAsymmetryRRFRuns, par);
}
double PRunListCollection::GetAsymmetryBNMRMaximumLikelihood(const PDoubleVector& par) const
{
  return SumMaxLH(fAsymmetryBNMRRuns, par);
}
double PRunListCollection::GetMuMinusMaximumLikelihood(const PDoubleVector& par) const
{
  return SumMaxLH(fMuMinusRuns, par);
}
double PRunListCollection::GetNonXeloMaximumLikelihood(const PDoubleVector& par) const
{
  return SumMaxLH(fNonXeloRuns, par);
}

// Knows every RUN block of the input, whether or not a model was added for it. The outputs are
// left unchanged when the index is too large.
bool PRunListCollection::RunPosition(unsigned int idx, int& fitType, unsigned int& pos) const
{
  if (idx >= fPositions.size())
    return false;
  fitType = fPositions[idx].first;
  pos = fPositions[idx].second;
  return true;
}

// A value kept by the last evaluations is preferred; otherwise the model calculates it now and the
// result is not stored. The answer is 0 when no model belongs to the index.
double PRunListCollection::GetSingleRunChisq(const PDoubleVector& par, unsigned int idx) const
{
  double v = 0.0;
  if (KeptValue(idx, par, PRunBase::kChisq, v))
    return v;
  AtRunBlock(
      idx, ">> PRunListCollection::GetSingleRunChisq() **ERROR** idx=", [&](auto& run) { v = run.CalcChiSquare(par); });
  return v;
}

double PRunListCollection::GetSingleRunChisqExpected(const PDoubleVector& par, unsigned int idx) const
{
  double v = 0.0;
  if (KeptValue(idx, par, PRunBase::kChisqExpected, v))
    return v;
  AtRunBlock(idx, ">> PRunListCollection::GetSingleRunChisqExpected() **ERROR** idx=", [&](auto& run) {
    v = run.CalcChiSquareExpected(par);
  });
  return v;
}

// Maximum likelihood per RUN block: single-histogram blocks only.
double PRunListCollection::GetSingleRunMaximumLikelihood(const PDoubleVector& par, unsigned int idx) const
{
  double v = 0.0;
  int type = -1;
  unsigned int pos = 0;
  // The evaluation keeps likelihood values for models of all types. Without the type check a block
  // of another type would return its kept value after a fit, but 0 when nothing is kept.
  if (RunPosition(idx, type, pos) && type == 0 && KeptValue(idx, par, PRunBase::kMaxLH, v))
    return v;
  AtRunBlock(idx, ">> PRunListCollection::GetSingleRunMaximumLikelihood() **ERROR** idx=", [&](auto& run) {
    // The lambda is compiled for every model class, and the branch exists only for
    // PRunSingleHisto. For all others, the rotating-frame single histogram included, v stays 0.
    if constexpr (std::is_same_v<std::decay_t<decltype(run)>, PRunSingleHisto>)
      v = run.CalcMaxLikelihood(par);
  });
  return v;
}

double PRunListCollection::GetSingleRunMaximumLikelihoodExpected(const PDoubleVector& par, unsigned int idx) const
{
  double v = 0.0;
  int type = -1;
  unsigned int pos = 0;
  // Same type check as for the plain likelihood, so the result for other types does not depend on
  // the cache.
  if (RunPosition(idx, type, pos) && type == 0 && KeptValue(idx, par, PRunBase::kMaxLHExpected, v))
    return v;
  AtRunBlock(idx, ">> PRunListCollection::GetSingleRunMaximumLikelihoodExpected() **ERROR** idx=", [&](auto& run) {
    if constexpr (std::is_same_v<std::decay_t<decltype(run)>, PRunSingleHisto>)
      v = run.CalcMaxLikelihoodExpected(par);
  });
  return v;
}

unsigned int PRunListCollection::GetNoOfBinsFitted(unsigned int idx) const
{
  unsigned int n = 0;
  AtRunBlock(idx,
             ">> PRunListCollection::GetNoOfBinsFitted() **ERROR** idx=", [&](auto& run) { n = run.GetNoOfFitBins(); });
  return n;
}

// Counts models, not RUN blocks, so a block that was not added contributes nothing.
unsigned int PRunListCollection::GetTotalNoOfBinsFitted() const
{
  unsigned int n = 0;
  ForEachList([&](const auto& list) {
    for (const auto& r : list)
      n += r->GetNoOfFitBins();
  });
  return n;
}

PRunData* PRunListCollection::GetSingleHisto(unsigned int index, EDataSwitch tag)
{
  return Lookup(fSingleHistoRuns, index, tag, ">> PRunListCollection::GetSingleHisto(): **ERROR** index = ");
}

PRunData* PRunListCollection::GetSingleHistoRRF(unsigned int index, EDataSwitch tag)
{
  return Lookup(fSingleHistoRRFRuns, index, tag, ">> PRunListCollection::GetSingleHistoRRF(): **ERROR** index = ");
}

PRunData* PRunListCollection::GetAsymmetry(unsigned int index, EDataSwitch tag)
{
  return Lookup(fAsymmetryRuns, index, tag, ">> PRunListCollection::GetAsymmetry(): **ERROR** index = ");
}

PRunData* PRunListCollection::GetAsymmetryRRF(unsigned int index, EDataSwitch tag)
{
  return Lookup(fAsymmetryRRFRuns, index, tag, ">> PRunListCollection::GetAsymmetryRRF(): **ERROR** index = ");
}

PRunData* PRunListCollection::GetAsymmetryBNMR(unsigned int index, EDataSwitch tag)
{
  return Lookup(fAsymmetryBNMRRuns, index, tag, ">> PRunListCollection::GetAsymmetryBNMR(): **ERROR** index = ");
}

PRunData* PRunListCollection::GetMuMinus(unsigned int index, EDataSwitch tag)
{
  return Lookup(fMuMinusRuns, index, tag, ">> PRunListCollection::GetMuMinus(): **ERROR** index = ");
}

// By position the x/y data are not handed out: their points have x values,
// not a time grid, and the dumps (the only callers by position) write times.
PRunData* PRunListCollection::GetNonXelo(unsigned int index, EDataSwitch tag)
{
  // An index within bounds also gives nullptr, but without a message.
  if (tag == kIndex) {
    if (index >= fNonXeloRuns.size())
      std::cerr << "\n>> PRunListCollection::GetNonXelo(): **ERROR** index = " << index << " out of bounds\n";
    return nullptr;
  }
  return Lookup(fNonXeloRuns, index, tag, ">> PRunListCollection::GetNonXelo(): **ERROR** index = ");
}

// Common guard of the header getters below: a missing data handler is reported in the same way as
// an unknown run name.
const PRawRunData* PRunListCollection::Raw(const std::string& runName) const
{
  return fDataHandler != nullptr ? fDataHandler->GetRunData(runName) : nullptr;
}

const PDoublePairVector* PRunListCollection::GetTemp(const std::string& runName) const
{
  const PRawRunData* raw = Raw(runName);
  return raw != nullptr ? raw->GetTemperature() : nullptr;
}

double PRunListCollection::GetField(const std::string& runName) const
{
  const PRawRunData* raw = Raw(runName);
  return raw != nullptr ? raw->GetField() : PXELO_UNDEFINED;
}

double PRunListCollection::GetEnergy(const std::string& runName) const
{
  const PRawRunData* raw = Raw(runName);
  return raw != nullptr ? raw->GetEnergy() : PXELO_UNDEFINED;
}

// The text belongs to the raw data, so the pointer must not be used after that string has changed
// or gone.
const char* PRunListCollection::GetSetup(const std::string& runName) const
{
  const PRawRunData* raw = Raw(runName);
  return raw != nullptr ? raw->GetSetup()->c_str() : nullptr;
}

// ASCII files: the first (x) or second (y) label; otherwise the label of
// the column that the x/y model of RUN block idx reads.
const char* PRunListCollection::AxisTitle(const std::string& runName, unsigned int idx, bool x) const
{
  const PRawRunData* raw = Raw(runName);
  if (raw == nullptr)
    return nullptr;
  const PNonXeloRawRunData* xy = raw->GetDataNonXelo();
  const PStringVector& labels = *xy->GetLabels();
  size_t col = x ? 0 : 1;
  // For other sources the columns are chosen per model, so the model of the RUN block has to be
  // found first. Without one there is no title.
  if (!xy->FromAscii()) {
    PRunNonXelo* model = nullptr;
    for (const auto& r : fNonXeloRuns) {
      if (r->GetRunNo() == idx) {
        model = r.get();
        break;
      }
    }
    if (model == nullptr)
      return nullptr;
    col = x ? model->GetXIndex() : model->GetYIndex();
  }
  // A column without a label gives nullptr instead of a read past the end.
  return col < labels.size() ? labels[col].c_str() : nullptr;
}

const char* PRunListCollection::GetXAxisTitle(const std::string& runName, unsigned int idx) const
{
  return AxisTitle(runName, idx, true);
}

const char* PRunListCollection::GetYAxisTitle(const std::string& runName, unsigned int idx) const
{
  return AxisTitle(runName, idx, false);
}
