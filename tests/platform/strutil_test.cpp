#include "StrUtil.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

using namespace strutil;

namespace
{

// Significant digits of a number's text (leading and trailing zeros of the
// mantissa do not count).
size_t SignificantDigits(const std::string& text)
{
  std::string digits;
  for (const char c : text.substr(0, text.find_first_of("eE")))
    if (c >= '0' && c <= '9')
      digits += c;
  const size_t b = digits.find_first_not_of('0');
  if (b == std::string::npos)
    return 1;
  return digits.find_last_not_of('0') - b + 1;
}

} // namespace

TEST(StrUtil, TokenizeDropsEmptyPieces)
{
  struct Case {
    const char* in;
    const char* delims;
    std::vector<std::string> out;
  } cases[] = {
      {"a b  c", " ", {"a", "b", "c"}},
      {"  lead and trail  ", " \t", {"lead", "and", "trail"}},
      {"x,,y;z", ",;", {"x", "y", "z"}},
      {"", " ", {}},
      {"   \t ", " \t", {}},
      {"one", " ", {"one"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Tokenize(c.in, c.delims), c.out) << "input '" << c.in << "'";
}

TEST(StrUtil, NumberTestsAndConversions)
{
  struct Case {
    const char* in;
    bool digit;
    bool isfloat;
    int atoi;
    double atof;
  } cases[] = {
      {"123", true, true, 123, 123.0},
      {"12 34", true, true, 1234, 1234.0},
      {" 7\t", true, true, 7, 7.0},
      {"-3", false, true, -3, -3.0},
      {"+4", false, true, 4, 4.0},
      {"-0.3", false, true, 0, -0.3},
      {"1.5e-3", false, true, 1, 1.5e-3},
      {"2E+2", false, true, 2, 200.0},
      {".5", false, true, 0, 0.5},
      {"5.", false, true, 5, 5.0},
      {"1e", false, false, 1, 1.0},
      {"abc", false, false, 0, 0.0},
      {"12abc", false, false, 12, 12.0},
      {"", false, false, 0, 0.0},
      {"   ", false, false, 0, 0.0},
      {"-", false, false, 0, 0.0},
      {".", false, false, 0, 0.0},
      {"1.2.3", false, false, 1, 1.2},
      {"0x10", false, false, 0, 0.0},
      {"nan", false, false, 0, 0.0},
      {"inf", false, false, 0, 0.0},
      {"6,25", false, false, 6, 6.25},
      {"99999999999", true, true, 2147483647, 99999999999.0},
      {"-99999999999", false, true, -2147483647 - 1, -99999999999.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsDigit(c.in), c.digit) << "IsDigit '" << c.in << "'";
    EXPECT_EQ(IsFloat(c.in), c.isfloat) << "IsFloat '" << c.in << "'";
    EXPECT_EQ(Atoi(c.in), c.atoi) << "Atoi '" << c.in << "'";
    EXPECT_DOUBLE_EQ(Atof(c.in), c.atof) << "Atof '" << c.in << "'";
    EXPECT_EQ(IsFiniteFloat(c.in), c.isfloat) << "IsFiniteFloat '" << c.in << "'";
  }
  // beyond the range of double: a float by its form, but no finite number
  for (const char* big : {"1e400", "-1e999", "1e309"}) {
    EXPECT_TRUE(IsFloat(big)) << big;
    EXPECT_FALSE(IsFiniteFloat(big)) << big;
  }
}

// Numbers at the ends of the range of double read alike in the C and a
// comma-decimal locale (the Qt programs run in the user's locale), as
// strtod reads them in the C locale: beyond the range infinity (refused as
// no finite number), below the smallest number 0. (In a comma locale
// "1.5e400" once read as 1 and "2.5e-330" as 2.)
TEST(StrUtil, NumbersOutOfRangeReadAlikeInAnyLocale)
{
  struct Case {
    const char* in;
    double atof;
    bool finite;
  } cases[] = {
      {"1.5e400", HUGE_VAL, false},   {"-1.5e400", -HUGE_VAL, false},
      {"1e309", HUGE_VAL, false},     {"123456e304", HUGE_VAL, false},
      {"0.001e312", HUGE_VAL, false}, {"2.5e-330", 0.0, true},
      {"-2.5e-330", -0.0, true},      {"0.00025e-326", 0.0, true},
      {"1e-400", 0.0, true},          {"1e-310", 1e-310, true},
      {"4.9e-324", 4.9e-324, true},   {"1.7976931348623157e308", 1.7976931348623157e308, true},
      {"0e99999", 0.0, true},         {"1.5e+400", HUGE_VAL, false},
      {"6,5e400", HUGE_VAL, false},
  };
  for (const char* name : {"C", "de_DE.UTF-8"}) {
    const std::string old = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, name), nullptr) << name << " missing: scripts/install-deps.sh generates it";
    for (const auto& c : cases) {
      const double v = Atof(c.in);
      EXPECT_EQ(v, c.atof) << name << " '" << c.in << "'";
      EXPECT_EQ(std::signbit(v), std::signbit(c.atof)) << name << " '" << c.in << "'";
      EXPECT_EQ(IsFiniteFloat(c.in), c.finite && IsFloat(c.in)) << name << " '" << c.in << "'";
    }
    std::setlocale(LC_ALL, old.c_str());
  }
}

