/*
 * Runs a script as a small state machine: executeScript matches each line by its prefix, hands it
 * to the method for that command and stops at the first non-zero code. Loads fill the collection
 * store, a selection picks one collection or all of them, and x and y check their labels against
 * that selection and gather plot entries. A plot command turns the gathered entries into a
 * description for the renderer. Order matters: collections are loaded before they are selected or
 * linked to a variable, variables are defined before x or y names them, and x comes before y.
 */
#include "PveskScript.h"

#include <algorithm>
#include <iostream>

#include "PParamDataHandler.h"
#include "PVeskErrorHandler.h"
#include "PveskText.h"

namespace
{

// An empty line, the message lines, an empty line (standard error).
void Message(const QStringList& lines)
{
  std::cerr << std::endl;
  for (const QString& l : lines)
    std::cerr << l.toUtf8().constData() << std::endl;
  std::cerr << std::endl;
}

// Runs of blanks count as one separator, so "select  3" still has two words. Tabs do not separate
// words.
QStringList Words(const QString& cmd)
{
  return cmd.split(u' ', Qt::SkipEmptyParts);
}

QStringList CouldNotFind(const QString& label, const QString& coll)
{
  return {QStringLiteral("**ERROR** couldn't find '") + label + QStringLiteral("' in collection '") + coll +
              QStringLiteral("',"),
          QStringLiteral("          nor is it a defined variable")};
}

// The argument of a command line: the text after the command word.
QString Argument(const QString& cmd, const QString& command)
{
  // A text without the command word is taken whole, so "loadPath /data" and a bare "/data" give
  // the same argument.
  return cmd.startsWith(command) ? cmd.mid(command.size()).trimmed() : cmd.trimmed();
}

} // namespace

PveskScript::PveskScript(const QStringList& script, QObject* parent)
    : QObject(parent), fMarker(PveskDefaultMarkers()), fColor(PveskDefaultColors()), fScript(script)
{
}

// Defined here because the header only forward-declares PParamDataHandler, and the unique_ptr
// needs the complete type to delete it.
PveskScript::~PveskScript() = default;

void PveskScript::setStyles(const QList<PveskMarker>& markers, const QList<PveskColor>& colors)
{
  fMarker = markers;
  fColor = colors;
}

void PveskScript::setReporter(PveskReporter* reporter)
{
  // Kept for a store created later and passed on to one that exists, so the reporter may be set
  // before or after the first use of the store.
  fReporter = reporter;
  if (fParamDataHandler)
    fParamDataHandler->SetReporter(reporter);
}

PParamDataHandler* PveskScript::getParamDataHandler()
{
  // Created on first use, so the command methods also work when they are called without
  // executeScript.
  if (!fParamDataHandler) {
    fParamDataHandler = std::make_unique<PParamDataHandler>();
    fParamDataHandler->SetReporter(fReporter);
  }
  return fParamDataHandler.get();
}

int PveskScript::executeScript()
{
  // Starting with a new store makes the collection indexes of this run independent of anything
  // loaded earlier.
  fParamDataHandler.reset();
  getParamDataHandler();
  int rc = 0;
  for (const QString& line : fScript) {
    // The tests are case-sensitive and allow no leading blank. The blank in "load " and "select "
    // keeps these apart from "loadPath" and "selectAll"; a bare "load" or an empty line ends up as
    // an unknown command with code -2.
    if (line.startsWith(QStringLiteral("loadPath"))) {
      setLoadPath(line);
    } else if (line.startsWith(QStringLiteral("savePath"))) {
      setSavePath(line);
    } else if (line.startsWith(QStringLiteral("load "))) {
      rc = loadCollection(line);
    } else if (line.startsWith(QStringLiteral("selectAll"))) {
      rc = selectAll();
    } else if (line.startsWith(QStringLiteral("select "))) {
      rc = select(line);
    } else if (line.startsWith(u'x')) {
      rc = addX(line);
    } else if (line.startsWith(u'y')) {
      rc = addY(line);
    } else if (line.startsWith(QStringLiteral("norm"))) {
      // Takes no argument; the flag makes the one-argument getNicerLabel return normalised titles.
      fNorm = true;
    } else if (line.startsWith(QStringLiteral("plot"))) {
      rc = plot(line);
    } else if (line.startsWith(QStringLiteral("macro"))) {
      rc = macro(line);
    } else if (line.startsWith(QStringLiteral("var"))) {
      rc = var_cmd(line);
    } else if (line.startsWith(QStringLiteral("col"))) {
      // links are read by "var"
    } else {
      std::cerr << "**ERROR** found unkown script command '" << line.toUtf8().constData() << "'." << std::endl
                << std::endl;
      rc = -2;
    }
    if (rc != 0)
      break;
  }
  // Stored before the signal, so a slot connected to finished() can already read exitCode().
  fExitCode = rc;
  emit finished();
  return rc;
}

