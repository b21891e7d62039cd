// Parsing of the FUNCTIONS block and evaluation of its functions.
#include "PFunctionHandler.h"

#include <cmath>
#include <iostream>

namespace
{

// Limits that keep the recursive parser and tree walks well inside the
// stack; no sensible definition comes near them.
const std::size_t kMaxDefinitionLength = 10000;
const int kMaxNesting = 100;
const int kMaxOperators = 1000;

// Signs and the commas between arguments count too, so the result is an upper bound on the binary
// operators: "-A+B" gives 2.
int OperatorCount(const std::string& text)
{
  int n = 0;
  for (char c : text)
    if (c == '+' || c == '-' || c == '*' || c == '/' || c == ',')
      ++n;
  return n;
}

// Returns the deepest level reached, not the number of pairs: "((A)+(B))" gives 2. Whether the
// parentheses balance is left to the grammar.
int NestingDepth(const std::string& text)
{
  int depth = 0;
  int maxDepth = 0;
  for (char c : text) {
    if (c == '(') {
      if (++depth > maxDepth)
        maxDepth = depth;
    } else if (c == ')') {
      --depth;
    }
  }
  return maxDepth;
}

void ToUpperAscii(std::string& text)
{
  for (char& c : text)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
}

} // namespace

PFunctionHandler::PFunctionHandler(const std::vector<PYflLineStructure>& lines) : fIsValid(true), fBlockLines(lines) {}

PFunctionHandler::~PFunctionHandler() = default;

// Entry 0 of the block is its header, so a block of fewer than two lines is a valid one without
// functions. Parsing stops at the first bad line and keeps the functions read before it. Call it
// once per object: a second call would append the same functions again and report their numbers as
// duplicates.
bool PFunctionHandler::DoParse()
{
  bool success = true;
  if (fBlockLines.size() < 2)
    return true;

  PFunctionGrammar grammar;
  for (std::size_t i = 1; i < fBlockLines.size(); ++i) {
    const int lineNo = fBlockLines[i].fLineNo;
    std::string text = fBlockLines[i].fLine;

    // The comment is split off before the upper-casing and the limit checks, so it keeps its case
    // and does not count towards the length. "fun1 = par1 # x" leaves "fun1 = par1" and stores "#
    // x".
    std::string::size_type pos = text.find('#');
    if (pos != std::string::npos) {
      fComments.push_back(text.substr(pos));
      text.resize(pos);
      while (!text.empty() && text.back() == ' ')
        text.pop_back();
    } else {
      // An empty entry keeps fComments in step with fFunctions; GetFuncString uses one index for
      // both.
      fComments.emplace_back();
    }

    ToUpperAscii(text);

    if (text.size() > kMaxDefinitionLength || NestingDepth(text) > kMaxNesting || OperatorCount(text) > kMaxOperators) {
      std::cerr << std::endl
                << "**ERROR**: FUNCTIONS parse failed in line " << lineNo << std::endl
                << "**ERROR**: the definition is longer than " << kMaxDefinitionLength << " characters, has more than "
                << kMaxOperators << " operators or is nested deeper than " << kMaxNesting << " parentheses."
                << std::endl;
      success = false;
      break;
    }

    PFunctionParseInfo info;
    try {
      info = boost::spirit::classic::ast_parse(text.c_str(), text.c_str() + text.size(), grammar,
                                               boost::spirit::classic::space_p);
    } catch (...) {
      // An exception from the parser is handled like a partial match, so both end in the error
      // below.
      info.full = false;
    }
    if (!info.full) {
      std::cerr << std::endl << "**ERROR**: FUNCTIONS parse failed in line " << lineNo << std::endl;
      success = false;
      break;
    }

    PFunction func(info);
    if (func.GetFuncNo() < 1) {
      std::cerr << std::endl
                << "**ERROR**: FUNCTIONS line " << lineNo << ": '" << *func.GetFuncString()
                << "': function numbers start at 1 and must fit into an int." << std::endl;
      success = false;
      break;
    }
    fFunctions.push_back(func);
  }

  const bool parsed = success;
  fIndexOfNo.clear();
  // The index is built even after a parse error, from the functions read so far. emplace keeps the
  // first entry, so for the numbers 3, 1, 3 the map holds 3 -> 0 and 1 -> 1, and the third
  // function is reported. The loop goes on, so further duplicates are reported too.
  for (std::size_t i = 0; i < fFunctions.size(); ++i) {
    const int no = fFunctions[i].GetFuncNo();
    if (!fIndexOfNo.emplace(no, static_cast<int>(i)).second) {
      std::cerr << std::endl
                << "**ERROR**: function number " << no << " is at least twice present! Fix this first." << std::endl;
      success = false;
    }
  }
  return parsed && success;
}

