// KXN-BIN writing: setters and their limits, histogram hand-over with
// packing, the consistency check, the writer's byte layout, round trips and
// write failures.
#include "KxnFixtures.h"
#include "XeLO_td_KXN_bin.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

using namespace kxnfix;

namespace
{

// Bin j of histogram m gets Count(m, j), so a test can recompute any expected bin or sum later
// without keeping the input. L = 0 gives n empty histograms, which one of the consistency cases
// relies on.
std::vector<std::vector<int>> Histos(int n, int L)
{
  std::vector<std::vector<int>> h(static_cast<size_t>(n), std::vector<int>(static_cast<size_t>(L)));
  for (int m = 0; m < n; ++m)
    for (int j = 0; j < L; ++j)
      h[m][j] = Count(m, j);
  return h;
}

// Writes the object and reads the file back.
void WriteAndRead(XeLO_td_KXN_bin& k, const std::string& fn, XeLO_td_KXN_bin& back)
{
  // ASSERT_ macros need a function returning void, and a failure here leaves only this helper: the
  // calling test goes on with whatever back holds. The two status texts are printed because a
  // refused write may have its reason in either.
  ASSERT_EQ(k.write(fn.c_str()), 0) << k.WriteStatus() << " / " << k.ConsistencyStatus();
  ASSERT_EQ(back.read(fn.c_str()), 0) << back.ReadStatus();
}

} // namespace

// Two kinds of limit are pinned here. The five short texts and the times are refused when too long
// and the old value stays; the comment is accepted with return 0 and cut.
TEST(KxnWrite, TextAndTimeSettersKeepTheirLimits)
{
  XeLO_td_KXN_bin k;
  using Setter = int (XeLO_td_KXN_bin::*)(const std::string&);
  using Getter = std::string (XeLO_td_KXN_bin::*)() const;
  // Setter and getter are paired as member pointers so that the same sequence of checks runs over
  // each of the five fields.
  const std::pair<Setter, Getter> texts[] = {
      {&XeLO_td_KXN_bin::put_sample, &XeLO_td_KXN_bin::get_sample},
      {&XeLO_td_KXN_bin::put_temp, &XeLO_td_KXN_bin::get_temp},
      {&XeLO_td_KXN_bin::put_field, &XeLO_td_KXN_bin::get_field},
      {&XeLO_td_KXN_bin::put_orient, &XeLO_td_KXN_bin::get_orient},
      {&XeLO_td_KXN_bin::put_setup, &XeLO_td_KXN_bin::get_setup},
  };
  for (const auto& t : texts) {
    // An unset field reads as ten blanks, not as an empty string. Ten is also the longest text
    // accepted below.
    EXPECT_EQ((k.*t.second)(), std::string(10, ' '));
    EXPECT_EQ((k.*t.first)("abcdefghij"), 0);
    EXPECT_EQ((k.*t.second)(), "abcdefghij");
    // Eleven characters are one too many: the call returns -1 and the ten characters stored before
    // survive.
    EXPECT_EQ((k.*t.first)("abcdefghijk"), -1);
    EXPECT_EQ((k.*t.second)(), "abcdefghij");
    // A shorter text replaces the old one whole and is not padded, so no "bcdefghij" is left
    // behind the "x".
    EXPECT_EQ((k.*t.first)("x"), 0);
    EXPECT_EQ((k.*t.second)(), "x");
  }
  // 80 characters come back as 62 although the return value is 0, so a caller cannot tell from it
  // that text was lost.
  EXPECT_EQ(k.put_comment(std::string(80, 'c')), 0);
  EXPECT_EQ(k.get_comment(), std::string(62, 'c'));

  using TimeSetter = int (XeLO_td_KXN_bin::*)(const std::vector<std::string>&);
  using TimeGetter = std::vector<std::string> (XeLO_td_KXN_bin::*)() const;
  const std::pair<TimeSetter, TimeGetter> times[] = {
      {&XeLO_td_KXN_bin::put_timeStart_vector, &XeLO_td_KXN_bin::get_timeStart_vector},
      {&XeLO_td_KXN_bin::put_timeStop_vector, &XeLO_td_KXN_bin::get_timeStop_vector},
  };
  for (const auto& t : times) {
    // The vector is date, then time. -1 means that there are not exactly two entries, -2 that the
    // date is longer than 9 characters, -3 that the time is longer than 8.
    EXPECT_EQ((k.*t.first)({"01-FEB-26", "01:02:03"}), 0);
    EXPECT_EQ((k.*t.first)({"02-FEB-26", "01:02:03", "x"}), -1);
    EXPECT_EQ((k.*t.first)({"02-FEB-26"}), -1);
    EXPECT_EQ((k.*t.first)({"02-FEB-2026", "01:02:03"}), -2);
    EXPECT_EQ((k.*t.first)({"02-FEB-26", "01:02:03."}), -3);
    // None of the refused calls may store half of its input. The -3 case matters most: its date
    // was valid, yet the old date is still there.
    EXPECT_EQ((k.*t.second)(), (std::vector<std::string>{"01-FEB-26", "01:02:03"}));
  }
}

