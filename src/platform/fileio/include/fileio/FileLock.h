// An advisory lock on a file that programs take while they read, work on
// and rewrite it (a fit, the t0 setter's write-back, the step tool's save):
// a second program asking for it meanwhile is refused at once, it does not
// wait. The lock is an exclusive flock() on the file at the end of the
// path's links, held until Release() or the end of the object, and by the
// kernel until the process ends (also when it is killed).
//
// A rewrite replaces the file by a new one (AtomicFile): the lock stays on
// the old file, which the holder no longer needs once its rewrite is done;
// a program that locks afterwards locks the new file.
#ifndef XELO_FILEIO_FILE_LOCK_H
#define XELO_FILEIO_FILE_LOCK_H

#include <string>

namespace fileio
{

class FileLock
{
public:
  enum class EResult {
    kLocked,     // held now
    kBusy,       // another program holds it
    kUnavailable // no lock: the file cannot be opened, is no regular file, or cannot be locked (Error())
  };

  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  EResult Acquire(const std::string& path);
  void Release();
  bool Held() const { return fFd >= 0; }
  const std::string& Error() const { return fError; }

private:
  int fFd = -1;
  std::string fError;
};

} // namespace fileio

#endif
