// File helpers of the core library: atomic replacement of a file and the
// date stamp of the written fit descriptions.
#ifndef PFILE_UTIL_H
#define PFILE_UTIL_H

#include <string>

namespace pxelo
{

// Replaces a file atomically: the new content goes to a temporary file in the
// directory of the file that is finally replaced, and Commit() renames it over
// that file. A target that is a symbolic link is replaced at the link's final
// destination (the link stays). An existing file keeps its permission bits; a
// new one gets 0666 less the umask. Without Commit() (or when Commit() fails)
// the temporary file is removed and the target is left as it was.
//
// Writers that need a path (libraries that open files by name) write to
// TempPath(); writers with a file descriptor use Fd().
class PAtomicFile
{
public:
  PAtomicFile() = default;
  ~PAtomicFile();
  PAtomicFile(const PAtomicFile&) = delete;
  PAtomicFile& operator=(const PAtomicFile&) = delete;

  // Creates the temporary file. On failure returns false and sets Error().
  bool Open(const std::string& target);
  // Writes all bytes to the temporary file; false (and Error()) on failure.
  bool Write(const void* data, size_t size);
  bool Write(const std::string& text) { return Write(text.data(), text.size()); }
  // Flushes, sets the mode and renames the temporary file over the target.
  bool Commit();
  // Removes the temporary file; the target is untouched.
  void Abort();

  int Fd() const { return fFd; }
  const std::string& TempPath() const { return fTemp; }
  // The file that Commit() replaces (the target, or the end of its link chain).
  const std::string& FinalPath() const { return fFinal; }
  const std::string& Error() const { return fError; }

private:
  int fFd = -1;
  std::string fTemp;
  std::string fFinal;
  std::string fError;
};

// Writes content through PAtomicFile. On failure path is left as it was and
// false is returned; error (when given) receives the reason.
bool WriteFileAtomic(const std::string& path, const std::string& content, std::string* error = nullptr);

// The end of a chain of symbolic links starting at path (path itself when it
// is no link or does not exist). Relative link contents are resolved against
// the link's directory.
std::string ResolveSymlinks(const std::string& path);

// The current local date and time as "YYYY-MM-DD hh:mm:ss".
std::string CurrentDateTime();

} // namespace pxelo

#endif
