/*
 * Pins down how the in-memory records of the raw data and the fit description behave: what a new
 * record answers, how list setters grow, append or refuse, and what a lookup gives when nothing
 * matches. The tests build their records locally, so no record passes from one test to the next.
 * Unset values come back as sentinels that differ from field to field (-1, PXELO_UNDEFINED, 0,
 * "n/a", a null pointer), and callers must test for the right one. Where a warning is expected,
 * standard error is captured and the message text is matched, so rewording a warning breaks a
 * test.
 */
#include <gtest/gtest.h>

#include "PXeloTypes.h"

TEST(YflRawRunData, NewRecordAnswersUndefinedValues)
{
  PRawRunData d;
  // The getters hand out pointers to strings, and the loop dereferences them without a check, so
  // an unset text must be a real string holding "n/a" and not a null pointer.
  for (const std::string* s : {d.GetVersion(),
                               d.GetGenericValidatorUrl(),
                               d.GetSpecificValidatorUrl(),
                               d.GetGenerator(),
                               d.GetComment(),
                               d.GetFileName(),
                               d.GetLaboratory(),
                               d.GetBeamline(),
                               d.GetInstrument(),
                               d.GetRunName(),
                               d.GetMuonSource(),
                               d.GetMuonSpecies(),
                               d.GetRunTitle(),
                               d.GetSetup(),
                               d.GetStartTime(),
                               d.GetStartDate(),
                               d.GetStopTime(),
                               d.GetStopDate(),
                               d.GetCryoName(),
                               d.GetSample(),
                               d.GetOrientation(),
                               d.GetMagnetName()})
    EXPECT_EQ(*s, "n/a");
  EXPECT_EQ(d.GetRunNumber(), -1);
  EXPECT_EQ(d.GetStartDateTime(), 0);
  EXPECT_EQ(d.GetStopDateTime(), 0);
  for (double v : {d.GetField(), d.GetEnergy(), d.GetTransport(), d.GetTimeResolution(), d.GetMuonBeamMomentum(),
                   d.GetMuonSpinAngle()})
    EXPECT_EQ(v, PXELO_UNDEFINED);
  EXPECT_EQ(d.GetNoOfHistos(), 0u);
  // An unset offset list is not empty: it holds a single 0.
  EXPECT_EQ(d.GetRedGreenOffset(), PIntVector({0}));
  EXPECT_TRUE(d.GetDataNonXelo()->FromAscii());
}

TEST(YflRawRunData, TemperatureListGrowsAndOutOfRangeWarns)
{
  PRawRunData d;
  // Both getters must run before the captured text is fetched. In the messages the range is
  // half-open with the list size as its upper end, so an empty list reads [0,0[.
  testing::internal::CaptureStderr();
  EXPECT_EQ(d.GetTemperature(0), PXELO_UNDEFINED);
  EXPECT_EQ(d.GetRingAnode(2), PXELO_UNDEFINED);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(">> PRawRunData::GetTemperature: **WARNING** idx=0 is out of range [0,0[."), std::string::npos);
  EXPECT_NE(err.find(">> PRawRunData::GetRingAnode: **WARNING** idx=2 is out of range [0,0[."), std::string::npos);

  // Setting index 1 of an empty list grows it to two entries, and the skipped entry 0 becomes the
  // pair (0.0, 0.0).
  d.SetTemperature(1, 10.0, 0.1);
  ASSERT_EQ(d.GetNoOfTemperatures(), 2u);
  EXPECT_EQ((*d.GetTemperature())[0], PDoublePair(0.0, 0.0));
  EXPECT_EQ((*d.GetTemperature())[1], PDoublePair(10.0, 0.1));
  d.SetTempError(1, 0.2);
  EXPECT_EQ((*d.GetTemperature())[1], PDoublePair(10.0, 0.2));
  // Grows the list from 2 to 4 entries. The skipped entry 2 is filled with zeros, but entry 3,
  // which has an error and no temperature yet, gets PXELO_UNDEFINED as its temperature, so it can
  // be told from a measured 0.0.
  d.SetTempError(3, 0.5);
  ASSERT_EQ(d.GetNoOfTemperatures(), 4u);
  EXPECT_EQ((*d.GetTemperature())[2], PDoublePair(0.0, 0.0));
  EXPECT_EQ((*d.GetTemperature())[3], PDoublePair(PXELO_UNDEFINED, 0.5));
  EXPECT_EQ(d.GetTempError(3), 0.5);

  d.SetRingAnode(1, 7.5);
  EXPECT_EQ(d.GetRingAnode(), PDoubleVector({0.0, 7.5}));
}

