// The batch object's run list: the four ways to set it, the run-list file
// with its label columns, the digit count of run numbers and the range
// check.
#include <climits>
#include <functional>

#include "../common/BoundedRun.h"
#include "BatchTestUtil.h"
#include "PYfl2Data.h"

using namespace batchtest;

namespace
{

using Runs = std::vector<unsigned int>;

// Each row holds a callable because the setters take different argument types. A refused row
// expects {77}, so a failed call has to leave the earlier list as it was.
struct SetCase {
  const char* what;
  std::function<int(PYfl2Data&)> set;
  int result;
  Runs runs; // the list afterwards (it starts as {77})
};

} // namespace

TEST(BatchRunList, SetRunNumbersForms)
{
  // A run 0 anywhere gives 1 and an empty vector gives -1. The range at the top ends at the
  // largest 32-bit value, where a loop that counts up while the run is not above the last one
  // would wrap and never end; exactly two runs must come out.
  const SetCase cases[] = {
      {"one run", [](PYfl2Data& b) { return b.SetRunNumbers(7u); }, 0, {7}},
      {"run 0", [](PYfl2Data& b) { return b.SetRunNumbers(0u); }, 1, {77}},
      {"range of one", [](PYfl2Data& b) { return b.SetRunNumbers(7u, 7u); }, 0, {7}},
      {"range up", [](PYfl2Data& b) { return b.SetRunNumbers(3u, 5u); }, 0, {3, 4, 5}},
      {"range down", [](PYfl2Data& b) { return b.SetRunNumbers(9u, 7u); }, 0, {9, 8, 7}},
      {"range from 0", [](PYfl2Data& b) { return b.SetRunNumbers(0u, 5u); }, 1, {77}},
      {"range to 0", [](PYfl2Data& b) { return b.SetRunNumbers(5u, 0u); }, 1, {77}},
      {"range at the top",
       [](PYfl2Data& b) { return b.SetRunNumbers(4294967294u, 4294967295u); },
       0,
       {4294967294u, 4294967295u}},
      {"vector",
       [](PYfl2Data& b) {
         // The order given is kept: 5, 3, 9 is not sorted, and a falling range is likewise stored
         // falling.
         return b.SetRunNumbers(Runs{5, 3, 9});
       },
       0,
       {5, 3, 9}},
      {"empty vector", [](PYfl2Data& b) { return b.SetRunNumbers(Runs{}); }, -1, {77}},
      {"vector with 0",
       [](PYfl2Data& b) {
         // The 0 comes after a valid run, which shows that the vector is refused as a whole and no
         // leading part of it is taken over.
         return b.SetRunNumbers(Runs{3, 0});
       },
       1,
       {77}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PYfl2Data b("_tf");
    // The list starts filled so that "left alone" and "emptied" give different results below.
    ASSERT_EQ(b.SetRunNumbers(77u), 0);
    EXPECT_EQ(c.set(b), c.result);
    EXPECT_EQ(b.GetRunVector(), c.runs);
    // A new list also starts again at its first run. Taking front() needs a filled list, which
    // holds because a refused row still expects 77.
    EXPECT_EQ(b.GetPresentRun(), c.runs.front());
    EXPECT_FALSE(b.IsFromRunListFile());
  }
}

// A list longer than the cap is refused before it is built, in every form:
// a minus sign makes -2041 the run 4294965255, 4.3e9 runs (16.8 GB).
TEST(BatchRunList, EveryFormIsCappedBeforeTheListIsBuilt)
{
  WorkDir dir("runcap");
  std::string lines = "RUN T\n";
  // The loop ends at kMaxRuns + 1, so the file has exactly one run line too many, each with one
  // value for the label T.
  for (unsigned int r = 1; r <= PYfl2Data::kMaxRuns + 1; ++r)
    lines += std::to_string(r) + " 5\n";
  Spit("many.txt", lines);
  // The cap is spelled out here and in the rows at 1000001 and 1000000, so a change of kMaxRuns
  // needs these texts changed as well.
  const std::string range = "holds more than 1000000 runs!";
  // The size differs between the forms: a refused range or vector keeps the one earlier run, while
  // a refused run-list file leaves the list empty.
  const struct Case {
    const char* what;
    std::function<int(PYfl2Data&)> set;
    int result;
    size_t size;
    std::string message;
  } cases[] = {
      {"range over the wrap", [](PYfl2Data& b) { return b.SetRunNumbers(2041u, 4294965255u); }, 1, 1,
       "\n>> yfl2data: **ERROR** The run range 2041 to 4294965255 " + range + "\n"},
      {"range down, one too many", [](PYfl2Data& b) { return b.SetRunNumbers(1000001u, 1u); }, 1, 1,
       "\n>> yfl2data: **ERROR** The run range 1000001 to 1 " + range + "\n"},
      {"range at the cap", [](PYfl2Data& b) { return b.SetRunNumbers(1u, 1000000u); }, 0, 1000000, ""},
      {"vector, one too many", [](PYfl2Data& b) { return b.SetRunNumbers(Runs(PYfl2Data::kMaxRuns + 1, 5)); }, 1, 1,
       "\n>> yfl2data: **ERROR** The run list " + range + "\n"},
      {"run-list file, one too many", [](PYfl2Data& b) { return b.SetRunNumbers(std::string("many.txt")); }, 1, 0,
       "\n>> yfl2data: **ERROR** The runlist file many.txt " + range + " Please check!\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bounded::Outcome o = bounded::RunCode(
        [&](std::string& report) {
          PYfl2Data b("_tf");
          b.SetRunNumbers(77u);
          const Output out = Capture([&] { return c.set(b); });
          // Result, list size and error text are packed into one string for the comparison below.
          // The first row gives "1 1" followed directly by the message, which brings its own line
          // break.
          report = std::to_string(out.rc) + " " + std::to_string(b.GetRunVector().size()) + out.err;
          return 0;
        },
        512 * bounded::kMiB);
    // 512 MiB easily hold a million runs of four bytes each (4 MB) but not the 16.8 GB of the
    // first range, so a list built before the check would show up here.
    EXPECT_EQ(o.signal, 0);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.output, std::to_string(c.result) + " " + std::to_string(c.size) + c.message);
  }
}

