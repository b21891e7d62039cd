// Writes a complete fit description from the blocks the handler holds, in
// a fixed layout (the batch tool's global fit description).
#include "PYflHandler.h"

#include <algorithm>
#include <functional>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "PYflWriteUtil.h"
#include "StrUtil.h"

namespace
{

// The rule line that closes the blocks. It is written after the title too, and once after the last
// PLOT block rather than after each of them.
const char* const kSeparator = "###############################################################";

// Writes "# comment" for the entry keyed key, framed by blank lines, and
// removes it from the map.
void CommentBefore(std::ostream& out, PYflCommentMap* comments, unsigned int key)
{
  // A null map means the caller has no comments for this block. The block is then written as if
  // the map were empty.
  if (comments == nullptr)
    return;
  auto it = comments->find(key);
  if (it == comments->end())
    return;
  // The entry is written with a blank line on both sides and then erased. The erasing matters:
  // RemainingComments writes whatever is still in the map at the end of the block, so an entry
  // left here would appear twice.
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
  // The map belongs to the caller and is left empty, so a second write with the same map brings no
  // comments.
  comments->clear();
}

using Decimals = std::function<unsigned int(double)>;

// Begins the line with the padded keyword and leaves the rest to WriteFitRangeValues. Callers test
// HasFitRange first, so that a block with no range gets no "fit" line.
template <typename Block> void FitRangeLine(std::ostream& out, const Block& blk, const Decimals& decimals)
{
  out << std::setw(16) << std::left << "fit";
  yflwrite::WriteFitRangeValues(out, blk, decimals, false);
}

// A range counts as present in two forms: given in bins, where an offset of -1 means unset, or
// given as values, where PXELO_UNDEFINED means unset. Only the first entry of the pair is tested
// in both cases.
template <typename Block> bool HasFitRange(const Block& blk)
{
  return (blk.IsFitRangeInBin() && blk.GetFitRangeOffset(0) != -1) || blk.GetFitRange(0) != PXELO_UNDEFINED;
}

// The title and the FITPARAMETER block.
void WriteParamBlock(std::ostream& out, const std::string& title, const PYflParamList& params, PYflCommentMap* comments)
{
  // The title has to be the first line of the text. The rule line follows it directly, before the
  // first block keyword.
  out << title << std::endl << kSeparator << std::endl;
  out << "FITPARAMETER" << std::endl;
  out << "#      No Name        Value     Step        Pos_Error   Boundaries" << std::endl;
  for (const auto& p : params) {
    // Comments of this block are keyed by the parameter number, not by the position in the list.
    CommentBefore(out, comments, static_cast<unsigned int>(p.fNo));
    out << std::setw(9) << std::right << p.fNo << " ";
    out << std::setw(11) << std::left << p.fName << " ";
    // std::setw holds for one output only, so it is repeated for each column, while alignment,
    // notation and precision stay on the stream. The number column sets std::right, so std::left
    // has to be set again for the columns after it.
    out << std::defaultfloat << std::setprecision(6);
    out << std::setw(9) << std::left << p.fValue << " ";
    out << std::setw(11) << std::left << p.fStep << " ";
    // The MINOS positive error is kept also for a line that had 4 values.
    out << std::setw(11) << std::left;
    // A step of 0 gives "none" even when a positive error is stored. The column is filled in both
    // cases, because the boundaries that follow are found by their position on the line.
    if (p.fPosErrorPresent && p.fStep != 0.0)
      out << p.fPosError;
    else
      out << "none";
    out << " ";
    yflwrite::WriteParamBoundaries(out, p);
    out << std::endl;
  }
  RemainingComments(out, comments);
  out << std::endl << kSeparator << std::endl;
}

// THEORY or FUNCTIONS: the stored lines after the keyword line.
void WriteLinesBlock(std::ostream& out, const char* keyword, const PYflLines& lines, PYflCommentMap* comments)
{
  out << keyword << std::endl;
  // Entry 0 is skipped because the keyword has just been written, possibly in another form than
  // the stored one. The index also serves as the comment key, so the first line after the keyword
  // has key 1. An empty list or one with a single entry gives the keyword and the rule line alone.
  for (size_t i = 1; i < lines.size(); ++i) {
    CommentBefore(out, comments, static_cast<unsigned int>(i));
    out << lines[i].fLine << std::endl;
  }
  RemainingComments(out, comments);
  out << std::endl << kSeparator << std::endl;
}

// The t0 and addt0 lines of a GLOBAL or RUN block (addt0 lines up to
// addRuns of them).
template <typename Block>
void WriteT0Lines(std::ostream& out, const Block& blk, unsigned int addRuns, const Decimals& decimals)
{
  if (blk.GetT0BinSize() > 0) {
    PDoubleVector v;
    for (unsigned int k = 0; k < blk.GetT0BinSize(); ++k)
      v.push_back(blk.GetT0Bin(k));
    yflwrite::WriteT0Line(out, "t0", v, decimals);
  }
  // An added run without bins gets no line. With addRuns = 2 and bins for the second added run
  // alone, a single addt0 line is written, and nothing on it tells which run it belongs to.
  for (unsigned int a = 0; a < addRuns; ++a) {
    PDoubleVector v;
    for (int k = 0; k < blk.GetAddT0BinSize(a); ++k)
      v.push_back(blk.GetAddT0Bin(a, static_cast<unsigned int>(k)));
    // GetAddT0BinSize gives a signed count, so zero or a negative count leaves the vector empty
    // and the line is left out.
    if (!v.empty())
      yflwrite::WriteT0Line(out, "addt0", v, decimals);
  }
}

void WriteGlobalBlock(std::ostream& out, const PYflGlobalBlock& global, const Decimals& decimals)
{
  using yflwrite::FitTypeComment;
  out << "GLOBAL" << std::endl;
  const int type = global.GetFitType();
  // FitTypeComment gives null for a type it does not know, and streaming a null character pointer
  // is undefined. The test therefore has to come before the output, and an unknown type writes no
  // line.
  if (type != -1 && FitTypeComment(type))
    out << std::setw(16) << std::left << "fittype" << type << FitTypeComment(type) << std::endl;
  // The rrf lines belong to the single histogram RRF fit alone. For other fit types the values
  // held in the block are not written.
  if (type == PXELO_FITTYPE_SINGLE_HISTO_RRF) {
    const std::string unit = global.GetRRFUnit();
    // The frequency is asked for in the block's own unit, so the number and the unit text on the
    // line belong together.
    const double freq = global.GetRRFFreq(unit.c_str());
    if (freq > 0.0 && freq != PXELO_RRF_FREQ_UNDEF)
      out << std::setw(16) << std::left << "rrf_freq " << std::setw(8) << std::left << freq << " " << unit << std::endl;
    if (global.GetRRFPhase() != 0.0) {
      // Exact is handed the stream itself, so the text is made in a statement of its own before
      // anything of this line is sent to the stream.
      const std::string phase = yflwrite::Exact(out, global.GetRRFPhase());
      out << std::setw(16) << "rrf_phase " << std::setw(8) << std::left << phase << std::endl;
    }
    if (global.GetRRFPacking() != -1)
      out << std::setw(16) << "rrf_packing " << std::setw(8) << std::left << global.GetRRFPacking() << std::endl;
  }
  bool anyData = false;
  // Four bins are possible and -1 marks one that is not set. One set bin is enough for the line.
  // For 0, 250, -1, -1 the line holds 0 and 250.
  for (unsigned int k = 0; k < 4; ++k)
    anyData = anyData || global.GetDataRange(k) != -1;
  if (anyData) {
    // GLOBAL data bins may be 0 (the reader accepts them).
    out << std::setw(16) << std::left << "data";
    for (unsigned int k = 0; k < 4; ++k)
      if (global.GetDataRange(k) >= 0)
        yflwrite::Column(out, global.GetDataRange(k), 8);
    out << std::endl;
  }
  WriteT0Lines(out, global, global.GetAddT0BinEntries(), decimals);
  if (HasFitRange(global))
    FitRangeLine(out, global, decimals);
  if (global.GetPacking() != -1)
    out << std::setw(16) << std::left << "packing" << global.GetPacking() << std::endl;
  out << std::endl << kSeparator << std::endl;
}

// The run-name lines of a RUN block and its parameter numbers.
void WriteRunHead(std::ostream& out, PYflRunBlock& run)
{
  using yflwrite::FitTypeComment;
  // Name 0 is the run itself and the later ones are added runs. RunNameText also stores the
  // upper-case beamline, institute and file format back in the block, which is why the block is
  // not const here.
  for (unsigned int k = 0; k < run.GetRunNameSize(); ++k) {
    const bool addrun = k > 0;
    out << (addrun ? "ADDRUN " : "RUN ") << yflwrite::RunNameText(run, k, addrun, "PYflHandler::WriteYflFile")
        << "   (name beamline institute data-file-format)" << std::endl;
  }
  if (run.GetFitType() != -1 && FitTypeComment(run.GetFitType()))
    out << std::setw(16) << std::left << "fittype" << run.GetFitType() << FitTypeComment(run.GetFitType()) << std::endl;
  // -1 marks a parameter that is not set, and its line is left out. The test is needed here
  // because WriteParamOrFunLine would print the -1. Background and lifetime below take plain
  // parameter numbers, without the "fun" form.
  auto paramOrFun = [&](const char* key, int no) {
    if (no != -1)
      yflwrite::WriteParamOrFunLine(out, key, no);
  };
  paramOrFun("alpha", run.GetAlphaParamNo());
  paramOrFun("beta", run.GetBetaParamNo());
  paramOrFun("norm", run.GetNormParamNo());
  if (run.GetBkgFitParamNo() != -1)
    out << std::setw(16) << std::left << "backgr.fit" << run.GetBkgFitParamNo() << std::endl;
  if (run.GetLifetimeParamNo() != -1)
    out << std::setw(16) << std::left << "lifetime" << run.GetLifetimeParamNo() << std::endl;
  // The flag is written for the plain single histogram fit alone, even if it is set in a block
  // with another fit type.
  if (run.IsLifetimeCorrected() && run.GetFitType() == PXELO_FITTYPE_SINGLE_HISTO)
    out << "lifetimecorrection" << std::endl;
  yflwrite::WriteMapLine(out, *run.GetMap());
}

// The grouping, background and data lines of a RUN block.
void WriteRunHistos(std::ostream& out, const PYflRunBlock& run)
{
  if (run.GetForwardHistoNoSize() > 0) {
    out << std::setw(16) << std::left << "forward";
    for (unsigned int k = 0; k < run.GetForwardHistoNoSize(); ++k)
      yflwrite::Column(out, run.GetForwardHistoNo(k), 8);
    out << std::endl;
  } else {
    std::cerr << std::endl << ">> PYflHandler::WriteYflFile: **WARNING** No 'forward' data found!";
    std::cerr << std::endl << ">> Something is VERY fishy, please check your yfl-file carfully." << std::endl;
  }
  if (run.GetBackwardHistoNoSize() > 0) {
    out << std::setw(16) << std::left << "backward";
    for (unsigned int k = 0; k < run.GetBackwardHistoNoSize(); ++k)
      yflwrite::Column(out, run.GetBackwardHistoNo(k), 8);
    out << std::endl;
  }
  // One defined value of the two is enough for the line. The loop then leaves out the undefined
  // one, so the line can hold one or two values.
  if (run.GetBkgFix(0) != PXELO_UNDEFINED || run.GetBkgFix(1) != PXELO_UNDEFINED) {
    out << std::setw(15) << std::left << "backgr.fix";
    for (unsigned int k = 0; k < 2; ++k)
      if (run.GetBkgFix(k) != PXELO_UNDEFINED) {
        // Precision stays on the stream from whatever was written before, for example the decimals
        // of a t0 line in the previous RUN block, so it is set here again.
        out << std::setprecision(6);
        yflwrite::Column(out, yflwrite::Exact(out, run.GetBkgFix(k)), 12);
      }
    out << std::endl;
  }
  // The background and data lines have the same form, so one loop writes both, background first. A
  // range whose four bins are all -1 gives no line.
  for (int which = 0; which < 2; ++which) {
    auto get = [&](unsigned int k) { return which == 0 ? run.GetBkgRange(k) : run.GetDataRange(k); };
    bool any = false;
    for (unsigned int k = 0; k < 4; ++k)
      any = any || get(k) != -1;
    if (!any)
      continue;
    out << std::setw(16) << std::left << (which == 0 ? "background" : "data");
    for (unsigned int k = 0; k < 4; ++k)
      if (get(k) > 0)
        yflwrite::Column(out, get(k), 8);
    out << std::endl;
  }
}

void WriteRunBlocks(std::ostream& out, PYflRunList& runs, PYflCommentMap* comments, const Decimals& decimals)
{
  for (size_t r = 0; r < runs.size(); ++r) {
    PYflRunBlock& run = runs[r];
    // The key is the run's position counted from 1. CommentBefore is not used because it begins
    // with a blank line, and each run already ends with one. Only the first run, which follows a
    // rule line, needs the extra blank line.
    if (comments && comments->count(static_cast<unsigned int>(r + 1))) {
      if (r == 0)
        out << std::endl;
      // The count test above ensures that the key exists, so operator[] finds the comment and does
      // not insert an empty one.
      out << "# " << (*comments)[static_cast<unsigned int>(r + 1)] << std::endl << std::endl;
      comments->erase(static_cast<unsigned int>(r + 1));
    }
    WriteRunHead(out, run);
    WriteRunHistos(out, run);
    // one addt0 line per added run
    const unsigned int addRuns =
        (run.GetAddT0BinEntries() > 0 && run.GetRunNameSize() > 0) ? run.GetRunNameSize() - 1 : 0;
    // The number of addt0 lines follows the run names: three names are one run and two added runs,
    // so up to two lines. The test for at least one name keeps the subtraction from wrapping
    // around to a huge unsigned count.
    WriteT0Lines(out, run, addRuns, decimals);
    yflwrite::WriteXYDataLine(out, run);
    if (HasFitRange(run))
      FitRangeLine(out, run, decimals);
    if (run.GetPacking() != -1)
      out << std::setw(16) << std::left << "packing" << run.GetPacking() << std::endl;
    out << std::endl;
  }
  // RemainingComments would put a blank line first, but the last run has just written one. Here
  // the blank line goes after the comments instead.
  if (comments && !comments->empty()) {
    for (const auto& c : *comments)
      out << "# " << c.second << std::endl;
    out << std::endl;
    comments->clear();
  }
  out << kSeparator << std::endl;
}

void WriteCommandsBlock(std::ostream& out, const PYflLines& commands)
{
  out << "COMMANDS" << std::endl;
  // The lines that begin with "SET BATCH" or "END RETURN" are left out of the text but stay in the
  // handler's list. The comparison is case-sensitive and made on the stored line as it is, without
  // removing leading blanks.
  for (const auto& c : commands)
    if (!strutil::BeginsWith(c.fLine, "SET BATCH") && !strutil::BeginsWith(c.fLine, "END RETURN"))
      out << c.fLine << std::endl;
  out << std::endl << kSeparator << std::endl;
}

void WriteFourierBlock(std::ostream& out, const PYflFourierStructure& f, const std::string& phaseParamText,
                       const Decimals& decimals)
{
  out << "FOURIER" << std::endl;
  // A value outside the known range stands for a setting that was not given, and its line is left
  // out. The same holds for the apodization and the plot tag below.
  if (f.fUnits >= 1 && f.fUnits <= 4)
    yflwrite::WriteFourierUnits(out, f.fUnits);
  if (f.fFourierPower != -1)
    out << "fourier_power    " << f.fFourierPower << std::endl;
  // The DC correction is kept (it would be lost otherwise).
  if (f.fDCCorrected)
    out << "dc-corrected     true" << std::endl;
  if (f.fApodization >= 1 && f.fApodization <= 4)
    yflwrite::WriteFourierApodization(out, f.fApodization);
  if (f.fPlotTag >= 1 && f.fPlotTag <= 6)
    yflwrite::WriteFourierPlotTag(out, f.fPlotTag);
  yflwrite::WriteFourierPhase(out, f, phaseParamText);
  // -1.0 marks an end that is not set. One set end is enough for the line, and both ends are then
  // written, since a single number would not make a range.
  if (f.fRangeForPhaseCorrection[0] != -1.0 || f.fRangeForPhaseCorrection[1] != -1.0)
    yflwrite::WriteFourierPhaseCorrectionRange(out, f);
  // Both ends are printed with the larger number of decimals. If one end needs 1 and the other 3,
  // both get 3, so neither loses digits.
  if (f.fPlotRange[0] != -1.0 || f.fPlotRange[1] != -1.0)
    yflwrite::WriteFourierPlotRange(out, f, std::max(decimals(f.fPlotRange[0]), decimals(f.fPlotRange[1])));
  out << std::endl << kSeparator << std::endl;
}

// The range lines of a PLOT block: ranges in fixed notation with the
// decimals they need, so they keep their digits.
void WritePlotRanges(std::ostream& out, const PYflPlotStructure& plot, const Decimals& decimals)
{
  auto value = [&](double v) { out << std::fixed << std::setprecision(static_cast<int>(decimals(v))) << v; };
  const bool yRange = !plot.fYmin.empty() && !plot.fYmax.empty();
  // One time range gives a "range" line, two or more give "sub_ranges" with start and end in turn.
  // Starts 0 and 5 with ends 1 and 10 become 0 1 5 10. If one list has a single entry and the
  // other has more, neither form is written.
  if (plot.fTmin.size() == 1 && plot.fTmax.size() == 1) {
    yflwrite::WritePlotRange(out, plot, decimals);
  } else if (plot.fTmin.size() >= 2 && plot.fTmax.size() >= 2) {
    out << "sub_ranges ";
    for (size_t k = 0; k < plot.fTmin.size() && k < plot.fTmax.size(); ++k) {
      out << "   ";
      value(plot.fTmin[k]);
      out << "   ";
      value(plot.fTmax[k]);
    }
    // The y range is shared by the sub-ranges, so a single pair closes the line, taken from the
    // first entries.
    if (yRange) {
      out << "   ";
      value(plot.fYmin[0]);
      out << "   ";
      value(plot.fYmax[0]);
    }
  }
  // Ends the line begun above, since WritePlotRange writes no line end. Without a time range it
  // gives an empty line.
  out << std::endl;
  // This line comes in addition to the range line. It carries the y limits if there are some, and
  // is the bare keyword otherwise.
  if (plot.fUseFitRanges) {
    if (yRange) {
      out << "use_fit_ranges ";
      value(plot.fYmin[0]);
      out << "  ";
      value(plot.fYmax[0]);
      out << std::endl;
    } else {
      out << "use_fit_ranges" << std::endl;
    }
  }
}

void WritePlotBlock(std::ostream& out, const PYflPlotStructure& plot, const Decimals& decimals)
{
  if (yflwrite::PlotTypeComment(plot.fPlotType))
    out << "PLOT " << plot.fPlotType << yflwrite::PlotTypeComment(plot.fPlotType) << std::endl;
  yflwrite::WritePlotRuns(out, plot);
  WritePlotRanges(out, plot, decimals);
  if (plot.fViewPacking != -1)
    out << "view_packing " << plot.fViewPacking << std::endl;
  if (plot.fLogX)
    out << "logx" << std::endl;
  if (plot.fLogY)
    out << "logy" << std::endl;
  if (plot.fLifeTimeCorrection)
    out << "lifetimecorrection" << std::endl;
  // Here 0 means that no packing is set, unlike the GLOBAL block and the view packing, where -1
  // does.
  if (plot.fRRFPacking != 0)
    out << "rrf_packing " << plot.fRRFPacking << std::endl;
  if (plot.fRRFFreq != 0.0) {
    // The array order must match the numbering of fRRFUnit, 0 for kHz up to 4 for T. A number
    // outside it is written as MHz, and the test also keeps the index within the array.
    const char* units[] = {"kHz", "MHz", "Mc/s", "G", "T"};
    // The ranges written before leave the stream in fixed notation with their own decimals. Both
    // are reset so that the frequency gets up to 10 significant digits.
    out << "rrf_freq " << std::defaultfloat << std::setprecision(10) << plot.fRRFFreq << " "
        << (plot.fRRFUnit >= 0 && plot.fRRFUnit <= 4 ? units[plot.fRRFUnit] : "MHz") << std::endl;
  }
  // A phase tied to a parameter takes precedence over a fixed one, so a fixed phase held at the
  // same time is not written.
  if (plot.fRRFPhaseParamNo > 0)
    out << "rrf_phase  par" << plot.fRRFPhaseParamNo << std::endl;
  else if (plot.fRRFPhase != 0.0)
    out << "rrf_phase  " << std::defaultfloat << std::setprecision(10) << plot.fRRFPhase << std::endl;
  out << std::endl;
}

void WriteStatisticBlock(std::ostream& out, const PYflStatisticStructure& stat)
{
  out << "STATISTIC --- " << yflwrite::Now() << std::endl;
  // Without a converged fit there are no numbers to give, so the block ends with this line.
  if (!stat.fValid) {
    out << "*** FIT DID NOT CONVERGE ***" << std::endl;
    return;
  }
  const char* kind = stat.fChisq ? "chisq" : "maxLH";
  // 17 significant digits are enough to read a double back unchanged. The text is formatted apart
  // from the stream, so the stream's current notation does not matter.
  out << "  " << kind << " = " << strutil::FormatC("%.17Lg", static_cast<long double>(stat.fMin))
      << ", NDF = " << static_cast<unsigned long long>(stat.fNdf) << ", " << kind << "/NDF = ";
  if (stat.fNdf == 0) {
    out << "n/a";
  } else {
    out << strutil::FormatC("%.17Lg", static_cast<long double>(stat.fMin) / static_cast<long double>(stat.fNdf));
  }
  out << std::endl;
}

} // namespace

