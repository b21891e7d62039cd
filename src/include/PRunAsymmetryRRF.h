// PRunAsymmetryRRF: the run model of the asymmetry in the rotating
// reference frame (fit type 3): the asymmetry formed bin by bin, multiplied
// by 2 cos(w t + phi) and averaged in groups of the RRF packing.
#ifndef PRUNASYMMETRYRRF_H
#define PRUNASYMMETRYRRF_H

#include <string>

#include "PRunBase.h"

class PRunAsymmetryRRF : public PRunBase
{
public:
  PRunAsymmetryRRF();
  PRunAsymmetryRRF(PYflHandler* yflHandler, PRunDataHandler* rawData, unsigned int runNo, EPXeloHandleTag tag,
                   bool theoAsData);
  ~PRunAsymmetryRRF() override;

  double CalcChiSquare(const PDoubleVector& par) override;
  double CalcMaxLikelihood(const PDoubleVector& par) override;
  void CalcTheory() override;
  bool PrepareData() override;

  virtual double CalcChiSquareExpected(const PDoubleVector& par);
  virtual unsigned int GetNoOfFitBins();
  virtual void SetFitRangeBin(const std::string fitRange);
  virtual int GetStartTimeBin() { return fStartTimeBin; }
  virtual int GetEndTimeBin() { return fEndTimeBin; }

  int GetAlphaBetaTag() const { return fAlphaBetaTag; }
  int GetRRFPacking() const { return fRRFPacking; }
  int GetGoodBin(unsigned int idx) const { return idx < 4 ? fGoodBins[idx] : -1; }

protected:
  virtual void CalcNoOfFitBins();
  virtual bool PrepareFitData();
  virtual bool PrepareViewData(PRawRunData* runData, unsigned int histoNo[2]);
  virtual bool GetProperT0(PRawRunData* runData, PYflGlobalBlock* globalBlock, PUIntVector& forwardHisto,
                           PUIntVector& backwardHistoNo);
  virtual bool GetProperDataRange(PRawRunData* runData, unsigned int histoNo[2]);
  virtual void GetProperFitRange(PYflGlobalBlock* globalBlock);
  bool SubtractFixBkg();
  bool SubtractEstimatedBkg();

private:
  void AlphaBeta(const PDoubleVector& par, double& alpha, double& beta);
  // Multiplies by 2 cos(w (ts + k dt) + phi), packs and appends to fData.
  void RotateAndPack(PDoubleVector& asym, const PDoubleVector& err, double ts);
  void ClearWork();

  int fAlphaBetaTag;
  unsigned int fNoOfFitBins;
  int fRRFPacking;
  bool fTheoAsData;
  PDoubleVector fForward;
  PDoubleVector fForwardErr;
  PDoubleVector fBackward;
  PDoubleVector fBackwardErr;
  int fGoodBins[4];
  int fStartTimeBin;
  int fEndTimeBin;
};

#endif
