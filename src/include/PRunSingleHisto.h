// PRunSingleHisto: the run model of one positron histogram (or the sum of a
// group of histograms with added runs), fitted as
//   N(t) = B + N0 exp(-t/tau) (1 + A(t)).
#ifndef PRUNSINGLEHISTO_H
#define PRUNSINGLEHISTO_H

#include <string>

#include "PRunHistoModel.h"

class PRunSingleHisto : public PRunHistoModel
{
public:
  PRunSingleHisto();
  PRunSingleHisto(PYflHandler* yflHandler, PRunDataHandler* rawData, unsigned int runNo, EPXeloHandleTag tag,
                  bool theoAsData);
  ~PRunSingleHisto() override;

  bool BeginSum(const PDoubleVector& par, EStatistic what) override;

  virtual double CalcMaxLikelihoodExpected(const PDoubleVector& par);
  virtual double GetBackground() { return fBackground; }
  virtual bool GetScaleN0AndBkg() { return fScaleN0AndBkg; }

protected:
  bool PrepareFit(PRawRunData* raw, unsigned int histoNo[2]) override;
  bool PrepareView(PRawRunData* raw, unsigned int histoNo[2]) override;
  virtual bool PrepareFitData(PRawRunData* runData, const unsigned int histoNo);
  virtual bool PrepareRawViewData(PRawRunData* runData, const unsigned int histoNo);
  virtual bool PrepareViewData(PRawRunData* runData, const unsigned int histoNo);
  virtual bool EstimateN0();
  virtual bool EstimateBkg(unsigned int histoNo);
  virtual bool IsScaleN0AndBkg();

  void ModelValues(int from, unsigned int n, double* values) const override;
  // N0, tau and B of the model for par (after the function refresh).
  void ModelParams(const PDoubleVector& par, double& N0, double& tau, double& B);
  // N0, tau and B of a view for the current parameters; false when the
  // background cannot be estimated.
  bool ViewModelParams(const PDoubleVector& par, const char* proc, double& N0, double& tau, double& B);
  // Data and theory factors of a view of packing p (scaled per ns, or the
  // view packing over the fit packing).
  void ViewScales(const PYflPlotStructure& plot, int p, double& e, double& g) const;
  // exp(-t_i / tau) for every data point i.
  const double* LifetimeFactors(double tau);

  bool fScaleN0AndBkg;
  double fBackground;

private:
  double fSumN0 = 0.0, fSumB = 0.0;
  const double* fSumLife = nullptr;
  PDoubleVector fFactor;
  double fFactorTau = 0.0, fFactorT = 0.0, fFactorDT = 0.0;
};

#endif
