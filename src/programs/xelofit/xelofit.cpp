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
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "PFileUtil.h"
#include "PFitter.h"
#include "PRunBase.h"
#include "PRunDataHandler.h"
#include "PRunListCollection.h"
#include "PStartupHandler.h"
#include "PThreadPolicy.h"
#include "PUserFcnRegistry.h"
#include "PXeloExit.h"
#include "PXeloMemory.h"
#include "PXeloVersion.h"
#include "PYflHandler.h"
#include "StrUtil.h"
#include "rootio/TFile.h"
#include "rootio/TH1.h"

namespace
{

constexpr int kDefaultTimeout = 3600; // seconds

// timeout: the watchdog's seconds as the command line has set them so far.
void Usage(int timeout = kDefaultTimeout)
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
  std::cout << "       --timeout <timeout_tag>: overwrites to predefined timeout of " << timeout << " (sec).\n";
  std::cout << "              <timeout_tag> <= 0 means timeout facility is not enabled. <timeout_tag> = nn\n";
  std::cout << "              will set the timeout to nn (sec).\n";
  std::cout << "\n";
  std::cout << "       At the end of a fit, xelofit writes the fit results into an <ybak-file> and\n";
  std::cout << "       swaps them, i.e. in the <yfl-file> you will find the fit results and in the\n";
  std::cout << "       <ybak-file> your initial guess values.\n";
  std::cout << "\n";
}

void Watchdog(pid_t pid, int seconds)
{
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  std::cerr << "\n>> **FATAL ERROR** xelofit_timeout for task pid=" << pid << " called! Will kill it!\n\n";
  std::cerr.flush();
  kill(pid, SIGKILL);
}

int CoresAvailable()
{
#ifdef _OPENMP
  return omp_get_num_procs();
#else
  return 1;
#endif
}

// What the command line asks for.
struct Options {
  std::string path; // the fit description
  bool keep = false;
  bool chisqOnly = false;
  bool titleFromData = false;
  bool watchdog = true;
  int timeout = kDefaultTimeout; // seconds of the watchdog
  int threads = 0;               // threads of the sums; 0: every core
  std::string dumpType;          // lower-cased; empty for none
  PStartupOptions startup;
};

constexpr int kGoOn = 1; // the scan's result when the program goes on

// The forms with a single argument; kGoOn for any other command line.
int SingleArgument(int argc, char* argv[])
{
  if (argc == 1) {
    Usage();
    return pxelo::kExitUsage;
  }
  if (argc != 2)
    return kGoOn;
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
    return pxelo::kExitUsage;
  }
  return kGoOn;
}

// The value of "-u"; false (with the message) when it is missing or wrong.
bool ThreadsOption(int argc, char* argv[], int& i, Options& o)
{
  if (i + 1 >= argc) {
    std::cerr << "\n>> xelofit: **ERROR** found option --use-no-of-threads without <number>\n";
    return false;
  }
  const std::string v = argv[++i];
  if (!strutil::IsFloat(v)) {
    std::cerr << "\n>> xelofit: **ERROR** found option --use-no-of-threads where <number> it not a number: '" << v
              << "'\n";
    return false;
  }
  const int n = strutil::Atoi(v);
  if (n <= 0) {
    std::cerr << "\n>> xelofit: **ERROR** found option --use-no-of-threads with <number> <= 0\n"
              << "                      This doesn't make any sense.\n";
    return false;
  }
#ifdef _OPENMP
  if (n > CoresAvailable())
    std::cerr << "\n>> xelofit: **WARNING** found option --use-no-of-threads with <number> > max available "
                 "cores ("
              << CoresAvailable() << ").\n            Will use the max. number of cores.\n";
  o.threads = n > CoresAvailable() ? CoresAvailable() : n;
#else
  if (n > 1)
    std::cerr << "\n>> xelofit: **WARNING** option --use-no-of-threads can only be used if OpenMP is "
                 "available.\n            Here it is not the case, and hence this option will be ignored.\n";
#endif
  return true;
}

// The value of "--timeout"; false (with the message) when it is missing or
// no number.
bool TimeoutOption(int argc, char* argv[], int& i, Options& o)
{
  if (i + 1 >= argc) {
    std::cerr << "\n>> xelofit: **ERROR** found option --timeout without <timeout_tag>\n";
    return false;
  }
  const std::string v = argv[++i];
  if (!strutil::IsFloat(v)) {
    std::cerr << "\n>> xelofit: **ERROR** found option --timeout with unsupported <timeout_tag> = " << v << "\n";
    return false;
  }
  o.timeout = strutil::Atoi(v);
  if (o.timeout <= 0) {
    o.watchdog = false;
    std::cout << "\n>> xelofit: timeout disabled.\n";
  }
  return true;
}

