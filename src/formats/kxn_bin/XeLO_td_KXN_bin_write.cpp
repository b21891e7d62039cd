// Setters, histogram hand-over with packing, consistency check and the
// KXN-BIN writer.
#include "XeLO_td_KXN_bin.h"

#include "KxnBytes.h"
#include "fileio/AtomicFile.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <new>
#include <string>

using namespace kxnbytes;

namespace
{

// Fills the object's run fields, scalers, temperatures and histograms from a caller and writes
// them as a KXN-BIN file. put_histo_array_int can pack the histograms to fit the format and then
// rescales t0, good bins and bin width, so these must be set in unpacked units before it is
// called. write picks the writer by extension; writebin runs CheckDataConsistency on the fields,
// then writes a 1024-byte header and the counts in records of 4096 bins. Setters that refuse a
// value return a negative code, while writing also reports through fWriteStatus and fWritingOK.
constexpr int kBinHeaderSize = 1024;
constexpr int kBinHeaderSlots = 16;
constexpr int kRecordLength = 4096;

void StoreText(char* dst, const std::string& text, size_t width)
{
  CopyText(dst, text.c_str(), width < text.size() ? width : text.size());
}

// A text field of width characters: -1 for a longer text.
int StoreField(char* dst, const std::string& text, size_t width)
{
  if (text.size() > width)
    return -1;
  StoreText(dst, text, width);
  return 0;
}

// Date (9 characters) and time (8) of {date, time}: -1 for another count,
// -2 for a long date, -3 for a long time.
int StoreDateTime(char* date, char* time, const std::vector<std::string>& dateTime)
{
  // All checks come before the first store, so a refused pair leaves the old date and time in
  // place.
  if (dateTime.size() != 2)
    return -1;
  if (dateTime[0].size() > 9)
    return -2;
  if (dateTime[1].size() > 8)
    return -3;
  StoreText(date, dateTime[0], 9);
  StoreText(time, dateTime[1], 8);
  return 0;
}

// A buffer longer than length passes, as put_histo_array_int may allocate more than it uses. The
// caller must have checked that histos has at least n entries.
bool BuffersHold(const std::vector<std::vector<int32_t>>& histos, long long n, long long length)
{
  for (long long i = 0; i < n; ++i)
    if (static_cast<long long>(histos[static_cast<size_t>(i)].size()) < length)
      return false;
  return true;
}

} // namespace

int XeLO_td_KXN_bin::put_runNumber_int(int number)
{
  // The upper limit of 32767 is left to CheckDataConsistency, so a larger number is accepted here
  // and refused when written.
  if (number < 1)
    return -1;
  fRunNumber = number;
  return 0;
}

int XeLO_td_KXN_bin::put_sample(const std::string& text)
{
  return StoreField(fSample, text, 10);
}

int XeLO_td_KXN_bin::put_temp(const std::string& text)
{
  return StoreField(fTemp, text, 10);
}

int XeLO_td_KXN_bin::put_field(const std::string& text)
{
  return StoreField(fField, text, 10);
}

int XeLO_td_KXN_bin::put_orient(const std::string& text)
{
  return StoreField(fOrient, text, 10);
}

int XeLO_td_KXN_bin::put_setup(const std::string& text)
{
  return StoreField(fSetup, text, 10);
}

int XeLO_td_KXN_bin::put_comment(const std::string& text)
{
  // Unlike the fields above, a long comment is cut to 62 characters and not refused.
  StoreText(fComment, text, 62);
  return 0;
}

int XeLO_td_KXN_bin::put_timeStart_vector(const std::vector<std::string>& timeStart)
{
  return StoreDateTime(fDateStart, fTimeStart, timeStart);
}

int XeLO_td_KXN_bin::put_timeStop_vector(const std::vector<std::string>& timeStop)
{
  return StoreDateTime(fDateStop, fTimeStop, timeStop);
}

int XeLO_td_KXN_bin::put_nameHisto(const std::string& name, int histoNo)
{
  if (!ValidHisto(histoNo))
    return -1;
  if (name.size() > 11)
    return -2;
  StoreText(fNameHisto[histoNo], name, 11);
  return 0;
}

int XeLO_td_KXN_bin::put_histoNames_vector(const std::vector<std::string>& names)
{
  if (names.size() > static_cast<size_t>(Slots()))
    return -1;
  for (size_t i = 0; i < names.size(); ++i) {
    // Lengths are checked name by name, so the names ahead of a refused one are already stored
    // when -2 is returned.
    if (names[i].size() > 11)
      return -2;
    StoreText(fNameHisto[i], names[i], 11);
  }
  return 0;
}

