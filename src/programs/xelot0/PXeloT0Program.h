// The t0 setter's canvases inside the application's event loop: one canvas
// per call, and the program's main over the display-free program flow.
#ifndef PXELOT0PROGRAM_H
#define PXELOT0PROGRAM_H

#include "PXeloT0Run.h"

namespace xcanvas
{
class PApplication;
}

// Shows one t0 canvas for the record and runs the application's event
// loop until the canvas is done: kNext after 'q', kQuit after 'Q', a closed
// window or the timeout, kInvalid (after a message) when the canvas cannot
// be made or is not valid.
PXeloT0ItemResult xelot0_item(xcanvas::PApplication& app, PYflHandler& yfl, const PXeloT0Data& record,
                              unsigned int itemIdx, int timeout);

// Returns the program's exit status (PXeloT0Args.h).
int XeloT0ProgramMain(int argc, char** argv);

#endif
