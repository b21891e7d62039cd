/*
 * Translates the numeric style codes of plots (colours, markers, fonts, alignments, line styles)
 * into Qt objects, and text markup into HTML or plain Unicode. A colour index passes through fixed
 * ranges, then the colour wheel, then the colour registry, and ends as black if none knows it.
 * Markup is read by a small recursive parser whose methods share one position in the string. The
 * lookup tables are built on first use, and the current style is a single shared object that cd()
 * overwrites.
 */
#include "PCanvasStyle.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "PColorRegistry.h"
#include "StrUtil.h"

namespace xcanvas
{

namespace
{

// The basic set 0..50 (the custom colours of ROOT's default table).
constexpr std::array<std::array<int, 3>, 51> kBasic{{
    {255, 255, 255}, {0, 0, 0},       {255, 0, 0},     {0, 255, 0},     {0, 0, 255},     {255, 255, 0},
    {255, 0, 255},   {0, 255, 255},   {89, 212, 84},   {89, 84, 217},   {254, 254, 254}, {192, 182, 172},
    {76, 76, 76},    {102, 102, 102}, {127, 127, 127}, {153, 153, 153}, {178, 178, 178}, {204, 204, 204},
    {229, 229, 229}, {242, 242, 242}, {204, 199, 170}, {204, 199, 170}, {193, 191, 168}, {186, 181, 163},
    {178, 165, 150}, {183, 163, 155}, {173, 153, 140}, {155, 142, 130}, {135, 102, 86},  {175, 206, 198},
    {132, 193, 163}, {137, 168, 160}, {130, 158, 140}, {173, 188, 198}, {122, 142, 153}, {117, 137, 145},
    {104, 130, 150}, {109, 122, 132}, {124, 153, 209}, {127, 127, 155}, {170, 165, 191}, {211, 206, 135},
    {221, 186, 135}, {188, 158, 130}, {198, 153, 124}, {191, 130, 119}, {206, 94, 96},   {170, 142, 147},
    {165, 119, 122}, {147, 104, 112}, {211, 89, 84},
}};

// Linear in each RGB channel: f = 0 gives a, f = 1 gives b. f is not clamped, so callers keep it
// between the two.
QColor Mix(const QColor& a, const QColor& b, double f)
{
  return QColor::fromRgbF(static_cast<float>(a.redF() + f * (b.redF() - a.redF())),
                          static_cast<float>(a.greenF() + f * (b.greenF() - a.greenF())),
                          static_cast<float>(a.blueF() + f * (b.blueF() - a.blueF())));
}

// No range check: i has to be 0 to 50, which IndexColor makes sure of before each call.
QColor Basic(int i)
{
  return QColor(kBasic[size_t(i)][0], kBasic[size_t(i)][1], kBasic[size_t(i)][2]);
}

// Palette 51..100: violet through blue, green and yellow to red.
QColor Palette(int i)
{
  // Runs from 0 at index 51 to 1 at index 100, so the hue falls from 280 degrees to 0. Index 75
  // gives 24/49 and a hue of about 143, a green.
  const double f = (i - 51) / 49.0;
  return QColor::fromHsvF(static_cast<float>((1.0 - f) * 280.0 / 360.0), 1.0f, 1.0f);
}

// The colour wheel: base colours and the offsets they take.
struct WheelBase {
  int index;
  int r, g, b;
  bool primary; // offsets -10..+4 (shades), else -9..+10 (hue steps and shades)
  // Hue in degrees that positive offsets move towards; read for the entries that are neither
  // primary nor grey. Pink has 360 instead of 0 so that its hue of 324 steps forward to red and
  // not back around the wheel.
  int towardsHue;
};

constexpr std::array<WheelBase, 14> kWheel{{
    {kRed, 255, 0, 0, true, 0},
    {kGreen, 0, 255, 0, true, 0},
    {kBlue, 0, 0, 255, true, 0},
    {kYellow, 255, 255, 0, true, 0},
    {kMagenta, 255, 0, 255, true, 0},
    {kCyan, 0, 255, 255, true, 0},
    {kOrange, 255, 204, 0, false, 0},
    {kSpring, 204, 255, 0, false, 120},
    {kTeal, 0, 255, 204, false, 180},
    {kAzure, 0, 153, 255, false, 240},
    {kViolet, 153, 0, 255, false, 300},
    {kPink, 255, 0, 153, false, 360},
    {kGray, 204, 204, 204, true, 0},
    {kWhite, 255, 255, 255, true, 0},
}};

// Takes the first base whose offset range holds the index and writes the colour to out. On false,
// out is untouched and the index belongs to no base.
bool WheelColor(int index, QColor& out)
{
  for (const auto& w : kWheel) {
    // White is passed over, so no index is read as an offset from it.
    if (w.index == kWhite)
      continue;
    const int k = index - w.index;
    const QColor base(w.r, w.g, w.b);
    // Grey is handled before the primary test because its steps are its own. Offset 1 gives 204 -
    // 51 = 153, and from 4 on the clamp holds it at black; offset -10 gives 204 + 50 = 254.
    if (w.index == kGray) {
      if (k < -10 || k > 10)
        continue;
      const int v = std::clamp(204 - 51 * k, 0, 255);
      out = k >= 0 ? QColor(v, v, v) : QColor(std::min(255, 204 - 5 * k), std::min(255, 204 - 5 * k), 204 - 5 * k);
      return true;
    }
    if (w.primary) {
      if (k < -10 || k > 4)
        continue;
      // Positive offsets darken by a fifth each, so red + 4 keeps 20 percent of its red, 51 of
      // 255. Negative ones lighten by elevenths, and -10 stops just short of white.
      out = k >= 0 ? Mix(base, Qt::black, 0.2 * k) : Mix(base, Qt::white, -k / 11.0);
      return true;
    }
    if (k < -9 || k > 10)
      continue;
    if (k >= 0) {
      // towards the hue of the next colour of the wheel, fully saturated
      const double h0 = base.hsvHueF() * 360.0;
      const double h1 = w.towardsHue;
      // Offset 10 goes half of the way: azure has hue 204 and aims at 240, so + 10 gives 204 + 36
      // * 10 / 20 = 222. Adding 360 before the fmod keeps the hue in the range fromHsvF accepts.
      const double h = std::fmod(h0 + (h1 - h0) * k / 20.0 + 360.0, 360.0);
      out = QColor::fromHsvF(static_cast<float>(h / 360.0), 1.0f, 1.0f);
    } else {
      // Divided by 12, the lowest offset of -9 is three quarters of the way to black, so the hue
      // can still be told.
      out = Mix(base, Qt::black, -k / 12.0);
    }
    return true;
  }
  return false;
}

// The order of the tests is the precedence: an index inside a wheel range gets its wheel colour
// before the registry is asked. Negative and unknown indices run through to black.
QColor IndexColor(int index)
{
  if (index >= 0 && index <= 50)
    return Basic(index);
  if (index >= 51 && index <= 100)
    return Palette(index);
  // The variants repeat the basic set shifted by 100 or 150: 102 is red taken 30 percent of the
  // way to black, 152 the same red towards white.
  if (index >= 101 && index <= 150)
    return Mix(Basic(index - 100), Qt::black, 0.3); // dark variants
  if (index >= 151 && index <= 200)
    return Mix(Basic(index - 150), Qt::white, 0.3); // bright variants
  QColor c;
  if (WheelColor(index, c))
    return c;
  int r = 0, g = 0, b = 0;
  if (PColorRegistry::Instance().GetRGB(index, r, g, b))
    return QColor(r, g, b);
  return Qt::black;
}

} // namespace

// 8-bit RGB, whatever the colour was computed in.
QColor Color(int index)
{
  const QColor c = IndexColor(index);
  // Rebuilding from the integers also drops the HSV form some branches return; QColor compares
  // that form too, so equal colours would otherwise test as different.
  return QColor(c.red(), c.green(), c.blue());
}

int GetColor(int r, int g, int b)
{
  return PColorRegistry::Instance().GetColor(r, g, b);
}

// Outline of a marker about one unit across, centred on the origin with y pointing down;
// DrawMarker scales it to pixels. Open and filled styles share a shape, and IsFilledMarker tells
// them apart. Styles 1, 6 and 7 have no path here because DrawMarker paints them as dots.
QPainterPath MarkerPath(int style)
{
  QPainterPath p;
  auto polygon = [&](std::initializer_list<QPointF> pts) {
    QPolygonF poly(pts);
    // addPolygon does not close the outline; without the repeated first point an open marker would
    // lack its last edge.
    poly << poly.front();
    p.addPolygon(poly);
  };
  auto star = [&]() {
    QPolygonF poly;
    for (int i = 0; i < 10; ++i) {
      const double r = (i % 2 == 0) ? 0.5 : 0.2;
      // Ten points, alternating between the tips at 0.5 and the notches at 0.2, 36 degrees apart.
      // Starting at 90 degrees with y negated points the first tip upwards.
      const double a = M_PI / 2 + i * M_PI / 5;
      poly << QPointF(r * std::cos(a), -r * std::sin(a));
    }
    poly << poly.front();
    p.addPolygon(poly);
  };
  auto cross = [&]() { // a plus sign with thick arms
    const double a = 0.5, t = 0.15;
    polygon(
        {{-t, -a}, {t, -a}, {t, -t}, {a, -t}, {a, t}, {t, t}, {t, a}, {-t, a}, {-t, t}, {-a, t}, {-a, -t}, {-t, -t}});
  };
  switch (style) {
  case 2: // plus
    p.moveTo(-0.5, 0);
    p.lineTo(0.5, 0);
    p.moveTo(0, -0.5);
    p.lineTo(0, 0.5);
    break;
  case 3: // star of lines
  case 31:
    p.moveTo(-0.5, 0);
    p.lineTo(0.5, 0);
    p.moveTo(0, -0.5);
    p.lineTo(0, 0.5);
    p.moveTo(-0.35, -0.35);
    p.lineTo(0.35, 0.35);
    p.moveTo(-0.35, 0.35);
    p.lineTo(0.35, -0.35);
    break;
  case 5: // x
    p.moveTo(-0.4, -0.4);
    p.lineTo(0.4, 0.4);
    p.moveTo(-0.4, 0.4);
    p.lineTo(0.4, -0.4);
    break;
  case 4:
  case 8:
  case 20:
  case 24:
    p.addEllipse(QPointF(0, 0), 0.5, 0.5);
    break;
  case 21:
  case 25:
    p.addRect(QRectF(-0.45, -0.45, 0.9, 0.9));
    break;
  case 22:
  case 26:
    polygon({{0, -0.5}, {0.5, 0.4}, {-0.5, 0.4}});
    break;
  case 23:
  case 32:
    polygon({{0, 0.5}, {0.5, -0.4}, {-0.5, -0.4}});
    break;
  case 27:
  case 33:
    polygon({{0, -0.55}, {0.35, 0}, {0, 0.55}, {-0.35, 0}});
    break;
  case 28:
  case 34:
    cross();
    break;
  case 29:
  case 30:
    star();
    break;
  default:
    if (style >= 35) { // the newer styles: drawn as their nearest classic shape
      p.addEllipse(QPointF(0, 0), 0.5, 0.5);
    }
    break;
  }
  return p;
}

// Decides whether DrawMarker fills the path. Styles 43, 45, 47 and 49 have no shape of their own
// in MarkerPath, so they come out as filled circles and the other styles from 35 on as open ones.
bool IsFilledMarker(int style)
{
  switch (style) {
  case 8:
  case 20:
  case 21:
  case 22:
  case 23:
  case 29:
  case 33:
  case 34:
  case 43:
  case 45:
  case 47:
  case 49:
    return true;
  default:
    return false;
  }
}

// Diameter in pixels before scaling. The three dot styles have a fixed size and ignore the size
// argument; for the rest one unit is 8 pixels, so 1.5 gives 12. A negative size counts as zero.
double MarkerPixels(int style, double size)
{
  switch (style) {
  case 1:
    return 1.0;
  case 6:
    return 2.0;
  case 7:
    return 3.0;
  default:
    return 8.0 * std::max(0.0, size);
  }
}

void DrawMarker(QPainter& painter, const Marker& m, double x, double y, double scale)
{
  const double px = MarkerPixels(m.style, m.size) * scale;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // The dots are filled without a pen, whose width would noticeably enlarge something 1 to 3
  // pixels across.
  if (m.style == 1 || m.style == 6 || m.style == 7) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(m.color);
    painter.drawEllipse(QPointF(x, y), px / 2.0, px / 2.0);
    painter.restore();
    return;
  }
  painter.translate(x, y);
  painter.scale(px, px);
  QPen pen(m.color);
  // The painter is scaled by px, and an ordinary pen would be scaled with it: at 12 pixels a pen
  // of width 1 would be as wide as the marker. A cosmetic pen stays in device pixels, so scale has
  // to be applied to its width separately.
  pen.setCosmetic(true);
  pen.setWidthF(std::max(1.0, scale));
  painter.setPen(pen);
  painter.setBrush(IsFilledMarker(m.style) ? QBrush(m.color) : QBrush(Qt::NoBrush));
  painter.drawPath(MarkerPath(m.style));
  painter.restore();
}

