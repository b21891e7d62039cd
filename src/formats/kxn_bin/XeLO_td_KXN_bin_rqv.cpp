// Reader of the RQV histogram files ("M3", "T4", "T5").
#include "XeLO_td_KXN_bin.h"

#include "KxnBytes.h"
#include "StrUtil.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <string_view>

using namespace kxnbytes;

namespace
{

// Loads a binary histogram file into the object's run fields, scalers, temperatures and
// histograms. readrqv opens the file and runs four steps over one shared RqvFile: the fixed header
// picks the format, the settings and statistic records give bin width and binning, the settings
// tags decide how many buffers of what length are requested, and the data tags fill them. The
// steps read one stream front to back without seeking, so their order is the layout of the file.
// The first step that fails ends the read with its own status and code.
constexpr int kFileHeaderSize = 512;
constexpr int kTagSize = 60;

// Upper bound of the counts held in memory for one file (256 MiB); a header
// asking for more is treated like a failed allocation.
constexpr long long kMaxTotalBins = 1LL << 26;

// What differs between the formats: record sizes the file header must repeat, the number of tag
// slots, and record names for error texts. The settings size is 52 bytes plus 60 per tag slot, 52
// + 16 * 60 = 1012 and 52 + 32 * 60 = 1972, so the tag offsets computed later stay inside the
// record.
struct RqvKind {
  int settingsSize;
  int statisticSize;
  int tags;
  const char* settingsName;
  const char* statisticName;
};

const RqvKind kM3 = {1012, 200, 16, "pTASettingsRec", "pTAStatisticRec"};
const RqvKind kT4 = {1012, 200, 16, "pTATDCSettingsRec", "pTATDCStatisticRec"};
const RqvKind kT5 = {1972, 328, 32, "pTATDC32SettingsRec", "pTATDC32StatisticRec"};

// One decoded 60-byte tag; the settings record and the tags in front of the counts share this
// layout. Channel numbers are as stored in the file, before binning is applied.
struct TagRec {
  char label[13];
  char type;
  int32_t first;
  int32_t last;
  int32_t t0;
  int32_t firstGood;
  int32_t lastGood;
};

TagRec DecodeTag(const unsigned char* p)
{
  TagRec t;
  CopyText(t.label, p, 12);
  t.type = static_cast<char>(p[12]);
  t.first = I32(p + 40);
  t.last = I32(p + 44);
  t.t0 = I32(p + 48);
  t.firstGood = I32(p + 52);
  t.lastGood = I32(p + 56);
  return t;
}

// The type must be 'P' and the tag must span at least two channels; first == last is refused. Both
// passes over the tags use this test.
bool IsHisto(const TagRec& t)
{
  return t.type == 'P' && t.last > t.first;
}

// A zero-terminated text field of at most width bytes.
std::string FieldText(const unsigned char* p, size_t width)
{
  size_t n = 0;
  // The width test comes first, so a field filled to its last byte without a zero is not read past
  // its end.
  while (n < width && p[n] != 0)
    ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// Up to four numbers separated by blanks; returns how many were found.
int ParseFloats(const std::string& text, float* values)
{
  std::string_view s = text;
  int found = 0;
  while (found < 4) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
      s.remove_prefix(1);
    float v = 0.0f;
    const size_t n = strutil::ReadNumber(s, v);
    // A return of 0 ends the list. Values not found stay as the caller set them, hence the
    // zero-filled arrays in RqvFileHeader.
    if (n == 0)
      break;
    values[found++] = v;
    s.remove_prefix(n);
  }
  return found;
}

// Keeps the low 32 bits, so a value out of range wraps instead of saturating: 4294967301 becomes
// 5.
int32_t Narrow(long long v)
{
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
}

// Histogram numbers of the file header's selection text ("0 1 5 ...").
void ParseSelection(const std::string& sel, bool (&selected)[32])
{
  size_t start = 0;
  // pos runs one past the last character so that the final number, which has no blank after it, is
  // parsed too. "0 1 5" is parsed at pos 1, 3 and 5, from "0 1 5", "1 5" and "5"; strtol stops at
  // the blank.
  for (size_t pos = 0; pos <= sel.size(); ++pos) {
    if (pos < sel.size() && sel[pos] != ' ')
      continue;
    const std::string rest = sel.substr(start);
    const char* s = rest.c_str();
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(s, &end, 10);
    if (end == s) {
      std::cout << "error reading " << rest << std::endl;
    } else if (n >= 0 && n <= 31) {
      selected[n] = true;
    } else {
      std::cout << "error " << n << " is out of range |0 - " << 31 << "|" << std::endl;
    }
    start = pos + 1;
  }
}

// Bin width in microseconds of a settings resolution code; 0 for a code
// the format does not know.
double BinWidthOf(bool isM3, int32_t resolution)
{
  // Each M3 code doubles the width of the one before: code 6 is 1.953125e-05, code 8 is
  // 7.8125e-05. The range test also bounds the shift to 0..5.
  if (isM3)
    return (resolution >= 6 && resolution <= 11) ? 1.953125e-05 * static_cast<double>(1 << (resolution - 6)) : 0.0;
  switch (resolution) {
  case 25:
    return 2.44140625e-05;
  case 100:
    return 9.765625e-05;
  case 200:
    return 0.0001953125;
  case 800:
    return 0.00078125;
  default:
    return 0.0;
  }
}

} // namespace

