// The t0 setter without a display: its record, the highest counts, the
// entries a canvas writes, cursor channels and the zoom, the canvases of
// each RUN block, the command line, the prompt-peak mode end to end (the
// entries written back against maxima found independently), the walk
// through the canvases with a scripted user, the ends that write nothing,
// and the swap with the ".ybak" copy.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PFileUtil.h"
#include "PRunDataHandler.h"
#include "PXeloT0Args.h"
#include "PXeloT0Data.h"
#include "PXeloT0Model.h"
#include "PXeloT0Run.h"
#include "PYflHandler.h"
#include "T0Fixtures.h"

namespace fs = std::filesystem;
using t0fix::Slurp;
using t0fix::Write;

namespace
{

using t0fix::RunsDir;

// The counts of histogram h of a run, as the data handler reads them.
PDoubleVector CountsOf(const std::string& run, int h)
{
  static t0fix::Described all(RunsDir(), "all_runs.yfl",
                              t0fix::Yfl({t0fix::SingleBlock("ra", 1), t0fix::SingleBlock("rb", 1),
                                          t0fix::SingleBlock("rc", 1), t0fix::SingleBlock("rn", 1)}));
  const PDoubleVector counts = all.Counts(run, h);
  EXPECT_FALSE(counts.empty()) << run << " " << h;
  return counts;
}

// The first channel of the highest count, found without xelot0's code.
int FirstMax(const PDoubleVector& v)
{
  return static_cast<int>(std::max_element(v.begin(), v.end()) - v.begin());
}

// Runs the program in-process; stdout and stderr go to out.
int Main(const std::vector<std::string>& args, const std::function<PXeloT0Item()>& makeItem = nullptr,
         std::string* out = nullptr)
{
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int rc = XeloT0Main(args, makeItem);
  const std::string o = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  if (out != nullptr)
    *out = o;
  return rc;
}

} // namespace

TEST(T0Record, InitDataGettersAndGrowingSetters)
{
  PXeloT0Data d;
  EXPECT_TRUE(d.IsSingleHisto());
  EXPECT_EQ(d.GetRawRunDataSize(), 0u);
  EXPECT_EQ(d.GetRunNo(), -1);
  EXPECT_EQ(d.GetAddRunIdx(), -1);
  EXPECT_EQ(d.GetHistoNoIdx(), -1);
  EXPECT_EQ(d.GetHistoNoSize(), 0u);
  EXPECT_EQ(d.GetDetectorTag(), -1);
  EXPECT_EQ(d.GetCmdTag(), -1);
  EXPECT_EQ(d.GetT0BinData(), -1);
  PRawRunData a, b;
  d.SetRawRunData({&a, &b});
  EXPECT_EQ(d.GetRawRunData(1), &b);
  EXPECT_EQ(d.GetRawRunData(2), nullptr);
  EXPECT_EQ(d.GetRawRunData(-1), nullptr);
  d.SetHistoNo({3, 4});
  EXPECT_EQ(d.GetHistoNo(1), 4);
  EXPECT_EQ(d.GetHistoNo(2), -1);
  // the lists grow with zeros
  d.SetT0Bin(250, 2);
  EXPECT_EQ(d.GetT0BinSize(), 3u);
  EXPECT_EQ(d.GetT0Bin(0), 0);
  EXPECT_EQ(d.GetT0Bin(2), 250);
  EXPECT_EQ(d.GetT0Bin(3), -1);
  d.SetAddT0Bin(262, 1, 1);
  EXPECT_EQ(d.GetAddT0Entries(), 2u);
  EXPECT_EQ(d.GetAddT0BinSize(0), 0u);
  EXPECT_EQ(d.GetAddT0BinSize(1), 2u);
  EXPECT_EQ(d.GetAddT0BinSize(5), 0u);
  EXPECT_EQ(d.GetAddT0Bin(1, 0), 0);
  EXPECT_EQ(d.GetAddT0Bin(1, 1), 262);
  EXPECT_EQ(d.GetAddT0Bin(1, 2), -1);
  EXPECT_EQ(d.GetAddT0Bin(4, 0), -1);
  // a copy is independent; InitData empties everything again
  PXeloT0Data copy = d;
  d.InitData();
  EXPECT_EQ(d.GetAddT0Entries(), 0u);
  EXPECT_EQ(d.GetT0BinSize(), 0u);
  EXPECT_EQ(d.GetRawRunDataSize(), 0u);
  EXPECT_EQ(copy.GetAddT0Bin(1, 1), 262);
}

TEST(T0Model, HighestCountsAndTheCanvasEstimate)
{
  struct Case {
    PDoubleVector counts;
    int maxBin;   // xelot0_getMaxBin
    int estimate; // the canvas's estimate (0 without positive counts)
  };
  const Case cases[] = {
      {{}, -1, 0},
      {{0, 0, 0}, 0, 0},
      {{1, 5, 5, 2}, 1, 1},          // equal highest counts: the earlier channel
      {{7, 1, 7}, 0, 0},             // channel 0 can be the peak
      {{-1000, -1200}, -1, 0},       // nothing above -999
      {{-5, -2, -3}, 1, 0},          // no positive count: the estimate stays 0
      {{3, 9, 4, 9.5, 9.5}, 3, 3},   // the first of the strictly highest
      {{2, 2, 2, 2, 2, 2, 3}, 6, 6}, // the last channel
  };
  PRawRunData raw;
  for (const Case& c : cases) {
    EXPECT_EQ(xelot0_getMaxBin(&c.counts), c.maxBin);
    PRawRunDataSet set;
    set.SetHistoNo(1);
    set.SetData(c.counts);
    raw = PRawRunData();
    raw.SetDataSet(set);
    PXeloT0Data d;
    d.SetRawRunData({&raw});
    d.SetAddRunIdx(0);
    d.SetHistoNoIdx(0);
    d.SetHistoNo({1});
    d.SetDetectorTag(PXELOT0_FORWARD);
    d.SetCmdTag(PXELOT0_GET_T0);
    const PXeloT0Histogram h = XeloT0Histogram(d);
    EXPECT_TRUE(h.valid);
    EXPECT_EQ(h.counts, c.counts);
    EXPECT_EQ(h.t0Estimated, c.estimate);
  }
  EXPECT_EQ(xelot0_getMaxBin(nullptr), -1);
}

