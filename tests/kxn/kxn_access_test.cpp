// Handing the data out: header and per-histogram getters, binned and
// background-corrected series, asymmetries and the printed summary.
#include "KxnFixtures.h"
#include "XeLO_td_KXN_bin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace kxnfix;

namespace
{

// Checks what the reader hands out after a file was read: single values, rebinned and
// background-corrected series, asymmetries with their errors, and the printed summary. Each test
// builds a small file whose counts make the expected sums easy to work out by hand, mostly through
// a helper that overwrites the counts and the t0 and good-bin slots of a generated file before
// reading it. The series come in two forms, a vector and a new array that the test deletes. A
// refused request gives an empty vector or a null pointer.
struct Slots {
  // Bin numbers within the histogram, stored as 16-bit values. Tests also use numbers outside the
  // histogram to provoke refusals.
  int t0, firstGood, lastGood;
};

// Reads a KXN-BIN file holding the given histograms and slots.
void Load(XeLO_td_KXN_bin& k, const std::string& name, const std::vector<std::vector<int>>& histos,
          const std::vector<Slots>& slots)
{
  // Needs at least one histogram, each with no fewer bins than the first, and at most 16 of them:
  // the slot fields are 2 bytes apart, so a 17th t0 at 458 + 32 = 490 would overwrite the first
  // good bin of histogram 0.
  const int n = static_cast<int>(histos.size());
  const int L = static_cast<int>(histos[0].size());
  Bytes b = KxnBin(n, L);
  for (int m = 0; m < n; ++m) {
    // The offset repeats the record rounding of KxnBin at its default record length. For L = 1000
    // a histogram takes one record of 4096 words, so histogram 1 starts at byte 1024 + 16384 =
    // 17408.
    for (int j = 0; j < L; ++j)
      b.I32(1024 + 4 * (static_cast<size_t>(m) * 4096 * ((L + 4095) / 4096) + j), histos[m][j]);
    b.I16(458 + 2 * m, slots[m].t0);
    b.I16(490 + 2 * m, slots[m].firstGood);
    b.I16(522 + 2 * m, slots[m].lastGood);
  }
  const std::string fn = WriteFile(ScratchDir(name) + "/h.bin", b);
  // A failing ASSERT leaves only this helper, not the test that called it.
  ASSERT_EQ(k.read(fn.c_str()), 0) << k.ReadStatus();
}

// The count equals the bin number, so a sum tells which bins went into it.
std::vector<int> Ramp(int L)
{
  std::vector<int> h(static_cast<size_t>(L));
  for (int j = 0; j < L; ++j)
    h[j] = j;
  return h;
}

// F and B: no counts before t0, 100 counts per bin from t0 on.
std::vector<std::vector<int>> Step(int L, int t0F, int t0B)
{
  std::vector<std::vector<int>> h(2, std::vector<int>(static_cast<size_t>(L), 0));
  for (int j = t0F; j < L; ++j)
    h[0][j] = 100;
  for (int j = t0B; j < L; ++j)
    h[1][j] = 100;
  return h;
}

} // namespace

