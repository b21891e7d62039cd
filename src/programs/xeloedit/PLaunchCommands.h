// The command lines the editor hands to the suite's programs and the small
// texts it reads back from them, as pure functions over the settings and
// the paths, so that every argument vector can be checked on its own.
//
// A command list holds the program path first, then its arguments; an
// argument list holds the arguments only.
#ifndef PLAUNCHCOMMANDS_H
#define PLAUNCHCOMMANDS_H

#include <QString>
#include <QStringList>

#include "PAdmin.h"
#include "PYfl2DataParam.h"

// The pre-fit copy of a fit description: in the file name, the first ".yfl"
// (not at its start) becomes ".ybak", else the first ".ybak" becomes ".yfl".
// Empty when the name holds neither. The folder is never changed.
QString TwinPath(const QString& path);

// The file name of a stored path: the part after its last "/".
QString LaunchFileArgument(const QString& path);
// The absolute folder of a stored path (a relative one is taken relative to
// the editor's working directory).
QString LaunchWorkingDirectory(const QString& path);
// programs + "/" + name, made absolute against the editor's working
// directory when programs is relative (the child starts elsewhere).
QString LaunchProgramPath(const QString& programs, const QString& name);
// A program that comes as an application bundle on macOS (the wizard, the
// step tool, the plotter): its bundle there, LaunchProgramPath elsewhere.
QString LaunchAppProgramPath(const QString& programs, const QString& name);

// xelofit: the fit, and the chi-square evaluation without fitting.
QStringList FitCommand(const QString& programs, const PAdminValues& settings, const QString& path);
QStringList ChisqCommand(const QString& programs, const QString& path, bool estimateN0);
// The chi-square run asks about N0 only for single-histogram (0) and
// negative-muon (4) fits, and only when the settings estimate N0.
bool ChisqAsksForN0(const PAdminValues& settings, int fitType);

// The arguments of the viewer and the t0 setter.
QStringList ViewerArguments(const PAdminValues& settings, const QString& path);
QStringList T0Arguments(const PAdminValues& settings, const QString& path);

// Where the runs of a batch run come from (the batch dialog's run tag).
enum PRunTag { kRunTagNone = -1, kRunTagList = 0, kRunTagFile = 1 };

// yfl2data over the options of the batch dialog; runTag as above. Empty
// words of the parameter list are dropped.
QStringList Yfl2DataCommand(const QString& programs, const PYfl2DataParam& param, int runTag);

// The runs of a run list as yfl2data reads it (numbers, ranges a-b and
// sequences a:b:step), in decimal; ok is false (and the list empty) when a
// token is malformed.
QStringList ExpandRunList(const QString& runList, bool& ok);

// The run-list file of a batch run: a name relative to the working
// directory, or an absolute path taken as it is.
QString RunListFilePath(const QString& workDir, const QString& name);
// The runs of a run-list file's text: the first word of every line that is
// neither empty, a comment ("#") nor the header (beginning with "run").
QStringList RunsOfRunListText(const QString& text);

// The fit descriptions a batch run produced (names relative to the working
// directory), from the runs: those of the run list, or fileRuns (the runs of
// the run-list file) for runTag kRunTagFile.
QStringList Yfl2DataResultFiles(const PYfl2DataParam& param, int runTag, const QStringList& fileRuns);

// What the wizard reports in its log: the new fit description and whether
// the t0 setter is wanted.
struct PWizardLog {
  QString path;
  bool t0 = false;
};
PWizardLog ParseWizardLog(const QString& text);

#endif
