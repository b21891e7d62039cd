// Histogram value types: TAxis, TH1 (TH1F, TH1D, TH1I) and TH2 (TH2F, TH2D,
// TH2I). Contents are kept as doubles including the under- and overflow
// cells (cell 0 and nbins+1 in 1-D; binx + (nx+2)*biny in 2-D) and rounded
// to the precision of the concrete class when set.
#ifndef ROOTIO_TH1_H
#define ROOTIO_TH1_H

#include "rootio/TCollection.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace rootio
{

// double -> float without undefined behaviour: out of range gives +-inf.
inline float ToFloat(double v)
{
  if (v > 3.4028234663852886e38)
    return HUGE_VALF;
  if (v < -3.4028234663852886e38)
    return -HUGE_VALF;
  return static_cast<float>(v);
}

struct TAttLine {
  short fLineColor = 602;
  short fLineStyle = 1;
  short fLineWidth = 1;
};

struct TAttFill {
  short fFillColor = 0;
  short fFillStyle = 1001;
};

struct TAttMarker {
  short fMarkerColor = 1;
  short fMarkerStyle = 1;
  float fMarkerSize = 1.0f;
};

struct TAttAxis {
  int fNdivisions = 510;
  short fAxisColor = 1;
  short fLabelColor = 1;
  short fLabelFont = 42;
  float fLabelOffset = 0.005f;
  float fLabelSize = 0.035f;
  float fTickLength = 0.03f;
  float fTitleOffset = 1.0f;
  float fTitleSize = 0.035f;
  short fTitleColor = 1;
  short fTitleFont = 42;
};

class TAxis : public TNamed, public TAttAxis
{
  ROOTIO_CLASSDEF(TAxis)
public:
  TAxis() = default;
  TAxis(int nbins, double xmin, double xmax) { Set(nbins, xmin, xmax); }
  TAxis(const TAxis& other);
  TAxis& operator=(const TAxis& other);
  TAxis(TAxis&&) = default;
  TAxis& operator=(TAxis&&) = default;

  void Set(int nbins, double xmin, double xmax);
  // Variable bins: edges holds nbins+1 increasing values.
  void Set(const std::vector<double>& edges);

  int GetNbins() const { return fNbins; }
  double GetXmin() const { return fXmin; }
  double GetXmax() const { return fXmax; }
  const std::vector<double>& GetXbins() const { return fXbins; }
  bool IsVariableBinSize() const { return !fXbins.empty(); }
  // Bin 0 is the underflow, nbins+1 the overflow bin.
  int FindBin(double x) const;
  double GetBinLowEdge(int bin) const;
  double GetBinUpEdge(int bin) const { return GetBinLowEdge(bin + 1); }
  double GetBinCenter(int bin) const { return 0.5 * (GetBinLowEdge(bin) + GetBinUpEdge(bin)); }
  double GetBinWidth(int bin) const { return GetBinUpEdge(bin) - GetBinLowEdge(bin); }

  // Alphanumeric labels (a THashList of TObjString whose unique ID is the bin).
  std::string GetBinLabel(int bin) const;
  void SetBinLabel(int bin, const std::string& label);
  const THashList* GetLabels() const { return fLabels.get(); }
  void SetLabels(std::unique_ptr<THashList> labels) { fLabels = std::move(labels); }
  const TList* GetModifiedLabels() const { return fModLabs.get(); }
  void SetModifiedLabels(std::unique_ptr<TList> labs) { fModLabs = std::move(labs); }

  int fFirst = 0;
  int fLast = 0;
  uint16_t fBits2 = 0;
  bool fTimeDisplay = false;
  std::string fTimeFormat;

private:
  int fNbins = 1;
  double fXmin = 0.0;
  double fXmax = 1.0;
  std::vector<double> fXbins;
  std::unique_ptr<THashList> fLabels;
  std::unique_ptr<TList> fModLabs;
};

class TH1 : public TNamed, public TAttLine, public TAttFill, public TAttMarker
{
public:
  TH1();
  TH1(const std::string& name, const std::string& title, int nbins, double xlow, double xup);
  TH1(const std::string& name, const std::string& title, const std::vector<double>& edges);

  const char* ClassName() const override { return "TH1"; }
  virtual int GetDimension() const { return 1; }

  // As ROOT's constructors do: "title;x title;y title;z title" sets the
  // histogram and axis titles ("#;" stands for a ';').
  void SetHistTitle(const std::string& title);

  int GetNbinsX() const { return fXaxis.GetNbins(); }
  int GetNbinsY() const { return fYaxis.GetNbins(); }
  int GetNcells() const { return int(fArray.size()); }
  TAxis* GetXaxis() { return &fXaxis; }
  TAxis* GetYaxis() { return &fYaxis; }
  TAxis* GetZaxis() { return &fZaxis; }
  const TAxis* GetXaxis() const { return &fXaxis; }
  const TAxis* GetYaxis() const { return &fYaxis; }
  const TAxis* GetZaxis() const { return &fZaxis; }

  // Global cell number (0 = underflow); out of range reads give 0. Setting
  // a content counts one entry (as ROOT does) and clears the sum of weights.
  double GetBinContent(int bin) const;
  void SetBinContent(int bin, double content);
  // sqrt(sum of squared weights) when those are kept, else sqrt(|content|).
  double GetBinError(int bin) const;
  void SetBinError(int bin, double error);
  // Starts keeping the sum of squared weights (from the current contents).
  void Sumw2(bool on = true);
  const std::vector<double>& GetSumw2() const { return fSumw2; }
  void SetSumw2(std::vector<double> sumw2) { fSumw2 = std::move(sumw2); }
  const std::vector<double>& GetArray() const { return fArray; }
  // Replaces every cell (size must be the number of cells); the entries
  // become the number of cells.
  bool SetArray(const std::vector<double>& cells);
  // Takes the cells as they are (the reader: sizes come from the file).
  void SetCells(std::vector<double> cells);

  // Fills at x with weight w and updates the entries and sums.
  int Fill(double x, double w = 1.0);
  // The first bin with the largest content (bins 1..nbins).
  int GetMaximumBin() const;
  double GetEntries() const { return fEntries; }
  void SetEntries(double n) { fEntries = n; }
  double GetSumOfWeights() const; // regular bins
  double GetMean() const;
  double GetStdDev() const;
  void Reset();

  // Statistics as ROOT keeps them (per fill, not derivable from the bins).
  double fEntries = 0.0;
  double fTsumw = 0.0;
  double fTsumw2 = 0.0;
  double fTsumwx = 0.0;
  double fTsumwx2 = 0.0;
  double fMaximum = -1111.0; // -1111 means unset
  double fMinimum = -1111.0;
  double fNormFactor = 0.0;
  short fBarOffset = 0;
  short fBarWidth = 1000;
  std::vector<double> fContour;
  std::string fOption;
  TList fFunctions;
  int fBufferSize = 0;
  std::vector<double> fBuffer;
  int fBinStatErrOpt = 0;
  int fStatOverflows = 2;

protected:
  // Rounds a cell value to the precision of the concrete class.
  virtual double Round(double v) const { return v; }
  void Init(int ncells);

  TAxis fXaxis;
  TAxis fYaxis;
  TAxis fZaxis;
  std::vector<double> fArray;
  std::vector<double> fSumw2;
};

class TH1F : public TH1
{
  ROOTIO_CLASSDEF(TH1F)
public:
  using TH1::TH1;

protected:
  double Round(double v) const override { return double(ToFloat(v)); }
};

class TH1D : public TH1
{
  ROOTIO_CLASSDEF(TH1D)
public:
  using TH1::TH1;
};

class TH1I : public TH1
{
  ROOTIO_CLASSDEF(TH1I)
public:
  using TH1::TH1;

protected:
  double Round(double v) const override;
};

class TH2 : public TH1
{
public:
  TH2();
  TH2(const std::string& name, const std::string& title, int nbinsx, double xlow, double xup, int nbinsy, double ylow,
      double yup);

  const char* ClassName() const override { return "TH2"; }
  int GetDimension() const override { return 2; }

  int GetBin(int binx, int biny) const { return binx + (GetNbinsX() + 2) * biny; }
  using TH1::GetBinContent;
  using TH1::GetBinError;
  using TH1::SetBinContent;
  double GetBinContent(int binx, int biny) const { return GetBinContent(GetBin(binx, biny)); }
  void SetBinContent(int binx, int biny, double v) { SetBinContent(GetBin(binx, biny), v); }
  double GetBinError(int binx, int biny) const { return GetBinError(GetBin(binx, biny)); }
  int Fill(double x, double y, double w = 1.0);

  double fScalefactor = 1.0;
  double fTsumwy = 0.0;
  double fTsumwy2 = 0.0;
  double fTsumwxy = 0.0;
};

class TH2F : public TH2
{
  ROOTIO_CLASSDEF(TH2F)
public:
  using TH2::TH2;

protected:
  double Round(double v) const override { return double(ToFloat(v)); }
};

class TH2D : public TH2
{
  ROOTIO_CLASSDEF(TH2D)
public:
  using TH2::TH2;
};

class TH2I : public TH2
{
  ROOTIO_CLASSDEF(TH2I)
public:
  using TH2::TH2;

protected:
  double Round(double v) const override;
};

} // namespace rootio

#endif
