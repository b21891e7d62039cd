// Reader of the RQV histogram files ("M3", "T4", "T5").
#include "XeLO_td_KXN_bin.h"

#include "KxnBytes.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>

using namespace kxnbytes;

namespace
{

// Both sizes are also stored in the file header, and readrqv gives up if the stored values differ
// from these.
constexpr int kFileHeaderSize = 512;
constexpr int kTagSize = 60;

// Upper bound of the counts held in memory for one file (256 MiB); a header
// asking for more is treated like a failed allocation.
constexpr long long kMaxTotalBins = 1LL << 26;

// What differs between the formats: block sizes in bytes, number of tags, and the block names used
// in error texts. The tag table starts at byte 52 of the settings and fills the rest: 52 + 60 * 16
// = 1012 and 52 + 60 * 32 = 1972.
struct RqvKind {
  int settingsSize;
  int statisticSize;
  int tags;
  const char* settingsName;
  const char* statisticName;
};

// M3 and T4 have equal sizes, so readrqv tells them apart by the address of the entry.
const RqvKind kM3 = {1012, 200, 16, "pTASettingsRec", "pTAStatisticRec"};
const RqvKind kT4 = {1012, 200, 16, "pTATDCSettingsRec", "pTATDCStatisticRec"};
const RqvKind kT5 = {1972, 328, 32, "pTATDC32SettingsRec", "pTATDC32StatisticRec"};

struct TagRec {
  char label[13];
  char type;
  int32_t first;
  int32_t last;
  int32_t t0;
  int32_t firstGood;
  int32_t lastGood;
};

// Reads 60 bytes from p, the last number being bytes 56 to 59. The same layout is used in the
// settings block and in front of each histogram.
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

// A tag with last equal to first is no histogram, so an accepted tag has at least two channels.
bool IsHisto(const TagRec& t)
{
  return t.type == 'P' && t.last > t.first;
}

// A zero-terminated text field of at most width bytes.
std::string FieldText(const unsigned char* p, size_t width)
{
  // Stops at width when there is no zero byte, so a completely filled field does not run into the
  // next one.
  size_t n = 0;
  while (n < width && p[n] != 0)
    ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// Up to four numbers separated by blanks; returns how many were found.
int ParseFloats(const std::string& text, float* values)
{
  // strtof skips leading blanks and leaves end at s when no number follows, which ends the loop:
  // "10.5 20 x" gives 2. The array values needs room for four.
  const char* s = text.c_str();
  int found = 0;
  while (found < 4) {
    char* end = nullptr;
    errno = 0;
    float v = std::strtof(s, &end);
    if (end == s)
      break;
    values[found++] = v;
    s = end;
  }
  return found;
}

// Keeps the low 32 bits, going through unsigned types so that too large a value wraps: 4294967297
// becomes 1.
int32_t Narrow(long long v)
{
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
}

} // namespace

// Reads in file order: header, settings, statistics, then each tag followed by its counts. Returns
// 0 on success, 1 for open, header, settings or statistics errors, 2 for an unknown format, 3 for
// too much memory and 6 for a bad tag or histogram. fReadStatus holds the text.
int XeLO_td_KXN_bin::readrqv(const char* fileName)
{
  // Copied before Clear(), so the name survives even if fileName points into this object.
  const std::string fn = fileName ? fileName : "";
  Clear();
  fFileName = fn;

  std::ifstream in(fn, std::ios::binary);
  if (!in.is_open()) {
    fReadStatus = "ERROR Open " + fn + " failed!";
    return 1;
  }
  in.seekg(0, std::ios::end);
  const long long fileSize = static_cast<long long>(in.tellg());
  in.seekg(0, std::ios::beg);

  unsigned char h[kFileHeaderSize];
  if (fileSize < 0 || !in.read(reinterpret_cast<char*>(h), kFileHeaderSize)) {
    fReadStatus = "ERROR Reading " + fn + " header failed!";
    return 1;
  }

  fFormatId[0] = static_cast<char>(h[0]);
  fFormatId[1] = static_cast<char>(h[1]);
  fFormatId[2] = '\0';
  const RqvKind* kind = nullptr;
  if (h[0] == 'M' && h[1] == '3')
    kind = &kM3;
  else if (h[0] == 'T' && h[1] == '4')
    kind = &kT4;
  else if (h[0] == 'T' && h[1] == '5')
    kind = &kT5;
  if (!kind) {
    fReadStatus = "ERROR Unknown file format in " + fn + "!";
    return 2;
  }
  const bool isM3 = (kind == &kM3);

  if (I32(h + 496) != kFileHeaderSize) {
    fReadStatus = "ERROR Reading " + fn + " incorrect pTAFileHeaderRec size";
    return 1;
  }

  CopyText(fSample, h + 52, 10);
  CopyText(fTemp, h + 62, 10);
  CopyText(fField, h + 72, 10);
  CopyText(fOrient, h + 82, 10);
  CopyText(fComment, h + 93, 62);
  {
    // Drops the eighth and ninth characters of an 11-character field: "ABCDEFGHIJK" becomes
    // "ABCDEFGJK". The buffer has no terminator, so its length is passed on.
    char date[9];
    std::memcpy(date, h + 2, 7);
    std::memcpy(date + 7, h + 11, 2);
    CopyText(fDateStart, date, 9);
    std::memcpy(date, h + 23, 7);
    std::memcpy(date + 7, h + 32, 2);
    CopyText(fDateStop, date, 9);
  }
  CopyText(fTimeStart, h + 14, 8);
  CopyText(fTimeStop, h + 35, 8);
  fRunNumber = I32(h + 44);

  if (I32(h + 504) != kTagSize) {
    fReadStatus = "ERROR Reading " + fn + " incorrect pTATagRec size";
    return 1;
  }

  // temperatures and their deviations
  {
    float dev[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float temp[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ParseFloats(FieldText(h + 442, 54), dev);
    const int count = ParseFloats(FieldText(h + 392, 50), temp);
    // The number of temperatures decides how many deviations are kept: with two temperatures a
    // third deviation is dropped, and an absent one is 0.
    fNumberTemper = count;
    for (int i = 0; i < kMaxTemper; ++i) {
      fTemper[i] = i < count ? temp[i] : 0.0f;
      fTempDeviation[i] = i < count ? dev[i] : 0.0f;
    }
  }

  // selected histograms
  bool selected[32] = {};
  {
    const std::string sel = FieldText(h + 192, 200);
    size_t start = 0;
    // Runs one step past the end so that the last number needs no blank after it. strtol stops at
    // the next blank, so "1 2 5" selects 1, 2 and 5. An empty field prints a message and selects
    // nothing.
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

  // Checked before the blocks are read, because the buffers and all offsets into them rest on
  // these sizes.
  if (I32(h + 500) != kind->settingsSize) {
    fReadStatus = "ERROR Reading " + fn + " incorrect " + kind->settingsName + " size";
    return 1;
  }
  if (I32(h + 508) != kind->statisticSize) {
    fReadStatus = "ERROR Reading " + fn + " incorrect " + kind->statisticName + " size";
    return 1;
  }

  std::vector<unsigned char> settings(static_cast<size_t>(kind->settingsSize));
  if (!in.read(reinterpret_cast<char*>(settings.data()), kind->settingsSize)) {
    fReadStatus = "ERROR Reading " + fn + " settings failed!";
    return 1;
  }
  std::vector<unsigned char> statistic(static_cast<size_t>(kind->statisticSize));
  if (!in.read(reinterpret_cast<char*>(statistic.data()), kind->statisticSize)) {
    fReadStatus = "ERROR Reading " + fn + " statistics failed!";
    return 1;
  }

  fNumberScaler = kind->tags;
  // Scaler k takes its name from settings tag k and its count from the statistics. For 32 tags the
  // last count ends at byte 184, within the 328 of that block.
  for (int k = 0; k < kind->tags; ++k) {
    CopyText(fNameScalers[k], settings.data() + 52 + kTagSize * k, 11);
    fScalers[k] = I32(statistic.data() + 56 + 4 * k);
  }

  const int32_t resolution = I32(settings.data() + 36);
  if (isM3) {
    if (resolution < 6 || resolution > 11) {
      fReadStatus = "ERROR " + fn + " settings resolution code failed!";
      return 1;
    }
    // Code 6 is the base width and each further code doubles it, so code 11 gives 32 times the
    // base.
    fBinWidth = 1.953125e-05 * static_cast<double>(1 << (resolution - 6));
  } else {
    // The widths are proportional to the code: 100 gives four times the width of 25, and 800 gives
    // 32 times.
    switch (resolution) {
    case 25:
      fBinWidth = 2.44140625e-05;
      break;
    case 100:
      fBinWidth = 9.765625e-05;
      break;
    case 200:
      fBinWidth = 0.0001953125;
      break;
    case 800:
      fBinWidth = 0.00078125;
      break;
    default:
      fReadStatus = "ERROR " + fn + " settings resolution code failed!";
      return 1;
    }
  }

  const int32_t binPar = I32(h + 176);
  long long binning = binPar;
  if (isM3) {
    // For M3 the factor is a power of two: a header value of 3 with resolution 6 gives exponent 5
    // and binning 32. The other formats store the factor itself.
    const long long exponent = static_cast<long long>(binPar) + 8 - resolution;
    // an exponent past the range of the binning factor counts as no binning
    binning = (exponent >= 0 && exponent <= 30) ? (1LL << exponent) : 1;
  }
  fDefaultBinning = Narrow(binning);

  // histograms announced by the settings tags
  int count = 0;
  long long length = 0;
  // First pass, which only counts and sizes. M3 takes selected tags only, the others each
  // histogram tag. The first one sets the common length, and a different length later is reported
  // but not used.
  for (int k = 0; k < kind->tags; ++k) {
    const TagRec t = DecodeTag(settings.data() + 52 + kTagSize * k);
    if (!IsHisto(t) || (isM3 && !selected[k]))
      continue;
    const long long len = static_cast<long long>(t.last) + 1;
    if (count == 0)
      length = len;
    else if (len != length)
      std::cout << "Different histogram lengths!" << std::endl;
    ++count;
  }
  if (isM3) {
    const int32_t headerCount = I32(h + 188);
    if (count != headerCount)
      std::cout << "Number of found histos " << count << " and number in header " << headerCount << " differ!"
                << std::endl;
    // M3 keeps one bin less: a tag with last = 100 gives 101 and then 100 bins, so channel 100 is
    // not stored.
    if (length >= 1)
      --length;
  }
  fNumberHisto = count;
  fLengthHisto = Narrow(length);

  // The product cannot overflow, since count is at most 32 and length has already been limited to
  // INT32_MAX.
  if (count > 0 && (length < 0 || length > INT32_MAX || count * length > kMaxTotalBins)) {
    fReadStatus = "ERROR Allocating histo[] failed!";
    ClearKeepStatus();
    return 3;
  }
  try {
    fHisto.assign(static_cast<size_t>(count), std::vector<int32_t>(static_cast<size_t>(length), 0));
  } catch (const std::bad_alloc&) {
    fReadStatus = "ERROR Allocating histo[] failed!";
    ClearKeepStatus();
    return 3;
  }
  fTotalEvents = 0;
  for (int i = 0; i < kMaxHisto; ++i)
    fEventsPerHisto[i] = 0;

  long long totalEvents = 0;
  int stored = 0;
  std::vector<int32_t> counts;
  std::vector<unsigned char> raw;
  // Second pass, over the tags stored with the data. The settings tags fixed count and length;
  // these tags supply names, limits and counts.
  for (int k = 0; k < kind->tags; ++k) {
    unsigned char tagBytes[kTagSize];
    if (!in.read(reinterpret_cast<char*>(tagBytes), kTagSize)) {
      fReadStatus = "ERROR Reading " + fn + " tag failed!";
      ClearKeepStatus();
      return 6;
    }
    const TagRec t = DecodeTag(tagBytes);
    if (!IsHisto(t))
      continue;

    const long long n = static_cast<long long>(t.last) - t.first + 1;
    const long long here = static_cast<long long>(in.tellg());
    // Compares the size with the bytes left in the file before resizing, so a damaged tag cannot
    // request a huge buffer.
    if (here < 0 || 4 * n > fileSize - here) {
      fReadStatus = "ERROR Reading " + fn + " hist failed!";
      ClearKeepStatus();
      return 6;
    }
    raw.resize(static_cast<size_t>(4 * n));
    if (!in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()))) {
      fReadStatus = "ERROR Reading " + fn + " hist failed!";
      ClearKeepStatus();
      return 6;
    }
    // Skipped only after its counts have been read, so that the stream stands at the next tag.
    if (isM3 && !selected[k])
      continue;
    // The data may hold more histograms than the settings announced; the extra ones are read past
    // and dropped, as fHisto has only count entries.
    if (stored >= count)
      continue;

    const int hh = stored;
    CopyText(fNameHisto[hh], t.label, 11);
    // Marks an unselected histogram of the T formats. With at most 9 characters the two stars keep
    // the name within the 11 asked of CopyText.
    if (!isM3 && !selected[k] && std::strlen(fNameHisto[hh]) <= 9)
      std::strcat(fNameHisto[hh], "**");
    // Converts a channel counted from 0 to the last fine channel it covers: 9 with binning 4 gives
    // 10 * 4 - 1 = 39.
    fIntegerT0[hh] = Narrow((static_cast<long long>(t.t0) + 1) * binning - 1);
    fFirstGood[hh] = Narrow((static_cast<long long>(t.firstGood) + 1) * binning - 1);
    fLastGood[hh] = Narrow(static_cast<long long>(t.lastGood) * binning);

    // channels first..last fill the bins from the first channel on; bins
    // beyond the counts of this tag stay 0
    std::vector<int32_t>& histo = fHisto[hh];
    // A negative first channel is cut to 0, while the index j - t.first still skips the counts
    // before it. With first = 5, bin 5 receives the first count.
    const long long begin = t.first > 0 ? t.first : 0;
    const long long stop = std::min<long long>(length, static_cast<long long>(t.last) + 1);
    long long events = 0;
    for (long long j = begin; j < stop; ++j) {
      const int32_t v = I32(raw.data() + 4 * (j - t.first));
      histo[static_cast<size_t>(j)] = v;
      // Only bins between the scaled good limits, both included, count as events; the bin itself
      // is stored either way.
      if (j >= fFirstGood[hh] && j <= fLastGood[hh])
        events += v;
    }
    fEventsPerHisto[hh] = Narrow(events);
    // Unselected histograms of the T formats are stored with their own event count but stay out of
    // the total.
    if (selected[k])
      totalEvents += events;
    ++stored;
  }
  fTotalEvents = Narrow(totalEvents);

  fReadStatus = "SUCCESS";
  fReadingOK = true;
  return 0;
}
