// xeloview end to end as a program: every exit status of its command line,
// batch exports of fit descriptions of every fit type in every format (read
// back by readers that are not ours), the exports written together, the
// file names, and the pictures of the README example and of an asymmetry fit
// for a person to look at.
#include <QImage>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "../canvas/CanvasTestUtil.h"
#include "../common/BoundedRun.h"
#include "Locales.h"
#include "PProcess.h"
#include "rootio/TFile.h"

namespace fs = std::filesystem;

namespace
{

const std::string kView = XELOVIEW_BIN;
const std::string kGen = GEN_BIN;
const std::string kFit = XELOFIT_BIN;

struct Result {
  int status = 0; // the exit status as the program returned it (-1, -2, ...)
  std::string output;
};

// Runs a program in dir (also its HOME: a startup file of its own) without
// a display, in the locale given (else the test's own).
Result Exec(const std::vector<std::string>& args, const std::string& dir, double timeout = 120.0, bool display = true,
            const char* locale = nullptr)
{
  Result r;
  pxelo::PProcessOptions opt;
  opt.workingDir = dir;
  opt.setEnv = {{"HOME", dir}};
  if (locale)
    opt.setEnv.insert(opt.setEnv.end(), {{"LC_ALL", locale}, {"LANG", locale}});
  if (display)
    opt.setEnv.push_back({"QT_QPA_PLATFORM", "offscreen"});
  else
    opt.unsetEnv = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
  opt.captureStdout = &r.output;
  opt.stderrToStdout = true;
  opt.timeoutSeconds = timeout;
  const pxelo::PProcessResult p = pxelo::RunProcess(args, opt);
  EXPECT_TRUE(p.started && !p.timedOut && p.signal == 0) << p.Describe() << "\n" << r.output;
  r.status = p.exitCode > 127 ? p.exitCode - 256 : p.exitCode;
  return r;
}

void Write(const std::string& path, const std::string& text)
{
  std::ofstream(path) << text;
}

// The fit descriptions of every fit type (and a few broken ones) with
// their data, in dir: tf (0), t1 (1), asym (2), rrf (3), t4 (4), t5 (5),
// xy (8).
void Prepare(const std::string& dir)
{
  for (const std::vector<std::string>& g :
       {std::vector<std::string>{kGen, dir, "tf", "--bins", "2000"},
        {kGen, dir, "asym", "--asymmetry", "--histos", "2", "--bins", "2000"},
        {kGen, dir, "rrf", "--asymmetry", "--histos", "2", "--bins", "4000", "--rrf", "1.0", "10"},
        {kGen, dir, "xy", "--format", "ascii"}})
    ASSERT_EQ(Exec(g, dir).status, 0);
  Write(dir + "/t1.yfl", "single histo rrf\nFITPARAMETER\n"
                         "        1 asym      0.2     0.01   none\n        2 rate      0.3     0.01   none\n"
                         "        3 phase     10      1      none\n        4 freq      0.3555  0.01   none\n"
                         "\nTHEORY\nasymmetry 1\nsimpleGss 2\nTFieldCos 3 4\n"
                         "\nGLOBAL\nfittype 1\nrrf_freq 1.0 MHz\nrrf_phase 0\nrrf_packing 10\n"
                         "\nRUN tf VUQ KXN KXN-BIN\nforward 1\nt0 250.0\ndata 255 1999\nfit 0.01 1.2\n"
                         "background 20 200\n\nCOMMANDS\nMIGRAD\n\nPLOT 1\nruns 1\n");
  Write(dir + "/t4.yfl", "mu minus\nFITPARAMETER\n"
                         "        1 N         1150    1      none\n        2 rate      0.455   0.01   none\n"
                         "        3 bkg       5       0.1    none\n"
                         "\nTHEORY\nasymmetry 1\nsimplExpo 2\n+\nasymmetry 3\n\nGLOBAL\nfittype 4\n"
                         "\nRUN tf VUQ KXN KXN-BIN\nforward 1\nt0 250.0\ndata 255 1999\nfit 0.01 1.2\npacking 5\n"
                         "\nCOMMANDS\nMIGRAD\n\nPLOT 4\nruns 1\n");
  Write(dir + "/t5.yfl", "beta-NMR\nFITPARAMETER\n"
                         "        1 alpha     1.0     0      none\n        2 asym      0.1     0.01   none\n"
                         "        3 rate      0.5     0.01   none\n        4 beta      1.0     0      none\n"
                         "\nTHEORY\nasymmetry 2\nsimplExpo 3\n\nGLOBAL\nfittype 5\n"
                         "\nRUN tf VUQ KXN KXN-BIN\nforward 1 3\nbackward 2 4\nt0 250 250 250 250\n"
                         "data 255 1999 255 1999\nfit 0.01 1.2\nbackgr.fix 0 0\npacking 5\n"
                         "\nCOMMANDS\nMIGRAD\n\nPLOT 5\nruns 1\n");
}

std::string Slurp(const std::string& path)
{
  return canvastest::Slurp(path);
}

// The asymmetry description with its PLOT block replaced.
std::string AsymWithPlots(const std::string& dir, const std::string& plots)
{
  std::string text = Slurp(dir + "/asym.yfl");
  const size_t p = text.find("\n###############################################################\nPLOT");
  const size_t s = text.find("\n###############################################################\nSTATISTIC");
  return text.substr(0, p) + "\n" + plots + text.substr(s);
}

// A fit description with a FOURIER block in front of its PLOT block and
// extra lines in the PLOT block.
std::string WithFourier(const std::string& text, const std::string& fourier, const std::string& plotLines)
{
  const size_t p = text.find("\nPLOT") + 1;
  const size_t eol = text.find('\n', p);
  return text.substr(0, p) + fourier + text.substr(p, eol + 1 - p) + plotLines + text.substr(eol + 1);
}

// The numbers of the data lines of an export (NaN for an empty cell).
std::vector<std::vector<double>> Table(const std::string& text)
{
  std::vector<std::vector<double>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("%", 0) == 0)
      continue;
    std::vector<double> row;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ','))
      row.push_back(cell.find_first_not_of(' ') == std::string::npos ? std::nan("") : std::stod(cell));
    rows.push_back(row);
  }
  return rows;
}