TEST(BatchRunList, RunListFiles)
{
  // A format error is kept apart from the result because it is only a complaint: the header "Nr T
  // Field" is reported, yet its labels and run are taken and the result is 0.
  struct Case {
    const char* what;
    const char* text;
    int result;
    Runs runs;
    PStringVector labels;
    bool formatError;
  };
  // A bad line ends the reading with 1, but the runs before it stay: "x2042" after run 2041 leaves
  // {2041}. A number must fill its whole column, so "2041a" is not read as 2041, and 4294967296,
  // one above the largest 32-bit value, must not wrap to 0.
  const Case cases[] = {
      {"labels and comments",
       "# sample B, field scan\n\nRUN  T  Field\n  2041 5.0 100  # first point\n# 2042 skipped\n2042\t5.0 200\n",
       0,
       {2041, 2042},
       {"T", "Field"},
       false},
      {"header in other case", "Run T\n2041 5\n", 0, {2041}, {"T"}, false},
      {"header of another word", "Nr T Field\n2041 5 100\n", 0, {2041}, {"T", "Field"}, true},
      {"no labels", "run\n5\n6\n", 0, {5, 6}, {}, false},
      {"only comments", "# nothing\n\n   # here\n", 0, {}, {}, false},
      {"header only", "RUN T\n", 0, {}, {"T"}, false},
      {"run 0", "RUN T\n2041 5\n0 6\n", 1, {2041}, {"T"}, false},
      {"no number", "RUN T\n2041 5\nx2042 6\n", 1, {2041}, {"T"}, false},
      {"number with text", "RUN T\n2041a 5\n", 1, {}, {"T"}, false},
      {"too large", "RUN T\n4294967296 5\n", 1, {}, {"T"}, false},
  };
  WorkDir dir("runlistfiles");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Spit("runs.txt", c.text);
    PYfl2Data b("_tf");
    const Output o = Capture([&] { return b.SetRunNumbers(std::string("runs.txt")); });
    EXPECT_EQ(o.rc, c.result);
    EXPECT_EQ(b.GetRunVector(), c.runs);
    EXPECT_EQ(b.GetRunListLabels(), c.labels);
    // The mark for a run-list file is set only on success, even where a failed file has left runs
    // in the list.
    EXPECT_EQ(b.IsFromRunListFile(), c.result == 0);
    EXPECT_EQ(o.err.find("The format of the runlist file runs.txt is not correct! Please check!") != std::string::npos,
              c.formatError)
        << o.err;
    // A file without any run is accepted, and its present run is 0, the same value that ends a
    // loop over the runs.
    if (c.runs.empty() && c.result == 0) {
      EXPECT_EQ(b.GetPresentRun(), 0u);
    }
  }
  // A file that cannot be opened gives -1, unlike the 1 for bad content.
  PYfl2Data b("_tf");
  const Output o = Capture([&] { return b.SetRunNumbers(std::string("missing.txt")); });
  EXPECT_EQ(o.rc, -1);
  EXPECT_EQ(o.err, "\n>> yfl2data: **ERROR** The runlist file missing.txt cannot be opened! Please check!\n");
}

