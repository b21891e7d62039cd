// The range of an axis in bins, as ROOT's TAxis keeps it (fFirst/fLast,
// 0/0 for the whole axis): set from user coordinates, read back as bins or
// as the user range shown. Shared by the canvas layer (mouse zoom) and the
// programs that read what the user zoomed to; no Qt here.
#ifndef XELO_PAXISRANGE_H
#define XELO_PAXISRANGE_H

#include "rootio/TH1.h"

namespace drawseam
{

// Shows the bins from the one containing lo to the one containing hi (an hi
// on a bin's low edge leaves that bin out); the whole axis clears the range.
void SetRangeUser(rootio::TAxis& axis, double lo, double hi);
void UnZoom(rootio::TAxis& axis);
// The first and last bin shown (1 and the number of bins without a range).
int GetFirst(const rootio::TAxis& axis);
int GetLast(const rootio::TAxis& axis);
// Low edge of the first and upper edge of the last bin shown.
void ShownRange(const rootio::TAxis& axis, double& lo, double& hi);

} // namespace drawseam

#endif
