/*
 * Draws a plot specification off screen with QCustomPlot and writes it as pdf, svg, png, jpg or
 * gif, chosen by the suffix of the file name. Render checks the application object and the suffix,
 * lets SetupPlot fill a temporary plot, and then takes one of two paths: PaintVector replays the
 * plot onto a pdf or svg device, or the plot becomes a raster image that Qt or WriteGif encodes.
 * Output goes through a QSaveFile, so an existing target is replaced only by a successful commit.
 * Axis titles pass through PveskLatexToUnicode first, because the axis labels are plain text.
 */
#include "PveskQcpRenderer.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>

#include <gif_lib.h>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace
{

// Pixels per unit of ROOT's marker size.
constexpr double kMarkerPixels = 8.0;
// Raster formats are drawn at this multiple of the canvas size.
constexpr double kRasterScale = 2.0;

// A polygon added to a path stays open; closing it makes the pen draw the edge from the last point
// back to the first as well.
QPainterPath Polygon(const QList<QPointF>& points)
{
  QPainterPath path;
  path.addPolygon(QPolygonF(points));
  path.closeSubpath();
  return path;
}

// A plus of the given half arm width (in the +-3 box of custom scatter shapes).
QPainterPath Cross(double arm, double angle)
{
  // The twelve corners in order around the outline: with arm 1 each bar is 2 wide and 6 long.
  const QList<QPointF> p{{-arm, -3}, {arm, -3}, {arm, -arm}, {3, -arm}, {3, arm},   {arm, arm},
                         {arm, 3},   {-arm, 3}, {-arm, arm}, {-3, arm}, {-3, -arm}, {-arm, -arm}};
  // The rotation is about the origin, the centre of the cross, so 45 degrees turns the plus into
  // an x that stays centred on its data point.
  return QTransform().rotate(angle).map(Polygon(p));
}

// A five-pointed star: ten corners, 36 degrees apart, alternate between the tip radius 3.2 and the
// notch radius 1.3.
QPainterPath Star()
{
  QList<QPointF> p;
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 == 0 ? 3.2 : 1.3;
    // The y axis of a painter points down, so the start at -90 degrees puts the first tip at (0,
    // -3.2), straight up.
    const double a = (-90.0 + 36.0 * i) * 3.14159265358979323846 / 180.0;
    p.append({r * std::cos(a), r * std::sin(a)});
  }
  return Polygon(p);
}

// ROOT's marker numbers as QCustomPlot scatter styles.
QCPScatterStyle Marker(int style, double size, const QColor& color)
{
  // Marker size 1 gives 8 pixels; sizes below 0.25 are held at 2 pixels.
  const double px = std::max(2.0, kMarkerPixels * size);
  const QPen pen(color, 1.0);
  const QBrush full(color), none(Qt::NoBrush);
  // Open and filled markers share the coloured outline and differ in the brush alone.
  auto shape = [&](QCPScatterStyle::ScatterShape s, bool filled) {
    return QCPScatterStyle(s, pen, filled ? full : none, px);
  };
  auto custom = [&](const QPainterPath& path, bool filled) {
    return QCPScatterStyle(path, pen, filled ? full : none, px);
  };
  switch (style) {
  case 1:
    return shape(QCPScatterStyle::ssDot, false);
  case 2:
    return shape(QCPScatterStyle::ssPlus, false);
  case 3:
  case 31:
    return shape(QCPScatterStyle::ssStar, false);
  case 4:
  case 24:
    return shape(QCPScatterStyle::ssCircle, false);
  case 5:
    return shape(QCPScatterStyle::ssCross, false);
  case 21:
    return shape(QCPScatterStyle::ssSquare, true);
  case 22:
    return shape(QCPScatterStyle::ssTriangle, true);
  case 23:
    return shape(QCPScatterStyle::ssTriangleInverted, true);
  case 25:
    return shape(QCPScatterStyle::ssSquare, false);
  case 26:
    return shape(QCPScatterStyle::ssTriangle, false);
  case 27:
    return shape(QCPScatterStyle::ssDiamond, false);
  case 28:
    return custom(Cross(1.0, 0.0), false);
  case 29:
    return custom(Star(), true);
  case 30:
    return custom(Star(), false);
  case 32:
    return shape(QCPScatterStyle::ssTriangleInverted, false);
  case 33:
    return shape(QCPScatterStyle::ssDiamond, true);
  case 34:
    return custom(Cross(1.0, 0.0), true);
  case 46:
    return custom(Cross(1.0, 45.0), false);
  case 47:
    return custom(Cross(1.0, 45.0), true);
  default: // 8, 20 and styles without a shape of their own: full circle
    return shape(QCPScatterStyle::ssDisc, true);
  }
}

