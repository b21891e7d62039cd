// The viewer canvas under Qt's offscreen platform, driven by keys and menu
// entries as a user drives it: the view state machine with its d-f-d and
// f-d-f refusals, the menus of several canvases, the export dialog, x/y
// plots, invalid PLOT blocks, the timeout and the closing of the window.
#include <unistd.h>

#include <QMainWindow>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PApplication.h"
#include "PCanvas.h"
#include "PDialogs.h"
#include "PMenu.h"
#include "PProcess.h"
#include "PRunDataHandler.h"
#include "PRunListCollection.h"
#include "PXeloCanvas.h"
#include "PYflHandler.h"

namespace fs = std::filesystem;

namespace
{

xcanvas::PApplication& App()
{
  static int argc = 1;
  static char name[] = "viewer_canvas_test";
  static char* argv[] = {name, nullptr};
  static xcanvas::PApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new xcanvas::PApplication(argc, argv, false);
  }();
  return *app;
}

// The generator's runs, made once: an asymmetry run (2 histograms) and x/y
// data.
const std::string& DataDir()
{
  static const std::string dir = [] {
    const std::string d = testing::TempDir() + "viewer_canvas_" + std::to_string(::getpid());
    fs::remove_all(d);
    fs::create_directories(d);
    std::string out;
    pxelo::PProcessOptions opt;
    opt.captureStdout = &out;
    opt.stderrToStdout = true;
    EXPECT_TRUE(
        pxelo::RunProcess({GEN_BIN, d, "asym", "--asymmetry", "--histos", "2", "--bins", "2000"}, opt).Succeeded())
        << out;
    EXPECT_TRUE(pxelo::RunProcess({GEN_BIN, d, "xy", "--format", "ascii"}, opt).Succeeded()) << out;
    return d;
  }();
  return dir;
}

const char* kParams = "FITPARAMETER\n"
                      "        1 Alpha       1.0667     0.01      none\n"
                      "        2 Asym        0.22       0.01      none\n"
                      "        3 Sigma       0.35       0.01      none\n"
                      "        4 Freq        1.3555     0.001     none\n"
                      "        5 Phase       10         1.0       none\n"
                      "\nTHEORY\nasymmetry  2\nsimpleGss  3          (rate)\nTFieldCos  5 4        (phase frequency)\n";

std::string AsymRun()
{
  return "\nRUN asym VUQ KXN KXN-BIN\nalpha 1\nmap 0 0 0 0 0 0 0 0 0 0\nforward 1\nbackward 2\n"
         "background 20 200 20 200\nt0 250.0 250.0\ndata 255 1999 255 1999\n";
}

// A fit description with the asymmetry run twice and the plots given.
std::string AsymYfl(const std::string& plots, const std::string& global = "fittype 2\n")
{
  return "asymmetry test\n" + std::string(kParams) + "\nGLOBAL\n" + global + "fit 0.01 1.2\npacking 5\n" + AsymRun() +
         AsymRun() + "\nCOMMANDS\nMIGRAD\n" + plots +
         "\nSTATISTIC --- 2026-12-21 10:00:00\n*** FIT DID NOT CONVERGE ***\n";
}

// One fit description with its data and collection, and its canvases.
class Viewer
{
public:
  explicit Viewer(const std::string& text, const std::string& name = "test.yfl")
  {
    App();
    fPath = DataDir() + "/" + name;
    std::ofstream(fPath) << text;
    fYfl = std::make_unique<PYflHandler>(fPath.c_str());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    fStatus = fYfl->ReadYflFile();
    if (fStatus == 0) {
      fData = std::make_unique<PRunDataHandler>(fYfl.get(), PStringVector{DataDir()});
      fData->ReadData();
      fRuns = std::make_unique<PRunListCollection>(fYfl.get(), fData.get());
      for (unsigned int i = 0; i < fYfl->GetNoOfRuns(); ++i)
        fRuns->Add(int(i), kView);
    }
    testing::internal::GetCapturedStdout();
    fLog = testing::internal::GetCapturedStderr();
    PXeloCanvas::ResetSharedState();
  }

