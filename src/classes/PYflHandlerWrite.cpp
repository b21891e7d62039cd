// Result rewrite of the fit description: the file as read, line by line, with
// the handler's current values, into its ".ybak" copy.
#include "PYflHandler.h"

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>

#include "PFileUtil.h"
#include "PFunctionHandler.h"
#include "PYflWriteCommon.h"
#include "StrUtil.h"

namespace {

using yflwrite::FitTypeComment;
using yflwrite::Format;
using yflwrite::PlotTypeComment;
using yflwrite::Ratio;

const char* const kSeparator = "###############################################################";

std::string StripLeading(const std::string& s) { return strutil::Strip(s, strutil::StripMode::kLeading, ' '); }

// s begins with the word key: key followed by a blank, a tab or the end.
bool BeginsWithWord(const std::string& s, const char* key)
{
  if (!strutil::BeginsWithNoCase(s, key))
    return false;
  // The prefix test has already passed, so s has at least n characters, and s[n] is read only if
  // there are more. The key "lifetime" therefore accepts "lifetime 3" but not
  // "lifetimecorrection".
  const size_t n = std::char_traits<char>::length(key);
  return s.size() == n || s[n] == ' ' || s[n] == '\t';
}

// Block keyword at the start of a line (leading blanks removed, as the reader
// does); the block tag, or YFL_TAG_NONE.
int BlockKeyword(const std::string& stripped)
{
  // The order must match the numbering of the YFL_TAG_ constants, since the position plus one is
  // returned as the tag: "RUN" at position 4 gives 5. Unlike most entry keys, these are compared
  // with case, so a "plot" entry in the FOURIER block or a "runs" entry in a PLOT block does not
  // open a new block.
  static const char* const keys[] = {"FITPARAMETER", "THEORY",   "FUNCTIONS", "GLOBAL",   "RUN",
                                     "COMMANDS",     "FOURIER", "PLOT",      "STATISTIC"};
  for (int i = 0; i < 9; ++i)
    if (strutil::BeginsWith(stripped, keys[i]))
      return i + 1;
  return YFL_TAG_NONE;
}

// Missing-line flags of one RUN block.
struct RunFlags {
  bool t0Missing = true;
  bool bkgMissing = true;
  bool dataMissing = true;
  std::vector<bool> addT0Missing;
};

} // namespace

