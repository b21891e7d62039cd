// Graph styles of the plotter: ROOT marker entries and RGB colour entries,
// as the settings file lists them, and the built-in default lists (those of
// the default settings file).
#ifndef PVESKSTYLE_H
#define PVESKSTYLE_H

#include <QList>
#include <QString>

class PveskMarker
{
public:
  PveskMarker() = default;
  PveskMarker(int marker, double size) : fMarker(marker), fMarkerSize(size) {}
  virtual ~PveskMarker() = default;

  int getMarker() const { return fMarker; }
  double getMarkerSize() const { return fMarkerSize; }
  void setMarker(int marker) { fMarker = marker; }
  void setMarkerSize(double size) { fMarkerSize = size; }

private:
  int fMarker = 20;
  double fMarkerSize = 1.0;
};

class PveskColor
{
public:
  PveskColor() = default;
  PveskColor(int r, int g, int b, const QString& name) : fName(name) { setRGB(r, g, b); }
  virtual ~PveskColor() = default;

  QString getName() const { return fName; }
  void setName(const QString& name) { fName = name; }
  void getRGB(int& r, int& g, int& b) const
  {
    r = fRed;
    g = fGreen;
    b = fBlue;
  }
  // Each component is set only when it lies in 0..255.
  void setRGB(int r, int g, int b)
  {
    if (r >= 0 && r <= 255)
      fRed = r;
    if (g >= 0 && g <= 255)
      fGreen = g;
    if (b >= 0 && b <= 255)
      fBlue = b;
  }

private:
  QString fName = QStringLiteral("UnDef");
  int fRed = -1, fGreen = -1, fBlue = -1;
};

// The 16 markers and 10 colours of the default settings file.
QList<PveskMarker> PveskDefaultMarkers();
QList<PveskColor> PveskDefaultColors();

#endif
