// PRunDataHandler: reader of the ROOT data files, in the ZGO layout (folder
// "RunInfo" with a TZgoRunHeader) and in the XeloRoot layout (folder
// "RunHeader" with the path-keyed TXeloRunHeader). The layout is taken
// from the file's objects, never from the format tag of the caller.
#include "PRunDataHandler.h"

#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>

#include "StrUtil.h"
#include "TXeloRunHeader.h"
#include "TZgoRunHeader.h"
#include "TZgoRunHeaderIO.h"
#include "rootio/TCollection.h"
#include "rootio/TFile.h"
#include "rootio/TFolder.h"
#include "rootio/TH1.h"

namespace
{

const char* const kMe = ">> PRunDataHandler::ReadRootFile: **ERROR** ";

// The run header's own undefined value becomes the run data's one.
double Defined(double value)
{
  return (value <= -9.98e99) ? PXELO_UNDEFINED : value;
}

std::string LocalTime(std::time_t t, const char* format)
{
  std::tm tmLocal{};
  localtime_r(&t, &tmLocal);
  char buf[64];
  if (std::strftime(buf, sizeof(buf), format, &tmLocal) == 0)
    return "n/a";
  return buf;
}

std::string Format(const char* format, int value)
{
  char buf[64];
  std::snprintf(buf, sizeof(buf), format, value);
  return buf;
}

// A top-level folder of the file; null when the file has none of that name.
// A folder that exists but cannot be read is reported.
std::unique_ptr<rootio::TFolder> GetTopFolder(const rootio::TFile& file, const std::string& name,
                                              const std::string& path, bool& broken)
{
  std::unique_ptr<rootio::TFolder> folder;
  const rootio::Status st = file.GetObject(name, folder);
  if (st.ok())
    return folder;
  for (const auto& key : file.GetListOfKeys()) {
    if (key.GetName() == name) {
      std::cerr << "\n" << kMe << "Couldn't read " << name << " from " << path << ": " << st.message() << "\n";
      broken = true;
      break;
    }
  }
  return nullptr;
}

// A 1-dimensional histogram anywhere below the folder; null when absent.
const rootio::TH1* FindHisto(rootio::TFolder& folder, const std::string& name)
{
  const auto* histo = dynamic_cast<const rootio::TH1*>(folder.FindObjectAny(name));
  if (histo == nullptr || histo->GetDimension() != 1)
    return nullptr;
  return histo;
}

// Fills the data-set fields that come from the histogram itself.
void FillFromHisto(const rootio::TH1& histo, PRawRunDataSet& dataSet)
{
  dataSet.SetName(histo.GetTitle());
  const int nBins = histo.GetNbinsX();
  PDoubleVector counts(nBins > 0 ? static_cast<size_t>(nBins) : 0);
  for (int i = 1; i <= nBins; ++i)
    counts[static_cast<size_t>(i - 1)] = histo.GetBinContent(i);
  dataSet.SetData(counts);
  dataSet.SetTimeZeroBinEstimated(static_cast<double>(histo.GetMaximumBin()));
}

// Ring-anode voltages from the run summary lines "... RA-L = 12.3 kV ...".
void ReadRunSummary(rootio::TFolder& folder, const std::string& path, PRawRunData& runData)
{
  const auto* summary = dynamic_cast<const rootio::TObjArray*>(folder.FindObjectAny("RunSummary"));
  if (summary == nullptr) {
    std::cout << "\n**INFO** Couldn't obtain run summary info from ROOT file " << path << "\n" << std::flush;
    return;
  }
  static const char* const kKeys[4] = {"RA-L", "RA-R", "RA-T", "RA-B"};
  for (const auto& entry : *summary) {
    const auto* line = dynamic_cast<const rootio::TObjString*>(entry.get());
    if (line == nullptr)
      continue;
    const std::string& str = line->GetString();
    for (unsigned int k = 0; k < 4; ++k) {
      if (str.find(kKeys[k]) == std::string::npos)
        continue;
      const PStringVector words = strutil::Tokenize(str, " ");
      for (size_t j = 0; j + 1 < words.size(); ++j) {
        if (words[j] != kKeys[k])
          continue;
        if (words[j + 1] == "=") {
          if (j + 2 < words.size())
            runData.SetRingAnode(k, strutil::Atof(words[j + 2]));
          break;
        }
      }
    }
  }
}

} // namespace

