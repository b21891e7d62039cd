// File helpers of the core library: atomic replacement of a file and the
// date stamp of the written fit descriptions.
#ifndef PFILE_UTIL_H
#define PFILE_UTIL_H

#include <string>

#include "fileio/AtomicFile.h"

namespace pxelo
{

// Replaces a file atomically: the new content goes to a temporary file in the
// directory of the file that is finally replaced, and Commit() renames it over
// that file. A target that is a symbolic link is replaced at the link's final
// destination (the link stays). An existing file keeps its permission bits; a
// new one gets 0666 less the umask. The temporary file has no name where the
// file system allows it (nothing is left behind by a killed process). A
// target that is no regular file (a device, a pipe) is written in place, and
// so is a file that a replacement would not keep whole (a folder the user
// cannot write to, other hard links, another user's file): the old text is
// put back when the new one cannot be written.
// Without Commit() (or when Commit() fails) the temporary file is removed and
// the target is left as it was.
//
// Writers that need a path (libraries that open files by name) write to
// TempPath(); writers with a file descriptor use Fd(). (fileio/AtomicFile.h
// has the details.)
using PAtomicFile = fileio::AtomicFile;

// Writes content through PAtomicFile. On failure path is left as it was and
// false is returned; error (when given) receives the reason.
using fileio::WriteFileAtomic;

// The end of a chain of symbolic links starting at path (path itself when it
// is no link or does not exist). Relative link contents are resolved against
// the link's directory.
using fileio::ResolveSymlinks;

// True when both paths name the same existing file (after links).
using fileio::SameFile;

// The current local date and time as "YYYY-MM-DD hh:mm:ss".
std::string CurrentDateTime();

} // namespace pxelo

#endif
