// Formatting helpers shared by the writers of the fit description.
#include "PYflHandler.h"

#include <cmath>
#include <iostream>

#include "StrUtil.h"

// Finds the decimal place of the first non-zero digit by scaling with 10^i until the whole part is
// no longer zero. For 0.05 the scaled values are 0.05, 0.5 and 5, so the result is 2.
unsigned int PYflHandler::NeededPrecision(double dval, unsigned int precLimit)
{
  // Scaling never lifts zero above zero, so without this it would end in the warning below.
  if (dval == 0.0)
    return 0;
  for (unsigned int i = 0; i < precLimit; ++i) {
    if (std::trunc(dval * std::pow(10.0, static_cast<double>(i))) != 0.0)
      return i;
  }
  std::cerr << std::endl
            << ">> PYflHandler::NeededPrecision(): **WARNING** precision limit of " << precLimit << ", requested."
            << std::endl;
  return precLimit;
}

// Counts the decimals left once trailing zeros are dropped: 1.25 prints as 1.250000 and gives 2,
// while 2.000000 ends at the point and gives 0. The format writes six decimals, so finer digits
// are rounded away first.
unsigned int PYflHandler::LastSignificant(double dval, unsigned int precLimit)
{
  // "%lf" of the value (with a point in any locale), however large the value
  const std::string str = strutil::FormatC("%lf", dval);

  const size_t dot = str.find('.');
  const size_t d = dot == std::string::npos ? 0 : dot;
  const size_t k = str.find_last_not_of('0');
  if (k == std::string::npos || k <= d)
    return 0;
  const size_t digits = k - d;
  return digits > precLimit ? precLimit : static_cast<unsigned int>(digits);
}

// With includeDetector the result starts afresh with the label; otherwise the numbers are appended
// to what it already holds. Every entry is followed by a blank, the last one too.
void PYflHandler::MakeDetectorGroupingString(std::string str, PIntVector& group, std::string& result,
                                             bool includeDetector)
{
  if (includeDetector) {
    result = str + "        ";
    // "forward" is one letter shorter than "backward"; the extra blank keeps the numbers aligned.
    if (str == "forward")
      result += " ";
  }
  size_t k = 0;
  while (k < group.size()) {
    size_t m = k;
    while (m + 1 < group.size() && group[m + 1] == group[m] + 1)
      ++m;
    result += std::to_string(group[k]);
    // Only three or more consecutive numbers become a range; the second of a pair is written on
    // the next pass. So 1, 2, 3, 5, 6 gives "1-3 5 6 ".
    if (m >= k + 2) {
      result += "-" + std::to_string(group[m]);
      k = m + 1;
    } else {
      ++k;
    }
    result += " ";
  }
}

std::string PYflHandler::BeautifyFourierPhaseParameterString()
{
  const int ref = fFourier.fPhaseRef;
  const PIntVector& p = fFourier.fPhaseParamNo;
  auto par = [ref](int no) { return (no == ref ? "parR" : "par") + std::to_string(no); };

  if (p.empty())
    return "??";
  if (p.size() == 1)
    return "par" + std::to_string(p[0]);
  if (p.size() == 2) {
    if (ref == p[1])
      return "par" + std::to_string(p[0]) + ", parR" + std::to_string(p[1]);
    if (ref == p[0])
      return "parR" + std::to_string(p[0]) + ", par" + std::to_string(p[1]);
    return "par" + std::to_string(p[0]) + ", par" + std::to_string(p[1]);
  }
  const int diff = p[1] - p[0];
  bool sequence = true;
  for (size_t i = 1; i < p.size(); ++i)
    sequence = sequence && (p[i] - p[i - 1] == diff);
  // Equal steps shrink to first number, step and count: 1, 3, 5 without a reference gives "par(1,
  // 2, 3)".
  if (sequence)
    return std::string(ref == -1 ? "par(" : "parR(") + std::to_string(p[0]) + ", " + std::to_string(diff) + ", " +
           std::to_string(p.size()) + ")";
  std::string out;
  for (size_t i = 0; i < p.size(); ++i) {
    if (i > 0)
      out += ", ";
    out += par(p[i]);
  }
  return out;
}

// runNo counts from 0. Errors are reported in groupingStr itself, replacing its content, whereas a
// valid call appends to it.
void PYflHandler::GetGroupingString(int runNo, const std::string& detector, std::string& groupingStr)
{
  if (runNo < 0 || static_cast<size_t>(runNo) >= fRuns.size()) {
    groupingStr = "**ERROR** run block index out of range.";
    return;
  }
  const PYflRunBlock& run = fRuns[static_cast<size_t>(runNo)];
  PIntVector group;
  if (strutil::EqualsNoCase(detector, "forward")) {
    for (unsigned int i = 0; i < run.GetForwardHistoNoSize(); ++i)
      group.push_back(run.GetForwardHistoNo(i));
    MakeDetectorGroupingString("forward", group, groupingStr, false);
  } else if (strutil::EqualsNoCase(detector, "backward")) {
    for (unsigned int i = 0; i < run.GetBackwardHistoNoSize(); ++i)
      group.push_back(run.GetBackwardHistoNo(i));
    MakeDetectorGroupingString("backward", group, groupingStr, false);
  } else {
    groupingStr = "**ERROR** unkown detector. Allow forward/backward.";
  }
}
