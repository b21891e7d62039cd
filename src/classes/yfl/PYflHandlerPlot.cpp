// PLOT and STATISTIC block parsers.
#include "PYflHandler.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "PStringNumberList.h"
#include "PYflReadUtil.h"
#include "StrUtil.h"

namespace
{

// Everything from the first '#' on is dropped, and a '#' cannot be quoted. A line without one
// comes back unchanged, and a line that begins with one comes back empty.
std::string CutComment(const std::string& s)
{
  const size_t pos = s.find('#');
  return pos == std::string::npos ? s : s.substr(0, pos);
}

// 6 and 7 are refused although they lie below 8, so a plain upper bound would not do. ReadPlotLine
// asks this when it meets the runs line, not when it reads the type.
bool IsPlotType(int v)
{
  return (v >= 0 && v <= 5) || v == 8;
}

// Only reports; the caller still has to return false. The help text repeats the forms that
// ReadPlotLine accepts, so a change of syntax has to be made in both places.
void PlotBlockError(const PYflLineStructure& line)
{
  std::cerr << std::endl;
  std::cerr << ">> PYflHandler::HandlePlotEntry: **ERROR** in line " << line.fLineNo << ": " << line.fLine << std::endl;
  std::cerr << ">> A PLOT block needs to have the following structure:" << std::endl;
  std::cerr << std::endl;
  std::cerr << ">> PLOT <plot_type>" << std::endl;
  std::cerr << ">> runs <run_list>" << std::endl;
  std::cerr << ">> [range tmin tmax [ymin ymax]]" << std::endl;
  std::cerr << ">> [sub_ranges tmin1 tmax1 tmin2 tmax2 ... tminN tmaxN [ymin ymax]" << std::endl;
  std::cerr << ">> [logx | logy]" << std::endl;
  std::cerr << ">> [use_fit_ranges [ymin ymax]]" << std::endl;
  std::cerr << ">> [view_packing n]" << std::endl;
  std::cerr << std::endl;
  std::cerr << ">> where <plot_type> is: 0=single histo," << std::endl;
  std::cerr << ">>                       1=RRF single histo," << std::endl;
  std::cerr << ">>                       2=forward-backward asym," << std::endl;
  std::cerr << ">>                       3=forward-backward RRF asym," << std::endl;
  std::cerr << ">>                       4=mu minus single histo," << std::endl;
  std::cerr << ">>                       5=forward-backward beta-NMR asym," << std::endl;
  std::cerr << ">>                       8=non xeLO." << std::endl;
  std::cerr << ">> <run_list> is the list of runs, e.g. runs 1 3" << std::endl;
  std::cerr << ">> range is optional" << std::endl;
  std::cerr << ">> sub_ranges (if present) will plot the N given runs each on its own sub-range" << std::endl;
  std::cerr << ">> logx, logy (if present) will present the x-, y-axis in log-scale" << std::endl;
  std::cerr << ">> use_fit_ranges (if present) will plot each run on its fit-range" << std::endl;
  std::cerr << ">> view_packing n (if present) will bin all data by n (> 0) rather than the binning of the fit"
            << std::endl;
}

// HandlePlotEntry prints this ahead of the syntax help, and only while no earlier block has been
// stored.
void NoValidPlotBlock()
{
  std::cerr << std::endl
            << ">> PYflHandler::HandlePlotEntry: **ERROR** no valid PLOT block at all present. Fix this first!"
            << std::endl;
}

// Appends the numbers tok[from..to) to list; false when one is no number.
bool AppendNumbers(const PStringVector& tok, size_t from, size_t to, PDoubleVector& list)
{
  // Numbers read before a bad word stay in list, so list is complete only when the result is true.
  for (size_t i = from; i < to; ++i) {
    if (!yflread::IsNumber(tok[i]))
      return false;
    list.push_back(strutil::Atof(tok[i]));
  }
  return true;
}

// Lets the range parsers test every word before they store the first one. The result is also true
// when there are no words from that position on, so the callers check the word count as well.
bool AllNumbers(const PStringVector& tok, size_t from)
{
  for (size_t i = from; i < tok.size(); ++i)
    if (!yflread::IsNumber(tok[i]))
      return false;
  return true;
}

// The PLOT blocks: each begins at a line that holds "PLOT" (the first
// line begins one in any case).
std::vector<PYflLines> SplitPlotBlocks(const PYflLines& lines)
{
  // A block always holds at least the line that opened it, which HandlePlotEntry relies on when it
  // reports the last line of a block. Without lines there are no blocks.
  std::vector<PYflLines> blocks;
  for (const auto& line : lines) {
    // The test for empty has to come along with the keyword, since back() below needs a block. The
    // lines "PLOT 0", "runs 1", "PLOT 2", "runs 2" give two blocks of two lines each.
    if (blocks.empty() || strutil::Contains(line.fLine, "PLOT"))
      blocks.emplace_back();
    blocks.back().push_back(line);
  }
  return blocks;
}

// Both range parsers call this before they read anything, so a second range or sub_ranges line in
// a block replaces the first one instead of adding to it.
void ClearPlotRanges(PYflPlotStructure& plot)
{
  plot.fTmin.clear();
  plot.fTmax.clear();
  plot.fYmin.clear();
  plot.fYmax.clear();
}

// "range tmin tmax [ymin ymax]"
bool ReadPlotRange(const PStringVector& tok, PYflPlotStructure& plot)
{
  ClearPlotRanges(plot);
  const size_t n = tok.size();
  // The keyword counts as a word: "range 0 10" has 3 and "range 0 10 -0.2 0.2" has 5. With 4 words
  // one y limit would lack its partner, so that is refused.
  if (n != 3 && n != 5)
    return false;
  if (!AllNumbers(tok, 1))
    return false;
  plot.fTmin.push_back(strutil::Atof(tok[1]));
  plot.fTmax.push_back(strutil::Atof(tok[2]));
  // Without a y pair fYmin and fYmax stay empty; that is how a plot shows that no y range was
  // given on this line.
  if (n == 5) {
    plot.fYmin.push_back(strutil::Atof(tok[3]));
    plot.fYmax.push_back(strutil::Atof(tok[4]));
  }
  return true;
}

// "sub_ranges tmin1 tmax1 ... tminN tmaxN [ymin ymax]" for the N runs read
bool ReadPlotSubRanges(const PStringVector& tok, size_t noOfRuns, PYflPlotStructure& plot)
{
  ClearPlotRanges(plot);
  const size_t n = tok.size();
  // The count is that of the runs read so far, so the runs line has to stand above the sub_ranges
  // line. For 2 runs the line needs 5 words, or 7 with a y pair.
  const size_t r = noOfRuns;
  if ((n != 2 * r + 1 && n != 2 * r + 3) || !AllNumbers(tok, 1))
    return false;
  // Word 0 is the keyword, so run i owns the words 2i-1 and 2i: run 1 takes words 1 and 2, run 2
  // takes words 3 and 4.
  for (size_t i = 1; i <= r; ++i) {
    plot.fTmin.push_back(strutil::Atof(tok[2 * i - 1]));
    plot.fTmax.push_back(strutil::Atof(tok[2 * i]));
  }
  // The y pair is the last two words and is stored once, not per run. For 2 runs these are words 5
  // and 6 of 7.
  if (n == 2 * r + 3) {
    plot.fYmin.push_back(strutil::Atof(tok[n - 2]));
    plot.fYmax.push_back(strutil::Atof(tok[n - 1]));
  }
  return true;
}

// "use_fit_ranges [ymin ymax]"; other forms are ignored with a warning.
bool ReadUseFitRanges(const PStringVector& tok, const PYflLineStructure& line, PYflPlotStructure& plot)
{
  const size_t n = tok.size();
  if (n == 1) {
    plot.fUseFitRanges = true;
  } else if (n == 3) {
    // The pair is read into a local list first, so that a bad second word leaves the plot
    // untouched.
    PDoubleVector y;
    if (!AppendNumbers(tok, 1, 3, y))
      return false;
    plot.fUseFitRanges = true;
    plot.fYmin.push_back(y[0]);
    plot.fYmax.push_back(y[1]);
  } else {
    // A wrong word count leaves fUseFitRanges as it was and the function still returns true, so
    // the block goes on. In range and sub_ranges lines the same mistake fails the block.
    std::cerr << std::endl
              << ">> PYflHandler::HandlePlotEntry: **WARNING** use_fit_ranges with undefined additional "
                 "parameters in line "
              << line.fLineNo << std::endl;
    std::cerr << ">>     Will ignore this PLOT block command line, sorry." << std::endl;
    std::cerr << ">>     Proper syntax: use_fit_ranges [ymin ymax]" << std::endl;
    std::cerr << ">>     Found: '" << line.fLine << "'" << std::endl;
  }
  return true;
}

// "rrf_freq value unit"
bool ReadRRFFreq(const PStringVector& tok, PYflPlotStructure& plot)
{
  if (tok.size() != 3 || !yflread::IsNumber(tok[1]))
    return false;
  plot.fRRFFreq = strutil::Atof(tok[1]);
  // The position in this array is what gets stored in fRRFUnit: "kHz" is 0, "MHz" is 1, "T" is 4.
  // Reordering the units would change the meaning of the stored number.
  const char* units[] = {"kHz", "MHz", "Mc/s", "G", "T"};
  int tag = -1;
  // The loop ends at the first unit found in the word. Case is ignored, so "mhz" gives 1.
  for (int i = 0; i < 5 && tag < 0; ++i)
    if (strutil::ContainsNoCase(tok[2], units[i]))
      tag = i;
  if (tag < 0)
    return false;
  plot.fRRFUnit = tag;
  return true;
}

// Lower bounds first.
void OrderPlotRanges(PYflPlotStructure& plot)
{
  // Pairs in the wrong order are swapped, not refused: "range 10 0" becomes 0 to 10. This covers
  // sub_ranges too, where each run has its own pair.
  for (size_t i = 0; i < plot.fTmin.size() && i < plot.fTmax.size(); ++i)
    if (plot.fTmin[i] > plot.fTmax[i])
      std::swap(plot.fTmin[i], plot.fTmax[i]);
  for (size_t i = 0; i < plot.fYmin.size() && i < plot.fYmax.size(); ++i)
    if (plot.fYmin[i] > plot.fYmax[i])
      std::swap(plot.fYmin[i], plot.fYmax[i]);
}

// An RRF frequency without its packing is dropped.
void CheckRRFPacking(PYflPlotStructure& plot)
{
  // This can only be tested once the whole block is read, because the frequency and packing lines
  // may come in either order.
  if (plot.fRRFFreq != 0.0 && plot.fRRFPacking == 0) {
    std::cerr << std::endl
              << ">> PYflHandler::HandlePlotEntry(): **ERROR** found RRF frequency but no required RRF packing.";
    std::cerr << std::endl << ">> Will ignore the RRF option." << std::endl;
    // Clearing the frequency is enough to switch the option off; the plot itself is kept and the
    // block does not fail.
    plot.fRRFFreq = 0.0;
  }
}

// The plot's runs: those of the list that are RUN blocks (1..noOfRuns).
// The numbers left out are reported once per kind, with their count, so
// that a list of a million runs gives two lines, not a million.
void TakePlotRuns(const std::vector<unsigned int>& runs, unsigned int noOfRuns, PYflPlotStructure& plot)
{
  // With 3 runs present and the list 1 3 7 0 9, the plot gets 1 and 3, beyond ends at 2 with
  // firstBeyond 7, and zeros ends at 1.
  size_t beyond = 0, zeros = 0;
  unsigned int firstBeyond = 0;
  for (unsigned int v : runs) {
    if (v > noOfRuns) {
      // The old count is compared, so this holds only for the first number that is too large.
      if (beyond++ == 0)
        firstBeyond = v;
    } else if (v == 0) {
      ++zeros;
    } else {
      // The order of the list and any repeated numbers are kept.
      plot.fRuns.push_back(static_cast<int>(v));
    }
  }
  const char* const me = ">> PYflHandler::HandlePlotEntry(): **WARNING** ";
  if (beyond == 1) {
    std::cerr << std::endl << me << "found plot run number " << firstBeyond << ".";
    std::cerr << std::endl << ">> There are only " << noOfRuns << " runs present, will ignore this run." << std::endl;
  } else if (beyond > 1) {
    std::cerr << std::endl
              << me << "found " << beyond << " plot run numbers beyond the runs present, the first " << firstBeyond
              << ".";
    std::cerr << std::endl
              << ">> There are only " << noOfRuns << " runs present, will ignore these " << beyond << " runs."
              << std::endl;
  }
  if (zeros == 1) {
    std::cerr << std::endl << me << "found plot run number 0.";
    std::cerr << std::endl << ">> Pot number needs to be > 0. Will ignore this entry." << std::endl;
  } else if (zeros > 1) {
    std::cerr << std::endl << me << "found plot run number 0 " << zeros << " times.";
    std::cerr << std::endl << ">> Pot number needs to be > 0. Will ignore these " << zeros << " entries." << std::endl;
  }
}

} // namespace

