/*
 * Runs the t0 setter from its arguments to the rewritten fit description. XeloT0Main locks and
 * reads the description, loads the data and then sets t0s either from the prompt peaks or through
 * canvases supplied by the caller. Both ways change only the handler in memory; XeloT0WriteBack
 * alone puts the result on disk, so each return before it leaves the changes unsaved. The
 * interactive way walks the steps of XeloT0Plan, while the prompt peak way goes through the
 * histogram groups directly.
 */
#include "PXeloT0Run.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include "PFileUtil.h"
#include "PRunDataHandler.h"
#include "PStartupHandler.h"
#include "PUserFcnRegistry.h"
#include "PXeloT0Args.h"
#include "PXeloT0Model.h"
#include "PXeloVersion.h"
#include "PYflHandler.h"

#ifndef XELO_BUILD_TYPE
#define XELO_BUILD_TYPE "unknown"
#endif

namespace
{

// The raw data of a RUN block's run and added runs, in RUN/ADDRUN order.
std::vector<PRawRunData*> RawData(const PYflRunBlock& run, PRunDataHandler& data)
{
  std::vector<PRawRunData*> raw;
  for (unsigned int r = 0; r < run.GetRunNameSize(); ++r) {
    const std::string* name = run.GetRunName(r);
    // A run without a name still gets an entry, a null one, so that index k stays the k-th added
    // run. PromptPeakChannel and XeloT0Histogram both test for null.
    raw.push_back(name != nullptr ? data.GetRunData(*name) : nullptr);
  }
  return raw;
}

// The channel of the highest count of a histogram; -1 (after a warning)
// when the run lacks it or it has no counts.
int PromptPeakChannel(PRawRunData* raw, int histoNo, const std::string& runName, std::ostream& warn)
{
  if (raw == nullptr || !raw->IsPresent(histoNo)) {
    warn << "\n>> xelot0 **WARNING** histogram number " << histoNo << " is not present in the data file of run "
         << runName << ", its t0 is left as it is." << std::endl;
    return -1;
  }
  const int bin = xelot0_getMaxBin(raw->GetDataBin(histoNo));
  if (bin < 0)
    warn << "\n>> xelot0 **WARNING** histogram number " << histoNo << " of run " << runName
         << " holds no counts, its t0 is left as it is." << std::endl;
  return bin;
}

void PrintVersion()
{
  std::cout << "\n"
            << PXeloVersionString("xelot0") << " (" << XELO_BUILD_TYPE << "), ROOT-file library version: rootio 1\n\n";
}

void PrintDynamicPath()
{
  std::string paths;
  for (const auto& d : PUserFcnRegistry::GetLibrarySearchPath())
    paths += (paths.empty() ? "" : ":") + d;
  std::cout << "\nxelot0: internal dynamic search paths for shared libraries/root dictionaries:\n  '" << paths
            << "'\n\n";
}

} // namespace

PXeloT0ItemResult XeloT0Interactive(PYflHandler& yfl, PRunDataHandler& data, int timeout, const PXeloT0Item& item)
{
  // One record serves all canvases and is deliberately declared outside the loops: steps without a
  // reset build on what earlier steps left in it.
  PXeloT0Data record;
  PYflRunList& runs = *yfl.GetYflRunList();
  for (unsigned int j = 0; j < runs.size(); ++j) {
    // This is a reference and not a copy, so that XeloT0FillRecord sees the t0s that earlier
    // canvases have stored in the handler by the time a range step comes.
    const PYflRunBlock& run = runs[j];
    const std::vector<PRawRunData*> raw = RawData(run, data);
    for (const PXeloT0Step& step : XeloT0Plan(run, XeloT0FitType(run, *yfl.GetYflGlobal()))) {
      XeloT0FillRecord(step, j, run, raw, record);
      const PXeloT0ItemResult result = item(yfl, record, step.itemIdx, timeout);
      // Anything but kNext ends the walk over all RUN blocks at once, and the caller then skips
      // the write-back.
      if (result != PXeloT0ItemResult::kNext)
        return result;
    }
  }
  return PXeloT0ItemResult::kNext;
}

