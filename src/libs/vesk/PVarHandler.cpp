/*
 * Takes a collection and a program text through declaring the parameters, parsing, checking,
 * attaching the run data and evaluating, all in the constructor. The order matters: the
 * declarations enter fAst before the parser gets it, and data is attached only after the checker
 * accepted the tree. Each early return on an error leaves fIsValid false, which makes getValues
 * and getErrors return empty vectors. The parameter accessors take count and names from the first
 * run and read the other runs by position.
 */
#include "PVarHandler.h"

#include <cmath>
#include <iostream>

#include "PVeskErrorHandler.h"
#include "PVeskParse.h"

PVarHandler::PVarHandler(std::shared_ptr<const PveskCollection> coll, const std::string& parseStr,
                         const std::string& varName)
    : fColl(std::move(coll)), fParseStr(parseStr), fVarName(varName)
{
  if (!fColl) {
    fReport = "**ERROR** no collection for the variable '" + varName + "'.\n";
    std::cerr << fReport;
    return;
  }
  injectPredefVariables();

  vesk::PErrorHandler errorHandler(fParseStr.begin(), fParseStr.end(), &fReport);
  if (!vesk::ParseProgram(fParseStr, errorHandler, fAst)) {
    std::cerr << "**ERROR** parsing failed..." << std::endl;
    return;
  }
  vesk::prog::PProgram checker(errorHandler);
  if (!checker(fAst))
    return;
  for (int i = 0; i < NoOfParams(); ++i)
    checker.add_predef_var_values(getVarName(i), getData(i), getDataErr(i));
  // A mere test ends here without evaluating, so the handler is valid while fVar keeps its default
  // state.
  if (fVarName.empty()) {
    fIsValid = true;
    return;
  }

  vesk::prog::PProgEval eval(checker.GetVars());
  eval(fAst);
  if (eval.Failed()) {
    std::cerr << "**ERROR** evalution failed..." << std::endl << eval.Failure() << std::endl;
    fReport += eval.Failure() + "\n";
    return;
  }
  bool ok = false;
  fVar = eval.getVar(fVarName, ok);
  if (!ok) {
    std::cerr << "**ERROR** evalution failed..." << std::endl;
    fReport += "**ERROR** variable '" + fVarName + "' is not defined by the program.\n";
    return;
  }
  fIsValid = true;
}

std::vector<double> PVarHandler::getValues() const
{
  return fIsValid ? fVar.GetValue() : std::vector<double>();
}

std::vector<double> PVarHandler::getErrors() const
{
  return fIsValid ? fVar.GetError() : std::vector<double>();
}

int PVarHandler::NoOfParams() const
{
  // Zero without a collection, so the index checks of the accessors also cover the null pointer.
  return fColl ? fColl->GetRun(0).GetNoOfParam() : 0;
}

std::vector<double> PVarHandler::getData(int idx) const
{
  std::vector<double> data;
  if (idx < 0 || idx >= NoOfParams())
    return data;
  for (int r = 0; r < fColl->GetNoOfRuns(); ++r)
    data.push_back(fColl->GetRun(static_cast<unsigned int>(r)).GetParam(static_cast<unsigned int>(idx)).GetValue());
  return data;
}

std::vector<double> PVarHandler::getDataErr(int idx) const
{
  std::vector<double> err;
  if (idx < 0 || idx >= NoOfParams())
    return err;
  for (int r = 0; r < fColl->GetNoOfRuns(); ++r) {
    const PveskParam p = fColl->GetRun(static_cast<unsigned int>(r)).GetParam(static_cast<unsigned int>(idx));
    // Geometric mean of the two errors: 0.4 and -0.1 give sqrt(0.04) = 0.2. The absolute value
    // keeps the root real when the negative error carries its sign.
    err.push_back(std::sqrt(std::fabs(p.GetPosErr() * p.GetNegErr())));
  }
  return err;
}

std::string PVarHandler::getVarName(int idx) const
{
  if (idx < 0 || idx >= NoOfParams())
    return "??";
  return fColl->GetRun(0).GetParam(static_cast<unsigned int>(idx)).GetName().toLatin1().toStdString();
}

void PVarHandler::injectPredefVariables()
{
  // each parameter goes to the front, its error variable behind it, so the
  // last parameter ends up at position 0
  for (int i = 0; i < NoOfParams(); ++i) {
    // For the parameters a and b the list ends up as b, bErr, a, aErr.
    const std::string name = getVarName(i);
    vesk::ast::variable_declaration err;
    err.lhs.name = name + "Err";
    fAst.push_front(err);
    vesk::ast::variable_declaration value;
    value.lhs.name = name;
    fAst.push_front(value);
  }
}
