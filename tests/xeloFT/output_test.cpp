// The ASCII dump of the spectra and the template fit description.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "../common/BoundedRun.h"
#include "PFourier.h"
#include "PXeloFTOutput.h"
#include "PYflHandler.h"
#include "XeloFTTestUtil.h"

namespace
{

using rootio::TH1F;

// A cosine of f MHz sampled every dt from time zero (bin 1 centred on 0).
std::unique_ptr<TH1F> Cosine(int nbins, double dt, double f)
{
  // As bin 1 is centred on 0, the centre of bin b is (b - 1) * dt, the very time at which the
  // cosine is evaluated below.
  auto h = std::make_unique<TH1F>("h", "", nbins, -dt / 2, -dt / 2 + nbins * dt);
  for (int b = 1; b <= nbins; ++b)
    h->SetBinContent(b, std::cos(2.0 * M_PI * f * (b - 1) * dt));
  return h;
}

// Two transformed engines of cosines at 5 and 10 MHz (bins of the second
// histogram given).
struct TwoEngines {
  // The engines are given bare pointers to the histograms. Members are destroyed in reverse order,
  // so declaring the histograms first makes them outlive the engines; they are also built first,
  // before the constructor body uses them.
  std::unique_ptr<TH1F> h0, h1;
  std::unique_ptr<PFourier> f0, f1;
  std::vector<PFourier*> fourier;
  // By default both sets have 1024 bins and so share a frequency axis. A different bin count for
  // the second gives the sets unequal axes.
  explicit TwoEngines(int bins1 = 1024, double f = 10.0) : h0(Cosine(1024, 0.01, 5.0)), h1(Cosine(bins1, 0.01, f))
  {
    f0 = std::make_unique<PFourier>(h0.get(), FOURIER_UNIT_FREQ, 0.0, 0.0, true);
    f1 = std::make_unique<PFourier>(h1.get(), FOURIER_UNIT_FREQ, 0.0, 0.0, true);
    f0->Transform(1);
    f1->Transform(1);
    // Borrowed pointers, valid only while this struct lives. Their order sets the column numbers
    // of the dump: index 0 becomes freq0 and Re[d0].
    fourier = {f0.get(), f1.get()};
  }
};

TEST(XeloFTDump, ColumnsPerDataSetAndWindow)
{
  ftest::WorkDir dir("dump");
  TwoEngines e;
  std::vector<PFourier*>& fourier = e.fourier;
  // The distance between two spectrum bins. Windows below are given in multiples of it, so the
  // number of rows expected can be counted.
  const double res = e.f0->GetResolution();

  // The whole axis: bins 1 .. N-2 of the 511 spectrum bins (N = 1022 points).
  ASSERT_TRUE(xeloFT_dumpData("all.dat", fourier, 0.0, e.f0->GetMaxFreq()));
  std::string header;
  auto rows = ftest::DumpRows(ftest::Slurp("all.dat"), &header);
  EXPECT_EQ(header, "% freq0, Re[d0], Im[d0], Pwr[d0], freq1, Re[d1], Im[d1], Pwr[d1]");
  // 511 bins less the last two make 509 rows. The first is at frequency 0 and the last at 508
  // steps, which is checked below.
  ASSERT_EQ(rows.size(), 509u);
  for (const auto& r : rows) {
    ASSERT_EQ(r.size(), 8u);
    // Power must be the sum of the squares of the two parts. The tolerance grows with the power,
    // since the values have been rounded on their way through the text, and has a fixed share for
    // powers near 0.
    EXPECT_NEAR(r[3], r[1] * r[1] + r[2] * r[2], 1e-5 * (1.0 + r[3]));
  }
  EXPECT_NEAR(rows.front()[0], 0.0, 1e-12);
  // Column 4 is the frequency of the second set, as each set takes four columns. Both sets have
  // equal axes here, so the one resolution serves for both.
  EXPECT_NEAR(rows.back()[4], 508 * res, 1e-4);

  // The window [start, end] counts both edges; narrower than a bin: no rows.
  ASSERT_TRUE(xeloFT_dumpData("part.dat", fourier, 10 * res, 20 * res));
  rows = ftest::DumpRows(ftest::Slurp("part.dat"));
  // Steps 10 to 20 with both edges counted: 11 rows, not 10.
  ASSERT_EQ(rows.size(), 11u);
  EXPECT_NEAR(rows.front()[0], 10 * res, 1e-6);
  ASSERT_TRUE(xeloFT_dumpData("none.dat", fourier, 10.2 * res, 10.6 * res));
  // No bin lies between 10.2 and 10.6 steps. The dump still succeeds and leaves a file with just
  // the header.
  EXPECT_EQ(ftest::Slurp("none.dat"), "% freq0, Re[d0], Im[d0], Pwr[d0], freq1, Re[d1], Im[d1], Pwr[d1]\n");

  // The line of the 5 MHz set peaks at 5 MHz.
  rows = ftest::DumpRows(ftest::Slurp("all.dat"));
  // Looks for the row of largest power in the first set. The line at 5 MHz need not fall on a bin,
  // so the peak may be off by up to one step.
  size_t best = 0;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i][3] > rows[best][3])
      best = i;
  EXPECT_NEAR(rows[best][0], 5.0, res);
}

