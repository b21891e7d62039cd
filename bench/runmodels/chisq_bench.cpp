// One chi-square evaluation of a single-histogram data set of 16 runs of
// 64k bins with a TF-muSR theory (exp and cos per bin), through the run
// models, against a plain loop over the same bins as the lower bound.
// Argument: the number of threads.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "PRunDataHandler.h"
#include "PRunSingleHisto.h"
#include "PYflHandler.h"

namespace
{

constexpr int kRuns = 16;
constexpr size_t kBins = 65536;
constexpr double kResNs = 0.1953125;
constexpr double kTau = 2.1969811;
constexpr double kT0 = 200.0;

class BenchDataHandler : public PRunDataHandler
{
public:
  void Add(const PRawRunData& run) { fRunDataList.push_back(run); }
};

// Runs, models and the arrays of the plain loop, built once.
struct DataSet {
  std::string path;
  PStartupOptions opt; // estimate nothing
  std::unique_ptr<PYflHandler> yfl;
  BenchDataHandler dh;
  std::vector<std::unique_ptr<PRunSingleHisto>> runs;
  PDoubleVector par;
  // Plain loop: per run the time grid and the fit points.
  std::vector<double> T, dT, N0, B;
  std::vector<const double*> val, err;
  std::vector<int> s, e;
  size_t points = 0;

  DataSet()
  {
    std::ostringstream y;
    y << "benchmark\nFITPARAMETER\n";
    y << "        1 asym    0.2    0.01  none\n";
    y << "        2 rate    0.3    0.01  none\n";
    y << "        3 phase   15     1     none\n";
    y << "        4 freq    13.55  0.01  none\n";
    for (int r = 0; r < kRuns; ++r) {
      y << "        " << 5 + 2 * r << " N0_" << r << "  " << 400 + r << "  1  none\n";
      y << "        " << 6 + 2 * r << " bkg_" << r << "  " << 3.0 + 0.1 * r << "  0.1  none\n";
    }
    y << "\nTHEORY\nasymmetry 1\nsimplExpo 2\nTFieldCos 3 4\n\nGLOBAL\nfittype 0\ndata 210 65536\nfit 0.0 12.7\n"
         "packing 1\n";
    for (int r = 0; r < kRuns; ++r)
      y << "\nRUN run" << r << " MUE4 PSI mdu\nnorm " << 5 + 2 * r << "\nbackgr.fit " << 6 + 2 * r
        << "\nforward 1\nt0 200.0\n";
    y << "\nCOMMANDS\nMIGRAD\n";
    path = std::filesystem::temp_directory_path() / ("runmodels_bench_" + std::to_string(::getpid()) + ".yfl");
    std::ofstream(path) << y.str();
    yfl = std::make_unique<PYflHandler>(path.c_str(), &opt);
    if (yfl->ReadYflFile() != PYFL_SUCCESS) {
      std::cerr << "benchmark fit description not read" << std::endl;
      std::exit(1);
    }

    std::mt19937 gen(42);
    const double res = kResNs / 1000.0;
    for (int r = 0; r < kRuns; ++r) {
      PDoubleVector counts(kBins);
      for (size_t i = 0; i < kBins; ++i) {
        const double t = (static_cast<double>(i) - kT0) * res;
        const double l = t < 0 ? 0.6
                               : 0.6 + 80.0 * std::exp(-t / kTau) *
                                           (1.0 + 0.2 * std::exp(-0.3 * t) * std::cos(2 * M_PI * 13.55 * t + 0.26));
        counts[i] = static_cast<double>(std::poisson_distribution<long>(l)(gen));
      }
      PRawRunData raw;
      raw.SetRunName("run" + std::to_string(r));
      raw.SetTimeResolution(kResNs);
      PRawRunDataSet set;
      set.SetHistoNo(1);
      set.SetTimeZeroBin(kT0);
      set.SetData(counts);
      raw.SetDataSet(set);
      dh.Add(raw);
    }
    for (const auto& p : *yfl->GetYflParamList())
      par.push_back(p.fValue);
    std::streambuf* out = std::cout.rdbuf(nullptr);
    std::streambuf* errb = std::cerr.rdbuf(nullptr);
    for (int r = 0; r < kRuns; ++r)
      runs.push_back(std::make_unique<PRunSingleHisto>(yfl.get(), &dh, r, kFit, false));
    std::cout.rdbuf(out);
    std::cerr.rdbuf(errb);
    for (auto& run : runs) {
      if (!run->IsValid()) {
        std::cerr << "benchmark run model not valid" << std::endl;
        std::exit(1);
      }
      const PRunData* d = run->GetData();
      T.push_back(d->GetDataTimeStart());
      dT.push_back(d->GetDataTimeStep());
      val.push_back(d->GetValue()->data());
      err.push_back(d->GetError()->data());
      s.push_back(run->GetStartTimeBin());
      e.push_back(run->GetEndTimeBin());
      points += static_cast<size_t>(run->GetEndTimeBin() - run->GetStartTimeBin());
    }
    for (int r = 0; r < kRuns; ++r) {
      N0.push_back(par[static_cast<size_t>(4 + 2 * r)]);
      B.push_back(par[static_cast<size_t>(5 + 2 * r)]);
    }
  }
  ~DataSet()
  {
    for (auto& run : runs)
      run->CleanUp();
    std::filesystem::remove(path);
  }
};

DataSet& Data()
{
  static DataSet d;
  return d;
}

void BM_RunModels(benchmark::State& state)
{
  DataSet& d = Data();
  PRunBase::SetNoOfThreads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    double chisq = 0.0;
    for (auto& run : d.runs)
      chisq += run->CalcChiSquare(d.par);
    benchmark::DoNotOptimize(chisq);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.points));
  PRunBase::SetNoOfThreads(0);
}

