// The t0 canvas under Qt's offscreen platform, driven by the mouse and the
// keys as a user drives it: what it shows, the entries each key writes,
// zoom, the ends by q, Q, a closed window and the timeout; the program's
// walk through the canvases of a fit description with real canvases; and
// the picture of the README example's first histogram for a person.
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../canvas/CanvasTestUtil.h"
#include "PCanvas.h"
#include "PRunDataHandler.h"
#include "PXeloT0.h"
#include "PXeloT0Args.h"
#include "PXeloT0Model.h"
#include "PXeloT0Program.h"
#include "PYflHandler.h"
#include "T0Fixtures.h"

namespace fs = std::filesystem;
using t0fix::Slurp;

namespace
{

// A fit description with its data and the canvases of its records.
class T0Files : public t0fix::Described
{
public:
  T0Files(const std::string& dir, const std::string& name, const std::string& text) : Described(dir, name, text)
  {
    canvastest::App();
  }

  // A canvas set up as xelot0_item sets it up.
  std::unique_ptr<PXeloT0> Canvas(const PXeloT0Data& record)
  {
    auto c = std::make_unique<PXeloT0>(record);
    if (c->IsValid()) {
      c->SetYflHandler(&Yfl());
      if (record.GetCmdTag() != PXELOT0_GET_DATA_AND_BKG_RANGE)
        c->InitT0();
      if (record.GetCmdTag() != PXELOT0_GET_T0)
        c->InitDataAndBkg();
    }
    return c;
  }
};

using t0fix::RunsDir;

// Moves the mouse over x of the canvas (in the middle of the frame's
// height); returns the channel under it by the histogram axis's own bin
// lookup.
int PointAt(PXeloT0& c, double x)
{
  xcanvas::PPad* pad = c.GetPad();
  double x0, x1, y0, y1;
  pad->GetShownRange(x0, x1, y0, y1);
  const QPoint p(int(std::lround(pad->XtoAbsPixel(x))), int(std::lround(pad->YtoAbsPixel(0.5 * (y0 + y1)))));
  QTest::mouseMove(c.GetCanvas()->PlotWidget(), p);
  return c.GetHisto()->GetXaxis()->FindBin(pad->AbsPixeltoX(p.x())) - 1;
}

// Types a key; returns what the canvas printed on standard output.
std::string Key(PXeloT0& c, char key)
{
  testing::internal::CaptureStdout();
  QTest::keyClick(c.GetCanvas()->PlotWidget(), key);
  return testing::internal::GetCapturedStdout();
}

// The option an object is drawn with; "-" when it is not drawn.
std::string DrawnWith(PXeloT0& c, const void* object)
{
  for (const auto& p : c.GetPad()->GetListOfPrimitives())
    if (p.histo.get() == object || p.line.get() == object)
      return p.option;
  return "-";
}

void ExpectLine(const xcanvas::PLine* line, double x, double height, int color, int style, const char* what)
{
  ASSERT_NE(line, nullptr) << what;
  EXPECT_DOUBLE_EQ(line->fX1, x) << what;
  EXPECT_DOUBLE_EQ(line->fX2, x) << what;
  EXPECT_DOUBLE_EQ(line->fY1, 0.0) << what;
  EXPECT_DOUBLE_EQ(line->fY2, height) << what;
  EXPECT_EQ(line->fAtt.fLineColor, color) << what;
  EXPECT_EQ(line->fAtt.fLineStyle, style) << what;
  EXPECT_EQ(line->fAtt.fLineWidth, 2) << what;
}

double Max(const PDoubleVector& v)
{
  return *std::max_element(v.begin(), v.end());
}

// The instruction text of a canvas; empty when there is none.
std::string ToDo(xcanvas::PCanvas* c)
{
  for (const auto& p : c->Pad()->GetListOfPrimitives())
    if (p.latex && p.latex->fText.font == 51)
      return p.latex->fTextString;
  return "";
}

} // namespace

