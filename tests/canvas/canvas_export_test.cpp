// Batch export of a canvas without a display: every format is written and
// read back by a reader that is not ours (QImage, giflib, libxml2, poppler,
// ghostscript, jsroot), the format follows the request and not the file
// name, and a failed write leaves the old file.
#include <QImage>
#include <QMainWindow>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "CanvasTestUtil.h"
#include "PCanvas.h"
#include "rootio/TFile.h"
#include "rootio/TFolder.h"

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
  bool skipped = false;
  // the title's markup arrives as text: #sigma, #mu and the superscript
  const std::string text = format == "pdf" ? "σ = 0.35 μs" : format == "svg" ? "scene:" : "";
  const std::string why = canvastest::CheckWithIndependentReader(path, format, 800, 600, &skipped, text);
  if (skipped)
    GTEST_SKIP() << why;
  EXPECT_TRUE(why.empty()) << why;
  if (format == "root") {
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
                         testing::Values("png", "jpg", "xpm", "gif", "svg", "pdf", "eps", "root"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(CanvasExport, RootFileReadByJsroot)
{
  Scene s = MakeScene("jscanvas");
  const std::string dir = canvastest::TempDir("jsroot");
  std::string error;
  ASSERT_TRUE(s.canvas->SaveAs(dir + "/c.root", "root", &error)) << error;
  std::string out;
  bool skipped = false;
  const bool ok = canvastest::JsrootSummary(dir + "/c.root", out, &skipped);
  if (skipped)
    GTEST_SKIP() << out;
  ASSERT_TRUE(ok) << out;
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

// A title with characters outside ASCII is drawn as written: the PDF's text
// holds them, and the PNG is there to be looked at.
TEST(CanvasExport, TitleWithMuSigmaAndDegreeIsDrawnAsWritten)
{
  canvastest::App();
  const std::string title = "\xe2\x80\xa6 \xc2\xb5SR: \xcf\x83 = 0.35 #mus^{-1}, \xcf\x86 = 30\xc2\xb0";
  PCanvas canvas("utf8", title, 10, 10, 600, 200, true);
  auto pave = std::make_shared<PPaveText>(0.0, 0.6, 1.0, 1.0, "NDC");
  pave->fText.size = 0.12;
  pave->AddText(title);
  canvas.Pad()->Draw(pave);
  PPad* pad = canvas.AddPad("pad", "pad", 0.0, 0.0, 1.0, 0.6);
  auto frame = pad->DrawFrame(0.0, 0.0, 90.0, 1.0);
  frame->GetXaxis()->SetTitle("angle (\xc2\xb0)");
  frame->GetYaxis()->SetTitle("\xcf\x83 (#mus^{-1})");
  canvas.Update();
  EXPECT_EQ(canvas.Window()->windowTitle().toStdString(),
            "\xe2\x80\xa6 \xc2\xb5SR: \xcf\x83 = 0.35 \xce\xbcs\xe2\x81\xbb\xc2\xb9, "
            "\xcf\x86 = 30\xc2\xb0");

  std::string error;
  const std::string png = canvastest::PictureDir() + "/canvas_utf8_title.png";
  ASSERT_TRUE(canvas.SaveAs(png, "png", &error)) << error;
  const std::string pdf = canvastest::TempDir("utf8") + "/title.pdf";
  ASSERT_TRUE(canvas.SaveAs(pdf, "pdf", &error)) << error;
  for (const char* text : {"\xc2\xb5SR: \xcf\x83 = 0.35", "\xcf\x86 = 30\xc2\xb0", "angle (\xc2\xb0)"}) {
    bool skipped = false;
    const std::string why = canvastest::CheckWithIndependentReader(pdf, "pdf", 600, 200, &skipped, text);
    if (skipped)
      GTEST_SKIP() << why;
    EXPECT_TRUE(why.empty()) << why;
  }
}

// What a program may replace under a name of its own: a file that SaveAs
// wrote in that format before (for "root": this canvas's directory alone),
// never a picture of another format, another canvas's objects or run data.
TEST(CanvasExport, EarlierSaveIsKnownByItsContent)
{
  const std::vector<std::string> formats = {"png", "jpg", "xpm", "gif", "svg", "pdf", "eps", "root"};
  Scene s = MakeScene("earlier");
  const std::string dir = canvastest::TempDir("earlier");
  std::map<std::string, std::string> saved;
  for (const auto& f : formats) {
    std::string error;
    ASSERT_TRUE(s.canvas->SaveAs(dir + "/c." + f, f, &error)) << error;
    saved[f] = canvastest::Slurp(dir + "/c." + f);
  }
  for (const auto& asked : formats)
    for (const auto& written : formats)
      EXPECT_EQ(s.canvas->IsEarlierSave(asked, saved[written]), asked == written) << asked << " of " << written;
  EXPECT_TRUE(s.canvas->IsEarlierSave("jpeg", saved["jpg"]));

  Scene other = MakeScene("other");
  std::string error;
  ASSERT_TRUE(other.canvas->SaveAs(dir + "/o.root", "root", &error)) << error;
  // a run's data file: its header folder beside the histograms
  rootio::TFile data;
  ASSERT_TRUE(data.Create(dir + "/run.root"));
  ASSERT_TRUE(data.mkdir("earlier", "") != nullptr);
  ASSERT_TRUE(data.WriteObject(rootio::TFolder("RunHeader", "run header")));
  ASSERT_TRUE(data.Close());
  const struct {
    const char* what;
    std::string bytes;
  } refused[] = {
      {"another canvas's objects", canvastest::Slurp(dir + "/o.root")},
      {"a run's data file", canvastest::Slurp(dir + "/run.root")},
      {"a cut save", saved["root"].substr(0, saved["root"].size() / 2)},
      {"an empty file", ""},
      {"text", "% z (nm), field (G)\n0, 100\n"},
  };
  for (const auto& r : refused)
    EXPECT_FALSE(s.canvas->IsEarlierSave("root", r.bytes)) << r.what;
  EXPECT_FALSE(s.canvas->IsEarlierSave("svg", "<?xml version=\"1.0\"?>\n<settings/>\n"));
}
