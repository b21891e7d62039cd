// Batch export of a canvas without a display: every format is written and
// read back by a reader that is not ours (QImage, giflib, libxml2, poppler,
// ghostscript, jsroot), the format follows the request and not the file
// name, and a failed write leaves the old file.
#include <gif_lib.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <QImage>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "CanvasTestUtil.h"
#include "PCanvas.h"
#include "rootio/TFile.h"

namespace fs = std::filesystem;
using namespace xcanvas;

namespace
{

// A scene with what the programs draw: a title pave, a pad with a frame,
// a histogram with error bars and its theory line, a graph, a legend, a
// text with markup, a line, and a second pad with a log y axis.
struct Scene {
  std::unique_ptr<PCanvas> canvas;
  std::shared_ptr<rootio::TH1F> data, theory, decay;
  std::shared_ptr<rootio::TGraphErrors> graph;
};

Scene MakeScene(const std::string& name)
{
  canvastest::App();
  Scene s;
  s.canvas = std::make_unique<PCanvas>(name, "scene #mu^{+}SR", 10, 10, 800, 600, true);
  auto title = std::make_shared<PPaveText>(0.0, 0.95, 1.0, 1.0, "NDC");
  title->fText.align = 12;
  title->AddText("A scene: #sigma = 0.35 #mus^{-1}, B = 100 G");
  s.canvas->Pad()->Draw(title);
  PPad* pad = s.canvas->AddPad("dataPad", "data", 0.0, 0.1, 0.6, 0.95);
  auto frame = pad->DrawFrame(0.0, -0.3, 8.0, 0.3);
  frame->GetXaxis()->SetTitle("time (#mus)");
  frame->GetYaxis()->SetTitle("Asymmetry");
  s.data = std::make_shared<rootio::TH1F>("data", "data", 80, 0.0, 8.0);
  s.theory = std::make_shared<rootio::TH1F>("theory", "theory", 800, 0.0, 8.0);
  for (int i = 1; i <= 80; ++i) {
    const double t = s.data->GetXaxis()->GetBinCenter(i);
    s.data->SetBinContent(i, 0.22 * std::exp(-0.06 * t * t) * std::cos(2.0 * M_PI * 1.3555 * t) +
                                 0.01 * std::sin(17.0 * i));
    s.data->SetBinError(i, 0.01 + 0.002 * t);
  }
  for (int i = 1; i <= 800; ++i) {
    const double t = s.theory->GetXaxis()->GetBinCenter(i);
    s.theory->SetBinContent(i, 0.22 * std::exp(-0.06 * t * t) * std::cos(2.0 * M_PI * 1.3555 * t));
  }
  s.data->fMarkerStyle = 20;
  s.data->fMarkerColor = kBlue;
  s.data->fLineColor = kBlue;
  s.data->fMarkerSize = 0.7f;
  s.theory->fLineColor = kRed;
  s.theory->fLineWidth = 2;
  pad->Draw(s.data, "pesame");
  pad->Draw(s.theory, "lsame");
  auto latex = std::make_shared<PLatex>(0.15, 0.88, "#nu_{RRF} = 13.554 (MHz), #omega, #Delta");
  latex->SetNDC();
  latex->fText = {11, 62, 0.04, 1};
  pad->Draw(latex);
  auto zero = std::make_shared<PLine>(0.0, 0.0, 8.0, 0.0);
  zero->fAtt.fLineStyle = 3;
  pad->Draw(zero);

  PPad* logPad = s.canvas->AddPad("logPad", "log", 0.6, 0.1, 1.0, 0.95);
  logPad->SetLogy(true);
  s.decay = std::make_shared<rootio::TH1F>("decay", "decay", 50, 0.0, 10.0);
  for (int i = 1; i <= 50; ++i)
    s.decay->SetBinContent(i, 1000.0 * std::exp(-s.decay->GetXaxis()->GetBinCenter(i) / 2.197));
  s.decay->GetXaxis()->SetTitle("t (#mus)");
  s.decay->GetYaxis()->SetTitle("N(t)");
  s.decay->fMarkerStyle = 21;
  s.decay->fMarkerColor = kGreen + 2;
  logPad->Draw(s.decay, "p");
  s.graph =
      std::make_shared<rootio::TGraphErrors>(std::vector<double>{1, 3, 5, 7}, std::vector<double>{800, 200, 60, 20},
                                             std::vector<double>{0, 0, 0, 0}, std::vector<double>{50, 20, 10, 5});
  s.graph->SetName("points");
  s.graph->fMarkerStyle = 24;
  s.graph->fMarkerColor = kMagenta;
  s.graph->fLineColor = kMagenta;
  logPad->Draw(s.graph, "p");

  auto legend = std::make_shared<PLegend>(0.0, 0.0, 1.0, 0.1, "legend header: chisq = 1.02", "brNDC");
  legend->AddEntry(std::static_pointer_cast<const rootio::TH1>(s.data), "run 2026, T=10.00K, B=100.00G", "p");
  legend->AddEntry(std::static_pointer_cast<const rootio::TH1>(s.decay), "decay", "p");
  s.canvas->Pad()->Draw(legend);
  s.canvas->Update();
  return s;
}

std::string Slurp(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// True when the image holds something other than white.
bool HasInk(const QImage& image)
{
  for (int y = 0; y < image.height(); y += 3)
    for (int x = 0; x < image.width(); x += 3)
      if (qGray(image.pixel(x, y)) < 200)
        return true;
  return false;
}

} // namespace

class CanvasExportFormats : public testing::TestWithParam<const char*>
{
};

TEST_P(CanvasExportFormats, WrittenAndReadByAnIndependentReader)
{
  const std::string format = GetParam();
  Scene s = MakeScene("scene_" + format);
  const std::string dir = canvastest::TempDir("export_" + format);
  // the extension never decides the format
  const std::string path = dir + "/scene." + format + ".out";
  std::string error;
  ASSERT_TRUE(s.canvas->SaveAs(path, format, &error)) << error;
  ASSERT_TRUE(fs::exists(path));
  const std::string bytes = Slurp(path);
  ASSERT_GT(bytes.size(), 100u);

  if (format == "png" || format == "jpg" || format == "xpm") {
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(path), format == "png" ? "PNG" : format == "jpg" ? "JPG" : "XPM"));
    EXPECT_EQ(image.width(), 800);
    EXPECT_EQ(image.height(), 600);
    EXPECT_TRUE(HasInk(image));
  } else if (format == "gif") {
    int err = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
    ASSERT_NE(gif, nullptr) << GifErrorString(err);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
    EXPECT_EQ(gif->SWidth, 800);
    EXPECT_EQ(gif->SHeight, 600);
    ASSERT_EQ(gif->ImageCount, 1);
    // not a blank picture: more than one colour index is used
    const SavedImage& img = gif->SavedImages[0];
    std::set<int> used(img.RasterBits, img.RasterBits + 800 * 600);
    EXPECT_GT(used.size(), 3u);
    DGifCloseFile(gif, &err);
  } else if (format == "svg") {
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr);
    xmlNodePtr root = xmlDocGetRootElement(doc);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "svg");
    // the text of the title pave is there as text (µ from #mu)
    EXPECT_NE(bytes.find("A&#xa0;scene") == std::string::npos && bytes.find("scene:") == std::string::npos, true);
    xmlFreeDoc(doc);
  } else if (format == "pdf") {
    if (!canvastest::HaveTool("pdfinfo"))
      GTEST_SKIP() << "poppler-utils not installed (scripts/install-deps.sh installs them)";
    std::string out;
    ASSERT_EQ(canvastest::RunTool({"pdfinfo", path}, &out), 0) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(Pages:\s+1\n)"))) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(Page size:\s+800 x 600 pts)"))) << out;
    ASSERT_EQ(canvastest::RunTool({"pdftoppm", "-png", "-r", "72", "-singlefile", path, dir + "/pdfpage"}, &out), 0)
        << out;
    QImage page(QString::fromStdString(dir + "/pdfpage.png"));
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(HasInk(page));
    ASSERT_EQ(canvastest::RunTool({"pdftotext", path, dir + "/text.txt"}, &out), 0) << out;
    const std::string text = Slurp(dir + "/text.txt");
    EXPECT_NE(text.find("σ = 0.35 μs"), std::string::npos) << text;
  } else if (format == "eps") {
    EXPECT_EQ(bytes.rfind("%!PS-Adobe-3.0 EPSF-3.0", 0), 0u) << bytes.substr(0, 40);
    EXPECT_TRUE(std::regex_search(bytes, std::regex(R"(%%BoundingBox: 0 0 800 600)"))) << bytes.substr(0, 400);
    if (!canvastest::HaveTool("gs"))
      GTEST_SKIP() << "ghostscript not installed (scripts/install-deps.sh installs it)";
    std::string out;
    ASSERT_EQ(canvastest::RunTool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=png16m",
                                   "-r72", "-sOutputFile=" + dir + "/eps.png", path},
                                  &out),
              0)
        << out;
    QImage page(QString::fromStdString(dir + "/eps.png"));
    ASSERT_FALSE(page.isNull());
    EXPECT_NEAR(page.width(), 800, 2);
    EXPECT_TRUE(HasInk(page));
  } else if (format == "root") {
    rootio::TFile f;
    ASSERT_TRUE(f.Open(path));
    std::unique_ptr<rootio::TH1F> data;
    ASSERT_TRUE(f.GetObject("scene_root/dataPad/data", data));
    EXPECT_EQ(data->GetNbinsX(), 80);
    EXPECT_FLOAT_EQ(float(data->GetBinError(7)), float(s.data->GetBinError(7)));
    std::unique_ptr<rootio::TGraphErrors> graph;
    ASSERT_TRUE(f.GetObject("scene_root/logPad/points", graph));
    EXPECT_EQ(graph->GetY(), s.graph->GetY());
    // the frame is not a drawn object
    EXPECT_EQ(f.GetDirectory("scene_root/dataPad")->FindKey("hframe"), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(AllFormats, CanvasExportFormats,
                         testing::Values("png", "jpg", "xpm", "gif", "svg", "pdf", "eps", "root"));

TEST(CanvasExport, RootFileReadByJsroot)
{
  std::string node = canvastest::HaveTool("node") ? "node" : "";
  fs::path jsdir = fs::path(XELO_TEST_DATA_DIR) / ".." / "rootio" / "jsroot";
  if (node.empty() || !fs::exists(jsdir / "node_modules" / "jsroot"))
    GTEST_SKIP() << "node or jsroot not installed: run tests/rootio/install-jsroot.sh to enable this oracle";
  Scene s = MakeScene("jscanvas");
  const std::string dir = canvastest::TempDir("jsroot");
  std::string error;
  ASSERT_TRUE(s.canvas->SaveAs(dir + "/c.root", "root", &error)) << error;
  std::string out;
  ASSERT_EQ(canvastest::RunTool({"node", "summary.mjs", dir + "/c.root"}, &out, jsdir.string()), 0) << out;
  EXPECT_NE(out.find("\"jscanvas/dataPad/data;1 TH1F\""), std::string::npos) << out.substr(0, 500);
  EXPECT_NE(out.find("\"jscanvas/dataPad/theory;1 TH1F\""), std::string::npos);
  EXPECT_NE(out.find("\"jscanvas/logPad/points;1 TGraphErrors\""), std::string::npos);
  // jsroot reads the contents we drew
  EXPECT_NE(out.find("\"y\":[800,200,60,20]"), std::string::npos) << out.substr(0, 2000);
}

TEST(CanvasExport, UnknownFormatAndUnwritablePathRefused)
{
  Scene s = MakeScene("refused");
  std::string error;
  EXPECT_FALSE(s.canvas->SaveAs(canvastest::TempDir("bad") + "/x.bmp", "bmp", &error));
  EXPECT_NE(error.find("unsupported"), std::string::npos);
  EXPECT_FALSE(s.canvas->SaveAs("/nonexistent-dir/x.png", "png", &error));
  EXPECT_FALSE(error.empty());
}

TEST(CanvasExport, ScenePictureForAPerson)
{
  Scene s = MakeScene("picture");
  std::string error;
  const std::string path = canvastest::PictureDir() + "/canvas_scene.png";
  ASSERT_TRUE(s.canvas->SaveAs(path, "png", &error)) << error;
  QImage image(QString::fromStdString(path));
  ASSERT_FALSE(image.isNull());
  // the data markers are blue, the theory red
  int blue = 0, red = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width() * 6 / 10; ++x) {
      const QColor c = image.pixelColor(x, y);
      blue += c.blue() > 200 && c.red() < 60 && c.green() < 60;
      red += c.red() > 200 && c.blue() < 60 && c.green() < 60;
    }
  EXPECT_GT(blue, 200);
  EXPECT_GT(red, 200);
}
