// The Fourier canvas's computations on the data model, without pixels:
// groups, normalisation, averages, range extremes, labels, phase steps,
// view axes, default styles and the data export.
#include <cmath>

#include "PColorRegistry.h"
#include "PFourierCanvasModel.h"
#include "XeloFTTestUtil.h"

namespace
{

using rootio::TH1F;

PFourierHisto Histo(const std::vector<double>& values, const std::string& title = "h", double width = 1.0)
{
  auto h = std::make_shared<TH1F>(title, "", static_cast<int>(values.size()), -width / 2,
                                  -width / 2 + width * values.size());
  h->SetTitle(title);
  for (size_t i = 0; i < values.size(); ++i)
    h->SetBinContent(static_cast<int>(i + 1), values[i]);
  return h;
}

// Reads bins 1 to N only; the underflow bin 0 and the overflow bin N + 1 are left out. Contents
// are stored as floats, so exact comparison with doubles works only for values a float holds
// exactly, such as 0.25 or 0.125.
std::vector<double> Contents(const TH1F& h)
{
  std::vector<double> v;
  for (int b = 1; b <= h.GetNbinsX(); ++b)
    v.push_back(h.GetBinContent(b));
  return v;
}

TEST(FourierCanvasModel, GroupsAreRunsOfEqualTags)
{
  using G = std::vector<std::pair<size_t, size_t>>;
  // A group is the pair of its first and last index, both included: the three 1s at indices 2 to 4
  // give {2, 4}, and the single 2 gives {5, 5}.
  EXPECT_EQ(xeloFT_groups({0, 0, 1, 1, 1, 2}), (G{{0, 1}, {2, 4}, {5, 5}}));
  // Only neighbours are joined. The tag 0 that comes back after the 1 opens a group of its own, so
  // callers must keep sets of one group next to each other.
  EXPECT_EQ(xeloFT_groups({0, 1, 0}), (G{{0, 0}, {1, 1}, {2, 2}}));
  EXPECT_EQ(xeloFT_groups({7}), (G{{0, 0}}));
  EXPECT_TRUE(xeloFT_groups({}).empty());
}

TEST(FourierCanvasModel, NormalisationPerKindOverTheRange)
{
  PFourierCanvasDataList list(2);
  list[0].dataFourierRe = Histo({9.0, 1.0, -4.0, 3.0, 0.5});
  list[1].dataFourierRe = Histo({0.0, 2.0, 1.0, -1.0, 8.0});
  list[0].dataFourierIm = Histo({0.0, 0.5, 0.25, 0.0, 0.0});
  list[1].dataFourierIm = Histo({0.0, -0.1, 0.1, 0.0, 0.0});
  // Bins 2..4: the largest magnitude is the -4 of set 0.
  EXPECT_EQ(xeloFT_normalise(list, &PFourierCanvasDataSet::dataFourierRe, 2, 4), 4.0);
  // The range only chooses the factor; the division covers the whole histogram. Bin 1, outside the
  // range, goes from 9.0 to 9.0 / 4 = 2.25, so contents above 1 may remain there.
  EXPECT_EQ(Contents(*list[0].dataFourierRe), (std::vector<double>{2.25, 0.25, -1.0, 0.75, 0.125}));
  // Both sets share the factor 4 of set 0, which keeps their relative heights: 2.0 becomes 0.5
  // although it is the largest value of this set within the range.
  EXPECT_EQ(Contents(*list[1].dataFourierRe), (std::vector<double>{0.0, 0.5, 0.25, -0.25, 2.0}));
  // The imaginary parts have their own factor.
  EXPECT_EQ(xeloFT_normalise(list, &PFourierCanvasDataSet::dataFourierIm, 2, 4), 0.5);
  EXPECT_EQ(list[0].dataFourierIm->GetBinContent(2), 1.0);

  // Nothing in the range (zeros, or a reversed range): left as it is.
  PFourierCanvasDataList zero(1);
  // The 3.0 sits in bin 3, outside the range 1 to 2, so the largest magnitude found is 0. The
  // result 0.0 tells the caller that nothing was divided.
  zero[0].dataFourierPwr = Histo({0.0, 0.0, 3.0});
  EXPECT_EQ(xeloFT_normalise(zero, &PFourierCanvasDataSet::dataFourierPwr, 1, 2), 0.0);
  EXPECT_EQ(xeloFT_normalise(zero, &PFourierCanvasDataSet::dataFourierPwr, 3, 1), 0.0);
  EXPECT_EQ(Contents(*zero[0].dataFourierPwr), (std::vector<double>{0.0, 0.0, 3.0}));

  // Each its own factor (the phase-optimised spectra made on demand).
  list[0].dataFourierPhaseOptReal = Histo({1.0, 4.0, 2.0});
  // The largest magnitude here is that of -2.0, so the factor is 2 and the sign is kept: -2.0
  // becomes -1.0. With a factor shared with set 0 it would be -0.5.
  list[1].dataFourierPhaseOptReal = Histo({1.0, -2.0, 0.0});
  xeloFT_normaliseEach(list, &PFourierCanvasDataSet::dataFourierPhaseOptReal, 1, 3);
  EXPECT_EQ(Contents(*list[0].dataFourierPhaseOptReal), (std::vector<double>{0.25, 1.0, 0.5}));
  EXPECT_EQ(Contents(*list[1].dataFourierPhaseOptReal), (std::vector<double>{0.5, -1.0, 0.0}));
}

TEST(FourierCanvasModel, AveragesOverSetsAndGroups)
{
  PFourierCanvasDataList list(3);
  list[0].dataFourierRe = Histo({2.0, 2.0, 2.0, 2.0}, "h0:run1,B=1G");
  list[1].dataFourierRe = Histo({4.0, 4.0, 4.0, 4.0}, "h1:run1,B=1G");
  // Two bins against four in the other sets, to show what the average does where a set has no
  // data.
  list[2].dataFourierRe = Histo({3.0, 3.0}, "h2:run2,B=1G");
  const auto all = xeloFT_average(list, &PFourierCanvasDataSet::dataFourierRe, 0, 2, list[0].dataFourierRe.get(),
                                  list[0].dataFourierRe->GetTitle());
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->GetName(), "h0:run1,B=1G_avg");
  EXPECT_EQ(all->GetTitle(), "h0:run1,B=1G_avg");
  EXPECT_EQ(all->GetNbinsX(), 4);
  // All three sets have bin 1: (2 + 4 + 3) / 3 = 3. In bin 4 the third set is missing but the
  // divisor stays 3, hence (2 + 4 + 0) / 3 = 2.
  EXPECT_DOUBLE_EQ(all->GetBinContent(1), 3.0);
  EXPECT_DOUBLE_EQ(all->GetBinContent(4), 2.0) << "the shorter set adds 0 but still counts";
  // First and last index are both included, so 0 to 1 averages two sets: (2 + 4) / 2 = 3. If set 2
  // were counted too, bin 3 would give 2.
  const auto pair = xeloFT_average(list, &PFourierCanvasDataSet::dataFourierRe, 0, 1, list[0].dataFourierRe.get(), "g");
  EXPECT_DOUBLE_EQ(pair->GetBinContent(3), 3.0);
  // On another axis the values are interpolated at the reference's centres.
  PFourierCanvasDataList fine(1);
  // Eight bins of width 0.5 holding twice their centre: 0 at x = 0, 1 at 0.5, 2 at 1. The
  // reference has centres 0, 1 and 2, so the result is 0, 2, 4. Copying bin by bin would give 0,
  // 1, 2.
  fine[0].dataFourierRe = Histo({0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0}, "f", 0.5);
  const auto coarse = Histo({0, 0, 0});
  const auto interpolated = xeloFT_average(fine, &PFourierCanvasDataSet::dataFourierRe, 0, 0, coarse.get(), "f");
  EXPECT_EQ(Contents(*interpolated), (std::vector<double>{0.0, 2.0, 4.0}));
  EXPECT_EQ(xeloFT_average(list, &PFourierCanvasDataSet::dataFourierIm, 0, 2, nullptr, "x"), nullptr);
}