TEST(KxnAccess, GettersOutsideTheirRange)
{
  // An object that has read nothing answers with neutral values: 0 for the extremes, 1 for the
  // binning and "?" as file name.
  XeLO_td_KXN_bin fresh;
  EXPECT_EQ(fresh.get_min_t0_int(), 0);
  EXPECT_EQ(fresh.get_max_t0_int(), 0);
  EXPECT_EQ(fresh.get_max_lastGood_int(), 0);
  EXPECT_EQ(fresh.get_min_lastGood_int(), 0);
  EXPECT_EQ(fresh.get_default_binning(), 1);
  EXPECT_EQ(fresh.Filename(), "?");
  EXPECT_EQ(fresh.ReadStatus(), "");
  EXPECT_FALSE(fresh.readingOK());
  EXPECT_TRUE(fresh.get_t0_vector().empty());

  XeLO_td_KXN_bin k;
  // The t0 slots are 50, 40, 70, 55 and the last good bins 400, 450, 300, 490. The overall minimum
  // of t0 is 40, from histogram 1, while the pair 0 and 2 has 50.
  Load(k, "range", std::vector<std::vector<int>>(4, Ramp(500)),
       {{50, 60, 400}, {40, 45, 450}, {70, 80, 300}, {55, 60, 490}});
  EXPECT_EQ(k.get_nameHisto(5), "");
  EXPECT_EQ(k.get_nameHisto(4), "");
  EXPECT_EQ(k.get_nameHisto(-1), "");
  EXPECT_EQ(k.get_nameHisto(3), "H3ab");
  // Numbers just below and just above the range and one far off; -1 marks the refusal, also for
  // the floating-point t0.
  for (int h : {-1, 4, 100}) {
    EXPECT_EQ(k.get_t0_int(h), -1);
    EXPECT_EQ(k.get_firstGood_int(h), -1);
    EXPECT_EQ(k.get_lastGood_int(h), -1);
    EXPECT_EQ(k.get_t0_double(h), -1.0);
    EXPECT_EQ(k.get_eventsHisto_long(h), -1);
  }
  EXPECT_EQ(k.get_max_t0_int(), 70);
  EXPECT_EQ(k.get_min_t0_int(), 40);
  EXPECT_EQ(k.get_max_lastGood_int(), 490);
  EXPECT_EQ(k.get_min_lastGood_int(), 300);
  EXPECT_EQ(k.get_max_2_t0_int(0, 2), 70);
  EXPECT_EQ(k.get_min_2_t0_int(0, 2), 50);
  EXPECT_EQ(k.get_max_2_lastGood_int(1, 2), 450);
  EXPECT_EQ(k.get_min_2_lastGood_int(1, 2), 300);
  // One histogram number out of range is enough for -1, whichever position it has.
  EXPECT_EQ(k.get_max_2_t0_int(0, 4), -1);
  EXPECT_EQ(k.get_min_2_t0_int(-1, 0), -1);
  EXPECT_EQ(k.get_max_2_lastGood_int(4, 0), -1);
  EXPECT_EQ(k.get_min_2_lastGood_int(0, 9), -1);
  EXPECT_EQ(XeLO_td_KXN_bin::tmax(3, -2), 3);
  EXPECT_EQ(XeLO_td_KXN_bin::tmin(3, -2), -2);

  EXPECT_EQ(k.get_histo_int(0, 499), 499);
  EXPECT_EQ(k.get_histo(0, 250), 250.0);
  // Single bins outside the histogram read as 0, which cannot be told from an empty bin; the array
  // getter answers with null instead.
  EXPECT_EQ(k.get_histo_int(0, 500), 0);
  EXPECT_EQ(k.get_histo_int(0, -1), 0);
  EXPECT_EQ(k.get_histo_int(4, 0), 0);
  EXPECT_EQ(k.get_histo_array_int(4), nullptr);
  EXPECT_EQ(k.get_histo_array_int(-1), nullptr);
}

TEST(KxnAccess, HandedOverHistogramsAreNotReadable)
{
  XeLO_td_KXN_bin k;
  // Handing histograms over succeeds, yet the count getters go on answering as if there were no
  // data. Only the consistency check sees the buffers.
  ASSERT_EQ(k.put_histo_array_int({Ramp(256)}, 0), 0);
  EXPECT_EQ(k.get_histo_int(0, 5), 0);
  EXPECT_EQ(k.get_histo_array_int(0), nullptr);
  EXPECT_EQ(k.get_histo_array(0, 1), nullptr);
  EXPECT_TRUE(k.get_histo_vector(0, 1).empty());
  EXPECT_TRUE(k.get_asymmetry_vector(0, 0, 1.0, 1, 0, 5, 0, 5).empty());
  EXPECT_TRUE(k.CheckDataConsistency(0)); // the buffers exist
}

