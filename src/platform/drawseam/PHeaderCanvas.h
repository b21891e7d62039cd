// What a run header's DrawHeader() shows: one canvas with one text pave.
// The run-header libraries fill in the description and hand it to
// DrawHeaderCanvas(); a program with a display installs a drawer that turns
// it into a window (the canvas layer's application object does), otherwise
// the description is printed on standard output.
#ifndef XELO_PHEADERCANVAS_H
#define XELO_PHEADERCANVAS_H

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace drawseam
{

struct HeaderCanvas {
  std::string name; // canvas name, also its title
  int wtopx = 0;    // window position and size in pixels
  int wtopy = 0;
  int ww = 0;
  int wh = 0;
  double xmin = 0.0; // user coordinates of the canvas
  double ymin = 0.0;
  double xmax = 1.0;
  double ymax = 1.0;
  double x1 = 0.0; // the pave, in user coordinates
  double y1 = 0.0;
  double x2 = 1.0;
  double y2 = 1.0;
  std::string option; // the pave's option
  int fillColor = 0;  // ROOT colour index
  int textAlign = 12;
  std::vector<std::string> lines; // the pave's text lines, top to bottom
};

// The run headers' canvas: named and titled name, at (147, 37), 699 x 527
// pixels, user range 0..100, a pave from (10, 10) to (90, 90) with option
// "br", fill colour 19 and text alignment 12, holding lines.
HeaderCanvas RunHeaderCanvas(const std::string& name, std::vector<std::string> lines = {});

// True when the canvas was shown.
using HeaderDrawer = std::function<bool(const HeaderCanvas&)>;

// Installs the drawer (an empty one restores printing).
void SetHeaderDrawer(HeaderDrawer drawer);
bool HasHeaderDrawer();

// Draws through the installed drawer, or prints the description.
void DrawHeaderCanvas(const HeaderCanvas& canvas);
void PrintHeaderCanvas(const HeaderCanvas& canvas, std::ostream& out);

} // namespace drawseam

#endif
