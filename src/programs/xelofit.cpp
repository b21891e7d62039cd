// xelofit: fits one fit description (".yfl"): reads its data, runs the
// COMMANDS block through the fitter, writes the results into the ".ybak"
// copy and swaps the two files, so that the fit description holds the
// results and the ".ybak" copy the text as it was before the fit.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "PFitter.h"
#include "PRunBase.h"
#include "PRunDataHandler.h"
#include "PRunListCollection.h"
#include "PStartupHandler.h"
#include "PUserFcnRegistry.h"
#include "PXeloVersion.h"
#include "PYflHandler.h"
#include "StrUtil.h"
#include "rootio/TFile.h"
#include "rootio/TH1.h"

namespace fs = std::filesystem;

namespace
{

// Exit codes of failures after a successful read (the reader's own codes
// -3, -5, ... are passed on).
constexpr int kExitUsage = -2;
// POSIX hands only the low eight bits of an exit code to the parent process, so a shell sees -6 as
// 250 and -12 as 244.
constexpr int kExitNoBackupName = -6;
constexpr int kExitBackupWrite = -7;
constexpr int kExitDataMissing = -9;
constexpr int kExitRunRefused = -10;
constexpr int kExitCommands = -11;
constexpr int kExitSwap = -12;

// Seconds until the watchdog strikes. The option scan may change it, but only before the watchdog
// thread starts, so the two threads need no lock for it.
int gTimeout = 3600;

// The timeout shown is the current value: after a valid "--timeout 60" followed by an unknown
// option, the text names 60 instead of 3600.
void Usage()
{
  std::cout << "\n";
  std::cout << "usage: xelofit [<yfl-file> [-k, --keep-mn2-ouput] [-c, --chisq-only] [-t, --title-from-data-file]\n";
  std::cout << "                            [-e, --estimateN0] [-p, --per-run-block-chisq]\n";
  std::cout << "                            [--dump <type>] [--timeout <timeout_tag>] |\n";
  std::cout << "                            -n, --no-of-cores-avail | -u, --use-no-of-threads <number> |\n";
  std::cout << "                            --nexus-support | --show-dynamic-path | --version | --help\n";
  std::cout << "       <yfl-file>: yfl input file\n";
  std::cout << "       'xelofit <yfl-file>' will execute xelofit\n";
  std::cout << "       'xelofit' or 'xelofit --help' will show this help\n";
  std::cout << "       'xelofit --version' will print the xelofit version\n";
  std::cout << "       'xelofit --nexus-support' will print if NeXus support is available.\n";
  std::cout << "       'xelofit --show-dynamic-path' will print the internal dynamic library search paths.\n";
  std::cout << "       -k, --keep-mn2-output: will rename the files MINUIT2.OUTPUT and \n";
  std::cout << "              MINUIT2.root to <yfl-file>-mn2.output and <yfl-file>-mn2.root,\n";
  std::cout << "              respectively,\n";
  std::cout << "              e.g. <yfl-file> = 147.yfl -> 147-mn2.output, 147-mn2.root\n";
  std::cout << "       -c, --chisq-only: instead of fitting the data, chisq is just calculated\n";
  std::cout << "              once and the result is set to the stdout. This feature is useful\n";
  std::cout << "              to adjust initial parameters.\n";
  std::cout << "       -t, --title-from-data-file: will replace the <yfl-file> run title by the\n";
  std::cout << "              run title of the FIRST run of the <yfl-file> run block, if a run title\n";
  std::cout << "              is present in the data file.\n";
  std::cout << "       -e, --estimateN0: estimate N0 for single histogram fits.\n";
  std::cout << "       -p, --per-run-block-chisq: will write per run block chisq to the yfl-file.\n";
  std::cout << "       -n, --no-of-cores-avail: print out how many cores are available (only vaild for OpenMP)\n";
  std::cout << "       -u, --use-no-of-threads <number>:\n";
  std::cout << "              <number>: number of threads to be used (OpenMP). Needs to be <= max. number of "
               "cores.\n";
  std::cout << "              If OpenMP is enable, the maximal number of cores is used, if it is not limited by "
               "this option.\n";
  std::cout << "       --dump <type> is writing a data file with the fit data and the theory\n";
  std::cout << "              <type> can be 'ascii', 'root'\n";
  std::cout << "       --timeout <timeout_tag>: overwrites to predefined timeout of " << gTimeout << " (sec).\n";
  std::cout << "              <timeout_tag> <= 0 means timeout facility is not enabled. <timeout_tag> = nn\n";
  std::cout << "              will set the timeout to nn (sec).\n";
  std::cout << "\n";
  std::cout << "       At the end of a fit, xelofit writes the fit results into an <ybak-file> and\n";
  std::cout << "       swaps them, i.e. in the <yfl-file> you will find the fit results and in the\n";
  std::cout << "       <ybak-file> your initial guess values.\n";
  std::cout << "\n";
}

// The search goes on behind the inserted text, so a replacement that itself contains from is not
// replaced again. from must not be empty, since an empty text is found at each position and the
// loop would not end. Every occurrence in a path counts, those in folder names included.
std::string ReplaceAll(std::string str, const std::string& from, const std::string& to)
{
  size_t pos = 0;
  while ((pos = str.find(from, pos)) != std::string::npos) {
    str.replace(pos, from.size(), to);
    pos += to.size();
  }
  return str;
}

// Sleeps through the whole timeout in a thread of its own and then kills the process. SIGKILL
// cannot be caught, so no destructor runs and nothing more is written. If main returns earlier,
// the end of the process takes the sleeping thread with it.
void Watchdog(pid_t pid)
{
  std::this_thread::sleep_for(std::chrono::seconds(gTimeout));
  std::cerr << "\n>> **FATAL ERROR** xelofit_timeout for task pid=" << pid << " called! Will kill it!\n\n";
  std::cerr.flush();
  kill(pid, SIGKILL);
}

// Upper limit for "-u"; without OpenMP the answer is one core.
int CoresAvailable()
{
#ifdef _OPENMP
  return omp_get_num_procs();
#else
  return 1;
#endif
}

// The runs of the dumps: every list but beta-NMR, in the collection's
// order, by position.
template <class Fn> void ForEachDumpRun(PRunListCollection& c, Fn fn)
{
  // Counts across all the lists, so the numbers in the dump names are unique: two single
  // histograms and one asymmetry run get 0, 1 and 2. A null entry is skipped without using up a
  // number. Changing the order of the visits below renumbers the dumps.
  unsigned int k = 0;
  // get points to one of the collection's getters, so that one loop serves lists that differ only
  // in the method to call.
  auto visit = [&](unsigned int count,
                   PRunData* (PRunListCollection::*get)(unsigned int, PRunListCollection::EDataSwitch)) {
    for (unsigned int j = 0; j < count; ++j) {
      PRunData* data = (c.*get)(j, PRunListCollection::kIndex);
      if (data != nullptr)
        fn(data, k++);
    }
  };
  visit(c.GetNoOfSingleHisto(), &PRunListCollection::GetSingleHisto);
  visit(c.GetNoOfSingleHistoRRF(), &PRunListCollection::GetSingleHistoRRF);
  visit(c.GetNoOfAsymmetry(), &PRunListCollection::GetAsymmetry);
  visit(c.GetNoOfAsymmetryRRF(), &PRunListCollection::GetAsymmetryRRF);
  visit(c.GetNoOfMuMinus(), &PRunListCollection::GetMuMinus);
  visit(c.GetNoOfNonXelo(), &PRunListCollection::GetNonXelo);
}

void DumpAscii(const std::string& path, PRunListCollection& c)
{
  const std::string base = ReplaceAll(path, ".yfl", ".dat");
  ForEachDumpRun(c, [&](PRunData* data, unsigned int k) {
    std::string name = base;
    // The number goes in front of the last dot: "147.dat" becomes "147_0.dat" for the first run
    // and "147_1.dat" for the second.
    const size_t dot = name.find_last_of('.');
    const std::string tag = "_" + std::to_string(k);
    if (dot == std::string::npos)
      name += tag;
    else
      name.insert(dot, tag);
    std::ofstream out(name);
    // A file that cannot be opened costs only this run's dump, as the return leaves the lambda and
    // the next run is still visited.
    if (!out.is_open()) {
      std::cout << "\nCouldn't open dump (" << name << ") file for writting, sorry ...\n";
      return;
    }
    const PDoubleVector& value = *data->GetValue();
    const PDoubleVector& error = *data->GetError();
    const PDoubleVector& theory = *data->GetTheory();
    out << "% number of data values = " << value.size() << "\n";
    out << "% time (us), value, error, theory\n";
    // Point i lies at start + i * step: with a start of 0.1 and a step of 0.2, point 3 is at 0.7.
    // The values decide the number of rows; where the errors or the theory are shorter, 0 is
    // written, so each row keeps its four columns.
    for (size_t i = 0; i < value.size(); ++i) {
      out << data->GetDataTimeStart() + static_cast<double>(i) * data->GetDataTimeStep() << ", " << value[i] << ", "
          << (i < error.size() ? error[i] : 0.0) << ", " << (i < theory.size() ? theory[i] : 0.0) << "\n";
    }
  });
}

// The dump canvas "c<k>" cannot be stored: each canvas becomes a directory
// of that name holding the two histograms it draws.
bool DumpRoot(const std::string& path, PRunListCollection& c)
{
  const std::string name = ReplaceAll(path, ".yfl", ".root");
  rootio::TFile file;
  if (auto st = file.Create(name, "", 101); !st) {
    std::cerr << "\n>> xelofit: **ERROR** couldn't create " << name << ": " << st.message() << "\n";
    return false;
  }
  bool ok = true;
  ForEachDumpRun(c, [&](PRunData* data, unsigned int k) {
    const PDoubleVector& value = *data->GetValue();
    const PDoubleVector& error = *data->GetError();
    const PDoubleVector& theory = *data->GetTheory();
    const int n = static_cast<int>(value.size());
    const double s = data->GetDataTimeStep();
    rootio::TH1F hdata("hdata", "run data", n, -s / 2.0, s * n);
    rootio::TH1F htheo("htheo", "run theory", n, -s / 2.0, s * n);
    for (int i = 0; i < n; ++i) {
      // Bins count from 1, as in ROOT where bin 0 takes the underflow, so value i belongs to bin i
      // + 1. Errors and theory may be shorter than the values; their bins are then left unset.
      hdata.SetBinContent(i + 1, value[static_cast<size_t>(i)]);
      if (static_cast<size_t>(i) < error.size())
        hdata.SetBinError(i + 1, error[static_cast<size_t>(i)]);
      if (static_cast<size_t>(i) < theory.size())
        htheo.SetBinContent(i + 1, theory[static_cast<size_t>(i)]);
    }
    hdata.fMarkerStyle = 20;
    htheo.fLineColor = 2;
    htheo.fLineWidth = 3;
    // The directory's title is the file name with its ending replaced: "147.root" gives "147_0"
    // for the first run, while the directory itself is called "c0".
    std::string title = ReplaceAll(name, ".root", "_" + std::to_string(k));
    rootio::TDirectory* dir = file.mkdir("c" + std::to_string(k), title);
    // A failure is only remembered here, so that the other runs are still written and the file is
    // still closed; the caller learns of it from the result.
    if (dir == nullptr || !dir->WriteObject(hdata, "hdata").ok() || !dir->WriteObject(htheo, "htheo").ok())
      ok = false;
  });
  // Closing can fail on its own, so its status is tested even when each object was accepted.
  if (auto st = file.Close(); !st) {
    std::cerr << "\n>> xelofit: **ERROR** couldn't write " << name << ": " << st.message() << "\n";
    return false;
  }
  return ok;
}

// Copies src to dst through a temporary file beside dst that is renamed
// over it: dst is always either the old or the new complete file.
bool AtomicCopy(const fs::path& src, const fs::path& dst)
{
  // The temporary file lies in the folder of dst because a rename works only within one file
  // system. The process id keeps runs working in the same folder apart: for "147-mn2.output" and
  // process 42 the name is ".__xelofit_42_147-mn2.output".
  const fs::path tmp = dst.parent_path() / (".__xelofit_" + std::to_string(::getpid()) + "_" + dst.filename().string());
  std::error_code ec;
  fs::copy_file(src, tmp, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    // A copy that broke off may have left a partial file, which is removed; dst has not been
    // touched at this point.
    fs::remove(tmp, ec);
    return false;
  }
  fs::rename(tmp, dst, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

// The swap of the fit description P and its ".ybak" copy B, done with
// renames inside P's directory: at every moment P is complete, either as it
// was before the fit or with the results.
bool Swap(const std::string& path)
{
  // For "147.yfl" and process 42, the text before the fit is first copied to "./__temp_42.yfl",
  // then "147.ybak" is renamed over "147.yfl", and last the temporary file is renamed to
  // "147.ybak". The path has to contain ".yfl", or both names would be the same file.
  const fs::path p(path);
  const fs::path b(ReplaceAll(path, ".yfl", ".ybak"));
  const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
  const fs::path tmp = dir / ("__temp_" + std::to_string(::getpid()) + ".yfl");
  std::error_code ec;
  fs::copy_file(p, tmp, fs::copy_options::overwrite_existing, ec); // the text before the fit
  if (ec) {
    // The message comes before the clean-up, because remove stores its own result in ec and would
    // overwrite the reason of the failure.
    std::cerr << "\n>> xelofit **ERROR** couldn't copy " << p << ": " << ec.message() << "\n";
    fs::remove(tmp, ec);
    return false;
  }
  // The rename replaces the old file in one step, which a copy would not do: a copy that broke off
  // here would leave half a fit description.
  fs::rename(b, p, ec); // the results become the fit description
  if (ec) {
    std::cerr << "\n>> xelofit **ERROR** couldn't move " << b << " to " << p << ": " << ec.message() << "\n";
    fs::remove(tmp, ec);
    return false;
  }
  fs::rename(tmp, b, ec); // the text before the fit becomes the copy
  // The results are already in place when this fails, and the temporary file is then the one
  // remaining copy of the text before the fit. That is why it is not removed here, unlike in the
  // two branches above.
  if (ec) {
    std::cerr << "\n>> xelofit **ERROR** couldn't move " << tmp << " to " << b << ": " << ec.message() << "\n";
    return false;
  }
  return true;
}

} // namespace

// Goes through fixed stages: options, startup file, fit description, data, run list, fit,
// write-back, dump, Minuit files and swap. Errors in the options or the fit description return at
// once. Later ones are kept in exitCode, which decides whether the fit and the write-back still
// take place.
int main(int argc, char* argv[])
{
  // Comes ahead of the option scan, in which "-u" can still set a number of threads.
  PRunBase::UseDynamicThreads();
  if (argc == 1) {
    Usage();
    return kExitUsage;
  }
  // These words are answered only when they stand alone; next to other arguments the scan below
  // does not know them and ends with the usage text.
  if (argc == 2) {
    const std::string a = argv[1];
    if (a == "--version") {
      std::cout << "\n" << PXeloVersionString("xelofit") << ", ROOT-file library version: rootio 1\n\n";
      return 0;
    }
    if (a == "--nexus-support") {
      std::cout << "\nxelofit: NeXus support NOT enabled.\n\n";
      return 0;
    }
    if (a == "--show-dynamic-path") {
      std::string paths;
      for (const auto& d : PUserFcnRegistry::GetLibrarySearchPath())
        paths += (paths.empty() ? "" : ":") + d;
      std::cout << "\nxelofit: internal dynamic search paths for shared libraries/root dictionaries:\n  '" << paths
                << "'\n\n";
      return 0;
    }
    if (a == "--help") {
      Usage();
      return kExitUsage;
    }
  }

  std::string path;
  bool keep = false, chisqOnly = false, titleFromData = false, watchdog = true;
  std::string dumpType;
  PStartupOptions options;
  bool scanError = false;
  // An argument containing ".yfl" is taken as the fit description before any option word is
  // compared, and the last such argument counts. Options with a value move i past it, so the value
  // is not scanned as an option itself. The first error ends the loop.
  for (int i = 1; i < argc && !scanError; ++i) {
    const std::string a = argv[i];
    if (a.find(".yfl") != std::string::npos) {
      path = a.substr(0, 1023);
    } else if (a == "-k" || a == "--keep-mn2-output") {
      keep = true;
    } else if (a == "-c" || a == "--chisq-only") {
      chisqOnly = true;
    } else if (a == "-t" || a == "--title-from-data-file") {
      titleFromData = true;
    } else if (a == "--dump") {
      if (i + 1 >= argc) {
        std::cerr << "\n>> xelofit: **ERROR** found option --dump without <type>\n";
        scanError = true;
      } else {
        dumpType = argv[++i];
      }
    } else if (a == "-e" || a == "--estimateN0") {
      options.estimateN0 = true;
    } else if (a == "-p" || a == "--per-run-block-chisq") {
      options.perRunBlockChisq = true;
    } else if (a == "-n" || a == "--no-of-cores-avail") {
#ifdef _OPENMP
      std::cout << "\n>> xelofit: number of available cores: " << CoresAvailable() << "\n\n";
#else
      std::cout << "\n>> xelofit: this option is only vaild if OpenMP is present. This seems not to be the case "
                   "here. Sorry!\n\n";
#endif
      // The question is answered on the spot: no fit runs, even with a fit description on the same
      // command line.
      return 0;
    } else if (a == "-u" || a == "--use-no-of-threads") {
      if (i + 1 >= argc) {
        std::cerr << "\n>> xelofit: **ERROR** found option --use-no-of-threads without <number>\n";
        scanError = true;
        // Leads to the loop condition, where scanError ends the scan.
        continue;
      }
      const std::string v = argv[++i];
      if (!strutil::IsFloat(v)) {
        std::cerr << "\n>> xelofit: **ERROR** found option --use-no-of-threads where <number> it not a number: '" << v
                  << "'\n";
        scanError = true;
        continue;
      }
      const int n = strutil::Atoi(v);
      if (n <= 0) {
        std::cerr << "\n>> xelofit: **ERROR** found option --use-no-of-threads with <number> <= 0\n"
                  << "                      This doesn't make any sense.\n";
        scanError = true;
        continue;
      }
#ifdef _OPENMP
      if (n > CoresAvailable())
        std::cerr << "\n>> xelofit: **WARNING** found option --use-no-of-threads with <number> > max available "
                     "cores ("
                  << CoresAvailable() << ").\n            Will use the max. number of cores.\n";
      // A request above the number of cores is cut down to it: 16 threads on 8 cores become 8.
      PRunBase::SetNoOfThreads(n > CoresAvailable() ? CoresAvailable() : n);
#else
      if (n > 1)
        std::cerr << "\n>> xelofit: **WARNING** option --use-no-of-threads can only be used if OpenMP is "
                     "available.\n            Here it is not the case, and hence this option will be ignored.\n";
#endif
    } else if (a == "--timeout") {
      if (i + 1 >= argc) {
        std::cerr << "\n>> xelofit: **ERROR** found option --timeout without <timeout_tag>\n";
        scanError = true;
        continue;
      }
      const std::string v = argv[++i];
      if (!strutil::IsFloat(v)) {
        std::cerr << "\n>> xelofit: **ERROR** found option --timeout with unsupported <timeout_tag> = " << v << "\n";
        scanError = true;
        continue;
      }
      gTimeout = strutil::Atoi(v);
      // Zero and negative values switch the watchdog off. Its thread must not start with them,
      // since it would not sleep at all and would kill the process at once.
      if (gTimeout <= 0) {
        watchdog = false;
        std::cout << "\n>> xelofit: timeout disabled.\n";
      }
    } else {
      scanError = true;
    }
  }
  if (scanError || path.empty()) {
    if (path.empty())
      std::cout << "\n>> xelofit **ERROR** no yfl-file present!\n";
    Usage();
    return kExitUsage;
  }
  if (!dumpType.empty()) {
    // Lower case lets "ROOT" pass as well. The test looks for the word anywhere in the type, and
    // the later choice asks for "ascii" first, so a type holding both words gives the text dump.
    dumpType = strutil::ToLower(dumpType);
    if (dumpType.find("ascii") == std::string::npos && dumpType.find("root") == std::string::npos) {
      std::cerr << "\n>> xelofit: **ERROR** found option --dump with unsupported <type> = " << dumpType << "\n";
      Usage();
      return kExitUsage;
    }
  }

  // Startup file: data search paths; without it the "-e" and "-p" options
  // are not handed on.
  auto startup = std::make_unique<PStartupHandler>();
  bool startupFailed = false;
  if (startup->StartupFileFound()) {
    xml::SaxParser parser;
    // The handler must be connected before the file is parsed, as the path list is taken from it
    // afterwards.
    parser.ConnectToHandler(startup.get());
    if (parseXmlFile(&parser, startup->GetStartupFilePath()) != 0) {
      std::cerr << "\n>> xelofit **WARNING** Reading/parsing xelofit_startup.xml failed.\n";
      startupFailed = true;
    }
  } else {
    std::cerr << "\n>> xelofit **WARNING** couldn't find " << startup->GetStartupFilePath() << "\n";
    startupFailed = true;
  }
  // Stays empty when the startup file is missing or unreadable; that costs a warning, and the run
  // goes on.
  PStringVector dataPaths;
  if (startupFailed) {
    startup.reset();
  } else {
    dataPaths = startup->GetDataPathList();
  }
  // The options are handed over by address; they are declared earlier than yfl and so outlive it.
  PYflHandler yfl(path.c_str(), startupFailed ? nullptr : &options, false);
  const int status = yfl.ReadYflFile();
  if (status == PYFL_SYNTAX_ERROR) {
    std::cout << "\n>> xelofit **SYNTAX ERROR** in file " << path << ", full stop here.\n\n";
    return status;
  }
  if (status == PYFL_FILE_NOT_FOUND) {
    std::cout << "\n>> xelofit **ERROR** couldn't find " << path << "\n\n";
    return status;
  }
  if (status != PYFL_SUCCESS) {
    std::cout << "\n>> xelofit **UNKOWN ERROR** when trying to read the yfl-file\n\n";
    return status;
  }

  // From here on a failure no longer returns but sets exitCode, and main runs through to its last
  // line.
  int exitCode = 0;
  // Refers to yfl by address, as the run list below refers to both. The order of the declarations
  // destroys the run list first, then data, then yfl, and has to stay that way.
  PRunDataHandler data(&yfl, dataPaths);
  data.ReadData();
  std::unique_ptr<PRunListCollection> runList;
  if (!data.IsAllDataAvailable()) {
    std::cout << "\n>> xelofit **ERROR** Couldn't read all data files, will quit ...\n";
    exitCode = kExitDataMissing;
  } else {
    // Only the first name of the first run is asked. Without a name, without data for it or with
    // an empty title, the title from the fit description remains.
    if (titleFromData && yfl.GetNoOfRuns() > 0) {
      const std::string* runName = (*yfl.GetYflRunList())[0].GetRunName(0);
      PRawRunData* raw = runName != nullptr ? data.GetRunData(*runName) : nullptr;
      if (raw != nullptr && !raw->GetRunTitle()->empty())
        yfl.SetYflTitle(*raw->GetRunTitle());
    }
    runList = std::make_unique<PRunListCollection>(&yfl, &data, false);
    for (unsigned int i = 0; i < yfl.GetNoOfRuns(); ++i) {
      // The first refused run ends the loop. The message counts from 1, so a refusal at i = 2 is
      // reported as run 3.
      if (!runList->Add(static_cast<int>(i), kFit)) {
        const std::string* runName = (*yfl.GetYflRunList())[i].GetRunName(0);
        std::cout << "\n>> xelofit **ERROR** Couldn't handle run no " << i + 1 << ": "
                  << (runName != nullptr ? *runName : std::string()) << std::endl;
        exitCode = kExitRunRefused;
        break;
      }
    }
  }

  // Started only after the data are read, so the timeout covers the fit and what follows but not
  // the reading. The thread is detached because joining it would hold main until the timeout had
  // passed.
  if (watchdog)
    std::thread(Watchdog, ::getpid()).detach();

  if (exitCode == 0) {
    PFitter fitter(&yfl, runList.get(), chisqOnly);
    if (fitter.IsValid()) {
      fitter.DoFit();
      // A scan makes no statement about convergence, so the flag in the statistics is left alone.
      if (!fitter.IsScanOnly())
        yfl.SetYflStatisticConverged(fitter.HasConverged());
    } else {
      exitCode = kExitCommands;
    }

    // Scans, a mere chisq calculation and refused commands leave the fit description and its copy
    // unwritten. The value is fixed before the write, so a failed write is told apart by logStatus
    // and not by this flag.
    const bool writeBack = !fitter.IsScanOnly() && !chisqOnly && exitCode == 0;
    // Starts as a failure: only a write that returns 0 opens the way to the swap.
    int logStatus = -1;
    if (writeBack) {
      logStatus = yfl.WriteYflLogFile(true);
      if (logStatus == PYFL_NO_BACKUP_NAME) {
        std::cout << "\n>> xelofit **ERROR** couldn't generate ybak-file name\n";
        exitCode = kExitNoBackupName;
      } else if (logStatus == PYFL_FILE_OPEN_ERROR) {
        std::cout << "\n>> xelofit **ERROR** couldn't write ybak-file\n";
        exitCode = kExitBackupWrite;
      } else if (logStatus != 0) {
        std::cout << "\n>> xelofit **UNKOWN ERROR** when trying to write the ybak-file\n";
        exitCode = kExitBackupWrite;
      }
    }

    // Depends on a valid fitter and not on exitCode, so the dump is also made for "--chisq-only"
    // or after a failed write-back.
    if (!dumpType.empty() && fitter.IsValid()) {
      std::cout << "\nwill write dump file ...\n";
      if (dumpType.find("ascii") != std::string::npos)
        DumpAscii(path, *runList);
      else
        DumpRoot(path, *runList);
    }

    // The Minuit files are looked for in the current folder and copied beside the fit description,
    // the originals staying where they are: "147.yfl" gives "147-mn2.output" and "147-mn2.root". A
    // file that does not exist is passed over.
    if (keep && writeBack) {
      std::error_code ec;
      if (fs::exists("MINUIT2.OUTPUT"))
        AtomicCopy("MINUIT2.OUTPUT", ReplaceAll(path, ".yfl", "-mn2.output"));
      if (fs::exists("MINUIT2.root"))
        AtomicCopy("MINUIT2.root", ReplaceAll(path, ".yfl", "-mn2.root"));
    }

    // Requires a write that succeeded, because Swap moves the copy over the fit description; after
    // a failed write this would put an older or incomplete text in its place.
    if (writeBack && logStatus == 0) {
      std::cout << "\n>> swapping yfl-, ybak-file ...\n";
      if (!Swap(path))
        exitCode = kExitSwap;
    }
  }

  std::cout << "\ndone ...\n";
  return exitCode;
}