// The t0 canvas of the README example's first histogram (scripts/
// run-example.sh) with its t0 line and the range lines a user sets, as
// the whole histogram and zoomed around t0 ('z'): written into the build
// tree for a person to look at.
TEST(T0Canvas, PicturesOfTheReadmeExample)
{
  const std::string dir = t0fix::FreshDir("readme");
  ASSERT_TRUE(t0fix::Generate(dir, {"tf_100G", "--histos", "4", "--bins", "16000", "--prompt", "4000", "--commands",
                                    "MIGRAD\nHESSE\nMINOS\nSAVE\n"}));
  T0Files s(dir, "tf_100G.yfl", Slurp(dir + "/tf_100G.yfl"));
  ASSERT_EQ(s.Status(), 0);
  const PXeloT0Data record = s.Record(0, 0);
  ASSERT_EQ(record.GetCmdTag(), PXELOT0_GET_T0_DATA_AND_BKG_RANGE);
  auto c = s.Canvas(record);
  ASSERT_TRUE(c->IsValid());
  EXPECT_EQ(c->GetT0Estimated(), 250); // the prompt peak
  // the user marks a background range before the prompt peak: its start in
  // the whole histogram, its end zoomed in around t0
  PointAt(*c, 30.0);
  Key(*c, 'b');
  Key(*c, 'z');
  EXPECT_EQ(PointAt(*c, 200.0), 200);
  Key(*c, 'B');
  EXPECT_EQ(s.Run(0).GetBkgRange(1), 200);
  const std::string pictures = canvastest::PictureDir();
  std::string error;
  EXPECT_TRUE(c->GetCanvas()->SaveAs(pictures + "/xelot0_readme_histo1_zoom.png", "png", &error)) << error;
  Key(*c, 'u');
  EXPECT_TRUE(c->GetCanvas()->SaveAs(pictures + "/xelot0_readme_histo1.png", "png", &error)) << error;
  c.reset();

  // a t0 canvas of an added run with its instruction text and the data
  // file's t0, and the range canvas of the group summed over three runs
  T0Files g(RunsDir(), "pictures.yfl", t0fix::Yfl({t0fix::kSingleAdded}));
  ASSERT_EQ(g.Status(), 0);
  c = g.Canvas(g.Record(0, 2));
  ASSERT_TRUE(c->IsValid());
  Key(*c, 's');
  Key(*c, 'z');
  EXPECT_TRUE(c->GetCanvas()->SaveAs(pictures + "/xelot0_t0_only.png", "png", &error)) << error;
  c.reset();
  c = g.Canvas(g.Record(0, 6));
  ASSERT_TRUE(c->IsValid());
  EXPECT_TRUE(c->GetCanvas()->SaveAs(pictures + "/xelot0_range_sum.png", "png", &error)) << error;
}

