// yfl2data: the command line and the driver over the batch object.
#include "PYfl2DataMain.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "PBatchFit.h"
#include "PBatchText.h"
#include "PFileUtil.h"
#include "PStringNumberList.h"
#include "PXeloMemory.h"
#include "PXeloVersion.h"
#include "PYfl2Data.h"
#include "PYflHandler.h"
#include "StrUtil.h"
#include "fileio/GrowingFile.h"

using namespace pbatch;

namespace pxelo
{

// Accepts an unsigned number with an optional sign. The value is written only on success, and a
// null pointer asks for the mere test.
bool isNumber(const std::string& text, unsigned int* value)
{
  size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  unsigned int v = 0;
  if (!ParseUnsigned(text.substr(i), v))
    return false;
  // A minus sign gives the value modulo 2^32 instead of a refusal: "-3" becomes 4294967293. Range
  // checks on the run numbers follow later in Yfl2DataMain.
  if (value != nullptr)
    *value = negative ? 0u - v : v;
  return true;
}

// Goes to standard output. It is shown for a call with too few arguments and after an error in the
// paramList option; a new option needs its text here and its entry in yfl2data_validArguments.
void yfl2data_syntax()
{
  std::cout
      << "\nusage 0: yfl2data [--version] | [--help]"
         "\nusage 1: yfl2data <run> <extension> options"
         "\nusage 2: yfl2data <run1> <run2> <extension> options"
         "\nusage 3: yfl2data \\[<runList>\\] <extension> options"
         "\nusage 4: yfl2data <runListFileName> <extension> options\n"
         "\n       <runList> can be:"
         "\n         (i)   <run0>, <run1>, <run2>, ... <runN> : run numbers, e.g. 123 124"
         "\n         (ii)  <run0>-<runN> : a range, e.g. 123-125 -> 123 124 125"
         "\n         (iii) <run0>:<runN>:<step> : a sequence, e.g. 123:127:2 -> 123 125 127"
         "\n               <step> will give the step width and has to be a positive number!"
         "\n         a <runList> can also combine (i)-(iii), e.g. 123 128-130 133, etc."
         "\n       <runListFileName> : an ASCII file containing a list of run numbers and optional"
         "\n                           external parameters is passed to yfl2data. For details see"
         "\n                           the yfl2data section of the suite's documentation (docs/)."
         "\n       <extension> : yfl-file extension, e.g. _tf_h13 for the file name 8472_tf_h13.yfl\n"
         "\noptions:"
         "\n       -o<outputfile> : specify the name of the DB or column-data output file; default: out.db/out.dat"
         "\n                        if the option '-o none' is used, no output file will be written."
         "\n       new            : before writing a new output file, delete the contents of any existing"
         "\n                        version of it"
         "\n       nosummary      : no additional data from the run data file is written to the output file"
         "\n       header         : force writing of the file header to the output file"
         "\n       noheader       : no file header is written to the output file"
         "\n                        If either none or both of the header options are given, the file header"
         "\n                        will be written if it is a new file, otherwise not."
         "\n       fit            : invoke xelofit to fit the specified runs"
         "\n                        All yfl-files are assumed to be present, none is newly generated!"
         "\n       fit-<template>! : generate the yfl-input files from the template run <template>"
         "\n                        and fit them with xelofit"
         "\n       fit-<template> : same as above, but the <template> run is only used for the first file creation---"
         "\n              the successive files are generated using the xelofit output from the preceding runs"
         "\n       yfl-<template> : same as above without calling xelofit"
         "\n              In case any fitting option is present, this option is ignored!"
         "\n       data           : instead of writing the data-output file in the DB format,"
         "\n                        the output is written as simple columns"
         "\n       paramList <param> : option used to select the parameters which shall be exported."
         "\n                        <param> is a list of parameter numbers to be exported."
         "\n                        Allowed lists are: numbers, ranges a-b, or both, e.g. 1-16 19 31 62"
         "\n                        Without paramList all parameters are exported."
         "\n       -k, --keep-mn2-output : if fitting is used, pass the option --keep-mn2-output to xelofit"
         "\n       -t, --title-from-data-file : if fitting is used, xelofit takes the title of each"
         "\n                        yfl-file from its data file"
         "\n       -e, --estimateN0: estimate N0 for single histogram fits."
         "\n       -p, --per-run-block-chisq: will per run block chisq to the yfl-file."
         "\n       --jobs <n>     : with 'fit' or 'fit-<template>!', fit up to <n> runs at a time"
         "\n                        (the chained 'fit-<template>' fits one run after the other)\n"
         "\n       global : switch on the global-fit mode"
         "\n              Under this option all the specified runs are fitted together in one yfl-file."
         "\n              With 'fit-<template>' or 'yfl-<template>' the global input file"
         "\n              <firstRun>+global<extension>.yfl is generated from the template run.\n"
         "\n       global+[!] : operate in the global-fit mode, however, in case a global input file is created"
         "\n              all specified runs are pre-analyzed first by one-run-only fits."
         "\n              The '!' chooses which fit mode (see above) is used for this "
         "pre-analysis.\n"
         "\n    Typical examples:\n"
         "\n    yfl2data 2047 2050 _tf_histo fit-2046"
         "\n       will use 2046_tf_histo.yfl as template for the first run 2047 and fit all runs;"
         "\n       every further yfl-file starts from the fit of the run before.\n"
         "\n    yfl2data 2047 2050 _tf_histo yfl-2046"
         "\n       will generate the yfl-files 2047_tf_histo.yfl to 2050_tf_histo.yfl from"
         "\n       2046_tf_histo.yfl without fitting them.\n"
         "\n    yfl2data 2046 2050 _tf_histo -o fitParam.db"
         "\n       will collect the fit parameters of the already fitted runs 2046 to 2050"
         "\n       into the DB file fitParam.db.\n"
         "\n    yfl2data [2047:2053:2 2056] _tf_histo fit-2045"
         "\n       will fit the runs 2047 2049 2051 2053 2056, starting from the template 2045,"
         "\n       and collect the parameters into out.db.\n"
         "\n    yfl2data 2046 2058 _tf_histo paramList 1-12 data -o fitParam.dat"
         "\n       will export the parameters 1 to 12 of the runs 2046 to 2058"
         "\n       as columns into fitParam.dat.\n"
         "\n    For further information please refer to"
         "\n    the yfl2data section of the suite's documentation (docs/).\n"
      << std::endl;
}

// Mind the sense of the result: true means the option is absent, false means it was found and
// taken out. Callers therefore write !yfl2data_useOption for "is given". One occurrence is removed
// per call, so a repeated option stays in args and is listed as unused at the end.
bool yfl2data_useOption(PArgList& args, const std::string& option)
{
  auto it = std::find(args.begin(), args.end(), option);
  if (it == args.end())
    return true;
  args.erase(it);
  return false;
}

// Returns the first argument that is not known, or an empty string when there is none. It has to
// run after yfl2data_paramList and yfl2data_jobs, since the bare numbers and --jobs which these
// remove would be refused here.
std::string yfl2data_validArguments(const PArgList& args)
{
  static const char* const kExact[] = {"header",
                                       "noheader",
                                       "nosummary",
                                       "-k",
                                       "--keep-mn2-output",
                                       "-t",
                                       "--title-from-data-file",
                                       "-e",
                                       "--estimateN0",
                                       "-p",
                                       "--per-run-block-chisq",
                                       "data",
                                       "global",
                                       "global+",
                                       "global+!",
                                       "new",
                                       "paramList"};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (std::find(std::begin(kExact), std::end(kExact), a) != std::end(kExact))
      continue;
    // Only the beginning is tested here. Whether a usable run number follows "fit-" or "yfl-" is
    // decided later by TemplateRun, which leads to a different exit code.
    if (a.compare(0, 3, "fit") == 0 || a.compare(0, 4, "yfl-") == 0)
      continue;
    if (a.compare(0, 2, "-o") == 0) {
      // A separate output name may be any text, so it is skipped without a test. With the name
      // attached, as in -ofit.db, there is nothing to skip.
      if (a == "-o")
        ++i; // the name, whatever it is
      continue;
    }
    return a;
  }
  return std::string();
}

