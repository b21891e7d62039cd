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

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PRunBase.h"
#include "PXeloTypes.h"

class PYflHandler;
class PRunDataHandler;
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

  // threads: the program's thread policy of the sums, handed to every run
  // model; without one the collection has a default policy of its own
  // (every core).
  PRunListCollection(PYflHandler* yflHandler, PRunDataHandler* dataHandler, bool theoAsData = false,
                     std::shared_ptr<const PThreadPolicy> threads = nullptr);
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
  //
  // Kept run values: the collection keeps, per run model, the values of its
  // last few evaluations (kKept) with the values of the parameters the
  // model reads (PRunBase::UsedParameters, bit for bit) and the model's
  // state stamp. A model whose parameters and stamp match a kept value is
  // not evaluated again: a call of a global fit computes only the runs its
  // parameter change touches. A model's value depends on nothing else, so
  // the total has the bits of a full evaluation. Models whose user
  // functions may depend on more than their parameters are always
  // evaluated (PRunBase::DependsOnParamsOnly). Everything is written here,
  // in the serial steps before and after the parallel region.
  double Evaluate(const PDoubleVector& par, bool chisq);
  // The expected chi-square (chisq) or expected likelihood statistic per
  // RUN block into perRunBlock, through the kept values as Evaluate: the
  // value of a single-histogram block, 0 for the others; returns their sum
  // in block order.
  double EvaluateExpected(const PDoubleVector& par, bool chisq, PDoubleVector& perRunBlock);

  // Another thread policy for the collection and its run models (a null
  // one is ignored).
  void SetThreadPolicy(std::shared_ptr<const PThreadPolicy> threads);

  // Kept run values on (the default) or off; off also forgets them.
  void SetRunCache(bool on);
  bool IsRunCacheOn() const { return fCacheOn; }
  // Run models evaluated, and values taken from the kept ones, by Evaluate
  // and EvaluateExpected so far.
  unsigned long GetNoOfRunEvaluations() const { return fRunEvaluations; }
  unsigned long GetNoOfRunsKept() const { return fRunsKept; }
  // Called at the end of every Evaluate with its parameters and value
  // (tests and benchmarks follow a fit's path with it).
  void SetEvaluateObserver(std::function<void(const PDoubleVector&, double)> observer)
  {
    fObserver = std::move(observer);
  }

  virtual double GetSingleHistoChisq(const PDoubleVector& par) const;
  virtual double GetSingleHistoRRFChisq(const PDoubleVector& par) const;
  virtual double GetAsymmetryChisq(const PDoubleVector& par) const;
  virtual double GetAsymmetryRRFChisq(const PDoubleVector& par) const;
  virtual double GetAsymmetryBNMRChisq(const PDoubleVector& par) const;
  virtual double GetMuMinusChisq(const PDoubleVector& par) const;
  virtual double GetNonXeloChisq(const PDoubleVector& par) const;

  // The per-RUN-block values below are the kept ones when a kept value
  // matches (the same bits), else computed without keeping them.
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

  // Every model in list order (the order of the sums), its list, and the
  // first position of each list in it; rebuilt after an Add.
  void PrepareOrder();
  // Position in the order of the model of RUN block idx; -1 for none.
  long OrderOf(unsigned int idx) const;
  // The statistic what of the models in order (of list onlyList, or all
  // for -1) into fValue: kept values where they match, the others
  // evaluated (serial steps, then their blocks in one parallel region) and
  // kept.
  void EvaluateModels(const PDoubleVector& par, PRunBase::EStatistic what, int onlyList);
  // The kept entry of model r matching par, what and its stamp; -1 for none.
  int FindKept(size_t r, const PDoubleVector& par, PRunBase::EStatistic what) const;
  void Keep(size_t r, const PDoubleVector& par, PRunBase::EStatistic what, double value);
  void ForgetKept();
  // The kept value of RUN block idx for par and what into value; false when
  // none matches.
  bool KeptValue(unsigned int idx, const PDoubleVector& par, PRunBase::EStatistic what, double& value) const;

  // Enough for the steps of one parameter's numerical derivative (two per
  // cycle, a few cycles) beside the point they start from.
  static constexpr unsigned int kKept = 8;
  struct PKeptEntry {
    int what = -1; // the statistic; -1: empty
    unsigned long stamp = 0;
    unsigned long used = 0; // call of the last use (the least recently used is replaced)
    double value = 0.0;
  };
  struct PRunCache {
    PUIntVector params; // the parameters the model reads
    bool keep = false;  // its values may be kept
    PKeptEntry entries[kKept];
    std::vector<double> keys; // kKept rows of the parameter values
  };

  // Work lists of Evaluate.
  struct PBlockTask {
    PRunBase* run;
    int from, to;
  };
  enum EState : unsigned char { kNotAsked, kFromKept, kSummed, kFixed };
  std::vector<PBlockTask> fTasks;
  std::vector<double> fBlockSums;
  std::vector<PRunBase*> fOrder;
  std::vector<int> fOrderList;       // per model in order: its list (0 .. 6)
  std::vector<size_t> fListStart;    // per list: its first position in the order
  std::vector<PRunCache> fCache;     // per model in order
  std::vector<double> fValue;        // per model in order: the value of the last call
  std::vector<unsigned char> fState; // per model in order: how the last call got it
  bool fOrderValid = false;
  bool fCacheOn = true;
  size_t fCacheParSize = 0;
  unsigned long fClock = 0;
  unsigned long fRunEvaluations = 0;
  unsigned long fRunsKept = 0;
  std::function<void(const PDoubleVector&, double)> fObserver;
  std::shared_ptr<const PThreadPolicy> fThreadPolicy;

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