// The x of the largest value in column 1.
double PeakAt(const std::vector<std::vector<double>>& rows)
{
  double best = -1.0, where = 0.0;
  for (const auto& row : rows)
    if (row.size() > 1 && !std::isnan(row[0]) && row[1] > best) {
      best = row[1];
      where = row[0];
    }
  return where;
}

} // namespace

TEST(XeloviewProgram, CommandLineAndExitStatuses)
{
  const std::string dir = canvastest::TempDir("viewer_cli");
  Prepare(dir);
  Write(dir + "/syntax.yfl", "title\nFITPARAMETER\n        1 a\n");
  std::string nodata = Slurp(dir + "/tf.yfl");
  nodata.replace(nodata.find("RUN tf"), 6, "RUN gone");
  Write(dir + "/nodata.yfl", nodata);
  // a run the collection cannot prepare: histogram 7 is not in the file
  std::string badrun = Slurp(dir + "/asym.yfl");
  badrun.replace(badrun.find("forward         1"), 17, "forward         7");
  Write(dir + "/badrun.yfl", badrun);
  // a second RUN block that cannot be prepared, but no PLOT block shows it
  std::string unused = Slurp(dir + "/asym.yfl");
  const size_t run = unused.find("RUN asym");
  const size_t commands = unused.find("\n###############################################################\nCOMMANDS");
  std::string second = unused.substr(run, commands - run);
  second.replace(second.find("forward         1"), 17, "forward         7");
  unused.insert(commands, "\n" + second);
  Write(dir + "/unused.yfl", unused);

  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says; // in the output
  };
  const Case cases[] = {
      {{}, -1, "usage: xeloview <yfl-file> [Options]"},
      {{"--help"}, -2, "       --timeout <timeout>: <timeout> given in seconds after which xeloview terminates."},
      {{"tf.yfl", "t1.yfl"}, -2, "**ERROR** only one file name allowed."},
      {{"tf.yfl", "--timeout"}, -2, "usage: xeloview"},
      {{"tf.yfl", "--timeout", "abc"}, -2, "usage: xeloview"},
      {{"tf.yfl", "--nonsense"}, -2, "usage: xeloview"},
      {{"tf.yfl", "--version"}, 0, "xeloview version: "},
      {{"--show-dynamic-path"},
       0,
       "xeloview: internal dynamic search paths for shared libraries/root dictionaries:\n  '"},
      {{"missing.yfl", "--png"}, -3, ">> xeloview **ERROR** couldn't find 'missing.yfl'"},
      {{"--png"}, -3, ">> xeloview **ERROR** couldn't find ''"},
      {{"syntax.yfl", "--png"}, -5, ">> xeloview **SYNTAX ERROR** in file syntax.yfl, full stop here."},
      {{"nodata.yfl", "--png"}, -9, ">> xeloview **ERROR** Couldn't read all data files, will quit ..."},
      {{"badrun.yfl", "--png"}, -10, ">> xeloview **ERROR** Couldn't handle run no 0 asym"},
      {{"unused.yfl", "--png"}, 0, ">> SaveGraphicsAndQuit: unused_0.png"},
      {{"tf.yfl", "--timeout", "1"}, 0, ""}, // interactive, ended by the timeout
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {kView};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string joined;
    for (const auto& a : c.args)
      joined += a + " ";
    SCOPED_TRACE(joined);
    const Result r = Exec(args, dir, 30.0);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
  EXPECT_NE(Exec({kView, "--show-dynamic-path"}, dir).output.find("/usr/local/lib"), std::string::npos);
  // an export that cannot be written (a folder holds the name): not 0
  fs::create_directories(dir + "/t4_0.png");
  const Result blocked = Exec({kView, "t4.yfl", "--png"}, dir, 30.0);
  EXPECT_EQ(blocked.status, -12) << blocked.output;
  EXPECT_NE(blocked.output.find("**ERROR** couldn't write t4_0.png"), std::string::npos) << blocked.output;
  fs::create_directories(dir + "/t5.dat");
  const Result blockedAscii = Exec({kView, "t5.yfl", "--ascii"}, dir, 30.0);
  EXPECT_EQ(blockedAscii.status, -12) << blockedAscii.output;
  EXPECT_NE(blockedAscii.output.find(">> PXeloCanvas::ExportData(): **ERROR** couldn't open file t5.dat for writing."),
            std::string::npos)
      << blockedAscii.output;
  // no canvas without a display: refused with a message, not a crash and not 0
  const Result noDisplay = Exec({kView, "tf.yfl"}, dir, 30.0, false);
  EXPECT_EQ(noDisplay.status, -11) << noDisplay.output;
  EXPECT_NE(noDisplay.output.find("no display found"), std::string::npos) << noDisplay.output;
  // batch output needs none
  EXPECT_EQ(Exec({kView, "tf.yfl", "--png"}, dir, 30.0, false).status, 0);
}