// Reads the whole file, scans it once to learn which lines the RUN blocks lack, then walks through
// it again and collects the new lines in out. The input file itself is not written to. The
// messages argument affects only the statistic text on standard output. The method also changes
// the handler, because runLine() stores upper-case names in the RUN blocks.
int PYflHandler::WriteYflLogFile(bool messages)
{
  const size_t dot = fFileName.rfind('.');
  if (dot == std::string::npos)
    return PYFL_NO_BACKUP_NAME;
  // The dot is kept and the ending replaced, so "8472.yfl" becomes "8472.ybak".
  const std::string copyName = fFileName.substr(0, dot + 1) + "ybak";

  std::vector<std::string> lines;
  {
    std::ifstream in(fFileName, std::ios::binary);
    if (!in.is_open())
      return PYFL_FILE_OPEN_ERROR;
    std::string line;
    while (std::getline(in, line))
      lines.push_back(line);
    // Reaching the end of the file also stops the loop, but it does not set the bad state. Only a
    // real read error ends here.
    if (in.bad())
      return PYFL_FILE_OPEN_ERROR;
  }

  // Which RUN blocks lack their t0, addt0, background and data lines.
  std::vector<RunFlags> flags(fRuns.size());
  for (size_t i = 0; i < fRuns.size(); ++i)
    flags[i].addT0Missing.assign(fRuns[i].GetAddT0BinEntries(), true);
  {
    // Starts at -1 so that the first RUN line makes it 0, the index of that block in fRuns. The
    // second pass counts in the same way, and both must agree for the flags to fit.
    int run = -1;
    bool inRun = false;
    size_t addT0 = 0;
    for (const auto& line : lines) {
      if (!line.empty() && line[0] == '#')
        continue;
      const std::string s = StripLeading(line);
      const int tag = BlockKeyword(s);
      if (tag == YFL_TAG_RUN) {
        ++run;
        inRun = true;
        addT0 = 0;
        continue;
      }
      if (tag != YFL_TAG_NONE) {
        inRun = false;
        continue;
      }
      // RUN blocks in the file beyond those the handler knows have no flags and are passed over.
      if (!inRun || run < 0 || static_cast<size_t>(run) >= flags.size())
        continue;
      RunFlags& f = flags[static_cast<size_t>(run)];
      if (strutil::BeginsWithNoCase(s, "t0")) {
        f.t0Missing = false;
      } else if (strutil::BeginsWithNoCase(s, "addt0")) {
        // The counter may run past the number of known entries, so surplus addt0 lines are counted
        // but not marked.
        if (addT0 < f.addT0Missing.size())
          f.addT0Missing[addT0] = false;
        ++addT0;
      } else if (strutil::BeginsWithNoCase(s, "background")) {
        f.bkgMissing = false;
      } else if (strutil::BeginsWithNoCase(s, "data")) {
        f.dataMissing = false;
      }
    }
  }

  // Keyed by line number in the file, counted from one like lineNo in the main loop, so that a
  // theory line can be replaced at its own place.
  std::map<int, std::string> theory;
  for (const auto& t : fTheory)
    theory[t.fLineNo] = t.fLine;

  // One stream keeps the formatting state over the whole file; each finished
  // line is taken out of it.
  std::ostringstream os;
  std::vector<std::string> out;
  auto emit = [&]() {
    // Taking the text and clearing the error state leaves precision, alignment and fixed notation
    // as they are. A width is different: it applies to the next output only and must be set for
    // each column.
    out.push_back(os.str());
    os.str("");
    os.clear();
  };
  auto copy = [&](const std::string& line) { out.push_back(line); };

  auto t0Bin = [&](double v) {
    // At least one decimal is written, so a whole bin number such as 120 appears as 120.0.
    const unsigned int dec = std::max(1u, LastSignificant(v, 6));
    os << std::setw(8) << std::left << std::fixed << std::setprecision(static_cast<int>(dec)) << v;
  };
  auto inForce = [&](double v) { return yflwrite::InForce(os, v, LastSignificant(v, 6)); };

  auto fitRange = [&](bool inBins, int off0, int off1, double r0, double r1) {
    os << std::setw(16) << std::left << "fit";
    if (inBins) {
      // An offset is written only when it is positive: offsets 10 and 0 give "fgb+10   lgb". The
      // same range in time follows as a comment if both ends are defined.
      os << "fgb";
      if (off0 > 0)
        os << "+" << off0;
      os << "   lgb";
      if (off1 > 0)
        os << "-" << off1;
      if (r0 != PXELO_UNDEFINED && r1 != PXELO_UNDEFINED) {
        os << std::setprecision(static_cast<int>(std::max(LastSignificant(r0, 6), LastSignificant(r1, 6))));
        os << "  # in time: " << r0 << ".." << r1 << " (usec)";
      }
    } else {
      if (r0 != -1.0)
        os << std::setw(7) << std::left << std::fixed << std::setprecision(static_cast<int>(LastSignificant(r0, 6)))
           << r0 << " ";
      if (r1 != -1.0)
        os << std::setw(7) << std::left << std::fixed << std::setprecision(static_cast<int>(LastSignificant(r1, 6)))
           << r1;
    }
  };

  auto paramRef = [&](const char* key, int no) {
    os << std::setw(16) << std::left << key;
    // Numbers from PXELO_FUNC_OFFSET upwards stand for functions, smaller ones for fit parameters.
    // The offset plus 3 is written as "fun3", a plain 3 as "3".
    if (no >= PXELO_FUNC_OFFSET)
      os << "fun" << no - PXELO_FUNC_OFFSET;
    else
      os << no;
  };

  // RUN or ADDRUN line of entry idx; false when the block lacks a part.
  auto runLine = [&](PYflRunBlock& run, unsigned int idx, bool addRun) {
    const std::string* name = run.GetRunName(idx);
    const std::string* beamline = run.GetBeamline(idx);
    const std::string* institute = run.GetInstitute(idx);
    const std::string* format = run.GetFileFormat(idx);
    const char* tail = addRun ? " (addrun)." : ".";
    // Each missing part is noted before giving up, so one call can report several problems.
    // Nothing is put into os until all parts are present, which lets the caller fall back to
    // copying the original line.
    bool ok = name != nullptr;
    if (!beamline) {
      std::cerr << std::endl << ">> PYflHandler::WriteYflLogFile: **ERROR** Couldn't obtain beamline data" << tail;
      ok = false;
    }
    if (!institute) {
      std::cerr << std::endl << ">> PYflHandler::WriteYflLogFile: **ERROR** Couldn't obtain institute data" << tail;
      ok = false;
    }
    if (!format) {
      std::cerr << std::endl << ">> PYflHandler::WriteYflLogFile: **ERROR** Couldn't obtain file format data" << tail;
      ok = false;
    }
    if (!ok) {
      std::cerr << std::endl;
      return false;
    }
    // The upper-case names are stored in the run as well as written, so the handler and the copy
    // agree afterwards.
    run.SetBeamline(strutil::ToUpper(*beamline), static_cast<int>(idx));
    run.SetInstitute(strutil::ToUpper(*institute), static_cast<int>(idx));
    run.SetFileFormat(strutil::ToUpper(*format), static_cast<int>(idx));
    os << (addRun ? "ADDRUN " : "RUN ") << *name << " " << *run.GetBeamline(idx) << " " << *run.GetInstitute(idx)
       << " " << *run.GetFileFormat(idx) << "   (name beamline institute data-file-format)";
    return true;
  };

  auto runT0Line = [&](const PYflRunBlock& run) {
    os << std::setw(16) << std::left << "t0";
    for (unsigned int i = 0; i < run.GetT0BinSize(); ++i)
      t0Bin(run.GetT0Bin(i));
  };
  auto runAddT0Line = [&](const PYflRunBlock& run, unsigned int k) {
    os << std::setw(16) << std::left << "addt0";
    for (int i = 0; i < run.GetAddT0BinSize(k); ++i)
      t0Bin(run.GetAddT0Bin(k, static_cast<unsigned int>(i)));
  };
  auto runRangeLine = [&](const PYflRunBlock& run, bool bkg) {
    os << std::setw(16) << std::left << (bkg ? "background" : "data");
    for (unsigned int i = 0; i < 4; ++i) {
      const int v = bkg ? run.GetBkgRange(i) : run.GetDataRange(i);
      // Entries that are not above zero are left out, so a run with two bin numbers set gets two
      // columns rather than four.
      if (v > 0)
        os << std::setw(8) << std::left << v;
    }
  };

  // Lines a RUN block lacks, written before its fit line or at its end.
  auto missingLines = [&](size_t runIdx) {
    // The lines are returned instead of appended to out, because closeRun() has to insert them
    // further up. Each flag is cleared once its line is made, so a second call for the same block
    // does not produce it again.
    std::vector<std::string> added;
    const PYflRunBlock& run = fRuns[runIdx];
    RunFlags& f = flags[runIdx];
    const std::string* institute = run.GetInstitute(0);
    // Runs of this institute get no t0 or addt0 lines added. Such lines already in the file are
    // still rewritten by the main loop.
    const bool isis = institute && strutil::EqualsNoCase(*institute, "isis");
    auto take = [&]() {
      added.push_back(os.str());
      os.str("");
      os.clear();
    };
    if (f.t0Missing && !isis && run.GetT0BinSize() > 0) {
      runT0Line(run);
      take();
      f.t0Missing = false;
    }
    for (unsigned int k = 0; k < f.addT0Missing.size(); ++k) {
      if (f.addT0Missing[k] && !isis && run.GetAddT0BinSize(k) > 0) {
        runAddT0Line(run, k);
        take();
        f.addT0Missing[k] = false;
      }
    }
    if (f.bkgMissing && run.GetBkgRange(0) >= 0) {
      runRangeLine(run, true);
      take();
      f.bkgMissing = false;
    }
    if (f.dataMissing && run.GetDataRange(0) >= 0) {
      runRangeLine(run, false);
      take();
      f.dataMissing = false;
    }
    return added;
  };

  // The statistic lines: into the copy (lines) and, with messages, onto
  // standard output. kase is 'A' to 'D'.
  const bool perRunBlock = fStartupOptions != nullptr && fStartupOptions->perRunBlockChisq;
  // The case tells where the call comes from: A replaces a chisq or maxLH line, B a line saying
  // that the fit did not converge, C follows a block without a usable line, and D goes into a
  // newly made block. It changes only the wording of some per-block lines, not the numbers.
  auto statistic = [&](char kase, std::vector<std::string>& into) {
    const PYflStatisticStructure& st = fStatistic;
    if (!st.fValid) {
      // Also in case C the line the reader knows, so the copy stays readable.
      into.push_back("*** FIT DID NOT CONVERGE ***");
      if (messages)
        std::cout << std::endl << "*** FIT DID NOT CONVERGE ***" << std::endl;
      // No numbers follow for a fit that is not valid, as they would have no meaning.
      return;
    }
    const bool chisq = st.fChisq;
    const std::string main = Format(chisq ? "  chisq = %.1lf, NDF = %u, chisq/NDF = " : "  maxLH = %.1lf, NDF = %u, maxLH/NDF = ",
                                    st.fMin, st.fNdf) +
                             Ratio(st.fMin, st.fNdf);
    into.push_back(main);
    if (messages)
      std::cout << std::endl << main << std::endl;

    std::vector<std::string> extra;
    if (st.fMinExpected == 0.0) {
      // An expected value of exactly zero means there is none to report. The blocks are then
      // listed only if there are at least two, since a single one would repeat the total above.
      if (st.fNdfPerHisto.size() >= 2) {
        const char* fmt = chisq ? "  run block %u: (NDF/red.chisq) = (%u/"
                                : (kase == 'A' ? "  run block %u: (NDF/maxLH.chisq) = (%u/"
                                               : "  run block %u: (NDF/red.maxLH) = (%u/");
        for (size_t j = 0; j < st.fNdfPerHisto.size(); ++j) {
          const double min = j < st.fMinPerHisto.size() ? st.fMinPerHisto[j] : 0.0;
          extra.push_back(Format(fmt, static_cast<unsigned int>(j + 1), st.fNdfPerHisto[j]) +
                          Ratio(min, st.fNdfPerHisto[j]) + ")");
        }
      }
    } else {
      extra.push_back(Format(chisq ? "  expected chisq = %.1lf, NDF = %u, expected chisq/NDF = "
                                   : "  expected maxLH = %.1lf, NDF = %u, expected maxLH/NDF = ",
                             st.fMinExpected, st.fNdf) +
                      Ratio(st.fMinExpected, st.fNdf));
      const char* fmt;
      if (kase == 'C')
        fmt = chisq ? "  run block %u: (NDF/red.chisq/red.chisq_e) =(%u/" : "  run block %u: (NDF/red.maxLH/red.maxLH_e) =(%u/";
      else
        fmt = chisq ? "  run block %u: (NDF/red.chisq/red.chisq_e) = (%u/"
                    : "  run block %u: (NDF/red.maxLH/red.maxLH_e) = (%u/";
      for (size_t j = 0; j < st.fMinExpectedPerHisto.size(); ++j) {
        const unsigned int ndf = j < st.fNdfPerHisto.size() ? st.fNdfPerHisto[j] : 0;
        // Blocks without degrees of freedom are skipped, which also avoids dividing by zero. The
        // printed number is still j + 1, so if block 2 is skipped, the next line speaks of block
        // 3.
        if (ndf == 0)
          continue;
        const double min = j < st.fMinPerHisto.size() ? st.fMinPerHisto[j] : 0.0;
        extra.push_back(Format(fmt, static_cast<unsigned int>(j + 1), ndf) + Ratio(min, ndf) + "/" +
                        Ratio(st.fMinExpectedPerHisto[j], ndf) + ")");
      }
    }
    for (const auto& e : extra) {
      if (perRunBlock)
        into.push_back(e);
      if (messages)
        std::cout << e << std::endl;
    }
  };

  // From here on the state describes where in the file the loop stands. The block changes only at
  // a keyword line, and the two block counters start at -1 so that the first RUN or PLOT line
  // selects entry 0.
  int block = YFL_TAG_NONE;
  int runIdx = -1;     // current RUN block
  bool runKnown = false;
  unsigned int addRunIdx = 0;
  unsigned int addT0Counter = 0;
  bool runFitSeen = false;
  size_t runEnd = 0;   // position in out after the last line of the RUN block
  int plotIdx = -1;
  unsigned int globalAddT0 = 0;
  bool statisticMet = false;
  bool statisticWritten = false;

  // End of a RUN block: lines it lacks go after its last line when it had
  // no fit line to put them before.
  auto closeRun = [&]() {
    if (block == YFL_TAG_RUN && runKnown && !runFitSeen) {
      // Inserting at runEnd instead of the end of out keeps blank lines and comments that separate
      // two blocks behind the added lines. A block whose fit line was rewritten has already
      // received them there.
      const std::vector<std::string> added = missingLines(static_cast<size_t>(runIdx));
      out.insert(out.begin() + static_cast<std::ptrdiff_t>(runEnd), added.begin(), added.end());
    }
    runKnown = false;
  };

  int lineNo = 0;
  for (const auto& line : lines) {
    ++lineNo;
    const bool comment = !line.empty() && line[0] == '#';
    const std::string s = StripLeading(line);

    // The title: the first line, when the reader took it as one.
    if (lineNo == 1 && !comment && !s.empty()) {
      os << fTitle;
      emit();
      continue;
    }

    // A comment line never counts as a keyword, even inside a block. It passes through the switch
    // below and ends in a branch that copies it.
    const int tag = comment ? YFL_TAG_NONE : BlockKeyword(s);
    if (tag != YFL_TAG_NONE) {
      // Must run before block is overwritten, because closeRun() checks whether the block being
      // left is a RUN block.
      closeRun();
      block = tag;
      if (tag == YFL_TAG_RUN) {
        ++runIdx;
        addRunIdx = 0;
        addT0Counter = 0;
        runFitSeen = false;
        runKnown = static_cast<size_t>(runIdx) < fRuns.size();
        // A RUN block that is unknown or lacks a part keeps its original line, so the block does
        // not vanish from the copy.
        if (runKnown && runLine(fRuns[static_cast<size_t>(runIdx)], 0, false))
          emit();
        else
          copy(line);
        // The RUN line itself is the earliest place after which missing lines can be inserted.
        runEnd = out.size();
      } else if (tag == YFL_TAG_PLOT) {
        ++plotIdx;
        if (static_cast<size_t>(plotIdx) < fPlots.size()) {
          const PYflPlotStructure& plot = fPlots[static_cast<size_t>(plotIdx)];
          os << "PLOT " << plot.fPlotType;
          if (const char* c = PlotTypeComment(plot.fPlotType))
            os << c;
          emit();
          // The correction belongs to the plot and is written directly after its PLOT line. Lines
          // of this name met later in RUN or PLOT blocks are dropped, so it appears once per plot.
          if (plot.fLifeTimeCorrection) {
            os << "lifetimecorrection";
            emit();
          }
        } else {
          copy(line);
        }
      } else if (tag == YFL_TAG_STATISTIC) {
        statisticMet = true;
        // With this flag set, the header and the body of the block are copied unchanged, and no
        // statistic is written at the end either.
        if (fCopyStatisticsBlock) {
          copy(line);
        } else {
          os << "STATISTIC --- " << pxelo::CurrentDateTime();
          emit();
        }
      } else {
        copy(line);
      }
      continue;
    }

    switch (block) {
    case YFL_TAG_FITPARAMETER: {
      const PStringVector tok = strutil::Tokenize(line, " \t");
      // Anything that does not begin with a number, such as a comment or a blank line, is kept as
      // it is.
      if (tok.empty() || !strutil::IsDigit(tok[0])) {
        copy(line);
        break;
      }
      const int no = strutil::Atoi(tok[0]);
      // Parameters are numbered from one, so parameter 1 is found in fParam[0]. A number outside
      // the list leaves the line untouched.
      if (no < 1 || static_cast<size_t>(no) > fParam.size()) {
        copy(line);
        break;
      }
      const PYflParamStructure& p = fParam[static_cast<size_t>(no - 1)];
      os << std::setw(9) << std::right << p.fNo << " ";
      os << std::setw(11) << std::left << p.fName << " ";
      unsigned int c;
      if (p.fStep != 0.0) {
        // The error decides how many decimals the value gets, with one more than needed. If
        // NeededPrecision() gives 3 for the step and 4 for the positive error, c becomes 5. With a
        // step of zero there is no error to go by, so the decimals of the value itself count.
        c = NeededPrecision(p.fStep, 13) + 1;
        if (p.fPosErrorPresent)
          c = std::max(c, NeededPrecision(p.fPosError, 13) + 1);
      } else {
        c = LastSignificant(p.fValue, 6);
      }
      // The column grows with the decimals so that long numbers still line up: c = 4 gives a width
      // of 9, c = 8 a width of 11.
      os << std::fixed << std::setprecision(static_cast<int>(c)) << std::left << std::setw(c < 6 ? 9 : static_cast<int>(c) + 3)
         << p.fValue << " ";
      os << std::setprecision(p.fStep != 0.0 ? static_cast<int>(c) : 0) << std::setw(11) << p.fStep << " ";
      // The positive error whenever there is one (MINOS also sets it on
      // lines that had only four values).
      if (p.fPosErrorPresent && p.fStep != 0.0)
        os << std::setw(11) << p.fPosError << " ";
      else
        os << std::setw(11) << "none" << " ";
      // Leaves fixed notation, so that the precision of 6 below means significant digits: a
      // boundary of 0.5 is written as 0.5 and not as 0.500000. The stream keeps this state after
      // the line is finished.
      os.unsetf(std::ios::floatfield);
      // The boundary columns are written only for parameters with at least six entries. A boundary
      // that is not present then needs the word "none" to hold its column.
      if (p.fNoOfParams >= 6) {
        os << std::setprecision(6);
        if (p.fLowerBoundaryPresent)
          os << std::setw(7) << std::left << p.fLowerBoundary << " ";
        else
          os << std::setw(7) << std::left << "none" << " ";
        if (p.fUpperBoundaryPresent)
          os << std::setw(7) << std::left << p.fUpperBoundary << " ";
        else
          os << std::setw(7) << std::left << "none" << " ";
      }
      emit();
      break;
    }

    case YFL_TAG_THEORY: {
      const auto it = theory.find(lineNo);
      // Comments and blank lines that have no entry in the map come from the file as they were.
      copy(it != theory.end() ? it->second : line);
      break;
    }

    case YFL_TAG_FUNCTIONS: {
      if (!strutil::BeginsWith(s, "fun")) {
        copy(line);
        break;
      }
      int no = 0;
      if (!FilterNumber(s, "fun", 0, no))
        break; // dropped
      const int idx = GetFuncIndex(no);
      // GetFuncIndex() gives -1 both for an unknown number and when there is no function handler,
      // and the line is then left as it was.
      if (idx < 0 || fFuncHandler == nullptr) {
        copy(line);
        break;
      }
      // The line is produced from the parsed function, not from the text in the file, and is
      // always lower case.
      copy(strutil::ToLower(fFuncHandler->GetFuncString(static_cast<unsigned int>(idx))));
      break;
    }

    case YFL_TAG_GLOBAL: {
      // The rrf entries are rewritten only for this fit type. With any other type they fall
      // through to the last branch and are copied.
      const bool rrf = fGlobal.GetFitType() == PXELO_FITTYPE_SINGLE_HISTO_RRF;
      if (strutil::BeginsWithNoCase(line, "fittype")) {
        if (const char* c = FitTypeComment(fGlobal.GetFitType())) {
          os << std::setw(16) << std::left << "fittype" << fGlobal.GetFitType() << c;
          emit();
        }
      } else if (rrf && strutil::BeginsWithNoCase(line, "rrf_freq")) {
        const std::string unit = fGlobal.GetRRFUnit();
        // The frequency is asked for in the unit that is written next to it, so the number and the
        // unit agree.
        const double freq = fGlobal.GetRRFFreq(unit.c_str());
        os << std::setw(16) << std::left << "rrf_freq " << std::setw(8) << std::left << std::fixed
           << std::setprecision(static_cast<int>(LastSignificant(freq, 10))) << freq << " " << unit;
        emit();
      } else if (rrf && strutil::BeginsWithNoCase(line, "rrf_phase")) {
        os << std::setw(16) << "rrf_phase ";
        const std::string phase = inForce(fGlobal.GetRRFPhase());
        os << std::setw(8) << std::left << phase;
        emit();
      } else if (rrf && strutil::BeginsWithNoCase(line, "rrf_packing")) {
        os << std::setw(16) << "rrf_packing " << std::setw(8) << std::left << fGlobal.GetRRFPacking();
        emit();
      } else if (strutil::BeginsWithNoCase(line, "data")) {
        // The GLOBAL block allows a data range from bin 0.
        os << std::setw(16) << std::left << "data";
        for (unsigned int i = 0; i < 4; ++i)
          if (fGlobal.GetDataRange(i) >= 0)
            os << std::setw(8) << std::left << fGlobal.GetDataRange(i);
        emit();
      } else if (strutil::BeginsWithNoCase(line, "t0")) {
        os << std::setw(16) << std::left << "t0";
        for (unsigned int i = 0; i < fGlobal.GetT0BinSize(); ++i)
          t0Bin(fGlobal.GetT0Bin(i));
        emit();
      } else if (strutil::BeginsWithNoCase(line, "addt0")) {
        // The first addt0 line takes entry 0, the next one entry 1, and so on. Lines beyond the
        // stored entries are copied.
        if (globalAddT0 < fGlobal.GetAddT0BinEntries()) {
          os << std::setw(16) << std::left << "addt0";
          for (int i = 0; i < fGlobal.GetAddT0BinSize(globalAddT0); ++i)
            t0Bin(fGlobal.GetAddT0Bin(globalAddT0, static_cast<unsigned int>(i)));
          emit();
        } else {
          copy(line);
        }
        ++globalAddT0;
      } else if (strutil::BeginsWithNoCase(line, "fit")) {
        fitRange(fGlobal.IsFitRangeInBin(), fGlobal.GetFitRangeOffset(0), fGlobal.GetFitRangeOffset(1),
                 fGlobal.GetFitRange(0), fGlobal.GetFitRange(1));
        emit();
      } else if (strutil::BeginsWithNoCase(line, "packing")) {
        os << std::setw(16) << std::left << "packing" << fGlobal.GetPacking();
        emit();
      } else {
        copy(line);
      }
      break;
    }

    case YFL_TAG_RUN: {
      if (!runKnown) {
        copy(line);
        break;
      }
      PYflRunBlock& run = fRuns[static_cast<size_t>(runIdx)];
      RunFlags& f = flags[static_cast<size_t>(runIdx)];
      // Tells whether this line counts as part of the block. If it is false, runEnd stays where it
      // was.
      bool written = true;
      if (strutil::BeginsWithNoCase(s, "ADDRUN")) {
        // Entry 0 belongs to the RUN line, so the counter is raised first and the first ADDRUN
        // line takes entry 1.
        ++addRunIdx;
        if (addRunIdx < run.GetRunNameSize() && runLine(run, addRunIdx, true))
          emit();
        else
          copy(line);
      } else if (strutil::BeginsWithNoCase(s, "fittype")) {
        if (const char* c = FitTypeComment(run.GetFitType())) {
          os << std::setw(16) << std::left << "fittype" << run.GetFitType() << c;
          emit();
        } else {
          written = false;
        }
      } else if (BeginsWithWord(s, "alpha")) {
        // The whole-word test keeps longer names that merely begin with "alpha" out of this
        // branch, and the same holds for "beta".
        paramRef("alpha", run.GetAlphaParamNo());
        emit();
      } else if (BeginsWithWord(s, "beta")) {
        paramRef("beta", run.GetBetaParamNo());
        emit();
      } else if (strutil::BeginsWithNoCase(s, "norm")) {
        paramRef("norm", run.GetNormParamNo());
        emit();
      } else if (strutil::BeginsWithNoCase(s, "backgr.fit")) {
        os << std::setw(16) << std::left << "backgr.fit" << run.GetBkgFitParamNo();
        emit();
      } else if (BeginsWithWord(s, "lifetime")) {
        // The whole-word test above is what lets "lifetimecorrection" reach its own branch next.
        os << std::setw(16) << std::left << "lifetime" << run.GetLifetimeParamNo();
        emit();
      } else if (strutil::BeginsWithNoCase(s, "lifetimecorrection")) {
        written = false; // the PLOT blocks carry it
      } else if (strutil::BeginsWithNoCase(s, "map")) {
        os << "map         ";
        const PIntVector* map = run.GetMap();
        // Each entry takes five columns, and the row is filled up with zeros to ten entries: a map
        // of three numbers is followed by seven zeros.
        for (int v : *map)
          os << std::setw(5) << std::right << v;
        for (size_t i = map->size(); i < 10; ++i)
          os << "    0";
        emit();
      } else if (strutil::BeginsWithNoCase(s, "forward") || strutil::BeginsWithNoCase(s, "backward")) {
        const bool forward = strutil::BeginsWithNoCase(s, "forward");
        // The histogram numbers are gathered first, because MakeDetectorGroupingString() builds
        // the text from the complete list. An empty list leads to a warning, and the line is
        // dropped.
        PIntVector group;
        const size_t n = forward ? run.GetForwardHistoNoSize() : run.GetBackwardHistoNoSize();
        for (size_t i = 0; i < n; ++i)
          group.push_back(forward ? run.GetForwardHistoNo(static_cast<unsigned int>(i))
                                  : run.GetBackwardHistoNo(static_cast<unsigned int>(i)));
        if (group.empty()) {
          std::cerr << std::endl
                    << ">> PYflHandler::WriteYflLogFile: **WARNING** '" << (forward ? "forward" : "backward")
                    << "' tag without any data found!";
          std::cerr << std::endl << ">> Something is VERY fishy, please check your yfl-file carfully." << std::endl;
          written = false;
        } else {
          std::string text;
          MakeDetectorGroupingString(forward ? "forward" : "backward", group, text, true);
          os << text;
          emit();
        }
      } else if (strutil::BeginsWithNoCase(s, "backgr.fix")) {
        os << std::setw(16) << std::left << "backgr.fix";
        os << std::setprecision(6);
        for (unsigned int i = 0; i < 2; ++i) {
          // An undefined value is left out, so a run with one fixed background gets a single
          // column.
          if (run.GetBkgFix(i) != PXELO_UNDEFINED) {
            const std::string v = inForce(run.GetBkgFix(i));
            os << std::setw(12) << std::left << v;
          }
        }
        emit();
      } else if (strutil::BeginsWithNoCase(s, "background")) {
        f.bkgMissing = false;
        runRangeLine(run, true);
        const double e0 = run.GetBkgEstimated(0);
        if (e0 != PXELO_UNDEFINED) {
          // From 1000 upwards two decimals are written, below that four: the logarithm of 1234 is
          // cut to 3, that of 999 to 2. Testing for a positive value first keeps zero and negative
          // numbers away from the logarithm.
          auto dec = [](double v) { return (v > 0.0 && static_cast<int>(std::log10(v)) > 2) ? 2 : 4; };
          os << "   # estimated bkg: " << std::fixed << std::setprecision(dec(e0)) << e0;
          const double e1 = run.GetBkgEstimated(1);
          if (e1 != PXELO_UNDEFINED)
            os << " / " << std::setprecision(dec(e1)) << e1;
        }
        emit();
      } else if (strutil::BeginsWithNoCase(s, "data")) {
        f.dataMissing = false;
        runRangeLine(run, false);
        emit();
      } else if (strutil::BeginsWithNoCase(s, "t0")) {
        f.t0Missing = false;
        runT0Line(run);
        emit();
      } else if (strutil::BeginsWithNoCase(s, "addt0")) {
        if (addT0Counter < f.addT0Missing.size())
          f.addT0Missing[addT0Counter] = false;
        if (run.GetAddT0BinSize(addT0Counter) <= 0) {
          std::cerr << std::endl << ">> PYflHandler::WriteYflLogFile: **WARNING** 'addt0' tag without any data found!";
          std::cerr << std::endl << ">> Something is VERY fishy, please check your yfl-file carfully." << std::endl;
          written = false;
        } else {
          runAddT0Line(run, addT0Counter);
          emit();
          ++addT0Counter;
        }
      } else if (strutil::BeginsWithNoCase(s, "xy-data")) {
        // An index of -1 means that the columns are named by label instead of number. If the x
        // label is blank as well, nothing is left to write and the line is dropped.
        if (run.GetXDataIndex() == -1) {
          const std::string& x = *run.GetXDataLabel();
          if (x.find_first_not_of(' ') != std::string::npos) {
            os << std::setw(16) << std::left << "xy-data" << std::fixed << std::setw(8) << std::left << x << " "
               << std::setw(8) << std::left << *run.GetYDataLabel();
            emit();
          } else {
            written = false;
          }
        } else {
          os << std::setw(16) << std::left << "xy-data" << std::fixed << std::setprecision(2) << std::setw(8)
             << std::left << run.GetXDataIndex() << std::setw(8) << std::left << run.GetYDataIndex();
          emit();
        }
      } else if (BeginsWithWord(s, "fit")) {
        // A run without a fit range of its own keeps its line. Since runFitSeen stays false,
        // closeRun() then adds the missing lines at the end of the block.
        if (!run.IsFitRangeInBin() && run.GetFitRange(0) == PXELO_UNDEFINED) {
          copy(line);
        } else {
          // Missing lines go into the copy before the fit line. Their flags are cleared on the
          // way, so a further fit line in the same block does not repeat them.
          for (const auto& added : missingLines(static_cast<size_t>(runIdx)))
            copy(added);
          fitRange(run.IsFitRangeInBin(), run.GetFitRangeOffset(0), run.GetFitRangeOffset(1), run.GetFitRange(0),
                   run.GetFitRange(1));
          emit();
          runFitSeen = true;
        }
      } else if (strutil::BeginsWithNoCase(s, "packing")) {
        os << std::setw(16) << std::left << "packing" << run.GetPacking();
        emit();
      } else {
        copy(line);
        if (s.empty() || s[0] == '#')
          break; // blank lines and comments do not extend the block
      }
      if (written)
        runEnd = out.size();
      break;
    }

    case YFL_TAG_FOURIER: {
      const PYflFourierStructure& fo = fFourier;
      if (strutil::BeginsWithNoCase(s, "units")) {
        // Position 0 is a filler, because the units are numbered from 1. The range test on the
        // next lines guards the array, and a number outside 1 to 4 leaves the entry blank. The
        // apodization and plot tables below follow the same pattern.
        static const char* const units[] = {"", "Gauss", "Tesla", "MHz ", "Mc/s"};
        os << "units            " << (fo.fUnits >= 1 && fo.fUnits <= 4 ? units[fo.fUnits] : "")
           << "   # units either 'Gauss', 'Tesla', 'MHz', or 'Mc/s'";
        emit();
      } else if (strutil::BeginsWithNoCase(s, "fourier_power")) {
        os << "fourier_power    " << fo.fFourierPower;
        emit();
      } else if (strutil::BeginsWithNoCase(s, "dc-corrected")) {
        os << "dc-corrected     " << (fo.fDCCorrected ? "true" : "false");
        emit();
      } else if (strutil::BeginsWithNoCase(s, "apodization")) {
        static const char* const apod[] = {"", "NONE  ", "WEAK  ", "MEDIUM", "STRONG"};
        os << "apodization      " << (fo.fApodization >= 1 && fo.fApodization <= 4 ? apod[fo.fApodization] : "")
           << "  # NONE, WEAK, MEDIUM, STRONG";
        emit();
      } else if (strutil::BeginsWithNoCase(s, "plot")) {
        static const char* const plot[] = {"", "REAL ", "IMAG ", "REAL_AND_IMAG", "POWER", "PHASE", "PHASE_OPT_REAL"};
        os << "plot             " << (fo.fPlotTag >= 1 && fo.fPlotTag <= 6 ? plot[fo.fPlotTag] : "")
           << "   # REAL, IMAG, REAL_AND_IMAG, POWER, PHASE, PHASE_OPT_REAL";
        emit();
      } else if (strutil::BeginsWithNoCase(s, "phase")) {
        // Phases given as parameters take precedence over fixed values. If there are neither, the
        // line is dropped.
        if (!fo.fPhaseParamNo.empty()) {
          os << "phase            " << BeautifyFourierPhaseParameterString();
          emit();
        } else if (!fo.fPhase.empty()) {
          os << "phase            ";
          for (size_t i = 0; i < fo.fPhase.size(); ++i) {
            if (i > 0)
              os << ", ";
            const std::string v = inForce(fo.fPhase[i]);
            os << v;
          }
          emit();
        }
      } else if (strutil::BeginsWithNoCase(s, "range_for_phase_correction")) {
        const std::string a = inForce(fo.fRangeForPhaseCorrection[0]);
        const std::string b = inForce(fo.fRangeForPhaseCorrection[1]);
        os << "range_for_phase_correction  " << a << "    " << b;
        emit();
      } else if (strutil::BeginsWithNoCase(s, "range ")) {
        // Both ends get the larger number of decimals, so 0 and 12.5 are written as 0.0 and 12.5.
        // The blank in the key tested above keeps it from matching longer names that begin with
        // "range".
        const unsigned int dec = std::max(LastSignificant(fo.fPlotRange[0], 6), LastSignificant(fo.fPlotRange[1], 6));
        os << "range            " << std::fixed << std::setprecision(static_cast<int>(dec)) << fo.fPlotRange[0]
           << "    " << fo.fPlotRange[1];
        emit();
      } else {
        copy(line);
      }
      break;
    }

    case YFL_TAG_PLOT: {
      if (plotIdx < 0 || static_cast<size_t>(plotIdx) >= fPlots.size()) {
        copy(line);
        break;
      }
      const PYflPlotStructure& plot = fPlots[static_cast<size_t>(plotIdx)];
      if (strutil::BeginsWithNoCase(s, "lifetimecorrection")) {
        // written after the PLOT line
      } else if (strutil::BeginsWithNoCase(s, "runs")) {
        // A precision of zero would matter only for floating-point output, while the run numbers
        // here are integers in columns of four.
        os << "runs     " << std::setprecision(0);
        for (int r : plot.fRuns)
          os << std::setw(4) << r;
        emit();
      } else if (strutil::BeginsWithNoCase(s, "range") && !plot.fTmin.empty() && !plot.fTmax.empty()) {
        // Each value with the decimals it needs, so no digit is lost.
        auto value = [&](double v) {
          os << std::fixed << std::setprecision(static_cast<int>(LastSignificant(v, 6))) << v;
        };
        os << "range    ";
        value(plot.fTmin[0]);
        os << "   ";
        value(plot.fTmax[0]);
        // The y limits are optional and written only as a pair. Just the first entry of each list
        // is used.
        if (!plot.fYmin.empty() && !plot.fYmax.empty()) {
          os << "   ";
          value(plot.fYmin[0]);
          os << "   ";
          value(plot.fYmax[0]);
        }
        emit();
      } else {
        copy(line);
      }
      break;
    }

    case YFL_TAG_STATISTIC: {
      if (fCopyStatisticsBlock) {
        copy(line);
        break;
      }
      if (strutil::BeginsWith(s, "chisq") || strutil::BeginsWith(s, "maxLH")) {
        // The full set of statistic lines is written at the place of the old main line. The old
        // lines per RUN block and the expected values that follow it are dropped further down, so
        // they do not appear twice.
        statistic('A', out);
        statisticWritten = true;
      } else if (strutil::BeginsWith(s, "*** FIT DID NOT CONVERGE ***")) {
        statistic('B', out);
        statisticWritten = true;
      } else if (s.empty()) {
        // A line holding nothing but blanks becomes truly empty.
        copy("");
      } else if (strutil::BeginsWith(s, "expected chisq") || strutil::BeginsWith(s, "expected maxLH") ||
                 strutil::BeginsWith(s, "run block")) {
        // dropped: written anew with the statistic
      } else {
        copy(line);
      }
      break;
    }

    default:
      copy(line);
      break;
    }
  }
  // No keyword follows the last block, so a RUN block at the end of the file gets its missing
  // lines here.
  closeRun();

  if (!fCopyStatisticsBlock) {
    // There are two ways to end up without a statistic. With no block at all, a separator and a
    // new block are added. With a block that has no line known here, its text is kept and a second
    // block with its own header follows.
    if (!statisticMet) {
      std::cerr << std::endl
                << ">> PYflHandler::WriteYflLogFile: **WARNING** no STATISTIC block present, will write a default one"
                << std::endl;
      out.push_back(kSeparator);
      out.push_back("STATISTIC --- " + pxelo::CurrentDateTime());
      statistic('D', out);
    } else if (!statisticWritten) {
      std::cerr << std::endl
                << ">> PYflHandler::WriteYflLogFile: **WARNING** garbage STATISTIC block present in the yfl-input file.";
      std::cerr << std::endl
                << ">> ** WILL ADD SOME SENSIBLE STUFF, BUT YOU HAVE TO CHECK IT SINCE I AM **NOT** REMOVING THE "
                   "GARBAGE! **"
                << std::endl;
      out.push_back("STATISTIC --- " + pxelo::CurrentDateTime());
      statistic('C', out);
    }
  }

  // The whole text is put together in memory, and every line gets a line end, even the last one if
  // the input had none there.
  std::string text;
  for (const auto& l : out) {
    text += l;
    text += '\n';
  }
  // This is the first write to disk, so the failures above leave an existing copy as it was. A
  // failed write returns the same code as a failed read of the input, so callers cannot tell the
  // two apart by the code.
  if (!pxelo::WriteFileAtomic(copyName, text))
    return PYFL_FILE_OPEN_ERROR;
  return PYFL_SUCCESS;
}