// Rebuilds the path element by element and puts a slash after each, so a file name can be appended
// directly. With HOME set to "/home/u", "$HOME/data" becomes "/home/u/data/". A variable is
// replaced only when the $ starts an element. An empty argument gives an empty path.
QString PveskScript::expandPath(const QString& cmd, const QString& command) const
{
  const QString text = Argument(cmd, command);
  QString path = text.startsWith(u'/') ? QStringLiteral("/") : QString();
  for (const QString& part : text.split(u'/', Qt::SkipEmptyParts)) {
    QString piece = part;
    if (part.startsWith(u'$')) {
      QString name = part;
      name.remove(u'$');
      piece = vesk::EnvValue(name.toLocal8Bit().constData());
      // an unset variable adds nothing (not an empty element, which would
      // make the rest of the path absolute)
      if (piece.isEmpty())
        continue;
    }
    path += piece + u'/';
  }
  return path;
}

void PveskScript::setLoadPath(const QString& cmd)
{
  fLoadPath = expandPath(cmd, QStringLiteral("loadPath"));
}

void PveskScript::setSavePath(const QString& cmd)
{
  fSavePath = expandPath(cmd, QStringLiteral("savePath"));
}

int PveskScript::loadCollection(const QString& cmd)
{
  // The load path is put in front of whatever name is given, including one that starts with a
  // slash.
  const QString fln = fLoadPath + Argument(cmd, QStringLiteral("load"));
  QString errorMsg;
  if (getParamDataHandler()->ReadParamFile({fln}, errorMsg))
    return 0;
  // Later commands address collections by load order: a missing one would
  // shift them all.
  QStringList lines{QStringLiteral("**ERROR** couldn't load '") + fln + QStringLiteral("'; the script stops.")};
  if (!errorMsg.isEmpty())
    lines.append(QStringLiteral("          ") + errorMsg);
  Message(lines);
  return -1;
}

int PveskScript::selectAll()
{
  if (getParamDataHandler()->GetNoOfCollections() > 0) {
    // In fSelected, -1 means all collections, -2 (the initial value) means nothing selected yet,
    // and values from 0 up are the index of one collection.
    fSelected = -1;
    return 0;
  }
  Message({QStringLiteral("**ERROR** no collections present, hence it is not possible to select them.")});
  return -1;
}

int PveskScript::select(const QString& cmd)
{
  const QStringList words = Words(cmd);
  if (words.size() != 2) {
    Message({QStringLiteral("**ERROR** wrong 'select' command syntax.")});
    return -1;
  }
  PParamDataHandler* store = getParamDataHandler();
  int idx = 0;
  // A word that reads as an integer is taken as an index and never looked up as a name. With 3
  // loaded collections the indexes 0 to 2 are valid, and "select 3" fails with -2.
  if (vesk::ToInt32(words[1], idx)) {
    if (idx < 0) {
      Message({QStringLiteral("**ERROR** try to select a collection with index %1, which is < 0.").arg(idx)});
      return -2;
    }
    if (idx >= store->GetNoOfCollections()) {
      Message({QStringLiteral("**ERROR** try to select a collection with index %1, which is >= # collections (%2).")
                   .arg(idx)
                   .arg(store->GetNoOfCollections())});
      return -2;
    }
    fSelected = idx;
    return 0;
  }
  idx = store->GetCollectionIndex(words[1]);
  if (idx < 0) {
    Message({QStringLiteral("**ERROR** couldn't find collection '") + words[1] + QStringLiteral("'.")});
    return -3;
  }
  fSelected = idx;
  return 0;
}

