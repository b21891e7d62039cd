// The data sets of xeloFT from raw data files and from fit descriptions.
#include "PXeloFTDataSets.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>

#include "PRunDataHandler.h"
#include "PYflHandler.h"
#include "StrUtil.h"

namespace
{

void Error(const std::string& msg)
{
  std::cerr << std::endl << ">> xeloFT **ERROR** " << msg << std::endl;
}

// Compares with half of the marker instead of testing for equality, so a value need not match the
// constant exactly to count as undefined.
bool Undefined(double value)
{
  return value <= 0.5 * PXELO_UNDEFINED;
}

// A bin number given as a double, cut toward zero and kept in the int range.
int CutToInt(double value)
{
  // NaN and infinities become -1. They must be caught before the limits below, because converting
  // them to int is undefined, as it is for values outside the int range.
  if (!std::isfinite(value))
    return -1;
  if (value >= static_cast<double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  if (value <= static_cast<double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

// Bin of the first maximum (strictly larger values move it); 0 for an
// empty histogram.
int FirstMaximum(const PDoubleVector& counts)
{
  size_t best = 0;
  for (size_t j = 1; j < counts.size(); ++j) {
    if (counts[j] > counts[best])
      best = j;
  }
  return static_cast<int>(best);
}

// A new tag whenever the run or file name differs from the last one seen.
void FollowName(xeloFT_assembly& state, const std::string& name)
{
  // anyName is needed for the first call, where an empty name would otherwise equal the initial
  // lastName and get no tag. Names A, A, B, A give the tags n, n, n + 1, n + 2: a name that
  // returns later counts as new.
  if (state.anyName && name == state.lastName)
    return;
  state.data.setTag = state.tagCounter++;
  state.lastName = name;
  state.anyName = true;
}

// Reads the input of a handler; false after the message.
bool ReadInput(PRunDataHandler& dataHandler, const std::string& readError, const std::string& runError)
{
  // Expects that the handler knows its input already. The two checks separate data that could not
  // be read from data that hold no first run, and callers may use run 0 after true.
  dataHandler.ReadData();
  if (!dataHandler.IsAllDataAvailable()) {
    Error(readError);
    return false;
  }
  if (dataHandler.GetRunData(0u) == nullptr) {
    Error(runError);
    return false;
  }
  return true;
}

} // namespace

// Reads counts for the maximum and infoText for the message, so both must be filled before the
// call. Only t0Bin is changed.
void xeloFT_estimateT0(xeloFT_data& data)
{
  std::cout << std::endl
            << ">> xeloFT **WARNING** try to estimate t0 from maximum in the data set" << std::endl
            << "                      '" << data.infoText << "'" << std::endl
            << "                      NO warranty this is sensible!" << std::endl
            << std::endl;
  data.t0Bin = data.counts.size() < 2 ? 0 : FirstMaximum(data.counts);
  std::cout << ">> xeloFT_estimateT0: estimated t0=" << data.t0Bin << std::endl;
}

// Builds the tail of a data set's label, for example
// "run.root,T0=5.00K,B=100.0G,E=4.0keV;cryo;sample". xeloFT_dataSetName relies on the comma
// directly after the name.
void xeloFT_getMetaInfo(const std::string& name, PRawRunData* rawRunData, std::string& metaInfo)
{
  std::string bare = name;
  const size_t slash = bare.rfind('/');
  // A name whose only slash is the leading one stays whole: "/data/run.root" becomes "run.root",
  // but "/run.root" is kept.
  if (slash != std::string::npos && slash != 0)
    bare = bare.substr(slash + 1);
  metaInfo = bare + ",";
  if (rawRunData == nullptr)
    return;

  // a point in every number, in any locale
  for (unsigned int i = 0; i < rawRunData->GetNoOfTemperatures(); ++i)
    metaInfo += strutil::FormatC("T%u=%0.2fK,", i, rawRunData->GetTemperature(i));

  // The field is held in gauss and shown in tesla from 5000 on: 4999 gives "B=4999.0G", 5000 gives
  // "B=0.5T".
  const double field = rawRunData->GetField();
  if (Undefined(field))
    metaInfo += "B=??,";
  else if (field < 5000.0)
    metaInfo += strutil::FormatC("B=%0.1fG,", field);
  else
    metaInfo += strutil::FormatC("B=%0.1fT,", field / 10000.0);

  // The switch to MeV comes at 1000 keV. This entry ends in a semicolon, unlike the ones before
  // it.
  const double energy = rawRunData->GetEnergy();
  if (Undefined(energy))
    metaInfo += "E=??;";
  else if (energy < 1000.0)
    metaInfo += strutil::FormatC("E=%0.1fkeV;", energy);
  else
    metaInfo += strutil::FormatC("E=%0.1fMeV;", energy / 1000.0);

  metaInfo += *rawRunData->GetCryoName() + ";" + *rawRunData->GetSample();
}

// Returns true on failure and false on success. It sets only counts and t0Bin, and only at the
// end, so a failure leaves data as it was; the label, bin width, window and tag are up to the
// caller.
bool xeloFT_groupHistos(PRunDataHandler* dataHandler, PYflGlobalBlock* global, PYflRunBlock& runInfo, xeloFT_data& data)
{
  const std::string* runNamePtr = runInfo.GetRunName(0);
  const std::string runName = runNamePtr != nullptr ? *runNamePtr : std::string();
  PRawRunData* rawRunData = dataHandler != nullptr ? dataHandler->GetRunData(runName) : nullptr;
  if (rawRunData == nullptr) {
    std::cerr << std::endl
              << ">> xeloFT_groupHistos **ERROR** Couldn't get raw run data for run '" << runName << "'." << std::endl;
    return true;
  }

  // The order matters: the first forward histogram is the reference for length and t0 in the sum
  // below.
  PIntVector histos;
  for (size_t i = 0; i < runInfo.GetForwardHistoNoSize(); ++i)
    histos.push_back(runInfo.GetForwardHistoNo(static_cast<unsigned int>(i)));
  if (histos.empty()) {
    std::cerr << std::endl
              << ">> xeloFT_groupHistos **ERROR** the RUN block of run '" << runName << "' has no forward histogram."
              << std::endl;
    return true;
  }
  // Every histogram must be in the data before anything is summed.
  std::vector<const PDoubleVector*> counts;
  for (int h : histos) {
    const PDoubleVector* c = rawRunData->GetDataBin(h);
    if (c == nullptr) {
      std::cerr << std::endl
                << ">> xeloFT_groupHistos **ERROR** run '" << runName << "' holds no histogram number " << h << "."
                << std::endl;
      return true;
    }
    counts.push_back(c);
  }

  // The t0 list of an asymmetry fit holds the forward and the backward
  // entries in turn (forward member k at 2k); that of a single-histogram fit
  // the forward members. Only entries beyond both sides are surplus.
  int fitType = runInfo.GetFitType();
  // A fit type of -1 in the RUN block means that it is not given there, and the one of the GLOBAL
  // block applies if there is such a block.
  if (fitType == -1 && global != nullptr)
    fitType = global->GetFitType();
  const bool pairs =
      fitType == PXELO_FITTYPE_ASYM || fitType == PXELO_FITTYPE_ASYM_RRF || fitType == PXELO_FITTYPE_BNMR;
  // With 2 forward and 3 backward histograms an asymmetry fit has 2 * 3 = 6 expected entries.
  // Entries 0 and 2 are the forward t0s, entry 4 has no forward member and is passed over
  // silently, and a seventh entry brings the warning.
  const size_t entries = pairs ? 2 * std::max(histos.size(), runInfo.GetBackwardHistoNoSize()) : histos.size();
  // -1 marks a member without a t0; what is still -1 after both blocks is estimated from the
  // maximum.
  PDoubleVector t0(histos.size(), -1.0);
  auto fillT0 = [&t0, pairs, entries](unsigned int size, auto get, const char* where) {
    for (unsigned int i = 0; i < size; ++i) {
      if (i < entries) {
        const size_t member = pairs ? i / 2 : i;
        if ((!pairs || i % 2 == 0) && member < t0.size())
          t0[member] = get(i);
        continue;
      }
      std::cerr << std::endl
                << ">> xeloFT_groupHistos **WARNING** found #t0's in " << where << " > #histos!" << std::endl
                << ">>                    This should NEVER happen. Will ignore these entries." << std::endl
                << ">>                    Please check your yfl-file!!" << std::endl;
    }
  };
  if (global != nullptr)
    fillT0(
        global->GetT0BinSize(), [global](unsigned int i) { return global->GetT0Bin(i); }, "GLOBAL block");
  // Runs after the GLOBAL block, so entries of the RUN block replace the global ones at the same
  // positions, while positions it does not list keep the global value.
  fillT0(
      runInfo.GetT0BinSize(), [&runInfo](unsigned int i) { return runInfo.GetT0Bin(i); }, "RUN block");

  for (size_t i = 0; i < t0.size(); ++i) {
    if (t0[i] != -1.0)
      continue;
    t0[i] = FirstMaximum(*counts[i]);
    std::cout << std::endl
              << ">> xeloFT_groupHistos **WARNING** try to estimate t0 from maximum in the data set" << std::endl
              << ">>   '" << runName << "', histo " << histos[i] << ". NO warranty this is sensible!" << std::endl
              << ">>    estimated t0=" << t0[i] << std::endl;
  }

  // A copy, since the raw data belong to the handler and may be used again. The sum keeps the
  // length of the first histogram.
  PDoubleVector sum = *counts[0];
  const long long t00 = CutToInt(t0[0]);
  for (size_t k = 1; k < counts.size(); ++k) {
    const PDoubleVector& h = *counts[k];
    // Shift that brings the t0 of histogram k onto that of the first. For t0 bins 100 and 103 it
    // is 3, so bin 103 of h is added to bin 100 of the sum. The 64-bit type keeps the difference
    // of two ints from overflowing.
    const long long d = static_cast<long long>(CutToInt(t0[k])) - t00;
    const long long len = static_cast<long long>(h.size());
    for (size_t j = 0; j < sum.size(); ++j) {
      const long long at = static_cast<long long>(j) + d;
      // Bins shifted past either end of h add nothing, so the edges of the sum can hold fewer
      // contributions than its middle.
      if (at >= 0 && at < len)
        sum[j] += h[static_cast<size_t>(at)];
    }
  }

  data.counts = sum;
  // The t0 of the first histogram is valid for the sum because the others were shifted onto it.
  data.t0Bin = CutToInt(t0[0]);
  return false;
}

// Adds one set per chosen histogram of a file and returns 0, or XELOFT_EXIT_DATA after an error.
// All checks come before the first AddData, so a failing file adds nothing. It may fill
// param.histoNumbers, which makes the order of the files matter.
int xeloFT_addDataFileSets(xeloFT_startup_param& param, unsigned int fileIdx, PRunDataHandler& dataHandler,
                           PPrepFourier& prep, xeloFT_assembly& state)
{
  const std::string& fileName = param.dataFileList[fileIdx];
  if (!ReadInput(dataHandler, "couldn't read data-file '" + fileName + "'.",
                 "couldn't obtain the raw run data set for " + fileName))
    return XELOFT_EXIT_DATA;
  PRawRunData* raw = dataHandler.GetRunData(0u);

  const size_t noOfHistos = raw->GetNoOfHistos();
  auto tooLarge = [&](int h) {
    Error("found histo no " + std::to_string(h) + " > # of histo in the file (" + fileName +
          " // # histo: " + std::to_string(noOfHistos) + ").");
    return XELOFT_EXIT_DATA;
  };
  // a "--histo" range is bounded by what the first file holds before it is
  // expanded; the list then serves every later file
  if (!param.histoRanges.empty()) {
    int h = 0;
    // The count is capped at INT_MAX because the callee takes an int. After a failed expansion a
    // nonzero h is reported as the number that is too large; with 0 only the exit code is
    // returned.
    if (!xeloFT_expandHistos(param, static_cast<int>(std::min<size_t>(noOfHistos, INT_MAX)), h))
      return h != 0 ? tooLarge(h) : XELOFT_EXIT_DATA;
  }
  if (param.histoNumbers.empty()) {
    // All histograms of the file; the list then serves every later file.
    for (size_t i = 0; i < noOfHistos; ++i) {
      const PRawRunDataSet* set = raw->GetDataSet(static_cast<unsigned int>(i), false);
      // Uses the number stored with the histogram, which need not be its position plus one; the
      // position serves only where there is no data set.
      param.histoNumbers.push_back(set != nullptr ? set->GetHistoNo() : static_cast<int>(i + 1));
    }
  }
  for (int h : param.histoNumbers) {
    if (h > static_cast<int>(noOfHistos))
      return tooLarge(h);
    // A number within the count can still be absent from the file. This check is what allows the
    // data pointer to be dereferenced in the loop that adds the sets.
    if (raw->GetDataBin(h) == nullptr) {
      Error("found histo no " + std::to_string(h) + ", which is not present in the file (" + fileName + ").");
      return XELOFT_EXIT_DATA;
    }
  }

  FollowName(state, *raw->GetFileName());
  std::string meta;
  xeloFT_getMetaInfo(fileName, raw, meta);

  // The same object is refilled for each histogram and copied by AddData. All fields are set anew
  // in the loop except setTag, which FollowName has set for the whole file.
  xeloFT_data& data = state.data;
  for (size_t k = 0; k < param.histoNumbers.size(); ++k) {
    const int h = param.histoNumbers[k];
    char label[32];
    std::snprintf(label, sizeof(label), "h%d:", h);
    data.infoText = label + meta;
    // Converts nanoseconds to the microseconds that binWidth is kept in: 0.2 becomes 0.0002.
    data.binWidth = raw->GetTimeResolution() / 1000.0;
    data.timeWindow[0] = param.timeWindow[0];
    data.timeWindow[1] = param.timeWindow[1];
    data.counts = *raw->GetDataBin(h);
    // A single t0 serves all histograms; otherwise entries go by position. Two entries for three
    // histograms leave the third at -1, which leads to an estimate, as does an entry of -1 itself.
    if (param.t0Bins.size() == 1)
      data.t0Bin = param.t0Bins[0];
    else if (k < param.t0Bins.size())
      data.t0Bin = param.t0Bins[k];
    else
      data.t0Bin = -1;
    // Has to follow the assignments of infoText and counts, which the estimate reads.
    if (data.t0Bin == -1)
      xeloFT_estimateT0(data);
    prep.AddData(data);
  }
  return 0;
}

// Adds one set per run of the first PLOT block and fills settings of param that are still open
// from the description. A run that fails ends the function with XELOFT_EXIT_DATA, while sets of
// earlier runs stay in prep.
int xeloFT_addYflSets(xeloFT_startup_param& param, PYflHandler& yflHandler, PRunDataHandler& dataHandler,
                      PPrepFourier& prep, xeloFT_assembly& state)
{
  const std::string& yflName = yflHandler.GetFileName();
  if (!ReadInput(dataHandler, "couldn't read data from yfl-file '" + yflName + "'.",
                 "couldn't obtain the raw run data set from yfl-file " + yflName))
    return XELOFT_EXIT_DATA;

  if (param.plotTitle.empty())
    param.plotTitle = *yflHandler.GetYflTitle();

  PYflPlotList* plots = yflHandler.GetYflPlotList();
  PYflRunList* runs = yflHandler.GetYflRunList();
  PYflGlobalBlock* global = yflHandler.GetYflGlobal();
  const PYflFourierStructure* fourier = yflHandler.GetYflFourierList();
  if (plots == nullptr || plots->empty()) {
    Error("couldn't obtain PLOT block from yfl-handler.");
    return XELOFT_EXIT_DATA;
  }

  if (fourier != nullptr && fourier->fFourierBlockPresent) {
    static const char* const kUnits[] = {"Gauss", "Tesla", "MHz", "Mc/s"};
    static const char* const kApod[] = {"weak", "medium", "strong"};
    state.unitsTag = fourier->fUnits;
    if (param.unitsName == "??" && fourier->fUnits >= 1 && fourier->fUnits <= 4)
      param.unitsName = kUnits[fourier->fUnits - 1];
    if (param.fourierPowerN == -1 && fourier->fFourierPower > 1)
      param.fourierPowerN = fourier->fFourierPower;
    // Unlike the settings around it, the apodization is taken from the block whatever param held.
    // Tags 2, 3 and 4 mean weak, medium and strong; other values give "none".
    param.apodizationName =
        fourier->fApodization >= 2 && fourier->fApodization <= 4 ? kApod[fourier->fApodization - 2] : "none";
    // The range of the block is used only when both ends are unset, so a window given in part is
    // not mixed with it.
    if (param.fourierWindow[0] == -1.0 && param.fourierWindow[1] == -1.0) {
      param.fourierWindow[0] = fourier->fPlotRange[0];
      param.fourierWindow[1] = fourier->fPlotRange[1];
    }
    if (param.fourierOption == "??")
      state.plotTag = fourier->fPlotTag;
  }

  const PYflPlotStructure& plot = plots->front();
  xeloFT_data& data = state.data;
  for (int r : plot.fRuns) {
    // PLOT run numbers count from 1, so run r is element r - 1 of the list; the cast to size_t is
    // made only after r < 1 is ruled out.
    if (r < 1 || static_cast<size_t>(r) > runs->size()) {
      Error("PLOT run number " + std::to_string(r) + " names no RUN block in " + yflName + " (" +
            std::to_string(runs->size()) + " RUN blocks).");
      return XELOFT_EXIT_DATA;
    }
    PYflRunBlock& runInfo = (*runs)[static_cast<size_t>(r - 1)];
    const std::string* runNamePtr = runInfo.GetRunName(0);
    const std::string runName = runNamePtr != nullptr ? *runNamePtr : std::string();
    FollowName(state, runName);

    PRawRunData* raw = dataHandler.GetRunData(runName);
    // Both conditions make xeloFT_groupHistos fail too. It is called here just for its message,
    // before the label below needs the run data and the first forward histogram.
    if (raw == nullptr || runInfo.GetForwardHistoNoSize() == 0) {
      xeloFT_groupHistos(&dataHandler, global, runInfo, data); // reports the failure
      return XELOFT_EXIT_DATA;
    }

    std::string meta;
    xeloFT_getMetaInfo(runName, raw, meta);
    // Lists all members of the group: histograms 1, 3 and 5 give "h1/3/5", followed by a colon
    // that xeloFT_dataSetName cuts at.
    std::string label = "h" + std::to_string(runInfo.GetForwardHistoNo(0));
    for (size_t i = 1; i < runInfo.GetForwardHistoNoSize(); ++i)
      label += "/" + std::to_string(runInfo.GetForwardHistoNo(static_cast<unsigned int>(i)));
    data.infoText = label + ":" + meta;
    data.binWidth = raw->GetTimeResolution() / 1000.0;

    // The window in param wins if both ends are set, then the first range of the PLOT block, then
    // none. The last branch must write -1 explicitly, because data still holds the window of the
    // previous run.
    if (param.timeWindow[0] != -1.0 && param.timeWindow[1] != -1.0) {
      data.timeWindow[0] = param.timeWindow[0];
      data.timeWindow[1] = param.timeWindow[1];
    } else if (!plot.fTmin.empty() && !plot.fTmax.empty()) {
      data.timeWindow[0] = plot.fTmin[0];
      data.timeWindow[1] = plot.fTmax[0];
    } else {
      data.timeWindow[0] = -1.0;
      data.timeWindow[1] = -1.0;
    }

    // True means failure here, and the message is already out.
    if (xeloFT_groupHistos(&dataHandler, global, runInfo, data))
      return XELOFT_EXIT_DATA;
    prep.AddData(data);

    // The RUN block overrides the GLOBAL block, and a factor above 1 in param overrides both:
    // GLOBAL 10 and RUN 25 give 25 while param holds 1. prep has one packing for all its sets, so
    // the value of the last run stays in force.
    int packing = global->GetPacking() != -1 ? global->GetPacking() : 1;
    if (runInfo.GetPacking() != -1)
      packing = runInfo.GetPacking();
    if (param.packingFactor > 1)
      packing = param.packingFactor;
    prep.SetPacking(packing);

    for (unsigned int b = 0; b < 2; ++b) {
      // Fills each open bound from the run and stores it in param, so the first run that gives a
      // bound fixes it for the runs after it.
      if (param.bkgBinRange[b] == -1 && runInfo.GetBkgRange(b) != -1)
        param.bkgBinRange[b] = runInfo.GetBkgRange(b);
    }
    prep.SetBkgRange(param.bkgBinRange);
  }
  return 0;
}
