// Folder form of the XeloRoot run header: filling, updating and extracting.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "TXeloRunHeader.h"
#include "rootio/TCollection.h"
#include "rootio/TFolder.h"

using rootio::TFolder;
using rootio::TObjArray;
using rootio::TObjString;

namespace
{

// Names of arrays and texts of lines of one array, in slot order.
std::vector<std::string> Content(const rootio::TCollection* coll)
{
  std::vector<std::string> out;
  for (const auto& obj : *coll) {
    // A slot without an object comes up as a null entry, so this test has to stand before
    // ClassName() is called. Writing "<empty>" keeps the index in the result equal to the slot
    // number.
    if (!obj)
      out.push_back("<empty>");
    else if (std::string(obj->ClassName()) == "TObjArray")
      out.push_back("[" + obj->GetName() + "]");
    else
      out.push_back(obj->GetName());
  }
  return out;
}

// The path may have several components: "DetectorInfo/Detector001" reaches the inner array. The
// result is null when nothing is found or when the object is a line and not an array. Content()
// dereferences its argument at once, so it needs a path that the fill has made.
TObjArray* Array(TFolder& folder, const std::string& path)
{
  return dynamic_cast<TObjArray*>(folder.FindObject(path));
}

// Every entry of a header as "path|type|line body" (the line without its
// number, so headers whose creation order differs compare equal).
std::vector<std::string> Entries(const TXeloRunHeader& h)
{
  std::vector<std::string> out;
  const auto& order = h.GetPathNameOrder();
  for (unsigned int i = 0; i < order.size(); ++i) {
    const std::string line = h.GetHeaderLine(i);
    // The body starts at the first " - ", so run number 2047 gives "RunInfo/Run Number|Int_t| -
    // Run Number: 2047 -@1". The path goes in front because the line shows neither the directory
    // nor, for a quantity, the name used in the path.
    out.push_back(order[i] + "|" + h.GetTypeOfPath(order[i]) + "|" + line.substr(line.find(" - ")));
  }
  std::sort(out.begin(), out.end());
  return out;
}

void AddArrayWithLines(TFolder& folder, const std::string& name, const std::vector<std::string>& lines)
{
  // The array is filled first and moved last: after the move this pointer is null and the folder
  // holds the array. Texts are stored as given, so a test can place lines that FillFolder() would
  // not write, such as one with an unknown type number.
  auto array = std::make_unique<TObjArray>();
  array->SetName(name);
  for (const auto& l : lines)
    array->AddLast(std::make_unique<TObjString>(l));
  folder.Add(std::move(array));
}

} // namespace

TEST(XeloFolder, DefaultHeaderGivesTheFiveTopArraysAndNumberedLines)
{
  // The number of a line is the entry's position in the whole header and runs on from array to
  // array: 000 to 024 in RunInfo, 025 to 030 in Detector001, then 031, 032 and 033 in the last
  // three. That is 25 + 6 + 3 = 34 default entries.
  TXeloRunHeader h(true);
  h.Set("RunInfo/Run Number", 2047);
  TFolder folder("RunHeader", "XeloRoot Run Header Info");
  ASSERT_TRUE(h.FillFolder(&folder));
  EXPECT_TRUE(folder.IsOwner());

  EXPECT_EQ(Content(folder.GetListOfFolders()),
            (std::vector<std::string>{"[RunInfo]", "[DetectorInfo]", "[SampleEnvironmentInfo]",
                                      "[MagneticFieldEnvironmentInfo]", "[BeamlineInfo]"}));
  const auto runInfo = Content(Array(folder, "RunInfo"));
  ASSERT_EQ(runInfo.size(), 25u);
  // Just the first 14 characters, "000 - Version:", are compared, because the value holds the git
  // hash of the build and changes with it.
  EXPECT_EQ(runInfo[0].substr(0, 14), "000 - Version:");
  EXPECT_EQ(runInfo[8], "008 - Run Number: 2047 -@1");
  EXPECT_EQ(runInfo[20], "020 - Sample Temperature: 0 K -@3");
  EXPECT_EQ(runInfo[24], "024 - RedGreen Offsets: 0 -@5");
  EXPECT_EQ(Content(Array(folder, "DetectorInfo")), std::vector<std::string>{"[Detector001]"});
  EXPECT_EQ(Content(Array(folder, "DetectorInfo/Detector001")),
            (std::vector<std::string>{"025 - Name: n/a -@0", "026 - Histo Number: 0 -@1", "027 - Histo Length: 0 -@1",
                                      "028 - Time Zero Bin: 0.000000 -@2", "029 - First Good Bin: 0 -@1",
                                      "030 - Last Good Bin: 0 -@1"}));
  EXPECT_EQ(Content(Array(folder, "SampleEnvironmentInfo")), std::vector<std::string>{"031 - Cryo: n/a -@0"});
  EXPECT_EQ(Content(Array(folder, "MagneticFieldEnvironmentInfo")),
            std::vector<std::string>{"032 - Magnet Name: n/a -@0"});
  EXPECT_EQ(Content(Array(folder, "BeamlineInfo")), std::vector<std::string>{"033 - Name: n/a -@0"});
}

