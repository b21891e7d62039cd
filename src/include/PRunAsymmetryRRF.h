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

  void CalcTheory() override;
  bool PrepareData() override;
  bool BeginSum(const PDoubleVector& par, EStatistic what) override;

  int GetAlphaBetaTag() const { return fAlphaBetaTag; }
  int GetRRFPacking() const { return fRRFPacking; }
  int GetGoodBin(unsigned int idx) const { return idx < 4 ? fGoodBins[idx] : -1; }

protected:
  virtual bool PrepareFitData();
  virtual bool PrepareViewData(PRawRunData* runData, unsigned int histoNo[2]);
  bool SubtractFixBkg();
  bool SubtractEstimatedBkg();

  void ModelValues(int from, unsigned int n, double* values) const override;

private:
  void AlphaBeta(const PDoubleVector& par, double& alpha, double& beta);
  // Multiplies by 2 cos(w (ts + k dt) + phi), packs and appends to fData.
  void RotateAndPack(PDoubleVector& asym, const PDoubleVector& err, double ts);
  void ClearWork();

  int fRRFPacking;
  PDoubleVector fForwardErr;
  PDoubleVector fBackward;
  PDoubleVector fBackwardErr;
};

#endif
