// RQV reading ("M3", "T4", "T5"): record layouts, codes and texts, selection
// list, binning, histogram assembly and refusal of corrupt files.
#include "KxnFixtures.h"
#include "Locales.h"
#include "XeLO_td_KXN_bin.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kxnfix;

namespace
{

// Three histograms of 100 channels in tags 0, 1, 2 and one in tag 5.
Rqv Standard(const RqvKind& kind)
{
  // The t0, first good and last good channels differ from tag to tag (t0 runs from 9 to 12), so a
  // value taken from the wrong tag shows up in the tests. The selection names 0, 1 and 2 and
  // leaves out tag 5: T4 keeps that one with a mark, M3 drops it.
  Rqv r(kind);
  r.Histo(0, "Forward", 0, 99, 9, 14, 90);
  r.Histo(1, "Backward", 0, 99, 10, 15, 91);
  r.Histo(2, "Left", 0, 99, 11, 16, 92);
  r.Histo(5, "Right", 0, 99, 12, 17, 93);
  r.selection = "0 1 2";
  return r;
}

struct Outcome {
  int code;
  std::string out;
};

// Runs one read with standard output captured, since the reader prints its warnings there while a
// refusal is told by the code and ReadStatus(). The read must come before GetCapturedStdout(),
// which also ends the capture; gtest does not allow a second capture while one is open. With
// viaRead false, readrqv() is called directly instead of through read().
Outcome ReadCapture(XeLO_td_KXN_bin& k, const std::string& fn, bool viaRead = true)
{
  testing::internal::CaptureStdout();
  const int code = viaRead ? k.read(fn.c_str()) : k.readrqv(fn.c_str());
  return {code, testing::internal::GetCapturedStdout()};
}

} // namespace

TEST(RqvRead, T4HeaderFieldsScalersAndHistograms)
{
  const std::string dir = ScratchDir("rqv_t4");
  Rqv r = Standard(kT4);
  // T4 takes this parameter as the factor itself, so 2 gives a default binning of 2; M3 takes it
  // as an exponent, see M3BinningFactor.
  r.header.I32(176, 2); // binning parameter: b = 2
  const std::string fn = WriteFile(dir + "/t4.rqv", r.Build());
  XeLO_td_KXN_bin k;
  const Outcome o = ReadCapture(k, fn);
  ASSERT_EQ(o.code, 0) << k.ReadStatus();
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(k.ReadStatus(), "SUCCESS");
  EXPECT_EQ(k.get_runNumber_int(), 4711);
  EXPECT_EQ(k.get_sample(), "SampleRQV");
  EXPECT_EQ(k.get_temp(), "290K");
  EXPECT_EQ(k.get_field(), "50G");
  EXPECT_EQ(k.get_orient(), "perp");
  EXPECT_EQ(k.get_setup(), std::string(10, ' '));
  EXPECT_EQ(k.get_comment(), "rqv comment");
  EXPECT_EQ(k.get_timeStart_vector(), (std::vector<std::string>{"05-MAR-24", "08:09:10"}));
  EXPECT_EQ(k.get_timeStop_vector(), (std::vector<std::string>{"06-MAR-24", "11:12:13"}));
  EXPECT_DOUBLE_EQ(k.get_binWidth_us(), 9.765625e-05);
  EXPECT_EQ(k.get_default_binning(), 2);

  EXPECT_EQ(k.get_numberTemperature_int(), 2);
  EXPECT_EQ(k.get_temperatures_vector(), (std::vector<double>{290.5, 291.25}));
  EXPECT_EQ(k.get_devTemperatures_vector(), (std::vector<double>{0.5, 0.75}));

  ASSERT_EQ(k.get_numberScaler_int(), 16);
  const std::vector<std::string> sn = k.get_scalersNames_vector();
  EXPECT_EQ(sn[0], "Forward");
  EXPECT_EQ(sn[3], "Scal3");
  EXPECT_EQ(k.get_scalers_vector()[15], 515);

  // every 'P' tag is a histogram; the unselected one is marked
  ASSERT_EQ(k.get_numberHisto_int(), 4);
  EXPECT_EQ(k.get_histoLength_bin(), 100);
  EXPECT_EQ(k.get_histoNames_vector(), (std::vector<std::string>{"Forward", "Backward", "Left", "Right**"}));
  // For tag 0 this is t0 = (9 + 1) * 2 - 1 = 19, first good = (14 + 1) * 2 - 1 = 29 and last good
  // = 90 * 2 = 180. The limits are scaled but the histogram keeps its 100 bins, so code that loops
  // up to the last good bin must also stop at the length.
  EXPECT_EQ(k.get_t0_vector(), (std::vector<int>{19, 21, 23, 25}));           // (t0 + 1) b - 1
  EXPECT_EQ(k.get_firstGood_vector(), (std::vector<int>{29, 31, 33, 35}));    // (fg + 1) b - 1
  EXPECT_EQ(k.get_lastGood_vector(), (std::vector<int>{180, 182, 184, 186})); // lg b, past the end
  // The floating-point t0 stays 0.0 here although the integer one is 19, so the two getters cannot
  // stand in for each other.
  EXPECT_DOUBLE_EQ(k.get_t0_double(0), 0.0);
  // Histograms are stored without gaps in the order of their tags, so index and tag number part
  // ways: tag 5 sits at index 3. The counts stay one per channel, as the binning factor does not
  // pack them.
  for (int j : {0, 50, 99}) {
    EXPECT_EQ(k.get_histo_int(0, j), Count(0, j));
    EXPECT_EQ(k.get_histo_int(3, j), Count(5, j));
  }
  // events: the bins from the first good bin to the end (the last good bin lies beyond)
  long total = 0;
  for (int h = 0; h < 4; ++h) {
    const int tag = h < 3 ? h : 5;
    long e = 0;
    for (int j = k.get_firstGood_int(h); j < 100; ++j)
      e += Count(tag, j);
    EXPECT_EQ(k.get_eventsHisto_long(h), e) << h;
    // The marked histogram at index 3 has its own event sum but does not enter the total.
    if (h < 3)
      total += e;
  }
  EXPECT_EQ(k.get_totalEvents_long(), total);
}

