/*
 * Keeps binned counts and point lists in memory, with the numbering and arithmetic of ROOT
 * histograms and graphs. An axis turns a value into a bin, where 0 is underflow, 1..n are the bins
 * and n+1 is overflow; a fill adds its weight to that cell of a flat array. Beside the cells run
 * optional squared-weight sums for errors and running sums for mean and spread, and SetBinContent
 * and SetArray zero fTsumw to mark the latter as stale. Constructors set the axes before Init,
 * since the cell count comes from them. Graphs keep coordinate and error arrays at one common
 * length.
 */
#include "rootio/TH1.h"
#include "rootio/TGraph.h"

#include <algorithm>
#include <cmath>

namespace rootio
{

// ---- TAxis -----------------------------------------------------------------

TAxis::TAxis(const TAxis& other)
    : TNamed(other), TAttAxis(other), fFirst(other.fFirst), fLast(other.fLast), fBits2(other.fBits2),
      fTimeDisplay(other.fTimeDisplay), fTimeFormat(other.fTimeFormat), fNbins(other.fNbins), fXmin(other.fXmin),
      fXmax(other.fXmax), fXbins(other.fXbins), fLabels(CopyOrNull(other.fLabels)), fModLabs(CopyOrNull(other.fModLabs))
{
}

// fLabels is a unique_ptr, so a defaulted assignment would not compile. The copy constructor
// spells out its fields, so a new field has to be added there too, or copies carry its default.
TAxis& TAxis::operator=(const TAxis& other)
{
  return AssignCopy(*this, other);
}

void TAxis::Set(int nbins, double xmin, double xmax)
{
  // At least one bin, so the width division in GetBinLowEdge has a non-zero divisor.
  fNbins = std::max(nbins, 1);
  fXmin = xmin;
  fXmax = xmax;
  // Leftover edges of a matching count would make FindBin ignore the new limits.
  fXbins.clear();
}

// Edges must ascend, because FindBin does a binary search on them. Three edges make two bins;
// fewer than two edges fall back to one bin over 0..1.
void TAxis::Set(const std::vector<double>& edges)
{
  if (edges.size() < 2) {
    Set(1, 0.0, 1.0);
    return;
  }
  fNbins = int(edges.size()) - 1;
  fXmin = edges.front();
  fXmax = edges.back();
  fXbins = edges;
}

int TAxis::FindBin(double x) const
{
  if (std::isnan(x))
    return 0;
  if (x < fXmin)
    return 0;
  // The upper limit itself is overflow, since a bin includes its low edge but not its high one.
  if (!(x < fXmax))
    return fNbins + 1;
  // Edges count only when their number fits fNbins. With edges {0, 1, 3} and x = 1, upper_bound
  // stops at the 3, index 2, which is bin 2.
  if (fXbins.size() == std::size_t(fNbins) + 1) {
    auto it = std::upper_bound(fXbins.begin(), fXbins.end(), x);
    return int(it - fXbins.begin());
  }
  // Ten bins over 0..5 and x = 1.2 give 1 + int(2.4) = 3. The clamp catches rounding just below
  // fXmax, which could otherwise yield the overflow bin.
  int bin = 1 + int(double(fNbins) * (x - fXmin) / (fXmax - fXmin));
  return std::clamp(bin, 1, fNbins);
}

double TAxis::GetBinLowEdge(int bin) const
{
  if (fXbins.size() == std::size_t(fNbins) + 1 && bin >= 1 && bin <= fNbins + 1)
    return fXbins[std::size_t(bin - 1)];
  // Also serves bins outside the edge list, using the average width: edges {0, 1, 3} give bin 0 a
  // low edge of 0 - 1.5 = -1.5.
  double w = (fXmax - fXmin) / double(fNbins);
  return fXmin + double(bin - 1) * w;
}

std::string TAxis::GetBinLabel(int bin) const
{
  if (!fLabels)
    return std::string();
  // A label belongs to a bin through its unique ID, not its place in the list, so labels may be
  // set in any order.
  for (const auto& o : *fLabels)
    if (o && o->GetUniqueID() == uint32_t(bin))
      return o->GetName();
  return std::string();
}

void TAxis::SetBinLabel(int bin, const std::string& label)
{
  if (!fLabels)
    fLabels = std::make_unique<THashList>();
  for (const auto& o : *fLabels) {
    if (o && o->GetUniqueID() == uint32_t(bin)) {
      if (auto* s = dynamic_cast<TObjString*>(o.get()))
        s->SetString(label);
      return;
    }
  }
  auto s = std::make_unique<TObjString>(label);
  s->SetUniqueID(uint32_t(bin));
  fLabels->Add(std::move(s));
}

// ---- TH1 -------------------------------------------------------------------

TH1::TH1()
{
  fXaxis.SetName("xaxis");
  fYaxis.SetName("yaxis");
  fZaxis.SetName("zaxis");
  Init(3);
}

TH1::TH1(const std::string& name, const std::string& title, int nbins, double xlow, double xup) : TH1()
{
  SetName(name);
  SetHistTitle(title);
  fXaxis.Set(nbins, xlow, xup);
  Init(fXaxis.GetNbins() + 2);
}

TH1::TH1(const std::string& name, const std::string& title, const std::vector<double>& edges) : TH1()
{
  SetName(name);
  SetHistTitle(title);
  fXaxis.Set(edges);
  Init(fXaxis.GetNbins() + 2);
}

void TH1::SetHistTitle(const std::string& title)
{
  // "title;x title;y title;z title", with "#;" for a ';' in a part.
  std::vector<std::string> parts(1);
  // "E;x [GeV];a#;b" gives title "E", x title "x [GeV]" and y title "a;b". After the fourth part a
  // ';' is plain text, and axes without a part keep their title.
  for (std::size_t i = 0; i < title.size(); ++i) {
    if (title[i] == '#' && i + 1 < title.size() && title[i + 1] == ';') {
      parts.back().push_back(';');
      ++i;
    } else if (title[i] == ';' && parts.size() < 4) {
      parts.emplace_back();
    } else {
      parts.back().push_back(title[i]);
    }
  }
  SetTitle(parts[0]);
  TAxis* axes[3] = {&fXaxis, &fYaxis, &fZaxis};
  for (std::size_t i = 1; i < parts.size(); ++i)
    axes[i - 1]->SetTitle(parts[i]);
}

// Sizes and zeroes the cells and switches stored errors off, but leaves the entry count and the
// running sums alone.
void TH1::Init(int ncells)
{
  fArray.assign(std::size_t(std::max(ncells, 0)), 0.0);
  fSumw2.clear();
}

double TH1::GetBinContent(int bin) const
{
  if (bin < 0 || std::size_t(bin) >= fArray.size())
    return 0.0;
  return fArray[std::size_t(bin)];
}

// As ROOT: every call counts one entry, and the sums of the fills no longer
// describe the contents (a reader recomputes them from the bins).
void TH1::SetBinContent(int bin, double content)
{
  fEntries += 1.0;
  fTsumw = 0.0;
  if (bin < 0 || std::size_t(bin) >= fArray.size())
    return;
  fArray[std::size_t(bin)] = Round(content);
}

double TH1::GetBinError(int bin) const
{
  if (bin < 0 || std::size_t(bin) >= fArray.size())
    return 0.0;
  // Two fills of weight 2 store 8, so the error is about 2.83. Without stored squares the error is
  // the root of the content: 9 gives 3.
  if (fSumw2.size() == fArray.size())
    return std::sqrt(std::fabs(fSumw2[std::size_t(bin)]));
  return std::sqrt(std::fabs(fArray[std::size_t(bin)]));
}

void TH1::SetBinError(int bin, double error)
{
  if (bin < 0 || std::size_t(bin) >= fArray.size())
    return;
  // Sumw2 first fills in every cell, so the other bins keep the error they had before this one is
  // set.
  if (fSumw2.size() != fArray.size())
    Sumw2();
  fSumw2[std::size_t(bin)] = error * error;
}

void TH1::Sumw2(bool on)
{
  if (!on) {
    fSumw2.clear();
    return;
  }
  if (fSumw2.size() == fArray.size())
    return;
  // Starting from the absolute contents makes GetBinError return the same values right after the
  // switch.
  fSumw2.resize(fArray.size());
  for (std::size_t i = 0; i < fArray.size(); ++i)
    fSumw2[i] = std::fabs(fArray[i]);
}

bool TH1::SetArray(const std::vector<double>& cells)
{
  // Cells include underflow and overflow, so a 10-bin histogram takes 12 values. A wrong count
  // changes nothing.
  if (cells.size() != fArray.size())
    return false;
  for (std::size_t i = 0; i < cells.size(); ++i)
    fArray[i] = Round(cells[i]);
  fEntries = static_cast<double>(cells.size()); // one entry per cell set, as ROOT's SetContent
  fTsumw = 0.0;
  return true;
}

// Takes any number of cells and leaves entries and sums as they are, so the caller has to match
// the axes and set the statistics.
void TH1::SetCells(std::vector<double> cells)
{
  fArray = std::move(cells);
  for (double& v : fArray)
    v = Round(v);
}

int TH1::Fill(double x, double w)
{
  int bin = fXaxis.FindBin(x);
  fEntries += 1.0;
  if (bin < 0 || std::size_t(bin) >= fArray.size())
    return -1;
  fArray[std::size_t(bin)] = Round(fArray[std::size_t(bin)] + w);
  if (fSumw2.size() == fArray.size())
    fSumw2[std::size_t(bin)] += w * w;
  // Underflow and overflow keep their weight in the cell but stay out of the mean and the spread.
  if (bin == 0 || bin > fXaxis.GetNbins())
    return bin;
  fTsumw += w;
  fTsumw2 += w * w;
  fTsumwx += w * x;
  fTsumwx2 += w * x * x;
  return bin;
}

int TH1::GetMaximumBin() const
{
  int best = 1;
  double max = -HUGE_VAL;
  int nx = GetNbinsX();
  int ny = GetDimension() > 1 ? GetNbinsY() : 1;
  // A 1-D histogram makes one pass with by = 0; a 2-D one starts at 1 to skip the y underflow row.
  // With nx = 10, bin (3, 2) is cell 3 + 12 * 2 = 27.
  for (int by = (GetDimension() > 1 ? 1 : 0); by <= (GetDimension() > 1 ? ny : 0); ++by) {
    for (int bx = 1; bx <= nx; ++bx) {
      int bin = bx + (nx + 2) * by;
      double v = GetBinContent(bin);
      // Strictly greater, so the first of equal cells wins.
      if (v > max) {
        max = v;
        best = bin;
      }
    }
  }
  return best;
}

double TH1::GetSumOfWeights() const
{
  double s = 0.0;
  for (int bx = 1; bx <= GetNbinsX(); ++bx)
    s += GetBinContent(bx);
  return s;
}

double TH1::GetMean() const
{
  // The sums hold the exact filled values; the fallback below has just bin centres. Contents 1 and
  // 3 at centres 0.5 and 1.5 give 5 / 4 = 1.25.
  if (fTsumw != 0.0)
    return fTsumwx / fTsumw;
  double sw = 0.0, swx = 0.0;
  for (int bx = 1; bx <= GetNbinsX(); ++bx) {
    sw += GetBinContent(bx);
    swx += GetBinContent(bx) * fXaxis.GetBinCenter(bx);
  }
  return sw != 0.0 ? swx / sw : 0.0;
}

double TH1::GetStdDev() const
{
  if (fTsumw == 0.0)
    return 0.0;
  double mean = fTsumwx / fTsumw;
  double var = fTsumwx2 / fTsumw - mean * mean;
  // Rounding can push the variance of equal values slightly below zero, where sqrt would return
  // NaN.
  return var > 0.0 ? std::sqrt(var) : 0.0;
}

void TH1::Reset()
{
  std::fill(fArray.begin(), fArray.end(), 0.0);
  if (!fSumw2.empty())
    std::fill(fSumw2.begin(), fSumw2.end(), 0.0);
  fEntries = fTsumw = fTsumw2 = fTsumwx = fTsumwx2 = 0.0;
}

double TH1I::Round(double v) const
{
  // The negated comparison is also true for NaN, which therefore becomes the lowest value.
  // Otherwise 2.9 becomes 2, -2.9 becomes -2 and 3e9 is held at 2147483647.
  if (!(v > -2147483648.0))
    return -2147483648.0;
  if (!(v < 2147483647.0))
    return 2147483647.0;
  return std::trunc(v);
}

// ---- TH2 -------------------------------------------------------------------

TH2::TH2()
{
  Init(9);
}

TH2::TH2(const std::string& name, const std::string& title, int nbinsx, double xlow, double xup, int nbinsy,
         double ylow, double yup)
{
  SetName(name);
  SetHistTitle(title);
  fXaxis.Set(nbinsx, xlow, xup);
  fYaxis.Set(nbinsy, ylow, yup);
  // Both axes carry their two extra cells: 10 by 5 bins need 12 * 7 = 84.
  Init((fXaxis.GetNbins() + 2) * (fYaxis.GetNbins() + 2));
}

int TH2::Fill(double x, double y, double w)
{
  int bx = fXaxis.FindBin(x);
  int by = fYaxis.FindBin(y);
  int bin = GetBin(bx, by);
  fEntries += 1.0;
  if (bin < 0 || std::size_t(bin) >= fArray.size())
    return -1;
  fArray[std::size_t(bin)] = Round(fArray[std::size_t(bin)] + w);
  if (fSumw2.size() == fArray.size())
    fSumw2[std::size_t(bin)] += w * w;
  // One coordinate out of range is enough to keep the fill out of all the sums.
  if (bx == 0 || bx > GetNbinsX() || by == 0 || by > GetNbinsY())
    return bin;
  fTsumw += w;
  fTsumw2 += w * w;
  fTsumwx += w * x;
  fTsumwx2 += w * x * x;
  fTsumwy += w * y;
  fTsumwy2 += w * y * y;
  fTsumwxy += w * x * y;
  return bin;
}

double TH2I::Round(double v) const
{
  if (!(v > -2147483648.0))
    return -2147483648.0;
  if (!(v < 2147483647.0))
    return 2147483647.0;
  return std::trunc(v);
}

// ---- TGraph ----------------------------------------------------------------

TGraph::TGraph(const std::vector<double>& x, const std::vector<double>& y)
{
  // The longer list is cut, so each x has its y.
  std::size_t n = std::min(x.size(), y.size());
  fX.assign(x.begin(), x.begin() + long(n));
  fY.assign(y.begin(), y.begin() + long(n));
}

TGraph::TGraph(const TGraph& other)
    : TNamed(other), TAttLine(other), TAttFill(other), TAttMarker(other), fMinimum(other.fMinimum),
      fMaximum(other.fMaximum), fX(other.fX), fY(other.fY), fFunctions(CopyOrNull(other.fFunctions)),
      fHistogram(CopyOrNull(other.fHistogram))
{
}

TGraph& TGraph::operator=(const TGraph& other)
{
  return AssignCopy(*this, other);
}

void TGraph::Set(int n)
{
  n = std::max(n, 0);
  fX.resize(std::size_t(n), 0.0);
  fY.resize(std::size_t(n), 0.0);
}

void TGraph::SetPoints(std::vector<double> x, std::vector<double> y)
{
  std::size_t n = std::min(x.size(), y.size());
  x.resize(n);
  y.resize(n);
  fX = std::move(x);
  fY = std::move(y);
}

void TGraph::SetPoint(int i, double x, double y)
{
  if (i < 0)
    return;
  // Setting point 4 of a two-point graph makes five points, with 2 and 3 at (0, 0).
  if (i >= GetN())
    Set(i + 1);
  fX[std::size_t(i)] = x;
  fY[std::size_t(i)] = y;
}

TGraphErrors::TGraphErrors(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& ex,
                           const std::vector<double>& ey)
    : TGraph(x, y)
{
  fEX = ex;
  fEY = ey;
  // Short error lists are padded with zeros and long ones cut to the number of points.
  fEX.resize(fX.size(), 0.0);
  fEY.resize(fX.size(), 0.0);
}

void TGraphErrors::Set(int n)
{
  TGraph::Set(n);
  fEX.resize(fX.size(), 0.0);
  fEY.resize(fX.size(), 0.0);
}

void TGraphErrors::SetPoint(int i, double x, double y)
{
  if (i < 0)
    return;
  // Growing here first lengthens the error arrays too; TGraph::SetPoint then finds i in range.
  if (i >= GetN())
    Set(i + 1);
  TGraph::SetPoint(i, x, y);
}

void TGraphErrors::SetErrors(std::vector<double> ex, std::vector<double> ey)
{
  fEX = std::move(ex);
  fEY = std::move(ey);
  fEX.resize(fX.size(), 0.0);
  fEY.resize(fX.size(), 0.0);
}

void TGraphErrors::SetPointError(int i, double ex, double ey)
{
  if (i < 0)
    return;
  if (i >= GetN())
    Set(i + 1);
  fEX[std::size_t(i)] = ex;
  fEY[std::size_t(i)] = ey;
}

} // namespace rootio
