/*
 * Runs the xeloStep dialog on one yfl-file or answers a version or help flag. Flags are handled
 * before a QApplication exists, so they need no display. The exit code is 0 for a flag, 1 for a
 * wrong argument count or an invalid dialog, and otherwise the dialog's result.
 */
#include "PXeloStepMain.h"

#include <QApplication>

#include <cstring>
#include <iostream>

#include "PXeloStep.h"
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
  if (!strcmp(argv[1], "--version") || !strcmp(argv[1], "-v")) {
    std::cout << StepVersion().toStdString() << std::flush;
    return 0;
  }
  if (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")) {
    std::cout << StepUsage().toStdString() << std::flush;
    return 0;
  }
  // Copied before QApplication is built, because its constructor may remove arguments from argv.
  const QString path = QString::fromLocal8Bit(argv[1]);
  InitResources();
  QApplication app(argc, argv);
  app.setApplicationName("xeloStep");
  PXeloStep dialog(path);
  if (!dialog.isValid())
    return 1;
  dialog.show();
  // The loop's own return value is dropped; the dialog's result becomes the exit code.
  app.exec();
  return dialog.result();
}

} // namespace xelostep
