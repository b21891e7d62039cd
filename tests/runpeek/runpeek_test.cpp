// runpeek: command line, file names, file search, format guess and the
// dumpers of every format, with exact texts and exit statuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "../mud/MudRealFiles.h"
#include "../mud/MudTestUtil.h"
#include "PProcess.h"
#include "PRunHeaderSample.h"
#include "PRunPeek.h"
#include "TXeloRunHeader.h"
#include "mud/mud.h"
#include "rootio/TCollection.h"
#include "rootio/TFile.h"
#include "rootio/TFolder.h"

using namespace mudtest;

namespace
{

// The text is compared as a whole, spelling and blanks included, so a change to the help of the
// program must be repeated here. It is expected on standard output both for a help request and
// after an option error.
const char* const kUsage =
    "\n"
    "usage: runpeek [-rn <runNo> | -fn <fileName>] [-ff, --fileFormat <fileFormat>]\n"
    "                   [-y, --year <year>] [-s, --summary] [--kxn-bulk <opt>] |\n"
    "                   --help | --version\n"
    "\n"
    "       Dumps the header information of a given xeLO data file onto the standard output.\n"
    "       If no <fileFormat> info is povided, it will try to guess what <fileFormat> it might be.\n"
    "       For <runNo> guessing of the file format is not possible. The default assumption here is 'XeloRoot'.\n"
    "\n"
    "       -rn, --runNo <runNo> : run number of the header to be dumped.\n"
    "       -fn, --fileName <fileName> : xeLO data file name.\n"
    "       -ff, --fileFormat <fileFormat> : where <fileFormat> can be:\n"
    "                     XeloRoot, NeXus, ROOT (old ZGO), KXN-BIN, KXN-RQV, MUD, QHT\n"
    "                     NeXus is only supported if enabled.\n"
    "       -y, --year <year> : <year> has to be 4 digit, e.g. 2005, if provided it is used to\n"
    "                     generate the file name for the given <runNo>, otherwise the current\n"
    "                     year is used. If a file name is given, this option has no effect.\n"
    "       -s, --summary : this option is used for LE-uSR data sets only. It will, additionally\n"
    "                     to the header information, print the summary file content.\n"
    "       --kxn-bulk <opt> : where <opt> consists of two items: (i) pta or tdc, \n"
    "                     (ii) vuq | nir | wexa | zeb | ombra. This is needed in combination with\n"
    "                     the file formats KXN-BIN and KXN-RQV.\n"
    "       -h, --help    : will show this help\n"
    "       -v, --version : will show the current version.\n"
    "\n";

// Taken from the current year, so that the case of a year in the future stays true whenever the
// tests run.
std::string NextYear()
{
  return std::to_string(std::stoi(dump_current_year()) + 1);
}

// Each case runs in a fresh working directory, with a startup file naming
// one data path ("data" below it), times in UTC.
class Runpeek : public WorkDirTest
{
protected:
  void SetUp() override
  {
    // The base class must go first, because it provides fDir, which the data path is built from.
    WorkDirTest::SetUp();
    UseUtc();
    fData = *fDir / "data";
    fs::create_directories(fData);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test can start runpeek. Streaming to a named object would leave it open until the
    // end of SetUp.
    std::ofstream(*fDir / "xelofit_startup.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xelofit>\n  <data_path>" << fData
        << "</data_path>\n</xelofit>\n";
  }

  using Result = MainResult;
  // Calls the main function within the test process and returns its status with the captured
  // output and error texts. The exit codes of the real program are left to RunpeekProgram at the
  // end.
  Result Run(const std::vector<std::string>& args) { return RunMain(runpeek_main, "runpeek", args); }
  // A copy of a fixture at path (directories made).
  static void MakeParent(const std::string& path)
  {
    // A bare name such as 045513.MSR has an empty parent path, and there is no directory to make
    // for it.
    if (fs::path(path).has_parent_path())
      fs::create_directories(fs::path(path).parent_path());
  }
  std::string Place(const std::string& from, const std::string& path)
  {
    MakeParent(path);
    // Without overwrite_existing, copy_file fails when the target is already there. The path comes
    // back unchanged, so a call can stand where the name of the file is needed.
    fs::copy_file(from, path, fs::copy_options::overwrite_existing);
    return path;
  }
  // Writes a XeloRoot file with the fixed sample header, whose run number 2871 shows up in the
  // dumps whatever the file is called. EXPECT is used because the ASSERT macros return without a
  // value and cannot stand in a function that returns a string.
  std::string SampleXeloRoot(const std::string& path)
  {
    MakeParent(path);
    TXeloRunHeader header(path.c_str(), true);
    PSetSampleRunHeader(header);
    EXPECT_EQ(PWriteRunHeaderFile(path, header), 0);
    return path;
  }

  std::string fData;
};

// Substring test for the long dumps. Callers put line ends into the part they look for, which pins
// it to a whole line.
bool Has(const std::string& text, const std::string& part)
{
  return text.find(part) != std::string::npos;
}

// The dump of a MUD file as runpeek must print it.
std::string MudDump(const FileExpect& e, const std::string& path)
{
  // Seconds since the epoch are formatted in UTC, which matches the dump only because SetUp has
  // called UseUtc. In another time zone the texts would differ by the offset.
  auto time = [](uint32_t t) {
    const std::time_t tt = t;
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[64];
    std::strftime(buf, sizeof(buf), "%Y-%m-%d; %H:%M:%S", &tm);
    return std::string(buf);
  };
  std::ostringstream s;
  s << "\n-------------------\nfileName = " << path << ", fileFormat = mud\n-------------------"
    << "\nRun Title          : " << e.title << "\nRun Number         : " << e.run
    << "\nRun Start Time     : " << time(e.begin) << "\nRun Stop Time      : " << time(e.end)
    << "\nLaboratory         : " << e.lab << "\nInstrument         : " << e.apparatus
    << "\nBeamline           : " << e.area << "\nMuon Beam Momentum : ???"
    << "\nMuon Species       : positive muon?\nMuon Source        : ???"
    << "\nMethod             : " << e.method << "\nSample Name        : " << e.sample
    << "\nSample Orientation : " << e.orient << "\nSample Temperature : " << (e.temperature ? e.temperature : "???")
    << "\nSample Magn. Field : " << (e.field ? e.field : "???") << "\nNo of Histos       : " << e.histos.size()
    << "\nTime Resolution    : " << e.secondsPerBin * 1e9 << " ns";
  // Histograms are numbered from 1. Length and time zero bin come from the file as a whole, while
  // name and good bins belong to the single histogram.
  for (size_t i = 0; i < e.histos.size(); ++i) {
    s << "\n-------------------\nHisto No " << i + 1 << "\nHisto Name     : " << e.histos[i].title
      << "\nHisto Length   : " << e.nBins << "\nTime Zero Bin  : " << e.t0bin
      << "\nFirst Good Bin : " << e.histos[i].good1 << "\nLast Good Bin  : " << e.histos[i].good2;
  }
  s << "\n-------------------\n\n";
  return s.str();
}

} // namespace

TEST_F(Runpeek, UsageAndVersion)
{
  // Calling without arguments counts as asking for help. The last entry shows that -h ends the
  // parsing, as the unknown option after it raises no error.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"--help"}, {"-h"}, {"-h", "--no-such-option"}}) {
    const Result r = Run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kUsage);
    EXPECT_EQ(r.err, "");
  }
  for (const char* v : {"--version", "-v"}) {
    const Result r = Run({v, "--no-such-option"});
    EXPECT_EQ(r.status, 0);
    // rfind with start position 0 can match only at the beginning, so this is a test for the
    // prefix. Branch and library version vary with the build and are checked by their labels only.
    EXPECT_EQ(r.out.rfind("\nrunpeek version: ", 0), 0u) << r.out;
    EXPECT_TRUE(Has(r.out, ", git-branch: ")) << r.out;
    EXPECT_TRUE(Has(r.out, "), ROOT-file library version: rootio ")) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n");
  }
}