TEST(YflRawRunDataVector, LookupIsByHistogramNumberNotPosition)
{
  PRawRunDataVector v;
  PRawRunDataSet set;
  // The number 5 differs on purpose from the position 2 used below, so a lookup that mixes up the
  // two cannot pass.
  set.SetHistoNo(5);
  set.SetTimeZeroBin(101.5);
  set.SetTimeZeroBinEstimated(100.0);
  set.SetFirstGoodBin(110);
  set.SetLastGoodBin(8000);
  set.SetFirstBkgBin(10);
  set.SetLastBkgBin(90);
  set.SetData({1.0, 2.0});
  // Writing position 2 of an empty vector makes three sets. Positions 0 and 1 are default sets
  // with histogram number -1.
  v.Set(set, 2);
  ASSERT_EQ(v.Size(), 3u);
  EXPECT_EQ(v.GetSet(0)->GetHistoNo(), -1);
  EXPECT_EQ(v.GetSet(0)->GetName(), "n/a");
  EXPECT_EQ(v.GetSet(3), nullptr);

  // Histogram number 5 sits at position 2.
  ASSERT_NE(v.Get(5), nullptr);
  EXPECT_EQ(v.Get(5), v.GetSet(2));
  // The index operator also takes a histogram number, unlike that of a standard vector.
  EXPECT_EQ(v[5], v.GetSet(2));
  EXPECT_EQ(v.GetSet(5), nullptr);
  EXPECT_TRUE(v.IsPresent(5));
  // Position 2 is filled, but no set carries the number 2.
  EXPECT_FALSE(v.IsPresent(2));
  EXPECT_EQ(v.GetT0Bin(5), 101.5);
  EXPECT_EQ(v.GetT0BinEstimated(5), 100.0);
  EXPECT_EQ(v.GetBkgBin(5), PIntPair(10, 90));
  EXPECT_EQ(v.GetGoodDataBin(5), PIntPair(110, 8000));
  EXPECT_EQ(*v.GetData(5), PDoubleVector({1.0, 2.0}));

  // Not present.
  EXPECT_EQ(v.Get(7), nullptr);
  EXPECT_EQ(v.GetData(7), nullptr);
  // For a missing set the t0 bin is -1.0 while the estimated t0 bin is PXELO_UNDEFINED, so one
  // check does not serve for both.
  EXPECT_EQ(v.GetT0Bin(7), -1.0);
  EXPECT_EQ(v.GetT0BinEstimated(7), PXELO_UNDEFINED);
  EXPECT_EQ(v.GetBkgBin(7), PIntPair(-1, -1));
  EXPECT_EQ(v.GetGoodDataBin(7), PIntPair(-1, -1));

  // A second set with the same number is kept; lookups give the first.
  set.SetTimeZeroBin(3.0);
  // Index -1 appends, taking the size from 3 to 4.
  v.Set(set, -1);
  EXPECT_EQ(v.Size(), 4u);
  EXPECT_EQ(v.GetT0Bin(5), 101.5);
  // Overwrite in place.
  v.Set(set, 2);
  // Position 2 still comes before the appended duplicate, so the lookup for 5 now shows the value
  // just written there.
  EXPECT_EQ(v.GetT0Bin(5), 3.0);
  // Other negative indices store nothing.
  v.Set(set, -2);
  EXPECT_EQ(v.Size(), 4u);
}

TEST(YflRawRunData, DataSetsByNumberOrPosition)
{
  PRawRunData d;
  PRawRunDataSet a, b;
  a.SetHistoNo(3);
  b.SetHistoNo(1);
  d.SetDataSet(a); // all-ones index appends
  d.SetDataSet(b);
  EXPECT_EQ(d.GetNoOfHistos(), 2u);
  // The number is the default key, and false as second argument selects by position. For 1 both
  // ways meet the same set; 0 tells them apart, since position 0 holds number 3 and no set has
  // number 0.
  EXPECT_EQ(d.GetDataSet(1)->GetHistoNo(), 1);
  EXPECT_EQ(d.GetDataSet(1, false)->GetHistoNo(), 1);
  EXPECT_EQ(d.GetDataSet(0, false)->GetHistoNo(), 3);
  EXPECT_EQ(d.GetDataSet(0), nullptr);
  EXPECT_TRUE(d.IsPresent(3));
  EXPECT_EQ(d.GetDataBin(4), nullptr);
}

