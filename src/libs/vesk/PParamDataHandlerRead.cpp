// The readers of the collection store: DB tables, column tables and lists of
// fit descriptions, which the child yfl2data turns into a DB table.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <cmath>
#include <limits>

#include "PFileUtil.h"
#include "PParamDataHandler.h"
#include "PProcess.h"
#include "PveskReporter.h"
#include "PveskText.h"

using vesk::WriteFramed;

namespace
{

// Frame lines handed to WriteFramed along with an error text; the stars go with an unknown file
// type only.
constexpr const char* kDashes = "----";
constexpr const char* kStars = "*********";

// A DB parameter line: "name = value", positive error, negative error, and
// a fourth field that is not read. Empty when it is well formed.
QString ParseDbParam(const QStringList& tok, PveskParam& param)
{
  // The caller drops empty fields before this count, so "a = 1,0.1,0.1," arrives as three tokens
  // and is refused, although the content of the fourth field plays no part.
  if (tok.size() != 4)
    return QStringLiteral(". # parameter tokens != 4.");
  // Empty parts are kept, so each further "=" counts: "a = b = 1" gives three parts and is
  // refused.
  const QStringList nameValue = tok[0].split(u'=', Qt::KeepEmptyParts);
  if (nameValue.size() != 2)
    return QStringLiteral(". parameter name=value token missing.");
  double value = 0.0, pos = 0.0, neg = 0.0;
  if (!vesk::ToDouble(nameValue[1], value))
    return QStringLiteral(". parameter name=value token missing or wrong?!");
  if (!vesk::ToDouble(tok[1], pos))
    return QStringLiteral(". parameter pos. error not a number?!");
  if (!vesk::ToDouble(tok[2], neg))
    return QStringLiteral(". parameter neg. error not a number?!");
  // Reached only after all three numbers converted, so a refused line leaves param as the caller
  // passed it.
  param.SetParam(nameValue[0].trimmed(), value, pos, neg);
  return {};
}

// Err is a single symmetric error that serves as both the positive and the negative one.
enum class Column { Value, PosErr, NegErr, Err, Run };

Column Classify(const QString& label)
{
  // "PosErr" and "NegErr" both contain "Err", so they are tested first; the other way round,
  // "aPosErr" would be taken for a symmetric error. The matches are case-sensitive.
  if (label.contains(QStringLiteral("PosErr")))
    return Column::PosErr;
  if (label.contains(QStringLiteral("NegErr")))
    return Column::NegErr;
  if (label.contains(QStringLiteral("Err")))
    return Column::Err;
  if (label.contains(QStringLiteral("RUN")))
    return Column::Run;
  // Any label without a known mark is a parameter, including "Run" in mixed case.
  return Column::Value;
}

// The run column: a 32-bit integer. yfl2data writes it with its floating-point
// writer, so an integral number in exponent form (1e+06) is a run number too.
bool ToRunNumber(const QString& field, int& run)
{
  if (vesk::ToInt32(field, run))
    return true;
  double v = 0.0;
  // The range is tested before the cast because converting an out-of-range double to int is
  // undefined. 12.5 fails against its floor 12, 2147483648 fails the upper limit, and NaN and
  // infinities fail isfinite.
  if (!vesk::ToDouble(field, v) || !std::isfinite(v) || v != std::floor(v) || v < std::numeric_limits<int>::min() ||
      v > std::numeric_limits<int>::max())
    return false;
  run = static_cast<int>(v);
  return true;
}

// Common entry of both table readers: on failure it sets errorMsg and prints it, so the callers
// just return.
bool OpenTable(QFile& file, QString& errorMsg)
{
  if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    // no plot or macro replaces a table read
    pxelo::RegisterInput(QFile::encodeName(file.fileName()).toStdString());
    return true;
  }
  errorMsg = QStringLiteral("couldn't open ") + file.fileName();
  WriteFramed(kDashes, QStringLiteral("**ERROR** ") + errorMsg);
  return false;
}

// The longest line a table may hold: far more than yfl2data writes for any
// fit, and a line without end is refused, never read whole.
constexpr qint64 kMaxTableLine = qint64(1) << 20;

