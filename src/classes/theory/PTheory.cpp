/*
 * Turns the lines of a THEORY block into a sum of products of relaxation functions and evaluates
 * it at given times. Each function line becomes a node: fMul links the factors of a product, fAdd
 * links the first nodes of successive products, and the top node owns the further nodes and lists
 * them, itself first, in fNodes. The top constructor parses the lines, rewrites the block in
 * canonical form and then loads the user functions. For evaluation there are two paths: Func
 * resolves the parameters on every call into local buffers, while FuncBlock reads the values that
 * Prepare stored in the nodes, so Prepare has to run first whenever parameters change.
 */
#include "PTheory.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "PUserFcnBase.h"
#include "PUserFcnRegistry.h"
#include "PYflHandler.h"
#include "StrUtil.h"

// Columns: type, number of parameters without the time shift, name, abbreviation, and the comments
// that the rewrite appends without and with a time shift. The 0 of polynom and userFcn means a
// free number of parameters, which is why ParseLine leaves these two out of its count checks.
const PTheoDataBase fgTheoDataBase[THEORY_MAX] = {
    {THEORY_CONST, 1, "const", "c", "", ""},
    {THEORY_ASYMMETRY, 1, "asymmetry", "a", "", ""},
    {THEORY_SIMPLE_EXP, 1, "simplExpo", "se", "(rate)", "(rate tshift)"},
    {THEORY_GENERAL_EXP, 2, "generExpo", "ge", "(rate exponent)", "(rate exponent tshift)"},
    {THEORY_SIMPLE_GAUSS, 1, "simpleGss", "sg", "(rate)", "(rate tshift)"},
    {THEORY_STATIC_GAUSS_KT, 1, "statGssKt", "stg", "(rate)", "(rate tshift)"},
    {THEORY_STATIC_GAUSS_KT_LF, 2, "statGssKTLF", "sgktlf", "(frequency damping)", "(frequency damping tshift)"},
    {THEORY_DYNAMIC_GAUSS_KT_LF, 3, "dynGssKTLF", "dgktlf", "(frequency damping hopping-rate)",
     "(frequency damping hopping-rate tshift)"},
    {THEORY_STATIC_LORENTZ_KT, 1, "statExpKT", "sekt", "(rate)", "(rate tshift)"},
    {THEORY_STATIC_LORENTZ_KT_LF, 2, "statExpKTLF", "sektlf", "(frequency damping)", "(frequency damping tshift)"},
    {THEORY_DYNAMIC_LORENTZ_KT_LF, 3, "dynExpKTLF", "dektlf", "(frequency damping hopping-rate)",
     "(frequency damping hopping-rate tshift)"},
    {THEORY_COMBI_LGKT, 2, "combiLGKT", "lgkt", "(lorentzRate gaussRate)", "(lorentzRate gaussRate tshift)"},
    {THEORY_STR_KT, 2, "strKT", "skt", "(rate beta)", "(rate beta tshift)"},
    {THEORY_SPIN_GLASS, 3, "spinGlass", "spg", "(rate hopprate order)", "(rate hopprate order tshift)"},
    {THEORY_RANDOM_ANISOTROPIC_HYPERFINE, 2, "rdAnisoHf", "rahf", "(frequency rate)", "(frequency rate tshift)"},
    {THEORY_ABRAGAM, 2, "abragam", "ab", "(rate hopprate)", "(rate hopprate tshift)"},
    {THEORY_TF_COS, 2, "TFieldCos", "tf", "(phase frequency)", "(phase frequency tshift)"},
    {THEORY_INTERNAL_FIELD, 5, "internFld", "if", "(fraction phase frequency Trate Lrate)",
     "(fraction phase frequency Trate Lrate tshift)"},
    {THEORY_INTERNAL_FIELD_GK, 5, "internFldGK", "ifgk", "(fraction frequency sigma lambda beta)",
     "(fraction frequency sigma lambda beta tshift)"},
    {THEORY_INTERNAL_FIELD_LL, 5, "internFldLL", "ifll", "(fraction frequency sigma lambda beta)",
     "(fraction frequency sigma lambda beta tshift)"},
    {THEORY_BESSEL, 2, "bessel", "b", "(phase frequency)", "(phase frequency tshift)"},
    {THEORY_INTERNAL_BESSEL, 5, "internBsl", "ib", "(fraction phase frequency Trate Lrate)",
     "(fraction phase frequency Trate Lrate tshift)"},
    {THEORY_SKEWED_GAUSS, 4, "skewedGss", "skg", "(phase frequency rate_m rate_p)",
     "(phase frequency rate_m rate_p tshift)"},
    {THEORY_STATIC_NK_ZF, 2, "staticNKZF", "snkzf", "(damping_D0 R_b)", "(damping_D0 R_b tshift)"},
    {THEORY_STATIC_NK_TF, 4, "staticNKTF", "snktf", "(phase frequency damping_D0 R_b)",
     "(phase frequency damping_D0 R_b tshift)"},
    {THEORY_DYNAMIC_NK_ZF, 3, "dynamicNKZF", "dnkzf", "(damping_D0 R_b nu_c)", "(damping_D0 R_b nu_c tshift)"},
    {THEORY_DYNAMIC_NK_TF, 5, "dynamicNKTF", "dnktf", "(phase frequency damping_D0 R_b nu_c)",
     "(phase frequency damping_D0 R_b nu_c tshift)"},
    {THEORY_MU_MINUS_EXP_TF, 6, "muMinusExpTF", "mmsetf", "(N0 tau A lambda phase nu)",
     "(N0 tau A lambda phase nu tshift)"},
    {THEORY_POLYNOM, 0, "polynom", "p", "(tshift p0 p1 ... pn)", "(tshift p0 p1 ... pn)"},
    {THEORY_USER_FCN, 0, "userFcn", "u", "", ""},
};