// Takes the first -o option and its name out of args and returns the name. The default depends on
// the table format, which is why the caller evaluates "data" beforehand.
std::string yfl2data_outputfile(PArgList& args, bool db)
{
  const std::string def = db ? "out.db" : "out.dat";
  auto it = std::find_if(args.begin(), args.end(), [](const std::string& a) { return a.compare(0, 2, "-o") == 0; });
  if (it == args.end())
    return def;
  // The attached form: "-ofit.db" gives "fit.db", whatever the name looks like.
  if (it->size() > 2) {
    const std::string name = it->substr(2);
    args.erase(it);
    return name;
  }
  // Words that are options when they follow a separate -o. Finding one there means that the name
  // was left out; the word then stays in args for its own evaluation and the default name is used
  // with a warning.
  static const char* const kWords[] = {"header", "noheader", "nosummary", "-k",      "-t",       "-e",
                                       "-p",     "data",     "global",    "global+", "global+!", "new"};
  auto next = it + 1;
  if (next != args.end() && std::find(std::begin(kWords), std::end(kWords), *next) == std::end(kWords) &&
      next->compare(0, 3, "fit") != 0 && next->compare(0, 3, "yfl") != 0) {
    // The name is copied before the erase, which invalidates the iterator and the element it
    // points to.
    const std::string name = *next;
    args.erase(it, next + 1);
    return name;
  }
  args.erase(it);
  std::cout << "\n>> yfl2data: **WARNING** You did not specify an output file! The default one (" << def
            << ") will be used.\n"
            << std::endl;
  return def;
}