TEST(XeloFTDump, UnequalAxesAndUnwritableFiles)
{
  ftest::WorkDir dir("dump2");
  // The second set has half the points over half the time, so its frequency steps are about twice
  // as wide and fewer of its bins fit in the window.
  TwoEngines e(512, 5.0);
  std::vector<PFourier*>& fourier = e.fourier;
  bool ok = false;
  ftest::Output o = ftest::Capture([&] { ok = xeloFT_dumpData("u.dat", fourier, 0.0, 30.0); });
  ASSERT_TRUE(ok);
  const auto rows = ftest::DumpRows(ftest::Slurp("u.dat"));
  // Rows stop where the shorter set ends; none is written with columns missing or filled up.
  for (const auto& r : rows)
    EXPECT_EQ(r.size(), 8u);
  // The number in the message is taken from the rows really in the file, so the message and the
  // dump have to agree.
  EXPECT_NE(o.err.find("only the first " + std::to_string(rows.size()) + " common to all sets are dumped."),
            std::string::npos)
      << o.err;

  o = ftest::Capture([&] { ok = xeloFT_dumpData("no/such/dir/d.dat", fourier, 0.0, 30.0); });
  EXPECT_FALSE(ok);
  EXPECT_NE(o.err.find(">> xeloFT **ERROR** couldn't write the dump file 'no/such/dir/d.dat'"), std::string::npos);

  xeloFT_startup_param p;
  // Fills in the defaults first; the file name set before this call could be lost.
  xeloFT_init(p);
  p.templateFileName = "no/such/dir/t.yfl";
  o = ftest::Capture([&] { ok = xeloFT_dumpYflFile(p); });
  EXPECT_FALSE(ok);
  EXPECT_NE(o.err.find("couldn't write the template fit description 'no/such/dir/t.yfl'"), std::string::npos);
}

