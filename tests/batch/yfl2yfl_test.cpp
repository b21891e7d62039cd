// yfl2yfl: the line rules, the second pass that adds the fraction
// parameters of the internal-field functions, and the program's outcomes
// (a failure leaves no output).
#include "BatchTestUtil.h"
#include "PYfl2Yfl.h"

using namespace batchtest;

namespace
{

// A refused line has the same text in both in and out, because a rule that returns false must
// leave the line as it got it.
struct LineCase {
  const char* in;
  const char* out;
  bool ok;
};

// The rule edits the line in place, so both its return value and the edited string are compared.
// The checks are EXPECTs labelled with the input, so one bad row does not hide the rows after it.
void ExpectRule(const LineCase* begin, const LineCase* end, const std::function<bool(std::string&)>& rule)
{
  for (const LineCase* c = begin; c != end; ++c) {
    std::string line = c->in;
    bool ok = false;
    // Capture keeps the rule's error messages out of the test log. Its callable returns an int, so
    // the bool result leaves through the captured ok instead.
    Capture([&] {
      ok = rule(line);
      return 0;
    });
    EXPECT_EQ(ok, c->ok) << c->in;
    EXPECT_EQ(line, c->out) << c->in;
  }
}

} // namespace

TEST(Yfl2Yfl, ParameterLines)
{
  // The word count decides: four words get "none" appended, six get it inserted before the two
  // boundaries, and a line of five that already has "none" stays. Columns are padded to a fixed
  // width, but a word that fills its column still gets one blank: 1234567890 takes all ten places
  // of the value column and does not run into the step.
  const LineCase cases[] = {
      {"1 alpha 0.2 0.01", "         1 alpha       0.2       0.01        none", true},
      {"  2\tbeta   0.3 0.02", "         2 beta        0.3       0.02        none", true},
      {"3 asym 0.2 0.01 0 0.33", "         3 asym        0.2       0.01        none        0       0.33", true},
      {"4 averyverylongname 1234567890 123456789012 -100000000 2",
       "         4 averyverylongname 1234567890 123456789012 none        -100000000 2", true},
      {"1 alpha 0.2 0.01 none", "1 alpha 0.2 0.01 none", true},
      {"#  Nr. Name    Value  Step", "#       No Name        Value     Step        Pos_Error   Boundaries", true},
      {"# a b c", "         # a           b         c           none", true}, // four words, like a parameter
      {"FITPARAMETER", "FITPARAMETER", true},
      {"", "", true},
  };
  ExpectRule(std::begin(cases), std::end(cases), pxelo::yfl2yfl_param);
}

TEST(Yfl2Yfl, RunLines)
{
  // Words inside the parentheses do not count, so "RUN run1 beam (x y z)" has three and is
  // refused. With four words a known institute, in any of the letter cases tried, supplies the
  // missing format, and an unknown one leaves the line alone without an error. qzar also overrides
  // the beamline and wins over a kxn elsewhere in the line. In the first row the blank before the
  // old comment is kept and another is added, hence the two blanks.
  const LineCase cases[] = {
      {"RUN d_2041 PIM3 PSI PSI-BIN (old comment)",
       "RUN d_2041 PIM3 PSI PSI-BIN  (name beamline institute data-file-format)", true},
      {"RUN run1 beam kxn", "RUN run1 beam KXN KXN-BIN   (name beamline institute data-file-format)", true},
      {"ADDRUN run2 beam Kxn", "RUN run2 beam KXN KXN-BIN   (name beamline institute data-file-format)", true},
      {"RUN run1 beam qzar x y", "RUN run1 KOV7 KXN QHT   (name beamline institute data-file-format)", true},
      {"RUN run1 kxn-beam Qzar", "RUN run1 KOV7 KXN QHT   (name beamline institute data-file-format)", true},
      {"RUN run1 beam triumf", "RUN run1 beam TRIUMF MUD   (name beamline institute data-file-format)", true},
      {"RUN run1 beam ral", "RUN run1 beam RAL NEXUS   (name beamline institute data-file-format)", true},
      {"RUN run1 beam other", "RUN run1 beam other", true},
      {"RUN run1 beam (x y z)", "RUN run1 beam (x y z)", false},
      {"forward 1", "forward 1", true},
  };
  ExpectRule(std::begin(cases), std::end(cases), pxelo::yfl2yfl_run);
  std::string line = "RUN a b";
  // The message goes to standard output, not to the error stream, and quotes the offending line.
  const Output o = Capture([&] { return pxelo::yfl2yfl_run(line) ? 1 : 0; });
  EXPECT_EQ(o.out, "\n**ERROR**: Something is wrong with the RUN block header:\n  >> RUN a b\n"
                   "  >> no <yfl-file-out> is created\n");
}

