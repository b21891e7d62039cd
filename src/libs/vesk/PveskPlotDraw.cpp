/*
 * Turns a plot description into graph objects on a pad: the data sets become graphs of one
 * multigraph, margins and ranges are set, and the axes are styled after drawing.
 */
#include "PveskPlotDraw.h"

#include "PCanvas.h"
#include "PCanvasStyle.h"

std::shared_ptr<xcanvas::PMultiGraph> PveskDrawPlot(xcanvas::PPad* pad, const PveskPlotSpec& spec, bool autoRange)
{
  auto multi = std::make_shared<xcanvas::PMultiGraph>();
  for (const PveskPlotGraph& g : spec.graphs) {
    auto graph = std::make_shared<xcanvas::PGraphAsymmErrors>();
    graph->SetNameTitle(g.name.toStdString(), g.name.toStdString());
    // The columns may differ in length and only their common part is drawn: 5 x values with 4
    // upper errors give 4 points.
    const size_t n = std::min({g.x.size(), g.y.size(), g.yNegErr.size(), g.yPosErr.size()});
    for (size_t k = 0; k < n; ++k) {
      graph->SetPoint(int(k), g.x[k], g.y[k]);
      // There are no x errors. The lower error is taken as a size, so -0.2 and 0.2 draw the same
      // bar.
      graph->SetPointError(int(k), 0.0, 0.0, std::abs(g.yNegErr[k]), g.yPosErr[k]);
    }
    graph->fMarkerStyle = short(g.markerStyle);
    graph->fMarkerSize = float(g.markerSize);
    const int color = xcanvas::GetColor(g.red, g.green, g.blue);
    graph->fMarkerColor = short(color);
    graph->fLineColor = short(color);
    graph->fFillColor = 0;
    multi->Add(graph, "p");
  }
  pad->SetMargins(spec.marginLeft, spec.marginRight, spec.marginBottom, spec.marginTop);
  if (!autoRange) {
    multi->SetXLimits(spec.xMin, spec.xMax);
    multi->SetYRange(spec.yMin, spec.yMax);
  }
  pad->Draw(multi, "a");
  // The automatic range is known only after the first draw, hence the second one with x starting
  // at 0.
  if (autoRange && multi->GetXaxis()->GetXmin() > 0.0) {
    multi->SetXLimits(0.0, multi->GetXaxis()->GetXmax());
    pad->Draw(multi, "a");
  }
  rootio::TAxis* x = multi->GetXaxis();
  x->SetTitle(spec.xTitle.toStdString());
  x->fTitleSize = 0.05f;
  rootio::TAxis* y = multi->GetYaxis();
  y->SetTitle(spec.yTitle.toStdString());
  y->fTitleOffset = 1.25f;
  y->fTitleSize = 0.05f;
  y->fLabelOffset = 0.01f;
  pad->Modified();
  return multi;
}