namespace
{

// Full names are searched through the whole table before abbreviations, so a name wins over an
// equal abbreviation in an earlier row. The result points into the static table and must not be
// deleted.
const PTheoDataBase* LookUp(const std::string& name)
{
  for (const auto& e : fgTheoDataBase)
    if (strutil::EqualsNoCase(name, e.fName))
      return &e;
  for (const auto& e : fgTheoDataBase)
    if (strutil::EqualsNoCase(name, e.fAbbrev))
      return &e;
  return nullptr;
}

// Drops the text from the first c on, when c is not the first character.
void CutAt(std::string& s, char c)
{
  // "se 2 (rate)" cut at '(' becomes "se 2 ". A line that begins with c stays whole, so the caller
  // still has a first word to look up and to report as undefined.
  const auto pos = s.find(c);
  if (pos != std::string::npos && pos > 0)
    s.erase(pos);
}

// "<prefix><digits>...": true and the number when the word reads so.
bool ReadPrefixed(const std::string& word, const char* prefix, unsigned long& n)
{
  if (!strutil::BeginsWith(word, prefix))
    return false;
  // "map12" with the prefix "map" gives 12, while "map" and "mapx" are refused. Text after the
  // digits is ignored, and strtoul returns the largest unsigned long on overflow, so callers have
  // to check the range.
  const std::string rest = word.substr(std::char_traits<char>::length(prefix));
  if (rest.empty() || !std::isdigit(static_cast<unsigned char>(rest[0])))
    return false;
  n = std::strtoul(rest.c_str(), nullptr, 10);
  return true;
}

// The first character must be a digit, so signed words such as "-1" are refused. Reading stops at
// the first other character: "12abc" gives 12.
bool ReadNumber(const std::string& word, unsigned long& n)
{
  if (word.empty() || !std::isdigit(static_cast<unsigned char>(word[0])))
    return false;
  n = std::strtoul(word.c_str(), nullptr, 10);
  return true;
}

// fmt must take exactly one string. The first snprintf also measures: when the text does not fit
// into buf, len is the length needed, and the second call writes into a string with one extra
// place for the terminating zero, which resize then drops.
std::string Format(const char* fmt, const std::string& s)
{
  char buf[64];
  const int len = std::snprintf(buf, sizeof(buf), fmt, s.c_str());
  if (len >= 0 && static_cast<std::size_t>(len) < sizeof(buf))
    return buf;
  std::string out(static_cast<std::size_t>(len) + 1, '\0');
  std::snprintf(&out[0], out.size(), fmt, s.c_str());
  out.resize(static_cast<std::size_t>(len));
  return out;
}

// A word right-justified in 6 characters, with at least one blank before
// it, so that long words never run into the one before.
std::string Word6(const std::string& w)
{
  // "12" becomes four blanks and "12"; "map123" already fills the six characters and gets one
  // blank in front.
  return w.size() >= 6 ? " " + w : Format("%6s", w);
}

// A line that separates two products: its first word is "+" (as the
// canonical rewrite writes it); a "+" elsewhere is text.
bool IsSeparator(const std::string& text)
{
  const auto tokens = strutil::Tokenize(text, " \t");
  return !tokens.empty() && tokens[0] == "+";
}

// A line that names a user function: "userFcn" anywhere (any case), or the
// abbreviation "u" as its first word.
bool IsUserFcnLine(const std::string& text)
{
  if (strutil::ContainsNoCase(text, "userFcn"))
    return true;
  const auto tokens = strutil::Tokenize(text, " \t");
  return !tokens.empty() && strutil::EqualsNoCase(tokens[0], "u");
}

// Position of the first control character (other than tab and carriage
// return) of a line, or npos.
std::size_t ControlByte(const std::string& text)
{
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and would pass
    // for control characters.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7f)
      return i;
  }
  return std::string::npos;
}

// Call it for the types that IsKT accepts; any other type would also end up as kDynamicLorentz.
theoryfcn::EKTKind KTKind(unsigned int type)
{
  switch (type) {
  case THEORY_STATIC_GAUSS_KT_LF:
    return theoryfcn::EKTKind::kStaticGauss;
  case THEORY_STATIC_LORENTZ_KT_LF:
    return theoryfcn::EKTKind::kStaticLorentz;
  case THEORY_DYNAMIC_GAUSS_KT_LF:
    return theoryfcn::EKTKind::kDynamicGauss;
  default:
    return theoryfcn::EKTKind::kDynamicLorentz;
  }
}

// These four types are evaluated through the node's fKT, which Prepare updates, and have no entry
// in Formula.
bool IsKT(unsigned int type)
{
  return type == THEORY_STATIC_GAUSS_KT_LF || type == THEORY_STATIC_LORENTZ_KT_LF ||
         type == THEORY_DYNAMIC_GAUSS_KT_LF || type == THEORY_DYNAMIC_LORENTZ_KT_LF;
}