TEST(Yfl2Yfl, TheoryLines)
{
  struct Case {
    const char* in;
    const char* out;
    bool ok;
    // Both are references that the rule updates. The marker becomes 0 for internFld and 1 for
    // internBsl, and stays at -1 for the other functions. The count goes up by one for each
    // internal-field line, which tells the caller how many fraction parameters to add.
    int marker, count;
    const char* message;
  };
  // Short and long names give the same result, and the last word selects the function: glf and
  // kdglf give Gss, llf and kdllf give Exp. Surplus words are dropped, as the 9 and the fourth
  // internBsl number show. The _x_ holds the place of a parameter number that is not known until
  // the parameters have been counted. A refused internFld line still sets marker and count.
  const Case cases[] = {
      {"sktt 1 2 glf", "statGssKTLF   1  2  (frequency damping)", true, -1, 0, ""},
      {"statKTTab 1 2 llf", "statExpKTLF   1  2  (frequency damping)", true, -1, 0, ""},
      {"dktt 1 2 3 kdglf", "dynGssKTLF   1  2  3  (frequency damping hopping-rate)", true, -1, 0, ""},
      {"dynmKTTab 1 2 3 kdllf 9", "dynExpKTLF   1  2  3  (frequency damping hopping-rate)", true, -1, 0, ""},
      {"internFld 1 2 3", "internFld   _x_  1  2  3  (fraction phase frequency Trate Lrate)", true, 0, 1, ""},
      {"internBsl 1 2 3 4", "internBsl   _x_  1  2  3  (fraction phase frequency Trate Lrate)", true, 1, 1, ""},
      {"simplExpo 1", "simplExpo 1", true, -1, 0, ""},
      {"dynmKTTab 1 2", "dynmKTTab 1 2", false, -1, 0, "' is not a valid dynmKTTab statement."},
      {"sktt 1", "sktt 1", false, -1, 0, "' is not a valid statKTTab statement."},
      {"internFld 1 2", "internFld 1 2", false, 0, 1, "  Line: 'internFld 1 2' is not a valid internFld statement."},
  };
  for (const auto& c : cases) {
    std::string line = c.in;
    // Reset for each row, since the rule adds to count rather than setting it; otherwise the
    // expected 1 would depend on the rows before.
    int marker = -1, count = 0;
    const Output o = Capture([&] { return pxelo::yfl2yfl_theory(line, marker, count) ? 1 : 0; });
    EXPECT_EQ(o.rc == 1, c.ok) << c.in;
    EXPECT_EQ(line, c.out);
    EXPECT_EQ(marker, c.marker) << c.in;
    EXPECT_EQ(count, c.count) << c.in;
    // Rows without a message hold an empty string, which find reports at position 0, so this check
    // passes for them.
    EXPECT_NE(o.out.find(c.message), std::string::npos) << o.out;
    if (!c.ok) {
      EXPECT_NE(o.out.find("**ERROR** in THEORY block"), std::string::npos);
      EXPECT_NE(o.out.find("  Cannot handle file."), std::string::npos);
    }
  }
}

