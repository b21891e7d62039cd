// The programs of the XeloFit menu: the fit and the chi-square run, the
// batch run, the viewer, t0 setter, Fourier tool, step tool, plotter and
// header dump; the ends of the viewer, step tool and wizard; the swap with
// the pre-fit copy; and the file watcher's reaction.
//
// Children are started from argument vectors (QProcess), never through a
// shell, with childProcessEnvironment(). While the editor's own fit or batch
// run rewrites files the watcher is paused, and it wakes 2000 ms after the
// run's window has closed.
#include "PTextEdit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QTabWidget>

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "PAdmin.h"
#include "PChildProcess.h"
#include "PDialogs.h"
#include "PLaunchCommands.h"
#include "POutputHandlers.h"
#include "PSubTextEdit.h"
#include "PXeloWizExit.h"
#include "fileio/GrowingFile.h"

using xelo::gui::BoxKind;
using xelo::gui::Dialogs;

QStringList PTextEdit::getRunList(QString runList, bool& ok)
{
  return ExpandRunList(runList, ok);
}

bool PTextEdit::prepareLaunch(const QString& nonameText, QString& path)
{
  PSubTextEdit* e = currentEditor();
  if (e == nullptr || fAdmin == nullptr)
    return false;
  const bool noname = isNoname(fFilenames.value(e));
  const bool modified = e->document()->isModified();
  if (noname && !modified) {
    Dialogs().Critical(this, tr("ERROR"), nonameText);
    return false;
  }
  if (modified) {
    // A cancelled Save As or a failed save stops the launch: the program
    // would run on no file, or on an older text than the one shown.
    pauseFileSystemWatcher();
    const bool saved = saveCurrent(noname);
    fileSystemWatcherActivation();
    if (!saved)
      return false;
  }
  path = fFilenames.value(e);
  if (isNoname(path)) {
    Dialogs().Critical(this, tr("ERROR"), nonameText);
    return false;
  }
  return true;
}

QProcess* PTextEdit::startChild(const QString& program, const QStringList& args, const QString& workDir,
                                const QString& logFile)
{
  // One file for both channels, emptied once, opened under the output rule
  // (Qt would open it by name, through any link, and wait on a pipe).
  fileio::GrowingFile logOut;
  int log = -1;
  if (!logFile.isEmpty()) {
    if (!logOut.Open(QFile::encodeName(logFile).toStdString()) || ::ftruncate(logOut.Fd(), 0) != 0) {
      const QString why = QString::fromStdString(logOut.Error().empty() ? std::strerror(errno) : logOut.Error());
      Dialogs().Message(nullptr, BoxKind::Critical, tr("ERROR"), tr("Couldn't write the log file: ") + why,
                        QMessageBox::Close);
      return nullptr;
    }
    log = logOut.Fd();
  }
  QProcess* proc = new QProcess(this);
  proc->setProcessEnvironment(childProcessEnvironment());
  if (!workDir.isEmpty())
    proc->setWorkingDirectory(workDir);
  if (log >= 0) {
    proc->setProcessChannelMode(QProcess::ForwardedChannels);
    proc->setChildProcessModifier([log] {
      ::dup2(log, STDOUT_FILENO);
      ::dup2(log, STDERR_FILENO);
    });
  }
  // An ended child's object goes; one still running ends with the window.
  connect(proc, &QProcess::finished, proc, &QObject::deleteLater);
  proc->start(program, args);
  const bool started = proc->waitForStarted(30000);
  logOut.Close(); // the child has its own
  if (!started) {
    Dialogs().Message(nullptr, BoxKind::Critical, tr("FATAL ERROR"),
                      tr("Could not execute the output command: ") + program, QMessageBox::Close);
    proc->deleteLater();
    return nullptr;
  }
  return proc;
}

void PTextEdit::runOutputWindow(const QString& workDir, QList<QString>& cmd, bool pauseWatcher)
{
  if (pauseWatcher)
    pauseFileSystemWatcher();
  auto* window = new PFitOutputHandler(workDir, cmd, fOutputKillDelayMs);
  window->setModal(true);
  window->exec();
  // Gone before anything is reloaded: a child still running is ended first.
  delete window;
}

