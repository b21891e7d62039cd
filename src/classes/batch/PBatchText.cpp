/*
 * Text and file helpers for the batch code: trimming and splitting, strict parsing of decimal
 * integers, padding of run numbers, whole-file reading and the messages for a failed read of a fit
 * description. They share no state. The parsers and ReadWholeFile's own read loop assign their
 * result on success alone, so a caller's earlier value survives a failure.
 */
#include "PBatchText.h"

#include "PYflHandler.h"
#include "fileio/OutputCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <iostream>

namespace pbatch
{

bool IsSpace(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string TrimBlanks(const std::string& s)
{
  size_t b = 0, e = s.size();
  while (b < e && IsSpace(s[b]))
    ++b;
  while (e > b && IsSpace(s[e - 1]))
    --e;
  return s.substr(b, e - b);
}

std::vector<std::string> SplitWords(const std::string& s)
{
  std::vector<std::string> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsSpace(s[i]))
      ++i;
    const size_t start = i;
    while (i < s.size() && !IsSpace(s[i]))
      ++i;
    if (i > start)
      words.push_back(s.substr(start, i - start));
  }
  return words;
}

std::string PaddedRunNumber(unsigned int runNo, unsigned int digits)
{
  std::string text = std::to_string(runNo);
  // Run 47 with 4 digits becomes 0047; a number that is already longer is left whole, not cut.
  if (text.size() < digits)
    text.insert(0, digits - text.size(), '0');
  return text;
}

bool ParseUnsigned(const std::string& s, unsigned int& value)
{
  if (s.empty())
    return false;
  unsigned long long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9')
      return false;
    v = v * 10 + static_cast<unsigned long long>(c - '0');
    // Checking after each digit keeps v within 32 bits before the next multiplication, so the
    // 64-bit value cannot overflow however long the text is. 4294967295 passes, 4294967296 is
    // refused.
    if (v > 4294967295ULL)
      return false;
  }
  value = static_cast<unsigned int>(v);
  return true;
}

bool ParseInt(const std::string& s, int& value)
{
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  if (i == s.size())
    return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9')
      return false;
    v = v * 10 + (s[i] - '0');
    // The magnitude may reach INT_MAX + 1 so that -2147483648 can be read; the same digits without
    // a minus are refused by the range check below.
    if (v > static_cast<long long>(INT_MAX) + 1)
      return false;
  }
  if (negative)
    v = -v;
  if (v < INT_MIN || v > INT_MAX)
    return false;
  value = static_cast<int>(v);
  return true;
}

bool ReplaceLast(std::string& s, const std::string& what, const std::string& with)
{
  const size_t pos = s.rfind(what);
  // An empty search text is refused, since rfind would report a match at the end and the
  // replacement would be appended.
  if (what.empty() || pos == std::string::npos)
    return false;
  s.replace(pos, what.size(), with);
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& content, bool regularOnly)
{
  if (regularOnly) {
    // the kind of the file opened; a pipe without a writer is not waited for
    std::string error;
    return fileio::ReadFileWithState(path, content, nullptr, error);
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  bool ok = true;
  std::string text;
  char buf[65536];
  while (ok) {
    const ssize_t n = read(fd, buf, sizeof(buf));
    // A signal that interrupts the read is no failure; the read is repeated.
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      // Zero bytes mean the end of the file, a negative count a read error.
      ok = n == 0;
      break;
    }
    text.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  if (ok)
    content = std::move(text);
  return ok;
}

PPathKind PathKind(const std::string& path)
{
  struct stat st;
  // stat follows symbolic links, so a link counts as what it points to. A path that cannot be
  // examined for another reason also comes back as kAbsent.
  if (stat(path.c_str(), &st) != 0)
    return PPathKind::kAbsent;
  return S_ISREG(st.st_mode) ? PPathKind::kRegular : PPathKind::kOther;
}

std::vector<std::string> SplitLines(const std::string& text)
{
  std::vector<std::string> lines;
  size_t start = 0;
  // A final newline adds no empty line, while empty lines inside are kept: "a\n\nb\n" gives "a",
  // "" and "b".
  while (start < text.size()) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

void ReportYflRead(int status, const std::string& fileName)
{
  if (status == PYFL_SYNTAX_ERROR)
    std::cerr << "\n>> yfl2data: **SYNTAX ERROR** in file " << fileName << ", full stop here." << std::endl;
  else if (status == PYFL_FILE_NOT_FOUND)
    std::cerr << "\n>> yfl2data: **ERROR** Could not find " << fileName << std::endl;
  else if (status != PYFL_SUCCESS)
    std::cerr << "\n>> yfl2data: **UNKOWN ERROR** when trying to read the yfl-file" << std::endl;
}

} // namespace pbatch
