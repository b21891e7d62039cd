// PRunListCollection: the run models of one fit description, one per RUN
// block, kept in one list per fit type. It builds them, hands new fit
// ranges to all of them and answers the sums of chi-square or maximum
// likelihood that the objective function adds up, the per-RUN-block values
// of the statistics and the processed data of the viewer and the dumps.
//
// Lists are visited in a fixed order: single histogram, single histogram
// RRF, asymmetry, asymmetry RRF, beta-NMR asymmetry, negative muon, x/y.
#ifndef PRUNLISTCOLLECTION_H
#define PRUNLISTCOLLECTION_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PXeloTypes.h"

class PYflHandler;
class PRunDataHandler;
class PRunBase;
class PRunSingleHisto;
class PRunSingleHistoRRF;
class PRunAsymmetry;
class PRunAsymmetryRRF;
class PRunAsymmetryBNMR;
class PRunMuMinus;
class PRunNonXelo;

class PRunListCollection
{
public:
  enum EDataSwitch { kIndex = 0, kRunNo = 1 };

  PRunListCollection(PYflHandler* yflHandler, PRunDataHandler* dataHandler, bool theoAsData = false);
  virtual ~PRunListCollection();

  PRunListCollection(const PRunListCollection&) = delete;
  PRunListCollection& operator=(const PRunListCollection&) = delete;

  // Builds the run model of RUN block runNo; false when the fit type has no
  // model or the model is not valid (it stays in its list).
  virtual bool Add(int runNo, EPXeloHandleTag tag);
  virtual void SetFitRange(PDoublePairVector fitRange);
  virtual void SetFitRange(std::string fitRange);

  // The objective: the total chi-square (chisq) or maximum-likelihood
  // statistic of all run models. Each model's serial step runs first, then
  // the blocks of all models in one parallel region; the blocks of a model
  // are added in block order and the models in list order, so the value is
  // the same on any number of threads (and equals the sum of the per-type
  // getters below). Allocates nothing once the first call has sized its
  // work lists.
  double Evaluate(const PDoubleVector& par, bool chisq);

  virtual double GetSingleHistoChisq(const PDoubleVector& par) const;
  virtual double GetSingleHistoRRFChisq(const PDoubleVector& par) const;
  virtual double GetAsymmetryChisq(const PDoubleVector& par) const;
  virtual double GetAsymmetryRRFChisq(const PDoubleVector& par) const;
  virtual double GetAsymmetryBNMRChisq(const PDoubleVector& par) const;
  virtual double GetMuMinusChisq(const PDoubleVector& par) const;
  virtual double GetNonXeloChisq(const PDoubleVector& par) const;

  virtual double GetSingleRunChisqExpected(const PDoubleVector& par, unsigned int idx) const;
  virtual double GetSingleRunChisq(const PDoubleVector& par, unsigned int idx) const;

  virtual double GetSingleHistoMaximumLikelihood(const PDoubleVector& par) const;
  virtual double GetSingleHistoRRFMaximumLikelihood(const PDoubleVector& par) const;
  virtual double GetAsymmetryMaximumLikelihood(const PDoubleVector& par) const;
  virtual double GetAsymmetryRRFMaximumLikelihood(const PDoubleVector& par) const;
  virtual double GetAsymmetryBNMRMaximumLikelihood(const PDoubleVector& par) const;
  virtual double GetMuMinusMaximumLikelihood(const PDoubleVector& par) const;
  virtual double GetNonXeloMaximumLikelihood(const PDoubleVector& par) const;

  virtual double GetSingleRunMaximumLikelihoodExpected(const PDoubleVector& par, unsigned int idx) const;
  virtual double GetSingleRunMaximumLikelihood(const PDoubleVector& par, unsigned int idx) const;

  virtual unsigned int GetNoOfBinsFitted(unsigned int idx) const;
  virtual unsigned int GetTotalNoOfBinsFitted() const;

