#include "PTheory.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "PUserFcnBase.h"
#include "PUserFcnRegistry.h"
#include "PYflHandler.h"
#include "StrUtil.h"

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

// Construction state: the THEORY line being parsed and the depth of the
// factor chain under construction. One tree is built at a time.
unsigned int gLineNo = 0;
int gDepth = 0;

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
  const auto pos = s.find(c);
  if (pos != std::string::npos && pos > 0)
    s.erase(pos);
}

// "<prefix><digits>...": true and the number when the word reads so.
bool ReadPrefixed(const std::string& word, const char* prefix, unsigned long& n)
{
  if (!strutil::BeginsWith(word, prefix))
    return false;
  const std::string rest = word.substr(std::char_traits<char>::length(prefix));
  if (rest.empty() || !std::isdigit(static_cast<unsigned char>(rest[0])))
    return false;
  n = std::strtoul(rest.c_str(), nullptr, 10);
  return true;
}

bool ReadNumber(const std::string& word, unsigned long& n)
{
  if (word.empty() || !std::isdigit(static_cast<unsigned char>(word[0])))
    return false;
  n = std::strtoul(word.c_str(), nullptr, 10);
  return true;
}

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
  return w.size() >= 6 ? " " + w : Format("%6s", w);
}

} // namespace