int XeLO_td_KXN_bin::put_scalersNames_vector(const std::vector<std::string>& names)
{
  if (names.size() > static_cast<size_t>(kMaxScaler))
    return -1;
  for (size_t i = 0; i < names.size(); ++i)
    StoreText(fNameScalers[i], names[i], 11);
  return 0;
}

int XeLO_td_KXN_bin::put_numberScaler_int(int number)
{
  if (number < 0 || number > 31)
    return -1;
  fNumberScaler = number;
  return 0;
}

int XeLO_td_KXN_bin::put_scalers_vector(const std::vector<int>& values)
{
  if (values.size() > static_cast<size_t>(kMaxScaler))
    return -1;
  for (size_t i = 0; i < values.size(); ++i)
    fScalers[i] = values[i];
  return 0;
}

int XeLO_td_KXN_bin::put_t0_int(int histoNo, int t0)
{
  // Checked against the array size and not the number of histograms held, so t0 can be set before
  // the histograms are handed over, as packing needs.
  if (histoNo < 0 || histoNo >= kMaxHisto)
    return -1;
  fIntegerT0[histoNo] = t0;
  return 0;
}

int XeLO_td_KXN_bin::put_t0_vector(const std::vector<int>& t0)
{
  if (t0.size() > static_cast<size_t>(kMaxHisto - 1))
    return -1;
  for (size_t i = 0; i < t0.size(); ++i)
    fIntegerT0[i] = t0[i];
  return 0;
}

int XeLO_td_KXN_bin::put_firstGood_int(int histoNo, int firstGood)
{
  if (histoNo < 0 || histoNo >= kMaxHisto)
    return -1;
  fFirstGood[histoNo] = firstGood;
  return 0;
}

int XeLO_td_KXN_bin::put_lastGood_int(int histoNo, int lastGood)
{
  if (!ValidHisto(histoNo))
    return -1;
  fLastGood[histoNo] = lastGood;
  return 0;
}

int XeLO_td_KXN_bin::put_numberTemperature_int(int number)
{
  if (number < 0 || number > kMaxTemper)
    return -1;
  fNumberTemper = number;
  return 0;
}

int XeLO_td_KXN_bin::put_temperatures_vector(const std::vector<double>& values)
{
  if (values.size() > static_cast<size_t>(kMaxTemper))
    return -1;
  for (size_t i = 0; i < values.size(); ++i)
    fTemper[i] = static_cast<float>(values[i]);
  return 0;
}

int XeLO_td_KXN_bin::put_devTemperatures_vector(const std::vector<double>& values)
{
  if (values.size() > static_cast<size_t>(kMaxTemper))
    return -1;
  for (size_t i = 0; i < values.size(); ++i)
    fTempDeviation[i] = static_cast<float>(values[i]);
  return 0;
}

void XeLO_td_KXN_bin::put_binWidth_us(double width)
{
  fBinWidth = width;
}

void XeLO_td_KXN_bin::put_binWidth_ns(double width)
{
  // fBinWidth is kept in microseconds: 0.1953125 ns is stored as 0.0001953125.
  fBinWidth = width * 0.001;
}

void XeLO_td_KXN_bin::put_binWidth_ps(double width)
{
  fBinWidth = width * 1.0e-06;
}