// The same sums written out by hand: the lower bound.
void BM_PlainLoop(benchmark::State& state)
{
  DataSet& d = Data();
  const int threads = static_cast<int>(state.range(0));
  const double asym = d.par[0], rate = d.par[1], phase = d.par[2] * M_PI / 180.0, w = 2.0 * M_PI * d.par[3];
  const double scale = kResNs;
  for (auto _ : state) {
    double total = 0.0;
    for (int r = 0; r < kRuns; ++r) {
      const double* val = d.val[static_cast<size_t>(r)];
      const double* err = d.err[static_cast<size_t>(r)];
      const double T = d.T[static_cast<size_t>(r)], dT = d.dT[static_cast<size_t>(r)];
      const double N0 = d.N0[static_cast<size_t>(r)], B = d.B[static_cast<size_t>(r)];
      const int s = d.s[static_cast<size_t>(r)], e = d.e[static_cast<size_t>(r)];
      double chisq = 0.0;
#pragma omp parallel for reduction(+ : chisq) num_threads(threads) schedule(static)
      for (int i = s; i < e; ++i) {
        const double t = T + i * dT;
        const double theta =
            B + N0 * std::exp(-t / kTau) * (1.0 + asym * std::exp(-rate * t) * std::cos(w * t + phase));
        const double diff = val[i] - theta;
        chisq += diff * diff / (err[i] * err[i]);
      }
      total += chisq * scale;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.points));
}

void Threads(benchmark::internal::Benchmark* b)
{
  int all = 1;
#ifdef _OPENMP
  all = omp_get_num_procs();
#endif
  for (int n : {1, 2, 4, 8})
    if (n <= all)
      b->Arg(n);
  if (all != 1 && all != 2 && all != 4 && all != 8)
    b->Arg(all);
}

// On a shared machine the best of several repetitions is the figure to
// compare ("min" with --benchmark_repetitions; items_per_second of "min" is
// the lowest rate, read the time).
double Min(const std::vector<double>& v)
{
  return *std::min_element(v.begin(), v.end());
}

BENCHMARK(BM_RunModels)->Apply(Threads)->UseRealTime()->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Min);
BENCHMARK(BM_PlainLoop)->Apply(Threads)->UseRealTime()->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Min);

} // namespace

BENCHMARK_MAIN();