TEST(T0Canvas, WhatTheCanvasesShow)
{
  T0Files s(RunsDir(), "show.yfl", t0fix::Yfl({t0fix::kSingle, t0fix::kSingleAdded}));
  ASSERT_EQ(s.Status(), 0);
  const int green = xcanvas::GetColor(0, 255, 0), blue = xcanvas::GetColor(0, 0, 255),
            red = xcanvas::GetColor(255, 0, 0);

  // t0, data and background of one run and one histogram (histogram 3 of ra)
  auto c = s.Canvas(s.Record(0, 0));
  ASSERT_TRUE(c->IsValid());
  EXPECT_EQ(c->GetCanvas()->GetName(), "fMainCanvas");
  EXPECT_EQ(c->GetCanvas()->GetTitle(), "ra : 3 (f), yfl runNo = 1");
  EXPECT_EQ(c->GetCanvas()->Window()->windowTitle().toStdString(), "ra : 3 (f), yfl runNo = 1");
  EXPECT_EQ(c->GetCanvas()->GetWw(), 700);
  EXPECT_EQ(c->GetCanvas()->GetWh(), 500);
  EXPECT_TRUE(c->GetCanvas()->Window()->isVisible());
  const PDoubleVector counts = s.Counts("ra", 3);
  const rootio::TH1F* h = c->GetHisto();
  ASSERT_EQ(h->GetNbinsX(), int(counts.size()));
  EXPECT_DOUBLE_EQ(h->GetXaxis()->GetXmin(), -0.5);
  EXPECT_DOUBLE_EQ(h->GetXaxis()->GetXmax(), counts.size() - 0.5);
  for (size_t i = 0; i < counts.size(); ++i)
    ASSERT_EQ(h->GetBinContent(int(i) + 1), counts[i]) << i;
  EXPECT_EQ(c->GetT0Estimated(), 250);
  EXPECT_EQ(h->fMarkerStyle, 21);
  EXPECT_FLOAT_EQ(h->fMarkerSize, 0.5f);
  EXPECT_EQ(h->fMarkerColor, xcanvas::kBlack);
  EXPECT_EQ(DrawnWith(*c, h), "p0 9 hist");
  EXPECT_EQ(c->GetToDoInfo(), nullptr);
  const double top = Max(counts);
  ExpectLine(c->GetT0Line(), 100.0, top, green, 1, "t0");
  ExpectLine(c->GetFirstDataLine(), 120.0, top, blue, 3, "first data");
  ExpectLine(c->GetLastDataLine(), 1900.0, top, blue, 3, "last data");
  ExpectLine(c->GetFirstBkgLine(), -1.0, top, red, 6, "first background");
  ExpectLine(c->GetLastBkgLine(), -1.0, top, red, 6, "last background");
  EXPECT_EQ(c->GetT0DataLine(), nullptr);
  const rootio::TH1F* data = c->GetDataHisto();
  ASSERT_EQ(data->GetNbinsX(), 1900 - 120 + 1);
  EXPECT_EQ(data->GetName(), "fData");
  EXPECT_DOUBLE_EQ(data->GetXaxis()->GetXmin(), 119.5);
  EXPECT_DOUBLE_EQ(data->GetXaxis()->GetXmax(), 1900.5);
  EXPECT_EQ(data->GetBinContent(1), counts[120]);
  EXPECT_EQ(data->GetBinContent(1781), counts[1900]);
  EXPECT_EQ(data->fMarkerStyle, 21);
  EXPECT_EQ(data->fMarkerColor, blue);
  EXPECT_EQ(DrawnWith(*c, data), "p0 9 hist same");
  EXPECT_EQ(c->GetBkgHisto()->GetName(), "fBkg");
  EXPECT_EQ(DrawnWith(*c, c->GetBkgHisto()), "-"); // no background range: nothing to show
  c.reset();

  // t0 only: the first canvas of a group with added runs
  c = s.Canvas(s.Record(1, 0));
  ASSERT_TRUE(c->IsValid());
  ASSERT_NE(c->GetToDoInfo(), nullptr);
  EXPECT_EQ(c->GetToDoInfo()->fTextString, "please set t0 bin only.");
  EXPECT_TRUE(c->GetToDoInfo()->fNDC);
  EXPECT_DOUBLE_EQ(c->GetToDoInfo()->fX, 0.1);
  EXPECT_DOUBLE_EQ(c->GetToDoInfo()->fY, 0.91);
  EXPECT_EQ(c->GetToDoInfo()->fText.font, 51);
  EXPECT_DOUBLE_EQ(c->GetToDoInfo()->fText.size, 0.03);
  EXPECT_EQ(ToDo(c->GetCanvas()), "please set t0 bin only.");
  EXPECT_NE(c->GetT0Line(), nullptr);
  EXPECT_EQ(c->GetFirstDataLine(), nullptr);
  EXPECT_EQ(c->GetDataHisto(), nullptr);
  c.reset();

  // the range canvas: the six histograms summed with their t0s (all 100)
  const PXeloT0Data range = s.Record(1, 6);
  ASSERT_EQ(range.GetCmdTag(), PXELOT0_GET_DATA_AND_BKG_RANGE);
  c = s.Canvas(range);
  ASSERT_TRUE(c->IsValid());
  EXPECT_EQ(c->GetCanvas()->GetTitle(), "ra :  forward grouped and runs added, yfl runNo = 2");
  EXPECT_EQ(ToDo(c->GetCanvas()), "please set data and bkg range.");
  EXPECT_EQ(c->GetT0Line(), nullptr);
  ASSERT_NE(c->GetFirstDataLine(), nullptr);
  PDoubleVector sum(counts.size(), 0.0);
  for (const char* run : {"ra", "rb", "rc"})
    for (int histo : {1, 2}) {
      const PDoubleVector v = s.Counts(run, histo);
      for (size_t i = 0; i < sum.size(); ++i)
        sum[i] += v[i];
    }
  for (size_t i = 0; i < sum.size(); i += 97)
    ASSERT_EQ(c->GetHisto()->GetBinContent(int(i) + 1), sum[i]) << i;
  ExpectLine(c->GetFirstDataLine(), 120.0, Max(sum), blue, 3, "first data of the sum");
}

