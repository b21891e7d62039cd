// A realistic fit description with every block, read into its records.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "PYflHandler.h"
#include "YflTestUtil.h"

namespace
{

// Reads one complete description through PYflHandler and checks the records that come out of it.
// The fixture reads the file afresh for each of its tests, with stderr captured, and leaves the
// handler, the return code and the messages for the test body, which asserts on the code before it
// looks at a record. Parameters are numbered from 1 in the text but indexed from 0 in the lists,
// so many expectations differ by one from the number in the file. The plain tests at the end build
// their own handlers: one in Fourier-only mode, some on edited copies of the same text, and one
// for each fuzz seed.
struct YflFullFile : testing::Test {
  void SetUp() override
  {
    // The string from DataFile lives until the end of this statement, so the pointer is good for
    // the constructor call itself.
    handler = std::make_unique<PYflHandler>(DataFile("full.yfl").c_str());
    // The capture has to be open before the read and is ended by GetCapturedStderr after it, so
    // messages holds what this one read printed.
    testing::internal::CaptureStderr();
    result = handler->ReadYflFile();
    messages = testing::internal::GetCapturedStderr();
  }
  std::unique_ptr<PYflHandler> handler;
  // Starts at a value that is neither the 0 of a good read nor the -5 of a failed one, so a read
  // that never ran cannot pass for either.
  int result = -99;
  std::string messages;
};

} // namespace

TEST_F(YflFullFile, ReadsWithoutErrors)
{
  // ASSERT leaves the test here when the read failed, before the records are touched, and prints
  // what the reader said. The other fixture tests open the same way.
  ASSERT_EQ(result, 0) << messages;
  EXPECT_FALSE(Has(messages, "ERROR")) << messages;
  EXPECT_EQ(*handler->GetYflTitle(), "LSCO x=0.02, TF 100 G, field cooled");
  // The directory keeps its closing slash and has lost the file name.
  EXPECT_EQ(*handler->GetYflFileDirectoryPath(), std::string(XELO_TEST_DATA_DIR) + "/yfl/");
}

TEST_F(YflFullFile, UnusedParameterIsFixed)
{
  ASSERT_EQ(result, 0) << messages;
  // RelPh is named nowhere: fixed with a warning. All others are in use.
  EXPECT_TRUE(Has(messages, "\n>> **WARNING** : Parameter No 10 is not used at all, will fix it\n")) << messages;
  // Index 9 is parameter No 10. A step of 0 is what marks it as fixed.
  EXPECT_EQ(handler->GetYflParamList()->at(9).fStep, 0.0);
  EXPECT_EQ(handler->ParameterInUse(9), 0);
  for (unsigned i = 0; i < 9; ++i)
    EXPECT_GT(handler->ParameterInUse(i), 0) << "parameter " << i + 1;
  // The ten parameters have indices 0 to 9, so 10 is the first one outside. It gives -1, distinct
  // from the 0 of a parameter that exists but is unused.
  EXPECT_EQ(handler->ParameterInUse(10), -1);
  // par9 is used in fun1. An index mistaken for a number would name 9 instead of 10 in the
  // warning, and the blank after the 9 ends the number.
  EXPECT_FALSE(Has(messages, "Parameter No 9 "));
}

