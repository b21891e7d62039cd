/*
 * Turns run data, theory curves and the settings of a PLOT block into the histograms, graphs,
 * labels and export text that a viewer shows. BuildDataSet and BuildNonXeloDataSet make one record
 * per run and also feed a frame range shared by the runs, so they are called run by run with the
 * same frame. BuildDifference then fills the diff member of records that already hold data and
 * theory. The extreme, auto-range and interpolation functions read finished objects, and the text
 * functions format parameters, theory, run info and titles. ExportText collects the visible points
 * of the chosen view into column groups and writes a header and rows, which IsAsciiExport
 * recognises by their first line.
 */
#include "PXeloViewModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>

#include "PAxisRange.h"
#include "PColorRegistry.h"
#include "PYflHandler.h"
#include "StrUtil.h"

namespace
{

// Numbers drawn and exported with a point in any locale.
std::string Format(const char* fmt, double v)
{
  return strutil::FormatC(fmt, v);
}

std::string Fixed(int decimals, double v)
{
  return strutil::FormatC("%.*lf", decimals, v);
}

// NaN and infinity count as not integral, so ParameterLines formats them with the accuracy of the
// parameter and not with one decimal.
bool IsIntegral(double v)
{
  return std::isfinite(v) && v == std::floor(v);
}

// ROOT's TRandom(seed).Integer(n) in spirit: a generator seeded with the
// position, so the same position always gets the same draws.
class SeededDraws
{
public:
  explicit SeededDraws(unsigned int seed) : fGen(seed) {}
  // The generator yields 32 random bits; dividing by 2^32 maps them to [0, 1), so the truncated
  // product lies in 0 to n - 1. Integer(10), for instance, gives 0 to 9.
  unsigned int Integer(unsigned int n) { return static_cast<unsigned int>(fGen() / 4294967296.0 * n); }

private:
  std::mt19937 fGen;
};

// These two plot types start with the fixed y range -0.4 to 0.4 in BuildDataSet, until a y pair of
// the PLOT block replaces it.
bool IsAsymmetryType(int plotType)
{
  return plotType == 2 || plotType == 5;
}

// With markers false the marker attributes keep the defaults of the histogram. The theory is
// styled this way, so that it gets the colour of its run on the line alone.
void SetStyle(rootio::TH1& h, const PXeloRunStyle& s, bool markers)
{
  h.fLineColor = static_cast<short>(s.color);
  if (markers) {
    h.fMarkerColor = static_cast<short>(s.color);
    h.fMarkerSize = 1.0f;
    h.fMarkerStyle = static_cast<short>(s.marker);
  }
}

void SetStyle(rootio::TGraph& g, const PXeloRunStyle& s, bool markers)
{
  g.fLineColor = static_cast<short>(s.color);
  if (markers) {
    g.fMarkerColor = static_cast<short>(s.color);
    g.fMarkerSize = 1.0f;
    g.fMarkerStyle = static_cast<short>(s.marker);
  }
}

// The marker and line parts are separate parameters because a histogram or graph derives from
// both; callers pass the same object twice, once for each base. The om and ol arguments are the
// targets.
void CopyAttributes(const rootio::TAttMarker& m, const rootio::TAttLine& l, rootio::TAttMarker& om,
                    rootio::TAttLine& ol)
{
  om.fMarkerColor = m.fMarkerColor;
  ol.fLineColor = l.fLineColor;
  om.fMarkerSize = m.fMarkerSize;
  om.fMarkerStyle = m.fMarkerStyle;
}

// A first or last index of a fill, bounded by the vector size, with the
// warning of the index kind ("startBin"/"endBin", "data"/"theory").
unsigned int BoundIndex(double idx, size_t size, const char* which, const char* what, const char* range,
                        std::ostream& warn)
{
  // Negative values are caught before the cast at the end, since converting a negative double to
  // an unsigned integer is undefined behaviour in C++.
  if (idx < 0.0) {
    warn << "\n>> PXeloCanvas::HandleDataSet(): **WARNING** found " << which << " " << what << " < 0 for '" << range
         << "', will set it to 0\n"
         << std::endl;
    return 0;
  }
  // The result may equal the size, one past the last element. That suits an exclusive end, and as
  // a start index it makes the fill loop run zero times.
  if (idx >= static_cast<double>(size)) {
    // The cap at the largest 32-bit value keeps the cast for the message within range when the
    // index is huge.
    warn << "\n>> PXeloCanvas::HandleDataSet(): **WARNING** found " << which << " " << what << "="
         << static_cast<unsigned int>(std::min(idx, 4294967295.0)) << " >= " << what << " vector size=" << size
         << " for '" << range << "',\n>> will set it to " << what << " vector size\n"
         << std::endl;
    return static_cast<unsigned int>(size);
  }
  // The fraction is cut off, not rounded: an index of 10.7 becomes 10.
  return static_cast<unsigned int>(idx);
}

} // namespace

//-----------------------------------------------------------------------------
// Plot range
//-----------------------------------------------------------------------------

void PXeloCanvasPlotRange::SetXRange(double xmin, double xmax)
{
  // Swapping keeps fXmin <= fXmax for readers of the range, such as the frame update in
  // BuildNonXeloDataSet, whatever order the PLOT block gave.
  if (xmin > xmax) {
    std::cerr << "\n>> PXeloCanvasPlotRange::SetXRange(): **WARNING** xmin > xmax, will swap them." << std::endl;
    std::swap(xmin, xmax);
  }
  fXmin = xmin;
  fXmax = xmax;
  fXRangePresent = true;
}

void PXeloCanvasPlotRange::SetYRange(double ymin, double ymax)
{
  if (ymin > ymax) {
    std::cerr << "\n>> PXeloCanvasPlotRange::SetYRange(): **WARNING** ymin > ymax, will swap them." << std::endl;
    std::swap(ymin, ymax);
  }
  fYmin = ymin;
  fYmax = ymax;
  fYRangePresent = true;
}

// The first call sets the x range, because the initial limits mean nothing while xPresent is
// false; later calls can widen it but not shrink it. After 0 to 10, taking in -1 to 8 gives -1 to
// 10. The caller passes lo <= hi, as nothing is swapped here.
void PXeloFrameRange::TakeInX(double lo, double hi)
{
  if (!xPresent) {
    xPresent = true;
    xmin = lo;
    xmax = hi;
    return;
  }
  xmin = std::min(xmin, lo);
  xmax = std::max(xmax, hi);
}

// Assigning a fresh record releases this record's hold on its shared histograms and resets its
// fields. The tag is saved first because it has to survive the reset.
void CleanupDataSet(PXeloCanvasDataSet& s)
{
  const unsigned int tag = s.diffFourierTag;
  s = PXeloCanvasDataSet();
  s.diffFourierTag = tag;
}

void CleanupDataSet(PXeloCanvasNonXeloDataSet& s)
{
  const unsigned int tag = s.diffFourierTag;
  s = PXeloCanvasNonXeloDataSet();
  s.diffFourierTag = tag;
}

//-----------------------------------------------------------------------------
// Data sets
//-----------------------------------------------------------------------------

