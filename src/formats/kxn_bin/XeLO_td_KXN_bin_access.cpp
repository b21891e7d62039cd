// Header getters, histogram copies, binned series, asymmetries and the
// printed summary.
#include "XeLO_td_KXN_bin.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace
{

// Answers questions about a loaded measurement and computes binned series and asymmetries from it,
// without changing the object. The header getters are bounded by Slots and ValidHisto, the access
// to bins by HistoReadable. All series are summed in Series; FromT0MinusBckgrd first gets a mean
// from Background, and Asymmetry combines two of its results point by point. The _vector
// operations ignore a refusal and return the empty vector it leaves, while the _array operations
// turn it into null and otherwise copy the values into a new[] array that the caller has to
// release.
double* ToArray(const std::vector<double>& values)
{
  double* a = new double[values.size()];
  for (size_t k = 0; k < values.size(); ++k)
    a[k] = values[k];
  return a;
}

} // namespace

std::vector<std::string> XeLO_td_KXN_bin::get_timeStart_vector() const
{
  return {fDateStart, fTimeStart};
}

std::vector<std::string> XeLO_td_KXN_bin::get_timeStop_vector() const
{
  return {fDateStop, fTimeStop};
}

long XeLO_td_KXN_bin::get_eventsHisto_long(int histoNo) const
{
  // Needs only a valid number and not a successful read, so header values left by a refused read
  // are still answered.
  return ValidHisto(histoNo) ? fEventsPerHisto[histoNo] : -1;
}

std::vector<long> XeLO_td_KXN_bin::get_eventsHisto_vector() const
{
  std::vector<long> v;
  // Slots caps the count at the table size: a refused header that announced 40 histograms yields
  // 32 entries here.
  for (int h = 0; h < Slots(); ++h)
    v.push_back(fEventsPerHisto[h]);
  return v;
}

int XeLO_td_KXN_bin::get_t0_int(int histoNo) const
{
  return ValidHisto(histoNo) ? fIntegerT0[histoNo] : -1;
}

double XeLO_td_KXN_bin::get_t0_double(int histoNo) const
{
  // The stored float is widened, so the result has float precision only.
  return ValidHisto(histoNo) ? static_cast<double>(fRealT0[histoNo]) : -1.0;
}

int XeLO_td_KXN_bin::get_firstGood_int(int histoNo) const
{
  return ValidHisto(histoNo) ? fFirstGood[histoNo] : -1;
}

int XeLO_td_KXN_bin::get_lastGood_int(int histoNo) const
{
  return ValidHisto(histoNo) ? fLastGood[histoNo] : -1;
}

std::vector<int> XeLO_td_KXN_bin::get_t0_vector() const
{
  // The end pointer lies one past the last slot in use; with no histograms both pointers are equal
  // and the vector is empty.
  return std::vector<int>(fIntegerT0, fIntegerT0 + Slots());
}

std::vector<int> XeLO_td_KXN_bin::get_firstGood_vector() const
{
  return std::vector<int>(fFirstGood, fFirstGood + Slots());
}

std::vector<int> XeLO_td_KXN_bin::get_lastGood_vector() const
{
  return std::vector<int>(fLastGood, fLastGood + Slots());
}

int XeLO_td_KXN_bin::get_max_t0_int() const
{
  // Starting from 0 means that negative entries never show, and that the answer without histograms
  // is 0.
  int v = 0;
  for (int h = 0; h < Slots(); ++h)
    v = tmax(v, fIntegerT0[h]);
  return v;
}

int XeLO_td_KXN_bin::get_max_lastGood_int() const
{
  int v = 0;
  for (int h = 0; h < Slots(); ++h)
    v = tmax(v, fLastGood[h]);
  return v;
}

int XeLO_td_KXN_bin::get_min_t0_int() const
{
  // Starts from the histogram length, so a t0 beyond the end is not reported; without histograms
  // the length itself is the answer.
  int v = fLengthHisto;
  for (int h = 0; h < Slots(); ++h)
    v = tmin(v, fIntegerT0[h]);
  return v;
}

