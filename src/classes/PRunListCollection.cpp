/*
 * Keeps the runs of a fit in three vectors, one for each fit type that Add() can build (0, 2 and
 * 4), and answers queries for chi-square, likelihood, bin counts and data sets from them. Queries
 * by fit type sum over one vector. Queries by RUN block go through RunPosition(), which turns the
 * block index into a fit type and a place in that type's vector. This mapping holds only if Add()
 * was called once for each RUN block, in ascending order from 0. The RRF, BNMR and NonXelo queries
 * have no vector behind them and answer with 0.0 or a null pointer.
 */
#include "PRunListCollection.h"

#include <iostream>

#include "PRunAsymmetry.h"
#include "PRunDataHandler.h"
#include "PRunMuMinus.h"
#include "PRunSingleHisto.h"
#include "PYflHandler.h"

namespace {

// Works on each of the three run vectors, since their elements share the method names used here.
// An empty vector gives 0.0, so a fit type without runs adds nothing when a caller totals the
// types.
template <class List>
double SumChisq(const List& list, const PDoubleVector& par)
{
  double sum = 0.0;
  for (const auto& run : list)
    sum += run->CalcChiSquare(par);
  return sum;
}

// Likelihood counterpart of SumChisq(), with the same result of 0.0 for an empty vector.
template <class List>
double SumMaxLH(const List& list, const PDoubleVector& par)
{
  double sum = 0.0;
  for (const auto& run : list)
    sum += run->CalcMaxLikelihood(par);
  return sum;
}

// The meaning of index depends on tag: with kIndex it is a position in the vector, with kRunNo it
// is compared with what GetRunNo() returns. A null pointer comes back for a position past the end,
// for a run number that is not found and for any other tag. Only the first of these prints a
// message, so callers must test the result.
template <class List>
PRunData* Lookup(List& list, unsigned int index, PRunListCollection::EDataSwitch tag, const char* text)
{
  if (tag == PRunListCollection::kIndex) {
    if (index >= list.size()) {
      std::cerr << "\n" << text << index << " out of bounds\n";
      return nullptr;
    }
    // The theory is recalculated before the data set is handed out by position. The run number
    // branch below skips this step and returns the data set as it stands.
    list[index]->CalcTheory();
    return list[index]->GetData();
  }
  if (tag == PRunListCollection::kRunNo) {
    // The first match wins, so if two runs carry the same number, the later one can be reached
    // only by kIndex.
    for (auto& run : list) {
      if (run->GetRunNo() == index)
        return run->GetData();
    }
  }
  return nullptr;
}

// The upper bound n is exclusive, which the reversed bracket shows: with three runs the text ends
// in [0..3[. Callers pass 0 for n when there is no handler.
void OutOfRange(const char* text, unsigned int idx, unsigned int n)
{
  std::cerr << text << idx << " is out of range [0.." << n << "[\n\n";
}

} // namespace

// Stores the two pointers without taking ownership, as the destructor does not delete them. The
// vectors stay empty until Add() is called.
PRunListCollection::PRunListCollection(PYflHandler* yflHandler, PRunDataHandler* dataHandler, bool theoAsData)
    : fTheoAsData(theoAsData), fYflHandler(yflHandler), fDataHandler(dataHandler)
{
}

// CleanUp() has to run while the run objects still exist, so each vector is walked first and
// cleared afterwards, when the unique pointers destroy the objects.
PRunListCollection::~PRunListCollection()
{
  for (auto& r : fSingleHistoRuns)
    r->CleanUp();
  fSingleHistoRuns.clear();
  for (auto& r : fAsymmetryRuns)
    r->CleanUp();
  fAsymmetryRuns.clear();
  for (auto& r : fMuMinusRuns)
    r->CleanUp();
  fMuMinusRuns.clear();
}

