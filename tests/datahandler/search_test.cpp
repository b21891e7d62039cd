// The data-file search of the three modes and the read loop of the
// fit-description mode.
#include <memory>

#include "DataHandlerTestUtil.h"
#include "PYflHandler.h"

namespace
{

// Searches for data files in the fit-description, plain and conversion modes and checks which runs
// ReadData then takes in. The search tests put small files into a temporary tree, start the search
// and look at the path found, the messages and the run block. The read loop tests call ReadData
// and look at the run list. The handler works on the blocks in the list of the PYflHandler and
// rewrites format, names and histogram numbers there, so many expectations are read from that list
// after the call. Working directory and environment are common to the whole process, so tests
// change them through scoped objects.
PYflRunBlock MakeBlock(const std::string& runName, const std::string& format, const std::string& institute = "Kxn",
                       const std::string& beamline = "KoV7")
{
  PYflRunBlock block;
  block.SetRunName(runName);
  block.SetFileFormat(format);
  block.SetInstitute(institute);
  block.SetBeamline(beamline);
  return block;
}

// A minimal x/y file that the ASCII reader accepts.
const char* const kXyText = "# x/y data\nDATA\n1 2\n3,4,0.5\n";

// Where a data file may lie, in search order.
enum Loc { kCwd = 1, kYflDir = 2, kStartup = 4, kFullPath = 8, kTree = 16 };

// Places the same file name in different sets of locations and expects the earliest location to
// win. It also checks the spelling in which format, institute and beamline are left in the block.
TEST(DataHandlerSearch, OrderOfLocationsAndBlockNormalisation)
{
  // Locations are bits, so one number can describe a whole set: 3 means present in the working
  // directory and beside the fit file.
  struct Case {
    int present;  // locations holding the file
    int expected; // location found, 0: none
  };
  const Case cases[] = {
      {0, 0},
      {kCwd, kCwd},
      {kYflDir, kYflDir},
      {kStartup, kStartup},
      {kFullPath, kFullPath},
      {kTree, kTree},
      {kCwd | kYflDir | kStartup | kFullPath | kTree, kCwd},
      {kYflDir | kStartup | kFullPath | kTree, kYflDir},
      {kStartup | kFullPath | kTree, kStartup},
      {kFullPath | kTree, kFullPath},
  };
  for (const auto& c : cases) {
    TempTree tree("order");
    const std::string name = "run0815";
    // Gives the path for one location. The last one lies below a directory of XELOFULLDATAPATH, in
    // DATA, then institute and beamline in upper case.
    auto place = [&](int loc) -> std::string {
      switch (loc) {
      case kCwd:
        return tree.Path("cwd/" + name + ".root");
      case kYflDir:
        return tree.Path("yfl/" + name + ".root");
      case kStartup:
        return tree.Path("startup/" + name + ".root");
      case kFullPath:
        return tree.Path("full2/" + name + ".root");
      case kTree:
        return tree.Path("full2/DATA/KXN/KOV7/" + name + ".root");
      default:
        return "";
      }
    };
    fs::create_directories(tree.Path("cwd"));
    for (int loc : {kCwd, kYflDir, kStartup, kFullPath, kTree}) {
      // The contents do not matter here, as the search only asks whether the file exists.
      if (c.present & loc)
        WriteText(place(loc), "x");
    }
    // The directory has to exist before it can be entered, hence its creation above even when no
    // file is placed there. Declared after tree, the object is also destroyed before it.
    ScopedCwd cwd(tree.Path("cwd"));
    // an empty entry and a missing directory in the list are passed over
    const std::string full = tree.Path("full1") + "::" + tree.Path("full2");
    ScopedEnv env("XELOFULLDATAPATH", full.c_str());

    // The fit file itself is never written. Only the directory part of its path counts, as the
    // second place to search.
    PYflHandler yfl(tree.Path("yfl/test.yfl").c_str());
    yfl.GetYflRunList()->push_back(MakeBlock(name, "XELO-ROOT", "Kxn", "KoV7"));
    // The first directory of the list does not exist and must be passed over without ending the
    // search.
    TestDataHandler h(&yfl, PStringVector{tree.Path("nodir"), tree.Path("startup")});
    PYflRunBlock& block = yfl.GetYflRunList()->at(0);

    testing::internal::CaptureStderr();
    // The second argument selects the run within the block: 0 is the RUN entry, higher numbers are
    // ADDRUN entries.
    const bool found = h.FileExistsCheck(block, 0);
    const std::string err = testing::internal::GetCapturedStderr();

    SCOPED_TRACE("present=" + std::to_string(c.present));
    EXPECT_EQ(found, c.expected != 0);
    // The format is turned to lower case even when no file is found.
    EXPECT_EQ(*block.GetFileFormat(0), "xelo-root");
    if (c.expected == 0) {
      EXPECT_EQ(h.CurrentRunPath(), "");
      EXPECT_TRUE(Has(err, ">> PRunDataHandler::FileExistsCheck(): **ERROR** Couldn't find 'run0815' in any "
                           "standard path.\n>>  standard search pathes are:\n>>  1. the local directory\n"
                           ">>  2. the data directory given in the startup XML file\n"
                           ">>  3. the directories listed in XELOFULLDATAPATH\n"
                           ">>  4. default path construct which is described in the manual"));
    } else {
      EXPECT_TRUE(err.empty()) << err;
      // A hit in the working directory gives the bare file name; the other locations give a path
      // with their directory in front.
      const std::string expectedPath = (c.expected == kCwd) ? name + ".root" : place(c.expected);
      EXPECT_EQ(h.CurrentRunPath(), expectedPath);
    }
    // the default tree is tried only when nothing was found before; it
    // leaves institute and beamline upper-cased
    const bool treeTried = (c.expected == 0 || c.expected == kTree);
    // When an earlier location succeeds the block keeps lower-case names, so Kxn becomes kxn. Code
    // that reads the block later has to cope with both spellings.
    EXPECT_EQ(*block.GetInstitute(0), treeTried ? "KXN" : "kxn");
    EXPECT_EQ(*block.GetBeamline(0), treeTried ? "KOV7" : "kov7");
    // what the run models derive from the institute does not depend on
    // where the file was found
    EXPECT_DOUBLE_EQ(PAcceleratorPeriod(*block.GetInstitute(0)), 0.01975);
  }
}

// With the variable unset there is no default tree to look into, yet institute and beamline still
// end up in upper case. The change belongs to reaching that step of the search, not to a directory
// being there.
TEST(DataHandlerSearch, DefaultTreeUpperCasesWithoutFullDataPath)
{
  TempTree tree("notree");
  ScopedEnv env("XELOFULLDATAPATH", nullptr);
  PYflHandler yfl(tree.Path("test.yfl").c_str());
  yfl.GetYflRunList()->push_back(MakeBlock("nothere", "mud", "triumf", "m20"));
  TestDataHandler h(&yfl);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(h.FileExistsCheck(yfl.GetYflRunList()->at(0), 0));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(*yfl.GetYflRunList()->at(0).GetInstitute(0), "TRIUMF");
  EXPECT_EQ(*yfl.GetYflRunList()->at(0).GetBeamline(0), "M20");
  EXPECT_EQ(*yfl.GetYflRunList()->at(0).GetFileFormat(0), "mud");
}

// TestFileName takes a name and an extension and tries spellings of both in a fixed order. The
// test depends on a file system that tells upper from lower case.
TEST(DataHandlerSearch, CaseVariantsOfNameAndExtension)
{
  // candidates in order; duplicates of earlier ones left out
  const char* const order[] = {"RUN0815.Root.root", "RUN0815.Root.ROOT", "RUN0815.ROOT.ROOT", "run0815.root.root",
                               "RUN0815.Root",      "RUN0815.root",      "RUN0815.ROOT",      "run0815.root"};
  TempTree tree("variants");
  ScopedCwd cwd(tree.Path());
  TestDataHandler h;
  std::string name = "RUN0815.Root";
  // The name is input and output at once: it is replaced by the spelling found, or emptied if none
  // exists. It therefore has to be set again before each call.
  h.TestFileName(name, "root");
  EXPECT_EQ(name, "");
  // each file created makes an earlier candidate exist: it must win
  for (int i = 7; i >= 0; --i) {
    // Files are created from the last candidate to the first. At i = 5 candidates 5, 6 and 7 exist
    // and RUN0815.root has to win over the two after it.
    tree.Touch(order[i]);
    name = "RUN0815.Root";
    h.TestFileName(name, "root");
    EXPECT_EQ(name, order[i]);
  }
  // a name not ending with the extension gets no name-only variants
  tree.Touch("abc");
  name = "abc";
  // The file abc exists but must not be taken: the name lacks the extension bin, so only spellings
  // with the extension added count.
  h.TestFileName(name, "bin");
  EXPECT_EQ(name, "");
  tree.Touch("ABC.BIN");
  name = "abc";
  h.TestFileName(name, "bin");
  // Name and extension are changed to upper case together, so abc with bin also finds ABC.BIN.
  EXPECT_EQ(name, "ABC.BIN");
}

// The format tag decides which extension is looked for, and the tag may be written in any case.
// One file is created per row, so a wrong extension finds nothing.
TEST(DataHandlerSearch, ExtensionByFormatTag)
{
  // For qht the extension depends on the beamline: KOV7 leads to qzar and GPS to gps. The other
  // rows use x as beamline, which plays no part in their extension.
  struct Case {
    const char* format;
    const char* beamline;
    const char* file;
    const char* beamlineAfter;
  };
  const Case cases[] = {
      {"ROOT-NPP", "x", "r.root", "x"},  {"root-ppc", "x", "r.root", "x"}, {"NeXus", "x", "r.NXS", "x"},
      {"kxn-bin", "x", "r.bin", "x"},    {"KXN-RQV", "x", "r.rqv", "x"},   {"mud", "x", "r.msr", "x"},
      {"qht", "KOV7", "r.qzar", "kov7"}, {"QHT", "GPS", "r.gps", "gps"},   {"rqv-ascii", "x", "r.rqva", "x"},
      {"ascii", "x", "r.dat", "x"},      {"DB", "x", "r.db", "x"},         {"dat", "x", "r.dat", "x"},
  };
  for (const auto& c : cases) {
    TempTree tree("ext");
    tree.Touch(c.file);
    PYflHandler yfl(tree.Path("t.yfl").c_str());
    yfl.GetYflRunList()->push_back(MakeBlock("r", c.format, "kxn", c.beamline));
    TestDataHandler h(&yfl);
    EXPECT_TRUE(h.FileExistsCheck(yfl.GetYflRunList()->at(0), 0)) << c.format;
    // The hit lies in the directory of the fit file, since no data directories are handed over
    // here.
    EXPECT_EQ(h.CurrentRunPath(), tree.Path(c.file));
    EXPECT_EQ(*yfl.GetYflRunList()->at(0).GetBeamline(0), c.beamlineAfter);
  }
}

// Covers two refusals that come before any search: a format outside the known list, and a block
// without a beamline.
TEST(DataHandlerSearch, UnsupportedFormatAndMissingEntries)
{
  TempTree tree("unsupported");
  PYflHandler yfl(tree.Path("t.yfl").c_str());
  yfl.GetYflRunList()->push_back(MakeBlock("r", "txt"));
  // Institute and format are set but no beamline, so this is the first entry the check finds
  // missing.
  PYflRunBlock noBeamline;
  noBeamline.SetRunName("r");
  noBeamline.SetFileFormat("ascii");
  noBeamline.SetInstitute("kxn");
  yfl.GetYflRunList()->push_back(noBeamline);
  TestDataHandler h(&yfl);

  testing::internal::CaptureStderr();
  EXPECT_FALSE(h.FileExistsCheck(yfl.GetYflRunList()->at(0), 0));
  std::string err = testing::internal::GetCapturedStderr();
  // An unsupported format stays in upper case in the block, whereas supported ones end in lower
  // case.
  EXPECT_EQ(*yfl.GetYflRunList()->at(0).GetFileFormat(0), "TXT");
  EXPECT_TRUE(Has(err, "\n>> PRunDataHandler::FileExistsCheck: **ERROR** File Format 'TXT' unsupported.\n"
                       ">>   support file formats are:\n"
                       ">>   ROOT-NPP   -> root not post pileup corrected for zgo\n"));
  EXPECT_TRUE(Has(err, ">>   RQV-ASCII  -> kxn rqv ascii file format\n"));
  EXPECT_TRUE(Has(err, ">>   DB         -> triumf db file \"format\"\n"
                       ">>   DAT        -> csv like file \"format\" as exported by yfl2data.\n"));

  testing::internal::CaptureStderr();
  EXPECT_FALSE(h.FileExistsCheck(yfl.GetYflRunList()->at(1), 0));
  err = testing::internal::GetCapturedStderr();
  // The whole text is compared, so nothing else may be reported, and the current path has to stay
  // empty.
  EXPECT_EQ(err, "\n>> PRunDataHandler::FileExistsCheck: **ERROR** Couldn't obtain beamline data.\n");
  EXPECT_EQ(h.CurrentRunPath(), "");
}

// In plain mode the constructor already searches, so the path can be read without calling
// ReadData. The data directories come first, then XELOFULLDATAPATH.
TEST(DataHandlerSearch, PlainModeSearch)
{
  TempTree tree("plain");
  tree.Touch("d2/run.bin");
  tree.Touch("full/run.bin");
  const std::string full = tree.Path("full");
  ScopedEnv env("XELOFULLDATAPATH", full.c_str());
  {
    // found in the second data directory before any XELOFULLDATAPATH entry
    TestDataHandler h("run.bin", "kxnbin", PStringVector{tree.Path("d1"), tree.Path("d2")});
    EXPECT_EQ(h.CurrentRunPath(), tree.Path("d2") + "/run.bin");
  }
  {
    TestDataHandler h("run.bin", "kxnbin");
    EXPECT_EQ(h.CurrentRunPath(), full + "/run.bin");
  }
  {
    testing::internal::CaptureStderr();
    // The capture has to start before this line, because the search runs during construction.
    TestDataHandler h("none.bin", "kxnbin");
    // After a failed search ReadData adds its own error line and leaves the data marked as not
    // available.
    h.ReadData();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(h.IsAllDataAvailable());
    EXPECT_TRUE(Has(err, "Couldn't find 'none.bin' in any standard path.\n"));
    EXPECT_TRUE(Has(err, ">>  3. the directories listed in XELOFULLDATAPATH\n"
                         ">> PRunDataHandler::ReadData(): **ERROR** Couldn't read files.\n"));
    // The list of searched places ends at three: the default tree needs institute and beamline,
    // which plain mode does not have.
    EXPECT_FALSE(Has(err, ">>  4."));
  }
}

// In conversion mode the first argument of FileExistsCheck chooses the source of the name: true
// takes an entry of the file list, false fills the input template with a run number and the year.
TEST(DataHandlerSearch, ConversionModeSearch)
{
  TempTree tree("conv");
  tree.Touch("data/2012_run0042.bin");
  ScopedEnv env("XELOFULLDATAPATH", nullptr);
  PConvallInfo info;
  info.inFileName = {"2012_run0042.bin"};
  // The two lists differ in length, one file name against two run numbers, so index 1 is valid for
  // one kind of search and out of range for the other.
  info.runNumbers = {42, 43};
  info.yearString = "2012";
  info.inTemplate = "[yyyy]_run[rrrr].bin";
  TestDataHandler h(&info, PStringVector{tree.Path("data")});

  testing::internal::CaptureStderr();
  EXPECT_FALSE(h.FileExistsCheck(false, 0)); // no output template
  // The file list has one entry, so index 1 is already past its end.
  EXPECT_FALSE(h.FileExistsCheck(true, 1));
  // Index 2 is past the two run numbers. The message is about the index although the output
  // template is still missing, so the range is checked first.
  EXPECT_FALSE(h.FileExistsCheck(false, 2));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Has(err, ">> PRunDataHandler::FileExistsCheck(): **ERROR** when using run lists, input/output "
                       "templates are needed as well.\n"));
  EXPECT_TRUE(Has(err, ">> PRunDataHandler::FileExistsCheck(): **ERROR** idx=1 out of range. "
                       "(inFileName.size()==1)\n"));
  EXPECT_TRUE(Has(err, ">> PRunDataHandler::FileExistsCheck(): **ERROR** idx=2 out of range. "
                       "(inFileName.size()==2)\n"));
  EXPECT_EQ(h.CurrentRunPath(), "");

