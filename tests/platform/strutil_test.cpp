#include "StrUtil.h"

#include <gtest/gtest.h>

using namespace strutil;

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
