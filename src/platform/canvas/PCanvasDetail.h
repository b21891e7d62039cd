// Inside the canvas layer: the QCustomPlot widget of a canvas (events,
// mouse zoom, crosshair) and the items that paint paves, legends, text,
// lines and pad backgrounds.
#ifndef XCANVAS_PCANVASDETAIL_H
#define XCANVAS_PCANVASDETAIL_H

#include <qcustomplot.h>

#include <QRubberBand>

#include "PCanvas.h"

namespace xcanvas::detail
{

class PPlotWidget : public QCustomPlot
{
public:
  explicit PPlotWidget(PCanvas* canvas, QWidget* parent = nullptr);

  // The logical size every pad geometry is computed for (the canvas size).
  QRect NominalRect() const { return QRect(0, 0, fCanvas->GetWw(), fCanvas->GetWh()); }
  // The rectangle the plot is currently laid out in (the viewport).
  QRect Viewport() const { return viewport(); }

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  PCanvas* fCanvas;
  QRubberBand* fBand = nullptr;
  QPoint fPressPos;
  PPad* fZoomPad = nullptr;
  QPoint fMouse{-1, -1};
};

// Paints one primitive of a pad (a pave, legend, text or line), or the
// pad's background when primitive is null.
class PPadItem : public QCPAbstractItem
{
public:
  PPadItem(QCustomPlot* plot, PPad* pad, const PPad::Primitive* primitive);

  double selectTest(const QPointF&, bool, QVariant* = nullptr) const override { return -1.0; }

protected:
  void draw(QCPPainter* painter) override;

private:
  // Pixel position of NDC (pad-relative) and user coordinates.
  QPointF Ndc(double x, double y) const;
  QPointF User(double x, double y) const;
  QRectF Box(double x1, double y1, double x2, double y2, bool ndc) const;
  double PadPixelHeight() const;
  double TextPixels(const PTextAttr& att) const;

  void DrawPave(QCPPainter* painter, const PPaveText& pave);
  void DrawLegend(QCPPainter* painter, const PLegend& legend);
  void DrawLatex(QCPPainter* painter, const PLatex& latex);
  void DrawLine(QCPPainter* painter, const PLine& line);
  void DrawBox(QCPPainter* painter, const QRectF& box, int fill, int border, const std::string& option);

  PPad* fPad;
  bool fBackground;
  PPad::Primitive fPrimitive;
};

// Draws rich text (ROOT markup) with the alignment given, anchored at p.
// Returns the width used.
double DrawText(QPainter* painter, const std::string& markup, const QFont& font, const QColor& color, QPointF p,
                Qt::Alignment align);
// Width and height of a text in that font.
QSizeF TextSize(const std::string& markup, const QFont& font);

} // namespace xcanvas::detail

#endif
