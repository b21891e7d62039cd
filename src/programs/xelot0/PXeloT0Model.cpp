/*
 * Decides which canvases a RUN block gets and computes, without a display, what they show.
 * XeloT0Plan turns the block into ordered steps, XeloT0FillRecord loads one step into a record
 * that is reused, and XeloT0Histogram turns that record into counts and a title. Steps have to be
 * filled in plan order: the first step of a detector's pass clears the record, and range steps
 * come last because they copy the t0s the block holds by then. The bin, channel and zoom functions
 * are plain arithmetic without state.
 */
#include "PXeloT0Model.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// A t0 of the fit description or the data file as a channel: truncated,
// negative values (and NaN) 0.
unsigned int ToChannel(double value)
{
  if (!(value > 0.0))
    return 0;
  // The record keeps channels as int, so the cap stops the later cast back from turning a huge
  // value negative; it also keeps the conversion from double within the range where it is defined.
  if (value >= static_cast<double>(std::numeric_limits<int>::max()))
    return static_cast<unsigned int>(std::numeric_limits<int>::max());
  return static_cast<unsigned int>(value);
}

std::string RunTitle(const PRawRunData& raw, const std::string& middle, int runNo)
{
  return *raw.GetRunName() + " : " + middle + ", yfl runNo = " + std::to_string(runNo + 1);
}

// The counts of a histogram the run holds; null when it lacks it.
const PDoubleVector* Counts(PRawRunData& raw, int histoNo)
{
  if (!raw.IsPresent(histoNo))
    return nullptr;
  return raw.GetDataBin(histoNo);
}

} // namespace

int xelot0_getMaxBin(const PDoubleVector* data)
{
  if (data == nullptr || data->empty())
    return -1;
  // {2, 7, 7} gives 1, because the strict comparison keeps the first of equal counts; an all-zero
  // histogram gives 0, as 0 lies above the start value.
  double max = -999.0;
  int bin = -1;
  for (size_t i = 0; i < data->size(); ++i) {
    if ((*data)[i] > max) {
      max = (*data)[i];
      bin = static_cast<int>(i);
    }
  }
  return bin;
}

int XeloT0Index(const PXeloT0Data& record)
{
  const int idx = record.GetHistoNoIdx();
  const int tag = record.GetDetectorTag();
  if (idx < 0 || (tag != PXELOT0_FORWARD && tag != PXELOT0_BACKWARD))
    return -1;
  const int backward = tag == PXELOT0_BACKWARD ? 1 : 0;
  // An asymmetry list alternates forward and backward entries: position 1 of the backward group is
  // entry 2 * 1 + 1 = 3. In a single histogram list, forward position 1 is simply entry 1.
  return (record.IsSingleHisto() ? idx : 2 * idx) + backward;
}

int XeloT0RangeBase(int detectorTag)
{
  if (detectorTag == PXELOT0_FORWARD)
    return 0;
  if (detectorTag == PXELOT0_BACKWARD)
    return 2;
  return -1;
}