using theoryfcn::PBlockFcn;
using theoryfcn::PScalarFcn;

// Formula and block form of the closed-form functions, by type.
struct PFormula {
  PScalarFcn scalar;
  PBlockFcn block;
};

// Functions without a block form of their own get one from the BlockOf template. Constants,
// polynoms, user functions and the IsKT types yield null pointers, so Value and ValueBlock must
// deal with those before they call the result.
PFormula Formula(unsigned int type)
{
  using namespace theoryfcn;
  switch (type) {
  case THEORY_SIMPLE_EXP:
    return {SimpleExp, SimpleExpBlock};
  case THEORY_GENERAL_EXP:
    return {GeneralExp, BlockOf<GeneralExp>};
  case THEORY_SIMPLE_GAUSS:
    return {SimpleGauss, SimpleGaussBlock};
  case THEORY_STATIC_GAUSS_KT:
    return {StaticGaussKT, StaticGaussKTBlock};
  case THEORY_STATIC_LORENTZ_KT:
    return {StaticLorentzKT, StaticLorentzKTBlock};
  case THEORY_COMBI_LGKT:
    return {CombiLGKT, CombiLGKTBlock};
  case THEORY_STR_KT:
    return {StrKT, BlockOf<StrKT>};
  case THEORY_SPIN_GLASS:
    return {SpinGlass, BlockOf<SpinGlass>};
  case THEORY_RANDOM_ANISOTROPIC_HYPERFINE:
    return {RandomAnisotropicHyperfine, BlockOf<RandomAnisotropicHyperfine>};
  case THEORY_ABRAGAM:
    return {Abragam, BlockOf<Abragam>};
  case THEORY_TF_COS:
    return {TFCos, TFCosBlock};
  case THEORY_INTERNAL_FIELD:
    return {InternalField, InternalFieldBlock};
  case THEORY_INTERNAL_FIELD_GK:
    return {InternalFieldGK, BlockOf<InternalFieldGK>};
  case THEORY_INTERNAL_FIELD_LL:
    return {InternalFieldLL, BlockOf<InternalFieldLL>};
  case THEORY_BESSEL:
    return {Bessel, BlockOf<Bessel>};
  case THEORY_INTERNAL_BESSEL:
    return {InternalBessel, BlockOf<InternalBessel>};
  case THEORY_SKEWED_GAUSS:
    return {SkewedGauss, BlockOf<SkewedGauss>};
  case THEORY_STATIC_NK_ZF:
    return {StaticNKZF, BlockOf<StaticNKZF>};
  case THEORY_STATIC_NK_TF:
    return {StaticNKTF, BlockOf<StaticNKTF>};
  case THEORY_DYNAMIC_NK_ZF:
    return {DynamicNKZF, BlockOf<DynamicNKZF>};
  case THEORY_DYNAMIC_NK_TF:
    return {DynamicNKTF, BlockOf<DynamicNKTF>};
  case THEORY_MU_MINUS_EXP_TF:
    return {MuMinusExpTF, MuMinusExpTFBlock};
  default:
    return {nullptr, nullptr};
  }
}

void UnknownType(unsigned int type)
{
  std::cerr << std::endl
            << ">> PTheory::Func: **PANIC ERROR** You never should have reached this line?!?! (" << type << ")"
            << std::endl;
}

} // namespace

// Construction state of one THEORY block: the lines, the line being parsed
// and the user-function index of every line, counted once.
class PTheoryBuilder
{
public:
  // yfl must not be null; the top constructor checks that before it creates the builder.
  PTheoryBuilder(PYflHandler* yfl, unsigned int runNo) : fYfl(yfl), fRunNo(runNo), fLines(yfl->GetYflTheory())
  {
    int count = 0;
    fUserFcnIdx.assign(fLines->size(), -1);
    for (std::size_t i = 1; i < fLines->size(); ++i) {
      if (IsUserFcnLine((*fLines)[i].fLine))
        ++count;
      // The index is the number of user function lines up to and including this one, less one. For
      // the lines simplExpo, userFcn, +, userFcn the entries are -1, 0, 0, 1, so a user function
      // line gets its own position among the user functions.
      fUserFcnIdx[i] = count - 1;
    }
  }

  PYflHandler* fYfl;
  unsigned int fRunNo;
  // Points at the handler's own block, the one that is rewritten in place after parsing.
  PYflLines* fLines;
  // Starts at 1 because entry 0 is the header of the block.
  std::size_t fLine = 1;
  std::vector<int> fUserFcnIdx;
};

// Builds a further node, which leaves its own fNodes and fOwned empty. Methods that loop over
// fNodes, such as Prepare and ParamIndices, therefore have to be called on the top node.
PTheory::PTheory(PYflHandler* yflHandler, PTheoryBuilder& builder) : fYfl(yflHandler)
{
  fValid = ParseLine(builder);
}

