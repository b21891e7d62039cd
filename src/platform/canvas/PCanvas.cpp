/*
 * Turns what a program draws on pads into QCustomPlot axes, curves and items. Draw calls append
 * shared objects to a pad's list and mark the pad modified; PCanvas::Update() then lets modified
 * pads rebuild their plot objects from that list. The first primitive that brings axes decides the
 * ranges and axis styles, and the others are drawn into them. The plot widget's mouse handlers
 * store new limits in that primitive's object and call Update() again. Pads take their objects off
 * the plot when they die, so they have to go before the window that owns the plot.
 */
#include "PCanvas.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLocale>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

#include "PCanvasDetail.h"
#include "PMenu.h"
#include "StrUtil.h"

namespace xcanvas
{

namespace
{

constexpr double kUnset = -1111.0; // ROOT's "no minimum/maximum set"

// A static inside a function is built at its first use, so the list exists whenever a canvas
// registers. It does not own the canvases.
std::vector<PCanvas*>& CanvasList()
{
  static std::vector<PCanvas*> list;
  return list;
}

// What a draw option asks for.
struct DrawOptions {
  bool same = false, axes = false, markers = false, errors = false, line = false, hist = false, zero = false;
};

// Whole words are taken out before single letters are looked for, because "same" holds an 'a' and
// an 'e' that would read as axes and errors. "E1 SAME" leaves "e1 " and gives same and errors;
// "ALP" for a graph gives axes, line and markers. When no letter selects a style, a graph gets a
// line and a histogram its outline. Other letters are ignored.
DrawOptions ParseOptions(const std::string& option, bool graph)
{
  std::string o = strutil::ToLower(option);
  DrawOptions d;
  d.same = o.find("same") != std::string::npos;
  size_t p;
  while ((p = o.find("same")) != std::string::npos)
    o.erase(p, 4);
  d.hist = o.find("hist") != std::string::npos;
  while ((p = o.find("hist")) != std::string::npos)
    o.erase(p, 4);
  while ((p = o.find("axis")) != std::string::npos) {
    o.erase(p, 4);
    d.axes = true;
  }
  d.markers = o.find('p') != std::string::npos || o.find('*') != std::string::npos;
  d.errors = o.find('e') != std::string::npos;
  d.line = o.find('l') != std::string::npos || o.find('c') != std::string::npos;
  d.zero = o.find('0') != std::string::npos;
  if (graph) {
    d.axes = d.axes || o.find('a') != std::string::npos;
    if (!d.markers && !d.line)
      d.line = true;
  } else if (!d.markers && !d.errors && !d.line) {
    d.hist = true;
  }
  // Markers combined with "hist" go without error bars: "e p hist" keeps hist and markers and
  // drops errors.
  if (d.hist && d.markers)
    d.errors = false;
  return d;
}

QPen LinePen(const rootio::TAttLine& att)
{
  QPen pen(Color(att.fLineColor));
  // Width 0 is raised to 1, since Qt draws a pen of width 0 as a hairline that does not scale.
  pen.setWidthF(std::max<short>(1, att.fLineWidth));
  pen.setStyle(LineStyle(att.fLineStyle));
  return pen;
}

QCPScatterStyle Scatter(const rootio::TAttMarker& att)
{
  const QColor c = Color(att.fMarkerColor);
  const double px = MarkerPixels(att.fMarkerStyle, att.fMarkerSize);
  if (att.fMarkerStyle == 1 || att.fMarkerStyle == 6 || att.fMarkerStyle == 7)
    return QCPScatterStyle(QCPScatterStyle::ssDisc, c, px);
  // a custom path is drawn scaled by size/6
  QPainterPath path = MarkerPath(att.fMarkerStyle);
  // The factor 6 cancels that division. A path coordinate of 0.5 becomes 3 and, with px = 8, is
  // drawn 3 * 8 / 6 = 4 pixels from the centre, so a path one unit wide comes out px wide.
  QTransform t;
  t.scale(6.0, 6.0);
  path = t.map(path);
  QPen pen(c);
  pen.setWidthF(1.0);
  return QCPScatterStyle(path, pen, IsFilledMarker(att.fMarkerStyle) ? QBrush(c) : QBrush(Qt::NoBrush), px);
}

void StyleAxis(QCPAxis* axis, const rootio::TAxis* att, const std::string& title, double padPx, bool log)
{
  // Text sizes are fractions of padPx: 0.035 of 400 pixels is 14. The clamp holds the text between
  // 7 and 40 pixels in very small and very large pads. A null att takes the fixed defaults, here
  // and below.
  const double labelPx = std::clamp((att ? att->fLabelSize : 0.035f) * padPx, 7.0, 40.0);
  const double titlePx = std::clamp((att ? att->fTitleSize : 0.035f) * padPx, 7.0, 40.0);
  axis->setTickLabelFont(Font(att ? att->fLabelFont : 42, labelPx));
  axis->setLabelFont(Font(att ? att->fTitleFont : 42, titlePx));
  axis->setLabel(LatexToPlain(title));
  const double offset = att ? att->fTitleOffset : 1.0f;
  // Offset 1 gives 4 pixels, and each unit more adds one and a half title heights: offset 1.4 with
  // a 20 pixel title gives 4 + 0.4 * 20 * 1.5 = 16. Offset 0 would give -26 and is held at 2.
  axis->setLabelPadding(static_cast<int>(std::lround(std::max(2.0, 4.0 + (offset - 1.0) * titlePx * 1.5))));
  axis->setTickLabelPadding(
      static_cast<int>(std::lround(std::clamp((att ? att->fLabelOffset : 0.005f) * padPx, 1.0, 30.0))));
  axis->setTickLengthIn(static_cast<int>(std::lround(0.02 * padPx)));
  axis->setSubTickLengthIn(static_cast<int>(std::lround(0.01 * padPx)));
  axis->setTickLengthOut(0);
  axis->setSubTickLengthOut(0);
  axis->grid()->setVisible(false);
  if (log) {
    // Scale, ticker and number format change as a set, and only when the scale type differs, so
    // rebuilding an unchanged axis keeps its ticker. "eb" with precision 0 prints bare powers of
    // ten.
    if (axis->scaleType() != QCPAxis::stLogarithmic) {
      axis->setScaleType(QCPAxis::stLogarithmic);
      QSharedPointer<QCPAxisTickerLog> ticker(new QCPAxisTickerLog);
      axis->setTicker(ticker);
      axis->setNumberFormat("eb");
      axis->setNumberPrecision(0);
    }
  } else if (axis->scaleType() != QCPAxis::stLinear) {
    axis->setScaleType(QCPAxis::stLinear);
    axis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
    axis->setNumberFormat("gb");
    axis->setNumberPrecision(6);
  }
}

// A range that a log axis can show.
void LogSafe(double& lo, double& hi)
{
  // The order matters, as lo is derived from the corrected hi. -5 to 200 becomes 0.02 to 200, four
  // decades; -5 to -1 becomes 0.0001 to 1. A valid pair passes unchanged.
  if (hi <= 0.0)
    hi = 1.0;
  if (lo <= 0.0 || lo >= hi)
    lo = hi * 1e-4;
}

} // namespace

//-----------------------------------------------------------------------------
// Primitives
//-----------------------------------------------------------------------------

PPaveText::PPaveText(double x1, double y1, double x2, double y2, const std::string& option)
    : fX1(x1), fY1(y1), fX2(x2), fY2(y2), fOption(option)
{
  // ROOT's alignment code: tens for horizontal, units for vertical, 2 for centred.
  fText.align = 22;
}

void PPaveText::AddText(const std::string& text)
{
  fLines.push_back({text, false, 0.0, 0.0});
}

void PPaveText::AddText(double x, double y, const std::string& text)
{
  // The flag tells a line with a position of its own from one without, whose zeros are only
  // fillers.
  fLines.push_back({text, true, x, y});
}

PLegend::PLegend(double x1, double y1, double x2, double y2, const std::string& header, const std::string& option)
    : fX1(x1), fY1(y1), fX2(x2), fY2(y2), fOption(option), fHeader(header)
{
}

void PLegend::AddEntry(const std::shared_ptr<const rootio::TH1>& histo, const std::string& label,
                       const std::string& option)
{
  // One histogram fills three fields of the entry. It is shared, not copied, so style changes made
  // after this call still reach the entry.
  fEntries.push_back({label, option, histo, histo, histo});
}

void PLegend::AddEntry(const std::shared_ptr<const rootio::TGraph>& graph, const std::string& label,
                       const std::string& option)
{
  fEntries.push_back({label, option, graph, graph, graph});
}

void PLegend::AddEntry(const std::string& label)
{
  fEntries.push_back({label, "", nullptr, nullptr, nullptr});
}

void PGraphAsymmErrors::SetPointError(int i, double exl, double exh, double eyl, double eyh)
{
  if (i < 0)
    return;
  // The four arrays are resized together, so they have equal lengths and Extent() can test one of
  // them before it reads all four. With 5 points, setting point 2 first gives arrays of 5 with
  // zeros elsewhere.
  const size_t n = std::max(size_t(i) + 1, fX.size());
  fEXlow.resize(n);
  fEXhigh.resize(n);
  fEYlow.resize(n);
  fEYhigh.resize(n);
  fEXlow[size_t(i)] = exl;
  fEXhigh[size_t(i)] = exh;
  fEYlow[size_t(i)] = eyl;
  fEYhigh[size_t(i)] = eyh;
}

void PMultiGraph::Add(const std::shared_ptr<rootio::TGraph>& graph, const std::string& option)
{
  // Null graphs are dropped here, which lets Extent() and Rebuild() use the stored pointers
  // unchecked.
  if (graph)
    fGraphs.push_back({graph, option});
}

void PMultiGraph::SetXLimits(double xmin, double xmax)
{
  if (xmin > xmax)
    std::swap(xmin, xmax);
  // The flag keeps Draw() from replacing these limits with the extent of the graphs; they are used
  // as given, without the margin of 5 %.
  fXLimitsSet = true;
  fXmin = xmin;
  fXmax = xmax;
  fXaxis.Set(100, xmin, xmax);
}

void PMultiGraph::SetYRange(double ymin, double ymax)
{
  if (ymin > ymax)
    std::swap(ymin, ymax);
  fYRangeSet = true;
  fYmin = ymin;
  fYmax = ymax;
}

// Finds the box around the finite points, error bars included: x = 2 with errors 0.5 below and 1
// above spans 1.5 to 3. Without such a point it returns false and leaves the start values, where
// the minimum lies above the maximum, so callers have to put in a range of their own.
bool PMultiGraph::Extent(double& xmin, double& xmax, double& ymin, double& ymax) const
{
  bool any = false;
  xmin = ymin = std::numeric_limits<double>::max();
  xmax = ymax = -std::numeric_limits<double>::max();
  for (const auto& m : fGraphs) {
    const auto* ge = dynamic_cast<const rootio::TGraphErrors*>(m.graph.get());
    const auto* ga = dynamic_cast<const PGraphAsymmErrors*>(m.graph.get());
    for (int i = 0; i < m.graph->GetN(); ++i) {
      const double x = m.graph->GetX()[size_t(i)], y = m.graph->GetY()[size_t(i)];
      if (!std::isfinite(x) || !std::isfinite(y))
        continue;
      double exl = 0, exh = 0, eyl = 0, eyh = 0;
      if (ge && size_t(i) < ge->GetEY().size()) {
        exl = exh = ge->GetEX()[size_t(i)];
        eyl = eyh = ge->GetEY()[size_t(i)];
      } else if (ga && size_t(i) < ga->fEYlow.size()) {
        exl = ga->fEXlow[size_t(i)];
        exh = ga->fEXhigh[size_t(i)];
        eyl = ga->fEYlow[size_t(i)];
        eyh = ga->fEYhigh[size_t(i)];
      }
      // The absolute value makes a negative error widen the box as well.
      xmin = std::min(xmin, x - std::fabs(exl));
      xmax = std::max(xmax, x + std::fabs(exh));
      ymin = std::min(ymin, y - std::fabs(eyl));
      ymax = std::max(ymax, y + std::fabs(eyh));
      any = true;
    }
  }
  return any;
}

//-----------------------------------------------------------------------------
// PPad
//-----------------------------------------------------------------------------

PPad::PPad(PCanvas* canvas, QCPAxisRect* rect, const std::string& name, const std::string& title, double x1, double y1,
           double x2, double y2, bool axes)
    : fCanvas(canvas), fRect(rect), fName(name), fTitle(title), fX1(x1), fY1(y1), fX2(x2), fY2(y2), fHasAxes(axes)
{
  // The axes stay hidden until SetupAxes() finds a primitive that brings some. SetMargins() reads
  // the canvas size, so the canvas has to know it before it makes a pad. The canvas's own pad has
  // no axes and skips this.
  if (fHasAxes) {
    const PStyle& s = CurrentStyle();
    SetMargins(s.padLeftMargin, s.padRightMargin, s.padBottomMargin, s.padTopMargin);
    for (QCPAxis* a : fRect->axes())
      a->setVisible(false);
  }
}

PPad::~PPad()
{
  ClearPlottables();
}

PPad::Primitive PPad::Make(Kind kind, const std::string& option, bool frame)
{
  Primitive p;
  p.kind = kind;
  p.option = option;
  p.frame = frame;
  return p;
}

void PPad::Append(Primitive p)
{
  // Nothing reaches the plot here; the flag makes the next PCanvas::Update() rebuild the pad.
  fPrimitives.push_back(std::move(p));
  fModified = true;
}

void PPad::Clear()
{
  fPrimitives.clear();
  fModified = true;
}

std::shared_ptr<rootio::TH1F> PPad::DrawFrame(double xmin, double ymin, double xmax, double ymax,
                                              const std::string& title)
{
  // The frame is an empty histogram that only carries axes: its x axis holds the x range and its
  // minimum and maximum the y range. The frame flag makes AxisOwner() accept it and Rebuild()
  // leave out its contents. The caller gets it back to set titles and styles.
  Clear();
  if (xmin > xmax)
    std::swap(xmin, xmax);
  // A range of width zero cannot be shown, so 3 to 3 becomes 3 to 4.
  if (xmin == xmax)
    xmax = xmin + 1.0;
  auto frame = std::make_shared<rootio::TH1F>("hframe", title, 1000, xmin, xmax);
  frame->fMinimum = ymin;
  frame->fMaximum = ymax;
  Primitive p = Make(Kind::Histo, "axis", true);
  p.histo = frame;
  Append(std::move(p));
  return frame;
}

void PPad::Draw(const std::shared_ptr<rootio::TH1>& histo, const std::string& option)
{
  if (!histo)
    return;
  // Without "same" a histogram starts a new picture. The pad shares the histogram, so later
  // changes to its contents need Modified() before Update() shows them.
  if (!ParseOptions(option, false).same)
    Clear();
  Primitive p = Make(Kind::Histo, option);
  p.histo = histo;
  Append(std::move(p));
}

void PPad::Draw(const std::shared_ptr<rootio::TGraph>& graph, const std::string& option)
{
  if (!graph)
    return;
  // The reverse of histograms: a graph is added to the picture unless its option asks for axes.
  if (ParseOptions(option, true).axes)
    Clear();
  Primitive p = Make(Kind::Graph, option);
  p.graph = graph;
  Append(std::move(p));
}

void PPad::Draw(const std::shared_ptr<PMultiGraph>& multi, const std::string& option)
{
  if (!multi)
    return;
  const bool axes = strutil::ContainsNoCase(option, "a");
  if (axes) {
    Clear();
    // the axis spans the graphs (or the limits set) with a margin of 5 %
    double xmin, xmax, ymin, ymax;
    if (!multi->fXLimitsSet) {
      if (!multi->Extent(xmin, xmax, ymin, ymax)) {
        xmin = 0.0;
        xmax = 1.0;
      }
      // Points from 0 to 10 give an axis from -0.5 to 10.5. A single x of 3 has no width to take 5
      // % of and gets 2.5 to 3.5.
      const double dx = xmax > xmin ? 0.05 * (xmax - xmin) : 0.5;
      multi->GetXaxis()->Set(100, xmin - dx, xmax + dx);
    }
    drawseam::UnZoom(*multi->GetXaxis());
  }
  // AxisOwner() compares with exactly "a", so any option that asks for axes is stored in that
  // form.
  Primitive p = Make(Kind::MultiGraph, axes ? "a" : option);
  p.multi = multi;
  Append(std::move(p));
}

void PPad::Draw(const std::shared_ptr<PPaveText>& pave)
{
  if (!pave)
    return;
  Primitive p = Make(Kind::Pave, "");
  p.pave = pave;
  Append(std::move(p));
}

void PPad::Draw(const std::shared_ptr<PLegend>& legend)
{
  if (!legend)
    return;
  Primitive p = Make(Kind::Legend, "");
  p.legend = legend;
  Append(std::move(p));
}

void PPad::Draw(const std::shared_ptr<PLatex>& latex)
{
  if (!latex)
    return;
  Primitive p = Make(Kind::Latex, "");
  p.latex = latex;
  Append(std::move(p));
}

void PPad::Draw(const std::shared_ptr<PLine>& line)
{
  if (!line)
    return;
  Primitive p = Make(Kind::Line, "");
  p.line = line;
  Append(std::move(p));
}

void PPad::Remove(const void* object)
{
  const auto before = fPrimitives.size();
  // The comparison is by address, so the caller passes the pointer as it was drawn, not cast to
  // another base class. Nothing is rebuilt when no primitive matched.
  fPrimitives.erase(std::remove_if(fPrimitives.begin(), fPrimitives.end(),
                                   [&](const Primitive& p) {
                                     return p.histo.get() == object || p.graph.get() == object ||
                                            p.multi.get() == object || p.pave.get() == object ||
                                            p.legend.get() == object || p.latex.get() == object ||
                                            p.line.get() == object;
                                   }),
                    fPrimitives.end());
  if (fPrimitives.size() != before)
    fModified = true;
}

void PPad::SetLogx(bool on)
{
  fLogx = on;
  fModified = true;
}

void PPad::SetLogy(bool on)
{
  fLogy = on;
  fModified = true;
}

void PPad::SetFillColor(int color)
{
  fFillColor = color;
  fModified = true;
}

void PPad::SetMargins(double left, double right, double bottom, double top)
{
  if (!fHasAxes)
    return;
  // Margins come as fractions of the pad and are set in pixels: on a canvas 800 wide, a pad from 0
  // to 0.5 is 400 wide and a left margin of 0.1 gives 40. They are minimum margins, and the
  // automatic margins turned on in AddPad() may widen them to fit the labels.
  const double w = (fX2 - fX1) * fCanvas->GetWw(), h = (fY2 - fY1) * fCanvas->GetWh();
  fRect->setMinimumMargins(QMargins(int(std::lround(left * w)), int(std::lround(top * h)), int(std::lround(right * w)),
                                    int(std::lround(bottom * h))));
  fModified = true;
}

void PPad::Range(double x1, double y1, double x2, double y2)
{
  // A pad with axes takes its range from GetShownRange() at each rebuild, so a range set here
  // would be lost.
  if (fHasAxes)
    return;
  fRect->axis(QCPAxis::atBottom)->setRange(x1, x2);
  fRect->axis(QCPAxis::atLeft)->setRange(y1, y2);
  fModified = true;
}

double PPad::PixelHeight() const
{
  // Despite the name this is the shorter side, the length that text sizes and ticks are fractions
  // of. A full pad on 800 by 600 gives 600. The result is at least 1.
  const double w = (fX2 - fX1) * fCanvas->GetWw(), h = (fY2 - fY1) * fCanvas->GetWh();
  return std::max(1.0, std::min(w, h));
}

double PPad::AbsPixeltoX(double px) const
{
  // The pixel counts from the plot widget's left edge. The conversion uses the range of the last
  // rebuild, so after ZoomTo() it follows only once Update() has run.
  return fRect->axis(QCPAxis::atBottom)->pixelToCoord(px);
}

double PPad::AbsPixeltoY(double py) const
{
  return fRect->axis(QCPAxis::atLeft)->pixelToCoord(py);
}

double PPad::XtoAbsPixel(double x) const
{
  return fRect->axis(QCPAxis::atBottom)->coordToPixel(x);
}

double PPad::YtoAbsPixel(double y) const
{
  return fRect->axis(QCPAxis::atLeft)->coordToPixel(y);
}

// Returns the first primitive, in drawing order, that brings axes; those drawn over it use its
// ranges. It is null for a pad without axes, or one that holds only "same" histograms, graphs
// without 'a' and texts, and then no data is plotted. The pointer goes into fPrimitives and is
// lost when a primitive is added or removed.
const PPad::Primitive* PPad::AxisOwner() const
{
  if (!fHasAxes)
    return nullptr;
  for (const auto& p : fPrimitives) {
    if (p.kind == Kind::Histo && (p.frame || !ParseOptions(p.option, false).same))
      return &p;
    if (p.kind == Kind::Graph && ParseOptions(p.option, true).axes)
      return &p;
    if (p.kind == Kind::MultiGraph && p.option == "a")
      return &p;
  }
  return nullptr;
}

// Computes the y range from the axis owner alone, so a taller histogram drawn with "same" can run
// out of the frame. It returns false only without an owner; an owner without usable values gives 0
// to 1.
bool PPad::AutoYRange(double& ymin, double& ymax) const
{
  const Primitive* owner = AxisOwner();
  if (owner == nullptr)
    return false;
  ymin = std::numeric_limits<double>::max();
  ymax = -std::numeric_limits<double>::max();
  bool any = false;
  if (owner->kind == Kind::Histo) {
    const rootio::TH1& h = *owner->histo;
    const DrawOptions d = ParseOptions(owner->option, false);
    // Only the bins shown count, so zooming in x also fits y to what is left in view. Graphs have
    // no such limit and use their whole extent.
    const int first = GetFirst(*h.GetXaxis()), last = GetLast(*h.GetXaxis());
    for (int b = first; b <= last; ++b) {
      const double c = h.GetBinContent(b);
      const double e = d.errors ? h.GetBinError(b) : 0.0;
      if (!std::isfinite(c))
        continue;
      // A log axis has no place for these bins.
      if (fLogy && c <= 0.0)
        continue;
      ymin = std::min(ymin, c - e);
      ymax = std::max(ymax, c + e);
      any = true;
    }
  } else {
    double xmin, xmax;
    std::shared_ptr<PMultiGraph> one;
    const PMultiGraph* m = owner->multi.get();
    if (owner->kind == Kind::Graph) {
      // A lone graph is wrapped in a temporary multigraph so that Extent() serves both cases.
      one = std::make_shared<PMultiGraph>();
      one->Add(owner->graph);
      m = one.get();
    }
    any = m->Extent(xmin, xmax, ymin, ymax);
  }
  if (!any) {
    ymin = 0.0;
    ymax = 1.0;
    return true;
  }
  if (fLogy) {
    // On a log axis the margin is a factor of two on both sides: 3 to 500 becomes 1.5 to 1000.
    // Where an error bar reached zero or below, LogSafe() sets the lower end.
    ymin *= 0.5;
    ymax *= 2.0;
    LogSafe(ymin, ymax);
    return true;
  }
  if (CurrentStyle().histMinimumZero && ymin >= 0.0 && owner->kind == Kind::Histo)
    ymin = 0.0;
  // Values from 10 to 30 give 5 % of 20, so 9 to 31. With histMinimumZero the histogram's lower
  // end is already 0 and stays there, giving 0 to 31.5. A flat line at 40 has no spread and takes
  // 5 % of its value, 38 to 42; a flat line at 0 takes 1.
  const double d = ymax > ymin ? 0.05 * (ymax - ymin) : (ymax != 0.0 ? 0.05 * std::fabs(ymax) : 1.0);
  ymax += d;
  if (ymin != 0.0 || !CurrentStyle().histMinimumZero)
    ymin -= d;
  return true;
}

// Gives the ranges the axes will have. Limits stored in the owner come first, and AutoYRange()
// fills in the y limits that are not set, so a histogram with only a minimum set keeps an
// automatic maximum. The log and zero-width corrections come last because stored limits need them
// too.
bool PPad::GetShownRange(double& xmin, double& xmax, double& ymin, double& ymax) const
{
  const Primitive* owner = AxisOwner();
  if (owner == nullptr)
    return false;
  if (owner->kind == Kind::Histo) {
    ShownRange(*owner->histo->GetXaxis(), xmin, xmax);
    const rootio::TH1& h = *owner->histo;
    double amin, amax;
    AutoYRange(amin, amax);
    ymin = h.fMinimum != kUnset ? h.fMinimum : amin;
    ymax = h.fMaximum != kUnset ? h.fMaximum : amax;
  } else if (owner->kind == Kind::MultiGraph) {
    ShownRange(*owner->multi->GetXaxis(), xmin, xmax);
    double amin, amax;
    AutoYRange(amin, amax);
    ymin = owner->multi->fYRangeSet ? owner->multi->fYmin : amin;
    ymax = owner->multi->fYRangeSet ? owner->multi->fYmax : amax;
  } else {
    PMultiGraph m;
    m.Add(owner->graph);
    double y0, y1;
    if (!m.Extent(xmin, xmax, y0, y1)) {
      xmin = 0.0;
      xmax = 1.0;
    }
    // A graph drawn alone stores no x limits, so its x range is its extent with 5 % added on both
    // sides.
    const double dx = xmax > xmin ? 0.05 * (xmax - xmin) : 0.5;
    xmin -= dx;
    xmax += dx;
    if (owner->graph->fMinimum != kUnset || owner->graph->fMaximum != kUnset) {
      AutoYRange(ymin, ymax);
      if (owner->graph->fMinimum != kUnset)
        ymin = owner->graph->fMinimum;
      if (owner->graph->fMaximum != kUnset)
        ymax = owner->graph->fMaximum;
    } else {
      AutoYRange(ymin, ymax);
    }
  }
  if (fLogx)
    LogSafe(xmin, xmax);
  if (fLogy)
    LogSafe(ymin, ymax);
  // Equal limits would leave the axis without a scale: y = 7 to 7 becomes 6.5 to 7.5.
  if (ymin == ymax) {
    ymin -= 0.5;
    ymax += 0.5;
  }
  if (xmin == xmax)
    xmax = xmin + 1.0;
  return true;
}

// The limits are stored in the drawn object, not in the pad, so another pad that shares the object
// shows them too at its next rebuild. The y values may come in either order. For a graph drawn
// alone x1 and x2 have no effect. Without yAlso the y limits stay as they were.
void PPad::ZoomTo(double x1, double x2, double y1, double y2, bool yAlso)
{
  const Primitive* owner = AxisOwner();
  if (owner == nullptr)
    return;
  if (owner->kind == Kind::Histo) {
    SetRangeUser(*owner->histo->GetXaxis(), x1, x2);
    if (yAlso) {
      owner->histo->fMinimum = std::min(y1, y2);
      owner->histo->fMaximum = std::max(y1, y2);
    }
  } else if (owner->kind == Kind::MultiGraph) {
    SetRangeUser(*owner->multi->GetXaxis(), x1, x2);
    if (yAlso)
      owner->multi->SetYRange(y1, y2);
  } else if (yAlso) {
    owner->graph->fMinimum = std::min(y1, y2);
    owner->graph->fMaximum = std::max(y1, y2);
  }
  fModified = true;
}

void PPad::UnZoom(bool alsoY)
{
  const Primitive* owner = AxisOwner();
  if (owner == nullptr)
    return;
  if (owner->kind == Kind::Histo) {
    drawseam::UnZoom(*owner->histo->GetXaxis());
    // A frame keeps its y limits, because they are the range given to DrawFrame() and its empty
    // bins could not supply another. For other histograms this also drops limits the program
    // itself had set.
    if (alsoY && !owner->frame)
      owner->histo->fMinimum = owner->histo->fMaximum = kUnset;
  } else if (owner->kind == Kind::MultiGraph) {
    drawseam::UnZoom(*owner->multi->GetXaxis());
    if (alsoY)
      owner->multi->fYRangeSet = false;
  } else if (alsoY) {
    owner->graph->fMinimum = owner->graph->fMaximum = kUnset;
  }
  fModified = true;
}

PSingleShot::PSingleShot() = default;
PSingleShot::~PSingleShot() = default;

void PSingleShot::Start(int seconds, std::function<void()> action)
{
  if (seconds < 1)
    return;
  // Replacing the timer destroys the one before, so an earlier action still waiting is cancelled.
  // A call with less than one second has returned above and leaves a running timer alone. The
  // action needs a running event loop.
  fTimer = std::make_unique<QTimer>();
  fTimer->setSingleShot(true);
  QObject::connect(fTimer.get(), &QTimer::timeout, [action = std::move(action)]() {
    if (action)
      action();
  });
  fTimer->start(seconds * 1000);
}

bool PSingleShot::IsActive() const
{
  return fTimer && fTimer->isActive();
}

void PPad::ClearPlottables()
{
  QCustomPlot* plot = fCanvas->Plot();
  if (plot == nullptr)
    return;
  // The plot owns these objects and deletes them here; the lists hold plain pointers and are
  // emptied so that none is used again. Objects of other pads stay.
  for (auto* p : fPlottables)
    plot->removePlottable(p);
  fPlottables.clear();
  for (auto* i : fItems)
    plot->removeItem(i);
  fItems.clear();
}

// Takes titles and styles from the axis owner, then the ranges. An owner that is a graph without a
// histogram leaves both attribute pointers null, and StyleAxis() uses its defaults. Without an
// owner all four axes are hidden, which also removes those of an earlier picture.
void PPad::SetupAxes(double padPx)
{
  QCPAxis* x = fRect->axis(QCPAxis::atBottom);
  QCPAxis* y = fRect->axis(QCPAxis::atLeft);
  QCPAxis* x2 = fRect->axis(QCPAxis::atTop);
  QCPAxis* y2 = fRect->axis(QCPAxis::atRight);
  const Primitive* owner = AxisOwner();
  for (QCPAxis* a : {x, y, x2, y2})
    a->setVisible(owner != nullptr);
  if (owner == nullptr)
    return;
  const rootio::TAxis* xatt = nullptr;
  const rootio::TAxis* yatt = nullptr;
  if (owner->kind == Kind::Histo) {
    xatt = owner->histo->GetXaxis();
    yatt = owner->histo->GetYaxis();
  } else if (owner->kind == Kind::MultiGraph) {
    xatt = owner->multi->GetXaxis();
    yatt = owner->multi->GetYaxis();
  } else if (owner->graph->GetHistogram() != nullptr) {
    xatt = owner->graph->GetHistogram()->GetXaxis();
    yatt = owner->graph->GetHistogram()->GetYaxis();
  }
  StyleAxis(x, xatt, xatt ? xatt->GetTitle() : std::string(), padPx, fLogx);
  StyleAxis(y, yatt, yatt ? yatt->GetTitle() : std::string(), padPx, fLogy);
  // the frame box on the other two sides
  for (QCPAxis* a : {x2, y2}) {
    a->setTicks(false);
    a->setTickLabels(false);
    a->setLabel(QString());
    a->grid()->setVisible(false);
  }
  // The scale types are set before the ranges, because QCustomPlot may alter an axis's range when
  // it turns logarithmic.
  x2->setScaleType(x->scaleType());
  y2->setScaleType(y->scaleType());
  double xmin, xmax, ymin, ymax;
  GetShownRange(xmin, xmax, ymin, ymax);
  x->setRange(xmin, xmax);
  y->setRange(ymin, ymax);
  x2->setRange(xmin, xmax);
  y2->setRange(ymin, ymax);
}

// Rebuilds the pad from its list. The old plot objects go first, then the axes are set, since the
// range shown decides which points get markers, and then the primitives are added in drawing
// order. The flag is cleared at the end, so the pad is left alone until something changes. It does
// not replot; that is up to the caller.
void PPad::Rebuild()
{
  QCustomPlot* plot = fCanvas->Plot();
  ClearPlottables();
  const double padPx = PixelHeight();
  // the pad's own background
  auto* bg = new detail::PPadItem(plot, this, nullptr);
  // This layer lies below the others, so the fill cannot cover the data.
  bg->setLayer("background");
  fItems.push_back(bg);
  if (fHasAxes)
    SetupAxes(padPx);
  QCPAxis* xa = fRect->axis(QCPAxis::atBottom);
  QCPAxis* ya = fRect->axis(QCPAxis::atLeft);
  const bool axesShown = fHasAxes && AxisOwner() != nullptr;
  // markers and error bars only for points inside the x range shown
  double shownX0 = -std::numeric_limits<double>::max(), shownX1 = std::numeric_limits<double>::max();
  if (axesShown) {
    double y0, y1;
    GetShownRange(shownX0, shownX1, y0, y1);
  }
  auto inside = [&](double x) { return x >= shownX0 && x <= shownX1; };

  // Adds one graph as a curve and, where it has errors, one or two sets of error bars. It serves
  // single graphs and the members of a multigraph alike.
  auto addGraph = [&](const rootio::TGraph& g, const std::string& option) {
    const DrawOptions d = ParseOptions(option, true);
    const auto* ge = dynamic_cast<const rootio::TGraphErrors*>(&g);
    const auto* ga = dynamic_cast<const PGraphAsymmErrors*>(&g);
    QVector<double> t, k, v, eyl, eyh, exl, exh;
    for (int i = 0; i < g.GetN(); ++i) {
      const double x = g.GetX()[size_t(i)], y = g.GetY()[size_t(i)];
      if (!std::isfinite(x) || !std::isfinite(y) || (fLogx && x <= 0.0) || (fLogy && y <= 0.0))
        continue;
      // A line keeps its points outside the range, so that the segment leading to them is still
      // drawn up to the frame.
      if (!d.line && !inside(x))
        continue;
      // The running number is the curve's parameter, which joins the points in the order given
      // even when x goes back; a QCPGraph would sort them by x. Each accepted point adds one entry
      // to the error lists in use as well, since the bars find their point by index.
      t << t.size();
      k << x;
      v << y;
      const size_t s = size_t(i);
      if (ge) {
        // A point beyond the end of the error list gets error 0.
        exl << (s < ge->GetEX().size() ? ge->GetEX()[s] : 0.0);
        eyl << (s < ge->GetEY().size() ? ge->GetEY()[s] : 0.0);
      } else if (ga) {
        exl << (s < ga->fEXlow.size() ? ga->fEXlow[s] : 0.0);
        exh << (s < ga->fEXhigh.size() ? ga->fEXhigh[s] : 0.0);
        eyl << (s < ga->fEYlow.size() ? ga->fEYlow[s] : 0.0);
        eyh << (s < ga->fEYhigh.size() ? ga->fEYhigh[s] : 0.0);
      }
    }
    // The curve is made even when it shows neither line nor markers, because the error bars take
    // their positions from it.
    auto* curve = new QCPCurve(xa, ya);
    curve->setData(t, k, v, true);
    curve->setPen(d.line ? LinePen(g) : QPen(Qt::NoPen));
    curve->setLineStyle(d.line ? QCPCurve::lsLine : QCPCurve::lsNone);
    curve->setScatterStyle(d.markers ? Scatter(g) : QCPScatterStyle());
    fPlottables.push_back(curve);
    if ((ge || ga) && (d.markers || d.errors)) {
      const double gap = d.markers ? MarkerPixels(g.fMarkerStyle, g.fMarkerSize) : 0.0;
      auto addBars = [&](QCPErrorBars::ErrorType type, const QVector<double>& lo, const QVector<double>& hi) {
        // Errors that are all zero add nothing to see, so no bars are made for them.
        bool any = false;
        for (double e : lo)
          any = any || e != 0.0;
        for (double e : hi)
          any = any || e != 0.0;
        if (!any)
          return;
        auto* bars = new QCPErrorBars(xa, ya);
        bars->setDataPlottable(curve);
        bars->setErrorType(type);
        // An empty hi list means symmetric errors: eyh and exh are filled only for
        // PGraphAsymmErrors.
        if (hi.isEmpty())
          bars->setData(lo);
        else
          bars->setData(lo, hi);
        bars->setPen(LinePen(g));
        bars->setWhiskerWidth(0);
        // The gap leaves the marker's area free, so a bar does not run through an open marker.
        bars->setSymbolGap(gap);
        fPlottables.push_back(bars);
      };
      addBars(QCPErrorBars::etValueError, eyl, eyh);
      addBars(QCPErrorBars::etKeyError, exl, exh);
    }
  };

  for (const auto& p : fPrimitives) {
    switch (p.kind) {
    case Kind::Histo: {
      // A frame has given its axes and has no contents to draw. Without axes there is no range to
      // place the bins in.
      if (p.frame || !axesShown)
        break;
      const rootio::TH1& h = *p.histo;
      const DrawOptions d = ParseOptions(p.option, false);
      QVector<double> k, v, e, km, vm, em;
      // Bins 1 to N leave out underflow and overflow. Two lists are filled: the outline or line
      // takes all usable bins and runs on to the frame, while markers and bars take those inside
      // the range.
      for (int b = 1; b <= h.GetNbinsX(); ++b) {
        const double c = h.GetBinContent(b), err = h.GetBinError(b);
        const double x = h.GetXaxis()->GetBinCenter(b);
        if (!std::isfinite(c) || (fLogy && c <= 0.0) || (fLogx && x <= 0.0))
          continue;
        // With "p" a bin of content 0 is left out, and with "e" only if its error is 0 as well.
        // "p0" keeps it, and so does an outline, which has to come down to zero there.
        if (!d.zero && !d.line && !d.hist && c == 0.0 && (err == 0.0 || !d.errors))
          continue; // empty bins get no marker
        k << x;
        v << c;
        e << err;
        if (inside(x)) {
          km << x;
          vm << c;
          em << err;
        }
      }
      // "hist" with markers shows the markers only (ROOT's "p hist")
      if (d.line || (d.hist && !d.markers)) {
        auto* g = new QCPGraph(xa, ya);
        g->setData(k, v, true);
        g->setPen(LinePen(h));
        // These steps change halfway between two points. With bin centres as points and equal bin
        // widths, that is at the bin edges.
        g->setLineStyle(d.hist && !d.markers ? QCPGraph::lsStepCenter : QCPGraph::lsLine);
        fPlottables.push_back(g);
      }
      if (d.markers || d.errors) {
        // With errors alone this graph shows nothing itself, but the bars need it as their data.
        auto* g = new QCPGraph(xa, ya);
        g->setData(km, vm, true);
        g->setLineStyle(QCPGraph::lsNone);
        g->setPen(QPen(Color(h.fMarkerColor)));
        g->setScatterStyle(d.markers ? Scatter(h) : QCPScatterStyle(QCPScatterStyle::ssNone));
        fPlottables.push_back(g);
        if (d.errors) {
          auto* bars = new QCPErrorBars(xa, ya);
          bars->setDataPlottable(g);
          bars->setErrorType(QCPErrorBars::etValueError);
          bars->setData(em);
          bars->setPen(LinePen(h));
          bars->setWhiskerWidth(0);
          bars->setSymbolGap(d.markers ? MarkerPixels(h.fMarkerStyle, h.fMarkerSize) : 0.0);
          fPlottables.push_back(bars);
        }
      }
      break;
    }
    case Kind::Graph:
      if (axesShown)
        addGraph(*p.graph, p.option);
      break;
    case Kind::MultiGraph:
      if (axesShown)
        for (const auto& m : p.multi->GetListOfGraphs())
          addGraph(*m.graph, m.option);
      break;
    default: {
      // Paves, legends, texts and lines are no plottables. Each gets an item on the layer above
      // the data, so graphs drawn later do not cover it.
      auto* item = new detail::PPadItem(plot, this, &p);
      item->setLayer("primitives");
      fItems.push_back(item);
      break;
    }
    }
  }
  fModified = false;
}

//-----------------------------------------------------------------------------
// PCanvas
//-----------------------------------------------------------------------------

namespace
{

// The top-level window: tells its canvas when the user closes it.
class PCanvasWindow : public QMainWindow
{
public:
  explicit PCanvasWindow(std::function<void()> onClose) : fOnClose(std::move(onClose)) {}

protected:
  void closeEvent(QCloseEvent* event) override
  {
    // The canvas hears of the closing while the window is still open; accepting the event then
    // hides the window.
    if (fOnClose)
      fOnClose();
    event->accept();
  }

private:
  std::function<void()> fOnClose;
};

} // namespace

// The window and its plot are built in batch mode too, so pads work the same there; Show() just
// returns. Sizes below 10 pixels are raised to 10.
PCanvas::PCanvas(const std::string& name, const std::string& title, int wtopx, int wtopy, int ww, int wh, bool batch)
    : fName(name), fTitle(title), fWw(std::max(10, ww)), fWh(std::max(10, wh)), fBatch(batch)
{
  fWindow = new PCanvasWindow([this]() { HandleWindowClose(); });
  // The canvas deletes the window in its destructor. If closing deleted it too, fWindow and fPlot
  // would point to nothing.
  fWindow->setAttribute(Qt::WA_DeleteOnClose, false);
  fWindow->setWindowTitle(LatexToPlain(title));
  fPlot = new detail::PPlotWidget(this, fWindow);
  fWindow->setCentralWidget(fPlot);
  fPlot->setMinimumSize(100, 80);
  fPlot->resize(fWw, fWh);
  fWindow->resize(fWw, fWh);
  fWindow->move(wtopx, wtopy);

  // the canvas rect covers the whole plot; pads sit in its inset layout
  QCPAxisRect* canvasRect = fPlot->axisRect();
  // Without margins the fractions given to AddPad() refer to the whole widget, and the ranges of 0
  // to 1 set below let the canvas's own primitives use the same fractions.
  canvasRect->setAutoMargins(QCP::msNone);
  canvasRect->setMargins(QMargins(0, 0, 0, 0));
  for (QCPAxis* a : canvasRect->axes())
    a->setVisible(false);
  canvasRect->axis(QCPAxis::atBottom)->setRange(0.0, 1.0);
  canvasRect->axis(QCPAxis::atLeft)->setRange(0.0, 1.0);
  // legends are the pads' own primitives; QCustomPlot's legend stays empty
  // (filling it costs time quadratic in the number of graphs)
  fPlot->legend->setVisible(false);
  fPlot->setAutoAddPlottableToLegend(false);
  // Above "main", where QCustomPlot puts plottables, so that texts and legends lie over the
  // curves.
  fPlot->addLayer("primitives", fPlot->layer("main"), QCustomPlot::limAbove);
  fPlot->setBackground(Qt::white);
  fCanvasPad.reset(new PPad(this, canvasRect, name, title, 0.0, 0.0, 1.0, 1.0, false));

  CanvasList().push_back(this);
}

PCanvas::~PCanvas()
{
  RemoveFromList();
  // The pads take their objects off the plot as they die, so they go first; the window deletes the
  // plot with itself.
  fPads.clear();
  fCanvasPad.reset();
  delete fWindow;
}

QWidget* PCanvas::PlotWidget() const
{
  return fPlot;
}

QCustomPlot* PCanvas::Plot() const
{
  return fPlot;
}

PPad* PCanvas::AddPad(const std::string& name, const std::string& title, double x1, double y1, double x2, double y2)
{
  auto* rect = new QCPAxisRect(fPlot, true);
  rect->setAutoMargins(QCP::msAll);
  fPlot->axisRect()->insetLayout()->addElement(rect, QRectF(x1, 1.0 - y2, x2 - x1, y2 - y1));
  fPads.emplace_back(new PPad(this, rect, name, title, x1, y1, x2, y2, true));
  return fPads.back().get();
}

void PCanvas::SetFillColor(int color)
{
  fFillColor = color;
  fPlot->setBackground(Color(color));
}

// For changes the pads cannot notice, such as new contents or styles in an object already drawn.
void PCanvas::Modified()
{
  fCanvasPad->Modified();
  for (auto& p : fPads)
    p->Modified();
}

void PCanvas::Update()
{
  // the canvas's own primitives are rebuilt with the pads so that they stay
  // above the pads' items
  bool any = fCanvasPad->IsModified();
  for (auto& p : fPads)
    any = any || p->IsModified();
  if (any) {
    // Unchanged pads keep their plot objects, so changing one pad of many stays cheap.
    for (auto& p : fPads)
      if (p->IsModified())
        p->Rebuild();
    fCanvasPad->Rebuild();
  }
  // In batch mode or while hidden, the plot objects are brought up to date but not painted.
  if (!fBatch && fWindow && fWindow->isVisible())
    fPlot->replot(); // at once: what the program drew is what the window shows
}

void PCanvas::Show()
{
  if (fBatch || !fWindow)
    return;
  // the drawing area is the canvas size, the menu bar comes on top
  const int bar = fWindow->menuBar()->actions().isEmpty() ? 0 : fWindow->menuBar()->sizeHint().height();
  // A canvas 600 high with a menu bar of 22 gets a window of 622. Menus have to be added before
  // Show() to be counted.
  fWindow->resize(fWw, fWh + bar);
  fWindow->show();
  // After show(), because Update() replots only a visible window.
  Update();
  fPlot->setFocus();
}

void PCanvas::Close()
{
  if (fWindow)
    fWindow->close();
}

// The order is part of the signals' meaning: during closeWindow the canvas is still found by
// FindCanvas(), during closed it no longer is. A directly called slot must not delete the canvas,
// because the window is still handling its close event.
void PCanvas::HandleWindowClose()
{
  emit closeWindow();
  RemoveFromList();
  emit closed();
}

void PCanvas::AddMenu(PPopupMenu* menu, int leftPadding)
{
  if (!fWindow || menu == nullptr)
    return;
  QMenuBar* bar = fWindow->menuBar();
  if (leftPadding > 0)
    bar->setContentsMargins(leftPadding, 0, 0, 0);
  bar->addMenu(menu->Menu());
}

void PCanvas::ToggleEventStatus()
{
  fShowEventStatus = !fShowEventStatus;
  if (fWindow)
    fWindow->statusBar()->setVisible(fShowEventStatus);
}

void PCanvas::ShowStatus(int px, int py)
{
  if (!fShowEventStatus || !fWindow)
    return;
  PPad* pad = PadAt(px, py);
  QString text;
  // Axis coordinates are shown only where there are axes; elsewhere the text gives the canvas name
  // and the pixels.
  if (pad != nullptr && pad->AxisOwner() != nullptr)
    text = QString("%1   x = %2, y = %3")
               .arg(QString::fromStdString(pad->GetName()))
               .arg(pad->AbsPixeltoX(px), 0, 'g', 6)
               .arg(pad->AbsPixeltoY(py), 0, 'g', 6);
  else
    text = QString("%1   px = %2, py = %3").arg(QString::fromStdString(fName)).arg(px).arg(py);
  fWindow->statusBar()->showMessage(text);
}

PPad* PCanvas::PadAt(int px, int py) const
{
  // Searched from the last pad added, so of overlapping pads the later one wins. The area tested
  // is inside the axes, so a position over the labels belongs to no pad.
  for (auto it = fPads.rbegin(); it != fPads.rend(); ++it)
    if ((*it)->fRect->rect().contains(px, py))
      return it->get();
  return nullptr;
}

std::vector<PCanvas*> PCanvas::ListOfCanvases()
{
  // Returned as a copy, so a caller can close canvases while it goes through the list.
  return CanvasList();
}

PCanvas* PCanvas::FindCanvas(const std::string& name)
{
  for (auto* c : CanvasList())
    if (c->GetName() == name)
      return c;
  return nullptr;
}

void PCanvas::RemoveFromList()
{
  auto& l = CanvasList();
  // Runs both when the window closes and in the destructor; the second time it finds nothing and
  // changes nothing.
  l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

//-----------------------------------------------------------------------------
// Widget and items
//-----------------------------------------------------------------------------

namespace detail
{

PPlotWidget::PPlotWidget(PCanvas* canvas, QWidget* parent) : QCustomPlot(parent), fCanvas(canvas)
{
  // the axes' numbers with a point in any locale (QCustomPlot takes the
  // widget's locale, a comma in a German one), without group separators
  QLocale numbers = QLocale::c();
  numbers.setNumberOptions(QLocale::OmitGroupSeparator);
  setLocale(numbers);
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, Qt reports moves only while a button is held, and the status line and the
  // crosshair need them all the time.
  setMouseTracking(true);
  // QCustomPlot's own dragging and zooming stay off, since the handlers below do the zooming.
  setInteractions(QCP::Interactions());
  setNoAntialiasingOnDrag(false);
  setAntialiasedElements(QCP::aeAll);
}

void PPlotWidget::keyPressEvent(QKeyEvent* event)
{
  const QString text = event->text();
  // Keys without text, such as the arrows, send 0 here and are told apart by the key code that
  // follows.
  const int ch = text.isEmpty() ? 0 : text.at(0).unicode();
  emit fCanvas->processedEvent(kKeyPress, ch, event->key(), nullptr);
}

void PPlotWidget::mousePressEvent(QMouseEvent* event)
{
  const QPoint pos = event->pos();
  if (event->button() == Qt::LeftButton) {
    fZoomPad = fCanvas->PadAt(pos.x(), pos.y());
    // Without axes there is nothing to zoom, so no band is shown and the release handler skips the
    // zoom.
    if (fZoomPad != nullptr && fZoomPad->AxisOwner() == nullptr)
      fZoomPad = nullptr;
    fPressPos = pos;
    if (fZoomPad != nullptr) {
      if (fBand == nullptr)
        fBand = new QRubberBand(QRubberBand::Rectangle, this);
      fBand->setGeometry(QRect(pos, QSize()));
      fBand->show();
    }
  }
  // Any button other than left and middle is reported as the third.
  const int code = event->button() == Qt::LeftButton     ? kButton1Down
                   : event->button() == Qt::MiddleButton ? kButton2Down
                                                         : kButton3Down;
  emit fCanvas->processedEvent(code, pos.x(), pos.y(), nullptr);
}

void PPlotWidget::mouseMoveEvent(QMouseEvent* event)
{
  const QPoint pos = event->pos();
  fMouse = pos;
  if (fBand != nullptr && fBand->isVisible())
    fBand->setGeometry(QRect(fPressPos, pos).normalized());
  fCanvas->ShowStatus(pos.x(), pos.y());
  bool cross = false;
  for (const auto& p : fCanvas->GetPads())
    cross = cross || p->GetCrosshair() != 0;
  // Repaints without a replot: the stored picture is enough, as only the crosshair moved.
  if (cross)
    update();
  emit fCanvas->processedEvent((event->buttons() & Qt::LeftButton) ? kButton1Motion : kMouseMotion, pos.x(), pos.y(),
                               nullptr);
}

void PPlotWidget::mouseReleaseEvent(QMouseEvent* event)
{
  const QPoint pos = event->pos();
  if (event->button() == Qt::LeftButton && fZoomPad != nullptr) {
    if (fBand != nullptr)
      fBand->hide();
    const QRect r = QRect(fPressPos, pos).normalized();
    // A drag under 5 pixels wide counts as a click. The band is then cut to the pad's inner area,
    // and the part left has to be 5 wide as well.
    if (r.width() >= 5) {
      const QRect inner = fZoomPad->fRect->rect();
      const QRect z = r.intersected(inner);
      if (z.width() >= 5) {
        // A flat drag zooms x only: 80 by 3 pixels leaves y as it was. Pixels count downwards, so
        // the band's bottom edge gives the lower y.
        const bool y = z.height() >= 5;
        fZoomPad->ZoomTo(fZoomPad->AbsPixeltoX(z.left()), fZoomPad->AbsPixeltoX(z.right()),
                         fZoomPad->AbsPixeltoY(z.bottom()), fZoomPad->AbsPixeltoY(z.top()), y);
        fCanvas->Update();
        replot();
      }
    }
    fZoomPad = nullptr;
  }
  const int code = event->button() == Qt::LeftButton     ? kButton1Up
                   : event->button() == Qt::MiddleButton ? kButton2Up
                                                         : kButton3Up;
  emit fCanvas->processedEvent(code, pos.x(), pos.y(), nullptr);
}

void PPlotWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
  emit fCanvas->processedEvent(kButton1Double, event->pos().x(), event->pos().y(), nullptr);
}

void PPlotWidget::wheelEvent(QWheelEvent* event)
{
  const QPoint pos = event->position().toPoint();
  emit fCanvas->processedEvent(event->angleDelta().y() > 0 ? kWheelUp : kWheelDown, pos.x(), pos.y(), nullptr);
}

void PPlotWidget::enterEvent(QEnterEvent* event)
{
  emit fCanvas->processedEvent(kMouseEnter, event->position().toPoint().x(), event->position().toPoint().y(), nullptr);
}

void PPlotWidget::leaveEvent(QEvent*)
{
  // A negative x tells paintEvent() that the mouse is outside, and the update() below wipes the
  // crosshair away.
  fMouse = QPoint(-1, -1);
  emit fCanvas->processedEvent(kMouseLeave, 0, 0, nullptr);
  update();
}

void PPlotWidget::paintEvent(QPaintEvent* event)
{
  // The base class paints its stored picture first and the crosshair goes on top, so it never
  // becomes part of the plot.
  QCustomPlot::paintEvent(event);
  if (fMouse.x() < 0)
    return;
  QPainter p(this);
  for (const auto& pad : fCanvas->GetPads()) {
    if (pad->GetCrosshair() == 0 || pad->AxisOwner() == nullptr)
      continue;
    const QRect r = pad->fRect->rect();
    if (!r.contains(fMouse))
      continue;
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.drawLine(r.left(), fMouse.y(), r.right(), fMouse.y());
    p.drawLine(fMouse.x(), r.top(), fMouse.x(), r.bottom());
  }
}

} // namespace detail

} // namespace xcanvas