bool XeloT0PromptPeak(PYflHandler& yfl, PRunDataHandler& data, bool offsetGiven, int offset, std::ostream& warn)
{
  bool ok = true;
  for (PYflRunBlock& run : *yfl.GetYflRunList()) {
    const int type = XeloT0FitType(run, *yfl.GetYflGlobal());
    bool asymmetry;
    // The two RRF types match neither branch and are skipped here, although XeloT0Plan does give
    // them canvases.
    if (type == PXELO_FITTYPE_SINGLE_HISTO || type == PXELO_FITTYPE_MU_MINUS)
      asymmetry = false;
    else if (type == PXELO_FITTYPE_ASYM || type == PXELO_FITTYPE_BNMR)
      asymmetry = true;
    else
      continue;
    const std::vector<PRawRunData*> raw = RawData(run, data);
    auto name = [&run](unsigned int r) {
      const std::string* n = run.GetRunName(r);
      return n != nullptr ? *n : std::string();
    };
    // d: 0 forward, 1 backward
    auto pass = [&](const PIntVector& group, int d) {
      for (unsigned int k = 0; k < group.size(); ++k) {
        // Asymmetry entries alternate between the detectors: the second backward histogram (k = 1,
        // d = 1) goes to entry 3. Otherwise the position in the group is the entry.
        const int t0Idx = asymmetry ? static_cast<int>(2 * k) + d : static_cast<int>(k);
        const int t0 = PromptPeakChannel(raw[0], group[k], name(0), warn);
        // Without a peak the old t0 and data range stay, but the added runs below are still
        // searched, each on its own.
        if (t0 >= 0) {
          run.SetT0Bin(t0, t0Idx);
          // The data range belongs to the detector and not to each histogram, so only the group's
          // first member sets it.
          if (k == 0 && offsetGiven) {
            // the data range lies in the histogram: first good bin 1 or
            // more and before the last one, which is the data file's last
            // good bin where the file gives one (a histogram may be padded
            // behind its data), else the number of channels
            const long first = static_cast<long>(t0) + offset;
            const long channels = static_cast<long>(raw[0]->GetDataBin(group[k])->size());
            const long lastGood = raw[0]->GetDataSet(static_cast<unsigned int>(group[k]))->GetLastGoodBin();
            const bool given = lastGood > 0 && lastGood < channels;
            const long last = given ? lastGood : channels;
            if (first < 1 || first >= channels) {
              warn << "\n>> xelot0 **ERROR** the first good bin t0 + offset = " << t0 << " + " << offset << " = "
                   << first << " of histogram " << group[k] << " of run " << name(0)
                   << " lies outside the histogram (bins 1 to " << channels - 1 << "); nothing is written."
                   << std::endl;
              ok = false;
              continue;
            }
            // This can only be true with a last good bin from the data file; without one, last
            // equals channels and the test above has already caught the case.
            if (first >= last) {
              warn << "\n>> xelot0 **ERROR** the first good bin t0 + offset = " << t0 << " + " << offset << " = "
                   << first << " of histogram " << group[k] << " of run " << name(0)
                   << " lies behind the last good bin " << last << " of its data file; nothing is written."
                   << std::endl;
              // The t0 set above stays in the handler, but false makes XeloT0Main return before
              // writing. The loop goes on so that one call reports the problems of all RUN blocks.
              ok = false;
              continue;
            }
            // A t0 of 100 with offset 10, 2000 channels and a last good bin of 1900 gives the
            // range 110 to 1900, in entries 0 and 1 for forward or 2 and 3 for backward.
            run.SetDataRange(static_cast<int>(first), 2 * d);
            run.SetDataRange(static_cast<int>(last), 2 * d + 1);
          }
        }
        // The peak is searched in each added run separately, as its t0 may differ from the run's.
        // Index r - 1 is used because raw counts the run itself at 0 while the addt0 lists start
        // with the first added run.
        for (unsigned int r = 1; r < raw.size(); ++r) {
          const int addT0 = PromptPeakChannel(raw[r], group[k], name(r), warn);
          if (addT0 >= 0)
            run.SetAddT0Bin(addT0, r - 1, static_cast<unsigned int>(t0Idx));
        }
      }
    };
    // pass reads raw[0] unchecked, so a block without runs has to be left here.
    if (raw.empty())
      continue;
    pass(XeloT0Histograms(run, PXELOT0_FORWARD), 0);
    if (asymmetry)
      pass(XeloT0Histograms(run, PXELOT0_BACKWARD), 1);
  }
  return ok;
}

int XeloT0WriteBack(PYflHandler& yfl)
{
  const std::string& path = yfl.GetFileName();
  std::string error;
  // a copy that would be the fit description itself: nothing is written
  if (PYflBackupName(path, error).empty()) {
    std::cout << "\n>> xelot0 **ERROR** couldn't generate ybak-file name\n" << std::endl;
    return pxelo::kExitNoBackupName;
  }
  const int status = yfl.WriteYflLogFile(false);
  if (status == PYFL_NO_BACKUP_NAME) {
    std::cout << "\n>> xelot0 **ERROR** couldn't generate ybak-file name\n" << std::endl;
    return pxelo::kExitNoBackupName;
  }
  if (status != 0) {
    std::cout << "\n>> xelot0 **ERROR** couldn't write ybak-file\n" << std::endl;
    return pxelo::kExitBackupWrite;
  }
  // The new text is written under the backup name first and takes the place of the description
  // only here, so a failed write returns before the swap.
  if (!PYflSwapWithBackup(path, error)) {
    std::cout << "\n>> xelot0 **ERROR** couldn't swap yfl- and ybak-file: " << error << "\n" << std::endl;
    return pxelo::kExitSwap;
  }
  return pxelo::kExitOk;
}