PXeloRunStyle RunStyle(unsigned int plotNo, const PIntVector& markers, const PIntVector& colors)
{
  PXeloRunStyle s;
  // Runs beyond the end of the colour list get a generated colour, and markers are handled the
  // same way but independently, so the two lists may differ in length.
  if (plotNo < colors.size()) {
    s.color = colors[plotNo];
  } else {
    SeededDraws r(plotNo);
    // The three draws are made in the written order, each in 0 to 254. Reordering them would
    // change the colour of a given plot position.
    const int red = int(r.Integer(255)), green = int(r.Integer(255)), blue = int(r.Integer(255));
    s.color = PColorRegistry::Instance().GetColor(red, green, blue);
  }
  if (plotNo < markers.size()) {
    s.marker = markers[plotNo];
  } else {
    // A new generator with the same seed, not the one used for the colour: the marker of a
    // position is then the same whether its colour came from the list or was drawn.
    SeededDraws r(plotNo);
    // Gives a marker style from 20 to 29.
    s.marker = 20 + int(r.Integer(10));
  }
  return s;
}

// Starts from a binning that covers the full data and lets each later range source overwrite
// start, end and bins, so the order of the steps is their precedence: a window per run beats the
// fit range. Both histograms are filled from the resulting window. The pointers in the input are
// dereferenced without a test, so they must be set, and so must the vectors of the run data.
PXeloCanvasDataSet BuildDataSet(const PXeloDataSetInput& in, PXeloFrameRange& frame, std::ostream& warn)
{
  PXeloCanvasDataSet set;
  set.dataRange = std::make_shared<PXeloCanvasPlotRange>();
  const PRunData& d = *in.data;
  const PYflPlotStructure& plot = *in.plot;
  const double dStart = d.GetDataTimeStart(), dStep = d.GetDataTimeStep();
  const double tStart = d.GetTheoryTimeStart(), tStep = d.GetTheoryTimeStep();
  const PDoubleVector& value = *d.GetValue();
  const PDoubleVector& error = *d.GetError();
  const PDoubleVector& theory = *d.GetTheory();
  const size_t n = value.size(), m = theory.size();
  const bool lifetime = in.run->IsLifetimeCorrected();
  // Windows per run need at least two entries and one for this plot position. A run beyond the end
  // of either list keeps the binning of the earlier steps.
  const bool subRanges = plot.fTmin.size() >= 2 && in.plotNo < plot.fTmin.size() && in.plotNo < plot.fTmax.size();
  const bool yPair = !plot.fYmin.empty() && !plot.fYmax.empty();

  // 2. default binning
  double start = dStart - dStep / 2.0;
  double end = start + dStep * double(n);
  int bins = int(n);
  set.dataRange->SetXRange(start, end);
  if (IsAsymmetryType(in.plotType))
    set.dataRange->SetYRange(-0.4, 0.4);
  // 3. no ranges: the frame takes in the run's data
  if (plot.fTmin.empty() && !plot.fUseFitRanges) {
    // The frame grows with each run here, so it ends up covering the longest one.
    frame.TakeInX(start, end);
    if (IsAsymmetryType(in.plotType) || lifetime) {
      frame.yPresent = true;
      frame.ymin = -0.4;
      frame.ymax = 0.4;
    }
  }
  // Only the first y pair is used, for every run. It replaces the frame limits and does not merge
  // with them; min and max are needed because the frame fields, unlike SetYRange, do not swap
  // reversed limits.
  auto applyYPair = [&]() {
    if (!yPair)
      return;
    set.dataRange->SetYRange(plot.fYmin[0], plot.fYmax[0]);
    frame.yPresent = true;
    frame.ymin = std::min(plot.fYmin[0], plot.fYmax[0]);
    frame.ymax = std::max(plot.fYmin[0], plot.fYmax[0]);
  };
  // 4. one range for all runs
  if (plot.fTmin.size() == 1 && !plot.fTmax.empty()) {
    // Here start, end and bins stay as they are: the histogram still holds the whole run and only
    // the displayed range is narrowed. The frame is overwritten, since the same range holds for
    // each run.
    set.dataRange->SetXRange(plot.fTmin[0], plot.fTmax[0]);
    frame.xPresent = true;
    frame.xmin = std::min(plot.fTmin[0], plot.fTmax[0]);
    frame.xmax = std::max(plot.fTmin[0], plot.fTmax[0]);
    applyYPair();
  }
  // bin-aligned binning of a time window on a grid
  auto window = [](double ws, double we, double gStart, double gStep, int& wbins, double& wstart, double& wend) {
    // Snaps the window to the grid so that bin centres stay on grid times; the extra 1 counts both
    // end points. For a window of 1 to 2 on a grid from 0 with step 0.25, wbins is 4 + 1 = 5,
    // wstart is 0.25 * 4 - 0.125 = 0.875 and wend is 0.875 + 5 * 0.25 = 2.125, which puts the
    // centres at 1, 1.25 and so on up to 2.
    wbins = int((we - ws) / gStep) + 1;
    wstart = gStart + gStep * int((ws - gStart) / gStep) - gStep / 2.0;
    wend = wstart + gStep * wbins;
  };
  // 5. the fit range of the run (or of the GLOBAL block)
  double fs = in.run->GetFitRange(0), fe = in.run->GetFitRange(1);
  // Each limit falls back to the GLOBAL block separately, so a run may define one of them and
  // inherit the other.
  if (fs == PXELO_UNDEFINED)
    fs = in.global->GetFitRange(0);
  if (fe == PXELO_UNDEFINED)
    fe = in.global->GetFitRange(1);
  if (plot.fUseFitRanges) {
    // Overwrites the binning of the full run; the data and theory fills below use the same fs and
    // fe to pick their indices.
    window(fs, fe, dStart, dStep, bins, start, end);
    set.dataRange->SetXRange(start, end);
    if (IsAsymmetryType(in.plotType) || lifetime)
      set.dataRange->SetYRange(-0.4, 0.4);
    frame.TakeInX(start, end);
    applyYPair();
  }
  // 6. a window per run
  double ts = 0.0, te = 0.0;
  if (subRanges) {
    ts = plot.fTmin[in.plotNo];
    te = plot.fTmax[in.plotNo];
    // When fit ranges are switched on as well, this replaces their binning, while the frame has by
    // then taken in both windows.
    window(ts, te, dStart, dStep, bins, start, end);
    set.dataRange->SetXRange(start, end);
    frame.TakeInX(start, end);
    applyYPair();
  }

  const std::string& runName = *in.run->GetRunName(0);
  const std::string suffix = std::to_string(in.runNo) + "_" + std::to_string(in.plotNumber);
  const PXeloRunStyle style = RunStyle(in.plotNo, *in.markers, *in.colors);

  // 7./8. the data histogram
  const std::string dataName = runName + "_DataRunNo" + suffix;
  // At least one bin is requested, so a run without data still yields a histogram object and not
  // one with zero bins.
  set.data = std::make_shared<rootio::TH1F>(dataName, dataName, std::max(1, bins), start, end);
  // The index range is half open: first is included, last is not. Without a window it spans the
  // whole vector.
  unsigned int first = 0, last = static_cast<unsigned int>(n);
  const char* range = subRanges ? "sub_ranges" : "use_fit_range";
  if (subRanges || plot.fUseFitRanges) {
    // The same choice as for the binning, with the per-run window ahead of the fit range. If the
    // two disagreed, values would land in bins with the wrong times.
    const double a = subRanges ? ts : fs, b = subRanges ? te : fe;
    first = BoundIndex((a - dStart) / dStep, n, "startBin", "data", range, warn);
    last = BoundIndex((b - dStart) / dStep, n, "endBin", "data", range, warn);
  }
  for (unsigned int i = first; i < last; ++i) {
    // Histogram bins count from 1 and vector indices from 0. In a window starting at index 4,
    // value[4] goes into bin 1.
    const int bin = int(i - first) + 1;
    // The index range and the bin count are computed separately and can differ, for example when
    // an index was clamped; values beyond the last bin are dropped.
    if (bin > set.data->GetNbinsX())
      break;
    set.data->SetBinContent(bin, value[i]);
    // An error vector shorter than the data is accepted, and the missing entries count as zero.
    set.data->SetBinError(bin, i < error.size() ? error[i] : 0.0);
  }
  SetStyle(*set.data, style, true);

  // 10. the theory histogram on its own grid
  double thStart = tStart - tStep / 2.0, thEnd = thStart + tStep * double(m);
  int thBins = int(m);
  if (subRanges)
    window(ts, te, tStart, tStep, thBins, thStart, thEnd);
  else if (plot.fUseFitRanges)
    window(fs, fe, tStart, tStep, thBins, thStart, thEnd);
  const std::string theoName = runName + "_TheoRunNo" + suffix;
  set.theory = std::make_shared<rootio::TH1F>(theoName, theoName, std::max(1, thBins), thStart, thEnd);
  first = 0;
  last = static_cast<unsigned int>(m);
  if (subRanges || plot.fUseFitRanges) {
    const double a = subRanges ? ts : fs, b = subRanges ? te : fe;
    first = BoundIndex((a - dStart) / tStep, m, "startBin", "theory", range, warn);
    last = BoundIndex((b - dStart) / tStep, m, "endBin", "theory", range, warn);
  }
  for (unsigned int i = first; i < last; ++i) {
    const int bin = int(i - first) + 1;
    if (bin > set.theory->GetNbinsX())
      break;
    set.theory->SetBinContent(bin, theory[i]);
  }
  SetStyle(*set.theory, style, false);
  set.diffFourierTag = 0;
  return set;
}