  int Status() const { return fStatus; }
  PYflHandler* Yfl() { return fYfl.get(); }
  const std::string& Path() const { return fPath; }

  // A canvas set up as the program sets it up; errors go to err.
  PXeloCanvas* Canvas(int plot, bool batch = false, bool fourier = false, std::string* err = nullptr)
  {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    auto c = std::make_unique<PXeloCanvas>(plot, fYfl->GetYflTitle()->c_str(), 10, 10, 800, 600, batch, fourier);
    c->SetYflHandler(fYfl.get());
    c->SetRunListCollection(fRuns.get());
    c->UpdateParamTheoryPad();
    c->UpdateDataTheoryPad();
    c->UpdateInfoPad();
    testing::internal::GetCapturedStdout();
    const std::string e = testing::internal::GetCapturedStderr();
    if (err != nullptr)
      *err = e;
    fCanvases.push_back(std::move(c));
    return fCanvases.back().get();
  }

private:
  std::string fPath;
  std::unique_ptr<PYflHandler> fYfl;
  std::unique_ptr<PRunDataHandler> fData;
  std::unique_ptr<PRunListCollection> fRuns;
  std::vector<std::unique_ptr<PXeloCanvas>> fCanvases;
  int fStatus = -1;
  std::string fLog;
};

// Types a key into the canvas; returns what it printed on standard output.
std::string Key(PXeloCanvas* c, char key)
{
  testing::internal::CaptureStdout();
  QTest::keyClick(c->GetCanvas()->PlotWidget(), key);
  return testing::internal::GetCapturedStdout();
}

int Id(PXeloCanvas* c, int id)
{
  return c->MenuId(id);
}

int FourierId(PXeloCanvas* c, int offset)
{
  return c->MenuId(P_MENU_ID_FOURIER + offset);
}

bool Drawn(PXeloCanvas* c, const rootio::TH1* h)
{
  for (const auto& p : c->GetDataTheoryPad()->GetListOfPrimitives())
    if (p.histo.get() == h)
      return true;
  return false;
}

} // namespace

