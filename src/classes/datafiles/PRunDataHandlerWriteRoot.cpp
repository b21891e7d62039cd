// PRunDataHandler: writers of the ROOT data files, in the XeloRoot layout
// (folder "RunHeader" filled by TXeloRunHeader) and in the older ZGO layout
// (folder "RunInfo" holding a TZgoRunHeader); both put the histograms into
// "histos/DecayAnaModule".
#include "PRunDataHandler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <memory>

#include "PFileUtil.h"
#include "PRunDataHandlerWrite.h"
#include "TXeloRunHeader.h"
#include "TZgoRunHeader.h"
#include "TZgoRunHeaderIO.h"
#include "rootio/TCollection.h"
#include "rootio/TFile.h"
#include "rootio/TFolder.h"
#include "rootio/TH1.h"

using pxelo_detail::FormatInt;

namespace
{

// The run data's undefined value, and a value that is no finite number,
// becomes the XeloRoot header's own.
double HeaderValue(double value)
{
  return (value <= -9.89e99 || !std::isfinite(value)) ? MRH_UNDEFINED : value;
}

// The ZGO header has no undefined value; it marks unknown values -999.9.
float ZgoValue(double value)
{
  return (value <= -9.89e99 || !std::isfinite(value)) ? -999.9f : rootio::ToFloat(value);
}

// One histogram of a written file. r = 1: N + 1 bins from -0.5 to N + 0.5
// holding the counts, the last bin empty. r > 1: N/r + 1 bins holding the
// packed sums, the short last group included; the axis ends at N/r + 0.5,
// with N/r the integer quotient or, with realAxis, the real one. The bins
// are single precision unless a count needs more to be kept as it is (then
// the histogram is a TH1D); a sum no real number holds exactly is refused
// with a message (null). A negative count or sum is kept.
std::unique_ptr<rootio::TH1> MakeHisto(const char* writer, const std::string& name, const PRawRunDataSet& set,
                                       unsigned int r, bool realAxis)
{
  const PDoubleVector& counts = *set.GetData();
  const size_t n = counts.size();
  std::vector<double> bins;
  if (r == 1) {
    bins = counts;
  } else {
    // the sums as they are, negative ones too
    const std::vector<long long> sums = pxelo_detail::WrittenCounts(counts, r, true);
    if (!pxelo_detail::CountsFit(writer, "a root file", sums, r, set.GetHistoNo(), -pxelo_detail::kMaxExactCount,
                                 pxelo_detail::kMaxExactCount))
      return nullptr;
    bins.assign(sums.begin(), sums.end());
  }
  bool single = true;
  for (double v : bins)
    single = single && (std::isnan(v) || static_cast<double>(rootio::ToFloat(v)) == v);

  const int noOfBins = static_cast<int>(n / r) + 1;
  double upper = static_cast<double>(n / r) + 0.5;
  if (r > 1 && realAxis)
    upper = static_cast<double>(n) / static_cast<double>(r) + 0.5;
  std::unique_ptr<rootio::TH1> histo;
  if (single)
    histo = std::make_unique<rootio::TH1F>(name, name, noOfBins, -0.5, upper);
  else
    histo = std::make_unique<rootio::TH1D>(name, name, noOfBins, -0.5, upper);
  for (size_t j = 0; j < bins.size(); ++j)
    histo->SetBinContent(static_cast<int>(j) + 1, bins[j]);
  histo->SetEntries(static_cast<double>(bins.size()));
  return histo;
}

// The histograms of the run in data-set order, named by names; none (after
// MakeHisto's message) when one of them cannot be written.
std::vector<std::unique_ptr<rootio::TH1>>
MakeHistos(const char* writer, PRawRunData& run, const std::vector<std::string>& names, unsigned int r, bool realAxis)
{
  std::vector<std::unique_ptr<rootio::TH1>> histos;
  for (unsigned int k = 0; k < names.size(); ++k) {
    histos.push_back(MakeHisto(writer, names[k], *run.GetDataSet(k, false), r, realAxis));
    if (!histos.back())
      return {};
  }
  return histos;
}

// Writes the folders into a new ROOT file and, in stream mode, copies it to
// standard output. False with a message when the file cannot be written.
bool WriteFolders(const char* writer, const std::string& fileName, const std::vector<const rootio::TFolder*>& folders,
                  bool zgoHeader, bool stream, bool newFileOnly)
{
  const std::string me = std::string("PRunDataHandler::") + writer + "(): **ERROR** ";
  rootio::TFile file;
  rootio::Status st =
      file.Create(fileName, fileName, 101, newFileOnly ? pxelo::OutputMode::New() : pxelo::OutputMode());
  if (!st) {
    std::cerr << "\n" << me << "Couldn't create ROOT file '" << fileName << "': " << st.message() << "\n";
    return false;
  }
  if (zgoHeader)
    TZgoRunHeaderIO::AddStreamerInfos(file);
  for (const rootio::TFolder* folder : folders) {
    if (st)
      st = file.WriteObject(*folder);
  }
  const rootio::Status closed = file.Close();
  if (!st || !closed) {
    std::cerr << "\n"
              << me << "Couldn't write ROOT file '" << fileName << "': " << (st ? closed : st).message() << "\n";
    return false;
  }
  pxelo_detail::SetNewFileMode(fileName);

  return !stream || pxelo_detail::StreamWrittenFile(writer, "root-file", fileName);
}

// The histogram numbers of the run as groups o + 1 .. o + N (offsets o >= 0
// rising, every number once): what the XeloRoot layout can name and read
// back. False when the numbers form no such groups.
bool HistoGroups(PRawRunData& run, PIntVector& offsets, int& perGroup)
{
  std::vector<int> numbers;
  for (unsigned int k = 0; k < run.GetNoOfHistos(); ++k)
    numbers.push_back(run.GetDataSet(k, false)->GetHistoNo());
  std::sort(numbers.begin(), numbers.end());
  offsets.clear();
  perGroup = 0;
  size_t start = 0;
  for (size_t i = 1; i <= numbers.size(); ++i) {
    if (i < numbers.size() && numbers[i] == numbers[i - 1] + 1)
      continue;
    const int len = static_cast<int>(i - start);
    if (numbers[start] < 1 || (perGroup != 0 && len != perGroup))
      return false;
    if (i < numbers.size() && numbers[i] == numbers[i - 1]) // a number twice
      return false;
    perGroup = len;
    offsets.push_back(numbers[start] - 1);
    start = i;
  }
  return !offsets.empty();
}

// Removes the entry name from the array of that name in the header folder,
// keeping the order of the others and leaving no empty slot.
void DropHeaderEntry(rootio::TFolder& header, const std::string& arrayName, const std::string& name)
{
  auto* array = dynamic_cast<rootio::TObjArray*>(header.FindObject(arrayName));
  if (array == nullptr || array->FindObject(name) == nullptr)
    return;
  std::vector<std::unique_ptr<rootio::TObject>> kept;
  for (int i = array->GetLast(); i >= 0; --i) {
    std::unique_ptr<rootio::TObject> obj = array->Remove(array->UncheckedAt(static_cast<size_t>(i)));
    if (obj && obj->GetName() != name)
      kept.push_back(std::move(obj));
  }
  for (auto it = kept.rbegin(); it != kept.rend(); ++it)
    array->AddLast(std::move(*it));
}

} // namespace