// With the same tags M3 behaves differently from T4: the unselected tag 5 is not stored at all,
// and the length is the last channel, 99, where T4 gives 99 + 1 = 100. Channel 98 is therefore the
// last one that can be read, and 99 gives 0 although the file has a count for it.
TEST(RqvRead, M3KeepsOnlySelectedHistogramsAndShortensTheLength)
{
  const std::string dir = ScratchDir("rqv_m3");
  Rqv r = Standard(kM3);
  // Offset 188 holds the number of histograms that M3 compares with what it kept. The selection
  // keeps three tags, so another number here would print a message and break the check for empty
  // output.
  r.header.I32(188, 3);
  const std::string fn = WriteFile(dir + "/m3.rqv", r.Build());
  XeLO_td_KXN_bin k;
  const Outcome o = ReadCapture(k, fn);
  ASSERT_EQ(o.code, 0) << k.ReadStatus();
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(k.get_numberHisto_int(), 3);
  EXPECT_EQ(k.get_histoLength_bin(), 99); // last channel of the first kept tag
  EXPECT_EQ(k.get_histoNames_vector(), (std::vector<std::string>{"Forward", "Backward", "Left"}));
  EXPECT_DOUBLE_EQ(k.get_binWidth_us(), 7.8125e-05); // code 8
  EXPECT_EQ(k.get_default_binning(), 1);
  EXPECT_EQ(k.get_t0_vector(), (std::vector<int>{9, 10, 11}));
  EXPECT_EQ(k.get_histo_int(2, 98), Count(2, 98));
  EXPECT_EQ(k.get_histo_int(2, 99), 0); // outside the histogram

  // count differs from the header
  r.header.I32(188, 5);
  // The same path and the same reader are used again, so the second read also has to replace the
  // results of the first. A wrong number in the header leads to a message and not to a refusal:
  // the code stays 0.
  WriteFile(fn, r.Build());
  const Outcome o2 = ReadCapture(k, fn);
  EXPECT_EQ(o2.code, 0);
  EXPECT_EQ(o2.out, "Number of found histos 3 and number in header 5 differ!\n");
}

