// Point series: TGraph (x, y) and TGraphErrors (with ex, ey).
#ifndef ROOTIO_TGRAPH_H
#define ROOTIO_TGRAPH_H

#include "rootio/TH1.h"

#include <memory>
#include <vector>

namespace rootio
{

// Keeps a point series as two parallel vectors, entry i of both making up point i, and owns an
// optional function list and histogram. The derived class adds a parallel pair of error vectors
// and overrides the virtual resizing calls, so the errors can follow the points.
class TGraph : public TNamed, public TAttLine, public TAttFill, public TAttMarker
{
  ROOTIO_CLASSDEF(TGraph)
public:
  TGraph() = default;
  TGraph(const std::vector<double>& x, const std::vector<double>& y);
  // Written out because the unique_ptr members rule out an implicit copy; a new member must be
  // added to the copy code too.
  TGraph(const TGraph& other);
  TGraph& operator=(const TGraph& other);
  TGraph(TGraph&&) = default;
  TGraph& operator=(TGraph&&) = default;

  // Counts fX alone, so fY must have the same length.
  int GetN() const { return int(fX.size()); }
  const std::vector<double>& GetX() const { return fX; }
  const std::vector<double>& GetY() const { return fY; }
  // Grows the graph when i is past the end.
  virtual void SetPoint(int i, double x, double y);
  virtual void Set(int n);
  // Replaces all points (the shorter length wins).
  void SetPoints(std::vector<double> x, std::vector<double> y);

  const TList* GetListOfFunctions() const { return fFunctions.get(); }
  // Destroys the previous list, so pointers from GetListOfFunctions() do not survive this call.
  void SetListOfFunctions(std::unique_ptr<TList> l) { fFunctions = std::move(l); }
  const TH1F* GetHistogram() const { return fHistogram.get(); }
  void SetHistogram(std::unique_ptr<TH1F> h) { fHistogram = std::move(h); }

  double fMinimum = -1111.0;
  double fMaximum = -1111.0;

protected:
  std::vector<double> fX;
  std::vector<double> fY;
  std::unique_ptr<TList> fFunctions;
  std::unique_ptr<TH1F> fHistogram;
};

class TGraphErrors : public TGraph
{
  ROOTIO_CLASSDEF(TGraphErrors)
public:
  TGraphErrors() = default;
  TGraphErrors(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& ex,
               const std::vector<double>& ey);

  const std::vector<double>& GetEX() const { return fEX; }
  const std::vector<double>& GetEY() const { return fEY; }
  void SetPoint(int i, double x, double y) override;
  void Set(int n) override;
  void SetPointError(int i, double ex, double ey);
  // Replaces all errors (resized to the number of points).
  void SetErrors(std::vector<double> ex, std::vector<double> ey);

protected:
  // Copied by the implicit copy members, which call TGraph's for the rest.
  std::vector<double> fEX;
  std::vector<double> fEY;
};

} // namespace rootio

#endif
