/*
 * Turns texts typed into the editor's dialogs into pieces of a fit description, from RUN header
 * lines to PLOT and FOURIER blocks. Results depend on the arguments and constant tables alone, so
 * calls need no order. The small line and column helpers set the layout, and the larger builders
 * are put together from them. Trouble goes back to the caller through the result, a flag or a
 * message argument; nothing is shown to the user here.
 */
#include "PBlockText.h"

#include <QRegularExpression>

#include "PAdmin.h"
#include "PNumberFields.h"

namespace blocktext
{

QString SeparatorLine(int n)
{
  // A '#' begins a comment in a fit description, so this line divides blocks only for the eye.
  return QString(n, '#');
}

QString PadColumn(const QString& text, int width)
{
  // A text that fills the column still gets one blank, or it would run into the next value: with
  // width 8, "0.1" becomes 8 characters and "12345.678" becomes 10.
  if (text.size() >= width)
    return text + ' ';
  return text.leftJustified(width, ' ');
}

QString KeywordLine(const QString& keyword, const QStringList& values)
{
  // leftJustified pads but does not cut: "fit" gets 13 blanks, while a keyword of 16 or more
  // characters would touch its first value. Keywords have to stay shorter than that.
  return keyword.leftJustified(16, ' ') + values.join("   ") + '\n';
}

bool AllHoldText(const QStringList& texts)
{
  // An empty list passes, so a caller for whom no fields means no entry must test for that itself,
  // as BackgroundLine does.
  for (const QString& t : texts)
    if (!HoldsText(t))
      return false;
  return true;
}

bool IsNumber(const QString& text)
{
  return xelo::gui::IsRealNumber(text);
}

QString RunHeaderLine(const QString& runFileName, const QString& beamline, const QString& institute,
                      const QString& fileFormat)
{
  return "RUN " + runFileName + ' ' + beamline.toUpper() + ' ' + institute + ' ' + fileFormat +
         "   (name beamline institute data-file-format)\n";
}

bool IsValidMap(const QString& map)
{
  QString m = map.trimmed();
  // Only blanks are removed inside the map, so "1 2 3" passes as "123", while "1,2" or a tab
  // between digits fails.
  m.remove(' ');
  for (QChar c : m)
    if (!c.isDigit()) // ASCII digits and the other characters of category Nd
      return false;
  return true;
}

QString MapLine(const QString& map, bool& valid)
{
  // The flag is cleared but not set here: the caller starts it at true and can then pass the same
  // flag through several maps. The line is returned in either case.
  if (!IsValidMap(map))
    valid = false;
  return KeywordLine("map", {map});
}

QString OptionalLine(const QString& keyword, const QStringList& values, bool& present)
{
  present = AllHoldText(values);
  return present ? KeywordLine(keyword, values) : QString();
}

QString FitLine(const QString& start, const QString& end, bool& present)
{
  // A half-filled range counts as absent: start "0.1" with an empty end gives the default line,
  // and the typed half is dropped.
  present = HoldsText(start) && HoldsText(end);
  return present ? KeywordLine("fit", {start, end}) : QString("fit             0.0   10.0\n");
}

QString PackingLine(const QString& packing, bool& present)
{
  present = HoldsText(packing);
  return present ? KeywordLine("packing", {packing}) + '\n' : QString("packing         1\n");
}

QString BackgroundLine(const BackgroundInput& in, bool& present)
{
  present = true;
  if (HoldsText(in.fit))
    return KeywordLine("backgr.fit", {in.fit});
  // The isEmpty test has to come first, because first() must not be called on an empty list.
  if (!in.fix.isEmpty() && HoldsText(in.fix.first()))
    return KeywordLine("backgr.fix", in.fix);
  if (!in.range.isEmpty() && AllHoldText(in.range))
    return KeywordLine("background", in.range);
  // Nothing, or only an incomplete entry: reported as missing.
  present = false;
  return in.defaultLine;
}

QString TheoryLine(const PTheoryItem* item)
{
  if (item == nullptr)
    return "????";
  QString line = item->name + "   ";
  if (item->name == "userFcn")
    line += "libMyLibrary.so  TMyFunction  ";
  // Parameter numbers count from 1 in each line, so an item with two parameters ends in "1   2   "
  // and its comment.
  for (int j = 1; j <= item->params; ++j)
    line += QString::number(j) + "   ";
  return line + item->comment;
}

int FitType(const QString& text)
{
  const QString key = "fittype";
  const int at = text.indexOf(key);
  if (at < 0)
    return -1;
  int i = at + static_cast<int>(key.size());
  while (i < text.size() && text[i] == ' ')
    ++i;
  // Text that ends right after the keyword or its blanks has no character left to read; this test
  // keeps the index below in range.
  if (i == text.size())
    return -1;
  const QChar c = text[i];
  // The comparison admits ASCII digits only, so the subtraction gives 0 to 9: "fittype   2"
  // returns 2.
  return (c >= '0' && c <= '9') ? c.unicode() - '0' : -1;
}

QString FunctionLineError(const QString& input)
{
  const QString trimmed = input.trimmed();
  if (!trimmed.startsWith("fun"))
    return "a function has to start with 'funX' (X a number).\nNeeds to be fixed.";
  // The pattern may match anywhere, but the last test refuses a second "fun", so in an accepted
  // line the match is the definition at the start.
  static const QRegularExpression kDefinition("fun\\d+\\s*=");
  if (!kDefinition.match(input).hasMatch())
    return "a function has to start with 'funX =' (X a positive number).\nNeeds to be fixed.";
  // The search begins at index 1 to pass over the line's own name. In "fun2 = fun1 + par1" it
  // finds index 7 and the line is refused.
  if (trimmed.indexOf("fun", 1, Qt::CaseInsensitive) >= 0)
    return "a function cannot contain more than one function,\ni.e. fun2 = fun1 + par1 is not OK.";
  return {};
}

QString ParameterNameError(const QString& name)
{
  if (name.isEmpty())
    return "empty parameter name not allowed!";
  // the reader splits a parameter line at blanks and tabs
  for (QChar c : name)
    if (c.isSpace())
      return QString("invalid parameter name '%1'! The name of the parameter is one word, without blanks.").arg(name);
  if (name.contains('#'))
    return QString("invalid parameter name '%1'! A '#' begins a comment in a fit description.").arg(name);
  // The longest name accepted has 255 characters.
  if (name.size() >= kMaxParameterName)
    return QString("invalid parameter name! The name of the parameter (less than %1 character) has %2 characters.")
        .arg(kMaxParameterName)
        .arg(name.size());
  return {};
}

QString ParameterBlockHeader()
{
  return SeparatorLine() + "\nFITPARAMETER\n#      Nr. Name        Value     Step      Pos_Error  Boundaries";
}

QString ParameterLine(const ParameterEntry& e, QString& error)
{
  error.clear();
  bool ok = false;
  const int no = e.number.toInt(&ok);
  // The indent makes numbers of one and two digits end in column 10, under "Nr.": 9 blanks and
  // "7", or 8 blanks and "12".
  QString line = (ok && no > 9 ? QString(8, ' ') : QString(9, ' ')) + e.number + ' ';

  error = ParameterNameError(e.name);
  if (!error.isEmpty())
    return {};
  line += PadColumn(e.name, 13);

  // Value and step must be complete numbers: a half-typed "-" or "1e" would
  // make a line the reader refuses; the message is the numeric fields' own.
  const struct {
    const QString& text;
    const char* name;
    const char* empty;
  } numbers[] = {
      {e.value, "Value", "empty parameter value not allowed!"},
      {e.step, "Step", "empty parameter step not allowed!"},
  };
  // Value is checked before step, and the first fault ends the call with an empty line, so one
  // message is reported at a time.
  for (const auto& n : numbers) {
    if (n.text.isEmpty()) {
      error = n.empty;
      return {};
    }
    if (!IsNumber(n.text)) {
      error = xelo::gui::NumberError(n.name, n.text, xelo::gui::NumberKind::Real);
      return {};
    }
    line += PadColumn(n.text, 10);
  }
  // Fills the Pos_Error column; the entry has no field for it.
  line += "none       ";

  // Bounds are written as a pair or not at all: lower "0" with upper "none" writes both, so
  // position tells which is which. An empty bound is not "none" and is refused.
  if (e.lower != "none" || e.upper != "none") {
    const struct {
      const QString& text;
      const char* name;
      const char* invalid;
    } bounds[] = {
        {e.lower, "Lower", "invalid lower boundary! Must be a double are the key word 'none'"},
        {e.upper, "Upper", "invalid upper boundary! Must be a double are the key word 'none'"},
    };
    for (const auto& b : bounds) {
      if (b.text != "none" && !IsNumber(b.text)) {
        // one message for a decimal comma, in every field
        error = xelo::gui::HasDecimalComma(b.text) ? xelo::gui::NumberError(b.name, b.text, xelo::gui::NumberKind::Real)
                                                   : QString(b.invalid);
        return {};
      }
      line += PadColumn(b.text, 10);
    }
  }
  return line;
}

QString PlotBlock(const PlotEntry& e, bool first, QString& error, QString& warning)
{
  // Both messages are cleared first, so text left from an earlier call cannot be taken for a
  // result of this one.
  error.clear();
  warning.clear();
  static const struct {
    const char* item;
    const char* code;
  } kTypes[] = {
      {"Single Histo", "0   (single histo plot)\n"},
      {"Asymmetry", "2   (asymmetry plot)\n"},
      {"MuMinus", "4   (mu minus plot)\n"},
      {"NonXelo", "8   (non xeLO plot)\n"},
  };
  QString block = first ? SeparatorLine() + '\n' : QString();
  block += "PLOT ";
  // The type must equal one of the table's item texts exactly, because the matching code also
  // supplies the line break after PLOT.
  for (const auto& t : kTypes)
    if (e.type == t.item)
      block += t.code;
  block += "runs     " + e.runs + '\n';
  block += "range    ";
  if (e.xLow.isEmpty()) {
    error = "empty lower time-/x-range name not allowed!";
    return {};
  }
  block += PadColumn(e.xLow, 8);
  if (e.xUp.isEmpty()) {
    error = "empty upper time-/x-range name not allowed!";
    return {};
  }
  block += PadColumn(e.xUp, 8);
  // Leaving out the y range is a valid choice: the line then ends after the two x bounds.
  if (e.yLow.isEmpty() && e.yUp.isEmpty())
    block += '\n';
  else if (!e.yLow.isEmpty() && !e.yUp.isEmpty())
    block += PadColumn(e.yLow, 8) + e.yUp + '\n';
  else
    warning = "Only fully empty y-range, or give lower AND upper y-range is acceptable!\n Will ignore the y-range";
  return block + '\n';
}

QString FourierBlock(const FourierEntry& e)
{
  QString block = SeparatorLine() + "\nFOURIER\n";
  // Units, apodization and plot are written in every case, while the other entries get a line only
  // when filled in.
  block += "units " + e.units + '\n';
  if (!e.fourierPower.isEmpty())
    block += "fourier_power " + e.fourierPower + '\n';
  block += "apodization " + e.apodization + '\n';
  block += "plot " + (e.plot == "Real & Imag" ? QString("real_and_imag") : e.plot) + '\n';
  if (!e.phase.isEmpty())
    block += "phase " + e.phase + '\n';
  // A pair with only one end filled in is left out without a message; the same holds for the range
  // below.
  if (!e.phaseCorrectionLow.isEmpty() && !e.phaseCorrectionUp.isEmpty())
    block += "range_for_phase_correction " + e.phaseCorrectionLow + ' ' + e.phaseCorrectionUp + '\n';
  if (!e.rangeLow.isEmpty() && !e.rangeUp.isEmpty())
    block += "range " + e.rangeLow + ' ' + e.rangeUp + '\n';
  return block;
}

bool IsPhaseEntry(const QString& phase)
{
  // An empty phase is accepted because FourierBlock then writes no phase line.
  if (phase.isEmpty())
    return true;
  const QString t = phase.trimmed();
  bool integer = false;
  // Only the success flag matters here: "-12" passes, "1.5" does not.
  t.toInt(&integer, 10);
  if (integer)
    return true;
  // "par" and a parameter number, the form the reader takes as a parameter.
  if (!t.startsWith("par") || t.size() == 3)
    return false;
  // Index 3 is the first character after "par", so "par12" passes and "par1x" fails.
  for (int i = 3; i < t.size(); ++i)
    if (t[i] < '0' || t[i] > '9')
      return false;
  return true;
}

} // namespace blocktext
