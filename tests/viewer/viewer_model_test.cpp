// The viewer's data model without a display: box texts, data sets and
// their ranges, the difference, the range helpers, the ASCII export and the
// command line.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PAxisRange.h"
#include "PRunDataHandler.h"
#include "PXeloViewArgs.h"
#include "PXeloViewFourier.h"
#include "PXeloViewModel.h"
#include "PYflHandler.h"

namespace
{

// Fills a fit parameter record for the box text tests. Without the last two arguments the record
// has no positive error, so the callers' expectations rest on the step alone. With them, the step
// plays the negative error and is given with its minus sign, as in the sigma and nu rows further
// down.
PYflParamStructure Param(int no, const std::string& name, double value, double step, bool pos = false,
                         double posErr = 0.0)
{
  PYflParamStructure p;
  p.fNo = no;
  p.fName = name;
  p.fValue = value;
  p.fStep = step;
  p.fPosErrorPresent = pos;
  p.fPosError = posErr;
  return p;
}

// A fit description read from text.
class Yfl
{
public:
  // Writes the text to a file of its own and parses it straight away, so a test needs to look at
  // Status() before it uses runs or plots. Output of the parser is captured and dropped to keep
  // the test log readable. Each capture has to be ended here, because gtest allows one open
  // capture per stream and a later CaptureStderr() in the test would abort.
  explicit Yfl(const std::string& text)
  {
    // The counter separates several descriptions within one process, the process id separates test
    // binaries or shards that run at the same time in the same temporary folder.
    static int counter = 0;
    fPath =
        testing::TempDir() + "viewer_model_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".yfl";
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before the handler opens it; a named stream would still hold the text in its buffer
    // during ReadYflFile().
    std::ofstream(fPath) << text;
    fHandler = std::make_unique<PYflHandler>(fPath.c_str());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    fStatus = fHandler->ReadYflFile();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
  }
  // Runs before the members are destroyed, so fPath is still valid here. The file therefore exists
  // for the whole life of the object.
  ~Yfl() { std::filesystem::remove(fPath); }
  PYflHandler* operator->() { return fHandler.get(); }
  int Status() const { return fStatus; }
  // The index counts from 0 in file order, while a PLOT block numbers its runs from 1. BuildRuns()
  // converts between the two. There is no range check, which is one more reason to assert Status()
  // first.
  PYflRunBlock& Run(size_t i) { return (*fHandler->GetYflRunList())[i]; }
  PYflPlotStructure& Plot(size_t i) { return (*fHandler->GetYflPlotList())[i]; }

private:
  std::string fPath;
  std::unique_ptr<PYflHandler> fHandler;
  // Stays -1 until the parse has returned; the tests compare with 0 for success.
  int fStatus = -1;
};

// Processed data on a regular grid: value(t) with error 0.01, theory on a
// grid eight times finer.
PRunData Data(double start, double step, size_t n, double (*f)(double))
{
  PRunData d;
  d.SetDataTimeStart(start);
  d.SetDataTimeStep(step);
  // Times are computed as start + i * step instead of being summed up, so rounding does not build
  // up over the points. The conversion to double keeps the unsigned index out of the arithmetic
  // with a negative start.
  for (size_t i = 0; i < n; ++i) {
    d.AppendValue(f(start + double(i) * step));
    d.AppendErrorValue(0.01);
  }
  d.SetTheoryTimeStart(start);
  d.SetTheoryTimeStep(step / 8.0);
  // Eight times as many points at an eighth of the step let the theory cover the same span as the
  // data: 500 data points give 4000 theory points, which the bin count checks below rely on.
  for (size_t i = 0; i < 8 * n; ++i)
    d.AppendTheoryValue(f(start + double(i) * step / 8.0));
  return d;
}

// A plain function, because Data() takes a function pointer. The amplitude of 0.2 keeps the values
// well inside the fixed asymmetry window of -0.4 to 0.4.
double Cos(double t)
{
  return 0.2 * std::cos(t);
}

std::string AsymYfl(const std::string& plot, const std::string& runExtra = "", const std::string& global = "fit 0 9\n")
{
  return "title\nFITPARAMETER\n        1 alpha 1.0 0 none\n        2 asym 0.2 0.01 none\n"
         "\nTHEORY\nasymmetry 2\n\nGLOBAL\nfittype 2\n" +
         global + "\nRUN r1 VUQ KXN KXN-BIN\nalpha 1\nforward 1\nbackward 2\nt0 100 100\nfit 0.1 8\n" + runExtra +
         "\nRUN r2 VUQ KXN KXN-BIN\nalpha 1\nforward 1\nbackward 2\nt0 100 100\nfit 0.2 7\n" +
         "\nRUN r3 VUQ KXN KXN-BIN\nalpha 1\nforward 1\nbackward 2\nt0 100 100\n" + "\nCOMMANDS\nMIGRAD\n\nPLOT 2\n" +
         plot + "\n";
}

// What a pass over the runs of a plot leaves behind: one data set per run in plot order, the frame
// range after the last run and the collected warnings of all runs.
struct Built {
  std::vector<PXeloCanvasDataSet> sets;
  PXeloFrameRange frame;
  std::string warnings;
};

// Walks through the runs of the first PLOT block as the canvas would. The data vector goes by
// position in the plot, not by run number: with "runs 3 1" data[0] belongs to run 3. It must hold
// at least as many entries as the plot has runs, since the access is unchecked.
Built BuildRuns(Yfl& y, const std::vector<PRunData>& data, const PIntVector& colors = {},
                const PIntVector& markers = {})
{
  Built b;
  std::ostringstream warn;
  const PYflPlotStructure& plot = y.Plot(0);
  for (size_t p = 0; p < plot.fRuns.size(); ++p) {
    PXeloDataSetInput in;
    in.plotNo = unsigned(p);
    // The runs of a PLOT line count from 1, the run list from 0: "runs 3" leads to y.Run(2).
    in.runNo = unsigned(plot.fRuns[p] - 1);
    in.plotNumber = 0;
    in.plotType = plot.fPlotType;
    in.data = &data[p];
    in.plot = &plot;
    in.run = &y.Run(in.runNo);
    in.global = y->GetYflGlobal();
    in.markers = &markers;
    in.colors = &colors;
    // The same frame object goes into each call, so a run can widen what earlier runs have set. A
    // fresh frame per run would lose the union that the tests check.
    b.sets.push_back(BuildDataSet(in, b.frame, warn));
  }
  b.warnings = warn.str();
  return b;
}

} // namespace

//-----------------------------------------------------------------------------
// Box texts
//-----------------------------------------------------------------------------