// A range QCustomPlot can draw: finite and of non-zero width.
QCPRange Range(double lo, double hi)
{
  if (!std::isfinite(lo) || !std::isfinite(hi))
    return QCPRange(0.0, 1.0);
  if (hi < lo)
    std::swap(lo, hi);
  // The width is judged relative to the larger limit: 1000 to 1000 widens to 900 to 1100. At 0 to
  // 0 there is nothing to scale by, so the result is -1 to 1.
  if (hi - lo <= 1e-12 * std::max(std::fabs(lo), std::fabs(hi))) {
    const double d = lo == 0.0 ? 1.0 : 0.1 * std::fabs(lo);
    return QCPRange(lo - d, hi + d);
  }
  return QCPRange(lo, hi);
}

// Expects an empty plot. Axes and ranges are set first, then each graph of the spec is added
// together with its error bars.
void SetupPlot(QCustomPlot& plot, const PveskPlotSpec& spec)
{
  plot.resize(spec.width, spec.height);
  plot.setBackground(Qt::white);
  QCPAxisRect* rect = plot.axisRect();
  // at least the margins of the ROOT canvas, more when the labels need it
  rect->setMinimumMargins(
      QMargins(static_cast<int>(spec.marginLeft * spec.width), static_cast<int>(spec.marginTop * spec.height),
               static_cast<int>(spec.marginRight * spec.width), static_cast<int>(spec.marginBottom * spec.height)));
  // Font sizes follow the canvas height: at 600 pixels the tick labels get 16 (16.8 cut off) and
  // the titles 21, with 10 and 12 as lower limits.
  QFont tickFont = plot.font();
  tickFont.setPixelSize(std::max(10, static_cast<int>(0.028 * spec.height)));
  QFont titleFont = tickFont;
  titleFont.setPixelSize(std::max(12, static_cast<int>(0.036 * spec.height)));
  for (QCPAxis* axis : {plot.xAxis, plot.yAxis, plot.xAxis2, plot.yAxis2}) {
    axis->setTickLabelFont(tickFont);
    axis->setLabelFont(titleFont);
    axis->setBasePen(QPen(Qt::black, 1.2));
    axis->setTickPen(QPen(Qt::black, 1.2));
    axis->setSubTickPen(QPen(Qt::black, 1.0));
    axis->setTickLengthIn(8);
    axis->setTickLengthOut(0);
    axis->setSubTickLengthIn(4);
    axis->setSubTickLengthOut(0);
    axis->grid()->setVisible(false);
  }
  // a closed frame as ROOT draws it, ticks on all four sides
  plot.xAxis2->setVisible(true);
  plot.yAxis2->setVisible(true);
  plot.xAxis2->setTickLabels(false);
  plot.yAxis2->setTickLabels(false);
  plot.xAxis->setLabel(PveskLatexToUnicode(spec.xTitle));
  plot.yAxis->setLabel(PveskLatexToUnicode(spec.yTitle));
  plot.xAxis->setLabelPadding(8);
  plot.yAxis->setLabelPadding(10);
  plot.xAxis->setRange(Range(spec.xMin, spec.xMax));
  plot.yAxis->setRange(Range(spec.yMin, spec.yMax));
  // Copied from the main axes after Range has corrected them; with the raw limits of the spec the
  // ticks of opposite sides could disagree.
  plot.xAxis2->setRange(plot.xAxis->range());
  plot.yAxis2->setRange(plot.yAxis->range());

  // markers above the error bars
  plot.addLayer(QStringLiteral("markers"), plot.layer(QStringLiteral("main")), QCustomPlot::limAbove);
  for (const PveskPlotGraph& g : spec.graphs) {
    // A component outside 0 to 255 would make the QColor invalid, so 300 is drawn as 255.
    const QColor color(std::clamp(g.red, 0, 255), std::clamp(g.green, 0, 255), std::clamp(g.blue, 0, 255));
    QCPGraph* graph = plot.addGraph();
    graph->setLineStyle(QCPGraph::lsNone);
    const QCPScatterStyle marker = Marker(g.markerStyle, g.markerSize, color);
    graph->setScatterStyle(marker);
    // The last argument declares x as already sorted and QCustomPlot skips its own sort, so the
    // points of a graph must come in ascending x.
    graph->setData(QVector<double>(g.x.begin(), g.x.end()), QVector<double>(g.y.begin(), g.y.end()), true);
    // The plot of the axes owns the error bars and deletes them. They take their positions from
    // the graph and hold just the errors, the lower ones first.
    auto* bars = new QCPErrorBars(plot.xAxis, plot.yAxis);
    bars->setDataPlottable(graph);
    bars->setErrorType(QCPErrorBars::etValueError);
    bars->setData(QVector<double>(g.yNegErr.begin(), g.yNegErr.end()),
                  QVector<double>(g.yPosErr.begin(), g.yPosErr.end()));
    bars->setPen(QPen(color, 1.2));
    bars->setWhiskerWidth(6);
    // The gap keeps the bar out of the marker, so an open symbol shows no line through it.
    bars->setSymbolGap(marker.size() + 2);
    // The graph alone moves up; the bars stay on the layer where they were created.
    graph->setLayer(QStringLiteral("markers"));
  }
  plot.replot(QCustomPlot::rpImmediateRefresh);
}