// A dump of many rows is written as it is made: it needs no memory beyond
// the spectra, is complete to its last row or reported, never cut short.
TEST(XeloFTDump, LargeDumpStreamedAndChecked)
{
  ftest::WorkDir dir("dump3");
  // 524288 points per histogram, which makes a spectrum of about 262000 rows and, with four sets
  // of four columns, 16 values in each.
  constexpr int kPoints = 1 << 19;
  // The histograms and engines are held by unique_ptr, so growing these vectors moves only the
  // owners. The bare pointers handed out in the loop stay valid.
  std::vector<std::unique_ptr<TH1F>> histos;
  std::vector<std::unique_ptr<PFourier>> engines;
  std::vector<PFourier*> fourier;
  for (int i = 0; i < 4; ++i) {
    histos.push_back(Cosine(kPoints, 0.001, 5.0 + i));
    engines.push_back(std::make_unique<PFourier>(histos.back().get(), FOURIER_UNIT_FREQ, 0.0, 0.0, true));
    engines.back()->Transform(1);
    fourier.push_back(engines.back().get());
  }
  const double maxFreq = engines[0]->GetMaxFreq();
  // Every call of GetRealFourier hands over a histogram that the caller must delete, hence the
  // unique_ptr around it. The 2 taken off are the last two bins, which the dump leaves out.
  const size_t rows = static_cast<size_t>(std::unique_ptr<TH1F>(engines[0]->GetRealFourier(1.0))->GetNbinsX() - 2);

  // the spectra of the dump (16 MB) and little more: the text of about
  // 50 MB never is in memory at once
  const auto o = bounded::RunCode(
      [&](std::string& report) {
        // The end of the window lies beyond the axis, so the dump stops at the end of the spectrum
        // and holds all its rows.
        const bool ok = xeloFT_dumpData("big.dat", fourier, 0.0, 2 * maxFreq);
        report = ok ? "written" : "refused";
        return ok ? 0 : 1;
      },
      48 * bounded::kMiB);
  // Checked before the exit code, which says something about the dump only if the run ended
  // normally.
  ASSERT_TRUE(o.Normal()) << o.output;
  EXPECT_EQ(o.exitCode, 0) << o.output;
  const std::string text = ftest::Slurp("big.dat");
  // Has to stop the test here: calling back() on an empty string is undefined.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n') << "the last row is complete";
  // One line more than the rows, for the header.
  EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), rows + 1);
  // The search starts just before the final newline, so it finds the one that ends the row before.
  // What follows is the last row, whose 16 values are parted by 15 commas.
  const size_t last = text.rfind('\n', text.size() - 2);
  EXPECT_EQ(std::count(text.begin() + static_cast<long>(last), text.end(), ','), 15) << "16 values in the last row";

  // a device that takes nothing more: reported, not success
  bool ok = true;
  // This device can be opened, but writing to it fails for lack of space. The error therefore
  // shows only on writing or flushing, unlike the missing directory in the test above, where
  // opening fails.
  const ftest::Output err = ftest::Capture([&] { ok = xeloFT_dumpData("/dev/full", fourier, 0.0, maxFreq); });
  EXPECT_FALSE(ok);
  EXPECT_NE(err.err.find(">> xeloFT **ERROR** couldn't write the dump file '/dev/full'"), std::string::npos) << err.err;
}

// Builds the parameters of a case: defaults first, then the template's name, then the changes of
// the case, which therefore win over both.
xeloFT_startup_param Template(const std::function<void(xeloFT_startup_param&)>& set)
{
  xeloFT_startup_param p;
  xeloFT_init(p);
  p.templateFileName = "t.yfl";
  set(p);
  return p;
}

TEST(XeloFTTemplate, WholeTextOfOneCase)
{
  const auto p = Template([](xeloFT_startup_param& p) {
    p.dataFileList = {"run.root"};
    p.dataFileFormatList = {"XeloRoot"};
    p.histoNumbers = {1, 3};
    // One time zero for two histograms is valid for both, so it is written once, in the GLOBAL
    // block. The case of two values in the next test puts each in its own RUN block.
    p.t0Bins = {2750};
    p.packingFactor = 10;
  });
  const std::string sep = "###############################################################\n";
  const std::string run = "RUN run.root BXXX IXX XELO-ROOT   (name beamline institute data-file-format)\n";
  const std::string line = "#--------------------------------------------------------------\n";
  // Without a plot title the first line is the data file's name. One file with two histogram
  // numbers gives two RUN blocks, and PLOT counts these blocks from 1: runs 1 and 2, not
  // histograms 1 and 3. With no time window the plot range is 0 to 10.
  EXPECT_EQ(xeloFT_yflTemplate(p), "run.root\n" + sep +
                                       "GLOBAL\nfittype         0         (single histogram fit)\n"
                                       "t0              2750\npacking         10\n\n" +
                                       sep + run + "forward         1\n" + line + run + "forward         3\n" + line +
                                       "\n" + sep +
                                       "PLOT 0   (single histo plot)\nruns     1 2 \nrange    0    10\n\n" + sep +
                                       "FOURIER\nunits            MHz   # units either 'Gauss', 'MHz', or 'Mc/s'\n"
                                       "plot             POWER   # REAL, IMAG, REAL_AND_IMAG, POWER, PHASE, "
                                       "PHASE_OPT_REAL\n"
                                       "apodization      none        # NONE, WEAK, MEDIUM, STRONG\n");
}

