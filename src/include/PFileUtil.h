// File helpers of the core library: atomic replacement of a file, the
// checks of a program's own outputs, the lock of a fit description and the
// date stamp of the written fit descriptions.
#ifndef PFILE_UTIL_H
#define PFILE_UTIL_H

#include <string>
#include <vector>

#include "fileio/AtomicFile.h"
#include "fileio/FileLock.h"
#include "fileio/OutputCheck.h"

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

// A file a program creates under a name of its own (reports, dumps, the
// ".ybak" copy): links followed only as the kernel follows them in shared
// folders, and only regular files replaced (fileio/OutputCheck.h).
using fileio::CheckOutputFile;

// The advisory lock of a fit description during a fit or a rewrite
// (fileio/FileLock.h).
using PFileLock = fileio::FileLock;

// The files a program read (the fit description, the startup file, the
// data files): no output of the program may replace one of them.
class PInputFiles
{
public:
  void Add(const std::string& path) { fPaths.push_back(path); }
  // The input that output would replace (the same file, also through a
  // link or another name); empty when it replaces none.
  std::string ReplacedBy(const std::string& output) const;

private:
  std::vector<std::string> fPaths;
};

// The current local date and time as "YYYY-MM-DD hh:mm:ss".
std::string CurrentDateTime();

} // namespace pxelo

#endif
