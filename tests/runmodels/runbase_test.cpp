// Run model base: fit-range setter, low-pass filter, refusals of the base
// constructor; the thread policy of the sums.
#include <cmath>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "PRunAsymmetry.h"
#include "PRunBase.h"
#include "PRunMuMinus.h"
#include "PRunSingleHisto.h"
#include "PThreadPolicy.h"
#include "RunModelTestUtil.h"

using namespace rmtest;

namespace
{

// The base alone, with a run number of choice.
class BareRun : public PRunBase
{
public:
  // Setting fRunNo directly and stubbing the overrides leaves only the code of PRunBase itself
  // under test.
  explicit BareRun(unsigned int runNo) { fRunNo = runNo; }
  double CalcChiSquare(const PDoubleVector&) override { return 0.0; }
  double CalcMaxLikelihood(const PDoubleVector&) override { return 0.0; }
  void CalcTheory() override {}
  bool PrepareData() override { return true; }
};

// The -1 becomes the largest unsigned int and has to come back unchanged. CleanUp runs twice
// because a repeated call must do no harm.
TEST(RunBase, DefaultState)
{
  BareRun r(static_cast<unsigned int>(-1));
  EXPECT_TRUE(r.IsValid());
  EXPECT_EQ(r.GetRunNo(), static_cast<unsigned int>(-1));
  EXPECT_EQ(r.GetTimeResolution(), -1.0);
  EXPECT_EQ(r.GetFitStartTime(), PXELO_UNDEFINED);
  EXPECT_EQ(r.GetFitEndTime(), PXELO_UNDEFINED);
  EXPECT_EQ(r.GetMetaData().fField, PXELO_UNDEFINED);
  EXPECT_TRUE(r.GetFuncValues().empty());
  r.CleanUp();
  r.CleanUp();
}

TEST(RunBase, SetFitRange)
{
  struct {
    unsigned int runNo;
    PDoublePairVector ranges;
    double start, end;
    // Text that stderr has to contain; nullptr demands silence, as for the equal bounds 2.0 and
    // 2.0.
    const char* message;
  } cases[] = {
      {5, {{0.1, 8.0}}, 0.1, 8.0, nullptr},
      {1, {{0.1, 8.0}, {0.2, 7.0}, {0.3, 6.0}}, 0.2, 7.0, nullptr},
      {3,
       {{0.1, 8.0}, {0.2, 7.0}, {0.3, 6.0}},
       PXELO_UNDEFINED,
       PXELO_UNDEFINED,
       ">> PRunBase::SetFitRange(): **ERROR** yfl-file run entry 3 not present in fit range vector."},
      {0, {}, PXELO_UNDEFINED, PXELO_UNDEFINED, "not present in fit range vector."},
      {0, {{5.0, 0.1}}, 0.1, 5.0, ">> PRunBase::SetFitRange(): **WARNING** start=5 is > as end=0.1"},
      {0, {{2.0, 2.0}}, 2.0, 2.0, nullptr},
  };
  for (const auto& c : cases) {
    BareRun r(c.runNo);
    testing::internal::CaptureStderr();
    r.SetFitRange(c.ranges);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.GetFitStartTime(), c.start);
    EXPECT_EQ(r.GetFitEndTime(), c.end);
    if (c.message)
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    else
      EXPECT_TRUE(err.empty()) << err;
  }
}

// Modified Bessel function I0 by its series, for the reference window.
double I0(double x)
{
  // Term k is term k-1 times (x/2)^2/k^2, which avoids computing large factorials. For the
  // argument of about 5.65 used below, the terms are negligible long before k reaches 200.
  double s = 1.0, term = 1.0;
  for (int k = 1; k < 200; ++k) {
    term *= (x / 2.0) * (x / 2.0) / (k * k);
    s += term;
  }
  return s;
}

