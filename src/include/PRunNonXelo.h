// PRunNonXelo: the run model of plain x/y data (fit type 8): one column of
// the run's column data against another, fitted with the theory.
#ifndef PRUNNONXELO_H
#define PRUNNONXELO_H

#include <string>

#include "PRunBase.h"

class PRunNonXelo : public PRunBase
{
public:
  PRunNonXelo();
  PRunNonXelo(PYflHandler* yflHandler, PRunDataHandler* rawData, unsigned int runNo, EPXeloHandleTag tag,
              bool theoAsData);
  ~PRunNonXelo() override;

  void CalcTheory() override;
  bool PrepareData() override;
  void SetFitRange(PDoublePairVector fitRange) override;
  // The points inside the fit range.
  bool BeginSum(const PDoubleVector& par, EStatistic what) override;

  virtual unsigned int GetNoOfFitBins();
  virtual void SetFitRangeBin(const std::string fitRange);

  virtual unsigned int GetXIndex();
  virtual unsigned int GetYIndex();

protected:
  virtual bool PrepareFitData();
  virtual bool PrepareViewData();

private:
  // Column of x (isX) or y; -1 with a message when it cannot be found.
  int FindColumn(bool isX);
  // The chosen columns into fData, packed; false with a message when a
  // column is missing or too short.
  bool FillPoints();
  void TakeFitPoints();

  PRawRunData* fRawRunData;
  unsigned int fNoOfFitBins;
  int fPacking;
  bool fTheoAsData;
  // The points inside the fit range: when they follow one another in fData
  // (x in order, the usual case) they are taken from there, fFitFirst on;
  // otherwise they are copied, in their order.
  size_t fFitFirst = 0, fFitCount = 0;
  bool fFitCopied = false;
  PDoubleVector fFitX, fFitValue, fFitError;
};

#endif