// Puts the whole text together in memory, block by block, and hands it to ReplaceFile at the end.
// The comment maps are used up on the way: a comment goes before the entry it is keyed to, and the
// rest go to the end of their block. The run blocks are changed too, as their beamline, institute
// and file format become upper case.
int PYflHandler::WriteYflFile(const char* filename, PYflCommentMap* commentsPAR, PYflCommentMap* commentsTHE,
                              PYflCommentMap* commentsFUN, PYflCommentMap* commentsRUN)
{
  if (filename == nullptr)
    return PYFL_FILE_WRITE_ERROR;

  // LastSignificant belongs to the handler, so it is passed to the free functions above as a
  // callable. It captures this and must not outlive the call, which it does not, as it is handed
  // on by reference.
  const Decimals decimals = [this](double v) { return LastSignificant(v); };
  std::ostringstream fout;
  fout << std::right << std::defaultfloat << std::setprecision(6);
  WriteParamBlock(fout, fTitle, fParam, commentsPAR);
  WriteLinesBlock(fout, "THEORY", fTheory, commentsTHE);
  // With fewer than two entries there is no function line after the keyword. The keyword is then
  // written as a comment, which keeps the place in the layout without opening a block.
  WriteLinesBlock(fout, fFunctions.size() < 2 ? "# FUNCTIONS" : "FUNCTIONS", fFunctions, commentsFUN);
  if (fGlobal.IsPresent())
    WriteGlobalBlock(fout, fGlobal, decimals);
  WriteRunBlocks(fout, fRuns, commentsRUN, decimals);
  WriteCommandsBlock(fout, fCommands);
  if (fFourier.fFourierBlockPresent)
    WriteFourierBlock(fout, fFourier,
                      fFourier.fPhaseParamNo.empty() ? std::string() : BeautifyFourierPhaseParameterString(), decimals);
  for (const auto& plot : fPlots)
    WritePlotBlock(fout, plot, decimals);
  if (!fPlots.empty())
    fout << kSeparator << std::endl;
  WriteStatisticBlock(fout, fStatistic);

  // Written to a temporary file and renamed: a failure leaves the old file.
  if (!yflwrite::ReplaceFile(filename, fout.str()))
    return PYFL_FILE_WRITE_ERROR;
  return PYFL_SUCCESS;
}
