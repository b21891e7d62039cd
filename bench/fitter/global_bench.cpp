// Global fits of many runs: 4, 16 and 64 single-histogram runs of 16000
// bins (one data file each, from the example generator), three shared
// parameters and per run its N0, background and phase; MIGRAD then HESSE,
// on one thread and on every core, with the collection's kept run values
// and without them (every call evaluates every run: the baseline), side by
// side in one run. Reported per fit: wall time, the calls and seconds of
// MIGRAD and of HESSE, the runs evaluated per call, the time per run and
// call, the machine's load; at the end a table of each pair with the
// speed-up and whether both took the same path (the same calls, the same
// minimum to the bit).
//
// The baseline of a large fit takes long (the 64-run fit on every core
// several minutes, on one thread an hour), so above XELO_GLOBAL_FULL_RUNS
// runs (default 16) it is not run but estimated: the same calls (the
// tests show that both fits make the same calls with the same parameters)
// cost the kept fit's time outside the objective plus the number of calls
// times the mean time of a full evaluation, measured on a sample of the
// kept fit's own calls (up to 256, spread over MIGRAD and HESSE) with the
// kept values off. The table gives the estimate for every fit, so the
// fits whose baseline is run show how close it comes.
//
// usage: global_bench [--benchmark_...]; XELO_GLOBAL_RUNS="4,16" limits
// the run counts, XELO_GLOBAL_FULL_RUNS=n runs the baseline up to n runs.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <streambuf>
#include <string>
#include <tuple>
#include <vector>

#include <benchmark/benchmark.h>

#include "PFitter.h"
#include "PFitterFcn.h"
#include "PProcess.h"
#include "PRunBase.h"
#include "PRunDataHandler.h"
#include "PRunListCollection.h"
#include "PThreadPolicy.h"
#include "PYflHandler.h"

