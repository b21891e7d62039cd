// What the canvases of the programs share (the viewer's, the Fourier
// tool's, the t0 setter's): how such a canvas tells its program to end.
// It emits Done(status) when the user is done with it (a key, a menu entry,
// a batch export), when its timeout comes and when its window is closed
// and no canvas is left; the program hands Done to its application
// (EndsApplication), whose Terminate ends the event loop, or, before the
// loop runs, has the program end after it wrote everything asked for.
//
//   class PMyCanvas : public xcanvas::PProgramCanvas { ... };
//   fMainCanvas = std::make_unique<PCanvas>(...);
//   WatchCanvas(fMainCanvas.get(), !batch);   // in the constructor
//   canvas->SetTimeout(seconds);               // in the program
//   canvas->EndsApplication(app);
//   app.Run();
#ifndef XCANVAS_PPROGRAMCANVAS_H
#define XCANVAS_PPROGRAMCANVAS_H

#include <QObject>
#include <QPointer>

#include <memory>

namespace xcanvas
{

class PApplication;
class PCanvas;
class PSingleShot;

class PProgramCanvas : public QObject
{
  Q_OBJECT

public:
  ~PProgramCanvas() override;
  PProgramCanvas(const PProgramCanvas&) = delete;
  PProgramCanvas& operator=(const PProgramCanvas&) = delete;

  // seconds >= 1: TimedOut() once after that many seconds, from the event
  // loop (a new start replaces a running timer); below 1 nothing changes.
  virtual void SetTimeout(int seconds);
  // Done(status) goes to app's Terminate.
  void EndsApplication(PApplication& app);

signals:
  void Done(int status = 0);

public slots:
  // Done(0) when no canvas is left on the list of canvases.
  virtual void LastCanvasClosed();
  // The user closes the watched canvas's window: the canvas leaves the
  // list of canvases, then LastCanvasClosed().
  virtual void WindowClosed();

protected:
  PProgramCanvas();
  // The canvas whose closing ends this one: its closed() runs
  // LastCanvasClosed(); with window, its closeWindow() runs WindowClosed()
  // first.
  void WatchCanvas(PCanvas* canvas, bool window);
  // The timeout came: Done(0).
  virtual void TimedOut();

private:
  std::unique_ptr<PSingleShot> fTimeoutTimer;
  QPointer<PCanvas> fWatched; // null once that canvas is gone
};

} // namespace xcanvas

#endif
