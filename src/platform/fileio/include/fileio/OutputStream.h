// A file a program writes as it goes (a log, a table it appends to) under
// the rule of OutputCheck.h, decided on what is opened as AtomicFile
// decides it: the folder and the links on the way are walked from folder
// descriptors, a new file is made exclusively in that folder, an existing
// one is opened relative to it without following a link and taken only
// while it is the regular file that was checked (never a pipe, a device, an
// input of the program or another user's file in a shared folder). Such a
// file is written in place, not replaced whole: what a failed or killed
// write has written stays.
#ifndef XELO_FILEIO_OUTPUT_STREAM_H
#define XELO_FILEIO_OUTPUT_STREAM_H

#include <string>

namespace fileio
{

enum class EStream {
  kAppend,  // written at its end
  kTruncate // emptied first
};

// A descriptor open for writing path (with O_APPEND for kAppend), which the
// caller closes; -1, with a sentence naming path and the reason in error,
// when the rule refuses it or it cannot be opened.
int OpenOutputStream(const std::string& path, EStream how, std::string& error);

// Writes all bytes to fd; false, with the reason in error, when a write fails.
bool WriteAll(int fd, const void* data, size_t size, std::string& error);

} // namespace fileio

#endif
