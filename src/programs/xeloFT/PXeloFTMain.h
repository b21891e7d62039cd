// The driver of xeloFT, reachable by tests: options, startup file, inputs,
// data sets, processing, transforms, and then the dump or the canvas. The
// canvas is handed in by the program (it needs the GUI libraries); without
// one, only the text outputs are available.
#ifndef PXELOFT_MAIN_H
#define PXELOFT_MAIN_H

#include <functional>
#include <string>
#include <vector>

#include "PXeloFTOptions.h"
#include "PXeloTypes.h"

class PFourier;

// Exit codes besides those of the fit-description reader (-3, -5, ...).
constexpr int XELOFT_EXIT_OK = 0;
constexpr int XELOFT_EXIT_OPTIONS = -2; // option error, after the usage text
constexpr int XELOFT_EXIT_WRITE = -8;   // an output could not be written, or would replace an input
constexpr int XELOFT_EXIT_CANVAS = -10; // the canvas could not be built

// What the canvas needs: the transformed engines (one per data set, owned
// by the driver), their data-set tags and the settings of the command line
// completed by the fit descriptions.
struct xeloFT_canvasRequest {
  std::vector<PFourier*> fourier;
  PIntVector dataSetTags;
  std::string title;
  bool averageAll = false;
  bool averagePerSet = false;
  int plotTag = FOURIER_PLOT_POWER;
  double fourierRange[2] = {0.0, 0.0};
  double startPhase = 0.0;
  int timeoutSec = 0;
  bool useStartupLists = false; // markers and colours from the startup file
  PIntVector markers;
  PIntVector colors;
  std::string graphicsFile; // non-empty: batch mode, save this file and end
  int argc = 0;
  char** argv = nullptr;
};
// Shows the canvas (or saves it); returns the exit code of the tool.
using xeloFT_canvasRunner = std::function<int(const xeloFT_canvasRequest&)>;

// The graphics file: the first fit description, else the first data file,
// without its extension, then "." and the graphics extension.
std::string xeloFT_graphicsFileName(const xeloFT_startup_param& param);

// Input that output would replace (empty when none): the fit descriptions
// and data files of the command line, and the data files the RUN blocks of
// the fit descriptions name (searched in the working directory, beside the
// fit description and in the data paths).
std::string xeloFT_inputAt(const std::string& output, const xeloFT_startup_param& param,
                           const std::vector<PStringVector>& yflRunNames, const PStringVector& dataPaths);

int xeloFT_main(int argc, char* argv[], const xeloFT_canvasRunner& canvas = nullptr);

#endif