// Builds the run object for one RUN block, counted from 0, and returns whether that object is
// valid. The negative test comes before the cast, because -1 would otherwise turn into a huge
// unsigned number. An object that reports itself invalid still stays in its vector, which keeps
// the later positions in step with RunPosition().
bool PRunListCollection::Add(int runNo, EPXeloHandleTag tag)
{
  if (fYflHandler == nullptr || runNo < 0 || static_cast<unsigned int>(runNo) >= fYflHandler->GetNoOfRuns())
    return false;
  const unsigned int idx = static_cast<unsigned int>(runNo);
  int fitType = (*fYflHandler->GetYflRunList())[idx].GetFitType();
  // A fit type of -1 in the RUN block means that the GLOBAL block decides. RunPosition() applies
  // the same rule, and the two must stay alike, or block indices would lead to the wrong run.
  if (fitType == -1)
    fitType = fYflHandler->GetYflGlobal()->GetFitType();

  switch (fitType) {
    case 0:
      fSingleHistoRuns.push_back(std::make_unique<PRunSingleHisto>(fYflHandler, fDataHandler, idx, tag, fTheoAsData));
      return fSingleHistoRuns.back()->IsValid();
    case 2:
      fAsymmetryRuns.push_back(std::make_unique<PRunAsymmetry>(fYflHandler, fDataHandler, idx, tag, fTheoAsData));
      return fAsymmetryRuns.back()->IsValid();
    case 4:
      fMuMinusRuns.push_back(std::make_unique<PRunMuMinus>(fYflHandler, fDataHandler, idx, tag, fTheoAsData));
      return fMuMinusRuns.back()->IsValid();
    case 1:
    case 3:
    case 5:
    case 8:
      // Nothing is stored for these types. RunPosition() counts such blocks under their own type,
      // so they do not shift the positions of types 0, 2 and 4. The message counts blocks from
      // one, so idx 0 is reported as RUN block 1.
      std::cerr << "\n>> PRunListCollection::Add(): **ERROR** fit type " << fitType << " of RUN block " << idx + 1
                << " is not supported by this build, sorry.\n";
      return false;
    default:
      // Ends here without a message, for instance when neither the RUN nor the GLOBAL block sets a
      // type and fitType is still -1.
      return false;
  }
}

// The same list of ranges goes to every run of all three vectors. The count returned by
// GetNoOfFitBins() is not used here.
void PRunListCollection::SetFitRange(PDoublePairVector fitRange)
{
  for (auto& r : fSingleHistoRuns) {
    r->SetFitRange(fitRange);
    r->GetNoOfFitBins(); // recounts the fitted bins
  }
  for (auto& r : fAsymmetryRuns) {
    r->SetFitRange(fitRange);
    r->GetNoOfFitBins();
  }
  for (auto& r : fMuMinusRuns) {
    r->SetFitRange(fitRange);
    r->GetNoOfFitBins();
  }
}

// The text is handed on unparsed, and each run interprets it in its own SetFitRangeBin().
void PRunListCollection::SetFitRange(std::string fitRange)
{
  for (auto& r : fSingleHistoRuns)
    r->SetFitRangeBin(fitRange);
  for (auto& r : fAsymmetryRuns)
    r->SetFitRangeBin(fitRange);
  for (auto& r : fMuMinusRuns)
    r->SetFitRangeBin(fitRange);
}

double PRunListCollection::GetSingleHistoChisq(const PDoubleVector& par) const
{
  return SumChisq(fSingleHistoRuns, par);
}
// Add() creates no runs of this kind, so the contribution is zero whatever the parameters are.
double PRunListCollection::GetSingleHistoRRFChisq(const PDoubleVector& /*par*/) const { return 0.0; }
double PRunListCollection::GetAsymmetryChisq(const PDoubleVector& par) const { return SumChisq(fAsymmetryRuns, par); }
double PRunListCollection::GetAsymmetryRRFChisq(const PDoubleVector& /*par*/) const { return 0.0; }
double PRunListCollection::GetAsymmetryBNMRChisq(const PDoubleVector& /*par*/) const { return 0.0; }
double PRunListCollection::GetMuMinusChisq(const PDoubleVector& par) const { return SumChisq(fMuMinusRuns, par); }
double PRunListCollection::GetNonXeloChisq(const PDoubleVector& /*par*/) const { return 0.0; }

