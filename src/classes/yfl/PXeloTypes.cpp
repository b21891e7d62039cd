// Behaviour of the shared value records: list setters that grow, getters
// that answer the undefined value out of range, and the RRF conversions.
#include "PXeloTypes.h"

#include <iostream>

#include "StrUtil.h"

namespace
{

// List setter rule: -1 appends, an index inside replaces, an index beyond
// the end grows the list with empty entries first; other negative indices
// store nothing.
template <typename T> void SetListEntry(std::vector<T>& list, const T& value, int idx)
{
  if (idx == -1) {
    list.push_back(value);
    return;
  }
  if (idx < 0)
    return;
  auto uidx = static_cast<size_t>(idx);
  // With one entry and idx = 3 the list grows to four; entries 1 and 2 are value-initialized, that
  // is 0 for numbers and "" for strings.
  if (uidx >= list.size())
    list.resize(uidx + 1, T{});
  list[uidx] = value;
}

void WarnOutOfRange(const char* where, unsigned int idx, size_t size)
{
  std::cerr << std::endl
            << ">> " << where << ": **WARNING** idx=" << idx << " is out of range [0," << size << "[." << std::endl;
}

void RangeWarning(const char* where, int idx, const char* tail)
{
  std::cerr << std::endl << ">> " << where << ": **WARNING** idx=" << idx << tail << std::endl;
}

// Knows just MHz, Mc and T, in upper or lower case. A null pointer and other text, "kHz" and "G"
// included, give RRF_UNIT_UNDEF.
int UnitTag(const char* unit)
{
  if (unit == nullptr)
    return RRF_UNIT_UNDEF;
  if (strutil::EqualsNoCase(unit, "MHz"))
    return RRF_UNIT_MHz;
  if (strutil::EqualsNoCase(unit, "Mc"))
    return RRF_UNIT_Mcs;
  if (strutil::EqualsNoCase(unit, "T"))
    return RRF_UNIT_T;
  return RRF_UNIT_UNDEF;
}

} // namespace

//-----------------------------------------------------------------------------
// PRunData
//-----------------------------------------------------------------------------
void PRunData::SetTheoryValue(unsigned int idx, double dval)
{
  // The sum is done in size_t, since idx + 1 in unsigned int would wrap to 0 for the largest idx.
  // Skipped entries become 0.0.
  if (idx >= fTheory.size())
    fTheory.resize(static_cast<size_t>(idx) + 1, 0.0);
  fTheory[idx] = dval;
}

//-----------------------------------------------------------------------------
// PNonXeloRawRunData
//-----------------------------------------------------------------------------
void PNonXeloRawRunData::SetSize(unsigned int size)
{
  // Clearing first drops the old inner lists; resize alone would keep their values. Afterwards
  // both lists have size empty inner lists, one per data column, ready for the Append methods. The
  // labels are not sized here.
  fData.clear();
  fErrData.clear();
  fData.resize(size);
  fErrData.resize(size);
}

void PNonXeloRawRunData::SetLabel(unsigned int idx, const std::string& str)
{
  if (idx >= fLabels.size()) {
    WarnOutOfRange("PNonXeloRawRunData::SetLabel", idx, fLabels.size());
    return;
  }
  fLabels[idx] = str;
}

void PNonXeloRawRunData::AppendSubData(unsigned int idx, double dval)
{
  // Does not grow the outer list: SetSize must have made the entry before, otherwise the value is
  // dropped with a warning.
  if (idx >= fData.size()) {
    WarnOutOfRange("PNonXeloRawRunData::AppendSubData", idx, fData.size());
    return;
  }
  fData[idx].push_back(dval);
}

void PNonXeloRawRunData::AppendSubErrData(unsigned int idx, double dval)
{
  if (idx >= fErrData.size()) {
    WarnOutOfRange("PNonXeloRawRunData::AppendSubErrData", idx, fErrData.size());
    return;
  }
  fErrData[idx].push_back(dval);
}

//-----------------------------------------------------------------------------
// PRawRunDataSet
//-----------------------------------------------------------------------------
void PRawRunDataSet::Clear()
{
  fName = "n/a";
  fHistoNo = -1;
  fTimeZeroBin = 0.0;
  fTimeZeroBinEstimated = 0.0;
  fFirstGoodBin = 0;
  fLastGoodBin = 0;
  fFirstBkgBin = 0;
  fLastBkgBin = 0;
  fData.clear();
}

//-----------------------------------------------------------------------------
// PRawRunDataVector
//-----------------------------------------------------------------------------
bool PRawRunDataVector::IsPresent(int histoNo) const
{
  // Looks for the histogram number stored in a set, not for a position in the vector.
  return Get(histoNo) != nullptr;
}