// Splits the lines into blocks and reads each into a plot of its own, which is stored only when
// all its lines were understood and at least one run is left. Run numbers are checked against
// GetNoOfRuns() and "parN" phases against fParam, so both must be filled before this is called.
// Plots stored before a failing block stay in fPlots.
bool PYflHandler::HandlePlotEntry(PYflLines& lines)
{
  if (lines.empty()) {
    std::cerr << std::endl
              << ">> PYflHandler::HandlePlotEntry(): **WARNING**: There is no PLOT block! Do you really want this?"
              << std::endl;
    // A missing PLOT block is worth a warning but is no error.
    return true;
  }

  const std::vector<PYflLines> blocks = SplitPlotBlocks(lines);
  const unsigned int noOfRuns = GetNoOfRuns();
  bool stored = false;
  for (const auto& block : blocks) {
    // The plot and its run list start fresh for each block, so no setting carries over from the
    // block before.
    PYflPlotStructure plot;
    std::vector<unsigned int> runs;
    bool error = false, severe = false;
    const PYflLineStructure* last = nullptr;
    for (const auto& line : block) {
      last = &line;
      if (!ReadPlotLine(line, plot, runs, severe)) {
        error = true;
        break;
      }
    }
    // ReadPlotLine has already printed its own message in this case, so the syntax help is left
    // out.
    if (severe)
      return false;

    // A block whose lines all read well still fails when they gave no run number.
    if (error || runs.empty()) {
      if (!stored)
        NoValidPlotBlock();
      // After an error this is the line where reading stopped, otherwise the last line of the
      // block. It is never null, since no block is empty.
      PlotBlockError(*last);
      return false;
    }

    OrderPlotRanges(plot);
    CheckRRFPacking(plot);
    TakePlotRuns(runs, noOfRuns, plot);
    if (plot.fRuns.empty()) {
      std::cerr << std::endl
                << ">> PYflHandler::HandlePlotEntry: **ERROR** no valid PLOT block entries, will ignore the entire "
                   "PLOT block."
                << std::endl;
      // With an earlier plot stored, a block without usable runs is skipped and the next one is
      // read. As the first block it ends the parsing at once, and the blocks behind it are not
      // looked at.
      if (!stored) {
        NoValidPlotBlock();
        PlotBlockError(*last);
        return false;
      }
      continue;
    }

    fPlots.push_back(plot);
    stored = true;
  }

  return true;
}

