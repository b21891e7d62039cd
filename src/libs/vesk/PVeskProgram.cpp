/*
 * Checks a parsed program and then computes it, both by walking the syntax tree through overloads
 * of operator() that boost::apply_visitor selects by node type. The checker has to run first,
 * since it builds the variable table the evaluator copies, and values for predefined variables
 * must be in that table before the copy is made. Table order matters to both, because position
 * references are indexes into it. The evaluator does not stop on a length mismatch: it records the
 * first one in fFailure and goes on with empty vectors, so callers must ask Failed() before they
 * use results.
 */
#include "PVeskProgram.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

namespace vesk
{
namespace prog
{

namespace
{

std::string StripDollar(const std::string& text)
{
  return !text.empty() && text[0] == '$' ? text.substr(1) : text;
}

// True when text (without its "$") is a position reference: empty or
// digits only. pos is its number, SIZE_MAX when it does not fit.
bool PositionOf(const std::string& text, size_t& pos)
{
  const std::string rest = StripDollar(text);
  if (!std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  // With no digits pos stays 0, so "$" means the same as "$0".
  pos = 0;
  for (char c : rest) {
    const size_t digit = static_cast<size_t>(c - '0');
    // Tests that pos * 10 + digit fits before computing it. With a largest value of 65535, pos
    // 6553 may still take the digit 5 but not 6, because (65535 - 6) / 10 is 6552. The saturated
    // result then fails the range test of the callers.
    if (pos > (std::numeric_limits<size_t>::max() - digit) / 10) {
      pos = std::numeric_limits<size_t>::max();
      return true;
    }
    pos = pos * 10 + digit;
  }
  return true;
}

} // namespace

bool ErrorBase(const std::string& name, std::string& base)
{
  // The mark may stand anywhere in the name, so yErr and yErr2 both have the base y. Without it
  // base is left unchanged.
  const size_t at = name.find("Err");
  if (at == std::string::npos)
    return false;
  base = name.substr(0, at);
  return true;
}

void PVarHandler::SetValue(double v, unsigned int idx)
{
  // This overload never grows the vector, so the one taking a whole vector has to set the length
  // first.
  if (idx < fValue.size())
    fValue[idx] = v;
  else
    std::cerr << "**ERROR** SetValue: idx=" << idx << " is out-of-range." << std::endl;
}

void PVarHandler::SetError(double e, unsigned int idx)
{
  if (idx < fError.size())
    fError[idx] = e;
  else
    std::cerr << "**ERROR** SetError: idx=" << idx << " is out-of-range." << std::endl;
}

// ---------------------------------------------------------------- checker

PProgram::PProgram(const PErrorHandler& errorHandler)
{
  // Semantic reports point at the first recorded position, or at the start
  // of the text when the parse recorded none.
  fError = [errorHandler](int idx, const std::string& what) {
    // The function holds its own copy of the handler, but the positions point into the program
    // text, which must stay alive and unchanged as long as this checker can report.
    const auto& iters = *errorHandler.iters;
    const PIterator pos =
        idx >= 0 && static_cast<size_t>(idx) < iters.size() ? iters[static_cast<size_t>(idx)] : errorHandler.first;
    errorHandler("**ERROR** ", what, pos);
  };
}

void PProgram::add_var(const std::string& name)
{
  // The key is the size before insertion, which keeps the positions dense and equal to the indexes
  // in fVars. Both containers must grow together, because PProgEval resolves positions through its
  // copy of fVars alone. Duplicates are not tested here.
  fPositions[static_cast<int>(fPositions.size())] = name;
  fVars.emplace_back(name);
}

bool PProgram::find_var(const std::string& name) const
{
  unsigned int idx = 0;
  return find_var(name, idx);
}

bool PProgram::find_var(const std::string& name, unsigned int& idx) const
{
  // Only the searched name loses its "$", so names must enter the table without one. idx is left
  // unchanged when nothing is found.
  const std::string n = StripDollar(name);
  for (size_t i = 0; i < fVars.size(); ++i) {
    if (fVars[i].GetName() == n) {
      idx = static_cast<unsigned int>(i);
      return true;
    }
  }
  return false;
}

std::string PProgram::pos_to_var(const std::string& text, bool& ok) const
{
  ok = true;
  size_t pos = 0;
  if (!PositionOf(text, pos))
    return StripDollar(text);
  // The table holds only what has been declared so far: while the second variable is being
  // declared, $0 is valid and $1 is not. The size test also comes before the cast to int, which a
  // saturated position would not survive.
  if (pos < fPositions.size())
    return fPositions.at(static_cast<int>(pos));
  ok = false;
  return {};
}

void PProgram::add_predef_var_values(const std::string& name, const std::vector<double>& values,
                                     const std::vector<double>& errors)
{
  unsigned int idx = 0;
  if (!find_var(name, idx)) {
    std::cerr << "**ERROR** couldn't find pre-def variable : " << name << std::endl;
    return;
  }
  fVars[idx].SetValue(values);
  fVars[idx].SetError(errors);
}

bool PProgram::CheckErrorBase(const std::string& name) const
{
  std::string base;
  if (!ErrorBase(name, base) || find_var(base))
    return true;
  // Callers have already handled the name itself, so this reports only the missing base.
  fError(0, "Undeclared variable: " + base);
  return false;
}

bool PProgram::operator()(const ast::variable& x) const
{
  bool ok = true;
  const std::string name = pos_to_var(x.name, ok);
  if (!ok) {
    fError(0, "Position variable out-of-range: " + x.name);
    return false;
  }
  if (!find_var(name)) {
    fError(0, "Undeclared variable: " + name);
    return false;
  }
  // Reading $yErr therefore needs two entries in the table: yErr, tested above, and its base y.
  return CheckErrorBase(name);
}

bool PProgram::operator()(const ast::function& x) const
{
  // The bound makes fun_sqrt the highest accepted id, so a function numbered above it is refused
  // until this line is changed.
  if (x.func_id > ast::fun_sqrt)
    return false;
  if (!(*this)(x.arg)) {
    std::cout << "**SEM ERROR** in function: arg is missing or has an error." << std::endl;
    return false;
  }
  return true;
}

bool PProgram::operator()(const ast::power& x) const
{
  bool ok = true;
  // The exponent is checked even when the base has failed, so one pass can report errors in both
  // arguments.
  if (!(*this)(x.base)) {
    std::cout << "**SEM ERROR** in power: base argument is missing or has an error." << std::endl;
    ok = false;
  }
  if (!(*this)(x.pow)) {
    std::cout << "**SEM ERROR** in power: power argument is missing or has an error." << std::endl;
    ok = false;
  }
  return ok;
}

bool PProgram::operator()(const ast::unary& x) const
{
  if (!boost::apply_visitor(*this, x.operand_))
    return false;
  return x.operator_ == ast::op_positive || x.operator_ == ast::op_negative;
}

bool PProgram::operator()(const ast::operation& x) const
{
  if (!boost::apply_visitor(*this, x.operand_))
    return false;
  return x.operator_ <= ast::op_negative;
}

bool PProgram::operator()(const ast::expression& x) const
{
  if (!boost::apply_visitor(*this, x.first))
    return false;
  for (const auto& op : x.rest)
    if (!(*this)(op))
      return false;
  return true;
}

bool PProgram::operator()(const ast::variable_declaration& x)
{
  if (find_var(x.lhs.name)) {
    fError(0, "Duplicate variable: " + x.lhs.name);
    return false;
  }
  if (x.rhs) {
    // the right side cannot use the variable it declares
    if (!(*this)(*x.rhs)) {
      std::cout << "**SEM ERROR** rhs of var decl, name: " << x.lhs.name << ", failed" << std::endl;
      return false;
    }
    // A declaration with a value writes to the base, so var yErr = 1 needs y declared before it,
    // while a bare var yErr does not.
    if (!CheckErrorBase(x.lhs.name))
      return false;
  }
  // Adding the name last means that a refused declaration leaves the table as it was.
  add_var(x.lhs.name);
  return true;
}

bool PProgram::operator()(const ast::assignment& x)
{
  if (!find_var(x.lhs.name)) {
    fError(0, "Undeclared variable: " + x.lhs.name);
    return false;
  }
  if (!(*this)(x.rhs)) {
    std::cout << "**SEM ERROR** in var assignment of var: " << x.lhs.name << std::endl;
    std::cout << "              rhs is missing or has an error." << std::endl;
    return false;
  }
  return CheckErrorBase(x.lhs.name);
}

bool PProgram::operator()(const ast::statement& x)
{
  return boost::apply_visitor(*this, x);
}

bool PProgram::operator()(const ast::statement_list& x)
{
  // Checking ends at the first bad statement, since later ones may depend on a variable it failed
  // to declare. Earlier declarations stay in the table.
  for (const auto& s : x)
    if (!(*this)(s))
      return false;
  return true;
}

// -------------------------------------------------------------- evaluator

PProgEval::PProgEval(const std::vector<PVarHandler>& vars) : fVars(vars) {}

size_t PProgEval::RunCount() const
{
  // The first variable sets the number of runs, and constants are expanded to that length: with
  // three values and three errors there, the constant 2 becomes {2, 2, 2}. If its two lengths
  // differ, constants are empty.
  if (fVars.empty())
    return 0;
  const auto& v = fVars.front();
  return v.GetValue().size() == v.GetError().size() ? v.GetValue().size() : 0;
}

PVarHandler* PProgEval::Find(const std::string& name)
{
  // The returned pointer stays valid because fVars does not change size after construction.
  for (auto& v : fVars)
    if (v.GetName() == name)
      return &v;
  return nullptr;
}

std::string PProgEval::Resolve(const std::string& text) const
{
  size_t pos = 0;
  if (!PositionOf(text, pos))
    return StripDollar(text);
  // A position gives a name and not data, so one that leads to yErr still reads the errors of y.
  // An empty result matches no declared variable.
  return pos < fVars.size() ? fVars[pos].GetName() : std::string();
}

void PProgEval::Store(const std::string& name, const std::vector<double>& value)
{
  std::string base;
  // An error name is redirected to its base: assigning to yErr fills fError of y, and the entry
  // called yErr receives no data. A name that is not in the table is dropped without a report.
  if (ErrorBase(name, base)) {
    if (PVarHandler* v = Find(base))
      v->SetError(value);
  } else if (PVarHandler* v = Find(name)) {
    v->SetValue(value);
  }
}

bool PProgEval::SameLength(const std::vector<double>& a, const std::vector<double>& b, const char* what)
{
  if (a.size() == b.size())
    return true;
  // The first reason is kept because its empty result tends to cause further mismatches. With
  // three runs, a bare var a followed by b = $a + 1 compares lengths 0 and 3.
  if (fFailure.empty())
    fFailure = "**ERROR** the operands of '" + std::string(what) + "' differ in length (" + std::to_string(a.size()) +
               " and " + std::to_string(b.size()) + "): is a variable used before a value was assigned to it?";
  return false;
}

std::vector<double> PProgEval::operator()(const ast::nil&)
{
  return std::vector<double>(RunCount(), 0.0);
}

std::vector<double> PProgEval::operator()(double x)
{
  return std::vector<double>(RunCount(), x);
}

std::vector<double> PProgEval::operator()(const ast::variable& x)
{
  const std::string name = Resolve(x.name);
  std::string base;
  if (ErrorBase(name, base)) {
    const PVarHandler* v = Find(base);
    return v ? v->GetError() : std::vector<double>();
  }
  const PVarHandler* v = Find(name);
  return v ? v->GetValue() : std::vector<double>();
}

std::vector<double> PProgEval::operator()(const ast::function& x)
{
  std::vector<double> v = (*this)(x.arg);
  if (v.empty())
    return v;
  // The pointer type selects the double overload of functions such as std::sin, which a generic
  // parameter could not do.
  auto each = [&v](double (*f)(double)) {
    for (double& e : v)
      e = f(e);
  };
  switch (x.func_id) {
  // The maximum is taken over all runs and written to each of them, so {1, 3, 2} becomes {3, 3,
  // 3}. If every element is NaN the result is minus infinity.
  case ast::fun_max: { // an element is taken only when it is greater (NaN never)
    double m = -std::numeric_limits<double>::infinity();
    for (double e : v)
      if (e > m)
        m = e;
    std::fill(v.begin(), v.end(), m);
    break;
  }
  case ast::fun_min: {
    double m = std::numeric_limits<double>::infinity();
    for (double e : v)
      if (e < m)
        m = e;
    std::fill(v.begin(), v.end(), m);
    break;
  }
  case ast::fun_abs:
    each(std::fabs);
    break;
  case ast::fun_sin:
    each(std::sin);
    break;
  case ast::fun_cos:
    each(std::cos);
    break;
  case ast::fun_tan:
    each(std::tan);
    break;
  case ast::fun_sinh:
    each(std::sinh);
    break;
  case ast::fun_cosh:
    each(std::cosh);
    break;
  case ast::fun_tanh:
    each(std::tanh);
    break;
  case ast::fun_asin:
    each(std::asin);
    break;
  case ast::fun_acos:
    each(std::acos);
    break;
  case ast::fun_atan:
    each(std::atan);
    break;
  case ast::fun_exp:
    each(std::exp);
    break;
  case ast::fun_log:
    // The language's log has base 10, so log(100) is 2; the natural logarithm is ln.
    each(std::log10);
    break;
  case ast::fun_ln:
    each(std::log);
    break;
  case ast::fun_sqrt:
    each(std::sqrt);
    break;
  }
  return v;
}

std::vector<double> PProgEval::operator()(const ast::power& x)
{
  std::vector<double> base = (*this)(x.base);
  const std::vector<double> exponent = (*this)(x.pow);
  if (!SameLength(base, exponent, "pow"))
    return {};
  for (size_t i = 0; i < base.size(); ++i)
    base[i] = std::pow(base[i], exponent[i]);
  return base;
}

std::vector<double> PProgEval::operator()(const ast::unary& x)
{
  std::vector<double> v = boost::apply_visitor(*this, x.operand_);
  if (x.operator_ == ast::op_negative)
    for (double& e : v)
      e = -e;
  return v;
}

std::vector<double> PProgEval::operator()(const ast::operation& x, std::vector<double> lhs)
{
  const std::vector<double> rhs = boost::apply_visitor(*this, x.operand_);
  static const char* const kText[] = {"+", "-", "*", "/"};
  // This test must precede the use of kText, which is indexed by the operator and so needs plus,
  // minus, times and divide to be 0 to 3 in that order.
  if (x.operator_ > ast::op_divide)
    return lhs;
  if (!SameLength(lhs, rhs, kText[x.operator_]))
    return {};
  for (size_t i = 0; i < lhs.size(); ++i) {
    switch (x.operator_) {
    case ast::op_plus:
      lhs[i] += rhs[i];
      break;
    case ast::op_minus:
      lhs[i] -= rhs[i];
      break;
    case ast::op_times:
      lhs[i] *= rhs[i];
      break;
    default: // a zero divisor gives an infinity or NaN in that element only
      lhs[i] /= rhs[i];
      break;
    }
  }
  return lhs;
}

std::vector<double> PProgEval::operator()(const ast::expression& x)
{
  std::vector<double> v = boost::apply_visitor(*this, x.first);
  // Folding from the left gives 8 / 4 / 2 the value 1. Each step takes over the vector of the
  // previous one, which avoids a copy.
  for (const auto& op : x.rest)
    v = (*this)(op, std::move(v));
  return v;
}

std::vector<double> PProgEval::operator()(const ast::variable_declaration& x)
{
  // Without a right side the variable keeps its present vectors, which are empty unless they were
  // filled beforehand.
  if (x.rhs)
    Store(x.lhs.name, (*this)(*x.rhs));
  return {};
}

std::vector<double> PProgEval::operator()(const ast::assignment& x)
{
  // The right side is complete before anything is stored, so x = $x + 1 reads the old values of x.
  Store(x.lhs.name, (*this)(x.rhs));
  return {};
}

std::vector<double> PProgEval::operator()(const ast::statement& x)
{
  return boost::apply_visitor(*this, x);
}

std::vector<double> PProgEval::operator()(const ast::statement_list& x)
{
  for (const auto& s : x)
    (*this)(s);
  return {};
}

PVarHandler PProgEval::getVar(const std::string& name, bool& ok) const
{
  // The caller gets a copy. Computed errors are found by asking for the base name and reading
  // GetError(), since Store does not fill the error variable's own entry.
  for (const auto& v : fVars) {
    if (v.GetName() == name) {
      ok = true;
      return v;
    }
  }
  ok = false;
  return PVarHandler();
}

void PProgEval::print_result() const
{
  // Error variables are left out because their numbers are printed next to the values of their
  // base.
  for (const auto& v : fVars) {
    if (v.GetName().find("Err") != std::string::npos)
      continue;
    std::cout << "+++++" << std::endl << "var Name: " << v.GetName() << std::endl;
    for (size_t k = 0; k < v.GetValue().size(); ++k) {
      std::cout << "  " << k << ": " << v.GetValue()[k];
      if (k < v.GetError().size())
        std::cout << " +- " << v.GetError()[k];
      std::cout << std::endl;
    }
  }
  std::cout << "+++++" << std::endl;
}

} // namespace prog
} // namespace vesk
