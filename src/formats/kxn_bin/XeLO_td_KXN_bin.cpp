// Object life cycle, format detection and the KXN-BIN reader.
#include "XeLO_td_KXN_bin.h"

#include "KxnBytes.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>

using namespace kxnbytes;

namespace
{

// Detects the format of a histogram file from its first two bytes and reads the KXN-BIN form into
// the object. read looks at the two bytes, closes the file and passes the name on to readbin or
// readrqv; readbin clears the object and opens the file anew, so it also works when called
// directly. It decodes a header of 1024 bytes at fixed offsets, checks that the record layout and
// the file size can hold the histograms, and only then allocates and reads them. fReadingOK is set
// as the very last step, so any earlier return leaves it false.
constexpr int kBinHeaderSize = 1024;
constexpr int kBinHeaderSlots = 16; // per-histogram slots of the KXN-BIN header

} // namespace

// The fields have no initial values of their own; Clear supplies them all.
XeLO_td_KXN_bin::XeLO_td_KXN_bin()
{
  Clear();
}

XeLO_td_KXN_bin::~XeLO_td_KXN_bin()
{
  Clear();
}

// Resets every field and frees the histograms. Texts become blanks, not empty strings, and the
// file name becomes "?".
int XeLO_td_KXN_bin::Clear()
{
  fHisto.clear();
  fHisto.shrink_to_fit();

  fFileName = "?";
  fReadStatus.clear();
  fWriteStatus.clear();
  fConsistencyStatus.clear();
  fReadingOK = false;
  fWritingOK = false;
  fConsistencyOK = false;

  std::strcpy(fFormatId, "??");
  fRunNumber = 0;
  Blank(fSample, 10);
  Blank(fTemp, 10);
  Blank(fField, 10);
  Blank(fOrient, 10);
  Blank(fSetup, 10);
  std::memset(fComment, 0, sizeof fComment);
  Blank(fComment, 10);
  Blank(fDateStart, 9);
  Blank(fDateStop, 9);
  Blank(fTimeStart, 8);
  Blank(fTimeStop, 8);
  fBinWidth = 0.0;
  fNumberHisto = 0;
  fLengthHisto = 0;
  fTotalEvents = 0;
  fDefaultBinning = 1;
  // All 32 slots are reset, not just those in use. readbin fills only the first 16 from the
  // header, so histograms beyond them keep these values.
  for (int i = 0; i < kMaxHisto; ++i) {
    Blank(fNameHisto[i], 11);
    fEventsPerHisto[i] = 0;
    fRealT0[i] = 0.0f;
    fIntegerT0[i] = 0;
    fFirstGood[i] = 0;
    fLastGood[i] = 0;
  }
  fNumberScaler = 0;
  for (int i = 0; i < kMaxScaler; ++i) {
    fScalers[i] = 0;
    Blank(fNameScalers[i], 11);
  }
  fNumberTemper = 0;
  for (int i = 0; i < kMaxTemper; ++i) {
    fTemper[i] = 0.0f;
    fTempDeviation[i] = 0.0f;
  }
  return 0;
}

// Clears the object but keeps the read status just set by a failing read.
void XeLO_td_KXN_bin::ClearKeepStatus()
{
  // Saved first because Clear empties it. Everything else is lost, the file name and the counts
  // included.
  std::string status = fReadStatus;
  Clear();
  fReadStatus = status;
}

int XeLO_td_KXN_bin::read(const char* fileName)
{
  // A null name is taken as an empty one, since a std::string must not be built from null.
  const std::string fn = fileName ? fileName : "";
  Clear();
  fFileName = fn;

  char id[2];
  {
    // The inner block closes the file before the chosen reader opens it again.
    std::ifstream in(fn, std::ios::binary);
    if (!in.is_open()) {
      fReadStatus = "ERROR Open " + fn + " failed!";
      return 1;
    }
    if (!in.read(id, 2)) {
      fReadStatus = "ERROR Reading " + fn + " header failed!";
      return 1;
    }
  }

  fFormatId[0] = id[0];
  fFormatId[1] = id[1];
  fFormatId[2] = '\0';
  // Any second character after a '1' is accepted and read as "1N"; readbin likewise tests the
  // first byte only.
  if (fFormatId[0] == '1' && fFormatId[1] != 'N') {
    std::cout << "**WARNING** found '" << std::string(id, 2) << "'. Will change it to '1N'" << std::endl;
    fFormatId[1] = 'N';
  }

  if (fFormatId[0] == '1' && fFormatId[1] == 'N')
    return readbin(fileName);
  if ((fFormatId[0] == 'M' && fFormatId[1] == '3') || (fFormatId[0] == 'T' && fFormatId[1] == '4') ||
      (fFormatId[0] == 'T' && fFormatId[1] == '5'))
    return readrqv(fileName);

  fReadStatus = "ERROR Unknown file format in " + fn + "!";
  return 2;
}