namespace
{

// A template run of "fit-" or "yfl-": a signed 32-bit number above 0.
int TemplateRun(const std::string& text)
{
  int value = 0;
  // Zero is refused along with negative numbers because 0 stands for "no template" in the codes of
  // the callers, and -1 and -2 have meanings of their own there. Both callers hand -3 on.
  if (!ParseInt(text, value) || value <= 0)
    return -3;
  return value;
}

} // namespace

// Result: 0 without a fit option, -1 for plain "fit", a positive template run for "fit-<run>", -2
// for more than one fit option and -3 for an unusable template. Accepted options are removed from
// args. The chain flag is left as it was when no fit option is found.
int yfl2data_doFitting(PArgList& args, bool& chain)
{
  int code = 0;
  bool found = false;
  for (size_t i = 0; i < args.size();) {
    const std::string& a = args[i];
    if (a == "fit") {
      if (found)
        return -2;
      chain = false;
      // After the erase the next argument has moved to index i, so the loop continues without
      // incrementing it.
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
      code = -1;
      found = true;
      continue;
    }
    if (a.compare(0, 4, "fit-") == 0) {
      if (found)
        return -2;
      // A copy of the text after "fit-", since the argument itself is erased below. For
      // "fit-2046!" the cut at the exclamation mark leaves "2046" with chain false; "fit-2046"
      // gives the same run with chain true.
      std::string text = a.substr(4);
      const size_t bang = text.rfind('!');
      if (bang != std::string::npos) {
        chain = false;
        text.erase(bang);
      } else {
        chain = true;
      }
      const int run = TemplateRun(text);
      if (run < 0)
        return -3;
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
      code = run;
      found = true;
      continue;
    }
    ++i;
  }
  return code;
}

// Called only when no fit option was given, so a "yfl-" argument next to a fit option stays in
// args and is reported as unused. Returns 0 without the option, the template run, or -3; inputOnly
// is set as soon as the option is found.
int yfl2data_doInputCreation(PArgList& args, bool& inputOnly)
{
  auto it = std::find_if(args.begin(), args.end(), [](const std::string& a) { return a.compare(0, 4, "yfl-") == 0; });
  if (it == args.end())
    return 0;
  inputOnly = true;
  const int run = TemplateRun(it->substr(4));
  if (run < 0)
    return -3;
  args.erase(it);
  return run;
}

// Returns the number of parameters collected, 0 without the option, or -1 after printing the
// reason and the usage text. The list keeps the order of the command line, and the option with its
// numbers is removed from args.
int yfl2data_paramList(PArgList& args, std::vector<unsigned int>& paramList)
{
  paramList.clear();
  auto it = std::find(args.begin(), args.end(), "paramList");
  if (it == args.end())
    return 0;
  auto fail = [](const std::string& message) {
    std::cerr << message << std::endl;
    yfl2data_syntax();
    return -1;
  };
  if (it + 1 == args.end())
    return fail("**ERROR** found paramList without any arguments!");
  auto end = it + 1;
  // The list has no end mark: it runs until the first token that cannot belong to it, such as
  // "data", "-o" or "fit-2046". That token is left for the other evaluations.
  for (; end != args.end(); ++end) {
    const std::string& a = *end;
    if (a.find('-') != std::string::npos) {
      // A leading minus starts another option and ends the list, so negative parameter numbers
      // cannot be given.
      if (a[0] == '-')
        break;
      const size_t dash = a.find('-');
      if (a.find('-', dash + 1) != std::string::npos)
        return fail("**ERROR** found token " + a + " in paramList command which cannot be handled.");
      const std::string first = a.substr(0, dash), last = a.substr(dash + 1);
      // "fit-2046" and "yfl-2046" also have the form of a range; they have to be recognised before
      // the number test, which would report them as errors.
      if (first == "fit" || first == "yfl")
        break;
      unsigned int from = 0, to = 0;
      if (!isNumber(first, &from) || !isNumber(last, &to))
        return fail("**ERROR** found token " + a + " in paramList command which cannot be handled.");
      // Bounds the expansion before anything is stored, so that a mistyped range cannot fill the
      // memory. The range 1-16 has a difference of 15 and gives 16 numbers.
      if (to >= from && to - from >= PStringNumberList::kMaxExpansion)
        return fail("**ERROR** found token " + a + " in paramList command which cannot be handled.");
      // The end is tested inside the loop, after the value was stored. A condition v <= to would
      // never become false for the largest unsigned value, as the increment wraps to 0.
      for (unsigned int v = from; to >= from; ++v) {
        paramList.push_back(v);
        if (v == to)
          break;
      }
      continue;
    }
    unsigned int v = 0;
    if (!isNumber(a, &v))
      break;
    paramList.push_back(v);
  }
  args.erase(it, end);
  // Each number is compared with those behind it, which also catches overlaps between a range and
  // a single number: "1-4 3" is refused because of 3.
  for (size_t i = 0; i < paramList.size(); ++i)
    if (std::find(paramList.begin() + static_cast<std::ptrdiff_t>(i) + 1, paramList.end(), paramList[i]) !=
        paramList.end())
      return fail("**ERROR** the parameter list numbers have to be unique. Found " + std::to_string(paramList[i]) +
                  " at least 2 times.");
  return static_cast<int>(paramList.size());
}

