// The plot hand-off to vesk_plot (data file, key file, one message) and
// the quit procedure that removes queue and files again.
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QProcess>

#include <iostream>

#include "PDialogs.h"
#include "PParamDataHandler.h"
#include "PveskAdmin.h"
#include "PveskGui.h"
#include "PveskHandoff.h"

using xelo::gui::Dialogs;

namespace
{
const char* kTempFile = "Couldn't write necessary temporary file!";

std::vector<double> Vec(const QList<double>& l)
{
  return std::vector<double>(l.begin(), l.end());
}
} // namespace

// Returns the instance already held, or tries to claim one. The value -1, cast to unsigned, means
// none is held. On failure the result is kInstanceCount, with the reason in fClaimError and
// fClaimQueueFailed telling plot() which kind of message to show.
unsigned int PveskGui::getFirstAvailableVeskInstance()
{
  if (fVeskInstance != static_cast<unsigned int>(-1))
    return fVeskInstance;
  QString dir;
  fClaimError.clear();
  fClaimQueueFailed = false;
  if (!vesk::HandoffDir(dir, fClaimError) || !vesk::EnsureHandoffDir(dir, fClaimError))
    return vesk::kInstanceCount;
  // The claim stays local until it succeeds, so a failed attempt leaves fClaim unchanged and the
  // temporary object is destroyed on return.
  auto claim = std::make_unique<vesk::PveskInstanceClaim>();
  if (!claim->Claim(dir, QCoreApplication::applicationFilePath(), fClaimError)) {
    fClaimQueueFailed = claim->QueueFailed();
    return vesk::kInstanceCount;
  }
  fClaim = std::move(claim);
  return static_cast<unsigned int>(fClaim->Instance());
}

// Checks and collects all data, writes the data file, claims an instance, sends the path through
// its queue and starts the viewer if needed. The order matters: the file must be complete before
// the message names it, and the queue exists only once the claim has succeeded.
void PveskGui::plot()
{
  if (fXY.isEmpty()) {
    Dialogs().Information(this, "PLOT", "No parameter list present.");
    return;
  }
  QString dir, error;
  if (!vesk::HandoffDir(dir, error) || !vesk::EnsureHandoffDir(dir, error)) {
    Dialogs().Critical(this, "ERROR", QString(kTempFile) + "\n" + error);
    return;
  }
  const QString path = vesk::DataFilePath(dir, fStartSecs, QCoreApplication::applicationPid());
  // The path has to pass as a message later, so it is checked before any data are collected or
  // written.
  if (!vesk::CheckMessagePath(path, error)) {
    Dialogs().Critical(this, "ERROR", error);
    return;
  }

  QList<vesk::PveskHandoffSet> sets;
  for (const PveskXY& xy : fXY) {
    vesk::PveskHandoffSet set;
    const QListWidgetItem* item = fColList->item(xy.getCollectionTag());
    set.collName = item ? item->text() : QString();
    const QString xLabel = PveskXY::Name(xy.getXlabel());
    bool ok = false;
    set.x = Vec(getValues(set.collName, xLabel, ok));
    if (!ok) {
      Dialogs().Critical(this, "ERROR",
                         QString("Couldn't get x-axis data from '%1', coll: '%2'").arg(xLabel, set.collName));
      return;
    }
    set.xTitle = substituteDefaultLabels(xLabel);
    // An x entry without y stops the plot here, while createMacro() simply produces no graph for
    // it.
    if (xy.getYlabelSize() == 0) {
      Dialogs().Critical(this, "ERROR",
                         QString("No y-axis parameter for x-axis '%1', coll: '%2'").arg(xLabel, set.collName));
      return;
    }
    for (int j = 0; j < xy.getYlabelSize(); ++j) {
      const QString yLabel = PveskXY::Name(xy.getYlabel(j));
      vesk::PveskHandoffY y;
      y.title = substituteDefaultLabels(yLabel);
      QList<double> value, posErr, negErr;
      if (!getYSeries(set.collName, yLabel, value, posErr, negErr))
        return;
      y.value = Vec(value);
      y.posErr = Vec(posErr);
      y.negErr = Vec(negErr);
      set.y << y;
    }
    sets << set;
  }

  QStringList warnings;
  const QString text = vesk::WriteDataText(path, QDateTime::currentDateTime(), sets, fNormalize, warnings, error);
  // Empty text is the failure signal and error holds the reason; warnings are shown but do not
  // stop the plot.
  if (text.isEmpty()) {
    Dialogs().Critical(this, "ERROR", error);
    return;
  }
  if (!warnings.isEmpty())
    Dialogs().Warning(this, "WARNING", warnings.join("\n"));
  if (!vesk::WriteDataFile(path, text, error)) {
    Dialogs().Critical(this, "ERROR", QString(kTempFile) + "\n" + error);
    return;
  }
  // Remembered so that removeHandoffFiles() can delete the file on quit.
  fDataFile = path;

  fVeskInstance = getFirstAvailableVeskInstance();
  if (fVeskInstance >= vesk::kInstanceCount) {
    // Back to "none held". If kInstanceCount were kept, the next call would take it for a held
    // instance and never try to claim again.
    fVeskInstance = static_cast<unsigned int>(-1);
    Dialogs().Critical(this, "ERROR", fClaimQueueFailed ? fClaimError : QString(kTempFile) + "\n" + fClaimError);
    return;
  }
  // The viewer gets only the instance number on its command line; the path of the data file
  // reaches it through this message.
  if (!vesk::SendPlotMessage(fClaim->Queue(), path, error)) {
    Dialogs().Critical(this, "ERROR", error);
    return;
  }
  // A viewer that is still running is reused and needs nothing but the new message.
  if (!fVeskPlot || fVeskPlot->state() != QProcess::Running)
    startVeskPlot();
}

