// The writers of the conversion loop: round trips between every pair of
// formats that can be written and read back, packing by the rebin factor,
// and the refusals every writer shares.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

#include "ConvertTestUtil.h"
#include "StrUtil.h"
#include "TXeloRunHeader.h"
#include "XeLO_td_KXN_bin.h"
#include "mud/mud.h"
#include "rootio/TCollection.h"
#include "rootio/TFile.h"
#include "rootio/TFolder.h"
#include "rootio/TH1.h"

using convtest::Capture;
using convtest::MakeRun;
using convtest::Request;

namespace
{

// What a format holds of a run, as its writer writes and its reader reads.
struct Format {
  const char* keyword;
  const char* ext;
  bool t0;         // t0 as written
  bool goodBins;   // first and last good bin as written
  bool sample;     // sample name
  bool setup;      // setup text (the KXN reader takes the comment instead)
  bool tempError;  // error of the temperature
  bool dates;      // start and stop date and time
  double binWidth; // resolution of the bin width (ns)
};

const Format kFormats[] = {
    {"xeloroot", ".root", true, true, true, true, true, true, 1e-7},
    {"root", ".root", true, false, false, true, true, true, 1e-7},
    {"qht", ".qht", false, false, false, true, false, false, 1e-7},
    {"kxn-bin", ".bin", true, true, true, false, false, true, 1e-7},
    // MUD: the setup is read as laboratory/area/apparatus/sample, the bin
    // width is held in whole fs
    {"mud", ".msr", true, true, true, false, false, true, 1e-6},
};

using Writer = bool (ConvertHandler::*)(std::string);
Writer WriterOf(const std::string& keyword)
{
  if (keyword == "xeloroot")
    return &ConvertHandler::WriteXeloRootFile;
  if (keyword == "root")
    return &ConvertHandler::WriteRootFile;
  if (keyword == "qht")
    return &ConvertHandler::WriteQhtFile;
  if (keyword == "kxn-bin")
    return &ConvertHandler::WriteKxnBinFile;
  if (keyword == "mud")
    return &ConvertHandler::WriteMudFile;
  return &ConvertHandler::WriteAsciiFile;
}

// Writes run with the writer of keyword to dir/name; messages in err.
bool WriteAs(const std::string& keyword, const PRawRunData& run, const std::string& dir, const std::string& name,
             unsigned int r, std::string& err, const PIntVector& histoGroups = {})
{
  PConvallInfo info = Request("qht", keyword, dir, r);
  info.histoGroups = histoGroups;
  ConvertHandler h(&info);
  h.AddRun(run);
  bool ok = false;
  const Writer w = WriterOf(keyword);
  err = Capture([&] { ok = (h.*w)(name); }).err;
  return ok;
}

// Reads path with the reader of keyword (plain handler).
bool ReadAs(const std::string& keyword, const std::string& path, PRawRunData& run, std::string& err)
{
  ConvertHandler h;
  h.SetRun(path, "readback");
  bool ok = false;
  err = Capture([&] {
          if (keyword == "qht")
            ok = h.ReadQhtFile();
          else if (keyword == "kxn-bin")
            ok = h.ReadKxnBinFile();
          else if (keyword == "mud")
            ok = h.ReadMudFile();
          else
            ok = h.ReadRootFile();
        }).err;
  if (ok)
    run = *h.GetRunData(0u);
  return ok;
}

// The counts of a read-back histogram: the written ones, then only zeros
// (the ROOT layouts and MUD add one empty bin, KXN-BIN pads to a multiple
// of 256).
void ExpectCounts(const PDoubleVector& expected, const PDoubleVector& got, const std::string& what)
{
  ASSERT_GE(got.size(), expected.size()) << what;
  for (size_t j = 0; j < expected.size(); ++j)
    ASSERT_EQ(got[j], expected[j]) << what << " bin " << j;
  for (size_t j = expected.size(); j < got.size(); ++j)
    ASSERT_EQ(got[j], 0.0) << what << " padding bin " << j;
}

} // namespace

TEST(ConvertRoundTrip, EveryPairOfFormats)
{
  TempTree tree("roundtrip");
  const PRawRunData run = MakeRun({1, 2, 3, 4}, 2048);
  for (const Format& s : kFormats) {
    for (const Format& t : kFormats) {
      const std::string what = std::string(s.keyword) + " -> " + t.keyword;
      SCOPED_TRACE(what);
      const std::string dir = tree.Path(std::string(s.keyword) + "_" + t.keyword);
      fs::create_directories(dir);
      std::string err;
      ASSERT_TRUE(WriteAs(s.keyword, run, dir, std::string("src") + s.ext, 1, err)) << err;

      PConvallInfo info = Request(s.keyword, t.keyword, dir);
      info.inFileName = {dir + "/src" + s.ext};
      info.outFileName = std::string("dst") + t.ext;
      ConvertHandler h(&info);
      bool ok = false;
      const auto c = Capture([&] { ok = h.ReadWriteFilesList(); });
      ASSERT_TRUE(ok) << c.err;
      ASSERT_EQ(info.outFileList, PStringVector{dir + "/dst" + t.ext});
      EXPECT_EQ(h.GetNoOfRunData(), 0u); // emptied after the run

      PRawRunData back;
      ASSERT_TRUE(ReadAs(t.keyword, dir + "/dst" + t.ext, back, err)) << err;
      EXPECT_EQ(back.GetRunNumber(), 815);
      EXPECT_EQ(*back.GetRunTitle(), "round trip");
      EXPECT_NEAR(back.GetField(), 100.0, 1e-9);
      ASSERT_GE(back.GetNoOfTemperatures(), 1u);
      EXPECT_NEAR(back.GetTemperature(0), 10.5, 1e-6);
      if (s.tempError && t.tempError) {
        EXPECT_NEAR(back.GetTempError(0), 0.5, 1e-6);
      }
      EXPECT_NEAR(back.GetTimeResolution(), 0.1953125, std::max(s.binWidth, t.binWidth));
      if (s.sample && t.sample) {
        EXPECT_EQ(*back.GetSample(), "sampleA");
      }
      if (s.setup && t.setup) {
        EXPECT_EQ(*back.GetSetup(), "setup A");
      }
      if (s.dates && t.dates) {
        EXPECT_EQ(*back.GetStartDate(), "2012-07-03");
        EXPECT_EQ(*back.GetStartTime(), "14:22:01");
        EXPECT_EQ(*back.GetStopDate(), "2012-07-03");
        EXPECT_EQ(*back.GetStopTime(), "18:00:30");
      }
      ASSERT_EQ(back.GetNoOfHistos(), 4u);
      for (int hNo = 1; hNo <= 4; ++hNo) {
        const PRawRunDataSet* set = back.GetDataSet(static_cast<unsigned int>(hNo), true);
        ASSERT_NE(set, nullptr) << "histogram " << hNo;
        ExpectCounts(*const_cast<PRawRunData&>(run).GetDataSet(static_cast<unsigned int>(hNo))->GetData(),
                     *set->GetData(), what + " histogram " + std::to_string(hNo));
        if (s.t0 && t.t0) {
          EXPECT_DOUBLE_EQ(set->GetTimeZeroBin(), 100.0 + hNo);
        }
        if (s.goodBins && t.goodBins) {
          EXPECT_EQ(set->GetFirstGoodBin(), 110 + hNo);
          EXPECT_EQ(set->GetLastGoodBin(), 2000 + hNo);
        }
      }
    }
  }
}

