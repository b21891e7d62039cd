// convall: its command line (messages, usage and exit statuses) and real
// conversions of the facility's KXN-BIN file, read back by our readers and,
// for the ROOT files, by jsroot.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <set>
#include <thread>

#include "ConvertTestUtil.h"
#include "PConvallProgram.h"
#include "StrUtil.h"
#include "XeLO_td_KXN_bin.h"

using convtest::ProgramResult;
using convtest::RunProgram;

namespace
{

// A path set by the build. RunProgram hands it to execv, which does not search PATH, so a bare
// program name would not do.
const std::string kConvall = CONVALL_BIN;

// Frames a message the way convall prints it. The newline at both ends matters when messages
// follow each other: E18 + E19 has an empty line between the two, and the tests compare that text
// in full.
std::string E(const std::string& text)
{
  return "\n>> convall **ERROR** " + text + "\n";
}

// These two follow another error whenever the options read up to that point gave no input (E18) or
// no conversion (E19), so the expected texts below are sums of them.
const std::string E18 = E("neither a input filename list, nor a run list was given.");
const std::string E19 = E("conversion information is missing.");

// Puts the program in front as argv[0] and runs it in dir. No home is passed on, so HOME is dir as
// well and the startup file is looked for there, not in the home of whoever runs the tests.
ProgramResult Convall(std::vector<std::string> args, const std::string& dir)
{
  args.insert(args.begin(), kConvall);
  return RunProgram(args, dir);
}

// The startup file in HOME (dir), as convall writes it the first time, so
// that later runs write no note about it.
void WriteStartupFile(const std::string& dir)
{
  // none.qht need not exist: the result of the conversion is dropped, and what counts is the
  // startup file written on the way. A test that compares standard error in full has to call this
  // first, or the note about the new file would be part of the text.
  RunProgram({kConvall, "-f", "none.qht", "-c", "qht", "ascii"}, dir);
  // A failed ASSERT returns from this helper only; the calling test is marked as failed but goes
  // on.
  ASSERT_TRUE(fs::exists(dir + "/.xelofit/xelofit_startup.xml"));
}

// convall run in dir with more environment; standard output into a pipe
// nobody reads (closedStdout) or a file, standard error kept.
ProgramResult ConvallWith(std::vector<std::string> args, const std::string& dir,
                          const std::vector<std::pair<std::string, std::string>>& env, bool closedStdout)
{
  args.insert(args.begin(), kConvall);
  convtest::RunOptions options;
  options.env = env;
  options.closedStdout = closedStdout;
  return RunProgram(args, dir, options);
}

// Takes the usage text from convall_syntax, called inside the test process, so the comparison with
// the program's output follows changes of the text without a copy kept here.
std::string Usage()
{
  testing::internal::CaptureStdout();
  convall_syntax();
  return testing::internal::GetCapturedStdout();
}

} // namespace