TEST(ViewerTexts, NeededAccuracy)
{
  // One parameter and the number of decimals its value and error should be shown with.
  struct Case {
    PYflParamStructure p;
    unsigned int decimals;
  };
  // With an error, the place of its first significant digit plus one counts: 0.0012 has that digit
  // at the third decimal and gives 4, while 5.0 gives 1. The tiny step 1e-7 ends at 6 instead of
  // 8. With step 0 the digits of the value itself decide, so 0.125 needs 3 and 2.0 needs none.
  const Case cases[] = {
      {Param(1, "a", 0.1, 0.0012), 4},
      {Param(1, "a", 10.0, 5.0), 1},
      {Param(1, "a", 0.1, 1e-7), 6},
      {Param(1, "a", 1.5, 0.0), 1},
      {Param(1, "a", 2.0, 0.0), 0},
      {Param(1, "a", 0.125, 0.0), 3},
      {Param(1, "a", 1.0, -0.05, true, 0.0004), 5}, // max(2, 4) + 1
      {Param(1, "a", 1.0, -0.0012, true, 0.5), 4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetNeededAccuracy(c.p), c.decimals) << c.p.fValue << " " << c.p.fStep;
}

TEST(ViewerTexts, ParameterLines)
{
  // The rows are chosen for the column layout as well as for the numbers: the longest name,
  // lambda, sets the width of the name column, and one-digit and two-digit parameter numbers have
  // to line up.
  const PYflParamList params = {
      Param(1, "asym", 0.25, 0.01),
      Param(3, "lambda", 0.123456, 0.0012),
      Param(9, "fixed", 2.0, 0.0),
      Param(10, "sigma", 0.3467, -0.0030, true, 0.0032), // nearly symmetric: no "!!"
      Param(11, "nu", 1.35662, -0.05, true, 0.0004),     // very asymmetric
  };
  const auto lines = ParameterLines(params);
  // An assertion that ends the test, because the lines below index up to lines[4] without a check.
  ASSERT_EQ(lines.size(), 5u);
  // The step 0.0012 asks for four decimals, so 0.123456 is rounded to 0.1235 and the error is
  // written with the same number of digits.
  EXPECT_EQ(lines[1].text, "3  lambda  0.1235    0.0012");
  // A fixed parameter with a whole value still shows one decimal, although GetNeededAccuracy()
  // returns 0 for it.
  EXPECT_EQ(lines[2].text, "9  fixed   2.0       0.0");
  // numbers from 10 on are followed by one blank; the mean of the errors
  EXPECT_EQ(lines[3].text, "10 sigma   0.3467    0.0031");
  // The shown error is the mean of both magnitudes, (0.05 + 0.0004) / 2 = 0.0252, written with the
  // five decimals that the smaller error demands. The two exclamation marks tell the reader that
  // this mean hides a strong asymmetry; the sigma row with 0.0030 and 0.0032 has none.
  EXPECT_EQ(lines[4].text, "11 nu      1.35662   0.02520!!");
  EXPECT_DOUBLE_EQ(lines[0].x, 0.03);
  EXPECT_DOUBLE_EQ(lines[0].y, 0.98);
  EXPECT_DOUBLE_EQ(lines[4].y, 0.98 - 4 * 0.05);
  // more than 20 parameters: spacing 1/(n + 1)
  PYflParamList many;
  // With 24 lines the usual spacing of 0.05 would put the last one at 0.98 - 23 * 0.05 = -0.17,
  // below the box. At 1/25 = 0.04 it ends at 0.06.
  for (int i = 1; i <= 24; ++i)
    many.push_back(Param(i, "p" + std::to_string(i), 1.5, 0.1));
  const auto ml = ParameterLines(many);
  EXPECT_NEAR(ml[0].y - ml[1].y, 1.0 / 25.0, 1e-12);
}

TEST(ViewerTexts, TheoryLinesDropCommentsAndAppendFunctions)
{
  // The first entry is the block's own heading and does not appear in the result, which is why
  // five entries yield four lines. The comments in parentheses have blanks before them to show
  // that these are trimmed too.
  PYflLines theory = {{1, "THEORY"},
                      {2, "asymmetry  1          (comment)"},
                      {3, "simpleGss  2   (rate)"},
                      {4, "TFieldCos  map1 fun1(phase frequency)"},
                      {5, "+"}};
  // The heading is dropped here as well, so two function lines follow the four theory lines and
  // make six in all.
  PYflLines functions = {{10, "FUNCTIONS"}, {11, "fun1 = par3 * 2"}, {12, "fun2 = map1"}};
  const auto lines = TheoryLines(theory, functions);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].text, "asymmetry  1");
  EXPECT_EQ(lines[1].text, "simpleGss  2");
  // the character before "(" stays (the comment is cut at the parenthesis)
  EXPECT_EQ(lines[2].text, "TFieldCos  map1 fun1");
  EXPECT_EQ(lines[3].text, "+");
  // The first theory line sits one spacing below the top, at 0.93. The next three follow down to
  // 0.78, and the wider step of 0.10 that sets the functions apart puts them at 0.68 and 0.63.
  EXPECT_DOUBLE_EQ(lines[0].y, 0.98 - 0.05);
  EXPECT_EQ(lines[4].text, "fun1 = par3 * 2");
  EXPECT_NEAR(lines[4].y, lines[3].y - 0.10, 1e-12);
  EXPECT_NEAR(lines[5].y, lines[4].y - 0.05, 1e-12);
  // without FUNCTIONS entries nothing follows
  EXPECT_EQ(TheoryLines(theory, {{10, "FUNCTIONS"}}).size(), 4u);
}

TEST(ViewerTexts, InfoHeader)
{
  PYflStatisticStructure st;
  st.fDate = "2026-12-21, 10:00:00";
  st.fChisq = true;
  st.fMin = 12345.0;
  st.fNdf = 10;
  // The flag fChisq selects both names in the header, that of the minimum and that of the ratio.
  // The ratio is worked out from the two fields: 12345 / 10 = 1234.5.
  EXPECT_EQ(InfoHeader(st), "xelofit: 2026-12-21, 10:00:00, chisq = 12345 , NDF = 10 , chisq/NDF = 1234.5");
  st.fChisq = false;
  // Zero degrees of freedom must not reach the division; the ratio is then written as the word
  // "undefined" while the other entries stay as they are.
  st.fNdf = 0;
  EXPECT_EQ(InfoHeader(st), "xelofit: 2026-12-21, 10:00:00, maxLH = 12345 , NDF = 0 , maxLH/NDF = undefined");
  st.fChisq = true;
  st.fMin = 1.0;
  st.fNdf = 3;
  // A ratio without a finite decimal form shows how many digits are written: enough to read the
  // same double back, here sixteen threes.
  EXPECT_EQ(InfoHeader(st), "xelofit: 2026-12-21, 10:00:00, chisq = 1 , NDF = 3 , chisq/NDF = 0.3333333333333333");
  // the minimum as the STATISTIC block holds it, not its binary expansion
  st.fMin = 65875.2;
  st.fNdf = 62897;
  EXPECT_EQ(InfoHeader(st),
            "xelofit: 2026-12-21, 10:00:00, chisq = 65875.2 , NDF = 62897 , chisq/NDF = 1.0473504300682066");
}

