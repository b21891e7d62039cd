// Replacing one small file through the output writer in an empty folder
// (the baseline) and in folders that hold many other files, as a batch
// run's folder of fit descriptions does: the cost of a write must not grow
// with what else the folder holds.
#include "fileio/AtomicFile.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

fs::path Folder(long others)
{
  const fs::path dir =
      fs::temp_directory_path() / ("xelo_output_bench_" + std::to_string(getpid()) + "_" + std::to_string(others));
  if (!fs::exists(dir)) {
    fs::create_directories(dir);
    for (long i = 0; i < others; ++i)
      std::ofstream(dir / ("run" + std::to_string(i) + ".yfl")) << "x\n";
  }
  return dir;
}

void BM_ReplaceOneFile(benchmark::State& state)
{
  const fs::path dir = Folder(state.range(0));
  const std::string target = (dir / "MINUIT2.OUTPUT").string();
  const std::string text(2000, 'r');
  for (auto _ : state) {
    std::string error;
    if (!fileio::WriteFileAtomic(target, text, &error))
      state.SkipWithError(error.c_str());
  }
  state.counters["files in the folder"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ReplaceOneFile)->Arg(0)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  benchmark::AddCustomContext("build", XELO_BENCH_BUILD);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (long others : {0L, 10000L, 100000L})
    fs::remove_all(Folder(others));
  return 0;
}
