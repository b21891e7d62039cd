// Checking and evaluation of the variable language, and the variable
// handler on a collection: the checker's reports, the evaluator's cases
// (element-wise arithmetic, functions, error variables, positions) and the
// handler's predefined variables.
#include <cmath>
#include <limits>

#include "PVarHandler.h"
#include "VeskTestUtil.h"

using namespace vesktest;

namespace
{

const double kInf = std::numeric_limits<double>::infinity();

// Runs with the parameters (name, values, positive errors, negative errors).
struct Column {
  const char* name;
  std::vector<double> value, pos, neg;
};

std::shared_ptr<PveskCollection> Collection(const std::vector<Column>& columns)
{
  auto coll = std::make_shared<PveskCollection>();
  coll->SetName("test.db");
  for (size_t r = 0; r < columns.front().value.size(); ++r) {
    PveskRun run;
    run.SetNumber(static_cast<int>(100 + r));
    for (const Column& c : columns)
      run.AddParam(PveskParam(c.name, c.value[r], c.pos[r], c.neg[r]));
    coll->AddRun(run);
  }
  return coll;
}

// a = 1..4, z with a zero in the third run
std::shared_ptr<PveskCollection> AZ()
{
  return Collection({{"a", {1, 2, 3, 4}, {0.1, 0.2, 0.3, 0.4}, {-0.1, -0.2, -0.3, -0.4}},
                     {"z", {1, 2, 0, 4}, {0.05, 0.05, 0.05, 0.05}, {-0.2, -0.2, -0.2, -0.2}}});
}

struct Result {
  bool valid = false;
  std::vector<double> values, errors;
  std::string report, out, err;
};

Result Evaluate(const std::shared_ptr<const PveskCollection>& coll, const std::string& program, const std::string& var)
{
  Result r;
  PVarHandler h;
  const Output o = Capture([&] {
    h = PVarHandler(coll, program, var);
    return 0;
  });
  r.valid = h.isValid();
  r.values = h.getValues();
  r.errors = h.getErrors();
  r.report = h.getReport();
  r.out = o.out;
  r.err = o.err;
  return r;
}

void ExpectVector(const std::vector<double>& got, const std::vector<double>& want)
{
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    if (std::isnan(want[i]))
      EXPECT_TRUE(std::isnan(got[i])) << got[i];
    else if (std::isinf(want[i]))
      EXPECT_EQ(got[i], want[i]);
    else
      EXPECT_NEAR(got[i], want[i], 1e-12 * std::max(1.0, std::fabs(want[i])));
  }
}

} // namespace

TEST(VeskVarHandler, PredefinedVariablesAndPositions)
{
  WorkDir dir("predef");
  const auto coll = AZ();
  // the element-wise sum; no error variable assigned, so no errors
  Result r = Evaluate(coll, "var c = $a + $z", "c");
  ASSERT_TRUE(r.valid) << r.report;
  ExpectVector(r.values, {2, 4, 3, 8});
  EXPECT_TRUE(r.errors.empty());
  // positions: 0 the last parameter, 1 its error variable, 2 the first, 3 its errors
  ExpectVector(Evaluate(coll, "var c = $0", "c").values, {1, 2, 0, 4});
  ExpectVector(Evaluate(coll, "var c = $", "c").values, {1, 2, 0, 4});
  ExpectVector(Evaluate(coll, "var c = $2", "c").values, {1, 2, 3, 4});
  // errors are sqrt(|pos * neg|): 0.05 and -0.2 give 0.1
  ExpectVector(Evaluate(coll, "var c = $1", "c").values, {0.1, 0.1, 0.1, 0.1});
  ExpectVector(Evaluate(coll, "var c = $aErr", "c").values, {0.1, 0.2, 0.3, 0.4});
  ExpectVector(Evaluate(coll, "var c = $3 * 10", "c").values, {1, 2, 3, 4});
  // the documented example of the variable dialog
  r = Evaluate(coll, "var sigSC = pow(abs(pow($a,2.0)-pow(0.11,2.0)),0.5)\nvar sigSCErr = $aErr", "sigSC");
  ASSERT_TRUE(r.valid);
  ExpectVector(r.values, {std::sqrt(1 - 0.0121), std::sqrt(4 - 0.0121), std::sqrt(9 - 0.0121), std::sqrt(16 - 0.0121)});
  ExpectVector(r.errors, {0.1, 0.2, 0.3, 0.4});
}

