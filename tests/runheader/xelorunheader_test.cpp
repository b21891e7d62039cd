// Typed entries, defaults, line texts, line parsing and dump of the XeloRoot
// run header.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "RunHeaderTestUtil.h"
#include "TXeloRunHeader.h"
#include "XeloBuildInfo.h"

namespace
{

// Opens the formatting and parsing helpers to the tests.
class Header : public TXeloRunHeader
{
public:
  using TXeloRunHeader::GetDecimalPlace;
  using TXeloRunHeader::GetFirst;
  using TXeloRunHeader::GetLabel;
  using TXeloRunHeader::GetLeastSignificantDigit;
  using TXeloRunHeader::GetQuantityText;
  using TXeloRunHeader::GetStrValue;
  using TXeloRunHeader::GetType;
  using TXeloRunHeader::ParseQuantity;
  using TXeloRunHeader::RemoveFirst;
  using TXeloRunHeader::SplitPathName;
  using TXeloRunHeader::TXeloRunHeader;
};

struct DefaultRow {
  const char* path;
  const char* type;
};

// The index in this table is the entry number printed in the lines. A default put in between moves
// the numbers behind it, so this table, ExpectedDefaultDump() and the folder tests have to change
// together.
const DefaultRow kDefaults[34] = {
    {"RunInfo/Version", "TString"},
    {"RunInfo/Generic Validator URL", "TString"},
    {"RunInfo/Specific Validator URL", "TString"},
    {"RunInfo/Generator", "TString"},
    {"RunInfo/Proposal Number", "Int_t"},
    {"RunInfo/Main Proposer", "TString"},
    {"RunInfo/File Name", "TString"},
    {"RunInfo/Run Title", "TString"},
    {"RunInfo/Run Number", "Int_t"},
    {"RunInfo/Run Start Time", "TString"},
    {"RunInfo/Run Stop Time", "TString"},
    {"RunInfo/Run Duration", "TXeloRunPhysicalQuantity"},
    {"RunInfo/Laboratory", "TString"},
    {"RunInfo/Instrument", "TString"},
    {"RunInfo/Muon Beam Momentum", "TXeloRunPhysicalQuantity"},
    {"RunInfo/Muon Species", "TString"},
    {"RunInfo/Muon Source", "TString"},
    {"RunInfo/Setup", "TString"},
    {"RunInfo/Comment", "TString"},
    {"RunInfo/Sample Name", "TString"},
    {"RunInfo/Sample Temperature", "TXeloRunPhysicalQuantity"},
    {"RunInfo/Sample Magnetic Field", "TXeloRunPhysicalQuantity"},
    {"RunInfo/No of Histos", "Int_t"},
    {"RunInfo/Time Resolution", "TXeloRunPhysicalQuantity"},
    {"RunInfo/RedGreen Offsets", "TIntVector"},
    {"DetectorInfo/Detector001/Name", "TString"},
    {"DetectorInfo/Detector001/Histo Number", "Int_t"},
    {"DetectorInfo/Detector001/Histo Length", "Int_t"},
    {"DetectorInfo/Detector001/Time Zero Bin", "Double_t"},
    {"DetectorInfo/Detector001/First Good Bin", "Int_t"},
    {"DetectorInfo/Detector001/Last Good Bin", "Int_t"},
    {"SampleEnvironmentInfo/Cryo", "TString"},
    {"MagneticFieldEnvironmentInfo/Magnet Name", "TString"},
    {"BeamlineInfo/Name", "TString"},
};

// The dump of a new header: every default line, with the directory lines.
std::string ExpectedDefaultDump(const std::string& fileName)
{
  const std::string stars = "***************************************";
  // The text opens with a line break, so this block counts as four lines when split: an empty one,
  // the stars, the file name and the stars again. The dump tests add this 4 to their line
  // positions.
  std::string s = "\n" + stars + "\nheader info of file : " + fileName + "\n" + stars + "\n";
  s += "RunInfo\n";
  // Version and validator text come from build constants and not from literals, so the expected
  // dump follows when these change. Directory lines start at the margin, entries two blanks in.
  s += "  000 - Version: git-sha: " + std::string(XELO_GIT_HASH) + " -@0\n";
  s += "  001 - Generic Validator URL: " + std::string(MRH_GENERIC_VALIDATOR_URL) + " -@0\n";
  s += "  002 - Specific Validator URL: n/a -@0\n"
       "  003 - Generator: n/a -@0\n"
       "  004 - Proposal Number: -1 -@1\n"
       "  005 - Main Proposer: n/a -@0\n"
       "  006 - File Name: n/a -@0\n"
       "  007 - Run Title: n/a -@0\n"
       "  008 - Run Number: -1 -@1\n"
       "  009 - Run Start Time: 1970-01-01 00:00:00 -@0\n"
       "  010 - Run Stop Time: 1970-01-01 00:00:00 -@0\n"
       "  011 - Run Duration: 0 sec -@3\n"
       "  012 - Laboratory: n/a -@0\n"
       "  013 - Instrument: n/a -@0\n"
       "  014 - Muon Beam Momentum: 0 MeV/c -@3\n"
       "  015 - Muon Species: n/a -@0\n"
       "  016 - Muon Source: n/a -@0\n"
       "  017 - Setup: n/a -@0\n"
       "  018 - Comment: n/a -@0\n"
       "  019 - Sample Name: n/a -@0\n"
       "  020 - Sample Temperature: 0 K -@3\n"
       "  021 - Sample Magnetic Field: 1000 T -@3\n"
       "  022 - No of Histos: 0 -@1\n"
       "  023 - Time Resolution: 0 ns -@3\n"
       "  024 - RedGreen Offsets: 0 -@5\n"
       "DetectorInfo/Detector001\n"
       "  025 - Name: n/a -@0\n"
       "  026 - Histo Number: 0 -@1\n"
       "  027 - Histo Length: 0 -@1\n"
       "  028 - Time Zero Bin: 0.000000 -@2\n"
       "  029 - First Good Bin: 0 -@1\n"
       "  030 - Last Good Bin: 0 -@1\n"
       "SampleEnvironmentInfo\n"
       "  031 - Cryo: n/a -@0\n"
       "MagneticFieldEnvironmentInfo\n"
       "  032 - Magnet Name: n/a -@0\n"
       "BeamlineInfo\n"
       "  033 - Name: n/a -@0\n";
  return s;
}

} // namespace

