// FOURIER block parser with its three forms of the phase line.
#include "PYflHandler.h"

#include <climits>
#include <cstdint>
#include <iostream>

#include "PYflReadUtil.h"
#include "StrUtil.h"

namespace
{

// True for an empty string as well. Tabs do not count as blanks here.
bool OnlyBlanks(const std::string& s)
{
  return s.find_first_not_of(' ') == std::string::npos;
}

void FourierBlockError(const PYflLineStructure& line)
{
  std::cerr << std::endl
            << ">> PYflHandler::HandleFourierEntry: **ERROR** in line " << line.fLineNo << ":" << std::endl;
  std::cerr << std::endl << ">> " << line.fLine << std::endl;
  std::cerr << std::endl << ">> FOURIER block syntax, parameters in [] are optinal:" << std::endl;
  std::cerr << std::endl << ">> FOURIER" << std::endl;
  std::cerr << ">> [units Gauss | MHz | Mc/s]" << std::endl;
  std::cerr << ">> [fourier_power n # n is a number such that zero padding up to 2^n will be used]" << std::endl;
  std::cerr << ">>    n=0 means no zero padding" << std::endl;
  std::cerr << ">>    0 <= n <= 20 are allowed values" << std::endl;
  std::cerr << ">> [dc-corrected true | false]" << std::endl;
  std::cerr << ">> [apodization none | weak | medium | strong]" << std::endl;
  std::cerr << ">> [plot real | imag | real_and_imag | power | phase | phase_opt_real]" << std::endl;
  std::cerr << ">> [phase valList | parList | parIterList [# comment]]" << std::endl;
  std::cerr << ">>     valList : val [sep val ... sep val]. sep=' ,;\\t'" << std::endl;
  std::cerr << ">>     parList : parX0 [sep parX1 ... sep parX1]" << std::endl;
  std::cerr << ">>     parIterList : par(X0,offset,#param), with X0=first parameter number" << std::endl;
  std::cerr << ">>                   offset=parameter offset, #param=number of phase parameters." << std::endl;
  std::cerr << ">> [range_for_phase_correction min max | all]" << std::endl;
  std::cerr << ">> [range min max]" << std::endl;
}

// Index (from 1) of word among names compared without regard to case; 0
// when it is none of them.
int WordTag(const std::string& word, std::initializer_list<const char*> names)
{
  int tag = 1;
  for (const char* name : names) {
    if (strutil::EqualsNoCase(word, name))
      return tag;
    ++tag;
  }
  return 0;
}

} // namespace

// Sets the "not given" state that a block starts from. For fFourierPower this has to be -1, as 0
// is a valid entry, and a fPhaseRef of -1 means that no parameter is the reference.
// fPhaseIncrement is left alone; HandleFourierEntry carries it over.
void PYflHandler::InitFourierParameterStructure(PYflFourierStructure& fourier)
{
  fourier.fFourierBlockPresent = false;
  fourier.fUnits = FOURIER_UNIT_NOT_GIVEN;
  fourier.fDCCorrected = false;
  fourier.fFourierPower = -1;
  fourier.fApodization = FOURIER_APOD_NOT_GIVEN;
  fourier.fPlotTag = FOURIER_PLOT_NOT_GIVEN;
  fourier.fPhaseRef = -1;
  fourier.fPhaseParamNo.clear();
  fourier.fPhase.clear();
  fourier.fRangeForPhaseCorrection = {{-1.0, -1.0}};
  fourier.fPlotRange = {{-1.0, -1.0}};
}

// Cuts at the first '#'; blanks in front of it stay in truncStr.
void PYflHandler::RemoveComment(const std::string& str, std::string& truncStr)
{
  const size_t pos = str.find('#');
  truncStr = pos == std::string::npos ? str : str.substr(0, pos);
}

// First of the three phase parsers to be tried. The result false with error still unset means "not
// a list of values", which tells the caller to try the parameter forms; false with error set ends
// the parsing.
bool PYflHandler::ParseFourierPhaseValueVector(PYflFourierStructure& fourier, const std::string& str, bool& error)
{
  const PStringVector tok = strutil::Tokenize(str, " ,;\t");
  // The first token is the keyword. The caller has counted tokens with the comment still in place,
  // so a line such as "phase # none" is caught only here.
  if (tok.size() < 2) {
    error = true;
    return false;
  }
  // The first entry decides the form: once it is a number, all others must be numbers too.
  if (!yflread::IsNumber(tok[1]))
    return false;
  for (size_t i = 1; i < tok.size(); ++i) {
    if (!yflread::IsNumber(tok[i])) {
      std::cerr << std::endl << ">> PYflHandler::ParseFourierPhaseValueVector: **ERROR** in Fourier phase line.";
      std::cerr << std::endl
                << ">>     Attempt to mix val, parX? This is currently not supported." << std::endl
                << std::endl;
      error = true;
      return false;
    }
    fourier.fPhase.push_back(strutil::Atof(tok[i]));
  }
  return true;
}