TEST(RqvRead, M3BinningFactor)
{
  const std::string dir = ScratchDir("rqv_m3bin");
  struct {
    // The cases agree with b = 2^(p + 8 - c), never below 1. For p = 3 and c = 6 that is 2^5 = 32;
    // for p = 1 and c = 11 the exponent is -2 and b stays 1. With p = 2147483647 and c = 6 the sum
    // does not fit an int, and the expected factor is again 1.
    int p, c, b;
  } cases[] = {{0, 8, 1}, {2, 8, 4}, {3, 6, 32}, {0, 10, 1}, {1, 11, 1}, {2147483647, 6, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.p) + " " + std::to_string(c.c));
    Rqv r = Standard(kM3);
    r.header.I32(188, 3);
    r.header.I32(176, c.p);
    r.settings.I32(36, c.c);
    const std::string fn = WriteFile(dir + "/m3.rqv", r.Build());
    XeLO_td_KXN_bin k;
    ASSERT_EQ(ReadCapture(k, fn).code, 0);
    EXPECT_EQ(k.get_default_binning(), c.b);
    // The factor also moves t0: b = 32 gives (9 + 1) * 32 - 1 = 319, and b = 1 leaves it at 9.
    EXPECT_EQ(k.get_t0_int(0), (9 + 1) * c.b - 1);
  }
}

TEST(RqvRead, ResolutionCodesGiveBinWidths)
{
  const std::string dir = ScratchDir("rqv_res");
  struct {
    const RqvKind* kind;
    int code;
    double us; // 0: refused
  } cases[] = {
      {&kM3, 6, 1.953125e-05},
      {&kM3, 7, 3.90625e-05},
      {&kM3, 8, 7.8125e-05},
      {&kM3, 9, 0.00015625},
      {&kM3, 10, 0.0003125},
      {&kM3, 11, 0.000625},
      {&kM3, 5, 0},
      {&kM3, 12, 0},
      {&kM3, 100, 0},
      {&kT4, 25, 2.44140625e-05},
      {&kT4, 100, 9.765625e-05},
      {&kT4, 200, 0.0001953125},
      {&kT4, 800, 0.00078125},
      {&kT4, 50, 0},
      {&kT4, 8, 0},
      {&kT5, 25, 2.44140625e-05},
      {&kT5, 800, 0.00078125},
      {&kT5, 400, 0},
  };
  // M3 codes are steps that double the width, from 1.953125e-05 us at 6 up to 32 times that at 11.
  // T4 and T5 codes are proportional to the width: code / 1024 in ns, so 100 gives 0.09765625 ns =
  // 9.765625e-05 us. A code that is valid for one kind can be refused for another, as 8 is for T4
  // and 100 for M3.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind->id) + " " + std::to_string(c.code));
    Rqv r = Standard(*c.kind);
    r.header.I32(188, 3);
    r.settings.I32(36, c.code);
    const std::string fn = WriteFile(dir + "/res.rqv", r.Build());
    XeLO_td_KXN_bin k;
    const int code = ReadCapture(k, fn).code;
    if (c.us > 0) {
      ASSERT_EQ(code, 0);
      EXPECT_DOUBLE_EQ(k.get_binWidth_us(), c.us);
    } else {
      // A refused code ends the read before any histogram is stored, but the header texts are
      // already in the reader. A filled sample name is therefore no sign of success; readingOK()
      // is.
      EXPECT_EQ(code, 1);
      EXPECT_EQ(k.ReadStatus(), "ERROR " + fn + " settings resolution code failed!");
      EXPECT_FALSE(k.readingOK());
      EXPECT_EQ(k.get_numberHisto_int(), 0);
      EXPECT_EQ(k.get_sample(), "SampleRQV"); // copied before the refusal
    }
  }
}

