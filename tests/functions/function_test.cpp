// Evaluation trees, range checks and canonical text of single definitions.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Locales.h"
#include "PFunction.h"

namespace
{

// Parses an (already upper-case) definition the way the handler does.
PFunction Make(const std::string& text)
{
  PFunctionGrammar g;
  // White space between tokens is skipped, so spaces around operators are optional:
  // FUN007=T0+MAP2*EN/B parses as well.
  PFunctionParseInfo info =
      boost::spirit::classic::ast_parse(text.c_str(), text.c_str() + text.size(), g, boost::spirit::classic::space_p);
  // full is true only if the whole text was consumed. A function that returns a value cannot use
  // ASSERT_TRUE, so a failed parse is recorded and the PFunction is still built.
  EXPECT_TRUE(info.full) << text;
  return PFunction(info);
}

// The canonical text writes Pi and gamma_mu in mixed case, while Make expects upper case, so that
// text must pass through here before it can be parsed again.
std::string Upper(std::string s)
{
  for (auto& ch : s)
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

PMetaData Meta(double field, double energy, std::vector<double> temps)
{
  PMetaData m;
  m.fField = field;
  m.fEnergy = energy;
  m.fTemp = std::move(temps);
  return m;
}

// Builds a new PFunction on each call, so no map is carried from one check to the next. The map is
// set before Eval.
double EvalOf(const std::string& text, const std::vector<double>& par, const std::vector<int>& map = {},
              const PMetaData& meta = PMetaData())
{
  PFunction f = Make(text);
  f.SetMap(map);
  return f.Eval(par, meta);
}

} // namespace

TEST(FunctionText, CanonicalForms)
{
  struct Case {
    const char* in;
    const char* out;
  };
  // Brackets are dropped where the grouping makes no difference, as in a product inside a product
  // or on the left of a minus, and kept on the right of - and /: 5 - (3 - 1) is 3, but 5 - 3 - 1
  // is 1. A negative number after an operator gains brackets, a negated parameter does not. A sum
  // inside a function that is itself a factor gets a second pair, as in COS((PAR2 + PAR3)).
  const Case cases[] = {
      {"FUN1 = (PAR1+PAR2)*COS(PAR3) - 2*-PAR4", "FUN1 = (PAR1 + PAR2) * COS(PAR3) - 2 * -PAR4"},
      {"FUN2 = PAR1/(PAR2*PAR3)", "FUN2 = PAR1 / (PAR2 * PAR3)"},
      {"FUN1 = PAR1 / (PAR2 / PAR3)", "FUN1 = PAR1 / (PAR2 / PAR3)"},
      {"FUN1 = PAR1 / PAR2 * PAR3", "FUN1 = PAR1 / PAR2 * PAR3"},
      {"FUN1 = PAR1 * (PAR2 * PAR3)", "FUN1 = PAR1 * PAR2 * PAR3"},
      {"FUN1 = PAR1 - (PAR2 - PAR3)", "FUN1 = PAR1 - (PAR2 - PAR3)"},
      {"FUN1 = PAR1 - (PAR2 + PAR3)", "FUN1 = PAR1 - (PAR2 + PAR3)"},
      {"FUN1 = (PAR1 - PAR2) - PAR3", "FUN1 = PAR1 - PAR2 - PAR3"},
      {"FUN1 = PAR1 - PAR2 * PAR3", "FUN1 = PAR1 - PAR2 * PAR3"},
      {"FUN1 = ((PAR1))", "FUN1 = PAR1"},
      {"FUN1 = PAR1 * COS(PAR2 + PAR3)", "FUN1 = PAR1 * COS((PAR2 + PAR3))"},
      {"FUN1 = COS(PAR2 + PAR3)", "FUN1 = COS(PAR2 + PAR3)"},
      {"FUN1 = 2 - -3", "FUN1 = 2 - (-3)"},
      {"FUN1 = PAR1 * -2.5E-3", "FUN1 = PAR1 * (-2.5E-3)"},
      {"FUN1 = .5*PAR1 + 1.", "FUN1 = .5 * PAR1 + 1."},
      {"FUN1 = PI * GAMMA_MU", "FUN1 = Pi * gamma_mu"},
      {"FUN1 = POW( PAR1+PAR2 , 0.5 )", "FUN1 = POW(PAR1 + PAR2,0.5)"},
      {"FUN1 = 2*POW(PAR1+PAR2,2)", "FUN1 = 2 * POW((PAR1 + PAR2),2)"},
      {"FUN007=T0+MAP2*EN/B", "FUN007 = T0 + MAP2 * EN / B"},
      {"FUN3 = -PAR2 + SQRT(LN(EXP(ATANH(PAR1))))", "FUN3 = -PAR2 + SQRT(LN(EXP(ATANH(PAR1))))"},
  };
  for (const auto& c : cases) {
    PFunction f = Make(c.in);
    EXPECT_EQ(*f.GetFuncString(), c.out) << c.in;
    // the text form reads back to itself
    EXPECT_EQ(*Make(Upper(c.out)).GetFuncString(), c.out) << c.out;
  }
}

TEST(FunctionText, FunctionNumber)
{
  EXPECT_EQ(Make("FUN007 = PAR1").GetFuncNo(), 7);
  EXPECT_EQ(Make("FUN12 = PAR1").GetFuncNo(), 12);
  EXPECT_EQ(Make("FUN0 = PAR1").GetFuncNo(), 0);
  // digits that do not fit into an int give no number
  EXPECT_EQ(Make("FUN99999999999 = PAR1").GetFuncNo(), -1);
  EXPECT_TRUE(Make("FUN1 = PAR1").IsValid());
}

TEST(FunctionEval, Values)
{
  struct Case {
    const char* def;
    std::vector<double> par;
    double expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Chains group from the left: (1 - 2) - 3 is -4, while 1 - (2 - 3) would be 2. Negative
  // arguments of SQRT, LOG and LN count by magnitude, and so does the base in POW(-8, 1/3), where
  // plain std::pow gives NaN; POW(-2, 3) keeps its sign. The last row is (1 + 2) * cos(0) - 2 * -3
  // = 3 + 6 = 9.
  const Case cases[] = {
      {"FUN1 = PAR1 - PAR2 - PAR3", {1, 2, 3}, -4.0},
      {"FUN1 = PAR1 / PAR2 / PAR3", {8, 2, 2}, 2.0},
      {"FUN1 = PAR1 -1", {5}, 4.0},
      {"FUN1 = 2 + 3 * 4", {}, 14.0},
      {"FUN1 = (2 + 3) * 4", {}, 20.0},
      {"FUN1 = -PAR2", {1, 5}, -5.0},
      {"FUN1 = -PAR1 * 2", {1.5}, -3.0},
      {"FUN1 = PAR1 * -2.5E-3", {2}, -5e-3},
      {"FUN1 = .5 * PAR1", {3}, 1.5},
      {"FUN1 = 1. + PAR1", {3}, 4.0},
      {"FUN1 = 2 - -3", {}, 5.0},
      {"FUN1 = PI * GAMMA_MU", {}, 3.141592653589793 * 0.01355388094},
      {"FUN1 = POW(-8, 1/3)", {}, 2.0},
      {"FUN1 = POW(-2, 3)", {}, -8.0},
      {"FUN1 = POW(PAR1, 0.5)", {16}, 4.0},
      {"FUN1 = SQRT(-4)", {}, 2.0},
      {"FUN1 = LOG(-100)", {}, 2.0},
      {"FUN1 = LN(-1)", {}, 0.0},
      {"FUN1 = COS(PAR1)", {0.3}, std::cos(0.3)},
      {"FUN1 = SIN(PAR1)", {0.3}, std::sin(0.3)},
      {"FUN1 = TAN(PAR1)", {0.3}, std::tan(0.3)},
      {"FUN1 = COSH(PAR1)", {0.3}, std::cosh(0.3)},
      {"FUN1 = SINH(PAR1)", {0.3}, std::sinh(0.3)},
      {"FUN1 = TANH(PAR1)", {0.3}, std::tanh(0.3)},
      {"FUN1 = ACOS(PAR1)", {0.3}, std::acos(0.3)},
      {"FUN1 = ASIN(PAR1)", {0.3}, std::asin(0.3)},
      {"FUN1 = ATAN(PAR1)", {0.3}, std::atan(0.3)},
      {"FUN1 = ACOSH(PAR1)", {1.3}, std::acosh(1.3)},
      {"FUN1 = ASINH(PAR1)", {0.3}, std::asinh(0.3)},
      {"FUN1 = ATANH(PAR1)", {0.3}, std::atanh(0.3)},
      {"FUN1 = EXP(PAR1)", {0.3}, std::exp(0.3)},
      {"FUN1 = ACOS(2)", {}, nan},
      {"FUN1 = (PAR1+PAR2)*COS(PAR3) - 2*-PAR4", {1, 2, 0, 3}, 9.0},
  };
  // the numbers of a definition read alike in the C and a comma-decimal
  // locale (the viewer evaluates them in the user's locale, where "2.5E-3"
  // once read as 2)
  for (const char* name : locales::kNames) {
    // The locale has to be active for both the parsing and the evaluation in EvalOf, so the guard
    // lives for the whole pass over the cases.
    const locales::ScopedCLocale locale(name);
    ASSERT_TRUE(locale.ok());
    for (const auto& c : cases) {
      double v = EvalOf(c.def, c.par);
      // NaN compares unequal to everything, so it needs a branch of its own. The tolerance is
      // 1e-12 for expected values up to 1 in size and grows with larger ones: 2e-11 for 20.
      if (std::isnan(c.expected))
        EXPECT_TRUE(std::isnan(v)) << name << " " << c.def;
      else
        EXPECT_NEAR(v, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected))) << name << " " << c.def;
    }
  }
  // Minus infinity needs an exact comparison: the tolerance used in the loop scales with the
  // expected value, so it would be infinite and a wrong finite result would pass.
  EXPECT_EQ(EvalOf("FUN1 = LN(0)", {}), -std::numeric_limits<double>::infinity());
}