QFont Font(int fontCode, double pixelSize)
{
  // The tens and above choose the typeface and the last digit is the precision, so 42 is typeface
  // 4 and 132 is 13. Numbers outside 1 to 15 become 4.
  int number = fontCode / 10;
  if (number < 1 || number > 15)
    number = 4; // helvetica
  QFont f;
  switch (number) {
  case 1:
  case 2:
  case 3:
  case 13:
    f.setFamilies({"Times", "Times New Roman", "Liberation Serif", "DejaVu Serif"});
    f.setStyleHint(QFont::Serif);
    break;
  case 8:
  case 9:
  case 10:
  case 11:
    f.setFamilies({"Courier", "Courier New", "Liberation Mono", "DejaVu Sans Mono"});
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    break;
  case 12:
  case 15:
    f.setFamilies({"Symbol", "DejaVu Sans"});
    break;
  default:
    f.setFamilies({"Helvetica", "Arial", "Liberation Sans", "DejaVu Sans"});
    f.setStyleHint(QFont::SansSerif);
    break;
  }
  // Weight and slant come from the same number as the family: 62 is a bold sans serif, 72 bold and
  // italic, 22 a bold serif.
  f.setBold(number == 2 || number == 3 || number == 6 || number == 7 || number == 10 || number == 11);
  f.setItalic(number == 1 || number == 3 || number == 5 || number == 7 || number == 9 || number == 11 || number == 15);
  // Qt rejects a pixel size of zero or less, hence the lower bound; the size is rounded, so 11.6
  // and 12.4 give the same font.
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
  return f;
}

