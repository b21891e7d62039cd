// PPrepFourier: working copies from t0 on, background, lifetime correction,
// packing, and the time histograms handed to the Fourier engine.
#include "PPrepFourier.h"

#include <cmath>
#include <cstdio>
#include <iostream>

namespace
{

// The unit must be that of binWidth, because the exponent in DoLifeTimeCorrection is a time
// divided by this value.
constexpr double kMuonLifetime = 2.1969811; // microseconds
constexpr double kEdgeSlack = 1.0e-9;       // in bins

} // namespace

// A range of -1/-1 means that no background range is set, and a packing of 1 leaves the bins as
// they are. The other constructor starts from these values, so an argument that is refused leaves
// the default in place.
PPrepFourier::PPrepFourier() : fBkgBinRange{-1, -1}, fPackingFactor(1) {}

PPrepFourier::PPrepFourier(int packing, const int* bkgRange, PDoubleVector bkg) : PPrepFourier()
{
  // These setters are virtual, but inside a constructor the versions of this class run; an
  // override in a derived class is not reached from here.
  SetPacking(packing);
  SetBkgRange(bkgRange);
  SetBkg(std::move(bkg));
}

void PPrepFourier::SetBkgRange(const int* bkgRange)
{
  if (bkgRange == nullptr)
    return;
  // Each bound is judged on its own, so a refused one keeps its former value while the other is
  // still stored. A bound of -1 is accepted without a message and unsets that end.
  const bool startOk = bkgRange[0] >= -1;
  const bool endOk = bkgRange[1] >= -1;
  if (startOk)
    fBkgBinRange[0] = bkgRange[0];
  if (endOk)
    fBkgBinRange[1] = bkgRange[1];
  if (startOk && endOk)
    return;

  char msg[128];
  if (!startOk && !endOk)
    std::snprintf(msg, sizeof(msg), "start/end bkg range < 0 (given: %d/%d), will ignore it.", bkgRange[0],
                  bkgRange[1]);
  else if (!startOk)
    std::snprintf(msg, sizeof(msg), "start bkg range < 0 (given: %d), will ignore it.", bkgRange[0]);
  else
    std::snprintf(msg, sizeof(msg), "end bkg range < 0 (given: %d), will ignore it.", bkgRange[1]);
  std::cerr << std::endl << ">> PPrepFourier::SetBkgRange: **WARNING** " << msg << std::endl;
}

void PPrepFourier::SetBkg(PDoubleVector bkg)
{
  // Values are added behind those of earlier calls. DoBkgCorrection needs exactly one per data set
  // in total, so a second call with a full list makes the counts disagree.
  fBkgValues.insert(fBkgValues.end(), bkg.begin(), bkg.end());
}

void PPrepFourier::SetPacking(int packing)
{
  // Keeps fPackingFactor at 1 or more, which DoPacking relies on when it divides by it and GetData
  // when it forms the bin width.
  if (packing >= 1) {
    fPackingFactor = packing;
    return;
  }
  std::cerr << std::endl
            << ">> PPrepFourier::SetPacking: **WARNING** found packing=" << packing << " < 0, will ignore it."
            << std::endl;
}

void PPrepFourier::AddData(xeloFT_data& data)
{
  // Stores a copy, so the caller can refill the same object for the next set. Adding a set after
  // processing has begun makes the next step rebuild all working copies, and earlier corrections
  // are lost.
  fInputSets.push_back(data);
}

void PPrepFourier::InitData()
{
  fWorkData.resize(fInputSets.size());
  for (size_t i = 0; i < fInputSets.size(); ++i) {
    const PDoubleVector& counts = fInputSets[i].counts;
    // A t0 bin below 0 is taken as 0. With 1000 counts and t0Bin 100 the copy has 900 elements,
    // and its element 0 is the t0 bin; a t0 at or beyond the end leaves the copy empty.
    const size_t start = static_cast<size_t>(std::max(fInputSets[i].t0Bin, 0));
    fWorkData[i].clear();
    if (start < counts.size())
      fWorkData[i].assign(counts.begin() + static_cast<std::ptrdiff_t>(start), counts.end());
  }
}

void PPrepFourier::EnsureWorkData()
{
  // Equal sizes mean that the copies exist, and they are left alone so that the processing steps
  // build on each other.
  if (fWorkData.size() != fInputSets.size())
    InitData();
}

