// Result rewrite: the fit description is copied line by line into its
// ".ybak" copy with the handler's current values put in.
#include "PYflHandler.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <unistd.h>

#include "PFileUtil.h"
#include "PFunctionHandler.h"
#include "PYflWriteUtil.h"
#include "StrUtil.h"

namespace yflwrite
{

// Gives the note that follows the fit type number, or null for an unknown type. Callers have to
// test for null before they stream the result. The blanks at the start separate the note from the
// number.
const char* FitTypeComment(int type)
{
  switch (type) {
  case PXELO_FITTYPE_SINGLE_HISTO:
    return "         (single histogram fit)";
  case PXELO_FITTYPE_SINGLE_HISTO_RRF:
    return "         (single histogram RRF fit)";
  case PXELO_FITTYPE_ASYM:
    return "         (asymmetry fit)";
  case PXELO_FITTYPE_ASYM_RRF:
    return "         (asymmetry RRF fit)";
  case PXELO_FITTYPE_MU_MINUS:
    return "         (mu minus fit)";
  case PXELO_FITTYPE_BNMR:
    return "         (beta-NMR fit)";
  case PXELO_FITTYPE_NON_MUSR:
    return "         (non xeLO fit)";
  default:
    return nullptr;
  }
}

// Same contract as FitTypeComment, for the PLOT line: null for an unknown type, which callers must
// not stream.
const char* PlotTypeComment(int type)
{
  switch (type) {
  case PXELO_FITTYPE_SINGLE_HISTO:
    return "   (single histo plot)";
  case PXELO_FITTYPE_SINGLE_HISTO_RRF:
    return "   (single histo RRF plot)";
  case PXELO_FITTYPE_ASYM:
    return "   (asymmetry plot)";
  case PXELO_FITTYPE_ASYM_RRF:
    return "   (asymmetry RRF plot)";
  case PXELO_FITTYPE_MU_MINUS:
    return "   (mu minus plot)";
  case PXELO_FITTYPE_BNMR:
    return "   (beta-NMR asymmetry plot)";
  case PXELO_FITTYPE_NON_MUSR:
    return "   (non xeLO plot)";
  default:
    return nullptr;
  }
}

std::string Now()
{
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  // localtime_r fills the caller's own structure, whereas localtime shares one between its
  // callers. The time is local time, not UTC.
  localtime_r(&t, &tm);
  char buf[32];
  // The format gives 19 characters for a four-digit year, so 32 leave room for the closing zero.
  std::strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// Expects the complete text, since the target is replaced as a whole and not added to. False means
// the text did not get to the target, and both callers turn it into an error code.
bool ReplaceFile(const std::string& target, const std::string& text)
{
  return pxelo::WriteFileAtomic(target, text);
}

void WriteT0Line(std::ostream& out, const char* key, const PDoubleVector& bins,
                 const std::function<unsigned int(double)>& decimals)
{
  out << std::setw(16) << std::left << key;
  for (double b : bins) {
    // At least one decimal is written, even for a whole bin number: if decimals gives 0 for 215,
    // it is printed as 215.0. The precision is set for each value, so the columns can differ.
    // Fixed notation stays on the stream after the call, so later writers of floating-point values
    // have to set their own.
    out << std::left << std::fixed << std::setprecision(static_cast<int>(std::max(1u, decimals(b))));
    Column(out, b, 8);
  }
  out << std::endl;
}

void WriteParamBoundaries(std::ostream& out, const PYflParamStructure& p)
{
  // With five values or fewer the parameter has no boundary columns, and nothing is written. With
  // more, both columns are filled: a lower limit of 0 without an upper one gives 0 and "none", so
  // the upper column keeps its place.
  if (p.fNoOfParams <= 5)
    return;
  // the limits as given: the shortest text that reads back
  if (p.fLowerBoundaryPresent)
    out << std::setw(7) << std::left << strutil::FormatShortest(p.fLowerBoundary);
  else
    out << std::setw(7) << std::left << "none";
  out << " ";
  if (p.fUpperBoundaryPresent)
    out << std::setw(7) << std::left << strutil::FormatShortest(p.fUpperBoundary);
  else
    out << std::setw(7) << std::left << "none";
  out << " ";
}

// Builds "name BEAMLINE INSTITUTE FORMAT" for one run name and stores the upper-case forms back in
// the block as it goes. The text "who" names the calling method in error messages, because both
// the complete write and the rewrite use this function.
std::string RunNameText(PYflRunBlock& run, unsigned int idx, bool addrun, const char* who)
{
  std::string out = (run.GetRunName(idx) ? *run.GetRunName(idx) : std::string()) + " ";
  // Each row pairs the current value, its name for the message and the setter for the upper-case
  // form, so that one loop can treat the three parts alike.
  struct {
    const std::string* value;
    const char* what;
    void (PYflRunBlock::*set)(const std::string&, int);
  } parts[] = {{run.GetBeamline(idx), "beamline", &PYflRunBlock::SetBeamline},
               {run.GetInstitute(idx), "institute", &PYflRunBlock::SetInstitute},
               {run.GetFileFormat(idx), "file format", &PYflRunBlock::SetFileFormat}};
  for (int p = 0; p < 3; ++p) {
    if (parts[p].value == nullptr) {
      std::cerr << std::endl
                << ">> " << who << ": **ERROR** Couldn't obtain " << parts[p].what << " data"
                << (addrun ? " (addrun)." : ".") << std::endl;
      out += "??";
    } else {
      // The upper-case text is a separate string, finished before the setter runs, because the
      // pointer may lead to the very string that is replaced.
      const std::string upper = strutil::ToUpper(*parts[p].value);
      (run.*parts[p].set)(upper, static_cast<int>(idx));
      out += upper;
    }
    if (p < 2)
      out += " ";
  }
  return out;
}

void WriteParamOrFunLine(std::ostream& out, const char* key, int no)
{
  out << std::setw(16) << std::left << key;
  // Parameters and functions share one number range: from PXELO_FUNC_OFFSET on, the number means a
  // function. PXELO_FUNC_OFFSET + 3 is written as "fun3", and a plain 3 as "3".
  if (no >= PXELO_FUNC_OFFSET)
    out << "fun" << no - PXELO_FUNC_OFFSET;
  else
    out << no;
  out << std::endl;
}

void WriteMapLine(std::ostream& out, const PIntVector& map)
{
  out << "map         ";
  out << std::right;
  for (int m : map)
    Column(out, m, 5);
  // Short maps are filled up to ten entries with zeros in the same five-character columns. Three
  // entries get seven zeros, and ten or more get none.
  for (size_t k = map.size(); k < 10; ++k)
    out << "    0";
  out << std::endl;
}

void WriteXYDataLine(std::ostream& out, const PYflRunBlock& run)
{
  // An x index of -1 means that the data columns are given by label. Labels are written only if
  // the x label holds something other than blanks, so a block without xy data gets no line. With
  // an index, both columns are written as numbers.
  if (run.GetXDataIndex() == -1) {
    if (run.GetXDataLabel()->find_first_not_of(' ') != std::string::npos)
      out << std::setw(16) << std::left << "xy-data" << std::fixed << std::setw(8) << std::left << *run.GetXDataLabel()
          << " " << std::setw(8) << *run.GetYDataLabel() << std::endl;
  } else {
    out << std::setw(16) << std::left << "xy-data" << std::fixed << std::setprecision(2);
    Column(out, run.GetXDataIndex(), 8);
    Column(out, run.GetYDataIndex(), 8);
    out << std::endl;
  }
}

void WriteFourierUnits(std::ostream& out, int units)
{
  const char* names[] = {"", "Gauss", "Tesla", "MHz ", "Mc/s"};
  // The numbering starts at 1, so entry 0 is a filler. The range test is needed although the
  // complete write tests before calling: the rewrite passes the stored value on untested, and a
  // value outside 1 to 4 must not reach the array.
  out << "units            " << (units >= 1 && units <= 4 ? names[units] : "")
      << "   # units either 'Gauss', 'Tesla', 'MHz', or 'Mc/s'" << std::endl;
}

void WriteFourierApodization(std::ostream& out, int apodization)
{
  const char* names[] = {"", "NONE  ", "WEAK  ", "MEDIUM", "STRONG"};
  out << "apodization      " << (apodization >= 1 && apodization <= 4 ? names[apodization] : "")
      << "  # NONE, WEAK, MEDIUM, STRONG" << std::endl;
}

void WriteFourierPlotTag(std::ostream& out, int tag)
{
  // The order is the numbering of the plot tag, 1 for REAL up to 6 for PHASE_OPT_REAL. A new tag
  // needs a name here, a higher limit in the line below and in the complete write's own test.
  const char* names[] = {"", "REAL ", "IMAG ", "REAL_AND_IMAG", "POWER", "PHASE", "PHASE_OPT_REAL"};
  out << "plot             " << (tag >= 1 && tag <= 6 ? names[tag] : "")
      << "   # REAL, IMAG, REAL_AND_IMAG, POWER, PHASE, PHASE_OPT_REAL" << std::endl;
}

void WriteFourierPhase(std::ostream& out, const PYflFourierStructure& f, const std::string& paramText)
{
  // Phase parameters take precedence over fixed phases, and the caller supplies their text. With
  // neither, nothing is written, not even the keyword.
  if (!f.fPhaseParamNo.empty()) {
    out << "phase            " << paramText << std::endl;
  } else if (!f.fPhase.empty()) {
    out << "phase            ";
    for (size_t k = 0; k < f.fPhase.size(); ++k)
      out << (k > 0 ? ", " : "") << Exact(out, f.fPhase[k]);
    out << std::endl;
  }
}

void WriteFourierPhaseCorrectionRange(std::ostream& out, const PYflFourierStructure& f)
{
  // Exact takes the stream, so both texts are made before the line is begun.
  const std::string lo = Exact(out, f.fRangeForPhaseCorrection[0]);
  const std::string hi = Exact(out, f.fRangeForPhaseCorrection[1]);
  out << "range_for_phase_correction  " << lo << "    " << hi << std::endl;
}

void WriteFourierPlotRange(std::ostream& out, const PYflFourierStructure& f, unsigned int decimals)
{
  out << "range            " << std::fixed << std::setprecision(static_cast<int>(decimals)) << f.fPlotRange[0] << "    "
      << f.fPlotRange[1] << std::endl;
}

void WritePlotRuns(std::ostream& out, const PYflPlotStructure& plot)
{
  // The precision of 0 stays on the stream after the call. The ranges and frequencies of a PLOT
  // block set their own precision, so they do not depend on it.
  out << "runs     " << std::setprecision(0);
  for (int r : plot.fRuns)
    Column(out, r, 4);
  out << std::endl;
}

// Needs at least one entry in both time lists, because it reads the first of each without a test.
// It writes no line end, which the callers add. The y limits follow only if both lists have an
// entry.
void WritePlotRange(std::ostream& out, const PYflPlotStructure& plot,
                    const std::function<unsigned int(double)>& decimals)
{
  // Fixed notation: the values keep their digits.
  auto value = [&](double v) { out << std::fixed << std::setprecision(static_cast<int>(decimals(v))) << v; };
  out << "range    ";
  value(plot.fTmin[0]);
  out << "   ";
  value(plot.fTmax[0]);
  if (!plot.fYmin.empty() && !plot.fYmax.empty()) {
    out << "   ";
    value(plot.fYmin[0]);
    out << "   ";
    value(plot.fYmax[0]);
  }
}

} // namespace yflwrite

namespace
{
using namespace yflwrite;

using strutil::FormatC;

std::string Lead(const std::string& s)
{
  // Removes blanks but not tabs. The result serves to recognise keywords, while lines that are
  // copied keep their original indentation.
  return strutil::Strip(s, strutil::StripMode::kLeading, ' ');
}

} // namespace

// The statistic lines of the copy. Case 'A' replaces a chisq or maxLH line,
// 'B' a not-converged line, 'C' a block of neither, 'D' a missing block.
static void WriteStatistic(std::ostream& fout, const PYflStatisticStructure& stat, bool perRunBlock, bool echo,
                           char statCase)
{
  // The case letter changes only details of the labels; the numbers come from the statistic
  // structure in the same way for each case. The text goes to the file and, with echo set, to the
  // standard output.
  const char* kind = stat.fChisq ? "chisq" : "maxLH";
  auto ratio = [](double value, unsigned int ndf) {
    // No NDF: no ratio to write (never inf or nan in the file).
    return ndf == 0 ? std::string("n/a") : FormatC("%lf", value / ndf);
  };

  if (!stat.fValid) {
    // Always the line the reader knows (a marked variant would make the
    // copy unreadable).
    fout << "*** FIT DID NOT CONVERGE ***" << std::endl;
    if (echo)
      std::cout << std::endl << "*** FIT DID NOT CONVERGE ***" << std::endl;
    return;
  }

  // For a chisq of 1250.5 and an NDF of 1000 the line reads "chisq = 1250.5, NDF = 1000, chisq/NDF
  // = 1.250500". With an NDF of 0 the ratio becomes "n/a".
  const std::string main =
      FormatC("  %s = %.1lf, NDF = %d, %s/NDF = ", kind, stat.fMin, static_cast<int>(stat.fNdf), kind) +
      ratio(stat.fMin, stat.fNdf);
  fout << main << std::endl;
  if (echo)
    std::cout << std::endl << main << std::endl;
  if (stat.fNdf == 0)
    std::cerr << std::endl
              << ">> PYflHandler::WriteYflLogFile: **WARNING** NDF = 0, no " << kind << "/NDF written." << std::endl;

  // The further lines are collected first because their two targets follow different switches. The
  // file gets them when chisq per run block is asked for, the standard output when messages are
  // on.
  std::vector<std::string> extra;
  // The two lists are filled elsewhere and may differ in length. The shorter one limits the loops,
  // so neither is read past its end.
  const size_t nRuns = std::min(stat.fMinPerHisto.size(), stat.fNdfPerHisto.size());
  if (stat.fMinExpected == 0.0) {
    // An expected minimum of 0 means that none was worked out. The run block lines then need at
    // least two entries, since for a single run they would repeat the total.
    if (stat.fNdfPerHisto.size() >= 2) {
      const char* what = stat.fChisq ? "(NDF/red.chisq)" : (statCase == 'A' ? "(NDF/maxLH.chisq)" : "(NDF/red.maxLH)");
      for (size_t j = 0; j < nRuns; ++j)
        extra.push_back(FormatC("  run block %d: %s = (%d/", static_cast<int>(j + 1), what,
                                static_cast<int>(stat.fNdfPerHisto[j])) +
                        ratio(stat.fMinPerHisto[j], stat.fNdfPerHisto[j]) + ")");
    }
  } else {
    extra.push_back(FormatC("  expected %s = %.1lf, NDF = %d, expected %s/NDF = ", kind, stat.fMinExpected,
                            static_cast<int>(stat.fNdf), kind) +
                    ratio(stat.fMinExpected, stat.fNdf));
    // The list of expected values can be shorter still, so it limits the loop as well.
    const size_t nExp = std::min(nRuns, stat.fMinExpectedPerHisto.size());
    const char* red = stat.fChisq ? "(NDF/red.chisq/red.chisq_e)" : "(NDF/red.maxLH/red.maxLH_e)";
    for (size_t j = 0; j < nExp; ++j) {
      const unsigned int ndf = stat.fNdfPerHisto[j];
      // A run without degrees of freedom is left out here, whereas the branch without expected
      // values writes "n/a" for it. The block number comes from the index, so the blocks after it
      // keep their numbers.
      if (ndf == 0)
        continue;
      // With an NDF of 500, a chisq of 510 and an expected 505, the first run ends in
      // "(500/1.020000/1.010000)": the NDF, then both values divided by it.
      extra.push_back(FormatC("  run block %d: %s %s(%d/", static_cast<int>(j + 1), red, statCase == 'C' ? "=" : "= ",
                              static_cast<int>(ndf)) +
                      ratio(stat.fMinPerHisto[j], ndf) + "/" + ratio(stat.fMinExpectedPerHisto[j], ndf) + ")");
    }
  }
  for (const auto& line : extra) {
    if (perRunBlock)
      fout << line << std::endl;
    if (echo)
      std::cout << line << std::endl;
  }
}

// The result rewrite of one fit description: every line of the file is
// copied into the ".ybak" copy, the lines that carry values with the
// handler's current values put in. A RUN block that lacks a t0, addt0,
// background or data line gets it before its "fit" line (or at its end).
class PYflLogWriter
{
public:
  // The startup options may be absent. A null pointer counts as chisq per run block not being
  // asked for.
  PYflLogWriter(PYflHandler& h, bool messages)
      : fH(h), fMessages(messages), fPerRunBlock(h.fStartupOptions != nullptr && h.fStartupOptions->perRunBlockChisq)
  {
  }

