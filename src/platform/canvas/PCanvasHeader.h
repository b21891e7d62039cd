// The canvases the run headers' DrawHeader() asks for (one text pave on a
// canvas of its own), drawn with this layer. The application object
// installs the drawer; the canvases stay until the user closes them or the
// application ends.
#ifndef XCANVAS_PCANVASHEADER_H
#define XCANVAS_PCANVASHEADER_H

#include "PHeaderCanvas.h"

namespace xcanvas
{

class PCanvas;

void InstallHeaderDrawer();
void RemoveHeaderDrawer();
// Builds (and, outside batch mode, shows) the canvas of a header; it is
// owned by the header drawer. Null when no application exists.
PCanvas* DrawHeader(const drawseam::HeaderCanvas& header);

} // namespace xcanvas

#endif
