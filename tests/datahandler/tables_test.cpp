// Readers of the DB and DAT parameter tables.
#include "../common/BoundedRun.h"
#include "DataHandlerTestUtil.h"

namespace
{

// Runs the DB and DAT table readers, and further on the other text readers, on fixtures and on
// texts written to temporary files. ReadTable turns a text into a file, reads it with a new
// handler and hands back the result, the captured stderr and the number of stored runs. The lists
// of broken tables pair such a text with a piece of the expected diagnostic, and a refused table
// must leave no run behind. The last two tests go through pointers to the reader methods, so one
// body checks several formats, first for CR LF line ends and then for a line without an end.
struct ErrorCase {
  const char* text;
  const char* message;
};

// The db flag chooses both the file extension and the reader. The handler is new for each call, so
// runs counts what this one text added, and err and runs are filled whether the read succeeds or
// not.
bool ReadTable(const std::string& text, bool db, std::string& err, unsigned int& runs)
{
  TempTree tree("table");
  TestDataHandler h;
  h.SetRun(tree.Touch(db ? "t.db" : "t.dat", text), "t");
  // Capturing starts after the file is set up, so err holds what the reader itself prints. Google
  // Test allows one stderr capture at a time, so it has to be fetched before the next one starts.
  testing::internal::CaptureStderr();
  const bool ok = db ? h.ReadDBFile() : h.ReadDatFile();
  err = testing::internal::GetCapturedStderr();
  runs = h.GetNoOfRunData();
  return ok;
}

TEST(DataHandlerDB, TagLayoutFixture)
{
  TestDataHandler h;
  h.SetRun(TextFixture("table.db"), "table");
  ASSERT_TRUE(h.ReadDBFile());
  const PRawRunData* run = h.GetRunData("table");
  // Stops the test here on a missing run, since the lines below dereference the pointer.
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(*run->GetRunTitle(), "field scan of sample A"); // the last title line wins
  const PNonXeloRawRunData* t = run->GetDataNonXelo();
  EXPECT_FALSE(t->FromAscii());
  EXPECT_EQ(*t->GetDataTags(), (PStringVector{"dataT", "dataB", "run"}));
  EXPECT_EQ(*t->GetLabels(), (PStringVector{"T (K)", "B (G)", "run number"}));
  ASSERT_EQ(t->GetData()->size(), 3u);
  // The outer index is the position of the tag in GetDataTags, the inner one the table row: at(0)
  // is the dataT column with its two rows. GetErrData is laid out the same way.
  EXPECT_EQ(t->GetData()->at(0), (PDoubleVector{10.0, 20.0}));
  EXPECT_EQ(t->GetErrData()->at(0), (PDoubleVector{0.1, 0.3}));
  EXPECT_EQ(t->GetData()->at(1), (PDoubleVector{200.0, 210.0}));
  EXPECT_EQ(t->GetErrData()->at(1), (PDoubleVector{2.0, 1.0})); // value only: error 1.0
  // Run numbers are kept as a column of doubles like the others and get the error 1.0.
  EXPECT_EQ(t->GetData()->at(2), (PDoubleVector{1234.0, 1235.0}));
  EXPECT_EQ(t->GetErrData()->at(2), (PDoubleVector{1.0, 1.0}));
}

TEST(DataHandlerDB, ColumnLayoutFixture)
{
  TestDataHandler h;
  // The run name need not match the file name: the table is looked up below as "col", the name
  // given here, though the file is table_col.db.
  h.SetRun(TextFixture("table_col.db"), "col");
  ASSERT_TRUE(h.ReadDBFile());
  const PNonXeloRawRunData* t = h.GetRunData("col")->GetDataNonXelo();
  EXPECT_EQ(*h.GetRunData("col")->GetRunTitle(), "column layout");
  EXPECT_EQ(*t->GetDataTags(), (PStringVector{"x", "run"}));
  EXPECT_EQ(t->GetData()->at(0), (PDoubleVector{1.5, 2.5}));
  EXPECT_EQ(t->GetErrData()->at(0), (PDoubleVector{1.0, 0.2})); // a blank error field gives 1.0
  EXPECT_EQ(t->GetData()->at(1), (PDoubleVector{1001, 1002}));
  EXPECT_EQ(t->GetErrData()->at(1), (PDoubleVector{1.0, 1.0}));
}

TEST(DataHandlerDB, KeywordsOnEveryLine)
{
  // a label beginning with "data" after the tags are known is a label; one
  // beginning with "title" switches to the title block
  TempTree tree("kw");
  // Traced: "data a" sets the one tag, "label" opens the label block, and "data of a" is stored
  // there. "Title" switches block, so keywords match in either case. "the title" is then replaced
  // by "DATA", as the last title line wins. The data line may come before the labels, and a table
  // without data rows is accepted as long as labels and tags agree in number.
  const char* text = "data a\nlabel\ndata of a\nTitle\nthe title\nDATA\n";
  TestDataHandler h2;
  h2.SetRun(tree.Touch("k2.db", text), "k2");
  ASSERT_TRUE(h2.ReadDBFile());
  EXPECT_EQ(*h2.GetRunData(0u)->GetDataNonXelo()->GetLabels(), (PStringVector{"data of a"}));
  EXPECT_EQ(*h2.GetRunData(0u)->GetRunTitle(), "DATA"); // content of the title block
}

TEST(DataHandlerDB, BrokenTablesAreRefused)
{
  // The 600 characters exceed the limit of 511, and "title" before them makes this line no 2. The
  // string needs a name because the case below keeps a bare pointer into it.
  const std::string longLine = "title\n" + std::string(600, 'x') + "\n";
  // The first texts use the tag layout, where a trailing backslash continues the entry on a
  // "runNo,,, title" line. In the first case that line is the sixth, and no run tag takes its 12.
  // Lines starting with a value use the column layout, with three fields per tag and the run title
  // at the end: tags x and run need 3*2+1 = 7 tokens. "1.5,, 1001,,, run a" gives 3, because
  // adjacent commas count as one separator. The last checks compare counts: labels against tags,
  // then the rows of each tag.
  const ErrorCase cases[] = {
      {"label\nA\nB\ndata a b\na = 1,0.1,0.1,\\\n12,,, t\n",
       "in line no 6:\n>> 12,,, t\n>> found potential run data line without run data tag.\n"},
      {"label\nA\nR\ndata a run\na = 1,0.1,0.1,\\\n1x,,, t\n",
       ">> Expected db-data line with structure: runNo,,, runTitle\n>> runNo = 1x, seems to be not a number.\n"},
      {"label\nA\ndata a\na = 1\n",
       "in line no 4:\n>> a=1\n>> Expected db-data line with structure: tag = val,err1,err2,\\\n"},
      {"label\nA\ndata a\na = 1, 2, 3, 4, \\, 6\n",
       ">> Expected db-data line with structure: tag = val,err1,err2,\\\n"},
      {"label\nA\ndata a\nb = 1, 2, 3,\\\n", ">> data tag error: b seems not present in the data tag list\n"},
      {"label\nA\ndata a\na = x, 2, 3,\\\n", ">> val = x, seems to be not a number.\n"},
      {"label\nA\ndata a\na = 1, y, 3,\\\n", ">> err1 = y, seems to be not a number.\n"},
      {"label\nX\nR\ndata x run\n1.5,, 1001,,, run a\n",
       ">> found = 3 tokens, however expected 7\n>> Perhaps there are commas without space inbetween, like 12.3,, "
       "3.2,...\n"},
      {"label\nX\ndata x\n1.5, q, , run\n", ">> error1= q seems not to be a number\n"},
      {"label\nX\ndata x\n1.5, , , run\n2.5e, , , run\n", ">> value=2.5e seems not to be a number\n"},
      {"label\nA\ndata a b\na = 1,0.1,0.1,\\\nb = 2,0.1,0.1,\\\n",
       ">> PRunDataHandler::ReadDBFile **ERROR**\n>> number of LABELS found    = 1\n>> number of Data tags found = "
       "2\n>> They have to be equal!!\n"},
      {"label\nA\nB\ndata a b\na = 1,0.1,0.1,\\\nb = 2,0.1,0.1,\\\na = 3,0.1,0.1,\\\n",
       ">> PRunDataHandler::ReadDBFile **ERROR** in line no 7\n>> label: a, number data elements = 2\n>> label: "
       "b, number data elements = 1\n>> They have to be equal!!\n"},
      {longLine.c_str(), "line no 2 is longer than 511 characters"},
      {"", "no data tags found"},
      {"title\nmy table\nlabel\nA\n", "the 'data' line is missing. Is this a db file?"}, // cut short
  };
  for (const auto& c : cases) {
    std::string err;
    // Starts at a value other than the expected 0, so the check below depends on ReadTable having
    // set it.
    unsigned int runs = 99;
    EXPECT_FALSE(ReadTable(c.text, true, err, runs)) << c.text;
    EXPECT_TRUE(Has(err, c.message)) << c.text << "\n" << err;
    // The message above may be from the middle of the diagnostic; this checks that the reader's
    // own prefix, on a new line, comes with it.
    EXPECT_TRUE(Has(err, "\n>> PRunDataHandler::ReadDBFile **ERROR**")) << err;
    // Holds also when good rows come before the bad one: in the 2.5e case the first row 1.5 is
    // valid, yet nothing of the table is stored.
    EXPECT_EQ(runs, 0u);
  }
  TestDataHandler h;
  // Set directly, not through a temporary file, as the message has to repeat this path word for
  // word.
  h.SetRun("/nonexistent/x.db", "x");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(h.ReadDBFile());
  EXPECT_TRUE(Has(testing::internal::GetCapturedStderr(),
                  ">> PRunDataHandler::ReadDBFile **ERROR** Couldn't open data file (/nonexistent/x.db) for reading, "
                  "sorry ...\n"));
}

TEST(DataHandlerDat, Fixture)
{
  TestDataHandler h;
  h.SetRun(TextFixture("table.dat"), "dat");
  ASSERT_TRUE(h.ReadDatFile());
  const PNonXeloRawRunData* t = h.GetRunData("dat")->GetDataNonXelo();
  EXPECT_FALSE(t->FromAscii());
  EXPECT_EQ(*t->GetDataTags(), (PStringVector{"T", "B", "Alpha", "run"}));
  // The header names serve as both tags and labels, as a DAT table has no separate label block.
  EXPECT_EQ(*t->GetLabels(), (PStringVector{"T", "B", "Alpha", "run"}));
  // Error columns are not counted here: their values go to GetErrData at the index of the column
  // they belong to.
  ASSERT_EQ(t->GetData()->size(), 4u);
  EXPECT_EQ(t->GetData()->at(0), (PDoubleVector{10, 20}));
  EXPECT_EQ(t->GetErrData()->at(0), (PDoubleVector{0.1, 0.2}));
  EXPECT_EQ(t->GetData()->at(1), (PDoubleVector{200, 210}));
  EXPECT_EQ(t->GetErrData()->at(1), (PDoubleVector{0.0, 0.0})); // no error column
  EXPECT_EQ(t->GetData()->at(2), (PDoubleVector{1.02, 1.03}));
  EXPECT_EQ(t->GetErrData()->at(2), (PDoubleVector{0.01, 0.02})); // a second error name is dropped
  EXPECT_EQ(t->GetData()->at(3), (PDoubleVector{1001, 1002}));
}

TEST(DataHandlerDat, EdgeCasesAndBrokenTables)
{
  {
    std::string err;
    unsigned int runs = 0;
    // The comment line is skipped and the next line becomes the header. No data row follows, yet
    // the read succeeds and adds a run.
    EXPECT_TRUE(ReadTable("# header only\nTErr T\n", false, err, runs)); // leading error name dropped
    EXPECT_EQ(runs, 1u);
  }
  // The DAT limit is 4095 characters, against 511 for DB, so this line has 5000.
  const std::string longLine = "a b\n" + std::string(5000, '1') + " 2\n";
  // A first line holding just a tab is refused, not skipped: otherwise "1 2" would become the
  // header and the read would succeed. A last line without a line end is still checked, so the "3"
  // is reported as 1 entry where 2 are needed.
  const ErrorCase cases[] = {
      {"a b c\n1 2\n",
       ">> PRunDataHandler::ReadDatFile **ERROR** data set with wrong number of entries: 2, should be 3.\n>>  in "
       "line: 2\n>>  line: '1 2'.\n"},
      {"a b\n1 2\n3 x\n",
       ">> PRunDataHandler::ReadDatFile **ERROR** data set entry is not a number: x\n>>  in line: 3\n"},
      {"\t\n1 2\n", ">> PRunDataHandler::ReadDatFile **ERROR** header information is missing.\n"},
      {"a b\n1 2\n3", "data set with wrong number of entries: 1, should be 2."}, // truncated
      {longLine.c_str(), "line no 2 is longer than 4095 characters"},
      {"", "header information is missing."},
      {"# only comments\n\n", "header information is missing."},
  };
  for (const auto& c : cases) {
    std::string err;
    unsigned int runs = 99;
    EXPECT_FALSE(ReadTable(c.text, false, err, runs)) << c.text;
    EXPECT_TRUE(Has(err, c.message)) << c.text << "\n" << err;
    EXPECT_EQ(runs, 0u);
  }
  TestDataHandler h;
  h.SetRun("/nonexistent/x.dat", "x");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(h.ReadDatFile());
  EXPECT_TRUE(Has(testing::internal::GetCapturedStderr(),
                  ">> PRunDataHandler::ReadDatFile **ERROR** Couldn't open data file (/nonexistent/x.dat) for "
                  "reading, sorry ...\n"));
}

} // namespace