// The counterpart of BuildDataSet for data with explicit x values, which needs no binning: the
// graphs take in every point, and the PLOT block affects only the displayed range. The shared
// frame is updated at the end, once the range of this run is final.
PXeloCanvasNonXeloDataSet BuildNonXeloDataSet(const PXeloDataSetInput& in, PXeloFrameRange& frame)
{
  PXeloCanvasNonXeloDataSet set;
  set.dataRange = std::make_shared<PXeloCanvasPlotRange>();
  const PRunData& d = *in.data;
  const PYflPlotStructure& plot = *in.plot;
  const PDoubleVector& x = *d.GetX();
  const PDoubleVector& value = *d.GetValue();
  const PDoubleVector& error = *d.GetError();
  const PDoubleVector& xTheory = *d.GetXTheory();
  const PDoubleVector& theory = *d.GetTheory();
  const PXeloRunStyle style = RunStyle(in.plotNo, *in.markers, *in.colors);

  // The shorter vector sets the number of points, so that x and value can be indexed together; the
  // theory below is treated alike.
  const size_t n = std::min(x.size(), value.size());
  // no name of their own: ROOT's default graph name
  set.data = std::make_shared<rootio::TGraphErrors>();
  set.data->SetNameTitle("Graph", "Graph");
  for (size_t i = 0; i < n; ++i) {
    set.data->SetPoint(int(i), x[i], value[i]);
    set.data->SetPointError(int(i), 0.0, i < error.size() ? error[i] : 0.0);
  }
  SetStyle(*set.data, style, true);
  const size_t m = std::min(xTheory.size(), theory.size());
  set.theory = std::make_shared<rootio::TGraphErrors>();
  set.theory->SetNameTitle("Graph", "Graph");
  for (size_t i = 0; i < m; ++i) {
    set.theory->SetPoint(int(i), xTheory[i], theory[i]);
    set.theory->SetPointError(int(i), 0.0, 0.0);
  }
  SetStyle(*set.theory, style, false);

  // The range of the data with a margin of 2.5 %, for x and for y; the PLOT
  // block's ranges replace what they give.
  double x0 = 0.0, x1 = 1.0, y0 = 0.0, y1 = 1.0;
  // Without points the defaults 0 to 1 remain, which the margin turns into -0.025 to 1.025. For x
  // the first and last points serve as limits, so the values are expected in order, while y is
  // searched.
  if (n > 0) {
    x0 = x[0];
    x1 = x[n - 1];
    y0 = *std::min_element(value.begin(), value.begin() + long(n));
    y1 = *std::max_element(value.begin(), value.begin() + long(n));
  }
  // For x from 0 to 10 the margin is 0.25 on either side, giving -0.25 to 10.25. With descending x
  // the two limits come out reversed and SetXRange swaps them.
  set.dataRange->SetXRange(x0 - 0.025 * (x1 - x0), x1 + 0.025 * (x1 - x0));
  set.dataRange->SetYRange(y0 - 0.025 * (y1 - y0), y1 + 0.025 * (y1 - y0));
  const bool yPair = !plot.fYmin.empty() && !plot.fYmax.empty();
  auto applyYPair = [&]() {
    if (yPair)
      set.dataRange->SetYRange(plot.fYmin[0], plot.fYmax[0]);
  };
  // Of this and the next two blocks, the last one that applies decides the x range, so their order
  // is the precedence: one common range, then fit ranges, then a range per run.
  if (plot.fTmin.size() == 1 && !plot.fTmax.empty()) {
    set.dataRange->SetXRange(plot.fTmin[0], plot.fTmax[0]);
    applyYPair();
  }
  if (plot.fUseFitRanges) {
    set.dataRange->SetXRange(in.run->GetFitRange(0), in.run->GetFitRange(1));
    applyYPair();
  }
  if (plot.fTmin.size() >= 2 && in.plotNo < plot.fTmin.size() && in.plotNo < plot.fTmax.size()) {
    set.dataRange->SetXRange(plot.fTmin[in.plotNo], plot.fTmax[in.plotNo]);
    applyYPair();
  }
  const PXeloCanvasPlotRange& r = *set.dataRange;
  // The first plot position starts the frame afresh, even if it still holds limits from an earlier
  // round; further runs widen it in both directions.
  if (in.plotNo == 0 || !frame.xPresent) {
    frame.xmin = r.GetXmin();
    frame.xmax = r.GetXmax();
    frame.ymin = r.GetYmin();
    frame.ymax = r.GetYmax();
  } else {
    frame.xmin = std::min(frame.xmin, r.GetXmin());
    frame.xmax = std::max(frame.xmax, r.GetXmax());
    frame.ymin = std::min(frame.ymin, r.GetYmin());
    frame.ymax = std::max(frame.ymax, r.GetYmax());
  }
  frame.xPresent = true;
  frame.yPresent = true;
  set.diffFourierTag = 0;
  return set;
}

