// Parameter use, fit-parameter count and the consistency checks run after
// all blocks of a fit description were parsed.
#include "PYflHandler.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <set>

#include "PFunctionHandler.h"
#include "StrUtil.h"

namespace
{

std::string CutComment(const std::string& s)
{
  const size_t pos = s.find('#');
  return pos == std::string::npos ? s : s.substr(0, pos);
}

// Lower case lets the case-sensitive searches for "par", "map" and "fun" find "PAR3" as well as
// "par3".
std::string CleanLine(const std::string& s)
{
  return strutil::ToLower(CutComment(s));
}

// Tells a parameter number from other words: "12" passes, while "0.5", "-1" and the empty string
// do not.
bool OnlyDigits(const std::string& w)
{
  if (w.empty())
    return false;
  for (char c : w)
    if (c < '0' || c > '9')
      return false;
  return true;
}

// Numbers that directly follow each occurrence of key in text (occurrences
// without digits give nothing).
std::vector<int> NumbersAfter(const std::string& text, const char* key)
{
  std::vector<int> out;
  const size_t len = std::char_traits<char>::length(key);
  // The search goes on one character after each hit, so "par1*par12" gives 1 and 12.
  for (size_t pos = text.find(key); pos != std::string::npos; pos = text.find(key, pos + 1)) {
    size_t i = pos + len;
    long long v = 0;
    bool digits = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      digits = true;
      // Stops taking digits once v has reached 1000000000, so v cannot overflow however long the
      // digit string is. The result is capped to the same value, which fits an int and lies far
      // beyond any real parameter number.
      if (v < 1000000000LL)
        v = v * 10 + (text[i] - '0');
    }
    if (digits)
      out.push_back(static_cast<int>(std::min<long long>(v, 1000000000LL)));
  }
  return out;
}

bool IsRRFType(int t)
{
  return t == PXELO_FITTYPE_SINGLE_HISTO_RRF || t == PXELO_FITTYPE_ASYM_RRF;
}

} // namespace

