// Private helpers shared by the source files of PRunDataHandler.
#ifndef PRUNDATAHANDLER_DETAIL_H
#define PRUNDATAHANDLER_DETAIL_H

#include <cstddef>
#include <fstream>
#include <string>

#include "PRunDataHandler.h"

namespace pxelo_detail
{

// Blank or control character in the C locale; bytes >= 128 never are.
bool IsCWhitespace(unsigned char c);

// Reads a real number (as sscanf "%lf") or an integer (as "%d") from str at
// pos: leading whitespace skipped, the longest number prefix taken. endPos,
// when given, receives the position behind the number. An integer beyond
// the range of its type is no integer (false).
bool ScanDouble(const std::string& str, size_t pos, double& value, size_t* endPos);
bool ScanInt(const std::string& str, size_t pos, int& value, size_t* endPos);
bool ScanLongLong(const std::string& str, size_t pos, long long& value, size_t* endPos);

// The factor of a unit to the unit of the run data: G, Gauss, kG, T, Tesla,
// mT, µT (in UTF-8 and in Latin-1) and Oe for a field (G); K and mK for a
// temperature (K). 0 for a unit that is not known.
double QuantityUnitFactor(EHeaderQuantity kind, const std::string& unit);

// True when text begins with keyword, compared without regard to case.
bool StartsWithKeyword(const std::string& text, const char* keyword);

// Reads a text data file line by line, without the line ends (LF or CR LF).
// A line is at most maxLen characters; a longer one is reported and ends
// reading as soon as it passes the limit (an endless line is never read
// whole), so nothing is ever read as a line that is not one. With
// emptyLastLine a line end at the very end of the file (and an empty file)
// gives one more, empty, line. The diagnostics name the reader
// ("ReadAsciiFile", ...): the file that cannot be opened and the line that
// is too long.
class LineReader
{
public:
  LineReader(const char* reader, const std::string& path, size_t maxLen, bool emptyLastLine = false);

  // False, with the open diagnostic, when the file cannot be read.
  bool Open();
  // Next line without its line end; false at the end of the file or after
  // a line that was too long (then TooLong() is set and the diagnostic is
  // written).
  bool Next(std::string& line);
  // The number of lines of the file (its line ends, and one more for text
  // after the last), 0 when it cannot be read; called before the first
  // Next, which then reads from the start. An upper bound of the data
  // lines, counted before they are stored.
  size_t CountLines();
  int LineNo() const { return fLineNo; }
  bool TooLong() const { return fTooLong; }
  const char* Reader() const { return fReader; }

private:
  std::ifstream fIn;
  const char* fReader;
  std::string fPath;
  size_t fMaxLen;
  bool fEmptyLastLine;
  bool fEndedWithNewline = true; // an empty file counts as one empty line
  bool fDone = false;
  bool fTooLong = false;
  int fLineNo = 0;
};

// A line whose first character is '#' or '%'.
bool IsCommentLine(const std::string& line);
// A line that is empty or holds only blanks.
bool IsBlankLine(const std::string& line);
// The line without its leading blanks.
std::string StripLeadingBlanks(const std::string& line);

// The line loop of the text readers: comment lines and blank lines are
// skipped, every other line goes to fn(line), which returns false to end
// reading. True when every line was read and accepted.
template <class Fn> bool ForEachDataLine(LineReader& in, Fn fn)
{
  std::string line;
  while (in.Next(line)) {
    if (IsCommentLine(line) || IsBlankLine(line))
      continue;
    if (!fn(line))
      return false;
  }
  return !in.TooLong();
}

// Sections of the sectioned text readers (x/y ASCII, RQV-ASCII).
enum class ESection { kNone, kHeader, kData };

// The line loop of the sectioned text readers: a line beginning with
// "header" or "data" (any case, behind leading blanks) starts that section;
// every other line goes to fn(section, line, work), work being the line
// without its leading blanks. Comment lines and, inside a section, blank
// lines are skipped; blank lines before the first section go to fn unless
// skipBlankOutside. True when every line was read and accepted.
template <class Fn> bool ForEachSectionLine(LineReader& in, bool skipBlankOutside, Fn fn)
{
  ESection section = ESection::kNone;
  std::string line;
  while (in.Next(line)) {
    if (IsCommentLine(line))
      continue;
    if (IsBlankLine(line) && (section != ESection::kNone || skipBlankOutside))
      continue;
    const std::string work = StripLeadingBlanks(line);
    if (StartsWithKeyword(work, "header")) {
      section = ESection::kHeader;
      continue;
    }
    if (StartsWithKeyword(work, "data")) {
      section = ESection::kData;
      continue;
    }
    if (!fn(section, line, work))
      return false;
  }
  return !in.TooLong();
}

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
