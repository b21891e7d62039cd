// The place an output goes to, found on descriptors rather than names: the
// folder that holds it is opened once, every symbolic link on the way is
// read from the folder that holds it (openat/readlinkat), and the file
// standing there is opened without following a link (O_PATH, so a named
// pipe is never opened for real). What the writer then checks and
// replaces is what was opened here, whatever happens to the names later.
// Private to the fileio layer.
#ifndef XELO_FILEIO_OUTPUT_TARGET_H
#define XELO_FILEIO_OUTPUT_TARGET_H

#include <cstdint>
#include <string>

#include <sys/stat.h>

#include "fileio/OutputCheck.h"

namespace fileio
{
namespace detail
{

// An owned file descriptor.
class Fd
{
public:
  Fd() = default;
  explicit Fd(int fd) : fFd(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& other) noexcept : fFd(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept
  {
    if (this != &other)
      Reset(other.Release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int Get() const { return fFd; }
  bool Valid() const { return fFd >= 0; }
  int Release()
  {
    const int fd = fFd;
    fFd = -1;
    return fd;
  }
  void Reset(int fd = -1);

private:
  int fFd = -1;
};

enum class EResolve {
  kOk,      // the place is known (the file exists or not)
  kRefused, // the rule refuses it: a link, a pipe, an input, another user's file
  kFailed   // a folder on the way cannot be opened (missing, no permission)
};

struct OutputTarget {
  Fd dir;               // the folder that holds the file (O_PATH)
  std::string name;     // the file's name in that folder
  std::string shown;    // the path of the file for messages
  std::string dirShown; // the folder's path for messages
  struct stat dirStat {
  };       // of dir
  Fd file; // the file standing there (O_PATH); invalid when there is none
  struct stat fileStat {
  };
};

// Finds the place of path. With the rule, a link is followed only where
// the kernel's fs.protected_symlinks would follow it, and the file found
// must be a regular file (or none) that is no input of the program (but
// for the input asRead names, which may be written back), and not a file
// of another user in a sticky, world-writable folder. error says why on
// kRefused and kFailed.
EResolve ResolveOutput(const std::string& path, bool rule, const FileState* asRead, OutputTarget& t,
                       std::string& error);

// True when the folder is sticky and world-writable (as /tmp).
bool SharedFolder(const struct stat& dir);

// A hidden name beside name, ".<name>.<tag><pid>_<n>", at most 255 bytes
// however long name is (a long name is cut and a hash of it added; the
// name itself is never changed).
std::string HiddenName(const std::string& name, const std::string& tag, long pid, unsigned n);

// The hidden name of slot n beside name, ".<name>.tmp<n>", at most 255
// bytes as HiddenName. A writer holds an flock on the file under its slot
// for as long as that file may stand there (its new file, then the old one
// it exchanged it with), so a file there that no process locks is the
// leftover of a writer that was killed in between.
std::string SlotName(const std::string& name, unsigned slot);
// The slots RemoveLeftovers looks at; more are taken only while as many
// writers of one file are at work at once.
constexpr unsigned kProbedSlots = 8;

// Removes the leftovers among the first kProbedSlots slots of name in dir
// (regular files of ours that no process locks): a few lookups, however
// many files the folder holds.
void RemoveLeftovers(int dir, const std::string& name);

// True when the file open at fd stands under hidden in dir.
bool StandsAt(int dir, const std::string& hidden, int fd);

// Reads up to size bytes of fd at offset into text, fewer at the end of the
// file; false (errno set) when it cannot be read.
bool ReadAt(int fd, off_t offset, size_t size, std::string& text);

// The 64-bit FNV-1a digest of size bytes, continued from seed.
std::uint64_t Digest(const void* data, size_t size, std::uint64_t seed = 14695981039346656037ull);

// The registered input with that identity; empty when none.
std::string InputAt(dev_t dev, ino_t ino);

// The modification time in nanoseconds.
std::int64_t ModifiedNs(const struct stat& st);

// The state of the file with stat st whose text has that digest.
FileState StateFrom(const struct stat& st, std::uint64_t digest);

} // namespace detail
} // namespace fileio

#endif