// Device size and output must be set before the call, since begin starts the page or image with
// them. False means that painting could not begin or end.
bool PaintVector(QCustomPlot& plot, QPaintDevice& device, int width, int height)
{
  QCPPainter painter;
  if (!painter.begin(&device))
    return false;
  painter.setMode(QCPPainter::pmVectorized);
  // Tick labels would otherwise be painted from cached pixmaps, which puts bitmaps into the vector
  // output.
  painter.setMode(QCPPainter::pmNoCaching);
  plot.toPainter(&painter, width, height);
  return painter.end();
}

// giflib's output callback; UserData is the device handed to EGifOpen. A failed write returns -1,
// which differs from the requested length, and giflib takes that as an error.
int GifWrite(GifFileType* gif, const GifByteType* data, int length)
{
  auto* device = static_cast<QIODevice*>(gif->UserData);
  return static_cast<int>(device->write(reinterpret_cast<const char*>(data), length));
}

// An 8-bit palette image through giflib.
bool WriteGif(const QImage& image, QIODevice& device, QString& error)
{
  // Threshold dithering takes the closest palette colour for a pixel and spreads no error to its
  // neighbours, so flat areas stay flat.
  const QImage indexed = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
  QList<QRgb> table = indexed.colorTable();
  // A gif colour map has a power of two as its size: 5 colours give count 8, and the 3 spare
  // entries stay black.
  int count = 2;
  while (count < table.size())
    count *= 2;
  if (table.isEmpty() || count > 256) {
    error = QStringLiteral("no colour table for the gif");
    return false;
  }
  std::vector<GifColorType> colors(static_cast<size_t>(count), GifColorType{0, 0, 0});
  for (qsizetype i = 0; i < table.size(); ++i)
    colors[static_cast<size_t>(i)] =
        GifColorType{static_cast<GifByteType>(qRed(table[i])), static_cast<GifByteType>(qGreen(table[i])),
                     static_cast<GifByteType>(qBlue(table[i]))};
  int code = 0;
  GifFileType* gif = EGifOpen(&device, GifWrite, &code);
  if (!gif) {
    error = QString::fromLatin1(GifErrorString(code));
    return false;
  }
  ColorMapObject* map = GifMakeMapObject(count, colors.data());
  // giflib needs this order: screen with the global colour map, then the image description, then
  // the lines. The first failure skips the rest.
  bool ok = map && EGifPutScreenDesc(gif, indexed.width(), indexed.height(), 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, indexed.width(), indexed.height(), false, nullptr) == GIF_OK;
  std::vector<GifPixelType> line(static_cast<size_t>(indexed.width()));
  for (int y = 0; ok && y < indexed.height(); ++y) {
    const uchar* row = indexed.constScanLine(y);
    // Image rows are padded to 32 bits and read-only here, while EGifPutLine wants a writable
    // buffer of width pixels.
    std::copy(row, row + indexed.width(), line.begin());
    ok = EGifPutLine(gif, line.data(), indexed.width()) == GIF_OK;
  }
  if (!ok)
    error = QString::fromLatin1(GifErrorString(gif->Error));
  // EGifPutScreenDesc has made its own copy of the map, so this one is freed after success and
  // failure alike.
  GifFreeMapObject(map);
  // Closing writes the end of the gif and releases the handle, so it must run after an error too;
  // its own error is reported only when no earlier one exists.
  if (EGifCloseFile(gif, &code) != GIF_OK && ok) {
    error = QString::fromLatin1(GifErrorString(code));
    ok = false;
  }
  return ok;
}

} // namespace

