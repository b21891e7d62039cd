// PRunMuMinus: the run model of negative muons. Like the single-histogram
// model it fits one histogram or the sum of a group with added runs, but
// the theory is the whole count rate N(t) = A(t): no N0, lifetime or
// background of the model's own.
#ifndef PRUNMUMINUS_H
#define PRUNMUMINUS_H

#include <string>

#include "PRunHistoModel.h"

class PRunMuMinus : public PRunHistoModel
{
public:
  PRunMuMinus();
  PRunMuMinus(PYflHandler* yflHandler, PRunDataHandler* rawData, unsigned int runNo, EPXeloHandleTag tag,
              bool theoAsData);
  ~PRunMuMinus() override;

  bool BeginSum(const PDoubleVector& par, EStatistic what) override;

protected:
  bool PrepareFit(PRawRunData* raw, unsigned int histoNo[2]) override;
  bool PrepareView(PRawRunData* raw, unsigned int histoNo[2]) override;
  virtual bool PrepareFitData(PRawRunData* runData, const unsigned int histoNo);
  virtual bool PrepareRawViewData(PRawRunData* runData, const unsigned int histoNo);
};

#endif
