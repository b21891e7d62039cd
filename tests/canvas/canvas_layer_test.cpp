// The canvas layer under Qt's offscreen platform: ROOT's text markup,
// colours, markers and alignments mapped to Qt; pads, ranges and mouse zoom;
// keys and mouse events; menus and their broadcast; the application object
// before and inside its event loop; how a program's canvas ends it; the run
// headers' canvases.
#include <qcustomplot.h>

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>

#include <gtest/gtest.h>

#include "CanvasTestUtil.h"
#include "PApplication.h"
#include "PCanvas.h"
#include "PCanvasHeader.h"
#include "PMenu.h"
#include "PProgramCanvas.h"
#include "TXeloRunHeader.h"
#include "TZgoRunHeader.h"

using namespace xcanvas;

TEST(CanvasMarkup, RootMarkupToQtText)
{
  struct Case {
    const char* markup;
    const char* html;
    const char* plain;
  };
  const Case cases[] = {
      {"time (#mus)", "time (μs)", "time (μs)"},
      {"#sigma = 0.3", "σ = 0.3", "σ = 0.3"},
      {"#nu_{RRF} = 13.554 (MHz)", "ν<sub>RRF</sub> = 13.554 (MHz)", "ν_(RRF) = 13.554 (MHz)"},
      {"#omega_{RRF}", "ω<sub>RRF</sub>", "ω_(RRF)"},
      {"B_{RRF} = 10 (G)", "B<sub>RRF</sub> = 10 (G)", "B_(RRF) = 10 (G)"},
      {"#lambda (#mus^{-1})", "λ (μs<sup>-1</sup>)", "λ (μs⁻¹)"},
      {"T_{2}", "T<sub>2</sub>", "T₂"},
      {"N0_1", "N0_1", "N0_1"}, // no braces: a plain underscore
      {"#Delta#phi = 5#circ", "Δφ = 5°", "Δφ = 5°"},
      {"#it{x}+#bf{y}", "<i>x</i>+<b>y</b>", "x+y"},
      {"#frac{a}{b} #sqrt{x}", "a/b √x", "a/b √x"},
      {"a < b & c", "a &lt; b &amp; c", "a < b & c"},
      {"#unknown #", "#unknown #", "#unknown #"},
      {"#splitline{one}{two}", "one<br>two", "one two"},
      // text is UTF-8; a byte that starts no well-formed UTF-8 sequence is a
      // Latin-1 character, as older files have them
      {"… µSR", "… µSR", "… µSR"},
      {"σ = 0.3, 5°", "σ = 0.3, 5°", "σ = 0.3, 5°"},
      {"𝜇 < µ", "𝜇 &lt; µ", "𝜇 < µ"},
      {"\xb5SR at 5\xb0", "µSR at 5°", "µSR at 5°"}, // Latin-1 µ and °
      {"#it{µ}B_{µ}", "<i>µ</i>B<sub>µ</sub>", "µB_µ"},
      {"#barµ#bar\xb5", "µ\u0305µ\u0305", "µ\u0305µ\u0305"},          // one character each
      {"a\xe2\x82", "aâ\u0082", "aâ\u0082"},                          // truncated: each byte Latin-1
      {"\xc0\xaf\xed\xa0\x80", "À¯í\u00a0\u0080", "À¯í\u00a0\u0080"}, // overlong, surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LatexToHtml(c.markup).toStdString(), c.html) << c.markup;
    EXPECT_EQ(LatexToPlain(c.markup).toStdString(), c.plain) << c.markup;
    EXPECT_FALSE(LatexToPlain(c.markup).contains(QChar(0xFFFD))) << c.markup;
  }
}

