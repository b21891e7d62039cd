// The command line of the Fourier tool xeloFT: the option record, its
// defaults, the parser with its reader of histogram lists, the usage text,
// and the name-to-tag rules of the Fourier settings.
#ifndef PXELOFT_OPTIONS_H
#define PXELOFT_OPTIONS_H

#include <string>

#include "PXeloTypes.h"

// Every option of the command line; "??" and -1 mean "not given".
struct xeloFT_startup_param {
  PStringVector yflFileList;        // fit descriptions, in command-line order
  PStringVector dataFileList;       // "-df" data files
  PStringVector dataFileFormatList; // format tag of each data file
  std::string graphicsExt;          // "-g": non-empty means batch graphics output
  std::string dumpFileName;         // "--dump": non-empty means dump instead of canvas
  std::string templateFileName;     // "--create-yfl-file": write it and stop
  int bkgBinRange[2];               // "-br": first and last background bin
  PDoubleVector bkgValues;          // "-bg": explicit background per histogram
  std::string fourierOption;        // "-fo"
  std::string apodizationName;      // "-ap"
  int fourierPowerN;                // "-fp": zero padding to 2^N
  std::string unitsName;            // "-u"
  double startPhase;                // "-ph"
  double fourierWindow[2];          // "-fr": in the chosen unit
  double timeWindow[2];             // "-tr": in microseconds
  PIntPairVector histoRanges;       // "--histo" as given: first and last number of each element
  PIntVector histoNumbers;          // the histograms used: "--histo" expanded, or all of the first file
  bool averageAll;                  // "-a"
  bool averagePerSet;               // "-ad"
  PIntVector t0Bins;                // "--t0"
  int packingFactor;                // "-pa"
  std::string plotTitle;            // "--title"
  double lifetimeFudge;             // "-lc": 0 means no lifetime correction
  int timeoutSec;                   // "--timeout": 0 means none
};

// Exit codes of the tool, besides those of the fit-description reader
// (-3 not found, -5 syntax error, ...).
constexpr int XELOFT_EXIT_OK = 0;
constexpr int XELOFT_EXIT_OPTIONS = -2; // option error, after the usage text
constexpr int XELOFT_EXIT_WRITE = -8;   // an output could not be written, or would replace an input
constexpr int XELOFT_EXIT_DATA = -9;    // data unreadable, incomplete, or nothing to transform
constexpr int XELOFT_EXIT_CANVAS = -10; // the canvas could not be built

// Results of xeloFT_parse_options.
constexpr int XELOFT_PARSE_RUN = 0;   // go on
constexpr int XELOFT_PARSE_DONE = 1;  // "--help" or "--version" answered
constexpr int XELOFT_PARSE_ERROR = 2; // an error was reported

void xeloFT_syntax();
void xeloFT_init(xeloFT_startup_param& param);
int xeloFT_parse_options(int argc, char* argv[], xeloFT_startup_param& param);
// Reads the list after "--histo" at index i into histoRanges (a range is
// kept as its two ends: it is expanded only against the histograms a file
// holds); i is left on the last argument of the list. False (and an empty
// list) after an error.
bool xeloFT_filter_histo(int& i, int argc, char* argv[], xeloFT_startup_param& param);

// Most histogram numbers the "--histo" list may give.
constexpr size_t XELOFT_MAX_HISTOS = 10000;
// Replaces histoNumbers by the numbers of histoRanges (which is emptied)
// when none is above maxHisto and they are at most XELOFT_MAX_HISTOS; true.
// Otherwise nothing is allocated or changed and the result is false:
// tooLarge holds the first number above maxHisto (for the caller to
// report), or 0 for a list too long (reported here).
bool xeloFT_expandHistos(xeloFT_startup_param& param, int maxHisto, int& tooLarge);

// The version line of "--version".
std::string xeloFT_version();

// Tags of the Fourier settings from the option texts, shared by the driver
// and the template writer: the unit ("gauss", "tesla", "mhz", "mc/s" as a
// prefix, ignoring case; 0 for anything else), the apodization ("weak",
// "medium", "strong" as a prefix, ignoring case; 1 none for anything else)
// and the view ("real", "imag", "real+imag", "power", "phase",
// "phaseoptreal" ignoring case; 0 for anything else).
int xeloFT_unitsTag(const std::string& unitsName);
int xeloFT_apodizationTag(const std::string& apodizationName);
int xeloFT_plotTag(const std::string& fourierOption);

#endif
