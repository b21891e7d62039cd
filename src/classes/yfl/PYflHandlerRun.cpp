// GLOBAL and RUN block parsers and the reference reader FilterNumber.
#include "PYflHandler.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>

#include "PStringNumberList.h"
#include "PYflReadUtil.h"
#include "StrUtil.h"

namespace
{

// Used to get the words of a line. The GLOBAL and RUN parsers look for the keyword in the uncut
// line instead, which works because a keyword has to stand at its beginning.
std::string CutComment(const std::string& s)
{
  const size_t pos = s.find('#');
  return pos == std::string::npos ? s : s.substr(0, pos);
}

// The number test comes first, so the conversion sees only words that are numbers. "0" passes,
// "-1" does not.
bool IsNonNegativeNumber(const std::string& w)
{
  return yflread::IsNumber(w) && strutil::Atof(w) >= 0.0;
}

// Fit range of a GLOBAL or RUN "fit" line: in bins ("fgb+n lgb-m") when the
// line holds "fgb", else two times. False when a word does not fit.
template <typename Block> bool ParseFitRange(const std::string& cut, const PStringVector& tok, Block& block)
{
  // Both forms read tok[1] and tok[2], so a caller has to make sure of three words first.
  if (strutil::ContainsNoCase(cut, "fgb")) {
    // "fit fgb+10 lgb-20" gives the offsets 10 and 20. The sign only marks where the number
    // starts, so the second offset is stored as a positive count.
    int offset[2] = {0, 0};
    const char sep[2] = {'+', '-'};
    for (int i = 0; i < 2; ++i) {
      const std::string& w = tok[static_cast<size_t>(i) + 1];
      const size_t pos = w.find(sep[i]);
      // A word without its sign leaves the offset at 0, so "fgb lgb" is valid.
      if (pos == std::string::npos)
        continue;
      const std::string num = w.substr(pos + 1);
      // The limit is tested on the floating-point value, because a larger number would not fit the
      // int read next.
      if (!yflread::IsNumber(num) || std::fabs(strutil::Atof(num)) > INT_MAX)
        return false;
      offset[i] = strutil::Atoi(num);
    }
    block.SetFitRangeOffset(offset[0], 0);
    block.SetFitRangeOffset(offset[1], 1);
    block.SetFitRangeInBins(true);
    return true;
  }
  if (!yflread::IsNumber(tok[1]) || !yflread::IsNumber(tok[2]))
    return false;
  block.SetFitRange(strutil::Atof(tok[1]), 0);
  block.SetFitRange(strutil::Atof(tok[2]), 1);
  return true;
}

// Values of a GLOBAL or RUN "t0" line: at least one, each a number >= 0.
template <typename Block> bool ParseT0(const PStringVector& tok, Block& block)
{
  if (tok.size() < 2)
    return false;
  for (size_t i = 1; i < tok.size(); ++i) {
    // Values in front of a bad one are already in the block by then. That does no harm as long as
    // the caller drops the block on false, as both callers here do.
    if (!IsNonNegativeNumber(tok[i]))
      return false;
    block.SetT0Bin(strutil::Atof(tok[i]));
  }
  return true;
}

// Values of the addRunIdx-th "addt0" line of a GLOBAL or RUN block.
template <typename Block> bool ParseAddT0(const PStringVector& tok, Block& block, int addRunIdx)
{
  if (tok.size() < 2)
    return false;
  for (size_t i = 1; i < tok.size(); ++i) {
    if (!IsNonNegativeNumber(tok[i]))
      return false;
    // The second addt0 line of a block has addRunIdx 1, so "addt0 12 14" stores 12 at (1, 0) and
    // 14 at (1, 1).
    block.SetAddT0Bin(strutil::Atof(tok[i]), static_cast<unsigned int>(addRunIdx), static_cast<unsigned int>(i - 1));
  }
  return true;
}

// These are the same numbers that the PLOT parser accepts as plot types; 6 and 7 are refused here
// too.
bool IsFitType(int v)
{
  return (v >= 0 && v <= 5) || v == 8;
}

} // namespace