  // The copy's text from the file's lines.
  std::string Write(const std::vector<std::string>& lines);

private:
  void FindMissingLines(const std::vector<std::string>& lines);
  // The tag of a block keyword line (YFL_TAG_NONE for any other line).
  int BlockTag(const std::string& line, const std::string& s) const;
  void StartBlock(int tag, const std::string& line);
  void LeaveRunBlock();
  void FlushDeferred();
  void WriteMissing(size_t r);

  void ParamLine(const std::string& line);
  void TheoryLine(const std::string& line, size_t lineNo);
  void FunctionsLine(const std::string& line, const std::string& s);
  void GlobalLine(const std::string& line);
  void RunLine(const std::string& line, const std::string& s);
  void FourierLine(const std::string& line, const std::string& s);
  void PlotLine(const std::string& line, const std::string& s);
  void StatisticLine(const std::string& line, const std::string& s);
  void FinishStatistic();

  // Line writers shared by the blocks.
  void Bins(const char* key, const std::function<int(unsigned int)>& get, int minValue);
  void T0(const char* key, const PDoubleVector& bins);
  template <typename Block> void FitRange(const Block& blk)
  {
    fOut << std::setw(16) << std::left << "fit";
    WriteFitRangeValues(
        fOut, blk, [this](double v) { return fH.LastSignificant(v); }, true);
  }
  std::string RunText(PYflRunBlock& run, unsigned int idx, bool addrun);
  static PDoubleVector T0List(const PYflRunBlock& r);
  static PDoubleVector AddT0List(const PYflRunBlock& r, unsigned int a);

