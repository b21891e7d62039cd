// Gives the tests access to the block parsers of the handler.
#ifndef YFL_PEER_H
#define YFL_PEER_H

#include <sstream>
#include <string>

#include "PYflHandler.h"
#include "StrUtil.h"

class YflPeer : public PYflHandler
{
public:
  explicit YflPeer(bool fourierOnly = false) : PYflHandler("peer.yfl", nullptr, fourierOnly) {}
  using PYflHandler::BeautifyFourierPhaseParameterString;
  using PYflHandler::FilterNumber;
  using PYflHandler::HandleCommandsEntry;
  using PYflHandler::HandleFitParameterEntry;
  using PYflHandler::HandleFourierEntry;
  using PYflHandler::HandleFunctionsEntry;
  using PYflHandler::HandleGlobalEntry;
  using PYflHandler::HandlePlotEntry;
  using PYflHandler::HandleRunEntry;
  using PYflHandler::HandleStatisticEntry;
  using PYflHandler::HandleTheoryEntry;
  using PYflHandler::LastSignificant;
  using PYflHandler::MakeDetectorGroupingString;
  using PYflHandler::NeededPrecision;
  using PYflHandler::RemoveComment;

  // Parameters 1..n with start values 10, 20, ... (or those given).
  void AddParams(int n)
  {
    for (int i = 1; i <= n; ++i) {
      PYflParamStructure p;
      p.fNo = i;
      p.fName = "p" + std::to_string(i);
      p.fValue = 10.0 * i;
      fParam.push_back(p);
    }
  }
  void AddRuns(int n)
  {
    for (int i = 0; i < n; ++i)
      fRuns.push_back(PYflRunBlock());
  }
};

// Lines of a block, numbered from firstLineNo.
inline PYflLines MakeLines(const std::string& text, int firstLineNo = 1)
{
  PYflLines out;
  std::istringstream in(text);
  std::string line;
  int no = firstLineNo;
  while (std::getline(in, line)) {
    PYflLineStructure l;
    l.fLineNo = no++;
    l.fLine = line;
    out.push_back(l);
  }
  return out;
}

#endif