// The argument scan; kGoOn, or the exit code.
int ScanArguments(int argc, char* argv[], Options& o)
{
  bool scanError = false;
  for (int i = 1; i < argc && !scanError; ++i) {
    const std::string a = argv[i];
    if (a.find(".yfl") != std::string::npos) {
      o.path = a.substr(0, 1023);
    } else if (a == "-k" || a == "--keep-mn2-output") {
      o.keep = true;
    } else if (a == "-c" || a == "--chisq-only") {
      o.chisqOnly = true;
    } else if (a == "-t" || a == "--title-from-data-file") {
      o.titleFromData = true;
    } else if (a == "--dump") {
      if (i + 1 >= argc) {
        std::cerr << "\n>> xelofit: **ERROR** found option --dump without <type>\n";
        scanError = true;
      } else {
        o.dumpType = argv[++i];
      }
    } else if (a == "-e" || a == "--estimateN0") {
      o.startup.estimateN0 = true;
    } else if (a == "-p" || a == "--per-run-block-chisq") {
      o.startup.perRunBlockChisq = true;
    } else if (a == "-n" || a == "--no-of-cores-avail") {
#ifdef _OPENMP
      std::cout << "\n>> xelofit: number of available cores: " << CoresAvailable() << "\n\n";
#else
      std::cout << "\n>> xelofit: this option is only vaild if OpenMP is present. This seems not to be the case "
                   "here. Sorry!\n\n";
#endif
      return 0;
    } else if (a == "-u" || a == "--use-no-of-threads") {
      scanError = !ThreadsOption(argc, argv, i, o);
    } else if (a == "--timeout") {
      scanError = !TimeoutOption(argc, argv, i, o);
    } else {
      scanError = true;
    }
  }
  if (scanError || o.path.empty()) {
    if (o.path.empty())
      std::cout << "\n>> xelofit **ERROR** no yfl-file present!\n";
    Usage(o.timeout);
    return pxelo::kExitUsage;
  }
  if (!o.dumpType.empty()) {
    o.dumpType = strutil::ToLower(o.dumpType);
    if (o.dumpType.find("ascii") == std::string::npos && o.dumpType.find("root") == std::string::npos) {
      std::cerr << "\n>> xelofit: **ERROR** found option --dump with unsupported <type> = " << o.dumpType << "\n";
      Usage(o.timeout);
      return pxelo::kExitUsage;
    }
  }
  return kGoOn;
}

// The startup file: data search paths; without it the "-e" and "-p"
// options are not handed on (false).
bool ReadStartupFile(PStringVector& dataPaths, std::string& startupPath)
{
  PStartupHandler startup;
  startupPath = startup.GetStartupFilePath();
  if (!startup.StartupFileFound()) {
    std::cerr << "\n>> xelofit **WARNING** couldn't find " << startupPath << "\n";
    return false;
  }
  xml::SaxParser parser;
  parser.ConnectToHandler(&startup);
  if (parseXmlFile(&parser, startupPath) != 0) {
    std::cerr << "\n>> xelofit **WARNING** Reading/parsing xelofit_startup.xml failed.\n";
    return false;
  }
  dataPaths = startup.GetDataPathList();
  return true;
}

// The run models of every RUN block; 0, or the exit code of the failure.
int BuildRuns(PYflHandler& yfl, PRunDataHandler& data, const Options& o, std::shared_ptr<const PThreadPolicy> threads,
              std::unique_ptr<PRunListCollection>& runs)
{
  if (!data.IsAllDataAvailable()) {
    std::cout << "\n>> xelofit **ERROR** Couldn't read all data files, will quit ...\n";
    return pxelo::kExitDataMissing;
  }
  if (o.titleFromData && yfl.GetNoOfRuns() > 0) {
    const std::string* runName = (*yfl.GetYflRunList())[0].GetRunName(0);
    PRawRunData* raw = runName != nullptr ? data.GetRunData(*runName) : nullptr;
    if (raw != nullptr && !raw->GetRunTitle()->empty())
      yfl.SetYflTitle(*raw->GetRunTitle());
  }
  runs = std::make_unique<PRunListCollection>(&yfl, &data, false, std::move(threads));
  for (unsigned int i = 0; i < yfl.GetNoOfRuns(); ++i) {
    if (!runs->Add(static_cast<int>(i), kFit)) {
      const std::string* runName = (*yfl.GetYflRunList())[i].GetRunName(0);
      std::cout << "\n>> xelofit **ERROR** Couldn't handle run no " << i + 1 << ": "
                << (runName != nullptr ? *runName : std::string()) << std::endl;
      return pxelo::kExitRunRefused;
    }
  }
  return 0;
}

