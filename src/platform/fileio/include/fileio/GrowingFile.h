// A file that grows piece by piece where it is, for tables a program adds
// to run by run: each addition costs what the piece costs, not what the
// file holds, and the file is never replaced, so a killed program leaves
// the pieces written so far. It is opened by the output rule of
// OutputCheck.h (links only as the rule allows, a regular file or none, no
// input, no other user's file in a shared folder) and made, 0666 less the
// umask, when it does not exist.
//
// Write() puts one piece with a single write. When the system takes only a
// part of it (a full disk, a quota), the bytes it covered are put back and
// the file is cut back to its length before, so no torn piece is left.
#ifndef XELO_FILEIO_GROWING_FILE_H
#define XELO_FILEIO_GROWING_FILE_H

#include <cstddef>
#include <string>

#include <sys/types.h>

namespace fileio
{

class GrowingFile
{
public:
  GrowingFile() = default;
  ~GrowingFile();
  GrowingFile(const GrowingFile&) = delete;
  GrowingFile& operator=(const GrowingFile&) = delete;

  // Opens (or makes) the file at path for reading and writing; false, with
  // Error(), when the rule refuses it or it cannot be opened.
  bool Open(const std::string& path);
  // The length of the file now; -1 when it is not open.
  off_t Size() const;
  // Up to size bytes from offset on into text; false (and Error()) on a
  // read error.
  bool ReadAt(off_t offset, size_t size, std::string& text);
  // The piece at offset (at most Size(): bytes there are written over, the
  // file grows when the piece reaches past its end); false, with Error(),
  // when it was not written whole, the file then as it was.
  bool Write(off_t offset, const std::string& piece);
  // Closes the file; false (and Error()) when closing reports an error.
  bool Close();

  // True when Open() made the file.
  bool Created() const { return fCreated; }
  // The open file, for a writer that is handed a descriptor (a child's
  // output); -1 when it is not open. The file stays this object's.
  int Fd() const { return fFd; }
  const std::string& Error() const { return fError; }

private:
  bool Fail(const std::string& what);

  int fFd = -1;
  bool fCreated = false;
  std::string fShown; // the file's path for messages
  std::string fError;
};

} // namespace fileio

#endif
