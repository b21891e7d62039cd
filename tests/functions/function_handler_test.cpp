// Parsing of the FUNCTIONS block: accepted and rejected definitions,
// comments, duplicates, look-ups and evaluation through the handler.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "PFunctionHandler.h"

namespace
{

// A block as the reader hands it over: keyword line first, then the
// definitions, numbered from line 10 of the file on.
std::vector<PYflLineStructure> Block(const std::vector<std::string>& defs)
{
  std::vector<PYflLineStructure> lines;
  PYflLineStructure kw;
  kw.fLineNo = 9;
  kw.fLine = "FUNCTIONS";
  lines.push_back(kw);
  int no = 10;
  for (const auto& d : defs) {
    PYflLineStructure l;
    l.fLineNo = no++;
    l.fLine = d;
    lines.push_back(l);
  }
  return lines;
}

// Result of one parse together with what it wrote to stderr.
struct Parsed {
  bool ok;
  std::string err;
};

// Runs DoParse with stderr captured. Google Test allows one stderr capture at a time, so callers
// must not have another one open.
Parsed ParseBlock(PFunctionHandler& h)
{
  testing::internal::CaptureStderr();
  bool ok = h.DoParse();
  return {ok, testing::internal::GetCapturedStderr()};
}

int Count(const std::string& s, const std::string& what)
{
  int n = 0;
  // The search resumes one character after each hit, so overlapping matches would count too.
  for (auto p = s.find(what); p != std::string::npos; p = s.find(what, p + 1))
    ++n;
  return n;
}

} // namespace

TEST(FunctionHandler, AcceptedAndRejectedDefinitions)
{
  struct Case {
    const char* line;
    bool ok;
  };
  // The grammar is strict about blanks. A minus sign must touch its number or parameter, so "-
  // par1" fails while "par1 -1" is a subtraction. A bracket must touch its function name. Blanks
  // at the end pass only in front of a comment. The names b, en and pi take no number, unlike par,
  // map and t.
  const Case cases[] = {
      // accepted
      {"fun1 = par1 * cos(par2)", true},
      {"FUN1=PAR1*COS(PAR2)", true},
      {"fun1 = -par1 * 2", true},
      {"fun1 = par1 * -2.5e-3", true},
      {"fun1 = .5 * par1", true},
      {"fun1 = 1. + par1", true},
      {"fun1 = pow(par1, 0.5)", true},
      {"fun1 = gamma_mu * b", true},
      {"fun1 = t0 + t1", true},
      {"fun1 = map2 * en", true},
      {"fun1 = par1 -1", true},
      {"fun1 = cosh(par1) + sinh(par2) / tanh(par3)", true},
      {"fun1 = acosh(par1) + asinh(par2) - atanh(par3) * acos(par4)", true},
      {"fun1 = asin(par1) + atan(par2) + log(par3) + ln(par4) + exp(par5) + sqrt(par6)", true},
      {"\tfun1\t=\tpar1", true},
      {"  fun1 = par1", true},
      {"fun1 = par1 # scale", true},
      {"fun1 = par1    # c", true},
      {"fun1 = 1e5 * par1", true},
      {"fun1 = PAR0", true}, // refused later, by the range check
      // rejected
      {"fun1 = par1 ", false},
      {"fun1 = par1\t", false},
      {"fun1 = par1\r", false},
      {"fun1 = par1\t# c", false}, // only blanks go with the comment
      {"fun1 = cos (par1)", false},
      {"fun1 = par 1", false},
      {"fun1 = - par1", false},
      {"fun1 = -(par1)", false},
      {"fun1 = -cos(par1)", false},
      {"fun2 = fun1 + 1", false},
      {"fun1 = pow (par1, 2)", false},
      {"fun1 = par1^2", false},
      {"fun1 = t", false},
      {"fun1 = pi2", false},
      {"fun1 = 1e * par1", false},
      {"fun1 = par1 +", false},
      {"fun1 = (par1", false},
      {"fun1 = par1)", false},
      {"fun1 = ", false},
      {"fun = par1", false},
      {"par1", false},
      {"fun1 = par1 = par2", false},
      {"fun1 = foo(par1)", false},
      {"fun1 = pow(par1)", false},
      {"fun1 = pow(par1,)", false},
      {"fun1 = cos(par1", false},
      {"fun1 = b2", false},
      {"fun1 = en2", false},
      {"fun1 = 1.2.3", false},
      {"fun1 = par1 par2", false},
      {"fun1 = map1map2", false},
      {"\t", false},
      {"   # only a comment", false},
      {"", false},
  };
  for (const auto& c : cases) {
    PFunctionHandler h(Block({c.line}));
    Parsed p = ParseBlock(h);
    EXPECT_EQ(p.ok, c.ok) << "'" << c.line << "'";
    // The whole text is compared, so a rejected line must give exactly this one message.
    if (!c.ok)
      EXPECT_EQ(p.err, "\n**ERROR**: FUNCTIONS parse failed in line 10\n") << "'" << c.line << "'";
    else
      EXPECT_EQ(h.GetNoOfFuncs(), 1u) << "'" << c.line << "'";
  }
}

