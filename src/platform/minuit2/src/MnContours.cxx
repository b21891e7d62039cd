// Contour F = Fmin + Up of two parameters: the four MINOS points, then
// repeatedly a crossing search perpendicular to the longest (scaled) side.
#include "Minuit2/MnContours.h"

#include <algorithm>
#include <cmath>

#include "Minuit2/MnMigrad.h"
#include "Minuit2/MnMinos.h"
#include "Minuit2/MnPrint.h"

namespace mn2
{

std::vector<std::pair<double, double>> MnContours::operator()(unsigned int px, unsigned int py,
                                                              unsigned int npoints) const
{
  return Contour(px, py, npoints).Points();
}

// Returns the points in order around the contour, together with both MINOS errors and the calls
// used. A failure before the four start points exist gives an empty list; one in the later search
// keeps the points found so far.
ContoursError MnContours::Contour(unsigned int px, unsigned int py, unsigned int npoints) const
{
  MnPrint print("MnContours", fFCN);
  const MnUserParameterState& ust = fMinimum.UserState();
  std::vector<std::pair<double, double>> result;
  if (!fMinimum.IsValid()) {
    print.Error("the minimum is not valid");
    return ContoursError(px, py, result, MinosError(), MinosError(), 0);
  }
  // The index tests come first because IntOfExt is asked only about parameters that exist. Its -1
  // marks a fixed or constant one.
  if (px == py || px >= ust.NParameters() || py >= ust.NParameters() || ust.Trafo().IntOfExt(px) < 0 ||
      ust.Trafo().IntOfExt(py) < 0) {
    print.Error("contour needs two different free parameters");
    return ContoursError(px, py, result, MinosError(), MinosError(), 0);
  }
  if (npoints < 4)
    npoints = 4;
  const unsigned int n = ust.VariableParameters();
  // For 20 points and 2 free parameters this is 100 * 25 * 3 = 7500 calls. Each MINOS and each
  // inner MIGRAD gets the full number, while the search loop below compares it with the running
  // total.
  const unsigned int maxcalls = 100 * (npoints + 5) * (n + 1);
  const double toler = 0.1;
  unsigned int nfcn = 0;

  const MnMinos minos(fFCN, fMinimum, fStrategy);
  const MinosError ex = minos.Minos(px, maxcalls, toler);
  nfcn += ex.NFcn();
  if (!ex.IsValid()) {
    print.Warn("unable to find the first two points (MINOS of the x parameter failed)");
    return ContoursError(px, py, result, ex, MinosError(), nfcn);
  }
  const MinosError ey = minos.Minos(py, maxcalls, toler);
  nfcn += ey.NFcn();
  if (!ey.IsValid()) {
    print.Warn("unable to find the last two points (MINOS of the y parameter failed)");
    return ContoursError(px, py, result, ex, ey, nfcn);
  }
  const double valx = ust.Value(px), valy = ust.Value(py);
  // The many inner fits run one strategy level lower to save calls, but not below 0.
  const MnStrategy inner(fStrategy.Strategy() > 0 ? fStrategy.Strategy() - 1 : 0);

  // the other parameter of the pair at F minimised with one of them fixed
  auto other = [&](unsigned int fixed, double v, unsigned int free) {
    // Works on a copy, so the fixed parameter does not leak into the next fit.
    MnUserParameterState st = ust;
    st.Fix(fixed);
    st.SetValue(fixed, v);
    MnMigrad migrad(fFCN, st, inner);
    const FunctionMinimum m = migrad(maxcalls, toler);
    nfcn += m.NFcn();
    return m.UserState().Value(free);
  };
  // The order left, bottom, right, top goes once around the contour. The loop below relies on it,
  // since neighbours in the list are taken as the ends of a side.
  result.emplace_back(valx + ex.Lower(), other(px, valx + ex.Lower(), py));
  result.emplace_back(other(py, valy + ey.Lower(), px), valy + ey.Lower());
  result.emplace_back(valx + ex.Upper(), other(px, valx + ex.Upper(), py));
  result.emplace_back(other(py, valy + ey.Upper(), px), valy + ey.Upper());

  // Lower() is negative and Upper() positive, so this is one over the full width: errors of -1 and
  // +1 give 0.5. It makes distances in x and y comparable whatever the units.
  const double scalx = 1. / (ex.Upper() - ex.Lower());
  const double scaly = 1. / (ey.Upper() - ey.Lower());
  MnUserParameterState cst = ust;
  // With both fixed, the crossing search moves the pair along a line while the remaining
  // parameters stay free.
  cst.Fix(px);
  cst.Fix(py);
  const MinuitParameter& parx = ust.Parameter(px);
  const MinuitParameter& pary = ust.Parameter(py);
  auto onLimit = [](const MinuitParameter& p, double v) {
    const double tiny = 1e-10 * (std::fabs(v) + 1.);
    return (p.HasLowerLimit() && std::fabs(v - p.LowerLimit()) < tiny) ||
           (p.HasUpperLimit() && std::fabs(v - p.UpperLimit()) < tiny);
  };

  while (result.size() < npoints && nfcn <= maxcalls) {
    const size_t np = result.size();
    size_t idist1 = 0;
    double bigdis = -1.;
    // Starts below zero so that the first side is chosen even when each side has length 0.
    for (size_t k = 0; k < np; ++k) {
      const size_t k2 = (k + 1) % np;
      const auto& a = result[k];
      const auto& b = result[k2];
      double d = 0.;
      const bool limx = onLimit(parx, a.first) && onLimit(parx, b.first);
      const bool limy = onLimit(pary, a.second) && onLimit(pary, b.second);
      // A side that runs along a parameter limit keeps length 0, because the contour cannot bulge
      // out past the limit.
      if (!limx && !limy) {
        const double dx = scalx * (b.first - a.first), dy = scaly * (b.second - a.second);
        d = dx * dx + dy * dy;
      }
      if (d > bigdis) {
        bigdis = d;
        idist1 = k;
      }
    }
    const size_t idist2 = (idist1 + 1) % np;
    const double x1 = result[idist1].first, y1 = result[idist1].second;
    const double x2 = result[idist2].first, y2 = result[idist2].second;
    // This is the side turned by a right angle, pointing outwards for the order used here. From
    // (-1, 0) to (0, -1) it gives (-1, -1), away from the centre.
    const double xdir = y2 - y1, ydir = x1 - x2;
    // Makes the larger scaled component 1, so a crossing value of 1 is a full MINOS width in that
    // direction. Coinciding points give 0 and end the search before the division.
    const double scalfac = std::max(std::fabs(xdir * scalx), std::fabs(ydir * scaly));
    if (!(scalfac > 0.))
      break;
    const double xdircr = xdir / scalfac, ydircr = ydir / scalfac;
    bool found = false;
    // The middle of the side is tried first, then the points a quarter of the way from either end.
    const double weights[3][2] = {{0.5, 0.5}, {0.75, 0.25}, {0.25, 0.75}};
    for (const auto& wgt : weights) {
      const double xmid = wgt[0] * x1 + wgt[1] * x2, ymid = wgt[0] * y1 + wgt[1] * y2;
      const MnFunctionCross cross(fFCN, cst, fMinimum.Fval(), fStrategy);
      // The crossing search gets what is left of the budget, and at least one call.
      const unsigned int remaining = maxcalls > nfcn ? maxcalls - nfcn : 1;
      const MnCross opt = cross({px, py}, {xmid, ymid}, {xdircr, ydircr}, toler, remaining);
      nfcn += opt.NFcn();
      if (nfcn > maxcalls) {
        print.Warn("maximum number of function calls exhausted");
        break;
      }
      if (opt.IsValid() && !opt.AtLimit()) {
        // The new point goes between the two ends of the split side to keep the order around the
        // contour. When the side is the closing one, from last to first, that place is the end of
        // the list.
        const std::pair<double, double> pt(xmid + opt.Value() * xdircr, ymid + opt.Value() * ydircr);
        if (idist2 == 0)
          result.push_back(pt);
        else
          result.insert(result.begin() + static_cast<long>(idist2), pt);
        found = true;
        break;
      }
    }
    if (!found) {
      print.Warn("unable to find more points; the contour has", result.size(), "points");
      break;
    }
  }
  return ContoursError(px, py, result, ex, ey, nfcn);
}

} // namespace mn2