TEST(YflRawRunDataSet, SettersTouchOnlyTheirField)
{
  PRawRunDataSet s;
  // The good bin is set first, so a background setter that wrote to the wrong field would replace
  // 1234 by 500 and be caught below.
  s.SetLastGoodBin(1234);
  s.SetLastBkgBin(500);
  EXPECT_EQ(s.GetLastBkgBin(), 500);
  EXPECT_EQ(s.GetLastGoodBin(), 1234);
  EXPECT_EQ(s.GetFirstBkgBin(), 0);
  s.SetName("left");
  s.Clear();
  EXPECT_EQ(s.GetName(), "n/a");
  EXPECT_EQ(s.GetLastGoodBin(), 0);
}

TEST(YflRunData, TheoryAndColumns)
{
  PRunData r;
  EXPECT_EQ(r.GetDataTimeStart(), PXELO_UNDEFINED);
  EXPECT_EQ(r.GetTheoryTimeStep(), PXELO_UNDEFINED);
  r.ReplaceTheory({1.0, 2.0, 3.0});
  // Index 3 equals the size, so the value is appended. Index 5 on the resulting four values fills
  // the gap at 4 with 0.0, and index 0 replaces in place.
  r.SetTheoryValue(3, 1.5);
  EXPECT_EQ(*r.GetTheory(), PDoubleVector({1.0, 2.0, 3.0, 1.5}));
  r.SetTheoryValue(5, 2.5);
  EXPECT_EQ(*r.GetTheory(), PDoubleVector({1.0, 2.0, 3.0, 1.5, 0.0, 2.5}));
  r.SetTheoryValue(0, 9.0);
  EXPECT_EQ(r.GetTheory()->front(), 9.0);

  PNonXeloRawRunData c;
  c.AppendData({1.0});
  c.AppendErrData({0.1});
  // Resizing drops what was appended before: even column 0, which held 1.0, is empty afterwards.
  c.SetSize(2);
  ASSERT_EQ(c.GetData()->size(), 2u);
  ASSERT_EQ(c.GetErrData()->size(), 2u);
  EXPECT_TRUE(c.GetData()->at(0).empty());
  EXPECT_TRUE(c.GetErrData()->at(1).empty());
  c.AppendSubData(1, 4.0);
  EXPECT_EQ(c.GetData()->at(1), PDoubleVector({4.0}));

  testing::internal::CaptureStderr();
  // Unlike the theory setter, these two refuse an index past the end instead of growing. Labels
  // are counted apart from the columns: there are two columns here, yet the label range is [0,0[.
  c.AppendSubErrData(2, 1.0);
  c.SetLabel(0, "x");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(">> PNonXeloRawRunData::AppendSubErrData: **WARNING** idx=2 is out of range [0,2[."),
            std::string::npos);
  EXPECT_NE(err.find(">> PNonXeloRawRunData::SetLabel: **WARNING** idx=0 is out of range [0,0[."), std::string::npos);
  EXPECT_TRUE(c.GetLabels()->empty());
}

TEST(YflRunBlock, NewBlockAnswersUndefinedValues)
{
  PYflRunBlock b;
  for (int v :
       {b.GetAlphaParamNo(), b.GetBetaParamNo(), b.GetNormParamNo(), b.GetBkgFitParamNo(), b.GetLifetimeParamNo(),
        b.GetFitType(), b.GetPacking(), b.GetXDataIndex(), b.GetYDataIndex(), b.GetBkgRange(0), b.GetDataRange(3),
        b.GetFitRangeOffset(1), b.GetAddT0BinSize(0), b.GetMap(0), b.GetForwardHistoNo(0), b.GetDataRange(4)})
    EXPECT_EQ(v, -1);
  EXPECT_EQ(b.GetFitRange(0), PXELO_UNDEFINED);
  EXPECT_EQ(b.GetFitRange(2), PXELO_UNDEFINED);
  EXPECT_EQ(b.GetBkgFix(1), PXELO_UNDEFINED);
  EXPECT_EQ(b.GetBkgEstimated(0), PXELO_UNDEFINED);
  EXPECT_EQ(b.GetBkgEstimated(2), PXELO_UNDEFINED);
  // A missing run name is a null pointer, so callers must check before dereferencing. The x label
  // further down is an empty string instead.
  EXPECT_EQ(b.GetRunName(0), nullptr);
  EXPECT_EQ(b.GetRunNameSize(), 0u);
  EXPECT_EQ(b.GetT0Bin(0), -1.0);
  EXPECT_EQ(b.GetAddT0Bin(0, 0), -1.0);
  EXPECT_FALSE(b.IsLifetimeCorrected());
  EXPECT_TRUE(b.GetXDataLabel()->empty());
}

