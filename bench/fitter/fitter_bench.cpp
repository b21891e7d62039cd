// A realistic global fit: 8 single-histogram runs of 32000 bins (one TF
// measurement in a ROOT file, 8 detectors around the ring), 19 free
// parameters, MIGRAD then HESSE, on one thread and on all cores. Reported per run: objective
// calls, time per call and the minimiser's own share of the wall time.
//
// usage: fitter_bench [--benchmark_...]; the data are made by the example
// generator into a temporary directory.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "PFitter.h"
#include "PFitterFcn.h"
#include "PRunBase.h"
#include "PRunDataHandler.h"
#include "PRunListCollection.h"
#include "PThreadPolicy.h"
#include "PYflHandler.h"

namespace
{

std::string MakeData()
{
  static std::string path;
  if (!path.empty())
    return path;
  const std::string dir =
      std::filesystem::temp_directory_path().string() + "/xelo_fitter_bench_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string cmd =
      std::string(GEN_BIN) + " " + dir +
      " global --format root-npp --histos 8 --bins 32000 --fixbkg --commands 'MIGRAD\nHESSE\n' > /dev/null";
  if (std::system(cmd.c_str()) != 0)
    return {};
  path = dir + "/global.yfl";
  return path;
}

void GlobalFit(benchmark::State& state)
{
  const std::string path = MakeData();
  if (path.empty()) {
    state.SkipWithError("generator failed");
    return;
  }
  const auto policy = std::make_shared<const PThreadPolicy>(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    PStartupOptions options; // as xelofit without "-e": the start values stay
    PYflHandler yfl(path.c_str(), &options);
    if (yfl.ReadYflFile() != 0) {
      state.SkipWithError("fit description not read");
      return;
    }
    PRunDataHandler data(&yfl);
    data.ReadData();
    PRunListCollection runs(&yfl, &data, false, policy);
    for (unsigned int i = 0; i < yfl.GetNoOfRuns(); ++i)
      runs.Add(static_cast<int>(i), kFit);
    PFitter fitter(&yfl, &runs, false);
    std::streambuf* old = std::cout.rdbuf(nullptr); // the fitter's progress lines
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    fitter.DoFit();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.PauseTiming();
    std::cout.rdbuf(old);
    const double calls = static_cast<double>(fitter.GetFcn()->GetNoOfCalls());
    const double fcn = fitter.GetFcn()->GetSeconds();
    state.counters["threads"] = policy->GetNoOfThreads();
    state.counters["bins"] = runs.GetTotalNoOfBinsFitted();
    state.counters["free_par"] = fitter.GetUserParams().VariableParameters();
    state.counters["fcn_calls"] = calls;
    state.counters["ms_per_call"] = 1000.0 * fcn / calls;
    state.counters["minimiser_share_%"] = 100.0 * (wall - fcn) / wall;
    state.counters["converged"] = fitter.HasConverged() && fitter.IsValid();
    state.ResumeTiming();
  }
}

} // namespace

// 1: one thread; 0: every core.
BENCHMARK(GlobalFit)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
