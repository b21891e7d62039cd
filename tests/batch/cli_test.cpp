// yfl2data's command line: the option functions, the exit codes, and the
// driver's modes with a stand-in xelofit (its arguments, failures, chained
// generation, fits spread over several processes).
#include <sys/stat.h>

#include "../common/BoundedRun.h"
#include "BatchTestUtil.h"
#include "PYfl2DataMain.h"
#include "StrUtil.h"

using namespace batchtest;
using pxelo::PArgList;

namespace
{

// A small fit description whose run number appears in the title and in the RUN line. The statistic
// comes last and can be replaced, for example by the line of a fit that did not converge. The
// table tests below rely on the values of Ampl.
std::string FitDescription(unsigned int run,
                           const std::string& statistic = "  chisq = 38.5, NDF = 36, chisq/NDF = 1.069444")
{
  const std::string r = std::to_string(run);
  return "Run " + r +
         "\nFITPARAMETER\n"
         "        1 Ampl        1.83456   -0.0123     0.0125\n"
         "        2 Rate        0.012345  0.00045     none\n"
         "THEORY\nasymmetry  1\nsimplExpo  2          (rate)\nGLOBAL\nfittype         8\n"
         "RUN xy_" +
         r +
         " VUQ KXN DAT   (name beamline institute data-file-format)\n"
         "xy-data         1 2\nfit             0 500\npacking         1\nCOMMANDS\nMIGRAD\n"
         "STATISTIC --- 2024-03-11 14:22:07\n" +
         statistic + "\n";
}

// Puts the program name in front, so the tests list just what a user would type.
Output Yfl2Data(const std::vector<std::string>& args)
{
  std::vector<std::string> all = {"yfl2data"};
  all.insert(all.end(), args.begin(), args.end());
  return CallMain(pxelo::Yfl2DataMain, all);
}

} // namespace

// Each text is paired with the number it must give; an expected -1 marks a text that must be
// refused.
TEST(BatchCli, IsNumber)
{
  // The text "-1" is accepted and wraps to 4294967295, while 4294967296, one more than 32 bits
  // hold, is refused. The wider long long keeps these expectations apart from the -1 that means
  // refusal.
  const std::pair<const char*, long long> cases[] = {{"2047", 2047},
                                                     {"+2047", 2047},
                                                     {"-1", 4294967295LL},
                                                     {"4294967295", 4294967295LL},
                                                     {"4294967296", -1},
                                                     {"", -1},
                                                     {"+", -1},
                                                     {"12a", -1},
                                                     {" 12", -1},
                                                     {"1.5", -1}};
  for (const auto& c : cases) {
    unsigned int v = 0;
    EXPECT_EQ(pxelo::isNumber(c.first, &v), c.second >= 0) << c.first;
    if (c.second >= 0) {
      EXPECT_EQ(v, static_cast<unsigned int>(c.second)) << c.first;
    }
  }
}

// The result is the number of parameters found, or -1 for an error. On success the keyword and its
// numbers are gone from the arguments and the others keep their order.
TEST(BatchCli, ParamList)
{
  struct Case {
    PArgList args;
    int result;
    std::vector<unsigned int> list;
    PArgList rest;
    const char* message;
  };
  // Words such as fit-12 and yfl-3 end the list although they look like ranges. The reversed range
  // 3-1 adds nothing, so "3-1 7" gives one parameter. Duplicates count across ranges as well: "1-3
  // 2" is refused.
  const Case cases[] = {
      {{"data"}, 0, {}, {"data"}, ""},
      {{"paramList", "1-3", "5", "data"}, 4, {1, 2, 3, 5}, {"data"}, ""},
      {{"new", "paramList", "1-3", "fit-12"}, 3, {1, 2, 3}, {"new", "fit-12"}, ""},
      {{"paramList", "2", "yfl-3"}, 1, {2}, {"yfl-3"}, ""},
      {{"paramList", "4", "-o", "x"}, 1, {4}, {"-o", "x"}, ""},
      {{"paramList", "3-1", "7"}, 1, {7}, {}, ""},
      {{"paramList", "1", "2", "2"},
       -1,
       {},
       {},
       "the parameter list numbers have to be unique. Found 2 at least 2 times."},
      {{"paramList", "1-3", "2"}, -1, {}, {}, "Found 2 at least 2 times."},
      {{"paramList", "1-x"}, -1, {}, {}, "found token 1-x in paramList command which cannot be handled."},
      {{"paramList", "1-2-3"}, -1, {}, {}, "found token 1-2-3 in paramList command"},
      {{"paramList", "1-5000000"}, -1, {}, {}, "found token 1-5000000 in paramList command"},
      {{"paramList"}, -1, {}, {}, "**ERROR** found paramList without any arguments!"},
  };
  for (const auto& c : cases) {
    PArgList args = c.args;
    // The 99 must be gone afterwards, even without a paramList: the function replaces the list and
    // does not append to it.
    std::vector<unsigned int> list = {99};
    const Output o = Capture([&] { return pxelo::yfl2data_paramList(args, list); });
    EXPECT_EQ(o.rc, c.result) << c.args.size();
    // An empty message is found in any text, so for the successful cases this check passes
    // whatever was printed.
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    if (c.result >= 0) {
      EXPECT_EQ(list, c.list);
      EXPECT_EQ(args, c.rest);
    } else {
      // After an error the list and the arguments are not compared; the usage must be on standard
      // output, while the message above is on standard error.
      EXPECT_NE(o.out.find("usage 0: yfl2data"), std::string::npos);
    }
  }
}