  // The handler keeps looking at info, so a change made after its construction takes effect at the
  // next call.
  info.outTemplate = "[rrrr].msr";
  // Run 42 with year 2012 fills the template to 2012_run0042.bin; the number is padded with zeros
  // to the four places of [rrrr].
  EXPECT_TRUE(h.FileExistsCheck(false, 0));
  EXPECT_EQ(h.CurrentRunPath(), tree.Path("data") + "/2012_run0042.bin");
  EXPECT_TRUE(h.FileExistsCheck(true, 0));
  EXPECT_EQ(h.CurrentRunPath(), tree.Path("data") + "/2012_run0042.bin");

  testing::internal::CaptureStderr();
  EXPECT_FALSE(h.FileExistsCheck(false, 1)); // 2012_run0043.bin does not exist
  // Three characters fit neither year form, so the call fails even for run 42, which was found
  // just before.
  info.yearString = "12x";
  EXPECT_FALSE(h.FileExistsCheck(false, 0));
  err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Has(err, "Couldn't find '2012_run0043.bin' in any standard path."));
  EXPECT_TRUE(Has(err, "year needs to be of the format\n>>    'yy' or 'yyyy', found 12x\n"));
  EXPECT_EQ(h.CurrentRunPath(), tree.Path("data") + "/2012_run0042.bin"); // a failed search changes nothing
}