namespace
{

// Every text format reads the same from a file with CR LF line ends.
TEST(DataHandlerText, CrLfLineEnds)
{
  using Reader = bool (TestDataHandler::*)();
  struct Case {
    const char* fixture;
    Reader reader;
  };
  // QHT is not listed, since its reader counts a carriage return as part of the line.
  const Case cases[] = {
      {"xy_run.dat", &TestDataHandler::ReadAsciiFile}, {"hist.rqva", &TestDataHandler::ReadRqvAsciiFile},
      {"table.db", &TestDataHandler::ReadDBFile},      {"table_col.db", &TestDataHandler::ReadDBFile},
      {"table.dat", &TestDataHandler::ReadDatFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    // Binary mode keeps the bytes as they are, so that the line ends are changed by the loop below
    // and by nothing else.
    std::ifstream in(TextFixture(c.fixture), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string crlf;
    for (char ch : text) {
      // Puts a carriage return before each line feed: "a\nb\n" becomes "a\r\nb\r\n".
      if (ch == '\n')
        crlf += '\r';
      crlf += ch;
    }
    TempTree tree("crlf");
    TestDataHandler lf, dos;
    lf.SetRun(TextFixture(c.fixture), "r");
    dos.SetRun(tree.Touch(c.fixture, crlf), "r");
    // Both reads must succeed before going on, as the comparisons dereference the first run of
    // each handler.
    ASSERT_TRUE((lf.*c.reader)());
    testing::internal::CaptureStderr();
    ASSERT_TRUE((dos.*c.reader)());
    // A stray carriage return could still let the read succeed with a warning, so the CR LF read
    // must also be silent.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    PRawRunData* a = lf.GetRunData(0u);
    PRawRunData* b = dos.GetRunData(0u);
    EXPECT_EQ(*a->GetRunTitle(), *b->GetRunTitle());
    EXPECT_EQ(*a->GetSetup(), *b->GetSetup());
    // Exact comparison is right for these doubles, because both come from the same digits.
    EXPECT_EQ(a->GetField(), b->GetField());
    EXPECT_EQ(a->GetTimeResolution(), b->GetTimeResolution());
    EXPECT_EQ(*a->GetDataNonXelo()->GetLabels(), *b->GetDataNonXelo()->GetLabels());
    EXPECT_EQ(*a->GetDataNonXelo()->GetDataTags(), *b->GetDataNonXelo()->GetDataTags());
    EXPECT_EQ(*a->GetDataNonXelo()->GetData(), *b->GetDataNonXelo()->GetData());
    EXPECT_EQ(*a->GetDataNonXelo()->GetErrData(), *b->GetDataNonXelo()->GetErrData());
    // The loop takes its bound from a and indexes b with it, so unequal counts must end the test
    // here.
    ASSERT_EQ(a->GetNoOfHistos(), b->GetNoOfHistos());
    for (unsigned int k = 0; k < a->GetNoOfHistos(); ++k)
      EXPECT_EQ(*a->GetDataSet(k, false)->GetData(), *b->GetDataSet(k, false)->GetData());
  }
}

// An endless line (here 2 GiB without a line end, a sparse file) is refused
// once it passes the reader's limit, never read whole (QHT read the whole
// file first, the others the whole line): each reader in a child
// whose memory is bounded far below the line. A line of exactly the limit
// with a CR LF end is still read.
TEST(DataHandlerText, AnEndlessLineIsRefusedAtTheLimit)
{
  using Reader = bool (TestDataHandler::*)();
  struct Case {
    const char* name;
    Reader reader;
    // Spelled as the reader prints it in its diagnostic, hence the brackets and colon in the QHT
    // entry.
    const char* fn;
    size_t limit;
    const char* end; // of the first line, as long as the limit allows
  };
  const Case cases[] = {
      {"x.dat", &TestDataHandler::ReadAsciiFile, "ReadAsciiFile", 511, "\r\n"},
      {"x.rqva", &TestDataHandler::ReadRqvAsciiFile, "ReadRqvAsciiFile", 511, "\r\n"},
      {"x.db", &TestDataHandler::ReadDBFile, "ReadDBFile", 511, "\r\n"},
      {"x.dat", &TestDataHandler::ReadDatFile, "ReadDatFile", 4095, "\r\n"},
      // its carriage returns are part of the line
      {"x.qht", &TestDataHandler::ReadQhtFile, "ReadQhtFile():", 511, "\n"},
  };
  TempTree tree("endless");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fn);
    // "# " plus limit - 2 characters is exactly the limit, for example 2 + 509 = 511. This comment
    // line must be accepted, so the error has to name line no 2.
    const std::string path = tree.Touch(c.name, "# " + std::string(c.limit - 2, 'c') + c.end);
    fs::resize_file(path, fs::file_size(path) + (size_t(2) << 30));
    const bounded::Outcome o = bounded::RunCode(
        [&](std::string& report) {
          TestDataHandler h;
          h.SetRun(path, "x");
          // Captured inside the child and passed back through report, together with the reader's
          // result.
          testing::internal::CaptureStderr();
          const bool ok = (h.*c.reader)();
          report = (ok ? "read" : "refused") + testing::internal::GetCapturedStderr();
          return 0;
        },
        256 * bounded::kMiB, 60);
    // The child must end by itself, not be killed by a signal.
    EXPECT_EQ(o.signal, 0);
    // Compared as a whole, so a second diagnostic would fail too. The line break after "refused"
    // is the one that starts the message.
    EXPECT_EQ(o.output, "refused\n>> PRunDataHandler::" + std::string(c.fn) + " **ERROR** line no 2 is longer than " +
                            std::to_string(c.limit) + " characters, cannot be handled.\n");
    // Two cases use the name x.dat, so the grown file goes before the next one is written.
    fs::remove(path);
  }
  // the limit itself, with CR LF, is a line
  const std::string path = tree.Touch("ok.dat", "# " + std::string(509, 'c') + "\r\nDATA\n1 2\n");
  TestDataHandler h;
  h.SetRun(path, "ok");
  // 2 + 509 characters make 511; with the carriage return the raw line has 512, so the return must
  // not count towards the limit.
  EXPECT_TRUE(h.ReadAsciiFile());
}

} // namespace