TEST(CanvasStyle, ColoursMarkersAlignmentsAndFonts)
{
  struct ColourCase {
    int index;
    QColor color;
  };
  const ColourCase colours[] = {{0, Qt::white},
                                {1, Qt::black},
                                {2, QColor(255, 0, 0)},
                                {3, QColor(0, 255, 0)},
                                {4, QColor(0, 0, 255)},
                                {kRed, QColor(255, 0, 0)},
                                {kBlue, QColor(0, 0, 255)},
                                {kGray, QColor(204, 204, 204)},
                                {kOrange, QColor(255, 204, 0)}};
  for (const auto& c : colours)
    EXPECT_EQ(Color(c.index), c.color) << c.index;
  // shades of the wheel darken and lighten the base
  EXPECT_LT(Color(kRed + 2).red(), 255);
  EXPECT_GT(Color(kRed - 7).green(), 100);
  EXPECT_NE(Color(797), Qt::black);
  // a colour made from RGB keeps its value and index
  const int idx = GetColor(12, 34, 56);
  EXPECT_GE(idx, 1000);
  EXPECT_EQ(GetColor(12, 34, 56), idx);
  EXPECT_EQ(Color(idx), QColor(12, 34, 56));
  EXPECT_EQ(GetColor(255, 255, 255), 0);
  EXPECT_EQ(Color(987654), Qt::black);

  struct MarkerCase {
    int style;
    bool filled;
    bool path;
  };
  const MarkerCase markers[] = {{1, false, false}, {20, true, true},  {21, true, true}, {22, true, true},
                                {24, false, true}, {25, false, true}, {29, true, true}, {33, true, true},
                                {34, true, true},  {2, false, true},  {5, false, true}};
  for (const auto& m : markers) {
    EXPECT_EQ(IsFilledMarker(m.style), m.filled) << m.style;
    EXPECT_EQ(!MarkerPath(m.style).isEmpty(), m.path) << m.style;
  }
  EXPECT_DOUBLE_EQ(MarkerPixels(20, 1.0), 8.0);
  EXPECT_DOUBLE_EQ(MarkerPixels(1, 3.0), 1.0);

  EXPECT_EQ(Alignment(12), Qt::AlignLeft | Qt::AlignVCenter);
  EXPECT_EQ(Alignment(13), Qt::AlignLeft | Qt::AlignTop);
  EXPECT_EQ(Alignment(22), Qt::AlignHCenter | Qt::AlignVCenter);
  EXPECT_EQ(Alignment(31), Qt::AlignRight | Qt::AlignBottom);
  EXPECT_EQ(LineStyle(1), Qt::SolidLine);
  EXPECT_EQ(LineStyle(3), Qt::DotLine);
  EXPECT_EQ(LineStyle(2), Qt::DashLine);

  EXPECT_TRUE(Font(102, 12).bold());
  EXPECT_TRUE(Font(102, 12).fixedPitch());
  EXPECT_TRUE(Font(51, 12).italic());
  EXPECT_FALSE(Font(42, 12).bold());
  EXPECT_EQ(Font(42, 12).pixelSize(), 12);
  EXPECT_TRUE(IsPixelSizedFont(43));
  EXPECT_FALSE(IsPixelSizedFont(42));
}