TEST(FourierCanvasModel, ExtremesInterpolationAndNames)
{
  // Centres lie at 0 to 4. The largest value, 9.0, is put in the last bin on purpose, so that a
  // search which included that bin would return 9 instead of 5.
  const auto h = Histo({1.0, 5.0, -2.0, 0.0, 9.0});
  EXPECT_EQ(xeloFT_getMaximum(h.get(), 0.0, 0.0), 5.0) << "xmin == xmax: bins 1..N-1, the last not examined";
  EXPECT_EQ(xeloFT_getMinimum(h.get()), -2.0);
  EXPECT_EQ(xeloFT_getMaximum(h.get(), 1.0, 4.0), 5.0) << "bins 2..4, bin 5 not examined";
  // Both 2.6 and 3.0 fall into bin 4, which spans 2.5 to 3.5 and holds 0.0. The -2.0 of bin 3 ends
  // at 2.5 and must not be seen.
  EXPECT_EQ(xeloFT_getMinimum(h.get(), 2.6, 3.0), 0.0);
  EXPECT_EQ(xeloFT_getMaximum(h.get(), -5.0, 50.0), 5.0) << "outside the axis: bins 1..N-1";
  EXPECT_EQ(xeloFT_getMaximum(nullptr), 0.0);

  // Halfway between the centres 0 and 1, so (1 + 5) / 2 = 3. The next line is a quarter of the way
  // from 5 to -2, which gives 3.25.
  EXPECT_DOUBLE_EQ(xeloFT_getInterpolatedValue(h.get(), 0.5), 3.0);
  EXPECT_DOUBLE_EQ(xeloFT_getInterpolatedValue(h.get(), 1.25), 5.0 - 7.0 * 0.25);
  EXPECT_EQ(xeloFT_getInterpolatedValue(h.get(), 10.0), 0.0);
  EXPECT_EQ(xeloFT_getInterpolatedValue(nullptr, 1.0), 0.0);

  // The name is the text between the colon and the comma after it, and the blank after the colon
  // is kept. A title with neither is returned whole.
  EXPECT_EQ(xeloFT_dataSetName("run 1234: h0/1, B=10G"), " h0/1");
  EXPECT_EQ(xeloFT_dataSetName("h1/3:run_3526.bin,T0=2.00K"), "run_3526.bin");
  EXPECT_EQ(xeloFT_dataSetName("plain"), "plain");

  EXPECT_EQ(xeloFT_xAxisTitle(1), "Field (Gauss)");
  EXPECT_EQ(xeloFT_xAxisTitle(2), "Field (Tesla)");
  EXPECT_EQ(xeloFT_xAxisTitle(3), "Frequency (MHz)");
  EXPECT_EQ(xeloFT_xAxisTitle(4), "Angular Frequency (Mc/s)");
  EXPECT_EQ(xeloFT_xAxisTitle(0), "??");
}