// Counts near and above 2^31 and 2^32, and negative ones, through every
// writer and reader: a format keeps them exactly or its writer refuses the
// run with a message, a count is never changed (a negative one never
// becomes 0). The run is written in each format that reads back and read
// back, then converted, packed by 1 and by 2, into every format and read
// back (the ASCII table by its columns).
TEST(ConvertRoundTrip, LargeCountsKeptOrRefused)
{
  TempTree tree("largecounts");
  struct Bins {
    const char* keyword;
    const char* ext;
    bool readable;
    long long min, max; // the counts the format holds
  };
  const long long kExact = 9007199254740992LL; // 2^53
  const Bins formats[] = {
      {"xeloroot", ".root", true, -kExact, kExact},
      {"root", ".root", true, -kExact, kExact},
      {"qht", ".qht", true, 0, kExact},
      {"kxn-bin", ".bin", true, -2147483648LL, 2147483647},
      {"mud", ".msr", true, 0, 4294967295LL},
      {"ascii", ".ascii", false, -kExact, kExact},
  };
  const std::vector<PDoubleVector> rows = {
      {1, 2, 2147483647, 3},               // packed by 2: 3, 2147483650
      {2147483648, 4294967295, 2, 3},      // above 2^31
      {4294967296, 6442450944, 4, 5},      // above 2^32
      {16777217, 2147483647, 0, 16777216}, // single precision would round
      {-7, -2147483648, 2, 3},             // below 0: packed by 2, -2147483655, 5
  };
  auto packed = [](const PDoubleVector& counts, unsigned int r) {
    PDoubleVector sums;
    for (size_t g = 0; g < counts.size() / r; ++g) {
      long long sum = 0;
      for (size_t j = g * r; j < (g + 1) * r; ++j)
        sum += static_cast<long long>(counts[j]);
      sums.push_back(static_cast<double>(sum));
    }
    return sums;
  };
  // the message of a refused count, or "" when the format holds them all
  auto refusal = [](const PDoubleVector& counts, const Bins& f) {
    for (double c : counts) {
      if (c > static_cast<double>(f.max))
        return "counts, more than a";
      if (c < static_cast<double>(f.min))
        return "counts, which a";
    }
    return "";
  };
  const PDoubleVector small = {7, 8, 9, 10};

  int n = 0;
  for (const PDoubleVector& row : rows) {
    PRawRunData run = MakeRun({1, 2}, 4);
    run.GetDataSet(0, false)->SetData(row);
    run.GetDataSet(1, false)->SetData(small);
    for (const Bins& s : formats) {
      if (!s.readable)
        continue;
      SCOPED_TRACE(std::string("from ") + s.keyword + ", counts " + std::to_string(static_cast<long long>(row[1])));
      const std::string dir = tree.Path("c" + std::to_string(n++));
      fs::create_directories(dir);
      std::string err;
      const std::string src = std::string("src") + s.ext;
      if (*refusal(row, s)) {
        EXPECT_FALSE(WriteAs(s.keyword, run, dir, src, 1, err));
        EXPECT_TRUE(Has(err, refusal(row, s))) << err;
        EXPECT_FALSE(fs::exists(dir + "/" + src));
        continue;
      }
      ASSERT_TRUE(WriteAs(s.keyword, run, dir, src, 1, err)) << err;
      PRawRunData source;
      ASSERT_TRUE(ReadAs(s.keyword, dir + "/" + src, source, err)) << err;
      ExpectCounts(row, *source.GetDataSet(1u)->GetData(), "source");

      for (const Bins& t : formats) {
        for (unsigned int r : {1u, 2u}) {
          SCOPED_TRACE(std::string("to ") + t.keyword + " packed by " + std::to_string(r));
          const PDoubleVector want = packed(row, r);
          const std::string dst = "dst" + std::to_string(r) + t.ext;
          PConvallInfo info = Request(s.keyword, t.keyword, dir, r);
          info.inFileName = {dir + "/" + src};
          info.outFileName = dst;
          ConvertHandler h(&info);
          bool ok = false;
          const auto c = Capture([&] { ok = h.ReadWriteFilesList(); });
          if (*refusal(want, t)) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(Has(c.err, refusal(want, t))) << c.err;
            EXPECT_FALSE(fs::exists(dir + "/" + dst));
            continue;
          }
          ASSERT_TRUE(ok) << c.err;
          if (!t.readable) {
            const auto cols = convtest::AsciiColumns(dir + "/" + dst);
            ASSERT_EQ(cols.size(), 2u);
            ExpectCounts(want, PDoubleVector(cols[0].begin(), cols[0].end()), "ascii column 1");
            continue;
          }
          PRawRunData back;
          ASSERT_TRUE(ReadAs(t.keyword, dir + "/" + dst, back, err)) << err;
          ExpectCounts(want, *back.GetDataSet(1u)->GetData(), "histogram 1");
          ExpectCounts(packed(small, r), *back.GetDataSet(2u)->GetData(), "histogram 2");
        }
      }
    }
  }
}