// The next line of a table (counted in lineNo); false when it is longer
// than kMaxTableLine.
bool ReadTableLine(QTextStream& in, QString& line, int& lineNo)
{
  ++lineNo;
  // One character more than the limit is requested, so that an overlong line shows: 1048576
  // characters pass, while a longer line comes back with 1048577 and is refused.
  line = in.readLine(kMaxTableLine + 1);
  return line.size() <= kMaxTableLine;
}

QString TooLong(const QString& fln, int lineNo)
{
  return QStringLiteral("%1. line %2 is longer than %3 characters, cannot be handled.")
      .arg(fln)
      .arg(lineNo)
      .arg(kMaxTableLine);
}

const QRegularExpression& WhiteSpace()
{
  // Compiled on the first call and shared by the header and all rows.
  static const QRegularExpression ws(QStringLiteral("\\s+"));
  return ws;
}

} // namespace

// Parameter lines come before the run line they belong to: they gather in run until a line
// starting with an integer closes it. Everything before the first "\-e" line is skipped. The
// collection gets no name here; both callers set it.
PveskCollection PParamDataHandler::ReadDbFile(const QString& fln, bool& valid, QString& errorMsg) const
{
  PveskCollection coll;
  // Stays false until the last line has been read, so every early return reports failure; the
  // collection returned then may hold only part of the runs.
  valid = false;
  QFile file(fln);
  if (!OpenTable(file, errorMsg))
    return coll;
  QTextStream in(&file);
  bool marker = false;
  PveskRun run;
  // Returns the collection as read so far, which lets each error exit be a single return
  // statement.
  auto fail = [&](const QString& text) {
    errorMsg = text;
    WriteFramed(kDashes, QStringLiteral("**ERROR** in ") + text);
    return coll;
  };
  int physicalLine = 0;
  QString line;
  while (!in.atEnd()) {
    if (!ReadTableLine(in, line, physicalLine))
      return fail(TooLong(fln, physicalLine));
    if (line.startsWith(QStringLiteral("\\-e"))) {
      marker = true;
      continue;
    }
    if (!marker || line.isEmpty())
      continue;
    // A line made only of commas leaves no token, hence the check before tok[0] is used.
    const QStringList tok = line.split(u',', Qt::SkipEmptyParts);
    if (tok.isEmpty())
      return fail(fln + QStringLiteral(". No parameter tokens."));
    int number = 0;
    // An integer in the first field marks a run line; a parameter line has "name = value" there,
    // which does not convert.
    if (vesk::ToInt32(tok[0], number)) {
      run.SetNumber(number);
      // The remaining fields are joined without their commas: "1234,ab,cd" gives run 1234 the name
      // "abcd".
      run.SetName(tok.mid(1).join(QString()).trimmed());
      // Parameters are later taken by position from every run, so each run must have as many as
      // the first. The first run sets the count and is not compared.
      if (coll.GetNoOfRuns() > 0 && coll.GetRun(0).GetNoOfParam() != run.GetNoOfParam()) {
        const PveskRun first = coll.GetRun(0);
        return fail(
            fln + QStringLiteral(".\n") +
            QStringLiteral("  first   run (#%1) has %2 params.\n").arg(first.GetNumber()).arg(first.GetNoOfParam()) +
            QStringLiteral("  current run (#%1) has %2 params.\n").arg(run.GetNumber()).arg(run.GetNoOfParam()) +
            QStringLiteral("  Inspect your db-file!"));
      }
      coll.AddRun(run);
      // Without a fresh run, the next one would also carry the parameters collected here.
      run = PveskRun();
      continue;
    }
    PveskParam param;
    const QString problem = ParseDbParam(tok, param);
    if (!problem.isEmpty())
      return fail(fln + problem);
    run.AddParam(param);
  }
  if (!marker)
    return fail(fln + QStringLiteral(". No parameter found."));
  valid = true;
  return coll;
}