PXeloT0Histogram XeloT0Histogram(const PXeloT0Data& record)
{
  PXeloT0Histogram h;
  const int cmd = record.GetCmdTag();
  const bool backward = record.GetDetectorTag() != PXELOT0_FORWARD;
  if (cmd == PXELOT0_GET_T0 || cmd == PXELOT0_GET_T0_DATA_AND_BKG_RANGE) {
    PRawRunData* raw = record.GetRawRunData(record.GetAddRunIdx());
    if (raw == nullptr)
      return h;
    const int idx = record.GetHistoNoIdx();
    const int histoNo = idx < 0 ? -1 : record.GetHistoNo(static_cast<unsigned int>(idx));
    // The title is set before the counts are looked up, so a result that is not valid for want of
    // a histogram still carries it, next to the number and run name for the message.
    h.title = RunTitle(*raw, std::to_string(histoNo) + (backward ? " (b)" : " (f)"), record.GetRunNo());
    const PDoubleVector* counts = Counts(*raw, histoNo);
    if (counts == nullptr) {
      h.missingHistoNo = histoNo;
      h.missingRun = *raw->GetRunName();
      return h;
    }
    h.counts = *counts;
    // Starting from 0 rather than from a negative value leaves the estimate at channel 0 when no
    // count is positive.
    double max = 0.0;
    for (size_t i = 0; i < h.counts.size(); ++i) {
      if (h.counts[i] > max) {
        max = h.counts[i];
        h.t0Estimated = static_cast<int>(i);
      }
    }
    h.valid = true;
    return h;
  }
  if (cmd != PXELOT0_GET_DATA_AND_BKG_RANGE)
    return h;

  PRawRunData* raw0 = record.GetRawRunData(0);
  if (raw0 == nullptr)
    return h;
  h.title = RunTitle(*raw0, backward ? " backward grouped and runs added" : " forward grouped and runs added",
                     record.GetRunNo());
  const unsigned int runs = record.GetRawRunDataSize();
  const unsigned int members = record.GetHistoNoSize();
  // every run and every member must be there (each member's own canvas
  // tested it too, but a sum must not read what is not there)
  std::vector<std::vector<const PDoubleVector*>> counts(runs, std::vector<const PDoubleVector*>(members, nullptr));
  for (unsigned int r = 0; r < runs; ++r) {
    PRawRunData* raw = record.GetRawRunData(static_cast<int>(r));
    if (raw == nullptr)
      return h;
    for (unsigned int j = 0; j < members; ++j) {
      counts[r][j] = Counts(*raw, record.GetHistoNo(j));
      if (counts[r][j] == nullptr) {
        h.missingHistoNo = record.GetHistoNo(j);
        h.missingRun = *raw->GetRunName();
        return h;
      }
    }
  }
  if (members == 0) {
    h.missingHistoNo = -1;
    h.missingRun = *raw0->GetRunName();
    return h;
  }
  // counts[0][0] exists here: raw0 proves at least one run and the check above at least one
  // member. The sum takes the length of this first histogram, so channels of longer ones beyond it
  // are dropped.
  const long n = static_cast<long>(counts[0][0]->size());
  h.counts.assign(static_cast<size_t>(n), 0.0);
  if (runs >= 2 || members >= 2) {
    const unsigned int step = record.IsSingleHisto() ? 1 : 2;
    const unsigned int d = backward ? 1 : 0;
    const long ref = record.GetT0Bin(d);
    for (unsigned int r = 0; r < runs; ++r) {
      for (unsigned int j = 0; j < members; ++j) {
        const unsigned int t0Idx = step * j + d;
        const long t0 = r == 0 ? record.GetT0Bin(t0Idx) : record.GetAddT0Bin(r - 1, t0Idx);
        const PDoubleVector& c = *counts[r][j];
        const long len = static_cast<long>(c.size());
        // With a reference t0 of 100 and a member t0 of 103 the shift is 3: sum channel 100 takes
        // member channel 103, and the last 3 sum channels get nothing from a member of equal
        // length. With a member t0 of 97 the shift is -3 and filling starts at sum channel 3. The
        // two bounds below keep i + shift inside the member.
        const long shift = t0 - ref;
        // channel i takes channel i + shift of the member (channel 0 counts too)
        const long from = std::max(0L, -shift), to = std::min(n, len - shift);
        for (long i = from; i < to; ++i)
          h.counts[static_cast<size_t>(i)] += c[static_cast<size_t>(i + shift)];
      }
    }
  }
  h.valid = true;
  return h;
}

int XeloT0Bin(double x, int nbins)
{
  // The negated test also sends NaN to bin 0, so floor below sees only values that fit. With 100
  // bins, -0.5 falls in bin 1, 99.4 in bin 100 and 99.5 already in 101.
  if (!(x >= -0.5))
    return 0;
  if (x >= nbins - 0.5)
    return nbins + 1;
  return static_cast<int>(std::floor(x + 0.5)) + 1;
}

