#include "fileio/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "OutputTarget.h"

namespace fileio
{

namespace
{

using detail::Fd;

// The numbers of the hidden names this process makes.
std::atomic<unsigned> gHiddenNumber{0};

// The mode a new file gets: 0666 less the umask. The umask is read from
// /proc where it can be, since umask() can only be read by setting it (a
// race with other threads).
mode_t NewFileMode()
{
  mode_t mask = 022;
  bool known = false;
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned int value = 0;
    while (std::fgets(line, sizeof(line), f) != nullptr) {
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        known = true;
        break;
      }
    }
    std::fclose(f);
  }
  if (!known) {
    mask = umask(0);
    umask(mask);
  }
  return 0666 & ~mask;
}

// A file that a replacement would not keep whole: another hard link would
// keep the old text, another user's file would become ours, and a folder we
// cannot write to takes no new entry.
bool KeepsOnlyInPlace(const struct stat& st, int dir)
{
  return st.st_nlink > 1 || st.st_uid != geteuid() || faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) != 0;
}

bool SameIdentity(const struct stat& a, const struct stat& b)
{
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The checked file of t opened again by its name with access (no link
// followed, no wait for a named pipe); now is its state and same tells
// whether it is still the checked file. Invalid, errno set, when it cannot
// be opened or looked at.
Fd ReopenChecked(const detail::OutputTarget& t, int access, struct stat& now, bool& same)
{
  Fd fd(openat(t.dir.Get(), t.name.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.Valid())
    return fd;
  if (fstat(fd.Get(), &now) != 0) {
    const int why = errno;
    fd.Reset();
    errno = why;
    return fd;
  }
  same = SameIdentity(now, t.fileStat);
  return fd;
}

// Where the new content waits while a file is written in place.
std::string ScratchDir()
{
  const char* tmp = std::getenv("TMPDIR");
  if (tmp != nullptr && tmp[0] == '/')
    return tmp;
  return "/tmp";
}

bool CanLinkUnnamed()
{
  return access("/proc/self/fd", X_OK) == 0;
}

std::string ProcPath(int fd)
{
  return "/proc/self/fd/" + std::to_string(fd);
}

std::string Join(const std::string& dir, const std::string& name)
{
  return dir == "/" ? "/" + name : dir + "/" + name;
}

enum class ECopy { kDone, kRead, kWrite };

// Copies the first size bytes of from to the start of to; written counts
// the bytes that reached to.
ECopy CopyAll(int from, int to, off_t size, off_t& written)
{
  std::vector<char> buf(65536);
  off_t at = 0;
  written = 0;
  while (at < size) {
    const size_t want = static_cast<size_t>(std::min<off_t>(size - at, static_cast<off_t>(buf.size())));
    const ssize_t n = pread(from, buf.data(), want, at);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      if (n == 0)
        errno = EIO; // shorter than it was
      return ECopy::kRead;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = pwrite(to, buf.data() + done, static_cast<size_t>(n - done), at + done);
      if (w < 0 && errno == EINTR)
        continue;
      if (w <= 0) {
        if (w == 0)
          errno = ENOSPC;
        return ECopy::kWrite;
      }
      done += w;
      written += w;
    }
    at += n;
  }
  return ECopy::kDone;
}

// to holds exactly the first size bytes of from, on the disk. touched
// tells whether to was changed at all when it fails.
bool CopyAndSync(int from, int to, off_t size, bool& readFailed, bool& touched)
{
  off_t written = 0;
  const ECopy c = CopyAll(from, to, size, written);
  readFailed = c == ECopy::kRead;
  touched = written > 0;
  if (c != ECopy::kDone)
    return false;
  touched = true;
  if (ftruncate(to, size) != 0 || fsync(to) != 0)
    return false;
  struct stat st;
  if (fstat(to, &st) != 0)
    return false;
  if (st.st_size != size) {
    errno = EIO;
    return false;
  }
  return true;
}

// The digest of the whole file behind fd; false when it cannot be read.
bool DigestOf(int fd, off_t size, std::uint64_t& digest)
{
  std::vector<char> buf(65536);
  digest = detail::Digest(nullptr, 0);
  for (off_t at = 0; at < size;) {
    const ssize_t n =
        pread(fd, buf.data(), static_cast<size_t>(std::min<off_t>(size - at, static_cast<off_t>(buf.size()))), at);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    digest = detail::Digest(buf.data(), static_cast<size_t>(n), digest);
    at += n;
  }
  return true;
}

} // namespace

std::string ResolveSymlinks(const std::string& path)
{
  detail::OutputTarget t;
  std::string error;
  if (detail::ResolveOutput(path, false, nullptr, t, error) != detail::EResolve::kOk)
    return path;
  return t.shown;
}

bool SameFile(const std::string& a, const std::string& b)
{
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0)
    return false;
  return SameIdentity(sa, sb);
}

