// The grammars of the variable language on Boost Spirit Qi: the skipper
// (white space, block comments, line comments), the expression grammar and
// the statement grammar. The rules are written as the language defines
// them; expectation points (a > b) make a failure after a matched first
// element an error, reported by PErrorHandler from the rules expr and
// statement_list.
#ifndef PVESKGRAMMAR_H
#define PVESKGRAMMAR_H

#include <boost/spirit/include/qi.hpp>

#include "PVeskAst.h"
#include "PVeskErrorHandler.h"

namespace vesk
{
namespace parser
{

namespace qi = boost::spirit::qi;

struct PSkipper : qi::grammar<PIterator> {
  PSkipper();
  qi::rule<PIterator> start;
};

struct PExpression : qi::grammar<PIterator, ast::expression(), PSkipper> {
  explicit PExpression(PErrorHandler& errorHandler);

  qi::rule<PIterator, ast::expression(), PSkipper> expr, additive_expr, multiplicative_expr;
  qi::rule<PIterator, ast::operand(), PSkipper> unary_expr, primary_expr;
  qi::rule<PIterator, ast::function(), PSkipper> function_call;
  qi::rule<PIterator, ast::power(), PSkipper> power_call;
  qi::rule<PIterator, std::string(), PSkipper> identifier;
  qi::symbols<char, ast::optoken> additive_op, multiplicative_op, unary_op;
  qi::symbols<char, ast::funid> fun_id;
};

struct PStatement : qi::grammar<PIterator, ast::statement_list(), PSkipper> {
  explicit PStatement(PErrorHandler& errorHandler);

  PExpression expr;
  qi::rule<PIterator, ast::statement_list(), PSkipper> statement_list;
  qi::rule<PIterator, ast::variable_declaration(), PSkipper> variable_declaration;
  qi::rule<PIterator, ast::assignment(), PSkipper> assignment;
  qi::rule<PIterator, std::string(), PSkipper> identifier;
};

} // namespace parser
} // namespace vesk

#endif
