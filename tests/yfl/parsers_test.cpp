// What the block parsers store for the accepted forms of each block.
#include <gtest/gtest.h>

#include "../common/BoundedRun.h"
#include "YflPeer.h"
#include "YflTestUtil.h"

namespace
{

// Runs a parser with stderr (and stdout) captured; returns its result.
template <typename F> bool Quiet(F&& f, std::string* err = nullptr)
{
  // GoogleTest allows one open capture per stream, so both are opened here and both are closed
  // before the return. Calls to this helper must therefore not be nested.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  const bool ok = f();
  const std::string e = testing::internal::GetCapturedStderr();
  const std::string o = testing::internal::GetCapturedStdout();
  // The text is replaced, not appended, with stderr first and stdout after it. One string can
  // serve many cases without carrying over old messages.
  if (err)
    *err = e + o;
  return ok;
}

// Stored when the header has no complete date and time. The question marks are escaped because two
// of them followed by a minus sign form a trigraph.
const char* const kUnknownDate = "\?\?\?\?-\?\?-\?\?, \?\?:\?\?:\?\?";

} // namespace

TEST(YflFitParameter, EntryCountsAndBoundaries)
{
  // The stored count follows from what was given, not simply from the number of words. "none 0
  // none" has a lower bound and counts 7, while "none none none" has seven words but no bound and
  // falls back to 5. The word none is accepted in either case, and tabs separate as well as
  // blanks.
  struct {
    const char* line;
    int count;
    bool posErr;
    double posErrValue;
    bool lower, upper;
    double lowerValue, upperValue;
  } cases[] = {
      {"1 alpha 0.2 0.01", 4, false, 0, false, false, 0, 0},
      {"1 phase 10.5 1.2 none", 5, false, 0, false, false, 0, 0},
      {"1 phase 10.5 1.2 NONE", 5, false, 0, false, false, 0, 0},
      {"1 phase 10.5 1.2 0.7", 5, true, 0.7, false, false, 0, 0},
      {"1 field 100 0.5 none 0 none", 7, false, 0, true, false, 0, 0},
      {"1 field 100 0.5 none none none", 5, false, 0, false, false, 0, 0},
      {"1 field 100 0.5 0.4 none 200", 7, true, 0.4, false, true, 0, 200},
      {"1\tfield\t100\t0.5\t0.4\t-1e2\t2E2", 7, true, 0.4, true, true, -100, 200},
  };
  for (const auto& c : cases) {
    // A new handler per case, since parameters accumulate in the list and the entry has to be No
    // 1.
    YflPeer h;
    PYflLines lines = MakeLines(c.line, 7);
    ASSERT_TRUE(h.HandleFitParameterEntry(lines)) << c.line;
    ASSERT_EQ(h.GetNoOfParams(), 1u);
    const PYflParamStructure& p = h.GetYflParamList()->at(0);
    EXPECT_EQ(p.fNoOfParams, c.count) << c.line;
    EXPECT_EQ(p.fNo, 1);
    EXPECT_EQ(p.fPosErrorPresent, c.posErr) << c.line;
    if (c.posErr) {
      EXPECT_EQ(p.fPosError, c.posErrValue);
    }
    EXPECT_EQ(p.fLowerBoundaryPresent, c.lower) << c.line;
    EXPECT_EQ(p.fUpperBoundaryPresent, c.upper) << c.line;
    if (c.lower) {
      EXPECT_EQ(p.fLowerBoundary, c.lowerValue);
    }
    if (c.upper) {
      EXPECT_EQ(p.fUpperBoundary, c.upperValue);
    }
    EXPECT_FALSE(p.fIsGlobal);
  }
  // Lines before a syntax error stay.
  YflPeer h;
  // The value "x" on the third line is no number and ends the parsing, so the fourth line is not
  // stored although it is well formed. Parameters 1 and 2 remain.
  PYflLines lines = MakeLines("1 a 1 1\n2 b 2 2\n3 c x 3\n4 d 4 4");
  EXPECT_FALSE(Quiet([&] { return h.HandleFitParameterEntry(lines); }));
  ASSERT_EQ(h.GetNoOfParams(), 2u);
  EXPECT_EQ(h.GetYflParamList()->at(1).fName, "b");
  EXPECT_EQ(h.GetYflParamList()->at(1).fValue, 2.0);
}

// In Fourier-only mode the blocks the Fourier transform does not use are
// checked as for a fit (a syntax error there is one for every program),
// but nothing of them is kept.
TEST(YflBlocks, FourierOnlyStoresNothing)
{
  YflPeer h(true);
  PYflLines params = MakeLines("1 a 1 1\n2 b 2 2");
  PYflLines functions = MakeLines("FUNCTIONS\nfun1 = par1 * 2");
  PYflLines statistic = MakeLines("STATISTIC --- 2024-01-02 10:11:12\n  chisq = 1.0, NDF = 2, chisq/NDF = 0.5");
  // One text for all five parsers. Theory and commands take lines without checking their syntax,
  // so they accept it. The other three parse their lines and must reject it even though they would
  // store nothing.
  PYflLines garbage = MakeLines("x y\nTHEORY\nfun1 = = =\nCOMMANDS\nMIGRAD");
  EXPECT_TRUE(h.HandleFitParameterEntry(params));
  EXPECT_TRUE(h.HandleTheoryEntry(garbage));
  EXPECT_TRUE(h.HandleFunctionsEntry(functions));
  EXPECT_TRUE(h.HandleCommandsEntry(garbage));
  EXPECT_TRUE(h.HandleStatisticEntry(statistic));
  EXPECT_FALSE(Quiet([&] { return h.HandleFitParameterEntry(garbage); }));
  EXPECT_FALSE(Quiet([&] { return h.HandleFunctionsEntry(garbage); }));
  EXPECT_FALSE(Quiet([&] { return h.HandleStatisticEntry(garbage); }));
  // The blocks accepted above were valid and must still have left no trace.
  EXPECT_EQ(h.GetNoOfParams(), 0u);
  EXPECT_TRUE(h.GetYflTheory()->empty());
  EXPECT_TRUE(h.GetYflFunctions()->empty());
  EXPECT_TRUE(h.GetYflCommands()->empty());
  EXPECT_TRUE(h.GetYflStatistic()->fStatLines.empty());
  // In this mode no function handler is created at all, unlike a fit handler with an empty
  // FUNCTIONS block, which has one.
  EXPECT_EQ(h.GetFuncHandler(), nullptr);
}