TEST(RqvRead, EveryCodeWithItsStatusText)
{
  const std::string dir = ScratchDir("rqv_codes");
  using Gen = std::function<void(Rqv&)>;
  using Cut = std::function<void(Bytes&)>;
  // One file to build and the result expected from it. gen changes the records before Build() lays
  // them out, so the file stays consistent in itself; cut then works on the finished bytes, to
  // shorten the file at a chosen place.
  struct Case {
    const char* name;
    const RqvKind* kind;
    Gen gen; // changes of the records
    Cut cut; // changes of the built file
    int code;
    std::string status; // "@" is the file name
    // Tells whether the reader forgot the file name and reports "?" instead. In the table this
    // goes with codes 3 and 6, where the read fails at the histograms; after code 1 the name is
    // still there.
    bool cleared;
  };
  const Gen g0 = [](Rqv&) {};
  const Cut c0 = [](Bytes&) {};
  // Leaves the first n bytes of the file. n is captured by value because the returned function
  // outlives this call and is run later from the table.
  const auto keep = [](size_t n) { return Cut([n](Bytes& b) { b.d.resize(n); }); };
  // The file is a 512-byte header, then the settings, the statistic and the 60-byte tags, each
  // followed by its counts. For T4 the settings take 1012 bytes and the statistic 200, so a cut at
  // 512 + 1012 + 200 ends just before the first tag, 30 more bytes end inside it, and 60 + 200
  // more end within its counts. The sizes of T4 are wrong for T5, so each kind has to check
  // against its own. A closing tag without counts is still required, as last_tag_missing shows.
  const std::vector<Case> cases = {
      {"ok_m3", &kM3, g0, c0, 0, "SUCCESS", false},
      {"ok_t4", &kT4, g0, c0, 0, "SUCCESS", false},
      {"ok_t5", &kT5, g0, c0, 0, "SUCCESS", false},
      {"short_header", &kT4, g0, keep(511), 1, "ERROR Reading @ header failed!", false},
      {"header_size", &kT4, [](Rqv& r) { r.header.I32(496, 511); }, c0, 1,
       "ERROR Reading @ incorrect pTAFileHeaderRec size", false},
      {"tag_size", &kT4, [](Rqv& r) { r.header.I32(504, 64); }, c0, 1, "ERROR Reading @ incorrect pTATagRec size",
       false},
      {"m3_settings", &kM3, [](Rqv& r) { r.header.I32(500, 1972); }, c0, 1,
       "ERROR Reading @ incorrect pTASettingsRec size", false},
      {"m3_statistic", &kM3, [](Rqv& r) { r.header.I32(508, 328); }, c0, 1,
       "ERROR Reading @ incorrect pTAStatisticRec size", false},
      {"t4_settings", &kT4, [](Rqv& r) { r.header.I32(500, 1000); }, c0, 1,
       "ERROR Reading @ incorrect pTATDCSettingsRec size", false},
      {"t4_statistic", &kT4, [](Rqv& r) { r.header.I32(508, 0); }, c0, 1,
       "ERROR Reading @ incorrect pTATDCStatisticRec size", false},
      {"t5_settings", &kT5, [](Rqv& r) { r.header.I32(500, 1012); }, c0, 1,
       "ERROR Reading @ incorrect pTATDC32SettingsRec size", false},
      {"t5_statistic", &kT5, [](Rqv& r) { r.header.I32(508, 200); }, c0, 1,
       "ERROR Reading @ incorrect pTATDC32StatisticRec size", false},
      {"settings_short", &kT4, g0, keep(512 + 1000), 1, "ERROR Reading @ settings failed!", false},
      {"statistic_short", &kT5, g0, keep(512 + 1972 + 100), 1, "ERROR Reading @ statistics failed!", false},
      {"resolution", &kT4, [](Rqv& r) { r.settings.I32(36, 50); }, c0, 1, "ERROR @ settings resolution code failed!",
       false},
      {"neg_length", &kT4,
       [](Rqv& r) {
         // The length is the last channel plus one, here -5 + 1 = -4, which must be refused before
         // it is used as a buffer size.
         for (int t : {0, 1, 2, 5})
           r.Histo(t, "Neg", -20, -5, 0, 0, 0);
       },
       c0, 3, "ERROR Allocating histo[] failed!", true},
      {"huge_length", &kT5,
       [](Rqv& r) {
         // The length becomes 2147483647, the largest int. The tag in front of the counts keeps
         // its normal range, so the file itself stays small.
         r.tags[0].last = 2147483646;
         r.dataTags[0] = RqvTag{"Forward", 'P', 0, 99, 9, 14, 90};
       },
       c0, 3, "ERROR Allocating histo[] failed!", true},
      // a small file announcing 2^24 bins per histogram: refused before the
      // 256 MB of buffers are allocated
      {"length_beyond_file", &kT4,
       [](Rqv& r) {
         for (int t : {0, 1, 2, 5}) {
           // The copy has to come before the change of last: the tags in front of the counts then
           // still say 0 to 99, and only the settings announce (2^24 - 1) + 1 = 16777216 bins.
           r.dataTags[t] = r.tags[t];
           r.tags[t].last = (1 << 24) - 1;
         }
       },
       c0, 6, "ERROR @ announces histograms of 16777216 bins, more than the file holds!", true},
      {"no_tags", &kT4, g0, keep(512 + 1012 + 200), 6, "ERROR Reading @ tag failed!", true},
      {"tag_cut", &kT4, g0, keep(512 + 1012 + 200 + 30), 6, "ERROR Reading @ tag failed!", true},
      {"counts_cut", &kT4, g0, keep(512 + 1012 + 200 + 60 + 200), 6, "ERROR Reading @ hist failed!", true},
      {"last_tag_missing", &kT5, g0, [](Bytes& b) { b.d.erase(b.d.end() - 60, b.d.end()); }, 6,
       "ERROR Reading @ tag failed!", true},
      {"counts_beyond_file", &kT4,
       [](Rqv& r) {
         // The settings are normal here and the tag in front of the counts is wrong: it announces
         // 2000000001 channels while countsWritten holds the data at 1000.
         r.dataTags[1] = RqvTag{"Backward", 'P', 0, 2000000000, 0, 0, 0};
         r.countsWritten[1] = 1000;
       },
       c0, 6, "ERROR Reading @ hist failed!", true},
      {"counts_huge_negative_first", &kT4,
       [](Rqv& r) {
         // The channel count 99 + 2147483647 + 1 is larger than an int can hold, so a reader that
         // computes it in int would overflow before it could compare it with the file.
         r.dataTags[2] = RqvTag{"Left", 'P', -2147483647, 99, 0, 0, 0};
         r.countsWritten[2] = 1000;
       },
       c0, 6, "ERROR Reading @ hist failed!", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rqv r = Standard(*c.kind);
    r.header.I32(188, 3);
    c.gen(r);
    Bytes b = r.Build();
    c.cut(b);
    const std::string fn = WriteFile(dir + "/" + c.name + ".rqv", b);
    // Both entry points must give the same code, text and state. Each pass takes a fresh reader,
    // so nothing is left over from the pass before.
    for (bool viaRead : {true, false}) {
      XeLO_td_KXN_bin k;
      const Outcome o = ReadCapture(k, fn, viaRead);
      EXPECT_EQ(o.code, c.code);
      std::string expected = c.status;
      const size_t at = expected.find('@');
      // The table is filled before the path is known, so the placeholder is replaced here.
      // "SUCCESS" has none and is compared as it stands.
      if (at != std::string::npos)
        expected.replace(at, 1, fn);
      EXPECT_EQ(k.ReadStatus(), expected);
      EXPECT_EQ(k.readingOK(), c.code == 0);
      EXPECT_EQ(k.Filename(), c.cleared ? std::string("?") : fn);
      if (c.code != 0) {
        EXPECT_EQ(k.get_histo_array_int(0), nullptr);
      }
    }
  }

  XeLO_td_KXN_bin k;
  const std::string missing = dir + "/missing.rqv";
  EXPECT_EQ(k.readrqv(missing.c_str()), 1);
  EXPECT_EQ(k.ReadStatus(), "ERROR Open " + missing + " failed!");
  Bytes other = Standard(kT4).Build();
  // Overwrites the two characters of the kind in an otherwise good file. An unknown kind gives
  // code 2, while a file that cannot be opened gives 1, the same code as a damaged header.
  other.Text(0, "1N");
  const std::string fn = WriteFile(dir + "/other.rqv", other);
  EXPECT_EQ(k.readrqv(fn.c_str()), 2);
  EXPECT_EQ(k.ReadStatus(), "ERROR Unknown file format in " + fn + "!");
}

TEST(RqvRead, SelectionListMessages)
{
  const std::string dir = ScratchDir("rqv_sel");
  struct {
    const char* selection;
    std::string out;
  } cases[] = {
      {"0 1 2", ""},
      {"0  1 2 2", ""},
      {"0 40 1 2", "error 40 is out of range |0 - 31|\n"},
      {"0 -1 1 2", "error -1 is out of range |0 - 31|\n"},
      {"0 1 x 2", "error reading x 2\n"},
      {"", "error reading \n"},
      {"0 1 2 ", "error reading \n"},
  };
  // M3 is used because it stores just the selected tags, so the number of histograms shows what
  // the list gave. A repeated number counts once and one outside 0 to 31 is reported and skipped.
  // A word that is no number is reported with the rest of the text, yet the 2 after "x" is still
  // taken. A trailing blank gives the message with nothing behind it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selection);
    Rqv r = Standard(kM3);
    r.header.I32(188, 3);
    r.selection = c.selection;
    Bytes b = r.Build();
    // Sets the 200 bytes of the selection field, 192 to 391 of the file, to zero, so the text ends
    // at its first byte. No tag is kept then, and the count of 3 in the header adds a second
    // message.
    if (std::string(c.selection).empty())
      std::fill(b.d.begin() + 192, b.d.begin() + 392, 0);
    const std::string fn = WriteFile(dir + "/sel.rqv", b);
    XeLO_td_KXN_bin k;
    const Outcome o = ReadCapture(k, fn);
    EXPECT_EQ(o.code, 0);
    if (std::string(c.selection).empty()) {
      EXPECT_EQ(o.out, "error reading \nNumber of found histos 0 and number in header 3 differ!\n");
      EXPECT_EQ(k.get_numberHisto_int(), 0);
    } else {
      EXPECT_EQ(o.out, c.out);
      EXPECT_EQ(k.get_numberHisto_int(), 3);
    }
  }

  // a selection field without its terminating zero stops at the field's end
  Rqv r = Standard(kT4);
  // 199 blanks and the digit fill all 200 bytes. The temperature text starts right behind at
  // offset 392, so a reader that ran on would take its digits into the number and miss tag 1.
  r.selection = std::string(199, ' ') + "1";
  const std::string fn = WriteFile(dir + "/sel_full.rqv", r.Build());
  XeLO_td_KXN_bin k;
  ASSERT_EQ(ReadCapture(k, fn).code, 0);
  EXPECT_EQ(k.get_histoNames_vector(), (std::vector<std::string>{"Forward**", "Backward", "Left**", "Right**"}));
}