TEST(KxnWrite, NumberAndSlotSettersKeepTheirLimits)
{
  XeLO_td_KXN_bin k;
  // Zero is refused, but 70000 is stored even though the file format cannot hold it; that limit is
  // enforced when writing.
  EXPECT_EQ(k.put_runNumber_int(0), -1);
  EXPECT_EQ(k.get_runNumber_int(), 0);
  EXPECT_EQ(k.put_runNumber_int(70000), 0);
  EXPECT_EQ(k.get_runNumber_int(), 70000);

  // histogram indices: name and last good bin need histograms, t0 and first good take any slot
  EXPECT_EQ(k.put_nameHisto("F", 0), -1);
  EXPECT_EQ(k.put_lastGood_int(0, 5), -1);
  EXPECT_EQ(k.put_firstGood_int(0, 5), 0);
  EXPECT_EQ(k.put_t0_int(31, 5), 0);
  EXPECT_EQ(k.put_t0_int(32, 5), -1);
  EXPECT_EQ(k.put_t0_int(-1, 5), -1);
  EXPECT_EQ(k.put_firstGood_int(32, 5), -1);
  EXPECT_EQ(k.put_histoNames_vector({"a"}), -1);
  // The 31 sevens overwrite the 5 set in slot 0..30 terms only; the refused vector of 32 eights
  // must leave no trace, which the check after the hand-over confirms by finding sevens.
  EXPECT_EQ(k.put_t0_vector(std::vector<int>(31, 7)), 0);
  EXPECT_EQ(k.put_t0_vector(std::vector<int>(32, 8)), -1);

  // Tag 2 is unsupported and returns -3, yet the histograms are stored, so the count is 3 from
  // here on. This is what makes the index limits below testable.
  ASSERT_EQ(k.put_histo_array_int(Histos(3, 256), 2), -3); // sets 3 histograms without packing
  // The getter returns as many entries as there are histograms, not all 32 slots. Values put in
  // before the hand-over are kept by it.
  EXPECT_EQ(k.get_t0_vector(), (std::vector<int>{7, 7, 7}));
  EXPECT_EQ(k.get_firstGood_int(0), 5);
  EXPECT_EQ(k.put_nameHisto("Forward", 2), 0);
  EXPECT_EQ(k.put_nameHisto("Forward", 3), -1);
  // Eleven characters is the longest histogram name; the 13 of "ForwardLonger" give -2 and leave
  // the slot as it was.
  EXPECT_EQ(k.put_nameHisto("ForwardLong", 1), 0);
  EXPECT_EQ(k.put_nameHisto("ForwardLonger", 1), -2);
  // Slot 0 was never named and reads as eleven blanks.
  EXPECT_EQ(k.get_histoNames_vector(), (std::vector<std::string>{std::string(11, ' '), "ForwardLong", "Forward"}));
  EXPECT_EQ(k.put_histoNames_vector({"a", "b", "c", "d"}), -1);
  // Names are stored one after the other until one is too long. "a" is already in slot 0 when
  // entry 1 fails, and "c" is never reached, so the refusal leaves a partly updated list.
  EXPECT_EQ(k.put_histoNames_vector({"a", "b123456789012", "c"}), -2);
  EXPECT_EQ(k.get_histoNames_vector(), (std::vector<std::string>{"a", "ForwardLong", "Forward"}));
  EXPECT_EQ(k.put_lastGood_int(2, 200), 0);
  EXPECT_EQ(k.put_lastGood_int(3, 200), -1);
  EXPECT_EQ(k.get_lastGood_int(2), 200);

  EXPECT_EQ(k.put_numberScaler_int(31), 0);
  EXPECT_EQ(k.put_numberScaler_int(32), -1);
  EXPECT_EQ(k.put_numberScaler_int(-1), -1);
  EXPECT_EQ(k.get_numberScaler_int(), 31);
  // The scaler count is separate from the scaler values: putting three values leaves it at 2, and
  // the getter then returns only the first two.
  EXPECT_EQ(k.put_numberScaler_int(2), 0);
  EXPECT_EQ(k.put_scalers_vector(std::vector<int>(33, 1)), -1);
  EXPECT_EQ(k.put_scalers_vector({11, 12, 13}), 0);
  EXPECT_EQ(k.get_numberScaler_int(), 2);
  EXPECT_EQ(k.get_scalers_vector(), (std::vector<long>{11, 12}));
  EXPECT_EQ(k.put_scalersNames_vector(std::vector<std::string>(33, "x")), -1);
  // Scaler names are cut to 11 characters with return 0, unlike histogram names, which are refused
  // when too long.
  EXPECT_EQ(k.put_scalersNames_vector({"Clock-with-long-name", "Veto"}), 0);
  EXPECT_EQ(k.get_scalersNames_vector(), (std::vector<std::string>{"Clock-with-", "Veto"}));

  EXPECT_EQ(k.put_numberTemperature_int(5), -1);
  EXPECT_EQ(k.put_numberTemperature_int(-1), -1);
  EXPECT_EQ(k.put_numberTemperature_int(2), 0);
  EXPECT_EQ(k.put_temperatures_vector({1, 2, 3, 4, 5}), -1);
  // As with the scalers, the count of 2 decides what is returned and the third value is not seen.
  EXPECT_EQ(k.put_temperatures_vector({1.1, 2.2, 3.3}), 0);
  EXPECT_EQ(k.put_devTemperatures_vector({0.1, 0.2, 0.3, 0.4, 0.5}), -1);
  // A vector shorter than the count is accepted; the deviation that was not given reads as 0.
  EXPECT_EQ(k.put_devTemperatures_vector({0.1}), 0);
  EXPECT_EQ(k.get_numberTemperature_int(), 2);
  // The values pass through float32, so the comparison is with 1.1f widened to double; 1.1 itself
  // would not be equal.
  EXPECT_EQ(k.get_temperatures_vector(), (std::vector<double>{1.1f, 2.2f})); // float32 storage
  EXPECT_EQ(k.get_devTemperatures_vector(), (std::vector<double>{0.1f, 0.0}));

  // The three setters take different units for one and the same width: 0.5 ns is 0.0005 us, 250 ps
  // is 0.00025 us and 0.01 us is 10 ns.
  k.put_binWidth_ns(0.5);
  EXPECT_DOUBLE_EQ(k.get_binWidth_us(), 0.0005);
  k.put_binWidth_ps(250.0);
  EXPECT_DOUBLE_EQ(k.get_binWidth_us(), 0.00025);
  k.put_binWidth_us(0.01);
  EXPECT_DOUBLE_EQ(k.get_binWidth_ns(), 10.0);
}

