// ROOT data files for the reader tests, written with our ROOT-file library
// in the ZGO layout and in the XeloRoot layout.
#ifndef DATAHANDLER_ROOT_FIXTURES_H
#define DATAHANDLER_ROOT_FIXTURES_H

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TXeloRunHeader.h"
#include "TZgoRunHeader.h"
#include "TZgoRunHeaderIO.h"
#include "rootio/TCollection.h"
#include "rootio/TFile.h"
#include "rootio/TFolder.h"
#include "rootio/TH1.h"

namespace rootfix
{

// The format must take exactly one int. snprintf cuts the result after 63 characters.
// Name("hDecay%02d", 3) gives "hDecay03".
inline std::string Name(const char* format, int i)
{
  char buf[64];
  std::snprintf(buf, sizeof(buf), format, i);
  return buf;
}

// Counts of histogram number h: a prompt peak at bin 40 + h % 10 over a flat
// background.
inline double Count(int h, int bin)
{
  // Histogram numbers ten apart peak in the same bin and are told apart by height: number 1 has
  // 5001 counts in bin 41, number 21 has 5021 there.
  const int peak = 40 + h % 10;
  // The remainder keeps the background between 10 and 16: for h = 1, bin 42 gets 10 + 43 % 7 = 11.
  // Nothing is random, so a test can call Count again for the value it expects.
  return (bin == peak) ? 5000.0 + h : 10.0 + (bin + h) % 7;
}

inline std::unique_ptr<rootio::TH1F> Histo(const std::string& name, int histoNo, int nBins)
{
  auto h = std::make_unique<rootio::TH1F>(name, "title of " + name, nBins, 0.0, static_cast<double>(nBins));
  // ROOT keeps bin 0 for underflow, so filling starts at 1. The peak lies between bins 40 and 49,
  // so a histogram with fewer than 50 bins may end before it.
  for (int b = 1; b <= nBins; ++b)
    h->SetBinContent(b, Count(histoNo, b));
  return h;
}

// The name set here is how the array is found in the header folder, where both writers add it. The
// lines keep their order, one string object per line.
inline std::unique_ptr<rootio::TObjArray> RunSummary(const std::vector<std::string>& lines)
{
  auto arr = std::make_unique<rootio::TObjArray>();
  arr->SetName("RunSummary");
  for (const auto& l : lines)
    arr->Add(std::make_unique<rootio::TObjString>(l));
  return arr;
}

// The defaults describe a complete file with 16 histograms, hDecay00 to hDecay07 and hDecay20 to
// hDecay27. A test changes single members to leave out or alter one part.
struct ZgoSpec {
  int nHist = 8;
  int nBins = 2048;
  bool postPileup = true;
  bool header = true;
  bool histosFolder = true;
  bool runSummary = true;
  bool alsoRunHeader = false; // a second top-level folder "RunHeader"
  // Takes the full name, such as "hDecay21". The header still announces nHist histograms, so
  // header and contents then disagree.
  std::string skipHisto;      // a histogram left out
  float timeResolution = 0.1953125f;
};

// Run 2815: 10.5(1) K, 100 G, 12.5 keV, moderator 15.2 kV, t0 57.8 + i.
inline void WriteZgo(const std::string& path, const ZgoSpec& spec)
{
  rootio::TFolder runInfo("RunInfo", "ZGO run info");
  // Without the header the RunInfo folder is still written, holding at most the run summary.
  if (spec.header) {
    TZgoRunHeader hdr;
    hdr.SetRunTitle("ZGO test run");
    hdr.SetZgoSetup("sample holder 3");
    hdr.SetRunNumber(2815);
    hdr.SetStartTime(1341324121);
    hdr.SetStopTime(1341330000);
    hdr.SetSampleTemperature(10.5f, 0.125f);
    hdr.SetSampleBField(100.0f, 0.5f);
    hdr.SetImpEnergy(12.5f);
    hdr.SetModeratorHV(15.25f, 0.01f);
    hdr.SetTimeResolution(spec.timeResolution);
    hdr.SetNHist(spec.nHist);
    // SetTimeZero gets the bare array without a length, so all 32 entries are filled whatever
    // nHist is. They run from 57.8 to 88.8.
    double t0[32];
    for (int i = 0; i < 32; ++i)
      t0[i] = 57.8 + i;
    hdr.SetTimeZero(t0);
    rootio::TFolder* sub = runInfo.AddFolder("Header", "");
    sub->Add(TZgoRunHeaderIO::ToRecord(hdr));
  }
  // The lines differ in form on purpose: two voltages in one line, RA-T named twice with an equals
  // sign only the second time, and RA-B with no value behind its equals sign.
  if (spec.runSummary)
    runInfo.Add(
        RunSummary({"Run summary of run 2815", "RA-L = 12.3 kV RA-R = 11.9 kV", "RA-T 1.0 RA-T = 9.5 kV", "RA-B ="}));
  rootio::TFolder histos("histos", "histograms");
  rootio::TFolder* decay = histos.AddFolder("DecayAnaModule", "");
  // Names count from 0 but count patterns from 1, so hDecay00 holds pattern 1. The second folder
  // keeps this shift: hDecay20 holds pattern 21.
  for (int i = 0; i < spec.nHist; ++i) {
    const std::string name = Name("hDecay%02d", i);
    if (name != spec.skipHisto)
      decay->Add(Histo(name, i + 1, spec.nBins));
  }
  if (spec.postPileup) {
    rootio::TFolder* ppc = histos.AddFolder("SCAnaModule", "");
    for (int i = 0; i < spec.nHist; ++i) {
      const std::string name = Name("hDecay%02d", 20 + i);
      if (name != spec.skipHisto)
        ppc->Add(Histo(name, i + 21, spec.nBins));
    }
  }
  // A failed ASSERT leaves only this function, not the calling test, which goes on with a missing
  // or partial file. Close is checked too, because the file is complete only after it.
  rootio::TFile f;
  ASSERT_TRUE(f.Create(path).ok());
  f.AddStreamerInfo(TZgoRunHeaderIO::StatsStreamerInfo());
  f.AddStreamerInfo(TZgoRunHeaderIO::HeaderStreamerInfo());
  ASSERT_TRUE(f.WriteObject(runInfo).ok());
  if (spec.alsoRunHeader) {
    rootio::TFolder other("RunHeader", "");
    ASSERT_TRUE(f.WriteObject(other).ok());
  }
  if (spec.histosFolder) {
    ASSERT_TRUE(f.WriteObject(histos).ok());
  }
  ASSERT_TRUE(f.Close().ok());
}

// The physical quantities are split into value and unit so that a test can vary either one. The
// defaults match the ZGO file where both have the entry: 0.01 T is 100 G.
struct XeloSpec {
  std::vector<int> offsets = {0, 20}; // empty: no "RedGreen Offsets" entry
  int nHist = 4;
  int nBins = 1000;
  bool histosFolder = true;
  std::string skipHisto;
  double timeResolution = 195.3125;
  std::string timeResolutionUnit = "ps";
  double field = 0.01;
  std::string fieldUnit = "T";
  double momentum = 28.0;
  std::string momentumUnit = "MeV/c";
  std::string startTime = "2012-07-03 14:22:01";
  // extra entries set last
  std::function<void(TXeloRunHeader&)> edit;
};

inline void WriteXelo(const std::string& path, const XeloSpec& spec)
{
  TXeloRunHeader hdr(true);
  hdr.Set("RunInfo/Version", "xelo test version 1");
  hdr.Set("RunInfo/Generic Validator URL", "http://example.org/generic.xsd");
  hdr.Set("RunInfo/Specific Validator URL", "http://example.org/specific.xsd");
  hdr.Set("RunInfo/Generator", "datahandler test");
  hdr.Set("RunInfo/File Name", "run_0815.root");
  hdr.Set("RunInfo/Run Title", "XeloRoot test run");
  hdr.Set("RunInfo/Run Number", 815);
  hdr.Set("RunInfo/Run Start Time", spec.startTime);
  hdr.Set("RunInfo/Run Stop Time", "2012-07-03 18:00:30");
  hdr.Set("RunInfo/Laboratory", "KXN");
  hdr.Set("RunInfo/Instrument", "VUQ");
  hdr.Set("RunInfo/Muon Beam Momentum",
          TXeloRunPhysicalQuantity("Muon Beam Momentum", spec.momentum, spec.momentumUnit));
  hdr.Set("RunInfo/Muon Species", "positive muons");
  hdr.Set("RunInfo/Muon Source", "target R");
  hdr.Set("RunInfo/Muon Spin Angle", TXeloRunPhysicalQuantity("Muon Spin Angle", 45.0, "degree"));
  hdr.Set("RunInfo/Setup", "standard setup");
  hdr.Set("RunInfo/Comment", "a comment");
  hdr.Set("RunInfo/Sample Name", "sample Z");
  hdr.Set("RunInfo/Sample Temperature", TXeloRunPhysicalQuantity("Sample Temperature", 3.2, 3.25, 0.05, "K"));
  hdr.Set("RunInfo/Sample Magnetic Field",
          TXeloRunPhysicalQuantity("Sample Magnetic Field", spec.field, spec.fieldUnit));
  // This is the number per offset, not the total: with the defaults the header says 4 while 8
  // histograms are written.
  hdr.Set("RunInfo/No of Histos", spec.nHist);
  hdr.Set("RunInfo/Time Resolution",
          TXeloRunPhysicalQuantity("Time Resolution", spec.timeResolution, spec.timeResolutionUnit));
  if (!spec.offsets.empty())
    hdr.Set("RunInfo/RedGreen Offsets", TIntVector(spec.offsets));
  hdr.Set("RunInfo/Moderator HV", TXeloRunPhysicalQuantity("Moderator HV", 14.5, "kV"));
  hdr.Set("RunInfo/Implantation Energy", TXeloRunPhysicalQuantity("Implantation Energy", 7.5, "keV"));
  hdr.Set("SampleEnvironmentInfo/Cryo", "Konti-2");
  hdr.Set("MagneticFieldEnvironmentInfo/Magnet Name", "WEW");
  hdr.Set("BeamlineInfo/Name", "qoR5.2");
  // Detector numbers are offset plus a count from 1, so the defaults give 1 to 4 and 21 to 24.
  // Detector021 gets time zero 121.5 and good bins 131 to 921. Empty offsets leave out both
  // detectors and histograms.
  for (int o : spec.offsets) {
    for (int i = 1; i <= spec.nHist; ++i) {
      const int h = o + i;
      const std::string det = Name("DetectorInfo/Detector%03d/", h);
      hdr.Set(det + "Time Zero Bin", 100.5 + h);
      hdr.Set(det + "First Good Bin", 110 + h);
      hdr.Set(det + "Last Good Bin", 900 + h);
    }
  }
  // Runs after the standard entries, so it can overwrite them, and before FillFolder, which copies
  // the header into the folder. An empty std::function must not be called, as that throws.
  if (spec.edit)
    spec.edit(hdr);

  rootio::TFolder runHeader("RunHeader", "XeloRoot run header");
  ASSERT_TRUE(hdr.FillFolder(&runHeader));
  if (spec.offsets.empty()) {
    // the header always holds this entry: take its line out of the folder
    auto* runInfo = dynamic_cast<rootio::TObjArray*>(runHeader.FindObjectAny("RunInfo"));
    ASSERT_NE(runInfo, nullptr);
    const rootio::TObject* line = nullptr;
    // The name is searched for the key as a part of it. The line is removed only after the loop,
    // since removing it inside would disturb the iteration.
    for (const auto& obj : *runInfo) {
      if (obj && obj->GetName().find("RedGreen Offsets") != std::string::npos)
        line = obj.get();
    }
    ASSERT_NE(line, nullptr);
    runInfo->Remove(line);
  }
  runHeader.Add(RunSummary({"RA-L = 10.0 kV", "RA-B = 2.5 kV"}));
  rootio::TFolder histos("histos", "histograms");
  rootio::TFolder* decay = histos.AddFolder("DecayAnaModule", "");
  // Unlike in the ZGO file, name and pattern number agree here, and all offsets share one folder:
  // hDecay021 holds pattern 21.
  for (int o : spec.offsets) {
    for (int i = 1; i <= spec.nHist; ++i) {
      const std::string name = Name("hDecay%03d", o + i);
      if (name != spec.skipHisto)
        decay->Add(Histo(name, o + i, spec.nBins));
    }
  }
  rootio::TFile f;
  ASSERT_TRUE(f.Create(path).ok());
  ASSERT_TRUE(f.WriteObject(runHeader).ok());
  if (spec.histosFolder) {
    ASSERT_TRUE(f.WriteObject(histos).ok());
  }
  ASSERT_TRUE(f.Close().ok());
}

} // namespace rootfix

#endif