// Precision 3, as in 43 or 63, means that text sizes are pixels and not fractions of the pad.
bool IsPixelSizedFont(int fontCode)
{
  return fontCode % 10 == 3;
}

// Tens digit for the horizontal part, last digit for the vertical one: 13 is left and top, 22
// centred both ways, 31 right and bottom. Other digits fall back to left and bottom, so exactly
// one flag of each direction is set.
Qt::Alignment Alignment(int align)
{
  Qt::Alignment a;
  switch (align / 10) {
  case 2:
    a |= Qt::AlignHCenter;
    break;
  case 3:
    a |= Qt::AlignRight;
    break;
  default:
    a |= Qt::AlignLeft;
    break;
  }
  switch (align % 10) {
  case 2:
    a |= Qt::AlignVCenter;
    break;
  case 3:
    a |= Qt::AlignTop;
    break;
  default:
    a |= Qt::AlignBottom;
    break;
  }
  return a;
}

// Several codes share a Qt pattern, as Qt has fewer of them; unknown codes are solid.
Qt::PenStyle LineStyle(int style)
{
  switch (style) {
  case 2:
  case 7:
  case 9:
    return Qt::DashLine;
  case 3:
    return Qt::DotLine;
  case 4:
  case 5:
  case 10:
    return Qt::DashDotLine;
  case 6:
  case 8:
    return Qt::DashDotDotLine;
  default:
    return Qt::SolidLine;
  }
}