//-----------------------------------------------------------------------------
// Parameter use
//-----------------------------------------------------------------------------
void PYflHandler::FillParameterInUse(PYflLines& theory, PYflLines& funcs, PYflLines& run)
{
  const int noOfParams = static_cast<int>(fParam.size());
  // Starts each call from zero counts and gives the vector the size of fParam, which
  // ParameterInUse relies on.
  fParamInUse.assign(fParam.size(), 0);
  // Parameter numbers are one-based, the vector is zero-based. Numbers outside the list, such as
  // the 0 of an unused map entry, are ignored.
  auto raise = [&](int n) {
    if (n >= 1 && n <= noOfParams)
      ++fParamInUse[static_cast<size_t>(n - 1)];
  };

  PIntVector usedFuncs, usedMaps;
  // Repeated maps are left out here because functions often name the same map, and each entry of
  // usedMaps costs a look at every map line.
  auto addMap = [&usedMaps](int m) {
    if (m >= 1 && std::find(usedMaps.begin(), usedMaps.end(), m) == usedMaps.end())
      usedMaps.push_back(m);
  };
  auto scanFunction = [&](const std::string& clean) {
    for (int n : NumbersAfter(clean, "par"))
      raise(n);
    for (int m : NumbersAfter(clean, "map"))
      addMap(m);
  };
  auto mapLookup = [&](const std::string& clean) {
    const PStringVector words = strutil::Tokenize(clean, " \t");
    // words[0] is the key word itself, so map m is simply word m: for "map 3 5 0" and used map 2
    // this raises parameter 5. A map beyond the end of the line is skipped.
    for (int m : usedMaps) {
      if (m >= 1 && static_cast<size_t>(m) < words.size() && OnlyDigits(words[static_cast<size_t>(m)]))
        raise(strutil::Atoi(words[static_cast<size_t>(m)]));
    }
  };
  // Gets the number of the function that a FUNCTIONS line defines, taken from its first word.
  // FilterNumber delivers it with the offset added, so the offset is taken off again. False for an
  // empty line or one that does not start with a function, such as the block header.
  auto functionNo = [this](const std::string& clean, int& no) {
    const PStringVector words = strutil::Tokenize(clean, " \t");
    if (words.empty() || !FilterNumber(words[0], "fun", PXELO_FUNC_OFFSET, no))
      return false;
    no -= PXELO_FUNC_OFFSET;
    return true;
  };

  // THEORY: parameter numbers, maps and functions.
  for (const auto& line : theory) {
    // Whole words are tested, so a constant such as 0.5 is neither a parameter nor a map nor a
    // function and counts nothing.
    for (const auto& w : strutil::Tokenize(CleanLine(line.fLine), " \t")) {
      int no = 0;
      if (OnlyDigits(w))
        raise(strutil::Atoi(w));
      else if (strutil::Contains(w, "map") && FilterNumber(w, "map", PXELO_MAP_OFFSET, no))
        usedMaps.push_back(no - PXELO_MAP_OFFSET);
      else if (strutil::Contains(w, "fun") && FilterNumber(w, "fun", PXELO_FUNC_OFFSET, no))
        usedFuncs.push_back(no - PXELO_FUNC_OFFSET);
    }
  }

  // FUNCTIONS, first pass: the functions THEORY names.
  for (const auto& line : funcs) {
    const std::string clean = CleanLine(line.fLine);
    int no = 0;
    // Scanning now, before the RUN blocks, fills usedMaps with the maps of these functions, so
    // that the first RUN pass can already resolve them.
    if (functionNo(clean, no) && std::find(usedFuncs.begin(), usedFuncs.end(), no) != usedFuncs.end())
      scanFunction(clean);
  }

  // RUN, first pass: parameter entries, functions named there, maps.
  const char* const keys[] = {"alpha", "beta", "alpha2", "beta2", "norm", "backgr.fit", "lifetime "};
  for (const auto& line : run) {
    const std::string clean = CleanLine(line.fLine);
    bool key = false;
    // The match is on any part of the line, so "alpha" also covers "alpha2". The blank after
    // "lifetime" keeps a longer word such as "lifetimecorrection" from matching.
    for (const char* k : keys)
      key = key || strutil::Contains(clean, k);
    if (key) {
      const PStringVector words = strutil::Tokenize(clean, " \t");
      // A key without a value names no parameter.
      if (words.size() < 2)
        continue;
      int no = 0;
      if (OnlyDigits(words[1]))
        raise(strutil::Atoi(words[1]));
      // "norm fun2" uses no parameter directly but makes function 2 used; its parameters are found
      // in the second pass over FUNCTIONS.
      if (strutil::Contains(words[1], "fun") && FilterNumber(words[1], "fun", PXELO_FUNC_OFFSET, no))
        usedFuncs.push_back(no - PXELO_FUNC_OFFSET);
    }
    if (strutil::Contains(clean, "map"))
      mapLookup(clean);
  }

  // FUNCTIONS, second pass: now also the functions of the RUN blocks.
  for (const auto& line : funcs) {
    const std::string clean = CleanLine(line.fLine);
    int no = 0;
    if (!functionNo(clean, no))
      continue;
    // usedFuncs can hold a number several times, and functions named in THEORY were scanned
    // before, so the counts can exceed the number of references. The test at the end only asks
    // whether a count is zero.
    for (int f : usedFuncs)
      if (f == no)
        scanFunction(clean);
  }

  // RUN, second pass: maps found in the functions.
  for (const auto& line : run) {
    const std::string clean = CleanLine(line.fLine);
    if (strutil::Contains(clean, "map"))
      mapLookup(clean);
  }

  // A parameter nothing refers to cannot influence the fit. A step of 0 marks it as fixed, and
  // GetNoOfFitParameters leaves it out for that reason.
  for (size_t i = 0; i < fParam.size(); ++i) {
    if (fParamInUse[i] == 0 && fParam[i].fStep != 0.0) {
      std::cerr << std::endl
                << ">> **WARNING** : Parameter No " << i + 1 << " is not used at all, will fix it" << std::endl;
      fParam[i].fStep = 0.0;
    }
  }
}