TEST_F(Runpeek, OptionErrors)
{
  const std::string next = NextYear();
  // A case names the arguments and the message without the line ends around it, which the loop
  // adds. The messages are exact, so the rejected value must appear in them as it was typed, like
  // '12a' or '20o5'.
  const struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-rn"}, "**ERROR** found -rn, --runNo without <runNo>!"},
      {{"--runNo", "12a"},
       "**ERROR** found -rn, --runNo without <runNo>, or the provided <runNo> ('12a') is not a number!"},
      {{"-rn", "12", "13"}, "**ERROR** found -rn, --runNo with more than one <runNo>! This is not yet supported."},
      {{"-fn"}, "**ERROR** found -fn, --fileName without <fileName>!"},
      {{"-ff"}, "**ERROR** found -ff, --fileFormat without <fileFormat>!"},
      {{"--fileFormat", "psi-bin"}, "**ERROR** found unsupported xeLO file data format: psi-bin"},
      {{"-y"}, "**ERROR** found -y, --year without <year>!"},
      {{"--year", "20o5"}, "**ERROR** found -y, --year with sensless <year> '20o5'!"},
      {{"-y", "1949"},
       "**ERROR** found -y, --year with <year> '1949'!\n     Well, cannot handle files in the pre-xeLO time nor in the "
       "future."},
      {{"-y", next},
       "**ERROR** found -y, --year with <year> '" + next +
           "'!\n     Well, cannot handle files in the pre-xeLO time nor in the future."},
      {{"--kxn-bulk", "tdc"}, "**ERROR** found --kxn-bulk with insufficient input!"},
      {{"--kxn-bulk", "bin", "vuq"}, "**ERROR** found --kxn-bulk with 1st argument 'bin'! Allowed is 'pta' or 'tdc'."},
      {{"--kxn-bulk", "tdc", "gps"},
       "**ERROR** found --kxn-bulk with 2nd argument 'gps'! This is an unkown instrument."},
      {{"-rn", "1", "--dump"}, "**ERROR** found unkown option '--dump'."},
  };
  // Each error goes to standard error, and the usage follows on standard output. The trace names
  // the failing case by its message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, kRunpeekError);
    EXPECT_EQ(r.err, "\n" + c.message + "\n");
    EXPECT_EQ(r.out, kUsage);
  }
}