AtomicFile::AtomicFile() = default;

AtomicFile::~AtomicFile()
{
  Abort();
}

bool AtomicFile::Fail(const std::string& what, const std::string& path)
{
  fError = what + " '" + path + "': " + std::strerror(errno);
  return false;
}

bool AtomicFile::OpenUnnamed(int dir)
{
#ifdef O_TMPFILE
  if (!CanLinkUnnamed())
    return false;
  fFd = openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fFd >= 0) {
    // held while the file stands under a hidden name (a new file: free)
    flock(fFd, LOCK_EX | LOCK_NB);
    fKind = EKind::kUnnamed;
    fTemp = ProcPath(fFd);
    return true;
  }
#else
  (void)dir;
#endif
  return false;
}

bool AtomicFile::OpenNamed(int dir, const std::string& dirShown, std::string& hidden)
{
  for (unsigned slot = 0; slot < 100; ++slot) {
    hidden = detail::SlotName(fTarget->name, slot);
    fFd = openat(dir, hidden.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fFd >= 0) {
      // locked, and still ours: another writer may have taken it for a
      // leftover in the moment before the lock
      if (flock(fFd, LOCK_EX | LOCK_NB) == 0 && detail::StandsAt(dir, hidden, fFd)) {
        fKind = EKind::kNamed;
        fTemp = Join(dirShown, hidden);
        return true;
      }
      ::close(fFd);
      fFd = -1;
      continue;
    }
    if (errno != EEXIST)
      break;
  }
  hidden.clear();
  return false;
}

