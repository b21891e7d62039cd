/*
 * Translates between user coordinates and the bin pair fFirst/fLast of an axis. SetRangeUser() and
 * UnZoom() write the pair; ShownRange() reads it through GetFirst() and GetLast(), which limit it
 * to existing bins.
 */
#include "PAxisRange.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace drawseam
{

void SetRangeUser(rootio::TAxis& axis, double lo, double hi)
{
  if (lo > hi)
    std::swap(lo, hi);
  const int n = axis.GetNbins();
  int first = axis.FindBin(lo);
  int last = axis.FindBin(hi);
  // With ten bins over 0..10, a range 2..5 finds bins 3 and 6; 5 is the low edge of bin 6, so last
  // becomes 5. The tolerance absorbs rounding.
  if (last > first && last <= n && hi <= axis.GetBinLowEdge(last) + 1e-12 * std::fabs(axis.GetBinWidth(last)))
    --last;
  first = std::clamp(first, 1, n);
  last = std::clamp(last, 1, n);
  if (first == 1 && last == n) {
    UnZoom(axis);
    return;
  }
  axis.fFirst = first;
  axis.fLast = last;
}

void UnZoom(rootio::TAxis& axis)
{
  axis.fFirst = 0;
  axis.fLast = 0;
}

int GetFirst(const rootio::TAxis& axis)
{
  if (axis.fFirst == 0 && axis.fLast == 0)
    return 1;
  return std::clamp(axis.fFirst, 1, axis.GetNbins());
}

int GetLast(const rootio::TAxis& axis)
{
  if ((axis.fFirst == 0 && axis.fLast == 0) || axis.fLast < 1)
    return axis.GetNbins();
  return std::min(axis.GetNbins(), axis.fLast);
}

void ShownRange(const rootio::TAxis& axis, double& lo, double& hi)
{
  lo = axis.GetBinLowEdge(GetFirst(axis));
  hi = axis.GetBinUpEdge(GetLast(axis));
}

} // namespace drawseam
