// Asymmetry run model: alpha/beta cases, prepared data, chi-square and
// theory against an independent computation; background cases, range
// alignment, view and rotating-frame view data.
#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "PRunAsymmetry.h"
#include "RunModelTestUtil.h"

using namespace rmtest;

namespace
{

// Time resolution per bin in ns, as MakeRun takes it; kRes is the same width in microseconds, the
// unit that goes with a frequency in MHz. The two must stay tied, or the times worked out here
// drift from those of the model.
constexpr double kResNs = 0.5;
constexpr double kRes = kResNs / 1000.0;
// The histograms span 6000 * 0.0005 = 3 us, so the data ranges up to bin 5500 leave spare bins at
// the end for the t0 shifts.
constexpr size_t kBins = 6000;

// Both vectors are ordered by histogram number, so index 0 and 2 are forward and 1 and 3 backward,
// and an entry of add belongs to the entry of main at the same index. Side() indexes by this
// order.
struct AsymRaw {
  std::vector<Histo> main, add;
};

// Forward/backward pairs: histograms 1 and 3 forward, 2 and 4 backward.
AsymRaw MakeAsymRaw()
{
  AsymRaw r;
  // The two lambdas differ in the phase alone, 10 against 190 degrees. Half a turn flips the sign
  // of the cosine, so the signal survives in (f - b) / (f + b) while the common decay cancels.
  auto fw = [](double t0, double n0, double bkg, unsigned int seed) {
    return PositronHisto(kBins, t0, kRes, n0, bkg, 0.22, 0.5, 10.0, 3.0, seed);
  };
  auto bw = [](double t0, double n0, double bkg, unsigned int seed) {
    return PositronHisto(kBins, t0, kRes, n0, bkg, 0.22, 0.5, 190.0, 3.0, seed);
  };
  // The second pair has its t0 two bins later than the first, so grouping needs a real alignment.
  // Levels and seeds differ too, which makes a swapped histogram show up in the sums.
  r.main = {{1, 100.0, fw(100.0, 300.0, 4.0, 1)},
            {2, 100.0, bw(100.0, 280.0, 3.0, 2)},
            {3, 102.0, fw(102.0, 250.0, 4.0, 3)},
            {4, 102.0, bw(102.0, 260.0, 3.0, 4)}};
  // These t0 values lie 5 bins after those of the matching main histograms, so adding them without
  // a shift gives wrong sums.
  r.add = {{1, 105.0, fw(105.0, 200.0, 2.0, 5)},
           {2, 105.0, bw(105.0, 190.0, 2.0, 6)},
           {3, 107.0, fw(107.0, 180.0, 2.0, 7)},
           {4, 107.0, bw(107.0, 170.0, 2.0, 8)}};
  return r;
}

// Value and step as text for the parameter table. A step of 0 fixes the parameter, which matters
// because the alpha/beta tag depends on both the value and whether it is free. A null beta is
// written as "1.0 0", a fixed one.
struct Params {
  const char* alpha = "1.0       0.01";
  const char* beta = nullptr;
};

// Puts the run lines straight after the RUN line and the tail after COMMANDS, so a line that must
// follow RUN has to come first in runLines, and a PLOT block goes into tail. Parameter numbers are
// fixed: alpha is 1 and beta is 6.
std::string AsymYfl(const std::string& runLines, const Params& p = {}, const std::string& tail = "",
                    const std::string& functions = "")
{
  std::ostringstream s;
  s << "asymmetry\nFITPARAMETER\n"
    << "        1 alpha   " << p.alpha << "  none\n"
    << "        2 asym    0.22   0.01  none\n"
    << "        3 rate    0.5    0.01  none\n"
    << "        4 phase   10     1     none\n"
    << "        5 freq    3.0    0.01  none\n"
    << "        6 beta    " << (p.beta ? p.beta : "1.0 0") << "  none\n"
    << "\nTHEORY\nasymmetry 2\nsimplExpo 3\nTFieldCos 4 5\n";
  // The block is left out when there are no functions and stands before RUN, whose alpha or beta
  // line may refer to it.
  if (!functions.empty())
    s << "\nFUNCTIONS\n" << functions;
  s << "\nRUN run1 MUE4 PSI mdu\n" << runLines << "\nCOMMANDS\nMIGRAD\n" << tail;
  return s.str();
}

// Builds the model from the parsed text and the raw runs. The run block in yfl is shared with the
// model, so tests can read back what the model stored there, such as background ranges and
// estimates.
std::unique_ptr<PRunAsymmetry> Build(YflFile& yfl, TestDataHandler& dh, EPXeloHandleTag tag, std::string* err,
                                     bool theoAsData = false)
{
  return BuildModel<PRunAsymmetry>(yfl, dh, tag, err, nullptr, theoAsData);
}

TEST(Asymmetry, AlphaBetaCases)
{
  // Common to the cases below. Fixed backgrounds and equal t0 values keep background estimation
  // and range shifting out of the way, so the outcome hangs on alpha and beta.
  const char* lines = "fittype 2\nforward 1\nbackward 2\nbackgr.fix 3 3\nt0 100 100\ndata 120 5000 120 5000\n"
                      "fit 0.1 2\npacking 1\n";
  struct {
    const char* alphaLine;
    const char* betaLine;
    Params par;
    const char* functions;
    bool valid;
    // As the cases show: 1 when both are fixed at one, 2 when alpha alone counts, 3 when beta
    // alone does, 4 for both. Fixed at 1.0000001 already counts as different from one, and alpha
    // given by a function yields 2 even where its value is 1.
    int tag;
    const char* message;
    int alphaInMemory; // if not 0, the alpha entry set after reading (a handler filled in memory)
  } cases[] = {
      {"alpha 1\n", "", {"1.0 0", nullptr}, "", true, 1, nullptr, 0},
      {"alpha 1\n", "", {"1.0000001 0", nullptr}, "", true, 2, nullptr, 0},
      {"alpha 1\n", "", {"1.2 0.01", nullptr}, "", true, 2, nullptr, 0},
      {"alpha 1\n", "beta 6\n", {"1.0 0", "0.9 0.01"}, "", true, 3, nullptr, 0},
      {"alpha 1\n", "beta 6\n", {"1.1 0.01", "0.9 0.01"}, "", true, 4, nullptr, 0},
      {"alpha 1\n", "beta 6\n", {"1.0 0", "1.0 0"}, "", true, 1, nullptr, 0},
      {"alpha fun1\n", "", {"1.0 0", nullptr}, "fun1 = par1 * 1\n", true, 2, nullptr, 0},
      {"alpha 9\n", "", {"1.0 0", nullptr}, "", false, 0, "alpha parameter no = 9", 0},
      // The reader refuses a block without alpha, or with an alpha function
      // not in FUNCTIONS.
      {"alpha 1\n", "", {"1.0 0", nullptr}, "", false, 0, "**ERROR** no alpha parameter given!", -1},
      {"alpha fun1\n",
       "",
       {"1.0 0", nullptr},
       "fun1 = par1 * 1\n",
       false,
       0,
       "alpha parameter is a function with no = 20002",
       PXELO_FUNC_OFFSET + 2},
      {"alpha 1\n", "beta fun1\n", {"1.0 0", nullptr}, "fun1 = par1 * 1\n", false, 0, "beta parameter no = 20001", 0},
  };
  const AsymRaw r = MakeAsymRaw();
  PStartupOptions opt;
  for (const auto& c : cases) {
    YflFile yfl(AsymYfl(std::string(c.alphaLine) + c.betaLine + lines, c.par, "", c.functions), &opt);
    // The reader has to accept the text of the refused cases too, so that the refusal tested below
    // comes from the model.
    ASSERT_EQ(yfl.Status(), PYFL_SUCCESS) << c.alphaLine << c.betaLine;
    // Done after parsing and before Build, since the model reads the entry while it is being
    // built. Here -1 stands for no alpha, and the function offset plus 2 names a function that the
    // text does not define.
    if (c.alphaInMemory != 0)
      yfl.Run().SetAlphaParamNo(c.alphaInMemory);
    TestDataHandler dh;
    dh.Add(MakeRun("run1", kResNs, r.main));
    std::string err;
    auto run = Build(yfl, dh, kFit, &err);
    EXPECT_EQ(run->IsValid(), c.valid) << c.alphaLine << c.betaLine << err;
    // The tag is compared for accepted models alone; the refused cases carry a 0 as filler.
    if (c.valid) {
      EXPECT_EQ(run->GetAlphaBetaTag(), c.tag) << c.alphaLine << c.betaLine << c.par.alpha;
    }
    if (c.message) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
  }
}

// Fixed values, a range used as given, or the same range at an institute with an accelerator
// period, where its end is cut to whole periods.
enum class Bkg { kFix, kRange, kRangeKxn };

// One combination of the options that change how the sides are built: packing 1 takes its own
// path, group adds a second histogram per side, and addRun adds run2 to the first run.
struct Case {
  const char* name;
  int packing;
  bool group;
  bool addRun;
  Bkg bkg;
};

// GoogleTest finds this by argument lookup and prints the case name in failure messages in place
// of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os)
{
  *os << c.name;
}

class AsymmetryCases : public testing::TestWithParam<Case>
{
};

// Independent sum of one side: added runs aligned on each histogram's t0,
// histograms aligned on the first one's.
PDoubleVector Side(const AsymRaw& r, const Case& c, int first)
{
  const int nh = c.group ? 2 : 1;
  std::vector<PDoubleVector> work;
  for (int k = 0; k < nh; ++k) {
    // Steps of two stay on one side: first = 0 picks histograms 1 and 3, first = 1 picks 2 and 4.
    const Histo& h = r.main[static_cast<size_t>(first + 2 * k)];
    PDoubleVector w = h.counts;
    if (c.addRun) {
      const Histo& a = r.add[static_cast<size_t>(first + 2 * k)];
      // With t0 at 100 and 105 the shift is 5, so bin m receives added bin m + 5. The last 5 bins
      // have no partner and keep the main counts alone.
      const long shift = static_cast<long>(a.t0) - static_cast<long>(h.t0);
      for (long m = 0; m < static_cast<long>(kBins); ++m)
        if (m + shift >= 0 && m + shift < static_cast<long>(kBins))
          w[static_cast<size_t>(m)] += a.counts[static_cast<size_t>(m + shift)];
    }
    work.push_back(w);
  }
  PDoubleVector g = work[0];
  if (nh == 2) {
    // Runs after the added runs are in, because that sum is kept on each histogram's own t0. With
    // 100 and 102 the shift is 2, and bins 5998 and 5999 hold the first histogram alone.
    const long shift = static_cast<long>(r.main[static_cast<size_t>(first + 2)].t0) -
                       static_cast<long>(r.main[static_cast<size_t>(first)].t0);
    for (long l = 0; l < static_cast<long>(kBins); ++l)
      if (l + shift < static_cast<long>(kBins))
        g[static_cast<size_t>(l)] += work[1][static_cast<size_t>(l + shift)];
  }
  return g;
}

TEST_P(AsymmetryCases, DataChisqAndTheoryAgreeWithIndependentComputation)
{
  const Case c = GetParam();
  std::ostringstream s;
  s << "fittype 2\nalpha 1\nbeta 6\n";
  if (c.addRun)
    s << "ADDRUN run2 MUE4 PSI mdu\n";
  // The t0 values alternate between forward and backward: 100 100 belongs to histograms 1 and 2,
  // 102 102 to histograms 3 and 4. The addt0 line follows the same order.
  s << (c.group ? "forward 1 3\nbackward 2 4\nt0 100 100 102 102\n" : "forward 1\nbackward 2\nt0 100 100\n");
  if (c.addRun)
    s << (c.group ? "addt0 105 105 107 107\n" : "addt0 105 105\n");
  // The two sides get different values and different ranges, so mixing up forward and backward
  // changes the result.
  if (c.bkg == Bkg::kFix)
    s << "backgr.fix 3.5 2.5\n";
  else
    s << "background 10 80 12 85\n";
  s << "data 120 5500 120 5500\nfit 0.05 2.5\npacking " << c.packing << "\n";
  std::string run = s.str();
  // The ADDRUN line belongs right after the RUN line.
  if (c.addRun) {
    // 25 is the length of the ADDRUN line with its line break. It has to match the text written
    // above if that text changes.
    run.erase(run.find("ADDRUN run2 MUE4 PSI mdu\n"), 25);
    run = "ADDRUN run2 MUE4 PSI mdu\n" + run;
  }
  std::string text = AsymYfl(run, {"1.1 0.01", "0.95 0.01"});
  if (c.bkg == Bkg::kRangeKxn) {
    // The first match is the RUN line, so run1 alone moves to the other institute while an ADDRUN
    // line keeps its own. 12 is the length of the replaced text.
    const size_t pos = text.find("MUE4 PSI mdu");
    text.replace(pos, 12, "MUE4 KXN mdu");
  }
  PStartupOptions opt;
  YflFile yfl(text, &opt);
  ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
  const AsymRaw r = MakeAsymRaw();
  TestDataHandler dh;
  dh.Add(MakeRun("run1", kResNs, r.main));
  dh.Add(MakeRun("run2", kResNs, r.add));
  std::string err;
  auto model = Build(yfl, dh, kFit, &err);
  ASSERT_TRUE(model->IsValid()) << err;
  // Alpha 1.1 and beta 0.95 are both free, which selects the most general theory formula; the
  // chi-square below relies on it.
  ASSERT_EQ(model->GetAlphaBetaTag(), 4);

  // Sides with their backgrounds and errors.
  PDoubleVector f = Side(r, c, 0), b = Side(r, c, 1), ef, eb;
  if (c.bkg == Bkg::kFix) {
    // The error comes from the counts before the background is taken off, so the push has to stay
    // ahead of the subtraction. An empty bin gets error 1, which avoids a division by zero in
    // chi-square.
    for (double& v : f) {
      ef.push_back(v == 0.0 ? 1.0 : std::sqrt(v));
      v -= 3.5;
    }
    for (double& v : b) {
      eb.push_back(v == 0.0 ? 1.0 : std::sqrt(v));
      v -= 2.5;
    }
  } else {
    auto side = [&](PDoubleVector& v, PDoubleVector& e, int s0, int e0, int idx) {
      if (c.bkg == Bkg::kRangeKxn) {
        // Whole periods of 0.01975 us in the range, counted in packed bin widths. For 10 .. 80
        // with packing 1, 0.035 us holds 1 period, or 39 bins, so the end becomes 49. With packing
        // 10, 0.35 us holds 17 periods, or 67 bins, and the end becomes 77.
        const int n = static_cast<int>(kRes * c.packing * (e0 - s0) / 0.01975);
        const int cut = static_cast<int>(0.01975 * n / (kRes * c.packing));
        // A cut of 0 means that no whole period fits, and the given end is kept so the range does
        // not shrink to one bin.
        e0 = cut == 0 ? e0 : s0 + cut;
      }
      double sum = 0.0;
      for (int i = s0; i <= e0; ++i)
        sum += v[static_cast<size_t>(i)];
      // Both ends belong to the range, hence the + 1: bins 10 .. 80 are 71 bins.
      const double nb = e0 - s0 + 1, bkg = sum / nb;
      for (double& x : v) {
        // Uses the count before subtraction. The second term is the variance of the mean
        // background: sum counts have variance sum, and dividing by nb scales that by 1 / nb^2.
        e.push_back(x > 0.0 ? std::sqrt(x + sum / (nb * nb)) : 1.0);
        x -= bkg;
      }
      // The model writes its estimate into the run block, index 0 for forward and 1 for backward.
      EXPECT_DOUBLE_EQ(yfl.Run().GetBkgEstimated(idx), bkg);
    };
    side(f, ef, 10, 80, 0);
    side(b, eb, 12, 85, 1);
  }

  // Packed means and the asymmetry.
  const int p = c.packing;
  auto pack = [&](const PDoubleVector& v, const PDoubleVector& e, PDoubleVector& pv, PDoubleVector& pe) {
    // Without packing the bins are taken one to one, 120 up to but not including 5500, which gives
    // 5380 points.
    if (p == 1) {
      for (int i = 120; i < 5500; ++i) {
        pv.push_back(v[static_cast<size_t>(i)]);
        pe.push_back(e[static_cast<size_t>(i)]);
      }
      return;
    }
    // The strict comparison drops a group that ends right at 5500. With packing 4, 5380 bins would
    // make 1345 groups, but 1344 are kept.
    for (int g = 0; 120 + (g + 1) * p < 5500; ++g) {
      double s1 = 0.0, s2 = 0.0;
      for (int k = 0; k < p; ++k) {
        s1 += v[static_cast<size_t>(120 + g * p + k)];
        s2 += e[static_cast<size_t>(120 + g * p + k)] * e[static_cast<size_t>(120 + g * p + k)];
      }
      // The mean of the group; its error is the root of the summed squares divided by p. A mean of
      // exactly 0 gets error 1.
      pv.push_back(s1 / p);
      pe.push_back(s1 / p == 0.0 ? 1.0 : std::sqrt(s2) / p);
    }
  };
  PDoubleVector fv, fe, bv, be;
  pack(f, ef, fv, fe);
  pack(b, eb, bv, be);
  const PRunData& d = *model->GetData();
  ASSERT_EQ(d.GetValue()->size(), fv.size());
  for (size_t j = 0; j < fv.size(); ++j) {
    // Alpha and beta do not enter the fit data. They are put into the theory instead, so the data
    // can stay as they are while the fit varies both.
    const double sum = fv[j] + bv[j];
    const double a = sum == 0.0 ? 0.0 : (fv[j] - bv[j]) / sum;
    const double e =
        sum == 0.0 ? 1.0 : 2.0 / (sum * sum) * std::sqrt(bv[j] * bv[j] * fe[j] * fe[j] + fv[j] * fv[j] * be[j] * be[j]);
    ASSERT_NEAR((*d.GetValue())[j], a, 1e-14) << j;
    ASSERT_NEAR((*d.GetError())[j], e, 1e-14 * e) << j;
  }
  // The time of the middle of the first pack, counted from t0. With packing 4, bins 120 .. 123
  // have their centre at 121.5, which is 21.5 bins or 0.01075 us after t0; with packing 1 it is 20
  // bins.
  const double T = kRes * (120 - 0.5 + p * 0.5 - 100.0), dT = kRes * p;
  EXPECT_DOUBLE_EQ(d.GetDataTimeStart(), T);

  // Chi-square for both alpha and beta free.
  const PDoubleVector par = {1.15, 0.21, 0.52, 11.0, 3.01, 0.93};
  // The values in par differ from those in the file, so agreement shows that the passed parameters
  // are used.
  double chisq = 0.0;
  for (int i = model->GetStartTimeBin(); i < model->GetEndTimeBin(); ++i) {
    const double P = TF(T + i * dT, par[1], par[2], par[3], par[4]);
    const double al = par[0], ab = par[0] * par[5];
    // With alpha = beta = 1 this reduces to 2P / 2 = P, the plain asymmetry. Here alpha * beta is
    // 1.15 * 0.93.
    const double th = ((ab + 1.0) * P - (al - 1.0)) / ((al + 1.0) - (ab - 1.0) * P);
    const double v = (*d.GetValue())[static_cast<size_t>(i)], e = (*d.GetError())[static_cast<size_t>(i)];
    chisq += (v - th) * (v - th) / (e * e);
  }
  // Guards against an empty fit range, for which both sums would be 0 and agree without testing
  // anything.
  EXPECT_GT(model->GetNoOfFitBins(), 50u);
  ExpectRel(model->CalcChiSquare(par), chisq, 1e-11);
  EXPECT_EQ(model->CalcChiSquareExpected(par), 0.0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(model->CalcMaxLikelihood(par), 1.0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("PRunAsymmetry::CalcMaxLikelihood(): not implemented yet ..."),
            std::string::npos);

  model->CalcTheory();
  model->CalcTheory();
  // After two calls the vector is twice as long as the data. The first fv.size() entries lie on
  // the data's time grid, and those are sampled below.
  ASSERT_EQ(d.GetTheory()->size(), 2 * fv.size());
  for (size_t i = 0; i < fv.size(); i += 71) {
    // CalcTheory() takes no parameters and works with the values from the file, so the numbers are
    // 0.22, 0.5, 10 and 3 and not those in par. The constants 0.1 and 2.1 are alpha - 1 and alpha
    // + 1 for alpha 1.1.
    const double P = TF(T + static_cast<double>(i) * dT, 0.22, 0.5, 10.0, 3.0);
    const double ab = 1.1 * 0.95;
    ExpectRel((*d.GetTheory())[i], ((ab + 1.0) * P - 0.1) / (2.1 - (ab - 1.0) * P));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AsymmetryCases,
                         testing::Values(Case{"pack1_fix", 1, false, false, Bkg::kFix},
                                         Case{"pack4_range", 4, false, false, Bkg::kRange},
                                         Case{"pack1_kxn", 1, false, false, Bkg::kRangeKxn},
                                         Case{"group_pack5_fix", 5, true, false, Bkg::kFix},
                                         Case{"addrun_pack2_range", 2, false, true, Bkg::kRange},
                                         Case{"group_addrun_pack10_kxn", 10, true, true, Bkg::kRangeKxn}),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(AsymmetryPreparation, BackgroundRefusalsDefaultsAndRangeShift)
{
  const AsymRaw r = MakeAsymRaw();
  PStartupOptions opt;
  {
    // A fixed background for the forward side only: refused.
    YflFile yfl(AsymYfl("fittype 2\nalpha 1\nforward 1\nbackward 2\nbackgr.fix 3\nt0 100 100\n"
                        "data 120 5000 120 5000\nfit 0.1 2\npacking 1\n"),
                &opt);
    TestDataHandler dh;
    dh.Add(MakeRun("run1", kResNs, r.main));
    std::string err;
    auto run = Build(yfl, dh, kFit, &err);
    EXPECT_FALSE(run->IsValid());
    EXPECT_NE(err.find("PRunAsymmetry::SubtractFixBkg(): **ERROR** no fixed bkg for backward set."), std::string::npos)
        << err;
  }
  {
    // Neither fixed background nor range: 10 % .. 60 % of each t0.
    YflFile yfl(AsymYfl("fittype 2\nalpha 1\nforward 1\nbackward 2\nt0 100 100\n"
                        "data 120 5000 120 5000\nfit 0.1 2\npacking 1\n"),
                &opt);
    TestDataHandler dh;
    dh.Add(MakeRun("run1", kResNs, r.main));
    std::string err;
    auto run = Build(yfl, dh, kFit, &err);
    ASSERT_TRUE(run->IsValid()) << err;
    // Entries 0 and 1 are the forward start and end, 2 and 3 the backward ones. The defaults are
    // stored in the run block, so they can be read there after the build.
    EXPECT_EQ(yfl.Run().GetBkgRange(0), 10);
    EXPECT_EQ(yfl.Run().GetBkgRange(1), 60);
    EXPECT_EQ(yfl.Run().GetBkgRange(2), 10);
    EXPECT_EQ(yfl.Run().GetBkgRange(3), 60);
    EXPECT_NE(err.find(">> forward:  bkg start = 10, bkg end = 60"), std::string::npos) << err;
  }
  {
    // A background range beyond the sums: refused.
    YflFile yfl(AsymYfl("fittype 2\nalpha 1\nforward 1\nbackward 2\nbackground 10 80 5990 6010\nt0 100 100\n"
                        "data 120 5000 120 5000\nfit 0.1 2\npacking 1\n"),
                &opt);
    TestDataHandler dh;
    dh.Add(MakeRun("run1", kResNs, r.main));
    std::string err;
    auto run = Build(yfl, dh, kFit, &err);
    EXPECT_FALSE(run->IsValid());
    EXPECT_NE(err.find("**ERROR** background bin values out of bound!"), std::string::npos) << err;
  }
  {
    // Forward good bins 10 after t0, backward 7 after its t0: the backward
    // range moves to start 10 after its t0 too.
    YflFile yfl(AsymYfl("fittype 2\nalpha 1\nforward 1\nbackward 2\nbackgr.fix 3 3\nt0 100 103\n"
                        "data 110 5000 110 5000\nfit 0.1 2\npacking 1\n"),
                &opt);
    TestDataHandler dh;
    dh.Add(MakeRun("run1", kResNs, r.main));
    std::string err;
    auto run = Build(yfl, dh, kFit, &err);
    ASSERT_TRUE(run->IsValid()) << err;
    // The new backward range is the forward one measured from t0 and set on the backward t0: 110 -
    // 100 + 103 = 113 and 5000 - 100 + 103 = 5003.
    EXPECT_EQ(run->GetGoodBin(2), 113);
    EXPECT_EQ(run->GetGoodBin(3), 5003);
    EXPECT_NE(err.find("needed to shift backward data range."), std::string::npos) << err;
    EXPECT_NE(err.find(">> given: 110, 5000"), std::string::npos) << err;
    EXPECT_NE(err.find(">> used : 113, 5003"), std::string::npos) << err;
  }
  {
    // No packing in the file: the reader sets packing 1 (with a warning).
    testing::internal::CaptureStderr();
    YflFile yfl(AsymYfl("fittype 2\nalpha 1\nforward 1\nbackward 2\nbackgr.fix 3 3\nt0 100 100\n"
                        "data 120 5000 120 5000\nfit 0.1 2\n"),
                &opt);
    // The warning is printed while the constructor reads the text, so the capture starts before it
    // and ends here.
    const std::string readErr = testing::internal::GetCapturedStderr();
    ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
    EXPECT_NE(readErr.find("Packing is neither defined here, nor in the GLOBAL block, will set it to 1."),
              std::string::npos)
        << readErr;
    EXPECT_EQ(yfl.Run().GetPacking(), 1);
    TestDataHandler dh;
    dh.Add(MakeRun("run1", kResNs, r.main));
    std::string err;
    auto run = Build(yfl, dh, kFit, &err);
    ASSERT_TRUE(run->IsValid()) << err;
    EXPECT_EQ(run->GetPacking(), 1);
    // A handler filled in memory may still hold none: refused by the model.
    yfl.Run().SetPacking(-1);
    // The GLOBAL block holds no packing either, so the model has no value to fall back on.
    ASSERT_EQ(yfl->GetYflGlobal()->GetPacking(), -1);
    auto refused = Build(yfl, dh, kFit, &err);
    EXPECT_FALSE(refused->IsValid());
    EXPECT_NE(err.find("Couldn't find any packing information!"), std::string::npos) << err;
  }
  {
    // A zero GLOBAL packing (accepted by the reader): refused.
    std::string text = AsymYfl("fittype 2\nalpha 1\nforward 1\nbackward 2\nbackgr.fix 3 3\nt0 100 100\n"
                               "data 120 5000 120 5000\nfit 0.1 2\n");
    // Goes in ahead of the blank line before RUN. The run lines above give no packing of their
    // own, so the global 0 is the one that applies.
    text.insert(text.find("\nRUN"), "\nGLOBAL\npacking 0\n");
    YflFile yfl(text, &opt);
    ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
    TestDataHandler dh;
    dh.Add(MakeRun("run1", kResNs, r.main));
    std::string err;
    auto run = Build(yfl, dh, kFit, &err);
    EXPECT_FALSE(run->IsValid());
    EXPECT_NE(err.find("packing 0 is not allowed"), std::string::npos) << err;
  }
}

TEST(AsymmetryPreparation, ShiftedRangeStaysInsideItsHistogram)
{
  // Forward good bins 50 before their t0 (100), backward 5 before theirs
  // (20): the backward range moves to 50 before its t0, i.e. to -30 .. 4920,
  // and its start is kept at the histogram's first bin.
  const AsymRaw r = MakeAsymRaw();
  PStartupOptions opt;
  YflFile yfl(AsymYfl("fittype 2\nalpha 1\nforward 1\nbackward 2\nbackgr.fix 3 3\nt0 100 20\n"
                      "data 50 5000 15 5000\nfit 0.1 2\npacking 1\n"),
              &opt);
  TestDataHandler dh;
  dh.Add(MakeRun("run1", kResNs, r.main));
  std::string err;
  auto run = Build(yfl, dh, kFit, &err);
  ASSERT_TRUE(run->IsValid()) << err;
  EXPECT_NE(err.find("needed to shift backward data range."), std::string::npos) << err;
  // The forward range is the reference and stays as given.
  EXPECT_EQ(run->GetGoodBin(0), 50);
  EXPECT_EQ(run->GetGoodBin(1), 5000);
  EXPECT_EQ(run->GetGoodBin(2), 0);
  // The end follows the forward end, 5000 - 100 + 20 = 4920, and is not moved when the start is
  // held at 0.
  EXPECT_EQ(run->GetGoodBin(3), 4920);
}

TEST(AsymmetryView, AlphaBetaCorrectedViewWithPlainTheory)
{
  const AsymRaw r = MakeAsymRaw();
  PStartupOptions opt;
  YflFile yfl(AsymYfl("fittype 2\nalpha 1\nforward 1\nbackward 2\nbackgr.fix 3 2\nt0 100 100\n"
                      "data 123 5500 123 5500\nfit 0.1 2\npacking 2\n",
                      {"1.2 0.01", nullptr}, "\nPLOT 2\nruns 1\nview_packing 5\n"),
              &opt);
  ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
  TestDataHandler dh;
  dh.Add(MakeRun("run1", kResNs, r.main));
  std::string err;
  auto run = Build(yfl, dh, kView, &err);
  ASSERT_TRUE(run->IsValid()) << err;
  ASSERT_EQ(run->GetAlphaBetaTag(), 2);
  const PRunData& d = *run->GetData();

  // The view starts at the lowest bin that keeps the packs in step with data bin 123, so it also
  // shows bins before t0. The view packing of 5 replaces the packing of 2 from the run block.
  const int p = 5, sF = 123 % 5; // 3; backward the same
  // (6000 - 3) / 5 gives 1199 full packs; the loop leaves out the last one, so 1198 values are
  // expected.
  const int n = (static_cast<int>(kBins) - sF) / p;
  const PDoubleVector& f = r.main[0].counts;
  const PDoubleVector& b = r.main[1].counts;
  PDoubleVector val;
  for (int g = 0; g + 1 < n; ++g) {
    double sf = 0.0, sb = 0.0, ef2 = 0.0, eb2 = 0.0;
    for (int k = 0; k < p; ++k) {
      const size_t i = static_cast<size_t>(sF + g * p + k);
      sf += f[i] - 3.0;
      sb += b[i] - 2.0;
      // The squared error of a count is the count itself, and 1 for an empty bin. It is taken from
      // the raw count, without the background subtraction.
      ef2 += f[i] == 0.0 ? 1.0 : f[i];
      eb2 += b[i] == 0.0 ? 1.0 : b[i];
    }
    const double mf = sf / p, mb = sb / p;
    // The full size is compared after the loop, so this check keeps the indexing below within
    // bounds if the model returns too few values.
    ASSERT_LT(static_cast<size_t>(g), d.GetValue()->size());
    // In the view alpha corrects the data, where the fit puts it into the theory. The curve
    // checked further down can therefore be the plain asymmetry.
    ExpectRel((*d.GetValue())[static_cast<size_t>(g)], (1.2 * mf - mb) / (1.2 * mf + mb), 1e-12);
    const double efm = std::sqrt(ef2) / p, ebm = std::sqrt(eb2) / p, s = mf + mb;
    ExpectRel((*d.GetError())[static_cast<size_t>(g)],
              2.0 / (s * s) * std::sqrt(mb * mb * efm * efm + mf * mf * ebm * ebm), 1e-12);
    val.push_back(0);
  }
  EXPECT_EQ(d.GetValue()->size(), val.size());
  // (3 - 0.5 + 2.5 - 100) * 0.0005 = -0.0475 us, the middle of the first pack, before t0.
  EXPECT_DOUBLE_EQ(d.GetDataTimeStart(), kRes * (sF - 0.5 + p * 0.5 - 100.0));

  // Plain theory, 8 times finer, values above 10 in magnitude stored as 0.
  ASSERT_EQ(d.GetTheory()->size(), 8 * (kBins / p));
  for (size_t i = 0; i < d.GetTheory()->size(); i += 113) {
    const double t = d.GetTheoryTimeStart() + static_cast<double>(i) * d.GetTheoryTimeStep();
    ExpectRel((*d.GetTheory())[i], TF(t, 0.22, 0.5, 10.0, 3.0));
  }
}

TEST(AsymmetryView, RotatingFrameView)
{
  const AsymRaw r = MakeAsymRaw();
  PStartupOptions opt;
  YflFile yfl(AsymYfl("fittype 2\nalpha 1\nforward 1\nbackward 2\nbackgr.fix 3 2\nt0 100 100\n"
                      "data 120 5500 120 5500\nfit 0.1 2\npacking 2\n",
                      {"1.0 0", nullptr}, "\nPLOT 2\nruns 1\nrrf_freq 2.5 MHz\nrrf_packing 40\nrrf_phase 30\n"),
              &opt);
  ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
  TestDataHandler dh;
  dh.Add(MakeRun("run1", kResNs, r.main));
  std::string err;
  auto run = Build(yfl, dh, kView, &err);
  ASSERT_TRUE(run->IsValid()) << err;
  const PRunData& d = *run->GetData();

  const int p = 40, sF = 120 % 40; // 0
  const int n = static_cast<int>(kBins) - sF;
  const double omega = 2.0 * kPi * 2.5, phi = 30.0 * kPi / 180.0;
  const PDoubleVector& f = r.main[0].counts;
  const PDoubleVector& b = r.main[1].counts;
  PDoubleVector a, s2;
  for (int j = 0; j < n; ++j) {
    const double fv = f[static_cast<size_t>(sF + j)] - 3.0, bv = b[static_cast<size_t>(sF + j)] - 2.0;
    const double ef = f[static_cast<size_t>(sF + j)] == 0.0 ? 1.0 : std::sqrt(f[static_cast<size_t>(sF + j)]);
    const double eb = b[static_cast<size_t>(sF + j)] == 0.0 ? 1.0 : std::sqrt(b[static_cast<size_t>(sF + j)]);
    const double s = fv + bv;
    const double asym = s == 0.0 ? 0.0 : (fv - bv) / s;
    const double err = s == 0.0 ? 1.0 : 2.0 / (s * s) * std::sqrt(bv * bv * ef * ef + fv * fv * eb * eb);
    // Each bin is rotated before packing. The product of the 3 MHz signal and the 2.5 MHz frame
    // holds a 0.5 MHz and a 5.5 MHz part, and the factor 2 keeps the slow part at its full
    // amplitude.
    a.push_back(asym * 2.0 * std::cos(phi + omega * kRes * (sF - 100 + j)));
    s2.push_back(err * err);
  }
  // (6000 - 1) / 40 = 149, so the 150th pack, which would end exactly at the last bin, is left
  // out.
  const size_t groups = static_cast<size_t>((n - 1) / p);
  ASSERT_EQ(d.GetValue()->size(), groups);
  for (size_t g = 0; g < groups; ++g) {
    double s = 0.0, e = 0.0;
    for (int k = 0; k < p; ++k) {
      s += a[g * p + static_cast<size_t>(k)];
      e += s2[g * p + static_cast<size_t>(k)];
    }
    ExpectRel((*d.GetValue())[g], s / p, 1e-11);
    ExpectRel((*d.GetError())[g], std::sqrt(e) / p, 1e-11);
  }
  // The middle of the first pack of 40: (20 - 0.5 - 100) * 0.0005 = -0.04025 us.
  EXPECT_DOUBLE_EQ(d.GetDataTimeStart(), kRes * (p * 0.5 + sF - 0.5 - 100));

  // Theory: quarter-period averages, low-pass filtered.
  const double T = (kPi / 2.0) / omega;
  // A quarter of the 2.5 MHz period is 0.1 us. The bin count is truncated to a whole number, and
  // the step is then T / q so that q steps fill the quarter period exactly.
  const unsigned int q = static_cast<unsigned int>(T / kRes);
  const double step = T / q;
  PDoubleVector theo;
  for (int j = 0; j < n; ++j) {
    const double t = d.GetDataTimeStart() + j * step;
    theo.push_back(TF(t, 0.22, 0.5, 10.0, 3.0) * 2.0 * std::cos(phi + omega * t));
  }
  PDoubleVector avg;
  // As with the packs, a group that would end exactly at the last value is dropped.
  for (size_t g = 0; (g + 1) * q < theo.size(); ++g) {
    double s = 0.0;
    for (unsigned int k = 0; k < q; ++k)
      s += theo[g * q + k];
    avg.push_back(s / q);
  }
  const PDoubleVector& c = run->GetKaiserCoeff();
  ASSERT_EQ(c.size(), 38u);
  ASSERT_EQ(d.GetTheory()->size(), avg.size());
  for (size_t i = 37; i < avg.size(); i += 7) {
    double s = 0.0;
    for (size_t j = 0; j < 38; ++j)
      s += c[j] * avg[i - j];
    EXPECT_NEAR((*d.GetTheory())[i], s, 1e-12) << i;
  }
  EXPECT_NEAR(d.GetTheoryTimeStep(), step * q, 1e-15);
  // The first average lies (q - 1) / 2 fine steps after the start. The start is then moved back by
  // 19 averaged steps, half of the 38 coefficients, to allow for the delay of the filter.
  EXPECT_NEAR(d.GetTheoryTimeStart(), d.GetDataTimeStart() + step * (q - 1) * 0.5 - step * q * 19.0, 1e-12);
}

} // namespace
