// ZGO run header and run statistics: numbers, numbered lines, text getters
// and dump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TZgoRunHeader.h"

// Pins down what the run header and its statistics hold, both as stored numbers and as
// preformatted text lines. A setter stores its value and also writes a numbered line, which
// GetLine returns by index and the text getters return without the label in the case of title,
// setup, times, cuts and moderator. The line is a snapshot made at the time of the call, so the
// order of setters matters: histogram counts come before the arrays they bound, and the clock sum
// before the ion pulse sum. DumpHeader and DrawHeader format the stored values with a layout of
// their own, so they show defaults even where the numbered lines are still empty.
TEST(ZgoRunHeader, NewObjectValues)
{
  TZgoRunHeader h;
  EXPECT_STREQ(h.ClassName(), "TZgoRunHeader");
  EXPECT_EQ(h.GetName(), "TZgoRunHeader");
  EXPECT_TRUE(h.IsFolder());
  EXPECT_EQ(h.GetRunNumber(), 0u);
  EXPECT_EQ(h.GetOffsetPPCHistograms(), 20u);
  EXPECT_EQ(h.GetStartTime(), 0u);
  EXPECT_EQ(h.GetStopTime(), 0u);
  // Physical quantities start at -999 and the two counts below at -1, so an unset value can be
  // told from a measured zero.
  EXPECT_EQ(h.GetModeratorHV(), -999.0f);
  EXPECT_EQ(h.GetModeratorHVError(), -999.0f);
  EXPECT_EQ(h.GetSampleHV(), -999.0f);
  EXPECT_EQ(h.GetSampleHVError(), -999.0f);
  EXPECT_EQ(h.GetImpEnergy(), -999.0f);
  EXPECT_EQ(h.GetSampleTemperature(), -999.0f);
  EXPECT_EQ(h.GetSampleTemperatureError(), -999.0f);
  EXPECT_EQ(h.GetSampleBField(), -999.0f);
  EXPECT_EQ(h.GetSampleBFieldError(), -999.0f);
  EXPECT_EQ(h.GetTimeResolution(), -999.0f);
  EXPECT_EQ(h.GetNChannels(), -1);
  EXPECT_EQ(h.GetNHist(), -1);
  // The arrays are preset over their full capacity, not just up to the histogram count, which is
  // still -1 here.
  for (int i = 0; i < NHIST; ++i) {
    EXPECT_EQ(h.GetTimeZero()[i], -1.0);
    EXPECT_EQ(h.GetPosSum()[i], -1.0);
  }
  // Sums start at 1.0 rather than 0, which keeps the division by the scaler clock sum defined
  // before any clock is set.
  EXPECT_EQ(h.GetIpSum(), 1.0);
  EXPECT_EQ(h.GetScalerClockSum(), 1.0);
  EXPECT_EQ(h.GetTdcClockSum(), 1.0);
  EXPECT_EQ(h.GetNevents(), 1.0);
  EXPECT_EQ(h.GetTdSum(), 1.0);
  EXPECT_EQ(h.GetTdCleanSum(), 1.0);
  EXPECT_EQ(h.GetTdGoodSum(), 1.0);
  EXPECT_EQ(h.GetNPosDetectors(), 0);
  // No setter ran: every line is empty, the offset 20 included.
  for (int line : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 21, 22, 23, 24, 25, 26, 27})
    EXPECT_EQ(h.GetLine(line), "") << line;
  EXPECT_EQ(h.GetRunTitle().GetString(), "");
  EXPECT_EQ(h.GetIpSumString().GetString(), "");

  TZgoStats s;
  EXPECT_STREQ(s.ClassName(), "TZgoStats");
  EXPECT_TRUE(s.IsFolder());
}

