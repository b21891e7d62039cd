/*
 * Checks how the handler cuts a file into blocks and hands their lines to nine virtual parsers,
 * and how its setters and queries behave on bad indices or without a file. For the reading part a
 * derived handler replaces the parsers with one recorder, so a test sees the lines and numbers
 * delivered and can make a chosen parser fail. The files are written to a temporary place and read
 * back through ReadYflFile, which returns 0, -3 for a missing file or -5 for a failing parser. The
 * later tests use the plain handler and fill its parameter and run lists by hand.
 */
#include <gtest/gtest.h>

#include "PYflHandler.h"
#include "YflTestUtil.h"

namespace
{

// Records what the reading frame hands to each block parser.
class RecordingHandler : public PYflHandler
{
public:
  using PYflHandler::PYflHandler;
  // Indexed by parser tag minus one, so got[0] is FITPARAMETER and got[8] is STATISTIC. The tags
  // follow the order in which the read calls the parsers.
  PYflLines got[9];
  int calls = 0;
  int failAt = 0; // 1..9: that parser fails

  // Stores the lines before it reports success or failure, so a failing parser is counted as well.
  // The tag must be 1 to 9 to stay inside the array. With failAt at its default 0 no tag matches
  // and all parsers succeed.
  bool Record(int tag, PYflLines& lines)
  {
    ++calls;
    got[tag - 1] = lines;
    return failAt != tag;
  }
  bool HandleFitParameterEntry(PYflLines& l) override { return Record(1, l); }
  bool HandleTheoryEntry(PYflLines& l) override { return Record(2, l); }
  bool HandleFunctionsEntry(PYflLines& l) override { return Record(3, l); }
  bool HandleGlobalEntry(PYflLines& l) override { return Record(4, l); }
  bool HandleRunEntry(PYflLines& l) override { return Record(5, l); }
  // Unlike the other overrides this one also fills a member of the base class. The choice between
  // chi-square and maximum likelihood depends on the stored commands, so MaxLikelihoodFromCommands
  // needs this.
  bool HandleCommandsEntry(PYflLines& l) override
  {
    fCommands = l;
    return Record(6, l);
  }
  bool HandleFourierEntry(PYflLines& l) override { return Record(7, l); }
  bool HandlePlotEntry(PYflLines& l) override { return Record(8, l); }
  bool HandleStatisticEntry(PYflLines& l) override { return Record(9, l); }
  // Gives the tests access to the inherited member, so that they can put values in before a read.
  PYflFourierStructure& Fourier() { return fFourier; }
};

// Reduces a block to its file line numbers, so that a whole block can be compared with one short
// list.
std::vector<int> LineNos(const PYflLines& lines)
{
  std::vector<int> out;
  for (const auto& l : lines)
    out.push_back(l.fLineNo);
  return out;
}

} // namespace

// The directory is everything up to and including the last slash, or "./" if the name has none.
// The names need not exist, because nothing is read here.
TEST(YflFrame, DirectoryPath)
{
  // The temporary handler lives until the comparison is done, so the returned pointer is not used
  // after its handler is gone.
  EXPECT_EQ(*PYflHandler("test.yfl").GetYflFileDirectoryPath(), "./");
  EXPECT_EQ(*PYflHandler("/data/2024/run_1.yfl").GetYflFileDirectoryPath(), "/data/2024/");
  EXPECT_EQ(*PYflHandler("sub/x.yfl").GetYflFileDirectoryPath(), "sub/");
  PYflHandler h("sub/x.yfl");
  EXPECT_EQ(h.GetFileName(), "sub/x.yfl");
  EXPECT_EQ(h.GetNoOfRuns(), 0u);
  EXPECT_EQ(h.GetNoOfParams(), 0u);
  EXPECT_TRUE(h.GetYflTitle()->empty());
  // Before a read the statistic stands at chi-square with a minimum of -1.0.
  EXPECT_TRUE(h.GetYflStatistic()->fChisq);
  EXPECT_EQ(h.GetYflStatistic()->fMin, -1.0);
}