void PPrepFourier::DoBkgCorrection()
{
  EnsureWorkData();

  // A complete range takes precedence over explicit values, which are then not looked at. The
  // range counts bins of the raw data, not from t0, so it may lie before t0.
  if (fBkgBinRange[0] != -1 && fBkgBinRange[1] != -1) {
    int first = fBkgBinRange[0];
    int last = fBkgBinRange[1];
    // A range from a fit description is not sorted by the command line.
    if (first > last) {
      std::cerr << std::endl
                << ">> PPrepFourier::DoBkgCorrection() **WARNING** bkg-range start=" << first << " > end=" << last
                << ", will swap them." << std::endl;
      std::swap(first, last);
    }
    // All sets are checked before any is changed, so one set too short for the range leaves every
    // set uncorrected.
    for (const auto& set : fInputSets) {
      const size_t n = set.counts.size();
      if (first < 0 || static_cast<size_t>(first) >= n || static_cast<size_t>(last) >= n) {
        std::cerr << std::endl << "PPrepFourier::DoBkgCorrection() **ERROR** bkg-range out of data-range!" << std::endl;
        return;
      }
    }
    for (size_t i = 0; i < fInputSets.size(); ++i) {
      double sum = 0.0;
      for (int j = first; j <= last; ++j)
        sum += fInputSets[i].counts[static_cast<size_t>(j)];
      // Both ends belong to the range: 10 to 19 are ten bins. The mean is per raw bin, so this
      // step has to come before DoPacking, whose bins hold sums of several raw bins.
      const double bkg = sum / static_cast<double>(last - first + 1);
      std::cout << "info> background " << i << ": " << bkg << std::endl;
      for (double& x : fWorkData[i])
        x -= bkg;
    }
    return;
  }

  if (!fBkgValues.empty()) {
    if (fBkgValues.size() != fWorkData.size()) {
      std::cerr << std::endl
                << "PPrepFourier::DoBkgCorrection() **ERROR** #bkg values != #histos. Will do nothing here."
                << std::endl;
      return;
    }
    // The values go to the sets by position and, like the mean above, are meant per element of the
    // working copy at the time of the call.
    for (size_t i = 0; i < fWorkData.size(); ++i) {
      for (double& x : fWorkData[i])
        x -= fBkgValues[i];
    }
  }
}

// First undoes the decay, then turns each set into a relative deviation from its scaled mean. It
// has to run before DoPacking because the time of an element is computed with the unpacked bin
// width.
void PPrepFourier::DoLifeTimeCorrection(double fudge)
{
  EnsureWorkData();

  for (size_t i = 0; i < fWorkData.size(); ++i) {
    PDoubleVector& work = fWorkData[i];
    if (work.empty())
      continue;
    // Element c lies c * dt after t0, since the copy starts at the t0 bin. At one lifetime, about
    // 2.197 microseconds, the factor is e, about 2.718.
    const double dt = fInputSets[i].binWidth;
    for (size_t c = 0; c < work.size(); ++c)
      work[c] *= std::exp(static_cast<double>(c) * dt / kMuonLifetime);
  }

  for (size_t i = 0; i < fWorkData.size(); ++i) {
    PDoubleVector& work = fWorkData[i];
    if (work.empty())
      continue;
    double mean = 0.0;
    for (double x : work)
      mean += x;
    // The mean is taken after the decay correction, so it measures the level of the flattened
    // data. The check for an empty set above keeps this division defined.
    mean /= static_cast<double>(work.size());
    const double g = mean * fudge;
    // Dividing by 0 would fill the set with inf and NaN.
    if (g == 0.0 || !std::isfinite(g)) {
      std::cerr << std::endl
                << ">> PPrepFourier::DoLifeTimeCorrection **WARNING** data set " << i << ": mean times fudge is " << g
                << ", the set is left without the normalisation." << std::endl;
      continue;
    }
    // With a mean of 200 and a fudge of 1, g is 200 and an element of 250 becomes 0.25.
    for (double& x : work)
      x = (x - g) / g;
  }
}

