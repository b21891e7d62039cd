/*
 * Turns a closed canvas or a timeout into Done(0), which EndsApplication() connects to the
 * application's Terminate. WatchCanvas() makes the connections that lead to the two closing slots.
 */
#include "PProgramCanvas.h"

#include "PApplication.h"
#include "PCanvas.h"

namespace xcanvas
{

PProgramCanvas::PProgramCanvas() : fTimeoutTimer(std::make_unique<PSingleShot>()) {}

PProgramCanvas::~PProgramCanvas() = default;

void PProgramCanvas::SetTimeout(int seconds)
{
  fTimeoutTimer->Start(seconds, [this]() { TimedOut(); });
}

void PProgramCanvas::EndsApplication(PApplication& app)
{
  connect(this, &PProgramCanvas::Done, &app, &PApplication::Terminate);
}

void PProgramCanvas::LastCanvasClosed()
{
  if (PCanvas::ListOfCanvases().empty())
    emit Done(0);
}

void PProgramCanvas::WindowClosed()
{
  // Taken off before the check below, which would otherwise still find this canvas on the list and
  // not emit Done.
  if (fWatched)
    fWatched->RemoveFromList();
  LastCanvasClosed();
}

void PProgramCanvas::WatchCanvas(PCanvas* canvas, bool window)
{
  fWatched = canvas;
  connect(canvas, &PCanvas::closed, this, &PProgramCanvas::LastCanvasClosed);
  if (window)
    connect(canvas, &PCanvas::closeWindow, this, &PProgramCanvas::WindowClosed);
}

void PProgramCanvas::TimedOut()
{
  emit Done(0);
}

} // namespace xcanvas