bool PTextEdit::reloadTab(int index, bool inPlace)
{
  QPointer<PSubTextEdit> e = qobject_cast<PSubTextEdit*>(fTabWidget->widget(index));
  if (e.isNull())
    return false;
  const QString path = fFilenames.value(e);
  if (isNoname(path))
    return false;
  fTabWidget->setCurrentIndex(index);
  fileClose(true);
  if (!e.isNull())
    return false; // the user kept the tab with its changes
  load(path, inPlace ? index : -1);
  return true;
}

void PTextEdit::xeloFit()
{
  QString path;
  if (!prepareLaunch(tr("For a fit a real yfl-file is needed."), path))
    return;
  QList<QString> cmd = FitCommand(fAdmin->getExecPath(), fAdmin->values(), path);
  runOutputWindow(LaunchWorkingDirectory(path), cmd, true);

  // The fit rewrote the file and its pre-fit copy: both are read again.
  if (PSubTextEdit* e = currentEditor()) {
    const QString twin = TwinPath(fFilenames.value(e));
    if (twin.isEmpty()) {
      Dialogs().Information(this, "xeloFit",
                            tr("This is neither a yfl- nor a ybak-file, hence no idea what to be done.\n"));
    } else {
      const int pos = fTabWidget->currentIndex();
      reloadTab(pos, true);
      QFileInfo twinInfo(twin);
      int idx = 0;
      if (fileAlreadyOpen(twinInfo, idx)) {
        reloadTab(idx, true);
        fTabWidget->setCurrentIndex(pos);
      }
    }
  }
  fileSystemWatcherActivation();
}

void PTextEdit::xeloCalcChisq()
{
  PSubTextEdit* e = currentEditor();
  if (e == nullptr || fAdmin == nullptr)
    return;
  bool estimateN0 = false;
  if (ChisqAsksForN0(fAdmin->values(), e->getFitType()))
    estimateN0 =
        Dialogs().Question(this, tr("Estimate N0 active"),
                           tr("Do you wish a chisq/mlh evaluation with an automatic N0 estimate?")) == QMessageBox::Yes;
  QString path;
  if (!prepareLaunch(tr("For a fit a real yfl-file is needed."), path))
    return;
  QList<QString> cmd = ChisqCommand(fAdmin->getExecPath(), path, estimateN0);
  runOutputWindow(LaunchWorkingDirectory(path), cmd, false);
}

PYfl2DataParam& PTextEdit::yfl2DataParam()
{
  if (fYfl2DataParam == nullptr)
    fYfl2DataParam = new PYfl2DataParam(fAdmin ? fAdmin->getYfl2DataParam() : PYfl2DataParam());
  return *fYfl2DataParam;
}

void PTextEdit::xeloYfl2Data()
{
  if (fAdmin == nullptr)
    return;
  // Four options are the fit's as well: the dialog starts from the settings
  // and its choice goes back into them.
  PYfl2DataParam& p = yfl2DataParam();
  p.keepMinuit2Output = fAdmin->getKeepMinuit2OutputFlag();
  p.titleFromData = fAdmin->getTitleFromDataFileFlag();
  p.estimateN0 = fAdmin->getEstimateN0Flag();
  p.writePerRunBlockChisq = fAdmin->getChisqPerRunBlockFlag();
  int runTag = kRunTagNone;
  if (!askYfl2DataOptions(runTag))
    return;
  fAdmin->setKeepMinuit2OutputFlag(p.keepMinuit2Output);
  fAdmin->setTitleFromDataFileFlag(p.titleFromData);
  fAdmin->setEstimateN0Flag(p.estimateN0);
  fAdmin->setChisqPerRunBlockFlag(p.writePerRunBlockChisq);
  runYfl2Data(runTag);
}

