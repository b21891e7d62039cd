// Single-histogram run model: prepared data, chi-square, likelihoods and
// theory against an independent computation, and the fall-backs, refusals
// and fit-range commands of the preparation.
#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "PRunSingleHisto.h"
#include "PThreadPolicy.h"
#include "RunModelTestUtil.h"

using namespace rmtest;

namespace
{

constexpr double kResNs = 1.25;
// Bin width in microseconds, the unit of the fit ranges and model times; kResNs is the same width
// in nanoseconds, the unit of the N0 and background scaling. The 6000 bins span 7.5 microseconds.
constexpr double kRes = kResNs / 1000.0;
constexpr size_t kBins = 6000;

// Where the background comes from: a fit parameter, a fixed number, the mean over a bin range, or
// that mean with the range cut to whole periods, which the KXN entry in the RUN line brings about.
enum class Bkg { kFit, kFix, kRange, kRangeKxn };

struct Case {
  const char* name;
  int packing;
  bool group;  // histograms 1 and 2 (t0 200 and 203) instead of 1 alone
  bool addRun; // an ADDRUN with t0s 198 and 201
  Bkg bkg;
  bool scale; // SCALE_N0_BKG (default true)
};

// In the order of the FITPARAMETER block. SingleYfl inserts only the first two values and repeats
// the other four as text, so a change to those has to be made in both places.
const double kPar[] = {400.0, 4.0, 0.2, 0.3, 15.0, 2.0};

std::string SingleYfl(const Case& c)
{
  std::ostringstream s;
  s << "synthetic single histogram\n"
       "FITPARAMETER\n"
       "        1 N0      "
    << kPar[0]
    << "  1     none\n"
       "        2 bkg     "
    << kPar[1]
    << "  0.1   none\n"
       "        3 asym    0.2    0.01  none\n"
       "        4 rate    0.3    0.01  none\n"
       "        5 phase   15     1     none\n"
       "        6 freq    2.0    0.01  none\n"
       "\nTHEORY\nasymmetry 3\nsimplExpo 4\nTFieldCos 5 6\n"
       "\nRUN run1 MUE4 "
    << (c.bkg == Bkg::kRangeKxn ? "KXN" : "PSI") << " mdu\n";
  // ADDRUN has to follow the RUN line directly, ahead of the block's other entries. Its t0s come
  // later on an addt0 line, one per grouped histogram.
  if (c.addRun)
    s << "ADDRUN run2 MUE4 PSI mdu\n";
  s << "fittype 0\nnorm 1\n";
  switch (c.bkg) {
  case Bkg::kFit:
    s << "backgr.fit 2\n";
    break;
  case Bkg::kFix:
    s << "backgr.fix 4.5\n";
    break;
  case Bkg::kRange:
  case Bkg::kRangeKxn:
    s << "background 20 150\n";
    break;
  }
  s << (c.group ? "forward 1 2\nt0 200.0 203.0\n" : "forward 1\nt0 200.0\n");
  if (c.addRun)
    s << (c.group ? "addt0 198.0 201.0\n" : "addt0 198.0\n");
  s << "data 210 5800\nfit 0.01 7.0\npacking " << c.packing << "\n\nCOMMANDS\n";
  if (!c.scale)
    s << "SCALE_N0_BKG FALSE\n";
  s << "MIGRAD\n";
  return s.str();
}

// The histograms of run1 and run2. Entry j of add is summed onto entry j of main.
struct Raw {
  std::vector<Histo> main, add;
};

// The second histogram has phase 195, that is 15 + 180, so it oscillates against the first. The
// four t0s all differ, which makes a missed alignment show up in the sums, and each histogram gets
// its own seed.
Raw MakeRaw(unsigned int seed)
{
  Raw r;
  r.main.push_back({1, 200.0, PositronHisto(kBins, 200.0, kRes, 500.0, 5.0, 0.2, 0.3, 15.0, 2.0, seed)});
  r.main.push_back({2, 203.0, PositronHisto(kBins, 203.0, kRes, 450.0, 4.0, 0.2, 0.3, 195.0, 2.0, seed + 1)});
  r.add.push_back({1, 198.0, PositronHisto(kBins, 198.0, kRes, 300.0, 3.0, 0.2, 0.3, 15.0, 2.0, seed + 2)});
  r.add.push_back({2, 201.0, PositronHisto(kBins, 201.0, kRes, 280.0, 3.0, 0.2, 0.3, 195.0, 2.0, seed + 3)});
  return r;
}

// Independent grouping: added runs aligned on each histogram's t0, then the
// histograms aligned on the first one's t0.
PDoubleVector RefGroup(const Raw& r, const Case& c)
{
  const size_t nh = c.group ? 2 : 1;
  std::vector<PDoubleVector> work;
  for (size_t j = 0; j < nh; ++j) {
    PDoubleVector w = r.main[j].counts;
    if (c.addRun) {
      // The shift is 198 - 200 = -2, so bin 200 of the main run receives bin 198 of the added one.
      // Bins whose partner falls outside the histogram, here 0 and 1, keep their own counts.
      const long shift = static_cast<long>(r.add[j].t0) - static_cast<long>(r.main[j].t0);
      for (long m = 0; m < static_cast<long>(w.size()); ++m)
        if (m + shift >= 0 && m + shift < static_cast<long>(kBins))
          w[static_cast<size_t>(m)] += r.add[j].counts[static_cast<size_t>(m + shift)];
    }
    work.push_back(w);
  }
  PDoubleVector g = work[0];
  for (size_t j = 1; j < nh; ++j) {
    // Here the shift is 203 - 200 = 3, so bin 200 receives bin 203 of the second histogram and the
    // last three bins get nothing added. Added runs are already in work[j], aligned to that
    // histogram's own t0, so this step has to come second.
    const long shift = static_cast<long>(r.main[j].t0) - static_cast<long>(r.main[0].t0);
    for (long k = 0; k < static_cast<long>(g.size()); ++k)
      if (k + shift >= 0 && k + shift < static_cast<long>(kBins))
        g[static_cast<size_t>(k)] += work[j][static_cast<size_t>(k + shift)];
  }
  return g;
}

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the raw bytes of the struct. It has to stay in the namespace of Case.
void PrintTo(const Case& c, std::ostream* os)
{
  *os << c.name;
}

class SingleHistoCases : public testing::TestWithParam<Case>
{
};

TEST_P(SingleHistoCases, DataChisqLikelihoodsAndTheoryAgreeWithIndependentComputation)
{
  // Data are checked first, then the background, the fit bins, the sums and the theory, because
  // each stage of the reference reuses what the earlier ones established: the sums read the values
  // and errors straight from the prepared data.
  const Case c = GetParam();
  PStartupOptions opt; // no N0 estimate: the parameters stay as written
  YflFile yfl(SingleYfl(c), &opt);
  ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
  const Raw r = MakeRaw(17);
  TestDataHandler dh;
  dh.Add(MakeRun("run1", kResNs, r.main));
  dh.Add(MakeRun("run2", kResNs, r.add));

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  PRunSingleHisto run(yfl.get(), &dh, 0, kFit, false);
  testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(run.IsValid()) << err;

  // Prepared data.
  const PDoubleVector g = RefGroup(r, c);
  EXPECT_EQ(run.GetForward(), g);
  const int p = c.packing;
  // With scaling on, a packed value is counts per nanosecond: packing 4 divides the sum of four
  // bins by 5. Without it the plain sum is kept.
  const double norm = c.scale ? kResNs * p : 1.0;
  const PDoubleVector sums = RefPack(g, 210, 5800, p, p > 1);
  const PRunData& d = *run.GetData();
  ASSERT_EQ(d.GetValue()->size(), sums.size());
  for (size_t i = 0; i < sums.size(); ++i) {
    const double v = sums[i] / norm;
    ASSERT_DOUBLE_EQ((*d.GetValue())[i], v) << i;
    // The error is the root of the scaled value, not the scaled root of the counts; the factor
    // applied to the sums further down makes up for this. An empty bin gets 1 / norm, as an error
    // of 0 would make the chi-square divide by zero.
    ASSERT_DOUBLE_EQ((*d.GetError())[i], v == 0.0 ? 1.0 / norm : std::sqrt(v)) << i;
  }
  // Time of the centre of the first packed bin, counted from t0. For packing 4 it covers bins 210
  // to 213 with centre 211.5, which is 11.5 bins or 0.014375 microseconds after t0.
  const double T = kRes * (210 - 0.5 + p / 2.0 - 200.0);
  EXPECT_DOUBLE_EQ(d.GetDataTimeStart(), T);
  EXPECT_DOUBLE_EQ(d.GetDataTimeStep(), kRes * p);

  // Background of the model.
  double B = 0.0;
  switch (c.bkg) {
  case Bkg::kFit:
    B = kPar[1];
    break;
  case Bkg::kFix:
    B = 4.5;
    break;
  case Bkg::kRange:
  case Bkg::kRangeKxn: {
    int end = 150;
    if (c.bkg == Bkg::kRangeKxn) {
      // With packing 8 a packed bin is 0.01 wide, so the 130 bins give 1.3 / 0.01975 = 65.8, cut
      // to 65 periods. These convert back to 128 bins and the range ends at 148. If not even one
      // period fitted, the end would fall on the start and the full range would be used.
      const double period = 0.01975;
      const int periods = static_cast<int>(kRes * p * (150 - 20) / period);
      end = 20 + static_cast<int>(period * periods / (kRes * p));
      if (end == 20)
        end = 150;
    }
    double s = 0.0;
    for (int i = 20; i <= end; ++i)
      s += g[static_cast<size_t>(i)];
    // Both ends of the range count, hence the + 1. This mean per raw bin is then brought to the
    // unit of the data: per nanosecond with scaling, per packed bin without.
    B = s / (end - 20 + 1);
    B = c.scale ? B / kResNs : B * p;
    EXPECT_DOUBLE_EQ(run.GetBackground(), B);
    // The model also stores its estimate in the RUN block, where later readers of the handler find
    // it.
    EXPECT_DOUBLE_EQ(yfl.Run().GetBkgEstimated(0), B);
    break;
  }
  }

  // Fit bins of the fit range 0.01 .. 7.0.
  const int n = static_cast<int>(sums.size());
  // Bins count when their centre lies in the range, and e0 is one past the last. For packing 1 the
  // first centre, 0.0125, is already beyond 0.01, so the quotient is negative and has to be raised
  // to 0; the end is held to the data size in the same way.
  int s0 = static_cast<int>(std::ceil((0.01 - T) / (kRes * p)));
  int e0 = static_cast<int>(std::floor((7.0 - T) / (kRes * p))) + 1;
  s0 = std::max(s0, 0);
  e0 = std::min(e0, n);
  EXPECT_EQ(run.GetStartTimeBin(), s0);
  EXPECT_EQ(run.GetEndTimeBin(), e0);
  EXPECT_EQ(run.GetNoOfFitBins(), static_cast<unsigned int>(e0 - s0));

  // The sums for a parameter vector away from the written one.
  const PDoubleVector par = {410.0, 3.5, 0.21, 0.28, 14.0, 2.01};
  const double N0 = par[0];
  // Only a fitted background follows the parameter vector. A fixed or estimated one stays at B,
  // whatever par[1] holds.
  const double Bm = c.bkg == Bkg::kFit ? par[1] : B;
  auto theta = [&](double t) { return Bm + N0 * std::exp(-t / kTau) * (1.0 + TF(t, par[2], par[3], par[4], par[5])); };
  double chisq = 0.0, chisqExp = 0.0, ml = 0.0, mlExp = 0.0;
  for (int i = s0; i < e0; ++i) {
    const double t = T + i * kRes * p;
    const double th = theta(t), v = (*d.GetValue())[static_cast<size_t>(i)],
                 e = (*d.GetError())[static_cast<size_t>(i)];
    chisq += (v - th) * (v - th) / (e * e);
    chisqExp += (v - th) * (v - th) / th;
    // A zero value would put log(0) into the sum. Since v * log(v) goes to 0 with v, such a point
    // keeps only th - v here and adds nothing to the expected form, which has just the logarithm.
    ml += v > 1e-9 ? (th - v) + v * std::log(v / th) : th - v;
    mlExp += v > 1e-9 ? v * std::log(v / th) : 0.0;
  }
  // This factor turns the sums back into those of plain counts. With S = v * scale counts in a
  // filled bin, (v - th)^2 / v * scale equals (S - th * scale)^2 / S, so the chi-square does not
  // depend on the chosen unit.
  const double scale = c.scale ? kResNs * p : 1.0;
  ExpectRel(run.CalcChiSquare(par), chisq * scale);
  ExpectRel(run.CalcChiSquareExpected(par), chisqExp * scale);
  ExpectRel(run.CalcMaxLikelihood(par), 2.0 * ml * scale);
  ExpectRel(run.CalcMaxLikelihoodExpected(par), 2.0 * mlExp * scale);

  // Theory for the written parameters, appended on every call.
  run.CalcTheory();
  const PDoubleVector par0(std::begin(kPar), std::end(kPar));
  const double B0 = c.bkg == Bkg::kFit ? kPar[1] : B;
  ASSERT_EQ(d.GetTheory()->size(), sums.size());
  // Every 97th point is enough, as the sums above already test the same formula bin by bin within
  // the fit range.
  for (size_t i = 0; i < sums.size(); i += 97) {
    const double t = T + static_cast<double>(i) * kRes * p;
    ExpectRel((*d.GetTheory())[i], B0 + kPar[0] * std::exp(-t / kTau) * (1.0 + TF(t, 0.2, 0.3, 15.0, 2.0)));
  }
  // CalcTheory appends without clearing, so a caller that wants a fresh theory cannot simply call
  // it again.
  run.CalcTheory();
  EXPECT_EQ(d.GetTheory()->size(), 2 * sums.size());
  run.CleanUp();
}

// The last argument turns the case names into test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SingleHistoCases,
                         testing::Values(Case{"pack1_fitbkg", 1, false, false, Bkg::kFit, true},
                                         Case{"pack5_fitbkg_noscale", 5, false, false, Bkg::kFit, false},
                                         Case{"pack1_fixbkg", 1, false, false, Bkg::kFix, true},
                                         Case{"pack4_rangebkg", 4, false, false, Bkg::kRange, true},
                                         Case{"pack8_kxnbkg_noscale", 8, false, false, Bkg::kRangeKxn, false},
                                         Case{"group_pack3", 3, true, false, Bkg::kFit, true},
                                         Case{"addrun_pack1", 1, false, true, Bkg::kRange, true},
                                         Case{"group_addrun_pack10", 10, true, true, Bkg::kFix, false}),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

//-----------------------------------------------------------------------------

// A plain fit description around a RUN block's own lines.
std::string Yfl(const std::string& runLines, const std::string& extra = "", const std::string& commands = "MIGRAD\n",
                const std::string& functions = "")
{
  // FUNCTIONS and extra, used for a GLOBAL block, go between THEORY and RUN, while runLines
  // continues the RUN block after fittype. All of these strings must bring their own final
  // newline.
  std::string s = "t\nFITPARAMETER\n"
                  "        1 N0      400    1     none\n"
                  "        2 bkg     4      0.1   none\n"
                  "        3 asym    0.2    0.01  none\n"
                  "        4 rate    0.3    0.01  none\n"
                  "        5 phase   15     1     none\n"
                  "        6 freq    2.0    0.01  none\n"
                  "\nTHEORY\nasymmetry 3\nsimplExpo 4\nTFieldCos 5 6\n";
  if (!functions.empty())
    s += "\nFUNCTIONS\n" + functions;
  s += extra;
  s += "\nRUN run1 MUE4 PSI mdu\nfittype 0\n" + runLines + "\nCOMMANDS\n" + commands;
  return s;
}

// A model with the output captured while it was built. It is held by pointer so that Build can
// return it and a test can look at a refused one.
struct Built {
  std::unique_ptr<PRunSingleHisto> run;
  std::string out, err;
};

Built Build(YflFile& yfl, TestDataHandler& dh, EPXeloHandleTag tag = kFit)
{
  Built b;
  b.run = BuildModel<PRunSingleHisto>(yfl, dh, tag, &b.err, &b.out);
  return b;
}

// The counts are always generated around bins 200 and 210; t0File and t0Est change only the t0
// values stored beside them. This lets a test remove the file t0 without moving the data. The
// handler is returned so that the call fits inside Build.
TestDataHandler& OneRun(TestDataHandler& dh, double t0File = 200.0, double t0Est = 201.0, double resNs = kResNs)
{
  Histo h{1, t0File, PositronHisto(kBins, 200.0, kRes, 500.0, 5.0, 0.2, 0.3, 15.0, 2.0, 3), t0Est};
  Histo h2{2, t0File + 10, PositronHisto(kBins, 210.0, kRes, 500.0, 5.0, 0.2, 0.3, 15.0, 2.0, 4), t0Est + 10};
  dh.Add(MakeRun("run1", resNs, {h, h2}));
  return dh;
}

// The search runs separately for each histogram. With t0 100 in RUN and 150 and 160 in GLOBAL, the
// first keeps 100 and the second takes 160; without GLOBAL the second falls to the file value 210.
// A file t0 of 0 counts as absent, so the estimate 201 steps in.
TEST(SingleHistoPreparation, T0FallBackOrderRunGlobalFileEstimate)
{
  PStartupOptions opt;
  struct T0Case {
    const char* runT0;
    const char* globalT0;
    double fileT0;
    double expect0, expect1;
    bool estimated;
  } cases[] = {
      {"t0 100.0 120.0\n", "", 200.0, 100.0, 120.0, false},
      {"t0 100.0\n", "\nGLOBAL\nt0 150.0 160.0\n", 200.0, 100.0, 160.0, false},
      {"t0 100.0\n", "", 200.0, 100.0, 210.0, false},
      {"", "", 0.0, 201.0, 10.0, true}, // file t0 0 (and 10 for histogram 2: taken)
  };
  for (const auto& c : cases) {
    YflFile yfl(
        Yfl(std::string("norm 1\nbackgr.fit 2\nforward 1 2\n") + c.runT0 + "data 300 5000\nfit 0.1 5\npacking 1\n",
            c.globalT0),
        &opt);
    ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
    TestDataHandler dh;
    OneRun(dh, c.fileT0);
    Built b = Build(yfl, dh);
    ASSERT_TRUE(b.run->IsValid()) << b.err;
    ASSERT_EQ(b.run->GetT0s().size(), 2u);
    EXPECT_DOUBLE_EQ(b.run->GetT0s()[0], c.expect0) << c.runT0;
    EXPECT_DOUBLE_EQ(b.run->GetT0s()[1], c.expect1) << c.runT0;
    // Settled values are written back into the RUN block.
    EXPECT_DOUBLE_EQ(yfl.Run().GetT0Bin(0), c.expect0);
    EXPECT_EQ(b.err.find("will try the estimated one: forward t0 = 201") != std::string::npos, c.estimated) << b.err;
  }
}

TEST(SingleHistoPreparation, DefaultDataRangeAndClippedEnd)
{
  PStartupOptions opt;
  {
    YflFile yfl(Yfl("norm 1\nbackgr.fit 2\nforward 1\nt0 200.0\nfit 0.1 5\npacking 1\n"), &opt);
    ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
    // The reader refuses a block without fit range; a handler filled in
    // memory may still hold none.
    yfl.Run().SetFitRange(PXELO_UNDEFINED, 0);
    // Both bounds are cleared and GLOBAL is confirmed to have none, so the model is left with only
    // the good bins to derive a fit range from.
    yfl.Run().SetFitRange(PXELO_UNDEFINED, 1);
    ASSERT_EQ(yfl->GetYflGlobal()->GetFitRange(0), PXELO_UNDEFINED);
    TestDataHandler dh;
    Built b = Build(yfl, OneRun(dh));
    ASSERT_TRUE(b.run->IsValid()) << b.err;
    const int offset = static_cast<int>(0.01 / kRes); // 8 bins in 10 ns
    EXPECT_EQ(b.run->GetGoodBin(0), 200 + offset);
    EXPECT_EQ(b.run->GetGoodBin(1), static_cast<int>(kBins));
    EXPECT_EQ(yfl.Run().GetDataRange(0), 200 + offset);
    EXPECT_EQ(yfl.Run().GetDataRange(1), static_cast<int>(kBins));
    EXPECT_NE(b.err.find("data range was not provided, will try data range start = t0+8(=10ns) = 208."),
              std::string::npos);
    // No fit range anywhere: the good bins in time.
    EXPECT_NE(b.err.find("Couldn't get fit start/end time!"), std::string::npos);
    // Bin 208 is 8 bins after t0, or 0.01 microseconds, and the end is (6000 - 200) bins, or 7.25.
    EXPECT_DOUBLE_EQ(b.run->GetFitStartTime(), 8 * kRes);
    EXPECT_DOUBLE_EQ(b.run->GetFitEndTime(), (kBins - 200.0) * kRes);
  }
  {
    YflFile yfl(Yfl("norm 1\nbackgr.fit 2\nforward 1\nt0 200.0\ndata 300 6001\nfit 0.1 5\npacking 1\n"), &opt);
    TestDataHandler dh;
    Built b = Build(yfl, OneRun(dh));
    ASSERT_TRUE(b.run->IsValid()) << b.err;
    // A given end past the histogram is pulled back to the last valid index, 5999, whereas the
    // default end above is the length 6000.
    EXPECT_EQ(b.run->GetGoodBin(1), static_cast<int>(kBins) - 1);
    EXPECT_NE(b.err.find("end data bin (6001) > histo length (6000)."), std::string::npos);
  }
  {
    YflFile yfl(Yfl("norm 1\nbackgr.fit 2\nforward 1\nt0 200.0\ndata 6001 6500\nfit 0.1 5\npacking 1\n"), &opt);
    TestDataHandler dh;
    Built b = Build(yfl, OneRun(dh));
    // A start past the histogram leaves no data to use, so it is refused and not clipped like the
    // end.
    EXPECT_FALSE(b.run->IsValid());
    EXPECT_NE(b.err.find("**ERROR** start data bin (6001) doesn't make any sense!"), std::string::npos);
  }
}

TEST(SingleHistoPreparation, RefusedRunsLeaveTheModelInvalidWithAMessage)
{
  PStartupOptions opt;
  // One refused setup per entry. The reader accepts all these texts, as the status check in the
  // loop demands, so the refusal comes from building the model.
  struct Bad {
    const char* runLines;
    const char* extra;
    const char* functions;
    // Resolution stored with the run; 0 stands for a file without a usable one. The counts are
    // generated with kRes in any case.
    double resNs;
    // PXELO_UNDEFINED means the data hold no energy, which matters only to the entry whose
    // function uses EN.
    double energy;
    const char* message;
  } cases[] = {
      {"norm 1\nbackgr.fit 2\nforward 1\nt0 200.0\ndata 300 5000\nfit 0.1 5\n", "\nGLOBAL\npacking 0\n", "", kResNs,
       PXELO_UNDEFINED, "packing 0 is not allowed"},
      {"norm 1\nbackgr.fit 2\nforward 7\nt0 200.0\ndata 300 5000\nfit 0.1 5\npacking 1\n", "", "", kResNs,
       PXELO_UNDEFINED, ">> histoNo found = 7, which is NOT present in the data file!?!?"},
      {"norm 1\nbackgr.fit 2\nforward 1\nt0 7000.0\ndata 300 5000\nfit 0.1 5\npacking 1\n", "", "", kResNs,
       PXELO_UNDEFINED, "**ERROR** t0 data bin (7000) doesn't make any sense!"},
      {"norm 1\nbackgr.fit 2\nforward 1\nt0 200.0\ndata 300 5000\nfit 0.1 5\npacking 1\n", "", "", 0.0, PXELO_UNDEFINED,
       "has no usable time resolution"},
      {"norm 1\nbackground 5990 6100\nforward 1\nt0 200.0\ndata 300 5000\nfit 0.1 5\npacking 1\n", "", "", kResNs,
       PXELO_UNDEFINED, "**ERROR** background bin values out of bound!"},
      {"norm 1\nbackgr.fit 2\nforward 1\nt0 200.0\ndata 300 5000\nfit 0.1 5\npacking 1\n", "", "fun1 = par1 * EN\n",
       kResNs, PXELO_UNDEFINED, "lacks what its FUNCTIONS need"},
  };
  for (const auto& c : cases) {
    YflFile yfl(Yfl(c.runLines, c.extra, "MIGRAD\n", c.functions), &opt);
    ASSERT_EQ(yfl.Status(), PYFL_SUCCESS) << c.message;
    TestDataHandler dh;
    dh.Add(MakeRun("run1", c.resNs, {{1, 200.0, PositronHisto(kBins, 200.0, kRes, 500.0, 5.0, 0.2, 0.3, 15.0, 2.0, 3)}},
                   100.0, c.energy));
    Built b = Build(yfl, dh);
    EXPECT_FALSE(b.run->IsValid()) << c.message;
    EXPECT_NE(b.err.find(c.message), std::string::npos) << b.err;
  }
  {
    // No packing in the file: the reader sets packing 1 (with a warning).
    testing::internal::CaptureStderr();
    // The warning is printed while the text is read, so stderr has to be captured here and not
    // around Build.
    YflFile yfl(Yfl("norm 1\nbackgr.fit 2\nforward 1\nt0 200.0\ndata 300 5000\nfit 0.1 5\n"), &opt);
    const std::string readErr = testing::internal::GetCapturedStderr();
    ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
    EXPECT_NE(readErr.find("Packing is neither defined here, nor in the GLOBAL block, will set it to 1."),
              std::string::npos)
        << readErr;
    EXPECT_EQ(yfl.Run().GetPacking(), 1);
    TestDataHandler dh;
    dh.Add(
        MakeRun("run1", kResNs, {{1, 200.0, PositronHisto(kBins, 200.0, kRes, 500.0, 5.0, 0.2, 0.3, 15.0, 2.0, 3)}}));
    Built b = Build(yfl, dh);
    ASSERT_TRUE(b.run->IsValid()) << b.err;
    EXPECT_EQ(b.run->GetPacking(), 1);
    // A handler filled in memory may still hold none: refused by the model.
    yfl.Run().SetPacking(-1);
    ASSERT_EQ(yfl->GetYflGlobal()->GetPacking(), -1);
    Built refused = Build(yfl, dh);
    EXPECT_FALSE(refused.run->IsValid());
    EXPECT_NE(refused.err.find("Couldn't find any packing information!"), std::string::npos) << refused.err;
  }
  // The same FUNCTIONS entry with an energy in the data file is fine.
  YflFile yfl(Yfl("norm fun1\nbackgr.fit 2\nforward 1\nt0 200.0\ndata 300 5000\nfit 0.1 5\npacking 1\n", "", "MIGRAD\n",
                  "fun1 = par1 * EN\n"),
              &opt);
  ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
  TestDataHandler dh;
  dh.Add(MakeRun("run1", kResNs, {{1, 200.0, PositronHisto(kBins, 200.0, kRes, 500.0, 5.0, 0.2, 0.3, 15.0, 2.0, 3)}},
                 100.0, 2.0));
  Built b = Build(yfl, dh);
  ASSERT_TRUE(b.run->IsValid()) << b.err;
  // N0 = fun1 = par1 * EN = 800: the chi-square of the model with N0 800
  // equals that of a model reading N0 straight from a parameter of 800.
  PDoubleVector par = {400.0, 4.0, 0.2, 0.3, 15.0, 2.0};
  YflFile yfl2(Yfl("norm 1\nbackgr.fit 2\nforward 1\nt0 200.0\ndata 300 5000\nfit 0.1 5\npacking 1\n"), &opt);
  ASSERT_EQ(yfl2.Status(), PYFL_SUCCESS);
  Built b2 = Build(yfl2, dh);
  PDoubleVector par2 = par;
  par2[0] = 800.0;
  // The first model still gets 400 as parameter 1 and has to double it through EN = 2; the second
  // receives 800 directly.
  ExpectRel(b.run->CalcChiSquare(par), b2.run->CalcChiSquare(par2));
}

TEST(SingleHistoPreparation, DefaultBackgroundRangeAndMissingAddedRun)
{
  PStartupOptions opt;
  {
    YflFile yfl(Yfl("norm 1\nforward 1\nt0 200.0\ndata 300 5000\nfit 0.1 5\npacking 2\n"), &opt);
    TestDataHandler dh;
    Built b = Build(yfl, OneRun(dh));
    ASSERT_TRUE(b.run->IsValid()) << b.err;
    // Neither a background parameter, a fixed value nor a range is given, so the model picks bins
    // 20 to 120 itself and stores them in the RUN block.
    EXPECT_EQ(yfl.Run().GetBkgRange(0), 20);
    EXPECT_EQ(yfl.Run().GetBkgRange(1), 120);
    EXPECT_NE(b.err.find(">> Will try the following: bkg start = 20, bkg end = 120"), std::string::npos) << b.err;
    double sum = 0.0;
    for (int i = 20; i <= 120; ++i)
      sum += b.run->GetForward()[static_cast<size_t>(i)];
    // Bins 20 to 120 are 101 values with both ends included. The result is per nanosecond, so
    // packing 2 plays no part in it.
    EXPECT_DOUBLE_EQ(b.run->GetBackground(), sum / 101.0 / kResNs);
  }
  {
    std::string text = Yfl("norm 1\nbackgr.fit 2\nforward 1\nt0 200.0\ndata 300 5000\nfit 0.1 5\npacking 2\n");
    // The line goes in right after RUN, where added runs are declared. The handler holds only
    // run1, so looking up the t0 of run9 fails.
    text.insert(text.find("fittype 0"), "ADDRUN run9 MUE4 PSI mdu\n");
    YflFile yfl(text, &opt);
    ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
    TestDataHandler dh;
    Built b = Build(yfl, OneRun(dh));
    EXPECT_FALSE(b.run->IsValid());
    EXPECT_NE(b.err.find(">> PRunSingleHisto::GetProperT0(): **ERROR** Couldn't get addrun run9!"), std::string::npos)
        << b.err;
  }
}

TEST(SingleHistoPreparation, N0EstimateAndItsRefusalForAnEmptySum)
{
  // Without startup options the handler asks for an N0 estimate.
  {
    YflFile yfl(Yfl("norm 1\nbackgr.fit 2\nforward 1\nt0 200.0\ndata 300 5000\nfit 0.1 5\npacking 2\n"));
    TestDataHandler dh;
    OneRun(dh);
    Built b = Build(yfl, dh);
    ASSERT_TRUE(b.run->IsValid()) << b.err;
    const PDoubleVector& f = b.run->GetForward();
    double s1 = 0.0, s2 = 0.0;
    // A least-squares fit of N0 * w to the counts, with the counts as squared errors, gives N0 =
    // sum(w) / sum(w * w / f). Empty bins would divide by zero and are left out of the second sum,
    // though they still count in the first. Dividing by 1.25 makes the result per nanosecond.
    for (size_t k = 0; 200 + k < f.size(); ++k) {
      const double w = std::exp(-kRes * static_cast<double>(k) / kTau);
      s1 += w;
      if (f[200 + k] > 0.0)
        s2 += w * w / f[200 + k];
    }
    const double N0 = s1 / s2 / kResNs;
    ExpectRel((*yfl->GetYflParamList())[0].fValue, N0);
    ExpectRel((*yfl->GetYflParamList())[0].fStep, std::sqrt(N0));
    // The background and its step grow by the same ratio as N0, new value over the written 400, so
    // their proportion to each other is kept.
    ExpectRel((*yfl->GetYflParamList())[1].fValue, 4.0 * N0 / 400.0);
    ExpectRel((*yfl->GetYflParamList())[1].fStep, 0.1 * N0 / 400.0);
    EXPECT_NE(b.out.find(">> PRunSingleHisto::EstimateN0: found N0=400.0000000000, will set it to N0="),
              std::string::npos);
  }
  // No positive count after t0: refused, N0 stays as written.
  {
    YflFile yfl(Yfl("norm 1\nbackgr.fit 2\nforward 1\nt0 200.0\ndata 300 5000\nfit 0.1 5\npacking 2\n"));
    TestDataHandler dh;
    PDoubleVector counts(kBins, 0.0);
    // All counts lie before t0, so from bin 200 on the second sum stays 0 and there is nothing to
    // divide by.
    for (size_t i = 0; i < 200; ++i)
      counts[i] = 3.0;
    dh.Add(MakeRun("run1", kResNs, {{1, 200.0, counts}}));
    Built b = Build(yfl, dh);
    EXPECT_NE(b.err.find("N0 cannot be estimated"), std::string::npos) << b.err;
    EXPECT_DOUBLE_EQ((*yfl->GetYflParamList())[0].fValue, 400.0);
    EXPECT_DOUBLE_EQ((*yfl->GetYflParamList())[0].fStep, 1.0);
    // Every fitted bin is empty, yet the chi-square stays finite because an empty bin carries a
    // nonzero error.
    EXPECT_TRUE(std::isfinite(b.run->CalcChiSquare({400.0, 4.0, 0.2, 0.3, 15.0, 2.0})));
  }
}

TEST(SingleHistoPreparation, ScaleN0BkgCommand)
{
  PStartupOptions opt;
  // The command is matched in either case. Without a value it leaves scaling at its default of
  // true and warns.
  struct {
    const char* commands;
    bool scale;
    bool warning;
  } cases[] = {
      {"MIGRAD\n", true, false},
      {"SCALE_N0_BKG FALSE\nMIGRAD\n", false, false},
      {"scale_n0_bkg false\nMIGRAD\n", false, false},
      {"SCALE_N0_BKG TRUE\nMIGRAD\n", true, false},
      {"SCALE_N0_BKG\nMIGRAD\n", true, true},
  };
  for (const auto& c : cases) {
    YflFile yfl(Yfl("norm 1\nbackgr.fit 2\nforward 1\nt0 200.0\ndata 300 5000\nfit 0.1 5\npacking 1\n", "", c.commands),
                &opt);
    TestDataHandler dh;
    Built b = Build(yfl, OneRun(dh));
    ASSERT_TRUE(b.run->IsValid()) << b.err;
    EXPECT_EQ(b.run->GetScaleN0AndBkg(), c.scale) << c.commands;
    EXPECT_EQ(b.err.find("Found uncorrect 'SCALE_N0_BKG' command") != std::string::npos, c.warning);
  }
}

TEST(SingleHistoPreparation, FitRangeCommandsAndFitBins)
{
  PStartupOptions opt;
  YflFile yfl(Yfl("norm 1\nbackgr.fit 2\nforward 1\nt0 200.0\ndata 1000 1100\nfit 0.1 5\npacking 4\n"), &opt);
  TestDataHandler dh;
  Built b = Build(yfl, OneRun(dh));
  ASSERT_TRUE(b.run->IsValid()) << b.err;
  PRunSingleHisto& r = *b.run;
  EXPECT_EQ(r.GetData()->GetValue()->size(), 24u); // 1000 .. 1095; 1096 .. 1099 dropped
  // fgb and lgb are the good bins 1000 and 1100. The bin 1005 becomes (1005 - 200) * 0.00125 =
  // 1.00625 microseconds after t0.
  r.SetFitRangeBin("FIT_RANGE fgb+5 lgb");
  EXPECT_DOUBLE_EQ(r.GetFitStartTime(), (1005 - 200.0) * kRes);
  EXPECT_DOUBLE_EQ(r.GetFitEndTime(), (1100 - 200.0) * kRes);
  // The command word plus whole pairs always makes an odd count. Four words leave an end missing,
  // so the earlier range has to survive.
  r.SetFitRangeBin("FIT_RANGE fgb+2 lgb-10 fgb+4"); // even word count: refused
  EXPECT_DOUBLE_EQ(r.GetFitStartTime(), (1005 - 200.0) * kRes);
  r.SetFitRangeBin("FIT_RANGE fgb+2 lgb-10 fgb+4 lgb-12 fgb lgb"); // per run: run 0 takes the first pair
  EXPECT_DOUBLE_EQ(r.GetFitStartTime(), (1002 - 200.0) * kRes);
  EXPECT_DOUBLE_EQ(r.GetFitEndTime(), (1090 - 200.0) * kRes);

  // Fit bins: a range inside, one beyond both ends, and an empty one.
  const double T = r.GetData()->GetDataTimeStart(), dT = r.GetData()->GetDataTimeStep();
  // Bin centres lie at T + i * dT. The range from 1.5 to 10.5 steps holds centres 2 to 10, which
  // is nine bins with the end index 11 excluded. The later range from 5.5 to 5.6 lies between
  // centres 5 and 6 and holds none.
  r.SetFitRange({{T + 1.5 * dT, T + 10.5 * dT}});
  EXPECT_EQ(r.GetNoOfFitBins(), 9u);
  EXPECT_EQ(r.GetStartTimeBin(), 2);
  EXPECT_EQ(r.GetEndTimeBin(), 11);
  r.SetFitRange({{-10.0, 100.0}});
  EXPECT_EQ(r.GetNoOfFitBins(), 24u);
  r.SetFitRange({{T + 5.5 * dT, T + 5.6 * dT}});
  EXPECT_EQ(r.GetNoOfFitBins(), 0u);
  const PDoubleVector par = {400.0, 4.0, 0.2, 0.3, 15.0, 2.0};
  // With no bins in the range, both sums are empty and return 0 rather than failing.
  EXPECT_EQ(r.CalcChiSquare(par), 0.0);
  EXPECT_EQ(r.CalcMaxLikelihood(par), 0.0);
}

TEST(SingleHistoLikelihood, ZeroDataAndNegativeTheory)
{
  PStartupOptions opt;
  // Data all zero: each point adds theta; asymmetry -2: every theta < 0,
  // each point warned once and left out.
  YflFile yfl(Yfl("norm 1\nbackgr.fix 0\nforward 1\nt0 1.0\ndata 1 21\nfit 0 1\npacking 1\n", "",
                  "SCALE_N0_BKG FALSE\nMIGRAD\n"),
              &opt);
  TestDataHandler dh;
  dh.Add(MakeRun("run1", kResNs, {{1, 1.0, PDoubleVector(40, 0.0)}}));
  Built b = Build(yfl, dh);
  ASSERT_TRUE(b.run->IsValid()) << b.err;
  PRunSingleHisto& r = *b.run;
  const PDoubleVector par = {400.0, 4.0, 0.2, 0.3, 15.0, 2.0};
  double sum = 0.0;
  for (int i = r.GetStartTimeBin(); i < r.GetEndTimeBin(); ++i) {
    const double t = r.GetData()->GetDataTimeStart() + i * kRes;
    sum += 400.0 * std::exp(-t / kTau) * (1.0 + TF(t, 0.2, 0.3, 15.0, 2.0));
  }
  // With zero data the logarithm drops out and each bin adds its theory value; the background is
  // fixed at 0 and scaling is off, so no other term or factor enters. The expected form has only
  // the logarithm and is therefore exactly 0.
  ExpectRel(r.CalcMaxLikelihood(par), 2.0 * sum);
  EXPECT_EQ(r.CalcMaxLikelihoodExpected(par), 0.0);

  testing::internal::CaptureStderr();
  // Rate, phase and frequency of 0 hold the oscillation at its full value, so an asymmetry of -3
  // gives 1 - 3 = -2 in every bin and the theory is negative throughout.
  const double ml = r.CalcMaxLikelihood({400.0, 4.0, -3.0, 0.0, 0.0, 0.0});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ml, 0.0);
  size_t count = 0;
  // Stepping pos past each hit keeps the search from finding the same message again.
  for (size_t pos = 0; (pos = err.find("NEGATIVE theory!!", pos)) != std::string::npos; ++pos)
    ++count;
  EXPECT_EQ(count, static_cast<size_t>(r.GetEndTimeBin() - r.GetStartTimeBin()));
}

