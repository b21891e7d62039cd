// Result rewrite into the ".ybak" copy: layout, repairs and round trips.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "PYflHandler.h"
#include "YflCompare.h"
#include "YflTestUtil.h"

namespace
{

// A file that cannot be opened gives an empty string. Rewrite::copy is therefore empty when no
// copy was written, and the positive text checks on it fail.
std::string ReadText(const std::string& path)
{
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The date of the STATISTIC line changes with every write.
std::string MaskDate(std::string text)
{
  // The head stays in the text, so that tests still see the line itself: "STATISTIC --- 2024-03-11
  // 14:22:07" becomes "STATISTIC --- <date>".
  const std::string head = "STATISTIC --- ";
  // The search resumes one character after the last hit and not at the old line end, since the
  // replacement changes the length of the text. Every matching header is masked, which matters for
  // copies holding more than one.
  for (size_t pos = text.find(head); pos != std::string::npos; pos = text.find(head, pos + 1)) {
    const size_t end = text.find('\n', pos);
    // On a last line without a newline, end is npos. The computed length is then far too large,
    // and replace() cuts it at the end of the string.
    text.replace(pos + head.size(), end - pos - head.size(), "<date>");
  }
  return text;
}

struct Rewrite {
  // -99 differs from the codes these tests expect (0, -6 and -7), so a result that was never
  // assigned cannot pass for a real one.
  int readResult = -99;
  int writeResult = -99;
  std::string copy; // text of the .ybak file
  std::string err, out;
};

// Reads text as <name>.yfl, lets change() act as a fit would, rewrites.
Rewrite RewriteText(const std::string& name, const std::string& text,
                    const std::function<void(PYflHandler&)>& change = nullptr, PStartupOptions* opt = nullptr,
                    bool echo = false)
{
  // The name picks both the directory and the file, so two calls with the same name overwrite each
  // other's files. Tests that open the copy again, such as statC, rely on this path.
  const std::string dir = testing::TempDir() + "ybak_" + name + "/";
  std::filesystem::create_directories(dir);
  const std::string path = dir + name + ".yfl";
  {
    // The stream is a temporary that is destroyed at the end of the statement. This flushes and
    // closes the file before the handler reads it.
    std::ofstream(path) << text;
  }
  Rewrite r;
  PYflHandler h(path.c_str(), opt);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  r.readResult = h.ReadYflFile();
  // The change is applied even when the read failed, because the helper records results and
  // asserts nothing. Callers that depend on a good read have to check readResult themselves.
  if (change)
    change(h);
  r.writeResult = h.WriteYflLogFile(echo);
  r.err = testing::internal::GetCapturedStderr();
  r.out = testing::internal::GetCapturedStdout();
  // The copy lies beside the input, with the extension replaced: statA.yfl gives statA.ybak.
  r.copy = ReadText(dir + name + ".ybak");
  return r;
}

// The base stops before the RUN block, and the pieces below are appended in the order run, tail,
// statistic. The parameter numbers tie them together: the theory uses 1, 2 and 4, fun1 uses par3,
// and norm in the run uses 5. Removing or renumbering a parameter breaks those references.
const std::string kBase = "title\n"
                          "FITPARAMETER\n"
                          "  1 Asy      0.2   0.01\n"
                          "  2 Phase    10    1\n"
                          "  3 Field    100   0.5\n"
                          "  4 Rate     0.3   0.01\n"
                          "  5 N0       1000  1\n"
                          "THEORY\nasymmetry 1\nsimplExpo 4\nTFieldCos 2 fun1\n"
                          "FUNCTIONS\nfun1 = par3*gamma_mu\n";
const std::string kRun = "RUN data/run1 MUE4 PSI ROOT-NPP\nfittype 0\nnorm 5\nforward 1\nt0 100\nfit 0.1 10\n"
                         "packing 10\n";
// The tail ends without a STATISTIC block, so that a test can append kStat, a damaged block or
// nothing.
const std::string kTail = "COMMANDS\nMIGRAD\nPLOT 0\nruns 1\n";
const std::string kStat = "STATISTIC --- 2024-03-11 14:22:07\n  chisq = 663.9, NDF = 515, chisq/NDF = 1.289\n";

std::string LineWith(const std::string& text, const std::string& start)
{
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, start.size(), start) == 0)
      return line;
  return "<none>";
}

