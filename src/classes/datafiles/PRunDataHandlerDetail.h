// Private helpers shared by the source files of PRunDataHandler.
#ifndef PRUNDATAHANDLER_DETAIL_H
#define PRUNDATAHANDLER_DETAIL_H

#include <cstddef>
#include <fstream>
#include <string>

namespace pxelo_detail
{

// Blank or control character in the C locale; bytes >= 128 never are.
bool IsCWhitespace(unsigned char c);

// Reads a real number (as sscanf "%lf") or an integer (as "%d") from str at
// pos: leading whitespace skipped, the longest number prefix taken. endPos,
// when given, receives the position behind the number.
bool ScanDouble(const std::string& str, size_t pos, double& value, size_t* endPos);
bool ScanInt(const std::string& str, size_t pos, int& value, size_t* endPos);

// Reads a text file line by line, without the line ends (LF or CR LF). A
// line is at most maxLen characters; a longer one is reported through
// TooLong() and ends reading, so nothing is ever read as a line that is not
// one. With emptyLastLine a line end at the
// very end of the file (and an empty file) gives one more, empty, line.
class LineReader
{
public:
  LineReader(const std::string& path, size_t maxLen, bool emptyLastLine = false)
      : fIn(path, std::ios::in | std::ios::binary), fMaxLen(maxLen), fEmptyLastLine(emptyLastLine)
  {
  }

  bool IsOpen() const { return fIn.is_open(); }
  // Next line without its line end; false at the end of the file or after
  // a line that was too long.
  bool Next(std::string& line)
  {
    if (fDone)
      return false;
    if (!std::getline(fIn, line)) {
      fDone = true;
      if (fEmptyLastLine && fEndedWithNewline) {
        line.clear();
        ++fLineNo;
        return true;
      }
      return false;
    }
    ++fLineNo;
    fEndedWithNewline = !fIn.eof();
    while (!line.empty() && line.back() == '\r') // files written with CR LF line ends
      line.pop_back();
    if (line.size() > fMaxLen) {
      fTooLong = true;
      fDone = true;
      return false;
    }
    return true;
  }
  int LineNo() const { return fLineNo; }
  bool TooLong() const { return fTooLong; }

private:
  std::ifstream fIn;
  size_t fMaxLen;
  bool fEmptyLastLine;
  bool fEndedWithNewline = true; // an empty file counts as one empty line
  bool fDone = false;
  bool fTooLong = false;
  int fLineNo = 0;
};

// Estimated t0 of the histogram readers: position of the largest count, the
// first one on ties; the running maximum starts at 0.
template <class V> double EstimateT0(const V& data)
{
  double maxVal = 0.0;
  size_t pos = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] > maxVal) {
      maxVal = data[i];
      pos = i;
    }
  }
  return static_cast<double>(pos);
}

} // namespace pxelo_detail

#endif