bool PRunDataHandler::WriteXeloRootFile(std::string fileName)
{
  const char* const me = "WriteXeloRootFile";
  PRawRunData* run = RunToWrite(me, false);
  if (run == nullptr)
    return false;
  const unsigned int r = fConvallInfo->rebinFactor;
  const unsigned int n = static_cast<unsigned int>(run->GetNoOfHistos());
  if (!pxelo_detail::RunNumberFits(me, "a root file's run header", run->GetRunNumber(), INT32_MIN, INT32_MAX))
    return false;
  // the header's text holds ten decimals of ns
  if (!pxelo_detail::ResolutionFits(me, "a root file's run header", run->GetTimeResolution() * r, 1.0e-10,
                                    std::numeric_limits<double>::max()))
    return false;

  // Histogram numbers as the layout names them: the run's own when they form
  // groups o + 1 .. o + N, else 1 .. n in the order of the run.
  PIntVector offsets;
  int perGroup = 0;
  const bool byNumber = HistoGroups(*run, offsets, perGroup);
  auto numberOf = [&](unsigned int k) {
    return byNumber ? run->GetDataSet(k, false)->GetHistoNo() : static_cast<int>(k) + 1;
  };
  std::vector<std::string> names;
  for (unsigned int k = 0; k < n; ++k)
    names.push_back(FormatInt("hDecay%03d", numberOf(k)));
  std::vector<std::unique_ptr<rootio::TH1>> histograms = MakeHistos(me, *run, names, r, false);
  if (histograms.empty())
    return false;

  pxelo_detail::ScopedRemove streamed;
  if (!OutputFileName("WriteXeloRootFile", "a root data file", ".root", fileName, streamed))
    return false;
  const bool stream = StreamsWithoutArchive();

  if (!byNumber) {
    offsets = {0};
    perGroup = static_cast<int>(n);
    std::cerr << "\n>> PRunDataHandler::WriteXeloRootFile(): **WARNING** the histogram numbers of the run form "
                 "no groups o+1..o+N,\n>>   the histograms are written as 1.."
              << n << " in the order of the run.\n";
  }

  TXeloRunHeader header(true);
  header.Set("RunInfo/Generic Validator URL", *run->GetGenericValidatorUrl());
  header.Set("RunInfo/Specific Validator URL", *run->GetSpecificValidatorUrl());
  header.Set("RunInfo/Generator", *run->GetGenerator());
  header.Set("RunInfo/File Name", *run->GetFileName());
  header.Set("RunInfo/Run Title", *run->GetRunTitle());
  header.Set("RunInfo/Run Number", static_cast<int>(run->GetRunNumber()));
  header.Set("RunInfo/Run Start Time", *run->GetStartDate() + " " + *run->GetStartTime());
  header.Set("RunInfo/Run Stop Time", *run->GetStopDate() + " " + *run->GetStopTime());
  const int64_t start = pxelo_detail::RunStartSeconds(*run);
  const int64_t stop = pxelo_detail::RunStopSeconds(*run);
  const int duration = static_cast<int>(static_cast<int32_t>(stop) - static_cast<int32_t>(start));
  header.Set("RunInfo/Run Duration", TXeloRunPhysicalQuantity("Run Duration", static_cast<double>(duration), "sec"));
  header.Set("RunInfo/Laboratory", *run->GetLaboratory());
  header.Set("RunInfo/Instrument", *run->GetInstrument());
  // An unknown value is the header's undefined one, which keeps its line.
  header.Set("RunInfo/Muon Beam Momentum",
             TXeloRunPhysicalQuantity("Muon Beam Momentum", HeaderValue(run->GetMuonBeamMomentum()), "MeV/c"));
  header.Set("RunInfo/Muon Species", *run->GetMuonSpecies());
  header.Set("RunInfo/Muon Source", *run->GetMuonSource());
  header.Set("RunInfo/Setup", *run->GetSetup());
  header.Set("RunInfo/Comment", *run->GetComment());
  header.Set("RunInfo/Sample Name", *run->GetSample());
  // The header writes a value with as many decimals as its error has: an
  // error of 0 (none known) would cut the value to an integer, so it is
  // written as unknown.
  const bool hasTemp = run->GetNoOfTemperatures() > 0;
  const double tempError = hasTemp ? run->GetTempError(0) : 0.0;
  header.Set("RunInfo/Sample Temperature",
             TXeloRunPhysicalQuantity("Sample Temperature", MRH_UNDEFINED,
                                      hasTemp ? HeaderValue(run->GetTemperature(0)) : MRH_UNDEFINED,
                                      tempError > 0.0 ? tempError : MRH_UNDEFINED, "K"));
  header.Set("RunInfo/Sample Magnetic Field",
             TXeloRunPhysicalQuantity("Sample Magnetic Field", HeaderValue(run->GetField()), "G"));
  header.Set("RunInfo/No of Histos", perGroup);
  header.Set("RunInfo/Time Resolution",
             TXeloRunPhysicalQuantity("Time Resolution", run->GetTimeResolution() * r, "ns"));
  header.Set("RunInfo/RedGreen Offsets", TIntVector(offsets));
  for (unsigned int k = 0; k < n; ++k) {
    const PRawRunDataSet* set = run->GetDataSet(k, false);
    const int h = numberOf(k);
    const std::string det = FormatInt("DetectorInfo/Detector%03d/", h);
    header.Set(det + "Name", set->GetName() == "n/a" ? FormatInt("Detector%3d", h) : set->GetName());
    header.Set(det + "Histo Number", h);
    header.Set(det + "Histo Length", static_cast<int>(set->GetData()->size() / r));
    header.Set(det + "Time Zero Bin", set->GetTimeZeroBin() / static_cast<double>(r));
    header.Set(det + "First Good Bin", set->GetFirstGoodBin() / static_cast<int>(r));
    header.Set(det + "Last Good Bin", set->GetLastGoodBin() / static_cast<int>(r));
  }
  header.Set("SampleEnvironmentInfo/Cryo", *run->GetCryoName());
  header.Set("MagneticFieldEnvironmentInfo/Magnet Name", *run->GetMagnetName());
  header.Set("BeamlineInfo/Name", *run->GetBeamline());

  rootio::TFolder runHeader("RunHeader", "XeloRoot Run Header Info");
  if (!header.FillFolder(&runHeader)) {
    std::cerr << "\n>> PRunDataHandler::WriteXeloRootFile(): **ERROR** Couldn't fill the run header of " << fileName
              << ", no file written.\n";
    return false;
  }
  // Every new header holds a detector 1: kept only for a histogram 1.
  bool histoOne = false;
  for (unsigned int k = 0; k < n; ++k)
    histoOne = histoOne || numberOf(k) == 1;
  if (!histoOne)
    DropHeaderEntry(runHeader, "DetectorInfo", "Detector001");
  rootio::TFolder histos("histos", "Histograms");
  rootio::TFolder* decay = histos.AddFolder("DecayAnaModule", "xeLO decay histograms");
  for (auto& histo : histograms)
    decay->Add(std::move(histo));

  return WriteFolders(me, fileName, {&runHeader, &histos}, false, stream, NewFilesOnly());
}