TEST(ViewerCanvas, KeysSwitchViewsAndRefuseDfdAndFdf)
{
  Viewer v(AsymYfl("\nPLOT 2\nruns 1 2\nrange 0 1.2\n"));
  ASSERT_EQ(v.Status(), 0);
  PXeloCanvas* c = v.Canvas(0);
  ASSERT_TRUE(c->IsValid());
  ASSERT_EQ(c->GetDataList().size(), 2u);
  xcanvas::PPopupMenu* main = c->GetPopupMain();
  xcanvas::PPopupMenu* fourier = c->GetPopupFourier();
  EXPECT_TRUE(main->IsEntryChecked(Id(c, P_MENU_ID_DATA)));
  EXPECT_FALSE(fourier->IsEntryEnabled(FourierId(c, P_MENU_ID_FOURIER_PHASE_PLUS)));
  EXPECT_TRUE(Drawn(c, c->GetDataList()[0].data.get()));

  // d: the difference of both runs, drawn
  Key(c, 'd');
  EXPECT_TRUE(c->IsDifferenceView());
  EXPECT_EQ(c->GetCurrentPlotView(), PV_DATA);
  EXPECT_EQ(PXeloCanvas::GetLastKeySwitch(), 2);
  EXPECT_TRUE(main->IsEntryChecked(Id(c, P_MENU_ID_DIFFERENCE)));
  ASSERT_TRUE(c->GetDataList()[1].diff);
  EXPECT_TRUE(Drawn(c, c->GetDataList()[1].diff.get()));
  EXPECT_FALSE(Drawn(c, c->GetDataList()[1].data.get()));
  EXPECT_EQ(c->GetHistoFrame()->GetYaxis()->GetTitle(), "data-theory");
  // f: the Fourier view of the difference (d-f); a further d is refused
  Key(c, 'f');
  EXPECT_EQ(c->GetCurrentPlotView(), 1 + FOURIER_PLOT_REAL_AND_IMAG);
  EXPECT_EQ(c->GetPreviousPlotView(), PV_DATA);
  EXPECT_EQ(PXeloCanvas::GetLastKeySwitch(), 4);
  EXPECT_FALSE(main->IsEntryChecked(Id(c, P_MENU_ID_DATA)));
  EXPECT_TRUE(fourier->IsEntryChecked(FourierId(c, P_MENU_ID_FOURIER_REAL_AND_IMAG)));
  EXPECT_TRUE(fourier->IsEntryEnabled(FourierId(c, P_MENU_ID_FOURIER_PHASE_PLUS)));
  EXPECT_EQ(Key(c, 'd'), "**INFO** d-f-d doesn't make any sense, will ignore 'd' ...\n");
  EXPECT_TRUE(c->IsDifferenceView());
  EXPECT_EQ(PXeloCanvas::GetLastKeySwitch(), 4);
  // f back to the data view (difference still on), then d off
  Key(c, 'f');
  EXPECT_EQ(c->GetCurrentPlotView(), PV_DATA);
  EXPECT_EQ(PXeloCanvas::GetLastKeySwitch(), 2);
  EXPECT_TRUE(main->IsEntryChecked(Id(c, P_MENU_ID_DATA)));
  EXPECT_FALSE(fourier->IsEntryChecked(FourierId(c, P_MENU_ID_FOURIER_REAL_AND_IMAG)));
  EXPECT_FALSE(fourier->IsEntryEnabled(FourierId(c, P_MENU_ID_FOURIER_PHASE_MINUS)));
  Key(c, 'd');
  EXPECT_FALSE(c->IsDifferenceView());
  EXPECT_EQ(PXeloCanvas::GetLastKeySwitch(), 1);
  // f, d: the difference of the spectra (f-d); a further f is refused
  Key(c, 'f');
  EXPECT_EQ(PXeloCanvas::GetLastKeySwitch(), 3);
  Key(c, 'd');
  EXPECT_EQ(PXeloCanvas::GetLastKeySwitch(), 5);
  EXPECT_EQ(Key(c, 'f'), "**INFO** f-d-f doesn't make any sense, will ignore 'f' ...\n");
  EXPECT_NE(c->GetCurrentPlotView(), PV_DATA);
  // any other key clears the record of the last switch
  Key(c, 'x');
  EXPECT_EQ(PXeloCanvas::GetLastKeySwitch(), 0);
  Key(c, 'f');
  EXPECT_EQ(c->GetCurrentPlotView(), PV_DATA);
  Key(c, 'd');
  EXPECT_FALSE(c->IsDifferenceView());

  // u: the range the PLOT block asks for again after a zoom
  c->GetDataTheoryPad()->ZoomTo(0.2, 0.5, 0.0, 0.0, false);
  double lo, hi;
  xcanvas::ShownRange(*c->GetHistoFrame()->GetXaxis(), lo, hi);
  EXPECT_NEAR(hi, 0.5, 0.01);
  Key(c, 'd'); // a new view keeps the zoom
  xcanvas::ShownRange(*c->GetHistoFrame()->GetXaxis(), lo, hi);
  EXPECT_NEAR(lo, 0.2, 0.01);
  EXPECT_NEAR(hi, 0.5, 0.01);
  Key(c, 'u');
  xcanvas::ShownRange(*c->GetHistoFrame()->GetXaxis(), lo, hi);
  EXPECT_NEAR(lo, 0.0, 1e-9);
  EXPECT_NEAR(hi, 1.2, 1e-9);
  Key(c, 'd');

  // c: crosshair and status bar
  Key(c, 'c');
  EXPECT_EQ(c->GetDataTheoryPad()->GetCrosshair(), 2);
  EXPECT_TRUE(c->GetCanvas()->GetShowEventStatus());
  Key(c, 'c');
  EXPECT_EQ(c->GetDataTheoryPad()->GetCrosshair(), 0);
  // t with two runs: nothing
  Key(c, 't');
  EXPECT_FALSE(c->IsToggleColor());
  // + in the data view: nothing
  Key(c, '+');
  EXPECT_EQ(c->GetCurrentPlotView(), PV_DATA);
  // a with two runs: the averaged view and its check mark
  Key(c, 'a');
  EXPECT_TRUE(c->IsAveragedView());
  EXPECT_TRUE(main->IsEntryChecked(Id(c, P_MENU_ID_AVERAGE)));
  Key(c, 'a');
  EXPECT_FALSE(c->IsAveragedView());
  EXPECT_EQ(PXeloCanvas::GetLastKeySwitch(), 1);
  // q: done
  QSignalSpy done(c, &PXeloCanvas::Done);
  Key(c, 'q');
  ASSERT_EQ(done.count(), 1);
  EXPECT_EQ(done.first().at(0).toInt(), 0);
}