TEST(XeloFolder, SubArraysComeBeforeLinesAndNewDetectorsAppend)
{
  TXeloRunHeader h(true);
  // The 34 defaults are numbered 0 to 33, so these three calls make the entries 34, 35 and 36. The
  // number follows the order of creation and the slot does not: "Comment" stands behind both
  // detector arrays.
  h.Set("DetectorInfo/Detector002/Name", std::string("right"));
  h.Set("DetectorInfo/Comment", std::string("two detectors"));
  h.Set("RunInfo/Sub/Deep/Value", 3);
  TFolder folder("RunHeader", "");
  ASSERT_TRUE(h.FillFolder(&folder));
  EXPECT_EQ(Content(Array(folder, "DetectorInfo")),
            (std::vector<std::string>{"[Detector001]", "[Detector002]", "035 - Comment: two detectors -@0"}));
  EXPECT_EQ(Content(Array(folder, "DetectorInfo/Detector002")), std::vector<std::string>{"034 - Name: right -@0"});
  const auto runInfo = Content(Array(folder, "RunInfo"));
  // 25 default lines and one sub-array make 26 slots. "Sub" was set last but takes slot 0 and
  // moves the version line to slot 1, so here a slot is no longer equal to the entry number.
  ASSERT_EQ(runInfo.size(), 26u);
  EXPECT_EQ(runInfo[0], "[Sub]");
  EXPECT_EQ(Content(Array(folder, "RunInfo/Sub/Deep")), std::vector<std::string>{"036 - Value: 3 -@1"});
}