TEST(T0Model, EntriesOfTheHistogramShown)
{
  struct Case {
    bool single;
    int detector;
    int histoNoIdx;
    int t0Index;
    int rangeBase;
  };
  const Case cases[] = {
      {true, PXELOT0_FORWARD, 0, 0, 0},
      {true, PXELOT0_FORWARD, 3, 3, 0},
      {true, PXELOT0_BACKWARD, 1, 2, 2},
      {false, PXELOT0_FORWARD, 0, 0, 0},
      {false, PXELOT0_FORWARD, 1, 2, 0},
      {false, PXELOT0_BACKWARD, 0, 1, 2},
      {false, PXELOT0_BACKWARD, 1, 3, 2}, // the backward member 1 of an asymmetry
      {false, 7, 1, -1, -1},
  };
  for (const Case& c : cases) {
    PXeloT0Data d;
    d.SetSingleHisto(c.single);
    d.SetDetectorTag(static_cast<unsigned int>(c.detector));
    d.SetHistoNoIdx(static_cast<unsigned int>(c.histoNoIdx));
    EXPECT_EQ(XeloT0Index(d), c.t0Index) << c.single << c.detector << c.histoNoIdx;
    EXPECT_EQ(XeloT0RangeBase(c.detector), c.rangeBase);
  }
  PXeloT0Data none;
  none.SetDetectorTag(PXELOT0_FORWARD);
  EXPECT_EQ(XeloT0Index(none), -1); // no histogram index
}

TEST(T0Model, CursorChannelsZoomAndRanges)
{
  struct Bin {
    double x;
    int bin, channel;
  };
  const Bin bins[] = {
      {0.0, 1, 0},
      {-0.5, 1, 0},
      {-0.51, 0, 0},
      {-40.0, 0, 0}, // left of the histogram: kept at
                     // channel 0
      {0.49, 1, 0},
      {0.5, 2, 1},
      {249.7, 251, 250},
      {1999.49, 2000, 1999},
      {1999.5, 2001, 1999},
      {1e9, 2001, 1999},
      {std::nan(""), 0, 0},
  };
  for (const Bin& b : bins) {
    EXPECT_EQ(XeloT0Bin(b.x, 2000), b.bin) << b.x;
    EXPECT_EQ(XeloT0Channel(b.x, 2000), b.channel) << b.x;
  }
  EXPECT_EQ(XeloT0Channel(3.0, 0), 0);

  struct Zoom {
    int t0LineBin, estimate;
    double lo, hi;
  };
  const Zoom zooms[] = {
      {0, 250, 175, 325},      // t0 line left of the histogram (t0 -1): the estimate +- 75
      {1, 40, -35, 115},       // t0 in bin 1
      {1001, 1050, 925, 1075}, // t0 at channel 1000, estimate inside the window
      {1001, 1200, 925, 1275}, // estimate right of it: widened
      {1001, 900, 825, 1075},  // estimate left of it
      {1001, 1000, 925, 1075},
  };
  for (const Zoom& z : zooms) {
    double lo, hi;
    XeloT0ZoomRange(z.t0LineBin, z.estimate, lo, hi);
    EXPECT_DOUBLE_EQ(lo, z.lo) << z.t0LineBin << " " << z.estimate;
    EXPECT_DOUBLE_EQ(hi, z.hi) << z.t0LineBin << " " << z.estimate;
  }

  const PDoubleVector counts = {10, 11, 12, 13, 14, 15};
  struct Range {
    int first, last;
    int shownFirst;
    PDoubleVector shown;
  };
  const Range ranges[] = {
      {1, 3, 1, {11, 12, 13}}, {0, 5, 0, {10, 11, 12, 13, 14, 15}},
      {4, 4, 4, {14}},         {3, 2, 3, {}},        // first above last: empty
      {-1, -1, 0, {}},                               // no range in the fit description
      {-2, 1, 0, {10, 11}},    {4, 99, 4, {14, 15}}, // channels outside the histogram left out
  };
  for (const Range& r : ranges) {
    const PXeloT0Range got = XeloT0RangeCounts(counts, r.first, r.last);
    EXPECT_EQ(got.counts, r.shown) << r.first << ".." << r.last;
    if (!r.shown.empty()) {
      EXPECT_EQ(got.first, r.shownFirst);
    }
  }
}

TEST(T0Model, TitlesAndTheAlignedSumOfGroupsAndAddedRuns)
{
  // two runs of two histograms of 6 channels, t0s 2 and 3 (run 0) and 1 and 4
  // (run 1)
  auto makeRun = [](const std::string& name, const PDoubleVector& h1, const PDoubleVector& h2) {
    PRawRunData raw;
    raw.SetRunName(name);
    PRawRunDataSet s;
    s.SetHistoNo(1);
    s.SetData(h1);
    raw.SetDataSet(s);
    s.SetHistoNo(2);
    s.SetData(h2);
    raw.SetDataSet(s);
    return raw;
  };
  PRawRunData r0 = makeRun("run0", {1, 2, 100, 3, 4, 5}, {7, 1, 2, 100, 3, 4});
  PRawRunData r1 = makeRun("run1", {2, 100, 6, 7, 8, 9}, {5, 6, 7, 8, 100, 1});
  PXeloT0Data d;
  d.SetRawRunData({&r0, &r1});
  d.SetRunNo(4);
  d.SetAddRunIdx(1);
  d.SetHistoNoIdx(1);
  d.SetHistoNo({1, 2});
  d.SetDetectorTag(PXELOT0_FORWARD);
  d.SetCmdTag(PXELOT0_GET_T0);
  PXeloT0Histogram h = XeloT0Histogram(d);
  ASSERT_TRUE(h.valid);
  EXPECT_EQ(h.title, "run1 : 2 (f), yfl runNo = 5");
  EXPECT_EQ(h.t0Estimated, 4);
  d.SetDetectorTag(PXELOT0_BACKWARD);
  EXPECT_EQ(XeloT0Histogram(d).title, "run1 : 2 (b), yfl runNo = 5");

  // the sum: channel i takes channel i - t0ref + t0 of every member; channel
  // 0 of a member counts
  d.SetCmdTag(PXELOT0_GET_DATA_AND_BKG_RANGE);
  d.SetDetectorTag(PXELOT0_FORWARD);
  d.SetT0Bin(2, 0);
  d.SetT0Bin(3, 1);
  d.SetAddT0Bin(1, 0, 0);
  d.SetAddT0Bin(4, 0, 1);
  h = XeloT0Histogram(d);
  ASSERT_TRUE(h.valid);
  EXPECT_EQ(h.title, "run0 :  forward grouped and runs added, yfl runNo = 5");
  // shifts t0 - t0ref: run 0 members 0 and 1, run 1 members 0 and 1
  PDoubleVector independent(6, 0.0);
  const int shifts[2][2] = {{0, 1}, {-1, 2}};
  const PRawRunData* runs[2] = {&r0, &r1};
  for (int r = 0; r < 2; ++r)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 6; ++i) {
        const int src = i + shifts[r][j];
        const PDoubleVector& c = *const_cast<PRawRunData*>(runs[r])->GetDataBin(j + 1);
        if (src >= 0 && src < 6)
          independent[static_cast<size_t>(i)] += c[static_cast<size_t>(src)];
      }
  EXPECT_EQ(h.counts, independent);
  EXPECT_EQ(h.counts[2], 400.0);         // the four peaks aligned
  EXPECT_EQ(h.counts[1], 2 + 2 + 2 + 8); // with channel 0 of run 1's first member
  d.SetDetectorTag(PXELOT0_BACKWARD);
  EXPECT_EQ(XeloT0Histogram(d).title, "run0 :  backward grouped and runs added, yfl runNo = 5");

  // one run and one histogram: the sum stays empty
  PXeloT0Data one = d;
  one.SetRawRunData({&r0});
  one.SetHistoNo({1});
  h = XeloT0Histogram(one);
  ASSERT_TRUE(h.valid);
  EXPECT_EQ(h.counts, PDoubleVector(6, 0.0));

  // a member a data file lacks: not valid, the histogram named; no raw data:
  // not valid without a name
  PXeloT0Data missing = d;
  missing.SetHistoNo({1, 7});
  h = XeloT0Histogram(missing);
  EXPECT_FALSE(h.valid);
  EXPECT_EQ(h.missingHistoNo, 7);
  EXPECT_EQ(h.missingRun, "run0");
  missing.SetCmdTag(PXELOT0_GET_T0);
  missing.SetAddRunIdx(0);
  h = XeloT0Histogram(missing);
  EXPECT_FALSE(h.valid);
  EXPECT_EQ(h.missingHistoNo, 7);
  missing.SetAddRunIdx(2);
  h = XeloT0Histogram(missing);
  EXPECT_FALSE(h.valid);
  EXPECT_TRUE(h.missingRun.empty());
  PXeloT0Data noCmd;
  EXPECT_FALSE(XeloT0Histogram(noCmd).valid);
}