// ---------------------------------------------------------------------------
// Defaults

TEST(XeloRunHeaderDefaults, ThirtyFourEntriesInOrderWithTypes)
{
  TXeloRunHeader plain(true);
  TXeloRunHeader named("run2047.root", true);
  for (const TXeloRunHeader* h : {&plain, &named}) {
    const auto& order = h->GetPathNameOrder();
    ASSERT_EQ(order.size(), 34u);
    int byType[7] = {0, 0, 0, 0, 0, 0, 0};
    // The names stand in the order of the type numbers behind "-@", from 0 for TString to 6 for
    // TDoubleVector.
    const char* names[7] = {"TString",       "Int_t",      "Double_t",     "TXeloRunPhysicalQuantity",
                            "TStringVector", "TIntVector", "TDoubleVector"};
    for (size_t i = 0; i < 34; ++i) {
      EXPECT_EQ(order[i], kDefaults[i].path) << i;
      const std::string type = h->GetTypeOfPath(kDefaults[i].path);
      EXPECT_EQ(type, kDefaults[i].type) << kDefaults[i].path;
      for (int t = 0; t < 7; ++t)
        if (type == names[t])
          ++byType[t];
    }
    // 20 + 7 + 1 + 5 + 0 + 1 + 0 = 34, so the seven names cover the whole header. No default is a
    // list of strings or of reals, which is why those two counts are 0.
    const int expected[7] = {20, 7, 1, 5, 0, 1, 0};
    for (int t = 0; t < 7; ++t)
      EXPECT_EQ(byType[t], expected[t]) << names[t];
  }
}