// Header values at the edges of what a format holds, through every writer
// and back through its reader (the ASCII header by its line): a run number
// above 2^31, a field, temperature or time resolution that is no finite
// number and a time resolution beyond what a 32-bit float or the ROOT
// header's ten decimals hold. Every value is kept, written as unknown in the format's own form
// (read back as unknown, never as a plausible number), or the run is
// refused with a message and nothing is written.
TEST(ConvertRoundTrip, HeaderValuesKeptOrRefused)
{
  TempTree tree("headervalues");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  enum class Want { kKept, kUnknown, kRefused };
  struct Case {
    const char* what;
    std::function<void(PRawRunData&)> change;
    std::function<bool(const PRawRunData&)> kept; // the value as written
    std::function<bool(const PRawRunData&)> unknown;
    const char* asciiLine; // the ASCII header's line
    const char* refusal;   // the message of a refusal
    // per format of kTargets
    Want want[6];
  };
  const char* const kTargets[6] = {"xeloroot", "root", "qht", "kxn-bin", "mud", "ascii"};
  const char* const kExt[6] = {".root", ".root", ".qht", ".bin", ".msr", ".ascii"};
  auto noTemperature = [](const PRawRunData& r) {
    return r.GetNoOfTemperatures() == 0 || r.GetTemperature(0) == PXELO_UNDEFINED;
  };
  auto unknownField = [](const PRawRunData& r) { return r.GetField() == PXELO_UNDEFINED; };
  using W = Want;
  const Case cases[] = {
      {"run number above 2^31",
       [](PRawRunData& r) { r.SetRunNumber(3000045513LL); },
       [](const PRawRunData& r) { return r.GetRunNumber() == 3000045513LL; },
       nullptr,
       "% run number  : 3000045513\n",
       "run number 3000045513 cannot be stored in",
       {W::kRefused, W::kKept, W::kKept, W::kRefused, W::kKept, W::kKept}},
      {"field NaN",
       [&](PRawRunData& r) { r.SetField(nan); },
       nullptr,
       unknownField,
       "% field       : ?? (G)\n",
       "",
       {W::kUnknown, W::kUnknown, W::kUnknown, W::kUnknown, W::kUnknown, W::kUnknown}},
      {"field -inf",
       [&](PRawRunData& r) { r.SetField(-inf); },
       nullptr,
       unknownField,
       "% field       : ?? (G)\n",
       "",
       {W::kUnknown, W::kUnknown, W::kUnknown, W::kUnknown, W::kUnknown, W::kUnknown}},
      {"temperature NaN",
       [&](PRawRunData& r) { r.SetTemperature(0, nan, 0.5); },
       nullptr,
       noTemperature,
       "% temperature : ?\?(K)\n",
       "",
       {W::kUnknown, W::kUnknown, W::kUnknown, W::kUnknown, W::kUnknown, W::kUnknown}},
      {"temperature inf",
       [&](PRawRunData& r) { r.SetTemperature(0, inf, 0.5); },
       nullptr,
       noTemperature,
       "% temperature : ?\?(K)\n",
       "",
       {W::kUnknown, W::kUnknown, W::kUnknown, W::kUnknown, W::kUnknown, W::kUnknown}},
      {"time resolution inf",
       [&](PRawRunData& r) { r.SetTimeResolution(inf); },
       nullptr,
       nullptr,
       "",
       "time resolution inf (ns) of the run, it has to be a finite number, nothing written.",
       {W::kRefused, W::kRefused, W::kRefused, W::kRefused, W::kRefused, W::kRefused}},
      {"time resolution beyond a float",
       [&](PRawRunData& r) { r.SetTimeResolution(2.26e75); },
       [](const PRawRunData& r) { return std::fabs(r.GetTimeResolution() / 2.26e75 - 1.0) < 1e-6; },
       nullptr,
       "% time resolution : 2.26e+75 (ns)\n",
       "(ns) cannot be stored in",
       {W::kKept, W::kRefused, W::kKept, W::kRefused, W::kRefused, W::kKept}},
      {"time resolution below a float",
       [&](PRawRunData& r) { r.SetTimeResolution(1e-60); },
       [](const PRawRunData& r) { return std::fabs(r.GetTimeResolution() / 1e-60 - 1.0) < 1e-6; },
       nullptr,
       "% time resolution : 1e-60 (ns)\n",
       "(ns) cannot be stored in",
       {W::kRefused, W::kRefused, W::kKept, W::kRefused, W::kRefused, W::kKept}},
      {"time resolution NaN",
       [&](PRawRunData& r) { r.SetTimeResolution(nan); },
       nullptr,
       nullptr,
       "",
       "(ns) of the run, it has to be a finite number, nothing written.",
       {W::kRefused, W::kRefused, W::kRefused, W::kRefused, W::kRefused, W::kRefused}},
  };
  int n = 0;
  for (const Case& c : cases) {
    PRawRunData run = MakeRun({1, 2}, 16);
    c.change(run);
    for (int t = 0; t < 6; ++t) {
      SCOPED_TRACE(std::string(c.what) + " into " + kTargets[t]);
      const std::string dir = tree.Path("h" + std::to_string(n++));
      fs::create_directories(dir);
      const std::string name = std::string("out") + kExt[t];
      std::string err;
      const bool ok = WriteAs(kTargets[t], run, dir, name, 1, err);
      if (c.want[t] == W::kRefused) {
        EXPECT_FALSE(ok);
        EXPECT_TRUE(Has(err, c.refusal)) << err;
        EXPECT_TRUE(fs::is_empty(dir));
        continue;
      }
      if (!ok) {
        ADD_FAILURE() << "not written: " << err;
        continue;
      }
      if (std::string(kTargets[t]) == "ascii") {
        EXPECT_TRUE(Has(convtest::Slurp(dir + "/" + name), c.asciiLine)) << convtest::Slurp(dir + "/" + name);
        continue;
      }
      PRawRunData back;
      if (!ReadAs(kTargets[t], dir + "/" + name, back, err)) {
        ADD_FAILURE() << "not read back: " << err;
        continue;
      }
      if (c.want[t] == W::kKept)
        EXPECT_TRUE(c.kept(back)) << back.GetTimeResolution();
      else
        EXPECT_TRUE(c.unknown(back)) << back.GetField() << " " << back.GetNoOfTemperatures();
    }
  }
}

// Rebinning by 2 and by 3: counts 1, 2, 4, ..., 512 (every sum tells which
// counts went into it), t0 4.5 and good bins 3 .. 9.
TEST(ConvertRebin, PackedSumsAndScaledHeader)
{
  TempTree tree("rebin");
  PRawRunData run = MakeRun({1, 2}, 0);
  for (unsigned int k = 0; k < 2; ++k) {
    PRawRunDataSet* set = run.GetDataSet(k, false);
    PDoubleVector counts;
    for (int j = 0; j < 10; ++j)
      counts.push_back(std::ldexp(1.0, j) * (k + 1));
    set->SetData(counts);
    set->SetTimeZeroBin(4.5);
    set->SetFirstGoodBin(3);
    set->SetLastGoodBin(9);
  }
  // each group summed on its own histogram: sums of the first histogram
  const std::vector<double> by2 = {3, 12, 48, 192, 768};
  const std::vector<double> by3 = {7, 56, 448, 512};

  struct Case {
    const char* keyword;
    unsigned int r;
    std::vector<double> sums; // histogram 1; histogram 2 holds twice these
    double t0;                // as read back
    int firstGood, lastGood;
  };
  const Case cases[] = {
      // the ROOT layouts keep a short last group and add an empty bin
      {"xeloroot", 2, {3, 12, 48, 192, 768, 0}, 2.25, 1, 4},
      {"xeloroot", 3, {7, 56, 448, 512}, 1.5, 1, 3},
      {"root", 2, {3, 12, 48, 192, 768, 0}, 2.25, 2, 5},
      {"root", 3, {7, 56, 448, 512}, 1.5, 1, 3},
      // KXN-BIN keeps the short group, t0 truncated
      {"kxn-bin", 2, by2, 2.0, 1, 4},
      {"kxn-bin", 3, by3, 1.0, 1, 3},
      // QHT drops the short group and holds no t0
      {"qht", 2, by2, 0.0, 0, 0},
      {"qht", 3, {7, 56, 448}, 0.0, 0, 0},
      // MUD: N / r + 1 bins, the short group kept; t0 truncated
      {"mud", 2, {3, 12, 48, 192, 768, 0}, 2.0, 1, 4},
      {"mud", 3, {7, 56, 448, 512}, 1.0, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keyword) + " rebin " + std::to_string(c.r));
    const std::string dir = tree.Path(std::string(c.keyword) + std::to_string(c.r));
    fs::create_directories(dir);
    const std::string keyword = c.keyword;
    const std::string name = "out." + std::string(keyword == "kxn-bin" ? "bin"
                                                  : keyword == "qht"   ? "qht"
                                                  : keyword == "mud"   ? "msr"
                                                                       : "root");
    std::string err;
    ASSERT_TRUE(WriteAs(c.keyword, run, dir, name, c.r, err)) << err;
    PRawRunData back;
    ASSERT_TRUE(ReadAs(c.keyword, dir + "/" + name, back, err)) << err;
    EXPECT_NEAR(back.GetTimeResolution(), 0.1953125 * c.r, keyword == "mud" ? 1e-6 : 1e-7);
    ASSERT_EQ(back.GetNoOfHistos(), 2u);
    for (unsigned int k = 0; k < 2; ++k) {
      const PRawRunDataSet* set = back.GetDataSet(k, false);
      PDoubleVector expected;
      for (double s : c.sums)
        expected.push_back(s * (k + 1));
      ExpectCounts(expected, *set->GetData(), "histogram " + std::to_string(k + 1));
      if (c.keyword[0] != 'q') {
        EXPECT_DOUBLE_EQ(set->GetTimeZeroBin(), c.t0);
      }
      if (std::string(c.keyword) != "qht") {
        EXPECT_EQ(set->GetFirstGoodBin(), c.firstGood);
        EXPECT_EQ(set->GetLastGoodBin(), c.lastGood);
      }
    }
  }

  // ASCII: nothing reads it back; its table holds the full groups only
  for (unsigned int r : {2u, 3u}) {
    const std::string dir = tree.Path("ascii" + std::to_string(r));
    fs::create_directories(dir);
    std::string err;
    ASSERT_TRUE(WriteAs("ascii", run, dir, "out.ascii", r, err)) << err;
    const auto cols = convtest::AsciiColumns(dir + "/out.ascii");
    ASSERT_EQ(cols.size(), 2u);
    const std::vector<double>& sums = (r == 2) ? by2 : std::vector<double>{7, 56, 448};
    for (unsigned int k = 0; k < 2; ++k) {
      ASSERT_EQ(cols[k].size(), sums.size());
      for (size_t g = 0; g < sums.size(); ++g)
        EXPECT_EQ(cols[k][g], static_cast<long long>(sums[g] * (k + 1)));
    }
    const std::string text = convtest::Slurp(dir + "/out.ascii");
    EXPECT_TRUE(Has(text, "% t0          : " + std::to_string(static_cast<int>(4.5 / r)) + ", "));
    EXPECT_TRUE(Has(text, "% # of bins   : " + std::to_string(10 / r) + "\n"));
  }
}

