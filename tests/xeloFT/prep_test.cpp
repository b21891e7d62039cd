// PPrepFourier: working copies from t0, background, lifetime correction,
// packing and the time histograms.
#include <cmath>

#include "PPrepFourier.h"
#include "XeloFTTestUtil.h"

namespace
{

// Builds small raw data sets with known counts and checks what PPrepFourier makes of them. Sets go
// in through AddData, and the first processing step (packing, background or lifetime correction)
// creates the working copies from t0 on, so a step has to run before GetWorkData or GetData is
// asked for a result. The counts are mostly ramps whose value equals the raw bin number, so a
// wrong offset or group shows directly in the values. Messages are part of the contract: steps
// that report run inside ftest::Capture and their text is compared.
xeloFT_data Set(PDoubleVector counts, int t0 = 0, double dt = 0.125, int tag = 0)
{
  xeloFT_data d;
  d.setTag = tag;
  d.infoText = "h1:run,B=10.0G,E=??;cryo;sample";
  d.binWidth = dt;
  d.t0Bin = t0;
  d.counts = std::move(counts);
  return d;
}

// Element i holds offset + i, so a copy starting at raw bin k of Ramp(n) equals Ramp(n - k, k).
// With n = 10 and k = 4 that is Ramp(6, 4.0).
PDoubleVector Ramp(size_t n, double offset = 0.0)
{
  PDoubleVector v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = offset + static_cast<double>(i);
  return v;
}

TEST(PPrepFourierCopies, StartAtT0)
{
  PPrepFourier prep;
  // The three t0 values cover the limits for 10 bins: -1 leaves the whole set, 4 drops the first
  // four bins, and 12 leaves nothing.
  xeloFT_data a = Set(Ramp(10), -1), b = Set(Ramp(10), 4), c = Set(Ramp(10), 12);
  prep.AddData(a);
  prep.AddData(b);
  prep.AddData(c);
  EXPECT_TRUE(prep.GetData().empty()) << "no working copies before a processing step";
  // The default packing of 1 changes no value, but the call still creates the working copies.
  prep.DoPacking();
  EXPECT_EQ(*prep.GetWorkData(0), Ramp(10));
  EXPECT_EQ(*prep.GetWorkData(1), Ramp(6, 4.0));
  EXPECT_TRUE(prep.GetWorkData(2)->empty()) << "t0 beyond the last bin";
  prep.DoBkgCorrection();
  EXPECT_TRUE(prep.GetWorkData(2)->empty());
  // An empty copy still yields a histogram object, with content 0 in bin 1; nullptr is kept for an
  // index that has no data set.
  EXPECT_EQ(prep.GetData(2)->GetBinContent(1), 0.0);

  EXPECT_EQ(prep.GetInfo(1), "h1:run,B=10.0G,E=??;cryo;sample");
  EXPECT_EQ(prep.GetInfo(3), "");
  EXPECT_EQ(prep.GetDataSetTag(3), -1);
  EXPECT_EQ(prep.GetData(3), nullptr);
}

TEST(PPrepFourierBackground, RangeExplicitValuesAndTheirErrors)
{
  // Range 10..19: each set its own mean of raw bins 10..19, counted from bin 0.
  {
    PPrepFourier prep;
    const int range[2] = {10, 19};
    prep.SetBkgRange(range);
    // The sets differ in t0 and offset, so a mean taken from bin t0 on (19.5 for the first set),
    // or one shared by both, would fail.
    xeloFT_data a = Set(Ramp(30), 5), b = Set(Ramp(30, 100.0), 0);
    prep.AddData(a);
    prep.AddData(b);
    const ftest::Output o = ftest::Capture([&] { prep.DoBkgCorrection(); });
    EXPECT_EQ(o.out, "info> background 0: 14.5\ninfo> background 1: 114.5\n");
    EXPECT_DOUBLE_EQ((*prep.GetWorkData(0))[0], 5.0 - 14.5);
    EXPECT_DOUBLE_EQ((*prep.GetWorkData(1))[29], 129.0 - 114.5);
  }
  // A last bin equal to a set's length is refused for all sets.
  {
    PPrepFourier prep;
    const int range[2] = {10, 20};
    prep.SetBkgRange(range);
    // Bin 20 exists in the first set but not in the second, whose last bin is 19. The first set
    // has to stay unchanged too, so the range must be checked against every set before anything is
    // subtracted.
    xeloFT_data a = Set(Ramp(30)), b = Set(Ramp(20));
    prep.AddData(a);
    prep.AddData(b);
    const ftest::Output o = ftest::Capture([&] { prep.DoBkgCorrection(); });
    EXPECT_EQ(o.err, "\nPPrepFourier::DoBkgCorrection() **ERROR** bkg-range out of data-range!\n");
    EXPECT_EQ(*prep.GetWorkData(0), Ramp(30));
  }
  // A reversed range (a fit description's) is swapped, not divided by a
  // negative count.
  {
    PPrepFourier prep;
    const int range[2] = {19, 10};
    prep.SetBkgRange(range);
    xeloFT_data a = Set(Ramp(30));
    prep.AddData(a);
    // Only the correction is captured, so the swap and its warning belong to this step and not to
    // SetBkgRange.
    const ftest::Output o = ftest::Capture([&] { prep.DoBkgCorrection(); });
    EXPECT_EQ(o.out, "info> background 0: 14.5\n");
    EXPECT_NE(o.err.find("start=19 > end=10, will swap them."), std::string::npos);
  }
  // Explicit values: one per set, or nothing is changed.
  for (const PDoubleVector& values : {PDoubleVector{1.0, 2.0}, PDoubleVector{1.0, 2.0, 3.0}}) {
    PPrepFourier prep(1, nullptr, values);
    xeloFT_data a = Set(Ramp(5)), b = Set(Ramp(5));
    prep.AddData(a);
    prep.AddData(b);
    const ftest::Output o = ftest::Capture([&] { prep.DoBkgCorrection(); });
    if (values.size() == 2) {
      EXPECT_EQ(o.err, "");
      // Set 1 takes the second value, 2.0, so its ramp starts at -2.
      EXPECT_EQ(*prep.GetWorkData(1), Ramp(5, -2.0));
    } else {
      EXPECT_EQ(o.err, "\nPPrepFourier::DoBkgCorrection() **ERROR** #bkg values != #histos. Will do nothing here.\n");
      EXPECT_EQ(*prep.GetWorkData(1), Ramp(5));
    }
  }
}

TEST(PPrepFourierSettings, RefusedRangesAndPackings)
{
  struct RangeCase {
    int range[2];
    std::string warning;
    int stored[2];
  };
  // Each bound is judged on its own: a refused one is stored as -1 while a valid partner is kept,
  // as in {-2, 5} becoming {-1, 5}. The pair {-1, -1} means no range and passes without a warning.
  const RangeCase cases[] = {
      {{-1, -1}, "", {-1, -1}},
      {{-2, 5}, "start bkg range < 0 (given: -2), will ignore it.", {-1, 5}},
      {{3, -4}, "end bkg range < 0 (given: -4), will ignore it.", {3, -1}},
      {{-2, -3}, "start/end bkg range < 0 (given: -2/-3), will ignore it.", {-1, -1}},
  };
  for (const auto& c : cases) {
    PPrepFourier prep;
    const ftest::Output o = ftest::Capture([&] { prep.SetBkgRange(c.range); });
    EXPECT_EQ(o.err, c.warning.empty() ? "" : "\n>> PPrepFourier::SetBkgRange: **WARNING** " + c.warning + "\n");
    EXPECT_EQ(prep.GetBkgRange()[0], c.stored[0]);
    EXPECT_EQ(prep.GetBkgRange()[1], c.stored[1]);
  }

  // The object is built inside the capture because the constructor itself reports the refused
  // packing; the value stays at 1.
  const ftest::Output o = ftest::Capture([] {
    PPrepFourier prep(0, nullptr, {});
    EXPECT_EQ(prep.GetPacking(), 1);
  });
  EXPECT_EQ(o.err, "\n>> PPrepFourier::SetPacking: **WARNING** found packing=0 < 0, will ignore it.\n");
}

TEST(PPrepFourierPacking, SumsCompleteGroups)
{
  PPrepFourier prep(3, nullptr, {});
  xeloFT_data a = Set(Ramp(10)), b = Set(Ramp(2));
  prep.AddData(a);
  prep.AddData(b);
  prep.DoPacking();
  // The groups are 0+1+2, 3+4+5 and 6+7+8; the left-over bin 9 is dropped, since a partial sum
  // would look like a dip. Two bins do not fill even one group of three, hence the empty second
  // copy.
  EXPECT_EQ(*prep.GetWorkData(0), (PDoubleVector{3.0, 12.0, 21.0}));
  EXPECT_TRUE(prep.GetWorkData(1)->empty());
}

TEST(PPrepFourierLifetime, FlattensADecayAndSkipsAZeroMean)
{
  // tau has to match the lifetime used by the correction, otherwise a slope remains and the
  // tolerance of 1e-12 below is missed.
  const double tau = 2.1969811, dt = 0.01;
  PDoubleVector decay(500), zero(50, 0.0);
  for (size_t c = 0; c < decay.size(); ++c)
    decay[c] = 1000.0 * std::exp(-static_cast<double>(c) * dt / tau);
  PPrepFourier prep;
  xeloFT_data a = Set(decay, 0, dt), b = Set(zero, 0, dt);
  prep.AddData(a);
  prep.AddData(b);
  // Undoing the decay leaves 1000 in every bin, which equals mean times fudge for a fudge of 1.0,
  // so the corrected signal is 0 throughout.
  const ftest::Output o = ftest::Capture([&] { prep.DoLifeTimeCorrection(1.0); });
  for (double x : *prep.GetWorkData(0))
    EXPECT_NEAR(x, 0.0, 1e-12);
  EXPECT_EQ(*prep.GetWorkData(1), zero) << "no division by a zero mean";
  EXPECT_NE(o.err.find("data set 1: mean times fudge is 0"), std::string::npos) << o.err;
}

// Bin b of the histogram is centred on the time of the element it holds:
// bin 1 holds the t0 bin, and no bin stays empty at the end.
TEST(PPrepFourierHistograms, BinsCentredOnTheirData)
{
  struct Case {
    double window[2];
    int packing;
    int bins;
    double lower, upper;
    int firstElement; // element of the (packed) copy in bin 1
    std::string warning;
  };
  const double dt = 0.125;
  // The number of bins is the window length divided by the packed bin width, rounded down and
  // limited by the data: from 0.3 to 1.0 that is 0.7 / 0.125 = 5.6, so 5 bins. The first element
  // is the start time divided by the width, rounded down (0.3 / 0.125 = 2.4, so 2), and the lower
  // edge lies half a bin before it, at 0.25 - 0.0625 = 0.1875.
  const Case cases[] = {
      {{-1.0, -1.0}, 1, 20, -dt / 2, 19 * dt + dt / 2, 0, ""},
      {{0.25, 1.0}, 1, 6, 0.1875, 0.9375, 2, ""},
      {{0.3, 1.0}, 1, 5, 0.1875, 0.8125, 2, ""},
      {{0.25, 100.0}, 1, 18, 0.1875, 2.4375, 2, ""}, // never past the data
      {{-0.5, 1.0}, 1, 8, -dt / 2, 7 * dt + dt / 2, 0, "found start time < 0.0, will set it to 0.0"},
      {{-1.0, 5.0}, 1, 20, -dt / 2, 19 * dt + dt / 2, 0, ""}, // start -1: the whole range
      {{-1.0, -1.0}, 2, 10, -dt, 9 * 2 * dt + dt, 0, ""},
      {{2.0, 1.0}, 1, 0, 2.0 - dt / 2, 2.0 - dt / 2, 16, ""},
  };
  for (const Case& c : cases) {
    PPrepFourier prep(c.packing, nullptr, {});
    // 23 raw bins less the 3 before t0 leave 20 elements, the upper limit for the unpacked cases;
    // packing by 2 leaves 10.
    xeloFT_data a = Set(Ramp(23), 3, dt);
    a.timeWindow[0] = c.window[0];
    a.timeWindow[1] = c.window[1];
    prep.AddData(a);
    prep.DoPacking();
    std::unique_ptr<rootio::TH1F> h;
    // The time window is applied when the histogram is made, so the warning about a negative start
    // appears here and not during packing.
    const ftest::Output o = ftest::Capture([&] { h = prep.GetData(0); });
    const std::string label = std::to_string(c.window[0]) + " " + std::to_string(c.window[1]);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->GetName(), "histo 0");
    EXPECT_EQ(h->GetTitle(), "h1:run,B=10.0G,E=??;cryo;sample");
    if (c.bins == 0) {
      // A window that ends before it starts gives equal lower and upper edges. The remaining
      // checks are skipped because there is no element to compare.
      EXPECT_EQ(h->GetXaxis()->GetBinWidth(1), 0.0) << "no bins: nothing to transform";
      continue;
    }
    EXPECT_EQ(h->GetNbinsX(), c.bins) << label;
    EXPECT_NEAR(h->GetXaxis()->GetXmin(), c.lower, 1e-12) << label;
    EXPECT_NEAR(h->GetXaxis()->GetXmax(), c.upper, 1e-12) << label;
    const double width = dt * c.packing;
    EXPECT_NEAR(h->GetXaxis()->GetBinWidth(1), width, 1e-12) << label;
    const PDoubleVector& work = *prep.GetWorkData(0);
    for (int b = 1; b <= h->GetNbinsX(); ++b) {
      // Histogram bins count from 1 and elements from 0, hence the -1; in the window starting at
      // 0.25, bin 1 holds element 2.
      const size_t e = static_cast<size_t>(c.firstElement + b - 1);
      EXPECT_DOUBLE_EQ(h->GetBinContent(b), work[e]) << label << " bin " << b;
      EXPECT_NEAR(h->GetXaxis()->GetBinCenter(b), static_cast<double>(e) * width, 1e-12) << label;
    }
    EXPECT_EQ(o.err.find(c.warning) != std::string::npos, true) << o.err;
  }
}

} // namespace