class XeloviewExports : public testing::TestWithParam<std::tuple<const char*, const char*>>
{
};

TEST_P(XeloviewExports, EveryFitTypeInEveryFormat)
{
  const std::string stem = std::get<0>(GetParam());
  const std::string format = std::get<1>(GetParam());
  const std::string dir = canvastest::TempDir("viewer_" + stem + "_" + format);
  Prepare(dir);
  const Result r = Exec({kView, stem + ".yfl", "--" + format}, dir);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string out = dir + "/" + stem + "_0." + format;
  EXPECT_NE(r.output.find(">> SaveGraphicsAndQuit: " + stem + "_0." + format), std::string::npos) << r.output;
  bool skipped = false;
  const std::string why = canvastest::CheckWithIndependentReader(out, format, 800, 600, &skipped);
  if (skipped)
    GTEST_SKIP() << why;
  EXPECT_TRUE(why.empty()) << why;
  if (format == "root") {
    // the drawn data under the canvas's key, read by our reader and by jsroot
    const std::string key = "fMainCanvas0/dataTheoryPad/";
    rootio::TFile f;
    ASSERT_TRUE(f.Open(out));
    ASSERT_NE(f.GetDirectory("fMainCanvas0/dataTheoryPad"), nullptr);
    std::string json;
    bool jsSkipped = false;
    const bool ok = canvastest::JsrootSummary(out, json, &jsSkipped);
    if (jsSkipped)
      GTEST_SKIP() << json;
    ASSERT_TRUE(ok) << json;
    if (stem == "xy") {
      // data and theory: ROOT's default graph name, two cycles
      EXPECT_NE(json.find(key + "Graph;1 TGraphErrors"), std::string::npos) << json.substr(0, 600);
      EXPECT_NE(json.find(key + "Graph;2 TGraphErrors"), std::string::npos);
    } else {
      // t1, t4 and t5 view the run tf
      const std::string run = stem == "t1" || stem == "t4" || stem == "t5" ? "tf" : stem;
      EXPECT_NE(json.find(key + run + "_DataRunNo0_0;1 TH1F"), std::string::npos) << json.substr(0, 600);
      EXPECT_NE(json.find(key + run + "_TheoRunNo0_0;1 TH1F"), std::string::npos);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllFitTypes, XeloviewExports,
                         testing::Combine(testing::Values("tf", "t1", "asym", "rrf", "t4", "t5", "xy"),
                                          testing::Values("png", "jpg", "xpm", "gif", "svg", "pdf", "eps", "root")),
                         [](const testing::TestParamInfo<XeloviewExports::ParamType>& info) {
                           return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param);
                         });

TEST(XeloviewProgram, EveryRequestedExportIsWritten)
{
  const std::string dir = canvastest::TempDir("viewer_both");
  Prepare(dir);
  // graphics and ASCII with a single PLOT block: both files
  Result r = Exec({kView, "asym.yfl", "--png", "--ascii"}, dir);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fs::exists(dir + "/asym_0.png"));
  ASSERT_TRUE(fs::exists(dir + "/asym.dat"));
  EXPECT_EQ(Slurp(dir + "/asym.dat").rfind("% xData0 , data0, errData0, xTheory0 , theory0\n", 0), 0u);

  // three PLOT blocks: the ASCII export of the first one only
  const std::string three = AsymWithPlots(dir, "PLOT 2\nruns 1\nrange 0 1\n\nPLOT 2\nruns 1\n\nPLOT 2\nruns 1\n");
  Write(dir + "/three.yfl", three);
  r = Exec({kView, "three.yfl", "--ascii"}, dir);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_TRUE(fs::exists(dir + "/three.dat"));
  EXPECT_FALSE(fs::exists(dir + "/three_0.png"));
  // the first PLOT block's window: up to 1 us
  const std::string dat = Slurp(dir + "/three.dat");
  EXPECT_EQ(dat.find("\n1.1"), std::string::npos);

  // two PLOT blocks: one file each; with the Fourier start "_F"
  Write(dir + "/two.yfl", AsymWithPlots(dir, "PLOT 2\nruns 1\n\nPLOT 2\nruns 1\nrange 0 1\n"));
  r = Exec({kView, "two.yfl", "--svg"}, dir);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fs::exists(dir + "/two_0.svg"));
  EXPECT_TRUE(fs::exists(dir + "/two_1.svg"));
  r = Exec({kView, "two.yfl", "-f", "--png"}, dir);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fs::exists(dir + "/two_0_F.png"));
  EXPECT_TRUE(fs::exists(dir + "/two_1_F.png"));

  // the pre-fit copy, and a name with text after its extension: the format
  // asked for is written whatever follows
  fs::copy_file(dir + "/asym.yfl", dir + "/asym.ybak");
  r = Exec({kView, "asym.ybak", "--gif"}, dir);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fs::exists(dir + "/asym_0.gif"));
  fs::copy_file(dir + "/asym.yfl", dir + "/asym.yfl.v2");
  r = Exec({kView, "asym.yfl.v2", "--pdf"}, dir);
  ASSERT_EQ(r.status, 0) << r.output;
  bool skipped = false;
  const std::string why = canvastest::CheckWithIndependentReader(dir + "/asym_0.pdf.v2", "pdf", 800, 600, &skipped);
  EXPECT_TRUE(skipped || why.empty()) << why;

  // a path far longer than any fixed buffer
  const std::string deep = dir + "/" + std::string(150, 'd');
  fs::create_directories(deep);
  Prepare(deep);
  r = Exec({kView, deep + "/asym.yfl", "--png", "--ascii"}, deep);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fs::exists(deep + "/asym_0.png"));
  EXPECT_TRUE(fs::exists(deep + "/asym.dat"));
}