int XeLO_td_KXN_bin::get_min_lastGood_int() const
{
  // Slot 0 of the table exists even without histograms; after Clear it holds 0, which is then the
  // answer.
  int v = fLastGood[0];
  for (int h = 0; h < Slots(); ++h)
    v = tmin(v, fLastGood[h]);
  return v;
}

int XeLO_td_KXN_bin::get_max_2_t0_int(int h1, int h2) const
{
  // Both numbers are checked before either table entry is read.
  if (!ValidHisto(h1) || !ValidHisto(h2))
    return -1;
  return tmax(fIntegerT0[h1], fIntegerT0[h2]);
}

int XeLO_td_KXN_bin::get_min_2_t0_int(int h1, int h2) const
{
  if (!ValidHisto(h1) || !ValidHisto(h2))
    return -1;
  return tmin(fIntegerT0[h1], fIntegerT0[h2]);
}

int XeLO_td_KXN_bin::get_max_2_lastGood_int(int h1, int h2) const
{
  if (!ValidHisto(h1) || !ValidHisto(h2))
    return -1;
  return tmax(fLastGood[h1], fLastGood[h2]);
}

int XeLO_td_KXN_bin::get_min_2_lastGood_int(int h1, int h2) const
{
  if (!ValidHisto(h1) || !ValidHisto(h2))
    return -1;
  return tmin(fLastGood[h1], fLastGood[h2]);
}

std::string XeLO_td_KXN_bin::get_nameHisto(int histoNo) const
{
  // An invalid number gives an empty string, whereas a slot that was never filled gives blanks.
  return ValidHisto(histoNo) ? std::string(fNameHisto[histoNo]) : std::string();
}

std::vector<std::string> XeLO_td_KXN_bin::get_histoNames_vector() const
{
  std::vector<std::string> v;
  for (int h = 0; h < Slots(); ++h)
    v.emplace_back(fNameHisto[h]);
  return v;
}

std::vector<long> XeLO_td_KXN_bin::get_scalers_vector() const
{
  std::vector<long> v;
  // fNumberScaler is used as stored, so the table size has to bound the loop too.
  for (int k = 0; k < fNumberScaler && k < kMaxScaler; ++k)
    v.push_back(fScalers[k]);
  return v;
}

std::vector<std::string> XeLO_td_KXN_bin::get_scalersNames_vector() const
{
  std::vector<std::string> v;
  // The same bounds as in get_scalers_vector, so name k belongs to value k.
  for (int k = 0; k < fNumberScaler && k < kMaxScaler; ++k)
    v.emplace_back(fNameScalers[k]);
  return v;
}

std::vector<double> XeLO_td_KXN_bin::get_temperatures_vector() const
{
  std::vector<double> v;
  for (int k = 0; k < fNumberTemper && k < kMaxTemper; ++k)
    v.push_back(fTemper[k]);
  return v;
}

std::vector<double> XeLO_td_KXN_bin::get_devTemperatures_vector() const
{
  std::vector<double> v;
  // The same bounds as in get_temperatures_vector, so deviation k belongs to temperature k.
  for (int k = 0; k < fNumberTemper && k < kMaxTemper; ++k)
    v.push_back(fTempDeviation[k]);
  return v;
}

bool XeLO_td_KXN_bin::HistoReadable(int histoNo) const
{
  // The counts in the header and the buffers are separate fields, so a valid number alone does not
  // prove that a buffer of the full length exists. Code that indexes fHisto relies on this test.
  return fReadingOK && ValidHisto(histoNo) && static_cast<size_t>(histoNo) < fHisto.size() && fLengthHisto >= 0 &&
         fHisto[static_cast<size_t>(histoNo)].size() >= static_cast<size_t>(fLengthHisto);
}

int XeLO_td_KXN_bin::get_histo_int(int histoNo, int binNo) const
{
  // A refused request gives 0, which looks the same as an empty bin.
  if (!HistoReadable(histoNo) || binNo < 0 || binNo >= fLengthHisto)
    return 0;
  return fHisto[histoNo][binNo];
}

double XeLO_td_KXN_bin::get_histo(int histoNo, int binNo) const
{
  return static_cast<double>(get_histo_int(histoNo, binNo));
}