TEST(FunctionEval, MapAndMetaData)
{
  // map entry 0 gives 0.0, else the parameter it names
  EXPECT_EQ(EvalOf("FUN1 = MAP1 * 2", {1, 2, 7}, {0}), 0.0);
  // Map entries and parameters both count from 1: MAP1 reads the first entry, 3, which names PAR3
  // = 7, and 7 * 2 = 14.
  EXPECT_EQ(EvalOf("FUN1 = MAP1 * 2", {1, 2, 7}, {3}), 14.0);
  EXPECT_EQ(EvalOf("FUN1 = MAP2 - MAP1", {1, 2, 7}, {1, 3}), 6.0);

  EXPECT_EQ(EvalOf("FUN1 = B", {}, {}, Meta(150.0, 1.0, {})), 150.0);
  // An undefined field is handed through as its marker value, unlike an undefined energy or a
  // missing temperature, which give NaN.
  EXPECT_EQ(EvalOf("FUN1 = B", {}, {}, Meta(PXELO_UNDEFINED, 1.0, {})), PXELO_UNDEFINED);
  EXPECT_EQ(EvalOf("FUN1 = EN", {}, {}, Meta(0.0, 12.5, {})), 12.5);
  // Temperatures count from 0, so T0 is the first entry.
  EXPECT_EQ(EvalOf("FUN1 = T0", {}, {}, Meta(0.0, 1.0, {5.0})), 5.0);
  EXPECT_EQ(EvalOf("FUN1 = T0 + T1", {}, {}, Meta(0.0, 1.0, {5.0, 7.0})), 12.0);
  EXPECT_NEAR(EvalOf("FUN1 = GAMMA_MU * B", {}, {}, Meta(100.0, 1.0, {})), 1.355388094, 1e-12);

  // the latest map stays with the function
  PFunction f = Make("FUN1 = MAP1");
  // Entry 2 selects PAR2, so the two Eval calls give 4 and 8 without setting the map again. The
  // next SetMap replaces it, and MAP1 then reads PAR1 = 1.
  f.SetMap({2});
  EXPECT_EQ(f.Eval({1, 4}, PMetaData()), 4.0);
  EXPECT_EQ(f.Eval({1, 8}, PMetaData()), 8.0);
  f.SetMap({1});
  EXPECT_EQ(f.Eval({1, 8}, PMetaData()), 1.0);
}