bool AtomicFile::OpenInPlace()
{
  // read too: the old content is kept aside until the new one is in
  fInPlace = openat(fTarget->dir.Get(), fTarget->name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fInPlace < 0)
    return Fail("cannot open for writing", fFinal);
  struct stat st;
  if (fstat(fInPlace, &st) != 0)
    return Fail("cannot open for writing", fFinal);
  if (!StillChecked(st))
    return false;
  const std::string scratch = ScratchDir();
  fScratch = open(scratch.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::string hidden;
  if (fScratch >= 0 && (OpenUnnamed(fScratch) || OpenNamed(fScratch, scratch, hidden))) {
    fHidden = hidden;
    fKind = EKind::kInPlace;
    return true;
  }
  return Fail("cannot create a temporary file in", scratch);
}

// The file looked at now is the one checked at Open(); for a write-back
// of a file as read, also unchanged since.
bool AtomicFile::StillChecked(const struct stat& now)
{
  const struct stat& checked = fTarget->fileStat;
  bool same = SameIdentity(now, checked);
  if (same && fMode.replace == OutputMode::EReplace::kUnchanged)
    same = now.st_size == checked.st_size && detail::ModifiedNs(now) == detail::ModifiedNs(checked);
  if (same)
    return true;
  fChanged = true;
  fError = "'" + fFinal + "' was changed by another program meanwhile: it is not written";
  return false;
}

bool AtomicFile::CheckUnchanged()
{
  const FileState& read = fMode.asRead;
  if (!fTarget->file.Valid()) {
    fChanged = true;
    fError = "'" + fFinal + "' was removed since it was read: it is not written";
    return false;
  }
  const struct stat& st = fTarget->fileStat;
  bool same = read.known && read.dev == st.st_dev && read.ino == st.st_ino && read.size == st.st_size;
  if (same) {
    struct stat now;
    bool sameFile = false;
    const detail::Fd file = ReopenChecked(*fTarget, O_RDONLY, now, sameFile);
    std::uint64_t digest = 0;
    if (!file.Valid() || !DigestOf(file.Get(), now.st_size, digest))
      return Fail("cannot read", fFinal);
    same = sameFile && digest == read.digest;
    fTarget->fileStat = now;
  }
  if (same)
    return true;
  fChanged = true;
  fError = "'" + fFinal + "' changed since it was read: it is not written";
  return false;
}

bool AtomicFile::CheckEarlier()
{
  struct stat now;
  bool same = false;
  const detail::Fd file = ReopenChecked(*fTarget, O_RDONLY, now, same);
  if (!file.Valid())
    return Fail("cannot read", fFinal);
  std::string why;
  if (!same) {
    fChanged = true;
    why = "changed while it was looked at";
  } else if (now.st_size < 0 || static_cast<size_t>(now.st_size) > OutputMode::kEarlierBytes) {
    why = "is larger than an earlier output of this kind";
  } else {
    std::string text;
    if (!detail::ReadAt(file.Get(), 0, static_cast<size_t>(now.st_size), text))
      return Fail("cannot read", fFinal);
    if (fMode.mayReplace(text, why))
      return true;
  }
  fError = "'" + fFinal + "' " + why + ": it is not replaced";
  return false;
}

bool AtomicFile::OpenTemp()
{
  const int dir = fTarget->dir.Get();
  const bool exists = fTarget->file.Valid();
  if (exists && KeepsOnlyInPlace(fTarget->fileStat, dir))
    return OpenInPlace();
  // An unnamed file needs the kernel's and the file system's support (and
  // /proc to be linked into place); otherwise a named one.
  if (OpenUnnamed(dir) || OpenNamed(dir, fTarget->dirShown, fHidden))
    return true;
  const int why = errno;
  // a folder that takes no new entry after all (a read-only mount, an ACL):
  // the file itself may still be writable, else its own reason is the one
  if (exists && OpenInPlace()) {
    fError.clear();
    return true;
  }
  if (!exists) {
    errno = why;
    Fail("cannot create a temporary file beside", fFinal);
  }
  return false;
}

bool AtomicFile::Open(const std::string& target, const OutputMode& mode)
{
  Abort();
  fError.clear();
  fNameTaken = false;
  fChanged = false;
  fState = FileState();
  fMode = mode;
  fTarget = std::make_unique<detail::OutputTarget>();
  fGiven = target;
  const bool unchanged = mode.replace == OutputMode::EReplace::kUnchanged;
  std::string error;
  if (detail::ResolveOutput(target, true, unchanged ? &mode.asRead : nullptr, *fTarget, error) !=
      detail::EResolve::kOk) {
    fError = error;
    fTarget.reset();
    return false;
  }
  fFinal = fTarget->shown;
  bool ok = true;
  if (mode.replace == OutputMode::EReplace::kNever && fTarget->file.Valid()) {
    fNameTaken = true;
    fError = "'" + fFinal + "' exists already: it is not replaced";
    ok = false;
  }
  if (ok && unchanged)
    ok = CheckUnchanged();
  if (ok && mode.replace == OutputMode::EReplace::kAny && mode.mayReplace && fTarget->file.Valid())
    ok = CheckEarlier();
  if (ok) {
    detail::RemoveLeftovers(fTarget->dir.Get(), fTarget->name);
    ok = OpenTemp();
  }
  if (!ok) {
    const std::string why = fError;
    Abort();
    fError = why;
  }
  return ok;
}

bool AtomicFile::Write(const void* data, size_t size)
{
  if (fFd < 0) {
    if (fError.empty())
      fError = "file not open";
    return false;
  }
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fFd, p, size);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return Fail("cannot write", fFinal);
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void AtomicFile::TakeState(int fd, int content)
{
  fState = FileState();
  if (fMode.replace != OutputMode::EReplace::kUnchanged)
    return;
  struct stat st;
  std::uint64_t digest = 0;
  if (fstat(fd, &st) != 0 || !DigestOf(content, st.st_size, digest))
    return;
  fState = detail::StateFrom(st, digest);
}

bool AtomicFile::Commit()
{
  if (fFd < 0) {
    if (fError.empty())
      fError = "file not open";
    return false;
  }
  if (fKind == EKind::kInPlace)
    return CommitInPlace();
  const bool existed = fTarget->file.Valid();
  bool ok = true;
  if (fchmod(fFd, existed ? (fTarget->fileStat.st_mode & 07777) : NewFileMode()) != 0)
    ok = Fail("cannot set the mode of the temporary file for", fFinal);
  if (ok && fsync(fFd) != 0)
    ok = Fail("cannot write", fFinal);
  if (ok)
    TakeState(fFd, fFd);
  // another program may have put its own output there meanwhile (two fits
  // writing their reports in one folder): for a plain output the new file
  // there is checked by the rule again and replaced if it may be
  for (int attempt = 0; ok; ++attempt) {
    fNameTaken = false;
    fChanged = false;
    ok = PutInPlace();
    if (ok || attempt == 8 || fMode.replace != OutputMode::EReplace::kAny || !(fNameTaken || fChanged))
      break;
    ok = LookAgain();
  }
  if (::close(fFd) != 0 && ok)
    ok = Fail("cannot write", fFinal);
  fFd = -1;
  if (!fHidden.empty())
    unlinkat(fTarget->dir.Get(), fHidden.c_str(), 0);
  ReleaseOldFile();
  fHidden.clear();
  fTemp.clear();
  fKind = EKind::kNone;
  if (!ok)
    fState = FileState();
  return ok;
}

// The target once more, after another program put a file there: it must
// be in the same folder and pass the rule; then the new file goes in place
// of what stands there now.
bool AtomicFile::LookAgain()
{
  auto again = std::make_unique<detail::OutputTarget>();
  std::string error;
  if (detail::ResolveOutput(fGiven, true, nullptr, *again, error) != detail::EResolve::kOk) {
    fError = error;
    return false;
  }
  if (!SameIdentity(again->dirStat, fTarget->dirStat) || again->name != fTarget->name) {
    fError = "'" + fFinal + "' was moved by another program meanwhile: it is not written";
    return false;
  }
  if (again->file.Valid() && KeepsOnlyInPlace(again->fileStat, again->dir.Get())) {
    fError = "'" + fFinal + "' was replaced meanwhile by a file that can only be written in place: it is not written";
    return false;
  }
  fTarget->file = std::move(again->file);
  fTarget->fileStat = again->fileStat;
  if (fchmod(fFd, fTarget->file.Valid() ? (fTarget->fileStat.st_mode & 07777) : NewFileMode()) != 0)
    return Fail("cannot set the mode of the temporary file for", fFinal);
  return true;
}

// Links the unnamed temporary file under name in the target's folder.
bool AtomicFile::LinkUnnamed(const std::string& name)
{
  return linkat(AT_FDCWD, ProcPath(fFd).c_str(), fTarget->dir.Get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool AtomicFile::PutInPlace()
{
  const int dir = fTarget->dir.Get();
  const std::string& name = fTarget->name;
  if (!fTarget->file.Valid()) {
    // a new file: linked, which never replaces a file made meanwhile
    bool linked = false;
    if (fKind == EKind::kUnnamed) {
      linked = LinkUnnamed(name);
    } else {
      linked = renameat2(dir, fHidden.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0;
      if (!linked && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP))
        linked = linkat(dir, fHidden.c_str(), dir, name.c_str(), 0) == 0; // no such rename here
      else if (linked)
        fHidden.clear();
    }
    if (linked)
      return true;
    if (errno == EEXIST) {
      fNameTaken = true;
      fError = "'" + fFinal + "' was made by another program meanwhile: it is not replaced";
      return false;
    }
    return Fail("cannot put the new file in place of", fFinal);
  }
  if (fKind == EKind::kUnnamed) {
    // linked under a hidden name first (a link cannot replace a file); only
    // until the exchange has the file a name of its own
    for (unsigned slot = 0; slot < 100 && fHidden.empty(); ++slot) {
      const std::string hidden = detail::SlotName(name, slot);
      if (LinkUnnamed(hidden))
        fHidden = hidden;
      else if (errno != EEXIST)
        return Fail("cannot link the temporary file for", fFinal);
    }
    if (fHidden.empty()) {
      errno = EEXIST;
      return Fail("cannot link the temporary file for", fFinal);
    }
  }
  return Exchange(fHidden);
}

// Once exchanged, the old file stands under the hidden name until it is
// removed: it is locked first, so that no other writer of the file takes
// it for a leftover. A lock that another program holds on it (a fit's lock
// of its fit description) does as well; a file we can neither read nor
// write goes unlocked for that moment.
void AtomicFile::LockOldFile()
{
  ReleaseOldFile();
  struct stat st;
  bool same = false;
  detail::Fd fd = ReopenChecked(*fTarget, O_RDONLY, st, same);
  if (!fd.Valid() && errno == EACCES)
    fd = ReopenChecked(*fTarget, O_WRONLY, st, same);
  if (!fd.Valid() || !same)
    return;
  flock(fd.Get(), LOCK_SH | LOCK_NB);
  fOldFile = fd.Release();
}

void AtomicFile::ReleaseOldFile()
{
  if (fOldFile >= 0)
    ::close(fOldFile);
  fOldFile = -1;
}

// Puts the file at hidden in place of the checked file: the two names are
// exchanged, and when what came out is not the checked file (another
// process put a file or link there meanwhile), they are exchanged back.
bool AtomicFile::Exchange(const std::string& hidden)
{
  const int dir = fTarget->dir.Get();
  const std::string& name = fTarget->name;
  struct stat now;
  if (fstat(fTarget->file.Get(), &now) != 0)
    return Fail("cannot look at", fFinal);
  if (!StillChecked(now))
    return false;
  LockOldFile();
  if (renameat2(dir, hidden.c_str(), dir, name.c_str(), RENAME_EXCHANGE) != 0) {
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
      return Fail("cannot replace", fFinal);
    // no exchange on this file system: one more look, then the rename
    if (fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !StillChecked(now))
      return false;
    if (renameat(dir, hidden.c_str(), dir, name.c_str()) != 0)
      return Fail("cannot replace", fFinal);
    fHidden.clear();
    return true;
  }
  if (fstatat(dir, hidden.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameIdentity(now, fTarget->fileStat))
    return true; // the old file, now under the hidden name, is removed
  // another file stood there: it gets its name back, ours goes
  const int why = errno;
  if (renameat2(dir, hidden.c_str(), dir, name.c_str(), RENAME_EXCHANGE) != 0) {
    fChanged = true;
    fError = "'" + fFinal + "' was replaced by another file meanwhile, and that file could not be put back: it is '" +
             Join(fTarget->dirShown, hidden) + "'";
    fHidden.clear();
    return false;
  }
  errno = why;
  fChanged = true;
  fError = "'" + fFinal + "' was replaced by another file meanwhile: it is not written";
  return false;
}

bool AtomicFile::CommitInPlace()
{
  const bool ok = ReplaceInPlace();
  Abort();
  return ok;
}

bool AtomicFile::ReplaceInPlace()
{
  struct stat fresh, old;
  if (fstat(fFd, &fresh) != 0)
    return Fail("cannot write", fFinal);
  if (fstat(fInPlace, &old) != 0)
    return Fail("cannot read", fFinal);
  if (!StillChecked(old))
    return false;

  // the old content aside first: nothing is changed before it is safe
  std::string keptName;
  int saved = -1;
  for (int attempt = 0; attempt < 100 && saved < 0; ++attempt) {
    keptName = detail::HiddenName(fTarget->name, "old", getpid(), gHiddenNumber++);
    saved = openat(fScratch, keptName.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (saved < 0 && errno != EEXIST)
      break;
  }
  if (saved < 0)
    return Fail("cannot keep the old content of", fFinal);
  const std::string kept = Join(ScratchDir(), keptName);
  bool readFailed = false;
  bool touched = false;
  bool ok = CopyAndSync(fInPlace, saved, old.st_size, readFailed, touched);
  if (!ok) {
    Fail(readFailed ? "cannot read" : "cannot keep the old content of", fFinal);
  } else if (!CopyAndSync(fFd, fInPlace, fresh.st_size, readFailed, touched)) {
    ok = Fail(readFailed ? "cannot read the new content for" : "cannot write", fFinal);
    bool ignored = false;
    if (touched && !CopyAndSync(saved, fInPlace, old.st_size, ignored, ignored)) {
      fError += "; the old content could not be put back, it is kept in '" + kept + "'";
      ::close(saved);
      return false;
    }
    fError += " (the old content is kept)";
  }
  ::close(saved);
  unlinkat(fScratch, keptName.c_str(), 0);
  if (ok)
    TakeState(fInPlace, fInPlace);
  if (::close(fInPlace) != 0 && ok)
    ok = Fail("cannot write", fFinal);
  fInPlace = -1;
  if (!ok)
    fState = FileState();
  return ok;
}

void AtomicFile::Abort()
{
  if (fFd >= 0) {
    ::close(fFd);
    fFd = -1;
  }
  if (fInPlace >= 0) {
    ::close(fInPlace);
    fInPlace = -1;
  }
  if (!fHidden.empty()) {
    const int dir = fKind == EKind::kInPlace ? fScratch : (fTarget ? fTarget->dir.Get() : -1);
    if (dir >= 0)
      unlinkat(dir, fHidden.c_str(), 0);
    fHidden.clear();
  }
  if (fScratch >= 0) {
    ::close(fScratch);
    fScratch = -1;
  }
  ReleaseOldFile();
  fTemp.clear();
  fKind = EKind::kNone;
}

bool WriteFileAtomic(const std::string& path, const std::string& content, std::string* error, const OutputMode& mode)
{
  AtomicFile file;
  const bool ok = file.Open(path, mode) && file.Write(content) && file.Commit();
  if (!ok && error)
    *error = file.Error();
  return ok;
}

} // namespace fileio
