// Formatting helpers of the writers and the grouping text.
#include <gtest/gtest.h>

#include "YflPeer.h"
#include "YflTestUtil.h"

// NeededPrecision counts the decimals up to the first significant digit, while LastSignificant
// counts them up to the last non-zero one. Both stop at the limit given as second argument.
TEST(YflFormat, NeededPrecisionAndLastSignificant)
{
  YflPeer h;
  EXPECT_EQ(h.NeededPrecision(0.05, 13), 2u);
  EXPECT_EQ(h.NeededPrecision(1.3, 13), 0u);
  EXPECT_EQ(h.NeededPrecision(-0.004, 13), 3u);
  EXPECT_EQ(h.NeededPrecision(0.0, 13), 0u);
  EXPECT_EQ(h.NeededPrecision(0.0012, 13), 3u);
  // The first digit of 1e-20 is at decimal 20, so the limit 13 is returned together with a
  // warning.
  testing::internal::CaptureStderr();
  EXPECT_EQ(h.NeededPrecision(1e-20, 13), 13u);
  EXPECT_TRUE(Has(testing::internal::GetCapturedStderr(),
                  "\n>> PYflHandler::NeededPrecision(): **WARNING** precision limit of 13, requested.\n"));

  EXPECT_EQ(h.LastSignificant(1.25, 6), 2u);
  EXPECT_EQ(h.LastSignificant(3.0, 6), 0u);
  EXPECT_EQ(h.LastSignificant(0.0001, 6), 4u);
  // Rounded to six decimals the value is 1.234568, with a non-zero digit in the sixth place.
  EXPECT_EQ(h.LastSignificant(1.23456789, 6), 6u);
  EXPECT_EQ(h.LastSignificant(1.23456789, 3), 3u);
  EXPECT_EQ(h.LastSignificant(100.0, 6), 0u);
  EXPECT_EQ(h.LastSignificant(-2.5, 6), 1u);
  EXPECT_EQ(h.LastSignificant(1e300, 6), 0u); // long text, no fixed buffer
}

TEST(YflFormat, DetectorGroupingAndPhaseParameters)
{
  YflPeer h;
  // Three or more rising neighbours become a range; a pair or a falling row is written out. An
  // entry is followed by a blank, the last one included.
  struct {
    PIntVector group;
    const char* compact;
  } cases[] = {
      {{1, 2, 3, 4, 7}, "1-4 7 "},
      {{1, 2, 5}, "1 2 5 "},
      {{5, 4, 3}, "5 4 3 "},
      {{}, ""},
      {{3, 4, 5, 9, 10, 11, 12}, "3-5 9-12 "},
  };
  for (auto& c : cases) {
    // The string is reused without clearing, so the method has to replace its content.
    std::string result;
    h.MakeDetectorGroupingString("forward", c.group, result, false);
    EXPECT_EQ(result, c.compact);
    h.MakeDetectorGroupingString("forward", c.group, result, true);
    EXPECT_EQ(result, std::string("forward         ") + c.compact);
    h.MakeDetectorGroupingString("backward", c.group, result, true);
    EXPECT_EQ(result, std::string("backward        ") + c.compact);
  }

  // ref is a parameter number, not an index, and -1 means no reference. Three or more numbers with
  // equal steps are shortened: 3, 5, 7, 9 becomes start 3, step 2, count 4.
  struct {
    int ref;
    PIntVector params;
    const char* text;
  } phases[] = {
      {-1, {}, "??"},
      {-1, {3}, "par3"},
      {3, {3}, "par3"},
      {-1, {2, 5}, "par2, par5"},
      {2, {2, 5}, "parR2, par5"},
      {5, {2, 5}, "par2, parR5"},
      {-1, {3, 5, 7, 9}, "par(3, 2, 4)"},
      {3, {3, 5, 7}, "parR(3, 2, 3)"},
      {4, {3, 4, 9}, "par3, parR4, par9"},
  };
  for (auto& p : phases) {
    h.GetYflFourierList()->fPhaseRef = p.ref;
    h.GetYflFourierList()->fPhaseParamNo = p.params;
    EXPECT_EQ(h.BeautifyFourierPhaseParameterString(), p.text);
  }
}

TEST(YflFormat, GroupingString)
{
  YflPeer h;
  h.AddRuns(2);
  for (int no : {1, 2, 3, 4, 7})
    h.GetYflRunList()->at(0).SetForwardHistoNo(no);
  h.GetYflRunList()->at(0).SetBackwardHistoNo(8);
  for (int no : {8, 9, 10})
    h.GetYflRunList()->at(1).SetBackwardHistoNo(no);
  std::string result;
  h.GetGroupingString(0, "forward", result);
  EXPECT_EQ(result, "1-4 7 ");
  result.clear();
  h.GetGroupingString(0, "Forward", result);
  EXPECT_EQ(result, "1-4 7 ");
  // The text found is appended, so the prefix stays. An error message, by contrast, replaces the
  // whole string, as the next check shows.
  result = "b: ";
  h.GetGroupingString(0, "BACKWARD", result);
  EXPECT_EQ(result, "b: 8 ");
  h.GetGroupingString(0, "left", result);
  EXPECT_EQ(result, "**ERROR** unkown detector. Allow forward/backward.");
  result.clear();
  h.GetGroupingString(1, "backward", result);
  EXPECT_EQ(result, "8-10 ");
  h.GetGroupingString(2, "forward", result);
  EXPECT_EQ(result, "**ERROR** run block index out of range.");
}