// The keys of a canvas with t0, data and background, with the mouse over the
// channels a user picks: each writes its entry, prints its message and moves
// its line.
TEST(T0Canvas, KeysWriteTheEntriesTheyName)
{
  T0Files s(RunsDir(), "keys.yfl", t0fix::Yfl({t0fix::kSingle}));
  ASSERT_EQ(s.Status(), 0);
  auto c = s.Canvas(s.Record(0, 0));
  ASSERT_TRUE(c->IsValid());
  int ch = PointAt(*c, 700.0);
  EXPECT_EQ(Key(*c, 't'), "\n>> PXeloT0::SetT0Channel(): t0 = " + std::to_string(ch) + "\n");
  EXPECT_EQ(s.Run(0).GetT0Bin(0), ch);
  EXPECT_NEAR(c->GetT0Line()->fX1, 700.0, 4.0); // at the cursor, not at the channel
  EXPECT_EQ(Key(*c, 'T'), "\n>> PXeloT0::SetEstimatedT0Channel(): estimated t0 = 250\n");
  EXPECT_EQ(s.Run(0).GetT0Bin(0), 250.0);
  EXPECT_DOUBLE_EQ(c->GetT0Line()->fX1, 250.0);

  struct Mark {
    double x;
    char key;
    const char* message;
    std::function<int()> entry;
    std::function<double()> line;
  };
  PYflRunBlock& run = s.Run(0);
  const Mark marks[] = {
      {400.0, 'd', ">> PXeloT0::SetDataFirstChannel(): fDataRange[0] = ", [&] { return run.GetDataRange(0); },
       [&] { return c->GetFirstDataLine()->fX1; }},
      {1500.0, 'D', ">> PXeloT0::SetDataLastChannel(): fDataRange[1] = ", [&] { return run.GetDataRange(1); },
       [&] { return c->GetLastDataLine()->fX1; }},
      {30.0, 'b', ">> PXeloT0::SetBkgFirstChannel(): fBkgRange[0] = ", [&] { return run.GetBkgRange(0); },
       [&] { return c->GetFirstBkgLine()->fX1; }},
      {200.0, 'B', ">> PXeloT0::SetBkgLastChannel(): fBkgRange[1] = ", [&] { return run.GetBkgRange(1); },
       [&] { return c->GetLastBkgLine()->fX1; }},
  };
  for (const Mark& m : marks) {
    ch = PointAt(*c, m.x);
    EXPECT_EQ(Key(*c, m.key), "\n" + std::string(m.message) + std::to_string(ch) + "\n");
    EXPECT_EQ(m.entry(), ch) << m.key;
    EXPECT_NEAR(m.line(), m.x, 4.0) << m.key;
  }
  EXPECT_EQ(run.GetT0Bin(0), 250.0); // range keys leave t0 alone
  // the range histograms follow the ranges
  const int first = run.GetDataRange(0), last = run.GetDataRange(1);
  EXPECT_EQ(c->GetDataHisto()->GetNbinsX(), last - first + 1);
  EXPECT_EQ(DrawnWith(*c, c->GetDataHisto()), "p0 9 hist same");
  EXPECT_EQ(c->GetBkgHisto()->GetNbinsX(), run.GetBkgRange(1) - run.GetBkgRange(0) + 1);
  EXPECT_EQ(DrawnWith(*c, c->GetBkgHisto()), "p0 9 hist same");
  // a first data channel above the last leaves an empty data range
  PointAt(*c, 1800.0);
  Key(*c, 'd');
  EXPECT_GT(run.GetDataRange(0), run.GetDataRange(1));
  EXPECT_EQ(DrawnWith(*c, c->GetDataHisto()), "-");

  // a cursor outside the histogram is kept at its first or last channel
  PointAt(*c, -150.0);
  EXPECT_EQ(Key(*c, 't'), "\n>> PXeloT0::SetT0Channel(): t0 = 0\n");
  EXPECT_EQ(run.GetT0Bin(0), 0.0);
  EXPECT_DOUBLE_EQ(c->GetT0Line()->fX1, 0.0);
  PointAt(*c, 2250.0);
  Key(*c, 'b');
  EXPECT_EQ(run.GetBkgRange(0), c->GetHisto()->GetNbinsX() - 1);

  // s shows and hides the data file's t0 (250)
  EXPECT_EQ(Key(*c, 's'), "");
  ExpectLine(c->GetT0DataLine(), 250.0, Max(s.Counts("ra", 3)), 797, 1, "data-file t0");
  EXPECT_EQ(DrawnWith(*c, c->GetT0DataLine()), "");
  Key(*c, 's');
  EXPECT_EQ(c->GetT0DataLine(), nullptr);

  // z: 75 channels around t0, widened to keep the estimate (250) inside; u:
  // the whole histogram again
  ch = PointAt(*c, 1000.0);
  Key(*c, 't');
  Key(*c, 'z');
  double lo, hi;
  xcanvas::ShownRange(*c->GetHisto()->GetXaxis(), lo, hi);
  EXPECT_DOUBLE_EQ(lo, 250 - 75 - 0.5);
  EXPECT_DOUBLE_EQ(hi, ch + 75 + 0.5);
  // zoomed in, a channel is wider than a pixel: the user hits it exactly
  ch = PointAt(*c, 262.0);
  EXPECT_EQ(ch, 262);
  Key(*c, 't');
  EXPECT_EQ(run.GetT0Bin(0), 262.0);
  Key(*c, 'z');
  xcanvas::ShownRange(*c->GetHisto()->GetXaxis(), lo, hi);
  EXPECT_DOUBLE_EQ(lo, 262 - 75 - 0.5);
  EXPECT_DOUBLE_EQ(hi, 262 + 75 + 0.5);
  Key(*c, 'u');
  xcanvas::ShownRange(*c->GetHisto()->GetXaxis(), lo, hi);
  EXPECT_DOUBLE_EQ(lo, -0.5);
  EXPECT_DOUBLE_EQ(hi, c->GetHisto()->GetNbinsX() - 0.5);
  // other keys do nothing
  EXPECT_EQ(Key(*c, 'x'), "");
  EXPECT_EQ(run.GetT0Bin(0), 262.0);
  EXPECT_EQ(c->GetStatus(), 0);
}

