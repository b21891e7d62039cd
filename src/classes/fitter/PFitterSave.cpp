// SAVE: the per-run statistics written back, the SECTOR statistics and the
// report files "MINUIT2.OUTPUT" and "MINUIT2.root".
#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "PFileUtil.h"
#include "PFitter.h"
#include "PFitterFcn.h"
#include "PRunListCollection.h"
#include "PYflHandler.h"
#include "rootio/TFile.h"
#include "rootio/TH1.h"

namespace
{

const std::string kStars(73, '*');
const std::string kDashes(73, '-');

// Local time as 19 characters plus the terminator, which fits the buffer. localtime_r fills the
// caller's own struct instead of a shared static one.
std::string SqlDateTime()
{
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// Left-aligned general number of the given width and precision.
void Num(std::ostream& out, double v, int width, int prec = 6)
{
  // setw applies to the next item only, but left alignment and precision stay set on the stream.
  // Table writers therefore restore right alignment and precision 6 when they finish.
  out << std::left << std::setw(width) << std::setprecision(prec) << v;
}

void Text(std::ostream& out, const char* s, int width)
{
  out << std::left << std::setw(width) << s;
}

// A table cell with no separator of its own: left-aligned in its width,
// and a text that fills the width gets a blank after it, so that no two
// columns run into each other.
void Cell(std::ostream& out, const std::string& text, int width)
{
  // setw is a minimum and cuts nothing off. With width 7, "---" is padded to 7 characters, while a
  // 7-character number is written whole and followed by a blank, 8 in total.
  Text(out, text.c_str(), width);
  if (text.size() >= static_cast<size_t>(width))
    out << ' ';
}

// A general number of the given precision as such a cell.
void Cell(std::ostream& out, double v, int width, int prec = 6)
{
  // Formatted in a stream of its own because the length must be known before padding. This also
  // keeps the precision, and any fixed notation set on the target, from affecting each other.
  std::ostringstream text;
  text << std::setprecision(prec) << v;
  Cell(out, text.str(), width);
}

// value/ndf, or a note when there are no degrees of freedom.
void Ratio(std::ostream& out, double v, unsigned int ndf)
{
  // The ratio uses whatever notation and precision the caller has set on the stream.
  if (ndf == 0)
    out << "undefined (NDF = 0)";
  else
    out << v / ndf;
}

} // namespace

// Fills each sector with its statistics for ExecuteSector to print later. It moves the fit range
// of fRunList from sector to sector and leaves it at the last one, so values for the range of the
// fit itself have to be taken before this call.
void PFitter::PrepareSector(PDoubleVector& param, PDoubleVector& error)
{
  // A parameter counts as free when its error entry is nonzero. ExecuteSave passes the step values
  // here, so steps of 0.1, 0 and 0.02 give two free parameters.
  long freeParams = 0;
  for (double e : error) {
    if (e != 0.0)
      ++freeParams;
  }
  const unsigned int noOfRuns = fYflHandler->GetNoOfRuns();
  for (auto& sector : fSectorList) {
    // The range has to be set before anything is evaluated, since the bin count and the statistics
    // below are requested for this sector's window.
    fRunList->SetFitRange(PDoublePairVector{{sector.GetTimeRangeFirst(0), sector.GetSectorTime()}});
    sector.SetChisq((*fFcn)(param));
    sector.SetNDF(Ndf(static_cast<long>(fRunList->GetTotalNoOfBinsFitted()), freeParams));
    double expected = 0.0;
    PDoubleVector expectedPerRun;
    fFcn->CalcExpectedChiSquare(param, expected, expectedPerRun);
    sector.SetExpectedChisq(expected);
    for (unsigned int j = 0; j < noOfRuns; ++j) {
      const double v =
          fUseChisq ? fRunList->GetSingleRunChisq(param, j) : fRunList->GetSingleRunMaximumLikelihood(param, j);
      sector.SetChisq(v, j);
      // The expected vector can be shorter than the number of runs; it is empty when there is no
      // single-histogram run.
      if (j < expectedPerRun.size())
        sector.SetExpectedChisq(expectedPerRun[j], j);
    }
    // The exact comparison with 0.0 works because CalcExpectedChiSquare stores that very value
    // when it has nothing to compute. Otherwise the length of the expected vector sets how many
    // runs get an NDF.
    const unsigned int n = expected != 0.0 ? static_cast<unsigned int>(expectedPerRun.size()) : noOfRuns;
    for (unsigned int k = 0; k < n; ++k) {
      const unsigned int d = RunNdf(k);
      // A zero NDF is not stored, so the sector keeps the per-run value it already had.
      if (d != 0)
        sector.SetNDF(d, k);
    }
  }
}

// Prints what PrepareSector stored and computes nothing but the ratios, so that method must have
// run first; ExecuteSave does this under the same fSectorRequested flag. Numbers come out in the
// fixed notation with six decimals that ReportResult has set: a chisq of 120 with NDF 100 gives
// 1.200000.
bool PFitter::ExecuteSector(std::ostream& fout)
{
  const char* stat = fUseChisq ? "chisq" : "maxLH";
  fout << "\n" << kStars << "\n SECTOR RESULTS\n" << kStars << "\n";
  for (size_t s = 0; s < fSectorList.size(); ++s) {
    const PSectorChisq& sec = fSectorList[s];
    const unsigned int ndf = sec.GetNDF();
    fout << " Sector " << s + 1 << ": FitRange: " << sec.GetTimeRangeFirst(0) << ", " << sec.GetSectorTime() << "\n";
    fout << " " << stat << " = " << sec.GetChisq() << ", NDF = " << ndf << ", " << stat << "/NDF = ";
    Ratio(fout, sec.GetChisq(), ndf);
    fout << "\n";
    if (sec.GetExpectedChisq() > 0.0) {
      fout << " expected " << stat << " = " << sec.GetExpectedChisq() << ", NDF = " << ndf << ", expected " << stat
           << "/NDF = ";
      Ratio(fout, sec.GetExpectedChisq(), ndf);
      fout << "\n";
    }
    for (unsigned int r = 0; r < sec.GetNoRuns(); ++r) {
      const unsigned int n = sec.GetNDF(r);
      fout << " run block " << r + 1 << " (NDF/red." << stat;
      // The sector's total expected value decides on the extra column, here and for the value
      // below, so the label and the numbers in the brackets have the same number of fields.
      if (sec.GetExpectedChisq() > 0.0)
        fout << "/red." << stat << "_e";
      fout << ") = (" << n << "/";
      Ratio(fout, sec.GetChisq(r), n);
      if (sec.GetExpectedChisq() > 0.0) {
        fout << "/";
        Ratio(fout, sec.GetExpectedChisq(r), n);
      }
      fout << ")\n";
    }
    fout << "++++\n";
  }
  return true;
}

// Per-run statistics of the SAVE, written straight into the statistic
// structure: with expected values for every single-histogram run, else for
// every run of a fit of two or more.
void PFitter::SaveStatistics(const PDoubleVector& param)
{
  double expected = 0.0;
  PDoubleVector expectedPerRun;
  fFcn->CalcExpectedChiSquare(param, expected, expectedPerRun);
  const unsigned int noOfRuns = fYflHandler->GetNoOfRuns();
  PDoubleVector minPerRun;
  for (unsigned int j = 0; j < noOfRuns; ++j)
    minPerRun.push_back(fUseChisq ? fRunList->GetSingleRunChisq(param, j)
                                  : fRunList->GetSingleRunMaximumLikelihood(param, j));

  PYflStatisticStructure* statistic = fYflHandler->GetYflStatistic();
  // A single run without an expected value adds nothing to the overall statistic, so the structure
  // is left untouched.
  if (expected == 0.0 && noOfRuns < 2)
    return;
  const unsigned int n = expected != 0.0 ? static_cast<unsigned int>(expectedPerRun.size()) : noOfRuns;
  PUIntVector ndfPerRun;
  for (unsigned int k = 0; k < n; ++k)
    ndfPerRun.push_back(RunNdf(k));
  statistic->fMinPerHisto = minPerRun;
  statistic->fNdfPerHisto = ndfPerRun;
  // ReportResult later tests fMinExpected for being positive to decide whether it prints the "_e"
  // line.
  if (expected != 0.0) {
    statistic->fMinExpected = expected;
    statistic->fMinExpectedPerHisto = expectedPerRun;
  }
}

void PFitter::ReportHeader(std::ostream& fout, const mn2::MnUserParameterState& state, const std::string& dateTime)
{
  fout << "\n" << kStars << "\n";
  fout << " xelofit MINUIT2 output file from " << fYflHandler->GetFileName() << " - " << dateTime << "\n";
  fout << kStars << "\n\n";
  fout << " elapsed times:\n";
  for (const auto& t : fTimingList)
    fout << "   " << t << "\n";
  // Cleared once printed, so a later SAVE in the same fit lists just the timings added since this
  // one.
  fTimingList.clear();
  fout << "\n" << kStars << "\n\n";
  fout << " Fval() = " << state.Fval() << ", Edm() = " << state.Edm() << ", NFcn() = " << state.NFcn() << "\n";
  fout << "\n" << kStars << "\n\n";
}

// Prints one row per parameter from the handler's current list. It also refreshes fParamList,
// which ReportCorrelation reads afterwards.
void PFitter::ReportParameters(std::ostream& fout)
{
  fParamList = *fYflHandler->GetYflParamList();
  // Width of the name column, kept at least as large as the longest name so that the unsigned
  // padding L - size + 1 below cannot wrap and is at least one blank. Names of 8 and 14 characters
  // raise L from 10 to 15, giving paddings of 8 and 2. The heading matches: "Name" plus L - 3
  // blanks also takes L + 1 characters.
  size_t L = 10;
  for (const auto& p : fParamList) {
    if (p.fName.size() > L)
      L = p.fName.size() + 1;
  }
  fout << " PARAMETERS\n" << kDashes << "\n";
  fout << std::string(25, ' ') << std::string(L - 3, ' ') << "Parabolic           Minos\n";
  fout << " No   Name" << std::string(L - 3, ' ') << "Value      Error      Negative    Positive    Limits\n";
  for (size_t i = 0; i < fParamList.size(); ++i) {
    const PYflParamStructure& p = fParamList[i];
    fout << std::right << std::setw(3) << i + 1 << "   " << p.fName << std::string(L - p.fName.size() + 1, ' ');
    Num(fout, p.fValue, 10);
    fout << " ";
    // The index test guards the Error() call when the handler lists more parameters than
    // fUserParams holds. A zero step shows "---" because such a parameter was not varied.
    if (p.fStep == 0.0 || i >= fUserParams.NParameters()) {
      Text(fout, "---", 10);
    } else {
      Num(fout, fUserParams.Error(static_cast<unsigned int>(i)), 10);
      fout << " ";
    }
    // With a positive error present, the step value is printed as the negative error beside it;
    // without one, both Minos columns show "---".
    if (p.fPosErrorPresent) {
      Cell(fout, p.fStep, 12);
      Num(fout, p.fPosError, 11);
      fout << " ";
    } else {
      Text(fout, "---", 12);
      Text(fout, "---", 12);
    }
    // limits, or "---" for a missing one (and for lines without limits)
    auto limit = [&](bool present, double value) {
      if (p.fNoOfParams >= 6 && present)
        Cell(fout, value, 7);
      else
        Text(fout, "---", 7);
    };
    limit(p.fLowerBoundaryPresent, p.fLowerBoundary);
    limit(p.fUpperBoundaryPresent, p.fUpperBoundary);
    fout << "\n";
  }
  // Undoes the left alignment and precision that the cell helpers left on the stream, since the
  // next sections write to the same one.
  fout << std::right << std::setprecision(6);
}

void PFitter::ReportCovariance(std::ostream& fout, const mn2::MnUserParameterState& state)
{
  fout << "\n" << kStars << "\n COVARIANCE MATRIX\n" << kDashes << "\n";
  if (!state.HasCovariance()) {
    fout << " no covariance matrix available\n";
    return;
  }
  const mn2::MnUserCovariance& cov = state.Covariance();
  const unsigned int n = cov.Nrow();
  fout << "from " << n << " free parameters\n";
  // Prints the part below the diagonal, so the first row is an empty line and row r holds r
  // values.
  for (unsigned int r = 0; r < n; ++r) {
    for (unsigned int c = 0; c < r; ++c) {
      // The data is a packed lower triangle in which row r begins after r(r+1)/2 elements. Row 2,
      // column 1 is therefore element 3 + 1 = 4.
      const double v = cov.Data()[r * (r + 1) / 2 + c];
      // A positive value gets a blank where a negative one has its sign. Both branches fill 14
      // characters, which keeps the digits aligned.
      if (v > 0.0) {
        fout << " ";
        Cell(fout, v, 13);
      } else {
        Cell(fout, v, 14);
      }
    }
    fout << "\n";
  }
}

// Writes the correlation table and returns the same numbers as a histogram, or null when they are
// unavailable or the bookkeeping disagrees. On null, ExecuteSave skips the ROOT file.
std::unique_ptr<rootio::TH2D> PFitter::ReportCorrelation(std::ostream& fout, const mn2::MnUserParameterState& state,
                                                         const std::string& dateTime)
{
  fout << "\n" << kStars << "\n CORRELATION COEFFICIENTS\n" << kDashes << "\n";
  if (!state.HasGlobalCC() || !state.HasCovariance()) {
    fout << " no correlation coefficients available\n";
    return nullptr;
  }
  const mn2::MnUserCovariance& cov = state.Covariance();
  const unsigned int n = cov.Nrow();
  // Maps a covariance row to its parameter index, because the matrix has rows for free parameters
  // only. With four parameters and the second one fixed, the list is 0, 2, 3, so row 1 belongs to
  // parameter number 3.
  std::vector<unsigned int> corrList;
  for (unsigned int i = 0; i < fParamList.size() && i < fUserParams.NParameters(); ++i) {
    if (fParamList[i].fStep != 0.0 && fYflHandler->ParameterInUse(i) > 0 && !fUserParams.Parameter(i).IsFixed())
      corrList.push_back(i);
  }
  fout << " No   Global       ";
  for (unsigned int i : corrList)
    fout << std::left << std::setw(9) << i + 1;
  fout << "\n";
  // Rows and parameters are matched by position alone, so a different count would assign
  // coefficients to the wrong parameters. The table stops after its heading instead.
  if (corrList.size() != n) {
    std::cerr << "\n**SEVERE ERROR** in PFitter::ExecuteSave(): minuit2 and xelofit book keeping to not "
                 "correspond! Unable to write correlation matrix.\n";
    return nullptr;
  }
  // The axes run from 0 to n in n bins of width one, so index i is the lower edge of its own bin.
  auto hcorr = std::make_unique<rootio::TH2D>(
      "hcorr", "Minuit2 Output Correlation Matrix for " + fYflHandler->GetFileName() + " - " + dateTime,
      static_cast<int>(n), 0.0, static_cast<double>(n), static_cast<int>(n), 0.0, static_cast<double>(n));
  const std::vector<double>& gcc = state.GlobalCC().GlobalCC();
  for (unsigned int i = 0; i < n; ++i) {
    fout << " ";
    Cell(fout, std::to_string(corrList[i] + 1), 5);
    // A global coefficient list shorter than the matrix yields 0 here instead of a read past its
    // end.
    Cell(fout, i < gcc.size() ? gcc[i] : 0.0, 12);
    for (unsigned int j = 0; j < n; ++j) {
      if (i == j) {
        fout << std::left << std::setw(9) << " 1.0 ";
        hcorr->Fill(i, i, 1.0);
        continue;
      }
      const double ei = fUserParams.Error(corrList[i]);
      const double ej = fUserParams.Error(corrList[j]);
      double c = 0.0;
      // A zero error would mean dividing by zero. The coefficient stays 0, is still filled and
      // printed, and the table goes on.
      if (ei == 0.0 || ej == 0.0) {
        std::cerr << "\n**SEVERE ERROR** in PFitter::ExecuteSave(): parameter no "
                  << (ei == 0.0 ? corrList[i] : corrList[j]) + 1
                  << " has an error == 0. Cannot correctly handle the correlation matrix.\n";
      } else {
        // Covariance divided by both errors: 0.006 with errors 0.1 and 0.2 gives 0.3. Taking the
        // larger index as the row makes (i, j) and (j, i) read the same element, so the matrix is
        // symmetric.
        c = cov(std::max(i, j), std::min(i, j)) / (ei * ej);
      }
      hcorr->Fill(i, j, c);
      const int prec = c < 0.01 ? 2 : 4;
      // Either branch writes 8 characters and the blank after it makes 9, the width of the column
      // headings and of the diagonal cells.
      if (c > 0.0) {
        fout << " ";
        Num(fout, c, 7, prec);
      } else {
        Num(fout, c, 8, prec);
      }
      fout << " ";
    }
    fout << "\n";
  }
  fout << std::right << std::setprecision(6);
  return hcorr;
}

void PFitter::ReportResult(std::ostream& fout)
{
  fout << "\n" << kStars << "\n chisq/maxLH RESULT \n" << kStars << "\n";
  const PYflGlobalBlock* global = fYflHandler->GetYflGlobal();
  double start = global->GetFitRange(0), end = global->GetFitRange(1);
  // Without a fit range in the global block, the first run's range stands for the whole fit. The
  // run count is checked before element 0 is read.
  if (start == PXELO_UNDEFINED && fYflHandler->GetNoOfRuns() > 0) {
    start = (*fYflHandler->GetYflRunList())[0].GetFitRange(0);
    end = (*fYflHandler->GetYflRunList())[0].GetFitRange(1);
  }
  fout << " Time Range: " << start << ", " << end << "\n";
  // Fixed notation stays on for the rest of this report, the sector section included, so precision
  // now counts decimals. A minimum of 512.34567 with NDF 500 prints as 512.3457, and its ratio as
  // 1.024691. ExecuteSave uses a new stream for each SAVE, so the next report starts in the
  // default notation.
  fout << std::fixed;
  const PYflStatisticStructure* statistic = fYflHandler->GetYflStatistic();
  const double min = statistic->fMin;
  const unsigned int ndf = statistic->fNdf;
  const char* stat = fUseChisq ? "chisq" : "maxLH";
  fout << " " << stat << "   = " << std::setprecision(4) << min << ", NDF = " << ndf << ", " << stat
       << "/NDF   = " << std::setprecision(6);
  Ratio(fout, min, ndf);
  fout << "\n";
  if (statistic->fMinExpected > 0.0) {
    fout << " " << stat << "_e = " << std::setprecision(4) << statistic->fMinExpected << ", NDF = " << ndf << ", "
         << stat << "_e/NDF = " << std::setprecision(6);
    Ratio(fout, statistic->fMinExpected, ndf);
    fout << "\n";
  }
  if (fSectorRequested)
    ExecuteSector(fout);
  fout << "\n" << kStars << "\n DONE \n" << kStars << "\n\n";
}

// Writes the accumulated text of the SAVEs so far, not just the latest one. It changes no member,
// so it can be repeated, also to another path.
bool PFitter::WriteReport(const std::string& path, std::string& error) const
{
  return pxelo::WriteFileAtomic(path, fReportText, &error);
}

bool PFitter::WriteCorrelationReport(const std::string& path, std::string& error) const
{
  if (!fCorrelation) {
    error = "no correlation matrix";
    return false;
  }
  // The canvas "ccorr" cannot be stored; the histogram it draws is written
  // under both keys.
  pxelo::PAtomicFile out;
  // Declared after the atomic file whose descriptor it writes to, so it is destroyed first, while
  // that file object still exists.
  rootio::TFile root;
  rootio::Status st;
  if (!out.Open(path)) {
    error = out.Error();
    return false;
  }
  // The chain stops at the first failing step, and st then holds that step's message. Close()
  // belongs to the chain because the ROOT file must be complete before Commit() below; each
  // failure returns without committing.
  if (!(st = root.CreateOnDescriptor(out.Fd(), path, "", 101)) || !(st = root.WriteObject(*fCorrelation, "ccorr")) ||
      !(st = root.WriteObject(*fCorrelation, "hcorr")) || !(st = root.Close())) {
    error = st.message();
    return false;
  }
  if (!out.Commit()) {
    error = out.Error();
    return false;
  }
  return true;
}

// Updates the statistics first, then builds the report in memory and writes the files. False means
// there was nothing to save or a write failed; fReportError is set here just for the failed
// writes.
bool PFitter::ExecuteSave(bool firstSave)
{
  if (!fMinimum) {
    std::cout << "\n>> PFitter::ExecuteSave(): nothing to be saved ...";
    return false;
  }
  const mn2::MnUserParameterState& state = fMinimum->UserState();
  if (!state.IsValid()) {
    std::cerr << "\n>> PFitter::ExecuteSave: **WARNING** Minuit2 User Parameter State is not valid, i.e. nothing to "
                 "be saved\n";
    return false;
  }

  fParamList = *fYflHandler->GetYflParamList();
  PDoubleVector param;
  for (const auto& p : fParamList)
    param.push_back(p.fValue);
  // Has to come before PrepareSector, which changes the fit range these per-run values depend on,
  // and before ReportResult, which reads the statistic structure.
  SaveStatistics(param);
  if (fSectorRequested) {
    PDoubleVector error;
    for (const auto& p : fParamList)
      error.push_back(p.fStep);
    PrepareSector(param, error);
  }

  std::cout << ">> PFitter::ExecuteSave(): will write minuit2 output file ..." << std::endl;
  // The report of this SAVE: the first SAVE of a fit starts the file, a later
  // one adds to it. The whole text of this fit replaces "MINUIT2.OUTPUT", so
  // another fit writing there meanwhile never mixes into it.
  const std::string dateTime = SqlDateTime();
  std::ostringstream report;
  ReportHeader(report, state, dateTime);
  ReportParameters(report);
  ReportCovariance(report, state);
  // Needs the fParamList refreshed above to pair matrix rows with parameters.
  std::unique_ptr<rootio::TH2D> correlation = ReportCorrelation(report, state, dateTime);
  ReportResult(report);
  // The first SAVE drops text left from before, and a third one writes all three reports. The
  // member is updated before the write, so the text is kept even if writing fails.
  fReportText = (firstSave ? std::string() : fReportText) + report.str();

  std::string error;
  if (!WriteReport("MINUIT2.OUTPUT", error)) {
    std::cerr << "\n**ERROR** PFitter::ExecuteSave() couldn't write MINUIT2.OUTPUT file: " << error << "\n";
    fReportError = true;
    return false;
  }
  // Stored before writing because WriteCorrelationReport reads the member. A null result leaves
  // both the earlier histogram and the file on disk as they were, and the SAVE still succeeds.
  if (correlation) {
    fCorrelation = std::move(correlation);
    if (!WriteCorrelationReport("MINUIT2.root", error)) {
      std::cerr << "\n**ERROR** PFitter::ExecuteSave() couldn't write MINUIT2.root: " << error << "\n";
      fReportError = true;
      return false;
    }
  }
  return true;
}
