#pragma once
#include <ostream>
#include <utility>
#include <vector>

namespace mn2
{

// Character plot of (x, y) points on standard output ('*' per point, '&'
// where characters share a cell).
class MnPlot
{
public:
  MnPlot() = default;
  MnPlot(unsigned int width, unsigned int length);

  void operator()(const std::vector<std::pair<double, double>>& points) const;
  // Adds an 'X' at (xmin, ymin).
  void operator()(double xmin, double ymin, const std::vector<std::pair<double, double>>& points) const;
  // The same, written to a stream.
  void Print(std::ostream& os, const std::vector<std::pair<double, double>>& points) const;
  void Print(std::ostream& os, double xmin, double ymin, const std::vector<std::pair<double, double>>& points) const;

  unsigned int Width() const { return fPageWidth; }
  unsigned int Length() const { return fPageLength; }

private:
  void Plot(std::ostream& os, std::vector<double> x, std::vector<double> y, std::vector<char> chpt) const;
  unsigned int fPageWidth = 80;
  unsigned int fPageLength = 30;
};

} // namespace mn2