int* XeLO_td_KXN_bin::get_histo_array_int(int histoNo) const
{
  if (!HistoReadable(histoNo))
    return nullptr;
  // A histogram of length 0 gives a valid pointer to no elements, not null.
  int* a = new int[static_cast<size_t>(fLengthHisto)];
  for (int j = 0; j < fLengthHisto; ++j)
    a[j] = fHisto[histoNo][j];
  return a;
}

// Binned sums from bin start on, count values of binning bins each, minus
// subtract per value. Refuses a request whose bins leave the histogram.
bool XeLO_td_KXN_bin::Series(std::vector<double>& out, int histoNo, int binning, long long start, long long count,
                             double subtract) const
{
  // Emptied before any test, so a refusal never leaves old values behind for the vector forms to
  // return.
  out.clear();
  if (!HistoReadable(histoNo) || binning < 1)
    return false;
  // Nothing to sum counts as success. This comes before the range test, so a start at or past the
  // end of the histogram gives an empty series and not a refusal.
  if (count <= 0)
    return true;
  // With 100 bins, start 90 and binning 5, two values end at 100 and fit; three would end at 105
  // and are refused as a whole, not shortened.
  if (start < 0 || start + count * binning > fLengthHisto)
    return false;
  const std::vector<int32_t>& histo = fHisto[histoNo];
  out.resize(static_cast<size_t>(count));
  for (long long k = 0; k < count; ++k) {
    // Summed as double, because adding many 32-bit counts could overflow an int.
    double sum = 0.0;
    const long long first = start + k * binning;
    for (long long j = first; j < first + binning; ++j)
      sum += histo[static_cast<size_t>(j)];
    // The subtraction happens once per value and not once per bin, so callers pass the background
    // already multiplied by the binning.
    out[static_cast<size_t>(k)] = sum - subtract;
  }
  return true;
}

// Mean count per bin over lower to upper, both included: bins 10 to 13 holding 4, 6, 5 and 5 give
// 20 / 4 = 5.
bool XeLO_td_KXN_bin::Background(int histoNo, int lower, int upper, double& bckgrd) const
{
  // HistoReadable comes first and covers the histogram number too, so callers may index the header
  // tables once this method has returned true.
  if (!HistoReadable(histoNo) || lower < 0 || upper >= fLengthHisto || upper < lower)
    return false;
  double sum = 0.0;
  for (int j = lower; j <= upper; ++j)
    sum += fHisto[histoNo][j];
  bckgrd = sum / (static_cast<double>(upper) - lower + 1.0);
  return true;
}

std::vector<double> XeLO_td_KXN_bin::get_histo_vector(int histoNo, int binning) const
{
  std::vector<double> v;
  // The binning is tested before it is used as a divisor. The integer division drops an incomplete
  // last group: 10 bins with binning 4 give two values, and bins 8 and 9 are left out.
  if (binning >= 1)
    Series(v, histoNo, binning, 0, fLengthHisto / binning, 0.0);
  return v;
}

double* XeLO_td_KXN_bin::get_histo_array(int histoNo, int binning) const
{
  std::vector<double> v;
  // The order inside the condition matters: a binning of 0 must stop it before the division in the
  // arguments is evaluated.
  if (binning < 1 || !Series(v, histoNo, binning, 0, fLengthHisto / binning, 0.0))
    return nullptr;
  return ToArray(v);
}

std::vector<double> XeLO_td_KXN_bin::get_histo_vector_no0(int histoNo, int binning) const
{
  std::vector<double> v = get_histo_vector(histoNo, binning);
  // The sums are whole numbers here, so a value below 0.5 means zero or less; it is raised to 0.1
  // and all others stay as they are.
  for (double& x : v)
    if (x < 0.5)
      x = 0.1;
  return v;
}

std::vector<double> XeLO_td_KXN_bin::get_histo_fromt0_vector(int histoNo, int binning, int offset) const
{
  std::vector<double> v;
  if (binning < 1 || !ValidHisto(histoNo))
    return v;
  // Widened before the addition, so a large offset cannot overflow. A negative offset starts
  // before t0, but a start below bin 0 is refused by Series.
  const long long start = static_cast<long long>(fIntegerT0[histoNo]) + offset;
  // With 1000 bins, t0 100, offset 4 and binning 10 the count is 896 / 10 = 89, which covers bins
  // 104 to 993.
  Series(v, histoNo, binning, start, (fLengthHisto - start) / binning, 0.0);
  return v;
}