PTheory::PTheory(PYflHandler* yflHandler, unsigned int runNo, bool hasParent) : fYfl(yflHandler)
{
  if (!hasParent) {
    gLineNo = 1;
    gDepth = 0;
  }
  if (!fYfl) {
    fValid = false;
    return;
  }
  fUserFcnIdx = GetUserFcnIdx(gLineNo);

  PYflLines* lines = fYfl->GetYflTheory();
  if (lines->empty() || gLineNo > lines->size() - 1) {
    // an empty THEORY block, or a "+" line that ends it
    if (lines->size() <= 1)
      std::cerr << std::endl << ">> PTheory::PTheory: **ERROR** the THEORY block holds no function." << std::endl;
    else
      std::cerr << std::endl
                << ">> PTheory::PTheory: **ERROR** the THEORY block ends with '+' (line no " << lines->back().fLineNo
                << ")." << std::endl;
    fValid = false;
    return;
  }

  const PYflLineStructure& line = (*lines)[gLineNo];
  std::string str = line.fLine;
  CutAt(str, '(');
  CutAt(str, '#');
  const std::vector<std::string> tokens = strutil::Tokenize(str, " \t");

  if (tokens.empty() || SearchDataBase(tokens[0]) < 0) {
    std::cerr << std::endl
              << ">> PTheory::PTheory: **ERROR** Theory line '" << line.fLine << "'" << std::endl
              << ">>  in line no " << line.fLineNo << " is undefined!" << std::endl;
    fValid = false;
    return;
  }

  const unsigned int noOfWords = static_cast<unsigned int>(tokens.size());
  if (noOfWords - 1 < fNoOfParam && fType != THEORY_POLYNOM && fType != THEORY_USER_FCN) {
    std::cerr << std::endl
              << ">> PTheory::PTheory: **ERROR** Theory line '" << line.fLine << "'" << std::endl
              << ">>  in line no " << line.fLineNo << std::endl
              << ">>  expecting " << fNoOfParam << ", but found " << noOfWords - 1 << std::endl;
    fValid = false;
  }

  std::size_t first = 1;
  if (fType == THEORY_USER_FCN) {
    if (noOfWords < 3) {
      std::cerr << std::endl
                << ">> PTheory::PTheory: **ERROR** Theory line '" << line.fLine << "'" << std::endl
                << ">>  in line no " << line.fLineNo << std::endl
                << ">>  a userFcn line needs the library and the class name." << std::endl;
      fValid = false;
      first = noOfWords;
    } else {
      fUserFcnSharedLibName = tokens[1];
      fUserFcnClassName = tokens[2];
      first = 3;
    }
  }

  const unsigned int noOfFitParams = fYfl->GetNoOfParams();
  auto paramNoInRange = [&](unsigned long no, const std::string& word) {
    if (no >= 1 && no <= noOfFitParams)
      return true;
    std::cerr << std::endl
              << ">> PTheory::PTheory: **ERROR** parameter '" << word << "' out of range 1.." << noOfFitParams
              << "! See line no " << line.fLineNo << std::endl;
    fValid = false;
    return false;
  };

  bool accepted = false;
  for (std::size_t i = first; i < tokens.size(); ++i) {
    const std::string& word = tokens[i];
    unsigned long n = 0;
    if (strutil::Contains(word, "map")) {
      if (ReadPrefixed(word, "map", n)) {
        accepted = true;
        const PYflRunList* runs = fYfl->GetYflRunList();
        const PIntVector* map = (runNo < runs->size()) ? (*runs)[runNo].GetMap() : nullptr;
        if (n == 0 || !map || n > map->size()) {
          std::cerr << std::endl
                    << ">> PTheory::PTheory: **ERROR** map index " << n << " out of range! See line no " << line.fLineNo
                    << std::endl;
          fValid = false;
        } else {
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
        fValid = false;
      }
    } else if (strutil::Contains(word, "fun")) {
      if (ReadPrefixed(word, "fun", n)) {
        accepted = true;
        const int idx = fYfl->GetFuncIndex(static_cast<int>(n));
        if (idx < 0) {
          std::cerr << std::endl
                    << ">> PTheory::PTheory: **ERROR** function '" << word
                    << "' is not defined in the FUNCTIONS block! See line no " << line.fLineNo << std::endl;
          fValid = false;
        } else {
          fParamNo.push_back(static_cast<unsigned int>(PXELO_FUNC_OFFSET + idx));
        }
      } else {
        fValid = false;
      }
    } else if (ReadNumber(word, n)) {
      accepted = true;
      if (paramNoInRange(n, word))
        fParamNo.push_back(static_cast<unsigned int>(n - 1));
    } else if (!accepted) {
      std::cerr << std::endl
                << ">> PTheory::PTheory: **ERROR** '" << word << "' not allowed. See line no " << line.fLineNo
                << std::endl;
      fValid = false;
    }
  }

  // Words that are skipped (text after an accepted parameter) can leave a
  // function with fewer parameters than it needs.
  if (fValid && fType < THEORY_POLYNOM && fParamNo.size() < fNoOfParam) {
    std::cerr << std::endl
              << ">> PTheory::PTheory: **ERROR** Theory line '" << line.fLine << "'" << std::endl
              << ">>  in line no " << line.fLineNo << std::endl
              << ">>  expecting " << fNoOfParam << ", but found " << fParamNo.size() << std::endl;
    fValid = false;
  }

  // Each function holds its parameters and one time shift; types 0 and 1
  // have no time shift.
  if (fType < THEORY_POLYNOM) {
    const std::size_t maxParams = (fType <= THEORY_ASYMMETRY) ? fNoOfParam : fNoOfParam + 1;
    if (fParamNo.size() > maxParams) {
      std::cerr << std::endl
                << ">> PTheory::PTheory: **ERROR** Theory line '" << line.fLine << "'" << std::endl
                << ">>  in line no " << line.fLineNo << std::endl
                << ">>  expecting at most " << maxParams << " parameters, but found " << fParamNo.size() << std::endl;
      fValid = false;
    }
  }

  if (fValid && gLineNo < lines->size() - 1 && !strutil::Contains((*lines)[gLineNo + 1].fLine, "+")) {
    ++gDepth;
    ++gLineNo;
    fMul = new PTheory(fYfl, runNo, true);
    --gDepth;
  }

  if (fValid && gLineNo < lines->size() - 1 && gDepth == 0 && strutil::Contains((*lines)[gLineNo + 1].fLine, "+")) {
    gLineNo += 2;
    fAdd = new PTheory(fYfl, runNo, true);
  }

  if (fValid && !hasParent)
    MakeCleanAndTidyTheoryBlock(lines);

  if (!fUserFcnClassName.empty())
    LoadUserFcn(line.fLineNo);
}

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

PTheory::~PTheory()
{
  delete fMul;
  fMul = nullptr;
  delete fAdd;
  fAdd = nullptr;
  delete fUserFcn;
  fUserFcn = nullptr;
  gGlobalUserFcn.clear();
}

bool PTheory::IsValid()
{
  if (!fValid)
    return false;
  if (fMul && !fMul->IsValid())
    return false;
  if (fAdd && !fAdd->IsValid())
    return false;
  return true;
}

void PTheory::CleanUp(PTheory* theo)
{
  if (!theo)
    return;
  delete theo->fMul;
  theo->fMul = nullptr;
  delete theo->fAdd;
  theo->fAdd = nullptr;
}

int PTheory::SearchDataBase(std::string name)
{
  const PTheoDataBase* e = LookUp(name);
  if (!e)
    return -1;
  fType = e->fType;
  fNoOfParam = e->fNoOfParam;
  return static_cast<int>(e->fType);
}

int PTheory::GetUserFcnIdx(unsigned int lineNo) const
{
  if (!fYfl)
    return -1;
  const PYflLines* lines = fYfl->GetYflTheory();
  if (lineNo == 0 || lineNo >= lines->size())
    return -1;
  int count = 0;
  for (unsigned int i = 1; i <= lineNo; ++i) {
    const std::string& text = (*lines)[i].fLine;
    if (strutil::ContainsNoCase(text, "userFcn")) {
      ++count;
      continue;
    }
    const auto tokens = strutil::Tokenize(text, " \t");
    if (!tokens.empty() && strutil::EqualsNoCase(tokens[0], "u"))
      ++count;
  }
  return count - 1;
}

void PTheory::MakeCleanAndTidyTheoryBlock(PYflLines* fullTheoryBlock)
{
  if (!fullTheoryBlock)
    return;
  for (unsigned int i = 1; i < fullTheoryBlock->size(); ++i) {
    std::string str = (*fullTheoryBlock)[i].fLine;
    CutAt(str, '(');
    const std::vector<std::string> tokens = strutil::Tokenize(str, " \t");
    if (tokens.empty() || strutil::Contains(tokens[0], "+"))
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
  const auto tokens = strutil::Tokenize((*fullTheoryBlock)[i].fLine, " \t");
  std::string text = "userFcn ";
  for (std::size_t j = 1; j < tokens.size(); ++j)
    text += " " + tokens[j];
  (*fullTheoryBlock)[i].fLine = text;
}

double PTheory::Func(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const
{
  double v = 0.0;
  switch (fType) {
  case THEORY_CONST:
    v = Constant(paramValues, funcValues);
    break;
  case THEORY_ASYMMETRY:
    v = Asymmetry(paramValues, funcValues);
    break;
  case THEORY_SIMPLE_EXP:
    v = SimpleExp(t, paramValues, funcValues);
    break;
  case THEORY_GENERAL_EXP:
    v = GeneralExp(t, paramValues, funcValues);
    break;
  case THEORY_SIMPLE_GAUSS:
    v = SimpleGauss(t, paramValues, funcValues);
    break;
  case THEORY_STATIC_GAUSS_KT:
    v = StaticGaussKT(t, paramValues, funcValues);
    break;
  case THEORY_STATIC_GAUSS_KT_LF:
    v = StaticGaussKTLF(t, paramValues, funcValues);
    break;
  case THEORY_DYNAMIC_GAUSS_KT_LF:
    v = DynamicGaussKTLF(t, paramValues, funcValues);
    break;
  case THEORY_STATIC_LORENTZ_KT:
    v = StaticLorentzKT(t, paramValues, funcValues);
    break;
  case THEORY_STATIC_LORENTZ_KT_LF:
    v = StaticLorentzKTLF(t, paramValues, funcValues);
    break;
  case THEORY_DYNAMIC_LORENTZ_KT_LF:
    v = DynamicLorentzKTLF(t, paramValues, funcValues);
    break;
  case THEORY_COMBI_LGKT:
    v = CombiLGKT(t, paramValues, funcValues);
    break;
  case THEORY_STR_KT:
    v = StrKT(t, paramValues, funcValues);
    break;
  case THEORY_SPIN_GLASS:
    v = SpinGlass(t, paramValues, funcValues);
    break;
  case THEORY_RANDOM_ANISOTROPIC_HYPERFINE:
    v = RandomAnisotropicHyperfine(t, paramValues, funcValues);
    break;
  case THEORY_ABRAGAM:
    v = Abragam(t, paramValues, funcValues);
    break;
  case THEORY_TF_COS:
    v = TFCos(t, paramValues, funcValues);
    break;
  case THEORY_INTERNAL_FIELD:
    v = InternalField(t, paramValues, funcValues);
    break;
  case THEORY_INTERNAL_FIELD_GK:
    v = InternalFieldGK(t, paramValues, funcValues);
    break;
  case THEORY_INTERNAL_FIELD_LL:
    v = InternalFieldLL(t, paramValues, funcValues);
    break;
  case THEORY_BESSEL:
    v = Bessel(t, paramValues, funcValues);
    break;
  case THEORY_INTERNAL_BESSEL:
    v = InternalBessel(t, paramValues, funcValues);
    break;
  case THEORY_SKEWED_GAUSS:
    v = SkewedGauss(t, paramValues, funcValues);
    break;
  case THEORY_STATIC_NK_ZF:
    v = StaticNKZF(t, paramValues, funcValues);
    break;
  case THEORY_STATIC_NK_TF:
    v = StaticNKTF(t, paramValues, funcValues);
    break;
  case THEORY_DYNAMIC_NK_ZF:
    v = DynamicNKZF(t, paramValues, funcValues);
    break;
  case THEORY_DYNAMIC_NK_TF:
    v = DynamicNKTF(t, paramValues, funcValues);
    break;
  case THEORY_MU_MINUS_EXP_TF:
    v = MuMinusExpTF(t, paramValues, funcValues);
    break;
  case THEORY_POLYNOM:
    v = Polynom(t, paramValues, funcValues);
    break;
  case THEORY_USER_FCN:
    v = UserFcn(t, paramValues, funcValues);
    break;
  default:
    std::cerr << std::endl
              << ">> PTheory::Func: **PANIC ERROR** You never should have reached this line?!?! (" << fType << ")"
              << std::endl;
    std::exit(EXIT_FAILURE);
  }
  if (fMul) {
    if (fAdd)
      return v * fMul->Func(t, paramValues, funcValues) + fAdd->Func(t, paramValues, funcValues);
    return v * fMul->Func(t, paramValues, funcValues);
  }
  if (fAdd)
    return v + fAdd->Func(t, paramValues, funcValues);
  return v;
}

template <unsigned int N>
double PTheory::Resolve(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues, double* val) const
{
  const std::size_t n = fParamNo.size() < N + 1 ? fParamNo.size() : N + 1;
  for (std::size_t i = 0; i < n; ++i)
    val[i] = ParamValue(fParamNo[i], paramValues, funcValues);
  for (std::size_t i = n; i < N + 1; ++i)
    val[i] = 0.0;
  return (n == N + 1) ? t - val[N] : t;
}

double PTheory::Constant(const PDoubleVector& paramValues, const PDoubleVector& funcValues) const
{
  return fParamNo.empty() ? 0.0 : ParamValue(fParamNo[0], paramValues, funcValues);
}

double PTheory::Asymmetry(const PDoubleVector& paramValues, const PDoubleVector& funcValues) const
{
  return fParamNo.empty() ? 0.0 : ParamValue(fParamNo[0], paramValues, funcValues);
}

#define XELO_THEORY_FORMULA(Name, N)                                                                                   \
  double PTheory::Name(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const              \
  {                                                                                                                    \
    double val[N + 1];                                                                                                 \
    const double tt = Resolve<N>(t, paramValues, funcValues, val);                                                     \
    return theoryfcn::Name(val, tt);                                                                                   \
  }

XELO_THEORY_FORMULA(SimpleExp, 1)
XELO_THEORY_FORMULA(GeneralExp, 2)
XELO_THEORY_FORMULA(SimpleGauss, 1)
XELO_THEORY_FORMULA(StaticGaussKT, 1)
XELO_THEORY_FORMULA(StaticLorentzKT, 1)
XELO_THEORY_FORMULA(CombiLGKT, 2)
XELO_THEORY_FORMULA(StrKT, 2)
XELO_THEORY_FORMULA(SpinGlass, 3)
XELO_THEORY_FORMULA(RandomAnisotropicHyperfine, 2)
XELO_THEORY_FORMULA(Abragam, 2)
XELO_THEORY_FORMULA(TFCos, 2)
XELO_THEORY_FORMULA(InternalField, 5)
XELO_THEORY_FORMULA(InternalFieldGK, 5)
XELO_THEORY_FORMULA(InternalFieldLL, 5)
XELO_THEORY_FORMULA(Bessel, 2)
XELO_THEORY_FORMULA(InternalBessel, 5)
XELO_THEORY_FORMULA(SkewedGauss, 4)
XELO_THEORY_FORMULA(StaticNKZF, 2)
XELO_THEORY_FORMULA(StaticNKTF, 4)
XELO_THEORY_FORMULA(DynamicNKZF, 3)
XELO_THEORY_FORMULA(DynamicNKTF, 5)
XELO_THEORY_FORMULA(MuMinusExpTF, 6)

#undef XELO_THEORY_FORMULA

#define XELO_THEORY_TABLE(Name, N)                                                                                     \
  double PTheory::Name(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const              \
  {                                                                                                                    \
    double val[N + 1];                                                                                                 \
    const double tt = Resolve<N>(t, paramValues, funcValues, val);                                                     \
    return fKT.Name(val, tt);                                                                                          \
  }

XELO_THEORY_TABLE(StaticGaussKTLF, 2)
XELO_THEORY_TABLE(DynamicGaussKTLF, 3)
XELO_THEORY_TABLE(StaticLorentzKTLF, 2)
XELO_THEORY_TABLE(DynamicLorentzKTLF, 3)

#undef XELO_THEORY_TABLE

double PTheory::Polynom(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const
{
  const std::size_t n = fParamNo.size();
  if (n < 2)
    return 0.0;
  const double ts = ParamValue(fParamNo[0], paramValues, funcValues);
  double sum = 0.0;
  for (std::size_t k = 1; k < n; ++k)
    sum += ParamValue(fParamNo[k], paramValues, funcValues) * std::pow(t - ts, static_cast<double>(k - 1));
  return sum;
}

double PTheory::UserFcn(double t, const PDoubleVector& paramValues, const PDoubleVector& funcValues) const
{
  if (!fUserFcn)
    return 0.0;
  for (std::size_t i = 0; i < fParamNo.size() && i < fUserParam.size(); ++i)
    fUserParam[i] = ParamValue(fParamNo[i], paramValues, funcValues);
  return (*fUserFcn)(t, fUserParam);
}
