// The parameter tables: number formats, the DB and column forms in every
// header mode (byte comparisons), run-list values, run summaries, skipped
// runs and the layout checks of a global fit description.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <cmath>
#include <limits>

#include "../common/BoundedRun.h"
#include "BatchTestUtil.h"
#include "PYfl2Data.h"
#include "PYflHandler.h"

using namespace batchtest;

namespace
{

// Builds a fit description with four parameters whose sizes lead to different number formats. The
// caller passes the last line, so a test can also make a fit that did not converge. Where the last
// column is "none", the tables are expected to show the column before it as both errors.
std::string FitDescription(const std::string& title, const std::string& statistic)
{
  return title +
         "\n"
         "FITPARAMETER\n"
         "        1 Ampl        1.83456   -0.0123     0.0125\n"
         "        2 Rate        0.012345  0.00045     none\n"
         "        3 Big         2500000   1000        none\n"
         "        4 Tiny        5e-05     1e-06       none\n"
         "THEORY\n"
         "asymmetry  1\n"
         "simplExpo  2          (rate)\n"
         "+\n"
         "asymmetry  3\n"
         "simplExpo  4          (rate)\n"
         "GLOBAL\n"
         "fittype         8\n"
         "RUN xy_0001 VUQ KXN DAT   (name beamline institute data-file-format)\n"
         "xy-data         1 2\n"
         "fit             0 500\n"
         "packing         1\n"
         "COMMANDS\n"
         "MIGRAD\n"
         "STATISTIC --- 2024-03-11 14:22:07\n" +
         statistic + "\n";
}

// The three numbers agree with each other: 38.5 / 36 = 1.069444.
const char* const kConverged = "  chisq = 38.5, NDF = 36, chisq/NDF = 1.069444";

// The names appear twice, one per line under LABELS and again in the Data line, and both must
// follow the order of the rows in DbRun.
const std::string kDbHeader = "TITLE\n>>>Put your title here<<<\n\nAbstract\n>>>Put your abstract here<<<\n\nLABELS\n"
                              "Ampl\nRate\nBig\nTiny\nCHISQ\nNDF\nCHISQred\nRUN\n\n"
                              "Data Ampl Rate Big Tiny CHISQ NDF CHISQred RUN\n\\-e\n";

// The values of both fixtures; the stream stays scientific after Tiny.
std::string DbRun(unsigned int run, const std::string& title)
{
  // An entry gives the value, then the positive and then the negative error, so Ampl shows 0.0125
  // before -0.0123 although the fit description has them the other way round. Only the run line at
  // the end lacks the continuation backslash, and it carries the title of the fit.
  return "Ampl = 1.835, 0.0125, -0.0123,\\\n"
         "Rate = 0.012345, 0.00045, 0.00045,\\\n"
         "Big = 2.50000000e+06, 1000, 1000,\\\n"
         "Tiny = 5.0000e-05, 1.00e-06, 1.00e-06,\\\n"
         "CHISQ = 3.850000e+01, 0, 0,\\\n"
         "NDF = 36, 0, 0,\\\n"
         "CHISQred = 1.069444e+00, 0, 0,\\\n" +
         std::to_string(run) + ",,, " + title + "\n";
}

std::string Field(const std::string& text, size_t width)
{
  // A longer text is returned whole, not cut. The test also keeps the unsigned difference from
  // wrapping to a huge count of blanks.
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// Two runs of the same fixture, "1_t.yfl" and "2_t.yfl".
class BatchTable : public testing::Test
{
protected:
  // The directory is set up before the body runs, so both fixtures are written after it exists.
  BatchTable() : fDir("table")
  {
    Spit("1_t.yfl", FitDescription("First run", kConverged));
    Spit("2_t.yfl", FitDescription("Second run", kConverged));
  }

  // Writes the runs of the list into out with the header mode; the results.
  std::vector<int> Write(const std::string& out, unsigned int headerMode, bool db = true,
                         std::vector<unsigned int> runs = {1, 2}, const std::vector<unsigned int>& params = {})
  {
    // Each call uses a new batch object, so nothing but the output file carries over from one call
    // to the next.
    PYfl2Data b("_t");
    EXPECT_EQ(b.SetRunNumbers(runs), 0);
    std::vector<int> results;
    Capture([&] {
      // The loop has no step of its own: WriteOutput moves the batch on to the next run, and a
      // present run of 0 ends it. Each run must be read before it is written.
      while (b.GetPresentRun() != 0) {
        EXPECT_EQ(b.ReadYflFile(b.YflFileName(b.GetPresentRun())), 0);
        results.push_back(b.WriteOutput(out, params, db, headerMode, false, 0));
      }
      return 0;
    });
    return results;
  }

  // A member, so that the directory lasts until the test body is done.
  WorkDir fDir;
};

} // namespace

TEST(BatchValues, FirstSignificantDigit)
{
  // The result grows by one for each decade below 1: 5.2 gives 2, 0.5 gives 3 and 0.0123 gives 4.
  // The sign does not matter. Zero, a value as small as 1e-19 and NaN end at 7, while infinity
  // gives 2 like any large number.
  const std::pair<double, int> cases[] = {{5.2, 2},
                                          {0.5, 3},
                                          {0.0123, 4},
                                          {-0.0123, 4},
                                          {1000.0, 2},
                                          {0.0, 7},
                                          {1e-19, 7},
                                          {std::numeric_limits<double>::quiet_NaN(), 7},
                                          {std::numeric_limits<double>::infinity(), 2}};
  for (const auto& c : cases)
    EXPECT_EQ(GetFirstSignificantDigit(c.first), c.second) << c.first;
}

TEST(BatchValues, WriteValueFormats)
{
  struct Case {
    double value, error;
    int width;
    bool db;
    const char* text;
  };
  // The error decides how far the value is rounded: 12.3456 with 0.05 becomes 12.346. Trailing
  // zeros are dropped in the plain form (0.5) but kept in the scientific one. A negative error
  // counts by its size. The column form fills up to the width, here four blanks after six
  // characters.
  const Case cases[] = {
      {12.3456, 0.05, 0, true, "12.346"},         {0.5, 0.05, 0, true, "0.5"},
      {2.5e6, 1000.0, 0, true, "2.50000000e+06"}, {5e-5, 1e-6, 0, true, "5.0000e-05"},
      {-0.0123, -0.0123, 0, true, "-0.0123"},     {0.0, 0.01, 0, true, "0"},
      {12.3456, 0.05, 10, false, "12.346     "},  {std::numeric_limits<double>::infinity(), 0.1, 0, true, "inf"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    WriteValue(out, c.value, c.error, c.width, c.db);
    EXPECT_EQ(out.str(), c.text) << c.value;
    // Six is the default precision of a stream. Only the precision is checked as given back;
    // scientific notation may stay set, as the CHISQ entry after Tiny in DbRun shows.
    EXPECT_EQ(out.precision(), 6); // restored
  }
  // the column writer: scientific with width - 8 digits, and the precision
  // stays for the general values after it
  std::ostringstream col;
  WriteValue(col, 2.5e6, 13);
  // The order of these calls matters. The first value sets 13 - 8 = 5 digits, so this one comes
  // out as 1.2346; on a fresh stream it would have six digits, 1.23457.
  WriteValue(col, 1.23456789, 13);
  WriteValue(col, 42.0, 13);
  EXPECT_EQ(col.str(), "2.50000e+06  1.2346       42           ");
}

TEST(BatchValues, InParameterList)
{
  // The first argument counts from 0 while the list holds parameter numbers from 1. Index 2 is
  // parameter 3 and is found in {1, 3}; index 1 is parameter 2 and is not. An empty list selects
  // every parameter.
  EXPECT_TRUE(InParameterList(0, {}));
  EXPECT_TRUE(InParameterList(2, {1, 3}));
  EXPECT_FALSE(InParameterList(1, {1, 3}));
}

TEST_F(BatchTable, DbHeaderModes)
{
  // A separate flag for existence is needed because a missing file and a file of zero bytes are
  // different cases with the same text before.
  struct Case {
    const char* what;
    bool exists;
    std::string before;
    unsigned int mode;
    std::string after;
  };
  // Both runs are written in one go, so every expected text also shows that the header comes at
  // most once, ahead of the first run.
  const std::string runs = DbRun(1, "First run") + DbRun(2, "Second run");
  // Must be longer than the two rows together (about 500 bytes), since the last case takes the
  // rest of it with substr, which throws when it starts past the end.
  const std::string longTail(2000, '\n');
  // In the "if new" mode a file of nothing but white space counts as new, and the empty lines at
  // the end of a table give way to the rows. The two other modes leave what is there untouched and
  // add behind it, empty lines included.
  const Case cases[] = {
      {"new file", false, "", YFL2DATA_HEADER_IF_NEW, kDbHeader + runs},
      {"new file, noheader", false, "", YFL2DATA_HEADER_NEVER, runs},
      {"new file, header", false, "", YFL2DATA_HEADER_FORCE, kDbHeader + runs},
      {"existing table ending in empty lines", true, kDbHeader + "old\n\n\n\n", YFL2DATA_HEADER_IF_NEW,
       kDbHeader + "old\n" + runs},
      {"existing table without a last line end", true, "old", YFL2DATA_HEADER_IF_NEW, "old" + runs},
      {"blank file", true, "  \n\n \t\n", YFL2DATA_HEADER_IF_NEW, kDbHeader + runs},
      {"zero-byte file", true, "", YFL2DATA_HEADER_IF_NEW, kDbHeader + runs},
      {"zero-byte file, header", true, "", YFL2DATA_HEADER_FORCE, kDbHeader + runs},
      {"zero-byte file, noheader", true, "", YFL2DATA_HEADER_NEVER, runs},
      {"header for an existing table", true, "old\n\n", YFL2DATA_HEADER_FORCE, "old\n\n" + kDbHeader + runs},
      {"noheader for an existing table", true, "old\n\n", YFL2DATA_HEADER_NEVER, "old\n\n" + runs},
      {"long blank tail: overwritten, not cut", true, "old\n" + longTail, YFL2DATA_HEADER_IF_NEW,
       "old\n" + runs + longTail.substr(runs.size())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The file of the case before would otherwise turn a "new file" case into one with an existing
    // table.
    fs::remove("t.db");
    if (c.exists)
      Spit("t.db", c.before);
    EXPECT_EQ(Write("t.db", c.mode), (std::vector<int>{0, 0}));
    EXPECT_EQ(Slurp("t.db"), c.after);
  }
}

// A run is added where the table ends: the table is never read or written
// whole, so a table of 64 MB takes its rows in a few MB; a write that the
// system cuts short (here a file-size limit) leaves the table as it was,
// without a torn row, also over a blank tail.
TEST_F(BatchTable, RowsAddedWhereALargeTableEnds)
{
  const std::string runs = DbRun(1, "First run") + DbRun(2, "Second run");
  std::string large = kDbHeader;
  // The table is filled with complete rows up to at least 64 MiB, so it ends with a line end and
  // has no blank tail to overwrite.
  while (large.size() < (size_t(64) << 20))
    large += DbRun(7, "an earlier run");
  Spit("large.db", large);
  // The bound of 24 MiB is far below the size of the table, so a version that loads the table to
  // add a row would not pass.
  const bounded::Outcome o = bounded::RunCode(
      [&](std::string& report) {
        const std::vector<int> results = Write("large.db", YFL2DATA_HEADER_IF_NEW);
        report = std::to_string(results.size());
        return results == std::vector<int>{0, 0} ? 0 : 1;
      },
      24 * bounded::kMiB, 60);
  ASSERT_TRUE(o.Normal()) << o.output;
  EXPECT_EQ(o.exitCode, 0) << o.output;
  const std::string after = Slurp("large.db");
  // Checked first because substr below throws if the table has become shorter. The old part is
  // then compared in place, so a failure prints one number and not 64 MB of text.
  ASSERT_EQ(after.size(), large.size() + runs.size());
  EXPECT_EQ(after.compare(0, large.size(), large), 0);
  EXPECT_EQ(after.substr(large.size()), runs);
  fs::remove("large.db");

  struct Case {
    const char* what;
    std::string before;
  };
  // tables of some kB: the limit leaves room for the captured messages
  std::string table = kDbHeader;
  for (int i = 0; i < 20; ++i)
    table += DbRun(7, "old");
  // The second table ends in blank lines, so these too have to be found unchanged after the failed
  // write.
  const Case cases[] = {{"at the end", table}, {"over a blank tail", table + "\n\n\n\n\n\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Spit("cut.db", c.before);
    const bounded::Outcome cut = bounded::RunCode(
        [&](std::string& report) {
          // a row of about 250 bytes meets a limit 40 bytes beyond the table
          signal(SIGXFSZ, SIG_IGN);
          // With SIGXFSZ ignored, a write past the limit returns an error; by default the signal
          // would end the process. Only the soft limit is lowered. Both settings hold for the
          // whole process, which is why they are made inside the bounded run.
          const rlimit limit{static_cast<rlim_t>(c.before.size() + 40), RLIM_INFINITY};
          setrlimit(RLIMIT_FSIZE, &limit);
          PYfl2Data b("_t");
          b.SetRunNumbers(std::vector<unsigned int>{1});
          Capture([&] { return b.ReadYflFile("1_t.yfl"); });
          const Output out =
              Capture([&] { return b.WriteOutput("cut.db", {}, true, YFL2DATA_HEADER_NEVER, false, 0); });
          report = std::to_string(out.rc) + out.err;
          return 0;
        },
        64 * bounded::kMiB, 60);
    ASSERT_TRUE(cut.Normal()) << cut.output;
    // Searching backwards from position 0 tests whether the output starts with this text. What
    // follows the opening quote, the name of the file and the reason, is left open.
    EXPECT_EQ(cut.output.rfind("-1\n>> yfl2data: **ERROR** The output file cut.db cannot be written! Please check! "
                               "(cannot write '",
                               0),
              0u)
        << cut.output;
    // The whole file is compared, so neither a part of the row nor a changed length goes
    // unnoticed.
    EXPECT_EQ(Slurp("cut.db"), c.before);
  }
}

TEST_F(BatchTable, ColumnForm)
{
  // Value columns are 13 wide and error columns 19, because "PosErr" and "NegErr" add six letters
  // to the name.
  const std::string header = Field("Ampl", 13) + Field("AmplPosErr", 19) + Field("AmplNegErr", 19) + Field("Rate", 13) +
                             Field("RatePosErr", 19) + Field("RateNegErr", 19) + Field("Big", 13) +
                             Field("BigPosErr", 19) + Field("BigNegErr", 19) + Field("Tiny", 13) +
                             Field("TinyPosErr", 19) + Field("TinyNegErr", 19) + Field("CHISQ", 13) + Field("NDF", 13) +
                             Field("CHISQred", 13) + Field("RUN", 13) + "\n";
  // Parameter values and errors are padded to 13 and followed by one blank; the statistics and the
  // run number come without it. The negative error is given by its size here, 0.0123, where the DB
  // form has -0.0123. CHISQ stays plain although Tiny before it is scientific.
  auto row = [](const char* run) {
    std::string r;
    for (const char* v : {"1.835", "0.0125", "0.0123", "0.012345", "0.00045", "0.00045", "2.50000000e+06", "1000",
                          "1000", "5.0000e-05", "1.00e-06", "1.00e-06"})
      r += Field(v, 13) + " ";
    return r + Field("38.5", 13) + Field("36", 13) + Field("1.06944", 13) + Field(run, 13) + "\n";
  };
  EXPECT_EQ(Write("t.dat", YFL2DATA_HEADER_IF_NEW, false), (std::vector<int>{0, 0}));
  EXPECT_EQ(Slurp("t.dat"), header + row("1") + row("2"));

  // a selected long name widens every column
  Spit("3_t.yfl", FitDescription("Third", kConverged));
  std::string text = Slurp("3_t.yfl");
  // The first match is the parameter line, as the theory lines have "rate" in small letters. Four
  // of the eight blanks after the name remain, so the longer name is still parted from its value.
  text.replace(text.find("Rate    "), 8, "RateOfTheMuon");
  Spit("3_t.yfl", text);
  EXPECT_EQ(Write("w.dat", YFL2DATA_HEADER_IF_NEW, false, {3}, {2}), (std::vector<int>{0}));
  // The new name has 13 letters and needs a column of 14 to keep one blank, which makes the error
  // columns 20 wide. The statistics and the run number widen with them, though their own names are
  // short.
  EXPECT_EQ(Slurp("w.dat"), Field("RateOfTheMuon", 14) + Field("RateOfTheMuonPosErr", 20) +
                                Field("RateOfTheMuonNegErr", 20) + Field("CHISQ", 14) + Field("NDF", 14) +
                                Field("CHISQred", 14) + Field("RUN", 14) + "\n" + Field("0.012345", 14) + " " +
                                Field("0.00045", 14) + " " + Field("0.00045", 14) + " " + Field("38.5", 14) +
                                Field("36", 14) + Field("1.06944", 14) + Field("3", 14) + "\n");
}

TEST_F(BatchTable, ParameterListAndNoTable)
{
  // a subset, in the list's order of the file
  EXPECT_EQ(Write("p.db", YFL2DATA_HEADER_NEVER, true, {1}, {4, 2}), (std::vector<int>{0}));
  // The parameters were asked for as 4, 2 and come out as Rate, then Tiny.
  EXPECT_EQ(Slurp("p.db"), "Rate = 0.012345, 0.00045, 0.00045,\\\nTiny = 5.0000e-05, 1.00e-06, 1.00e-06,\\\n"
                           "CHISQ = 3.850000e+01, 0, 0,\\\nNDF = 36, 0, 0,\\\nCHISQred = 1.069444e+00, 0, 0,\\\n"
                           "1,,, First run\n");

  // The word "none" stands for no output in any mix of large and small letters. The parameter list
  // is checked all the same, as with a real file.
  for (const char* name : {"x.db", "none", "NoNe"}) {
    SCOPED_TRACE(name);
    PYfl2Data b("_t");
    ASSERT_EQ(b.SetRunNumbers(std::vector<unsigned int>{1, 2}), 0);
    ASSERT_EQ(Capture([&] { return b.ReadYflFile("1_t.yfl"); }).rc, 0);
    // the number of parameters is accepted, one more is refused first
    const Output bad = Capture([&] { return b.WriteOutput(name, {5}, true, 2, false, 0); });
    EXPECT_EQ(bad.rc, -1);
    EXPECT_EQ(bad.err, "yfl2data: **ERROR** found parameter 5 which is out of bound (>4).\n");
    // A refused parameter list does not use up the run: the present run stays 1 and the fit
    // description is still held, so the next call can write it without a new read.
    EXPECT_EQ(b.GetPresentRun(), 1u);
    const Output ok = Capture([&] { return b.WriteOutput(name, {4}, true, 2, false, 0); });
    EXPECT_EQ(ok.rc, 0);
    EXPECT_EQ(b.GetPresentRun(), 2u);
  }
  EXPECT_FALSE(fs::exists("none"));
  EXPECT_FALSE(fs::exists("NoNe"));

  // no fit description held (nothing read): "none" only moves on
  PYfl2Data b("_t");
  ASSERT_EQ(b.SetRunNumbers(1u), 0);
  // Parameter 7 is accepted here because there is no fit description to count parameters in. The
  // call still steps on, and with a single run in the list that leads to 0.
  EXPECT_EQ(b.WriteOutput("none", {7}, true, 2, false, 0), 0);
  EXPECT_EQ(b.GetPresentRun(), 0u);
}

// The table is read back before the run is added: only a regular file (also
// behind a link) is; a device or a pipe would never end, or never begin.
TEST_F(BatchTable, OnlyARegularFileIsReadBack)
{
  // Opening a pipe waits for its other end, and /dev/zero never ends, so the kind of file has to
  // be found out before any of them is read.
  ASSERT_EQ(mkfifo("fifo.db", 0644), 0);
  fs::create_directory("folder.db");
  Spit("real.db", "");
  fs::create_symlink("real.db", "link.db");
  for (const std::string name : {"/dev/zero", "/dev/full", "fifo.db", "folder.db", "link.db"}) {
    SCOPED_TRACE(name);
    const bounded::Outcome o = bounded::RunCode(
        [&](std::string& report) {
          PYfl2Data b("_t");
          b.SetRunNumbers(std::vector<unsigned int>{1, 2});
          Capture([&] { return b.ReadYflFile("1_t.yfl"); });
          const Output out = Capture([&] { return b.WriteOutput(name, {}, true, 2, false, 0); });
          // A refusal reads "-1 0": it ends the whole run list, unlike a wrong parameter number,
          // which keeps the present run. The link gives "0 2", written and moved on to run 2.
          report = std::to_string(out.rc) + " " + std::to_string(b.GetPresentRun()) + out.err;
          return 0;
        },
        512 * bounded::kMiB, 30);
    EXPECT_EQ(o.signal, 0);
    if (name == "link.db")
      EXPECT_EQ(o.output, "0 2");
    else
      EXPECT_EQ(o.output,
                "-1 0\n>> yfl2data: **ERROR** The output file " + name + " is not a regular file! Please check!\n");
  }
  // The row must go through the link into real.db. Writing a new file and renaming it over the
  // name would leave a plain file here.
  EXPECT_TRUE(fs::is_symlink("link.db"));
  // A file of zero bytes counts as new, so the header stands before the row.
  EXPECT_EQ(Slurp("real.db"), kDbHeader + DbRun(1, "First run"));
}

TEST_F(BatchTable, SkippedAndSpecialRuns)
{
  // not converged: reported, nothing written, the next run goes on
  Spit("2_t.yfl", FitDescription("Second run", "*** FIT DID NOT CONVERGE ***"));
  PYfl2Data b("_t");
  // The run that did not converge comes first, so the rest of the test can show that the list goes
  // on after it.
  ASSERT_EQ(b.SetRunNumbers(std::vector<unsigned int>{2, 1}), 0);
  ASSERT_EQ(Capture([&] { return b.ReadYflFile("2_t.yfl"); }).rc, 0);
  const Output o = Capture([&] { return b.WriteOutput("s.db", {}, true, 2, false, 0); });
  // -2 sets a skipped run apart from the -1 of an error that concerns the output itself.
  EXPECT_EQ(o.rc, -2);
  EXPECT_EQ(o.err, "\n>> yfl2data: **WARNING** The fit of run 2 has not converged!\n>> yfl2data: **WARNING** Its "
                   "parameter data have not been appended to the output file s.db\n");
  EXPECT_FALSE(fs::exists("s.db"));
  // The fit description is dropped with the skipped run, so the next one must be read before
  // WriteOutput is called again.
  EXPECT_EQ(b.GetYflHandler(), nullptr);
  ASSERT_EQ(Capture([&] { return b.ReadYflFile("1_t.yfl"); }).rc, 0);
  EXPECT_EQ(Capture([&] { return b.WriteOutput("s.db", {}, true, 2, false, 0); }).rc, 0);
  // The skipped run has not created the file, so the header is written with the first run that
  // really has a row.
  EXPECT_EQ(Slurp("s.db"), kDbHeader + DbRun(1, "First run"));

  // a maximum-likelihood fit without degrees of freedom
  Spit("5_m.yfl", "ML\nFITPARAMETER\n        1 N0          1000      1           none\n"
                  "        2 Bkg         5         0.1         none\n        3 Asym        0.2       0.01        none\n"
                  "THEORY\nasymmetry  3\nGLOBAL\nfittype         0\nfit             0.01 8\npacking         1\n"
                  "RUN run_0005 VUQ KXN KXN-BIN   (name beamline institute data-file-format)\n"
                  "norm            1\nbackgr.fit      2\nforward         1\nt0              250.0\n"
                  "data            255 2999\nCOMMANDS\nMAX_LIKELIHOOD\nMIGRAD\nSTATISTIC --- 2024-03-11 14:22:07\n"
                  "  maxLH = 38.5, NDF = 0, maxLH/NDF = n/a\n");
  PYfl2Data m("_m");
  ASSERT_EQ(m.SetRunNumbers(5u), 0);
  ASSERT_EQ(Capture([&] { return m.ReadYflFile("5_m.yfl"); }).rc, 0);
  ASSERT_EQ(Capture([&] { return m.WriteOutput("m.db", {3}, true, 2, false, 0); }).rc, 0);
  // The labels change to maxLH for this kind of fit. With NDF = 0 the reduced value is written as
  // inf, although the statistic line says n/a. Only the selected parameter 3 appears, without N0
  // and Bkg.
  EXPECT_EQ(Slurp("m.db"), "TITLE\n>>>Put your title here<<<\n\nAbstract\n>>>Put your abstract here<<<\n\nLABELS\n"
                           "Asym\nmaxLH\nNDF\nmaxLHred\nRUN\n\nData Asym maxLH NDF maxLHred RUN\n\\-e\n"
                           "Asym = 0.2, 0.01, 0.01,\\\nmaxLH = 38.5, 0, 0,\\\nNDF = 0, 0, 0,\\\n"
                           "maxLHred = inf, 0, 0,\\\n5,,, ML\n");
}

TEST_F(BatchTable, RunListValues)
{
  struct Case {
    const char* what;
    const char* list;
    std::vector<int> results;
    const char* message;
  };
  // Two labels need two values on each run line. The file itself is accepted in both cases; the
  // missing value of run 2 is only noticed when its row is written, after run 1 has its row.
  const Case cases[] = {
      {"values", "RUN T Field\n1 5.0 100  # first\n2 6 200\n", {0, 0}, ""},
      {"too few values", "RUN T Field\n1 5.0 100\n2 6\n", {0, -1}, "does not match the number of labels given"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the second case would add to the table of the first, and the searches below
    // would find the earlier text.
    fs::remove("l.db");
    Spit("runs.txt", c.list);
    PYfl2Data b("_t");
    ASSERT_EQ(Capture([&] { return b.SetRunNumbers(std::string("runs.txt")); }).rc, 0);
    std::vector<int> results;
    const Output o = Capture([&] {
      while (b.GetPresentRun() != 0) {
        EXPECT_EQ(b.ReadYflFile(b.YflFileName(b.GetPresentRun())), 0);
        results.push_back(b.WriteOutput("l.db", {1}, true, 2, false, 0));
      }
      return 0;
    });
    EXPECT_EQ(results, c.results);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    const std::string text = Slurp("l.db");
    // The labels of the run list stand before those of the parameters, here and in the Data line,
    // in the order of the header of the list.
    EXPECT_NE(text.find("LABELS\nT\nField\nAmpl\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Data T Field Ampl CHISQ"), std::string::npos);
    // Run-list values have no errors, so zeros fill their places: 5.0 becomes "5, 0, 0". The
    // comment behind the values on the line is left out.
    EXPECT_NE(text.find("\\-e\nT = 5, 0, 0,\\\nField = 100, 0, 0,\\\nAmpl = 1.835"), std::string::npos) << text;
  }
}

TEST(BatchSummary, EntriesOfARun)
{
  using Entries = std::vector<std::string>;
  // Turns the summary into plain strings such as "dataT|T (K)|err", so that order, tags, labels
  // and the error flag are compared at once. The values are not part of it and are checked
  // separately.
  auto tags = [](const PRawRunData& raw) {
    Entries t;
    for (const auto& e : PYfl2DataRunSummary(raw))
      t.push_back(e.tag + "|" + e.label + (e.hasError ? "|err" : ""));
    return t;
  };
  PRawRunData none;
  // Quantities that were never set give no entry at all, not one with a zero.
  EXPECT_EQ(tags(none), Entries{});

  PRawRunData one;
  one.SetTemperature(0, 5.0, 0.1);
  one.SetField(100.0);
  one.SetEnergy(20.0);
  one.SetTransport(15.0);
  one.SetMuonSpinAngle(90.0);
  // A single temperature goes without an index. Only the temperature was given an error, so it
  // alone has the flag.
  EXPECT_EQ(tags(one), (Entries{"dataT|T (K)|err", "dataB|B (G)", "dataE|Implantation Energy (keV)",
                                "dataTr|Transport (kV)", "dataSpinRot|Spin Rotation Angle (degree)"}));

  PRawRunData two;
  two.SetTemperature(0, 5.0, 0.1);
  two.SetTemperature(1, 5.5, 0.2);
  for (unsigned int i = 0; i < 3; ++i)
    two.SetRingAnode(i, 10.0 + i);
  // From two temperatures on, tags and labels carry the index. Three ring anodes give only the
  // first pair; the second difference needs the fourth one too.
  EXPECT_EQ(tags(two), (Entries{"dataT0|T0 (K)|err", "dataT1|T1 (K)|err", "dataRALRAR|RAL-RAR (kV)"}));
  // The third entry is anode 0 minus anode 1: 10 - 11 = -1.
  EXPECT_DOUBLE_EQ(PYfl2DataRunSummary(two)[2].value, -1.0);

  PRawRunData four;
  // Anode 2 is marked undefined while the other three get 1, 2 and 4, so four anodes are there but
  // the second pair is incomplete.
  for (unsigned int i = 0; i < 4; ++i)
    four.SetRingAnode(i, i == 2 ? PXELO_UNDEFINED : 1.0 + i);
  EXPECT_EQ(tags(four), (Entries{"dataRALRAR|RAL-RAR (kV)"}));
  four.SetRingAnode(2, 7.0);
  EXPECT_EQ(tags(four), (Entries{"dataRALRAR|RAL-RAR (kV)", "dataRATRAB|RAT-RAB (kV)"}));
  // Now both values of the pair exist: 7 - 4 = 3.
  EXPECT_DOUBLE_EQ(PYfl2DataRunSummary(four)[1].value, 3.0);
}

namespace
{

// Builds a fit of two runs with one shared parameter and one parameter for each run. The theory
// takes its rate through map1, and the map line of each RUN block points it to parameter 2 or 3.
// Callers change the names to break the layout.
std::string GlobalFixture(const char* names[2], const char* runNames[2])
{
  return std::string("Global fixture\nFITPARAMETER\n        1 Ampl        1.83456   0.0125      none\n"
                     "        2 ") +
         names[0] +
         "   0.012345  -0.00045    0.00047\n"
         "        3 " +
         names[1] +
         "   0.023456  0.00051     none\nTHEORY\nasymmetry  1\nsimplExpo  map1          (rate)\n"
         "GLOBAL\nfittype         8\n"
         "RUN " +
         runNames[0] +
         " VUQ KXN DAT   (name beamline institute data-file-format)\nmap 2\nxy-data 1 2\nfit 0 500\n"
         "RUN " +
         runNames[1] +
         " VUQ KXN DAT   (name beamline institute data-file-format)\nmap 3\nxy-data 1 2\nfit 0 500\n"
         "COMMANDS\nMIGRAD\nSTATISTIC --- 2024-03-11 14:22:07\n  chisq = 77.0, NDF = 72, chisq/NDF = 1.069444\n";
}

} // namespace

TEST(BatchGlobalTable, RowsPerRunAndLayoutChecks)
{
  WorkDir dir("globaltable");
  const char* names[2] = {"Rate_0001", "Rate_0002"};
  const char* runNames[2] = {"xy_0001", "xy_0002"};
  Spit("1+global_g.yfl", GlobalFixture(names, runNames));
  PYfl2Data b("_g");
  ASSERT_EQ(b.SetRunNumbers(std::vector<unsigned int>{1, 2}), 0);
  // The run number has to be found inside names such as Rate_0001, so its digit count is taken
  // first from the run name in the global file: four for xy_0001.
  ASSERT_EQ(Capture([&] { return b.DetermineRunNumberDigits(1, false); }).rc, 0);
  ASSERT_EQ(Capture([&] { return b.ReadYflFile("1+global_g.yfl"); }).rc, 0);
  // One read serves both rows. The last argument is the position of the run in the list, counted
  // from 0, and picks that run's own parameter.
  for (unsigned int k = 0; k < 2; ++k)
    ASSERT_EQ(Capture([&] { return b.WriteOutput("g.db", {}, true, YFL2DATA_HEADER_NEVER, true, k); }).rc, 0);
  // The three parameters split into one shared and two others, one for each of the two runs.
  EXPECT_EQ(b.GetGlobalParamCount(), 1u);
  EXPECT_EQ(b.GetRunParamCount(), 1u);
  EXPECT_EQ(b.GetRunBlocksPerRun(), 1u);
  // a run-specific parameter is selected by its number in the first run:
  // every run of the table has the same entries
  {
    PYfl2Data p("_g");
    ASSERT_EQ(p.SetRunNumbers(std::vector<unsigned int>{1, 2}), 0);
    ASSERT_EQ(Capture([&] { return p.DetermineRunNumberDigits(1, false); }).rc, 0);
    ASSERT_EQ(Capture([&] { return p.ReadYflFile("1+global_g.yfl"); }).rc, 0);
    for (unsigned int k = 0; k < 2; ++k)
      ASSERT_EQ(Capture([&] { return p.WriteOutput("p.db", {2}, true, YFL2DATA_HEADER_NEVER, true, k); }).rc, 0);
    // Parameter 2 belongs to the first run only. The second row shows parameter 3 in its place,
    // under the same shortened name, so the entry is there twice.
    EXPECT_EQ(Count(Slurp("p.db"), "Rate_ = "), 2u);
    EXPECT_EQ(Count(Slurp("p.db"), "Ampl = "), 0u);
  }
  // a global parameter plainly, a run-specific one with the digits of its
  // error, under its name without the run number
  EXPECT_EQ(Slurp("g.db"), "Ampl = 1.83456, 0.0125, 0.0125,\\\nRate_ = 0.012345, 0.00047, -0.00045,\\\n"
                           "CHISQ = 77, 0, 0,\\\nNDF = 72, 0, 0,\\\nCHISQred = 1.06944, 0, 0,\\\n"
                           "1,,, Global fixture\n"
                           "Ampl = 1.83456, 0.0125, 0.0125,\\\nRate_ = 0.023456, 0.00051, 0.00051,\\\n"
                           "CHISQ = 77, 0, 0,\\\nNDF = 72, 0, 0,\\\nCHISQred = 1.06944, 0, 0,\\\n"
                           "2,,, Global fixture\n");

  struct Case {
    const char* what;
    std::vector<unsigned int> runs;
    const char* names[2];
    const char* runNames[2];
    const char* message;
  };
  // Each row breaks one rule that ties the fit description to the run list: the number of
  // parameters, their names, the number of RUN blocks or their run names. A wrong order of the
  // blocks is refused just like a foreign run, since rows are assigned by position.
  const Case cases[] = {
      {"more runs than parameters",
       {1, 2, 3},
       {"Rate_0001", "Rate_0002"},
       {"xy_0001", "xy_0002"},
       "The number of parameters or their grouping is not consistent with the specified run list!"},
      {"parameter of another run",
       {1, 2},
       {"Rate_0001", "Rate_0003"},
       {"xy_0001", "xy_0002"},
       "The run specific parameter names are not consistent with the specified run list!"},
      {"two RUN blocks of the first run",
       {1, 2},
       {"Rate_0001", "Rate_0002"},
       {"xy_0001", "xy_0001"},
       "The number of RUN blocks or their grouping is not consistent with the specified run list!"},
      {"RUN blocks in another order",
       {1, 2},
       {"Rate_0001", "Rate_0002"},
       {"xy_0002", "xy_0001"},
       "The run names in the RUN blocks are not consistent with the specified run list!"},
      {"RUN block of another run",
       {1, 2},
       {"Rate_0001", "Rate_0002"},
       {"xy_0001", "xy_0003"},
       "The run names in the RUN blocks are not consistent with the specified run list!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove("bad.db");
    // The arrays are const as parts of a const row, while GlobalFixture takes plain pointers; the
    // cast is harmless as long as that function only reads them.
    Spit("1+global_g.yfl", GlobalFixture(const_cast<const char**>(c.names), const_cast<const char**>(c.runNames)));
    PYfl2Data g("_g");
    ASSERT_EQ(g.SetRunNumbers(c.runs), 0);
    // The digit count is not determined first here; the four digits a new object starts with fit
    // all these names.
    ASSERT_EQ(Capture([&] { return g.ReadYflFile("1+global_g.yfl"); }).rc, 0);
    const Output o = Capture([&] { return g.WriteOutput("bad.db", {}, true, 2, true, 0); });
    EXPECT_EQ(o.rc, -1);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("No output will be written!"), std::string::npos);
    // The layout is checked before the output file is opened for writing, so a refused fit leaves
    // no empty table or lone header behind.
    EXPECT_FALSE(fs::exists("bad.db"));
  }
}