// The header fixes what each column means, and every row then builds one run from left to right.
// An error column refers to the value column before it, and the RUN column closes the run.
PveskCollection PParamDataHandler::ReadColumnParamFile(const QString& fln, bool& valid, QString& errorMsg) const
{
  PveskCollection coll;
  valid = false;
  QFile file(fln);
  if (!OpenTable(file, errorMsg))
    return coll;
  auto fail = [&](const QString& text) {
    errorMsg = text;
    WriteFramed(kDashes, QStringLiteral("**ERROR** ") + text);
    return coll;
  };
  QTextStream in(&file);
  int physicalLine = 0;
  QString line;
  // An empty file gives an empty header, which the test for a RUN column then refuses.
  if (!ReadTableLine(in, line, physicalLine))
    return fail(TooLong(fln, physicalLine));
  const QStringList labels = line.split(WhiteSpace(), Qt::SkipEmptyParts);
  QList<Column> kind;
  for (const QString& l : labels)
    kind.append(Classify(l));
  // Runs are added only when a RUN column is met, so without one the table would yield none.
  if (!kind.contains(Column::Run))
    return fail(fln + QStringLiteral(". No RUN column found in the header."));
  coll.SetName(vesk::FileNamePart(fln));
  // Counts the header and the non-empty rows for the messages below, whereas physicalLine counts
  // blank lines too: a row after the header and one blank line is 2 here and 3 there.
  int lineNo = 1;
  PveskRun run;
  while (!in.atEnd()) {
    if (!ReadTableLine(in, line, physicalLine))
      return fail(TooLong(fln, physicalLine));
    // Only a line without any character is skipped; one holding just blanks has no tokens and
    // fails the size check.
    if (line.isEmpty())
      continue;
    ++lineNo;
    const QStringList tok = line.split(WhiteSpace(), Qt::SkipEmptyParts);
    // labels and kind are indexed by token position below, so the counts must agree.
    if (tok.size() != labels.size())
      return fail(QStringLiteral("size mismatch between header and parameter int line: %1 (header=%2 / param=%3)")
                      .arg(lineNo)
                      .arg(labels.size())
                      .arg(tok.size()));
    // The value still waiting for its error columns; it never carries over to the next row.
    PveskParam pending;
    for (qsizetype i = 0; i < tok.size(); ++i) {
      double value = 0.0;
      int number = 0;
      const bool converted = kind[i] == Column::Run ? ToRunNumber(tok[i], number) : vesk::ToDouble(tok[i], value);
      if (!converted)
        return fail(
            QStringLiteral("unrecognized token ('%1') in line %2 (line number: %3)").arg(tok[i], line).arg(lineNo));
      // With the header "a aErr b RUN", the row "1.5 0.1 2 17" gives a = 1.5 with both errors 0.1,
      // then b = 2 with errors 0 because RUN follows it, and 17 closes the run under the name
      // "17".
      switch (kind[i]) {
      case Column::Value:
        // Both errors are marked unset until the error columns fill them in.
        pending.SetParam(labels[i], value, kVeskUnset, kVeskUnset);
        // a value without error columns after it has the errors 0
        if (i + 1 == tok.size() || kind[i + 1] == Column::Value || kind[i + 1] == Column::Run) {
          run.AddParam(PveskParam(labels[i], value, 0.0, 0.0));
          pending.ResetParam();
        }
        break;
      case Column::Err:
        pending.SetParam(pending.GetName(), pending.GetValue(), value, value);
        run.AddParam(pending);
        pending.ResetParam();
        break;
      case Column::PosErr:
        // The parameter is not added yet; the NegErr column does that.
        pending.SetParam(pending.GetName(), pending.GetValue(), value);
        break;
      case Column::NegErr:
        // Reads back the positive error stored by the PosErr column, so that column has to come
        // first.
        pending.SetParam(pending.GetName(), pending.GetValue(), pending.GetPosErr(), value);
        run.AddParam(pending);
        pending.ResetParam();
        break;
      case Column::Run:
        pending.ResetParam();
        run.SetNumber(number);
        run.SetName(QString::number(number));
        coll.AddRun(run);
        run = PveskRun();
        break;
      }
    }
  }
  valid = true;
  return coll;
}