// Reads one line into plot, or into runs for a run list. False means the block cannot be used;
// severe is set in addition when the message has been printed here and the caller should add none.
bool PYflHandler::ReadPlotLine(const PYflLineStructure& line, PYflPlotStructure& plot, std::vector<unsigned int>& runs,
                               bool& severe)
{
  const std::string cut = CutComment(line.fLine);
  const PStringVector tok = strutil::Tokenize(cut, " \t");
  const size_t n = tok.size();
  // Keywords are looked for anywhere in the line and not just at its start, so the order of the
  // tests below decides when a line holds more than one.
  auto holds = [&cut](const char* word) { return strutil::ContainsNoCase(cut, word); };

  if (strutil::Contains(cut, "PLOT")) {
    // Only digits are required here. Whether the type exists is decided at the runs line.
    if (n < 2 || !strutil::IsDigit(tok[1]))
      return false;
    plot.fPlotType = strutil::Atoi(tok[1]);
  } else if (holds("lifetimecorrection")) {
    plot.fLifeTimeCorrection = true;
  } else if (holds("runs")) {
    // The type is tested first but answered last, so that an unreadable list is reported as such
    // even when the type is wrong too.
    const bool typeKnown = IsPlotType(plot.fPlotType);
    PStringNumberList list(cut);
    std::string errMsg;
    if (!list.Parse(errMsg, true)) {
      std::cerr << std::endl
                << ">> PYflHandler::HandlePlotEntry: **SEVERE ERROR** Couldn't tokenize PLOT in line " << line.fLineNo
                << std::endl;
      std::cerr << ">>   Error Message: " << errMsg << std::endl << std::endl;
      severe = true;
      return false;
    }
    // Numbers are added to those already read, so several runs lines in one block make up one
    // list.
    for (unsigned int v : list.GetList())
      runs.push_back(v);
    return typeKnown;
  } else if (holds("range ")) {
    // The blank at the end of this keyword keeps "sub_ranges" and "use_fit_ranges" lines out of
    // this branch.
    return ReadPlotRange(tok, plot);
  } else if (holds("sub_ranges")) {
    return ReadPlotSubRanges(tok, runs.size(), plot);
  } else if (holds("use_fit_ranges")) {
    return ReadUseFitRanges(tok, line, plot);
  } else if (holds("logx")) {
    // One line sets one axis; log scale on both takes two lines.
    plot.fLogX = true;
  } else if (holds("logy")) {
    plot.fLogY = true;
  } else if (holds("view_packing")) {
    // The digit test comes before the conversion, and a packing of 0 is refused: at least one bin
    // has to go into each packed bin.
    if (n != 2 || !strutil::IsDigit(tok[1]) || strutil::Atoi(tok[1]) < 1)
      return false;
    plot.fViewPacking = strutil::Atoi(tok[1]);
  } else if (holds("rrf_freq")) {
    return ReadRRFFreq(tok, plot);
  } else if (holds("rrf_phase")) {
    return ReadRRFPhase(tok, line, plot);
  } else if (holds("rrf_packing")) {
    // Unlike view_packing, 0 passes here. CheckRRFPacking then treats it like a missing packing
    // and drops the frequency.
    if (n != 2 || !strutil::IsDigit(tok[1]))
      return false;
    plot.fRRFPacking = strutil::Atoi(tok[1]);
  } else {
    // Unknown words end up here, and so does a line that has nothing left in front of its '#'.
    return false;
  }
  return true;
}

