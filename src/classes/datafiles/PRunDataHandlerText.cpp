// Text and date helpers of PRunDataHandler. All scanning is done here by
// hand in the C locale, so a program that switched its locale (the Qt
// programs do) still reads "12.5" and "MAY" the same way.
#include "PRunDataHandler.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>

#include "PRunDataHandlerDetail.h"
#include "PRunDataHandlerWrite.h"
#include "StrUtil.h"

namespace pxelo_detail
{

// Every control character counts, not just tab and line ends. Bytes from 0x80 on do not, so the
// bytes of a UTF-8 or Latin-1 letter survive the stripping.
bool IsCWhitespace(unsigned char c)
{
  return c == ' ' || c == '\t' || c < 32 || c == 127;
}

// The six characters isspace knows in the C locale, a smaller set than that of IsCWhitespace.
static bool IsCSpace(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads the number at pos and leaves what follows to the caller: "12.5 G" gives 12.5 with *endPos
// = 4. value and *endPos are written only on success, and endPos may be null.
bool ScanDouble(const std::string& str, size_t pos, double& value, size_t* endPos)
{
  size_t i = pos;
  while (i < str.size() && IsCSpace(str[i]))
    ++i;
  // from_chars accepts no leading '+', so it is skipped here. A second sign must then be refused
  // by hand, else "+-5" would be read as -5.
  if (i < str.size() && str[i] == '+') {
    ++i;
    if (i < str.size() && (str[i] == '+' || str[i] == '-'))
      return false;
  }
  if (i >= str.size())
    return false;
  const char* first = str.data() + i;
  const char* last = str.data() + str.size();
  double v = 0.0;
  // from_chars does not depend on the locale. It does accept "inf" and "nan", so a caller that
  // needs a finite number has to test for it.
  auto res = std::from_chars(first, last, v, std::chars_format::general);
  if (res.ptr == first)
    return false;
  if (res.ec == std::errc::result_out_of_range) {
    // underflow reads as 0, overflow is no usable number
    const std::string part(first, res.ptr);
    // The sign of the exponent tells the two cases apart, since from_chars reports both with the
    // same code: "1e-400" becomes 0.0, "1e400" is refused. So is a number out of range without an
    // exponent.
    const size_t e = part.find_first_of("eE");
    if (e == std::string::npos || e + 1 >= part.size() || part[e + 1] != '-')
      return false;
    v = 0.0;
  }
  value = v;
  if (endPos)
    *endPos = static_cast<size_t>(res.ptr - str.data());
  return true;
}

// Stops at the first character that is no digit, so "12.5" gives 12 with *endPos = 2.
bool ScanLongLong(const std::string& str, size_t pos, long long& value, size_t* endPos)
{
  size_t i = pos;
  while (i < str.size() && IsCSpace(str[i]))
    ++i;
  bool neg = false;
  if (i < str.size() && (str[i] == '+' || str[i] == '-')) {
    neg = (str[i] == '-');
    ++i;
  }
  // A sign alone, or a text without digits, is no number, and value stays untouched.
  if (i >= str.size() || !std::isdigit(static_cast<unsigned char>(str[i])))
    return false;
  // the magnitude, saturated beyond 2^63 (which no long long holds but -2^63)
  unsigned long long v = 0;
  const unsigned long long kLimit = 1ULL << 63;
  while (i < str.size() && std::isdigit(static_cast<unsigned char>(str[i]))) {
    if (v <= kLimit)
      v = v * 10 + static_cast<unsigned long long>(str[i] - '0');
    ++i;
  }
  // a number beyond the range is none: never read as a clamped one
  if (v > kLimit || (v == kLimit && !neg))
    return false;
  // The sign is applied in unsigned arithmetic, because the magnitude 2^63 of the smallest long
  // long has no positive signed counterpart to negate.
  value = neg ? static_cast<long long>(0ULL - v) : static_cast<long long>(v);
  if (endPos)
    *endPos = i;
  return true;
}

// Reads through ScanLongLong and then checks the narrower range: 3000000000 is refused, not cut to
// 32 bits. The position goes into a local first, so *endPos is unchanged when the value is
// refused.
bool ScanInt(const std::string& str, size_t pos, int& value, size_t* endPos)
{
  long long v = 0;
  size_t end = 0;
  if (!ScanLongLong(str, pos, v, &end) || v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
    return false;
  value = static_cast<int>(v);
  if (endPos)
    *endPos = end;
  return true;
}

bool StartsWithKeyword(const std::string& text, const char* keyword)
{
  return strutil::BeginsWithNoCase(text, keyword);
}

namespace
{

struct Unit {
  const char* name;
  // Multiplying by it gives Gauss for a field and Kelvin for a temperature: 0.5 T is 0.5 * 1.0e4 =
  // 5000 G.
  double factor;
};
// µ as the micro sign in UTF-8 and in Latin-1
const Unit kFieldUnits[] = {{"G", 1.0},   {"Gauss", 1.0},        {"kG", 1.0e3},     {"T", 1.0e4}, {"Tesla", 1.0e4},
                            {"mT", 10.0}, {"\xc2\xb5T", 1.0e-2}, {"\xb5T", 1.0e-2}, {"Oe", 1.0}};
const Unit kTemperatureUnits[] = {{"K", 1.0}, {"mK", 1.0e-3}};

} // namespace

// The unit must match exactly, case included. 0.0 means an unknown unit, so no entry of the tables
// may have the factor 0.
double QuantityUnitFactor(EHeaderQuantity kind, const std::string& unit)
{
  if (kind == EHeaderQuantity::kField) {
    for (const Unit& u : kFieldUnits)
      if (unit == u.name)
        return u.factor;
  } else {
    for (const Unit& u : kTemperatureUnits)
      if (unit == u.name)
        return u.factor;
  }
  return 0.0;
}

LineReader::LineReader(const char* reader, const std::string& path, size_t maxLen, bool emptyLastLine)
    : fReader(reader), fPath(path), fMaxLen(maxLen), fEmptyLastLine(emptyLastLine)
{
}

// Counts to the end and goes back to the start of the file, without touching fLineNo, so it
// belongs before the first Next(). A last line without a line end counts too: "a\nb" and "a\nb\n"
// both give 2, an empty file gives 0.
size_t LineReader::CountLines()
{
  size_t lines = 0;
  bool open = false; // text after the last line end
  char buf[65536];
  // The last, short block makes read() fail although it delivered bytes, hence the look at
  // gcount(). It also ensures that n is at least 1 in the body, so buf[n - 1] exists.
  while (fIn.read(buf, sizeof(buf)) || fIn.gcount() > 0) {
    const size_t n = static_cast<size_t>(fIn.gcount());
    for (size_t i = 0; i < n; ++i)
      lines += buf[i] == '\n';
    open = buf[n - 1] != '\n';
  }
  // Reading to the end has set the fail state, and seekg does nothing until it is cleared.
  fIn.clear();
  fIn.seekg(0);
  return lines + (open ? 1 : 0);
}

bool LineReader::Open()
{
  // Binary mode keeps the line ends as they stand in the file, also on a platform that would
  // translate them.
  fIn.open(fPath, std::ios::in | std::ios::binary);
  if (fIn.is_open())
    return true;
  std::cerr << "\n>> PRunDataHandler::" << fReader << " **ERROR** Couldn't open data file (" << fPath
            << ") for reading, sorry ...\n";
  // Makes Next() return false at once should the caller go on after the failure.
  fDone = true;
  return false;
}

// Returns false at the end of the file and also for an overlong line; fTooLong tells the two
// apart. Once fDone is set, nothing more is read.
bool LineReader::Next(std::string& line)
{
  if (fDone)
    return false;
  // Read at most what a line may hold: an endless line (a file without line
  // ends, a device) is refused after maxLen characters, never read whole.
  bool newline = false;
  const strutil::ELineRead read = strutil::ReadBoundedLine(*fIn.rdbuf(), line, fMaxLen, &newline);
  if (read == strutil::ELineRead::kEnd) {
    fDone = true;
    // On request, a file that ends with a line end gives one further line after the last. It comes
    // only once, because fDone is already set.
    if (fEmptyLastLine && fEndedWithNewline) {
      ++fLineNo;
      return true;
    }
    return false;
  }
  ++fLineNo;
  fEndedWithNewline = newline;
  if (read == strutil::ELineRead::kTooLong) {
    std::cerr << "\n>> PRunDataHandler::" << fReader << " **ERROR** line no " << fLineNo << " is longer than "
              << fMaxLen << " characters, cannot be handled.\n";
    fTooLong = true;
    fDone = true;
    line.clear();
    return false;
  }
  return true;
}

// Looks at the very first character, so a '#' behind a blank starts no comment here.
bool IsCommentLine(const std::string& line)
{
  return !line.empty() && (line[0] == '#' || line[0] == '%');
}

// An empty line is blank, a line holding a tab is not.
bool IsBlankLine(const std::string& line)
{
  return line.find_first_not_of(' ') == std::string::npos;
}

std::string StripLeadingBlanks(const std::string& line)
{
  const size_t pos = line.find_first_not_of(' ');
  return (pos == std::string::npos) ? std::string() : line.substr(pos);
}

} // namespace pxelo_detail

using pxelo_detail::IsCWhitespace;

namespace
{

// What a field or temperature text gives.
enum class EQuantityText { kNothing, kValue, kNoNumber, kNotFinite, kUnknownUnit };

bool IsBlank(char c)
{
  return c == ' ' || c == '\t';
}

// A letter of a unit: ASCII letters and the bytes of a micro sign.
bool IsUnitChar(char c)
{
  // Any byte from 0x80 on passes, which covers both bytes of the UTF-8 micro sign. Other such
  // characters end up in the unit text and fail later as an unknown unit. The cast matters where
  // char is signed.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80;
}

// Reads "number [error] [unit]", the unit perhaps in brackets, nothing but
// blanks around; unit receives the unit as written.
EQuantityText ReadQuantityText(const std::string& text, EHeaderQuantity kind, double& value, std::string& unit)
{
  const std::string t = strutil::Trim(text);
  // what writers put for a value nobody knows
  if (t.empty() || t[0] == '?' || t == "n/a")
    return EQuantityText::kNothing;
  size_t pos = 0;
  double v = 0.0;
  if (!pxelo_detail::ScanDouble(t, 0, v, &pos))
    return EQuantityText::kNoNumber;
  // "inf" and "nan" get through ScanDouble and are sorted out here.
  if (!std::isfinite(v))
    return EQuantityText::kNotFinite;
  auto blanks = [&]() {
    while (pos < t.size() && IsBlank(t[pos]))
      ++pos;
  };
  blanks();
  // an error behind the number: "(2.2)", "+-0.1" or "+/-0.1"
  double err = 0.0;
  size_t end = 0;
  // pos moves only when the whole error matches. In "100 (G)" no number follows the bracket, so
  // pos stays and the bracket is read below as that of the unit. The error is skipped, not
  // returned: "100(2.2) mT" gives 100 * 10.0 = 1000 G.
  if (t.compare(pos, 1, "(") == 0 && pxelo_detail::ScanDouble(t, pos + 1, err, &end) && end < t.size() && t[end] == ')')
    pos = end + 1;
  else if (t.compare(pos, 2, "+-") == 0 && pxelo_detail::ScanDouble(t, pos + 2, err, &end))
    pos = end;
  else if (t.compare(pos, 3, "+/-") == 0 && pxelo_detail::ScanDouble(t, pos + 3, err, &end))
    pos = end;
  blanks();
  const bool bracket = pos < t.size() && t[pos] == '(';
  if (bracket)
    ++pos;
  const size_t first = pos;
  while (pos < t.size() && IsUnitChar(t[pos]))
    ++pos;
  unit = t.substr(first, pos - first);
  // An opened bracket must hold a unit and be closed. The pos++ inside the condition steps over
  // the ')'.
  if (bracket && (unit.empty() || pos >= t.size() || t[pos++] != ')'))
    return EQuantityText::kNoNumber;
  blanks();
  // Anything left over refuses the whole text, so "100 G ab" is not taken as 100 G.
  if (pos != t.size())
    return EQuantityText::kNoNumber;
  // A bare number is taken as it stands, as Gauss or Kelvin.
  if (unit.empty()) {
    value = v;
    return EQuantityText::kValue;
  }
  const double factor = pxelo_detail::QuantityUnitFactor(kind, unit);
  if (factor == 0.0)
    return EQuantityText::kUnknownUnit;
  value = v * factor;
  return EQuantityText::kValue;
}

// The warning of a field or temperature taken as unknown.
void WarnUnknownQuantity(EHeaderQuantity kind, const std::string& text, const std::string& runName,
                         const std::string& path, const std::string& reason)
{
  std::cerr << "\n>> **WARNING** the " << (kind == EHeaderQuantity::kField ? "field" : "temperature") << " '" << text
            << "'";
  if (!runName.empty())
    std::cerr << " of run " << runName;
  std::cerr << " in " << path << " " << reason << ", it is taken as unknown.\n";
}

} // namespace

double PRunDataHandler::HeaderQuantity(const std::string& text, EHeaderQuantity kind) const
{
  double value = 0.0;
  std::string unit;
  switch (ReadQuantityText(text, kind, value, unit)) {
  case EQuantityText::kValue:
    return value;
  // A value marked as not known is no mistake of the file, so there is no warning.
  case EQuantityText::kNothing:
    break;
  case EQuantityText::kUnknownUnit:
    WarnUnknownQuantity(kind, text, fCurrentRunName, fCurrentRunPath, "is given in the unknown unit '" + unit + "'");
    break;
  case EQuantityText::kNotFinite:
    WarnUnknownQuantity(kind, text, fCurrentRunName, fCurrentRunPath, "is not a finite number");
    break;
  case EQuantityText::kNoNumber:
    WarnUnknownQuantity(kind, text, fCurrentRunName, fCurrentRunPath, "is not a number with a unit that can be read");
    break;
  }
  return PXELO_UNDEFINED;
}

// Unlike the text form, this one does not accept a missing unit: the empty unit is in no table, so
// the value is reported and taken as unknown.
double PRunDataHandler::HeaderQuantity(double value, const std::string& unit, EHeaderQuantity kind) const
{
  const std::string text = pxelo_detail::FormatG(value) + (unit.empty() ? "" : " " + unit);
  if (!std::isfinite(value)) {
    WarnUnknownQuantity(kind, text, fCurrentRunName, fCurrentRunPath, "is not a finite number");
    return PXELO_UNDEFINED;
  }
  const double factor = pxelo_detail::QuantityUnitFactor(kind, unit);
  if (factor != 0.0)
    return value * factor;
  WarnUnknownQuantity(kind, text, fCurrentRunName, fCurrentRunPath,
                      unit.empty() ? "is given without a unit" : "is given in the unknown unit '" + unit + "'");
  return PXELO_UNDEFINED;
}

bool PRunDataHandler::StripWhitespace(std::string& str)
{
  size_t first = 0;
  while (first < str.size() && IsCWhitespace(static_cast<unsigned char>(str[first])))
    ++first;
  // Nothing but whitespace, or an empty string: str is left as it was. Past this point str has a
  // visible character, so size() - 1 cannot wrap.
  if (first == str.size())
    return false;
  size_t last = str.size() - 1;
  while (last > first && IsCWhitespace(static_cast<unsigned char>(str[last])))
    --last;
  str = str.substr(first, last - first + 1);
  return true;
}

// A null pointer and an empty string both count as whitespace.
bool PRunDataHandler::IsWhitespace(const char* str)
{
  if (str == nullptr)
    return true;
  for (const char* p = str; *p != '\0'; ++p) {
    if (!IsCWhitespace(static_cast<unsigned char>(*p)))
      return false;
  }
  return true;
}

// Text behind the number does not matter: "12.5abc" gives 12.5 with ok true. On failure the result
// is 0.0, so only ok tells it from a real zero.
double PRunDataHandler::ToDouble(const std::string& str, bool& ok)
{
  double value = 0.0;
  ok = pxelo_detail::ScanDouble(str, 0, value, nullptr);
  return ok ? value : 0.0;
}

// Reads the leading integer only, so "12.7" gives 12 with ok true.
int PRunDataHandler::ToInt(const std::string& str, bool& ok)
{
  int value = 0;
  ok = pxelo_detail::ScanInt(str, 0, value, nullptr);
  return ok ? value : 0;
}

namespace
{

const char* const kMonthNames[12] = {"january", "february", "march",     "april",   "may",      "june",
                                     "july",    "august",   "september", "october", "november", "december"};

// Reads at most maxDigits digits after optional blanks (as strptime's number
// conversions do); the value must lie in [lo, hi].
bool ScanField(const std::string& s, size_t& pos, int maxDigits, int lo, int hi, int& value)
{
  while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos])))
    ++pos;
  int v = 0;
  int n = 0;
  // The digit limit ends the field, not the next separator: with maxDigits 4, "20240105" gives
  // 2024 and pos stays before "0105".
  while (pos < s.size() && n < maxDigits && std::isdigit(static_cast<unsigned char>(s[pos]))) {
    v = v * 10 + (s[pos] - '0');
    ++pos;
    ++n;
  }
  // pos has already moved when this fails, so a caller must give up or start again from a position
  // of its own.
  if (n == 0 || v < lo || v > hi)
    return false;
  value = v;
  return true;
}