TEST(YflRunBlock, ListSettersAppendReplaceAndGrow)
{
  PYflRunBlock b;
  // The value comes first and the index second. Index 2 on an empty list gives three entries with
  // zeros in front, -1 appends, and other negative indices change nothing.
  b.SetT0Bin(5.5, 2);
  EXPECT_EQ(b.GetT0BinSize(), 3u);
  EXPECT_EQ(b.GetT0Bin(0), 0.0);
  EXPECT_EQ(b.GetT0Bin(2), 5.5);
  b.SetT0Bin(7.0, -1);
  EXPECT_EQ(b.GetT0Bin(3), 7.0);
  b.SetT0Bin(1.0, 0);
  EXPECT_EQ(b.GetT0Bin(0), 1.0);
  b.SetT0Bin(1.0, -3); // refused
  EXPECT_EQ(b.GetT0BinSize(), 4u);

  b.SetRunName("d2007/run", 1);
  ASSERT_EQ(b.GetRunNameSize(), 2u);
  EXPECT_EQ(*b.GetRunName(0), "");
  EXPECT_EQ(*b.GetRunName(1), "d2007/run");

  b.SetForwardHistoNo(3);
  b.SetForwardHistoNo(4);
  EXPECT_EQ(b.GetForwardHistoNo(1), 4);
  EXPECT_EQ(b.GetForwardHistoNo(static_cast<unsigned>(b.GetForwardHistoNoSize())), -1);

  // The arguments are value, entry, and position within the entry. Entry 0 is created empty on the
  // way to entry 1, so its size is 0, whereas an entry that does not exist reports -1.
  b.SetAddT0Bin(3.0, 1, 0);
  EXPECT_EQ(b.GetAddT0BinEntries(), 2u);
  EXPECT_EQ(b.GetAddT0BinSize(0), 0);
  EXPECT_EQ(b.GetAddT0Bin(0, 0), -1.0);
  EXPECT_EQ(b.GetAddT0Bin(1, 0), 3.0);
  b.SetAddT0Bin(4.0, 1, 2);
  EXPECT_EQ(b.GetAddT0BinSize(1), 3);
  EXPECT_EQ(b.GetAddT0Bin(1, 1), 0.0);
}

TEST(YflRunBlock, FixedSizeEntriesRefuseOutOfRange)
{
  PYflRunBlock b;
  testing::internal::CaptureStderr();
  b.SetBkgRange(10, 4);
  b.SetDataRange(10, -1);
  b.SetBkgFix(1.0, 2);
  b.SetBkgEstimated(1.0, 2);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(">> PYflRunBlock::SetBkgRange: **WARNING** idx=4, only idx=0..3 are sensible."),
            std::string::npos);
  EXPECT_NE(err.find(">> PYflRunBlock::SetDataRange: **WARNING** idx=-1, only idx=0..3 are sensible."),
            std::string::npos);
  EXPECT_NE(err.find(">> PYflRunBlock::SetBkgFix: **WARNING** idx=2, only idx=0,1 are sensible."), std::string::npos);
  EXPECT_NE(err.find(">> PYflRunBlock::SetBkgEstimated: **WARNING** idx=2, only idx=0,1 are sensible."),
            std::string::npos);
  // A refused index must not spill into a neighbouring entry, so all four are checked.
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_EQ(b.GetBkgRange(i), -1);
    EXPECT_EQ(b.GetDataRange(i), -1);
  }
  b.SetBkgRange(10, 3);
  EXPECT_EQ(b.GetBkgRange(3), 10);
  b.SetFitRange(1.5, 2); // ignored
  b.SetFitRange(0.1, 0);
  EXPECT_EQ(b.GetFitRange(0), 0.1);
  EXPECT_EQ(b.GetFitRange(1), PXELO_UNDEFINED);
}

