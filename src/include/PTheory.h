// The THEORY block as a tree: one node per function line, the lines of a
// product chained as factors, the products chained as summands.
#ifndef PTHEORY_H
#define PTHEORY_H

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

class PTheory
{
public:
  // The run models call this with the index of their RUN block and
  // hasParent false; the further nodes are built with hasParent true.
  PTheory(PYflHandler* yflHandler, unsigned int runNo, bool hasParent = false);
  virtual ~PTheory();

  PTheory(const PTheory&) = delete;
  PTheory& operator=(const PTheory&) = delete;

  virtual bool IsValid();
  // Value of the tree at time t; funcValues[i] is the value of the i-th
  // FUNCTIONS entry.
  virtual double Func(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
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

protected:
  virtual double Constant(const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  virtual double Asymmetry(const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  virtual double SimpleExp(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  virtual double GeneralExp(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  virtual double SimpleGauss(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  virtual double StaticGaussKT(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  virtual double StaticGaussKTLF(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  virtual double DynamicGaussKTLF(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  virtual double StaticLorentzKT(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  virtual double StaticLorentzKTLF(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  virtual double DynamicLorentzKTLF(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  virtual double CombiLGKT(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  virtual double StrKT(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  virtual double SpinGlass(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  virtual double RandomAnisotropicHyperfine(double t, const PDoubleVector& paramValues,
                                            const PDoubleVector& funcValues) const;
  virtual double Abragam(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  virtual double TFCos(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  virtual double InternalField(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  virtual double InternalFieldGK(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  virtual double InternalFieldLL(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  virtual double Bessel(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  virtual double InternalBessel(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  virtual double SkewedGauss(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  virtual double StaticNKZF(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  virtual double StaticNKTF(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  virtual double DynamicNKZF(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  virtual double DynamicNKTF(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  virtual double MuMinusExpTF(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  virtual double Polynom(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;
  virtual double UserFcn(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const;

  virtual void CalculateGaussLFIntegral(const double* val) const { fKT.CalculateGaussLFIntegral(val); }
  virtual void CalculateLorentzLFIntegral(const double* val) const { fKT.CalculateLorentzLFIntegral(val); }
  virtual double GetLFIntegralValue(double t) const { return fKT.GetLFIntegralValue(t); }
  virtual void CalculateDynKTLF(const double* val, int tag) const { fKT.CalculateDynKTLF(val, tag); }
  virtual double GetDynKTLFValue(double t) const { return fKT.GetDynKTLFValue(t); }

private:
  // Resolves the parameter values of the node into val (room for
  // count + 1 values) and gives the shifted time.
  template <unsigned int N>
  double Resolve(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues, double* val) const;
  double ParamValue(unsigned int idx, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const
  {
    return idx < PXELO_FUNC_OFFSET ? paramValues[idx] : funcValues[idx - PXELO_FUNC_OFFSET];
  }
  void LoadUserFcn(int lineNo);

  bool fValid = true;
  unsigned int fType = THEORY_UNDEFINED;
  PUIntVector fParamNo;
  unsigned int fNoOfParam = 0;
  PTheory* fAdd = nullptr;
  PTheory* fMul = nullptr;
  int fUserFcnIdx = -1;
  std::string fUserFcnClassName;
  std::string fUserFcnSharedLibName;
  PUserFcnBase* fUserFcn = nullptr;
  mutable PDoubleVector fUserParam;
  PYflHandler* fYfl = nullptr;
  mutable theoryfcn::PKuboToyabeLF fKT; // sampling time, previous parameters, LF and dynamic tables
};

#endif
