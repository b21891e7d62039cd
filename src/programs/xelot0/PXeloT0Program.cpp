/*
 * Puts the t0 canvases on the screen, one per call, and supplies them to the display-free main
 * program. XeloT0ProgramMain hands XeloT0Main a factory that makes the application when first
 * needed, and the callable it returns runs xelot0_item for each record.
 */
#include "PXeloT0Program.h"

#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "PApplication.h"
#include "PXeloT0.h"

PXeloT0ItemResult xelot0_item(xcanvas::PApplication& app, PYflHandler& yfl, const PXeloT0Data& record,
                              unsigned int itemIdx, int timeout)
{
  std::unique_ptr<PXeloT0> t0;
  try {
    t0 = std::make_unique<PXeloT0>(record);
  } catch (const std::exception&) {
    const PRawRunData* raw = record.GetRawRunData(static_cast<int>(itemIdx));
    std::cerr << "\n>> xelot0 **ERROR** Couldn't invoke xeloT0 ...\n>> run name "
              << (raw != nullptr ? *raw->GetRunName() : std::string()) << std::endl;
    return PXeloT0ItemResult::kInvalid;
  }
  if (!t0->IsValid()) {
    std::cerr << "\n>> xelot0 **ERROR** invalid item found! (idx=" << itemIdx << ")" << std::endl;
    return PXeloT0ItemResult::kInvalid;
  }
  t0->SetTimeout(timeout);
  t0->SetYflHandler(&yfl);
  // Command tag 2 passes both tests and gets both set-ups; tags 0 and 1 get one each.
  if (record.GetCmdTag() != PXELOT0_GET_DATA_AND_BKG_RANGE)
    t0->InitT0();
  if (record.GetCmdTag() != PXELOT0_GET_T0)
    t0->InitDataAndBkg();
  t0->EndsApplication(app);
  app.Run();
  // The status has to be read before the canvas is destroyed.
  const int status = t0->GetStatus();
  t0->disconnect();
  t0.reset();
  return status == 0 ? PXeloT0ItemResult::kNext : PXeloT0ItemResult::kQuit;
}

int XeloT0ProgramMain(int argc, char** argv)
{
  const std::vector<std::string> args(argv + 1, argv + argc);
  // This copy lives in the frame of the main function and so outlasts the application, for which
  // Qt needs a valid argc.
  int appArgc = argc;
  return XeloT0Main(args, [&]() -> PXeloT0Item {
    // Qt would abort without a display
    if (!xcanvas::PApplication::HasDisplay()) {
      std::cerr << "\n>> xelot0 **ERROR** no display found (DISPLAY is not set), no canvas can be shown."
                << "\n>> Without a display the t0s can be taken from the prompt peaks: xelot0 <yfl-file> -g"
                << std::endl;
      return PXeloT0Item();
    }
    auto app = std::make_shared<xcanvas::PApplication>(appArgc, argv, false);
    // Capturing the shared pointer by value keeps the application alive as long as the callable.
    return [app](PYflHandler& yfl, const PXeloT0Data& record, unsigned int itemIdx, int timeout) {
      return xelot0_item(*app, yfl, record, itemIdx, timeout);
    };
  });
}
