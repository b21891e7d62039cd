// The parsed FUNCTIONS block of one fit description.
#ifndef PFUNCTION_HANDLER_H
#define PFUNCTION_HANDLER_H

#include <string>
#include <unordered_map>
#include <vector>

#include "PFunction.h"
#include "PXeloTypes.h"

class PFunctionHandler
{
public:
  // The block's lines, the first being the keyword line "FUNCTIONS".
  explicit PFunctionHandler(const std::vector<PYflLineStructure>& lines);
  virtual ~PFunctionHandler();

  virtual bool IsValid() { return fIsValid; }
  // Parses every definition; false when a line does not parse, a function
  // number is 0 or a function number occurs twice.
  virtual bool DoParse();
  virtual bool CheckMapAndParamRange(unsigned int mapSize, unsigned int paramSize);
  // Value of function number funNo; 0.0 after a message when there is none,
  // not a number after a message when the run lacks what it needs.
  virtual double Eval(int funNo, std::vector<int> map, std::vector<double> param, PMetaData metaData);
  // Value of the function at position idx (from 0) into value; false after
  // a message when idx is out of range or the run lacks what it needs.
  bool EvalAt(unsigned int idx, const PIntVector& map, const PDoubleVector& param, const PMetaData& metaData,
              double& value);
  virtual int GetFuncNo(unsigned int idx);
  virtual int GetFuncIndex(int funNo);
  virtual unsigned int GetNoOfFuncs() { return static_cast<unsigned int>(fFunctions.size()); }
  // Canonical text of the function at idx, followed by one blank and the
  // line's comment when it had one; empty for an idx out of range.
  virtual std::string GetFuncString(unsigned int idx);

  // True when every function finds in the run's meta data what it uses
  // (see PFunction::CheckMetaData); reports the first that does not.
  bool CheckMetaData(const PMetaData& metaData);
  // The PAR and MAP references of the function at position idx (see
  // PFunction::References); false for an idx out of range.
  bool References(unsigned int idx, PIntVector& params, PIntVector& maps) const;

private:
  bool fIsValid = true;
  std::vector<PYflLineStructure> fBlockLines;
  std::vector<PFunction> fFunctions;
  std::vector<std::string> fComments;
  std::unordered_map<int, int> fIndexOfNo; // function number -> first position
};

#endif