//-----------------------------------------------------------------------------
// Text markup
//-----------------------------------------------------------------------------

namespace
{

// Symbol names without their '#', looked up by longest prefix in MarkupParser::Command. Names are
// case-sensitive, so "sigma" and "Sigma" are two letters.
const std::map<std::string, const char*>& Symbols()
{
  static const std::map<std::string, const char*> table = {
      {"alpha", "α"},      {"beta", "β"},      {"gamma", "γ"},
      {"delta", "δ"},      {"epsilon", "ε"},   {"varepsilon", "ε"},
      {"zeta", "ζ"},       {"eta", "η"},       {"theta", "θ"},
      {"vartheta", "ϑ"},   {"iota", "ι"},      {"kappa", "κ"},
      {"lambda", "λ"},     {"mu", "μ"},        {"nu", "ν"},
      {"xi", "ξ"},         {"omicron", "ο"},   {"pi", "π"},
      {"varpi", "ϖ"},      {"rho", "ρ"},       {"sigma", "σ"},
      {"varsigma", "ς"},   {"tau", "τ"},       {"upsilon", "υ"},
      {"phi", "φ"},        {"varphi", "ϕ"},    {"chi", "χ"},
      {"psi", "ψ"},        {"omega", "ω"},     {"varomega", "ϖ"},
      {"Alpha", "Α"},      {"Beta", "Β"},      {"Gamma", "Γ"},
      {"Delta", "Δ"},      {"Epsilon", "Ε"},   {"Zeta", "Ζ"},
      {"Eta", "Η"},        {"Theta", "Θ"},     {"Iota", "Ι"},
      {"Kappa", "Κ"},      {"Lambda", "Λ"},    {"Mu", "Μ"},
      {"Nu", "Ν"},         {"Xi", "Ξ"},        {"Omicron", "Ο"},
      {"Pi", "Π"},         {"Rho", "Ρ"},       {"Sigma", "Σ"},
      {"Tau", "Τ"},        {"Upsilon", "Υ"},   {"Phi", "Φ"},
      {"Chi", "Χ"},        {"Psi", "Ψ"},       {"Omega", "Ω"},
      {"circ", "°"},       {"degree", "°"},    {"pm", "±"},
      {"mp", "∓"},         {"times", "×"},     {"div", "÷"},
      {"cdot", "·"},       {"bullet", "•"},    {"infty", "∞"},
      {"leq", "≤"},        {"geq", "≥"},       {"neq", "≠"},
      {"approx", "≈"},     {"sim", "∼"},       {"equiv", "≡"},
      {"propto", "∝"},     {"partial", "∂"},   {"nabla", "∇"},
      {"int", "∫"},        {"sum", "∑"},       {"prod", "∏"},
      {"rightarrow", "→"}, {"leftarrow", "←"}, {"leftrightarrow", "↔"},
      {"uparrow", "↑"},    {"downarrow", "↓"}, {"Rightarrow", "⇒"},
      {"Leftarrow", "⇐"},  {"AA", "Å"},        {"aa", "å"},
      {"hbar", "ħ"},       {"perp", "⊥"},      {"parallel", "∥"},
      {"prime", "′"},      {"dots", "…"},      {"ldots", "…"},
      {"angle", "∠"},      {"in", "∈"},        {"notin", "∉"},
      {"subset", "⊂"},     {"cup", "∪"},       {"cap", "∩"},
      {"forall", "∀"},     {"exists", "∃"},    {"wedge", "∧"},
      {"vee", "∨"},        {"oplus", "⊕"},     {"otimes", "⊗"},
      {"Re", "ℜ"},         {"Im", "ℑ"},        {"aleph", "ℵ"},
      {"ell", "ℓ"},        {"wp", "℘"},        {"void", ""},
      {"void0", ""},       {"void1", ""},      {"{", "{"},
      {"}", "}"},          {"#", "#"},
  };
  return table;
}

// Commands with arguments: their names and argument counts.
const std::map<std::string, int>& Commands()
{
  // Looked up by whole word and before the symbols: "#dots" does not match "dot" here and goes on
  // to the symbol "dots". A new name also needs its case in ApplyCommand, or it passes its
  // argument through unchanged.
  static const std::map<std::string, int> table = {
      {"it", 1},   {"bf", 1},   {"font", 1}, {"color", 1}, {"scale", 1},    {"splitline", 2}, {"frac", 2}, {"sqrt", 1},
      {"bar", 1},  {"hat", 1},  {"vec", 1},  {"dot", 1},   {"ddot", 1},     {"tilde", 1},     {"kern", 0}, {"lower", 0},
      {"mbox", 1}, {"hbox", 1}, {"left", 0}, {"right", 0}, {"overline", 1}, {"underline", 1},
  };
  return table;
}

// Unicode sub- and superscript forms of the ASCII characters that have one.
struct Scripts {
  // Indexed by ASCII code; a null entry means that the character has no such form, and Script then
  // falls back to ordinary text.
  const char* sub[128] = {};
  const char* sup[128] = {};
  Scripts()
  {
    const char* digitsSub[] = {"₀", "₁", "₂", "₃", "₄", "₅", "₆", "₇", "₈", "₉"};
    const char* digitsSup[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    for (int i = 0; i < 10; ++i) {
      sub['0' + i] = digitsSub[i];
      sup['0' + i] = digitsSup[i];
    }
    const char* pairs[][3] = {{"+", "₊", "⁺"}, {"-", "₋", "⁻"}, {"=", "₌", "⁼"},
                              {"(", "₍", "⁽"}, {")", "₎", "⁾"}, {" ", " ", " "}};
    for (const auto& p : pairs) {
      sub[int(p[0][0])] = p[1];
      sup[int(p[0][0])] = p[2];
    }
    const char* subLetters[][2] = {{"a", "ₐ"}, {"e", "ₑ"}, {"h", "ₕ"}, {"i", "ᵢ"}, {"j", "ⱼ"}, {"k", "ₖ"},
                                   {"l", "ₗ"}, {"m", "ₘ"}, {"n", "ₙ"}, {"o", "ₒ"}, {"p", "ₚ"}, {"r", "ᵣ"},
                                   {"s", "ₛ"}, {"t", "ₜ"}, {"u", "ᵤ"}, {"v", "ᵥ"}, {"x", "ₓ"}};
    for (const auto& l : subLetters)
      sub[int(l[0][0])] = l[1];
    const char* supLetters[][2] = {{"a", "ᵃ"}, {"b", "ᵇ"}, {"c", "ᶜ"}, {"d", "ᵈ"}, {"e", "ᵉ"}, {"f", "ᶠ"}, {"g", "ᵍ"},
                                   {"h", "ʰ"}, {"i", "ⁱ"}, {"j", "ʲ"}, {"k", "ᵏ"}, {"l", "ˡ"}, {"m", "ᵐ"}, {"n", "ⁿ"},
                                   {"o", "ᵒ"}, {"p", "ᵖ"}, {"r", "ʳ"}, {"s", "ˢ"}, {"t", "ᵗ"}, {"u", "ᵘ"}, {"v", "ᵛ"},
                                   {"w", "ʷ"}, {"x", "ˣ"}, {"y", "ʸ"}, {"z", "ᶻ"}};
    for (const auto& l : supLetters)
      sup[int(l[0][0])] = l[1];
  }
};

const Scripts& ScriptTable()
{
  static const Scripts table;
  return table;
}

// Recursive parser for the markup. Until collects text, Command and Argument handle what follows a
// '#', and they call one another for nested groups while moving fPos on. What they return is
// finished output, already escaped in HTML mode, so callers join the pieces and must not escape
// them again.
class MarkupParser
{
public:
  MarkupParser(const std::string& s, bool html) : fS(s), fHtml(html) {}

