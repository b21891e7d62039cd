// PRunDataHandler: reader and writer of TRIUMF's MUD files, through the
// MUD_* calls of the MUD layer.
#include "PRunDataHandler.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <limits>
#include <new>
#include <vector>

#include "PFileUtil.h"
#include "PRunDataHandlerDetail.h"
#include "PRunDataHandlerWrite.h"
#include "mud/MudFile.h"
#include "mud/mud.h"

namespace
{

// Closes a MUD file opened for reading when the reader leaves.
class MudReadHandle
{
public:
  explicit MudReadHandle(int fh) : fFh(fh) {}
  ~MudReadHandle()
  {
    if (fFh >= 0)
      MUD_closeRead(fFh);
  }
  MudReadHandle(const MudReadHandle&) = delete;
  MudReadHandle& operator=(const MudReadHandle&) = delete;
  int Get() const { return fFh; }

private:
  int fFh;
};

// A text of the run description; false when the call fails.
bool GetMudText(int (*get)(int, char*, int), int fh, std::string& text)
{
  char buf[1024];
  if (get(fh, buf, static_cast<int>(sizeof(buf))) == 0)
    return false;
  text = buf;
  return true;
}

// Date ("%F") and time ("%T") of seconds since 1970 in local time.
bool MudLocalTime(UINT32 seconds, std::string& date, std::string& time)
{
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tmLocal{};
  if (localtime_r(&t, &tmLocal) == nullptr)
    return false;
  char buf[64];
  if (std::strftime(buf, sizeof(buf), "%F", &tmLocal) == 0)
    return false;
  date = buf;
  if (std::strftime(buf, sizeof(buf), "%T", &tmLocal) == 0)
    return false;
  time = buf;
  return true;
}

// Histogram j of the run packed by r into B = N / r + 1 bins: the shared
// packing (the last group also when shorter), then an empty bin when r
// divides N. False, with a message, for a bin that does not fit the
// unsigned 32 bits of a mud file (a negative one among them). The event
// total, a 32-bit field too, is stored as the largest such number when it
// is larger, and said so.
bool PackMudHisto(const PDoubleVector& counts, unsigned int r, int histo, std::vector<UINT32>& bins, UINT32& events)
{
  const std::vector<long long> sums = pxelo_detail::WrittenCounts(counts, r, true);
  if (!pxelo_detail::CountsFit("WriteMudFile", "a mud file", sums, r, histo, 0, std::numeric_limits<UINT32>::max()))
    return false;
  bins.assign(counts.size() / r + 1, 0);
  unsigned long long total = 0;
  for (size_t k = 0; k < sums.size(); ++k) {
    bins[k] = static_cast<UINT32>(sums[k]);
    total += bins[k];
  }
  events = static_cast<UINT32>(std::min<unsigned long long>(total, std::numeric_limits<UINT32>::max()));
  if (total > std::numeric_limits<UINT32>::max())
    std::cerr << "\n>> PRunDataHandler::WriteMudFile(): **WARNING** the number of events of histo " << histo << " ("
              << total << ") does not fit the 32-bit field of a mud file: " << events << " is written.\n";
  return true;
}

} // namespace

