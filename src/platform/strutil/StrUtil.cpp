/*
 * Reads and writes numbers independently of the process locale, and compares, splits, trims and
 * validates text. For real numbers, ScanNumber measures how far a number reaches and ReadLeading
 * converts that span; Atof first drops blanks and replaces a comma. Integers take another path:
 * AtoiWide reads into a long long and ClampToInt cuts the result to int. Output goes through
 * printf under a temporary thread locale in VFormatC, or through to_chars in FormatShortest. The
 * cached C locale is the one object kept between calls.
 */
#include "StrUtil.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include <locale.h>

namespace strutil
{

namespace
{
// Line ends do not count as blanks, so Trim and DropBlanks leave CR and LF in place.
bool IsBlank(char c)
{
  return c == ' ' || c == '\t';
}
char Lower(char c)
{
  // The cast comes first because tolower is undefined for negative values other than EOF, which
  // bytes from 0x80 up are where char is signed.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}
bool IsDec(char c)
{
  return c >= '0' && c <= '9';
}

// Blanks inside go too: "- 1 000" becomes "-1000".
std::string DropBlanks(std::string_view s)
{
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (!IsBlank(c))
      out.push_back(c);
  return out;
}

// Length of the leading decimal number of s (sign, digits, point, exponent);
// 0 when s does not start with one.
size_t ScanNumber(std::string_view s)
{
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-'))
    ++i;
  // Counts digits on both sides of the point, so "5." and ".5" are numbers while "." and "+" are
  // not.
  size_t mant = 0;
  while (i < s.size() && IsDec(s[i])) {
    ++i;
    ++mant;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDec(s[i])) {
      ++i;
      ++mant;
    }
  }
  if (mant == 0)
    return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    // The exponent is probed with a separate index and taken only if it has a digit: "2e+3"
    // measures 4, but "2em" measures 1 and leaves "em" unread.
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-'))
      ++j;
    size_t exp = 0;
    while (j < s.size() && IsDec(s[j])) {
      ++j;
      ++exp;
    }
    if (exp > 0)
      i = j;
  }
  return i;
}

// The C locale (created once, never changed; "C" always exists).
locale_t CLocale()
{
  // A function-local static is initialised once even when threads race for it.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return cLocale;
}

template <class T> size_t ReadLeading(std::string_view s, T& value)
{
  const size_t n = ScanNumber(s);
  if (n == 0)
    return 0;
  // from_chars accepts a leading minus but not a plus. The returned length still includes the
  // plus.
  const char* b = s.data() + (s[0] == '+' ? 1 : 0);
  const auto res = std::from_chars(b, s.data() + n, value, std::chars_format::general);
  // from_chars leaves value untouched here, so strtod_l or strtof_l must supply it. They need a
  // terminated string, which a view does not promise, hence the copy.
  if (res.ec == std::errc::result_out_of_range) {
    // as strtod reads it in the C locale: infinity beyond the range, 0 below
    // it (errno kept as it was)
    const std::string text(s.substr(0, n));
    const int savedErrno = errno;
    if constexpr (std::is_same_v<T, float>)
      value = strtof_l(text.c_str(), nullptr, CLocale());
    else
      value = strtod_l(text.c_str(), nullptr, CLocale());
    errno = savedErrno;
  }
  return n;
}

} // namespace

std::vector<std::string> Tokenize(std::string_view s, std::string_view delims)
{
  std::vector<std::string> out;
  size_t start = 0;
  // Runs one step past the end so that the last piece is closed by the same branch; the size test
  // comes first and keeps s[i] in range.
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || delims.find(s[i]) != std::string_view::npos) {
      if (i > start)
        out.emplace_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

// Blanks may also stand between digits: "1 2" passes, while an empty or all-blank string does not.
bool IsDigit(std::string_view s)
{
  bool digit = false;
  for (char c : s) {
    if (IsDec(c))
      digit = true;
    else if (!IsBlank(c))
      return false;
  }
  return digit;
}

bool IsFloat(std::string_view s)
{
  // Needed for digits with blanks between them, which pass IsDigit but would stop ScanNumber
  // early.
  if (IsDigit(s))
    return true;
  std::string t = Trim(s);
  if (t.empty())
    return false;
  size_t n = ScanNumber(t);
  // The number must fill the trimmed text: "1.5x" measures 3 of 4 characters and fails. So does
  // "1,5", although Atof would read it.
  return n > 0 && n == t.size();
}

bool IsFiniteFloat(std::string_view s)
{
  return IsFloat(s) && std::isfinite(Atof(s));
}

namespace
{

// Atoi's number before it is cut to int (at most a little beyond its ends).
long long AtoiWide(std::string_view s)
{
  std::string t = DropBlanks(s);
  size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    neg = t[i] == '-';
    ++i;
  }
  // Once v exceeds 2147483648 further digits are skipped, so v never passes 21474836489 and
  // neither the multiplication nor the negation can overflow a long long.
  long long v = 0;
  // read on until the number is beyond the int range whatever its sign
  // (-2147483648 followed by a digit is below it)
  for (; i < t.size() && IsDec(t[i]); ++i)
    if (v <= static_cast<long long>(INT_MAX) + 1)
      v = v * 10 + (t[i] - '0');
  return neg ? -v : v;
}

int ClampToInt(long long v)
{
  if (v > INT_MAX)
    return INT_MAX;
  if (v < INT_MIN)
    return INT_MIN;
  return static_cast<int>(v);
}

} // namespace

