// Writing and reading a run file the size of a typical data file: a header
// folder of text lines and 32 histograms of 8192 bins in a folder tree.
#include "rootio/TFile.h"
#include "rootio/TFolder.h"
#include "rootio/TH1.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace
{

std::string BenchFile()
{
  return (std::filesystem::temp_directory_path() / "rootio_bench.root").string();
}

void WriteRunFile(const std::string& path)
{
  rootio::TFolder header("RunHeader", "XeloRoot Run Header Info");
  auto* info = header.Emplace<rootio::TObjArray>();
  info->SetName("RunInfo");
  // The entry number follows a fixed "0": i = 7 gives "07 - Entry 7: ..." and i = 42 gives "042 -
  // Entry 42: ...".
  for (int i = 0; i < 100; ++i)
    info->Emplace<rootio::TObjString>("0" + std::to_string(i) + " - Entry " + std::to_string(i) + ": value -@0");
  rootio::TFolder histos("histos", "Histograms");
  rootio::TFolder* mod = histos.AddFolder("DecayAnaModule", "xeLO decay histograms");
  for (int h = 0; h < 32; ++h) {
    char name[16];
    std::snprintf(name, sizeof name, "hDecay%03d", h + 1);
    // 8193 bins from -0.5 to 8192.5 are one unit wide and centred on whole numbers. The loop below
    // fills bins 1 to 8192 and leaves the last one alone; b = 2, h = 1 stores 15869 % 1000 = 869.
    auto* hist = mod->Emplace<rootio::TH1F>(name, name, 8193, -0.5, 8192.5);
    for (int b = 1; b <= 8192; ++b)
      hist->SetBinContent(b, double((b * 7919 + h * 31) % 1000));
  }
  rootio::TFile f;
  // The chain stops at the first step that fails, and aborting keeps a broken file from being
  // timed.
  if (!f.Create(path, "", 101) || !f.WriteObject(header) || !f.WriteObject(histos) || !f.Close())
    std::abort();
}

void BM_WriteRunFile(benchmark::State& state)
{
  for (auto _ : state)
    WriteRunFile(BenchFile());
  // The last iteration leaves its file in place, which gives the size for the label.
  state.SetLabel(std::to_string(std::filesystem::file_size(BenchFile())) + " bytes");
}
BENCHMARK(BM_WriteRunFile)->Unit(benchmark::kMillisecond);

void BM_ReadRunFile(benchmark::State& state)
{
  // Writes its own input before the timed loop, so it does not depend on the write benchmark
  // having run.
  WriteRunFile(BenchFile());
  for (auto _ : state) {
    rootio::TFile f;
    std::unique_ptr<rootio::TFolder> histos;
    if (!f.Open(BenchFile()) || !f.GetObject("histos", histos))
      std::abort();
    benchmark::DoNotOptimize(histos->FindObjectAny("hDecay032"));
  }
}
BENCHMARK(BM_ReadRunFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