// The batch exports are named after the fit description's file name, not
// its folders, and never replace a file the viewer read: the ASCII export
// of an x/y fit would be named like its data file and is refused.
TEST(XeloviewProgram, ExportsNeverReplaceWhatTheyAreNamedAfter)
{
  const std::string dir = canvastest::TempDir("viewer_names");
  Prepare(dir);
  const std::string data = Slurp(dir + "/xy.dat");
  Result r = Exec({kView, "xy.yfl", "--ascii"}, dir);
  EXPECT_EQ(r.status, -12) << r.output;
  EXPECT_NE(r.output.find(">> xeloview **ERROR** the ASCII export xy.dat would replace xy.dat, which the viewer "
                          "read; it is not written."),
            std::string::npos)
      << r.output;
  EXPECT_EQ(Slurp(dir + "/xy.dat"), data);
  EXPECT_EQ(Exec({kFit, "xy.yfl", "-c"}, dir).status, 0) << "the data still read";

  // a folder named like a fit description: the picture goes beside the
  // fit description, and the one in "x_0.png.d" stays as it was
  fs::create_directories(dir + "/x.yfl.d");
  fs::create_directories(dir + "/x_0.png.d");
  fs::copy_file(dir + "/tf.yfl", dir + "/x.yfl.d/tf.yfl");
  Write(dir + "/x_0.png.d/tf.yfl", "another fit description\n");
  r = Exec({kView, "x.yfl.d/tf.yfl", "--png", "--ascii"}, dir);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fs::exists(dir + "/x.yfl.d/tf_0.png"));
  EXPECT_TRUE(fs::exists(dir + "/x.yfl.d/tf.dat"));
  EXPECT_EQ(Slurp(dir + "/x_0.png.d/tf.yfl"), "another fit description\n");
  EXPECT_FALSE(fs::exists(dir + "/x.dat"));
}