TEST(KxnAccess, BinnedSeries)
{
  XeLO_td_KXN_bin k;
  std::vector<int> sparse(1000, 0);
  // A single count in bin 1, so that bin 0 shows the replacement of zeros and bin 1 shows that
  // other values stay as they are.
  sparse[1] = 1;
  Load(k, "series", {Ramp(1000), sparse}, {{20, 100, 200}, {0, 0, 999}});

  const std::vector<double> v = k.get_histo_vector(0, 3);
  // 1000 / 3 = 333 full groups; the incomplete group at the end is dropped.
  ASSERT_EQ(v.size(), 333u);
  EXPECT_EQ(v[0], 0 + 1 + 2);
  EXPECT_EQ(v[332], 996 + 997 + 998); // bin 999 is not used
  // The array form must agree with the vector value by value. It carries no length, so the caller
  // takes that from the vector or works it out.
  double* a = k.get_histo_array(0, 3);
  ASSERT_NE(a, nullptr);
  for (size_t i = 0; i < v.size(); ++i)
    ASSERT_EQ(a[i], v[i]);
  delete[] a;

  // An empty bin comes out as 0.1 instead of 0.
  const std::vector<double> no0 = k.get_histo_vector_no0(1, 1);
  ASSERT_EQ(no0.size(), 1000u);
  EXPECT_EQ(no0[0], 0.1);
  EXPECT_EQ(no0[1], 1.0);

  // The good range 100 to 200 is taken without its end: (200 - 100) / 10 = 10 values.
  const std::vector<double> good = k.get_histo_goodBins_vector(0, 10);
  ASSERT_EQ(good.size(), 10u);
  EXPECT_EQ(good[0], 1045.0); // 100 .. 109
  EXPECT_EQ(good[9], 1945.0); // 190 .. 199
  const std::vector<double> good1 = k.get_histo_goodBins_vector(0, 1);
  ASSERT_EQ(good1.size(), 100u); // the last good bin is not included
  EXPECT_EQ(good1.back(), 199.0);

  // The start is t0 plus the offset, 20 + 5 = bin 25. The 975 bins left make 487 pairs, and bin
  // 999 is dropped.
  const std::vector<double> t0 = k.get_histo_fromt0_vector(0, 2, 5);
  ASSERT_EQ(t0.size(), (1000u - 25u) / 2u);
  EXPECT_EQ(t0[0], 25.0 + 26.0);
  double* t0a = k.get_histo_fromt0_array(0, 2, 5);
  ASSERT_NE(t0a, nullptr);
  EXPECT_EQ(t0a[t0.size() - 1], t0.back());
  delete[] t0a;

  // refusals
  EXPECT_TRUE(k.get_histo_vector(0, 0).empty());
  EXPECT_EQ(k.get_histo_array(0, 0), nullptr);
  EXPECT_EQ(k.get_histo_array(2, 1), nullptr);
  EXPECT_TRUE(k.get_histo_vector_no0(2, 1).empty());
  // 20 - 21 = -1 is the first start that lies outside, so it fixes the boundary of the check.
  EXPECT_EQ(k.get_histo_fromt0_array(0, 1, -21), nullptr); // start below bin 0
  EXPECT_TRUE(k.get_histo_fromt0_vector(0, 1, -21).empty());
  // a start past the end gives a series without values
  EXPECT_TRUE(k.get_histo_fromt0_vector(0, 1, 2000).empty());
  // Here the array is not null although it holds no values: null is kept for refusals. It still
  // has to be deleted.
  double* none = k.get_histo_fromt0_array(0, 1, 2000);
  EXPECT_NE(none, nullptr);
  delete[] none;
}

