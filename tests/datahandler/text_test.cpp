// Text and date helpers of the data-file handler.
#include "DataHandlerTestUtil.h"

namespace
{

// Checks the small text helpers one by one, mostly with tables of input, expected success flag and
// expected output. The flags and outputs are preset to wrong or recognisable values, which shows
// whether a helper sets them or leaves them alone. The helpers differ here: on failure
// DateToISO8601 empties its output, while SplitTimeDate leaves both of its outputs untouched.
TEST(DataHandlerText, StripWhitespace)
{
  PRunDataHandler h;
  struct Case {
    std::string in;
    bool ok;
    std::string out;
  };
  const Case cases[] = {
      {"\ta b\r\n", true, "a b"}, {"", false, ""},
      {"\t\t", false, "\t\t"},    {"x", true, "x"},
      {"\x7f y \x01", true, "y"}, {"\xc3\xa4", true, "\xc3\xa4"}, // bytes >= 128 are never whitespace
  };
  for (const auto& c : cases) {
    // StripWhitespace works in place, so it gets a copy. A string of nothing but whitespace
    // returns false and stays as it was.
    std::string s = c.in;
    EXPECT_EQ(h.StripWhitespace(s), c.ok) << c.in;
    EXPECT_EQ(s, c.out);
  }
  // An empty string counts as whitespace, while the byte 0xa0 below does not, in line with
  // StripWhitespace.
  EXPECT_TRUE(h.IsWhitespace(""));
  EXPECT_TRUE(h.IsWhitespace("\r"));
  EXPECT_TRUE(h.IsWhitespace(" \t\n"));
  EXPECT_FALSE(h.IsWhitespace("7"));
  EXPECT_FALSE(h.IsWhitespace(" \xa0"));
}

TEST(DataHandlerText, ToDoubleAndToInt)
{
  PRunDataHandler h;
  struct DCase {
    const char* in;
    bool ok;
    double val;
  };
  // Trailing text after a number is ignored. Overflow (1e999) is a failure with value 0, but
  // underflow (1e-999) succeeds as 0.
  const DCase dcases[] = {
      {"12.5abc", true, 12.5}, {"abc", false, 0.0}, {"   3e2", true, 300.0}, {"-0.25", true, -0.25}, {"+4", true, 4.0},
      {"", false, 0.0},        {"+-1", false, 0.0}, {"1e999", false, 0.0},   {"1e-999", true, 0.0},
  };
  for (const auto& c : dcases) {
    // Preset to the opposite of the expected flag, so the check fails if the helper does not write
    // it.
    bool ok = !c.ok;
    EXPECT_DOUBLE_EQ(h.ToDouble(c.in, ok), c.val) << c.in;
    EXPECT_EQ(ok, c.ok) << c.in;
  }
  struct ICase {
    const char* in;
    bool ok;
    int val;
  };
  // beyond the int range no integer: never read as a clamped one
  const ICase icases[] = {{"12.7", true, 12},
                          {"-7", true, -7},
                          {" 42x", true, 42},
                          {"x1", false, 0},
                          {"", false, 0},
                          {"2147483647", true, 2147483647},
                          {"-2147483648", true, -2147483647 - 1},
                          {"2147483648", false, 0},
                          {"99999999999", false, 0},
                          {"-99999999999x", false, 0}};
  for (const auto& c : icases) {
    bool ok = !c.ok;
    EXPECT_EQ(h.ToInt(c.in, ok), c.val) << c.in;
    EXPECT_EQ(ok, c.ok) << c.in;
  }
}

TEST(DataHandlerText, DateToISO8601)
{
  PRunDataHandler h;
  struct Case {
    const char* in;
    bool ok;
    const char* out;
  };
  // Two-digit years turn over between 68 and 69: 68 gives 2068, 69 gives 1969. Month names match
  // in either case and may be written out, but a month number is refused.
  const Case cases[] = {
      {"03-May-12", true, "2012-05-03"},
      {"03-MAY-12", true, "2012-05-03"},
      {"3-JAN-99", true, "1999-01-03"},
      {"20-AUG-10", true, "2010-08-20"},
      {"01-dec-68", true, "2068-12-01"},
      {"01-Dec-69", true, "1969-12-01"},
      {"15-March-05", true, "2005-03-15"},
      {"03-05-12", false, ""},
      {"32-JAN-10", false, ""},
      {"", false, ""},
      {"03-XYZ-12", false, ""},
  };
  for (const auto& c : cases) {
    std::string out = "junk";
    EXPECT_EQ(h.DateToISO8601(c.in, out), c.ok) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(DataHandlerText, SplitTimeDate)
{
  PRunDataHandler h;
  // The separator may be a T or several blanks, text after the time is ignored, and month and day
  // are padded to two digits.
  for (const char* in : {"2012-05-03 13:45:20", "2012-05-03T13:45:20", "2012-5-3   13:45:20 UTC"}) {
    std::string time = "t", date = "d";
    bool ok = true;
    h.SplitTimeDate(in, time, date, ok);
    EXPECT_TRUE(ok) << in;
    EXPECT_EQ(time, "13:45:20") << in;
    EXPECT_EQ(date, "2012-05-03") << in;
  }
  for (const char* in : {"2012-05-03", "13:45:20", "2012-13-03 10:00:00", ""}) {
    std::string time = "t", date = "d";
    bool ok = true;
    h.SplitTimeDate(in, time, date, ok);
    EXPECT_FALSE(ok) << in;
    EXPECT_EQ(time, "t");
    EXPECT_EQ(date, "d");
  }
}

TEST(DataHandlerText, MonthAndYearTexts)
{
  PRunDataHandler h;
  const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  for (int m = 1; m <= 12; ++m)
    EXPECT_EQ(h.GetMonth(m), months[m - 1]);
  EXPECT_EQ(h.GetMonth(0), "???");
  EXPECT_EQ(h.GetMonth(13), "???");
  EXPECT_EQ(h.GetYear(1900), "??");
  EXPECT_EQ(h.GetYear(1901), "01");
  EXPECT_EQ(h.GetYear(1999), "99");
  EXPECT_EQ(h.GetYear(2000), "00");
  EXPECT_EQ(h.GetYear(2099), "99");
  EXPECT_EQ(h.GetYear(2100), "??");
}

TEST(DataHandlerText, DataTagIndexIgnoresCase)
{
  PRunDataHandler h;
  const PStringVector tags = {"dataT", "Field", "run"};
  EXPECT_EQ(h.GetDataTagIndex("DATAT", &tags), 0);
  EXPECT_EQ(h.GetDataTagIndex("field", &tags), 1);
  EXPECT_EQ(h.GetDataTagIndex("Run", &tags), 2);
  EXPECT_EQ(h.GetDataTagIndex("runs", &tags), -1);
  const PStringVector none;
  EXPECT_EQ(h.GetDataTagIndex("run", &none), -1);
  // A null tag list is allowed and means not found, like an empty one.
  EXPECT_EQ(h.GetDataTagIndex("run", nullptr), -1);
}

TEST(DataHandlerText, FileNameFromTemplate)
{
  PRunDataHandler h;
  struct Case {
    const char* tmpl;
    int run;
    const char* year;
    const char* out;
  };
  // The number of r's is a minimum width: 42 becomes 042, while 4711 keeps its four digits under
  // [rrr]. A single [r] is no run tag and just loses its brackets. The year may have two or four
  // digits, so "24" fills [yyyy] as 2024 and "2012" fills [yy] as 12.
  const Case cases[] = {
      {"[yyyy]_run[rrr].bin", 42, "24", "2024_run042.bin"},
      {"[yyyy]_run[rrr].bin", 4711, "24", "2024_run4711.bin"},
      {"run[rrr]x[r].bin", 7, "2024", "run007xr.bin"},
      {"d[yy]/deltat_tdc_[yyyy]_[rrrr].root", 15, "2012", "d12/deltat_tdc_2012_0015.root"},
  };
  for (const auto& c : cases) {
    bool ok = false;
    EXPECT_EQ(h.FileNameFromTemplate(c.tmpl, c.run, c.year, ok), c.out);
    EXPECT_TRUE(ok);
  }
  testing::internal::CaptureStderr();
  bool ok = true;
  // A bad year fails with an empty name, whereas a template without tags is returned unchanged
  // with a warning and counts as success.
  EXPECT_EQ(h.FileNameFromTemplate("[rrr].bin", 1, "2024x", ok), "");
  EXPECT_FALSE(ok);
  EXPECT_EQ(h.FileNameFromTemplate("run.bin", 1, "2024", ok), "run.bin");
  EXPECT_TRUE(ok);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Has(err, ">>    'yy' or 'yyyy', found 2024x"));
  EXPECT_TRUE(Has(err, "**WARNING** template without tags."));
}

TEST(DataHandlerText, AcceleratorPeriodIgnoresCase)
{
  // the file search may store the institute upper-cased
  EXPECT_DOUBLE_EQ(PAcceleratorPeriod("kxn"), 0.01975);
  EXPECT_DOUBLE_EQ(PAcceleratorPeriod("KXN"), 0.01975);
  EXPECT_DOUBLE_EQ(PAcceleratorPeriod("TRIUMF"), 0.04337);
  EXPECT_DOUBLE_EQ(PAcceleratorPeriod("Triumf"), 0.04337);
  // RAL yields 0.0, the same as an unknown institute.
  EXPECT_DOUBLE_EQ(PAcceleratorPeriod("RAL"), 0.0);
  EXPECT_DOUBLE_EQ(PAcceleratorPeriod("other"), 0.0);
}

} // namespace