// Values are right-aligned in fixed widths, so the runs of spaces in the expected texts are part
// of the format: 15.0 takes eight places with two decimals, and its error 0.01 takes five inside
// the brackets.
TEST(ZgoRunHeader, NumberedLines)
{
  TZgoRunHeader h;
  h.SetRunTitle("LaBaCuO ZF");
  h.SetZgoSetup("Konti-4");
  h.SetRunNumber(2047);
  h.SetStartTimeString("2007-05-10 12:00:00");
  h.SetStopTimeString("2007-05-10 13:30:00");
  h.SetModeratorHV(15.0f, 0.01f);
  h.SetSampleHV(-3.25f, 0.1f);
  h.SetImpEnergy(14.1f);
  h.SetSampleTemperature(5.02f, 0.05f);
  h.SetSampleBField(100.0f, 1.5f);
  // 0.1953125 is 25/128 and thus exact as a float, so all seven printed decimals are predictable.
  h.SetTimeResolution(0.1953125f);
  h.SetNChannels(66601);
  h.SetNHist(8);
  h.SetOffsetPPCHistograms(20);
  h.SetCuts("none");
  h.SetModerator("s-N2 200nm");

  const std::vector<std::pair<int, std::string>> expected = {
      {0, "00 Title: LaBaCuO ZF"},
      {1, "01 Setup: Konti-4"},
      {2, "02 Run Number: 2047"},
      {3, "03 Run Start Time: 2007-05-10 12:00:00"},
      {4, "04 Run Stop Time: 2007-05-10 13:30:00"},
      {5, "05 Moderator HV:    15.00( 0.01)"},
      {6, "06 Sample HV:    -3.25( 0.10)"},
      {7, "07 Impl. Energy:    14.10"},
      {8, "08 Sample T:     5.02( 0.05)"},
      {9, "09 Sample B:   100.00( 1.50)"},
      {10, "10 Time Res.:  0.1953125"},
      {11, "11 N Channels:    66601"},
      {12, "12 N Histograms:      8"},
      {13, "13 Offset PPC Histograms:     20"},
      {14, "14 Cuts: none"},
      {15, "15 Moderator: s-N2 200nm"},
  };
  for (const auto& [line, text] : expected)
    EXPECT_EQ(h.GetLine(line), text) << line;

  EXPECT_EQ(h.GetRunNumber(), 2047u);
  EXPECT_EQ(h.GetModeratorHV(), 15.0f);
  // The getter gives back the stored float, not the two decimals of the text. The f suffix
  // matters, since 0.01 as a double is a different number.
  EXPECT_EQ(h.GetModeratorHVError(), 0.01f);
  EXPECT_EQ(h.GetSampleHVError(), 0.1f);
  EXPECT_EQ(h.GetSampleBFieldError(), 1.5f);
  // SetNHist(8) also sets the number of positron detectors; SetPosSum relies on that count.
  EXPECT_EQ(h.GetNPosDetectors(), 8);

  // Text getters drop the label; a ':' in the text stays.
  EXPECT_EQ(h.GetRunTitle().GetString(), "LaBaCuO ZF");
  EXPECT_EQ(h.GetZgoSetup().GetString(), "Konti-4");
  EXPECT_EQ(h.GetStartTimeString().GetString(), "2007-05-10 12:00:00");
  EXPECT_EQ(h.GetStopTimeString().GetString(), "2007-05-10 13:30:00");
  EXPECT_EQ(h.GetCuts().GetString(), "none");
  EXPECT_EQ(h.GetModerator().GetString(), "s-N2 200nm");
  // The cut has to come after the label's own colon. Cutting at the last one would leave only "A".
  h.SetRunTitle("Sample: A");
  EXPECT_EQ(h.GetLine(0), "00 Title: Sample: A");
  EXPECT_EQ(h.GetRunTitle().GetString(), "Sample: A");
  // A null title counts as empty text: the label is written, unlike the wholly empty line of a
  // title never set.
  h.SetRunTitle(nullptr);
  EXPECT_EQ(h.GetLine(0), "00 Title: ");
  EXPECT_EQ(h.GetRunTitle().GetString(), "");

  // Times are numbers only.
  h.SetStartTime(1178791200u);
  h.SetStopTime(1178796600u);
  EXPECT_EQ(h.GetStartTime(), 1178791200u);
  EXPECT_EQ(h.GetStopTime(), 1178796600u);
  EXPECT_EQ(h.GetLine(3), "03 Run Start Time: 2007-05-10 12:00:00");
}

