// PRunAsymmetry: the run model of the forward/backward asymmetry
// (f - b) / (f + b); alpha and beta enter the theory of the fit data and
// correct the view data.
#ifndef PRUNASYMMETRY_H
#define PRUNASYMMETRY_H

#include <string>

#include "PRunHistoModel.h"

class PRunAsymmetry : public PRunHistoModel
{
public:
  PRunAsymmetry();
  PRunAsymmetry(PYflHandler* yflHandler, PRunDataHandler* rawData, unsigned int runNo, EPXeloHandleTag tag,
                bool theoAsData);
  ~PRunAsymmetry() override;

  void CalcTheory() override;
  bool PrepareData() override;
  bool BeginSum(const PDoubleVector& par, EStatistic what) override;

  virtual int GetPacking() { return fPacking; }

  int GetAlphaBetaTag() const { return fAlphaBetaTag; }
  int GetGoodBin(unsigned int idx) const { return idx < 4 ? fGoodBins[idx] : -1; }

protected:
  virtual bool PrepareFitData();
  virtual bool PrepareViewData(PRawRunData* runData, unsigned int histoNo[2]);
  virtual bool PrepareRRFViewData(PRawRunData* runData, unsigned int histoNo[2]);
  virtual bool SubtractFixBkg();
  virtual bool SubtractEstimatedBkg();

  void ModelValues(int from, unsigned int n, double* values) const override;
  // alpha and beta for par by fAlphaBetaTag.
  void AlphaBeta(const PDoubleVector& par, double& alpha, double& beta);
  // Start bins of a view on the grid of packing p through the first good
  // bins (aligned on their t0s); false with a message of proc.
  bool ViewStart(const char* proc, unsigned int p, int& sF, int& sB, int& tF, int& tB);
  void ClearWork();

  PDoubleVector fForwardErr;
  PDoubleVector fBackward;
  PDoubleVector fBackwardErr;
};

#endif
