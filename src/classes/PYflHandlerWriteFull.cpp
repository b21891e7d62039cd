// Writing a complete fit description from the blocks the handler holds, in
// the canonical layout, with optional comment lines.
#include "PYflHandler.h"

#include <algorithm>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "PFileUtil.h"
#include "PYflWriteCommon.h"
#include "StrUtil.h"

namespace {

using yflwrite::FitTypeComment;
using yflwrite::Format;
using yflwrite::PlotTypeComment;

const char* const kSeparator = "###############################################################";

// Shortest %g text (6 to 17 significant digits) that reads back as value.
std::string Shortest(double value)
{
  // Six digits are tried first because %g drops trailing zeros and keeps common values short: 0.1
  // comes out as "0.1" at once, while the sum 0.1 + 0.2 only reads back at 17 digits, as
  // 0.30000000000000004.
  for (int p = 6; p <= 17; ++p) {
    const std::string s = Format("%.*g", p, value);
    if (std::strtod(s.c_str(), nullptr) == value)
      return s;
  }
  // NaN ends up here, since it compares unequal even to itself. A finite IEEE double has already
  // matched by 17 digits.
  return Format("%.17g", value);
}

// The text of value under the stream's notation and precision, or the
// shortest exact text when that would lose digits.
std::string Exact(const std::ostream& os, double value)
{
  // The scratch stream takes over notation and precision but not the field width, so a pending
  // setw on the real stream still applies to the returned text. With std::fixed and precision 2,
  // 2.5 stays "2.50", but 0.125 loses a digit and falls through to Shortest, which gives "0.125".
  std::ostringstream a;
  a.flags(os.flags());
  a.precision(os.precision());
  a << value;
  if (std::strtod(a.str().c_str(), nullptr) == value)
    return a.str();
  return Shortest(value);
}

// Removes and returns the comment with key, if any.
bool TakeComment(PYflCommentMap* map, unsigned int key, std::string& text)
{
  if (map == nullptr)
    return false;
  const auto it = map->find(key);
  if (it == map->end())
    return false;
  text = it->second;
  // Erasing the entry ensures that a comment is written once. Whatever is still in the map after a
  // block is what the leftover output prints.
  map->erase(it);
  return true;
}

// Only leading spaces are skipped, and the test is on the start of the line, so a keyword followed
// by further text still counts.
bool IsKeywordLine(const PYflLineStructure& line, const char* key)
{
  return strutil::BeginsWith(strutil::Strip(line.fLine, strutil::StripMode::kLeading, ' '), key);
}

} // namespace

