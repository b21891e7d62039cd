/*
 * Runs the viewer from its argument list to its exit status. Parsed options decide between a text
 * answer and a real run; a real run loads the optional startup file, the fit description, the data
 * and the run list in that order, as each step needs the ones before it. The canvases get raw
 * pointers to the fit description and the run list, which therefore live in the enclosing function
 * until the canvases are gone. Batch output is written while the canvases are built, whereas
 * windows wait for the event loop. Paths that were read are registered so that an export cannot
 * replace them.
 */
#include "PXeloViewProgram.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "PApplication.h"
#include "PCanvas.h"
#include "PFileUtil.h"
#include "PRunDataHandler.h"
#include "PRunListCollection.h"
#include "PStartupHandler.h"
#include "PThreadPolicy.h"
#include "PUserFcnRegistry.h"
#include "PXeloCanvas.h"
#include "PXeloMemory.h"
#include "PXeloVersion.h"
#include "PXeloViewArgs.h"
#include "PXeloViewModel.h"
#include "PYflHandler.h"

#ifndef XELO_BUILD_TYPE
// Fallback that keeps the version text complete when the build does not define its type.
#define XELO_BUILD_TYPE "unknown"
#endif

namespace
{

void PrintVersion()
{
  std::cout << "\n"
            << PXeloVersionString("xeloview") << " (" << XELO_BUILD_TYPE << "), ROOT-file library version: rootio 1\n";
}

void PrintDynamicPath()
{
  // Directories are joined with a colon that is put in front of each entry but the first, so an
  // empty search path prints as ''.
  std::string paths;
  for (const auto& d : PUserFcnRegistry::GetLibrarySearchPath())
    paths += (paths.empty() ? "" : ":") + d;
  std::cout << "\nxeloview: internal dynamic search paths for shared libraries/root dictionaries:\n  '" << paths
            << "'\n";
}

// False, with the message, when a batch export would replace a file the
// viewer read.
bool MayExport(const std::string& file, const char* what)
{
  // InputReplacedBy names the registered input that the file would overwrite, or gives an empty
  // string. The answer is thus meaningful only after XeloViewMain has registered its inputs.
  const std::string in = pxelo::InputReplacedBy(file);
  if (in.empty())
    return true;
  std::cerr << "\n>> xeloview **ERROR** the " << what << " " << file << " would replace " << in
            << ", which the viewer read; it is not written." << std::endl;
  return false;
}

} // namespace