// Reads lists such as "parR1, par2, par3" in two passes: the first looks at the form of the tokens
// and counts references, the second converts and stores the numbers. For a first phase line in the
// iterator form it stores nothing and returns false without an error, which sends the caller on to
// ParseFourierPhaseParIterVector.
bool PYflHandler::ParseFourierPhaseParVector(PYflFourierStructure& fourier, const std::string& str, bool& error)
{
  const PStringVector tok = strutil::Tokenize(str, " ,;\t");
  if (tok.size() < 2) {
    error = true;
    return false;
  }
  const size_t wanted = tok.size() - 1;
  auto multipleRefs = []() {
    std::cerr << ">> PYflHandler::ParseFourierPhaseParVector: **ERROR** found multiple parR's! Only one reference "
                 "phase is accepted."
              << std::endl;
  };

  int refCount = 0;
  bool iterForm = false;
  for (size_t i = 1; i < tok.size(); ++i) {
    const std::string& w = tok[i];
    // Has to come before the plain "par" test, which these tokens would pass too. The separators
    // include the comma, so "par(1,1,3)" arrives here in pieces, starting with "par(1"; the
    // iterator parser therefore works on the whole line again.
    if (strutil::BeginsWith(w, "par(") || strutil::BeginsWith(w, "parR(")) {
      iterForm = true;
      break;
    }
    if (!strutil::BeginsWith(w, "par")) {
      std::cerr << ">> PYflHandler::ParseFourierPhaseParVector: **ERROR** found unhandable token '" << w << "'"
                << std::endl;
      error = true;
      if (refCount >= 2)
        multipleRefs();
      return fourier.fPhaseParamNo.size() == wanted;
    }
    if (strutil::BeginsWith(w, "parR"))
      ++refCount;
  }

  // No error flag is set here. The caller goes on to the iterator parser, which turns down a line
  // starting with, say, "parR1" because no bracket follows, and so the line still ends as an
  // error.
  if (refCount > 1) {
    multipleRefs();
    return fourier.fPhaseParamNo.size() == wanted;
  }
  if (iterForm)
    return fourier.fPhaseParamNo.size() == wanted;

  for (size_t i = 1; i < tok.size(); ++i) {
    // "parR" also begins with "par", so the longer prefix decides how much to cut: "parR3" loses
    // four characters and "par3" three, both leaving "3".
    const bool ref = strutil::BeginsWith(tok[i], "parR");
    const std::string num = tok[i].substr(ref ? 4 : 3);
    if (!strutil::IsDigit(num)) {
      std::cerr << ">> PYflHandler::ParseFourierPhaseParVector: **ERROR** found token '" << tok[i]
                << "' which is not parX with X an integer." << std::endl;
      // Drops the numbers stored so far, so that no partial list is left behind.
      fourier.fPhaseParamNo.clear();
      error = true;
      break;
    }
    const int no = strutil::Atoi(num);
    if (ref)
      fourier.fPhaseRef = no;
    fourier.fPhaseParamNo.push_back(no);
  }
  return fourier.fPhaseParamNo.size() == wanted;
}