TEST(XeloRunHeaderDefaults, DefaultValues)
{
  TXeloRunHeader h(true);
  bool ok = false;

  int runNo = 0;
  h.Get("RunInfo/Run Number", runNo, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(runNo, -1);
  // An entry answers to its own type: the integer run number is not converted to a real. The 7.0
  // put in before must survive, which shows that a failed Get() leaves the variable alone and
  // reports through the flag.
  double asReal = 7.0;
  h.Get("RunInfo/Run Number", asReal, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(asReal, 7.0);

  std::string text;
  h.Get("RunInfo/Version", text, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(text, "git-sha: " + std::string(XELO_GIT_HASH));
  EXPECT_EQ(text, h.GetVersion());
  h.Get("RunInfo/Run Start Time", text, ok);
  EXPECT_EQ(text, "1970-01-01 00:00:00");
  h.Get("RunInfo/Generic Validator URL", text, ok);
  EXPECT_EQ(text, MRH_GENERIC_VALIDATOR_URL);

  TXeloRunPhysicalQuantity pq;
  h.Get("RunInfo/Sample Magnetic Field", pq, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(pq.GetLabel(), "Sample Magnetic Field");
  EXPECT_EQ(pq.GetValue(), 1000.0);
  EXPECT_EQ(pq.GetUnit(), "T");
  EXPECT_EQ(pq.GetDemand(), MRH_UNDEFINED);
  EXPECT_EQ(pq.GetError(), MRH_UNDEFINED);
  EXPECT_EQ(pq.GetDescription(), "n/a");
  h.Get("RunInfo/Muon Beam Momentum", pq, ok);
  EXPECT_EQ(pq.GetUnit(), "MeV/c");
  EXPECT_EQ(pq.GetValue(), 0.0);

  TIntVector rg;
  h.Get("RunInfo/RedGreen Offsets", rg, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(rg, TIntVector{0});

  double t0 = -1.0;
  h.Get("DetectorInfo/Detector001/Time Zero Bin", t0, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(t0, 0.0);
}

TEST(XeloRunHeaderDefaults, FileNameIsNotTheFileNameEntry)
{
  // Two separate things bear this name: the file name of the header, given to the constructor or
  // SetFileName(), and the text entry "RunInfo/File Name". The entry does not follow the first and
  // stays "n/a" until it is set by its path.
  TXeloRunHeader named("run2047.root", true);
  EXPECT_EQ(named.GetFileName(), "run2047.root");
  std::string entry;
  bool ok = false;
  named.Get("RunInfo/File Name", entry, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(entry, "n/a");

  named.SetFileName("other.root");
  EXPECT_EQ(named.GetFileName(), "other.root");
  named.Get("RunInfo/File Name", entry, ok);
  EXPECT_EQ(entry, "n/a");

  TXeloRunHeader plain(true);
  EXPECT_EQ(plain.GetFileName(), "n/a");
}

// ---------------------------------------------------------------------------
// Set, Get and letter case

TEST(XeloRunHeaderSet, ReplaceMatchesWithoutCaseAndWarnsUnlessQuiet)
{
  {
    TXeloRunHeader h(false);
    testing::internal::CaptureStderr();
    // Set() compares paths without regard to case, so this hits the existing "RunInfo/Run Number".
    // The value is replaced, while the entry keeps its spelling, and the header still has 34
    // entries.
    h.Set("runinfo/run number", 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\n>> **WARNING** runinfo/run number already exists, will replace it.\n");
    int v = 0;
    bool ok = false;
    h.Get("RunInfo/Run Number", v, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(v, 5);
    v = 99;
    // Get() compares exactly, unlike Set(): the spelling that has just stored the 5 does not find
    // it. The 99 shows that the variable was left alone.
    h.Get("runinfo/run number", v, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(v, 99);
    const auto& order = h.GetPathNameOrder();
    EXPECT_EQ(order.size(), 34u);
    EXPECT_EQ(std::count(order.begin(), order.end(), "RunInfo/Run Number"), 1);
    EXPECT_EQ(std::count(order.begin(), order.end(), "runinfo/run number"), 0);
  }
  {
    TXeloRunHeader h(true);
    testing::internal::CaptureStderr();
    h.Set("runinfo/run number", 5);
    h.Set("RunInfo/Sample Temperature", TXeloRunPhysicalQuantity("Sample Temperature", 3.2, "K"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

TEST(XeloRunHeaderSet, SamePathUnderAnotherTypeIsASecondEntry)
{
  TXeloRunHeader h(true);
  // Set() replaces an entry of the same type. The path exists as an Int_t, so the text is added
  // beside it as entry 34. GetTypeOfPath() then answers for the text, while Get() with an int
  // still reads the default -1.
  h.Set("RunInfo/Run Number", std::string("2047"));
  const auto& order = h.GetPathNameOrder();
  ASSERT_EQ(order.size(), 35u);
  EXPECT_EQ(order.back(), "RunInfo/Run Number");
  EXPECT_EQ(std::count(order.begin(), order.end(), "RunInfo/Run Number"), 2);
  EXPECT_EQ(h.GetTypeOfPath("RunInfo/Run Number"), "TString");
  int v = 0;
  bool ok = false;
  h.Get("RunInfo/Run Number", v, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(v, -1);
}

TEST(XeloRunHeaderSet, ReplacedQuantityKeepsTypeAndIsCopiedWhole)
{
  TXeloRunHeader h(true);
  // The path finds the entry, and the label is just a part of its value: the entry is still
  // "RunInfo/Sample Temperature" afterwards, though its quantity is now called "T sample".
  h.Set("RunInfo/Sample Temperature", TXeloRunPhysicalQuantity("T sample", 3.0, 3.2, 0.05, "mK", "cold finger"));
  EXPECT_EQ(h.GetTypeOfPath("RunInfo/Sample Temperature"), "TXeloRunPhysicalQuantity");
  TXeloRunPhysicalQuantity pq;
  bool ok = false;
  h.Get("RunInfo/Sample Temperature", pq, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(pq.GetLabel(), "T sample");
  EXPECT_EQ(pq.GetDemand(), 3.0);
  EXPECT_EQ(pq.GetValue(), 3.2);
  EXPECT_EQ(pq.GetError(), 0.05);
  EXPECT_EQ(pq.GetUnit(), "mK");
  EXPECT_EQ(pq.GetDescription(), "cold finger");
  EXPECT_EQ(h.GetPathNameOrder().size(), 34u);
}

TEST(XeloRunHeaderSet, TypeOfPathIsExact)
{
  TXeloRunHeader h(true);
  EXPECT_EQ(h.GetTypeOfPath("RunInfo/No Such Entry"), "undef");
  EXPECT_EQ(h.GetTypeOfPath("runinfo/run number"), "undef");
  EXPECT_EQ(h.GetTypeOfPath("RunInfo/Run Number"), "Int_t");
  h.Set("RunInfo/Ring Anodes", TDoubleVector{1.5, 2.25});
  h.Set("RunInfo/Tags", TStringVector{"a", "b"});
  EXPECT_EQ(h.GetTypeOfPath("RunInfo/Ring Anodes"), "TDoubleVector");
  EXPECT_EQ(h.GetTypeOfPath("RunInfo/Tags"), "TStringVector");
}

TEST(XeloRunHeaderSet, GetOfMissingPathLeavesEveryTypeUntouched)
{
  TXeloRunHeader h(true);
  // The flag is set to true again before each call, since a false left over from the call before
  // would hide a Get() that does not write it.
  bool ok = true;
  std::string s = "keep";
  h.Get("RunInfo/Missing", s, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(s, "keep");
  ok = true;
  int i = 42;
  h.Get("RunInfo/Missing", i, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(i, 42);
  ok = true;
  double d = 4.2;
  h.Get("RunInfo/Missing", d, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(d, 4.2);
  ok = true;
  TXeloRunPhysicalQuantity pq("L", 1.0, 2.0, 0.1, "K", "d");
  h.Get("RunInfo/Missing", pq, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(pq.GetLabel(), "L");
  EXPECT_EQ(pq.GetDemand(), 1.0);
  EXPECT_EQ(pq.GetDescription(), "d");
  ok = true;
  TStringVector sv{"x"};
  h.Get("RunInfo/Missing", sv, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(sv, TStringVector{"x"});
  ok = true;
  TIntVector iv{1, 2};
  h.Get("RunInfo/Missing", iv, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(iv, (TIntVector{1, 2}));
  ok = true;
  TDoubleVector dv{0.5};
  h.Get("RunInfo/Missing", dv, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(dv, TDoubleVector{0.5});

  // A list read replaces the caller's list whole.
  TIntVector rg{7, 8, 9};
  h.Get("RunInfo/RedGreen Offsets", rg, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(rg, TIntVector{0});
}

// ---------------------------------------------------------------------------
// Physical quantity

TEST(XeloRunPhysicalQuantity, ConstructorsSetAndDescriptionRule)
{
  TXeloRunPhysicalQuantity def;
  EXPECT_EQ(def.GetLabel(), "n/a");
  EXPECT_EQ(def.GetUnit(), "n/a");
  EXPECT_EQ(def.GetDescription(), "n/a");
  EXPECT_EQ(def.GetDemand(), MRH_UNDEFINED);
  EXPECT_EQ(def.GetValue(), MRH_UNDEFINED);
  EXPECT_EQ(def.GetError(), MRH_UNDEFINED);

  struct Case {
    const char* given;
    const char* stored;
  };
  const Case cases[] = {{"", "n/a"}, {"   ", "n/a"}, {" a", " a"}, {"coil A", "coil A"}};
  // The forms that take a description share one rule: a text that is empty or all blanks becomes
  // "n/a", while " a" keeps its leading blank. The latter matters for lines read back, where the
  // description comes with the blank behind its ';'.
  for (const auto& c : cases) {
    EXPECT_EQ(TXeloRunPhysicalQuantity("L", 1.0, 2.0, 0.1, "K", c.given).GetDescription(), c.stored);
    EXPECT_EQ(TXeloRunPhysicalQuantity("L", 1.0, 2.0, "K", c.given).GetDescription(), c.stored);
    EXPECT_EQ(TXeloRunPhysicalQuantity("L", 2.0, "K", c.given).GetDescription(), c.stored);
    TXeloRunPhysicalQuantity pq;
    pq.Set("L", 2.0, "K", c.given);
    EXPECT_EQ(pq.GetDescription(), c.stored);
  }

  TXeloRunPhysicalQuantity four("L", 1.0, 2.0, "K");
  EXPECT_EQ(four.GetDemand(), 1.0);
  EXPECT_EQ(four.GetValue(), 2.0);
  EXPECT_EQ(four.GetError(), MRH_UNDEFINED);

  // The short form forgets demand and error.
  TXeloRunPhysicalQuantity pq("L", 1.0, 2.0, 0.1, "K", "d");
  pq.Set("M", 3.0, "G");
  EXPECT_EQ(pq.GetLabel(), "M");
  EXPECT_EQ(pq.GetValue(), 3.0);
  EXPECT_EQ(pq.GetUnit(), "G");
  EXPECT_EQ(pq.GetDemand(), MRH_UNDEFINED);
  EXPECT_EQ(pq.GetError(), MRH_UNDEFINED);
  EXPECT_EQ(pq.GetDescription(), "n/a");

  // The single-field setters store unchanged.
  pq.SetDescription("");
  EXPECT_EQ(pq.GetDescription(), "");
  pq.SetUnit(std::string("n/a"));
  EXPECT_EQ(pq.GetUnit(), "n/a");
}

TEST(XeloRunObject, DefaultAndValueConstruction)
{
  // A default object has "n/a" as path and type but a default-constructed value: "" for a string,
  // and for a quantity one whose own unit is "n/a".
  TXeloRunObject<std::string> s;
  EXPECT_EQ(s.GetPathName(), "n/a");
  EXPECT_EQ(s.GetType(), "n/a");
  EXPECT_EQ(s.GetValue(), "");
  TXeloRunObject<TXeloRunPhysicalQuantity> q;
  EXPECT_EQ(q.GetValue().GetUnit(), "n/a");
  TXeloRunObject<TIntVector> v("A/B", "TIntVector", TIntVector{1, 2});
  EXPECT_EQ(v.GetPathName(), "A/B");
  EXPECT_EQ(v.GetValue(), (TIntVector{1, 2}));
  v.SetValue(TIntVector{3});
  EXPECT_EQ(v.GetValue(), TIntVector{3});
}

// ---------------------------------------------------------------------------
// Decimal rules

TEST(XeloRunHeaderDecimals, DecimalPlace)
{
  Header h(true);
  struct Case {
    double x;
    unsigned int expected;
  };
  // The expected numbers match a count of steps by ten until the value is above 1: 0.05, 0.5, 5
  // takes two, and so does 0.1, 1, 10, because 1 itself is not above 1. Zero, negative values and
  // values from 1 up give 0, and so does 1e-25, which would take far more steps.
  const Case cases[] = {{0.5, 1},  {0.2, 1},  {0.15, 1}, {0.1, 2}, {0.05, 2},  {0.01, 3},         {0.0, 0},
                        {-0.5, 0}, {-3.0, 0}, {1.0, 0},  {2.5, 0}, {1e-25, 0}, {MRH_UNDEFINED, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(h.GetDecimalPlace(c.x), c.expected) << c.x;
}

TEST(XeloRunHeaderDecimals, LeastSignificantDigit)
{
  Header h(true);
  struct Case {
    double x;
    unsigned int expected;
  };
  // The result is the number of decimals the value needs: 0.123 takes 3 and 3.2 takes 1. The sign
  // does not matter, so -2.25 gives 2. A third has no last digit and stops at 10; 1e-12 has
  // nothing within ten decimals and gives 0.
  const Case cases[] = {{3.0, 0}, {1.5, 1},   {0.123, 3}, {299.792458, 6},    {1.0 / 3.0, 10}, {1e-12, 0},
                        {0.0, 0}, {-2.25, 2}, {3.2, 1},   {MRH_UNDEFINED, 0}, {1e300, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(h.GetLeastSignificantDigit(c.x), c.expected) << c.x;
}

// ---------------------------------------------------------------------------
// Line texts

TEST(XeloRunHeaderLines, ExamplesOfTheFolderForm)
{
  TXeloRunHeader h(true);
  h.Set("RunInfo/Run Number", 2047);
  h.Set("DetectorInfo/Detector001/Time Zero Bin", 0.25);
  h.Set("RunInfo/RedGreen Offsets", TIntVector{0, 20});
  EXPECT_EQ(h.GetHeaderLine(8), "008 - Run Number: 2047 -@1");
  EXPECT_EQ(h.GetHeaderLine(28), "028 - Time Zero Bin: 0.250000 -@2");
  EXPECT_EQ(h.GetHeaderLine(24), "024 - RedGreen Offsets: 0; 20 -@5");
  EXPECT_EQ(h.GetHeaderLine(11), "011 - Run Duration: 0 sec -@3");
  EXPECT_EQ(h.GetHeaderLine(21), "021 - Sample Magnetic Field: 1000 T -@3");
  // The 34 entries end at index 33, so 34 is the first index out of range and answers "n/a"
  // instead of a line.
  EXPECT_EQ(h.GetHeaderLine(34), "n/a");

  // These four become the entries 34 to 37. Reals are written with six decimals, alone or in a
  // list, so minus a third becomes -0.333333. The empty list keeps the blank behind its ':' and
  // the one before "-@5", hence two in a row.
  h.Set("RunInfo/Tags", TStringVector{"low T", "ZF"});
  h.Set("RunInfo/Ring Anodes", TDoubleVector{1.5, 2.25});
  h.Set("RunInfo/Empty List", TIntVector{});
  h.Set("RunInfo/Energy", -1.0 / 3.0);
  EXPECT_EQ(h.GetHeaderLine(34), "034 - Tags: low T; ZF -@4");
  EXPECT_EQ(h.GetHeaderLine(35), "035 - Ring Anodes: 1.500000; 2.250000 -@6");
  EXPECT_EQ(h.GetHeaderLine(36), "036 - Empty List:  -@5");
  EXPECT_EQ(h.GetHeaderLine(37), "037 - Energy: -0.333333 -@2");

  // Entry numbers go beyond three digits when needed.
  for (int i = 38; i < 1001; ++i)
    h.Set("X/E" + std::to_string(i), i);
  EXPECT_EQ(h.GetHeaderLine(1000), "1000 - E1000: 1000 -@1");
}

TEST(XeloRunHeaderLines, QuantityForms)
{
  Header h(true);
  struct Case {
    TXeloRunPhysicalQuantity pq;
    const char* text;
  };
  // With an error, its decimals also serve for the value: 3.21 with 0.5 becomes "3.2 +- 0.5", and
  // 15 with 2 has none. Without an error the value shows its own digits, as in 0.4987. The demand
  // follows as "SP:" with its own digits, then the description; an undefined demand or error is
  // left out together with its mark. A unit of "n/a" gives no text at all.
  const Case cases[] = {
      {TXeloRunPhysicalQuantity("Sample Temperature", 3.2, 3.2, 0.05, "K"),
       "Sample Temperature: 3.20 +- 0.05 K; SP: 3.2"},
      {TXeloRunPhysicalQuantity("Sample Temperature", MRH_UNDEFINED, 3.21, 0.5, "K"),
       "Sample Temperature: 3.2 +- 0.5 K"},
      {TXeloRunPhysicalQuantity("Sample Magnetic Field", 0.125, "T"), "Sample Magnetic Field: 0.125 T"},
      {TXeloRunPhysicalQuantity("Sample Magnetic Field", 0.5, 0.4987, "T"), "Sample Magnetic Field: 0.4987 T; SP: 0.5"},
      {TXeloRunPhysicalQuantity("Sample Temperature", 3.2, 3.2, 0.05, "K", "cold finger"),
       "Sample Temperature: 3.20 +- 0.05 K; SP: 3.2; cold finger"},
      {TXeloRunPhysicalQuantity("T", 10.0, "K", "sensor B"), "T: 10 K; sensor B"},
      {TXeloRunPhysicalQuantity("T", 10.0, 9.75, "K", "sensor B"), "T: 9.75 K; SP: 10; sensor B"},
      {TXeloRunPhysicalQuantity("Energy", MRH_UNDEFINED, 15.0, 2.0, "keV"), "Energy: 15 +- 2 keV"},
      {TXeloRunPhysicalQuantity("No Unit", 1.0, "n/a"), ""},
      // an unknown value keeps its line and label, in a short form
      {TXeloRunPhysicalQuantity("No Value", MRH_UNDEFINED, "K"), "No Value: -9.99e99 K"},
      {TXeloRunPhysicalQuantity("No Value", 4.0, MRH_UNDEFINED, "K"), "No Value: -9.99e99 K; SP: 4"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(h.GetQuantityText(c.pq), c.text);

  h.Set("RunInfo/Sample Temperature", TXeloRunPhysicalQuantity("Sample Temperature", 1.0, "n/a"));
  // Number and type code are written even around an empty quantity text, which gives the two
  // blanks. GetLabel() finds no ':' in such a line and answers "n/a", and extraction then omits
  // it.
  EXPECT_EQ(h.GetHeaderLine(20), "020 -  -@3");
  // The line shows the quantity's own label, not the path's name.
  h.Set("RunInfo/Sample Temperature", TXeloRunPhysicalQuantity("T (sample)", 1.5, "K"));
  EXPECT_EQ(h.GetHeaderLine(20), "020 - T (sample): 1.5 K -@3");
}

// ---------------------------------------------------------------------------
// Line parsing

TEST(XeloRunHeaderParse, QuantityTextsParseBack)
{
  Header h(true);
  // The value 3.25 has two decimals, as many as the error 0.05, so writing it loses nothing. With
  // an error of 0.5 it would be written with one decimal and could not come back equal. New cases
  // need values that survive this rounding.
  const TXeloRunPhysicalQuantity cases[] = {
      TXeloRunPhysicalQuantity("Sample Temperature", 3.2, 3.25, 0.05, "K"),
      TXeloRunPhysicalQuantity("Sample Temperature", MRH_UNDEFINED, 3.25, 0.05, "K"),
      TXeloRunPhysicalQuantity("Sample Temperature", 3.25, "K"),
      TXeloRunPhysicalQuantity("Sample Temperature", 3.2, 3.25, "K"),
      TXeloRunPhysicalQuantity("Sample Temperature", 3.2, 3.25, 0.05, "K", "cold finger"),
      TXeloRunPhysicalQuantity("Sample Temperature", MRH_UNDEFINED, 3.25, 0.05, "K", "sensor"),
      TXeloRunPhysicalQuantity("Sample Temperature", 3.25, "K", "sensor"),
      TXeloRunPhysicalQuantity("Sample Temperature", 3.2, 3.25, "K", "sensor"),
      TXeloRunPhysicalQuantity("Field", -3.2, -3.25, 0.05, "G"),
      // unknown values read back as unknown
      TXeloRunPhysicalQuantity("Muon Beam Momentum", MRH_UNDEFINED, "MeV/c"),
      TXeloRunPhysicalQuantity("Sample Temperature", MRH_UNDEFINED, MRH_UNDEFINED, 0.5, "K"),
  };
  // Each quantity goes the way of a folder line: its text gets a number and a type code, then
  // label and value are cut out separately and joined again by ParseQuantity(). The label is
  // passed on its own because the value text no longer holds it.
  for (const auto& in : cases) {
    const std::string line = "020 - " + h.GetQuantityText(in) + " -@3";
    const std::string label = h.GetLabel(line);
    EXPECT_EQ(label, in.GetLabel());
    const TXeloRunPhysicalQuantity out = h.ParseQuantity(label, h.GetStrValue(line));
    SCOPED_TRACE(line);
    EXPECT_EQ(out.GetLabel(), in.GetLabel());
    EXPECT_DOUBLE_EQ(out.GetValue(), in.GetValue());
    EXPECT_DOUBLE_EQ(out.GetDemand(), in.GetDemand());
    EXPECT_DOUBLE_EQ(out.GetError(), in.GetError());
    EXPECT_EQ(out.GetUnit(), in.GetUnit());
    // A description of "n/a" is not written, so there is nothing to read back. Any other returns
    // with the blank that stood behind its ';', for example " sensor".
    if (in.GetDescription() == "n/a")
      EXPECT_EQ(out.GetDescription(), "n/a");
    else
      EXPECT_EQ(out.GetDescription(), " " + in.GetDescription());
  }

  // "0.5 T; SP: 0.5" has four tokens, and so has "3.25 +- 0.05 K", so the count alone cannot tell
  // a demand from an error; the marks "SP:" and "+-" do. The description behind them is not
  // counted.
  const auto pq = h.ParseQuantity("Sample Magnetic Field", "0.5 T; SP: 0.5; coil A");
  EXPECT_EQ(pq.GetValue(), 0.5);
  EXPECT_EQ(pq.GetUnit(), "T");
  EXPECT_EQ(pq.GetDemand(), 0.5);
  EXPECT_EQ(pq.GetError(), MRH_UNDEFINED);
  EXPECT_EQ(pq.GetDescription(), " coil A");

  // Token counts outside 2, 4 and 6 set nothing but the label.
  const auto odd = h.ParseQuantity("X", "1 2 3");
  EXPECT_EQ(odd.GetLabel(), "X");
  EXPECT_EQ(odd.GetValue(), MRH_UNDEFINED);
  EXPECT_EQ(odd.GetUnit(), "n/a");
  const auto empty = h.ParseQuantity("X", "");
  EXPECT_EQ(empty.GetValue(), MRH_UNDEFINED);
  const auto semi = h.ParseQuantity("X", ";");
  EXPECT_EQ(semi.GetValue(), MRH_UNDEFINED);
}

TEST(XeloRunHeaderParse, LabelValueAndType)
{
  Header h(true);
  // The label runs from behind " - " to the first ':', the value from two characters after that
  // ':' to " -@", and the type is the number behind "-@". In "Ratio a:b: 3" the value therefore
  // starts behind the "b" and is ": 3".
  EXPECT_EQ(h.GetLabel("008 - Run Number: 2047 -@1"), "Run Number");
  EXPECT_EQ(h.GetStrValue("008 - Run Number: 2047 -@1"), "2047");
  EXPECT_EQ(h.GetType("008 - Run Number: 2047 -@1"), "Int_t");
  EXPECT_EQ(h.GetStrValue("008 - Run Number: -1 -@1"), "-1");
  EXPECT_EQ(h.GetStrValue("036 - Empty List:  -@5"), "");
  EXPECT_EQ(h.GetLabel("020 -  -@3"), "n/a");
  // A ':' directly behind the dash gives an empty label, which differs from the "n/a" answered for
  // a line where no label can be found.
  EXPECT_EQ(h.GetLabel("008 -: x -@1"), "");
  // A name with ':' is cut at the first ':'.
  EXPECT_EQ(h.GetLabel("040 - Ratio a:b: 3 -@1"), "Ratio a");
  EXPECT_EQ(h.GetStrValue("040 - Ratio a:b: 3 -@1"), ": 3");

  const char* names[7] = {"TString",       "Int_t",      "Double_t",     "TXeloRunPhysicalQuantity",
                          "TStringVector", "TIntVector", "TDoubleVector"};
  // These numbers are stored in the folder lines, so the order of the names is part of the file
  // form: exchanging two would make existing lines read as another type.
  for (int code = 0; code < 7; ++code)
    EXPECT_EQ(h.GetType("000 - A: b -@" + std::to_string(code)), names[code]);
  EXPECT_EQ(h.GetType("000 - A: b -@ 3 "), names[3]);

  // Errors about the type are printed also when quiet; warnings are not.
  testing::internal::CaptureStderr();
  // 9 is a number without a type, while "x" and "-1" are not accepted as numbers, hence two
  // different messages. The three calls after them lack the "-@", the " - " or the ':' and give
  // warnings, which the quiet header holds back.
  EXPECT_EQ(h.GetType("005 - Main Proposer: n/a -@9"), "n/a");
  EXPECT_EQ(h.GetType("005 - Main Proposer: n/a -@x"), "n/a");
  EXPECT_EQ(h.GetType("005 - Main Proposer: n/a -@-1"), "n/a");
  EXPECT_EQ(h.GetType("005 - Main Proposer: n/a"), "n/a");
  EXPECT_EQ(h.GetLabel("no dash here"), "n/a");
  EXPECT_EQ(h.GetStrValue("no colon here -@0"), "n/a");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\n>> TXeloRunHeader::GetType(): **ERROR** found unsupport type encoded with: 9.\n"
            "\n>> TXeloRunHeader::GetType(): **ERROR** typeStr=x is not supported.\n"
            "\n>> TXeloRunHeader::GetType(): **ERROR** typeStr=-1 is not supported.\n");

  Header loud(false);
  testing::internal::CaptureStderr();
  loud.GetType("005 - Main Proposer: n/a");
  loud.GetLabel("no dash here");
  loud.GetStrValue("no colon here -@0");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\n>> TXeloRunHeader::GetType(): **WARNING** str=005 - Main Proposer: n/a seems to be"
            " an invalid XeloROOT run header string.\n>>   Will omit it.\n"
            "\n>> TXeloRunHeader::GetLabel(): **WARNING** str='no dash here', seems not correctly"
            " encoded.\n>>   Will omit it.\n"
            "\n>> TXeloRunHeader::GetStrValue(): **WARNING** str='no colon here -@0', seems not"
            " correctly encoded.\n>>   Will omit it.\n");
}

TEST(XeloRunHeaderParse, PathHelpers)
{
  Header h(true);
  std::string path, name;
  // The cut is at the last '/', so the name has no slash while the path may have several. "Plain"
  // gives an empty path, the case that FillFolder() refuses.
  h.SplitPathName("DetectorInfo/Detector001/Name", path, name);
  EXPECT_EQ(path, "DetectorInfo/Detector001");
  EXPECT_EQ(name, "Name");
  h.SplitPathName("Plain", path, name);
  EXPECT_EQ(path, "");
  EXPECT_EQ(name, "Plain");

  std::string s = "RunInfo/Run Number";
  // GetFirst() reads without changing the text, and RemoveFirst() cuts that part off together with
  // its '/'. When no '/' is left, the first gives the whole text and the second answers false and
  // changes nothing, so a walk along a path can end there.
  EXPECT_EQ(h.GetFirst(s, '/'), "RunInfo");
  EXPECT_TRUE(h.RemoveFirst(s, '/'));
  EXPECT_EQ(s, "Run Number");
  EXPECT_EQ(h.GetFirst(s, '/'), "Run Number");
  EXPECT_FALSE(h.RemoveFirst(s, '/'));
  EXPECT_EQ(s, "Run Number");
}

// ---------------------------------------------------------------------------
// Dump

TEST(XeloRunHeaderDump, DefaultHeaderDumpsExactly)
{
  TXeloRunHeader h("run2047.root", true);
  testing::internal::CaptureStdout();
  h.DumpHeader();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), ExpectedDefaultDump("run2047.root"));
}

TEST(XeloRunHeaderDump, DirectoryLineRepeatsWhenTheDirectoryChangesBack)
{
  TXeloRunHeader h(true);
  h.Set("RunInfo/Run Number", 2047);
  h.Set("RunInfo/Extra", std::string("late"));
  h.Set("RunInfo/Bad Quantity", TXeloRunPhysicalQuantity("Bad Quantity", 1.0, "n/a"));
  testing::internal::CaptureStdout();
  h.DumpHeader();
  const auto lines = SplitLines(testing::internal::GetCapturedStdout());
  // Four lines of the top block, 34 defaults, five directory lines, "RunInfo" once more and the
  // two new entries make 46. The repeat comes because a directory line is printed when the
  // directory differs from that of the entry before, and the last default is in BeamlineInfo.
  ASSERT_EQ(lines.size(), 4u + 34u + 5u + 1u + 2u);
  // Entry 008 stands behind the four lines of the block, the directory line and eight entries: 4 +
  // 1 + 8 = 13.
  EXPECT_EQ(lines[4 + 9], "  008 - Run Number: 2047 -@1");
  EXPECT_EQ(lines[lines.size() - 3], "RunInfo");
  EXPECT_EQ(lines[lines.size() - 2], "  034 - Extra: late -@0");
  EXPECT_EQ(lines.back(), "  035 -  -@3");
}

TEST(XeloRunHeaderDump, DrawHeaderDescribesTheCanvas)
{
  TXeloRunHeader h(true);
  testing::internal::CaptureStdout();
  h.DrawHeader();
  const std::string out = testing::internal::GetCapturedStdout();
  // The description goes to stdout. Just the quoted title and the size are looked for, so the
  // words around them may change without failing the test.
  EXPECT_NE(out.find("\"XeloRoot RunHeader\""), std::string::npos);
  EXPECT_NE(out.find("699 x 527"), std::string::npos);
}