// False, with the message, when output would replace a file the fit read
// or is refused as an output (a link another user planted in a shared
// folder, a pipe).
bool MayWrite(const std::string& output, const char* what)
{
  const std::string in = pxelo::InputReplacedBy(output);
  if (!in.empty()) {
    std::cerr << "\n>> xelofit **ERROR** the " << what << " " << output << " would replace " << in
              << ", which the fit read; it is not written.\n";
    return false;
  }
  std::string error;
  if (!pxelo::CheckOutputFile(output, error)) {
    std::cerr << "\n>> xelofit **ERROR** the " << what << " " << error << ".\n";
    return false;
  }
  return true;
}

// The runs of the dumps: every list but beta-NMR and x/y data, in the
// collection's order, by position.
template <class Fn> void ForEachDumpRun(PRunListCollection& c, Fn fn)
{
  unsigned int k = 0;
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
}

// x/y data have no dump (their points lie on x values, not on the time
// grid of a dump): true when the fit has none, else false after a message.
bool NoXYRuns(PRunListCollection& c)
{
  if (c.GetNoOfNonXelo() == 0)
    return true;
  std::cerr << "\n>> xelofit **ERROR** x/y data fits (fit type 8) have no dump: " << c.GetNoOfNonXelo()
            << " x/y run(s) not dumped.\n";
  return false;
}

// The ASCII dump: one file per run, "<base>_<k>.dat". Every name is
// checked before anything is written; false when a file is refused or
// cannot be written, or a run has no dump.
bool DumpAscii(const std::string& path, PRunListCollection& c)
{
  const bool allRuns = NoXYRuns(c);
  const std::string base = PYflDerivedFileName(path, ".dat");
  if (base.empty()) {
    std::cerr << "\n>> xelofit **ERROR** no dump file name for " << path << "\n";
    return false;
  }
  std::vector<std::pair<std::string, std::string>> files; // name, content
  ForEachDumpRun(c, [&](PRunData* data, unsigned int k) {
    std::string name = base;
    const size_t dot = name.find_last_of('.');
    name.insert(dot, "_" + std::to_string(k));
    std::ostringstream out;
    const PDoubleVector& value = *data->GetValue();
    const PDoubleVector& error = *data->GetError();
    const PDoubleVector& theory = *data->GetTheory();
    out << "% number of data values = " << value.size() << "\n";
    out << "% time (us), value, error, theory\n";
    for (size_t i = 0; i < value.size(); ++i) {
      out << data->GetDataTimeStart() + static_cast<double>(i) * data->GetDataTimeStep() << ", " << value[i] << ", "
          << (i < error.size() ? error[i] : 0.0) << ", " << (i < theory.size() ? theory[i] : 0.0) << "\n";
    }
    files.emplace_back(name, out.str());
  });
  for (const auto& f : files) {
    if (!MayWrite(f.first, "dump file"))
      return false;
  }
  bool ok = allRuns;
  for (const auto& f : files) {
    std::string error;
    if (!pxelo::WriteFileAtomic(f.first, f.second, &error)) {
      std::cout << "\nCouldn't open dump (" << f.first << ") file for writting, sorry ...\n";
      std::cerr << "\n>> xelofit **ERROR** " << error << "\n";
      ok = false;
    }
  }
  return ok;
}