void PTextEdit::runYfl2Data(int runTag)
{
  if (fAdmin == nullptr)
    return;
  const PYfl2DataParam& p = yfl2DataParam();
  auto workDir = [this]() {
    PSubTextEdit* e = currentEditor();
    const QString path = e ? fFilenames.value(e) : QString();
    return path.isEmpty() ? QDir::currentPath() : LaunchWorkingDirectory(path);
  };

  // A run list of blanks only names no run.
  const QString runList = QString::fromStdString(p.runList);
  const QString runListFile = QString::fromStdString(p.runListFileName);
  if ((runTag == kRunTagList && runList.trimmed().isEmpty()) ||
      (runTag == kRunTagFile && runListFile.trimmed().isEmpty()))
    runTag = kRunTagNone;
  if (runTag != kRunTagList && runTag != kRunTagFile) {
    Dialogs().Critical(this, tr("ERROR"), tr("No valid run list input found :-(\nCannot do anything."));
    return;
  }
  if (runTag == kRunTagFile && !QFileInfo(RunListFilePath(workDir(), runListFile)).isFile()) {
    Dialogs().Critical(this, tr("ERROR"), tr("Run List File '%1' doesn't exist.").arg(runListFile));
    return;
  }

  QList<QString> cmd = Yfl2DataCommand(fAdmin->getExecPath(), p, runTag);
  runOutputWindow(workDir(), cmd, true);
  if (p.openFilesAfterFitting)
    openYfl2DataResults(runTag, workDir());
  fileSystemWatcherActivation();
}

void PTextEdit::openYfl2DataResults(int runTag, const QString& workDir)
{
  const PYfl2DataParam& p = yfl2DataParam();
  QStringList fileRuns;
  if (runTag == kRunTagFile) {
    const QString runListFile = QString::fromStdString(p.runListFileName);
    QFile f(RunListFilePath(workDir, runListFile));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
      Dialogs().Critical(this, tr("ERROR"), tr("Couldn't open run list file %1, sorry.").arg(runListFile));
      return;
    }
    fileRuns = RunsOfRunListText(QString::fromUtf8(f.readAll()));
  }
  // Files that were not produced are skipped by load.
  for (const QString& name : Yfl2DataResultFiles(p, runTag, fileRuns)) {
    const QString path = QDir(workDir).filePath(name);
    QFileInfo info(path);
    int idx = 0;
    if (fileAlreadyOpen(info, idx))
      reloadOpenTab(idx); // asks first when the tab has unsaved changes
    else
      load(path, -1);
  }
}

void PTextEdit::xeloView()
{
  QString path;
  if (!prepareLaunch(tr("For a view a real ybak/yfl-file is needed."), path))
    return;
  if (QProcess* proc = startChild(LaunchProgramPath(fAdmin->getExecPath(), "xeloview"),
                                  ViewerArguments(fAdmin->values(), path), LaunchWorkingDirectory(path)))
    connect(proc, &QProcess::finished, this, &PTextEdit::xeloViewFinished);
}

void PTextEdit::xeloViewFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
  if (exitCode == 0 && exitStatus == QProcess::NormalExit)
    return;
  Dialogs().Message(nullptr, BoxKind::Critical, tr("FATAL ERROR"),
                    tr("xeloview failed. Possible reasons:\n") + tr("* corrupted yfl-file.\n") +
                        tr("* cannot read data-file.\n") + tr("* many more things can go wrong.\n") +
                        tr("Please check!"),
                    QMessageBox::Close);
}

void PTextEdit::xeloT0()
{
  QString path;
  if (!prepareLaunch(tr("For a view a real ybak/yfl-file is needed."), path))
    return;
  startChild(LaunchProgramPath(fAdmin->getExecPath(), "xelot0"), T0Arguments(fAdmin->values(), path),
             LaunchWorkingDirectory(path));
}