// The phase is either a number or a reference "parN". A reference stores both the parameter number
// and the value the parameter has at this moment, so "par3" sets fRRFPhaseParamNo to 3 and copies
// fParam[2].fValue.
bool PYflHandler::ReadRRFPhase(const PStringVector& tok, const PYflLineStructure& line, PYflPlotStructure& plot)
{
  if (tok.size() != 2)
    return false;
  if (yflread::IsNumber(tok[1])) {
    plot.fRRFPhase = strutil::Atof(tok[1]);
    return true;
  }
  if (!strutil::BeginsWithNoCase(tok[1], "par"))
    return false;
  int no = 0;
  if (FilterNumber(tok[1], "par", 0, no)) {
    // FilterNumber accepts "par0", but no - 1 would then be an index in front of the first
    // parameter.
    if (no == 0) {
      std::cerr << std::endl
                << ">> PYflHandler::HandlePlotEntry: **ERROR** in line " << line.fLineNo
                << ": rrf_phase par0, parameters are numbered from 1." << std::endl;
      return false;
    }
    // Keeps the index below inside fParam: with 4 parameters "par5" fails.
    if (no > static_cast<int>(fParam.size()))
      return false;
    plot.fRRFPhaseParamNo = no;
    plot.fRRFPhase = fParam[static_cast<size_t>(no - 1)].fValue;
  }
  return true;
}