//----------------------------------------------------------------------------
// Read loop of the fit-description mode
//----------------------------------------------------------------------------

TEST(DataHandlerReadLoop, ZgoHistogramNumberFixes)
{
  // Under root-ppc numbers below 20 go up by 20, so 1 becomes 21; under root-npp numbers above 20
  // go down by 20, so 28 becomes 8. The number 20 stays in both. From the year in the name, zgo12
  // switches to xelo-root while zgo09 keeps its format.
  struct Case {
    std::vector<std::string> runNames; // one block per name
    const char* format;                // of every block
    PIntVector forward, backward;
    PIntVector forwardAfter, backwardAfter; // of the last block
    const char* formatAfter;                // of the last block
  };
  const Case cases[] = {
      {{"zgo09_his_0815"}, "root-ppc", {1, 20}, {21}, {21, 20}, {21}, "root-ppc"},
      {{"zgo12_his_0815"}, "root-ppc", {1, 20}, {21}, {21, 20}, {21}, "xelo-root"},
      {{"zgo09_his_0815"}, "ROOT-NPP", {21, 5, 20}, {28}, {1, 5, 20}, {8}, "root-npp"},
      {{"zgo13_his_0001", "run_0002"}, "root-npp", {21}, {22}, {1}, {2}, "xelo-root"},
      {{"run_0003"}, "root-npp", {21}, {22}, {1}, {2}, "root-npp"},
      {{"zgo13_his_0004"}, "xelo-root", {21}, {3}, {21}, {3}, "xelo-root"},
  };
  for (const auto& c : cases) {
    TempTree tree("zgo");
    PYflHandler yfl(tree.Path("t.yfl").c_str());
    // Two names in a row make two blocks. In that row run_0002 carries no year, yet it ends as
    // xelo-root after zgo13_his_0001, while run_0003 alone stays root-npp.
    for (const auto& name : c.runNames) {
      tree.Touch(name + ".root");
      PYflRunBlock block = MakeBlock(name, c.format);
      for (int no : c.forward)
        block.SetForwardHistoNo(no);
      for (int no : c.backward)
        block.SetBackwardHistoNo(no);
      // The list stores a copy, so the histogram numbers have to be set before this line.
      yfl.GetYflRunList()->push_back(block);
    }
    TestDataHandler h(&yfl);
    testing::internal::CaptureStderr();
    h.ReadData(); // the dummy files are no ROOT files: the reader fails
    testing::internal::GetCapturedStderr();
    // Reaching the last block also shows that a file which is found but cannot be read does not
    // end the loop.
    const PYflRunBlock& last = yfl.GetYflRunList()->back();
    SCOPED_TRACE(c.runNames.back() + " " + c.format);
    EXPECT_EQ(*last.GetFileFormat(0), c.formatAfter);
    ASSERT_EQ(last.GetForwardHistoNoSize(), c.forwardAfter.size());
    for (size_t i = 0; i < c.forwardAfter.size(); ++i)
      EXPECT_EQ(last.GetForwardHistoNo(static_cast<unsigned int>(i)), c.forwardAfter[i]);
    ASSERT_EQ(last.GetBackwardHistoNoSize(), c.backwardAfter.size());
    for (size_t i = 0; i < c.backwardAfter.size(); ++i)
      EXPECT_EQ(last.GetBackwardHistoNo(static_cast<unsigned int>(i)), c.backwardAfter[i]);
    EXPECT_FALSE(h.IsAllDataAvailable());
    EXPECT_EQ(h.GetNoOfRunData(), 0u);
  }
}