TEST(ViewerCanvas, SingleRunKeysTAndA)
{
  Viewer v(AsymYfl("\nPLOT 2\nruns 1\n"));
  ASSERT_EQ(v.Status(), 0);
  PXeloCanvas* c = v.Canvas(0);
  ASSERT_TRUE(c->IsValid());
  const rootio::TH1F& theory = *c->GetDataList()[0].theory;
  const short own = theory.fLineColor;
  Key(c, 't');
  EXPECT_TRUE(c->IsToggleColor());
  EXPECT_EQ(theory.fLineColor, xcanvas::kRed);
  EXPECT_EQ(theory.fLineWidth, 2);
  Key(c, 't');
  EXPECT_EQ(theory.fLineColor, own);
  EXPECT_EQ(theory.fLineWidth, 1);
  EXPECT_EQ(Key(c, 'a'), "**INFO** averaging of a single data set doesn't make any sense, will ignore 'a' ...\n");
  EXPECT_FALSE(c->IsAveragedView());
  // the asymmetry plot without a y range: -0.4 .. 0.4
  EXPECT_DOUBLE_EQ(c->GetFrameRange().ymin, -0.4);
  EXPECT_DOUBLE_EQ(c->GetHistoFrame()->fMaximum, 0.4);
}

TEST(ViewerCanvas, MenuEntriesOfOtherCanvasesAreIgnored)
{
  Viewer v(AsymYfl("\nPLOT 2\nruns 1\n\nPLOT 2\nruns 2\n"));
  ASSERT_EQ(v.Status(), 0);
  PXeloCanvas* c0 = v.Canvas(0);
  PXeloCanvas* c1 = v.Canvas(1);
  ASSERT_TRUE(c0->IsValid() && c1->IsValid());
  EXPECT_EQ(Id(c1, P_MENU_ID_DIFFERENCE), 11003);
  EXPECT_EQ(FourierId(c1, P_MENU_ID_FOURIER_PHASE_MINUS), 11109);
  // canvas 0 shows a Fourier view: its phase entries are enabled
  c0->GetPopupFourier()->Activate(FourierId(c0, P_MENU_ID_FOURIER_PWR));
  EXPECT_EQ(c0->GetCurrentPlotView(), PV_FOURIER_PWR);
  EXPECT_TRUE(c0->GetPopupFourier()->IsEntryChecked(FourierId(c0, P_MENU_ID_FOURIER_PWR)));
  EXPECT_FALSE(c0->GetPopupMain()->IsEntryChecked(Id(c0, P_MENU_ID_DATA)));
  EXPECT_EQ(c1->GetCurrentPlotView(), PV_DATA);
  // canvas 1's difference entry acts on canvas 1 only
  c1->GetPopupMain()->Activate(Id(c1, P_MENU_ID_DIFFERENCE));
  EXPECT_TRUE(c1->IsDifferenceView());
  EXPECT_FALSE(c0->IsDifferenceView());
  EXPECT_EQ(c0->GetCurrentPlotView(), PV_FOURIER_PWR);
  EXPECT_TRUE(c0->GetPopupFourier()->IsEntryEnabled(FourierId(c0, P_MENU_ID_FOURIER_PHASE_PLUS)));
  EXPECT_FALSE(c1->GetPopupFourier()->IsEntryEnabled(FourierId(c1, P_MENU_ID_FOURIER_PHASE_PLUS)));
  // back to the data view through the menu
  c0->GetPopupMain()->Activate(Id(c0, P_MENU_ID_DATA));
  EXPECT_EQ(c0->GetCurrentPlotView(), PV_DATA);
  EXPECT_TRUE(c0->GetPopupMain()->IsEntryChecked(Id(c0, P_MENU_ID_DATA)));
  EXPECT_FALSE(c0->GetPopupFourier()->IsEntryEnabled(FourierId(c0, P_MENU_ID_FOURIER_PHASE_PLUS)));
  // "Average" with one run: refused
  testing::internal::CaptureStdout();
  c0->GetPopupMain()->Activate(Id(c0, P_MENU_ID_AVERAGE));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("averaging of a single data set"), std::string::npos);
  EXPECT_FALSE(c0->IsAveragedView());
}

