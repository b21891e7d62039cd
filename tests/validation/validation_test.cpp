// xeloRootValidation and write_xeloRoot_runHeader: the XML dump, the schema
// shipped with the suite, the count checks and the sample header.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <memory>

#include "../mud/MudTestUtil.h"
#include "PProcess.h"
#include "PRunHeaderSample.h"
#include "PXeloRoot2Xml.h"
#include "TXeloRunHeader.h"
#include "rootio/TCollection.h"
#include "rootio/TFile.h"
#include "rootio/TFolder.h"
#include "rootio/TH1.h"

using namespace mudtest;

namespace
{

// The path is set when the tests are built. It is a string and not a literal, so that it can be
// joined into the expected messages, which quote the path as it was given.
const std::string kSchema = XELO_SCHEMA;
// A relative name, so it means the working directory at the time of use. Tests that start a
// program in another folder must put that folder in front of it.
const char* const kDump = "__XeloRootXmlDump.xml";

bool Has(const std::string& text, const std::string& part)
{
  return text.find(part) != std::string::npos;
}

// Goes through the raw bytes, so zero bytes in a ROOT file are kept and two files can be compared
// in full.
std::string Slurp(const std::string& path)
{
  const std::vector<uint8_t> b = ReadBytes(path);
  return std::string(b.begin(), b.end());
}

// A XeloRoot file: a run header with its counts, and decay (and
// slow-control) histograms; patch may change the header folder.
struct FileSpec {
  // The defaults agree with one another: 8 histograms with one offset, 8 detectors and 8 decay
  // histograms. A case changes just the number it wants to be wrong.
  int noOfHistos = 8;
  TIntVector offsets{0};
  int detectors = 8;
  std::vector<std::string> decay{"hDecay001", "hDecay002", "hDecay003", "hDecay004",
                                 "hDecay005", "hDecay006", "hDecay007", "hDecay008"};
  // An empty list leaves the module out of the file altogether; it does not write an empty one.
  std::vector<std::string> slowControl;
  bool slowControlFirst = false;
  // Runs on the folder after the header has been written into it as text lines. It can therefore
  // store entries that the header's own Set would not produce.
  std::function<void(rootio::TFolder&)> patch;
};

// Returns nothing because the ASSERT macros need a void function. A failure inside ends this
// function and is recorded, but the calling test goes on.
void MakeFile(const std::string& path, const FileSpec& spec)
{
  TXeloRunHeader header(true);
  header.Set("RunInfo/No of Histos", spec.noOfHistos);
  header.Set("RunInfo/RedGreen Offsets", spec.offsets);
  // Detectors count from 001, unlike those of the sample header, which start at 000. Three fields
  // are set for each; the listing in TheDump shows six, so the header supplies the others itself.
  for (int d = 1; d <= spec.detectors; ++d) {
    // "DetectorInfo/Detector001/" takes 25 characters and the closing zero. The buffer also has
    // room for the longest int, and snprintf cannot write past it.
    char dir[40];
    std::snprintf(dir, sizeof(dir), "DetectorInfo/Detector%03d/", d);
    header.Set(std::string(dir) + "Time Zero Bin", 100.0);
    header.Set(std::string(dir) + "First Good Bin", 110);
    header.Set(std::string(dir) + "Last Good Bin", 999);
  }
  rootio::TFolder runHeader("RunHeader", "XeloRoot Run Header Info");
  ASSERT_TRUE(header.FillFolder(&runHeader));
  // The patch comes after FillFolder, which would otherwise lay out the lines over its changes,
  // and before the folder is written to the file.
  if (spec.patch)
    spec.patch(runHeader);

  rootio::TFolder histos("histos", "Histograms");
  // Adds a module folder and hands each new histogram over to it. The entry serves as name and
  // title, and the histogram's bins stay empty, since the names and the number are what the tests
  // look at.
  auto addModule = [&](const char* name, const std::vector<std::string>& entries) {
    rootio::TFolder* module = histos.AddFolder(name, "");
    for (const std::string& e : entries)
      module->Add(std::make_unique<rootio::TH1F>(e, e, 10, 0.0, 10.0));
  };
  // This condition and the one after the decay module exclude each other, so the slow-control
  // module is written once, on the side that slowControlFirst names.
  if (!spec.slowControl.empty() && spec.slowControlFirst)
    addModule("SCAnaModule", spec.slowControl);
  addModule("DecayAnaModule", spec.decay);
  if (!spec.slowControl.empty() && !spec.slowControlFirst)
    addModule("SCAnaModule", spec.slowControl);

  rootio::TFile f;
  ASSERT_TRUE(f.Create(path).ok());
  ASSERT_TRUE(f.WriteObject(runHeader).ok());
  ASSERT_TRUE(f.WriteObject(histos).ok());
  // Close is checked like the writes before it: a file that was not finished must fail here and
  // not later as a puzzling validation result.
  ASSERT_TRUE(f.Close().ok());
}

// Builds a spec from the three header numbers. The decay list keeps its eight default names, so
// "found" is 8 in the messages of cases made this way.
FileSpec Counts(int noOfHistos, TIntVector offsets, int detectors,
                std::function<void(rootio::TFolder&)> patch = nullptr)
{
  FileSpec spec;
  spec.noOfHistos = noOfHistos;
  spec.offsets = std::move(offsets);
  spec.detectors = detectors;
  spec.patch = std::move(patch);
  return spec;
}

// Replaces the text of the first header line that begins with prefix.
std::function<void(rootio::TFolder&)> PatchLine(const std::string& prefix, const std::string& line)
{
  // The strings are captured by value because the returned function is run later, in MakeFile,
  // when the arguments of this call may be gone.
  return [prefix, line](rootio::TFolder& folder) {
    auto* runInfo = dynamic_cast<rootio::TObjArray*>(folder.FindObject("RunInfo"));
    ASSERT_NE(runInfo, nullptr);
    for (const auto& obj : *runInfo) {
      auto* str = dynamic_cast<rootio::TObjString*>(obj.get());
      // rfind with position 0 can match at the start of the line and nowhere else, so a prefix
      // that occurs later in some value does not count.
      if (str != nullptr && str->GetString().rfind(prefix, 0) == 0) {
        str->SetString(line);
        return;
      }
    }
    // Without this failure a changed label or number in the header would leave the file unpatched,
    // and the case would test a good file.
    FAIL() << "no line " << prefix;
  };
}

// The full text of the first count message. It is compared exactly, with its line breaks, and the
// three numbers come in the order found, No of Histos, number of offsets.
std::string FirstCountError(unsigned found, unsigned histos, unsigned offsets)
{
  return "\n**ERROR** number of histogram found in the DecayAnaModule is inconsistent\n  with the header; found " +
         std::to_string(found) +
         " histograms in the DecayAnaModule,\n  but in the header: No of Histos = " + std::to_string(histos) +
         "; # RedGreen Offsets = " + std::to_string(offsets) + "\n\n";
}

// The second message, which sets the histograms found against the Detector entries. When both
// counts are wrong it directly follows the first.
std::string SecondCountError(unsigned found, unsigned detectors)
{
  return "\n**ERROR** number of histogram found in the DecayAnaModule is inconsistent\n  with number of Detector "
         "entries "
         "in the RunHeader.\n  Found " +
         std::to_string(found) + " histograms in the DecayAnaModule,\n  but " + std::to_string(detectors) +
         " number of Detector entries.\n\n";
}

class Validation : public WorkDirTest
{
protected:
  using Result = MainResult;
  // Calls the program's main function inside the test process, so status is the returned int
  // itself and -1 stays -1. Run as a program the same return value shows up as exit code 255, as
  // the round trip below expects.
  Result Validate(const std::vector<std::string>& args)
  {
    return RunMain(xeloRootValidation_main, "xeloRootValidation", args);
  }
};

} // namespace