// The number at the start of a text, as the readers of data and profile
// files take it: its length and value, for double and float alike.
TEST(StrUtil, ReadNumberTakesTheLeadingNumber)
{
  struct Case {
    const char* in;
    size_t length;
    double value;
    float single;
  } cases[] = {
      {"1.5e3x", 5, 1500.0, 1500.0f},
      {"10.25 K", 5, 10.25, 10.25f},
      {"1e", 1, 1.0, 1.0f},
      {"+2/pi", 2, 2.0, 2.0f},
      {"-.5,", 3, -0.5, -0.5f},
      {"0x10", 1, 0.0, 0.0f},
      {"1e39", 4, 1e39, HUGE_VALF},
      {"-1e-50", 6, -1e-50, -0.0f},
      {"0.1", 3, 0.1, 0.1f},
      {"inf", 0, 0.0, 0.0f},
      {"nan", 0, 0.0, 0.0f},
      {" 1", 0, 0.0, 0.0f},
      {"", 0, 0.0, 0.0f},
  };
  for (const char* name : {"C", "de_DE.UTF-8"}) {
    const std::string old = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, name), nullptr) << name << " missing: scripts/install-deps.sh generates it";
    for (const auto& c : cases) {
      double v = 0.0;
      float f = 0.0f;
      EXPECT_EQ(ReadNumber(c.in, v), c.length) << name << " '" << c.in << "'";
      EXPECT_EQ(ReadNumber(c.in, f), c.length) << name << " '" << c.in << "'";
      EXPECT_EQ(v, c.value) << name << " '" << c.in << "'";
      EXPECT_EQ(f, c.single) << name << " '" << c.in << "'";
      EXPECT_EQ(std::signbit(f), std::signbit(c.single)) << name << " '" << c.in << "'";
    }
    std::setlocale(LC_ALL, old.c_str());
  }
}

// printf's conversions with a point in any locale, of any length.
TEST(StrUtil, FormatCWritesAPointInAnyLocale)
{
  for (const char* name : {"C", "de_DE.UTF-8"}) {
    const std::string old = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, name), nullptr) << name << " missing: scripts/install-deps.sh generates it";
    EXPECT_EQ(FormatC("%.2f|%g|%e|%10.3lf|%.17Lg", 0.5, 1185.49329, -2.5e-5, 3.14159, static_cast<long double>(0.1)),
              "0.50|1185.49|-2.500000e-05|     3.142|0.10000000000000001")
        << name;
    EXPECT_EQ(FormatC("T=%0.2lfK,B=%0.2lfG,", 10.0, 100.0), "T=10.00K,B=100.00G,") << name;
    EXPECT_EQ(FormatC("%.1f", 1e300).size(), 303u) << name; // no fixed buffer
    EXPECT_EQ(FormatC("%s", ""), "") << name;
    // the process keeps its own locale
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), name);
    std::setlocale(LC_ALL, old.c_str());
  }
}