TEST_F(YflFullFile, FitParameters)
{
  ASSERT_EQ(result, 0) << messages;
  ASSERT_EQ(handler->GetNoOfParams(), 10u);
  // One row per parameter, in number order. The count is 5 without boundaries and 7 with them.
  // Where a flag is false the value beside it is only a filler: Asy has no positive error, a lower
  // bound of 0 and an upper one of 0.33.
  struct {
    int count;
    const char* name;
    double value, step;
    bool pos;
    double posErr;
    bool lo;
    double loValue;
    bool up;
    double upValue;
  } want[] = {
      {5, "Alpha", 1.02, 0.01, false, 0, false, 0, false, 0},
      {7, "Asy", 0.2135, 0.0031, false, 0, true, 0, true, 0.33},
      {5, "Rate", 0.456, 0.021, false, 0, false, 0, false, 0},
      {5, "Field", 98.76, 0.12, false, 0, false, 0, false, 0},
      {5, "Phase_L", 12.3, 1.4, false, 0, false, 0, false, 0},
      {5, "Phase_R", -168.2, 1.5, false, 0, false, 0, false, 0},
      {5, "N0_L", 1203.1, 3.2, false, 0, false, 0, false, 0},
      {5, "Bkg_L", 10.2, 0.5, true, 0.6, false, 0, false, 0},
      {7, "Frac", 0.25, 0.03, true, 0.04, true, 0, true, 1},
      {5, "RelPh", 180.0, 0, false, 0, false, 0, false, 0},
  };
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE("parameter " + std::to_string(i + 1));
    const PYflParamStructure& p = handler->GetYflParamList()->at(static_cast<size_t>(i));
    EXPECT_EQ(p.fNo, i + 1);
    EXPECT_EQ(p.fNoOfParams, want[i].count);
    EXPECT_EQ(p.fName, want[i].name);
    EXPECT_DOUBLE_EQ(p.fValue, want[i].value);
    EXPECT_DOUBLE_EQ(p.fStep, want[i].step);
    EXPECT_EQ(p.fPosErrorPresent, want[i].pos);
    // The error and the two boundaries are compared only when their flag is set, so nothing is
    // demanded of a field that was not given.
    if (want[i].pos) {
      EXPECT_DOUBLE_EQ(p.fPosError, want[i].posErr);
    }
    EXPECT_EQ(p.fLowerBoundaryPresent, want[i].lo);
    EXPECT_EQ(p.fUpperBoundaryPresent, want[i].up);
    if (want[i].lo) {
      EXPECT_DOUBLE_EQ(p.fLowerBoundary, want[i].loValue);
    }
    if (want[i].up) {
      EXPECT_DOUBLE_EQ(p.fUpperBoundary, want[i].upValue);
    }
  }
}

TEST_F(YflFullFile, TheoryFunctionsCommands)
{
  ASSERT_EQ(result, 0) << messages;
  const PYflLines* theory = handler->GetYflTheory();
  // The list starts with the keyword line itself, so seven entries mean THEORY and six lines below
  // it.
  ASSERT_EQ(theory->size(), 7u);
  EXPECT_EQ(theory->at(0).fLine, "THEORY");
  EXPECT_EQ(theory->at(0).fLineNo, 17);
  // The text is stored as written, with its inner blanks and the remark in brackets.
  EXPECT_EQ(theory->at(2).fLine, "simplExpo   3          (rate)");
  EXPECT_EQ(theory->at(2).fLineNo, 19);
  EXPECT_EQ(theory->at(4).fLine, "+");

  const PYflLines* funcs = handler->GetYflFunctions();
  // The FUNCTIONS keyword line is kept too, so five lines give four functions.
  ASSERT_EQ(funcs->size(), 5u);
  EXPECT_EQ(funcs->at(1).fLine, "fun1 = par2 * par9");
  EXPECT_EQ(funcs->at(1).fLineNo, 27);
  EXPECT_EQ(handler->GetNoOfFuncs(), 4u);
  // The two lookups are inverse: position 2 holds fun3, and fun4 sits at position 3.
  EXPECT_EQ(handler->GetFuncNo(2), 3);
  EXPECT_EQ(handler->GetFuncIndex(4), 3);
  EXPECT_TRUE(handler->CheckMapAndParamRange(10, 10));
  // EvalFunc finds parN at index N - 1, so the values are pushed in list order. For fun1, par2 is
  // 0.2135 and par9 is 0.25, which gives 0.053375. The map can stay empty because fun1 names
  // parameters only.
  PDoubleVector par;
  for (const auto& p : *handler->GetYflParamList())
    par.push_back(p.fValue);
  EXPECT_DOUBLE_EQ(handler->EvalFunc(1, {}, par, PMetaData()), 0.2135 * 0.25);
  EXPECT_DOUBLE_EQ(handler->EvalFunc(2, {}, par, PMetaData()), 98.76 * GAMMA_BAR_MUON);
  EXPECT_DOUBLE_EQ(handler->EvalFunc(3, {}, par, PMetaData()), 0.2135 * (1.0 - 0.25));

  const PYflLines* cmds = handler->GetYflCommands();
  // Unlike theory and functions, the commands are stored without their keyword line, so entry 0 is
  // already a command.
  ASSERT_EQ(cmds->size(), 3u);
  EXPECT_EQ(cmds->at(0).fLine, "MINIMIZE");
  EXPECT_EQ(cmds->at(0).fLineNo, 85);
  EXPECT_EQ(cmds->at(2).fLine, "SAVE");
  EXPECT_TRUE(handler->GetYflStatistic()->fChisq);
}

