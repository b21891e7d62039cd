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

  virtual double CalcChiSquare(const PDoubleVector& par) = 0;
  virtual double CalcMaxLikelihood(const PDoubleVector& par) = 0;
  virtual void SetFitRange(PDoublePairVector fitRange);
  virtual void CalcTheory() = 0;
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

  // Threads of the chi-square and likelihood sums (the fitting program's
  // "-n"/"-u"); 0 or below means every core. Without OpenMP always 1.
  static void SetNoOfThreads(int n);
  static int GetNoOfThreads();

protected:
  // Function refresh: fFuncValues for par, the RUN block's map and fMetaData.
  void CalcFuncValues(const PDoubleVector& par);
  // Value of a RUN-block parameter number (from 1; above 19999 a function).
  double ParamValue(int no, const PDoubleVector& par) const;
  // The current values of the FITPARAMETER entries.
  PDoubleVector CurrentParams() const;
  // Field, energy and temperatures of the raw data into fMetaData, checked
  // against what the FUNCTIONS use; the time resolution into fTimeResolution
  // (refused when it is not a positive number). cls names the model in the
  // messages.
  bool TakeMetaData(const PRawRunData* raw, const char* cls);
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
  // Sum over the points [start, end): block(from, to) sums one block of
  // fixed length; the blocks run on the threads and their sums are added in
  // block order, so the result does not depend on the number of threads.
  double SumOver(int start, int end, const std::function<double(int, int)>& block) const;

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
};

#endif