// The range fields GLOBAL and RUN share: the same answers in both, and each
// warning names the block it came from.
template <class Block> std::string RangeFieldsCase(const char* name)
{
  Block b;
  EXPECT_EQ(b.GetFitRange(0), PXELO_UNDEFINED) << name;
  EXPECT_EQ(b.GetFitRangeOffset(2), -1) << name;
  EXPECT_EQ(b.GetT0Bin(0), -1.0) << name;
  EXPECT_EQ(b.GetAddT0BinSize(0), -1) << name;
  b.SetFitRange(0.2, 1);
  b.SetFitRange(9.0, 2); // ignored
  b.SetFitRangeOffset(7, 0);
  b.SetAddT0Bin(2.5, 0, 1);
  b.SetDataRange(3, 3);
  EXPECT_EQ(b.GetFitRange(1), 0.2) << name;
  EXPECT_EQ(b.GetFitRange(2), PXELO_UNDEFINED) << name;
  EXPECT_EQ(b.GetFitRangeOffset(0), 7) << name;
  EXPECT_EQ(b.GetAddT0BinSize(0), 2) << name;
  EXPECT_EQ(b.GetAddT0Bin(0, 1), 2.5) << name;
  EXPECT_EQ(b.GetDataRange(3), 3) << name;
  // Capture starts only here, so the returned text holds the warning of this one call and the
  // caller can match the class name in it.
  testing::internal::CaptureStderr();
  b.SetDataRange(1, 4);
  return testing::internal::GetCapturedStderr();
}

TEST(YflBlocks, GlobalAndRunShareTheRangeFields)
{
  EXPECT_NE(RangeFieldsCase<PYflGlobalBlock>("GLOBAL").find(
                ">> PYflGlobalBlock::SetDataRange: **WARNING** idx=4, only idx=0..3 are sensible."),
            std::string::npos);
  EXPECT_NE(RangeFieldsCase<PYflRunBlock>("RUN").find(
                ">> PYflRunBlock::SetDataRange: **WARNING** idx=4, only idx=0..3 are sensible."),
            std::string::npos);
}

TEST(YflRunBlock, MapGlobalTagsAndCleanUp)
{
  PYflRunBlock b;
  b.SetMap(0);
  b.SetMap(2);
  // Map entry 0 holds 0, so its tag stays -1. Entry 1 holds 2 and accepts the tag.
  b.SetMapGlobal(0, 1);
  EXPECT_EQ(*b.GetMapGlobal(), PIntVector({-1, -1}));
  b.SetMapGlobal(1, 1);
  EXPECT_EQ(*b.GetMapGlobal(), PIntVector({-1, 1}));
  b.SetParGlobal("alpha", 1);
  // Setting the same name again replaces its value.
  b.SetParGlobal("alpha", 0);
  EXPECT_EQ(b.GetParGlobal()->at("alpha"), 0);

  b.SetEstimatedAlpha(0.95);
  b.SetRunName("run");
  b.SetPacking(5);
  b.SetT0Bin(1.0);
  b.SetLifetimeCorrection(true);
  b.CleanUp();
  EXPECT_EQ(b.GetRunNameSize(), 0u);
  EXPECT_EQ(b.GetPacking(), -1);
  EXPECT_EQ(b.GetT0BinSize(), 0u);
  EXPECT_TRUE(b.GetMap()->empty());
  EXPECT_TRUE(b.GetMapGlobal()->empty());
  EXPECT_TRUE(b.GetParGlobal()->empty());
  EXPECT_FALSE(b.IsLifetimeCorrected());
  // The estimated alpha is the one value set above that survives the cleanup.
  EXPECT_EQ(b.GetEstimatedAlpha(), 0.95);
}