TEST(FunctionEval, DivisionByZeroReportsAndGoesOn)
{
  PFunction f = Make("FUN1 = PAR1 / PAR2");
  f.SetMap({});
  testing::internal::CaptureStderr();
  // The division by zero still yields the IEEE result: 2/0 is plus infinity, and further down 0/0
  // is NaN and -3/0 minus infinity.
  double v = f.Eval({2.0, 0.0}, PMetaData());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(v, std::numeric_limits<double>::infinity());
  EXPECT_EQ(err, "\n**PANIC ERROR**: PFunction::EvalNode: division by 0.0\n"
                 "**PANIC ERROR**: PFunction::EvalNode: requested operation: 2/0\n"
                 ">> FUN1 = PAR1 / PAR2\n\n");

  testing::internal::CaptureStderr();
  v = f.Eval({0.0, 0.0}, PMetaData());
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::isnan(v));

  testing::internal::CaptureStderr();
  v = f.Eval({-3.0, 0.0}, PMetaData());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(v, -std::numeric_limits<double>::infinity());

  // no report for a non-zero divisor
  testing::internal::CaptureStderr();
  EXPECT_EQ(f.Eval({3.0, 2.0}, PMetaData()), 1.5);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A missing energy or temperature is refused with its message: the value
// is not a number and Evaluate says false; the process goes on.
TEST(FunctionEval, MissingMetaDataIsRefused)
{
  struct Case {
    const char* def;
    PMetaData meta;
    const char* message;
  };
  const Case cases[] = {
      {"FUN1 = EN", Meta(1.0, PXELO_UNDEFINED, {}),
       "**PANIC ERROR**: PFunction::EvalNode: energy meta data not available."},
      {"FUN1 = 2 * T1", Meta(1.0, 1.0, {300.0}),
       "**PANIC ERROR**: PFunction::EvalNode: Temp idx=1 requested which is >= #Temp(s)=1 available."},
  };
  for (const Case& c : cases) {
    PFunction f = Make(c.def);
    testing::internal::CaptureStderr();
    const double v = f.Eval({}, c.meta);
    double w = 0.0;
    // Evaluate signals the failure through its return value, where Eval has just NaN to show it.
    // Both calls share one capture, so the message search below holds if at least one of them
    // wrote the text.
    const bool ok = f.Evaluate({}, {}, c.meta, w);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::isnan(v)) << c.def;
    EXPECT_FALSE(ok) << c.def;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

TEST(FunctionEval, CheckMetaData)
{
  // T1 needs two temperatures. The undefined energy does not matter because the definition has no
  // EN, and an undefined field is accepted even though B is used.
  EXPECT_TRUE(Make("FUN1 = B + T1").CheckMetaData(Meta(PXELO_UNDEFINED, PXELO_UNDEFINED, {1, 2})));
  EXPECT_FALSE(Make("FUN1 = B + T1").CheckMetaData(Meta(1.0, 1.0, {1})));
  EXPECT_FALSE(Make("FUN1 = COS(EN)").CheckMetaData(Meta(1.0, PXELO_UNDEFINED, {})));
  EXPECT_TRUE(Make("FUN1 = COS(EN)").CheckMetaData(Meta(1.0, 2.0, {})));
}

TEST(FunctionRange, ParamsAndMaps)
{
  // 3 parameters, map of 2 entries
  struct Case {
    const char* def;
    bool ok;
  };
  // The limits are inclusive: PAR3 passes and PAR4 fails. References are also found inside COS,
  // behind a minus sign and in the second argument of POW. An index too large for an int is
  // refused, while T7 passes because temperatures are not part of this check.
  const Case cases[] = {
      {"FUN1 = PAR3 + MAP2", true}, {"FUN1 = PAR1 * COS(MAP1)", true}, {"FUN1 = PAR4", false},
      {"FUN1 = MAP3", false},       {"FUN1 = POW(PAR1, PAR4)", false}, {"FUN1 = PAR1 - COS(-PAR4)", false},
      {"FUN1 = 2 / MAP3", false},   {"FUN1 = PAR99999999999", false},  {"FUN1 = B + EN + T7 + PI", true},
  };
  // The map size comes first in the call, then the number of parameters.
  for (const auto& c : cases)
    EXPECT_EQ(Make(c.def).CheckMapAndParamRange(2, 3), c.ok) << c.def;
}

TEST(FunctionRange, IndexZeroIsRefusedWithAMessage)
{
  const char* defs[] = {"FUN1 = PAR0", "FUN1 = 2 * -PAR0", "FUN1 = PAR1 + MAP0", "FUN1 = PAR000"};
  for (const char* def : defs) {
    testing::internal::CaptureStderr();
    bool ok = Make(def).CheckMapAndParamRange(5, 5);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok) << def;
    EXPECT_NE(err.find("**ERROR**:"), std::string::npos) << def;
    EXPECT_NE(err.find("numbered from 1"), std::string::npos) << def;
  }
}