void PTextEdit::xeloSetSteps()
{
  QString path;
  if (!prepareLaunch(tr("For xeloStep a real ybak/yfl-file is needed."), path))
    return;
  if (QProcess* proc = startChild(LaunchAppProgramPath(fAdmin->getExecPath(), "xeloStep"), {LaunchFileArgument(path)},
                                  LaunchWorkingDirectory(path)))
    connect(proc, &QProcess::finished, this, [this, path](int exitCode, QProcess::ExitStatus exitStatus) {
      exitStatusXeloSetSteps(exitCode, exitStatus, path);
    });
}

void PTextEdit::exitStatusXeloSetSteps(int exitCode, QProcess::ExitStatus exitStatus, const QString& path)
{
  if (exitStatus == QProcess::CrashExit) {
    Dialogs().Critical(nullptr, tr("FATAL ERROR"), tr("xeloStep returned CrashExit."));
    return;
  }
  if (exitCode == 0)
    return;
  // The tool has saved: the tab of its file is read again, wherever the
  // user has gone meanwhile.
  int idx = fTabWidget->currentIndex();
  if (!path.isEmpty()) {
    QFileInfo info(path);
    if (!fileAlreadyOpen(info, idx))
      return;
  }
  if (idx >= 0)
    reloadTab(idx, true);
}

void PTextEdit::vesk()
{
  if (fAdmin == nullptr)
    return;
  PSubTextEdit* e = currentEditor();
  const QString path = e ? fFilenames.value(e) : QString();
  startChild(LaunchAppProgramPath(fAdmin->getExecPath(), "vesk"), {},
             path.isEmpty() ? QDir::currentPath() : LaunchWorkingDirectory(path));
}

void PTextEdit::xeloFT()
{
  if (fAdmin == nullptr || !askXeloFTOptions())
    return;
  startXeloFT();
}

void PTextEdit::startXeloFT()
{
  if (fAdmin == nullptr)
    return;
  startChild(LaunchProgramPath(fAdmin->getExecPath(), "xeloFT"), fXeloFTArguments, QString(),
             QDir::current().filePath("xeloFT.log"));
}

void PTextEdit::xeloDump()
{
  if (fAdmin == nullptr)
    return;
  const QString file =
      Dialogs().OpenFileName(this, tr("Select xeLO Data File"), "./", tr("xeLO Data Files (*.root *.bin *.msr *.nxs)"));
  if (file.isEmpty())
    return;
  QList<QString> cmd{LaunchProgramPath(fAdmin->getExecPath(), "runpeek"), "-fn", file};
  PDumpOutputHandler dump(cmd, fOutputKillDelayMs);
  dump.exec();
}

void PTextEdit::exitStatusXeloWiz(int exitCode, QProcess::ExitStatus exitStatus)
{
  if (exitStatus == QProcess::CrashExit) {
    Dialogs().Critical(nullptr, tr("FATAL ERROR"), tr("xeloWiz returned CrashExit."));
    return;
  }
  if (exitCode == xelowiz::kExitNoDisplay) { // an older log is not this run's
    Dialogs().Critical(nullptr, tr("ERROR"), tr("xeloWiz could not show its window: no display found."));
    return;
  }
  // Cancelled, or finished without a new file (the wizard has said why):
  // there is no log to read.
  if (exitCode == xelowiz::kExitCancelled || exitCode == xelowiz::kExitNotWritten)
    return;

  // Without HOME there is no log to look for (never below "/").
  const QString home = qEnvironmentVariable("HOME");
  const QString logPath = home + xelowiz::kLogBelowHome;
  QFile log(logPath);
  if (home.isEmpty() || !log.open(QIODevice::ReadOnly)) {
    Dialogs().Critical(nullptr, tr("ERROR"), tr("PTextEdit::exitStatusXeloWiz: couldn't read %1 file.").arg(logPath));
    return;
  }
  // Whole lines: a path of any length opens.
  const PWizardLog wizard = ParseWizardLog(QString::fromUtf8(log.readAll()));
  log.close();

  QFileInfo info(wizard.path);
  int idx = 0;
  if (!wizard.path.isEmpty() && fileAlreadyOpen(info, idx))
    reloadOpenTab(idx); // an open file of that name was replaced
  else if (!wizard.path.isEmpty())
    load(wizard.path, -1);
  dropUntouchedNoname();

  // The t0 setter only on the new file, and only when it was opened.
  if (wizard.t0 && !wizard.path.isEmpty() && fileAlreadyOpen(info, idx) && fAdmin && fAdmin->getEnableXeloT0Flag()) {
    fTabWidget->setCurrentIndex(idx);
    xeloT0();
  }

  if (!QFile::remove(logPath))
    Dialogs().Critical(nullptr, tr("ERROR"), tr("PTextEdit::exitStatusXeloWiz: couldn't delete %1 file.").arg(logPath));
}