// Mixes good runs, a file with a format error and a run that is named twice. One failure marks the
// data as incomplete, but the good runs stay available.
TEST(DataHandlerReadLoop, FailuresDuplicatesAndLookups)
{
  TempTree tree("loop");
  tree.Touch("a.dat", kXyText);
  tree.Touch("bad.dat", "DATA\n1 2 3 4\n");
  tree.Touch("c.dat", kXyText);
  PYflHandler yfl(tree.Path("t.yfl").c_str());
  auto* runs = yfl.GetYflRunList();
  runs->push_back(MakeBlock("a", "ASCII"));
  runs->push_back(MakeBlock("bad", "ascii"));
  // This block holds two runs, c as RUN and a as ADDRUN. The calls with index 1 fill the entries
  // of the added run.
  PYflRunBlock third = MakeBlock("c", "ascii");
  third.SetRunName("a"); // ADDRUN a: searched again, not read again
  third.SetInstitute("KXN", 1);
  third.SetBeamline("KOV7", 1);
  third.SetFileFormat("ASCII", 1);
  runs->push_back(third);

  TestDataHandler h(&yfl);
  testing::internal::CaptureStderr();
  h.ReadData();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Has(err, "line no 2)")) << err;
  EXPECT_FALSE(h.IsAllDataAvailable());
  // Two runs from four entries: a is read once although it is named twice, and bad leaves nothing
  // behind.
  ASSERT_EQ(h.GetNoOfRunData(), 2u);
  ASSERT_NE(h.GetRunData("a"), nullptr);
  ASSERT_NE(h.GetRunData("c"), nullptr);
  EXPECT_EQ(h.GetRunData("bad"), nullptr);
  // Lookup by name respects case, so A does not find a.
  EXPECT_EQ(h.GetRunData("A"), nullptr);
  EXPECT_EQ(h.GetRunData(0u), h.GetRunData("a"));
  EXPECT_EQ(h.GetRunData(1u), h.GetRunData("c"));
  // An index just past the end gives a null pointer, so callers can test for it.
  EXPECT_EQ(h.GetRunData(h.GetNoOfRunData()), nullptr);
  // The added run has not replaced the name under which the data of c are stored.
  EXPECT_EQ(*h.GetRunData("c")->GetRunName(), "c");
  // the ADDRUN entry was searched: its entries are lower-cased
  EXPECT_EQ(*runs->at(2).GetFileFormat(1), "ascii");
  EXPECT_EQ(*runs->at(2).GetInstitute(1), "kxn");
}

