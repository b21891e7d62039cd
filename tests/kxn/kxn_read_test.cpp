// KXN-BIN reading: format detection, read codes and their texts, header
// fields, bin widths, and refusal of corrupt or truncated files.
#include "KxnFixtures.h"
#include "XeLO_td_KXN_bin.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kxnfix;

namespace
{

// Feeds the reader generated files with single fields changed or bytes cut off and compares return
// code, status text and the state left behind; a recorded measurement file serves as a check
// against real data. The refusal tests are tables: each entry changes a fresh valid file, which is
// then written and read by a new object. Codes 3 and 6 also reset the file name to "?", while 1,
// 2, 4 and 5 keep it. After a refusal no counts may be readable. The remaining tests compare
// header fields and counts with the values the builder stored.
struct CodeCase {
  const char* name;
  // Gets a valid file of 3 histograms with 500 bins and changes it in place; doing nothing leaves
  // the valid case.
  std::function<void(Bytes&)> mutate;
  bool viaRead; // read() or readbin()
  int code;
  std::string status; // "@" stands for the file name
  bool cleared;       // file name "?" afterwards
};

// Replaces the first "@" only; a text without one comes back unchanged.
std::string Subst(std::string s, const std::string& fn)
{
  const size_t at = s.find('@');
  if (at != std::string::npos)
    s.replace(at, 1, fn);
  return s;
}

} // namespace