TEST(CanvasPads, FramesOwnTheAxesAndSameOverlays)
{
  canvastest::App();
  PCanvas c("pads", "pads", 0, 0, 600, 400, true);
  PPad* pad = c.AddPad("p", "p", 0.0, 0.0, 1.0, 1.0);
  auto h = std::make_shared<rootio::TH1F>("h", "h", 10, 0.0, 10.0);
  pad->Draw(h, "pe");
  ASSERT_NE(pad->AxisOwner(), nullptr);
  EXPECT_EQ(pad->AxisOwner()->histo.get(), h.get());
  // a frame clears the pad and owns the axes from then on
  auto frame = pad->DrawFrame(2.0, -1.0, 8.0, 1.0);
  EXPECT_EQ(pad->GetListOfPrimitives().size(), 1u);
  pad->Draw(h, "pesame");
  EXPECT_EQ(pad->GetListOfPrimitives().size(), 2u);
  EXPECT_TRUE(pad->AxisOwner()->frame);
  double x0, x1, y0, y1;
  ASSERT_TRUE(pad->GetShownRange(x0, x1, y0, y1));
  EXPECT_DOUBLE_EQ(x0, 2.0);
  EXPECT_DOUBLE_EQ(x1, 8.0);
  EXPECT_DOUBLE_EQ(y0, -1.0);
  EXPECT_DOUBLE_EQ(y1, 1.0);
  // drawing without "same" clears
  pad->Draw(h, "p");
  EXPECT_EQ(pad->GetListOfPrimitives().size(), 1u);
  // a removed object is no longer drawn, the pad keeps no other reference
  auto line = std::make_shared<PLine>(0, 0, 1, 1);
  pad->Draw(line);
  pad->Remove(line.get());
  EXPECT_EQ(line.use_count(), 1);
  // a multigraph spans its graphs with a margin unless limits are set
  auto mg = std::make_shared<PMultiGraph>();
  mg->Add(std::make_shared<rootio::TGraphErrors>(std::vector<double>{1, 3}, std::vector<double>{5, 7},
                                                 std::vector<double>{0, 0}, std::vector<double>{1, 1}),
          "p");
  pad->Draw(mg, "a");
  ASSERT_TRUE(pad->GetShownRange(x0, x1, y0, y1));
  EXPECT_NEAR(x0, 0.9, 1e-12);
  EXPECT_NEAR(x1, 3.1, 1e-12);
  EXPECT_LE(y0, 4.0);
  EXPECT_GE(y1, 8.0);
  mg->SetYRange(0.0, 10.0);
  ASSERT_TRUE(pad->GetShownRange(x0, x1, y0, y1));
  EXPECT_DOUBLE_EQ(y1, 10.0);
  // log axes never show a non-positive range
  pad->SetLogy(true);
  mg->SetYRange(-5.0, 10.0);
  ASSERT_TRUE(pad->GetShownRange(x0, x1, y0, y1));
  EXPECT_GT(y0, 0.0);
}

TEST(CanvasPads, HistDrawsStepsAndWithMarkersTheMarkersOnly)
{
  canvastest::App();
  PCanvas c("hist", "hist", 0, 0, 600, 400, true);
  PPad* pad = c.AddPad("p", "p", 0.0, 0.0, 1.0, 1.0);
  auto h = std::make_shared<rootio::TH1F>("h", "h", 10, -0.5, 9.5);
  h->SetBinContent(3, 5.0);
  struct Case {
    const char* option;
    int lines;   // graphs drawn as a line
    int markers; // graphs drawn as markers
  };
  for (const Case& k : {Case{"hist", 1, 0}, Case{"p0 9 hist", 0, 1}, Case{"pl", 1, 1}}) {
    pad->Draw(h, k.option);
    c.Update();
    int lines = 0, markers = 0;
    for (int i = 0; i < c.Plot()->graphCount(); ++i) {
      const QCPGraph* g = c.Plot()->graph(i);
      lines += g->lineStyle() != QCPGraph::lsNone ? 1 : 0;
      markers += g->scatterStyle().shape() != QCPScatterStyle::ssNone ? 1 : 0;
    }
    EXPECT_EQ(lines, k.lines) << k.option;
    EXPECT_EQ(markers, k.markers) << k.option;
  }
}

