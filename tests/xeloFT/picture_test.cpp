// xeloFT's pictures without a display: every graphics format read back by
// an independent reader, "-g root" by jsroot, and the power spectrum of run
// 3526 written into the build tree for a person to look at.
#include <QImage>

#include <chrono>
#include <map>

#include "../canvas/CanvasTestUtil.h"
#include "../programs/ProcessUtil.h"
#include "Locales.h"
#include "rootio/TFile.h"

namespace
{

namespace fs = std::filesystem;

const std::string kRun3526 = std::string(XELO_TEST_DATA_DIR) + "/kxn/run_3526.bin";

// The view of run 3526 that shows its lines: forward and backward
// histograms after the prompt peak, the muon decay taken out.
std::vector<std::string> Run3526(const std::string& dir, const std::vector<std::string>& extra)
{
  fs::copy_file(kRun3526, dir + "/run_3526.bin", fs::copy_options::overwrite_existing);
  std::vector<std::string> args = {XELOFT_BIN,
                                   "-df",
                                   "run_3526.bin",
                                   "--histo",
                                   "1",
                                   "2",
                                   "-lc",
                                   "1",
                                   "-tr",
                                   "0.02",
                                   "3",
                                   "-ap",
                                   "medium",
                                   "-fp",
                                   "16",
                                   "-fr",
                                   "5",
                                   "40",
                                   "--title",
                                   "run 3526, BaCo2V2O8, 2 K, zero field"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

class XeloFTPictures : public testing::TestWithParam<const char*>
{
};

TEST_P(XeloFTPictures, EveryFormatWithoutADisplay)
{
  const std::string format = GetParam();
  const std::string dir = canvastest::TempDir("xeloFT_" + format);
  std::string out;
  // No display at all: the batch export needs none.
  std::vector<std::string> args = Run3526(dir, {"-g", format});
  args.insert(args.begin(), {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"});
  ASSERT_EQ(proc::Run(args, dir, &out), 0) << out;
  const std::string file = dir + "/run_3526." + format;
  EXPECT_NE(
      out.find(">> SaveGraphicsAndQuit: will dump the canvas into a graphics output file: run_3526." + format + " ..."),
      std::string::npos)
      << out;
  bool skipped = false;
  const std::string why = canvastest::CheckWithIndependentReader(file, format, 800, 800, &skipped,
                                                                 format == "svg" || format == "pdf" ? "Frequency" : "");
  if (skipped)
    GTEST_SKIP() << why;
  EXPECT_TRUE(why.empty()) << why;
  if (format == "root") {
    // The spectra drawn, under the canvas's key and its pad's.
    rootio::TFile f;
    ASSERT_TRUE(f.Open(file));
    ASSERT_NE(f.GetDirectory("fMainCanvas/fFourierPad"), nullptr);
    std::string json;
    bool jsSkipped = false;
    const bool ok = canvastest::JsrootSummary(file, json, &jsSkipped);
    if (jsSkipped)
      GTEST_SKIP() << json;
    ASSERT_TRUE(ok) << json;
    EXPECT_NE(json.find("fMainCanvas/fFourierPad/histo 0_Fourier_Pwr;1 TH1F"), std::string::npos)
        << json.substr(0, 800);
    EXPECT_NE(json.find("fMainCanvas/fFourierPad/histo 1_Fourier_Pwr;1 TH1F"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, XeloFTPictures,
                         testing::Values("png", "jpg", "xpm", "gif", "svg", "pdf", "eps", "root"));

// Dark pixels inside a box of the picture (fractions of its size).
int Ink(const QImage& image, double x0, double y0, double x1, double y1)
{
  int n = 0;
  for (int y = int(y0 * image.height()); y < int(y1 * image.height()); ++y)
    for (int x = int(x0 * image.width()); x < int(x1 * image.width()); ++x)
      n += qGray(image.pixel(x, y)) < 200;
  return n;
}

// The power spectrum of run 3526 for a person to look at: both lines, axes
// titled in MHz and power, the legend of both histograms.
TEST(XeloFTPicture, PowerSpectrumOfRun3526)
{
  const std::string dir = canvastest::TempDir("xeloFT_picture");
  std::string out;
  ASSERT_EQ(proc::Run(Run3526(dir, {"-g", "png"}), dir, &out), 0) << out;
  const std::string picture = canvastest::PictureDir() + "/xeloFT_run3526_power.png";
  fs::copy_file(dir + "/run_3526.png", picture, fs::copy_options::overwrite_existing);
  QImage image(QString::fromStdString(picture));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 800);
  EXPECT_EQ(image.height(), 800);
  EXPECT_GT(Ink(image, 0.1, 0.15, 0.9, 0.7), 3000) << "the spectra";
  EXPECT_GT(Ink(image, 0.0, 0.0, 1.0, 0.05), 100) << "the title line";
  EXPECT_GT(Ink(image, 0.0, 0.82, 1.0, 0.99), 300) << "the legend";
}

// In a comma-decimal locale the tool draws and dumps its numbers with a
// point: the texts of its picture (axes, legend) hold no decimal comma (the
// y axis once read "0,75"), and the dump is the same bytes as in the C
// locale.
TEST(XeloFTPicture, NumbersWithAPointInEveryLocale)
{
  const std::string dir = canvastest::TempDir("xeloFT_locale");
  std::string out;
  std::map<std::string, std::string> dumps;
  for (const char* locale : locales::kNames) {
    std::vector<std::string> args = Run3526(dir, {"--dump", "run_3526.dat"});
    args.insert(args.begin(), {"/usr/bin/env", std::string("LC_ALL=") + locale, std::string("LANG=") + locale});
    ASSERT_EQ(proc::Run(args, dir, &out), 0) << out;
    dumps[locale] = canvastest::Slurp(dir + "/run_3526.dat");
  }
  EXPECT_GT(dumps["C"].size(), 1000u);
  EXPECT_EQ(dumps["C"], dumps["de_DE.UTF-8"]);

  for (const char* format : {"svg", "png"}) {
    std::vector<std::string> args = Run3526(dir, {"-g", format});
    args.insert(args.begin(), {"/usr/bin/env", "LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"});
    ASSERT_EQ(proc::Run(args, dir, &out), 0) << out;
  }
  size_t points = 0;
  for (const std::string& t : locales::SvgTexts(canvastest::Slurp(dir + "/run_3526.svg"))) {
    EXPECT_FALSE(locales::HasDecimalComma(t)) << t;
    points += t.find('.') != std::string::npos;
  }
  EXPECT_GT(points, 3u); // the y axis
  fs::copy_file(dir + "/run_3526.png", canvastest::PictureDir() + "/xeloFT_run3526_power_de_DE.png",
                fs::copy_options::overwrite_existing);
}

} // namespace

namespace
{

// The canvas in a window (offscreen) runs until its timeout; without any
// display the tool says so and ends non-zero instead of aborting.
TEST(XeloFTWindow, RunsUntilTheTimeoutAndNeedsADisplay)
{
  const std::string dir = canvastest::TempDir("xeloFT_window");
  fs::copy_file(kRun3526, dir + "/run_3526.bin", fs::copy_options::overwrite_existing);
  std::string out;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(proc::Run({"/usr/bin/env", "QT_QPA_PLATFORM=offscreen", XELOFT_BIN, "-df", "run_3526.bin", "--histo", "1",
                       "-fr", "0", "40", "--timeout", "1"},
                      dir, &out),
            0)
      << out;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(seconds, 0.9);
  EXPECT_LT(seconds, 30.0);

  EXPECT_EQ(proc::Run({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", XELOFT_BIN,
                       "-df", "run_3526.bin", "--histo", "1"},
                      dir, &out),
            256 - 10);
  EXPECT_NE(out.find("no display found"), std::string::npos) << out;
}

} // namespace