namespace
{

constexpr int kBins = 16000;

std::string DataFor(int runs)
{
  static std::map<int, std::string> made;
  auto it = made.find(runs);
  if (it != made.end())
    return it->second;
  const std::string dir = std::filesystem::temp_directory_path().string() + "/xelo_global_bench_" +
                          std::to_string(::getpid()) + "_" + std::to_string(runs);
  std::filesystem::create_directories(dir);
  pxelo::PProcessOptions quiet;
  quiet.stdoutPath = "/dev/null";
  const pxelo::PProcessResult result =
      pxelo::RunProcess({GEN_BIN, dir, "global", "--histos", "1", "--runs", std::to_string(runs), "--bins",
                         std::to_string(kBins), "--commands", "MIGRAD\nHESSE\n"},
                        quiet);
  std::string path;
  if (result.Succeeded())
    path = dir + "/global.yfl";
  else
    std::cerr << "global_bench: xelo_make_example: " << result.Describe() << "\n";
  made[runs] = path;
  return path;
}

// Takes the fitter's output and notes when HESSE begins.
class Watch : public std::streambuf
{
public:
  bool hesse = false;
  std::string text;

protected:
  int overflow(int c) override
  {
    if (c == EOF)
      return 0;
    text.push_back(static_cast<char>(c));
    if (c == '\n' && !hesse && text.find("will call hesse") != std::string::npos)
      hesse = true;
    return c;
  }
};

double Load()
{
  double l[1] = {0.0};
  return getloadavg(l, 1) == 1 ? l[0] : -1.0;
}

struct Outcome {
  double wall = 0.0, migradSec = 0.0, hesseSec = 0.0, loadBefore = 0.0, loadAfter = 0.0;
  double fcnSec = 0.0;      // in the objective
  double fullPerCall = 0.0; // mean of a full evaluation of the sampled calls
  unsigned long migradCalls = 0, hesseCalls = 0, runEvaluations = 0;
  std::uint64_t fval = 0;
  bool converged = false;
  // The baseline's wall time estimated from the sample (see the top).
  double FullEstimate() const { return wall - fcnSec + static_cast<double>(migradCalls + hesseCalls) * fullPerCall; }
};

// (runs, threads, kept) -> outcome
std::map<std::tuple<int, int, bool>, Outcome>& Outcomes()
{
  static std::map<std::tuple<int, int, bool>, Outcome> o;
  return o;
}

double Seconds(const std::string& text, const char* label)
{
  const std::string key = std::string("execution time for ") + label + " = ";
  const size_t at = text.find(key);
  return at == std::string::npos ? 0.0 : std::atof(text.c_str() + at + key.size());
}

// Every stride-th call's parameters, at most kSample of them: when full,
// every second is dropped and the stride doubles.
class Sample
{
public:
  static constexpr size_t kSample = 256;
  void Add(const PDoubleVector& par)
  {
    if (fCall++ % fStride != 0)
      return;
    fPar.push_back(par);
    if (fPar.size() < 2 * kSample)
      return;
    for (size_t i = 1; i < kSample; ++i) // the first stays where it is
      fPar[i] = std::move(fPar[2 * i]);
    fPar.resize(kSample);
    fStride *= 2;
  }
  const std::vector<PDoubleVector>& Get() const { return fPar; }

private:
  std::vector<PDoubleVector> fPar;
  unsigned long fCall = 0, fStride = 1;
};

// Mean seconds of a full evaluation (every run) of the sampled calls.
double FullPerCall(PRunListCollection& collection, const Sample& sample)
{
  if (sample.Get().empty())
    return 0.0;
  collection.SetRunCache(false);
  const auto t0 = std::chrono::steady_clock::now();
  for (const PDoubleVector& par : sample.Get())
    benchmark::DoNotOptimize(collection.Evaluate(par, true));
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return s / static_cast<double>(sample.Get().size());
}

void GlobalFit(benchmark::State& state)
{
  const int runs = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  const bool kept = state.range(2) != 0;
  const std::string path = DataFor(runs);
  if (path.empty()) {
    state.SkipWithError("generator failed");
    return;
  }
  const auto policy = std::make_shared<const PThreadPolicy>(threads);
  for (auto _ : state) {
    state.PauseTiming();
    PStartupOptions options; // as xelofit without "-e": the start values stay
    PYflHandler yfl(path.c_str(), &options);
    Watch watch;
    std::streambuf* oldOut = std::cout.rdbuf(&watch);
    std::streambuf* oldErr = std::cerr.rdbuf(&watch);
    const bool read = yfl.ReadYflFile() == 0;
    PRunDataHandler data(&yfl);
    data.ReadData();
    PRunListCollection collection(&yfl, &data, false, policy);
    for (unsigned int i = 0; read && i < yfl.GetNoOfRuns(); ++i)
      collection.Add(static_cast<int>(i), kFit);
    collection.SetRunCache(kept);
    Outcome o;
    Sample sample;
    collection.SetEvaluateObserver([&](const PDoubleVector& par, double value) {
      ++(watch.hesse ? o.hesseCalls : o.migradCalls);
      std::memcpy(&o.fval, &value, sizeof value);
      if (kept)
        sample.Add(par);
    });
    PFitter fitter(&yfl, &collection, false);
    o.loadBefore = Load();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    fitter.DoFit();
    o.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.PauseTiming();
    o.loadAfter = Load();
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    if (!read) {
      state.SkipWithError("fit description not read");
      return;
    }
    o.migradSec = Seconds(watch.text, "Migrad");
    o.hesseSec = Seconds(watch.text, "Hesse");
    o.fcnSec = fitter.GetFcn() != nullptr ? fitter.GetFcn()->GetSeconds() : 0.0;
    o.runEvaluations = collection.GetNoOfRunEvaluations();
    o.converged = fitter.HasConverged() && fitter.IsValid();
    // the minimum: the value of MIGRAD's last call is not it, the handler's is
    std::memcpy(&o.fval, &yfl.GetYflStatistic()->fMin, sizeof o.fval);
    collection.SetEvaluateObserver(nullptr);
    if (kept)
      o.fullPerCall = FullPerCall(collection, sample);
    const double calls = static_cast<double>(o.migradCalls + o.hesseCalls);
    state.counters["threads"] = policy->GetNoOfThreads();
    state.counters["free_par"] = fitter.GetUserParams().VariableParameters();
    state.counters["migrad_calls"] = static_cast<double>(o.migradCalls);
    state.counters["hesse_calls"] = static_cast<double>(o.hesseCalls);
    state.counters["migrad_s"] = o.migradSec;
    state.counters["hesse_s"] = o.hesseSec;
    state.counters["fcn_s"] = o.fcnSec;
    state.counters["runs_per_call"] = static_cast<double>(o.runEvaluations) / calls;
    state.counters["us_per_run_call"] = 1e6 * o.wall / (calls * runs);
    if (kept)
      state.counters["full_est_s"] = o.FullEstimate();
    state.counters["load"] = o.loadAfter;
    state.counters["converged"] = o.converged;
    Outcomes()[{runs, threads, kept}] = o;
    state.ResumeTiming();
  }
}

std::vector<int> RunCounts()
{
  std::vector<int> counts = {4, 16, 64};
  if (const char* e = std::getenv("XELO_GLOBAL_RUNS")) {
    counts.clear();
    std::stringstream s(e);
    std::string item;
    while (std::getline(s, item, ','))
      counts.push_back(std::atoi(item.c_str()));
  }
  return counts;
}

void Register()
{
  const char* full = std::getenv("XELO_GLOBAL_FULL_RUNS");
  const int fullRuns = full != nullptr ? std::atoi(full) : 16;
  for (int runs : RunCounts())
    for (int threads : {0, 1}) // 0: every core
      for (int kept : {1, 0}) {
        if (kept == 0 && runs > fullRuns)
          continue;
        benchmark::RegisterBenchmark("GlobalFit", GlobalFit)
            ->Args({runs, threads, kept})
            ->ArgNames({"runs", "threads", "kept"})
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
      }
}

void Summary()
{
  std::printf("\nGlobal fits, %d bins per run, MIGRAD then HESSE; full: every run at every call (est: estimated "
              "from a sample of the calls)\n",
              kBins);
  std::printf("%5s %7s %9s %9s %9s %8s %8s %13s %9s %11s %9s %6s %9s\n", "runs", "threads", "full s", "full est",
              "kept s", "speedup", "(est)", "calls", "runs/call", "us/run/call", "(full)", "path", "load");
  for (const auto& [key, k] : Outcomes()) {
    const auto [runs, threads, keptFlag] = key;
    if (!keptFlag)
      continue;
    const auto f = Outcomes().find({runs, threads, false});
    const unsigned long calls = k.migradCalls + k.hesseCalls;
    const double perCall = static_cast<double>(calls) * runs;
    char full[32] = "-", speed[32] = "-", fullPer[32] = "-", same[8] = "-", load[32];
    std::snprintf(load, sizeof load, "%.1f", k.loadAfter);
    if (f != Outcomes().end()) {
      const Outcome& u = f->second;
      const unsigned long ucalls = u.migradCalls + u.hesseCalls;
      std::snprintf(full, sizeof full, "%.2f", u.wall);
      std::snprintf(speed, sizeof speed, "%.1f", u.wall / k.wall);
      std::snprintf(fullPer, sizeof fullPer, "%.2f", 1e6 * u.wall / (static_cast<double>(ucalls) * runs));
      std::snprintf(load, sizeof load, "%.1f/%.1f", u.loadAfter, k.loadAfter);
      std::snprintf(same, sizeof same, "%s",
                    u.migradCalls == k.migradCalls && u.hesseCalls == k.hesseCalls && u.fval == k.fval ? "same"
                                                                                                       : "DIFF");
    } else {
      std::snprintf(fullPer, sizeof fullPer, "(%.2f)", 1e6 * k.FullEstimate() / perCall);
    }
    char callText[32];
    std::snprintf(callText, sizeof callText, "%lu+%lu", k.migradCalls, k.hesseCalls);
    std::printf("%5d %7s %9s %9.2f %9.2f %8s %8.1f %13s %9.2f %11.2f %9s %6s %9s\n", runs,
                threads == 0 ? "all" : std::to_string(threads).c_str(), full, k.FullEstimate(), k.wall, speed,
                k.FullEstimate() / k.wall, callText, static_cast<double>(k.runEvaluations) / static_cast<double>(calls),
                1e6 * k.wall / perCall, fullPer, same, load);
  }
  std::printf("(calls: MIGRAD+HESSE; us/run/call: wall time per run and call, kept and (full); load: 1-minute load "
              "average after the full/kept fit, %ld cores)\n",
              sysconf(_SC_NPROCESSORS_ONLN));
}

} // namespace

int main(int argc, char** argv)
{
  Register();
  benchmark::AddCustomContext("build", XELO_BENCH_BUILD);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Summary();
  for (int runs : RunCounts())
    if (!DataFor(runs).empty())
      std::filesystem::remove_all(std::filesystem::path(DataFor(runs)).parent_path());
  return 0;
}