// Each option function takes its own words out of the arguments and leaves the rest to the next
// one, so the cases compare the returned value and what remains.
TEST(BatchCli, OutputFileFittingAndValidArguments)
{
  struct OutCase {
    PArgList args;
    bool db;
    const char* name;
    PArgList rest;
    bool warning;
  };
  // The name may be joined to -o or follow it. A following word that is an option itself, such as
  // header or fit-12, is not taken as a name: it stays in the arguments, and the default name is
  // used with a warning. Without any -o the default is used silently; the flag chooses between
  // out.db and out.dat.
  const OutCase outCases[] = {
      {{"data"}, true, "out.db", {"data"}, false},
      {{}, false, "out.dat", {}, false},
      {{"-ofile.db", "-o", "x"}, true, "file.db", {"-o", "x"}, false},
      {{"new", "-o", "file.db"}, true, "file.db", {"new"}, false},
      {{"-o", "header"}, true, "out.db", {"header"}, true},
      {{"-o", "fit-12"}, false, "out.dat", {"fit-12"}, true},
      {{"-o"}, true, "out.db", {}, true},
      {{"-o", "NONE"}, true, "NONE", {}, false},
  };
  for (const auto& c : outCases) {
    PArgList args = c.args;
    std::string name;
    // Capture passes on an int only, so the name leaves the lambda through the captured variable.
    const Output o = Capture([&] {
      name = pxelo::yfl2data_outputfile(args, c.db);
      return 0;
    });
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(args, c.rest);
    EXPECT_EQ(o.out.find("You did not specify an output file! The default one (" + std::string(c.name) +
                         ") will be used.") != std::string::npos,
              c.warning);
  }

  struct FitCase {
    PArgList args;
    int code;
    bool chain;
    bool inputOnly;
    PArgList rest;
  };
  // Code 0 means no fit option, -1 a plain fit, -2 both forms together, -3 a template that is no
  // valid run number, and a positive code is the template run. A closing "!" turns chaining off:
  // fit-12 gives 12 with chain true, fit-12! gives 12 with chain false. A refused template stays
  // in the arguments.
  const FitCase fitCases[] = {
      {{"data"}, 0, true, false, {"data"}},
      {{"fit"}, -1, false, false, {}},
      {{"fit-12"}, 12, true, false, {}},
      {{"fit-12!"}, 12, false, false, {}},
      {{"x", "fit-12!!"}, -3, false, false, {"x", "fit-12!!"}}, // cut at the last '!' only
      {{"fit", "fit-12"}, -2, false, false, {"fit-12"}},
      {{"fit-abc"}, -3, true, false, {"fit-abc"}},
      {{"fit-0"}, -3, true, false, {"fit-0"}},
      {{"fit--4"}, -3, true, false, {"fit--4"}},
      {{"fit-99999999999"}, -3, true, false, {"fit-99999999999"}},
      {{"yfl-46", "fit"}, -1, false, false, {"yfl-46"}},
  };
  for (const auto& c : fitCases) {
    PArgList args = c.args;
    // Starts as true, so an expected false proves that the function cleared it.
    bool chain = true;
    EXPECT_EQ(pxelo::yfl2data_doFitting(args, chain), c.code) << c.args[0];
    EXPECT_EQ(chain, c.chain) << c.args[0];
    EXPECT_EQ(args, c.rest) << c.args[0];
  }
  // The chain field is a filler here and is not compared. Of two templates the first is taken and
  // the second stays: yfl-46 yfl-47 gives 46. The input-only flag is set even when the run number
  // is refused.
  const FitCase inputCases[] = {
      {{"data"}, 0, true, false, {"data"}},
      {{"yfl-46", "yfl-47"}, 46, true, true, {"yfl-47"}},
      {{"yfl-x"}, -3, true, true, {"yfl-x"}},
      {{"yfl-0"}, -3, true, true, {"yfl-0"}},
  };
  for (const auto& c : inputCases) {
    PArgList args = c.args;
    bool inputOnly = false;
    EXPECT_EQ(pxelo::yfl2data_doInputCreation(args, inputOnly), c.code) << c.args[0];
    EXPECT_EQ(inputOnly, c.inputOnly);
    EXPECT_EQ(args, c.rest);
  }

  // The function returns the first unknown argument, or an empty text when it knows them all. At
  // this stage fitxyz still passes, and bogus passes as the file name after -o.
  EXPECT_EQ(pxelo::yfl2data_validArguments({"header",    "noheader",
                                            "nosummary", "fitxyz",
                                            "-k",        "--keep-mn2-output",
                                            "-t",        "--title-from-data-file",
                                            "-e",        "--estimateN0",
                                            "-p",        "--per-run-block-chisq",
                                            "data",      "yfl-1",
                                            "global",    "global+",
                                            "global+!",  "new",
                                            "paramList", "-oname",
                                            "-o",        "bogus"}),
            "");
  // Without its dash yfl is unknown, and it is named before bogus because it comes first. The next
  // line shows that upper and lower case matter.
  EXPECT_EQ(pxelo::yfl2data_validArguments({"data", "yfl", "bogus"}), "yfl");
  EXPECT_EQ(pxelo::yfl2data_validArguments({"-o", "x", "GLOBAL"}), "GLOBAL");
}