TEST(FourierCanvasModel, PhaseStepsAndText)
{
  PFourierCanvasDataList list(2);
  list[0].dataFourierRe = Histo({1.0, 0.5, -0.25});
  list[0].dataFourierIm = Histo({0.0, 0.75, 0.5});
  list[0].dataFourierPwr = Histo({1.0, 1.0, 1.0});
  // A set with a real histogram of no bins and no imaginary one: the phase steps must get past it
  // without touching a bin.
  list[1].dataFourierRe = Histo({});
  // Copied before the first step, because the steps change the histograms in place.
  const auto re = Contents(*list[0].dataFourierRe), im = Contents(*list[0].dataFourierIm);
  xeloFT_phaseStep(list, +1);
  // Bin 1 starts as (1, 0), so one step of one degree gives (cos 1°, -sin 1°). This fixes both the
  // step size and the direction of rotation.
  EXPECT_NEAR(list[0].dataFourierRe->GetBinContent(1), std::cos(M_PI / 180.0), 1e-7);
  EXPECT_NEAR(list[0].dataFourierIm->GetBinContent(1), -std::sin(M_PI / 180.0), 1e-7);
  // Starts at 1 because one step forward has been made already: 20 forward in all, then 20 back.
  // The contents are floats rounded at every step, so the return to the start is checked to 1e-6
  // and not exactly.
  for (int i = 1; i < 20; ++i)
    xeloFT_phaseStep(list, +1);
  for (int i = 0; i < 20; ++i)
    xeloFT_phaseStep(list, -1);
  for (size_t b = 0; b < re.size(); ++b) {
    EXPECT_NEAR(list[0].dataFourierRe->GetBinContent(int(b + 1)), re[b], 1e-6);
    EXPECT_NEAR(list[0].dataFourierIm->GetBinContent(int(b + 1)), im[b], 1e-6);
  }
  EXPECT_EQ(Contents(*list[0].dataFourierPwr), (std::vector<double>{1.0, 1.0, 1.0})) << "power untouched";

  EXPECT_EQ(xeloFT_phaseText(0.0), "phase = 0");
  EXPECT_EQ(xeloFT_phaseText(-3.0), "phase = -3");
  EXPECT_EQ(xeloFT_phaseText(0.1), "phase = 0.1");
  EXPECT_EQ(xeloFT_phaseText(0.1 + 0.2), "phase = 0.30000000000000004"); // no digit lost
}

