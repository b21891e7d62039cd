// PRunHistoModel: the common base of the run models fitted on histograms
// (single histogram, negative muon, asymmetry, their rotating-frame forms
// and beta-NMR). It holds what they share: the data range in bins, the
// packing, the fit range in bins with its number of fit bins, the summed
// forward histogram, and the steps on them that are the same for each
// model. The class name given at construction goes into the messages.
#ifndef PRUNHISTOMODEL_H
#define PRUNHISTOMODEL_H

#include <functional>
#include <string>

#include "PRunBase.h"

class PRunHistoModel : public PRunBase
{
public:
  ~PRunHistoModel() override;

  // The shared preparation (the forward group, or with fPairs the
  // forward/backward pair), then PrepareFit or PrepareView by purpose.
  bool PrepareData() override;
  virtual unsigned int GetNoOfFitBins();
  virtual void SetFitRangeBin(const std::string fitRange);
  virtual int GetStartTimeBin() { return fStartTimeBin; }
  virtual int GetPacking() { return fPacking; }
  // Data range bins: forward start and end, backward start and end (-1 where
  // the model has none).
  int GetGoodBin(unsigned int idx) const { return idx < 4 ? fGoodBins[idx] : -1; }
  int GetAlphaBetaTag() const { return fAlphaBetaTag; }
  const PDoubleVector& GetForward() const { return fForward; }
  virtual int GetEndTimeBin() { return fEndTimeBin; }

protected:
  PRunHistoModel(const char* cls, bool theoAsData);
  PRunHistoModel(const char* cls, PYflHandler* yflHandler, PRunDataHandler* rawData, unsigned int runNo,
                 EPXeloHandleTag tag, bool theoAsData);

  // The model's own fit and view preparations; histoNo holds the first
  // forward histogram's number (and the first backward one's for pairs).
  virtual bool PrepareFit(PRawRunData* raw, unsigned int histoNo[2]) = 0;
  virtual bool PrepareView(PRawRunData* raw, unsigned int histoNo[2]) = 0;

  // Fit range in bins of the data grid and the number of fit bins.
  virtual void CalcNoOfFitBins();
  // Fit range in time from the RUN block, the GLOBAL block or the first
  // data range (fGoodBins[0], fGoodBins[1]) around the first t0.
  virtual void GetProperFitRange(PYflGlobalBlock* globalBlock);
  // fPacking from the RUN block, else the GLOBAL block; refused (with the
  // model invalid) when neither gives one or it is below 1. where names
  // the constructor in the messages.
  bool TakePacking(const char* where);
  // A RUN-block parameter number (name: "alpha", "beta") within the
  // FITPARAMETER entries; else a message (where names the constructor) and
  // the model invalid.
  bool ParamNoInBounds(const char* where, const char* name, int no);
  // Alpha and beta of an asymmetry for an alpha/beta tag: 1 both one, 2
  // alpha free, 3 beta free, 4 both free, 5 the estimated alpha, 6 the
  // estimated alpha and beta free.
  void AlphaBetaOfTag(int tag, const PDoubleVector& par, double& alpha, double& beta) const;
  // PrepareData at the end of a constructor: a failure is reported (where
  // names the constructor) and leaves the model invalid.
  void PrepareOrInvalidate(const char* where);

  // The steps of the models that fit one group of forward histograms:
  // run, histogram numbers (label names the list in the messages), meta
  // data, t0s, the group summed into fForward, data range (see
  // GetProperForwardDataRange) and fit range.
  bool PrepareForward(const char* label, bool endBeyondIsError, PRawRunData*& raw, PUIntVector& histoNo);
  // t0s of the forward group and of its added runs.
  bool GetProperForwardT0(PRawRunData* runData, PYflGlobalBlock* globalBlock, PUIntVector& histoNo);
  // Data range of fForward into fGoodBins[0], fGoodBins[1]; an end beyond
  // the histogram is refused with endBeyondIsError, else clipped.
  bool GetProperForwardDataRange(bool endBeyondIsError);

  // The steps of the models that fit a forward and a backward group: run,
  // both histogram-number lists, meta data, t0s, and the groups summed
  // into fForward and backward.
  bool PreparePair(PRawRunData*& raw, PUIntVector& forwardNo, PUIntVector& backwardNo, PDoubleVector& backward);
  // t0s of both groups (forward in the even, backward in the odd entries)
  // and of their added runs.
  bool GetProperPairT0(PRawRunData* runData, PYflGlobalBlock* globalBlock, PUIntVector& forwardHisto,
                       PUIntVector& backwardHistoNo);
  // Data ranges of the histograms histoNo[0] (forward) and histoNo[1]
  // (backward) aligned on their t0s into fGoodBins.
  bool GetProperPairDataRange(PRawRunData* runData, unsigned int histoNo[2]);

