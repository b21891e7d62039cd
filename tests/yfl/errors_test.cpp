// Failing lines of each block parser: the read gives -5 and the parser's
// message names the line exactly.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "PYflHandler.h"
#include "StrUtil.h"
#include "YflTestUtil.h"

namespace
{

// A small valid fit description; a case replaces one block.
const std::map<std::string, std::string> kDefaults = {
    {"FITPARAMETER", "FITPARAMETER\n"
                     "  1 Asy      0.2   0.01\n"
                     "  2 Phase    10    1\n"
                     "  3 Field    100   0.5\n"
                     "  4 Rate     0.3   0.01\n"
                     "  5 N0       1000  1\n"},
    {"THEORY", "THEORY\nasymmetry 1\nsimplExpo 4\nTFieldCos 2 fun1\n"},
    {"FUNCTIONS", "FUNCTIONS\nfun1 = par3 * gamma_mu\n"},
    {"GLOBAL", ""},
    {"RUN", "RUN data/run1 MUE4 PSI ROOT-NPP\n"
            "fittype 0\n"
            "norm 5\n"
            "forward 1\n"
            "t0 100\n"
            "fit 0.1 10\n"
            "packing 10\n"},
    {"COMMANDS", "COMMANDS\nMIGRAD\n"},
    {"FOURIER", ""},
    {"PLOT", "PLOT 0\nruns 1\n"},
    {"STATISTIC", "STATISTIC --- 2024-03-11 14:22:07\n  chisq = 663.9, NDF = 515, chisq/NDF = 1.289\n"},
};
// The writing order is kept apart from the map, which would walk its keys alphabetically. MakeFile
// looks the names up with at(), so a name added here needs an entry in kDefaults too, or the
// lookup throws.
const char* const kOrder[] = {"FITPARAMETER", "THEORY",  "FUNCTIONS", "GLOBAL",   "RUN",
                              "COMMANDS",     "FOURIER", "PLOT",      "STATISTIC"};

// Joins the title and the blocks in kOrder, taking the text in place of the default where the name
// matches. A block name that is not in kOrder drops the text without notice. The text has to end
// with a line end, otherwise the keyword of the next block would be glued to its last line.
std::string MakeFile(const std::string& block, const std::string& text)
{
  std::string out = "error table title\n";
  for (const char* name : kOrder)
    out += (block == name ? text : kDefaults.at(name));
  return out;
}

// One row of an error table. The failing text must equal a line of the block exactly, leading and
// trailing blanks included, because it is used to look up the line number. It is needed even when
// no message contains the number.
struct ErrorCase {
  const char* block;                 // which block the text replaces
  std::string text;                  // the whole block
  std::string failing;               // the line the messages name
  std::vector<std::string> messages; // "{L}" stands for its line number
};

// Gives the 1-based number of the first line equal to the wanted one, counted from the block's
// keyword line onward, or -1 if there is none. Starting at the block keeps an equal line in an
// earlier block from being taken. The search does not stop at the end of the block.
int LineNoOf(const std::string& file, const std::string& block, const std::string& line)
{
  std::istringstream in(file);
  std::string l;
  int no = 0;
  bool inBlock = block.empty();
  while (std::getline(in, l)) {
    ++no;
    // The keyword is tested before the comparison, so that a keyword line can itself be the
    // failing line, as with "PLOT x" or a RUN line that is too short.
    if (strutil::BeginsWith(strutil::Strip(l, strutil::StripMode::kLeading), block))
      inBlock = true;
    // getline removes only the newline, so a line holding just a tab or a carriage return can
    // still be matched here.
    if (inBlock && l == line)
      return no;
  }
  return -1;
}

// Puts the line number in for at most two "{L}" marks; a third would stay in the text and the
// message would not be found. A message without the mark comes back unchanged, so it checks the
// wording alone.
std::string Subst(std::string s, int lineNo)
{
  const size_t pos = s.find("{L}");
  if (pos != std::string::npos)
    s.replace(pos, 3, std::to_string(lineNo));
  // Searching from the start again is harmless, as the digits just put in cannot form a new mark.
  const size_t pos2 = s.find("{L}");
  if (pos2 != std::string::npos)
    s.replace(pos2, 3, std::to_string(lineNo));
  return s;
}

// Runs the cases one by one, each with its own file and a new handler, so nothing read in one case
// reaches the next. A case passes if the read returns -5 and all its messages were printed.
void RunTable(const std::vector<ErrorCase>& cases)
{
  int i = 0;
  for (const auto& c : cases) {
    const std::string file = MakeFile(c.block, c.text);
    SCOPED_TRACE(std::string(c.block) + " case: " + c.failing);
    const int lineNo = LineNoOf(file, c.block, c.failing);
    // A failing text that does not match its block is a mistake in the table. The assertion leaves
    // the function at once, so the remaining cases of that table are not run.
    ASSERT_GT(lineNo, 0) << "failing line not in the file";
    // The counter separates the files of one table. It starts at 0 again in the next table, so the
    // names repeat between tests. The handler is built before the capture starts, so only output
    // of the read is compared.
    PYflHandler h(WriteTempFile("err_" + std::to_string(i++) + ".yfl", file).c_str());
    // gtest allows one open capture per stream. Both have to be fetched again before the next case
    // starts new ones.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(h.ReadYflFile(), -5);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    // A message may come on either stream, so moving one from stderr to stdout does not break a
    // case. The order of the messages is not checked.
    for (const auto& m : c.messages) {
      const std::string want = Subst(m, lineNo);
      EXPECT_TRUE(Has(err, want) || Has(out, want)) << "missing: " << want << "\n--- got:\n" << err << out;
    }
  }
}

// The helpers from here to FitParamMsg build the general message of one parser. They leave "{L}"
// in place, because the line number is known only once RunTable has built the file. This parser
// puts the line in single quotes.
std::string GlobalMsg(const std::string& line)
{
  return "\n>> PYflHandler::HandleGlobalEntry: **ERROR** in line {L}:\n>> '" + line +
         "'\n>> GLOBAL block syntax is too complex to print it here. Please check the manual.";
}
// Here the line is printed without quotes, unlike in the GLOBAL message.
std::string RunMsg(const std::string& line)
{
  return "\n>> PYflHandler::HandleRunEntry: **ERROR** in line {L}:\n>> " + line +
         "\n>> RUN block syntax is too complex to print it here. Please check the manual.";
}
// The expected text ends with the head of the syntax help, so whatever is printed after it is not
// checked.
std::string FourierMsg(const std::string& line)
{
  return "\n>> PYflHandler::HandleFourierEntry: **ERROR** in line {L}:\n\n>> " + line +
         "\n\n>> FOURIER block syntax, parameters in [] are optinal:\n\n>> FOURIER\n";
}
// The failing line follows the line number on the same output line, not on a line of its own.
std::string PlotMsg(const std::string& line)
{
  return "\n>> PYflHandler::HandlePlotEntry: **ERROR** in line {L}: " + line +
         "\n>> A PLOT block needs to have the following structure:\n\n>> PLOT <plot_type>\n";
}
// This message starts with two line ends where the others have one.
std::string FitParamMsg(const std::string& line)
{
  return "\n\n>> PYflHandler::HandleFitParameterEntry: **ERROR** in line {L}:\n>> " + line +
         "\n>> A Fit Parameter line needs to have the following form: \n\n"
         ">> No Name Value Step/Error [Lower_Boundary Upper_Boundary]\n";
}

const std::string kRunHead = "RUN data/run1 MUE4 PSI ROOT-NPP\nfittype 0\nnorm 5\nforward 1\nt0 100\nfit 0.1 10\n";

} // namespace