TEST(Yfl2Yfl, StatisticLinesAndHelpers)
{
  // NDF is abs divided by norm with the fraction cut off: 100 / 1.3 = 76.9 gives 76. A norm that
  // is absent or zero gives NDF 0 instead of a division by zero. A norm that is announced but has
  // no value is refused, as is an abs that is not a number.
  const LineCase cases[] = {
      {"  chi^2 abs = 100, norm = 1.3", "  chisq = 100.000000, NDF = 76, chisq/NDF = 1.300000", true},
      {"  chisq: abs = 1e3 norm = 2", "  chisq = 1000.000000, NDF = 500, chisq/NDF = 2.000000", true},
      {"  chi abs = 100", "  chisq = 100.000000, NDF = 0, chisq/NDF = 0.000000", true},
      {"  chi abs = 100 norm = 0", "  chisq = 100.000000, NDF = 0, chisq/NDF = 0.000000", true},
      {"  chi abs = 1e300 norm = 1e-300", "", true},
      {"  chi abs = x norm = 1", "  chi abs = x norm = 1", false},
      {"  chi abs = 1 norm = ", "  chi abs = 1 norm = ", false},
      {"STATISTIC --- 2007-01-01", "STATISTIC --- 2007-01-01", true},
  };
  for (const auto& c : cases) {
    std::string line = c.in;
    EXPECT_EQ(pxelo::yfl2yfl_statistic(line), c.ok) << c.in;
    // This row's out is left empty because the expected text would be unwieldy: 1e300 in fixed
    // notation has 301 digits before the decimal point. Only the end of the line and its length
    // are checked, which would reveal a cut by a fixed-size buffer.
    if (std::string(c.in).find("1e300") != std::string::npos) {
      EXPECT_NE(line.find(", NDF = 0, chisq/NDF = 0.000000"), std::string::npos) << line; // beyond an int: none
      EXPECT_GT(line.size(), 300u);                                                       // the whole number
    } else {
      EXPECT_EQ(line, c.out);
    }
  }

  EXPECT_TRUE(pxelo::yfl2yfl_is_comment(" \t# x"));
  EXPECT_FALSE(pxelo::yfl2yfl_is_comment("x # y"));
  EXPECT_FALSE(pxelo::yfl2yfl_is_comment(" \t"));
  EXPECT_TRUE(pxelo::yfl2yfl_is_whitespace(""));
  EXPECT_TRUE(pxelo::yfl2yfl_is_whitespace(" \t "));
  EXPECT_FALSE(pxelo::yfl2yfl_is_whitespace(" x"));
  // The underscore in a_b is there to catch a replacement that looks for a single underscore
  // instead of the whole _x_.
  std::string line = "internFld   _x_  1  2  3  (a_b)";
  pxelo::yfl2yfl_replace(line, 12);
  EXPECT_EQ(line, "internFld   12  1  2  3  (a_b)"); // only the placeholder
}

namespace
{

// Five parameters and two internal-field functions, so the fractions must become numbers 6 and 7.
// The sktt line between the two functions checks that other theory lines use up no fraction
// number, and bkg brings boundaries into the parameter block.
const char* const kOld = "old file\n"
                         "FITPARAMETER\n"
                         "#  Nr. Name   Value  Step\n"
                         "1 asym 0.2 0.01\n"
                         "2 rate 0.3 0.02\n"
                         "3 phase 10 1\n"
                         "4 field 100 0.1\n"
                         "5 bkg 5 0.1 0 10\n"
                         "\n"
                         "THEORY\n"
                         "internFld 3 4 2\n"
                         "sktt 2 4 glf\n"
                         "internBsl 3 4 2\n"
                         "\n"
                         "RUN data/d2041 PIM3 PSI BIN\n"
                         "forward 1\n"
                         "STATISTIC --- 2007-01-01 10:00:00\n"
                         "  chi^2 abs = 100, norm = 1.3\n";

// The fractions follow bkg in the order of the functions that use them: internFld refers to 6
// (frac1) and internBsl to 7 (frac2). The fraction lines have their own column layout, so they do
// not line up with the converted ones.
const char* const kNew = "old file\n"
                         "FITPARAMETER\n"
                         "#       No Name        Value     Step        Pos_Error   Boundaries\n"
                         "         1 asym        0.2       0.01        none\n"
                         "         2 rate        0.3       0.02        none\n"
                         "         3 phase       10        1           none\n"
                         "         4 field       100       0.1         none\n"
                         "         5 bkg         5         0.1         none        0       10\n"
                         "        6 frac1       0.333333 0.0        none\n"
                         "        7 frac2       0.333333 0.0        none\n"
                         "\n"
                         "THEORY\n"
                         "internFld   6  3  4  2  (fraction phase frequency Trate Lrate)\n"
                         "statGssKTLF   2  4  (frequency damping)\n"
                         "internBsl   7  3  4  2  (fraction phase frequency Trate Lrate)\n"
                         "\n"
                         "RUN data/d2041 PIM3 PSI BIN (name beamline institute data-file-format)\n"
                         "forward 1\n"
                         "STATISTIC --- 2007-01-01 10:00:00\n"
                         "  chisq = 100.000000, NDF = 76, chisq/NDF = 1.300000\n";

// Puts the program name in front, as argv[0] would be, so the tests list only the real arguments.
Output Yfl2Yfl(const std::vector<std::string>& args)
{
  std::vector<std::string> all = {"yfl2yfl"};
  all.insert(all.end(), args.begin(), args.end());
  return CallMain(pxelo::Yfl2YflMain, all);
}

} // namespace