int Atoi(std::string_view s)
{
  return ClampToInt(AtoiWide(s));
}

bool AtoiInRange(std::string_view s, int& value)
{
  const long long v = AtoiWide(s);
  value = ClampToInt(v);
  // Text without digits reads as 0 and therefore returns true.
  return v >= INT_MIN && v <= INT_MAX;
}

double Atof(std::string_view s)
{
  std::string t = DropBlanks(s);
  // Just the first comma is replaced: "1,5" gives 1.5, and "1,234,5" becomes "1.234,5", which
  // reads as 1.234.
  size_t comma = t.find(',');
  if (comma != std::string::npos)
    t[comma] = '.';
  double v = 0.0;
  return ReadNumber(t, v) > 0 ? v : 0.0;
}

size_t ReadNumber(std::string_view s, double& value)
{
  return ReadLeading(s, value);
}

// Converts directly to float; going through double would round twice.
size_t ReadNumber(std::string_view s, float& value)
{
  return ReadLeading(s, value);
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
  return CompareNoCase(a, b) == 0;
}

int CompareNoCase(std::string_view a, std::string_view b)
{
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    char x = Lower(a[i]), y = Lower(b[i]);
    // Compared as unsigned, so bytes from 0x80 up sort after ASCII even where char is signed.
    if (x != y)
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
  }
  if (a.size() == b.size())
    return 0;
  // With equal common parts the shorter string sorts first: "ab" before "ABC".
  return a.size() < b.size() ? -1 : 1;
}

bool ContainsNoCase(std::string_view hay, std::string_view needle)
{
  // An empty needle is found in any text, even an empty one.
  return ToLower(hay).find(ToLower(needle)) != std::string::npos;
}