// Covers lines that break the form of an entry and entries whose numbers do not follow on from 1.
TEST(YflErrors, FitParameter)
{
  const std::string head = "FITPARAMETER\n  1 Asy 0.2 0.01\n  2 Phase 10 1\n  3 Field 100 0.5\n  4 Rate 0.3 0.01\n";
  std::vector<ErrorCase> cases;
  // The number must be plain digits, as both +5 and 5.0 are refused. The indented comment and the
  // tab reach the parser because the reading frame drops a comment only when # is the first
  // character and does not count a tab as blank.
  for (const char* bad : {"  5 N0 1000 1 none 0", "  5 N0 1000 1 none 0 none 7", "  5 N0 1000", "  +5 N0 1000 1",
                          "  5.0 N0 1000 1", "  5 N0 abc 1", "  5 N0 none 1", "  5 N0 1000 none", "  5 N0 1000 1 x",
                          "  5 N0 1000 1 none low none", "  # indented comment", "\t"})
    cases.push_back({"FITPARAMETER", head + bad + "\n", bad, {FitParamMsg(bad)}});
  // Numbering: 1, 2, 4 names the third entry.
  cases.push_back({"FITPARAMETER",
                   "FITPARAMETER\n 1 a 1 1\n 2 b 1 1\n 4 c 1 1\n",
                   " 4 c 1 1",
                   {"\n>> PYflHandler::HandleFitParameterEntry: **ERROR**\n"
                    ">> Sorry, you are assuming to much from this program, it cannot\n"
                    ">> handle none subsequent numbered parameters yet or in the near future.\n"
                    ">> Found parameter c, with\n"
                    ">> parameter number 4, at paramter position 3.\n"
                    ">> This needs to be fixed first.\n"}});
  // Numbers are compared with the position in the block, so 2 and 1 in swapped order fail although
  // both are there. The first mismatch is reported: number 2 at position 1.
  cases.push_back({"FITPARAMETER",
                   "FITPARAMETER\n 2 a 1 1\n 1 b 1 1\n",
                   " 2 a 1 1",
                   {">> Found parameter a, with\n>> parameter number 2, at paramter position 1."}});
  RunTable(cases);
}

