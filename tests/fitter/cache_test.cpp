// The kept run values of the collection on global fits: shared parameters,
// per-run parameters through maps, FUNCTIONS with maps and temperatures, a
// RUN-block function; the parameters each model reads; whole fits (MIGRAD,
// FIX, RELEASE, FIT_RANGE in time, in bins and RESET, HESSE, MINOS; the
// likelihood with SECTOR and SAVE; chi-square only; packed runs with their
// own t0) with and without the kept values: the same calls and the same
// bits at every call; every change of the fit points reaches them; user
// functions whose values may depend on other runs are never kept. The
// print level of one fit is not another's.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../runmodels/RunModelTestUtil.h"
#include "PFitter.h"
#include "PFitterFcn.h"
#include "PRunAsymmetry.h"
#include "PRunListCollection.h"
#include "PRunSingleHisto.h"
#include "PUserFcnBase.h"
#include "PUserFcnRegistry.h"

using namespace rmtest;

namespace
{

constexpr int kRuns = 5;
constexpr size_t kBins = 2000;
constexpr double kResNs = 0.78125;

// Parameters: 1 asym, 2 rate, 3 freq, 4 dfreq/dT, 5 one (fixed), then per
// run k: N0 6+3k, background 7+3k, phase 8+3k, and for runs 1.. their rate
// scale 6+3*kRuns+(k-1). Run 0 reaches its N0 through a RUN-block function
// of its map and its rate scale is the fixed parameter 5.
int N0(int k)
{
  return 6 + 3 * k;
}
int Scale(int k)
{
  return k == 0 ? 5 : 6 + 3 * kRuns + (k - 1);
}
double Temp(int k)
{
  return 5.0 + 10.0 * k;
}

// The t0 bin of run k: 100, or rising by t0Step from run to run.
double T0(int k, int t0Step)
{
  return 100.0 + t0Step * k;
}

// With asymmetry a sixth RUN block of fit type 2 (alpha 5+3*kRuns+kRuns,
// phase of run 0, rate scale 5). Packed by packing; the runs' t0 from T0.
std::string GlobalYfl(const std::string& commands, bool asymmetry = false, int packing = 1, int t0Step = 0)
{
  std::ostringstream y;
  y << "global fit\nFITPARAMETER\n"
       "  1 Asym   0.19   0.01  none\n"
       "  2 Rate   0.32   0.01  none\n"
       "  3 Freq   1.29   0.01  none\n"
       "  4 dFdT   0.0    0.001 none\n"
       "  5 One    1.0    0     none\n";
  for (int k = 0; k < kRuns; ++k)
    y << "  " << N0(k) << " N0_" << k << "  " << 1000.0 + 40.0 * k << "  1  none\n"
      << "  " << N0(k) + 1 << " Bkg_" << k << "  " << 6.0 << "  0.1  none\n"
      << "  " << N0(k) + 2 << " Ph_" << k << "  " << 12.0 + 5.0 * k << "  1  none\n";
  for (int k = 1; k < kRuns; ++k)
    y << "  " << Scale(k) << " Sc_" << k << "  1.0  0.01  none\n";
  const int alpha = 6 + 3 * kRuns + (kRuns - 1);
  if (asymmetry)
    y << "  " << alpha << " Alpha  1.0  0.01  none\n";
  y << "\nTHEORY\nasymmetry 1\nsimplExpo fun1\nTFieldCos map1 fun2\n"
       "\nFUNCTIONS\nfun1 = par2 * map2\nfun2 = par3 + par4 * T0\nfun3 = map3\n"
       "\nGLOBAL\nfittype 0\nfit 0.01 1.9\npacking "
    << packing << "\n";
  for (int k = 0; k < kRuns; ++k) {
    y << "\nRUN run" << k << " VUQ KXN KXN-BIN\n";
    if (k == 0)
      y << "norm fun3\n";
    else
      y << "norm " << N0(k) << "\n";
    y << "backgr.fit " << N0(k) + 1 << "\nmap " << N0(k) + 2 << " " << Scale(k) << " " << N0(k)
      << " 0 0 0 0 0 0 0\nforward 1\nt0 " << T0(k, t0Step) << "\ndata " << T0(k, t0Step) + 10 << " " << kBins - 10
      << "\n";
  }
  if (asymmetry)
    y << "\nRUN runA VUQ KXN KXN-BIN\nfittype 2\nalpha " << alpha << "\nmap " << N0(0) + 2
      << " 5 0 0 0 0 0 0 0 0\nforward 1\nbackward 2\nbackgr.fix 3 3\nt0 100 100\ndata 110 " << kBins - 10 << " 110 "
      << kBins - 10 << "\n";
  y << "\nCOMMANDS\n" << commands;
  return y.str();
}

void AddGlobalRuns(TestDataHandler& dh, int t0Step = 0)
{
  const double res = kResNs / 1000.0;
  for (int k = 0; k < kRuns; ++k) {
    const double rate = 0.3 * (k == 0 ? 1.0 : 1.0 + 0.1 * k), freq = 1.3 + 0.002 * Temp(k);
    dh.Add(MakeRun("run" + std::to_string(k), kResNs,
                   {{1, T0(k, t0Step),
                     PositronHisto(kBins, T0(k, t0Step), res, 950.0 / kResNs * res * 1000.0 + 30.0 * k, 5.0, 0.2, rate,
                                   15.0 + 5.0 * k, freq, 100u + static_cast<unsigned int>(k))}},
                   100.0, PXELO_UNDEFINED, {Temp(k)}));
  }
  dh.Add(MakeRun("runA", kResNs,
                 {{1, 100.0, PositronHisto(kBins, 100.0, res, 900.0, 3.0, 0.2, 0.3, 15.0, 1.31, 7)},
                  {2, 100.0, PositronHisto(kBins, 100.0, res, 870.0, 3.0, 0.2, 0.3, 195.0, 1.31, 8)}},
                 100.0, PXELO_UNDEFINED, {Temp(0)}));
}

std::vector<std::uint64_t> Bits(const PDoubleVector& v)
{
  std::vector<std::uint64_t> b(v.size());
  std::memcpy(b.data(), v.data(), v.size() * sizeof(double));
  return b;
}

std::uint64_t Bits(double v)
{
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Standard output and error swallowed while alive.
class Quiet
{
public:
  Quiet() : fOut(std::cout.rdbuf(nullptr)), fErr(std::cerr.rdbuf(nullptr)) {}
  ~Quiet()
  {
    std::cout.rdbuf(fOut);
    std::cerr.rdbuf(fErr);
  }

private:
  std::streambuf* fOut;
  std::streambuf* fErr;
};

// One fit description, its data and its collection with every RUN block.
struct GlobalSetup {
  GlobalSetup(const std::string& text, bool keep, int t0Step = 0) : yfl(text)
  {
    AddGlobalRuns(data, t0Step);
    runs = std::make_unique<PRunListCollection>(yfl.get(), &data);
    runs->SetRunCache(keep);
    Quiet q;
    for (unsigned int i = 0; i < yfl->GetNoOfRuns(); ++i)
      ok = runs->Add(static_cast<int>(i), kFit) && ok;
  }
  PDoubleVector Params() const
  {
    PDoubleVector p;
    for (const auto& e : *const_cast<GlobalSetup*>(this)->yfl->GetYflParamList())
      p.push_back(e.fValue);
    return p;
  }
  YflFile yfl;
  TestDataHandler data;
  std::unique_ptr<PRunListCollection> runs;
  bool ok = true;
};

// Every call of the objective: its parameters and value.
struct Path {
  std::vector<std::vector<std::uint64_t>> par;
  std::vector<std::uint64_t> value;
};

struct FitOutcome {
  Path path;
  PDoubleVector values, steps;
  unsigned long runEvaluations = 0, runsKept = 0;
  std::vector<PSectorChisq> sectors;
  std::string report; // MINUIT2.OUTPUT without its times
};

// The report without the lines that hold times or dates.
std::string Timeless(const std::string& path)
{
  std::ifstream in(path);
  std::string line, out;
  while (std::getline(in, line))
    if (line.find("sec") == std::string::npos && line.find("output file from") == std::string::npos)
      out += line + "\n";
  return out;
}

FitOutcome Fit(const std::string& text, bool keep, int t0Step = 0)
{
  GlobalSetup s(text, keep, t0Step);
  EXPECT_TRUE(s.ok);
  FitOutcome o;
  s.runs->SetEvaluateObserver([&o](const PDoubleVector& par, double value) {
    o.path.par.push_back(Bits(par));
    o.path.value.push_back(Bits(value));
  });
  // SAVE writes its reports into the working directory
  const auto cwd = std::filesystem::current_path();
  const auto dir =
      std::filesystem::path(testing::TempDir()) / ("cache_" + std::to_string(::getpid()) + (keep ? "_kept" : "_full"));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  {
    Quiet q;
    PFitter fitter(s.yfl.get(), s.runs.get(), false);
    EXPECT_TRUE(fitter.IsValid());
    fitter.DoFit();
    o.sectors = fitter.GetSectorList();
  }
  o.report = Timeless((dir / "MINUIT2.OUTPUT").string());
  std::filesystem::current_path(cwd);
  std::filesystem::remove_all(dir);
  for (const auto& p : *s.yfl->GetYflParamList()) {
    o.values.push_back(p.fValue);
    o.steps.push_back(p.fStep);
  }
  o.runEvaluations = s.runs->GetNoOfRunEvaluations();
  o.runsKept = s.runs->GetNoOfRunsKept();
  return o;
}

void ExpectSamePath(const FitOutcome& kept, const FitOutcome& full)
{
  ASSERT_EQ(kept.path.value.size(), full.path.value.size()); // the same number of calls
  for (size_t i = 0; i < full.path.value.size(); ++i) {
    ASSERT_EQ(kept.path.par[i], full.path.par[i]) << "call " << i;
    ASSERT_EQ(kept.path.value[i], full.path.value[i]) << "call " << i;
  }
  EXPECT_EQ(Bits(kept.values), Bits(full.values));
  EXPECT_EQ(Bits(kept.steps), Bits(full.steps));
  EXPECT_EQ(kept.report, full.report);
  // the full path evaluates every model at every call, the kept one far fewer
  EXPECT_EQ(full.runsKept, 0u);
  EXPECT_GT(kept.runsKept, 0u);
  EXPECT_LT(kept.runEvaluations * 2, full.runEvaluations);
}

} // namespace

// The parameters each model reads, through THEORY, maps, FUNCTIONS (with
// maps) and the RUN block: a change of any other leaves its value's bits
// as they are, a change of one of them changes it.
TEST(KeptRunValues, UsedParametersAreWhatEachModelReads)
{
  GlobalSetup s(GlobalYfl("MIGRAD\n", true), false);
  ASSERT_TRUE(s.ok);
  const PDoubleVector par = s.Params();
  const int alpha = 6 + 3 * kRuns + (kRuns - 1);
  for (unsigned int b = 0; b <= kRuns; ++b) {
    SCOPED_TRACE("RUN block " + std::to_string(b));
    PUIntVector expected = {0, 1, 2, 3};
    const int k = b < kRuns ? static_cast<int>(b) : 0;
    if (b < kRuns) {
      for (int no : {Scale(k), N0(k), N0(k) + 1, N0(k) + 2})
        expected.push_back(static_cast<unsigned int>(no - 1));
    } else {
      for (int no : {5, N0(0) + 2, alpha})
        expected.push_back(static_cast<unsigned int>(no - 1));
    }
    std::sort(expected.begin(), expected.end());
    Quiet q;
    std::unique_ptr<PRunBase> model;
    if (b < kRuns)
      model = std::make_unique<PRunSingleHisto>(s.yfl.get(), &s.data, b, kFit, false);
    else
      model = std::make_unique<PRunAsymmetry>(s.yfl.get(), &s.data, b, kFit, false);
    ASSERT_TRUE(model->IsValid());
    EXPECT_EQ(model->UsedParameters(), expected);
    EXPECT_TRUE(model->DependsOnParamsOnly());
    const std::uint64_t base = Bits(model->CalcChiSquare(par));
    for (unsigned int i = 0; i < par.size(); ++i) {
      PDoubleVector p = par;
      p[i] = p[i] * 1.01 + 0.01;
      const bool used = std::find(expected.begin(), expected.end(), i) != expected.end();
      if (used)
        EXPECT_NE(Bits(model->CalcChiSquare(p)), base) << "parameter " << i + 1;
      else
        EXPECT_EQ(Bits(model->CalcChiSquare(p)), base) << "parameter " << i + 1;
    }
  }
}

// Whole fits with and without the kept values: every call has the same
// parameters and the same value, bit for bit, so MIGRAD, HESSE and MINOS
// make the same calls; FIX, RELEASE and the fit ranges between them (MINOS
// on the shared parameters and those of the first run).
TEST(KeptRunValues, FitsTakeTheSamePathBitForBit)
{
  const std::string commands = "MIGRAD\nFIX 1, 4\nFIT_RANGE 0.05 1.6\nMIGRAD\nRELEASE 1, 4\n"
                               "FIT_RANGE fgb+20 lgb-300\nMIGRAD\nHESSE\n"
                               "FIX 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20\nMINOS\n";
  const FitOutcome kept = Fit(GlobalYfl(commands, true), true);
  const FitOutcome full = Fit(GlobalYfl(commands, true), false);
  ExpectSamePath(kept, full);
  EXPECT_GT(full.path.value.size(), 1000u);
}

// The likelihood, with SECTOR statistics and SAVE (expected statistics per
// run, per-run values of every sector): the same path, records and report.
TEST(KeptRunValues, LikelihoodSectorsAndReportAreTheSame)
{
  const std::string commands =
      "MAX_LIKELIHOOD\nSECTOR 0.8 1.5\nMIGRAD\nSAVE\nFIT_RANGE 0.03 1.7\nMIGRAD\nFIT_RANGE RESET\nMIGRAD\nSAVE\n";
  const FitOutcome kept = Fit(GlobalYfl(commands), true);
  const FitOutcome full = Fit(GlobalYfl(commands), false);
  ExpectSamePath(kept, full);
  ASSERT_EQ(kept.sectors.size(), 2u);
  ASSERT_EQ(full.sectors.size(), 2u);
  EXPECT_NE(kept.report.find("SECTOR RESULTS"), std::string::npos);
  for (size_t s = 0; s < 2; ++s) {
    const PSectorChisq &a = kept.sectors[s], &b = full.sectors[s];
    EXPECT_EQ(Bits(a.GetChisq()), Bits(b.GetChisq()));
    EXPECT_EQ(Bits(a.GetExpectedChisq()), Bits(b.GetExpectedChisq()));
    EXPECT_GT(a.GetExpectedChisq(), 0.0);
    EXPECT_EQ(a.GetNDF(), b.GetNDF());
    for (unsigned int r = 0; r < a.GetNoRuns(); ++r) {
      EXPECT_EQ(Bits(a.GetChisq(r)), Bits(b.GetChisq(r)));
      EXPECT_EQ(Bits(a.GetExpectedChisq(r)), Bits(b.GetExpectedChisq(r)));
      EXPECT_GT(a.GetChisq(r), 0.0);
    }
  }
}

// The chi-square-only evaluation prints the same lines (totals, expected
// values and per-run values of the whole range and of each sector).
TEST(KeptRunValues, ChisqOnlyLinesAreTheSame)
{
  std::string out[2];
  for (int keep = 0; keep < 2; ++keep) {
    GlobalSetup s(GlobalYfl("SECTOR 0.8 1.5\nMIGRAD\n"), keep == 1);
    ASSERT_TRUE(s.ok);
    testing::internal::CaptureStdout();
    {
      PFitter fitter(s.yfl.get(), s.runs.get(), true);
      fitter.DoFit();
    }
    out[keep] = testing::internal::GetCapturedStdout();
  }
  EXPECT_EQ(out[1], out[0]);
  EXPECT_NE(out[0].find(">> Sector 2"), std::string::npos);
  EXPECT_NE(out[0].find("red.chisq_e"), std::string::npos);
}

// PRINT_LEVEL sets the minimiser's messages of its own fit: MIGRAD's
// progress of a fit at level 2, and of a fit after it in the same process
// without PRINT_LEVEL errors only.
TEST(FitterPrintLevel, EachFitPrintsAtItsOwnLevel)
{
  const std::string commands[] = {"PRINT_LEVEL 2\nMIGRAD\n", "MIGRAD\n"};
  std::string err[2];
  for (int k = 0; k < 2; ++k) {
    GlobalSetup s(GlobalYfl(commands[k]), true);
    ASSERT_TRUE(s.ok);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
      PFitter fitter(s.yfl.get(), s.runs.get(), false);
      fitter.DoFit();
      EXPECT_EQ(fitter.GetPrintLevel(), k == 0 ? 2u : 1u);
    }
    testing::internal::GetCapturedStdout();
    err[k] = testing::internal::GetCapturedStderr();
  }
  EXPECT_NE(err[0].find("I VariableMetricBuilder"), std::string::npos) << err[0];
  EXPECT_EQ(err[1].find("VariableMetricBuilder"), std::string::npos) << err[1];
}