TEST(Yfl2Yfl, TwoPassConversion)
{
  std::string out;
  ASSERT_TRUE(pxelo::yfl2yfl_convert(kOld, out));
  EXPECT_EQ(out, kNew);

  // the new parameters are added once, also when more blank lines follow,
  // and before THEORY when no blank line ends the parameters
  std::string twoBlank = kOld;
  // The newline found is the blank line itself, so replacing it by two makes two blank lines
  // before THEORY.
  twoBlank.replace(twoBlank.find("\nTHEORY"), 1, "\n\n");
  ASSERT_TRUE(pxelo::yfl2yfl_convert(twoBlank, out));
  EXPECT_EQ(Count(out, " frac1 "), 1u);
  EXPECT_NE(out.find("internBsl   7  3"), std::string::npos);
  std::string noBlank = kOld;
  // Erasing one of the two newlines removes the blank line, so THEORY directly follows the bkg
  // parameter.
  noBlank.erase(noBlank.find("\n\nTHEORY"), 1);
  ASSERT_TRUE(pxelo::yfl2yfl_convert(noBlank, out));
  EXPECT_NE(out.find("       10\n        6 frac1       0.333333 0.0        none\n        7 frac2"), std::string::npos)
      << out;
  EXPECT_NE(out.find("internFld   6  3"), std::string::npos);

  // a blank line between the parameters ends nothing: the new parameters
  // follow the last one, numbered after it, as without that line
  std::string inner = kOld;
  // Input and expected text get the same blank line at the same place, so the comparison also
  // proves that it is kept and that the fractions are still 6 and 7.
  inner.insert(inner.find("2 rate"), "\n");
  std::string innerNew = kNew;
  innerNew.insert(innerNew.find("         2 rate"), "\n");
  ASSERT_TRUE(pxelo::yfl2yfl_convert(inner, out));
  EXPECT_EQ(out, innerNew);
  // This adds to the earlier insertion, so the block now has gaps in two places. A line of blanks
  // and a tab counts as empty and comes through unchanged.
  inner.insert(inner.find("4 field"), "  \t\n\n");
  innerNew.insert(innerNew.find("         4 field"), "  \t\n\n");
  ASSERT_TRUE(pxelo::yfl2yfl_convert(inner, out));
  EXPECT_EQ(out, innerNew);

  // a file in the current syntax stays as it is
  ASSERT_TRUE(pxelo::yfl2yfl_convert("title\nFITPARAMETER\n        1 asym  0.2  0.01  none\n", out));
  EXPECT_EQ(out, "title\nFITPARAMETER\n        1 asym  0.2  0.01  none\n");
}

