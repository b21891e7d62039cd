// Converting a large run (16 histograms of 66 000 bins) from XeloRoot into
// each format that holds it and back, beside a plain fwrite/fread of the
// same counts as 32-bit integers (the baseline of the same run).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "PRunDataHandler.h"

namespace fs = std::filesystem;

namespace
{

constexpr int kHistos = 16;
constexpr size_t kBins = 66000;

double Count(int h, size_t j)
{
  return (j == 300) ? 150000.0 + h : 20.0 + static_cast<double>((j * 7 + h * 13) % 97);
}

class SourceWriter : public PRunDataHandler
{
public:
  using PRunDataHandler::PRunDataHandler;
  using PRunDataHandler::WriteXeloRootFile;
  void AddRun(const PRawRunData& run) { fRunDataList.push_back(run); }
};

// The working folder with the XeloRoot source run.xeloroot.root, made once.
const std::string& Folder()
{
  static const std::string dir = [] {
    const fs::path d = fs::temp_directory_path() / ("xelo_convert_bench_" + std::to_string(getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    PRawRunData run;
    run.SetRunNumber(2047);
    run.SetRunTitle("benchmark run");
    run.SetTimeResolution(0.1953125);
    run.SetTemperature(0, 10.5, 0.5);
    run.SetField(100.0);
    for (int h = 1; h <= kHistos; ++h) {
      PRawRunDataSet set;
      set.SetHistoNo(h);
      set.SetTimeZeroBin(300.0);
      set.SetFirstGoodBin(310);
      set.SetLastGoodBin(static_cast<int>(kBins) - 1);
      PDoubleVector counts(kBins);
      for (size_t j = 0; j < kBins; ++j)
        counts[j] = Count(h, j);
      set.SetData(counts);
      run.SetDataSet(set);
    }
    PConvallInfo info;
    info.outFormat = "xeloroot";
    info.outDirectory = d.string() + "/";
    SourceWriter w(&info);
    w.AddRun(run);
    if (!w.WriteXeloRootFile("run.xeloroot.root"))
      std::cerr << "convert_bench: could not write the source run\n";
    return d.string();
  }();
  return dir;
}

// One conversion through the converter's loop; the progress lines are
// dropped.
bool Convert(const std::string& in, const std::string& inFormat, const std::string& outFormat, const std::string& out)
{
  PConvallInfo info;
  info.inFormat = inFormat;
  info.outFormat = outFormat;
  info.inFileName = {in};
  info.outFileName = out;
  info.outDirectory = Folder() + "/";
  fs::remove(Folder() + "/" + out);
  std::streambuf* saved = std::cout.rdbuf(nullptr);
  PRunDataHandler handler(&info);
  handler.ConvertData();
  std::cout.rdbuf(saved);
  std::cout.clear();
  return handler.IsAllDataAvailable();
}

struct Target {
  const char* format;
  const char* file; // written from XeloRoot, read back to XeloRoot
};
const Target kTargets[] = {
    {"xeloroot", "to.xeloroot.root"}, {"root", "to.zgo.root"}, {"qht", "to.qht"}, {"ascii", "to.ascii"}};

// The run converted into the target format, made once; empty on failure.
std::string TargetFile(const Target& t)
{
  const std::string file = Folder() + "/" + t.file;
  if (fs::exists(file) || Convert(Folder() + "/run.xeloroot.root", "xeloroot", t.format, t.file))
    return file;
  return "";
}

// range(0): the target format; range(1): 0 XeloRoot to the target, 1 back.
void BM_Convert(benchmark::State& state)
{
  const Target& t = kTargets[state.range(0)];
  const bool back = state.range(1) == 1;
  state.SetLabel(std::string(back ? "back from " : "to ") + t.format);
  const std::string src = back ? TargetFile(t) : Folder() + "/run.xeloroot.root";
  for (auto _ : state) {
    if (src.empty() ||
        !(back ? Convert(src, t.format, "xeloroot", "back.root") : Convert(src, "xeloroot", t.format, t.file)))
      state.SkipWithError("conversion failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kHistos * kBins * 4);
}
// ASCII is written only: nothing reads it back.
BENCHMARK(BM_Convert)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond);

// Reading alone (plain mode), for the share of reading in a conversion.
void BM_Read(benchmark::State& state)
{
  const Target& t = kTargets[state.range(0)];
  state.SetLabel(t.format);
  const std::string src = TargetFile(t);
  if (src.empty()) {
    state.SkipWithError("conversion failed");
    return;
  }
  for (auto _ : state) {
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    PRunDataHandler handler(src, std::string(t.format) == "qht" ? "qht" : "XeloRoot");
    handler.ReadData();
    std::cout.rdbuf(saved);
    std::cout.clear();
    if (!handler.IsAllDataAvailable())
      state.SkipWithError("reading failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kHistos * kBins * 4);
}
BENCHMARK(BM_Read)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Baseline: the same counts written and read back with fwrite/fread.
void BM_BaselineFwriteFread(benchmark::State& state)
{
  std::vector<int32_t> counts(static_cast<size_t>(kHistos) * kBins);
  for (int h = 0; h < kHistos; ++h)
    for (size_t j = 0; j < kBins; ++j)
      counts[static_cast<size_t>(h) * kBins + j] = static_cast<int32_t>(Count(h + 1, j));
  const std::string path = Folder() + "/baseline.bin";
  std::vector<int32_t> back(counts.size());
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(counts.data(), sizeof(int32_t), counts.size(), f);
    std::fclose(f);
    f = std::fopen(path.c_str(), "rb");
    if (std::fread(back.data(), sizeof(int32_t), back.size(), f) != back.size())
      state.SkipWithError("read failed");
    std::fclose(f);
    benchmark::DoNotOptimize(back.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kHistos * kBins * 4);
}
BENCHMARK(BM_BaselineFwriteFread)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(Folder());
  return 0;
}