// A missing file is treated more strictly than an unreadable one: the loop ends at once and later
// blocks are left alone.
TEST(DataHandlerReadLoop, MissingFileStopsTheLoop)
{
  TempTree tree("stop");
  tree.Touch("a.dat", kXyText);
  tree.Touch("c.dat", kXyText);
  ScopedEnv env("XELOFULLDATAPATH", nullptr);
  PYflHandler yfl(tree.Path("t.yfl").c_str());
  auto* runs = yfl.GetYflRunList();
  runs->push_back(MakeBlock("a", "ascii"));
  runs->push_back(MakeBlock("b", "ascii"));
  runs->push_back(MakeBlock("c", "ASCII"));
  TestDataHandler h(&yfl);
  testing::internal::CaptureStderr();
  h.ReadData();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Has(err, "Couldn't find 'b' in any standard path."));
  EXPECT_FALSE(h.IsAllDataAvailable());
  // The run read before the missing one is kept, but c is not read although its file exists.
  EXPECT_EQ(h.GetNoOfRunData(), 1u);
  EXPECT_NE(h.GetRunData("a"), nullptr);
  EXPECT_EQ(*runs->at(2).GetFileFormat(0), "ASCII"); // never searched
}

// Other code may keep pointers to runs while more are read. The test holds on to a run and to a
// vector inside it, lets the list grow from 1 to 200 and compares the addresses.
TEST(DataHandlerReadLoop, RunPointersStayValidWhileTheHandlerLives)
{
  TempTree tree("stable");
  PYflHandler yfl(tree.Path("t.yfl").c_str());
  auto* runs = yfl.GetYflRunList();
  tree.Touch("r0.dat", kXyText);
  runs->push_back(MakeBlock("r0", "ascii"));
  TestDataHandler h(&yfl);
  h.ReadData();
  ASSERT_TRUE(h.IsAllDataAvailable());
  PRawRunData* first = h.GetRunData("r0");
  ASSERT_NE(first, nullptr);
  // Takes the address of the first data column, so a run that was copied or had its data moved
  // would also be noticed.
  const PDoubleVector* firstX = &first->GetDataNonXelo()->GetData()->at(0);

  // a second ReadData reads only what is new; the list grows a lot
  for (int i = 1; i < 200; ++i) {
    const std::string name = "r" + std::to_string(i);
    tree.Touch(name + ".dat", kXyText);
    runs->push_back(MakeBlock(name, "ascii"));
  }
  h.ReadData();
  EXPECT_TRUE(h.IsAllDataAvailable());
  // 200 and not 201: r0 is still in the list of blocks but is recognised as already read.
  EXPECT_EQ(h.GetNoOfRunData(), 200u);
  EXPECT_EQ(h.GetRunData("r0"), first);
  EXPECT_EQ(*first->GetRunName(), "r0");
  EXPECT_EQ(&first->GetDataNonXelo()->GetData()->at(0), firstX);
  // The x column of the small file is 1 and 3, from one row separated by blanks and one by commas.
  EXPECT_DOUBLE_EQ(firstX->at(1), 3.0);
}