TEST(ViewerTexts, InfoEntries)
{
  // Three run blocks for the three shapes of the first part of an entry: a single run with its own
  // fit type, an added run and a run without a fit type of its own.
  PYflRunBlock asym;
  asym.SetRunName("2345");
  asym.SetFitType(2);
  PYflRunBlock added;
  added.SetRunName("2346");
  // A second call adds a name instead of replacing the first. The entry shows "++" and the first
  // name; 2347 does not appear in the text.
  added.SetRunName("2347");
  added.SetFitType(0);
  PYflRunBlock global; // fit type from the GLOBAL block: no grouping part
  global.SetRunName("77");
  const PDoublePairVector one = {{10.0, 0.1}};
  const PDoublePairVector two = {{10.0, 0.1}, {12.5, 0.1}};
  const PDoublePairVector unknown = {{PXELO_UNDEFINED, 0.0}}; // a MUD run without temperature
  struct Case {
    PXeloRunInfo info;
    std::string text;
  };
  const Case cases[] = {
      {{&asym, "1", "2", &one, 100.0, 5.0, nullptr}, "2345,h:1/2,T=10.00K,B=100.00G,E=5.00keV,"},
      {{&added, "3-5", "", &two, 12000.0, 1500.0, "low-T"}, "++2346,h:3-5,T0=10.00K,T1=12.50K,B=1.20T,E=1.50MeV,low-T"},
      {{&global, "1", "2", nullptr, PXELO_UNDEFINED, PXELO_UNDEFINED, nullptr}, "77,T=??,B=??,E=??,"},
      {{&global, "1", "2", &unknown, 65500.0, PXELO_UNDEFINED, nullptr}, "77,T=??,B=6.55T,E=??,"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(InfoEntry(c.info), c.text);
}

// The three real MUD files in the title: the field and temperature of their
// texts in their units ("6.55T" is 6.55 T), unknown ones shown as such.
TEST(ViewerTexts, RealMudRunsInTheTitle)
{
  // This block has no fit type, so the entry starts with the name and goes straight on to the
  // temperature. The expected texts then depend on the header values of the files alone.
  PYflRunBlock block;
  block.SetRunName("run");
  const struct Case {
    const char* file;
    const char* text;
  } cases[] = {{"040071.msr", "run,T=232.90K,B=6.55T,E=??,"},
               {"045513.msr", "run,T=10.00K,B=10.00G,E=??,"},
               {"040003.msr", "run,T=??,B=??,E=??,"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Messages of the reader are swallowed during the read. The capture ends before the assertion,
    // so a failed read leaves no open capture for the next test.
    testing::internal::CaptureStderr();
    PRunDataHandler data(std::string(XELO_TEST_DATA_DIR) + "/mud/" + c.file, "mud");
    data.ReadData();
    testing::internal::GetCapturedStderr();
    // Has to come before GetRunData(), since the returned pointer is used without a null check.
    ASSERT_TRUE(data.IsAllDataAvailable());
    const PRawRunData* raw = data.GetRunData(0u);
    PXeloRunInfo info;
    info.run = &block;
    // The list of temperatures is handed over as a pointer, not as a copy. The handler is local to
    // the loop body and still alive when InfoEntry() reads through it.
    info.temperatures = raw->GetTemperature();
    info.field = raw->GetField();
    info.energy = raw->GetEnergy();
    EXPECT_EQ(InfoEntry(info), c.text);
  }
}

// Scaling is on by default and FALSE in upper or lower case switches it off. Another single word
// such as "yes" counts as on. The first valid command wins, and a command with no value or with
// two values is reported and otherwise ignored.
TEST(ViewerTexts, ScaleN0AndBkg)
{
  struct Case {
    std::vector<std::string> lines;
    bool scale;
    bool warned;
  };
  // The last row shows that the scan goes on after a valid command: FALSE decides, "a b" still
  // causes the warning, and the later TRUE changes nothing.
  const Case cases[] = {
      {{}, true, false},
      {{"MIGRAD"}, true, false},
      {{"SCALE_N0_BKG FALSE"}, false, false},
      {{"scale_n0_bkg false"}, false, false},
      {{"SCALE_N0_BKG yes"}, true, false},
      {{"SCALE_N0_BKG"}, true, true},
      {{"SCALE_N0_BKG FALSE", "SCALE_N0_BKG TRUE"}, false, false},
      {{"SCALE_N0_BKG FALSE", "SCALE_N0_BKG a b", "SCALE_N0_BKG TRUE"}, false, true},
  };
  for (const auto& c : cases) {
    // The texts are wrapped into numbered lines as the handler would deliver them. The number 1
    // for all of them is a filler; the checks below look at the text of the messages.
    PYflLines lines;
    for (const auto& l : c.lines)
      lines.push_back({1, l});
    std::ostringstream err;
    // The failure message needs the guard, because the first row has no lines and lines[0] would
    // be out of range there.
    EXPECT_EQ(IsScaleN0AndBkg(lines, err), c.scale) << (c.lines.empty() ? "" : c.lines[0]);
    // The text is matched letter by letter, so the wording of the message and this string have to
    // be changed together. The comparison with c.warned also checks that no warning appears for
    // the good rows.
    EXPECT_EQ(err.str().find("Found uncorrect 'SCALE_N0_BKG' command") != std::string::npos, c.warned);
    if (c.warned) {
      EXPECT_NE(err.str().find(">> Allowed commands: SCALE_N0_BKG TRUE | FALSE"), std::string::npos);
    }
  }
}

TEST(ViewerTexts, RRFLabel)
{
  // One default PLOT block without RRF settings. Together with the empty GLOBAL block it leads to
  // the result false, which means there is no label to draw.
  PYflPlotList plots(1);
  PYflGlobalBlock global;
  std::string label;
  EXPECT_FALSE(RRFLabel(plots, global, label));
  // Now the PLOT block still has no frequency, so both the frequency and the packing come from
  // GLOBAL.
  global.SetRRFFreq(13.554, "MHz");
  global.SetRRFPacking(20);
  ASSERT_TRUE(RRFLabel(plots, global, label));
  EXPECT_EQ(label, "RRF: #nu_{RRF} = 13.554 (MHz), RRF packing = 20");
  // the first PLOT block's own settings come first
  plots[0].fRRFFreq = 0.0125;
  // From here on the GLOBAL values 13.554 and 20 must no longer show up, since the frequency in
  // the PLOT block takes over together with its packing.
  plots[0].fRRFPacking = 5;
  struct Case {
    int unit;
    const char* text;
  };
  // The unit code selects the symbol as well as the unit: a frequency for 0 and 1, an angular
  // frequency for 2 and a field for 3 and 4. A code outside this set leaves the frequency part
  // empty, but the packing is still shown and the call still returns true.
  const Case cases[] = {
      {0, "RRF: #nu_{RRF} = 0.0125 (kHz), RRF packing = 5"},     {1, "RRF: #nu_{RRF} = 0.0125 (MHz), RRF packing = 5"},
      {2, "RRF: #omega_{RRF} = 0.0125 (Mc/s), RRF packing = 5"}, {3, "RRF: B_{RRF} = 0.0125 (G), RRF packing = 5"},
      {4, "RRF: B_{RRF} = 0.0125 (T), RRF packing = 5"},         {7, "RRF: , RRF packing = 5"}};
  for (const auto& c : cases) {
    plots[0].fRRFUnit = c.unit;
    ASSERT_TRUE(RRFLabel(plots, global, label));
    EXPECT_EQ(label, c.text);
  }
}

TEST(ViewerTexts, AxisTitlesAndGraphicsNames)
{
  // The "#mu" is the markup of ROOT text drawing and has to reach the canvas as it stands. Plot
  // type 2 has its time axis in microseconds, type 5 in seconds.
  EXPECT_EQ(TimeAxisTitle(2), "time (#mus)");
  EXPECT_EQ(TimeAxisTitle(5), "time (s)");
  struct Title {
    int type;
    bool lifetime, scale;
    const char* title;
  };
  const Title titles[] = {
      {0, true, true, "Asymmetry"},      {0, false, true, "N(t) per nsec"}, {0, false, false, "N(t) per bin"},
      {1, false, true, "RRF Asymmetry"}, {3, false, true, "RRF Asymmetry"}, {2, false, true, "Asymmetry"},
      {5, false, true, "Asymmetry"},     {4, false, true, "N(t) per bin"},  {8, false, true, "??"}};
  for (const auto& t : titles)
    EXPECT_EQ(DataAxisTitle(t.type, t.lifetime, t.scale), t.title) << t.type;

  struct Name {
    const char* in;
    int plot;
    bool fourier;
    const char* format;
    const char* out; // null: refused
  };
  // The plot number, the optional "_F" and the new format take the place of the extension inside
  // the name. The rows with folders called "x.yfl.d" or "a.ybak.d" guard against a search over the
  // whole path, which would cut the name at the folder.
  const Name names[] = {
      {"run3310.yfl", 0, false, "png", "run3310_0.png"},
      {"run3310.yfl", 0, true, "png", "run3310_0_F.png"},
      {"run3310.ybak", 2, false, "pdf", "run3310_2.pdf"},
      {"dir.yfl/a.ybak", 1, false, "svg", "dir.yfl/a_1.svg"}, // ".ybak" wins when present
      {"fit.yfl.old", 0, false, "eps", "fit_0.eps.old"},      // the rest of the name stays
      {"fit.txt", 0, false, "png", nullptr},
      {"x.yfl.d/tf.yfl", 0, false, "png", "x.yfl.d/tf_0.png"}, // the file name counts, not its folders
      {"x.yfl.d/tf", 0, false, "png", nullptr},
      {"a.ybak.d/b.yfl", 1, true, "svg", "a.ybak.d/b_1_F.svg"},
      {"fit.yfl.yfl", 0, false, "png", "fit.yfl_0.png"}, // the last ".yfl"
  };
  for (const auto& n : names) {
    std::string out;
    const bool ok = GraphicsFileName(n.in, n.plot, n.fourier, n.format, out);
    EXPECT_EQ(ok, n.out != nullptr) << n.in;
    // For a refused name the return value is all that is checked; the content of the output string
    // is left open.
    if (n.out != nullptr) {
      EXPECT_EQ(out, n.out);
    }
  }
}

//-----------------------------------------------------------------------------
// Data sets
//-----------------------------------------------------------------------------

TEST(ViewerDataSets, AsymmetryWithoutRangesUsesTheUnionAndFixedY)
{
  // Neither ranges nor fit ranges are given, so the frame has to come from the data. The two runs
  // have different starts, steps and lengths to make the union differ from each single run.
  Yfl y(AsymYfl("runs 1 2"));
  ASSERT_EQ(y.Status(), 0);
  const std::vector<PRunData> data = {Data(0.0, 0.01, 500, Cos), Data(0.5, 0.02, 600, Cos)};
  Built b = BuildRuns(y, data);
  ASSERT_EQ(b.sets.size(), 2u);
  const rootio::TH1F& d0 = *b.sets[0].data;
  EXPECT_EQ(d0.GetName(), "r1_DataRunNo0_0");
  EXPECT_EQ(b.sets[1].theory->GetName(), "r2_TheoRunNo1_0");
  EXPECT_EQ(d0.GetNbinsX(), 500);
  // A time point is the centre of its bin, so the axis begins half a step earlier: 0 - 0.01 / 2 =
  // -0.005.
  EXPECT_DOUBLE_EQ(d0.GetXaxis()->GetXmin(), -0.005);
  // The histogram stores floats. Values that went through it are compared with a tolerance of 1e-6
  // and not as exact doubles.
  EXPECT_NEAR(d0.GetBinContent(1), Cos(0.0), 1e-6);
  EXPECT_FLOAT_EQ(float(d0.GetBinError(500)), 0.01f);
  EXPECT_EQ(b.sets[0].theory->GetNbinsX(), 4000);
  // the frame: the union of both runs, y fixed to +-0.4
  EXPECT_TRUE(b.frame.xPresent);
  EXPECT_NEAR(b.frame.xmin, -0.005, 1e-12);
  // The second run ends later: its first bin starts at 0.5 - 0.01 = 0.49, and 600 bins of 0.02
  // lead to 12.49. The first run ends at 4.995. The lower bound comes from the first run, the
  // upper one from the second.
  EXPECT_NEAR(b.frame.xmax, 0.5 - 0.01 + 0.02 * 600, 1e-9);
  EXPECT_TRUE(b.frame.yPresent);
  EXPECT_DOUBLE_EQ(b.frame.ymin, -0.4);
  EXPECT_DOUBLE_EQ(b.frame.ymax, 0.4);
  EXPECT_TRUE(b.sets[1].dataRange->IsYRangePresent());
  EXPECT_TRUE(b.warnings.empty());
}

TEST(ViewerDataSets, SubRangesGiveEachRunItsWindow)
{
  // The pairs of sub_ranges follow the order of the runs line: run 3, listed first, gets 0 to 5
  // and run 1 gets 1 to 8. The swapped run numbers would reveal a lookup by run number.
  Yfl y(AsymYfl("runs 3 1\nsub_ranges 0 5 1 8"));
  ASSERT_EQ(y.Status(), 0);
  // 10 us in steps of 1/8 us (exact in binary, so the bin arithmetic is too)
  const std::vector<PRunData> data = {Data(0.0, 0.125, 80, Cos), Data(0.0, 0.125, 80, Cos)};
  Built b = BuildRuns(y, data);
  ASSERT_EQ(b.sets.size(), 2u);
  const PXeloCanvasPlotRange& r0 = *b.sets[0].dataRange;
  const PXeloCanvasPlotRange& r1 = *b.sets[1].dataRange;
  // The window is widened by half a step of 0.125 on both sides, so that the points at 0 and 5 are
  // bin centres: -0.0625 to 5.0625.
  EXPECT_DOUBLE_EQ(r0.GetXmin(), -0.0625);
  EXPECT_DOUBLE_EQ(r0.GetXmax(), 5.0625);
  EXPECT_DOUBLE_EQ(r1.GetXmin(), 0.9375);
  EXPECT_DOUBLE_EQ(r1.GetXmax(), 8.0625);
  // The window from 1 to 8 covers the indices 8 to 64, both included, which makes 57 bins. The
  // same follows from the edges: (8.0625 - 0.9375) / 0.125 = 57.
  EXPECT_EQ(b.sets[1].data->GetNbinsX(), 57);
  // the data of the second run start at its window (index 8)
  EXPECT_NEAR(b.sets[1].data->GetBinContent(1), Cos(1.0), 1e-6);
  // Bin 56 holds index 8 + 55 = 63, that is the time 63 * 0.125 = 7.875. Together with bin 1 it
  // shows that the offset holds across the window and not just at its start.
  EXPECT_NEAR(b.sets[1].data->GetBinContent(56), Cos(7.875), 1e-6);
  EXPECT_TRUE(b.warnings.empty()) << b.warnings;
  // The frame takes its lower bound from the first listed run and its upper bound from the second.
  EXPECT_DOUBLE_EQ(b.frame.xmin, -0.0625);
  EXPECT_DOUBLE_EQ(b.frame.xmax, 8.0625);
}

TEST(ViewerDataSets, FitRangesFallBackToGlobalAndBoundTheIndices)
{
  // RUN block 3 has no fit range: the GLOBAL one (from -0.5, before the data)
  Yfl y(AsymYfl("runs 3\nuse_fit_ranges", "", "fit -0.5 2.0\n"));
  ASSERT_EQ(y.Status(), 0);
  // Eight points from 0 to 0.875 with 64 theory points are much shorter than the wanted window
  // from -0.5 to 2.0, so that both ends run out of both vectors and all four warnings are due.
  const std::vector<PRunData> data = {Data(0.0, 0.125, 8, Cos)};
  Built b = BuildRuns(y, data);
  ASSERT_EQ(b.sets.size(), 1u);
  EXPECT_NE(b.warnings.find(">> PXeloCanvas::HandleDataSet(): **WARNING** found startBin data < 0 for "
                            "'use_fit_range', will set it to 0"),
            std::string::npos)
      << b.warnings;
  // The end index is 2.0 / 0.125 = 16 against eight data points. For the theory the step is 1/64,
  // hence 2.0 * 64 = 128 against 64 points.
  EXPECT_NE(b.warnings.find("found endBin data=16 >= data vector size=8 for 'use_fit_range',\n>> will set it to "
                            "data vector size"),
            std::string::npos)
      << b.warnings;
  EXPECT_NE(b.warnings.find("found startBin theory < 0"), std::string::npos);
  EXPECT_NE(b.warnings.find("found endBin theory=128 >= theory vector size=64"), std::string::npos);
  // filled from index 0
  EXPECT_NEAR(b.sets[0].data->GetBinContent(1), Cos(0.0), 1e-6);
  // The axis keeps the window that was asked for, even though the indices are bounded: it starts
  // at -0.5 - 0.0625 = -0.5625 and has 16 + 4 + 1 = 21 bins.
  EXPECT_DOUBLE_EQ(b.sets[0].dataRange->GetXmin(), -0.5625);
  EXPECT_EQ(b.sets[0].data->GetNbinsX(), 21);
  // the canvas y range is not touched by use_fit_ranges, the run's is
  EXPECT_FALSE(b.frame.yPresent);
  EXPECT_TRUE(b.sets[0].dataRange->IsYRangePresent());
}

TEST(ViewerDataSets, LifetimeCorrectedSingleHistogram)
{
  // A single histogram fit with norm and background taken from the parameters 2 and 3 and with
  // lifetimecorrection set. The text ends inside the PLOT block, so that a test can append another
  // plot line. The corrected spectrum is an asymmetry and should get the same fixed y window as
  // one.
  const std::string base = "title\nFITPARAMETER\n        1 asym 0.2 0.01 none\n        2 n0 100 1 none\n"
                           "        3 bkg 1 0.1 none\n\nTHEORY\nasymmetry 1\n\nGLOBAL\nfittype 0\n"
                           "\nRUN r1 VUQ KXN KXN-BIN\nnorm 2\nbackgr.fit 3\nlifetimecorrection\nforward 1\nt0 100\n"
                           "fit 0.1 5\n\nCOMMANDS\nMIGRAD\n\nPLOT 0\nruns 1\n";
  const std::vector<PRunData> data = {Data(0.0, 0.01, 100, Cos)};
  {
    Yfl y(base);
    ASSERT_EQ(y.Status(), 0);
    // Checked first, because without this flag the y range expectations below would be about an
    // ordinary histogram.
    ASSERT_TRUE(y.Run(0).IsLifetimeCorrected());
    Built b = BuildRuns(y, data);
    EXPECT_TRUE(b.frame.yPresent);
    EXPECT_DOUBLE_EQ(b.frame.ymax, 0.4);
  }
  {
    // A second description in its own scope. With use_fit_ranges the fixed window goes to the
    // range of the run, and the frame stays without a y range.
    Yfl y(base + "use_fit_ranges\n");
    ASSERT_EQ(y.Status(), 0);
    Built b = BuildRuns(y, data);
    EXPECT_FALSE(b.frame.yPresent);
    ASSERT_TRUE(b.sets[0].dataRange->IsYRangePresent());
    EXPECT_DOUBLE_EQ(b.sets[0].dataRange->GetYmin(), -0.4);
  }
}

TEST(ViewerDataSets, OneRangeWithYPairAndColours)
{
  // Four numbers after range mean an x pair followed by a y pair, and both go to the frame as
  // given, without the half bin margin of sub_ranges.
  Yfl y(AsymYfl("runs 1 2 3\nrange 0.5 4 -0.3 0.25"));
  ASSERT_EQ(y.Status(), 0);
  const std::vector<PRunData> data = {Data(0.0, 0.01, 500, Cos), Data(0.0, 0.01, 500, Cos), Data(0.0, 0.01, 500, Cos)};
  // BuildRuns() takes the colours first and then the markers: colour 4, marker 21. Each list has
  // one entry for three runs, so the second and third run fall back to generated styles.
  Built b = BuildRuns(y, data, {4}, {21});
  EXPECT_DOUBLE_EQ(b.frame.xmin, 0.5);
  EXPECT_DOUBLE_EQ(b.frame.xmax, 4.0);
  EXPECT_DOUBLE_EQ(b.frame.ymin, -0.3);
  EXPECT_DOUBLE_EQ(b.frame.ymax, 0.25);
  // a single range does not change the binning
  EXPECT_EQ(b.sets[0].data->GetNbinsX(), 500);
  // the first run from the lists; the others random but the same each time
  EXPECT_EQ(b.sets[0].data->fMarkerColor, 4);
  EXPECT_EQ(b.sets[0].data->fMarkerStyle, 21);
  EXPECT_EQ(b.sets[0].theory->fLineColor, 4);
  // RunStyle() takes the markers before the colours, the other way round than BuildRuns(). For
  // index 1 both lists are too short, so their content plays no part, as the call with empty lists
  // confirms below.
  const PXeloRunStyle s1 = RunStyle(1, {21}, {4});
  EXPECT_EQ(b.sets[1].data->fMarkerColor, s1.color);
  EXPECT_EQ(b.sets[1].theory->fLineColor, s1.color);
  // Generated markers have to stay within the styles 20 to 29.
  EXPECT_GE(s1.marker, 20);
  EXPECT_LE(s1.marker, 29);
  // The generated colour depends on the run index alone. Data, theory and later redraws therefore
  // agree without the colour being stored anywhere, and runs 1 and 2 can still be told apart.
  EXPECT_EQ(RunStyle(1, {}, {}).color, s1.color);
  EXPECT_EQ(RunStyle(2, {}, {}).color, b.sets[2].data->fMarkerColor);
  EXPECT_NE(RunStyle(1, {}, {}).color, RunStyle(2, {}, {}).color);
}

TEST(ViewerDataSets, XYDataRanges)
{
  // The text ends after the runs line, so the loop can append nothing or a range line to the same
  // PLOT block.
  const std::string yfl = "xy\nFITPARAMETER\n        1 a 1 0.1 none\n\nTHEORY\nasymmetry 1\n\nGLOBAL\nfittype 8\n"
                          "\nRUN xy1 VUQ KXN ASCII\nxy-data 1 2\nfit 0 500\n"
                          "\nRUN xy2 VUQ KXN ASCII\nxy-data 1 2\nfit 0 500\n\nCOMMANDS\nMIGRAD\n\nPLOT 8\nruns 1 2\n";
  // Makes points with evenly spaced x and falling y; the theory lies exactly on the data. The
  // first run goes from x = 10 to 400 and from y = 2.0 down to 1.61, the second from 0 to 180 and
  // down to 1.91.
  auto xy = [](double x0, double dx, int n) {
    PRunData d;
    for (int i = 0; i < n; ++i) {
      d.AppendXValue(x0 + i * dx);
      d.AppendValue(2.0 - 0.01 * i);
      d.AppendErrorValue(0.05);
      d.AppendXTheoryValue(x0 + i * dx);
      d.AppendTheoryValue(2.0 - 0.01 * i);
    }
    return d;
  };
  const std::vector<PRunData> data = {xy(10.0, 10.0, 40), xy(0.0, 20.0, 10)};
  for (const char* plot : {"", "range 0 500\n"}) {
    Yfl y(yfl + plot);
    ASSERT_EQ(y.Status(), 0);
    // Declared inside the loop, because the frame grows from run to run. A frame left over from
    // the pass without a range would spoil the second pass.
    PXeloFrameRange frame;
    std::vector<PXeloCanvasNonXeloDataSet> sets;
    PIntVector none;
    for (unsigned int p = 0; p < 2; ++p) {
      PXeloDataSetInput in;
      in.plotNo = p;
      in.runNo = p;
      in.plotType = 8;
      in.data = &data[p];
      in.plot = &y.Plot(0);
      in.run = &y.Run(p);
      in.global = y->GetYflGlobal();
      in.markers = &none;
      in.colors = &none;
      sets.push_back(BuildNonXeloDataSet(in, frame));
    }
    ASSERT_EQ(sets[0].data->GetN(), 40);
    EXPECT_DOUBLE_EQ(sets[0].data->GetEY()[3], 0.05);
    // The data carry no x errors, so the graph has to be given zeros and not a bin width.
    EXPECT_DOUBLE_EQ(sets[0].data->GetEX()[3], 0.0);
    const PXeloCanvasPlotRange& r = *sets[0].dataRange;
    if (std::string(plot).empty()) {
      // Without a range the window is the span of the data plus 2.5 percent of it on both sides:
      // the span is 390, the margin 9.75, so the window is 0.25 to 409.75.
      EXPECT_NEAR(r.GetXmin(), 10.0 - 0.025 * 390.0, 1e-9);
      EXPECT_NEAR(r.GetXmax(), 400.0 + 0.025 * 390.0, 1e-9);
    } else {
      EXPECT_DOUBLE_EQ(r.GetXmin(), 0.0);
      EXPECT_DOUBLE_EQ(r.GetXmax(), 500.0);
    }
    // the y range stays the data's (with its margin) when only x is given
    EXPECT_NEAR(r.GetYmin(), 1.61 - 0.025 * 0.39, 1e-9);
    EXPECT_NEAR(r.GetYmax(), 2.0 + 0.025 * 0.39, 1e-9);
    // the frame: union of both runs
    EXPECT_TRUE(frame.xPresent && frame.yPresent);
    // The second run starts at 0 and pulls the frame further to the left than the first. Its y
    // span is smaller, so the upper y bound still comes from the first run.
    EXPECT_LE(frame.xmin, r.GetXmin());
    EXPECT_NEAR(frame.ymax, 2.0 + 0.025 * 0.39, 1e-9);
  }
}

//-----------------------------------------------------------------------------
// Difference, extremes, interpolation
//-----------------------------------------------------------------------------

TEST(ViewerDifference, EveryBinIncludingTheLastTwo)
{
  PXeloCanvasDataList list(1);
  // Data and theory cover the same axis with 10 and 100 bins. The theory bin for a data bin has to
  // be found through the x value; equal bin numbers mean different times.
  list[0].data = std::make_shared<rootio::TH1F>("d", "d", 10, 0.0, 10.0);
  list[0].theory = std::make_shared<rootio::TH1F>("t", "t", 100, 0.0, 10.0);
  for (int i = 1; i <= 10; ++i) {
    list[0].data->SetBinContent(i, 1.0 + i);
    list[0].data->SetBinError(i, 0.1 * i);
  }
  for (int i = 1; i <= 100; ++i)
    list[0].theory->SetBinContent(i, 0.01 * i);
  list[0].data->fMarkerStyle = 24;
  list[0].data->fMarkerColor = 3;
  BuildDifference(list);
  const rootio::TH1F& diff = *list[0].diff;
  EXPECT_EQ(diff.GetName(), "d_diff");
  ASSERT_EQ(diff.GetNbinsX(), 10);
  EXPECT_EQ(diff.fMarkerStyle, 24);
  EXPECT_EQ(diff.fMarkerColor, 3);
  for (int j = 1; j <= 10; ++j) {
    // the theory bin that holds the centre j - 0.5, not interpolated
    const int tb = list[0].theory->GetXaxis()->FindBin(j - 0.5);
    EXPECT_NEAR(diff.GetBinContent(j), 1.0 + j - 0.01 * tb, 1e-6) << j;
    // The error is that of the data unchanged; the theory adds nothing to it.
    EXPECT_NEAR(diff.GetBinError(j), 0.1 * j, 1e-6);
  }
  // built once: a second call keeps it
  const rootio::TH1F* first = list[0].diff.get();
  BuildDifference(list);
  EXPECT_EQ(list[0].diff.get(), first);
}

TEST(ViewerDifference, GraphsUseTheNextTheoryPointAndTheLastBeyond)
{
  auto theory = std::make_shared<rootio::TGraphErrors>(std::vector<double>{1, 2, 3}, std::vector<double>{10, 20, 30},
                                                       std::vector<double>{0, 0, 0}, std::vector<double>{0, 0, 0});
  // For a graph the result is the index of the first theory point whose x is not below the given
  // one: 2.0 hits index 1, 2.5 goes on to index 2. Beyond the last point it equals the number of
  // points, so a caller must bound it before using it as an index.
  EXPECT_EQ(FindBin(0.5, theory.get()), 0);
  EXPECT_EQ(FindBin(2.0, theory.get()), 1);
  EXPECT_EQ(FindBin(2.5, theory.get()), 2);
  EXPECT_EQ(FindBin(9.0, theory.get()), 3);
  rootio::TGraphErrors empty;
  EXPECT_EQ(FindBin(1.0, &empty), 0);
  // The theory is not interpolated: at 2.5 the point at x = 3 counts and 35 - 30 = 5. For 9.0 the
  // index is pulled back to the last point, which gives the same 5.
  EXPECT_DOUBLE_EQ(CalculateDiff(2.5, 35.0, theory.get()), 5.0);
  EXPECT_DOUBLE_EQ(CalculateDiff(9.0, 35.0, theory.get()), 5.0); // the last point, not beyond it
  // An empty theory has no last point to fall back on. The exact result is left open as long as it
  // is a finite number that can be drawn.
  EXPECT_TRUE(std::isfinite(CalculateDiff(1.0, 1.0, &empty)));

  PXeloCanvasNonXeloDataList list(1);
  // The x values 1 and 4 cover an exact hit, 11 - 10 = 1, and a point to the right of the theory,
  // 33 - 30 = 3.
  list[0].data = std::make_shared<rootio::TGraphErrors>(std::vector<double>{1, 4}, std::vector<double>{11, 33},
                                                        std::vector<double>{0, 0}, std::vector<double>{0.5, 0.7});
  list[0].theory = theory;
  BuildDifference(list);
  ASSERT_EQ(list[0].diff->GetN(), 2);
  EXPECT_DOUBLE_EQ(list[0].diff->GetY()[0], 1.0);
  EXPECT_DOUBLE_EQ(list[0].diff->GetY()[1], 3.0);
  EXPECT_DOUBLE_EQ(list[0].diff->GetEY()[1], 0.7);
}

TEST(ViewerExtremes, HistogramAndGraphWindows)
{
  rootio::TH1F h("h", "h", 10, 0.0, 10.0);
  // The highest value is in the last bin and the lowest in the middle, so that a loop that stops
  // one bin early or looks just at the ends gives a wrong extreme.
  for (int i = 1; i <= 10; ++i)
    h.SetBinContent(i, i == 10 ? 50.0 : double(i));
  h.SetBinContent(4, -3.0);
  EXPECT_DOUBLE_EQ(GetMaximum(&h), 50.0);
  EXPECT_DOUBLE_EQ(GetMinimum(&h), -3.0);
  // a window beyond the histogram reaches up to and including the last bin
  EXPECT_DOUBLE_EQ(GetMaximum(&h, 5.5, 20.0), 50.0);
  // Both ends of the window count with their whole bin: 0.5 to 2.5 covers bins 1 to 3, hence 3. In
  // the next check 4.5 to 7.0 starts at bin 5, which leaves the -3 in bin 4 outside.
  EXPECT_DOUBLE_EQ(GetMaximum(&h, 0.5, 2.5), 3.0);
  EXPECT_DOUBLE_EQ(GetMinimum(&h, 4.5, 7.0), 5.0);
  // The cast picks the histogram version, since a bare nullptr would fit the graph version as
  // well. A missing histogram counts as 0.
  EXPECT_DOUBLE_EQ(GetMaximum(static_cast<rootio::TH1F*>(nullptr)), 0.0);

  // The largest value belongs to the first point, where it can show whether that point takes part
  // in the search although the window excludes it.
  rootio::TGraphErrors g(std::vector<double>{0, 1, 2, 3}, std::vector<double>{9, 1, 5, 2}, std::vector<double>(4, 0.0),
                         std::vector<double>(4, 0.0));
  EXPECT_DOUBLE_EQ(GetMaximum(&g), 9.0);
  // the search starts with the first point even when it lies outside
  EXPECT_DOUBLE_EQ(GetMaximum(&g, 1.0, 3.0), 9.0);
  EXPECT_DOUBLE_EQ(GetMinimum(&g, 2.0, 3.0), 2.0);
  rootio::TGraphErrors empty;
  EXPECT_DOUBLE_EQ(GetMinimum(&empty), 0.0);

  // the automatic range: over all objects inside the window, widened by 5 %
  rootio::TH1F h2("h2", "h2", 10, 0.0, 10.0);
  h2.SetBinContent(2, 20.0);
  double ymin = 0.0, ymax = 0.0;
  // The lowest value, -3, comes from h and the highest, 20, from h2. The span of 23 gives a margin
  // of 1.15 and a range from -4.15 to 21.15.
  ASSERT_TRUE(AutoYRange(std::vector<const rootio::TH1F*>{&h, &h2}, 0.5, 7.0, ymin, ymax));
  EXPECT_DOUBLE_EQ(ymin, -3.0 - 0.05 * 23.0);
  EXPECT_DOUBLE_EQ(ymax, 20.0 + 0.05 * 23.0);
  // With no objects there is nothing to take a range from, and the result false tells the caller
  // so.
  EXPECT_FALSE(AutoYRange(std::vector<const rootio::TH1F*>{}, 0.0, 1.0, ymin, ymax));
  ASSERT_TRUE(AutoYRange(std::vector<const rootio::TGraphErrors*>{&g}, 1.0, 3.0, ymin, ymax));
  EXPECT_DOUBLE_EQ(ymax, 9.0 + 0.05 * 8.0);

  rootio::TH1F lin("l", "l", 4, 0.0, 4.0);
  for (int i = 1; i <= 4; ++i)
    lin.SetBinContent(i, 10.0 * i);
  EXPECT_DOUBLE_EQ(GetInterpolatedValue(&lin, 1.0), 15.0); // between centres 0.5 and 1.5
  // The centres are 0.5, 1.5, 2.5 and 3.5. The value 2.75 lies a quarter of the way from 30 to 40,
  // hence 32.5. Outside the axis the result is 0 and not a continued line.
  EXPECT_DOUBLE_EQ(GetInterpolatedValue(&lin, 2.75), 32.5);
  EXPECT_DOUBLE_EQ(GetInterpolatedValue(&lin, -1.0), 0.0);
  EXPECT_DOUBLE_EQ(GetInterpolatedValue(&lin, 9.0), 0.0);
}

TEST(ViewerRange, PlotRangeSwapsReversedPairs)
{
  PXeloCanvasPlotRange r;
  EXPECT_FALSE(r.IsXRangePresent());
  testing::internal::CaptureStderr();
  // Both setters get their pair in reversed order. They repair it and say so on the error stream,
  // so after either call the minimum is not above the maximum.
  r.SetXRange(5.0, 1.0);
  r.SetYRange(0.4, -0.4);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_DOUBLE_EQ(r.GetXmin(), 1.0);
  EXPECT_DOUBLE_EQ(r.GetYmax(), 0.4);
  EXPECT_NE(err.find(">> PXeloCanvasPlotRange::SetXRange(): **WARNING** xmin > xmax, will swap them."),
            std::string::npos);
  EXPECT_NE(err.find(">> PXeloCanvasPlotRange::SetYRange(): **WARNING** ymin > ymax, will swap them."),
            std::string::npos);
}

TEST(ViewerRange, AxisRangeInBins)
{
  rootio::TAxis a(100, 0.0, 10.0);
  EXPECT_EQ(drawseam::GetFirst(a), 1);
  EXPECT_EQ(drawseam::GetLast(a), 100);
  // The bins are 0.1 wide. 2.05 lies inside bin 21, which is shown as a whole, so ShownRange()
  // reports 2.0 and not 2.05.
  drawseam::SetRangeUser(a, 2.05, 5.0);
  EXPECT_EQ(drawseam::GetFirst(a), 21);
  EXPECT_EQ(drawseam::GetLast(a), 50); // 5.0 is the low edge of bin 51
  double lo, hi;
  drawseam::ShownRange(a, lo, hi);
  EXPECT_NEAR(lo, 2.0, 1e-12);
  EXPECT_NEAR(hi, 5.0, 1e-12);
  // An axis without a range is marked by 0 in both fields. GetFirst() and GetLast() turn that into
  // 1 and the number of bins, as the first two checks show, so code that reads the fields directly
  // has to treat 0 as a special case.
  drawseam::SetRangeUser(a, -5.0, 50.0); // the whole axis: no range
  EXPECT_EQ(a.fFirst, 0);
  EXPECT_EQ(a.fLast, 0);
}

//-----------------------------------------------------------------------------
// ASCII export
//-----------------------------------------------------------------------------

namespace
{

// Makes a run with the data view filled and no difference or spectra. Data and theory share the
// axis from 0 to nData but may have different bin counts, which the export has to line up row by
// row. The offset tells the runs apart in the output.
PXeloCanvasDataSet ExportRun(int nData, int nTheory, double offset)
{
  PXeloCanvasDataSet s;
  s.data = std::make_shared<rootio::TH1F>("d", "d", nData, 0.0, double(nData));
  s.theory = std::make_shared<rootio::TH1F>("t", "t", nTheory, 0.0, double(nData));
  for (int i = 1; i <= nData; ++i) {
    s.data->SetBinContent(i, offset + i);
    s.data->SetBinError(i, 0.5);
  }
  for (int i = 1; i <= nTheory; ++i)
    s.theory->SetBinContent(i, offset + 0.123456789 * i);
  return s;
}

// The line break at the end of a text adds no empty entry, so the size is the header plus the
// rows.
std::vector<std::string> Lines(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l))
    lines.push_back(l);
  return lines;
}

} // namespace

TEST(ViewerExport, DataViewOfTwoRuns)
{
  // The first run has four theory points for three data points. The longest column sets the number
  // of rows, so the other columns have to be padded in the fourth one.
  PXeloCanvasDataList list = {ExportRun(3, 4, 0.0), ExportRun(3, 3, 100.0)};
  rootio::TAxis frame(2000, 0.0, 3.0);
  PXeloExportState st;
  st.plotType = 2;
  st.data = &list;
  st.frameAxis = &frame;
  const auto lines = Lines(ExportText(st));
  // One header and four rows, from the four theory points of the first run.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "% xData0 , data0, errData0, xTheory0 , theory0, xData1 , data1, errData1, xTheory1 , theory1");
  // nine digits, the last bin included, the last group without its error
  EXPECT_EQ(lines[1], "0.5, 1, 0.5, 0.375, 0.123456791, 0.5, 101, 0.5, 0.5, 100.123459");
  EXPECT_EQ(lines[3], "2.5, 3, 0.5, 1.875, 0.370370358, 2.5, 103, 0.5, 2.5, 100.370369");
  // the theory has more points than the data: the data group is empty there
  EXPECT_EQ(lines[4], " , , , 2.625, 0.493827164,  , , ,  , ");
}

TEST(ViewerExport, DifferenceViewZoomedWindow)
{
  PXeloCanvasDataList list = {ExportRun(4, 4, 0.0), ExportRun(4, 4, 10.0)};
  for (auto& s : list) {
    // The difference is a copy of the data, so the expected numbers can be read off from
    // ExportRun().
    s.diff = std::make_shared<rootio::TH1F>(*s.data);
  }
  rootio::TAxis frame(8, 0.0, 4.0);
  drawseam::SetRangeUser(frame, 1.0, 3.0); // shows bins 3..6: centres 1.25 .. 2.75
  PXeloExportState st;
  st.plotType = 0;
  st.difference = true;
  st.data = &list;
  st.frameAxis = &frame;
  const auto lines = Lines(ExportText(st));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "% x0 , diff0, errDiff0, x1 , diff1, errDiff1");
  // Of the centres 0.5, 1.5, 2.5 and 3.5 just the two in the middle lie in the shown window. The
  // numbering in the file starts with the first point inside it.
  EXPECT_EQ(lines[1], "1.5, 2, 0.5, 1.5, 12, 0.5");
  EXPECT_EQ(lines[2], "2.5, 3, 0.5, 2.5, 13, 0.5");
}