// workDir is overwritten only when the names carry a directory; otherwise the caller's default
// stays. argList is set only on success.
bool PParamDataHandler::analyzeFileList(const QStringList& fln, const QString& collName, QStringList& argList,
                                        QString& workDir, QString& errorMsg) const
{
  auto dirOf = [](const QString& name) {
    const qsizetype slash = name.lastIndexOf(u'/');
    return slash < 0 ? QString() : name.left(slash);
  };
  if (fln.isEmpty())
    return false;
  const QString firstDir = dirOf(fln.first());
  if (!firstDir.isEmpty())
    workDir = firstDir;
  QStringList runs;
  QString extension;
  const QString structure =
      QStringLiteral("yfl-file name has a structure which cannot be handled.\n"
                     "                  It should be <run><extension>%1, where <run> is the run number\n"
                     "                  and <extension> needs to start with a '_'.");
  for (qsizetype i = 0; i < fln.size(); ++i) {
    // yfl2data reads every file of the list from one working directory.
    if (dirOf(fln[i]) != firstDir) {
      errorMsg = QStringLiteral("All yfl-files of a list need to be in one directory: '%1' is not in '%2'.")
                     .arg(fln[i], firstDir.isEmpty() ? QStringLiteral(".") : firstDir);
      return false;
    }
    const QString name = vesk::FileNamePart(fln[i]);
    // The first underscore ends the run number and the last dot ends the extension:
    // "2001_a.b_x.yfl" gives run 2001 and extension "_a.b_x".
    const qsizetype underscore = name.indexOf(u'_');
    if (underscore < 0) {
      errorMsg = structure.arg(QString());
      return false;
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || dot < underscore) {
      errorMsg = structure.arg(QStringLiteral(".yfl"));
      return false;
    }
    const QString runText = name.left(underscore);
    int run = 0;
    // The number only serves as a check; the text is passed on as written in the file name.
    if (!vesk::ToInt32(runText, run)) {
      errorMsg = QStringLiteral("Found run number string '%1' which is not a number.").arg(runText);
      return false;
    }
    runs.append(runText);
    const QString ext = name.mid(underscore, dot - underscore);
    // The child gets a single extension for the whole list, so the first file sets it and the
    // others must match.
    if (i == 0) {
      extension = ext;
    } else if (ext != extension) {
      errorMsg = QStringLiteral("Currently mixed yfl-file extensions cannot be handled.");
      return false;
    }
  }
  argList = QStringList{QStringLiteral("[")} + runs +
            QStringList{QStringLiteral("]"), extension, QStringLiteral("-o"), collName};
  return true;
}