//-----------------------------------------------------------------------------
// STATISTIC
//-----------------------------------------------------------------------------
namespace
{

// The cast is needed because std::isspace is undefined for negative values, which a plain char can
// have for bytes above 127.
bool IsSpace(char c)
{
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Date and time of "STATISTIC --- <date> <time>" as scanf reads them: the
// format's blanks match any run of white space.
bool ReadStatisticDate(const std::string& line, std::string& date, std::string& time)
{
  const char* const head[] = {"STATISTIC", "---"};
  size_t i = 0;
  for (int h = 0; h < 2; ++h) {
    const std::string word = head[h];
    // The position never passes the end of the line, where compare would throw: it grows only by a
    // word just matched or by blanks inside the line.
    if (line.compare(i, word.size(), word) != 0)
      return false;
    i += word.size();
    // No blank at all is fine too, so "STATISTIC---" matches.
    while (i < line.size() && IsSpace(line[i]))
      ++i;
  }
  std::string* out[] = {&date, &time};
  for (int w = 0; w < 2; ++w) {
    while (i < line.size() && IsSpace(line[i]))
      ++i;
    // Takes the next word as it stands, without checking that it looks like a date or a time. Text
    // behind the second word is ignored.
    const size_t start = i;
    while (i < line.size() && !IsSpace(line[i]))
      ++i;
    // The line ended too early. The date may already be set by now, so the caller uses the two
    // strings only after true.
    if (i == start)
      return false;
    *out[w] = line.substr(start, i - start);
  }
  return true;
}

// The real number after marker, or -1.0 when none can be read.
double ReadDoubleAfter(const std::string& line, const char* marker)
{
  const size_t pos = line.find(marker);
  if (pos == std::string::npos)
    return -1.0;
  size_t i = pos + std::char_traits<char>::length(marker);
  while (i < line.size() && IsSpace(line[i]))
    ++i;
  double value = 0.0;
  // Infinite and undefined values are treated like an unreadable number.
  if (strutil::ReadNumber(std::string_view(line).substr(i), value) == 0 || !std::isfinite(value))
    return -1.0;
  return value;
}

// The unsigned number after marker, or 0 when none can be read. A sign or a
// value beyond 32 bits is not a degree-of-freedom count.
unsigned int ReadUIntAfter(const std::string& line, const char* marker)
{
  const size_t pos = line.find(marker);
  if (pos == std::string::npos)
    return 0;
  size_t i = pos + std::char_traits<char>::length(marker);
  while (i < line.size() && IsSpace(line[i]))
    ++i;
  // Only a plus sign is skipped. At a minus sign no digit follows, so "-5" gives 0.
  if (i < line.size() && line[i] == '+')
    ++i;
  unsigned long long value = 0;
  bool digits = false;
  for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
    digits = true;
    value = value * 10 + static_cast<unsigned long long>(line[i] - '0');
    // Testing after each digit keeps value small enough that the next multiplication by ten cannot
    // overflow. 4294967296 is caught at its tenth digit.
    if (value > UINT_MAX)
      return 0;
  }
  return digits ? static_cast<unsigned int>(value) : 0;
}

} // namespace