// Counts the distinct free parameters that one RUN block depends on. It collects direct numbers,
// functions and maps from the block and from THEORY, expands the functions, then the maps, and
// filters at the end. idx is zero-based. 0 is returned for a bad idx and for an undefined
// function, as well as when nothing is free.
unsigned int PYflHandler::GetNoOfFitParameters(unsigned int idx)
{
  if (idx >= fRuns.size()) {
    std::cerr << std::endl
              << ">> PYflHandler::GetNoOfFitParameters() **ERROR** idx=" << idx
              << ", out of range fRuns.size()=" << fRuns.size() << std::endl;
    return 0;
  }
  const PYflRunBlock& block = fRuns[idx];
  PIntVector params, funcs, maps;
  // One integer holds three cases: -1 is not set, values from PXELO_FUNC_OFFSET on are functions,
  // and anything else is a parameter number.
  auto paramOrFun = [&](int entry) {
    if (entry == -1)
      return;
    if (entry >= PXELO_FUNC_OFFSET)
      funcs.push_back(entry - PXELO_FUNC_OFFSET);
    else
      params.push_back(entry);
  };
  paramOrFun(block.GetNormParamNo());
  // The fitted background is taken as a plain parameter number, without the function case.
  if (block.GetBkgFitParamNo() != -1)
    params.push_back(block.GetBkgFitParamNo());
  paramOrFun(block.GetAlphaParamNo());
  paramOrFun(block.GetBetaParamNo());

  for (const auto& line : fTheory) {
    // An offset of 0 is passed to FilterNumber here, so maps and functions come back as their
    // plain numbers.
    for (const auto& w : strutil::Tokenize(CutComment(line.fLine), " \t")) {
      int no = 0;
      if (OnlyDigits(w))
        params.push_back(strutil::Atoi(w));
      else if (strutil::Contains(w, "map") && FilterNumber(w, "map", 0, no))
        maps.push_back(no);
      else if (strutil::Contains(w, "fun") && FilterNumber(w, "fun", 0, no))
        funcs.push_back(no);
    }
  }

  // Functions come before maps because expanding a function can add maps to the list, which the
  // loop further down then resolves.
  for (int f : funcs) {
    const PYflLineStructure* found = nullptr;
    for (const auto& line : fFunctions) {
      int no = -1;
      if (FilterNumber(line.fLine, "fun", 0, no) && no == f) {
        found = &line;
        break;
      }
    }
    // Without the definition the count would be too small, so 0 is returned instead of a partial
    // sum.
    if (found == nullptr) {
      std::cerr << std::endl
                << ">> PYflHandler::GetNoOfFitParameters() **ERROR** couldn't find fun" << f << std::endl
                << std::endl;
      return 0;
    }
    const std::string cut = CutComment(found->fLine);
    for (int n : NumbersAfter(cut, "par"))
      params.push_back(n);
    for (int m : NumbersAfter(cut, "map"))
      maps.push_back(m);
  }

  // Map slots beyond the block's map give -1 and count nothing.
  for (int m : maps)
    params.push_back(block.GetMap(static_cast<unsigned int>(m - 1)));

  // The set counts a parameter once however often it is used. The range test drops the -1 and 0
  // entries of maps, and the step test drops fixed parameters. With norm 3, THEORY using 3 and 5,
  // and a step of 0 for 5, the result is 1.
  std::set<int> distinct;
  for (int n : params)
    if (n >= 1 && n <= static_cast<int>(fParam.size()) && fParam[static_cast<size_t>(n - 1)].fStep != 0.0)
      distinct.insert(n);
  return static_cast<unsigned int>(distinct.size());
}

//-----------------------------------------------------------------------------
// Consistency checks
//-----------------------------------------------------------------------------
namespace
{

// Each entry is started on a new line, so callers pass the lines without line ends.
void Report(std::initializer_list<std::string> lines)
{
  for (const auto& l : lines)
    std::cerr << std::endl << l;
  std::cerr << std::endl;
}

// n is the one-based number of the RUN block, as a user counts them, not the index in fRuns.
std::string ErrHeader(size_t n)
{
  return ">> PYflHandler::CheckRunBlockIntegrity(): **ERROR** in RUN block number " + std::to_string(n);
}
std::string WarnHeader(size_t n)
{
  return ">> PYflHandler::CheckRunBlockIntegrity(): **WARNING** in RUN block number " + std::to_string(n);
}
const char* const kManual = ">>   Consider to check the manual ;-)";

} // namespace