bool XeLO_td_KXN_bin::AllocateHistos(long long count, long long length)
{
  try {
    fHisto.assign(static_cast<size_t>(count), std::vector<int32_t>(static_cast<size_t>(length), 0));
    return true;
  } catch (const std::bad_alloc&) {
    // The text must be set before ClearKeepStatus, which keeps what it finds there.
    fReadStatus = "ERROR Allocating histo[] failed!";
    ClearKeepStatus();
    return false;
  }
}

// Returns 0, or 1 for a failed open or a short header, 2 for a wrong first byte, 3 for a negative
// length or failed allocation, 4 for an unsupported record layout, 5 for a bad histogram count and
// 6 for missing data.
int XeLO_td_KXN_bin::readbin(const char* fileName)
{
  const std::string fn = fileName ? fileName : "";
  Clear();
  fFileName = fn;

  std::ifstream in(fn, std::ios::binary);
  if (!in.is_open()) {
    fReadStatus = "ERROR Open " + fn + " failed!";
    return 1;
  }

  unsigned char h[kBinHeaderSize];
  if (!in.read(reinterpret_cast<char*>(h), kBinHeaderSize)) {
    fReadStatus = "ERROR Reading " + fn + " header failed!";
    return 1;
  }

  fFormatId[0] = static_cast<char>(h[0]);
  fFormatId[1] = 'N';
  fFormatId[2] = '\0';
  if (fFormatId[0] != '1') {
    fReadStatus = "ERROR Unknown file format in " + fn + "!";
    return 2;
  }

  // Numbers are little-endian. The counts are signed 16-bit values, hence the tests for negative
  // ones further down.
  fRunNumber = I16(h + 6);
  fLengthHisto = I16(h + 28);
  fNumberHisto = I16(h + 30);
  // CopyText stops at a zero byte and adds a terminator, so each target is one byte longer than
  // the width given here.
  CopyText(fSample, h + 138, 10);
  CopyText(fTemp, h + 148, 10);
  CopyText(fField, h + 158, 10);
  CopyText(fOrient, h + 168, 10);
  CopyText(fSetup, h + 178, 10);
  CopyText(fComment, h + 860, 62);
  CopyText(fDateStart, h + 218, 9);
  CopyText(fDateStop, h + 227, 9);
  CopyText(fTimeStart, h + 236, 8);
  CopyText(fTimeStop, h + 244, 8);
  fTotalEvents = I32(h + 424);
  // Sixteen names of 4 bytes from offset 948 end at 1012, exactly where the bin width starts.
  for (int i = 0; i < kBinHeaderSlots; ++i) {
    CopyText(fNameHisto[i], h + 948 + 4 * i, 4);
    fEventsPerHisto[i] = I32(h + 296 + 4 * i);
    fIntegerT0[i] = I16(h + 458 + 2 * i);
    fFirstGood[i] = I16(h + 490 + 2 * i);
    fLastGood[i] = I16(h + 522 + 2 * i);
    fRealT0[i] = F32(h + 792 + 4 * i);
  }

  fNumberScaler = 18;
  for (int k = 0; k < 6; ++k) {
    fScalers[k] = I32(h + 670 + 4 * k);
    CopyText(fNameScalers[k], h + 924 + 4 * k, 4);
  }
  // The scalers come from two header areas: slots 0 to 5 from the first, slots 6 to 17 from this
  // one, 18 in all.
  for (int k = 0; k < 12; ++k) {
    fScalers[6 + k] = I32(h + 360 + 4 * k);
    CopyText(fNameScalers[6 + k], h + 554 + 4 * k, 4);
  }

  fBinWidth = static_cast<double>(F32(h + 1012));
  // A zero width means it has to be derived from the exponent at offset 2: an exponent of 4 gives
  // 16 * 7.8125e-05 = 0.00125 microseconds.
  if (fBinWidth == 0.0)
    fBinWidth = std::pow(2.0, static_cast<double>(I16(h + 2))) * 7.8125e-05;

  fDefaultBinning = 1;
  fNumberTemper = 4;
  for (int i = 0; i < kMaxTemper; ++i) {
    fTemper[i] = F32(h + 716 + 4 * i);
    fTempDeviation[i] = F32(h + 738 + 4 * i);
  }

  // Codes 4 and 5 leave the header fields filled, while codes 3 and 6 clear them.
  if (U16(h + 134) != 1) {
    std::cout << "ERROR number of histograms/record not equals 1!"
              << " Required algorithm is not implemented!" << std::endl;
    fReadStatus =
        "ERROR Algorithm to read multiple histograms in one block - necessary to read " + fn + " - is not implemented!";
    return 4;
  }

  if (fNumberHisto < 1) {
    fReadStatus = "ERROR Less than 1 histogram in " + fn;
    return 5;
  }
  if (fNumberHisto > kMaxHisto) {
    fReadStatus = "ERROR More than " + std::to_string(kMaxHisto) + " histograms in " + fn;
    return 5;
  }

  // Length 0 passes and yields empty histograms.
  if (fLengthHisto < 0) {
    ClearKeepStatus();
    fReadStatus = "ERROR Allocating histo[] failed!";
    return 3;
  }

  // The record fields must place every histogram inside the data block.
  const long long records = I16(h + 128);
  const long long recordLength = I16(h + 130);
  const long long recordsPerHisto = I16(h + 132);
  // Counted in 4-byte words. With 512 words per record and 2 records per histogram the stride is
  // 1024; two histograms of 1000 bins then need 1024 + 1000 = 2024 words, so 4 records (2048)
  // suffice and 3 (1536) do not. The long long type matters: a stride can reach 32767 * 32767, and
  // 31 of those overflow an int.
  const long long histoStride = recordLength * recordsPerHisto;
  const long long blockWords = records * recordLength;
  if (records < 0 || recordLength < 0 || recordsPerHisto < 0 ||
      (fNumberHisto - 1) * histoStride + fLengthHisto > blockWords) {
    // The message uses the counts, so it is built before they are cleared.
    fReadStatus = "ERROR Data records in " + fn + " do not hold " + std::to_string(fNumberHisto) + " histograms of " +
                  std::to_string(fLengthHisto) + " bins!";
    ClearKeepStatus();
    return 6;
  }

  // The whole data block must be present.
  in.seekg(0, std::ios::end);
  const long long fileSize = static_cast<long long>(in.tellg());
  if (!in || fileSize < kBinHeaderSize + 4 * blockWords) {
    fReadStatus = "ERROR Reading data in " + fn + " failed!";
    ClearKeepStatus();
    return 6;
  }

  // allocated only once the file is known to hold the histograms
  if (!AllocateHistos(fNumberHisto, fLengthHisto))
    return 3;
  std::vector<unsigned char> buf(static_cast<size_t>(fLengthHisto) * 4);
  for (int m = 0; m < fNumberHisto; ++m) {
    // A histogram may be shorter than its stride, so each one is sought by itself: with a stride
    // of 1024 words, histogram 1 starts at byte 1024 + 4096 = 5120.
    in.seekg(kBinHeaderSize + 4 * m * histoStride, std::ios::beg);
    if (!in || !in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(buf.size()))) {
      fReadStatus = "ERROR Reading data in " + fn + " failed!";
      ClearKeepStatus();
      return 6;
    }
    for (int j = 0; j < fLengthHisto; ++j)
      fHisto[m][j] = I32(buf.data() + 4 * j);
  }

  fReadStatus = "SUCCESS";
  fReadingOK = true;
  return 0;
}
