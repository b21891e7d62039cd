// PRunDataHandler: reader of the facility's KXN-BIN and KXN-RQV histogram
// files, through XeLO_td_KXN_bin.
#include "PRunDataHandler.h"

#include <cmath>
#include <iostream>
#include <memory>

#include "PRunDataHandlerDetail.h"
#include "StrUtil.h"
#include "XeLO_td_KXN_bin.h"

namespace
{

// The facility's instruments, recognised by their code between two
// underscores anywhere in the file path (case-insensitive, first row wins).
struct KxnInstrument {
  const char* marker;
  const char* instrument;
  const char* beamline;
  const char* source;
};

const char* const kSurface = "continuous surface muon source";
const char* const kDecay = "continuous decay channel muon source";

const KxnInstrument kKxnInstruments[] = {
    {"_vuq_", "VUQ", "qoR5.2", kSurface}, {"_nir_", "NIR", "qoR5.1", kSurface},   {"_wexa_", "WEXA", "vaT2", kSurface},
    {"_rusk_", "RUSK", "vaT6", kSurface}, {"_ombra_", "ZEPH7", "vaT6", kSurface}, {"_zeb_", "ZEB", "seK8", kDecay},
};

} // namespace

// The run is built up in a local object and joins fRunDataList only at the very end, so each early
// return of false leaves the list as it was.
bool PRunDataHandler::ReadKxnBinFile()
{
  XeLO_td_KXN_bin kxn;
  const int status = kxn.read(fCurrentRunPath.c_str());
  if (status != 0) {
    // Indexed directly by the status, so entry 0 is only a filler: status 0 never gets here. The
    // bound 5 in the test below is the table's size and has to grow with it; negative codes take
    // the other branch.
    static const char* const kStatus[] = {
        nullptr,
        "couldn't open kxn-bin file, or failed while reading the header",
        "kxn-bin file: unsupported version of the data",
        "kxn-bin file: error when allocating data buffer",
        "kxn-bin file: number of histograms/record not equals 1",
    };
    // beyond the table: no histogram, or histogram data that cannot be read
    if (status > 0 && status < 5)
      std::cerr << "\n>> **ERROR** " << kStatus[status] << "\n";
    else
      std::cerr << "\n>> **ERROR** kxn-bin file: " << kxn.ReadStatus() << "\n";
    return false;
  }

  PRawRunData runData;

  // The part behind the last slash, e.g. "run_12.bin" from "/data/run_12.bin"; a path without a
  // slash is taken whole.
  const size_t slash = fCurrentRunPath.rfind('/');
  runData.SetFileName(slash == std::string::npos ? fCurrentRunPath : fCurrentRunPath.substr(slash + 1));
  runData.SetLaboratory("KXN");
  // Table order decides, not the position in the path: "/_zeb_/a_vuq_1.bin" gives VUQ. Without a
  // match none of these four fields is set here.
  for (const auto& instr : kKxnInstruments) {
    if (strutil::ContainsNoCase(fCurrentRunPath, instr.marker)) {
      runData.SetInstrument(instr.instrument);
      runData.SetBeamline(instr.beamline);
      runData.SetMuonSource(instr.source);
      runData.SetMuonSpecies("positive muons");
      break;
    }
  }
  runData.SetRunName(fCurrentRunName);
  runData.SetRunTitle(kxn.get_comment());
  runData.SetRunNumber(kxn.get_runNumber_int());
  // The header comment serves three times: as title, as setup and as comment.
  runData.SetSetup(kxn.get_comment());
  runData.SetSample(kxn.get_sample());
  runData.SetOrientation(kxn.get_orient());
  runData.SetComment(kxn.get_comment());
  runData.SetEnergy(PXELO_UNDEFINED);
  runData.SetTransport(PXELO_UNDEFINED);

  // field text, e.g. "1000 G" or "0.5 T"
  runData.SetField(HeaderQuantity(kxn.get_field(), EHeaderQuantity::kField));

  // temperatures: the two measured values, else the temperature text
  // ("2.000K"); a value that is no finite number is not taken
  const PDoubleVector temps = kxn.get_temperatures_vector();
  const PDoubleVector devTemps = kxn.get_devTemperatures_vector();
  // Exactly 0 counts as not measured. The finite test is needed as well, since NaN compares
  // unequal to 0.
  auto measured = [](double value) { return value != 0.0 && std::isfinite(value); };
  // Both values must pass, otherwise neither is used: 5.02 and 0.0 lead to the temperature text.
  // The size tests come first because they guard the indexing.
  if (temps.size() >= 2 && devTemps.size() >= 2 && measured(temps[0]) && measured(temps[1])) {
    // A deviation that is not finite becomes 0.0 and does not cost the temperature itself.
    runData.SetTemperature(0, temps[0], std::isfinite(devTemps[0]) ? devTemps[0] : 0.0);
    runData.SetTemperature(1, temps[1], std::isfinite(devTemps[1]) ? devTemps[1] : 0.0);
  } else {
    const double temp = HeaderQuantity(kxn.get_temp(), EHeaderQuantity::kTemperature);
    if (temp != PXELO_UNDEFINED)
      runData.SetTemperature(0, temp, 0.0);
  }

  runData.SetTimeResolution(kxn.get_binWidth_ns());
  if (!CheckTimeResolution("ReadKxnBinFile():", runData.GetTimeResolution()))
    return false;

  // start and stop: date as dd-MON-yy, and time
  auto dateTime = [this](const std::vector<std::string>& when, const char* what, std::string& date, std::string& time) {
    // Too few entries leave date and time untouched, and the false result makes the caller skip
    // its setters.
    if (when.size() < 2) {
      std::cerr << "\n>> **WARNING** kxn-bin file: couldn't obtain run " << what << " date/time\n";
      return false;
    }
    if (!DateToISO8601(when[0], date)) {
      std::cerr << "\n>> **WARNING** failed to convert " << what << " date: " << when[0] << " into ISO 8601 date.\n";
      // An unreadable date is kept as its raw text, and the call still succeeds.
      date = when[0];
    }
    time = when[1];
    return true;
  };
  std::string date, time;
  if (dateTime(kxn.get_timeStart_vector(), "start", date, time)) {
    runData.SetStartDate(date);
    runData.SetStartTime(time);
  }
  // The strings still hold the start values here; the result check keeps them from being stored as
  // the stop.
  if (dateTime(kxn.get_timeStop_vector(), "stop", date, time)) {
    runData.SetStopDate(date);
    runData.SetStopTime(time);
  }

  // histograms
  const int noOfHistos = kxn.get_numberHisto_int();
  const int histoLength = kxn.get_histoLength_bin();
  const std::vector<int> t0 = kxn.get_t0_vector();
  const std::vector<int> firstGood = kxn.get_firstGood_vector();
  const std::vector<int> lastGood = kxn.get_lastGood_vector();
  PRawRunDataSet dataSet;
  for (int i = 0; i < noOfHistos; ++i) {
    // Takes ownership of the array, so it is released with delete[] on the early return too.
    std::unique_ptr<int[]> histo(kxn.get_histo_array_int(i));
    // A negative length would turn into a huge size in the cast below; a length of 0 passes and
    // gives an empty histogram.
    if (!histo || histoLength < 0) {
      std::cerr << "\n>> PRunDataHandler::ReadKxnBinFile(): **ERROR** couldn't obtain histogram " << i << " of "
                << fCurrentRunPath << "\n";
      return false;
    }
    PDoubleVector counts(static_cast<size_t>(histoLength));
    for (int j = 0; j < histoLength; ++j)
      counts[j] = static_cast<double>(histo[j]);

    dataSet.Clear();
    dataSet.SetName(kxn.get_nameHisto(i));
    // Histograms are fetched by index from 0 but numbered from 1.
    dataSet.SetHistoNo(i + 1);
    const size_t ui = static_cast<size_t>(i);
    // The header vectors may be shorter than the number of histograms: with two t0 entries, the
    // third histogram gets bin 0.
    dataSet.SetTimeZeroBin(ui < t0.size() ? t0[ui] : 0);
    dataSet.SetFirstGoodBin(ui < firstGood.size() ? firstGood[ui] : 0);
    dataSet.SetLastGoodBin(ui < lastGood.size() ? lastGood[ui] : 0);
    // Found from the counts and kept beside the header's t0, which it does not replace.
    dataSet.SetTimeZeroBinEstimated(pxelo_detail::EstimateT0(counts));
    dataSet.SetData(counts);
    runData.SetDataSet(dataSet);
  }

  fRunDataList.push_back(runData);
  return true;
}
