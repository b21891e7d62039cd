/*
 * Turns the command line into a PveskArgs and either prints a text and returns, or runs one Qt
 * application with a main window or a script. Parsing comes before any Qt application object
 * exists, because the mode and the script's lines decide which application class createApplication
 * builds. A script is read and syntax-checked first, so a bad one ends the run with -1 before a
 * window or event loop is made. After that both modes follow the same path: build the objects,
 * connect their signals to quit, enter exec and derive the exit status.
 */
#include "PveskMain.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <iostream>

#include "PDisplay.h"
#include "PGuardedApplication.h"
#include "PveskAdmin.h"
#include "PveskGui.h"
#include "PveskQcpRenderer.h"
#include "PveskScript.h"
#include "PveskScriptCheck.h"
#include "XeloBuildInfo.h"

namespace
{
void Framed(const std::string& text)
{
  std::cerr << std::endl << "*********" << std::endl << text << std::endl << "*********" << std::endl;
}

// A script that draws into graphics files needs a widget application; no
// window is shown, so it runs on Qt's offscreen platform.
bool DrawsPlots(const QStringList& script)
{
  // The test is a case-sensitive prefix at the first character, so a line has to arrive here
  // without leading blanks to count. One such line is enough for the whole script.
  for (const QString& line : script)
    if (line.startsWith("plot"))
      return true;
  return false;
}
} // namespace

void vesk_syntax()
{
  std::cout << std::endl
            << "usage: vesk [OPTIONS] [[--path <fit-param-path>] <fit-param-file-names>]" << std::endl
            << std::endl
            << "OPTIONS:" << std::endl
            << "  -h, --help: this help" << std::endl
            << "  -v, --version: current vesk version" << std::endl
            << "  -s <fln>, --script <fln>: <fln> being a vesk script." << std::endl
            << "  --path <fit-param-path>: path where to look for the <fit-param-file-names>" << std::endl
            << "  <fit-param-file-names>: list of file name(s) to be loaded." << std::endl
            << "     allowed formats are: db, dat, yfl" << std::endl
            << std::endl;
  vesk_script_syntax();
}

// Qt keeps a reference to argc for the life of the application object, so the caller must pass a
// variable that outlives the event loop. VeskMain passes its own parameter.
QCoreApplication* createApplication(int& argc, char* argv[], bool gui)
{
  if (gui)
    return new xelo::gui::PGuardedApplication<QApplication>(argc, argv);
  return new xelo::gui::PGuardedApplication<QCoreApplication>(argc, argv);
}

PveskArgs ParseVeskArgs(const QStringList& args)
{
  PveskArgs r;
  // No arguments leaves the defaults: GUI mode with an empty file list.
  if (args.isEmpty())
    return r;
  // Options are recognised in first place only. Whatever follows a help or version option is
  // ignored.
  const QString& first = args.first();
  if (first == "-h" || first == "--help") {
    r.mode = PveskArgs::Mode::Help;
    return r;
  }
  if (first == "-v" || first == "--version") {
    r.mode = PveskArgs::Mode::Version;
    return r;
  }
  if (first == "-s" || first == "--script") {
    // Two arguments means the option and its file name. "-s a.scr b.db" has three and ends in
    // Error.
    if (args.size() != 2) {
      r.mode = PveskArgs::Mode::Error;
      r.message = "**ERROR** the script option cannot be combined with something else.";
    } else {
      r.mode = PveskArgs::Mode::Script;
      r.script = args[1];
    }
    return r;
  }
  qsizetype start = 0;
  QString prefix;
  // an option the program does not know is a command-line error, never a
  // file name
  if (first.startsWith('-') && first != "--path") {
    r.mode = PveskArgs::Mode::Error;
    r.message = "**ERROR** unknown option '" + first + "'.";
    return r;
  }
  if (first == "--path") {
    // Three is the least that works: the tag, the directory and one file name.
    if (args.size() < 3) {
      r.mode = PveskArgs::Mode::Error;
      r.message = "**ERROR** tag '--path' needs to be followed by a <fit-param-path> and at least one "
                  "<fit-param-file-name>";
      return r;
    }
    prefix = args[1];
    start = 2;
  }
  // "--path /data a.db b.db" sets start to 2 and gives "/data/a.db" and "/data/b.db". Without the
  // tag, start is 0 and the names pass unchanged.
  for (qsizetype i = start; i < args.size(); ++i)
    r.files << (prefix.isEmpty() ? args[i] : prefix + "/" + args[i]);
  return r;
}