double PRunListCollection::GetSingleHistoMaximumLikelihood(const PDoubleVector& par) const
{
  return SumMaxLH(fSingleHistoRuns, par);
}
double PRunListCollection::GetSingleHistoRRFMaximumLikelihood(const PDoubleVector& /*par*/) const { return 0.0; }
double PRunListCollection::GetAsymmetryMaximumLikelihood(const PDoubleVector& par) const
{
  return SumMaxLH(fAsymmetryRuns, par);
}
double PRunListCollection::GetAsymmetryRRFMaximumLikelihood(const PDoubleVector& /*par*/) const { return 0.0; }
double PRunListCollection::GetAsymmetryBNMRMaximumLikelihood(const PDoubleVector& /*par*/) const { return 0.0; }
double PRunListCollection::GetMuMinusMaximumLikelihood(const PDoubleVector& par) const
{
  return SumMaxLH(fMuMinusRuns, par);
}
double PRunListCollection::GetNonXeloMaximumLikelihood(const PDoubleVector& /*par*/) const { return 0.0; }

// Finds the vector and the position that belong to RUN block idx by counting the earlier blocks of
// the same effective type. Take a global type of 0 and block types 0, 2, -1, 2: block 2 resolves
// to type 0 at position 1, and block 3 to type 2 at position 1. On failure it returns false and
// leaves fitType and pos untouched.
bool PRunListCollection::RunPosition(unsigned int idx, int& fitType, unsigned int& pos) const
{
  if (fYflHandler == nullptr || idx >= fYflHandler->GetNoOfRuns())
    return false;
  const PYflRunList& runs = *fYflHandler->GetYflRunList();
  const int globalType = fYflHandler->GetYflGlobal()->GetFitType();
  auto effective = [&](unsigned int i) {
    const int t = runs[i].GetFitType();
    return t == -1 ? globalType : t;
  };
  fitType = effective(idx);
  pos = 0;
  for (unsigned int i = 0; i < idx; ++i) {
    if (effective(i) == fitType)
      ++pos;
  }
  return true;
}

// An index beyond the RUN blocks prints a message and yields 0.0. A block whose type has no vector
// here, or whose run has not been added, also yields 0.0 but without a message, so 0.0 does not by
// itself mean a perfect fit.
double PRunListCollection::GetSingleRunChisq(const PDoubleVector& par, unsigned int idx) const
{
  int type = -1;
  unsigned int pos = 0;
  if (!RunPosition(idx, type, pos)) {
    OutOfRange(">> PRunListCollection::GetSingleRunChisq() **ERROR** idx=", idx,
               fYflHandler ? fYflHandler->GetNoOfRuns() : 0);
    return 0.0;
  }
  // RunPosition() counts blocks in the fit description, not stored runs, so the position must
  // still be checked against the vector. It can lie past the end while Add() has not yet been
  // called for every block.
  if (type == 0 && pos < fSingleHistoRuns.size())
    return fSingleHistoRuns[pos]->CalcChiSquare(par);
  if (type == 2 && pos < fAsymmetryRuns.size())
    return fAsymmetryRuns[pos]->CalcChiSquare(par);
  if (type == 4 && pos < fMuMinusRuns.size())
    return fMuMinusRuns[pos]->CalcChiSquare(par);
  return 0.0;
}