TEST(CanvasPads, MouseZoomWritesTheOwnersRangeAndPixelsMapToUser)
{
  canvastest::App();
  PCanvas c("zoom", "zoom", 0, 0, 600, 400, false);
  PPad* pad = c.AddPad("p", "p", 0.0, 0.0, 1.0, 1.0);
  auto frame = pad->DrawFrame(0.0, 0.0, 10.0, 100.0);
  c.Show();
  c.Update();
  c.Plot()->replot();
  QWidget* w = c.PlotWidget();
  const int px3 = int(std::lround(pad->XtoAbsPixel(3.0)));
  const int px7 = int(std::lround(pad->XtoAbsPixel(7.0)));
  const int py = int(std::lround(pad->YtoAbsPixel(50.0)));
  EXPECT_NEAR(pad->AbsPixeltoX(px3), 3.0, 0.05);
  EXPECT_NEAR(pad->AbsPixeltoY(py), 50.0, 0.5);
  QSignalSpy events(&c, &PCanvas::processedEvent);
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(px3, py));
  QTest::mouseMove(w, QPoint(px7, py + 1));
  QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(px7, py + 1));
  // a horizontal drag zooms x only: the frame's bins now hold the range
  double lo, hi;
  ShownRange(*frame->GetXaxis(), lo, hi);
  EXPECT_NEAR(lo, 3.0, 0.05);
  EXPECT_NEAR(hi, 7.0, 0.05);
  EXPECT_EQ(frame->fMaximum, 100.0);
  ASSERT_GE(events.count(), 2);
  EXPECT_EQ(events.first().at(0).toInt(), kButton1Down);
  EXPECT_EQ(events.first().at(1).toInt(), px3);
  EXPECT_EQ(events.last().at(0).toInt(), kButton1Up);
  // keys: ROOT's key-press code with the character
  events.clear();
  QTest::keyClick(w, 'd');
  ASSERT_EQ(events.count(), 1);
  EXPECT_EQ(events.first().at(0).toInt(), kKeyPress);
  EXPECT_EQ(events.first().at(1).toInt(), int('d'));
  pad->UnZoom();
  ShownRange(*frame->GetXaxis(), lo, hi);
  EXPECT_DOUBLE_EQ(hi, 10.0);
  // a vertical drag zooms y as well; a frame keeps its y range on unzoom
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(px3, int(std::lround(pad->YtoAbsPixel(80.0)))));
  QTest::mouseMove(w, QPoint(px7, int(std::lround(pad->YtoAbsPixel(20.0)))));
  QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(px7, int(std::lround(pad->YtoAbsPixel(20.0)))));
  EXPECT_NEAR(frame->fMaximum, 80.0, 1.0);
  EXPECT_NEAR(frame->fMinimum, 20.0, 1.0);
  // a histogram that owns the axes gets its automatic y range back
  auto h = std::make_shared<rootio::TH1F>("h", "h", 10, 0.0, 10.0);
  h->SetBinContent(3, 5.0);
  pad->Draw(h, "hist");
  pad->ZoomTo(2.0, 4.0, 1.0, 2.0, true);
  EXPECT_DOUBLE_EQ(h->fMaximum, 2.0);
  pad->UnZoom(true);
  EXPECT_EQ(h->fMaximum, -1111.0);
  EXPECT_EQ(GetLast(*h->GetXaxis()), 10);
  // the event-status bar and the crosshair
  EXPECT_FALSE(c.GetShowEventStatus());
  c.ToggleEventStatus();
  EXPECT_TRUE(c.GetShowEventStatus());
  pad->SetCrosshair(2);
  QTest::mouseMove(w, QPoint(px3, py));
  EXPECT_EQ(pad->GetCrosshair(), 2);
}

TEST(CanvasMenus, IdentifiersStatesAndBroadcast)
{
  canvastest::App();
  PPopupMenu main("&Main"), sub("&Sub");
  main.AddEntry("&One", 11);
  main.AddSeparator();
  main.AddPopup("&Sub", &sub);
  sub.AddEntry("Two", 12);
  sub.AddEntry("Three", 13);
  sub.DisableEntry(13);
  EXPECT_TRUE(main.HasEntry(11));
  EXPECT_FALSE(main.HasEntry(12));
  EXPECT_FALSE(sub.IsEntryEnabled(13));
  main.CheckEntry(11);
  EXPECT_TRUE(main.IsEntryChecked(11));

  QSignalSpy hub(&PMenuHub::Instance(), &PMenuHub::activated);
  QSignalSpy own(&sub, &PPopupMenu::activated);
  sub.Activate(12);
  main.Activate(11);
  sub.Activate(13); // disabled: nothing
  ASSERT_EQ(hub.count(), 2);
  EXPECT_EQ(hub.at(0).at(0).toInt(), 12);
  EXPECT_EQ(hub.at(1).at(0).toInt(), 11);
  EXPECT_EQ(own.count(), 1);
  // a click never changes a check mark: the program decides
  EXPECT_TRUE(main.IsEntryChecked(11));
  EXPECT_FALSE(sub.IsEntryChecked(12));
  // the menu sits in the canvas window
  PCanvas c("menu", "menu", 0, 0, 300, 200, false);
  c.AddMenu(&main, 4);
  EXPECT_EQ(main.Menu()->title().toStdString(), "&Main");
}