int XeloT0Channel(double x, int nbins)
{
  if (nbins < 1)
    return 0;
  // Bins count from 1 and channels from 0; the clamp turns the outer bins 0 and n + 1 into
  // channels 0 and n - 1. It needs n of at least 1, hence the test above.
  return std::clamp(XeloT0Bin(x, nbins) - 1, 0, nbins - 1);
}

void XeloT0ZoomRange(int t0LineBin, int estimate, double& lo, double& hi)
{
  const double e = estimate;
  if (t0LineBin < 2) {
    lo = e - 75.0;
    hi = e + 75.0;
    return;
  }
  // Bin b holds channel b - 1. For bin 201 the centre is 200 and the range 125 to 275; an estimate
  // of 100 lies below 125 and moves the left edge to 25, while one of 210 changes nothing.
  const double c = t0LineBin - 1;
  lo = e < c - 75.0 ? e - 75.0 : c - 75.0;
  hi = e > c + 75.0 ? e + 75.0 : c + 75.0;
}

PXeloT0Range XeloT0RangeCounts(const PDoubleVector& counts, int first, int last)
{
  PXeloT0Range r;
  const long n = static_cast<long>(counts.size());
  // With 10 channels, a request for -2 to 3 becomes 0 to 3, and first is reported as 0, so
  // counts[k] still belongs to channel first + k.
  const long a = std::max<long>(first, 0), b = std::min<long>(last, n - 1);
  r.first = static_cast<int>(a);
  if (b < a)
    return r;
  r.counts.assign(counts.begin() + a, counts.begin() + b + 1);
  return r;
}

std::vector<PXeloT0Step> XeloT0Plan(const PYflRunBlock& run, int fitType)
{
  std::vector<PXeloT0Step> plan;
  bool single;
  if (fitType == PXELO_FITTYPE_SINGLE_HISTO || fitType == PXELO_FITTYPE_SINGLE_HISTO_RRF ||
      fitType == PXELO_FITTYPE_MU_MINUS)
    single = true;
  else if (fitType == PXELO_FITTYPE_ASYM || fitType == PXELO_FITTYPE_ASYM_RRF || fitType == PXELO_FITTYPE_BNMR)
    single = false;
  else
    return plan;

  const unsigned int runs = run.GetRunNameSize();
  const PIntVector forward = XeloT0Histograms(run, PXELOT0_FORWARD);
  if (runs == 0 || forward.empty())
    return plan;
  const bool oneRun = runs == 1;
  const bool oneMember = forward.size() == 1;
  // The forward group alone decides the case. That holds for the backward pass too, since
  // XeloT0Histograms cuts the backward group to one member when the forward group has one.
  const bool onlyOne = oneRun && oneMember;

  PXeloT0Step base;
  base.singleHisto = single;
  base.allRuns = !oneRun;
  // the t0 canvases of one detector
  auto pass = [&](int detector, const PIntVector& group) {
    if (group.empty())
      return;
    PXeloT0Step s = base;
    s.detector = detector;
    s.reset = true;
    // The step s is reused for the whole pass: each call overwrites the indices and pushes a copy,
    // and clearing reset afterwards leaves only the first canvas of the pass with it.
    auto add = [&](unsigned int addRunIdx, unsigned int histoNoIdx, const PIntVector& list) {
      s.addRunIdx = addRunIdx;
      s.histoNoIdx = histoNoIdx;
      s.histoNos = list;
      s.itemIdx = oneRun ? 0 : addRunIdx;
      plan.push_back(s);
      s.reset = false;
    };
    // With one run and one histogram there is nothing to sum, so one canvas per detector sets the
    // t0 and the ranges together and no range canvas follows.
    if (onlyOne) {
      s.cmdTag = PXELOT0_GET_T0_DATA_AND_BKG_RANGE;
      add(0, 0, {group[0]});
    } else if (oneMember) {
      for (unsigned int k = 0; k < runs; ++k)
        add(k, 0, {group[0]});
    } else {
      for (unsigned int k = 0; k < runs; ++k)
        for (unsigned int l = 0; l < group.size(); ++l)
          add(k, l, group);
    }
  };
  auto rangeCanvas = [&](int detector, const PIntVector& group) {
    if (group.empty())
      return;
    PXeloT0Step s = base;
    s.range = true;
    s.detector = detector;
    s.cmdTag = PXELOT0_GET_DATA_AND_BKG_RANGE;
    s.histoNos = group;
    plan.push_back(s);
  };

  pass(PXELOT0_FORWARD, forward);
  const PIntVector backward = single ? PIntVector() : XeloT0Histograms(run, PXELOT0_BACKWARD);
  pass(PXELOT0_BACKWARD, backward);
  // Range canvases wait until both detectors have had their t0s set. A single histogram block with
  // one added run and the group {1, 2} gets four t0 canvases, run by run, and then one range
  // canvas, five in all.
  if (!onlyOne) {
    rangeCanvas(PXELOT0_FORWARD, forward);
    rangeCanvas(PXELOT0_BACKWARD, backward);
  }
  return plan;
}