  // Start and end bins of a view, and with checkT0 its t0 bin, checked
  // against the histogram length len; refused with a message naming proc.
  bool CheckViewBins(const char* proc, int start, int end, int len, int t0 = 0, bool checkT0 = false);
  // View range of fForward for a view packing p: from fGoodBins[0] % p over
  // whole groups of p bins; checked as by CheckViewBins.
  bool ViewRange(int p, const char* proc, int& start, int& end);

  // The fit data of fForward: counts in groups of fPacking over the data
  // range (the last group dropped) divided by norm, with the errors
  // sqrt(value) (1 / norm for 0), on the grid of the group centres.
  void PackForwardFitData(double norm);
  // The raw view of fForward: counts in groups of p bins from the view
  // range (the last group dropped), scaled by e, with the errors
  // sqrt(e * value) (1.0 for 0) on the data grid; false with a message of
  // proc when the range lies outside the histogram.
  bool RawViewData(const char* proc, int p, double e);
  // The raw view's theory from the data start: as many points as fForward
  // at the data step (theory as data) or eight times as many at an eighth
  // of it, each value(t, A) for the theory value A (0 beyond 1e10).
  void RawViewTheory(const PDoubleVector& par, const std::function<double(double, double)>& value);
  // View theory on the data grid, from the data start: n points with the
  // data step when the theory is shown as data, else 8 n points an eighth
  // of the step apart; values beyond +-10 (and all without theory) are 0.
  void FillViewTheory(size_t n, const PDoubleVector& par);

  // The sums of the fit points [fStartTimeBin, fEndTimeBin) of the data
  // grid. The asymmetry types sum chi-square only (the likelihood gives 1.0
  // with a notice, the expected chi-square 0), with alpha and beta of the
  // tag.
  bool BeginSum(const PDoubleVector& par, EStatistic what) override;
  // The asymmetry types' model values of the theory values.
  void ModelValues(int from, unsigned int n, double* values) const override;
  // Alpha and beta for the RUN block: the tag from the alpha and beta
  // parameter numbers (alpha required unless alphaOptional, then the tags 5
  // and 6 of the estimated alpha); false with a message (where names the
  // constructor) and the model invalid.
  bool TakeAlphaBetaTag(const char* where, bool alphaOptional);
  // Width of the bins in which a background range is cut to whole
  // accelerator periods: the time resolution times the packing, or for the
  // rotating-frame types the time resolution alone.
  double BkgBinWidth() const { return fBkgInPackedBins ? fTimeResolution * fPacking : fTimeResolution; }

  // The forward/backward pair of the asymmetry types: the groups, the
  // background (fixed, or estimated from the RUN block's or the default
  // ranges), the data ranges of the first forward and backward histograms
  // (their numbers into histoNo) and the fit range.
  bool PreparePairData(PRawRunData*& raw, unsigned int histoNo[2]);
  // Fixed backgrounds 0 and 1 of the RUN block subtracted from the pair.
  bool SubtractPairFixBkg();
  void ClearPair();

  unsigned int fNoOfFitBins;
  int fPacking;
  bool fTheoAsData;
  int fGoodBins[4];
  int fStartTimeBin;
  int fEndTimeBin;
  PDoubleVector fForward;
  // The asymmetry types: the tag, the model of the theory value (the
  // asymmetry, or the difference of the two helicities' asymmetries) and
  // alpha and beta of the current sum.
  enum class EAsymKind { kNone, kAsymmetry, kHelicity };
  EAsymKind fAsymKind = EAsymKind::kNone;
  int fAlphaBetaTag = 1;
  double fSumAlpha = 1.0, fSumBeta = 1.0;
  bool fBkgInPackedBins = true;
  // What PrepareData gathers: a pair, or the forward group of the RUN
  // block's list fHistoLabel ("histoNo", "forwardHistoNo") with an end of
  // the data range beyond the histogram refused (fEndBeyondIsError) or
  // clipped.
  bool fPairs = false;
  const char* fHistoLabel = "histoNo";
  bool fEndBeyondIsError = false;
  PDoubleVector fForwardErr, fBackward, fBackwardErr;
};

#endif
