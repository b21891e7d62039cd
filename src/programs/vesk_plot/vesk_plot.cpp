// vesk_plot <instance>: draws the plots that the parameter plotter vesk of
// that instance (0..255) hands over through its message queue.
#include "PApplication.h"
#include "PCanvas.h"
#include "PUserFcnBase.h"
#include "PVeskCanvas.h"
#include "PVeskStartupHandler.h"
#include "PXeloMemory.h"
#include "PXeloVersion.h"
#include "XmlSax.h"

#include <QtGlobal>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace
{

void Usage()
{
  std::cout << "\nusage: vesk_plot <instance> | --help | --version\n"
               "       <instance>: the instance number (0..255) of the vesk whose plots are drawn;\n"
               "                   vesk starts vesk_plot with it.\n"
               "       --help    : display this help and exit.\n"
               "       --version : output version information and exit.\n\n"
            << std::flush;
}

} // namespace

// The program; main runs it behind the last line of defence against
// memory running out.
static int Run(int argc, char* argv[])
{
  if (argc != 2)
    return -1;
  // an option is never taken as the instance number (which "--help" read as 0)
  const std::string arg = argv[1];
  switch (PXeloOptionKind(arg)) {
  case PXeloOption::kHelp:
    Usage();
    return 0;
  case PXeloOption::kVersion:
    std::cout << "\n" << PXeloVersionString("vesk_plot") << "\n\n" << std::flush;
    return 0;
  case PXeloOption::kUnknown:
    if (arg.size() > 1 && arg[1] >= '0' && arg[1] <= '9')
      return -2; // a negative number: outside 0..255
    std::cerr << "\n" << PXeloUnknownOption("vesk_plot", arg, false) << "\n" << std::flush;
    Usage();
    return -1;
  case PXeloOption::kNone:
    break;
  }
  const unsigned long instance = std::strtoul(argv[1], nullptr, 10);
  // strtol semantics: a minus sign makes the unsigned value huge
  if (std::strtol(argv[1], nullptr, 10) < 0 || instance > 255)
    return -2;

  PIntVector markerStyles, colors;
  PDoubleVector markerSizes;
  auto parser = std::make_unique<xml::SaxParser>();
  auto startup = std::make_unique<PVeskStartupHandler>();
  if (startup->StartupFileFound()) {
    parser->ConnectToHandler(startup.get());
    if (parseXmlFile(parser.get(), startup->GetStartupFilePath().c_str()) != 0) {
      std::cerr << "\n>> vesk_plot **WARNING** Reading/parsing vesk_startup.xml failed."
                << "\n>>                       Graph will appear with random symbols and colors!\n";
    } else {
      startup->CheckLists();
      markerStyles = startup->GetMarkerStyleList();
      markerSizes = startup->GetMarkerSizeList();
      colors = startup->GetColorList();
    }
  } else {
    std::cerr << "\n>> vesk_plot **WARNING** couldn't find " << startup->GetStartupFilePath() << '\n';
  }

  // a window needs a display (Qt would abort without one)
  if (!xcanvas::PApplication::HasDisplay()) {
    std::cerr << "\n>> vesk_plot **ERROR** no display found (DISPLAY is not set), no canvas can be shown."
              << "\n>> vesk_plot **SEVERE ERROR** Couldn't invoke all necessary objects, will quit.\n";
    return 0;
  }
  auto app = std::make_unique<xcanvas::PApplication>(argc, argv, false);
  auto canvas =
      std::make_unique<PVeskCanvas>("vesk", 10, 10, 600, 800, markerStyles, markerSizes, colors, int(instance));
  // a picture of every drawing, for scripts and tests
  canvas->SetPicturePath(qEnvironmentVariable("VESK_PLOT_PICTURE"));
  if (!canvas->IsValid()) {
    std::cerr << "\n>> vesk_plot **SEVERE ERROR** invoke object is invalid, will quit.\n";
  } else {
    for (xcanvas::PCanvas* c : xcanvas::PCanvas::ListOfCanvases())
      QObject::connect(c, &xcanvas::PCanvas::closed, canvas.get(), &PVeskCanvas::LastCanvasClosed);
    QObject::connect(canvas.get(), &PVeskCanvas::Done, app.get(), &xcanvas::PApplication::Terminate);
    app->Run();
  }
  canvas.reset();
  startup.reset();
  parser.reset();
  app.reset();
  return 0;
}

int main(int argc, char* argv[])
{
  return pxelo::GuardedMain("vesk_plot", [&] { return Run(argc, argv); });
}