TEST(YflBlocks, TheoryFunctionsAndCommands)
{
  YflPeer h;
  // The second argument numbers the first line, so the comment at index 2 has line number 3 + 2 =
  // 5. Comment lines stay in the list with their indentation.
  PYflLines theory = MakeLines("THEORY\nasymmetry 1\n  # note\nsimplExpo 2", 3);
  EXPECT_TRUE(h.HandleTheoryEntry(theory));
  ASSERT_EQ(h.GetYflTheory()->size(), 4u);
  EXPECT_EQ(h.GetYflTheory()->at(2).fLine, "  # note");
  EXPECT_EQ(h.GetYflTheory()->at(2).fLineNo, 5);

  // A line is dropped when it begins with COMMANDS in the first column, which also takes
  // COMMANDSX. Indented or later in the line the word does no harm. Of five lines three remain,
  // and the first of them has number 21.
  PYflLines cmds = MakeLines("COMMANDS\nMIGRAD\n  COMMANDS indented stays\nCOMMANDSX dropped\nMINOS # COMMANDS", 20);
  EXPECT_TRUE(h.HandleCommandsEntry(cmds));
  ASSERT_EQ(h.GetYflCommands()->size(), 3u);
  EXPECT_EQ(h.GetYflCommands()->at(0).fLine, "MIGRAD");
  EXPECT_EQ(h.GetYflCommands()->at(0).fLineNo, 21);
  EXPECT_EQ(h.GetYflCommands()->at(1).fLine, "  COMMANDS indented stays");
  EXPECT_EQ(h.GetYflCommands()->at(2).fLine, "MINOS # COMMANDS");

  std::string err;
  PYflLines none;
  // The warning needs a handler and a list that are both empty. It is not an error: the parser
  // still returns true.
  YflPeer noCmd;
  EXPECT_TRUE(Quiet([&] { return noCmd.HandleCommandsEntry(none); }, &err));
  EXPECT_TRUE(Has(err, "\n>> PYflHandler::HandleCommandsEntry(): **WARNING**: There is no COMMAND block! Do you "
                       "really want this?\n"));

  // FUNCTIONS: lines kept, handler parses them.
  PYflLines funcs = MakeLines("FUNCTIONS\nfun2 = par1 * 2\nfun1 = par2 + par1", 30);
  EXPECT_TRUE(h.HandleFunctionsEntry(funcs));
  EXPECT_EQ(h.GetYflFunctions()->size(), 3u);
  EXPECT_EQ(h.GetNoOfFuncs(), 2u);
  EXPECT_EQ(h.GetFuncNo(0), 2);
  EXPECT_EQ(h.GetFuncIndex(1), 1);
  // With par1 = 3 and par2 = 4, fun1 gives 4 + 3 = 7 and fun2 gives 3 * 2 = 6.
  EXPECT_DOUBLE_EQ(h.EvalFunc(1, {}, {3.0, 4.0}, PMetaData()), 7.0);
  EXPECT_DOUBLE_EQ(h.EvalFunc(2, {}, {3.0, 4.0}, PMetaData()), 6.0);

  // Only the keyword line: a warning, success.
  YflPeer empty;
  PYflLines kw = MakeLines("FUNCTIONS");
  EXPECT_TRUE(Quiet([&] { return empty.HandleFunctionsEntry(kw); }, &err));
  EXPECT_TRUE(Has(err, "\n>> PYflHandler::HandleFunctionsEntry: **WARNING** empty FUNCTIONS block found!\n"));
  EXPECT_NE(empty.GetFuncHandler(), nullptr);
  // No block at all: a handler without functions, no warning.
  YflPeer absent;
  EXPECT_TRUE(Quiet([&] { return absent.HandleFunctionsEntry(none); }, &err));
  // The text was overwritten by this call and includes stdout, so empty means that nothing was
  // printed on either stream.
  EXPECT_EQ(err, "");
  EXPECT_NE(absent.GetFuncHandler(), nullptr);
  EXPECT_EQ(absent.GetNoOfFuncs(), 0u);
}

TEST(YflFilterNumber, Table)
{
  YflPeer h;
  // The prefix must start the word and match in case. The number may have up to three digits'
  // worth, 0 to 999, so fun999 passes and fun1000 fails. Text after the digits is ignored, and a
  // blank or a plus sign before them is accepted. On success the offset is added: fun12 with 20000
  // gives 20012.
  struct {
    const char* word;
    const char* prefix;
    int offset;
    bool ok;
    int result;
  } cases[] = {
      {"fun3", "fun", 20000, true, 20003},
      {"fun12", "fun", 20000, true, 20012},
      {"fun12x", "fun", 20000, true, 20012},
      {"fun0", "fun", 20000, true, 20000},
      {"fun999", "fun", 0, true, 999},
      {"fun1000", "fun", 20000, false, -7},
      {"fun-1", "fun", 20000, false, -7},
      {"xfun3", "fun", 20000, false, -7},
      {"fun", "fun", 20000, false, -7},
      {"par3", "fun", 20000, false, -7},
      {"FUN3", "fun", 20000, false, -7},
      {"map2", "map", 10000, true, 10002},
      {"fun 4", "fun", 0, true, 4},
      {"fun+5", "fun", 0, true, 5},
      {"fun99999999999999999999", "fun", 0, false, -7},
  };
  for (const auto& c : cases) {
    // A value that no case can produce. Finding it again after a failure shows that the output was
    // left untouched.
    int result = -7;
    EXPECT_EQ(h.FilterNumber(c.word, c.prefix, c.offset, result), c.ok) << c.word;
    EXPECT_EQ(result, c.result) << c.word;
  }
}

