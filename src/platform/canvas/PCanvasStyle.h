// ROOT's numbering of colours, markers, fonts, line styles and text
// alignments, and its text markup, mapped once onto Qt for every canvas of
// the suite. Also the small style record (statistics box, titles, pad
// margins, histogram minimum at zero) that a program makes current.
#ifndef XCANVAS_PCANVASSTYLE_H
#define XCANVAS_PCANVASSTYLE_H

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QString>

#include <string>

class QPainter;

namespace xcanvas
{

// ROOT's named colours (colour-wheel bases).
enum EColor {
  kWhite = 0,
  kBlack = 1,
  kGray = 920,
  kRed = 632,
  kGreen = 416,
  kBlue = 600,
  kYellow = 400,
  kMagenta = 616,
  kCyan = 432,
  kOrange = 800,
  kSpring = 820,
  kTeal = 840,
  kAzure = 860,
  kViolet = 880,
  kPink = 900
};

// The colour of a ROOT colour index: the basic set 0..50, the palette
// 51..100, their dark (+100) and bright (+150) variants, the colour wheel
// (kRed - 10 ... kPink + 10) and the colours made by GetColor(). Unknown
// indices are black.
QColor Color(int index);
// The index of an RGB colour (components 0..255): an existing index when the
// colour is known, otherwise a new one from the suite's colour registry.
int GetColor(int r, int g, int b);

// A ROOT marker (style number, size factor 1 = 8 pixels at scale 1).
struct Marker {
  int style = 1;
  double size = 1.0;
  QColor color = Qt::black;
};
// Outline of a marker of the given style centred at (0, 0) for a size of
// one pixel unit (scaled by the painter); empty for the dot styles 1, 6, 7.
QPainterPath MarkerPath(int style);
// True for the filled styles (8, 20-23, 29, 33, 34, 43, 45, 47 and 49).
bool IsFilledMarker(int style);
// Pixel size of a marker at scale 1.
double MarkerPixels(int style, double size);
// Draws one marker at (x, y) in pixels.
void DrawMarker(QPainter& painter, const Marker& marker, double x, double y, double scale = 1.0);

// ROOT font code (10 * font number + precision): family, weight and slant.
// Precision 3 sizes are pixels, all others a fraction of the pad height.
QFont Font(int fontCode, double pixelSize);
bool IsPixelSizedFont(int fontCode);

// ROOT text alignment 10 * h + v (h: 1 left, 2 centre, 3 right; v: 1 bottom,
// 2 middle, 3 top).
Qt::Alignment Alignment(int align);
// ROOT line style (1 solid, 2 dashed, 3 dotted, 4 dash-dot, ...).
Qt::PenStyle LineStyle(int style);

// ROOT text markup (#mu, #sigma, _{...}, ^{...}, #it{...}, #bf{...}, ...)
// as Qt rich text (sub- and superscripts as <sub>/<sup>) or as plain Unicode
// text (sub- and superscripts as Unicode characters where they exist). Only
// a braced group after _ or ^ is a sub- or superscript, so names like N0_1
// keep their underscore.
QString LatexToHtml(const std::string& text);
QString LatexToPlain(const std::string& text);

// The style a canvas takes its pad margins and conventions from.
struct PStyle {
  std::string name = "Default";
  std::string title = "Default";
  int optStat = 0;
  int optTitle = 0;
  double padLeftMargin = 0.1;
  double padRightMargin = 0.1;
  double padBottomMargin = 0.1;
  double padTopMargin = 0.1;
  bool histMinimumZero = false; // automatic y ranges start at 0 when no content is negative

  // Makes this style the current one (a copy is kept).
  void cd() const;
};
// The current style (ROOT's gStyle).
PStyle& CurrentStyle();

} // namespace xcanvas

#endif