// Expands par(X0, offset, #param) into single parameter numbers: par(3,2,4) gives 3, 5, 7, 9. With
// parR the first parameter, X0, is the reference. Whether the numbers exist as parameters is
// checked by the caller, not here.
bool PYflHandler::ParseFourierPhaseParIterVector(PYflFourierStructure& fourier, const std::string& str, bool& error)
{
  // Skips the five letters of "phase"; the caller has matched the keyword at the very start of the
  // line and removed the comment.
  std::string rest = str.size() > 5 ? str.substr(5) : std::string();
  rest = strutil::Strip(rest, strutil::StripMode::kLeading, ' ');
  bool ref = false;
  if (strutil::BeginsWith(rest, "parR(")) {
    ref = true;
  } else if (!strutil::BeginsWith(rest, "par(")) {
    std::cout << ">> PYflHandler::ParseFourierPhaseParIterVector: **ERROR** token should start with 'par(' or "
                 "'parR(', found: '"
              << rest << "' -> ERROR" << std::endl;
    error = true;
    return false;
  }
  rest = rest.substr(ref ? 5 : 4);
  rest = strutil::Strip(rest, strutil::StripMode::kTrailing, ' ');
  // Cuts at the last closing bracket, which also drops anything written after it. A missing
  // bracket is tolerated.
  const size_t close = rest.rfind(')');
  if (close != std::string::npos)
    rest.resize(close);

  const PStringVector items = strutil::Tokenize(rest, ",;");
  if (items.size() != 3) {
    std::cerr << ">> PYflHandler::ParseFourierPhaseParIterVector: **ERROR** wrong syntax for the expected par(X0, "
                 "offset, #param)."
              << std::endl;
    error = true;
    return false;
  }
  const char* names[3] = {"X0='", "offset='", "#Param='"};
  int value[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    if (!strutil::IsDigit(items[static_cast<size_t>(i)])) {
      std::cerr << ">> PYflHandler::ParseFourierPhaseParIterVector: **ERROR** " << names[i]
                << items[static_cast<size_t>(i)] << "' is not an integer." << std::endl;
      error = true;
      return false;
    }
    value[i] = strutil::Atoi(items[static_cast<size_t>(i)]);
  }
  // Each phase needs a parameter of its own: more phases than parameters
  // cannot be meant (and a huge count would never end).
  if (static_cast<size_t>(value[2]) > fParam.size()) {
    std::cerr << ">> PYflHandler::ParseFourierPhaseParIterVector: **ERROR** #Param=" << value[2]
              << " is larger than the number of fit parameters " << fParam.size() << "." << std::endl;
    error = true;
    return false;
  }

  fourier.fPhaseRef = ref ? value[0] : -1;
  for (int k = 0; k < value[2]; ++k) {
    // Computed in 64 bits because the product of two int values may not fit an int. Numbers that
    // are too large are held at INT_MAX, which the caller's check against the parameter count then
    // refuses.
    const int64_t no = static_cast<int64_t>(value[0]) + static_cast<int64_t>(k) * value[1];
    fourier.fPhaseParamNo.push_back(no > INT_MAX ? INT_MAX : static_cast<int>(no));
  }
  return true;
}