TEST(YflErrors, Global)
{
  // The rows cover values out of range, text in place of a number, a missing value or unit and an
  // unknown unit. For fit they also cover an offset that is missing after the sign, as in "fgb+",
  // or is not a number.
  std::vector<ErrorCase> cases;
  for (const char* bad :
       {"fittype 6",       "fittype -1",     "fittype two",         "fittype",        "rrf_freq 0 MHz",
        "rrf_freq -1 MHz", "rrf_freq x MHz", "rrf_freq 13.55 Mc/s", "rrf_freq 13.55", "rrf_packing 0",
        "rrf_phase x",     "data 10",        "data 10 -20",         "t0 -1",          "t0 x",
        "addt0 1 x",       "fit fgb+ lgb",   "fit fgb+3 lgb-x",     "fit 0.1",        "fit a b",
        "packing x",       "packing"})
    cases.push_back({"GLOBAL", std::string("GLOBAL\nfittype 0\n") + bad + "\n", bad, {GlobalMsg(bad)}});
  // beyond the int range: refused, never read as 2147483647
  for (const char* bad : {"data 10 99999999999", "packing 2147483648"})
    cases.push_back({"GLOBAL", std::string("GLOBAL\nfittype 0\n") + bad + "\n", bad, {GlobalMsg(bad)}});
  // The first table holds the same line for the general message; here the block's own setter has
  // to report the unit too. Although that message speaks of setting the frequency to 0.0, the read
  // still ends with -5.
  cases.push_back({"GLOBAL",
                   "GLOBAL\nrrf_freq 13.55 Mc/s\n",
                   "rrf_freq 13.55 Mc/s",
                   {"\n>> PYflGlobalBlock::SetRRFFreq: **ERROR** found undefined RRF unit 'Mc/s'!\n"
                    ">>                              Will set RRF frequency to 0.0.\n"}});
  RunTable(cases);
}

