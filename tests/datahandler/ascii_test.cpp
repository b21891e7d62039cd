// Readers of the x/y ASCII files and of the RQV-ASCII histogram files.
#include "DataHandlerTestUtil.h"

namespace
{

// The message may be just a part of the expected output, as it is searched for and not compared
// whole. The text ends at its first null character.
struct ErrorCase {
  const char* text;    // file contents
  const char* message; // expected on standard error
};

// Reads text with the given reader; the result and standard error.
template <class Reader> bool ReadText(const std::string& text, Reader reader, std::string& err, unsigned int& runs)
{
  // The tree has to live until the reader is done, since the file lies in it.
  TempTree tree("text");
  const std::string path = tree.Touch("f.txt", text);
  TestDataHandler h;
  h.SetRun(path, "run");
  // Only the reader call runs under the capture. googletest allows one capture of standard error
  // at a time, so a caller must not have its own open here.
  testing::internal::CaptureStderr();
  const bool ok = (h.*reader)();
  err = testing::internal::GetCapturedStderr();
  // Handed back so that the caller can check that a refused file leaves no run behind.
  runs = h.GetNoOfRunData();
  return ok;
}

TEST(DataHandlerAscii, ReadsFixture)
{
  TestDataHandler h;
  h.SetRun(TextFixture("xy_run.dat"), "xy_run");
  ASSERT_TRUE(h.ReadAsciiFile());
  ASSERT_EQ(h.GetNoOfRunData(), 1u);
  PRawRunData* run = h.GetRunData("xy_run");
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(*run->GetRunTitle(), "field scan of sample A");
  EXPECT_EQ(*run->GetSetup(), "cryo 2");
  EXPECT_DOUBLE_EQ(run->GetField(), 150.5);
  ASSERT_EQ(run->GetNoOfTemperatures(), 1u);
  EXPECT_DOUBLE_EQ(run->GetTemperature(0), 5.25);
  // A temperature read without an error gets the error 0, whereas header values that are absent,
  // such as the transport below, hold PXELO_UNDEFINED.
  EXPECT_DOUBLE_EQ(run->GetTempError(0), 0.0);
  EXPECT_DOUBLE_EQ(run->GetEnergy(), 12.5);
  EXPECT_DOUBLE_EQ(run->GetTransport(), PXELO_UNDEFINED);
  EXPECT_DOUBLE_EQ(run->GetTimeResolution(), PXELO_UNDEFINED);
  EXPECT_EQ(run->GetNoOfHistos(), 0u);
  const PNonXeloRawRunData* xy = run->GetDataNonXelo();
  EXPECT_TRUE(xy->FromAscii());
  EXPECT_EQ(*xy->GetLabels(), (PStringVector{"T (K)", "sigma (1/us)"}));
  EXPECT_TRUE(xy->GetDataTags()->empty());
  ASSERT_EQ(xy->GetData()->size(), 2u);
  // Data is stored by column, not by line: entry 0 holds the x values and entry 1 the y values, so
  // the lines began with 1 2, 3 4 and 5 6.
  EXPECT_EQ(xy->GetData()->at(0), (PDoubleVector{1, 3, 5}));
  EXPECT_EQ(xy->GetData()->at(1), (PDoubleVector{2, 4, 6}));
  ASSERT_EQ(xy->GetErrData()->size(), 2u);
  // The format has no column for an error of x, so the reader sets it to 1 for each point. The
  // third column goes to the errors of y.
  EXPECT_EQ(xy->GetErrData()->at(0), (PDoubleVector{1, 1, 1}));
  EXPECT_EQ(xy->GetErrData()->at(1), (PDoubleVector{1.0, 0.5, 0.25}));
}

// Keywords are accepted in either case, and a file may switch between header and data more than
// once. Both data sections end up in the same two columns, giving x = 1, 7 and y = 2, 8.
TEST(DataHandlerAscii, HeaderValuesAndSections)
{
  TempTree tree("asciihdr");
  const std::string path =
      tree.Touch("f.dat", "header\ntitle:x\nY-AXIS-TITLE: asym\ndata\n1 2\nheader\nsetup: s\ndata\n7 8\r\r\n");
  TestDataHandler h;
  h.SetRun(path, "r");
  ASSERT_TRUE(h.ReadAsciiFile());
  const PRawRunData* run = h.GetRunData(0u);
  EXPECT_EQ(*run->GetRunTitle(), ""); // the character behind the colon is dropped
  EXPECT_EQ(*run->GetSetup(), "s");
  EXPECT_EQ(*run->GetDataNonXelo()->GetLabels(), (PStringVector{"??", "asym"}));
  EXPECT_EQ(run->GetDataNonXelo()->GetData()->at(0), (PDoubleVector{1, 7}));
  EXPECT_EQ(run->GetDataNonXelo()->GetData()->at(1), (PDoubleVector{2, 8}));
}

TEST(DataHandlerAscii, BrokenFilesAreRefused)
{
  // With 600 digits the line would be a valid number but for its length, so only the limit of 511
  // characters can refuse it.
  const std::string longLine(600, '1');
  // Kept in a named string because the table stores just the pointer from c_str(), which has to
  // stay valid through the loop.
  const std::string tooLong = "DATA\n1 2\n" + longLine + " 2\n";
  const ErrorCase cases[] = {
      {"", "line no 1 neither header nor data line. No idea how to handle it!"},
      {"# only a comment\n", "line no 2 neither header nor data line."},
      {"abc\n", "line no 1 neither header nor data line."},
      {"\nDATA\n1 2\n", "line no 1 neither header nor data line."},
      {"HEADER\nfoo: 1\n", "line no 2, illegal header line."},
      {"HEADER\nfield: abc\n", "line no 2, field is not a number."},
      // beyond the range of a real number: no number, never infinity
      {"HEADER\nfield: 1e400\n", "line no 2, field is not a number."},
      {"HEADER\n# c\ntemp: 5K\n", "line no 3, temperature is not a number."},
      {"HEADER\nenergy:\n", "line no 2, energy is not a number."},
      {"DATA\n1 2 3 4\n",
       "found data line with a structure different than \"x, y [, error y]\", cannot be handled (line no 2)"},
      {"DATA\n1 2\n3", "cannot be handled (line no 3)"}, // truncated
      {"DATA\nx 2\n", "line no 2: x = x is not a number, sorry."},
      {"DATA\n1 y\n", "line no 2: y = y is not a number, sorry."},
      {"DATA\n1 2 e\n", "line no 2: error y = e is not a number, sorry."},
      {"DATA\n1 2\n\xff\xfe \x01\x02\n", "line no 3: x = \xff\xfe is not a number"}, // binary garbage
      {tooLong.c_str(), "line no 3 is longer than 511 characters"},
  };
  for (const auto& c : cases) {
    std::string err;
    // Starts at a value no reader gives here, so the 0 checked below must have been written by
    // ReadText.
    unsigned int runs = 99;
    EXPECT_FALSE(ReadText(c.text, &TestDataHandler::ReadAsciiFile, err, runs)) << c.text;
    EXPECT_TRUE(Has(err, c.message)) << c.text << "\n" << err;
    EXPECT_TRUE(Has(err, ">> PRunDataHandler::ReadAsciiFile **ERROR** ")) << err;
    EXPECT_EQ(runs, 0u);
  }
  // ReadText would create the file, so the missing one needs its own handler. Here the whole
  // output is compared, not a part of it.
  TestDataHandler h;
  h.SetRun("/nonexistent/x.dat", "x");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(h.ReadAsciiFile());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\n>> PRunDataHandler::ReadAsciiFile **ERROR** Couldn't open data file (/nonexistent/x.dat) for "
            "reading, sorry ...\n");
  EXPECT_EQ(h.GetNoOfRunData(), 0u);
}

