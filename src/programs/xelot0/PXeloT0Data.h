// The record the t0 setter fills for each of its canvases: the raw data of
// a run and its added runs, which histogram is shown, of which detector,
// what is to be set, and the t0 values that align added runs and grouped
// histograms on a range canvas. The raw data are not owned.
#ifndef PXELOT0DATA_H
#define PXELOT0DATA_H

#include <vector>

#include "PXeloTypes.h"

// Detector tags.
constexpr int PXELOT0_FORWARD = 0;
constexpr int PXELOT0_BACKWARD = 1;

// Command tags: what a canvas sets.
constexpr int PXELOT0_GET_T0 = 0;
constexpr int PXELOT0_GET_DATA_AND_BKG_RANGE = 1; // the sum of a group or of added runs
constexpr int PXELOT0_GET_T0_DATA_AND_BKG_RANGE = 2;

class PXeloT0Data
{
public:
  PXeloT0Data() { InitData(); }
  virtual ~PXeloT0Data() = default;
  PXeloT0Data(const PXeloT0Data&) = default;
  PXeloT0Data& operator=(const PXeloT0Data&) = default;

  virtual void InitData();

  virtual bool IsSingleHisto() const { return fSingleHisto; }
  virtual unsigned int GetRawRunDataSize() const { return static_cast<unsigned int>(fRawRunData.size()); }
  // Null when idx is negative or not below the size.
  virtual PRawRunData* GetRawRunData(int idx) const;
  virtual int GetRunNo() const { return fRunNo; }
  virtual int GetAddRunIdx() const { return fAddRunIdx; }
  virtual int GetHistoNoIdx() const { return fHistoNoIdx; }
  virtual unsigned int GetHistoNoSize() const { return static_cast<unsigned int>(fHistoNo.size()); }
  // -1 when idx is not below the size (the same for the t0 lists).
  virtual int GetHistoNo(unsigned int idx) const;
  virtual int GetDetectorTag() const { return fDetectorTag; }
  virtual int GetCmdTag() const { return fCmdTag; }
  virtual unsigned int GetT0BinSize() const { return static_cast<unsigned int>(fT0.size()); }
  virtual int GetT0Bin(unsigned int idx) const;
  virtual unsigned int GetAddT0Entries() const { return static_cast<unsigned int>(fAddT0.size()); }
  // 0 when there is no such added run.
  virtual unsigned int GetAddT0BinSize(unsigned int addRunIdx) const;
  virtual int GetAddT0Bin(unsigned int addRunIdx, unsigned int idx) const;
  virtual int GetT0BinData() const { return fT0Data; }

  virtual void SetSingleHisto(bool single) { fSingleHisto = single; }
  virtual void SetRawRunData(std::vector<PRawRunData*> rawRunData) { fRawRunData = std::move(rawRunData); }
  virtual void SetRunNo(unsigned int runNo) { fRunNo = static_cast<int>(runNo); }
  virtual void SetAddRunIdx(unsigned int idx) { fAddRunIdx = static_cast<int>(idx); }
  virtual void SetHistoNoIdx(unsigned int idx) { fHistoNoIdx = static_cast<int>(idx); }
  virtual void SetHistoNo(PIntVector histoNo) { fHistoNo = std::move(histoNo); }
  virtual void SetDetectorTag(unsigned int tag) { fDetectorTag = static_cast<int>(tag); }
  virtual void SetCmdTag(unsigned int tag) { fCmdTag = static_cast<int>(tag); }
  // The lists grow as needed (new entries 0).
  virtual void SetT0Bin(unsigned int value, unsigned int idx);
  virtual void SetAddT0Bin(unsigned int value, unsigned int addRunIdx, unsigned int idx);
  virtual void SetT0BinData(unsigned int value) { fT0Data = static_cast<int>(value); }

private:
  bool fSingleHisto = true;
  std::vector<PRawRunData*> fRawRunData; // index 0 the run, k > 0 its k-th added run
  int fRunNo = -1;                       // RUN block, from 0
  int fAddRunIdx = -1;                   // which entry of fRawRunData is shown
  int fHistoNoIdx = -1;                  // position of the histogram shown in fHistoNo
  PIntVector fHistoNo;                   // the whole forward or backward group
  int fDetectorTag = -1;
  int fCmdTag = -1;
  PIntVector fT0;                 // the run's t0 channels, in the RUN block's order
  std::vector<PIntVector> fAddT0; // per added run k, at k - 1
  int fT0Data = -1;               // the data file's t0 of the histogram shown
};

#endif