// The ROOT dump. The dump canvas "c<k>" cannot be stored: each canvas
// becomes a directory of that name holding the two histograms it draws.
bool DumpRoot(const std::string& path, PRunListCollection& c)
{
  const std::string name = PYflDerivedFileName(path, ".root");
  if (name.empty()) {
    std::cerr << "\n>> xelofit **ERROR** no dump file name for " << path << "\n";
    return false;
  }
  // nothing to write when every run is x/y data
  const bool allRuns = NoXYRuns(c);
  const unsigned int runs = c.GetNoOfSingleHisto() + c.GetNoOfSingleHistoRRF() + c.GetNoOfAsymmetry() +
                            c.GetNoOfAsymmetryRRF() + c.GetNoOfMuMinus();
  if (!allRuns && runs == 0)
    return false;
  if (!MayWrite(name, "dump file"))
    return false;
  rootio::TFile file;
  if (auto st = file.Create(name, "", 101); !st) {
    std::cerr << "\n>> xelofit: **ERROR** couldn't create " << name << ": " << st.message() << "\n";
    return false;
  }
  bool ok = true;
  // the canvas titles: the file name with its ".root" replaced by "_<k>"
  const size_t ext = name.rfind(".root");
  auto title = [&](unsigned int k) {
    const std::string tag = "_" + std::to_string(k);
    return ext == std::string::npos ? name + tag : name.substr(0, ext) + tag + name.substr(ext + 5);
  };
  ForEachDumpRun(c, [&](PRunData* data, unsigned int k) {
    const PDoubleVector& value = *data->GetValue();
    const PDoubleVector& error = *data->GetError();
    const PDoubleVector& theory = *data->GetTheory();
    const int n = static_cast<int>(value.size());
    const double s = data->GetDataTimeStep();
    rootio::TH1F hdata("hdata", "run data", n, -s / 2.0, s * n);
    rootio::TH1F htheo("htheo", "run theory", n, -s / 2.0, s * n);
    for (int i = 0; i < n; ++i) {
      hdata.SetBinContent(i + 1, value[static_cast<size_t>(i)]);
      if (static_cast<size_t>(i) < error.size())
        hdata.SetBinError(i + 1, error[static_cast<size_t>(i)]);
      if (static_cast<size_t>(i) < theory.size())
        htheo.SetBinContent(i + 1, theory[static_cast<size_t>(i)]);
    }
    hdata.fMarkerStyle = 20;
    htheo.fLineColor = 2;
    htheo.fLineWidth = 3;
    rootio::TDirectory* dir = file.mkdir("c" + std::to_string(k), title(k));
    if (dir == nullptr || !dir->WriteObject(hdata, "hdata").ok() || !dir->WriteObject(htheo, "htheo").ok())
      ok = false;
  });
  if (auto st = file.Close(); !st) {
    std::cerr << "\n>> xelofit: **ERROR** couldn't write " << name << ": " << st.message() << "\n";
    return false;
  }
  return ok && allRuns;
}

// "-k": the fit's own reports under the fit description's name. False when
// one cannot be written.
bool KeepReports(const std::string& path, const PFitter& fitter)
{
  // one copy: nothing when the fit has no such report, false when it is
  // refused or cannot be written
  auto keep = [&](bool has, const std::string& name, bool (PFitter::*write)(const std::string&, std::string&) const) {
    if (!has)
      return true;
    if (!MayWrite(name, "report copy"))
      return false;
    std::string error;
    if ((fitter.*write)(name, error))
      return true;
    std::cerr << "\n>> xelofit **ERROR** couldn't write " << name << ": " << error << "\n";
    return false;
  };
  const bool output = keep(fitter.HasReport(), PYflDerivedFileName(path, "-mn2.output"), &PFitter::WriteReport);
  const bool root =
      keep(fitter.HasCorrelationReport(), PYflDerivedFileName(path, "-mn2.root"), &PFitter::WriteCorrelationReport);
  return output && root;
}

// The pre-fit copy; 0 or the exit code of its failure. A copy that would
// be the fit description itself is refused before writing.
int WriteBackup(PYflHandler& yfl)
{
  std::string error;
  const int status = PYflBackupName(yfl.GetFileName(), error).empty() ? PYFL_NO_BACKUP_NAME : yfl.WriteYflLogFile(true);
  if (status == PYFL_SUCCESS)
    return 0;
  if (status == PYFL_NO_BACKUP_NAME) {
    std::cout << "\n>> xelofit **ERROR** couldn't generate ybak-file name\n";
    return pxelo::kExitNoBackupName;
  }
  if (status == PYFL_FILE_OPEN_ERROR)
    std::cout << "\n>> xelofit **ERROR** couldn't write ybak-file\n";
  else
    std::cout << "\n>> xelofit **UNKOWN ERROR** when trying to write the ybak-file\n";
  return pxelo::kExitBackupWrite;
}

