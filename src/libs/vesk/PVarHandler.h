// One variable of the variable language on one collection: the collection's
// parameters become predefined variables (last parameter first, each
// followed by its error variable), the program is parsed, checked and
// evaluated in the constructor, and the requested variable's values and
// errors (one element per run) are kept.
//
// The handler shares ownership of its collection, so the collection stays
// alive as long as a handler was built on it, whatever the store does.
#ifndef PVARHANDLER_H
#define PVARHANDLER_H

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "PVeskAst.h"
#include "PVeskProgram.h"
#include "PveskCollection.h"

class PVarHandler
{
public:
  PVarHandler() = default;
  // varName empty: the program is only tested.
  PVarHandler(std::shared_ptr<const PveskCollection> coll, const std::string& parseStr,
              const std::string& varName = std::string());

  bool isValid() const { return fIsValid; }
  // Empty when the handler is not valid.
  std::vector<double> getValues() const;
  std::vector<double> getErrors() const;

  std::shared_ptr<const PveskCollection> getCollection() const { return fColl; }
  QString getCollName() const { return fColl ? fColl->GetName() : QString(); }
  const std::string& getVariableName() const { return fVarName; }
  const std::string& getProgram() const { return fParseStr; }
  // The reports of the parse and check (the text appended to the error
  // log) and the reason of a failed evaluation.
  const std::string& getReport() const { return fReport; }

  // Values and errors (sqrt(|pos * neg|)) of parameter idx of the first run,
  // over all runs; empty past the first run's parameters.
  std::vector<double> getData(int idx) const;
  std::vector<double> getDataErr(int idx) const;
  // Name of parameter idx of the first run (Latin-1); "??" past the end.
  std::string getVarName(int idx) const;

private:
  void injectPredefVariables();
  int NoOfParams() const;

  std::shared_ptr<const PveskCollection> fColl;
  std::string fParseStr;
  std::string fVarName;
  vesk::prog::PVarHandler fVar;
  bool fIsValid = false;
  vesk::ast::statement_list fAst;
  std::string fReport;
};

#endif
