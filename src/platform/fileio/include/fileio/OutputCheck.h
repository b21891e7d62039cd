// The rule for every file a program writes, possibly in a folder that other
// users may write to as well. AtomicFile applies it to what it opens; the
// check below applies it ahead, before anything is computed or written.
//
// - A symbolic link (the output's name or a folder on its way) is followed
//   only where the kernel's protection of shared folders
//   (fs.protected_symlinks) would follow it: the folder that holds the link
//   is not sticky and world-writable, or the link belongs to the caller or
//   to the folder's owner. A link planted by another user in /tmp does not
//   lead a write onto a file of the caller's.
// - The file at the end must be a regular file or not exist yet: a pipe
//   would block the writer, a device or folder is no output.
// - In a sticky, world-writable folder a file of another user (not the
//   folder's owner) is not written either (fs.protected_regular).
// - The file must not be one the program read (an input, registered
//   below): inputs are known by their identity (device and inode), so no
//   name, link or second hard link of an input is written over it. An
//   input is written back only on purpose, as the file it was when read
//   (OutputMode::Unchanged in AtomicFile.h).
#ifndef XELO_FILEIO_OUTPUT_CHECK_H
#define XELO_FILEIO_OUTPUT_CHECK_H

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/types.h>

namespace fileio
{

// A file as a program read it: its identity, size and a digest of the
// text read. A program that holds a file's text and writes it back later
// replaces it only while it is still this file with this text.
struct FileState {
  bool known = false; // false: nothing was read
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::uint64_t digest = 0;
};

// Reads the whole regular file at path (never waiting on a pipe) and, when
// state is given, its state. False, with the reason in error, when it is no
// regular file or cannot be read.
bool ReadFileWithState(const std::string& path, std::string& content, FileState* state, std::string& error);

// Registers the file at path (after links) as an input of the program: no
// output of the program replaces it. Programs register every file they
// read (the fit description, the startup file, the data files) once read.
// A name that does not exist registers nothing. Thread-safe.
void RegisterInput(const std::string& path);

// The registered input (its name as registered) that output would
// replace, through any name or link; empty when none.
std::string InputReplacedBy(const std::string& output);

// Forgets every registered input.
void ForgetInputs();

// One run of a program (its main, also a run in-process by a test): the
// inputs registered while it lives are forgotten when it ends. Scopes end
// in the reverse order of their start.
class InputScope
{
public:
  InputScope();
  ~InputScope();
  InputScope(const InputScope&) = delete;
  InputScope& operator=(const InputScope&) = delete;

private:
  size_t fCount;
};

// True when path may be written as an output; false, with a sentence
// naming path and the reason in error, when the rule refuses it. A folder
// that cannot be reached is left for the writer to report.
bool CheckOutputFile(const std::string& path, std::string& error);

} // namespace fileio

#endif
