// The theory page's analysis: walks a THEORY text line by line against the
// function definitions of the store and records the parameters, maps and
// function numbers it uses. Errors go to a message sink (critical boxes in
// the program); the first one ends the check.
#ifndef XELOWIZ_PTHEORYCHECK_H
#define XELOWIZ_PTHEORYCHECK_H

#include <QList>
#include <QString>

#include <vector>

#include "PAdmin.h"
#include "PMessageSink.h"

namespace xelowiz
{

class PTheoryCheck
{
public:
  PTheoryCheck(const PAdmin* admin, PMessageSink& sink) : fAdmin(admin), fSink(sink) {}

  // Checks every line; true when all lines passed. A failed check keeps
  // hasMap and hasFunc of the check before and what the lines before the
  // error recorded.
  bool checkTheory(const QString& theory);
  // One line with noOfParams arguments expected (0 for fun and map lines).
  bool analyzeTokens(const QString& line, int noOfParams);

  bool isValid() const { return fTheoValid; }
  bool hasMap() const { return fHasMap; }
  bool hasFunc() const { return fHasFunc; }
  const std::vector<PParam>& params() const { return fParamList; }
  const std::vector<PParam>& maps() const { return fMapList; }
  const QList<int>& funcNos() const { return fFuncNoList; }

private:
  void dealWithParam(const QString& funcToken, int no, int position);
  void dealWithMap(const QString& token, int no, int position);
  void dealWithFun(int no);
  // "map3" -> 3; false when the rest is no integer.
  static bool ReadRef(const QString& token, const QString& prefix, int& n);
  void error(const QString& title, const QString& text) { fSink.Message(BoxKind::Critical, title, text); }

  const PAdmin* fAdmin;
  PMessageSink& fSink;
  bool fTheoValid = false;
  bool fHasMap = false;
  bool fHasFunc = false;
  int fBlockCount = 0;
  std::vector<PParam> fParamList;
  std::vector<PParam> fMapList;
  QList<int> fFuncNoList;
};

} // namespace xelowiz

#endif