// An export under its derived name replaces an earlier export of its kind
// only: the x/y data beside the fit description, read from elsewhere this
// time (found first on the data path), and a file that is no picture of
// that format stay as they were; earlier exports are made again.
TEST(XeloviewProgram, ExportsReplaceOnlyEarlierExports)
{
  const std::string top = canvastest::TempDir("viewer_earlier");
  fs::create_directories(top + "/d");
  fs::create_directories(top + "/e");
  Prepare(top + "/d");
  fs::copy_file(top + "/d/xy.dat", top + "/e/xy.dat");
  const std::string data = Slurp(top + "/d/xy.dat");
  Result r = Exec({kView, "../d/xy.yfl", "--ascii"}, top + "/e");
  EXPECT_EQ(r.status, -12) << r.output;
  EXPECT_NE(r.output.find("is no earlier ASCII export"), std::string::npos) << r.output;
  EXPECT_EQ(Slurp(top + "/d/xy.dat"), data);

  const std::string dir = top + "/d";
  Write(dir + "/tf_0.png", "notes of the shift, not a picture\n");
  Write(dir + "/tf_0.root", "");
  for (const char* format : {"--png", "--root"}) {
    SCOPED_TRACE(format);
    const std::string file = dir + (format == std::string("--png") ? "/tf_0.png" : "/tf_0.root");
    const std::string before = Slurp(file);
    r = Exec({kView, "tf.yfl", format}, dir);
    EXPECT_EQ(r.status, -12) << r.output;
    EXPECT_NE(r.output.find("export of this canvas: it is not replaced"), std::string::npos) << r.output;
    EXPECT_EQ(Slurp(file), before);
    fs::remove(file);
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(Exec({kView, "tf.yfl", format}, dir).status, 0) << "made again";
  }
  for (int i = 0; i < 2; ++i) {
    r = Exec({kView, "tf.yfl", "--ascii"}, dir);
    EXPECT_EQ(r.status, 0) << r.output;
  }
  EXPECT_EQ(Slurp(dir + "/tf.dat").rfind("% xData0 , data0, errData0, xTheory0 , theory0\n", 0), 0u);
}

