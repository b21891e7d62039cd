// The exit codes of the input-file wizard xeloWiz; the editor, which starts
// it with "--log", reads them when the wizard ends.
#ifndef PXELOWIZ_EXIT_H
#define PXELOWIZ_EXIT_H

namespace xelowiz
{

constexpr int kExitCancelled = 0;    // the dialog was cancelled
constexpr int kExitFinished = 1;     // finished; with "--log" the log names the new file
constexpr int kExitBadArguments = 2; // the usage text was printed
constexpr int kExitNotWritten = 3;   // finished, but no file was written and there is no log
constexpr int kExitNoDisplay = 4;    // no display: no window was shown

// The log "--log" writes, below HOME (none without HOME).
constexpr const char* kLogBelowHome = "/.xelofit/xeloedit/xeloWiz.log";

} // namespace xelowiz

#endif
