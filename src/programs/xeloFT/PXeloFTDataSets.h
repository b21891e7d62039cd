// The data sets of xeloFT: one per selected histogram of a raw data file,
// one per run of the first PLOT block of a fit description (its forward
// histograms summed after aligning their t0 bins). Fit descriptions also
// complete the options from their FOURIER, RUN and GLOBAL blocks.
#ifndef PXELOFT_DATASETS_H
#define PXELOFT_DATASETS_H

#include <string>

#include "PPrepFourier.h"
#include "PXeloFTOptions.h"
#include "PXeloTypes.h"

class PRunDataHandler;
class PYflHandler;

// What the assembly keeps across all inputs: the data-set tag counter with
// the last run or file name seen, the unit and plot tags of FOURIER blocks
// (0: none), and the record refilled for every data set.
struct xeloFT_assembly {
  int tagCounter = 0;
  std::string lastName;
  bool anyName = false;
  int unitsTag = 0;
  int plotTag = 0;
  xeloFT_data data;
};

// Sums the forward histograms of a RUN block, aligned on their t0 bins
// (GLOBAL t0 entries, overwritten by the RUN block's, missing ones
// estimated; in an asymmetry fit the forward member k has entry 2k). False
// when the data set was filled, true on error.
bool xeloFT_groupHistos(PRunDataHandler* dataHandler, PYflGlobalBlock* global, PYflRunBlock& runInfo,
                        xeloFT_data& data);
// t0Bin = the bin of the first maximum of counts.
void xeloFT_estimateT0(xeloFT_data& data);
// "name,T0=..K,B=..G,E=..keV;cryo;sample" from a name and raw run data.
void xeloFT_getMetaInfo(const std::string& name, PRawRunData* rawRunData, std::string& metaInfo);

// The data sets of one data file ("-df" number fileIdx) read into its
// handler; 0, or XELOFT_EXIT_DATA after a message.
int xeloFT_addDataFileSets(xeloFT_startup_param& param, unsigned int fileIdx, PRunDataHandler& dataHandler,
                           PPrepFourier& prep, xeloFT_assembly& state);
// The data sets of one fit description and its data handler; the options
// are completed from the file. 0, or XELOFT_EXIT_DATA after a message.
int xeloFT_addYflSets(xeloFT_startup_param& param, PYflHandler& yflHandler, PRunDataHandler& dataHandler,
                      PPrepFourier& prep, xeloFT_assembly& state);

#endif