// Keys that a canvas does not take; the entries of added runs and of
// backward histograms.
TEST(T0Canvas, KeysOfT0AndRangeCanvasesOfGroupsAndAddedRuns)
{
  T0Files s(RunsDir(), "entries.yfl", t0fix::Yfl({t0fix::kSingleAdded, t0fix::kAsymGroups}));
  ASSERT_EQ(s.Status(), 0);
  PYflRunBlock& single = s.Run(0);
  // a t0 canvas takes no range keys
  auto c = s.Canvas(s.Record(0, 0));
  PointAt(*c, 500.0);
  for (char key : {'d', 'D', 'b', 'B'})
    EXPECT_EQ(Key(*c, key), "") << key;
  EXPECT_EQ(single.GetDataRange(0), 120);
  EXPECT_EQ(single.GetBkgRange(0), -1);
  c.reset();
  // the canvas of added run 2 (rc), histogram 1: its addt0 entry, not t0
  const PXeloT0Data added = s.Record(0, 4);
  ASSERT_EQ(added.GetAddRunIdx(), 2);
  c = s.Canvas(added);
  EXPECT_EQ(c->GetCanvas()->GetTitle(), "rc : 1 (f), yfl runNo = 1");
  EXPECT_EQ(c->GetT0Estimated(), 241);
  EXPECT_DOUBLE_EQ(c->GetT0Line()->fX1, 100.0); // the addt0 entry read
  Key(*c, 'T');
  EXPECT_EQ(single.GetAddT0Bin(1, 0), 241.0);
  EXPECT_EQ(single.GetT0Bin(0), 100.0);
  EXPECT_EQ(single.GetAddT0Bin(0, 0), 100.0);
  c.reset();
  // the range canvas takes no t0 keys
  c = s.Canvas(s.Record(0, 6));
  PointAt(*c, 500.0);
  for (char key : {'t', 'T', 'z'})
    EXPECT_EQ(Key(*c, key), "") << key;
  double lo, hi;
  xcanvas::ShownRange(*c->GetHisto()->GetXaxis(), lo, hi);
  EXPECT_DOUBLE_EQ(lo, -0.5);
  EXPECT_EQ(single.GetT0Bin(0), 100.0);
  c.reset();

  // asymmetry: the backward canvas of group member 1 writes t0 entry 3 and
  // shows the data file's t0 of the backward histogram (4 of rb: 262)
  PYflRunBlock& asym = s.Run(1);
  const PXeloT0Data backward = s.Record(1, 3);
  ASSERT_EQ(backward.GetDetectorTag(), PXELOT0_BACKWARD);
  ASSERT_EQ(backward.GetHistoNoIdx(), 1);
  c = s.Canvas(backward);
  EXPECT_EQ(c->GetCanvas()->GetTitle(), "rb : 4 (b), yfl runNo = 2");
  Key(*c, 'T');
  EXPECT_EQ(asym.GetT0Bin(3), 262.0);
  for (unsigned int i : {0u, 1u, 2u})
    EXPECT_EQ(asym.GetT0Bin(i), 100.0) << i;
  Key(*c, 's');
  ASSERT_NE(c->GetT0DataLine(), nullptr);
  EXPECT_DOUBLE_EQ(c->GetT0DataLine()->fX1, 262.0);
  c.reset();
  // the backward range canvas writes entries 2 and 3
  const PXeloT0Data range = s.Record(1, 5);
  ASSERT_EQ(range.GetCmdTag(), PXELOT0_GET_DATA_AND_BKG_RANGE);
  c = s.Canvas(range);
  EXPECT_EQ(c->GetCanvas()->GetTitle(), "rb :  backward grouped and runs added, yfl runNo = 2");
  ExpectLine(c->GetFirstBkgLine(), 20.0, c->GetFirstBkgLine()->fY2, xcanvas::GetColor(255, 0, 0), 6, "bkg");
  const int d = PointAt(*c, 333.0);
  Key(*c, 'd');
  const int D = PointAt(*c, 1666.0);
  Key(*c, 'D');
  const int b = PointAt(*c, 11.0);
  Key(*c, 'b');
  const int B = PointAt(*c, 180.0);
  Key(*c, 'B');
  EXPECT_EQ(asym.GetDataRange(2), d);
  EXPECT_EQ(asym.GetDataRange(3), D);
  EXPECT_EQ(asym.GetBkgRange(2), b);
  EXPECT_EQ(asym.GetBkgRange(3), B);
  EXPECT_EQ(asym.GetDataRange(0), 120);
  EXPECT_EQ(asym.GetDataRange(1), 1900);
  EXPECT_EQ(asym.GetBkgRange(0), 20);
}