TEST_F(Validation, ConsistentFileValidates)
{
  MakeFile("good.root", FileSpec{});
  const Result r = Validate({"good.root", kSchema, "--quiet"});
  EXPECT_EQ(r.status, kValidationOk) << r.err;
  // The output is compared as a whole: with --quiet this message is all that may be printed for a
  // good file.
  EXPECT_EQ(r.out, "\nxml-file good.root validates against xml-schema " + kSchema + "\n\n");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(fs::exists(kDump)); // removed without --keep
}

TEST_F(Validation, CountMismatchesAndSchemaViolations)
{
  // The first three cases leave the schema check untouched and upset the counts; the last two do
  // the reverse. With two offsets the first count fails although No of Histos equals the 8 found,
  // so the offsets enter that check too.
  const struct Case {
    const char* what;
    FileSpec spec;
    int status;
    std::string err; // the whole standard error
  } cases[] = {
      {"two red/green offsets", Counts(8, {0, 20}, 8), kValidationCountMismatch, FirstCountError(8, 8, 2)},
      {"seven detectors", Counts(8, {0}, 7), kValidationCountMismatch, SecondCountError(8, 7)},
      {"both counts", Counts(4, {0}, 6), kValidationCountMismatch, FirstCountError(8, 4, 1) + SecondCountError(8, 6)},
      {"run number of the wrong type", Counts(8, {0}, 8, PatchLine("008 - Run Number", "008 - Run Number: 17 -@2")),
       kValidationSchemaFailed, ""},
      {"an entry without a label", Counts(8, {0}, 8, PatchLine("012 - Laboratory", "012 -  -@0")),
       kValidationSchemaFailed, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same name is used for every case, so each file replaces the one before it.
    MakeFile("f.root", c.spec);
    const Result r = Validate({"f.root", kSchema, "--quiet"});
    EXPECT_EQ(r.status, c.status);
    // The status is a set of flags, so it is tested by bit. These two cases have correct counts,
    // and the schema message must then stand alone in the error text.
    if (c.status & kValidationSchemaFailed) {
      EXPECT_EQ(r.err, "\n**ERROR** xml-file f.root fails to validate against xml-schema " + kSchema + "\n\n");
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_EQ(r.err, c.err);
      // Wrong counts do not keep the file from validating: the success message still goes to
      // standard output while the count messages go to standard error.
      EXPECT_EQ(r.out, "\nxml-file f.root validates against xml-schema " + kSchema + "\n\n");
    }
  }
}

TEST_F(Validation, TheDump)
{
  FileSpec spec;
  // "a&b" and "x<y" would break the document if they were written as they are. Three names also
  // mean that the two header counts below must be set to 3, or the status would report a mismatch.
  spec.decay = {"a&b", "x<y", "hDecay003"};
  spec.noOfHistos = 3;
  spec.detectors = 3;
  spec.slowControl = {"Sample Temperature"};
  // The slow-control module comes first in the file. The fragment looked for below has it behind
  // the decay module, so the dump follows an order of its own and not that of the file.
  spec.slowControlFirst = true;
  MakeFile("dump.root", spec);
  // --keep leaves the dump for reading. --quiet is missing on purpose, as the listing checked at
  // the end is printed without it.
  const Result r = Validate({"dump.root", kSchema, "--keep"});
  EXPECT_EQ(r.status, kValidationOk) << r.err; // the names are escaped, the document valid
  ASSERT_TRUE(fs::exists(kDump));
  const std::string dump = Slurp(kDump);
  // The position 0 must be found, so the dump has to begin with this text. It shows that the
  // elements hold the type of an entry, such as TString, and not its value.
  EXPECT_EQ(dump.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<XeloRoot "
                       "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                       "xsi:noNamespaceSchemaLocation=\"file:XeloRoot.xsd\">\n  <RunHeader>\n      <RunInfo>\n"
                       "        <Version>TString</Version>\n",
                       0),
            0u)
      << dump;
  // The fragments cover the mapping of names: blanks in a label become underscores, and the folder
  // Detector001 becomes a plain Detector element, so that one schema rule fits any number of them.
  for (const char* part :
       {"        <Run_Number>Int_t</Run_Number>\n", "        <RedGreen_Offsets>TIntVector</RedGreen_Offsets>\n",
        "      <DetectorInfo>\n        <Detector>\n          <Name>TString</Name>\n",
        "          <Time_Zero_Bin>Double_t</Time_Zero_Bin>\n",
        "      <DecayHistoEntry>\n        <HistoName>a&amp;b</HistoName>\n"
        "        <HistoType>TH1F</HistoType>\n      </DecayHistoEntry>\n",
        "<HistoName>x&lt;y</HistoName>",
        "    </DecayAnaModule>\n    <SCAnaModule>\n      <SlowControlHistoEntry>\n"
        "        <SlowControlName>Sample Temperature</SlowControlName>\n",
        "  </histos>\n</XeloRoot>\n"})
    EXPECT_TRUE(Has(dump, part)) << part;
  // the listing of the file's contents
  for (const char* part :
       {"\nname: RunHeader, class name: TFolder", "\nname: histos, class name: TFolder", "\n      DetectorInfo (# 3)",
        "\n        Detector001 (# 6)", "\n      8: 008 - Run Number: -1 -@1"})
    EXPECT_TRUE(Has(r.out, part)) << part << r.out;
}

