// A scan of 50 runs fitted run by run with yfl2data ("fit-<template>!":
// every fit description made from the template, then fitted by xelofit,
// the parameters tabulated): the fits one after the other (--jobs 1, the
// baseline) against the fits spread over 4 processes and over every core.
// The ratio to the baseline is printed at the end.
//
// usage: batch_bench [--benchmark_...]; the runs are made by the example
// generator into a temporary directory.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "PProcess.h"

namespace
{

constexpr unsigned int kRuns = 50;
constexpr unsigned int kFirst = 2001;

std::string& Dir()
{
  static std::string dir;
  return dir;
}

// The exit status, -1 when the program did not end normally.
int Run(const std::vector<std::string>& argv)
{
  pxelo::PProcessOptions o;
  o.workingDir = Dir();
  o.setEnv = {{"HOME", Dir()}, {"XELOFITPATH", XELOFIT_DIR}};
  o.stdoutPath = "/dev/null";
  o.stderrToStdout = true;
  const pxelo::PProcessResult r = pxelo::RunProcess(argv, o);
  return r.started && r.signal == 0 ? r.exitCode : -1;
}

bool MakeScan()
{
  if (!Dir().empty())
    return true;
  Dir() = std::filesystem::temp_directory_path().string() + "/xelo_batch_bench_" + std::to_string(::getpid());
  std::filesystem::create_directories(Dir());
  for (unsigned int k = 0; k < kRuns; ++k) {
    char sigma[32];
    std::snprintf(sigma, sizeof(sigma), "%.3f", 0.15 + 0.01 * k);
    if (0 != Run({GEN_BIN, Dir(), "scan_" + std::to_string(kFirst + k), "--histos", "2", "--bins", "3000", "--seed",
                  std::to_string(k + 1), "--sigma", sigma, "--temp", std::to_string(5 + k), "--commands",
                  "MIGRAD\nHESSE\nSAVE\n"}))
      return false;
  }
  std::filesystem::rename(Dir() + "/scan_" + std::to_string(kFirst) + ".yfl",
                          Dir() + "/" + std::to_string(kFirst) + "_tf.yfl");
  return true;
}

std::map<int, double>& Seconds()
{
  static std::map<int, double> s;
  return s;
}

int Cores()
{
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// jobs 0: one per core
void Scan(benchmark::State& state)
{
  if (!MakeScan()) {
    state.SkipWithError("generator failed");
    return;
  }
  const int jobs = state.range(0) == 0 ? Cores() : static_cast<int>(state.range(0));
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = Run({YFL2DATA_BIN, std::to_string(kFirst), std::to_string(kFirst + kRuns - 1), "_tf",
                        "fit-" + std::to_string(kFirst) + "!", "new", "--jobs", std::to_string(jobs)});
    if (rc != 1) { // the normal end of yfl2data
      state.SkipWithError("yfl2data failed");
      return;
    }
    Seconds()[jobs] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["jobs"] = jobs;
  state.counters["runs_per_s"] = kRuns / Seconds()[jobs];
}

} // namespace

BENCHMARK(Scan)->Arg(1)->Arg(4)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto& s = Seconds();
  if (s.count(1) != 0) {
    for (const auto& [jobs, seconds] : s)
      std::cout << "jobs " << jobs << ": " << seconds << " s, " << s.at(1) / seconds << " x the sequential fits\n";
  }
  if (!Dir().empty())
    std::filesystem::remove_all(Dir());
  return 0;
}