// Quantities the run does not know (muon momentum, field, temperature)
// keep their header entries and read back as unknown; known ones as they
// are.
TEST(ConvertXeloRoot, UnknownQuantitiesKeepTheirEntries)
{
  TempTree tree("xelounknown");
  const struct Case {
    const char* what;
    double momentum, field;
    bool temperature;
  } cases[] = {
      {"all unknown", PXELO_UNDEFINED, PXELO_UNDEFINED, false},
      {"all known", 28.0, 100.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PRawRunData run = MakeRun({1, 2}, 100);
    run.SetMuonBeamMomentum(c.momentum);
    run.SetField(c.field);
    if (!c.temperature)
      run.ClearTemperature();
    const std::string name = std::string(c.what) + ".root";
    std::string err;
    ASSERT_TRUE(WriteAs("xeloroot", run, tree.Path(), name, 1, err)) << err;

    rootio::TFile f;
    ASSERT_TRUE(f.Open(tree.Path(name)).ok());
    std::unique_ptr<rootio::TFolder> folder;
    ASSERT_TRUE(f.GetObject("RunHeader", folder).ok());
    TXeloRunHeader hdr(true);
    ASSERT_TRUE(hdr.ExtractAll(folder.get()));
    for (const char* path : {"RunInfo/Muon Beam Momentum", "RunInfo/Sample Magnetic Field",
                             "RunInfo/Sample Temperature", "RunInfo/Time Resolution"}) {
      TXeloRunPhysicalQuantity q;
      bool ok = false;
      hdr.Get(path, q, ok);
      EXPECT_TRUE(ok) << path;
    }

    PRawRunData back;
    ASSERT_TRUE(ReadAs("xeloroot", tree.Path(name), back, err)) << err;
    EXPECT_EQ(back.GetMuonBeamMomentum(), c.momentum);
    EXPECT_EQ(back.GetField(), c.field);
    ASSERT_EQ(back.GetNoOfTemperatures(), 1u);
    EXPECT_EQ(back.GetTemperature(0), c.temperature ? 10.5 : PXELO_UNDEFINED);
  }
}

// Values nobody knows (field, temperature, muon momentum) are written in
// each format's own form of "unknown" and read back as unknown; none is
// written or printed as a hundred-digit number. An error of 0 stays 0.
TEST(ConvertWriters, UnknownValuesInEachFormatsOwnForm)
{
  TempTree tree("unknownvalues");
  PRawRunData run = MakeRun({1, 2}, 100);
  run.SetField(PXELO_UNDEFINED);
  run.ClearTemperature();
  run.SetTemperature(0, PXELO_UNDEFINED, 0.0); // as a MUD file without temperature gives it
  auto noLongNumber = [](const std::string& text) { return !Has(text, "99000000") && !Has(text, "98999999"); };

  for (const char* keyword : {"xeloroot", "root", "qht", "kxn-bin", "mud", "ascii"}) {
    SCOPED_TRACE(keyword);
    const std::string dir = tree.Path(keyword);
    fs::create_directories(dir);
    std::string err;
    const std::string name = std::string("u") + (std::string(keyword) == "kxn-bin" ? ".bin" : ".dat");
    ASSERT_TRUE(WriteAs(keyword, run, dir, name, 1, err)) << err;
    const std::string path = dir + "/" + name;
    const std::string text = convtest::Slurp(path);
    const std::string k = keyword;
    if (k == "qht") {
      EXPECT_TRUE(Has(text, "\nField:               ??\n")) << text;
      EXPECT_TRUE(Has(text, "\nTemp:                ??\n")) << text;
    } else if (k == "ascii") {
      EXPECT_TRUE(Has(text, "\n% field       : ?? (G)\n")) << text;
      EXPECT_TRUE(Has(text, "\n% temperature : ?\?(K)\n")) << text;
    } else if (k == "kxn-bin") {
      XeLO_td_KXN_bin b;
      ASSERT_EQ(b.read(path.c_str()), 0);
      EXPECT_EQ(b.get_temp(), "?? K");
      EXPECT_EQ(b.get_field(), "?? G");
      EXPECT_EQ(b.get_temperatures_vector()[0], 0.0); // "not measured"
    } else if (k == "mud") {
      const int fh = MUD_openRead(path.c_str(), nullptr);
      ASSERT_GE(fh, 0);
      char buf[1024];
      ASSERT_EQ(MUD_getTemperature(fh, buf, sizeof(buf)), 1);
      EXPECT_STREQ(buf, "???");
      ASSERT_EQ(MUD_getField(fh, buf, sizeof(buf)), 1);
      EXPECT_STREQ(buf, "???");
      MUD_closeRead(fh);
    } else if (k == "xeloroot") {
      // what runpeek prints of the header
      rootio::TFile f;
      ASSERT_TRUE(f.Open(path).ok());
      std::unique_ptr<rootio::TFolder> folder;
      ASSERT_TRUE(f.GetObject("RunHeader", folder).ok());
      TXeloRunHeader hdr(true);
      ASSERT_TRUE(hdr.ExtractAll(folder.get()));
      testing::internal::CaptureStdout();
      hdr.DumpHeader();
      const std::string dump = testing::internal::GetCapturedStdout();
      EXPECT_TRUE(Has(dump, " - Muon Beam Momentum: -9.99e99 MeV/c -@3\n")) << dump;
      EXPECT_TRUE(Has(dump, " - Sample Temperature: -9.99e99 K -@3\n")) << dump;
      EXPECT_TRUE(Has(dump, " - Sample Magnetic Field: -9.99e99 G -@3\n")) << dump;
      EXPECT_TRUE(noLongNumber(dump)) << dump;
    }
    if (k != "xeloroot") {
      EXPECT_TRUE(noLongNumber(text)) << text;
    }
    if (k == "ascii")
      continue;
    PRawRunData back;
    ASSERT_TRUE(ReadAs(k, path, back, err)) << err;
    EXPECT_EQ(back.GetField(), PXELO_UNDEFINED);
    EXPECT_EQ(back.GetMuonBeamMomentum(), PXELO_UNDEFINED);
    if (back.GetNoOfTemperatures() > 0) {
      EXPECT_EQ(back.GetTemperature(0), PXELO_UNDEFINED);
      EXPECT_EQ(back.GetTempError(0), 0.0);
    }
  }

  // MUD -> XeloRoot -> ASCII: a temperature without error (0) keeps its
  // error 0, never the header's undefined one
  PRawRunData mud = MakeRun({1}, 100);
  mud.ClearTemperature();
  mud.SetTemperature(0, 232.9, 0.0);
  std::string err;
  ASSERT_TRUE(WriteAs("xeloroot", mud, tree.Path(), "t.root", 1, err)) << err;
  PRawRunData back;
  ASSERT_TRUE(ReadAs("xeloroot", tree.Path("t.root"), back, err)) << err;
  ASSERT_EQ(back.GetNoOfTemperatures(), 1u);
  EXPECT_DOUBLE_EQ(back.GetTemperature(0), 232.9);
  EXPECT_EQ(back.GetTempError(0), 0.0);
  ASSERT_TRUE(WriteAs("ascii", back, tree.Path(), "t.ascii", 1, err)) << err;
  EXPECT_TRUE(Has(convtest::Slurp(tree.Path("t.ascii")), "\n% temperature : 232.9+-0(K)\n"));
}

// The three real MUD files in the ASCII header: field and temperature as
// their texts give them, in G and K ("6.55T" is 65500 G), unknown as "??".
TEST(ConvertMud, RealFilesInTheAsciiHeader)
{
  TempTree tree("mudascii");
  const struct Case {
    const char* file;
    const char* field;
    const char* temperature;
  } cases[] = {{"040071", "65500", "232.9+-0"}, {"045513", "10", "10+-0"}, {"040003", "??", "??"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    PRawRunData run;
    std::string err;
    ASSERT_TRUE(ReadAs("mud", std::string(XELO_TEST_DATA_DIR) + "/mud/" + c.file + ".msr", run, err)) << err;
    const std::string name = std::string(c.file) + ".ascii";
    ASSERT_TRUE(WriteAs("ascii", run, tree.Path(), name, 1, err)) << err;
    const std::string text = convtest::Slurp(tree.Path(name));
    EXPECT_TRUE(Has(text, std::string("\n% field       : ") + c.field + " (G)\n")) << text;
    EXPECT_TRUE(Has(text, std::string("\n% temperature : ") + c.temperature + "(K)\n")) << text;
  }
}

// The header names one detector per histogram written: the default
// detector 1 of every new header only when the run has a histogram 1.
TEST(ConvertXeloRoot, OneDetectorEntryPerHistogram)
{
  TempTree tree("xelodetectors");
  const struct Case {
    std::vector<int> numbers;
    std::vector<std::string> detectors;
  } cases[] = {
      {{1, 2}, {"Detector001", "Detector002"}},
      {{21, 22, 23}, {"Detector021", "Detector022", "Detector023"}},
      {{2, 3, 22, 23}, {"Detector002", "Detector003", "Detector022", "Detector023"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detectors.back());
    std::string err;
    ASSERT_TRUE(WriteAs("xeloroot", MakeRun(c.numbers, 50), tree.Path(), "d.root", 1, err)) << err;
    rootio::TFile f;
    ASSERT_TRUE(f.Open(tree.Path("d.root")).ok());
    std::unique_ptr<rootio::TFolder> folder;
    ASSERT_TRUE(f.GetObject("RunHeader", folder).ok());
    const auto* info = dynamic_cast<const rootio::TObjArray*>(folder->FindObject("DetectorInfo"));
    ASSERT_NE(info, nullptr);
    std::vector<std::string> names;
    for (const auto& obj : *info) {
      ASSERT_NE(obj, nullptr); // no empty slot
      names.push_back(obj->GetName());
    }
    EXPECT_EQ(names, c.detectors);
    PRawRunData back;
    ASSERT_TRUE(ReadAs("xeloroot", tree.Path("d.root"), back, err)) << err;
    EXPECT_EQ(back.GetNoOfHistos(), c.numbers.size());
    fs::remove(tree.Path("d.root"));
  }
}

// The XeloRoot header of a packed run: t0, good bins, lengths and time
// resolution scaled as its reader and validator read them.
TEST(ConvertXeloRoot, HeaderOfPackedRunAndHistogramNames)
{
  TempTree tree("xeloheader");
  PRawRunData run = MakeRun({1, 2, 3, 4, 21, 22, 23, 24}, 8192);
  PRawRunDataSet* seven = run.GetDataSet(3, false);
  seven->SetTimeZeroBin(100.0);
  seven->SetFirstGoodBin(102);
  seven->SetLastGoodBin(8191);
  std::string err;
  ASSERT_TRUE(WriteAs("xeloroot", run, tree.Path(), "h.root", 4, err)) << err;

  rootio::TFile f;
  ASSERT_TRUE(f.Open(tree.Path("h.root")).ok());
  std::unique_ptr<rootio::TFolder> header, histos;
  ASSERT_TRUE(f.GetObject("RunHeader", header).ok());
  ASSERT_TRUE(f.GetObject("histos", histos).ok());
  EXPECT_EQ(header->GetTitle(), "XeloRoot Run Header Info");
  TXeloRunHeader hdr(true);
  ASSERT_TRUE(hdr.ExtractAll(header.get()));
  bool ok = false;
  int ival = 0;
  double dval = 0.0;
  hdr.Get("DetectorInfo/Detector004/Time Zero Bin", dval, ok);
  EXPECT_TRUE(ok);
  EXPECT_DOUBLE_EQ(dval, 25.0);
  hdr.Get("DetectorInfo/Detector004/First Good Bin", ival, ok);
  EXPECT_EQ(ival, 25);
  hdr.Get("DetectorInfo/Detector004/Last Good Bin", ival, ok);
  EXPECT_EQ(ival, 2047);
  hdr.Get("DetectorInfo/Detector004/Histo Length", ival, ok);
  EXPECT_EQ(ival, 2048);
  std::string detName;
  hdr.Get("DetectorInfo/Detector022/Name", detName, ok);
  EXPECT_EQ(detName, "Detector 22");
  hdr.Get("RunInfo/No of Histos", ival, ok);
  EXPECT_EQ(ival, 4); // two groups of 4
  TIntVector offsets;
  hdr.Get("RunInfo/RedGreen Offsets", offsets, ok);
  EXPECT_EQ(offsets, (TIntVector{0, 20}));
  TXeloRunPhysicalQuantity q;
  hdr.Get("RunInfo/Time Resolution", q, ok);
  EXPECT_DOUBLE_EQ(q.GetValue(), 0.78125);
  hdr.Get("RunInfo/Run Duration", q, ok);
  EXPECT_DOUBLE_EQ(q.GetValue(), 3.0 * 3600 + 38 * 60 + 29); // from the date and time texts
  for (int h : {1, 4, 21, 24}) {
    char name[16];
    std::snprintf(name, sizeof(name), "hDecay%03d", h);
    const auto* histo = dynamic_cast<const rootio::TH1*>(histos->FindObjectAny(name));
    ASSERT_NE(histo, nullptr) << h;
    EXPECT_EQ(histo->GetNbinsX(), 2049); // 8192 / 4 + 1
    EXPECT_DOUBLE_EQ(histo->GetXaxis()->GetXmax(), 2048.5);
  }

  // numbers that form no groups o+1..o+N are written as 1..n in order
  PRawRunData odd = MakeRun({0, 5, 9}, 100);
  ASSERT_TRUE(WriteAs("xeloroot", odd, tree.Path(), "odd.root", 1, err));
  EXPECT_TRUE(Has(err, "form no groups o+1..o+N")) << err;
  PRawRunData back;
  ASSERT_TRUE(ReadAs("xeloroot", tree.Path("odd.root"), back, err)) << err;
  ASSERT_EQ(back.GetNoOfHistos(), 3u);
  for (int h = 1; h <= 3; ++h)
    EXPECT_NE(back.GetDataSet(static_cast<unsigned int>(h)), nullptr) << h;
}

// The ZGO layout names histograms hDecayNN: a run of histograms 1..m and
// 21..20+m keeps its numbers, other runs of up to 20 are named by position,
// larger ones cannot be read back and are refused.
TEST(ConvertZgo, HistogramNamesAndRefusal)
{
  TempTree tree("zgo");
  std::string err;
  PRawRunData ppc = MakeRun({1, 2, 3, 4, 21, 22, 23, 24}, 300);
  ASSERT_TRUE(WriteAs("root", ppc, tree.Path(), "ppc.root", 1, err)) << err;
  PRawRunData back;
  ASSERT_TRUE(ReadAs("root", tree.Path("ppc.root"), back, err)) << err;
  ASSERT_EQ(back.GetNoOfHistos(), 8u);
  for (int h : {1, 2, 3, 4, 21, 22, 23, 24}) {
    const PRawRunDataSet* set = back.GetDataSet(static_cast<unsigned int>(h));
    ASSERT_NE(set, nullptr) << h;
    EXPECT_EQ(set->GetData()->at(40 + static_cast<size_t>(h)), 60000.0 + h);
  }

  PRawRunData other = MakeRun({3, 7, 8}, 100);
  ASSERT_TRUE(WriteAs("root", other, tree.Path(), "pos.root", 1, err)) << err;
  ASSERT_TRUE(ReadAs("root", tree.Path("pos.root"), back, err)) << err;
  ASSERT_EQ(back.GetNoOfHistos(), 3u);
  EXPECT_EQ(back.GetDataSet(1u)->GetData()->at(43), 60003.0); // histogram 3 as the first
  EXPECT_DOUBLE_EQ(back.GetDataSet(3u)->GetTimeZeroBin(), 108.0);

  // 1..40 with t0s of their own are 40 histograms, which the layout cannot
  // hold: refused, naming the format that can (histograms 21..40 never take
  // the t0 of 1..20)
  std::vector<int> numbers;
  for (int h = 1; h <= 40; ++h)
    numbers.push_back(h);
  EXPECT_FALSE(WriteAs("root", MakeRun(numbers, 100), tree.Path(), "forty.root", 1, err));
  EXPECT_TRUE(Has(err, "**ERROR** the run holds 40 histograms with t0s of their own")) << err;
  EXPECT_TRUE(Has(err, "Use the XeloRoot format instead.")) << err;
  EXPECT_FALSE(fs::exists(tree.Path("forty.root")));
  // 1..40 whose histograms 21..40 share the t0 of 1..20: the two groups
  // 1..20 and 21..40, read back as they were
  PRawRunData partners = MakeRun(numbers, 100);
  for (unsigned int k = 20; k < 40; ++k)
    partners.GetDataSet(k, false)->SetTimeZeroBin(100.0 + k - 19);
  ASSERT_TRUE(WriteAs("root", partners, tree.Path(), "forty.root", 1, err)) << err;
  EXPECT_FALSE(Has(err, "WARNING")) << err;
  ASSERT_TRUE(ReadAs("root", tree.Path("forty.root"), back, err)) << err;
  ASSERT_EQ(back.GetNoOfHistos(), 40u);
  EXPECT_EQ(back.GetDataSet(33u)->GetData()->at(73), 60033.0);
  EXPECT_DOUBLE_EQ(back.GetDataSet(33u)->GetTimeZeroBin(), 113.0);
  // 25 histograms cannot be named
  numbers.resize(25);
  EXPECT_FALSE(WriteAs("root", MakeRun(numbers, 10), tree.Path(), "forty.root", 1, err));
  EXPECT_TRUE(Has(err, "the run holds 25 histograms, the ZGO layout names at most 20")) << err;
  EXPECT_FALSE(fs::exists(tree.Path("forty.1.root")));
}

// Every writer refuses what it cannot write, with a message, and leaves no
// file: a rebin factor of 0, a run without histograms, histograms of
// different lengths where the format holds one length only, a rebin factor
// that leaves no bin.
TEST(ConvertWriters, RefuseWhatTheyCannotWrite)
{
  TempTree tree("refuse");
  PRawRunData empty = MakeRun({}, 0);
  PRawRunData mixed = MakeRun({1, 2}, 10);
  PDoubleVector longer(12, 5.0);
  mixed.GetDataSet(1, false)->SetData(longer);
  PRawRunData tiny = MakeRun({1}, 3);

  struct Case {
    const char* keyword;
    const PRawRunData* run;
    unsigned int r;
    const char* message; // empty: written
  };
  const Case cases[] = {
      {"xeloroot", &tiny, 0, "WriteXeloRootFile(): **ERROR** rebin factor 0 found, it has to be at least 1."},
      {"qht", &tiny, 0, "WriteQhtFile(): **ERROR** rebin factor 0 found"},
      {"xeloroot", &empty, 1, "WriteXeloRootFile(): **ERROR** the run holds no histograms, nothing to write."},
      {"root", &empty, 1, "WriteRootFile(): **ERROR** the run holds no histograms"},
      {"qht", &empty, 1, "WriteQhtFile(): **ERROR** the run holds no histograms"},
      {"kxn-bin", &empty, 1, "WriteKxnBinFile(): **ERROR** the run holds no histograms"},
      {"ascii", &empty, 1, "WriteAsciiFile(): **ERROR** the run holds no histograms"},
      {"qht", &mixed, 1,
       "WriteQhtFile(): **ERROR** the histograms differ in length (histogram 2: 12 bins, histogram 1: 10 bins),\n"
       ">>   this format holds histograms of one length only."},
      {"kxn-bin", &mixed, 1, "WriteKxnBinFile(): **ERROR** the histograms differ in length"},
      {"ascii", &mixed, 1, "WriteAsciiFile(): **ERROR** the histograms differ in length"},
      {"mud", &tiny, 0, "WriteMudFile(): **ERROR** rebin factor 0 found, it has to be at least 1."},
      {"mud", &empty, 1, "WriteMudFile(): **ERROR** the run holds no histograms"},
      {"qht", &tiny, 4, "WriteQhtFile(): **ERROR** rebin factor 4 is larger than the 3 bins of the histograms"},
      {"ascii", &tiny, 4, "WriteAsciiFile(): **ERROR** rebin factor 4 is larger than the 3 bins"},
      // the ROOT layouts and MUD hold histograms of their own lengths
      {"xeloroot", &mixed, 1, ""},
      {"root", &mixed, 1, ""},
      {"mud", &mixed, 1, ""},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keyword) + " case " + std::to_string(i));
    const std::string dir = tree.Path("c" + std::to_string(i++));
    fs::create_directories(dir);
    std::string err;
    const bool ok = WriteAs(c.keyword, *c.run, dir, "out.dat", c.r, err);
    if (std::string(c.message).empty()) {
      EXPECT_TRUE(ok) << err;
      PRawRunData back;
      ASSERT_TRUE(ReadAs(c.keyword, dir + "/out.dat", back, err)) << err;
      EXPECT_EQ(back.GetDataSet(0, false)->GetData()->size(), 11u);
      EXPECT_EQ(back.GetDataSet(1, false)->GetData()->size(), 13u);
      continue;
    }
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Has(err, std::string("\n>> PRunDataHandler::") + c.message)) << err;
    EXPECT_TRUE(convtest::Listing(dir).empty());
  }

  // a run missing altogether (a reader that appended nothing)
  PConvallInfo info = Request("nexus", "qht", tree.Path());
  ConvertHandler h(&info);
  bool ok = true;
  const auto c = Capture([&] { ok = h.WriteQhtFile("x.qht"); });
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Has(c.err, "WriteQhtFile(): **ERROR** no run data to write.")) << c.err;
}