PRawRunDataSet* PRawRunDataVector::GetSet(unsigned int idx)
{
  // Here idx is the position in the vector, unlike the histogram number that Get expects. The
  // pointer refers into fDataVec, so a later Set that makes the vector grow can invalidate it.
  if (idx >= fDataVec.size())
    return nullptr;
  return &fDataVec[idx];
}

const PRawRunDataSet* PRawRunDataVector::GetSet(unsigned int idx) const
{
  if (idx >= fDataVec.size())
    return nullptr;
  return &fDataVec[idx];
}

PRawRunDataSet* PRawRunDataVector::Get(int histoNo)
{
  // Searches from the front, so the first set wins when two carry the same histogram number.
  for (auto& set : fDataVec)
    if (set.GetHistoNo() == histoNo)
      return &set;
  return nullptr;
}

const PRawRunDataSet* PRawRunDataVector::Get(int histoNo) const
{
  for (const auto& set : fDataVec)
    if (set.GetHistoNo() == histoNo)
      return &set;
  return nullptr;
}

PDoubleVector* PRawRunDataVector::GetData(int histoNo)
{
  PRawRunDataSet* set = Get(histoNo);
  // The pointer refers to the data inside the stored set and is null when no set has this number.
  return set ? set->GetData() : nullptr;
}

double PRawRunDataVector::GetT0Bin(int histoNo) const
{
  const PRawRunDataSet* set = Get(histoNo);
  // A missing set gives -1.0 here but PXELO_UNDEFINED in GetT0BinEstimated, so callers have to
  // test the two results differently.
  return set ? set->GetTimeZeroBin() : -1.0;
}

double PRawRunDataVector::GetT0BinEstimated(int histoNo) const
{
  const PRawRunDataSet* set = Get(histoNo);
  return set ? set->GetTimeZeroBinEstimated() : PXELO_UNDEFINED;
}

PIntPair PRawRunDataVector::GetBkgBin(int histoNo) const
{
  const PRawRunDataSet* set = Get(histoNo);
  // The pair (-1, -1) stands for a histogram that is not there, the same as in GetGoodDataBin.
  return set ? PIntPair(set->GetFirstBkgBin(), set->GetLastBkgBin()) : PIntPair(-1, -1);
}

PIntPair PRawRunDataVector::GetGoodDataBin(int histoNo) const
{
  const PRawRunDataSet* set = Get(histoNo);
  return set ? PIntPair(set->GetFirstGoodBin(), set->GetLastGoodBin()) : PIntPair(-1, -1);
}

void PRawRunDataVector::Set(PRawRunDataSet dataSet, int idx)
{
  // idx is a position, with -1 to append; the histogram number inside dataSet plays no part.
  // Storing a number that is already present at another position therefore leaves two sets, and
  // Get finds the first.
  SetListEntry(fDataVec, dataSet, idx);
}

//-----------------------------------------------------------------------------
// PRawRunData
//-----------------------------------------------------------------------------
double PRawRunData::GetTemperature(unsigned int idx) const
{
  if (idx >= fTemp.size()) {
    WarnOutOfRange("PRawRunData::GetTemperature", idx, fTemp.size());
    return PXELO_UNDEFINED;
  }
  return fTemp[idx].first;
}

double PRawRunData::GetTempError(unsigned int idx) const
{
  if (idx >= fTemp.size()) {
    WarnOutOfRange("PRawRunData::GetTempError", idx, fTemp.size());
    return PXELO_UNDEFINED;
  }
  return fTemp[idx].second;
}

double PRawRunData::GetRingAnode(unsigned int idx) const
{
  if (idx >= fRingAnode.size()) {
    WarnOutOfRange("PRawRunData::GetRingAnode", idx, fRingAnode.size());
    return PXELO_UNDEFINED;
  }
  return fRingAnode[idx];
}

PRawRunDataSet* PRawRunData::GetDataSet(unsigned int idx, bool byHistoNo)
{
  // The flag decides what idx means. If the set at position 0 has histogram number 21, then (21,
  // true) and (0, false) give the same set. Either way the result is null when there is no match.
  if (byHistoNo)
    return fData.Get(static_cast<int>(idx));
  return fData.GetSet(idx);
}

void PRawRunData::SetTemperature(unsigned int idx, double temp, double errTemp)
{
  // Temperature and error are kept as one pair, so this call replaces both. Skipped entries become
  // (0.0, 0.0), which GetTemperature returns as ordinary values and not as undefined.
  if (idx >= fTemp.size())
    fTemp.resize(static_cast<size_t>(idx) + 1, PDoublePair(0.0, 0.0));
  fTemp[idx] = PDoublePair(temp, errTemp);
}