// Sets the x label for the present selection. With all collections selected it creates the plot
// entries at once; with a single one it only prepares fPlotEntry, which addY completes and
// appends.
int PveskScript::addX(const QString& cmd)
{
  const QStringList words = Words(cmd);
  if (words.size() != 2) {
    Message({QStringLiteral("**ERROR** in addX: number of tokens missmatch.")});
    return -1;
  }
  const QString label = words[1].trimmed();
  PParamDataHandler* store = getParamDataHandler();
  if (fSelected == -1) {
    // Entries gathered so far are dropped before the label is checked, so they are gone even if
    // this command fails.
    fPlotInfo.clear();
    // A variable satisfies the check for all collections at once; a parameter label must exist in
    // each of them.
    if (!foundVariable(label)) {
      for (int i = 0; i < store->GetNoOfCollections(); ++i) {
        if (!foundLabel(store->GetCollection(i).get(), label)) {
          Message(CouldNotFind(label, store->GetCollectionName(i)));
          return -4;
        }
      }
    }
    for (int i = 0; i < store->GetNoOfCollections(); ++i) {
      PveskPlotEntry entry;
      entry.collIdx = i;
      entry.xLabel = label;
      fPlotInfo.append(entry);
    }
    return 0;
  }
  if (fSelected == -2) {
    Message({QStringLiteral("**ERROR** in addX. addX called without previous 'select' command.")});
    return -2;
  }
  const auto coll = store->GetCollection(fSelected);
  if (!coll) {
    Message({QStringLiteral("**ERROR** in addX: selected collection couldn't be found ...")});
    return -3;
  }
  if (!foundLabel(coll.get(), label) && !foundVariable(label)) {
    Message(CouldNotFind(label, coll->GetName()));
    return -4;
  }
  // Recording the collection lets addY notice when the selection has changed since this x. Without
  // a following y the entry never reaches fPlotInfo.
  fPlotEntry.collIdx = fSelected;
  fPlotEntry.xLabel = label;
  return 0;
}

// Sets one or more y labels for the present selection. All labels are checked before any are
// stored, so one unknown label rejects the whole line.
int PveskScript::addY(const QString& cmd)
{
  const QStringList words = Words(cmd);
  if (words.size() < 2) {
    Message({QStringLiteral("**ERROR** in addY: number of tokens < 2.")});
    return -1;
  }
  QStringList labels;
  for (qsizetype i = 1; i < words.size(); ++i)
    labels.append(words[i].trimmed());
  if (fSelected == -2) {
    Message({QStringLiteral("**ERROR** in addY. addY called without previous 'select' command.")});
    return -2;
  }
  PParamDataHandler* store = getParamDataHandler();
  if (fSelected == -1) {
    for (const QString& label : labels) {
      if (foundVariable(label))
        continue;
      // Holds the last collection without the label: if 0 and 2 lack it, the message names
      // collection 2.
      int lacking = -1;
      for (int i = 0; i < store->GetNoOfCollections(); ++i)
        if (!foundLabel(store->GetCollection(i).get(), label))
          lacking = i;
      if (lacking >= 0) {
        Message(CouldNotFind(label, store->GetCollectionName(lacking)));
        return -4;
      }
    }
    // Each entry made by addX gets the same labels, and a later y line under this selection
    // replaces them.
    for (auto& entry : fPlotInfo)
      entry.yLabel = labels;
    return 0;
  }
  fPlotEntry.yLabel.clear();
  const auto coll = store->GetCollection(fSelected);
  if (!coll) {
    Message({QStringLiteral("**ERROR** in addY: selected collection couldn't be found ...")});
    return -3;
  }
  // the x of an entry belongs to the collection its y labels are read from
  if (fPlotEntry.collIdx != fSelected) {
    // For example "select 0", an x line, "select 1" and then a y line ends here, because the
    // prepared x still belongs to collection 0.
    Message({QStringLiteral("**ERROR** in addY. addY called without previous 'x' command for the selected "
                            "collection.")});
    return -2;
  }
  for (const QString& label : labels) {
    if (!foundLabel(coll.get(), label) && !foundVariable(label)) {
      Message(CouldNotFind(label, coll->GetName()));
      return -4;
    }
  }
  fPlotEntry.yLabel = labels;
  // A copy is appended and fPlotEntry keeps its x, so a second y line under the same selection
  // adds another entry with that x.
  fPlotInfo.append(fPlotEntry);
  return 0;
}

