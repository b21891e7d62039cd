// The fit-description (".yfl") file handler: reads the file into its block
// records, checks it, hands the blocks out and writes them back.
#ifndef PYFL_HANDLER_H
#define PYFL_HANDLER_H

#include <map>
#include <string>

#include "PXeloTypes.h"

class PFunctionHandler;

// Block tags while a file is read.
constexpr int YFL_TAG_NONE = -1;
constexpr int YFL_TAG_TITLE = 0;
constexpr int YFL_TAG_FITPARAMETER = 1;
constexpr int YFL_TAG_THEORY = 2;
constexpr int YFL_TAG_FUNCTIONS = 3;
constexpr int YFL_TAG_GLOBAL = 4;
constexpr int YFL_TAG_RUN = 5;
constexpr int YFL_TAG_COMMANDS = 6;
constexpr int YFL_TAG_FOURIER = 7;
constexpr int YFL_TAG_PLOT = 8;
constexpr int YFL_TAG_STATISTIC = 9;

// Results of the reader and the writers.
constexpr int PYFL_SUCCESS = 0;
constexpr int PYFL_FILE_NOT_FOUND = -3;
constexpr int PYFL_SYNTAX_ERROR = -5;
constexpr int PYFL_NO_BACKUP_NAME = -6;
constexpr int PYFL_FILE_OPEN_ERROR = -7;
constexpr int PYFL_FILE_WRITE_ERROR = -8;

using PYflCommentMap = std::map<unsigned int, std::string>;

// A file name derived from the fit description's path, one rule for all of
// them (the ".ybak" copy, the kept reports "-mn2.output", the dumps ".dat"
// and ".root", the viewer's exports): in the path's last component, its
// last ".yfl" (else its extension from the last '.') is replaced by
// replacement ("x.yfl.yfl" -> "x.yfl.ybak", "a.yfl/x.yfl" -> "a.yfl/x.ybak").
// Empty when the last component has no '.'. A program that reads ".ybak"
// copies too names those by their ".ybak" (extension).
std::string PYflDerivedFileName(const std::string& yflPath, const std::string& replacement,
                                const std::string& extension = ".yfl");

// The name of the ".ybak" copy that a write-back may use: the derived name
// when it names a file apart from the fit description. Empty (and error)
// when there is no name or it is the fit description itself, by name or
// through a link; a program refuses such a write-back before writing.
std::string PYflBackupName(const std::string& yflPath, std::string& error);

// Swaps the fit description and its ".ybak" copy by content, so that the
// fit description holds the copy's text (the results) and the copy the
// text before the fit. Each file is rewritten atomically where it is (a
// link's target; the link stays), keeps its own permission bits and is
// replaced only as it was read for the swap. The fit description is
// written first. False (and error) when the copy has no name apart from
// the fit description (PYflBackupName), is refused (pxelo::CheckOutputFile)
// or a file cannot be read or written; the fit result is then still in one
// of the two files, and error says which.
bool PYflSwapWithBackup(const std::string& yflPath, std::string& error);

class PYflHandler
{
public:
  // Stores the arguments; reads nothing. startupOptions is not owned and
  // may be null (then N0 is estimated).
  PYflHandler(const char* fileName, PStartupOptions* startupOptions = nullptr, bool fourierOnly = false);
  virtual ~PYflHandler();

  PYflHandler(const PYflHandler&) = delete;
  PYflHandler& operator=(const PYflHandler&) = delete;

  // 0 success, -3 the file cannot be opened, -5 a parser or a check failed.
  virtual int ReadYflFile();
  // Rewrites the file with the current values into its ".ybak" copy. 0, -6
  // without a copy name, -7 when the file cannot be read or the copy is
  // refused (pxelo::CheckOutputFile) or cannot be written.
  virtual int WriteYflLogFile(bool messages = true);
  // Writes a complete fit description; 0 or -8. The comment maps are
  // emptied.
  virtual int WriteYflFile(const char* filename, PYflCommentMap* commentsPAR = nullptr,
                           PYflCommentMap* commentsTHE = nullptr, PYflCommentMap* commentsFUN = nullptr,
                           PYflCommentMap* commentsRUN = nullptr);

  virtual std::string* GetYflTitle() { return &fTitle; }
  virtual PYflParamList* GetYflParamList() { return &fParam; }
  virtual PYflLines* GetYflTheory() { return &fTheory; }
  virtual PYflLines* GetYflFunctions() { return &fFunctions; }
  virtual PYflGlobalBlock* GetYflGlobal() { return &fGlobal; }
  virtual PYflRunList* GetYflRunList() { return &fRuns; }
  virtual PYflLines* GetYflCommands() { return &fCommands; }
  virtual PYflFourierStructure* GetYflFourierList() { return &fFourier; }
  virtual PYflPlotList* GetYflPlotList() { return &fPlots; }
  virtual PYflStatisticStructure* GetYflStatistic() { return &fStatistic; }
  virtual std::string* GetYflFileDirectoryPath() { return &fYflFileDirectoryPath; }
  virtual unsigned int GetNoOfRuns() const { return static_cast<unsigned int>(fRuns.size()); }
  virtual unsigned int GetNoOfParams() const { return static_cast<unsigned int>(fParam.size()); }
  virtual const std::string& GetFileName() const { return fFileName; }