// Returns 1 without the option and -1 after an error. The option and its number are removed
// together, which yfl2data_validArguments relies on.
int yfl2data_jobs(PArgList& args)
{
  auto it = std::find(args.begin(), args.end(), "--jobs");
  if (it == args.end())
    return 1;
  unsigned int jobs = 0;
  if (it + 1 == args.end() || !ParseUnsigned(*(it + 1), jobs) || jobs == 0 || jobs > 1024) {
    std::cerr << "\n>> yfl2data: **ERROR** --jobs needs a number of fits (1 to 1024) to run at a time! Quitting..."
              << std::endl;
    return -1;
  }
  args.erase(it, it + 2);
  return static_cast<int>(jobs);
}

namespace
{

// The evaluated command line. Yfl2DataMain fills it step by step, and the run modes take it as
// constant.
struct Settings {
  std::vector<unsigned int> paramList;
  // True for the DB format, false for simple columns; the default file name follows it.
  bool db = true;
  std::string outFile;
  // False for the output name "none" and when input files are merely generated. The header options
  // and "nosummary" are then not evaluated.
  bool write = true;
  int templateCode = 0; // 0 nothing, -1 "fit", > 0 the template run
  // With a template, each input file is generated from the run before instead of the template. The
  // default true also applies to "yfl-", which has no variant that changes it.
  bool chain = true;
  bool inputOnly = false;
  std::vector<std::string> fitOptions;
  bool normalMode = true;
  unsigned int preAnalysis = YFL2DATA_GLOBAL;
  unsigned int headerMode = YFL2DATA_HEADER_IF_NEW;
  // Turned on in Yfl2DataMain when a table is written and "nosummary" is absent; it makes the run
  // data files and the startup file be read.
  bool summary = false;
  int jobs = 1;
};

// The "yfl-" option also sets a template code, so the code alone does not tell whether xelofit has
// to run.
bool Fitting(const Settings& s)
{
  return s.templateCode != 0 && !s.inputOnly;
}

// The fits of the run-by-run mode when they do not depend on each other:
// up to jobs at a time, each child's output shown whole and in run order.
void FitInParallel(const std::vector<std::string>& names, const Settings& s, std::vector<PFitOutcome>& outcomes)
{
  const size_t n = names.size();
  // All vectors get their full size before the threads start. Every worker can then store its
  // result at its own index without a reallocation.
  outcomes.assign(n, PFitOutcome());
  std::vector<std::string> output(n);
  std::vector<bool> done(n, false);
  std::mutex mutex;
  std::condition_variable cv;
  // Hands out the run indices: the atomic increment gives each index to one worker, and a worker
  // ends when it draws an index of n or more.
  std::atomic<size_t> next{0};
  const unsigned int cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t jobs = std::min(n, static_cast<size_t>(s.jobs));
  // The cores are shared among the simultaneous fits: 16 cores and 4 jobs give 4 threads per fit,
  // while 4 cores and 8 jobs still give 1. The inner maximum avoids a division by zero for an
  // empty run list.
  const int threads = static_cast<int>(std::max<size_t>(1, cores / std::max<size_t>(1, jobs)));
  auto work = [&] {
    for (size_t i = next++; i < n; i = next++) {
      std::string text;
      const PFitOutcome outcome = RunXelofit(names[i], s.fitOptions, threads, &text);
      // The fit itself runs without the lock; it is taken only for storing the result. The
      // vector<bool> packs its flags into common words, so even writes to different indices need
      // the mutex.
      std::lock_guard<std::mutex> lock(mutex);
      outcomes[i] = outcome;
      output[i] = std::move(text);
      done[i] = true;
      cv.notify_all();
    }
  };
  std::vector<std::thread> pool;
  for (size_t j = 0; j < jobs; ++j)
    pool.emplace_back(work);
  // The calling thread prints in run order while the workers may finish in any order. If run 2
  // ends before run 1, its text waits in output until run 1 has been shown.
  for (size_t i = 0; i < n; ++i) {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] { return done[i]; });
    std::cout << output[i] << std::flush;
    output[i].clear();
    if (!outcomes[i].ok)
      ReportFitFailure(names[i], outcomes[i], s.write);
  }
  // All results have been printed by now, but the threads still have to be joined: destroying a
  // joinable std::thread terminates the program.
  for (auto& t : pool)
    t.join();
}