TEST(FunctionEval, NeverReadsOutsideParamsOrMap)
{
  // The run models check the ranges first; evaluation still stays inside
  // its vectors and gives 0.0 with one message.
  struct Case {
    const char* def;
    std::vector<double> par;
    std::vector<int> map;
  };
  // A map reference can fail in two ways: MAP3 and MAP0 miss the map of two entries, while the
  // entries -1 and 4 are there but name none of the three parameters.
  const Case cases[] = {
      {"FUN1 = PAR4", {1, 2, 3}, {}},     {"FUN1 = -PAR0", {1, 2, 3}, {}},  {"FUN1 = MAP3", {1, 2, 3}, {1, 2}},
      {"FUN1 = MAP0", {1, 2, 3}, {1, 2}}, {"FUN1 = MAP1", {1, 2, 3}, {-1}}, {"FUN1 = MAP1", {1, 2, 3}, {4}},
      {"FUN1 = PAR99999999999", {1}, {}},
  };
  for (const auto& c : cases) {
    PFunction f = Make(c.def);
    f.SetMap(c.map);
    testing::internal::CaptureStderr();
    double v1 = f.Eval(c.par, PMetaData());
    double v2 = f.Eval(c.par, PMetaData());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(v1, 0.0) << c.def;
    EXPECT_EQ(v2, 0.0) << c.def;
    // The next check relies on this one: if no message was found, npos + 1 wraps to 0 and the
    // search for a second message finds none either.
    EXPECT_NE(err.find("**ERROR**: PFunction::EvalNode:"), std::string::npos) << c.def;
    EXPECT_EQ(err.find("**ERROR**", err.find("**ERROR**") + 1), std::string::npos) << "reported once: " << c.def;
  }
}