// The open file and what the steps of readrqv hand on to each other.
struct XeLO_td_KXN_bin::RqvFile {
  std::ifstream in;
  std::string fn;
  long long fileSize = 0;
  unsigned char h[kFileHeaderSize];
  // Points to one of the constants above and is not owned; later steps dereference it, so
  // RqvFileHeader must have succeeded.
  const RqvKind* kind = nullptr;
  bool isM3 = false;
  // Indexed by tag number, not by the slot a histogram is stored in.
  bool selected[32] = {};
  std::vector<unsigned char> settings, statistic;
  long long binning = 1;
  int count = 0;        // histograms held in memory
  long long length = 0; // bins of each
};

// The file header: format, run fields, temperatures, the selection.
int XeLO_td_KXN_bin::RqvFileHeader(RqvFile& f)
{
  const unsigned char* h = f.h;
  if (f.fileSize < 0 || !f.in.read(reinterpret_cast<char*>(f.h), kFileHeaderSize)) {
    fReadStatus = "ERROR Reading " + f.fn + " header failed!";
    return 1;
  }
  fFormatId[0] = static_cast<char>(h[0]);
  fFormatId[1] = static_cast<char>(h[1]);
  fFormatId[2] = '\0';
  if (h[0] == 'M' && h[1] == '3')
    f.kind = &kM3;
  else if (h[0] == 'T' && h[1] == '4')
    f.kind = &kT4;
  else if (h[0] == 'T' && h[1] == '5')
    f.kind = &kT5;
  if (!f.kind) {
    fReadStatus = "ERROR Unknown file format in " + f.fn + "!";
    return 2;
  }
  f.isM3 = (f.kind == &kM3);
  if (I32(h + 496) != kFileHeaderSize) {
    fReadStatus = "ERROR Reading " + f.fn + " incorrect pTAFileHeaderRec size";
    return 1;
  }

  CopyText(fSample, h + 52, 10);
  CopyText(fTemp, h + 62, 10);
  CopyText(fField, h + 72, 10);
  CopyText(fOrient, h + 82, 10);
  CopyText(fComment, h + 93, 62);
  char date[9];
  // The 11-character date in the file becomes 9 characters: 7 from offset 2, then 2 from offset
  // 11, leaving out bytes 9 and 10.
  std::memcpy(date, h + 2, 7);
  std::memcpy(date + 7, h + 11, 2);
  CopyText(fDateStart, date, 9);
  std::memcpy(date, h + 23, 7);
  std::memcpy(date + 7, h + 32, 2);
  CopyText(fDateStop, date, 9);
  CopyText(fTimeStart, h + 14, 8);
  CopyText(fTimeStop, h + 35, 8);
  fRunNumber = I32(h + 44);

  if (I32(h + 504) != kTagSize) {
    fReadStatus = "ERROR Reading " + f.fn + " incorrect pTATagRec size";
    return 1;
  }

  // temperatures and their deviations
  float dev[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float temp[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  ParseFloats(FieldText(h + 442, 54), dev);
  // The number of temperatures decides how many deviations are kept: with two temperatures and
  // three deviations the third deviation is dropped.
  const int count = ParseFloats(FieldText(h + 392, 50), temp);
  fNumberTemper = count;
  for (int i = 0; i < kMaxTemper; ++i) {
    fTemper[i] = i < count ? temp[i] : 0.0f;
    fTempDeviation[i] = i < count ? dev[i] : 0.0f;
  }

  ParseSelection(FieldText(h + 192, 200), f.selected);
  return 0;
}

// The settings and statistic records: scalers, bin width and binning.
int XeLO_td_KXN_bin::RqvRecords(RqvFile& f)
{
  const RqvKind& kind = *f.kind;
  if (I32(f.h + 500) != kind.settingsSize) {
    fReadStatus = "ERROR Reading " + f.fn + " incorrect " + kind.settingsName + " size";
    return 1;
  }
  if (I32(f.h + 508) != kind.statisticSize) {
    fReadStatus = "ERROR Reading " + f.fn + " incorrect " + kind.statisticName + " size";
    return 1;
  }
  f.settings.resize(static_cast<size_t>(kind.settingsSize));
  if (!f.in.read(reinterpret_cast<char*>(f.settings.data()), kind.settingsSize)) {
    fReadStatus = "ERROR Reading " + f.fn + " settings failed!";
    return 1;
  }
  f.statistic.resize(static_cast<size_t>(kind.statisticSize));
  if (!f.in.read(reinterpret_cast<char*>(f.statistic.data()), kind.statisticSize)) {
    fReadStatus = "ERROR Reading " + f.fn + " statistics failed!";
    return 1;
  }

  fNumberScaler = kind.tags;
  for (int k = 0; k < kind.tags; ++k) {
    CopyText(fNameScalers[k], f.settings.data() + 52 + kTagSize * k, 11);
    fScalers[k] = I32(f.statistic.data() + 56 + 4 * k);
  }

  const int32_t resolution = I32(f.settings.data() + 36);
  fBinWidth = BinWidthOf(f.isM3, resolution);
  if (fBinWidth == 0.0) {
    fReadStatus = "ERROR " + f.fn + " settings resolution code failed!";
    return 1;
  }

  const int32_t binPar = I32(f.h + 176);
  f.binning = binPar;
  // M3 stores an exponent relative to the resolution code, the others the factor itself. With
  // binPar 6 and resolution 10 the exponent is 6 + 8 - 10 = 4 and the factor 16.
  if (f.isM3) {
    const long long exponent = static_cast<long long>(binPar) + 8 - resolution;
    // an exponent past the range of the binning factor counts as no binning
    f.binning = (exponent >= 0 && exponent <= 30) ? (1LL << exponent) : 1;
  }
  fDefaultBinning = Narrow(f.binning);
  return 0;
}

// The histograms the settings tags announce, and their buffers. A length
// the file cannot hold is refused before anything is allocated.
int XeLO_td_KXN_bin::RqvAnnouncedHistos(RqvFile& f)
{
  const RqvKind& kind = *f.kind;
  int count = 0;
  long long length = 0;
  for (int k = 0; k < kind.tags; ++k) {
    const TagRec t = DecodeTag(f.settings.data() + 52 + kTagSize * k);
    // M3 counts selected histograms alone; T4 and T5 take every histogram tag. RqvHistoData must
    // skip by the same rule, or stored histograms and buffers no longer match.
    if (!IsHisto(t) || (f.isM3 && !f.selected[k]))
      continue;
    // Bins are numbered from channel 0, so the length depends on last and not on first. The 64-bit
    // sum cannot overflow for last = INT32_MAX.
    const long long len = static_cast<long long>(t.last) + 1;
    if (count == 0)
      length = len;
    else if (len != length)
      std::cout << "Different histogram lengths!" << std::endl;
    ++count;
  }
  if (f.isM3) {
    const int32_t headerCount = I32(f.h + 188);
    if (count != headerCount)
      std::cout << "Number of found histos " << count << " and number in header " << headerCount << " differ!"
                << std::endl;
    if (length >= 1)
      --length;
  }
  fNumberHisto = count;
  fLengthHisto = Narrow(length);

  if (count > 0 && (length < 0 || length > INT32_MAX || count * length > kMaxTotalBins)) {
    fReadStatus = "ERROR Allocating histo[] failed!";
    ClearKeepStatus();
    return 3;
  }
  // the counts of one histogram (4 bytes a bin) must fit in the file
  if (count > 0 && 4 * length > f.fileSize) {
    fReadStatus =
        "ERROR " + f.fn + " announces histograms of " + std::to_string(length) + " bins, more than the file holds!";
    ClearKeepStatus();
    return 6;
  }
  if (!AllocateHistos(count, length))
    return 3;
  f.count = count;
  f.length = length;
  return 0;
}

// The data tags, each followed by its counts; the selected histograms are
// stored with their t0, good-bin range and events.
int XeLO_td_KXN_bin::RqvHistoData(RqvFile& f)
{
  fTotalEvents = 0;
  for (int i = 0; i < kMaxHisto; ++i)
    fEventsPerHisto[i] = 0;

  long long totalEvents = 0;
  int stored = 0;
  std::vector<unsigned char> raw;
  for (int k = 0; k < f.kind->tags; ++k) {
    unsigned char tagBytes[kTagSize];
    if (!f.in.read(reinterpret_cast<char*>(tagBytes), kTagSize)) {
      fReadStatus = "ERROR Reading " + f.fn + " tag failed!";
      ClearKeepStatus();
      return 6;
    }
    const TagRec t = DecodeTag(tagBytes);
    if (!IsHisto(t))
      continue;

    const long long n = static_cast<long long>(t.last) - t.first + 1;
    const long long here = static_cast<long long>(f.in.tellg());
    // Checked before raw is resized, so a damaged tag cannot ask for more memory than the rest of
    // the file. A negative position means tellg failed.
    if (here < 0 || 4 * n > f.fileSize - here) {
      fReadStatus = "ERROR Reading " + f.fn + " hist failed!";
      ClearKeepStatus();
      return 6;
    }
    raw.resize(static_cast<size_t>(4 * n));
    if (!f.in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()))) {
      fReadStatus = "ERROR Reading " + f.fn + " hist failed!";
      ClearKeepStatus();
      return 6;
    }
    // The skip comes after the counts are read, because the next tag starts right behind them.
    // Histograms beyond the announced number are read over too, as buffers were requested for
    // f.count of them.
    if ((f.isM3 && !f.selected[k]) || stored >= f.count)
      continue;

    const int hh = stored;
    CopyText(fNameHisto[hh], t.label, 11);
    // T4 and T5 keep unselected histograms and mark them with "**"; a name of at most 9 characters
    // leaves room for both marks within the 11 copied.
    if (!f.isM3 && !f.selected[k] && std::strlen(fNameHisto[hh]) <= 9)
      std::strcat(fNameHisto[hh], "**");
    // Channel numbers become bin numbers. With binning 4, channel 10 gives (10 + 1) * 4 - 1 = 43
    // for t0 and first good, but 10 * 4 = 40 for last good; with binning 1 the numbers stay as
    // they are.
    fIntegerT0[hh] = Narrow((static_cast<long long>(t.t0) + 1) * f.binning - 1);
    fFirstGood[hh] = Narrow((static_cast<long long>(t.firstGood) + 1) * f.binning - 1);
    fLastGood[hh] = Narrow(static_cast<long long>(t.lastGood) * f.binning);

    // channels first..last fill the bins from the first channel on; bins
    // beyond the counts of this tag stay 0
    std::vector<int32_t>& histo = fHisto[hh];
    const long long begin = t.first > 0 ? t.first : 0;
    const long long stop = std::min<long long>(f.length, static_cast<long long>(t.last) + 1);
    long long events = 0;
    for (long long j = begin; j < stop; ++j) {
      // raw starts at channel first, the buffer at channel 0: with first = 5 the first count read
      // goes into bin 5.
      const int32_t v = I32(raw.data() + 4 * (j - t.first));
      histo[static_cast<size_t>(j)] = v;
      if (j >= fFirstGood[hh] && j <= fLastGood[hh])
        events += v;
    }
    fEventsPerHisto[hh] = Narrow(events);
    // Events of unselected histograms show up in fEventsPerHisto but not in the total.
    if (f.selected[k])
      totalEvents += events;
    ++stored;
  }
  fTotalEvents = Narrow(totalEvents);
  return 0;
}

int XeLO_td_KXN_bin::readrqv(const char* fileName)
{
  RqvFile f;
  f.fn = fileName ? fileName : "";
  Clear();
  fFileName = f.fn;

  f.in.open(f.fn, std::ios::binary);
  if (!f.in.is_open()) {
    fReadStatus = "ERROR Open " + f.fn + " failed!";
    return 1;
  }
  f.in.seekg(0, std::ios::end);
  f.fileSize = static_cast<long long>(f.in.tellg());
  f.in.seekg(0, std::ios::beg);

  for (int (XeLO_td_KXN_bin::*step)(RqvFile&) :
       {&XeLO_td_KXN_bin::RqvFileHeader, &XeLO_td_KXN_bin::RqvRecords, &XeLO_td_KXN_bin::RqvAnnouncedHistos,
        &XeLO_td_KXN_bin::RqvHistoData}) {
    const int code = (this->*step)(f);
    if (code != 0)
      return code;
  }
  fReadStatus = "SUCCESS";
  fReadingOK = true;
  return 0;
}
