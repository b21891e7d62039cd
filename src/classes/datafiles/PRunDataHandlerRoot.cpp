// PRunDataHandler: reader of the ROOT data files, in the ZGO layout (folder
// "RunInfo" with a TZgoRunHeader) and in the XeloRoot layout (folder
// "RunHeader" with the path-keyed TXeloRunHeader). The layout is taken
// from the file's objects, never from the format tag of the caller.
#include "PRunDataHandler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iostream>
#include <memory>

#include "PRunDataHandlerWrite.h"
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

// The run header's own undefined value, and a value that is no finite
// number, becomes the run data's undefined value.
double Defined(double value)
{
  return (value <= -9.98e99 || !std::isfinite(value)) ? PXELO_UNDEFINED : value;
}

// The ZGO header marks unknown values -999.9 (as its writer does): they
// become the run data's undefined value, as a value that is no finite
// number does.
double ZgoDefined(float value)
{
  return (value == -999.9f || !std::isfinite(value)) ? PXELO_UNDEFINED : static_cast<double>(value);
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

// What the layout readers need of the handler.
struct RootContext {
  const std::string& path;              // the file read, for the diagnostics
  const PConvallInfo* convall;          // the converter's request, or null
  std::function<bool(double)> checkRes; // the handler's time-resolution check
  const PRunDataHandler& handler;       // its unit rule of fields and temperatures
};

// The folder "histos" of the file; null (with the diagnostic) when absent.
std::unique_ptr<rootio::TFolder> GetHistosFolder(const rootio::TFile& file, const std::string& path)
{
  std::unique_ptr<rootio::TFolder> histos;
  if (!file.GetObject("histos", histos).ok()) {
    std::cerr << "\n" << kMe << "Couldn't obtain histos from " << path << "\n";
    return nullptr;
  }
  return histos;
}

// The data set of histogram name below histos as histogram histoNo; null
// (with the diagnostic) when the file has no such histogram.
const rootio::TH1* ReadDataSet(rootio::TFolder& histos, const std::string& name, int histoNo, PRawRunDataSet& dataSet)
{
  const rootio::TH1* histo = FindHisto(histos, name);
  if (histo == nullptr) {
    std::cerr << "\n" << kMe << "Couldn't get histo " << name << "\n";
    return nullptr;
  }
  dataSet.Clear();
  FillFromHisto(*histo, dataSet);
  dataSet.SetHistoNo(histoNo);
  return histo;
}

//-----------------------------------------------------------------------------
// ZGO layout
//-----------------------------------------------------------------------------

// The run header of the folder "RunInfo", also from a record of another
// class version; false (with the diagnostic) when there is none.
bool ReadZgoHeader(rootio::TFolder& runInfo, const std::string& path, TZgoRunHeader& header)
{
  std::string why;
  if (TZgoRunHeaderIO::ReadFromFolder(runInfo, header, why, true))
    return true;
  std::cerr << "\n" << kMe << "Couldn't obtain run header info from ROOT file " << path << "\n";
  std::cerr << ">>   " << why << "\n";
  return false;
}

// The run fields of a ZGO header; the facility's fixed names.
void SetZgoRunFields(const TZgoRunHeader& header, PRawRunData& runData)
{
  runData.SetLaboratory("KXN");
  runData.SetBeamline("koV7");
  runData.SetInstrument("ZGO");
  runData.SetMuonSource("low energy muon source");
  runData.SetMuonSpecies("positive muons");
  runData.SetRunTitle(header.GetRunTitle().GetString());
  runData.SetRunNumber(pxelo_detail::RunNumberFromU32(header.GetRunNumber()));
  runData.ClearTemperature();
  const double tempError = ZgoDefined(header.GetSampleTemperatureError());
  runData.SetTemperature(0, ZgoDefined(header.GetSampleTemperature()), tempError == PXELO_UNDEFINED ? 0.0 : tempError);
  runData.SetField(ZgoDefined(header.GetSampleBField()));
  runData.SetEnergy(ZgoDefined(header.GetImpEnergy()));
  runData.SetTransport(ZgoDefined(header.GetModeratorHV()));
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
}

// The histograms hDecayNN (numbers from 1) and, when the file has them, the
// post-pileup histograms hDecay20+NN (numbers from 21). The header holds 32
// time zeros; later histograms get none.
bool ReadZgoHistos(rootio::TFolder& histos, const TZgoRunHeader& header, PRawRunData& runData)
{
  const int noOfHistos = header.GetNHist();
  const double* timeZero = header.GetTimeZero();
  PRawRunDataSet dataSet;
  auto readSeries = [&](int first) {
    for (int i = 0; i < noOfHistos; ++i) {
      const rootio::TH1* histo = ReadDataSet(histos, Format("hDecay%02d", first + i), first + i + 1, dataSet);
      if (histo == nullptr)
        return false;
      const double t0 = (i < 32) ? timeZero[i] : 0.0;
      dataSet.SetTimeZeroBin(t0);
      dataSet.SetFirstGoodBin(static_cast<int>(t0));
      dataSet.SetLastGoodBin(histo->GetNbinsX() - 1);
      runData.SetDataSet(dataSet);
    }
    return true;
  };
  if (!readSeries(0))
    return false;
  const std::string firstPpc = Format("hDecay%02d", 20);
  if (FindHisto(histos, firstPpc) == nullptr) {
    std::cerr << "\n>> PRunDataHandler::ReadRootFile: **WARNING** Couldn't get histo " << firstPpc << "\n"
              << ">>   most probably this is an old (2006 or earlier) ZGO file without post pileup histos.\n";
    return true;
  }
  return readSeries(20);
}

bool ReadZgoLayout(const rootio::TFile& file, rootio::TFolder& runInfo, const RootContext& ctx, PRawRunData& runData)
{
  TZgoRunHeader header;
  if (!ReadZgoHeader(runInfo, ctx.path, header))
    return false;
  SetZgoRunFields(header, runData);
  if (!ctx.checkRes(runData.GetTimeResolution()))
    return false;
  ReadRunSummary(runInfo, ctx.path, runData);
  std::unique_ptr<rootio::TFolder> histos = GetHistosFolder(file, ctx.path);
  return histos && ReadZgoHistos(*histos, header, runData);
}

//-----------------------------------------------------------------------------
// XeloRoot layout
//-----------------------------------------------------------------------------

// Text entries of the run header and the run-data fields they set.
const struct {
  const char* path;
  void (PRawRunData::*set)(const std::string&);
} kTextEntries[] = {
    {"RunInfo/Version", &PRawRunData::SetVersion},
    {"RunInfo/Generic Validator URL", &PRawRunData::SetGenericValidatorUrl},
    {"RunInfo/Specific Validator URL", &PRawRunData::SetSpecificValidatorUrl},
    {"RunInfo/Generator", &PRawRunData::SetGenerator},
    {"RunInfo/File Name", &PRawRunData::SetFileName},
    {"RunInfo/Run Title", &PRawRunData::SetRunTitle},
    {"RunInfo/Laboratory", &PRawRunData::SetLaboratory},
    {"RunInfo/Instrument", &PRawRunData::SetInstrument},
    {"RunInfo/Muon Species", &PRawRunData::SetMuonSpecies},
    {"RunInfo/Muon Source", &PRawRunData::SetMuonSource},
    {"RunInfo/Setup", &PRawRunData::SetSetup},
    {"RunInfo/Comment", &PRawRunData::SetComment},
    {"RunInfo/Sample Name", &PRawRunData::SetSample},
    {"SampleEnvironmentInfo/Cryo", &PRawRunData::SetCryoName},
    {"MagneticFieldEnvironmentInfo/Magnet Name", &PRawRunData::SetMagnetName},
    {"BeamlineInfo/Name", &PRawRunData::SetBeamline},
};

// Physical quantities whose value (the header's undefined value mapped to
// ours) sets a run-data field; unit, when given, must match.
const struct {
  const char* path;
  const char* unit;
  void (PRawRunData::*set)(double);
} kValueEntries[] = {
    {"RunInfo/Muon Beam Momentum", "MeV/c", &PRawRunData::SetMuonBeamMomentum},
    {"RunInfo/Muon Spin Angle", nullptr, &PRawRunData::SetMuonSpinAngle},
    {"RunInfo/Moderator HV", nullptr, &PRawRunData::SetTransport},
    {"RunInfo/Implantation Energy", nullptr, &PRawRunData::SetEnergy},
};

// "date time" entries of the run start and stop.
const struct {
  const char* path;
  void (PRawRunData::*setDate)(const std::string&);
  void (PRawRunData::*setTime)(const std::string&);
} kDateTimeEntries[] = {
    {"RunInfo/Run Start Time", &PRawRunData::SetStartDate, &PRawRunData::SetStartTime},
    {"RunInfo/Run Stop Time", &PRawRunData::SetStopDate, &PRawRunData::SetStopTime},
};

// A field or temperature entry: unknown where the header says so, else in
// its unit by the readers' unit rule.
double Quantity(const RootContext& ctx, const TXeloRunPhysicalQuantity& prop, EHeaderQuantity kind)
{
  if (prop.GetValue() <= -9.98e99)
    return PXELO_UNDEFINED;
  return ctx.handler.HeaderQuantity(prop.GetValue(), prop.GetUnit(), kind);
}

// The run fields of the header's entries that need no decision.
void SetXeloRunFields(TXeloRunHeader& header, const RootContext& ctx, PRawRunData& runData)
{
  bool ok = false;
  std::string str;
  TXeloRunPhysicalQuantity prop;
  for (const auto& e : kTextEntries) {
    header.Get(e.path, str, ok);
    if (ok)
      (runData.*e.set)(str);
  }
  for (const auto& e : kValueEntries) {
    header.Get(e.path, prop, ok);
    if (ok && (e.unit == nullptr || prop.GetUnit() == e.unit))
      (runData.*e.set)(Defined(prop.GetValue()));
  }
  for (const auto& e : kDateTimeEntries) {
    header.Get(e.path, str, ok);
    if (!ok)
      continue;
    const size_t blank = str.find(' ');
    (runData.*e.setDate)(str.substr(0, blank));
    if (blank != std::string::npos)
      (runData.*e.setTime)(str.substr(blank + 1));
  }
  int ival = 0;
  header.Get("RunInfo/Run Number", ival, ok);
  if (ok)
    runData.SetRunNumber(ival);
  header.Get("RunInfo/Sample Temperature", prop, ok);
  if (ok) {
    // no error known is an error of 0, as every reader gives it
    const double error = Defined(prop.GetError());
    runData.SetTemperature(0, Quantity(ctx, prop, EHeaderQuantity::kTemperature),
                           error == PXELO_UNDEFINED ? 0.0 : error);
  }
  header.Get("RunInfo/Sample Magnetic Field", prop, ok);
  if (ok)
    runData.SetField(Quantity(ctx, prop, EHeaderQuantity::kField));
}

// The time resolution in ns; false when it is given and cannot be used.
bool SetXeloTimeResolution(TXeloRunHeader& header, const RootContext& ctx, PRawRunData& runData)
{
  bool ok = false;
  TXeloRunPhysicalQuantity prop;
  header.Get("RunInfo/Time Resolution", prop, ok);
  if (!ok || prop.GetValue() <= -9.98e99)
    return true;
  const std::string unit = prop.GetUnit();
  double res = -1.0;
  if (unit == "ps" || unit == "picosec")
    res = prop.GetValue() / 1000.0;
  else if (unit == "ns" || unit == "nanosec")
    res = prop.GetValue();
  else if (unit == "us" || unit == "microsec")
    res = prop.GetValue() * 1000.0;
  else
    std::cerr << "\n" << kMe << "Found unrecognized Time Resolution unit: " << unit << "\n";
  runData.SetTimeResolution(res);
  return ctx.checkRes(res);
}

// The histogram groups (red/green offsets) to read, filtered by a converter
// request; false when the request names a group the file does not hold.
bool XeloHistoGroups(TXeloRunHeader& header, const RootContext& ctx, PIntVector& groups, PRawRunData& runData)
{
  bool ok = false;
  PIntVector offsets;
  header.Get("RunInfo/RedGreen Offsets", offsets, ok);
  if (!ok)
    return true;
  if (ctx.convall == nullptr) {
    groups = offsets;
    runData.SetRedGreenOffset(offsets);
    return true;
  }
  if (ctx.convall->histoGroups.empty()) {
    groups = {0};
    return true;
  }
  for (int requested : ctx.convall->histoGroups) {
    if (std::find(offsets.begin(), offsets.end(), requested) == offsets.end()) {
      std::cerr << "\n"
                << kMe << "requested histo group " << requested << "\n"
                << ">>     which is NOT present in the data file.\n";
      return false;
    }
  }
  groups = ctx.convall->histoGroups;
  runData.SetRedGreenOffset(groups);
  return true;
}

// The histograms hDecayNNN of every group, with their detector entries.
bool ReadXeloHistos(rootio::TFolder& histos, TXeloRunHeader& header, const PIntVector& groups, int noOfHistos,
                    PRawRunData& runData)
{
  PRawRunDataSet dataSet;
  for (int offset : groups) {
    for (int i = 1; i <= noOfHistos; ++i) {
      const int histoNo = offset + i;
      if (ReadDataSet(histos, Format("hDecay%03d", histoNo), histoNo, dataSet) == nullptr)
        return false;
      const std::string detector = Format("DetectorInfo/Detector%03d/", histoNo);
      bool ok = false;
      double dval = 0.0;
      int ival = 0;
      header.Get(detector + "Time Zero Bin", dval, ok);
      dataSet.SetTimeZeroBin(ok ? dval : 0.0);
      header.Get(detector + "First Good Bin", ival, ok);
      dataSet.SetFirstGoodBin(ok ? ival : 0);
      header.Get(detector + "Last Good Bin", ival, ok);
      dataSet.SetLastGoodBin(ok ? ival : 0);
      runData.SetDataSet(dataSet);
    }
  }
  return true;
}

bool ReadXeloLayout(const rootio::TFile& file, rootio::TFolder& runHeader, const RootContext& ctx, PRawRunData& runData)
{
  TXeloRunHeader header(true);
  if (!header.ExtractAll(&runHeader)) {
    std::cerr << "\n" << kMe << "Couldn't invoke XeloRoot RunHeader in file:" << ctx.path << "\n";
    return false;
  }
  SetXeloRunFields(header, ctx, runData);
  int noOfHistos = 0;
  bool ok = false;
  header.Get("RunInfo/No of Histos", noOfHistos, ok);
  if (!ok)
    noOfHistos = 0;
  PIntVector groups;
  if (!SetXeloTimeResolution(header, ctx, runData) || !XeloHistoGroups(header, ctx, groups, runData))
    return false;
  ReadRunSummary(runHeader, ctx.path, runData);
  std::unique_ptr<rootio::TFolder> histos = GetHistosFolder(file, ctx.path);
  return histos && ReadXeloHistos(*histos, header, groups, noOfHistos, runData);
}

} // namespace

bool PRunDataHandler::ReadRootFile()
{
  rootio::TFile file;
  rootio::Status st = file.Open(fCurrentRunPath);
  if (!st.ok()) {
    std::cerr << "\n" << kMe << "Couldn't open ROOT file " << fCurrentRunPath << "\n>>   " << st.message() << "\n";
    return false;
  }

  // the layout is taken from the file's objects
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

  const RootContext ctx{fCurrentRunPath, fConvallInfo,
                        [this](double res) { return CheckTimeResolution("ReadRootFile:", res); }, *this};
  PRawRunData runData;
  const bool ok =
      runInfo ? ReadZgoLayout(file, *runInfo, ctx, runData) : ReadXeloLayout(file, *runHeader, ctx, runData);
  if (!ok)
    return false;

  (void)file.Close();
  runData.SetRunName(fCurrentRunName);
  fRunDataList.push_back(runData);
  return true;
}