// Builds the whole text in memory, section by section, and hands it to the file writer in one call
// at the end. Any comment map may be null. Keys are the parameter number for commentsPAR, the
// 1-based line position for commentsTHE and commentsFUN, and the 1-based run position for
// commentsRUN. The call changes its surroundings: the maps are emptied, and beamline, institute
// and file format of the runs are stored back in upper case.
int PYflHandler::WriteYflFile(const char* filename, PYflCommentMap* commentsPAR, PYflCommentMap* commentsTHE,
                              PYflCommentMap* commentsFUN, PYflCommentMap* commentsRUN)
{
  // All sections share this stream, and std::fixed, std::left and the precision stay set from one
  // section to the next, whereas setw holds for a single insertion. Moving or removing a section
  // can therefore change how numbers further down are printed.
  std::ostringstream os;
  const char nl = '\n';

  // Reads the notation and precision of os at the moment of the call, so set the precision before
  // calling it.
  auto exact = [&](double v) { return Exact(os, v); };
  auto t0Bin = [&](double v) {
    // At least one decimal is kept: when LastSignificant gives 0, a bin of 162 is written as
    // "162.0", padded to 8 characters.
    const unsigned int dec = std::max(1u, LastSignificant(v, 6));
    os << std::setw(8) << std::left << std::fixed << std::setprecision(static_cast<int>(dec)) << v;
  };
  auto fixedValue = [&](double v) {
    os << std::fixed << std::setprecision(static_cast<int>(LastSignificant(v, 6))) << v;
  };
  // Prints the comments whose key matched nothing in the block, without their keys, so they are
  // kept rather than dropped. A null or empty map adds no blank line.
  auto remaining = [&](PYflCommentMap* map) {
    if (map == nullptr || map->empty())
      return;
    os << nl;
    for (const auto& c : *map)
      os << "# " << c.second << nl;
    map->clear();
  };
  auto lineBlock = [&](const PYflLines& lines, const char* key, PYflCommentMap* comments) {
    // Counts the lines written, not the vector index. For "THEORY", "asymmetry 1", "simplFast 2",
    // key 1 belongs to the asymmetry line, and it would do so as well if the stored block had no
    // keyword line.
    unsigned int pos = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      // The caller has already written the section keyword, so a stored one would appear twice. It
      // is looked for in the first line only.
      if (i == 0 && IsKeywordLine(lines[i], key))
        continue;
      ++pos;
      std::string text;
      if (TakeComment(comments, pos, text))
        os << nl << "# " << text << nl << nl;
      os << lines[i].fLine << nl;
    }
    remaining(comments);
  };

  // title
  os << fTitle << nl << kSeparator << nl;

  // FITPARAMETER
  os << "FITPARAMETER" << nl;
  os << "#      No Name        Value     Step        Pos_Error   Boundaries" << nl;
  for (const auto& p : fParam) {
    std::string text;
    // The sign test must come before the cast, because a negative number would turn into a large
    // unsigned key.
    if (p.fNo >= 0 && TakeComment(commentsPAR, static_cast<unsigned int>(p.fNo), text))
      os << nl << "# " << text << nl << nl;
    os << std::setw(9) << std::right << p.fNo << " ";
    os << std::setw(11) << std::left << p.fName << " ";
    os << std::setprecision(6);
    // The widths are minimums, not limits. At precision 6, 0.123456789 would shrink to 0.123457,
    // so the exact text is used and pushes the later columns to the right. The explicit blank
    // after each field keeps neighbours apart even then.
    os << std::setw(9) << std::left << exact(p.fValue) << " ";
    os << std::setw(11) << std::left << exact(p.fStep) << " ";
    // The positive error whenever there is one (MINOS also sets it on lines
    // that had only four values).
    if (p.fPosErrorPresent && p.fStep != 0.0)
      os << std::setw(11) << std::left << exact(p.fPosError) << " ";
    else
      os << std::setw(11) << std::left << "none" << " ";
    // Boundaries are positional, so a missing one is written as "none". Without that placeholder,
    // a lone upper boundary would stand in the lower boundary's place.
    if (p.fNoOfParams >= 6) {
      os << std::setw(7) << std::left << (p.fLowerBoundaryPresent ? exact(p.fLowerBoundary) : "none") << " ";
      os << std::setw(7) << std::left << (p.fUpperBoundaryPresent ? exact(p.fUpperBoundary) : "none") << " ";
    }
    os << nl;
  }
  remaining(commentsPAR);
  os << nl << kSeparator << nl;

  // THEORY
  os << "THEORY" << nl;
  lineBlock(fTheory, "THEORY", commentsTHE);
  os << nl << kSeparator << nl;

  // FUNCTIONS
  bool anyFunction = false;
  // A keyword line alone does not count as a function. In that case the header is written as "#
  // FUNCTIONS", which turns it into a comment; any other stored line keeps it active.
  for (size_t i = 0; i < fFunctions.size(); ++i)
    if (!(i == 0 && IsKeywordLine(fFunctions[i], "FUNCTIONS")))
      anyFunction = true;
  if (!anyFunction)
    os << "# ";
  os << "FUNCTIONS" << nl;
  // Runs even when there are no functions, so that comments passed for this block are still
  // printed and the map is emptied.
  lineBlock(fFunctions, "FUNCTIONS", commentsFUN);
  os << nl << kSeparator << nl;

  // GLOBAL
  if (fGlobal.IsPresent()) {
    os << "GLOBAL" << nl;
    const int fitType = fGlobal.GetFitType();
    if (fitType != -1) {
      // The fit type is written only when FitTypeComment knows it; for a null result the line is
      // left out altogether.
      if (const char* c = FitTypeComment(fitType))
        os << std::setw(16) << std::left << "fittype" << fitType << c << nl;
    }
    // The rotating frame settings are written only for this fit type; for others they are skipped
    // even if the block holds values.
    if (fitType == PXELO_FITTYPE_SINGLE_HISTO_RRF) {
      const std::string unit = fGlobal.GetRRFUnit();
      // The frequency is requested in the same unit that is printed after it, so number and unit
      // belong together.
      const double freq = fGlobal.GetRRFFreq(unit.c_str());
      if (freq > 0.0 && freq != PXELO_RRF_FREQ_UNDEF)
        os << std::setw(16) << std::left << "rrf_freq " << std::setw(8) << std::left << exact(freq) << " " << unit
           << nl;
      if (fGlobal.GetRRFPhase() != 0.0)
        os << std::setw(16) << "rrf_phase " << std::setw(8) << std::left << exact(fGlobal.GetRRFPhase()) << nl;
      if (fGlobal.GetRRFPacking() != -1)
        os << std::setw(16) << "rrf_packing " << std::setw(8) << std::left << fGlobal.GetRRFPacking() << nl;
    }
    bool dataGiven = false;
    // One entry other than -1 is enough for the line to be written; -1 marks an entry that is not
    // set.
    for (unsigned int i = 0; i < 4; ++i)
      dataGiven = dataGiven || fGlobal.GetDataRange(i) != -1;
    if (dataGiven) {
      // The GLOBAL block allows a data range from bin 0.
      os << std::setw(16) << std::left << "data";
      for (unsigned int i = 0; i < 4; ++i)
        if (fGlobal.GetDataRange(i) >= 0)
          os << std::setw(8) << std::left << fGlobal.GetDataRange(i);
      os << nl;
    }
    if (fGlobal.GetT0BinSize() > 0) {
      os << std::setw(16) << std::left << "t0";
      for (unsigned int i = 0; i < fGlobal.GetT0BinSize(); ++i)
        t0Bin(fGlobal.GetT0Bin(i));
      os << nl;
    }
    for (unsigned int k = 0; k < fGlobal.GetAddT0BinEntries(); ++k) {
      if (fGlobal.GetAddT0BinSize(k) <= 0)
        continue;
      os << std::setw(16) << std::left << "addt0";
      for (int i = 0; i < fGlobal.GetAddT0BinSize(k); ++i)
        t0Bin(fGlobal.GetAddT0Bin(k, static_cast<unsigned int>(i)));
      os << nl;
    }
    // A fit range has two notations. In bins, it is given as offsets from the first and last good
    // bin: offsets 5 and 10 give "fgb+5   lgb-10", and an offset of 0 leaves plain "fgb" or "lgb".
    // Otherwise the two limits are written as numbers, each with its own count of decimals.
    if ((fGlobal.IsFitRangeInBin() && fGlobal.GetFitRangeOffset(0) != -1) || fGlobal.GetFitRange(0) != PXELO_UNDEFINED) {
      os << std::setw(16) << std::left << "fit";
      if (fGlobal.IsFitRangeInBin()) {
        os << "fgb";
        if (fGlobal.GetFitRangeOffset(0) > 0)
          os << "+" << fGlobal.GetFitRangeOffset(0);
        os << "   lgb";
        if (fGlobal.GetFitRangeOffset(1) > 0)
          os << "-" << fGlobal.GetFitRangeOffset(1);
      } else {
        for (unsigned int i = 0; i < 2; ++i) {
          const double v = fGlobal.GetFitRange(i);
          if (v == -1.0)
            continue;
          os << std::setw(7) << std::left << std::fixed << std::setprecision(static_cast<int>(LastSignificant(v, 6)))
             << v;
          if (i == 0)
            os << " ";
        }
      }
      os << nl;
    }
    if (fGlobal.GetPacking() != -1)
      os << std::setw(16) << std::left << "packing" << fGlobal.GetPacking() << nl;
    os << nl << kSeparator << nl;
  }

  // RUN blocks
  for (size_t r = 0; r < fRuns.size(); ++r) {
    // The reference must not be const, as the upper-case names are stored back into the block
    // below.
    PYflRunBlock& run = fRuns[r];
    std::string text;
    if (TakeComment(commentsRUN, static_cast<unsigned int>(r + 1), text)) {
      if (r == 0)
        os << nl;
      os << "# " << text << nl << nl;
    }
    for (unsigned int i = 0; i < run.GetRunNameSize(); ++i) {
      // The first name of a block gives the RUN line and each further one an ADDRUN line; the
      // error text follows the same split.
      const char* tail = i == 0 ? "." : " (addrun).";
      auto part = [&](const std::string* value, const char* what, void (PYflRunBlock::*set)(const std::string&, int)) {
        if (value == nullptr) {
          std::cerr << std::endl << ">> PYflHandler::WriteYflFile: **ERROR** Couldn't obtain " << what << " data" << tail
                    << std::endl;
          return std::string("???");
        }
        const std::string upper = strutil::ToUpper(*value);
        (run.*set)(upper, static_cast<int>(i));
        return upper;
      };
      const std::string beamline = part(run.GetBeamline(i), "beamline", &PYflRunBlock::SetBeamline);
      const std::string institute = part(run.GetInstitute(i), "institute", &PYflRunBlock::SetInstitute);
      const std::string format = part(run.GetFileFormat(i), "file format", &PYflRunBlock::SetFileFormat);
      // The run name goes out in its stored case, unlike the three fields after it.
      os << (i == 0 ? "RUN " : "ADDRUN ") << *run.GetRunName(i) << " " << beamline << " " << institute << " "
         << format << "   (name beamline institute data-file-format)" << nl;
    }
    if (run.GetFitType() != -1) {
      if (const char* c = FitTypeComment(run.GetFitType()))
        os << std::setw(16) << std::left << "fittype" << run.GetFitType() << c << nl;
    }
    // One integer carries two kinds of reference. Values from PXELO_FUNC_OFFSET upwards mean a
    // function, so the offset plus 3 is written as "fun3"; smaller values are plain parameter
    // numbers, and -1 writes no line.
    auto ref = [&](const char* key, int no) {
      if (no == -1)
        return;
      os << std::setw(16) << std::left << key;
      if (no >= PXELO_FUNC_OFFSET)
        os << "fun" << no - PXELO_FUNC_OFFSET;
      else
        os << no;
      os << nl;
    };
    ref("alpha", run.GetAlphaParamNo());
    ref("beta", run.GetBetaParamNo());
    ref("norm", run.GetNormParamNo());
    if (run.GetBkgFitParamNo() != -1)
      os << std::setw(16) << std::left << "backgr.fit" << run.GetBkgFitParamNo() << nl;
    if (run.GetLifetimeParamNo() != -1)
      os << std::setw(16) << std::left << "lifetime" << run.GetLifetimeParamNo() << nl;
    if (run.IsLifetimeCorrected() && run.GetFitType() == PXELO_FITTYPE_SINGLE_HISTO)
      os << "lifetimecorrection" << nl;
    os << "map         ";
    const PIntVector* map = run.GetMap();
    for (int v : *map)
      os << std::setw(5) << std::right << v;
    // Pads the map to ten entries in the same five-character columns: a map of 1 and 2 is followed
    // by eight zeros. A map with more than ten entries is written in full.
    for (size_t i = map->size(); i < 10; ++i)
      os << "    0";
    os << nl;
    if (run.GetForwardHistoNoSize() > 0) {
      os << std::setw(16) << std::left << "forward";
      for (size_t i = 0; i < run.GetForwardHistoNoSize(); ++i)
        os << std::setw(8) << run.GetForwardHistoNo(static_cast<unsigned int>(i));
      os << nl;
    } else {
      // Only a warning: the block is written without a forward line and the method carries on.
      std::cerr << std::endl << ">> PYflHandler::WriteYflFile: **WARNING** No 'forward' data found!";
      std::cerr << std::endl << ">> Something is VERY fishy, please check your yfl-file carfully." << std::endl;
    }
    if (run.GetBackwardHistoNoSize() > 0) {
      os << std::setw(16) << std::left << "backward";
      for (size_t i = 0; i < run.GetBackwardHistoNoSize(); ++i)
        os << std::setw(8) << run.GetBackwardHistoNo(static_cast<unsigned int>(i));
      os << nl;
    }
    if (run.GetBkgFix(0) != PXELO_UNDEFINED || run.GetBkgFix(1) != PXELO_UNDEFINED) {
      // This resets the precision but not the notation. After an earlier t0 line has set
      // std::fixed, 1.5 is written as "1.500000"; in the default notation it would be "1.5".
      os << std::setw(15) << std::left << "backgr.fix" << std::setprecision(6);
      for (unsigned int i = 0; i < 2; ++i)
        if (run.GetBkgFix(i) != PXELO_UNDEFINED)
          os << std::setw(12) << std::left << exact(run.GetBkgFix(i));
      os << nl;
    }
    // Pass 0 writes the background range and pass 1 the data range, as both have the same layout
    // of up to four bins.
    for (int pass = 0; pass < 2; ++pass) {
      const bool bkg = pass == 0;
      bool given = false;
      for (unsigned int i = 0; i < 4; ++i)
        given = given || (bkg ? run.GetBkgRange(i) : run.GetDataRange(i)) != -1;
      if (!given)
        continue;
      os << std::setw(16) << std::left << (bkg ? "background" : "data");
      for (unsigned int i = 0; i < 4; ++i) {
        const int v = bkg ? run.GetBkgRange(i) : run.GetDataRange(i);
        if (v > 0)
          os << std::setw(8) << std::left << v;
      }
      os << nl;
    }
    if (run.GetT0BinSize() > 0) {
      os << std::setw(16) << std::left << "t0";
      for (unsigned int i = 0; i < run.GetT0BinSize(); ++i)
        t0Bin(run.GetT0Bin(i));
      os << nl;
    }
    if (run.GetAddT0BinEntries() > 0) {
      // The addt0 lines belong to the added runs, so there is at most one fewer than there are run
      // names: three names allow k = 0 and 1. Writing the test as k + 1 avoids the unsigned wrap
      // that size - 1 would have for an empty list.
      for (unsigned int k = 0; k + 1 < run.GetRunNameSize(); ++k) {
        if (run.GetAddT0BinSize(k) <= 0)
          continue;
        os << std::setw(16) << std::left << "addt0";
        for (int i = 0; i < run.GetAddT0BinSize(k); ++i)
          t0Bin(run.GetAddT0Bin(k, static_cast<unsigned int>(i)));
        os << nl;
      }
    }
    // An index of -1 means the columns are chosen by label. If the x label is empty or blank, no
    // xy-data line is written.
    if (run.GetXDataIndex() == -1) {
      const std::string& x = *run.GetXDataLabel();
      if (x.find_first_not_of(' ') != std::string::npos)
        os << std::setw(16) << std::left << "xy-data" << std::fixed << std::setw(8) << std::left << x << " "
           << std::setw(8) << std::left << *run.GetYDataLabel() << nl;
    } else {
      os << std::setw(16) << std::left << "xy-data" << std::fixed << std::setprecision(2) << std::setw(8) << std::left
         << run.GetXDataIndex() << std::setw(8) << std::left << run.GetYDataIndex() << nl;
    }
    if ((run.IsFitRangeInBin() && run.GetFitRangeOffset(0) != -1) || run.GetFitRange(0) != PXELO_UNDEFINED) {
      os << std::setw(16) << std::left << "fit";
      if (run.IsFitRangeInBin()) {
        os << "fgb";
        if (run.GetFitRangeOffset(0) > 0)
          os << "+" << run.GetFitRangeOffset(0);
        os << "   lgb";
        if (run.GetFitRangeOffset(1) > 0)
          os << "-" << run.GetFitRangeOffset(1);
      } else {
        for (unsigned int i = 0; i < 2; ++i) {
          const double v = run.GetFitRange(i);
          if (v == -1.0)
            continue;
          os << std::setw(7) << std::left << std::fixed << std::setprecision(static_cast<int>(LastSignificant(v, 6)))
             << v;
          if (i == 0)
            os << " ";
        }
      }
      os << nl;
    }
    if (run.GetPacking() != -1)
      os << std::setw(16) << std::left << "packing" << run.GetPacking() << nl;
    os << nl;
  }
  // Handles comments whose key matches no run. Unlike the other leftovers, the blank line comes
  // after them, because each run block already ends with one.
  if (commentsRUN != nullptr && !commentsRUN->empty()) {
    for (const auto& c : *commentsRUN)
      os << "# " << c.second << nl;
    commentsRUN->clear();
    os << nl;
  }
  os << kSeparator << nl;

  // COMMANDS
  os << "COMMANDS" << nl;
  for (const auto& c : fCommands) {
    const std::string s = strutil::Strip(c.fLine, strutil::StripMode::kLeading, ' ');
    // Leading spaces are ignored for this test only. Lines that pass are written as stored,
    // including their indentation.
    if (strutil::BeginsWith(s, "SET BATCH") || strutil::BeginsWith(s, "END RETURN"))
      continue;
    os << c.fLine << nl;
  }
  os << nl << kSeparator << nl;

  // FOURIER
  if (fFourier.fFourierBlockPresent) {
    const PYflFourierStructure& fo = fFourier;
    os << "FOURIER" << nl;
    // Index 0 is a filler so that the stored tag, which starts at 1, can index the table directly.
    // The same holds for the apodization and plot tables, and a tag outside the table writes no
    // line.
    static const char* const units[] = {"", "Gauss", "Tesla", "MHz ", "Mc/s"};
    if (fo.fUnits >= 1 && fo.fUnits <= 4)
      os << "units            " << units[fo.fUnits] << "   # units either 'Gauss', 'Tesla', 'MHz', or 'Mc/s'" << nl;
    if (fo.fFourierPower != -1)
      os << "fourier_power    " << fo.fFourierPower << nl;
    // Kept, so the setting survives the write.
    if (fo.fDCCorrected)
      os << "dc-corrected     true" << nl;
    static const char* const apod[] = {"", "NONE  ", "WEAK  ", "MEDIUM", "STRONG"};
    if (fo.fApodization >= 1 && fo.fApodization <= 4)
      os << "apodization      " << apod[fo.fApodization] << "  # NONE, WEAK, MEDIUM, STRONG" << nl;
    static const char* const plot[] = {"", "REAL ", "IMAG ", "REAL_AND_IMAG", "POWER", "PHASE", "PHASE_OPT_REAL"};
    if (fo.fPlotTag >= 1 && fo.fPlotTag <= 6)
      os << "plot             " << plot[fo.fPlotTag] << "   # REAL, IMAG, REAL_AND_IMAG, POWER, PHASE, PHASE_OPT_REAL"
         << nl;
    // Phases given as parameters take precedence; the numeric list, separated by commas, is used
    // only when there are none.
    if (!fo.fPhaseParamNo.empty()) {
      os << "phase            " << BeautifyFourierPhaseParameterString() << nl;
    } else if (!fo.fPhase.empty()) {
      os << "phase            ";
      for (size_t i = 0; i < fo.fPhase.size(); ++i) {
        if (i > 0)
          os << ", ";
        os << exact(fo.fPhase[i]);
      }
      os << nl;
    }
    if (fo.fRangeForPhaseCorrection[0] != -1.0 || fo.fRangeForPhaseCorrection[1] != -1.0) {
      const std::string a = exact(fo.fRangeForPhaseCorrection[0]);
      const std::string b = exact(fo.fRangeForPhaseCorrection[1]);
      os << "range_for_phase_correction  " << a << "    " << b << nl;
    }
    if (fo.fPlotRange[0] != -1.0 || fo.fPlotRange[1] != -1.0) {
      // Both ends share the larger count of decimals. If they need 2 and 0, a range from 0.25 to
      // 12 is written as "0.25    12.00".
      const unsigned int dec = std::max(LastSignificant(fo.fPlotRange[0], 6), LastSignificant(fo.fPlotRange[1], 6));
      os << "range            " << std::fixed << std::setprecision(static_cast<int>(dec)) << fo.fPlotRange[0] << "    "
         << fo.fPlotRange[1] << nl;
    }
    os << nl << kSeparator << nl;
  }

  // PLOT blocks
  for (const auto& plot : fPlots) {
    os << "PLOT " << plot.fPlotType;
    if (const char* c = PlotTypeComment(plot.fPlotType))
      os << c;
    os << nl;
    os << "runs     " << std::setprecision(0);
    for (int r : plot.fRuns)
      os << std::setw(4) << r;
    os << nl;
    // Both y limits are needed; a single one is ignored.
    const bool yGiven = !plot.fYmin.empty() && !plot.fYmax.empty();
    bool rangeText = false;
    // One start and one end give a "range" line, two or more of each give "sub_ranges", paired up
    // to the shorter list. With any other combination neither keyword is written, and the y limits
    // are left out too.
    if (plot.fTmin.size() == 1 && plot.fTmax.size() == 1) {
      // Each value with the decimals it needs, so no digit is lost.
      os << "range    ";
      fixedValue(plot.fTmin[0]);
      os << "   ";
      fixedValue(plot.fTmax[0]);
      rangeText = true;
    } else if (plot.fTmin.size() >= 2 && plot.fTmax.size() >= 2) {
      os << "sub_ranges ";
      for (size_t i = 0; i < plot.fTmin.size() && i < plot.fTmax.size(); ++i) {
        os << "   ";
        fixedValue(plot.fTmin[i]);
        os << "   ";
        fixedValue(plot.fTmax[i]);
      }
      rangeText = true;
    }
    // A y range only after a time range: alone it would not read back.
    if (rangeText && yGiven) {
      os << "   ";
      fixedValue(plot.fYmin[0]);
      os << "   ";
      fixedValue(plot.fYmax[0]);
    }
    os << nl;
    // The y limits are added here as well, so a plot with both a time range and this flag carries
    // them on both lines.
    if (plot.fUseFitRanges) {
      if (!yGiven) {
        os << "use_fit_ranges" << nl;
      } else {
        os << "use_fit_ranges ";
        fixedValue(plot.fYmin[0]);
        os << "  ";
        fixedValue(plot.fYmax[0]);
        os << nl;
      }
    }
    if (plot.fViewPacking != -1)
      os << "view_packing " << plot.fViewPacking << nl;
    if (plot.fLogX)
      os << "logx" << nl;
    if (plot.fLogY)
      os << "logy" << nl;
    if (plot.fLifeTimeCorrection)
      os << "lifetimecorrection" << nl;
    if (plot.fRRFPacking != 0)
      os << "rrf_packing " << plot.fRRFPacking << nl;
    if (plot.fRRFFreq != 0.0) {
      static const char* const unit[] = {"kHz", "MHz", "Mc/s", "G", "T"};
      // The unit is an index from 0 to 4 into the table above; outside that range the text after
      // the number is empty.
      os << "rrf_freq " << exact(plot.fRRFFreq) << " "
         << (plot.fRRFUnit >= 0 && plot.fRRFUnit <= 4 ? unit[plot.fRRFUnit] : "") << nl;
    }
    // A parameter reference wins over a fixed phase: number 3 gives "par3". A fixed phase of 0
    // writes no line.
    if (plot.fRRFPhaseParamNo > 0)
      os << "rrf_phase  par" << plot.fRRFPhaseParamNo << nl;
    else if (plot.fRRFPhase != 0.0)
      os << "rrf_phase  " << exact(plot.fRRFPhase) << nl;
    os << nl;
  }
  if (!fPlots.empty())
    os << kSeparator << nl;

  // STATISTIC
  os << "STATISTIC --- " << pxelo::CurrentDateTime() << nl;
  if (fStatistic.fValid) {
    const bool chisq = fStatistic.fChisq;
    const long double min = fStatistic.fMin;
    os << (chisq ? "  chisq = " : "  maxLH = ") << Format("%.17Lg", min) << ", NDF = "
       << Format("%llu", static_cast<unsigned long long>(fStatistic.fNdf)) << (chisq ? ", chisq/NDF = " : ", maxLH/NDF = ");
    // Guards the division: with no degrees of freedom the ratio is written as "n/a". Otherwise a
    // minimum of 150 with NDF 100 gives 1.5.
    if (fStatistic.fNdf == 0)
      os << "n/a";
    else
      os << Format("%.17Lg", min / static_cast<long double>(fStatistic.fNdf));
    os << nl;
  } else {
    os << "*** FIT DID NOT CONVERGE ***" << nl;
  }

  // The maps come back empty whether or not the write below succeeds, so a caller that wants to
  // retry with comments needs its own copy.
  for (PYflCommentMap* m : {commentsPAR, commentsTHE, commentsFUN, commentsRUN})
    if (m != nullptr)
      m->clear();

  // The null test comes first, so WriteFileAtomic is not called without a name. By this point the
  // run blocks and comment maps have already been changed, and an error return does not undo that.
  if (filename == nullptr || !pxelo::WriteFileAtomic(filename, os.str()))
    return PYFL_FILE_WRITE_ERROR;
  return PYFL_SUCCESS;
}