double PRunListCollection::GetSingleRunChisqExpected(const PDoubleVector& par, unsigned int idx) const
{
  int type = -1;
  unsigned int pos = 0;
  if (!RunPosition(idx, type, pos)) {
    OutOfRange(">> PRunListCollection::GetSingleRunChisqExpected() **ERROR** idx=", idx,
               fYflHandler ? fYflHandler->GetNoOfRuns() : 0);
    return 0.0;
  }
  if (type == 0 && pos < fSingleHistoRuns.size())
    return fSingleHistoRuns[pos]->CalcChiSquareExpected(par);
  if (type == 2 && pos < fAsymmetryRuns.size())
    return fAsymmetryRuns[pos]->CalcChiSquareExpected(par);
  if (type == 4 && pos < fMuMinusRuns.size())
    return fMuMinusRuns[pos]->CalcChiSquareExpected(par);
  return 0.0;
}

// Only type 0 blocks are evaluated here. Every other type gives 0.0 without a message.
double PRunListCollection::GetSingleRunMaximumLikelihood(const PDoubleVector& par, unsigned int idx) const
{
  int type = -1;
  unsigned int pos = 0;
  if (!RunPosition(idx, type, pos)) {
    OutOfRange(">> PRunListCollection::GetSingleRunMaximumLikelihood() **ERROR** idx=", idx,
               fYflHandler ? fYflHandler->GetNoOfRuns() : 0);
    return 0.0;
  }
  if (type == 0 && pos < fSingleHistoRuns.size())
    return fSingleHistoRuns[pos]->CalcMaxLikelihood(par);
  return 0.0;
}

double PRunListCollection::GetSingleRunMaximumLikelihoodExpected(const PDoubleVector& par, unsigned int idx) const
{
  int type = -1;
  unsigned int pos = 0;
  if (!RunPosition(idx, type, pos)) {
    OutOfRange(">> PRunListCollection::GetSingleRunMaximumLikelihoodExpected() **ERROR** idx=", idx,
               fYflHandler ? fYflHandler->GetNoOfRuns() : 0);
    return 0.0;
  }
  if (type == 0 && pos < fSingleHistoRuns.size())
    return fSingleHistoRuns[pos]->CalcMaxLikelihoodExpected(par);
  return 0.0;
}

// Follows the same scheme as the single-run chi-square, with 0 standing for both an invalid index
// and a block without a stored run.
unsigned int PRunListCollection::GetNoOfBinsFitted(unsigned int idx) const
{
  int type = -1;
  unsigned int pos = 0;
  if (!RunPosition(idx, type, pos)) {
    OutOfRange(">> PRunListCollection::GetNoOfBinsFitted() **ERROR** idx=", idx,
               fYflHandler ? fYflHandler->GetNoOfRuns() : 0);
    return 0;
  }
  if (type == 0 && pos < fSingleHistoRuns.size())
    return fSingleHistoRuns[pos]->GetNoOfFitBins();
  if (type == 2 && pos < fAsymmetryRuns.size())
    return fAsymmetryRuns[pos]->GetNoOfFitBins();
  if (type == 4 && pos < fMuMinusRuns.size())
    return fMuMinusRuns[pos]->GetNoOfFitBins();
  return 0;
}

// Needs no RUN block index and therefore no RunPosition(): it adds up the runs actually stored.
unsigned int PRunListCollection::GetTotalNoOfBinsFitted() const
{
  unsigned int n = 0;
  for (const auto& r : fSingleHistoRuns)
    n += r->GetNoOfFitBins();
  for (const auto& r : fAsymmetryRuns)
    n += r->GetNoOfFitBins();
  for (const auto& r : fMuMinusRuns)
    n += r->GetNoOfFitBins();
  return n;
}

PRunData* PRunListCollection::GetSingleHisto(unsigned int index, EDataSwitch tag)
{
  return Lookup(fSingleHistoRuns, index, tag, ">> PRunListCollection::GetSingleHisto(): **ERROR** index = ");
}

// The local vector is empty, so Lookup() reports any position as out of bounds and finds no run
// number. The element type merely gives the template something to compile with.
PRunData* PRunListCollection::GetSingleHistoRRF(unsigned int index, EDataSwitch tag)
{
  std::vector<std::unique_ptr<PRunSingleHisto>> none;
  return Lookup(none, index, tag, ">> PRunListCollection::GetSingleHistoRRF(): **ERROR** index = ");
}