// Checks that each RUN block, together with GLOBAL, has what its fit type needs. The lambdas are
// the single checks; the switch combines them per fit type. Checking ends at the first block that
// fails. The method can change the blocks: a missing packing is set to 1.
bool PYflHandler::CheckRunBlockIntegrity()
{
  const int noOfParams = static_cast<int>(fParam.size());
  for (size_t i = 0; i < fRuns.size(); ++i) {
    PYflRunBlock& run = fRuns[i];
    const size_t n = i + 1;
    // A fit type in the RUN block wins over the one in GLOBAL; -1 means not set.
    // CheckMaxLikelihood picks the type by the same rule.
    int fitType = run.GetFitType();
    if (fitType == -1)
      fitType = fGlobal.GetFitType();
    if (fitType == -1) {
      Report({">> PYflHandler::CheckRunBlockIntegrity(): **ERROR** fittype is neither defined in RUN block number " +
              std::to_string(n) + ", nor in the GLOBAL block."});
      return false;
    }

    // A range needs both ends. One missing end makes the block's range undefined, and GLOBAL helps
    // only when both of its ends are set, so the two sources are not mixed.
    const bool blockRangeUndef = run.GetFitRange(0) == PXELO_UNDEFINED || run.GetFitRange(1) == PXELO_UNDEFINED;
    const bool globalRangeDef = fGlobal.GetFitRange(0) != PXELO_UNDEFINED && fGlobal.GetFitRange(1) != PXELO_UNDEFINED;

    auto norm = [&]() {
      const int entry = run.GetNormParamNo();
      if (entry == -1) {
        Report({ErrHeader(n), ">>   Norm parameter number not defined. Necessary for single histogram fits."});
        return false;
      }
      // The entry holds a function number plus PXELO_FUNC_OFFSET. The bound here is the number of
      // functions; whether that very function is defined is found later by CheckFuncs.
      if (entry >= PXELO_FUNC_OFFSET) {
        const int f = entry - PXELO_FUNC_OFFSET;
        if (f > static_cast<int>(GetNoOfFuncs())) {
          Report({ErrHeader(n),
                  ">>   Norm parameter function number " + std::to_string(f) +
                      " is larger than the number of functions (" + std::to_string(GetNoOfFuncs()) + ").",
                  kManual});
          return false;
        }
      } else if (entry > noOfParams) {
        Report({ErrHeader(n),
                ">>   Norm parameter number " + std::to_string(entry) +
                    " is larger than the number of fit parameters (" + std::to_string(noOfParams) + ").",
                kManual});
        return false;
      }
      return true;
    };
    auto histo = [&](bool forward, const char* msg) {
      // Only the first histogram is looked at; a grouping with further entries needs no more to
      // count as given.
      if ((forward ? run.GetForwardHistoNo(0) : run.GetBackwardHistoNo(0)) == -1) {
        Report({ErrHeader(n), msg});
        return false;
      }
      return true;
    };
    auto alpha = [&](const char* msg) {
      if (run.GetAlphaParamNo() == -1) {
        Report({ErrHeader(n), msg, kManual});
        return false;
      }
      return true;
    };
    auto fitRangeA = [&]() {
      // A range given in bins in the RUN block is enough. In Fourier-only mode there is no fit, so
      // no range is asked for.
      if (fFourierOnly || run.IsFitRangeInBin())
        return true;
      if (blockRangeUndef && !fGlobal.IsFitRangeInBin() && !globalRangeDef) {
        Report({"PYflHandler::CheckRunBlockIntegrity(): **ERROR** in RUN block number " + std::to_string(n),
                "  Fit range is not defined. Necessary for single histogram fits."});
        return false;
      }
      return true;
    };
    // The caller supplies the message, since several fit types share this check. It also applies
    // in Fourier-only mode, unlike fitRangeA.
    auto fitRangeB = [&](const char* msg) {
      if (run.IsFitRangeInBin())
        return true;
      if (blockRangeUndef && !globalRangeDef) {
        Report({ErrHeader(n), msg});
        return false;
      }
      return true;
    };
    // Sets an upper limit only: fewer T0 entries than expected are accepted. The entries of the
    // RUN block and those of GLOBAL must each stay within it.
    auto t0Max = [&](size_t expected) {
      const size_t own = run.GetT0BinSize();
      const size_t global = fGlobal.GetT0BinSize();
      if (own <= expected && global <= expected)
        return true;
      std::cerr << std::endl << ErrHeader(n);
      if (own > expected)
        std::cerr << std::endl
                  << ">>   In RUN Block " << n << ": found " << own << " T0 entries. Expecting max. " << expected
                  << " entries.";
      if (global >= 2)
        std::cerr << std::endl
                  << ">>   In GLOBAL block: found " << global << " T0 entries. Expecting max. " << expected
                  << " entries. Needs to be fixed.";
      std::cerr
          << std::endl
          << ">>   In case you added runs, please use the key word 'addt0' to add the t0's of the runs to be added."
          << std::endl;
      return false;
    };
    auto t0PerDirection = [&]() {
      const size_t own = run.GetT0BinSize();
      const size_t global = fGlobal.GetT0BinSize();
      const size_t counts[2] = {2 * run.GetForwardHistoNoSize(), 2 * run.GetBackwardHistoNoSize()};
      const char* dirs[2] = {" in forward. Needs to be fixed.", " in backward. Needs to be fixed."};
      for (int d = 0; d < 2; ++d) {
        if (own > counts[d] && global > counts[d]) {
          Report({ErrHeader(n),
                  ">>   Found " + std::to_string(own) + " T0 entries. Expecting only " + std::to_string(counts[d]) +
                      dirs[d],
                  ">>   In GLOBAL block: " + std::to_string(global) + " T0 entries. Expecting only " +
                      std::to_string(counts[d]) + ". Needs to be fixed."});
          return false;
        }
      }
      return true;
    };
    // Never fails: it warns and stores a packing of 1 in the RUN block. It stands last in the
    // chains below, so the block is changed only after its other checks have passed.
    auto packing = [&](const char* msg) {
      if (run.GetPacking() == -1 && fGlobal.GetPacking() == -1) {
        Report({WarnHeader(n), msg});
        run.SetPacking(1);
      }
      return true;
    };
    // RRF frequency and packing are read from GLOBAL only, so a value in the RUN block cannot
    // stand in for them.
    auto rrf = [&]() {
      if (fGlobal.GetRRFUnitTag() == RRF_UNIT_UNDEF) {
        Report({">> PYflHandler::CheckRunBlockIntegrity(): **ERROR** no RRF frequency found in the GLOBAL block."});
        return false;
      }
      if (fGlobal.GetRRFPacking() == -1) {
        Report({">> PYflHandler::CheckRunBlockIntegrity(): **ERROR** no RRF packing found in the GLOBAL block."});
        return false;
      }
      return true;
    };
    const char* kP = ">>   Packing is neither defined here, nor in the GLOBAL block, will set it to 1.";
    const size_t nF = run.GetForwardHistoNoSize();
    const size_t nB = run.GetBackwardHistoNoSize();

    bool ok = true;
    // The checks are joined with &&, so the first one that fails ends the chain and the user sees
    // one problem at a time.
    switch (fitType) {
    case PXELO_FITTYPE_SINGLE_HISTO:
      // A single histogram fit has one T0 per forward histogram, hence the limit nF.
      ok = (fFourierOnly || norm()) &&
           histo(true, ">>   forward parameter number not defined. Necessary for single histogram fits.") &&
           fitRangeA() && t0Max(nF) && packing(kP);
      break;
    case PXELO_FITTYPE_SINGLE_HISTO_RRF:
      // Neither norm nor the ordinary packing is checked here; the packing of an RRF fit comes
      // from GLOBAL and is demanded by rrf.
      ok = histo(true, ">>   forward parameter number not defined. Necessary for single histogram RRF fits.") &&
           fitRangeA() && t0Max(nF) && rrf();
      break;
    case PXELO_FITTYPE_ASYM:
      // T0 entries are needed for both directions, so the limit is twice the larger grouping: two
      // forward and one backward histogram allow up to 4.
      ok = (fFourierOnly || alpha(">>   alpha parameter number missing which is needed for an asymmetry fit.")) &&
           histo(true, ">>   forward histogram number not defined. Necessary for asymmetry fits.") &&
           histo(false, ">>   backward histogram number not defined. Necessary for asymmetry fits.") &&
           fitRangeB(">>   Fit range is not defined, also NOT present in the GLOBAL block. Necessary for asymmetry "
                     "fits.") &&
           t0Max(2 * std::max(nF, nB)) && packing(kP);
      break;
    case PXELO_FITTYPE_ASYM_RRF:
      ok = (fFourierOnly || alpha(">>   alpha parameter number missing which is needed for an asymmetry RRF fit.")) &&
           histo(true, ">>   forward histogram number not defined. Necessary for asymmetry RRF fits.") &&
           histo(false, ">>   backward histogram number not defined. Necessary for asymmetry RRF fits.") &&
           fitRangeB(">>   Fit range is not defined, also NOT present in the GLOBAL block. Necessary for asymmetry "
                     "RRF fits.") &&
           t0Max(2 * std::max(nF, nB)) && rrf();
      break;
    // This fit type is known but has no checks of its own, so the block passes.
    case PXELO_FITTYPE_MU_MINUS:
      break;
    case PXELO_FITTYPE_BNMR:
      ok = histo(true, ">>   forward histogram number not defined. Necessary for asymmetry fits.") &&
           histo(false, ">>   backward histogram number not defined. Necessary for asymmetry fits.") &&
           fitRangeB(">>   Fit range is not defined, also NOT present in the GLOBAL block. Necessary for asymmetry "
                     "fits.") &&
           t0PerDirection() && packing(kP);
      break;
    case PXELO_FITTYPE_NON_MUSR:
      // The data columns can be given by index or by label, so this is an error only if both are
      // missing.
      if (run.GetXDataIndex() == -1 && run.GetXDataLabel()->empty()) {
        Report({ErrHeader(n), ">>   xy-data is missing. Necessary for non xeLO fits."});
        ok = false;
      } else if (blockRangeUndef && !globalRangeDef) {
        Report({ErrHeader(n), ">>   Fit range is not defined, neither in the RUN block, nor in the GLOBAL block.",
                ">>   Necessary for non xeLO fits."});
        ok = false;
      } else {
        // The return value is not needed, since packing cannot fail and ok is still true.
        packing(">>   Packing is not defined, will set it to 1.");
      }
      break;
    // Without this case a fit type that no branch handles would pass unchecked.
    default:
      Report(
          {">> PYflHandler::CheckRunBlockIntegrity(): **ERROR** fittype " + std::to_string(fitType) + " undefined."});
      ok = false;
      break;
    }
    if (!ok)
      return false;
  }
  return true;
}

