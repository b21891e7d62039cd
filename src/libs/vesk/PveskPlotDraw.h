// Draws a plot description (PveskPlotSpec) on a pad of the suite's canvas
// layer: one multigraph of asymmetric-error graphs with ROOT markers and
// colours, axis titles in ROOT's text markup. Shared by the plot program and
// the script plots.
#ifndef PVESKPLOTDRAW_H
#define PVESKPLOTDRAW_H

#include "PveskPlotSpec.h"

#include <memory>

namespace xcanvas
{
class PPad;
class PMultiGraph;
} // namespace xcanvas

// Draws spec on pad (replacing what the pad showed) and returns the
// multigraph drawn. With autoRange the axes span the points and errors with
// a margin of 5 % and the x axis starts at 0 when all of it would lie above
// 0; otherwise the spec's ranges hold. Pad margins come from the spec.
std::shared_ptr<xcanvas::PMultiGraph> PveskDrawPlot(xcanvas::PPad* pad, const PveskPlotSpec& spec, bool autoRange);

#endif