  virtual void SetYflTitle(const std::string& title) { fTitle = title; }
  virtual bool SetYflParamValue(unsigned int idx, double value);
  virtual bool SetYflParamStep(unsigned int idx, double value);
  virtual bool SetYflParamPosErrorPresent(unsigned int idx, bool value);
  virtual bool SetYflParamPosError(unsigned int idx, double value);
  virtual void SetYflT0Entry(unsigned int runNo, unsigned int idx, double bin);
  virtual void SetYflAddT0Entry(unsigned int runNo, unsigned int addRunIdx, unsigned int histoIdx, double bin);
  virtual void SetYflDataRangeEntry(unsigned int runNo, unsigned int idx, int bin);
  virtual void SetYflBkgRangeEntry(unsigned int runNo, unsigned int idx, int bin);
  virtual void CopyYflStatisticBlock() { fCopyStatisticsBlock = true; }
  virtual void SetYflStatisticConverged(bool converged) { fStatistic.fValid = converged; }
  virtual void SetYflStatisticMin(double min) { fStatistic.fMin = min; }
  virtual void SetYflStatisticNdf(unsigned int ndf) { fStatistic.fNdf = ndf; }

  // FUNCTIONS queries, delegated to the function handler. Without one
  // (before reading, in Fourier-only mode, after an early failure) they give
  // 0, -1, -1, true and 0.0.
  virtual unsigned int GetNoOfFuncs() const;
  virtual int GetFuncNo(int idx) const;
  virtual int GetFuncIndex(int funNo) const;
  virtual bool CheckMapAndParamRange(unsigned int mapSize, unsigned int paramSize) const;
  virtual double EvalFunc(unsigned int i, PIntVector map, PDoubleVector param, PMetaData metaData) const;

  // Number of free parameters RUN block idx (from 0) depends on.
  virtual unsigned int GetNoOfFitParameters(unsigned int idx);
  // Use count of parameter idx + 1; -1 when there is no such entry.
  virtual int ParameterInUse(unsigned int idx) const;

  virtual bool CheckRunBlockIntegrity();
  virtual bool CheckUniquenessOfParamNames(unsigned int& parX, unsigned int& parY);
  virtual bool CheckMaps();
  virtual bool CheckFuncs();
  virtual bool CheckHistoGrouping();
  virtual bool CheckAddRunParameters();
  virtual bool CheckRRFSettings();
  virtual void CheckMaxLikelihood();

  // Appends the compact text of the forward or backward grouping of RUN
  // block runNo to result.
  virtual void GetGroupingString(int runNo, const std::string& detector, std::string& groupingStr);
  virtual bool EstimateN0() const;

  // The function handler, when there is one (owned by this handler).
  virtual PFunctionHandler* GetFuncHandler() const { return fFuncHandler; }

protected:
  // The result rewrite of WriteYflLogFile (PYflHandlerWriteLog.cpp).
  friend class PYflLogWriter;

  virtual bool HandleFitParameterEntry(PYflLines& lines);
  virtual bool HandleTheoryEntry(PYflLines& lines);
  virtual bool HandleFunctionsEntry(PYflLines& lines);
  virtual bool HandleGlobalEntry(PYflLines& lines);
  virtual bool HandleRunEntry(PYflLines& lines);
  virtual bool HandleCommandsEntry(PYflLines& lines);
  virtual bool HandleFourierEntry(PYflLines& lines);
  virtual bool HandlePlotEntry(PYflLines& lines);
  virtual bool HandleStatisticEntry(PYflLines& lines);
  // The STATISTIC lines into fStatistic; false after the message of a line
  // that is none. warnEmpty: the warning for a file without the block.
  bool ReadStatisticLines(const PYflLines& lines, bool warnEmpty);
  // One line of a PLOT block into plot and runs; false when the line is
  // wrong, with severe set when the run list cannot be read at all.
  bool ReadPlotLine(const PYflLineStructure& line, PYflPlotStructure& plot, std::vector<unsigned int>& runs,
                    bool& severe);
  bool ReadRRFPhase(const PStringVector& tok, const PYflLineStructure& line, PYflPlotStructure& plot);

  virtual void FillParameterInUse(PYflLines& theory, PYflLines& funcs, PYflLines& run);

  virtual void InitFourierParameterStructure(PYflFourierStructure& fourier);
  virtual void RemoveComment(const std::string& str, std::string& truncStr);
  virtual bool ParseFourierPhaseValueVector(PYflFourierStructure& fourier, const std::string& str, bool& error);
  virtual bool ParseFourierPhaseParVector(PYflFourierStructure& fourier, const std::string& str, bool& error);
  virtual bool ParseFourierPhaseParIterVector(PYflFourierStructure& fourier, const std::string& str, bool& error);

  // Reads "<filter><n>" with n in 0..999; no = offset + n.
  virtual bool FilterNumber(std::string str, const char* filter, int offset, int& no);

  virtual unsigned int NeededPrecision(double dval, unsigned int precLimit = 13);
  virtual unsigned int LastSignificant(double dval, unsigned int precLimit = 6);
  virtual void MakeDetectorGroupingString(std::string str, PIntVector& group, std::string& result,
                                          bool includeDetector = true);
  virtual std::string BeautifyFourierPhaseParameterString();
  virtual void CheckLegacyLifetimecorrection();

  bool fFourierOnly;
  PStartupOptions* fStartupOptions;
  std::string fFileName;
  std::string fYflFileDirectoryPath;
  std::string fTitle;
  PYflParamList fParam;
  PYflLines fTheory;
  PYflLines fFunctions;
  PYflGlobalBlock fGlobal;
  PYflRunList fRuns;
  PYflLines fCommands;
  PYflFourierStructure fFourier;
  PYflPlotList fPlots;
  PYflStatisticStructure fStatistic;
  int fYflBlockCounter = 0;
  PFunctionHandler* fFuncHandler = nullptr; // owned
  PIntVector fParamInUse;
  bool fCopyStatisticsBlock = false;
};

#endif
