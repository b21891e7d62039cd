// The programs of the XeloFit menu and the file watcher's reaction. These
// slots are the places where the launchers plug in; until they are built
// the commands do nothing.
#include "PTextEdit.h"

void PTextEdit::xeloCalcChisq() {}
void PTextEdit::xeloFit() {}
void PTextEdit::xeloSwapYflYbak() {}
void PTextEdit::xeloSetSteps() {}
void PTextEdit::xeloYfl2Data() {}
void PTextEdit::vesk() {}
void PTextEdit::xeloView() {}
void PTextEdit::xeloT0() {}
void PTextEdit::xeloFT() {}
void PTextEdit::xeloDump() {}

void PTextEdit::exitStatusXeloWiz(int exitCode, QProcess::ExitStatus exitStatus)
{
  (void)exitCode;
  (void)exitStatus;
}

void PTextEdit::fileChanged(const QString& fileName)
{
  (void)fileName;
}