bool BeginsWithNoCase(std::string_view s, std::string_view prefix)
{
  return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

bool BeginsWith(std::string_view s, std::string_view prefix)
{
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view s, std::string_view suffix)
{
  // The size test must come first, or the subtraction would wrap around.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool Contains(std::string_view hay, std::string_view needle)
{
  return hay.find(needle) != std::string_view::npos;
}

std::string ToLower(std::string_view s)
{
  std::string out(s);
  for (char& c : out)
    c = Lower(c);
  return out;
}

std::string ToUpper(std::string_view s)
{
  std::string out(s);
  for (char& c : out)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string Strip(std::string_view s, StripMode mode, char c)
{
  // b and e bound the part that is kept. They cannot cross, so a string made up of c alone gives
  // an empty result.
  size_t b = 0, e = s.size();
  if (mode != StripMode::kTrailing)
    while (b < e && s[b] == c)
      ++b;
  if (mode != StripMode::kLeading)
    while (e > b && s[e - 1] == c)
      --e;
  return std::string(s.substr(b, e - b));
}

std::string FormatC(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  std::string out = VFormatC(format, args);
  va_end(args);
  return out;
}

std::string VFormatC(const char* format, va_list args)
{
  // the C locale for this thread while printf formats
  const locale_t old = uselocale(CLocale());
  // The first vsnprintf uses up args, so the copy has to be taken before it.
  va_list copy;
  va_copy(copy, args);
  // most texts fit the buffer; a longer one is formatted again from the copy
  char buf[256];
  const int n = std::vsnprintf(buf, sizeof(buf), format, args);
  std::string out;
  // n leaves out the terminator: 255 characters still fit, 256 need the second pass. A negative n,
  // a formatting error, gives an empty string.
  if (n > 0 && static_cast<size_t>(n) < sizeof(buf)) {
    out.assign(buf, static_cast<size_t>(n));
  } else if (n > 0) {
    // One extra character makes room for the terminator and is cut off again below.
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, copy);
    out.resize(static_cast<size_t>(n));
  }
  va_end(copy);
  uselocale(old);
  return out;
}

std::string FormatShortest(double value)
{
  char buf[400];
  // NaN never equals itself, so the read-back loop below could not settle on it.
  if (!std::isfinite(value)) {
    const auto res = std::to_chars(buf, buf + sizeof(buf), value);
    return std::string(buf, res.ptr);
  }
  // the fewest significant digits that read back ...
  std::to_chars_result res{};
  int digits = 1;
  for (; digits <= 17; ++digits) {
    res = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::scientific, digits - 1);
    double back = 0.0;
    const auto read = std::from_chars(buf, res.ptr, back);
    if (read.ec == std::errc() && read.ptr == res.ptr && back == value)
      break;
  }
  // 17 significant digits identify every double; the limit covers a loop that ended without a
  // break, leaving digits at 18.
  digits = std::min(digits, 17);
  // ... in the notation "%.17g" chooses: fixed for exponents -4 .. 16
  const char* e = std::find(buf, res.ptr, 'e');
  int exponent = 0;
  // Skips the 'e' and a plus, which from_chars refuses, but keeps a minus: "6.58752e+04" gives 4.
  std::from_chars(e + (e + 1 < res.ptr && e[1] == '+' ? 2 : 1), res.ptr, exponent);
  if (exponent < -4 || exponent >= 17)
    return std::string(buf, res.ptr);
  // For 65875.2, 6 digits and exponent 4 leave 1 decimal. For 10, 1 digit and exponent 1 give -1,
  // raised to 0.
  res = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::fixed, std::max(0, digits - 1 - exponent));
  return std::string(buf, res.ptr);
}

size_t Utf8Length(std::string_view s, size_t pos)
{
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(pos);
  if (c < 0x80)
    return 1;
  size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF; // the range of the second byte
  // 0xC0 and 0xC1 are left out because they could only start overlong forms.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    // The lower limit bars overlong forms, the upper one below bars the surrogates from U+D800.
    lo = c == 0xE0 ? 0xA0 : 0x80;
    hi = c == 0xED ? 0x9F : 0xBF;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    lo = c == 0xF0 ? 0x90 : 0x80;
    hi = c == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  // The length test guards the reads of the following bytes.
  if (pos + n > s.size() || b(pos + 1) < lo || b(pos + 1) > hi)
    return 0;
  for (size_t k = 2; k < n; ++k)
    if (b(pos + k) < 0x80 || b(pos + k) > 0xBF)
      return 0;
  return n;
}

bool IsUtf8(std::string_view s)
{
  for (size_t i = 0; i < s.size();) {
    const size_t n = Utf8Length(s, i);
    if (n == 0)
      return false;
    i += n;
  }
  return true;
}

std::string Trim(std::string_view s)
{
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b]))
    ++b;
  while (e > b && IsBlank(s[e - 1]))
    --e;
  return std::string(s.substr(b, e - b));
}

ELineRead ReadBoundedLine(std::streambuf& in, std::string& line, size_t maxLen, bool* newline)
{
  line.clear();
  // any tells an empty line (kLine) from the end of the input (kEnd).
  bool any = false, ended = false;
  for (int c = in.sbumpc(); c != std::char_traits<char>::eof(); c = in.sbumpc()) {
    any = true;
    if (c == '\n') {
      ended = true;
      break;
    }
    line.push_back(static_cast<char>(c));
    // A CR past the limit may belong to the line end, so with maxLen 3 "abc\r\n" is accepted while
    // "abcd" stops. The second bound ends a long run of CRs.
    if ((line.size() > maxLen && c != '\r') || line.size() > 2 * maxLen + 2)
      break;
  }
  if (newline != nullptr)
    *newline = ended;
  if (!any)
    return ELineRead::kEnd;
  while (!line.empty() && line.back() == '\r') // files written with CR LF line ends
    line.pop_back();
  if (line.size() > maxLen) {
    // The rest of the refused line stays in the stream, so another call would continue in the
    // middle of it.
    line.clear();
    return ELineRead::kTooLong;
  }
  return ELineRead::kLine;
}

} // namespace strutil