  // The null character stands for no closing character, so parsing runs to the end of the string.
  QString Parse() { return Until('\0'); }

private:
  // Text up to the closing character (or the end).
  QString Until(char close)
  {
    QString out;
    while (fPos < fS.size()) {
      const char c = fS[fPos];
      if (close != '\0' && c == close) {
        // The closing character is consumed here, so callers go on right behind the group. A group
        // left open simply ends with the text.
        ++fPos;
        return out;
      }
      if (c == '#') {
        out += Command();
      } else if ((c == '_' || c == '^') && fPos + 1 < fS.size() && fS[fPos + 1] == '{') {
        // only a braced group is a sub- or superscript: "N0_1" stays as it is
        ++fPos;
        // fPos now stands on the opening brace, as Argument expects; the group may hold further
        // commands and scripts.
        const QString arg = Argument();
        out += Script(arg, c == '_');
      } else if (c == '{') {
        // Bare braces only group: "{ab}c" comes out as "abc". A closing brace without a partner is
        // printed as it is.
        ++fPos;
        out += Until('}');
      } else {
        out += Escape(Character());
      }
    }
    return out;
  }

  // The character at fPos, UTF-8 or else one Latin-1 byte (older files).
  QString Character()
  {
    const size_t n = strutil::Utf8Length(fS, fPos);
    // Length 0 means no valid UTF-8 sequence at fPos. One byte is consumed even so, which keeps
    // the loop in Until from standing still.
    if (n == 0)
      return QString(QChar(static_cast<unsigned char>(fS[fPos++])));
    const QString ch = QString::fromUtf8(fS.data() + fPos, static_cast<qsizetype>(n));
    fPos += n;
    return ch;
  }