// Checks that str begins with filter and reads the number behind it; "fun3" with the offset
// PXELO_FUNC_OFFSET gives that offset plus 3. Text after the digits is ignored. On failure no is
// left unchanged.
bool PYflHandler::FilterNumber(std::string str, const char* filter, int offset, int& no)
{
  if (filter == nullptr)
    return false;
  const size_t len = std::strlen(filter);
  // The comparison is exact in case, and a string shorter than the filter fails.
  if (str.compare(0, len, filter) != 0)
    return false;
  // The rest is read as scanf's "%d" would: blanks, a sign, digits.
  size_t i = len;
  while (i < str.size() && std::isspace(static_cast<unsigned char>(str[i])))
    ++i;
  bool neg = false;
  if (i < str.size() && (str[i] == '+' || str[i] == '-')) {
    neg = str[i] == '-';
    ++i;
  }
  long long value = 0;
  bool digits = false;
  for (; i < str.size() && std::isdigit(static_cast<unsigned char>(str[i])); ++i) {
    digits = true;
    // Once the value has reached a million, further digits are skipped over but not added, so a
    // digit string of any length cannot overflow. Such a value is refused below in any case.
    if (value < 1000000)
      value = value * 10 + (str[i] - '0');
  }
  if (!digits)
    return false;
  if (neg)
    value = -value;
  // Limits the result to offset up to offset + 999. "-0" still counts as 0.
  if (value < 0 || value > 999)
    return false;
  no = offset + static_cast<int>(value);
  return true;
}

//-----------------------------------------------------------------------------
// GLOBAL
//-----------------------------------------------------------------------------
bool PYflHandler::HandleGlobalEntry(PYflLines& lines)
{
  // The block is built in a local object and copied to fGlobal only after the last line, so a
  // syntax error leaves fGlobal as it was.
  PYflGlobalBlock global;
  global.SetGlobalPresent(true);
  int addT0Counter = 0;

  for (const auto& line : lines) {
    const std::string cut = CutComment(line.fLine);
    const PStringVector tok = strutil::Tokenize(cut, " \t");
    const size_t n = tok.size();
    const std::string& text = line.fLine;
    bool error = false;

    // The keywords are compared as prefixes, so "fittype" has to be tested before "fit", which
    // would match it too. A line that starts with none of them, such as the GLOBAL header, is
    // passed over without an error.
    if (strutil::BeginsWithNoCase(text, "fittype")) {
      if (n < 2 || !yflread::IsInt(tok[1]) || !IsFitType(strutil::Atoi(tok[1])))
        error = true;
      else
        global.SetFitType(strutil::Atoi(tok[1]));
    } else if (strutil::BeginsWithNoCase(text, "rrf_freq")) {
      if (n < 3 || !yflread::IsNumber(tok[1]) || strutil::Atof(tok[1]) <= 0.0) {
        error = true;
      } else {
        // The unit is checked by a round trip: the frequency is set with it and read back, and the
        // undefined value tells that the unit was not accepted.
        global.SetRRFFreq(strutil::Atof(tok[1]), tok[2].c_str());
        if (global.GetRRFFreq(tok[2].c_str()) == PXELO_RRF_FREQ_UNDEF)
          error = true;
      }
    } else if (strutil::BeginsWithNoCase(text, "rrf_packing")) {
      if (n < 2 || !yflread::IsInt(tok[1]) || strutil::Atoi(tok[1]) < 1)
        error = true;
      else
        global.SetRRFPacking(strutil::Atoi(tok[1]));
    } else if (strutil::BeginsWithNoCase(text, "rrf_phase")) {
      if (n < 2 || !yflread::IsNumber(tok[1]))
        error = true;
      else
        global.SetRRFPhase(strutil::Atof(tok[1]));
    } else if (strutil::BeginsWithNoCase(text, "data")) {
      if (n < 3) {
        error = true;
      } else {
        // Each value goes to the index one below its word position, so "data 50 1000" stores 50 at
        // 0 and 1000 at 1.
        for (size_t i = 1; i < n && !error; ++i) {
          if (!yflread::IsInt(tok[i]))
            error = true;
          else
            global.SetDataRange(strutil::Atoi(tok[i]), static_cast<int>(i - 1));
        }
      }
    } else if (strutil::BeginsWithNoCase(text, "t0")) {
      if (!ParseT0(tok, global))
        error = true;
    } else if (strutil::BeginsWithNoCase(text, "addt0")) {
      if (!ParseAddT0(tok, global, addT0Counter))
        error = true;
      // Counts the addt0 lines from 0; the count before this step told ParseAddT0 which added run
      // the line belongs to.
      ++addT0Counter;
    } else if (strutil::BeginsWithNoCase(text, "fit")) {
      // The word count has to be tested first, since ParseFitRange reads two words without
      // looking.
      if (n < 3 || !ParseFitRange(cut, tok, global))
        error = true;
    } else if (strutil::BeginsWithNoCase(text, "packing")) {
      if (n < 2 || !yflread::IsInt(tok[1]))
        error = true;
      else
        global.SetPacking(strutil::Atoi(tok[1]));
    }

    if (error) {
      std::cerr << std::endl << ">> PYflHandler::HandleGlobalEntry: **ERROR** in line " << line.fLineNo << ":";
      std::cerr << std::endl << ">> '" << line.fLine << "'";
      std::cerr << std::endl << ">> GLOBAL block syntax is too complex to print it here. Please check the manual.";
      std::cerr << std::endl;
      return false;
    }
  }

  fGlobal = global;
  return true;
}

