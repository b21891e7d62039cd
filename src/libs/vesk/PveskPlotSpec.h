// What a script plot draws, independent of how it is drawn: one canvas with
// one asymmetric-error graph per data set, axis titles in ROOT's text markup
// (#sigma, _{...}, ^{...}), the axis ranges and the graph styles. The macro
// writer fills it; a renderer turns it into a graphics file.
#ifndef PVESKPLOTSPEC_H
#define PVESKPLOTSPEC_H

#include <QList>
#include <QString>

#include <vector>

struct PveskPlotGraph {
  QString name; // g_<entry>_<y label>
  std::vector<double> x, y, yNegErr, yPosErr;
  int markerStyle = 20; // ROOT marker number
  double markerSize = 1.3;
  int red = 0, green = 0, blue = 0;
};

struct PveskPlotSpec {
  QString title; // the canvas title
  int width = 600, height = 700;
  // pad margins as fractions of the canvas: left, right, bottom, top
  double marginLeft = 0.15, marginRight = 0.05, marginBottom = 0.12, marginTop = 0.05;
  QString xTitle, yTitle;
  double xMin = 0.0, xMax = 1.0, yMin = 0.0, yMax = 1.0;
  QList<PveskPlotGraph> graphs;
};

// Draws a plot description into a file; the extension of the file name
// selects the format.
class PveskPlotRenderer
{
public:
  virtual ~PveskPlotRenderer() = default;
  // False (and error) when the file could not be written completely.
  virtual bool Render(const PveskPlotSpec& spec, const QString& fileName, QString& error) = 0;
};

#endif
