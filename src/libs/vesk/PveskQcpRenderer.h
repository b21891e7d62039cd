// Draws a script plot on the canvas layer into pdf, png, jpg, svg or gif,
// without a display (Qt's offscreen platform will do).
//
// Needs a widget application (QApplication); without one it refuses.
#ifndef PVESKQCPRENDERER_H
#define PVESKQCPRENDERER_H

#include "PveskPlotSpec.h"

class PveskQcpRenderer : public PveskPlotRenderer
{
public:
  bool Render(const PveskPlotSpec& spec, const QString& fileName, QString& error) override;
};

// ROOT's text markup (#sigma, #mu, _{...}, ^{...}) as plain Unicode text.
QString PveskLatexToUnicode(const QString& text);

#endif