TEST(CanvasApplication, TerminateBeforeAndInsideTheEventLoop)
{
  PApplication& app = canvastest::App();
  // before a loop: kept, and the next Run returns it at once
  app.Terminate(3);
  EXPECT_TRUE(app.IsTerminated());
  EXPECT_EQ(app.Run(), 3);
  EXPECT_FALSE(app.IsTerminated());
  // inside a loop: ends it with the status
  QTimer::singleShot(10, &app, [&app]() { app.Terminate(7); });
  EXPECT_EQ(app.Run(), 7);
  // nested loops: the inner one ends first
  int inner = -1;
  QTimer::singleShot(10, &app, [&]() {
    QTimer::singleShot(10, &app, [&app]() { app.Terminate(1); });
    inner = app.Run();
    EXPECT_TRUE(app.IsRunning());
    app.Terminate(2);
  });
  EXPECT_EQ(app.Run(), 2);
  EXPECT_EQ(inner, 1);
  EXPECT_FALSE(app.IsRunning());
}

TEST(CanvasTimers, SingleShotTimeouts)
{
  canvastest::App();
  PSingleShot t;
  int fired = 0;
  t.Start(0, [&fired]() { ++fired; });
  EXPECT_FALSE(t.IsActive());
  t.Start(1, [&fired]() { ++fired; });
  EXPECT_TRUE(t.IsActive());
  t.Start(-5, [&fired]() { fired += 10; }); // a running timer keeps running
  EXPECT_TRUE(t.IsActive());
  EXPECT_TRUE(QTest::qWaitFor([&fired]() { return fired > 0; }, 3000));
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(t.IsActive());
}

TEST(CanvasWindows, ClosingTellsAndLeavesTheList)
{
  canvastest::App();
  auto* c = new PCanvas("closing", "closing", 0, 0, 300, 200, false);
  c->Show();
  ASSERT_EQ(PCanvas::FindCanvas("closing"), c);
  QSignalSpy closeWindow(c, &PCanvas::closeWindow);
  QSignalSpy closed(c, &PCanvas::closed);
  c->Close();
  EXPECT_EQ(closeWindow.count(), 1);
  EXPECT_EQ(closed.count(), 1);
  EXPECT_EQ(PCanvas::FindCanvas("closing"), nullptr);
  delete c;
}

namespace
{

// A program's canvas as the programs make one: its window watched, Done
// handed to the application.
class ProgramCanvas : public PProgramCanvas
{
public:
  ProgramCanvas(const std::string& name, bool window)
      : fCanvas(std::make_unique<PCanvas>(name, name, 0, 0, 300, 200, false))
  {
    WatchCanvas(fCanvas.get(), window);
    fCanvas->Show();
  }
  PCanvas* Canvas() const { return fCanvas.get(); }
  void DropCanvas() { fCanvas.reset(); }

private:
  std::unique_ptr<PCanvas> fCanvas;
};

} // namespace

