/*
 * Reads a theory line by line and collects the parameters, maps and function numbers it refers to.
 * checkTheory sorts out comments, "+" lines and bare fun or map lines, looks up the function of
 * the other lines and passes them to analyzeTokens with the expected argument count. That method
 * hands each reference to one of the dealWith methods, which keep the first use of a number and
 * ignore later ones. The lists are rebuilt by each check, so callers must take them before the
 * next.
 */
#include "PTheoryCheck.h"

#include <QStringList>

#include <algorithm>

namespace xelowiz
{

namespace
{

// Tells whether a lookup found the word: the function returned must carry it as its name or its
// abbreviation, in the same case.
bool Known(const PXelofitFunc& f, const QString& word)
{
  return f.getName() == word || f.getAbbrv() == word;
}

bool HasNumber(const std::vector<PParam>& list, int no)
{
  return std::any_of(list.begin(), list.end(), [no](const PParam& p) { return p.getNumber() == no; });
}

} // namespace

// Whatever remains without the prefix must be a decimal integer. A bare "map" leaves an empty
// string and fails, with n set to 0.
bool PTheoryCheck::ReadRef(const QString& token, const QString& prefix, int& n)
{
  QString rest = token;
  rest.remove(prefix);
  bool ok = false;
  n = rest.toInt(&ok, 10);
  return ok;
}

bool PTheoryCheck::checkTheory(const QString& theory)
{
  fTheoValid = false;
  fParamList.clear();
  fMapList.clear();
  fFuncNoList.clear();
  fBlockCount = 0;

  const QStringList lines = theory.split("\n");
  for (int i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    const QString trimmed = line.trimmed();
    const int lineNo = i + 1;
    if (trimmed.isEmpty() || trimmed.startsWith("%") || trimmed.startsWith("#"))
      continue;
    // Parameter names carry this count: those before the first "+" end in _0, those after it in
    // _1.
    if (trimmed.startsWith("+")) {
      ++fBlockCount;
      continue;
    }
    if (line.startsWith("fun")) {
      if (!analyzeTokens(line, 0)) {
        error("Check Theory", QString("**ERROR** in line %1.\n funX takes no parameter.").arg(lineNo));
        return false;
      }
      continue;
    }
    if (line.startsWith("map")) {
      if (!analyzeTokens(line, 0)) {
        error("Check Theory", QString("**ERROR** in line %1.\n mapX takes no parameter.").arg(lineNo));
        return false;
      }
      continue;
    }
    const QStringList words = line.split(" ", Qt::SkipEmptyParts);
    const QString first = words.isEmpty() ? QString() : words.first();
    const PXelofitFunc f = fAdmin->getXelofitFunc(first);
    if (!Known(f, first)) {
      error("Check Theory", QString("**ERROR** in line %1, '%2' is not a recognized xelofit function.")
                                .arg(QString::number(lineNo), line));
      return false;
    }
    if (!analyzeTokens(line, f.getNoOfParam())) {
      error("Check Theory", QString("**ERROR** in line %1.\n %2 takes %3 parameter.")
                                .arg(QString::number(lineNo), f.getName(), QString::number(f.getNoOfParam())));
      return false;
    }
  }
  // Set only once all lines have passed, since an early return leaves the lists incomplete.
  fHasMap = !fMapList.empty();
  fHasFunc = !fFuncNoList.isEmpty();
  fTheoValid = true;
  return true;
}

// A wrong argument count returns false without a message of its own; checkTheory then reports it
// with the line number, which is not known here.
bool PTheoryCheck::analyzeTokens(const QString& line, int noOfParams)
{
  const QStringList tokens = line.trimmed().split(" ", Qt::SkipEmptyParts);
  if (tokens.isEmpty())
    return false;
  int n = 0;
  // A map or fun standing alone is its own reference and is recorded at position 0. A function
  // without arguments falls through to the count test.
  if (tokens.size() == 1) {
    const QString& t = tokens[0];
    if (t.startsWith("map")) {
      if (!ReadRef(t, "map", n)) {
        error("analyzeTokens", QString("Found map of the form '%1'.\nThis is NOT a legal map!").arg(t));
        return false;
      }
      dealWithMap(t, n, 0);
    } else if (t.startsWith("fun")) {
      if (!ReadRef(t, "fun", n)) {
        error("analyzeTokens", QString("Found fun of the form '%1'.\nThis is NOT a legal function!").arg(t));
        return false;
      }
      dealWithFun(n);
    }
  }
  // The first token is the function itself, so "f 1 2" has three tokens and two arguments.
  if (tokens.size() - 1 != noOfParams)
    return false;
  if (tokens.size() == 1)
    return true;

  // The arguments are walked three times: numbers, then maps, then functions. The first pass
  // rejects tokens of no known form, so such a token is reported before a malformed map or fun on
  // the same line.
  for (int k = 1; k < tokens.size(); ++k) {
    const QString& t = tokens[k];
    bool ok = false;
    const int p = t.toInt(&ok, 10);
    if (ok)
      dealWithParam(tokens[0], p, k);
    else if (!t.startsWith("map") && !t.startsWith("fun")) {
      error("analyzeTokens", QString("Found parameter of the form '%1'.\nThis is NOT a legal parameter!").arg(t));
      return false;
    }
  }
  for (int k = 1; k < tokens.size(); ++k) {
    const QString& t = tokens[k];
    if (!t.startsWith("map"))
      continue;
    if (!ReadRef(t, "map", n)) {
      error("analyzeTokens", QString("Found map of the form '%1'.\nThis is NOT a legal map!").arg(t));
      return false;
    }
    dealWithMap(tokens[0], n, k);
  }
  for (int k = 1; k < tokens.size(); ++k) {
    const QString& t = tokens[k];
    if (!t.startsWith("fun"))
      continue;
    if (!ReadRef(t, "fun", n)) {
      error("analyzeTokens", QString("Found function of the form '%1'.\nThis is NOT a legal function!").arg(t));
      return false;
    }
    dealWithFun(n);
  }
  return true;
}

void PTheoryCheck::dealWithParam(const QString& funcToken, int no, int position)
{
  if (HasNumber(fParamList, no))
    return; // the first use names the parameter
  const PXelofitFunc f = fAdmin->getXelofitFunc(funcToken);
  if (!Known(f, funcToken))
    return;
  // position counts tokens from 1, while the function's parameter list starts at 0.
  const PFuncParam d = f.getFuncParam(position - 1);
  PParam p;
  p.setNumber(no);
  // The step rule below tests this joined name, so a parameter defined as "Ph" becomes "Ph_0" in
  // the first block and gets the step 10.
  p.setName(QString("%1_%2").arg(d.getName(), QString::number(fBlockCount)));
  p.setValue(d.getValue());
  // a tenth of the value, divided so that it is the decimal number it
  // reads as (0.02 for 0.2, not 0.1 * 0.2 = 0.020000000000000004)
  p.setStep(p.getName().contains("Ph_") ? 10.0 : d.getValue() / 10.0);
  fParamList.push_back(p);
}

// The name ends in the map number, not the block count as for parameters. position is used only
// for a map given as an argument; a bare map line passes 0.
void PTheoryCheck::dealWithMap(const QString& token, int no, int position)
{
  if (HasNumber(fMapList, no))
    return;
  PParam m;
  m.setNumber(no);
  if (token.startsWith("map")) {
    m.setName(QString("map%1").arg(no));
  } else {
    const PXelofitFunc f = fAdmin->getXelofitFunc(token);
    if (!Known(f, token))
      return;
    m.setName(QString("%1_%2").arg(f.getFuncParam(position - 1).getName(), QString::number(no)));
  }
  fMapList.push_back(m);
}

// Keeps the numbers in order of first use, each once, so that the size of the list is the number
// of different functions.
void PTheoryCheck::dealWithFun(int no)
{
  if (!fFuncNoList.contains(no))
    fFuncNoList << no;
}

} // namespace xelowiz