  // One argument: a braced group or a single character.
  QString Argument()
  {
    if (fPos >= fS.size())
      return QString();
    // Arguments need no braces: "#frac12" reads "1" and "2" and gives "1/2", and "#sqrt#alpha"
    // takes the whole command as its argument.
    if (fS[fPos] == '{') {
      ++fPos;
      return Until('}');
    }
    if (fS[fPos] == '#')
      return Command();
    return Escape(Character());
  }

  // Skips a bracketed option "[...]".
  void SkipOption()
  {
    // In "#color[2]{x}" this moves past "[2]" and leaves "{x}" as the argument. Without a closing
    // bracket the rest of the text is skipped.
    if (fPos < fS.size() && fS[fPos] == '[') {
      const size_t end = fS.find(']', fPos);
      fPos = end == std::string::npos ? fS.size() : end + 1;
    }
  }

  // Entered with fPos on the '#'. Tries, in this order, an escaped brace or hash, a command with
  // its arguments, and a symbol; a word that is none of them is printed with its '#', so unknown
  // markup stays visible.
  QString Command()
  {
    ++fPos; // '#'
    if (fPos >= fS.size())
      return EscapeAscii("#");
    if (fS[fPos] == '{' || fS[fPos] == '}' || fS[fPos] == '#') {
      return EscapeAscii(std::string(1, fS[fPos++]));
    }
    size_t end = fPos;
    // command words are ASCII letters, in any locale
    while (end < fS.size() && ((fS[end] >= 'a' && fS[end] <= 'z') || (fS[end] >= 'A' && fS[end] <= 'Z')))
      ++end;
    const std::string word = fS.substr(fPos, end - fPos);
    if (word.empty())
      return EscapeAscii("#");
    // commands with arguments match the whole word
    const auto cmd = Commands().find(word);
    if (cmd != Commands().end()) {
      fPos = end;
      SkipOption();
      return ApplyCommand(word);
    }
    // symbols: the longest known prefix ("#mus" is #mu followed by s)
    for (size_t len = word.size(); len > 0; --len) {
      const auto it = Symbols().find(word.substr(0, len));
      if (it != Symbols().end()) {
        // Moves on by the matched letters alone; the remainder of the word is read as ordinary
        // text by the caller.
        fPos += len;
        return QString::fromUtf8(it->second);
      }
    }
    fPos = end;
    return EscapeAscii("#" + word);
  }