// Scans once from left to right: "#" starts a symbol name, "_{" or "^{" a group, and other
// characters are copied. "#mu_{0}H" becomes "μ₀H" and "10^{-3}" becomes "10⁻³".
QString PveskLatexToUnicode(const QString& text)
{
  static const QHash<QString, QString> kSymbols = {
      {"alpha", "α"}, {"beta", "β"},  {"gamma", "γ"}, {"delta", "δ"},  {"epsilon", "ε"}, {"zeta", "ζ"},   {"eta", "η"},
      {"theta", "θ"}, {"iota", "ι"},  {"kappa", "κ"}, {"lambda", "λ"}, {"mu", "μ"},      {"nu", "ν"},     {"xi", "ξ"},
      {"pi", "π"},    {"rho", "ρ"},   {"sigma", "σ"}, {"tau", "τ"},    {"upsilon", "υ"}, {"phi", "φ"},    {"chi", "χ"},
      {"psi", "ψ"},   {"omega", "ω"}, {"Gamma", "Γ"}, {"Delta", "Δ"},  {"Theta", "Θ"},   {"Lambda", "Λ"}, {"Xi", "Ξ"},
      {"Pi", "Π"},    {"Sigma", "Σ"}, {"Phi", "Φ"},   {"Psi", "Ψ"},    {"Omega", "Ω"},   {"circ", "°"},   {"pm", "±"},
      {"times", "×"}, {"infty", "∞"}, {"AA", "Å"},    {"degree", "°"}};
  // Each pair of strings is matched by position, so a new character must be added to both at the
  // same index.
  static const QString kSubFrom = QStringLiteral("0123456789+-=()aehijklmnoprstuvx");
  static const QString kSub = QStringLiteral("₀₁₂₃₄₅₆₇₈₉₊₋₌₍₎ₐₑₕᵢⱼₖₗₘₙₒₚᵣₛₜᵤᵥₓ");
  static const QString kSupFrom = QStringLiteral("0123456789+-=()n");
  static const QString kSup = QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹⁺⁻⁼⁽⁾ⁿ");
  QString out;
  for (qsizetype i = 0; i < text.size();) {
    const QChar c = text[i];
    if (c == u'#') {
      qsizetype j = i + 1;
      while (j < text.size() && text[j].isLetter())
        ++j;
      // longest known symbol name at this place (#mus: mu and s)
      bool found = false;
      for (qsizetype end = j; end > i + 1; --end) {
        const auto it = kSymbols.find(text.mid(i + 1, end - i - 1));
        if (it != kSymbols.end()) {
          out += it.value();
          i = end;
          found = true;
          break;
        }
      }
      // Without a known symbol only the "#" is copied here; its letters follow as plain text in
      // the next rounds.
      if (!found) {
        out += c;
        ++i;
      }
      continue;
    }
    if ((c == u'_' || c == u'^') && i + 1 < text.size() && text[i + 1] == u'{') {
      const qsizetype close = text.indexOf(u'}', i + 2);
      if (close > 0) {
        // The recursion turns symbols inside the group into characters before they are looked up.
        const QString inner = PveskLatexToUnicode(text.mid(i + 2, close - i - 2));
        const QString& from = c == u'_' ? kSubFrom : kSupFrom;
        const QString& to = c == u'_' ? kSub : kSup;
        // One character without a small form keeps the whole group at normal size, without its
        // braces: "T_{C}" becomes "T_C". An empty group passes the test and adds nothing.
        const bool all = std::all_of(inner.begin(), inner.end(), [&](QChar ch) { return from.contains(ch); });
        if (all) {
          for (const QChar ch : inner)
            out += to[from.indexOf(ch)];
        } else {
          out += c + inner;
        }
        i = close + 1;
        continue;
      }
    }
    // A group without a closing brace also ends up here and is copied character by character.
    out += c;
    ++i;
  }
  return out;
}

