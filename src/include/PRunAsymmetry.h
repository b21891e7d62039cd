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

  double CalcChiSquare(const PDoubleVector& par) override;
  double CalcMaxLikelihood(const PDoubleVector& par) override;
  void CalcTheory() override;
  bool PrepareData() override;

  virtual double CalcChiSquareExpected(const PDoubleVector& par);
  virtual int GetPacking() { return fPacking; }

  int GetAlphaBetaTag() const { return fAlphaBetaTag; }
  int GetGoodBin(unsigned int idx) const { return idx < 4 ? fGoodBins[idx] : -1; }

protected:
  virtual bool PrepareFitData();
  virtual bool PrepareViewData(PRawRunData* runData, unsigned int histoNo[2]);
  virtual bool PrepareRRFViewData(PRawRunData* runData, unsigned int histoNo[2]);
  virtual bool SubtractFixBkg();
  virtual bool SubtractEstimatedBkg();

  // alpha and beta for par by fAlphaBetaTag.
  void AlphaBeta(const PDoubleVector& par, double& alpha, double& beta);
  // The asymmetry the theory value P gives with alpha and beta.
  static double Asym(double P, double alpha, double beta)
  {
    const double ab = alpha * beta;
    return ((ab + 1.0) * P - (alpha - 1.0)) / ((alpha + 1.0) - (ab - 1.0) * P);
  }
  // Start bins of a view on the grid of packing p through the first good
  // bins (aligned on their t0s); false with a message of proc.
  bool ViewStart(const char* proc, unsigned int p, int& sF, int& sB, int& tF, int& tB);
  void ClearWork();

  int fAlphaBetaTag;
  PDoubleVector fForwardErr;
  PDoubleVector fBackward;
  PDoubleVector fBackwardErr;
};

#endif