// Beyond bad values this covers ADDRUN lines, map entries and function numbers, where a special
// message is expected together with the general one.
TEST(YflErrors, Run)
{
  // The prefix fun has to be in lower case and at the start, as FUN3 and xfun3 are refused. Ranges
  // come in pairs of bounds, so one or three numbers after background or data fail. Most of these
  // keywords, such as forward, already have a valid line in kRunHead, so the bad line is a second
  // one.
  std::vector<ErrorCase> cases;
  for (const char* bad : {"fittype 7",
                          "fittype x",
                          "alpha 0",
                          "alpha fun1000",
                          "alpha FUN3",
                          "alpha xfun3",
                          "beta -1",
                          "norm x",
                          "norm fun-1",
                          "backgr.fit 0",
                          "lifetime 0",
                          "forward x",
                          "forward 1-",
                          "backward",
                          "backgr.fix x",
                          "background 0 100",
                          "background 10 100 200",
                          "background 10",
                          "data 0 2000",
                          "data 10 20 30",
                          "t0 -3",
                          "addt0 x",
                          "fit fgb+ lgb",
                          "fit 1",
                          "packing 0",
                          "packing 4 5",
                          "packing",
                          "xy-data 1 asym",
                          "xy-data 1 0",
                          "xy-data 1",
                          "map 1 x",
                          "forward 99999999999"})
    cases.push_back({"RUN", kRunHead + bad + "\n", bad, {RunMsg(bad)}});
  // beyond the int range: refused, never read as 2147483647
  for (const char* bad :
       {"data 10 99999999999", "background 99999999999 100", "packing 99999999999", "map 1 99999999999",
        "norm 99999999999", "lifetime 99999999999", "xy-data 99999999999 2", "fit fgb+99999999999 lgb"})
    cases.push_back({"RUN", kRunHead + bad + "\n", bad, {RunMsg(bad)}});
  // A RUN line needs five words; the general message names it.
  cases.push_back(
      {"RUN", "RUN data/run1 MUE4 PSI\nfittype 0\n", "RUN data/run1 MUE4 PSI", {RunMsg("RUN data/run1 MUE4 PSI")}});
  // ADDRUN after other lines.
  const std::string addrun = "ADDRUN data/run2 MUE4 PSI ROOT-NPP";
  cases.push_back({"RUN",
                   "RUN data/run1 MUE4 PSI ROOT-NPP\nmap 0 0\n" + addrun + "\n",
                   addrun,
                   {"\n>> PYflHandler::HandleRunEntry: **ERROR** Found ADDRUN without prior RUN, or\n"
                    ">>   ADDRUN lines intercepted by other stuff. All this is not allowed!\n"
                    ">>   error in line {L}\n",
                    RunMsg(addrun)}});
  // ADDRUN stands directly after RUN here, so only its word count is wrong: four words including
  // the keyword, one too few.
  cases.push_back({"RUN",
                   "RUN data/run1 MUE4 PSI ROOT-NPP\nADDRUN data/run2 MUE4 PSI\n",
                   "ADDRUN data/run2 MUE4 PSI",
                   {RunMsg("ADDRUN data/run2 MUE4 PSI")}});
  // Map entries beyond the five parameters.
  cases.push_back({"RUN",
                   kRunHead + "map 1 6\n",
                   "map 1 6",
                   {"\n>> PYflHandler::HandleRunEntry: **SEVERE ERROR** map value 6 in line {L} is out of range!\n",
                    RunMsg("map 1 6")}});
  // Function number 0 is refused.
  cases.push_back({"RUN",
                   kRunHead + "alpha fun0\n",
                   "alpha fun0",
                   {"function number 0 is not allowed, functions are numbered from 1.", RunMsg("alpha fun0")}});
  // The same refusal reached through norm; only the general message is asked for.
  cases.push_back({"RUN", kRunHead + "norm fun0\n", "norm fun0", {RunMsg("norm fun0")}});
  RunTable(cases);
}