//-----------------------------------------------------------------------------
// Difference, extremes, interpolation
//-----------------------------------------------------------------------------

double CalculateDiff(double x, double y, const rootio::TH1F* theory)
{
  // Without a theory the data value is returned unchanged. Otherwise the content of the bin
  // holding x is subtracted, without interpolation between bins.
  if (theory == nullptr)
    return y;
  return y - theory->GetBinContent(theory->GetXaxis()->FindBin(x));
}

// Returns the index of the first point at or after x, counting from 0, and the number of points
// when none qualifies. Callers must therefore clamp the result before indexing. The scan is
// meaningful for ascending x.
int FindBin(double x, const rootio::TGraphErrors* graph)
{
  if (graph == nullptr || graph->GetN() == 0)
    return 0;
  const auto& gx = graph->GetX();
  for (int i = 0; i < graph->GetN(); ++i)
    if (gx[size_t(i)] >= x)
      return i;
  return graph->GetN();
}

// Subtracts the first theory point at or after x, which need not be the nearest one. With theory
// points at 0, 1 and 2, an x of 1.2 uses the point at 2; an x of 5 gives index 3, which is clamped
// to 2.
double CalculateDiff(double x, double y, const rootio::TGraphErrors* theory)
{
  if (theory == nullptr || theory->GetN() == 0)
    return y;
  // beyond the last theory point: the last one (there is no point n)
  const int i = std::min(FindBin(x, theory), theory->GetN() - 1);
  return y - theory->GetY()[size_t(i)];
}

void BuildDifference(PXeloCanvasDataList& list)
{
  // The diff of the first record stands for the whole list: once it exists, a repeated call leaves
  // every record untouched. To rebuild after a change of data or theory, the diff of the first
  // record has to be cleared beforehand.
  if (list.empty() || list[0].diff)
    return;
  for (auto& s : list) {
    if (!s.data)
      continue;
    const rootio::TH1F& d = *s.data;
    const std::string name = d.GetName() + "_diff";
    // The binning is taken over from the data, so bin j of the difference has the same centre as
    // bin j of the data, even where the theory has a finer grid.
    s.diff =
        std::make_shared<rootio::TH1F>(name, name, d.GetNbinsX(), d.GetXaxis()->GetXmin(), d.GetXaxis()->GetXmax());
    CopyAttributes(d, d, *s.diff, *s.diff);
    // every bin, the last two included
    for (int j = 1; j <= d.GetNbinsX(); ++j) {
      s.diff->SetBinContent(j, CalculateDiff(d.GetXaxis()->GetBinCenter(j), d.GetBinContent(j), s.theory.get()));
      // The data error is carried over as it is; the theory counts as having none.
      s.diff->SetBinError(j, d.GetBinError(j));
    }
  }
}

void BuildDifference(PXeloCanvasNonXeloDataList& list)
{
  // As for the histograms, the first record decides whether the list has been done.
  if (list.empty() || list[0].diff)
    return;
  for (auto& s : list) {
    if (!s.data)
      continue;
    const rootio::TGraphErrors& d = *s.data;
    s.diff = std::make_shared<rootio::TGraphErrors>();
    s.diff->SetName(d.GetName() + "_diff");
    s.diff->SetTitle(d.GetName() + "_diff");
    CopyAttributes(d, d, *s.diff, *s.diff);
    for (int j = 0; j < d.GetN(); ++j) {
      const double x = d.GetX()[size_t(j)], y = d.GetY()[size_t(j)];
      s.diff->SetPoint(j, x, CalculateDiff(x, y, s.theory.get()));
      // The error vector is checked for length, so a graph with fewer errors than points gets zero
      // for the rest.
      s.diff->SetPointError(j, 0.0, size_t(j) < d.GetEY().size() ? d.GetEY()[size_t(j)] : 0.0);
    }
  }
}

namespace
{

void BinWindow(const rootio::TH1F& h, double xmin, double xmax, int& first, int& last)
{
  const int n = h.GetNbinsX();
  // Equal limits are the convention for "no window" and select all bins. GraphExtreme follows the
  // same convention.
  if (xmin == xmax) {
    first = 1;
    last = n;
    return;
  }
  first = h.GetXaxis()->FindBin(xmin);
  // A limit outside the axis lands in bin 0 or n + 1, which hold no plotted data, so it is
  // replaced by the end of the histogram on its own side.
  if (first < 1 || first > n)
    first = 1;
  last = h.GetXaxis()->FindBin(xmax);
  if (last < 1 || last > n)
    last = n;
}

// The comparison decides between maximum and minimum: better(a, b) is true when a should replace
// b. A null histogram gives 0.0.
template <class Better> double HistoExtreme(const rootio::TH1F* h, double xmin, double xmax, Better better)
{
  if (h == nullptr)
    return 0.0;
  int first, last;
  BinWindow(*h, xmin, xmax, first, last);
  // Starting from a real bin content, not from 0, keeps the result right for data that are
  // entirely negative or entirely positive.
  double r = h->GetBinContent(first);
  for (int b = first; b <= last; ++b)
    if (better(h->GetBinContent(b), r))
      r = h->GetBinContent(b);
  return r;
}

template <class Better> double GraphExtreme(const rootio::TGraphErrors* g, double xmin, double xmax, Better better)
{
  if (g == nullptr || g->GetN() == 0)
    return 0.0;
  const auto& x = g->GetX();
  const auto& y = g->GetY();
  // The first and last x stand for the full span, which presumes points sorted in x.
  if (xmin == xmax) {
    xmin = x.front();
    xmax = x.back();
  }
  double r = y.front();
  for (int i = 0; i < g->GetN(); ++i)
    if (x[size_t(i)] >= xmin && x[size_t(i)] <= xmax && better(y[size_t(i)], r))
      r = y[size_t(i)];
  return r;
}

} // namespace

double GetMaximum(const rootio::TH1F* histo, double xmin, double xmax)
{
  return HistoExtreme(histo, xmin, xmax, [](double a, double b) { return a > b; });
}

double GetMinimum(const rootio::TH1F* histo, double xmin, double xmax)
{
  return HistoExtreme(histo, xmin, xmax, [](double a, double b) { return a < b; });
}

double GetMaximum(const rootio::TGraphErrors* graph, double xmin, double xmax)
{
  return GraphExtreme(graph, xmin, xmax, [](double a, double b) { return a > b; });
}

double GetMinimum(const rootio::TGraphErrors* graph, double xmin, double xmax)
{
  return GraphExtreme(graph, xmin, xmax, [](double a, double b) { return a < b; });
}