// What the kept values are: a call that changes one run's parameter
// evaluates that run alone; the per-run queries answer from them; a new fit
// range (in time or in bins, which now reaches the sums at once) and a new
// number of parameters evaluate again; switched off, nothing is kept.
TEST(KeptRunValues, OnlyTheTouchedRunsAreEvaluated)
{
  GlobalSetup s(GlobalYfl("MIGRAD\n"), true);
  ASSERT_TRUE(s.ok);
  PRunListCollection& c = *s.runs;
  PDoubleVector par = s.Params();
  const double v0 = c.Evaluate(par, true);
  EXPECT_EQ(c.GetNoOfRunEvaluations(), static_cast<unsigned long>(kRuns));
  const PDoubleVector start = par;
  par[static_cast<size_t>(N0(2))] += 1.0; // the background of run 2
  const double v1 = c.Evaluate(par, true);
  EXPECT_EQ(c.GetNoOfRunEvaluations(), kRuns + 1ul);
  EXPECT_EQ(c.GetNoOfRunsKept(), kRuns - 1ul);
  par = start;
  EXPECT_EQ(Bits(c.Evaluate(par, true)), Bits(v0)); // back: all kept
  EXPECT_EQ(c.GetNoOfRunEvaluations(), kRuns + 1ul);
  par[1] *= 1.01; // a shared parameter: every run
  c.Evaluate(par, true);
  EXPECT_EQ(c.GetNoOfRunEvaluations(), 2 * kRuns + 1ul);
  EXPECT_NE(v1, v0);

  // per-run values from the kept ones, the same bits as a model alone
  PRunSingleHisto alone(s.yfl.get(), &s.data, 3, kFit, false);
  const unsigned long evaluations = c.GetNoOfRunEvaluations();
  EXPECT_EQ(Bits(c.GetSingleRunChisq(par, 3)), Bits(alone.CalcChiSquare(par)));
  EXPECT_EQ(c.GetNoOfRunEvaluations(), evaluations);

  // the likelihood is kept apart from chi-square
  const double lh = c.Evaluate(par, false);
  EXPECT_EQ(c.GetNoOfRunEvaluations(), evaluations + kRuns);
  EXPECT_EQ(Bits(c.Evaluate(par, false)), Bits(lh));
  EXPECT_EQ(Bits(c.GetSingleRunMaximumLikelihood(par, 3)), Bits(alone.CalcMaxLikelihood(par)));

  // expected values per RUN block, kept as well
  PDoubleVector perRun, again;
  const double expected = c.EvaluateExpected(par, true, perRun);
  const unsigned long afterExpected = c.GetNoOfRunEvaluations();
  EXPECT_EQ(Bits(c.EvaluateExpected(par, true, again)), Bits(expected));
  EXPECT_EQ(Bits(again), Bits(perRun));
  EXPECT_EQ(c.GetNoOfRunEvaluations(), afterExpected);
  EXPECT_EQ(Bits(perRun[3]), Bits(alone.CalcChiSquareExpected(par)));

  // a fit range in bins reaches the sums at once and evaluates again
  const double before = c.Evaluate(par, true);
  {
    Quiet q;
    c.SetFitRange(std::string("FIT_RANGE fgb+40 lgb-500"));
  }
  const double inBins = c.Evaluate(par, true);
  EXPECT_NE(inBins, before);
  GlobalSetup other(GlobalYfl("MIGRAD\n"), false);
  {
    Quiet q;
    other.runs->SetFitRange(std::string("FIT_RANGE fgb+40 lgb-500"));
  }
  other.runs->GetTotalNoOfBinsFitted();
  EXPECT_EQ(Bits(inBins), Bits(other.runs->Evaluate(par, true)));
  EXPECT_EQ(c.GetTotalNoOfBinsFitted(), other.runs->GetTotalNoOfBinsFitted());
  c.SetFitRange(PDoublePairVector{{0.02, 1.0}});
  const unsigned long n = c.GetNoOfRunEvaluations();
  c.Evaluate(par, true);
  EXPECT_EQ(c.GetNoOfRunEvaluations(), n + kRuns);

  // another number of parameters forgets everything
  PDoubleVector longer = par;
  longer.push_back(0.0);
  c.Evaluate(longer, true);
  EXPECT_EQ(c.GetNoOfRunEvaluations(), n + 2 * kRuns);

  // off: every call evaluates every run
  c.SetRunCache(false);
  c.Evaluate(par, true);
  c.Evaluate(par, true);
  EXPECT_EQ(c.GetNoOfRunEvaluations(), n + 4 * kRuns);
}