TEST_F(Validation, LabelsAndTypes)
{
  // Constructing the object on a missing file prints errors. They are caught here, and the streams
  // are given back before the checks, so that a failure can be read.
  CaptureStreams cap; // the file does not exist; only the parsing of lines is used
  const PXeloRoot2Xml dump("none.root", true, false);
  cap.Restore();
  // The label is the text between the dash and the colon, with characters that do not fit an
  // element name turned into underscores: "(nominal) [G] {set}" becomes "_nominal___G___set_". The
  // digit behind "-@" selects the type. A line that does not have this form gives "no_idea" and
  // TString for both.
  const struct Case {
    const char *entry, *label, *type;
  } cases[] = {
      {"008 - Run Number: 2871 -@1", "Run_Number", "Int_t"},
      {"020 - Sample Temperature: 3.21 +- 0.05 K; SP: 3.2 -@3", "Sample_Temperature", "TXeloRunPhysicalQuantity"},
      {"001 - Field (nominal) [G] {set}: 1 -@2", "Field__nominal___G___set_", "Double_t"},
      {"004 - Names: a; b -@4", "Names", "TStringVector"},
      {"005 - List: 1; 2 -@5", "List", "TIntVector"},
      {"006 - Reals: 1.5 -@6", "Reals", "TDoubleVector"},
      {"007 - Plain: text -@0", "Plain", "TString"},
      {"no type code at all", "no_idea", "TString"},
      {"007 - Plain: text", "no_idea", "TString"},    // no '@'
      {"007 - Plain: text @0", "no_idea", "TString"}, // '@' not behind '-'
      {"007 -: x -@0", "no_idea", "TString"},         // ':' right behind the dash
      {"RA-L = 12.3 kV", "no_idea", "TString"},
  };
  for (const Case& c : cases) {
    std::string label;
    std::string type;
    dump.GetLabel(c.entry, label);
    dump.GetType(c.entry, type);
    EXPECT_EQ(label, c.label) << c.entry;
    EXPECT_EQ(type, c.type) << c.entry;
  }
}