// The table entry of the present run after its fit: a failed fit is left
// out, so is a fit description that cannot be read (the reader reports it);
// WriteOutput's result.
int TableEntry(PYfl2Data& batch, const Settings& s, const std::string& name, const PFitOutcome& fit,
               std::vector<unsigned int>& failedFits)
{
  // Every way out of this function has to move the batch on to the next run. The loop in RunByRun
  // ends when no present run is left and has no advance of its own after a call. The run number is
  // recorded before the skip, as the present run changes with it.
  if (!fit.ok) {
    failedFits.push_back(batch.GetPresentRun());
    batch.SkipPresentRun(false);
    return 0;
  }
  // Without a table the call is still made, with the name "none", because it is what advances to
  // the next run.
  if (!s.write)
    return batch.WriteOutput("none", s.paramList, s.db, s.headerMode, false, 0);
  // An unreadable fit description leaves out this run alone: the result 0 lets the remaining runs
  // continue, and the run is not counted among the failed fits.
  if (batch.ReadYflFile(name) != PYFL_SUCCESS) {
    batch.SkipPresentRun(false);
    return 0;
  }
  if (s.summary)
    batch.ReadRunDataFile();
  return batch.WriteOutput(s.outFile, s.paramList, s.db, s.headerMode, false, 0);
}

// The run-by-run mode: generation, fit and table entry of every run.
int RunByRun(PYfl2Data& batch, const Settings& s, std::vector<unsigned int>& failedFits)
{
  if (s.summary)
    batch.ParseXmlStartupFile();
  // Fits are independent when the input files already exist (-1) or all come from the template. In
  // a chain, each input needs the result of the fit before it, so --jobs cannot apply.
  const bool independent = Fitting(s) && (s.templateCode == -1 || !s.chain);
  if (s.jobs > 1 && Fitting(s) && !independent)
    std::cout << "\n>> yfl2data: **INFO** The chained fits depend on each other: they run one after the other."
              << std::endl;

  // generation (and fits, one by one) in run order
  std::vector<std::string> names;
  std::vector<PFitOutcome> outcomes;
  // In the parallel case the loop below merely generates the files and collects the names; the
  // fits and the table entries follow after it.
  const bool parallel = s.jobs > 1 && independent;
  unsigned int previous = 0;
  for (unsigned int r = batch.GetPresentRun(); r != 0; r = batch.GetPresentRun()) {
    const std::string name = batch.YflFileName(r);
    if (s.templateCode > 0) {
      // Example with fit-2046 for the runs 2047 to 2049: the sources are 2046, 2047 and 2048. With
      // fit-2046! it is 2046 each time.
      const unsigned int from = (previous == 0 || !s.chain) ? static_cast<unsigned int>(s.templateCode) : previous;
      if (!batch.PrepareNewInputFile(from, false)) {
        std::cerr << "\n>> yfl2data: **ERROR** Input file generation has not been successful! Quitting..." << std::endl;
        return YFL2DATA_EXIT_ERROR;
      }
    }
    previous = r;
    names.push_back(name);
    if (!parallel) {
      // Without a fit the outcome has to count as successful, otherwise TableEntry would leave out
      // runs whose fit descriptions exist already.
      PFitOutcome outcome;
      outcome.ok = true;
      if (Fitting(s)) {
        outcome = RunXelofit(name, s.fitOptions);
        if (!outcome.ok)
          ReportFitFailure(name, outcome, s.write);
      }
      // the table entry right after the fit: a chained generation reads
      // the file the fit has just rewritten
      if (TableEntry(batch, s, name, outcome, failedFits) == -1)
        return YFL2DATA_EXIT_ERROR;
      continue;
    }
    // No table entry is made here in the parallel case, so the step to the next run has to be
    // explicit.
    batch.NextRun();
  }
  if (!parallel)
    return YFL2DATA_EXIT_DONE;

  FitInParallel(names, s, outcomes);
  // The generation loop has used up the run list. Rewinding it makes the present run agree with
  // names[i] again, and TableEntry then advances both in step.
  batch.RewindRuns();
  for (size_t i = 0; i < names.size(); ++i)
    if (TableEntry(batch, s, names[i], outcomes[i], failedFits) == -1)
      return YFL2DATA_EXIT_ERROR;
  return YFL2DATA_EXIT_DONE;
}