TEST(VeskVarHandler, HandlerOutcomes)
{
  WorkDir dir("outcomes");
  const auto coll = AZ();
  // a mere test of the program
  Result r = Evaluate(coll, "var c = $a * 2", "");
  EXPECT_TRUE(r.valid);
  EXPECT_TRUE(r.values.empty());
  // a variable the program does not define
  r = Evaluate(coll, "var c = $a * 2", "d");
  EXPECT_FALSE(r.valid);
  EXPECT_EQ(r.err, "**ERROR** evalution failed...\n");
  // a syntax error
  r = Evaluate(coll, "var c = $a *", "c");
  EXPECT_FALSE(r.valid);
  EXPECT_EQ(r.err, "**ERROR** parsing failed...\n");
  EXPECT_NE(r.report.find("Expecting <unary_expr>"), std::string::npos) << r.report;
  // a collection without runs has no predefined variables; numbers are empty
  auto empty = std::make_shared<PveskCollection>();
  r = Evaluate(empty, "var c = 2", "c");
  EXPECT_TRUE(r.valid);
  EXPECT_TRUE(r.values.empty());
  EXPECT_FALSE(Evaluate(empty, "var c = $a", "c").valid);
  // no collection at all
  r = Evaluate(nullptr, "var c = 2", "c");
  EXPECT_FALSE(r.valid);
  EXPECT_NE(r.report.find("no collection"), std::string::npos);

  PVarHandler h(coll, "", "");
  EXPECT_EQ(h.getVarName(1), "z");
  EXPECT_EQ(h.getVarName(2), "??");
  EXPECT_EQ(h.getVarName(-1), "??");
  EXPECT_TRUE(h.getData(2).empty());
  EXPECT_TRUE(h.getDataErr(2).empty());
  ExpectVector(h.getDataErr(1), {0.1, 0.1, 0.1, 0.1});
}

TEST(VeskVarHandler, CollectionOutlivesTheStore)
{
  // the handler keeps its collection, whatever happens to the caller's pointer
  PVarHandler h;
  {
    auto coll = AZ();
    Capture([&] {
      h = PVarHandler(coll, "var c = $a", "c");
      return 0;
    });
  }
  ASSERT_TRUE(h.isValid());
  ASSERT_NE(h.getCollection(), nullptr);
  EXPECT_EQ(h.getCollName().toStdString(), "test.db");
  ExpectVector(h.getData(0), {1, 2, 3, 4});
}