  QString ApplyCommand(const std::string& word)
  {
    // These give no output themselves and leave what follows unread: in "#lower[0.1]{x}" the
    // option is already skipped, and the caller then reads "{x}" as a plain group.
    if (word == "kern" || word == "lower" || word == "left" || word == "right")
      return QString();
    if (word == "splitline") {
      // The two declarators are evaluated from left to right, so a is the first argument. As
      // operands of one function call the order would be open and the parts could change places.
      const QString a = Argument(), b = Argument();
      return a + (fHtml ? "<br>" : " ") + b;
    }
    if (word == "frac") {
      const QString a = Argument(), b = Argument();
      return a + "/" + b;
    }
    const QString a = Argument();
    if (word == "it")
      return fHtml ? "<i>" + a + "</i>" : a;
    if (word == "bf")
      return fHtml ? "<b>" + a + "</b>" : a;
    if (word == "sqrt")
      return QString::fromUtf8("√") + (a.size() > 1 ? "(" + a + ")" : a);
    if (word == "bar" || word == "overline")
      return Combining(a, u'\u0305');
    if (word == "underline")
      return fHtml ? "<u>" + a + "</u>" : a;
    if (word == "hat")
      return Combining(a, u'\u0302');
    if (word == "vec")
      return Combining(a, u'\u20D7');
    if (word == "dot")
      return Combining(a, u'\u0307');
    if (word == "ddot")
      return Combining(a, u'\u0308');
    if (word == "tilde")
      return Combining(a, u'\u0303');
    return a; // font, color, scale, mbox, hbox: the text only
  }

