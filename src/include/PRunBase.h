// PRunBase: the abstract base of the run models. One run model stands for
// one RUN block: it holds the handlers, the block, the prepared data with
// its theory, the t0s, the fit range, the function values, the run's own
// theory tree and the coefficients of the low-pass filter of view theories.
//
// Failures are reported on standard error and leave the model invalid
// (IsValid false); a run model never ends the process.
#ifndef PRUNBASE_H
#define PRUNBASE_H

#include <functional>
#include <memory>
#include <string>

#include "PThreadPolicy.h"
#include "PXeloTypes.h"

class PYflHandler;
class PRunDataHandler;
class PTheory;

class PRunBase
{
public:
  PRunBase();
  PRunBase(PYflHandler* yflHandler, PRunDataHandler* rawData, unsigned int runNo, EPXeloHandleTag tag);
  virtual ~PRunBase();

  PRunBase(const PRunBase&) = delete;
  PRunBase& operator=(const PRunBase&) = delete;

  // The statistics a run model sums over its fit points.
  enum EStatistic { kChisq = 0, kChisqExpected, kMaxLH, kMaxLHExpected };

  virtual double CalcChiSquare(const PDoubleVector& par) { return Statistic(par, kChisq); }
  virtual double CalcMaxLikelihood(const PDoubleVector& par) { return Statistic(par, kMaxLH); }
  virtual double CalcChiSquareExpected(const PDoubleVector& par) { return Statistic(par, kChisqExpected); }
  virtual void SetFitRange(PDoublePairVector fitRange);
  // The model's theory for the current parameters on every data point.
  virtual void CalcTheory() { FillTheory(); }
  virtual unsigned int GetRunNo() { return fRunNo; }
  virtual PRunData* GetData() { return &fData; }
  virtual void CleanUp();
  virtual bool IsValid() { return fValid; }
  virtual bool PrepareData() = 0;
  virtual void CalculateKaiserFilterCoeff(double wc, double A, double dw);
  virtual void FilterTheo();

  // Read access for callers and tests.
  double GetTimeResolution() const { return fTimeResolution; }
  double GetFitStartTime() const { return fFitStartTime; }
  double GetFitEndTime() const { return fFitEndTime; }
  const PDoubleVector& GetT0s() const { return fT0s; }
  const std::vector<PDoubleVector>& GetAddT0s() const { return fAddT0s; }
  const PDoubleVector& GetFuncValues() const { return fFuncValues; }
  const PDoubleVector& GetKaiserCoeff() const { return fKaiserCoeff; }
  const PMetaData& GetMetaData() const { return fMetaData; }

  // One evaluation of a statistic, in three steps. BeginSum is the serial
  // step, the only one that writes: function refresh, model parameters and
  // the theory's tables for par; it returns false when the model has no sum
  // for the statistic (its value is then GetFixedValue()), or when the
  // evaluation is refused (the model is then invalid and the value not a
  // number). SumBlock sums the points [from, to) of [GetSumStart(),
  // GetSumEnd()) and only reads, so blocks may run on any threads. The
  // statistic is GetSumScale() times the block sums added in block order
  // (blocks of kSumBlock points from GetSumStart()), the same on any number
  // of threads.
  static constexpr int kSumBlock = 1024;
  virtual bool BeginSum(const PDoubleVector& par, EStatistic what);
  double SumBlock(int from, int to) const;
  int GetSumStart() const { return fSumStart; }
  int GetSumEnd() const { return fSumEnd; }
  double GetSumScale() const { return fSumScale; }
  double GetFixedValue() const { return fFixedValue; }
  // True when the blocks may run on several threads (no user function).
  bool IsSumThreadSafe() const { return fThreadSafeTheory; }

  // What a statistic depends on, for callers that keep its value: the fit
  // parameters it reads (indices from 0, ascending, each once: the theory's,
  // those of the functions the theory and the RUN block name with the
  // block's map, and the block's norm, background, lifetime, alpha and
  // beta entries), and a stamp that changes whenever the model's fit points
  // change (data prepared again, fit range, fit bins, clean-up). With
  // DependsOnParamsOnly the statistic is a function of those parameter
  // values and the stamp alone; it is false when a user function may depend
  // on more (PTheory).
  PUIntVector UsedParameters() const;
  bool DependsOnParamsOnly() const;
  unsigned long GetStateStamp() const { return fStateStamp; }
  // The three steps for this model alone, its blocks on the threads.
  double Statistic(const PDoubleVector& par, EStatistic what);
  // The same statistic with the theory evaluated point by point
  // (PTheory::Func), on one thread: the reference of the block evaluation.
  double StatisticPerPoint(const PDoubleVector& par, EStatistic what);

