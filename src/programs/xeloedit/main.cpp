// xeloedit: the editor of the suite's fit descriptions. Every argument
// names a file to open; an argument beginning with '-' is an option.
#include <QApplication>

#include <iostream>

#include "PDisplay.h"
#include "PGuardedApplication.h"
#include "PTextEdit.h"
#include "PXeloMemory.h"
#include "PXeloVersion.h"

namespace
{

void Usage()
{
  std::cout << "\nusage: xeloedit [<files>] | --help | --version\n"
               "       <files>: the files to open, one tab each (a name beginning with '-' is given\n"
               "                as ./<name>)\n"
               "       --help    : display this help and exit.\n"
               "       --version : output version information and exit.\n\n"
            << std::flush;
}

} // namespace

// The program; main runs it behind the last line of defence against
// memory running out.
static int Run(int argc, char* argv[])
{
  // answered before a window (or a display) is needed
  for (int i = 1; i < argc; ++i) {
    const PXeloOption kind = PXeloOptionKind(argv[i]);
    if (kind == PXeloOption::kHelp) {
      Usage();
      return 0;
    }
    if (kind == PXeloOption::kVersion) {
      std::cout << "\n" << PXeloVersionString("xeloedit") << "\n\n" << std::flush;
      return 0;
    }
  }
  if (!xelo::gui::HasDisplay(argc, argv)) {
    std::cerr << "\n" << xelo::gui::NoDisplayMessage("xeloedit") << "\n" << std::flush;
    return 2;
  }
  Q_INIT_RESOURCE(xeloedit);
  xelo::gui::PGuardedApplication<QApplication> app(argc, argv);
  app.setApplicationName("xeloedit");
  // Qt has taken its own options (-platform, -style, ...); any other is refused
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (PXeloOptionKind(args[i].toStdString()) == PXeloOption::kUnknown) {
      std::cerr << "\n" << PXeloUnknownOption("xeloedit", args[i].toStdString()) << "\n" << std::flush;
      Usage();
      return 1;
    }
  }

  PTextEdit* editor = new PTextEdit(args);
  QObject::connect(&app, &QApplication::aboutToQuit, editor, &PTextEdit::aboutToQuit);
  editor->resize(1100, 800);
  editor->show();
  const int rc = app.exec();
  delete editor;
  app.RethrowOutOfMemory();
  return rc;
}

int main(int argc, char* argv[])
{
  return pxelo::GuardedMain("xeloedit", [&] { return Run(argc, argv); });
}
