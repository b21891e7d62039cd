// The driver of xeloFT, reachable by tests: options, startup file, inputs,
// data sets, processing, transforms, and then the dump or the canvas. The
// canvas is handed in by the program (it needs the GUI libraries); without
// one, only the text outputs are available.
#ifndef PXELOFT_MAIN_H
#define PXELOFT_MAIN_H

#include <functional>
#include <string>
#include <vector>

#include "PXeloFTDataSets.h"
#include "PXeloFTOptions.h"
#include "PXeloTypes.h"

class PFourier;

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
// with "." and the graphics extension in place of its last ".yfl", else of
// its extension (PYflDerivedFileName); appended to a name without one.
std::string xeloFT_graphicsFileName(const xeloFT_startup_param& param);

// Input that output would replace (empty when none), by file identity:
// every file xeloFT_main registered (pxelo::RegisterInput: the fit
// descriptions and data files of the command line, named as given there,
// the data files found on the search paths, the startup file). A name a
// data file could have but that was not read is no input.
std::string xeloFT_inputAt(const std::string& output);

int xeloFT_main(int argc, char* argv[], const xeloFT_canvasRunner& canvas = nullptr);

// What the driver keeps of its inputs for the second half of its work.
struct xeloFT_inputs {
  bool startupLists = false; // markers and colours read from it
  PIntVector markers, colors;
  int argc = 0;
  char** argv = nullptr;
};

// The second half of the driver: the data sets are processed and
// transformed, then dumped or shown.
int xeloFT_transformAndShow(xeloFT_startup_param& param, PPrepFourier& prep, const xeloFT_assembly& state,
                            const xeloFT_inputs& inputs, const xeloFT_canvasRunner& canvas);

#endif