// Failures before the canvas loop return at once with their own exit code. From the loop on,
// failures are kept in exitCode, so that the clean-up at the end runs in every case.
int XeloViewMain(int argc, char** argv)
{
  const std::vector<std::string> args(argv + 1, argv + argc);
  const PXeloViewCommand cmd = ParseXeloViewArgs(args);
  switch (cmd.action) {
  case PXeloViewAction::kVersion:
    PrintVersion();
    return pxelo::kExitOk;
  case PXeloViewAction::kShowDynamicPath:
    PrintDynamicPath();
    return pxelo::kExitOk;
  case PXeloViewAction::kUsage:
    // Usage is reached both by a request for help and by wrong arguments. Only the latter carry an
    // error text, and the parser has already chosen the matching exit code.
    if (!cmd.error.empty())
      std::cerr << "\n" << cmd.error << "\n" << std::endl;
    std::cout << XeloViewUsage();
    return cmd.exitCode;
  case PXeloViewAction::kRun:
    break;
  }
  const PXeloViewOptions& opt = cmd.options;

  // the startup file: data paths, Fourier defaults, markers and colours
  auto startup = std::make_unique<PStartupHandler>();
  // The startup file is optional: without it, or when it cannot be parsed, the program goes on
  // with a warning.
  if (startup->StartupFileFound()) {
    xml::SaxParser parser;
    parser.ConnectToHandler(startup.get());
    if (parseXmlFile(&parser, startup->GetStartupFilePath()) != 0) {
      std::cerr << "\n>> xeloview **WARNING** Reading/parsing xelofit_startup.xml failed.\n"
                << "\n>>                      Any graph will appear with random symbols and colors!\n"
                << std::endl;
      // A null startup is the sign for the code below to choose the constructors without data
      // paths, markers and colours. Dropping the handler also keeps lists from a half-read file
      // out of use.
      startup.reset();
    } else {
      startup->CheckLists();
    }
  } else {
    std::cerr << "\n>> xeloview **WARNING** couldn't find " << startup->GetStartupFilePath() << std::endl;
    startup.reset();
  }

  // the fit description
  auto yfl = std::make_unique<PYflHandler>(opt.yflPath.c_str(), nullptr, false);
  const int status =
      pxelo::ReadFitDescription(*yfl,
                                {"\n>> xeloview **SYNTAX ERROR** in file " + opt.yflPath + ", full stop here.\n",
                                 "\n>> xeloview **ERROR** couldn't find '" + opt.yflPath + "'\n",
                                 "\n>> xeloview **UNKNOWN ERROR** when trying to read the yfl-file\n"},
                                std::cerr);
  if (status != pxelo::kExitOk)
    return status;

  // the runs the PLOT blocks show, each once
  std::vector<int> viewRuns;
  // PLOT blocks may name the same run several times; the search before each insertion keeps one
  // entry per run, in order of first appearance.
  for (const auto& plot : *yfl->GetYflPlotList())
    for (const int r : plot.fRuns)
      if (std::find(viewRuns.begin(), viewRuns.end(), r) == viewRuns.end())
        viewRuns.push_back(r);

  // Without a startup file the handler is built without a data path list.
  auto data = startup ? std::make_unique<PRunDataHandler>(yfl.get(), startup->GetDataPathList())
                      : std::make_unique<PRunDataHandler>(yfl.get());
  data->ReadData();
  if (!data->IsAllDataAvailable()) {
    std::cerr << "\n>> xeloview **ERROR** Couldn't read all data files, will quit ..." << std::endl;
    return pxelo::kExitDataMissing;
  }

  // the sums with the default thread policy (every core)
  auto runList = std::make_unique<PRunListCollection>(yfl.get(), data.get(), opt.theoAsData,
                                                      std::make_shared<const PThreadPolicy>());
  for (unsigned int i = 0; i < yfl->GetNoOfRuns(); ++i) {
    // PLOT blocks count runs from 1 while the run list counts from 0: run 3 of a PLOT block is
    // matched at i = 2. Runs that no PLOT block shows are passed over and cost no calculation.
    if (std::find(viewRuns.begin(), viewRuns.end(), int(i) + 1) == viewRuns.end())
      continue;
    if (!runList->Add(static_cast<int>(i), kView)) {
      const std::string* name = (*yfl->GetYflRunList())[i].GetRunName(0);
      // (no line break after the name)
      std::cerr << "\n>> xeloview **ERROR** Couldn't handle run no " << i << " " << (name ? *name : std::string())
                << std::flush;
      return pxelo::kExitRunRefused;
    }
  }

  // no export replaces a file the viewer read
  const pxelo::InputScope inputs;
  // Registration has to come before the canvas loop, because MayExport compares each export name
  // with these paths. The named scope object above lives until the function returns, so it covers
  // all exports.
  pxelo::RegisterInput(opt.yflPath);
  if (startup)
    pxelo::RegisterInput(startup->GetStartupFilePath());
  for (const auto& in : data->GetReadFilePaths())
    pxelo::RegisterInput(in);

  // the key and menu state every canvas of this viewer shares
  const auto shared = std::make_shared<PXeloCanvasSharedState>();

  // batch exports need no display; windows do (Qt would abort without one)
  if (!opt.Batch() && !xcanvas::PApplication::HasDisplay()) {
    std::cerr << "\n>> xeloview **ERROR** no display found (DISPLAY is not set), no canvas can be shown."
              << "\n>> Batch output needs no display: e.g. xeloview " << opt.yflPath << " --png" << std::endl;
    return pxelo::kExitCanvas;
  }
  int appArgc = argc;
  xcanvas::PApplication app(appArgc, argv, opt.Batch());

  // Declared after the application, so the canvases are destroyed before it even if the scope is
  // left by an exception.
  std::vector<std::unique_ptr<PXeloCanvas>> canvases;
  int exitCode = pxelo::kExitOk;
  const size_t plots = yfl->GetYflPlotList()->size();
  for (size_t i = 0; i < plots; ++i) {
    // Each window is shifted by 100 in x and y against the one before: plots 0, 1 and 2 start at
    // 10, 110 and 210.
    const int pos = 10 + 100 * int(i);
    const char* title = yfl->GetYflTitle()->c_str();
    auto canvas = startup
                      ? std::make_unique<PXeloCanvas>(int(i), title, pos, pos, 800, 600, startup->GetFourierDefaults(),
                                                      startup->GetMarkerList(), startup->GetColorList(), opt.Batch(),
                                                      opt.fourier, opt.averaged, opt.theoAsData)
                      : std::make_unique<PXeloCanvas>(int(i), title, pos, pos, 800, 600, opt.Batch(), opt.fourier,
                                                      opt.averaged, opt.theoAsData);
    if (!canvas->IsValid()) {
      std::cerr << "\n>> xeloview **SEVERE ERROR** Couldn't invoke all necessary objects, will quit." << std::endl;
      exitCode = pxelo::kExitCanvas;
      break;
    }
    // The setters come first, since the three Update calls below draw from the fit description and
    // the run list set here.
    canvas->SetTimeout(opt.timeout);
    canvas->SetYflHandler(yfl.get());
    canvas->SetRunListCollection(runList.get());
    canvas->SetSharedState(shared);
    canvas->UpdateParamTheoryPad();
    canvas->UpdateDataTheoryPad();
    canvas->UpdateInfoPad();
    // Validity is tested a second time because the updates can fail after a successful
    // construction.
    if (!canvas->IsValid()) {
      exitCode = pxelo::kExitCanvas;
      break;
    }
    // a Fourier view that could not be computed is not exported as if it were
    if (opt.Batch() && canvas->IsFourierFailed()) {
      std::cerr << "\n>> xeloview **ERROR** the Fourier view of PLOT block " << i
                << " could not be computed; nothing is exported." << std::endl;
      exitCode = canvas->IsFourierOutOfMemory() ? pxelo::kExitNoMemory : pxelo::kExitExport;
      break;
    }
    canvas->EndsApplication(app);
    // every requested export is written before the program ends
    std::string file;
    if (opt.graphics) {
      // When no name can be derived, the overwrite test is skipped and SaveGraphicsAndQuit alone
      // decides about success. A failed export sets the exit code, but the loop goes on with the
      // next PLOT block.
      const bool named = GraphicsFileName(opt.yflPath, int(i), opt.fourier, opt.graphicsFormat, file);
      if ((named && !MayExport(file, "graphics file")) ||
          !canvas->SaveGraphicsAndQuit(opt.yflPath.c_str(), opt.graphicsFormat.c_str()))
        exitCode = pxelo::kExitExport;
    }
    // The ASCII file name carries no plot number, so only the first PLOT block is exported; later
    // ones would overwrite it.
    if (opt.ascii && i == 0) {
      if (!ViewerDerivedFileName(opt.yflPath, ".dat", file)) {
        std::cerr << "\n>> xeloview **ERROR** no ASCII export file name for " << opt.yflPath << "." << std::endl;
        exitCode = pxelo::kExitExport;
      } else if (!MayExport(file, "ASCII export") || !canvas->ExportData(file.c_str(), true)) {
        exitCode = pxelo::kExitExport;
      }
      emit canvas->Done(0);
    }
    // The vector takes ownership, which keeps the windows alive during the event loop.
    canvases.push_back(std::move(canvas));
    // the ASCII export alone needs the first PLOT block only
    if (opt.ascii && !opt.graphics)
      break;
  }

  // After an error the event loop is not entered, even if some canvases were already built.
  if (!opt.Batch() && exitCode == pxelo::kExitOk) {
    const int loopStatus = app.Run();
    if (loopStatus != 0)
      exitCode = loopStatus;
  }
  // clean-up: canvases first, then the application (end of scope), the
  // collection, the data and the fit description
  canvases.clear();
  return exitCode;
}