// Every message of the command line, with the usage text and the exit
// status that follow it.
TEST(Convall, OptionTable)
{
  TempTree tree("convall_options");
  // The content is no valid QHT on purpose. The cases of the table end before the file is read,
  // and the failing conversion further down relies on it being unreadable.
  WriteText(tree.Path("a.qht"), "not a qht file");
  WriteStartupFile(tree.Path());
  const std::string usage = Usage();
  // The text comes from the same code as the program's output, so the comparison alone would also
  // accept an empty or cut usage; its first and last lines are therefore fixed here.
  ASSERT_TRUE(strutil::BeginsWith(usage, "\nusage: convall [--help]   : will show this help.\n")) << usage;
  ASSERT_TRUE(strutil::EndsWith(usage, "      name, e.g. 2010/zgo10_his_0123_rebin25.root\n\n")) << usage;

  // A complete request. Since -f and -c come first, an error in the options that with() appends
  // stands alone, without E18 or E19 behind it.
  const std::vector<std::string> fc = {"-f", "a.qht", "-c", "qht", "ascii"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = fc;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  // One command line with its whole standard error, whether the usage text fills standard output,
  // and the exit status.
  struct Case {
    std::vector<std::string> args;
    std::string err;
    bool usage;
    int status;
  };
  // Parsing stops at the first error, and the complaints about what is still missing follow. In
  // "-r abc -c qht ascii" the bad run list comes first, so -c is never reached and both E18 and
  // E19 appear. With "-f a.qht -c qht" the input is already known, so E19 alone follows. With "-r
  // 5 99999999999" the 5 has been taken as well, and E18 is absent.
  const Case cases[] = {
      {{"-s", "-f"}, E("found input option '-f' without any arguments") + E18 + E19, true, 254},
      {{"-f", "a.qht", "-o"}, E("found output file name option '-o' without any arguments") + E19, true, 254},
      {{"-s", "-r"}, E("found input option '-r' without any arguments") + E18 + E19, true, 254},
      {{"-r", "abc", "-c", "qht", "ascii"},
       E("found input option '-r' without any valid arguments") + E18 + E19,
       true,
       254},
      {{"-f", "a.qht", "-c", "qht"}, E("found option '-c' with missing arguments") + E19, true, 254},
      {{"-f", "a.qht", "-c", "foo", "ascii"}, E("found unkown input data file format option 'foo'") + E19, true, 254},
      {{"-f", "a.qht", "-c", "qht", "xyz"}, E("found unkown output data file format option 'xyz'") + E19, true, 254},
      {with({"-p"}), E("found output option '-p' without any argument."), true, 254},
      {with({"-rebin"}), E("found output option '-rebin' without any argument."), true, 254},
      {with({"-rebin", "0"}), E("found in option '-rebin 0' which doesn't make any sense."), true, 254},
      {with({"-rebin", "2x"}), E("found in option '-rebin 2x' which doesn't make any sense."), true, 254},
      {with({"-t", "x"}), E("found option '-t' with missing arguments"), true, 254},
      {with({"-t", "-x", "y"}), E("found invalid template in option '-t'"), true, 254},
      {with({"-y", "123"}), E("found in option '-y' the argument '123' which is neither of the form 'yy' nor 'yyyy'."),
       true, 254},
      {with({"-y", "ab"}), E("found in option '-y' the argument 'ab' which is not a number."), true, 254},
      {with({"-y"}), "", true, 254},
      {with({"-z", "g"}), E("found option '-z' with missing arguments"), true, 254},
      {with({"-z", "-g", "arch"}), "", true, 254},
      {with({"-z", "x", "arch"}), E("found in option '-z' compression tag 'x' which is not supported."), true, 254},
      {{"--foo", "bar"}, E("found unrecognized option --foo") + E18 + E19, true, 254},
      {{"-r", "100-101", "102", "-c", "qht", "ascii"}, E("found unrecognized option 102") + E19, true, 254},
      {{"-c", "qht", "ascii"}, E18, true, 254},
      {{"-f", "a.qht"}, E19, true, 254},
      {{"-r", "5", "-c", "qht", "ascii", "-o", "x"},
       E("found option '-o' with multiple input file names, which doesn't make any sense."),
       true,
       254},
      {{"-f", "a.qht", "b.qht", "-c", "qht", "ascii", "-o", "x"},
       E("found option '-o' with multiple input file names, which doesn't make any sense."),
       true,
       254},
      {with({"-o", "x", "-t", "a", "b"}), E("found option '-o' cannot be combined with option '-t'."), true, 254},
      {{"-f", "a.qht", "-c", "QHT", "qht"},
       "\n>> convall **ERROR** input data format == output data format, only allowed if rebin != 1.\n"
       "            will ignore the request.\n\n",
       false,
       0},
      // a run number beyond the int range is refused, never run as 2147483647
      {{"-r", "5", "99999999999", "-c", "qht", "ascii"},
       E("found in option '-r' the run number '99999999999' which lies beyond 2147483647.") + E19,
       true,
       254},
      // every number of every run-list form beyond the int range, never a
      // part of it ("1-99999999999" is no run 1)
      {{"-r", "1-99999999999", "-c", "mud", "ascii", "-t", "[rrrrrr].msr", "x[rrrrrr].ascii"},
       E("found in option '-r' the run number '99999999999' which lies beyond 2147483647.") + E18 + E19,
       true,
       254},
      {{"-r", "1-2147483648", "-c", "qht", "ascii"},
       E("found in option '-r' the run number '2147483648' which lies beyond 2147483647.") + E18 + E19,
       true,
       254},
      {{"-r", "99999999999-5", "-c", "qht", "ascii"},
       E("found in option '-r' the run number '99999999999' which lies beyond 2147483647.") + E18 + E19,
       true,
       254},
      {{"-r", "5", "6-99999999999", "-c", "qht", "ascii"},
       E("found in option '-r' the run number '99999999999' which lies beyond 2147483647.") + E19,
       true,
       254},
      {{"-r", "99999999999x", "-c", "qht", "ascii"},
       E("found in option '-r' the run number '99999999999' which lies beyond 2147483647.") + E18 + E19,
       true,
       254},
      {{"-r", "-2147483649", "-c", "qht", "ascii"},
       E("found in option '-r' the run number '-2147483649' which lies beyond -2147483648.") + E18 + E19,
       true,
       254},
      {with({"-h", "0", "99999999999"}),
       E("found in option '-h' the histo group '99999999999' which lies beyond 2147483647."), true, 254},
      {with({"-h", "20-99999999999"}),
       E("found in option '-h' the histo group '99999999999' which lies beyond 2147483647."), true, 254},
      // an output folder that is not there: said so, nothing read
      {with({"-p", "nofolder"}), E("the output folder 'nofolder/' does not exist or is no folder, nothing converted."),
       false, 1},
      // a run range that would expand to an absurd number of runs
      {{"-r", "1-2000000000", "-c", "qht", "ascii"},
       E("found in option '-r' the run range '1-2000000000' of 2000000000 runs, at most 100000 runs can be "
         "converted at once.") +
           E18 + E19,
       true,
       254},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args)
      line += a + " ";
    SCOPED_TRACE(line);
    const ProgramResult res = Convall(c.args, tree.Path());
    EXPECT_EQ(res.status, c.status);
    EXPECT_EQ(res.err, c.err);
    // Without the usage text standard output must be empty, so a stray message printed there fails
    // the case too.
    EXPECT_EQ(res.out, c.usage ? usage : "");
  }

  // the dispatch of no or one argument
  struct Single {
    std::vector<std::string> args;
    int status;
    bool usage;
  };
  // A lone --very-long is answered like --version, while a lone -v gets the usage text and status
  // 254. Neither writes to standard error.
  for (const Single& s : {Single{{}, 0, true}, Single{{"--help"}, 0, true}, Single{{"-v"}, 254, true},
                          Single{{"--version"}, 0, false}, Single{{"--very-long"}, 0, false}}) {
    const ProgramResult res = Convall(s.args, tree.Path());
    // The first call has no argument at all, and args[0] of an empty vector would be undefined,
    // hence the test for empty.
    EXPECT_EQ(res.status, s.status) << (s.args.empty() ? "" : s.args[0]);
    EXPECT_EQ(res.err, "");
    if (s.usage) {
      EXPECT_EQ(res.out, usage);
    } else {
      EXPECT_TRUE(strutil::BeginsWith(res.out, "\nconvall version: ")) << res.out;
      EXPECT_TRUE(strutil::EndsWith(res.out, ", ROOT-file library version: rootio 1\n\n")) << res.out;
    }
  }

  // a conversion that fails ends with a non-zero status after E23
  ProgramResult res = Convall(fc, tree.Path());
  // Status 1 stands for a request that was understood but failed, as for the output folder that
  // does not exist; errors in the options give 254.
  EXPECT_EQ(res.status, 1);
  EXPECT_TRUE(strutil::EndsWith(res.err, "\n>> PRunDataHandler::ReadWriteFilesList(): **ERROR** Couldn't read file "
                                         "a.qht\n" +
                                             E("Couldn't read all data files, will quit ...")))
      << res.err;

  // the startup file: unreadable (W1) or not there and not creatable (W2)
  WriteText(tree.Path("w1/xelofit_startup.xml"), "<not xml");
  WriteText(tree.Path("w1/a.qht"), "x");
  // w1 has no .xelofit folder of its own, so the malformed file lying directly in w1, which is
  // both working directory and HOME, is the one that gets read.
  res = Convall(fc, tree.Path("w1"));
  EXPECT_TRUE(Has(res.err, "\n>> convall **WARNING** Reading/parsing xelofit_startup.xml failed.\n")) << res.err;
  fs::create_directories(tree.Path("w2"));
  WriteText(tree.Path("w2/a.qht"), "x");
  // Calls RunProgram itself to set a HOME that does not exist. Convall would make w2 the home,
  // where the startup file could be created and no warning would come.
  res = RunProgram({kConvall, "-f", "a.qht", "-c", "qht", "ascii"}, tree.Path("w2"), "/nonexistent/home");
  EXPECT_TRUE(Has(res.err, "\n>> convall **WARNING** couldn't find ")) << res.err;
}