TEST(KxnRead, EveryCodeWithItsStatusText)
{
  const std::string dir = ScratchDir("codes");
  // The header needs its full 1024 bytes, so 1023 already give code 1. The data must be complete
  // to the last padding byte: "short_data" loses one byte behind the last bin and is still refused
  // with code 6.
  const std::vector<CodeCase> cases = {
      {"ok_read", [](Bytes&) {}, true, 0, "SUCCESS", false},
      {"ok_readbin", [](Bytes&) {}, false, 0, "SUCCESS", false},
      {"short_2", [](Bytes& b) { b.d.resize(1); }, true, 1, "ERROR Reading @ header failed!", false},
      {"empty", [](Bytes& b) { b.d.clear(); }, true, 1, "ERROR Reading @ header failed!", false},
      {"short_hdr", [](Bytes& b) { b.d.resize(1023); }, true, 1, "ERROR Reading @ header failed!", false},
      {"short_hdr_bin", [](Bytes& b) { b.d.resize(600); }, false, 1, "ERROR Reading @ header failed!", false},
      {"id_2N", [](Bytes& b) { b.Text(0, "2N"); }, true, 2, "ERROR Unknown file format in @!", false},
      {"id_2N_bin", [](Bytes& b) { b.Text(0, "2N"); }, false, 2, "ERROR Unknown file format in @!", false},
      {"id_XY", [](Bytes& b) { b.Text(0, "XY"); }, true, 2, "ERROR Unknown file format in @!", false},
      {"neg_length", [](Bytes& b) { b.I16(28, -5); }, true, 3, "ERROR Allocating histo[] failed!", true},
      {"two_per_record", [](Bytes& b) { b.I16(134, 2); }, true, 4,
       "ERROR Algorithm to read multiple histograms in one block - necessary to read @ - is not implemented!", false},
      {"zero_histos", [](Bytes& b) { b.I16(30, 0); }, true, 5, "ERROR Less than 1 histogram in @", false},
      {"neg_histos", [](Bytes& b) { b.I16(30, -3); }, true, 5, "ERROR Less than 1 histogram in @", false},
      {"short_data", [](Bytes& b) { b.d.pop_back(); }, true, 6, "ERROR Reading data in @ failed!", true},
      {"no_data", [](Bytes& b) { b.d.resize(1024); }, false, 6, "ERROR Reading data in @ failed!", true},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = KxnBin(3, 500);
    c.mutate(b);
    const std::string fn = WriteFile(dir + "/" + c.name + ".bin", b);
    XeLO_td_KXN_bin k;
    // Standard output is captured because code 4 also prints a message there, and the other cases
    // must print nothing.
    testing::internal::CaptureStdout();
    const int code = c.viaRead ? k.read(fn.c_str()) : k.readbin(fn.c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(k.ReadStatus(), Subst(c.status, fn));
    EXPECT_EQ(k.readingOK(), c.code == 0);
    EXPECT_EQ(k.Filename(), c.cleared ? std::string("?") : fn);
    if (c.code != 0) {
      EXPECT_EQ(k.get_histo_array_int(0), nullptr);
    }
    if (c.code == 4)
      EXPECT_EQ(out, "ERROR number of histograms/record not equals 1! Required algorithm is not implemented!\n");
    else
      EXPECT_EQ(out, "");
  }

  // A missing file shares code 1 with a short header; the status text is what tells them apart.
  XeLO_td_KXN_bin k;
  const std::string missing = dir + "/does_not_exist.bin";
  EXPECT_EQ(k.read(missing.c_str()), 1);
  EXPECT_EQ(k.ReadStatus(), "ERROR Open " + missing + " failed!");
  EXPECT_EQ(k.readbin(missing.c_str()), 1);
  EXPECT_EQ(k.ReadStatus(), "ERROR Open " + missing + " failed!");
}

TEST(KxnRead, IdentifierOneXIsAnnouncedAndReadAsOneN)
{
  const std::string dir = ScratchDir("onex");
  Bytes b = KxnBin(2, 100);
  b.Text(0, "1X");
  const std::string fn = WriteFile(dir + "/onex.bin", b);

  XeLO_td_KXN_bin k;
  // read() announces the change of identifier on standard output; readbin(), called further down
  // on the same file, accepts it silently.
  testing::internal::CaptureStdout();
  EXPECT_EQ(k.read(fn.c_str()), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "**WARNING** found '1X'. Will change it to '1N'\n");
  EXPECT_EQ(k.get_histo_int(1, 99), Count(1, 99));

  testing::internal::CaptureStdout();
  // The summary shows the replaced identifier, not the one in the file.
  k.Show();
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Format Identifier is 1N\n"), std::string::npos);

  XeLO_td_KXN_bin direct;
  testing::internal::CaptureStdout();
  EXPECT_EQ(direct.readbin(fn.c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(direct.ReadStatus(), "SUCCESS");
}

TEST(KxnRead, BinWidthFromFieldOrResolutionCode)
{
  const std::string dir = ScratchDir("binwidth");
  // A field of 0 makes the code count: 7.8125e-05 us times 2 to the power of the code, so 3 gives
  // 8 times as much, 0.000625, and -1 gives half. A nonzero field wins whatever the code says.
  // Both field values used are exact as floats, so no rounding enters the comparison.
  struct {
    int code;
    float field;
    double us;
  } cases[] = {
      {0, 0.0f, 7.8125e-05},
      {1, 0.0f, 0.00015625},
      {3, 0.0f, 0.000625},
      {-1, 0.0f, 3.90625e-05},
      {3, 0.0009765625f, 0.0009765625},
      {-1, 0.0244140625f, 0.0244140625},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Bytes b = KxnBin(1, 10);
    b.I16(2, c.code);
    b.F32(1012, c.field);
    const std::string fn = WriteFile(dir + "/bw.bin", b);
    XeLO_td_KXN_bin k;
    ASSERT_EQ(k.read(fn.c_str()), 0);
    EXPECT_DOUBLE_EQ(k.get_binWidth_us(), c.us);
    EXPECT_DOUBLE_EQ(k.get_binWidth_ns(), c.us * 1000.0);
    EXPECT_DOUBLE_EQ(k.get_binWidth_ps(), c.us * 1.0e6);
  }
}

TEST(KxnRead, HeaderFieldsSlotsScalersAndTemperatures)
{
  const std::string dir = ScratchDir("fields");
  Bytes b = KxnBin(4, 300);
  b.I32(712, 1); // the stored number of temperatures is ignored
  const std::string fn = WriteFile(dir + "/fields.bin", b);
  XeLO_td_KXN_bin k;
  ASSERT_EQ(k.read(fn.c_str()), 0);

  EXPECT_EQ(k.get_runNumber_int(), 2047);
  EXPECT_EQ(k.get_sample(), "Sample-one");
  EXPECT_EQ(k.get_temp(), "5.0K");
  EXPECT_EQ(k.get_field(), "100G");
  EXPECT_EQ(k.get_orient(), "c//mu");
  EXPECT_EQ(k.get_setup(), "GPS");
  EXPECT_EQ(k.get_comment(), "a comment of the test file");
  EXPECT_EQ(k.get_timeStart_vector(), (std::vector<std::string>{"01-JAN-25", "10:11:12"}));
  EXPECT_EQ(k.get_timeStop_vector(), (std::vector<std::string>{"02-JAN-25", "13:14:15"}));
  EXPECT_EQ(k.get_numberHisto_int(), 4);
  EXPECT_EQ(k.get_histoLength_bin(), 300);
  // Taken from the header; it is not the sum of the stored counts.
  EXPECT_EQ(k.get_totalEvents_long(), 123456);
  EXPECT_EQ(k.get_default_binning(), 1);
  // The header has 16 slots filled, but the vectors stop at the number of histograms.
  EXPECT_EQ(k.get_histoNames_vector(), (std::vector<std::string>{"H0ab", "H1ab", "H2ab", "H3ab"}));
  EXPECT_EQ(k.get_eventsHisto_vector(), (std::vector<long>{100, 101, 102, 103}));
  EXPECT_EQ(k.get_t0_vector(), (std::vector<int>{10, 11, 12, 13}));
  EXPECT_EQ(k.get_firstGood_vector(), (std::vector<int>{20, 21, 22, 23}));
  EXPECT_EQ(k.get_lastGood_vector(), (std::vector<int>{30, 31, 32, 33}));
  // The real t0 is a field of its own, 10.5 + 3, and not derived from the integer slot 13.
  EXPECT_DOUBLE_EQ(k.get_t0_double(3), 13.5);

  ASSERT_EQ(k.get_numberScaler_int(), 18);
  const std::vector<long> sc = k.get_scalers_vector();
  const std::vector<std::string> sn = k.get_scalersNames_vector();
  ASSERT_EQ(sc.size(), 18u);
  // The scalers come from two separate header blocks, 1 to 6 and 7 to 18. The changes of value and
  // of letter case at s = 7 show that they are joined in the right order.
  for (int s = 1; s <= 18; ++s) {
    EXPECT_EQ(sc[s - 1], s <= 6 ? 1000 + s : 7000 + s) << s;
    EXPECT_EQ(sn[s - 1], (s <= 6 ? "s" : "S") + std::to_string(s)) << s;
  }
  EXPECT_EQ(k.get_numberTemperature_int(), 4);
  EXPECT_EQ(k.get_temperatures_vector(), (std::vector<double>{5.0, 6.0, 7.0, 8.0}));
  EXPECT_EQ(k.get_devTemperatures_vector(), (std::vector<double>{0.25, 0.5, 0.75, 1.0}));

  // First, second, middle and last bin; an offset wrong by one word changes each of these values
  // by one.
  for (int m = 0; m < 4; ++m)
    for (int j : {0, 1, 150, 299})
      EXPECT_EQ(k.get_histo_int(m, j), Count(m, j)) << m << " " << j;
}

TEST(KxnRead, HistogramsSpanSeveralRecords)
{
  // records of 1024 words, 3 per histogram: histogram m starts at word 3072 m
  const std::string dir = ScratchDir("records");
  // 3 records hold 3072 words, so 72 padding words lie between two histograms. A reader that
  // packed them tightly would take histogram 1 from word 3000 and find zeros there.
  Bytes b = KxnBin(3, 3000, 1024);
  ASSERT_EQ(b.GetI16(132), 3);
  const std::string fn = WriteFile(dir + "/records.bin", b);
  XeLO_td_KXN_bin k;
  ASSERT_EQ(k.read(fn.c_str()), 0);
  for (int m = 0; m < 3; ++m) {
    int* a = k.get_histo_array_int(m);
    ASSERT_NE(a, nullptr);
    for (int j = 0; j < 3000; ++j)
      ASSERT_EQ(a[j], Count(m, j)) << m << " " << j;
    delete[] a;
  }
}

TEST(KxnRead, TextsWithoutTerminatorAreCutAtTheirWidth)
{
  const std::string dir = ScratchDir("texts");
  Bytes b = KxnBin(1, 10);
  // Fills the text areas without leaving a zero between neighbours, so each text can end only by
  // its field width. The numeric fields from 296 on stay intact, and the loop stops before the bin
  // width at 1012.
  for (size_t at = 138; at < 1012; ++at)
    if (at < 296 || (at >= 860 && at < 922) || at >= 948)
      b.d[at] = 'A';
  const std::string fn = WriteFile(dir + "/texts.bin", b);
  XeLO_td_KXN_bin k;
  ASSERT_EQ(k.read(fn.c_str()), 0);
  EXPECT_EQ(k.get_sample(), std::string(10, 'A'));
  EXPECT_EQ(k.get_comment(), std::string(62, 'A'));
  EXPECT_EQ(k.get_timeStart_vector()[0], std::string(9, 'A'));
  // The stop time has 8 bytes where the dates have 9.
  EXPECT_EQ(k.get_timeStop_vector()[1], std::string(8, 'A'));
  EXPECT_EQ(k.get_nameHisto(0), "AAAA");
}

TEST(KxnRead, CorruptRecordFieldsAreRefusedNotReadOutOfRange)
{
  const std::string dir = ScratchDir("corrupt");
  // Common start of the refusals made when the record fields cannot hold the announced histograms.
  // The counts in the message are those of the changed header.
  const std::string layout = "ERROR Data records in @ do not hold ";
  struct Case {
    const char* name;
    std::function<void(Bytes&)> mutate;
    int code;
    std::string status;
  };
  // The valid file has 3 records of 4096 words, one per histogram, so 2 records are too few and
  // 4097 bins do not fit. With 4 records the header agrees with itself, and only the end of the
  // file reveals the error.
  const std::vector<Case> cases = {
      {"too_few_records", [](Bytes& b) { b.I16(128, 2); }, 6, layout + "3 histograms of 500 bins!"},
      {"zero_record_length", [](Bytes& b) { b.I16(130, 0); }, 6, layout + "3 histograms of 500 bins!"},
      {"neg_record_length", [](Bytes& b) { b.I16(130, -4096); }, 6, layout + "3 histograms of 500 bins!"},
      {"neg_records", [](Bytes& b) { b.I16(128, -3); }, 6, layout + "3 histograms of 500 bins!"},
      {"neg_records_per_histo", [](Bytes& b) { b.I16(132, -1); }, 6, layout + "3 histograms of 500 bins!"},
      {"length_beyond_block", [](Bytes& b) { b.I16(28, 4097); }, 6, layout + "3 histograms of 4097 bins!"},
      {"more_histos_than_records", [](Bytes& b) { b.I16(30, 4); }, 6, layout + "4 histograms of 500 bins!"},
      {"records_beyond_file", [](Bytes& b) { b.I16(128, 4); }, 6, "ERROR Reading data in @ failed!"},
      {"huge_block_small_file",
       [](Bytes& b) {
         // 32767 * 32767 words are 4294705156 bytes, more than a signed 32-bit size can hold. The
         // layout would be large enough, so the refusal comes from the missing data.
         b.I16(128, 32767);
         b.I16(130, 32767);
       },
       6, "ERROR Reading data in @ failed!"},
      {"more_than_32_histos", [](Bytes& b) { b.I16(30, 33); }, 5, "ERROR More than 32 histograms in @"},
      {"max_int16_histos", [](Bytes& b) { b.I16(30, 32767); }, 5, "ERROR More than 32 histograms in @"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = KxnBin(3, 500);
    c.mutate(b);
    const std::string fn = WriteFile(dir + "/" + c.name + ".bin", b);
    XeLO_td_KXN_bin k;
    EXPECT_EQ(k.read(fn.c_str()), c.code);
    EXPECT_EQ(k.ReadStatus(), Subst(c.status, fn));
    EXPECT_FALSE(k.readingOK());
    // After a refusal a single bin reads as 0 and a series is empty, even if the header had been
    // accepted before.
    EXPECT_EQ(k.get_histo_int(0, 0), 0);
    EXPECT_TRUE(k.get_histo_vector(0, 1).empty());
    // Code 6 clears the object, unlike code 5, so the number of histograms must be gone as well.
    if (c.code == 6) {
      EXPECT_EQ(k.Filename(), "?");
      EXPECT_EQ(k.get_numberHisto_int(), 0);
    }
  }
}

TEST(KxnRead, ThirtyTwoHistogramsReadWithEmptySlotsBeyondSixteen)
{
  const std::string dir = ScratchDir("h32");
  // Records of 64 words hold one histogram each, which keeps the file small at the limit of 32
  // histograms.
  Bytes b = KxnBin(32, 64, 64);
  const std::string fn = WriteFile(dir + "/h32.bin", b);
  XeLO_td_KXN_bin k;
  ASSERT_EQ(k.read(fn.c_str()), 0);
  EXPECT_EQ(k.get_numberHisto_int(), 32);
  EXPECT_EQ(k.get_histo_int(31, 63), Count(31, 63));
  EXPECT_EQ(k.get_t0_int(15), 25);
  // The header has 16 slots. Slot 15 still gives 10 + 15 = 25; from 16 on t0 is 0 and the name is
  // 11 blanks.
  EXPECT_EQ(k.get_t0_int(16), 0);
  EXPECT_EQ(k.get_nameHisto(16), std::string(11, ' '));
}

TEST(KxnRead, FailedReadLeavesNothingOfTheEarlierFile)
{
  const std::string dir = ScratchDir("replace");
  const std::string good = WriteFile(dir + "/good.bin", KxnBin(2, 50));
  Bytes bad = KxnBin(2, 50);
  bad.I16(30, 0);
  const std::string badFn = WriteFile(dir + "/bad.bin", bad);
  // One object reads a good file, a bad one and the good one again: the refusal must drop the old
  // counts and must not block a later read.
  XeLO_td_KXN_bin k;
  ASSERT_EQ(k.read(good.c_str()), 0);
  ASSERT_EQ(k.read(badFn.c_str()), 5);
  EXPECT_FALSE(k.readingOK());
  EXPECT_EQ(k.get_numberHisto_int(), 0);
  EXPECT_EQ(k.get_histo_int(0, 0), 0);
  EXPECT_EQ(k.get_histo_array_int(0), nullptr);
  EXPECT_EQ(k.get_sample(), "Sample-one"); // fields copied before the refusal stay
  ASSERT_EQ(k.read(good.c_str()), 0);
  EXPECT_EQ(k.get_histo_int(1, 49), Count(1, 49));
}

TEST(KxnRead, RealFacilityFile)
{
  const std::string fn = std::string(XELO_TEST_DATA_DIR) + "/kxn/run_3526.bin";
  XeLO_td_KXN_bin k;
  ASSERT_EQ(k.read(fn.c_str()), 0) << k.ReadStatus();
  EXPECT_EQ(k.ReadStatus(), "SUCCESS");
  EXPECT_EQ(k.get_runNumber_int(), 3526);
  // Texts padded with blanks in the file keep them, up to the field width of 10.
  EXPECT_EQ(k.get_sample(), "BaCo2V2O8 ");
  EXPECT_EQ(k.get_temp(), "2.000K    ");
  EXPECT_EQ(k.get_field(), "0.000G    ");
  EXPECT_EQ(k.get_orient(), "SC, c//mu ");
  EXPECT_EQ(k.get_comment().substr(0, 36), "NSR c-axis // mu momentum // mu-spin");
  EXPECT_EQ(k.get_comment().size(), 62u);
  EXPECT_EQ(k.get_timeStart_vector(), (std::vector<std::string>{"20-AUG-10", "10:16:16"}));
  EXPECT_EQ(k.get_timeStop_vector(), (std::vector<std::string>{"20-AUG-10", "13:23:57"}));
  ASSERT_EQ(k.get_numberHisto_int(), 5);
  EXPECT_EQ(k.get_histoLength_bin(), 10240);
  EXPECT_EQ(k.get_histoNames_vector(), (std::vector<std::string>{"Forw", "Back", "Up  ", "Down", "Rite"}));
  EXPECT_DOUBLE_EQ(k.get_binWidth_ns(), 0.9765625);
  EXPECT_EQ(k.get_t0_vector(), (std::vector<int>{297, 297, 298, 305, 296}));
  EXPECT_EQ(k.get_firstGood_vector(), (std::vector<int>{303, 303, 304, 311, 302}));
  EXPECT_EQ(k.get_lastGood_vector(), (std::vector<int>{10229, 10229, 10229, 10229, 10221}));
  // The event numbers stored in the header. They are smaller than the sums over all bins checked
  // below, 10567335 against 10843880 for histogram 0, so neither can stand in for the other.
  EXPECT_EQ(k.get_eventsHisto_vector(), (std::vector<long>{10567335, 14091528, 23972139, 21236440, 1864161}));

  // Sum and maximum over the 10240 bins of each histogram. Together they notice lost or shifted
  // records without listing all counts.
  const long sums[] = {10843880, 14241727, 24339411, 21498010, 1878039};
  const int maxima[] = {156264, 57101, 158255, 100181, 4713};
  for (int h = 0; h < 5; ++h) {
    int* a = k.get_histo_array_int(h);
    ASSERT_NE(a, nullptr);
    long sum = 0;
    int mx = 0;
    for (int j = 0; j < 10240; ++j) {
      sum += a[j];
      mx = std::max(mx, a[j]);
    }
    // The array belongs to the caller, and each pass gets a new one.
    delete[] a;
    EXPECT_EQ(sum, sums[h]) << h;
    EXPECT_EQ(mx, maxima[h]) << h;
  }
  // The sum does not depend on the order of the bins, so the first bins are compared one by one.
  const int first12[] = {40, 47, 42, 54, 37, 56, 57, 35, 59, 50, 48, 54};
  for (int j = 0; j < 12; ++j)
    EXPECT_EQ(k.get_histo_int(0, j), first12[j]) << j;

  const std::vector<double> t = k.get_temperatures_vector();
  const std::vector<double> dt = k.get_devTemperatures_vector();
  ASSERT_EQ(t.size(), 4u);
  // The expected values are rounded to five decimals, so the tolerance is half a unit of the last
  // one.
  EXPECT_NEAR(t[0], 1.99805, 5e-6);
  EXPECT_NEAR(t[1], 2.00062, 5e-6);
  EXPECT_NEAR(dt[0], 0.02191, 5e-6);
  EXPECT_NEAR(dt[1], 0.02493, 5e-6);
}
