// Result rewrite: the fit description is copied line by line into its
// ".ybak" copy with the handler's current values put in.
#include "PYflHandler.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <unistd.h>

#include "PFileUtil.h"
#include "PFunctionHandler.h"
#include "PYflWriteUtil.h"
#include "StrUtil.h"

namespace yflwrite
{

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
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

bool ReplaceFile(const std::string& target, const std::string& text)
{
  return pxelo::WriteFileAtomic(target, text);
}

void WriteT0Line(std::ostream& out, const char* key, const PDoubleVector& bins,
                 const std::function<unsigned int(double)>& decimals)
{
  out << std::setw(16) << std::left << key;
  for (double b : bins)
    out << std::setw(8) << std::left << std::fixed << std::setprecision(static_cast<int>(std::max(1u, decimals(b))))
        << b;
  out << std::endl;
}

void WriteParamBoundaries(std::ostream& out, const PYflParamStructure& p)
{
  if (p.fNoOfParams <= 5)
    return;
  out << std::defaultfloat << std::setprecision(6);
  if (p.fLowerBoundaryPresent)
    out << std::setw(7) << std::left << p.fLowerBoundary;
  else
    out << std::setw(7) << std::left << "none";
  out << " ";
  if (p.fUpperBoundaryPresent)
    out << std::setw(7) << std::left << p.fUpperBoundary;
  else
    out << std::setw(7) << std::left << "none";
  out << " ";
}

void WriteFourierUnits(std::ostream& out, int units)
{
  const char* names[] = {"", "Gauss", "Tesla", "MHz ", "Mc/s"};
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
  const char* names[] = {"", "REAL ", "IMAG ", "REAL_AND_IMAG", "POWER", "PHASE", "PHASE_OPT_REAL"};
  out << "plot             " << (tag >= 1 && tag <= 6 ? names[tag] : "")
      << "   # REAL, IMAG, REAL_AND_IMAG, POWER, PHASE, PHASE_OPT_REAL" << std::endl;
}

void WriteFourierPhase(std::ostream& out, const PYflFourierStructure& f, const std::string& paramText)
{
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
  out << "runs     " << std::setprecision(0);
  for (int r : plot.fRuns)
    out << std::setw(4) << r;
  out << std::endl;
}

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

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  const int len = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out(len > 0 ? static_cast<size_t>(len) + 1 : 1, '\0');
  if (len > 0)
    std::vsnprintf(&out[0], out.size(), fmt, ap2);
  va_end(ap2);
  out.resize(len > 0 ? static_cast<size_t>(len) : 0);
  return out;
}

std::string Lead(const std::string& s)
{
  return strutil::Strip(s, strutil::StripMode::kLeading, ' ');
}

} // namespace