// The KXN-BIN writer: header texts cut to what the header holds, dates
// rewritten, more than 4 temperatures cut with a warning, names of "n/a"
// histograms, and the library's own packing of long histograms applied to
// the last good bins too.
TEST(ConvertKxn, HeaderTextsAndLibraryPacking)
{
  TempTree tree("kxnwrite");
  PRawRunData run = MakeRun({1, 2}, 40000); // 80000 bins: the library packs by 2
  run.SetSample("a sample with a long name");
  run.ClearTemperature();
  for (unsigned int i = 0; i < 6; ++i)
    run.SetTemperature(i, 5.0 + i, 0.5);
  run.GetDataSet(0, false)->SetLastGoodBin(30000);
  std::string err;
  ASSERT_TRUE(WriteAs("kxn-bin", run, tree.Path(), "k.bin", 1, err)) << err;
  EXPECT_TRUE(Has(err, "**WARNING** the run holds 6 temperatures, the kxn-bin header only 4")) << err;

  XeLO_td_KXN_bin k;
  ASSERT_EQ(k.read(tree.Path("k.bin").c_str()), 0) << k.ReadStatus();
  EXPECT_EQ(std::string(k.get_sample()).substr(0, 10), "a sample w");
  EXPECT_EQ(std::string(k.get_temp()).substr(0, 5), "5.0 K");
  EXPECT_EQ(std::string(k.get_field()).substr(0, 7), "100.0 G");
  EXPECT_EQ(k.get_timeStart_vector()[0], "03-JUL-12");
  EXPECT_EQ(k.get_timeStop_vector()[1], "18:00:30");
  EXPECT_EQ(k.get_numberTemperature_int(), 4);
  EXPECT_NEAR(k.get_binWidth_ns(), 0.1953125 * 2, 1e-6);
  EXPECT_EQ(k.get_t0_vector()[0], 101 / 2);
  EXPECT_EQ(k.get_lastGood_vector()[0], 30000 / 2);
  EXPECT_EQ(k.get_nameHisto(0).substr(0, 4), "Dete");
}

