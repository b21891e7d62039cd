// The text the block dialogs build, as pure functions: columns, keyword
// lines, number and map checks, fit type, theory, functions, FITPARAMETER,
// PLOT and FOURIER lines, and the argument list of the Fourier tool.
#include <QValidator>

#include <gtest/gtest.h>

#include "PAdmin.h"
#include "PBlockText.h"
#include "PNumberFields.h"
#include "PXeloFTArguments.h"

using namespace blocktext;

namespace
{

// Turns a QString into a std::string so that gtest compares it with plain literals and prints it
// readably when a check fails.
std::string S(const QString& s)
{
  return s.toStdString();
}

// PadColumn fills up to the width, but text that reaches or passes it still gets one blank, so
// neighbouring columns cannot run together: "exactly_13_ch" has 13 characters and comes back with
// 14.
TEST(BlockText, ColumnsAndKeywordLines)
{
  EXPECT_EQ(S(PadColumn("alpha", 13)), "alpha        ");
  EXPECT_EQ(S(PadColumn("field_shift_ab", 13)), "field_shift_ab "); // 14 characters: one blank
  EXPECT_EQ(S(PadColumn("exactly_13_ch", 13)), "exactly_13_ch ");
  EXPECT_EQ(S(PadColumn("", 8)), "        ");
  // The keyword takes a 16 character column ("forward" plus nine blanks) and the values are joined
  // by three blanks, with nothing after the last one. An empty value still yields the padded
  // keyword and the newline.
  EXPECT_EQ(S(KeywordLine("forward", {"1"})), "forward         1\n");
  EXPECT_EQ(S(KeywordLine("data", {"10", "2000", "12", "2001"})), "data            10   2000   12   2001\n");
  EXPECT_EQ(S(KeywordLine("forward", {""})), "forward         \n");
  EXPECT_EQ(S(SeparatorLine()), std::string(63, '#'));
  EXPECT_EQ(S(SeparatorLine(53)), std::string(53, '#'));
}

// The table covers form and range. "1e400" is well formed but overflows a double, so it is
// refused, as are the words "inf" and "nan", hexadecimal text, blanks and a decimal comma.
TEST(BlockText, NumberChecksFollowTheReader)
{
  const struct {
    const char* text;
    bool number;
  } cases[] = {{"0.2", true},   {"-1.5e-3", true}, {"1E5", true},  {".5", true},     {"7", true},       {"-", false},
               {"1e", false},   {"+", false},      {".", false},   {"", false},      {"  ", false},     {"1,5", false},
               {"0x10", false}, {"inf", false},    {"nan", false}, {"1e400", false}, {"-1e999", false}, {"1 2", false}};
  for (const auto& c : cases)
    EXPECT_EQ(IsNumber(c.text), c.number) << c.text;
}

// The German locale is the default only while the validators are constructed, which shows that
// they do not take their decimal mark from it. The default is process-wide, so it must be put back
// or later tests would run under it.
TEST(BlockText, ValidatorsUseThePointAsDecimalMark)
{
  const QLocale old;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  std::unique_ptr<QValidator> real(new xelo::gui::PNumberValidator(xelo::gui::NumberKind::Real, nullptr));
  std::unique_ptr<QValidator> integer(new xelo::gui::PNumberValidator(xelo::gui::NumberKind::Whole, nullptr));
  QLocale::setDefault(old);
  // validate() takes its text and cursor position by non-const reference, hence the named
  // variables instead of literals.
  int pos = 0;
  QString t = "0.25";
  EXPECT_EQ(real->validate(t, pos), QValidator::Acceptable);
  t = "0,25";
  EXPECT_NE(real->validate(t, pos), QValidator::Acceptable);
  t = "1e-3";
  EXPECT_EQ(real->validate(t, pos), QValidator::Acceptable);
  // In German notation "1.000" is one thousand with a group separator; the whole-number validator
  // must not take it that way.
  t = "1.000";
  EXPECT_NE(integer->validate(t, pos), QValidator::Acceptable);
  // A lone minus sign is the start of a negative number. It has to be Intermediate, since Invalid
  // would stop the user from typing "-5".
  t = "-";
  EXPECT_EQ(integer->validate(t, pos), QValidator::Intermediate);
}

// The beamline is put in upper case ("b1" becomes "B1") while the other parts keep their spelling.
// Empty parts keep their separating blanks, so a missing name and beamline leave three blanks
// after RUN.
TEST(BlockText, RunHeaderMapAndPresenceLines)
{
  EXPECT_EQ(S(RunHeaderLine("data/run0815", "b1", "KXN", "KXN-BIN")),
            "RUN data/run0815 B1 KXN KXN-BIN   (name beamline institute data-file-format)\n");
  EXPECT_EQ(S(RunHeaderLine("", "", "KXN", "NeXuS")), "RUN   KXN NeXuS   (name beamline institute data-file-format)\n");
  EXPECT_EQ(S(RunHeaderLine("My Run", "piM3.2", "RAL", "MUD")),
            "RUN My Run PIM3.2 RAL MUD   (name beamline institute data-file-format)\n");

  // MapLine copies the text unchanged into the line, blanks included, even when it is invalid; the
  // verdict is given through the flag alone. Digits and blanks pass, while a sign, comma, tab or
  // letter does not. The last row is an Arabic-Indic digit one, which counts as a digit.
  const struct {
    const char* map;
    bool valid;
  } maps[] = {{" 1  2 3 ", true}, {"", true},      {"0  0  0", true}, {"-1", false},
              {"1,2", false},     {"1\t2", false}, {"1 a", false},    {"\u0661 2", true}};
  for (const auto& m : maps) {
    // MapLine clears the flag for a bad map but does not set it for a good one, so it must start
    // as true here. This lets one flag collect the result over several map lines.
    bool valid = true;
    EXPECT_EQ(S(MapLine(QString::fromUtf8(m.map), valid)), "map             " + std::string(m.map) + "\n") << m.map;
    EXPECT_EQ(valid, m.valid) << m.map;
    // A valid map leaves the flag as it was.
    bool cleared = false;
    MapLine(QString::fromUtf8(m.map), cleared);
    EXPECT_FALSE(cleared);
  }

  // Unlike the map flag, this one is written both ways on each call: true when every value is
  // filled, false when one is empty. The same variable can therefore be reused below without a
  // reset.
  bool present = false;
  EXPECT_EQ(S(OptionalLine("t0", {"110", "111"}, present)), "t0              110   111\n");
  EXPECT_TRUE(present);
  // One missing value drops the whole line, so no half pair such as a single t0 gets into the
  // block.
  EXPECT_EQ(S(OptionalLine("t0", {"110", ""}, present)), "");
  EXPECT_FALSE(present);
  EXPECT_EQ(S(OptionalLine("lifetime", {" "}, present)), "lifetime         \n"); // a blank counts as text
  EXPECT_TRUE(present);

  // Where OptionalLine gives nothing, FitLine and PackingLine fall back to a default line and
  // report the missing entry through the flag. A half-filled fit range is replaced as a whole: the
  // given "0.1" is not kept.
  EXPECT_EQ(S(FitLine("0.1", "8", present)), "fit             0.1   8\n");
  EXPECT_TRUE(present);
  EXPECT_EQ(S(FitLine("0.1", "", present)), "fit             0.0   10.0\n");
  EXPECT_FALSE(present);
  // A given packing ends with an additional blank line, the default one does not. The comparison
  // is exact, so this difference is part of the expected text.
  EXPECT_EQ(S(PackingLine("4", present)), "packing         4\n\n");
  EXPECT_TRUE(present);
  EXPECT_EQ(S(PackingLine("", present)), "packing         1\n");
  EXPECT_FALSE(present);
}

// Precedence fit > fix > range; a range counts only when complete.
TEST(BlockText, BackgroundLine)
{
  // The fallback line is handed in by the caller and returned as it is, because the asymmetry form
  // needs four numbers and the single histogram form two.
  const QString asymDefault = "background      0  10  0  10\n";
  const QString singleDefault = "background      0  10\n";
  const struct {
    // For the fix values the first entry decides: {"1.5", ""} gives a backgr.fix line with an
    // empty second column, while {"", "2.5"} falls through to the default.
    QStringList range, fix;
    QString fit;
    QString def;
    const char* line;
    bool present;
  } cases[] = {
      // asymmetry: forward start, end, backward start, end; forward and backward fix
      {{"", "", "", ""}, {"", ""}, "", asymDefault, "background      0  10  0  10\n", false},
      {{"10", "100", "12", "101"}, {"", ""}, "", asymDefault, "background      10   100   12   101\n", true},
      {{"10", "100", "12", "101"}, {"1.5", "2.5"}, "", asymDefault, "backgr.fix      1.5   2.5\n", true},
      {{"", "", "", ""}, {"1.5", ""}, "", asymDefault, "backgr.fix      1.5   \n", true},
      // incomplete entries are reported as missing instead of giving nothing
      {{"", "", "", ""}, {"", "2.5"}, "", asymDefault, "background      0  10  0  10\n", false},
      {{"10", "", "", ""}, {"", ""}, "", asymDefault, "background      0  10  0  10\n", false},
      {{"10", "100", "12", ""}, {"", ""}, "", asymDefault, "background      0  10  0  10\n", false},
      // single histogram: start, end; fix; fit
      {{"", ""}, {""}, "", singleDefault, "background      0  10\n", false},
      {{"5", "80"}, {""}, "", singleDefault, "background      5   80\n", true},
      {{"5", "80"}, {"3.5"}, "", singleDefault, "backgr.fix      3.5\n", true},
      {{"5", "80"}, {"3.5"}, "7", singleDefault, "backgr.fit      7\n", true},
      {{"", "80"}, {""}, "", singleDefault, "background      0  10\n", false},
      {{"5", ""}, {""}, "", singleDefault, "background      0  10\n", false},
  };
  for (const auto& c : cases) {
    BackgroundInput in{c.range, c.fix, c.fit, c.def};
    // Starts as the opposite of the expected result, so a call that leaves the flag untouched
    // fails the check below.
    bool present = !c.present;
    EXPECT_EQ(S(BackgroundLine(in, present)), c.line) << S(c.range.join('|') + " / " + c.fix.join('|') + " / " + c.fit);
    EXPECT_EQ(present, c.present) << S(c.range.join('|') + " / " + c.fix.join('|') + " / " + c.fit);
  }
}

TEST(BlockText, FitType)
{
  // A type of -1 means that none was found. The search is case-sensitive, takes the first match
  // anywhere in the text, even behind a '#' or inside "nofittype", and wants blanks, not a tab,
  // before the digit. One digit is read, so "fittype 10" gives 1.
  const struct {
    const char* text;
    int type;
  } cases[] = {{"fittype 10", 1},
               {"fittype\t2", -1},
               {"FITTYPE 2", -1},
               {"fittype     ", -1},
               {"fittype", -1},
               {"", -1},
               {"#fittype 4\nRUN a B KXN MUD\nfittype         2         (asymmetry fit)\n", 4},
               {"RUN a B KXN MUD\nfittype         8         (non xelo fit)\n", 8},
               {"myfittypes 3", -1}, // "s" follows the keyword
               {"nofittype 5", 5},
               {"fittype x", -1}};
  for (const auto& c : cases)
    EXPECT_EQ(FitType(c.text), c.type) << c.text;
}

TEST(BlockText, TheoryLine)
{
  // The last member is the number of parameters. TheoryLine numbers them from 1 and appends the
  // bracketed hint, so bessel with 2 becomes "1   2   (phase frequency)". The user function gets
  // placeholders for a library and a function name instead.
  PTheoryItem two{"simplExpo", "(rate)", "Simple Exponential", "", 1};
  PTheoryItem user{"userFcn", "", "User Function", "", 0};
  PTheoryItem bessel{"bessel", "(phase frequency)", "Bessel", "", 2};
  EXPECT_EQ(S(TheoryLine(&two)), "simplExpo   1   (rate)");
  EXPECT_EQ(S(TheoryLine(&user)), "userFcn   libMyLibrary.so  TMyFunction  ");
  EXPECT_EQ(S(TheoryLine(&bessel)), "bessel   1   2   (phase frequency)");
  // A null item gives a visible marker rather than a crash or an empty line.
  EXPECT_EQ(S(TheoryLine(nullptr)), "????");
}

TEST(BlockText, FunctionLines)
{
  // The texts are compared in full, so a change of wording in FunctionLineError has to be repeated
  // here.
  const char* const kStart = "a function has to start with 'funX' (X a number).\nNeeds to be fixed.";
  const char* const kEquals = "a function has to start with 'funX =' (X a positive number).\nNeeds to be fixed.";
  const char* const kTwo = "a function cannot contain more than one function,\ni.e. fun2 = fun1 + par1 is not OK.";
  // An empty error means the line is accepted. The start check comes first: "par1 = fun1" reports
  // the wrong start, not a second function. It is case-sensitive, so "Fun1" fails there, whereas
  // the search for another function on the right side ignores case and finds "FUN1".
  const struct {
    const char* input;
    const char* error;
  } cases[] = {{"fun1 = par1 * par2", ""},      {"  fun2= par2/map4 * sin(par3*par5)", ""},
               {"fun12 = gamma_mu * par3", ""}, {"fun = par1", kEquals},
               {"fun1 par1", kEquals},          {"Fun1 = par1", kStart},
               {"par1 = fun1", kStart},         {"fun2 = fun1 + par1", kTwo},
               {"fun2 = FUN1 + par1", kTwo},    {"fun3 = Fun1", kTwo}};
  for (const auto& c : cases)
    EXPECT_EQ(S(FunctionLineError(c.input)), c.error) << c.input;
}

TEST(BlockText, ParameterLines)
{
  // The items are number, name, value, step, lower and upper bound. The number is right-aligned in
  // 10 characters, the name padded to 13, value and step to 10, each with at least one blank after
  // it. With the bounds left out the line ends after "none"; once one bound is a number, both are
  // written.
  const struct {
    ParameterEntry e;
    std::string line;
  } good[] = {
      {{"1", "alpha", "0.2", "0.1"}, "         1 alpha        0.2       0.1       none       "},
      {{"12", "alpha", "0.2", "0.1"}, "        12 alpha        0.2       0.1       none       "},
      {{"3", "asymmetry_front", "0.2", "0.1"}, "         3 asymmetry_front 0.2       0.1       none       "},
      {{"4", "field", "7.5e+02", "1.234567890"}, "         4 field        7.5e+02   1.234567890 none       "},
      {{"5", "rate", "0.5", "0.01", "none", "5"},
       "         5 rate         0.5       0.01      none       none      5         "},
      {{"6", "rate", "0.5", "0.01", "0", "none"},
       "         6 rate         0.5       0.01      none       0         none      "},
      {{"7", "A", "-1", "0", "-2.5", "1e3"},
       "         7 A            -1        0         none       -2.5      1e3       "},
      // the longest name the reader takes
      {{"8", QString(255, 'n'), "1", "0.1"},
       "         8 " + std::string(255, 'n') + " 1         0.1       none       "},
  };
  for (const auto& c : good) {
    // Starts with text in it, so the check for an empty error proves that a successful call clears
    // an old message.
    QString error = "x";
    EXPECT_EQ(S(ParameterLine(c.e, error)), c.line);
    EXPECT_TRUE(error.isEmpty()) << S(error);
  }

  const char* const kLower = "invalid lower boundary! Must be a double are the key word 'none'";
  const char* const kUpper = "invalid upper boundary! Must be a double are the key word 'none'";
  // Each row breaks one rule. A comma gets its own hint about the decimal mark, other bad numbers
  // the plain message. A bound must be a number or exactly "none"; "NONE" and an explicitly empty
  // lower bound are refused.
  const struct {
    ParameterEntry e;
    const char* error;
  } bad[] = {
      {{"1", "", "0.2", "0.1"}, "empty parameter name not allowed!"},
      {{"1", "a", "", "0.1"}, "empty parameter value not allowed!"},
      {{"1", "a", "0.2", ""}, "empty parameter step not allowed!"},
      {{"1", "a", "-", "0.1"}, "Value: '-' is no number."},
      {{"1", "a", "1e", "0.1"}, "Value: '1e' is no number."},
      {{"1", "a", "0.2", "-"}, "Step: '-' is no number."},
      {{"1", "a", "0.2", "1,5"}, "Step: '1,5' is no number: the decimal mark is a point."},
      {{"1", "a", "0.2", "0.1", "0", "1,5"}, "Upper: '1,5' is no number: the decimal mark is a point."},
      {{"1", "a b", "0.2", "0.1"},
       "invalid parameter name 'a b'! The name of the parameter is one word, without blanks."},
      {{"1", "#a", "0.2", "0.1"}, "invalid parameter name '#a'! A '#' begins a comment in a fit description."},
      {{"1", "a\tb", "0.2", "0.1"},
       "invalid parameter name 'a\tb'! The name of the parameter is one word, without blanks."},
      {{"1", "a", "0.2", "0.1", "abc", "none"}, kLower},
      {{"1", "a", "0.2", "0.1", "", "none"}, kLower},
      {{"1", "a", "0.2", "0.1", "NONE", "none"}, kLower},
      {{"1", "a", "0.2", "0.1", "0", "x"}, kUpper},
  };
  for (const auto& c : bad) {
    QString error;
    // A refused entry returns an empty line, so no partial parameter can end up in the block.
    EXPECT_EQ(S(ParameterLine(c.e, error)), "");
    EXPECT_EQ(S(error), c.error);
  }
  // The header has no newline at its end; whoever appends parameter lines has to supply it.
  EXPECT_EQ(S(ParameterBlockHeader()), std::string(63, '#') +
                                           "\nFITPARAMETER\n#      Nr. Name        Value     Step      "
                                           "Pos_Error  Boundaries");
}

TEST(BlockText, PlotBlocks)
{
  const std::string sep = std::string(63, '#') + "\n";
  // The separator is written for the first plot alone. The y range needs both ends: with just "5"
  // it is left out, a warning is set and the block is still built, here without the closing blank
  // line. A missing x limit is an error and gives no block.
  const struct {
    PlotEntry e;
    bool first;
    std::string block;
    const char* error;
    bool warning;
  } cases[] = {
      {{"Asymmetry", "12", "0", "10", "", ""},
       true,
       sep + "PLOT 2   (asymmetry plot)\nruns     12\nrange    0       10      \n\n",
       "",
       false},
      {{"Single Histo", "1 3-5", "0.1", "8", "-0.3", "0.3"},
       false,
       "PLOT 0   (single histo plot)\nruns     1 3-5\nrange    0.1     8       -0.3    0.3\n\n",
       "",
       false},
      {{"MuMinus", "2", "0.12345678", "10", "", ""},
       false,
       "PLOT 4   (mu minus plot)\nruns     2\nrange    0.12345678 10      \n\n",
       "",
       false},
      {{"NonXelo", "1", "0", "100", "5", ""},
       false,
       "PLOT 8   (non xeLO plot)\nruns     1\nrange    0       100     \n",
       "",
       true},
      {{"Asymmetry", "1", "", "10", "", ""}, true, "", "empty lower time-/x-range name not allowed!", false},
      {{"Asymmetry", "1", "0", "", "", ""}, true, "", "empty upper time-/x-range name not allowed!", false},
  };
  for (const auto& c : cases) {
    QString error, warning;
    EXPECT_EQ(S(PlotBlock(c.e, c.first, error, warning)), c.block);
    EXPECT_EQ(S(error), c.error);
    EXPECT_EQ(!warning.isEmpty(), c.warning);
  }
}

TEST(BlockText, FourierBlocksAndPhases)
{
  const std::string head = std::string(63, '#') + "\nFOURIER\n";
  // A default entry writes just units, apodization and plot; the other lines appear once their
  // fields are filled.
  EXPECT_EQ(S(FourierBlock(FourierEntry())), head + "units Gauss\napodization None\nplot Power\n");
  FourierEntry full;
  full.units = "Mc/s";
  full.fourierPower = "12";
  full.apodization = "Strong";
  full.plot = "Real & Imag";
  full.phase = "par5";
  full.phaseCorrectionLow = "0";
  full.phaseCorrectionUp = "20";
  full.rangeLow = "0";
  full.rangeUp = "50.5";
  EXPECT_EQ(S(FourierBlock(full)), head + "units Mc/s\nfourier_power 12\napodization Strong\nplot real_and_imag\n"
                                          "phase par5\nrange_for_phase_correction 0 20\nrange 0 50.5\n");
  // Clearing one end of each pair must remove the whole line for that pair and leave the rest
  // alone. "Real" also shows that a plot name is written as it stands, in contrast to "Real &
  // Imag", which becomes real_and_imag.
  full.plot = "Real";
  full.phaseCorrectionUp.clear();
  full.rangeLow.clear();
  EXPECT_EQ(S(FourierBlock(full)), head + "units Mc/s\nfourier_power 12\napodization Strong\nplot Real\n"
                                          "phase par5\n");

  // Accepted are an empty entry, a whole number with optional minus, and "par" directly followed
  // by digits, with blanks around them allowed. Blanks inside, decimals, a capital P or a second
  // parameter are refused.
  const struct {
    const char* phase;
    bool ok;
  } phases[] = {{"", true},          {"5", true},      {"-12", true},   {" 7 ", true},    {"par3", true},
                {" par12", true},    {"x5", false},    {"par", false},  {"parR3", false}, {"par 3", false},
                {"par3par4", false}, {"par-3", false}, {"12.5", false}, {"Par3", false},  {"par3 par4", false}};
  for (const auto& p : phases)
    EXPECT_EQ(IsPhaseEntry(p.phase), p.ok) << p.phase;
}

// --- the Fourier tool's argument list -----------------------------------------

// Every option of the form set.
PXeloFTOptions FullOptions()
{
  PXeloFTOptions o;
  // Directories and names are parallel lists joined by index: "/d" belongs to "a.yfl" and "/e" to
  // "b.yfl".
  o.yflDirs = {"/d", "/e"};
  o.yflNames = {"a.yfl", "b.yfl"};
  o.dataDirs = {"/data"};
  o.dataNames = {"run1.root"};
  o.bkgStartBin = "10";
  o.bkgEndBin = "90";
  o.fourierOption = "real+imag";
  o.apodization = "weak";
  o.fourierPower = "10";
  o.units = "Gauss";
  o.fourierRangeStart = "0";
  o.fourierRangeEnd = "200";
  o.timeRangeStart = "0.1";
  o.timeRangeEnd = "9";
  // The double blank here and the outer blanks in t0List check that splitting produces no empty
  // arguments.
  o.histoList = "1  3 5";
  o.averageAll = true;
  o.t0List = " 100 101 ";
  o.packing = "2";
  o.title = "my title";
  o.createYflFile = true;
  o.templateFileName = "/t/new.yfl";
  o.lifetimeCorrection = "0.5";
  return o;
}

TEST(XeloFTArguments, BuiltInTheFixedOrder)
{
  PXeloFTOptions o;
  // Options that are unset or "UnDef" add nothing, but the apodization is written even as "none",
  // and packing has the default "1".
  EXPECT_EQ(XeloFTArguments(o), (QStringList{"-ap", "none", "-pa", "1"}));

  o = FullOptions();
  // Histogram and t0 numbers become one argument each, while the title stays a single argument in
  // spite of its blank.
  const QStringList all = {"/d/a.yfl",   "/e/b.yfl",
                           "-df",        "/data/run1.root",
                           "-br",        "10",
                           "90",         "-fo",
                           "real+imag",  "-ap",
                           "weak",       "-fp",
                           "10",         "-u",
                           "Gauss",      "-fr",
                           "0",          "200",
                           "-tr",        "0.1",
                           "9",          "--histo",
                           "1",          "3",
                           "5",          "-a",
                           "--t0",       "100",
                           "101",        "-pa",
                           "2",          "--title",
                           "my title",   "--create-yfl-file",
                           "/t/new.yfl", "-lc",
                           "0.5"};
  EXPECT_EQ(XeloFTArguments(o), all);

  // The current fit description replaces the selections, without "-df".
  o.currentYflFile = true;
  // The selected names are still set from FullOptions, so "-br" coming directly after the path
  // proves that they are ignored.
  o.currentYflPath = "/w/run.ybak";
  EXPECT_EQ(XeloFTArguments(o).mid(0, 3), (QStringList{"/w/run.ybak", "-br", "10"}));

  // Incomplete pairs and blank lists.
  PXeloFTOptions p;
  // A pair with one end missing is dropped, and so is an empty packing. A histogram list of blanks
  // counts as given, however, and leaves "--histo" without values.
  p.bkgStartBin = "10";
  p.timeRangeEnd = "9";
  p.histoList = "   ";
  p.packing.clear();
  EXPECT_EQ(XeloFTArguments(p), (QStringList{"-ap", "none", "--histo"}));
}

TEST(XeloFTArguments, ReadBack)
{
  PXeloFTOptions o = FullOptions();
  o.dataDirs = {"/data", "/data"};
  o.dataNames = {"run1.root", "run2.bin"};
  o.fourierOption = "phase";
  o.units = "Mc/s";
  o.averageAll = false;
  o.averagePerDataSet = true;
  // A title that looks like an option checks that the reader takes the item after "--title" as its
  // value and does not interpret it.
  o.title = "-a";
  PXeloFTOptions back;
  // Differs from the "2" in the arguments, so the comparison fails if "-pa" is not read.
  back.packing = "1";
  ReadXeloFTArguments(XeloFTArguments(o), back);
  // Compares the rebuilt arguments and not the fields, because the blanks in the lists are not
  // preserved: "1  3 5" returns as "1 3 5".
  EXPECT_EQ(XeloFTArguments(back), XeloFTArguments(o));
  EXPECT_EQ(back.title, "-a");
  EXPECT_FALSE(back.averageAll); // the title "-a" checks nothing
  EXPECT_TRUE(back.averagePerDataSet);
  EXPECT_EQ(back.dataNames, (QStringList{"run1.root", "run2.bin"}));

  // Unknown values fall back to the first item; other items are skipped; a
  // ".ybak" current file is no fit description.
  PXeloFTOptions u;
  ReadXeloFTArguments({"/w/run.ybak", "-fo", "both", "-u", "kHz", "-ap", "extreme", "stray", "--histo", "2", "4"}, u);
  EXPECT_TRUE(u.yflNames.isEmpty());
  EXPECT_EQ(u.fourierOption, "UnDef");
  EXPECT_EQ(u.units, "UnDef");
  EXPECT_EQ(u.apodization, "none");
  EXPECT_EQ(u.histoList, "2 4"); // runs to the end of the list

  // A last option without its values reads nothing beyond the list.
  PXeloFTOptions cut;
  ReadXeloFTArguments({"a.yfl", "-br", "5"}, cut);
  // A file name without a directory is given ".", which keeps the two lists the same length.
  EXPECT_EQ(cut.yflDirs, QStringList{"."});
  EXPECT_EQ(cut.yflNames, QStringList{"a.yfl"});
  EXPECT_EQ(cut.bkgStartBin, "5");
  EXPECT_EQ(cut.bkgEndBin, "");
}

} // namespace