double* XeLO_td_KXN_bin::get_histo_fromt0_array(int histoNo, int binning, int offset) const
{
  std::vector<double> v;
  // Checked here because fIntegerT0 is read before Series gets to test the number.
  if (binning < 1 || !ValidHisto(histoNo))
    return nullptr;
  const long long start = static_cast<long long>(fIntegerT0[histoNo]) + offset;
  if (!Series(v, histoNo, binning, start, (fLengthHisto - start) / binning, 0.0))
    return nullptr;
  return ToArray(v);
}

std::vector<double> XeLO_td_KXN_bin::get_histo_goodBins_vector(int histoNo, int binning) const
{
  std::vector<double> v;
  if (binning < 1 || !ValidHisto(histoNo))
    return v;
  // A last good bin in front of the first one gives a count of zero or less, and so an empty
  // series.
  const long long start = fFirstGood[histoNo];
  Series(v, histoNo, binning, start, (fLastGood[histoNo] - start) / binning, 0.0);
  return v;
}

double* XeLO_td_KXN_bin::get_histo_goodBins_array(int histoNo, int binning) const
{
  std::vector<double> v;
  if (binning < 1 || !ValidHisto(histoNo))
    return nullptr;
  const long long start = fFirstGood[histoNo];
  // For a reversed good range this is not a refusal: the caller gets a zero-length array and still
  // has to release it.
  if (!Series(v, histoNo, binning, start, (fLastGood[histoNo] - start) / binning, 0.0))
    return nullptr;
  return ToArray(v);
}

bool XeLO_td_KXN_bin::FromT0MinusBckgrd(std::vector<double>& out, int histoNo, int lower, int upper, int binning,
                                        int offset) const
{
  out.clear();
  double bckgrd = 0.0;
  // Background also proves the histogram number valid, which the t0 lookup below depends on.
  if (binning < 1 || !Background(histoNo, lower, upper, bckgrd))
    return false;
  const long long start = static_cast<long long>(fIntegerT0[histoNo]) + offset;
  // With a mean of 5 per bin and a binning of 10, each value is lowered by 50. Values can become
  // negative and are not cut at zero.
  return Series(out, histoNo, binning, start, (fLengthHisto - start) / binning, binning * bckgrd);
}

std::vector<double> XeLO_td_KXN_bin::get_histo_fromt0_minus_bckgrd_vector(int histoNo, int lower_bckgrd,
                                                                          int upper_bckgrd, int binning,
                                                                          int offset) const
{
  std::vector<double> v;
  // The result can be ignored, since a refusal leaves v empty.
  FromT0MinusBckgrd(v, histoNo, lower_bckgrd, upper_bckgrd, binning, offset);
  return v;
}

double* XeLO_td_KXN_bin::get_histo_fromt0_minus_bckgrd_array(int histoNo, int lower_bckgrd, int upper_bckgrd,
                                                             int binning, int offset) const
{
  std::vector<double> v;
  if (!FromT0MinusBckgrd(v, histoNo, lower_bckgrd, upper_bckgrd, binning, offset))
    return nullptr;
  return ToArray(v);
}

std::vector<double> XeLO_td_KXN_bin::get_histo_goodBins_minus_bckgrd_vector(int histoNo, int lower_bckgrd,
                                                                            int upper_bckgrd, int binning) const
{
  std::vector<double> v;
  double bckgrd = 0.0;
  // Besides giving the mean, this call checks the histogram number before fFirstGood is read.
  if (binning < 1 || !Background(histoNo, lower_bckgrd, upper_bckgrd, bckgrd))
    return v;
  const long long start = fFirstGood[histoNo];
  Series(v, histoNo, binning, start, (fLastGood[histoNo] - start) / binning, binning * bckgrd);
  return v;
}

