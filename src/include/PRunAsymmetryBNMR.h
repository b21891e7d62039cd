// PRunAsymmetryBNMR: the run model of the beta-NMR helicity asymmetry (fit
// type 5): the forward/backward asymmetry of the positive helicity minus
// that of the negative one, the theory split evenly between the two; alpha
// may be estimated from the counts.
#ifndef PRUNASYMMETRYBNMR_H
#define PRUNASYMMETRYBNMR_H

#include <string>

#include "PRunHistoModel.h"

class PRunAsymmetryBNMR : public PRunHistoModel
{
public:
  PRunAsymmetryBNMR();
  PRunAsymmetryBNMR(PYflHandler* yflHandler, PRunDataHandler* rawData, unsigned int runNo, EPXeloHandleTag tag,
                    bool theoAsData);
  ~PRunAsymmetryBNMR() override;

  bool PrepareData() override;

protected:
  bool PrepareFit(PRawRunData* raw, unsigned int histoNo[2]) override;
  bool PrepareView(PRawRunData* raw, unsigned int histoNo[2]) override;
  virtual bool PrepareFitData();
  virtual bool PrepareViewData(PRawRunData* runData, unsigned int histoNo[2]);
  virtual bool GetProperDataRange(PRawRunData* runData, unsigned int histoNo[2]);
  virtual double EstimateAlpha();
  bool SubtractFixBkg();
  bool SubtractEstimatedBkg();

private:
  void ClearWork();

  PDoubleVector fForwardPosHel;
  PDoubleVector fForwardPosHelErr;
  PDoubleVector fBackwardPosHel;
  PDoubleVector fBackwardPosHelErr;
  PDoubleVector fForwardNegHel;
  PDoubleVector fForwardNegHelErr;
  PDoubleVector fBackwardNegHel;
  PDoubleVector fBackwardNegHelErr;
};

#endif