TEST_F(Runpeek, FileNamesFromRunNumbers)
{
  const struct Case {
    const char *runNo, *year, *format;
    bool pta;
    const char *instrument, *name;
  } cases[] = {
      {"1234", "2005", "", false, "", "zgo05_his_1234.root"},
      {"1234", "2000", "", false, "", "zgo00_his_1234.root"}, // year % 100, not 100
      {"7", "1999", "ROOT", false, "", "zgo99_his_0007.root"},
      {"1234", "2005", "xeloroot", false, "vuq", "deltat_tdc_vuq_2005_1234.root"},
      {"0815", "2005", "NeXus", false, "", "0815.nxs"},
      {"1234", "2024", "KXN-BIN", false, "vuq", "deltat_tdc_vuq_1234.bin"},
      {"12", "2024", "kxn-rqv", true, "nir", "pta_nir_2024_00012.rqv"},
      {"123", "2024", "MUD", false, "", "000123.msr"},
      {"1234567", "2024", "mud", false, "", "1234567.msr"},
      {"123456789012345678901234567890", "2024", "MUD", false, "", "123456789012345678901234567890.msr"},
      {"5", "2024", "QHT", false, "", "??"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dump_create_fln(c.runNo, c.year, c.format, c.pta, c.instrument), c.name) << c.runNo << " " << c.format;
}

TEST_F(Runpeek, FindsFilesBelowTheDataPaths)
{
  // Cases without -y search below the folder of the current year, so the files must be placed
  // there and not under a fixed year.
  const std::string year = dump_current_year();
  // The file is named after run 123 but holds run 45513. Finding 45513 in the dump proves that the
  // content was read and that the number was not taken over from the command line.
  Place(Fixture("045513.msr"), fData + "/d" + year + "/tdc/000123.msr");
  Place(std::string(XELO_TEST_DATA_DIR) + "/kxn/run_3526.bin", fData + "/d" + year + "/tdc/deltat_tdc_vuq_1234.bin");
  Place(std::string(XELO_TEST_DATA_DIR) + "/kxn/run_3526.bin", fData + "/d" + year + "/pta/deltat_pta_nir_0042.bin");
  // This file and the next have the same name and the same header. Only the path in the dump tells
  // which folder was searched: 2005 for the format ROOT, d2005/tdc for no format.
  SampleXeloRoot(fData + "/2005/zgo05_his_1234.root");
  SampleXeloRoot(fData + "/d2005/tdc/zgo05_his_1234.root"); // where a name without a format is looked for
  SampleXeloRoot(fData + "/d2006/tdc/root/deltat_tdc_zeb_2006_0099.root");

  const struct Case {
    std::vector<std::string> args;
    std::string path;
    std::string line; // a line of the dump
  } cases[] = {
      {{"-rn", "123", "-ff", "MUD"}, fData + "/d" + year + "/tdc/000123.msr", "\nRun Number         : 45513\n"},
      {{"-rn", "1234", "-ff", "KXN-BIN", "--kxn-bulk", "tdc", "vuq"},
       fData + "/d" + year + "/tdc/deltat_tdc_vuq_1234.bin",
       "\nBeamline           : qoR5.2\n"},
      {{"-rn", "42", "-ff", "kxn-bin", "--kxn-bulk", "pta", "nir"},
       fData + "/d" + year + "/pta/deltat_pta_nir_0042.bin",
       "\nInstrument         : NIR\n"},
      {{"-rn", "1234", "-y", "2005", "-ff", "ROOT"},
       fData + "/2005/zgo05_his_1234.root",
       "  008 - Run Number: 2871 -@1\n"},
      {{"-rn", "1234", "-y", "2005"}, fData + "/d2005/tdc/zgo05_his_1234.root", "  008 - Run Number: 2871 -@1\n"},
      {{"-rn", "99", "-y", "2006", "--kxn-bulk", "tdc", "zeb", "-ff", "XeloRoot"},
       fData + "/d2006/tdc/root/deltat_tdc_zeb_2006_0099.root",
       "  011 - Run Duration: 17305 sec -@3\n"},
  };
  // Path and line are checked separately, since the path shows where the file was found and the
  // line shows that its dump went through.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, kRunpeekOk) << r.err;
    EXPECT_TRUE(Has(r.out, c.path)) << r.out;
    EXPECT_TRUE(Has(r.out, c.line)) << r.out;
  }
  // the guess is announced for a built name, not for a named format
  EXPECT_TRUE(Has(Run({"-rn", "1234", "-y", "2005"}).out, "\n**INFO** the guessed file format is XeloRoot\n"));
  // With -ff there is nothing to guess, so the line about guessing must be missing altogether.
  EXPECT_FALSE(Has(Run({"-rn", "123", "-ff", "MUD"}).out, "**INFO**"));
}

