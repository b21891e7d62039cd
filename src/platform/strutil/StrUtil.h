// String helpers with the word and number rules the fit-description
// parsers rely on. One place for them, so every parser agrees.
#ifndef XELO_STRUTIL_H
#define XELO_STRUTIL_H

#include <cstdarg>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace strutil
{

// Splits at any character of delims; empty pieces are dropped.
std::vector<std::string> Tokenize(std::string_view s, std::string_view delims);

// At least one digit and nothing but digits, blanks and tabs (no sign).
bool IsDigit(std::string_view s);

// An integer or real number in ordinary or exponent notation, optional sign,
// optional blanks around it. Every string passing IsDigit passes too.
bool IsFloat(std::string_view s);

// IsFloat, and read with Atof the number is finite: "1e400", beyond the
// range of double, is none (read as infinity it would be written back as
// "inf", which no reader takes).
bool IsFiniteFloat(std::string_view s);

// Blanks inside are dropped, then the leading integer (with sign) is read;
// text after it is ignored; no digits give 0. Saturates at the int range.
int Atoi(std::string_view s);
// Atoi's reading, false when the number lies beyond the range of int
// (value is then the end Atoi gives).
bool AtoiInRange(std::string_view s, int& value);

// Blanks inside are dropped, a decimal comma is read as a point, then the
// leading decimal number is read; no number gives 0.0. As strtod in the C
// locale, whatever the process locale: beyond the range of double the
// value is infinity, below the smallest one 0 (both with the sign).
double Atof(std::string_view s);

// The number at the start of s (sign, digits, point, exponent; no blanks,
// no "inf", "nan" or hexadecimal form): its length, 0 when s does not start
// with one, and in value what strtod (strtof) reads from it in the C locale,
// whatever the process locale (infinity beyond the range, 0 below it;
// unchanged when there is no number).
size_t ReadNumber(std::string_view s, double& value);
size_t ReadNumber(std::string_view s, float& value);

// printf's formatting into a string of any length, with the C locale's
// decimal point whatever the process locale (the Qt programs run in the
// user's locale, where printf writes "0,5").
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VFormatC(const char* format, va_list args);

// value with the fewest significant digits (1 to 17) that read back as it,
// in the notation "%.17g" would choose (fixed for exponents -4 to 16): 65875.2,
// not 65875.199999999997; 10, not 1e+01. C locale whatever the process
// locale; "inf", "-inf" and "nan" for those.
std::string FormatShortest(double value);

// Length (1 to 4) of the well-formed UTF-8 sequence at s[pos], pos < s.size();
// 0 when the bytes there are none (a Latin-1 byte, a stray continuation
// byte, a cut sequence, an overlong form, a surrogate, a code point beyond
// U+10FFFF).
size_t Utf8Length(std::string_view s, size_t pos);
// True when s is well-formed UTF-8 throughout (else a text is read as
// Latin-1, the encoding of old fit descriptions).
bool IsUtf8(std::string_view s);

// Case-insensitive (ASCII) helpers.
bool EqualsNoCase(std::string_view a, std::string_view b);
int CompareNoCase(std::string_view a, std::string_view b);
bool ContainsNoCase(std::string_view hay, std::string_view needle);
bool BeginsWithNoCase(std::string_view s, std::string_view prefix);

bool BeginsWith(std::string_view s, std::string_view prefix);
bool EndsWith(std::string_view s, std::string_view suffix);
bool Contains(std::string_view hay, std::string_view needle);

std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);

enum class StripMode { kLeading, kTrailing, kBoth };
// Removes the character c (default blank) at the given ends.
std::string Strip(std::string_view s, StripMode mode = StripMode::kTrailing, char c = ' ');
// Removes blanks and tabs at both ends.
std::string Trim(std::string_view s);

// One line of a text file, read at most as far as a line may reach: a line
// longer than maxLen characters is refused (kTooLong, line empty) once it
// passes the limit, so an endless line (a file without line ends, a
// device) is never read whole. The line end (LF, or CR LF: the carriage
// returns of a line end are not counted, within reason) is not part of the
// line; newline, when given, tells whether one ended it. kEnd at the end of
// the input.
enum class ELineRead { kLine, kTooLong, kEnd };
ELineRead ReadBoundedLine(std::streambuf& in, std::string& line, size_t maxLen, bool* newline = nullptr);

} // namespace strutil

#endif