TEST(KxnWrite, HandOverRefusals)
{
  XeLO_td_KXN_bin k;
  EXPECT_EQ(k.put_histo_array_int({}, 0), -1);
  EXPECT_EQ(k.ConsistencyStatus(), "**ERROR** number of histograms out of range! Must be > 0 and < 32.");
  EXPECT_EQ(k.put_histo_array_int(Histos(33, 10), 0), -1);
  EXPECT_EQ(k.ConsistencyStatus(), "**ERROR** number of histograms out of range! Must be > 0 and < 32.");
  // The refusal leaves the count at 0, so no half-made set of histograms can be seen.
  EXPECT_EQ(k.get_numberHisto_int(), 0);
  auto uneven = Histos(3, 100);
  // One extra bin in the last histogram is enough, so the length comparison has to reach every
  // histogram.
  uneven[2].push_back(1);
  EXPECT_EQ(k.put_histo_array_int(uneven, 0), -2);
  EXPECT_EQ(k.ConsistencyStatus(), "**ERROR** not all histograms have the same length!");
  EXPECT_EQ(k.get_numberHisto_int(), 0);
  EXPECT_EQ(k.put_histo_array_int(Histos(2, 100), 7), -3);
  EXPECT_EQ(k.ConsistencyStatus(), "**ERROR** found unsupported tag!");

  // 32 histograms fill the slots exactly and are accepted. The error text still read afterwards
  // belongs to the earlier call, so it says something only after a failure.
  EXPECT_EQ(k.put_histo_array_int(Histos(32, 10), 0), 0);
  EXPECT_EQ(k.get_numberHisto_int(), 32);
  EXPECT_EQ(k.ConsistencyStatus(), "**ERROR** found unsupported tag!"); // success changes nothing
}

TEST(KxnWrite, PackingExamples)
{
  const std::string dir = ScratchDir("packing");
  // Input shape and tag, then the expected length after the hand-over and the packing factor e.
  // Example for 4 x 20000: 80000 bins exceed the 65536 allowed, packing by 2 gives 10000, and
  // rounding up to a multiple of 256 gives 10240. For 32 x 5000, factor 2 would still need 32 x
  // 2560 = 81920 bins; factor 3 gives 1667, rounded up to 1792, or 57344 in all. 1 x 40000 is
  // packed because one histogram may have at most 32767 bins.
  struct Case {
    int n, L, tag;
    int newLength, e;
  } cases[] = {
      {4, 20000, 0, 10240, 2}, {1, 40000, 0, 20224, 2}, {2, 1000, 0, 1024, 1},
      {1, 1001, 0, 1024, 1},   {4, 20001, 0, 10240, 2}, {3, 20001, 0, 20224, 1},
      {32, 2048, 0, 2048, 1},  {32, 5000, 0, 1792, 3},  {2, 300, 1, 512, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " x " + std::to_string(c.L) + " tag " + std::to_string(c.tag));
    XeLO_td_KXN_bin k;
    k.put_binWidth_ns(0.1953125);
    // These must be set before the hand-over, because packing converts the positions already
    // stored. All 32 slots are filled so that the last histogram has a value in each case.
    for (int i = 0; i < 32; ++i) {
      k.put_t0_int(i, 301 + i);
      k.put_firstGood_int(i, 311 + i);
    }
    ASSERT_EQ(k.put_histo_array_int(Histos(c.n, c.L), c.tag), 0);
    ASSERT_EQ(k.get_histoLength_bin(), c.newLength);
    // Last good bins need existing histograms and therefore come after the hand-over. Only their
    // acceptance is checked here.
    for (int i = 0; i < c.n; ++i)
      EXPECT_EQ(k.put_lastGood_int(i, c.L - 1 - i), 0);
    EXPECT_DOUBLE_EQ(k.get_binWidth_ns(), 0.1953125 * c.e);
    // Bin positions are divided as integers: 301 packed by 2 becomes 150, by 3 becomes 100.
    EXPECT_EQ(k.get_t0_int(0), 301 / c.e);
    const int last = c.n - 1;
    EXPECT_EQ(k.get_firstGood_int(last), (311 + last) / c.e);
    // The real t0 is a time in microseconds and keeps its precision through packing. For last = 3
    // it is 304 x 0.0001953125 = 0.059375, computed from the original bins and not from the
    // truncated position.
    EXPECT_FLOAT_EQ(static_cast<float>(k.get_t0_double(last)), static_cast<float>(0.0001953125 * (301 + last)));

    XeLO_td_KXN_bin back;
    const std::string fn = dir + "/pack.bin";
    // Writing more than 16 histograms prints a warning, which would clutter the output of the
    // 32-histogram cases.
    testing::internal::CaptureStderr();
    WriteAndRead(k, fn, back);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(back.get_histoLength_bin(), c.newLength);
    EXPECT_FLOAT_EQ(static_cast<float>(back.get_binWidth_ns()), static_cast<float>(0.1953125 * c.e));
    // Rounded up, so an incomplete last group still counts as a bin: 5000 bins packed by 3 give
    // 1667.
    const int packed = (c.L + c.e - 1) / c.e;
    // The first and the last histogram together show an offset error between histograms; with n =
    // 1 both are the same one.
    for (int m : {0, c.n - 1}) {
      int* a = back.get_histo_array_int(m);
      ASSERT_NE(a, nullptr);
      long expectedSum = 0;
      for (int p = 0; p < c.newLength; ++p) {
        long s = 0;
        // The bound c.L clips the last group: for 5000 bins and e = 3, bin 1666 sums only bins
        // 4998 and 4999. Bins from packed up to newLength are padding and have to be 0.
        for (int j = p * c.e; j < (p + 1) * c.e && j < c.L && p < packed; ++j)
          s += Count(m, j);
        expectedSum += s;
        ASSERT_EQ(a[p], s) << "histo " << m << " bin " << p;
      }
      // The getter hands over an array that the caller must free.
      delete[] a;
      if (m < 16) { // the header holds the events of 16 histograms
        EXPECT_EQ(back.get_eventsHisto_long(m), expectedSum);
      }
    }
  }
}