//-----------------------------------------------------------------------------
// RUN
//-----------------------------------------------------------------------------
namespace
{

// Only prints; each caller returns false itself.
void RunLineError(const PYflLineStructure& line)
{
  std::cerr << std::endl << ">> PYflHandler::HandleRunEntry: **ERROR** in line " << line.fLineNo << ":";
  std::cerr << std::endl << ">> " << line.fLine;
  std::cerr << std::endl << ">> RUN block syntax is too complex to print it here. Please check the manual.";
  std::cerr << std::endl;
}

// One line of a RUN block as the keyword parsers see it.
struct RunLine {
  // Refers to the caller's line instead of copying it, so a RunLine must not outlive the line it
  // was made from.
  const PYflLineStructure& line;
  std::string cut;   // the line without its comment
  PStringVector tok; // the words of cut
  std::string key;   // the line without leading blanks
  // This is a prefix test that ignores case. Keywords that begin alike need a fixed order or a
  // trailing blank to be told apart.
  bool Is(const char* keyword) const { return strutil::BeginsWithNoCase(key, keyword); }
};

// Reads a function reference "funN" into PXELO_FUNC_OFFSET + N.
using FunRef = std::function<bool(const std::string&, int&)>;

// RUN and ADDRUN: name, beamline, institute, file format.
bool ParseRunNames(const RunLine& l, PYflRunBlock& block)
{
  // The keyword and four names are required; further words are ignored.
  if (l.tok.size() < 5)
    return false;
  block.SetRunName(l.tok[1]);
  block.SetBeamline(l.tok[2]);
  block.SetInstitute(l.tok[3]);
  block.SetFileFormat(l.tok[4]);
  return true;
}

// A parameter number (>= minValue) or a function reference "funN".
bool ParseParamOrFun(const std::string& w, int minValue, int& out, const PYflLineStructure& line, const FunRef& funRef)
{
  // A word with "fun" anywhere in it is treated as a function reference and never as a number.
  // funRef then insists that "fun" stands at the front.
  if (strutil::Contains(w, "fun")) {
    int no = 0;
    if (!funRef(w, no))
      return false;
    // "fun0" is readable for FilterNumber and gives exactly the offset, so it has to be caught
    // here.
    if (no == PXELO_FUNC_OFFSET) {
      std::cerr << std::endl
                << ">> PYflHandler::HandleRunEntry: **ERROR** in line " << line.fLineNo
                << ": function number 0 is not allowed, functions are numbered from 1.";
      return false;
    }
    out = no;
    return true;
  }
  if (!yflread::IsInt(w) || strutil::Atoi(w) < minValue)
    return false;
  out = strutil::Atoi(w);
  return true;
}

// alpha, beta, norm.
bool ParseParamNoLine(const RunLine& l, PYflRunBlock& block, const FunRef& funRef)
{
  // norm may refer to parameter 0, while alpha and beta start at 1. Function references are
  // allowed for all three.
  const bool norm = l.Is("norm");
  int no = -1;
  if (l.tok.size() < 2 || !ParseParamOrFun(l.tok[1], norm ? 0 : 1, no, l.line, funRef))
    return false;
  if (norm)
    block.SetNormParamNo(no);
  else if (l.Is("alpha"))
    block.SetAlphaParamNo(no);
  else
    block.SetBetaParamNo(no);
  return true;
}

// One number >= 1 behind the keyword (exactly one when single).
bool ParsePositive(const RunLine& l, bool single, int& value)
{
  // "packing 5 6" is refused because it asks for a single value; "backgr.fit 5 6" is accepted and
  // uses the 5.
  if ((single ? l.tok.size() != 2 : l.tok.size() < 2) || !yflread::IsInt(l.tok[1]) || strutil::Atoi(l.tok[1]) < 1)
    return false;
  value = strutil::Atoi(l.tok[1]);
  return true;
}

// map: parameter numbers, each within the FITPARAMETER block (checked
// unless noOfParams < 0).
bool ParseMap(const RunLine& l, PYflRunBlock& block, int noOfParams)
{
  for (size_t i = 1; i < l.tok.size(); ++i) {
    if (!yflread::IsInt(l.tok[i]))
      return false;
    block.SetMap(strutil::Atoi(l.tok[i]));
  }
  if (noOfParams < 0)
    return true;
  // Goes over the whole map of the block, including values from earlier map lines. 0 is allowed,
  // and the upper limit is the number of parameters itself, since they are numbered from 1.
  for (int value : *block.GetMap()) {
    if (value < 0 || value > noOfParams) {
      std::cerr << std::endl
                << ">> PYflHandler::HandleRunEntry: **SEVERE ERROR** map value " << value << " in line "
                << l.line.fLineNo << " is out of range!";
      return false;
    }
  }
  return true;
}

// forward, backward: a run list of histogram numbers.
bool ParseGrouping(const RunLine& l, PYflRunBlock& block)
{
  if (l.tok.size() < 2)
    return false;
  const bool forward = l.Is("forward");
  PStringNumberList list(l.cut);
  std::string errMsg;
  if (!list.Parse(errMsg, true)) {
    std::cerr << std::endl << ">> PYflHandler::HandleRunEntry: " << errMsg;
    return false;
  }
  for (unsigned int v : list.GetList()) {
    // A larger number would not survive the conversion to int below.
    if (v > static_cast<unsigned int>(INT_MAX))
      return false;
    if (forward)
      block.SetForwardHistoNo(static_cast<int>(v));
    else
      block.SetBackwardHistoNo(static_cast<int>(v));
  }
  return true;
}

bool ParseBkgFix(const RunLine& l, PYflRunBlock& block)
{
  if (l.tok.size() < 2)
    return false;
  for (size_t i = 1; i < l.tok.size(); ++i) {
    if (!yflread::IsNumber(l.tok[i]))
      return false;
    // The position on the line is the index: "backgr.fix 12.5 13" stores 12.5 at 0 and 13 at 1.
    block.SetBkgFix(strutil::Atof(l.tok[i]), static_cast<int>(i - 1));
  }
  return true;
}

// background, data: pairs of bins >= 1.
bool ParseBinRanges(const RunLine& l, PYflRunBlock& block)
{
  const size_t n = l.tok.size();
  const bool bkg = l.Is("background");
  // The keyword plus whole pairs always makes an odd count: "background 1 100 5 200" has 5 words.
  // An even count means that a pair is incomplete.
  if (n < 3 || n % 2 == 0)
    return false;
  for (size_t i = 1; i < n; ++i) {
    if (!yflread::IsInt(l.tok[i]) || strutil::Atoi(l.tok[i]) < 1)
      return false;
    if (bkg)
      block.SetBkgRange(strutil::Atoi(l.tok[i]), static_cast<int>(i - 1));
    else
      block.SetDataRange(strutil::Atoi(l.tok[i]), static_cast<int>(i - 1));
  }
  return true;
}

// xy-data: two column indices, or two column labels.
bool ParseXYData(const RunLine& l, PYflRunBlock& block)
{
  if (l.tok.size() != 3)
    return false;
  // The first word decides for both columns: if it is not made of digits, the second is taken as a
  // label too, whatever it looks like.
  if (!strutil::IsDigit(l.tok[1])) {
    block.SetXDataLabel(l.tok[1]);
    block.SetYDataLabel(l.tok[2]);
    return true;
  }
  if (!yflread::IsInt(l.tok[1]))
    return false;
  block.SetXDataIndex(strutil::Atoi(l.tok[1]));
  if (!yflread::IsInt(l.tok[2]) || strutil::Atoi(l.tok[2]) < 1)
    return false;
  block.SetYDataIndex(strutil::Atoi(l.tok[2]));
  return true;
}

} // namespace