TEST(SingleHistoThreads, SumsDoNotDependOnTheThreadCount)
{
  PStartupOptions opt;
  YflFile yfl(Yfl("norm 1\nbackgr.fit 2\nforward 1\nt0 200.0\ndata 210 6000\nfit 0.0 8\npacking 1\n"), &opt);
  TestDataHandler dh;
  Built b = Build(yfl, OneRun(dh));
  ASSERT_TRUE(b.run->IsValid()) << b.err;
  const PDoubleVector par = {410.0, 3.5, 0.21, 0.28, 14.0, 2.01};
  // One thread sets the reference. Floating-point addition depends on its order, so blocks cut
  // according to the thread count would change the last bits, and the exact comparisons below
  // would fail.
  b.run->SetThreadPolicy(std::make_shared<PThreadPolicy>(1));
  const double c1 = b.run->CalcChiSquare(par), m1 = b.run->CalcMaxLikelihood(par);
  // The blocks of the sums are fixed: the same bits on any number of threads.
  for (int n : {2, 4, 7}) {
    b.run->SetThreadPolicy(std::make_shared<PThreadPolicy>(n));
    EXPECT_EQ(b.run->CalcChiSquare(par), c1) << n;
    EXPECT_EQ(b.run->CalcMaxLikelihood(par), m1) << n;
  }
}