namespace
{

// Returns false and leaves ymin and ymax untouched when there are no objects. Otherwise the common
// extremes are widened by 5 % of their distance: values from 0 to 10 give -0.5 to 10.5. The
// overloads of GetMinimum and GetMaximum select the histogram or the graph version.
template <class T>
bool AutoRange(const std::vector<const T*>& objects, double xmin, double xmax, double& ymin, double& ymax)
{
  if (objects.empty())
    return false;
  double lo = GetMinimum(objects[0], xmin, xmax), hi = GetMaximum(objects[0], xmin, xmax);
  for (const T* o : objects) {
    lo = std::min(lo, GetMinimum(o, xmin, xmax));
    hi = std::max(hi, GetMaximum(o, xmin, xmax));
  }
  const double d = 0.05 * std::fabs(hi - lo);
  ymin = lo - d;
  ymax = hi + d;
  return true;
}

} // namespace

bool AutoYRange(const std::vector<const rootio::TH1F*>& histos, double xmin, double xmax, double& ymin, double& ymax)
{
  return AutoRange(histos, xmin, xmax, ymin, ymax);
}

bool AutoYRange(const std::vector<const rootio::TGraphErrors*>& graphs, double xmin, double xmax, double& ymin,
                double& ymax)
{
  return AutoRange(graphs, xmin, xmax, ymin, ymax);
}

double GetInterpolatedValue(const rootio::TH1F* histo, double x)
{
  if (histo == nullptr)
    return 0.0;
  const rootio::TAxis& a = *histo->GetXaxis();
  const int b = a.FindBin(x);
  // Positions in the underflow or overflow bin, and a null histogram, give 0.0.
  if (b < 1 || b > histo->GetNbinsX())
    return 0.0;
  // Picks the bin whose centre lies at or left of x, so that x falls between the centres of b0 and
  // b0 + 1. With centres 1.5 and 2.5 holding 10 and 20, x = 2.2 lies in the second bin but left of
  // its centre, so b0 is the first bin and the result is 10 + 0.7 * 10 = 17.
  const int b0 = x < a.GetBinCenter(b) ? b - 1 : b;
  // the outer halves of the first and the last bin have no neighbour to
  // interpolate with: their own content
  if (b0 < 1)
    return histo->GetBinContent(1);
  if (b0 >= histo->GetNbinsX())
    return histo->GetBinContent(histo->GetNbinsX());
  const int b1 = b0 + 1;
  const double x0 = a.GetBinCenter(b0), x1 = a.GetBinCenter(b1);
  const double c0 = histo->GetBinContent(b0), c1 = histo->GetBinContent(b1);
  return c0 + (x - x0) * (c1 - c0) / (x1 - x0);
}

//-----------------------------------------------------------------------------
// Texts
//-----------------------------------------------------------------------------

unsigned int GetNeededAccuracy(const PYflParamStructure& param)
{
  // A parameter without a step shows the decimals its value needs. 1.25 prints as "1.250000": the
  // point is at position 1 and the last non-zero character at 3, which gives 2. For 3 the last
  // character that is not a zero is the point itself, which gives 0.
  if (param.fStep == 0.0) {
    const std::string s = Format("%lf", param.fValue);
    const size_t point = s.find('.');
    const size_t lastNonZero = s.find_last_not_of('0');
    const size_t p = point == std::string::npos ? 0 : point;
    const size_t acc = lastNonZero == std::string::npos || lastNonZero < p ? 0 : lastNonZero - p;
    return static_cast<unsigned int>(std::min<size_t>(acc, 6));
  }
  // Finds the number of decimals at which the first significant digit of x appears, up to 6. For
  // 0.012 the truncated products are 0, 0 and 1, so the answer is 2.
  auto a = [](double x) {
    for (unsigned int k = 0; k < 6; ++k)
      if (static_cast<long long>(x * std::pow(10.0, k)) != 0)
        return k;
    return 6u;
  };
  unsigned int acc = a(param.fStep);
  if (param.fPosErrorPresent)
    acc = std::max(acc, a(param.fPosError));
  // One digit beyond the first significant one is shown, so a step of 0.012 leads to 3 decimals.
  // With a positive error present, the smaller of the two quantities sets the accuracy.
  return std::min(acc + 1, 6u);
}

std::vector<PXeloPadLine> ParameterLines(const PYflParamList& params)
{
  std::vector<PXeloPadLine> lines;
  const size_t n = params.size();
  // The longest name sets the width of the name column, with two blanks added, so that the values
  // line up in a fixed-width font.
  size_t width = 0;
  for (const auto& p : params)
    width = std::max(width, p.fName.size());
  width += 2;
  // Up to 20 lines keep a fixed spacing of 0.05; more are squeezed to fit the pad, 30 lines for
  // instance to 1/31 each. TheoryLines uses the same rule.
  const double d = n <= 20 ? 0.05 : 1.0 / double(n + 1);
  for (size_t i = 0; i < n; ++i) {
    const PYflParamStructure& p = params[i];
    const int acc = int(GetNeededAccuracy(p));
    // Whole numbers get a single decimal, so 5 appears as "5.0" whatever the accuracy.
    auto number = [&](double v) { return IsIntegral(v) ? Fixed(1, v) : Fixed(acc, v); };
    // The second blank after one-digit numbers keeps the names aligned with those of two-digit
    // numbers.
    std::string line = std::to_string(p.fNo) + (p.fNo <= 9 ? "  " : " ");
    std::string name = p.fName;
    name.resize(std::max(width, name.size()), ' ');
    line += name;
    std::string value = number(p.fValue);
    // Short values are padded to 9 characters; longer ones are not cut.
    if (value.size() < 9)
      value.resize(9, ' ');
    line += value + " ";
    if (p.fPosErrorPresent) {
      // With a positive error present, fStep acts as the negative error and carries a minus sign,
      // so subtracting it adds the two sizes. Errors of +0.3 and -0.2 give a mean of 0.25.
      const double mean = (p.fPosError - p.fStep) / 2.0;
      line += number(mean);
      const double diff = std::fabs(std::fabs(p.fStep) - p.fPosError);
      // The marks flag clearly asymmetric errors, where the sizes differ by 10 % or more of either
      // one. For +0.21 and -0.2 the difference of 0.01 is below both 0.02 and 0.021, so no mark is
      // added; for +0.3 and -0.2 it is.
      if (!(diff < 0.1 * std::fabs(p.fStep) && diff < 0.1 * p.fPosError))
        line += "!!";
    } else {
      line += number(p.fStep);
    }
    lines.push_back({0.03, 0.98 - double(i) * d, line});
  }
  return lines;
}

