// The variable language's syntax: the error log's two documented examples
// byte for byte, and a table of programs (precedence, comments, "var",
// "pow(", signs, line ends) with the reports they give and the trees they
// build.
#include <sstream>

#include "PVarHandler.h"
#include "PVeskErrorHandler.h"
#include "PVeskParse.h"
#include "VeskTestUtil.h"

using namespace vesktest;
namespace ast = vesk::ast;

namespace
{

// The tree as text: expressions in brackets, signs in parentheses.
struct Printer {
  using result_type = std::string;
  std::string operator()(const ast::nil&) const { return "nil"; }
  // The stream's default format drops the spelling of the source: "2." becomes 2 and "1e-3"
  // becomes 0.001.
  std::string operator()(double d) const
  {
    std::ostringstream s;
    s << d;
    return s.str();
  }
  // The name keeps its "$", so a variable can be told from an assigned name in the printed tree.
  std::string operator()(const ast::variable& v) const { return v.name; }
  // func_id is used directly as an index, so the names have to stand in the order of the function
  // ids; a function added to the grammar needs its entry here at the same place.
  std::string operator()(const ast::function& f) const
  {
    static const char* const kNames[] = {"max",  "min",  "abs",  "sin",  "cos", "tan", "sinh", "cosh",
                                         "tanh", "asin", "acos", "atan", "exp", "log", "ln",   "sqrt"};
    return std::string(kNames[f.func_id]) + "(" + (*this)(f.arg) + ")";
  }
  std::string operator()(const ast::power& p) const { return "pow(" + (*this)(p.base) + "," + (*this)(p.pow) + ")"; }
  // The parentheses keep a sign node apart from a signed number: "- -2" prints as (--2), a minus
  // applied to the number -2, while "3 - -2" has just the number, [-2].
  std::string operator()(const ast::unary& u) const
  {
    return std::string("(") + (u.operator_ == ast::op_negative ? "-" : "+") + boost::apply_visitor(*this, u.operand_) +
           ")";
  }
  // Sums and products are both expression nodes, a sum holding products, so even a single number
  // has two pairs of brackets. "$a + $b * $c" gives [[$a] + [$b * $c]]. Operators of one level
  // stay in a flat list, read from left to right.
  std::string operator()(const ast::expression& e) const
  {
    static const char* const kOps[] = {" + ", " - ", " * ", " / "};
    std::string s = "[" + boost::apply_visitor(*this, e.first);
    for (const auto& op : e.rest)
      s += kOps[op.operator_] + boost::apply_visitor(*this, op.operand_);
    return s + "]";
  }
  std::string operator()(const ast::variable_declaration& d) const
  {
    // The right side is optional: "var x" alone declares a name without a value.
    return "var " + d.lhs.name + (d.rhs ? " = " + (*this)(*d.rhs) : std::string());
  }
  std::string operator()(const ast::assignment& a) const { return a.lhs.name + " = " + (*this)(a.rhs); }
};

// The result and the report are kept apart because a program can fail without any report, as "var
// a = 1 2" does.
struct Parsed {
  bool ok = false;
  std::string report, tree;
};

// The error handler works on iterators into text and writes through a pointer into p, so both have
// to live until parsing is done. The tree is printed after a failure too and may then hold only
// the statements read so far.
Parsed Parse(const std::string& text)
{
  Parsed p;
  vesk::PErrorHandler eh(text.begin(), text.end(), &p.report);
  ast::statement_list list;
  p.ok = vesk::ParseProgram(text, eh, list);
  for (const auto& s : list)
    p.tree += (p.tree.empty() ? "" : "; ") + boost::apply_visitor(Printer(), s);
  return p;
}

} // namespace

