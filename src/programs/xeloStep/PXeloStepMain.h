// The program xeloStep: its command line and its run.
#ifndef XELOSTEP_PXELOSTEPMAIN_H
#define XELOSTEP_PXELOSTEPMAIN_H

#include <QString>

namespace xelostep
{

QString StepUsage();
QString StepVersion();
// Exit code: 1 after "Save&Quit" (the file was rewritten), 0 after Cancel,
// 1 also for a file that cannot be read and a wrong command line.
int XeloStepMain(int argc, char* argv[]);

} // namespace xelostep

#endif