std::vector<PXeloPadLine> TheoryLines(const PYflLines& theory, const PYflLines& functions)
{
  std::vector<PXeloPadLine> lines;
  const size_t n = theory.size();
  const double d = n <= 20 ? 0.05 : 1.0 / double(n + 1);
  double y = 0.98;
  // Entry 0 is left out here and in the function list below, yet the index still counts for the
  // position, so the first line drawn sits one step below 0.98.
  for (size_t i = 1; i < n; ++i) {
    std::string s = theory[i].fLine;
    const size_t p = s.find('(');
    // Text from the first parenthesis on is dropped along with the blanks before it. A line that
    // begins with a parenthesis is kept whole.
    if (p != std::string::npos && p >= 1)
      s = strutil::Strip(s.substr(0, p), strutil::StripMode::kTrailing);
    y = 0.98 - double(i) * d;
    lines.push_back({0.03, y, s});
  }
  if (functions.size() > 1) {
    // The functions continue below the last theory line with a larger gap. With 5 theory entries
    // that line is at 0.78, so the functions go to 0.68, 0.63 and on.
    y -= 0.10;
    for (size_t i = 1; i < functions.size(); ++i) {
      lines.push_back({0.03, y, functions[i].fLine});
      y -= 0.05;
    }
  }
  return lines;
}

std::string InfoHeader(const PYflStatisticStructure& st)
{
  std::string s = "xelofit: " + st.fDate + ", ";
  s += st.fChisq ? "chisq = " : "maxLH = ";
  s += strutil::FormatShortest(st.fMin);
  s += " , NDF = " + std::to_string(st.fNdf);
  s += st.fChisq ? " , chisq/NDF = " : " , maxLH/NDF = ";
  // Zero degrees of freedom would mean a division by zero, so the ratio is replaced by a word.
  s += st.fNdf == 0 ? std::string("undefined") : strutil::FormatShortest(st.fMin / double(st.fNdf));
  return s;
}

std::string InfoEntry(const PXeloRunInfo& info)
{
  std::string s;
  const PYflRunBlock& run = *info.run;
  // More than one run name means added runs; the prefix shows this, as only the first name is
  // printed.
  if (run.GetRunNameSize() > 1)
    s += "++";
  if (const std::string* name = run.GetRunName(0))
    s += *name;
  s += ",";
  // Fit types 0 and 1 show one grouping, types 2, 3 and 5 a forward and a backward one, and other
  // types none.
  const int fitType = run.GetFitType();
  if (fitType == 0 || fitType == 1)
    s += "h:" + info.forwardGrouping + ",";
  else if (fitType == 2 || fitType == 3 || fitType == 5)
    s += "h:" + info.forwardGrouping + "/" + info.backwardGrouping + ",";
  const PDoublePairVector* t = info.temperatures;
  // A missing list, an empty one and a single undefined entry all count as an unknown temperature.
  if (t == nullptr || t->empty() || (t->size() == 1 && (*t)[0].first == PXELO_UNDEFINED)) {
    s += "T=??,";
  } else if (t->size() == 1) {
    s += "T=" + Format("%0.2lf", (*t)[0].first) + "K,";
  } else {
    // Several temperatures are numbered from 0, as in "T0=5.00K,T1=5.10K,".
    for (size_t j = 0; j < t->size(); ++j)
      s += "T" + std::to_string(j) + "=" + Format("%0.2lf", (*t)[j].first) + "K,";
  }
  s += "B=";
  // The undefined marker is tested first, so that it is not printed as a number. From 10000 G on
  // the field is shown in tesla: 15000 becomes "1.50T". The energy below switches from keV to MeV
  // at 1000 in the same way.
  if (info.field == PXELO_UNDEFINED)
    s += "??,";
  else if (info.field < 10000.0)
    s += Format("%0.2lf", info.field) + "G,";
  else
    s += Format("%0.2lf", info.field / 10000.0) + "T,";
  s += "E=";
  if (info.energy == PXELO_UNDEFINED)
    s += "??,";
  else if (info.energy < 1000.0)
    s += Format("%0.2lf", info.energy) + "keV,";
  else
    s += Format("%0.2lf", info.energy / 1000.0) + "MeV,";
  if (info.setup != nullptr)
    s += info.setup;
  return s;
}

bool IsScaleN0AndBkg(const PYflLines& commands, std::ostream& err)
{
  // True is the default when no such command exists. A FALSE sticks, since a later TRUE does not
  // set the result back.
  bool result = true;
  for (const auto& line : commands) {
    if (!strutil::ContainsNoCase(line.fLine, "SCALE_N0_BKG"))
      continue;
    const auto words = strutil::Tokenize(line.fLine, " \t");
    if (words.size() != 2) {
      err << "\n>> PRunSingleHisto::IsScaleN0AndBkg(): **WARNING** Found uncorrect 'SCALE_N0_BKG' command, will "
             "ignore it.\n>> Allowed commands: SCALE_N0_BKG TRUE | FALSE"
          << std::endl;
      // A malformed command ends the search, and what the lines before it gave is returned.
      return result;
    }
    if (strutil::EqualsNoCase(words[1], "FALSE"))
      result = false;
  }
  return result;
}

bool RRFLabel(const PYflPlotList& plots, const PYflGlobalBlock& global, std::string& label)
{
  double freq = 0.0;
  int unit = -1, packing = 0;
  // The settings of the first plot take precedence, and they count only if both packing and
  // frequency are non-zero. The GLOBAL block is the fallback; if neither applies, label stays
  // untouched.
  if (!plots.empty() && plots[0].fRRFPacking != 0 && plots[0].fRRFFreq != 0.0) {
    freq = plots[0].fRRFFreq;
    unit = plots[0].fRRFUnit;
    packing = plots[0].fRRFPacking;
  } else if (global.GetRRFPacking() >= 1 && global.GetRRFUnit() != "??") {
    unit = global.GetRRFUnitTag();
    freq = global.GetRRFFreq(global.GetRRFUnit().c_str());
    packing = global.GetRRFPacking();
  } else {
    return false;
  }
  // The row is the unit code, the columns are the text before and after the number. Unit 1 with
  // frequency 13.5 and packing 20 gives "RRF: #nu_{RRF} = 13.5 (MHz), RRF packing = 20". The order
  // of the rows must match the unit codes.
  static const char* const names[][2] = {{"#nu_{RRF} = ", " (kHz)"},
                                         {"#nu_{RRF} = ", " (MHz)"},
                                         {"#omega_{RRF} = ", " (Mc/s)"},
                                         {"B_{RRF} = ", " (G)"},
                                         {"B_{RRF} = ", " (T)"}};
  label = "RRF: ";
  if (unit >= 0 && unit <= 4)
    label += std::string(names[unit][0]) + Format("%.5g", freq) + names[unit][1];
  label += ", RRF packing = " + std::to_string(packing);
  return true;
}

std::string TimeAxisTitle(int plotType)
{
  // The "#mu" is ROOT's text markup for the Greek letter.
  return plotType == 5 ? "time (s)" : "time (#mus)";
}

std::string DataAxisTitle(int plotType, bool firstRunLifetimeCorrected, bool scaleN0AndBkg)
{
  switch (plotType) {
  case 0:
    // Lifetime correction is tested before the scaling, because the corrected data are an
    // asymmetry and no longer counts.
    if (firstRunLifetimeCorrected)
      return "Asymmetry";
    return scaleN0AndBkg ? "N(t) per nsec" : "N(t) per bin";
  case 1:
  case 3:
    return "RRF Asymmetry";
  case 2:
  case 5:
    return "Asymmetry";
  case 4:
    return "N(t) per bin";
  default:
    return "??";
  }
}