// A canvas inside the application's event loop, as the program shows it:
// q goes on, Q, a closed window and the timeout quit; a histogram the data
// file lacks gives no canvas.
TEST(T0Canvas, EndsOfACanvasInsideTheEventLoop)
{
  T0Files s(RunsDir(), "ends.yfl", t0fix::Yfl({t0fix::kSingle, t0fix::SingleBlock("ra", 7)}));
  ASSERT_EQ(s.Status(), 0);
  ASSERT_FALSE(canvastest::App().IsTerminated());
  ASSERT_TRUE(xcanvas::PCanvas::ListOfCanvases().empty());
  const PXeloT0Data record = s.Record(0, 0);
  struct Case {
    const char* name;
    std::function<void(xcanvas::PCanvas*)> act;
    int timeout;
    PXeloT0ItemResult result;
  };
  const Case cases[] = {
      {"q", [](xcanvas::PCanvas* c) { QTest::keyClick(c->PlotWidget(), 'q'); }, 0, PXeloT0ItemResult::kNext},
      {"Q", [](xcanvas::PCanvas* c) { QTest::keyClick(c->PlotWidget(), 'Q'); }, 0, PXeloT0ItemResult::kQuit},
      {"closed", [](xcanvas::PCanvas* c) { c->Close(); }, 0, PXeloT0ItemResult::kQuit},
      {"timeout", [](xcanvas::PCanvas*) {}, 1, PXeloT0ItemResult::kQuit},
  };
  for (const Case& c : cases) {
    bool acted = false;
    QTimer::singleShot(20, [&] {
      xcanvas::PCanvas* canvas = xcanvas::PCanvas::FindCanvas("fMainCanvas");
      ASSERT_NE(canvas, nullptr);
      acted = true;
      c.act(canvas);
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(xelot0_item(canvastest::App(), s.Yfl(), record, 0, c.timeout), c.result) << c.name;
    EXPECT_TRUE(acted) << c.name;
    if (c.timeout > 0) {
      EXPECT_GE(clock.elapsed(), 950) << c.name;
    }
    EXPECT_TRUE(xcanvas::PCanvas::ListOfCanvases().empty()) << c.name;
  }
  EXPECT_EQ(s.Run(0).GetT0Bin(0), 100.0);

  // histogram 7 is not in the file: the construction's message, no window
  testing::internal::CaptureStderr();
  EXPECT_EQ(xelot0_item(canvastest::App(), s.Yfl(), s.Record(1, 0), 0, 0), PXeloT0ItemResult::kInvalid);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("\n>> PXeloT0::PXeloT0: **ERROR** found histogram number 7 which is NOT present in the data "
                     "file.\n>> Please try to fix this first ...\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("\n>> xelot0 **ERROR** invalid item found! (idx=0)\n"), std::string::npos) << err;
  EXPECT_TRUE(xcanvas::PCanvas::ListOfCanvases().empty());
  PXeloT0 invalid(s.Record(1, 0));
  EXPECT_FALSE(invalid.IsValid());
  EXPECT_EQ(invalid.GetCanvas(), nullptr);
  PXeloT0 none;
  EXPECT_FALSE(none.IsValid());
  none.HandleCmdKey(xcanvas::kKeyPress, 'q', 0, nullptr); // handles no keys
  EXPECT_EQ(none.GetStatus(), 0);
}

namespace
{

// A user at the screen during the program's walk: on every new canvas the
// next step of the script, then 'q' (or the step's own end).
class User
{
public:
  using Step = std::function<void(xcanvas::PCanvas*, std::vector<int>& marked)>;

  explicit User(std::vector<Step> script) : fScript(std::move(script))
  {
    QObject::connect(&fTimer, &QTimer::timeout, [this] { Poll(); });
    fTimer.start(5);
  }

  std::vector<std::string> titles, todos;
  std::vector<std::vector<int>> marked; // the channels marked on each canvas

private:
  void Poll()
  {
    xcanvas::PCanvas* c = xcanvas::PCanvas::FindCanvas("fMainCanvas");
    if (c == nullptr || c->property("seen").toBool())
      return;
    c->setProperty("seen", true);
    titles.push_back(c->GetTitle());
    todos.push_back(ToDo(c));
    marked.emplace_back();
    const size_t k = titles.size() - 1;
    if (k < fScript.size() && fScript[k])
      fScript[k](c, marked.back());
    else
      QTest::keyClick(c->PlotWidget(), 'q');
  }

  std::vector<Step> fScript;
  QTimer fTimer;
};

// Marks channels with keys (x, key), then ends with the key given (0: none).
User::Step Marks(std::vector<std::pair<double, char>> marks, char end = 'q')
{
  return [marks, end](xcanvas::PCanvas* c, std::vector<int>& marked) {
    xcanvas::PPad* pad = c->GetPads().at(0).get();
    const rootio::TH1& h = *pad->AxisOwner()->histo;
    for (const auto& [x, key] : marks) {
      const int px = int(std::lround(pad->XtoAbsPixel(x)));
      QTest::mouseMove(c->PlotWidget(), QPoint(px, int(std::lround(pad->YtoAbsPixel(0.0))) - 20));
      QTest::keyClick(c->PlotWidget(), key);
      marked.push_back(h.GetXaxis()->FindBin(pad->AbsPixeltoX(px)) - 1);
    }
    if (end == 'C')
      c->Close();
    else if (end != 0)
      QTest::keyClick(c->PlotWidget(), end);
  };
}

// The program in this process, its canvases in this application; what it
// printed goes to out.
int RunProgram(const std::vector<std::string>& args, std::string& out)
{
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = XeloT0Main(args, [] {
    return [](PYflHandler& yfl, const PXeloT0Data& record, unsigned int itemIdx, int timeout) {
      return xelot0_item(canvastest::App(), yfl, record, itemIdx, timeout);
    };
  });
  out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  return status;
}

} // namespace

// The program with real canvases, driven by the mouse and the keys: the
// canvases of each RUN block in the order of the procedure, and the fit
// description written back with what was marked.
TEST(T0Canvas, TheProgramWalksTheCanvasesOfEveryRunBlock)
{
  const std::string text = t0fix::Yfl({t0fix::kSingle, t0fix::kSingleAdded, t0fix::kAsymGroups});
  const std::string path = RunsDir() + "/walk.yfl";
  t0fix::Write(path, text);
  ASSERT_FALSE(canvastest::App().IsTerminated());
  std::vector<User::Step> script;
  script.push_back(Marks({{700, 't'}, {400, 'd'}, {1500, 'D'}, {30, 'b'}, {200, 'B'}}));
  for (int k = 0; k < 6; ++k)
    script.push_back(Marks({{600.0 + 40 * k, 't'}}));
  script.push_back(Marks({{300, 'd'}, {1700, 'D'}, {10, 'b'}, {150, 'B'}}));
  for (int k = 0; k < 4; ++k)
    script.push_back(Marks({{800.0 + 40 * k, 't'}}));
  script.push_back(Marks({{350, 'd'}, {1750, 'D'}, {15, 'b'}, {160, 'B'}}));
  script.push_back(Marks({{360, 'd'}, {1760, 'D'}, {16, 'b'}, {170, 'B'}}));
  User user(script);
  std::string out;
  ASSERT_EQ(RunProgram({path, "--timeout", "60"}, out), pxelo::kExitOk) << out;
  ASSERT_EQ(user.titles.size(), 14u);
  EXPECT_EQ(user.titles[0], "ra : 3 (f), yfl runNo = 1");
  EXPECT_EQ(user.todos[0], "");
  EXPECT_EQ(user.titles[1], "ra : 1 (f), yfl runNo = 2");
  EXPECT_EQ(user.titles[2], "ra : 2 (f), yfl runNo = 2");
  EXPECT_EQ(user.titles[3], "rb : 1 (f), yfl runNo = 2");
  EXPECT_EQ(user.titles[6], "rc : 2 (f), yfl runNo = 2");
  for (int k = 1; k <= 6; ++k)
    EXPECT_EQ(user.todos[size_t(k)], "please set t0 bin only.") << k;
  EXPECT_EQ(user.titles[7], "ra :  forward grouped and runs added, yfl runNo = 2");
  EXPECT_EQ(user.todos[7], "please set data and bkg range.");
  EXPECT_EQ(user.titles[8], "rb : 1 (f), yfl runNo = 3");
  EXPECT_EQ(user.titles[10], "rb : 3 (b), yfl runNo = 3");
  EXPECT_EQ(user.titles[11], "rb : 4 (b), yfl runNo = 3");
  EXPECT_EQ(user.titles[12], "rb :  forward grouped and runs added, yfl runNo = 3");
  EXPECT_EQ(user.titles[13], "rb :  backward grouped and runs added, yfl runNo = 3");
  EXPECT_TRUE(xcanvas::PCanvas::ListOfCanvases().empty());

  // what was marked, read back from the file
  PYflHandler back(path.c_str());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ASSERT_EQ(back.ReadYflFile(), 0);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  const auto& m = user.marked;
  const PYflRunBlock& r0 = (*back.GetYflRunList())[0];
  EXPECT_EQ(r0.GetT0Bin(0), m[0][0]);
  EXPECT_EQ(r0.GetDataRange(0), m[0][1]);
  EXPECT_EQ(r0.GetDataRange(1), m[0][2]);
  EXPECT_EQ(r0.GetBkgRange(0), m[0][3]);
  EXPECT_EQ(r0.GetBkgRange(1), m[0][4]);
  const PYflRunBlock& r1 = (*back.GetYflRunList())[1];
  EXPECT_EQ(r1.GetT0Bin(0), m[1][0]);
  EXPECT_EQ(r1.GetT0Bin(1), m[2][0]);
  EXPECT_EQ(r1.GetAddT0Bin(0, 0), m[3][0]);
  EXPECT_EQ(r1.GetAddT0Bin(0, 1), m[4][0]);
  EXPECT_EQ(r1.GetAddT0Bin(1, 0), m[5][0]);
  EXPECT_EQ(r1.GetAddT0Bin(1, 1), m[6][0]);
  EXPECT_EQ(r1.GetDataRange(0), m[7][0]);
  EXPECT_EQ(r1.GetDataRange(1), m[7][1]);
  EXPECT_EQ(r1.GetBkgRange(0), m[7][2]);
  EXPECT_EQ(r1.GetBkgRange(1), m[7][3]);
  const PYflRunBlock& r2 = (*back.GetYflRunList())[2];
  EXPECT_EQ(r2.GetT0Bin(0), m[8][0]);
  EXPECT_EQ(r2.GetT0Bin(2), m[9][0]);
  EXPECT_EQ(r2.GetT0Bin(1), m[10][0]);
  EXPECT_EQ(r2.GetT0Bin(3), m[11][0]);
  EXPECT_EQ(r2.GetDataRange(0), m[12][0]);
  EXPECT_EQ(r2.GetBkgRange(1), m[12][3]);
  EXPECT_EQ(r2.GetDataRange(2), m[13][0]);
  EXPECT_EQ(r2.GetDataRange(3), m[13][1]);
  EXPECT_EQ(r2.GetBkgRange(2), m[13][2]);
  EXPECT_EQ(r2.GetBkgRange(3), m[13][3]);
  EXPECT_EQ(Slurp(RunsDir() + "/walk.ybak"), text);
}

// Leaving on the second of three canvases by 'Q', by closing its window or by
// the timeout ends the program with 0 and writes nothing.
TEST(T0Canvas, LeavingEarlyWritesNothing)
{
  const std::string text =
      t0fix::Yfl({t0fix::SingleBlock("ra", 1), t0fix::SingleBlock("rb", 2), t0fix::SingleBlock("rc", 3)});
  struct Case {
    const char* name;
    char end; // on the second canvas; 0: wait for the timeout
    std::vector<std::string> args;
  };
  // (a timeout ends a canvas the script missed)
  const Case cases[] = {
      {"Q", 'Q', {"--timeout", "60"}}, {"closed", 'C', {"--timeout", "60"}}, {"timeout", 0, {"--timeout", "1"}}};
  canvastest::App();
  for (const Case& c : cases) {
    const std::string path = RunsDir() + "/early_" + c.name + ".yfl";
    t0fix::Write(path, text);
    fs::remove(RunsDir() + "/early_" + std::string(c.name) + ".ybak");
    User user({Marks({{700, 't'}}), Marks({{900, 't'}}, c.end)});
    std::vector<std::string> args = {path};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string out;
    EXPECT_EQ(RunProgram(args, out), pxelo::kExitOk) << c.name << "\n" << out;
    EXPECT_EQ(user.titles.size(), 2u) << c.name;
    EXPECT_EQ(Slurp(path), text) << c.name;
    EXPECT_FALSE(fs::exists(RunsDir() + "/early_" + std::string(c.name) + ".ybak")) << c.name;
    EXPECT_TRUE(xcanvas::PCanvas::ListOfCanvases().empty()) << c.name;
  }
}