TEST(ViewerExport, FourierPowerDifferenceAndEmptyViews)
{
  PXeloCanvasDataList list(1);
  // The record holds this one spectrum and nothing else, and the state has no frame axis. The
  // export must cope with empty slots and take its window from the spectrum.
  list[0].diffFourierPwr = std::make_shared<rootio::TH1F>("p", "p", 2, 0.0, 2.0);
  list[0].diffFourierPwr->SetBinContent(1, 3.0);
  list[0].diffFourierPwr->SetBinContent(2, 4.0);
  PXeloExportState st;
  st.plotType = 2;
  st.view = PV_FOURIER_PWR;
  st.difference = true;
  st.data = &list;
  EXPECT_EQ(ExportText(st), "% freq0, F_diffPwr0\n0.5, 3, \n1.5, 4, \n");
  // nothing drawn: the bare header without a line break
  st.view = PV_FOURIER_REAL;
  EXPECT_EQ(ExportText(st), "% ");
  // the phase-optimised view with the difference: nothing at all
  st.view = PV_FOURIER_PHASE_OPT_REAL;
  EXPECT_EQ(ExportText(st), "");
  // the averaged data view: two fixed header lines
  PXeloCanvasDataSet avg = ExportRun(1, 1, 0.0);
  st.view = PV_DATA;
  st.difference = false;
  st.averaged = true;
  // In the averaged view the values come from this record; the list set above is left in place and
  // must not show up in the text.
  st.average = &avg;
  EXPECT_EQ(ExportText(st), "% from averaged view\n% xData, data, errData, xTheory, theory\n0.5, 1, 0.5, 0.5, "
                            "0.123456791\n");
}

