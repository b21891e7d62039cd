/*
 * Carries the program from its command line to its exit code. XeloWizMain parses the arguments,
 * answers version, help and usage requests without opening a window, then checks for a display,
 * loads the definitions through PAdmin and runs the wizard. The wizard writes the yfl-file itself
 * while the event loop is still running; FinishWizard acts on the two results it leaves behind.
 * From there the new file is either announced in the log or handed to xelot0, not both.
 */
#include "PXeloWizMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <iostream>

#include "PAdmin.h"
#include "PDialogs.h"
#include "PDisplay.h"
#include "PFileUtil.h"
#include "PGuardedApplication.h"
#include "PProcess.h"
#include "PXeloWiz.h"
#include "XeloBuildInfo.h"

// The compiled-in resources (icons, built-in definition files); the macro
// must stand outside a namespace.
static void InitResources()
{
  Q_INIT_RESOURCE(xeloWiz);
}

namespace xelowiz
{

// One argument must be a known option, so a lone --debug is bad usage. With two, the second is the
// debug level: "2" gives 2, "3" is bad usage, and a word that is no number counts as 0.
PWizArgs ParseWizArgs(const QStringList& args)
{
  PWizArgs a;
  if (args.size() == 1) {
    const QString& arg = args[0];
    if (arg == "--log")
      a.log = true;
    else if (arg == "--version" || arg == "-v")
      a.action = PWizArgs::Action::version;
    else if (arg == "--help")
      a.action = PWizArgs::Action::help;
    else
      a.action = PWizArgs::Action::badUsage;
  } else if (args.size() == 2) {
    bool ok = false;
    const int level = args[1].toInt(&ok);
    a.debugLevel = ok ? level : 0;
    if (a.debugLevel < 0 || a.debugLevel > 2)
      a.action = PWizArgs::Action::badUsage;
  }
  return a;
}

QString WizUsage()
{
  return "usage: xeloWiz [[--version | -v] | --debug [0|1|2] | --help]\n"
         "\n"
         "       --version | -v : print current git-version.\n"
         "       --debug 0 : dump's the instrument definition(s) at startup.\n"
         "       --debug 1 : dump's the xelofit functions at startup.\n"
         "       --debug 2 : dump's the xelofit functions and instrument definition(s) at startup.\n"
         "       --log     : writes a log-file 'xeloWiz.log' which contains the path-file-name of\n"
         "                   the created yfl-file.\n"
         "       --help    : shows this help.\n"
         "\n";
}

QString WizVersion()
{
  return QString("\nxeloWiz - git-branch: %1, git-rev: %2 (%3)\n\n")
      .arg(XELO_GIT_BRANCH, XELO_GIT_HASH, XELO_BUILD_DATE);
}

// An unset and an empty HOME look the same here; callers must test for the empty result before
// they use it as a path.
QString WizLogPath()
{
  const QString home = qEnvironmentVariable("HOME");
  return home.isEmpty() ? QString() : home + xelowiz::kLogBelowHome;
}

bool WriteWizLog(const PYflData& data, QString& error)
{
  const QString path = WizLogPath();
  if (path.isEmpty()) {
    error = "HOME is not set";
    return false;
  }
  QString text = "path-file-name: " + data.getYflFilePath() + "/" + data.getYflFileName() + "\n";
  if (data.getT0Tag() == 1)
    text += "xelot0-tag: yes\n";
  std::string why;
  // The order matters: the folder has to exist before the file can be written in it. If mkpath
  // fails, the write is skipped and why stays empty, which is how the message below tells the two
  // failures apart.
  if (!QDir().mkpath(QFileInfo(path).path()) ||
      !pxelo::WriteFileAtomic(QFile::encodeName(path).toStdString(), text.toUtf8().toStdString(), &why)) {
    error = QString::fromStdString(why.empty() ? "cannot create the folder" : why);
    return false;
  }
  return true;
}

void StartT0Setter(const PYflData& data)
{
  QString dir = qEnvironmentVariable("XELOFITPATH");
  // XELOFITPATH is taken as the folder itself, while ROOTSYS gets "/bin" added: ROOTSYS=/opt/root
  // leads to /opt/root/bin/xelot0.
  if (dir.isEmpty()) {
    const QString root = qEnvironmentVariable("ROOTSYS");
    if (!root.isEmpty())
      dir = root + "/bin";
  }
  if (dir.isEmpty()) {
    xelo::gui::Dialogs().Warning(nullptr, "WARNING",
                                 "Couldn't find xelot0 :-(.\n Only the yfl-file has been generated.");
    return;
  }
  QProcess p;
  p.setProgram(dir + "/xelot0");
  // The path travels as a single argument without a shell, so blanks in it need no quoting.
  p.setArguments({QString("%1/%2").arg(data.getYflFilePath(), data.getYflFileName())});
  p.setWorkingDirectory("./");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The child gets its own library path instead of the inherited one; when nothing is left of it,
  // the variable is removed rather than set to an empty value.
  const std::string libs = pxelo::ChildLibraryPath(env.value("LD_LIBRARY_PATH").toStdString());
  if (libs.empty())
    env.remove("LD_LIBRARY_PATH");
  else
    env.insert("LD_LIBRARY_PATH", QString::fromStdString(libs));
  p.setProcessEnvironment(env);
  // A detached process lives on after this program ends, which happens right after this call.
  if (!p.startDetached())
    xelo::gui::Dialogs().Warning(
        nullptr, "WARNING", QString("Couldn't start %1 :-(.\n Only the yfl-file has been generated.").arg(p.program()));
}

// Cancelling is tested first because writeResult is then kNotAccepted too and would otherwise
// remove the log.
int FinishWizard(int dialogResult, int writeResult, bool log, const PYflData& data)
{
  if (dialogResult != 1)
    return kExitCancelled; // cancelled: an older log stays as it is
  if (writeResult != kWritten) {
    // no file: the editor must not find the log of an earlier run
    if (log && !WizLogPath().isEmpty())
      QFile::remove(WizLogPath());
    return kExitNotWritten;
  }
  // With log, a wish for xelot0 is only noted in the log and nothing is started here. A log that
  // can't be written is reported on stderr, but the exit code stays kExitFinished because the
  // yfl-file itself exists.
  if (log) {
    QString error;
    if (!WriteWizLog(data, error))
      std::cerr << "xeloWiz: couldn't write " << WizLogPath().toStdString() << ": " << error.toStdString() << "\n";
  } else if (data.getT0Tag() == 1) {
    StartT0Setter(data);
  }
  return kExitFinished;
}

int XeloWizMain(int argc, char* argv[])
{
  QStringList args;
  for (int i = 1; i < argc; ++i)
    args << QString::fromLocal8Bit(argv[i]);
  const PWizArgs a = ParseWizArgs(args);
  switch (a.action) {
  case PWizArgs::Action::version:
    std::cout << WizVersion().toStdString() << std::flush;
    return 0;
  case PWizArgs::Action::help:
    std::cout << WizUsage().toStdString() << std::flush;
    return 0;
  case PWizArgs::Action::badUsage:
    std::cout << WizUsage().toStdString() << std::flush;
    return kExitBadArguments;
  case PWizArgs::Action::run:
    break;
  }

  // Has to come before the application object: QApplication aborts the program when it can't
  // connect to a display.
  if (!xelo::gui::HasDisplay(argc, argv)) {
    std::cerr << "\n" << xelo::gui::NoDisplayMessage("xeloWiz") << "\n" << std::flush;
    return kExitNoDisplay;
  }
  InitResources();
  xelo::gui::PGuardedApplication<QApplication> app(argc, argv);
  app.setApplicationName("xeloWiz");

  PAdmin admin;
  if (!admin.isValid()) {
    if (a.log && !WizLogPath().isEmpty())
      QFile::remove(WizLogPath()); // no stale log for the editor
    return 1;
  }
  admin.dump(a.debugLevel);

  // Declared before the wizard so that it is destroyed after it; the wizard and its pages hold
  // pointers to data and admin.
  PYflData data;
  PXeloWiz wizard(&admin, &data);
  wizard.show();
  app.exec();
  // If this throws, FinishWizard is not reached, so no log is written and xelot0 is not started.
  app.RethrowOutOfMemory();
  // writeResult() is final by now, since writeYflFile ran as a slot of the finished signal inside
  // exec().
  return FinishWizard(wizard.result(), wizard.writeResult(), a.log, data);
}

} // namespace xelowiz
