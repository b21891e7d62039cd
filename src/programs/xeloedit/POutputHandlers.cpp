/*
 * Runs a child process behind a dialog and passes its output to the view. The derived constructors
 * fix the order: create the view, call build, then start. From there both output streams travel
 * from the QProcess signals through showChunk to the derived appendText. An empty command leaves
 * fProc null, and the functions that use the process check for that first.
 */
#include "POutputHandlers.h"

#include <QDebug>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <signal.h>
#include <sys/types.h>

#include "PChildProcess.h"
#include "PDialogs.h"

// True means only that the signal was sent; waiting for the child's end is left to the caller.
bool KillChildProcess(qint64 pid)
{
  if (pid <= 0)
    return false;
  return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

POutputHandler::POutputHandler(const QList<QString>& cmd, int killDelayMs) : QDialog(nullptr), fKillDelayMs(killDelayMs)
{
  if (!cmd.isEmpty())
    fProc = new QProcess(this);
}

void POutputHandler::build(QWidget* view, const Look& look)
{
  fVbox = new QVBoxLayout(this);
  view->setMinimumSize(look.viewMinimum);
  fVbox->addWidget(view);
  fQuitButton = new QPushButton(look.buttonText, this);
  fVbox->addWidget(fQuitButton);
  connect(fQuitButton, &QPushButton::clicked, this, &POutputHandler::quitButtonPressed);
  resize(look.window);
  fQuitButton->setFocus();
}

// Called from the derived constructors, not from the base one, because arriving output needs the
// derived appendText and its view.
void POutputHandler::start(const QString& workDir, const QList<QString>& cmd)
{
  if (fProc == nullptr)
    return;
  fProc->setProcessEnvironment(childProcessEnvironment());
  if (!workDir.isEmpty())
    fProc->setWorkingDirectory(workDir);
  connect(fProc, &QProcess::readyReadStandardOutput, this, &POutputHandler::readFromStdOut);
  connect(fProc, &QProcess::readyReadStandardError, this, &POutputHandler::readFromStdErr);

  const QString program = cmd.front();
  fProc->start(program, cmd.mid(1));
  // Blocks for up to 30 s. On failure fProcPid keeps its 0, which KillChildProcess refuses.
  if (!fProc->waitForStarted(30000)) {
    xelo::gui::Dialogs().Message(nullptr, xelo::gui::BoxKind::Critical, tr("FATAL ERROR"),
                                 tr("Could not execute the output command: ") + program, QMessageBox::Close);
    done(0);
    return;
  }
  // Kept for the last resort in the destructor.
  fProcPid = fProc->processId();
}

// The derived part is already gone when this runs, so a late output signal would end in the pure
// virtual appendText. With the default delay the three waits can block for up to 3 x 30 = 90 s.
POutputHandler::~POutputHandler()
{
  if (fProc == nullptr)
    return;
  // While the child is ended nothing may reach the half-destroyed window.
  disconnect(fProc, nullptr, this, nullptr);
  if (fProc->state() != QProcess::NotRunning) {
    fProc->terminate();
    if (!fProc->waitForFinished(fKillDelayMs)) {
      qDebug().noquote() << "fProc still running, will call kill.";
      fProc->kill();
      fProc->waitForFinished(fKillDelayMs);
    }
    // The stored id is used only while QProcess still reports the child as present; after its end
    // the system may give the id to another process.
    if (fProc->state() != QProcess::NotRunning) {
      qDebug().noquote() << "fProc still running even after Qt kill, will try system kill cmd: " +
                                QString("kill -9 %1").arg(fProcPid);
      KillChildProcess(fProcPid);
      fProc->waitForFinished(fKillDelayMs);
    }
  }
  // Deleting the process removes it from the dialog's children, so QObject does not delete it a
  // second time.
  delete fProc;
  fProc = nullptr;
}

void POutputHandler::showChunk(QStringDecoder& decoder, const QByteArray& bytes)
{
  // The decoder keeps a character split between two chunks.
  QString text = decoder.decode(bytes);
  // Happens when a chunk holds only the first bytes of a character; the next chunk completes it.
  if (text.isEmpty())
    return;
  // appendText starts a new paragraph itself, so "a\nb\n" would otherwise show an empty line after
  // "b".
  if (text.endsWith('\n'))
    text.chop(1);
  appendText(text);
}

void POutputHandler::readFromStdOut()
{
  if (fProc)
    showChunk(fOutDecoder, fProc->readAllStandardOutput());
}

void POutputHandler::readFromStdErr()
{
  if (fProc)
    showChunk(fErrDecoder, fProc->readAllStandardError());
}

// Waits one delay at most and does not wait after kill; a child still present then is left to the
// destructor.
void POutputHandler::quitButtonPressed()
{
  if (fProc && fProc->state() != QProcess::NotRunning) {
    fProc->terminate();
    if (!fProc->waitForFinished(fKillDelayMs))
      fProc->kill();
  }
  accept();
}

PFitOutputHandler::PFitOutputHandler(QString workingDirectory, QList<QString>& cmd, int killDelayMs)
    : POutputHandler(cmd, killDelayMs)
{
  if (cmd.isEmpty())
    return;
  fOutput = new QPlainTextEdit(this);
  // Older lines drop off the top beyond 1000, which bounds the memory of a long fit.
  fOutput->setMaximumBlockCount(1000);
  fOutput->setReadOnly(true);
  build(fOutput, {QSize(800, 455), QSize(800, 500), tr("Fitting...")});
  // Connected before start, so that the end of a very short run is not missed.
  connect(fProc, &QProcess::finished, this, &PFitOutputHandler::processDone);
  start(workingDirectory, cmd);
}

void PFitOutputHandler::appendText(const QString& text)
{
  fOutput->appendPlainText(text);
}

void PFitOutputHandler::processDone(int exitCode, QProcess::ExitStatus exitStatus)
{
  if (exitStatus == QProcess::CrashExit && exitCode != 0)
    qDebug().noquote() << "**ERROR** PFitOutputHandler::processDone: exitCode = " + QString::number(exitCode);
  fQuitButton->setText("Done");
}

PDumpOutputHandler::PDumpOutputHandler(QList<QString>& cmd, int killDelayMs) : POutputHandler(cmd, killDelayMs)
{
  if (cmd.isEmpty())
    return;
  fOutput = new QTextEdit(this);
  fOutput->setReadOnly(true);
  fOutput->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont)); // the dump's columns line up
  build(fOutput, {QSize(600, 755), QSize(600, 800), tr("Quit")});
  start(QString(), cmd);
}

void PDumpOutputHandler::appendText(const QString& text)
{
  // As plain text: a "<" in the output is no markup.
  QTextCursor c(fOutput->document());
  // This cursor is separate from the view's own, so the user's selection is kept.
  c.movePosition(QTextCursor::End);
  // The first text goes into the block an empty document already has; a new block would leave a
  // blank first line.
  if (!fOutput->document()->isEmpty())
    c.insertBlock();
  c.insertText(text);
}
