// The exchange of a fit description with its pre-fit copy on disk. The
// text of the fit description is first copied to the swap file; then each
// of the two files is replaced atomically (temporary file and rename, mode
// and symbolic links kept). When the second replacement fails, the first is
// undone, so that both files always survive: the text is never only in the
// swap file unless undoing failed as well, and then the result says so.
#ifndef PSWAPFILES_H
#define PSWAPFILES_H

#include <QString>

#include <functional>

enum class PSwapStep {
  RemoveOldSwap, // a: an old swap file is removed
  Backup,        // b: the fit description is copied to the swap file (its folder is made)
  WritePath,     // c, d: the fit description gets the copy's text
  WriteTwin,     // e, f: the copy gets the fit description's text
  RestorePath,   // undoing WritePath after WriteTwin failed
  RemoveSwap,    // g: the swap file is removed
};

struct PSwapResult {
  bool exchanged = false; // both files hold each other's text
  bool failed = false;    // a step failed; message says which
  QString message;
};

// For tests: called before each step; true makes that step fail as if the
// file system had refused it.
using PSwapFault = std::function<bool(PSwapStep)>;

PSwapResult SwapWithTwin(const QString& path, const QString& twin, const QString& swapFile,
                         const PSwapFault& fault = PSwapFault());

#endif
