// The driver of xeloFT in process: exit codes, the choice of output, the
// request handed to the canvas, and outputs that would replace an input.
#include <cmath>

#include "PFourier.h"
#include "PXeloFTMain.h"
#include "PYflHandler.h"
#include "XeLO_td_KXN_bin.h"
#include "XeloFTTestUtil.h"

namespace
{

using ftest::Args;

// A KXN-BIN file of nHisto histograms: a cosine of f MHz on a flat
// background after a prompt peak at bin t0, bins of resNs.
void WriteKxn(const std::string& path, int nHisto = 2, int bins = 2048, int t0 = 100, double resNs = 10.0,
              double fMHz = 5.0)
{
  std::vector<std::vector<int>> histos(static_cast<size_t>(nHisto), std::vector<int>(static_cast<size_t>(bins), 0));
  for (int h = 0; h < nHisto; ++h) {
    for (int j = 0; j < bins; ++j) {
      const double t = (j - t0) * resNs / 1000.0;
      histos[h][j] = j < t0 ? 10 : 1000 + static_cast<int>(500.0 * std::cos(2.0 * M_PI * fMHz * t + h));
    }
    histos[h][t0] = 5000;
  }
  XeLO_td_KXN_bin kxn;
  kxn.put_runNumber_int(42);
  kxn.put_sample("sample");
  kxn.put_temp("5.0K");
  kxn.put_field("100G");
  kxn.put_binWidth_ns(resNs);
  kxn.put_histo_array_int(histos);
  ASSERT_EQ(kxn.writebin(path.c_str()), 0) << kxn.WriteStatus();
}

const char* const kYfl = "a test run\n"
                         "GLOBAL\nfittype         0\n"
                         "RUN run BXXX IXX KXN-BIN   (name beamline institute data-file-format)\n"
                         "forward         1\nt0              100\n"
                         "PLOT 0\nruns     1\nrange    0 10\n";

struct Result {
  int code = 1;
  ftest::Output o;
};

Result RunTool(std::vector<std::string> args, const xeloFT_canvasRunner& canvas = nullptr)
{
  Args a(std::move(args));
  Result r;
  r.o = ftest::Capture([&] { r.code = xeloFT_main(a.argc(), a.argv(), canvas); });
  return r;
}

TEST(XeloFTDriver, FitDescriptionReadErrors)
{
  ftest::WorkDir dir("yflerrors");
  WriteKxn("run.bin");
  std::ofstream("good.yfl") << kYfl;
  std::ofstream("bad.yfl") << "title\nRUN\nforward x y z\nPLOT 0\nruns 1\n";

  Result r = RunTool({"missing.yfl"});
  EXPECT_EQ(r.code, -3);
  EXPECT_NE(r.o.out.find("\n>> xeloFT **ERROR** couldn't find missing.yfl\n\n"), std::string::npos) << r.o.out;
  r = RunTool({"bad.yfl", "--dump", "d.txt"});
  EXPECT_EQ(r.code, -5);
  EXPECT_NE(r.o.out.find("\n>> xeloFT **SYNTAX ERROR** in file bad.yfl, full stop here.\n\n"), std::string::npos);
  r = RunTool({"good.yfl", "missing.yfl", "--dump", "d.txt"});
  EXPECT_EQ(r.code, -3) << "a second one missing after the first was read";
  EXPECT_FALSE(ftest::fs::exists("d.txt"));

  // The template is written before anything is read.
  r = RunTool({"missing.yfl", "-fp", "12", "--create-yfl-file", "t.yfl"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(ftest::Slurp("t.yfl").find("fourier_power    12\n"), std::string::npos);
}

// A fit description every other program refuses with a syntax error (-5)
// is refused by xeloFT with the same status, also where the error lies in
// a block the Fourier transform does not use; the same blocks without the
// error are read.
TEST(XeloFTDriver, SyntaxErrorsOfTheOtherProgramsAreRefused)
{
  ftest::WorkDir dir("syntax");
  WriteKxn("run.bin");
  const std::string params = "FITPARAMETER\n  1 N0 100 5.0 none\n  2 Bkg 1.0 0.1 none\n";
  const struct Case {
    const char* what;
    std::string blocks; // put before the GLOBAL block
    int code;
  } cases[] = {
      {"fit parameters and functions", params + "FUNCTIONS\nfun1 = par1 * 2.0\n", 0},
      {"a parameter value that is no number", "FITPARAMETER\n  1 N0 abc 5.0 none\n", -5},
      {"parameters not numbered in order", "FITPARAMETER\n  2 N0 100 5.0 none\n", -5},
      {"a function that does not parse", params + "FUNCTIONS\nfun1 = par1 +* 2.0\n", -5},
      {"a statistic line that is none", params + "STATISTIC\nnonsense here\n", -5},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string yfl = "syn" + std::to_string(n++) + ".yfl";
    std::string text = kYfl;
    text.insert(text.find("GLOBAL"), c.blocks);
    std::ofstream(yfl) << text;
    const Result r = RunTool({yfl, "--dump", "d.txt"});
    EXPECT_EQ(r.code, c.code) << r.o.out << r.o.err;
    if (c.code != 0) {
      // the status of the reader of the other programs for the same file
      PYflHandler other(yfl.c_str());
      int status = 0;
      ftest::Capture([&] { status = other.ReadYflFile(); });
      EXPECT_EQ(status, c.code);
    }
    if (c.code == 0) {
      EXPECT_TRUE(ftest::fs::exists("d.txt"));
    } else {
      EXPECT_NE(r.o.out.find("\n>> xeloFT **SYNTAX ERROR** in file " + yfl + ", full stop here.\n\n"),
                std::string::npos)
          << r.o.out;
      EXPECT_FALSE(ftest::fs::exists("d.txt"));
    }
    ftest::fs::remove("d.txt");
  }
}

TEST(XeloFTDriver, OutputsAndTheirFailures)
{
  ftest::WorkDir dir("outputs");
  WriteKxn("run.bin");
  const std::string before = ftest::Slurp("run.bin");

  Result r = RunTool({"-df", "run.bin", "--t0", "100", "--dump", "d.txt"});
  EXPECT_EQ(r.code, 0) << r.o.err;
  EXPECT_EQ(ftest::Slurp("d.txt").rfind("% freq0, Re[d0], Im[d0], Pwr[d0], freq1, Re[d1]", 0), 0u);
  EXPECT_NE(r.o.out.find("\ninfo> after FFT. calculation time: "), std::string::npos);
  EXPECT_NE(r.o.out.find(" (sec).\n"), std::string::npos);

  // --dump wins over -g: no canvas is asked for.
  bool canvasCalled = false;
  auto canvas = [&](const xeloFT_canvasRequest&) {
    canvasCalled = true;
    return 0;
  };
  r = RunTool({"-df", "run.bin", "--t0", "100", "--dump", "d2.txt", "-g", "png"}, canvas);
  EXPECT_EQ(r.code, 0);
  EXPECT_FALSE(canvasCalled);
  EXPECT_TRUE(ftest::fs::exists("d2.txt"));

  // Unwritable outputs end non-zero.
  r = RunTool({"-df", "run.bin", "--t0", "100", "--dump", "no/dir/d.txt"});
  EXPECT_EQ(r.code, XELOFT_EXIT_WRITE);
  EXPECT_NE(r.o.err.find("couldn't write the dump file 'no/dir/d.txt'"), std::string::npos);
  r = RunTool({"-df", "run.bin", "--create-yfl-file", "no/dir/t.yfl"});
  EXPECT_EQ(r.code, XELOFT_EXIT_WRITE);

  // Outputs never replace an input.
  std::ofstream("good.yfl") << kYfl;
  for (const auto& args : {std::vector<std::string>{"-df", "run.bin", "--t0", "100", "--dump", "./run.bin"},
                           std::vector<std::string>{"-df", "run.bin", "--create-yfl-file", "run.bin"},
                           std::vector<std::string>{"good.yfl", "--dump", "run.bin"}}) {
    r = RunTool(args);
    EXPECT_EQ(r.code, XELOFT_EXIT_WRITE) << args.back();
    EXPECT_NE(r.o.err.find("would replace the input"), std::string::npos) << r.o.err;
    EXPECT_EQ(ftest::Slurp("run.bin"), before);
  }
}

// The template is a new fit description: an existing file (the user's own
// fit description, even a link) is not replaced.
TEST(XeloFTDriver, TemplateNeverReplacesAFile)
{
  ftest::WorkDir dir("template");
  WriteKxn("run.bin");
  std::ofstream("mine.yfl") << "the user's edits\n";
  ftest::fs::create_symlink("mine.yfl", "link.yfl");
  ftest::fs::create_symlink("nowhere.yfl", "dangling.yfl");
  for (const char* name : {"mine.yfl", "link.yfl", "dangling.yfl"}) {
    SCOPED_TRACE(name);
    const Result r = RunTool({"-df", "run.bin", "--create-yfl-file", name});
    EXPECT_EQ(r.code, XELOFT_EXIT_WRITE);
    EXPECT_NE(r.o.err.find(std::string(">> xeloFT **ERROR** the template fit description '") + name +
                           "' exists already; it is not replaced, nothing written."),
              std::string::npos)
        << r.o.err;
  }
  EXPECT_EQ(ftest::Slurp("mine.yfl"), "the user's edits\n");
  EXPECT_FALSE(ftest::fs::exists("nowhere.yfl"));
  const Result r = RunTool({"-df", "run.bin", "--create-yfl-file", "new.yfl"});
  EXPECT_EQ(r.code, 0) << r.o.err;
  EXPECT_NE(ftest::Slurp("new.yfl").find("\nGLOBAL\n"), std::string::npos);
}

TEST(XeloFTDriver, DataFailuresEndWithMinusNine)
{
  ftest::WorkDir dir("datafail");
  WriteKxn("run.bin");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"-df", "run.bin", "--histo", "3"}, "found histo no 3 > # of histo in the file (run.bin // # histo: 2)."},
      {{"-df", "run.bin", "--histo", "0"}, "found histo no 0, which is not present in the file (run.bin)."},
      {{"-df", "missing.bin"}, "couldn't read data-file 'missing.bin'."},
      {{"-df", "run.bin", "--t0", "5000"}, "couldn't Fourier transform data set 0"},
      {{"-df", "run.bin", "--t0", "100", "-tr", "30", "40"}, "its time window holds no usable data."},
  };
  for (const Case& c : cases) {
    const Result r = RunTool(c.args);
    EXPECT_EQ(r.code, XELOFT_EXIT_DATA) << c.args.back();
    EXPECT_NE(r.o.err.find(c.message), std::string::npos) << c.args.back() << "\n" << r.o.err;
  }

