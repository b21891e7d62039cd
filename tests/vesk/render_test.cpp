// Script mode end to end without a display: a fixture script derives the
// penetration depth from a synthetic scan's table and plots it into pdf and
// png, and writes its macro; every graphics format is read back by a reader
// of its own (poppler for pdf, QImage for png and jpg, giflib for gif, an
// XML reader for svg).
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gif_lib.h>
#include <qcustomplot.h>

#include <regex>

#include "PCanvas.h"
#include "PveskPlotDraw.h"
#include "PveskQcpRenderer.h"
#include "PveskScript.h"
#include "PveskScriptCheck.h"
#include "VeskTestUtil.h"

using namespace vesktest;

namespace
{

// Fraction of pixels that are not (nearly) white, and of those that are dark.
struct Ink {
  double any = 0.0, dark = 0.0;
};

Ink InkOf(const QImage& image)
{
  Ink ink;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  double any = 0, dark = 0;
  for (int y = 0; y < rgb.height(); ++y) {
    for (int x = 0; x < rgb.width(); ++x) {
      const QColor c(rgb.pixel(x, y));
      if (c.lightness() < 235)
        ++any;
      if (c.lightness() < 80)
        ++dark;
    }
  }
  const double n = static_cast<double>(rgb.width()) * rgb.height();
  ink.any = any / n;
  ink.dark = dark / n;
  return ink;
}

void ExpectDrawn(const QImage& image, int width, int height)
{
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), width);
  EXPECT_EQ(image.height(), height);
  const Ink ink = InkOf(image);
  EXPECT_GT(ink.any, 0.01); // axes, labels, markers
  EXPECT_LT(ink.any, 0.3);  // on a white canvas
  EXPECT_GT(ink.dark, 0.002);
}

QString Run(const QString& program, const QStringList& args, int* rc = nullptr)
{
  QProcess p;
  p.start(program, args);
  EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
  if (rc)
    *rc = p.exitCode();
  return QString::fromLocal8Bit(p.readAllStandardOutput());
}

void ExpectPdf(const std::string& path)
{
  int rc = -1;
  const QString info = Run("pdfinfo", {QString::fromStdString(path)}, &rc);
  ASSERT_EQ(rc, 0) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+600 x 700 pts"))) << info.toStdString();
  const QString prefix = QString::fromStdString(path) + "_page";
  Run("pdftoppm", {"-png", "-r", "72", "-singlefile", QString::fromStdString(path), prefix}, &rc);
  ASSERT_EQ(rc, 0);
  ExpectDrawn(QImage(prefix + ".png"), 600, 700);
}

void ExpectGif(const std::string& path, int width, int height)
{
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  ASSERT_NE(gif, nullptr) << GifErrorString(error);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
  EXPECT_EQ(gif->SWidth, width);
  EXPECT_EQ(gif->SHeight, height);
  ASSERT_EQ(gif->ImageCount, 1);
  const ColorMapObject* map = gif->SColorMap;
  ASSERT_NE(map, nullptr);
  QImage image(width, height, QImage::Format_RGB32);
  const GifByteType* raster = gif->SavedImages[0].RasterBits;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const GifColorType c = map->Colors[raster[y * width + x]];
      image.setPixel(x, y, qRgb(c.Red, c.Green, c.Blue));
    }
  DGifCloseFile(gif, &error);
  ExpectDrawn(image, width, height);
}

void ExpectSvg(const std::string& path)
{
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  int elements = 0, paths = 0;
  QString viewBox;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement)
      continue;
    ++elements;
    if (xml.name() == QLatin1String("svg")) {
      viewBox = xml.attributes().value("viewBox").toString();
    }
    if (xml.name() == QLatin1String("path") || xml.name() == QLatin1String("polyline"))
      ++paths;
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(viewBox.toStdString(), "0 0 600 700");
  EXPECT_GT(paths, 8); // axes, ticks, markers and error bars
  EXPECT_GT(elements, 20);
}

struct ScriptRun {
  int check = 0, rc = 0;
  std::string err;
};

// Reads, checks and runs a script file as script mode does.
ScriptRun RunScript(const std::string& file)
{
  ScriptRun s;
  QStringList lines;
  PveskQcpRenderer renderer;
  const Output o = Capture([&] {
    if (vesk_script_read(file.c_str(), lines) != 0)
      return -100;
    s.check = vesk_script_syntax_check(lines);
    if (s.check != 0)
      return s.check;
    PveskScript runner(lines);
    runner.setRenderer(&renderer);
    runner.executeScript();
    return runner.exitCode();
  });
  s.rc = o.rc;
  s.err = o.err;
  return s;
}

} // namespace

TEST(VeskScriptPlot, PenetrationDepthEndToEnd)
{
  WorkDir dir("e2e_plot");
  const std::string out = PICTURE_DIR;
  fs::create_directories(out);
  EnvVar data("VESK_DATA", XELO_TEST_DATA_DIR "/vesk");
  EnvVar save("VESK_OUT", out.c_str());
  for (const char* f : {"lambda.pdf", "lambda.png", "lambda.C"})
    fs::remove(out + "/" + f);

  const ScriptRun s = RunScript(XELO_TEST_DATA_DIR "/vesk/lambda.vsk");
  ASSERT_EQ(s.check, 0) << s.err;
  ASSERT_EQ(s.rc, 0) << s.err;
  EXPECT_EQ(s.err, "");
  ExpectPdf(out + "/lambda.pdf");
  ExpectDrawn(QImage(QString::fromStdString(out + "/lambda.png")), 1200, 1400);
  // no temporary macro is left behind
  EXPECT_FALSE(fs::exists(out + "/__out.C"));

  const std::string macro = std::regex_replace(
      Slurp(out + "/lambda.C"), std::regex("\n// \\d\\d/\\d\\d/\\d\\d - \\d\\d:\\d\\d:\\d\\d\n"), "\n// <date>\n");
  const std::string golden = Slurp(XELO_TEST_DATA_DIR "/vesk/lambda.C");
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(macro, std::regex_replace(golden, std::regex("<path>"), out + "/lambda.C"));
}