// Each row is one complete call of the program, checked by its return value and a part of its
// message.
TEST(BatchCli, ExitCodes)
{
  WorkDir dir("exitcodes");
  // Only run 2047 has a file, so the rows with 2049, fit-2046 and global reach the checks for
  // missing files. The list in runs0.txt adds run 0, which is out of range.
  Spit("2047_tf.yfl", FitDescription(2047));
  Spit("runs0.txt", "RUN\n2047\n0\n");
  struct Case {
    std::vector<std::string> args;
    int rc;
    const char* message;
  };
  // These are the values returned by the main function; a shell would see -4 as 252.
  const Case cases[] = {
      {{}, 0, "usage 0: yfl2data [--version] | [--help]"},
      {{"--help"}, 0, "usage 4: yfl2data <runListFileName> <extension> options"},
      {{"2047"}, 0, "yfl2data 2046 2058 _tf_histo paramList 1-12 data -o fitParam.dat"},
      {{"--version"}, 0, "yfl2data version: "},
      {{"2047", "2050"}, -1, ">> yfl2data: **ERROR** No yfl-file extension specified! Quitting now..."},
      {{"[2047", "2048]"}, -1, "No yfl-file extension specified!"},
      {{"[2047", "2048", "_tf"}, -1, "You used a run list without closing bracket (])! Quitting now."},
      {{"[2047:x]", "_tf"}, -1, " - Quitting now."},
      {{"2047", "_tf", "fit", "fit-12"}, -2, "More than one fitting options are specified! Quitting..."},
      {{"2047", "_tf", "fit-abc"}, -3, "The given template has not a valid run number! Quitting..."},
      {{"2047", "_tf", "fit-0"}, -3, "The given template has not a valid run number!"},
      {{"2047", "_tf", "yfl--5"}, -3, "The given template has not a valid run number!"},
      {{"2047", "_tf", "bogus"}, -1, ">> yfl2data: **ERROR** Unknown argument: bogus. Quitting..."},
      {{"2047", "_tf", "paramList", "1", "2", "2"}, -1, "Found 2 at least 2 times."},
      {{"2047", "_tf", "--jobs", "0"}, -1, "--jobs needs a number of fits"},
      {{"2047", "../x/_tf"}, -1, "The yfl-file extension '../x/_tf' must not contain '/'!"},
      {{"0", "_tf"}, -4, ">> yfl2data: **ERROR** The run numbers are out of range! Quitting..."},
      {{"runs0.txt", "_tf"}, -4, "The run numbers are out of range!"},
      {{"missing.txt", "_tf"}, -1, "The runlist file missing.txt cannot be opened!"},
      {{"2049", "_tf"}, -1, "None of the given yfl-files can be opened! Please check!"},
      {{"2047", "_tf", "fit-2046"}, -1, "The given template 2046_tf.yfl cannot be opened! Please check!"},
      {{"[2047", "123456]", "_tf"}, -1, "At least one given run number is out of range! Quitting..."},
      {{"2047", "_tf", "global"}, -3, "Could not find 2047+global_tf.yfl"},
  };
  for (const auto& c : cases) {
    // The joined command line identifies the row when a check fails.
    std::string line;
    for (const auto& a : c.args)
      line += a + " ";
    SCOPED_TRACE(line);
    const Output o = Yfl2Data(c.args);
    EXPECT_EQ(o.rc, c.rc) << o.out << o.err;
    // Both streams are searched together, so a row need not say which one carries its message.
    EXPECT_NE((o.out + o.err).find(c.message), std::string::npos) << o.out << o.err;
    // No row may get as far as writing a table. The rows share one folder, so a file left by an
    // earlier row would also show up here.
    EXPECT_FALSE(fs::exists("out.db"));
  }
}