// Both array setters copy as many values as the current count allows, at most 32, and rebuild
// their line from scratch on every call.
TEST(ZgoRunHeader, TimeZeroAndPositronSumsFollowTheCounts)
{
  // Forty values, so that the source is long enough for the count of 40 used below and the cut at
  // 32 comes from the setter.
  std::vector<double> values(40);
  for (int i = 0; i < 40; ++i)
    values[i] = 3200.5 + i;

  TZgoRunHeader h;
  h.SetTimeZero(values.data()); // fNHist is -1: nothing copied
  // With nothing to copy the label is still written, so the line is no longer empty.
  EXPECT_EQ(h.GetLine(16), "16 t0: ");
  EXPECT_EQ(h.GetTimeZero()[0], -1.0);
  h.SetPosSum(values.data()); // no detector count yet
  EXPECT_EQ(h.GetLine(27), "27 Sum Positrons       : ");
  EXPECT_EQ(h.GetPosSum()[0], -1.0);

  // One call raises both counts to 2, which is why SetPosSum below copies two values as well.
  h.SetNHist(2);
  h.SetTimeZero(values.data());
  EXPECT_EQ(h.GetLine(16), "16 t0: 3200.5   3201.5   ");
  EXPECT_EQ(h.GetTimeZero()[1], 3201.5);
  // Slots beyond the count keep their preset value.
  EXPECT_EQ(h.GetTimeZero()[2], -1.0);
  h.SetPosSum(values.data());
  EXPECT_EQ(h.GetLine(27), "27 Sum Positrons       : 3200.5   3201.5   ");

  h.SetNHist(40);
  h.SetTimeZero(values.data());
  // Last slot filled: 3200.5 + 31 = 3231.5. Values 32 to 39 are dropped.
  EXPECT_EQ(h.GetTimeZero()[31], 3231.5);
  // Built from integers plus ".5", because std::to_string on a double would print six decimals.
  // Three spaces follow every value, the last included.
  std::string line = "16 t0: ";
  for (int i = 0; i < 32; ++i)
    line += std::to_string(3200 + i) + ".5   ";
  EXPECT_EQ(h.GetLine(16), line);
  h.SetPosSum(values.data());
  EXPECT_EQ(h.GetPosSum()[31], 3231.5);

  // A null array copies nothing.
  h.SetTimeZero(nullptr);
  EXPECT_EQ(h.GetLine(16), "16 t0: ");
  // Only the line is reset by the null call; the array keeps the earlier values, so text and
  // numbers differ from here on.
  EXPECT_EQ(h.GetTimeZero()[0], 3200.5);
}

TEST(ZgoRunHeader, StatisticsLines)
{
  {
    TZgoStats s;
    s.SetScalerClockSum(100000);
    s.SetIpSum(2000);
    // The rate is sum * 0.1 / clock: 2000 * 0.1 / 100000 = 0.002. The clock must therefore be set
    // first. This getter returns the whole line, label included.
    EXPECT_EQ(s.GetIpSumString().GetString(), "20 Sum Ip             : 2000 0.002 /mAs");
    EXPECT_EQ(s.GetScalerClockSumString().GetString(), "21 Sum Clock (Scaler)  : 100000");
    // A later clock sum does not rewrite line 20.
    s.SetScalerClockSum(50000);
    EXPECT_EQ(s.GetIpSumString().GetString(), "20 Sum Ip             : 2000 0.002 /mAs");
  }
  {
    TZgoStats s;
    s.SetIpSum(2000);
    // Without a clock sum the preset 1.0 is the divisor: 2000 * 0.1 / 1 = 200.
    EXPECT_EQ(s.GetIpSumString().GetString(), "20 Sum Ip             : 2000 200 /mAs");
    s.SetScalerClockSum(0);
    s.SetIpSum(2000);
    // A zero clock drops the rate and its unit instead of dividing; the space after the sum
    // remains.
    EXPECT_EQ(s.GetIpSumString().GetString(), "20 Sum Ip             : 2000 ");
    EXPECT_EQ(s.GetIpSum(), 2000.0);
  }
  // The run header takes the statistics setters too, and GetLine reaches their lines from 20 on.
  TZgoRunHeader h;
  h.SetTdcClockSum(99999.5);
  // Sums are printed with up to 17 significant digits, enough to restore the double exactly. That
  // is why 1/3 ends in ...31 and 0.1 shows as 0.10000000000000001, while 123456789012 stays free
  // of an exponent.
  h.SetNevents(1.0 / 3.0);
  h.SetTdSum(1e20);
  h.SetTdCleanSum(123456789012.0);
  h.SetTdGoodSum(0.1);
  EXPECT_EQ(h.GetLine(22), "22 Sum Clock (TDC)     : 99999.5");
  EXPECT_EQ(h.GetLine(23), "23 Sum Slow Muon Events: 0.33333333333333331");
  EXPECT_EQ(h.GetLine(24), "24 Sum TD              : 1e+20");
  EXPECT_EQ(h.GetLine(25), "25 Sum TD_Clean        : 123456789012");
  EXPECT_EQ(h.GetLine(26), "26 Sum TD_Good         : 0.10000000000000001");
  EXPECT_EQ(h.GetTdGoodSum(), 0.1);
  h.SetNPosDetectors(3);
  EXPECT_EQ(h.GetNHist(), -1); // the count alone does not touch the header
  EXPECT_EQ(h.GetLine(12), "");
}