namespace
{

std::string List(const PIntVector& v)
{
  std::string s = "[";
  for (size_t i = 0; i < v.size(); ++i)
    s += (i ? "," : "") + std::to_string(v[i]);
  return s + "]";
}

// A step as a line of the procedure table.
std::string Describe(const PXeloT0Step& s)
{
  std::string d = s.range ? "range " : "t0 ";
  d += s.detector == PXELOT0_FORWARD ? "f" : "b";
  d += " cmd" + std::to_string(s.cmdTag);
  if (!s.range)
    d += " run" + std::to_string(s.addRunIdx) + " histo" + std::to_string(s.histoNoIdx);
  d += " " + List(s.histoNos) + " item" + std::to_string(s.itemIdx) + (s.allRuns ? " allRuns" : " run0");
  d += s.reset ? " reset" : "";
  d += s.singleHisto ? "" : " asym";
  return d;
}

PYflRunBlock Block(unsigned int runs, const PIntVector& forward, const PIntVector& backward)
{
  PYflRunBlock b;
  for (unsigned int r = 0; r < runs; ++r)
    b.SetRunName("run" + std::to_string(r));
  for (int h : forward)
    b.SetForwardHistoNo(h);
  for (int h : backward)
    b.SetBackwardHistoNo(h);
  return b;
}

} // namespace