// Compares each pair once, with exact, case-sensitive names. Returns true and leaves parX and parY
// alone if no name repeats.
bool PYflHandler::CheckUniquenessOfParamNames(unsigned int& parX, unsigned int& parY)
{
  bool unique = true;
  // Written as a + 1 < size because size() - 1 would wrap to a huge number for an empty list.
  for (size_t a = 0; a + 1 < fParam.size(); ++a) {
    for (size_t i = a + 1; i < fParam.size(); ++i) {
      if (fParam[a].fName == fParam[i].fName) {
        parX = static_cast<unsigned int>(a);
        parY = static_cast<unsigned int>(i);
        unique = false;
        // Leaves the inner loop only. With the names a, a, b, b the search goes on after the first
        // pair, and parX and parY end as 2 and 3.
        break;
      }
    }
  }
  return unique;
}

namespace
{

// A map or function number with the place it was found, kept for the message. lineOrBlock is a
// line number for references from THEORY or FUNCTIONS and a one-based RUN block number otherwise.
// where points to a string literal or is null, so nothing has to be freed.
struct Reference {
  int number;
  int lineOrBlock;
  const char* where;
};

} // namespace

// Gathers the map references of THEORY and FUNCTIONS, then looks each one up in the RUN blocks.
// All unresolved maps are reported before false is returned, so the user can correct them
// together.
bool PYflHandler::CheckMaps()
{
  std::vector<Reference> refs;
  auto collect = [&](const PYflLines& lines, const char* where) {
    for (const auto& line : lines) {
      if (!strutil::ContainsNoCase(line.fLine, "map"))
        continue;
      for (const auto& w : strutil::Tokenize(line.fLine, " \t")) {
        int no = 0;
        // FilterNumber decides whether the word is a proper map reference; the search for "map"
        // before it only saves the call for other words.
        if (strutil::ContainsNoCase(w, "map") && FilterNumber(w, "map", PXELO_MAP_OFFSET, no))
          refs.push_back({no - PXELO_MAP_OFFSET, line.fLineNo, where});
      }
    }
  };
  collect(fTheory, "theory-block ");
  collect(fFunctions, "functions-block ");

  bool ok = true;
  for (const auto& ref : refs) {
    bool resolved = false;
    // Map numbers are one-based, slots zero-based: map2 is looked up with GetMap(1). One RUN block
    // with a positive entry there is enough. map0 stays unresolved because of the first condition,
    // which also keeps ref.number - 1 from wrapping.
    for (const auto& run : fRuns)
      if (ref.number >= 1 && run.GetMap(static_cast<unsigned int>(ref.number - 1)) > 0)
        resolved = true;
    if (resolved)
      continue;
    std::cerr << std::endl
              << ">> PYflHandler::CheckMaps: **ERROR** map" << ref.number << " found in the " << ref.where << "in line "
              << ref.lineOrBlock << " is not present in the run-block!";
    if (ref.number == 0)
      std::cerr << std::endl << ">> by the way: map must be > 0 ...";
    std::cerr << std::endl;
    ok = false;
  }
  return ok;
}

