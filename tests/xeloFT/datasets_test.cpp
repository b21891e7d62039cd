// The data sets of xeloFT from data files and fit descriptions, with the
// grouping of histograms, the t0 estimate and the meta information.
#include "PXeloFTDataSets.h"
#include "PYflHandler.h"
#include "XeloFTTestUtil.h"

namespace
{

using ftest::FakeDataHandler;
using ftest::MakeRun;

// A flat histogram with two equal maxima, at bins at and at + 1, so an estimate that took the last
// maximum would be off by one. at must be below n. Peak(40, 7) holds 100 in bins 7 and 8, and its
// t0 is 7.
PDoubleVector Peak(size_t n, size_t at, double base = 1.0)
{
  PDoubleVector v(n, base);
  v[at] = 100.0;
  if (at + 1 < n)
    v[at + 1] = 100.0; // the first maximum counts
  return v;
}

// The content tells where it came from: with offset 1000, the value 1005 is bin 5. A sum of two
// ramps with different offsets therefore shows which bins were added.
PDoubleVector Ramp(size_t n, double offset)
{
  PDoubleVector v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = offset + static_cast<double>(i);
  return v;
}

// Called without an index, the setters append, so t0 entry k follows the order of the forward
// list. A t0 list shorter than the histogram list is allowed and leaves the rest open.
PYflRunBlock RunBlock(const std::string& name, PIntVector forward, PDoubleVector t0 = {}, int packing = -1)
{
  PYflRunBlock b;
  b.SetRunName(name);
  for (int h : forward)
    b.SetForwardHistoNo(h);
  for (double t : t0)
    b.SetT0Bin(t);
  b.SetPacking(packing);
  return b;
}

TEST(XeloFTGroupHistos, SumsAlignedOnT0)
{
  FakeDataHandler handler({MakeRun("run1", {Ramp(50, 0.0), Ramp(50, 1000.0)})});
  PYflGlobalBlock global;
  // Both t0s lie beyond the 50 bins on purpose: only their difference of 5 enters the sum.
  PYflRunBlock run = RunBlock("run1", {1, 2}, {100.0, 105.0});
  xeloFT_data data;
  // The function returns true on failure, hence the ASSERT_FALSE. The checks below make sense only
  // if the grouping worked.
  ASSERT_FALSE(xeloFT_groupHistos(&handler, &global, run, data));
  // The group takes the t0 of its first histogram; the others are shifted to it.
  EXPECT_EQ(data.t0Bin, 100);
  ASSERT_EQ(data.counts.size(), 50u);
  // Bin j of histogram 1 is added to bin j + 5 of histogram 2. For j = 0 that is 0 + 1005, and j =
  // 44 uses the last bin, 49.
  for (size_t j = 0; j < 45; ++j)
    EXPECT_DOUBLE_EQ(data.counts[j], j + (1000.0 + j + 5)) << j;
  // From j = 45 on the partner would be bin 50 or higher, which does not exist, so the count of
  // histogram 1 stays alone.
  for (size_t j = 45; j < 50; ++j)
    EXPECT_DOUBLE_EQ(data.counts[j], static_cast<double>(j)) << "no partner in histogram 2";
}

TEST(XeloFTGroupHistos, T0FromGlobalThenRunThenEstimated)
{
  // The three peaks lie in different bins, so an estimated t0 also tells which histogram it was
  // taken from.
  FakeDataHandler handler({MakeRun("run1", {Peak(40, 7), Peak(40, 9), Peak(40, 12)})});
  // GLOBAL gives three t0 for two histograms: one warning for the third.
  PYflGlobalBlock global;
  for (double t : {3.0, 4.0, 5.0})
    global.SetT0Bin(t);
  // The RUN block gives a t0 for the first histogram only; its 6 replaces the 3 from GLOBAL.
  PYflRunBlock run = RunBlock("run1", {1, 2}, {6.0});
  xeloFT_data data;
  ftest::Output o = ftest::Capture([&] { EXPECT_FALSE(xeloFT_groupHistos(&handler, &global, run, data)); });
  EXPECT_EQ(data.t0Bin, 6) << "RUN block t0 over GLOBAL";
  const std::string warning = "\n>> xeloFT_groupHistos **WARNING** found #t0's in GLOBAL block > #histos!\n"
                              ">>                    This should NEVER happen. Will ignore these entries.\n"
                              ">>                    Please check your yfl-file!!\n";
  // Compares the whole of stderr, so the warning has to appear exactly once. The notes about
  // estimated t0s go to stdout and are checked there.
  EXPECT_EQ(o.err, warning);

  // No t0 at all: both estimated from the first maximum.
  PYflGlobalBlock none;
  // Histogram 3 comes first and so sets the reference, 12. Histogram 2, with its peak at 9, is
  // shifted by 3 bins. The same data object is used again, so the call must replace the earlier
  // sum.
  PYflRunBlock bare = RunBlock("run1", {3, 2});
  o = ftest::Capture([&] { EXPECT_FALSE(xeloFT_groupHistos(&handler, &none, bare, data)); });
  EXPECT_EQ(data.t0Bin, 12);
  EXPECT_NE(o.out.find("\n>> xeloFT_groupHistos **WARNING** try to estimate t0 from maximum in the data set\n"
                       ">>   'run1', histo 3. NO warranty this is sensible!\n>>    estimated t0=12\n"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find(">>    estimated t0=9\n"), std::string::npos);
  // The partner of bin 0 would be bin -3 of histogram 2, so only the 1.0 of histogram 3 is left.
  EXPECT_DOUBLE_EQ(data.counts[0], 1.0) << "no partner before histogram 2 starts";
  // The first bin with a partner: bin 3 of histogram 3 plus bin 0 of histogram 2.
  EXPECT_DOUBLE_EQ(data.counts[3], 1.0 + 1.0);
  // Bin 12 of histogram 3 and bin 9 of histogram 2 each hold 100.
  EXPECT_DOUBLE_EQ(data.counts[12], 200.0) << "the peaks coincide after aligning";
}

// An asymmetry fit's t0 list holds the forward and the backward entries in
// turn: the forward member k takes entry 2k, and only entries beyond both
// sides are surplus (the backward ones were warned about and their t0 used
// for the forward histograms).
TEST(XeloFTGroupHistos, AsymmetryT0ListHoldsBothSides)
{
  FakeDataHandler handler(
      {MakeRun("run1", {Ramp(50, 0.0), Ramp(50, 1000.0), Ramp(50, 2000.0), Ramp(50, 3000.0), Ramp(50, 4000.0)})});
  const std::string warning = "\n>> xeloFT_groupHistos **WARNING** found #t0's in RUN block > #histos!\n"
                              ">>                    This should NEVER happen. Will ignore these entries.\n"
                              ">>                    Please check your yfl-file!!\n";
  // The lists read forward, backward, forward, backward: 100 and 105 belong to histograms 1 and 2,
  // 200 and 205 to the backward side. In the third row the backward side is longer, so six entries
  // are in order although there are only two forward histograms.
  const struct {
    // A fit type of -1 in the RUN block leaves the choice to the GLOBAL block, as in the second
    // row.
    int runType, globalType;
    PIntVector backward;
    PDoubleVector t0;
    // How often the surplus warning is due. In the last row two histograms on either side account
    // for four entries, so the fifth, 300, is one too many.
    int warnings;
  } cases[] = {
      {PXELO_FITTYPE_ASYM, -1, {3, 4}, {100.0, 200.0, 105.0, 205.0}, 0},
      {-1, PXELO_FITTYPE_ASYM_RRF, {3, 4}, {100.0, 200.0, 105.0, 205.0}, 0}, // the GLOBAL block's fit type
      {PXELO_FITTYPE_BNMR, -1, {3, 4, 5}, {100.0, 200.0, 105.0, 205.0, 150.0, 250.0}, 0},
      {PXELO_FITTYPE_ASYM, -1, {3, 4}, {100.0, 200.0, 105.0, 205.0, 300.0}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t0.size());
    PYflGlobalBlock global;
    global.SetFitType(c.globalType);
    PYflRunBlock run = RunBlock("run1", {1, 2}, c.t0);
    run.SetFitType(c.runType);
    for (int h : c.backward)
      run.SetBackwardHistoNo(h);
    xeloFT_data data;
    const ftest::Output o = ftest::Capture([&] { EXPECT_FALSE(xeloFT_groupHistos(&handler, &global, run, data)); });
    // Expected stderr in full; with a count of 0 it is empty, so a single warning about the
    // backward entries would fail the row.
    std::string warnings;
    for (int k = 0; k < c.warnings; ++k)
      warnings += warning;
    EXPECT_EQ(o.err, warnings);
    EXPECT_EQ(data.t0Bin, 100);
    ASSERT_EQ(data.counts.size(), 50u);
    // The shift is 105 - 100 = 5, as in SumsAlignedOnT0. Taking entry 1 for the second histogram
    // would give a shift of 100 and leave no bin with a partner.
    for (size_t j = 0; j < 45; ++j)
      EXPECT_DOUBLE_EQ(data.counts[j], j + (1000.0 + j + 5)) << "aligned on the forward t0s 100 and 105: " << j;
  }
}

TEST(XeloFTGroupHistos, RefusesMissingRunsAndHistograms)
{
  // The run holds two histograms numbered 1 and 3, so number 2 is missing although it is not
  // larger than their count.
  FakeDataHandler handler({MakeRun("run1", {Peak(40, 7), Peak(40, 9)}, 10.0, {1, 3})});
  PYflGlobalBlock global;
  struct Case {
    PYflRunBlock run;
    std::string message;
  };
  const Case cases[] = {
      {RunBlock("other", {1}), ">> xeloFT_groupHistos **ERROR** Couldn't get raw run data for run 'other'."},
      {RunBlock("run1", {1, 2}), ">> xeloFT_groupHistos **ERROR** run 'run1' holds no histogram number 2."},
      {RunBlock("run1", {0}), "holds no histogram number 0."},
      {RunBlock("run1", {}), "has no forward histogram."},
  };
  // A copy, because the table is const while c.run is passed on as a changeable object.
  for (auto c : cases) {
    xeloFT_data data;
    const ftest::Output o = ftest::Capture([&] { EXPECT_TRUE(xeloFT_groupHistos(&handler, &global, c.run, data)); });
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    // A refused group must not leave a partial sum behind: in the second row histogram 1 exists
    // and only histogram 2 is missing.
    EXPECT_TRUE(data.counts.empty());
  }
}

TEST(XeloFTMetaInfo, FieldEnergyTemperaturesAndName)
{
  struct Case {
    std::string name;
    double field, energy;
    PDoubleVector temps;
    std::string text;
  };
  const Case cases[] = {
      {"/data/d2024/run.bin", 4999.0, 999.96, {}, "run.bin,B=4999.0G,E=1000.0keV;cryo;sample"},
      {"run", 5000.0, 1000.0, {1.5, 290.0}, "run,T0=1.50K,T1=290.00K,B=0.5T,E=1.0MeV;cryo;sample"},
      {"/run", PXELO_UNDEFINED, PXELO_UNDEFINED, {}, "/run,B=??,E=??;cryo;sample"},
      {"a/b/", -100.0, 5.0, {}, ",B=-100.0G,E=5.0keV;cryo;sample"},
  };
  for (const Case& c : cases) {
    PRawRunData raw;
    raw.SetField(c.field);
    raw.SetEnergy(c.energy);
    // Without entries the loop sets nothing and the text has no T part. The 0.1 does not show up
    // in the text.
    for (size_t i = 0; i < c.temps.size(); ++i)
      raw.SetTemperature(static_cast<unsigned int>(i), c.temps[i], 0.1);
    raw.SetCryoName("cryo");
    raw.SetSample("sample");
    // Old content shows that the text is replaced and not appended to.
    std::string text = "old";
    xeloFT_getMetaInfo(c.name, &raw, text);
    EXPECT_EQ(text, c.text);
  }
}

TEST(XeloFTEstimateT0, FirstMaximum)
{
  // Two equal maxima give the first of them: {1, 3, 3, 2} yields bin 1. A single bin and an empty
  // histogram both yield 0, so empty input must not be indexed.
  for (const auto& c : {std::make_pair(Peak(30, 11), 11), std::make_pair(PDoubleVector{5.0}, 0),
                        std::make_pair(PDoubleVector{}, 0), std::make_pair(PDoubleVector{1, 3, 3, 2}, 1)}) {
    xeloFT_data d;
    // Set by hand because the message quotes this text to name the data set.
    d.infoText = "h2:file";
    d.counts = c.first;
    const ftest::Output o = ftest::Capture([&] { xeloFT_estimateT0(d); });
    EXPECT_EQ(d.t0Bin, c.second);
    EXPECT_EQ(o.out, "\n>> xeloFT **WARNING** try to estimate t0 from maximum in the data set\n"
                     "                      'h2:file'\n                      NO warranty this is sensible!\n\n"
                     ">> xeloFT_estimateT0: estimated t0=" +
                         std::to_string(c.second) + "\n");
  }
}

// Data files: the histogram list, t0 given or estimated, tags per file.
class XeloFTDataFileSets : public testing::Test
{
protected:
  // GoogleTest builds a new fixture for each test, so prep and state start empty; the parameters
  // still need their defaults from xeloFT_init.
  void SetUp() override { xeloFT_init(param); }
  // Appends the file to both parallel lists and processes the entry just added, the way a run over
  // several files would. The contents come from h, and file supplies the name for lists and
  // messages. A refused file stays in the lists, but the next call uses the new last index.
  int Add(FakeDataHandler& h, const std::string& file)
  {
    param.dataFileList.push_back(file);
    param.dataFileFormatList.push_back("KxnBin");
    int rc = 0;
    // Holds the output of the latest call only, so a test has to check it before calling Add
    // again.
    last = ftest::Capture([&] {
      rc = xeloFT_addDataFileSets(param, static_cast<unsigned int>(param.dataFileList.size() - 1), h, prep, state);
    });
    return rc;
  }
  // Histogram i + 1 has its peak at bin peakAt + i: with the default 5, histogram 3 has its t0 at
  // bin 7. The histograms have 20 bins, so peakAt + histos must not exceed 20.
  static FakeDataHandler File(const std::string& name, int histos, int peakAt = 5)
  {
    std::vector<PDoubleVector> h;
    for (int i = 0; i < histos; ++i)
      h.push_back(Peak(20, static_cast<size_t>(peakAt + i)));
    return FakeDataHandler({MakeRun(name, h, 2.0)});
  }
  xeloFT_startup_param param;
  PPrepFourier prep;
  // Together with param and prep it lives through the calls of one test, so what one file leaves
  // behind, such as the histogram list or the tags, acts on the next.
  xeloFT_assembly state;
  ftest::Output last;
};

TEST_F(XeloFTDataFileSets, AllHistogramsOfTheFirstFileServeTheNext)
{
  FakeDataHandler four = File("f4.bin", 4), eight = File("f8.bin", 8);
  EXPECT_EQ(Add(four, "data/f4.bin"), 0);
  EXPECT_EQ(Add(eight, "f8.bin"), 0);
  // No list was given, so the first file filled it with its four histograms. The second file holds
  // eight but contributes the same four, which makes 8 data sets and not 12.
  EXPECT_EQ(param.histoNumbers, (PIntVector{1, 2, 3, 4}));
  ASSERT_EQ(prep.GetNoOfDataSets(), 8u);
  EXPECT_EQ(prep.GetInfo(0), "h1:f4.bin,B=??,E=??;n/a;n/a");
  // Sets 0 to 3 come from the first file and share tag 0; set 4 is the first one of the second
  // file.
  EXPECT_EQ(prep.GetDataSetTag(3), 0);
  EXPECT_EQ(prep.GetDataSetTag(4), 1);
}

TEST_F(XeloFTDataFileSets, RefusesHistogramsTheFileLacks)
{
  FakeDataHandler eight = File("f8.bin", 8), four = File("f4.bin", 4);
  // Fills the list with 1 to 8, so the file with four histograms fails at number 5 without a
  // "--histo" option being involved.
  EXPECT_EQ(Add(eight, "f8.bin"), 0);
  EXPECT_EQ(Add(four, "f4.bin"), XELOFT_EXIT_DATA);
  EXPECT_NE(last.err.find("\n>> xeloFT **ERROR** found histo no 5 > # of histo in the file (f4.bin // # histo: 4).\n"),
            std::string::npos)
      << last.err;

  // Number 0 and a gap in the numbering give no counts: refused too.
  param.histoNumbers = {0};
  FakeDataHandler gaps({MakeRun("g.bin", {Peak(20, 3), Peak(20, 4)}, 2.0, {1, 3})});
  EXPECT_EQ(Add(gaps, "g.bin"), XELOFT_EXIT_DATA);
  EXPECT_NE(last.err.find("found histo no 0, which is not present in the file (g.bin)."), std::string::npos);
  // 2 does not exceed the number of histograms in the file, which is 2, so the comparison with the
  // count lets it through. Only the lookup by number finds that 1 and 3 are present and 2 is not.
  param.histoNumbers = {2};
  EXPECT_EQ(Add(gaps, "g.bin"), XELOFT_EXIT_DATA);
  EXPECT_NE(last.err.find("found histo no 2, which is not present"), std::string::npos);

  // Unreadable file, and a handler without runs.
  FakeDataHandler unreadable({}, false), empty({});
  EXPECT_EQ(Add(unreadable, "u.bin"), XELOFT_EXIT_DATA);
  EXPECT_NE(last.err.find("\n>> xeloFT **ERROR** couldn't read data-file 'u.bin'.\n"), std::string::npos);
  // Here the reading succeeds but the handler holds no run, which is a separate error with its own
  // message.
  EXPECT_EQ(Add(empty, "e.bin"), XELOFT_EXIT_DATA);
  EXPECT_NE(last.err.find("couldn't obtain the raw run data set for e.bin"), std::string::npos);
}

// A "--histo" range is expanded only after the first file has bounded it;
// the numbers then serve the later files, and the list has a limit of its own.
TEST_F(XeloFTDataFileSets, HistoRangesAreBoundedByTheFirstFile)
{
  FakeDataHandler four = File("f4.bin", 4), eight = File("f8.bin", 8);
  // The range starts inside the file and ends far outside. The error names 5, the first number
  // past the four histograms, and the range is refused before it is expanded.
  param.histoRanges = {{2, 2000000000}};
  EXPECT_EQ(Add(four, "f4.bin"), XELOFT_EXIT_DATA);
  EXPECT_EQ(last.err, "\n>> xeloFT **ERROR** found histo no 5 > # of histo in the file (f4.bin // # histo: 4).\n");
  EXPECT_TRUE(param.histoNumbers.empty());
  EXPECT_EQ(prep.GetNoOfDataSets(), 0u);

  // Ranges are expanded in the order given, so {3, 4} and {1, 1} become 3, 4, 1. The second file
  // uses these numbers again, which gives 3 + 3 data sets.
  param.histoRanges = {{3, 4}, {1, 1}};
  EXPECT_EQ(Add(four, "f4.bin"), 0);
  EXPECT_EQ(Add(eight, "f8.bin"), 0);
  EXPECT_EQ(param.histoNumbers, (PIntVector{3, 4, 1}));
  EXPECT_TRUE(param.histoRanges.empty());
  EXPECT_EQ(prep.GetNoOfDataSets(), 6u);

  // within the file but longer than the list may be
  param.histoRanges.assign(XELOFT_MAX_HISTOS / 4 + 1, PIntPair(1, 4));
  // Emptied so that the ranges are expanded again and the final check on the list means something.
  // With the limit of 10000 there are 2501 ranges of four numbers, 10004 in total, just over it.
  param.histoNumbers.clear();
  EXPECT_EQ(Add(four, "f4.bin"), XELOFT_EXIT_DATA);
  EXPECT_EQ(last.err, "\n>> xeloFT **ERROR** found --histo list of more than 10000 histograms.\n");
  EXPECT_TRUE(param.histoNumbers.empty());
}

TEST_F(XeloFTDataFileSets, T0GivenOnceByPositionOrEstimated)
{
  param.histoNumbers = {1, 3};
  FakeDataHandler f = File("f.bin", 3);
  // A single t0 serves both histograms, 1 and 3.
  param.t0Bins = {2};
  EXPECT_EQ(Add(f, "f.bin"), 0);
  // With two values for three histograms they are assigned by position: 4 to histogram 1, 6 to
  // histogram 2, and histogram 3 is left to the estimate.
  param.t0Bins = {4, 6};
  param.histoNumbers = {1, 2, 3};
  EXPECT_EQ(Add(f, "f.bin"), 0);
  EXPECT_NE(last.out.find("'h3:f.bin,B=??,E=??;n/a;n/a'"), std::string::npos) << "the third is estimated";
  EXPECT_EQ(last.out.find("'h2:"), std::string::npos);

  // The work data read below are produced by this step.
  prep.DoPacking();
  const PIntVector t0 = {2, 2, 4, 6, 7}; // peak of histogram 3 at bin 7
  // The work data start at t0, so t0 bins are missing from the 20: a t0 of 2 leaves 18 bins, and
  // the estimated 7 leaves 13.
  for (unsigned int i = 0; i < t0.size(); ++i)
    EXPECT_EQ(prep.GetWorkData(i)->size(), 20u - static_cast<size_t>(t0[i])) << i;
  EXPECT_EQ(prep.GetInfo(1).rfind("h3:", 0), 0u);
  EXPECT_EQ(prep.GetDataSetTag(0), prep.GetDataSetTag(1));
  EXPECT_EQ(prep.GetDataSetTag(2), prep.GetDataSetTag(0)) << "the same file name in a row keeps its tag";
}

// Fit descriptions: runs of the first PLOT block, the FOURIER settings.
class XeloFTYflSets : public testing::Test
{
protected:
  // The name given to the handler is the one the error messages quote.
  XeloFTYflSets() : yfl("x.yfl")
  {
    xeloFT_init(param);
    yfl.SetYflTitle("the title");
  }
  int Add(PYflHandler& y, FakeDataHandler& h)
  {
    int rc = 0;
    last = ftest::Capture([&] { rc = xeloFT_addYflSets(param, y, h, prep, state); });
    return rc;
  }
  // Appends a PLOT block. Without a range of two values fTmin and fTmax stay empty, and the block
  // sets no time window.
  void Plot(PIntVector runs, PDoubleVector range = {})
  {
    PYflPlotStructure p;
    p.fRuns = std::move(runs);
    if (range.size() == 2) {
      p.fTmin = {range[0]};
      p.fTmax = {range[1]};
    }
    yfl.GetYflPlotList()->push_back(p);
  }
  xeloFT_startup_param param;
  PYflHandler yfl;
  PPrepFourier prep;
  xeloFT_assembly state;
  ftest::Output last;
};

TEST_F(XeloFTYflSets, RunsOfTheFirstPlotBlock)
{
  // Bins of 5 ns, that is 0.005 on the microsecond axis checked at the end of the test.
  FakeDataHandler data({MakeRun("run1", {Peak(30, 4), Peak(30, 5), Peak(30, 6), Peak(30, 4), Peak(30, 4)}, 5.0),
                        MakeRun("run2", {Peak(30, 4)}, 5.0)});
  auto& runs = *yfl.GetYflRunList();
  runs.push_back(RunBlock("run1", {1, 3, 5}, {4, 6, 4}, 2));
  runs.push_back(RunBlock("run1", {2}, {5}));
  runs.push_back(RunBlock("run2", {1}, {4}, 3));
  // The second argument selects the bound: 0 for the start, 1 for the end. The second RUN block
  // gives 20 and 25, the third only a start of 10, which comes too late to count.
  runs[1].SetBkgRange(20, 0);
  runs[1].SetBkgRange(25, 1);
  runs[2].SetBkgRange(10, 0);
  // Run numbers count from 1, so these are the three RUN blocks above. The second PLOT block would
  // add a fourth data set if it were not left aside.
  Plot({1, 2, 3}, {0.1, 0.2});
  Plot({3});
  ASSERT_EQ(Add(yfl, data), 0) << last.err;

  ASSERT_EQ(prep.GetNoOfDataSets(), 3u);
  // A group of forward histograms makes one data set, with its numbers joined by slashes.
  EXPECT_EQ(prep.GetInfo(0), "h1/3/5:run1,B=??,E=??;n/a;n/a");
  EXPECT_EQ(prep.GetInfo(1), "h2:run1,B=??,E=??;n/a;n/a");
  EXPECT_EQ(prep.GetDataSetTag(0), 0);
  EXPECT_EQ(prep.GetDataSetTag(1), 0) << "two RUN blocks of one run";
  EXPECT_EQ(prep.GetDataSetTag(2), 1);
  EXPECT_EQ(param.plotTitle, "the title");
  EXPECT_EQ(prep.GetPacking(), 3) << "the last RUN block's packing applies";
  EXPECT_EQ(prep.GetBkgRange()[0], 20) << "the first RUN block giving a bound sets it";
  EXPECT_EQ(prep.GetBkgRange()[1], 25);

  // A following fit description whose first run has the same name keeps the tag.
  PYflHandler second("y.yfl");
  second.GetYflRunList()->push_back(RunBlock("run2", {1}, {4}));
  PYflPlotStructure p;
  p.fRuns = {1};
  second.GetYflPlotList()->push_back(p);
  // Above the default of 1, so it overrides the packing of 3 left by the first fit description.
  param.packingFactor = 4;
  ASSERT_EQ(Add(second, data), 0);
  EXPECT_EQ(prep.GetDataSetTag(3), 1);
  EXPECT_EQ(prep.GetPacking(), 4) << "-pa above 1 over the RUN block";

  // The PLOT range is the time window; the processed histograms show it.
  prep.DoPacking();
  auto h = prep.GetData(0);
  // The packing belongs to the whole collection: the data set from the first fit description is
  // packed by 4 as well, giving bins of 4 * 0.005.
  EXPECT_NEAR(h->GetXaxis()->GetBinWidth(1), 4 * 0.005, 1e-12);
}

TEST_F(XeloFTYflSets, TimeWindowFromOptionPlotOrNone)
{
  // 3000 bins of 1 ns, so a window of 1 microsecond covers 1000 bins.
  FakeDataHandler data({MakeRun("run1", {Peak(3000, 4)}, 1.0)});
  yfl.GetYflRunList()->push_back(RunBlock("run1", {1}, {4}));
  // Run 1 is listed twice, so each call adds two data sets: 0 and 1, then 2 and 3, then 4 and 5.
  // The checks below look at the first of each pair.
  Plot({1, 1}, {0.5, 2.0});
  param.timeWindow[0] = 0.25;
  param.timeWindow[1] = 1.25;
  ASSERT_EQ(Add(yfl, data), 0);
  // An end of -1 means that the option was not given, even though the start is still 0.25, so the
  // PLOT range takes over.
  param.timeWindow[1] = -1.0;
  ASSERT_EQ(Add(yfl, data), 0);
  // One missing bound is enough to drop the PLOT range. The window is fixed when a data set is
  // added, so the earlier sets keep theirs.
  yfl.GetYflPlotList()->at(0).fTmin.clear();
  ASSERT_EQ(Add(yfl, data), 0);
  prep.DoPacking();
  EXPECT_EQ(prep.GetData(0)->GetNbinsX(), 1000) << "-tr 0.25 1.25";
  EXPECT_EQ(prep.GetData(2)->GetNbinsX(), 1500) << "the PLOT range 0.5 2.0";
  // The full length less the 4 bins before t0.
  EXPECT_EQ(prep.GetData(4)->GetNbinsX(), 2996) << "no window";
}

TEST_F(XeloFTYflSets, FourierBlockCompletesTheOptions)
{
  FakeDataHandler data({MakeRun("run1", {Peak(30, 4)}, 5.0)});
  yfl.GetYflRunList()->push_back(RunBlock("run1", {1}, {4}));
  Plot({1});
  // A reference into the handler, so the later change of the apodization reaches the second call
  // too.
  PYflFourierStructure& f = *yfl.GetYflFourierList();
  // Marks the block as given in the fit description; the values below are filled in to go with it.
  f.fFourierBlockPresent = true;
  f.fUnits = FOURIER_UNIT_TESLA;
  f.fFourierPower = 12;
  f.fApodization = FOURIER_APOD_STRONG;
  f.fPlotTag = FOURIER_PLOT_IMAG;
  f.fPlotRange = {{0.5, 1.5}};
  param.apodizationName = "weak";
  ASSERT_EQ(Add(yfl, data), 0);
  // The block holds a unit tag, which is turned into the name that "--units" would have given; the
  // tag itself goes into state.
  EXPECT_EQ(param.unitsName, "Tesla");
  EXPECT_EQ(param.fourierPowerN, 12);
  EXPECT_EQ(param.apodizationName, "strong") << "the block's apodization wins";
  EXPECT_EQ(param.fourierWindow[0], 0.5);
  EXPECT_EQ(param.fourierWindow[1], 1.5);
  EXPECT_EQ(state.plotTag, FOURIER_PLOT_IMAG);
  EXPECT_EQ(state.unitsTag, FOURIER_UNIT_TESLA);

  // The command line keeps what it gave (the apodization excepted).
  xeloFT_init(param);
  // Cleared so that the plot tag found below can only come from the second call.
  state = xeloFT_assembly();
  param.unitsName = "MHz";
  param.fourierPowerN = 8;
  param.fourierOption = "real";
  param.fourierWindow[0] = 1.0;
  param.fourierWindow[1] = 2.0;
  f.fApodization = FOURIER_APOD_NOT_GIVEN;
  param.apodizationName = "medium";
  ASSERT_EQ(Add(yfl, data), 0);
  EXPECT_EQ(param.unitsName, "MHz");
  EXPECT_EQ(param.fourierPowerN, 8);
  EXPECT_EQ(param.apodizationName, "none");
  EXPECT_EQ(param.fourierWindow[0], 1.0);
  // With "real" given on the command line, the imaginary view of the block is not recorded and the
  // tag keeps its initial 0.
  EXPECT_EQ(state.plotTag, 0);
}

TEST_F(XeloFTYflSets, RefusesWhatNamesNoData)
{
  FakeDataHandler data({MakeRun("run1", {Peak(30, 4)}, 5.0)});
  // setUp spoils a handler that already has one valid RUN block, so the message belongs to that
  // one change.
  struct Case {
    std::function<void(PYflHandler&)> setUp;
    std::string message;
  };
  const Case cases[] = {
      {[](PYflHandler&) {}, "\n>> xeloFT **ERROR** couldn't obtain PLOT block from yfl-handler.\n"},
      {[](PYflHandler& y) {
         PYflPlotStructure p;
         p.fRuns = {1, 2};
         y.GetYflPlotList()->push_back(p);
       },
       "\n>> xeloFT **ERROR** PLOT run number 2 names no RUN block in x.yfl (1 RUN blocks).\n"},
      {[](PYflHandler& y) {
         // With index 0 the setter replaces the name instead of adding a second one;
         // SetForwardHistoNo is used the same way in the next row.
         y.GetYflRunList()->at(0).SetRunName("run9", 0);
         PYflPlotStructure p;
         p.fRuns = {1};
         y.GetYflPlotList()->push_back(p);
       },
       "Couldn't get raw run data for run 'run9'."},
      {[](PYflHandler& y) {
         y.GetYflRunList()->at(0).SetForwardHistoNo(7, 0);
         PYflPlotStructure p;
         p.fRuns = {1};
         y.GetYflPlotList()->push_back(p);
       },
       "run 'run1' holds no histogram number 7."},
  };
  for (const Case& c : cases) {
    PYflHandler y("x.yfl");
    y.GetYflRunList()->push_back(RunBlock("run1", {1}, {4}));
    c.setUp(y);
    EXPECT_EQ(Add(y, data), XELOFT_EXIT_DATA);
    EXPECT_NE(last.err.find(c.message), std::string::npos) << last.err;
  }

  // The fixture's handler has no PLOT block either, yet the expected message is about reading: the
  // data are read before the PLOT block is looked up.
  FakeDataHandler unreadable({}, false);
  EXPECT_EQ(Add(yfl, unreadable), XELOFT_EXIT_DATA);
  EXPECT_NE(last.err.find("\n>> xeloFT **ERROR** couldn't read data from yfl-file 'x.yfl'.\n"), std::string::npos);
}

} // namespace
