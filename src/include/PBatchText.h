// Text helpers of the batch tools: words, trimming, run-number text,
// strict number parsing, whole files and the reader's messages.
#ifndef PBATCH_TEXT_H
#define PBATCH_TEXT_H

#include <string>
#include <vector>

namespace pbatch
{

// White space: blank, tab, carriage return, line feed, vertical tab, form feed.
bool IsSpace(char c);
// Without white space at both ends.
std::string TrimBlanks(const std::string& s);
// The white-space separated words; no empty words.
std::vector<std::string> SplitWords(const std::string& s);
// The run number right-aligned in digits characters, filled with '0'; a
// number with more digits is written whole.
std::string PaddedRunNumber(unsigned int runNo, unsigned int digits);
// One or more decimal digits (nothing else) whose value fits 32 bits.
bool ParseUnsigned(const std::string& s, unsigned int& value);
// An optional sign followed by decimal digits, nothing else, in the int range.
bool ParseInt(const std::string& s, int& value);
// Replaces the last occurrence of what by with; false when what does not occur.
bool ReplaceLast(std::string& s, const std::string& what, const std::string& with);
// Whole text of a file; false when it cannot be read, or with regularOnly
// when it is no regular file (a device or pipe may never end; a pipe is
// not even waited for).
bool ReadWholeFile(const std::string& path, std::string& content, bool regularOnly = false);
// What a path names, through symbolic links.
enum class PPathKind { kAbsent, kRegular, kOther };
PPathKind PathKind(const std::string& path);
// The lines of a text (without their line ends); a last line without a line
// end counts, a trailing line end adds no empty line.
std::vector<std::string> SplitLines(const std::string& text);

// The message for a fit-description reader's result other than 0.
void ReportYflRead(int status, const std::string& fileName);

} // namespace pbatch

#endif