TEST(DataHandlerRqvAscii, ReadsFixture)
{
  TestDataHandler h;
  h.SetRun(TextFixture("hist.rqva"), "hist");
  // The fixture's header and data agree, so even a warning counts as a failure.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(h.ReadRqvAsciiFile());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  PRawRunData* run = h.GetRunData("hist");
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(*run->GetRunTitle(), "test run 17");
  EXPECT_EQ(*run->GetSetup(), "GPD, veto on");
  EXPECT_DOUBLE_EQ(run->GetField(), 1000.0);
  ASSERT_EQ(run->GetNoOfTemperatures(), 1u);
  EXPECT_DOUBLE_EQ(run->GetTemperature(0), 4.5);
  EXPECT_DOUBLE_EQ(run->GetTempError(0), 0.0);
  EXPECT_DOUBLE_EQ(run->GetTimeResolution(), 0.1953125);
  // Entries the reader has no value for keep their marks: -1 for the run number, "n/a" for texts.
  EXPECT_EQ(run->GetRunNumber(), -1);
  EXPECT_EQ(*run->GetLaboratory(), "n/a");
  ASSERT_EQ(run->GetNoOfHistos(), 3u);
  // histogram numbers count from 0 in this format
  const PDoubleVector expected[3] = {{12, 20, 35, 35, 5}, {7, 3, 30, 2, 1}, {0, 0, 0, 0, 0}};
  // The estimate is the first bin with the largest count: 35 stands in bins 2 and 3 of the first
  // histogram, and bin 2 is taken. A histogram without counts gives 0.
  const double estT0[3] = {2, 2, 0};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(run->IsPresent(i));
    const PRawRunDataSet* set = run->GetDataSet(static_cast<unsigned int>(i));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetName(), "n/a");
    EXPECT_EQ(*set->GetData(), expected[i]);
    // The time zero and the good bins stay 0, and only the estimate is worked out from the counts.
    EXPECT_DOUBLE_EQ(set->GetTimeZeroBin(), 0.0);
    EXPECT_DOUBLE_EQ(set->GetTimeZeroBinEstimated(), estT0[i]);
    EXPECT_EQ(set->GetFirstGoodBin(), 0);
    EXPECT_EQ(set->GetLastGoodBin(), 0);
  }
  EXPECT_FALSE(run->IsPresent(3));
}