// Collects the lines of one run in a local block, which is stored when the next RUN line arrives
// or the lines end. An error returns at once: the unfinished run is lost, but runs completed
// before it stay in fRuns. Map values are checked against fParam, so the parameters have to be
// read first.
bool PYflHandler::HandleRunEntry(PYflLines& lines)
{
  PYflRunBlock block;
  bool firstRun = true;
  bool addRunAllowed = false;
  int addT0Counter = 0;
  const FunRef funRef = [this](const std::string& w, int& no) { return FilterNumber(w, "fun", PXELO_FUNC_OFFSET, no); };
  // -1 tells ParseMap to skip the range check in Fourier-only mode.
  const int noOfParams = fFourierOnly ? -1 : static_cast<int>(fParam.size());

  for (const auto& line : lines) {
    // The words are taken from the cut line, the key from the uncut one. A pure comment line has a
    // key that starts with '#' and so matches no keyword.
    RunLine l{line, CutComment(line.fLine), {}, strutil::Strip(line.fLine, strutil::StripMode::kLeading, ' ')};
    l.tok = strutil::Tokenize(l.cut, " \t");

    // RUN starts a run (storing the one before), ADDRUN adds one to it;
    // ADDRUN lines must follow the RUN line.
    if (l.Is("run")) {
      if (!firstRun) {
        fRuns.push_back(block);
        // The same object serves every run, so without this the next run would inherit the
        // settings of the one just stored.
        block.CleanUp();
      }
      firstRun = false;
      // The addt0 lines are counted anew for each run.
      addT0Counter = 0;
      addRunAllowed = true;
      if (!ParseRunNames(l, block)) {
        RunLineError(line);
        return false;
      }
      continue;
    }
    if (l.Is("addrun")) {
      // The flag stays set after an ADDRUN line, so several may follow each other. Any other
      // recognised keyword clears it until the next RUN.
      if (!addRunAllowed) {
        std::cerr << std::endl << ">> PYflHandler::HandleRunEntry: **ERROR** Found ADDRUN without prior RUN, or";
        std::cerr << std::endl << ">>   ADDRUN lines intercepted by other stuff. All this is not allowed!";
        std::cerr << std::endl << ">>   error in line " << line.fLineNo;
        std::cerr << std::endl;
        RunLineError(line);
        return false;
      }
      if (!ParseRunNames(l, block)) {
        RunLineError(line);
        return false;
      }
      continue;
    }

    bool ok = true;
    int value = 0;
    bool keyword = true;
    if (l.Is("fittype")) {
      ok = l.tok.size() >= 2 && yflread::IsInt(l.tok[1]) && IsFitType(strutil::Atoi(l.tok[1]));
      if (ok)
        block.SetFitType(strutil::Atoi(l.tok[1]));
    } else if (l.Is("alpha") || l.Is("beta") || l.Is("norm")) {
      ok = ParseParamNoLine(l, block, funRef);
    } else if (l.Is("backgr.fit")) {
      ok = ParsePositive(l, false, value);
      if (ok)
        block.SetBkgFitParamNo(value);
    } else if (l.Is("lifetime ")) {
      // The trailing blank in this keyword keeps "lifetimecorrection" lines for the next branch.
      ok = ParsePositive(l, false, value);
      if (ok)
        block.SetLifetimeParamNo(value);
    } else if (l.Is("lifetimecorrection")) {
      block.SetLifetimeCorrection(true);
    } else if (l.Is("map")) {
      ok = ParseMap(l, block, noOfParams);
    } else if (l.Is("forward") || l.Is("backward")) {
      ok = ParseGrouping(l, block);
    } else if (l.Is("backgr.fix")) {
      ok = ParseBkgFix(l, block);
    } else if (l.Is("background") || l.Is("data")) {
      ok = ParseBinRanges(l, block);
    } else if (l.Is("t0")) {
      ok = ParseT0(l.tok, block);
    } else if (l.Is("addt0")) {
      ok = ParseAddT0(l.tok, block, addT0Counter);
      ++addT0Counter;
    } else if (l.Is("fit ")) {
      // Here the trailing blank sets the line apart from "fittype". The word count protects the
      // two words that ParseFitRange reads.
      ok = l.tok.size() >= 3 && ParseFitRange(l.cut, l.tok, block);
    } else if (l.Is("packing")) {
      ok = ParsePositive(l, true, value);
      if (ok)
        block.SetPacking(value);
    } else if (l.Is("xy-data")) {
      ok = ParseXYData(l, block);
    } else {
      // An unknown line is neither an error nor the end of the ADDRUN lines, so a comment or blank
      // line may stand between RUN and ADDRUN.
      keyword = false;
    }
    // any other keyword ends the ADDRUN lines
    if (keyword)
      addRunAllowed = false;
    if (!ok) {
      RunLineError(line);
      return false;
    }
  }

  // No further RUN line follows the last run to trigger its storing, so it is done here.
  fRuns.push_back(block);
  return true;
}