TEST_F(Runpeek, MainSequenceErrors)
{
  // The file exists, so the search succeeds and the run gets as far as the guess, which has
  // nothing to go by in .txt.
  std::ofstream("notes.txt") << "x\n";
  // The cases follow the order of the steps: conflicting options, no name to build, no file found,
  // no format guessed. The last one differs from the others in that its message goes to standard
  // output and leaves standard error empty.
  const struct Case {
    std::vector<std::string> args;
    int status;
    std::string err, out;
  } cases[] = {
      {{"-rn", "5", "-fn", "x.msr"},
       kRunpeekError,
       "\n**ERROR** currently only either runNo or fileName can be handled, not both simultanously.\n",
       ""},
      {{"-rn", "5", "-ff", "QHT"}, kRunpeekError, "\n**ERROR** couldn't get a proper file name.\n", ""},
      {{"-rn", "1234", "-y", "2005"}, kRunpeekError, "\n**ERROR** couldn't find any appropriate file.\n", ""},
      {{"-fn", "missing.msr"}, kRunpeekError, "\n**ERROR** couldn't find any appropriate file.\n", ""},
      {{"-fn", "notes.txt"},
       kRunpeekError,
       "",
       "\n**ERROR** Couldn't guess your file format. You will need to provide it explicitly\n\n"},
  };
  for (const Case& c : cases) {
    // The second argument serves as the label, so a new case needs at least two arguments. A
    // shorter list would be read past its end.
    SCOPED_TRACE(c.args[1]);
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, c.out);
  }
}