TEST(XeloFolder, FillingTwiceUpdatesTheLines)
{
  TXeloRunHeader h(true);
  TFolder folder("RunHeader", "");
  // The first fill places the defaults; the second has to find the line of each entry and change
  // it where it stands. Appending would show as more than 5 arrays, 25 lines in RunInfo or 6 in
  // Detector001.
  ASSERT_TRUE(h.FillFolder(&folder));
  h.Set("RunInfo/Run Number", 2047);
  h.Set("RunInfo/Sample Temperature", TXeloRunPhysicalQuantity("Sample Temperature", 3.2, 3.2, 0.05, "K"));
  h.Set("DetectorInfo/Detector001/Time Zero Bin", 0.25);
  h.Set("RunInfo/RedGreen Offsets", TIntVector{0, 20});
  h.Set("RunInfo/Run Title", std::string("second: fill"));
  ASSERT_TRUE(h.FillFolder(&folder));

  EXPECT_EQ(folder.GetListOfFolders()->GetSize(), 5u);
  const auto runInfo = Content(Array(folder, "RunInfo"));
  ASSERT_EQ(runInfo.size(), 25u);
  EXPECT_EQ(runInfo[7], "007 - Run Title: second: fill -@0");
  EXPECT_EQ(runInfo[8], "008 - Run Number: 2047 -@1");
  // The error 0.05 needs two decimals and sets them for the value as well, so 3.2 is written as
  // 3.20. The demand value behind "SP:" has decimals of its own and stays 3.2.
  EXPECT_EQ(runInfo[20], "020 - Sample Temperature: 3.20 +- 0.05 K; SP: 3.2 -@3");
  EXPECT_EQ(runInfo[24], "024 - RedGreen Offsets: 0; 20 -@5");
  const auto det = Content(Array(folder, "DetectorInfo/Detector001"));
  ASSERT_EQ(det.size(), 6u);
  EXPECT_EQ(det[3], "028 - Time Zero Bin: 0.250000 -@2");

  // A quantity that loses its text, and gets it back, keeps one line.
  h.Set("RunInfo/Sample Temperature", TXeloRunPhysicalQuantity("Sample Temperature", 1.0, "n/a"));
  ASSERT_TRUE(h.FillFolder(&folder));
  // Without a unit the quantity has an empty text, so the line keeps just its number and type
  // code. The next fill cannot recognise it by its label; a search by label alone would miss it
  // and add a 26th line.
  EXPECT_EQ(Content(Array(folder, "RunInfo"))[20], "020 -  -@3");
  h.Set("RunInfo/Sample Temperature", TXeloRunPhysicalQuantity("Sample Temperature", 4.5, "K"));
  ASSERT_TRUE(h.FillFolder(&folder));
  const auto again = Content(Array(folder, "RunInfo"));
  ASSERT_EQ(again.size(), 25u);
  EXPECT_EQ(again[20], "020 - Sample Temperature: 4.5 K -@3");
}

TEST(XeloFolder, FillFolderErrors)
{
  TXeloRunHeader h(true);
  testing::internal::CaptureStderr();
  // The header is quiet, made with true, yet the message is printed: the flag does not hold back
  // this error. A capture must be read before the next one starts, since GoogleTest allows one per
  // stream at a time.
  EXPECT_FALSE(h.FillFolder(nullptr));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\n>> TXeloRunHeader::FillFolder(): **ERROR** folder == 0!!\n");

  // A path without '/' names no array to put the line in. It is entry 34, behind the defaults, so
  // the fill has already placed those when it stops; a false result does not mean an unchanged
  // folder.
  h.Set("NoSlash", 1);
  TFolder folder("RunHeader", "");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(h.FillFolder(&folder));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\n>> TXeloRunHeader::FillFolder(): **ERROR** somethig is wrong with the path=NoSlash !!\n");
  // What was placed before stays.
  EXPECT_EQ(Content(Array(folder, "BeamlineInfo")), std::vector<std::string>{"033 - Name: n/a -@0"});

  // A component that exists as a line, not as an array, cannot hold lines.
  TXeloRunHeader g(true);
  TFolder odd("RunHeader", "");
  odd.Add(std::make_unique<TObjString>("RunInfo"));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(g.FillFolder(&odd));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("couldn't create header structure!!"), std::string::npos);
}

