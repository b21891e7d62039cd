// Evaluation tree and canonical text of one FUNCTIONS definition.
#include "PFunction.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "StrUtil.h"

namespace
{

const double kPi = 3.141592653589793;
const double kLn10 = 2.302585092994046;

std::string NodeText(PFunctionTreeIter const& i)
{
  return std::string(i->value.begin(), i->value.end());
}

// Strips white space at both ends; text of white space alone becomes an empty string, because
// substr must not be called with npos as its start.
std::string Trimmed(const std::string& s)
{
  const char* ws = " \t\n\r\v\f";
  std::string::size_type b = s.find_first_not_of(ws);
  if (b == std::string::npos)
    return std::string();
  std::string::size_type e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

// Reads "<prefix><digits>" as the whole text. The number saturates at
// INT_MAX instead of overflowing; false when the text has another form.
bool ReadIndexed(const std::string& text, const std::string& prefix, int& value)
{
  // At least one digit has to follow the prefix, so a bare "PAR" is refused. value is written only
  // on success, and callers rely on it keeping its earlier content otherwise.
  if (text.compare(0, prefix.size(), prefix) != 0 || text.size() == prefix.size())
    return false;
  long long n = 0;
  for (std::string::size_type k = prefix.size(); k < text.size(); ++k) {
    char c = text[k];
    if (c < '0' || c > '9')
      return false;
    n = n * 10 + (c - '0');
    // Clamping after each digit keeps n * 10 + 9 far inside the range of long long, however many
    // digits follow.
    if (n > INT_MAX)
      n = INT_MAX;
  }
  value = static_cast<int>(n);
  return true;
}

long ParseId(PFunctionTreeIter const& i)
{
  return i->value.id().to_long();
}

// The position in this table is stored as fFuncCode and compared with the FUN_ codes in EvalNode,
// so the order here must match those codes. The search loop in FillFuncEvalTree also counts on
// exactly 16 entries.
const char* const kFuncNames[] = {"COS",  "SIN",   "TAN",   "COSH",  "SINH", "TANH", "ACOS", "ASIN",
                                  "ATAN", "ACOSH", "ASINH", "ATANH", "LOG",  "LN",   "EXP",  "SQRT"};

} // namespace

// The function number, the evaluation tree and the text are all derived from fParseResult, which
// is therefore stored first. If the head has no usable number, fFunNumber stays at -1.
PFunction::PFunction(const PFunctionParseInfo& info) : fParseResult(info)
{
  fIsValid = true;
  fFunNumber = -1;
  SetFuncNo();
  if (!GenerateFuncEvalTree())
    fIsValid = false;
  EvalTreeForString(fParseResult);
}

PFunction::~PFunction()
{
  CleanupFuncEvalTree();
}

void PFunction::InitNode(func_tree_node& node)
{
  node.fID = 0;
  node.fOpCode = 0;
  node.fFuncCode = 0;
  node.fIndex = 0;
  node.fNegated = false;
  node.fValue = 0.0;
}

// Takes the number from the first child of the root, so "FUN3" gives 3. On failure fFunNumber is
// left as it was.
bool PFunction::SetFuncNo()
{
  if (fParseResult.trees.empty() || fParseResult.trees.begin()->children.empty())
    return false;
  PFunctionTreeIter head = fParseResult.trees.begin()->children.begin();
  int n = -1;
  if (!ReadIndexed(Trimmed(NodeText(head)), "FUN", n) || n == INT_MAX)
    return false; // INT_MAX: the digits did not fit into an int
  fFunNumber = n;
  return true;
}

bool PFunction::CheckMapAndParamRange(unsigned int mapSize, unsigned int paramSize)
{
  return FindAndCheckMapAndParamRange(fRoot, mapSize, paramSize);
}

// Walks the tree and stops at the first reference that does not fit. Index 0 gets a message, while
// an index above the size only returns false, so reporting that case is left to the caller. With
// three parameters PAR3 passes and PAR4 fails.
bool PFunction::FindAndCheckMapAndParamRange(func_tree_node& node, unsigned int mapSize, unsigned int paramSize)
{
  switch (node.fID) {
  case PFunctionGrammar::parID:
    if (node.fIndex < 1) {
      std::cerr << std::endl
                << "**ERROR**: " << (node.fNegated ? "-PAR0" : "PAR0") << " in '" << fText
                << "': parameters are numbered from 1." << std::endl;
      return false;
    }
    // Both sides are widened because comparing an int with an unsigned int would convert the int
    // to unsigned.
    return static_cast<long long>(node.fIndex) <= static_cast<long long>(paramSize);
  case PFunctionGrammar::mapRefID:
    if (node.fIndex < 1) {
      std::cerr << std::endl << "**ERROR**: MAP0 in '" << fText << "': maps are numbered from 1." << std::endl;
      return false;
    }
    return static_cast<long long>(node.fIndex) <= static_cast<long long>(mapSize);
  case PFunctionGrammar::functionID:
  case PFunctionGrammar::factorID:
    if (node.fChildren.empty())
      return true;
    return FindAndCheckMapAndParamRange(node.fChildren[0], mapSize, paramSize);
  case PFunctionGrammar::powerID:
  case PFunctionGrammar::termID:
  case PFunctionGrammar::expressionID:
    for (auto& child : node.fChildren)
      if (!FindAndCheckMapAndParamRange(child, mapSize, paramSize))
        return false;
    return true;
  case PFunctionGrammar::numberID:
  case PFunctionGrammar::piID:
  case PFunctionGrammar::gammaMuID:
  case PFunctionGrammar::fieldID:
  case PFunctionGrammar::energyID:
  case PFunctionGrammar::temperatureID:
    return true;
  default:
    std::cerr << std::endl
              << ">> **PANIC ERROR**: PFunction::FindAndCheckMapAndParamRange: you never should have "
                 "reached this point!"
              << std::endl
              << ">> node.fID = " << node.fID << std::endl;
    return true;
  }
}

// Lets a caller find out beforehand whether energy and temperatures suffice; without them Evaluate
// returns false and Eval gives NaN.
bool PFunction::CheckMetaData(const PMetaData& metaData) const
{
  return CheckMetaNode(fRoot, metaData);
}

// Appends the index of each PAR and MAP node in reading order and keeps duplicates; PAR2 + MAP1 *
// PAR2 adds 2, 2 to params and 1 to maps. MAP numbers are not resolved to parameters, and the sign
// of a negated parameter is not passed on.
void PFunction::References(PIntVector& params, PIntVector& maps) const
{
  std::vector<const func_tree_node*> todo{&fRoot};
  while (!todo.empty()) {
    const func_tree_node* node = todo.back();
    todo.pop_back();
    if (node->fID == PFunctionGrammar::parID)
      params.push_back(node->fIndex);
    else if (node->fID == PFunctionGrammar::mapRefID)
      maps.push_back(node->fIndex);
    // The stack hands out the last entry first, so the children are pushed in reverse to be
    // visited from left to right.
    for (auto it = node->fChildren.rbegin(); it != node->fChildren.rend(); ++it)
      todo.push_back(&*it);
  }
}

bool PFunction::CheckMetaNode(const func_tree_node& node, const PMetaData& metaData) const
{
  if (node.fID == PFunctionGrammar::energyID && metaData.fEnergy == PXELO_UNDEFINED)
    return false;
  // Temperatures count from 0, unlike PAR and MAP: T0 needs one entry in fTemp and T1 needs two.
  if (node.fID == PFunctionGrammar::temperatureID && static_cast<std::size_t>(node.fIndex) >= metaData.fTemp.size())
    return false;
  for (const auto& child : node.fChildren)
    if (!CheckMetaNode(child, metaData))
      return false;
  return true;
}

// Resets the root before filling it, since FillFuncEvalTree appends children and would otherwise
// add to those of an earlier tree. An empty parse result leaves a root with fID 0.
bool PFunction::GenerateFuncEvalTree()
{
  InitNode(fRoot);
  fRoot.fChildren.clear();
  if (!fParseResult.trees.empty())
    FillFuncEvalTree(fParseResult.trees.begin(), fRoot);
  return true;
}

// Copies one parse node into an evaluation node and recurses into the children that carry
// operands, leaving out brackets and commas. Numbers and indices are converted here once, so that
// EvalNode does not have to parse text during a fit.
void PFunction::FillFuncEvalTree(PFunctionTreeIter const& i, func_tree_node& node)
{
  const auto& kids = i->children;
  // children are filled in place: no subtree is copied
  auto fillChild = [&](std::size_t k) {
    // The node is added even when the parse tree lacks child k, so the operand positions stay
    // fixed; it then keeps fID 0. The reference from back() stays valid during the recursion,
    // because that only grows the child's own vector.
    node.fChildren.emplace_back();
    InitNode(node.fChildren.back());
    if (k < kids.size())
      FillFuncEvalTree(kids.begin() + k, node.fChildren.back());
  };

  switch (ParseId(i)) {
  case PFunctionGrammar::numberID:
    node.fID = PFunctionGrammar::numberID;
    node.fValue = strutil::Atof(Trimmed(NodeText(i))); // a point in any locale
    break;
  case PFunctionGrammar::piID:
    node.fID = PFunctionGrammar::piID;
    node.fValue = kPi;
    break;
  case PFunctionGrammar::gammaMuID:
    node.fID = PFunctionGrammar::gammaMuID;
    node.fValue = GAMMA_BAR_MUON;
    break;
  case PFunctionGrammar::fieldID:
    node.fID = PFunctionGrammar::fieldID;
    break;
  case PFunctionGrammar::energyID:
    node.fID = PFunctionGrammar::energyID;
    break;
  case PFunctionGrammar::temperatureID:
    node.fID = PFunctionGrammar::temperatureID;
    ReadIndexed(Trimmed(NodeText(i)), "T", node.fIndex);
    break;
  case PFunctionGrammar::parID: {
    node.fID = PFunctionGrammar::parID;
    std::string text = Trimmed(NodeText(i));
    // "-PAR3" is a single token and becomes index 3 with fNegated set. Text of any other form
    // leaves fIndex at 0, which the range check rejects.
    if (text.find('-') != std::string::npos) {
      node.fNegated = true;
      ReadIndexed(text, "-PAR", node.fIndex);
    } else {
      ReadIndexed(text, "PAR", node.fIndex);
    }
    break;
  }
  case PFunctionGrammar::mapRefID:
    node.fID = PFunctionGrammar::mapRefID;
    ReadIndexed(Trimmed(NodeText(i)), "MAP", node.fIndex);
    break;
  case PFunctionGrammar::functionID: {
    node.fID = PFunctionGrammar::functionID;
    std::string name = Trimmed(NodeText(i));
    bool found = false;
    for (int k = 0; k < 16; ++k) {
      if (name == kFuncNames[k]) {
        node.fFuncCode = k;
        found = true;
        break;
      }
    }
    if (!found)
      std::cerr << std::endl
                << "**PANIC ERROR**: function " << name
                << " doesn't exist, but you never should have reached this point!" << std::endl;
    // Child 0 is skipped and child 1 is the argument. POW below takes its base from child 1 and
    // its exponent from child 3; WriteExpression uses the same positions and has to change along
    // with them.
    fillChild(1);
    break;
  }
  case PFunctionGrammar::powerID: {
    node.fID = PFunctionGrammar::powerID;
    std::string name = Trimmed(NodeText(i));
    if (name == "POW")
      node.fFuncCode = FUN_POW;
    else
      std::cerr << std::endl
                << "**PANIC ERROR**: function " << name
                << " doesn't exist, but you never should have reached this point!" << std::endl;
    fillChild(1);
    fillChild(3);
    break;
  }
  case PFunctionGrammar::factorID:
    node.fID = PFunctionGrammar::factorID;
    fillChild(0);
    break;
  case PFunctionGrammar::termID:
    node.fID = PFunctionGrammar::termID;
    // The operator is the text of the node itself, and its operands are the two children. Whatever
    // does not start with "*" counts as a division, just as whatever does not start with "+" below
    // counts as a difference.
    node.fOpCode = (NodeText(i).compare(0, 1, "*") == 0) ? OP_MUL : OP_DIV;
    fillChild(0);
    fillChild(1);
    break;
  case PFunctionGrammar::expressionID:
    node.fID = PFunctionGrammar::expressionID;
    node.fOpCode = (NodeText(i).compare(0, 1, "+") == 0) ? OP_ADD : OP_SUB;
    fillChild(0);
    fillChild(1);
    break;
  case PFunctionGrammar::definitionID:
    // Children 0 and 1 are the head and the equals sign. The right-hand side is filled into the
    // same node, so fRoot is the expression itself and evaluation never meets a definition node.
    if (kids.size() > 2)
      FillFuncEvalTree(kids.begin() + 2, node);
    break;
  default:
    break;
  }
}

// Evaluates with the stored fMapValues. NaN is returned for missing energy or temperature data,
// whereas a PAR or MAP index out of range counts as 0.0 and does not make the call fail.
double PFunction::Eval(std::vector<double> param, PMetaData metaData)
{
  double value = 0.0;
  if (!Evaluate(param, fMapValues, metaData, value))
    return std::nan("");
  return value;
}

// Takes the map from the caller instead of fMapValues. value is written even when the result is
// false, so it must be used only after checking the return value.
bool PFunction::Evaluate(const PDoubleVector& param, const PIntVector& map, const PMetaData& metaData, double& value)
{
  PEvalContext ctx{param, map, metaData, true};
  value = EvalNode(fRoot, ctx);
  return ctx.ok;
}

// Evaluates without parameters: a PAR node is reported as out of range and yields 0.0, so this
// suits only subtrees that need none.
double PFunction::EvalNode(func_tree_node& node)
{
  const PDoubleVector none;
  const PMetaData meta;
  PEvalContext ctx{none, fMapValues, meta, true};
  return EvalNode(node, ctx);
}

// Recursive evaluation with the inputs passed along in ctx. Missing meta data clears ctx.ok and
// returns NaN; the other error cases return a plain number and leave ctx.ok alone.
double PFunction::EvalNode(const func_tree_node& node, PEvalContext& ctx)
{
  switch (node.fID) {
  case PFunctionGrammar::numberID:
  case PFunctionGrammar::piID:
  case PFunctionGrammar::gammaMuID:
    return node.fValue;
  case PFunctionGrammar::fieldID:
    return ctx.meta.fField;
  case PFunctionGrammar::energyID:
    if (ctx.meta.fEnergy == PXELO_UNDEFINED) {
      // ctx.ok is still true only at the first failure, which limits the message to one per
      // evaluation even if several nodes lack their data.
      if (ctx.ok)
        std::cerr << std::endl
                  << "**PANIC ERROR**: PFunction::EvalNode: energy meta data not available." << std::endl
                  << std::endl;
      ctx.ok = false;
      return std::nan("");
    }
    return ctx.meta.fEnergy;
  case PFunctionGrammar::temperatureID:
    if (static_cast<std::size_t>(node.fIndex) >= ctx.meta.fTemp.size()) {
      if (ctx.ok)
        std::cerr << std::endl
                  << "**PANIC ERROR**: PFunction::EvalNode: Temp idx=" << node.fIndex
                  << " requested which is >= #Temp(s)=" << ctx.meta.fTemp.size() << " available." << std::endl
                  << std::endl;
      ctx.ok = false;
      return std::nan("");
    }
    return ctx.meta.fTemp[static_cast<std::size_t>(node.fIndex)];
  case PFunctionGrammar::parID: {
    if (node.fIndex < 1 || static_cast<std::size_t>(node.fIndex) > ctx.param.size()) {
      ReportOutOfRange("PAR", node.fIndex, ctx.param.size());
      return 0.0;
    }
    double v = ctx.param[static_cast<std::size_t>(node.fIndex) - 1];
    return node.fNegated ? -v : v;
  }
  case PFunctionGrammar::mapRefID: {
    if (node.fIndex < 1 || static_cast<std::size_t>(node.fIndex) > ctx.map.size()) {
      ReportOutOfRange("MAP", node.fIndex, ctx.map.size());
      return 0.0;
    }
    // The map entry is itself a parameter number counted from 1, and 0 stands for no parameter and
    // yields 0.0 without a message. With the map {0, 4}, MAP1 gives 0.0 and MAP2 reads param[3].
    int m = ctx.map[static_cast<std::size_t>(node.fIndex) - 1];
    if (m == 0)
      return 0.0;
    if (m < 0 || static_cast<std::size_t>(m) > ctx.param.size()) {
      ReportOutOfRange("parameter of MAP", m, ctx.param.size());
      return 0.0;
    }
    return ctx.param[static_cast<std::size_t>(m) - 1];
  }
  case PFunctionGrammar::functionID: {
    double x = node.fChildren.empty() ? 0.0 : EvalNode(node.fChildren[0], ctx);
    switch (node.fFuncCode) {
    case FUN_COS:
      return std::cos(x);
    case FUN_SIN:
      return std::sin(x);
    case FUN_TAN:
      return std::tan(x);
    case FUN_COSH:
      return std::cosh(x);
    case FUN_SINH:
      return std::sinh(x);
    case FUN_TANH:
      return std::tanh(x);
    case FUN_ACOS:
      return std::acos(x);
    case FUN_ASIN:
      return std::asin(x);
    case FUN_ATAN:
      return std::atan(x);
    case FUN_ACOSH:
      return std::acosh(x);
    case FUN_ASINH:
      return std::asinh(x);
    case FUN_ATANH:
      return std::atanh(x);
    case FUN_LOG:
      // Decimal logarithm of the magnitude, so LOG(-100) is 2 instead of NaN. LN and SQRT drop the
      // sign in the same way: SQRT(-4) is 2. An argument of 0 still gives minus infinity here.
      return std::log(std::fabs(x)) / kLn10;
    case FUN_LN:
      return std::log(std::fabs(x));
    case FUN_EXP:
      return std::exp(x);
    case FUN_SQRT:
      return std::sqrt(std::fabs(x));
    default:
      std::cerr << std::endl
                << "**PANIC ERROR**: PFunction::EvalNode: node.fID == PFunctionGrammar::functionID: "
                   "you never should have reached this point!"
                << std::endl;
      return 0.0;
    }
  }
  case PFunctionGrammar::powerID: {
    if (node.fFuncCode != FUN_POW || node.fChildren.size() < 2) {
      std::cerr << std::endl
                << "**PANIC ERROR**: PFunction::EvalNode: node.fID == PFunctionGrammar::powerID: "
                   "you never should have reached this point!"
                << std::endl;
      return 0.0;
    }
    double base = EvalNode(node.fChildren[0], ctx);
    // std::pow returns NaN for a finite negative base with a finite fractional exponent. Here
    // POW(-4, 0.5) becomes 2, while a whole exponent keeps the sign: POW(-2, 3) is -8.
    double expo = EvalNode(node.fChildren[1], ctx);
    // a negative base with a fractional exponent loses its sign
    if (base < 0.0 && (expo - std::floor(expo)) != 0.0)
      base = -base;
    return std::pow(base, expo);
  }
  case PFunctionGrammar::factorID:
    return node.fChildren.empty() ? 0.0 : EvalNode(node.fChildren[0], ctx);
  case PFunctionGrammar::termID: {
    if (node.fChildren.size() < 2)
      return 0.0;
    if (node.fOpCode == OP_MUL)
      return EvalNode(node.fChildren[0], ctx) * EvalNode(node.fChildren[1], ctx);
    double divisor = EvalNode(node.fChildren[1], ctx);
    double dividend = EvalNode(node.fChildren[0], ctx);
    // Only a message is added. The division below is still carried out and gives infinity or NaN,
    // and ctx.ok stays true, so the caller has to expect a value that is not finite.
    if (divisor == 0.0) {
      std::cerr << std::endl
                << "**PANIC ERROR**: PFunction::EvalNode: division by 0.0" << std::endl
                << "**PANIC ERROR**: PFunction::EvalNode: requested operation: " << dividend << "/" << divisor
                << std::endl
                << ">> " << fText << std::endl
                << std::endl;
    }
    return dividend / divisor;
  }
  case PFunctionGrammar::expressionID:
    // A node without both operands counts as 0.0, which keeps the index accesses below in bounds.
    if (node.fChildren.size() < 2)
      return 0.0;
    if (node.fOpCode == OP_ADD)
      return EvalNode(node.fChildren[0], ctx) + EvalNode(node.fChildren[1], ctx);
    return EvalNode(node.fChildren[0], ctx) - EvalNode(node.fChildren[1], ctx);
  default:
    std::cerr << std::endl
              << "**PANIC ERROR**: PFunction::EvalNode: you never should have reached this point!" << std::endl;
    return 0.0;
  }
}

// PAR and MAP share the one flag, so after the first report other bad indices of the same function
// are silent as well.
void PFunction::ReportOutOfRange(const char* what, long long index, std::size_t size)
{
  // reported once per function, not on every evaluation of a fit
  if (fRangeReported)
    return;
  fRangeReported = true;
  std::cerr << std::endl
            << "**ERROR**: PFunction::EvalNode: " << what << " index " << index << " outside of 1.." << size << " in '"
            << fText << "'; the value 0.0 is used." << std::endl;
}

void PFunction::CleanupFuncEvalTree()
{
  CleanupNode(fRoot);
}

// Clears depth first, children before their parent's vector. The node itself keeps its fID and its
// other fields.
void PFunction::CleanupNode(func_tree_node& node)
{
  for (auto& child : node.fChildren)
    CleanupNode(child);
  node.fChildren.clear();
}

// Starts from an empty text and a zero fTermOp, so that a repeated call neither appends to the old
// text nor inherits parentheses. It reads the parse tree, not the evaluation tree, and thus works
// independently of fRoot.
void PFunction::EvalTreeForString(const PFunctionParseInfo& info)
{
  fText.clear();
  fTermOp = 0;
  if (!info.trees.empty())
    EvalTreeForStringExpression(info.trees.begin());
}

void PFunction::EvalTreeForStringExpression(PFunctionTreeIter const& i)
{
  WriteExpression(i, EOperandOf::kNone);
}

// Writes the canonical text of one parse-tree node. Parentheses are added
// only where the grouping needs them: around a sum or difference below a
// product or quotient (also inside function arguments there) or on the
// right of a difference, and around a product or quotient on the right of
// a quotient.
void PFunction::WriteExpression(PFunctionTreeIter const& i, EOperandOf role)
{
  // role tells on which side of which operator the node stands, and fTermOp counts the products
  // and quotients around it. Together they decide about parentheses.
  const auto& kids = i->children;
  auto child = [&](std::size_t k, EOperandOf r) {
    if (k < kids.size())
      WriteExpression(kids.begin() + k, r);
  };

  switch (ParseId(i)) {
  case PFunctionGrammar::numberID: {
    std::string lit = Trimmed(NodeText(i));
    // A negative literal is bracketed so that its sign cannot run into an operator: 2 minus -3 is
    // written "2 - (-3)".
    if (!lit.empty() && lit[0] == '-')
      fText += "(" + lit + ")";
    else
      fText += lit;
    break;
  }
  case PFunctionGrammar::piID:
    fText += "Pi";
    break;
  case PFunctionGrammar::gammaMuID:
    fText += "gamma_mu";
    break;
  case PFunctionGrammar::fieldID:
    fText += "B";
    break;
  case PFunctionGrammar::energyID:
    fText += "EN";
    break;
  case PFunctionGrammar::temperatureID:
  case PFunctionGrammar::funHeadID:
  case PFunctionGrammar::parID:
  case PFunctionGrammar::mapRefID:
    fText += Trimmed(NodeText(i));
    break;
  case PFunctionGrammar::functionID:
    fText += Trimmed(NodeText(i));
    fText += "(";
    child(1, EOperandOf::kNone);
    fText += ")";
    break;
  case PFunctionGrammar::powerID:
    fText += "POW(";
    child(1, EOperandOf::kNone);
    fText += ",";
    child(3, EOperandOf::kNone);
    fText += ")";
    break;
  case PFunctionGrammar::factorID:
    // A factor only wraps another node, so the role is handed through; otherwise the term inside A
    // / (B * C) would not know that it is a divisor.
    child(0, role);
    break;
  case PFunctionGrammar::termID: {
    bool isMul = NodeText(i).compare(0, 1, "*") == 0;
    // 6 / (3 * 2) is 1, but without the parentheses it would read as 6 / 3 * 2, which is 4. The
    // left operand needs none, as operators of equal rank group from the left.
    bool paren = role == EOperandOf::kQuotientRight;
    // Raised before the operands are written and lowered after them, so a sum at any depth below
    // sees a positive count. The two steps must stay paired, or later sums would get parentheses
    // they do not need.
    ++fTermOp;
    if (paren)
      fText += "(";
    child(0, EOperandOf::kNone);
    fText += isMul ? " * " : " / ";
    child(1, isMul ? EOperandOf::kNone : EOperandOf::kQuotientRight);
    if (paren)
      fText += ")";
    --fTermOp;
    break;
  }
  case PFunctionGrammar::expressionID: {
    bool isAdd = NodeText(i).compare(0, 1, "+") == 0;
    // 5 - (3 - 1) is 3, but 5 - 3 - 1 is 1, so the right side of a difference keeps its
    // parentheses. The right side of a sum does not need them.
    bool paren = fTermOp > 0 || role == EOperandOf::kDifferenceRight;
    if (paren)
      fText += "(";
    child(0, EOperandOf::kNone);
    fText += isAdd ? " + " : " - ";
    child(1, isAdd ? EOperandOf::kNone : EOperandOf::kDifferenceRight);
    if (paren)
      fText += ")";
    break;
  }
  case PFunctionGrammar::definitionID:
    // Writes the head, the equals sign and the expression in this order, for example "FUN1 = PAR1
    // + PAR2".
    child(0, EOperandOf::kNone);
    child(1, EOperandOf::kNone);
    child(2, EOperandOf::kNone);
    break;
  default:
    // The equals sign has no case of its own and is recognised by its text; any other token that
    // arrives here is left out.
    if (NodeText(i) == "=")
      fText += " = ";
    break;
  }
}