// Run lists beyond the cap and outputs that are no regular files are refused
// before anything is built or read: each case in a child with bounded memory
// and a watchdog (the old reads of /dev/zero took 7.7 GB, a pipe hung).
TEST(BatchCli, HugeRunListsAndOutputsThatAreNoFilesAreRefused)
{
  WorkDir dir("bounded");
  Spit("2047_tf.yfl", FitDescription(2047));
  // Opening a pipe with nobody at the other end blocks, so a missing check would show as a hang
  // and not as a wrong message.
  ASSERT_EQ(mkfifo("fifo.db", 0644), 0);
  const std::string noFile = " is not a regular file! Quitting...";
  // In the first row -2041 is read as 4294967296 - 2041 = 4294965255, which makes a huge range. In
  // the second each range holds 600000 runs, and only their sum of 1200000 passes the cap of
  // 1000000, so the message names the second range.
  const struct Case {
    std::vector<std::string> args;
    int rc;
    std::string message;
  } cases[] = {
      {{"2041", "-2041", "_tf"}, -4, "The run range 2041 to 4294965255 holds more than 1000000 runs!"},
      {{"[1-600000", "600001-1200000]", "_tf"},
       -1,
       ">> yfl2data: **ERROR** the list would hold more than 1000000 numbers: 600001-1200000 - Quitting now."},
      {{"2047", "_tf", "nosummary", "-o", "/dev/zero"}, -1, "The output file /dev/zero" + noFile},
      {{"2047", "_tf", "nosummary", "-o/dev/full", "new"}, -1, "The output file /dev/full" + noFile},
      {{"2047", "_tf", "nosummary", "-o", "fifo.db"}, -1, "The output file fifo.db" + noFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const bounded::Outcome o = bounded::RunCode(
        [&](std::string& report) {
          // The call runs in the child, so its captured text has to travel back to the test
          // through report.
          const Output out = Yfl2Data(c.args);
          report = out.out + out.err;
          // An exit status has 8 bits: -1 arrives as 255 and -4 as 252. The expected value is
          // masked in the same way below.
          return out.rc & 0xff;
        },
        512 * bounded::kMiB, 30);
    // A child that was killed instead of ending by itself fails here.
    EXPECT_EQ(o.signal, 0);
    EXPECT_EQ(o.exitCode, c.rc & 0xff) << o.output;
    EXPECT_NE(o.output.find(c.message), std::string::npos) << o.output;
    EXPECT_FALSE(fs::exists("out.db"));
  }
}

// The calls share one folder and partly build on the out.db of the call before, so their order
// matters: create, append, force a header, start again. Nothing is fitted; the values come from
// the prepared descriptions.
TEST(BatchCli, TablesWithoutFitting)
{
  WorkDir dir("tables");
  Spit("2047_tf.yfl", FitDescription(2047));
  Spit("2048_tf.yfl", FitDescription(2048));
  Output o = Yfl2Data({"2047", "2049", "_tf", "nosummary", "paramList", "1", "-k"});
  // The program returns 1 after a completed run, not 0.
  EXPECT_EQ(o.rc, 1) << o.err;
  // the missing 2049 is reported and skipped; the table ends in two line ends
  EXPECT_NE(o.err.find("Could not find 2049_tf.yfl"), std::string::npos);
  const std::string db = Slurp("out.db");
  // Ampl 1.83456 with -0.0123 and 0.0125 is written as 1.835, then the positive and then the
  // negative error, once for each of the two runs found. Rate is absent because the list asks for
  // parameter 1 alone.
  EXPECT_EQ(Count(db, "Ampl = 1.835, 0.0125, -0.0123,\\\n"), 2u);
  EXPECT_EQ(db.find("Rate ="), std::string::npos);
  EXPECT_TRUE(strutil::EndsWith(db, "2048,,, Run 2048\n\n\n"));
  // The -k matters to a fit only, so a call without one lists it as unused.
  EXPECT_NE(o.out.find("The following command line arguments have been specified but not been used: \n"
                       ">> yfl2data: **INFO** -k\n"),
            std::string::npos);
  EXPECT_NE(o.out.find("\n>> yfl2data: done ...\n"), std::string::npos);

  // appending: the two closing line ends are overwritten, no second header
  o = Yfl2Data({"2047", "_tf", "nosummary", "paramList", "1"});
  EXPECT_EQ(o.rc, 1);
  // The expected file is built from the first one: the old text without its last two characters,
  // then the parameter lines of run 2047 cut out of it, since the same run gives the same lines,
  // and finally the run's closing line.
  EXPECT_EQ(Slurp("out.db"), db.substr(0, db.size() - 2) +
                                 db.substr(db.find("Ampl ="), db.find("2047,,,") - db.find("Ampl =")) +
                                 "2047,,, Run 2047\n\n\n");
  // "header" forces a second one, "new" starts again
  o = Yfl2Data({"2047", "_tf", "nosummary", "-o", "header"});
  // The word header is not taken as the file name: the default is used with a warning, and header
  // still acts as an option.
  EXPECT_NE(o.out.find("You did not specify an output file!"), std::string::npos);
  // The line searched for occurs once in each header, so its count is the number of headers.
  EXPECT_EQ(Count(Slurp("out.db"), "\\-e\n"), 2u);
  o = Yfl2Data({"2047", "_tf", "nosummary", "new"});
  EXPECT_NE(o.out.find(">> yfl2data: **INFO** Deleting output file out.db"), std::string::npos);
  EXPECT_EQ(Count(Slurp("out.db"), "\\-e\n"), 1u);
  EXPECT_EQ(Count(Slurp("out.db"), ",,, Run"), 1u);
  o = Yfl2Data({"2047", "_tf", "nosummary", "new", "noheader", "-onew.db"});
  EXPECT_NE(o.out.find("Ignoring the 'new' option since new.db does not exist yet."), std::string::npos);
  // With noheader the file begins directly with the first parameter line.
  EXPECT_EQ(Slurp("new.db").substr(0, 6), "Ampl =");
  o = Yfl2Data({"2047", "_tf", "-o", "NONE", "header"});
  EXPECT_EQ(o.rc, 1);
  // NONE as the output name means that no table is written, so no file of that name may appear.
  EXPECT_FALSE(fs::exists("NONE"));
  EXPECT_NE(o.out.find(">> yfl2data: **INFO** header"), std::string::npos); // not consumed without a table
  // run-list values stay with their runs when a run is skipped
  Spit("runs.txt", "RUN T\n2047 5\n2049 7\n2048 6\n");
  // Run 2049 has no file, so its value 7 must vanish with it, and 2048 must keep its own 6 and not
  // move up to the skipped run's value.
  o = Yfl2Data({"runs.txt", "_tf", "nosummary", "paramList", "1", "-o", "list.db"});
  EXPECT_EQ(o.rc, 1) << o.err;
  EXPECT_NE(Slurp("list.db").find("T = 5, 0, 0,\\\nAmpl = 1.835, 0.0125, -0.0123,\\\n"), std::string::npos);
  EXPECT_NE(Slurp("list.db").find("T = 6, 0, 0,\\\nAmpl = 1.835, 0.0125, -0.0123,\\\n"), std::string::npos)
      << Slurp("list.db");
  EXPECT_EQ(Slurp("list.db").find("T = 7"), std::string::npos);
  o = Yfl2Data({"2047", "2048", "_tf", "nosummary", "data", "-o", "t.dat"});
  EXPECT_EQ(o.rc, 1);
  // With data the file is a column table, which starts with the padded parameter name.
  EXPECT_EQ(Slurp("t.dat").substr(0, 13), "Ampl         ");
}

// XELOFITPATH points to a script that logs its arguments and ends with a chosen status, so the
// commands and the handling of failures can be checked without a real fit.
TEST(BatchCli, FitsWithAStandIn)
{
  WorkDir dir("fits");
  const std::string stub = dir.Path() + "/stub";
  EnvVar path("XELOFITPATH", stub.c_str());
  Spit("2047_tf.yfl", FitDescription(2047));
  Spit("2048_tf.yfl", FitDescription(2048));

  // the options as separate arguments, each pair once, in a fixed order
  StubXelofit(stub, 0);
  Output o =
      Yfl2Data({"2047", "_tf", "-p", "-e", "--title-from-data-file", "-k", "--keep-mn2-output", "fit", "-o", "none"});
  EXPECT_EQ(o.rc, 1) << o.err;
  EXPECT_EQ(Slurp("xelofit_args.txt"), "2047_tf.yfl -k -t -e -p\n");
  EXPECT_NE(o.out.find(">> yfl2data: **INFO** Calling " + stub + "/xelofit 2047_tf.yfl -k -t -e -p \n"),
            std::string::npos);
  // Both -k and --keep-mn2-output mean the same option: one is used, and the other is left over
  // and listed as unused.
  EXPECT_NE(o.out.find(">> yfl2data: **INFO** --keep-mn2-output\n"), std::string::npos);
  EXPECT_EQ(o.err.find("XELOFITPATH environment variable is not set"), std::string::npos);

  // a failed fit is reported and left out of the table; the others are in
  fs::remove("xelofit_args.txt");
  // The script ends with status 2 for run 2048; for other files the test in brackets is false and
  // it goes on to exit 0.
  StubXelofit(stub, 0, "[ \"$1\" = 2048_tf.yfl ] && exit 2");
  o = Yfl2Data({"2047", "2048", "_tf", "nosummary", "fit"});
  // One failed fit is enough for -6, although the table is still written with the runs that
  // worked.
  EXPECT_EQ(o.rc, -6);
  EXPECT_NE(o.err.find(">> yfl2data: **ERROR** The fit of 2048_tf.yfl failed (exit status 2)!"), std::string::npos);
  EXPECT_NE(o.err.find("1 fit(s) failed, left out of the output: 2048"), std::string::npos);
  EXPECT_EQ(Count(Slurp("out.db"), ",,, Run"), 1u);
  EXPECT_NE(Slurp("out.db").find("2047,,, Run 2047"), std::string::npos);

  // the same fits spread over processes give the same table
  const std::string sequential = Slurp("out.db");
  // Removed because the next call would append to the table and the comparison with the sequential
  // one would fail.
  fs::remove("out.db");
  o = Yfl2Data({"2047", "2048", "_tf", "nosummary", "fit", "--jobs", "2"});
  EXPECT_EQ(o.rc, -6);
  EXPECT_EQ(Slurp("out.db"), sequential);
  EXPECT_NE(Slurp("xelofit_args.txt").find("2047_tf.yfl -u "), std::string::npos);
  // each child's output whole and in run order
  EXPECT_LT(o.out.find("Calling " + stub + "/xelofit 2047_tf.yfl"), o.out.find("Calling " + stub + "/xelofit 2048"));
}

// Descriptions for 2047 to 2049 are made from template 2046 in three ways: chained fits,
// independent fits and creation without a fit.
TEST(BatchCli, ChainedAndTemplateGeneration)
{
  WorkDir dir("chain");
  const std::string stub = dir.Path() + "/stub";
  EnvVar path("XELOFITPATH", stub.c_str());
  // A template whose own fit did not converge is still accepted as a starting point.
  Spit("2046_tf.yfl", FitDescription(2046, "*** FIT DID NOT CONVERGE ***"));
  // the stand-in marks every fit description it "fits" with a comment line
  StubXelofit(stub, 0, "sed -i '1a # fitted' \"$1\"");
  struct Case {
    const char* option;
    std::vector<size_t> marks; // of 2047, 2048, 2049
  };
  // A description copied after a fit carries the marks made so far. Chained, 2047 is fitted once,
  // 2048 starts from the marked 2047 and gets a second mark, and 2049 gets a third. With "!" each
  // run starts from the unmarked template and ends with one; yfl-2046 fits nothing, so there are
  // none.
  const Case cases[] = {{"fit-2046", {1, 2, 3}}, {"fit-2046!", {1, 1, 1}}, {"yfl-2046", {0, 0, 0}}};
  // The cases write the same three files. Their counts fall from case to case, so files left
  // unreplaced would be noticed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const Output o = Yfl2Data({"2047", "2049", "_tf", c.option, "-o", "none", "--jobs", "3"});
    EXPECT_EQ(o.rc, 1) << o.err;
    for (unsigned int k = 0; k < 3; ++k) {
      const std::string text = Slurp(std::to_string(2047 + k) + "_tf.yfl");
      EXPECT_EQ(Count(text, "# fitted\n"), c.marks[k]) << text;
      // The title of the template is replaced by the bare run number.
      EXPECT_EQ(text.substr(0, 5), std::to_string(2047 + k) + "\n");
      EXPECT_NE(text.find("RUN xy_" + std::to_string(2047 + k) + " VUQ"), std::string::npos);
    }
    // All three cases ask for 3 jobs, but only the chained one cannot run its fits side by side
    // and has to say so.
    EXPECT_EQ(o.out.find("The chained fits depend on each other") != std::string::npos,
              std::string(c.option) == "fit-2046");
  }
}

