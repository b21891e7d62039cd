// File helpers of the core library: the one writer of every output with
// its rule and the program's inputs, the lock of a fit description and the
// date stamp of the written fit descriptions.
#ifndef PFILE_UTIL_H
#define PFILE_UTIL_H

#include <string>

#include "fileio/AtomicFile.h"
#include "fileio/FileLock.h"
#include "fileio/OutputCheck.h"

namespace pxelo
{

// The one writer of every file a program writes (fileio/AtomicFile.h):
// Open() follows the target's links from folder descriptors only as the
// kernel would in shared folders, checks what it opened (a regular file or
// none, no input of the program, no other user's file in a shared folder)
// and Commit() puts the new text in place relative to the same folder, so
// that a name changed meanwhile leads nowhere else. A new file is linked
// into place and never replaces one made meanwhile; an existing one is
// replaced only while it is the file checked. OutputMode::New() never
// replaces an existing name (NameTaken()); OutputMode::Unchanged() replaces
// only the file as it was read (Changed()). Files that a replacement would
// not keep whole (a folder the user cannot write to, other hard links,
// another user's file) are written in place, the old text kept aside in
// $TMPDIR until the new one is in.
//
// Writers that need a path (libraries that open files by name) write to
// TempPath(); writers with a file descriptor use Fd().
using PAtomicFile = fileio::AtomicFile;
using fileio::OutputMode;

// Writes content through PAtomicFile. On failure path is left as it was and
// false is returned; error (when given) receives the reason.
using fileio::WriteFileAtomic;

// The end of a chain of symbolic links starting at path (path itself when it
// is no link or does not exist). Relative link contents are resolved against
// the link's directory.
using fileio::ResolveSymlinks;

// True when both paths name the same existing file (after links).
using fileio::SameFile;

// The output rule ahead of writing, for a program that checks all its
// outputs before it writes any (fileio/OutputCheck.h).
using fileio::CheckOutputFile;

// The files a program read (the fit description, the startup file, the
// data files), registered once read: no output of the program replaces one
// of them, through whatever name (fileio/OutputCheck.h).
using fileio::ForgetInputs;
using fileio::InputReplacedBy;
using fileio::InputScope;
using fileio::RegisterInput;

// A file as read, for writing it back only while it is unchanged
// (fileio/OutputCheck.h).
using fileio::FileState;
using fileio::ReadFileWithState;

// The advisory lock of a fit description during a fit or a rewrite
// (fileio/FileLock.h).
using PFileLock = fileio::FileLock;

// The current local date and time as "YYYY-MM-DD hh:mm:ss".
std::string CurrentDateTime();

} // namespace pxelo

#endif