int XeLO_td_KXN_bin::put_histo_array_int(const std::vector<std::vector<int>>& histos, int tag)
{
  const size_t n = histos.size();
  if (n == 0 || n > static_cast<size_t>(kMaxHisto)) {
    fConsistencyOK = false;
    fConsistencyStatus = "**ERROR** number of histograms out of range! Must be > 0 and < 32.";
    return -1;
  }
  const size_t L = histos[0].size();
  for (const auto& histo : histos) {
    if (histo.size() != L) {
      fConsistencyOK = false;
      fConsistencyStatus = "**ERROR** not all histograms have the same length!";
      return -2;
    }
  }

  fNumberHisto = static_cast<int32_t>(n);

  // largest length per histogram the format holds
  size_t m = (65536 / n) / 256 * 256;
  // Two limits apply: 65536 bins over all histograms, and 32512 = 127 * 256, the largest multiple
  // of 256 that a signed 16-bit length can hold. Three histograms get 65536 / 3 = 21845, cut to 85
  // * 256 = 21760 bins each; a single one gets 32512.
  if (m > 32512)
    m = 32512;

  size_t e = 1;
  size_t newLength = L;
  if (tag == 0) {
    // e is the number of input bins per packed bin, rounded up so that L / e does not exceed m.
    // For 4 histograms of 50000 bins m is 16384, e = 66383 / 16384 = 4, and the 12500 packed bins
    // are padded to a length of 49 * 256 = 12544. Empty histograms give e = 0, which the steps
    // below test before dividing by it.
    e = L == 0 ? 0 : (L + m - 1) / m;
    newLength = e == 0 ? 0 : (L / e + 255) / 256 * 256;
  } else if (tag == 1) {
    newLength = (L + 255) / 256 * 256;
  }

  fHisto.clear();
  try {
    // Buffers are at least m bins long and zeroed, so the bins between the data and the padded
    // length read as empty.
    fHisto.assign(n, std::vector<int32_t>(newLength > m ? newLength : m, 0));
  } catch (const std::bad_alloc&) {
    fHisto.clear();
    fConsistencyOK = false;
    fConsistencyStatus = "**ERROR** failed to allocate memory for the histos!";
    return -4;
  }
  fLengthHisto = static_cast<int32_t>(newLength);

  if (tag != 0 && tag != 1) {
    fConsistencyOK = false;
    fConsistencyStatus = "**ERROR** found unsupported tag!";
    return -3;
  }

  // Tag 1 copies bin for bin and pads to a multiple of 256. The result can still be too long for
  // the format, which CheckDataConsistency finds later.
  if (tag == 1) {
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < L; ++j)
        fHisto[i][j] = histos[i][j];
    for (size_t i = 0; i < n; ++i) {
      if (fIntegerT0[i] > fLengthHisto)
        fIntegerT0[i] = 0;
      fRealT0[i] = static_cast<float>(fBinWidth * fIntegerT0[i]);
      if (fFirstGood[i] > fLengthHisto)
        fFirstGood[i] = 0;
      if (fLastGood[i] > fLengthHisto)
        fLastGood[i] = fLengthHisto - 1;
    }
    return 0;
  }

  // tag 0: each histogram is packed on its own in groups of e bins; a
  // group's sum must be a 32-bit count, it is never wrapped
  if (e > 0) {
    const size_t packed = (L + e - 1) / e;
    for (size_t i = 0; i < n; ++i) {
      for (size_t p = 0; p < packed && p < newLength; ++p) {
        int64_t sum = 0;
        for (size_t j = p * e; j < (p + 1) * e && j < L; ++j)
          sum += histos[i][j];
        if (sum > INT32_MAX || sum < INT32_MIN) {
          // The buffers are dropped, so a later write is refused for want of histograms instead of
          // storing half-packed data. t0, good bins and bin width are still unscaled at this
          // point.
          fHisto.clear();
          fConsistencyOK = false;
          fConsistencyStatus = "**ERROR** packing by " + std::to_string(e) + " gives " + std::to_string(sum) +
                               " counts in bin " + std::to_string(p) + " of histogram " + std::to_string(i) +
                               ", more than a 32-bit bin holds!";
          return -5;
        }
        fHisto[i][p] = static_cast<int32_t>(sum);
      }
    }
  }
  for (size_t i = 0; i < n; ++i) {
    // Taken before t0 and bin width are rescaled, so the time keeps the unpacked precision: with
    // 0.001 us, t0 = 103 and e = 4 it is 0.103, while the packed pair 25 and 0.004 would give 0.1.
    fRealT0[i] = static_cast<float>(fBinWidth * fIntegerT0[i]);
    if (e == 0) {
      fIntegerT0[i] = 0;
      fFirstGood[i] = 0;
      fLastGood[i] = 0;
    } else {
      const int32_t ee = static_cast<int32_t>(e);
      fIntegerT0[i] /= ee;
      fFirstGood[i] /= ee;
      fLastGood[i] /= ee;
    }
  }
  // The scaling is done in place, so a second call multiplies again: set bin width, t0 and good
  // bins anew before handing over further histograms with tag 0.
  fBinWidth *= static_cast<double>(e);
  return 0;
}

