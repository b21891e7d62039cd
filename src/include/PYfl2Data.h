// PYfl2Data: the working object of the batch tool yfl2data. It holds the
// run list, writes the fit descriptions of a series of runs from a template
// run (one per run, or one global fit description over all runs) and
// appends the fitted parameters of every run to a parameter table (DB or
// column form), which the data-file handler and the parameter plotter read.
//
// Fit descriptions are named by the plain run number, the file extension
// and ".yfl"; inside run names, parameter names and titles run numbers are
// written zero-padded to GetRunNumberDigits() characters.
#ifndef PYFL2DATA_H
#define PYFL2DATA_H

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "PStringNumberList.h"
#include "PXeloTypes.h"

#include <sys/types.h>

class PYflHandler;
class PRunDataHandler;
class PStartupHandler;
namespace fileio
{
class GrowingFile;
}
struct PYfl2DataSummaryEntry;

// Table header modes of WriteOutput.
constexpr unsigned int YFL2DATA_HEADER_NEVER = 0;
constexpr unsigned int YFL2DATA_HEADER_FORCE = 1;
constexpr unsigned int YFL2DATA_HEADER_IF_NEW = 2;

// Pre-analysis modes of PrepareGlobalInputFile.
constexpr unsigned int YFL2DATA_GLOBAL = 0;               // "global"
constexpr unsigned int YFL2DATA_GLOBAL_PLUS_TEMPLATE = 1; // "global+!": every pre-fit from the template
constexpr unsigned int YFL2DATA_GLOBAL_PLUS_CHAINED = 2;  // "global+": pre-fits chained

class PYfl2Data
{
public:
  explicit PYfl2Data(const std::string& fileExtension);
  ~PYfl2Data();

  PYfl2Data(const PYfl2Data&) = delete;
  PYfl2Data& operator=(const PYfl2Data&) = delete;

  // --- run list --------------------------------------------------------
  // Most runs a list may hold, whatever its form (the run-list parser's
  // limit); a longer one is refused with 1 before it is built.
  static constexpr unsigned int kMaxRuns = PStringNumberList::kMaxExpansion;
  // The longest line of a run-list file (a run number and its values).
  static constexpr size_t kMaxRunListLine = 4095;
  // 1 for run 0 (list unchanged), else 0.
  int SetRunNumbers(unsigned int runNo);
  // 1 when either is 0 or the range holds more than kMaxRuns runs (list
  // unchanged); counts down when last < first.
  int SetRunNumbers(unsigned int first, unsigned int last);
  // -1 empty, 1 a 0 among them or more than kMaxRuns (list unchanged in
  // these cases), else 0.
  int SetRunNumbers(const std::vector<unsigned int>& runs);
  // Run-list file: 0, -1 not readable, 1 a data line without a run number > 0
  // or more than kMaxRuns runs.
  int SetRunNumbers(const std::string& runListFileName);

  // The run being processed; 0 when all runs are done.
  unsigned int GetPresentRun() const;
  // Sets the digit count from the RUN line of the first fit description:
  // 0, -1 no file, -2 run name without the run number, -3 no RUN line.
  int DetermineRunNumberDigits(unsigned int runNo, bool normalMode);
  // -1 when a run has more digits than the digit count allows, else 0.
  int CheckRunNumbersInRange() const;

  // "xelofit_startup.xml" for the data search paths; 0 on success.
  int ParseXmlStartupFile();
  // Reads a fit description into the held handler (replacing the one held
  // before); the handler's result: 0, -3 not found, -5 syntax error, ...
  int ReadYflFile(const std::string& fileName);
  // Reads the data files of the held fit description: 0 all read, else 1.
  int ReadRunDataFile();

  // --- fit descriptions from a template ---------------------------------
  // Writes "<present run>[-OneRunFit]<ext>.yfl" from the template file
  // "<tempRun>[-OneRunFit]<ext>.yfl"; true on success.
  bool PrepareNewInputFile(unsigned int tempRun, bool oneRunFit);
  // Writes "<present run>-OneRunFit<ext>.yfl" from the (sorted) template
  // held in memory; true on success.
  bool PrepareNewSortedInputFile(unsigned int tempRun);
  // Writes the global fit description over all runs of the list from the
  // template run; mode YFL2DATA_GLOBAL* (the plus modes pre-fit every run).
  bool PrepareGlobalInputFile(unsigned int tempRun, const std::string& globalYflFileName, unsigned int mode);
  // Reads "<present run>-OneRunFit<ext>.yfl"; null (after a message) when
  // it cannot be read.
  std::unique_ptr<PYflHandler> GetSingleRunYflFile() const;

  // --- parameter table --------------------------------------------------
  // Appends the present run to the table and moves on to the next run:
  // 0 written (also for the file name "none"), -1 error (stop), -2 the fit
  // did not converge (skipped).
  int WriteOutput(const std::string& outFileName, const std::vector<unsigned int>& paramList, bool db,
                  unsigned int headerMode, bool global, unsigned int counter);