// The global modes: one fit description over all runs.
int Global(PYfl2Data& batch, const Settings& s, std::vector<unsigned int>& failedFits)
{
  // The common file is named after the first run with "+global" added, so the name has to be
  // formed before any run is skipped or written.
  const std::string name = batch.YflFileName(batch.GetPresentRun(), "+global");
  if (s.templateCode > 0 &&
      !batch.PrepareGlobalInputFile(static_cast<unsigned int>(s.templateCode), name, s.preAnalysis)) {
    std::cerr << "\n>> yfl2data: **ERROR** Input file generation has not been successful! Quitting..." << std::endl;
    return batch.IsOutOfMemory() ? pxelo::kExitNoMemory : YFL2DATA_EXIT_ERROR;
  }
  if (Fitting(s)) {
    const PFitOutcome outcome = RunXelofit(name, s.fitOptions);
    if (!outcome.ok) {
      ReportFitFailure(name, outcome, s.write);
      // One fit stands for all runs, so its failure marks every one of them as failed. Skipping
      // them empties the run list, and the result is still DONE: Yfl2DataMain derives the exit
      // code from failedFits.
      failedFits = batch.GetRunVector();
      while (batch.GetPresentRun() != 0)
        batch.SkipPresentRun(true);
      return YFL2DATA_EXIT_DONE;
    }
  }
  if (!s.write)
    return YFL2DATA_EXIT_DONE;
  if (s.summary)
    batch.ParseXmlStartupFile();
  // Unlike in the run-by-run mode, an unreadable fit description ends the program with the
  // reader's status, as there is no other file to go on with.
  const int status = batch.ReadYflFile(name);
  if (status != PYFL_SUCCESS)
    return status;
  if (s.summary)
    batch.ReadRunDataFile();
  // The file is read once and one table entry is written per run. The counter tells WriteOutput
  // which entry it is, starting at 0, and each successful call has to advance the present run for
  // the loop to end.
  for (unsigned int counter = 0; batch.GetPresentRun() != 0; ++counter)
    if (batch.WriteOutput(s.outFile, s.paramList, s.db, s.headerMode, true, counter) == -1)
      return YFL2DATA_EXIT_ERROR;
  return YFL2DATA_EXIT_DONE;
}

// Run list and extension (the first arguments): 0, or the exit code.
int RunListAndExtension(PArgList& args, std::unique_ptr<PYfl2Data>& batch)
{
  // The function reads args[0] and args[1] without a test; Yfl2DataMain guarantees at least two
  // arguments. All forms remove what they use, so that args holds just the options afterwards.
  auto noExtension = [] {
    std::cerr << "\n>> yfl2data: **ERROR** No yfl-file extension specified! Quitting now..." << std::endl;
    return YFL2DATA_EXIT_ERROR;
  };
  std::string extension;
  std::vector<unsigned int> runs;
  unsigned int first = 0, last = 0;
  std::string runListFile;
  enum { kList, kRange, kRun, kFile } form;
  if (!args[0].empty() && args[0][0] == '[') {
    form = kList;
    size_t start = 0;
    // The opening bracket may stand alone or be attached to the first number. A lone one is
    // skipped by starting at 1, an attached one is cut off, so that the text for the parser
    // contains no bracket.
    if (args[0] == "[")
      start = 1;
    else
      args[0].erase(0, 1);
    // The shell may have split the list at its blanks, so the closing bracket is searched over
    // several arguments.
    size_t close = start;
    while (close < args.size() && args[close].find(']') == std::string::npos)
      ++close;
    if (close >= args.size()) {
      std::cerr << "\n>> yfl2data: **ERROR** You used a run list without closing bracket (])! Quitting "
                   "now."
                << std::endl;
      return YFL2DATA_EXIT_ERROR;
    }
    // For "[2047:2053:2", "2056]" and "_tf_histo", close is 1 and listEnd is 2, with the bracket
    // cut from the second argument. For "[", "2047", "]" and "_tf_histo", close and listEnd are
    // both 2, which leaves the lone bracket out.
    size_t listEnd = close + 1;
    if (args[close] == "]" && close != start)
      listEnd = close;
    else
      args[close].erase(args[close].rfind(']'));
    std::string text;
    // The pieces are joined with blanks again, since neighbouring numbers would otherwise run
    // together: the first example gives "2047:2053:2 2056 ".
    for (size_t i = start; i < listEnd; ++i)
      text += args[i] + " ";
    PStringNumberList list(text);
    std::string error;
    if (!list.Parse(error, false)) {
      std::cerr << "\n>> yfl2data: " << error << " - Quitting now." << std::endl;
      return YFL2DATA_EXIT_ERROR;
    }
    runs = list.GetList();
    if (close + 1 >= args.size())
      return noExtension();
    extension = args[close + 1];
    // Removes the list, its closing bracket and the extension, that is, close + 2 arguments from
    // the front.
    args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(close) + 2);
  } else if (isNumber(args[0], &first) && isNumber(args[1], &last)) {
    // Two leading numbers are taken as first and last run, before the single-run form is tried. An
    // extension that is itself a number is therefore read as the last run.
    form = kRange;
    if (args.size() < 3)
      return noExtension();
    extension = args[2];
    args.erase(args.begin(), args.begin() + 3);
  } else if (isNumber(args[0], &first)) {
    form = kRun;
    extension = args[1];
    args.erase(args.begin(), args.begin() + 2);
  } else {
    // Anything that is neither a bracket nor a number is taken as the name of a run list file.
    form = kFile;
    runListFile = args[0];
    extension = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  // the extension is part of every file name: no folder may come with it
  if (extension.find('/') != std::string::npos) {
    std::cerr << "\n>> yfl2data: **ERROR** The yfl-file extension '" << extension
              << "' must not contain '/'! Quitting now..." << std::endl;
    return YFL2DATA_EXIT_ERROR;
  }
  // The batch object is created only after the extension has been accepted, because it builds the
  // file names from it.
  batch = std::make_unique<PYfl2Data>(extension);
  int result = 0;
  switch (form) {
  case kList:
    result = batch->SetRunNumbers(runs);
    break;
  case kRange:
    result = batch->SetRunNumbers(first, last);
    break;
  case kRun:
    result = batch->SetRunNumbers(first);
    break;
  case kFile:
    result = batch->SetRunNumbers(runListFile);
    break;
  }
  // Two kinds of failure are kept apart: -1 ends with the general error code, 1 with the exit code
  // for run numbers out of range.
  if (result == -1)
    return YFL2DATA_EXIT_ERROR;
  if (result == 1) {
    std::cerr << "\n>> yfl2data: **ERROR** The run numbers are out of range! Quitting..." << std::endl;
    return YFL2DATA_EXIT_RUN_RANGE;
  }
  return 0;
}

} // namespace