// With hasParent set, the first function line is parsed and nothing else happens: no further
// nodes, no rewrite and no loading of user functions.
PTheory::PTheory(PYflHandler* yflHandler, unsigned int runNo, bool hasParent) : fYfl(yflHandler)
{
  // The top node is not in fOwned, but it has to be in fNodes so that Prepare and the other loops
  // reach it as well.
  fNodes.push_back(this);
  if (!fYfl) {
    fValid = false;
    return;
  }
  PTheoryBuilder builder(fYfl, runNo);
  PYflLines* lines = builder.fLines;
  if (lines->size() <= 1) {
    std::cerr << std::endl << ">> PTheory::PTheory: **ERROR** the THEORY block holds no function." << std::endl;
    fValid = false;
    return;
  }
  // The header does not count. The check above guarantees at least two entries, so the subtraction
  // cannot wrap around.
  if (lines->size() - 1 > kMaxLines) {
    std::cerr << std::endl
              << ">> PTheory::PTheory: **ERROR** the THEORY block holds " << lines->size() - 1
              << " lines, more than the " << kMaxLines << " it may hold." << std::endl;
    fValid = false;
    return;
  }
  fValid = ParseLine(builder);
  if (hasParent)
    return;

  // The further lines: a line after a separator starts a new product, any
  // other line is the next factor of the product.
  PTheory* last = this;
  // Two cursors are needed: last takes the next factor, productFirst the next product. The lines
  // a, se, +, a, sg give a -> se through fMul, the first a -> the second a through fAdd, and the
  // second a -> sg through fMul, that is a*se + a*sg.
  PTheory* productFirst = this;
  for (std::size_t i = 2; fValid && i < lines->size(); ++i) {
    const bool newProduct = IsSeparator((*lines)[i].fLine);
    // The increment runs only for a separator and steps on to the function line behind it. Of two
    // separators in a row, the second is parsed as a function and rejected as undefined.
    if (newProduct && ++i >= lines->size()) {
      std::cerr << std::endl
                << ">> PTheory::PTheory: **ERROR** the THEORY block ends with '+' (line no " << lines->back().fLineNo
                << ")." << std::endl;
      fValid = false;
      break;
    }
    builder.fLine = i;
    fOwned.push_back(std::unique_ptr<PTheory>(new PTheory(fYfl, builder)));
    PTheory* node = fOwned.back().get();
    fNodes.push_back(node);
    if (newProduct) {
      // The new product hangs on the first node of the previous one, since the evaluation loops
      // follow fAdd from first node to first node. Linked to last instead, it would be missed
      // after any product of several factors.
      productFirst->fAdd = node;
      productFirst = node;
    } else {
      last->fMul = node;
    }
    last = node;
    // The failed node is already linked, so IsValid on the top node finds its flag.
    if (!node->fValid)
      break;
  }

  // Has to wait until the loop is done, because the nodes are parsed from these same lines.
  if (fValid)
    MakeCleanAndTidyTheoryBlock(lines);

  // User functions are loaded from the last line to the first.
  for (std::size_t k = fNodes.size(); k-- > 0;) {
    PTheory* node = fNodes[k];
    if (!node->fUserFcnClassName.empty())
      node->LoadUserFcn(node->fLineNo);
  }
}