// A wrong number of data lines is no reason to refuse a file: it reads with a warning. An empty
// file also reads and gives one run without histograms.
TEST(DataHandlerRqvAscii, EdgeCasesThatRead)
{
  struct Case {
    const char* text;
    size_t histos;
    double timeRes;
    const char* warning; // "" for none
  };
  // Without a groups line no histogram is made, yet the data lines are still counted, hence 2
  // found and 0 expected. Resolutions are kept in ns: 0.0001953125 us becomes 0.1953125. Of two
  // groups lines the last one counts; with 3 groups the line "0 5" would be refused.
  const Case cases[] = {
      {"", 0, PXELO_UNDEFINED, ""},
      {"data\n1\n2\n", 0, PXELO_UNDEFINED, "**WARNING** found 2 data bins,\n>> expected 0 according to the header."},
      {"header\nchannels: 10\nresolution: 0.0001953125 (us)\ngroups: 1\ndata\n0 5\n1 6\n", 1, 0.1953125,
       ">> PRunDataHandler::ReadRqvAsciiFile **WARNING** found 2 data bins,\n>> expected 10 according to the "
       "header.\n"},
      {"header\ngroups: 3\ngroups: 1\nchannels: 1\ndata\n0 5\n", 1, PXELO_UNDEFINED, ""},
  };
  for (const auto& c : cases) {
    TempTree tree("rqvok");
    TestDataHandler h;
    h.SetRun(tree.Touch("f.rqva", c.text), "r");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(h.ReadRqvAsciiFile()) << c.text;
    const std::string err = testing::internal::GetCapturedStderr();
    // Has to be an ASSERT, as the next lines use run 0 without a check.
    ASSERT_EQ(h.GetNoOfRunData(), 1u);
    EXPECT_EQ(h.GetRunData(0u)->GetNoOfHistos(), c.histos);
    EXPECT_DOUBLE_EQ(h.GetRunData(0u)->GetTimeResolution(), c.timeRes);
    if (*c.warning)
      EXPECT_TRUE(Has(err, c.warning)) << err;
    else
      EXPECT_EQ(err, "");
  }
}