TEST(RunBase, KaiserFilterCoefficientsAndFilter)
{
  BareRun r(0);
  const double dt = 0.002, wc = 8.5;
  r.GetData()->SetTheoryTimeStep(dt);
  r.GetData()->SetTheoryTimeStart(0.5);
  r.CalculateKaiserFilterCoeff(wc, 60.0, 0.2);
  const PDoubleVector& c = r.GetKaiserCoeff();
  // The checks below index up to c[37], so a wrong size has to end the test here.
  ASSERT_EQ(c.size(), 38u);
  double sum = 0.0;
  for (double v : c)
    sum += v;
  // With coefficients that add up to 1, a constant theory keeps its height through the filter.
  EXPECT_NEAR(sum, 1.0, 1e-14);

  // Independent design: Kaiser beta for A = 60, M = 37.
  const double beta = 0.1102 * (60.0 - 8.7);
  // The centre 18.5 falls between two coefficients, so x is never 0 and the quotient below needs
  // no special case. At both ends x / half is 1 in magnitude, the root is 0 and the window drops
  // to 1 / I0(beta).
  const double half = 37.0 / 2.0;
  PDoubleVector ref;
  double rs = 0.0;
  for (int i = 0; i <= 37; ++i) {
    const double x = i - half;
    const double v =
        std::sin(wc * dt * x) / (kPi * dt * x) * I0(beta * std::sqrt(1.0 - (x / half) * (x / half))) / I0(beta);
    ref.push_back(v);
    rs += v;
  }
  for (size_t i = 0; i < 38; ++i) {
    EXPECT_NEAR(c[i], ref[i] / rs, 1e-13) << i;
    EXPECT_NEAR(c[i], c[37 - i], 1e-15) << i; // linear phase
  }

  // The filter on a theory of 100 values.
  PDoubleVector theo(100);
  for (size_t i = 0; i < theo.size(); ++i) {
    theo[i] = std::cos(0.3 * static_cast<double>(i)) + 0.01 * static_cast<double>(i);
    r.GetData()->AppendTheoryValue(theo[i]);
  }
  r.FilterTheo();
  const PDoubleVector& out = *r.GetData()->GetTheory();
  ASSERT_EQ(out.size(), 100u);
  // Output i needs the 37 values before it, so the first 37 outputs cannot be formed and are set
  // to zero. From 37 on, each is the sum of c[j] times the theory value j steps earlier.
  for (size_t i = 0; i < 37; ++i)
    EXPECT_EQ(out[i], 0.0) << i;
  for (size_t i = 37; i < 100; ++i) {
    double s = 0.0;
    for (size_t j = 0; j < 38; ++j)
      s += c[j] * theo[i - j];
    EXPECT_NEAR(out[i], s, 1e-13) << i;
  }
  // The start moves back by half the number of coefficients, 19 steps of 0.002, from 0.5 to 0.462,
  // to make up for the delay of the filter.
  EXPECT_NEAR(r.GetData()->GetTheoryTimeStart(), 0.5 - 19 * dt, 1e-15);
}

// An empty coefficient list gives an empty sum for each point: the theory keeps its five entries,
// all zero, and the start time does not move.
TEST(RunBase, FilterWithoutCoefficientsGivesZeros)
{
  BareRun r(0);
  r.GetData()->SetTheoryTimeStep(0.1);
  r.GetData()->SetTheoryTimeStart(1.0);
  for (int i = 0; i < 5; ++i)
    r.GetData()->AppendTheoryValue(1.0);
  r.FilterTheo();
  EXPECT_EQ(*r.GetData()->GetTheory(), PDoubleVector(5, 0.0));
  EXPECT_EQ(r.GetData()->GetTheoryTimeStart(), 1.0);
}

// Each argument is pasted in as whole lines and must end with a newline. An empty functions string
// drops the FUNCTIONS heading too, and map lands inside the RUN block.
std::string BaseYfl(const std::string& theory, const std::string& functions, const std::string& map)
{
  std::string s = "t\nFITPARAMETER\n        1 N0 400 1 none\n        2 bkg 4 0.1 none\n        3 asym 0.2 0.01 none\n"
                  "\nTHEORY\n" +
                  theory;
  if (!functions.empty())
    s += "\nFUNCTIONS\n" + functions;
  s += "\nRUN run1 MUE4 PSI mdu\nfittype 0\nnorm 1\nbackgr.fit 2\n" + map +
       "forward 1\nt0 10.0\ndata 20 90\nfit 0.01 0.1\npacking 1\n\nCOMMANDS\nMIGRAD\n";
  return s;
}