// What the options put into the request.
TEST(Convall, RequestFromOptions)
{
  PConvallInfo info;
  // The output folder is set before parsing, so that a request without -p has one; here -p
  // replaces it.
  info.outDirectory = "./";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // Calls the parser in the test process, so the filled request can be looked at field by field. A
  // return of -1 means that the options were accepted and the conversion may go on.
  const int status =
      ConvallParseOptions({"-r", "12-10", "-c", "XeloRoot", "NEXUS2-hdf5", "-p", "out", "-z", "gzip", "pack", "-rebin",
                           "25", "-y",    "24", "-s",       "-h",          "0",  "20",  "-t", "a",    "b"},
                          info);
  const std::string err = testing::internal::GetCapturedStderr();
  // The text is not needed, but the capture has to be ended: googletest allows one capture of
  // standard output at a time, and a second one is started below.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, -1) << err;
  // The range was given downwards, as 12-10, and comes out in ascending order.
  EXPECT_EQ(info.runNumbers, (PIntVector{10, 11, 12}));
  EXPECT_EQ(info.inFormat, "XeloRoot"); // as written
  EXPECT_EQ(info.outFormat, "NEXUS2-hdf5");
  // A slash is appended to the folder when it lacks one. "dir/" in the second request already has
  // it and stays as it is.
  EXPECT_EQ(info.outDirectory, "out/");
  // The archive kind is a number: the word gzip gives 1 here, and the letter b gives 2 in the
  // second request.
  EXPECT_EQ(info.archiveKind, 1);
  EXPECT_EQ(info.archiveName, "pack");
  EXPECT_EQ(info.rebinFactor, 25u);
  EXPECT_EQ(info.yearString, "24");
  EXPECT_TRUE(info.writeToStdout);
  EXPECT_EQ(info.histoGroups, (PIntVector{0, 20}));
  EXPECT_EQ(info.inTemplate, "a");
  EXPECT_EQ(info.outTemplate, "b");

  PConvallInfo list;
  list.outDirectory = "./";
  testing::internal::CaptureStdout();
  // -h stands last and without a number. That is no error: the parser still returns -1 and the
  // list of histogram groups stays empty.
  EXPECT_EQ(ConvallParseOptions({"-f", "a", "b", "-c", "qht", "root", "-p", "dir/", "-z", "b", "x", "-h"}, list), -1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(list.inFileName, (PStringVector{"a", "b"}));
  EXPECT_EQ(list.outDirectory, "dir/");
  EXPECT_EQ(list.archiveKind, 2);
  EXPECT_TRUE(list.histoGroups.empty());
}

// A conversion that fails says what failed: a converted file that cannot be
// written is no file that cannot be read; a reader of standard output that
// goes away leaves no temporary file behind; a conversion killed while the
// archive is made leaves no half-written archive under its name.
TEST(Convall, FailuresNameWhatFailed)
{
  TempTree tree("convall_fail");
  WriteStartupFile(tree.Path());
  // 4294967296 is 2^32, one more than an unsigned 32-bit integer can hold. It is the third value,
  // and since bins count from 0 and histograms from 1, the message names bin 2 of histo 1.
  const std::string qht = "Groups: 1\nChannels: 4\nResolution: 0.1\n\n1 2 4294967296 3\n";
  WriteText(tree.Path("big.qht"), qht);

  fs::create_directories(tree.Path("out"));
  ProgramResult res = Convall({"-f", "big.qht", "-c", "qht", "kxn-bin", "-p", "out"}, tree.Path());
  EXPECT_EQ(res.status, 1);
  EXPECT_TRUE(Has(res.err, "WriteKxnBinFile(): **ERROR** bin 2 of histo 1 holds 4294967296 counts, more than a "
                           "kxn-bin file can hold, nothing written."))
      << res.err;
  EXPECT_TRUE(strutil::EndsWith(res.err, E("Couldn't write all converted data files, will quit ..."))) << res.err;
  // Status and message alone would not show a file that was begun and then abandoned, so the
  // folder has to be empty as well.
  EXPECT_TRUE(convtest::Listing(tree.Path("out")).empty());

  // convall -s | head: the pipe closes, the temporary file goes
  WriteText(tree.Path("small.qht"), "Groups: 1\nChannels: 4\nResolution: 0.1\n\n1 2 4 3\n");
  for (const char* format : {"ascii", "mud"}) {
    SCOPED_TRACE(format);
    fs::create_directories(tree.Path(std::string("st_") + format));
    // TMPDIR and the output folder are the same here, so a temporary file left in either place
    // shows up in the one listing below.
    res = ConvallWith({"-f", "small.qht", "-c", "qht", format, "-s", "-p", std::string("st_") + format}, tree.Path(),
                      {{"TMPDIR", tree.Path(std::string("st_") + format)}}, true);
    // RunProgram resets SIGPIPE to its default, which kills a process that writes into a pipe
    // without a reader. Status 1 instead of a negative signal number shows that convall handled
    // the failed write itself and could clean up.
    EXPECT_EQ(res.status, 1) << res.err;
    EXPECT_TRUE(Has(res.err, "to the standard output")) << res.err;
    EXPECT_TRUE(convtest::Listing(tree.Path(std::string("st_") + format)).empty());
  }

  // killed while tar writes the archive
  fs::create_directories(tree.Path("bin"));
  const std::string tar = tree.Path("bin/tar");
  WriteText(tar, "#!/bin/sh\necho partial > \"$3\"\nkill -9 $PPID\nexit 0\n");
  chmod(tar.c_str(), 0755);
  fs::create_directories(tree.Path("arch"));
  const char* path = std::getenv("PATH");
  res = ConvallWith({"-f", "small.qht", "-c", "qht", "ascii", "-p", "arch", "-z", "g", "runs"}, tree.Path(),
                    {{"PATH", tree.Path("bin") + ":" + (path ? path : "")}}, false);
  EXPECT_EQ(res.status, -SIGKILL) << res.err;
  EXPECT_FALSE(fs::exists(tree.Path("arch/runs.tar.gz")));
}

// The facility's KXN-BIN file converted to XeloRoot, ZGO ROOT, ASCII and
// QHT and read back: the bin sums its description lists.
TEST(Convall, FacilityFileThroughEveryFormat)
{
  TempTree tree("convall_real");
  WriteStartupFile(tree.Path());
  const std::string real = std::string(XELO_TEST_DATA_DIR) + "/kxn/run_3526.bin";
  // The total counts of the five histograms. A sum does not notice bins that were shifted or
  // swapped, so the first twelve bins of the first histogram are compared one by one as well.
  const std::vector<double> sums = {10843880, 14241727, 24339411, 21498010, 1878039};
  const std::vector<double> firstForw = {40, 47, 42, 54, 37, 56, 57, 35, 59, 50, 48, 54};

  struct Case {
    const char* format;
    const char* file;
  };
  // XeloRoot and ZGO ROOT both name their file run_3526.root, so the formats write into separate
  // folders.
  for (const Case& c : {Case{"xeloroot", "xr/run_3526.root"}, Case{"root", "zgo/run_3526.root"},
                        Case{"ascii", "as/run_3526.ascii"}, Case{"qht", "qh/run_3526.qht"}}) {
    SCOPED_TRACE(c.format);
    const std::string dir = fs::path(tree.Path(c.file)).parent_path().string();
    fs::create_directories(dir);
    const ProgramResult res = Convall({"-f", real, "-c", "KXN-BIN", c.format, "-p", dir}, tree.Path());
    ASSERT_EQ(res.status, 0) << res.err;
    ASSERT_TRUE(fs::exists(tree.Path(c.file))) << res.out;

    std::vector<std::vector<double>> histos;
    if (std::string(c.format) == "ascii") {
      // The columns hold whole numbers and become vectors of double here, so the checks below
      // serve the text format and the formats read by the handler alike.
      for (const auto& col : convtest::AsciiColumns(tree.Path(c.file)))
        histos.emplace_back(col.begin(), col.end());
    } else {
      ConvertHandler h;
      h.SetRun(tree.Path(c.file), "real");
      testing::internal::CaptureStdout();
      // ReadRootFile serves both ROOT formats: it is not told which of the two it gets.
      const bool ok = (std::string(c.format) == "qht") ? h.ReadQhtFile() : h.ReadRootFile();
      testing::internal::GetCapturedStdout();
      ASSERT_TRUE(ok);
      PRawRunData* run = h.GetRunData(0u);
      EXPECT_EQ(run->GetRunNumber(), 3526);
      EXPECT_NEAR(run->GetTimeResolution(), 0.9765625, 1e-9);
      for (unsigned int k = 0; k < run->GetNoOfHistos(); ++k)
        histos.push_back(*run->GetDataSet(k, false)->GetData());
      if (std::string(c.format) != "qht") {
        EXPECT_DOUBLE_EQ(run->GetDataSet(0, false)->GetTimeZeroBin(), 297.0);
        EXPECT_DOUBLE_EQ(run->GetDataSet(3, false)->GetTimeZeroBin(), 305.0);
      }
    }
    ASSERT_EQ(histos.size(), sums.size());
    for (size_t k = 0; k < sums.size(); ++k) {
      double sum = 0.0;
      for (double v : histos[k])
        sum += v;
      // Exact comparison of doubles is right here: the counts are whole numbers, and sums far
      // below 2^53 carry no rounding error.
      EXPECT_EQ(sum, sums[k]) << "histogram " << k + 1;
      // A lower bound, since a format may add a bin at the end; the ROOT files, for instance, have
      // 10241 bins for the 10240 of the source. An extra bin with counts in it would still change
      // the sum.
      EXPECT_GE(histos[k].size(), 10240u);
    }
    EXPECT_EQ(std::vector<double>(histos[0].begin(), histos[0].begin() + 12), firstForw);
  }
}

// The facility's KXN-BIN file converted to MUD and back to KXN-BIN: the bin
// sums of its description, t0, good bins and times all the way; to standard
// output the same MUD file, once.
TEST(Convall, FacilityFileToMudAndBack)
{
  TempTree tree("convall_mud");
  WriteStartupFile(tree.Path());
  const std::string real = std::string(XELO_TEST_DATA_DIR) + "/kxn/run_3526.bin";
  const std::vector<double> sums = {10843880, 14241727, 24339411, 21498010, 1878039};
  const std::vector<double> firstForw = {40, 47, 42, 54, 37, 56, 57, 35, 59, 50, 48, 54};
  // Time zero and good bins per histogram, in file order. They differ between histograms, so
  // values assigned to the wrong one are noticed.
  const double t0[5] = {297, 297, 298, 305, 296};
  const PIntPair good[5] = {{303, 10229}, {303, 10229}, {304, 10229}, {311, 10229}, {302, 10221}};

  fs::create_directories(tree.Path("mu"));
  fs::create_directories(tree.Path("back"));
  ProgramResult res = Convall({"-f", real, "-c", "KXN-BIN", "MUD", "-p", "mu"}, tree.Path());
  ASSERT_EQ(res.status, 0) << res.err;
  const std::string mud = tree.Path("mu/run_3526.msr");
  ASSERT_TRUE(fs::exists(mud)) << res.out;
  // The input is the MUD file just written, not the facility's file, so whatever the first
  // conversion loses is missing from the second result too.
  res = Convall({"-f", mud, "-c", "mud", "kxn-bin", "-p", "back"}, tree.Path());
  ASSERT_EQ(res.status, 0) << res.err;
  const std::string kxn = tree.Path("back/run_3526.bin");
  ASSERT_TRUE(fs::exists(kxn)) << res.out;

  struct Step {
    const char* what;
    std::string path;
    bool (ConvertHandler::*read)();
  };
  // The same checks run on both files through a pointer to the matching read method. The MUD file
  // comes first, which tells whether a loss happened on the way there or on the way back.
  for (const Step& step : {Step{"mud", mud, &ConvertHandler::ReadMudFile},
                           Step{"back to kxn-bin", kxn, &ConvertHandler::ReadKxnBinFile}}) {
    SCOPED_TRACE(step.what);
    ConvertHandler h;
    h.SetRun(step.path, "run_3526");
    bool ok = false;
    const auto c = convtest::Capture([&] { ok = (h.*step.read)(); });
    ASSERT_TRUE(ok) << c.err;
    PRawRunData* run = h.GetRunData(0u);
    EXPECT_EQ(run->GetRunNumber(), 3526);
    // 0.9765625 ns is 976562.5 fs. Rounded to whole femtoseconds it is off by 0.5 fs, or 5e-7 ns,
    // which 1e-6 allows and the 1e-9 of the test before would not.
    EXPECT_NEAR(run->GetTimeResolution(), 0.9765625, 1e-6); // MUD: whole fs
    EXPECT_EQ(*run->GetStartDate(), "2010-08-20");
    EXPECT_EQ(*run->GetStartTime(), "10:16:16");
    EXPECT_EQ(*run->GetStopTime(), "13:23:57");
    ASSERT_EQ(run->GetNoOfHistos(), sums.size());
    for (unsigned int k = 0; k < sums.size(); ++k) {
      const PRawRunDataSet* set = run->GetDataSet(k, false);
      const PDoubleVector& bins = *set->GetData();
      ASSERT_GE(bins.size(), 10240u);
      EXPECT_EQ(std::accumulate(bins.begin(), bins.end(), 0.0), sums[k]) << "histogram " << k + 1;
      EXPECT_EQ(set->GetTimeZeroBin(), t0[k]) << "histogram " << k + 1;
      EXPECT_EQ(PIntPair(set->GetFirstGoodBin(), set->GetLastGoodBin()), good[k]) << "histogram " << k + 1;
    }
    const PDoubleVector& forw = *run->GetDataSet(0, false)->GetData();
    EXPECT_EQ(PDoubleVector(forw.begin(), forw.begin() + 12), firstForw);
  }

  // streamed: the bytes of the MUD file on standard output, no file left
  fs::create_directories(tree.Path("st"));
  res = Convall({"-f", real, "-c", "kxn-bin", "mud", "-s", "-p", "st"}, tree.Path());
  ASSERT_EQ(res.status, 0) << res.err;
  // Equality with the whole file also rules out messages mixed into the stream and a file that is
  // sent twice.
  EXPECT_EQ(res.out, convtest::Slurp(mud));
  EXPECT_TRUE(convtest::Listing(tree.Path("st")).empty());
}

// The ROOT files convall writes, read by jsroot (an independent reader):
// the same histograms, bin for bin.
TEST(Convall, JsrootReadsTheRootFiles)
{
  // The full path of node is needed, because RunProgram starts it with execv, which does not
  // search PATH. An unset PATH is treated as an empty one and leads to the skip below.
  std::string node;
  for (const auto& dir : strutil::Tokenize(std::getenv("PATH") ? std::getenv("PATH") : "", ":")) {
    if (access((dir + "/node").c_str(), X_OK) == 0) {
      node = dir + "/node";
      break;
    }
  }
  fs::path jsdir = fs::path(XELO_TEST_DATA_DIR) / ".." / "rootio" / "jsroot";
  if (const char* env = std::getenv("XELO_JSROOT_DIR"))
    jsdir = env;
  if (node.empty() || !fs::exists(jsdir / "node_modules" / "jsroot"))
    GTEST_SKIP() << "node or jsroot not installed: run tests/rootio/install-jsroot.sh to enable this oracle";

  TempTree tree("convall_jsroot");
  WriteStartupFile(tree.Path());
  const std::string real = std::string(XELO_TEST_DATA_DIR) + "/kxn/run_3526.bin";
  // The reference counts come straight from the facility's file through its own reader class, past
  // the handler and the converter, so an error there cannot hide on both sides of the comparison.
  XeLO_td_KXN_bin kxn;
  ASSERT_EQ(kxn.read(real.c_str()), 0);

  for (const char* format : {"xeloroot", "root"}) {
    SCOPED_TRACE(format);
    const std::string dir = tree.Path(format);
    fs::create_directories(dir);
    ProgramResult res = Convall({"-f", real, "-c", "kxn-bin", format, "-p", dir}, tree.Path());
    ASSERT_EQ(res.status, 0) << res.err;
    const std::string file = dir + "/run_3526.root";
    // summary.mjs is a relative name, so the working directory has to be jsdir; node also looks
    // for its modules from the place of the script.
    res = RunProgram({node, "summary.mjs", file}, jsdir.string(), tree.Path());
    ASSERT_EQ(res.status, 0) << res.err;
    // The histograms as jsroot sees them: name, then the contents array
    // (underflow, bins, overflow).
    for (int i = 0; i < 5; ++i) {
      char name[16];
      // The two formats number differently: ZGO ROOT has hDecay00 to hDecay04, XeloRoot has
      // hDecay001 to hDecay005. For i = 2 the names are hDecay02 and hDecay003.
      std::snprintf(name, sizeof(name), std::string(format) == "root" ? "hDecay%02d" : "hDecay%03d",
                    std::string(format) == "root" ? i : i + 1);
      // The closing quote is part of the search text, so a longer name that merely begins the same
      // way does not match.
      const size_t at = res.out.find("\"name\":\"" + std::string(name) + "\"");
      ASSERT_NE(at, std::string::npos) << name;
      const size_t open = res.out.find("\"contents\":[", at);
      const size_t close = res.out.find(']', open);
      ASSERT_NE(open, std::string::npos);
      std::vector<double> contents;
      // 12 is the length of the text "contents":[ with its quotes, so the cut begins at the first
      // number and ends before the closing bracket.
      for (const auto& v : strutil::Tokenize(res.out.substr(open + 12, close - open - 12), ","))
        contents.push_back(strutil::Atof(v));
      ASSERT_EQ(contents.size(), 10240u + 3) << name; // 10241 bins with under- and overflow
      // The array belongs to the caller, and the unique_ptr frees it at the end of each pass, also
      // when an ASSERT leaves the test early.
      std::unique_ptr<int[]> counts(kxn.get_histo_array_int(i));
      // Element 0 is the underflow, so source bin j is found at j + 1: bin 0 at element 1, bin
      // 10239 at element 10240.
      for (int j = 0; j < 10240; ++j)
        ASSERT_EQ(contents[static_cast<size_t>(j) + 1], counts[j]) << name << " bin " << j;
      // Element 10241 is the additional last bin, which has no counterpart in the source and must
      // stay empty; the overflow follows at 10242.
      EXPECT_EQ(contents[10241], 0.0);
    }
  }
}

// Two conversions to one output name at the same time (several trials per
// format): each keeps its run. The one that ends second finds the name
// taken when it links its finished file into place and takes the next free
// name, as for a name that existed before. (Each once lost a run in most
// trials, both ending with status 0.)
TEST(Convall, TwoConversionsToOneNameKeepBothRuns)
{
  TempTree tree("convall_same");
  const std::string mud = std::string(XELO_TEST_DATA_DIR) + "/mud/";
  // Each conversion gets its own working directory. RunProgram keeps the output of its child in
  // files of fixed names there, and two runs in one folder would overwrite each other's.
  for (const char* w : {"w1", "w2"}) {
    fs::create_directories(tree.Path(w));
    WriteStartupFile(tree.Path(w));
  }
  const std::string out = tree.Path("o");
  const struct {
    const char* format;
    const char* ext;
  } formats[] = {{"ascii", "ascii"}, {"qht", "qht"}, {"root", "root"}, {"xeloroot", "root"}};
  for (const auto& f : formats) {
    for (int trial = 0; trial < 5; ++trial) {
      SCOPED_TRACE(std::string(f.format) + ", trial " + std::to_string(trial));
      // Starts every trial with an empty folder. With files of the trial before, the names would
      // move on to further numbers and the count of two would not hold.
      fs::remove_all(out);
      fs::create_directories(out);
      const std::string same = std::string("same.") + f.ext;
      // Each thread writes its own element, and the elements are read after both joins, so no lock
      // is needed.
      ProgramResult r[2];
      std::atomic<int> ready{0};
      auto convert = [&](int k, const char* run) {
        // Both threads report here and spin until the other has arrived, so that the two programs
        // start nearly together. Started one after the other, the first might be done before the
        // second looks for a free name.
        ++ready;
        while (ready < 2)
          std::this_thread::yield();
        r[k] = Convall({"-f", mud + run, "-c", "mud", f.format, "-o", same, "-p", out + "/"},
                       tree.Path(k == 0 ? "w1" : "w2"));
      };
      std::thread a(convert, 0, "040003.msr"), b(convert, 1, "045513.msr");
      a.join();
      b.join();
      EXPECT_EQ(r[0].status, 0) << r[0].err;
      EXPECT_EQ(r[1].status, 0) << r[1].err;
      // Collects the run numbers found in the files. Two files holding the same run would leave
      // one element, which the file count alone would not show.
      std::set<int> runs;
      size_t files = 0;
      for (const auto& e : fs::directory_iterator(out)) {
        ++files;
        const std::string path = e.path().string();
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == same || name == std::string("same.1.") + f.ext) << name;
        if (std::string(f.format) == "ascii") {
          const std::string text = proc::Slurp(path);
          // The ASCII header carries the path of its own file. The conversion that had to move to
          // same.1 must name that path, not the one it first asked for.
          EXPECT_NE(text.find("% file name   : " + path + "\n"), std::string::npos) << text.substr(0, 200);
          const size_t at = text.find("% run number  : ");
          ASSERT_NE(at, std::string::npos);
          // 16 is the length of the searched label, so atoi starts at the number and stops at the
          // first character that is no digit.
          runs.insert(std::atoi(text.c_str() + at + 16));
          continue;
        }
        ConvertHandler h;
        h.SetRun(path, "converted");
        testing::internal::CaptureStdout();
        const bool ok = std::string(f.format) == "qht" ? h.ReadQhtFile() : h.ReadRootFile();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok) << path;
        runs.insert(h.GetRunData(0u)->GetRunNumber());
      }
      EXPECT_EQ(files, 2u);
      // The run numbers are stored as integers, so the files 040003.msr and 045513.msr yield 40003
      // and 45513 without the leading zero.
      EXPECT_EQ(runs, (std::set<int>{40003, 45513}));
    }
  }
}
