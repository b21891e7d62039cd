// PFitter: one fit of one fit description. The constructor checks the
// COMMANDS block and turns it into a queue of commands; DoFit enters the fit
// parameters into the minimiser and runs the queue (MIGRAD, HESSE, MINOS,
// ...), writing values, errors and the statistic back into the fit
// description handler; SAVE writes the reports "MINUIT2.OUTPUT" and
// "MINUIT2.root".
#ifndef PFITTER_H
#define PFITTER_H

#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Minuit2/FunctionMinimum.h"
#include "Minuit2/MnUserParameters.h"
#include "PSectorChisq.h"
#include "PXeloTypes.h"

class PYflHandler;
class PRunListCollection;
class PFitterFcn;
namespace rootio
{
class TH2D;
}

// Command codes of the queue.
constexpr int PMN_INTERACTIVE = 0;
constexpr int PMN_CONTOURS = 1;
constexpr int PMN_EIGEN = 2;
constexpr int PMN_FIT_RANGE = 3;
constexpr int PMN_FIX = 4;
constexpr int PMN_HESSE = 5;
constexpr int PMN_MACHINE_PRECISION = 6;
constexpr int PMN_MIGRAD = 7;
constexpr int PMN_MINIMIZE = 8;
constexpr int PMN_MINOS = 9;
constexpr int PMN_PLOT = 10;
constexpr int PMN_RELEASE = 11;
constexpr int PMN_RESTORE = 12;
constexpr int PMN_SAVE = 13;
constexpr int PMN_SCAN = 14;
constexpr int PMN_SIMPLEX = 15;
constexpr int PMN_STRATEGY = 16;
constexpr int PMN_USER_COVARIANCE = 17;
constexpr int PMN_USER_PARAM_STATE = 18;
constexpr int PMN_PRINT = 19;
constexpr int PMN_SECTOR = 20;

class PFitter
{
public:
  PFitter(PYflHandler* yflHandler, PRunListCollection* runList, bool chisq_only = false);
  virtual ~PFitter();

  PFitter(const PFitter&) = delete;
  PFitter& operator=(const PFitter&) = delete;

  bool IsValid() const { return fValid; }
  bool IsScanOnly() const { return fScanOnly; }
  bool HasConverged() const { return fHasConverged; }

  bool DoFit();

  // Read access for callers, tests and benchmarks.
  const std::vector<std::pair<int, int>>& GetCommandQueue() const { return fCommandQueue; }
  unsigned int GetStrategy() const { return fMinuitStrategy; }
  unsigned int GetPrintLevel() const { return fPrintLevel; }
  bool IsScanAllParams() const { return fScanAllParams; }
  unsigned int GetScanParamIdx(unsigned int i) const { return i < 2 ? fScanParamIdx[i] : 0; }
  unsigned int GetScanPoints() const { return fScanPoints; }
  double GetScanLow() const { return fScanLow; }
  double GetScanHigh() const { return fScanHigh; }
  const std::vector<PDoublePair>& GetScanResult() const { return fScanResult; }
  const std::vector<PSectorChisq>& GetSectorList() const { return fSectorList; }
  bool IsSectorRequested() const { return fSectorRequested; }
  const std::vector<bool>& GetPhaseFlags() const { return fPhaseFlags; }
  const mn2::MnUserParameters& GetUserParams() const { return fUserParams; }
  const PFitterFcn* GetFcn() const { return fFcn.get(); }

  // The reports of the SAVE commands of this fit: the text that SAVE wrote
  // into "MINUIT2.OUTPUT" (every SAVE of this fit) and the correlation
  // matrix of the last SAVE that had one ("MINUIT2.root"). They are written
  // again from here under other names (xelofit's kept copies), so another
  // fit in the same directory never mixes into them. False (and error) when
  // there is nothing to write, the file is refused (pxelo::CheckOutputFile)
  // or cannot be written.
  bool HasReport() const { return !fReportText.empty(); }
  bool HasCorrelationReport() const { return fCorrelation != nullptr; }
  bool WriteReport(const std::string& path, std::string& error) const;
  bool WriteCorrelationReport(const std::string& path, std::string& error) const;
  // A SAVE could not write its report files (the message was shown).
  bool HasReportError() const { return fReportError; }

  PIntVector GetParFromFun(const std::string& funStr);
  PIntVector GetParFromMap(const std::string& mapStr);

protected:
  bool CheckCommands();
  void GetPhaseParams();