// The shortest %g text that reads back, in the C locale also when the
// process runs in a comma-decimal one (as the Qt programs do).
TEST(StrUtil, FormatShortestReadsBackInAnyLocale)
{
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {65875.2, "65875.2"},
      {65875.2 / 62897, "1.0473504300682066"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {10.0, "10"},
      {-3.0, "-3"},
      {0.0, "0"},
      {1e-5, "1e-05"},
      {0.0001, "0.0001"},
      {1e16, "10000000000000000"},
      {1e17, "1e+17"},
      {123456789.0, "123456789"},
      {-0.0, "-0"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {HUGE_VAL, "inf"},
  };
  const char* const locales[] = {"C", "de_DE.UTF-8"};
  for (const char* name : locales) {
    const std::string old = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, name) == nullptr) {
      std::setlocale(LC_ALL, old.c_str());
      ADD_FAILURE() << "locale " << name << " missing: scripts/install-deps.sh generates it";
      continue;
    }
    for (const auto& c : cases)
      EXPECT_EQ(FormatShortest(c.value), c.text) << name << " " << c.text;
    // a spread of values: each reads back, with no more digits than the
    // shortest form that does (std::to_chars without a precision; from 1e16
    // to 1e17 the fixed notation writes every digit of the integer)
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> exponent(-300.0, 300.0);
    for (int i = 0; i < 2000; ++i) {
      const double v = std::pow(10.0, exponent(gen)) * (i % 2 ? -1.0 : 1.0);
      const std::string text = FormatShortest(v);
      double back = 0.0;
      const auto read = std::from_chars(text.data(), text.data() + text.size(), back);
      ASSERT_TRUE(read.ec == std::errc() && read.ptr == text.data() + text.size()) << name << " " << text;
      ASSERT_EQ(back, v) << name << " " << text;
      char shortest[64];
      const auto res = std::to_chars(shortest, shortest + sizeof(shortest), v, std::chars_format::scientific);
      if (std::fabs(v) < 1e16 || std::fabs(v) >= 1e17) {
        EXPECT_EQ(SignificantDigits(text), SignificantDigits(std::string(shortest, res.ptr))) << name << " " << text;
      }
    }
    std::setlocale(LC_ALL, old.c_str());
  }
}

// The length of the UTF-8 sequence at a place, 0 where the bytes are none.
TEST(StrUtil, Utf8LengthTakesOnlyWellFormedSequences)
{
  struct Case {
    std::string text;
    size_t pos;
    size_t length;
  } cases[] = {
      {"a", 0, 1},
      {"\xc2\xb5s", 0, 2},        // µ
      {"x\xcf\x83", 1, 2},        // σ
      {"\xe2\x80\xa6", 0, 3},     // …
      {"\xf0\x9d\x9c\x87", 0, 4}, // 𝜇
      {"\xb5", 0, 0},             // Latin-1 µ
      {"\xc2\xb5", 1, 0},         // a continuation byte alone
      {"\xe2\x80", 0, 0},         // cut
      {"\xc0\xaf", 0, 0},         // overlong
      {"\xe0\x9f\xbf", 0, 0},     // overlong
      {"\xed\xa0\x80", 0, 0},     // surrogate
      {"\xf4\x90\x80\x80", 0, 0}, // beyond U+10FFFF
      {"\xe2\x28\xa1", 0, 0},     // no continuation byte
  };
  for (const auto& c : cases)
    EXPECT_EQ(Utf8Length(c.text, c.pos), c.length) << c.pos << " of '" << c.text << "'";
}

TEST(StrUtil, CaseAndStripHelpers)
{
  EXPECT_TRUE(EqualsNoCase("MiGrAd", "migrad"));
  EXPECT_FALSE(EqualsNoCase("migra", "migrad"));
  EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
  EXPECT_GT(CompareNoCase("abcd", "ABC"), 0);
  EXPECT_TRUE(ContainsNoCase("the RUN block", "run"));
  EXPECT_TRUE(BeginsWithNoCase("Fittype 2", "FITTYPE"));
  EXPECT_FALSE(BeginsWith("fun1", "FUN"));
  EXPECT_TRUE(EndsWith("test.yfl", ".yfl"));
  EXPECT_EQ(ToLower("PSI gps"), "psi gps");
  EXPECT_EQ(ToUpper("mud"), "MUD");
  EXPECT_EQ(Strip("  a b  "), "  a b");
  EXPECT_EQ(Strip("  a b  ", StripMode::kLeading), "a b  ");
  EXPECT_EQ(Strip("xxaxx", StripMode::kBoth, 'x'), "a");
  EXPECT_EQ(Trim(" \tword\t "), "word");
}
