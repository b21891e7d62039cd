/*
 * Builds the description of a run header's canvas and passes it to a replaceable drawer, with text
 * output as the fallback. The drawer is process-wide state that is read and written under one
 * mutex.
 */
#include "PHeaderCanvas.h"

#include <iostream>
#include <mutex>

namespace drawseam
{

namespace
{

// The mutex and the drawer are made on first use, so a drawer can be installed even while other
// static objects are being constructed.
std::mutex& DrawerMutex()
{
  static std::mutex m;
  return m;
}

HeaderDrawer& Drawer()
{
  static HeaderDrawer drawer;
  return drawer;
}

} // namespace

HeaderCanvas RunHeaderCanvas(const std::string& name, std::vector<std::string> lines)
{
  HeaderCanvas c;
  c.name = name;
  c.wtopx = 147;
  c.wtopy = 37;
  c.ww = 699;
  c.wh = 527;
  c.xmin = 0.0;
  c.ymin = 0.0;
  c.xmax = 100.0;
  c.ymax = 100.0;
  c.x1 = 10.0;
  c.y1 = 10.0;
  c.x2 = 90.0;
  c.y2 = 90.0;
  c.option = "br";
  c.fillColor = 19;
  c.textAlign = 12;
  c.lines = std::move(lines);
  return c;
}

void SetHeaderDrawer(HeaderDrawer drawer)
{
  std::lock_guard<std::mutex> lock(DrawerMutex());
  Drawer() = std::move(drawer);
}

bool HasHeaderDrawer()
{
  std::lock_guard<std::mutex> lock(DrawerMutex());
  return static_cast<bool>(Drawer());
}

void DrawHeaderCanvas(const HeaderCanvas& canvas)
{
  // The drawer is copied under the lock but called outside it, so it may itself call
  // SetHeaderDrawer() without a deadlock.
  HeaderDrawer drawer;
  {
    std::lock_guard<std::mutex> lock(DrawerMutex());
    drawer = Drawer();
  }
  // An empty drawer is not called, and one that returns false leaves the canvas to be printed.
  if (drawer && drawer(canvas))
    return;
  PrintHeaderCanvas(canvas, std::cout);
}

void PrintHeaderCanvas(const HeaderCanvas& c, std::ostream& out)
{
  // The name appears twice because it is also the title.
  out << "TCanvas \"" << c.name << "\" \"" << c.name << "\" at (" << c.wtopx << ", " << c.wtopy << "), " << c.ww
      << " x " << c.wh << " pixels, range " << c.xmin << ".." << c.xmax << " x " << c.ymin << ".." << c.ymax << "\n";
  out << "TPaveText (" << c.x1 << ", " << c.y1 << ") - (" << c.x2 << ", " << c.y2 << "), option \"" << c.option
      << "\", fill colour " << c.fillColor << ", text alignment " << c.textAlign;
  if (c.lines.empty()) {
    out << ", no text\n";
  } else {
    out << ":\n";
    for (const auto& line : c.lines)
      out << "  " << line << "\n";
  }
  out.flush();
}

} // namespace drawseam