  // A combining mark attaches to the character before it, so it is added behind each one: a bar
  // over "ab" becomes a, mark, b, mark.
  static QString Combining(const QString& a, char16_t mark)
  {
    QString out;
    for (const QChar c : a) {
      out += c;
      out += QChar(mark);
    }
    return out;
  }

  // HTML wraps the argument in a sub or sup tag. Plain text is all or nothing: "2+" raised becomes
  // "²⁺", but a single character without a script form puts the whole argument back as written,
  // "_(q1)" for "q1" and "_q" for "q".
  QString Script(const QString& arg, bool sub)
  {
    if (fHtml)
      return (sub ? "<sub>" : "<sup>") + arg + (sub ? "</sub>" : "</sup>");
    const Scripts& t = ScriptTable();
    QString out;
    for (const QChar c : arg) {
      const ushort u = c.unicode();
      // The tables end at 127, so anything beyond ASCII counts as having no script form.
      const char* m = u < 128 ? (sub ? t.sub[u] : t.sup[u]) : nullptr;
      if (m == nullptr)
        return (sub ? "_" : "^") + (arg.size() > 1 ? "(" + arg + ")" : arg);
      out += QString::fromUtf8(m);
    }
    return out;
  }

  QString Escape(const QString& q) const { return fHtml ? q.toHtmlEscaped() : q; }
  // markup characters and command words are ASCII
  QString EscapeAscii(const std::string& s) const
  {
    return Escape(QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())));
  }

  // A reference, not a copy: the string has to outlive the parser, which holds for the temporaries
  // in LatexToHtml and LatexToPlain.
  const std::string& fS;
  bool fHtml;
  // Next unread byte, shared by the nested calls. It counts bytes and not characters, so Character
  // moves it by the length of the sequence.
  size_t fPos = 0;
};

} // namespace

// Returns a fragment for a rich-text document: "#pi^{0}" becomes π followed by a 0 in a sup tag,
// and characters special to HTML are escaped.
QString LatexToHtml(const std::string& text)
{
  return MarkupParser(text, true).Parse();
}

// The same parse without tags or escaping: "#pi^{0}" becomes "π⁰", while bold, italic and
// underline leave just their text.
QString LatexToPlain(const std::string& text)
{
  return MarkupParser(text, false).Parse();
}

//-----------------------------------------------------------------------------
// Style
//-----------------------------------------------------------------------------

PStyle& CurrentStyle()
{
  // Created on the first call and shared by everything that asks for the current style.
  static PStyle style;
  return style;
}

void PStyle::cd() const
{
  // Assigns into the shared object instead of replacing it, so references from CurrentStyle stay
  // valid and see the new values.
  CurrentStyle() = *this;
}

} // namespace xcanvas