  // The threads of the sums (Statistic): the program's policy, handed down
  // by the run-list collection; a model made alone has a default policy of
  // its own (every core). A null policy is ignored.
  void SetThreadPolicy(std::shared_ptr<const PThreadPolicy> policy);

protected:
  // Function refresh: fFuncValues for par, the RUN block's map and
  // fMetaData; false (after the message) when a function is refused.
  bool CalcFuncValues(const PDoubleVector& par);
  // Function refresh and the theory prepared for par; a refusal leaves the
  // model invalid.
  bool PrepareTheory(const PDoubleVector& par);
  // Model values of the theory values P at the points [from, from + n) of
  // the sum, in place; the theory itself by default.
  virtual void ModelValues(int from, unsigned int n, double* values) const;
  // The theory of the model for the current parameters on every data
  // point into fData.
  void FillTheory();
  // Value of a RUN-block parameter number (from 1; above 19999 a function).
  double ParamValue(int no, const PDoubleVector& par) const;
  // The current values of the FITPARAMETER entries.
  PDoubleVector CurrentParams() const;
  // Field, energy and temperatures of the raw data into fMetaData, checked
  // against what the FUNCTIONS use; the time resolution into fTimeResolution
  // (refused when it is not a positive number). cls names the model in the
  // messages, resolutionUnit the unit the model takes the raw time
  // resolution in, in its report line.
  bool TakeMetaData(const PRawRunData* raw, const char* cls, const char* resolutionUnit = "(ns)");
  // The raw data of the RUN block's first run name; null with a message.
  PRawRunData* TakeRun(const char* cls);
  // Histogram numbers of a list, each present in raw; label names the list
  // in the message ("histoNo", "forwardHistoNo", ...).
  bool TakeHistoNos(const char* cls, PRawRunData* raw, bool forward, const char* label, PUIntVector& histoNos);
  // Sum of the histograms histoNos with their added runs, each aligned on
  // the t0 of the first: t0 of histogram k is fT0s[slots[k]], of added run
  // i fAddT0s[i-1][slots[k]].
  bool SumGroup(const char* cls, PRawRunData* raw, const PUIntVector& histoNos, const PUIntVector& slots,
                PDoubleVector& group);
  // The first PLOT block, or a default one when there is none.
  PYflPlotStructure FirstPlot() const;
  // Threads for a sum over n points: 1 for small sums and for theories
  // with user functions.
  int SumThreads(size_t n) const;
  // The data grid of the sums into the sum fields (values, errors, time
  // grid) with the range [start, end) clipped to the data.
  void SumOnGrid(int start, int end);
  // To be called by every change of the fit points (see GetStateStamp).
  void StateChanged() { ++fStateStamp; }

  const char* fCls = "PRunBase"; // the model's class name in messages
  bool fValid;
  EPXeloHandleTag fPurpose;
  unsigned int fRunNo;
  PYflHandler* fYflHandler;
  PYflRunBlock* fRunBlock;
  PRunDataHandler* fDataHandler;
  PRunData fData;
  double fTimeResolution;
  PMetaData fMetaData;
  PDoubleVector fT0s;
  std::vector<PDoubleVector> fAddT0s;
  double fFitStartTime;
  double fFitEndTime;
  PDoubleVector fFuncValues;
  std::unique_ptr<PTheory> fTheory;
  PDoubleVector fKaiserCoeff;
  bool fThreadSafeTheory = true;
  std::shared_ptr<const PThreadPolicy> fThreadPolicy = std::make_shared<const PThreadPolicy>();
  bool fRefused = false; // an evaluation was refused (see PrepareTheory)
  unsigned long fStateStamp = 0;

  // The sum of the current evaluation (set by BeginSum).
  EStatistic fSumWhat = kChisq;
  const double* fSumVal = nullptr;
  const double* fSumErr = nullptr;
  const double* fSumX = nullptr; // times of the points, or null for the grid
  double fSumT = 0.0, fSumDT = 0.0;
  int fSumStart = 0, fSumEnd = 0;
  double fSumScale = 1.0;
  double fFixedValue = 0.0;
  bool fSkipZeroExpected = false; // expected chi-square leaves out model values 0
};

#endif