double* XeLO_td_KXN_bin::get_histo_goodBins_minus_bckgrd_array(int histoNo, int lower_bckgrd, int upper_bckgrd,
                                                               int binning) const
{
  std::vector<double> v;
  double bckgrd = 0.0;
  // A background range outside the histogram makes the whole request null, even if the good bins
  // themselves are readable.
  if (binning < 1 || !Background(histoNo, lower_bckgrd, upper_bckgrd, bckgrd))
    return nullptr;
  const long long start = fFirstGood[histoNo];
  if (!Series(v, histoNo, binning, start, (fLastGood[histoNo] - start) / binning, binning * bckgrd))
    return nullptr;
  return ToArray(v);
}

// Asymmetry (f - a g) / (f + a g) + y of the background-corrected series of
// F and B, or its error 2 a sqrt(f g (f + g)) / (f + a g)^2.
bool XeLO_td_KXN_bin::Asymmetry(std::vector<double>& out, bool error, bool goodBins, int histoNo_F, int histoNo_B,
                                double alpha, int binning, int lowerF, int upperF, int lowerB, int upperB, int offset,
                                double y_offset) const
{
  out.clear();
  if (!fReadingOK || !ValidHisto(histoNo_F) || !ValidHisto(histoNo_B) || binning < 1)
    return false;
  // The good-bin range is worked out relative to t0 itself, so the two series must start there
  // without a shift.
  if (goodBins)
    offset = 0;
  std::vector<double> f, g;
  // Each series starts at the t0 of its own histogram, so equal indices mean equal times after t0
  // even if the two t0 differ.
  if (!FromT0MinusBckgrd(f, histoNo_F, lowerF, upperF, binning, offset) ||
      !FromT0MinusBckgrd(g, histoNo_B, lowerB, upperB, binning, offset))
    return false;

  long long first = 0;
  long long count = 0;
  if (!goodBins) {
    // The later t0 leaves fewer bins and decides the count: 1000 bins with t0 of 100 and 120 and
    // binning 10 give 88 values, although F alone has 90.
    const long long t0 = tmax(fIntegerT0[histoNo_F], fIntegerT0[histoNo_B]);
    count = (fLengthHisto - t0 - offset) / binning;
  } else {
    first = std::max(static_cast<long long>(fFirstGood[histoNo_F]) - fIntegerT0[histoNo_F],
                     static_cast<long long>(fFirstGood[histoNo_B]) - fIntegerT0[histoNo_B]);
    // Happens only when both good ranges begin before their t0; the index into the series would
    // then be negative.
    if (first < 0)
      return false;
    const long long spanF = static_cast<long long>(fLastGood[histoNo_F]) - fFirstGood[histoNo_F];
    const long long spanB = static_cast<long long>(fLastGood[histoNo_B]) - fFirstGood[histoNo_B];
    // The shorter good range decides, with both of its ends included: bins 200 to 599 have a span
    // of 399 and give 400 / 10 = 40 values at binning 10.
    count = (std::min(spanF, spanB) + 1) / binning;
  }
  // Caps the count so that first + k stays inside both series in the loop below.
  const long long available = std::min(static_cast<long long>(f.size()), static_cast<long long>(g.size())) - first;
  if (count > available)
    count = available;
  // Success with no values: the array forms answer a zero-length array here, not null.
  if (count <= 0)
    return true;

  out.resize(static_cast<size_t>(count));
  for (long long k = 0; k < count; ++k) {
    const double fk = f[static_cast<size_t>(first + k)];
    const double gk = g[static_cast<size_t>(first + k)];
    double v;
    if (!error) {
      // With alpha 1, f = 300 and g = 100 give 200 / 400 = 0.5.
      v = (fk - alpha * gk) / (fk + alpha * gk);
      if (!goodBins)
        v += y_offset;
    } else if (fk < 0.5 || gk < 0.5) {
      // Such low contents get a fixed error of 1. As the corrected values can be zero or negative,
      // this also keeps the argument of the square root below positive.
      v = 1.0;
    } else {
      const double d = fk + alpha * gk;
      // With alpha 1 and f = g = 100 this is 2 * sqrt(2000000) / 40000, about 0.071.
      v = 2.0 * alpha * std::sqrt(fk * gk * (fk + gk)) / (d * d);
    }
    out[static_cast<size_t>(k)] = v;
  }
  return true;
}