bool ScanChar(const std::string& s, size_t& pos, char c)
{
  if (pos < s.size() && s[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

// Month name, full or abbreviated to three letters, any case.
bool ScanMonthName(const std::string& s, size_t& pos, int& month)
{
  // The full names are tried first. With the short ones first, "january" would match "jan" and
  // leave "uary" in front of the separator the caller expects.
  for (int m = 0; m < 12; ++m) {
    if (strutil::BeginsWithNoCase(std::string_view(s).substr(pos), kMonthNames[m])) {
      pos += std::strlen(kMonthNames[m]);
      month = m + 1;
      return true;
    }
  }
  for (int m = 0; m < 12; ++m) {
    if (strutil::BeginsWithNoCase(std::string_view(s).substr(pos), std::string_view(kMonthNames[m], 3))) {
      pos += 3;
      month = m + 1;
      return true;
    }
  }
  return false;
}

// "%Y-%m-%d" followed by separator (blanks, or 'T') and "%H:%M:%S".
bool ScanIsoDateTime(const std::string& s, bool tSeparator, int (&v)[6])
{
  size_t pos = 0;
  if (!ScanField(s, pos, 4, 0, 9999, v[0]) || !ScanChar(s, pos, '-'))
    return false;
  if (!ScanField(s, pos, 2, 1, 12, v[1]) || !ScanChar(s, pos, '-'))
    return false;
  if (!ScanField(s, pos, 2, 1, 31, v[2]))
    return false;
  if (tSeparator) {
    if (!ScanChar(s, pos, 'T'))
      return false;
  } else {
    while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos])))
      ++pos;
  }
  if (!ScanField(s, pos, 2, 0, 23, v[3]) || !ScanChar(s, pos, ':'))
    return false;
  if (!ScanField(s, pos, 2, 0, 59, v[4]) || !ScanChar(s, pos, ':'))
    return false;
  // Seconds up to 61 are allowed, as strptime does for leap seconds. What follows them, such as a
  // fraction, is not looked at.
  return ScanField(s, pos, 2, 0, 61, v[5]);
}

} // namespace