// Asks for a name, lets the child write the table <name>.db into the directory of the fit
// descriptions, and reads it back through ReadDbFile. The store changes and newData is emitted
// only when that succeeded.
bool PParamDataHandler::ReadYflList(const QStringList& fln, QString& errorMsg)
{
  PveskReporter& reporter = fReporter ? *fReporter : PveskDefaultReporter();
  QString collName = QStringLiteral("coll007");
  // A refused question or an empty name ends here, before any table is removed or child started.
  if (!reporter.GetText(QStringLiteral("Get Collection Name"), QStringLiteral("Please enter a collection name"),
                        collName, collName) ||
      collName.isEmpty())
    return false;
  const QString tableName = collName + QStringLiteral(".db");
  QStringList args;
  QString workDir = QStringLiteral("./");
  if (!analyzeFileList(fln, tableName, args, workDir, errorMsg))
    return false;

  const std::string program = pxelo::FindSuiteProgram("yfl2data");
  if (program.empty()) {
    errorMsg = QStringLiteral("cannot find yfl2data need here.");
    return false;
  }
  // The child receives the bare table name and runs in workDir, so its output is looked for there.
  const QString tablePath = QDir::cleanPath(workDir + u'/' + tableName);
  // A table left from an earlier call must go first: if the child fails, ReadDbFile would
  // otherwise accept the old one as the new result.
  QFile::remove(tablePath);

  std::vector<std::string> argv{program};
  for (const QString& a : args)
    argv.push_back(a.toStdString());
  pxelo::PProcessOptions options;
  options.workingDir = workDir.toStdString();
  const std::string libPath = pxelo::ChildLibraryPath(vesk::EnvValue("LD_LIBRARY_PATH").toStdString());
  if (libPath.empty())
    options.unsetEnv.push_back("LD_LIBRARY_PATH");
  else
    options.setEnv.emplace_back("LD_LIBRARY_PATH", libPath);
  std::string output;
  options.captureStdout = &output;
  options.stderrToStdout = true;
  options.timeoutSeconds = fChildTimeoutMs / 1000.0;
  const pxelo::PProcessResult result = pxelo::RunProcess(argv, options);
  // Printed before the result is examined, so the child's messages also appear when it failed.
  if (!output.empty())
    vesk::WriteLine(QString::fromLocal8Bit(output.data(), static_cast<qsizetype>(output.size())).trimmed());
  if (!result.started || result.timedOut) {
    errorMsg = QStringLiteral("Could not execute the output command: ") + QString::fromStdString(program);
    vesk::WriteLine(result.timedOut ? QStringLiteral("**ERROR** yfl2data did not end within %1 s and was stopped.")
                                          .arg(fChildTimeoutMs / 1000.0)
                                    : QStringLiteral("**ERROR** ") + QString::fromStdString(result.error));
    return false;
  }
  // A child ended by a signal is only reported; whether the read succeeds depends on the table it
  // left.
  if (result.signal != 0)
    vesk::WriteLine(QStringLiteral("**ERROR** processDone: %1").arg(QString::fromStdString(result.Describe())));

  bool valid = false;
  PveskCollection coll = ReadDbFile(tablePath, valid, errorMsg);
  if (!valid) {
    WriteFramed(kDashes, QStringLiteral("**ERROR** read db-file failure (") + tablePath + QStringLiteral("."));
    return false;
  }
  coll.SetPathName(QFileInfo(tablePath).absoluteFilePath());
  coll.SetName(collName);
  fCollection.append(std::make_shared<PveskCollection>(coll));
  emit newData();
  return true;
}

// The ending of the first name decides whether the whole list is treated as fit descriptions.
// Other lists may mix DB and column tables; their collections are appended one by one and newData
// is emitted once, after the last.
bool PParamDataHandler::ReadParamFile(QStringList fln, QString& errorMsg)
{
  if (!fln.isEmpty() && fln.first().endsWith(QStringLiteral(".yfl")))
    return ReadYflList(fln, errorMsg);

  for (const QString& name : fln) {
    bool valid = false;
    PveskCollection coll;
    if (name.endsWith(QStringLiteral(".db"))) {
      coll = ReadDbFile(name, valid, errorMsg);
      coll.SetName(vesk::FileNamePart(name));
    } else if (name.endsWith(QStringLiteral(".dat")) || name.endsWith(QStringLiteral(".txt"))) {
      coll = ReadColumnParamFile(name, valid, errorMsg);
    } else {
      errorMsg = QStringLiteral("unkown file type for ") + name;
      WriteFramed(kStars, QStringLiteral("**ERROR** ") + errorMsg);
      return false;
    }
    if (!valid)
      return false;
    if (name.startsWith(u'/')) {
      coll.SetPathName(name);
    } else if (name.startsWith(QStringLiteral(".."))) {
      // The directory part is resolved against the current one: in /x/work, "../data/a.db" becomes
      // "/x/data/a.db". A name such as "..a.db" has no slash to split at and is refused.
      const qsizetype slash = name.lastIndexOf(u'/');
      if (slash < 0) {
        errorMsg = QStringLiteral("found '%1' which shouldn't be possible!").arg(name);
        WriteFramed(kDashes, QStringLiteral("**ERROR** ") + errorMsg);
        return false;
      }
      coll.SetPathName(QDir::cleanPath(QDir::current().absoluteFilePath(name.left(slash))) + u'/' +
                       name.mid(slash + 1));
    } else {
      coll.SetPathName(QDir::currentPath() + u'/' + name);
    }
    fCollection.append(std::make_shared<PveskCollection>(coll));
  }
  emit newData();
  return true;
}
