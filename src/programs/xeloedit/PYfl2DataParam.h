// The options of one yfl2data run, as the editor keeps them between runs
// and its batch dialog edits them (the editor converts the texts, UTF-8, at
// its widgets). A plain record: it owns its strings and holds no pointers.
// The start values are those of a bare yfl2data run: no "-e", and the
// produced files are opened only when asked for.
#ifndef PYFL2DATA_PARAM_H
#define PYFL2DATA_PARAM_H

#include <string>

struct PYfl2DataParam {
  std::string runList;            // run numbers and ranges first-last, blank separated
  std::string runListFileName;    // run-list file, relative to the fit description's folder
  std::string yflFileExtension;   // text between the run number and ".yfl" (may be empty)
  int templateRunNumber = -1;     // template run; -1 for none
  std::string paramList;          // parameter numbers and ranges to export, blank separated
  std::string dataOutputFileName; // parameter table; empty: no name is passed
  bool writeDataHeader = true;
  bool ignoreDataHeaderInfo = false; // no run summary from the data files
  bool keepMinuit2Output = false;
  bool writeColumnData = false;
  bool recreateDataFile = false;
  bool chainFit = true; // each fit starts from the previous run's result
  bool openFilesAfterFitting = false;
  bool titleFromData = false;
  bool estimateN0 = false;
  bool writePerRunBlockChisq = false;
  bool createYflFileOnly = false;
  bool fitOnly = false;
  bool global = false;
  bool globalPlus = false;
};

#endif