// Turns a date such as "05-may-98" into "1998-05-05". The result is cleared first, so it is empty
// whenever false is returned.
bool PRunDataHandler::DateToISO8601(std::string inDate, std::string& iso8601Date)
{
  iso8601Date.clear();
  size_t pos = 0;
  int day = 0, month = 0, yy = 0;
  if (!ScanField(inDate, pos, 2, 1, 31, day) || !ScanChar(inDate, pos, '-'))
    return false;
  while (pos < inDate.size() && std::isspace(static_cast<unsigned char>(inDate[pos])))
    ++pos;
  if (!ScanMonthName(inDate, pos, month) || !ScanChar(inDate, pos, '-'))
    return false;
  if (!ScanField(inDate, pos, 2, 0, 99, yy))
    return false;
  // The two-digit year turns at 69, as with strptime's %y: 69 gives 1969, 68 gives 2068.
  const int year = (yy >= 69) ? 1900 + yy : 2000 + yy;
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d", year, month, day);
  iso8601Date = buf;
  return true;
}

// ok is only ever set to false here, so the caller has to set it to true before the call. On
// failure time and date keep their old content.
void PRunDataHandler::SplitTimeDate(std::string timeDate, std::string& time, std::string& date, bool& ok)
{
  int v[6] = {0, 0, 0, 0, 0, 0};
  // The form with blanks fails at a 'T', and the second try scans again from the start of the
  // text, overwriting v.
  if (!ScanIsoDateTime(timeDate, false, v) && !ScanIsoDateTime(timeDate, true, v)) {
    ok = false;
    return;
  }
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%02d:%02d:%02d", v[3], v[4], v[5]);
  time = buf;
  std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d", v[0], v[1], v[2]);
  date = buf;
}

std::string PRunDataHandler::GetMonth(int month)
{
  static const char* const kMonth[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  // Months count from 1, so the range is checked before month - 1 is used as index.
  if (month < 1 || month > 12)
    return "???";
  return kMonth[month - 1];
}

std::string PRunDataHandler::GetYear(int year)
{
  char buf[16];
  if (year > 1900 && year < 2000)
    std::snprintf(buf, sizeof(buf), "%02d", year - 1900);
  else if (year >= 2000 && year < 2100)
    std::snprintf(buf, sizeof(buf), "%02d", year - 2000);
  else
    return "??";
  return buf;
}

// Compares without regard to case and returns the first match if a tag occurs twice. -1 stands for
// a missing list as well as for an absent tag, so it must be checked before the result is used as
// a column index.
int PRunDataHandler::GetDataTagIndex(const std::string& tag, const PStringVector* tags)
{
  if (tags == nullptr)
    return -1;
  for (size_t i = 0; i < tags->size(); ++i) {
    if (strutil::EqualsNoCase(tag, (*tags)[i]))
      return static_cast<int>(i);
  }
  return -1;
}