// The procedure table: which canvases a RUN block gets, in order.
TEST(T0Model, CanvasesOfARunBlock)
{
  struct Case {
    int fitType;
    unsigned int runs;
    PIntVector forward, backward;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {0, 1, {3}, {}, {"t0 f cmd2 run0 histo0 [3] item0 run0 reset"}},
      {4,
       3,
       {1},
       {},
       {"t0 f cmd0 run0 histo0 [1] item0 allRuns reset", "t0 f cmd0 run1 histo0 [1] item1 allRuns",
        "t0 f cmd0 run2 histo0 [1] item2 allRuns", "range f cmd1 [1] item0 allRuns"}},
      {1,
       1,
       {1, 2},
       {},
       {"t0 f cmd0 run0 histo0 [1,2] item0 run0 reset", "t0 f cmd0 run0 histo1 [1,2] item0 run0",
        "range f cmd1 [1,2] item0 run0"}},
      {0,
       2,
       {1, 2},
       {},
       {"t0 f cmd0 run0 histo0 [1,2] item0 allRuns reset", "t0 f cmd0 run0 histo1 [1,2] item0 allRuns",
        "t0 f cmd0 run1 histo0 [1,2] item1 allRuns", "t0 f cmd0 run1 histo1 [1,2] item1 allRuns",
        "range f cmd1 [1,2] item0 allRuns"}},
      {2,
       1,
       {1},
       {3},
       {"t0 f cmd2 run0 histo0 [1] item0 run0 reset asym", "t0 b cmd2 run0 histo0 [3] item0 run0 reset asym"}},
      {3,
       1,
       {1, 2},
       {3, 4},
       {"t0 f cmd0 run0 histo0 [1,2] item0 run0 reset asym", "t0 f cmd0 run0 histo1 [1,2] item0 run0 asym",
        "t0 b cmd0 run0 histo0 [3,4] item0 run0 reset asym", "t0 b cmd0 run0 histo1 [3,4] item0 run0 asym",
        "range f cmd1 [1,2] item0 run0 asym", "range b cmd1 [3,4] item0 run0 asym"}},
      {5,
       2,
       {1},
       {3, 4}, // one forward histogram: the first backward one only
       {"t0 f cmd0 run0 histo0 [1] item0 allRuns reset asym", "t0 f cmd0 run1 histo0 [1] item1 allRuns asym",
        "t0 b cmd0 run0 histo0 [3] item0 allRuns reset asym", "t0 b cmd0 run1 histo0 [3] item1 allRuns asym",
        "range f cmd1 [1] item0 allRuns asym", "range b cmd1 [3] item0 allRuns asym"}},
      {8, 1, {1}, {}, {}},
      {-1, 1, {1}, {}, {}},
      {0, 1, {}, {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const auto& s : XeloT0Plan(Block(c.runs, c.forward, c.backward), c.fitType))
      got.push_back(Describe(s));
    EXPECT_EQ(got, c.steps) << "fit type " << c.fitType << ", " << c.runs << " runs";
  }
}

TEST(T0Model, RecordsOfTheCanvasesOfARunBlock)
{
  t0fix::Described f(RunsDir(), "records.yfl", t0fix::Yfl({t0fix::kSingleAdded}));
  ASSERT_EQ(f.Status(), 0);
  PYflRunBlock& run = f.Run(0);
  const std::vector<PRawRunData*> raw = f.Raw(0);
  ASSERT_EQ(raw.size(), 3u);
  const auto plan = XeloT0Plan(run, XeloT0FitType(run, *f.Yfl().GetYflGlobal()));
  ASSERT_EQ(plan.size(), 7u);
  PXeloT0Data record;
  // the canvas of run rb (added run 1), histogram 2: the data file's t0 of rb
  for (size_t s = 0; s <= 3; ++s)
    XeloT0FillRecord(plan[s], 0, run, raw, record);
  EXPECT_EQ(record.GetRunNo(), 0);
  EXPECT_EQ(record.GetAddRunIdx(), 1);
  EXPECT_EQ(record.GetHistoNoIdx(), 1);
  EXPECT_EQ(record.GetHistoNo(1), 2);
  EXPECT_EQ(record.GetRawRunDataSize(), 3u);
  EXPECT_EQ(record.GetCmdTag(), PXELOT0_GET_T0);
  EXPECT_EQ(record.GetT0BinData(), 262);
  EXPECT_EQ(record.GetT0BinSize(), 0u); // t0 canvases carry no t0 lists
  // the range canvas takes the RUN block's t0s as they are then, as channels
  run.SetT0Bin(251.7, 0);
  run.SetT0Bin(-3.0, 1);
  run.SetAddT0Bin(262.2, 0, 0);
  run.SetAddT0Bin(263.0, 0, 1);
  run.SetAddT0Bin(240.9, 1, 0);
  run.SetAddT0Bin(241.0, 1, 1);
  for (size_t s = 4; s < plan.size(); ++s)
    XeloT0FillRecord(plan[s], 0, run, raw, record);
  EXPECT_EQ(record.GetCmdTag(), PXELOT0_GET_DATA_AND_BKG_RANGE);
  EXPECT_EQ(record.GetT0BinSize(), 2u);
  EXPECT_EQ(record.GetT0Bin(0), 251);
  EXPECT_EQ(record.GetT0Bin(1), 0);
  EXPECT_EQ(record.GetAddT0Bin(0, 0), 262);
  EXPECT_EQ(record.GetAddT0Bin(0, 1), 263);
  EXPECT_EQ(record.GetAddT0Bin(1, 0), 240);
  EXPECT_EQ(record.GetT0BinData(), 241); // kept from the last t0 canvas (rc, histogram 2)
  const PXeloT0Histogram sum = XeloT0Histogram(record);
  ASSERT_TRUE(sum.valid);
  EXPECT_EQ(sum.counts.size(), CountsOf("ra", 1).size());
}

TEST(T0CommandLine, ArgumentsAndTheirStatuses)
{
  struct Case {
    std::vector<std::string> args;
    PXeloT0Action action;
    int exitCode;
    std::vector<std::string> messages;
    std::string file = "";
    bool promptPeak = false, offsetGiven = false;
    int offset = 0, timeout = 0;
  };
  using A = PXeloT0Action;
  const std::string missing = "**ERROR** yfl-file missing!";
  const Case cases[] = {
      {{}, A::kUsage, 0, {}, "", false, false, 0, 0},
      {{"--help"}, A::kUsage, 0, {}, "", false, false, 0, 0},
      {{"--help", "a.yfl"}, A::kUsage, 0, {}, "", false, false, 0, 0}, // at once, nothing read
      {{"a.yfl", "--version"}, A::kVersion, 0, {}, "", false, false, 0, 0},
      {{"--show-dynamic-path"}, A::kShowDynamicPath, 0, {}, "", false, false, 0, 0},
      {{"a.yfl"}, A::kRun, 0, {}, "a.yfl", false, false, 0, 0},
      {{"a.yfl", "-g", "5"}, A::kRun, 0, {}, "a.yfl", true, true, 5, 0},
      {{"a.yfl", "-g", "2.7"}, A::kRun, 0, {}, "a.yfl", true, true, 2, 0},
      {{"a.yfl", "--getT0FromPromptPeak", "-3.9"}, A::kRun, 0, {}, "a.yfl", true, true, -3, 0},
      {{"a.yfl", "-g"}, A::kRun, 0, {}, "a.yfl", true, false, 0, 0},
      {{"-g", "b.yfl"}, A::kRun, 0, {}, "b.yfl", true, false, 0, 0},
      {{"a.yfl", "--timeout", "180"}, A::kRun, 0, {}, "a.yfl", false, false, 0, 180},
      {{"a.yfl", "--timeout", "99999999999"}, A::kRun, 0, {}, "a.yfl", false, false, 0, 2147483},
      {{"a.yfl", "--timeout", "1e3"}, A::kUsage, -2, {"**ERROR** timeout '1e3' is not a number"}},
      {{"a.yfl", "--timeout", "-5"}, A::kUsage, -2, {"**ERROR** timeout '-5' is not a number"}},
      {{"a.yfl", "--timeout"}, A::kUsage, -2, {"**ERROR** no timeout given."}},
      {{"--timeout"}, A::kUsage, -2, {"**ERROR** no timeout given.", missing}},
      {{"a.yfl", "b.yfl"}, A::kUsage, -2, {"**ERROR** only one file name allowed."}},
      {{"a.yfl", "b.yfl", "--help"}, A::kUsage, -2, {"**ERROR** only one file name allowed."}},
      {{"a.yfl", "--fourier"}, A::kUsage, -2, {}},
      {{"-g", "5"}, A::kUsage, -2, {missing}},
      {{"--fourier", "a.yfl"}, A::kUsage, -2, {missing}}, // the scan stops at the first error
  };
  for (const Case& c : cases) {
    const PXeloT0Command cmd = ParseXeloT0Args(c.args);
    std::string args;
    for (const auto& a : c.args)
      args += a + " ";
    EXPECT_EQ(cmd.action, c.action) << args;
    EXPECT_EQ(cmd.exitCode, c.exitCode) << args;
    EXPECT_EQ(cmd.messages, c.messages) << args;
    if (c.action != A::kRun)
      continue;
    EXPECT_EQ(cmd.options.yflPath, c.file) << args;
    EXPECT_EQ(cmd.options.promptPeak, c.promptPeak) << args;
    EXPECT_EQ(cmd.options.offsetGiven, c.offsetGiven) << args;
    EXPECT_EQ(cmd.options.firstGoodBinOffset, c.offset) << args;
    EXPECT_EQ(cmd.options.timeout, c.timeout) << args;
  }
  // the usage: 16 lines, empty lines before, after line 10 and at the end
  const std::string usage = XeloT0Usage();
  EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 19);
  EXPECT_EQ(usage.rfind("\nusage: xelot0 <yfl-file> [{--getT0FromPromptPeak | -g} [<firstGoodBinOffset>]]\n", 0), 0u);
  EXPECT_NE(usage.find("Default <timeout> is 0.\n\n       'xelot0 <yfl-file>' will execute xelot0\n"),
            std::string::npos);
  EXPECT_NE(usage.find("dumps the dynamic search paths and exit.\n\n"), std::string::npos);
}