// Field and temperature lines by the unit rule of every reader: the unit
// is honoured (mT is not T, kG not G); a value that is no finite number, or
// a temperature in an unknown unit, is unknown with a warning naming the
// file.
TEST(DataHandlerRqvAscii, FieldAndTemperatureByTheUnitRule)
{
  // Fields are expected in G and temperatures in K, so 0.1 T gives 1000, 10 mT gives 100 and 300
  // mK gives 0.3. The @ in a warning stands for the file path, which is known only once the file
  // is made.
  const struct Case {
    const char* line;
    double field, temp; // temp undefined: the temperature is unknown
    const char* warning;
  } cases[] = {
      {"field: 0.1 (T)", 1000.0, PXELO_UNDEFINED, ""},
      {"field: 10 (mT)", 100.0, PXELO_UNDEFINED, ""},
      {"field: 1.5 (kG)", 1500.0, PXELO_UNDEFINED, ""},
      {"field: 1e400 (G)", PXELO_UNDEFINED, PXELO_UNDEFINED, "the field 'inf G' of run r in @ is not a finite number"},
      {"temp: 300 (mK)", PXELO_UNDEFINED, 0.3, ""},
      {"temp: 5 (F)", PXELO_UNDEFINED, PXELO_UNDEFINED,
       "the temperature '5 F' of run r in @ is given in the unknown unit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TempTree tree("rqvunits");
    TestDataHandler h;
    // The file has a header and no data section, which is enough for the reader to add a run.
    const std::string path = tree.Touch("f.rqva", std::string("header\n") + c.line + "\n");
    h.SetRun(path, "r");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(h.ReadRqvAsciiFile());
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(h.GetNoOfRunData(), 1u);
    const PRawRunData& run = *h.GetRunData(0u);
    EXPECT_DOUBLE_EQ(run.GetField(), c.field);
    // Both forms of an unknown temperature are accepted: no entry at all, or an entry that holds
    // the undefined mark.
    if (c.temp == PXELO_UNDEFINED)
      EXPECT_TRUE(run.GetNoOfTemperatures() == 0 || run.GetTemperature(0) == PXELO_UNDEFINED);
    else
      EXPECT_DOUBLE_EQ(run.GetTemperature(0), c.temp);
    std::string warning = c.warning;
    // Only the first @ is replaced, so a warning can name the path once.
    if (warning.find('@') != std::string::npos)
      warning.replace(warning.find('@'), 1, path);
    if (warning.empty())
      EXPECT_EQ(err, "");
    else
      EXPECT_TRUE(Has(err, "\n>> **WARNING** " + warning)) << err;
  }
}

// The most histograms a data line of 511 characters holds: 255 counts
// behind the first token.
TEST(DataHandlerRqvAscii, WidestDataLineReads)
{
  // The first token takes 1 character and each count 2, a blank and a digit: 1 + 2 * 255 = 511.
  // One more count would need 513.
  std::string dataLine = "0";
  for (int k = 0; k < 255; ++k)
    dataLine += " 1";
  ASSERT_EQ(dataLine.size(), 511u);
  TempTree tree("rqvwide");
  TestDataHandler h;
  // The groups line also has blanks at both ends and a capital letter, which the reader has to
  // accept.
  h.SetRun(tree.Touch("f.rqva", "header\n  Groups: 255 \nchannels: 1\ndata\n" + dataLine + "\n"), "r");
  ASSERT_TRUE(h.ReadRqvAsciiFile());
  EXPECT_EQ(h.GetRunData(0u)->GetNoOfHistos(), 255u);
}

TEST(DataHandlerRqvAscii, BrokenFilesAreRefused)
{
  const std::string longLine = "header\ntitle: " + std::string(600, 'x') + "\n";
  const ErrorCase cases[] = {
      {"HEADER\nfoo: 1\n", "line no 2, illegal header line.\n"},
      {"header\n  # no comment\n", "line no 2, illegal header line.\n"},
      {"header\nfield: 0.1 T\n", "line no 2, invalid field entry in header.\n>> field: 0.1 T\n"},
      {"header\nfield: abc (G)\n", "line no 2, field value is not float/doulbe.\n>> field: abc (G)\n"},
      {"header\nfield: 1 (mK)\n", "line no 2, unkown field units.\n>> field: 1 (mK)\n"},
      {"header\ntemp: 5 K\n", "line no 2, invalid temperatue entry in header.\n"},
      {"header\ntemp: x (K)\n", "line no 2, temperature value is not float/doulbe.\n"},
      {"header\ngroups: 0\n", "line no 2, groups is not a number or 0.\n"},
      {"header\ngroups: -2\n", "line no 2, groups is not a number or 0.\n"},
      {"header\nchannels: abc\n", "line no 2, channels is not a number or 0.\n"},
      // counts are one word of digits: blanks inside are no count
      {"header\ngroups: 9 30 0350\n", "line no 2, groups is not a number or 0.\n"},
      {"header\nchannels: 9 30 0350\n", "line no 2, channels is not a number or 0.\n"},
      {"header\ngroups: 3x\n", "line no 2, groups is not a number or 0.\n"},
      // more histograms than a data line can hold, refused before they are made
      {"header\ngroups: 2147483647\n",
       "line no 2, groups 2147483647 is more than a data line of 511 characters can hold.\n"},
      {"header\ngroups: 256\n", "line no 2, groups 256 is more than a data line of 511 characters can hold.\n"},
      {"header\nresolution: 5 ns\n", "line no 2, invalid time resolution entry in header.\nresolution: 5 ns\n"},
      {"header\nresolution: x (ns)\n", "line no 2, time resolution value is not float/doulbe.\n"},
      {"header\nresolution: 5 (ms)\n", "line no 2, unkown time resolution units.\n>> resolution: 5 (ms)\n"},
      {"header\nresolution: 1e400 (ns)\n", "line no 2, time resolution is not a finite number.\n"},
      {"header\nresolution: 0 (ns)\n", "line no 2, time resolution has to be above 0."},
      {"header\nresolution: -0.2 (ns)\n", "line no 2, time resolution has to be above 0."},
      {"# c\nheader\ngroups: 2\n\ndata\n0 1 2\n1 2\n",
       "found data line with a wrong data format, cannot be handled (line no 7)\n>> line:\n>> 1 2\n"},
      {"header\ngroups: 1\ndata\n0 1 2\n", "(line no 4)"},
      {longLine.c_str(), "line no 2 is longer than 511 characters"},
  };
  for (const auto& c : cases) {
    std::string err;
    unsigned int runs = 99;
    EXPECT_FALSE(ReadText(c.text, &TestDataHandler::ReadRqvAsciiFile, err, runs)) << c.text;
    EXPECT_TRUE(Has(err, c.message)) << c.text << "\n" << err;
    EXPECT_TRUE(Has(err, "\n>> PRunDataHandler::ReadRqvAsciiFile **ERROR** ")) << err;
    EXPECT_EQ(runs, 0u);
  }
  // A file that cannot be opened is an error, unlike the empty file above, which reads.
  TestDataHandler h;
  h.SetRun("/nonexistent/x.rqva", "x");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(h.ReadRqvAsciiFile());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\n>> PRunDataHandler::ReadRqvAsciiFile **ERROR** Couldn't open data file (/nonexistent/x.rqva) for "
            "reading, sorry ...\n");
}

} // namespace