TEST_F(Validation, CommandLineAndFailures)
{
  const std::string usage =
      "\nusage: xeloRootValidation <xeloRootFile> <xeloRootSchema> [--quiet] [--keep] | --help | --version"
      "\n   --quiet: do not dump the XeloRoot file info while validating"
      "\n   --keep: do NOT delete the intermediate XML-file"
      "\n   --help: shows this help"
      "\n   --version: shows the current version\n\n";
  // No arguments, --help and a file without a schema end alike: the usage text and -1. Even the
  // request for help is no success.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{}, {"--help"}, {"x.root"}}) {
    const Result r = Validate(args);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.out, usage);
  }
  // The version number itself is not compared, just the texts around it, so a new version does not
  // break the test.
  const Result v = Validate({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out.rfind("\nxeloRootValidation version: ", 0), 0u) << v.out;
  EXPECT_TRUE(Has(v.out, ", ROOT-file library version: rootio "));

  // "--quiet" in the first place is the file name
  const Result q = Validate({"--quiet", kSchema});
  EXPECT_EQ(q.status, -1);
  // The option was taken as a file to open. Two messages follow: one for the failed open, one for
  // the file as a whole.
  EXPECT_EQ(q.err, "\n**ERROR** couldn't open file --quiet\n\n**ERROR** --quiet is not a valid XeloRoot file.\n\n");

  // a dump that cannot be written is never validated, nor an older one
  MakeFile("good.root", FileSpec{});
  // --keep leaves a dump of a good file behind, as bait for the next run: validated by mistake, it
  // would let a missing file pass.
  ASSERT_EQ(Validate({"good.root", kSchema, "--quiet", "--keep"}).status, kValidationOk);
  const std::string kept = Slurp(kDump);
  const Result stale = Validate({"missing.root", kSchema, "--quiet"});
  EXPECT_EQ(stale.status, -1);
  // The run had no --keep and still must not delete the dump, because it did not write it.
  EXPECT_EQ(Slurp(kDump), kept); // not validated, not removed
  fs::remove(kDump);
  // A directory of that name stops the writing for every user, root included, which taking away
  // write permission would not do.
  fs::create_directory(kDump); // the dump cannot be written
  const Result blocked = Validate({"good.root", kSchema, "--quiet"});
  EXPECT_EQ(blocked.status, -1);
  EXPECT_TRUE(Has(blocked.err, "\n**ERROR** couldn't write the XML dump __XeloRootXmlDump.xml: ")) << blocked.err;
  EXPECT_TRUE(Has(blocked.err, "\n**ERROR** good.root is not a valid XeloRoot file.\n\n"));
  fs::remove(kDump);
}