// Starts the viewer for the held instance; a program set in fPlotProgram takes precedence over the
// search.
void PveskGui::startVeskPlot()
{
  const QString program = fPlotProgram.isEmpty() ? vesk::FindPlotProgram() : fPlotProgram;
  fVeskPlot = new QProcess(this);
  fVeskPlot->setWorkingDirectory("./");
  fVeskPlot->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
  bool started = false;
  if (!program.isEmpty()) {
    fVeskPlot->start(program, QStringList{QString::number(fVeskInstance)}, QIODevice::ReadWrite);
    // Blocks the window for up to 30 seconds until the process has started or failed.
    started = fVeskPlot->waitForStarted(30000);
  }
  // Also reached when no program was found, since started is then still false; the message falls
  // back to the plain program name.
  if (!started)
    Dialogs().Message(this, xelo::gui::BoxKind::Critical, tr("FATAL ERROR"),
                      tr("Could not execute the output command: ") + (program.isEmpty() ? "vesk_plot" : program),
                      QMessageBox::Close);
}

// Undoes what plot() set up: the data file goes first, then the claim is released. Without a claim
// nothing is touched. Resetting the instance to -1 makes a later plot() claim afresh instead of
// using the released number.
void PveskGui::removeHandoffFiles()
{
  if (!fClaim)
    return;
  if (!fDataFile.isEmpty())
    QFile::remove(fDataFile);
  QString error;
  if (!fClaim->Release(error))
    std::cerr << error.toStdString() << std::endl << std::endl;
  fClaim.reset();
  fVeskInstance = static_cast<unsigned int>(-1);
}

void PveskGui::aboutToQuit()
{
  // The flag makes a repeated call do nothing, so the clean-up and the history write happen once.
  if (fQuitDone)
    return;
  fQuitDone = true;
  // The viewer is asked to end before its files are removed; terminate() does not wait for it.
  if (fVeskPlot && fVeskPlot->state() == QProcess::Running)
    fVeskPlot->terminate();
  removeHandoffFiles();
  writeCmdHistory();
  // Both handlers are gone from here on, so code that uses them has to run before this point.
  fParamDataHandler.reset();
  fAdmin.reset();
  QCoreApplication::exit(0);
}