bool PRunDataHandler::ReadMudFile()
{
  PRawRunData runData;

  UINT32 type = 0;
  const MudReadHandle fh(MUD_openRead(fCurrentRunPath.c_str(), &type));
  if (fh.Get() == -1) {
    std::cerr << "\n>> **ERROR** Couldn't open mud-file " << fCurrentRunPath << ", sorry.\n";
    return false;
  }

  runData.SetRunName(fCurrentRunName);

  // texts of the run description: "n/a" after a warning when missing
  const struct {
    int (*get)(int, char*, int);
    const char* what;
    void (PRawRunData::*set)(const std::string&);
  } textItems[] = {{MUD_getLab, "laboratory name", &PRawRunData::SetLaboratory},
                   {MUD_getArea, "beamline", &PRawRunData::SetBeamline},
                   {MUD_getApparatus, "instrument name", &PRawRunData::SetInstrument},
                   {MUD_getTitle, "run title", &PRawRunData::SetRunTitle}};
  std::string text;
  for (const auto& item : textItems) {
    if (!GetMudText(item.get, fh.Get(), text)) {
      std::cerr << "\n>> **WARNING** Couldn't obtain the " << item.what << " of run " << fCurrentRunName << "\n";
      text = "n/a";
    }
    (runData.*item.set)(text);
  }

  // every run number of the 32-bit field; the writers store an unknown one
  // (-1) as 0xffffffff
  UINT32 value = 0;
  if (MUD_getRunNumber(fh.Get(), &value))
    runData.SetRunNumber(pxelo_detail::RunNumberFromU32(value));

  // start and stop: seconds since 1970, and their local date and time
  const struct {
    int (*get)(int, UINT32*);
    const char* what;
    void (PRawRunData::*setDateTime)(int64_t);
    void (PRawRunData::*setDate)(const std::string&);
    void (PRawRunData::*setTime)(const std::string&);
  } timeItems[] = {
      {MUD_getTimeBegin, "start", &PRawRunData::SetStartDateTime, &PRawRunData::SetStartDate,
       &PRawRunData::SetStartTime},
      {MUD_getTimeEnd, "stop", &PRawRunData::SetStopDateTime, &PRawRunData::SetStopDate, &PRawRunData::SetStopTime}};
  for (const auto& item : timeItems) {
    if (!item.get(fh.Get(), &value))
      continue;
    (runData.*item.setDateTime)(value);
    std::string date;
    std::string time;
    if (!MudLocalTime(value, date, time)) {
      std::cerr << "PRunDataHandler::ReadMudFile: **WARNING** run " << item.what
                << " time readback wrong, will set it to 1900-01-01, 00:00:00\n";
      date = "1900-01-01";
      time = "00:00:00";
    }
    (runData.*item.setDate)(date);
    (runData.*item.setTime)(time);
  }

  // setup: laboratory/area/apparatus/sample, each part only when it exists
  std::string setup;
  if (GetMudText(MUD_getLab, fh.Get(), text))
    setup += text + "/";
  if (GetMudText(MUD_getArea, fh.Get(), text)) {
    setup += text + "/";
    if (text == "BNQR" || text == "BNMR") {
      std::cerr << "PRunDataHandler::ReadMudFile: **INFORMATION** this run was performed on " << text << "\n";
      std::cerr << "PRunDataHandler::ReadMudFile: **INFORMATION** apply correction to time resolution\n";
    }
  }
  if (GetMudText(MUD_getApparatus, fh.Get(), text))
    setup += text + "/";
  if (GetMudText(MUD_getSample, fh.Get(), text)) {
    setup += text;
    runData.SetSample(text);
  }
  runData.SetSetup(setup);

  runData.SetEnergy(PXELO_UNDEFINED);
  runData.SetTransport(PXELO_UNDEFINED);

  // field (G) and temperature (K) from texts such as "6.55T" or
  // "10.00(0.06)K", in the unit of the text
  auto quantity = [&](int (*get)(int, char*, int), EHeaderQuantity kind) {
    return GetMudText(get, fh.Get(), text) ? HeaderQuantity(text, kind) : PXELO_UNDEFINED;
  };
  runData.SetField(quantity(MUD_getField, EHeaderQuantity::kField));
  runData.SetTemperature(0, quantity(MUD_getTemperature, EHeaderQuantity::kTemperature), 0.0);

  UINT32 histType = 0;
  UINT32 noOfHistos = 0;
  if (!MUD_getHists(fh.Get(), &histType, &noOfHistos)) {
    std::cerr << "\n>> **ERROR** Couldn't obtain the number of histograms of run " << fCurrentRunName << "\n";
    return false;
  }

  // one time resolution for all histograms
  double secondsPerBin = 0.0;
  for (UINT32 j = 1; j <= noOfHistos; ++j) {
    REAL64 spb = 0.0;
    if (!MUD_getHistSecondsPerBin(fh.Get(), static_cast<int>(j), &spb)) {
      std::cerr << "\n>> **ERROR** Couldn't obtain the time resolution of run " << fCurrentRunName << "\n";
      std::cerr << ">>           which is fatal, sorry.\n";
      return false;
    }
    if (j == 1) {
      secondsPerBin = spb;
    } else if (spb != secondsPerBin) {
      std::cerr << "\n>> **ERROR** various time resolutions found in run " << fCurrentRunName << "\n";
      std::cerr << ">>           this is currently not supported, sorry.\n";
      return false;
    }
  }
  runData.SetTimeResolution(secondsPerBin * 1.0e9);

  PRawRunDataSet dataSet;
  for (UINT32 j = 1; j <= noOfHistos; ++j) {
    const int histo = static_cast<int>(j);
    dataSet.Clear();
    dataSet.SetHistoNo(histo);

    if (!MUD_getHistT0_Bin(fh.Get(), histo, &value)) {
      std::cerr << "\n>> **WARNING** Couldn't get t0 of histo " << j << " of run " << fCurrentRunName << "\n";
      value = 0;
    }
    dataSet.SetTimeZeroBin(static_cast<double>(value));

    struct BinItem {
      int (*get)(int, int, UINT32*);
      const char* what;
      void (PRawRunDataSet::*set)(int);
    };
    const BinItem binItems[] = {{MUD_getHistBkgd1, "bkg bin 1", &PRawRunDataSet::SetFirstBkgBin},
                                {MUD_getHistBkgd2, "bkg bin 2", &PRawRunDataSet::SetLastBkgBin},
                                {MUD_getHistGoodBin1, "good bin 1", &PRawRunDataSet::SetFirstGoodBin},
                                {MUD_getHistGoodBin2, "good bin 2", &PRawRunDataSet::SetLastGoodBin}};
    for (const BinItem& item : binItems) {
      if (!item.get(fh.Get(), histo, &value)) {
        std::cerr << "\n>> **WARNING** Couldn't get " << item.what << " of histo " << j << " of run " << fCurrentRunName
                  << "\n";
        value = 0;
      }
      (dataSet.*item.set)(static_cast<int>(value));
    }

    UINT32 noOfBins = 0;
    if (!MUD_getHistNumBins(fh.Get(), histo, &noOfBins)) {
      std::cerr << "\n>> **ERROR** Couldn't get the number of bins of histo " << j << ".\n";
      std::cerr << ">>           This is fatal, sorry.\n";
      return false;
    }
    std::vector<UINT32> bins;
    try {
      bins.resize(noOfBins);
    } catch (const std::bad_alloc&) {
      std::cerr << "\n>> **ERROR** Couldn't allocate memory for data.\n";
      std::cerr << ">>           This is fatal, sorry.\n";
      return false;
    }
    if (!MUD_getHistData(fh.Get(), histo, bins.data())) {
      std::cerr << "\n>> **ERROR** Couldn't get histo no " << j << ".\n";
      std::cerr << ">>           This is fatal, sorry.\n";
      return false;
    }
    PDoubleVector counts(bins.begin(), bins.end());
    dataSet.SetTimeZeroBinEstimated(pxelo_detail::EstimateT0(counts));
    dataSet.SetData(counts);
    runData.SetDataSet(dataSet);
  }

  fRunDataList.push_back(runData);
  return true;
}