namespace
{

// Writes just enough of a fit description for the digit count: a parameter block and a RUN line
// whose first word is the run name.
void FitDescription(const std::string& name, const std::string& runName)
{
  Spit(name, "title\nFITPARAMETER\n  1 A 1 1 none\n\nRUN " + runName + " VUQ KXN KXN-BIN   (name ...)\n");
}

} // namespace

// A line is read no further than a run-list line may reach (4095
// characters): one of 40 MB, a label line or a data line, is refused with
// its number in little memory; a line at the bound, CR LF ends and a last
// line without its end are read as usual.
TEST(BatchRunList, RunListLinesAreBounded)
{
  WorkDir dir("runlistlines");
  std::string longLine;
  // 20 * 2^20 rounds of two characters make a line of 40 MiB.
  for (int i = 0; i < 20 * (1 << 20); ++i)
    longLine += "1 ";
  // Padding to the bound, cutting two characters and adding " 7" puts the 7 at the very last
  // allowed place, character 4095.
  std::string atBound = "2042";
  while (atBound.size() < PYfl2Data::kMaxRunListLine)
    atBound += " ";
  atBound.resize(PYfl2Data::kMaxRunListLine - 2);
  atBound += " 7";
  struct Case {
    const char* what;
    std::string text;
    int result;
    Runs runs;
    std::string err;
  };
  // An overlong line empties the list even when runs were read before it, as 2041 in the second
  // case. Comment lines count for the line number. In the last case the CR comes on top of the
  // 4095 characters and must not count against the bound.
  const Case cases[] = {
      {"long label line",
       "# scan\nRUN " + longLine + "\n2041 5\n",
       -1,
       {},
       "\n>> yfl2data: **ERROR** Line 2 of the runlist file runs.txt is longer than 4095 characters! Please check!\n"},
      {"long data line",
       "RUN T\n2041 5\n2042 " + longLine + "\n",
       -1,
       {},
       "\n>> yfl2data: **ERROR** Line 3 of the runlist file runs.txt is longer than 4095 characters! Please check!\n"},
      {"at the bound, CR LF, no last line end",
       "RUN T\r\n2041 5\r\n" + atBound + "\r\n2043 8",
       0,
       {2041, 2042, 2043},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Spit("runs.txt", c.text);
    // 48 MiB cannot hold the 40 MiB line twice, so a reader that collects the whole line and
    // copies it would fail.
    const bounded::Outcome o = bounded::RunCode(
        [&](std::string& report) {
          PYfl2Data b("_tf");
          const Output out = Capture([&] { return b.SetRunNumbers(std::string("runs.txt")); });
          report = std::to_string(out.rc) + " " + std::to_string(b.GetRunVector().size()) + out.err;
          // The report carries only the size of the list, so the return value tells whether the
          // runs themselves are right.
          return b.GetRunVector() == c.runs ? 0 : 1;
        },
        48 * bounded::kMiB);
    ASSERT_TRUE(o.Normal()) << o.output.substr(0, 500);
    EXPECT_EQ(o.exitCode, 0) << o.output.substr(0, 500);
    EXPECT_EQ(o.output, std::to_string(c.result) + " " + std::to_string(c.runs.size()) + c.err);
  }
}

TEST(BatchRunList, DigitsOfTheRunNumbers)
{
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files; // file, run name ("" no RUN line)
    Runs runs;
    unsigned int run; // the template, or 0 for the present run
    bool normal;
    int result;
    unsigned int digits;
    const char* message;
  };
  // The count covers the unbroken digits at the end of the run name: "sample09_his_0042" gives 4
  // and "run910042" gives 6. A failed call leaves the count at 4. Runs without a file are passed
  // over, so of {1, 2, 3, 4} the file of run 3 decides.
  const Case cases[] = {
      {"underscore stops the count", {{"42_tf.yfl", "sample09_his_0042"}}, {42}, 0, true, 0, 4, ""},
      {"leading zeros count", {{"42_tf.yfl", "deltat_tdc_00042"}}, {42}, 0, true, 0, 5, ""},
      {"digits of the name count", {{"42_tf.yfl", "run910042"}}, {42}, 0, true, 0, 6, ""},
      {"five-digit run", {{"12345_tf.yfl", "x_12345"}}, {12345}, 0, true, 0, 5, ""},
      {"run 2046 as 02046", {{"2046_tf.yfl", "deltat_tdc_02046"}}, {2046, 2047}, 0, true, 0, 5, ""},
      {"run name without the number",
       {{"42_tf.yfl", "sample_43"}},
       {42},
       0,
       true,
       -2,
       4,
       "The first processed run file number does not match the \"file index\"!"},
      {"no RUN line", {{"42_tf.yfl", ""}}, {42}, 0, true, -3, 4, "Obviously it contains no RUN block..."},
      {"first two missing", {{"3_tf.yfl", "r_00003"}}, {1, 2, 3, 4}, 0, true, 0, 5, ""},
      {"none can be opened", {}, {1, 2}, 0, true, -1, 4, "None of the given yfl-files can be opened! Please check!"},
      {"template", {{"7_tf.yfl", "t_0007"}}, {1, 2}, 7, true, 0, 4, ""},
      {"missing template", {}, {1, 2}, 7, true, -1, 4, "The given template 7_tf.yfl cannot be opened! Please check!"},
      {"global file", {{"5+global_tf.yfl", "g_000005"}}, {5, 6}, 0, false, 0, 6, ""},
      {"neither file",
       {},
       {5, 6},
       0,
       false,
       -1,
       4,
       "Neither the file 5_tf.yfl nor the file 5+global_tf.yfl can be opened! Please check!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case: "missing template" follows a case that wrote 7_tf.yfl, and "neither
    // file" one that wrote 5+global_tf.yfl.
    WorkDir dir("digits");
    for (const auto& f : c.files) {
      if (f.second.empty())
        Spit(f.first, "title\nFITPARAMETER\n  1 A 1 1 none\n");
      else
        FitDescription(f.first, f.second);
    }
    PYfl2Data b("_tf");
    ASSERT_EQ(b.SetRunNumbers(c.runs), 0);
    const unsigned int run = c.run != 0 ? c.run : b.GetPresentRun();
    const Output o = Capture([&] { return b.DetermineRunNumberDigits(run, c.normal); });
    EXPECT_EQ(o.rc, c.result) << o.err;
    EXPECT_EQ(b.GetRunNumberDigits(), c.digits);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    if (c.result == 0) {
      EXPECT_EQ(b.GetPresentRun(), c.runs.front()); // back at the first run
    }
  }
}

TEST(BatchRunList, RunNumbersInRange)
{
  WorkDir dir("range");
  FitDescription("9999_tf.yfl", "a_9999");
  FitDescription("1_tf.yfl", "a_0000000001");
  struct Case {
    Runs runs;
    int result;
  };
  // With four digits 9999 is the last run that fits. One run beyond it is enough to refuse the
  // list, wherever it stands.
  const Case fourDigits[] = {{{9999}, 0}, {{9999, 10000}, -1}, {{1, 4294967295u}, -1}};
  for (const auto& c : fourDigits) {
    PYfl2Data b("_tf");
    ASSERT_EQ(b.SetRunNumbers(c.runs), 0);
    ASSERT_EQ(b.DetermineRunNumberDigits(9999, true), 0);
    EXPECT_EQ(b.CheckRunNumbersInRange(), c.result);
  }
  PYfl2Data ten("_tf"); // ten digits: the limit is the largest run number
  // The largest ten-digit number does not fit in 32 bits. A limit of 10^10 - 1 computed in that
  // width would wrap to 1410065407 and wrongly refuse run 4294967295.
  ASSERT_EQ(ten.SetRunNumbers(Runs{1, 4294967295u}), 0);
  ASSERT_EQ(ten.DetermineRunNumberDigits(1, true), 0);
  EXPECT_EQ(ten.GetRunNumberDigits(), 10u);
  EXPECT_EQ(ten.CheckRunNumbersInRange(), 0);
}

TEST(BatchRunList, RunNumberText)
{
  // No digit count has been determined here, so the text is padded to four digits; longer numbers
  // are not cut. File names take the plain number, without leading zeros.
  PYfl2Data b("_x");
  EXPECT_EQ(b.RunNumberText(42), "0042");
  EXPECT_EQ(b.RunNumberText(123456), "123456");
  EXPECT_EQ(b.YflFileName(42), "42_x.yfl");
  EXPECT_EQ(b.YflFileName(42, "-OneRunFit"), "42-OneRunFit_x.yfl");
}
