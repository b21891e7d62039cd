// The grammars in one translation unit (Spirit templates compile slowly).
#include "PVeskGrammar.h"

#include <boost/phoenix/function.hpp>

#include <cstddef>
#include <string>

#include "PVeskParse.h"

namespace vesk
{
namespace parser
{

namespace ascii = boost::spirit::ascii;
namespace standard = boost::spirit::standard;
using ascii::alnum;
using ascii::alpha;
using qi::_1;
using qi::_3;
using qi::_4;
using qi::_val;
using qi::double_;
using qi::eol;
using qi::fail;
using qi::lexeme;
using qi::lit;
using qi::on_error;
using qi::on_success;
using qi::raw;

// The skipper runs between tokens, except inside lexeme. A block comment ends at the first closing
// mark after its opening, so block comments do not nest.
PSkipper::PSkipper() : PSkipper::base_type(start)
{
  start = ascii::space                                                             // one white-space character
          | (lit("/*") >> *(standard::char_ - lit("*/")) >> lit("*/"))             // block comment
          | ((lit('%') | lit('#') | lit("//")) >> *ascii::char_(' ', '~') >> eol); // line comment
}

PExpression::PExpression(PErrorHandler& errorHandler) : PExpression::base_type(expr, "expr")
{
  additive_op.add("+", ast::op_plus)("-", ast::op_minus);
  multiplicative_op.add("*", ast::op_times)("/", ast::op_divide);
  unary_op.add("+", ast::op_positive)("-", ast::op_negative);
  // Symbol tables take the longest match, so sinh(1) is read as fun_sinh and not as fun_sin
  // followed by a stray h.
  fun_id.add("max", ast::fun_max)("min", ast::fun_min)("abs", ast::fun_abs)("sin", ast::fun_sin)("cos", ast::fun_cos)(
      "tan", ast::fun_tan)("sinh", ast::fun_sinh)("cosh", ast::fun_cosh)("tanh", ast::fun_tanh)("asin", ast::fun_asin)(
      "acos", ast::fun_acos)("atan", ast::fun_atan)("exp", ast::fun_exp)("log", ast::fun_log)("ln", ast::fun_ln)(
      "sqrt", ast::fun_sqrt);

  expr = additive_expr.alias();
  // Each level yields a first operand and a list of operator-operand pairs, with the tighter
  // operators one level deeper: 1 - 2 * 3 becomes 1 followed by the pair of minus and 2 * 3.
  additive_expr = multiplicative_expr >> *(additive_op > multiplicative_expr);
  multiplicative_expr = unary_expr >> *(multiplicative_op > unary_expr);
  // double_ takes a leading sign itself, so -2 is a plain number, while -$x fails as a primary and
  // is matched through unary_op.
  unary_expr = primary_expr | (unary_op > primary_expr);
  primary_expr = double_ | identifier | function_call | power_call | (lit('(') > expr > lit(')'));
  function_call = fun_id > lit('(') > expr > lit(')');
  // The name and its parenthesis are one literal, so no blank may stand between them, unlike in
  // sin (1).
  power_call = lit("pow(") > expr > lit(',') > expr > lit(')');
  // raw hands over the matched source text, so the name keeps its "$", and lexeme keeps the
  // skipper from allowing blanks inside it.
  identifier = raw[lexeme[lit('$') >> *(alnum | lit('_'))]];

  expr.name("expr");
  additive_expr.name("additive_expr");
  multiplicative_expr.name("multiplicative_expr");
  unary_expr.name("unary_expr");
  primary_expr.name("primary_expr");
  function_call.name("function_call");
  power_call.name("power_call");
  identifier.name("identifier");

  boost::phoenix::function<PErrorHandler> report(errorHandler);
  boost::phoenix::function<PAnnotation> annotate(PAnnotation(errorHandler.iters));
  // _4 describes the element that was expected, using the rule names set above, and _3 is the
  // place where it was missing.
  on_error<fail>(expr, report(std::string("**ERROR** Expecting "), _4, _3));
  on_success(primary_expr, annotate(_val, _1));
}

PStatement::PStatement(PErrorHandler& errorHandler) : PStatement::base_type(statement_list), expr(errorHandler)
{
  statement_list = +(variable_declaration | assignment);
  identifier = raw[lexeme[(alpha | lit('_')) >> *(alnum | lit('_'))]];
  // The look-ahead keeps var a whole word: variable = 1 fails here without an error and is then
  // tried as an assignment.
  variable_declaration = lexeme[lit("var") >> !(alnum | lit('_'))] > identifier > -(lit('=') > expr);
  assignment = identifier > lit('=') > expr;

  statement_list.name("statement_list");
  identifier.name("identifier");
  variable_declaration.name("variable_declaration");
  assignment.name("assignment");

  boost::phoenix::function<PErrorHandler> report(errorHandler);
  boost::phoenix::function<PAnnotation> annotate(PAnnotation(errorHandler.iters));
  on_error<fail>(statement_list, report(std::string("**ERROR** Expecting "), _4, _3));
  on_success(assignment, annotate(_val, _1));
}

} // namespace parser

namespace
{

// Position of the first parenthesis nested deeper than kMaxNesting outside
// comments, or text.end(). The grammar, the checker and the evaluator
// recurse once per level, so deeper programs would only exhaust the stack.
PIterator TooDeep(const std::string& text)
{
  int depth = 0;
  for (PIterator i = text.begin(); i != text.end(); ++i) {
    const char c = *i;
    if (c == '/' && i + 1 != text.end() && *(i + 1) == '*') {
      // The search starts behind both opening characters, so the star of the opening cannot also
      // close the comment.
      const size_t close = text.find("*/", static_cast<size_t>(i - text.begin()) + 2);
      if (close == std::string::npos)
        break;
      i = text.begin() + static_cast<std::ptrdiff_t>(close) + 1;
    } else if (c == '%' || c == '#' || (c == '/' && i + 1 != text.end() && *(i + 1) == '/')) {
      while (i + 1 != text.end() && *(i + 1) != '\n' && *(i + 1) != '\r')
        ++i;
    } else if (c == '(') {
      // With a limit of 256, the 257th open parenthesis is the one returned.
      if (++depth > kMaxNesting)
        return i;
    } else if (c == ')' && depth > 0) {
      // A stray closing parenthesis leaves depth at 0; a negative depth would let later nesting
      // exceed the limit.
      --depth;
    }
  }
  return text.end();
}

} // namespace

bool ParseProgram(const std::string& text, PErrorHandler& errorHandler, ast::statement_list& list)
{
  const PIterator deep = TooDeep(text);
  if (deep != text.end()) {
    errorHandler("**ERROR** Parentheses nested deeper than " + std::to_string(kMaxNesting) + " levels", std::string(),
                 deep);
    return false;
  }
  const parser::PStatement grammar(errorHandler);
  const parser::PSkipper skipper;
  PIterator iter = text.begin();
  const PIterator end = text.end();
  const bool matched = boost::spirit::qi::phrase_parse(iter, end, grammar, skipper, list);
  // A match can stop early, as at a stray closing parenthesis after a complete statement, so the
  // end is tested too. On failure list may already hold statements.
  return matched && iter == end;
}

} // namespace vesk