// The statistic lines of the copy. Case 'A' replaces a chisq or maxLH line,
// 'B' a not-converged line, 'C' a block of neither, 'D' a missing block.
static void WriteStatistic(std::ostream& fout, const PYflStatisticStructure& stat, bool perRunBlock, bool echo,
                           char statCase)
{
  const char* kind = stat.fChisq ? "chisq" : "maxLH";
  auto ratio = [](double value, unsigned int ndf) {
    // No NDF: no ratio to write (never inf or nan in the file).
    return ndf == 0 ? std::string("n/a") : Format("%lf", value / ndf);
  };

  if (!stat.fValid) {
    // Always the line the reader knows (a marked variant would make the
    // copy unreadable).
    fout << "*** FIT DID NOT CONVERGE ***" << std::endl;
    if (echo)
      std::cout << std::endl << "*** FIT DID NOT CONVERGE ***" << std::endl;
    return;
  }

  const std::string main =
      Format("  %s = %.1lf, NDF = %d, %s/NDF = ", kind, stat.fMin, static_cast<int>(stat.fNdf), kind) +
      ratio(stat.fMin, stat.fNdf);
  fout << main << std::endl;
  if (echo)
    std::cout << std::endl << main << std::endl;
  if (stat.fNdf == 0)
    std::cerr << std::endl
              << ">> PYflHandler::WriteYflLogFile: **WARNING** NDF = 0, no " << kind << "/NDF written." << std::endl;

  std::vector<std::string> extra;
  const size_t nRuns = std::min(stat.fMinPerHisto.size(), stat.fNdfPerHisto.size());
  if (stat.fMinExpected == 0.0) {
    if (stat.fNdfPerHisto.size() >= 2) {
      const char* what = stat.fChisq ? "(NDF/red.chisq)" : (statCase == 'A' ? "(NDF/maxLH.chisq)" : "(NDF/red.maxLH)");
      for (size_t j = 0; j < nRuns; ++j)
        extra.push_back(
            Format("  run block %d: %s = (%d/", static_cast<int>(j + 1), what, static_cast<int>(stat.fNdfPerHisto[j])) +
            ratio(stat.fMinPerHisto[j], stat.fNdfPerHisto[j]) + ")");
    }
  } else {
    extra.push_back(Format("  expected %s = %.1lf, NDF = %d, expected %s/NDF = ", kind, stat.fMinExpected,
                           static_cast<int>(stat.fNdf), kind) +
                    ratio(stat.fMinExpected, stat.fNdf));
    const size_t nExp = std::min(nRuns, stat.fMinExpectedPerHisto.size());
    const char* red = stat.fChisq ? "(NDF/red.chisq/red.chisq_e)" : "(NDF/red.maxLH/red.maxLH_e)";
    for (size_t j = 0; j < nExp; ++j) {
      const unsigned int ndf = stat.fNdfPerHisto[j];
      if (ndf == 0)
        continue;
      extra.push_back(Format("  run block %d: %s %s(%d/", static_cast<int>(j + 1), red, statCase == 'C' ? "=" : "= ",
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

int PYflHandler::WriteYflLogFile(bool messages)
{
  // Which RUN blocks lack a t0, background or data line (written before
  // their fit line, or at the end of the block when there is none).
  const size_t noOfRuns = fRuns.size();
  std::vector<bool> t0Missing(noOfRuns, true), bkgMissing(noOfRuns, true), dataMissing(noOfRuns, true);
  std::vector<std::vector<bool>> addT0Missing(noOfRuns);
  for (size_t i = 0; i < noOfRuns; ++i)
    addT0Missing[i].assign(fRuns[i].GetAddT0BinEntries(), true);

  std::vector<std::string> lines;
  {
    std::ifstream in(fFileName);
    if (!in.is_open())
      return PYFL_FILE_OPEN_ERROR;
    std::string line;
    while (std::getline(in, line))
      lines.push_back(line);
  }
  // Pre-scan, with leading blanks removed as the reader removes them.
  {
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
      if (run < 0 || static_cast<size_t>(run) >= noOfRuns)
        continue;
      // An addt0 line after the fit line must not be written a second time
      // before it.
      if (strutil::BeginsWithNoCase(s, "addt0")) {
        if (addT0 < addT0Missing[static_cast<size_t>(run)].size())
          addT0Missing[static_cast<size_t>(run)][addT0] = false;
        ++addT0;
      } else if (strutil::BeginsWithNoCase(s, "t0"))
        t0Missing[static_cast<size_t>(run)] = false;
      else if (strutil::BeginsWithNoCase(s, "background"))
        bkgMissing[static_cast<size_t>(run)] = false;
      else if (strutil::BeginsWithNoCase(s, "data"))
        dataMissing[static_cast<size_t>(run)] = false;
    }
  }

  const size_t dot = fFileName.rfind('.');
  if (dot == std::string::npos)
    return PYFL_NO_BACKUP_NAME;
  const std::string copyName = fFileName.substr(0, dot + 1) + "ybak";

  std::ostringstream fout;
  const bool perRunBlock = fStartupOptions != nullptr && fStartupOptions->perRunBlockChisq;

  std::map<int, std::string> theoryByLine;
  for (const auto& t : fTheory)
    theoryByLine[t.fLineNo] = t.fLine;

  int block = YFL_TAG_NONE;
  long runIdx = -1, plotIdx = -1;
  unsigned int addRunCounter = 0, addT0Counter = 0, globalAddT0Counter = 0;
  bool runFitWritten = true;
  bool statisticMet = false, statisticWritten = false;
  const char* keywords[] = {"FITPARAMETER", "THEORY",  "FUNCTIONS", "GLOBAL",   "RUN",
                            "COMMANDS",     "FOURIER", "PLOT",      "STATISTIC"};

  auto writeFitRange = [&](const auto& blk) {
    WriteFitRangeValues(
        fout, blk, [this](double v) { return LastSignificant(v); }, true);
  };
  auto writeBins = [&](const char* key, const auto& get, int minValue) {
    fout << std::setw(16) << std::left << key;
    for (unsigned int k = 0; k < 4; ++k)
      if (get(k) >= minValue)
        fout << std::setw(8) << std::left << get(k);
    fout << std::endl;
  };
  auto writeT0 = [&](const char* key, const PDoubleVector& bins) {
    WriteT0Line(fout, key, bins, [this](double v) { return LastSignificant(v); });
  };
  auto t0List = [](const PYflRunBlock& r) {
    PDoubleVector v;
    for (unsigned int k = 0; k < r.GetT0BinSize(); ++k)
      v.push_back(r.GetT0Bin(k));
    return v;
  };
  auto addT0List = [](const PYflRunBlock& r, unsigned int a) {
    PDoubleVector v;
    const int size = r.GetAddT0BinSize(a);
    for (int k = 0; k < size; ++k)
      v.push_back(r.GetAddT0Bin(a, static_cast<unsigned int>(k)));
    return v;
  };
  // The lines a RUN block lacks.
  auto writeMissing = [&](size_t r) {
    PYflRunBlock& run = fRuns[r];
    const bool isis = run.GetInstitute(0) && strutil::EqualsNoCase(*run.GetInstitute(0), "isis");
    if (t0Missing[r] && !isis && run.GetT0BinSize() > 0)
      writeT0("t0", t0List(run));
    for (unsigned int a = 0; a < addT0Missing[r].size(); ++a)
      if (addT0Missing[r][a] && !isis && run.GetAddT0BinSize(a) > 0)
        writeT0("addt0", addT0List(run, a));
    if (bkgMissing[r] && run.GetBkgRange(0) >= 0)
      writeBins(
          "background", [&run](unsigned int k) { return run.GetBkgRange(k); }, 1);
    if (dataMissing[r] && run.GetDataRange(0) >= 0)
      writeBins(
          "data", [&run](unsigned int k) { return run.GetDataRange(k); }, 1);
    t0Missing[r] = bkgMissing[r] = dataMissing[r] = false;
    std::fill(addT0Missing[r].begin(), addT0Missing[r].end(), false);
  };
  // Blank and comment lines of a RUN block that has had no "fit" line yet
  // wait here, so that lines the block lacks go in before its closing lines.
  std::vector<std::string> deferred;
  auto flushDeferred = [&]() {
    for (const auto& d : deferred)
      fout << d << std::endl;
    deferred.clear();
  };
  auto leaveRunBlock = [&]() {
    if (block == YFL_TAG_RUN && !runFitWritten && runIdx >= 0 && static_cast<size_t>(runIdx) < noOfRuns)
      writeMissing(static_cast<size_t>(runIdx));
    runFitWritten = true;
    flushDeferred();
  };
  auto runText = [&](PYflRunBlock& run, unsigned int idx, bool addrun) {
    const char* tail = addrun ? " (addrun)." : ".";
    std::string out = (run.GetRunName(idx) ? *run.GetRunName(idx) : std::string()) + " ";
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
                  << ">> PYflHandler::WriteYflLogFile: **ERROR** Couldn't obtain " << parts[p].what << " data" << tail
                  << std::endl;
        out += "??";
      } else {
        const std::string upper = strutil::ToUpper(*parts[p].value);
        (run.*parts[p].set)(upper, static_cast<int>(idx));
        out += upper;
      }
      if (p < 2)
        out += " ";
    }
    return out;
  };
  auto paramOrFun = [&](const char* key, int no) {
    fout << std::setw(16) << std::left << key;
    if (no >= PXELO_FUNC_OFFSET)
      fout << "fun" << no - PXELO_FUNC_OFFSET;
    else
      fout << no;
    fout << std::endl;
  };

  fout << std::right << std::defaultfloat << std::setprecision(6);
  for (size_t lineNo = 1; lineNo <= lines.size(); ++lineNo) {
    const std::string& line = lines[lineNo - 1];
    const std::string s = Lead(line);

    // Block keywords, recognised as the reader recognises them.
    int tag = YFL_TAG_NONE;
    if (line.empty() || line[0] != '#') {
      for (int k = 0; k < 9; ++k)
        if (strutil::BeginsWith(s, keywords[k])) {
          tag = k + 1;
          break;
        }
      // The RUN parser starts a block at "run" in any case too.
      if (tag == YFL_TAG_NONE && block == YFL_TAG_RUN && strutil::BeginsWithNoCase(s, "run"))
        tag = YFL_TAG_RUN;
    }
    if (lineNo == 1 && block == YFL_TAG_NONE && tag == YFL_TAG_NONE) {
      // The title line; a leading comment or blank line is kept.
      if (!line.empty() && line[0] != '#' && line.find_first_not_of(' ') != std::string::npos)
        fout << fTitle << std::endl;
      else
        fout << line << std::endl;
      continue;
    }
    if (tag == YFL_TAG_NONE && block == YFL_TAG_RUN && !runFitWritten) {
      if (s.empty() || s[0] == '#') {
        deferred.push_back(line);
        continue;
      }
      flushDeferred();
    }
    if (tag != YFL_TAG_NONE) {
      leaveRunBlock();
      block = tag;
      if (tag == YFL_TAG_RUN) {
        ++runIdx;
        addRunCounter = 0;
        addT0Counter = 0;
        if (runIdx >= 0 && static_cast<size_t>(runIdx) < noOfRuns) {
          runFitWritten = false;
          PYflRunBlock& run = fRuns[static_cast<size_t>(runIdx)];
          fout << "RUN " << runText(run, 0, false) << "   (name beamline institute data-file-format)" << std::endl;
        } else {
          fout << line << std::endl;
        }
      } else if (tag == YFL_TAG_PLOT) {
        ++plotIdx;
        if (plotIdx >= 0 && static_cast<size_t>(plotIdx) < fPlots.size()) {
          const PYflPlotStructure& plot = fPlots[static_cast<size_t>(plotIdx)];
          const char* comment = PlotTypeComment(plot.fPlotType);
          fout << "PLOT " << plot.fPlotType << (comment ? comment : "") << std::endl;
          if (plot.fLifeTimeCorrection)
            fout << "lifetimecorrection" << std::endl;
        } else {
          fout << line << std::endl;
        }
      } else if (tag == YFL_TAG_STATISTIC) {
        statisticMet = true;
        if (fCopyStatisticsBlock)
          fout << line << std::endl;
        else
          fout << "STATISTIC --- " << Now() << std::endl;
      } else {
        fout << line << std::endl;
      }
      continue;
    }

    switch (block) {
    case YFL_TAG_FITPARAMETER: {
      const PStringVector tok = strutil::Tokenize(line, " \t");
      const int no = tok.empty() ? -1 : (strutil::IsDigit(tok[0]) ? strutil::Atoi(tok[0]) : -1);
      if (no < 1 || static_cast<size_t>(no) > fParam.size()) {
        fout << line << std::endl;
        break;
      }
      const PYflParamStructure& p = fParam[static_cast<size_t>(no - 1)];
      fout << std::setw(9) << std::right << p.fNo << " ";
      fout << std::setw(11) << std::left << p.fName << " ";
      unsigned int c = p.fStep != 0.0 ? NeededPrecision(p.fStep) + 1 : LastSignificant(p.fValue);
      if (p.fStep != 0.0 && p.fPosErrorPresent)
        c = std::max(c, NeededPrecision(p.fPosError) + 1);
      fout << std::fixed << std::setprecision(static_cast<int>(c)) << std::left;
      fout << std::setw(c < 6 ? 9 : static_cast<int>(c) + 3) << p.fValue << " ";
      fout << std::setprecision(p.fStep == 0.0 ? 0 : static_cast<int>(c)) << std::setw(11) << p.fStep << " ";
      // The MINOS positive error is written whenever it is there, also for
      // a line that had 4 values.
      fout << std::setw(11);
      if (p.fPosErrorPresent && p.fStep != 0.0)
        fout << p.fPosError;
      else
        fout << "none";
      fout << " ";
      fout << std::defaultfloat;
      WriteParamBoundaries(fout, p);
      fout << std::endl;
      break;
    }
    case YFL_TAG_THEORY: {
      auto it = theoryByLine.find(static_cast<int>(lineNo));
      fout << (it != theoryByLine.end() ? it->second : line) << std::endl;
      break;
    }
    case YFL_TAG_FUNCTIONS: {
      if (!strutil::BeginsWith(s, "fun")) {
        fout << line << std::endl;
        break;
      }
      int no = 0;
      if (!FilterNumber(s, "fun", 0, no))
        break; // dropped
      const int idx = GetFuncIndex(no);
      if (fFuncHandler == nullptr || idx < 0) {
        fout << line << std::endl;
        break;
      }
      fout << strutil::ToLower(fFuncHandler->GetFuncString(static_cast<unsigned int>(idx))) << std::endl;
      break;
    }
    case YFL_TAG_GLOBAL: {
      const bool rrf = fGlobal.GetFitType() == PXELO_FITTYPE_SINGLE_HISTO_RRF;
      if (strutil::BeginsWith(line, "fittype")) {
        const char* comment = FitTypeComment(fGlobal.GetFitType());
        if (comment)
          fout << std::setw(16) << std::left << "fittype" << fGlobal.GetFitType() << comment << std::endl;
      } else if (rrf && strutil::BeginsWithNoCase(line, "rrf_freq")) {
        const std::string unit = fGlobal.GetRRFUnit();
        const double freq = fGlobal.GetRRFFreq(unit.c_str());
        fout << std::setw(16) << std::left << "rrf_freq " << std::setw(8) << std::left << std::fixed
             << std::setprecision(static_cast<int>(LastSignificant(freq, 10))) << freq << " " << unit << std::endl;
      } else if (rrf && strutil::BeginsWithNoCase(line, "rrf_phase")) {
        const std::string phase = Exact(fout, fGlobal.GetRRFPhase());
        fout << std::setw(16) << "rrf_phase " << std::setw(8) << std::left << phase << std::endl;
      } else if (rrf && strutil::BeginsWithNoCase(line, "rrf_packing")) {
        fout << std::setw(16) << "rrf_packing " << std::setw(8) << std::left << fGlobal.GetRRFPacking() << std::endl;
      } else if (strutil::BeginsWith(line, "data")) {
        // GLOBAL data bins may be 0 (the reader accepts them).
        writeBins(
            "data", [this](unsigned int k) { return fGlobal.GetDataRange(k); }, 0);
      } else if (strutil::BeginsWith(line, "t0")) {
        PDoubleVector v;
        for (unsigned int k = 0; k < fGlobal.GetT0BinSize(); ++k)
          v.push_back(fGlobal.GetT0Bin(k));
        writeT0("t0", v);
      } else if (strutil::BeginsWith(line, "addt0")) {
        PDoubleVector v;
        const int size = fGlobal.GetAddT0BinSize(globalAddT0Counter);
        for (int k = 0; k < size; ++k)
          v.push_back(fGlobal.GetAddT0Bin(globalAddT0Counter, static_cast<unsigned int>(k)));
        ++globalAddT0Counter;
        writeT0("addt0", v);
      } else if (strutil::BeginsWith(line, "fit")) {
        fout << std::setw(16) << std::left << "fit";
        writeFitRange(fGlobal);
      } else if (strutil::BeginsWith(line, "packing")) {
        fout << std::setw(16) << std::left << "packing" << fGlobal.GetPacking() << std::endl;
      } else {
        fout << line << std::endl;
      }
      break;
    }
    case YFL_TAG_RUN: {
      if (runIdx < 0 || static_cast<size_t>(runIdx) >= noOfRuns) {
        fout << line << std::endl;
        break;
      }
      const size_t r = static_cast<size_t>(runIdx);
      PYflRunBlock& run = fRuns[r];
      auto fishy = [](const char* tag) {
        std::cerr << std::endl
                  << ">> PYflHandler::WriteYflLogFile: **WARNING** '" << tag << "' tag without any data found!";
        std::cerr << std::endl << ">> Something is VERY fishy, please check your yfl-file carfully." << std::endl;
      };
      if (strutil::BeginsWithNoCase(s, "ADDRUN")) {
        ++addRunCounter;
        if (addRunCounter < run.GetRunNameSize())
          fout << "ADDRUN " << runText(run, addRunCounter, true) << "   (name beamline institute data-file-format)"
               << std::endl;
        else
          fout << line << std::endl;
      } else if (strutil::BeginsWithNoCase(s, "fittype")) {
        const char* comment = FitTypeComment(run.GetFitType());
        if (comment)
          fout << std::setw(16) << std::left << "fittype" << run.GetFitType() << comment << std::endl;
      } else if (strutil::BeginsWithNoCase(s, "alpha ")) {
        paramOrFun("alpha", run.GetAlphaParamNo());
      } else if (strutil::BeginsWithNoCase(s, "beta ")) {
        paramOrFun("beta", run.GetBetaParamNo());
      } else if (strutil::BeginsWithNoCase(s, "norm")) {
        paramOrFun("norm", run.GetNormParamNo());
      } else if (strutil::BeginsWithNoCase(s, "backgr.fit")) {
        fout << std::setw(16) << std::left << "backgr.fit" << run.GetBkgFitParamNo() << std::endl;
      } else if (strutil::BeginsWithNoCase(s, "lifetime ")) {
        fout << std::setw(16) << std::left << "lifetime" << run.GetLifetimeParamNo() << std::endl;
      } else if (strutil::BeginsWithNoCase(s, "lifetimecorrection")) {
        // the PLOT blocks carry the flag
      } else if (strutil::BeginsWithNoCase(s, "map")) {
        fout << "map         ";
        const PIntVector& map = *run.GetMap();
        for (int m : map)
          fout << std::setw(5) << std::right << m;
        for (size_t k = map.size(); k < 10; ++k)
          fout << "    0";
        fout << std::endl;
      } else if (strutil::BeginsWithNoCase(s, "forward") || strutil::BeginsWithNoCase(s, "backward")) {
        const bool forward = strutil::BeginsWithNoCase(s, "forward");
        PIntVector group;
        const size_t size = forward ? run.GetForwardHistoNoSize() : run.GetBackwardHistoNoSize();
        for (unsigned int k = 0; k < size; ++k)
          group.push_back(forward ? run.GetForwardHistoNo(k) : run.GetBackwardHistoNo(k));
        if (group.empty()) {
          fishy(forward ? "forward" : "backward");
        } else {
          std::string text;
          MakeDetectorGroupingString(forward ? "forward" : "backward", group, text, true);
          fout << text << std::endl;
        }
      } else if (strutil::BeginsWithNoCase(s, "backgr.fix")) {
        fout << std::setw(16) << std::left << "backgr.fix";
        for (unsigned int k = 0; k < 2; ++k)
          if (run.GetBkgFix(k) != PXELO_UNDEFINED)
            fout << std::setprecision(6) << std::setw(12) << std::left << Exact(fout, run.GetBkgFix(k));
        fout << std::endl;
      } else if (strutil::BeginsWithNoCase(s, "background")) {
        bkgMissing[r] = false;
        fout << std::setw(16) << std::left << "background";
        for (unsigned int k = 0; k < 4; ++k)
          if (run.GetBkgRange(k) > 0)
            fout << std::setw(8) << std::left << run.GetBkgRange(k);
        if (run.GetBkgEstimated(0) != PXELO_UNDEFINED) {
          auto decimals = [](double v) { return (v > 0.0 && static_cast<int>(std::log10(v)) > 2) ? 2 : 4; };
          const double b0 = run.GetBkgEstimated(0);
          fout << "   # estimated bkg: " << std::fixed << std::setprecision(decimals(b0)) << b0;
          if (run.GetBkgEstimated(1) != PXELO_UNDEFINED) {
            const double b1 = run.GetBkgEstimated(1);
            fout << " / " << std::fixed << std::setprecision(decimals(b1)) << b1;
          }
        }
        fout << std::endl;
      } else if (strutil::BeginsWithNoCase(s, "data")) {
        dataMissing[r] = false;
        writeBins(
            "data", [&run](unsigned int k) { return run.GetDataRange(k); }, 1);
      } else if (strutil::BeginsWithNoCase(s, "t0")) {
        t0Missing[r] = false;
        writeT0("t0", t0List(run));
      } else if (strutil::BeginsWithNoCase(s, "addt0")) {
        if (addT0Counter < addT0Missing[r].size())
          addT0Missing[r][addT0Counter] = false;
        if (run.GetAddT0BinSize(addT0Counter) <= 0) {
          fishy("addt0");
        } else {
          writeT0("addt0", addT0List(run, addT0Counter));
          ++addT0Counter;
        }
      } else if (strutil::BeginsWithNoCase(s, "xy-data")) {
        if (run.GetXDataIndex() == -1) {
          if (run.GetXDataLabel()->find_first_not_of(' ') != std::string::npos)
            fout << std::setw(16) << std::left << "xy-data" << std::fixed << std::setw(8) << std::left
                 << *run.GetXDataLabel() << " " << std::setw(8) << *run.GetYDataLabel() << std::endl;
        } else {
          fout << std::setw(16) << std::left << "xy-data" << std::fixed << std::setprecision(2) << std::setw(8)
               << std::left << run.GetXDataIndex() << std::setw(8) << run.GetYDataIndex() << std::endl;
        }
      } else if (strutil::BeginsWithNoCase(s, "fit")) {
        writeMissing(r);
        runFitWritten = true;
        fout << std::setw(16) << std::left << "fit";
        writeFitRange(run);
      } else if (strutil::BeginsWithNoCase(s, "packing")) {
        fout << std::setw(16) << std::left << "packing" << run.GetPacking() << std::endl;
      } else {
        fout << line << std::endl;
      }
      break;
    }
    case YFL_TAG_FOURIER: {
      const PYflFourierStructure& f = fFourier;
      if (strutil::BeginsWith(s, "units")) {
        WriteFourierUnits(fout, f.fUnits);
      } else if (strutil::BeginsWith(s, "fourier_power")) {
        fout << "fourier_power    " << f.fFourierPower << std::endl;
      } else if (strutil::BeginsWith(s, "dc-corrected")) {
        fout << "dc-corrected     " << (f.fDCCorrected ? "true" : "false") << std::endl;
      } else if (strutil::BeginsWith(s, "apodization")) {
        WriteFourierApodization(fout, f.fApodization);
      } else if (strutil::BeginsWith(s, "plot")) {
        WriteFourierPlotTag(fout, f.fPlotTag);
      } else if (strutil::BeginsWith(s, "phase")) {
        WriteFourierPhase(fout, f, f.fPhaseParamNo.empty() ? std::string() : BeautifyFourierPhaseParameterString());
      } else if (strutil::BeginsWith(s, "range_for_phase_correction")) {
        WriteFourierPhaseCorrectionRange(fout, f);
      } else if (strutil::BeginsWith(s, "range ")) {
        WriteFourierPlotRange(fout, f, std::max(LastSignificant(f.fPlotRange[0]), LastSignificant(f.fPlotRange[1])));
      } else {
        fout << line << std::endl;
      }
      break;
    }
    case YFL_TAG_PLOT: {
      if (plotIdx < 0 || static_cast<size_t>(plotIdx) >= fPlots.size()) {
        fout << line << std::endl;
        break;
      }
      const PYflPlotStructure& plot = fPlots[static_cast<size_t>(plotIdx)];
      if (strutil::BeginsWith(s, "lifetimecorrection")) {
        // written after the PLOT line
      } else if (strutil::BeginsWith(s, "runs")) {
        WritePlotRuns(fout, plot);
      } else if (strutil::BeginsWith(s, "range") && !plot.fTmin.empty() && !plot.fTmax.empty()) {
        WritePlotRange(fout, plot, [this](double v) { return LastSignificant(v); });
        fout << std::endl;
      } else {
        fout << line << std::endl;
      }
      break;
    }
    case YFL_TAG_STATISTIC: {
      if (fCopyStatisticsBlock) {
        fout << line << std::endl;
      } else if (strutil::BeginsWith(s, "chisq") || strutil::BeginsWith(s, "maxLH")) {
        WriteStatistic(fout, fStatistic, perRunBlock, messages, 'A');
        statisticWritten = true;
      } else if (strutil::BeginsWith(s, "*** FIT DID NOT CONVERGE ***")) {
        WriteStatistic(fout, fStatistic, perRunBlock, messages, 'B');
        statisticWritten = true;
      } else if (s.empty()) {
        fout << std::endl;
      } else if (strutil::BeginsWith(s, "expected chisq") || strutil::BeginsWith(s, "expected maxLH") ||
                 strutil::BeginsWith(s, "run block")) {
        // dropped: written anew with the statistic
      } else {
        fout << line << std::endl;
      }
      break;
    }
    default:
      fout << line << std::endl;
      break;
    }
  }
  leaveRunBlock();

  if (!fCopyStatisticsBlock) {
    if (!statisticMet) {
      std::cerr << std::endl
                << ">> PYflHandler::WriteYflLogFile: **WARNING** no STATISTIC block present, will write a default one"
                << std::endl;
      fout << "###############################################################" << std::endl;
      fout << "STATISTIC --- " << Now() << std::endl;
      WriteStatistic(fout, fStatistic, perRunBlock, messages, 'D');
    } else if (!statisticWritten) {
      std::cerr
          << std::endl
          << ">> PYflHandler::WriteYflLogFile: **WARNING** garbage STATISTIC block present in the yfl-input file.";
      std::cerr << std::endl
                << ">> ** WILL ADD SOME SENSIBLE STUFF, BUT YOU HAVE TO CHECK IT SINCE I AM **NOT** REMOVING THE "
                   "GARBAGE! **"
                << std::endl;
      fout << "STATISTIC --- " << Now() << std::endl;
      WriteStatistic(fout, fStatistic, perRunBlock, messages, 'C');
    }
  }

  // Written to a temporary file and renamed: a failure leaves the old copy.
  if (!ReplaceFile(copyName, fout.str()))
    return PYFL_FILE_OPEN_ERROR;
  return PYFL_SUCCESS;
}