TEST(YflGlobalBlock, RrfFrequencyConversions)
{
  PYflGlobalBlock g;
  EXPECT_EQ(g.GetRRFUnit(), "??");
  EXPECT_EQ(g.GetRRFFreq("MHz"), 0.0); // nothing stored yet
  // Units are matched without regard to case and reported in one fixed spelling.
  g.SetRRFFreq(13.6, "mhz");
  EXPECT_EQ(g.GetRRFUnitTag(), RRF_UNIT_MHz);
  EXPECT_EQ(g.GetRRFUnit(), "MHz");
  // "Mc" is the angular frequency, 2 pi times the value in MHz, so 13.6 becomes about 85.45.
  EXPECT_DOUBLE_EQ(g.GetRRFFreq("Mc"), 13.6 * PXELO_TWO_PI);
  EXPECT_DOUBLE_EQ(g.GetRRFFreq("MHZ"), 13.6);
  // GAMMA_BAR_MUON is in MHz per gauss and 1.0e-4 turns gauss into tesla: 13.6 MHz is about 1003.4
  // G, or 0.10034 T.
  EXPECT_DOUBLE_EQ(g.GetRRFFreq("T"), 13.6 / GAMMA_BAR_MUON * 1.0e-4);
  // An unknown unit on reading gives 1.0e10, which cannot be mistaken for the 0.0 of an unset
  // frequency.
  EXPECT_EQ(g.GetRRFFreq("kHz"), 1.0e10);

  g.SetRRFFreq(0.1, "T");
  EXPECT_DOUBLE_EQ(g.GetRRFFreq("MHz"), 13.55388094);
  EXPECT_DOUBLE_EQ(g.GetRRFFreq("Mc"), 0.1 * 1.0e4 * PXELO_TWO_PI * GAMMA_BAR_MUON);
  g.SetRRFFreq(2.0, "Mc");
  EXPECT_DOUBLE_EQ(g.GetRRFFreq("MHz"), 2.0 / PXELO_TWO_PI);
  // The divisor is 2 pi times GAMMA_BAR_MUON: 2.0 divided by it is about 23.485 G, or 0.0023485 T.
  EXPECT_DOUBLE_EQ(g.GetRRFFreq("T"), 2.0 / 0.08516154557746944 * 1.0e-4);

  testing::internal::CaptureStderr();
  // A bad unit does not keep the old frequency: the 2.0 stored above is lost and the unit becomes
  // undefined. A refused packing, by contrast, leaves the field at -1.
  g.SetRRFFreq(5.0, "kHz");
  g.SetRRFPacking(0);
  g.SetDataRange(1, 4);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(">> PYflGlobalBlock::SetRRFFreq: **ERROR** found undefined RRF unit 'kHz'!\n"
                     ">>                              Will set RRF frequency to 0.0."),
            std::string::npos);
  EXPECT_NE(err.find("\nPYflGlobalBlock::SetRRFPacking: **WARNING** found RRF packing <= 0. Likely doesn't make any "
                     "sense."),
            std::string::npos);
  EXPECT_NE(err.find(">> PYflGlobalBlock::SetDataRange: **WARNING** idx=4, only idx=0..3 are sensible."),
            std::string::npos);
  EXPECT_EQ(g.GetRRFUnitTag(), RRF_UNIT_UNDEF);
  EXPECT_EQ(g.GetRRFFreq("MHz"), 0.0);
  EXPECT_EQ(g.GetRRFPacking(), -1);
}

TEST(YflRecords, InitialValues)
{
  PYflPlotStructure p;
  EXPECT_EQ(p.fPlotType, -1);
  // A plot record starts with MHz as its unit, while a new GLOBAL block starts with an undefined
  // one.
  EXPECT_EQ(p.fRRFUnit, RRF_UNIT_MHz);
  EXPECT_EQ(p.fRRFPacking, 0);
  EXPECT_EQ(p.fViewPacking, -1);
  PYflStatisticStructure s;
  EXPECT_TRUE(s.fChisq);
  EXPECT_EQ(s.fMin, -1.0);
  EXPECT_EQ(s.fNdf, 0u);
  EXPECT_FALSE(s.fValid);
  PYflParamStructure par;
  EXPECT_EQ(par.fNoOfParams, -1);
  EXPECT_EQ(par.fNo, -1);
  EXPECT_FALSE(par.fIsGlobal);
  PYflGlobalBlock g;
  // The unknown unit is reported even when no frequency is stored; a known unit would give 0.0
  // here.
  EXPECT_EQ(g.GetRRFFreq("xx"), PXELO_RRF_FREQ_UNDEF);
  EXPECT_EQ(g.GetFitType(), -1);
  EXPECT_FALSE(g.IsPresent());
}
