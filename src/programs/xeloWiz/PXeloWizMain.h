// The program xeloWiz around the wizard window: its command line, the log
// through which it tells the editor the new file, and the start of the t0
// setter on it.
#ifndef XELOWIZ_PXELOWIZMAIN_H
#define XELOWIZ_PXELOWIZMAIN_H

#include <QString>
#include <QStringList>

#include "PXeloWizExit.h"
#include "PYflData.h"

namespace xelowiz
{

struct PWizArgs {
  enum class Action { run, version, help, badUsage };
  Action action = Action::run;
  bool log = false;
  int debugLevel = -1; // -1: no listing
};

// args: the arguments after the program name.
PWizArgs ParseWizArgs(const QStringList& args);
QString WizUsage();
QString WizVersion();

// HOME/.xelofit/xeloedit/xeloWiz.log; empty without HOME.
QString WizLogPath();
// The log of the new file, in UTF-8 (its folder is made when missing);
// false with the reason.
bool WriteWizLog(const PYflData& data, QString& error);

// Starts xelot0 (from XELOFITPATH, else ROOTSYS/bin) on the new file
// without waiting; a warning when it cannot be found or started.
void StartT0Setter(const PYflData& data);

// After the window has closed: the log (with log) or xelot0 (without, when
// asked for), only for a file that was written. Returns the exit code.
int FinishWizard(int dialogResult, int writeResult, bool log, const PYflData& data);

// The whole program.
int XeloWizMain(int argc, char* argv[]);

} // namespace xelowiz

#endif