TEST(RqvRead, T4SelectionDecidesMarksAndTotalEvents)
{
  const std::string dir = ScratchDir("rqv_t4sel");
  Rqv r = Standard(kT4);
  r.header.I32(176, 1);
  r.selection = "1";
  // Tag 3 lies between 2 and 5, so it becomes index 3 and "Right" moves to index 4. It is not
  // selected either, so a name without "**" is no proof that its histogram counts in the total.
  r.Histo(3, "VeryLongName", 0, 99, 0, 0, 99); // 11 characters kept, no mark
  const std::string fn = WriteFile(dir + "/t4sel.rqv", r.Build());
  XeLO_td_KXN_bin k;
  ASSERT_EQ(ReadCapture(k, fn).code, 0);
  EXPECT_EQ(k.get_histoNames_vector(),
            (std::vector<std::string>{"Forward**", "Backward", "Left**", "VeryLongNam", "Right**"}));
  EXPECT_EQ(k.get_totalEvents_long(), k.get_eventsHisto_long(1));
}

TEST(RqvRead, ChannelsFromTheFirstOnAndDifferentLengths)
{
  const std::string dir = ScratchDir("rqv_first");
  Rqv r(kT5);
  r.header.I32(176, 1);
  r.selection = "3 20";
  // The length comes from this first kept tag: 199 + 1 = 200. Its data start at channel 10 and are
  // stored at their own channel numbers, so bins 0 to 9 stay zero instead of the data moving down.
  r.Histo(3, "Late", 10, 199, 19, 29, 150);
  r.Histo(20, "Other", 0, 149, 0, 0, 149); // a different length
  r.settings.I32(36, 25);
  // the data tag of tag 20 carries fewer channels than its settings announce
  r.dataTags[20] = RqvTag{"Other", 'P', 0, 49, 0, 0, 149};
  const std::string fn = WriteFile(dir + "/first.rqv", r.Build());
  XeLO_td_KXN_bin k;
  const Outcome o = ReadCapture(k, fn);
  ASSERT_EQ(o.code, 0) << k.ReadStatus();
  // Tag 20 announces 150 channels against 200. This is a warning and the read goes on with the
  // length of the first; bins the shorter histogram has no data for, here from 50 on, read as
  // zero.
  EXPECT_EQ(o.out, "Different histogram lengths!\n");
  ASSERT_EQ(k.get_numberHisto_int(), 2);
  EXPECT_EQ(k.get_histoLength_bin(), 200);
  EXPECT_EQ(k.get_numberScaler_int(), 32);
  for (int j = 0; j < 10; ++j)
    EXPECT_EQ(k.get_histo_int(0, j), 0);
  EXPECT_EQ(k.get_histo_int(0, 10), Count(3, 10));
  EXPECT_EQ(k.get_histo_int(0, 199), Count(3, 199));
  EXPECT_EQ(k.get_histo_int(1, 49), Count(20, 49));
  EXPECT_EQ(k.get_histo_int(1, 50), 0);
  EXPECT_EQ(k.get_histo_int(1, 199), 0);
  long e = 0;
  // With a factor of 1 the limits are (29 + 1) * 1 - 1 = 29 and 150 * 1 = 150, and the last good
  // bin is part of the sum.
  for (int j = 29; j <= 150; ++j)
    e += Count(3, j);
  EXPECT_EQ(k.get_eventsHisto_long(0), e);
}

