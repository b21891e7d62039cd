// One objective call of a fit with the nonlocal Pippard function: two runs
// (5 and 15 keV) of 400 time points each, a sum of squared residuals over
// both, with the default 262144 Fourier points. Side by side, in one
// process:
//   cached    - the minimiser varies B0 and the phase: the shared profile is reused;
//   recompute - it varies lambdaL: one transform per call, shared by both runs;
//   unshared  - as recompute, but each run with a global part of its own;
//   profile   - one profile computation alone.
// Without the cache every one of the 800 function values of a call would
// compute the profile: 800 x profile.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "PNL_PippardFitter.h"
#include "PUserFcnBase.h"
#include "PluginFixtures.h"

using namespace plugfix;

namespace
{

constexpr int kPoints = 400;

std::vector<double> Params(double energy, double lambdaL, double b0, double phase)
{
  return {energy, 0.3, 200.0, 500.0, 100.0, lambdaL, b0, phase, 2.0};
}

struct Fit {
  std::vector<std::unique_ptr<PNL_PippardFitter>> runs;
  std::vector<std::vector<double>> data;
  std::vector<void*> parts;

  explicit Fit(bool shared)
  {
    for (double e : {5000.0, 15000.0}) {
      runs.push_back(std::make_unique<PNL_PippardFitter>());
      if (!shared)
        parts.clear();
      runs.back()->SetGlobalPart(parts, 0);
      std::vector<double> d;
      for (int i = 0; i < kPoints; ++i)
        d.push_back(0.2 * (*runs.back())(0.02 * (i + 1), Params(e, 40.0, 100.0, 10.0)));
      data.push_back(d);
    }
  }

  double Objective(double lambdaL, double b0, double phase) const
  {
    double chisq = 0.0;
    const double energies[2] = {5000.0, 15000.0};
    for (std::size_t r = 0; r < runs.size(); ++r) {
      const std::vector<double> p = Params(energies[r], lambdaL, b0, phase);
      for (int i = 0; i < kPoints; ++i) {
        const double d = 0.2 * (*runs[r])(0.02 * (i + 1), p) - data[r][static_cast<std::size_t>(i)];
        chisq += d * d;
      }
    }
    return chisq;
  }
};

void BM_NonlocalObjective_cached(benchmark::State& state)
{
  Fit fit(true);
  int k = 0;
  for (auto _ : state) {
    ++k;
    benchmark::DoNotOptimize(fit.Objective(40.0, 100.0 + 1e-4 * (k % 7), 10.0 + 1e-3 * (k % 5)));
  }
  state.counters["profiles"] = static_cast<double>(fit.runs[0]->GetGlobalPart()->GetNoOfFieldCalculations());
}
BENCHMARK(BM_NonlocalObjective_cached)->Unit(benchmark::kMillisecond);

void BM_NonlocalObjective_recompute(benchmark::State& state)
{
  Fit fit(true);
  int k = 0;
  for (auto _ : state) {
    ++k;
    benchmark::DoNotOptimize(fit.Objective(40.0 + 1e-3 * (k % 2 + 1), 100.0, 10.0));
  }
}
BENCHMARK(BM_NonlocalObjective_recompute)->Unit(benchmark::kMillisecond);

void BM_NonlocalObjective_unshared(benchmark::State& state)
{
  Fit fit(false);
  int k = 0;
  for (auto _ : state) {
    ++k;
    benchmark::DoNotOptimize(fit.Objective(40.0 + 1e-3 * (k % 2 + 1), 100.0, 10.0));
  }
}
BENCHMARK(BM_NonlocalObjective_unshared)->Unit(benchmark::kMillisecond);

void BM_NonlocalProfile(benchmark::State& state)
{
  PNL_PippardFitterGlobal g;
  int k = 0;
  for (auto _ : state) {
    ++k;
    benchmark::DoNotOptimize(g.CalculateField(Params(5000.0, 40.0 + 1e-3 * (k % 2 + 1), 100.0, 10.0)));
  }
}
BENCHMARK(BM_NonlocalProfile)->Unit(benchmark::kMillisecond);

} // namespace

// The profiles and the startup file in a working directory of their own.
int main(int argc, char** argv)
{
  const std::string path = (fs::temp_directory_path() / ("nonlocal_bench_" + std::to_string(::getpid()))).string();
  {
    ScopedWorkDir dir(path);
    std::vector<int> energies;
    for (int e = 1000; e <= 20000; e += 1000)
      energies.push_back(e);
    WriteProfiles("profiles", "Syn_E", energies);
    WriteText("nonlocal_startup.xml", TrimSpXml("nonlocal", "  <fourier_points>262144</fourier_points>\n", "./profiles",
                                                "Syn_E", EnergyVect(1000, 20000, 1000)));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  fs::remove_all(path);
  return 0;
}