// The bins and event fields are 32 bits: packing that would give a larger
// bin is refused (never wrapped), an event count beyond 32 bits is written
// as the largest one with a warning (never wrapped negative).
TEST(KxnWrite, CountsBeyond32BitsAreNeverWrapped)
{
  XeLO_td_KXN_bin k;
  // 40000 bins are too long for one histogram and force packing by 2, which is what brings the two
  // neighbours together.
  std::vector<std::vector<int>> h(1, std::vector<int>(40000, 1));
  h[0][2] = 2147483647; // packed by 2 with its neighbour 1
  EXPECT_EQ(k.put_histo_array_int(h, 0), -5);
  EXPECT_EQ(k.ConsistencyStatus(),
            "**ERROR** packing by 2 gives 2147483648 counts in bin 1 of histogram 0, more than a 32-bit bin holds!");
  // The refusal does not leave a data set that would pass the check and could be written.
  EXPECT_FALSE(k.CheckDataConsistency(0));

  XeLO_td_KXN_bin big;
  // Each bin fits by itself, so the hand-over succeeds; only the sums overflow. Histogram 0 has
  // 2147483647 + 5 = 2147483652 events and both together have 4294967299.
  ASSERT_EQ(big.put_histo_array_int({{2147483647, 5, 0, 0}, {2147483647, 0, 0, 0}}, 0), 0);
  const std::string dir = ScratchDir("events");
  XeLO_td_KXN_bin back;
  testing::internal::CaptureStderr();
  WriteAndRead(big, dir + "/events.bin", back);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("**WARNING** the number of events of histogram 0 (2147483652) does not fit the 32-bit field "
                     "of the KXN-BIN header: 2147483647 is written."),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("**WARNING** the total number of events (4294967299) does not fit"), std::string::npos) << err;
  EXPECT_EQ(back.get_eventsHisto_long(0), 2147483647);
  EXPECT_EQ(back.get_eventsHisto_long(1), 2147483647);
  EXPECT_EQ(back.get_totalEvents_long(), 2147483647);
  // Limiting the event fields must not touch the counts themselves.
  EXPECT_EQ(back.get_histo_int(0, 0), 2147483647);
}

// With 32513 bins packed by 2, the last bin has no partner. Reading one bin further would run past
// the end of the histogram.
TEST(KxnWrite, OddLengthPacksItsLastBinAlone)
{
  XeLO_td_KXN_bin k;
  std::vector<std::vector<int>> h(2, std::vector<int>(32513, 1));
  // Histogram 1 holds 2 where histogram 0 holds 1, so a count that slips across the border changes
  // a sum: bin 16256 of histogram 0 would be 9 instead of 7.
  h[1] = std::vector<int>(32513, 2);
  h[0][32512] = 7;
  ASSERT_EQ(k.put_histo_array_int(h, 0), 0); // m = 32512, e = 2
  ASSERT_EQ(k.get_histoLength_bin(), 16384);
  const std::string dir = ScratchDir("odd");
  XeLO_td_KXN_bin back;
  WriteAndRead(k, dir + "/odd.bin", back);
  EXPECT_EQ(back.get_histo_int(0, 16255), 2);
  EXPECT_EQ(back.get_histo_int(0, 16256), 7); // bin 32512 alone
  EXPECT_EQ(back.get_histo_int(0, 16257), 0);
  EXPECT_EQ(back.get_histo_int(1, 16255), 4); // no bin of histogram 0 added in
  EXPECT_EQ(back.get_histo_int(1, 16256), 2);
  EXPECT_EQ(back.get_histo_int(1, 16383), 0);
}

TEST(KxnWrite, HandOverWithoutPacking)
{
  XeLO_td_KXN_bin k;
  k.put_binWidth_us(0.001);
  k.put_t0_int(0, 400);
  k.put_t0_int(1, 100);
  k.put_firstGood_int(0, 600);
  k.put_firstGood_int(1, 110);
  // This first hand-over only creates the histograms, since the last good bins cannot be set
  // without them.
  ASSERT_EQ(k.put_histo_array_int(Histos(2, 300), 0), 0);
  k.put_lastGood_int(0, 900);
  k.put_lastGood_int(1, 200);
  ASSERT_EQ(k.put_histo_array_int(Histos(2, 300), 1), 0);
  EXPECT_EQ(k.get_histoLength_bin(), 512);
  EXPECT_EQ(k.get_t0_vector(), (std::vector<int>{400, 100})); // 400 is not above 512
  // 513 is the first position above the new length of 512. A t0 or first good bin out of range is
  // set to 0, while a last good bin is moved to the last bin, 511.
  k.put_t0_int(0, 513);
  ASSERT_EQ(k.put_histo_array_int(Histos(2, 300), 1), 0);
  EXPECT_EQ(k.get_t0_vector(), (std::vector<int>{0, 100}));
  EXPECT_EQ(k.get_firstGood_vector(), (std::vector<int>{0, 110}));
  EXPECT_EQ(k.get_lastGood_vector(), (std::vector<int>{511, 200}));
  // Histogram 1 keeps t0 bin 100, and 100 x 0.001 us is 0.1 us, held as float32. The width is
  // unchanged because tag 1 rounded the length up without packing.
  EXPECT_DOUBLE_EQ(k.get_t0_double(1), static_cast<float>(0.1));
  EXPECT_DOUBLE_EQ(k.get_binWidth_us(), 0.001);
  EXPECT_TRUE(k.CheckDataConsistency(1));
}