void PPrepFourier::DoPacking()
{
  EnsureWorkData();

  const size_t p = static_cast<size_t>(fPackingFactor);
  if (p == 1)
    return;
  for (auto& work : fWorkData) {
    // The integer division drops an incomplete last group: 10 elements with a packing of 4 give 2
    // bins, and the last 2 elements are lost. Each bin is a sum, not a mean, and a second call
    // packs the packed data again.
    PDoubleVector packed(work.size() / p, 0.0);
    for (size_t k = 0; k < packed.size(); ++k) {
      double sum = 0.0;
      for (size_t j = k * p; j < k * p + p; ++j)
        sum += work[j];
      packed[k] = sum;
    }
    work.swap(packed);
  }
}

std::string PPrepFourier::GetInfo(unsigned int idx) const
{
  return idx < fInputSets.size() ? fInputSets[idx].infoText : std::string();
}

int PPrepFourier::GetDataSetTag(unsigned int idx) const
{
  return idx < fInputSets.size() ? fInputSets[idx].setTag : -1;
}

const PDoubleVector* PPrepFourier::GetWorkData(unsigned int idx) const
{
  // Points into fWorkData, so the pointer must not be kept across AddData followed by a processing
  // step, which rebuilds the copies.
  return idx < fWorkData.size() ? &fWorkData[idx] : nullptr;
}

std::vector<std::unique_ptr<rootio::TH1F>> PPrepFourier::GetData() const
{
  std::vector<std::unique_ptr<rootio::TH1F>> histos;
  for (unsigned int i = 0; i < fWorkData.size(); ++i)
    histos.push_back(GetData(i));
  return histos;
}

// Element e of a working copy lies at the time e dt after t0, so bin b of
// the histogram, centred on (first + b - 1) dt, holds element first + b - 1.
// With a time window the axis starts at the bin of the window start and is
// dt wide per bin, never longer than the data.
std::unique_ptr<rootio::TH1F> PPrepFourier::GetData(unsigned int idx) const
{
  if (idx >= fWorkData.size() || idx >= fInputSets.size())
    return nullptr;

  const xeloFT_data& set = fInputSets[idx];
  const PDoubleVector& work = fWorkData[idx];
  const size_t n = work.size();
  // Takes the current packing as already applied. The time axis is right only if DoPacking ran
  // with this factor after the copies were built.
  const double dt = set.binWidth * static_cast<double>(fPackingFactor);

  char name[32];
  // The width of 2 pads with a blank, so index 3 gives the name "histo 3".
  std::snprintf(name, sizeof(name), "histo%2d", idx);

  double ts = set.timeWindow[0];
  const double te = set.timeWindow[1];
  size_t first = 0;
  size_t noOfBins = n;
  // Exactly -1 stands for the whole range; other negative starts are raised to 0.
  if (ts != -1.0) {
    if (ts < 0.0) {
      std::cerr << std::endl
                << ">> PPrepFourier::GetData **WARNING** found start time < 0.0, will set it to 0.0" << std::endl;
      ts = 0.0;
    }
    // A window edge on a bin edge counts, whatever the rounding of dt.
    const double startBins = std::floor(ts / dt + kEdgeSlack);
    const double windowBins = std::floor((te - ts) / dt + kEdgeSlack);
    // The comparison is made in double before the cast, because converting a value too large for
    // size_t is undefined. A start behind the data gives first = n and thus a histogram without
    // bins.
    first = startBins < static_cast<double>(n) ? static_cast<size_t>(startBins) : n;
    const size_t available = n - first;
    noOfBins = windowBins <= 0.0                             ? 0
               : windowBins < static_cast<double>(available) ? static_cast<size_t>(windowBins)
                                                             : available;
  }

  // The axis starts half a bin early so that bin centres fall on multiples of dt. With first = 0,
  // dt = 0.01 and 100 bins it runs from -0.005 to 0.995.
  const double lower = static_cast<double>(first) * dt - dt / 2.0;
  const double upper = lower + static_cast<double>(noOfBins) * dt;
  auto histo = std::make_unique<rootio::TH1F>(name, "", static_cast<int>(noOfBins), lower, upper);
  // The title is kept whole (the constructor would split it at ';').
  histo->SetTitle(set.infoText);
  for (size_t b = 1; b <= noOfBins; ++b)
    histo->SetBinContent(static_cast<int>(b), work[first + b - 1]);
  return histo;
}