// Every change of the fit points reaches the kept values: fit ranges in
// time (one for all runs, one per run) and in bins (taken from each run's
// t0 and good bins, in packed bins), with packing and t0 differing from
// case to case and from run to run. After each change the kept collection
// (which holds values of the same parameters from before) gives the bits of
// one that keeps nothing, and a change of the fitted bins changes the value.
TEST(KeptRunValues, FitRangeChangesReachTheKeptValues)
{
  struct Case {
    const char* id;
    int packing, t0Step;
  };
  const std::vector<Case> cases = {{"packing 1, t0 100", 1, 0}, {"packing 3, t0 rising", 3, 7}, {"packing 8", 8, 13}};
  struct Change {
    const char* id;
    std::string bins;            // a FIT_RANGE command in bins, or
    PDoublePairVector time = {}; // ranges in time
  };
  PDoublePairVector perRun;
  for (int k = 0; k < kRuns; ++k)
    perRun.emplace_back(0.02 + 0.01 * k, 1.5 - 0.05 * k);
  const std::vector<Change> changes = {
      {"bins", "FIT_RANGE fgb+20 lgb-300"},
      {"time", "", {{0.05, 1.6}}},
      {"bins per run", "FIT_RANGE fgb+3 lgb-11 fgb+5 lgb-13 fgb+7 lgb-17 fgb+9 lgb-19 fgb+1 lgb-23"},
      {"time per run", "", perRun},
      {"bins again", "FIT_RANGE fgb+20 lgb-300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    GlobalSetup kept(GlobalYfl("MIGRAD\n", false, c.packing, c.t0Step), true, c.t0Step);
    GlobalSetup full(GlobalYfl("MIGRAD\n", false, c.packing, c.t0Step), false, c.t0Step);
    ASSERT_TRUE(kept.ok && full.ok);
    const PDoubleVector par = kept.Params();
    double previous = kept.runs->Evaluate(par, true);
    for (const Change& ch : changes) {
      SCOPED_TRACE(ch.id);
      {
        Quiet q;
        for (PRunListCollection* r : {kept.runs.get(), full.runs.get()}) {
          if (ch.bins.empty())
            r->SetFitRange(ch.time);
          else
            r->SetFitRange(ch.bins);
        }
      }
      const unsigned long before = kept.runs->GetNoOfRunEvaluations();
      const double value = kept.runs->Evaluate(par, true);
      EXPECT_EQ(kept.runs->GetNoOfRunEvaluations(), before + kRuns);
      EXPECT_EQ(Bits(value), Bits(full.runs->Evaluate(par, true)));
      EXPECT_EQ(kept.runs->GetTotalNoOfBinsFitted(), full.runs->GetTotalNoOfBinsFitted());
      for (unsigned int b = 0; b < kRuns; ++b)
        EXPECT_EQ(Bits(kept.runs->GetSingleRunChisq(par, b)), Bits(full.runs->GetSingleRunChisq(par, b)));
      EXPECT_NE(value, previous);
      previous = value;
    }
  }
}

// A whole fit of packed runs whose t0 differ, with fit ranges in bins and
// in time and their RESET between the minimisations: the same path.
TEST(KeptRunValues, PackedFitWithRangesInBinsTakesTheSamePath)
{
  const std::string commands = "FIT_RANGE fgb+10 lgb-40\nMIGRAD\nFIT_RANGE 0.1 1.4\nMIGRAD\nFIT_RANGE RESET\n"
                               "FIT_RANGE fgb+30 lgb-5\nMIGRAD\nHESSE\n";
  const FitOutcome kept = Fit(GlobalYfl(commands, false, 4, 9), true, 9);
  const FitOutcome full = Fit(GlobalYfl(commands, false, 4, 9), false, 9);
  ExpectSamePath(kept, full);
}

namespace
{

// A user function whose global part, shared by the runs, remembers the
// last parameter any run gave it: its value depends on the order of the
// runs' calls. Registered under two names; the second says its value
// depends on its parameters alone (it does not, but only its word counts).
struct PHistoryPart {
  double last = 0.0;
};

class PHistoryFcn : public PUserFcnBase
{
public:
  bool NeedGlobalPart() const override { return true; }
  void SetGlobalPart(std::vector<void*>& v, unsigned int idx) override
  {
    fPart = PUserFcnGlobalPart::Acquire<PHistoryPart>(v, idx, [] { return new PHistoryPart(); });
  }
  bool GlobalPartIsValid() const override { return fPart != nullptr; }
  double operator()(double t, const std::vector<double>& param) const override
  {
    const double v = std::exp(-param[0] * t) * (1.0 + 1.0e-3 * fPart->last);
    fPart->last = param[0];
    return v;
  }

private:
  std::shared_ptr<PHistoryPart> fPart;
};

class PHistoryFcnClaimed : public PHistoryFcn
{
public:
  bool DependsOnParamsOnly() const override { return true; }
};

} // namespace

XELO_REGISTER_USER_FCN(PHistoryFcn)
XELO_REGISTER_USER_FCN(PHistoryFcnClaimed)

// Runs with such a user function are evaluated at every call: the fit with
// the kept values takes the path of the full one. A function that claims
// to depend on its parameters alone is kept.
TEST(KeptRunValues, UserFunctionsWithGlobalPartsAreNotKept)
{
  auto text = [](const char* cls) {
    std::string t = GlobalYfl("MIGRAD\n");
    const std::string from = "simplExpo fun1\n";
    t.replace(t.find(from), from.size(), std::string("userFcn libnone.so ") + cls + " fun1\n");
    return t;
  };
  const FitOutcome kept = Fit(text("PHistoryFcn"), true);
  const FitOutcome full = Fit(text("PHistoryFcn"), false);
  ASSERT_EQ(kept.path.value.size(), full.path.value.size());
  EXPECT_EQ(kept.path.value, full.path.value);
  EXPECT_EQ(kept.runsKept, 0u);
  EXPECT_EQ(kept.runEvaluations, full.runEvaluations);

  // kept on a wrong claim, the path is another: the check above can fail
  const FitOutcome wrong = Fit(text("PHistoryFcnClaimed"), true);
  EXPECT_GT(wrong.runsKept, 0u);
  EXPECT_NE(wrong.path.value, full.path.value);

  GlobalSetup claimed(text("PHistoryFcnClaimed"), true);
  ASSERT_TRUE(claimed.ok);
  const PDoubleVector par = claimed.Params();
  claimed.runs->Evaluate(par, true);
  claimed.runs->Evaluate(par, true);
  EXPECT_EQ(claimed.runs->GetNoOfRunsKept(), static_cast<unsigned long>(kRuns));
}