// The dump's fixed name in the working directory: a pipe there is refused
// at once (it would block the writer), and a link another user planted in a
// sticky, world-writable folder is not followed (run as root).
TEST_F(Validation, DumpThatIsAPipeOrAPlantedLinkIsRefused)
{
  MakeFile("good.root", FileSpec{});
  // Opening a pipe for writing waits until someone reads from it. Nobody does here, so a program
  // that just opened the dump would hang.
  ASSERT_EQ(mkfifo(kDump, 0644), 0);
  // The run is made in a child process, so that a hang can be ended from outside. Checks made in
  // the child would not reach the parent's results, so it reports through its exit code.
  const pid_t pid = fork();
  if (pid == 0) {
    // The signal ends the child if it is still waiting after a minute. WIFEXITED is then false and
    // the check below fails, rather than the whole test run standing still.
    alarm(60); // a writer blocked on the pipe
    const Result r = Validate({"good.root", kSchema, "--quiet"});
    // _exit leaves at once, without the exit handlers and buffered output that the child inherited
    // from the test program.
    _exit(r.status == -1 && Has(r.err, "couldn't write the XML dump __XeloRootXmlDump.xml: '__XeloRootXmlDump.xml' "
                                       "is a named pipe, not a regular file")
              ? 0
              : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "refused with its message, not blocked: " << status;
  fs::remove(kDump);

  // Giving a link to another user takes root's rights. Without them the test ends here, with the
  // pipe already checked.
  if (geteuid() != 0) {
    std::cout << "not run as root: no link of another user can be made here" << std::endl;
    return;
  }
  std::ofstream("victim") << "the victim's own text\n";
  ASSERT_EQ(symlink("victim", kDump), 0);
  // lchown changes the owner of the link itself; chown would follow it and change the victim.
  ASSERT_EQ(lchown(kDump, 65534, 65534), 0);
  // Sticky and writable for everybody, like a shared temporary folder. The mode is put back right
  // after the run, before a check can fail.
  ASSERT_EQ(chmod(".", 01777), 0);
  const Result r = Validate({"good.root", kSchema, "--quiet"});
  chmod(".", 0755);
  EXPECT_EQ(r.status, -1);
  EXPECT_TRUE(Has(r.err, "'__XeloRootXmlDump.xml' is a symbolic link of another user (uid 65534)")) << r.err;
  // Both ends are looked at: the target keeps its text, and the link is still there, neither
  // replaced nor removed by the refused run.
  EXPECT_EQ(Slurp("victim"), "the victim's own text\n");
  EXPECT_TRUE(fs::is_symlink(kDump));
}

// The dump never replaces the file it checks or the schema, whatever name
// leads there (a link the user made, a second hard link): refused with the
// reason, both as they were.
TEST_F(Validation, DumpNeverReplacesTheFileOrTheSchema)
{
  MakeFile("good.root", FileSpec{});
  // The test works on a copy of the schema, so that a dump written through the link would damage
  // the copy and not the shipped file.
  fs::copy_file(kSchema, "schema.xsd");
  // The contents before the runs. Comparing the bytes catches a file that was cut short or
  // overwritten, which a check for its existence would miss.
  const std::string root = Slurp("good.root"), schema = Slurp("schema.xsd");
  // The two cases lead to an input in different ways: a symbolic link has a target name, a hard
  // link is just a second name of the same file. The message must name the input and not the dump.
  const struct {
    const char* what;
    std::function<void()> make;
    const char* input;
  } cases[] = {
      {"a link to the schema", [] { fs::create_symlink("schema.xsd", kDump); }, "schema.xsd"},
      {"a hard link of the file", [] { fs::create_hard_link("good.root", kDump); }, "good.root"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const Result r = Validate({"good.root", "schema.xsd", "--quiet"});
    EXPECT_EQ(r.status, -1);
    EXPECT_TRUE(Has(r.err, "would replace '" + std::string(c.input) + "', which the program read: it is not written"))
        << r.err;
    EXPECT_EQ(Slurp("good.root"), root);
    EXPECT_EQ(Slurp("schema.xsd"), schema);
    // Removes the link or the extra name; the file behind it stays, and the name is free for the
    // next case.
    fs::remove(kDump);
  }
  // and the file validates as before
  EXPECT_EQ(Validate({"good.root", "schema.xsd", "--quiet"}).status, 0);
}

TEST_F(Validation, BrokenSchemas)
{
  MakeFile("good.root", FileSpec{});
  // The first text ends inside a tag and cannot be parsed at all. The second is proper XML but no
  // schema. The two must lead to different results of is_valid.
  std::ofstream("notwellformed.xsd") << "<xs:schema";
  std::ofstream("noschema.xsd") << "<?xml version=\"1.0\"?><a/>";
  // an include from the network is never fetched
  std::ofstream("remote.xsd") << "<?xml version=\"1.0\"?>\n<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
                                 "<xs:include schemaLocation=\"http://xelo.example.org/XeloRoot.xsd\"/></xs:schema>";
  const struct Case {
    const char* schema;
    // The return value of is_valid: -1 where the schema cannot be read as XML, -3 where it can but
    // does not form a schema. The remote include belongs to the second kind, since the file itself
    // is well-formed.
    int result;
    std::string message;
  } cases[] = {
      {"missing.xsd", -1, "\n**ERROR** the schema (missing.xsd) cannot be loaded or is not well-formed\n\n"},
      {"notwellformed.xsd", -1,
       "\n**ERROR** the schema (notwellformed.xsd) cannot be loaded or is not well-formed\n\n"},
      {"noschema.xsd", -3, "\n**ERROR** the schema itself is not valid.\n\n"},
      {"remote.xsd", -3, "\n**ERROR** the schema itself is not valid.\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schema);
    // The length 11 is that of "<XeloRoot/>". The document's content does not matter, as each of
    // these schemas fails before it is looked at.
    xmlDocPtr doc = xmlReadMemory("<XeloRoot/>", 11, "doc.xml", nullptr, XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr);
    CaptureStreams cap;
    EXPECT_EQ(is_valid(doc, c.schema), c.result);
    cap.Restore();
    EXPECT_EQ(cap.Err(), c.message);
    // is_valid leaves the document to its caller, so it is freed here, after the last use.
    xmlFreeDoc(doc);

    const Result r = Validate({"good.root", c.schema, "--quiet"});
    // The program does not pass on -1 or -3: both end as the schema flag of its status.
    EXPECT_EQ(r.status, kValidationSchemaFailed); // the count checks still run, and find nothing
    EXPECT_TRUE(Has(r.err, "\n**ERROR** xml-file good.root fails to validate against xml-schema " +
                               std::string(c.schema) + "\n\n"));
  }
}

TEST(SampleRunHeader, EveryEntryReadsBack)
{
  long long seconds = 0;
  ASSERT_TRUE(PRunDurationSeconds("2012-04-19 14:25:22", "2012-04-19 19:13:47", seconds));
  // From 14:25:22 to 19:13:47 are 4 h 48 min 25 s: 14400 + 2880 + 25 = 17305. The same number must
  // come back from the sample header's Run Duration.
  EXPECT_EQ(seconds, 17305);
  // the same in a zone with summer time (the times lie in summer)
  setenv("TZ", "Europe/Zurich", 1);
  // The C library takes over a changed TZ when tzset is called, so the zone is in force for the
  // calls below.
  tzset();
  ASSERT_TRUE(PRunDurationSeconds("2012-04-19 14:25:22", "2012-04-19 19:13:47", seconds));
  EXPECT_EQ(seconds, 17305);
  // wall-clock times: a night with the change to summer time has 3 hours
  ASSERT_TRUE(PRunDurationSeconds("2012-03-25 01:00:00", "2012-03-25 04:00:00", seconds));
  // The clock moves from 1 to 4, which is 3 * 3600 = 10800. Counted in true elapsed time that
  // night would give an hour less.
  EXPECT_EQ(seconds, 10800);
  // A date without a time of day is refused through the return value and is not taken as midnight.
  EXPECT_FALSE(PRunDurationSeconds("2012-04-19", "2012-04-19 19:13:47", seconds));

  TempDir dir("sample");
  const std::string path = dir / "test.root";
  // The old content is no ROOT file. Reading the result back below would fail if it had been kept
  // or added to.
  std::ofstream(path) << "an older file";
  TXeloRunHeader header(path.c_str(), true);
  PSetSampleRunHeader(header);
  ASSERT_EQ(PWriteRunHeaderFile(path, header), 0); // replaces the older file

  rootio::TFile f;
  ASSERT_TRUE(f.Open(path).ok());
  std::unique_ptr<rootio::TFolder> folder;
  // The file is opened again and its folder read into a new header object, so the checks see what
  // was stored and not what is still in memory.
  ASSERT_TRUE(f.GetObject("RunHeader", folder).ok());
  EXPECT_EQ(folder->GetTitle(), "XeloRoot Run Header Info");
  TXeloRunHeader back(true);
  ASSERT_TRUE(back.ExtractAll(folder.get()));

  // The three helpers fetch one entry as a given type. Get reports through ok whether that worked;
  // the path is printed on failure, and the caller then gets the start value.
  auto text = [&](const char* p) {
    std::string v;
    bool ok = false;
    back.Get(p, v, ok);
    EXPECT_TRUE(ok) << p;
    return v;
  };
  auto integer = [&](const char* p) {
    int v = 0;
    bool ok = false;
    back.Get(p, v, ok);
    EXPECT_TRUE(ok) << p;
    return v;
  };
  auto quantity = [&](const char* p) {
    TXeloRunPhysicalQuantity v;
    bool ok = false;
    back.Get(p, v, ok);
    EXPECT_TRUE(ok) << p;
    return v;
  };
  EXPECT_EQ(text("RunInfo/Generator"), "convall");
  EXPECT_EQ(text("RunInfo/Run Title"), "here comes the run title");
  EXPECT_EQ(integer("RunInfo/Run Number"), 2871);
  EXPECT_EQ(text("RunInfo/Run Start Time"), "2012-04-19 14:25:22");
  EXPECT_EQ(quantity("RunInfo/Run Duration").GetValue(), 17305.0);
  EXPECT_EQ(quantity("RunInfo/Run Duration").GetUnit(), "sec");
  EXPECT_EQ(quantity("RunInfo/Muon Beam Momentum").GetValue(), 28.1);
  const TXeloRunPhysicalQuantity t = quantity("RunInfo/Sample Temperature");
  EXPECT_EQ(t.GetDemand(), 3.2);
  EXPECT_EQ(t.GetValue(), 3.21);
  EXPECT_EQ(t.GetError(), 0.05);
  EXPECT_EQ(t.GetDescription(), " CF1");
  // 0.1953125 is 25/128 and so has an exact binary form. It can be compared for equality after its
  // way through the file's text.
  EXPECT_EQ(quantity("RunInfo/Time Resolution").GetValue(), 0.1953125);
  EXPECT_EQ(integer("RunInfo/No of Histos"), 4);
  const char* const names[8] = {"Left - NPP", "Top - NPP", "Right - NPP", "Bottom - NPP",
                                "Left - PPC", "Top - PPC", "Right - PPC", "Bottom - PPC"};
  // The first four detectors and the second four belong to two groups: the histogram numbers of
  // the second are those of the first plus 20.
  const int numbers[8] = {0, 1, 2, 3, 20, 21, 22, 23};
  for (int i = 0; i < 8; ++i) {
    // The number is put behind a fixed "00", which gives three digits as long as i stays below 10.
    const std::string d = "DetectorInfo/Detector00" + std::to_string(i) + "/";
    EXPECT_EQ(text((d + "Name").c_str()), names[i]);
    EXPECT_EQ(integer((d + "Histo Number").c_str()), numbers[i]);
    EXPECT_EQ(integer((d + "Histo Length").c_str()), 66661);
    // Asks for the type and not the value: a whole number stored as a real must not come back as
    // an integer.
    EXPECT_EQ(back.GetTypeOfPath(d + "Time Zero Bin"), "Double_t");
    EXPECT_EQ(integer((d + "Last Good Bin").c_str()), 66661);
  }
  TStringVector dummy;
  bool ok = false;
  back.Get("RunInfo/Dummy Test", dummy, ok);
  EXPECT_EQ(dummy, (TStringVector{"dummy1", "dummy2", "dummy3"}));
  TIntVector ints;
  back.Get("BeamlineInfo/Dummy Int", ints, ok);
  EXPECT_EQ(ints, (TIntVector{1000, 1001, 1002}));
  // A quantity set without a demand or an error must say so by MRH_UNDEFINED. A zero would look
  // like a real setting or a perfect measurement.
  EXPECT_EQ(quantity("SampleEnvironmentInfo/CF3").GetDemand(), MRH_UNDEFINED);
  EXPECT_EQ(quantity("SampleEnvironmentInfo/CF4").GetError(), MRH_UNDEFINED);
  EXPECT_EQ(quantity("MagneticFieldEnvironmentInfo/Current").GetValue(), 1.34);
  EXPECT_EQ(integer("ScalerInfo/Ip"), 12332123);
  // Folders may be nested to any depth used here: six levels for this entry and seven for the
  // next, each of which must be made when writing and found again when reading.
  EXPECT_EQ(text("aa/bb/cc/dd/ee/ff/name"), "funny");
  EXPECT_EQ(integer("aa/bb/cc/dd/ee/ff/gg/xyz"), 123);
}

TEST(SampleRunHeader, FailuresLeaveNoFile)
{
  TempDir dir("samplefail");
  // a header that cannot be laid out: a path without a folder
  TXeloRunHeader header(true);
  // An entry needs at least one folder in front of its name. This one has none, so the failure
  // comes before the file is opened.
  header.Set("Lonely", 1);
  {
    // The block ends this capture before the second one below starts, so each check sees the text
    // of its own call.
    CaptureStreams cap;
    EXPECT_EQ(PWriteRunHeaderFile(dir / "x.root", header), -1);
    EXPECT_TRUE(Has(cap.Err(), "**ERROR** couldn't fill the run header folder, ")) << cap.Err();
  }
  // The name must not exist at all; a file without a header left behind could be taken for a
  // finished one.
  EXPECT_FALSE(fs::exists(dir / "x.root"));
  // a file that cannot be created
  TXeloRunHeader sample(true);
  PSetSampleRunHeader(sample);
  CaptureStreams cap;
  EXPECT_EQ(PWriteRunHeaderFile(dir / "no/such/dir/x.root", sample), -1);
  EXPECT_TRUE(Has(cap.Err(), "**ERROR** couldn't write " + (dir / "no/such/dir/x.root"))) << cap.Err();
}

// A tool's run in dir (also its HOME), standard output and error into out.
static pxelo::PProcessOptions InDir(const TempDir& dir, std::string& out)
{
  // The options keep a pointer to out, so the caller's string must live as long as they are used.
  // Both streams go into it, and a test that reuses the options clears it between runs.
  pxelo::PProcessOptions opt;
  opt.workingDir = dir.Str();
  opt.setEnv = {{"HOME", dir.Str()}};
  opt.captureStdout = &out;
  opt.stderrToStdout = true;
  return opt;
}

// An argument beginning with '-' is an option, never the file to write
// ("--help" wrote a ROOT file of that name and ended with 0); a file of such
// a name is given as "./-name".
TEST(SampleRunHeader, OptionsAreNeverTheFileName)
{
  TempDir dir("sampleoptions");
  std::string out;
  const pxelo::PProcessOptions opt = InDir(dir, out);
  const std::string usage = "\nusage: write_xeloRoot_runHeader [<fileName>] | --version\n";
  EXPECT_EQ(pxelo::RunProcess({WRITE_BIN, "--help"}, opt).exitCode, 0);
  // Just the beginning is compared, so the help may go on behind the usage line. The refused
  // option below has the same text after its message.
  EXPECT_EQ(out.substr(0, usage.size()), usage) << out;
  out.clear();
  // Unlike --help, an unknown option is a failure with exit code 1, and the message tells how such
  // a file name can be given.
  EXPECT_EQ(pxelo::RunProcess({WRITE_BIN, "-x.root"}, opt).exitCode, 1);
  EXPECT_TRUE(Has(out, "\n>> write_xeloRoot_runHeader: **ERROR** unknown option '-x.root' (a file whose name begins "
                       "with '-' is given as ./-x.root).\n" +
                           usage))
      << out;
  // Neither of the two runs above may have written anything, under the option's name or another.
  EXPECT_TRUE(fs::is_empty(dir.Str()));
  EXPECT_EQ(pxelo::RunProcess({WRITE_BIN, "./-x.root"}, opt).exitCode, 0);
  EXPECT_TRUE(fs::exists(dir / "-x.root"));
}

// The programs one after another: the sample header, its dump, its
// validation against the shipped schema.
TEST(DataToolsRoundTrip, SampleHeaderDumpedAndValidated)
{
  TempDir dir("roundtrip");
  pxelo::PProcessOptions opt;
  opt.workingDir = dir.Str();
  // A time zone far from the other tests' is set for the programs. The duration looked for below
  // must still be 17305 seconds.
  opt.setEnv = {{"HOME", dir.Str()}, {"TZ", "Asia/Tokyo"}};
  std::string out;
  opt.captureStdout = &out;

  // Standard error is not merged yet, so this also shows that the usage text goes to standard
  // output.
  EXPECT_EQ(pxelo::RunProcess({WRITE_BIN}, opt).exitCode, 1);
  EXPECT_EQ(out, "\nusage: write_xeloRoot_runHeader [<fileName>] | --version\n       <fileName> is the file name "
                 "including the extention root, e.g. test.root\n\n");
  out.clear();
  const pxelo::PProcessResult w = pxelo::RunProcess({WRITE_BIN, "t.root"}, opt);
  ASSERT_EQ(w.exitCode, 0) << w.Describe();

  out.clear();
  // A second program reads the file and has to recognise its format without being told, so the
  // file is checked by more than the library call that wrote it.
  ASSERT_EQ(pxelo::RunProcess({RUNPEEK_BIN, "-fn", "t.root"}, opt).exitCode, 0);
  EXPECT_TRUE(Has(out, "\n**INFO** the guessed file format is XeloRoot\n")) << out;
  EXPECT_TRUE(Has(out, "\n  008 - Run Number: 2871 -@1\n")) << out;
  EXPECT_TRUE(Has(out, "\n  011 - Run Duration: 17305 sec -@3\n")) << out;
  EXPECT_TRUE(Has(out, "\nDetectorInfo/Detector007\n")) << out;

  // the header validates; without histograms the two count checks report
  out.clear();
  opt.stderrToStdout = true;
  const pxelo::PProcessResult v = pxelo::RunProcess({VALIDATION_BIN, "t.root", kSchema, "--quiet"}, opt);
  // The status has the count flag alone. The header fits the schema, but it announces histograms
  // and detectors while the file holds no histogram.
  EXPECT_EQ(v.exitCode, kValidationCountMismatch);
  EXPECT_TRUE(Has(out, "\nxml-file t.root validates against xml-schema " + kSchema + "\n\n")) << out;
  // None found, against the 4 histograms and one offset of the header. The next message sets the
  // same none against its 8 detectors.
  EXPECT_TRUE(Has(out, FirstCountError(0, 4, 1))) << out;
  EXPECT_TRUE(Has(out, SecondCountError(0, 8))) << out;
  EXPECT_FALSE(fs::exists(dir / kDump));

  out.clear();
  // The main function returns -1 without arguments, and a process hands on the low eight bits of
  // that: 255.
  EXPECT_EQ(pxelo::RunProcess({VALIDATION_BIN}, opt).exitCode, 255);
}

TEST(DataToolsRoundTrip, ExampleFilesValidate)
{
  TempDir dir("examples");
  // The generator makes a file with four histograms, whose header must agree with them on its own:
  // the run below expects status 0, so neither the schema nor the counts may complain.
  const pxelo::PProcessResult gen =
      pxelo::RunProcess({GEN_BIN, dir.Str(), "xr", "--format", "xelo-root", "--histos", "4"});
  ASSERT_TRUE(gen.Succeeded()) << gen.Describe();
  // A ROOT file of another layout. It can be opened, but its contents fit neither the schema nor
  // the counts, so the status expected at the end has both flags set.
  const pxelo::PProcessResult zgo = pxelo::RunProcess({GEN_BIN, dir.Str(), "zgo", "--format", "root-npp"});
  ASSERT_TRUE(zgo.Succeeded()) << zgo.Describe();

  pxelo::PProcessOptions opt;
  opt.workingDir = dir.Str();
  std::string out;
  opt.captureStdout = &out;
  opt.stderrToStdout = true;
  EXPECT_EQ(pxelo::RunProcess({VALIDATION_BIN, "xr.root", kSchema, "--quiet"}, opt).exitCode, 0) << out;
  EXPECT_TRUE(Has(out, "validates against xml-schema")) << out;
  // the older ZGO layout is no XeloRoot file
  EXPECT_EQ(pxelo::RunProcess({VALIDATION_BIN, "zgo.root", kSchema, "--quiet"}, opt).exitCode,
            kValidationSchemaFailed | kValidationCountMismatch);
}

// Runs converted by convall to XeloRoot (the facility's KXN-BIN file and a
// MUD file, neither of which knows the muon momentum) validate, and their
// counts agree.
TEST(DataToolsRoundTrip, ConvallFilesValidate)
{
  TempDir dir("convall");
  std::string out;
  const pxelo::PProcessOptions opt = InDir(dir, out);
  // The converter names its result after the input, with the ending root, and puts it in the
  // working directory. written is that name, relative to dir.
  const struct Case {
    std::string input, format, written;
  } cases[] = {
      {std::string(XELO_TEST_DATA_DIR) + "/kxn/run_3526.bin", "kxn-bin", "run_3526.root"},
      {Fixture("040003.msr"), "mud", "040003.root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    out.clear();
    const pxelo::PProcessResult conv = pxelo::RunProcess({CONVALL_BIN, "-f", c.input, "-c", c.format, "xeloroot"}, opt);
    ASSERT_EQ(conv.exitCode, 0) << out;
    // The exit code alone is not trusted: without the file the validation below would fail with a
    // message that says nothing of the conversion.
    ASSERT_TRUE(fs::exists(dir / c.written)) << out;
    out.clear();
    const pxelo::PProcessResult v = pxelo::RunProcess({VALIDATION_BIN, c.written, kSchema, "--quiet"}, opt);
    EXPECT_EQ(v.exitCode, kValidationOk) << out;
    // Standard error is merged into out, so equality with the success text also shows that no
    // count message was printed.
    EXPECT_EQ(out, "\nxml-file " + c.written + " validates against xml-schema " + kSchema + "\n\n");
  }
}