bool PYflHandler::HandleStatisticEntry(PYflLines& lines)
{
  // In Fourier-only mode the lines are checked, nothing is kept.
  if (fFourierOnly) {
    // ReadStatisticLines writes straight into fStatistic, so the old content is put back
    // afterwards, whether the check succeeded or not.
    const PYflStatisticStructure kept = fStatistic;
    const bool ok = ReadStatisticLines(lines, false);
    fStatistic = kept;
    return ok;
  }
  return ReadStatisticLines(lines, true);
}

// Checks each line against the known beginnings, then picks out date, minimum and degrees of
// freedom. The first unknown line ends the reading; what earlier lines stored in fStatistic stays
// there.
bool PYflHandler::ReadStatisticLines(const PYflLines& lines, bool warnEmpty)
{
  if (lines.empty()) {
    if (!warnEmpty)
      return true;
    std::cerr << std::endl
              << ">> PYflHandler::HandleStatisticEntry: **WARNING** There is no STATISTIC block! Do you really want "
                 "this?"
              << std::endl;
    fStatistic.fValid = false;
    return true;
  }

  // Beginnings that a line may have once its leading blanks are gone. A blank line is accepted as
  // well.
  const char* const starts[] = {
      "#",        "STATISTIC", "chisq", "maxLH", "*** FIT DID NOT CONVERGE ***", "expected chisq", "expected maxLH",
      "run block"};
  for (const auto& line : lines) {
    const std::string stripped = strutil::Strip(line.fLine, strutil::StripMode::kLeading, ' ');
    bool known = stripped.empty();
    for (const char* s : starts)
      known = known || strutil::BeginsWith(stripped, s);
    if (!known) {
      std::cerr << std::endl
                << ">> PYflHandler::HandleStatisticEntry: **SYNTAX ERROR** in line " << line.fLineNo << std::endl;
      std::cerr << ">> '" << line.fLine << "'" << std::endl;
      std::cerr << ">> not a valid STATISTIC block line" << std::endl;
      std::cerr << ">> If you do not understand this, just remove the STATISTIC block, xelofit will recreate after "
                   "fitting"
                << std::endl
                << std::endl;
      return false;
    }

    const std::string& text = line.fLine;
    if (strutil::Contains(text, "STATISTIC")) {
      std::string date, time;
      // An unreadable date is no error; a row of question marks takes its place.
      if (ReadStatisticDate(text, date, time))
        fStatistic.fDate = date + ", " + time;
      else
        fStatistic.fDate = "\?\?\?\?-\?\?-\?\?, \?\?:\?\?:\?\?"; // unknown date and time
    }
    // An "expected chisq =" line passes this test too. The word "expected" then decides which
    // field gets the value, and only a line without it makes the statistic valid.
    if (strutil::Contains(text, "chisq =")) {
      const double value = ReadDoubleAfter(text, "chisq = ");
      if (strutil::Contains(text, "expected")) {
        fStatistic.fMinExpected = value;
      } else {
        fStatistic.fValid = true;
        fStatistic.fMin = value;
      }
    }
    if (strutil::Contains(text, "maxLH =")) {
      // An "expected maxLH" line is the expected value, as for chisq.
      const double value = ReadDoubleAfter(text, "maxLH = ");
      if (strutil::Contains(text, "expected")) {
        fStatistic.fMinExpected = value;
      } else {
        fStatistic.fValid = true;
        fStatistic.fMin = value;
      }
    }
    // Tested apart from the values above, because this count can stand on the same line as the
    // minimum. ", NDF = 100" sets fNdf to 100.
    if (strutil::Contains(text, ", NDF ="))
      fStatistic.fNdf = ReadUIntAfter(text, ", NDF = ");
    // Every accepted line is kept in its original order, comments and blank lines included.
    fStatistic.fStatLines.push_back(line);
  }
  return true;
}
