// The one writer of every file a program writes. Open() decides on what it
// opens, not on a name: it opens the folder of the target once, follows the
// links on the way hop by hop from the folder that holds each (only as the
// rule of OutputCheck.h allows), opens what stands at the name without
// following a link, and checks that (a regular file or none; no input, no
// other user's file in a shared folder). The new content goes to a
// temporary file made in that same folder, and Commit() puts it in place
// relative to that folder too, so the target is always either the old or
// the new complete file, and a name changed meanwhile leads nowhere else:
//
// - A target that did not exist is linked into place, which fails rather
//   than replace a file another process made meanwhile.
// - A target that existed is replaced only while it is the file that was
//   checked: the two are exchanged (renameat2 RENAME_EXCHANGE) and the
//   exchange is undone when what came out is another file.
// - Where another program put a file there meanwhile, a plain write checks
//   that file by the rule and replaces it if it may (two fits writing their
//   reports into one folder); the modes below fail instead.
// - OutputMode::New() never replaces an existing name (NameTaken()): the
//   caller takes another name. OutputMode::EarlierOutput() replaces only a
//   file whose text the caller knows as an earlier output of its own kind. OutputMode::Unchanged() replaces only the
//   file as the caller read it (FileState, OutputCheck.h): same identity,
//   same text; this is also how a program writes back one of its inputs.
// - A target that is a symbolic link is replaced at the link's final
//   destination; the links stay. An existing file keeps its permission
//   bits; a new one gets 0666 less the umask.
// - The temporary file is unnamed (O_TMPFILE) where the file system offers
//   it; to replace a file it is linked under a hidden name ".<name>.tmp<n>"
//   (a small slot number; at most 255 bytes however long the name is) just
//   before the exchange, elsewhere it has that name from the start. The
//   writer holds an flock on what stands there (its new file, then the old
//   one) until the name is gone, so a process killed in between leaves a
//   hidden file that nobody locks: the next write of the same file removes
//   such files, looking at a few names only, whatever the folder holds.
// - An existing regular file that a replacement would not keep whole is
//   written in place: its folder is not writable by us (only the file is),
//   it has other hard links, or it belongs to another user. Such a write
//   cannot be atomic. The new content goes to a temporary file in $TMPDIR
//   (else /tmp); Commit() copies the old content aside to
//   "$TMPDIR/.<name>.old<pid>_<n>", writes the new one over the file, syncs
//   and checks it, puts the old content back when any of it fails, and
//   removes the copy once the file holds either text whole. A process killed
//   meanwhile leaves a torn file and the copy, which holds the old text.
// Without Commit() (or when Commit() fails) the temporary file is removed
// and the target is left as it was.
#ifndef XELO_FILEIO_ATOMIC_FILE_H
#define XELO_FILEIO_ATOMIC_FILE_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <sys/stat.h>

#include "fileio/OutputCheck.h"

namespace fileio
{

namespace detail
{
struct OutputTarget;
}

// What an existing file at the target may be for the write to replace it.
struct OutputMode {
  enum class EReplace {
    kAny,      // any regular file the rule allows
    kNever,    // none: an existing name is never replaced
    kUnchanged // only the file as it was read (asRead)
  };
  EReplace replace = EReplace::kAny;
  FileState asRead;
  // With kAny: a file that stands there is replaced only when this accepts
  // its text (read from the file opened, never through a name; at most
  // kEarlierBytes of it, a larger file is refused). why completes the
  // sentence "'<file>' ..." of the refusal.
  std::function<bool(const std::string& text, std::string& why)> mayReplace;
  static constexpr size_t kEarlierBytes = size_t(64) << 20;

  static OutputMode New()
  {
    OutputMode m;
    m.replace = EReplace::kNever;
    return m;
  }
  static OutputMode Unchanged(const FileState& state)
  {
    OutputMode m;
    m.replace = EReplace::kUnchanged;
    m.asRead = state;
    return m;
  }
  // Replaces only an earlier output of the same kind, as accepts knows it
  // (a program's own output under a name it derives).
  static OutputMode EarlierOutput(std::function<bool(const std::string& text, std::string& why)> accepts)
  {
    OutputMode m;
    m.mayReplace = std::move(accepts);
    return m;
  }
};

class AtomicFile
{
public:
  AtomicFile();
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Checks the target and creates the temporary file. On failure (also a
  // refusal by the rule) returns false and sets Error().
  bool Open(const std::string& target, const OutputMode& mode = OutputMode());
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
  // The last Open() or Commit() failed because a file of that name exists
  // where none was (OutputMode::New(), or one made meanwhile).
  bool NameTaken() const { return fNameTaken; }
  // The last Open() or Commit() failed because the file is no longer the
  // one read (OutputMode::Unchanged()) or checked.
  bool Changed() const { return fChanged; }
  // After a Commit() in OutputMode::Unchanged(): the file now in place, as
  // for a later write-back of the same file.
  const FileState& State() const { return fState; }

private:
  enum class EKind { kNone, kUnnamed, kNamed, kInPlace };
  bool OpenTemp();
  bool OpenUnnamed(int dir);
  bool OpenNamed(int dir, const std::string& dirShown, std::string& hidden);
  bool OpenInPlace();
  bool CheckUnchanged();
  bool CheckEarlier();
  bool StillChecked(const struct stat& now);
  bool PutInPlace();
  bool LookAgain();
  bool LinkUnnamed(const std::string& name);
  bool Exchange(const std::string& hidden);
  void LockOldFile();
  void ReleaseOldFile();
  bool CommitInPlace();
  bool ReplaceInPlace();
  void TakeState(int fd, int content);
  bool Fail(const std::string& what, const std::string& path);

  std::unique_ptr<detail::OutputTarget> fTarget;
  OutputMode fMode;
  int fFd = -1;      // what the writer writes to
  int fInPlace = -1; // the target itself, open while it is written in place
  int fScratch = -1; // the folder of the new content of an in-place write
  int fOldFile = -1; // the file replaced, locked around the exchange
  EKind fKind = EKind::kNone;
  std::string fHidden; // the named temporary file in its folder
  std::string fTemp;   // a path for TempPath()
  std::string fGiven;  // the target as given to Open()
  std::string fFinal;  // the target as messages show it
  std::string fError;
  bool fNameTaken = false;
  bool fChanged = false;
  FileState fState;
};

// Writes content through AtomicFile. On failure path is left as it was and
// false is returned; error (when given) receives the reason.
bool WriteFileAtomic(const std::string& path, const std::string& content, std::string* error = nullptr,
                     const OutputMode& mode = OutputMode());

// The end of a chain of symbolic links starting at path (path itself when it
// is no link or does not exist). Relative link contents are resolved against
// the link's directory.
std::string ResolveSymlinks(const std::string& path);

// True when both paths name the same existing file (after links).
bool SameFile(const std::string& a, const std::string& b);

} // namespace fileio

#endif
