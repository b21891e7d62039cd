/*
 * Builds the complete text of a fit description in memory from the wizard's answers and an
 * instrument setup, along with the file name and the run name. Both file kinds go through Text(),
 * which gathers the lines in one list and joins them at the end. The parameter block and the RUN
 * blocks compute the parameter numbers separately from the same formulas, so a change to the order
 * or count of a detector's lines has to be made in both places. Columns are padded by small
 * helpers, so that values line up under each other.
 */
#include "PYflWriter.h"

#include <QStringList>

#include "StrUtil.h"

namespace xelowiz
{

namespace
{

const QString kSeparator(63, '#');
const QString kRunSeparator = "#" + QString(47, '-');

// Pads without cutting, so a keyword has to stay shorter than 12 characters to keep a blank before
// its value.
QString Keyword(const char* word)
{
  return QString(word).leftJustified(12, ' ');
}

QString Global(const char* word)
{
  return QString(word).leftJustified(15, ' ');
}

QString JoinHistos(const QList<int>& list)
{
  QStringList s;
  for (int h : list)
    s << QString::number(h);
  return s.join("  ");
}

// Letter case is ignored. "relph" needs its own test because it does not begin with "ph".
bool IsPhaseName(const QString& name)
{
  return name.startsWith("ph", Qt::CaseInsensitive) || name.startsWith("relph", Qt::CaseInsensitive);
}

// The parameter line of map j for a detector: phases take the detector's
// relative phase (the first detector's relative phase fixed), the others
// the map's own entries.
QString MapLine(int number, const PParam& map, const PDetector& det, int k)
{
  const QString name = map.getName() + "_" + det.getName();
  if (IsPhaseName(map.getName())) {
    // A map named "relPhase" gets step 0 for k = 0 and 12.3 from k = 1 on, while one named "phase"
    // gets 12.3 for every detector.
    const bool fixed = k == 0 && map.getName().startsWith("relph", Qt::CaseInsensitive);
    return ParamLine(number, name, Num(det.getRelPhase()), fixed ? "0" : "12.3", "none", "", "");
  }
  return ParamLine(number, name, Num(map.getValue()), Num(map.getStep()), map.getPosErr(), map.getBoundLow(),
                   map.getBoundHigh());
}

QString Text(const PYflData& data, const PInstrument& instrument, const PSetup& setup, const QString& dateTime,
             bool asym)
{
  QStringList out;
  auto closing = [&out]() { out << "" << kSeparator; };
  // The generated numbers start at P + 1, so the answers' own parameters are expected to be
  // numbered 1 to P. With two parameters numbered 1 and 3, the first generated line would be a
  // second number 3.
  const int P = data.getNoOfParam();
  const int M = data.getNoOfMap();
  const int nDet = asym ? setup.getNoOfLogicalAsymDetectors() : setup.getNoOfLogicalDetectors();
  // The explicit return type keeps this a reference into the setup; a deduced one would copy the
  // detector at each call.
  auto detector = [&](int k) -> const PDetector& { return asym ? *setup.getAsymDetector(k) : *setup.getDetector(k); };

  // The first line is the stored name as it stands; the suffixes and extension that YflFileName
  // makes appear here only if the caller has stored them.
  out << data.getYflFileName() << kSeparator;
  out << "FITPARAMETER"
      << "#      Nr. Name       Value      Step       Pos_Error   Boundaries";
  for (int i = 0; i < P; ++i) {
    const PParam p = data.getParam(i);
    out << ParamLine(p.getNumber(), p.getName(), Num(p.getValue()), Num(p.getStep()), p.getPosErr(), p.getBoundLow(),
                     p.getBoundHigh());
  }
  for (int k = 0; k < nDet; ++k) {
    const PDetector& det = detector(k);
    out << "# " + det.getName();
    if (asym) {
      // Alpha and the maps take M + 1 numbers per detector. With P = 2 and M = 3, detector 0 gets
      // alpha 3 and maps 4 to 6, and detector 1 begins at 7.
      out << ParamLine(P + k * (M + 1) + 1, "Alpha_" + det.getName(), Num(det.getAlpha()), "0.01", "none", "", "");
      for (int j = 0; j < M; ++j)
        out << MapLine(P + k * (M + 1) + j + 2, data.getMap(j), det, k);
    } else {
      // Here the maps come first, then N0 and N_bkg, M + 2 numbers in all. With P = 2 and M = 3,
      // detector 0 has maps 3 to 5, N0 6 and N_bkg 7, and detector 1 begins at 8.
      for (int j = 0; j < M; ++j)
        out << MapLine(P + k * (M + 2) + j + 1, data.getMap(j), det, k);
      out << ParamLine(P + k * (M + 2) + M + 1, "N0_" + det.getName(), "123.4", "1.0", "none", "", "");
      out << ParamLine(P + k * (M + 2) + M + 2, "N_bkg_" + det.getName(), "1.234", "0.1", "none", "", "");
    }
  }
  closing();

  out << "THEORY" << data.getTheory();
  if (asym)
    out << kSeparator;
  else
    closing();

  if (data.getNoOfFunc() > 0) {
    out << "FUNCTIONS";
    // Goes from list position to function number first, because the numbers may have gaps and
    // getFunc looks up by number.
    for (int i = 0; i < data.getNoOfFunc(); ++i)
      out << data.getFunc(data.getFuncNo(i));
    closing();
  }

  out << "GLOBAL";
  // The answers count fit types from 1, the file from 0: the asymmetry fit, 3, is written as 2.
  // The PLOT line below uses the same shift.
  out << Global("fittype") + QString::number(data.getFitType() - 1);
  out << Global("fit") + Num(data.getFitStart()) + "   " + Num(data.getFitEnd());
  out << Global("packing") + QString::number(data.getPacking());
  closing();

  const QString runName = RunName(instrument, data);
  // The first good bin counted from t0, used only when the t0 tag is 2.
  const QString S = QString::number(setup.getFgbOffset() + data.getT0());
  const QString lgb = QString::number(setup.getLgb());
  for (int k = 0; k < nDet; ++k) {
    const PDetector& det = detector(k);
    out << "RUN " + runName;
    QString map = Keyword("map");
    if (asym) {
      out << Keyword("alpha") + QString::number(P + k * (M + 1) + 1);
      // Must give the numbers of this detector's map lines in FITPARAMETER: 4, 5 and 6 in the
      // example there, each left-aligned in 10 columns.
      for (int j = 0; j < M; ++j)
        map += QString("%1").arg(P + k * (M + 1) + j + 2, -10);
      if (M == 0)
        map += "0    0    0    0    0    0    0    0    0    0";
      out << map;
      out << Keyword("forward") + JoinHistos(det.getForwards());
      out << Keyword("backward") + JoinHistos(det.getBackwards());
      const QString b0 = QString::number(setup.getBkgStartBin());
      const QString b1 = QString::number(setup.getBkgEndBin());
      out << Keyword("background") + b0 + "      " + b1 + "    " + b0 + "      " + b1;
      // Tag 1 writes fixed numbers, tag 2 those of the answers and the setup. With another tag the
      // block has neither a data nor a t0 line.
      if (data.getT0Tag() == 1) {
        out << Keyword("data") + "120  " + lgb + "   120  " + lgb;
        out << Keyword("t0") + "100     100";
      } else if (data.getT0Tag() == 2) {
        out << Keyword("data") + S + "   " + lgb + "    " + S + "   " + lgb;
        out << Keyword("t0") + QString::number(data.getT0()) + "   " + QString::number(data.getT0());
      }
    } else {
      for (int j = 0; j < M; ++j)
        map += QString("%1").arg(P + k * (M + 2) + j + 1, -10);
      out << map;
      out << Keyword("forward") + JoinHistos(det.getForwards());
      // Points at the N0 and N_bkg lines written last for this detector, 6 and 7 for P = 2 and M =
      // 3.
      out << Keyword("norm") + QString::number(P + k * (M + 2) + M + 1);
      out << Keyword("backgr.fit") + QString::number(P + k * (M + 2) + M + 2);
      if (data.getT0Tag() == 1) {
        out << Keyword("data") + "120  " + lgb;
        out << Keyword("t0") + "100  ";
      } else if (data.getT0Tag() == 2) {
        out << Keyword("data") + S + "   " + lgb;
        out << Keyword("t0") + QString::number(data.getT0());
      }
    }
    if (k < nDet - 1)
      out << kRunSeparator;
    else
      closing();
  }

  out << "COMMANDS" << data.getCmd();
  closing();

  out << "PLOT " + QString::number(data.getFitType() - 1);
  out << "lifetimecorrection";
  if (asym && nDet < 2)
    out << "runs   1";
  else
    out << "runs   1-" + QString::number(nDet);
  out << "range  0.0  " + Num(data.getFitEnd()) + " -0.35 0.35";
  out << "view_packing " + QString::number(data.getPacking());
  closing();

  out << "FOURIER"
      << "units            MHz"
      << "fourier_power    12"
      << "apodization      NONE"
      << "plot             POWER";
  closing();

  out << "STATISTIC --- " + dateTime << "*** FIT DID NOT CONVERGE ***";
  return out.join("\n") + "\n";
}

} // namespace

QString Num(double value)
{
  return QString::fromStdString(strutil::FormatShortest(value));
}

QString YflFileName(const PYflData& data)
{
  QString name = data.getYflFileName();
  if (name.isEmpty()) {
    // -1 is the initial run number and means that none was given.
    if (data.getRunNumber() == -1)
      return QString();
    name = QString::number(data.getRunNumber());
    static const char* measure[] = {"_zf", "_tf", "_lf"};
    // The range test guards the array index; a type outside it just adds no suffix.
    if (data.getTypeOfMeasure() >= 1 && data.getTypeOfMeasure() <= 3)
      name += measure[data.getTypeOfMeasure() - 1];
    static const char* fitType[] = {"_histo", "_histo_rrf", "_asym", "_asym_rrf", "_muMinus"};
    if (data.getFitType() >= 1 && data.getFitType() <= 5)
      name += fitType[data.getFitType() - 1];
  }
  // The test respects letter case, so "a.YFL" becomes "a.YFL.yfl".
  if (!name.endsWith(".yfl"))
    name += ".yfl";
  return name;
}

QString RunName(const PInstrument& instrument, const PYflData& data)
{
  QString s = instrument.getRunNameTemplate();
  int width = 4;
  const qsizetype at = s.indexOf("NNNN");
  if (at >= 0) {
    // The first run of four or more N sets the width: "NNNNN" turns run 57 into "00057". A run
    // number with more digits is not cut.
    width = 0;
    while (at + width < s.size() && s[at + width] == 'N')
      ++width;
  }
  const QString year = data.getYear();
  // The long form must go first, or "YY" would match twice inside "YYYY" and write the short year
  // two times.
  s.replace("YYYY", year);
  s.replace("YY", year.right(2));
  const QString run = QString("%1").arg(data.getRunNumber(), width, 10, QChar('0'));
  const QString pattern(width, 'N');
  // Ends because the inserted number holds no N and so cannot match again.
  for (qsizetype i = s.indexOf(pattern); i >= 0; i = s.indexOf(pattern))
    s.replace(i, width, run);
  return s + " " + instrument.getBeamline() + " " + data.getInstitute() + " " + instrument.getDataFileFormat();
}

// The text functions take the setup by reference, so a null result has to be handled before they
// are called.
const PSetup* FindSetup(const PInstrument& instrument, const PYflData& data)
{
  switch (data.getTypeOfMeasure()) {
  case 1:
    return instrument.getZFSetup(data.getSetup());
  case 2:
    return instrument.getTFSetup(data.getSetup());
  case 3:
    return instrument.getLFSetup(data.getSetup());
  default:
    return nullptr;
  }
}

QString ParamLine(int number, const QString& name, const QString& value, const QString& step, const QString& posErr,
                  const QString& boundLow, const QString& boundHigh)
{
  // 11 columns each; a longer text keeps one blank before the next
  auto column = [](const QString& s) { return s.size() >= 11 ? s + " " : s.leftJustified(11, ' '); };
  QString line = QString("%1  ").arg(number, 9);
  for (const QString& s : {name, value, step, posErr})
    line += column(s);
  // With both boundaries empty the two columns are left out; with only an upper one of 5 the line
  // ends in "none" and "5".
  if (!boundLow.isEmpty() || !boundHigh.isEmpty()) {
    // a line with one boundary alone would not read: "none" stands for
    // the side without
    line += column(boundLow.isEmpty() ? QString("none") : boundLow);
    line += column(boundHigh.isEmpty() ? QString("none") : boundHigh);
  }
  return line;
}

QString SingleHistoText(const PYflData& data, const PInstrument& instrument, const PSetup& setup,
                        const QString& dateTime)
{
  return Text(data, instrument, setup, dateTime, false);
}

QString AsymmetryText(const PYflData& data, const PInstrument& instrument, const PSetup& setup, const QString& dateTime)
{
  return Text(data, instrument, setup, dateTime, true);
}

} // namespace xelowiz