int Yfl2DataMain(int argc, char* argv[])
{
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::cout << "\n" << PXeloVersionString("yfl2data") << "\n" << std::endl;
    return YFL2DATA_EXIT_USAGE;
  }
  // This also answers a lone --help, which needs no test of its own. Past this point there are at
  // least two arguments, as RunListAndExtension requires.
  if (argc <= 2) {
    yfl2data_syntax();
    return YFL2DATA_EXIT_USAGE;
  }
  PArgList args(argv + 1, argv + argc);
  Settings s;

  // 2. the runs and the extension
  std::unique_ptr<PYfl2Data> batch;
  if (const int rc = RunListAndExtension(args, batch); rc != 0)
    return rc;

  // 3. - 5.
  if (yfl2data_paramList(args, s.paramList) < 0)
    return YFL2DATA_EXIT_ERROR;
  // From here on each evaluation takes its words out of args. The order matters: --jobs and
  // paramList have to be gone before the check for unknown arguments, and "data" has to be known
  // before the default output name is chosen.
  s.jobs = yfl2data_jobs(args);
  if (s.jobs < 0)
    return YFL2DATA_EXIT_ERROR;
  if (const std::string bad = yfl2data_validArguments(args); !bad.empty()) {
    std::cerr << "\n>> yfl2data: **ERROR** Unknown argument: " << bad << ". Quitting..." << std::endl;
    return YFL2DATA_EXIT_ERROR;
  }
  // useOption gives true when the word is absent, so this selects the DB format unless "data" is
  // given.
  s.db = yfl2data_useOption(args, "data");
  s.outFile = yfl2data_outputfile(args, s.db);
  // The comparison ignores case, so "-o NONE" switches the output off as well.
  s.write = strutil::ToLower(s.outFile) != "none";
  // the table is read back: a device or pipe may never end
  if (s.write && PathKind(s.outFile) == PPathKind::kOther) {
    std::cerr << "\n>> yfl2data: **ERROR** The output file " << s.outFile << " is not a regular file! Quitting..."
              << std::endl;
    return YFL2DATA_EXIT_ERROR;
  }

  // 7. fitting and generation
  s.templateCode = yfl2data_doFitting(args, s.chain);
  auto templateError = [] {
    std::cerr << "\n>> yfl2data: **ERROR** The given template has not a valid run number! Quitting..." << std::endl;
    return YFL2DATA_EXIT_TEMPLATE;
  };
  if (s.templateCode == -3)
    return templateError();
  if (s.templateCode == -2) {
    std::cerr << "\n>> yfl2data: **ERROR** More than one fitting options are specified! Quitting..." << std::endl;
    return YFL2DATA_EXIT_FIT_OPTIONS;
  }
  // The "yfl-" option is looked at only without any fit option, in line with the usage text.
  if (s.templateCode == 0) {
    s.templateCode = yfl2data_doInputCreation(args, s.inputOnly);
    if (s.templateCode == -3)
      return templateError();
    if (s.inputOnly) {
      // Generating input files yields no fit results to collect, so an output name given on the
      // command line is overridden.
      s.outFile = "none";
      s.write = false;
    }
  }
  // These options are passed on to xelofit. Without a fit or generation option they stay in args
  // and appear in the list of unused arguments.
  if (s.templateCode != 0) {
    const std::pair<const char*, const char*> pairs[] = {{"-k", "--keep-mn2-output"},
                                                         {"-t", "--title-from-data-file"},
                                                         {"-e", "--estimateN0"},
                                                         {"-p", "--per-run-block-chisq"}};
    // Either spelling is accepted, and the short one is what goes into the options for xelofit.
    for (const auto& p : pairs)
      if (!yfl2data_useOption(args, p.first) || !yfl2data_useOption(args, p.second))
        s.fitOptions.push_back(p.first);
  }

  // 8. global modes
  const bool global = !yfl2data_useOption(args, "global");
  if (!yfl2data_useOption(args, "global+!")) {
    s.preAnalysis = YFL2DATA_GLOBAL_PLUS_TEMPLATE;
    s.normalMode = false;
  } else if (!yfl2data_useOption(args, "global+")) {
    s.preAnalysis = YFL2DATA_GLOBAL_PLUS_CHAINED;
    s.normalMode = false;
  } else {
    s.normalMode = !global;
  }

  // 9. digits and range of the run numbers
  const unsigned int first = s.templateCode > 0 ? static_cast<unsigned int>(s.templateCode) : batch->GetPresentRun();
  if (const int rc = batch->DetermineRunNumberDigits(first, s.normalMode); rc != 0)
    return rc;
  if (const int rc = batch->CheckRunNumbersInRange(); rc != 0) {
    std::cerr << "\n>> yfl2data: **ERROR** At least one given run number is out of range! Quitting..." << std::endl;
    return rc;
  }

  // 10. table settings
  if (s.write) {
    // Both options are read into variables before they are compared, so that both are removed from
    // args. Giving both or neither means the same: a header only for a new file.
    const bool header = !yfl2data_useOption(args, "header");
    const bool noheader = !yfl2data_useOption(args, "noheader");
    s.headerMode =
        header == noheader ? YFL2DATA_HEADER_IF_NEW : (header ? YFL2DATA_HEADER_FORCE : YFL2DATA_HEADER_NEVER);
    // True unless "nosummary" is given, again because useOption reports absence.
    s.summary = yfl2data_useOption(args, "nosummary");
    if (!yfl2data_useOption(args, "new")) {
      std::string content;
      // The file is read to find out whether there is one to empty; its content is not used
      // afterwards.
      if (ReadWholeFile(s.outFile, content, true)) {
        std::cout << "\n>> yfl2data: **INFO** Deleting output file " << s.outFile << std::endl;
        std::string error;
        if (!WriteFileAtomic(s.outFile, "", &error)) {
          std::cerr << "\n>> yfl2data: **ERROR** The output file " << s.outFile << " cannot be emptied (" << error
                    << ")! Quitting..." << std::endl;
          return YFL2DATA_EXIT_ERROR;
        }
      } else {
        std::cout << "\n>> yfl2data: **INFO** Ignoring the 'new' option since " << s.outFile << " does not exist yet."
                  << std::endl;
      }
      // With "new" the table starts afresh and gets its header, unless "noheader" stands alone.
      // This replaces the mode chosen above.
      s.headerMode = (noheader && !header) ? YFL2DATA_HEADER_NEVER : YFL2DATA_HEADER_FORCE;
    }
  }

  // 11. - 12.
  std::vector<unsigned int> failedFits;
  // Failed fits do not end up in this code: they are gathered in failedFits, and both modes still
  // return DONE. Other results skip the closing part below.
  const int rc = s.normalMode ? RunByRun(*batch, s, failedFits) : Global(*batch, s, failedFits);
  if (rc != YFL2DATA_EXIT_DONE)
    return rc;

  // 14. closing
  if (s.write) {
    fileio::GrowingFile table;
    // The file may be absent although output was wanted, for instance when every fit failed; this
    // is worth a warning but does not change the exit code.
    if (PathKind(s.outFile) == PPathKind::kRegular) {
      // two line ends added at the end, the table itself not read
      if (!table.Open(s.outFile) || !table.Write(table.Size(), "\n\n") || !table.Close())
        std::cerr << "\n>> yfl2data: **ERROR** The output file " << s.outFile << " cannot be opened! Please check!"
                  << std::endl;
    } else {
      std::cerr << "\n>> yfl2data: **WARNING** No output has been written to the file " << s.outFile << "!"
                << "\n>> yfl2data: **WARNING** Please check the range of runs and the specified options!" << std::endl;
    }
  }
  // What is still in args was accepted as a known word but had no effect in this mode, for example
  // "header" together with "-o none".
  if (!args.empty()) {
    std::cout << "\n>> yfl2data: **INFO** The following command line arguments have been specified but not been "
                 "used: \n>> yfl2data: **INFO**";
    for (const auto& a : args)
      std::cout << " " << a;
    std::cout << std::endl;
  }
  int exitCode = YFL2DATA_EXIT_DONE;
  // Failed fits are reported after the table has been completed, so the results of the other runs
  // are kept while the exit code still shows the failure.
  if (!failedFits.empty()) {
    std::cerr << "\n>> yfl2data: **ERROR** " << failedFits.size() << " fit(s) failed, left out of the output:";
    for (unsigned int r : failedFits)
      std::cerr << " " << r;
    std::cerr << std::endl;
    exitCode = YFL2DATA_EXIT_FIT_FAILED;
  }
  // Destroys the batch object before the closing message, so anything its destructor does is
  // finished when "done" appears.
  batch.reset();
  std::cout << "\n>> yfl2data: done ..." << std::endl;
  return exitCode;
}

} // namespace pxelo