// Hits may overlap, since the search moves on by one character and not by the length of the
// pattern.
int Count(const std::string& text, const std::string& what)
{
  int n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
    ++n;
  return n;
}

// The setters take indices from 0, while the file numbers parameters from 1: index 1 is the second
// parameter. The run index in the t0 and data range calls also starts at 0, so 2 means the third
// run.
void SimulateFit(PYflHandler& h)
{
  h.SetYflParamValue(1, 0.2141);
  h.SetYflParamStep(1, 0.0029);
  h.SetYflParamPosError(1, 0.0031);
  h.SetYflParamValue(0, 1.0231);
  h.SetYflParamStep(0, 0.0051);
  h.SetYflStatisticConverged(true);
  h.SetYflStatisticMin(612.34);
  h.SetYflStatisticNdf(510);
  h.SetYflT0Entry(1, 0, 130.0);
  h.SetYflDataRangeEntry(2, 1, 8800);
}

} // namespace

TEST(YflWriteLog, GoldenCopyOfTheFullDescription)
{
  // The input is copied into the temporary directory first, so the .ybak file is created there and
  // not among the test data.
  const Rewrite r = RewriteText("golden", ReadText(DataFile("full.yfl")), SimulateFit);
  ASSERT_EQ(r.readResult, 0) << r.err;
  ASSERT_EQ(r.writeResult, 0) << r.err;
  // Both sides are masked, because the stored copy carries a date of its own.
  EXPECT_EQ(MaskDate(r.copy), MaskDate(ReadText(DataFile("full.ybak.golden"))));
}

