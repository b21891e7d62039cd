// PPrepFourier: the time histograms xeloFT transforms. It keeps the raw data
// sets, makes a working copy of each starting at its t0 bin, subtracts a
// background (the mean over a bin range, or one value per set), optionally
// removes the muon decay, packs bins and hands every working copy out as a
// time histogram whose bin centred on 0 holds the t0 bin.
#ifndef PPREPFOURIER_H
#define PPREPFOURIER_H

#include <memory>
#include <string>
#include <vector>

#include "PXeloTypes.h"
#include "rootio/TH1.h"

// One data set: a histogram, or the sum of a group of histograms.
struct xeloFT_data {
  int setTag = -1;                     // sets of one run or one data file share a tag
  std::string infoText;                // label; the title of the time histogram
  double binWidth = 0.0;               // time resolution of counts in microseconds
  int t0Bin = -1;                      // bin of time zero within counts
  double timeWindow[2] = {-1.0, -1.0}; // microseconds relative to t0; start -1: all
  PDoubleVector counts;                // raw counts, bin 0 of the recorded histogram first
};

class PPrepFourier
{
public:
  PPrepFourier();
  // Packing, background range (two ints) and explicit background values,
  // taken under the rules of SetPacking, SetBkgRange and SetBkg.
  PPrepFourier(int packing, const int* bkgRange, PDoubleVector bkg);
  virtual ~PPrepFourier() = default;

  // Bounds of -1 or more are stored (-1: not set); others are refused with
  // a warning.
  virtual void SetBkgRange(const int* bkgRange);
  // Appends one background value per data set.
  virtual void SetBkg(PDoubleVector bkg);
  // Packing of at least 1; other values are refused with a warning.
  virtual void SetPacking(int packing);
  virtual void AddData(xeloFT_data& data);

  // The processing steps change the working copies; each builds them first
  // when there are none yet for every data set.
  virtual void DoBkgCorrection();
  virtual void DoPacking();
  virtual void DoLifeTimeCorrection(double fudge);

  std::string GetInfo(unsigned int idx) const;
  int GetDataSetTag(unsigned int idx) const;
  unsigned int GetNoOfDataSets() const { return static_cast<unsigned int>(fInputSets.size()); }
  int GetPacking() const { return fPackingFactor; }
  const int* GetBkgRange() const { return fBkgBinRange; }
  // The working copy of set idx (null before the first processing step).
  const PDoubleVector* GetWorkData(unsigned int idx) const;

  // One time histogram per working copy, in set order; empty before the
  // first processing step.
  std::vector<std::unique_ptr<rootio::TH1F>> GetData() const;
  // The time histogram of working copy idx; null when there is none.
  std::unique_ptr<rootio::TH1F> GetData(unsigned int idx) const;

private:
  virtual void InitData();
  void EnsureWorkData();

  std::vector<xeloFT_data> fInputSets;
  std::vector<PDoubleVector> fWorkData;
  int fBkgBinRange[2];
  PDoubleVector fBkgValues;
  int fPackingFactor;
};

#endif