TEST_F(Runpeek, GuessesTheFormatFromTheName)
{
  // ".root" anywhere, also in a folder name, wins over every other text
  Place(Fixture("045513.msr"), "run.root.d/045513.msr");
  // The content is a valid MUD file, so the failure can come only from the guess made on the
  // folder name.
  const Result r = Run({"-fn", "run.root.d/045513.msr"});
  EXPECT_TRUE(Has(r.out, "\n**INFO** the guessed file format is XeloRoot\n"));
  EXPECT_EQ(r.status, kRunpeekDumpFailed); // it is no ROOT file
  EXPECT_TRUE(Has(r.err, "\n**ERROR** Couldn't open ROOT file run.root.d/045513.msr")) << r.err;

  // The extension is matched without regard to case, while the name itself is shown as given.
  Place(Fixture("045513.msr"), "045513.MSR");
  const Result m = Run({"-fn", "045513.MSR"});
  EXPECT_EQ(m.status, kRunpeekOk);
  EXPECT_TRUE(Has(m.out, "\n**INFO** the guessed file format is MUD\n"));

  // the format name is shown lower-cased
  const Result u = Run({"-fn", "045513.MSR", "-ff", "MUD"});
  EXPECT_TRUE(Has(u.out, "\nfileName = 045513.MSR, fileFormat = mud\n"));
}

TEST_F(Runpeek, MudDumpsOfTheRealFiles)
{
  for (const FileExpect& e : RealFiles()) {
    SCOPED_TRACE(e.file);
    // The copy lies in the working directory under its bare name, so the path printed in the dump
    // is the same on each machine and the whole output can be compared.
    const std::string path = Place(Fixture(e.file), e.file);
    const Result r = Run({"-fn", path});
    EXPECT_EQ(r.status, kRunpeekOk);
    EXPECT_EQ(r.out, "\n**INFO** the guessed file format is MUD\n" + MudDump(e, path));
  }
}

TEST_F(Runpeek, MudDumpOfDamagedFiles)
{
  // no run description: the failing calls show ???
  {
    // The file gets a histogram group for one histogram and nothing else. It is well formed, so
    // opening works, and the calls for the run description are the ones that fail.
    const int fh = MUD_openWrite("bare.msr", MUD_FMT_TRI_TD_ID);
    ASSERT_GE(fh, 0);
    MUD_setHists(fh, MUD_GRP_TRI_TD_HIST_ID, 1);
    ASSERT_EQ(MUD_closeWrite(fh), 1);
  }
  const Result bare = Run({"-fn", "bare.msr"});
  EXPECT_EQ(bare.status, kRunpeekOk);
  for (const char* line : {"\nRun Title          : ???\n", "\nRun Number         : ???\n",
                           "\nRun Start Time     : ???\n", "\nSample Magn. Field : ???\n", "\nNo of Histos       : 1\n",
                           "\nHisto Name     : \n", "\nHisto Length   : 0\n", "\nTime Zero Bin  : 0\n"})
    EXPECT_TRUE(Has(bare.out, line)) << line << bare.out;

  // This one fails already on opening, so it gives the status for a failed dump and a message on
  // standard error.
  std::ofstream("broken.msr") << "not a mud file at all";
  const Result broken = Run({"-fn", "broken.msr"});
  EXPECT_EQ(broken.status, kRunpeekDumpFailed);
  EXPECT_EQ(broken.err, "\n**ERROR** Couldn't open mud-file broken.msr, sorry.\n");
}