// Works like CheckMaps for functions: references from THEORY and RUN are collected, then each must
// have a definition. All missing ones are reported.
bool PYflHandler::CheckFuncs()
{
  // In this mode HandleTheoryEntry keeps nothing, so there are no references from THEORY to
  // follow.
  if (fFourierOnly)
    return true;

  std::vector<Reference> refs;
  for (const auto& line : fTheory) {
    if (!strutil::ContainsNoCase(line.fLine, "fun"))
      continue;
    for (const auto& w : strutil::Tokenize(line.fLine, " \t")) {
      int no = 0;
      // The null where marks a reference from THEORY, and the message below chooses its wording by
      // it.
      if (strutil::ContainsNoCase(w, "fun") && FilterNumber(w, "fun", PXELO_FUNC_OFFSET, no))
        refs.push_back({no - PXELO_FUNC_OFFSET, line.fLineNo, nullptr});
    }
  }
  // Function references of the RUN blocks: norm, and also alpha and beta.
  for (size_t i = 0; i < fRuns.size(); ++i) {
    // A value below PXELO_FUNC_OFFSET is a plain parameter number or -1 for not set, and is no
    // function reference.
    const int entries[3] = {fRuns[i].GetNormParamNo(), fRuns[i].GetAlphaParamNo(), fRuns[i].GetBetaParamNo()};
    const char* names[3] = {" (norm)", " (alpha)", " (beta)"};
    for (int k = 0; k < 3; ++k)
      if (entries[k] >= PXELO_FUNC_OFFSET)
        refs.push_back({entries[k] - PXELO_FUNC_OFFSET, static_cast<int>(i + 1), names[k]});
  }

  bool ok = true;
  for (const auto& ref : refs) {
    // Matched by its number: fun12 does not define fun1.
    if (GetFuncIndex(ref.number) >= 0)
      continue;
    std::cerr << std::endl << ">> PYflHandler::CheckFuncs: **ERROR** fun" << ref.number << " found in the ";
    if (ref.where)
      std::cerr << "run-block No " << ref.lineOrBlock << ref.where << " is not present in the functions-block!";
    else
      std::cerr << "theory-block in line " << ref.lineOrBlock << " is not present in the functions-block!";
    std::cerr << std::endl;
    ok = false;
  }
  return ok;
}