bool PRunDataHandler::WriteMudFile(std::string fln)
{
  const char* const me = "WriteMudFile";
  PRawRunData* run = RunToWrite(me, false);
  if (run == nullptr)
    return false;
  const unsigned int r = fConvallInfo->rebinFactor;
  const size_t noOfHistos = run->GetNoOfHistos();
  if (!pxelo_detail::RunNumberFits(me, "a mud file", run->GetRunNumber(), 0, pxelo_detail::kMaxU32RunNumber))
    return false;

  // Refused before anything is written: what the file cannot hold.
  const double timeResolution = run->GetTimeResolution(); // ns
  // whole fs, the nearest (10 ns packed by 3 is 30000000 fs, not 29999999)
  const double binWidthFs = mud::NearestFs(timeResolution * r * 1.0e6);
  // (widths below 29 fs would be read back as the old TDC codes)
  if (!(binWidthFs >= 29.0) || binWidthFs >= 4294967296.0) {
    std::cerr << "\n>> PRunDataHandler::WriteMudFile: **ERROR** bin width " << timeResolution * r
              << " (ns) cannot be stored in a mud file; it has to lie between 2.9e-05 and 4294.967295 ns.\n";
    return false;
  }

  // Each histogram is packed on its own, so one longer than the first
  // cannot overflow the bins of the first.
  std::vector<std::vector<UINT32>> packed(noOfHistos);
  std::vector<UINT32> events(noOfHistos, 0);
  for (size_t idx = 0; idx < noOfHistos; ++idx) {
    PRawRunDataSet* dataSet = run->GetDataSet(static_cast<unsigned int>(idx), false);
    if (dataSet == nullptr) {
      std::cerr << "\n>> PRunDataHandler::WriteMudFile: **ERROR** Couldn't get data set (idx=" << idx << ")\n";
      std::cerr << ">>   something is really wrong!\n";
      return false;
    }
    if (!PackMudHisto(*dataSet->GetData(), r, static_cast<int>(idx + 1), packed[idx], events[idx]))
      return false;
  }

  pxelo_detail::ScopedRemove streamed;
  if (!OutputFileName(me, "a mud data file", ".msr", fln, streamed))
    return false;
  const bool stream = StreamsWithoutArchive();

  pxelo::PAtomicFile out;
  const int fh = out.Open(fln, NewFilesOnly() ? pxelo::OutputMode::New() : pxelo::OutputMode())
                     ? MUD_openWrite(out.TempPath().c_str(), MUD_FMT_TRI_TD_ID)
                     : -1;
  if (fh == -1) {
    std::cerr << "\n>> PRunDataHandler::WriteMudFile(): **ERROR** couldn't open mud data file for write ...\n";
    if (!out.Error().empty())
      std::cerr << ">>   " << out.Error() << "\n";
    return false;
  }

  MUD_setRunDesc(fh, MUD_SEC_GEN_RUN_DESC_ID);
  MUD_setExptNumber(fh, 0);
  MUD_setRunNumber(fh, pxelo_detail::RunNumberToU32(run->GetRunNumber()));
  const UINT32 start = static_cast<UINT32>(pxelo_detail::RunStartSeconds(*run));
  const UINT32 stop = static_cast<UINT32>(pxelo_detail::RunStopSeconds(*run));
  MUD_setElapsedSec(fh, stop - start);
  MUD_setTimeBegin(fh, start);
  MUD_setTimeEnd(fh, stop);
  MUD_setTitle(fh, run->GetRunTitle()->c_str());
  MUD_setLab(fh, run->GetLaboratory()->c_str());
  MUD_setArea(fh, run->GetBeamline()->c_str());
  MUD_setMethod(fh, run->GetSetup()->c_str());
  MUD_setApparatus(fh, run->GetInstrument()->c_str());
  MUD_setInsert(fh, "???");
  MUD_setSample(fh, run->GetSample()->c_str());
  MUD_setOrient(fh, run->GetOrientation()->c_str());
  MUD_setDas(fh, "???");
  MUD_setExperimenter(fh, "???");
  // "%lf+-%lf (K)" and "%lf", in the C locale; a value the run does not
  // know is written "???", as the other texts nobody knows
  const bool hasTemp = run->GetNoOfTemperatures() > 0 && pxelo_detail::Known(run->GetTemperature(0));
  const double tempError = hasTemp && pxelo_detail::Known(run->GetTempError(0)) ? run->GetTempError(0) : 0.0;
  const std::string temperature = hasTemp ? pxelo_detail::FormatFixed(run->GetTemperature(0), 6) + "+-" +
                                                pxelo_detail::FormatFixed(tempError, 6) + " (K)"
                                          : std::string("???");
  MUD_setTemperature(fh, temperature.c_str());
  MUD_setField(fh,
               pxelo_detail::Known(run->GetField()) ? pxelo_detail::FormatFixed(run->GetField(), 6).c_str() : "???");
  MUD_setHists(fh, MUD_SEC_TRI_TD_HIST_ID, static_cast<UINT32>(noOfHistos));

  for (size_t idx = 0; idx < noOfHistos; ++idx) {
    const PRawRunDataSet* dataSet = run->GetDataSet(static_cast<unsigned int>(idx), false);
    const int j = static_cast<int>(idx + 1);
    MUD_setHistType(fh, j, MUD_SEC_TRI_TD_HIST_ID);
    MUD_setHistNumBytes(fh, j, 8);
    MUD_setHistNumBins(fh, j, static_cast<UINT32>(packed[idx].size()));
    MUD_setHistBytesPerBin(fh, j, 0);
    MUD_setHistFsPerBin(fh, j, static_cast<UINT32>(binWidthFs));
    const double t0 = dataSet->GetTimeZeroBin();
    MUD_setHistT0_Ps(fh, j, pxelo_detail::CountToU32(timeResolution * 1000.0 * (t0 + static_cast<double>(r / 2)) / r));
    MUD_setHistT0_Bin(fh, j, pxelo_detail::CountToU32(t0 / r));
    // bin numbers below 0 (not set) are stored as 0
    MUD_setHistGoodBin1(fh, j, static_cast<UINT32>(std::max(dataSet->GetFirstGoodBin(), 0)) / r);
    MUD_setHistGoodBin2(fh, j, static_cast<UINT32>(std::max(dataSet->GetLastGoodBin(), 0)) / r);
    MUD_setHistBkgd1(fh, j, 0);
    MUD_setHistBkgd2(fh, j, 0);
    MUD_setHistNumEvents(fh, j, events[idx]);
    MUD_setHistTitle(fh, j, dataSet->GetName().c_str());
    MUD_setHistSecondsPerBin(fh, j, binWidthFs * 1.0e-15);
    MUD_setHistData(fh, j, packed[idx].data());
  }

  if (!MUD_closeWrite(fh) || !out.Commit()) {
    std::cerr << "\n>> PRunDataHandler::WriteMudFile(): **ERROR** couldn't write mud data file " << fln;
    if (!out.Error().empty())
      std::cerr << ": " << out.Error();
    std::cerr << "\n";
    return false;
  }

  return !stream || pxelo_detail::StreamWrittenFile(me, "mud-file", fln);
}
