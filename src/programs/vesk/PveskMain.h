// The program vesk: its command line, the usage and version texts, and the
// run in one of its two modes (main window, or a script without window).
#ifndef PVESKMAIN_H
#define PVESKMAIN_H

#include <QStringList>

class QCoreApplication;

// What the command line asks for. Error: message (framed on standard
// error, followed by the usage text), status -1.
struct PveskArgs {
  enum class Mode { Help, Version, Gui, Script, Error };
  Mode mode = Mode::Gui;
  QStringList files; // GUI mode, a "--path" directory already in front
  QString script;    // script mode
  QString message;   // Error
};
// args without the program name.
PveskArgs ParseVeskArgs(const QStringList& args);

// The usage text (then the script-command help) on standard output.
void vesk_syntax();
// A widget application when gui is set, else a core application.
QCoreApplication* createApplication(int& argc, char* argv[], bool gui);
// The whole program; the process's exit status.
int VeskMain(int argc, char* argv[]);

#endif
