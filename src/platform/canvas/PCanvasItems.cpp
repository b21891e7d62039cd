// Painting of paves, legends, text, lines and pad backgrounds.
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

#include "PCanvasDetail.h"
#include "StrUtil.h"

namespace xcanvas::detail
{

namespace
{

// Text fitted to a box is never larger than this fraction of the pad (ROOT's
// usual text size), so that a box with one line does not shout.
constexpr double kMaxAutoText = 0.035;

bool IsNdc(const std::string& option)
{
  return strutil::ContainsNoCase(option, "NDC");
}

// The shadow sides of a box option ("br", "brNDC", "tl", ...): its letters
// t, b, l and r (those of "NDC" are none of them).
std::string ShadowSides(const std::string& option)
{
  std::string sides;
  for (char c : option)
    if (c == 't' || c == 'b' || c == 'l' || c == 'r')
      sides += c;
  return sides;
}

QString Html(const std::string& markup)
{
  QString html = LatexToHtml(markup);
  // The replacement has to follow the conversion: done earlier, the ampersand of the entity would
  // itself be escaped and show up as text.
  html.replace(' ', "&nbsp;"); // keep column alignment; the markup's tags carry no blanks
  return html;
}

void Prepare(QTextDocument& doc, const std::string& markup, const QFont& font)
{
  // Without a margin the measured size is that of the text alone, so alignment and fitting need no
  // correction.
  doc.setDocumentMargin(0.0);
  doc.setDefaultFont(font);
  doc.setHtml(Html(markup));
}

// The largest size not above px at which the text fits into avail pixels.
double FitToWidth(const std::string& text, int font, double px, double avail)
{
  // With no usable width there is nothing to fit to, and the size stays as it came.
  if (avail <= 0.0)
    return px;
  for (int i = 0; i < 40 && px > 4.0; ++i) {
    const double w = TextSize(text, Font(font, px)).width();
    if (w <= avail)
      break;
    // Scales by the overshoot but gives up at least one pixel a round, so the loop moves on even
    // when rounding hides the change. With px 20, a text 200 wide and 100 available, the next try
    // is min(19, floor(10)) = 10. The floor of 4 pixels holds even if the text is still too wide.
    px = std::max(4.0, std::min(px - 1.0, std::floor(px * avail / w)));
  }
  return px;
}

} // namespace

// Lays the text out through the same Prepare as DrawText, so a size measured here is the size
// later painted.
QSizeF TextSize(const std::string& markup, const QFont& font)
{
  QTextDocument doc;
  Prepare(doc, markup, font);
  return QSizeF(doc.idealWidth(), doc.size().height());
}

// Draws the text so that p is the point the alignment names, and returns the laid-out width in
// pixels. A text 40 wide, centred on x = 100, starts at 80; right-aligned it starts at 60. Left
// and top alignment need no shift, because the document is painted from its top left corner.
double DrawText(QPainter* painter, const std::string& markup, const QFont& font, const QColor& color, QPointF p,
                Qt::Alignment align)
{
  QTextDocument doc;
  Prepare(doc, markup, font);
  const double w = doc.idealWidth(), h = doc.size().height();
  double x = p.x(), y = p.y();
  if (align & Qt::AlignHCenter)
    x -= w / 2.0;
  else if (align & Qt::AlignRight)
    x -= w;
  if (align & Qt::AlignVCenter)
    y -= h / 2.0;
  else if (align & Qt::AlignBottom)
    y -= h;
  painter->save();
  painter->setRenderHint(QPainter::TextAntialiasing, true);
  painter->translate(x, y);
  // The colour goes in through the paint context, since the converted markup carries none of its
  // own.
  QAbstractTextDocumentLayout::PaintContext ctx;
  ctx.palette.setColor(QPalette::Text, color);
  doc.documentLayout()->draw(painter, ctx);
  painter->restore();
  return w;
}

// A null primitive marks the item as the pad's background. Otherwise the primitive is copied into
// the item, so the pointer passed in need not outlive the constructor.
PPadItem::PPadItem(QCustomPlot* plot, PPad* pad, const PPad::Primitive* primitive)
    : QCPAbstractItem(plot), fPad(pad), fBackground(primitive == nullptr)
{
  if (primitive != nullptr)
    fPrimitive = *primitive;
  // Paves, legends and labels may lie in the margins around the axes, where clipping to the axis
  // rect would cut them off.
  setClipToAxisRect(false);
  setSelectable(false);
}

// Goes from fractions of the pad to fractions of the canvas to pixels. In a pad spanning 0.5 to 1
// in x, x = 0.5 becomes 0.75 of the canvas, or pixel 600 of a viewport 800 wide that starts at 0.
// The y fraction is turned round because pixel rows count downwards.
QPointF PPadItem::Ndc(double x, double y) const
{
  const QRectF vp = parentPlot()->viewport();
  const double cx = fPad->fX1 + x * (fPad->fX2 - fPad->fX1);
  const double cy = fPad->fY1 + y * (fPad->fY2 - fPad->fY1);
  return QPointF(vp.left() + cx * vp.width(), vp.top() + (1.0 - cy) * vp.height());
}

// Needs the pad's axis rect with its bottom and left axes; the result follows their current
// ranges.
QPointF PPadItem::User(double x, double y) const
{
  return QPointF(fPad->fRect->axis(QCPAxis::atBottom)->coordToPixel(x),
                 fPad->fRect->axis(QCPAxis::atLeft)->coordToPixel(y));
}

QRectF PPadItem::Box(double x1, double y1, double x2, double y2, bool ndc) const
{
  const QPointF a = ndc ? Ndc(x1, y1) : User(x1, y1);
  const QPointF b = ndc ? Ndc(x2, y2) : User(x2, y2);
  // Upward user or pad coordinates become downward pixels, which gives the raw rectangle a
  // negative height; normalizing makes top() and height() usable by the callers.
  return QRectF(a, b).normalized();
}

// Despite the name, the smaller of the pad's pixel width and height: 600 for a pad of 800 by 600,
// and also for one of 600 by 800. The lower bound of 1 keeps sizes derived from it positive.
double PPadItem::PadPixelHeight() const
{
  const QRectF vp = parentPlot()->viewport();
  return std::max(1.0, std::min((fPad->fX2 - fPad->fX1) * vp.width(), (fPad->fY2 - fPad->fY1) * vp.height()));
}

// Zero means that no size was set and the caller has to choose one. A pixel-sized font returns its
// size as it is; otherwise the size is a fraction, so 0.05 in a pad of 600 pixels gives 30.
double PPadItem::TextPixels(const PTextAttr& att) const
{
  if (att.size <= 0.0)
    return 0.0;
  if (IsPixelSizedFont(att.font))
    return att.size;
  return att.size * PadPixelHeight();
}

void PPadItem::draw(QCPPainter* painter)
{
  if (fBackground) {
    // A pad without axes gets no background fill from this item.
    if (!fPad->fHasAxes)
      return;
    painter->fillRect(Box(0.0, 0.0, 1.0, 1.0, true), Color(fPad->fFillColor));
    return;
  }
  switch (fPrimitive.kind) {
  case PPad::Kind::Pave:
    DrawPave(painter, *fPrimitive.pave);
    break;
  case PPad::Kind::Legend:
    DrawLegend(painter, *fPrimitive.legend);
    break;
  case PPad::Kind::Latex:
    DrawLatex(painter, *fPrimitive.latex);
    break;
  case PPad::Kind::Line:
    DrawLine(painter, *fPrimitive.line);
    break;
  default:
    break;
  }
}

// Paints the shadow first and the box over it, so what remains visible is the strip by which the
// shadow sticks out. With border 4 and option "br" the black rectangle lies 4 pixels to the right
// and 4 down. A border of 1 gives a frame without shadow, and 0 gives the fill alone.
void PPadItem::DrawBox(QCPPainter* painter, const QRectF& box, int fill, int border, const std::string& option)
{
  painter->save();
  const std::string sides = ShadowSides(option);
  if (border > 1 && !sides.empty()) {
    const double s = border;
    QRectF shadow = box;
    if (sides.find('b') != std::string::npos)
      shadow.translate(0.0, s);
    if (sides.find('t') != std::string::npos)
      shadow.translate(0.0, -s);
    if (sides.find('r') != std::string::npos)
      shadow.translate(s, 0.0);
    if (sides.find('l') != std::string::npos)
      shadow.translate(-s, 0.0);
    painter->fillRect(shadow, Qt::black);
  }
  painter->fillRect(box, Color(fill));
  if (border > 0) {
    painter->setPen(QPen(Qt::black, 1.0));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(box);
  }
  painter->restore();
}

// Finds one text size for the whole pave before painting anything. The size starts as given or
// estimated from the box, is narrowed until the lines fit their widths, and then serves for every
// line.
void PPadItem::DrawPave(QCPPainter* painter, const PPaveText& pave)
{
  const QRectF box = Box(pave.fX1, pave.fY1, pave.fX2, pave.fY2, IsNdc(pave.fOption));
  DrawBox(painter, box, pave.fFillColor, pave.fBorderSize, pave.fOption);
  const auto& lines = pave.GetLines();
  if (lines.empty())
    return;
  const Qt::Alignment align = Alignment(pave.fText.align);
  const int unpositioned =
      int(std::count_if(lines.begin(), lines.end(), [](const PPaveText::Line& l) { return !l.positioned; }));
  // the text size: given, or fitted to the line spacing
  double px = TextPixels(pave.fText);
  if (px <= 0.0) {
    // Three quarters of a row: four unpositioned lines in a box 100 pixels high start at 0.75 *
    // 100 / 4 = 18.75.
    px = unpositioned > 0 ? 0.75 * box.height() / unpositioned : 0.75 * box.height();
    std::vector<double> ys;
    for (const auto& l : lines)
      if (l.positioned)
        ys.push_back(l.y);
    std::sort(ys.begin(), ys.end());
    // The smallest vertical gap between positioned lines, as a fraction of the box height. Lines
    // at the same height, such as columns of one row, are passed over, or the gap would be zero.
    // Heights 0.2, 0.5 and 0.9 give 0.3, which in a box of 100 pixels limits the text to 0.85 * 30
    // = 25.5.
    double spacing = 1.0;
    for (size_t i = 1; i < ys.size(); ++i)
      if (ys[i] - ys[i - 1] > 1e-9)
        spacing = std::min(spacing, ys[i] - ys[i - 1]);
    if (ys.size() > 1)
      px = std::min(px, 0.85 * spacing * box.height());
    px = std::min(px, kMaxAutoText * PadPixelHeight());
  }
  // no text wider than the box
  const double margin = pave.fMargin * box.width();
  for (const auto& l : lines) {
    double avail = box.width() - 2.0 * margin;
    if (l.positioned) {
      // A centred line grows to both sides, so the nearer edge decides: at x = 0.3 it may take 0.6
      // of the box width. The other alignments grow one way and keep 2 pixels clear of the edge.
      if (align & Qt::AlignHCenter)
        avail = 2.0 * std::min(l.x, 1.0 - l.x) * box.width();
      else if (align & Qt::AlignRight)
        avail = l.x * box.width() - 2.0;
      else
        avail = (1.0 - l.x) * box.width() - 2.0;
    }
    // px carries over from line to line and can only shrink, so the tightest line sets the size.
    px = FitToWidth(l.text, pave.fText.font, px, avail);
  }
  px = std::max(px, 4.0);
  const QFont font = Font(pave.fText.font, px);
  const QColor color = Color(pave.fText.color);
  int row = 0;
  for (const auto& l : lines) {
    QPointF p;
    if (l.positioned) {
      p = QPointF(box.left() + l.x * box.width(), box.top() + (1.0 - l.y) * box.height());
    } else {
      // No division by zero here: reaching this branch means that at least one line was counted as
      // unpositioned.
      const double rowH = box.height() / unpositioned;
      double y = box.top() + (row + 0.5) * rowH;
      // DrawText reads y as the top, middle or bottom of the text, so the anchor moves within the
      // row to match. With rows of 30 pixels, row 1 is anchored at 30, 45 or 60 below the top of
      // the box.
      if (align & Qt::AlignTop)
        y = box.top() + row * rowH;
      else if (align & Qt::AlignBottom)
        y = box.top() + (row + 1) * rowH;
      double x = box.left() + margin;
      if (align & Qt::AlignHCenter)
        x = box.center().x();
      else if (align & Qt::AlignRight)
        x = box.right() - margin;
      p = QPointF(x, y);
      // Positioned lines do not use up a row.
      ++row;
    }
    DrawText(painter, l.text, font, color, p, align);
  }
}

// Divides the box into equal rows, the header taking one of them if it is set, and fits a common
// text size before drawing. Each entry has its sample in a column at the left and its label beside
// it.
void PPadItem::DrawLegend(QCPPainter* painter, const PLegend& legend)
{
  const QRectF box = Box(legend.fX1, legend.fY1, legend.fX2, legend.fY2, IsNdc(legend.fOption));
  DrawBox(painter, box, legend.fFillColor, legend.fBorderSize, legend.fOption);
  const auto& entries = legend.GetEntries();
  const bool header = !legend.GetHeader().empty();
  const int rows = int(entries.size()) + (header ? 1 : 0);
  if (rows == 0)
    return;
  const double rowH = box.height() / rows;
  const double pad = 0.02 * box.width();
  // For a legend fMargin is the width of the sample column, not a padding: 0.25 in a box of 200
  // pixels leaves 50 for the sample.
  const double sample = legend.fMargin * box.width();
  double px = TextPixels(legend.fText);
  if (px <= 0.0)
    px = std::min(0.7 * rowH, kMaxAutoText * PadPixelHeight());
  // Works on px by reference, so successive calls leave the size that suits the longest text.
  auto fit = [&](const std::string& text, double avail) { px = FitToWidth(text, legend.fText.font, px, avail); };
  if (header)
    fit(legend.GetHeader(), box.width() - 2.0 * pad);
  for (const auto& e : entries)
    fit(e.label, box.width() - sample - pad);
  px = std::max(px, 4.0);
  const QFont font = Font(legend.fText.font, px);
  const QColor color = Color(legend.fText.color);
  int row = 0;
  if (header) {
    DrawText(painter, legend.GetHeader(), font, color, QPointF(box.left() + pad, box.top() + 0.5 * rowH),
             Qt::AlignLeft | Qt::AlignVCenter);
    ++row;
  }
  for (const auto& e : entries) {
    const double yc = box.top() + (row + 0.5) * rowH;
    const double xc = box.left() + 0.5 * sample;
    const std::string o = strutil::ToLower(e.option);
    // Keeps the pen of the line sample from reaching the marker and the label. The order of the
    // blocks puts the fill at the back, the line over it and the marker on top.
    painter->save();
    if (o.find('f') != std::string::npos && e.fill) {
      painter->fillRect(QRectF(box.left() + 0.15 * sample, yc - 0.3 * rowH, 0.7 * sample, 0.6 * rowH),
                        Color(e.fill->fFillColor));
    }
    // Either letter needs the line attributes: "l" draws the horizontal stroke, "e" the vertical
    // error bar, and "le" a cross of both.
    if ((o.find('l') != std::string::npos || o.find('e') != std::string::npos) && e.line) {
      QPen pen(Color(e.line->fLineColor), std::max<short>(1, e.line->fLineWidth));
      pen.setStyle(LineStyle(e.line->fLineStyle));
      painter->setPen(pen);
      if (o.find('l') != std::string::npos)
        painter->drawLine(QPointF(box.left() + 0.15 * sample, yc), QPointF(box.left() + 0.85 * sample, yc));
      if (o.find('e') != std::string::npos)
        painter->drawLine(QPointF(xc, yc - 0.35 * rowH), QPointF(xc, yc + 0.35 * rowH));
    }
    painter->restore();
    if (o.find('p') != std::string::npos && e.marker) {
      Marker m;
      m.style = e.marker->fMarkerStyle;
      m.size = e.marker->fMarkerSize;
      m.color = Color(e.marker->fMarkerColor);
      DrawMarker(*painter, m, xc, yc);
    }
    // The label's own vertical alignment is dropped, since yc is the middle of the row; the
    // horizontal part is kept and refers to the right end of the sample column.
    DrawText(painter, e.label, font, color, QPointF(box.left() + sample, yc),
             (Alignment(legend.fText.align) & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    ++row;
  }
}

void PPadItem::DrawLatex(QCPPainter* painter, const PLatex& latex)
{
  const QPointF p = latex.fNDC ? Ndc(latex.fX, latex.fY) : User(latex.fX, latex.fY);
  // An unset size falls back to a twentieth of the pad's smaller side; unlike pave and legend text
  // it is not fitted to a width.
  double px = TextPixels(latex.fText);
  if (px <= 0.0)
    px = 0.05 * PadPixelHeight();
  DrawText(painter, latex.fTextString, Font(latex.fText.font, px), Color(latex.fText.color), p,
           Alignment(latex.fText.align));
}

void PPadItem::DrawLine(QCPPainter* painter, const PLine& line)
{
  const QPointF a = line.fNDC ? Ndc(line.fX1, line.fY1) : User(line.fX1, line.fY1);
  const QPointF b = line.fNDC ? Ndc(line.fX2, line.fY2) : User(line.fX2, line.fY2);
  painter->save();
  // Keeps a line that runs past the pad from crossing into its neighbours. Intersecting respects a
  // clip already in force, and restore() takes this one away again.
  painter->setClipRect(Box(0.0, 0.0, 1.0, 1.0, true), Qt::IntersectClip);
  QPen pen(Color(line.fAtt.fLineColor), std::max<short>(1, line.fAtt.fLineWidth));
  pen.setStyle(LineStyle(line.fAtt.fLineStyle));
  painter->setPen(pen);
  painter->drawLine(a, b);
  painter->restore();
}

} // namespace xcanvas::detail