TEST(VeskChecker, Reports)
{
  WorkDir dir("checker");
  fs::create_directories(dir / ".xelofit/vesk");
  const auto coll = AZ(); // predefined: z, zErr, a, aErr
  struct Case {
    const char* program;
    const char* report;
    const char* out; // standard output
  };
  const Case cases[] = {
      // nothing recorded: the report points at the start of the text
      {"var a", "**ERROR** Duplicate variable: a:\nvar a\n^~~\n", ""},
      {"var c = 1\nvar c", "**ERROR** Duplicate variable: c:\nvar c = 1\n        ^~~\n", ""},
      {"var c = $c", "**ERROR** Undeclared variable: c:\nvar c = $c\n        ^~~\n",
       "**SEM ERROR** rhs of var decl, name: c, failed\n"},
      {"d = 1", "**ERROR** Undeclared variable: d:\nd = 1\n    ^~~\n", ""},
      {"a = $q", "**ERROR** Undeclared variable: q:\na = $q\n    ^~~\n",
       "**SEM ERROR** in var assignment of var: a\n              rhs is missing or has an error.\n"},
      {"var c = sin($q)", "**ERROR** Undeclared variable: q:\nvar c = sin($q)\n            ^~~\n",
       "**SEM ERROR** in function: arg is missing or has an error.\n"
       "**SEM ERROR** rhs of var decl, name: c, failed\n"},
      {"var c = pow($p, $q)",
       "**ERROR** Undeclared variable: p:\nvar c = pow($p, $q)\n            ^~~\n"
       "**ERROR** Undeclared variable: q:\nvar c = pow($p, $q)\n            ^~~\n",
       "**SEM ERROR** in power: base argument is missing or has an error.\n"
       "**SEM ERROR** in power: power argument is missing or has an error.\n"
       "**SEM ERROR** rhs of var decl, name: c, failed\n"},
      // positions 0..3 are predefined, c takes 4; 5 is past the end
      {"var c = 1\nvar d = $5", "**ERROR** Position variable out-of-range: $5:\nvar c = 1\n        ^~~\n",
       "**SEM ERROR** rhs of var decl, name: d, failed\n"},
      {"var c = $4x", "**ERROR** Undeclared variable: 4x:\nvar c = $4x\n        ^~~\n",
       "**SEM ERROR** rhs of var decl, name: c, failed\n"},
      // an error variable needs its base variable
      {"var fooErr = 1", "**ERROR** Undeclared variable: foo:\nvar fooErr = 1\n             ^~~\n", ""},
      {"var fooErr\nvar c = $fooErr", "**ERROR** Undeclared variable: foo:\nvar c = $fooErr\n        ^~~\n",
       "**SEM ERROR** rhs of var decl, name: c, failed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    fs::remove(dir.ErrLog());
    const Result r = Evaluate(coll, c.program, "");
    EXPECT_FALSE(r.valid);
    EXPECT_EQ(r.report, c.report);
    EXPECT_EQ(Slurp(dir.ErrLog()), c.report);
    EXPECT_EQ(r.out, c.out);
  }
  // accepted: positions with leading zeros, assignments to predefined variables
  const Result r = Evaluate(coll, "var c = 1\nvar d = $004 + $0004\na = $d", "a");
  ASSERT_TRUE(r.valid) << r.report;
  ExpectVector(r.values, {2, 2, 2, 2});
}

TEST(VeskEvaluator, Cases)
{
  WorkDir dir("evaluator");
  const auto coll = AZ(); // a = 1 2 3 4, z = 1 2 0 4
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* program;
    std::vector<double> values;
  };
  const Case cases[] = {
      {"var r = 2.5", {2.5, 2.5, 2.5, 2.5}},
      {"var r = $a - $z - 1", {-1, -1, 2, -1}},
      {"var r = $a + $z * 2", {3, 6, 3, 12}},
      {"var r = -$a * 2", {-2, -4, -6, -8}},
      {"var r = +$a", {1, 2, 3, 4}},
      {"var r = 3 - -2", {5, 5, 5, 5}},
      {"var r = pow($a, 2)", {1, 4, 9, 16}},
      {"var r = pow(2, $z)", {2, 4, 1, 16}},
      // element by element: a zero divisor or a bad argument touches its run only
      {"var r = $a / $z", {1, 1, kInf, 1}},
      {"var r = sqrt($a - 2)", {nan, 0, 1, std::sqrt(2.0)}},
      {"var r = log($z)", {0, std::log10(2.0), -kInf, std::log10(4.0)}},
      {"var r = ln($z - 1)", {-kInf, 0, nan, std::log(3.0)}},
      {"var r = asin($a)", {std::asin(1.0), nan, nan, nan}},
      {"var r = max($a)", {4, 4, 4, 4}},
      {"var r = min($z)", {0, 0, 0, 0}},
      {"var r = max($a * -2e10)", {-2e10, -2e10, -2e10, -2e10}},
      {"var r = min($a * 2e10)", {2e10, 2e10, 2e10, 2e10}},
      {"var r = abs(-$a) + exp(0) + cos(0) + sin(0) + tan(0) + sinh(0) + cosh(0) + tanh(0) + atan(0) + acos(1)",
       {4, 5, 6, 7}},
      // assigning to an error variable fills its base variable's errors
      {"var r = $a\nvar rErr = $aErr * 2\nvar s = $rErr", {0.2, 0.4, 0.6, 0.8}},
      {"var r = 1\nr = $r + $a\nr = $r * 2", {4, 6, 8, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string program = c.program;
    const std::string var = program.find("var s") != std::string::npos ? "s" : "r";
    const Result r = Evaluate(coll, program, var);
    ASSERT_TRUE(r.valid) << r.report << r.err;
    ExpectVector(r.values, c.values);
  }
}

TEST(VeskEvaluator, OperandsOfDifferentLengthFail)
{
  WorkDir dir("lengths");
  const auto coll = AZ();
  // a declared variable nothing was assigned to is empty
  for (const char* program : {"var r\nvar s = $r + 1", "var r\nvar s = 1 * $r", "var r\nvar s = pow($a, $r)"}) {
    SCOPED_TRACE(program);
    const Result r = Evaluate(coll, program, "s");
    EXPECT_FALSE(r.valid);
    EXPECT_TRUE(r.values.empty());
    EXPECT_NE(r.err.find("**ERROR** evalution failed..."), std::string::npos) << r.err;
    EXPECT_NE(r.report.find("differ in length"), std::string::npos) << r.report;
  }
}

TEST(VeskEvaluator, SingleVariableSetters)
{
  vesk::prog::PVarHandler v("x");
  v.SetValue({1.0, 2.0});
  const Output o = Capture([&] {
    v.SetValue(5.0, 1);
    v.SetValue(5.0, 2);
    v.SetError(1.0, 0);
    return 0;
  });
  EXPECT_EQ(v.GetValue(), (std::vector<double>{1.0, 5.0}));
  EXPECT_TRUE(v.GetError().empty());
  EXPECT_EQ(o.err, "**ERROR** SetValue: idx=2 is out-of-range.\n**ERROR** SetError: idx=0 is out-of-range.\n");
}
