// Checking and evaluation of a parsed program of the variable language.
//
// PProgram walks the statements, builds the table of declared variables,
// resolves position references ($, $0, $1, ...) and reports undeclared,
// duplicate and out-of-range variables through the parse's error reporter.
// PProgEval runs the statements on a copy of that table, every variable a
// vector with one element per run.
//
// Names: a name containing "Err" denotes the errors of its base variable
// (the part before the first "Err"); "$" with nothing or digits only after
// it refers to a position of the variable table.
#ifndef PVESKPROGRAM_H
#define PVESKPROGRAM_H

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "PVeskAst.h"
#include "PVeskErrorHandler.h"

namespace vesk
{
namespace prog
{

// The base variable of an error variable: the name before its first "Err";
// false when the name holds no "Err".
bool ErrorBase(const std::string& name, std::string& base);

class PVarHandler
{
public:
  explicit PVarHandler(const std::string& name = std::string()) : fName(name) {}

  const std::string& GetName() const { return fName; }
  const std::vector<double>& GetValue() const { return fValue; }
  const std::vector<double>& GetError() const { return fError; }
  void SetValue(const std::vector<double>& v) { fValue = v; }
  void SetError(const std::vector<double>& e) { fError = e; }
  // One element; an index outside the vector is reported and changes nothing.
  void SetValue(double v, unsigned int idx);
  void SetError(double e, unsigned int idx);

private:
  std::string fName;
  std::vector<double> fValue, fError;
};

class PProgram
{
public:
  using result_type = bool;

  explicit PProgram(const PErrorHandler& errorHandler);

  bool operator()(const ast::nil&) const { return false; }
  bool operator()(double) const { return true; }
  bool operator()(const ast::variable& x) const;
  bool operator()(const ast::function& x) const;
  bool operator()(const ast::power& x) const;
  bool operator()(const ast::unary& x) const;
  bool operator()(const ast::operation& x) const;
  bool operator()(const ast::expression& x) const;
  bool operator()(const ast::variable_declaration& x);
  bool operator()(const ast::assignment& x);
  bool operator()(const ast::statement& x);
  bool operator()(const ast::statement_list& x);

  void add_var(const std::string& name);
  bool find_var(const std::string& name) const;
  bool find_var(const std::string& name, unsigned int& idx) const;
  // The name a variable text of an expression stands for; ok false for a
  // position out of range.
  std::string pos_to_var(const std::string& text, bool& ok) const;
  void add_predef_var_values(const std::string& name, const std::vector<double>& values,
                             const std::vector<double>& errors);

  const std::vector<PVarHandler>& GetVars() const { return fVars; }

private:
  // A write to (or read of) an error variable needs its base variable.
  bool CheckErrorBase(const std::string& name) const;

  std::vector<PVarHandler> fVars;
  std::map<int, std::string> fPositions;
  std::function<void(int, const std::string&)> fError;
};

class PProgEval
{
public:
  using result_type = std::vector<double>;

  explicit PProgEval(const std::vector<PVarHandler>& vars);

  std::vector<double> operator()(const ast::nil&);
  std::vector<double> operator()(double x);
  std::vector<double> operator()(const ast::variable& x);
  std::vector<double> operator()(const ast::function& x);
  std::vector<double> operator()(const ast::power& x);
  std::vector<double> operator()(const ast::unary& x);
  std::vector<double> operator()(const ast::operation& x, std::vector<double> lhs);
  std::vector<double> operator()(const ast::expression& x);
  std::vector<double> operator()(const ast::variable_declaration& x);
  std::vector<double> operator()(const ast::assignment& x);
  std::vector<double> operator()(const ast::statement& x);
  std::vector<double> operator()(const ast::statement_list& x);

  PVarHandler getVar(const std::string& name, bool& ok) const;
  // Diagnostic dump of all variables to standard output.
  void print_result() const;

  // Evaluation fails on operands of different lengths; the reason is kept.
  bool Failed() const { return !fFailure.empty(); }
  const std::string& Failure() const { return fFailure; }

private:
  size_t RunCount() const;
  PVarHandler* Find(const std::string& name);
  std::string Resolve(const std::string& text) const;
  void Store(const std::string& name, const std::vector<double>& value);
  bool SameLength(const std::vector<double>& a, const std::vector<double>& b, const char* what);

  std::vector<PVarHandler> fVars;
  std::string fFailure;
};

} // namespace prog
} // namespace vesk

#endif
