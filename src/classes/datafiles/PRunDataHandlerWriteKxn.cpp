// PRunDataHandler: writer of the facility's KXN-BIN histogram files,
// through XeLO_td_KXN_bin.
#include "PRunDataHandler.h"

#include <cmath>
#include <cstdint>
#include <iostream>

#include "PRunDataHandlerWrite.h"
#include "StrUtil.h"
#include "XeLO_td_KXN_bin.h"

namespace
{

std::string Cut(const std::string& text, size_t length)
{
  return text.substr(0, length);
}

// Sample, orientation and setup: at most 10 characters, "??" when empty.
std::string HeaderText(const std::string& text)
{
  return text.empty() ? "??" : Cut(text, 10);
}

} // namespace

bool PRunDataHandler::WriteKxnBinFile(std::string fileName)
{
  const char* const me = "WriteKxnBinFile";
  PRawRunData* run = RunToWrite(me, true);
  if (run == nullptr)
    return false;
  const unsigned int r = fConvallInfo->rebinFactor;
  const unsigned int n = static_cast<unsigned int>(run->GetNoOfHistos());
  // the header's run number is a 16-bit field
  if (!pxelo_detail::RunNumberFits(me, "a kxn-bin file", run->GetRunNumber(), 0, 32767))
    return false;
  // the header's bin width is a 32-bit float of us
  if (!pxelo_detail::ResolutionFits(me, "a kxn-bin file", run->GetTimeResolution() * r,
                                    pxelo_detail::FloatResolutionLow(1000.0),
                                    pxelo_detail::FloatResolutionHigh(1000.0)))
    return false;

  // the bins of the format are 32-bit integers: a count that does not fit
  // is refused, never clamped
  std::vector<std::vector<int>> histos(n);
  for (unsigned int i = 0; i < n; ++i) {
    const PRawRunDataSet* set = run->GetDataSet(i, false);
    const std::vector<long long> values = pxelo_detail::WrittenCounts(*set->GetData(), r, true);
    if (!pxelo_detail::CountsFit(me, "a kxn-bin file", values, r, set->GetHistoNo(), INT32_MIN, INT32_MAX))
      return false;
    histos[i].assign(values.begin(), values.end());
  }

  pxelo_detail::ScopedRemove streamed;
  if (!OutputFileName("WriteKxnBinFile", "a kxn-bin data file", ".bin", fileName, streamed))
    return false;
  const bool stream = StreamsWithoutArchive();

  XeLO_td_KXN_bin b;
  b.put_runNumber_int(static_cast<int>(run->GetRunNumber()));
  b.put_sample(HeaderText(*run->GetSample()));
  const unsigned int noOfTemps = run->GetNoOfTemperatures();
  const bool hasTemp = noOfTemps > 0 && pxelo_detail::Known(run->GetTemperature(0));
  b.put_temp(hasTemp ? Cut(pxelo_detail::FormatFixed(run->GetTemperature(0), 1) + " K", 9) : "?? K");
  const double field = run->GetField();
  b.put_field((field > 0.0 && pxelo_detail::Known(field)) ? Cut(pxelo_detail::FormatFixed(field, 1) + " G", 9)
                                                          : "?? G");
  b.put_orient(HeaderText(*run->GetOrientation()));
  b.put_setup(HeaderText(*run->GetSetup()));

  // dates as dd-MON-yy, e.g. 2012-05-03 as 03-MAY-12
  auto kxnDate = [this](const std::string& date) {
    int year = 0, month = 0, day = 0;
    if (!pxelo_detail::SplitIsoDate(date, year, month, day))
      return Cut(date, 9);
    return Cut(pxelo_detail::FormatInt("%02d-", day) + GetMonth(month) + "-" + GetYear(year), 9);
  };
  b.put_timeStart_vector({kxnDate(*run->GetStartDate()), Cut(*run->GetStartTime(), 8)});
  b.put_timeStop_vector({kxnDate(*run->GetStopDate()), Cut(*run->GetStopTime(), 8)});

  // the header holds 4 temperatures; more would be refused as a whole
  const unsigned int kept = noOfTemps > XeLO_td_KXN_bin::kMaxTemper ? XeLO_td_KXN_bin::kMaxTemper : noOfTemps;
  if (kept < noOfTemps)
    std::cerr << "\n>> PRunDataHandler::WriteKxnBinFile(): **WARNING** the run holds " << noOfTemps
              << " temperatures, the kxn-bin header only " << kept << ": the first " << kept << " are written.\n";
  PDoubleVector temps, devTemps;
  // an unknown value is 0 there, the header's "not measured"
  auto known = [](double value) { return pxelo_detail::Known(value) ? value : 0.0; };
  for (unsigned int i = 0; i < kept; ++i) {
    temps.push_back(known(run->GetTemperature(i)));
    devTemps.push_back(known(run->GetTempError(i)));
  }
  b.put_numberTemperature_int(static_cast<int>(kept));
  b.put_temperatures_vector(temps);
  b.put_devTemperatures_vector(devTemps);
  b.put_comment(*run->GetRunTitle());
  b.put_binWidth_ns(run->GetTimeResolution() * r);
  b.put_numberScaler_int(0);

  for (unsigned int i = 0; i < n; ++i) {
    const PRawRunDataSet* set = run->GetDataSet(i, false);
    b.put_t0_int(static_cast<int>(i), pxelo_detail::CountToInt(set->GetTimeZeroBin() / static_cast<double>(r)));
    b.put_firstGood_int(static_cast<int>(i), set->GetFirstGoodBin() / static_cast<int>(r));
  }
  const double binWidth = b.get_binWidth_ns();
  if (b.put_histo_array_int(histos, 0) != 0) {
    std::cerr << "\n>> PRunDataHandler::WriteKxnBinFile(): " << b.ConsistencyStatus() << "\n";
    return false;
  }
  // The library packs further when the histograms are too long for its
  // header and rescales t0 and first good bins; the last good bins follow.
  const int extra = static_cast<int>(std::lround(b.get_binWidth_ns() / binWidth));
  for (unsigned int i = 0; i < n; ++i) {
    const PRawRunDataSet* set = run->GetDataSet(i, false);
    const std::string name = set->GetName() == "n/a" ? pxelo_detail::FormatInt("Detector%3d", static_cast<int>(i) + 1)
                                                     : Cut(set->GetName(), 11);
    b.put_nameHisto(name, static_cast<int>(i));
    b.put_lastGood_int(static_cast<int>(i), set->GetLastGoodBin() / static_cast<int>(r) / (extra > 0 ? extra : 1));
  }
  if (!b.CheckDataConsistency(0)) {
    std::cerr << "\n>> PRunDataHandler::WriteKxnBinFile(): " << b.ConsistencyStatus() << "\n";
    return false;
  }

  // The library writes atomically itself (never half written); its own
  // write refuses names without the ".bin" extension.
  const int status = strutil::EndsWith(fileName, ".bin") ? b.writebin(fileName.c_str(), NewFilesOnly())
                                                         : b.write(fileName.c_str(), NewFilesOnly());
  if (status != 0) {
    std::cerr << "\n>> PRunDataHandler::WriteKxnBinFile(): " << b.WriteStatus() << "\n";
    return false;
  }

  return !stream || pxelo_detail::StreamWrittenFile(me, "kxn-bin file", fileName);
}