int VeskMain(int argc, char* argv[])
{
  // Registers the resource collection by hand, since one linked in from a static library may
  // otherwise not be registered.
  Q_INIT_RESOURCE(vesk);
  QStringList args;
  for (int i = 1; i < argc; ++i)
    args << QString::fromUtf8(argv[i]);
  const PveskArgs parsed = ParseVeskArgs(args);
  QStringList script;
  switch (parsed.mode) {
  case PveskArgs::Mode::Help:
    vesk_syntax();
    return 0;
  case PveskArgs::Mode::Version:
    std::cout << std::endl
              << "vesk version: 1.0.0, git-branch: " << XELO_GIT_BRANCH << ", git-rev: " << XELO_GIT_HASH << " ("
              << XELO_BUILD_DATE << ")" << std::endl
              << std::endl;
    return 0;
  case PveskArgs::Mode::Error:
    Framed(parsed.message.toStdString());
    vesk_syntax();
    return -1;
  case PveskArgs::Mode::Script:
    if (!QFile::exists(parsed.script)) {
      Framed("**ERROR** the script file '" + parsed.script.toStdString() + "' doesn't exist.");
      std::cerr << std::endl;
      return -1;
    }
    // The temporary byte array lives until the end of this full expression, so the pointer stays
    // valid during the call.
    if (vesk_script_read(parsed.script.toLocal8Bit().constData(), script) != 0) {
      Framed("**ERROR** couldn't read script '" + parsed.script.toStdString() + "'");
      return -1;
    }
    if (vesk_script_syntax_check(script) != 0)
      return -1;
    break;
  case PveskArgs::Mode::Gui:
    break;
  }
  const QStringList& fln = parsed.files;

  const bool gui = script.isEmpty();
  // This has to come before the application is built, because QApplication aborts the process when
  // it finds no display.
  if (gui && !xelo::gui::HasDisplay(argc, argv)) {
    std::cerr << "\n" << xelo::gui::NoDisplayMessage("vesk") << "\n" << std::flush;
    return -2;
  }
  // Qt reads this variable while the application object is constructed, so it must be set before
  // createApplication. A platform the user has already chosen is kept.
  if (!gui && DrawsPlots(script) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication* app = createApplication(argc, argv, gui || DrawsPlots(script));
  if (gui) {
    auto* window = new PveskGui(fln);
    // The window may ask to end during its construction. The run then returns 0 without showing it
    // or entering the event loop.
    if (window->endAtOnce())
      return 0;
    window->setWindowTitle("xeLO Parameter Plotter");
    window->resize(800, 500);
    window->show();
    // The cast holds because gui made createApplication build the QApplication variant.
    QObject::connect(static_cast<QApplication*>(app), &QApplication::lastWindowClosed, app, &QCoreApplication::quit);
    QObject::connect(app, &QCoreApplication::aboutToQuit, window, &PveskGui::aboutToQuit);
    const int rc = app->exec();
    xelo::gui::RethrowOutOfMemory(app);
    return rc;
  }

  // script mode: the settings report on standard error, never in a box
  auto* admin = new PveskAdmin();
  auto* runner = new PveskScript(script);
  runner->setStyles(admin->getMarkers(), admin->getColors());
  // Static, so that it outlives the runner, which is handed only its address.
  static PveskQcpRenderer renderer;
  runner->setRenderer(&renderer);
  QObject::connect(runner, &PveskScript::finished, app, &QCoreApplication::quit);
  // The zero timer delays the script until exec is running. Started directly, a script that
  // finished early would call quit before the loop existed, and exec would then not return.
  QTimer::singleShot(0, runner, &PveskScript::executeScript);
  const int rc = app->exec();
  xelo::gui::RethrowOutOfMemory(app);
  // a failed command is no success
  const int scriptRc = runner->exitCode() != 0 ? 1 : rc;
  delete runner;
  delete admin; // saves the recent files
  return scriptRc;
}