TEST(FunctionHandler, KeywordLineOnly)
{
  PFunctionHandler h(Block({}));
  // A block without definitions is valid: it parses, passes the range check with nothing
  // available, and answers look-ups with -1 or an empty string.
  EXPECT_TRUE(h.IsValid());
  EXPECT_TRUE(h.DoParse());
  EXPECT_EQ(h.GetNoOfFuncs(), 0u);
  EXPECT_TRUE(h.CheckMapAndParamRange(0, 0));
  EXPECT_EQ(h.GetFuncNo(0), -1);
  EXPECT_EQ(h.GetFuncString(0), "");

  // Even the keyword line may be absent.
  PFunctionHandler empty(std::vector<PYflLineStructure>{});
  EXPECT_TRUE(empty.DoParse());
  EXPECT_EQ(empty.GetNoOfFuncs(), 0u);
}

TEST(FunctionHandler, TextFormsAndComments)
{
  PFunctionHandler h(Block({"fun1 = (par1+par2)*cos(par3) - 2*-par4", "FUN2=PAR1/(PAR2*PAR3)   # Ratio Of Widths",
                            "fun3 = par1 # scale", "fun4 = pi*gamma_mu*b # #hash inside"}));
  ASSERT_TRUE(h.DoParse());
  ASSERT_EQ(h.GetNoOfFuncs(), 4u);
  // The text form is rebuilt from the parsed expression: names in upper case, one blank around
  // binary operators, a sign attached to its operand.
  EXPECT_EQ(h.GetFuncString(0), "FUN1 = (PAR1 + PAR2) * COS(PAR3) - 2 * -PAR4");
  // These brackets must survive, since PAR1 / PAR2 * PAR3 would divide by PAR2 only. The comment
  // keeps its own case, but the blanks before it shrink to one.
  EXPECT_EQ(h.GetFuncString(1), "FUN2 = PAR1 / (PAR2 * PAR3) # Ratio Of Widths");
  EXPECT_EQ(h.GetFuncString(2), "FUN3 = PAR1 # scale");
  // The first '#' opens the comment and a later one is part of it. Pi and gamma_mu keep their
  // mixed case.
  EXPECT_EQ(h.GetFuncString(3), "FUN4 = Pi * gamma_mu * B # #hash inside");
  EXPECT_EQ(h.GetFuncString(4), "");

  // the rewritten fit description holds the text forms in lower case;
  // they read back to the same functions
  std::vector<std::string> lower;
  for (unsigned int i = 0; i < h.GetNoOfFuncs(); ++i) {
    std::string t = h.GetFuncString(i);
    for (auto& c : t)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    lower.push_back(t);
  }
  PFunctionHandler again(Block(lower));
  ASSERT_TRUE(again.DoParse());
  ASSERT_EQ(again.GetNoOfFuncs(), 4u);
  EXPECT_EQ(again.GetFuncString(0), h.GetFuncString(0));
  // Only the expression is brought back to its standard case. The comment is kept as read, so it
  // stays in lower case.
  EXPECT_EQ(again.GetFuncString(1), "FUN2 = PAR1 / (PAR2 * PAR3) # ratio of widths");
  EXPECT_EQ(again.GetFuncString(3), "FUN4 = Pi * gamma_mu * B # #hash inside");
}

TEST(FunctionHandler, CaseDoesNotMatter)
{
  PFunctionHandler a(Block({"fun1 = par1 * cos(par2)"}));
  PFunctionHandler b(Block({"FUN1=PAR1*COS(PAR2)"}));
  ASSERT_TRUE(a.DoParse());
  ASSERT_TRUE(b.DoParse());
  EXPECT_EQ(a.GetFuncString(0), b.GetFuncString(0));
  // Exact equality is justified, as both handlers evaluate the same expression on the same
  // numbers.
  EXPECT_EQ(a.Eval(1, {}, {2.0, 0.5}, PMetaData()), b.Eval(1, {}, {2.0, 0.5}, PMetaData()));
}

