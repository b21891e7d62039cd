// Syntax tree of the plotter's variable language. Nodes are plain values
// that own their children; the recursive kinds sit behind recursive_wrapper
// inside the operand variant.
#ifndef PVESKAST_H
#define PVESKAST_H

#include <boost/fusion/include/adapt_struct.hpp>
#include <boost/optional.hpp>
#include <boost/variant/recursive_variant.hpp>

#include <list>
#include <string>

namespace vesk
{
namespace ast
{

struct nil {
};

// A variable: in expressions the whole matched text with its "$", on the
// left side of a statement the bare name. tag: index of its recorded
// source position, -1 when none was recorded.
struct variable {
  variable(const std::string& n = std::string()) : name(n) {}
  int tag = -1;
  std::string name;
};

struct unary;
struct expression;
struct function;
struct power;

using operand =
    boost::variant<nil, double, variable, boost::recursive_wrapper<function>, boost::recursive_wrapper<power>,
                   boost::recursive_wrapper<unary>, boost::recursive_wrapper<expression>>;

enum optoken { op_plus, op_minus, op_times, op_divide, op_positive, op_negative };

enum funid {
  fun_max,
  fun_min,
  fun_abs,
  fun_sin,
  fun_cos,
  fun_tan,
  fun_sinh,
  fun_cosh,
  fun_tanh,
  fun_asin,
  fun_acos,
  fun_atan,
  fun_exp,
  fun_log,
  fun_ln,
  fun_sqrt
};

struct unary {
  optoken operator_;
  operand operand_;
};

struct operation {
  optoken operator_;
  operand operand_;
};

// first, then the operations applied from left to right
struct expression {
  operand first;
  std::list<operation> rest;
};

struct function {
  funid func_id;
  expression arg;
};

// pow(base, exponent)
struct power {
  expression base;
  expression pow;
};

struct assignment {
  variable lhs;
  expression rhs;
};

struct variable_declaration {
  variable lhs;
  boost::optional<expression> rhs;
};

using statement = boost::variant<variable_declaration, assignment>;
using statement_list = std::list<statement>;

} // namespace ast
} // namespace vesk

BOOST_FUSION_ADAPT_STRUCT(vesk::ast::unary, (vesk::ast::optoken, operator_)(vesk::ast::operand, operand_))
BOOST_FUSION_ADAPT_STRUCT(vesk::ast::operation, (vesk::ast::optoken, operator_)(vesk::ast::operand, operand_))
BOOST_FUSION_ADAPT_STRUCT(vesk::ast::expression, (vesk::ast::operand, first)(std::list<vesk::ast::operation>, rest))
BOOST_FUSION_ADAPT_STRUCT(vesk::ast::function, (vesk::ast::funid, func_id)(vesk::ast::expression, arg))
BOOST_FUSION_ADAPT_STRUCT(vesk::ast::power, (vesk::ast::expression, base)(vesk::ast::expression, pow))
BOOST_FUSION_ADAPT_STRUCT(vesk::ast::assignment, (vesk::ast::variable, lhs)(vesk::ast::expression, rhs))
BOOST_FUSION_ADAPT_STRUCT(vesk::ast::variable_declaration,
                          (vesk::ast::variable, lhs)(boost::optional<vesk::ast::expression>, rhs))

#endif