void PRawRunData::SetTempError(unsigned int idx, double errTemp)
{
  // An existing entry keeps its temperature and gets only a new error.
  if (idx < fTemp.size()) {
    fTemp[idx].second = errTemp;
    return;
  }
  // For a new entry the temperature is not known yet and is marked undefined. On an empty list idx
  // = 2 gives (0.0, 0.0) twice, followed by (PXELO_UNDEFINED, errTemp).
  fTemp.resize(static_cast<size_t>(idx) + 1, PDoublePair(0.0, 0.0));
  fTemp[idx] = PDoublePair(PXELO_UNDEFINED, errTemp);
}

void PRawRunData::SetRingAnode(unsigned int idx, double dval)
{
  if (idx >= fRingAnode.size())
    fRingAnode.resize(static_cast<size_t>(idx) + 1, 0.0);
  fRingAnode[idx] = dval;
}

void PRawRunData::SetDataSet(const PRawRunDataSet& dataSet, unsigned int idx)
{
  // After the cast the largest unsigned idx becomes -1 and so appends, as the rule of SetListEntry
  // says.
  fData.Set(dataSet, static_cast<int>(idx));
}

//-----------------------------------------------------------------------------
// PYflRangeFields
//-----------------------------------------------------------------------------
int PYflRangeFields::GetDataRange(unsigned int idx) const
{
  if (idx > 3)
    return -1;
  return fDataRange[idx];
}

double PYflRangeFields::GetT0Bin(unsigned int idx) const
{
  if (idx >= fT0.size())
    return -1.0;
  return fT0[idx];
}

int PYflRangeFields::GetAddT0BinSize(unsigned int addRunIdx) const
{
  // -1 means that there is no such added run, while 0 means that the run has an entry but no t0
  // bins yet.
  if (addRunIdx >= fAddT0.size())
    return -1;
  return static_cast<int>(fAddT0[addRunIdx].size());
}

double PYflRangeFields::GetAddT0Bin(unsigned int addRunIdx, unsigned int histoIdx) const
{
  // The order of the tests matters: fAddT0[addRunIdx] may be touched only after addRunIdx is known
  // to be in range.
  if (addRunIdx >= fAddT0.size() || histoIdx >= fAddT0[addRunIdx].size())
    return -1.0;
  return fAddT0[addRunIdx][histoIdx];
}

double PYflRangeFields::GetFitRange(unsigned int idx) const
{
  if (idx > 1)
    return PXELO_UNDEFINED;
  return fFitRange[idx];
}

int PYflRangeFields::GetFitRangeOffset(unsigned int idx) const
{
  if (idx > 1)
    return -1;
  return fFitRangeOffset[idx];
}

void PYflRangeFields::SetDataRange(int ival, int idx)
{
  // The negative case has to be caught before the cast to size_t, which would turn it into a huge
  // index. The warning takes its class name from fBlockClass, so the message can name the block
  // type that uses these shared fields.
  if (idx < 0 || idx > 3) {
    RangeWarning((std::string(fBlockClass) + "::SetDataRange").c_str(), idx, ", only idx=0..3 are sensible.");
    return;
  }
  fDataRange[static_cast<size_t>(idx)] = ival;
}

void PYflRangeFields::SetT0Bin(double dval, int idx)
{
  SetListEntry(fT0, dval, idx);
}

void PYflRangeFields::SetAddT0Bin(double dval, unsigned int addRunIdx, unsigned int histoNoIdx)
{
  // Grows in two steps, first the list of added runs, then the t0 list of this run only. On empty
  // data, run 1 with histogram index 2 gives run 0 no entries and run 1 three, of which the first
  // two are 0.0.
  if (addRunIdx >= fAddT0.size())
    fAddT0.resize(static_cast<size_t>(addRunIdx) + 1);
  PDoubleVector& list = fAddT0[addRunIdx];
  if (histoNoIdx >= list.size())
    list.resize(static_cast<size_t>(histoNoIdx) + 1, 0.0);
  list[histoNoIdx] = dval;
}

void PYflRangeFields::SetFitRange(double dval, unsigned int idx)
{
  // Indices above 1 are dropped without a message, in contrast to SetDataRange.
  if (idx > 1)
    return;
  fFitRange[idx] = dval;
}

void PYflRangeFields::SetFitRangeOffset(int ival, unsigned int idx)
{
  if (idx > 1)
    return;
  fFitRangeOffset[idx] = ival;
}