PIntVector XeloT0Histograms(const PYflRunBlock& run, int detector)
{
  PIntVector list;
  if (detector == PXELOT0_FORWARD) {
    for (unsigned int i = 0; i < run.GetForwardHistoNoSize(); ++i)
      list.push_back(run.GetForwardHistoNo(i));
  } else if (detector == PXELOT0_BACKWARD) {
    const size_t n = run.GetForwardHistoNoSize() == 1 ? std::min<size_t>(1, run.GetBackwardHistoNoSize())
                                                      : run.GetBackwardHistoNoSize();
    for (unsigned int i = 0; i < n; ++i)
      list.push_back(run.GetBackwardHistoNo(i));
  }
  return list;
}

void XeloT0FillRecord(const PXeloT0Step& step, unsigned int runNo, const PYflRunBlock& run,
                      const std::vector<PRawRunData*>& runs, PXeloT0Data& record)
{
  // The reset has to come before the setters, which it would otherwise undo. Steps without it keep
  // what they don't set, so a range step still holds the indices of the last t0 canvas, which the
  // sum does not use.
  if (step.reset)
    record.InitData();
  record.SetSingleHisto(step.singleHisto);
  record.SetRunNo(runNo);
  if (step.allRuns || runs.empty())
    record.SetRawRunData(runs);
  else
    record.SetRawRunData({runs[0]});
  record.SetHistoNo(step.histoNos);
  record.SetDetectorTag(static_cast<unsigned int>(step.detector));
  record.SetCmdTag(static_cast<unsigned int>(step.cmdTag));
  if (!step.range) {
    record.SetAddRunIdx(step.addRunIdx);
    record.SetHistoNoIdx(step.histoNoIdx);
    // the data file's t0 of the histogram shown
    PRawRunData* raw = record.GetRawRunData(static_cast<int>(step.addRunIdx));
    const int histoNo = record.GetHistoNo(step.histoNoIdx);
    if (raw != nullptr && raw->IsPresent(histoNo))
      record.SetT0BinData(ToChannel(raw->GetT0Bin(histoNo)));
    return;
  }
  // a range canvas aligns with the t0s as they are now (set by the canvases before)
  for (unsigned int i = 0; i < run.GetT0BinSize(); ++i) {
    record.SetT0Bin(ToChannel(run.GetT0Bin(i)), i);
    for (unsigned int a = 0; a < run.GetAddT0BinEntries(); ++a)
      if (static_cast<int>(i) < run.GetAddT0BinSize(a))
        record.SetAddT0Bin(ToChannel(run.GetAddT0Bin(a, i)), a, i);
  }
}

int XeloT0FitType(const PYflRunBlock& run, const PYflGlobalBlock& global)
{
  // Only -1 passes the question on to the GLOBAL block; any other value of the RUN block wins,
  // even one XeloT0Plan has no canvases for.
  return run.GetFitType() != -1 ? run.GetFitType() : global.GetFitType();
}