// Expects a build without NeXus support. The file is found, but the reader only prints a message,
// on standard output, and no run results.
TEST(DataHandlerReadLoop, NexusIsAnsweredWithItsMessageAndFails)
{
  TempTree tree("nexus");
  tree.Touch("n.NXS");
  PYflHandler yfl(tree.Path("t.yfl").c_str());
  yfl.GetYflRunList()->push_back(MakeBlock("n", "NeXus"));
  TestDataHandler h(&yfl);
  testing::internal::CaptureStdout();
  h.ReadData();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "\n>> PRunDataHandler::ReadNexusFile(): Sorry, not enabled at configuration level, i.e. "
                 "--enable-NeXus when executing configure\n\n");
  EXPECT_FALSE(h.IsAllDataAvailable()); // no data is not success
  EXPECT_EQ(h.GetRunData("n"), nullptr);

  testing::internal::CaptureStdout();
  // Writing is answered in the same way: it returns false and must not leave an output file
  // behind.
  EXPECT_FALSE(h.WriteNexusFile("out.nxs"));
  out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(Has(out, ">> PRunDataHandler::WriteNexusFile(): Sorry, not enabled at configuration level"));
  EXPECT_FALSE(fs::exists("out.nxs"));

  // plain mode
  testing::internal::CaptureStdout();
  TestDataHandler plain(tree.Path("n.NXS"), "nexus");
  plain.ReadData();
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(plain.IsAllDataAvailable());
  EXPECT_EQ(plain.GetNoOfRunData(), 0u);
}