// Runs the whole way through PVarHandler, so the log file and standard error are checked along
// with the parser's text.
TEST(VeskGrammar, DocumentedLogExamplesByteForByte)
{
  WorkDir dir("log_examples");
  // The log's directory is made by hand before anything is parsed.
  fs::create_directories(dir / ".xelofit/vesk");
  auto coll = std::make_shared<PveskCollection>();
  const Output first = Capture([&] { return PVarHandler(coll, "var x =", "x").isValid() ? 1 : 0; });
  EXPECT_EQ(first.rc, 0);
  EXPECT_EQ(first.err, "**ERROR** parsing failed...\n");
  EXPECT_EQ(Slurp(dir.ErrLog()), "**ERROR** Unexpected end of file. **ERROR** Expecting <expr> line 1\n");

  // Without this the first program's reports could still be in the log when it is compared with
  // the second's.
  fs::remove(dir.ErrLog());
  // Declared outside the lambda so that its report can still be read after the capture.
  PVarHandler second;
  Capture([&] {
    second = PVarHandler(coll, "var y = sin $x", "y");
    return 0;
  });
  // The innermost failure comes first, followed by the rule around it. The first mark is under
  // "$x", column 12, where the parenthesis is missing. The second is at column 7, the blank right
  // after "=", because the outer rule reports the place where it began, before blanks are skipped.
  const std::string expected = "**ERROR** Expecting \"(\":\n"
                               "var y = sin $x\n"
                               "            ^~~\n"
                               "**ERROR** Expecting <expr>:\n"
                               "var y = sin $x\n"
                               "       ^~~\n";
  EXPECT_EQ(Slurp(dir.ErrLog()), expected);
  // the handler keeps its own reports (the log is shared by all plotters)
  EXPECT_FALSE(second.isValid());
  EXPECT_EQ(second.getReport(), expected);
}

// Without HOME there is no place for the log, yet the caller's report has to be complete. The
// "(null)" check catches a path built from the missing variable's null pointer.
TEST(VeskGrammar, LogWithoutHomeIsSkipped)
{
  WorkDir dir("no_home");
  EnvVar home("HOME", nullptr);
  const Parsed p = Parse("var x =");
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.report, "**ERROR** Unexpected end of file. **ERROR** Expecting <expr> line 1\n");
  EXPECT_FALSE(fs::exists(dir / "(null)"));
  EXPECT_FALSE(fs::exists(dir.ErrLog()));
}

// Every level of parentheses is one level of recursion in the parser, the
// checker and the evaluator: deeper programs are refused before parsing
// (a fuzzed program of 1629 levels overflowed the stack).
TEST(VeskGrammar, NestingDeeperThanTheLimitIsRefused)
{
  WorkDir dir("nesting");
  EnvVar home("HOME", nullptr);
  // The opening text brings its own parenthesis, so one ")" per level closes "(" as well as
  // "sin(". With 2 and "(" the result is "var x = ((1))".
  const auto nested = [](int levels, const std::string& open) {
    std::string s = "var x = ";
    for (int i = 0; i < levels; ++i)
      s += open;
    s += "1";
    for (int i = 0; i < levels; ++i)
      s += ")";
    return s;
  };
  // The limit itself is still allowed and one more is refused, for plain parentheses and function
  // calls alike. The last three rows have 1000 parentheses inside comments and one outside: the
  // count has to skip all comment forms, or harmless text would be refused.
  const struct {
    std::string text;
    bool ok;
  } cases[] = {
      {nested(vesk::kMaxNesting, "("), true},
      {nested(vesk::kMaxNesting, "sin("), true},
      {nested(vesk::kMaxNesting + 1, "("), false},
      {nested(100000, "("), false},
      {nested(100000, "sqrt("), false},
      {"% " + std::string(1000, '(') + "\nvar x = (1)", true},
      {"/* " + std::string(1000, '(') + " */ var x = (1)", true},
      {"// " + std::string(1000, '(') + "\r\nvar x = (1)", true},
  };
  for (const auto& c : cases) {
    // Cut short because the longest program has 500000 opening characters.
    SCOPED_TRACE(c.text.substr(0, 40));
    const Parsed p = Parse(c.text);
    EXPECT_EQ(p.ok, c.ok);
    if (!c.ok) {
      // Searching backwards from position 0 can match only at the start, so this tests how the
      // report begins and leaves the rest open.
      EXPECT_EQ(p.report.rfind("**ERROR** Parentheses nested deeper than 256 levels:\n", 0), 0u)
          << p.report.substr(0, 80);
    }
  }
  const auto coll = std::make_shared<PveskCollection>();
  PveskRun run;
  run.SetNumber(1);
  run.AddParam(PveskParam("a", 2.0, 0.1, -0.1));
  coll->AddRun(run);
  // Parsing alone doesn't show that the later stages cope with the depth, so the deepest allowed
  // program also goes through the handler with a real run.
  const PVarHandler deepest(coll, nested(vesk::kMaxNesting, "("), "x");
  EXPECT_TRUE(deepest.isValid());
  const PVarHandler tooDeep(coll, nested(20000, "("), "x");
  EXPECT_FALSE(tooDeep.isValid());
}