TEST(KxnAccess, GoodBinsOutsideTheHistogramAreRefused)
{
  XeLO_td_KXN_bin k;
  // Histogram 0 starts its good range at -10, histogram 1 ends it at 400 with only 300 bins.
  // Histogram 2 ends at 300, which is allowed because the end is not included: 300 - 250 = 50
  // values.
  Load(k, "goodrange", {Ramp(300), Ramp(300), Ramp(300)}, {{0, -10, 100}, {0, 100, 400}, {0, 250, 300}});
  EXPECT_EQ(k.get_histo_goodBins_array(0, 1), nullptr);
  EXPECT_EQ(k.get_histo_goodBins_array(1, 1), nullptr);
  const std::vector<double> v = k.get_histo_goodBins_vector(2, 1); // up to the last bin
  ASSERT_EQ(v.size(), 50u);
  EXPECT_EQ(v.back(), 299.0);
  // The background range 0 to 9 is fine, so the refusal comes from the good bins of histogram 1.
  EXPECT_EQ(k.get_histo_goodBins_minus_bckgrd_array(1, 0, 9, 1), nullptr);
}

TEST(KxnAccess, BackgroundCorrectedSeries)
{
  XeLO_td_KXN_bin k;
  // 7 counts everywhere except 5 in bins 10 to 19: with that range as background each bin keeps 2
  // counts.
  std::vector<int> h(400, 7);
  for (int j = 10; j < 20; ++j)
    h[j] = 5;
  Load(k, "bckgrd", {h}, {{30, 40, 80}});

  const std::vector<double> v = k.get_histo_fromt0_minus_bckgrd_vector(0, 10, 19, 4, 0);
  ASSERT_EQ(v.size(), (400u - 30u) / 4u);
  EXPECT_EQ(v[0], 28.0 - 20.0); // 4 bins of 7 minus 4 x 5
  double* a = k.get_histo_fromt0_minus_bckgrd_array(0, 10, 19, 4, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a[v.size() - 1], 8.0);
  delete[] a;

  // Good bins 40 to 79 in groups of 4 give 10 values, each 4 * (7 - 5) = 8.
  const std::vector<double> g = k.get_histo_goodBins_minus_bckgrd_vector(0, 10, 19, 4);
  ASSERT_EQ(g.size(), 10u);
  EXPECT_EQ(g[0], 8.0);
  double* ga = k.get_histo_goodBins_minus_bckgrd_array(0, 10, 19, 4);
  ASSERT_NE(ga, nullptr);
  delete[] ga;

  // a background range with 5 and 7: mean 6
  EXPECT_EQ(k.get_histo_fromt0_minus_bckgrd_vector(0, 18, 21, 1, 0)[0], 1.0);

  // A lower end below bin 0, an upper end one past the last bin 399, a reversed range and a
  // binning of 0.
  struct {
    int lower, upper, binning;
  } refused[] = {{-1, 5, 1}, {10, 400, 1}, {20, 10, 1}, {10, 19, 0}};
  for (const auto& r : refused) {
    SCOPED_TRACE(std::to_string(r.lower) + ".." + std::to_string(r.upper));
    EXPECT_TRUE(k.get_histo_fromt0_minus_bckgrd_vector(0, r.lower, r.upper, r.binning, 0).empty());
    EXPECT_EQ(k.get_histo_fromt0_minus_bckgrd_array(0, r.lower, r.upper, r.binning, 0), nullptr);
    EXPECT_TRUE(k.get_histo_goodBins_minus_bckgrd_vector(0, r.lower, r.upper, r.binning).empty());
    EXPECT_EQ(k.get_histo_goodBins_minus_bckgrd_array(0, r.lower, r.upper, r.binning), nullptr);
  }
  // t0 is 30, so the offset -31 puts the start at bin -1.
  EXPECT_EQ(k.get_histo_fromt0_minus_bckgrd_array(0, 10, 19, 1, -31), nullptr);
}

