// Character plot in the manner of the Fortran MNPLOT: a frame of dots,
// dotted axes through the origin, '*' per point, '&' where points share a
// cell, y labels on every other row and x labels every ten columns.
#include "Minuit2/MnPlot.h"

#include "StrUtil.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numeric>
#include <string>

namespace mn2
{

namespace
{

// Bin width 2, 2.5, 5 or 10 times a power of ten giving at most nmax bins over [lo, hi].
double NiceWidth(double lo, double hi, unsigned int nmax)
{
  double awid = (hi - lo) / std::max(1u, nmax);
  // The negated test catches NaN as well as a zero or negative span, which log10 below could not
  // handle.
  if (!(awid > 0.))
    awid = 1.;
  // p is the power of ten at or below awid, so sig lies in [1, 10) and is rounded up to the next
  // step. For [0, 37] and nmax = 100, awid = 0.37, p = 0.1 and sig = 3.7, which gives width 0.5
  // and 74 bins.
  const double p = std::pow(10., std::floor(std::log10(awid)));
  const double sig = awid / p;
  const double nice = sig <= 2. ? 2. : sig <= 2.5 ? 2.5 : sig <= 5. ? 5. : 10.;
  return nice * p;
}

std::string Fmt(const char* f, double v)
{
  return strutil::FormatC(f, v);
}

} // namespace

MnPlot::MnPlot(unsigned int width, unsigned int length)
    : fPageWidth(std::min(width, 120u)), fPageLength(std::min(length, 56u))
{
}

void MnPlot::operator()(const std::vector<std::pair<double, double>>& points) const
{
  Print(std::cout, points);
}

void MnPlot::operator()(double xmin, double ymin, const std::vector<std::pair<double, double>>& points) const
{
  Print(std::cout, xmin, ymin, points);
}

void MnPlot::Print(std::ostream& os, const std::vector<std::pair<double, double>>& points) const
{
  std::vector<double> x, y;
  std::vector<char> c;
  for (const auto& p : points) {
    x.push_back(p.first);
    y.push_back(p.second);
    c.push_back('*');
  }
  Plot(os, x, y, c);
}

void MnPlot::Print(std::ostream& os, double xmin, double ymin,
                   const std::vector<std::pair<double, double>>& points) const
{
  // The start point goes in first with its own mark and counts towards the plotted range like the
  // others.
  std::vector<double> x{xmin}, y{ymin};
  std::vector<char> c{'X'};
  for (const auto& p : points) {
    x.push_back(p.first);
    y.push_back(p.second);
    c.push_back('*');
  }
  Plot(os, x, y, c);
}

void MnPlot::Plot(std::ostream& os, std::vector<double> x, std::vector<double> y, std::vector<char> chpt) const
{
  // keep only finite points
  std::vector<size_t> idx;
  for (size_t k = 0; k < x.size(); ++k)
    if (std::isfinite(x[k]) && std::isfinite(y[k]))
      idx.push_back(k);
  if (idx.empty()) {
    os << "  no points to plot\n";
    return;
  }
  std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return y[a] > y[b]; });
  // The test for more than 20 keeps the unsigned subtraction from wrapping. A page width of 80
  // gives 60 columns; narrow pages still get 10.
  const unsigned int ncolMax = std::max(10u, std::min(fPageWidth > 20 ? fPageWidth - 20 : 10u, 100u));
  const unsigned int nrowMax = std::max(10u, fPageLength);
  double xmin = x[idx[0]], xmax = xmin, ymin = y[idx[0]], ymax = ymin;
  for (size_t k : idx) {
    xmin = std::min(xmin, x[k]);
    xmax = std::max(xmax, x[k]);
    ymin = std::min(ymin, y[k]);
    ymax = std::max(ymax, y[k]);
  }
  // Gives each axis a positive span and a small margin around the extreme points. A single value 5
  // has no span, so d = 0.5 and the range becomes 4.9995 to 5.0005.
  auto widen = [](double& lo, double& hi) {
    double d = hi - lo;
    if (!(d > 0.))
      d = std::fabs(lo) > 0. ? 0.1 * std::fabs(lo) : 1.;
    lo -= 0.001 * d;
    hi += 0.001 * d;
    if (hi - lo < 1e-300)
      hi = lo + 1.;
  };
  widen(xmin, xmax);
  widen(ymin, ymax);
  const double bx = NiceWidth(xmin, xmax, ncolMax), by = NiceWidth(ymin, ymax, nrowMax);
  // The origin is snapped outwards to a whole bin: xmin = -0.037 with bx = 1 gives xlo = -1. With
  // xmax = 37.037 that makes 39 + 1 = 40 columns, unless ncolMax is smaller.
  const double xlo = std::floor(xmin / bx) * bx, yhi = std::ceil(ymax / by) * by;
  const unsigned int ncol = std::min(ncolMax, static_cast<unsigned int>(std::ceil((xmax - xlo) / bx)) + 1);
  const unsigned int nrow = std::min(nrowMax, static_cast<unsigned int>(std::ceil((yhi - ymin) / by)) + 1);

  // frame and axes
  std::vector<std::string> grid(nrow + 2, std::string(ncol + 2, ' '));
  for (unsigned int c = 0; c < ncol + 2; ++c)
    grid.front()[c] = grid.back()[c] = '.';
  for (unsigned int r = 0; r < nrow + 2; ++r)
    grid[r].front() = grid[r].back() = '.';
  // An axis is drawn only when zero lies strictly inside the range. The dots go in before the
  // points so that marks can replace them.
  if (xlo < 0. && xlo + ncol * bx > 0.) {
    const unsigned int c0 = 1 + static_cast<unsigned int>((0. - xlo) / bx);
    for (unsigned int r = 1; r <= nrow && c0 <= ncol; ++r)
      grid[r][c0] = '.';
  }
  if (yhi > 0. && yhi - nrow * by < 0.) {
    const unsigned int r0 = 1 + static_cast<unsigned int>(yhi / by);
    for (unsigned int c = 1; c <= ncol && r0 <= nrow; ++c)
      grid[r0][c] = '.';
  }
  bool overprint = false;
  for (size_t k : idx) {
    // Index 0 is the frame, hence the 1 added. The lower bound of 0 keeps a slightly negative
    // quotient out of the unsigned conversion; the upper bounds keep points beyond the last bin
    // inside the frame.
    unsigned int c = 1 + static_cast<unsigned int>(std::max(0., (x[k] - xlo) / bx));
    unsigned int r = 1 + static_cast<unsigned int>(std::max(0., (yhi - y[k]) / by));
    c = std::min(c, ncol);
    r = std::min(r, nrow);
    char& cell = grid[r][c];
    if (cell != ' ' && cell != '.') {
      cell = '&';
      overprint = true;
    } else {
      // k is the index before sorting and filtering, so each point keeps its own mark.
      cell = chpt[k];
    }
  }
  for (unsigned int r = 0; r < nrow + 2; ++r) {
    std::string lead(17, ' ');
    // Rows count downwards from yhi and the label is the middle of the row: with yhi = 5 and by =
    // 1, row 1 is labelled 4.5.
    if (r % 2 == 1)
      lead = Fmt("%14.7g ", yhi - (r - 0.5) * by) + " ";
    os << lead << grid[r] << '\n';
  }
  std::string axis(17, ' '), labels(12, ' ');
  for (unsigned int c = 0; c < ncol + 2; ++c)
    axis += (c % 10 == 0) ? '/' : '.';
  // The step of ten matches the slashes on the axis line and the nine-wide field plus its blank.
  for (unsigned int c = 0; c < ncol + 2; c += 10)
    labels += Fmt("%9.4g", xlo + (c - 0.5) * bx) + " ";
  os << axis << '\n' << labels << '\n';
  os << Fmt("ONE COLUMN=%13.7g", bx) << (overprint ? "   Overprint character is &" : "") << '\n';
}

} // namespace mn2