TEST(YflFrame, MissingFileGivesMinusThreeSilently)
{
  RecordingHandler h((testing::TempDir() + "no_such_file.yfl").c_str());
  // Values other than the reset ones are set first; without them the checks at the end could not
  // tell a reset from untouched settings.
  h.Fourier().fFourierPower = 12;
  h.Fourier().fPhase = {1.0};
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_EQ(h.ReadYflFile(), -3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The read gives up before the first parser is called.
  EXPECT_EQ(h.calls, 0);
  // The Fourier settings are reset nevertheless.
  EXPECT_EQ(h.Fourier().fFourierPower, -1);
  EXPECT_TRUE(h.Fourier().fPhase.empty());
}

// The numbers expected below are lines of the file, counting skipped and dropped ones, so that an
// error message can point at the right place. Inserting a line in the text shifts all later
// numbers.
TEST(YflFrame, BlockSplitWithLineNumbers)
{
  const std::string text = "  my title  \n"                      // 1 title
                           "lost before any block\n"             // 2 dropped
                           "# comment\n"                         // 3 skipped
                           "FITPARAMETER\n"                      // 4 keyword, not stored
                           "  1 alpha 1 0.1\n"                   // 5
                           "\n"                                  // 6 skipped
                           "      \n"                            // 7 skipped
                           "   THEORY\n"                         // 8 indented keyword
                           "asymmetry 1\n"                       // 9
                           "theory is not a keyword\n"           // 10 -> THEORY
                           "  # indented comment\n"              // 11 -> THEORY
                           "\t\n"                                // 12 tab is not blank -> THEORY
                           "RUN data/a MUE4 PSI root\n"          // 13
                           "fittype 0\n"                         // 14
                           "RUN data/b MUE4 PSI root\n"          // 15 second RUN block, same list
                           "COMMANDS\n"                          // 16
                           "MIGRAD\n"                            // 17
                           "PLOT 0\n"                            // 18
                           "runs 1\n"                            // 19
                           "PLOT 0\n"                            // 20
                           "runs 2\n"                            // 21
                           "THEORY\n"                            // 22 keyword met again continues the list
                           "simplExpo 2\n"                       // 23
                           "STATISTIC --- 2024-01-01 10:00:00\n" // 24
                           "FOURIER\n"                           // 25
                           "units Gauss\n"                       // 26
                           "GLOBAL\n"                            // 27
                           "fittype 2\n"                         // 28
                           "FUNCTIONS\n"                         // 29
                           "fun1 = par1";                        // 30 no line end at the end of the file
  RecordingHandler h(WriteTempFile("split.yfl", text).c_str());
  EXPECT_EQ(h.ReadYflFile(), 0);
  // Leading blanks of the title are removed, trailing ones are kept.
  EXPECT_EQ(*h.GetYflTitle(), "my title  ");
  EXPECT_EQ(h.calls, 9);
  EXPECT_EQ(LineNos(h.got[0]), (std::vector<int>{5}));
  EXPECT_EQ(h.got[0][0].fLine, "  1 alpha 1 0.1");
  EXPECT_EQ(LineNos(h.got[1]), (std::vector<int>{8, 9, 10, 11, 12, 22, 23}));
  // The blanks before the keyword are ignored for recognising it but stay in the stored line.
  EXPECT_EQ(h.got[1][0].fLine, "   THEORY");
  EXPECT_EQ(LineNos(h.got[2]), (std::vector<int>{29, 30}));
  EXPECT_EQ(h.got[2][1].fLine, "fun1 = par1");
  EXPECT_EQ(LineNos(h.got[3]), (std::vector<int>{27, 28}));
  // Both RUN blocks arrive in one list, so the run parser has to divide them at the RUN lines
  // itself. The same holds for PLOT.
  EXPECT_EQ(LineNos(h.got[4]), (std::vector<int>{13, 14, 15}));
  EXPECT_EQ(LineNos(h.got[5]), (std::vector<int>{16, 17}));
  EXPECT_EQ(LineNos(h.got[6]), (std::vector<int>{25, 26}));
  EXPECT_EQ(LineNos(h.got[7]), (std::vector<int>{18, 19, 20, 21}));
  EXPECT_EQ(LineNos(h.got[8]), (std::vector<int>{24}));
}

TEST(YflFrame, TitleOnlyFromTheFirstLine)
{
  {
    RecordingHandler h(WriteTempFile("t1.yfl", "# comment first\nreal title?\nRUN x\n").c_str());
    EXPECT_EQ(h.ReadYflFile(), 0);
    EXPECT_EQ(*h.GetYflTitle(), "");
    EXPECT_TRUE(h.got[0].empty());
  }
  {
    // A blank first line leaves the title empty in the same way.
    RecordingHandler h(WriteTempFile("t2.yfl", "   \nnot the title\n").c_str());
    EXPECT_EQ(h.ReadYflFile(), 0);
    EXPECT_EQ(*h.GetYflTitle(), "");
  }
  {
    // A keyword on line 1 is the title, not a block.
    RecordingHandler h(WriteTempFile("t3.yfl", "RUN in the title\nCOMMANDS\n").c_str());
    EXPECT_EQ(h.ReadYflFile(), 0);
    EXPECT_EQ(*h.GetYflTitle(), "RUN in the title");
    EXPECT_TRUE(h.got[4].empty());
  }
  // The title can be set on a handler that has not read a file.
  PYflHandler h("x.yfl");
  h.SetYflTitle("new");
  EXPECT_EQ(*h.GetYflTitle(), "new");
}

// With CRLF line ends the keyword is still recognised, because only the start of the line matters.
// The last line is empty but for its carriage return, so it is not skipped and counts as a third
// THEORY line.
TEST(YflFrame, CarriageReturnsAreKept)
{
  RecordingHandler h(WriteTempFile("crlf.yfl", "title\r\nTHEORY\r\nasymmetry 1\r\n\r\n").c_str());
  EXPECT_EQ(h.ReadYflFile(), 0);
  EXPECT_EQ(*h.GetYflTitle(), "title\r");
  ASSERT_EQ(h.got[1].size(), 3u);
  EXPECT_EQ(h.got[1][1].fLine, "asymmetry 1\r");
  EXPECT_EQ(h.got[1][2].fLine, "\r");
  EXPECT_EQ(h.got[1][2].fLineNo, 4);
}

TEST(YflFrame, FirstFailingParserStopsTheRead)
{
  // The file has a GLOBAL block, so that parser 4 is called and the number of calls equals the tag
  // of the failing parser.
  const std::string path = WriteTempFile("fail.yfl", "title\nGLOBAL\nfittype 0\nRUN a\n");
  for (int failAt : {1, 3, 4, 5, 9}) {
    RecordingHandler h(path.c_str());
    h.failAt = failAt;
    EXPECT_EQ(h.ReadYflFile(), -5) << failAt;
    // If parser 3 fails, three calls are recorded: the failing one counts and none follows.
    EXPECT_EQ(h.calls, failAt) << failAt;
  }
  // The GLOBAL parser is only called when the file has a GLOBAL block.
  RecordingHandler h(WriteTempFile("noglobal.yfl", "title\nRUN a\n").c_str());
  // Parser 4 is told to fail but is not reached, so the read succeeds with the other eight calls.
  h.failAt = 4;
  EXPECT_EQ(h.ReadYflFile(), 0);
  EXPECT_EQ(h.calls, 8);
}

TEST(YflFrame, MaxLikelihoodFromCommands)
{
  struct {
    const char* commands;
    bool chisq;
  } cases[] = {
      {"COMMANDS\nMAX_LIKELIHOOD\nMIGRAD\n", false},
      {"COMMANDS\n  max_likelihood\n", true},              // exact case only
      {"COMMANDS\nMIGRAD # MAX_LIKELIHOOD later\n", true}, // commented out: chi-square stays
      {"COMMANDS\n# MAX_LIKELIHOOD\n", true},
      {"COMMANDS\nMIGRAD\n", true},
  };
  for (const auto& c : cases) {
    RecordingHandler h(WriteTempFile("ml.yfl", std::string("title\n") + c.commands).c_str());
    EXPECT_EQ(h.ReadYflFile(), 0);
    EXPECT_EQ(h.GetYflStatistic()->fChisq, c.chisq) << c.commands;
  }
}

// An index equal to the list size is already refused for parameters and runs. Bin indices within a
// run are treated differently: a gap is filled and a warning printed.
TEST(YflFrame, SettersRefuseOutOfRange)
{
  PYflHandler h("x.yfl");
  PYflParamStructure p;
  // One parameter and one run are put in by hand, so index 0 is the only valid one in either list.
  // The run starts with one t0 bin and one add run that has one bin.
  p.fNo = 1;
  h.GetYflParamList()->push_back(p);
  h.GetYflRunList()->push_back(PYflRunBlock());
  h.GetYflRunList()->at(0).SetT0Bin(3.0);
  h.GetYflRunList()->at(0).SetAddT0Bin(1.0, 0, 0);

  EXPECT_TRUE(h.SetYflParamValue(0, 2.5));
  EXPECT_TRUE(h.SetYflParamStep(0, 0.5));
  // Setting the positive error also marks it as present, which is checked below without a separate
  // call. The flag can be cleared again on its own.
  EXPECT_TRUE(h.SetYflParamPosError(0, 0.25));
  EXPECT_EQ(h.GetYflParamList()->at(0).fValue, 2.5);
  EXPECT_EQ(h.GetYflParamList()->at(0).fStep, 0.5);
  EXPECT_TRUE(h.GetYflParamList()->at(0).fPosErrorPresent);
  EXPECT_TRUE(h.SetYflParamPosErrorPresent(0, false));
  EXPECT_FALSE(h.GetYflParamList()->at(0).fPosErrorPresent);

  testing::internal::CaptureStderr();
  EXPECT_FALSE(h.SetYflParamValue(1, 9.0));
  EXPECT_FALSE(h.SetYflParamStep(1, 9.0));
  EXPECT_FALSE(h.SetYflParamPosErrorPresent(1, true));
  EXPECT_FALSE(h.SetYflParamPosError(1, 9.0));
  // The run setters return nothing, so a refusal can only be seen from the message on stderr.
  h.SetYflT0Entry(1, 0, 1.0);
  h.SetYflAddT0Entry(1, 0, 0, 1.0);
  h.SetYflDataRangeEntry(1, 0, 1);
  h.SetYflBkgRangeEntry(1, 0, 1);
  std::string err = testing::internal::GetCapturedStderr();
  // The refused calls must leave the existing parameter as it was.
  EXPECT_EQ(h.GetYflParamList()->at(0).fValue, 2.5);
  EXPECT_TRUE(
      Has(err, ">> PYflHandler::SetYflParamValue(): **ERROR** idx = 1 is >= than the number of fit parameters 1"));
  EXPECT_TRUE(
      Has(err, ">> PYflHandler::SetYflParamStep(): **ERROR** idx = 1 is larger than the number of parameters 1"));
  EXPECT_TRUE(
      Has(err,
          ">> PYflHandler::SetYflParamPosErrorPresent(): **ERROR** idx = 1 is larger than the number of parameters 1"));
  EXPECT_TRUE(
      Has(err, ">> PYflHandler::SetYflParamPosError(): **ERROR** idx = 1 is larger than the number of parameters 1"));
  EXPECT_TRUE(Has(err, ">> PYflHandler::SetYflT0Entry: **ERROR** runNo = 1, is out of valid range 0..1"));
  EXPECT_TRUE(Has(err, ">> PYflHandler::SetYflAddT0Entry: **ERROR** runNo = 1, is out of valid range 0..1"));
  EXPECT_TRUE(Has(err, ">> PYflHandler::SetYflDataRangeEntry: **ERROR** runNo = 1, is out of valid range 0..1"));
  EXPECT_TRUE(Has(err, ">> PYflHandler::SetYflBkgRangeEntry: **ERROR** runNo = 1, is out of valid range 0..1"));

  // The checks below go through a reference to the stored run, which shows that the setters change
  // the run in the list and not a copy.
  const PYflRunBlock& run = h.GetYflRunList()->at(0);
  testing::internal::CaptureStderr();
  // The run has one t0 bin, so index 2 leaves a gap. The list grows to three bins: the old 3.0, a
  // 0.0 for the gap and the new 5.0.
  h.SetYflT0Entry(0, 2, 5.0);
  err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Has(
      err, ">> PYflHandler::SetYflT0Entry: **WARNING** idx = 2, is out of valid range 0..1\n>> Will add it anyway."));
  ASSERT_EQ(run.GetT0BinSize(), 3u);
  EXPECT_EQ(run.GetT0Bin(0), 3.0);
  EXPECT_EQ(run.GetT0Bin(1), 0.0);
  EXPECT_EQ(run.GetT0Bin(2), 5.0);

  // histoIdx equal to the list size: no warning.
  testing::internal::CaptureStderr();
  h.SetYflAddT0Entry(0, 0, 1, 2.0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(run.GetAddT0Bin(0, 1), 2.0);

  testing::internal::CaptureStderr();
  // Neither add run 2 nor its histogram list exists yet, so two warnings come from one call. The
  // upper bound -1 is the size 0 of the new list less one.
  h.SetYflAddT0Entry(0, 2, 1, 4.0);
  err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Has(err, ">> PYflHandler::SetYflAddT0Entry: **WARNING** addRunIdx = 2, is out of valid range 0..1\n>> "
                       "Will add it anyway."));
  EXPECT_TRUE(Has(err, ">> PYflHandler::SetYflAddT0Entry: **WARNING** histoIdx = 1, is out of valid range 0..-1\n>> "
                       "Will add it anyway."));
  EXPECT_EQ(run.GetAddT0Bin(2, 1), 4.0);

  // Index 3 is set on a run that has had no data range before, and the value must be found at that
  // very place.
  h.SetYflDataRangeEntry(0, 3, 77);
  h.SetYflBkgRangeEntry(0, 0, 11);
  EXPECT_EQ(run.GetDataRange(3), 77);
  EXPECT_EQ(run.GetBkgRange(0), 11);

  h.SetYflStatisticConverged(true);
  h.SetYflStatisticMin(12.5);
  h.SetYflStatisticNdf(100);
  // The converged flag of the setter is stored as fValid.
  EXPECT_TRUE(h.GetYflStatistic()->fValid);
  EXPECT_EQ(h.GetYflStatistic()->fMin, 12.5);
  EXPECT_EQ(h.GetYflStatistic()->fNdf, 100u);
}

TEST(YflFrame, EstimateN0AndFunctionQueriesWithoutHandler)
{
  // Without startup options the N0 estimate is on.
  PYflHandler none("x.yfl");
  EXPECT_TRUE(none.EstimateN0());
  PStartupOptions opt;
  opt.estimateN0 = false;
  PYflHandler with("x.yfl", &opt);
  EXPECT_FALSE(with.EstimateN0());
  // The handler looks at the options through the pointer when asked, so a later change takes
  // effect. The options must therefore outlive the handler.
  opt.estimateN0 = true;
  EXPECT_TRUE(with.EstimateN0());

  // No function handler yet: safe answers.
  EXPECT_EQ(none.GetNoOfFuncs(), 0u);
  // A failed lookup gives -1, because 0 could be a real index.
  EXPECT_EQ(none.GetFuncNo(0), -1);
  EXPECT_EQ(none.GetFuncIndex(1), -1);
  // Without functions there is no map or parameter reference that could be out of range, so even
  // zero maps and zero parameters pass.
  EXPECT_TRUE(none.CheckMapAndParamRange(0, 0));
  EXPECT_EQ(none.EvalFunc(1, {}, {}, PMetaData()), 0.0);
  EXPECT_EQ(none.ParameterInUse(0), -1);
}
