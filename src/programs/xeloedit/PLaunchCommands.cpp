/*
 * Builds each command word by word, so that blanks in a path need no quoting, and keeps no state
 * between calls. Files are passed by bare name, which ties these vectors to a child started in the
 * folder LaunchWorkingDirectory gives. For a batch run, Yfl2DataCommand and Yfl2DataResultFiles
 * must be given the same options and run tag: the one starts the run, the other names the files it
 * leaves behind.
 */
#include "PLaunchCommands.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <string>

#include "PStringNumberList.h"

namespace
{

// Words separated by white space; runs of it count as one separator.
QStringList Words(const QString& text)
{
  static const QRegularExpression kSpace("\\s+");
  return text.split(kSpace, Qt::SkipEmptyParts);
}

} // namespace

// Only the part after the last "/" is searched, so a folder called "x.yfl" is left alone.
// "d/a.yfl" gives "d/a.ybak" and back again. In "a.yfl.ybak" the endings are found at 1 and 5; the
// later one counts, and the result is "a.yfl.yfl". An ending at position 0 has no name before it
// and gives an empty string.
QString TwinPath(const QString& path)
{
  const int slash = path.lastIndexOf('/');
  const QString dir = path.left(slash + 1);
  const QString name = path.mid(slash + 1);
  // the last of the two endings counts, as in xelofit's copy name
  const int yfl = name.lastIndexOf(".yfl");
  const int ybak = name.lastIndexOf(".ybak");
  if (yfl > ybak && yfl >= 1)
    return dir + QString(name).replace(yfl, 4, ".ybak");
  if (ybak >= 1)
    return (dir + QString(name).replace(ybak, 5, ".yfl")).trimmed();
  return QString();
}

QString LaunchFileArgument(const QString& path)
{
  // Without a "/" lastIndexOf gives -1, so mid(0) returns the whole path.
  return path.mid(path.lastIndexOf('/') + 1);
}

QString LaunchWorkingDirectory(const QString& path)
{
  return QFileInfo(path).absolutePath();
}

QString LaunchProgramPath(const QString& programs, const QString& name)
{
  return QFileInfo(programs + "/" + name).absoluteFilePath();
}

// On macOS programs is ignored: the bundle is looked for in /Applications, and its executable has
// the bundle's name.
QString LaunchAppProgramPath(const QString& programs, const QString& name)
{
#ifdef Q_OS_MACOS
  (void)programs;
  return "/Applications/" + name + ".app/Contents/MacOS/" + name;
#else
  return LaunchProgramPath(programs, name);
#endif
}

QStringList FitCommand(const QString& programs, const PAdminValues& settings, const QString& path)
{
  QStringList cmd{LaunchProgramPath(programs, "xelofit"), LaunchFileArgument(path)};
  if (settings.keepMinuit2Output)
    cmd << "--keep-mn2-output";
  if (settings.titleFromDataFile)
    cmd << "--title-from-data-file";
  // The option and its format are separate words. With both formats set, "--dump" appears twice,
  // once for each.
  if (settings.dumpAscii)
    cmd << "--dump"
        << "ascii";
  if (settings.dumpRoot)
    cmd << "--dump"
        << "root";
  if (settings.estimateN0)
    cmd << "--estimateN0";
  if (settings.chisqPerRunBlock)
    cmd << "--per-run-block-chisq";
  cmd << "--timeout" << QString::number(settings.timeout);
  return cmd;
}

QStringList ChisqCommand(const QString& programs, const QString& path, bool estimateN0)
{
  QStringList cmd{LaunchProgramPath(programs, "xelofit"), LaunchFileArgument(path), "--chisq-only"};
  if (estimateN0)
    cmd << "--estimateN0";
  return cmd;
}

bool ChisqAsksForN0(const PAdminValues& settings, int fitType)
{
  return settings.estimateN0 && (fitType == 0 || fitType == 4);
}

QStringList ViewerArguments(const PAdminValues& settings, const QString& path)
{
  QStringList args{LaunchFileArgument(path), "--timeout", QString::number(settings.timeout)};
  if (settings.xeloviewFourier)
    args << "-f";
  if (settings.xeloviewAvg)
    args << "-a";
  if (settings.xeloviewOneToOne)
    args << "-1";
  return args;
}

QStringList T0Arguments(const PAdminValues& settings, const QString& path)
{
  return {LaunchFileArgument(path), "--timeout", QString::number(settings.timeout)};
}