TEST(ZgoRunHeader, DumpTexts)
{
  {
    TZgoRunHeader h;
    // Capture must start before the dump and be ended by GetCapturedStdout before another one
    // begins, as gtest allows a single stdout capture at a time.
    testing::internal::CaptureStdout();
    h.DumpHeader();
    // No setter ran, yet the numbers appear, since the dump reads the fields and not the numbered
    // lines. With a count of -1 the t0 row has no entries.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Title:         \n"
                                                      "Setup:         \n"
                                                      "Run Number:    0000\n"
                                                      "Start Time:    \n"
                                                      "Stop Time:     \n"
                                                      "Moderator HV:    -999.00 kV\n"
                                                      "Sample HV:       -999.00 kV\n"
                                                      "Impl. Energy:    -999.00 keV\n"
                                                      "Sample T:        -999.00 K\n"
                                                      "Sample B:        -999.00 G\n"
                                                      "Time Res.:    -999.0000000 ns\n"
                                                      "N Channels:           -1\n"
                                                      "N Histograms:         -1\n"
                                                      "Offset PPC Histograms:         20\n"
                                                      "Cuts:         \n"
                                                      "Moderator:    \n"
                                                      "t0: \n");
  }
  {
    TZgoRunHeader h;
    h.SetRunTitle("Sample: A");
    h.SetZgoSetup("Konti-4");
    // Below four digits on purpose: the dump pads it with zeros to 0047, whereas DrawHeader pads
    // with blanks.
    h.SetRunNumber(47);
    h.SetStartTimeString("2007-05-10 12:00:00");
    h.SetStopTimeString("2007-05-10 13:30:00");
    h.SetModeratorHV(15.0f, 0.01f);
    h.SetSampleHV(-3.25f, 0.1f);
    h.SetImpEnergy(14.1f);
    h.SetSampleTemperature(5.02f, 0.05f);
    h.SetSampleBField(100.0f, 1.5f);
    h.SetTimeResolution(0.1953125f);
    h.SetNChannels(66601);
    h.SetNHist(2);
    // Two elements to match SetNHist(2) above; the setter knows the array's length only from that
    // count.
    const double t0[2] = {3200.5, 3201.25};
    h.SetTimeZero(t0);
    h.SetCuts("none");
    h.SetModerator("s-N2");
    testing::internal::CaptureStdout();
    h.DumpHeader();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Title:         Sample: A\n"
                                                      "Setup:         Konti-4\n"
                                                      "Run Number:    0047\n"
                                                      "Start Time:    2007-05-10 12:00:00\n"
                                                      "Stop Time:     2007-05-10 13:30:00\n"
                                                      "Moderator HV:      15.00 kV\n"
                                                      "Sample HV:         -3.25 kV\n"
                                                      "Impl. Energy:      14.10 keV\n"
                                                      "Sample T:           5.02 K\n"
                                                      "Sample B:         100.00 G\n"
                                                      "Time Res.:     0.1953125 ns\n"
                                                      "N Channels:        66601\n"
                                                      "N Histograms:          2\n"
                                                      "Offset PPC Histograms:         20\n"
                                                      "Cuts:         none\n"
                                                      "Moderator:    s-N2\n"
                                                      "t0:  3200.50  3201.25 \n");

    testing::internal::CaptureStdout();
    h.DrawHeader();
    const std::string drawn = testing::internal::GetCapturedStdout();
    // Fragments are searched for instead of comparing the full output, so the text around them is
    // left open.
    EXPECT_NE(drawn.find("\"ZGO RunHeader\""), std::string::npos);
    EXPECT_NE(drawn.find("  Title: Sample: A\n"), std::string::npos);
    EXPECT_NE(drawn.find("  Run Number:           47\n"), std::string::npos);
    EXPECT_NE(drawn.find("  t0:  3200.50  3201.25 \n"), std::string::npos);
  }
}