TEST(VeskScriptPlot, EveryFormat)
{
  WorkDir dir("formats");
  const std::string out = std::string(PICTURE_DIR) + "/all";
  fs::create_directories(out);
  Spit(dir / "all.vsk", "loadPath " XELO_TEST_DATA_DIR "/vesk\nload scan_tf.db\nload scan_tf.dat\nsavePath " + out +
                            "\nselectAll\nx dataT\ny Sigma Asym\nnorm\nplot all.pdf\nplot all.png\nplot all.jpg\n"
                            "plot all.svg\nplot all.gif\n");
  const ScriptRun s = RunScript(dir / "all.vsk");
  ASSERT_EQ(s.rc, 0) << s.err;
  ExpectPdf(out + "/all.pdf");
  ExpectDrawn(QImage(QString::fromStdString(out + "/all.png")), 1200, 1400);
  ExpectDrawn(QImage(QString::fromStdString(out + "/all.jpg")), 1200, 1400);
  ExpectSvg(out + "/all.svg");
  ExpectGif(out + "/all.gif", 1200, 1400);
  // four graphs in the colours of the first four styles
  const QImage png(QString::fromStdString(out + "/all.png"));
  bool red = false, blue = false, green = false;
  for (int y = 0; y < png.height(); ++y)
    for (int x = 0; x < png.width(); ++x) {
      const QRgb p = png.pixel(x, y);
      red |= p == qRgb(255, 0, 0);
      blue |= p == qRgb(0, 0, 255);
      green |= p == qRgb(0, 255, 0);
    }
  EXPECT_TRUE(red && blue && green);
}

TEST(VeskScriptPlot, FailuresEndNonZero)
{
  WorkDir dir("plot_fail");
  // the plot cannot be written: the run fails (no silent success)
  Spit(dir / "bad.vsk", "loadPath " XELO_TEST_DATA_DIR "/vesk\nload scan_tf.db\nsavePath /proc/vesk_none\nselect 0\n"
                        "x dataT\ny Sigma\nplot s.png\n");
  ScriptRun s = RunScript(dir / "bad.vsk");
  EXPECT_EQ(s.rc, -3);
  EXPECT_NE(s.err.find("**ERROR** couldn't write the plot '/proc/vesk_none/s.png':"), std::string::npos) << s.err;
  // a plot without entries is an empty frame, not a crash
  Spit(dir / "empty.vsk", "loadPath " XELO_TEST_DATA_DIR "/vesk\nload scan_tf.db\nplot empty.png\n");
  s = RunScript(dir / "empty.vsk");
  EXPECT_EQ(s.rc, 0) << s.err;
  EXPECT_FALSE(QImage(QString::fromStdString(dir / "empty.png")).isNull());
  // without a renderer
  PveskScript runner({"plot x.png"});
  const Output o = Capture([&] { return runner.executeScript(); });
  EXPECT_EQ(o.rc, -3);
  EXPECT_EQ(o.err, "\n**ERROR** no plot renderer present, './x.png' not written.\n\n");
}

TEST(VeskScriptPlot, TitleMarkup)
{
  const std::pair<const char*, const char*> cases[] = {
      {"#sigma (1/#mus)", "σ (1/μs)"},
      {"#lambda/max(#lambda)", "λ/max(λ)"},
      {"#alpha_{LR}", "α_LR"},
      {"T_{0} (K)", "T₀ (K)"},
      {"x^{2}", "x²"},
      {"N0_1", "N0_1"},
      {"#Delta#omega", "Δω"},
      {"#unknown", "#unknown"},
      {"a_{b", "a_{b"},
      {"B_{ext} (G)", "Bₑₓₜ (G)"},
      {"#alpha_{LR,2}", "α_LR,2"},
      {"100#circC", "100°C"},
  };
  for (const auto& [markup, text] : cases)
    EXPECT_EQ(PveskLatexToUnicode(QString::fromUtf8(markup)).toStdString(), text) << markup;
}

// Every y line of a script is a graph of the plot: the work per graph stays
// the same however many there are. QCustomPlot's own legend, which no pad
// shows, is left empty (each entry searched all the earlier ones: 400 y
// lines took 2.7 s, 3000 more than a minute).
TEST(VeskScriptPlot, ManyGraphsLeaveTheHiddenLegendEmpty)
{
  PveskPlotSpec spec;
  const int graphs = 500;
  for (int i = 0; i < graphs; ++i) {
    PveskPlotGraph g;
    g.name = QString("g_0_%1").arg(i);
    g.x = {1.0, 2.0};
    g.y = {double(i), double(i) + 0.5};
    g.yNegErr = g.yPosErr = {0.1, 0.1};
    spec.graphs.append(g);
  }
  spec.yMax = graphs;
  xcanvas::PCanvas canvas("many", "many", 0, 0, 600, 700, true);
  PveskDrawPlot(canvas.AddPad("pad", "pad", 0.0, 0.0, 1.0, 1.0), spec, false);
  canvas.Update();
  EXPECT_GE(canvas.Plot()->plottableCount(), graphs);
  EXPECT_EQ(canvas.Plot()->legend->itemCount(), 0);
  ExpectDrawn(canvas.Render(), 600, 700);
}
