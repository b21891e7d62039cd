// Atomic replacement of a file: the new content goes to a temporary file in
// the directory of the file that is finally replaced, and Commit() links it
// into place over that file, so the target is always either the old or the
// new complete file.
//
// - A target that is a symbolic link is replaced at the link's final
//   destination; the links stay.
// - An existing file keeps its permission bits; a new one gets 0666 less the
//   umask.
// - The temporary file is unnamed (O_TMPFILE) where the file system offers
//   it, so a killed process leaves nothing behind; elsewhere it is a hidden
//   file ".<name>.tmpXXXXXX" beside the target, removed on failure.
// - A target that exists and is no regular file (a device such as
//   /dev/full, a pipe) is written in place: there is nothing to rename over
//   it, and its write errors are reported like any other.
// - An existing regular file that a replacement would not keep whole is
//   written in place too: its folder is not writable by us (only the file
//   is), it has other hard links, or it belongs to another user. The new
//   content then goes to a temporary file in $TMPDIR (else /tmp); Commit()
//   copies the old content aside, writes the new one over the file, syncs
//   and checks it, and puts the old content back when any of it fails, so
//   links, owner and mode stay and a failed save leaves the old text.
// Without Commit() (or when Commit() fails) the temporary file is removed
// and the target is left as it was.
#ifndef XELO_FILEIO_ATOMIC_FILE_H
#define XELO_FILEIO_ATOMIC_FILE_H

#include <cstddef>
#include <string>

namespace fileio
{

class AtomicFile
{
public:
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file. On failure returns false and sets Error().
  bool Open(const std::string& target);
  // Writes all bytes to the temporary file; false (and Error()) on failure.
  bool Write(const void* data, size_t size);
  bool Write(const std::string& text) { return Write(text.data(), text.size()); }
  // Flushes, sets the mode and puts the temporary file in place of the
  // target; false (and Error()) when any of it fails.
  bool Commit();
  // Removes the temporary file; the target is untouched.
  void Abort();

  int Fd() const { return fFd; }
  // A path naming the temporary file while it is open, for writers that
  // open files by name.
  const std::string& TempPath() const { return fTemp; }
  // The file that Commit() replaces (the target, or the end of its link chain).
  const std::string& FinalPath() const { return fFinal; }
  const std::string& Error() const { return fError; }

private:
  enum class EKind { kNone, kUnnamed, kNamed, kDevice };
  bool OpenUnnamed(const std::string& dir);
  bool OpenNamed(const std::string& dir, const std::string& what, const std::string& about);
  bool OpenInPlace();
  bool CommitInPlace();
  bool ReplaceInPlace();
  bool Fail(const std::string& what, const std::string& path);

  int fFd = -1;     // what the writer writes to
  int fTarget = -1; // the target itself, open while it is written in place
  EKind fKind = EKind::kNone;
  std::string fTemp;
  std::string fFinal;
  std::string fError;
};

// Writes content through AtomicFile. On failure path is left as it was and
// false is returned; error (when given) receives the reason.
bool WriteFileAtomic(const std::string& path, const std::string& content, std::string* error = nullptr);

// The end of a chain of symbolic links starting at path (path itself when it
// is no link or does not exist). Relative link contents are resolved against
// the link's directory.
std::string ResolveSymlinks(const std::string& path);

// True when both paths name the same existing file (after links).
bool SameFile(const std::string& a, const std::string& b);

} // namespace fileio

#endif