TEST(YflGlobal, StoredValues)
{
  YflPeer h;
  PYflLines lines = MakeLines("GLOBAL\nfittype 2\ndata 10 2000\nfit 0.1 10\n  fittype 5\npacking 4 5\n"
                              "rrf_freq 13.55 MHz\nrrf_packing 20\nrrf_phase -12.5\nt0 100.5 101\n"
                              "addt0 102\naddt0\naddt0 104 105 # third\n");
  std::string err;
  // "addt0" without values is an error: the block stays unset.
  EXPECT_FALSE(Quiet([&] { return h.HandleGlobalEntry(lines); }, &err));
  // The block is taken over as a whole or not at all: fittype 2 was read before the failing line,
  // yet the stored fit type is still -1.
  EXPECT_FALSE(h.GetYflGlobal()->IsPresent());
  EXPECT_EQ(h.GetYflGlobal()->GetFitType(), -1);

  // Reuses the handler that has just failed, so a good block must be accepted after a bad one. The
  // data range now starts at 0, which is a valid bin.
  lines = MakeLines("GLOBAL\nfittype 2\ndata 0 2000\nfit 0.1 10\n  fittype 5\npacking 4 5\n"
                    "rrf_freq 13.55 MHz\nrrf_packing 20\nrrf_phase -12.5\nt0 100.5 101\n"
                    "addt0 102\naddt0 104 105 # third\n   # indented comment\n");
  ASSERT_TRUE(Quiet([&] { return h.HandleGlobalEntry(lines); }, &err)) << err;
  const PYflGlobalBlock* g = h.GetYflGlobal();
  EXPECT_TRUE(g->IsPresent());
  EXPECT_EQ(g->GetFitType(), 2); // the indented line is ignored
  EXPECT_EQ(g->GetDataRange(0), 0);
  EXPECT_EQ(g->GetDataRange(1), 2000);
  EXPECT_EQ(g->GetDataRange(2), -1);
  EXPECT_EQ(g->GetFitRange(0), 0.1);
  EXPECT_EQ(g->GetFitRange(1), 10.0);
  EXPECT_FALSE(g->IsFitRangeInBin());
  // Only the first number of "packing 4 5" is used, and the second is ignored.
  EXPECT_EQ(g->GetPacking(), 4);
  EXPECT_DOUBLE_EQ(g->GetRRFFreq("MHz"), 13.55);
  EXPECT_EQ(g->GetRRFUnitTag(), RRF_UNIT_MHz);
  EXPECT_EQ(g->GetRRFPacking(), 20);
  EXPECT_EQ(g->GetRRFPhase(), -12.5);
  EXPECT_EQ(g->GetT0BinSize(), 2u);
  EXPECT_EQ(g->GetT0Bin(0), 100.5);
  // Each addt0 line opens the next entry. The first holds only 102 and the second 104 and 105, so
  // the lines may differ in length. The trailing comment is not read as a value.
  EXPECT_EQ(g->GetAddT0BinEntries(), 2u);
  EXPECT_EQ(g->GetAddT0Bin(0, 0), 102.0);
  EXPECT_EQ(g->GetAddT0Bin(1, 1), 105.0);

  // Offsets of 0 mean bins without a shift, while -1 means that no bin range was given. The minus
  // in lgb-10 is part of the syntax, so 10 is stored. Keywords match in either case, and an fgb
  // inside a comment does not switch to bins. The packing row shows the untouched defaults.
  struct {
    const char* line;
    bool inBins;
    int off0, off1;
    double t0, t1;
  } fits[] = {
      {"fit fgb+3 lgb-10", true, 3, 10, PXELO_UNDEFINED, PXELO_UNDEFINED},
      {"fit fgb lgb", true, 0, 0, PXELO_UNDEFINED, PXELO_UNDEFINED},
      {"fit FGB+2 LGB", true, 2, 0, PXELO_UNDEFINED, PXELO_UNDEFINED},
      {"fit 0.5 9 # not fgb+3", false, -1, -1, 0.5, 9.0},
      {"packing 0", false, -1, -1, PXELO_UNDEFINED, PXELO_UNDEFINED},
  };
  for (const auto& f : fits) {
    // Each case needs its own handler, or a range from the case before would hide an unset one.
    YflPeer p;
    PYflLines l = MakeLines(std::string("GLOBAL\n") + f.line);
    ASSERT_TRUE(p.HandleGlobalEntry(l)) << f.line;
    const PYflGlobalBlock* b = p.GetYflGlobal();
    EXPECT_EQ(b->IsFitRangeInBin(), f.inBins) << f.line;
    EXPECT_EQ(b->GetFitRangeOffset(0), f.off0) << f.line;
    EXPECT_EQ(b->GetFitRangeOffset(1), f.off1) << f.line;
    EXPECT_EQ(b->GetFitRange(0), f.t0) << f.line;
    EXPECT_EQ(b->GetFitRange(1), f.t1) << f.line;
  }
}