namespace
{

// The t0, addt0 and data entries of a RUN block of a fit description read
// afresh.
struct Entries {
  std::vector<double> t0;
  std::vector<std::vector<double>> addT0;
  std::vector<int> data, bkg;
};

std::vector<Entries> ReadBack(const std::string& path)
{
  PYflHandler yfl(path.c_str());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = yfl.ReadYflFile();
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0) << path;
  std::vector<Entries> all;
  for (const auto& run : *yfl.GetYflRunList()) {
    Entries e;
    for (unsigned int i = 0; i < run.GetT0BinSize(); ++i)
      e.t0.push_back(run.GetT0Bin(i));
    for (unsigned int a = 0; a < run.GetAddT0BinEntries(); ++a) {
      e.addT0.emplace_back();
      for (int i = 0; i < run.GetAddT0BinSize(a); ++i)
        e.addT0.back().push_back(run.GetAddT0Bin(a, static_cast<unsigned int>(i)));
    }
    for (unsigned int i = 0; i < 4; ++i) {
      e.data.push_back(run.GetDataRange(i));
      e.bkg.push_back(run.GetBkgRange(i));
    }
    all.push_back(e);
  }
  return all;
}

double Peak(const std::string& run, int h)
{
  return FirstMax(CountsOf(run, h));
}

} // namespace

// Prompt-peak mode end to end on single-histogram and asymmetry blocks with
// added runs and grouped histograms: every entry written back is the first
// strictly highest channel of its histogram (plus the offset for the first
// data channel), found here from the counts.
TEST(T0PromptPeak, EntriesWrittenBackAreTheFirstHighestChannels)
{
  const std::string text = t0fix::Yfl(
      {t0fix::kSingle, t0fix::kSingleAdded, t0fix::kAsymGroups, t0fix::kAsymAdded, t0fix::SingleBlock("rn", 2)});
  const std::string path = RunsDir() + "/peak.yfl";
  Write(path, text);
  fs::remove(RunsDir() + "/peak.ybak");
  std::string out;
  ASSERT_EQ(Main({path, "-g", "10"}, nullptr, &out), pxelo::kExitOk) << out;
  // the prompt peaks of the generated runs are at their t0s
  EXPECT_EQ(Peak("ra", 1), 250);
  EXPECT_EQ(Peak("rb", 4), 262);
  EXPECT_EQ(Peak("rc", 2), 241);
  EXPECT_NE(Peak("rn", 2), 250); // no prompt peak: the highest count is noise
  // the runs' 2000 bins are stored padded to 2048 channels; the data range
  // ends at the data file's last good bin, never in the padding
  ASSERT_EQ(CountsOf("ra", 1).size(), 2048u);
  const double n = 1999; // the last good bin of every histogram
  const std::vector<Entries> got = ReadBack(path);
  ASSERT_EQ(got.size(), 5u);
  // single histogram, one histogram
  EXPECT_EQ(got[0].t0, (std::vector<double>{Peak("ra", 3)}));
  EXPECT_EQ(got[0].data, (std::vector<int>{int(Peak("ra", 3)) + 10, int(n), -1, -1}));
  // single histogram, group of two, two added runs
  EXPECT_EQ(got[1].t0, (std::vector<double>{Peak("ra", 1), Peak("ra", 2)}));
  EXPECT_EQ(got[1].addT0,
            (std::vector<std::vector<double>>{{Peak("rb", 1), Peak("rb", 2)}, {Peak("rc", 1), Peak("rc", 2)}}));
  EXPECT_EQ(got[1].data[0], Peak("ra", 1) + 10);
  EXPECT_EQ(got[1].data[1], n);
  // asymmetry, groups of two: entries 0, 2 forward, 1, 3 backward
  EXPECT_EQ(got[2].t0, (std::vector<double>{Peak("rb", 1), Peak("rb", 3), Peak("rb", 2), Peak("rb", 4)}));
  EXPECT_EQ(got[2].data, (std::vector<int>{int(Peak("rb", 1)) + 10, int(n), int(Peak("rb", 3)) + 10, int(n)}));
  EXPECT_EQ(got[2].bkg, (std::vector<int>{20, 200, 20, 200}));
  // asymmetry with an added run
  EXPECT_EQ(got[3].t0, (std::vector<double>{Peak("rc", 2), Peak("rc", 4)}));
  EXPECT_EQ(got[3].addT0, (std::vector<std::vector<double>>{{Peak("ra", 2), Peak("ra", 4)}}));
  EXPECT_EQ(got[3].data, (std::vector<int>{int(Peak("rc", 2)) + 10, int(n), int(Peak("rc", 4)) + 10, int(n)}));
  // the run without a prompt peak
  EXPECT_EQ(got[4].t0, (std::vector<double>{Peak("rn", 2)}));
  // the copy holds the text as it was
  EXPECT_EQ(Slurp(RunsDir() + "/peak.ybak"), text);

  // without an offset only t0 is set
  Write(path, text);
  ASSERT_EQ(Main({path, "--getT0FromPromptPeak"}, nullptr, &out), pxelo::kExitOk) << out;
  const std::vector<Entries> t0Only = ReadBack(path);
  EXPECT_EQ(t0Only[2].t0, got[2].t0);
  EXPECT_EQ(t0Only[2].data, (std::vector<int>{120, 1900, 120, 1900}));
  EXPECT_EQ(t0Only[1].addT0, got[1].addT0);
}

// A histogram the data file lacks is skipped with a warning (no crash, no t0
// of 4294967295); blocks of types 1 and 3 are left as they are, but the file
// is still written back.
TEST(T0PromptPeak, MissingHistogramsAndRotatingFrameBlocks)
{
  // the GLOBAL block's type 1 (rotating frame) for the middle block
  auto single = [](const std::string& run, int forward) {
    std::string b = t0fix::SingleBlock(run, forward);
    return b.insert(b.find("norm"), "fittype 0\n");
  };
  std::string text = t0fix::Yfl({single("ra", 7), t0fix::SingleBlock("ra", 2), single("rb", 1)});
  text.replace(text.find("fittype         0\n"), 18, "fittype         1\nrrf_freq 1.0 MHz\nrrf_packing 10\n");
  const std::string path = RunsDir() + "/missing.yfl";
  Write(path, text);
  std::string out;
  ASSERT_EQ(Main({path, "-g", "5"}, nullptr, &out), pxelo::kExitOk) << out;
  EXPECT_NE(out.find(">> xelot0 **WARNING** histogram number 7 is not present in the data file of run ra"),
            std::string::npos)
      << out;
  const std::vector<Entries> got = ReadBack(path);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].t0, (std::vector<double>{100.0}));
  EXPECT_EQ(got[0].data, (std::vector<int>{120, 1900, -1, -1}));
  EXPECT_EQ(got[1].t0, (std::vector<double>{100.0}));
  EXPECT_EQ(got[2].t0, (std::vector<double>{Peak("rb", 1)}));
  EXPECT_EQ(Slurp(RunsDir() + "/missing.ybak"), text);
}