TEST(XeloFTTemplate, LinesByOption)
{
  struct Case {
    std::function<void(xeloFT_startup_param&)> set;
    std::vector<std::string> present, absent;
  };
  const std::vector<Case> cases = {
      {[](auto& p) {
         p.dataFileList = {"run.root"};
         p.dataFileFormatList = {"XeloRoot"};
         p.histoNumbers = {1, 3};
         // As many time zeros as histograms: each goes into the RUN block of its histogram, and
         // GLOBAL must not have one.
         p.t0Bins = {2750, 2760};
       },
       {"forward         1\nt0              2750\n", "forward         3\nt0              2760\n"},
       {"GLOBAL\nfittype         0         (single histogram fit)\nt0"}},
      {[](auto& p) {
         p.dataFileList = {"a.bin", "b.root"};
         p.dataFileFormatList = {"KxnBin", "XeloRoot"};
         p.histoNumbers = {2};
         p.bkgBinRange[0] = 50;
         p.bkgBinRange[1] = 100;
       },
       {"RUN a.bin BXXX IXX KXN-BIN   (", "RUN b.root BXXX IXX XELO-ROOT   (", "background      50     100\n",
        "runs     1 \n"},
       {}},
      {[](auto& p) {
         // With no data file there is no RUN block, and the title line falls back to the
         // template's own name. The time window appears twice, as the fit range and as the plot
         // range.
         p.timeWindow[0] = 0;
         p.timeWindow[1] = 8;
       },
       {"t.yfl\n", "fit             0  8\n", "range    0   8\n", "runs     1\n"},
       {"RUN "}},
      {[](auto& p) { p.fourierPowerN = 1; }, {"range    0    10\n"}, {"fourier_power", "fit  "}},
      {[](auto& p) {
         // A power of 12 is written, while the power of 1 in the case before leaves the line out.
         p.fourierPowerN = 12;
         p.fourierWindow[0] = 0;
         p.fourierWindow[1] = 40;
         p.plotTitle = "my title";
       },
       {"my title\n", "fourier_power    12\n", "range            0   40\n"},
       {}},
      // The FOURIER words are those the fit-description reader knows.
      {[](auto& p) {
         // The spelling of the command line is turned into the reader's words: real+imag becomes
         // REAL_AND_IMAG, mhz becomes MHz and weakest becomes weak.
         p.fourierOption = "real+imag";
         p.unitsName = "mhz";
         p.apodizationName = "weakest";
       },
       {"units            MHz   #", "plot             REAL_AND_IMAG     #", "apodization      weak        #"},
       {}},
      {[](auto& p) {
         p.fourierOption = "phaseOptReal";
         p.unitsName = "TESLA";
       },
       {"units            Tesla   #", "plot             PHASE_OPT_REAL     #"},
       {}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // A failure prints the index of the case, the text looked for and the whole template, as the
    // cases have no names.
    const std::string text = xeloFT_yflTemplate(Template(cases[i].set));
    for (const auto& s : cases[i].present)
      EXPECT_NE(text.find(s), std::string::npos) << i << ": " << s << "\n" << text;
    for (const auto& s : cases[i].absent)
      EXPECT_EQ(text.find(s), std::string::npos) << i << ": " << s << "\n" << text;
  }
}

// Every view, unit and apodization of the command line gives a template the
// suite's reader takes, with the settings the tool itself uses.
TEST(XeloFTTemplate, ReadBackByTheFitDescriptionReader)
{
  ftest::WorkDir dir("template");
  struct Case {
    const char *view, *units, *apod;
    int viewTag, unitsTag, apodTag;
  };
  // Taken together the six rows use each view tag from 1 to 6 and each unit and apodization tag
  // from 1 to 4, with the units in mixed spelling.
  const Case cases[] = {{"real+imag", "mhz", "weak", 3, 3, 2}, {"phaseOptReal", "Gauss", "strong", 6, 1, 4},
                        {"real", "Mc/s", "none", 1, 4, 1},     {"imag", "TESLA", "medium", 2, 2, 3},
                        {"phase", "MHz", "none", 5, 3, 1},     {"power", "gauss", "weak", 4, 1, 2}};
  for (const Case& c : cases) {
    const auto p = Template([&](xeloFT_startup_param& p) {
      p.dataFileList = {"run_3526.bin"};
      p.dataFileFormatList = {"KxnBin"};
      p.histoNumbers = {1, 2};
      // Differs from run to run, as do the histogram numbers, so values written to the wrong RUN
      // block are noticed below.
      p.t0Bins = {297, 298};
      p.timeWindow[0] = 0.02;
      p.timeWindow[1] = 3.0;
      p.bkgBinRange[0] = 10000;
      p.bkgBinRange[1] = 10200;
      p.fourierOption = c.view;
      p.unitsName = c.units;
      p.apodizationName = c.apod;
      p.fourierPowerN = 14;
      p.fourierWindow[0] = 5.0;
      p.fourierWindow[1] = 40.0;
    });
    // the template never replaces a file
    ASSERT_FALSE(ftest::fs::exists("t.yfl") && xeloFT_dumpYflFile(p));
    // The file of the previous case has to go, or the dump would refuse to write. In the first
    // case there is none, and the failed removal does no harm.
    std::remove("t.yfl");
    ASSERT_TRUE(xeloFT_dumpYflFile(p));
    PYflHandler yfl("t.yfl", nullptr, true);
    int rc = 0;
    const ftest::Output o = ftest::Capture([&] { rc = yfl.ReadYflFile(); });
    // Stops the test if reading failed, since the lists used below are filled by the reader. The
    // captured messages are shown to tell why.
    ASSERT_EQ(rc, PYFL_SUCCESS) << c.view << "\n" << o.err << o.out;
    const PYflFourierStructure& f = *yfl.GetYflFourierList();
    EXPECT_EQ(f.fPlotTag, c.viewTag) << c.view;
    EXPECT_EQ(f.fUnits, c.unitsTag) << c.units;
    EXPECT_EQ(f.fApodization, c.apodTag) << c.apod;
    EXPECT_EQ(f.fFourierPower, 14);
    EXPECT_EQ(f.fPlotRange[1], 40.0);
    const PYflRunList& runs = *yfl.GetYflRunList();
    ASSERT_EQ(runs.size(), 2u);
    // Index 1 is the block of the second histogram of the same file: histogram 2, time zero 298,
    // and the background range common to both.
    EXPECT_EQ(*runs[1].GetRunName(), "run_3526.bin");
    EXPECT_EQ(runs[1].GetForwardHistoNo(0), 2);
    EXPECT_EQ(runs[1].GetT0Bin(0), 298.0);
    EXPECT_EQ(runs[1].GetBkgRange(1), 10200);
    ASSERT_EQ(yfl.GetYflPlotList()->size(), 1u);
    // The plot counts runs from 1, whereas the run list above is indexed from 0.
    EXPECT_EQ(yfl.GetYflPlotList()->at(0).fRuns, (PIntVector{1, 2}));
    EXPECT_EQ(yfl.GetYflPlotList()->at(0).fTmax.at(0), 3.0);
  }
}

} // namespace