TEST(ViewerExport, XYDifferenceUsesTheDifferenceZoom)
{
  PXeloCanvasNonXeloDataList list(1);
  list[0].diff =
      std::make_shared<rootio::TGraphErrors>(std::vector<double>{1, 2, 3, 4}, std::vector<double>{1, 2, 3, 4},
                                             std::vector<double>(4, 0.0), std::vector<double>(4, 0.1));
  rootio::TAxis diffAxis(100, 0.0, 10.0);
  // The zoom belongs to the axis of the difference, and no data axis is set. The points at 1 and 4
  // fall outside.
  drawseam::SetRangeUser(diffAxis, 1.5, 3.5);
  PXeloExportState st;
  st.plotType = 8;
  st.difference = true;
  st.nonXelo = &list;
  st.multiDiffAxis = &diffAxis;
  EXPECT_EQ(ExportText(st), "% x0 , diff0, errDiff0\n2, 2, 0.1\n3, 3, 0.1\n");
}

namespace
{

// A record whose eighteen slots all hold something: the data-like slots
// (data, diff and their spectra) 2 bins over 0 .. 2 with offset + 10 slot + b
// and errors 0.5, the theory slots 3 bins over 0.6 .. 1.5 with offset +
// 10 slot + 0.5 j.
PXeloCanvasDataSet EverySlot(double offset)
{
  // The value names its origin, which makes the expected texts below checkable by eye: 131 is slot
  // 13, bin 1, and 331 the same slot of a run with offset 200. The theory bins are 0.3 wide with
  // centres 0.75, 1.05 and 1.35, so theory and data points can be told apart by x alone.
  PXeloCanvasDataSet s;
  for (int slot = 0; slot < kNoOfSlots; ++slot) {
    const bool theory = slot >= kSlotTheory && slot < kSlotDiff;
    const int n = theory ? 3 : 2;
    auto h = std::make_shared<rootio::TH1F>("h", "h", n, theory ? 0.6 : 0.0, theory ? 1.5 : 2.0);
    for (int b = 1; b <= n; ++b) {
      h->SetBinContent(b, offset + 10.0 * slot + (theory ? 0.5 * b : double(b)));
      h->SetBinError(b, 0.5);
    }
    // Slot() gives access to the member behind the number, so the assignment fills the record
    // itself.
    Slot(s, slot) = h;
  }
  return s;
}

// The y errors are all the same and the x errors zero. Both are sized after x, so y has to have
// the same length.
PGraph Graph(std::vector<double> x, std::vector<double> y, double ey)
{
  const size_t n = x.size();
  return std::make_shared<rootio::TGraphErrors>(x, y, std::vector<double>(n, 0.0), std::vector<double>(n, ey));
}

} // namespace

