/*
 * Resets and serves the record that is carried from canvas to canvas while t0s are set. The
 * readers answer an index outside a list with null, -1 or 0 instead of reading past its end, while
 * the t0 writers grow a list to fit, so a caller need not know how far the lists have been filled.
 */
#include "PXeloT0Data.h"

void PXeloT0Data::InitData()
{
  fSingleHisto = true;
  fRawRunData.clear();
  fRunNo = -1;
  fAddRunIdx = -1;
  fHistoNoIdx = -1;
  fHistoNo.clear();
  fDetectorTag = -1;
  fCmdTag = -1;
  fT0.clear();
  for (auto& list : fAddT0)
    list.clear();
  fAddT0.clear();
  fT0Data = -1;
}

PRawRunData* PXeloT0Data::GetRawRunData(int idx) const
{
  if (idx < 0 || static_cast<size_t>(idx) >= fRawRunData.size())
    return nullptr;
  return fRawRunData[static_cast<size_t>(idx)];
}

int PXeloT0Data::GetHistoNo(unsigned int idx) const
{
  return idx < fHistoNo.size() ? fHistoNo[idx] : -1;
}

int PXeloT0Data::GetT0Bin(unsigned int idx) const
{
  return idx < fT0.size() ? fT0[idx] : -1;
}

unsigned int PXeloT0Data::GetAddT0BinSize(unsigned int addRunIdx) const
{
  return addRunIdx < fAddT0.size() ? static_cast<unsigned int>(fAddT0[addRunIdx].size()) : 0u;
}

int PXeloT0Data::GetAddT0Bin(unsigned int addRunIdx, unsigned int idx) const
{
  if (addRunIdx >= fAddT0.size() || idx >= fAddT0[addRunIdx].size())
    return -1;
  return fAddT0[addRunIdx][idx];
}

void PXeloT0Data::SetT0Bin(unsigned int value, unsigned int idx)
{
  // Writing index 3 into an empty list leaves 0, 0, 0 and the value; the skipped entries then read
  // as 0, not as the -1 of an absent entry.
  if (idx >= fT0.size())
    fT0.resize(static_cast<size_t>(idx) + 1, 0);
  fT0[idx] = static_cast<int>(value);
}

void PXeloT0Data::SetAddT0Bin(unsigned int value, unsigned int addRunIdx, unsigned int idx)
{
  if (addRunIdx >= fAddT0.size())
    fAddT0.resize(static_cast<size_t>(addRunIdx) + 1);
  PIntVector& list = fAddT0[addRunIdx];
  if (idx >= list.size())
    list.resize(static_cast<size_t>(idx) + 1, 0);
  list[idx] = static_cast<int>(value);
}