TEST_F(Runpeek, KxnBinDumps)
{
  const std::string bin = std::string(XELO_TEST_DATA_DIR) + "/kxn/run_3526.bin";
  // The name carries the token vuq, from which the instrument lines of the dump are taken. Run
  // number, times and histograms come from the content.
  Place(bin, "deltat_tdc_vuq_3526.bin");
  const Result r = Run({"-fn", "deltat_tdc_vuq_3526.bin"});
  EXPECT_EQ(r.status, kRunpeekOk);
  const std::string head = "\n**INFO** the guessed file format is KXN-BIN\n"
                           "\n-------------------\nfileName = deltat_tdc_vuq_3526.bin, fileFormat = kxn-bin\n"
                           "-------------------\nRun Title          : NSR c-axis // mu momentum // mu-spin";
  // The beginning is compared at a fixed position, because the file name and format block must
  // come first, directly after the line about the guess.
  EXPECT_EQ(r.out.substr(0, head.size()), head);
  // Histograms count from 0 here, so five of them end at number 4, unlike the MUD dump, which
  // starts at 1. The field entry has no line end because only the start of that line is checked.
  for (const char* line :
       {"\nRun Number         : 3526\n", "\nRun Start Time     : 20-AUG-10; 10:16:16\n",
        "\nRun Stop Time      : 20-AUG-10; 13:23:57\n", "\nLaboratory         : KXN\n",
        "\nInstrument         : VUQ\nBeamline           : qoR5.2\nMuon Beam Momentum : 28 MeV/c\n"
        "Muon Species       : likely to be positive muons\nMuon Source        : Target R\n",
        "\nSample Temp. 1     : 1.99805 (0.02191) K\n", "\nSample Mag. Field  : 0.000G", "\nNo of Histos       : 5\n",
        "\nTime Resolution    : 0.976562 ns\n",
        "\n-------------------\nHisto No           : 0\nHisto Name         : Forw\nHisto Length       : 10240\n"
        "Time Zero Bin      : 297\nFirst Good Bin     : 303\nLast Good Bin      : 10229\n"
        "No of Events       : 10567335\n",
        "\nHisto No           : 4\nHisto Name         : Rite\n"})
    EXPECT_TRUE(Has(r.out, line)) << line;
  // The closing text is 22 characters long: a line end, 19 dashes and two more line ends. It must
  // be the very last output.
  EXPECT_EQ(r.out.substr(r.out.size() - 22), "\n-------------------\n\n");

  // without an instrument token in the name
  Place(bin, "run_3526.bin");
  const Result plain = Run({"-fn", "run_3526.bin"});
  EXPECT_TRUE(Has(plain.out, "\nInstrument         : ???\nBeamline           : ???\nMuon Beam Momentum : ??? MeV/c\n"
                             "Muon Species       : ???\nMuon Source        : ???\n"))
      << plain.out;

  // a file the reader cannot read
  std::ofstream("bad.bin") << "";
  // The message for an unreadable file comes on standard output here, while the MUD dumper uses
  // standard error. The status is the same for both.
  const Result bad = Run({"-fn", "bad.bin"});
  EXPECT_EQ(bad.status, kRunpeekDumpFailed);
  EXPECT_TRUE(Has(bad.out, "\n**ERROR** couldn't open kxn-bin file, or failed while reading the header.\n")) << bad.out;
}

TEST_F(Runpeek, InstrumentInfo)
{
  // A name without a known token gives an empty list, so the result has to be tested before an
  // element is read.
  EXPECT_TRUE(runpeek_instrument_info("run.msr").empty());
  // Upper case in the name does not matter. The entries are in the order in which the dump prints
  // them: instrument, beamline, momentum, species, source.
  EXPECT_EQ(runpeek_instrument_info("/d2024/DELTAT_TDC_ZEB_0001.BIN"),
            (std::vector<std::string>{"ZEB", "seK8", "60-125 MeV/c", "likely to be positive muons", "Target W"}));
  // The shown name need not be the token: ombra is listed as ZEPH7.
  EXPECT_EQ(runpeek_instrument_info("tdc_ombra_2024_00001.rqv")[0], "ZEPH7");
  EXPECT_EQ(runpeek_instrument_info("x_vuq_nir_.bin")[0], "VUQ"); // first row wins
}