TEST(FunctionHandler, DuplicateNumbers)
{
  {
    // Numbers are compared by value, so FUN01 repeats fun1.
    PFunctionHandler h(Block({"fun1 = par1", "FUN01 = par2"}));
    Parsed p = ParseBlock(h);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.err, "\n**ERROR**: function number 1 is at least twice present! Fix this first.\n");
  }
  {
    // every repetition is reported (found through one look-up each)
    PFunctionHandler h(Block({"fun2 = par1", "fun1 = par1", "fun2 = par2", "fun2 = par3"}));
    Parsed p = ParseBlock(h);
    EXPECT_FALSE(p.ok);
    // Three definitions of function 2 give two messages, because the first is not a repetition.
    // The parse fails, yet the four functions stay stored.
    EXPECT_EQ(Count(p.err, "function number 2 is at least twice present!"), 2);
    EXPECT_EQ(Count(p.err, "**ERROR**"), 2);
    EXPECT_EQ(h.GetNoOfFuncs(), 4u);
  }
  {
    // fun1 and fun10 share a prefix but not a number, so they do not clash.
    PFunctionHandler h(Block({"fun1 = par1", "fun2 = par1", "fun10 = par1"}));
    EXPECT_TRUE(ParseBlock(h).ok);
  }
}

TEST(FunctionHandler, StopsAtTheFirstBadLine)
{
  // The third line would repeat function 1, so a duplicate message would show that parsing had
  // gone on past the bad line.
  PFunctionHandler h(Block({"fun1 = par1", "fun2 = par1 ^ 2", "fun1 = par2"}));
  Parsed p = ParseBlock(h);
  EXPECT_FALSE(p.ok);
  // line 11 fails; line 12 is not parsed and no duplicate test runs
  EXPECT_EQ(p.err, "\n**ERROR**: FUNCTIONS parse failed in line 11\n");
  EXPECT_EQ(h.GetNoOfFuncs(), 1u);
  EXPECT_EQ(h.GetFuncNo(0), 1);
}

TEST(FunctionHandler, FunctionNumberZeroIsRefused)
{
  const char* lines[] = {"fun0 = par1", "FUN000 = par1", "fun99999999999 = par1"};
  for (const char* line : lines) {
    PFunctionHandler h(Block({"fun1 = par1", line, "fun3 = par3"}));
    Parsed p = ParseBlock(h);
    EXPECT_FALSE(p.ok) << line;
    EXPECT_NE(p.err.find("**ERROR**: FUNCTIONS line 11:"), std::string::npos) << line;
    EXPECT_NE(p.err.find("function numbers start at 1"), std::string::npos) << line;
    EXPECT_EQ(h.GetNoOfFuncs(), 1u) << line;
  }
}

TEST(FunctionHandler, NumbersAndPositions)
{
  // The numbers are out of order and have gaps, so position and number cannot be mixed up
  // unnoticed. GetFuncNo goes from position to number and GetFuncIndex back; both answer -1 when
  // there is no match.
  PFunctionHandler h(Block({"fun3 = par1", "fun1 = par2", "fun7 = par3"}));
  ASSERT_TRUE(h.DoParse());
  EXPECT_EQ(h.GetNoOfFuncs(), 3u);
  EXPECT_EQ(h.GetFuncNo(0), 3);
  EXPECT_EQ(h.GetFuncNo(1), 1);
  EXPECT_EQ(h.GetFuncNo(2), 7);
  EXPECT_EQ(h.GetFuncNo(3), -1);
  EXPECT_EQ(h.GetFuncIndex(3), 0);
  EXPECT_EQ(h.GetFuncIndex(1), 1);
  EXPECT_EQ(h.GetFuncIndex(7), 2);
  EXPECT_EQ(h.GetFuncIndex(2), -1);
  EXPECT_EQ(h.GetFuncIndex(0), -1);
}

TEST(FunctionHandler, EvalPerRun)
{
  PFunctionHandler h(Block({"fun1 = par1 * map1 + map2", "fun2 = par1 / par2", "fun3 = t0 * en + b"}));
  ASSERT_TRUE(h.DoParse());
  std::vector<double> par = {2.0, 3.0, 5.0, 7.0};
  // two runs with different maps share the function
  EXPECT_EQ(h.Eval(1, {3, 4}, par, PMetaData()), 2.0 * 5.0 + 7.0);
  // A map entry of 0 contributes the value 0, so the result is 2 * 7 + 0 = 14.
  EXPECT_EQ(h.Eval(1, {4, 0}, par, PMetaData()), 2.0 * 7.0);
  PMetaData meta;
  meta.fField = 100.0;
  meta.fEnergy = 5.0;
  meta.fTemp = {10.0, 20.0};
  // T0 is the first temperature: 10 * 5 + 100 = 150.
  EXPECT_EQ(h.Eval(3, {}, par, meta), 150.0);

  testing::internal::CaptureStderr();
  // An unknown function number gives 0.0 and a message. The value alone does not reveal the
  // failure, since 0 can also be a proper result.
  double v = h.Eval(5, {3, 4}, par, meta);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(err, "\n**ERROR**: Couldn't find FUN5 for evaluation\n");
}

