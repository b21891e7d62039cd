// Time spent inside the minimiser itself: MIGRAD (strategy 1, tolerance
// 0.1) on a trivial objective with 2, 20 and 60 free parameters. The
// objective's own cost is measured separately and subtracted; the counters
// give the overhead per objective call and per variable-metric iteration
// (the seed and, with strategy 1, the final HESSE are part of the total).
#include <benchmark/benchmark.h>

#include <chrono>
#include <sstream>
#include <string>

#include "Minuit2/FCNBase.h"
#include "Minuit2/MnMigrad.h"

namespace
{

// Coupled quadratic: sum (x_i - 1)^2 + 0.5 sum (x_i - x_{i+1})^2; the
// minimiser's messages follow print.
class Trivial : public mn2::FCNBase
{
public:
  explicit Trivial(const mn2::MnPrintSettings& print = mn2::MnPrintSettings()) : fPrint(print) {}
  double operator()(const std::vector<double>& x) const override
  {
    double s = 0.;
    for (size_t i = 0; i < x.size(); ++i) {
      const double d = x[i] - 1.;
      s += d * d;
      if (i + 1 < x.size()) {
        const double c = x[i] - x[i + 1];
        s += 0.5 * c * c;
      }
    }
    return s;
  }
  double Up() const override { return 1.; }
  mn2::MnPrintSettings PrintSettings() const override { return fPrint; }

private:
  mn2::MnPrintSettings fPrint;
};

mn2::MnUserParameters Start(unsigned int n)
{
  mn2::MnUserParameters p;
  for (unsigned int i = 0; i < n; ++i)
    p.Add("p" + std::to_string(i), 0.3 * (i % 7) - 0.5, 0.1);
  return p;
}

void BM_MigradOverhead(benchmark::State& state)
{
  const unsigned int n = static_cast<unsigned int>(state.range(0));
  const unsigned int stra = static_cast<unsigned int>(state.range(1));
  const Trivial fcn;
  const mn2::MnUserParameters p = Start(n);

  // iterations and calls of one run (progress lines at info level)
  std::ostringstream log;
  const Trivial logged(mn2::MnPrintSettings{2, &log});
  const mn2::FunctionMinimum probe = mn2::MnMigrad(logged, p, stra)();
  unsigned int iterations = 0;
  for (size_t pos = 0; (pos = log.str().find("- FCN =", pos)) != std::string::npos; ++pos)
    ++iterations;
  const double nfcn = probe.NFcn();

  // cost of the objective alone
  std::vector<double> x = p.Params();
  const int reps = 200000 / static_cast<int>(n) + 1000;
  double sink = 0.;
  const auto f0 = std::chrono::steady_clock::now();
  for (int r = 0; r < reps; ++r) {
    x[r % n] += 1e-9;
    sink += fcn(x);
  }
  const double tFcn = std::chrono::duration<double>(std::chrono::steady_clock::now() - f0).count() / reps;
  benchmark::DoNotOptimize(sink);

  double total = 0.;
  long runs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const mn2::FunctionMinimum m = mn2::MnMigrad(fcn, p, stra)();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++runs;
    benchmark::DoNotOptimize(m.Fval());
  }
  const double perRun = total / runs;
  const double overhead = perRun - nfcn * tFcn;
  state.counters["nfcn"] = nfcn;
  state.counters["iterations"] = iterations;
  state.counters["valid"] = probe.IsValid() ? 1 : 0;
  state.counters["fcn_ns"] = tFcn * 1e9;
  state.counters["overhead_ns_per_call"] = overhead / nfcn * 1e9;
  state.counters["overhead_us_per_iteration"] = overhead / iterations * 1e6;
}

// strategy 1 (the fitter's: final HESSE included) and strategy 0 (iterations only)
BENCHMARK(BM_MigradOverhead)
    ->ArgNames({"npar", "strategy"})
    ->ArgsProduct({{2, 20, 60}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
