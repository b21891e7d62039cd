// GLOBAL and RUN block parsers and the reference reader FilterNumber.
#include "PYflHandler.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <iostream>

#include "PStringNumberList.h"
#include "StrUtil.h"

namespace
{

std::string CutComment(const std::string& s)
{
  const size_t pos = s.find('#');
  return pos == std::string::npos ? s : s.substr(0, pos);
}

bool IsNonNegativeNumber(const std::string& w)
{
  return strutil::IsFloat(w) && strutil::Atof(w) >= 0.0;
}

// Fit range of a GLOBAL or RUN "fit" line: in bins ("fgb+n lgb-m") when the
// line holds "fgb", else two times. False when a word does not fit.
template <typename Block> bool ParseFitRange(const std::string& cut, const PStringVector& tok, Block& block)
{
  if (strutil::ContainsNoCase(cut, "fgb")) {
    int offset[2] = {0, 0};
    const char sep[2] = {'+', '-'};
    for (int i = 0; i < 2; ++i) {
      const std::string& w = tok[static_cast<size_t>(i) + 1];
      const size_t pos = w.find(sep[i]);
      if (pos == std::string::npos)
        continue;
      const std::string num = w.substr(pos + 1);
      if (!strutil::IsFloat(num))
        return false;
      offset[i] = strutil::Atoi(num);
    }
    block.SetFitRangeOffset(offset[0], 0);
    block.SetFitRangeOffset(offset[1], 1);
    block.SetFitRangeInBins(true);
    return true;
  }
  if (!strutil::IsFloat(tok[1]) || !strutil::IsFloat(tok[2]))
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
    block.SetAddT0Bin(strutil::Atof(tok[i]), static_cast<unsigned int>(addRunIdx), static_cast<unsigned int>(i - 1));
  }
  return true;
}

bool IsFitType(int v)
{
  return (v >= 0 && v <= 5) || v == 8;
}

} // namespace