TEST(KxnAccess, AsymmetryAndItsError)
{
  XeLO_td_KXN_bin k;
  // Counts begin exactly at the t0 slots, and the background range 0 to 99 used below is empty in
  // both histograms, so nothing is subtracted.
  Load(k, "asym", Step(1000, 100, 120), {{100, 110, 900}, {120, 125, 950}});

  // Both series start 20 bins after their own t0. F has 1000 - 100 - 20 = 880 bins left, B only
  // 860, and the shorter one sets the length.
  const std::vector<double> a = k.get_asymmetry_vector(0, 1, 1.0, 1, 0, 99, 0, 99, 20, 0.0);
  ASSERT_EQ(a.size(), (1000u - 120u - 20u));
  for (double x : a)
    ASSERT_EQ(x, 0.0);
  const std::vector<double> e = k.get_error_asymmetry_vector(0, 1, 1.0, 1, 0, 99, 0, 99, 20);
  ASSERT_EQ(e.size(), a.size());
  // Error of (F - B) / (F + B) for Poisson counts, 2 * sqrt(F * B * (F + B)) / (F + B)^2, with 100
  // counts in F and in B.
  const double expected = 2.0 * std::sqrt(100.0 * 100.0 * 200.0) / (200.0 * 200.0);
  EXPECT_NEAR(expected, 0.0707107, 1e-7);
  for (double x : e)
    ASSERT_DOUBLE_EQ(x, expected);

  // Pairs of bins halve the 860 values to 430. The last argument is added to each asymmetry, so 0
  // becomes 0.25.
  const std::vector<double> y = k.get_asymmetry_vector(0, 1, 1.0, 2, 0, 99, 0, 99, 20, 0.25);
  ASSERT_EQ(y.size(), 430u);
  EXPECT_DOUBLE_EQ(y[0], 0.25);
  double* ya = k.get_asymmetry_array(0, 1, 1.0, 2, 0, 99, 0, 99, 20, 0.25);
  ASSERT_NE(ya, nullptr);
  EXPECT_DOUBLE_EQ(ya[429], 0.25);
  delete[] ya;
  double* ea = k.get_error_asymmetry_array(0, 1, 1.0, 1, 0, 99, 0, 99, 20);
  ASSERT_NE(ea, nullptr);
  EXPECT_DOUBLE_EQ(ea[0], expected);
  delete[] ea;

  // alpha weights B: (100 - 2 * 100) / (100 + 2 * 100)
  EXPECT_DOUBLE_EQ(k.get_asymmetry_vector(0, 1, 2.0, 1, 0, 99, 0, 99, 20, 0.0)[0], -1.0 / 3.0);
  // t0 slots before the counts: f_k = 0 gives error 1, and a zero denominator
  // the floating-point result
  XeLO_td_KXN_bin early;
  // Each t0 lies 50 bins before its step, so both series start with 50 empty values and have
  // counts from index 50 on. B sets the length with 1000 - 70 = 930.
  Load(early, "asymzero", Step(1000, 100, 120), {{50, 60, 900}, {70, 75, 950}});
  const std::vector<double> ez = early.get_error_asymmetry_vector(0, 1, 1.0, 1, 0, 49, 0, 49, 0);
  const std::vector<double> az = early.get_asymmetry_vector(0, 1, 1.0, 1, 0, 49, 0, 49, 0, 0.0);
  ASSERT_EQ(ez.size(), 930u);
  ASSERT_EQ(az.size(), 930u);
  EXPECT_EQ(ez[0], 1.0);
  // 0 / 0 is passed on as NaN, so callers have to expect it where both series are empty.
  EXPECT_TRUE(std::isnan(az[0]));
  EXPECT_EQ(ez[49], 1.0); // both series are empty up to index 49
  EXPECT_DOUBLE_EQ(ez[50], expected);
  EXPECT_DOUBLE_EQ(az[50], 0.0);

  // refusals
  EXPECT_TRUE(k.get_asymmetry_vector(0, 2, 1.0, 1, 0, 99, 0, 99, 0, 0.0).empty());
  EXPECT_TRUE(k.get_asymmetry_vector(-1, 1, 1.0, 1, 0, 99, 0, 99, 0, 0.0).empty());
  EXPECT_TRUE(k.get_asymmetry_vector(0, 1, 1.0, 0, 0, 99, 0, 99, 0, 0.0).empty());
  // The upper end 1000 of the background of B is one past the last bin.
  EXPECT_TRUE(k.get_asymmetry_vector(0, 1, 1.0, 1, 0, 99, 50, 1000, 0, 0.0).empty());
  EXPECT_TRUE(k.get_error_asymmetry_vector(0, 1, 1.0, 1, 99, 0, 0, 99, 0).empty());
  // 100 - 101 = -1 puts the start of F outside; B alone would still start at bin 19.
  EXPECT_EQ(k.get_asymmetry_array(0, 1, 1.0, 1, 0, 99, 0, 99, -101, 0.0), nullptr);
  EXPECT_EQ(k.get_error_asymmetry_array(0, 1, 1.0, 1, -5, 99, 0, 99, 0), nullptr);
}

