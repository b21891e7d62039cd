// Checks for a file that a program creates under a name of its own (a
// report, a dump, the copy of a fit description) before it is written,
// possibly in a folder that other users may write to as well.
//
// - A symbolic link is followed only where the kernel's protection of
//   shared folders (fs.protected_symlinks) would follow it: the folder that
//   holds the link is not sticky and world-writable, or the link belongs to
//   the caller or to the folder's owner. The atomic writer resolves links
//   itself, so without this check a link planted by another user in /tmp
//   would lead a write onto any file the caller may write.
// - The file at the end of the links must be a regular file or not exist
//   yet: a pipe would block the writer, a device or folder is no output.
#ifndef XELO_FILEIO_OUTPUT_CHECK_H
#define XELO_FILEIO_OUTPUT_CHECK_H

#include <string>

namespace fileio
{

// True when path may be written; false, with a sentence naming path and
// the reason in error, when it is refused.
bool CheckOutputFile(const std::string& path, std::string& error);

} // namespace fileio

#endif