bool ViewerDerivedFileName(const std::string& yflPath, const std::string& replacement, std::string& out)
{
  // The extension is looked for in the file name alone, so a directory name containing ".yfl" has
  // no effect. Without a slash rfind returns npos, and npos + 1 wraps to 0, which keeps the whole
  // path.
  const std::string name = yflPath.substr(yflPath.rfind('/') + 1);
  // The order matters for a name with both extensions: in "a.yfl.ybak" the backup extension is the
  // one to be replaced.
  const char* extension = name.find(".ybak") != std::string::npos  ? ".ybak"
                          : name.find(".yfl") != std::string::npos ? ".yfl"
                                                                   : nullptr;
  if (extension == nullptr)
    return false;
  out = PYflDerivedFileName(yflPath, replacement, extension);
  return true;
}

bool GraphicsFileName(const std::string& yflPath, int plotNumber, bool fourier, const std::string& format,
                      std::string& out)
{
  // Plot 2 in a Fourier view with format "png" gives the replacement "_2_F.png".
  return ViewerDerivedFileName(yflPath, "_" + std::to_string(plotNumber) + (fourier ? "_F" : "") + "." + format, out);
}

//-----------------------------------------------------------------------------
// ASCII export
//-----------------------------------------------------------------------------

void GetExportDataSet(const rootio::TH1F* histo, double xmin, double xmax, PXeloCanvasAsciiDumpVector& dump,
                      bool hasError)
{
  if (histo == nullptr)
    return;
  PXeloCanvasAsciiDump g;
  // every bin, the last one included
  for (int b = 1; b <= histo->GetNbinsX(); ++b) {
    const double c = histo->GetXaxis()->GetBinCenter(b);
    // A bin belongs to the window if its centre does, limits included. Window() returns bin
    // centres, so the first and last visible bins are exported.
    if (c < xmin || c > xmax)
      continue;
    g.dataX.push_back(c);
    g.data.push_back(histo->GetBinContent(b));
    if (hasError)
      g.dataErr.push_back(histo->GetBinError(b));
  }
  // An empty selection adds nothing to dump; ExportText relies on this to leave out the column
  // group altogether.
  if (!g.dataX.empty())
    dump.push_back(std::move(g));
}

namespace
{

void GetExportGraph(const rootio::TGraphErrors* graph, double xmin, double xmax, PXeloCanvasAsciiDumpVector& dump,
                    bool hasError)
{
  if (graph == nullptr)
    return;
  PXeloCanvasAsciiDump g;
  for (int i = 0; i < graph->GetN(); ++i) {
    const double x = graph->GetX()[size_t(i)];
    if (x < xmin || x > xmax)
      continue;
    g.dataX.push_back(x);
    g.data.push_back(graph->GetY()[size_t(i)]);
    // dataErr stays as long as dataX whenever errors are asked for, because the row writer indexes
    // both with the same i.
    if (hasError)
      g.dataErr.push_back(size_t(i) < graph->GetEY().size() ? graph->GetEY()[size_t(i)] : 0.0);
  }
  if (!g.dataX.empty())
    dump.push_back(std::move(g));
}

// The centres of the first and last bin shown; everything without an axis.
void Window(const rootio::TAxis* axis, double& xmin, double& xmax)
{
  if (axis == nullptr) {
    xmin = -std::numeric_limits<double>::max();
    xmax = std::numeric_limits<double>::max();
    return;
  }
  xmin = axis->GetBinCenter(drawseam::GetFirst(*axis));
  xmax = axis->GetBinCenter(drawseam::GetLast(*axis));
}

// One column group of an export with the names of its label set (each
// followed by the run index k when the header is written).
struct ExportGroup {
  // The errors flag records whether dump.dataErr is filled, and has to be checked before that
  // vector is read.
  PXeloCanvasAsciiDump dump;
  bool errors = false;
  std::vector<const char*> names;
};

// The spectra of a record for a Fourier view code, with their label names:
// per kind {data, theory, diff}.
struct Spectra {
  const rootio::TH1F* data;
  const rootio::TH1F* theory;
  const rootio::TH1F* diff;
  const char* dataName;
  const char* theoryName;
  const char* diffName;
};

std::vector<Spectra> SpectraOf(const PXeloCanvasDataSet& s, int view)
{
  // The label names begin with a comma because the header writes them directly after the x label
  // and its run index. The pointers can be null where a spectrum has not been computed.
  const Spectra re = {s.dataFourierRe.get(), s.theoryFourierRe.get(), s.diffFourierRe.get(), ", F_Re", ", F_theoRe",
                      ", F_diffRe"};
  const Spectra im = {s.dataFourierIm.get(), s.theoryFourierIm.get(), s.diffFourierIm.get(), ", F_Im", ", F_theoIm",
                      ", F_diffIm"};
  switch (view) {
  case PV_FOURIER_REAL:
    return {re};
  case PV_FOURIER_IMAG:
    return {im};
  case PV_FOURIER_REAL_AND_IMAG:
    // The order real, then imaginary fixes the column order of the export and has to agree with
    // the header texts for view 4.
    return {re, im};
  case PV_FOURIER_PWR:
    return {{s.dataFourierPwr.get(), s.theoryFourierPwr.get(), s.diffFourierPwr.get(), ", F_Pwr", ", F_theoPwr",
             ", F_diffPwr"}};
  case PV_FOURIER_PHASE:
    return {{s.dataFourierPhase.get(), s.theoryFourierPhase.get(), s.diffFourierPhase.get(), ", F_Phase",
             ", F_theoPhase", ", F_diffPhase"}};
  case PV_FOURIER_PHASE_OPT_REAL:
    // The names are empty because ExportText writes no header for this view, and there is no
    // difference spectrum.
    return {{s.dataFourierPhaseOptReal.get(), s.theoryFourierPhaseOptReal.get(), nullptr, "", "", ""}};
  default:
    return {};
  }
}

std::string G(int digits, double v)
{
  return strutil::FormatC("%.*g", digits, v);
}

} // namespace