TEST(FourierCanvasModel, ViewAxes)
{
  struct Case {
    int view;
    bool averaged;
    double ymin, ymax;
    std::string title;
  };
  // All cases start from the data range -1 to 2. Single sets mostly widen it by 5 percent (-1.05
  // to 2.1) and averages by 3 percent (-1.03 to 2.06). Power starts at 0 and uses 3 percent in
  // both forms, the phase-optimised view keeps its minimum unwidened, and the unknown view 7 gives
  // an empty axis.
  const Case cases[] = {
      {1, false, -1.05, 2.1, "Real"},   {2, false, -1.05, 2.1, "Imag"},
      {3, false, -1.05, 2.1, "Real"},   {4, false, 0.0, 2.06, "Power"},
      {5, false, -1.05, 2.1, "Phase"},  {6, false, -1.0, 2.1, "Phase Opt. Real"},
      {1, true, -1.03, 2.06, "<Real>"}, {3, true, -1.03, 2.06, "<Real+Imag>"},
      {4, true, 0.0, 2.06, "<Power>"},  {6, true, -1.0, 2.06, "<Phase Opt. Real>"},
      {7, false, 0.0, 0.0, ""},
  };
  for (const Case& c : cases) {
    const PFourierViewAxis a = xeloFT_viewAxis(c.view, -1.0, 2.0, c.averaged);
    EXPECT_DOUBLE_EQ(a.ymin, c.ymin) << c.view;
    EXPECT_DOUBLE_EQ(a.ymax, c.ymax) << c.view;
    EXPECT_EQ(a.title, c.title) << c.view;
  }
  // View 3 shows two spectra but only one can be returned here: the real one stands for it.
  EXPECT_EQ(xeloFT_viewSpectrum(3), &PFourierCanvasDataSet::dataFourierRe);
  EXPECT_EQ(xeloFT_viewSpectrum(7), nullptr);
}