TEST(KxnWrite, ConsistencyCheckTexts)
{
  const std::string dir = ScratchDir("consistency");
  XeLO_td_KXN_bin k;
  EXPECT_FALSE(k.CheckDataConsistency(0));
  EXPECT_EQ(k.ConsistencyStatus(), "**ERROR** number histograms is zero or less!");

  // a header announcing 40 histograms is refused by the reader, its count stays
  Bytes b = KxnBin(3, 300);
  // Offset 30 is the histogram count in the header. After the failed read the object reports 40
  // while it has 32 slots, so a getter that trusted the count would run past them.
  b.I16(30, 40);
  const std::string fn40 = WriteFile(dir + "/h40.bin", b);
  ASSERT_EQ(k.read(fn40.c_str()), 5);
  EXPECT_EQ(k.get_numberHisto_int(), 40);
  // the per-histogram getters stay inside the 32 slots
  EXPECT_EQ(k.get_t0_vector().size(), 32u);
  EXPECT_EQ(k.get_histoNames_vector().size(), 32u);
  EXPECT_EQ(k.get_t0_int(35), -1);
  EXPECT_EQ(k.get_lastGood_int(32), -1);
  EXPECT_TRUE(k.get_histo_goodBins_vector(35, 1).empty());
  EXPECT_EQ(k.put_histoNames_vector(std::vector<std::string>(33, "x")), -1);
  EXPECT_EQ(k.put_lastGood_int(33, 1), -1);
  EXPECT_FALSE(k.CheckDataConsistency(0));
  EXPECT_EQ(k.ConsistencyStatus(),
            "**ERROR** number of histograms requested: 40, which is larger than the possible maximum of 32.");

  // multiple histograms per record: count and length stay, no histograms
  b = KxnBin(3, 300);
  // Offset 134 is the number of histograms per record; the writer puts 1 there.
  b.I16(134, 2);
  const std::string fnMulti = WriteFile(dir + "/multi.bin", b);
  testing::internal::CaptureStdout();
  ASSERT_EQ(k.read(fnMulti.c_str()), 4);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(k.CheckDataConsistency(0));
  EXPECT_EQ(k.ConsistencyStatus(), "**ERROR** no histograms present!");

  const std::string fn300 = WriteFile(dir + "/h300.bin", KxnBin(3, 300));
  ASSERT_EQ(k.read(fn300.c_str()), 0);
  // The argument selects the rule: 0 accepts 300 bins, while 1 also requires a multiple of 256.
  // Each call replaces the status text.
  EXPECT_TRUE(k.CheckDataConsistency(0));
  EXPECT_EQ(k.ConsistencyStatus(), "SUCCESS");
  EXPECT_FALSE(k.CheckDataConsistency(1));
  EXPECT_EQ(k.ConsistencyStatus(), "**ERROR** histogram length is not a multiple of 256!");

  XeLO_td_KXN_bin e;
  // The hand-over accepts two empty histograms, so an empty data set is caught only by the
  // consistency check.
  ASSERT_EQ(e.put_histo_array_int(Histos(2, 0), 0), 0);
  EXPECT_FALSE(e.CheckDataConsistency(0));
  EXPECT_EQ(e.ConsistencyStatus(), "**ERROR** histogram length is zero or less!");
  // An unsupported tag is the way to get lengths that tag 0 would have packed away; otherwise the
  // two size errors below could not be reached.
  ASSERT_EQ(e.put_histo_array_int(Histos(1, 40000), 2), -3); // the length stays unpacked
  EXPECT_FALSE(e.CheckDataConsistency(0));
  EXPECT_EQ(e.ConsistencyStatus(), "**ERROR** histogram length is too large (maximum being 32767)!");
  // 30000 bins pass the limit of 32767 for one histogram, so the check gets as far as the product,
  // 3 x 30000 = 90000.
  ASSERT_EQ(e.put_histo_array_int(Histos(3, 30000), 2), -3);
  EXPECT_FALSE(e.CheckDataConsistency(0));
  EXPECT_EQ(e.ConsistencyStatus(), "**ERROR** number_histo * length_histo > 65536!");
  // The writer runs the check first and returns 4 before it opens the file, so no empty or partial
  // file appears.
  EXPECT_EQ(e.writebin((dir + "/bad.bin").c_str()), 4);
  EXPECT_EQ(e.WriteStatus(), "ERROR Given data set is incompatible with the KXN-BIN format!");
  EXPECT_FALSE(std::filesystem::exists(dir + "/bad.bin"));
}

TEST(KxnWrite, RunNumberBeyondTheFormatIsRefused)
{
  const std::string dir = ScratchDir("runnumber");
  XeLO_td_KXN_bin k;
  ASSERT_EQ(k.put_histo_array_int(Histos(1, 256), 0), 0);
  // 32768 is the first value beyond a signed 16-bit field. The others show both ways of wrapping:
  // 40000 would become -25536, and 70000 would become the plausible 4464.
  for (int run : {70000, 40000, 32768}) {
    SCOPED_TRACE(run);
    ASSERT_EQ(k.put_runNumber_int(run), 0);
    EXPECT_EQ(k.get_runNumber_int(), run); // stored whole
    const std::string fn = dir + "/run.bin";
    EXPECT_EQ(k.write(fn.c_str()), 4);
    EXPECT_EQ(k.WriteStatus(), "ERROR Given data set is incompatible with the KXN-BIN format!");
    EXPECT_EQ(k.ConsistencyStatus(), "**ERROR** run number " + std::to_string(run) +
                                         " does not fit into the KXN-BIN format (maximum being 32767)!");
    EXPECT_FALSE(k.writingOK());
    EXPECT_FALSE(std::filesystem::exists(fn));
  }
  // The largest run number that fits, written with the same object after the refusals, shows that
  // a failed write does not block a later one.
  ASSERT_EQ(k.put_runNumber_int(32767), 0);
  XeLO_td_KXN_bin back;
  WriteAndRead(k, dir + "/run.bin", back);
  EXPECT_EQ(back.get_runNumber_int(), 32767);
}