// Every view code with the difference flag off and on, averaged or not, of
// histogram runs and of x/y data: the exact headers, separators and digits.
TEST(ViewerExport, EveryViewAndFlag)
{
  PXeloCanvasDataList one = {EverySlot(0.0)};
  PXeloCanvasDataList two = {EverySlot(0.0), EverySlot(200.0)};
  // The copy shares the histograms with the original, but the pointers are its own. Resetting one
  // here leaves the record in two complete.
  PXeloCanvasDataList gap = two; // run 0 without its theory
  gap[0].theory.reset();
  PXeloCanvasDataSet average = EverySlot(500.0);
  PXeloCanvasNonXeloDataList xy(1);
  // These graphs repeat the points of slots 0, 6 and 12 of EverySlot(0.0), so the x/y cases expect
  // the same text as the histogram run.
  xy[0].data = Graph({0.5, 1.5}, {1.0, 2.0}, 0.5);
  xy[0].theory = Graph({0.75, 1.05, 1.35}, {60.5, 61.0, 61.5}, 0.0);
  xy[0].diff = Graph({0.5, 1.5}, {121.0, 122.0}, 0.5);
  // With no range set the axis shows all of 0 to 2, so no point of any case is cut off.
  const rootio::TAxis frame(4, 0.0, 2.0);

  struct Case {
    int plotType;
    int view;
    bool difference;
    bool averaged;
    const PXeloCanvasDataList* data;
    const char* text;
  };
  // The codes run from 1 for the data view over real, imaginary, both together, power and phase to
  // 7 for the phase-optimised view. Theory columns have three points and data columns two, which
  // is why the views with theory end in a padded row while the difference views have two rows.
  const Case cases[] = {
      // one run
      {2, 1, false, false, &one,
       "% xData0 , data0, errData0, xTheory0 , theory0\n0.5, 1, 0.5, 0.75, 60.5\n1.5, 2, 0.5, 1.05, 61\n"
       " , , , 1.35, 61.5\n"},
      {2, 1, true, false, &one, "% x0 , diff0, errDiff0\n0.5, 121, 0.5\n1.5, 122, 0.5\n"},
      {2, 2, false, false, &one,
       "% freq0, F_Re0, freqTheo0, F_theoRe0\n0.5, 11, 0.75, 70.5\n1.5, 12, 1.05, 71\n , , 1.35, 71.5\n"},
      {2, 2, true, false, &one, "% freq0, F_diffRe0\n0.5, 131, \n1.5, 132, \n"},
      {2, 3, false, false, &one,
       "% freq0, F_Im0, freqTheo0, F_theoIm0\n0.5, 21, 0.75, 80.5\n1.5, 22, 1.05, 81\n , , 1.35, 81.5\n"},
      {2, 3, true, false, &one, "% freq0, F_diffIm0\n0.5, 141, \n1.5, 142, \n"},
      {2, 4, false, false, &one,
       "% freq0, F_Re0, freqTheo0, F_theoRe0, freq0, F_Im0, freqTheo0, F_theoIm0\n"
       "0.5, 11, 0.75, 70.5, 0.5, 21, 0.75, 80.5\n1.5, 12, 1.05, 71, 1.5, 22, 1.05, 81\n"
       " , , 1.35, 71.5,  , , 1.35, 81.5\n"},
      {2, 4, true, false, &one, "% freq0, F_diffRe0, freq0, F_diffIm0\n0.5, 131, 0.5, 141, \n1.5, 132, 1.5, 142, \n"},
      {2, 5, false, false, &one,
       "% freq0, F_Pwr0, freqTheo0, F_theoPwr0\n0.5, 31, 0.75, 90.5\n1.5, 32, 1.05, 91\n , , 1.35, 91.5\n"},
      {2, 5, true, false, &one, "% freq0, F_diffPwr0\n0.5, 151, \n1.5, 152, \n"},
      {2, 6, false, false, &one,
       "% freq0, F_Phase0, freqTheo0, F_theoPhase0\n0.5, 41, 0.75, 100.5\n1.5, 42, 1.05, 101\n , , 1.35, 101.5\n"},
      {2, 6, true, false, &one, "% freq0, F_diffPhase0\n0.5, 161, \n1.5, 162, \n"},
      {2, 7, false, false, &one, "0.5, 51, 0.75, 110.5\n1.5, 52, 1.05, 111\n , , 1.35, 111.5\n"},
      {2, 7, true, false, &one, ""},
      // averaged: two fixed lines, the average record's values
      {0, 1, false, true, &two,
       "% from averaged view\n% xData, data, errData, xTheory, theory\n0.5, 501, 0.5, 0.75, 560.5\n"
       "1.5, 502, 0.5, 1.05, 561\n , , , 1.35, 561.5\n"},
      {0, 1, true, true, &two, "% from averaged view\n% x, diff, errDiff\n0.5, 621, 0.5\n1.5, 622, 0.5\n"},
      {0, 2, false, true, &two,
       "% from averaged view\n% freq, F_Re, freqTheo, F_theoRe\n0.5, 511, 0.75, 570.5\n1.5, 512, 1.05, 571\n"
       " , , 1.35, 571.5\n"},
      {0, 2, true, true, &two, "% from averaged view\n% x, F_diffRe\n0.5, 631, \n1.5, 632, \n"},
      {0, 3, false, true, &two,
       "% from averaged view\n% freq, F_Im, freqTheo, F_theoIm\n0.5, 521, 0.75, 580.5\n1.5, 522, 1.05, 581\n"
       " , , 1.35, 581.5\n"},
      {0, 3, true, true, &two, "% from averaged view\n% x, F_diffIm\n0.5, 641, \n1.5, 642, \n"},
      {0, 4, false, true, &two,
       "% from averaged view\n% freq, F_Re, freqTheo, F_theoRe, freq, F_Im, freqTheo, F_theoIm\n"
       "0.5, 511, 0.75, 570.5, 0.5, 521, 0.75, 580.5\n1.5, 512, 1.05, 571, 1.5, 522, 1.05, 581\n"
       " , , 1.35, 571.5,  , , 1.35, 581.5\n"},
      {0, 4, true, true, &two,
       "% from averaged view\n% x, F_diffRe, F_diffIm\n0.5, 631, 0.5, 641, \n1.5, 632, 1.5, 642, \n"},
      {0, 5, false, true, &two,
       "% from averaged view\n% freq, F_Pwr, freqTheo, F_theoPwr\n0.5, 531, 0.75, 590.5\n1.5, 532, 1.05, 591\n"
       " , , 1.35, 591.5\n"},
      {0, 5, true, true, &two, "% from averaged view\n% x, F_diffPwr\n0.5, 651, \n1.5, 652, \n"},
      {0, 6, false, true, &two,
       "% from averaged view\n% freq, F_Phase, freqTheo, F_theoPhase\n0.5, 541, 0.75, 600.5\n1.5, 542, 1.05, 601\n"
       " , , 1.35, 601.5\n"},
      {0, 6, true, true, &two, "% from averaged view\n% x, F_diffPhase\n0.5, 661, \n1.5, 662, \n"},
      {0, 7, false, true, &two, "0.5, 551, 0.75, 610.5\n1.5, 552, 1.05, 611\n , , 1.35, 611.5\n"},
      {0, 7, true, true, &two, ""},
      // two runs: k counts the runs; a group left out shifts the labels
      {5, 4, true, false, &two,
       "% freq0, F_diffRe0, freq0, F_diffIm0, freq1, F_diffRe1, freq1, F_diffIm1\n"
       "0.5, 131, 0.5, 141, 0.5, 331, 0.5, 341, \n1.5, 132, 1.5, 142, 1.5, 332, 1.5, 342, \n"},
      {5, 1, false, false, &gap,
       "% xData0 , data0, errData0, xData0 , data0, errData0, xTheory1 , theory1\n"
       "0.5, 1, 0.5, 0.5, 201, 0.5, 0.75, 260.5\n1.5, 2, 0.5, 1.5, 202, 0.5, 1.05, 261\n"
       " , , ,  , , , 1.35, 261.5\n"},
      // x/y data: the data view only
      {8, 1, false, false, nullptr,
       "% xData0 , data0, errData0, xTheory0 , theory0\n0.5, 1, 0.5, 0.75, 60.5\n1.5, 2, 0.5, 1.05, 61\n"
       " , , , 1.35, 61.5\n"},
      {8, 1, true, false, nullptr, "% x0 , diff0, errDiff0\n0.5, 121, 0.5\n1.5, 122, 0.5\n"},
      {8, 2, false, false, nullptr, "% "},
      {8, 5, true, false, nullptr, "% "},
      // no such plot type
      {7, 1, false, false, &one, "% "},
  };
  for (const Case& c : cases) {
    // All sources are offered in each case, whatever the flags say. Numbers from the wrong source
    // then show up at once: the average adds 500, the second run 200.
    PXeloExportState st;
    st.plotType = c.plotType;
    st.view = c.view;
    st.difference = c.difference;
    st.averaged = c.averaged;
    st.data = c.data;
    st.average = &average;
    st.nonXelo = &xy;
    st.frameAxis = &frame;
    st.multiDataAxis = &frame;
    st.multiDiffAxis = &frame;
    EXPECT_EQ(ExportText(st), c.text) << "plot type " << c.plotType << ", view " << c.view
                                      << (c.difference ? ", difference" : "") << (c.averaged ? ", averaged" : "");
    // a later export knows it by its header (a headerless one it cannot)
    EXPECT_EQ(IsAsciiExport(ExportText(st)), c.text[0] == '%') << c.text;
  }
  // the window of a Fourier view: the range shown on the first record's
  // spectrum (here its second bin only)
  drawseam::SetRangeUser(*one[0].dataFourierRe->GetXaxis(), 1.2, 1.8);
  // This comes after the loop because the zoom changes the record that the cases use. The window
  // runs between bin centres, here from 1.5 to 1.5. All three theory points lie outside it, so
  // their columns vanish from the header as well.
  PXeloExportState st;
  st.plotType = 2;
  st.view = PV_FOURIER_REAL;
  st.data = &one;
  EXPECT_EQ(ExportText(st), "% freq0, F_Re0\n1.5, 12\n");
}