TEST(FourierCanvasModel, DefaultMarkersAndColours)
{
  PIntVector markers, colors;
  xeloFT_defaultStyles(3, true, markers, colors);
  ASSERT_EQ(markers.size(), 3u);
  ASSERT_EQ(colors.size(), 3u);
  for (int m : markers) {
    EXPECT_GE(m, 20);
    EXPECT_LE(m, 29);
  }
  int r, g, b;
  for (int c : colors)
    EXPECT_TRUE(PColorRegistry::Instance().GetRGB(c, r, g, b)) << c;
  PIntVector again, againColors;
  xeloFT_defaultStyles(3, true, again, againColors);
  EXPECT_EQ(again, markers) << "the same sets get the same styles";
  EXPECT_EQ(againColors, colors);

  // Lists of the startup file are completed on their own.
  PIntVector given = {24, 25}, givenColors = {2, 3, 4};
  // Only missing entries are added: the two markers given stay and the third is drawn, while the
  // colour list, already full, is unchanged.
  xeloFT_defaultStyles(3, false, given, givenColors);
  EXPECT_EQ(given, (PIntVector{24, 25, markers[2]})) << "seeded with 2, the marker drawn first";
  EXPECT_EQ(givenColors, (PIntVector{2, 3, 4}));
  PIntVector noMarkers, noColors;
  xeloFT_defaultStyles(1, false, noMarkers, noColors);
  EXPECT_NE(noColors[0], colors[0]) << "without a marker draw first the colour differs";
}

TEST(FourierCanvasModel, ExportText)
{
  PFourierCanvasDataList sets(2), avg(1);
  for (size_t i = 0; i < 2; ++i) {
    sets[i].dataFourierRe = Histo({1.0, 2.0, 3.0, 4.0, 5.0, 6.0}, "h" + std::to_string(i) + "_Fourier_Re", 0.5);
    sets[i].dataFourierIm = Histo({-1.0, -2.0, -3.0, -4.0, -5.0, -6.0}, "im", 0.5);
  }
  avg[0].dataFourierRe = Histo({1.5, 2.5, 3.5, 4.5, 5.5, 6.5}, "avg", 0.5);
  avg[0].dataFourierIm = Histo({0, 0, 0, 0, 0, 0}, "avgIm", 0.5);
  PFourierExport e;
  e.path = "out.dat";
  e.view = 1;
  e.xLabel = "Frequency (MHz)";
  // The last bin is a limit that is not written: 1 to 5 gives the four rows of bins 1 to 4, at x =
  // 0 to 1.5.
  e.firstBin = 1;
  e.lastBin = 5;
  e.sets = &sets;
  e.average = &avg;
  EXPECT_EQ(xeloFT_exportText(e), "% out.dat\n% data of:\n%   h0_Fourier_Re\n%   h1_Fourier_Re\n%------------\n"
                                  "% Frequency (MHz)0, Real0, Frequency (MHz)1, Real1\n"
                                  "0, 1, 0, 1\n0.5, 2, 0.5, 2\n1, 3, 1, 3\n1.5, 4, 1.5, 4\n");
  // The rows now come from the average, while the header still lists the titles of the single
  // sets. Bins 2 to 4 give two rows, at x = 0.5 and 1.
  e.averagedAll = true;
  e.view = 4;
  e.firstBin = 2;
  e.lastBin = 4;
  avg[0].dataFourierPwr = Histo({1, 2, 3, 4, 5, 6}, "p", 0.5);
  EXPECT_EQ(xeloFT_exportText(e), "% out.dat\n% averaged data of:\n%   h0_Fourier_Re\n%   h1_Fourier_Re\n"
                                  "%------------\n% Frequency (MHz), <Power>\n0.5, 2\n1, 3\n");
  // Real and imaginary parts side by side; an unknown view: labels "??", no rows.
  e.averagedAll = false;
  e.view = 3;
  const std::string both = xeloFT_exportText(e);
  EXPECT_NE(both.find("% Frequency (MHz)0, Real0, Imag0, Frequency (MHz)1, Real1, Imag1\n0.5, 2, -2, 0.5, 2, -2\n"),
            std::string::npos)
      << both;
  e.view = 7;
  // Compared from the dashed line to the end of the text, so a row written for the unknown view
  // would make this fail.
  EXPECT_EQ(xeloFT_exportText(e).substr(xeloFT_exportText(e).find("%------------")),
            "%------------\n% ??0, ??0, ??1, ??1\n");
}

} // namespace