// A first good bin t0 + offset before bin 1 or not before the last bin
// (the number of channels), or not before the data file's last good bin,
// is refused with a message; nothing is written (an entry of 0 or one run
// into the next would make the file unreadable).
TEST(T0PromptPeak, FirstGoodBinOutsideTheHistogramWritesNothing)
{
  const std::string text = t0fix::Yfl({t0fix::kSingle});
  const std::string path = RunsDir() + "/outside.yfl";
  const int p = static_cast<int>(Peak("ra", 3));
  const int n = static_cast<int>(CountsOf("ra", 3).size());
  const int lgb = 1999; // the data file's last good bin, the channels padded to n
  const std::string outside = " lies outside the histogram (bins 1 to " + std::to_string(n - 1) + ")";
  const std::string behind = " lies behind the last good bin " + std::to_string(lgb) + " of its data file";
  const struct {
    int offset;
    int first;           // -1: refused
    const char* message; // of a refusal: outside or behind
  } cases[] = {{-300, -1, "o"},    {-p, -1, "o"},        {n - p, -1, "o"}, {10000000, -1, "o"},
               {lgb - p, -1, "b"}, {n - 1 - p, -1, "b"}, {1 - p, 1, ""},   {lgb - 1 - p, lgb - 1, ""},
               {10, p + 10, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    Write(path, text);
    fs::remove(RunsDir() + "/outside.ybak");
    std::string out;
    const int status = Main({path, "-g", std::to_string(c.offset)}, nullptr, &out);
    if (c.first < 0) {
      EXPECT_EQ(status, pxelo::kExitOutsideHistogram) << out;
      EXPECT_NE(out.find(">> xelot0 **ERROR** the first good bin t0 + offset = " + std::to_string(p) + " + " +
                         std::to_string(c.offset) + " = " + std::to_string(p + c.offset) + " of histogram 3 of run ra" +
                         (c.message[0] == 'o' ? outside : behind) + "; nothing is written."),
                std::string::npos)
          << out;
      EXPECT_EQ(Slurp(path), text);
      EXPECT_FALSE(fs::exists(RunsDir() + "/outside.ybak"));
    } else {
      ASSERT_EQ(status, pxelo::kExitOk) << out;
      EXPECT_EQ(ReadBack(path)[0].data, (std::vector<int>{c.first, lgb, -1, -1}));
    }
  }
}

// While another program holds the lock of the fit description (a fit, the
// step tool's save), xelot0 refuses with a message and writes nothing.
TEST(T0WriteBack, LockedFitDescriptionIsRefused)
{
  const std::string text = t0fix::Yfl({t0fix::kSingle});
  const std::string path = RunsDir() + "/locked.yfl";
  Write(path, text);
  fs::remove(RunsDir() + "/locked.ybak");
  pxelo::PFileLock other;
  ASSERT_EQ(other.Acquire(path), pxelo::PFileLock::EResult::kLocked);
  std::string out;
  EXPECT_EQ(Main({path, "-g", "10"}, nullptr, &out), pxelo::kExitLocked) << out;
  EXPECT_NE(out.find(">> xelot0 **ERROR** " + path +
                     " is locked by another program that fits or rewrites it; nothing is done."),
            std::string::npos)
      << out;
  EXPECT_EQ(Slurp(path), text);
  EXPECT_FALSE(fs::exists(RunsDir() + "/locked.ybak"));
  other.Release();
  EXPECT_EQ(Main({path, "-g", "10"}, nullptr, &out), pxelo::kExitOk) << out;
  EXPECT_EQ(Slurp(RunsDir() + "/locked.ybak"), text);
}

namespace
{

// What the scripted user saw on one canvas.
struct Seen {
  unsigned int runNo;
  int cmd, detector, addRunIdx, histoNoIdx;
  PIntVector histos;
  unsigned int item;
  int timeout;
  PIntVector t0;
  std::vector<PIntVector> addT0;
};

// A user who marks on canvas k of a walk t0 = 300 + k (t0 canvases) and the
// ranges 400 + k .. 1500 + k, 30 + k .. 200 + k (range canvases), through the
// handler's setters as the canvas does, and ends canvas quitAt with 'Q'.
struct ScriptedUser {
  std::vector<Seen> seen;
  int quitAt = -1;
  int invalidAt = -1;

  PXeloT0Item Item()
  {
    return [this](PYflHandler& yfl, const PXeloT0Data& r, unsigned int itemIdx, int timeout) {
      const int k = static_cast<int>(seen.size());
      Seen s{static_cast<unsigned int>(r.GetRunNo()),
             r.GetCmdTag(),
             r.GetDetectorTag(),
             r.GetAddRunIdx(),
             r.GetHistoNoIdx(),
             {},
             itemIdx,
             timeout,
             {},
             {}};
      for (unsigned int i = 0; i < r.GetHistoNoSize(); ++i)
        s.histos.push_back(r.GetHistoNo(i));
      for (unsigned int i = 0; i < r.GetT0BinSize(); ++i)
        s.t0.push_back(r.GetT0Bin(i));
      for (unsigned int a = 0; a < r.GetAddT0Entries(); ++a) {
        s.addT0.emplace_back();
        for (unsigned int i = 0; i < r.GetAddT0BinSize(a); ++i)
          s.addT0.back().push_back(r.GetAddT0Bin(a, i));
      }
      seen.push_back(s);
      if (k == invalidAt)
        return PXeloT0ItemResult::kInvalid;
      const unsigned int runNo = static_cast<unsigned int>(r.GetRunNo());
      if (r.GetCmdTag() != PXELOT0_GET_DATA_AND_BKG_RANGE) {
        const int backward = r.GetDetectorTag() == PXELOT0_BACKWARD ? 1 : 0;
        const unsigned int idx = static_cast<unsigned int>((r.IsSingleHisto() ? 1 : 2) * r.GetHistoNoIdx() + backward);
        if (r.GetAddRunIdx() == 0)
          yfl.SetYflT0Entry(runNo, idx, 300 + k);
        else
          yfl.SetYflAddT0Entry(runNo, static_cast<unsigned int>(r.GetAddRunIdx() - 1), idx, 300 + k);
      }
      if (r.GetCmdTag() != PXELOT0_GET_T0) {
        const unsigned int base = r.GetDetectorTag() == PXELOT0_BACKWARD ? 2 : 0;
        yfl.SetYflDataRangeEntry(runNo, base, 400 + k);
        yfl.SetYflDataRangeEntry(runNo, base + 1, 1500 + k);
        yfl.SetYflBkgRangeEntry(runNo, base, 30 + k);
        yfl.SetYflBkgRangeEntry(runNo, base + 1, 200 + k);
      }
      return k == quitAt ? PXeloT0ItemResult::kQuit : PXeloT0ItemResult::kNext;
    };
  }
  std::function<PXeloT0Item()> Factory()
  {
    return [this]() { return Item(); };
  }
};

} // namespace

// The walk through the canvases with a scripted user: the number and kind of
// canvases per RUN block follow the procedure, the range canvases align with
// the t0s marked before them, and the fit description reads back with every
// value marked.
TEST(T0Walk, CanvasesPerRunBlockAndTheValuesWrittenBack)
{
  const std::string text = t0fix::Yfl({t0fix::kSingle, t0fix::kSingleAdded, t0fix::kAsymGroups, t0fix::kAsymAdded});
  const std::string path = RunsDir() + "/walk.yfl";
  Write(path, text);
  ScriptedUser user;
  std::string out;
  ASSERT_EQ(Main({path, "--timeout", "7"}, user.Factory(), &out), pxelo::kExitOk) << out;
  // 1 + (6 + 1) + (4 + 2) + (4 + 2) canvases
  ASSERT_EQ(user.seen.size(), 20u);
  std::vector<std::string> kinds;
  for (const Seen& s : user.seen) {
    EXPECT_EQ(s.timeout, 7);
    kinds.push_back(std::to_string(s.runNo) + (s.detector == PXELOT0_FORWARD ? "f" : "b") + std::to_string(s.cmd));
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"0f2", "1f0", "1f0", "1f0", "1f0", "1f0", "1f0", "1f1", "2f0", "2f0",
                                             "2b0", "2b0", "2f1", "2b1", "3f0", "3f0", "3b0", "3b0", "3f1", "3b1"}));
  // block 1: run k, member l, then the range canvas with the t0s marked
  EXPECT_EQ(user.seen[3].addRunIdx, 1);
  EXPECT_EQ(user.seen[3].histoNoIdx, 0);
  EXPECT_EQ(user.seen[3].item, 1u);
  EXPECT_EQ(user.seen[7].histos, (PIntVector{1, 2}));
  EXPECT_EQ(user.seen[7].t0, (PIntVector{301, 302}));
  EXPECT_EQ(user.seen[7].addT0, (std::vector<PIntVector>{{303, 304}, {305, 306}}));
  // block 2: the backward range canvas with the backward group
  EXPECT_EQ(user.seen[13].histos, (PIntVector{3, 4}));
  EXPECT_EQ(user.seen[13].t0, (PIntVector{308, 310, 309, 311}));
  // block 3: asymmetry with an added run
  EXPECT_EQ(user.seen[16].histos, (PIntVector{4}));
  EXPECT_EQ(user.seen[18].addT0, (std::vector<PIntVector>{{315, 317}}));

  const std::vector<Entries> got = ReadBack(path);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].t0, (std::vector<double>{300}));
  EXPECT_EQ(got[0].data, (std::vector<int>{400, 1500, -1, -1}));
  EXPECT_EQ(got[0].bkg, (std::vector<int>{30, 200, -1, -1}));
  EXPECT_EQ(got[1].t0, (std::vector<double>{301, 302}));
  EXPECT_EQ(got[1].addT0, (std::vector<std::vector<double>>{{303, 304}, {305, 306}}));
  EXPECT_EQ(got[1].data, (std::vector<int>{407, 1507, -1, -1}));
  EXPECT_EQ(got[2].t0, (std::vector<double>{308, 310, 309, 311}));
  EXPECT_EQ(got[2].data, (std::vector<int>{412, 1512, 413, 1513}));
  EXPECT_EQ(got[2].bkg, (std::vector<int>{42, 212, 43, 213}));
  EXPECT_EQ(got[3].t0, (std::vector<double>{314, 316}));
  EXPECT_EQ(got[3].addT0, (std::vector<std::vector<double>>{{315, 317}}));
  EXPECT_EQ(got[3].data, (std::vector<int>{418, 1518, 419, 1519}));
  EXPECT_EQ(Slurp(RunsDir() + "/walk.ybak"), text);
  EXPECT_FALSE(fs::exists(RunsDir() + "/__temp.yfl"));
  EXPECT_FALSE(fs::exists("__temp.yfl"));
}