TEST(YflRun, BlocksWithAddRuns)
{
  YflPeer h;
  // Map entries are checked against the parameter count, so the three parameters must exist before
  // the run lines are parsed.
  h.AddParams(3);
  // Unlike in GLOBAL, indented keywords count here, both for ADDRUN and for fittype. Towards the
  // end of the first block, "lifetime" without a number and "fit" followed by a tab leave the
  // earlier values in place, so the parameter stays 1 and the range stays in bins.
  PYflLines lines = MakeLines("RUN d/r1 MUE4 PSI ROOT-NPP (name beamline institute format)\n"
                              "ADDRUN d/r2 MUE4 PSI ROOT-NPP\n"
                              "  ADDRUN d/r3 GPS PSI BIN\n"
                              "  fittype 2\n"
                              "alpha fun3\n"
                              "beta 2\n"
                              "norm 0\n"
                              "backgr.fit 3\n"
                              "lifetime 1\n"
                              "lifetimecorrection\n"
                              "map 1 2 0 0\n"
                              "map 3\n"
                              "forward 1 3-5 7:11:2 # the rest\n"
                              "backward 2\n"
                              "backgr.fix 1.5 2.5\n"
                              "background 10 20 30 40\n"
                              "data 50 8000 60 7000\n"
                              "t0 100 101.5\n"
                              "addt0 102 103\n"
                              "addt0 104 105\n"
                              "fit fgb+3 lgb-10\n"
                              "packing 5\n"
                              "lifetime\n"
                              "fit\t0 10\n"
                              "RUN d/r4 MUE4 PSI ROOT-NPP\n"
                              "addt0 7\n"
                              "xy-data 1 2\n"
                              "RUN d/r5 MUE4 PSI DAT\n"
                              "xy-data time asym\n");
  std::string err;
  ASSERT_TRUE(Quiet([&] { return h.HandleRunEntry(lines); }, &err)) << err;
  // Each RUN line closes the block before it, and the end of the lines closes the last one. ADDRUN
  // lines add files to the open block and do not count.
  ASSERT_EQ(h.GetNoOfRuns(), 3u);
  const PYflRunBlock& r = h.GetYflRunList()->at(0);
  ASSERT_EQ(r.GetRunNameSize(), 3u);
  EXPECT_EQ(*r.GetRunName(0), "d/r1");
  EXPECT_EQ(*r.GetRunName(2), "d/r3");
  EXPECT_EQ(*r.GetBeamline(2), "GPS");
  EXPECT_EQ(*r.GetInstitute(1), "PSI");
  EXPECT_EQ(*r.GetFileFormat(2), "BIN");
  EXPECT_EQ(r.GetFitType(), 2);
  // fun3 is stored as 20000 + 3, whereas "beta 2" names a parameter and is stored as plain 2.
  EXPECT_EQ(r.GetAlphaParamNo(), 20003);
  EXPECT_EQ(r.GetBetaParamNo(), 2);
  // Zero is kept as given and differs from the -1 of a norm that was not given.
  EXPECT_EQ(r.GetNormParamNo(), 0);
  EXPECT_EQ(r.GetBkgFitParamNo(), 3);
  EXPECT_EQ(r.GetLifetimeParamNo(), 1);
  EXPECT_TRUE(r.IsLifetimeCorrected());
  // A second map line appends to the first: four entries and one more make five.
  EXPECT_EQ(*r.GetMap(), (PIntVector{1, 2, 0, 0, 3}));
  // Three notations in one line: 1 stands alone, 3-5 expands to 3, 4, 5, and 7:11:2 goes from 7 to
  // 11 in steps of 2. That makes 1 + 3 + 3 = 7 numbers, kept in the order written.
  EXPECT_EQ(r.GetForwardHistoNoSize(), 7u);
  for (unsigned i = 0; i < 7; ++i)
    EXPECT_EQ(r.GetForwardHistoNo(i), (PIntVector{1, 3, 4, 5, 7, 9, 11})[i]);
  EXPECT_EQ(r.GetBackwardHistoNo(0), 2);
  EXPECT_EQ(r.GetBkgFix(0), 1.5);
  EXPECT_EQ(r.GetBkgFix(1), 2.5);
  EXPECT_EQ(r.GetBkgRange(3), 40);
  EXPECT_EQ(r.GetDataRange(0), 50);
  EXPECT_EQ(r.GetDataRange(3), 7000);
  EXPECT_EQ(r.GetT0BinSize(), 2u);
  EXPECT_EQ(r.GetT0Bin(1), 101.5);
  EXPECT_EQ(r.GetAddT0BinEntries(), 2u);
  EXPECT_EQ(r.GetAddT0Bin(0, 1), 103.0);
  EXPECT_EQ(r.GetAddT0Bin(1, 0), 104.0);
  EXPECT_TRUE(r.IsFitRangeInBin());
  // The offsets come from "fit fgb+3 lgb-10", both stored without a sign.
  EXPECT_EQ(r.GetFitRangeOffset(0), 3);
  EXPECT_EQ(r.GetFitRangeOffset(1), 10);
  EXPECT_EQ(r.GetPacking(), 5);

  // The addt0 counter restarts at each RUN line.
  const PYflRunBlock& r2 = h.GetYflRunList()->at(1);
  EXPECT_EQ(r2.GetAddT0BinEntries(), 1u);
  EXPECT_EQ(r2.GetAddT0Bin(0, 0), 7.0);
  // Two numbers are taken as column indices and two words as labels. With labels the index remains
  // -1, which is how a reader of the block can tell the forms apart.
  EXPECT_EQ(r2.GetXDataIndex(), 1);
  EXPECT_EQ(r2.GetYDataIndex(), 2);
  EXPECT_EQ(r2.GetFitType(), -1);
  const PYflRunBlock& r3 = h.GetYflRunList()->at(2);
  EXPECT_EQ(*r3.GetXDataLabel(), "time");
  EXPECT_EQ(*r3.GetYDataLabel(), "asym");
  EXPECT_EQ(r3.GetXDataIndex(), -1);
}

