// The THEORY block as a tree: one node per function line, the lines of a
// product chained as factors, the products chained as summands.
#ifndef PTHEORY_H
#define PTHEORY_H

#include <memory>
#include <string>
#include <vector>

#include "PTheoryFunctions.h"
#include "PXeloTypes.h"

class PYflHandler;
class PUserFcnBase;

// Type numbers of the theory table.
enum ETheoryType : unsigned int {
  THEORY_CONST = 0,
  THEORY_ASYMMETRY,
  THEORY_SIMPLE_EXP,
  THEORY_GENERAL_EXP,
  THEORY_SIMPLE_GAUSS,
  THEORY_STATIC_GAUSS_KT,
  THEORY_STATIC_GAUSS_KT_LF,
  THEORY_DYNAMIC_GAUSS_KT_LF,
  THEORY_STATIC_LORENTZ_KT,
  THEORY_STATIC_LORENTZ_KT_LF,
  THEORY_DYNAMIC_LORENTZ_KT_LF,
  THEORY_COMBI_LGKT,
  THEORY_STR_KT,
  THEORY_SPIN_GLASS,
  THEORY_RANDOM_ANISOTROPIC_HYPERFINE,
  THEORY_ABRAGAM,
  THEORY_TF_COS,
  THEORY_INTERNAL_FIELD,
  THEORY_INTERNAL_FIELD_GK,
  THEORY_INTERNAL_FIELD_LL,
  THEORY_BESSEL,
  THEORY_INTERNAL_BESSEL,
  THEORY_SKEWED_GAUSS,
  THEORY_STATIC_NK_ZF,
  THEORY_STATIC_NK_TF,
  THEORY_DYNAMIC_NK_ZF,
  THEORY_DYNAMIC_NK_TF,
  THEORY_MU_MINUS_EXP_TF,
  THEORY_POLYNOM,
  THEORY_USER_FCN,
  THEORY_MAX,
  THEORY_UNDEFINED = 9999
};

// One row of the theory table.
struct PTheoDataBase {
  unsigned int fType;
  unsigned int fNoOfParam; // 0 for polynom and userFcn (any number)
  const char* fName;
  const char* fAbbrev;
  const char* fComment;
  const char* fCommentTimeShift;
};

extern const PTheoDataBase fgTheoDataBase[THEORY_MAX];

class PTheoryBuilder;

// A THEORY block as a sum of products. Construction parses the lines (the
// top node holds every node of the block, in line order); Prepare resolves
// the parameter values and brings the Kubo-Toyabe tables up to date for a
// parameter vector, and is the one step of an evaluation that writes. Func
// and FuncBlock only read, so one prepared theory may be evaluated from any
// number of threads (user functions excepted: they keep state of their
// own, see IsThreadSafe).
class PTheory
{
public:
  // Points of one FuncBlock call at most.
  static constexpr unsigned int kBlockSize = 256;
  // Function lines a THEORY block may hold.
  static constexpr unsigned int kMaxLines = 10000;

  // The run models call this with the index of their RUN block. hasParent
  // is kept for the callers of the former interface: a node built with it
  // true parses only the block's first line.
  PTheory(PYflHandler* yflHandler, unsigned int runNo, bool hasParent = false);
  virtual ~PTheory();

  PTheory(const PTheory&) = delete;
  PTheory& operator=(const PTheory&) = delete;

