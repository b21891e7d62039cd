// The MUD layer on its own: the three real files read with the MUD_* calls,
// the packing rules, the writer's bytes, and damaged or hostile files.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <thread>

#include "MudRealFiles.h"
#include "MudTestUtil.h"
#include "mud/MudFile.h"
#include "mud/mud.h"

using namespace mudtest;

namespace
{

// Runs one MUD_* text getter, passed as a function pointer, and returns what the buffer then
// holds. The buffer starts as "unchanged", so a call that fails without writing is told apart from
// one that returns an empty text. The caller that needs the result itself passes ok.
std::string GetText(int (*get)(int, char*, int), int fh, bool* ok = nullptr)
{
  char buf[1024] = "unchanged";
  const int r = get(fh, buf, sizeof(buf));
  if (ok != nullptr)
    *ok = (r == 1);
  return buf;
}

// A failed call is recorded but does not stop the test. The returned value is then 0xdeadbeef, or
// whatever the getter left, so the caller's own comparison normally fails as well and shows which
// field was affected.
uint32_t GetNumber(int (*get)(int, UINT32*), int fh)
{
  UINT32 v = 0xdeadbeef;
  EXPECT_EQ(get(fh, &v), 1);
  return v;
}

// Like GetNumber, for getters that also take a histogram number. j counts from 1, as the MUD_*
// calls do, and is added to the failure message because the same getter runs for many histograms.
uint32_t GetHist(int (*get)(int, int, UINT32*), int fh, int j)
{
  UINT32 v = 0xdeadbeef;
  EXPECT_EQ(get(fh, j, &v), 1) << "histogram " << j;
  return v;
}

// Opens a byte image as a file; -1 when the layer refuses it.
class ImageFile
{
public:
  // fDir is declared before fFh, so the directory exists before the image is written. It is also
  // destroyed after the destructor body, which means the handle is closed while the directory is
  // still there.
  explicit ImageFile(const std::vector<uint8_t>& bytes) : fDir("image")
  {
    WriteBytes(fDir / "image.msr", bytes);
    UINT32 type = 0;
    fFh = MUD_openRead((fDir / "image.msr").c_str(), &type);
  }
  // A refused image leaves fFh at -1, and then there is nothing to close.
  ~ImageFile()
  {
    if (fFh >= 0)
      MUD_closeRead(fFh);
  }
  int Fh() const { return fFh; }

private:
  TempDir fDir;
  int fFh;
};

// Overwrites four bytes in little-endian order: the value 0x40000000 at position 12 becomes 00 00
// 00 40 in bytes 12 to 15. There is no bounds check, so pos + 4 must not exceed the size of b.
void Patch32(std::vector<uint8_t>& b, size_t pos, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    b[pos + i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

TEST(MudRealFiles, EveryHeaderValueAndHistogram)
{
  for (const FileExpect& e : RealFiles()) {
    SCOPED_TRACE(e.file);
    UINT32 format = 0;
    const int fh = MUD_openRead(Fixture(e.file).c_str(), &format);
    ASSERT_GE(fh, 0);
    EXPECT_EQ(format, e.format);
    EXPECT_EQ(GetNumber(MUD_getRunNumber, fh), e.run);
    EXPECT_EQ(GetNumber(MUD_getExptNumber, fh), e.expt);
    EXPECT_EQ(GetNumber(MUD_getTimeBegin, fh), e.begin);
    EXPECT_EQ(GetNumber(MUD_getTimeEnd, fh), e.end);
    EXPECT_EQ(GetNumber(MUD_getElapsedSec, fh), e.elapsed);
    EXPECT_EQ(GetText(MUD_getTitle, fh), e.title);
    EXPECT_EQ(GetText(MUD_getLab, fh), e.lab);
    EXPECT_EQ(GetText(MUD_getArea, fh), e.area);
    EXPECT_EQ(GetText(MUD_getMethod, fh), e.method);
    EXPECT_EQ(GetText(MUD_getApparatus, fh), e.apparatus);
    EXPECT_EQ(GetText(MUD_getInsert, fh), e.insert);
    EXPECT_EQ(GetText(MUD_getSample, fh), e.sample);
    EXPECT_EQ(GetText(MUD_getOrient, fh), e.orient);
    EXPECT_EQ(GetText(MUD_getDas, fh), e.das);
    EXPECT_EQ(GetText(MUD_getExperimenter, fh), e.experimenter);
    bool ok = false;
    // ok is written by both calls and ends up with the result for the field. The outcome for the
    // temperature shows in its text, which is "unchanged" after a failure.
    const std::string temperature = GetText(MUD_getTemperature, fh, &ok);
    const std::string field = GetText(MUD_getField, fh, &ok);
    if (e.temperature == nullptr) { // no generic run description: the calls fail, the buffer stays
      EXPECT_FALSE(ok);
      EXPECT_EQ(temperature, "unchanged");
      EXPECT_EQ(field, "unchanged");
    } else {
      EXPECT_TRUE(ok);
      EXPECT_EQ(temperature, e.temperature);
      EXPECT_EQ(field, e.field);
    }

    UINT32 type = 0;
    UINT32 n = 0;
    ASSERT_EQ(MUD_getHists(fh, &type, &n), 1);
    EXPECT_EQ(type, e.histType);
    // This has to stop the test on a mismatch, because the loop below uses n to index e.histos.
    ASSERT_EQ(n, e.histos.size());
    for (int j = 1; j <= static_cast<int>(n); ++j) {
      // The layer numbers histograms from 1 and the expectation vector from 0, so histogram 1 is
      // compared with histos[0].
      const HistExpect& h = e.histos[static_cast<size_t>(j - 1)];
      SCOPED_TRACE(h.title);
      char title[1023];
      ASSERT_EQ(MUD_getHistTitle(fh, j, title, sizeof(title)), 1);
      EXPECT_STREQ(title, h.title);
      EXPECT_EQ(GetHist(MUD_getHistType, fh, j), e.histType);
      EXPECT_EQ(GetHist(MUD_getHistBytesPerBin, fh, j), e.bytesPerBin);
      EXPECT_EQ(GetHist(MUD_getHistFsPerBin, fh, j), e.fsPerBin);
      EXPECT_EQ(GetHist(MUD_getHistT0_Ps, fh, j), e.t0ps);
      EXPECT_EQ(GetHist(MUD_getHistT0_Bin, fh, j), e.t0bin);
      EXPECT_EQ(GetHist(MUD_getHistGoodBin1, fh, j), h.good1);
      EXPECT_EQ(GetHist(MUD_getHistGoodBin2, fh, j), h.good2);
      EXPECT_EQ(GetHist(MUD_getHistBkgd1, fh, j), e.bkgd1);
      EXPECT_EQ(GetHist(MUD_getHistBkgd2, fh, j), e.bkgd2);
      EXPECT_EQ(GetHist(MUD_getHistNumEvents, fh, j), h.nEvents);
      REAL64 spb = 0.0;
      ASSERT_EQ(MUD_getHistSecondsPerBin(fh, j, &spb), 1);
      EXPECT_DOUBLE_EQ(spb, e.secondsPerBin);
      const uint32_t nBins = GetHist(MUD_getHistNumBins, fh, j);
      // MUD_getHistData is given no buffer length, so the bin count is confirmed before a vector
      // of that size is handed to it.
      ASSERT_EQ(nBins, e.nBins);
      std::vector<UINT32> bins(nBins);
      ASSERT_EQ(MUD_getHistData(fh, j, bins.data()), 1);
      // The start value sets the type of the sum. With a 32-bit zero the total would wrap above
      // 4294967295.
      EXPECT_EQ(std::accumulate(bins.begin(), bins.end(), uint64_t{0}), h.sum);
      // A negative estimatedT0 skips this check. Otherwise the position of the highest bin is
      // compared; max_element returns the first of equal bins, so a histogram of zeros gives
      // position 0.
      if (h.estimatedT0 >= 0) {
        EXPECT_EQ(std::max_element(bins.begin(), bins.end()) - bins.begin(), h.sum == 0 ? 0 : h.estimatedT0);
      }
    }
    EXPECT_EQ(MUD_closeRead(fh), 1);
    EXPECT_EQ(MUD_closeRead(fh), 0); // a closed handle is gone
  }
}

TEST(MudRealFiles, BinsOfTheScanAxis)
{
  const int fh = MUD_openRead(Fixture("040003.msr").c_str(), nullptr);
  ASSERT_GE(fh, 0);
  // The buffer must hold the whole histogram, since the data call takes no length. The eleven bins
  // run from 50000 to 60000 in steps of 1000.
  std::vector<UINT32> bins(11);
  ASSERT_EQ(MUD_getHistData(fh, 1, bins.data()), 1);
  for (size_t i = 0; i < bins.size(); ++i)
    EXPECT_EQ(bins[i], 50000u + 1000u * i);
  MUD_closeRead(fh);
}

// The packer chooses the same segments as TRIUMF's library: every histogram
// of the real files packs back into the bytes it was read from.
TEST(MudPacking, RealHistogramsPackBackByteForByte)
{
  // Counts the histograms compared, so that the test cannot pass by finding none.
  int histograms = 0;
  for (const char* name : {"040071.msr", "045513.msr", "040003.msr"}) {
    const std::vector<uint8_t> image = ReadBytes(Fixture(name));
    mud::File file;
    std::string error;
    ASSERT_TRUE(mud::Decode(image.data(), image.size(), file, error)) << error;
    EXPECT_FALSE(file.truncated);
    for (const mud::Section& grp : file.top.AsGroup()->members) {
      // Only groups with one of these two instance IDs are searched for histograms; other members
      // of the file group, such as the run description, are passed over.
      if (grp.secID != MUD_SEC_GRP_ID || (grp.instanceID != 0x02010002 && grp.instanceID != 0x02020002))
        continue;
      for (const mud::Section& s : grp.AsGroup()->members) {
        if (s.secID != MUD_SEC_GEN_HIST_HDR_ID)
          continue;
        const auto& hdr = std::get<mud::HistHeader>(s.body);
        // A header and its data are separate sections of the same group. They are paired by
        // instance ID, not by their order.
        const auto* dat = mud::FindMember(grp, MUD_SEC_GEN_HIST_DAT_ID, s.instanceID);
        ASSERT_NE(dat, nullptr);
        const auto& bytes = std::get<mud::HistData>(dat->body).bytes;
        EXPECT_EQ(bytes.size(), hdr.nBytes);
        std::vector<uint32_t> bins(hdr.nBins);
        ASSERT_TRUE(mud::UnpackBins(bytes, hdr.nBins, hdr.bytesPerBin, bins.data()));
        std::vector<uint8_t> packed;
        // The width comes from the header, so a histogram stored with width 0 makes PackBins
        // choose the segments again. Equal bins alone would not prove the same choice; that takes
        // the byte comparison below.
        ASSERT_TRUE(mud::PackBins(bins.data(), bins.size(), hdr.bytesPerBin, packed));
        EXPECT_EQ(packed, bytes) << name << " histogram " << s.instanceID;
        ++histograms;
      }
    }
  }
  // One term for each file, in the order of the list above: 35 histograms in all.
  EXPECT_EQ(histograms, 14 + 10 + 11);
}

TEST(MudPacking, SegmentRules)
{
  struct Case {
    std::vector<uint32_t> bins;
    uint32_t bytesPerBin;
    std::vector<uint8_t> bytes;
  };
  // With width 0 each segment is a two-byte little-endian bin count, a width byte and the bins;
  // width 0 stores no bins. In the first case 300 is 0x012c, giving 1, 0, 2, 0x2c, 1. Splitting
  // zeros out of a run costs two more 3-byte headers, so it must save 6 bytes. Six 1-byte zeros
  // reach that: 4 + 3 + 4 = 11 bytes, the same as 3 + 8 unsplit, and the tie goes to splitting.
  // Five do not: 3 + 7 = 10 is shorter than 11.
  const std::vector<Case> cases = {
      // one segment per width change
      {{3, 300, 70000, 0, 0}, 0, {1, 0, 1, 3, 1, 0, 2, 0x2c, 1, 1, 0, 4, 0x70, 0x11, 1, 0, 2, 0, 0}},
      // a run of 6 zeros leaves a 1-byte segment, 5 stay in it
      {{5, 0, 0, 0, 0, 0, 0, 5}, 0, {1, 0, 1, 5, 6, 0, 0, 1, 0, 1, 5}},
      {{5, 0, 0, 0, 0, 0, 5}, 0, {7, 0, 1, 5, 0, 0, 0, 0, 0, 5}},
      // in a 2-byte segment 3 zeros split off, 2 stay
      {{300, 0, 0, 300}, 0, {4, 0, 2, 0x2c, 1, 0, 0, 0, 0, 0x2c, 1}},
      {{300, 0, 0, 0, 300}, 0, {1, 0, 2, 0x2c, 1, 3, 0, 0, 1, 0, 2, 0x2c, 1}},
      // in a 4-byte segment 2 one-byte bins split off
      {{70000, 1, 1}, 0, {1, 0, 4, 0x70, 0x11, 1, 0, 2, 0, 1, 1, 1}},
      // an all-zero histogram is one 3-byte segment
      {{0, 0, 0, 0}, 0, {4, 0, 0}},
      {{}, 0, {}},
      // fixed widths keep the low bytes
      {{1, 258, 70000}, 1, {1, 2, 0x70}},
      {{1, 258, 70000}, 2, {1, 0, 2, 1, 0x70, 0x11}},
      {{1, 70000}, 4, {1, 0, 0, 0, 0x70, 0x11, 1, 0}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> packed;
    ASSERT_TRUE(mud::PackBins(c.bins.data(), c.bins.size(), c.bytesPerBin, packed));
    EXPECT_EQ(packed, c.bytes) << "bins " << c.bins.size() << ", width " << c.bytesPerBin;
    // Only segmented packing is unpacked again here. Fixed widths can lose high bytes: 258 in one
    // byte is stored as 2 and could not compare equal to the input.
    if (c.bytesPerBin == 0) {
      std::vector<uint32_t> back(c.bins.size());
      ASSERT_TRUE(mud::UnpackBins(packed, static_cast<uint32_t>(c.bins.size()), 0, back.data()));
      EXPECT_EQ(back, c.bins);
    }
  }
  std::vector<uint8_t> packed;
  const uint32_t bin = 1;
  EXPECT_FALSE(mud::PackBins(&bin, 1, 3, packed)); // no 3-byte packing
}

TEST(MudPacking, LongRunsSplitAtTheSegmentLimit)
{
  // The bin count of a segment has two bytes and so ends at 65535. The 70000 equal bins need a
  // second segment for the remaining 4465, which makes 3 + 65535 + 3 + 4465 = 70006 bytes.
  std::vector<uint32_t> bins(70000, 7);
  std::vector<uint8_t> packed;
  ASSERT_TRUE(mud::PackBins(bins.data(), bins.size(), 0, packed));
  EXPECT_EQ(packed.size(), 3 + 65535 + 3 + (70000 - 65535));
  std::vector<uint32_t> back(bins.size());
  ASSERT_TRUE(mud::UnpackBins(packed, static_cast<uint32_t>(bins.size()), 0, back.data()));
  EXPECT_EQ(back, bins);
}

TEST(MudTimeBase, SecondsPerBinAndLegacyCodes)
{
  // Small values in this field are codes and not femtoseconds: 16 stands for 0.048828125 ns and 28
  // for 200 ns. From 29 on the table takes the number literally, so 29 is 29 fs and 195312 is
  // 0.195312 ns.
  const struct {
    uint32_t fsPerBin;
    double seconds;
  } cases[] = {{0, 0.078125e-9}, {10, 8.0e-8},   {15, 0.078125e-9 * 32768}, {16, 0.048828125e-9}, {20, 7.8125e-10},
               {28, 2.0e-7},     {29, 29.0e-15}, {976562, 9.76562e-10},     {195312, 1.95312e-10}};
  TempDir dir("timebase");
  const std::string path = dir / "t.msr";
  const int fh = MUD_openWrite(path.c_str(), MUD_FMT_TRI_TD_ID);
  ASSERT_GE(fh, 0);
  // The histogram must exist before its width can be set.
  ASSERT_EQ(MUD_setHists(fh, MUD_GRP_TRI_TD_HIST_ID, 1), 1);
  for (const auto& c : cases) {
    ASSERT_EQ(MUD_setHistFsPerBin(fh, 1, c.fsPerBin), 1);
    REAL64 s = 0.0;
    ASSERT_EQ(MUD_getHistSecondsPerBin(fh, 1, &s), 1);
    // The tolerance is relative because the expected values run from 2.9e-14 to 2.56e-6 seconds;
    // one absolute tolerance could not suit both ends.
    EXPECT_NEAR(s, c.seconds, c.seconds * 1e-12) << c.fsPerBin;
  }
  // widths above 4294967295 fs and below 0 are refused and change nothing
  EXPECT_EQ(MUD_setHistSecondsPerBin(fh, 1, 0.1953125e-9), 1);
  // 5.0e-6 s is 5000000000 fs, more than a 32-bit field can hold.
  EXPECT_EQ(MUD_setHistSecondsPerBin(fh, 1, 5.0e-6), 0);
  EXPECT_EQ(MUD_setHistSecondsPerBin(fh, 1, -1.0e-9), 0);
  UINT32 fs = 0;
  EXPECT_EQ(MUD_getHistFsPerBin(fh, 1, &fs), 1);
  // The accepted width was 195312.5 fs, which is stored as the whole number 195312. Finding it
  // here also shows that the two refused calls left it alone.
  EXPECT_EQ(fs, 195312u);
  EXPECT_EQ(MUD_closeWrite(fh), 1);
}

// The writer's call order gives exactly the file laid out in MudTestUtil.h.
TEST(MudWriter, ExampleFileByteForByte)
{
  TempDir dir("writer");
  const std::string path = dir / "example.msr";
  const int fh = MUD_openWrite(path.c_str(), MUD_FMT_TRI_TD_ID);
  ASSERT_GE(fh, 0);
  EXPECT_EQ(MUD_setTitle(fh, "T"), 0);       // no run description yet
  EXPECT_EQ(MUD_setHistT0_Bin(fh, 1, 2), 0); // no histograms yet
  // From here on the run description setters have a section to write to. Most of their results are
  // not checked one by one, since a value that was not taken would show in the byte comparison at
  // the end.
  ASSERT_EQ(MUD_setRunDesc(fh, MUD_SEC_GEN_RUN_DESC_ID), 1);
  MUD_setExptNumber(fh, 0);
  MUD_setRunNumber(fh, 1234);
  MUD_setElapsedSec(fh, 60);
  MUD_setTimeBegin(fh, 1000000000);
  MUD_setTimeEnd(fh, 1000000060);
  MUD_setTitle(fh, "T");
  MUD_setLab(fh, "L");
  MUD_setArea(fh, "A");
  MUD_setMethod(fh, "L/A/I/S");
  MUD_setApparatus(fh, "I");
  MUD_setInsert(fh, "???");
  MUD_setSample(fh, "S");
  MUD_setOrient(fh, "");
  MUD_setDas(fh, "???");
  MUD_setExperimenter(fh, "???");
  MUD_setTemperature(fh, "10.000000+-0.100000 (K)");
  MUD_setField(fh, "100.000000");
  ASSERT_EQ(MUD_setHists(fh, MUD_SEC_TRI_TD_HIST_ID, 1), 1);
  const UINT32 bins[5] = {3, 300, 70000, 0, 0};
  MUD_setHistType(fh, 1, MUD_SEC_TRI_TD_HIST_ID);
  // The 8 does not reach the file. The header reads back below with 19, the size of the packed
  // data.
  MUD_setHistNumBytes(fh, 1, 8);
  // MUD_setHistData takes no length, so the number of bins has to be known before the array is
  // passed.
  MUD_setHistNumBins(fh, 1, 5);
  // Width 0 asks for segments of varying width, as in the first case of SegmentRules.
  MUD_setHistBytesPerBin(fh, 1, 0);
  MUD_setHistFsPerBin(fh, 1, 195312);
  MUD_setHistT0_Ps(fh, 1, 390);
  MUD_setHistT0_Bin(fh, 1, 2);
  MUD_setHistGoodBin1(fh, 1, 2);
  MUD_setHistGoodBin2(fh, 1, 4);
  MUD_setHistBkgd1(fh, 1, 0);
  MUD_setHistBkgd2(fh, 1, 0);
  MUD_setHistNumEvents(fh, 1, 70303);
  MUD_setHistTitle(fh, 1, "F");
  // Sets the same field as MUD_setHistFsPerBin above: 195312.5 fs becomes 195312 again, so the
  // stored width does not change.
  MUD_setHistSecondsPerBin(fh, 1, 0.1953125e-9);
  ASSERT_EQ(MUD_setHistData(fh, 1, bins), 1);
  // The file is compared only after closing, and the result of closing matters because a failed
  // write is reported there.
  ASSERT_EQ(MUD_closeWrite(fh), 1);
  EXPECT_EQ(ReadBytes(path), ExampleFileBytes());

  // and it reads back
  const int rh = MUD_openRead(path.c_str(), nullptr);
  ASSERT_GE(rh, 0);
  EXPECT_EQ(GetText(MUD_getLab, rh), "L");
  EXPECT_EQ(GetText(MUD_getTemperature, rh), "10.000000+-0.100000 (K)");
  EXPECT_EQ(GetText(MUD_getField, rh), "100.000000");
  // Four segments: 4 bytes for the 3, 5 for the 300, 7 for the 70000 and 3 for the two zeros.
  EXPECT_EQ(GetHist(MUD_getHistNumBytes, rh, 1), 19u);
  UINT32 out[5] = {};
  ASSERT_EQ(MUD_getHistData(rh, 1, out), 1);
  EXPECT_TRUE(std::equal(std::begin(out), std::end(out), std::begin(bins)));
  MUD_closeRead(rh);
}

TEST(MudWriter, FailedWritesAreReported)
{
  // On Linux this device can be opened, but writing to it fails for lack of space. The handle is
  // therefore valid and the error appears only when the file is closed.
  const int fh = MUD_openWrite("/dev/full", MUD_FMT_TRI_TD_ID);
  ASSERT_GE(fh, 0);
  MUD_setRunDesc(fh, MUD_SEC_GEN_RUN_DESC_ID);
  EXPECT_EQ(MUD_closeWrite(fh), 0);

  EXPECT_EQ(MUD_openWrite("/nonexistent-dir/x.msr", MUD_FMT_TRI_TD_ID), -1);

  // a text longer than a section can hold is refused, not wrapped
  TempDir dir("longtext");
  const int lh = MUD_openWrite((dir / "long.msr").c_str(), MUD_FMT_TRI_TD_ID);
  ASSERT_GE(lh, 0);
  MUD_setRunDesc(lh, MUD_SEC_GEN_RUN_DESC_ID);
  // A text length is stored in two bytes, so at most 65535 characters fit. Wrapped, 70000 would be
  // written as 4464 and the reader would lose its place. The refusal is expected from
  // MUD_closeWrite.
  MUD_setTitle(lh, std::string(70000, 'x').c_str());
  EXPECT_EQ(MUD_closeWrite(lh), 0);
}

// Damaged and hostile files: refused at opening when the file group cannot
// be read, else the getters of what could not be read fail; never a crash
// or a huge allocation.
TEST(MudDamagedFiles, RefusedOrReadAsFarAsTheyGo)
{
  const std::vector<uint8_t> good = ExampleFileBytes();
  // offsets in the example: run description 44, histogram header 198, its
  // nBins 218, data 261, title length of the run description 76
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool opens;
    bool runDesc; // MUD_getTitle works
    bool histos;  // MUD_getHists works
    bool bins;    // MUD_getHistNumBins and MUD_getHistData work
  };
  std::vector<Case> cases;
  // Works on a fresh copy of the good file, so each case has just one damage and its expected
  // results can be put down to it.
  auto patched = [&](size_t pos, uint32_t v) {
    std::vector<uint8_t> b = good;
    Patch32(b, pos, v);
    return b;
  };
  cases.push_back({"empty file", {}, false, false, false, false});
  cases.push_back({"11 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 11), false, false, false, false});
  cases.push_back({"first section no group", patched(4, MUD_SEC_GEN_RUN_DESC_ID), false, false, false, false});
  cases.push_back({"member count larger than the file", patched(12, 0x40000000), false, false, false, false});
  cases.push_back({"file group of size 0", patched(0, 0), false, false, false, false});
  cases.push_back({"negative size", patched(0, 0xfffffff0), false, false, false, false});
  cases.push_back({"member of size 0 (would loop)", patched(44, 0), true, false, false, false});
  cases.push_back({"member larger than the file", patched(44, 100000), true, false, false, false});
  // 154 is where the histogram group starts, after the run description. That is why the title can
  // still be read while the histograms cannot.
  cases.push_back({"negative member size", patched(154, 0xffffff00), true, true, false, false});
  {
    std::vector<uint8_t> b = good;
    b[76] = 0xff; // title length 65535 runs past its section
    b[77] = 0xff;
    cases.push_back({"text longer than its section", b, true, false, false, false});
  }
  cases.push_back({"bin count larger than the data", patched(218, 0xffffffff), true, true, true, false});
  cases.push_back({"data bytes larger than the section", patched(273, 0x7fffffff), true, true, true, false});
  // The file group's index starts at 20 with 12 bytes per entry, so 32 is the offset of its second
  // entry. A wrong offset there must not keep the histograms from being found.
  cases.push_back({"index offsets in a loop", patched(32, 0), true, true, true, true});
  {
    std::vector<uint8_t> b = good;
    // The data section starts at 261 and its packed bytes at 277. The first segment has its bin
    // count in 277 and 278 and its width in 279.
    b[279] = 3; // a segment of 3-byte bins
    cases.push_back({"unknown segment width", b, true, true, true, false});
  }
  cases.push_back({"cut inside the histogram data", std::vector<uint8_t>(good.begin(), good.begin() + 280), true, true,
                   true, false});
  cases.push_back(
      {"cut before the histograms", std::vector<uint8_t>(good.begin(), good.begin() + 154), true, true, false, false});
  cases.push_back({"no end section", std::vector<uint8_t>(good.begin(), good.end() - 12), true, true, true, true});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageFile f(c.bytes);
    EXPECT_EQ(f.Fh() >= 0, c.opens);
    if (f.Fh() < 0)
      continue;
    bool ok = false;
    GetText(MUD_getTitle, f.Fh(), &ok);
    EXPECT_EQ(ok, c.runDesc);
    UINT32 type = 0;
    UINT32 n = 0;
    EXPECT_EQ(MUD_getHists(f.Fh(), &type, &n) == 1, c.histos);
    UINT32 nBins = 0;
    const bool binsOk = MUD_getHistNumBins(f.Fh(), 1, &nBins) == 1;
    EXPECT_EQ(binsOk, c.bins);
    // Sized for the example's five bins and not from nBins, which is damaged in some cases. In
    // those cases the call is expected to fail.
    std::vector<UINT32> bins(5);
    EXPECT_EQ(MUD_getHistData(f.Fh(), 1, bins.data()) == 1, c.bins);
  }
}

// Zero runs pack 65535 bins into 3 bytes: a histogram of more than the
// layer's largest number of bins is refused, however few bytes it takes.
TEST(MudDamagedFiles, HugeHistogramsOfZeros)
{
  // Tests both sides of the limit: the largest count must be read, one more must be refused.
  for (const uint32_t nBins : {mud::kMaxBins, mud::kMaxBins + 1}) {
    SCOPED_TRACE(nBins);
    mud::File file;
    file.top.secID = MUD_SEC_GRP_ID;
    file.top.instanceID = MUD_FMT_TRI_TD_ID;
    mud::Group histos;
    mud::HistHeader hdr;
    hdr.nBins = nBins;
    mud::HistData dat;
    // Builds the zero segments by hand, up to 65535 bins each. A full one is the bytes 0xff, 0xff,
    // 0, and the last one takes what is left.
    for (uint32_t left = nBins; left > 0;) {
      const uint32_t n = std::min<uint32_t>(left, 65535);
      Bytes(dat.bytes, {static_cast<int>(n & 0xff), static_cast<int>(n >> 8), 0});
      left -= n;
    }
    hdr.nBytes = static_cast<uint32_t>(dat.bytes.size());
    histos.members.push_back(mud::Section{MUD_SEC_GEN_HIST_HDR_ID, 1, hdr});
    histos.members.push_back(mud::Section{MUD_SEC_GEN_HIST_DAT_ID, 1, dat});
    histos.num = 2;
    // The leading 1 is the group's member count, which is kept beside the members and has to agree
    // with them, like histos.num above.
    file.top.body = mud::Group{1, {mud::Section{MUD_SEC_GRP_ID, MUD_GRP_TRI_TD_HIST_ID, histos}}};
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(mud::Encode(file, image, error)) << error;
    EXPECT_LT(image.size(), 300u);
    ImageFile f(image);
    // The file opens even with one bin too many; only the histogram is refused, when its bin count
    // is asked for.
    ASSERT_GE(f.Fh(), 0);
    UINT32 n = 0;
    EXPECT_EQ(MUD_getHistNumBins(f.Fh(), 1, &n), nBins <= mud::kMaxBins ? 1 : 0);
  }
}

TEST(MudDamagedFiles, DeeplyNestedGroupsStop)
{
  // a file group holding a group holding a group ... 40 deep
  std::vector<uint8_t> b;
  for (int d = 0; d < 40; ++d) {
    // Each pass appends 32 bytes: a group header that states one member, then an index entry for
    // that member. The size is 32 at every level, so the next group lies directly behind its
    // parent.
    U32(b, 32), U32(b, MUD_SEC_GRP_ID), U32(b, d == 0 ? MUD_FMT_TRI_TD_ID : 0x7);
    U32(b, 1), U32(b, 0), U32(b, 0), U32(b, MUD_SEC_GRP_ID), U32(b, 7);
  }
  mud::File file;
  std::string error;
  // Reaching the nesting limit is not an error for Decode. It keeps what it has read, sets
  // truncated and gives the reason in damage.
  ASSERT_TRUE(mud::Decode(b.data(), b.size(), file, error));
  EXPECT_TRUE(file.truncated);
  EXPECT_NE(file.damage.find("nested"), std::string::npos) << file.damage;
}

TEST(MudDamagedFiles, EveryCutOfARealFile)
{
  const std::vector<uint8_t> image = ReadBytes(Fixture("045513.msr"));
  // Takes every 97th length, starting with the empty file, so the cuts fall at many different
  // places within the sections.
  for (size_t len = 0; len < image.size(); len += 97) {
    ImageFile f(std::vector<uint8_t>(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(len)));
    if (f.Fh() < 0)
      continue;
    UINT32 type = 0;
    UINT32 n = 0;
    if (MUD_getHists(f.Fh(), &type, &n) != 1)
      continue;
    EXPECT_EQ(n, 10u); // the count the group states
    for (int j = 1; j <= static_cast<int>(n); ++j) {
      UINT32 nBins = 0;
      // A histogram lost to the cut fails here and is skipped. Where the bin count is given, the
      // data must be readable too, so a caller may size its buffer from this call.
      if (MUD_getHistNumBins(f.Fh(), j, &nBins) != 1)
        continue;
      std::vector<UINT32> bins(nBins);
      EXPECT_EQ(MUD_getHistData(f.Fh(), j, bins.data()), 1) << "cut at " << len;
    }
  }
}

TEST(MudHandles, BadHandlesAndArgumentsFail)
{
  UINT32 v = 7;
  char buf[8] = "x";
  EXPECT_EQ(MUD_getRunNumber(12345, &v), 0);
  // A failed getter must leave the caller's variable as it was.
  EXPECT_EQ(v, 7u);
  EXPECT_EQ(MUD_getTitle(-1, buf, sizeof(buf)), 0);
  EXPECT_EQ(MUD_closeWrite(12345), 0);
  EXPECT_EQ(MUD_openRead(nullptr, nullptr), -1);
  EXPECT_EQ(MUD_openRead("/nonexistent.msr", nullptr), -1);
  const int fh = MUD_openRead(Fixture("045513.msr").c_str(), nullptr);
  ASSERT_GE(fh, 0);
  EXPECT_EQ(MUD_getHistT0_Bin(fh, 0, &v), 0);  // histograms count from 1
  EXPECT_EQ(MUD_getHistT0_Bin(fh, 11, &v), 0); // there are 10
  // With a length of 0 there is no room even for the terminator. With 8, seven characters and the
  // terminator fit.
  EXPECT_EQ(MUD_getTitle(fh, buf, 0), 0);
  ASSERT_EQ(MUD_getTitle(fh, buf, sizeof(buf)), 1); // cut to the buffer, terminated
  EXPECT_STREQ(buf, "Ag(15nm");
  EXPECT_EQ(MUD_setTitle(fh, "x"), 0); // a file read is not written
  EXPECT_EQ(MUD_closeWrite(fh), 0);
  EXPECT_EQ(MUD_closeRead(fh), 1);
}

TEST(MudHandles, ConcurrentReaders)
{
  std::vector<std::thread> threads;
  // Each thread writes only its own element and the vector is not resized while they run, so no
  // lock is needed. A thread that never gets data leaves its 0, which fails the comparison at the
  // end.
  std::vector<uint64_t> sums(8, 0);
  for (size_t t = 0; t < sums.size(); ++t) {
    threads.emplace_back([&sums, t]() {
      for (int round = 0; round < 20; ++round) {
        const int fh = MUD_openRead(Fixture("045513.msr").c_str(), nullptr);
        if (fh < 0)
          return;
        // Must match the number of bins of histogram 3, as the data call is not told the size.
        std::vector<UINT32> bins(509);
        if (MUD_getHistData(fh, 3, bins.data()) == 1)
          sums[t] = std::accumulate(bins.begin(), bins.end(), uint64_t{0});
        MUD_closeRead(fh);
      }
    });
  }
  // The sums may be read only after all threads have ended.
  for (auto& th : threads)
    th.join();
  for (uint64_t s : sums)
    EXPECT_EQ(s, 594149656u);
}