// Looks up the function of line builder.fLine, collects its parameters in fParamNo and sizes the
// value buffers. A control character or an unknown function ends it at once; later errors just
// clear valid, so that one pass reports as many of them as it can. User functions are noted by
// name here and loaded later by LoadUserFcn.
bool PTheory::ParseLine(PTheoryBuilder& builder)
{
  const PYflLines* lines = builder.fLines;
  const std::size_t lineIdx = builder.fLine;
  const unsigned int runNo = builder.fRunNo;
  fUserFcnIdx = builder.fUserFcnIdx[lineIdx];
  const PYflLineStructure& line = (*lines)[lineIdx];
  fLineNo = line.fLineNo;

  const std::size_t bad = ControlByte(line.fLine);
  if (bad != std::string::npos) {
    std::cerr << std::endl
              << ">> PTheory::PTheory: **ERROR** Theory line no " << line.fLineNo << " holds the control character "
              << static_cast<int>(static_cast<unsigned char>(line.fLine[bad])) << " at position " << bad + 1
              << "; a THEORY line may hold only printable text, blanks and tabs." << std::endl;
    return false;
  }

  std::string str = line.fLine;
  // Canonical lines carry a description such as "(rate)"; cutting it off makes a rewritten line
  // parse to the same words as before.
  CutAt(str, '(');
  CutAt(str, '#');
  const std::vector<std::string> tokens = strutil::Tokenize(str, " \t");

  if (tokens.empty() || SearchDataBase(tokens[0]) < 0) {
    std::cerr << std::endl
              << ">> PTheory::PTheory: **ERROR** Theory line '" << line.fLine << "'" << std::endl
              << ">>  in line no " << line.fLineNo << " is undefined!" << std::endl;
    return false;
  }

  bool valid = true;
  const unsigned int noOfWords = static_cast<unsigned int>(tokens.size());
  // tokens is not empty here, so noOfWords - 1 cannot wrap. This check counts words; the one after
  // the loop counts the parameters actually accepted.
  if (noOfWords - 1 < fNoOfParam && fType != THEORY_POLYNOM && fType != THEORY_USER_FCN) {
    std::cerr << std::endl
              << ">> PTheory::PTheory: **ERROR** Theory line '" << line.fLine << "'" << std::endl
              << ">>  in line no " << line.fLineNo << std::endl
              << ">>  expecting " << fNoOfParam << ", but found " << noOfWords - 1 << std::endl;
    valid = false;
  }

  std::size_t first = 1;
  if (fType == THEORY_USER_FCN) {
    if (noOfWords < 3) {
      std::cerr << std::endl
                << ">> PTheory::PTheory: **ERROR** Theory line '" << line.fLine << "'" << std::endl
                << ">>  in line no " << line.fLineNo << std::endl
                << ">>  a userFcn line needs the library and the class name." << std::endl;
      valid = false;
      // Puts the start behind the last word, so the parameter loop does not run on an incomplete
      // line.
      first = noOfWords;
    } else {
      fUserFcnSharedLibName = tokens[1];
      fUserFcnClassName = tokens[2];
      first = 3;
    }
  }

  const unsigned int noOfFitParams = fYfl->GetNoOfParams();
  // Parameter numbers are 1-based in the block. A number out of range also clears valid, so
  // callers need not do it themselves.
  auto paramNoInRange = [&](unsigned long no, const std::string& word) {
    if (no >= 1 && no <= noOfFitParams)
      return true;
    std::cerr << std::endl
              << ">> PTheory::PTheory: **ERROR** parameter '" << word << "' out of range 1.." << noOfFitParams
              << "! See line no " << line.fLineNo << std::endl;
    valid = false;
    return false;
  };

  // Becomes true with the first word that reads as a parameter. From then on unreadable words pass
  // as trailing text: "se 1 rate" is accepted, "se rate 1" is an error. Words containing "map" or
  // "fun" are still checked strictly.
  bool accepted = false;
  for (std::size_t i = first; i < tokens.size(); ++i) {
    const std::string& word = tokens[i];
    unsigned long n = 0;
    if (strutil::Contains(word, "map")) {
      if (ReadPrefixed(word, "map", n)) {
        accepted = true;
        const PYflRunList* runs = fYfl->GetYflRunList();
        // A run number beyond the run list gives a null map, which is then reported as an index
        // out of range.
        const PIntVector* map = (runNo < runs->size()) ? (*runs)[runNo].GetMap() : nullptr;
        if (n == 0 || !map || n > map->size()) {
          std::cerr << std::endl
                    << ">> PTheory::PTheory: **ERROR** map index " << n << " out of range! See line no " << line.fLineNo
                    << std::endl;
          valid = false;
        } else {
          // The map index and the parameter number found there are both 1-based: with the map 3,
          // 5, 7 the word map2 gives parameter 5, stored as 4. An entry below 1 is passed on as 0
          // so that the range message is printed for it too.
          const int parNo = (*map)[n - 1];
          if (parNo >= 1 && paramNoInRange(static_cast<unsigned long>(parNo), word + " = " + std::to_string(parNo)))
            fParamNo.push_back(static_cast<unsigned int>(parNo - 1));
          else if (parNo < 1)
            paramNoInRange(0, word + " = " + std::to_string(parNo));
        }
      } else {
        std::cerr << std::endl
                  << ">> PTheory::PTheory: **ERROR**: map '" << word << "' not allowed. See line no " << line.fLineNo
                  << std::endl;
        valid = false;
      }
    } else if (strutil::Contains(word, "fun")) {
      if (ReadPrefixed(word, "fun", n)) {
        accepted = true;
        // The limit keeps the number within int before the cast; anything larger is treated as
        // undefined.
        const int idx = n > 1000000000ul ? -1 : fYfl->GetFuncIndex(static_cast<int>(n));
        if (idx < 0) {
          std::cerr << std::endl
                    << ">> PTheory::PTheory: **ERROR** function '" << word
                    << "' is not defined in the FUNCTIONS block! See line no " << line.fLineNo << std::endl;
          valid = false;
        } else {
          // Stores the index returned for the function, not its number. The offset keeps function
          // references apart from fit parameters, which share the list.
          fParamNo.push_back(static_cast<unsigned int>(PXELO_FUNC_OFFSET + idx));
        }
      } else {
        valid = false;
      }
    } else if (ReadNumber(word, n)) {
      accepted = true;
      if (paramNoInRange(n, word))
        fParamNo.push_back(static_cast<unsigned int>(n - 1));
    } else if (!accepted) {
      std::cerr << std::endl
                << ">> PTheory::PTheory: **ERROR** '" << word << "' not allowed. See line no " << line.fLineNo
                << std::endl;
      valid = false;
    }
  }

  // Words that are skipped (text after an accepted parameter) can leave a
  // function with fewer parameters than it needs.
  if (valid && fType < THEORY_POLYNOM && fParamNo.size() < fNoOfParam) {
    std::cerr << std::endl
              << ">> PTheory::PTheory: **ERROR** Theory line '" << line.fLine << "'" << std::endl
              << ">>  in line no " << line.fLineNo << std::endl
              << ">>  expecting " << fNoOfParam << ", but found " << fParamNo.size() << std::endl;
    valid = false;
  }

  // Each function holds its parameters and one time shift; types 0 and 1
  // have no time shift.
  if (fType < THEORY_POLYNOM) {
    // For generExpo with its two parameters, "ge 1 2" and "ge 1 2 3" pass, the third being the
    // time shift, and "ge 1 2 3 4" is refused.
    const std::size_t maxParams = (fType <= THEORY_ASYMMETRY) ? fNoOfParam : fNoOfParam + 1;
    if (fParamNo.size() > maxParams) {
      std::cerr << std::endl
                << ">> PTheory::PTheory: **ERROR** Theory line '" << line.fLine << "'" << std::endl
                << ">>  in line no " << line.fLineNo << std::endl
                << ">>  expecting at most " << maxParams << " parameters, but found " << fParamNo.size() << std::endl;
      valid = false;
    }
  }

  // Room for the resolved values: count plus the time shift, or every
  // parameter of a polynom or user function.
  fVal.assign(std::max<std::size_t>(fNoOfParam + 1, fParamNo.size()), 0.0);
  // A separate vector is needed because the user function is handed exactly its own parameters,
  // while fVal holds at least one value even when there are none.
  if (fType == THEORY_USER_FCN)
    fUserParam.assign(fParamNo.size(), 0.0);
  return valid;
}

