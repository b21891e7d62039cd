// Builds of the longitudinal-field and dynamic Kubo-Toyabe tables at their
// largest sizes, and the per-point cost once a table is built.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "PTheoryFunctions.h"

using theoryfcn::PKuboToyabeLF;

namespace
{

// Static integrals with the finest step (0.00005 us): nu = 0.02 MHz and a
// width just inside the longitudinal-field limit.
void BM_GaussLFIntegral(benchmark::State& state)
{
  const double v[2] = {0.02, 1.3};
  std::size_t points = 0;
  for (auto _ : state) {
    PKuboToyabeLF kt;
    kt.CalculateGaussLFIntegral(v);
    points = kt.GetLFIntegral().size();
    benchmark::DoNotOptimize(kt.GetLFIntegral().data());
  }
  state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_GaussLFIntegral)->Unit(benchmark::kMillisecond);

void BM_LorentzLFIntegral(benchmark::State& state)
{
  const double v[2] = {0.02, 3.0};
  std::size_t points = 0;
  for (auto _ : state) {
    PKuboToyabeLF kt;
    kt.CalculateLorentzLFIntegral(v);
    points = kt.GetLFIntegral().size();
    benchmark::DoNotOptimize(kt.GetLFIntegral().data());
  }
  state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_LorentzLFIntegral)->Unit(benchmark::kMillisecond);

// Dynamic tables of the largest size, 10^6 points (nu = 3125 MHz), and of
// the default size for 1 MHz.
void BM_DynGaussKTLF(benchmark::State& state)
{
  const double nu = static_cast<double>(state.range(0)) / 1000.0;
  const double v[3] = {nu, 0.5 * nu, 0.25 * nu};
  std::size_t points = 0;
  for (auto _ : state) {
    PKuboToyabeLF kt;
    kt.CalculateDynKTLF(v, 0);
    points = kt.GetDynLFFuncValue().size();
    benchmark::DoNotOptimize(kt.GetDynLFFuncValue().data());
  }
  state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_DynGaussKTLF)->Arg(1000)->Arg(3125000)->Unit(benchmark::kMillisecond);

void BM_DynLorentzKTLF(benchmark::State& state)
{
  const double nu = static_cast<double>(state.range(0)) / 1000.0;
  const double v[3] = {nu, 0.3 * nu, 0.1 * nu};
  std::size_t points = 0;
  for (auto _ : state) {
    PKuboToyabeLF kt;
    kt.CalculateDynKTLF(v, 1);
    points = kt.GetDynLFFuncValue().size();
    benchmark::DoNotOptimize(kt.GetDynLFFuncValue().data());
  }
  state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_DynLorentzKTLF)->Arg(1000)->Arg(3125000)->Unit(benchmark::kMillisecond);

// The strong-collision solution alone: point-by-point sums against the
// online convolution, on the same grid.
std::vector<double> Kernel(std::size_t n)
{
  std::vector<double> g(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = 20.0 * static_cast<double>(i) / static_cast<double>(n);
    g[i] = (0.333333333333333 + 2.0 / 3.0 * (1.0 - t * t) * std::exp(-0.5 * t * t)) * std::exp(-0.5 * t);
  }
  return g;
}

void BM_SolveDirect(benchmark::State& state)
{
  const auto g = Kernel(static_cast<std::size_t>(state.range(0)));
  std::vector<double> G;
  for (auto _ : state) {
    theoryfcn::SolveStrongCollisionDirect(g, 0.5 * 20.0 / static_cast<double>(g.size()), G);
    benchmark::DoNotOptimize(G.data());
  }
}
BENCHMARK(BM_SolveDirect)->Arg(1 << 14)->Arg(1 << 16)->Unit(benchmark::kMillisecond);

void BM_SolveFast(benchmark::State& state)
{
  const auto g = Kernel(static_cast<std::size_t>(state.range(0)));
  std::vector<double> G;
  for (auto _ : state) {
    theoryfcn::SolveStrongCollision(g, 0.5 * 20.0 / static_cast<double>(g.size()), G);
    benchmark::DoNotOptimize(G.data());
  }
}
BENCHMARK(BM_SolveFast)->Arg(1 << 14)->Arg(1 << 16)->Arg(1000000)->Unit(benchmark::kMillisecond);

// One evaluation once the table is built: the parameters do not change, so
// nothing is recomputed.
void BM_DynGaussKTLFPoint(benchmark::State& state)
{
  PKuboToyabeLF kt;
  const double v[3] = {1.0, 0.5, 0.25};
  double t = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kt.DynamicGaussKTLF(v, t));
    t += 0.001;
    if (t > 10.0)
      t = 0.0;
  }
  state.counters["builds"] = kt.GetDynLFBuilds();
}
BENCHMARK(BM_DynGaussKTLFPoint);

} // namespace

BENCHMARK_MAIN();