// Parses the block into a local structure and copies it to fFourier only after every line has been
// accepted, so a failed call leaves fFourier as it was. An empty block counts as success and
// changes nothing. The phase line looks up start values in fParam, so the fit parameters must be
// loaded before this is called.
bool PYflHandler::HandleFourierEntry(PYflLines& lines)
{
  if (lines.empty())
    return true;

  PYflFourierStructure fourier;
  InitFourierParameterStructure(fourier);
  fourier.fFourierBlockPresent = true;

  // These point into lines, which must not be changed while they are in use.
  const PYflLineStructure* rangeLine = nullptr;
  const PYflLineStructure* errorLine = nullptr;

  for (const auto& line : lines) {
    const std::string& text = line.fLine;
    const PStringVector tok = strutil::Tokenize(text, " \t");
    const size_t n = tok.size();
    bool error = false;

    // Keywords are matched as prefixes at the start of the line, so the longer one has to be
    // tested first: fourier_power before fourier, and range_for_phase_correction before range.
    if (strutil::BeginsWithNoCase(text, "units")) {
      // The position in the list is the value stored in fUnits, so reordering the names changes
      // what is stored. The same holds for apodization and plot below.
      const int tag = n >= 2 ? WordTag(tok[1], {"gauss", "tesla", "mhz", "mc/s"}) : 0;
      if (tag == 0)
        error = true;
      else
        fourier.fUnits = tag;
    } else if (strutil::BeginsWithNoCase(text, "fourier_power")) {
      // The digit test comes first, so only a number reaches the limit check; 0 and 20 are both
      // accepted.
      if (n < 2 || !strutil::IsDigit(tok[1]) || strutil::Atoi(tok[1]) > 20)
        error = true;
      else
        fourier.fFourierPower = strutil::Atoi(tok[1]);
    } else if (strutil::BeginsWithNoCase(text, "dc-corrected")) {
      if (n >= 2 && (strutil::EqualsNoCase(tok[1], "true") || tok[1] == "1"))
        fourier.fDCCorrected = true;
      else if (n >= 2 && (strutil::EqualsNoCase(tok[1], "false") || tok[1] == "0"))
        fourier.fDCCorrected = false;
      else
        error = true;
    } else if (strutil::BeginsWithNoCase(text, "apodization")) {
      const int tag = n >= 2 ? WordTag(tok[1], {"none", "weak", "medium", "strong"}) : 0;
      if (tag == 0)
        error = true;
      else
        fourier.fApodization = tag;
    } else if (strutil::BeginsWithNoCase(text, "plot")) {
      const int tag =
          n >= 2 ? WordTag(tok[1], {"real", "imag", "real_and_imag", "power", "phase", "phase_opt_real"}) : 0;
      if (tag == 0)
        error = true;
      else
        fourier.fPlotTag = tag;
    } else if (strutil::BeginsWithNoCase(text, "phase")) {
      if (n < 2) {
        error = true;
      } else {
        std::string str;
        // Without this the words of a trailing comment would be read as further phase entries.
        RemoveComment(text, str);
        bool ok = ParseFourierPhaseValueVector(fourier, str, error);
        // The next form is tried only while no parser has flagged an error; a line that none of
        // them accepts becomes an error below.
        if (!ok && !error) {
          ok = ParseFourierPhaseParVector(fourier, str, error);
          if (!ok && !error)
            ok = ParseFourierPhaseParIterVector(fourier, str, error);
        }
        if (!ok)
          error = true;
        const int noOfParams = static_cast<int>(fParam.size());
        if (!error && !fourier.fPhaseParamNo.empty()) {
          // Runs through the whole list without stopping, so that every number out of range gets
          // its own message.
          for (int no : fourier.fPhaseParamNo) {
            if (no > noOfParams) {
              std::cerr << ">> PYflHandler::HandleFourierEntry: found Fourier parameter entry par" << no
                        << " > #Param = " << noOfParams << std::endl;
              error = true;
            } else if (no < 1) {
              std::cerr << ">> PYflHandler::HandleFourierEntry: found Fourier parameter entry par" << no
                        << ", parameters are numbered from 1" << std::endl;
              error = true;
            }
          }
        }
        // The reference is checked also when the iterator gave no phases.
        if (!error && fourier.fPhaseRef != -1 && (fourier.fPhaseRef < 1 || fourier.fPhaseRef > noOfParams)) {
          std::cerr << ">> PYflHandler::HandleFourierEntry: found Fourier reference phase parR" << fourier.fPhaseRef
                    << " outside the parameters 1.." << noOfParams << std::endl;
          error = true;
        }
        if (!error && !fourier.fPhaseParamNo.empty()) {
          // Phases from the start values, relative to the reference phase.
          const double refValue =
              fourier.fPhaseRef == -1 ? 0.0 : fParam[static_cast<size_t>(fourier.fPhaseRef - 1)].fValue;
          fourier.fPhase.clear();
          for (int no : fourier.fPhaseParamNo) {
            const double value = fParam[static_cast<size_t>(no - 1)].fValue;
            // The reference keeps its own value and the others are added to it: with parR1, par2,
            // par3 and start values 10, 5, 7 the phases are 10, 15, 17.
            fourier.fPhase.push_back(no == fourier.fPhaseRef ? value : value + refValue);
          }
        }
      }
    } else if (strutil::BeginsWithNoCase(text, "range_for_phase_correction")) {
      // Only remembered here, because "all" needs the plot range and the range line may come later
      // in the block. If the keyword is repeated, the last line counts.
      rangeLine = &line;
    } else if (strutil::BeginsWithNoCase(text, "range")) {
      if (n < 3) {
        error = true;
      } else {
        for (size_t i = 0; i < 2; ++i) {
          if (yflread::IsNumber(tok[i + 1]))
            fourier.fPlotRange[i] = strutil::Atof(tok[i + 1]);
          else
            error = true;
        }
      }
    } else if (strutil::BeginsWithNoCase(text, "fourier")) {
      // the keyword line
    } else if (!((!text.empty() && text[0] == '#') || OnlyBlanks(text))) {
      error = true;
    }

    // Parsing stops at the first bad line, so a single line is reported.
    if (error) {
      errorLine = &line;
      break;
    }
  }

  // With all lines read, the plot range is final: "range_for_phase_correction all" followed by
  // "range 0 5" gives 0 to 5. The token count must match exactly, so extra words are refused here,
  // while the range line ignores them.
  if (errorLine == nullptr && rangeLine != nullptr) {
    const PStringVector tok = strutil::Tokenize(rangeLine->fLine, " \t");
    bool ok = false;
    if (tok.size() == 2 && strutil::EqualsNoCase(tok[1], "all")) {
      // Without a range line this copies the -1, -1 set at the start.
      fourier.fRangeForPhaseCorrection = fourier.fPlotRange;
      ok = true;
    } else if (tok.size() == 3 && yflread::IsNumber(tok[1]) && yflread::IsNumber(tok[2])) {
      fourier.fRangeForPhaseCorrection[0] = strutil::Atof(tok[1]);
      fourier.fRangeForPhaseCorrection[1] = strutil::Atof(tok[2]);
      ok = true;
    }
    if (!ok)
      errorLine = rangeLine;
  }

  if (errorLine != nullptr) {
    FourierBlockError(*errorLine);
    return false;
  }

  // The block has no entry for the phase increment and the local structure never sets it, so the
  // present value is taken over before the assignment replaces the whole structure.
  fourier.fPhaseIncrement = fFourier.fPhaseIncrement;
  fFourier = fourier;
  return true;
}