// A dynamic Kubo-Toyabe theory whose table changes with every parameter
// set, evaluated first on 8 threads (no call before it builds the table)
// and by a second model on 1 thread: the same bits every time.
TEST(SingleHistoThreads, DynamicKuboToyabeTablesAreBuiltBeforeTheThreadsStart)
{
  PStartupOptions opt;
  const std::string theory = "\nTHEORY\nasymmetry 3\ndynGssKTLF 6 4 5\n";
  std::string text = Yfl("norm 1\nbackgr.fit 2\nforward 1\nt0 200.0\ndata 210 6000\nfit 0.0 8\npacking 1\n");
  // The default theory, from its heading up to the RUN block, is replaced as a whole; the
  // parameter list in front of it stays.
  text.replace(text.find("\nTHEORY\n"), text.find("\nRUN") - text.find("\nTHEORY\n"), theory);
  YflFile yfl(text, &opt);
  ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
  TestDataHandler dh8, dh1;
  Built b8 = Build(yfl, OneRun(dh8));
  Built b1 = Build(yfl, OneRun(dh1));
  ASSERT_TRUE(b8.run->IsValid()) << b8.err;
  ASSERT_TRUE(b1.run->IsValid()) << b1.err;
  // The policy must be in place before the first evaluation, or the table would already exist when
  // the eight threads start.
  b8.run->SetThreadPolicy(std::make_shared<PThreadPolicy>(8));
  b1.run->SetThreadPolicy(std::make_shared<PThreadPolicy>(1));
  for (int k = 0; k < 40; ++k) {
    // frequency, width and hopping rate change at every step
    const PDoubleVector par = {410.0, 3.5, 0.21, 0.3 + 0.01 * k, 0.5 + 0.02 * k, 0.05 + 0.003 * k};
    // The model on eight threads always goes first with values it has not seen. If threads read
    // the table while it was still being filled, its sum could differ from that of the single
    // thread.
    const double c8 = b8.run->CalcChiSquare(par);
    const double c1 = b1.run->CalcChiSquare(par);
    ASSERT_EQ(c8, c1) << k;
    // Two equal infinities would pass the comparison above, so finiteness is checked separately.
    ASSERT_TRUE(std::isfinite(c1));
  }
}

} // namespace
