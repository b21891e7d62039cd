// PRunSingleHistoRRF: the run model of one positron histogram in the
// rotating reference frame (fit type 1): background subtracted, muon decay
// corrected, N(t)/N0 - 1 with N0 averaged over the main precession
// frequency (found with PFourier), multiplied by 2 cos(w t + phi) and
// averaged in groups of the RRF packing.
#ifndef PRUNSINGLEHISTORRF_H
#define PRUNSINGLEHISTORRF_H

#include <string>

#include "PRunHistoModel.h"

class PRunSingleHistoRRF : public PRunHistoModel
{
public:
  PRunSingleHistoRRF();
  PRunSingleHistoRRF(PYflHandler* yflHandler, PRunDataHandler* rawData, unsigned int runNo, EPXeloHandleTag tag,
                     bool theoAsData);
  ~PRunSingleHistoRRF() override;

  bool BeginSum(const PDoubleVector& par, EStatistic what) override;

  // Read access for callers and tests.
  double GetBackground() const { return fBackground; }
  double GetBackgroundErr() const { return fBackgroundErr; }
  double GetN0() const { return fN0; }
  double GetN0Err() const { return fN0Err; }
  double GetMainFreq() const { return fMainFreq; }

  // Main precession frequency (MHz) of data over the data range.
  virtual double GetMainFrequency(PDoubleVector& data);

protected:
  bool PrepareFit(PRawRunData* raw, unsigned int histoNo[2]) override;
  bool PrepareView(PRawRunData* raw, unsigned int histoNo[2]) override;
  virtual bool PrepareFitData(PRawRunData* runData, const unsigned int histoNo);
  virtual bool PrepareViewData(PRawRunData* runData, const unsigned int histoNo);
  // N0 over whole periods of freq; err receives its error. ok is false
  // (with a message) when no window can be had.
  virtual double EstimateN0(double& errN0, double freq, bool& ok);
  virtual bool EstimateBkg(unsigned int histoNo);

private:
  double fN0WindowMin;
  double fBackground;
  double fBackgroundErr;
  int fRRFPacking;
  double fN0;
  double fN0Err;
  double fMainFreq;

  PDoubleVector fLifetimeCorrected;
  PDoubleVector fLifetimeCorrectedErr;
  PDoubleVector fWeights;
  PDoubleVector fAsymmetryErr;
};

#endif