//-----------------------------------------------------------------------------
// PYflGlobalBlock
//-----------------------------------------------------------------------------
double PYflGlobalBlock::GetRRFFreq(const char* unit) const
{
  // The frequency is stored in the unit it was given in and converted on each request. An unknown
  // requested unit gives PXELO_RRF_FREQ_UNDEF, while a known one gives 0.0 if the stored unit has
  // no conversion, for instance when it is still undefined.
  const int req = UnitTag(unit);
  if (req == RRF_UNIT_UNDEF)
    return PXELO_RRF_FREQ_UNDEF;

  const double f = fRRFFreq;
  switch (req) {
  case RRF_UNIT_MHz:
    if (fRRFUnitTag == RRF_UNIT_MHz)
      return f;
    // Mc is an angular frequency, larger than the one in MHz by 2 pi: a stored 2 pi Mc is returned
    // as 1 MHz.
    if (fRRFUnitTag == RRF_UNIT_Mcs)
      return f / PXELO_TWO_PI;
    // The factor 1.0e4 turns tesla into gauss, so GAMMA_BAR_MUON is applied here as MHz per gauss.
    // The tesla case further down undoes this with 1.0e-4.
    if (fRRFUnitTag == RRF_UNIT_T)
      return f * 1.0e4 * GAMMA_BAR_MUON;
    return 0.0;
  case RRF_UNIT_Mcs:
    if (fRRFUnitTag == RRF_UNIT_MHz)
      return f * PXELO_TWO_PI;
    if (fRRFUnitTag == RRF_UNIT_Mcs)
      return f;
    if (fRRFUnitTag == RRF_UNIT_T)
      return f * 1.0e4 * PXELO_TWO_PI * GAMMA_BAR_MUON;
    return 0.0;
  // Only tesla can arrive here, as UnitTag yields no further units and the undefined one has
  // already returned.
  default: // tesla
    if (fRRFUnitTag == RRF_UNIT_MHz)
      return f / GAMMA_BAR_MUON * 1.0e-4;
    if (fRRFUnitTag == RRF_UNIT_Mcs)
      return f / 0.08516154557746944 * 1.0e-4;
    if (fRRFUnitTag == RRF_UNIT_T)
      return f;
    return 0.0;
  }
}

std::string PYflGlobalBlock::GetRRFUnit() const
{
  switch (fRRFUnitTag) {
  case RRF_UNIT_kHz:
    return "kHz";
  case RRF_UNIT_MHz:
    return "MHz";
  case RRF_UNIT_Mcs:
    return "Mc";
  case RRF_UNIT_G:
    return "G";
  case RRF_UNIT_T:
    return "T";
  default:
    return "??";
  }
}

void PYflGlobalBlock::SetRRFFreq(double freq, const char* unit)
{
  // Frequency and unit tag change together. An unknown unit resets both, so that an earlier
  // frequency does not live on after a failed call; GetRRFFreq("MHz") then gives 0.0.
  const int tag = UnitTag(unit);
  if (tag == RRF_UNIT_UNDEF) {
    std::cerr << std::endl
              << ">> PYflGlobalBlock::SetRRFFreq: **ERROR** found undefined RRF unit '" << (unit ? unit : "") << "'!"
              << std::endl;
    std::cerr << ">>                              Will set RRF frequency to 0.0." << std::endl;
    fRRFFreq = 0.0;
    fRRFUnitTag = RRF_UNIT_UNDEF;
    return;
  }
  fRRFFreq = freq;
  fRRFUnitTag = tag;
}

void PYflGlobalBlock::SetRRFPacking(int pack)
{
  // Zero and all negative values are stored as -1, so there is a single value to test for an
  // unusable packing.
  if (pack <= 0) {
    std::cerr << std::endl
              << "PYflGlobalBlock::SetRRFPacking: **WARNING** found RRF packing <= 0. Likely doesn't make any sense."
              << std::endl;
    pack = -1;
  }
  fRRFPacking = pack;
}

//-----------------------------------------------------------------------------
// PYflRunBlock
//-----------------------------------------------------------------------------
void PYflRunBlock::CleanUp()
{
  // Must be read before the assignment below, which replaces the whole block with a fresh one.
  // Alpha is the one value carried over the reset.
  const double alpha = GetEstimatedAlpha();
  *this = PYflRunBlock();
  SetAlpha(alpha);
}

namespace
{
// Null tells a missing entry from one that is present but empty, such as those SetListEntry adds
// to fill a gap. The pointer refers into the list and must not be kept across a setter call or
// CleanUp.
const std::string* EntryOrNull(const PStringVector& list, unsigned int idx)
{
  if (idx >= list.size())
    return nullptr;
  return &list[idx];
}

} // namespace