TEST(Yfl2Yfl, ProgramOutcomes)
{
  WorkDir dir("yfl2yfl");
  Spit("old.yfl", kOld);
  // A single file name is not enough: both input and output must be given.
  Output o = Yfl2Yfl({"old.yfl"});
  EXPECT_EQ(o.rc, pxelo::YFL2YFL_EXIT_USAGE);
  EXPECT_NE(o.out.find("usage: yfl2yfl <yfl-file-in> <yfl-file-out> | [--help]"), std::string::npos);
  EXPECT_EQ(Yfl2Yfl({"--help"}).rc, 0);
  // an argument beginning with '-' is an option, never a file
  o = Yfl2Yfl({"--version"});
  EXPECT_EQ(o.rc, 0);
  EXPECT_EQ(o.out.rfind("\nyfl2yfl version: ", 0), 0u) << o.out;
  // Taking --help as the output name here would create a file of that name, which the check below
  // rules out.
  o = Yfl2Yfl({"old.yfl", "--help"});
  EXPECT_EQ(o.rc, pxelo::YFL2YFL_EXIT_USAGE);
  EXPECT_NE(o.out.find("usage: yfl2yfl"), std::string::npos);
  EXPECT_FALSE(fs::exists("--help"));
  o = Yfl2Yfl({"-old.yfl", "new.yfl"});
  EXPECT_EQ(o.rc, pxelo::YFL2YFL_EXIT_OPTION);
  // The reason goes to the error stream, while the usage text goes to standard output.
  EXPECT_EQ(o.err, "\n>> yfl2yfl: **ERROR** unknown option '-old.yfl' (a file whose name begins with '-' is given as "
                   "./-old.yfl).\n");
  EXPECT_NE(o.out.find("usage: yfl2yfl"), std::string::npos);
  EXPECT_FALSE(fs::exists("new.yfl"));

  o = Yfl2Yfl({"old.yfl", "new.yfl"});
  EXPECT_EQ(o.rc, pxelo::YFL2YFL_EXIT_DONE);
  EXPECT_EQ(o.out, "\ndone ...\n");
  EXPECT_EQ(Slurp("new.yfl"), kNew);
  // No intermediate file may remain in the working directory after the conversion.
  EXPECT_FALSE(fs::exists("__temp.yfl"));

  o = Yfl2Yfl({"missing.yfl", "x.yfl"});
  EXPECT_EQ(o.rc, pxelo::YFL2YFL_EXIT_INPUT);
  EXPECT_EQ(o.out, "\n**ERROR**: Couldn't open input yfl-file missing.yfl\n           Will quit.\n");
  EXPECT_FALSE(fs::exists("x.yfl"));

  o = Yfl2Yfl({"old.yfl", "nofolder/x.yfl"});
  EXPECT_EQ(o.rc, pxelo::YFL2YFL_EXIT_OUTPUT);
  EXPECT_NE(o.out.find("**ERROR**: Couldn't open output yfl-file nofolder/x.yfl"), std::string::npos);

  // the output may not be the input, by name or by a link
  fs::create_symlink("old.yfl", "link.yfl");
  // The three names are the same text, another spelling and a symbolic link, so comparing the
  // strings is not enough. The check must come before the output is opened, because opening it for
  // writing would empty the input.
  for (const char* out : {"old.yfl", "./old.yfl", "link.yfl"}) {
    o = Yfl2Yfl({"old.yfl", out});
    EXPECT_EQ(o.rc, pxelo::YFL2YFL_EXIT_OUTPUT) << out;
    EXPECT_EQ(Slurp("old.yfl"), kOld);
  }

  // a failing rule: no output, an existing output file stays as it was
  std::string broken = kOld;
  // 27 is the length of the text being replaced. The shortened line has three words, too few for
  // the RUN rule, so conversion fails after the parameter and theory blocks have already been
  // handled.
  broken.replace(broken.find("RUN data/d2041 PIM3 PSI BIN"), 27, "RUN data/d2041 PIM3");
  Spit("broken.yfl", broken);
  o = Yfl2Yfl({"broken.yfl", "out.yfl"});
  EXPECT_EQ(o.rc, pxelo::YFL2YFL_EXIT_CONVERSION);
  EXPECT_NE(o.out.find("**ERROR**: Something is wrong with the RUN block header:"), std::string::npos);
  // "done ..." is printed after a failed conversion too, so only the exit code tells the two
  // outcomes apart.
  EXPECT_NE(o.out.find("\ndone ...\n"), std::string::npos);
  EXPECT_FALSE(fs::exists("out.yfl"));
  EXPECT_EQ(o.out.find("Couldn't open input"), std::string::npos); // no second pass after a failure
  Spit("kept.yfl", "earlier result\n");
  // The output may be opened only once the whole conversion has succeeded; opening it earlier
  // would lose the earlier result.
  EXPECT_EQ(Yfl2Yfl({"broken.yfl", "kept.yfl"}).rc, pxelo::YFL2YFL_EXIT_CONVERSION);
  EXPECT_EQ(Slurp("kept.yfl"), "earlier result\n");
}