TEST(KxnAccess, AsymmetryOverTheGoodBins)
{
  XeLO_td_KXN_bin k;
  std::vector<std::vector<int>> h = Step(1000, 100, 120);
  for (int j = 100; j < 1000; ++j)
    h[0][j] = 300; // F: 300, B: 100 from t0 on
  Load(k, "asymgood", h, {{100, 110, 500}, {120, 125, 520}});
  // c = max(110 - 100, 125 - 120) = 10; count = (min(390, 395) + 1) / 1 = 391
  const std::vector<double> a = k.get_asymmetry_goodBins_vector(0, 1, 1.0, 1, 0, 99, 0, 99);
  ASSERT_EQ(a.size(), 391u);
  // f index 10 is bin 110 of F (300), g index 10 is bin 130 of B (100)
  EXPECT_DOUBLE_EQ(a[0], 0.5);
  EXPECT_DOUBLE_EQ(a[390], 0.5);
  // 2 * sqrt(300 * 100 * 400) / 400^2 is about 0.0433.
  const std::vector<double> e = k.get_error_asymmetry_goodBins_vector(0, 1, 1.0, 1, 0, 99, 0, 99);
  ASSERT_EQ(e.size(), 391u);
  EXPECT_DOUBLE_EQ(e[0], 2.0 * std::sqrt(300.0 * 100.0 * 400.0) / (400.0 * 400.0));
  double* aa = k.get_asymmetry_goodBins_array(0, 1, 1.0, 2, 0, 99, 0, 99);
  ASSERT_NE(aa, nullptr);
  delete[] aa;
  double* ea = k.get_error_asymmetry_goodBins_array(0, 1, 1.0, 2, 0, 99, 0, 99);
  ASSERT_NE(ea, nullptr);
  delete[] ea;
  // 391 / 2 = 195, the odd bin at the end is dropped.
  EXPECT_EQ(k.get_asymmetry_goodBins_vector(0, 1, 1.0, 2, 0, 99, 0, 99).size(), 195u);

  // never more values than f and g hold from index c on
  XeLO_td_KXN_bin wide;
  // The good bins alone would give min(999 - 110, 999 - 125) + 1 = 875 values, but B has only 880
  // bins from its t0 on and the series starts at index 10, so 870 remain.
  Load(wide, "asymwide", Step(1000, 100, 120), {{100, 110, 999}, {120, 125, 999}});
  const std::vector<double> w = wide.get_asymmetry_goodBins_vector(0, 1, 1.0, 1, 0, 99, 0, 99);
  EXPECT_EQ(w.size(), 880u - 10u);

  // a first good bin before t0 would index before the series: refused
  XeLO_td_KXN_bin early;
  // Both first good bins lie 10 before t0, so the common start index would be max(-10, -10) = -10.
  Load(early, "asymearly", Step(1000, 100, 120), {{100, 90, 500}, {120, 110, 520}});
  EXPECT_TRUE(early.get_asymmetry_goodBins_vector(0, 1, 1.0, 1, 0, 80, 0, 80).empty());
  EXPECT_EQ(early.get_error_asymmetry_goodBins_array(0, 1, 1.0, 1, 0, 80, 0, 80), nullptr);
}