  virtual unsigned int GetNoOfSingleHisto() const { return static_cast<unsigned int>(fSingleHistoRuns.size()); }
  virtual unsigned int GetNoOfSingleHistoRRF() const { return static_cast<unsigned int>(fSingleHistoRRFRuns.size()); }
  virtual unsigned int GetNoOfAsymmetry() const { return static_cast<unsigned int>(fAsymmetryRuns.size()); }
  virtual unsigned int GetNoOfAsymmetryRRF() const { return static_cast<unsigned int>(fAsymmetryRRFRuns.size()); }
  virtual unsigned int GetNoOfAsymmetryBNMR() const { return static_cast<unsigned int>(fAsymmetryBNMRRuns.size()); }
  virtual unsigned int GetNoOfMuMinus() const { return static_cast<unsigned int>(fMuMinusRuns.size()); }
  virtual unsigned int GetNoOfNonXelo() const { return static_cast<unsigned int>(fNonXeloRuns.size()); }

  virtual PRunData* GetSingleHisto(unsigned int index, EDataSwitch tag = kIndex);
  virtual PRunData* GetSingleHistoRRF(unsigned int index, EDataSwitch tag = kIndex);
  virtual PRunData* GetAsymmetry(unsigned int index, EDataSwitch tag = kIndex);
  virtual PRunData* GetAsymmetryRRF(unsigned int index, EDataSwitch tag = kIndex);
  virtual PRunData* GetAsymmetryBNMR(unsigned int index, EDataSwitch tag = kIndex);
  virtual PRunData* GetMuMinus(unsigned int index, EDataSwitch tag = kIndex);
  virtual PRunData* GetNonXelo(unsigned int index, EDataSwitch tag = kIndex);

  virtual const PDoublePairVector* GetTemp(const std::string& runName) const;
  virtual double GetField(const std::string& runName) const;
  virtual double GetEnergy(const std::string& runName) const;
  virtual const char* GetSetup(const std::string& runName) const;
  virtual const char* GetXAxisTitle(const std::string& runName, unsigned int idx) const;
  virtual const char* GetYAxisTitle(const std::string& runName, unsigned int idx) const;

  // The effective fit type of RUN block idx (its own, else the GLOBAL one)
  // and its position among the blocks of that type; false for a bad index.
  bool RunPosition(unsigned int idx, int& fitType, unsigned int& pos) const;

private:
  const PRawRunData* Raw(const std::string& runName) const;
  const char* AxisTitle(const std::string& runName, unsigned int idx, bool x) const;
  // Calls fn on every list, in list order.
  template <class Fn> void ForEachList(Fn fn) const;
  // fn(list of fitType) of self (const or not); false for a fit type
  // without a list.
  template <class Self, class Fn> static bool WithList(Self& self, int fitType, Fn fn);
  // Calls fn on the model at position pos of the list of fitType; false
  // when there is none.
  template <class Fn> bool AtPosition(int fitType, unsigned int pos, Fn fn) const;
  // Calls fn on the model of RUN block idx; false (after the message of
  // query when idx is out of range) when there is none.
  template <class Fn> bool AtRunBlock(unsigned int idx, const char* query, Fn fn) const;

  // Work lists of Evaluate.
  struct PBlockTask {
    PRunBase* run;
    int from, to;
  };
  std::vector<PBlockTask> fTasks;
  std::vector<double> fBlockSums;
  std::vector<PRunBase*> fEvalRuns;
  std::vector<int> fEvalList;             // per entry of fEvalRuns: its list (0 .. 6)
  std::vector<unsigned char> fEvalSummed; // per entry: the blocks give its value

  bool fTheoAsData;
  std::vector<std::pair<int, unsigned int>> fPositions; // per RUN block: fit type, position
  PYflHandler* fYflHandler;
  PRunDataHandler* fDataHandler;
  std::vector<std::unique_ptr<PRunSingleHisto>> fSingleHistoRuns;
  std::vector<std::unique_ptr<PRunSingleHistoRRF>> fSingleHistoRRFRuns;
  std::vector<std::unique_ptr<PRunAsymmetry>> fAsymmetryRuns;
  std::vector<std::unique_ptr<PRunAsymmetryRRF>> fAsymmetryRRFRuns;
  std::vector<std::unique_ptr<PRunAsymmetryBNMR>> fAsymmetryBNMRRuns;
  std::vector<std::unique_ptr<PRunMuMinus>> fMuMinusRuns;
  std::vector<std::unique_ptr<PRunNonXelo>> fNonXeloRuns;
};

#endif
