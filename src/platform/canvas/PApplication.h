// The application object of the programs with canvases (ROOT's
// TApplication): owns the Qt application, runs the event loop until a
// canvas asks to end it, and installs the run headers' canvas drawer.
//
// Terminate(status) ends the event loop that is running, and Run() returns
// that status. Asked for before a loop runs (a batch export finishing
// before the program would enter it), the request is kept: IsTerminated()
// tells the program to end, and the next Run() returns the status at once
// without waiting. A library never ends the process itself.
//
// A std::bad_alloc thrown in an event handler ends the loops; Run() then
// throws it again for the program's main.
//
// In batch mode (graphics exports without a display) Qt's offscreen
// platform is used unless the environment chose a platform already.
#ifndef XCANVAS_PAPPLICATION_H
#define XCANVAS_PAPPLICATION_H

#include <QObject>

#include <memory>
#include <vector>

class QApplication;
class QEventLoop;

namespace xcanvas
{

class PApplication : public QObject
{
  Q_OBJECT

public:
  // argc and argv must outlive the object (Qt's rule).
  PApplication(int& argc, char** argv, bool batch);
  ~PApplication() override;
  PApplication(const PApplication&) = delete;
  PApplication& operator=(const PApplication&) = delete;

  // The instance alive, or null.
  static PApplication* Instance();
  // True when windows can be shown: the environment names a Qt platform
  // (QT_QPA_PLATFORM) or a display (DISPLAY, WAYLAND_DISPLAY). Without one
  // Qt would abort; batch exports need none.
  static bool HasDisplay();

  bool IsBatch() const { return fBatch; }
  // Runs an event loop until Terminate(); returns its status. Loops may
  // nest (one per canvas shown in turn); Terminate ends the innermost.
  int Run();
  bool IsRunning() const { return !fLoops.empty(); }
  // True when a termination came while no loop was running and no Run()
  // has taken it yet.
  bool IsTerminated() const { return fPending; }
  int GetStatus() const { return fStatus; }

public slots:
  void Terminate(int status = 0);

private:
  bool fBatch;
  bool fPending = false;
  int fStatus = 0;
  std::unique_ptr<QApplication> fApp; // guarded; null when a QApplication existed before
  std::vector<QEventLoop*> fLoops;
};

} // namespace xcanvas

#endif
