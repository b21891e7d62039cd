// The viewer canvas under Qt's offscreen platform, driven by keys and menu
// entries as a user drives it: the view state machine with its d-f-d and
// f-d-f refusals, the key state of several canvases and viewers, the menus
// of several canvases, the export dialog, x/y plots, invalid PLOT blocks,
// the timeout and the closing of the window.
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
  }

  int Status() const { return fStatus; }
  PYflHandler* Yfl() { return fYfl.get(); }
  const std::string& Path() const { return fPath; }

  // A canvas set up as the program sets it up (sharing the key and menu
  // state with the other canvases of this viewer); errors go to err.
  PXeloCanvas* Canvas(int plot, bool batch = false, bool fourier = false, std::string* err = nullptr, bool avg = false)
  {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    auto c = std::make_unique<PXeloCanvas>(plot, fYfl->GetYflTitle()->c_str(), 10, 10, 800, 600, batch, fourier, avg);
    c->SetYflHandler(fYfl.get());
    c->SetRunListCollection(fRuns.get());
    c->SetSharedState(fShared);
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
  std::shared_ptr<PXeloCanvasSharedState> fShared = std::make_shared<PXeloCanvasSharedState>();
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

// The texts drawn on the data/theory pad.
std::string PadTexts(PXeloCanvas* c)
{
  std::string all;
  for (const auto& p : c->GetDataTheoryPad()->GetListOfPrimitives())
    if (p.latex)
      all += p.latex->fTextString + "\n";
  return all;
}

std::string Titles(PXeloCanvas* c)
{
  return c->GetHistoFrame()->GetXaxis()->GetTitle() + " | " + c->GetHistoFrame()->GetYaxis()->GetTitle();
}

std::string Exported(PXeloCanvas* c, const std::string& name)
{
  const std::string path = DataDir() + "/" + name;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(c->ExportData(path.c_str()));
  testing::internal::GetCapturedStdout();
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string FirstLine(const std::string& text)
{
  return text.substr(0, text.find('\n'));
}

const char* kFourierBlock = "\nFOURIER\nunits Gauss\nfourier_power 12\nphase 10\n";
constexpr double kRad = 3.14159265358979323846 / 180.0;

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
  EXPECT_EQ(c->GetLastKeySwitch(), 2);
  EXPECT_TRUE(main->IsEntryChecked(Id(c, P_MENU_ID_DIFFERENCE)));
  ASSERT_TRUE(c->GetDataList()[1].diff);
  EXPECT_TRUE(Drawn(c, c->GetDataList()[1].diff.get()));
  EXPECT_FALSE(Drawn(c, c->GetDataList()[1].data.get()));
  EXPECT_EQ(c->GetHistoFrame()->GetYaxis()->GetTitle(), "data-theory");
  // f: the Fourier view of the difference (d-f); a further d is refused
  Key(c, 'f');
  EXPECT_EQ(c->GetCurrentPlotView(), 1 + FOURIER_PLOT_REAL_AND_IMAG);
  EXPECT_EQ(c->GetPreviousPlotView(), PV_DATA);
  EXPECT_EQ(c->GetLastKeySwitch(), 4);
  EXPECT_FALSE(main->IsEntryChecked(Id(c, P_MENU_ID_DATA)));
  EXPECT_TRUE(fourier->IsEntryChecked(FourierId(c, P_MENU_ID_FOURIER_REAL_AND_IMAG)));
  EXPECT_TRUE(fourier->IsEntryEnabled(FourierId(c, P_MENU_ID_FOURIER_PHASE_PLUS)));
  EXPECT_EQ(Key(c, 'd'), "**INFO** d-f-d doesn't make any sense, will ignore 'd' ...\n");
  EXPECT_TRUE(c->IsDifferenceView());
  EXPECT_EQ(c->GetLastKeySwitch(), 4);
  // f back to the data view (difference still on), then d off
  Key(c, 'f');
  EXPECT_EQ(c->GetCurrentPlotView(), PV_DATA);
  EXPECT_EQ(c->GetLastKeySwitch(), 2);
  EXPECT_TRUE(main->IsEntryChecked(Id(c, P_MENU_ID_DATA)));
  EXPECT_FALSE(fourier->IsEntryChecked(FourierId(c, P_MENU_ID_FOURIER_REAL_AND_IMAG)));
  EXPECT_FALSE(fourier->IsEntryEnabled(FourierId(c, P_MENU_ID_FOURIER_PHASE_MINUS)));
  Key(c, 'd');
  EXPECT_FALSE(c->IsDifferenceView());
  EXPECT_EQ(c->GetLastKeySwitch(), 1);
  // f, d: the difference of the spectra (f-d); a further f is refused
  Key(c, 'f');
  EXPECT_EQ(c->GetLastKeySwitch(), 3);
  Key(c, 'd');
  EXPECT_EQ(c->GetLastKeySwitch(), 5);
  EXPECT_EQ(Key(c, 'f'), "**INFO** f-d-f doesn't make any sense, will ignore 'f' ...\n");
  EXPECT_NE(c->GetCurrentPlotView(), PV_DATA);
  // any other key clears the record of the last switch
  Key(c, 'x');
  EXPECT_EQ(c->GetLastKeySwitch(), 0);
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
  EXPECT_EQ(c->GetLastKeySwitch(), 1);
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

// The record of the last d/f switch is shared by the canvases of one viewer
// (a d-f in one refuses the d of another), not by a second viewer in the
// same process.
TEST(ViewerCanvas, KeyStateIsSharedByTheCanvasesOfOneViewerOnly)
{
  const std::string text = AsymYfl("\nPLOT 2\nruns 1 2\n\nPLOT 2\nruns 1 2\n");
  Viewer one(text, "one.yfl"), two(text, "two.yfl");
  ASSERT_EQ(one.Status(), 0);
  ASSERT_EQ(two.Status(), 0);
  PXeloCanvas* a = one.Canvas(0);
  PXeloCanvas* b = one.Canvas(1);
  PXeloCanvas* c = two.Canvas(0);
  ASSERT_TRUE(a->IsValid() && b->IsValid() && c->IsValid());
  Key(a, 'd');
  Key(a, 'f');
  EXPECT_EQ(b->GetLastKeySwitch(), 4);
  EXPECT_EQ(Key(b, 'd'), "**INFO** d-f-d doesn't make any sense, will ignore 'd' ...\n");
  EXPECT_FALSE(b->IsDifferenceView());
  EXPECT_EQ(c->GetLastKeySwitch(), 0);
  EXPECT_EQ(Key(c, 'd'), "");
  EXPECT_TRUE(c->IsDifferenceView());
  EXPECT_EQ(c->GetLastKeySwitch(), 2);
  EXPECT_EQ(a->GetLastKeySwitch(), 4);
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

  // the real and imaginary spectra with their phase, and their average
  Viewer ft(AsymYfl(std::string(kFourierBlock) + "range 0 300\n\nPLOT 2\nruns 1 2\nrange 0 1.2\n"), "ft.yfl");
  ASSERT_EQ(ft.Status(), 0);
  PXeloCanvas* f = ft.Canvas(0);
  Key(f, 'f');
  std::string error;
  EXPECT_TRUE(f->GetCanvas()->SaveAs(pictures + "/xeloview_fourier_real_imag.png", "png", &error)) << error;
  Key(f, 'a');
  EXPECT_TRUE(f->GetCanvas()->SaveAs(pictures + "/xeloview_fourier_average.png", "png", &error)) << error;

  // the power spectra of the differences: the transform of the difference
  // (d-f), its average, and the difference of the transforms (f-d)
  Viewer diff(AsymYfl(std::string(kFourierBlock) + "plot POWER\nrange 0 300\n\nPLOT 2\nruns 1 2\nrange 0 1.2\n"),
              "ftdiff.yfl");
  ASSERT_EQ(diff.Status(), 0);
  PXeloCanvas* d = diff.Canvas(0);
  Key(d, 'd');
  Key(d, 'f');
  ASSERT_EQ(d->GetDataList()[0].diffFourierTag, 1u);
  EXPECT_TRUE(d->GetCanvas()->SaveAs(pictures + "/xeloview_fourier_difference_df.png", "png", &error)) << error;
  Key(d, 'a');
  EXPECT_TRUE(d->GetCanvas()->SaveAs(pictures + "/xeloview_fourier_difference_average.png", "png", &error)) << error;
  Key(d, 'a');
  Key(d, 'd');
  Key(d, 'd');
  ASSERT_EQ(d->GetDataList()[0].diffFourierTag, 2u);
  EXPECT_TRUE(d->GetCanvas()->SaveAs(pictures + "/xeloview_fourier_difference_fd.png", "png", &error)) << error;

  const std::string xyRun = "\nRUN xy VUQ KXN ASCII\nxy-data 1 2\nfit 0 500\npacking 1\n";
  Viewer xy("x/y data: relaxation rate against field\nFITPARAMETER\n        1 Ampl 1.8 0.01 none\n"
            "        2 Rate 0.012 0.001 none\n\nTHEORY\nasymmetry 1\nsimplExpo 2\n\nGLOBAL\nfittype 8\n" +
                xyRun + "\nCOMMANDS\nMIGRAD\n\nPLOT 8\nruns 1\nrange 0 500\n",
            "xypic.yfl");
  ASSERT_EQ(xy.Status(), 0);
  PXeloCanvas* x = xy.Canvas(0, true);
  EXPECT_TRUE(x->GetCanvas()->SaveAs(pictures + "/xeloview_xy.png", "png", &error)) << error;
}

TEST(ViewerCanvas, FourierViewsPhaseStepsAndDifferences)
{
  Viewer v(AsymYfl(std::string(kFourierBlock) + "\nPLOT 2\nruns 1 2\nrange 0 1.2\n"));
  ASSERT_EQ(v.Status(), 0);
  PXeloCanvas* c = v.Canvas(0);
  ASSERT_TRUE(c->IsValid());
  Key(c, 'f');
  ASSERT_EQ(c->GetCurrentPlotView(), PV_FOURIER_REAL_AND_IMAG);
  const auto& sets = c->GetDataList();
  for (const auto& s : sets) {
    ASSERT_TRUE(s.dataFourierRe && s.dataFourierIm && s.dataFourierPwr && s.dataFourierPhase);
    ASSERT_TRUE(s.theoryFourierRe && s.theoryFourierIm && s.theoryFourierPwr && s.theoryFourierPhase);
    EXPECT_FALSE(s.dataFourierPhaseOptReal);
    EXPECT_TRUE(Drawn(c, s.dataFourierRe.get()) && Drawn(c, s.dataFourierIm.get()));
    EXPECT_TRUE(Drawn(c, s.theoryFourierIm.get()));
  }
  EXPECT_EQ(sets[0].dataFourierRe->GetNbinsX(), 2048); // padded to 2^12
  EXPECT_EQ(c->GetHistoFrame()->GetNbinsX(), 4096);
  EXPECT_EQ(Titles(c), "Field (G) | Real/Imag Fourier");
  EXPECT_EQ(c->GetCurrentFourierPhase(), PDoubleVector{10.0});
  ASSERT_NE(c->GetPhaseText(), nullptr);
  EXPECT_EQ(c->GetPhaseText()->fTextString, "phase = 10");

  // + turns every real and imaginary pair by one degree, - back
  const rootio::TH1F re = *sets[1].dataFourierRe, im = *sets[1].dataFourierIm;
  const rootio::TH1F theoRe = *sets[1].theoryFourierRe, theoIm = *sets[1].theoryFourierIm;
  Key(c, '+');
  EXPECT_EQ(c->GetCurrentFourierPhase(), PDoubleVector{11.0});
  EXPECT_EQ(c->GetPhaseText()->fTextString, "phase = 11");
  const double co = std::cos(kRad), si = std::sin(kRad);
  for (int k : {1, 7, 100, 2048}) {
    const double r = re.GetBinContent(k), i = im.GetBinContent(k);
    EXPECT_NEAR(sets[1].dataFourierRe->GetBinContent(k), r * co + i * si, 1e-6 * (std::fabs(r) + std::fabs(i)) + 1e-9);
    EXPECT_NEAR(sets[1].dataFourierIm->GetBinContent(k), i * co - r * si, 1e-6 * (std::fabs(r) + std::fabs(i)) + 1e-9);
    const double tr = theoRe.GetBinContent(k), ti = theoIm.GetBinContent(k);
    EXPECT_NEAR(sets[1].theoryFourierRe->GetBinContent(k), tr * co + ti * si, 1e-6 * (std::fabs(tr) + std::fabs(ti)));
  }
  c->GetPopupFourier()->Activate(FourierId(c, P_MENU_ID_FOURIER_PHASE_MINUS));
  EXPECT_EQ(c->GetCurrentFourierPhase(), PDoubleVector{10.0});
  EXPECT_NEAR(sets[1].dataFourierRe->GetBinContent(7), re.GetBinContent(7), 1e-5 * std::fabs(re.GetBinContent(7)));

  // the power view: the line at the field of the runs (1.3555 MHz = 100 G)
  c->GetPopupFourier()->Activate(FourierId(c, P_MENU_ID_FOURIER_PWR));
  ASSERT_EQ(c->GetCurrentPlotView(), PV_FOURIER_PWR);
  EXPECT_EQ(Titles(c), "Field (G) | Ampl. Fourier");
  const rootio::TH1F& pwr = *sets[0].dataFourierPwr;
  EXPECT_NEAR(pwr.GetXaxis()->GetBinCenter(pwr.GetMaximumBin()), 1.3555 / 0.01355388094,
              pwr.GetXaxis()->GetBinWidth(1));
  double hi = 0.0;
  for (const auto& s : sets)
    hi = std::max({hi, GetMaximum(s.dataFourierPwr.get()), GetMaximum(s.theoryFourierPwr.get())});
  EXPECT_NEAR(c->GetHistoFrame()->fMaximum, 1.05 * hi, 1e-6 * hi);
  Key(c, '+'); // no phase in the power view
  EXPECT_EQ(c->GetCurrentFourierPhase(), PDoubleVector{10.0});
  EXPECT_EQ(FirstLine(Exported(c, "power.dat")),
            "% freq0, F_Pwr0, freqTheo0, F_theoPwr0, freq1, F_Pwr1, freqTheo1, F_theoPwr1");

  // d: the difference of the spectra (f-d)
  Key(c, 'd');
  ASSERT_TRUE(sets[0].diffFourierPwr);
  EXPECT_EQ(sets[0].diffFourierTag, 2u);
  EXPECT_TRUE(Drawn(c, sets[1].diffFourierPwr.get()));
  EXPECT_FALSE(Drawn(c, sets[1].dataFourierPwr.get()));
  EXPECT_EQ(Titles(c), "Field (G) | Ampl. Fourier (f-d: [(F data)-(F theory)]");
  EXPECT_EQ(FirstLine(Exported(c, "fd.dat")), "% freq0, F_diffPwr0, freq1, F_diffPwr1");
  // back to the data view (f right after d is refused: f-d-f) and with the
  // difference on into the Fourier view: the transform of the difference
  // (d-f), its phase applied
  EXPECT_NE(Key(c, 'f').find("f-d-f"), std::string::npos);
  Key(c, 'x');
  Key(c, 'f');
  EXPECT_EQ(c->GetCurrentPlotView(), PV_DATA);
  EXPECT_FALSE(sets[0].diffFourierRe);
  Key(c, 'f');
  ASSERT_TRUE(sets[0].diffFourierRe);
  EXPECT_EQ(sets[0].diffFourierTag, 1u);
  EXPECT_EQ(sets[0].diffFourierRe->GetName(), sets[0].data->GetName() + "_diff_Fourier_Re");
  EXPECT_EQ(Titles(c), "Field (G) | Real+Imag Fourier (d-f: data-theory)");
  EXPECT_EQ(c->GetPhaseText()->fTextString, "phase = 10");
}

TEST(ViewerCanvas, TheTransformTakesTheTimeWindowShown)
{
  // without padding the resolution tells the window: 1 / (window gamma)
  Viewer v(AsymYfl("\nFOURIER\nunits Gauss\n\nPLOT 2\nruns 1 2\nrange 0 1.2\n"));
  ASSERT_EQ(v.Status(), 0);
  auto resolution = [](const PXeloCanvas* c) { return c->GetDataList()[0].dataFourierRe->GetXaxis()->GetBinWidth(1); };
  auto window = [](double res) { return 1.0 / (res * 0.01355388094); };
  PXeloCanvas* c = v.Canvas(0);
  c->GetDataTheoryPad()->ZoomTo(0.2, 0.8, 0.0, 0.0, false);
  Key(c, 'f');
  EXPECT_NEAR(window(resolution(c)), 0.6, 0.01);
  // the Fourier start: the range of the PLOT block, whatever is zoomed
  PXeloCanvas* start = v.Canvas(0, false, true);
  EXPECT_EQ(start->GetCurrentPlotView(), PV_FOURIER_REAL_AND_IMAG);
  EXPECT_NEAR(window(resolution(start)), 1.2, 0.01);
}

TEST(ViewerCanvas, PhaseOptimisedAndAveragedViews)
{
  Viewer v(AsymYfl(std::string(kFourierBlock) + "\nPLOT 2\nruns 1 2\nrange 0 1.2\n"));
  ASSERT_EQ(v.Status(), 0);
  PXeloCanvas* c = v.Canvas(0);
  const auto& sets = c->GetDataList();
  // a: the averaged data view
  Key(c, 'a');
  ASSERT_TRUE(c->IsAveragedView());
  ASSERT_TRUE(c->GetAverage().data && c->GetAverage().theory);
  EXPECT_TRUE(Drawn(c, c->GetAverage().data.get()));
  EXPECT_EQ(Titles(c), "time (#mus) | <asymmetry>");
  EXPECT_EQ(Exported(c, "avg.dat").rfind("% from averaged view\n% xData, data, errData, xTheory, theory\n", 0), 0u);
  // the Fourier view keeps the average: the averaged spectra
  Key(c, 'f');
  ASSERT_TRUE(c->GetAverage().dataFourierRe);
  EXPECT_TRUE(Drawn(c, c->GetAverage().dataFourierIm.get()));
  EXPECT_FALSE(Drawn(c, sets[0].dataFourierIm.get()));
  EXPECT_EQ(Titles(c), "Field (G) | <Real/Imag Fourier>");
  const rootio::TH1F& avg = *c->GetAverage().dataFourierPwr;
  for (int k : {1, 50, 300})
    EXPECT_NEAR(avg.GetBinContent(k),
                0.5 * (sets[0].dataFourierPwr->GetBinContent(k) + sets[1].dataFourierPwr->GetBinContent(k)), 1e-6);
  EXPECT_EQ(FirstLine(Exported(c, "avgft.dat").substr(21)),
            "% freq, F_Re, freqTheo, F_theoRe, freq, F_Im, freqTheo, F_theoIm");
  // the phase-optimised view
  testing::internal::CaptureStdout();
  c->GetPopupFourier()->Activate(FourierId(c, P_MENU_ID_FOURIER_PHASE_OPT_REAL));
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(c->GetCurrentPlotView(), PV_FOURIER_PHASE_OPT_REAL);
  for (const auto& s : sets) {
    ASSERT_TRUE(s.dataFourierPhaseOptReal);
    ASSERT_TRUE(s.theoryFourierPhaseOptReal);
  }
  EXPECT_EQ(Titles(c), "Field (G) | <Phase Opt. Real Fourier>");
  Key(c, 'a');
  EXPECT_FALSE(c->IsAveragedView());
  EXPECT_FALSE(c->GetAverage().data);
  EXPECT_EQ(Titles(c), "Field (G) | Phase Opt. Real Fourier");
  EXPECT_TRUE(Drawn(c, sets[1].dataFourierPhaseOptReal.get()));

  // batch: the Fourier start averaged, as --ascii with -f -a exports it
  PXeloCanvas* batch = v.Canvas(0, true, true, nullptr, true);
  EXPECT_TRUE(batch->IsAveragedView());
  EXPECT_EQ(Titles(batch), "Field (G) | <Real/Imag Fourier>");
  EXPECT_EQ(Exported(batch, "batch.dat").rfind("% from averaged view\n% freq, F_Re, freqTheo, F_theoRe, freq", 0), 0u);
}

TEST(ViewerCanvas, ViewsThatCannotBeComputedSaySo)
{
  Viewer v(AsymYfl("\nPLOT 2\nruns 1 2\nrange 0 1.2\n"));
  ASSERT_EQ(v.Status(), 0);
  {
    // the transform of the difference has no phase-optimised spectrum
    PXeloCanvas* c = v.Canvas(0);
    Key(c, 'd');
    Key(c, 'f');
    testing::internal::CaptureStdout();
    c->GetPopupFourier()->Activate(FourierId(c, P_MENU_ID_FOURIER_PHASE_OPT_REAL));
    testing::internal::GetCapturedStdout();
    EXPECT_NE(PadTexts(c).find("The Fourier transform of the difference has no phase-optimised spectrum."),
              std::string::npos)
        << PadTexts(c);
    EXPECT_EQ(Exported(c, "none.dat"), "");
  }
  // a unit the engine refuses: the message, and the view says so
  v.Yfl()->GetYflFourierList()->fFourierBlockPresent = true;
  v.Yfl()->GetYflFourierList()->fUnits = 7;
  PXeloCanvas* c = v.Canvas(1 - 1);
  testing::internal::CaptureStderr();
  Key(c, 'f');
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(">> PXeloCanvas::HandleFourier(): **SEVERE ERROR** couldn't invoke PFourier to calculate the "
                     "Fourier data ..."),
            std::string::npos)
      << err;
  EXPECT_FALSE(c->GetDataList()[0].dataFourierRe);
  EXPECT_NE(PadTexts(c).find("No Fourier spectrum"), std::string::npos) << PadTexts(c);
  EXPECT_EQ(Exported(c, "refused.dat"), "% ");
  Key(c, 'a');
  EXPECT_NE(PadTexts(c).find("The average of this view cannot be computed"), std::string::npos) << PadTexts(c);
}