// 'Q' (or a closed window, or the timeout) on the second of three canvases,
// an invalid canvas, no display, x/y data and unreadable data write nothing:
// the fit description and an earlier ".ybak" copy stay as they were.
TEST(T0Walk, EndsThatWriteNothing)
{
  const std::string three =
      t0fix::Yfl({t0fix::SingleBlock("ra", 1), t0fix::SingleBlock("rb", 2), t0fix::SingleBlock("rc", 3)});
  std::string xy = three;
  xy.replace(xy.find("\nCOMMANDS"), 0, "\nRUN rn VUQ KXN DAT\nfittype 8\nmap 0 0 0 0 0 0 0 0 0 0\nxy-data 1 2\n");
  std::string gone = three;
  gone.replace(gone.find("RUN rb"), 6, "RUN gone");
  struct Case {
    const char* name;
    std::string text;
    int quitAt, invalidAt;
    bool display;
    int status;
    size_t canvases;
    const char* says;
  };
  const Case cases[] = {
      {"quit", three, 1, -1, true, pxelo::kExitOk, 2, ""},
      {"invalid", three, -1, 1, true, pxelo::kExitCanvas, 2, ""},
      {"nodisplay", three, -1, -1, false, pxelo::kExitCanvas, 0, ""},
      {"xy", xy, -1, -1, true, pxelo::kExitRunRefused, 0,
       ">> xelot0 **ERROR** t0 setting for NonXelo fit type doesn't make any sense, will quit ..."},
      {"gone", gone, -1, -1, true, pxelo::kExitDataMissing, 0,
       ">> xelot0 **ERROR** Couldn't read all data files, will quit ..."},
  };
  for (const Case& c : cases) {
    const std::string path = RunsDir() + "/end_" + c.name + ".yfl";
    const std::string backup = RunsDir() + "/end_" + c.name + ".ybak";
    Write(path, c.text);
    Write(backup, "an earlier copy\n");
    ScriptedUser user;
    user.quitAt = c.quitAt;
    user.invalidAt = c.invalidAt;
    std::function<PXeloT0Item()> factory = user.Factory();
    if (!c.display)
      factory = []() { return PXeloT0Item(); };
    std::string out;
    EXPECT_EQ(Main({path}, factory, &out), c.status) << c.name << "\n" << out;
    EXPECT_EQ(user.seen.size(), c.canvases) << c.name;
    EXPECT_EQ(Slurp(path), c.text) << c.name;
    EXPECT_EQ(Slurp(backup), "an earlier copy\n") << c.name;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.name << "\n" << out;
  }
}