TEST(ProgramCanvasEnd, TheTimeoutAndTheLastClosedWindowEndTheRunningLoop)
{
  PApplication& app = canvastest::App();
  ASSERT_TRUE(PCanvas::ListOfCanvases().empty());
  QTimer watchdog; // only against a hang
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, &app, [&app]() { app.Terminate(99); });

  // the timeout: below one second nothing, then Done(0) from the loop
  {
    ProgramCanvas c("timed", true);
    c.EndsApplication(app);
    QSignalSpy done(&c, &PProgramCanvas::Done);
    c.SetTimeout(0);
    c.SetTimeout(-1);
    c.SetTimeout(1);
    EXPECT_EQ(done.count(), 0);
    watchdog.start(20000);
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(done.count(), 1);
  }
  ASSERT_TRUE(PCanvas::ListOfCanvases().empty());

  // two windows: closing the first goes on, closing the last ends; a
  // canvas without its window watched ends as well
  for (const bool window : {true, false}) {
    SCOPED_TRACE(window ? "window watched" : "canvas only");
    ProgramCanvas first("first", window), last("last", window);
    first.EndsApplication(app);
    last.EndsApplication(app);
    QSignalSpy firstDone(&first, &PProgramCanvas::Done), lastDone(&last, &PProgramCanvas::Done);
    size_t leftAfterFirst = 0;
    QTimer::singleShot(10, &app, [&]() {
      first.Canvas()->Close();
      leftAfterFirst = PCanvas::ListOfCanvases().size();
      QTimer::singleShot(10, &app, [&]() { last.Canvas()->Close(); });
    });
    watchdog.start(20000);
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(leftAfterFirst, 1u);
    EXPECT_EQ(firstDone.count(), 0);
    EXPECT_GE(lastDone.count(), 1);
    EXPECT_TRUE(PCanvas::ListOfCanvases().empty());
  }

  // Done before the loop runs (a batch export): the program ends at once
  ProgramCanvas batch("batch", false);
  batch.EndsApplication(app);
  emit batch.Done(5);
  EXPECT_TRUE(app.IsTerminated());
  EXPECT_EQ(app.Run(), 5);

  // a window closing after its canvas is gone touches nothing of it
  QSignalSpy done(&batch, &PProgramCanvas::Done);
  batch.DropCanvas();
  batch.WindowClosed();
  EXPECT_EQ(done.count(), 1);
  EXPECT_TRUE(app.IsTerminated());
  EXPECT_EQ(app.Run(), 0);
}

TEST(CanvasHeaders, RunHeadersDrawTheirCanvasWithAnApplication)
{
  canvastest::App();
  TZgoRunHeader zgo;
  zgo.SetRunTitle("Sample: A");
  zgo.SetRunNumber(47);
  zgo.SetNHist(2);
  double t0[32] = {3200.5, 3201.25};
  zgo.SetTimeZero(t0);
  testing::internal::CaptureStdout();
  zgo.DrawHeader();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed.find("TCanvas"), std::string::npos) << "drawn, not printed";
  PCanvas* c = PCanvas::FindCanvas("ZGO RunHeader");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetWw(), 699);
  EXPECT_EQ(c->GetWh(), 527);
  const auto& prims = c->Pad()->GetListOfPrimitives();
  ASSERT_EQ(prims.size(), 1u);
  ASSERT_EQ(prims[0].kind, PPad::Kind::Pave);
  const PPaveText& pave = *prims[0].pave;
  EXPECT_EQ(pave.fFillColor, 19);
  EXPECT_EQ(pave.fText.align, 12);
  EXPECT_DOUBLE_EQ(pave.fX1, 10.0);
  EXPECT_DOUBLE_EQ(pave.fY2, 90.0);
  ASSERT_EQ(pave.GetLines().size(), 17u);
  EXPECT_EQ(pave.GetLines()[0].text, "Title: Sample: A");
  EXPECT_EQ(pave.GetLines()[4].text, "Run Number:           47");
  EXPECT_EQ(pave.GetLines()[16].text, "t0:  3200.50  3201.25 ");
  std::string error;
  const std::string png = canvastest::PictureDir() + "/zgo_runheader.png";
  EXPECT_TRUE(c->SaveAs(png, "png", &error)) << error;

  TXeloRunHeader xelo(true);
  xelo.DrawHeader();
  PCanvas* x = PCanvas::FindCanvas("XeloRoot RunHeader");
  ASSERT_NE(x, nullptr);
  ASSERT_EQ(x->Pad()->GetListOfPrimitives().size(), 1u);
  EXPECT_TRUE(x->Pad()->GetListOfPrimitives()[0].pave->GetLines().empty());
}