bool PRunDataHandler::ReadRootFile()
{
  PRawRunData runData;
  PRawRunDataSet dataSet;

  rootio::TFile file;
  rootio::Status st = file.Open(fCurrentRunPath);
  if (!st.ok()) {
    std::cerr << "\n" << kMe << "Couldn't open ROOT file " << fCurrentRunPath << "\n>>   " << st.message() << "\n";
    return false;
  }

  bool broken = false;
  std::unique_ptr<rootio::TFolder> runInfo = GetTopFolder(file, "RunInfo", fCurrentRunPath, broken);
  std::unique_ptr<rootio::TFolder> runHeader;
  if (!runInfo && !broken)
    runHeader = GetTopFolder(file, "RunHeader", fCurrentRunPath, broken);
  if (broken)
    return false;
  if (!runInfo && !runHeader) {
    std::cerr << "\n"
              << kMe << "Couldn't neither obtain RunInfo (ZGO),\n   nor RunHeader (XeloRoot) from " << fCurrentRunPath
              << "\n";
    return false;
  }

  if (runInfo) { // ZGO layout
    const rootio::TObject* record = runInfo->FindObjectAny("TZgoRunHeader");
    TZgoRunHeader header;
    std::string why;
    bool headerOk = false;
    if (const auto* native = dynamic_cast<const TZgoRunHeader*>(record)) {
      header = *native;
      headerOk = true;
    } else if (record != nullptr && std::string(record->ClassName()) == "TZgoRunHeader") {
      headerOk = TZgoRunHeaderIO::FromRecord(record, header, why); // a record of another class version
    }
    if (!headerOk) {
      std::cerr << "\n" << kMe << "Couldn't obtain run header info from ROOT file " << fCurrentRunPath << "\n";
      if (!why.empty())
        std::cerr << ">>   " << why << "\n";
      return false;
    }

    runData.SetLaboratory("KXN");
    runData.SetBeamline("koV7");
    runData.SetInstrument("ZGO");
    runData.SetMuonSource("low energy muon source");
    runData.SetMuonSpecies("positive muons");
    runData.SetRunTitle(header.GetRunTitle().GetString());
    runData.SetRunNumber(static_cast<int>(header.GetRunNumber()));
    runData.ClearTemperature();
    runData.SetTemperature(0, header.GetSampleTemperature(), header.GetSampleTemperatureError());
    runData.SetField(header.GetSampleBField());
    runData.SetEnergy(header.GetImpEnergy());
    runData.SetTransport(header.GetModeratorHV());
    runData.SetSetup(header.GetZgoSetup().GetString());
    const std::time_t start = static_cast<std::time_t>(header.GetStartTime());
    runData.SetStartDateTime(static_cast<int64_t>(header.GetStartTime()));
    runData.SetStartDate(LocalTime(start, "%F"));
    runData.SetStartTime(LocalTime(start, "%T"));
    const std::time_t stop = static_cast<std::time_t>(header.GetStopTime());
    runData.SetStopDateTime(static_cast<int64_t>(header.GetStopTime()));
    runData.SetStopDate(LocalTime(stop, "%F"));
    runData.SetStopTime(LocalTime(stop, "%T"));
    runData.SetTimeResolution(header.GetTimeResolution());
    if (!CheckTimeResolution("ReadRootFile:", runData.GetTimeResolution()))
      return false;

    const int noOfHistos = header.GetNHist();
    const double* timeZero = header.GetTimeZero();

    ReadRunSummary(*runInfo, fCurrentRunPath, runData);

    std::unique_ptr<rootio::TFolder> histos;
    if (!file.GetObject("histos", histos).ok()) {
      std::cerr << "\n" << kMe << "Couldn't obtain histos from " << fCurrentRunPath << "\n";
      return false;
    }

    // the header holds 32 time zeros; later histograms get none
    auto fillZgo = [&](int i, int histoNo, const std::string& name) {
      const rootio::TH1* histo = FindHisto(*histos, name);
      if (histo == nullptr) {
        std::cerr << "\n" << kMe << "Couldn't get histo " << name << "\n";
        return false;
      }
      dataSet.Clear();
      FillFromHisto(*histo, dataSet);
      dataSet.SetHistoNo(histoNo);
      const double t0 = (i < 32) ? timeZero[i] : 0.0;
      dataSet.SetTimeZeroBin(t0);
      dataSet.SetFirstGoodBin(static_cast<int>(t0));
      dataSet.SetLastGoodBin(histo->GetNbinsX() - 1);
      runData.SetDataSet(dataSet);
      return true;
    };
    for (int i = 0; i < noOfHistos; ++i) {
      if (!fillZgo(i, i + 1, Format("hDecay%02d", i)))
        return false;
    }
    const std::string firstPpc = Format("hDecay%02d", 20);
    if (FindHisto(*histos, firstPpc) == nullptr) {
      std::cerr << "\n>> PRunDataHandler::ReadRootFile: **WARNING** Couldn't get histo " << firstPpc << "\n"
                << ">>   most probably this is an old (2006 or earlier) ZGO file without post pileup histos.\n";
    } else {
      for (int i = 0; i < noOfHistos; ++i) {
        if (!fillZgo(i, i + 21, Format("hDecay%02d", 20 + i)))
          return false;
      }
    }
  } else { // XeloRoot layout
    TXeloRunHeader header(true);
    if (!header.ExtractAll(runHeader.get())) {
      std::cerr << "\n" << kMe << "Couldn't invoke XeloRoot RunHeader in file:" << fCurrentRunPath << "\n";
      return false;
    }

    bool ok = false;
    std::string str;
    int ival = 0;
    TXeloRunPhysicalQuantity prop;

    header.Get("RunInfo/Version", str, ok);
    if (ok)
      runData.SetVersion(str);
    header.Get("RunInfo/Generic Validator URL", str, ok);
    if (ok)
      runData.SetGenericValidatorUrl(str);
    header.Get("RunInfo/Specific Validator URL", str, ok);
    if (ok)
      runData.SetSpecificValidatorUrl(str);
    header.Get("RunInfo/Generator", str, ok);
    if (ok)
      runData.SetGenerator(str);
    header.Get("RunInfo/File Name", str, ok);
    if (ok)
      runData.SetFileName(str);
    header.Get("RunInfo/Run Title", str, ok);
    if (ok)
      runData.SetRunTitle(str);
    header.Get("RunInfo/Run Number", ival, ok);
    if (ok)
      runData.SetRunNumber(ival);
    header.Get("RunInfo/Run Start Time", str, ok);
    if (ok) {
      const size_t blank = str.find(' ');
      runData.SetStartDate(str.substr(0, blank));
      if (blank != std::string::npos)
        runData.SetStartTime(str.substr(blank + 1));
    }
    header.Get("RunInfo/Run Stop Time", str, ok);
    if (ok) {
      const size_t blank = str.find(' ');
      runData.SetStopDate(str.substr(0, blank));
      if (blank != std::string::npos)
        runData.SetStopTime(str.substr(blank + 1));
    }
    header.Get("RunInfo/Laboratory", str, ok);
    if (ok)
      runData.SetLaboratory(str);
    header.Get("RunInfo/Instrument", str, ok);
    if (ok)
      runData.SetInstrument(str);
    header.Get("RunInfo/Muon Beam Momentum", prop, ok);
    if (ok && prop.GetUnit() == "MeV/c")
      runData.SetMuonBeamMomentum(Defined(prop.GetValue()));
    header.Get("RunInfo/Muon Species", str, ok);
    if (ok)
      runData.SetMuonSpecies(str);
    header.Get("RunInfo/Muon Source", str, ok);
    if (ok)
      runData.SetMuonSource(str);
    header.Get("RunInfo/Muon Spin Angle", prop, ok);
    if (ok)
      runData.SetMuonSpinAngle(Defined(prop.GetValue()));
    header.Get("RunInfo/Setup", str, ok);
    if (ok)
      runData.SetSetup(str);
    header.Get("RunInfo/Comment", str, ok);
    if (ok)
      runData.SetComment(str);
    header.Get("RunInfo/Sample Name", str, ok);
    if (ok)
      runData.SetSample(str);
    header.Get("RunInfo/Sample Temperature", prop, ok);
    if (ok)
      runData.SetTemperature(0, Defined(prop.GetValue()), Defined(prop.GetError()));
    header.Get("RunInfo/Sample Magnetic Field", prop, ok);
    if (ok) {
      const double value = Defined(prop.GetValue());
      const std::string unit = prop.GetUnit();
      if (value == PXELO_UNDEFINED)
        runData.SetField(PXELO_UNDEFINED);
      else if (unit == "G" || unit == "Gauss")
        runData.SetField(value);
      else if (unit == "T" || unit == "Tesla")
        runData.SetField(value * 1.0e4);
      else
        runData.SetField(PXELO_UNDEFINED);
    }
    int noOfHistos = 0;
    header.Get("RunInfo/No of Histos", ival, ok);
    if (ok)
      noOfHistos = ival;
    header.Get("RunInfo/Time Resolution", prop, ok);
    if (ok && prop.GetValue() > -9.98e99) {
      const std::string unit = prop.GetUnit();
      double res = -1.0;
      if (unit == "ps" || unit == "picosec") {
        res = prop.GetValue() / 1000.0;
      } else if (unit == "ns" || unit == "nanosec") {
        res = prop.GetValue();
      } else if (unit == "us" || unit == "microsec") {
        res = prop.GetValue() * 1000.0;
      } else {
        std::cerr << "\n" << kMe << "Found unrecognized Time Resolution unit: " << unit << "\n";
      }
      runData.SetTimeResolution(res);
      if (!CheckTimeResolution("ReadRootFile:", res))
        return false;
    }

    // histogram groups (red/green offsets), filtered by a converter request
    PIntVector groups;
    PIntVector offsets;
    header.Get("RunInfo/RedGreen Offsets", offsets, ok);
    if (ok) {
      if (fConvallInfo == nullptr) {
        groups = offsets;
        runData.SetRedGreenOffset(offsets);
      } else if (fConvallInfo->histoGroups.empty()) {
        groups = {0};
      } else {
        for (int requested : fConvallInfo->histoGroups) {
          bool present = false;
          for (int offset : offsets)
            present = present || (offset == requested);
          if (!present) {
            std::cerr << "\n"
                      << kMe << "requested histo group " << requested << "\n"
                      << ">>     which is NOT present in the data file.\n";
            return false;
          }
        }
        groups = fConvallInfo->histoGroups;
        runData.SetRedGreenOffset(groups);
      }
    }

    header.Get("RunInfo/Moderator HV", prop, ok);
    if (ok)
      runData.SetTransport(Defined(prop.GetValue()));
    header.Get("RunInfo/Implantation Energy", prop, ok);
    if (ok)
      runData.SetEnergy(Defined(prop.GetValue()));
    header.Get("SampleEnvironmentInfo/Cryo", str, ok);
    if (ok)
      runData.SetCryoName(str);
    header.Get("MagneticFieldEnvironmentInfo/Magnet Name", str, ok);
    if (ok)
      runData.SetMagnetName(str);
    header.Get("BeamlineInfo/Name", str, ok);
    if (ok)
      runData.SetBeamline(str);

    ReadRunSummary(*runHeader, fCurrentRunPath, runData);

    std::unique_ptr<rootio::TFolder> histos;
    if (!file.GetObject("histos", histos).ok()) {
      std::cerr << "\n" << kMe << "Couldn't obtain histos from " << fCurrentRunPath << "\n";
      return false;
    }
    for (int offset : groups) {
      for (int i = 1; i <= noOfHistos; ++i) {
        const int histoNo = offset + i;
        const std::string name = Format("hDecay%03d", histoNo);
        const rootio::TH1* histo = FindHisto(*histos, name);
        if (histo == nullptr) {
          std::cerr << "\n" << kMe << "Couldn't get histo " << name << "\n";
          return false;
        }
        dataSet.Clear();
        FillFromHisto(*histo, dataSet);
        dataSet.SetHistoNo(histoNo);
        const std::string detector = Format("DetectorInfo/Detector%03d/", histoNo);
        double dval = 0.0;
        header.Get(detector + "Time Zero Bin", dval, ok);
        dataSet.SetTimeZeroBin(ok ? dval : 0.0);
        header.Get(detector + "First Good Bin", ival, ok);
        dataSet.SetFirstGoodBin(ok ? ival : 0);
        header.Get(detector + "Last Good Bin", ival, ok);
        dataSet.SetLastGoodBin(ok ? ival : 0);
        runData.SetDataSet(dataSet);
      }
    }
  }

  (void)file.Close();
  runData.SetRunName(fCurrentRunName);
  fRunDataList.push_back(runData);
  return true;
}