// --ascii writes the view the canvas starts with: the Fourier power view
// with -f, the average of the runs with -a.
TEST(XeloviewProgram, AsciiExportOfTheFourierAndAveragedViews)
{
  const std::string dir = canvastest::TempDir("viewer_ascii_views");
  ASSERT_EQ(Exec({kGen, dir, "asym", "--asymmetry", "--histos", "4", "--bins", "4000"}, dir).status, 0);
  const std::string text = AsymWithPlots(dir, "PLOT 2\nruns 1 2\nrange 0 3\n");
  Write(dir + "/runs.yfl", text);
  Result r = Exec({kView, "runs.yfl", "--ascii"}, dir);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string perRun = Slurp(dir + "/runs.dat");
  EXPECT_EQ(perRun.rfind("% xData0 , data0, errData0, xTheory0 , theory0, xData1 , data1, errData1, xTheory1 , "
                         "theory1\n",
                         0),
            0u);
  r = Exec({kView, "runs.yfl", "-a", "--ascii"}, dir);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string averaged = Slurp(dir + "/runs.dat");
  EXPECT_EQ(averaged.rfind("% from averaged view\n% xData, data, errData, xTheory, theory\n", 0), 0u);
  // the average of the two runs at the same times (9 digits each)
  std::map<double, double> mean;
  for (const auto& row : Table(perRun))
    if (!std::isnan(row[0]))
      mean[row[0]] = 0.5 * (row[1] + row[6]);
  size_t compared = 0;
  for (const auto& row : Table(averaged)) {
    if (std::isnan(row[0]))
      continue;
    ASSERT_EQ(mean.count(row[0]), 1u) << row[0];
    EXPECT_NEAR(row[1], mean[row[0]], 2e-8 * (1.0 + std::fabs(row[1]))) << row[0];
    ++compared;
  }
  EXPECT_GT(compared, 1000u);

  // -f: the power spectrum in the units of the FOURIER block, its line at
  // the runs' field
  Write(dir + "/power.yfl", WithFourier(text, "FOURIER\nunits MHz\nfourier_power 15\nplot POWER\n\n", ""));
  r = Exec({kView, "power.yfl", "-f", "--ascii"}, dir);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string power = Slurp(dir + "/power.dat");
  EXPECT_EQ(power.rfind("% freq0, F_Pwr0, freqTheo0, F_theoPwr0, freq1, F_Pwr1, freqTheo1, F_theoPwr1\n", 0), 0u);
  EXPECT_NEAR(PeakAt(Table(power)), 1.3555, 0.05);
}

