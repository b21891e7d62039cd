// The driver of xeloFT.
#include "PXeloFTMain.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <iostream>
#include <memory>

#include <sys/stat.h>

#include "PFileUtil.h"
#include "PFourier.h"
#include "PPrepFourier.h"
#include "PRunDataHandler.h"
#include "PStartupHandler.h"
#include "PXeloExit.h"
#include "PXeloFTDataSets.h"
#include "PXeloFTOutput.h"
#include "PXeloMemory.h"
#include "PYflHandler.h"
#include "StrUtil.h"
#include "XmlSax.h"

namespace fs = std::filesystem;

namespace
{

void Error(const std::string& msg)
{
  std::cerr << std::endl << ">> xeloFT **ERROR** " << msg << std::endl;
}

// Whether the engines of every data set, all alive at once, and the
// spectra taken from each (the dump two, the canvas five) fit into the
// memory left; false after the message naming the request.
bool TransformsFit(const std::vector<std::unique_ptr<rootio::TH1F>>& histos, unsigned int power, bool dump)
{
  const double spectra = dump ? 2.0 : 5.0;
  double bytes = 0.0, longest = 0.0;
  for (const auto& h : histos) {
    const double length = PFourier::TransformLength(std::max(0, h->GetNbinsX() - 2) + 0.5, power);
    bytes += PFourier::EngineBytes(length) + spectra * PFourier::SpectrumBytes(length);
    longest = std::max(longest, length);
  }
  std::cerr << std::flush;
  return pxelo::MemoryFits(bytes, "\n>> xeloFT **ERROR** ",
                           "the Fourier transforms of " + std::to_string(histos.size()) + " data set" +
                               (histos.size() == 1 ? "" : "s") + " for -fp " + std::to_string(power) + " (up to " +
                               std::to_string(static_cast<long long>(longest)) + " points each)",
                           std::cerr);
}

// Refuses an output that would replace an input; true when it may be written.
bool OutputAllowed(const std::string& output, const char* what)
{
  const std::string input = xeloFT_inputAt(output);
  if (input.empty())
    return true;
  Error(std::string("the ") + what + " '" + output + "' would replace the input '" + input + "', nothing written.");
  return false;
}

double MilliTime()
{
  using namespace std::chrono;
  return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

} // namespace

std::string xeloFT_graphicsFileName(const xeloFT_startup_param& param)
{
  const std::string name = !param.yflFileList.empty()    ? param.yflFileList[0]
                           : !param.dataFileList.empty() ? param.dataFileList[0]
                                                         : std::string();
  // the suite's rule (the last ".yfl" of the file name, else its extension);
  // a file name without extension gets one
  const std::string derived = PYflDerivedFileName(name, "." + param.graphicsExt);
  return derived.empty() ? name + "." + param.graphicsExt : derived;
}

std::string xeloFT_inputAt(const std::string& output)
{
  return pxelo::InputReplacedBy(output);
}

int xeloFT_main(int argc, char* argv[], const xeloFT_canvasRunner& canvas)
{
  if (argc <= 1) {
    xeloFT_syntax();
    return XELOFT_EXIT_OK;
  }

  xeloFT_startup_param param;
  xeloFT_init(param);
  const int parsed = xeloFT_parse_options(argc, argv, param);
  if (parsed == XELOFT_PARSE_ERROR) {
    xeloFT_syntax();
    return XELOFT_EXIT_OPTIONS;
  }
  if (parsed == XELOFT_PARSE_DONE)
    return XELOFT_EXIT_OK;

  // the files of the command line first: an output over one of them is
  // named as given there
  const pxelo::InputScope inputScope;
  for (const auto& yfl : param.yflFileList)
    pxelo::RegisterInput(yfl);
  for (const auto& file : param.dataFileList)
    pxelo::RegisterInput(file);

  if (!param.templateFileName.empty()) {
    // no file bounds the histogram numbers here, only the list's own limit
    int tooLarge = 0;
    if (!xeloFT_expandHistos(param, INT_MAX, tooLarge))
      return XELOFT_EXIT_OPTIONS;
    if (!OutputAllowed(param.templateFileName, "template fit description"))
      return XELOFT_EXIT_WRITE;
    // the template is a new file: a fit description it replaced would lose
    // the user's edits
    struct stat st;
    if (lstat(param.templateFileName.c_str(), &st) == 0) {
      Error("the template fit description '" + param.templateFileName +
            "' exists already; it is not replaced, nothing written.");
      return XELOFT_EXIT_WRITE;
    }
    return xeloFT_dumpYflFile(param) ? XELOFT_EXIT_OK : XELOFT_EXIT_WRITE;
  }

  // Of the startup file only the data paths, markers and colours are used.
  auto startup = std::make_unique<PStartupHandler>();
  if (startup->StartupFileFound()) {
    xml::SaxParser parser;
    parser.ConnectToHandler(startup.get());
    if (parseXmlFile(&parser, startup->GetStartupFilePath()) != 0) {
      std::cerr << std::endl << ">> xeloFT **WARNING** Reading/parsing xelofit_startup.xml failed." << std::endl;
      startup.reset();
    }
  } else {
    std::cerr << std::endl << ">> xeloFT **WARNING** couldn't find " << startup->GetStartupFilePath() << std::endl;
    startup.reset();
  }
  const PStringVector dataPaths = startup ? startup->GetDataPathList() : PStringVector();

  PPrepFourier prep(param.packingFactor, param.bkgBinRange, param.bkgValues);

  PStartupOptions startupOptions;
  startupOptions.perRunBlockChisq = false;
  startupOptions.estimateN0 = true;
  std::vector<std::unique_ptr<PYflHandler>> yflHandlers;
  for (const auto& yfl : param.yflFileList) {
    yflHandlers.push_back(std::make_unique<PYflHandler>(yfl.c_str(), &startupOptions, true));
    // the reader path (and status) of every program that reads a fit
    // description
    const int status =
        pxelo::ReadFitDescription(*yflHandlers.back(),
                                  {"\n>> xeloFT **SYNTAX ERROR** in file " + yfl + ", full stop here.\n\n",
                                   "\n>> xeloFT **ERROR** couldn't find " + yfl + "\n\n",
                                   "\n>> xeloFT **UNKOWN ERROR** when trying to read the yfl-file\n\n"},
                                  std::cout);
    if (status != pxelo::kExitOk)
      return status;
  }

  std::vector<std::unique_ptr<PRunDataHandler>> dataHandlers;
  for (auto& yfl : yflHandlers)
    dataHandlers.push_back(startup ? std::make_unique<PRunDataHandler>(yfl.get(), dataPaths)
                                   : std::make_unique<PRunDataHandler>(yfl.get()));
  for (size_t i = 0; i < param.dataFileList.size(); ++i) {
    const std::string& file = param.dataFileList[i];
    const std::string& format = param.dataFileFormatList[i];
    dataHandlers.push_back(startup ? std::make_unique<PRunDataHandler>(file, format, dataPaths)
                                   : std::make_unique<PRunDataHandler>(file, format));
  }

  xeloFT_inputs inputs;
  if (startup) {
    inputs.startupLists = true;
    inputs.markers = startup->GetMarkerList();
    inputs.colors = startup->GetColorList();
  }
  inputs.argc = argc;
  inputs.argv = argv;

  xeloFT_assembly state;
  for (size_t i = 0; i < yflHandlers.size(); ++i) {
    const int rc = xeloFT_addYflSets(param, *yflHandlers[i], *dataHandlers[i], prep, state);
    if (rc != 0)
      return rc;
  }
  for (size_t i = 0; i < param.dataFileList.size(); ++i) {
    const int rc =
        xeloFT_addDataFileSets(param, static_cast<unsigned int>(i), *dataHandlers[yflHandlers.size() + i], prep, state);
    if (rc != 0)
      return rc;
  }
  // no output replaces a file read (by identity, whatever its name)
  if (startup)
    pxelo::RegisterInput(startup->GetStartupFilePath());
  for (const auto& handler : dataHandlers)
    for (const auto& path : handler->GetReadFilePaths())
      pxelo::RegisterInput(path);
  return xeloFT_transformAndShow(param, prep, state, inputs, canvas);
}

int xeloFT_transformAndShow(xeloFT_startup_param& param, PPrepFourier& prep, const xeloFT_assembly& state,
                            const xeloFT_inputs& inputs, const xeloFT_canvasRunner& canvas)
{
  if (prep.GetNoOfDataSets() == 0) {
    Error("no data set to transform: the inputs select no run and no histogram.");
    return XELOFT_EXIT_DATA;
  }

  PIntVector dataSetTags;
  for (unsigned int i = 0; i < prep.GetNoOfDataSets(); ++i)
    dataSetTags.push_back(prep.GetDataSetTag(i));

  int plotTag = state.plotTag;
  if (plotTag == FOURIER_PLOT_NOT_GIVEN)
    plotTag = xeloFT_plotTag(param.fourierOption);
  if (plotTag == FOURIER_PLOT_NOT_GIVEN)
    plotTag = FOURIER_PLOT_POWER;

  prep.DoBkgCorrection();
  if (param.lifetimeFudge != 0.0)
    prep.DoLifeTimeCorrection(param.lifetimeFudge);
  prep.DoPacking();
  const std::vector<std::unique_ptr<rootio::TH1F>> histos = prep.GetData();

  int unitsTag = xeloFT_unitsTag(param.unitsName);
  if (unitsTag == FOURIER_UNIT_NOT_GIVEN)
    unitsTag = state.unitsTag != FOURIER_UNIT_NOT_GIVEN ? state.unitsTag : FOURIER_UNIT_FREQ;

  const unsigned int power = param.fourierPowerN >= 1 ? static_cast<unsigned int>(param.fourierPowerN) : 0u;
  if (!TransformsFit(histos, power, !param.dumpFileName.empty()))
    return pxelo::kExitNoMemory;
  std::vector<std::unique_ptr<PFourier>> engines;
  std::vector<PFourier*> fourier;
  for (size_t i = 0; i < histos.size(); ++i) {
    // The whole histogram as the engine's end 0 takes it, bins 1 .. n-2, but
    // counted from the histogram's first bin: a windowed histogram starts
    // after time zero, where the engine's own end (counted from time zero)
    // would reach past its last bin. Half a bin more keeps the engine's
    // truncated point count from losing a point to rounding.
    const int noOfBins = histos[i]->GetNbinsX();
    const double dt = histos[i]->GetXaxis()->GetBinWidth(1);
    const double span = noOfBins >= 3 ? (static_cast<double>(noOfBins - 2) + 0.5) * dt : 0.0;
    if (span > 0.0)
      engines.push_back(std::make_unique<PFourier>(histos[i].get(), unitsTag, 0.0, span, true, power));
    if (span <= 0.0 || !engines.back()->IsValid()) {
      Error("couldn't Fourier transform data set " + std::to_string(i) + " ('" + histos[i]->GetTitle() +
            "'): its time window holds no usable data.");
      return XELOFT_EXIT_DATA;
    }
    fourier.push_back(engines.back().get());
  }

  const unsigned int apodization = static_cast<unsigned int>(xeloFT_apodizationTag(param.apodizationName));
  const double start = MilliTime();
  for (auto* f : fourier)
    f->Transform(apodization);
  const double end = MilliTime();
  std::cout << std::endl << "info> after FFT. calculation time: " << (end - start) / 1000.0 << " (sec)." << std::endl;

  if (param.fourierWindow[0] == -1.0 && param.fourierWindow[1] == -1.0) {
    param.fourierWindow[0] = 0.0;
    param.fourierWindow[1] = fourier[0]->GetMaxFreq();
  }

  if (!param.dumpFileName.empty()) {
    if (!OutputAllowed(param.dumpFileName, "dump file"))
      return XELOFT_EXIT_WRITE;
    return xeloFT_dumpData(param.dumpFileName, fourier, param.fourierWindow[0], param.fourierWindow[1])
               ? XELOFT_EXIT_OK
               : XELOFT_EXIT_WRITE;
  }

  xeloFT_canvasRequest request;
  request.fourier = fourier;
  request.dataSetTags = dataSetTags;
  request.title = param.plotTitle;
  request.averageAll = param.averageAll;
  request.averagePerSet = param.averagePerSet;
  request.plotTag = plotTag;
  request.fourierRange[0] = param.fourierWindow[0];
  request.fourierRange[1] = param.fourierWindow[1];
  request.startPhase = param.startPhase;
  request.timeoutSec = param.timeoutSec;
  request.useStartupLists = inputs.startupLists;
  request.markers = inputs.markers;
  request.colors = inputs.colors;
  if (!param.graphicsExt.empty()) {
    request.graphicsFile = xeloFT_graphicsFileName(param);
    if (!OutputAllowed(request.graphicsFile, "graphics file"))
      return XELOFT_EXIT_WRITE;
  }
  request.argc = inputs.argc;
  request.argv = inputs.argv;

  if (!canvas) {
    Error("this build of xeloFT has no canvas; use --dump or --create-yfl-file.");
    return XELOFT_EXIT_CANVAS;
  }
  return canvas(request);
}