double* XeLO_td_KXN_bin::get_asymmetry_array(int histoNo_F, int histoNo_B, double alpha_param, int binning,
                                             int lower_bckgrd_F, int upper_bckgrd_F, int lower_bckgrd_B,
                                             int upper_bckgrd_B, int offset, double y_offset) const
{
  std::vector<double> v;
  // The two flags after v are error and goodBins: this operation asks for the asymmetry itself
  // over everything from t0 on.
  if (!Asymmetry(v, false, false, histoNo_F, histoNo_B, alpha_param, binning, lower_bckgrd_F, upper_bckgrd_F,
                 lower_bckgrd_B, upper_bckgrd_B, offset, y_offset))
    return nullptr;
  return ToArray(v);
}

std::vector<double> XeLO_td_KXN_bin::get_asymmetry_vector(int histoNo_F, int histoNo_B, double alpha_param, int binning,
                                                          int lower_bckgrd_F, int upper_bckgrd_F, int lower_bckgrd_B,
                                                          int upper_bckgrd_B, int offset, double y_offset) const
{
  std::vector<double> v;
  Asymmetry(v, false, false, histoNo_F, histoNo_B, alpha_param, binning, lower_bckgrd_F, upper_bckgrd_F, lower_bckgrd_B,
            upper_bckgrd_B, offset, y_offset);
  return v;
}

double* XeLO_td_KXN_bin::get_error_asymmetry_array(int histoNo_F, int histoNo_B, double alpha_param, int binning,
                                                   int lower_bckgrd_F, int upper_bckgrd_F, int lower_bckgrd_B,
                                                   int upper_bckgrd_B, int offset) const
{
  std::vector<double> v;
  // The 0.0 for y_offset has no effect, because the error branch does not use it.
  if (!Asymmetry(v, true, false, histoNo_F, histoNo_B, alpha_param, binning, lower_bckgrd_F, upper_bckgrd_F,
                 lower_bckgrd_B, upper_bckgrd_B, offset, 0.0))
    return nullptr;
  return ToArray(v);
}

std::vector<double> XeLO_td_KXN_bin::get_error_asymmetry_vector(int histoNo_F, int histoNo_B, double alpha_param,
                                                                int binning, int lower_bckgrd_F, int upper_bckgrd_F,
                                                                int lower_bckgrd_B, int upper_bckgrd_B,
                                                                int offset) const
{
  std::vector<double> v;
  // Called with the arguments of get_asymmetry_vector it has the same number of values, so error k
  // belongs to asymmetry k.
  Asymmetry(v, true, false, histoNo_F, histoNo_B, alpha_param, binning, lower_bckgrd_F, upper_bckgrd_F, lower_bckgrd_B,
            upper_bckgrd_B, offset, 0.0);
  return v;
}

double* XeLO_td_KXN_bin::get_asymmetry_goodBins_array(int histoNo_F, int histoNo_B, double alpha_param, int binning,
                                                      int lower_bckgrd_F, int upper_bckgrd_F, int lower_bckgrd_B,
                                                      int upper_bckgrd_B) const
{
  std::vector<double> v;
  // The two zeros are offset and y_offset; Asymmetry resets the one and does not apply the other
  // for good bins.
  if (!Asymmetry(v, false, true, histoNo_F, histoNo_B, alpha_param, binning, lower_bckgrd_F, upper_bckgrd_F,
                 lower_bckgrd_B, upper_bckgrd_B, 0, 0.0))
    return nullptr;
  return ToArray(v);
}

std::vector<double> XeLO_td_KXN_bin::get_asymmetry_goodBins_vector(int histoNo_F, int histoNo_B, double alpha_param,
                                                                   int binning, int lower_bckgrd_F, int upper_bckgrd_F,
                                                                   int lower_bckgrd_B, int upper_bckgrd_B) const
{
  std::vector<double> v;
  Asymmetry(v, false, true, histoNo_F, histoNo_B, alpha_param, binning, lower_bckgrd_F, upper_bckgrd_F, lower_bckgrd_B,
            upper_bckgrd_B, 0, 0.0);
  return v;
}

