// The parameter table of yfl2data as it grows: a run list of n times the
// same fitted run (a fit description of 4 histograms) tabulated with
// "-o <table> nosummary", at 500 and at 4000 runs. Each run adds one entry
// to the table, so the rows per second stay the same however long the
// table is; the baseline is the same run list read without a table
// ("-o none"), the cost of reading the fit descriptions alone. The rows per
// second, their ratio and the table's share are printed at the end.
//
// usage: table_bench [--benchmark_...]; the run is made by the example
// generator into a temporary directory.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "PProcess.h"
#include "PYflHandler.h"

namespace
{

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
  o.setEnv = {{"HOME", Dir()}};
  o.stdoutPath = "/dev/null";
  o.stderrToStdout = true;
  const pxelo::PProcessResult r = pxelo::RunProcess(argv, o);
  return r.started && r.signal == 0 ? r.exitCode : -1;
}

// Run 2041 as a converged fit, and the run lists.
bool MakeRun()
{
  if (!Dir().empty())
    return true;
  Dir() = std::filesystem::temp_directory_path().string() + "/xelo_table_bench_" + std::to_string(::getpid());
  std::filesystem::create_directories(Dir());
  if (Run({GEN_BIN, Dir(), "2041_tf", "--histos", "4", "--bins", "2000"}) != 0)
    return false;
  std::ifstream in(Dir() + "/2041_tf.yfl");
  std::stringstream text;
  text << in.rdbuf();
  std::string yfl = text.str();
  const std::string notConverged = "*** FIT DID NOT CONVERGE ***";
  const size_t at = yfl.find(notConverged);
  if (at == std::string::npos)
    return false;
  yfl.replace(at, notConverged.size(), "  chisq = 8020.5, NDF = 7980, chisq/NDF = 1.005013");
  std::ofstream(Dir() + "/2041_tf.yfl") << yfl;
  for (int n : {500, 4000}) {
    std::ofstream list(Dir() + "/runs" + std::to_string(n) + ".txt");
    list << "RUN\n";
    for (int i = 0; i < n; ++i)
      list << "2041\n";
  }
  return true;
}

// seconds by runs
std::map<int, double>& Seconds()
{
  static std::map<int, double> s;
  return s;
}

double& ReadSeconds()
{
  static double s = 0.0;
  return s;
}

// The fit description of the run read 4000 times.
void ReadFitDescriptions(benchmark::State& state)
{
  if (!MakeRun()) {
    state.SkipWithError("generator failed");
    return;
  }
  const std::string path = Dir() + "/2041_tf.yfl";
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 4000; ++i) {
      PYflHandler yfl(path.c_str());
      if (yfl.ReadYflFile() != 0) {
        state.SkipWithError("the fit description cannot be read");
        return;
      }
    }
    ReadSeconds() = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["reads_per_s"] = 4000 / ReadSeconds();
}

// range(0): the runs
void Table(benchmark::State& state)
{
  if (!MakeRun()) {
    state.SkipWithError("generator failed");
    return;
  }
  const int runs = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::filesystem::remove(Dir() + "/o.db");
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = Run({YFL2DATA_BIN, "runs" + std::to_string(runs) + ".txt", "_tf", "-o", "o.db", "nosummary"});
    if (rc != 1) { // the normal end of yfl2data
      state.SkipWithError("yfl2data failed");
      return;
    }
    Seconds()[runs] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["runs"] = runs;
  state.counters["rows_per_s"] = runs / Seconds()[runs];
}

} // namespace

BENCHMARK(Table)->Arg(500)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadFitDescriptions)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto& s = Seconds();
  if (s.count(500) != 0 && s.count(4000) != 0) {
    const double small = 500 / s.at(500), large = 4000 / s.at(4000);
    std::cout << "table rows per second: " << small << " at 500 runs, " << large << " at 4000 runs; ratio "
              << small / large
              << (small / large <= 1.5 && large / small <= 1.5 ? " (within 1.5x)" : " (NOT within 1.5x)") << "\n";
    if (ReadSeconds() > 0.0)
      std::cout << "the fit description read alone: " << 4000 / ReadSeconds() << " per second, "
                << 100.0 * ReadSeconds() / s.at(4000) << " % of the time at 4000 runs\n";
  }
  if (!Dir().empty())
    std::filesystem::remove_all(Dir());
  return 0;
}