int XeloT0Main(const std::vector<std::string>& args, const std::function<PXeloT0Item()>& makeItem)
{
  const PXeloT0Command cmd = ParseXeloT0Args(args);
  switch (cmd.action) {
  case PXeloT0Action::kVersion:
    PrintVersion();
    return pxelo::kExitOk;
  case PXeloT0Action::kShowDynamicPath:
    PrintDynamicPath();
    return pxelo::kExitOk;
  case PXeloT0Action::kUsage:
    for (const auto& m : cmd.messages)
      std::cout << "\n" << m << "\n";
    xelot0_syntax();
    return cmd.exitCode;
  case PXeloT0Action::kRun:
    break;
  }
  const PXeloT0Options& opt = cmd.options;

  // the startup file: the data paths
  auto startup = std::make_unique<PStartupHandler>();
  if (startup->StartupFileFound()) {
    xml::SaxParser parser;
    parser.ConnectToHandler(startup.get());
    if (parseXmlFile(&parser, startup->GetStartupFilePath()) != 0) {
      std::cerr << "\n>> xelot0 **WARNING** Reading/parsing xelofit_startup.xml failed." << std::endl;
      // Dropping the handler is the signal for the code below: the data handler is then made
      // without a path list, and no startup file is registered as input. The program itself goes
      // on.
      startup.reset();
    }
  } else {
    std::cerr << "\n>> xelot0 **WARNING** couldn't find " << startup->GetStartupFilePath() << std::endl;
    startup.reset();
  }

  // one program at a time reads and rewrites the fit description: the lock
  // is held until the write-back is done (the end of the program)
  pxelo::PFileLock lock;
  // The lock is taken before reading, so that no other program that honours it can change the
  // description between reading and swapping. Only kBusy stops the program; any other result lets
  // it go on.
  if (lock.Acquire(opt.yflPath) == pxelo::PFileLock::EResult::kBusy) {
    std::cout << "\n>> xelot0 **ERROR** " << opt.yflPath
              << " is locked by another program that fits or rewrites it; nothing is done.\n"
              << std::endl;
    return pxelo::kExitLocked;
  }

  // the fit description
  auto yfl = std::make_unique<PYflHandler>(opt.yflPath.c_str(), nullptr, false);
  const int status = pxelo::ReadFitDescription(*yfl,
                                               {"\n**SYNTAX ERROR** in file " + opt.yflPath + ", full stop here.\n\n",
                                                "\n>> xelot0 **ERROR** couldn't find '" + opt.yflPath + "'\n\n",
                                                "\n**UNKNOWN ERROR** when trying to read the yfl-file\n\n"},
                                               std::cout);
  if (status != pxelo::kExitOk)
    return status;
  yfl->CopyYflStatisticBlock();

  // x/y data have no t0; nothing is read and nothing written
  for (const PYflRunBlock& run : *yfl->GetYflRunList()) {
    // All blocks are tested before any data are read, so a single one of this type refuses the
    // whole description.
    if (XeloT0FitType(run, *yfl->GetYflGlobal()) == PXELO_FITTYPE_NON_MUSR) {
      std::cout << "\n>> xelot0 **ERROR** t0 setting for NonXelo fit type doesn't make any sense, will quit ..."
                << std::endl;
      return pxelo::kExitRunRefused;
    }
  }

  auto data = startup ? std::make_unique<PRunDataHandler>(yfl.get(), startup->GetDataPathList())
                      : std::make_unique<PRunDataHandler>(yfl.get());
  data->ReadData();
  if (!data->IsAllDataAvailable()) {
    std::cout << "\n>> xelot0 **ERROR** Couldn't read all data files, will quit ..." << std::endl;
    return pxelo::kExitDataMissing;
  }
  // the write-back replaces no file read but the fit description itself
  const pxelo::InputScope inputs;
  pxelo::RegisterInput(opt.yflPath);
  if (startup)
    pxelo::RegisterInput(startup->GetStartupFilePath());
  for (const auto& in : data->GetReadFilePaths())
    pxelo::RegisterInput(in);

  if (opt.promptPeak) {
    if (!XeloT0PromptPeak(*yfl, *data, opt.offsetGiven, opt.firstGoodBinOffset, std::cerr))
      return pxelo::kExitOutsideHistogram;
  } else {
    // The factory is called only at this point, so version, usage and prompt peak runs never ask
    // for a display. An empty callable means that no canvas can be shown.
    const PXeloT0Item item = makeItem ? makeItem() : PXeloT0Item();
    if (!item)
      return pxelo::kExitCanvas;
    const PXeloT0ItemResult result = XeloT0Interactive(*yfl, *data, opt.timeout, item);
    if (result == PXeloT0ItemResult::kQuit)
      return pxelo::kExitOk; // the user's choice: nothing is written
    if (result == PXeloT0ItemResult::kInvalid)
      return pxelo::kExitCanvas;
  }
  return XeloT0WriteBack(*yfl);
}