// The viewer's exports in the C and a comma-decimal locale: the ASCII
// tables of the time domain, the Fourier spectra and the averaged view are
// the same bytes, and the texts of its pictures (parameter box, legend,
// axes) hold no decimal comma. In the comma locale they once did
// ("0,00117187502, 1185,49329, ..." in a comma-separated table, "0,2210" in
// the box, "T=10,00K,B=100,00G" in the legend).
TEST(XeloviewProgram, ExportsAlikeInEveryLocale)
{
  const std::string dir = canvastest::TempDir("viewer_locales");
  ASSERT_EQ(Exec({kGen, dir, "asym", "--asymmetry", "--histos", "4", "--bins", "4000"}, dir).status, 0);
  Write(dir + "/runs.yfl", WithFourier(AsymWithPlots(dir, "PLOT 2\nruns 1 2\nrange 0 3\n"),
                                       "FOURIER\nunits MHz\nfourier_power 12\nplot POWER\nrange 0 5\n\n", ""));
  const struct {
    std::vector<std::string> options;
    const char* view;
  } views[] = {{{"--ascii"}, "time domain"}, {{"-f", "--ascii"}, "Fourier"}, {{"-a", "--ascii"}, "average"}};
  for (const auto& v : views) {
    SCOPED_TRACE(v.view);
    std::map<std::string, std::string> exported;
    for (const char* locale : locales::kNames) {
      std::vector<std::string> args = {kView, "runs.yfl"};
      args.insert(args.end(), v.options.begin(), v.options.end());
      const Result r = Exec(args, dir, 120.0, true, locale);
      ASSERT_EQ(r.status, 0) << r.output;
      exported[locale] = Slurp(dir + "/runs.dat");
    }
    EXPECT_GT(Table(exported["C"]).size(), 50u);
    EXPECT_EQ(exported["C"], exported["de_DE.UTF-8"]);
  }
  for (const char* fourier : {"", "-f"}) {
    SCOPED_TRACE(fourier);
    std::vector<std::string> args = {kView, "runs.yfl", "--svg"};
    if (*fourier)
      args.push_back(fourier);
    const Result r = Exec(args, dir, 120.0, true, "de_DE.UTF-8");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> texts = locales::SvgTexts(Slurp(dir + (*fourier ? "/runs_0_F.svg" : "/runs_0.svg")));
    size_t points = 0;
    for (const std::string& t : texts) {
      EXPECT_FALSE(locales::HasDecimalComma(t)) << t;
      points += t.find('.') != std::string::npos;
    }
    EXPECT_GT(points, 5u); // axis labels and the parameter box
  }
  // the pictures in the comma locale, for a person to look at
  for (const char* fourier : {"", "-f"}) {
    std::vector<std::string> args = {kView, "runs.yfl", "--png"};
    if (*fourier)
      args.push_back(fourier);
    ASSERT_EQ(Exec(args, dir, 120.0, true, "de_DE.UTF-8").status, 0);
    fs::copy_file(dir + (*fourier ? "/runs_0_F.png" : "/runs_0.png"),
                  canvastest::PictureDir() + (*fourier ? "/xeloview_de_DE_fourier.png" : "/xeloview_de_DE.png"),
                  fs::copy_options::overwrite_existing);
  }
}