TEST(KxnWrite, WriteByExtension)
{
  const std::string dir = ScratchDir("extension");
  XeLO_td_KXN_bin k;
  ASSERT_EQ(k.put_histo_array_int(Histos(1, 256), 0), 0);
  // The extension is compared with its case, so ".BIN" is as unknown as ".dat" and gives 2. A name
  // without a dot gives 1.
  EXPECT_EQ(k.write((dir + "/x.BIN").c_str()), 2);
  EXPECT_EQ(k.write((dir + "/x.dat").c_str()), 2);
  EXPECT_FALSE(std::filesystem::exists(dir + "/x.BIN"));
  EXPECT_EQ(k.write("nodot"), 1);
  EXPECT_FALSE(k.writingOK());

  // RQV files cannot be written: the failure is reported
  testing::internal::CaptureStderr();
  EXPECT_NE(k.write((dir + "/x.rqv").c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nXeLO_td_KXN_bin::writerqv - not yet implemented\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/x.rqv"));
  EXPECT_FALSE(k.writingOK());
  EXPECT_EQ(k.WriteStatus(), "ERROR Writing RQV files is not implemented!");
  testing::internal::CaptureStderr();
  EXPECT_EQ(k.writerqv((dir + "/y.rqv").c_str()), 3);
  testing::internal::GetCapturedStderr();

  // A successful write clears the failure state left by the calls above.
  EXPECT_EQ(k.write((dir + "/x.bin").c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(dir + "/x.bin"));
  EXPECT_TRUE(k.writingOK());
  EXPECT_EQ(k.WriteStatus(), "SUCCESS");
}

TEST(KxnWrite, WriteFailuresAreReported)
{
  XeLO_td_KXN_bin k;
  ASSERT_EQ(k.put_histo_array_int(Histos(2, 5000), 0), 0);
  const std::string noDir = ScratchDir("fail") + "/missing/dir/x.bin";
  EXPECT_EQ(k.writebin(noDir.c_str()), 1);
  EXPECT_EQ(k.WriteStatus(), "ERROR Open " + noDir + " failed!");
  EXPECT_FALSE(k.writingOK());
  // a device is no output: refused before anything is written
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_EQ(k.writebin("/dev/full"), 1);
    EXPECT_EQ(k.WriteStatus(), "ERROR Open /dev/full failed!");
    EXPECT_FALSE(k.writingOK());
  }
  // a disk that fills while the file is written (a file size limit, in a
  // child): the old file stays
  const std::string full = ScratchDir("fail") + "/full.bin";
  // The temporary stream is closed at the end of the statement, so "old" is on disk before the
  // fork.
  std::ofstream(full) << "old";
  // The child lowers the hard limit too, which an unprivileged process cannot raise again; in the
  // test process it would affect every later test.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // By default SIGXFSZ ends the process. Ignored, it lets the write call fail with an error,
    // which the writer can then report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    const int status = k.writebin(full.c_str());
    // A failed expectation in the child would not reach the parent, so the result travels as exit
    // code. _exit also skips the exit handlers and buffers copied from the test process.
    _exit(status == 1 && k.WriteStatus() == "ERROR Writing " + full + " failed!" && !k.writingOK() ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::ifstream in(full);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "old");
}

// Each field is checked at its byte offset in the file, independently of the reader; a mistake
// made alike in reader and writer would pass the round-trip tests.
TEST(KxnWrite, HeaderLayoutOfTheWrittenFile)
{
  const std::string dir = ScratchDir("layout");
  XeLO_td_KXN_bin k;
  k.put_runNumber_int(1234);
  k.put_sample("MnSi");
  k.put_temp("4.2K");
  k.put_field("0.2T");
  k.put_orient("110");
  k.put_setup("LTF");
  k.put_comment("layout test");
  k.put_timeStart_vector({"03-MAR-26", "07:08:09"});
  k.put_timeStop_vector({"04-MAR-26", "10:11:12"});
  k.put_binWidth_ns(0.5);
  k.put_numberTemperature_int(2);
  k.put_temperatures_vector({4.2, 4.3});
  k.put_devTemperatures_vector({0.01, 0.02});
  // 20 of the 32 values count as set. The checks below look for the 18 that have a place in the
  // header.
  k.put_numberScaler_int(20);
  std::vector<int> sv(32);
  std::vector<std::string> sn(32);
  for (int s = 0; s < 32; ++s) {
    sv[s] = 100 + s;
    sn[s] = "Sc" + std::to_string(s) + "xyz";
  }
  k.put_scalers_vector(sv);
  k.put_scalersNames_vector(sn);
  k.put_t0_int(0, 50);
  k.put_firstGood_int(0, 60);
  // t0 and first good bin are set before this call, last good bin and name after it, because those
  // two need a histogram. 5000 bins become 5120 without packing.
  ASSERT_EQ(k.put_histo_array_int(Histos(1, 5000), 0), 0);
  k.put_lastGood_int(0, 4999);
  k.put_nameHisto("Forward", 0);
  const std::string fn = dir + "/layout.bin";
  ASSERT_EQ(k.writebin(fn.c_str()), 0);

  const Bytes f = ReadFile(fn);
  // 5120 bins need two records of 4096 bins with 4 bytes each, after a header of 1024 bytes.
  ASSERT_EQ(f.d.size(), 1024u + 2u * 4096u * 4u); // r = 2
  EXPECT_EQ(f.GetText(0, 2), "1N");
  EXPECT_EQ(f.GetI16(2), -1);
  EXPECT_EQ(f.GetI16(6), 1234);
  EXPECT_EQ(f.GetI16(28), 5120);
  EXPECT_EQ(f.GetI16(30), 1);
  EXPECT_EQ(f.GetI16(128), 2);
  EXPECT_EQ(f.GetI16(130), 4096);
  EXPECT_EQ(f.GetI16(132), 2);
  EXPECT_EQ(f.GetI16(134), 1);
  // Unused characters are zero bytes, not blanks. The explicit length keeps those zeros in the
  // expected string.
  EXPECT_EQ(f.GetText(138, 10), std::string("MnSi\0\0\0\0\0\0", 10));
  EXPECT_EQ(f.GetText(178, 3), "LTF");
  EXPECT_EQ(f.GetText(218, 9), "03-MAR-26");
  EXPECT_EQ(f.GetText(227, 9), "04-MAR-26");
  EXPECT_EQ(f.GetText(236, 16), "07:08:0910:11:12");
  long sum = 0;
  for (int j = 0; j < 5000; ++j)
    sum += Count(0, j);
  // Event counts start at 296 with 4 bytes each, so 16 of them end just before 360, where the
  // scalers begin.
  EXPECT_EQ(f.GetI32(296), sum);
  EXPECT_EQ(f.GetI32(300), 0);
  EXPECT_EQ(f.GetI32(424), sum);
  // s counts from 1 while the vectors count from 0: scaler 7 has the value 106 and is at 360,
  // scaler 18 has 117 and is at 404. Scalers 1 to 6 are apart from these, at 670.
  for (int s = 7; s <= 18; ++s)
    EXPECT_EQ(f.GetI32(360 + 4 * (s - 7)), 100 + s - 1) << s;
  // Names are cut to four characters: "Sc6xyz" becomes "Sc6x", while "Sc10xyz" becomes "Sc10" and
  // has no room for the x.
  for (int s = 7; s <= 18; ++s)
    EXPECT_EQ(f.GetText(554 + 4 * (s - 7), 4),
              "Sc" + std::to_string(s - 1).substr(0, 2) + std::string(s - 1 < 10 ? "x" : ""))
        << s;
  for (int s = 1; s <= 6; ++s) {
    EXPECT_EQ(f.GetI32(670 + 4 * (s - 1)), 100 + s - 1);
    EXPECT_EQ(f.GetText(924 + 4 * (s - 1), 4), "Sc" + std::to_string(s - 1) + "x");
  }
  // t0, first good and last good bins each have 16 slots of 2 bytes, hence the steps of 32 bytes
  // from 458 to 490 and 522.
  EXPECT_EQ(f.GetI16(458), 50);
  EXPECT_EQ(f.GetI16(490), 60);
  EXPECT_EQ(f.GetI16(522), 4999);
  EXPECT_EQ(f.GetI32(712), 2);
  float t;
  // The float is copied out byte by byte because header fields need not be aligned; offset 742
  // below is not a multiple of 4.
  std::memcpy(&t, f.d.data() + 720, 4);
  EXPECT_FLOAT_EQ(t, 4.3f);
  std::memcpy(&t, f.d.data() + 742, 4);
  EXPECT_FLOAT_EQ(t, 0.02f);
  EXPECT_EQ(f.GetI32(724), 0); // only the stored temperatures
  EXPECT_EQ(f.GetText(860, 11), "layout test");
  // Only four characters of a histogram name reach the file.
  EXPECT_EQ(f.GetText(948, 4), "Forw");
  EXPECT_EQ(f.GetI32(952), 0);
  std::memcpy(&t, f.d.data() + 1012, 4);
  EXPECT_FLOAT_EQ(t, 0.0005f);
  // the real t0 slots and the fields the writer does not fill stay 0
  for (size_t at : {4u,   5u,   8u,   27u,  32u,  127u, 136u, 188u, 217u, 252u, 295u,  408u, 428u,
                    457u, 602u, 694u, 732u, 754u, 792u, 855u, 856u, 922u, 923u, 1016u, 1023u})
    EXPECT_EQ(f.d[at], 0) << at;

  // records: bin j is word j mod 4096 of record j / 4096; the rest of the last record is 0
  for (int j : {0, 4095, 4096, 4999})
    EXPECT_EQ(f.GetI32(1024 + 4 * static_cast<size_t>(j)), Count(0, j)) << j;
  for (int w : {5000, 5120, 8191})
    EXPECT_EQ(f.GetI32(1024 + 4 * static_cast<size_t>(w)), 0) << w;
}

TEST(KxnWrite, WriteThenReadReproducesHeaderAndHistograms)
{
  const std::string dir = ScratchDir("roundtrip");
  XeLO_td_KXN_bin k;
  k.put_runNumber_int(2916);
  k.put_sample("La2CuO4");
  k.put_temp("10.0K");
  k.put_field("ZF");
  k.put_orient("ab-plane");
  k.put_setup("GPD");
  k.put_comment("round trip");
  k.put_timeStart_vector({"11-NOV-25", "11:11:11"});
  k.put_timeStop_vector({"12-NOV-25", "12:12:12"});
  k.put_binWidth_ns(0.1953125);
  k.put_numberTemperature_int(1);
  k.put_temperatures_vector({10.01});
  k.put_devTemperatures_vector({0.03});
  // Set before the hand-over, as these slots exist without histograms. With 4 x 2048 bins nothing
  // is packed, so they come back unchanged.
  for (int i = 0; i < 4; ++i) {
    k.put_t0_int(i, 100 + i);
    k.put_firstGood_int(i, 110 + i);
  }
  const auto h = Histos(4, 2000);
  ASSERT_EQ(k.put_histo_array_int(h, 0), 0);
  for (int i = 0; i < 4; ++i)
    k.put_lastGood_int(i, 1990 - i);
  // Four letters each, since longer names would be cut in the file and the comparison below would
  // fail.
  k.put_histoNames_vector({"Forw", "Back", "Left", "Righ"});

  XeLO_td_KXN_bin back;
  WriteAndRead(k, dir + "/rt.bin", back);
  EXPECT_EQ(back.get_runNumber_int(), 2916);
  EXPECT_EQ(back.get_sample(), "La2CuO4");
  EXPECT_EQ(back.get_temp(), "10.0K");
  EXPECT_EQ(back.get_field(), "ZF");
  EXPECT_EQ(back.get_orient(), "ab-plane");
  EXPECT_EQ(back.get_setup(), "GPD");
  EXPECT_EQ(back.get_comment(), "round trip");
  EXPECT_EQ(back.get_timeStart_vector(), k.get_timeStart_vector());
  EXPECT_EQ(back.get_timeStop_vector(), k.get_timeStop_vector());
  EXPECT_FLOAT_EQ(static_cast<float>(back.get_binWidth_us()), 0.0001953125f); // float32 in the file
  EXPECT_EQ(back.get_numberHisto_int(), 4);
  EXPECT_EQ(back.get_histoLength_bin(), 2048);
  EXPECT_EQ(back.get_histoNames_vector(), k.get_histoNames_vector());
  EXPECT_EQ(back.get_t0_vector(), k.get_t0_vector());
  EXPECT_EQ(back.get_firstGood_vector(), k.get_firstGood_vector());
  EXPECT_EQ(back.get_lastGood_vector(), k.get_lastGood_vector());
  EXPECT_FLOAT_EQ(static_cast<float>(back.get_temperatures_vector()[0]), 10.01f);
  EXPECT_FLOAT_EQ(static_cast<float>(back.get_devTemperatures_vector()[0]), 0.03f);
  long total = 0;
  for (int m = 0; m < 4; ++m) {
    long sum = 0;
    for (int j = 0; j < 2048; ++j) {
      // The hand-over extended 2000 bins to 2048, and the added bins are 0.
      const int expected = j < 2000 ? h[m][j] : 0;
      ASSERT_EQ(back.get_histo_int(m, j), expected);
      sum += expected;
    }
    EXPECT_EQ(back.get_eventsHisto_long(m), sum);
    total += sum;
  }
  EXPECT_EQ(back.get_totalEvents_long(), total);
}

TEST(KxnWrite, FacilityFileSurvivesRewriting)
{
  const std::string dir = ScratchDir("rewrite");
  XeLO_td_KXN_bin k;
  ASSERT_EQ(k.read((std::string(XELO_TEST_DATA_DIR) + "/kxn/run_3526.bin").c_str()), 0);
  XeLO_td_KXN_bin back;
  WriteAndRead(k, dir + "/run_3526_copy.bin", back);
  EXPECT_EQ(back.get_runNumber_int(), 3526);
  EXPECT_EQ(back.get_sample(), k.get_sample());
  EXPECT_EQ(back.get_comment(), k.get_comment());
  EXPECT_EQ(back.get_timeStart_vector(), k.get_timeStart_vector());
  EXPECT_EQ(back.get_histoNames_vector(), k.get_histoNames_vector());
  EXPECT_EQ(back.get_t0_vector(), k.get_t0_vector());
  EXPECT_EQ(back.get_firstGood_vector(), k.get_firstGood_vector());
  EXPECT_EQ(back.get_lastGood_vector(), k.get_lastGood_vector());
  // Exact equality holds although this is a floating-point value: it came from a float32 in the
  // first file and goes back into one without loss.
  EXPECT_EQ(back.get_binWidth_ns(), k.get_binWidth_ns());
  EXPECT_EQ(back.get_temperatures_vector(), k.get_temperatures_vector());
  EXPECT_EQ(back.get_scalers_vector(), k.get_scalers_vector());
  ASSERT_EQ(back.get_histoLength_bin(), 10240);
  for (int m = 0; m < 5; ++m)
    for (int j = 0; j < 10240; ++j)
      ASSERT_EQ(back.get_histo_int(m, j), k.get_histo_int(m, j)) << m << " " << j;
  EXPECT_EQ(back.get_eventsHisto_vector(),
            (std::vector<long>{10843880, 14241727, 24339411, 21498010, 1878039})); // the bin sums
}

TEST(KxnWrite, MoreThanSixteenHistogramsKeepTheOtherHeaderFields)
{
  const std::string dir = ScratchDir("h20");
  XeLO_td_KXN_bin k;
  k.put_numberScaler_int(18);
  std::vector<int> sv(18);
  for (int s = 0; s < 18; ++s)
    sv[s] = 900 + s;
  k.put_scalers_vector(sv);
  for (int i = 0; i < 20; ++i)
    k.put_t0_int(i, 5 + i);
  // 20 x 3072 = 61440 stays within 65536, so there is no packing and the t0 values stay as set.
  ASSERT_EQ(k.put_histo_array_int(Histos(20, 3000), 0), 0); // m = 3072
  ASSERT_EQ(k.get_histoLength_bin(), 3072);
  testing::internal::CaptureStderr();
  const std::string fn = dir + "/h20.bin";
  ASSERT_EQ(k.writebin(fn.c_str()), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("are not written"), std::string::npos);
  const Bytes f = ReadFile(fn);
  // The count of a 17th histogram would land at 296 + 4 x 16 = 360, on scaler 7. In the same way
  // its t0 would land at 458 + 2 x 16 = 490.
  EXPECT_EQ(f.GetI32(360), 906); // scaler 7 not overwritten by histogram 17's events
  EXPECT_EQ(f.GetI16(490), 0);   // first good slot 0, not t0 of histogram 17
  XeLO_td_KXN_bin back;
  ASSERT_EQ(back.read(fn.c_str()), 0);
  EXPECT_EQ(back.get_numberHisto_int(), 20);
  // The counts of all 20 histograms are in the file; only their header entries stop at 16. So t0
  // of slot 15 is read back as 20, but slot 16 loses its 21 and reads 0.
  EXPECT_EQ(back.get_histo_int(19, 2999), Count(19, 2999));
  EXPECT_EQ(back.get_t0_int(15), 20);
  EXPECT_EQ(back.get_t0_int(16), 0);
  EXPECT_EQ(back.get_scalers_vector()[6], 906);
}

// A written file replaces the old one whole: its mode and a link to it are
// kept, and a write that fails on the way leaves the old file as it was.
TEST(KxnWrite, RewriteKeepsModeLinkAndOldFileOnFailure)
{
  const std::string dir = ScratchDir("rewrite_kept");
  XeLO_td_KXN_bin k;
  ASSERT_EQ(k.put_histo_array_int(Histos(2, 5000), 0), 0);
  const std::string file = dir + "/run.bin";
  std::ofstream(file) << "old";
  // A mode other than the usual default for new files, so that a replacement created without
  // copying the mode would be noticed.
  chmod(file.c_str(), 0640);
  // create_symlink fails if the name exists, and a link may be left from an earlier run.
  std::filesystem::remove(dir + "/link.bin");
  std::filesystem::create_symlink("run.bin", dir + "/link.bin");
  // Writing goes through the link: the file it points to is replaced, while the link must stay a
  // link.
  ASSERT_EQ(k.writebin((dir + "/link.bin").c_str()), 0) << k.WriteStatus();
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link.bin"));
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Two histograms of 5000 counts with 4 bytes each are 40000 bytes before header and padding, so
  // "old" has really been replaced.
  EXPECT_GT(st.st_size, 40000);

  std::ofstream(file, std::ios::trunc) << "old";
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  // Only the soft limit is lowered, so this process can raise it again without a child.
  small.rlim_cur = 4096; // below the size of the file
  std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int rc = k.writebin(file.c_str());
  // The limit is restored before anything is checked, so that output from a failing check is not
  // itself cut off by it.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(rc, 1);
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "old");
  size_t entries = 0;
  // Temporary files are recognised by a leading dot; the iterator leaves out "." and ".." by
  // itself.
  for (const auto& e : std::filesystem::directory_iterator(dir))
    entries += e.path().filename().string()[0] == '.';
  EXPECT_EQ(entries, 0u); // no temporary file left
}