TEST_F(Runpeek, RootDumps)
{
  // ZGO layout, written by the example generator
  const pxelo::PProcessResult gen =
      pxelo::RunProcess({GEN_BIN, fDir->Str(), "zgo", "--format", "root-npp", "--histos", "4"});
  // The file under test comes from a separate program, so its failure ends the test here with its
  // own description instead of causing misleading dump errors below.
  ASSERT_TRUE(gen.Succeeded()) << gen.Describe();
  // The format is named because the guess for a .root name is XeloRoot, which would change the
  // file format line that is compared below.
  const Result zgo = Run({"-fn", "zgo.root", "-ff", "ROOT"});
  EXPECT_EQ(zgo.status, kRunpeekOk) << zgo.err;
  for (const char* line :
       {"\nfileName = zgo.root, fileFormat = root\n", "\nRun Title          : synthetic TF run 100 G\n",
        "\nRun Number         : 2026\n", "\nLaboratory         : KXN\nInstrument         : ZGO\n",
        "\nSample Temperature : 10+-0.1 K\n", "\nSample Mag. Field  : 100+-0.5 G\n", "\nNo of Histos       : 4\n",
        "\nZGO Specific Entries :\n", "\nImpl. Energy       : 20 keV\n",
        "\nDetector Info (for all detectors the same): \n", "\nTime Zero Bin      : 250\n"})
    EXPECT_TRUE(Has(zgo.out, line)) << line << zgo.out;

  // XeloRoot layout: the header's own dump
  SampleXeloRoot("sample.root");
  // No format is given, so this also covers the guess from .root. The sample is found under its
  // bare name in the working directory.
  const Result xr = Run({"-fn", "sample.root"});
  EXPECT_EQ(xr.status, kRunpeekOk);
  EXPECT_TRUE(Has(xr.out, "\n***************************************\nheader info of file : sample.root\n"));
  EXPECT_TRUE(Has(xr.out, "\nDetectorInfo/Detector007\n  "));

  // -s: no run summary in the sample file
  const Result noSummary = Run({"-fn", "sample.root", "-s"});
  // A summary that was asked for but is missing counts as a failed dump, even though the same file
  // is dumped without trouble when -s is left out.
  EXPECT_EQ(noSummary.status, kRunpeekDumpFailed);
  EXPECT_EQ(noSummary.err, "\n**ERROR** Couldn't obtain RunSummary sample.root\n");

  // with a run summary
  {
    // The header is put into a folder by hand, because the summary has to be added to that folder
    // before it is written.
    TXeloRunHeader header(true);
    rootio::TFolder folder("RunHeader", "XeloRoot Run Header Info");
    ASSERT_TRUE(header.FillFolder(&folder));
    auto* summary = folder.Emplace<rootio::TObjArray>();
    // The name is what the entry can be looked up by, so it must be set before the folder goes to
    // the file.
    summary->SetName("RunSummary");
    // The lines bring their own line ends. The expected text shows them once, so the dumper must
    // add none.
    summary->Add(std::make_unique<rootio::TObjString>("line one\n"));
    summary->Add(std::make_unique<rootio::TObjString>("RA-L = 12.3 kV\n"));
    rootio::TFile f;
    ASSERT_TRUE(f.Create("summary.root").ok());
    ASSERT_TRUE(f.WriteObject(folder).ok());
    // Closing completes the file, so it has to happen before runpeek opens it. The block also ends
    // the life of the file object before the next call.
    ASSERT_TRUE(f.Close().ok());
  }
  const Result withSummary = Run({"-fn", "summary.root", "--summary"});
  EXPECT_EQ(withSummary.status, kRunpeekOk) << withSummary.err;
  EXPECT_TRUE(
      Has(withSummary.out, "++++++++++++++++++++\n Run Summary\n++++++++++++++++++++\nline one\nRA-L = 12.3 kV\n"))
      << withSummary.out;

  // a ROOT file with neither layout
  const Result other =
      Run({"-fn", std::string(XELO_TEST_DATA_DIR) + "/rootio/samples/groot-tdatime.root", "-ff", "XeloRoot"});
  // The file opens as ROOT, so the failure comes from the missing header folders. The message
  // names both layouts although XeloRoot was asked for.
  EXPECT_EQ(other.status, kRunpeekDumpFailed);
  EXPECT_TRUE(Has(other.err, "\n**ERROR** Couldn't neither obtain RunInfo (ZGO), nor RunHeader (XeloRoot) from "))
      << other.err;
}