double* XeLO_td_KXN_bin::get_error_asymmetry_goodBins_array(int histoNo_F, int histoNo_B, double alpha_param,
                                                            int binning, int lower_bckgrd_F, int upper_bckgrd_F,
                                                            int lower_bckgrd_B, int upper_bckgrd_B) const
{
  std::vector<double> v;
  // With both flags set, the error is taken over the same points as in
  // get_asymmetry_goodBins_array.
  if (!Asymmetry(v, true, true, histoNo_F, histoNo_B, alpha_param, binning, lower_bckgrd_F, upper_bckgrd_F,
                 lower_bckgrd_B, upper_bckgrd_B, 0, 0.0))
    return nullptr;
  return ToArray(v);
}

std::vector<double> XeLO_td_KXN_bin::get_error_asymmetry_goodBins_vector(int histoNo_F, int histoNo_B,
                                                                         double alpha_param, int binning,
                                                                         int lower_bckgrd_F, int upper_bckgrd_F,
                                                                         int lower_bckgrd_B, int upper_bckgrd_B) const
{
  std::vector<double> v;
  // A refusal is dropped here as in the other vector forms, so an empty result can mean bad
  // arguments as well as no common good bins.
  Asymmetry(v, true, true, histoNo_F, histoNo_B, alpha_param, binning, lower_bckgrd_F, upper_bckgrd_F, lower_bckgrd_B,
            upper_bckgrd_B, 0, 0.0);
  return v;
}

int XeLO_td_KXN_bin::Show() const
{
  std::cout << "Filename is " << fFileName << std::endl;
  // Without a successful read only the file name and the status text are printed, not the fields a
  // refused read may have left. The return value is 0 in both cases.
  if (!fReadingOK) {
    std::cout << fReadStatus << std::endl;
    return 0;
  }
  std::cout << "Format Identifier is " << fFormatId << std::endl;
  std::cout << "Run number is  " << fRunNumber << std::endl;
  std::cout << "Sample is      " << fSample << std::endl;
  std::cout << "Temperature is " << fTemp << std::endl;
  std::cout << "Field is       " << fField << std::endl;
  std::cout << "Orientation is " << fOrient << std::endl;
  std::cout << "Comment is     " << fComment << std::endl;
  std::cout << "Start Date is  " << fDateStart << std::endl;
  std::cout << "Start Time is  " << fTimeStart << std::endl;
  std::cout << "End Date is    " << fDateStop << std::endl;
  std::cout << "End Time is    " << fTimeStop << std::endl;
  std::cout << "Bin width is   " << fBinWidth << " [usec]" << std::endl;
  std::cout << "Number of histograms is " << fNumberHisto << std::endl;
  std::cout << "Histogram length is     " << fLengthHisto << std::endl;
  std::cout << "Default binning is      " << fDefaultBinning << std::endl;
  std::cout << "Total number of events is " << fTotalEvents << std::endl;
  // Loops over the slots in use, so the tables are not overrun even if the count printed above
  // were larger.
  for (int h = 0; h < Slots(); ++h) {
    std::cout << "Histogram " << h << " Name is >" << fNameHisto[h] << "<  Events per histogram is "
              << fEventsPerHisto[h] << std::endl;
    std::cout << "      real t0 is              " << fRealT0[h] << std::endl;
    std::cout << "      t0 is                   " << fIntegerT0[h] << std::endl;
    std::cout << "      first good bin is       " << fFirstGood[h] << std::endl;
    std::cout << "      last good bin is        " << fLastGood[h] << std::endl;
  }
  std::cout << "Number of scalers is " << fNumberScaler << std::endl;
  // Stops at the table size as well as at the stored count, like the getters; the temperatures
  // below do the same.
  for (int k = 0; k < fNumberScaler && k < kMaxScaler; ++k)
    std::cout << "Scaler " << k << " Name is >" << fNameScalers[k] << "<   Value is " << fScalers[k] << std::endl;
  std::cout << "Number of temperatures is " << fNumberTemper << std::endl;
  for (int k = 0; k < fNumberTemper && k < kMaxTemper; ++k)
    std::cout << "Temperature " << k << " is " << fTemper[k] << "   Deviation is " << fTempDeviation[k] << std::endl;
  return 0;
}