// Covers unknown keywords and values, and the forms of the phase line, whose parameter numbers are
// checked against the five entries of the default FITPARAMETER block.
TEST(YflErrors, Fourier)
{
  // Keywords must start in the first column: the valid "units Gauss" comes first in the block, and
  // the same text indented is refused. A phase line like par(1,1,9) is well formed but would run
  // from par1 to par9, past the last parameter.
  std::vector<ErrorCase> cases;
  for (const char* bad : {"units Hz",
                          "units",
                          "fourier_power 21",
                          "fourier_power -1",
                          "dc-corrected yes",
                          "apodization hard",
                          "plot all",
                          "range 0",
                          "range 0 x",
                          "foo 3",
                          "  units Gauss",
                          "  # indented comment",
                          "phase",
                          "phase 12.5 par3",
                          "phase par3 12.5",
                          "phase par(3,2)",
                          "phase parR1 parR2",
                          "phase par5 par6",
                          "phase par9",
                          "phase par0",
                          "phase parx",
                          "phase par(1,1,9)",
                          "phase parR(9,1,0)",
                          "phase par(a,1,2)"})
    cases.push_back({"FOURIER", std::string("FOURIER\nunits Gauss\n") + bad + "\n", bad, {FourierMsg(bad)}});
  // The kept range line is judged after the block.
  for (const char* bad : {"range_for_phase_correction 0 10 # comment", "range_for_phase_correction some",
                          "range_for_phase_correction 0 x"})
    cases.push_back({"FOURIER", std::string("FOURIER\n") + bad + "\nrange 0 20\n", bad, {FourierMsg(bad)}});

  // The messages of the phase forms.
  auto phase = [&cases](const char* line, std::vector<std::string> msgs) {
    // The vector is passed by value, so the general message can be added to the copy. Every phase
    // case below therefore checks its special message and the general one.
    msgs.push_back(FourierMsg(line));
    cases.push_back({"FOURIER", std::string("FOURIER\n") + line + "\n", line, msgs});
  };
  // Which parser reports a mix of numbers and parameters depends on the order: with the number
  // first it is the value parser, and in the next case, with the parameter first, it is the
  // parameter parser.
  phase("phase 12.5 par3", {"\n>> PYflHandler::ParseFourierPhaseValueVector: **ERROR** in Fourier phase line.\n"
                            ">>     Attempt to mix val, parX? This is currently not supported.\n\n"});
  phase("phase par3 12.5", {">> PYflHandler::ParseFourierPhaseParVector: **ERROR** found unhandable token '12.5'\n"});
  // Messages of two parsers are expected for one line. The list form refuses the second parR, and
  // the par( form then fails on the same text because it has no bracket.
  phase("phase parR1 parR2",
        {">> PYflHandler::ParseFourierPhaseParVector: **ERROR** found multiple parR's! Only one reference phase is "
         "accepted.\n",
         ">> PYflHandler::ParseFourierPhaseParIterVector: **ERROR** token should start with 'par(' or 'parR(', "
         "found: 'parR1 parR2' -> ERROR\n"});
  phase("phase parx", {">> PYflHandler::ParseFourierPhaseParVector: **ERROR** found token 'parx' which is not parX "
                       "with X an integer.\n"});
  // The bracket form needs all three fields; here the count is missing.
  phase("phase par(3,2)", {">> PYflHandler::ParseFourierPhaseParIterVector: **ERROR** wrong syntax for the expected "
                           "par(X0, offset, #param).\n"});
  // This case and the next two spoil one field of par(X0, offset, #param) at a time, so each
  // message has to name the right field.
  phase("phase par(a,1,2)", {">> PYflHandler::ParseFourierPhaseParIterVector: **ERROR** X0='a' is not an integer.\n"});
  phase("phase par(1,b,2)",
        {">> PYflHandler::ParseFourierPhaseParIterVector: **ERROR** offset='b' is not an integer.\n"});
  phase("phase par(1,1,c)",
        {">> PYflHandler::ParseFourierPhaseParIterVector: **ERROR** #Param='c' is not an integer.\n"});
  // par5 is still within the five parameters, par6 is the first beyond them.
  phase("phase par5 par6", {">> PYflHandler::HandleFourierEntry: found Fourier parameter entry par6 > #Param = 5\n"});
  // Start 3, offset 2 and count 3 give par3, par5 and par7, so par7 is the one reported. The
  // blanks after the commas are accepted.
  phase("phase par(3, 2, 3)",
        {">> PYflHandler::HandleFourierEntry: found Fourier parameter entry par7 > #Param = 5\n"});
  phase("phase par0", {">> PYflHandler::HandleFourierEntry: found Fourier parameter entry par0, parameters are "
                       "numbered from 1\n"});
  // With a count of 0 the form yields no parameter that could be out of range, so the reference
  // number 9 has to be checked by itself.
  phase("phase parR(9,1,0)", {"found Fourier reference phase parR9 outside the parameters 1..5"});
  // A count beyond the int range shows up as the largest 32-bit int, unlike the numbers in the RUN
  // table, which are refused as such. It fails here because it is larger than the five parameters.
  phase("phase par(1,0,4000000000)", {"#Param=2147483647 is larger than the number of fit parameters 5."});
  RunTable(cases);
}