TEST_F(Runpeek, QhtAndNexus)
{
  // Three rules in one file: a carriage return before the line end is dropped, a line of 300
  // characters is cut to 255, and the cut also ends the dump, so the line after it does not
  // appear.
  std::ofstream("run.qht") << "Instrument: GPS\r\nRun: 42\n" << std::string(300, 'x') << "\nnever shown\n";
  const Result r = Run({"-fn", "run.qht"});
  EXPECT_EQ(r.status, kRunpeekOk);
  EXPECT_EQ(r.out, "\n**INFO** the guessed file format is QHT\n"
                   "\n-------------------\nfileName = run.qht, fileFormat = qht\n-------------------"
                   "\nInstrument: GPS\nRun: 42\n" +
                       std::string(255, 'x') + "\n-------------------\n\n");

  // An empty line ends the dump as well: a and b are shown, c is not.
  std::ofstream("short.qzar") << "a\nb\n\nc\n";
  const Result s = Run({"-fn", "short.qzar"});
  EXPECT_TRUE(Has(s.out, "-------------------\na\nb\n-------------------\n\n")) << s.out;

  // The dumper is called directly, because the main function would stop at the file search and
  // never reach this message. The streams are restored before the captured text is read.
  CaptureStreams cap;
  EXPECT_FALSE(runpeek_qht("gone.qht", "qht"));
  cap.Restore();
  EXPECT_EQ(cap.Out(), "\n**ERROR** haven't found \"gone.qht\", will quit.\n\n");

  std::ofstream("run.nxs") << "";
  const Result n = Run({"-fn", "run.nxs"});
  // The expected failure holds for a build without NeXus support. With support enabled, this case
  // would need other texts, and an empty file would no longer do.
  EXPECT_EQ(n.status, kRunpeekDumpFailed);
  EXPECT_TRUE(Has(n.out, "\nSorry, NeXus is not enabled, hence I cannot help you.\n"));
}

// The program's own exit statuses.
TEST(RunpeekProgram, ExitStatuses)
{
  // This test has no fixture, so it brings its own directory and passes it to the child as the
  // working directory, where missing.msr is looked for.
  TempDir dir("program");
  pxelo::PProcessOptions opt;
  opt.workingDir = dir.Str();
  // HOME points to the temporary directory, so settings in the home of whoever runs the tests
  // cannot influence the program.
  opt.setEnv = {{"HOME", dir.Str()}};
  std::string out;
  // The options keep a pointer to out, so the string must live as long as they are used. Standard
  // error is merged into it, which lets the last check print everything the program said.
  opt.captureStdout = &out;
  opt.stderrToStdout = true;
  // Status 1 stands for errors before a dump starts, such as a bad option or a missing file.
  // Status 2 stands for a file that was found but could not be dumped, and 0 for success.
  EXPECT_EQ(pxelo::RunProcess({RUNPEEK_BIN, "-y", "1949"}, opt).exitCode, 1);
  EXPECT_EQ(pxelo::RunProcess({RUNPEEK_BIN, "-fn", "missing.msr"}, opt).exitCode, 1);
  std::ofstream(dir / "bad.msr") << "no mud";
  EXPECT_EQ(pxelo::RunProcess({RUNPEEK_BIN, "-fn", "bad.msr"}, opt).exitCode, 2);
  // Emptied first, so that the run number found below can come only from the last call.
  out.clear();
  EXPECT_EQ(pxelo::RunProcess({RUNPEEK_BIN, "-fn", Fixture("040003.msr")}, opt).exitCode, 0);
  EXPECT_TRUE(Has(out, "\nRun Number         : 40003\n")) << out;
}