  // Inputs that give no data set at all (the readers refuse such files).
  xeloFT_startup_param param;
  xeloFT_init(param);
  PPrepFourier prep;
  int code = 0;
  const ftest::Output o = ftest::Capture([&] { code = xeloFT_transformAndShow(param, prep, {}, {}, nullptr); });
  EXPECT_EQ(code, XELOFT_EXIT_DATA);
  EXPECT_EQ(o.err, "\n>> xeloFT **ERROR** no data set to transform: the inputs select no run and no histogram.\n");
}

TEST(XeloFTDriver, CanvasRequest)
{
  ftest::WorkDir dir("request");
  WriteKxn("run.bin", 3);
  std::ofstream("good.yfl") << kYfl;
  // The engines live only while the canvas runs.
  xeloFT_canvasRequest seen;
  int unitTag = 0;
  double maxFreq = 0.0;
  auto canvas = [&](const xeloFT_canvasRequest& r) {
    seen = r;
    unitTag = r.fourier.at(0)->GetUnitTag();
    maxFreq = r.fourier.at(0)->GetMaxFreq();
    return 7;
  };

  Result r = RunTool({"good.yfl", "-df", "run.bin", "--t0", "100", "-fo", "phaseOptReal", "-u", "TESLA", "-ph", "10",
                      "-ad", "--timeout", "0", "-g", "png", "--title", "T"},
                     canvas);
  EXPECT_EQ(r.code, 7) << "the canvas's code is the tool's";
  ASSERT_EQ(seen.fourier.size(), 4u);
  EXPECT_EQ(seen.dataSetTags, (PIntVector{0, 1, 1, 1}));
  EXPECT_EQ(seen.plotTag, FOURIER_PLOT_PHASE_OPT_REAL);
  EXPECT_EQ(unitTag, FOURIER_UNIT_TESLA);
  EXPECT_EQ(seen.fourierRange[0], 0.0);
  EXPECT_EQ(seen.fourierRange[1], maxFreq) << "the default Fourier range";
  EXPECT_EQ(seen.startPhase, 10.0);
  EXPECT_TRUE(seen.averagePerSet);
  EXPECT_EQ(seen.timeoutSec, 0);
  EXPECT_EQ(seen.title, "T");
  EXPECT_EQ(seen.graphicsFile, "good.png");
  EXPECT_TRUE(seen.useStartupLists) << "the default startup file was written and read";
  EXPECT_FALSE(seen.markers.empty());

  // Without -fo, -u and -g: power, MHz, interactive; the fit description's title.
  r = RunTool({"good.yfl"}, canvas);
  EXPECT_EQ(seen.plotTag, FOURIER_PLOT_POWER);
  EXPECT_EQ(unitTag, FOURIER_UNIT_FREQ);
  EXPECT_EQ(seen.graphicsFile, "");
  EXPECT_EQ(seen.title, "a test run");

  // A build without a canvas says so and ends non-zero.
  r = RunTool({"good.yfl"});
  EXPECT_EQ(r.code, XELOFT_EXIT_CANVAS);
  EXPECT_NE(r.o.err.find("has no canvas"), std::string::npos);
}

TEST(XeloFTDriver, GraphicsFileNames)
{
  struct Case {
    PStringVector yfl, data;
    std::string ext, name;
  };
  const Case cases[] = {
      {{"run/a.yfl", "b.yfl"}, {"c.root"}, "png", "run/a.png"},
      {{}, {"data/b.root"}, "pdf", "data/b.pdf"},
      {{}, {"../runs/run3526"}, "svg", "../runs/run3526.svg"},
      {{"x.y/run"}, {}, "eps", "x.y/run.eps"},
      {{"fit.yfl.v2"}, {}, "png", "fit.png.v2"}, // the suite's rule: the last ".yfl" of the file name
      {{"a.yfl.d/x.yfl.yfl"}, {}, "svg", "a.yfl.d/x.yfl.svg"},
  };
  for (const Case& c : cases) {
    xeloFT_startup_param p;
    xeloFT_init(p);
    p.yflFileList = c.yfl;
    p.dataFileList = c.data;
    p.graphicsExt = c.ext;
    EXPECT_EQ(xeloFT_graphicsFileName(p), c.name);
  }
}

} // namespace
