// Plotter scripts: reading a script file into command lines (comments and
// empty lines dropped, white space normalised) and the pre-check of every
// command before anything runs.
#ifndef PVESKSCRIPTCHECK_H
#define PVESKSCRIPTCHECK_H

#include <QString>
#include <QStringList>

// Appends the command lines of the file to list; 0, or -1 when the file
// cannot be opened.
int vesk_script_read(const char* fln, QStringList& list);
// True when the environment holds a non-empty variable named like str with
// every "$" removed.
bool vesk_bash_variable_exists(const QString& str);
// 0 when the script may run, else the (negative) code of the first failing
// command; messages on standard error.
int vesk_script_syntax_check(const QStringList& list);
// The help text of the script commands, on standard output.
void vesk_script_syntax();

#endif
