// Reader of the KXN-BIN and KXN-RQV histogram files.
#include <limits>

#include "../kxn/KxnFixtures.h"
#include "DataHandlerTestUtil.h"

using kxnfix::Bytes;
using kxnfix::Count;

namespace
{

// Reads path with the KXN reader; standard error in err.
bool ReadKxn(TestDataHandler& h, const std::string& path, std::string& err)
{
  // The name given here is what GetRunData looks up and what the warnings print as "run kxnrun".
  h.SetRun(path, "kxnrun");
  testing::internal::CaptureStderr();
  const bool ok = h.ReadKxnBinFile();
  err = testing::internal::GetCapturedStderr();
  return ok;
}

TEST(DataHandlerKxn, KxnBinHeaderAndHistograms)
{
  TempTree tree("kxnbin");
  // The folder has to exist before the file is written into it. The file name reported below must
  // come back without it.
  fs::create_directories(tree.Path("d2025"));
  const std::string path = kxnfix::WriteFile(tree.Path("d2025/deltat_tdc_WEXA_2047.bin"), kxnfix::KxnBin(4, 300));
  TestDataHandler h;
  std::string err;
  ASSERT_TRUE(ReadKxn(h, path, err)) << err;
  EXPECT_EQ(err, "");
  ASSERT_EQ(h.GetNoOfRunData(), 1u);
  PRawRunData* run = h.GetRunData("kxnrun");
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(*run->GetFileName(), "deltat_tdc_WEXA_2047.bin");
  EXPECT_EQ(*run->GetLaboratory(), "KXN");
  EXPECT_EQ(*run->GetInstrument(), "WEXA"); // marker found without regard to case
  // The beamline, muon source and species go with the instrument marker in the file name; a file
  // without a marker gets "n/a" for all of them.
  EXPECT_EQ(*run->GetBeamline(), "vaT2");
  EXPECT_EQ(*run->GetMuonSource(), "continuous surface muon source");
  EXPECT_EQ(*run->GetMuonSpecies(), "positive muons");
  // The one comment text of the file serves as title, setup and comment alike.
  EXPECT_EQ(*run->GetRunTitle(), "a comment of the test file");
  EXPECT_EQ(*run->GetSetup(), "a comment of the test file");
  EXPECT_EQ(*run->GetComment(), "a comment of the test file");
  EXPECT_EQ(run->GetRunNumber(), 2047);
  EXPECT_EQ(*run->GetSample(), "Sample-one");
  EXPECT_EQ(*run->GetOrientation(), "c//mu");
  EXPECT_DOUBLE_EQ(run->GetEnergy(), PXELO_UNDEFINED);
  EXPECT_DOUBLE_EQ(run->GetTransport(), PXELO_UNDEFINED);
  EXPECT_DOUBLE_EQ(run->GetField(), 100.0);
  ASSERT_EQ(run->GetNoOfTemperatures(), 2u);
  EXPECT_DOUBLE_EQ(run->GetTemperature(0), 5.0);
  EXPECT_DOUBLE_EQ(run->GetTempError(0), 0.25);
  EXPECT_DOUBLE_EQ(run->GetTemperature(1), 6.0);
  EXPECT_DOUBLE_EQ(run->GetTempError(1), 0.5);
  EXPECT_DOUBLE_EQ(run->GetTimeResolution(), 0.625);
  EXPECT_EQ(*run->GetStartDate(), "2025-01-01");
  EXPECT_EQ(*run->GetStartTime(), "10:11:12");
  EXPECT_EQ(*run->GetStopDate(), "2025-01-02");
  EXPECT_EQ(*run->GetStopTime(), "13:14:15");
  EXPECT_EQ(*run->GetMagnetName(), "n/a");
  ASSERT_EQ(run->GetNoOfHistos(), 4u);
  // Histograms are numbered from 1 in this format, while the fixture counts from 0, hence m + 1.
  // The time zero and good bins shift by one per histogram, so values taken from a neighbour would
  // show.
  for (int m = 0; m < 4; ++m) {
    const PRawRunDataSet* set = run->GetDataSet(static_cast<unsigned int>(m + 1));
    ASSERT_NE(set, nullptr) << m;
    EXPECT_EQ(set->GetName(), "H" + std::to_string(m) + "ab");
    EXPECT_DOUBLE_EQ(set->GetTimeZeroBin(), 10 + m);
    EXPECT_EQ(set->GetFirstGoodBin(), 20 + m);
    EXPECT_EQ(set->GetLastGoodBin(), 30 + m);
    EXPECT_EQ(set->GetFirstBkgBin(), 0);
    EXPECT_EQ(set->GetLastBkgBin(), 0);
    // The size is asserted first because the last bin, 299, is read next.
    ASSERT_EQ(set->GetData()->size(), 300u);
    EXPECT_DOUBLE_EQ(set->GetData()->at(0), Count(m, 0));
    EXPECT_DOUBLE_EQ(set->GetData()->at(299), Count(m, 299));
    EXPECT_DOUBLE_EQ(set->GetTimeZeroBinEstimated(), 299.0); // counts rise
  }
  // Numbers just below and just above the range 1 to 4 must not exist.
  EXPECT_FALSE(run->IsPresent(0));
  EXPECT_FALSE(run->IsPresent(5));
}

TEST(DataHandlerKxn, FacilityFile)
{
  TestDataHandler h;
  std::string err;
  ASSERT_TRUE(ReadKxn(h, std::string(XELO_TEST_DATA_DIR) + "/kxn/run_3526.bin", err)) << err;
  PRawRunData* run = h.GetRunData(0u);
  EXPECT_EQ(run->GetRunNumber(), 3526);
  EXPECT_EQ(*run->GetFileName(), "run_3526.bin");
  EXPECT_EQ(*run->GetInstrument(), "n/a"); // no instrument marker in the name
  EXPECT_EQ(*run->GetBeamline(), "n/a");
  EXPECT_EQ(*run->GetMuonSource(), "n/a");
  EXPECT_EQ(*run->GetMuonSpecies(), "n/a");
  EXPECT_TRUE(Has(*run->GetSample(), "BaCo2V2O8"));
  EXPECT_TRUE(Has(*run->GetRunTitle(), "NSR c-axis // mu momentum // mu-spin"));
  EXPECT_DOUBLE_EQ(run->GetField(), 0.0);
  ASSERT_EQ(run->GetNoOfTemperatures(), 2u);
  // The expected temperatures are rounded to five decimals, so they are compared within 1e-5 and
  // not exactly.
  EXPECT_NEAR(run->GetTemperature(0), 1.99805, 1e-5);
  EXPECT_NEAR(run->GetTempError(0), 0.02191, 1e-5);
  EXPECT_NEAR(run->GetTemperature(1), 2.00062, 1e-5);
  EXPECT_NEAR(run->GetTempError(1), 0.02493, 1e-5);
  EXPECT_DOUBLE_EQ(run->GetTimeResolution(), 0.9765625);
  EXPECT_EQ(*run->GetStartDate(), "2010-08-20");
  EXPECT_EQ(*run->GetStartTime(), "10:16:16");
  EXPECT_EQ(*run->GetStopDate(), "2010-08-20");
  EXPECT_EQ(*run->GetStopTime(), "13:23:57");
  ASSERT_EQ(run->GetNoOfHistos(), 5u);
  const char* names[] = {"Forw", "Back", "Up", "Down", "Rite"};
  const int t0[] = {297, 297, 298, 305, 296};
  const int fgb[] = {303, 303, 304, 311, 302};
  const int lgb[] = {10229, 10229, 10229, 10229, 10221};
  // Counts are whole numbers and the sums stay far below 2^53, so adding them as doubles is exact
  // and the sums can be compared for equality.
  const double sums[] = {10843880, 14241727, 24339411, 21498010, 1878039};
  const double maxima[] = {156264, 57101, 158255, 100181, 4713};
  for (int i = 0; i < 5; ++i) {
    const PRawRunDataSet* set = run->GetDataSet(static_cast<unsigned int>(i + 1));
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(Has(set->GetName(), names[i])) << set->GetName();
    EXPECT_DOUBLE_EQ(set->GetTimeZeroBin(), t0[i]);
    EXPECT_EQ(set->GetFirstGoodBin(), fgb[i]);
    EXPECT_EQ(set->GetLastGoodBin(), lgb[i]);
    const PDoubleVector& d = *set->GetData();
    ASSERT_EQ(d.size(), 10240u);
    double sum = 0.0;
    for (double v : d)
      sum += v;
    EXPECT_DOUBLE_EQ(sum, sums[i]);
    // The test checks the count at the estimated bin, not the bin number: it has to be the largest
    // count of the histogram. An estimate outside the data makes at() throw.
    const size_t est = static_cast<size_t>(set->GetTimeZeroBinEstimated());
    EXPECT_DOUBLE_EQ(d.at(est), maxima[i]);
  }
  const PDoubleVector& forw = *run->GetDataSet(1u)->GetData();
  // A sum does not change when bins are shifted or reordered, so the first bins are compared one
  // by one as well.
  const double first12[] = {40, 47, 42, 54, 37, 56, 57, 35, 59, 50, 48, 54};
  for (int j = 0; j < 12; ++j)
    EXPECT_DOUBLE_EQ(forw[j], first12[j]);
}

TEST(DataHandlerKxn, RqvFileThroughPlainMode)
{
  TempTree tree("rqv");
  kxnfix::Rqv r(kxnfix::kT4);
  r.Histo(0, "Forward", 0, 99, 9, 14, 90);
  r.Histo(1, "Backward", 0, 99, 10, 15, 91);
  r.selection = "0 1";
  const std::string path = kxnfix::WriteFile(tree.Path("pta_NIR_2024_04711.rqv"), r.Build());
  // What ReadData prints on standard output is caught and dropped, to keep it out of the test log.
  testing::internal::CaptureStdout();
  // Here the path and the format name go to the constructor and ReadData picks the reader, whereas
  // the other tests call ReadKxnBinFile directly.
  TestDataHandler h(path, "kxnrqv");
  h.ReadData();
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(h.IsAllDataAvailable());
  PRawRunData* run = h.GetRunData(0u);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(*run->GetRunName(), ""); // plain mode has no run name
  EXPECT_EQ(run->GetRunNumber(), 4711);
  EXPECT_EQ(*run->GetInstrument(), "NIR");
  EXPECT_EQ(*run->GetBeamline(), "qoR5.1");
  EXPECT_EQ(*run->GetSample(), "SampleRQV");
  EXPECT_EQ(*run->GetOrientation(), "perp");
  EXPECT_EQ(*run->GetRunTitle(), "rqv comment");
  EXPECT_DOUBLE_EQ(run->GetField(), 50.0);
  ASSERT_EQ(run->GetNoOfTemperatures(), 2u);
  EXPECT_DOUBLE_EQ(run->GetTemperature(0), 290.5);
  EXPECT_DOUBLE_EQ(run->GetTempError(1), 0.75);
  EXPECT_DOUBLE_EQ(run->GetTimeResolution(), 0.09765625);
  EXPECT_EQ(*run->GetStartDate(), "2024-03-05");
  EXPECT_EQ(*run->GetStopTime(), "11:12:13");
  ASSERT_EQ(run->GetNoOfHistos(), 2u);
  EXPECT_EQ(run->GetDataSet(1u)->GetName(), "Forward");
  EXPECT_EQ(run->GetDataSet(2u)->GetName(), "Backward");
  // Histogram 2 was built with index 1, so its counts come from Count(1, ...).
  EXPECT_DOUBLE_EQ(run->GetDataSet(2u)->GetData()->at(7), Count(1, 7));
}

TEST(DataHandlerKxn, HeaderTextRules)
{
  struct Case {
    const char* field; // 10 characters at most
    double fieldValue;
    float t0, t1; // first two header temperatures
    // In the cases below the header temperatures are used when both are finite and not 0.
    // Otherwise the number in this text is taken, with error 0, and a text without a number leaves
    // the run without temperatures. So 0 and 300 with "5.2K" give the single value 5.2.
    const char* tempText;
    int noOfTemps;
    double temp0, err0;
    // Dates such as 03-MAY-12 become 2012-05-03, with the month in any case, and the year 99
    // becomes 1999. A date in another form is kept as it stands and brings a warning.
    const char* startDate;
    const char* startDateAfter;
    bool dateWarning;
    const char* warning; // of the field or temperature; empty: none
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // the one unit rule of every reader: a number without a unit is taken in
  // G; a number that is not complete, not finite or in an unknown unit is
  // unknown, with a warning naming the file
  const Case cases[] = {
      {"250 G", 250.0, 5.0f, 6.0f, "5.0K", 2, 5.0, 0.25, "03-MAY-12", "2012-05-03", false, ""},
      {"0.02 T", 200.0, 0.0f, 300.0f, "5.2K", 1, 5.2, 0.0, "03-May-12", "2012-05-03", false, ""},
      {"7", 7.0, 1.0f, 0.0f, "K", 0, 0.0, 0.0, "2012-5-3", "2012-5-3", true, "the temperature 'K' of run kxnrun in "},
      {"G 250", PXELO_UNDEFINED, 0.0f, 0.0f, "abc", 0, 0.0, 0.0, "3-XYZ-12", "3-XYZ-12", true,
       "the field 'G 250' of run kxnrun in "},
      {"1.5 kG T", PXELO_UNDEFINED, 0.0f, 0.0f, " 7.5 K", 1, 7.5, 0.0, "01-jan-99", "1999-01-01", false,
       "the field '1.5 kG T' of run kxnrun in "},
      {"10\xb5T", 0.1, 0.0f, 0.0f, "2 mK", 1, 0.002, 0.0, "03-MAY-12", "2012-05-03", false, ""},
      {"6,5T", PXELO_UNDEFINED, 0.0f, 0.0f, "?? K", 0, 0.0, 0.0, "03-MAY-12", "2012-05-03", false,
       "run_0815.bin is not a number with a unit that can be read, it is taken as unknown."},
      // header temperatures that are no numbers are not taken
      {"nanG", PXELO_UNDEFINED, nan, 6.0f, "5.0K", 1, 5.0, 0.0, "03-MAY-12", "2012-05-03", false,
       "the field 'nanG' of run kxnrun in "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    TempTree tree("texts");
    Bytes b = kxnfix::KxnBin(1, 10);
    // The text is filled up with null characters to the full 10, so nothing of the fixture's own
    // text remains behind it. A longer text would make the unsigned difference wrap to a huge
    // length and the string constructor throw.
    b.Text(158, std::string(c.field) + std::string(10 - std::strlen(c.field), '\0'));
    b.Text(148, std::string(c.tempText) + std::string(10 - std::strlen(c.tempText), '\0'));
    b.F32(716, c.t0);
    b.F32(720, c.t1);
    // The date field has 9 characters, which 03-MAY-12 fills completely; 2012-5-3 gets one null
    // character.
    b.Text(218, std::string(c.startDate) + std::string(9 - std::strlen(c.startDate), '\0'));
    // One of the expected warnings contains this file name, so the two have to change together.
    const std::string path = kxnfix::WriteFile(tree.Path("run_0815.bin"), b);
    TestDataHandler h;
    std::string err;
    // Header texts that cannot be read do not refuse the file; they only lead to unknown values
    // and warnings.
    ASSERT_TRUE(ReadKxn(h, path, err)) << err;
    PRawRunData* run = h.GetRunData(0u);
    EXPECT_DOUBLE_EQ(run->GetField(), c.fieldValue);
    ASSERT_EQ(run->GetNoOfTemperatures(), static_cast<unsigned int>(c.noOfTemps));
    if (c.noOfTemps > 0) {
      EXPECT_DOUBLE_EQ(run->GetTemperature(0), c.temp0);
      EXPECT_DOUBLE_EQ(run->GetTempError(0), c.err0);
    }
    EXPECT_EQ(*run->GetStartDate(), c.startDateAfter);
    // Comparing with the flag checks both ways: the warning has to be there when expected and
    // absent when not.
    EXPECT_EQ(
        Has(err, std::string(">> **WARNING** failed to convert start date: ") + c.startDate + " into ISO 8601 date.\n"),
        c.dateWarning)
        << err;
    // With no warning expected, only those on the field or temperature are ruled out. The date
    // warning goes on with "failed" and not "the", so it may still appear.
    if (*c.warning)
      EXPECT_TRUE(Has(err, c.warning)) << err;
    else
      EXPECT_FALSE(Has(err, "WARNING** the ")) << err;
  }
}

TEST(DataHandlerKxn, EstimatedT0Rule)
{
  TempTree tree("estt0");
  Bytes b = kxnfix::KxnBin(2, 4);
  // The counts start at byte 1024, and a histogram takes 4 * 4096 = 16384 bytes even with 4 bins
  // in use. The second one therefore starts at byte 17408.
  const size_t data = 1024, histo = 4 * 4096;
  for (int j = 0; j < 4; ++j)
    b.I32(data + 4 * j, 0); // histogram 1: no positive count
  // The largest count, 7, stands in bins 1 and 2, and the first of them is the estimate. The first
  // histogram, with zeros only, gives 0.
  const int counts[] = {3, 7, 7, 2};
  for (int j = 0; j < 4; ++j)
    b.I32(data + histo + 4 * j, counts[j]);
  TestDataHandler h;
  std::string err;
  ASSERT_TRUE(ReadKxn(h, kxnfix::WriteFile(tree.Path("t.bin"), b), err)) << err;
  EXPECT_DOUBLE_EQ(h.GetRunData(0u)->GetDataSet(1u)->GetTimeZeroBinEstimated(), 0.0);
  EXPECT_DOUBLE_EQ(h.GetRunData(0u)->GetDataSet(2u)->GetTimeZeroBinEstimated(), 1.0);
}

TEST(DataHandlerKxn, BrokenFilesAreRefused)
{
  TempTree tree("kxnbad");
  // The broken files are copies of this one with a single change each, so a refusal can be traced
  // to that change.
  const Bytes good = kxnfix::KxnBin(3, 500);
  Bytes truncated = good;
  // Leaves 17508 bytes: the header, the whole first histogram and 100 bytes of the second. The
  // header is read without trouble and the failure comes with the data.
  truncated.d.resize(1024 + 4 * 4096 + 100);
  Bytes version = good;
  version.Text(0, "ZZ");
  Bytes negLength = good;
  negLength.I16(28, -5);
  Bytes twoPerRecord = good;
  twoPerRecord.I16(134, 2);
  Bytes noHisto = good;
  noHisto.I16(30, 0);
  Bytes negWidth = good;
  // The message shows the width times 1000, so -0.5 appears as -500 ns.
  negWidth.F32(1012, -0.5f);
  Bytes headerOnly = good;
  // Cut within the header, which ends at byte 1024. The reader reports this with the same message
  // as a file that is not there.
  headerOnly.d.resize(100);
  struct Case {
    const char* name;
    // Points to the local objects above, which outlive the loop, so the table holds no copies.
    const Bytes* bytes; // null: no file
    const char* message;
  };
  const Case cases[] = {
      {"missing", nullptr, "\n>> **ERROR** couldn't open kxn-bin file, or failed while reading the header\n"},
      {"header_only", &headerOnly, "\n>> **ERROR** couldn't open kxn-bin file, or failed while reading the header\n"},
      {"truncated", &truncated, "\n>> **ERROR** kxn-bin file: ERROR Reading data in "},
      {"version", &version, "\n>> **ERROR** kxn-bin file: unsupported version of the data\n"},
      {"neg_length", &negLength, "\n>> **ERROR** kxn-bin file: error when allocating data buffer\n"},
      {"two_per_record", &twoPerRecord, "\n>> **ERROR** kxn-bin file: number of histograms/record not equals 1\n"},
      {"no_histo", &noHisto, "\n>> **ERROR** kxn-bin file: ERROR Less than 1 histogram in "},
      {"neg_width", &negWidth, "time resolution -500 (ns)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tree.Path(std::string(c.name) + ".bin");
    if (c.bytes)
      kxnfix::WriteFile(path, *c.bytes);
    TestDataHandler h;
    std::string err;
    // This capture is for standard output, so it may stay open while ReadKxn captures standard
    // error.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ReadKxn(h, path, err));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Has(err, c.message)) << err;
    // A refused file must leave no run behind, not even one with the histograms read before the
    // error.
    EXPECT_EQ(h.GetNoOfRunData(), 0u);
  }
}

} // namespace
