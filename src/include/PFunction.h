// One definition of the FUNCTIONS block as an evaluation tree, with its
// canonical text form.
#ifndef PFUNCTION_H
#define PFUNCTION_H

#include <string>
#include <vector>

#include "PFunctionGrammar.h"
#include "PXeloTypes.h"

// Function codes of func_tree_node::fFuncCode.
enum EFuncCode {
  FUN_COS = 0,
  FUN_SIN,
  FUN_TAN,
  FUN_COSH,
  FUN_SINH,
  FUN_TANH,
  FUN_ACOS,
  FUN_ASIN,
  FUN_ATAN,
  FUN_ACOSH,
  FUN_ASINH,
  FUN_ATANH,
  FUN_LOG,
  FUN_LN,
  FUN_EXP,
  FUN_SQRT,
  FUN_POW
};

// Operator codes of func_tree_node::fOpCode.
enum EOpCode { OP_ADD = 0, OP_SUB = 1, OP_MUL = 2, OP_DIV = 3 };

// One node of the evaluation tree; fID is the grammar's rule id.
struct func_tree_node {
  int fID = 0;
  int fOpCode = 0;
  int fFuncCode = 0;
  int fIndex = 0;        // n of Tn, PARn, MAPn
  bool fNegated = false; // "-PARn"
  double fValue = 0.0;   // number, PI, GAMMA_MU
  std::vector<func_tree_node> fChildren;
};

class PFunction
{
public:
  explicit PFunction(const PFunctionParseInfo& info);
  PFunction(const PFunction&) = default;
  PFunction& operator=(const PFunction&) = default;
  virtual ~PFunction();

  virtual bool IsValid() { return fIsValid; }
  virtual int GetFuncNo() { return fFunNumber; }
  // True when every PARn has 1 <= n <= paramSize and every MAPn has
  // 1 <= n <= mapSize; PAR0 and MAP0 are refused with a message.
  virtual bool CheckMapAndParamRange(unsigned int mapSize, unsigned int paramSize);
  // Value for the parameters and meta data with the map of SetMap; not a
  // number (after the message) when the run lacks what the function needs.
  virtual double Eval(std::vector<double> param, PMetaData metaData);
  // Value for these parameters, map and meta data into value; false (after
  // the message) when the run lacks the energy or a temperature the
  // function uses.
  bool Evaluate(const PDoubleVector& param, const PIntVector& map, const PMetaData& metaData, double& value);
  virtual void SetMap(std::vector<int> map) { fMapValues = map; }
  virtual const std::string* GetFuncString() { return &fText; }

  // True when the run's meta data hold everything the function uses: an
  // energy for EN and a temperature for every Tn. Evaluating a function for
  // which this is false is refused.
  bool CheckMetaData(const PMetaData& metaData) const;
  // The n of every PARn (params) and of every MAPn (maps) of the function,
  // in tree order, repeats kept.
  void References(PIntVector& params, PIntVector& maps) const;

protected:
  virtual void InitNode(func_tree_node& node);
  virtual bool SetFuncNo();
  virtual bool FindAndCheckMapAndParamRange(func_tree_node& node, unsigned int mapSize, unsigned int paramSize);
  virtual bool GenerateFuncEvalTree();
  virtual void FillFuncEvalTree(PFunctionTreeIter const& i, func_tree_node& node);
  // Inputs of one evaluation; ok is cleared by a refusal.
  struct PEvalContext {
    const PDoubleVector& param;
    const PIntVector& map;
    const PMetaData& meta;
    bool ok;
  };
  virtual double EvalNode(func_tree_node& node);
  double EvalNode(const func_tree_node& node, PEvalContext& ctx);
  virtual void CleanupFuncEvalTree();
  virtual void CleanupNode(func_tree_node& node);
  virtual void EvalTreeForString(const PFunctionParseInfo& info);
  virtual void EvalTreeForStringExpression(PFunctionTreeIter const& i);

private:
  // Context of the node being written by EvalTreeForStringExpression.
  enum class EOperandOf { kNone, kDifferenceRight, kQuotientRight };
  void WriteExpression(PFunctionTreeIter const& i, EOperandOf role);
  bool CheckMetaNode(const func_tree_node& node, const PMetaData& metaData) const;
  void ReportOutOfRange(const char* what, long long index, std::size_t size);

  PFunctionParseInfo fParseResult;
  std::vector<int> fMapValues;
  func_tree_node fRoot;
  bool fIsValid = true;
  int fFunNumber = -1;
  std::string fText;
  int fTermOp = 0; // products/quotients above the node being written
  bool fRangeReported = false;
};

#endif