TEST(ViewerCanvas, ExportDataAsksForTheFileThroughTheFacade)
{
  Viewer v(AsymYfl("\nPLOT 2\nruns 1\nrange 0 1.2\n"));
  ASSERT_EQ(v.Status(), 0);
  PXeloCanvas* c = v.Canvas(0);
  xelo::gui::PScriptedDialogs dialogs;
  xelo::gui::SetDialogs(&dialogs);
  const std::string out = DataDir() + "/exported.dat";
  fs::remove(out);
  dialogs.files.push_back(QStringList{QString::fromStdString(out)});
  testing::internal::CaptureStdout();
  c->GetPopupMain()->Activate(Id(c, P_MENU_ID_EXPORT_DATA));
  const std::string said = testing::internal::GetCapturedStdout();
  // cancelled the second time: nothing written
  c->GetPopupMain()->Activate(Id(c, P_MENU_ID_EXPORT_DATA));
  xelo::gui::SetDialogs(nullptr);
  const auto requests = dialogs.Of(xelo::gui::PDialogRequest::Type::SaveFileName);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].text.toStdString(), ".");
  EXPECT_NE(said.find(">> Data windows saved in ascii format ..."), std::string::npos);
  std::ifstream in(out);
  std::string header, first;
  std::getline(in, header);
  std::getline(in, first);
  EXPECT_EQ(header, "% xData0 , data0, errData0, xTheory0 , theory0");
  EXPECT_FALSE(first.empty());
  // no file name
  testing::internal::CaptureStderr();
  EXPECT_FALSE(c->ExportData(nullptr));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("**ERROR** NO path file name provided. Will do nothing."),
            std::string::npos);
}

TEST(ViewerCanvas, XYPlotsHaveNoFourierAndLegendsForSeveralRuns)
{
  const std::string xyRun = "\nRUN xy VUQ KXN ASCII\nxy-data 1 2\nfit 0 500\npacking 1\n";
  const std::string yfl = "xy test\nFITPARAMETER\n        1 Ampl 1.8 0.01 none\n        2 Rate 0.012 0.001 none\n"
                          "\nTHEORY\nasymmetry 1\nsimplExpo 2\n\nGLOBAL\nfittype 8\n" +
                          xyRun + xyRun + "\nCOMMANDS\nMIGRAD\n\nPLOT 8\nruns 1\nrange 0 500\n\nPLOT 8\nruns 1 2\n";
  Viewer v(yfl, "xy.yfl");
  ASSERT_EQ(v.Status(), 0);
  PXeloCanvas* one = v.Canvas(0, false, true); // the Fourier start is ignored
  ASSERT_TRUE(one->IsValid());
  EXPECT_EQ(one->GetCurrentPlotView(), PV_DATA);
  for (int off = P_MENU_ID_FOURIER_REAL; off <= P_MENU_ID_FOURIER_PHASE_MINUS; ++off)
    EXPECT_FALSE(one->GetPopupFourier()->IsEntryEnabled(FourierId(one, off))) << off;
  ASSERT_NE(one->GetMultiGraphData(), nullptr);
  EXPECT_EQ(one->GetMultiGraphData()->GetListOfGraphs().size(), 2u); // data and theory
  EXPECT_FALSE(one->GetMultiGraphData()->GetXaxis()->GetTitle().empty());
  double x0, x1, y0, y1;
  ASSERT_TRUE(one->GetDataTheoryPad()->GetShownRange(x0, x1, y0, y1));
  EXPECT_DOUBLE_EQ(x0, 0.0);
  EXPECT_DOUBLE_EQ(x1, 500.0);
  EXPECT_LT(y0, 0.8);
  EXPECT_GT(y1, 1.8);
  // f does nothing for x/y data; d shows the difference
  Key(one, 'f');
  EXPECT_EQ(one->GetCurrentPlotView(), PV_DATA);
  Key(one, 'd');
  ASSERT_TRUE(one->GetNonXeloDataList()[0].diff);

  PXeloCanvas* two = v.Canvas(1);
  ASSERT_TRUE(two->IsValid());
  const xcanvas::PLegend* legend = nullptr;
  for (const auto& p : two->GetDataTheoryPad()->GetListOfPrimitives())
    if (p.legend)
      legend = p.legend.get();
  ASSERT_NE(legend, nullptr);
  ASSERT_EQ(legend->GetEntries().size(), 2u);
  EXPECT_NE(legend->GetEntries()[0].label.find(" vs. "), std::string::npos);
}