// The fit and what follows it: the pre-fit copy, the dumps, the kept
// reports and the swap. The exit code.
int Fit(PYflHandler& yfl, PRunListCollection& runs, const Options& o)
{
  int exitCode = 0;
  PFitter fitter(&yfl, &runs, o.chisqOnly);
  if (fitter.IsValid()) {
    fitter.DoFit();
    if (!fitter.IsScanOnly())
      yfl.SetYflStatisticConverged(fitter.HasConverged());
    if (fitter.HasReportError())
      exitCode = pxelo::kExitOutput;
  } else {
    exitCode = pxelo::kExitCommands;
  }

  const bool writeBack = !fitter.IsScanOnly() && !o.chisqOnly && exitCode != pxelo::kExitCommands;
  bool backupWritten = false;
  if (writeBack) {
    const int status = WriteBackup(yfl);
    backupWritten = status == 0;
    if (status != 0)
      exitCode = status;
  }

  if (!o.dumpType.empty() && fitter.IsValid()) {
    std::cout << "\nwill write dump file ...\n";
    const bool ok = o.dumpType.find("ascii") != std::string::npos ? DumpAscii(o.path, runs) : DumpRoot(o.path, runs);
    if (!ok && exitCode == 0)
      exitCode = pxelo::kExitOutput;
  }

  if (o.keep && writeBack && !KeepReports(o.path, fitter) && exitCode == 0)
    exitCode = pxelo::kExitOutput;

  if (backupWritten) {
    std::cout << "\n>> swapping yfl-, ybak-file ...\n";
    std::string error;
    if (!PYflSwapWithBackup(o.path, error)) {
      std::cerr << "\n>> xelofit **ERROR** couldn't swap the yfl- and the ybak-file: " << error << "\n";
      exitCode = pxelo::kExitSwap;
    }
  }
  return exitCode;
}

} // namespace

// The program; main runs it behind the last line of defence against
// memory running out.
static int Run(int argc, char* argv[])
{
  int code = SingleArgument(argc, argv);
  if (code != kGoOn)
    return code;
  Options o;
  code = ScanArguments(argc, argv, o);
  if (code != kGoOn)
    return code;
  // the sums on the threads of "-u", else on the cores the load leaves free
  auto threads = std::make_shared<const PThreadPolicy>(o.threads, true);
  threads->ApplyToOpenMP();

  // one fit (or rewrite) of a fit description at a time: the lock is held
  // until the program ends; a run that only evaluates chisq writes nothing
  // back and takes none
  pxelo::PFileLock lock;
  if (!o.chisqOnly && lock.Acquire(o.path) == pxelo::PFileLock::EResult::kBusy) {
    std::cerr << "\n>> xelofit **ERROR** " << o.path
              << " is locked by another program that fits or rewrites it; nothing is done.\n";
    return pxelo::kExitLocked;
  }

  // the timeout covers the reading of the fit description and the data too
  if (o.watchdog)
    std::thread(Watchdog, ::getpid(), o.timeout).detach();

  PStringVector dataPaths;
  std::string startupPath;
  const bool startupRead = ReadStartupFile(dataPaths, startupPath);
  PYflHandler yfl(o.path.c_str(), startupRead ? &o.startup : nullptr, false);
  code = pxelo::ReadFitDescription(yfl,
                                   {"\n>> xelofit **SYNTAX ERROR** in file " + o.path + ", full stop here.\n\n",
                                    "\n>> xelofit **ERROR** couldn't find " + o.path + "\n\n",
                                    "\n>> xelofit **UNKOWN ERROR** when trying to read the yfl-file\n\n"},
                                   std::cout);
  if (code != pxelo::kExitOk)
    return code;

  PRunDataHandler data(&yfl, dataPaths);
  data.ReadData();
  std::unique_ptr<PRunListCollection> runs;
  code = BuildRuns(yfl, data, o, threads, runs);
  if (code == 0) {
    // no output of the fit replaces a file it read
    pxelo::RegisterInput(o.path);
    pxelo::RegisterInput(startupPath);
    for (const auto& in : data.GetReadFilePaths())
      pxelo::RegisterInput(in);
    code = Fit(yfl, *runs, o);
  }
  std::cout << "\ndone ...\n";
  return code;
}

int main(int argc, char* argv[])
{
  return pxelo::GuardedMain("xelofit", [&] { return Run(argc, argv); });
}