// QHT reading: header keywords as the format gives them, count checks, and
// the converter's own temperature errors read back.
TEST(ConvertQht, ReaderCases)
{
  TempTree tree("qhtread");
  const std::string header = "\n  \nTitle: Run: 17\nRun:  42\nField: 50 G\nSetup: holder\n"
                             "Temp(meas2): 290 K +/- 1\nGroups: 2\nChannels: 4\nResolution: 0.1953125\n";
  struct Case {
    const char* name;
    std::string text;
    const char* message; // empty: read
  };
  const Case cases[] = {
      {"plain", header + "\n5 9 9 2\n\n1 2\nsome text\n3 4", ""},
      {"no resolution", "Groups: 1\nChannels: 2\n\n1 2",
       "**ERROR** essential header informations are missing!\n>> groups          = 1\n>> channels        = 2\n"
       ">> time resolution = -9.9e+99"},
      {"two empty lines", header + "\n5 9 9 2\n\n\n1 2 3 4", "**ERROR**\n>> expected 2 histos, but found 3"},
      {"short histogram", header + "\n5 9 9 2\n\n1 2 3", "**ERROR**\n>> expected 4 bins in histo 2, but found 3"},
      {"carriage returns", "Groups: 1\r\nChannels: 2\r\nResolution: 0.1\r\n\r\n1 2\r\n",
       "**ERROR**\n>> expected 1 histos, but found 0"},
      {"bad token", header + "\n5 9 9 2\n\n1 2 3 x", "while reading data: data line contains non-integer values."},
      // a count below 0 in the last line, also without its line break (it would not read back once written)
      {"negative count", header + "\n5 9 9 2\n\n1 2 3 -4",
       "while reading data: data line contains non-integer values."},
      {"long line", header + "\n" + std::string(600, '1'), "line no 12 is longer than 511 characters"},
      // one rule for the last line without its line break: a negative count
      // is no count there either
      {"negative count on the last line", "Groups:1\nChannels:12\nResolution:9\n1 0 9 0\n1 0 9 1 0 0 -9 9",
       "while reading data: data line contains non-integer values."},
      {"negative count inside", "Groups:1\nChannels:8\nResolution:9\n1 0 9 0\n1 -9 9 1\n",
       "**ERROR**\n>> expected 8 bins in histo 1, but found 4"},
      // counts are read as written, or the file is refused
      {"count beyond 2^53", header + "\n5 9 9 2\n\n1 2 3 9007199254740993",
       "while reading data: the count 9007199254740993 in line no 14 is larger than 9007199254740992"},
      // a run number of any size is kept (MUD ones lie beyond 2^31), one beyond
      // every integer is refused
      {"run number beyond the integer range", "Run: 99999999999999999999\n" + header + "\n5 9 9 2\n\n1 2 3 4",
       "**ERROR** the run number 99999999999999999999 lies beyond the integer range."},
      // a time resolution that is no finite number refuses the file
      {"resolution inf", "Groups: 1\nChannels: 2\nResolution: inf\n\n1 2",
       "**ERROR** time resolution inf (ns) found in "},
      {"resolution 1e400", "Groups: 1\nChannels: 2\nResolution: 1e400\n\n1 2",
       "**ERROR** essential header informations are missing!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tree.Touch(std::string(c.name) + ".qht", c.text);
    PRawRunData run;
    std::string err;
    const bool ok = ReadAs("qht", path, run, err);
    if (std::string(c.message).empty()) {
      ASSERT_TRUE(ok) << err;
      EXPECT_EQ(*run.GetRunTitle(), "Run: 17");
      EXPECT_EQ(run.GetRunNumber(), 42);
      EXPECT_DOUBLE_EQ(run.GetField(), 50.0);
      EXPECT_EQ(*run.GetSetup(), "holder");
      ASSERT_EQ(run.GetNoOfTemperatures(), 2u);
      EXPECT_DOUBLE_EQ(run.GetTemperature(1), 290.0);
      EXPECT_DOUBLE_EQ(run.GetTempError(1), 1.0);
      EXPECT_DOUBLE_EQ(run.GetTimeResolution(), 195.3125);
      ASSERT_EQ(run.GetNoOfHistos(), 2u);
      EXPECT_EQ(*run.GetDataSet(1u)->GetData(), (PDoubleVector{5, 9, 9, 2}));
      EXPECT_DOUBLE_EQ(run.GetDataSet(1u)->GetTimeZeroBinEstimated(), 1.0);
      EXPECT_EQ(*run.GetDataSet(2u)->GetData(), (PDoubleVector{1, 2, 3, 4}));
      EXPECT_EQ(*run.GetRunName(), "readback");
    } else {
      EXPECT_FALSE(ok);
      EXPECT_TRUE(Has(err, c.message)) << err;
    }
  }

  // a pair of temperatures as the writer writes it comes back with errors
  PRawRunData two = MakeRun({1}, 20);
  two.SetTemperature(1, 20.25, 0.125);
  std::string err;
  ASSERT_TRUE(WriteAs("qht", two, tree.Path(), "two.qht", 1, err)) << err;
  const std::string text = convtest::Slurp(tree.Path("two.qht"));
  EXPECT_TRUE(Has(text, "\nTemp(meas1):         10.5 +- 0.5\nTemp(meas2):         20.25 +- 0.125\n")) << text;
  // 20 counts: one line of 16, one of 4, each value followed by a blank, no
  // line break at the end
  EXPECT_TRUE(strutil::EndsWith(text, " \n" + std::to_string(static_cast<int>(convtest::Count(1, 16))) + " " +
                                          std::to_string(static_cast<int>(convtest::Count(1, 17))) + " " +
                                          std::to_string(static_cast<int>(convtest::Count(1, 18))) + " " +
                                          std::to_string(static_cast<int>(convtest::Count(1, 19))) + " "))
      << text;
  PRawRunData back;
  ASSERT_TRUE(ReadAs("qht", tree.Path("two.qht"), back, err)) << err;
  ASSERT_EQ(back.GetNoOfTemperatures(), 2u);
  EXPECT_DOUBLE_EQ(back.GetTempError(0), 0.5);
  EXPECT_DOUBLE_EQ(back.GetTempError(1), 0.125);
}

// A real MUD run packed by 16 into a QHT file: sums above 2^31 are written
// and read back as they are, and go on unchanged to ASCII and MUD.
// The field and temperature lines by the unit rule of every reader: the
// unit of the text is honoured, a value that is no finite number or not
// complete is unknown, with a warning naming the file.
TEST(ConvertQht, FieldAndTemperatureByTheUnitRule)
{
  TempTree tree("qhtunits");
  const struct Case {
    const char* field;
    const char* temp;
    double fieldG, tempK, tempError; // tempK undefined: no temperature
    const char* warning;             // empty: none
  } cases[] = {
      {"6.55 T", "10.5 K +/- 0.2", 65500.0, 10.5, 0.2, ""},
      {"50", "10.5 +- 0.2", 50.0, 10.5, 0.2, ""},
      {"10 \xc2\xb5T", "300 mK", 0.1, 0.3, 0.0, ""},
      {"??", "??", PXELO_UNDEFINED, PXELO_UNDEFINED, 0.0, ""},
      {"inf G", "4 K", PXELO_UNDEFINED, 4.0, 0.0, "the field 'inf G' in @ is not a finite number"},
      {"6,5 T", "4 K", PXELO_UNDEFINED, 4.0, 0.0, "the field '6,5 T' in @ is not a number with a unit"},
      {"1 G", "nan", 1.0, PXELO_UNDEFINED, 0.0, "the temperature 'nan' in @ is not a finite number"},
      {"1 G", "4 K +/- nan", 1.0, 4.0, 0.0, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " / " + c.temp);
    const std::string path =
        tree.Touch("u" + std::to_string(n++) + ".qht", std::string("Field: ") + c.field + "\nTemp: " + c.temp +
                                                           "\nGroups: 1\nChannels: 2\nResolution: 0.1\n\n1 2");
    ConvertHandler h;
    h.SetRun(path, "");
    bool ok = false;
    const std::string err = Capture([&] { ok = h.ReadQhtFile(); }).err;
    ASSERT_TRUE(ok) << err;
    const PRawRunData& run = *h.GetRunData(0u);
    EXPECT_DOUBLE_EQ(run.GetField(), c.fieldG);
    if (c.tempK == PXELO_UNDEFINED) {
      EXPECT_EQ(run.GetNoOfTemperatures(), 0u);
    } else {
      ASSERT_EQ(run.GetNoOfTemperatures(), 1u);
      EXPECT_DOUBLE_EQ(run.GetTemperature(0), c.tempK);
      EXPECT_DOUBLE_EQ(run.GetTempError(0), c.tempError);
    }
    std::string warning = c.warning;
    if (warning.find('@') != std::string::npos)
      warning.replace(warning.find('@'), 1, path);
    if (warning.empty())
      EXPECT_FALSE(Has(err, "WARNING")) << err;
    else
      EXPECT_TRUE(Has(err, "\n>> **WARNING** " + warning)) << err;
  }
}

TEST(ConvertQht, PackedRealRunKeepsItsSums)
{
  TempTree tree("qhtreal");
  const std::string mud = std::string(XELO_TEST_DATA_DIR) + "/mud/045513.msr";
  PRawRunData run;
  std::string err;
  ASSERT_TRUE(ReadAs("mud", mud, run, err)) << err;
  const PDoubleVector& first = *run.GetDataSet(1u)->GetData();
  PDoubleVector sums(first.size() / 16, 0.0);
  for (size_t j = 0; j < sums.size() * 16; ++j)
    sums[j / 16] += first[j];
  ASSERT_GT(*std::max_element(sums.begin(), sums.end()), 2147483647.0);

  auto convert = [&](const std::string& in, const std::string& from, const std::string& to, unsigned int r,
                     const std::string& out) {
    PConvallInfo info = Request(from, to, tree.Path(), r);
    info.inFileName = {in};
    info.outFileName = out;
    ConvertHandler h(&info);
    bool ok = false;
    const auto c = Capture([&] { ok = h.ReadWriteFilesList(); });
    EXPECT_TRUE(ok) << c.err;
    return ok;
  };
  ASSERT_TRUE(convert(mud, "mud", "qht", 16, "packed.qht"));
  PRawRunData qht;
  ASSERT_TRUE(ReadAs("qht", tree.Path("packed.qht"), qht, err)) << err;
  EXPECT_EQ(*qht.GetDataSet(1u)->GetData(), sums);

  ASSERT_TRUE(convert(tree.Path("packed.qht"), "qht", "ascii", 1, "packed.ascii"));
  const auto cols = convtest::AsciiColumns(tree.Path("packed.ascii"));
  ASSERT_FALSE(cols.empty());
  EXPECT_EQ(PDoubleVector(cols[0].begin(), cols[0].end()), sums);
  ASSERT_TRUE(convert(tree.Path("packed.qht"), "qht", "mud", 1, "packed.msr"));
  PRawRunData back;
  ASSERT_TRUE(ReadAs("mud", tree.Path("packed.msr"), back, err)) << err;
  ExpectCounts(sums, *back.GetDataSet(1u)->GetData(), "mud");
}

// The QZAR variant for the KOV7 beamline, and fixed-width values that keep
// a blank between them when they fill their field (QZAR and ASCII).
TEST(ConvertQht, QzarVariantAndWideValues)
{
  TempTree tree("qzar");
  PRawRunData run = MakeRun({1, 2}, 12);
  run.SetBeamline("koV7");
  run.GetDataSet(0, false)->GetData()->at(1) = 123456789.0;
  std::string err;
  ASSERT_TRUE(WriteAs("qht", run, tree.Path(), "q.qzar", 1, err)) << err;
  const std::string text = convtest::Slurp(tree.Path("q.qzar"));
  EXPECT_TRUE(Has(text, "QZAR_Run:            815\nqzar_Run:            " + tree.Path("q.qzar") + "\n")) << text;
  EXPECT_TRUE(Has(text, "\nTOF(B2X5):           nocut\n"));
  // separated although wider than 8
  EXPECT_TRUE(Has(text, "\n" + std::string(6, ' ') + std::to_string(static_cast<int>(convtest::Count(1, 0))) +
                            " 123456789" + std::string(6, ' ') +
                            std::to_string(static_cast<int>(convtest::Count(1, 2)))))
      << text;
  PRawRunData back;
  ASSERT_TRUE(ReadAs("qht", tree.Path("q.qzar"), back, err)) << err;
  EXPECT_EQ(back.GetDataSet(1u)->GetData()->at(1), 123456789.0);
  EXPECT_EQ(back.GetDataSet(1u)->GetData()->size(), 12u);

  ASSERT_TRUE(WriteAs("ascii", run, tree.Path(), "a.ascii", 1, err)) << err;
  const auto cols = convtest::AsciiColumns(tree.Path("a.ascii"));
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_EQ(cols[0][1], 123456789);
  EXPECT_EQ(cols[1][1], static_cast<long long>(convtest::Count(2, 1)));
}

// A write that fails part way (here: the file-size limit of the process)
// leaves neither the output nor a temporary file behind.
TEST(ConvertWriters, FailedWriteLeavesNoFile)
{
  TempTree tree("halfwritten");
  const PRawRunData run = MakeRun({1, 2, 3, 4}, 8192);
  for (const char* keyword : {"xeloroot", "root", "qht", "kxn-bin", "ascii", "mud"}) {
    SCOPED_TRACE(keyword);
    const std::string dir = tree.Path(keyword);
    fs::create_directories(dir);
    const pid_t pid = fork();
    if (pid == 0) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{4096, 4096};
      setrlimit(RLIMIT_FSIZE, &limit);
      const int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      std::string err;
      _exit(WriteAs(keyword, run, dir, "out.dat", 1, err) ? 1 : 0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the writer reported success";
    EXPECT_TRUE(convtest::Listing(dir).empty());
  }
}
