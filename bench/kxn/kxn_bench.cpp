// Reading the facility's KXN-BIN file, and packing and writing four
// histograms of 20000 bins.
#include "XeLO_td_KXN_bin.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

const std::string kRealFile = std::string(XELO_TEST_DATA_DIR) + "/kxn/run_3526.bin";

void BM_ReadFacilityFile(benchmark::State& state)
{
  for (auto _ : state) {
    // A fresh object per iteration makes the figure cover construction, the full read and
    // destruction, with nothing kept from the previous read.
    XeLO_td_KXN_bin k;
    if (k.read(kRealFile.c_str()) != 0)
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(k.get_histoLength_bin());
  }
}
BENCHMARK(BM_ReadFacilityFile)->Unit(benchmark::kMicrosecond);

void BM_PackAndWrite(benchmark::State& state)
{
  std::vector<std::vector<int>> histos(4, std::vector<int>(20000));
  // Bin j of histogram m holds j % 977 + m, so the contents vary and differ between histograms:
  // bin 978 of histogram 3 gets 1 + 3 = 4.
  for (size_t m = 0; m < histos.size(); ++m)
    for (size_t j = 0; j < histos[m].size(); ++j)
      histos[m][j] = static_cast<int>(j % 977 + m);
  const std::string out = (std::filesystem::temp_directory_path() / "xelo_kxn_bench.bin").string();
  for (auto _ : state) {
    // Packing starts from an empty object in every iteration, writing to the same path.
    XeLO_td_KXN_bin k;
    k.put_binWidth_ns(0.1953125);
    k.put_histo_array_int(histos, 0);
    if (k.write(out.c_str()) != 0)
      state.SkipWithError("write failed");
  }
  std::filesystem::remove(out);
}
BENCHMARK(BM_PackAndWrite)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