int PveskScript::plot(const QString& cmd)
{
  const QStringList words = Words(cmd);
  if (words.size() != 2) {
    Message({QStringLiteral("**ERROR** in plot: number of tokens != 2.")});
    return -1;
  }
  const QString plotFile = fSavePath + words[1];
  // The macro ROOT would have run is built (and checked) but not written:
  // the plot is drawn here, from the same description.
  const QString macroName = QStringLiteral("__out.C");
  QString text;
  PveskPlotSpec spec;
  // Fills both the macro text and the spec; only the spec is used further here. This step comes
  // before the renderer check, so bad plot entries are reported even when no renderer is set.
  if (buildMacro(fSavePath + macroName, macroName, plotFile, text, spec) != 0) {
    Message({QStringLiteral("**ERROR** temporary macro generation failed.")});
    return -1;
  }
  spec.title = vesk::FileNamePart(plotFile);
  if (!fRenderer) {
    Message({QStringLiteral("**ERROR** no plot renderer present, '") + plotFile + QStringLiteral("' not written.")});
    return -3;
  }
  QString error;
  if (!fRenderer->Render(spec, plotFile, error)) {
    Message({QStringLiteral("**ERROR** couldn't write the plot '") + plotFile + QStringLiteral("':"),
             QStringLiteral("          ") + error});
    return -3;
  }
  return 0;
}

// Defines a variable from its own line, the "col" line that links it to a collection and, if
// present, the line of its error variable. The linked collection must already be loaded.
int PveskScript::var_cmd(const QString& cmd)
{
  const QStringList words = Words(cmd);
  const QString name = words.size() > 1 ? words[1] : QString();
  // Error variables are handled together with the variable they belong to, so their own lines
  // succeed without doing anything.
  if (name.isEmpty() || name.endsWith(QStringLiteral("Err")))
    return 0;
  const int idx = getCollectionIndex(name);
  // A variable that no "col" line mentions is skipped without a message and stays undefined, so an
  // x or y naming it finds no variable.
  if (idx < 0)
    return 0;
  const auto coll = getParamDataHandler()->GetCollection(idx);
  if (!coll) {
    Message({QStringLiteral("**ERROR** variable '%1' is linked to collection %2, which is not loaded.")
                 .arg(name)
                 .arg(idx)});
    return 1;
  }
  // the error variable is the one a "var <name>Err" line defines
  const QString errName = QStringLiteral("%1%2").arg(name, QStringLiteral("Err"));
  QByteArray program = cmd.toLatin1();
  // The whole script is searched, so the error line may stand before or after this one. For "rate"
  // the program becomes the "var rate" line, a line break and the "var rateErr" line.
  for (const QString& line : fScript) {
    const QStringList w = Words(line);
    if (w.size() > 1 && w[0] == QStringLiteral("var") && w[1] == errName) {
      program += '\n' + line.toLatin1();
      break;
    }
  }
  PVarHandler handler(coll, program.toStdString(), name.toLatin1().toStdString());
  if (handler.isValid()) {
    fVarHandler.append(handler);
    return 0;
  }
  // the handler's own reports (the log may hold those of other processes)
  std::cerr << handler.getReport();
  vesk::TakeErrorLog();
  return 1;
}