// Warns about a histogram that is listed twice in one forward or backward grouping. It does not
// compare forward with backward, and it returns true in any case, so it cannot stop the reading.
bool PYflHandler::CheckHistoGrouping()
{
  // Equal histogram numbers are found by sorting (a grouping may hold a
  // million histograms); the pairs are reported in the order of the
  // grouping, at most kMaxReported of them per grouping.
  constexpr size_t kMaxReported = 100;
  for (size_t r = 0; r < fRuns.size(); ++r) {
    const PYflRunBlock& run = fRuns[r];
    for (int dir = 0; dir < 2; ++dir) {
      const size_t size = dir == 0 ? run.GetForwardHistoNoSize() : run.GetBackwardHistoNoSize();
      if (size < 2)
        continue;
      std::vector<std::pair<int, size_t>> sorted(size); // histogram number, position
      for (size_t k = 0; k < size; ++k) {
        const unsigned int uk = static_cast<unsigned int>(k);
        sorted[k] = {dir == 0 ? run.GetForwardHistoNo(uk) : run.GetBackwardHistoNo(uk), k};
      }
      // Pairs are ordered by histogram number, then by position. Equal numbers end up side by side
      // with ascending positions, so in each pair built below the first position is the smaller
      // one.
      std::sort(sorted.begin(), sorted.end());
      std::vector<std::pair<size_t, size_t>> pairs;
      size_t total = 0;
      // a and b enclose one run of equal numbers. For the grouping 3 5 3 3 the sorted list is
      // (3,0) (3,2) (3,3) (5,1); the first run gives the pairs 0-2, 0-3 and 2-3, and the 5 gives
      // none.
      for (size_t a = 0; a < size;) {
        size_t b = a + 1;
        while (b < size && sorted[b].first == sorted[a].first)
          ++b;
        for (size_t i = a; i < b; ++i) {
          // The cap is part of the loop condition, so a large group of equal numbers, which has a
          // quadratic number of pairs, ends quickly once the list is full.
          for (size_t j = i + 1; j < b && pairs.size() < kMaxReported; ++j)
            pairs.emplace_back(sorted[i].second, sorted[j].second);
        }
        // A run of k equal numbers has k * (k - 1) / 2 pairs, 3 for k = 3 and 0 for k = 1. This
        // counts those beyond the cap too, for the closing message.
        total += (b - a) * (b - a - 1) / 2;
        a = b;
      }
      // The pairs were collected by histogram number; sorting them by position restores the order
      // of the grouping.
      std::sort(pairs.begin(), pairs.end());
      const char* name = dir == 0 ? "forward" : "backward";
      for (const auto& p : pairs)
        Report({">> PYflHandler::CheckHistoGrouping: **WARNING** grouping identical histograms!!",
                ">> run no " + std::to_string(r + 1) + ", " + name + " histo " + std::to_string(p.first + 1) +
                    " == " + name + " histo " + std::to_string(p.second + 1) + ".",
                ">> this really doesn't make any sense, but you are the boss."});
      if (total > pairs.size())
        Report({">> PYflHandler::CheckHistoGrouping: **WARNING** and " + std::to_string(total - pairs.size()) +
                " more pairs of identical " + name + " histograms in run no " + std::to_string(r + 1) + "."});
    }
  }
  return true;
}

bool PYflHandler::CheckAddRunParameters()
{
  for (size_t i = 0; i < fRuns.size(); ++i) {
    const PYflRunBlock& run = fRuns[i];
    // The list of run names includes the main run, so three names need two addt0 entries. No addt0
    // at all is accepted, and so is a single run with addt0 entries.
    if (run.GetRunNameSize() > 1 && run.GetAddT0BinEntries() > 0 &&
        run.GetRunNameSize() != run.GetAddT0BinEntries() + 1) {
      Report({">> PYflHandler::CheckAddRunParameters: **ERROR** # of addt0 != # of addruns.",
              ">> Run #" + std::to_string(i + 1)});
      return false;
    }
  }
  return true;
}