bool PRunDataHandler::WriteRootFile(std::string fileName)
{
  const char* const me = "WriteRootFile";
  PRawRunData* run = RunToWrite(me, false);
  if (run == nullptr)
    return false;
  const unsigned int r = fConvallInfo->rebinFactor;
  const int n = static_cast<int>(run->GetNoOfHistos());
  if (!pxelo_detail::RunNumberFits(me, "a ZGO root file", run->GetRunNumber(), 0, pxelo_detail::kMaxU32RunNumber))
    return false;
  if (!pxelo_detail::ResolutionFits(me, "a ZGO root file", run->GetTimeResolution() * r,
                                    pxelo_detail::FloatResolutionLow(1.0), pxelo_detail::FloatResolutionHigh(1.0)))
    return false;

  // The layout's names hDecay00.. and, for the post pileup histograms,
  // hDecay20..: a run holding histograms 1..m (and 21..20+m) keeps its
  // numbers; other runs of up to 20 histograms are named by position. More
  // cannot be read back.
  std::vector<int> numbers;
  for (int k = 0; k < n; ++k)
    numbers.push_back(run->GetDataSet(static_cast<unsigned int>(k), false)->GetHistoNo());
  std::vector<int> sorted = numbers;
  std::sort(sorted.begin(), sorted.end());
  const int m = (n % 2 == 0 && n > 0 && sorted[static_cast<size_t>(n / 2)] == 21) ? n / 2 : n;
  bool byNumber = (m <= 20);
  for (int i = 0; byNumber && i < n; ++i)
    byNumber = (sorted[static_cast<size_t>(i)] == (i < m ? i + 1 : i - m + 21));
  if (!byNumber && n > 20) {
    std::cerr << "\n>> PRunDataHandler::WriteRootFile: **ERROR** the run holds " << n
              << " histograms, the ZGO layout names at most 20,\n>>   or the two groups 1..m and 21..20+m (m <= "
                 "20). Use the XeloRoot format instead.\n";
    return false;
  }
  const int nHist = byNumber ? m : n;
  // the post pileup histogram 21 + i shares the time zero of histogram 1 + i
  bool sharedT0 = true;
  for (int i = 0; byNumber && m < n && i < m; ++i)
    sharedT0 = sharedT0 && run->GetDataSet(static_cast<unsigned int>(21 + i), true)->GetTimeZeroBin() ==
                               run->GetDataSet(static_cast<unsigned int>(1 + i), true)->GetTimeZeroBin();
  // 1..40 are 40 histograms of their own unless histograms 21..40 share the
  // t0 of 1..20, as post pileup partners do
  if (byNumber && m == 20 && !sharedT0) {
    std::cerr << "\n>> PRunDataHandler::WriteRootFile: **ERROR** the run holds " << n
              << " histograms with t0s of their own, the ZGO layout holds 20 and their post pileup\n>>   "
                 "partners 21..40, which share the t0 of 1..20. Use the XeloRoot format instead.\n";
    return false;
  }
  std::vector<std::string> names;
  for (int k = 0; k < n; ++k)
    names.push_back(FormatInt("hDecay%02d", byNumber ? numbers[static_cast<size_t>(k)] - 1 : k));
  std::vector<std::unique_ptr<rootio::TH1>> histograms = MakeHistos(me, *run, names, r, true);
  if (histograms.empty())
    return false;

  pxelo_detail::ScopedRemove streamed;
  if (!OutputFileName("WriteRootFile", "a root data file", ".root", fileName, streamed))
    return false;
  const bool stream = StreamsWithoutArchive();

  TZgoRunHeader header;
  header.SetRunTitle(run->GetRunTitle()->c_str());
  header.SetZgoSetup(run->GetSetup()->c_str());
  header.SetRunNumber(pxelo_detail::RunNumberToU32(run->GetRunNumber()));
  header.SetStartTimeString((*run->GetStartDate() + "/" + *run->GetStartTime()).c_str());
  header.SetStopTimeString((*run->GetStopDate() + "/" + *run->GetStopTime()).c_str());
  header.SetStartTime(static_cast<uint32_t>(pxelo_detail::RunStartSeconds(*run)));
  header.SetStopTime(static_cast<uint32_t>(pxelo_detail::RunStopSeconds(*run)));
  header.SetModeratorHV(-999.9f, 0.0f);
  header.SetSampleHV(-999.9f, 0.0f);
  header.SetImpEnergy(-999.9f);
  if (run->GetNoOfTemperatures() > 0)
    header.SetSampleTemperature(ZgoValue(run->GetTemperature(0)), ZgoValue(run->GetTempError(0)));
  else
    header.SetSampleTemperature(-999.9f, 0.0f);
  header.SetSampleBField(ZgoValue(run->GetField()), 0.0f);
  header.SetTimeResolution(rootio::ToFloat(run->GetTimeResolution() * r));
  header.SetNChannels(static_cast<int>(run->GetDataSet(0, false)->GetData()->size() / r));
  header.SetNHist(nHist);
  header.SetCuts("none");
  header.SetModerator("none");
  double timeZero[NHIST] = {};
  for (int i = 0; i < nHist; ++i) {
    const PRawRunDataSet* set = byNumber ? run->GetDataSet(static_cast<unsigned int>(i + 1), true)
                                         : run->GetDataSet(static_cast<unsigned int>(i), false);
    timeZero[i] = set->GetTimeZeroBin() / static_cast<double>(r);
  }
  for (int i = 0; !sharedT0 && i < m; ++i) {
    const PRawRunDataSet* ppc = run->GetDataSet(static_cast<unsigned int>(21 + i), true);
    if (ppc->GetTimeZeroBin() / static_cast<double>(r) != timeZero[i])
      std::cerr << "\n>> PRunDataHandler::WriteRootFile: **WARNING** the ZGO layout holds one t0 for histograms "
                << i + 1 << " and " << 21 + i << ": t0 = " << timeZero[i] << " is written for both.\n";
  }
  header.SetTimeZero(timeZero);

  rootio::TFolder runInfo("RunInfo", "ZGO RunInfo");
  runInfo.Add(TZgoRunHeaderIO::ToRecord(header));
  rootio::TFolder histos("histos", "Histograms");
  rootio::TFolder* decay = histos.AddFolder("DecayAnaModule", "xeLO decay histograms");
  for (auto& histo : histograms)
    decay->Add(std::move(histo));

  return WriteFolders(me, fileName, {&runInfo, &histos}, true, stream, NewFilesOnly());
}