TEST(XeloFolder, FillAndExtractGiveBackEveryEntry)
{
  TXeloRunHeader h(true);
  h.Set("RunInfo/Run Number", 2047);
  h.Set("RunInfo/Run Title", std::string("LaBaCuO, ZF, T=5K"));
  h.Set("RunInfo/Sample Temperature",
        TXeloRunPhysicalQuantity("Sample Temperature", 5.0, 5.02, 0.05, "K", "cold finger"));
  h.Set("RunInfo/Sample Magnetic Field", TXeloRunPhysicalQuantity("Sample Magnetic Field", 0.5, 0.4987, "T"));
  h.Set("RunInfo/Muon Beam Momentum",
        TXeloRunPhysicalQuantity("Muon Beam Momentum", MRH_UNDEFINED, 28.1, 0.5, "MeV/c"));
  h.Set("RunInfo/RedGreen Offsets", TIntVector{0, 20});
  h.Set("RunInfo/Ring Anodes", TDoubleVector{1.5, 2.25, -0.125});
  h.Set("RunInfo/Tags", TStringVector{"low T", "ZF"});
  h.Set("DetectorInfo/Detector001/Time Zero Bin", 1234.5678126);
  h.Set("DetectorInfo/Detector002/Name", std::string("right"));
  h.Set("DetectorInfo/Detector002/Time Zero Bin", -0.5);

  TFolder folder("RunHeader", "");
  ASSERT_TRUE(h.FillFolder(&folder));

  // This header also begins with the 34 defaults. ExtractAll() drops them, so what is compared
  // below comes from the folder and not from the constructor.
  TXeloRunHeader back("copy.root", true);
  ASSERT_TRUE(back.ExtractAll(&folder));
  // Texts and integers come back exactly, reals to six decimals, and a
  // quantity's description with the blank that followed its ';'.
  TXeloRunHeader expected(h);
  expected.Set("RunInfo/Sample Temperature",
               TXeloRunPhysicalQuantity("Sample Temperature", 5.0, 5.02, 0.05, "K", " cold finger"));
  // The copy still holds 1234.5678126 for the time zero bin and the entry read back holds
  // 1234.567813. The comparison works on line texts, and both print as 1234.567813.
  EXPECT_EQ(Entries(back), Entries(expected));
  EXPECT_EQ(back.GetPathNameOrder().size(), h.GetPathNameOrder().size());

  bool ok = false;
  int runNo = 0;
  back.Get("RunInfo/Run Number", runNo, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(runNo, 2047);
  std::string title;
  back.Get("RunInfo/Run Title", title, ok);
  EXPECT_EQ(title, "LaBaCuO, ZF, T=5K");
  TXeloRunPhysicalQuantity pq;
  back.Get("RunInfo/Sample Temperature", pq, ok);
  EXPECT_TRUE(ok);
  EXPECT_DOUBLE_EQ(pq.GetDemand(), 5.0);
  EXPECT_DOUBLE_EQ(pq.GetValue(), 5.02);
  EXPECT_DOUBLE_EQ(pq.GetError(), 0.05);
  EXPECT_EQ(pq.GetUnit(), "K");
  EXPECT_EQ(pq.GetDescription(), " cold finger");
  TDoubleVector anodes;
  back.Get("RunInfo/Ring Anodes", anodes, ok);
  EXPECT_EQ(anodes, (TDoubleVector{1.5, 2.25, -0.125}));
  TStringVector tags;
  back.Get("RunInfo/Tags", tags, ok);
  EXPECT_EQ(tags, (TStringVector{"low T", "ZF"}));
  double t0 = 0.0;
  back.Get("DetectorInfo/Detector001/Time Zero Bin", t0, ok);
  EXPECT_DOUBLE_EQ(t0, 1234.567813); // six decimals

  // The order follows the arrays: sub-arrays of an array come first.
  EXPECT_EQ(back.GetPathNameOrder()[27], "DetectorInfo/Detector001/Name");
  EXPECT_EQ(back.GetPathNameOrder()[33], "DetectorInfo/Detector002/Name");

  // A path that was not in the folder answers false, defaults included.
  TXeloRunHeader partial(true);
  TFolder small("RunHeader", "");
  AddArrayWithLines(small, "RunInfo", {"008 - Run Number: 12 -@1"});
  ASSERT_TRUE(partial.ExtractAll(&small));
  ASSERT_EQ(partial.GetPathNameOrder().size(), 1u);
  std::string version;
  partial.Get("RunInfo/Version", version, ok);
  EXPECT_FALSE(ok);
}

TEST(XeloFolder, ExtractionEdgeCases)
{
  TXeloRunHeader h(true);
  // A quantity without unit is written as an empty line and skipped on reading.
  h.Set("RunInfo/Sample Temperature", TXeloRunPhysicalQuantity("Sample Temperature", 1.0, "n/a"));
  // A name with ':' is cut at its first ':'.
  h.Set("RunInfo/Ratio a:b", 3);
  // A quantity's label, not the path's name, names the entry read back.
  h.Set("RunInfo/Field", TXeloRunPhysicalQuantity("B ext", 12.5, "G"));
  // An empty list is written as "Empty List:  -@5". Its value text is empty but label and type
  // number are there, so it comes back as a known entry without elements, unlike the quantity
  // without unit.
  h.Set("RunInfo/Empty List", TIntVector{});
  TFolder folder("RunHeader", "");
  ASSERT_TRUE(h.FillFolder(&folder));

  TXeloRunHeader quiet(true);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(quiet.ExtractAll(&folder));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(quiet.GetTypeOfPath("RunInfo/Sample Temperature"), "undef");
  EXPECT_EQ(quiet.GetTypeOfPath("RunInfo/Ratio a"), "Int_t");
  EXPECT_EQ(quiet.GetTypeOfPath("RunInfo/Field"), "undef");
  EXPECT_EQ(quiet.GetTypeOfPath("RunInfo/B ext"), "TXeloRunPhysicalQuantity");
  TIntVector empty{9};
  bool ok = false;
  quiet.Get("RunInfo/Empty List", empty, ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(empty.empty());

  TXeloRunHeader loud(false);
  testing::internal::CaptureStderr();
  // The same folder gives one warning here, for the line without a label; the cut name and the
  // empty list are taken silently.
  ASSERT_TRUE(loud.ExtractAll(&folder));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\n>> TXeloRunHeader::GetLabel(): **WARNING** str='020 -  -@3', seems not correctly"
            " encoded.\n>>   Will omit it.\n");
}

TEST(XeloFolder, HandMadeFolderLines)
{
  TFolder folder("RunHeader", "");
  AddArrayWithLines(folder, "RunInfo",
                    {"005 - Main Proposer: n/a -@9", "006 - File Name: x.root",
                     "007 - Ring Anodes: 1.500000; 2.250000 -@6", "008 - Tags:  a ; b b;;c  -@4",
                     "009 - Offsets: 3; -4 -@5", "010 - Sample Magnetic Field: 0.5 T; SP: 0.5; coil A -@3",
                     "011 - Run Number:  2 047 -@1", "012 - Energy: 1.25e2 -@2"});
  auto* runInfo = Array(folder, "RunInfo");
  // The eight lines above fill the slots 0 to 7, so placing this one at 10 leaves 8 and 9 empty.
  // The walk has to pass the null slots and still reach it, which the check of "Late" shows.
  runInfo->AddAt(std::make_unique<TObjString>("014 - Late: yes -@0"), 10); // leaves empty slots
  auto named = std::make_unique<rootio::TNamed>("stray", "not a line");
  runInfo->AddLast(std::move(named));
  // The walk ends here with the result still true. BeamlineInfo comes behind this line, so its
  // entry is not read and its type is "undef" below.
  folder.Add(std::make_unique<TObjString>("a line in the folder stops the walk"));
  AddArrayWithLines(folder, "BeamlineInfo", {"033 - Name: piE3 -@0"});

  TXeloRunHeader h(true);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(h.ExtractAll(&folder));
  // Type number 9 is an error and is printed although the header is quiet. The line of "File Name"
  // has no "-@" at all, which is a mere warning and is held back. Neither line gives an entry.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\n>> TXeloRunHeader::GetType(): **ERROR** found unsupport type encoded with: 9.\n");

  bool ok = false;
  EXPECT_EQ(h.GetTypeOfPath("RunInfo/Main Proposer"), "undef");
  EXPECT_EQ(h.GetTypeOfPath("RunInfo/File Name"), "undef");
  TDoubleVector anodes;
  h.Get("RunInfo/Ring Anodes", anodes, ok);
  EXPECT_EQ(anodes, (TDoubleVector{1.5, 2.25}));
  TStringVector tags;
  h.Get("RunInfo/Tags", tags, ok);
  // The list is cut at ';'. Blanks around an element go while the one inside "b b" stays, and the
  // empty piece between the two ';' is left out.
  EXPECT_EQ(tags, (TStringVector{"a", "b b", "c"}));
  TIntVector offsets;
  h.Get("RunInfo/Offsets", offsets, ok);
  EXPECT_EQ(offsets, (TIntVector{3, -4}));
  TXeloRunPhysicalQuantity pq;
  h.Get("RunInfo/Sample Magnetic Field", pq, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(pq.GetValue(), 0.5);
  EXPECT_EQ(pq.GetUnit(), "T");
  EXPECT_EQ(pq.GetDemand(), 0.5);
  EXPECT_EQ(pq.GetError(), MRH_UNDEFINED);
  EXPECT_EQ(pq.GetDescription(), " coil A");
  int runNo = 0;
  h.Get("RunInfo/Run Number", runNo, ok);
  EXPECT_EQ(runNo, 2047);
  double energy = 0.0;
  h.Get("RunInfo/Energy", energy, ok);
  EXPECT_EQ(energy, 125.0);
  std::string late;
  h.Get("RunInfo/Late", late, ok);
  EXPECT_EQ(late, "yes");
  EXPECT_EQ(h.GetTypeOfPath("BeamlineInfo/Name"), "undef");
  // Eight lines less the two without a known type are six, and "Late" is the seventh. The stray
  // TNamed and the empty slots add nothing.
  EXPECT_EQ(h.GetPathNameOrder().size(), 7u);

  // A folder without arrays gives an empty header; a null folder is refused.
  TFolder bare("RunHeader", "");
  EXPECT_TRUE(h.ExtractAll(&bare));
  EXPECT_TRUE(h.GetPathNameOrder().empty());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(h.ExtractAll(nullptr));
  EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
  EXPECT_FALSE(h.ExtractHeaderInformation(nullptr, "RunInfo"));
}

// Integer entries of another program's file that an Int_t cannot hold are
// not known, with a warning; they were cut to 2147483647 before.
TEST(XeloFolder, IntegersBeyondTheIntRangeAreNotKnown)
{
  TFolder folder("RunHeader", "");
  // Both limits are tried: -2147483648 is taken and -2147483649 is not. A list is refused whole: 3
  // is in range, but with 99999999999 beside it "Offsets" gets no entry. A refused number costs
  // its own entry and not the extraction, so ExtractAll() still answers true.
  AddArrayWithLines(folder, "RunInfo",
                    {"001 - Run Number: 3000045513 -@1", "002 - Offsets: 3; 99999999999 -@5",
                     "003 - Lowest: -2147483648 -@1", "004 - Below: -2147483649 -@1", "005 - Ends: 2147483647; -7 -@5",
                     "006 - Far below: -21474836480 -@1"});
  TXeloRunHeader h(true);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(h.ExtractAll(&folder));
  const std::string err = testing::internal::GetCapturedStderr();
  for (const char* text : {"'RunInfo/Run Number' holds '3000045513', beyond the range of an Int_t: it is not known.",
                           "'RunInfo/Offsets' holds '3; 99999999999', beyond the range of an Int_t",
                           "'RunInfo/Below' holds '-2147483649'", "'RunInfo/Far below' holds '-21474836480'"})
    EXPECT_NE(err.find(text), std::string::npos) << text << "\n" << err;
  for (const char* path : {"RunInfo/Run Number", "RunInfo/Offsets", "RunInfo/Below", "RunInfo/Far below"})
    EXPECT_EQ(h.GetTypeOfPath(path), "undef") << path;
  bool ok = false;
  int lowest = 0;
  h.Get("RunInfo/Lowest", lowest, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(lowest, -2147483647 - 1);
  TIntVector ends;
  h.Get("RunInfo/Ends", ends, ok);
  EXPECT_EQ(ends, (TIntVector{2147483647, -7}));
}