// Judges the current fields and overwrites the status left by put_histo_array_int. Tag 1 adds the
// rule that the length is a multiple of 256; writebin passes 0 and does without it.
bool XeLO_td_KXN_bin::CheckDataConsistency(int tag)
{
  const long long n = fNumberHisto;
  const long long L = fLengthHisto;
  std::string error;
  // The first failed test decides the message, and the order matters: BuffersHold indexes n
  // buffers, so it must follow the test of fHisto.size(). Length and run number are limited
  // because they go into 16-bit header fields. The negated comparison of the bin width also
  // catches NaN, which fails an ordinary <= test.
  if (n <= 0)
    error = "**ERROR** number histograms is zero or less!";
  else if (n > kMaxHisto)
    error = "**ERROR** number of histograms requested: " + std::to_string(n) +
            ", which is larger than the possible maximum of 32.";
  else if (L <= 0)
    error = "**ERROR** histogram length is zero or less!";
  else if (L > 32767)
    error = "**ERROR** histogram length is too large (maximum being 32767)!";
  else if (tag == 1 && L % 256 != 0)
    error = "**ERROR** histogram length is not a multiple of 256!";
  else if (n * L > 65536)
    error = "**ERROR** number_histo * length_histo > 65536!";
  else if (fHisto.size() < static_cast<size_t>(n) || !BuffersHold(fHisto, n, L))
    error = "**ERROR** no histograms present!";
  else if (fRunNumber < -32768 || fRunNumber > 32767)
    error = "**ERROR** run number " + std::to_string(fRunNumber) +
            " does not fit into the KXN-BIN format (maximum being 32767)!";
  else if (!(std::fabs(fBinWidth) <= std::numeric_limits<float>::max()))
    error = "**ERROR** bin width does not fit into the 32-bit float of the KXN-BIN header!";

  if (!error.empty()) {
    fConsistencyOK = false;
    fConsistencyStatus = error;
    return false;
  }
  fConsistencyOK = true;
  fConsistencyStatus = "SUCCESS";
  return true;
}

int XeLO_td_KXN_bin::write(const char* fileName, bool newFileOnly)
{
  const std::string fn = fileName ? fileName : "";
  // The last dot counts, so "run.5.bin" goes to writebin. The comparison is case-sensitive:
  // "run.BIN" ends as an unknown extension with code 2.
  const size_t dot = fn.rfind('.');
  if (dot == std::string::npos) {
    fWritingOK = false;
    fWriteStatus = "ERROR " + fn + " has no extension!";
    return 1;
  }
  const std::string ext = fn.substr(dot + 1);
  if (ext == "bin")
    return writebin(fileName, newFileOnly);
  if (ext == "rqv")
    return writerqv(fileName);
  fWritingOK = false;
  fWriteStatus = "ERROR Unknown extension of " + fn + "!";
  return 2;
}

int XeLO_td_KXN_bin::writerqv(const char* fileName)
{
  (void)fileName;
  std::cerr << std::endl << "XeLO_td_KXN_bin::writerqv - not yet implemented" << std::endl;
  fWritingOK = false;
  fWriteStatus = "ERROR Writing RQV files is not implemented!";
  return 3;
}