const std::string* PYflRunBlock::GetRunName(unsigned int idx) const
{
  return EntryOrNull(fRunName, idx);
}
const std::string* PYflRunBlock::GetBeamline(unsigned int idx) const
{
  return EntryOrNull(fBeamline, idx);
}
const std::string* PYflRunBlock::GetInstitute(unsigned int idx) const
{
  return EntryOrNull(fInstitute, idx);
}
const std::string* PYflRunBlock::GetFileFormat(unsigned int idx) const
{
  return EntryOrNull(fFileFormat, idx);
}

int PYflRunBlock::GetMap(unsigned int idx) const
{
  // -1 stands for a missing entry, as in the two histogram getters below.
  return idx < fMap.size() ? fMap[idx] : -1;
}

int PYflRunBlock::GetForwardHistoNo(unsigned int idx) const
{
  return idx < fForwardHistoNo.size() ? fForwardHistoNo[idx] : -1;
}

int PYflRunBlock::GetBackwardHistoNo(unsigned int idx) const
{
  return idx < fBackwardHistoNo.size() ? fBackwardHistoNo[idx] : -1;
}

double PYflRunBlock::GetBkgEstimated(unsigned int idx) const
{
  // There are exactly two values, so the index is checked against 1 and not against a list size.
  if (idx > 1)
    return PXELO_UNDEFINED;
  return fBkgEstimated[idx];
}

double PYflRunBlock::GetBkgFix(unsigned int idx) const
{
  if (idx > 1)
    return PXELO_UNDEFINED;
  return fBkgFix[idx];
}

int PYflRunBlock::GetBkgRange(unsigned int idx) const
{
  if (idx > 3)
    return -1;
  return fBkgRange[idx];
}

void PYflRunBlock::SetRunName(const std::string& str, int idx)
{
  // This setter and those down to SetBackwardHistoNo follow SetListEntry: -1 appends, and an index
  // past the end makes the list grow.
  SetListEntry(fRunName, str, idx);
}
void PYflRunBlock::SetBeamline(const std::string& str, int idx)
{
  SetListEntry(fBeamline, str, idx);
}
void PYflRunBlock::SetInstitute(const std::string& str, int idx)
{
  SetListEntry(fInstitute, str, idx);
}
void PYflRunBlock::SetFileFormat(const std::string& str, int idx)
{
  SetListEntry(fFileFormat, str, idx);
}
void PYflRunBlock::SetMap(int mapVal, int idx)
{
  SetListEntry(fMap, mapVal, idx);
}
void PYflRunBlock::SetForwardHistoNo(int histoNo, int idx)
{
  SetListEntry(fForwardHistoNo, histoNo, idx);
}
void PYflRunBlock::SetBackwardHistoNo(int histoNo, int idx)
{
  SetListEntry(fBackwardHistoNo, histoNo, idx);
}

void PYflRunBlock::SetBkgEstimated(double dval, int idx)
{
  // The array has a fixed size, so -1 does not append here as it does in the list setters above;
  // it is refused with a warning and nothing changes.
  if (idx < 0 || idx > 1) {
    RangeWarning("PYflRunBlock::SetBkgEstimated", idx, ", only idx=0,1 are sensible.");
    return;
  }
  fBkgEstimated[static_cast<size_t>(idx)] = dval;
}

void PYflRunBlock::SetBkgFix(double dval, int idx)
{
  if (idx < 0 || idx > 1) {
    RangeWarning("PYflRunBlock::SetBkgFix", idx, ", only idx=0,1 are sensible.");
    return;
  }
  fBkgFix[static_cast<size_t>(idx)] = dval;
}

void PYflRunBlock::SetBkgRange(int ival, int idx)
{
  // Four entries, hence the limit of 3. Negative values must be stopped before the cast to size_t.
  if (idx < 0 || idx > 3) {
    RangeWarning("PYflRunBlock::SetBkgRange", idx, ", only idx=0..3 are sensible.");
    return;
  }
  fBkgRange[static_cast<size_t>(idx)] = ival;
}

void PYflRunBlock::SetMapGlobal(unsigned int idx, int ival)
{
  // Brings fMapGlobal to the length of fMap, with -1 for new entries, so fMap has to be filled
  // first. Only places where fMap holds 1 or more take a value: with fMap = {3, 0}, the call (0,
  // 7) gives {7, -1}, and a following (1, 8) changes nothing.
  fMapGlobal.resize(fMap.size(), -1);
  if (idx < fMap.size() && fMap[idx] >= 1)
    fMapGlobal[idx] = ival;
}