TEST(YflRun, EdgeCases)
{
  // No RUN lines: one empty block.
  {
    YflPeer h;
    PYflLines none;
    EXPECT_TRUE(h.HandleRunEntry(none));
    // Callers can count on one block even for empty input, but it has no run name.
    ASSERT_EQ(h.GetNoOfRuns(), 1u);
    EXPECT_EQ(h.GetYflRunList()->at(0).GetRunNameSize(), 0u);
  }
  // Blocks completed before a failing line stay.
  {
    YflPeer h;
    // The packing of 0 fails while the second block is still open, so that block is lost and the
    // third is never reached. Only the completed first one is stored. In GLOBAL the same value is
    // accepted.
    PYflLines lines = MakeLines("RUN a b c d\nRUN e f g h\npacking 0\nRUN i j k l\n");
    EXPECT_FALSE(Quiet([&] { return h.HandleRunEntry(lines); }));
    ASSERT_EQ(h.GetNoOfRuns(), 1u);
    EXPECT_EQ(*h.GetYflRunList()->at(0).GetRunName(), "a");
  }
  // Maps are not checked in Fourier-only mode.
  {
    YflPeer h(true);
    // There are no parameters here, so 9 would be out of range if this were a fit.
    PYflLines lines = MakeLines("RUN a b c d\nmap 1 9\n");
    EXPECT_TRUE(h.HandleRunEntry(lines));
    EXPECT_EQ(h.GetYflRunList()->at(0).GetMap(1), 9);
  }
  // Exactly the parameter count is in range.
  {
    YflPeer h;
    h.AddParams(3);
    // The limit is inclusive, since parameters count from 1: with three of them, 3 is valid. Zero
    // is valid as well.
    PYflLines lines = MakeLines("RUN a b c d\nmap 3 0\n");
    EXPECT_TRUE(h.HandleRunEntry(lines));
  }
  // The largest int is a number still, and kept as it is.
  {
    YflPeer h;
    // This is the upper limit of a 32-bit int. Any step that adds to it or treats it as an
    // overflow marker would change the stored value.
    PYflLines lines = MakeLines("RUN a b c d\ndata 1 2147483647\n");
    EXPECT_TRUE(h.HandleRunEntry(lines));
    EXPECT_EQ(h.GetYflRunList()->at(0).GetDataRange(1), 2147483647);
  }
}

TEST(YflFourier, StoredValues)
{
  YflPeer h;
  h.AddParams(4);
  // Phases given by parameters are resolved while the block is parsed, so the values must be set
  // beforehand.
  h.GetYflParamList()->at(1).fValue = 10.0; // par2
  h.GetYflParamList()->at(2).fValue = 5.0;  // par3
  // Set by hand to show that parsing a block does not reset a field it has no keyword for.
  h.GetYflFourierList()->fPhaseIncrement = 2.5;
  PYflLines lines = MakeLines("FOURIER\nunits Gauss\nfourier_power 12\napodization STRONG\nplot power\n"
                              "dc-corrected TRUE\nrange_for_phase_correction all\nrange 0 20\nphase parR2 par3\n"
                              "# comment\n");
  std::string err;
  ASSERT_TRUE(Quiet([&] { return h.HandleFourierEntry(lines); }, &err)) << err;
  const PYflFourierStructure* f = h.GetYflFourierList();
  EXPECT_TRUE(f->fFourierBlockPresent);
  // The plain numbers here and below are the enum values behind the keywords, which are recognised
  // in upper, lower or mixed case.
  EXPECT_EQ(f->fUnits, 1);
  EXPECT_EQ(f->fFourierPower, 12);
  EXPECT_EQ(f->fApodization, 4);
  EXPECT_EQ(f->fPlotTag, 4);
  EXPECT_TRUE(f->fDCCorrected);
  EXPECT_EQ(f->fPlotRange[0], 0.0);
  EXPECT_EQ(f->fPlotRange[1], 20.0);
  // "all" stands before the range line and still receives 0 to 20, so it is resolved after the
  // whole block has been read.
  EXPECT_EQ(f->fRangeForPhaseCorrection[0], 0.0);
  EXPECT_EQ(f->fRangeForPhaseCorrection[1], 20.0);
  EXPECT_EQ(f->fPhaseRef, 2);
  EXPECT_EQ(f->fPhaseParamNo, (PIntVector{2, 3}));
  // parR2 makes parameter 2 the reference. Its own phase is 10, and par3 is added to it: 10 + 5 =
  // 15.
  EXPECT_EQ(f->fPhase, (PDoubleVector{10.0, 15.0}));
  EXPECT_EQ(f->fPhaseIncrement, 2.5);

  // Phases may be separated by blanks, commas or semicolons. The bracket form is start, step,
  // count: par(1, 1, 3) gives 1, 2, 3, and parR(2,1,2) gives 2, 3 relative to 2. A count of 0
  // yields empty lists but still sets the reference. "all" without a range line has nothing to
  // copy and leaves -1.
  struct {
    const char* block;
    int ref;
    PIntVector params;
    PDoubleVector phases;
    double corr0, corr1;
  } cases[] = {
      {"FOURIER\nphase par2 par3", -1, {2, 3}, {10.0, 5.0}, -1, -1},
      {"FOURIER\nphase 12.5, 30; 45", -1, {}, {12.5, 30.0, 45.0}, -1, -1},
      {"FOURIER\nphase 10#c", -1, {}, {10.0}, -1, -1},
      {"FOURIER\nphase par(1, 1, 3) # three", -1, {1, 2, 3}, {10.0, 10.0, 5.0}, -1, -1},
      {"FOURIER\nphase parR(2,1,2)", 2, {2, 3}, {10.0, 15.0}, -1, -1},
      {"FOURIER\nphase parR(3,2,0)", 3, {}, {}, -1, -1},
      {"FOURIER\nrange_for_phase_correction all", -1, {}, {}, -1, -1},
      {"FOURIER\nrange 1 2\nrange_for_phase_correction 3.5 7", -1, {}, {}, 3.5, 7.0},
      {"FOURIER\nunits MHz # comment", -1, {}, {}, -1, -1},
  };
  for (const auto& c : cases) {
    YflPeer p;
    p.AddParams(4);
    // par2 and par3 are set by hand. The value 10 expected for par1 is the one AddParams gives it.
    p.GetYflParamList()->at(1).fValue = 10.0;
    p.GetYflParamList()->at(2).fValue = 5.0;
    PYflLines l = MakeLines(c.block);
    ASSERT_TRUE(Quiet([&] { return p.HandleFourierEntry(l); }, &err)) << c.block << err;
    const PYflFourierStructure* s = p.GetYflFourierList();
    EXPECT_EQ(s->fPhaseRef, c.ref) << c.block;
    EXPECT_EQ(s->fPhaseParamNo, c.params) << c.block;
    EXPECT_EQ(s->fPhase, c.phases) << c.block;
    EXPECT_EQ(s->fRangeForPhaseCorrection[0], c.corr0) << c.block;
    EXPECT_EQ(s->fRangeForPhaseCorrection[1], c.corr1) << c.block;
  }

  // A failing block leaves the initialised structure.
  YflPeer bad;
  // The unknown keyword fails the block, and the units accepted before it must not be left behind.
  PYflLines l = MakeLines("FOURIER\nunits Gauss\nfoo 3");
  EXPECT_FALSE(Quiet([&] { return bad.HandleFourierEntry(l); }));
  EXPECT_FALSE(bad.GetYflFourierList()->fFourierBlockPresent);
  EXPECT_EQ(bad.GetYflFourierList()->fUnits, 0);

  std::string cut;
  bad.RemoveComment("phase 1 # two", cut);
  // The cut is made at the comment sign only, so the blank before it stays and callers have to
  // cope with trailing blanks.
  EXPECT_EQ(cut, "phase 1 ");
  bad.RemoveComment("phase 1", cut);
  EXPECT_EQ(cut, "phase 1");
}