TEST(YflErrors, Plot)
{
  // rrf_phase accepts parameter references only within the five parameters, so both par0 and par9
  // fail.
  std::vector<ErrorCase> cases;
  for (const char* bad :
       {"range 0", "range 0 8 -1", "range a 8", "sub_ranges 0 8 0", "view_packing 0", "view_packing 5 6",
        "rrf_freq 13.55 Hz", "rrf_freq x MHz", "rrf_freq 13.55", "rrf_phase par9", "rrf_phase x", "rrf_phase 1 2",
        "rrf_packing x", "use_fit_ranges a b", "  # indented comment", "unknown_keyword 3", "rrf_phase par0"})
    cases.push_back({"PLOT",
                     std::string("PLOT 0\nruns 1\n") + bad + "\n",
                     bad,
                     {"\n>> PYflHandler::HandlePlotEntry: **ERROR** no valid PLOT block at all present. Fix this "
                      "first!\n",
                      PlotMsg(bad)}});
  // Plot type 7 is refused at the runs line.
  cases.push_back({"PLOT", "PLOT 7\nruns 1\n", "runs 1", {PlotMsg("runs 1")}});
  // A plot type that is not a number is reported on the PLOT line itself, not on the runs line as
  // for type 7.
  cases.push_back({"PLOT", "PLOT x\nruns 1\n", "PLOT x", {PlotMsg("PLOT x")}});
  // A run list that does not parse ends the read at once.
  cases.push_back({"PLOT",
                   "PLOT 0\nruns 1 x\n",
                   "runs 1 x",
                   {"\n>> PYflHandler::HandlePlotEntry: **SEVERE ERROR** Couldn't tokenize PLOT in line {L}\n"
                    ">>   Error Message: **ERROR** invalid token: x\n\n"}});
  // No run left: the first block fails the read.
  cases.push_back(
      {"PLOT",
       "PLOT 0\nruns 0\n",
       "runs 0",
       {"\n>> PYflHandler::HandlePlotEntry(): **WARNING** found plot run number 0.\n"
        ">> Pot number needs to be > 0. Will ignore this entry.\n",
        "\n>> PYflHandler::HandlePlotEntry: **ERROR** no valid PLOT block entries, will ignore the entire "
        "PLOT block.\n",
        "\n>> PYflHandler::HandlePlotEntry: **ERROR** no valid PLOT block at all present. Fix this first!\n",
        PlotMsg("runs 0")}});
  // The file has one RUN block, so run 4 is ignored with a warning. That leaves the run list
  // empty, and the read fails as it does for run 0.
  cases.push_back({"PLOT",
                   "PLOT 0\nruns 4\n",
                   "runs 4",
                   {"\n>> PYflHandler::HandlePlotEntry(): **WARNING** found plot run number 4.\n"
                    ">> There are only 1 runs present, will ignore this run.\n",
                    PlotMsg("runs 4")}});
  // A later failing block fails the read too, without the at-all message.
  cases.push_back({"PLOT", "PLOT 0\nruns 1\nPLOT 0\nlogx\n", "logx", {PlotMsg("logx")}});
  RunTable(cases);
}

TEST(YflErrors, Statistic)
{
  // The words are compared with their case, so Chisq is refused where chisq is valid. The lone
  // carriage return stands for an empty line in a file with CRLF line ends; it is not blank to the
  // reading frame and so reaches the parser.
  std::vector<ErrorCase> cases;
  for (const char* bad : {"fit converged", "  chi2 = 5", "Chisq = 663.9", "STATS", "\r"})
    cases.push_back({"STATISTIC",
                     std::string("STATISTIC --- 2024-03-11 14:22:07\n") + bad + "\n",
                     bad,
                     {std::string("\n>> PYflHandler::HandleStatisticEntry: **SYNTAX ERROR** in line {L}\n>> '") + bad +
                      "'\n>> not a valid STATISTIC block line\n>> If you do not understand this, just remove the "
                      "STATISTIC block, xelofit will recreate after fitting\n\n"}});
  RunTable(cases);
}

TEST(YflErrors, Functions)
{
  // The function handler's own messages; the read fails.
  std::vector<ErrorCase> cases;
  cases.push_back({"FUNCTIONS",
                   "FUNCTIONS\nfun1 = par3 * gamma_mu \n",
                   "fun1 = par3 * gamma_mu ",
                   {"**ERROR**: FUNCTIONS parse failed in line {L}"}});
  // A second definition is refused even though its body differs, so a later line cannot replace an
  // earlier one. The message names the function number, not the line.
  cases.push_back({"FUNCTIONS",
                   "FUNCTIONS\nfun1 = par3\nfun1 = par2\n",
                   "fun1 = par2",
                   {"**ERROR**: function number 1 is at least twice present! Fix this first."}});
  RunTable(cases);
}