bool PveskQcpRenderer::Render(const PveskPlotSpec& spec, const QString& fileName, QString& error)
{
  // QCustomPlot is a widget, and Qt aborts the program when a widget is created without a
  // QApplication. The cast also fails when there is no application object or only a core one.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    error = QStringLiteral("drawing a plot needs a widget application (QApplication)");
    return false;
  }
  const QString ext = QFileInfo(fileName).suffix().toLower();
  if (ext != QLatin1String("pdf") && ext != QLatin1String("png") && ext != QLatin1String("jpg") &&
      ext != QLatin1String("svg") && ext != QLatin1String("gif")) {
    error = QStringLiteral("unsupported graphics format '%1'").arg(ext);
    return false;
  }
  QCustomPlot plot;
  SetupPlot(plot, spec);

  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) {
    error = file.errorString();
    return false;
  }
  bool ok = false;
  if (ext == QLatin1String("pdf")) {
    QPdfWriter pdf(&file);
    pdf.setCreator(QStringLiteral("vesk"));
    pdf.setTitle(spec.title);
    // At 72 dots per inch one point is one device unit, so a canvas of 800 by 600 fills a page of
    // 800 by 600 points without scaling.
    pdf.setResolution(72);
    pdf.setPageSize(QPageSize(QSizeF(spec.width, spec.height), QPageSize::Point));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    ok = PaintVector(plot, pdf, spec.width, spec.height);
  } else if (ext == QLatin1String("svg")) {
    QSvgGenerator svg;
    svg.setOutputDevice(&file);
    svg.setSize(QSize(spec.width, spec.height));
    svg.setViewBox(QRect(0, 0, spec.width, spec.height));
    svg.setTitle(spec.title);
    ok = PaintVector(plot, svg, spec.width, spec.height);
  } else {
    // A canvas of 800 by 600 gives an image of 1600 by 1200 pixels, with lines and text enlarged
    // alike.
    const QImage image = plot.toPixmap(spec.width, spec.height, kRasterScale).toImage();
    // Leaving without a commit makes QSaveFile discard its temporary file, so the target stays as
    // it was.
    if (image.isNull()) {
      error = QStringLiteral("the plot could not be drawn");
      return false;
    }
    if (ext == QLatin1String("gif"))
      ok = WriteGif(image, file, error);
    else
      ok = image.save(&file, ext == QLatin1String("png") ? "PNG" : "JPG", ext == QLatin1String("jpg") ? 92 : -1);
  }
  // WriteGif supplies a reason of its own; the other writers return just a bool, so the text is
  // added here.
  if (!ok) {
    if (error.isEmpty())
      error = QStringLiteral("writing failed: ") + file.errorString();
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    error = file.errorString();
    return false;
  }
  return true;
}