PRunData* PRunListCollection::GetAsymmetry(unsigned int index, EDataSwitch tag)
{
  return Lookup(fAsymmetryRuns, index, tag, ">> PRunListCollection::GetAsymmetry(): **ERROR** index = ");
}

PRunData* PRunListCollection::GetAsymmetryRRF(unsigned int index, EDataSwitch tag)
{
  std::vector<std::unique_ptr<PRunAsymmetry>> none;
  return Lookup(none, index, tag, ">> PRunListCollection::GetAsymmetryRRF(): **ERROR** index = ");
}

PRunData* PRunListCollection::GetAsymmetryBNMR(unsigned int index, EDataSwitch tag)
{
  std::vector<std::unique_ptr<PRunAsymmetry>> none;
  return Lookup(none, index, tag, ">> PRunListCollection::GetAsymmetryBNMR(): **ERROR** index = ");
}

PRunData* PRunListCollection::GetMuMinus(unsigned int index, EDataSwitch tag)
{
  return Lookup(fMuMinusRuns, index, tag, ">> PRunListCollection::GetMuMinus(): **ERROR** index = ");
}

PRunData* PRunListCollection::GetNonXelo(unsigned int index, EDataSwitch tag)
{
  std::vector<std::unique_ptr<PRunAsymmetry>> none;
  return Lookup(none, index, tag, ">> PRunListCollection::GetNonXelo(): **ERROR** index = ");
}

// Joins two cases into one null pointer, a collection without data handler and a name for which
// the handler returns null. The getters below therefore need a single test.
const PRawRunData* PRunListCollection::Raw(const std::string& runName) const
{
  return fDataHandler != nullptr ? fDataHandler->GetRunData(runName) : nullptr;
}

const PDoublePairVector* PRunListCollection::GetTemp(const std::string& runName) const
{
  const PRawRunData* raw = Raw(runName);
  return raw != nullptr ? raw->GetTemperature() : nullptr;
}

// PXELO_UNDEFINED marks a run that was not found, since 0.0 would be a possible field value.
// GetEnergy() works the same way.
double PRunListCollection::GetField(const std::string& runName) const
{
  const PRawRunData* raw = Raw(runName);
  return raw != nullptr ? raw->GetField() : PXELO_UNDEFINED;
}

double PRunListCollection::GetEnergy(const std::string& runName) const
{
  const PRawRunData* raw = Raw(runName);
  return raw != nullptr ? raw->GetEnergy() : PXELO_UNDEFINED;
}

const char* PRunListCollection::GetSetup(const std::string& runName) const
{
  const PRawRunData* raw = Raw(runName);
  // The pointer leads into the string that GetSetup() refers to, so it is usable only as long as
  // that string exists unchanged.
  return raw != nullptr ? raw->GetSetup()->c_str() : nullptr;
}

const char* PRunListCollection::GetXAxisTitle(const std::string& runName, unsigned int /*idx*/) const
{
  const PRawRunData* raw = Raw(runName);
  if (raw == nullptr)
    return nullptr;
  const PNonXeloRawRunData* xy = raw->GetDataNonXelo();
  // Labels are used only for data read from ASCII. Label 0 names the x axis and label 1 the y
  // axis, which is why GetYAxisTitle() asks for more than one label.
  if (xy->FromAscii() && !xy->GetLabels()->empty())
    return (*xy->GetLabels())[0].c_str();
  return nullptr;
}

const char* PRunListCollection::GetYAxisTitle(const std::string& runName, unsigned int /*idx*/) const
{
  const PRawRunData* raw = Raw(runName);
  if (raw == nullptr)
    return nullptr;
  const PNonXeloRawRunData* xy = raw->GetDataNonXelo();
  if (xy->FromAscii() && xy->GetLabels()->size() > 1)
    return (*xy->GetLabels())[1].c_str();
  return nullptr;
}
