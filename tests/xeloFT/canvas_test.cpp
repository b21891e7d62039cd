// The Fourier canvas under Qt's offscreen platform, driven by keys and menu
// entries as a user drives it: views, averages over all data sets and per
// group, phase steps and their text, zoom and redraw, the export dialog,
// the timeout, the end by "q", and invalid canvases.
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

#include "../canvas/CanvasTestUtil.h"
#include "PApplication.h"
#include "PCanvas.h"
#include "PDialogs.h"
#include "PFourier.h"
#include "PFourierCanvas.h"
#include "PMenu.h"
#include "PXeloFTMain.h"
#include "XeloFTTestUtil.h"

namespace
{

using rootio::TH1F;
using C = PFourierCanvas;

xcanvas::PApplication& App()
{
  return canvastest::App();
}

// Transformed engines of damped cosines at 1, 2, 3 ... MHz, one per data set.
struct Engines {
  std::vector<std::unique_ptr<TH1F>> histos;
  std::vector<std::unique_ptr<PFourier>> engines;
  std::vector<PFourier*> ptrs;

  Engines(int n, int unit = FOURIER_UNIT_FREQ)
  {
    const double dt = 0.01;
    for (int i = 0; i < n; ++i) {
      // The axis starts half a bin below zero, which puts the centre of bin b at (b - 1) * dt: bin
      // 1 at 0, bin 2 at 0.01, bin 1024 at 10.23. The fill loop below uses the same times.
      auto h = std::make_unique<TH1F>("histo" + std::to_string(i), "", 1024, -dt / 2, -dt / 2 + 1024 * dt);
      // Integer division gives two neighbouring data sets the same run name: i = 0 and 1 become
      // h1:run0 and h2:run0, i = 2 and 3 become h3:run1 and h4:run1. The legend and info pad
      // checks rely on this.
      h->SetTitle("h" + std::to_string(i + 1) + ":run" + std::to_string(i / 2) + ",B=??,E=??;cryo;sample");
      for (int b = 1; b <= 1024; ++b) {
        const double t = (b - 1) * dt;
        // Each set has its own frequency, i + 1, and its own start phase, 0.3 * i, so the real and
        // imaginary parts differ from set to set.
        h->SetBinContent(b, 100.0 * std::exp(-0.2 * t) * std::cos(2.0 * M_PI * (i + 1) * t + 0.3 * i));
      }
      auto f = std::make_unique<PFourier>(h.get(), unit, 0.0, 0.0, true, 12);
      f->Transform(1);
      ptrs.push_back(f.get());
      histos.push_back(std::move(h));
      engines.push_back(std::move(f));
    }
  }
};

// Only two markers and two colours are passed, whatever the number of engines. Each test declares
// its Engines before the canvas, so the engines outlive the canvas that was given their pointers.
std::unique_ptr<C> Canvas(Engines& e, PIntVector tags, int view, double xmax = 10.0, bool batch = false,
                          bool avg = false, bool avgPerSet = false)
{
  // Qt needs its application object before any widget is made, so this comes ahead of the canvas.
  App();
  double range[2] = {0.0, xmax};
  return std::make_unique<C>(e.ptrs, tags, "the title", avg, avgPerSet, view, range, 0.0, 10, 10, 800, 800,
                             PIntVector{24, 25}, PIntVector{1, 2}, batch);
}

void Key(C& c, char key)
{
  // The click goes to the plot widget and not to a handler of the canvas, so the whole route from
  // key event to command is exercised.
  QTest::keyClick(c.GetCanvas()->PlotWidget(), key);
}

// Largest absolute bin content from the bin holding xmin to the bin holding xmax, both included.
// Negative peaks count too, which matters for the real and imaginary parts; a range of zeros gives
// 0.
double LargestInRange(const TH1F& h, double xmin, double xmax)
{
  double m = 0.0;
  for (int b = h.GetXaxis()->FindBin(xmin); b <= h.GetXaxis()->FindBin(xmax); ++b)
    m = std::max(m, std::abs(h.GetBinContent(b)));
  return m;
}

TEST(FourierCanvas, ConstructionNormalisesAndTitles)
{
  Engines e(2, FOURIER_UNIT_GAUSS);
  auto c = Canvas(e, {0, 0}, FOURIER_PLOT_REAL, 300.0);
  c->UpdateFourierPad();
  c->UpdateInfoPad();
  ASSERT_TRUE(c->IsValid());
  EXPECT_EQ(c->GetXaxisTitle(), "Field (Gauss)");
  // This is a reference, so the checks after the menu call below see the histograms the canvas
  // holds by then.
  const auto& sets = c->GetFourierHistos();
  ASSERT_EQ(sets.size(), 2u);
  // The larger of the two peaks has to be 1; with one common factor the other set may stay below
  // it.
  const double re =
      std::max(LargestInRange(*sets[0].dataFourierRe, 0, 300), LargestInRange(*sets[1].dataFourierRe, 0, 300));
  const double im =
      std::max(LargestInRange(*sets[0].dataFourierIm, 0, 300), LargestInRange(*sets[1].dataFourierIm, 0, 300));
  EXPECT_NEAR(re, 1.0, 1e-6) << "one factor over both sets";
  EXPECT_NEAR(im, 1.0, 1e-6) << "the imaginary parts their own";
  // Set 1 takes the second entry of the marker list {24, 25} and of the colour list {1, 2}.
  EXPECT_EQ(sets[1].dataFourierRe->fMarkerStyle, 25);
  EXPECT_EQ(sets[1].dataFourierRe->fMarkerColor, 2);
  EXPECT_FLOAT_EQ(sets[1].dataFourierRe->fMarkerSize, 0.7f);
  EXPECT_EQ(sets[0].dataFourierPhaseOptReal, nullptr) << "made the first time view 6 is shown";
  EXPECT_EQ(c->GetTitlePad()->GetLines().at(0).text, "the title");
  // rfind with position 0 can match only at the start of the string, so this is a prefix test.
  EXPECT_EQ(c->GetInfoPad()->GetHeader().rfind("xeloFT: 20", 0), 0u);
  ASSERT_EQ(c->GetInfoPad()->GetEntries().size(), 2u);
  EXPECT_EQ(c->GetInfoPad()->GetEntries()[1].label, "h2:run0,B=??,E=??;cryo;sample");
  EXPECT_TRUE(c->GetPopupFourier()->IsEntryChecked(10101));
  EXPECT_FALSE(c->GetPopupFourier()->IsEntryEnabled(10107)) << "Phase + stays disabled";
  EXPECT_FALSE(c->GetPopupFourier()->IsEntryEnabled(10108));

  // View 6 on demand: each set divided by its own largest value.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  c->GetPopupFourier()->Activate(10106);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(c->GetCurrentPlotView(), FOURIER_PLOT_PHASE_OPT_REAL);
  ASSERT_NE(sets[0].dataFourierPhaseOptReal, nullptr);
  // Unlike the real parts above, where the peak is taken over both sets, here every set has to
  // reach 1 by itself.
  for (const auto& s : sets)
    EXPECT_NEAR(LargestInRange(*s.dataFourierPhaseOptReal, 0, 300), 1.0, 1e-6);
  EXPECT_TRUE(c->GetPopupFourier()->IsEntryChecked(10106));
  EXPECT_FALSE(c->GetPopupFourier()->IsEntryChecked(10101));
}

TEST(FourierCanvas, AverageKeysAndMenuEntries)
{
  Engines e(4);
  auto c = Canvas(e, {0, 0, 1, 1}, FOURIER_PLOT_POWER);
  c->UpdateFourierPad();
  xcanvas::PPopupMenu& menu = *c->GetPopupMain();

  Key(*c, 'a');
  EXPECT_TRUE(c->IsAveragedView());
  EXPECT_TRUE(menu.IsEntryChecked(C::P_MENU_ID_AVERAGE));
  ASSERT_EQ(c->GetFourierAverage().size(), 1u);
  // The reference points into the averages, which the next "a" deletes, so it must not be used
  // after that key.
  const TH1F& avg = *c->GetFourierAverage()[0].dataFourierPwr;
  EXPECT_EQ(avg.GetTitle(), c->GetFourierHistos()[0].dataFourierPwr->GetTitle() + "_avg");
  EXPECT_EQ(avg.fMarkerStyle, 22);
  EXPECT_EQ(avg.fMarkerColor, 1);
  const int b = 30;
  double mean = 0.0;
  // Adding a quarter of each of the four contents gives their plain mean, so all sets have to
  // carry equal weight whatever their tags.
  for (const auto& s : c->GetFourierHistos())
    mean += s.dataFourierPwr->GetBinContent(b) / 4.0;
  EXPECT_NEAR(avg.GetBinContent(b), mean, 1e-6);
  Key(*c, 'a');
  EXPECT_FALSE(c->IsAveragedView());
  EXPECT_TRUE(c->GetFourierAverage().empty()) << "the averages are deleted";
  EXPECT_FALSE(menu.IsEntryChecked(C::P_MENU_ID_AVERAGE));

  // "a" then "d": the per-group view replaces the average over all.
  Key(*c, 'a');
  Key(*c, 'd');
  EXPECT_FALSE(c->IsAveragedView());
  EXPECT_TRUE(c->IsAveragedViewPerDataSet());
  EXPECT_FALSE(menu.IsEntryChecked(C::P_MENU_ID_AVERAGE));
  EXPECT_TRUE(menu.IsEntryChecked(C::P_MENU_ID_AVERAGE_PER_DATA_SET));
  ASSERT_EQ(c->GetFourierAverage().size(), 2u) << "two groups of tags";
  EXPECT_EQ(c->GetFourierAverage()[1].dataFourierPwr->fMarkerColor, 2) << "the colour of data set 1";
  ASSERT_NE(c->GetLegAvgPerDataSet(), nullptr);
  // Group 1 holds data sets 2 and 3, and both titles carry run1, since 2 / 2 and 3 / 2 are both 1.
  EXPECT_EQ(c->GetLegAvgPerDataSet()->GetEntries()[1].label, "<run1>");

  // "Show Real+Imag" in the per-group view: the averages remade and drawn in view 3.
  c->GetPopupFourier()->Activate(10103);
  EXPECT_EQ(c->GetCurrentPlotView(), FOURIER_PLOT_REAL_AND_IMAG);
  EXPECT_EQ(c->GetFourierAverage().size(), 2u);
  EXPECT_TRUE(c->GetPopupFourier()->IsEntryChecked(10103));
  // 10104 is the entry of the power view this canvas started in, so its check mark has to move to
  // 10103.
  EXPECT_FALSE(c->GetPopupFourier()->IsEntryChecked(10104));
  // The menu entries do what the keys do.
  menu.Activate(C::P_MENU_ID_AVERAGE_PER_DATA_SET);
  EXPECT_FALSE(c->IsAveragedViewPerDataSet());
  EXPECT_EQ(c->GetLegAvgPerDataSet(), nullptr);
  menu.Activate(C::P_MENU_ID_AVERAGE);
  EXPECT_TRUE(c->IsAveragedView());

  // Keys and identifiers outside the tables do nothing.
  const int view = c->GetCurrentPlotView();
  Key(*c, 'x');
  menu.Activate(C::P_MENU_ID_FOURIER);
  xcanvas::PMenuHub::Instance().activated(4711);
  EXPECT_EQ(c->GetCurrentPlotView(), view);
  EXPECT_TRUE(c->IsAveragedView());
}

TEST(FourierCanvas, PhaseStepsAndTheirText)
{
  Engines e(2);
  auto c = Canvas(e, {0, 1}, FOURIER_PLOT_REAL);
  c->UpdateFourierPad();
  const auto& sets = c->GetFourierHistos();
  // The untouched spectrum is kept for comparison; bin b is stored at index b - 1, so re[99]
  // belongs to bin 100.
  std::vector<double> re, im;
  for (int b = 1; b <= sets[0].dataFourierRe->GetNbinsX(); ++b) {
    re.push_back(sets[0].dataFourierRe->GetBinContent(b));
    im.push_back(sets[0].dataFourierIm->GetBinContent(b));
  }
  Key(*c, '+');
  ASSERT_NE(c->GetPhaseText(), nullptr);
  EXPECT_EQ(c->GetPhaseText()->fTextString, "phase = 1");
  EXPECT_TRUE(c->GetPhaseText()->fNDC);
  EXPECT_EQ(c->GetPhaseText()->fText.font, 62);
  EXPECT_NE(sets[0].dataFourierRe->GetBinContent(100), re[99]);
  // The loop starts at 1 because one "+" was already pressed: 1 + 19 steps give 20.
  for (int i = 1; i < 20; ++i)
    Key(*c, '+');
  EXPECT_EQ(c->GetPhaseText()->fTextString, "phase = 20");
  for (int i = 0; i < 20; ++i)
    Key(*c, '-');
  EXPECT_EQ(c->GetPhaseText()->fTextString, "phase = 0");
  // Twenty steps forward and twenty back have to restore both parts in every bin. The tolerance
  // leaves room for the rounding that repeated rotations build up.
  for (size_t b = 0; b < re.size(); ++b) {
    ASSERT_NEAR(sets[0].dataFourierRe->GetBinContent(int(b + 1)), re[b], 1e-5);
    ASSERT_NEAR(sets[0].dataFourierIm->GetBinContent(int(b + 1)), im[b], 1e-5);
  }
  // The phase text is drawn in the plot pad.
  bool drawn = false;
  for (const auto& p : c->GetFourierPad()->GetListOfPrimitives())
    drawn = drawn || (p.latex && p.latex->fTextString == "phase = 0");
  EXPECT_TRUE(drawn);

  // No steps in the power and phase views.
  c->GetPopupFourier()->Activate(10104);
  Key(*c, '+');
  EXPECT_EQ(c->GetCurrentFourierPhase(), 0.0);
  // The stored real part must be unchanged as well, not just the phase value, because it would
  // show up on returning to the real view.
  EXPECT_NEAR(sets[0].dataFourierRe->GetBinContent(100), re[99], 1e-5);
}

TEST(FourierCanvas, RedrawCrosshairQuitAndTimeout)
{
  Engines e(2);
  auto c = Canvas(e, {0, 1}, FOURIER_PLOT_POWER, 8.0);
  c->UpdateFourierPad();
  xcanvas::PPad* pad = c->GetFourierPad();
  double x0, x1, y0, y1;
  ASSERT_TRUE(pad->GetShownRange(x0, x1, y0, y1));
  EXPECT_NEAR(x0, 0.0, 0.05);
  EXPECT_NEAR(x1, 8.0, 0.05);
  EXPECT_DOUBLE_EQ(y0, 0.0) << "the power view starts at 0";
  EXPECT_NEAR(y1, 1.03, 1e-6) << "1.03 times the largest (normalised) power";
  pad->ZoomTo(2.0, 3.0, 0.0, 0.5, false);
  ASSERT_TRUE(pad->GetShownRange(x0, x1, y0, y1));
  // The bound is loose on purpose: the zoom asks for 3, and anything below 4 is clearly apart from
  // the initial 8.
  EXPECT_LT(x1, 4.0);
  Key(*c, 'u');
  ASSERT_TRUE(pad->GetShownRange(x0, x1, y0, y1));
  EXPECT_NEAR(x1, 8.0, 0.05) << "u: the initial range again";

  Key(*c, 'c');
  EXPECT_EQ(pad->GetCrosshair(), 2);
  EXPECT_TRUE(c->GetCanvas()->GetShowEventStatus());
  Key(*c, 'c');
  EXPECT_EQ(pad->GetCrosshair(), 0);

  // A signal spy records only what is emitted after it is made, so it has to exist before "q" is
  // pressed.
  QSignalSpy done(c.get(), &C::Done);
  Key(*c, 'q');
  ASSERT_EQ(done.count(), 1);
  EXPECT_EQ(done.at(0).at(0).toInt(), 0);

  c->SetTimeout(0);
  c->SetTimeout(-1);
  // Waiting runs the event loop, without which a wrongly started timer could not fire and the
  // unchanged count would prove nothing.
  QTest::qWait(50);
  EXPECT_EQ(done.count(), 1) << "no timer for 0 and -1";
  c->SetTimeout(1);
  // wait returns as soon as the signal arrives; 3000 ms is only the upper limit.
  EXPECT_TRUE(done.wait(3000));
  EXPECT_EQ(done.count(), 2);
}

TEST(FourierCanvas, ExportThroughTheMenu)
{
  ftest::WorkDir dir("canvas_export");
  Engines e(2);
  auto c = Canvas(e, {0, 1}, FOURIER_PLOT_REAL, 5.0);
  c->UpdateFourierPad();
  xelo::gui::PScriptedDialogs dialogs;
  xelo::gui::SetDialogs(&dialogs);
  // Answers are queued before the menu call that opens the dialog, one for each call: first a
  // path, then an empty list that stands for cancelling.
  dialogs.files.push_back(QStringList{QString::fromStdString(dir.Path("spectra.dat"))});
  c->GetPopupMain()->Activate(C::P_MENU_ID_EXPORT_DATA);
  dialogs.files.push_back(QStringList()); // cancelled
  c->GetPopupMain()->Activate(C::P_MENU_ID_EXPORT_DATA);
  // The scripted dialogs are a local object, so they are uninstalled before they go out of scope.
  xelo::gui::SetDialogs(nullptr);
  // Both calls must have asked for a file name, the cancelled one included.
  ASSERT_EQ(dialogs.Of(xelo::gui::PDialogRequest::Type::SaveFileName).size(), 2u);
  EXPECT_EQ(dialogs.Of(xelo::gui::PDialogRequest::Type::SaveFileName)[0].text, ".");

  const std::string text = ftest::Slurp(dir.Path("spectra.dat"));
  EXPECT_EQ(
      text.rfind("% " + dir.Path("spectra.dat") + "\n% data of:\n%   h1:run0,B=??,E=??;cryo;sample_Fourier_Re\n", 0),
      0u)
      << text.substr(0, 300);
  EXPECT_NE(text.find("%------------\n% Frequency (MHz)0, Real0, Frequency (MHz)1, Real1\n0, "), std::string::npos);
  // Rows up to the last bin shown, that one left out.
  const TH1F& re = *c->GetFourierHistos()[0].dataFourierRe;
  // Six newlines belong to the header: the path, "data of:", one line for each of the two
  // histograms, the dashes and the column titles. What remains is the number of data rows.
  const int rows = static_cast<int>(std::count(text.begin(), text.end(), '\n')) - 6;
  // Rows start at bin 1 and stop before the bin holding 5.0, so if that is bin k there are k - 1
  // rows.
  EXPECT_EQ(rows, re.GetXaxis()->FindBin(5.0) - 1);

  testing::internal::CaptureStderr();
  EXPECT_FALSE(c->ExportData(nullptr));
  EXPECT_FALSE(c->ExportData("/no/such/dir/x.dat"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(">> PFourierCanvas::ExportData **ERROR** NO path file name provided. Will do nothing."),
            std::string::npos);
  EXPECT_NE(err.find("couldn't write /no/such/dir/x.dat"), std::string::npos);
}

TEST(FourierCanvas, InvalidCanvasesAndBatchMode)
{
  Engines e(3);
  // Three engines, two tags and the per-group averages asked for.
  testing::internal::CaptureStderr();
  auto bad = Canvas(e, {0, 1}, FOURIER_PLOT_POWER, 10.0, false, false, true);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(bad->IsValid());
  EXPECT_NE(err.find("\nPFourierCanvas::PFourierCanvas: **PANIC ERROR**: # Fourier != # Data Set Tags.\n"),
            std::string::npos);

  // Not asked for at the start: valid, and "d" later is refused without reading past the tags.
  auto later = Canvas(e, {0, 1}, FOURIER_PLOT_POWER);
  later->UpdateFourierPad();
  ASSERT_TRUE(later->IsValid());
  testing::internal::CaptureStderr();
  Key(*later, 'd');
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("2 data-set tags for 3 data sets, no averages per data set."), std::string::npos) << err;
  EXPECT_TRUE(later->GetFourierAverage().empty());

  // Batch mode: no menu, keys ignored.
  auto batch = Canvas(e, {0, 1, 2}, FOURIER_PLOT_POWER, 10.0, true);
  batch->UpdateFourierPad();
  EXPECT_EQ(batch->GetPopupMain(), nullptr);
  // The handlers are called directly here, so the refusal has to come from the canvas itself and
  // not from a missing menu or an undelivered key.
  batch->HandleCmdKey(24, 'a', 0, nullptr);
  EXPECT_FALSE(batch->IsAveragedView());
  batch->HandleMenuPopup(C::P_MENU_ID_AVERAGE);
  EXPECT_FALSE(batch->IsAveragedView());

  // A view tag outside 1..6 draws nothing.
  auto seven = Canvas(e, {0, 1, 2}, 7);
  seven->UpdateFourierPad();
  EXPECT_TRUE(seven->GetFourierPad()->GetListOfPrimitives().empty());
}

// The program's canvas: an invalid canvas and an unwritable picture end
// with non-zero codes.
TEST(FourierCanvas, RunnerCodes)
{
  App();
  ftest::WorkDir dir("runner");
  Engines e(3);
  // One request is reused for three runs, and each run removes the obstacle of the one before:
  // first a tag is missing, then the tags match but the picture's directory does not exist, and at
  // last both are right.
  xeloFT_canvasRequest r;
  r.fourier = e.ptrs;
  r.dataSetTags = {0, 1};
  r.averagePerSet = true;
  r.plotTag = FOURIER_PLOT_POWER;
  r.fourierRange[1] = 10.0;
  r.graphicsFile = "x.png";
  r.argc = 1;
  static char name[] = "xeloFT";
  // argv must point to writable characters and end with a null pointer, hence a char array and not
  // a string literal.
  static char* argv[] = {name, nullptr};
  r.argv = argv;
  // Capture ignores what the callable returns, so the exit code is checked inside the lambda.
  ftest::Output o = ftest::Capture([&] { EXPECT_EQ(xeloFT_runCanvas(r), XELOFT_EXIT_CANVAS); });
  EXPECT_NE(o.err.find(">> xeloFT **SEVERE ERROR** Couldn't invoke all necessary objects, will quit."),
            std::string::npos);

  r.dataSetTags = {0, 1, 2};
  r.graphicsFile = "no/such/dir/x.png";
  o = ftest::Capture([&] { EXPECT_EQ(xeloFT_runCanvas(r), XELOFT_EXIT_WRITE); });
  EXPECT_NE(o.out.find(">> SaveGraphicsAndQuit: will dump the canvas into a graphics output file: no/such/dir/x.png"),
            std::string::npos);
  EXPECT_NE(o.err.find("couldn't write no/such/dir/x.png"), std::string::npos);

  r.graphicsFile = "x.png";
  o = ftest::Capture([&] { EXPECT_EQ(xeloFT_runCanvas(r), XELOFT_EXIT_OK); });
  // The relative name is resolved against the fresh working directory set up above, so a picture
  // found here can only come from this test.
  EXPECT_TRUE(ftest::fs::exists("x.png"));
}

} // namespace