bool PFunctionHandler::CheckMapAndParamRange(unsigned int mapSize, unsigned int paramSize)
{
  for (auto& func : fFunctions)
    if (!func.CheckMapAndParamRange(mapSize, paramSize))
      return false;
  return true;
}

bool PFunctionHandler::CheckMetaData(const PMetaData& metaData)
{
  for (auto& func : fFunctions) {
    if (!func.CheckMetaData(metaData)) {
      std::cerr << std::endl
                << "**ERROR**: '" << *func.GetFuncString()
                << "' needs an energy or a temperature that the run does not have." << std::endl;
      return false;
    }
  }
  return true;
}

// Takes the function number written in the block, not the position. An unknown number gives 0.0, a
// failed evaluation NaN.
double PFunctionHandler::Eval(int funNo, std::vector<int> map, std::vector<double> param, PMetaData metaData)
{
  int idx = GetFuncIndex(funNo);
  if (idx == -1) {
    std::cerr << std::endl << "**ERROR**: Couldn't find FUN" << funNo << " for evaluation" << std::endl;
    return 0.0;
  }
  double value = 0.0;
  if (!fFunctions[static_cast<std::size_t>(idx)].Evaluate(param, map, metaData, value))
    return std::nan("");
  return value;
}

// Takes the position in fFunctions, which saves the lookup by number that Eval does, and reports
// failure through the return value instead of NaN.
bool PFunctionHandler::EvalAt(unsigned int idx, const PIntVector& map, const PDoubleVector& param,
                              const PMetaData& metaData, double& value)
{
  if (idx >= fFunctions.size()) {
    std::cerr << std::endl << "**ERROR**: there is no function at position " << idx << " for evaluation" << std::endl;
    value = 0.0;
    return false;
  }
  return fFunctions[idx].Evaluate(param, map, metaData, value);
}

// When idx is out of range, both lists stay untouched.
bool PFunctionHandler::References(unsigned int idx, PIntVector& params, PIntVector& maps) const
{
  if (idx >= fFunctions.size())
    return false;
  fFunctions[idx].References(params, maps);
  return true;
}

int PFunctionHandler::GetFuncNo(unsigned int idx)
{
  if (idx >= fFunctions.size())
    return -1;
  return fFunctions[idx].GetFuncNo();
}

// The reverse of GetFuncNo: number to position, or -1. It relies on the map that DoParse fills, so
// before parsing no number is found.
int PFunctionHandler::GetFuncIndex(int funNo)
{
  const auto it = fIndexOfNo.find(funNo);
  return it == fIndexOfNo.end() ? -1 : it->second;
}

// Joins the function text and the comment cut off in DoParse, with one blank between them.
std::string PFunctionHandler::GetFuncString(unsigned int idx)
{
  if (idx >= fFunctions.size())
    return std::string();
  std::string text = *fFunctions[idx].GetFuncString();
  if (idx < fComments.size() && !fComments[idx].empty())
    text += " " + fComments[idx];
  return text;
}