// Makes the RRF settings of GLOBAL agree with the fit types. Without a frequency, leftover packing
// and phase are dropped with a warning. With one, every fit type involved must be an RRF type.
// What is left after that is an RRF fit, which needs both frequency and packing.
bool PYflHandler::CheckRRFSettings()
{
  const int g = fGlobal.GetFitType();
  const double freq = fGlobal.GetRRFFreq(fGlobal.GetRRFUnit().c_str());
  const char* kIncompatible = ">>    RRF settings in the GLOBAL section. This is NOT compatible. Fix it first.";

  if (freq == PXELO_RRF_FREQ_UNDEF) {
    // Resetting to -1, the value for not set, keeps later code from taking the packing as a valid
    // RRF setting.
    if (fGlobal.GetRRFPacking() != -1) {
      std::cerr << std::endl
                << ">> PYflHandler::CheckRRFSettings: **WARNING** found in the GLOBAL section rrf_packing, without";
      std::cerr << std::endl
                << ">>     rrf_freq. Doesn't make any sense. Will drop rrf_packing" << std::endl
                << std::endl;
      fGlobal.SetRRFPacking(-1);
    }
    if (fGlobal.GetRRFPhase() != 0.0) {
      std::cerr << std::endl
                << ">> PYflHandler::CheckRRFSettings: **WARNING** found in the GLOBAL section rrf_phase, without";
      std::cerr << std::endl
                << ">>     rrf_freq. Doesn't make any sense. Will drop rrf_phase" << std::endl
                << std::endl;
      fGlobal.SetRRFPhase(0.0);
    }
    // No frequency and no RRF type in GLOBAL, which includes no type at all: nothing is left to
    // check here.
    if (!IsRRFType(g))
      return true;
  } else if (g == -1) {
    // GLOBAL names no fit type, so each RUN block must name an RRF type itself. A block without a
    // type has -1, which is no RRF type, and fails.
    for (const auto& run : fRuns) {
      if (!IsRRFType(run.GetFitType())) {
        Report({">> PYflHandler::CheckRRFSettings: **ERROR** found RUN with fittype " +
                    std::to_string(run.GetFitType()) + " and",
                kIncompatible});
        return false;
      }
    }
  } else if (!IsRRFType(g)) {
    Report({">> PYflHandler::CheckRRFSettings: **ERROR** found GLOBAL fittype " + std::to_string(g) + " and",
            kIncompatible});
    return false;
  }

  // Can be true here only if GLOBAL asks for an RRF fit, since the other case without a frequency
  // has returned above.
  if (freq == PXELO_RRF_FREQ_UNDEF) {
    Report({">> PYflHandler::CheckRRFSettings: **ERROR** RRF fit chosen, but",
            ">>    no RRF frequency found in the GLOBAL section! Fix it."});
    return false;
  }
  if (fGlobal.GetRRFPacking() == -1) {
    Report({">> PYflHandler::CheckRRFSettings: **ERROR** RRF fit chosen, but",
            ">>    no RRF packing found in the GLOBAL section! Fix it."});
    return false;
  }
  return true;
}

// Falls back to chi square for the whole fit as soon as one RUN block has a type without a
// likelihood fit, because fStatistic applies to all blocks together. With chi square already
// chosen there is nothing to do.
void PYflHandler::CheckMaxLikelihood()
{
  if (fStatistic.fChisq)
    return;
  for (const auto& run : fRuns) {
    int fitType = run.GetFitType();
    if (fitType == -1)
      fitType = fGlobal.GetFitType();
    if (fitType != PXELO_FITTYPE_SINGLE_HISTO && fitType != PXELO_FITTYPE_MU_MINUS) {
      std::cerr << std::endl
                << ">> PYflHandler::CheckMaxLikelihood: **WARNING**: Maximum Log Likelihood Fit is only implemented";
      std::cerr << std::endl
                << ">>    for Single Histogram and Mu Minus Fits. Will fall back to Chi Square Fit." << std::endl
                << std::endl;
      fStatistic.fChisq = true;
      return;
    }
  }
}

// Carries the lifetime correction of a RUN block over to the plots that show it. One corrected run
// switches it on for the whole plot, and the flag is never cleared here.
void PYflHandler::CheckLegacyLifetimecorrection()
{
  for (auto& plot : fPlots) {
    for (int r : plot.fRuns) {
      // Run numbers in a plot are one-based. Numbers without a RUN block are passed over silently,
      // which also keeps the index within fRuns.
      if (r >= 1 && static_cast<size_t>(r) <= fRuns.size() && fRuns[static_cast<size_t>(r - 1)].IsLifetimeCorrected())
        plot.fLifeTimeCorrection = true;
    }
  }
}