// Runs of a PLOT line that are no RUN blocks are reported once per kind
// with their count: a list of a million runs gives a few lines, in little
// memory and time.
TEST(YflPlot, LeftOutRunsReportedOnce)
{
  // One PLOT line, the runs that must survive in their written order, and the exact text of the
  // warnings.
  struct Case {
    const char* runs;
    PIntVector kept;
    std::string err;
  };
  const std::string me = "\n>> PYflHandler::HandlePlotEntry(): **WARNING** ";
  // With two runs present, 1-1000000 leaves 1000000 - 2 = 999998 numbers out, the first being 3.
  // Numbers too large are reported before zeros, even if a zero came first in the line. A single
  // occurrence has its own wording, without a count.
  const Case cases[] = {
      {"runs 1-1000000",
       {1, 2},
       me + "found 999998 plot run numbers beyond the runs present, the first 3.\n"
            ">> There are only 2 runs present, will ignore these 999998 runs.\n"},
      {"runs 0 2 0 5 0 1",
       {2, 1},
       me + "found plot run number 5.\n>> There are only 2 runs present, will ignore this run.\n" + me +
           "found plot run number 0 3 times.\n>> Pot number needs to be > 0. Will ignore these 3 entries.\n"},
      {"runs 2 0", {2}, me + "found plot run number 0.\n>> Pot number needs to be > 0. Will ignore this entry.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runs);
    // The parser runs under a memory limit of 64 MiB, so a list that first stored every number and
    // its message would show up here. The text and the exit code come back through the outcome,
    // not through captured variables.
    const bounded::Outcome o = bounded::RunCode(
        [&](std::string& report) {
          YflPeer h;
          h.AddRuns(2);
          PYflLines lines = MakeLines(std::string("PLOT 0\n") + c.runs);
          std::string err;
          // The exit code tells the causes apart: 1 for a failed parse, 2 for the wrong runs, 0
          // for success.
          if (!Quiet([&] { return h.HandlePlotEntry(lines); }, &err))
            return 1;
          report = err;
          return h.GetYflPlotList()->at(0).fRuns == c.kept ? 0 : 2;
        },
        64 * bounded::kMiB, 30);
    ASSERT_TRUE(o.Normal()) << "the watchdog ended it";
    // The output is shortened in the failure message, since a broken parser could print a line for
    // each of a million runs.
    EXPECT_EQ(o.exitCode, 0) << o.output.substr(0, 1000);
    // Full equality also rules out extra lines, which a search for the expected text would miss.
    EXPECT_EQ(o.output, c.err);
  }
}

TEST(YflPlot, StoredValues)
{
  YflPeer h;
  h.AddParams(5);
  // Plot runs are checked against the RUN blocks present, so three must exist. The parameters are
  // needed for rrf_phase par3.
  h.AddRuns(3);
  PYflLines lines = MakeLines("PLOT 2 (asymmetry)\nruns 1 2\nrange 8 0 0.3 -0.3\nlogx # linear y\n"
                              "PLOT 0\nruns 1 5\nsub_ranges 0 8 9 10 -1 1\nuse_fit_ranges 0 1 2\n"
                              "view_packing 5 # logy too\nlifetimecorrection\nrrf_freq 13.55 MHz\nrrf_packing 10\n"
                              "rrf_phase par3\n"
                              "PLOT 1\nruns 3\nrrf_freq 1 gauss\nrrf_phase parx\nuse_fit_ranges\nlogy\n"
                              "PLOT 3\nruns 2\nrrf_freq 0.1 Tesla\nrrf_phase -10\nuse_fit_ranges -0.2 0.2\n",
                              40);
  std::string err;
  ASSERT_TRUE(Quiet([&] { return h.HandlePlotEntry(lines); }, &err)) << err;
  ASSERT_EQ(h.GetYflPlotList()->size(), 4u);
  const PYflPlotStructure& p0 = h.GetYflPlotList()->at(0);
  EXPECT_EQ(p0.fPlotType, 2);
  EXPECT_EQ(p0.fRuns, (PIntVector{1, 2}));
  // Limits given in the wrong order are swapped: "range 8 0 0.3 -0.3" becomes 0 to 8 and -0.3 to
  // 0.3.
  EXPECT_EQ(p0.fTmin, (PDoubleVector{0.0}));
  EXPECT_EQ(p0.fTmax, (PDoubleVector{8.0}));
  EXPECT_EQ(p0.fYmin, (PDoubleVector{-0.3}));
  EXPECT_EQ(p0.fYmax, (PDoubleVector{0.3}));
  EXPECT_TRUE(p0.fLogX);
  EXPECT_FALSE(p0.fLogY);

  const PYflPlotStructure& p1 = h.GetYflPlotList()->at(1);
  EXPECT_EQ(p1.fRuns, (PIntVector{1})); // 5 is beyond the three RUN blocks
  EXPECT_TRUE(Has(err, "\n>> PYflHandler::HandlePlotEntry(): **WARNING** found plot run number 5.\n"
                       ">> There are only 3 runs present, will ignore this run.\n"));
  // The sub-ranges were read with two runs in the list.
  EXPECT_EQ(p1.fTmin, (PDoubleVector{0.0, 9.0}));
  // Two time pairs come first and the y pair last: 0 8, then 9 10, then -1 1. The two time ranges
  // remain although only one run is left.
  EXPECT_EQ(p1.fTmax, (PDoubleVector{8.0, 10.0}));
  EXPECT_EQ(p1.fYmin, (PDoubleVector{-1.0}));
  // Three numbers fit neither form of the command. The line is skipped with a warning, and the
  // rest of the block is still read. The first line is number 40, which puts this one at 47.
  EXPECT_FALSE(p1.fUseFitRanges);
  EXPECT_TRUE(Has(err, "\n>> PYflHandler::HandlePlotEntry: **WARNING** use_fit_ranges with undefined additional "
                       "parameters in line 47\n>>     Will ignore this PLOT block command line, sorry.\n"
                       ">>     Proper syntax: use_fit_ranges [ymin ymax]\n>>     Found: 'use_fit_ranges 0 1 2'\n"));
  EXPECT_EQ(p1.fViewPacking, 5);
  EXPECT_TRUE(p1.fLifeTimeCorrection);
  EXPECT_EQ(p1.fRRFFreq, 13.55);
  EXPECT_EQ(p1.fRRFUnit, 1);
  EXPECT_EQ(p1.fRRFPacking, 10);
  // Both the number and the value are kept. AddParams gives par3 the value 30, which becomes the
  // phase.
  EXPECT_EQ(p1.fRRFPhaseParamNo, 3);
  EXPECT_EQ(p1.fRRFPhase, 30.0);
  EXPECT_FALSE(p1.fLogY); // a comment mentioning it does not count

  // Without RRF packing the frequency is dropped; gauss gives the G tag.
  const PYflPlotStructure& p2 = h.GetYflPlotList()->at(2);
  EXPECT_EQ(p2.fRRFFreq, 0.0);
  EXPECT_EQ(p2.fRRFUnit, 3);
  // "parx" has no number, so no parameter is linked and the block survives.
  EXPECT_EQ(p2.fRRFPhaseParamNo, 0);
  EXPECT_TRUE(p2.fUseFitRanges);
  EXPECT_TRUE(p2.fLogY);
  // Despite the word ERROR the parser succeeds. Only the RRF option is lost, not the block.
  EXPECT_TRUE(Has(err, "\n>> PYflHandler::HandlePlotEntry(): **ERROR** found RRF frequency but no required RRF "
                       "packing.\n>> Will ignore the RRF option.\n"));

  const PYflPlotStructure& p3 = h.GetYflPlotList()->at(3);
  EXPECT_EQ(p3.fRRFUnit, 4);
  EXPECT_EQ(p3.fRRFPhase, -10.0);
  // use_fit_ranges takes no numbers or exactly two. The two set the y limits here, while the block
  // before used the bare form.
  EXPECT_TRUE(p3.fUseFitRanges);
  EXPECT_EQ(p3.fYmin, (PDoubleVector{-0.2}));
  EXPECT_EQ(p3.fYmax, (PDoubleVector{0.2}));
}

TEST(YflPlot, BlocksAndDropping)
{
  // A "PLOT" in a comment starts a new block; that block has no plot type.
  {
    YflPeer h;
    h.AddRuns(1);
    PYflLines lines = MakeLines("PLOT 0\nruns 1\nlogx # PLOT this\n");
    EXPECT_FALSE(Quiet([&] { return h.HandlePlotEntry(lines); }));
    // The first block was complete when the failure came, so it stays in the list.
    EXPECT_EQ(h.GetYflPlotList()->size(), 1u);
  }
  // A later block without valid runs is dropped, the read goes on.
  {
    YflPeer h;
    h.AddRuns(1);
    // Neither run of the second block is usable: 0 is below the first number and 7 is beyond the
    // single run.
    PYflLines lines = MakeLines("PLOT 0\nruns 1\nPLOT 0\nruns 0 7\nPLOT 2\nruns 1\n");
    std::string err;
    EXPECT_TRUE(Quiet([&] { return h.HandlePlotEntry(lines); }, &err));
    EXPECT_EQ(h.GetYflPlotList()->size(), 2u);
    // The list closes up after the drop, so index 1 is the third block of the text. Positions in
    // the list need not match those in the file.
    EXPECT_EQ(h.GetYflPlotList()->at(1).fPlotType, 2);
    EXPECT_TRUE(Has(err, "no valid PLOT block entries, will ignore the entire PLOT block."));
    // This message is for the case where no block is left, and here two remain.
    EXPECT_FALSE(Has(err, "no valid PLOT block at all present"));
  }
  // No PLOT block: a warning, success.
  {
    YflPeer h;
    PYflLines none;
    std::string err;
    EXPECT_TRUE(Quiet([&] { return h.HandlePlotEntry(none); }, &err));
    EXPECT_TRUE(Has(err, "\n>> PYflHandler::HandlePlotEntry(): **WARNING**: There is no PLOT block! Do you really "
                         "want this?\n"));
  }
  // Huge run numbers are dropped like any number beyond the RUN blocks.
  {
    YflPeer h;
    h.AddRuns(2);
    // The number is 2^32 - 1 and would turn into -1 in a 32-bit int. It has to be compared with
    // the run count before any such narrowing.
    PYflLines lines = MakeLines("PLOT 0\nruns 4294967295 2\n");
    EXPECT_TRUE(Quiet([&] { return h.HandlePlotEntry(lines); }));
    EXPECT_EQ(h.GetYflPlotList()->at(0).fRuns, (PIntVector{2}));
  }
}

TEST(YflStatistic, StoredValues)
{
  // A chisq or maxLH line makes the result valid, even if its number cannot be read and the
  // minimum stays -1. A line with only an expected value sets NDF and that value, but not
  // validity. An NDF that is negative or too large for the field becomes 0 without harming the
  // minimum next to it. The date needs both of its words, so "2024" alone counts as unknown.
  struct {
    const char* block;
    std::string date;
    bool valid;
    double min;
    unsigned ndf;
    double expected;
  } cases[] = {
      {"STATISTIC --- 2024-03-11 14:22:07\n   chisq = 663.9, NDF = 515, chisq/NDF = 1.289", "2024-03-11, 14:22:07",
       true, 663.9, 515, 0.0},
      {"STATISTIC --- 2024-03-11 14:22:07\n  maxLH = 12.5, NDF = 100, maxLH/NDF = 0.125", "2024-03-11, 14:22:07", true,
       12.5, 100, 0.0},
      {"STATISTIC --- 2024-03-11 14:22:07\n*** FIT DID NOT CONVERGE ***", "2024-03-11, 14:22:07", false, -1.0, 0, 0.0},
      {"STATISTIC ---\n  expected chisq = 600.5, NDF = 510, expected chisq/NDF = 1.17", kUnknownDate, false, -1.0, 510,
       600.5},
      // The expected value of a maximum-likelihood fit is not its minimum.
      {"STATISTIC --- 2024-03-11 14:22:07\n  maxLH = 12.5, NDF = 100, maxLH/NDF = 0.125\n  expected maxLH = 11.0, NDF "
       "= "
       "100, expected maxLH/NDF = 0.11",
       "2024-03-11, 14:22:07", true, 12.5, 100, 11.0},
      {"STATISTIC --- 2024\n# note\n  chisq = x, NDF = -5", kUnknownDate, true, -1.0, 0, 0.0},
      {"STATISTIC --- 2024-03-11 14:22:07\n  chisq = 5, NDF = 99999999999", "2024-03-11, 14:22:07", true, 5.0, 0, 0.0},
      {"STATISTIC --- 2024-03-11 14:22:07\n  run block 1: (NDF/red.chisq) = (100/1.1)", "2024-03-11, 14:22:07", false,
       -1.0, 0, 0.0},
  };
  for (const auto& c : cases) {
    YflPeer h;
    PYflLines lines = MakeLines(c.block);
    std::string err;
    ASSERT_TRUE(Quiet([&] { return h.HandleStatisticEntry(lines); }, &err)) << c.block << err;
    const PYflStatisticStructure* s = h.GetYflStatistic();
    EXPECT_EQ(s->fDate, c.date) << c.block;
    EXPECT_EQ(s->fValid, c.valid) << c.block;
    EXPECT_EQ(s->fMin, c.min) << c.block;
    EXPECT_EQ(s->fNdf, c.ndf) << c.block;
    EXPECT_EQ(s->fMinExpected, c.expected) << c.block;
    // All lines are stored, including the header, comments and lines that gave no value, so the
    // block can be reproduced as it was read.
    EXPECT_EQ(s->fStatLines.size(), lines.size());
  }

  // Very long words are read whole; nothing is cut or overrun.
  YflPeer h;
  const std::string longDate(5000, '7');
  // The number is a 1 with 400 zeros, far above the largest double of about 1.8e308. The two long
  // words test the date, which is joined from them with a comma and a blank.
  PYflLines lines = MakeLines("STATISTIC --- " + longDate + " " + longDate + "x\n  chisq = 1" + std::string(400, '0'));
  EXPECT_TRUE(h.HandleStatisticEntry(lines));
  EXPECT_EQ(h.GetYflStatistic()->fDate, longDate + ", " + longDate + "x");
  EXPECT_EQ(h.GetYflStatistic()->fMin, -1.0); // 1e400 is no number to keep

  // No block: warning, not converged.
  YflPeer none;
  // Set to true first, so that the false below must come from the parser and not from the initial
  // state.
  none.SetYflStatisticConverged(true);
  PYflLines empty;
  std::string err;
  EXPECT_TRUE(Quiet([&] { return none.HandleStatisticEntry(empty); }, &err));
  EXPECT_FALSE(none.GetYflStatistic()->fValid);
  EXPECT_TRUE(Has(err, "\n>> PYflHandler::HandleStatisticEntry: **WARNING** There is no STATISTIC block! Do you "
                       "really want this?\n"));
}