TEST(ViewerCanvas, InvalidPlotBlocksInvalidateTheCanvas)
{
  {
    Viewer v(AsymYfl("\nPLOT 2\nruns 1\n"));
    ASSERT_EQ(v.Status(), 0);
    // a run number beyond the RUN blocks, and 0 (set behind the reader)
    for (int r : {5, 0}) {
      (*v.Yfl()->GetYflPlotList())[0].fRuns = {r};
      std::string err;
      PXeloCanvas* c = v.Canvas(0, true, false, &err);
      EXPECT_FALSE(c->IsValid()) << r;
      EXPECT_NE(err.find(">> PXeloCanvas::UpdateDataTheoryPad(): **ERROR** run plot number " + std::to_string(r) +
                         " is larger than the number of runs 2"),
                std::string::npos)
          << err;
    }
  }
  {
    // neither the RUN blocks nor the GLOBAL block name a fit type
    Viewer v(AsymYfl("\nPLOT 2\nruns 1\n"));
    ASSERT_EQ(v.Status(), 0);
    v.Yfl()->GetYflGlobal()->SetFitType(-1);
    std::string err;
    PXeloCanvas* c = v.Canvas(0, true, false, &err);
    EXPECT_FALSE(c->IsValid());
    EXPECT_NE(err.find("**ERROR** plottype = 2, fittype = -1(RUN block)/fittype = -1(GLOBAL block). However, they "
                       "have to correspond!"),
              std::string::npos)
        << err;
  }
}

TEST(ViewerCanvas, LogAxesAndTheDifferenceView)
{
  Viewer v(AsymYfl("\nPLOT 2\nruns 1\nrange 0 1.2 0.001 0.4\nlogy\n"));
  ASSERT_EQ(v.Status(), 0);
  PXeloCanvas* c = v.Canvas(0);
  ASSERT_TRUE(c->IsValid());
  EXPECT_TRUE(c->GetDataTheoryPad()->GetLogy());
  // the lower limit is 1e-4 of the upper one, whatever the block asked for
  EXPECT_DOUBLE_EQ(c->GetHistoFrame()->fMinimum, 1.0e-4 * 0.4);
  Key(c, 'd');
  EXPECT_FALSE(c->GetDataTheoryPad()->GetLogy());
}