TEST(FunctionHandler, RangeCheck)
{
  PFunctionHandler h(Block({"fun1 = par3 + map2", "fun2 = par1 * map1"}));
  ASSERT_TRUE(h.DoParse());
  // The arguments are the map size, then the parameter count. MAP2 and PAR3 are the highest used,
  // so (2, 3) is just enough and one less of either fails.
  EXPECT_TRUE(h.CheckMapAndParamRange(2, 3));
  EXPECT_FALSE(h.CheckMapAndParamRange(1, 3));
  EXPECT_FALSE(h.CheckMapAndParamRange(2, 2));

  PFunctionHandler zero(Block({"fun1 = par1", "fun2 = par1 + map0"}));
  ASSERT_TRUE(zero.DoParse());
  testing::internal::CaptureStderr();
  // The sizes are ample here, so only the index 0 can cause the refusal. The message quotes the
  // function in its text form.
  EXPECT_FALSE(zero.CheckMapAndParamRange(5, 5));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("MAP0 in 'FUN2 = PAR1 + MAP0': maps are numbered from 1."), std::string::npos) << err;
}

TEST(FunctionHandler, CheckMetaData)
{
  PFunctionHandler h(Block({"fun1 = par1", "fun2 = t1 + en"}));
  ASSERT_TRUE(h.DoParse());
  PMetaData meta;
  meta.fEnergy = 3.0;
  meta.fTemp = {1.0, 2.0};
  // T1 is the second temperature, so two entries are just enough. With one entry left, the check
  // fails and names the function that needs it.
  EXPECT_TRUE(h.CheckMetaData(meta));
  meta.fTemp = {1.0};
  testing::internal::CaptureStderr();
  EXPECT_FALSE(h.CheckMetaData(meta));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("FUN2 = T1 + EN"), std::string::npos);
}

TEST(FunctionHandler, OversizedDefinitionsAreRefused)
{
  // deep nesting and very long chains are refused before parsing
  std::string deep = "fun1 = " + std::string(101, '(') + "par1" + std::string(101, ')');
  // Exactly 100 levels are still accepted, one fewer than in the refused string above.
  std::string nested = "fun1 = " + std::string(100, '(') + "par1" + std::string(100, ')');
  std::string chain = "fun1 = par1";
  // 1001 additions are one too many; the 1000 subtractions further down are still allowed.
  for (int k = 0; k < 1001; ++k)
    chain += "+1";
  std::string longer = "fun1 = " + std::string(10001, '1');
  std::string allowed = "fun2 = par1";
  for (int k = 0; k < 1000; ++k)
    allowed += "-1";
  // Nested function calls count towards the depth just as plain brackets do.
  std::string deepCos = "fun1 = ";
  for (int k = 0; k < 101; ++k)
    deepCos += "cos(";
  deepCos += "par1" + std::string(101, ')');

  for (const auto& line : {deep, chain, longer, deepCos}) {
    PFunctionHandler h(Block({line}));
    Parsed p = ParseBlock(h);
    EXPECT_FALSE(p.ok);
    // Position 0 means that the usual parse message comes first. The limits are named after it, in
    // the same words for the four kinds of excess.
    EXPECT_EQ(p.err.find("\n**ERROR**: FUNCTIONS parse failed in line 10\n"), 0u);
    EXPECT_NE(p.err.find("nested deeper than 100"), std::string::npos);
  }

  PFunctionHandler h(Block({nested, allowed}));
  ASSERT_TRUE(h.DoParse());
  // Brackets that do not affect the result are dropped from the text form.
  EXPECT_EQ(h.GetFuncString(0), "FUN1 = PAR1");
  EXPECT_EQ(h.Eval(1, {}, {4.0}, PMetaData()), 4.0);
  // Subtraction groups from the left: 4 - 1000 * 1 = -996. Grouping from the right would cancel
  // the ones in pairs and give 4.
  EXPECT_EQ(h.Eval(2, {}, {4.0}, PMetaData()), -996.0);
}