TEST(BatchCli, WithoutXelofitPath)
{
  // the suite's own bin folder holds the real xelofit; the fit descriptions
  // name data files that do not exist, so every fit fails
  WorkDir dir("nopath");
  // The null value removes the variable for this test, even when the surrounding environment sets
  // it.
  EnvVar path("XELOFITPATH", nullptr);
  for (unsigned int r = 2047; r <= 2049; ++r)
    Spit(std::to_string(r) + "_tf.yfl", FitDescription(r));
  const char* const warning = ">> yfl2data: **WARNING** The XELOFITPATH environment variable is not set!\n"
                              ">> yfl2data: **WARNING** Please set it or at least ensure that xelofit can be found "
                              "on the PATH!\n";
  Output o = Yfl2Data({"2047", "2049", "_tf", "nosummary", "fit"});
  EXPECT_EQ(o.rc, -6) << o.err;
  EXPECT_EQ(Count(o.err, warning), 3u); // before every fit
  EXPECT_EQ(Count(o.err, "failed (exit status"), 3u) << o.err;
  EXPECT_NE(o.err.find("3 fit(s) failed, left out of the output: 2047 2048 2049"), std::string::npos);
  EXPECT_NE(o.err.find("No output has been written to the file out.db!"), std::string::npos);
  // When every fit has failed there is nothing to write, and not even an empty table is created.
  EXPECT_FALSE(fs::exists("out.db"));
  for (unsigned int r = 2047; r <= 2049; ++r)
    EXPECT_EQ(Slurp(std::to_string(r) + "_tf.yfl"), FitDescription(r)); // not touched

  // the global mode: one fit over all runs (here of a file that is missing)
  o = Yfl2Data({"2047", "2049", "_tf", "fit", "global+!", "global+"});
  EXPECT_EQ(o.rc, -6) << o.err;
  // One fit for the whole range gives one warning, against the three above.
  EXPECT_EQ(Count(o.err, warning), 1u);
  EXPECT_NE(o.err.find("The fit of 2047+global_tf.yfl failed"), std::string::npos);
  // Of the two global options only global+! is used; the other is left over and listed as unused.
  EXPECT_NE(o.out.find(">> yfl2data: **INFO** global+\n"), std::string::npos);
}