TEST(ViewerCanvas, TimeoutAndClosingTheLastWindowEnd)
{
  Viewer v(AsymYfl("\nPLOT 2\nruns 1\n"));
  ASSERT_EQ(v.Status(), 0);
  PXeloCanvas* c = v.Canvas(0);
  QSignalSpy done(c, &PXeloCanvas::Done);
  c->SetTimeout(0);
  c->SetTimeout(-3);
  QTest::qWait(50);
  EXPECT_EQ(done.count(), 0);
  c->SetTimeout(1);
  EXPECT_TRUE(done.wait(3000));
  // closing the window: the canvas leaves the list; the last one ends
  done.clear();
  for (auto* other : xcanvas::PCanvas::ListOfCanvases())
    if (other != c->GetCanvas())
      other->RemoveFromList();
  c->GetCanvas()->Close();
  EXPECT_GE(done.count(), 1);
  EXPECT_TRUE(xcanvas::PCanvas::ListOfCanvases().empty());
}

TEST(ViewerCanvas, BatchGraphicsOnlyTheLastPlotEnds)
{
  Viewer v(AsymYfl("\nPLOT 2\nruns 1\n\nPLOT 2\nruns 2\n"), "two.yfl");
  ASSERT_EQ(v.Status(), 0);
  PXeloCanvas* c0 = v.Canvas(0, true);
  PXeloCanvas* c1 = v.Canvas(1, true);
  QSignalSpy done0(c0, &PXeloCanvas::Done), done1(c1, &PXeloCanvas::Done);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(c0->SaveGraphicsAndQuit(v.Path().c_str(), "png"));
  EXPECT_TRUE(c1->SaveGraphicsAndQuit(v.Path().c_str(), "png"));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(">> SaveGraphicsAndQuit: will dump the canvas into a graphics output file (png) ..."),
            std::string::npos);
  EXPECT_NE(out.find(">> SaveGraphicsAndQuit: " + DataDir() + "/two_1.png"), std::string::npos);
  EXPECT_EQ(done0.count(), 0);
  EXPECT_EQ(done1.count(), 1);
  EXPECT_TRUE(fs::exists(DataDir() + "/two_0.png"));
  // a name with neither extension: an error, no file and no end
  testing::internal::CaptureStderr();
  EXPECT_FALSE(c1->SaveGraphicsAndQuit("plain.txt", "png"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("**ERROR** fileName (plain.txt) is invalid."),
            std::string::npos);
  EXPECT_EQ(done1.count(), 1);
}

// The window a user sees, in the difference view, and an x/y plot: written
// into the build tree for a person to look at.
TEST(ViewerCanvas, WindowPicturesForAPerson)
{
  const std::string pictures = std::string(XELO_PICTURE_DIR);
  fs::create_directories(pictures);
  Viewer v(AsymYfl("\nPLOT 2\nruns 1 2\nrange 0 1.2\n"));
  ASSERT_EQ(v.Status(), 0);
  PXeloCanvas* c = v.Canvas(0);
  Key(c, 'd');
  QMainWindow* window = c->GetCanvas()->Window();
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->menuBar()->actions().size(), 1);
  EXPECT_EQ(window->menuBar()->actions()[0]->text().toStdString(), "&Xelofit");
  c->GetCanvas()->Update();
  const QImage grab = window->grab().toImage();
  ASSERT_FALSE(grab.isNull());
  EXPECT_GE(grab.height(), 600);
  EXPECT_TRUE(grab.save(QString::fromStdString(pictures + "/xeloview_window_difference.png")));

  const std::string xyRun = "\nRUN xy VUQ KXN ASCII\nxy-data 1 2\nfit 0 500\npacking 1\n";
  Viewer xy("x/y data: relaxation rate against field\nFITPARAMETER\n        1 Ampl 1.8 0.01 none\n"
            "        2 Rate 0.012 0.001 none\n\nTHEORY\nasymmetry 1\nsimplExpo 2\n\nGLOBAL\nfittype 8\n" +
                xyRun + "\nCOMMANDS\nMIGRAD\n\nPLOT 8\nruns 1\nrange 0 500\n",
            "xypic.yfl");
  ASSERT_EQ(xy.Status(), 0);
  PXeloCanvas* x = xy.Canvas(0, true);
  std::string error;
  EXPECT_TRUE(x->GetCanvas()->SaveAs(pictures + "/xeloview_xy.png", "png", &error)) << error;
}