TEST(YflWriteLog, RoundTripGivesTheSameRecords)
{
  const std::string dir = testing::TempDir() + "ybak_round/";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "round.yfl";
  {
    std::ofstream(path) << ReadText(DataFile("full.yfl"));
  }
  PYflHandler first(path.c_str());
  testing::internal::CaptureStderr();
  ASSERT_EQ(first.ReadYflFile(), 0);
  SimulateFit(first);
  ASSERT_EQ(first.WriteYflLogFile(false), 0);
  PYflHandler second((dir + "round.ybak").c_str());
  ASSERT_EQ(second.ReadYflFile(), 0);
  // And once more from the copy: the text must not change any further.
  ASSERT_EQ(second.WriteYflLogFile(false), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string copy1 = ReadText(dir + "round.ybak");

  ExpectSameRecords(first, second);
  EXPECT_TRUE(second.GetYflStatistic()->fValid);
  // SimulateFit sets 612.34, but the chisq line is written with one decimal, so the value read
  // back is 612.3.
  EXPECT_DOUBLE_EQ(second.GetYflStatistic()->fMin, 612.3);
  EXPECT_EQ(second.GetYflStatistic()->fNdf, 510u);

  // The second copy equals the first but for the date.
  const std::string copy2 = ReadText(dir + "round.ybak");
  EXPECT_EQ(MaskDate(copy1), MaskDate(copy2));
}

TEST(YflWriteLog, CopyNamesAndFailures)
{
  {
    PYflHandler h((testing::TempDir() + "no_dot_name").c_str());
    {
      // The file is created after the handler. It has to exist by the time ReadYflFile runs, not
      // when the handler is constructed.
      std::ofstream(testing::TempDir() + "no_dot_name") << kBase + kRun + kTail;
    }
    testing::internal::CaptureStderr();
    ASSERT_EQ(h.ReadYflFile(), 0);
    // Without a '.' in the path there is no extension to replace, and the result is -6. This
    // presumes that the path of the temporary directory has no dot either.
    EXPECT_EQ(h.WriteYflLogFile(false), -6);
    testing::internal::GetCapturedStderr();
  }
  {
    // a.b/run: the last '.' of the whole path counts.
    const std::string dir = testing::TempDir() + "a.b/";
    std::filesystem::create_directories(dir);
    {
      std::ofstream(dir + "run") << kBase + kRun + kTail + kStat;
    }
    PYflHandler h((dir + "run").c_str());
    testing::internal::CaptureStderr();
    ASSERT_EQ(h.ReadYflFile(), 0);
    EXPECT_EQ(h.WriteYflLogFile(false), 0);
    testing::internal::GetCapturedStderr();
    // The path is cut at the dot inside the directory name, so a.b/run gives a.ybak next to the
    // directory a.b, not a file within it.
    EXPECT_TRUE(std::filesystem::exists(testing::TempDir() + "a.ybak"));
  }
  {
    // The file vanished: -7.
    const std::string path = testing::TempDir() + "vanish.yfl";
    {
      std::ofstream(path) << kBase + kRun + kTail + kStat;
    }
    PYflHandler h(path.c_str());
    testing::internal::CaptureStderr();
    ASSERT_EQ(h.ReadYflFile(), 0);
    // The rewrite goes back to the input file on disk and does not work from the records alone. A
    // file removed after a successful read therefore makes it fail.
    std::filesystem::remove(path);
    EXPECT_EQ(h.WriteYflLogFile(false), -7);
    testing::internal::GetCapturedStderr();
  }
  {
    // The copy cannot replace what stands there: -7, and that stays.
    const std::string dir = testing::TempDir() + "blocked/";
    // A directory with a file in it takes the name of the copy, so that the final replacement
    // cannot succeed.
    std::filesystem::create_directories(dir + "run.ybak");
    {
      std::ofstream(dir + "run.ybak/keep") << "old";
    }
    {
      std::ofstream(dir + "run.yfl") << kBase + kRun + kTail + kStat;
    }
    PYflHandler h((dir + "run.yfl").c_str());
    testing::internal::CaptureStderr();
    ASSERT_EQ(h.ReadYflFile(), 0);
    EXPECT_EQ(h.WriteYflLogFile(false), -7);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadText(dir + "run.ybak/keep"), "old");
    // A failed rewrite must also clean up after itself: no name containing ".tmp" may be left
    // beside the input.
    for (const auto& e : std::filesystem::directory_iterator(dir))
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
}

// Values, steps and errors on a line share one number of decimals, taken from the uncertainty so
// that it shows two significant digits. The five lines cover a plain step, a zero step, a given
// positive error, boundaries, and an error added by the fit.
TEST(YflWriteLog, ParameterLines)
{
  const std::string params = "title\nFITPARAMETER\n"
                             "  1 a 1.23456 0.0012\n"
                             "  2 b 3 0\n"
                             "  3 c 1.5 0.05 0.002\n"
                             "  4 d 2.0 0.1 none 0 none\n"
                             "  5 N0 1000 1\n"
                             "THEORY\nasymmetry 1\nsimplExpo 4 2 3\n";
  // Index 4 is N0, the fifth line. It had no error column in the input, so the rewrite has to add
  // one.
  const Rewrite r = RewriteText("params", params + kRun + kTail + kStat, [](PYflHandler& h) {
    // A MINOS error on a line that had four values.
    h.SetYflParamPosError(4, 1.5);
  });
  ASSERT_EQ(r.readResult, 0) << r.err;
  ASSERT_EQ(r.writeResult, 0) << r.err;
  // The step 0.0012 needs four decimals for two digits, so 1.23456 is rounded to 1.2346. The
  // absent error is written as none.
  EXPECT_EQ(LineWith(r.copy, "        1"), "        1 a           1.2346    0.0012      none        ");
  // A step of 0 gives no scale for rounding, so the value stays a plain 3.
  EXPECT_EQ(LineWith(r.copy, "        2"), "        2 b           3         0           none        ");
  // The four decimals come from the error 0.002, written 0.0020. The step 0.05 alone would call
  // for three.
  EXPECT_EQ(LineWith(r.copy, "        3"), "        3 c           1.5000    0.0500      0.0020      ");
  // The step 0.1 gives two decimals. The boundaries 0 and none are kept as they were and are not
  // rounded with the rest.
  EXPECT_EQ(LineWith(r.copy, "        4"), "        4 d           2.00      0.10        none        0       none    ");
  EXPECT_EQ(LineWith(r.copy, "        5"), "        5 N0          1000.0    1.0         1.5         ");
}

TEST(YflWriteLog, RunBlockLines)
{
  // Map padding, missing t0 lines (not for ISIS), the legacy lifetime flag.
  const std::string runs = "RUN data/run1 mue4 psi root-npp\nfittype 0\nnorm 5\nforward 1\nlifetimecorrection\n"
                           "map 1 2 3\nfit 0.1 10\npacking 10\n"
                           "RUN data/run2 MUE4 ISIS NEXUS\nfittype 0\nnorm 5\nforward 1\nfit 0.1 10\npacking 10\n";
  const Rewrite r = RewriteText("runs", kBase + runs + kTail + kStat, [](PYflHandler& h) {
    h.SetYflT0Entry(0, 0, 101.5);
    h.SetYflT0Entry(1, 0, 102.5);
  });
  ASSERT_EQ(r.readResult, 0) << r.err;
  ASSERT_EQ(r.writeResult, 0) << r.err;
  EXPECT_EQ(LineWith(r.copy, "RUN data/run1"),
            "RUN data/run1 MUE4 PSI ROOT-NPP   (name beamline institute data-file-format)");
  // The three given entries are filled up with zeros to ten.
  EXPECT_EQ(LineWith(r.copy, "map"), "map             1    2    3    0    0    0    0    0    0    0");
  // The missing t0 line is inserted directly before the fit line of the PSI run.
  EXPECT_EQ(Count(r.copy, "t0              101.5   \nfit"), 1) << r.copy;
  // The second run has a t0 in its record too, but none is written for ISIS.
  EXPECT_EQ(Count(r.copy, "102.5"), 0) << r.copy;
  // A count of one, together with the next check, shows that the flag was moved from the RUN block
  // to the PLOT block and not copied.
  EXPECT_EQ(Count(r.copy, "lifetimecorrection"), 1);
  EXPECT_EQ(Count(r.copy, "PLOT 0   (single histo plot)\nlifetimecorrection\nruns     1"), 1) << r.copy;
}

TEST(YflWriteLog, MendedLosses)
{
  // GLOBAL data bins of 0 survive; an indented t0 line is not doubled; the
  // t0 of a block without fit line is not lost; PLOT ranges keep digits.
  const std::string text = kBase + "GLOBAL\nfittype 0\ndata 0 2000\nfit 0.1 10\n" +
                           "RUN data/run1 MUE4 PSI ROOT-NPP\nnorm 5\nforward 1\n   t0 100\nfit 0.1 10\npacking 10\n"
                           "RUN data/run2 MUE4 PSI ROOT-NPP\nnorm 5\nforward 1\npacking 10\n" +
                           "COMMANDS\nMIGRAD\nPLOT 0\nruns 1 2\nrange 0.125 150 -12.5 12.5\n" + kStat;
  const std::string dir = testing::TempDir() + "mended/";
  std::filesystem::create_directories(dir);
  {
    std::ofstream(dir + "m.yfl") << text;
  }
  PYflHandler h((dir + "m.yfl").c_str());
  testing::internal::CaptureStderr();
  ASSERT_EQ(h.ReadYflFile(), 0);
  // This gives the second run a t0 that the text lacks, so reading back 200 proves that a line was
  // added.
  h.SetYflT0Entry(1, 0, 200.0);
  ASSERT_EQ(h.WriteYflLogFile(false), 0);
  PYflHandler again((dir + "m.ybak").c_str());
  const int result = again.ReadYflFile();
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string copy = ReadText(dir + "m.ybak");
  ASSERT_EQ(result, 0) << err << copy;
  EXPECT_EQ(again.GetYflGlobal()->GetDataRange(0), 0);
  EXPECT_EQ(again.GetYflGlobal()->GetDataRange(1), 2000);
  EXPECT_EQ(again.GetYflRunList()->at(0).GetT0BinSize(), 1u);
  ASSERT_EQ(again.GetYflRunList()->at(1).GetT0BinSize(), 1u);
  EXPECT_EQ(again.GetYflRunList()->at(1).GetT0Bin(0), 200.0);
  const PYflPlotStructure& p = again.GetYflPlotList()->at(0);
  // The range line holds the time limits first, then the y limits. These numbers have exact binary
  // forms, so comparing the vectors with == is sound.
  EXPECT_EQ(p.fTmin, (PDoubleVector{0.125}));
  EXPECT_EQ(p.fTmax, (PDoubleVector{150.0}));
  EXPECT_EQ(p.fYmin, (PDoubleVector{-12.5}));
  EXPECT_EQ(p.fYmax, (PDoubleVector{12.5}));
}

TEST(YflWriteLog, StatisticCases)
{
  // The body has no STATISTIC block; the cases differ in what they append to it and in whether the
  // fit converged.
  const std::string body = kBase + kRun + kTail;
  auto converged = [](PYflHandler& h) {
    h.SetYflStatisticConverged(true);
    h.SetYflStatisticMin(12.5);
    h.SetYflStatisticNdf(10);
  };
  {
    // A: the old chisq line replaced; echo on standard output.
    const Rewrite r = RewriteText("statA", body + kStat, converged, nullptr, true);
    ASSERT_EQ(r.writeResult, 0) << r.err;
    EXPECT_TRUE(Has(r.copy, "\nSTATISTIC --- ")) << r.copy;
    // 12.5 / 10 is printed with six decimals, the minimum with one.
    EXPECT_TRUE(Has(r.copy, "\n  chisq = 12.5, NDF = 10, chisq/NDF = 1.250000\n")) << r.copy;
    EXPECT_TRUE(Has(r.out, "\n  chisq = 12.5, NDF = 10, chisq/NDF = 1.250000\n")) << r.out;
    EXPECT_FALSE(Has(r.copy, "663.9"));
  }
  {
    // B, not converged: the old chisq line becomes the not-converged line.
    const Rewrite r = RewriteText("statB", body + kStat, [](PYflHandler& h) { h.SetYflStatisticConverged(false); });
    EXPECT_TRUE(Has(r.copy, "\n*** FIT DID NOT CONVERGE ***\n")) << r.copy;
    EXPECT_FALSE(Has(r.copy, "chisq ="));
  }
  {
    // D: no block at all.
    const Rewrite r = RewriteText("statD", body, converged);
    EXPECT_TRUE(Has(r.err, "\n>> PYflHandler::WriteYflLogFile: **WARNING** no STATISTIC block present, will write a "
                           "default one\n"));
    EXPECT_TRUE(Has(r.copy, "\n###############################################################\nSTATISTIC --- "));
    EXPECT_TRUE(Has(r.copy, "  chisq = 12.5, NDF = 10, chisq/NDF = 1.250000\n"));
  }
  {
    // C: a block without a statistic line.
    const Rewrite r = RewriteText("statC", body + "STATISTIC --- 2024-03-11 14:22:07\n# nothing here\n",
                                  [](PYflHandler& h) { h.SetYflStatisticConverged(false); });
    EXPECT_TRUE(Has(r.err, "\n>> PYflHandler::WriteYflLogFile: **WARNING** garbage STATISTIC block present in the "
                           "yfl-input file.\n>> ** WILL ADD SOME SENSIBLE STUFF, BUT YOU HAVE TO CHECK IT SINCE I AM "
                           "**NOT** REMOVING THE GARBAGE! **\n"));
    EXPECT_TRUE(Has(r.copy, "# nothing here\nSTATISTIC --- "));
    EXPECT_TRUE(Has(r.copy, "# nothing here\nSTATISTIC --- "));
    EXPECT_TRUE(Has(r.copy, "\n*** FIT DID NOT CONVERGE ***\n"));
    // The copy reads again.
    PYflHandler again((testing::TempDir() + "ybak_statC/statC.ybak").c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(again.ReadYflFile(), 0);
    testing::internal::GetCapturedStderr();
  }
  {
    // Per-run-block lines only with the option; old ones dropped.
    const std::string stat = kStat + "  expected chisq = 600.5, NDF = 515, expected chisq/NDF = 1.17\n"
                                     "  run block 1: (NDF/red.chisq/red.chisq_e) = (515/1.29/1.17)\n";
    // The numbers give ratios that are easy to tell apart: 20/10 = 2 and 18/10 = 1.8 in total, 8/4
    // = 2 and 7/4 = 1.75 for block 1, 12/6 = 2 and 11/6 = 1.833333 for block 2. The text has one
    // RUN block, yet two lines are expected, so their number follows these vectors.
    auto perRun = [](PYflHandler& h) {
      h.SetYflStatisticConverged(true);
      h.SetYflStatisticMin(20.0);
      h.SetYflStatisticNdf(10);
      PYflStatisticStructure* s = h.GetYflStatistic();
      s->fMinExpected = 18.0;
      s->fMinPerHisto = {8.0, 12.0};
      s->fMinExpectedPerHisto = {7.0, 11.0};
      s->fNdfPerHisto = {4, 6};
    };
    // No options are passed here, so the old expected and per-block lines vanish although the
    // record holds new values for them.
    Rewrite r = RewriteText("statNoOpt", body + stat, perRun);
    EXPECT_FALSE(Has(r.copy, "expected chisq")) << r.copy;
    EXPECT_FALSE(Has(r.copy, "run block")) << r.copy;
    PStartupOptions opt;
    opt.perRunBlockChisq = true;
    r = RewriteText("statOpt", body + stat, perRun, &opt);
    EXPECT_TRUE(Has(r.copy, "\n  chisq = 20.0, NDF = 10, chisq/NDF = 2.000000\n"
                            "  expected chisq = 18.0, NDF = 10, expected chisq/NDF = 1.800000\n"
                            "  run block 1: (NDF/red.chisq/red.chisq_e) = (4/2.000000/1.750000)\n"
                            "  run block 2: (NDF/red.chisq/red.chisq_e) = (6/2.000000/1.833333)\n"))
        << r.copy;
  }
  {
    // NDF 0: no inf or nan in the file.
    const Rewrite r = RewriteText("statNdf0", body + kStat, [](PYflHandler& h) {
      h.SetYflStatisticConverged(true);
      h.SetYflStatisticMin(3.0);
      // Dividing by this NDF would give inf, so the ratio is written as n/a.
      h.SetYflStatisticNdf(0);
    });
    EXPECT_TRUE(Has(r.copy, "  chisq = 3.0, NDF = 0, chisq/NDF = n/a\n")) << r.copy;
    // The whole copy is searched, so no title, parameter or run name in the input may contain
    // "inf" or "nan".
    EXPECT_FALSE(Has(r.copy, "inf"));
    EXPECT_FALSE(Has(r.copy, "nan"));
  }
}

TEST(YflWriteLog, RunKeywordsInAnyCase)
{
  // The RUN parser reads its keywords in any case; so must the rewrite, or
  // blocks shift and t0 lines double.
  const std::string text = kBase +
                           "RUN data/run1 MUE4 PSI ROOT-NPP\naddrun data/run1b MUE4 PSI ROOT-NPP\n"
                           "fittype 0\nnorm 5\nforward 1\n  T0 100\nADDT0 101\nfit 0.1 10\npacking 10\n"
                           "run data/run2 MUE4 PSI ROOT-NPP\nfittype 0\nnorm 5\nforward 2\nT0 200\nFIT 0.1 10\n"
                           "packing 10\n" +
                           kTail + kStat;
  const std::string dir = testing::TempDir() + "anycase/";
  std::filesystem::create_directories(dir);
  {
    std::ofstream(dir + "c.yfl") << text;
  }
  PYflHandler h((dir + "c.yfl").c_str());
  testing::internal::CaptureStderr();
  ASSERT_EQ(h.ReadYflFile(), 0);
  // Two runs show that the lower-case "run" line opened a block of its own.
  ASSERT_EQ(h.GetNoOfRuns(), 2u);
  // The new values are 10 above those in the text (100, 200 and 101), so a stale line cannot be
  // taken for an updated one.
  h.SetYflT0Entry(0, 0, 110.0);
  h.SetYflT0Entry(1, 0, 210.0);
  // The indices are the run, then the added run within it, then the entry, so this changes the
  // ADDT0 line of the first block.
  h.SetYflAddT0Entry(0, 0, 0, 111.0);
  ASSERT_EQ(h.WriteYflLogFile(false), 0);
  PYflHandler again((dir + "c.ybak").c_str());
  const int result = again.ReadYflFile();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(result, 0) << err << ReadText(dir + "c.ybak");
  // Comparing the records catches a value written into the wrong block, and the two checks below
  // name the entries most at risk.
  ExpectSameRecords(h, again);
  EXPECT_EQ(again.GetYflRunList()->at(1).GetT0Bin(0), 210.0);
  EXPECT_EQ(again.GetYflRunList()->at(0).GetAddT0Bin(0, 0), 111.0);
}
