/*
 * Handles the command line, then runs the step dialog and turns its result into the exit code.
 * Help, version and wrong options are answered before any GUI object exists, so they work without
 * a display. Only a single argument that is no option reaches the dialog, as the path of the file.
 */
#include "PXeloStepMain.h"

#include <QApplication>

#include <iostream>

#include "PDisplay.h"
#include "PGuardedApplication.h"
#include "PXeloStep.h"
#include "PXeloVersion.h"
#include "XeloBuildInfo.h"

// The compiled-in icons; the macro must stand outside a namespace.
static void InitResources()
{
  Q_INIT_RESOURCE(xeloStep);
}

namespace xelostep
{

QString StepUsage()
{
  return "\n"
         "usage: xeloStep <fln> | [-v | --version] | [-h | --help]\n"
         "       <fln>: yfl-file name.\n"
         "       -v, --version: print the current git-version to the stdout\n"
         "       -h, --help: print this help\n"
         "\n\n";
}

QString StepVersion()
{
  return QString("\nxeloStep - git-branch: %1, git-rev: %2 (%3)\n\n")
      .arg(XELO_GIT_BRANCH, XELO_GIT_HASH, XELO_BUILD_DATE);
}

int XeloStepMain(int argc, char* argv[])
{
  if (argc != 2) {
    std::cout << StepUsage().toStdString() << std::flush;
    return 1;
  }
  switch (PXeloOptionKind(argv[1], true)) {
  case PXeloOption::kVersion:
    std::cout << StepVersion().toStdString() << std::flush;
    return 0;
  case PXeloOption::kHelp:
    std::cout << StepUsage().toStdString() << std::flush;
    return 0;
  case PXeloOption::kUnknown: // never taken as the file name
    std::cerr << "\n" << PXeloUnknownOption("xeloStep", argv[1]) << "\n" << std::flush;
    std::cout << StepUsage().toStdString() << std::flush;
    return 1;
  case PXeloOption::kNone:
    break;
  }
  // Asked before the application object is built, because QApplication ends the process itself
  // when it cannot reach a display.
  if (!xelo::gui::HasDisplay(argc, argv)) {
    std::cerr << "\n" << xelo::gui::NoDisplayMessage("xeloStep") << "\n" << std::flush;
    return 2;
  }
  const QString path = QString::fromLocal8Bit(argv[1]);
  // Has to run before the dialog is built, whose constructor loads its icons from these resources.
  InitResources();
  xelo::gui::PGuardedApplication<QApplication> app(argc, argv);
  app.setApplicationName("xeloStep");
  PXeloStep dialog(path);
  // The constructor has already shown the reason, so nothing more is printed.
  if (!dialog.isValid())
    return 1;
  dialog.show();
  app.exec();
  app.RethrowOutOfMemory();
  // Closing the window counts as Cancel and gives 0.
  return dialog.result();
}

} // namespace xelostep