  bool SetParameters();
  bool ExecuteContours();
  bool ExecuteFitRange(unsigned int lineNo);
  bool ExecuteFix(unsigned int lineNo);
  bool ExecuteHesse();
  bool ExecuteMigrad();
  bool ExecuteMinimize();
  bool ExecuteMinos();
  bool ExecutePlot();
  bool ExecutePrintLevel(unsigned int lineNo);
  bool ExecuteRelease(unsigned int lineNo);
  bool ExecuteRestore();
  bool ExecuteScan();
  bool ExecuteSave(bool firstSave);
  bool ExecuteSimplex();
  void PrepareSector(PDoubleVector& param, PDoubleVector& error);
  bool ExecuteSector(std::ostream& fout);

  // The steps of SAVE: statistics, then the report's sections.
  void SaveStatistics(const PDoubleVector& param);
  void ReportHeader(std::ostream& fout, const mn2::MnUserParameterState& state, const std::string& dateTime);
  void ReportParameters(std::ostream& fout);
  void ReportCovariance(std::ostream& fout, const mn2::MnUserParameterState& state);
  // The correlation block; the matrix as a histogram when it was written.
  std::unique_ptr<rootio::TH2D> ReportCorrelation(std::ostream& fout, const mn2::MnUserParameterState& state,
                                                  const std::string& dateTime);
  void ReportResult(std::ostream& fout);

  double MilliTime();

private:
  enum class EMinimiser { kMigrad, kMinimize, kSimplex };
  bool ExecuteMinimiser(EMinimiser which);
  void ChisqOnly();
  void PrintChisqLines(double value, unsigned int ndf, double expected, const PDoubleVector& perRun,
                       const PDoubleVector& expectedPerRun);
  unsigned int Ndf(long bins, long freeParams) const;
  unsigned int RunNdf(unsigned int k) const;
  int ParamIndex(const std::string& name) const;
  double ReleaseStep(unsigned int i) const;
  void CheckError(unsigned int lineNo, const std::string& line, const std::vector<std::string>& text,
                  bool fatal = false);

  // The steps of CheckCommands: one per command that takes arguments. A
  // wrong line stops the check of the further lines (kStop) or fails it at
  // once (kFail).
  enum class ECommandCheck { kGoOn, kStop, kFail };
  struct CommandLine {
    unsigned int lineNo;
    std::string line; // without its comment
    int pos;          // in the COMMANDS block
  };
  ECommandCheck CheckCommand(const std::string& keyword, int code, const CommandLine& command, unsigned int noOfRuns);
  ECommandCheck CheckFitRangeCommand(const CommandLine& command, unsigned int noOfRuns);
  void CheckFixReleaseCommand(int code, const CommandLine& command);
  void CheckScanCommand(int code, bool contours, const CommandLine& command);
  void ReadStrategyCommand(const std::string& line);
  ECommandCheck CheckSectorCommand(const CommandLine& command, unsigned int noOfRuns);
  void WarnMinosAfterRelease() const;

  bool fValid = true;
  bool fScanOnly = true;
  bool fHasConverged = false;
  bool fChisqOnlyMode;
  bool fUseChisq = true;
  unsigned int fPrintLevel = 1;
  unsigned int fMinuitStrategy = 1;

  PYflHandler* fYflHandler;
  PRunListCollection* fRunList;

  PYflParamList fParamList;
  PYflLines fCommandLines;
  std::vector<std::pair<int, int>> fCommandQueue;

  std::unique_ptr<PFitterFcn> fFcn;
  mn2::MnUserParameters fUserParams;
  std::unique_ptr<mn2::FunctionMinimum> fMinimum;

  bool fScanAllParams = true;
  unsigned int fScanParamIdx[2] = {0, 0};
  unsigned int fScanPoints = 41;
  double fScanLow = 0.0;
  double fScanHigh = 0.0;
  std::vector<PDoublePair> fScanResult;

  PDoublePairVector fRunFitRanges;
  PStringVector fTimingList;

  bool fSectorRequested = false;
  std::vector<PSectorChisq> fSectorList;

  std::string fReportText;                    // the SAVE reports of this fit
  std::unique_ptr<rootio::TH2D> fCorrelation; // of the last SAVE that had one
  bool fReportError = false;

  std::vector<bool> fPhaseFlags;
};

#endif
