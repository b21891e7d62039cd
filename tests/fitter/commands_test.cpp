// The COMMANDS check: every error and warning text, the queue, the scan,
// strategy and sector settings and the scan-only flag.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FitterTestUtil.h"
#include "PFitter.h"

using fittest::ThreeRunYfl;
using fittest::YflFile;

namespace
{

// The FIT_RANGE syntax help is kept in pieces because it is printed in two forms: kL1 + kL2 + kL3
// for a wrong count or token, and kL4 + kL3 for a single value other than RESET.
const std::string kL1 =
    ">> Syntax: FIT_RANGE RESET | FIT_RANGE <start> <end> | FIT_RANGE <s1> <e1> <s2> <e2> .. <sN> <eN> |\n";
const std::string kL2 =
    ">>         FIT_RANGE fgb+<n0> lgb-<n1> | FIT_RANGE fgb+<n00> lgb-<n01> fgb+<n10> lgb-<n11> ... "
    "fgb+<nN0> lgb-<nN1>,\n";
const std::string kL3 = ">>         with N the number of runs in the yfl-file.\n";
const std::string kL4 = ">> Syntax: FIT_RANGE RESET | FIT_RANGE start end | FIT_RANGE s1 e1 s2 e2 .. sN eN,\n";
const std::string kCSyntax = ">> command syntax for CONTOURS is: CONTOURS parameter-X parameter-Y [# of points]\n";
const std::string kNSyntax = ">> command syntax for SCAN is: SCAN [parameter no [# of points [low high]]]\n";
// The leading newline belongs to the text. In case W-after-U this warning follows the
// unknown-command error directly, and the comparison is exact.
const std::string kWarnW = "\n>> PFitter::CheckCommands(): **WARNING** RELEASE/RESTORE command present\n"
                           ">> without minimizer command (MINIMIZE/MIGRAD/SIMPLEX) between\n"
                           ">> RELEASE/RESTORE and MINOS. Behaviour might be different to the\n"
                           ">> expectation of the user ?!?\n";

// Line numbers: the COMMANDS keyword is the last but one line before the
// commands; the first command line is the file line cmdLine.
int FirstCommandLine()
{
  const std::string text = ThreeRunYfl("");
  int n = 0;
  for (char c : text)
    n += c == '\n';
  return n + 1;
}

// Expected text for CONTOURS, FIX, RELEASE, FIT_RANGE and SCAN errors. Its prefix has no
// parentheses after CheckCommands, unlike that of Fatal, and the exact comparison depends on this.
std::string Err(int line, const std::string& cmd, const std::string& lines)
{
  return "\n>> PFitter::CheckCommands: **ERROR** in line " + std::to_string(line) + "\n>> " + cmd + "\n" + lines;
}

// Expected text for SECTOR errors. The unknown-command error puts more words on the line with the
// number, so its cases spell the text out instead of calling this.
std::string Fatal(int line, const std::string& cmd, const std::string& lines)
{
  return "\n>> PFitter::CheckCommands(): **FATAL ERROR** in line " + std::to_string(line) + "\n>> " + cmd + "\n" +
         lines;
}

struct Case {
  const char* id;
  // The expected texts carry the number of the first command line, so a tested command placed
  // further down would be reported with another number.
  std::string commands; // the tested line comes first
  bool valid;
  // The whole of stderr, not an excerpt; an empty string demands silence.
  std::string stderrText;
};

} // namespace

