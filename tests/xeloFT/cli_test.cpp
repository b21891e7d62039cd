// The command line of xeloFT: every option's accepted and refused forms,
// with the exact messages and the parser's results, in one table.
#include <functional>

#include "PXeloFTMain.h"
#include "PXeloFTOptions.h"
#include "XeloFTTestUtil.h"

namespace
{

using ftest::Args;
using Param = xeloFT_startup_param;

// One row of the table: the arguments after the program name, and what the parse must give. The
// test loop treats the last two fields as optional, so a row can state just the result code.
struct Case {
  std::vector<std::string> args;
  // 0 for an accepted command line, 1 when help or version answered, 2 for a refused one.
  int result;
  // Looked up as a substring of stderr. With "" and result 0 stderr must stay empty; with "" and
  // another result it is not looked at.
  std::string message; // an error or warning line (framed), "" for none
  // Run on the parsed parameters after the other checks, also for a refused line, as the "3-1" row
  // does to see that no range was stored. A nullptr gives an empty function, which the loop skips.
  std::function<void(const Param&)> check;
};

// Adds the frame with its leading and closing newline. Because the newline after the text is part
// of the search, a message that goes on longer than expected does not match.
std::string ErrorLine(const std::string& m)
{
  return "\n>> xeloFT **ERROR** " + m + "\n";
}
// Same frame for a warning. The rows using it expect result 0, since the parser corrects the input
// and goes on.
std::string WarningLine(const std::string& m)
{
  return "\n>> xeloFT **WARNING** " + m + "\n";
}

// The histogram numbers of a parsed "--histo" list, without a file to bound it.
PIntVector Expanded(Param p)
{
  // Filled by the call and not looked at here: the limit of 1000 lies far above the numbers in the
  // rows that use this helper.
  int tooLarge = 0;
  // Works on the by-value copy p, so the parameters held by the caller keep their ranges. A
  // successful expansion moves the ranges into histoNumbers and leaves histoRanges empty.
  EXPECT_TRUE(xeloFT_expandHistos(p, 1000, tooLarge));
  EXPECT_TRUE(p.histoRanges.empty());
  return p.histoNumbers;
}

// Input, help, version, outputs, background and view.
std::vector<Case> InputAndOutputCases()
{
  // Most rows start with "a.yfl" so that an input is present and the outcome depends on the option
  // being tested. Without an input even a valid option such as "-a" ends with result 2.
  return {
      // no input, and the scan without arguments
      {{}, 2, ErrorLine("neither <yfl-file> nor <data-file> defined."), nullptr},
      {{"-a"}, 2, ErrorLine("neither <yfl-file> nor <data-file> defined."), nullptr},
      // help and version answer at once, unless an earlier argument failed
      {{"--help", "-fp", "99"}, 1, "", nullptr},
      {{"a.yfl", "--version"}, 1, "", nullptr},
      {{"a.yfl", "-fp", "21", "--version"},
       2,
       ErrorLine("found Fourier power '21', which is out of range [1..20]"),
       nullptr},
      // graphics format
      {{"a.yfl", "-g", "png"}, 0, "", [](const Param& p) { EXPECT_EQ(p.graphicsExt, "png"); }},
      {{"a.yfl", "--graphic-format", "rootfile"}, 0, "", [](const Param& p) { EXPECT_EQ(p.graphicsExt, "rootfile"); }},
      {{"a.yfl", "-g"}, 2, ErrorLine("found option --graphic-format without argument!"), nullptr},
      {{"a.yfl", "-g", "bmp"}, 2, ErrorLine("found unrecogniced graphic format 'bmp'!"), nullptr},
      // dump
      {{"a.yfl", "--dump", "d.txt"}, 0, "", [](const Param& p) { EXPECT_EQ(p.dumpFileName, "d.txt"); }},
      {{"a.yfl", "--dump"}, 2, ErrorLine("found option --dump without argument!"), nullptr},
      // background range: a "contains" test, reversed bounds swapped
      {{"a.yfl", "-br", "100", "50"},
       0,
       WarningLine("in --background-range, start=100 > end=50, will swap them."),
       [](const Param& p) {
         // "100 50" is stored as 50, 100, so code reading the range can rely on start <= end after
         // a swap.
         EXPECT_EQ(p.bkgBinRange[0], 50);
         EXPECT_EQ(p.bkgBinRange[1], 100);
       }},
      {{"a.yfl", "--background-range", "10", "20"}, 0, "", [](const Param& p) { EXPECT_EQ(p.bkgBinRange[1], 20); }},
      {{"a.yfl", "-br", "10"},
       2,
       ErrorLine("found option --background-range with wrong number of arguments."),
       nullptr},
      {{"a.yfl", "-br", "x", "5"},
       2,
       ErrorLine("<start> bin of option --background-range is NOT an int-number! ('x')."),
       nullptr},
      {{"a.yfl", "-br", "5", "-7"},
       2,
       ErrorLine("<end> bin of option --background-range is NOT an int-number! ('-7')."),
       nullptr},
      {{"run-br.yfl"}, 2, ErrorLine("found option --background-range with wrong number of arguments."), nullptr},
      // explicit background: a list of floats ending before an argument with '-'
      {{"a.yfl", "-bg", "1.5", "2", "-a"},
       0,
       "",
       [](const Param& p) {
         // The list takes 1.5 and 2 and stops at "-a", which is then parsed as an option of its
         // own; averageAll proves it was not swallowed. For the same reason "-3" in the next row
         // counts as no argument.
         EXPECT_EQ(p.bkgValues, (PDoubleVector{1.5, 2.0}));
         EXPECT_TRUE(p.averageAll);
       }},
      {{"a.yfl", "-bg", "-3"}, 2, ErrorLine("found option --background without argument!"), nullptr},
      {{"a.yfl", "--background", "1", "x"},
       2,
       ErrorLine("found option --background='x' which is not a float"),
       nullptr},
      // view
      {{"a.yfl", "-fo", "real+imag"}, 0, "", [](const Param& p) { EXPECT_EQ(p.fourierOption, "real+imag"); }},
      {{"a.yfl", "--fourier-option", "phaseOptReal"},
       0,
       "",
       [](const Param& p) { EXPECT_EQ(p.fourierOption, "phaseOptReal"); }},
      {{"a.yfl", "-fo", "Real"},
       2,
       ErrorLine("found option --fourier-option with unrecognized argument 'Real'."),
       nullptr},
      {{"a.yfl", "-fo"}, 2, ErrorLine("found option --fourier-option without arguments."), nullptr},
  };
}

// The transform: apodization, power, units, phase, ranges and averages.
std::vector<Case> FourierCases()
{
  // Accepted names are stored as typed: "mhz" stays "mhz" and "TESLA" stays "TESLA". Code that
  // reads unitsName later therefore has to compare it without regard to case as well.
  return {
      // apodization
      {{"a.yfl", "-ap", "strong"}, 0, "", [](const Param& p) { EXPECT_EQ(p.apodizationName, "strong"); }},
      {{"a.yfl", "-ap", "hard"},
       2,
       ErrorLine("found option --apodization with unrecognized argument 'hard'."),
       nullptr},
      {{"a.yfl", "--apodization"}, 2, ErrorLine("found option --apodization without arguments."), nullptr},
      // Fourier power 1..20
      {{"a.yfl", "-fp", "12"}, 0, "", [](const Param& p) { EXPECT_EQ(p.fourierPowerN, 12); }},
      {{"a.yfl", "-fp", "0"}, 2, ErrorLine("found Fourier power '0', which is out of range [1..20]"), nullptr},
      {{"a.yfl", "-fp", "x"},
       2,
       ErrorLine("found option --fourier-power with a power which is not an integer 'x'."),
       nullptr},
      {{"a.yfl", "-fp"}, 2, ErrorLine("found option --fourier-power without arguments."), nullptr},
      // units, compared without regard to case
      {{"a.yfl", "-u", "mhz"}, 0, "", [](const Param& p) { EXPECT_EQ(p.unitsName, "mhz"); }},
      {{"a.yfl", "--units", "TESLA"}, 0, "", [](const Param& p) { EXPECT_EQ(p.unitsName, "TESLA"); }},
      {{"a.yfl", "-u", "furlong"},
       2,
       ErrorLine("found option --units with unrecognized argument 'furlong'; <units> is one of 'MHz', 'Gauss', "
                 "'Tesla' or 'Mc/s'."),
       nullptr},
      {{"a.yfl", "-u"}, 2, ErrorLine("found option --units without arguments."), nullptr},
      // phase
      {{"a.yfl", "-ph", "12.5"}, 0, "", [](const Param& p) { EXPECT_DOUBLE_EQ(p.startPhase, 12.5); }},
      {{"a.yfl", "--phase", "x"}, 2, ErrorLine("found --phase argument 'x' which is not a number."), nullptr},
      {{"a.yfl", "-ph"}, 2, ErrorLine("found option --phase without argument!"), nullptr},
      // Fourier range: swapped; time range: not compared
      {{"a.yfl", "-fr", "10", "2"},
       0,
       WarningLine("in --fourier-range, start=10 > end=2, will swap them."),
       [](const Param& p) {
         // The arguments 10 and 2 come out as 2 and 10, with a warning and result 0.
         EXPECT_DOUBLE_EQ(p.fourierWindow[0], 2.0);
         EXPECT_DOUBLE_EQ(p.fourierWindow[1], 10.0);
       }},
      {{"a.yfl", "-fr", "1"}, 2, ErrorLine("found option --fourier-range with wrong number of arguments!"), nullptr},
      {{"a.yfl", "-fr", "a", "1"}, 2, ErrorLine("found invalid --fourier-range arguments 'a' and/or '1'."), nullptr},
      {{"a.yfl", "-tr", "5", "1"},
       0,
       "",
       [](const Param& p) {
         // The bounds stay in the order given, 5 then 1. The empty message together with result 0
         // also checks that no swap warning is printed.
         EXPECT_DOUBLE_EQ(p.timeWindow[0], 5.0);
         EXPECT_DOUBLE_EQ(p.timeWindow[1], 1.0);
       }},
      {{"a.yfl", "--time-range", "1"},
       2,
       ErrorLine("found option --time-range with wrong number of arguments!"),
       nullptr},
      {{"a.yfl", "-tr", "0", "b"}, 2, ErrorLine("found invalid --time-range arguments '0' and/or 'b'."), nullptr},
      // averages exclude each other
      {{"a.yfl", "-a", "-ad"},
       0,
       WarningLine("Options: --average and --average-per-data-set exclude each other, will choose the latter."),
       [](const Param& p) {
         // The "-a" read first is taken back, so at most one of the two flags is left set for the
         // code that averages.
         EXPECT_FALSE(p.averageAll);
         EXPECT_TRUE(p.averagePerSet);
       }},
      {{"a.yfl", "--average"}, 0, "", [](const Param& p) { EXPECT_TRUE(p.averageAll); }},
      {{"a.yfl", "-average"}, 2, ErrorLine("unrecognized option '-average' found."), nullptr},
  };
}

// Histograms, t0s, title, packing, template, lifetime, timeout and the files.
std::vector<Case> DataCases()
{
  // The rows for histograms and t0 use "-df" because these options go with data files. They check
  // the parsed lists only; whether a histogram exists is decided when a file is read.
  return {
      // histogram lists
      {{"-df", "x.root", "--histo", "1-3", "5"},
       0,
       "",
       [](const Param& p) {
         // A range and a single number can be mixed: "1-3" gives 1, 2, 3 and "5" is appended.
         EXPECT_EQ(Expanded(p), (PIntVector{1, 2, 3, 5}));
       }},
      {{"-df", "x.root", "--histo", "1--3"},
       0,
       "",
       [](const Param& p) {
         // A doubled dash is read like a single one, so "1--3" is the range 1 to 3 and not a range
         // ending at -3.
         EXPECT_EQ(Expanded(p), (PIntVector{1, 2, 3}));
       }},
      {{"-df", "x.root", "--histo", "2", "3", "6", "3"},
       0,
       "",
       [](const Param& p) {
         // Order and duplicates are kept: the second 3 stays in the list, which is neither sorted
         // nor reduced.
         EXPECT_EQ(Expanded(p), (PIntVector{2, 3, 6, 3}));
       }},
      // a range is kept as its ends: nothing is allocated before a file bounds it
      {{"-df", "x.root", "--histo", "1-2000000000", "99999999999"},
       0,
       "",
       [](const Param& p) {
         // A single number is stored as a range with equal ends. 99999999999 does not fit into an
         // int and is held at 2147483647, the largest one, so it is still too large for a file
         // later on.
         EXPECT_EQ(p.histoRanges, (PIntPairVector{{1, 2000000000}, {2147483647, 2147483647}}));
         EXPECT_TRUE(p.histoNumbers.empty());
       }},
      {{"-df", "x.root", "--histo", "-a"},
       0,
       "",
       [](const Param& p) {
         // "-a" ends the list before it has an entry. That is no error here, unlike for "--t0";
         // "-5", however, is taken as a malformed range and refused.
         EXPECT_TRUE(p.histoRanges.empty());
         EXPECT_TRUE(p.averageAll);
       }},
      {{"-df", "x.root", "--histo", "3-1"},
       2,
       ErrorLine("found --histo argument of the form <h0>-<hN> with h0=3 > hN=1."),
       [](const Param& p) { EXPECT_TRUE(p.histoRanges.empty()); }},
      {{"-df", "x.root", "--histo", "3-"},
       2,
       ErrorLine("found --histo argument '3-' which is not of the form <h0>-<hN>."),
       nullptr},
      {{"-df", "x.root", "--histo", "-5"},
       2,
       ErrorLine("found --histo argument '-5' which is not of the form <h0>-<hN>."),
       nullptr},
      {{"-df", "x.root", "--histo", "1", "x"},
       2,
       ErrorLine("found --histo argument 'x' which is not a number."),
       nullptr},
      {{"-df", "x.root", "--histo", "x-4"},
       2,
       ErrorLine(
           "found --histo argument 'x-4' which is of the form <h0>-<hN>,\n          but <h0>='x' is not a number."),
       nullptr},
      {{"-df", "x.root", "--histo", "1-y"},
       2,
       ErrorLine(
           "found --histo argument '1-y' which is of the form <h0>-<hN>,\n          but <hN>='y' is not a number."),
       nullptr},
      // t0 list
      {{"-df", "x.root", "--t0", "2750", "2760"},
       0,
       "",
       [](const Param& p) {
         // The order matters, as t0 values are matched to the histograms by position.
         EXPECT_EQ(p.t0Bins, (PIntVector{2750, 2760}));
       }},
      {{"-df", "x.root", "--t0", "27x"}, 2, ErrorLine("found option t0='27x' which is not a number"), nullptr},
      {{"-df", "x.root", "--t0", "-1"}, 2, ErrorLine("found option --t0 without argument!"), nullptr},
      // title: a name with ".yfl" after --title is the title
      {{"--title", "x.yfl", "-df", "a.bin"},
       0,
       "",
       [](const Param& p) {
         // The argument after "--title" is consumed before the test for a fit description, so the
         // ".yfl" ending does not put it into yflFileList.
         EXPECT_EQ(p.plotTitle, "x.yfl");
         EXPECT_TRUE(p.yflFileList.empty());
       }},
      {{"a.yfl", "--title"}, 2, ErrorLine("found option --title without argument!"), nullptr},
      // packing
      {{"a.yfl", "-pa", "10"}, 0, "", [](const Param& p) { EXPECT_EQ(p.packingFactor, 10); }},
      {{"a.yfl", "--packing", "2.5"},
       2,
       ErrorLine("found option --packing with argument '2.5' which is NOT an integer!"),
       nullptr},
      {{"a.yfl", "-pa"}, 2, ErrorLine("found option --packing without argument!"), nullptr},
      // template
      {{"-df", "a.root", "--create-yfl-file", "t.yfl"},
       0,
       "",
       [](const Param& p) {
         // As with the title, the name belongs to its option: the template is a file to be written
         // and must not turn up among the inputs.
         EXPECT_EQ(p.templateFileName, "t.yfl");
         EXPECT_TRUE(p.yflFileList.empty());
       }},
      {{"a.yfl", "--create-yfl-file"}, 2, ErrorLine("found option --create-yfl-file without argument!"), nullptr},
      // lifetime correction
      {{"a.yfl", "-lc", "1.0"}, 0, "", [](const Param& p) { EXPECT_DOUBLE_EQ(p.lifetimeFudge, 1.0); }},
      {{"a.yfl", "--lifetimecorrection", "x"},
       2,
       ErrorLine("found option --lifetimecorrection with a fudge which is not a double 'x'."),
       nullptr},
      {{"a.yfl", "-lc"}, 2, ErrorLine("found option --lifetimecorrection without argument!"), nullptr},
      // timeout
      {{"a.yfl", "--timeout", "0"}, 0, "", [](const Param& p) { EXPECT_EQ(p.timeoutSec, 0); }},
      {{"a.yfl", "--timeout", "-1"},
       2,
       ErrorLine("found option --timeout with a <timeout> which is not an integer '-1'."),
       nullptr},
      {{"a.yfl", "--timeout"}, 2, ErrorLine("found option --timeout without argument!"), nullptr},
      // data files, the format from the extension
      {{"-df", "a.ROOT", "B.Bin", "c.rqv", "d.nxs", "e.msr"},
       0,
       "",
       [](const Param& p) {
         // The two lists run in parallel: entry i of the formats belongs to file i. The extension
         // is compared without regard to case, so "a.ROOT" gives "XeloRoot" and "B.Bin" gives
         // "KxnBin", while the names keep their spelling.
         EXPECT_EQ(p.dataFileList, (PStringVector{"a.ROOT", "B.Bin", "c.rqv", "d.nxs", "e.msr"}));
         EXPECT_EQ(p.dataFileFormatList, (PStringVector{"XeloRoot", "KxnBin", "KxnRqv", "NeXus", "Mud"}));
       }},
      {{"--data-file", "a.txt"},
       2,
       ErrorLine("found data file name with unrecognized data file format ('a.txt')."),
       nullptr},
      {{"-df", "-a"}, 2, ErrorLine("found option --data-file without argument!"), nullptr},
      // fit descriptions and the rest
      {{"a.yfl", "b.yfl"},
       0,
       "",
       [](const Param& p) {
         // Several fit descriptions are allowed and keep the order of the command line.
         EXPECT_EQ(p.yflFileList, (PStringVector{"a.yfl", "b.yfl"}));
       }},
      {{"a.yfl", "bogus"}, 2, ErrorLine("unrecognized option 'bogus' found."), nullptr},
  };
}

// Joins the three groups once, on the first call, and returns a reference to a static vector,
// which stays valid until the program ends.
const std::vector<Case>& Cases()
{
  static const std::vector<Case> cases = [] {
    std::vector<Case> all;
    // The braced list needs one common type, so a further group must also take no arguments and
    // return std::vector<Case>.
    for (auto group : {InputAndOutputCases, FourierCases, DataCases}) {
      // Held in a variable because begin() and end() must come from the same vector; calling
      // group() twice would give iterators of two different ones.
      std::vector<Case> g = group();
      all.insert(all.end(), g.begin(), g.end());
    }
    return all;
  }();
  return cases;
}

// Runs each row through a fresh parse and compares result, stderr and parameters. The checks are
// EXPECTs, so one failing row does not hide the rows after it.
TEST(XeloFTCommandLine, EveryOptionAcceptedAndRefused)
{
  for (const Case& c : Cases()) {
    Args args(c.args);
    Param p;
    // Brings the parameters back to their defaults before each parse; the rows rely on this when
    // they check that a list is empty or a flag is unset.
    xeloFT_init(p);
    // None of the rows expects -1, so a result that was not assigned shows up as a failure.
    int result = -1;
    const ftest::Output o = ftest::Capture([&] { result = xeloFT_parse_options(args.argc(), args.argv(), p); });
    // The arguments joined by spaces, to tell from a failure which row it belongs to.
    std::string label;
    for (const auto& a : c.args)
      label += a + " ";
    EXPECT_EQ(result, c.result) << label << "\n" << o.err;
    if (!c.message.empty()) {
      // A substring search: other text may stand before or after the framed line.
      EXPECT_NE(o.err.find(c.message), std::string::npos) << label << "\nstderr: " << o.err;
    } else if (c.result == 0) {
      // An accepted line without an expected warning must print nothing to stderr, so an
      // unexpected warning fails the row too.
      EXPECT_EQ(o.err, "") << label;
    }
    if (c.check)
      c.check(p);
  }
}

TEST(XeloFTCommandLine, DefaultsUsageAndVersion)
{
  Param p;
  xeloFT_init(p);
  EXPECT_EQ(p.fourierOption, "??");
  EXPECT_EQ(p.apodizationName, "none");
  EXPECT_EQ(p.fourierPowerN, -1);
  EXPECT_EQ(p.unitsName, "??");
  EXPECT_EQ(p.bkgBinRange[0], -1);
  EXPECT_EQ(p.fourierWindow[1], -1.0);
  EXPECT_EQ(p.timeWindow[0], -1.0);
  // 1 also means that "-pa" was not used in effect: only a factor above 1 takes precedence over
  // the packing of a RUN block.
  EXPECT_EQ(p.packingFactor, 1);
  EXPECT_EQ(p.lifetimeFudge, 0.0);
  // Seconds. The usage text checked below quotes the same 3600, so the two have to be changed
  // together.
  EXPECT_EQ(p.timeoutSec, 3600);

  const ftest::Output usage = ftest::Capture([] { xeloFT_syntax(); });
  // rfind with position 0 can match only at the very start, so this means "begins with" and does
  // not search the rest of the text.
  EXPECT_EQ(usage.out.rfind("\nusage: xeloFT [Options] [<yfl-files> | -df, --data-file <data-file>]\n", 0), 0u);
  // Counts newlines: 60 lines of text and one empty line on either side make 62. A line added to
  // or removed from the usage text changes this number.
  EXPECT_EQ(std::count(usage.out.begin(), usage.out.end(), '\n'), 62) << "empty line, 60 lines, empty line";
  EXPECT_NE(usage.out.find("\n                 If <timeout> <= 0, no timeout will take place. Default <timeout> is "
                           "3600.\n\n"),
            std::string::npos);

  // Only the fixed texts around the version details are compared, so the test does not depend on a
  // particular version or branch.
  Args version({"--version"});
  const ftest::Output v = ftest::Capture([&] { xeloFT_parse_options(version.argc(), version.argv(), p); });
  EXPECT_EQ(v.out.rfind("\nxeloFT version: ", 0), 0u) << v.out;
  EXPECT_NE(v.out.find(", git-branch: "), std::string::npos);
  EXPECT_NE(v.out.find("ROOT-file library version: "), std::string::npos);
}

// The driver's codes of the command line: no argument and "--help" end
// with 0, an option error with -2 after the message and the usage text.
TEST(XeloFTCommandLine, DriverResultCodes)
{
  // The driver maps the parser's results to exit codes: 1 for help or version becomes 0, and 2
  // becomes XELOFT_EXIT_OPTIONS.
  struct Run {
    std::vector<std::string> args;
    int code;
    // Whether the usage text must appear on stdout. It is compared both ways, so "--version" has
    // to leave it out.
    bool usage;
  };
  // These runs end at the command line, before data is read. The empty one differs from the
  // parser, which returns 2 for it: the driver prints the usage and ends with 0. "-a" alone is an
  // error, because it names no input.
  for (const Run& r :
       {Run{{}, 0, true}, Run{{"--help"}, 0, true}, Run{{"--version"}, 0, false},
        Run{{"a.yfl", "-fp", "21"}, XELOFT_EXIT_OPTIONS, true}, Run{{"-a"}, XELOFT_EXIT_OPTIONS, true}}) {
    Args args(r.args);
    // 1 is not among the expected codes, so a code that was not assigned cannot pass.
    int code = 1;
    const ftest::Output o = ftest::Capture([&] { code = xeloFT_main(args.argc(), args.argv()); });
    EXPECT_EQ(code, r.code) << (r.args.empty() ? "" : r.args[0]);
    EXPECT_EQ(o.out.find("usage: xeloFT [Options]") != std::string::npos, r.usage) << o.out;
  }
}

} // namespace
