// PRunAsymmetryRRF: the run model of the asymmetry in the rotating
// reference frame (fit type 3): the asymmetry formed bin by bin, multiplied
// by 2 cos(w t + phi) and averaged in groups of the RRF packing.
#ifndef PRUNASYMMETRYRRF_H
#define PRUNASYMMETRYRRF_H

#include <string>

#include "PRunHistoModel.h"

class PRunAsymmetryRRF : public PRunHistoModel
{
public:
  PRunAsymmetryRRF();
  PRunAsymmetryRRF(PYflHandler* yflHandler, PRunDataHandler* rawData, unsigned int runNo, EPXeloHandleTag tag,
                   bool theoAsData);
  ~PRunAsymmetryRRF() override;

  int GetRRFPacking() const { return fRRFPacking; }

protected:
  bool PrepareFit(PRawRunData* raw, unsigned int histoNo[2]) override;
  bool PrepareView(PRawRunData* raw, unsigned int histoNo[2]) override;
  virtual bool PrepareFitData();
  virtual bool PrepareViewData(PRawRunData* runData, unsigned int histoNo[2]);

private:
  // Multiplies by 2 cos(w (ts + k dt) + phi), packs and appends to fData.
  void RotateAndPack(PDoubleVector& asym, const PDoubleVector& err, double ts);

  int fRRFPacking;
};

#endif