TEST_F(YflFullFile, GlobalBlock)
{
  ASSERT_EQ(result, 0) << messages;
  const PYflGlobalBlock* g = handler->GetYflGlobal();
  EXPECT_TRUE(g->IsPresent());
  EXPECT_EQ(g->GetFitType(), 2);
  EXPECT_EQ(g->GetDataRange(0), 10);
  EXPECT_EQ(g->GetDataRange(1), 10000);
  // The block gives two data values, and the places not given keep the marker -1.
  EXPECT_EQ(g->GetDataRange(2), -1);
  EXPECT_EQ(g->GetFitRange(0), 0.1);
  EXPECT_EQ(g->GetFitRange(1), 8.0);
  EXPECT_FALSE(g->IsFitRangeInBin());
  EXPECT_EQ(g->GetPacking(), 50);
  EXPECT_EQ(g->GetRRFUnit(), "??");
  EXPECT_EQ(g->GetT0BinSize(), 0u);
}

TEST_F(YflFullFile, RunBlocks)
{
  ASSERT_EQ(result, 0) << messages;
  ASSERT_EQ(handler->GetNoOfRuns(), 4u);
  const PYflRunList& runs = *handler->GetYflRunList();

  const PYflRunBlock& r1 = runs[0];
  // One run block can hold several files. Name, beamline, institute and format are kept per file
  // under the same index.
  ASSERT_EQ(r1.GetRunNameSize(), 3u);
  EXPECT_EQ(*r1.GetRunName(0), "data/deltat_tdc_gps_2871");
  EXPECT_EQ(*r1.GetRunName(1), "data/deltat_tdc_gps_2872");
  EXPECT_EQ(*r1.GetRunName(2), "data/deltat_tdc_gps_2873");
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_EQ(*r1.GetBeamline(i), "PIM3");
    EXPECT_EQ(*r1.GetInstitute(i), "PSI");
    EXPECT_EQ(*r1.GetFileFormat(i), "PSI-BIN");
  }
  // What a RUN block leaves out stays at its marker. The GLOBAL values (fit type 2, packing 50,
  // fit range from 0.1) are not copied in by the reader, as the fit range and packing below show
  // too.
  EXPECT_EQ(r1.GetFitType(), -1);
  EXPECT_EQ(r1.GetAlphaParamNo(), 1);
  EXPECT_EQ(r1.GetBetaParamNo(), -1);
  EXPECT_EQ(r1.GetNormParamNo(), -1);
  EXPECT_EQ(*r1.GetMap(), (PIntVector{5, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(r1.GetForwardHistoNoSize(), 1u);
  EXPECT_EQ(r1.GetForwardHistoNo(0), 1);
  EXPECT_EQ(r1.GetBackwardHistoNo(0), 2);
  EXPECT_EQ(r1.GetBkgRange(0), 65);
  EXPECT_EQ(r1.GetBkgRange(3), 90);
  EXPECT_EQ(r1.GetDataRange(0), -1);
  EXPECT_EQ(r1.GetT0BinSize(), 2u);
  EXPECT_EQ(r1.GetT0Bin(0), 124.0);
  EXPECT_EQ(r1.GetT0Bin(1), 125.0);
  // Three files need two additional t0 entries. The first index is the added file, counted from 0
  // without the main one, and the second is the histogram.
  ASSERT_EQ(r1.GetAddT0BinEntries(), 2u);
  EXPECT_EQ(r1.GetAddT0Bin(0, 0), 124.5);
  EXPECT_EQ(r1.GetAddT0Bin(0, 1), 125.5);
  EXPECT_EQ(r1.GetAddT0Bin(1, 0), 123.0);
  EXPECT_EQ(r1.GetAddT0Bin(1, 1), 124.0);
  EXPECT_EQ(r1.GetFitRange(0), PXELO_UNDEFINED);
  EXPECT_EQ(r1.GetPacking(), -1);
  EXPECT_FALSE(r1.IsLifetimeCorrected());

  const PYflRunBlock& r2 = runs[1];
  EXPECT_EQ(r2.GetRunNameSize(), 1u);
  EXPECT_EQ(*r2.GetRunName(0), "data/deltat_tdc_gps_2874");
  EXPECT_EQ(r2.GetFitType(), 0);
  // Norm and background are stored as parameter numbers, here 7 for N0_L and 8 for Bkg_L, not as
  // values.
  EXPECT_EQ(r2.GetNormParamNo(), 7);
  EXPECT_EQ(r2.GetBkgFitParamNo(), 8);
  EXPECT_TRUE(r2.IsLifetimeCorrected());
  EXPECT_EQ(r2.GetMap(0), 6);
  ASSERT_EQ(r2.GetForwardHistoNoSize(), 4u);
  EXPECT_EQ(r2.GetForwardHistoNo(0), 3);
  EXPECT_EQ(r2.GetForwardHistoNo(2), 5);
  EXPECT_EQ(r2.GetForwardHistoNo(3), 7);
  EXPECT_EQ(r2.GetBackwardHistoNoSize(), 0u);
  // There is one t0 for each of the four forward histograms.
  EXPECT_EQ(r2.GetT0BinSize(), 4u);
  EXPECT_EQ(r2.GetT0Bin(3), 126.0);
  EXPECT_TRUE(r2.IsFitRangeInBin());
  // With a range in bins the offsets are stored as positive distances from both ends, while the
  // time limits are a separate pair.
  EXPECT_EQ(r2.GetFitRangeOffset(0), 5);
  EXPECT_EQ(r2.GetFitRangeOffset(1), 20);
  EXPECT_EQ(r2.GetPacking(), 100);
  EXPECT_EQ(r2.GetAddT0BinEntries(), 0u);

  const PYflRunBlock& r3 = runs[2];
  EXPECT_EQ(r3.GetRunNameSize(), 2u);
  EXPECT_EQ(*r3.GetRunName(1), "data/deltat_tdc_gps_2881");
  // One integer holds either a parameter number or a function number. Functions are shifted by the
  // offset, so fun4 cannot be confused with par4.
  EXPECT_EQ(r3.GetAlphaParamNo(), PXELO_FUNC_OFFSET + 4);
  EXPECT_EQ(r3.GetDataRange(0), 130);
  EXPECT_EQ(r3.GetDataRange(1), 9000);
  EXPECT_EQ(r3.GetDataRange(2), 131);
  EXPECT_EQ(r3.GetDataRange(3), 9000);
  EXPECT_EQ(r3.GetAddT0BinEntries(), 1u);
  EXPECT_EQ(r3.GetAddT0Bin(0, 1), 125.2);
  EXPECT_EQ(r3.GetFitRange(0), 0.2);
  EXPECT_EQ(r3.GetFitRange(1), 7.5);
  EXPECT_FALSE(r3.IsFitRangeInBin());

  const PYflRunBlock& r4 = runs[3];
  EXPECT_EQ(*r4.GetFileFormat(0), "DAT");
  EXPECT_EQ(*r4.GetBeamline(0), "MUE4");
  EXPECT_EQ(r4.GetFitType(), 8);
  EXPECT_EQ(*r4.GetXDataLabel(), "time");
  EXPECT_EQ(*r4.GetYDataLabel(), "asym");
  // The columns are given by label here, so the index form stays at -1.
  EXPECT_EQ(r4.GetXDataIndex(), -1);
  EXPECT_EQ(r4.GetFitRange(0), 0.0);
  EXPECT_EQ(r4.GetFitRange(1), 10.0);
  EXPECT_EQ(r4.GetPacking(), 1);
}

TEST_F(YflFullFile, FourierBlock)
{
  ASSERT_EQ(result, 0) << messages;
  const PYflFourierStructure* f = handler->GetYflFourierList();
  EXPECT_TRUE(f->fFourierBlockPresent);
  EXPECT_EQ(f->fUnits, FOURIER_UNIT_GAUSS);
  EXPECT_EQ(f->fFourierPower, 12);
  EXPECT_EQ(f->fApodization, FOURIER_APOD_STRONG);
  EXPECT_EQ(f->fPlotTag, FOURIER_PLOT_REAL_AND_IMAG);
  EXPECT_FALSE(f->fDCCorrected);
  EXPECT_EQ(f->fPhaseRef, 5);
  // The parameter numbers are kept next to the resolved phases, which allows the phases to be
  // worked out again from other values.
  EXPECT_EQ(f->fPhaseParamNo, (PIntVector{5, 6}));
  ASSERT_EQ(f->fPhase.size(), 2u);
  EXPECT_DOUBLE_EQ(f->fPhase[0], 12.3);
  // Parameter 5 is the reference, so the second phase is relative to it: -168.2 + 12.3 = -155.9.
  EXPECT_DOUBLE_EQ(f->fPhase[1], -168.2 + 12.3);
  EXPECT_EQ(f->fPlotRange[0], 0.0);
  EXPECT_EQ(f->fPlotRange[1], 200.0);
  EXPECT_EQ(f->fRangeForPhaseCorrection[0], 0.0);
  EXPECT_EQ(f->fRangeForPhaseCorrection[1], 200.0);
}

TEST_F(YflFullFile, PlotBlocks)
{
  ASSERT_EQ(result, 0) << messages;
  ASSERT_EQ(handler->GetYflPlotList()->size(), 2u);
  const PYflPlotStructure& p0 = handler->GetYflPlotList()->at(0);
  EXPECT_EQ(p0.fPlotType, 2);
  // Plot runs are numbers of RUN blocks counted from 1, not indices.
  EXPECT_EQ(p0.fRuns, (PIntVector{1, 3}));
  EXPECT_EQ(p0.fTmin, (PDoubleVector{0.0}));
  EXPECT_EQ(p0.fTmax, (PDoubleVector{8.0}));
  EXPECT_EQ(p0.fYmin, (PDoubleVector{-0.3}));
  EXPECT_EQ(p0.fYmax, (PDoubleVector{0.3}));
  EXPECT_FALSE(p0.fLogY);
  EXPECT_EQ(p0.fViewPacking, -1);
  EXPECT_EQ(p0.fRRFUnit, RRF_UNIT_MHz);

  const PYflPlotStructure& p1 = handler->GetYflPlotList()->at(1);
  EXPECT_EQ(p1.fPlotType, 0);
  EXPECT_EQ(p1.fRuns, (PIntVector{2}));
  EXPECT_EQ(p1.fTmin, (PDoubleVector{0.0}));
  EXPECT_EQ(p1.fTmax, (PDoubleVector{10.0}));
  // No y limits were given, so the list is empty instead of holding a pair of defaults.
  EXPECT_TRUE(p1.fYmin.empty());
  EXPECT_EQ(p1.fViewPacking, 200);
  EXPECT_TRUE(p1.fLogY);
  EXPECT_FALSE(p1.fLogX);
  EXPECT_TRUE(p1.fUseFitRanges);
}

TEST_F(YflFullFile, StatisticBlock)
{
  ASSERT_EQ(result, 0) << messages;
  const PYflStatisticStructure* s = handler->GetYflStatistic();
  EXPECT_EQ(s->fDate, "2024-03-11, 14:22:07");
  EXPECT_TRUE(s->fValid);
  EXPECT_DOUBLE_EQ(s->fMin, 663.9);
  EXPECT_EQ(s->fNdf, 515u);
  // Stays 0 when the block has no line with an expected value.
  EXPECT_EQ(s->fMinExpected, 0.0);
  ASSERT_EQ(s->fStatLines.size(), 2u);
  EXPECT_EQ(s->fStatLines[0].fLineNo, 112);
  EXPECT_EQ(s->fStatLines[1].fLine, "  chisq = 663.9, NDF = 515, chisq/NDF = 1.289169");
}

TEST(YflFull, FourierOnlyKeepsOnlyTitleGlobalRunFourierPlot)
{
  // The third argument selects the Fourier-only mode.
  PYflHandler h(DataFile("full.yfl").c_str(), nullptr, true);
  testing::internal::CaptureStderr();
  const int result = h.ReadYflFile();
  const std::string err = testing::internal::GetCapturedStderr();
  // Phases given by parameters need the FITPARAMETER block, which a
  // Fourier-only handler does not read.
  EXPECT_EQ(result, -5);
  // With no parameters stored, par5 lies beyond a count of 0. The read fails with -5, yet the four
  // runs checked below are still there.
  EXPECT_TRUE(Has(err, "found Fourier parameter entry par5 > #Param = 0")) << err;
  EXPECT_EQ(h.GetNoOfParams(), 0u);
  EXPECT_TRUE(h.GetYflTheory()->empty());
  EXPECT_TRUE(h.GetYflCommands()->empty());
  EXPECT_EQ(h.GetNoOfRuns(), 4u);
  EXPECT_EQ(h.GetFuncHandler(), nullptr);
  EXPECT_EQ(h.ParameterInUse(0), -1);
}

TEST(YflFull, PhaseCountMustMatchTheFirstPlotBlock)
{
  // Three phases against a first PLOT block of two runs: -5, also after an
  // earlier failure.
  std::string text;
  {
    std::ifstream in(DataFile("full.yfl"));
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string phases = "phase            parR5 par6";
  const size_t pos = text.find(phases);
  // The search text depends on the exact blanks in the data file. If that line is edited, the test
  // stops here before npos is used in substr.
  ASSERT_NE(pos, std::string::npos);
  const std::string three = text.substr(0, pos) + "phase 1 2 3" + text.substr(pos + phases.size());
  const char* msg = "\n>> PYflHandler::ReadYflFile: **ERROR** if more than one phase is given in the Fourier block,\n"
                    ">>     it needs to correspond to the number of runs in the Plot block!\n";
  {
    PYflHandler h(WriteTempFile("three_phases.yfl", three).c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(h.ReadYflFile(), -5);
    EXPECT_TRUE(Has(testing::internal::GetCapturedStderr(), msg));
  }
  {
    std::string broken = three;
    // In the file the second PLOT block is the one with logy, so the bad lines spoil that block
    // and leave the first intact.
    broken.replace(broken.find("logy\n"), 5, "logy 3 x\nview_packing 0\n");
    PYflHandler h(WriteTempFile("three_phases_broken.yfl", broken).c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(h.ReadYflFile(), -5);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Has(err, "**ERROR** in line")) << err;
    // The PLOT parser failed after storing the first block; the count check
    // still runs.
    EXPECT_TRUE(Has(err, msg)) << err;
  }
  {
    // A single phase never triggers it.
    const std::string one = text.substr(0, pos) + "phase 7" + text.substr(pos + phases.size());
    PYflHandler h(WriteTempFile("one_phase.yfl", one).c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(h.ReadYflFile(), 0);
    // The text is dropped, but the call is needed to end the capture.
    testing::internal::GetCapturedStderr();
  }
}

TEST(YflFull, FuzzSeedsReadWithoutErrors)
{
  // The fuzz target starts from these; each must be a valid description.
  for (const char* name : {"seeds/full.yfl", "seeds/edges.yfl", "seeds/writer.yfl"}) {
    PYflHandler h(DataFile(name).c_str());
    testing::internal::CaptureStderr();
    const int result = h.ReadYflFile();
    const std::string err = testing::internal::GetCapturedStderr();
    // EXPECT lets the loop go on, so one bad seed does not hide the state of the others.
    EXPECT_EQ(result, 0) << name << "\n" << err;
  }
}
