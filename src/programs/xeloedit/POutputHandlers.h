// The output windows: a dialog that runs one child program, shows what it
// writes to standard output and standard error as it arrives, lets the user
// end it with its one button, and makes sure no child outlives the window.
//
// PFitOutputHandler serves the fit, the chi-square evaluation and the batch
// run (a limited plain-text view, "Fitting..." until the child has ended,
// then "Done"); PDumpOutputHandler serves the header dump ("Quit", an
// unlimited view, the editor's own working directory).
//
// The child gets childProcessEnvironment() and is started from an argument
// vector, never through a shell. Ending it: terminate, wait, kill, wait, and
// as a last resort SIGKILL to its process id (only for a real id > 0). The
// wait is killDelayMs (30 s by default; tests shorten it).
#ifndef POUTPUTHANDLERS_H
#define POUTPUTHANDLERS_H

#include <QDialog>
#include <QList>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringDecoder>

// SIGKILL to a child by its process id, without a shell. An id that is no
// real one (0 would hit the editor's own process group, -1 every process)
// is refused: false.
bool KillChildProcess(qint64 pid);

class QPlainTextEdit;
class QPushButton;
class QTextEdit;
class QVBoxLayout;

class POutputHandler : public QDialog
{
  Q_OBJECT

public:
  static constexpr int kDefaultKillDelayMs = 30000;

  ~POutputHandler() override;

  QProcess* process() const { return fProc; }
  qint64 processId() const { return fProcPid; }
  QPushButton* button() const { return fQuitButton; }

public slots:
  virtual void readFromStdOut();
  virtual void readFromStdErr();
  virtual void quitButtonPressed();

protected:
  struct Look {
    QSize viewMinimum;
    QSize window;
    QString buttonText;
  };
  // Builds the layout and the button around view and creates the process
  // (nothing when cmd is empty); start() runs it.
  POutputHandler(const QList<QString>& cmd, int killDelayMs);
  void build(QWidget* view, const Look& look);
  // Starts the program of cmd in workDir (empty: the editor's own).
  void start(const QString& workDir, const QList<QString>& cmd);
  virtual void appendText(const QString& text) = 0;

  qint64 fProcPid = 0;
  QProcess* fProc = nullptr;
  QVBoxLayout* fVbox = nullptr;
  QPushButton* fQuitButton = nullptr;

private:
  int fKillDelayMs;
  QStringDecoder fOutDecoder{QStringDecoder::Utf8};
  QStringDecoder fErrDecoder{QStringDecoder::Utf8};

  void showChunk(QStringDecoder& decoder, const QByteArray& bytes);
};

class PFitOutputHandler : public POutputHandler
{
  Q_OBJECT

public:
  PFitOutputHandler(QString workingDirectory, QList<QString>& cmd, int killDelayMs = kDefaultKillDelayMs);

  QPlainTextEdit* output() const { return fOutput; }

public slots:
  virtual void processDone(int exitCode, QProcess::ExitStatus exitStatus);

protected:
  void appendText(const QString& text) override;

private:
  QPlainTextEdit* fOutput = nullptr;
};

class PDumpOutputHandler : public POutputHandler
{
  Q_OBJECT

public:
  explicit PDumpOutputHandler(QList<QString>& cmd, int killDelayMs = kDefaultKillDelayMs);

  QTextEdit* output() const { return fOutput; }

protected:
  void appendText(const QString& text) override;

private:
  QTextEdit* fOutput = nullptr;
};

#endif