// Files beside a fit description that an export never replaces: x/y data,
// the fit's own dumps, the Fourier tool's dump, fit descriptions, tables.
TEST(ViewerExport, OtherFilesAreNoEarlierExport)
{
  // Several texts come close to an export header on purpose: one starts with "% freq0, " like a
  // spectrum but goes on differently, another has two blanks after the percent sign. A lone
  // percent sign and an empty file must be refused too, since a wrong yes would allow the file to
  // be overwritten.
  const char* const others[] = {
      "% x y err\n10 1.98 0.02\n20 1.96 0.02\n",
      "x, y, err\n10, 1.98, 0.02\n",
      "% number of data values = 2\n% time (us), value, error, theory\n0.1, 1, 1, 1\n",
      "% freq0, Re[d0], Im[d0], Pwr[d0]\n0.5, 1, 2, 5\n",
      "% z (nm), field (G)\n0, 100\n",
      "Synthetic TF run\n###############################################################\nFITPARAMETER\n",
      "TITLE\n>>>Put your title here<<<\n",
      "%",
      "",
      "%  xData0 , data0, errData0\n",
  };
  for (const char* text : others)
    EXPECT_FALSE(IsAsciiExport(text)) << text;
}

//-----------------------------------------------------------------------------
// Command line
//-----------------------------------------------------------------------------

