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

protected:
  bool PrepareFit(PRawRunData* raw, unsigned int histoNo[2]) override;
  bool PrepareView(PRawRunData* raw, unsigned int histoNo[2]) override;
  virtual bool PrepareFitData();
  virtual bool PrepareViewData(PRawRunData* runData, unsigned int histoNo[2]);
  virtual bool PrepareRRFViewData(PRawRunData* runData, unsigned int histoNo[2]);
  // Start bins of a view on the grid of packing p through the first good
  // bins (aligned on their t0s); false with a message of proc.
  bool ViewStart(const char* proc, unsigned int p, int& sF, int& sB, int& tF, int& tB);
};

#endif
