// File helpers of the core library: atomic replacement of a file and the
// date stamp of the written fit descriptions.
#ifndef PFILE_UTIL_H
#define PFILE_UTIL_H

#include <string>

namespace pxelo
{

// Writes content to a temporary file in the directory of path and renames it
// over path. An existing file keeps its permissions; a new one gets 0666
// less the umask. On failure path is left as it was and false is returned.
bool WriteFileAtomic(const std::string& path, const std::string& content);

// The current local date and time as "YYYY-MM-DD hh:mm:ss".
std::string CurrentDateTime();

} // namespace pxelo

#endif
