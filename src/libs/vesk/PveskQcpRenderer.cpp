/*
 * Writes a script plot to a graphics file and, as a separate service, converts ROOT text markup to
 * Unicode. Render first checks the application object and the file extension, so a refused request
 * never builds a canvas. It then lets PveskDrawPlot fill one pad that covers the whole canvas, and
 * saves the result.
 */
#include "PveskQcpRenderer.h"

#include "PCanvas.h"
#include "PveskPlotDraw.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace
{

// Raster formats are drawn at this multiple of the canvas size.
constexpr double kRasterScale = 2.0;

} // namespace

// Scans once from left to right, with i moving past whatever was consumed, so "1/#mus" gives
// "1/μs".
QString PveskLatexToUnicode(const QString& text)
{
  static const QHash<QString, QString> kSymbols = {
      {"alpha", "α"}, {"beta", "β"},  {"gamma", "γ"}, {"delta", "δ"},  {"epsilon", "ε"}, {"zeta", "ζ"},   {"eta", "η"},
      {"theta", "θ"}, {"iota", "ι"},  {"kappa", "κ"}, {"lambda", "λ"}, {"mu", "μ"},      {"nu", "ν"},     {"xi", "ξ"},
      {"pi", "π"},    {"rho", "ρ"},   {"sigma", "σ"}, {"tau", "τ"},    {"upsilon", "υ"}, {"phi", "φ"},    {"chi", "χ"},
      {"psi", "ψ"},   {"omega", "ω"}, {"Gamma", "Γ"}, {"Delta", "Δ"},  {"Theta", "Θ"},   {"Lambda", "Λ"}, {"Xi", "Ξ"},
      {"Pi", "Π"},    {"Sigma", "Σ"}, {"Phi", "Φ"},   {"Psi", "Ψ"},    {"Omega", "Ω"},   {"circ", "°"},   {"pm", "±"},
      {"times", "×"}, {"infty", "∞"}, {"AA", "Å"},    {"degree", "°"}};
  // Each pair of strings is matched by position: the character at index 2 of the first is replaced
  // by the one at index 2 of the second. Additions must go into both at the same place.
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
      // Only the # is copied here; the letters after it follow as plain text, so "#foo" stays
      // "#foo".
      if (!found) {
        out += c;
        ++i;
      }
      continue;
    }
    // Without an opening brace the sign is ordinary text, which keeps names such as "data_x"
    // intact.
    if ((c == u'_' || c == u'^') && i + 1 < text.size() && text[i + 1] == u'{') {
      const qsizetype close = text.indexOf(u'}', i + 2);
      if (close > 0) {
        const QString inner = PveskLatexToUnicode(text.mid(i + 2, close - i - 2));
        const QString& from = c == u'_' ? kSubFrom : kSupFrom;
        const QString& to = c == u'_' ? kSub : kSup;
        // A group is converted as a whole or not at all: "_{12}" becomes "₁₂", but "_{LR}" becomes
        // "_LR" because the table has no L or R. An empty group passes the test and adds nothing.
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
    out += c;
    ++i;
  }
  return out;
}

bool PveskQcpRenderer::Render(const PveskPlotSpec& spec, const QString& fileName, QString& error)
{
  // The cast gives null both when no application object exists and when there is one without
  // widget support.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    error = QStringLiteral("drawing a plot needs a widget application (QApplication)");
    return false;
  }
  // Lower case lets "Plot.PDF" pass, and only the part after the last dot counts.
  const QString ext = QFileInfo(fileName).suffix().toLower();
  if (ext != QLatin1String("pdf") && ext != QLatin1String("png") && ext != QLatin1String("jpg") &&
      ext != QLatin1String("svg") && ext != QLatin1String("gif")) {
    error = QStringLiteral("unsupported graphics format '%1'").arg(ext);
    return false;
  }
  xcanvas::PCanvas canvas("veskScriptPlot", spec.title.toStdString(), 0, 0, spec.width, spec.height, true);
  xcanvas::PPad* pad = canvas.AddPad("veskScriptPad", spec.title.toStdString(), 0.0, 0.0, 1.0, 1.0);
  PveskDrawPlot(pad, spec, false);
  canvas.Update();
  // Pixel formats are enlarged, so the default canvas of 600 by 700 is saved at 1200 by 1400; pdf
  // and svg keep scale 1.
  const bool raster = ext == QLatin1String("png") || ext == QLatin1String("jpg") || ext == QLatin1String("gif");
  std::string why;
  if (!canvas.SaveAs(QFile::encodeName(fileName).toStdString(), ext.toStdString(), &why, raster ? kRasterScale : 1.0)) {
    error = QString::fromStdString(why);
    return false;
  }
  return true;
}