  virtual bool IsValid();
  // Resolves the parameter values of every node for paramValues and
  // funcValues (funcValues[i]: the value of the i-th FUNCTIONS entry) and
  // rebuilds the Kubo-Toyabe tables whose parameters changed.
  // False (with the message) when a node has a type outside the table.
  bool Prepare(const PDoubleVector& paramValues, const PDoubleVector& funcValues);
  // Value at time t for the given values. Reads only; Kubo-Toyabe tables
  // built by Prepare for other values are not used (a node then builds a
  // table of its own, which is slow).
  virtual double Func(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  // Values at the times t[0..n) (n <= kBlockSize) for the values of the
  // last Prepare; writes only out.
  void FuncBlock(const double* t, unsigned int n, double* out) const;
  // False when a node is a user function (its object may keep state while
  // it evaluates, so its sums stay on one thread).
  bool IsThreadSafe() const;
  // The parameter indices of every node in line order, appended to out:
  // from 0 for a fit parameter, PXELO_FUNC_OFFSET + i for the i-th function.
  void ParamIndices(PUIntVector& out) const;
  // False when a node's user function may depend on more than its
  // parameters (PUserFcnBase::DependsOnParamsOnly).
  bool DependsOnParamsOnly() const;

  virtual void CleanUp(PTheory* theo);
  virtual int SearchDataBase(std::string name);
  virtual int GetUserFcnIdx(unsigned int lineNo) const;
  virtual void MakeCleanAndTidyTheoryBlock(PYflLines* fullTheoryBlock);
  virtual void MakeCleanAndTidyPolynom(unsigned int i, PYflLines* fullTheoryBlock);
  virtual void MakeCleanAndTidyUserFcn(unsigned int i, PYflLines* fullTheoryBlock);

  // Inspection.
  unsigned int GetType() const { return fType; }
  const PUIntVector& GetParamIndices() const { return fParamNo; }
  const PTheory* GetNextFactor() const { return fMul; }
  const PTheory* GetNextSummand() const { return fAdd; }
  const PUserFcnBase* GetUserFcn() const { return fUserFcn; }
  int GetUserFcnIndex() const { return fUserFcnIdx; }
  const theoryfcn::PKuboToyabeLF& GetKTTables() const { return fKT; }

private:
  friend class PTheoryBuilder;
  PTheory(PYflHandler* yflHandler, PTheoryBuilder& builder);

  // Parses the builder's current line into this node; false when it is
  // refused (the message is printed).
  bool ParseLine(PTheoryBuilder& builder);
  void LoadUserFcn(int lineNo);
  bool CheckTypes() const;
  // Parameter values of the node for the given vectors into val (room for
  // fVal.size() values); the number of values.
  void ResolveInto(const PDoubleVector& paramValues, const PDoubleVector& funcValues, double* val) const;
  // The node's own value at t for the resolved values val.
  double Value(double t, const double* val) const;
  // The node's own values at t[0..n) for the resolved values of Prepare.
  void ValueBlock(const double* t, unsigned int n, double* out) const;
  // Value of the sum of products that starts at this node, per point.
  double ChainFunc(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  static double ParamValue(unsigned int idx, const PDoubleVector& paramValues, const PDoubleVector& funcValues)
  {
    return idx < PXELO_FUNC_OFFSET ? paramValues[idx] : funcValues[idx - PXELO_FUNC_OFFSET];
  }

  bool fValid = true;
  int fLineNo = 0; // file line of the node's THEORY line
  unsigned int fType = THEORY_UNDEFINED;
  PUIntVector fParamNo;
  unsigned int fNoOfParam = 0;
  PTheory* fAdd = nullptr; // first node of the next product (on a product's first node)
  PTheory* fMul = nullptr; // next node of the same product
  int fUserFcnIdx = -1;
  std::string fUserFcnClassName;
  std::string fUserFcnSharedLibName;
  PUserFcnBase* fUserFcn = nullptr;
  PDoubleVector fUserParam; // the user function's parameters, filled by Prepare
  PYflHandler* fYfl = nullptr;
  PDoubleVector fVal;           // resolved parameter values (count + 1 room), filled by Prepare
  theoryfcn::PKuboToyabeLF fKT; // LF and dynamic tables, rebuilt by Prepare

  // On the top node: every node of the block in line order (this first),
  // the first node of each product, and ownership of the others.
  std::vector<PTheory*> fNodes;
  std::vector<unsigned int> fProductStart;
  std::vector<std::unique_ptr<PTheory>> fOwned;
};

#endif