// Plain mode has its own list of format names, separate from the tags of the fit description.
// ascii and root are therefore unknown here although the file is there.
TEST(DataHandlerReadLoop, PlainModeFormatNames)
{
  TempTree tree("plainfmt");
  const std::string file = tree.Touch("x.root");
  // Case matters in part: XeloRoot and xeloroot are accepted, XELOROOT is not.
  struct Case {
    const char* format;
    bool known;
  };
  const Case cases[] = {{"XeloRoot", true}, {"xeloroot", true}, {"XELOROOT", false}, {"KxnBin", true}, {"kxnrqv", true},
                        {"Mud", true},      {"qht", true},      {"ascii", false},    {"root", false}};
  for (const auto& c : cases) {
    TestDataHandler h(file, c.format);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    h.ReadData();
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(h.IsAllDataAvailable()); // the file holds no data of any format
    const std::string unknown =
        std::string(">> PRunDataHandler::ReadData(): **ERROR** unkown file format \"") + c.format + "\" found.";
    // Compares both ways: an unknown name has to give this message, and a known one must fail for
    // some other reason.
    EXPECT_EQ(Has(err, unknown), !c.known) << c.format << ": " << err;
  }
}

// With no blocks nothing can fail, so an empty run list counts as all data available. Callers that
// need a run have to check the count themselves.
TEST(DataHandlerReadLoop, NoRunBlocksIsSuccess)
{
  PYflHandler yfl("none.yfl");
  TestDataHandler h(&yfl);
  h.ReadData();
  EXPECT_TRUE(h.IsAllDataAvailable());
  EXPECT_EQ(h.GetNoOfRunData(), 0u);
}

} // namespace