void PTextEdit::xeloSwapYflYbak()
{
  PSubTextEdit* e = currentEditor();
  if (e == nullptr)
    return;
  const QString path = fFilenames.value(e);
  const QString twin = isNoname(path) ? QString() : TwinPath(path);
  if (twin.isEmpty()) {
    Dialogs().Information(this, "xeloSwapYflYbak",
                          tr("This is neither a yfl- nor a ybak-file, hence nothing to be swapped.\n"));
    return;
  }
  if (!QFileInfo(twin).isFile()) {
    Dialogs().Warning(this, "xeloSwapYflYbak",
                      tr("swap file '") + twin + tr("' doesn't exist.\nCannot swap anything."));
    return;
  }
  if (e->document()->isModified()) {
    pauseFileSystemWatcher();
    const bool saved = saveCurrent(false);
    fileSystemWatcherActivation();
    if (!saved)
      return; // the tab's text would be lost in the exchange
  }
  Dialogs().Information(nullptr, tr("INFO"), tr("Will now swap files: %1 <-> %2").arg(path, twin));

  // The editor's own change raises no reload question.
  pauseFileSystemWatcher();
  const QString home = qEnvironmentVariable("HOME");
  const QString swapFile = home + "/.xelofit/__swap__.yfl";
  PSwapResult r;
  if (home.isEmpty()) {
    r.failed = true;
    r.message = tr("failed to copy %1 -> %2").arg(path, swapFile);
  } else {
    r = SwapWithTwin(path, twin, swapFile, fSwapFault);
  }
  if (r.failed)
    Dialogs().Critical(nullptr, tr("ERROR"), r.message);

  if (r.exchanged) {
    // Both files again, as new tabs at the end of the row; the swapped
    // file's tab is current.
    reloadTab(fTabWidget->indexOf(e), false);
    QFileInfo twinInfo(twin);
    int idx = 0;
    if (fileAlreadyOpen(twinInfo, idx))
      reloadTab(idx, false);
    QFileInfo info(path);
    if (fileAlreadyOpen(info, idx))
      fTabWidget->setCurrentIndex(idx);
  }
  fileSystemWatcherActivation();
}

void PTextEdit::rewatch(const QString& path)
{
  bool open = false;
  for (auto it = fFilenames.cbegin(); it != fFilenames.cend() && !open; ++it)
    open = it.value() == path && fTabWidget->indexOf(it.key()) >= 0;
  if (open && QFileInfo(path).isFile() && !fFileSystemWatcher->files().contains(path))
    fFileSystemWatcher->addPath(path);
}

void PTextEdit::fileChanged(const QString& fileName)
{
  if (!fFileSystemWatcherActive) {
    rewatch(fileName);
    return;
  }
  pauseFileSystemWatcher(); // one question at a time
  if (Dialogs().Question(this, tr("INFO"),
                         tr("File '") + fileName + tr("' changed on the system.\nDo you want to reload it?"),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes) {
    // The tab of this very file (two files may share a name).
    QFileInfo info(fileName);
    int idx = 0;
    if (fileAlreadyOpen(info, idx))
      reloadOpenTab(idx); // asks first when the tab has unsaved changes
  }
  rewatch(fileName);
  fileSystemWatcherActivation();
}