TEST(ViewerCommandLine, ArgumentsAndExitCodes)
{
  struct Case {
    std::vector<std::string> args;
    PXeloViewAction action;
    int code;
    std::string error;
  };
  using A = PXeloViewAction;
  // No arguments give -1, a help request or a bad command line -2. The version and the path
  // request end the parsing where they stand, so the unknown option after --show-dynamic-path goes
  // unnoticed. A timeout needs a number after it; a missing or non-numeric one leads to the usage
  // text.
  const Case cases[] = {
      {{}, A::kUsage, -1, ""},
      {{"--help"}, A::kUsage, -2, ""},
      {{"a.yfl", "b.yfl"}, A::kUsage, -2, "**ERROR** only one file name allowed."},
      {{"a.yfl", "--timeout"}, A::kUsage, -2, ""},
      {{"a.yfl", "--timeout", "abc"}, A::kUsage, -2, ""},
      {{"a.yfl", "--bogus"}, A::kUsage, -2, ""},
      {{"a.yfl", "--version"}, A::kVersion, 0, ""},
      {{"--show-dynamic-path", "--bogus"}, A::kShowDynamicPath, 0, ""},
      {{"a.yfl", "--png"}, A::kRun, 0, ""},
      {{"--root", "x.ybak", "-f", "-a", "-1", "--ascii", "--timeout", "2.7"}, A::kRun, 0, ""},
      {{"-f"}, A::kRun, 0, ""}, // no file: the reader cannot find the empty path
  };
  for (const auto& c : cases) {
    // The arguments joined into one string serve as the trace, as the rows have no name of their
    // own.
    std::string joined;
    for (const auto& a : c.args)
      joined += a + " ";
    SCOPED_TRACE(joined);
    const PXeloViewCommand cmd = ParseXeloViewArgs(c.args);
    EXPECT_EQ(cmd.action, c.action);
    EXPECT_EQ(cmd.exitCode, c.code);
    EXPECT_EQ(cmd.error, c.error);
  }
  // The format options --root and --eps stand on both sides of the other switches to show which
  // one is kept.
  const PXeloViewCommand all =
      ParseXeloViewArgs({"--root", "x.ybak", "-f", "-a", "-1", "--ascii", "--eps", "--timeout", "2.7"});
  EXPECT_EQ(all.options.yflPath, "x.ybak");
  EXPECT_TRUE(all.options.fourier && all.options.averaged && all.options.theoAsData && all.options.ascii);
  EXPECT_EQ(all.options.graphicsFormat, "eps"); // a later format replaces an earlier one
  // The fraction of 2.7 is cut off, not rounded.
  EXPECT_EQ(all.options.timeout, 2);
  EXPECT_TRUE(all.options.Batch());
  const std::string usage = XeloViewUsage();
  // Searching backwards from position 0 can match at the very start and nowhere else, so this
  // checks that the text begins with the usage line.
  EXPECT_EQ(usage.rfind("\nusage: xeloview <yfl-file> [Options]\n", 0), 0u);
  EXPECT_NE(usage.find("           eps, pdf, gif, jpg, png, svg, xpm, root\n"), std::string::npos);
  EXPECT_NE(usage.find("Default <timeout> is 0.\n\n"), std::string::npos);
}