int XeLO_td_KXN_bin::writebin(const char* fileName, bool newFileOnly)
{
  const std::string fn = fileName ? fileName : "";
  fWritingOK = false;
  if (!CheckDataConsistency(0)) {
    fWriteStatus = "ERROR Given data set is incompatible with the KXN-BIN format!";
    return 4;
  }

  // written whole into a temporary file that replaces fn (its mode and
  // links kept): a failed or killed write leaves no torn file
  fileio::AtomicFile out;
  if (!out.Open(fn, newFileOnly ? fileio::OutputMode::New() : fileio::OutputMode())) {
    fWriteStatus = "ERROR Open " + fn + " failed!";
    return 1;
  }

  const int n = fNumberHisto;
  const int L = fLengthHisto;
  // Records per histogram, rounded up: 12544 bins need (12544 + 4095) / 4096 = 4 records, the last
  // one ending in 3840 zero bins.
  const int r = (L + kRecordLength - 1) / kRecordLength;

  unsigned char h[kBinHeaderSize];
  std::memset(h, 0, sizeof h);
  h[0] = '1';
  h[1] = 'N';
  PutI16(h + 2, -1);
  PutI16(h + 6, fRunNumber);
  PutI16(h + 28, L);
  PutI16(h + 30, n);
  PutI16(h + 128, n * r);
  PutI16(h + 130, kRecordLength);
  PutI16(h + 132, r);
  PutI16(h + 134, 1);
  PutText(h + 138, fSample, 10);
  PutText(h + 148, fTemp, 10);
  PutText(h + 158, fField, 10);
  PutText(h + 168, fOrient, 10);
  PutText(h + 178, fSetup, 10);
  PutText(h + 218, fDateStart, 9);
  PutText(h + 227, fDateStop, 9);
  PutText(h + 236, fTimeStart, 8);
  PutText(h + 244, fTimeStop, 8);

  // per-histogram header slots exist for the first 16 histograms only
  if (n > kBinHeaderSlots)
    std::cerr << "**WARNING** the KXN-BIN header holds names, t0, good bins and events of " << kBinHeaderSlots
              << " histograms: those of histograms " << kBinHeaderSlots + 1 << " to " << n << " are not written."
              << std::endl;
  // event counts are 32-bit fields: a larger one is stored as the largest
  // such number, and said so
  auto events = [](int64_t sum, const std::string& what) {
    if (sum >= INT32_MIN && sum <= INT32_MAX)
      return static_cast<int32_t>(sum);
    const int32_t kept = sum > 0 ? INT32_MAX : INT32_MIN;
    std::cerr << "**WARNING** the " << what << " (" << sum
              << ") does not fit the 32-bit field of the KXN-BIN header: " << kept << " is written." << std::endl;
    return kept;
  };
  int64_t total = 0;
  for (int i = 0; i < n; ++i) {
    int64_t sum = 0;
    // Sums over the whole length, not just the good bins as RqvHistoData does; the total includes
    // histograms without a header slot.
    for (int j = 0; j < L; ++j)
      sum += fHisto[i][j];
    total += sum;
    // The per-histogram tables end where other fields begin: 296 + 16 * 4 = 360 is the start of
    // the scalers and 948 + 16 * 4 = 1012 the bin width. A 17th entry would overwrite them.
    if (i < kBinHeaderSlots) {
      PutI32(h + 296 + 4 * i, events(sum, "number of events of histogram " + std::to_string(i)));
      PutI16(h + 458 + 2 * i, fIntegerT0[i]);
      PutI16(h + 490 + 2 * i, fFirstGood[i]);
      PutI16(h + 522 + 2 * i, fLastGood[i]);
      PutText(h + 948 + 4 * i, fNameHisto[i], 4);
    }
  }
  PutI32(h + 424, events(total, "total number of events"));
  // The header splits the scalers: the first six go to 670 with names at 924, the next twelve to
  // 360 with names at 554. Values are written whatever fNumberScaler says, while the names at 554
  // stop at that number. Scalers beyond the 18th are not written.
  for (int k = 0; k < 12; ++k)
    PutI32(h + 360 + 4 * k, fScalers[6 + k]);
  for (int k = 7; k <= fNumberScaler && k <= 18; ++k)
    PutText(h + 554 + 4 * (k - 7), fNameScalers[k - 1], 4);
  for (int k = 0; k < 6; ++k) {
    PutI32(h + 670 + 4 * k, fScalers[k]);
    PutText(h + 924 + 4 * k, fNameScalers[k], 4);
  }
  PutI32(h + 712, fNumberTemper);
  for (int i = 0; i < fNumberTemper && i < kMaxTemper; ++i) {
    PutF32(h + 716 + 4 * i, fTemper[i]);
    PutF32(h + 738 + 4 * i, fTempDeviation[i]);
  }
  PutText(h + 860, fComment, 62);
  PutF32(h + 1012, static_cast<float>(fBinWidth));

  bool written = out.Write(h, sizeof h);
  std::vector<unsigned char> record(static_cast<size_t>(kRecordLength) * 4);
  for (int i = 0; i < n && written; ++i) {
    for (int rec = 0; rec < r && written; ++rec) {
      // Cleared for each record, since the last one of a histogram may be partly filled and would
      // otherwise repeat counts of the record before it.
      std::memset(record.data(), 0, record.size());
      for (int w = 0; w < kRecordLength; ++w) {
        const int j = rec * kRecordLength + w;
        if (j >= L)
          break;
        PutI32(record.data() + 4 * w, fHisto[i][j]);
      }
      written = out.Write(record.data(), record.size());
    }
  }
  // Commit is reached only if the writes succeeded, because || stops at a true first operand.
  if (!written || !out.Commit()) {
    fWriteStatus = "ERROR Writing " + fn + " failed!";
    return 1;
  }

  fWriteStatus = "SUCCESS";
  fWritingOK = true;
  return 0;
}