// The library is loaded only when the class is not yet registered, and the registry is asked again
// afterwards, because a library can load without registering the class. Failures are recorded in
// this node's fValid, which IsValid collects.
void PTheory::LoadUserFcn(int lineNo)
{
  std::cout << std::endl << ">> user function class name: " << fUserFcnClassName << std::endl;
  if (!PUserFcnRegistry::IsRegistered(fUserFcnClassName)) {
    std::string reason;
    if (PUserFcnRegistry::LoadLibrary(fUserFcnSharedLibName, &reason) < 0) {
      std::cerr << std::endl
                << ">> PTheory::PTheory: **ERROR** user function class '" << fUserFcnClassName << "' not found."
                << std::endl
                << ">>           Tried to load " << fUserFcnSharedLibName << " but failed." << std::endl
                << ">>           (" << reason << ")" << std::endl
                << ">>           See line no " << lineNo << std::endl;
      fValid = false;
      return;
    }
    if (!PUserFcnRegistry::IsRegistered(fUserFcnClassName)) {
      std::cerr << std::endl
                << ">> PTheory::PTheory: **ERROR** user function class '" << fUserFcnClassName << "' not found."
                << std::endl
                << ">>           " << fUserFcnSharedLibName
                << " loaded successfully, but class not registered after loading." << std::endl
                << ">>           See line no " << lineNo << std::endl;
      fValid = false;
      return;
    }
  }

  // The node owns this object and deletes it in its destructor.
  fUserFcn = PUserFcnRegistry::New(fUserFcnClassName);
  if (!fUserFcn) {
    std::cerr << std::endl
              << ">> PTheory::PTheory: **ERROR** user function object could not be invoked. See line no " << lineNo
              << std::endl;
    fValid = false;
    return;
  }

  fUserParam.resize(fParamNo.size());

  if (fUserFcn->NeedGlobalPart()) {
    // The index tells the parts of several user functions in gGlobalUserFcn apart. It cannot be
    // negative here, since the node's own line was counted.
    fUserFcn->SetGlobalPart(gGlobalUserFcn, static_cast<unsigned int>(fUserFcnIdx));
    if (!fUserFcn->GlobalPartIsValid()) {
      std::cerr
          << std::endl
          << ">> PTheory::PTheory: **ERROR** global user function object could not be invoked/retrived. See line no "
          << lineNo << std::endl;
      fValid = false;
    }
  }
}

// The user functions' global parts are shared and owned by the user
// functions that use them (PUserFcnGlobalPart): gGlobalUserFcn is left as
// it is, so the other runs' theories keep finding their parts.
PTheory::~PTheory()
{
  delete fUserFcn;
  fUserFcn = nullptr;
}

// Checks the flag of every node reachable from this one, because a failed line or library clears
// just the flag of its own node.
bool PTheory::IsValid()
{
  for (const PTheory* p = this; p; p = p->fAdd)
    for (const PTheory* q = p; q; q = q->fMul)
      if (!q->fValid)
        return false;
  return true;
}

// One user function anywhere in the sum is enough to return false.
bool PTheory::IsThreadSafe() const
{
  for (const PTheory* p = this; p; p = p->fAdd)
    for (const PTheory* q = p; q; q = q->fMul)
      if (q->fType == THEORY_USER_FCN)
        return false;
  return true;
}

// Appends without clearing out. A parameter used by several nodes appears several times, and
// function references come with their offset.
void PTheory::ParamIndices(PUIntVector& out) const
{
  for (const PTheory* node : fNodes)
    out.insert(out.end(), node->fParamNo.begin(), node->fParamNo.end());
}

// A user function that failed to load counts as depending on more than the parameters.
bool PTheory::DependsOnParamsOnly() const
{
  for (const PTheory* node : fNodes)
    if (node->fType == THEORY_USER_FCN && (node->fUserFcn == nullptr || !node->fUserFcn->DependsOnParamsOnly()))
      return false;
  return true;
}

// Unlinks the nodes after theo; on the top node they are released too.
void PTheory::CleanUp(PTheory* theo)
{
  if (!theo)
    return;
  theo->fMul = nullptr;
  theo->fAdd = nullptr;
  if (!theo->fOwned.empty()) {
    // fNodes has to be cut back before fOwned releases the nodes, or it would keep pointers to
    // deleted ones.
    theo->fNodes.assign(1, theo);
    theo->fOwned.clear();
  }
}

// On a match it also sets fType and fNoOfParam of this node; on -1 both stay as they were.
int PTheory::SearchDataBase(std::string name)
{
  const PTheoDataBase* e = LookUp(name);
  if (!e)
    return -1;
  fType = e->fType;
  fNoOfParam = e->fNoOfParam;
  return static_cast<int>(e->fType);
}