  // --- state, for the driver and tests -----------------------------------
  // The present run is left out of the table (its fit failed): moves on
  // and releases the handlers like a written run.
  void SkipPresentRun(bool global);
  // Moves on to the next run, or back to the first one.
  void NextRun();
  void RewindRuns() { fCurrentRun = 0; }

  const std::vector<unsigned int>& GetRunVector() const { return fRunVector; }
  const PStringVector& GetRunListLabels() const { return fRunListLabels; }
  bool IsFromRunListFile() const { return fFromRunListFile; }
  unsigned int GetRunNumberDigits() const { return fRunNumberDigits; }
  unsigned int GetGlobalParamCount() const { return fGlobalParamCount; }
  unsigned int GetRunParamCount() const { return fRunParamCount; }
  unsigned int GetRunBlocksPerRun() const { return fRunBlocksPerRun; }
  bool IsHeaderWritten() const { return fHeaderWritten; }
  // The last generation was refused before it began: it would take more
  // memory than is left (the message names it).
  bool IsOutOfMemory() const { return fOutOfMemory; }
  PYflHandler* GetYflHandler() const { return fYflHandler.get(); }
  PRunDataHandler* GetDataHandler() const { return fDataHandler.get(); }
  const std::string& GetFileExtension() const { return fFileExtension; }

  // Run number zero-padded to the digit count (more digits: written whole).
  std::string RunNumberText(unsigned int runNo) const;
  // "<run><suffix><ext>.yfl" with the plain run number.
  std::string YflFileName(unsigned int runNo, const std::string& suffix = "") const;

private:
  void ReleaseHandlers();

  // The steps of WriteOutput; false after the error message.
  bool ParameterListInRange(const std::vector<unsigned int>& paramList) const;
  bool CheckGlobalLayout(const PYflParamList& params, const PYflRunList& runs, const std::string& runText);
  void CountGlobalLayout(const PYflParamList& params, const PYflRunList& runs, const std::string& runText);
  bool RunListValues(unsigned int present, std::vector<PYfl2DataSummaryEntry>& listValues);
  // The table opened where the run's entries go (pos), and the entries
  // added there; each false after the message, the table as it was.
  bool OpenTable(const std::string& outFileName, unsigned int headerMode, fileio::GrowingFile& table, off_t& pos);
  bool AddToTable(const std::string& outFileName, fileio::GrowingFile& table, off_t pos, const std::string& entries);
  // The steps of PrepareGlobalInputFile; false after the error message.
  void ClassifyParameters(PYflParamList& params, const std::string& templateText);
  bool GlobalFileFits(unsigned int tempRun, const PYflParamList& params, const PYflRunList& runs);
  bool PreFitRuns(unsigned int tempRun, unsigned int mode, const std::string& globalYflFileName);
  bool TakeFirstRun(PYflParamList& params, PYflRunList& runs, const std::string& templateText, bool preFit);
  bool AppendFurtherRuns(PYflParamList& params, PYflRunList& runs, bool preFit);

  std::string fFileExtension;
  std::vector<unsigned int> fRunVector;
  size_t fCurrentRun = 0; // position in fRunVector; its size: all done
  bool fFromRunListFile = false;
  PStringVector fRunListLabels;
  // The data lines of the run-list file (comment removed), one per run of
  // fRunVector, in the same order.
  PStringVector fRunListLines;
  std::unique_ptr<PStartupHandler> fStartupHandler;
  std::unique_ptr<PRunDataHandler> fDataHandler;
  std::unique_ptr<PYflHandler> fYflHandler;
  unsigned int fGlobalParamCount = 0;
  unsigned int fRunParamCount = 0;
  unsigned int fRunBlocksPerRun = 0;
  unsigned int fRunNumberDigits = 4;
  bool fHeaderWritten = false;
  bool fOutOfMemory = false; // the last request was refused: it would not fit in memory
};

// One value of a run summary: DB data tag (and column title), DB label,
// value and, for temperatures, its error.
struct PYfl2DataSummaryEntry {
  std::string tag;
  std::string label;
  double value = 0.0;
  bool hasError = false;
  double error = 0.0;
};
// The run summary of a data file: temperatures, field, energy, transport,
// ring-anode differences, spin rotation, as far as they are known.
std::vector<PYfl2DataSummaryEntry> PYfl2DataRunSummary(const PRawRunData& raw);

// Digits after the first significant one an error of e calls for (see the
// table writer): 5.2 gives 2, 0.5 gives 3, 0.0123 gives 4; 0 or NaN give 7.
int GetFirstSignificantDigit(double x);
// True when the list is empty or holds idx + 1.
bool InParameterList(unsigned int idx, const std::vector<unsigned int>& paramList);
// A value with the digits its error calls for; width 0 fills nothing. With
// db false one blank follows.
std::ostream& WriteValue(std::ostream& out, double value, double error, int width, bool db);
// A value in a column of the column table.
std::ostream& WriteValue(std::ostream& out, double value, int width);
// Order of the global fit description: global parameters first, each kind
// by number.
bool compare_parameters(const PYflParamStructure& a, const PYflParamStructure& b);

#endif
