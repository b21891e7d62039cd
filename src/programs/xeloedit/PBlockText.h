// The text of the fit-description blocks that the editor's dialogs build,
// as pure functions over the texts the user typed. The dialogs read their
// widgets into these functions; the tests call them with tables.
//
// Column rules: RUN-block keywords are padded to 16 characters and their
// values set three blanks apart; a padded column is followed by at least
// one blank.
#ifndef PBLOCKTEXT_H
#define PBLOCKTEXT_H

#include <QString>
#include <QStringList>

struct PTheoryItem;

namespace blocktext
{

// A line of n "#" characters, without line break.
QString SeparatorLine(int n = 63);

// text followed by blanks up to width; one blank when text is that long or longer.
QString PadColumn(const QString& text, int width);

// The keyword padded to 16 characters, the values three blanks apart, "\n".
QString KeywordLine(const QString& keyword, const QStringList& values);

// A field holds text when it is not empty (blanks count as text).
inline bool HoldsText(const QString& text)
{
  return !text.isEmpty();
}
// Every one of texts holds text.
bool AllHoldText(const QStringList& texts);

// A complete number as the fit-description reader takes it: integer or real,
// exponent allowed, point as decimal mark, finite. "-", "1e", ".", "1e400"
// and "" are not (xelo::gui::IsRealNumber).
bool IsNumber(const QString& text);

// --- RUN blocks -----------------------------------------------------------

// "RUN name BEAMLINE institute format   (name beamline institute data-file-format)\n".
QString RunHeaderLine(const QString& runFileName, const QString& beamline, const QString& institute,
                      const QString& fileFormat);

// Blanks at the ends and blanks inside removed, what is left must be decimal
// digits (an empty map passes).
bool IsValidMap(const QString& map);
// "map" and the map as typed; clears valid when the map is not valid.
QString MapLine(const QString& map, bool& valid);

// The keyword line when every value holds text, else an empty string;
// present tells which.
QString OptionalLine(const QString& keyword, const QStringList& values, bool& present);

// The fit range, or the default line "fit             0.0   10.0\n" when
// one of the two is empty.
QString FitLine(const QString& start, const QString& end, bool& present);

// "packing" and the value followed by an empty line, or the default line
// "packing         1\n" when the field is empty.
QString PackingLine(const QString& packing, bool& present);

// The background entries of a RUN dialog. The fitted background wins over
// the fixed one, the fixed one (chosen when its first field holds text) over
// the range; a range is used only when all its fields hold text.
struct BackgroundInput {
  QStringList range;   // start/end pairs
  QStringList fix;     // fixed values
  QString fit;         // parameter of a fitted background (single histogram)
  QString defaultLine; // returned when nothing usable is given
};
// The chosen line; present is false (and the default line returned) when no
// complete entry is given.
QString BackgroundLine(const BackgroundInput& in, bool& present);

// --- THEORY and FUNCTIONS -------------------------------------------------

// One THEORY line for item (no line break): name, the library and class
// placeholders for userFcn, the parameter numbers, the comment; "????" for
// no item.
QString TheoryLine(const PTheoryItem* item);

// The first "fittype" in text: the digit after the blanks that follow it,
// or -1.
int FitType(const QString& text);

// Empty when input may be added as a FUNCTIONS line, else the message.
QString FunctionLineError(const QString& input);

// --- FITPARAMETER ---------------------------------------------------------

struct ParameterEntry {
  QString number; // as the spin box shows it
  QString name;
  QString value;
  QString step;
  QString lower = "none";
  QString upper = "none";
};
// The names the reader takes: one word, no comment, less than this long.
constexpr int kMaxParameterName = 256;
// Empty when name may stand in a FITPARAMETER line, else the message.
QString ParameterNameError(const QString& name);
// The FITPARAMETER line (no line break), or an empty string and the message
// in error.
QString ParameterLine(const ParameterEntry& entry, QString& error);
// The head of the FITPARAMETER dialog's text (no line break at the end).
QString ParameterBlockHeader();

// --- PLOT -----------------------------------------------------------------

struct PlotEntry {
  QString type; // item text of the type box
  QString runs;
  QString xLow, xUp;
  QString yLow, yUp;
};
// One PLOT block; with first it starts with the separator line. An empty
// result and error set for a missing x bound; warning set (and the y range
// left out) when only one y bound is given.
QString PlotBlock(const PlotEntry& entry, bool first, QString& error, QString& warning);

// --- FOURIER --------------------------------------------------------------

struct FourierEntry {
  QString units = "Gauss";
  QString fourierPower;
  QString apodization = "None";
  QString plot = "Power"; // item text; "Real & Imag" is written as real_and_imag
  QString phase;
  QString phaseCorrectionLow, phaseCorrectionUp;
  QString rangeLow, rangeUp;
};
QString FourierBlock(const FourierEntry& entry);
// Empty, an integer, or "par" followed by a parameter number.
bool IsPhaseEntry(const QString& phase);

} // namespace blocktext

#endif