// Each row is parsed on its own, so rows may be added or moved freely. A failed expression inside
// parentheses is reported once per level, from the inside out: "(1 + sin $x)" gives the missing
// parenthesis and then two lines for <expr>.
TEST(VeskGrammar, ProgramTable)
{
  WorkDir dir("grammar_table");
  struct Case {
    const char* text;
    bool ok;
    // An empty report has to be written as "-", which the loop turns into an empty string before
    // comparing.
    const char* report; // exact; "-" for none
    const char* tree;   // statements as text; "" when not checked
  };
  const Case cases[] = {
      // statements
      {"var x", true, "-", "var x"},
      {"var x = ", false, "**ERROR** Expecting <expr>:\nvar x = \n       ^~~\n", ""},
      {"x = 1", true, "-", "x = [[1]]"},
      {"var = 1", false, "**ERROR** Expecting <identifier>:\nvar = 1\n    ^~~\n", ""},
      {"variable = 1", true, "-", "variable = [[1]]"},
      {"var_1 = 2", true, "-", "var_1 = [[2]]"},
      {"Var x = 1", false, "**ERROR** Expecting \"=\":\nVar x = 1\n    ^~~\n", ""},
      {"var a = 1 var b = 2", true, "-", "var a = [[1]]; var b = [[2]]"},
      {"var a = 1\nvar b = $a\n", true, "-", "var a = [[1]]; var b = [[$a]]"},
      {"var a = 1 2", false, "-", ""},
      // precedence and grouping
      {"var r = $a - $b - $c", true, "-", "var r = [[$a] - [$b] - [$c]]"},
      {"var r = $a + $b * $c", true, "-", "var r = [[$a] + [$b * $c]]"},
      {"var r = -$b * $c", true, "-", "var r = [[(-$b) * $c]]"},
      {"var r = $a / $b * $c", true, "-", "var r = [[$a / $b * $c]]"},
      {"var r = ($a + $b) * $c", true, "-", "var r = [[[[$a] + [$b]] * $c]]"},
      // signs
      {"var r = 3 - -2", true, "-", "var r = [[3] - [-2]]"},
      {"var r = 3-2", true, "-", "var r = [[3] - [2]]"},
      {"var r = - -2", true, "-", "var r = [[(--2)]]"},
      {"var r = -sin(1)", true, "-", "var r = [[(-sin([[1]]))]]"},
      {"var r = --$x", false,
       "**ERROR** Expecting <primary_expr>:\nvar r = --$x\n         ^~~\n"
       "**ERROR** Expecting <expr>:\nvar r = --$x\n       ^~~\n",
       ""},
      // numbers and variables
      {"var r = .5 + 2. + 1e-3 + 1E+2", true, "-", "var r = [[0.5] + [2] + [0.001] + [100]]"},
      {"var r = $ + $0 + $12", true, "-", "var r = [[$] + [$0] + [$12]]"},
      {"var r = b", false, "**ERROR** Expecting <expr>:\nvar r = b\n       ^~~\n", ""},
      // functions and pow(
      {"var r = pow($a, 2)", true, "-", "var r = [[pow([[$a]],[[2]])]]"},
      {"var r = pow ($a, 2)", false, "**ERROR** Expecting <expr>:\nvar r = pow ($a, 2)\n       ^~~\n", ""},
      {"var r = pow($a 2)", false,
       "**ERROR** Expecting \",\":\nvar r = pow($a 2)\n               ^~~\n"
       "**ERROR** Expecting <expr>:\nvar r = pow($a 2)\n       ^~~\n",
       ""},
      {"var r = sin (1)", true, "-", "var r = [[sin([[1]])]]"},
      {"var r = sin/* c */(1)", true, "-", "var r = [[sin([[1]])]]"},
      {"var r = sinh(1)", true, "-", "var r = [[sinh([[1]])]]"},
      {"var r = Sin(1)", false, "**ERROR** Expecting <expr>:\nvar r = Sin(1)\n       ^~~\n", ""},
      {"var r = sine(1)", false,
       "**ERROR** Expecting \"(\":\nvar r = sine(1)\n           ^~~\n"
       "**ERROR** Expecting <expr>:\nvar r = sine(1)\n       ^~~\n",
       ""},
      {"var r = (1 + sin $x)", false,
       "**ERROR** Expecting \"(\":\nvar r = (1 + sin $x)\n                 ^~~\n"
       "**ERROR** Expecting <expr>:\nvar r = (1 + sin $x)\n         ^~~\n"
       "**ERROR** Expecting <expr>:\nvar r = (1 + sin $x)\n       ^~~\n",
       ""},
      {"var r = sqrt(2", false,
       "**ERROR** Unexpected end of file. **ERROR** Expecting \")\" line 1\n"
       "**ERROR** Expecting <expr>:\nvar r = sqrt(2\n       ^~~\n",
       ""},
      // comments
      {"# note\nvar a = 1", true, "-", "var a = [[1]]"},
      {"% note\nvar a = 1", true, "-", "var a = [[1]]"},
      {"// note\r\nvar a = 1", true, "-", "var a = [[1]]"},
      {"var a = 1 # last line\n", true, "-", "var a = [[1]]"},
      {"var a = 1 # last line", false, "-", ""},
      {"#\ttab\nvar a = 1", false, "-", ""},
      {"# caf\xc3\xa9\nvar a = 1", false, "-", ""},
      {"/* any\n\t\xc2\xb5 */ var a = 1", true, "-", "var a = [[1]]"},
      {"/* open var a = 1", false, "-", ""},
      {"var a = $x //\n * 2", true, "-", "var a = [[$x * 2]]"},
      // line ends
      {"var a = 1\r\nvar b = 2\r\nvar c = sin $x", false,
       "**ERROR** Expecting \"(\":\nvar c = sin $x\n            ^~~\n"
       "**ERROR** Expecting <expr>:\nvar c = sin $x\n       ^~~\n",
       ""},
      {"var a = 1\rvar b =", false, "**ERROR** Unexpected end of file. **ERROR** Expecting <expr> line 2\n", ""},
      {"var a = 1\n\n\tvar b = =", false, "**ERROR** Expecting <expr>:\n\tvar b = =\n        ^~~\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Parsed p = Parse(c.text);
    EXPECT_EQ(p.ok, c.ok);
    EXPECT_EQ(p.report, std::string(c.report) == "-" ? std::string() : std::string(c.report));
    // Failed programs have an empty tree text, since what is left of their tree is not fixed.
    if (*c.tree) {
      EXPECT_EQ(p.tree, c.tree);
    }
  }
}

// The handler's list of positions and the tags in the tree belong together: a tag is an index into
// that list, which is how a later stage can point at the source. A change in the order of
// recording would move the tags too.
TEST(VeskGrammar, RecordedPositions)
{
  // every primary expression and assignment records where it starts (after
  // blanks and comments); variables and assigned names carry the index
  const std::string text = "var a = 1\na = /*c*/ $b + sin($c)";
  std::string report;
  vesk::PErrorHandler eh(text.begin(), text.end(), &report);
  ast::statement_list list;
  ASSERT_TRUE(vesk::ParseProgram(text, eh, list));
  std::vector<size_t> offsets;
  // Iterators are turned into offsets from the start of text so that they can be compared with
  // plain numbers.
  for (auto it : *eh.iters)
    offsets.push_back(static_cast<size_t>(it - text.begin()));
  // 1; $b; $c; sin(...); the assignment
  EXPECT_EQ(offsets, (std::vector<size_t>{8, 20, 29, 25, 10}));
  const auto& assign = boost::get<ast::assignment>(list.back());
  // Entry 4 is offset 10, the "a" that starts the second line. The assignment is recorded last,
  // after everything on its right side, just as "$c" at 29 comes before the sin at 25 that
  // contains it.
  EXPECT_EQ(assign.lhs.tag, 4);
  // Two steps down, because the right side is a sum whose first operand is a product, and that
  // product starts with "$b". Its tag 1 leads to offset 20, behind the comment.
  const auto& b = boost::get<ast::variable>(boost::get<ast::expression>(assign.rhs.first).first);
  EXPECT_EQ(b.tag, 1);
  // A declaration is not recorded, so its name keeps -1, which must not be used as an index.
  EXPECT_EQ(boost::get<ast::variable_declaration>(list.front()).lhs.tag, -1);
}