TEST(T0Walk, ReadErrorsOfTheFitDescription)
{
  const std::string syntax = RunsDir() + "/syntax.yfl";
  Write(syntax, "title\nFITPARAMETER\n        1 a\n");
  std::string out;
  EXPECT_EQ(Main({syntax}, nullptr, &out), pxelo::kExitSyntaxError);
  EXPECT_NE(out.find("\n**SYNTAX ERROR** in file " + syntax + ", full stop here.\n\n"), std::string::npos) << out;
  const std::string nowhere = RunsDir() + "/nowhere.yfl";
  EXPECT_EQ(Main({nowhere}, nullptr, &out), pxelo::kExitFileNotFound);
  EXPECT_NE(out.find("\n>> xelot0 **ERROR** couldn't find '" + nowhere + "'\n\n"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(RunsDir() + "/nowhere.ybak"));
}

// The swap: both files replaced whole, a symbolic link and the mode kept, the
// ".ybak" name as the copy's writer forms it, no temporary file left.
TEST(T0Swap, AtomicReplacementsThatKeepLinksAndModes)
{
  const std::string dir = RunsDir() + "/a.yfl.d";
  fs::remove_all(dir);
  fs::create_directories(dir + "/real");
  for (const char* run : {"ra.bin", "rb.bin"})
    fs::copy_file(RunsDir() + "/" + run, dir + "/" + run);
  const std::string text = t0fix::Yfl({t0fix::SingleBlock("ra", 1), t0fix::SingleBlock("rb", 2)});
  Write(dir + "/real/147.yfl", text);
  ::chmod((dir + "/real/147.yfl").c_str(), 0640);
  fs::create_symlink("real/147.yfl", dir + "/147.yfl");
  std::string out;
  ASSERT_EQ(Main({dir + "/147.yfl", "-g"}, nullptr, &out), pxelo::kExitOk) << out;
  EXPECT_TRUE(fs::is_symlink(dir + "/147.yfl"));
  struct stat st;
  ASSERT_EQ(::stat((dir + "/real/147.yfl").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Slurp(dir + "/147.ybak"), text); // beside the name given, not in "a.ybak.d"
  EXPECT_NE(Slurp(dir + "/real/147.yfl"), text);
  EXPECT_EQ(ReadBack(dir + "/147.yfl")[1].t0, (std::vector<double>{Peak("rb", 2)}));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"147.ybak", "147.yfl", "ra.bin", "rb.bin", "real"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir + "/real"), fs::directory_iterator()), 1);

  // a copy that cannot be read: no swap, the fit description as it was
  std::string error;
  fs::remove(dir + "/147.ybak");
  const std::string before = Slurp(dir + "/147.yfl");
  EXPECT_FALSE(PYflSwapWithBackup(dir + "/147.yfl", error));
  EXPECT_NE(error.find("147.ybak"), std::string::npos) << error;
  EXPECT_EQ(Slurp(dir + "/147.yfl"), before);
}

// The copy never replaces a data file the t0 setter read, whatever name
// leads there: a ".ybak" that is a hard link of the run's data file is
// refused (it was once written in place, over the data).
TEST(T0Swap, TheCopyNeverReplacesADataFileRead)
{
  const std::string dir = RunsDir() + "/datacopy.d";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(RunsDir() + "/ra.bin", dir + "/ra.bin");
  const std::string text = t0fix::Yfl({t0fix::SingleBlock("ra", 1)});
  Write(dir + "/147.yfl", text);
  ASSERT_EQ(::link((dir + "/ra.bin").c_str(), (dir + "/147.ybak").c_str()), 0);
  const std::string data = Slurp(dir + "/ra.bin");
  std::string out;
  EXPECT_EQ(Main({dir + "/147.yfl", "-g"}, nullptr, &out), pxelo::kExitBackupWrite) << out;
  EXPECT_NE(out.find("would replace '"), std::string::npos) << out;
  EXPECT_EQ(Slurp(dir + "/ra.bin"), data);
  EXPECT_EQ(Slurp(dir + "/147.yfl"), text);
}

// The write-back names its copy as xelofit does (PYflDerivedFileName) and
// swaps with that copy; a copy that would be the fit description itself,
// by name or through a link, is refused before anything is written.
TEST(T0Swap, CopyNamesOfTheWriteBack)
{
  const std::string text = t0fix::Yfl({t0fix::SingleBlock("ra", 1)});
  const std::string selfDir = RunsDir() + "/self.yfl.d";
  fs::remove_all(selfDir);
  fs::create_directories(selfDir);
  fs::copy_file(RunsDir() + "/ra.bin", selfDir + "/ra.bin");
  struct Case {
    std::string path;
    std::string copy;    // empty: refused
    const char* link;    // the copy made a link to this name first
    std::string notMade; // a name of another rule
  };
  const Case cases[] = {
      {RunsDir() + "/named.yfl", RunsDir() + "/named.ybak", nullptr, ""},
      // the last ".yfl" of the file name, the rest kept
      {RunsDir() + "/named.yfl.txt", RunsDir() + "/named.ybak.txt", nullptr, RunsDir() + "/named.yfl.ybak"},
      {RunsDir() + "/named.yfl.ybak", RunsDir() + "/named.ybak.ybak", nullptr, ""},
      // no ".yfl" in the file name: its extension; here the file itself
      {selfDir + "/self.ybak", "", nullptr, ""},
      {RunsDir() + "/linked.yfl", "", "linked.yfl", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (!c.notMade.empty())
      fs::remove(c.notMade);
    Write(c.path, text);
    const std::string derived = PYflDerivedFileName(c.path, ".ybak");
    if (c.link != nullptr) {
      fs::remove(derived);
      fs::create_symlink(c.link, derived);
    } else if (!c.copy.empty()) {
      Write(c.copy, "an earlier copy\n");
    }
    std::string out;
    const int status = Main({c.path, "-g"}, nullptr, &out);
    if (c.copy.empty()) {
      EXPECT_EQ(status, pxelo::kExitNoBackupName) << out;
      EXPECT_NE(out.find(">> xelot0 **ERROR** couldn't generate ybak-file name"), std::string::npos) << out;
      EXPECT_EQ(Slurp(c.path), text);
      continue;
    }
    ASSERT_EQ(status, pxelo::kExitOk) << out;
    EXPECT_EQ(Slurp(c.copy), text);
    EXPECT_EQ(ReadBack(c.path)[0].t0, (std::vector<double>{Peak("ra", 1)}));
    if (!c.notMade.empty()) {
      EXPECT_FALSE(fs::exists(c.notMade));
    }
  }
  fs::remove(RunsDir() + "/linked.ybak");
  fs::remove_all(selfDir);
}