// Spectra that would not fit in the memory left are refused before they
// are computed, with a message naming the request, under a limit of 1 GB;
// a request that fits is exported as before.
TEST(XeloviewProgram, FourierBeyondMemoryRefusedBeforeComputed)
{
  const std::string dir = canvastest::TempDir("viewer_fourier_memory");
  ASSERT_EQ(Exec({kGen, dir, "tf", "--histos", "4", "--bins", "12000"}, dir).status, 0);
  std::string text = Slurp(dir + "/tf.yfl");
  text.replace(text.find("runs     1\n"), 11, "runs     1 2 3 4\n");
  struct Case {
    int power;
    int status;
  };
  const Case cases[] = {{16, 0}, {18, -20}, {20, -20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.power);
    if (bounded::kAsan && c.status != 0)
      continue; // the estimate sees no address-space limit under AddressSanitizer
    const std::string name = "p" + std::to_string(c.power);
    Write(dir + "/" + name + ".yfl",
          WithFourier(text, "FOURIER\nunits Gauss\nfourier_power " + std::to_string(c.power) + "\nplot POWER\n\n", ""));
    fs::remove(dir + "/" + name + ".dat");
    const bounded::Outcome o = bounded::RunProgram({kView, name + ".yfl", "-f", "--ascii"}, dir, 1000 * bounded::kMiB,
                                                   120, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(o.Normal()) << "signal " << o.signal << "\n" << o.output;
    EXPECT_EQ(o.exitCode, c.status & 0xff) << o.output;
    if (c.status == 0) {
      const std::string dump = Slurp(dir + "/" + name + ".dat");
      EXPECT_EQ(dump.rfind("% freq0, F_Pwr0, freqTheo0, F_theoPwr0, freq1, F_Pwr1", 0), 0u);
      EXPECT_GT(Table(dump).size(), 30000u);
      continue;
    }
    EXPECT_NE(o.output.find(">> PXeloCanvas::HandleFourier(): **ERROR** the Fourier spectra of 4 data sets and their "
                            "theory for fourier_power " +
                            std::to_string(c.power)),
              std::string::npos)
        << o.output;
    EXPECT_NE(o.output.find("MB available.\n"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find(">> xeloview **ERROR** the Fourier view of PLOT block 0 could not be computed; nothing is "
                            "exported."),
              std::string::npos)
        << o.output;
    EXPECT_FALSE(fs::exists(dir + "/" + name + ".dat"));
  }
}

namespace
{

// Dark pixels inside a box of the picture (fractions of its size).
int Ink(const QImage& image, double x0, double y0, double x1, double y1)
{
  int n = 0;
  for (int y = int(y0 * image.height()); y < int(y1 * image.height()); ++y)
    for (int x = int(x0 * image.width()); x < int(x1 * image.width()); ++x)
      n += qGray(image.pixel(x, y)) < 128;
  return n;
}

void CheckPicture(const std::string& path)
{
  QImage image(QString::fromStdString(path));
  ASSERT_FALSE(image.isNull()) << path;
  EXPECT_EQ(image.width(), 800);
  EXPECT_EQ(image.height(), 600);
  EXPECT_GT(Ink(image, 0.12, 0.2, 0.7, 0.75), 2000) << "data pad";
  EXPECT_GT(Ink(image, 0.76, 0.06, 0.99, 0.3), 300) << "parameter box";
  EXPECT_GT(Ink(image, 0.76, 0.52, 0.99, 0.6), 50) << "theory box";
  EXPECT_GT(Ink(image, 0.01, 0.91, 0.99, 0.99), 300) << "info legend";
}

} // namespace

// The pictures a person looks at: the README example (scripts/run-example.sh)
// after its fit, and an asymmetry fit, written into the build tree.
TEST(XeloviewPictures, ReadmeExampleAndAsymmetryFit)
{
  const std::string dir = canvastest::TempDir("viewer_pictures");
  ASSERT_EQ(
      Exec({kGen, dir, "tf_100G", "--histos", "4", "--bins", "16000", "--commands", "MIGRAD\nHESSE\nMINOS\nSAVE\n"},
           dir)
          .status,
      0);
  Result r = Exec({kFit, "tf_100G.yfl", "--keep-mn2-output", "--dump", "ascii"}, dir, 300.0);
  ASSERT_EQ(r.status, 0) << r.output;
  r = Exec({kView, "tf_100G.yfl", "--png"}, dir);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string readme = canvastest::PictureDir() + "/xeloview_readme_example.png";
  fs::copy_file(dir + "/tf_100G_0.png", readme, fs::copy_options::overwrite_existing);
  CheckPicture(readme);

  ASSERT_EQ(Exec({kGen, dir, "asym", "--asymmetry", "--histos", "2", "--bins", "12000"}, dir).status, 0);
  r = Exec({kFit, "asym.yfl"}, dir, 300.0);
  ASSERT_EQ(r.status, 0) << r.output;
  r = Exec({kView, "asym.yfl", "--png"}, dir);
  ASSERT_EQ(r.status, 0) << r.output;
  // its Fourier power spectrum (lifetime corrected, in gauss): the line at
  // 100 G; the numbers of the same view from --ascii
  Write(dir + "/tf_100G_ft.yfl",
        WithFourier(Slurp(dir + "/tf_100G.yfl"),
                    "FOURIER\nunits Gauss\nfourier_power 12\napodization weak\nplot POWER\nrange 0 300\n\n",
                    "lifetimecorrection\n"));
  r = Exec({kView, "tf_100G_ft.yfl", "-f", "--png"}, dir);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string fourier = canvastest::PictureDir() + "/xeloview_readme_fourier_power.png";
  fs::copy_file(dir + "/tf_100G_ft_0_F.png", fourier, fs::copy_options::overwrite_existing);
  CheckPicture(fourier);
  r = Exec({kView, "tf_100G_ft.yfl", "-f", "--ascii"}, dir);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NEAR(PeakAt(Table(Slurp(dir + "/tf_100G_ft.dat"))), 100.0, 2.0);

  const std::string asym = canvastest::PictureDir() + "/xeloview_asymmetry_fit.png";
  fs::copy_file(dir + "/asym_0.png", asym, fs::copy_options::overwrite_existing);
  CheckPicture(asym);
  // the fitted values and MINOS errors are what the box shows
  EXPECT_NE(Slurp(dir + "/asym.yfl").find("STATISTIC"), std::string::npos);
}