TEST(KxnAccess, ShowPrintsTheSummary)
{
  XeLO_td_KXN_bin k;
  testing::internal::CaptureStdout();
  k.Show();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Filename is ?\n\n");

  const std::string dir = ScratchDir("show");
  Bytes b = KxnBin(1, 10);
  // 2^-10 is exact as a float. Printed with six significant digits it becomes 0.000976562, as
  // expected below.
  b.F32(1012, 0.0009765625f);
  const std::string fn = WriteFile(dir + "/show.bin", b);
  ASSERT_EQ(k.read(fn.c_str()), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(k.Show(), 0);
  std::string expected = "Filename is " + fn + "\n" +
                         "Format Identifier is 1N\n"
                         "Run number is  2047\n"
                         "Sample is      Sample-one\n"
                         "Temperature is 5.0K\n"
                         "Field is       100G\n"
                         "Orientation is c//mu\n"
                         "Comment is     a comment of the test file\n"
                         "Start Date is  01-JAN-25\n"
                         "Start Time is  10:11:12\n"
                         "End Date is    02-JAN-25\n"
                         "End Time is    13:14:15\n"
                         "Bin width is   0.000976562 [usec]\n"
                         "Number of histograms is 1\n"
                         "Histogram length is     10\n"
                         "Default binning is      1\n"
                         "Total number of events is 123456\n"
                         "Histogram 0 Name is >H0ab<  Events per histogram is 100\n"
                         "      real t0 is              10.5\n"
                         "      t0 is                   10\n"
                         "      first good bin is       20\n"
                         "      last good bin is        30\n"
                         "Number of scalers is 18\n";
  // Names count from 1 while the loop counts from 0: s = 5 is "s6" with 1006, s = 6 is "S7" with
  // 7007.
  for (int s = 0; s < 18; ++s)
    expected += "Scaler " + std::to_string(s) + " Name is >" + (s < 6 ? "s" : "S") + std::to_string(s + 1) +
                "<   Value is " + std::to_string(s < 6 ? 1001 + s : 7001 + s) + "\n";
  expected += "Number of temperatures is 4\n"
              "Temperature 0 is 5   Deviation is 0.25\n"
              "Temperature 1 is 6   Deviation is 0.5\n"
              "Temperature 2 is 7   Deviation is 0.75\n"
              "Temperature 3 is 8   Deviation is 1\n";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);

  // a failed read prints its status after the file name
  b.I16(30, 0);
  // The same object and path are used again, so any line left over from the successful read would
  // show up in the output.
  WriteFile(fn, b);
  ASSERT_EQ(k.read(fn.c_str()), 5);
  testing::internal::CaptureStdout();
  k.Show();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Filename is " + fn + "\nERROR Less than 1 histogram in " + fn + "\n");
}

TEST(KxnAccess, DefaultBinningOfZeroIsHandedOutAsOne)
{
  Rqv r(kT4);
  r.Histo(0, "F", 0, 99, 9, 14, 90);
  r.selection = "0";
  const std::string fn = WriteFile(ScratchDir("binning0") + "/t4.rqv", r.Build());
  XeLO_td_KXN_bin k;
  ASSERT_EQ(k.read(fn.c_str()), 0);
  // The getter turns the stored 0 into 1, a value that the series getters accept, while Show
  // prints what the file gave.
  EXPECT_EQ(k.get_default_binning(), 1);
  testing::internal::CaptureStdout();
  k.Show();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Default binning is      0\n"), std::string::npos);
  EXPECT_NE(out.find("Format Identifier is T4\n"), std::string::npos);
}
