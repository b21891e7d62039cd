// Reader of the ROOT data files, ZGO and XeloRoot layouts; the fixtures are
// written by our ROOT-file library.
#include <ctime>

#include "DataHandlerTestUtil.h"
#include "PYflHandler.h"
#include "RootFixtures.h"

namespace
{

// Checks what the handler makes of ROOT files in both layouts. The layout tests write a fixture
// into a temporary tree, read it through ReadRoot and compare return value, both output streams
// and the run data with fixed expectations. Tables of variants then change one property of the
// fixture at a time, and a damage test flips bytes all over a good file. The last test goes
// through ReadData instead, once in plain mode and once with a fit description, where the read
// also rewrites the run block it was given.
struct Read {
  bool ok = false;
  std::string err, out;
};

// The run name given here is the key for GetRunData(name) afterwards, so a caller that looks a run
// up by name has to use the same one. The captured texts travel in the result, which lets a test
// require silence as well as a message.
Read ReadRoot(TestDataHandler& h, const std::string& path, const std::string& runName = "rootrun")
{
  // ReadRootFile takes no arguments, so path and run name have to be set before it is called.
  h.SetRun(path, runName);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  Read r;
  r.ok = h.ReadRootFile();
  // Both captures have to be ended on each call, because googletest allows only one active capture
  // per stream and the next ReadRoot would abort.
  r.out = testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

// Formats a time in the zone of the machine, so the expected date and clock strings match wherever
// the test runs; a fixed string would hold in one zone only. The buffer is ample for the two
// formats used: %F gives 10 characters, %T gives 8.
std::string Local(std::time_t t, const char* fmt)
{
  std::tm tmLocal{};
  localtime_r(&t, &tmLocal);
  char buf[64];
  std::strftime(buf, sizeof(buf), fmt, &tmLocal);
  return buf;
}

// Reads the default ZGO fixture, checks the header fields one by one and then both sets of eight
// histograms. Standard error and standard output both have to stay empty for a complete file.
TEST(DataHandlerRootZgo, HeaderAndHistograms)
{
  TempTree tree("zgo");
  const std::string path = tree.Path("zgo12_his_2815.root");
  rootfix::WriteZgo(path, rootfix::ZgoSpec{});
  TestDataHandler h;
  const Read r = ReadRoot(h, path);
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  PRawRunData* run = h.GetRunData("rootrun");
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(*run->GetLaboratory(), "KXN");
  EXPECT_EQ(*run->GetBeamline(), "koV7");
  EXPECT_EQ(*run->GetInstrument(), "ZGO");
  EXPECT_EQ(*run->GetMuonSource(), "low energy muon source");
  EXPECT_EQ(*run->GetMuonSpecies(), "positive muons");
  EXPECT_EQ(*run->GetRunTitle(), "ZGO test run");
  EXPECT_EQ(*run->GetSetup(), "sample holder 3");
  EXPECT_EQ(run->GetRunNumber(), 2815);
  ASSERT_EQ(run->GetNoOfTemperatures(), 1u);
  EXPECT_DOUBLE_EQ(run->GetTemperature(0), 10.5);
  EXPECT_DOUBLE_EQ(run->GetTempError(0), 0.125);
  EXPECT_DOUBLE_EQ(run->GetField(), 100.0);
  EXPECT_DOUBLE_EQ(run->GetEnergy(), 12.5);
  EXPECT_DOUBLE_EQ(run->GetTransport(), 15.25);
  EXPECT_DOUBLE_EQ(run->GetTimeResolution(), 0.1953125);
  EXPECT_EQ(run->GetStartDateTime(), 1341324121);
  // The file gives the start as seconds since 1970, and the date and time strings are derived from
  // it in local time. 1341324121 is 14:02:01 UTC on 2012-07-03, so the expected hour shifts with
  // the zone.
  EXPECT_EQ(*run->GetStartDate(), Local(1341324121, "%F"));
  EXPECT_EQ(*run->GetStartTime(), Local(1341324121, "%T"));
  EXPECT_EQ(run->GetStopDateTime(), 1341330000);
  EXPECT_EQ(*run->GetStopTime(), Local(1341330000, "%T"));
  // untouched fields
  EXPECT_EQ(*run->GetSample(), "n/a");
  EXPECT_EQ(*run->GetVersion(), "n/a");
  // A single offset 0 although post pileup histograms are present too: the second set shows up
  // only in the histogram numbers, unlike in the XeloRoot test below.
  EXPECT_EQ(run->GetRedGreenOffset(), (PIntVector{0}));
  // ring anodes: "RA-T 1.0" is no value; "RA-B =" as last words gives none
  EXPECT_EQ(run->GetRingAnode(), (PDoubleVector{12.3, 11.9, 9.5}));

  // Eight plain histograms numbered 1 to 8 and eight post pileup ones numbered 21 to 28.
  ASSERT_EQ(run->GetNoOfHistos(), 16u);
  for (int i = 0; i < 8; ++i) {
    // Names in the file count from 0, histogram numbers from 1. For i = 3 the pair is number 4,
    // titled after hDecay03, and number 24, titled after hDecay23.
    for (int histoNo : {i + 1, i + 21}) {
      SCOPED_TRACE(histoNo);
      PRawRunDataSet* set = run->GetDataSet(static_cast<unsigned int>(histoNo));
      ASSERT_NE(set, nullptr);
      const char* fmt = "hDecay%02d";
      EXPECT_EQ(set->GetName(), "title of " + rootfix::Name(fmt, histoNo < 20 ? i : 20 + i));
      EXPECT_DOUBLE_EQ(set->GetTimeZeroBin(), 57.8 + i); // both sets take time zero i
      // The first good bin is the time zero without its fraction: 57.8 gives 57, not 58.
      EXPECT_EQ(set->GetFirstGoodBin(), 57 + i);
      // The last good bin is an index, so for 2048 bins it is 2047.
      EXPECT_EQ(set->GetLastGoodBin(), 2047);
      EXPECT_EQ(set->GetFirstBkgBin(), 0);
      ASSERT_EQ(set->GetData()->size(), 2048u);
      // ROOT keeps underflow in bin 0 and counts data bins from 1, so element 0 of the vector has
      // to be ROOT's bin 1. An offset slip in the reader would show here.
      EXPECT_DOUBLE_EQ(set->GetData()->at(0), rootfix::Count(histoNo, 1));
      // ROOT's maximum bin, counted from 1
      EXPECT_DOUBLE_EQ(set->GetTimeZeroBinEstimated(), 40 + histoNo % 10);
      // The peak lies one element below the estimated time zero because the vector counts from 0.
      // Histogram 21 has its maximum in bin 41, which is element 40 with 5021 counts.
      EXPECT_DOUBLE_EQ(set->GetData()->at(static_cast<size_t>(39 + histoNo % 10)), 5000.0 + histoNo);
    }
  }
  // in the order of reading: plain first
  EXPECT_EQ(run->GetDataSet(0u, false)->GetHistoNo(), 1);
  // With false as second argument GetDataSet takes a position instead of a histogram number.
  // Position 8 is the ninth histogram read and so the first post pileup one.
  EXPECT_EQ(run->GetDataSet(8u, false)->GetHistoNo(), 21);
}

// Each row changes the default fixture in one respect and states whether the file is still
// accepted. The rows mark the line between what is tolerated with a message and what refuses the
// whole file.
TEST(DataHandlerRootZgo, LayoutVariants)
{
  // The texts err and out are searched for as parts of the output, since the real messages go on
  // with a path or further words. An empty text is stricter: that stream must then be empty.
  struct Case {
    const char* name;
    rootfix::ZgoSpec spec;
    bool ok;
    size_t histos;
    const char* err; // expected in standard error ("" none)
    const char* out; // expected in standard output ("" none)
  };
  rootfix::ZgoSpec noPpc;
  // Without any post pileup histograms the file still counts as good: a warning names hDecay20 and
  // the 8 plain ones are kept.
  noPpc.postPileup = false;
  rootfix::ZgoSpec both;
  // With the second header folder present as well, the file must still deliver the 16 histograms
  // of the ZGO layout.
  both.alsoRunHeader = true;
  rootfix::ZgoSpec noSummary;
  // A missing summary is only reported as information on standard output; the run and its
  // histograms are still delivered.
  noSummary.runSummary = false;
  rootfix::ZgoSpec noHeader;
  noHeader.header = false;
  rootfix::ZgoSpec noHistos;
  noHistos.histosFolder = false;
  rootfix::ZgoSpec missingPlain;
  missingPlain.skipHisto = "hDecay03";
  rootfix::ZgoSpec missingPpc;
  // A gap within the post pileup set is an error, in contrast to the set being absent altogether.
  // hDecay20 and hDecay21 are there, hDecay22 is not, and no run is delivered.
  missingPpc.skipHisto = "hDecay22";
  rootfix::ZgoSpec zeroRes;
  // A bin width of zero is refused while reading, so no run with it gets into the list.
  zeroRes.timeResolution = 0.0f;
  rootfix::ZgoSpec many;
  many.nHist = 34; // more than the 32 time zeros of the header
  // 100 bins are enough for the largest time zero of the header, 57.8 + 31 = 88.8.
  many.nBins = 100;
  const Case cases[] = {
      {"no_ppc", noPpc, true, 8,
       "\n>> PRunDataHandler::ReadRootFile: **WARNING** Couldn't get histo hDecay20\n>>   most probably this is an "
       "old (2006 or earlier) ZGO file without post pileup histos.\n",
       ""},
      {"both_folders", both, true, 16, "", ""},
      {"no_summary", noSummary, true, 16, "", "\n**INFO** Couldn't obtain run summary info from ROOT file "},
      {"no_header", noHeader, false, 0,
       "\n>> PRunDataHandler::ReadRootFile: **ERROR** Couldn't obtain run header info from ROOT file ", ""},
      {"no_histos", noHistos, false, 0, "\n>> PRunDataHandler::ReadRootFile: **ERROR** Couldn't obtain histos from ",
       ""},
      {"missing_plain", missingPlain, false, 0,
       "\n>> PRunDataHandler::ReadRootFile: **ERROR** Couldn't get histo hDecay03\n", ""},
      {"missing_ppc", missingPpc, false, 0,
       "\n>> PRunDataHandler::ReadRootFile: **ERROR** Couldn't get histo hDecay22\n", ""},
      {"zero_time_resolution", zeroRes, false, 0, "it has to be above 0", ""},
      {"more_than_32", many, true, 68, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree(c.name);
    const std::string path = tree.Path("f.root");
    rootfix::WriteZgo(path, c.spec);
    TestDataHandler h;
    const Read r = ReadRoot(h, path);
    EXPECT_EQ(r.ok, c.ok) << r.err;
    // A refused file must leave nothing in the run list, not even a run with its header filled in.
    EXPECT_EQ(h.GetNoOfRunData(), c.ok ? 1u : 0u);
    if (c.ok) {
      EXPECT_EQ(h.GetRunData(0u)->GetNoOfHistos(), c.histos);
    }
    if (*c.err) {
      EXPECT_TRUE(Has(r.err, c.err)) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
    if (*c.out) {
      EXPECT_TRUE(Has(r.out, c.out)) << r.out;
    } else {
      EXPECT_EQ(r.out, "");
    }
  }
  // histograms beyond the 32 time zeros of the header get no t0
  TempTree tree("many");
  rootfix::WriteZgo(tree.Path("f.root"), many);
  TestDataHandler h;
  ASSERT_TRUE(ReadRoot(h, tree.Path("f.root")).ok);
  // Number 32 has index 31 and takes the last time zero of the header, 88.8. Number 33 is the
  // first one past the end and keeps 0.0, and the first good bin stays 0 likewise.
  EXPECT_DOUBLE_EQ(h.GetRunData(0u)->GetDataSet(32u)->GetTimeZeroBin(), 57.8 + 31);
  EXPECT_DOUBLE_EQ(h.GetRunData(0u)->GetDataSet(33u)->GetTimeZeroBin(), 0.0);
  EXPECT_EQ(h.GetRunData(0u)->GetDataSet(34u)->GetFirstGoodBin(), 0);
}

// Reads the default XeloRoot fixture under the run name run_0815. The histograms are fetched by
// position here, so their order is checked along with their contents.
TEST(DataHandlerRootXelo, HeaderAndHistograms)
{
  TempTree tree("xelo");
  const std::string path = tree.Path("run_0815.root");
  rootfix::WriteXelo(path, rootfix::XeloSpec{});
  TestDataHandler h;
  const Read r = ReadRoot(h, path, "run_0815");
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  PRawRunData* run = h.GetRunData("run_0815");
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(*run->GetVersion(), "xelo test version 1");
  EXPECT_EQ(*run->GetGenericValidatorUrl(), "http://example.org/generic.xsd");
  EXPECT_EQ(*run->GetSpecificValidatorUrl(), "http://example.org/specific.xsd");
  EXPECT_EQ(*run->GetGenerator(), "datahandler test");
  EXPECT_EQ(*run->GetFileName(), "run_0815.root");
  EXPECT_EQ(*run->GetRunTitle(), "XeloRoot test run");
  EXPECT_EQ(run->GetRunNumber(), 815);
  EXPECT_EQ(*run->GetStartDate(), "2012-07-03");
  EXPECT_EQ(*run->GetStartTime(), "14:22:01");
  EXPECT_EQ(*run->GetStopDate(), "2012-07-03");
  EXPECT_EQ(*run->GetStopTime(), "18:00:30");
  // In this layout start and stop are checked as date and time strings. The value in seconds stays
  // 0, so code that needs it cannot rely on it for XeloRoot runs.
  EXPECT_EQ(run->GetStartDateTime(), 0);
  EXPECT_EQ(*run->GetLaboratory(), "KXN");
  EXPECT_EQ(*run->GetInstrument(), "VUQ");
  EXPECT_DOUBLE_EQ(run->GetMuonBeamMomentum(), 28.0);
  EXPECT_EQ(*run->GetMuonSpecies(), "positive muons");
  EXPECT_EQ(*run->GetMuonSource(), "target R");
  EXPECT_DOUBLE_EQ(run->GetMuonSpinAngle(), 45.0);
  EXPECT_EQ(*run->GetSetup(), "standard setup");
  EXPECT_EQ(*run->GetComment(), "a comment");
  EXPECT_EQ(*run->GetSample(), "sample Z");
  // A text field that received no value reads n/a.
  EXPECT_EQ(*run->GetOrientation(), "n/a");
  ASSERT_EQ(run->GetNoOfTemperatures(), 1u);
  EXPECT_DOUBLE_EQ(run->GetTemperature(0), 3.25);
  EXPECT_DOUBLE_EQ(run->GetTempError(0), 0.05);
  EXPECT_DOUBLE_EQ(run->GetField(), 100.0);
  EXPECT_DOUBLE_EQ(run->GetTimeResolution(), 0.1953125);
  // Two groups: each offset plus 1 to 4 gives the histogram numbers, hence 1 to 4 and 21 to 24.
  EXPECT_EQ(run->GetRedGreenOffset(), (PIntVector{0, 20}));
  EXPECT_DOUBLE_EQ(run->GetTransport(), 14.5);
  EXPECT_DOUBLE_EQ(run->GetEnergy(), 7.5);
  EXPECT_EQ(*run->GetCryoName(), "Konti-2");
  EXPECT_EQ(*run->GetMagnetName(), "WEW");
  EXPECT_EQ(*run->GetBeamline(), "qoR5.2");
  // The zeros have to stay in the list, as they keep 2.5 in the fourth place.
  EXPECT_EQ(run->GetRingAnode(), (PDoubleVector{10.0, 0.0, 0.0, 2.5}));

  ASSERT_EQ(run->GetNoOfHistos(), 8u);
  const int order[] = {1, 2, 3, 4, 21, 22, 23, 24};
  for (size_t k = 0; k < 8; ++k) {
    const int histoNo = order[k];
    SCOPED_TRACE(histoNo);
    PRawRunDataSet* set = run->GetDataSet(static_cast<unsigned int>(k), false);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetHistoNo(), histoNo);
    // Here the name carries the histogram number itself in three digits, so number 21 is
    // hDecay021. The ZGO names are one lower.
    EXPECT_EQ(set->GetName(), "title of " + rootfix::Name("hDecay%03d", histoNo));
    EXPECT_DOUBLE_EQ(set->GetTimeZeroBin(), 100.5 + histoNo);
    EXPECT_EQ(set->GetFirstGoodBin(), 110 + histoNo);
    EXPECT_EQ(set->GetLastGoodBin(), 900 + histoNo);
    ASSERT_EQ(set->GetData()->size(), 1000u);
    // Element 999 is ROOT's bin 1000, the last data bin. With the size of exactly 1000 this shows
    // that neither the underflow nor the overflow bin was taken over.
    EXPECT_DOUBLE_EQ(set->GetData()->at(999), rootfix::Count(histoNo, 1000));
    EXPECT_DOUBLE_EQ(set->GetTimeZeroBinEstimated(), 40 + histoNo % 10);
  }
}

// Whatever units the file uses, the run data hold the time resolution in ns and the field in
// gauss. The table covers the conversions, unknown units and files with parts left out.
TEST(DataHandlerRootXelo, UnitsAndMissingEntries)
{
  // The expected numbers and the histogram count are compared only for files that are accepted;
  // rows with ok false carry zeros there as fillers.
  struct Case {
    const char* name;
    rootfix::XeloSpec spec;
    bool ok;
    double timeRes, field, momentum;
    size_t histos;
    const char* err;
  };
  // Builds a default specification and applies one change, so each row shows only what differs
  // from a good file.
  auto spec = [](auto change) {
    rootfix::XeloSpec s;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"us", spec([](auto& s) {
         // 0.0001953125 us times 1000 gives 0.1953125 ns.
         s.timeResolution = 0.0001953125;
         s.timeResolutionUnit = "us";
       }),
       true, 0.1953125, 100.0, 28.0, 8, ""},
      {"nanosec", spec([](auto& s) {
         // Already in ns, so the value must pass through unchanged.
         s.timeResolution = 0.78125;
         s.timeResolutionUnit = "nanosec";
       }),
       true, 0.78125, 100.0, 28.0, 8, ""},
      {"picosec", spec([](auto& s) { s.timeResolutionUnit = "picosec"; }), true, 0.1953125, 100.0, 28.0, 8, ""},
      {"microsec", spec([](auto& s) {
         // 0.0001 us times 1000 gives 0.1 ns.
         s.timeResolution = 0.0001;
         s.timeResolutionUnit = "microsec";
       }),
       true, 0.1, 100.0, 28.0, 8, ""},
      {"nS", spec([](auto& s) { s.timeResolutionUnit = "nS"; }), false, 0, 0, 0, 0,
       "\n>> PRunDataHandler::ReadRootFile: **ERROR** Found unrecognized Time Resolution unit: nS\n"},
      {"zero", spec([](auto& s) {
         // The unit is a known one, so the refusal comes from the value and not from the unit
         // check.
         s.timeResolution = 0.0;
         s.timeResolutionUnit = "ns";
       }),
       false, 0, 0, 0, 0, "it has to be above 0"},
      {"gauss", spec([](auto& s) {
         // The spelled-out unit is accepted and the number is kept as it is.
         s.field = 150;
         s.fieldUnit = "Gauss";
       }),
       true, 0.1953125, 150.0, 28.0, 8, ""},
      {"tesla", spec([](auto& s) {
         // One tesla is 10000 gauss, so 0.5 becomes 5000.
         s.field = 0.5;
         s.fieldUnit = "Tesla";
       }),
       true, 0.1953125, 5000.0, 28.0, 8, ""},
      // one unit rule in every reader: mT is known, an unknown unit makes
      // the field unknown, with a warning naming the file
      {"mT", spec([](auto& s) {
         // One millitesla is 10 gauss, so 10 becomes 100.
         s.field = 10;
         s.fieldUnit = "mT";
       }),
       true, 0.1953125, 100.0, 28.0, 8, ""},
      {"unknown_unit", spec([](auto& s) {
         // Unlike an unknown time unit, an unknown field unit does not refuse the file: the field
         // becomes PXELO_UNDEFINED and the histograms are still read. The run name in the expected
         // warning is the default one of ReadRoot.
         s.field = 10;
         s.fieldUnit = "Oersted";
       }),
       true, 0.1953125, PXELO_UNDEFINED, 28.0, 8, "\n>> **WARNING** the field '10 Oersted' of run rootrun in "},
      {"MeV", spec([](auto& s) { s.momentumUnit = "MeV"; }), true, 0.1953125, 100.0, PXELO_UNDEFINED, 8, ""},
      {"no_offsets", spec([](auto& s) { s.offsets.clear(); }), true, 0.1953125, 100.0, 28.0, 0, ""},
      {"no_histos_per_group", spec([](auto& s) { s.nHist = 0; }), true, 0.1953125, 100.0, 28.0, 0, ""},
      {"no_histos_folder", spec([](auto& s) { s.histosFolder = false; }), false, 0, 0, 0, 0,
       "\n>> PRunDataHandler::ReadRootFile: **ERROR** Couldn't obtain histos from "},
      {"missing_histo", spec([](auto& s) { s.skipHisto = "hDecay023"; }), false, 0, 0, 0, 0,
       "\n>> PRunDataHandler::ReadRootFile: **ERROR** Couldn't get histo hDecay023\n"},
      {"undefined_field", spec([](auto& s) { s.field = -9.99e99; }), true, 0.1953125, PXELO_UNDEFINED, 28.0, 8, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree(c.name);
    const std::string path = tree.Path("f.root");
    rootfix::WriteXelo(path, c.spec);
    TestDataHandler h;
    const Read r = ReadRoot(h, path);
    EXPECT_EQ(r.ok, c.ok) << r.err;
    if (*c.err) {
      EXPECT_TRUE(Has(r.err, c.err)) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
    // This has to be an assertion that ends the test, because the code below uses run 0 without
    // checking the pointer.
    ASSERT_EQ(h.GetNoOfRunData(), c.ok ? 1u : 0u);
    if (!c.ok)
      continue;
    const PRawRunData* run = h.GetRunData(0u);
    EXPECT_DOUBLE_EQ(run->GetTimeResolution(), c.timeRes);
    EXPECT_DOUBLE_EQ(run->GetField(), c.field);
    EXPECT_DOUBLE_EQ(run->GetMuonBeamMomentum(), c.momentum);
    // Zero histograms are a valid result when the header announces none, as with no offsets or no
    // histograms per group. A histogram that is announced but not found refuses the file.
    EXPECT_EQ(run->GetNoOfHistos(), c.histos);
  }
}

// A converter can ask for certain histogram groups by their offsets. Only these are read, in the
// order of the request, and the run lists only their offsets.
TEST(DataHandlerRootXelo, ConverterHistogramGroups)
{
  TempTree tree("groups");
  const std::string path = tree.Path("f.root");
  rootfix::WriteXelo(path, rootfix::XeloSpec{});
  // An empty request means the group with offset 0 only, not all groups. The request {20, 0} puts
  // 21 to 24 before 1 to 4, and an offset absent from the file refuses it.
  struct Case {
    PIntVector requested;
    bool ok;
    PIntVector histos;
    PIntVector offsets;
  };
  const Case cases[] = {
      {{20}, true, {21, 22, 23, 24}, {20}},
      {{}, true, {1, 2, 3, 4}, {0}},
      {{20, 0}, true, {21, 22, 23, 24, 1, 2, 3, 4}, {20, 0}},
      {{40}, false, {}, {}},
  };
  for (const auto& c : cases) {
    // The handler gets a pointer to info. Since info is declared before h, it is destroyed after
    // it and the pointer stays valid throughout.
    PConvallInfo info;
    info.histoGroups = c.requested;
    TestDataHandler h;
    h.SetConvallInfo(&info);
    const Read r = ReadRoot(h, path);
    EXPECT_EQ(r.ok, c.ok);
    if (!c.ok) {
      EXPECT_TRUE(Has(r.err, "\n>> PRunDataHandler::ReadRootFile: **ERROR** requested histo group 40\n>>     which "
                             "is NOT present in the data file.\n"))
          << r.err;
      EXPECT_EQ(h.GetNoOfRunData(), 0u);
      continue;
    }
    PRawRunData* run = h.GetRunData(0u);
    PIntVector numbers;
    for (unsigned int k = 0; k < run->GetNoOfHistos(); ++k)
      numbers.push_back(run->GetDataSet(k, false)->GetHistoNo());
    EXPECT_EQ(numbers, c.histos);
    EXPECT_EQ(run->GetRedGreenOffset(), c.offsets);
  }
}

// Tries files that are missing, foreign, cut short or damaged. In each case the reader has to
// answer with an error and an empty run list, or else deliver a whole run.
TEST(DataHandlerRoot, BrokenFilesAreRefused)
{
  TempTree tree("rootbad");
  const std::string good = tree.Path("good.root");
  rootfix::WriteXelo(good, rootfix::XeloSpec{});
  std::string bytes;
  {
    std::ifstream in(good, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Makes sure that the cut to 100 bytes really shortens the file and that the damage loop below
  // has enough places to work on.
  ASSERT_GT(bytes.size(), 1000u);
  // an empty file without the two folders
  {
    // This is a well-formed ROOT file, so the refusal has to come from the missing header folders
    // and not from the file format.
    rootio::TFile f;
    ASSERT_TRUE(f.Create(tree.Path("neither.root")).ok());
    rootio::TFolder other("Other", "");
    ASSERT_TRUE(f.WriteObject(other).ok());
    ASSERT_TRUE(f.Close().ok());
  }
  struct Case {
    const char* name;
    std::string contents; // empty: file as it is (or missing)
    const char* err;
  };
  const Case cases[] = {
      {"missing.root", "", "\n>> PRunDataHandler::ReadRootFile: **ERROR** Couldn't open ROOT file "},
      {"neither.root", "",
       "\n>> PRunDataHandler::ReadRootFile: **ERROR** Couldn't neither obtain RunInfo (ZGO),\n   nor RunHeader "
       "(XeloRoot) from "},
      {"text.root", "this is no ROOT file at all\n", "\n>> PRunDataHandler::ReadRootFile: **ERROR** "},
      {"half.root", bytes.substr(0, bytes.size() / 2), "\n>> PRunDataHandler::ReadRootFile: **ERROR** "},
      {"header_only.root", bytes.substr(0, 100), "\n>> PRunDataHandler::ReadRootFile: **ERROR** "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tree.Path(c.name);
    // Only rows with contents are written here. missing.root therefore never exists, and
    // neither.root stays as written above.
    if (!c.contents.empty())
      WriteText(path, c.contents);
    TestDataHandler h;
    const Read r = ReadRoot(h, path);
    EXPECT_FALSE(r.ok);
    // For text and cut files only the start of the message is compared; the rest depends on how
    // far the reader got.
    EXPECT_TRUE(Has(r.err, c.err)) << r.err;
    EXPECT_EQ(h.GetNoOfRunData(), 0u);
  }

  // damage anywhere: a refusal says so, a success delivers the whole run
  // (damage to parts the reader does not need, such as the class
  // descriptions, goes unnoticed)
  int refused = 0, windows = 0;
  // Windows of 16 bytes start at 0, 61, 122 and so on. The condition keeps a whole window inside
  // the file, so the inner loop cannot run past the end.
  for (size_t at = 0; at + 16 < bytes.size(); at += 61, ++windows) {
    // Each pass starts from the intact bytes, so the damage of one window does not add up with
    // that of the next.
    std::string damaged = bytes;
    // Inverting all bits changes each byte of the window whatever its value; writing a constant
    // could leave some as they were.
    for (size_t i = at; i < at + 16; ++i)
      damaged[i] = static_cast<char>(~damaged[i]);
    const std::string path = tree.Path("damaged.root");
    WriteText(path, damaged);
    TestDataHandler h;
    const Read r = ReadRoot(h, path);
    if (r.ok) {
      ASSERT_EQ(h.GetNoOfRunData(), 1u);
      // A success has to be complete. Fewer than 8 histograms would mean that the reader dropped a
      // damaged one without saying so.
      EXPECT_EQ(h.GetRunData(0u)->GetNoOfHistos(), 8u) << at;
    } else {
      ++refused;
      EXPECT_TRUE(Has(r.err, "**ERROR**")) << at;
      EXPECT_EQ(h.GetNoOfRunData(), 0u);
    }
  }
  // Guards the loop against proving nothing: a reader that accepted everything would pass the
  // branch above. With 400 windows, more than 100 have to be refused.
  EXPECT_GT(refused, windows / 4);
}

// Reads the same kind of files through ReadData, first by path and format name, then from a fit
// description with a RUN and an ADDRUN line. The second part covers the search, the read and the
// changes made to the run block together.
TEST(DataHandlerRoot, PlainModeAndFitDescription)
{
  TempTree tree("rootyfl");
  fs::create_directories(tree.Path("data"));
  // The extension is in upper case on disk, while the fit description names only RUN0815; the
  // search has to find the right spelling.
  rootfix::WriteXelo(tree.Path("data/RUN0815.ROOT"), rootfix::XeloSpec{});
  rootfix::ZgoSpec zgo;
  rootfix::WriteZgo(tree.Path("data/zgo12_his_0816.root"), zgo);
  {
    TestDataHandler plain(tree.Path("data/RUN0815.ROOT"), "xeloroot");
    plain.ReadData();
    EXPECT_TRUE(plain.IsAllDataAvailable());
    ASSERT_EQ(plain.GetNoOfRunData(), 1u);
    EXPECT_EQ(plain.GetRunData(0u)->GetRunNumber(), 815);
  }

  // The block asks for histograms 1 and 2, and its ADDRUN line is marked ROOT-PPC. Together these
  // trigger the change of numbers checked further down.
  WriteText(tree.Path("fits/test.yfl"),
            "integration test\n"
            "FITPARAMETER\n"
            "        1 alpha        1.0       0.1       none\n"
            "        2 asym         0.2       0.01      none\n"
            "        3 rate         0.5       0.01      none\n"
            "THEORY\nasymmetry 2\nsimplExpo 3\n"
            "RUN RUN0815 KoV7 Kxn XELO-ROOT (name beamline institute data-file-format)\n"
            "ADDRUN zgo12_his_0816 KOV7 KXN ROOT-PPC\n"
            "fittype         2\nalpha           1\nmap             0\nforward         1\nbackward        2\n"
            "background      10 50 10 50\ndata            60 1000 60 1000\nt0              55 55\n"
            "fit             0.1 8\npacking         1\n"
            "COMMANDS\nMIGRAD\n"
            "PLOT 2\nruns 1\n");
  PYflHandler yfl(tree.Path("fits/test.yfl").c_str());
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  ASSERT_EQ(yfl.ReadYflFile(), 0);
  // The data lie neither beside the fit file nor in the working directory, so the directory has to
  // be handed over.
  TestDataHandler h(&yfl, PStringVector{tree.Path("data")});
  h.ReadData();
  testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(h.IsAllDataAvailable()) << err;
  // The reference points into the list that ReadData has worked on, so it shows the block as
  // rewritten and not as parsed.
  const PYflRunBlock& block = yfl.GetYflRunList()->at(0);
  EXPECT_EQ(*block.GetFileFormat(0), "xelo-root");
  EXPECT_EQ(*block.GetFileFormat(1), "xelo-root"); // ZGO year 12: post pileup data as XeloRoot
  EXPECT_EQ(*block.GetInstitute(0), "kxn");
  EXPECT_EQ(*block.GetBeamline(1), "kov7");
  // The post pileup format of the added run moves the numbers of the block by 20: 1 becomes 21 and
  // 2 becomes 22. The numbers belong to the block, so the first run is affected as well.
  EXPECT_EQ(block.GetForwardHistoNo(0), 21);
  EXPECT_EQ(block.GetBackwardHistoNo(0), 22);
  ASSERT_NE(h.GetRunData("RUN0815"), nullptr);
  ASSERT_NE(h.GetRunData("zgo12_his_0816"), nullptr);
  EXPECT_EQ(h.GetRunData("RUN0815")->GetRunNumber(), 815);
  // The run number comes from the file header, which says 2815, and not from the 0816 in the file
  // name.
  EXPECT_EQ(h.GetRunData("zgo12_his_0816")->GetRunNumber(), 2815);
  // the run models find the histograms by number
  EXPECT_TRUE(h.GetRunData("RUN0815")->IsPresent(21));
  EXPECT_TRUE(h.GetRunData("zgo12_his_0816")->IsPresent(22));
}

} // namespace
