// The options of one yfl2data run as the batch dialog edits them; the
// settings hold one record of defaults, the main window the record of the
// last run.
#ifndef PYFL2DATAPARAM_H
#define PYFL2DATAPARAM_H

#include <QString>

struct PYfl2DataParam {
  QString runList;          // run numbers and ranges, separated by spaces
  QString runListFileName;  // relative to the directory of the current file
  QString yflFileExtension; // text between the run number and ".yfl"
  int templateRunNumber = -1;
  QString paramList;          // parameter numbers and ranges to export
  QString dataOutputFileName; // parameter table; empty: none passed
  bool writeDataHeader = true;
  bool ignoreDataHeaderInfo = false;
  bool keepMinuit2Output = false;
  bool writeColumnData = false;
  bool recreateDataFile = false;
  bool chainFit = true;
  bool openFilesAfterFitting = true;
  bool titleFromData = false;
  bool estimateN0 = true;
  bool writePerRunBlockChisq = false;
  bool createYflFileOnly = false;
  bool fitOnly = false;
  bool global = false;
  bool globalPlus = false;
};

#endif