bool PveskScript::foundLabel(const PveskCollection* coll, const QString& label) const
{
  if (!coll || coll->GetNoOfRuns() == 0)
    return false;
  // Only the first run is examined; its parameter names stand for those of the whole collection. A
  // collection without runs has no labels.
  const PveskRun run = coll->GetRun(0);
  for (int i = 0; i < run.GetNoOfParam(); ++i)
    if (run.GetParam(static_cast<unsigned int>(i)).GetName() == label)
      return true;
  return false;
}

bool PveskScript::foundVariable(const QString& name) const
{
  return getVarIndex(name) >= 0;
}

int PveskScript::getVarIndex(const QString& name) const
{
  // Compared in Latin-1, the encoding in which var_cmd hands the name to the handler. If a name
  // was defined twice, the first definition is found.
  const std::string n = name.toLatin1().toStdString();
  for (qsizetype i = 0; i < fVarHandler.size(); ++i)
    if (fVarHandler[i].getVariableName() == n)
      return static_cast<int>(i);
  return -1;
}

void PveskScript::minMax(const std::vector<double>& data, double& min, double& max) const
{
  // Start values that data within ±9.9e7 replace: 3, 1, 2 gives 1 and 3. Empty data leaves min
  // above max, which a caller can test for.
  min = 9.9e7;
  max = -9.9e7;
  for (double d : data) {
    min = std::min(min, d);
    max = std::max(max, d);
  }
}

QString PveskScript::getNicerLabel(const QString& label, bool norm) const
{
  struct Title {
    const char* name;
    const char* title;
    const char* normTitle;
  };
  static const Title kExact[] = {
      {"dataE", "E (keV)", "E (keV)"}, {"dataT", "T (K)", "T (K)"}, {"dataB", "B (G)", "B (G)"}};
  // These names match in any case, so "Sigma" gets the sigma title, while the data names above
  // must match exactly. Those have the same title with and without normalisation.
  static const Title kAnyCase[] = {{"sigma", "#sigma (1/#mus)", "#sigma/max(#sigma)"},
                                   {"lambda", "#lambda (1/#mus)", "#lambda/max(#lambda)"},
                                   {"rate", "Rate (1/#mus)", "Rate/max(Rate)"},
                                   {"alpha_LR", "#alpha_{LR}", "#alpha_{LR}/max(#alpha_{LR})"},
                                   {"alpha_TB", "#alpha_{TB}", "#alpha_{TB}/max(#alpha_{TB})"}};
  for (const Title& t : kExact)
    if (label == QLatin1String(t.name))
      return QString::fromLatin1(norm ? t.normTitle : t.title);
  for (const Title& t : kAnyCase)
    if (label.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
      return QString::fromLatin1(norm ? t.normTitle : t.title);
  // An unknown label serves as its own title; normalised, "foo" becomes "foo/ max(foo)".
  return norm ? label + QStringLiteral("/ max(") + label + QStringLiteral(")") : label;
}

// Finds the collection linked to a variable by reading the script text itself, so the "col" line
// may come after the "var" line. The first matching line counts, and -1 means there is none.
int PveskScript::getCollectionIndex(const QString& var) const
{
  for (const QString& line : fScript) {
    if (!line.startsWith(QStringLiteral("col")))
      continue;
    const QStringList w = Words(line);
    // The second word is the index and the fourth the variable name: "col 2 : rate" links rate to
    // collection 2. The third word is not checked.
    if (w.size() > 3 && w[3] == var) {
      int idx = 0;
      return vesk::ToInt32(w[1], idx) ? idx : 0;
    }
  }
  return -1;
}