std::string ExportText(const PXeloExportState& st)
{
  std::vector<ExportGroup> groups;
  const bool diff = st.difference;
  const int view = st.view;
  // Goes through a temporary vector, so that a null histogram or one without points in the window
  // adds no group and no columns.
  auto addHisto = [&](const rootio::TH1F* h, double xmin, double xmax, bool err, std::vector<const char*> names) {
    PXeloCanvasAsciiDumpVector one;
    GetExportDataSet(h, xmin, xmax, one, err);
    if (!one.empty())
      groups.push_back({std::move(one[0]), err, std::move(names)});
  };
  auto addGraph = [&](const rootio::TGraphErrors* g, double xmin, double xmax, bool err,
                      std::vector<const char*> names) {
    PXeloCanvasAsciiDumpVector one;
    GetExportGraph(g, xmin, xmax, one, err);
    if (!one.empty())
      groups.push_back({std::move(one[0]), err, std::move(names)});
  };
  double xmin = 0.0, xmax = 0.0;
  if (st.plotType >= 0 && st.plotType <= 5) {
    std::vector<const PXeloCanvasDataSet*> sets;
    // In the averaged view the single averaged record replaces those of the runs; the code below
    // treats both cases alike through the pointers in sets.
    if (st.averaged && st.average != nullptr)
      sets.push_back(st.average);
    else if (!st.averaged && st.data != nullptr)
      for (const auto& s : *st.data)
        sets.push_back(&s);
    if (view == PV_DATA) {
      Window(st.frameAxis, xmin, xmax);
      for (const auto* s : sets) {
        if (diff) {
          addHisto(s->diff.get(), xmin, xmax, true, {"x", " , diff", ", errDiff"});
        } else {
          addHisto(s->data.get(), xmin, xmax, true, {"xData", " , data", ", errData"});
          addHisto(s->theory.get(), xmin, xmax, false, {"xTheory", " , theory"});
        }
      }
    } else if (view >= PV_FOURIER_REAL && view <= PV_FOURIER_PHASE_OPT_REAL && !(diff && view == 7)) {
      // the window from the first record's spectrum
      const rootio::TAxis* axis = nullptr;
      if (st.data != nullptr && !st.data->empty()) {
        const auto sp = SpectraOf((*st.data)[0], view);
        // Taking element 0 relies on the view test above, as SpectraOf returns an empty vector for
        // a code it does not know.
        const rootio::TH1F* h = diff ? sp[0].diff : sp[0].data;
        if (h != nullptr)
          axis = h->GetXaxis();
      }
      // One window applies to all sets, the averaged one included. Without a spectrum in the first
      // record, axis stays null and every point is exported.
      Window(axis, xmin, xmax);
      // per run: data, theory (view 4: real, then imaginary) or the difference
      for (const auto* s : sets)
        for (const auto& sp : SpectraOf(*s, view)) {
          if (diff) {
            addHisto(sp.diff, xmin, xmax, false, {"freq", sp.diffName});
          } else {
            addHisto(sp.data, xmin, xmax, false, {"freq", sp.dataName});
            addHisto(sp.theory, xmin, xmax, false, {"freqTheo", sp.theoryName});
          }
        }
    }
  } else if (st.plotType == 8 && view == PV_DATA && st.nonXelo != nullptr) {
    Window(diff ? st.multiDiffAxis : st.multiDataAxis, xmin, xmax);
    for (const auto& s : *st.nonXelo) {
      if (diff) {
        addGraph(s.diff.get(), xmin, xmax, true, {"x", " , diff", ", errDiff"});
      } else {
        addGraph(s.data.get(), xmin, xmax, true, {"xData", " , data", ", errData"});
        addGraph(s.theory.get(), xmin, xmax, false, {"xTheory", " , theory"});
      }
    }
  }

  std::ostringstream out;
  // header
  if (st.averaged) {
    // Both tables are indexed by the view code, with an empty text at 0, so their entries must
    // stay in the order of the codes; the bounds check below protects the access.
    static const char* const off[] = {"",
                                      "% xData, data, errData, xTheory, theory",
                                      "% freq, F_Re, freqTheo, F_theoRe",
                                      "% freq, F_Im, freqTheo, F_theoIm",
                                      "% freq, F_Re, freqTheo, F_theoRe, freq, F_Im, freqTheo, F_theoIm",
                                      "% freq, F_Pwr, freqTheo, F_theoPwr",
                                      "% freq, F_Phase, freqTheo, F_theoPhase"};
    static const char* const on[] = {"",
                                     "% x, diff, errDiff",
                                     "% x, F_diffRe",
                                     "% x, F_diffIm",
                                     "% x, F_diffRe, F_diffIm",
                                     "% x, F_diffPwr",
                                     "% x, F_diffPhase"};
    if (view >= 1 && view <= 6)
      out << "% from averaged view\n" << (diff ? on[view] : off[view]) << "\n";
  } else if (view != PV_FOURIER_PHASE_OPT_REAL) {
    // k: the group's position over the groups per run
    const size_t perRun = (diff ? 1 : 2) * (view == PV_FOURIER_REAL_AND_IMAG ? 2 : 1);
    out << "% ";
    for (size_t g = 0; g < groups.size(); ++g) {
      const std::string k = std::to_string(g / perRun);
      if (g > 0)
        out << ", ";
      // The run index follows each name, which turns "xData", " , data" and ", errData" into
      // "xData0 , data0, errData0". IsAsciiExport tests for these texts, so the two must be
      // changed together.
      for (const char* name : groups[g].names)
        out << name << k;
    }
    if (!groups.empty())
      out << "\n";
  }
  // data lines
  size_t lines = 0;
  // The longest group sets the number of rows; theory and data may differ in length, and shorter
  // groups are filled with blank fields.
  for (const auto& g : groups)
    lines = std::max(lines, g.dump.dataX.size());
  const int digits = diff ? 6 : 9;
  for (size_t i = 0; i < lines; ++i) {
    for (size_t g = 0; g < groups.size(); ++g) {
      const bool last = g + 1 == groups.size();
      const bool err = groups[g].errors;
      const bool has = i < groups[g].dump.dataX.size();
      if (!diff) {
        if (!last) {
          if (has) {
            out << G(digits, groups[g].dump.dataX[i]) << ", " << G(digits, groups[g].dump.data[i]) << ", ";
            if (err)
              out << G(digits, groups[g].dump.dataErr[i]) << ", ";
          } else {
            // The blank fields carry as many commas as the filled ones, three with errors and two
            // without, so the groups to the right stay in their columns.
            out << (err ? " , , , " : " , , ");
          }
        } else if (has) {
          out << G(digits, groups[g].dump.dataX[i]) << ", " << G(digits, groups[g].dump.data[i]);
        } else {
          out << " , ";
        }
      } else if (has) {
        out << G(digits, groups[g].dump.dataX[i]) << ", " << G(digits, groups[g].dump.data[i]) << ", ";
        if (err)
          out << G(digits, groups[g].dump.dataErr[i]) << (last ? "" : ", ");
      } else if (!last) {
        // Again the number of commas matches that of a filled group which is followed by another
        // one.
        out << (err ? ", , , " : ", , ");
      } else {
        out << (err ? ", , " : ", ");
      }
    }
    out << "\n";
  }
  return out.str();
}

bool IsAsciiExport(const std::string& text)
{
  // an export of no group at all is the bare "% "
  if (text == "% ")
    return true;
  // Only the first line is examined. Without a line break find returns npos and the whole text is
  // taken.
  const std::string first = text.substr(0, text.find('\n'));
  if (first == "% from averaged view")
    return true;
  // the first label of the first group of each view
  static const char* const kFirst[] = {"% xData0 , data0, errData0", "% xTheory0 , theory0", "% x0 , diff0, errDiff0",
                                       "% freq0, F_", "% freqTheo0, F_theo"};
  // Compares prefixes only, so one label covers a family: "% freq0, F_" fits the real, imaginary,
  // power and phase headers and their differences. A first line shorter than the label does not
  // match.
  for (const char* label : kFirst)
    if (first.compare(0, std::strlen(label), label) == 0)
      return true;
  return false;
}
