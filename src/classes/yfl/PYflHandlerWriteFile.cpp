// Writes a complete fit description from the blocks the handler holds, in
// a fixed layout (the batch tool's global fit description).
#include "PYflHandler.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "PYflWriteUtil.h"
#include "StrUtil.h"

namespace
{

const char* const kSeparator = "###############################################################";

// Writes "# comment" for the entry keyed key, framed by blank lines, and
// removes it from the map.
void CommentBefore(std::ostream& out, PYflCommentMap* comments, unsigned int key)
{
  if (comments == nullptr)
    return;
  auto it = comments->find(key);
  if (it == comments->end())
    return;
  out << std::endl << "# " << it->second << std::endl << std::endl;
  comments->erase(it);
}

// The comments no entry took, in key order, after a blank line.
void RemainingComments(std::ostream& out, PYflCommentMap* comments)
{
  if (comments == nullptr || comments->empty())
    return;
  out << std::endl;
  for (const auto& c : *comments)
    out << "# " << c.second << std::endl;
  comments->clear();
}

} // namespace

int PYflHandler::WriteYflFile(const char* filename, PYflCommentMap* commentsPAR, PYflCommentMap* commentsTHE,
                              PYflCommentMap* commentsFUN, PYflCommentMap* commentsRUN)
{
  using yflwrite::FitTypeComment;
  using yflwrite::PlotTypeComment;
  if (filename == nullptr)
    return PYFL_FILE_WRITE_ERROR;

  std::ostringstream fout;
  fout << std::right << std::defaultfloat << std::setprecision(6);

  auto fitRange = [&](const auto& blk) {
    fout << std::setw(16) << std::left << "fit";
    yflwrite::WriteFitRangeValues(
        fout, blk, [this](double v) { return LastSignificant(v); }, false);
  };
  auto hasFitRange = [](const auto& blk) {
    return (blk.IsFitRangeInBin() && blk.GetFitRangeOffset(0) != -1) || blk.GetFitRange(0) != PXELO_UNDEFINED;
  };
  auto t0Line = [&](const char* key, const PDoubleVector& bins) {
    yflwrite::WriteT0Line(fout, key, bins, [this](double v) { return LastSignificant(v); });
  };

  // Title and FITPARAMETER.
  fout << fTitle << std::endl << kSeparator << std::endl;
  fout << "FITPARAMETER" << std::endl;
  fout << "#      No Name        Value     Step        Pos_Error   Boundaries" << std::endl;
  for (const auto& p : fParam) {
    CommentBefore(fout, commentsPAR, static_cast<unsigned int>(p.fNo));
    fout << std::setw(9) << std::right << p.fNo << " ";
    fout << std::setw(11) << std::left << p.fName << " ";
    fout << std::defaultfloat << std::setprecision(6);
    fout << std::setw(9) << std::left << p.fValue << " ";
    fout << std::setw(11) << std::left << p.fStep << " ";
    // The MINOS positive error is kept also for a line that had 4 values.
    fout << std::setw(11) << std::left;
    if (p.fPosErrorPresent && p.fStep != 0.0)
      fout << p.fPosError;
    else
      fout << "none";
    fout << " ";
    yflwrite::WriteParamBoundaries(fout, p);
    fout << std::endl;
  }
  RemainingComments(fout, commentsPAR);
  fout << std::endl << kSeparator << std::endl;

  // THEORY and FUNCTIONS (the first stored line is the keyword line).
  fout << "THEORY" << std::endl;
  for (size_t i = 1; i < fTheory.size(); ++i) {
    CommentBefore(fout, commentsTHE, static_cast<unsigned int>(i));
    fout << fTheory[i].fLine << std::endl;
  }
  RemainingComments(fout, commentsTHE);
  fout << std::endl << kSeparator << std::endl;

  fout << (fFunctions.size() < 2 ? "# FUNCTIONS" : "FUNCTIONS") << std::endl;
  for (size_t i = 1; i < fFunctions.size(); ++i) {
    CommentBefore(fout, commentsFUN, static_cast<unsigned int>(i));
    fout << fFunctions[i].fLine << std::endl;
  }
  RemainingComments(fout, commentsFUN);
  fout << std::endl << kSeparator << std::endl;

  // GLOBAL.
  if (fGlobal.IsPresent()) {
    fout << "GLOBAL" << std::endl;
    const int type = fGlobal.GetFitType();
    if (type != -1 && FitTypeComment(type))
      fout << std::setw(16) << std::left << "fittype" << type << FitTypeComment(type) << std::endl;
    if (type == PXELO_FITTYPE_SINGLE_HISTO_RRF) {
      const std::string unit = fGlobal.GetRRFUnit();
      const double freq = fGlobal.GetRRFFreq(unit.c_str());
      if (freq > 0.0 && freq != PXELO_RRF_FREQ_UNDEF)
        fout << std::setw(16) << std::left << "rrf_freq " << std::setw(8) << std::left << freq << " " << unit
             << std::endl;
      if (fGlobal.GetRRFPhase() != 0.0) {
        const std::string phase = yflwrite::Exact(fout, fGlobal.GetRRFPhase());
        fout << std::setw(16) << "rrf_phase " << std::setw(8) << std::left << phase << std::endl;
      }
      if (fGlobal.GetRRFPacking() != -1)
        fout << std::setw(16) << "rrf_packing " << std::setw(8) << std::left << fGlobal.GetRRFPacking() << std::endl;
    }
    bool anyData = false;
    for (unsigned int k = 0; k < 4; ++k)
      anyData = anyData || fGlobal.GetDataRange(k) != -1;
    if (anyData) {
      // GLOBAL data bins may be 0 (the reader accepts them).
      fout << std::setw(16) << std::left << "data";
      for (unsigned int k = 0; k < 4; ++k)
        if (fGlobal.GetDataRange(k) >= 0)
          fout << std::setw(8) << std::left << fGlobal.GetDataRange(k);
      fout << std::endl;
    }
    if (fGlobal.GetT0BinSize() > 0) {
      PDoubleVector v;
      for (unsigned int k = 0; k < fGlobal.GetT0BinSize(); ++k)
        v.push_back(fGlobal.GetT0Bin(k));
      t0Line("t0", v);
    }
    for (unsigned int a = 0; a < fGlobal.GetAddT0BinEntries(); ++a) {
      PDoubleVector v;
      for (int k = 0; k < fGlobal.GetAddT0BinSize(a); ++k)
        v.push_back(fGlobal.GetAddT0Bin(a, static_cast<unsigned int>(k)));
      if (!v.empty())
        t0Line("addt0", v);
    }
    if (hasFitRange(fGlobal))
      fitRange(fGlobal);
    if (fGlobal.GetPacking() != -1)
      fout << std::setw(16) << std::left << "packing" << fGlobal.GetPacking() << std::endl;
    fout << std::endl << kSeparator << std::endl;
  }

  // RUN blocks.
  for (size_t r = 0; r < fRuns.size(); ++r) {
    PYflRunBlock& run = fRuns[r];
    if (commentsRUN && commentsRUN->count(static_cast<unsigned int>(r + 1))) {
      if (r == 0)
        fout << std::endl;
      fout << "# " << (*commentsRUN)[static_cast<unsigned int>(r + 1)] << std::endl << std::endl;
      commentsRUN->erase(static_cast<unsigned int>(r + 1));
    }
    for (unsigned int k = 0; k < run.GetRunNameSize(); ++k) {
      const bool addrun = k > 0;
      fout << (addrun ? "ADDRUN " : "RUN ") << *run.GetRunName(k) << " ";
      struct {
        const std::string* value;
        const char* what;
        void (PYflRunBlock::*set)(const std::string&, int);
      } parts[] = {{run.GetBeamline(k), "beamline", &PYflRunBlock::SetBeamline},
                   {run.GetInstitute(k), "institute", &PYflRunBlock::SetInstitute},
                   {run.GetFileFormat(k), "file format", &PYflRunBlock::SetFileFormat}};
      for (int p = 0; p < 3; ++p) {
        if (parts[p].value == nullptr) {
          std::cerr << std::endl
                    << ">> PYflHandler::WriteYflFile: **ERROR** Couldn't obtain " << parts[p].what << " data"
                    << (addrun ? " (addrun)." : ".") << std::endl;
          fout << "??";
        } else {
          const std::string upper = strutil::ToUpper(*parts[p].value);
          (run.*parts[p].set)(upper, static_cast<int>(k));
          fout << upper;
        }
        if (p < 2)
          fout << " ";
      }
      fout << "   (name beamline institute data-file-format)" << std::endl;
    }
    if (run.GetFitType() != -1 && FitTypeComment(run.GetFitType()))
      fout << std::setw(16) << std::left << "fittype" << run.GetFitType() << FitTypeComment(run.GetFitType())
           << std::endl;
    auto paramOrFun = [&](const char* key, int no) {
      if (no == -1)
        return;
      fout << std::setw(16) << std::left << key;
      if (no >= PXELO_FUNC_OFFSET)
        fout << "fun" << no - PXELO_FUNC_OFFSET;
      else
        fout << no;
      fout << std::endl;
    };
    paramOrFun("alpha", run.GetAlphaParamNo());
    paramOrFun("beta", run.GetBetaParamNo());
    paramOrFun("norm", run.GetNormParamNo());
    if (run.GetBkgFitParamNo() != -1)
      fout << std::setw(16) << std::left << "backgr.fit" << run.GetBkgFitParamNo() << std::endl;
    if (run.GetLifetimeParamNo() != -1)
      fout << std::setw(16) << std::left << "lifetime" << run.GetLifetimeParamNo() << std::endl;
    if (run.IsLifetimeCorrected() && run.GetFitType() == PXELO_FITTYPE_SINGLE_HISTO)
      fout << "lifetimecorrection" << std::endl;
    fout << "map         ";
    for (int m : *run.GetMap())
      fout << std::setw(5) << std::right << m;
    for (size_t k = run.GetMap()->size(); k < 10; ++k)
      fout << "    0";
    fout << std::endl;
    if (run.GetForwardHistoNoSize() > 0) {
      fout << std::setw(16) << std::left << "forward";
      for (unsigned int k = 0; k < run.GetForwardHistoNoSize(); ++k)
        fout << std::setw(8) << run.GetForwardHistoNo(k);
      fout << std::endl;
    } else {
      std::cerr << std::endl << ">> PYflHandler::WriteYflFile: **WARNING** No 'forward' data found!";
      std::cerr << std::endl << ">> Something is VERY fishy, please check your yfl-file carfully." << std::endl;
    }
    if (run.GetBackwardHistoNoSize() > 0) {
      fout << std::setw(16) << std::left << "backward";
      for (unsigned int k = 0; k < run.GetBackwardHistoNoSize(); ++k)
        fout << std::setw(8) << run.GetBackwardHistoNo(k);
      fout << std::endl;
    }
    if (run.GetBkgFix(0) != PXELO_UNDEFINED || run.GetBkgFix(1) != PXELO_UNDEFINED) {
      fout << std::setw(15) << std::left << "backgr.fix";
      for (unsigned int k = 0; k < 2; ++k)
        if (run.GetBkgFix(k) != PXELO_UNDEFINED)
          fout << std::setprecision(6) << std::setw(12) << std::left << yflwrite::Exact(fout, run.GetBkgFix(k));
      fout << std::endl;
    }
    for (int which = 0; which < 2; ++which) {
      auto get = [&](unsigned int k) { return which == 0 ? run.GetBkgRange(k) : run.GetDataRange(k); };
      bool any = false;
      for (unsigned int k = 0; k < 4; ++k)
        any = any || get(k) != -1;
      if (!any)
        continue;
      fout << std::setw(16) << std::left << (which == 0 ? "background" : "data");
      for (unsigned int k = 0; k < 4; ++k)
        if (get(k) > 0)
          fout << std::setw(8) << std::left << get(k);
      fout << std::endl;
    }
    if (run.GetT0BinSize() > 0) {
      PDoubleVector v;
      for (unsigned int k = 0; k < run.GetT0BinSize(); ++k)
        v.push_back(run.GetT0Bin(k));
      t0Line("t0", v);
    }
    if (run.GetAddT0BinEntries() > 0) {
      for (unsigned int a = 0; a + 1 < run.GetRunNameSize(); ++a) {
        PDoubleVector v;
        for (int k = 0; k < run.GetAddT0BinSize(a); ++k)
          v.push_back(run.GetAddT0Bin(a, static_cast<unsigned int>(k)));
        if (!v.empty())
          t0Line("addt0", v);
      }
    }
    if (run.GetXDataIndex() == -1) {
      if (run.GetXDataLabel()->find_first_not_of(' ') != std::string::npos)
        fout << std::setw(16) << std::left << "xy-data" << std::fixed << std::setw(8) << std::left
             << *run.GetXDataLabel() << " " << std::setw(8) << *run.GetYDataLabel() << std::endl;
    } else {
      fout << std::setw(16) << std::left << "xy-data" << std::setprecision(2) << std::fixed << std::setw(8) << std::left
           << run.GetXDataIndex() << std::setw(8) << run.GetYDataIndex() << std::endl;
    }
    if (hasFitRange(run))
      fitRange(run);
    if (run.GetPacking() != -1)
      fout << std::setw(16) << std::left << "packing" << run.GetPacking() << std::endl;
    fout << std::endl;
  }
  if (commentsRUN && !commentsRUN->empty()) {
    for (const auto& c : *commentsRUN)
      fout << "# " << c.second << std::endl;
    fout << std::endl;
    commentsRUN->clear();
  }
  fout << kSeparator << std::endl;

  // COMMANDS.
  fout << "COMMANDS" << std::endl;
  for (const auto& c : fCommands)
    if (!strutil::BeginsWith(c.fLine, "SET BATCH") && !strutil::BeginsWith(c.fLine, "END RETURN"))
      fout << c.fLine << std::endl;
  fout << std::endl << kSeparator << std::endl;

  // FOURIER.
  if (fFourier.fFourierBlockPresent) {
    const PYflFourierStructure& f = fFourier;
    fout << "FOURIER" << std::endl;
    if (f.fUnits >= 1 && f.fUnits <= 4)
      yflwrite::WriteFourierUnits(fout, f.fUnits);
    if (f.fFourierPower != -1)
      fout << "fourier_power    " << f.fFourierPower << std::endl;
    // The DC correction is kept (it would be lost otherwise).
    if (f.fDCCorrected)
      fout << "dc-corrected     true" << std::endl;
    if (f.fApodization >= 1 && f.fApodization <= 4)
      yflwrite::WriteFourierApodization(fout, f.fApodization);
    if (f.fPlotTag >= 1 && f.fPlotTag <= 6)
      yflwrite::WriteFourierPlotTag(fout, f.fPlotTag);
    yflwrite::WriteFourierPhase(fout, f,
                                f.fPhaseParamNo.empty() ? std::string() : BeautifyFourierPhaseParameterString());
    if (f.fRangeForPhaseCorrection[0] != -1.0 || f.fRangeForPhaseCorrection[1] != -1.0)
      yflwrite::WriteFourierPhaseCorrectionRange(fout, f);
    if (f.fPlotRange[0] != -1.0 || f.fPlotRange[1] != -1.0)
      yflwrite::WriteFourierPlotRange(fout, f,
                                      std::max(LastSignificant(f.fPlotRange[0]), LastSignificant(f.fPlotRange[1])));
    fout << std::endl << kSeparator << std::endl;
  }

  // PLOT blocks.
  auto value = [&](double v) { fout << std::fixed << std::setprecision(static_cast<int>(LastSignificant(v))) << v; };
  for (const auto& plot : fPlots) {
    if (PlotTypeComment(plot.fPlotType))
      fout << "PLOT " << plot.fPlotType << PlotTypeComment(plot.fPlotType) << std::endl;
    yflwrite::WritePlotRuns(fout, plot);
    // Ranges in fixed notation with the decimals they need: they keep their
    // digits.
    const bool yRange = !plot.fYmin.empty() && !plot.fYmax.empty();
    if (plot.fTmin.size() == 1 && plot.fTmax.size() == 1) {
      yflwrite::WritePlotRange(fout, plot, [this](double v) { return LastSignificant(v); });
    } else if (plot.fTmin.size() >= 2 && plot.fTmax.size() >= 2) {
      fout << "sub_ranges ";
      for (size_t k = 0; k < plot.fTmin.size() && k < plot.fTmax.size(); ++k) {
        fout << "   ";
        value(plot.fTmin[k]);
        fout << "   ";
        value(plot.fTmax[k]);
      }
      if (yRange) {
        fout << "   ";
        value(plot.fYmin[0]);
        fout << "   ";
        value(plot.fYmax[0]);
      }
    }
    fout << std::endl;
    if (plot.fUseFitRanges) {
      if (yRange) {
        fout << "use_fit_ranges ";
        value(plot.fYmin[0]);
        fout << "  ";
        value(plot.fYmax[0]);
        fout << std::endl;
      } else {
        fout << "use_fit_ranges" << std::endl;
      }
    }
    if (plot.fViewPacking != -1)
      fout << "view_packing " << plot.fViewPacking << std::endl;
    if (plot.fLogX)
      fout << "logx" << std::endl;
    if (plot.fLogY)
      fout << "logy" << std::endl;
    if (plot.fLifeTimeCorrection)
      fout << "lifetimecorrection" << std::endl;
    if (plot.fRRFPacking != 0)
      fout << "rrf_packing " << plot.fRRFPacking << std::endl;
    if (plot.fRRFFreq != 0.0) {
      const char* units[] = {"kHz", "MHz", "Mc/s", "G", "T"};
      fout << "rrf_freq " << std::defaultfloat << std::setprecision(10) << plot.fRRFFreq << " "
           << (plot.fRRFUnit >= 0 && plot.fRRFUnit <= 4 ? units[plot.fRRFUnit] : "MHz") << std::endl;
    }
    if (plot.fRRFPhaseParamNo > 0)
      fout << "rrf_phase  par" << plot.fRRFPhaseParamNo << std::endl;
    else if (plot.fRRFPhase != 0.0)
      fout << "rrf_phase  " << std::defaultfloat << std::setprecision(10) << plot.fRRFPhase << std::endl;
    fout << std::endl;
  }
  if (!fPlots.empty())
    fout << kSeparator << std::endl;

  // STATISTIC.
  fout << "STATISTIC --- " << yflwrite::Now() << std::endl;
  if (fStatistic.fValid) {
    const char* kind = fStatistic.fChisq ? "chisq" : "maxLH";
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%.17Lg", static_cast<long double>(fStatistic.fMin));
    fout << "  " << kind << " = " << buf << ", NDF = " << static_cast<unsigned long long>(fStatistic.fNdf) << ", "
         << kind << "/NDF = ";
    if (fStatistic.fNdf == 0) {
      fout << "n/a";
    } else {
      std::snprintf(buf, sizeof(buf), "%.17Lg",
                    static_cast<long double>(fStatistic.fMin) / static_cast<long double>(fStatistic.fNdf));
      fout << buf;
    }
    fout << std::endl;
  } else {
    fout << "*** FIT DID NOT CONVERGE ***" << std::endl;
  }

  // Written to a temporary file and renamed: a failure leaves the old file.
  if (!yflwrite::ReplaceFile(filename, fout.str()))
    return PYFL_FILE_WRITE_ERROR;
  return PYFL_SUCCESS;
}
