// What the fuzz targets of the data-file handler's binary readers share:
// the input is read by one reader of the handler (fCurrentRunPath set as
// the read loop sets it); a run that was read is written again by each
// writer given and must read back with the same histograms.
#ifndef DATAHANDLER_BINARY_READER_FUZZ_H
#define DATAHANDLER_BINARY_READER_FUZZ_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <string>

#include "FuzzScratch.h"
#include "PRunDataHandler.h"

namespace datafuzz
{

class FuzzHandler : public PRunDataHandler
{
public:
  explicit FuzzHandler(PConvallInfo* info) : PRunDataHandler(info) {}
  using Reader = bool (FuzzHandler::*)();
  using Writer = bool (FuzzHandler::*)(std::string);

  bool Read(const std::string& path, Reader read)
  {
    fCurrentRunPath = path;
    fCurrentRunName = "fuzz";
    return (this->*read)();
  }
  void Keep(const PRawRunData& run) { fRunDataList.push_back(run); }

  using PRunDataHandler::ReadKxnBinFile;
  using PRunDataHandler::ReadRootFile;
  using PRunDataHandler::WriteKxnBinFile;
  using PRunDataHandler::WriteRootFile;
  using PRunDataHandler::WriteXeloRootFile;
};

// How a writer keeps the counts: as floats with one empty bin after them
// (the ROOT layouts' histograms of N + 1 bins, type TH1F), or exactly unless
// it packed bins to fit its header.
enum class Kept { kRootHisto, kExactOrPacked };

inline bool SameCount(double a, double b, Kept kept)
{
  if (std::isnan(a) || std::isnan(b))
    return std::isnan(a) && std::isnan(b);
  return kept == Kept::kRootHisto ? static_cast<float>(a) == static_cast<float>(b) : a == b;
}

// The first difference of the histograms; empty when they agree.
inline std::string Difference(PRawRunData& a, PRawRunData& b, Kept kept)
{
  if (a.GetNoOfHistos() != b.GetNoOfHistos())
    return std::to_string(a.GetNoOfHistos()) + " histograms, read back " + std::to_string(b.GetNoOfHistos());
  for (unsigned int k = 0; k < a.GetNoOfHistos(); ++k) {
    const PDoubleVector& x = *a.GetDataSet(k, false)->GetData();
    const PDoubleVector& y = *b.GetDataSet(k, false)->GetData();
    const std::string where = "histogram " + std::to_string(k) + ": ";
    const std::size_t extra = kept == Kept::kRootHisto ? 1 : 0;
    if (x.size() + extra != y.size()) {
      if (kept == Kept::kExactOrPacked)
        continue;
      return where + std::to_string(x.size()) + " bins, read back " + std::to_string(y.size());
    }
    if (extra == 1 && y.back() != 0.0)
      return where + "the bin after the counts holds " + std::to_string(y.back());
    for (std::size_t j = 0; j < x.size(); ++j)
      if (!SameCount(x[j], y[j], kept))
        return where + "bin " + std::to_string(j) + " " + std::to_string(x[j]) + ", read back " + std::to_string(y[j]);
  }
  return "";
}

struct WriteBack {
  FuzzHandler::Writer write;
  const char* name;
  Kept kept;
};

// The input read by read; each writer's file (named as given) read back by read.
inline void ReadAndWriteBack(const uint8_t* data, size_t size, FuzzHandler::Reader read,
                             std::initializer_list<WriteBack> writers)
{
  fuzz::Quiet();
  const std::string dir = fuzz::FreshInput("in.dat", data, size);
  const std::string in = dir + "/in.dat";
  PConvallInfo info;
  info.outDirectory = dir + "/";
  FuzzHandler reader(&info);
  if (!reader.Read(in, read))
    return;
  PRawRunData run = *reader.GetRunData(0u);
  for (const auto& [write, name, kept] : writers) {
    FuzzHandler writer(&info);
    writer.Keep(run);
    if (!(writer.*write)(name))
      continue;
    FuzzHandler back(&info);
    const std::string difference =
        back.Read(dir + "/" + name, read) ? Difference(run, *back.GetRunData(0u), kept) : "not read";
    if (!difference.empty()) {
      std::fprintf(stderr, "fuzz: the run written as %s does not read back: %s\n", name, difference.c_str());
      std::abort();
    }
    std::filesystem::remove(dir + "/" + name);
  }
}

} // namespace datafuzz

#endif
