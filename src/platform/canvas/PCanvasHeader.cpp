/*
 * Turns a header description into a canvas holding one text pave and keeps that canvas alive
 * afterwards. Installing the drawer registers a callback that reports to the header code whether a
 * canvas was made. The function-local list behind HeaderCanvases owns the finished canvases until
 * the drawer is removed.
 */
#include "PCanvasHeader.h"

#include <memory>
#include <vector>

#include "PApplication.h"
#include "PCanvas.h"

namespace xcanvas
{

namespace
{

std::vector<std::unique_ptr<PCanvas>>& HeaderCanvases()
{
  static std::vector<std::unique_ptr<PCanvas>> canvases;
  return canvases;
}

} // namespace

PCanvas* DrawHeader(const drawseam::HeaderCanvas& h)
{
  PApplication* app = PApplication::Instance();
  if (app == nullptr)
    return nullptr;
  auto canvas = std::make_unique<PCanvas>(h.name, h.name, h.wtopx, h.wtopy, h.ww, h.wh, app->IsBatch());
  canvas->Pad()->Range(h.xmin, h.ymin, h.xmax, h.ymax);
  auto pave = std::make_shared<PPaveText>(h.x1, h.y1, h.x2, h.y2, h.option);
  pave->fFillColor = h.fillColor;
  pave->fText.align = h.textAlign;
  pave->fBorderSize = 4;
  for (const auto& line : h.lines)
    pave->AddText(line);
  canvas->Pad()->Draw(pave);
  canvas->Modified();
  canvas->Update();
  canvas->Show();
  // Taken before the move, which leaves canvas empty; the pointer is good until RemoveHeaderDrawer
  // clears the list.
  PCanvas* raw = canvas.get();
  HeaderCanvases().push_back(std::move(canvas));
  return raw;
}

void InstallHeaderDrawer()
{
  drawseam::SetHeaderDrawer([](const drawseam::HeaderCanvas& h) { return DrawHeader(h) != nullptr; });
}

void RemoveHeaderDrawer()
{
  drawseam::SetHeaderDrawer(nullptr);
  HeaderCanvases().clear();
}

} // namespace xcanvas