QStringList Yfl2DataCommand(const QString& programs, const PYfl2DataParam& p, int runTag)
{
  QStringList cmd{LaunchProgramPath(programs, "yfl2data")};
  const QString extension = QString::fromStdString(p.yflFileExtension);

  if (runTag == kRunTagFile) {
    cmd << QString::fromStdString(p.runListFileName);
  } else {
    // The brackets are attached to the outer runs instead of being words of their own: "1 2 3"
    // becomes "[1", "2", "3]", a single run "[1]". For an empty list value(0) gives an empty
    // string and the word is "[]", where front() would be invalid.
    const QStringList runs = Words(QString::fromStdString(p.runList));
    if (runs.size() <= 1) {
      cmd << "[" + runs.value(0) + "]";
    } else {
      cmd << "[" + runs.front();
      for (int i = 1; i + 1 < runs.size(); ++i)
        cmd << runs[i];
      cmd << runs.back() + "]";
    }
  }
  cmd << extension; // always present, also when empty

  // An empty word would end yfl2data's parameter list and then be refused.
  const QStringList params = QString::fromStdString(p.paramList).split(' ', Qt::SkipEmptyParts);
  if (!params.isEmpty())
    cmd << "paramList" << params;
  if (!p.writeDataHeader)
    cmd << "noheader";
  if (p.ignoreDataHeaderInfo)
    cmd << "nosummary";

  // A template number of -1 means no template. With template 8472 the word is "fit-8472" for a
  // chain fit and "fit-8472!" without one, or "yfl-8472" when only the fit descriptions are to be
  // created.
  const bool hasTemplate = p.templateRunNumber != -1;
  const QString templ = QString::number(p.templateRunNumber);
  if (hasTemplate && !p.fitOnly && !p.createYflFileOnly)
    cmd << "fit-" + templ + (p.chainFit ? "" : "!");
  if (hasTemplate && p.createYflFileOnly)
    cmd << "yfl-" + templ;
  if (p.fitOnly)
    cmd << "fit";
  if (p.keepMinuit2Output)
    cmd << "-k";
  // Title, N0 and per-run-block options are passed only with a fit-only run or a template.
  const bool fitting = p.fitOnly || hasTemplate;
  if (p.titleFromData && fitting)
    cmd << "-t";
  if (p.estimateN0 && fitting)
    cmd << "-e";
  if (p.writePerRunBlockChisq && fitting)
    cmd << "-p";
  if (!p.dataOutputFileName.empty())
    cmd << "-o" + QString::fromStdString(p.dataOutputFileName);
  if (p.writeColumnData)
    cmd << "data";
  if (p.global)
    cmd << "global";
  if (p.globalPlus)
    cmd << (p.chainFit ? "global+" : "global+!");
  if (p.recreateDataFile)
    cmd << "new";
  return cmd;
}

QStringList ExpandRunList(const QString& runList, bool& ok)
{
  PStringNumberList parser(runList.toStdString());
  std::string error;
  ok = parser.Parse(error);
  QStringList runs;
  if (!ok)
    return runs;
  for (unsigned int run : parser.GetList())
    runs << QString::number(run);
  return runs;
}

QString RunListFilePath(const QString& workDir, const QString& name)
{
  return QDir(workDir).filePath(name);
}

QStringList RunsOfRunListText(const QString& text)
{
  QStringList runs;
  for (QString line : text.split('\n')) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith('#') || line.startsWith("run", Qt::CaseInsensitive))
      continue;
    // Cuts off a comment behind the run: "8472 # cold" gives "8472". Without a "#" indexOf is -1,
    // and left(-1) returns the whole line.
    const QStringList words = Words(line.left(line.indexOf('#')));
    if (!words.isEmpty())
      runs << words.front();
  }
  return runs;
}

// For run 8472 and extension "_x" the name is "8472_x.yfl", or "8472+global_x.yfl" for a global
// fit. fileRuns is ignored unless the tag is kRunTagFile.
QStringList Yfl2DataResultFiles(const PYfl2DataParam& p, int runTag, const QStringList& fileRuns)
{
  QStringList runs = fileRuns;
  if (runTag != kRunTagFile) {
    bool ok = false;
    // ok is not examined because a malformed list comes back empty and so yields no files.
    runs = ExpandRunList(QString::fromStdString(p.runList), ok);
  }
  const QString extension = QString::fromStdString(p.yflFileExtension);
  QStringList files;
  if (p.global) {
    // One global fit description, named after the first run.
    if (!runs.isEmpty())
      files << runs.front() + "+global" + extension + ".yfl";
    return files;
  }
  for (const QString& run : runs)
    files << run + extension + ".yfl";
  return files;
}

// Other lines are skipped, and a later path line replaces an earlier one. path stays empty and t0
// false when their lines are absent.
PWizardLog ParseWizardLog(const QString& text)
{
  static const QString kPathKey = "path-file-name:";
  PWizardLog log;
  for (QString line : text.split('\n')) {
    // Splitting at the line feed leaves the carriage return of a CRLF ending, which would become
    // part of the path.
    if (line.endsWith('\r'))
      line.chop(1);
    if (line.startsWith(kPathKey))
      log.path = line.mid(kPathKey.size() + 1); // the key, one blank, the path
    else if (line.startsWith("xelot0-tag: yes"))
      log.t0 = true;
  }
  return log;
}