  // Not const, because writing a run name stores its upper-case parts back in the handler's run
  // block.
  PYflHandler& fH;
  const bool fMessages;
  const bool fPerRunBlock;
  std::ostringstream fOut;

  // RUN blocks lacking a t0, background, data or addt0 line
  std::vector<bool> fT0Missing, fBkgMissing, fDataMissing;
  // One flag for each addt0 entry of each run, so that single missing lines can be added where
  // others are there.
  std::vector<std::vector<bool>> fAddT0Missing;
  // The handler's theory lines by their line number in the file, counted from 1.
  std::map<int, std::string> fTheoryByLine;

  // The block that the current line belongs to. It decides which line method gets the line, and
  // whether a bare "run" in lower case opens a new block.
  int fBlock = YFL_TAG_NONE;
  // Both start at -1 and are raised when a keyword line is met, so the first RUN or PLOT line
  // selects entry 0. They may run past the handler's lists if the file has more blocks, so they
  // are tested before use.
  long fRunIdx = -1, fPlotIdx = -1;
  // The next added run, the next addt0 line of the current run and the next addt0 line of the
  // GLOBAL block. The first two start again at 0 with each RUN line.
  unsigned int fAddRunCounter = 0, fAddT0Counter = 0, fGlobalAddT0Counter = 0;
  // True outside a RUN block and after its "fit" line. False means that lines may still have to be
  // added, and that blank and comment lines are held back.
  bool fRunFitWritten = true;
  // Whether a STATISTIC line has been seen, and whether the values were written in its place.
  // FinishStatistic needs both to tell a missing block from one without a usable line.
  bool fStatisticMet = false, fStatisticWritten = false;
  // Blank and comment lines of a RUN block that has had no "fit" line yet
  // wait here, so that lines the block lacks go in before its closing lines.
  std::vector<std::string> fDeferred;
};

// First pass over the file, before anything is written. A "fit" line is reached before the lines
// that may follow it, so what a block lacks has to be known beforehand. The flags start as missing
// and are cleared for the lines that are found.
void PYflLogWriter::FindMissingLines(const std::vector<std::string>& lines)
{
  const size_t noOfRuns = fH.fRuns.size();
  fT0Missing.assign(noOfRuns, true);
  fBkgMissing.assign(noOfRuns, true);
  fDataMissing.assign(noOfRuns, true);
  fAddT0Missing.resize(noOfRuns);
  for (size_t i = 0; i < noOfRuns; ++i)
    fAddT0Missing[i].assign(fH.fRuns[i].GetAddT0BinEntries(), true);

  // Leading blanks are removed as the reader removes them.
  long run = -1;
  size_t addT0 = 0;
  for (const auto& l : lines) {
    const std::string s = Lead(l);
    // RUN lines and keywords as the RUN parser knows them: any case.
    if (strutil::BeginsWith(s, "RUN") || (run >= 0 && strutil::BeginsWithNoCase(s, "run"))) {
      ++run;
      addT0 = 0;
      continue;
    }
    // Lines before the first run, or in a block beyond the runs the handler holds, have no flags
    // to clear.
    if (run < 0 || static_cast<size_t>(run) >= noOfRuns)
      continue;
    const size_t r = static_cast<size_t>(run);
    // An addt0 line after the fit line must not be written a second time
    // before it.
    if (strutil::BeginsWithNoCase(s, "addt0")) {
      // The lines are matched by order: the second addt0 line of a block stands for entry 1. Lines
      // beyond the entries held are counted but have no flag.
      if (addT0 < fAddT0Missing[r].size())
        fAddT0Missing[r][addT0] = false;
      ++addT0;
    } else if (strutil::BeginsWithNoCase(s, "t0"))
      fT0Missing[r] = false;
    else if (strutil::BeginsWithNoCase(s, "background"))
      fBkgMissing[r] = false;
    else if (strutil::BeginsWithNoCase(s, "data"))
      fDataMissing[r] = false;
  }
  for (const auto& t : fH.fTheory)
    fTheoryByLine[t.fLineNo] = t.fLine;
}

// Bins below minValue are left out, which covers the -1 of unset ones. The GLOBAL block passes 0
// and the RUN blocks pass 1. With a minimum of 0, the bins 0, 250, -1, -1 give 0 and 250.
void PYflLogWriter::Bins(const char* key, const std::function<int(unsigned int)>& get, int minValue)
{
  fOut << std::setw(16) << std::left << key;
  for (unsigned int k = 0; k < 4; ++k)
    if (get(k) >= minValue)
      Column(fOut, get(k), 8);
  fOut << std::endl;
}

void PYflLogWriter::T0(const char* key, const PDoubleVector& bins)
{
  WriteT0Line(fOut, key, bins, [this](double v) { return fH.LastSignificant(v); });
}

PDoubleVector PYflLogWriter::T0List(const PYflRunBlock& r)
{
  PDoubleVector v;
  for (unsigned int k = 0; k < r.GetT0BinSize(); ++k)
    v.push_back(r.GetT0Bin(k));
  return v;
}

// A count of zero or less gives an empty list. Callers test the count before they write a line for
// a run.
PDoubleVector PYflLogWriter::AddT0List(const PYflRunBlock& r, unsigned int a)
{
  PDoubleVector v;
  const int size = r.GetAddT0BinSize(a);
  for (int k = 0; k < size; ++k)
    v.push_back(r.GetAddT0Bin(a, static_cast<unsigned int>(k)));
  return v;
}

std::string PYflLogWriter::RunText(PYflRunBlock& run, unsigned int idx, bool addrun)
{
  return RunNameText(run, idx, addrun, "PYflHandler::WriteYflLogFile");
}

// The lines a RUN block lacks.
void PYflLogWriter::WriteMissing(size_t r)
{
  // Called before the "fit" line and, if there is none, on leaving the block. A line is added only
  // if the file lacks it and the handler has values for it.
  PYflRunBlock& run = fH.fRuns[r];
  // A run of this institute gets no added t0 or addt0 line. The comparison ignores case, and a
  // missing institute counts as another one.
  const bool isis = run.GetInstitute(0) && strutil::EqualsNoCase(*run.GetInstitute(0), "isis");
  if (fT0Missing[r] && !isis && run.GetT0BinSize() > 0)
    T0("t0", T0List(run));
  for (unsigned int a = 0; a < fAddT0Missing[r].size(); ++a)
    if (fAddT0Missing[r][a] && !isis && run.GetAddT0BinSize(a) > 0)
      T0("addt0", AddT0List(run, a));
  if (fBkgMissing[r] && run.GetBkgRange(0) >= 0)
    Bins(
        "background", [&run](unsigned int k) { return run.GetBkgRange(k); }, 1);
  if (fDataMissing[r] && run.GetDataRange(0) >= 0)
    Bins(
        "data", [&run](unsigned int k) { return run.GetDataRange(k); }, 1);
  // Clearing the flags makes a further call for the same run harmless, for example at a second
  // "fit" line.
  fT0Missing[r] = fBkgMissing[r] = fDataMissing[r] = false;
  std::fill(fAddT0Missing[r].begin(), fAddT0Missing[r].end(), false);
}

void PYflLogWriter::FlushDeferred()
{
  for (const auto& d : fDeferred)
    fOut << d << std::endl;
  fDeferred.clear();
}

void PYflLogWriter::LeaveRunBlock()
{
  // While the block still waits for its "fit" line, this is the last chance to add what it lacks.
  // The added lines must come before the held ones, or they would stand behind the blank and
  // comment lines that close the block.
  if (fBlock == YFL_TAG_RUN && !fRunFitWritten && fRunIdx >= 0 && static_cast<size_t>(fRunIdx) < fH.fRuns.size())
    WriteMissing(static_cast<size_t>(fRunIdx));
  // Ends the holding back, so that blank and comment lines of the following blocks go straight to
  // the output.
  fRunFitWritten = true;
  FlushDeferred();
}

int PYflLogWriter::BlockTag(const std::string& line, const std::string& s) const
{
  // Block keywords, recognised as the reader recognises them.
  static const char* const keywords[] = {"FITPARAMETER", "THEORY",  "FUNCTIONS", "GLOBAL",   "RUN",
                                         "COMMANDS",     "FOURIER", "PLOT",      "STATISTIC"};
  // A commented keyword such as "# FUNCTIONS" opens no block.
  if (!line.empty() && line[0] == '#')
    return YFL_TAG_NONE;
  // The tag is the position in the list plus one, so the list has to keep the order of the YFL_TAG
  // constants. FOURIER, at position 6, gives 7. Keywords are matched in capitals and at the start
  // of the line without its leading blanks.
  for (int k = 0; k < 9; ++k)
    if (strutil::BeginsWith(s, keywords[k]))
      return k + 1;
  // The RUN parser starts a block at "run" in any case too.
  if (fBlock == YFL_TAG_RUN && strutil::BeginsWithNoCase(s, "run"))
    return YFL_TAG_RUN;
  return YFL_TAG_NONE;
}

// A block keyword line: the RUN and PLOT lines are written anew, the
// STATISTIC line gets the date.
void PYflLogWriter::StartBlock(int tag, const std::string& line)
{
  // Has to come first, while fBlock and fRunIdx still point to the block being left. Otherwise the
  // missing lines would be lost or go to the wrong run.
  LeaveRunBlock();
  fBlock = tag;
  if (tag == YFL_TAG_RUN) {
    ++fRunIdx;
    fAddRunCounter = 0;
    fAddT0Counter = 0;
    if (fRunIdx >= 0 && static_cast<size_t>(fRunIdx) < fH.fRuns.size()) {
      // Set only for a run the handler holds. For a surplus block there is nothing to add, so its
      // lines are copied as they come.
      fRunFitWritten = false;
      PYflRunBlock& run = fH.fRuns[static_cast<size_t>(fRunIdx)];
      fOut << "RUN " << RunText(run, 0, false) << "   (name beamline institute data-file-format)" << std::endl;
    } else {
      fOut << line << std::endl;
    }
  } else if (tag == YFL_TAG_PLOT) {
    ++fPlotIdx;
    if (fPlotIdx >= 0 && static_cast<size_t>(fPlotIdx) < fH.fPlots.size()) {
      const PYflPlotStructure& plot = fH.fPlots[static_cast<size_t>(fPlotIdx)];
      const char* comment = PlotTypeComment(plot.fPlotType);
      fOut << "PLOT " << plot.fPlotType << (comment ? comment : "") << std::endl;
      // The flag is written right after the PLOT line, and PlotLine drops the line the file had.
      // It thus appears once if set, and vanishes if it is no longer set.
      if (plot.fLifeTimeCorrection)
        fOut << "lifetimecorrection" << std::endl;
    } else {
      fOut << line << std::endl;
    }
  } else if (tag == YFL_TAG_STATISTIC) {
    fStatisticMet = true;
    // In copy mode the old date is kept, because the statistic lines below it are kept too.
    if (fH.fCopyStatisticsBlock)
      fOut << line << std::endl;
    else
      fOut << "STATISTIC --- " << Now() << std::endl;
  } else {
    fOut << line << std::endl;
  }
}

void PYflLogWriter::ParamLine(const std::string& line)
{
  const PStringVector tok = strutil::Tokenize(line, " \t");
  // Lines that do not start with a parameter number, such as the column heading or the rule line,
  // count as -1 and are copied below together with numbers the handler does not hold.
  const int no = tok.empty() ? -1 : (strutil::IsDigit(tok[0]) ? strutil::Atoi(tok[0]) : -1);
  if (no < 1 || static_cast<size_t>(no) > fH.fParam.size()) {
    fOut << line << std::endl;
    return;
  }
  // Relies on parameter n standing at index n - 1.
  const PYflParamStructure& p = fH.fParam[static_cast<size_t>(no - 1)];
  fOut << std::setw(9) << std::right << p.fNo << " ";
  fOut << std::setw(11) << std::left << p.fName << " ";
  // The decimals follow the step, one more than it needs, because digits far below the step mean
  // nothing. If the step needs 2 decimals, 1.23456 is written as 1.235. A fixed parameter has no
  // step to go by, so its value keeps its own digits.
  unsigned int c = p.fStep != 0.0 ? fH.NeededPrecision(p.fStep) + 1 : fH.LastSignificant(p.fValue);
  if (p.fStep != 0.0 && p.fPosErrorPresent)
    c = std::max(c, fH.NeededPrecision(p.fPosError) + 1);
  fOut << std::fixed << std::setprecision(static_cast<int>(c)) << std::left;
  // Up to six decimals fit the usual width of 9. Beyond that the column grows with them: 8
  // decimals give a width of 11.
  fOut << std::setw(c < 6 ? 9 : static_cast<int>(c) + 3) << p.fValue << " ";
  // A step of 0 is written without decimals, as a plain "0".
  fOut << std::setprecision(p.fStep == 0.0 ? 0 : static_cast<int>(c)) << std::setw(11) << p.fStep << " ";
  // The MINOS positive error is written whenever it is there, also for a
  // line that had 4 values.
  fOut << std::setw(11);
  if (p.fPosErrorPresent && p.fStep != 0.0)
    fOut << p.fPosError;
  else
    fOut << "none";
  fOut << " ";
  fOut << std::defaultfloat;
  WriteParamBoundaries(fOut, p);
  fOut << std::endl;
}

void PYflLogWriter::TheoryLine(const std::string& line, size_t lineNo)
{
  // Looked up by the line number in the file. Blank and comment lines have no entry and are
  // copied.
  auto it = fTheoryByLine.find(static_cast<int>(lineNo));
  fOut << (it != fTheoryByLine.end() ? it->second : line) << std::endl;
}

void PYflLogWriter::FunctionsLine(const std::string& line, const std::string& s)
{
  if (!strutil::BeginsWith(s, "fun")) {
    fOut << line << std::endl;
    return;
  }
  int no = 0;
  // A "fun" line from which no number can be read is not copied.
  if (!fH.FilterNumber(s, "fun", 0, no))
    return; // dropped
  // The function number on the line need not be its position in the handler, so it is turned into
  // an index first. If there is no function handler or no such function, the line is copied as it
  // is.
  const int idx = fH.GetFuncIndex(no);
  if (fH.fFuncHandler == nullptr || idx < 0) {
    fOut << line << std::endl;
    return;
  }
  fOut << strutil::ToLower(fH.fFuncHandler->GetFuncString(static_cast<unsigned int>(idx))) << std::endl;
}

void PYflLogWriter::GlobalLine(const std::string& line)
{
  PYflGlobalBlock& global = fH.fGlobal;
  // The rrf lines are written anew for the single histogram RRF fit alone. For other fit types
  // they reach the last branch and are copied.
  const bool rrf = global.GetFitType() == PXELO_FITTYPE_SINGLE_HISTO_RRF;
  // Has to be tested before "fit" further down, since "fittype" begins with it too. An unknown
  // type has no note, and its line is then left out.
  if (strutil::BeginsWith(line, "fittype")) {
    const char* comment = FitTypeComment(global.GetFitType());
    if (comment)
      fOut << std::setw(16) << std::left << "fittype" << global.GetFitType() << comment << std::endl;
  } else if (rrf && strutil::BeginsWithNoCase(line, "rrf_freq")) {
    const std::string unit = global.GetRRFUnit();
    const double freq = global.GetRRFFreq(unit.c_str());
    fOut << std::setw(16) << std::left << "rrf_freq " << std::setw(8) << std::left << std::fixed
         << std::setprecision(static_cast<int>(fH.LastSignificant(freq, 10))) << freq << " " << unit << std::endl;
  } else if (rrf && strutil::BeginsWithNoCase(line, "rrf_phase")) {
    const std::string phase = Exact(fOut, global.GetRRFPhase());
    fOut << std::setw(16) << "rrf_phase " << std::setw(8) << std::left << phase << std::endl;
  } else if (rrf && strutil::BeginsWithNoCase(line, "rrf_packing")) {
    fOut << std::setw(16) << "rrf_packing " << std::setw(8) << std::left << global.GetRRFPacking() << std::endl;
  } else if (strutil::BeginsWith(line, "data")) {
    // GLOBAL data bins may be 0 (the reader accepts them).
    Bins(
        "data", [&global](unsigned int k) { return global.GetDataRange(k); }, 0);
  } else if (strutil::BeginsWith(line, "t0")) {
    PDoubleVector v;
    for (unsigned int k = 0; k < global.GetT0BinSize(); ++k)
      v.push_back(global.GetT0Bin(k));
    T0("t0", v);
  } else if (strutil::BeginsWith(line, "addt0")) {
    PDoubleVector v;
    // The counter ties the n-th addt0 line of the file to entry n - 1 of the block, and is raised
    // once the bins are read.
    const int size = global.GetAddT0BinSize(fGlobalAddT0Counter);
    for (int k = 0; k < size; ++k)
      v.push_back(global.GetAddT0Bin(fGlobalAddT0Counter, static_cast<unsigned int>(k)));
    ++fGlobalAddT0Counter;
    T0("addt0", v);
  } else if (strutil::BeginsWith(line, "fit")) {
    FitRange(global);
  } else if (strutil::BeginsWith(line, "packing")) {
    fOut << std::setw(16) << std::left << "packing" << global.GetPacking() << std::endl;
  } else {
    fOut << line << std::endl;
  }
}

void PYflLogWriter::RunLine(const std::string& line, const std::string& s)
{
  // A block beyond the runs the handler holds has no values to put in, so its lines are copied.
  if (fRunIdx < 0 || static_cast<size_t>(fRunIdx) >= fH.fRuns.size()) {
    fOut << line << std::endl;
    return;
  }
  const size_t r = static_cast<size_t>(fRunIdx);
  PYflRunBlock& run = fH.fRuns[r];
  auto fishy = [](const char* tag) {
    std::cerr << std::endl
              << ">> PYflHandler::WriteYflLogFile: **WARNING** '" << tag << "' tag without any data found!";
    std::cerr << std::endl << ">> Something is VERY fishy, please check your yfl-file carfully." << std::endl;
  };
  // Keywords match by their beginning and in any case, so the order of the tests matters:
  // "fittype" must come before "fit". The blank in "lifetime " keeps that test from taking a
  // "lifetimecorrection" line.
  auto is = [&s](const char* keyword) { return strutil::BeginsWithNoCase(s, keyword); };
  if (is("ADDRUN")) {
    // Raised before use, because name 0 belongs to the RUN line: the first ADDRUN line takes name
    // 1. A surplus ADDRUN line is copied.
    ++fAddRunCounter;
    if (fAddRunCounter < run.GetRunNameSize())
      fOut << "ADDRUN " << RunText(run, fAddRunCounter, true) << "   (name beamline institute data-file-format)"
           << std::endl;
    else
      fOut << line << std::endl;
  } else if (is("fittype")) {
    const char* comment = FitTypeComment(run.GetFitType());
    if (comment)
      fOut << std::setw(16) << std::left << "fittype" << run.GetFitType() << comment << std::endl;
  } else if (is("alpha ")) {
    WriteParamOrFunLine(fOut, "alpha", run.GetAlphaParamNo());
  } else if (is("beta ")) {
    WriteParamOrFunLine(fOut, "beta", run.GetBetaParamNo());
  } else if (is("norm")) {
    WriteParamOrFunLine(fOut, "norm", run.GetNormParamNo());
  } else if (is("backgr.fit")) {
    fOut << std::setw(16) << std::left << "backgr.fit" << run.GetBkgFitParamNo() << std::endl;
  } else if (is("lifetime ")) {
    fOut << std::setw(16) << std::left << "lifetime" << run.GetLifetimeParamNo() << std::endl;
  } else if (is("lifetimecorrection")) {
    // the PLOT blocks carry the flag
  } else if (is("map")) {
    WriteMapLine(fOut, *run.GetMap());
  } else if (is("forward") || is("backward")) {
    const bool forward = is("forward");
    PIntVector group;
    const size_t size = forward ? run.GetForwardHistoNoSize() : run.GetBackwardHistoNoSize();
    for (unsigned int k = 0; k < size; ++k)
      group.push_back(forward ? run.GetForwardHistoNo(k) : run.GetBackwardHistoNo(k));
    // Without histogram numbers a warning is given and the line is left out, since a keyword
    // without values would say nothing.
    if (group.empty()) {
      fishy(forward ? "forward" : "backward");
    } else {
      std::string text;
      fH.MakeDetectorGroupingString(forward ? "forward" : "backward", group, text, true);
      fOut << text << std::endl;
    }
  } else if (is("backgr.fix")) {
    fOut << std::setw(16) << std::left << "backgr.fix";
    for (unsigned int k = 0; k < 2; ++k)
      if (run.GetBkgFix(k) != PXELO_UNDEFINED) {
        fOut << std::setprecision(6);
        Column(fOut, Exact(fOut, run.GetBkgFix(k)), 12);
      }
    fOut << std::endl;
  } else if (is("background")) {
    fBkgMissing[r] = false;
    fOut << std::setw(16) << std::left << "background";
    for (unsigned int k = 0; k < 4; ++k)
      if (run.GetBkgRange(k) > 0)
        Column(fOut, run.GetBkgRange(k), 8);
    if (run.GetBkgEstimated(0) != PXELO_UNDEFINED) {
      // Large estimates get 2 decimals, others 4. For 1234.5 the logarithm is 3.09, cut to 3, so
      // it is written as 1234.50; for 999 it is cut to 2, which gives 999.0000. The test for a
      // positive value comes first because the logarithm needs one.
      auto decimals = [](double v) { return (v > 0.0 && static_cast<int>(std::log10(v)) > 2) ? 2 : 4; };
      const double b0 = run.GetBkgEstimated(0);
      fOut << "   # estimated bkg: " << std::fixed << std::setprecision(decimals(b0)) << b0;
      // The second estimate is optional and is written after a slash. Both stand behind a "#", as
      // a remark at the end of the line.
      if (run.GetBkgEstimated(1) != PXELO_UNDEFINED) {
        const double b1 = run.GetBkgEstimated(1);
        fOut << " / " << std::fixed << std::setprecision(decimals(b1)) << b1;
      }
    }
    fOut << std::endl;
  } else if (is("data")) {
    fDataMissing[r] = false;
    Bins(
        "data", [&run](unsigned int k) { return run.GetDataRange(k); }, 1);
  } else if (is("t0")) {
    fT0Missing[r] = false;
    T0("t0", T0List(run));
  } else if (is("addt0")) {
    if (fAddT0Counter < fAddT0Missing[r].size())
      fAddT0Missing[r][fAddT0Counter] = false;
    if (run.GetAddT0BinSize(fAddT0Counter) <= 0) {
      fishy("addt0");
    } else {
      T0("addt0", AddT0List(run, fAddT0Counter));
      ++fAddT0Counter;
    }
  } else if (is("xy-data")) {
    WriteXYDataLine(fOut, run);
  } else if (is("fit")) {
    // The missing lines must go in before the "fit" line is written. Setting the flag afterwards
    // ends the holding back of blank and comment lines for the rest of this block.
    WriteMissing(r);
    fRunFitWritten = true;
    FitRange(run);
  } else if (is("packing")) {
    fOut << std::setw(16) << std::left << "packing" << run.GetPacking() << std::endl;
  } else {
    fOut << line << std::endl;
  }
}

void PYflLogWriter::FourierLine(const std::string& line, const std::string& s)
{
  const PYflFourierStructure& f = fH.fFourier;
  if (strutil::BeginsWith(s, "units")) {
    WriteFourierUnits(fOut, f.fUnits);
  } else if (strutil::BeginsWith(s, "fourier_power")) {
    fOut << "fourier_power    " << f.fFourierPower << std::endl;
  } else if (strutil::BeginsWith(s, "dc-corrected")) {
    // The line is there already, so a correction that is off is written as "false". The complete
    // write leaves the line out in that case.
    fOut << "dc-corrected     " << (f.fDCCorrected ? "true" : "false") << std::endl;
  } else if (strutil::BeginsWith(s, "apodization")) {
    WriteFourierApodization(fOut, f.fApodization);
  } else if (strutil::BeginsWith(s, "plot")) {
    WriteFourierPlotTag(fOut, f.fPlotTag);
  } else if (strutil::BeginsWith(s, "phase")) {
    WriteFourierPhase(fOut, f, f.fPhaseParamNo.empty() ? std::string() : fH.BeautifyFourierPhaseParameterString());
  } else if (strutil::BeginsWith(s, "range_for_phase_correction")) {
    WriteFourierPhaseCorrectionRange(fOut, f);
  } else if (strutil::BeginsWith(s, "range ")) {
    WriteFourierPlotRange(fOut, f, std::max(fH.LastSignificant(f.fPlotRange[0]), fH.LastSignificant(f.fPlotRange[1])));
  } else {
    fOut << line << std::endl;
  }
}

void PYflLogWriter::PlotLine(const std::string& line, const std::string& s)
{
  // A PLOT block beyond those the handler holds is copied unchanged.
  if (fPlotIdx < 0 || static_cast<size_t>(fPlotIdx) >= fH.fPlots.size()) {
    fOut << line << std::endl;
    return;
  }
  const PYflPlotStructure& plot = fH.fPlots[static_cast<size_t>(fPlotIdx)];
  if (strutil::BeginsWith(s, "lifetimecorrection")) {
    // written after the PLOT line
  } else if (strutil::BeginsWith(s, "runs")) {
    WritePlotRuns(fOut, plot);
  } else if (strutil::BeginsWith(s, "range") && !plot.fTmin.empty() && !plot.fTmax.empty()) {
    WritePlotRange(fOut, plot, [this](double v) { return fH.LastSignificant(v); });
    fOut << std::endl;
  } else {
    fOut << line << std::endl;
  }
}

void PYflLogWriter::StatisticLine(const std::string& line, const std::string& s)
{
  // In copy mode the whole block stays as it is, including its expected and run block lines.
  if (fH.fCopyStatisticsBlock) {
    fOut << line << std::endl;
  } else if (strutil::BeginsWith(s, "chisq") || strutil::BeginsWith(s, "maxLH")) {
    WriteStatistic(fOut, fH.fStatistic, fPerRunBlock, fMessages, 'A');
    fStatisticWritten = true;
  } else if (strutil::BeginsWith(s, "*** FIT DID NOT CONVERGE ***")) {
    WriteStatistic(fOut, fH.fStatistic, fPerRunBlock, fMessages, 'B');
    fStatisticWritten = true;
  } else if (s.empty()) {
    fOut << std::endl;
  } else if (strutil::BeginsWith(s, "expected chisq") || strutil::BeginsWith(s, "expected maxLH") ||
             strutil::BeginsWith(s, "run block")) {
    // dropped: written anew with the statistic
  } else {
    fOut << line << std::endl;
  }
}

// A missing or garbage STATISTIC block gets the statistic at the end.
void PYflLogWriter::FinishStatistic()
{
  // In copy mode nothing is added, even if the file has no STATISTIC block.
  if (fH.fCopyStatisticsBlock)
    return;
  if (!fStatisticMet) {
    std::cerr << std::endl
              << ">> PYflHandler::WriteYflLogFile: **WARNING** no STATISTIC block present, will write a default one"
              << std::endl;
    fOut << "###############################################################" << std::endl;
    fOut << "STATISTIC --- " << Now() << std::endl;
    WriteStatistic(fOut, fH.fStatistic, fPerRunBlock, fMessages, 'D');
  } else if (!fStatisticWritten) {
    std::cerr << std::endl
              << ">> PYflHandler::WriteYflLogFile: **WARNING** garbage STATISTIC block present in the yfl-input file.";
    std::cerr << std::endl
              << ">> ** WILL ADD SOME SENSIBLE STUFF, BUT YOU HAVE TO CHECK IT SINCE I AM **NOT** REMOVING THE "
                 "GARBAGE! **"
              << std::endl;
    fOut << "STATISTIC --- " << Now() << std::endl;
    WriteStatistic(fOut, fH.fStatistic, fPerRunBlock, fMessages, 'C');
  }
}

// Makes two passes: FindMissingLines notes what the RUN blocks lack, then the loop sends each line
// to the method of its block. A line is handled by the first of these that applies: title,
// held-back line, block keyword, block content. The result is returned as text, and no file is
// touched here.
std::string PYflLogWriter::Write(const std::vector<std::string>& lines)
{
  FindMissingLines(lines);
  fOut << std::right << std::defaultfloat << std::setprecision(6);
  // Counted from 1, because the theory lines are looked up by line numbers that start there.
  for (size_t lineNo = 1; lineNo <= lines.size(); ++lineNo) {
    const std::string& line = lines[lineNo - 1];
    const std::string s = Lead(line);
    const int tag = BlockTag(line, s);
    // Only the first line can be the title. If it already is a block keyword, it is treated as one
    // and no title is written.
    if (lineNo == 1 && fBlock == YFL_TAG_NONE && tag == YFL_TAG_NONE) {
      // The title line; a leading comment or blank line is kept.
      if (!line.empty() && line[0] != '#' && line.find_first_not_of(' ') != std::string::npos)
        fOut << fH.fTitle << std::endl;
      else
        fOut << line << std::endl;
      continue;
    }
    // A blank or comment line may be the end of the block or just stand between two lines of it,
    // which shows only later. It is held until the next content line, which lets it out in its old
    // place, or until the block ends.
    if (tag == YFL_TAG_NONE && fBlock == YFL_TAG_RUN && !fRunFitWritten) {
      if (s.empty() || s[0] == '#') {
        fDeferred.push_back(line);
        continue;
      }
      FlushDeferred();
    }
    if (tag != YFL_TAG_NONE) {
      StartBlock(tag, line);
      continue;
    }
    switch (fBlock) {
    case YFL_TAG_FITPARAMETER:
      ParamLine(line);
      break;
    case YFL_TAG_THEORY:
      TheoryLine(line, lineNo);
      break;
    case YFL_TAG_FUNCTIONS:
      FunctionsLine(line, s);
      break;
    case YFL_TAG_GLOBAL:
      GlobalLine(line);
      break;
    case YFL_TAG_RUN:
      RunLine(line, s);
      break;
    case YFL_TAG_FOURIER:
      FourierLine(line, s);
      break;
    case YFL_TAG_PLOT:
      PlotLine(line, s);
      break;
    case YFL_TAG_STATISTIC:
      StatisticLine(line, s);
      break;
    // Lines before the first block and those of the COMMANDS block carry no values of the handler
    // and are copied.
    default:
      fOut << line << std::endl;
      break;
    }
  }
  // The file may end inside a RUN block, with no keyword line to close it. This has to come before
  // FinishStatistic, or the missing and held lines would stand behind the statistic.
  LeaveRunBlock();
  FinishStatistic();
  return fOut.str();
}

// Reads the fit description, checks the name of the copy, builds the text and writes it. The
// checks come before the rewrite, so a refused name leaves the handler's run blocks and the
// standard output untouched.
int PYflHandler::WriteYflLogFile(bool messages)
{
  std::vector<std::string> lines;
  {
    // The inner scope closes the file before the copy is put in place, which matters when the
    // handler's file is the copy itself.
    std::ifstream in(fFileName);
    if (!in.is_open())
      return PYFL_FILE_OPEN_ERROR;
    std::string line;
    while (std::getline(in, line))
      lines.push_back(line);
  }
  const std::string copyName = PYflDerivedFileName(fFileName, ".ybak");
  if (copyName.empty())
    return PYFL_NO_BACKUP_NAME;
  // never written over the fit description through another name (a copy
  // linked to it); a copy rewrites itself in place
  if (copyName != fFileName && pxelo::SameFile(copyName, fFileName)) {
    std::cerr << std::endl
              << ">> PYflHandler::WriteYflLogFile: **ERROR** " << copyName << " is the fit description itself."
              << std::endl;
    return PYFL_FILE_OPEN_ERROR;
  }
  std::string refused;
  if (!pxelo::CheckOutputFile(copyName, refused)) {
    std::cerr << std::endl << ">> PYflHandler::WriteYflLogFile: **ERROR** " << refused << "." << std::endl;
    return PYFL_FILE_OPEN_ERROR;
  }

  // A new writer is made for each rewrite, because its counters and flags describe one pass
  // through the file. The text is complete before the copy is touched.
  const std::string text = PYflLogWriter(*this, messages).Write(lines);
  // Written to a temporary file and renamed: a failure leaves the old copy.
  if (!ReplaceFile(copyName, text))
    return PYFL_FILE_OPEN_ERROR;
  return PYFL_SUCCESS;
}