// The RUN block has one map entry but fun1 asks for map2; then par9 and asymmetry 7 point past the
// three fit parameters. In each case the constructor returns normally and reports through IsValid
// and stderr.
TEST(RunBase, RefusedFunctionsAndTheoryMakeTheModelInvalid)
{
  struct {
    std::string yfl;
    const char* message;
  } cases[] = {
      {BaseYfl("asymmetry 3\n", "fun1 = map2 * par1\n", "map 1\n"),
       "**SEVERE ERROR** PRunBase::PRunBase: map and/or parameter out of range in FUNCTIONS."},
      {BaseYfl("asymmetry 3\n", "fun1 = par9 * 2\n", ""),
       "**SEVERE ERROR** PRunBase::PRunBase: map and/or parameter out of range in FUNCTIONS."},
      {BaseYfl("asymmetry 7\n", "", ""), "**SEVERE ERROR** PRunBase::PRunBase: Theory is not valid :-(, will quit"},
  };
  PStartupOptions opt;
  for (const auto& c : cases) {
    YflFile yfl(c.yfl, &opt);
    TestDataHandler dh;
    dh.Add(MakeRun("run1", 1.0, {{1, 10.0, PDoubleVector(100, 50.0)}}));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    PRunSingleHisto run(yfl.get(), &dh, 0, kFit, false);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(run.IsValid()) << c.message;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  // A run index beyond the RUN blocks.
  YflFile yfl(BaseYfl("asymmetry 3\n", "", ""), &opt);
  // Index 4 is asked of a file with a single RUN block; the constructor has to notice this before
  // it reads the block.
  TestDataHandler dh;
  testing::internal::CaptureStderr();
  PRunSingleHisto run(yfl.get(), &dh, 4, kFit, false);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(run.IsValid());
}

// Values are stored by position, not by function number, so fun5 sits at index 2. With B = 150,
// fun2 is 0.25 + 150 / 1000 = 0.4. T0 yields the 12.5 handed to MakeRun, not the t0 bin 10.
TEST(RunBase, FunctionValuesOnePerEntryAndRefreshedPerEvaluation)
{
  PStartupOptions opt;
  YflFile yfl(BaseYfl("asymmetry fun2\n", "fun1 = par1 * 2\nfun2 = par3 + B / 1000\nfun5 = T0\n", ""), &opt);
  ASSERT_EQ(yfl.Status(), PYFL_SUCCESS);
  TestDataHandler dh;
  dh.Add(MakeRun("run1", 1.0, {{1, 10.0, PDoubleVector(100, 50.0)}}, 150.0, PXELO_UNDEFINED, {12.5}));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  PRunSingleHisto run(yfl.get(), &dh, 0, kFit, false);
  testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(run.IsValid()) << err;
  // Until the first evaluation there is one zero per entry; CalcChiSquare then fills them from its
  // parameter vector.
  EXPECT_EQ(run.GetFuncValues(), PDoubleVector(3, 0.0));
  run.CalcChiSquare({400.0, 4.0, 0.25});
  ASSERT_EQ(run.GetFuncValues().size(), 3u);
  EXPECT_DOUBLE_EQ(run.GetFuncValues()[0], 800.0);
  EXPECT_DOUBLE_EQ(run.GetFuncValues()[1], 0.25 + 0.15);
  EXPECT_DOUBLE_EQ(run.GetFuncValues()[2], 12.5);
}

TEST(RunBase, ModelsWithoutTheoryEvaluateToNothing)
{
  PRunSingleHisto single;
  PRunMuMinus muMinus;
  PRunAsymmetry asym;
  EXPECT_EQ(single.GetPacking(), -1);
  EXPECT_EQ(single.GetStartTimeBin(), -1);
  EXPECT_TRUE(single.GetScaleN0AndBkg());
  EXPECT_EQ(muMinus.GetPacking(), -1);
  EXPECT_EQ(asym.GetPacking(), -1);
  const PDoubleVector par = {1.0, 2.0};
  // Calls go through the base pointer, so the override of each model has to cope with having no
  // theory.
  for (PRunBase* r :
       {static_cast<PRunBase*>(&single), static_cast<PRunBase*>(&muMinus), static_cast<PRunBase*>(&asym)}) {
    EXPECT_EQ(r->CalcChiSquare(par), 0.0);
    r->CalcTheory();
    EXPECT_TRUE(r->GetData()->GetTheory()->empty());
  }
  EXPECT_EQ(single.CalcMaxLikelihood(par), 0.0);
  EXPECT_EQ(muMinus.CalcMaxLikelihood(par), 0.0);
}

// The thread policy a program hands down: the threads it asks for, the
// share of a busy machine only under the dynamic policy with every core
// asked for, and its own pool, which runs every block of a job once on at
// most the threads given.
TEST(ThreadPolicy, ThreadsAskedForAndTheBlocksOfAJob)
{
  const int all = PThreadPolicy().GetNoOfThreads();
  ASSERT_GE(all, 1);
  // Three threads are requested explicitly, so a result of 1 shows the build and not a small
  // machine.
  if (PThreadPolicy(3).GetNoOfThreads() == 1)
    GTEST_SKIP() << "built without OpenMP: every sum on one thread";
  struct Case {
    int threads;
    bool dynamic;
    int asked;
  };
  // Zero and negative counts both mean every core. An explicit 3 stays 3 even when the policy is
  // dynamic.
  for (const Case& c :
       {Case{0, false, all}, Case{-2, false, all}, Case{3, false, 3}, Case{3, true, 3}, Case{0, true, all}}) {
    SCOPED_TRACE(std::to_string(c.threads) + (c.dynamic ? " dynamic" : ""));
    const PThreadPolicy policy(c.threads, c.dynamic);
    EXPECT_EQ(policy.IsDynamic(), c.dynamic);
    EXPECT_EQ(policy.GetNoOfThreads(), c.asked);
    const int now = policy.GetSumThreads();
    // The share of a busy machine changes with its load, so only its bounds can be checked.
    if (c.dynamic && c.threads <= 0) {
      EXPECT_GE(now, 1);
      EXPECT_LE(now, all);
    } else {
      EXPECT_EQ(now, c.asked);
    }
  }
  const PThreadPolicy two(2), four(4);
  for (const PThreadPolicy* policy : {&two, &four}) {
    std::mutex m;
    std::set<std::thread::id> threads;
    std::vector<int> runs(100, 0);
    // Blocks may run at the same time, so the lock guards both the counters and the set of thread
    // ids.
    policy->ParallelBlocks(100, policy->GetNoOfThreads(), [&](int k) {
      std::lock_guard<std::mutex> lock(m);
      ++runs[static_cast<size_t>(k)];
      threads.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(runs, std::vector<int>(100, 1));
    // Fewer threads than allowed is fine, since one thread may finish several blocks before
    // another starts.
    EXPECT_LE(threads.size(), static_cast<size_t>(policy->GetNoOfThreads()));
  }
}

} // namespace