// Several cases add a second line to show what happens after an error. SCAN x is wrong by itself,
// yet after SECTOR or MIGRAT it adds no text, so checking ends at the first error. The
// RELEASE/MINOS warning behaves differently: it still appears after an unknown command
// (W-after-U), but not after a refused sector time (T3).
TEST(FitterCommands, EveryErrorAndWarningText)
{
  const int l = FirstCommandLine();
  // For FIT_RANGE the number of values picks the message. One value gives the RESET text (F2),
  // three or seven give the plain syntax (F1c, F1b), and an even number is halved and compared
  // with the three runs: four values report N=2 (F3), ten report N=5 (F3b). The offending line is
  // echoed with its tabs and blanks, but a comment is cut off first, which leaves three blanks in
  // U-blank-comment.
  const std::vector<Case> cases = {
      {"C1", "CONTOURS x 2\nMIGRAD\n", false,
       Err(l, "CONTOURS x 2", ">> parameter number is not number!\n" + kCSyntax)},
      {"C2", "CONTOURS 1 7\n", false,
       Err(l, "CONTOURS 1 7", ">> parameter number is out of range [1,6]!\n" + kCSyntax)},
      {"C3", "CONTOURS 1 2 many\n", false,
       Err(l, "CONTOURS 1 2 many", ">> number of points is not number!\n" + kCSyntax)},
      {"C4", "CONTOURS 1 2 101\n", false,
       Err(l, "CONTOURS 1 2 101", ">> number of scan points is out of range [1,100]!\n" + kCSyntax)},
      {"X1", "FIX Asym Ratee\n", false,
       Err(l, "FIX Asym Ratee", ">> Parameter 'Ratee' is NOT present as a parameter name\n")},
      {"X2", "RELEASE 0\n", false, Err(l, "RELEASE 0", ">> Parameter 0 is out of the Parameter Range [1,6]\n")},
      {"F1", "FIT_RANGE\nSIMPLEX\n", false, Err(l, "FIT_RANGE", kL1 + kL2 + kL3)},
      {"F1b", "FIT_RANGE 0.1 2 3 4 5 6 7\n", false, Err(l, "FIT_RANGE 0.1 2 3 4 5 6 7", kL1 + kL2 + kL3)},
      {"F1c", "FIT_RANGE 0 1 2\n", false, Err(l, "FIT_RANGE 0 1 2", kL1 + kL2 + kL3)},
      {"F2", "FIT_RANGE 0.1\t\nMIGRAD\n", false,
       Err(l, "FIT_RANGE 0.1\t", kL4 + kL3 + "\n>>         Found 0.1, instead of RESET\n")},
      {"F2b", "FIT_RANGE 0.5 ,\n", false,
       Err(l, "FIT_RANGE 0.5 ,", kL4 + kL3 + "\n>>         Found 0.5, instead of RESET\n")},
      {"F3", "FIT_RANGE 0 1 0 2 \n", false,
       Err(l, "FIT_RANGE 0 1 0 2 ", kL1 + kL2 + kL3 + ">>         Found N=2, # runs in yfl-file=3\n")},
      {"F3b", "FIT_RANGE 0 1 0 2 0 3 0 4 0 5\n", false,
       Err(l, "FIT_RANGE 0 1 0 2 0 3 0 4 0 5", kL1 + kL2 + kL3 + ">>         Found N=5, # runs in yfl-file=3\n")},
      {"F4", "FIT_RANGE 0.1 end\n", false,
       Err(l, "FIT_RANGE 0.1 end",
           kL1 + kL2 + kL3 + ">>         Found token 'end', which is not a floating point number.\n")},
      {"N1", "SCAN p\n", false, Err(l, "SCAN p", ">> parameter number is not number!\n" + kNSyntax)},
      {"N2", "SCAN 0\n", false, Err(l, "SCAN 0", ">> parameter number is out of range [1,6]!\n" + kNSyntax)},
      {"N3", "SCAN 3 x\n", false, Err(l, "SCAN 3 x", ">> number of points is not number!\n" + kNSyntax)},
      {"N4", "SCAN 3 101\n", false,
       Err(l, "SCAN 3 101", ">> number of scan points is out of range [1,100]!\n" + kNSyntax)},
      {"N5", "SCAN 3 20 low\n", false, Err(l, "SCAN 3 20 low", ">> low is not a floating point number!\n" + kNSyntax)},
      {"N6", "SCAN 3 20 0 high\n", false,
       Err(l, "SCAN 3 20 0 high", ">> high is not a floating point number!\n" + kNSyntax)},
      {"T1", "SECTOR\nSCAN x\n", false,
       Fatal(l, "SECTOR", ">> At least one sector time stamp is expected.\n>> Will stop ...\n")},
      {"T2", "SECTOR 1.0 x\n", false,
       Fatal(l, "SECTOR 1.0 x", ">> The sector time stamp 'x' is not a number.\n>> Will stop ...\n")},
      {"T3", "SECTOR 9.5\nFIX 1\nRELEASE 1\nMINOS\n", false,
       Fatal(l, "SECTOR 9.5",
             ">> The sector time stamp 9.5 is > as the lgb time stamp (8) of run 0.\n>> Will stop ...\n")},
      {"U", "MIGRAT\nSCAN x\n", false,
       "\n>> PFitter::CheckCommands(): **FATAL ERROR** in line " + std::to_string(l) +
           " an unkown command is found:\n>> MIGRAT\n>> Will stop ...\n"},
      {"U-blank-comment", "   # nothing\n", false,
       "\n>> PFitter::CheckCommands(): **FATAL ERROR** in line " + std::to_string(l) +
           " an unkown command is found:\n>>    \n>> Will stop ...\n"},
      {"W", "FIX 1\nRELEASE 1\nMINOS\n", true, kWarnW},
      {"W-not", "FIX 1\nRELEASE 1\nMIGRAD\nMINOS\n", true, ""},
      {"W-after-U", "MIGRAT\nFIX 1\nRELEASE 1\nMINOS\n", false,
       "\n>> PFitter::CheckCommands(): **FATAL ERROR** in line " + std::to_string(l) +
           " an unkown command is found:\n>> MIGRAT\n>> Will stop ...\n" + kWarnW},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    YflFile yfl(ThreeRunYfl(c.commands));
    // The description itself must be readable, otherwise the fitter would be judged on a broken
    // input rather than on its commands.
    ASSERT_EQ(yfl.Status(), 0) << yfl.ReadErrors();
    // Capturing starts after the file is read, so the text compared below comes from the
    // constructor alone, which is where the commands are checked.
    testing::internal::CaptureStderr();
    PFitter fitter(yfl.get(), nullptr, false);
    const std::string err = testing::internal::GetCapturedStderr();
    // Validity and text are checked separately because they can differ: case W prints a warning
    // and is still valid.
    EXPECT_EQ(fitter.IsValid(), c.valid);
    EXPECT_EQ(err, c.stderrText);
  }
}