TEST(RqvRead, FileWithoutHistogramsReadsWithNone)
{
  const std::string dir = ScratchDir("rqv_none");
  Rqv r(kT4);
  // The list names tag 0, but the file has no histogram there. That is a valid file and not an
  // error, so callers must look at the number of histograms before they use the null array.
  r.selection = "0";
  const std::string fn = WriteFile(dir + "/none.rqv", r.Build());
  XeLO_td_KXN_bin k;
  ASSERT_EQ(ReadCapture(k, fn).code, 0);
  EXPECT_TRUE(k.readingOK());
  EXPECT_EQ(k.get_numberHisto_int(), 0);
  EXPECT_EQ(k.get_histoLength_bin(), 0);
  EXPECT_EQ(k.get_histo_array_int(0), nullptr);
}

// The temperature texts, read alike in the C and a comma-decimal locale
// (the viewer runs in the user's locale; there "290.5" once read as 290).
TEST(RqvRead, TemperatureTexts)
{
  const std::string dir = ScratchDir("rqv_temp");
  // At most four values are kept, and reading stops at the first word that is no number, so "7.5 x
  // 8" gives 7.5 alone. The temperatures set the count: surplus deviations are dropped and a
  // missing one becomes 0. 0.1 is expected as the double of 0.1f because the value passes through
  // a float; the other numbers are exact in either type.
  struct {
    std::string temps, devs;
    std::vector<double> t, d;
  } cases[] = {
      {"1 2 3 4 5", "0.5 0.25 0.125 1 2", {1, 2, 3, 4}, {0.5, 0.25, 0.125, 1}},
      {"10", "0.5 0.25", {10}, {0.5}},
      {"", "0.5", {}, {}},
      {"7.5 x 8", "", {7.5}, {0}},
      {"290.5\t 2.9125e2", ".75 1e-1", {290.5, 291.25}, {0.75, static_cast<double>(0.1f)}},
  };
  for (const char* name : locales::kNames) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(name) + " '" + c.temps + "'");
      const locales::ScopedCLocale locale(name);
      ASSERT_TRUE(locale.ok());
      Rqv r = Standard(kT4);
      // Clears both texts up to offset 496, where the record sizes begin and must stay. Without
      // this, digits of the fixture's own temperatures could follow a shorter text.
      std::fill(r.header.d.begin() + 392, r.header.d.begin() + 496, 0);
      r.header.Text(392, c.temps);
      r.header.Text(442, c.devs);
      const std::string fn = WriteFile(dir + "/temp.rqv", r.Build());
      XeLO_td_KXN_bin k;
      ASSERT_EQ(ReadCapture(k, fn).code, 0);
      EXPECT_EQ(k.get_numberTemperature_int(), static_cast<int>(c.t.size()));
      EXPECT_EQ(k.get_temperatures_vector(), c.t);
      EXPECT_EQ(k.get_devTemperatures_vector(), c.d);
    }
  }
}