// lineNo is the position in the block, not the line number in the file. Counts by the same rule as
// PTheoryBuilder, so the two agree for the same line; -1 also means that no user function occurs
// up to that line.
int PTheory::GetUserFcnIdx(unsigned int lineNo) const
{
  if (!fYfl)
    return -1;
  const PYflLines* lines = fYfl->GetYflTheory();
  if (lineNo == 0 || lineNo >= lines->size())
    return -1;
  int count = 0;
  for (unsigned int i = 1; i <= lineNo; ++i)
    if (IsUserFcnLine((*lines)[i].fLine))
      ++count;
  return count - 1;
}

// Rewrites the lines in place: full name, parameters in columns, description at the end. The
// header and separators stay as they are, and the first line that is unknown or too short ends the
// rewrite.
void PTheory::MakeCleanAndTidyTheoryBlock(PYflLines* fullTheoryBlock)
{
  if (!fullTheoryBlock)
    return;
  for (unsigned int i = 1; i < fullTheoryBlock->size(); ++i) {
    std::string str = (*fullTheoryBlock)[i].fLine;
    CutAt(str, '(');
    const std::vector<std::string> tokens = strutil::Tokenize(str, " \t");
    if (tokens.empty() || tokens[0] == "+")
      continue;
    // Any case, so that a rewritten line is rewritten the same way again.
    if (strutil::EqualsNoCase(tokens[0], "p") || strutil::ContainsNoCase(tokens[0], "polynom")) {
      MakeCleanAndTidyPolynom(i, fullTheoryBlock);
      continue;
    }
    if (strutil::EqualsNoCase(tokens[0], "u") || strutil::ContainsNoCase(tokens[0], "userFcn")) {
      MakeCleanAndTidyUserFcn(i, fullTheoryBlock);
      continue;
    }
    const PTheoDataBase* e = LookUp(tokens[0]);
    if (!e || tokens.size() < e->fNoOfParam + 1)
      break;
    // "se 2" becomes "simplExpo " and a 2 right-justified in six characters, 16 characters in all,
    // then blanks up to 35 and "(rate)". A text of 35 characters or more gets a single blank
    // instead.
    std::string text = Format("%-10s", e->fName);
    for (std::size_t j = 1; j < tokens.size(); ++j)
      text += Word6(tokens[j]);
    const std::string comment = e->fComment;
    if (!comment.empty()) {
      if (text.size() > 34)
        text += ' ';
      else
        text.resize(35, ' ');
      text += (tokens.size() == e->fNoOfParam + 1) ? comment : std::string(e->fCommentTimeShift);
    }
    (*fullTheoryBlock)[i].fLine = text;
  }
}

void PTheory::MakeCleanAndTidyPolynom(unsigned int i, PYflLines* fullTheoryBlock)
{
  if (!fullTheoryBlock || i >= fullTheoryBlock->size())
    return;
  // Cut as the constructor cuts, so the rewritten line keeps its meaning.
  std::string str = (*fullTheoryBlock)[i].fLine;
  CutAt(str, '(');
  const auto tokens = strutil::Tokenize(str, " \t");
  // No padding to a fixed column here, since the number of coefficients is open.
  std::string text = "polynom ";
  for (std::size_t j = 1; j < tokens.size(); ++j) {
    if (strutil::Contains(tokens[j], "("))
      break;
    text += Word6(tokens[j]);
  }
  text += " (tshift p0 p1 ... pn)";
  (*fullTheoryBlock)[i].fLine = text;
}

void PTheory::MakeCleanAndTidyUserFcn(unsigned int i, PYflLines* fullTheoryBlock)
{
  if (!fullTheoryBlock || i >= fullTheoryBlock->size())
    return;
  // The line is not cut at '(', so text in parentheses survives the rewrite; runs of blanks
  // between words shrink to one.
  const auto tokens = strutil::Tokenize((*fullTheoryBlock)[i].fLine, " \t");
  std::string text = "userFcn ";
  for (std::size_t j = 1; j < tokens.size(); ++j)
    text += " " + tokens[j];
  (*fullTheoryBlock)[i].fLine = text;
}

// val needs room for fVal.size() values. The places behind the given parameters, such as an unused
// time shift, are set to zero. Nothing in the node changes, so Func can use it with local buffers.
void PTheory::ResolveInto(const PDoubleVector& paramValues, const PDoubleVector& funcValues, double* val) const
{
  const std::size_t room = fVal.size();
  const std::size_t n = std::min(fParamNo.size(), room);
  for (std::size_t i = 0; i < n; ++i)
    val[i] = ParamValue(fParamNo[i], paramValues, funcValues);
  for (std::size_t i = n; i < room; ++i)
    val[i] = 0.0;
}

// Call it on the top node before FuncBlock. Types are checked for all nodes first, so a bad type
// leaves the stored values untouched. It writes to the nodes and must not overlap with an
// evaluation in another thread.
bool PTheory::Prepare(const PDoubleVector& paramValues, const PDoubleVector& funcValues)
{
  if (!CheckTypes())
    return false;
  for (PTheory* node : fNodes) {
    node->ResolveInto(paramValues, funcValues, node->fVal.data());
    if (IsKT(node->fType))
      node->fKT.Update(KTKind(node->fType), node->fVal.data());
    // The copy fits because fVal was sized to at least the number of parameters.
    if (node->fType == THEORY_USER_FCN)
      std::copy(node->fVal.begin(), node->fVal.begin() + static_cast<std::ptrdiff_t>(node->fUserParam.size()),
                node->fUserParam.begin());
  }
  return true;
}

