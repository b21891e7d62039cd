// Grammar of one FUNCTIONS definition, e.g. "FUN1 = PAR1 * COS(PAR2)".
// The text is upper-cased before it is parsed. The abstract syntax tree
// built by ast_parse carries the rule ids below; PFunction turns it into an
// evaluation tree and a canonical text.
#ifndef PFUNCTION_GRAMMAR_H
#define PFUNCTION_GRAMMAR_H

#include <boost/spirit/include/classic_ast.hpp>
#include <boost/spirit/include/classic_core.hpp>

using PFunctionIterator = const char*;
using PFunctionParseInfo = boost::spirit::classic::tree_parse_info<PFunctionIterator>;
using PFunctionTreeMatch = boost::spirit::classic::tree_match<PFunctionIterator>;
using PFunctionTreeIter = PFunctionTreeMatch::const_tree_iterator;

// Parses a definition by recursive descent: an assignment holds an expression of terms, a term
// holds factors, and a factor may lead back to an expression through parentheses or a function
// call. Each rule tags its tree nodes with one of the ids, so code that walks the tree switches on
// these numbers. A rule that matches a single node adds no level: a lone "PAR1" keeps parID
// although it passed through factor, term and expression.
struct PFunctionGrammar : public boost::spirit::classic::grammar<PFunctionGrammar> {
  // Ids start at 1 because Spirit takes 0 for a node not yet tagged by a rule.
  static const int numberID = 1;
  static const int piID = 2;
  static const int gammaMuID = 3;
  static const int fieldID = 4;
  static const int energyID = 5;
  static const int temperatureID = 6;
  static const int funHeadID = 7;
  static const int parID = 8;
  static const int mapRefID = 9;
  static const int functionID = 10;
  static const int powerID = 11;
  static const int factorID = 12;
  static const int termID = 13;
  static const int expressionID = 14;
  static const int definitionID = 15;

  template <typename ScannerT> struct definition {
    explicit definition(PFunctionGrammar const& /*self*/)
    {
      using namespace boost::spirit::classic;

      number = leaf_node_d[real_p];

      pi = leaf_node_d[str_p("PI")];
      gamma_mu = leaf_node_d[str_p("GAMMA_MU")];
      field = leaf_node_d[str_p("B")];
      energy = leaf_node_d[str_p("EN")];

      // lexeme_d stops blank skipping inside the token, so "T 1" is refused; leaf_node_d then
      // joins letter and digits into one node.
      temperature = leaf_node_d[lexeme_d[str_p("T") >> +digit_p]];

      fun_head = leaf_node_d[lexeme_d[str_p("FUN") >> +digit_p]];

      // The minus belongs to the token and must touch the name: "2 * -PAR1" parses, "2 * - PAR1"
      // does not. In "PAR1 -PAR2" the expression rule takes the minus as a subtraction.
      parameter = leaf_node_d[(lexeme_d[str_p("PAR") >> +digit_p]) | (lexeme_d[str_p("-PAR") >> +digit_p])];

      map = leaf_node_d[lexeme_d[str_p("MAP") >> +digit_p]];

      // The name becomes the root with children "(", argument, ")", so the argument is child 1.
      // Keeping "(" in the lexeme makes the order of alternatives harmless: for "COSH(" the COS
      // branch fails at the H and a later one matches. It also refuses "COS (".
      function = lexeme_d[root_node_d[str_p("COS")] >> ch_p('(')] >> expression >> ch_p(')') |
                 lexeme_d[root_node_d[str_p("SIN")] >> ch_p('(')] >> expression >> ch_p(')') |
                 lexeme_d[root_node_d[str_p("TAN")] >> ch_p('(')] >> expression >> ch_p(')') |
                 lexeme_d[root_node_d[str_p("COSH")] >> ch_p('(')] >> expression >> ch_p(')') |
                 lexeme_d[root_node_d[str_p("SINH")] >> ch_p('(')] >> expression >> ch_p(')') |
                 lexeme_d[root_node_d[str_p("TANH")] >> ch_p('(')] >> expression >> ch_p(')') |
                 lexeme_d[root_node_d[str_p("ACOS")] >> ch_p('(')] >> expression >> ch_p(')') |
                 lexeme_d[root_node_d[str_p("ASIN")] >> ch_p('(')] >> expression >> ch_p(')') |
                 lexeme_d[root_node_d[str_p("ATAN")] >> ch_p('(')] >> expression >> ch_p(')') |
                 lexeme_d[root_node_d[str_p("ACOSH")] >> ch_p('(')] >> expression >> ch_p(')') |
                 lexeme_d[root_node_d[str_p("ASINH")] >> ch_p('(')] >> expression >> ch_p(')') |
                 lexeme_d[root_node_d[str_p("ATANH")] >> ch_p('(')] >> expression >> ch_p(')') |
                 lexeme_d[root_node_d[str_p("LOG")] >> ch_p('(')] >> expression >> ch_p(')') |
                 lexeme_d[root_node_d[str_p("LN")] >> ch_p('(')] >> expression >> ch_p(')') |
                 lexeme_d[root_node_d[str_p("EXP")] >> ch_p('(')] >> expression >> ch_p(')') |
                 lexeme_d[root_node_d[str_p("SQRT")] >> ch_p('(')] >> expression >> ch_p(')');

      // The comma stays in the tree as well: base and exponent are children 1 and 3.
      power = lexeme_d[root_node_d[str_p("POW")] >> ch_p('(')] >> expression >> ch_p(',') >> expression >> ch_p(')');

      factor = number | pi | gamma_mu | field | energy | temperature | parameter | map | function | power |
               inner_node_d[ch_p('(') >> expression >> ch_p(')')];

      term = factor >> *((root_node_d[ch_p('*')] >> factor) | (root_node_d[ch_p('/')] >> factor));

      // Each operator becomes the root over everything read so far, which groups to the left: "8 -
      // 3 - 2" gives (8 - 3) - 2 = 3. Products bind tighter because they are complete terms by
      // then.
      expression = term >> *((root_node_d[ch_p('+')] >> term) | (root_node_d[ch_p('-')] >> term));

      // No root is chosen here, so the node has three children: head, "=" and expression.
      assignment = fun_head >> ch_p('=') >> expression;
    }

    template <int ID>
    using rule_t = boost::spirit::classic::rule<ScannerT, boost::spirit::classic::parser_context<>,
                                                boost::spirit::classic::parser_tag<ID>>;

    rule_t<numberID> number;
    rule_t<piID> pi;
    rule_t<gammaMuID> gamma_mu;
    rule_t<fieldID> field;
    rule_t<energyID> energy;
    rule_t<temperatureID> temperature;
    rule_t<funHeadID> fun_head;
    rule_t<parID> parameter;
    rule_t<mapRefID> map;
    rule_t<functionID> function;
    rule_t<powerID> power;
    rule_t<factorID> factor;
    rule_t<termID> term;
    rule_t<expressionID> expression;
    rule_t<definitionID> assignment;

    // End of input is not demanded, so trailing text still gives a match; only the full flag of
    // the parse result tells.
    rule_t<definitionID> const& start() const { return assignment; }
  };
};

#endif