bool PYflHandler::FilterNumber(std::string str, const char* filter, int offset, int& no)
{
  if (filter == nullptr)
    return false;
  const size_t len = std::strlen(filter);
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
    if (value < 1000000)
      value = value * 10 + (str[i] - '0');
  }
  if (!digits)
    return false;
  if (neg)
    value = -value;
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
  PYflGlobalBlock global;
  global.SetGlobalPresent(true);
  int addT0Counter = 0;

  for (const auto& line : lines) {
    const std::string cut = CutComment(line.fLine);
    const PStringVector tok = strutil::Tokenize(cut, " \t");
    const size_t n = tok.size();
    const std::string& text = line.fLine;
    bool error = false;

    if (strutil::BeginsWithNoCase(text, "fittype")) {
      if (n < 2 || !strutil::IsDigit(tok[1]) || !IsFitType(strutil::Atoi(tok[1])))
        error = true;
      else
        global.SetFitType(strutil::Atoi(tok[1]));
    } else if (strutil::BeginsWithNoCase(text, "rrf_freq")) {
      if (n < 3 || !strutil::IsFloat(tok[1]) || strutil::Atof(tok[1]) <= 0.0) {
        error = true;
      } else {
        global.SetRRFFreq(strutil::Atof(tok[1]), tok[2].c_str());
        if (global.GetRRFFreq(tok[2].c_str()) == PXELO_RRF_FREQ_UNDEF)
          error = true;
      }
    } else if (strutil::BeginsWithNoCase(text, "rrf_packing")) {
      if (n < 2 || !strutil::IsDigit(tok[1]) || strutil::Atoi(tok[1]) < 1)
        error = true;
      else
        global.SetRRFPacking(strutil::Atoi(tok[1]));
    } else if (strutil::BeginsWithNoCase(text, "rrf_phase")) {
      if (n < 2 || !strutil::IsFloat(tok[1]))
        error = true;
      else
        global.SetRRFPhase(strutil::Atof(tok[1]));
    } else if (strutil::BeginsWithNoCase(text, "data")) {
      if (n < 3) {
        error = true;
      } else {
        for (size_t i = 1; i < n && !error; ++i) {
          if (!strutil::IsDigit(tok[i]))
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
      ++addT0Counter;
    } else if (strutil::BeginsWithNoCase(text, "fit")) {
      if (n < 3 || !ParseFitRange(cut, tok, global))
        error = true;
    } else if (strutil::BeginsWithNoCase(text, "packing")) {
      if (n < 2 || !strutil::IsDigit(tok[1]))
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

void RunLineError(const PYflLineStructure& line)
{
  std::cerr << std::endl << ">> PYflHandler::HandleRunEntry: **ERROR** in line " << line.fLineNo << ":";
  std::cerr << std::endl << ">> " << line.fLine;
  std::cerr << std::endl << ">> RUN block syntax is too complex to print it here. Please check the manual.";
  std::cerr << std::endl;
}

} // namespace

bool PYflHandler::HandleRunEntry(PYflLines& lines)
{
  PYflRunBlock block;
  bool firstRun = true;
  bool addRunAllowed = false;
  int addT0Counter = 0;

  // A parameter number (>= minValue) or a function reference "funN".
  auto paramOrFun = [this](const std::string& w, int minValue, int& out, const PYflLineStructure& line) {
    if (strutil::Contains(w, "fun")) {
      int no = 0;
      if (!FilterNumber(w, "fun", PXELO_FUNC_OFFSET, no))
        return false;
      if (no == PXELO_FUNC_OFFSET) {
        std::cerr << std::endl
                  << ">> PYflHandler::HandleRunEntry: **ERROR** in line " << line.fLineNo
                  << ": function number 0 is not allowed, functions are numbered from 1.";
        return false;
      }
      out = no;
      return true;
    }
    if (!strutil::IsDigit(w) || strutil::Atoi(w) < minValue)
      return false;
    out = strutil::Atoi(w);
    return true;
  };

  for (const auto& line : lines) {
    const std::string cut = CutComment(line.fLine);
    const PStringVector tok = strutil::Tokenize(cut, " \t");
    const size_t n = tok.size();
    const std::string key = strutil::Strip(line.fLine, strutil::StripMode::kLeading, ' ');
    auto is = [&key](const char* keyword) { return strutil::BeginsWithNoCase(key, keyword); };
    // RUN and ADDRUN: name, beamline, institute, file format.
    auto setRunNames = [&]() {
      if (n < 5)
        return false;
      block.SetRunName(tok[1]);
      block.SetBeamline(tok[2]);
      block.SetInstitute(tok[3]);
      block.SetFileFormat(tok[4]);
      return true;
    };
    bool error = false;

    if (is("run")) {
      if (firstRun) {
        firstRun = false;
      } else {
        fRuns.push_back(block);
        block.CleanUp();
      }
      addT0Counter = 0;
      addRunAllowed = true;
      if (!setRunNames())
        error = true;
    }

    if (is("addrun")) {
      if (!addRunAllowed) {
        std::cerr << std::endl << ">> PYflHandler::HandleRunEntry: **ERROR** Found ADDRUN without prior RUN, or";
        std::cerr << std::endl << ">>   ADDRUN lines intercepted by other stuff. All this is not allowed!";
        std::cerr << std::endl << ">>   error in line " << line.fLineNo;
        std::cerr << std::endl;
        RunLineError(line);
        return false;
      }
      if (!setRunNames())
        error = true;
    }

    if (is("fittype")) {
      addRunAllowed = false;
      if (n < 2 || !strutil::IsDigit(tok[1]) || !IsFitType(strutil::Atoi(tok[1])))
        error = true;
      else
        block.SetFitType(strutil::Atoi(tok[1]));
    }

    if (is("alpha") || is("beta") || is("norm")) {
      addRunAllowed = false;
      const bool norm = is("norm");
      int no = -1;
      if (n < 2 || !paramOrFun(tok[1], norm ? 0 : 1, no, line))
        error = true;
      else if (norm)
        block.SetNormParamNo(no);
      else if (is("alpha"))
        block.SetAlphaParamNo(no);
      else
        block.SetBetaParamNo(no);
    }

    if (is("backgr.fit")) {
      addRunAllowed = false;
      if (n < 2 || !strutil::IsDigit(tok[1]) || strutil::Atoi(tok[1]) < 1)
        error = true;
      else
        block.SetBkgFitParamNo(strutil::Atoi(tok[1]));
    }

    if (is("lifetime ")) {
      addRunAllowed = false;
      if (n < 2 || !strutil::IsDigit(tok[1]) || strutil::Atoi(tok[1]) < 1)
        error = true;
      else
        block.SetLifetimeParamNo(strutil::Atoi(tok[1]));
    }

    if (is("lifetimecorrection")) {
      addRunAllowed = false;
      block.SetLifetimeCorrection(true);
    }

    if (is("map")) {
      addRunAllowed = false;
      for (size_t i = 1; i < n && !error; ++i) {
        if (!strutil::IsDigit(tok[i]))
          error = true;
        else
          block.SetMap(strutil::Atoi(tok[i]));
      }
      if (!error && !fFourierOnly) {
        for (int value : *block.GetMap()) {
          if (value < 0 || value > static_cast<int>(fParam.size())) {
            std::cerr << std::endl
                      << ">> PYflHandler::HandleRunEntry: **SEVERE ERROR** map value " << value << " in line "
                      << line.fLineNo << " is out of range!";
            error = true;
            break;
          }
        }
      }
    }

    if (is("forward") || is("backward")) {
      addRunAllowed = false;
      const bool forward = is("forward");
      if (n < 2) {
        error = true;
      } else {
        PStringNumberList list(cut);
        std::string errMsg;
        if (!list.Parse(errMsg, true)) {
          std::cerr << std::endl << ">> PYflHandler::HandleRunEntry: " << errMsg;
          error = true;
        } else {
          for (unsigned int v : list.GetList()) {
            if (v > static_cast<unsigned int>(INT_MAX)) {
              error = true;
              break;
            }
            if (forward)
              block.SetForwardHistoNo(static_cast<int>(v));
            else
              block.SetBackwardHistoNo(static_cast<int>(v));
          }
        }
      }
    }

    if (is("backgr.fix")) {
      addRunAllowed = false;
      if (n < 2) {
        error = true;
      } else {
        for (size_t i = 1; i < n && !error; ++i) {
          if (!strutil::IsFloat(tok[i]))
            error = true;
          else
            block.SetBkgFix(strutil::Atof(tok[i]), static_cast<int>(i - 1));
        }
      }
    }

    if (is("background") || is("data")) {
      addRunAllowed = false;
      const bool bkg = is("background");
      if (n < 3 || n % 2 == 0) {
        error = true;
      } else {
        for (size_t i = 1; i < n && !error; ++i) {
          if (!strutil::IsDigit(tok[i]) || strutil::Atoi(tok[i]) < 1)
            error = true;
          else if (bkg)
            block.SetBkgRange(strutil::Atoi(tok[i]), static_cast<int>(i - 1));
          else
            block.SetDataRange(strutil::Atoi(tok[i]), static_cast<int>(i - 1));
        }
      }
    }

    if (is("t0")) {
      addRunAllowed = false;
      if (!ParseT0(tok, block))
        error = true;
    }

    if (is("addt0")) {
      addRunAllowed = false;
      if (!ParseAddT0(tok, block, addT0Counter))
        error = true;
      ++addT0Counter;
    }

    if (is("fit ")) {
      addRunAllowed = false;
      if (n < 3 || !ParseFitRange(cut, tok, block))
        error = true;
    }

    if (is("packing")) {
      addRunAllowed = false;
      if (n != 2 || !strutil::IsDigit(tok[1]) || strutil::Atoi(tok[1]) < 1)
        error = true;
      else
        block.SetPacking(strutil::Atoi(tok[1]));
    }

    if (is("xy-data")) {
      addRunAllowed = false;
      if (n != 3) {
        error = true;
      } else if (strutil::IsDigit(tok[1])) {
        block.SetXDataIndex(strutil::Atoi(tok[1]));
        if (!strutil::IsDigit(tok[2]) || strutil::Atoi(tok[2]) < 1)
          error = true;
        else
          block.SetYDataIndex(strutil::Atoi(tok[2]));
      } else {
        block.SetXDataLabel(tok[1]);
        block.SetYDataLabel(tok[2]);
      }
    }

    if (error) {
      RunLineError(line);
      return false;
    }
  }

  fRuns.push_back(block);
  return true;
}