bool PTheory::CheckTypes() const
{
  for (const PTheory* node : fNodes) {
    if (node->fType >= THEORY_MAX) {
      UnknownType(node->fType);
      return false;
    }
  }
  return true;
}

// Works on the values passed in rather than on fVal, which lets Func evaluate parameters other
// than the prepared ones.
double PTheory::Value(double t, const double* val) const
{
  switch (fType) {
  case THEORY_CONST:
  case THEORY_ASYMMETRY:
    return fParamNo.empty() ? 0.0 : val[0];
  case THEORY_POLYNOM:
    return theoryfcn::Polynom(val, fParamNo.size(), t);
  case THEORY_USER_FCN: {
    if (!fUserFcn)
      return 0.0;
    // When the values match the prepared ones, fUserParam is passed directly; a new vector is
    // built only if they differ.
    if (std::equal(fUserParam.begin(), fUserParam.end(), val))
      return (*fUserFcn)(t, fUserParam);
    const PDoubleVector p(val, val + fUserParam.size());
    return (*fUserFcn)(t, p);
  }
  default:
    break;
  }
  if (fType >= THEORY_MAX)
    return std::nan("");
  // types 2 to 27: the value after the parameters is the time shift
  const double tt = fParamNo.size() == fNoOfParam + 1 ? t - val[fNoOfParam] : t;
  if (IsKT(fType))
    return fKT.Value(KTKind(fType), val, tt);
  return Formula(fType).scalar(val, tt);
}

// Block counterpart of Value that reads fVal, so its results belong to the last Prepare. n must
// not exceed kBlockSize, the size of the local buffer for shifted times.
void PTheory::ValueBlock(const double* t, unsigned int n, double* out) const
{
  const double* val = fVal.data();
  switch (fType) {
  case THEORY_CONST:
  case THEORY_ASYMMETRY: {
    const double c = fParamNo.empty() ? 0.0 : val[0];
    for (unsigned int i = 0; i < n; ++i)
      out[i] = c;
    return;
  }
  case THEORY_POLYNOM:
    for (unsigned int i = 0; i < n; ++i)
      out[i] = theoryfcn::Polynom(val, fParamNo.size(), t[i]);
    return;
  case THEORY_USER_FCN:
    for (unsigned int i = 0; i < n; ++i)
      out[i] = fUserFcn ? (*fUserFcn)(t[i], fUserParam) : 0.0;
    return;
  default:
    break;
  }
  if (fType >= THEORY_MAX) {
    for (unsigned int i = 0; i < n; ++i)
      out[i] = std::nan("");
    return;
  }
  const double* tt = t;
  double shifted[kBlockSize];
  // The shift is the value right after the parameters: for generExpo it is val[2], and with a
  // shift of 0.2 the time 1.0 becomes 0.8. The shifted times go into a copy because t is shared
  // with the other nodes.
  if (fParamNo.size() == fNoOfParam + 1) {
    const double shift = val[fNoOfParam];
    for (unsigned int i = 0; i < n; ++i)
      shifted[i] = t[i] - shift;
    tt = shifted;
  }
  if (IsKT(fType)) {
    fKT.ValueBlock(KTKind(fType), val, tt, n, out);
    return;
  }
  Formula(fType).block(val, tt, n, out);
}

// Sum of the products that start at this node, each product the product of
// its nodes in line order; the same order as FuncBlock.
double PTheory::Func(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const
{
  double sum = 0.0;
  // Up to 16 values stay on the stack; a longer polynom or user function goes to large, whose
  // memory is reused from node to node within the call.
  double small[16];
  std::vector<double> large;
  for (const PTheory* p = this; p; p = p->fAdd) {
    double prod = 0.0;
    for (const PTheory* q = p; q; q = q->fMul) {
      double* val = small;
      if (q->fVal.size() > 16) {
        large.resize(q->fVal.size());
        val = large.data();
      }
      q->ResolveInto(paramValues, funcValues, val);
      const double v = q->Value(t, val);
      // The first factor replaces the initial 0.0, which would otherwise turn the whole product
      // into zero.
      prod = (q == p) ? v : prod * v;
    }
    sum = (p == this) ? prod : sum + prod;
  }
  return sum;
}

// Needs Prepare beforehand and n of at most kBlockSize, because prod and factor are fixed buffers.
// t and out must not overlap: the first product is built directly in out while later nodes still
// read t.
void PTheory::FuncBlock(const double* t, unsigned int n, double* out) const
{
  double prod[kBlockSize], factor[kBlockSize];
  for (const PTheory* p = this; p; p = p->fAdd) {
    // Later products are multiplied up in prod and then added to out. With factors 0.2 and 0.5,
    // then 0.3 and 0.4, out holds 0.1, prod 0.12, and the result is 0.22.
    double* dst = (p == this) ? out : prod;
    p->ValueBlock(t, n, dst);
    for (const PTheory* q = p->fMul; q; q = q->fMul) {
      q->ValueBlock(t, n, factor);
      for (unsigned int i = 0; i < n; ++i)
        dst[i] *= factor[i];
    }
    if (p != this)
      for (unsigned int i = 0; i < n; ++i)
        out[i] += prod[i];
  }
}