TEST(FitterCommands, FitRangeCountsFollowTheRunBlocks)
{
  // three RUN blocks: three values is F1 (four tokens), six accepted,
  // RESET in lower case and one fgb/lgb pair accepted, one number F2
  const struct {
    const char* line;
    bool valid;
  } cases[] = {
      {"FIT_RANGE 0 1 2", false},       {"FIT_RANGE 0 1 0 2 0 3", true}, {"FIT_RANGE reset", true},
      {"FIT_RANGE fgb+5 lgb-10", true}, {"FIT_RANGE 0.1", false},        {"FIT_RANGE lgb fgb", false},
      {"FIT_RANGE 0.1 7.5", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    YflFile yfl(ThreeRunYfl(std::string(c.line) + "\n"));
    // The output is captured to keep the test log quiet and is then dropped; this test looks at
    // acceptance alone.
    testing::internal::CaptureStderr();
    PFitter fitter(yfl.get(), nullptr, false);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(fitter.IsValid(), c.valid);
  }
}

TEST(FitterCommands, QueueStrategyScanAndScanOnly)
{
  {
    YflFile yfl(ThreeRunYfl(""));
    PFitter fitter(yfl.get(), nullptr, false);
    EXPECT_TRUE(fitter.IsValid());
    EXPECT_TRUE(fitter.GetCommandQueue().empty());
    // An empty queue counts as scan-only, and strategy 1 is the value in force when no STRATEGY
    // line is given.
    EXPECT_TRUE(fitter.IsScanOnly());
    EXPECT_EQ(fitter.GetStrategy(), 1u);
  }
  {
    YflFile yfl(ThreeRunYfl("migrad # with a comment\nSTRATEGY HIGH\nHESSE\nfix Eigen\nSAVE\nPRINT_LEVEL 2\n"
                            "SET BATCH\nEND RETURN\nSECTOR 2.0 4.0\n"));
    testing::internal::CaptureStderr();
    PFitter fitter(yfl.get(), nullptr, false);
    testing::internal::GetCapturedStderr();
    // "fix Eigen" holds EIGEN, which is tested before FIX
    const std::vector<std::pair<int, int>> queue = {{PMN_MIGRAD, 0}, {PMN_HESSE, 2}, {PMN_EIGEN, 3},
                                                    {PMN_SAVE, 4},   {PMN_PRINT, 5}, {PMN_SECTOR, 8}};
    // The second number is the position of the command in the block, counted from 0. STRATEGY, SET
    // BATCH and END RETURN produce no entry but still use up positions 1, 6 and 7, which is why
    // HESSE has 2 and SECTOR has 8.
    EXPECT_EQ(fitter.GetCommandQueue(), queue);
    EXPECT_FALSE(fitter.IsScanOnly());
    EXPECT_EQ(fitter.GetStrategy(), 2u);
    // This has to be an ASSERT, since the lines below index the second sector.
    ASSERT_EQ(fitter.GetSectorList().size(), 2u);
    EXPECT_TRUE(fitter.IsSectorRequested());
    EXPECT_DOUBLE_EQ(fitter.GetSectorList()[1].GetSectorTime(), 4.0);
    EXPECT_DOUBLE_EQ(fitter.GetSectorList()[1].GetTimeRangeFirst(2), 0.01);
  }
  // None of these three forms moves the strategy away from 1, and they do so silently: no message
  // and no queue entry.
  for (const char* s : {"STRATEGY low\n", "STRATEGY 3\n", "STRATEGY 0 1\n"}) {
    YflFile yfl(ThreeRunYfl(s));
    testing::internal::CaptureStderr();
    PFitter fitter(yfl.get(), nullptr, false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << s;
    EXPECT_EQ(fitter.GetStrategy(), 1u) << s;
    EXPECT_TRUE(fitter.GetCommandQueue().empty()) << s;
  }
  {
    // SCAN sets parameter, points and lower limit first, and CONTOURS then replaces some of these,
    // so the order of the two lines matters for the values below.
    YflFile yfl(ThreeRunYfl("SCAN 3 20 -5\nCONTOURS 2 5\nSIMPLEX\n"));
    PFitter fitter(yfl.get(), nullptr, false);
    EXPECT_TRUE(fitter.IsValid());
    EXPECT_FALSE(fitter.IsScanOnly());
    EXPECT_FALSE(fitter.IsScanAllParams());
    // Indices count from 0 while commands count from 1: CONTOURS 2 5 becomes 1 and 4, and the 3 of
    // SCAN, which would be index 2, is gone.
    EXPECT_EQ(fitter.GetScanParamIdx(0), 1u); // CONTOURS overrides SCAN's parameter
    EXPECT_EQ(fitter.GetScanParamIdx(1), 4u);
    EXPECT_EQ(fitter.GetScanPoints(), 20u); // CONTOURS without points keeps them
    EXPECT_DOUBLE_EQ(fitter.GetScanLow(), -5.0);
    // SCAN gave a low limit without a high one, and the high limit stays at 0.
    EXPECT_DOUBLE_EQ(fitter.GetScanHigh(), 0.0);
  }
  {
    // a RELEASE naming a parameter whose name contains FIX is a FIX
    YflFile yfl("fix name\nFITPARAMETER\n 1 Fixer 1 0.1 none\n\nTHEORY\nasymmetry 1\n\nGLOBAL\nfittype 0\n"
                "fit 0 8\n\nRUN r VUQ KXN KXN-BIN\nnorm 1\nforward 1\nt0 100\ndata 110 500\nbackgr.fix 0\n"
                "\nCOMMANDS\nRELEASE Fixer\n");
    ASSERT_EQ(yfl.Status(), 0) << yfl.ReadErrors();
    PFitter fitter(yfl.get(), nullptr, false);
    ASSERT_EQ(fitter.GetCommandQueue().size(), 1u);
    // Command words are searched for anywhere in the line without regard to case, and FIX is tried
    // before RELEASE, so the name Fixer decides the match.
    EXPECT_EQ(fitter.GetCommandQueue()[0].first, PMN_FIX);
  }
}

TEST(FitterCommands, SectorInBinsIsRefused)
{
  // The fit range is given in bins here, so there is no end time to compare the sector with. The
  // end stays at -9.9e+99, and even 2.0 lies above it, so the usual limit check refuses the
  // command.
  YflFile yfl(ThreeRunYfl("SECTOR 2.0\n", "", "", "fit fgb+10 lgb-20"));
  ASSERT_EQ(yfl.Status(), 0) << yfl.ReadErrors();
  testing::internal::CaptureStderr();
  PFitter fitter(yfl.get(), nullptr, false);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(fitter.IsValid());
  EXPECT_NE(err.find("is > as the lgb time stamp (-9.9e+99) of run 0."), std::string::npos) << err;
}

TEST(FitterPhases, ExactNamesPositionsFunctionsAndMaps)
{
  // fun1 is selected, fun10 is not (exact function reference); "tf" only
  // as a whole function name; map3 marks map 3's parameter of every run
  {
    YflFile yfl(
        ThreeRunYfl("MIGRAD\n", "asymmetry 1\nsimplExpo 2\nTFieldCos fun1 4\n", "fun1 = par3 + map2\nfun10 = par6\n"));
    ASSERT_EQ(yfl.Status(), 0) << yfl.ReadErrors();
    PFitter fitter(yfl.get(), nullptr, false);
    // One flag per fit parameter, with parameter n at index n - 1.
    const std::vector<bool> flags = fitter.GetPhaseFlags();
    ASSERT_EQ(flags.size(), 6u);
    // map 2 of every run block is parameter 4
    EXPECT_EQ(flags, (std::vector<bool>{false, false, true, true, false, false}));
    // The function is expanded from left to right: par3 gives 3, then map2 gives parameter 4 once
    // for each of the three RUN blocks. Repeated numbers are kept.
    EXPECT_EQ(fitter.GetParFromFun("fun1"), (PIntVector{3, 4, 4, 4}));
    EXPECT_EQ(fitter.GetParFromMap("map1"), (PIntVector{3, 3, 3}));
  }
  {
    YflFile yfl(ThreeRunYfl("MIGRAD\n", "asymmetry 1\nsimplExpo 2\ntf map1 4\n"));
    PFitter fitter(yfl.get(), nullptr, false);
    // The phase argument map1 leads to parameter 3, hence the flag at index 2. Parameter 4, the
    // next argument, is not marked.
    EXPECT_EQ(fitter.GetPhaseFlags(), (std::vector<bool>{false, false, true, false, false, false}));
  }
  {
    // a name that only contains "tf " is no precession function
    YflFile yfl(ThreeRunYfl("MIGRAD\n", "asymmetry 1\nsimplExpo 2\nTFieldCos 3 4\n"));
    PFitter fitter(yfl.get(), nullptr, false);
    EXPECT_EQ(fitter.GetPhaseFlags(), (std::vector<bool>{false, false, true, false, false, false}));
  }
  {
    YflFile yfl(ThreeRunYfl("MIGRAD\n"));
    PFitter fitter(yfl.get(), nullptr, false);
    testing::internal::CaptureStderr();
    // Map numbers run from 1 to 10. map0 fails as an unusable number, while map11 becomes index 10
    // and fails the range check, so the two calls leave different messages in the one capture.
    EXPECT_TRUE(fitter.GetParFromMap("map0").empty());
    EXPECT_TRUE(fitter.GetParFromMap("map11").empty());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("PFitter::GetParFromMap(): **ERROR** couldn't get propper index from mapX!\n"),
              std::string::npos);
    EXPECT_NE(err.find("PFitter::GetParFromMap(): **ERROR** requested map index (idx=10) out-of-range (10)!\n"),
              std::string::npos)
        << err;
  }
}
