// MINOS crossings: along pmid + a pdir with the scanned parameters fixed,
// the others minimised by MIGRAD, find a where F = Fmin + Up by a first
// guess from the parabolic error, a secant and then a parabola through
// three points that bracket the crossing.
#include "Minuit2/MnMinos.h"

#include <algorithm>
#include <cmath>

#include "Minuit2/MnMigrad.h"
#include "Minuit2/MnPrint.h"
#include "MnEngine.h"

namespace mn2
{

namespace
{

struct CrossPoint {
  double a;
  double f;
  MnUserParameterState st;
};

enum class EvalEnd { Ok, CallLimit, Invalid, NewMin, AtLimit };

} // namespace

MnCross MnFunctionCross::operator()(const std::vector<unsigned int>& par, const std::vector<double>& pmid,
                                    const std::vector<double>& pdir, double toler, unsigned int maxcalls) const
{
  const double up = fFCN.Up();
  const double eps = MnMachinePrecision().Eps();
  const unsigned int npar = static_cast<unsigned int>(par.size());
  const double tlf = 0.01 * up, tla = 0.01;
  const unsigned int maxitr = 15;
  const double aminsv = fFval, aim = aminsv + up;
  const double mgrTlr = 0.5 * toler;
  MnPrint print("MnFunctionCross", fFCN);

  double aulim = 100.;
  for (unsigned int k = 0; k < npar; ++k) {
    const MinuitParameter& p = fState.Parameter(par[k]);
    if (pdir[k] > 0. && p.HasUpperLimit()) {
      if (std::fabs(pdir[k]) < eps) {
        if (std::fabs(p.UpperLimit() - pmid[k]) < eps)
          return MnCross(fState, 0, MnCross::CrossParLimit());
        continue;
      }
      aulim = std::min(aulim, (p.UpperLimit() - pmid[k]) / pdir[k]);
    } else if (pdir[k] < 0. && p.HasLowerLimit()) {
      if (std::fabs(pdir[k]) < eps) {
        if (std::fabs(p.LowerLimit() - pmid[k]) < eps)
          return MnCross(fState, 0, MnCross::CrossParLimit());
        continue;
      }
      aulim = std::min(aulim, (p.LowerLimit() - pmid[k]) / pdir[k]);
    } else if (pdir[k] == 0. && (p.HasUpperLimit() || p.HasLowerLimit())) {
      const double lim = p.HasUpperLimit() ? p.UpperLimit() : p.LowerLimit();
      if (std::fabs(lim - pmid[k]) < eps)
        return MnCross(fState, 0, MnCross::CrossParLimit());
    }
  }

  MnMigrad migrad(fFCN, fState, MnStrategy(fStrategy.Strategy() > 0 ? fStrategy.Strategy() - 1 : 0));
  for (unsigned int k = 0; k < npar; ++k)
    migrad.Fix(par[k]);
  unsigned int nfcn = 0, neval = 0;
  std::vector<CrossPoint> pts;
  MnUserParameterState lastState = fState;

  auto eval = [&](double a, bool limset) {
    ++neval;
    for (unsigned int k = 0; k < npar; ++k)
      migrad.SetValue(par[k], pmid[k] + a * pdir[k]);
    double f = 0.;
    if (migrad.VariableParameters() == 0) {
      f = fFCN(migrad.State().Params());
      ++nfcn;
      lastState = migrad.State();
      if (!std::isfinite(f))
        return EvalEnd::Invalid;
    } else {
      const unsigned int remaining = maxcalls > nfcn ? maxcalls - nfcn : 1;
      const FunctionMinimum m = migrad(remaining, mgrTlr);
      nfcn += m.NFcn();
      lastState = m.UserState();
      if (m.HasReachedCallLimit() || nfcn >= maxcalls)
        return EvalEnd::CallLimit;
      if (!m.IsValid())
        return EvalEnd::Invalid;
      f = m.Fval();
    }
    if (f < aminsv - tlf)
      return EvalEnd::NewMin;
    if (limset && f < aim)
      return EvalEnd::AtLimit;
    pts.push_back({a, f, lastState});
    return EvalEnd::Ok;
  };
  auto finish = [&](EvalEnd r) {
    switch (r) {
    case EvalEnd::CallLimit:
      print.Warn("call limit reached");
      return MnCross(lastState, nfcn, MnCross::CrossFcnLimit());
    case EvalEnd::NewMin:
      print.Warn("new minimum found");
      return MnCross(lastState, nfcn, MnCross::CrossNewMin());
    case EvalEnd::AtLimit:
      return MnCross(lastState, nfcn, MnCross::CrossParLimit());
    default:
      return MnCross(lastState, nfcn, MnCross::CrossInvalid());
    }
  };
  auto clampLimit = [&](double& a) {
    if (a > aulim) {
      a = aulim;
      return true;
    }
    return false;
  };
  auto bestIndex = [&](const std::vector<CrossPoint>& v) {
    size_t b = 0;
    for (size_t k = 1; k < v.size(); ++k)
      if (std::fabs(v[k].f - aim) < std::fabs(v[b].f - aim))
        b = k;
    return b;
  };

  // first point: the parabolic guess
  EvalEnd r = eval(0., false);
  if (r != EvalEnd::Ok)
    return finish(r);
  const double f0p = std::max(pts[0].f, aminsv + 0.1 * up);
  double a1 = std::sqrt(up / (f0p - aminsv)) - 1.;
  // close enough: the first point with the correction of its F
  if (std::fabs(pts[0].f - aim) < tlf)
    return MnCross(a1, pts[0].st, nfcn);
  a1 = std::min(1., std::max(-0.5, a1));
  bool limset = clampLimit(a1);
  if (a1 == 0.) {
    // at the limit already: the first point decides
    return pts[0].f < aim ? MnCross(pts[0].st, nfcn, MnCross::CrossParLimit()) : MnCross(0., pts[0].st, nfcn);
  }
  r = eval(a1, limset);
  if (r != EvalEnd::Ok)
    return finish(r);

  // search outwards while F decreases
  double slope = (pts[1].f - pts[0].f) / (pts[1].a - pts[0].a);
  for (unsigned int k = 1; !(slope > 0.); ++k) {
    if (neval >= maxitr)
      return MnCross(lastState, nfcn, MnCross::CrossInvalid());
    const double abase = pts.back().a;
    double an = abase + 0.2 * k;
    limset = clampLimit(an);
    if (an <= abase)
      return MnCross(lastState, nfcn, MnCross::CrossInvalid());
    pts.erase(pts.begin());
    r = eval(an, limset);
    if (r != EvalEnd::Ok)
      return finish(r);
    slope = (pts[1].f - pts[0].f) / (pts[1].a - pts[0].a);
  }

  // secant steps until three points bracket the crossing
  for (;;) {
    if (neval >= maxitr)
      return MnCross(lastState, nfcn, MnCross::CrossInvalid());
    const CrossPoint& base = pts[bestIndex(pts)];
    double aopt = base.a + (aim - base.f) / slope;
    double dist = 1e300, fdist = 1e300, amin = pts[0].a, amax = pts[0].a;
    for (const CrossPoint& p : pts) {
      dist = std::min(dist, std::fabs(aopt - p.a));
      fdist = std::min(fdist, std::fabs(aim - p.f));
      amin = std::min(amin, p.a);
      amax = std::max(amax, p.a);
    }
    if (dist < tla * std::max(1., std::fabs(aopt)) && fdist < tlf)
      return MnCross(aopt, base.st, nfcn);
    aopt = std::min(amax + 1., std::max(amin - 1., aopt));
    limset = clampLimit(aopt);
    r = eval(aopt, limset);
    if (r != EvalEnd::Ok)
      return finish(r);
    unsigned int nbelow = 0;
    for (const CrossPoint& p : pts)
      nbelow += p.f < aim ? 1 : 0;
    if (nbelow > 0 && nbelow < pts.size())
      break;
    const size_t ib = bestIndex(pts);
    if (nbelow == 0 && ib != pts.size() - 1)
      return MnCross(lastState, nfcn, MnCross::CrossInvalid());
    // drop the point farthest from the crossing level, new secant
    size_t iw = 0;
    for (size_t k = 1; k < pts.size(); ++k)
      if (std::fabs(pts[k].f - aim) > std::fabs(pts[iw].f - aim))
        iw = k;
    pts.erase(pts.begin() + static_cast<long>(iw));
    slope = (pts[1].f - pts[0].f) / (pts[1].a - pts[0].a);
    if (!(slope > 0.) || !std::isfinite(slope))
      return MnCross(lastState, nfcn, MnCross::CrossInvalid());
  }

  // parabola through three points that bracket the crossing
  std::vector<CrossPoint> w(pts.end() - 3, pts.end());
  while (neval < maxitr) {
    const double x1 = w[0].a, x2 = w[1].a, x3 = w[2].a;
    const double xm = (x1 + x2 + x3) / 3.;
    const double u1 = x1 - xm, u2 = x2 - xm, u3 = x3 - xm;
    if (u1 == u2 || u1 == u3 || u2 == u3)
      break;
    const double d12 = (w[1].f - w[0].f) / (u2 - u1), d13 = (w[2].f - w[0].f) / (u3 - u1);
    const double A = (d13 - d12) / (u3 - u2);
    const double B = d12 - A * (u1 + u2);
    const double C = w[0].f - A * u1 * u1 - B * u1;
    double aopt;
    if (std::fabs(A) < 1e-12 * (std::fabs(B) + 1e-300)) {
      if (B == 0.)
        break;
      aopt = xm + (aim - C) / B;
    } else {
      const double det = B * B - 4. * A * (C - aim);
      if (det < eps)
        break;
      aopt = xm + (-B + std::sqrt(det)) / (2. * A);
    }
    const size_t ib = bestIndex(w);
    if (std::fabs(aopt - w[ib].a) < tla && std::fabs(w[ib].f - aim) < tlf)
      return MnCross(aopt, w[ib].st, nfcn);
    // window between the nearest points below and above the crossing level
    int ibel = -1, iabo = -1;
    for (int k = 0; k < 3; ++k) {
      if (w[k].f < aim) {
        if (ibel < 0 || w[k].f > w[ibel].f)
          ibel = k;
      } else if (iabo < 0 || w[k].f < w[iabo].f) {
        iabo = k;
      }
    }
    if (ibel < 0 || iabo < 0)
      break;
    const double lo = std::min(w[ibel].a, w[iabo].a), hi = std::max(w[ibel].a, w[iabo].a);
    const double wslope = std::fabs((w[iabo].f - w[ibel].f) / (w[iabo].a - w[ibel].a));
    const double smalla = std::min(0.1 * tla, tlf / wslope);
    if (aopt < lo + smalla)
      aopt = lo + smalla;
    if (aopt > hi - smalla)
      aopt = hi - smalla;
    if (lo + smalla > hi - smalla)
      aopt = 0.5 * (lo + hi);
    // a point more than ten times as far from the level as the one to be
    // replaced: the new point half way towards the middle of the window
    const int iout = 3 - ibel - iabo;
    double ecarmx = 0.;
    for (const CrossPoint& p : w)
      ecarmx = std::max(ecarmx, std::fabs(p.f - aim));
    if (ecarmx > 10. * std::fabs(w[iout].f - aim))
      aopt = 0.5 * (aopt + 0.5 * (lo + hi));
    limset = clampLimit(aopt);
    r = eval(aopt, limset);
    if (r != EvalEnd::Ok)
      return finish(r);
    w[iout] = pts.back();
  }
  return MnCross(lastState, nfcn, MnCross::CrossInvalid());
}

// ---- MnMinos ---------------------------------------------------------------------

MnCross MnMinos::FindCrossValue(int dir, unsigned int par, unsigned int maxcalls, double toler) const
{
  MnPrint print("MnMinos", fFCN);
  const MnUserParameterState& ust = fMinimum.UserState();
  if (!fMinimum.IsValid()) {
    print.Error("the minimum is not valid");
    return MnCross(ust, 0, MnCross::CrossInvalid());
  }
  if (par >= ust.NParameters() || ust.Trafo().IntOfExt(par) < 0) {
    print.Error("parameter", par, "is not a free parameter");
    return MnCross(ust, 0, MnCross::CrossInvalid());
  }
  const unsigned int n = ust.VariableParameters();
  if (maxcalls == 0)
    maxcalls = 2 * (n + 1) * (200 + 100 * n + 5 * n * n);
  const double up = fFCN.Up();
  const MinuitParameter& p = ust.Parameter(par);
  const double perr = ust.Error(par);
  double err = dir * perr;
  double val = ust.Value(par) + err;
  if (dir > 0 && p.HasUpperLimit() && val > p.UpperLimit())
    val = p.UpperLimit();
  if (dir < 0 && p.HasLowerLimit() && val < p.LowerLimit())
    val = p.LowerLimit();
  err = val - ust.Value(par);

  // move the other parameters along the correlation with par
  MnUserParameterState st = ust;
  const unsigned int ind = static_cast<unsigned int>(ust.Trafo().IntOfExt(par));
  const MnSymMatrix& v = fMinimum.State().Error().InvHessian();
  const std::vector<double>& xint = fMinimum.State().Vec();
  if (v.Nrow() == n && xint.size() == n && v(ind, ind) > 0.) {
    const double xunit = std::sqrt(up / (2. * v(ind, ind)));
    for (unsigned int i = 0; i < n; ++i) {
      if (i == ind)
        continue;
      const double xi = xint[i] + dir * xunit * 2. * v(ind, i);
      st.SetValue(ust.Trafo().ExtOfInt(i), ust.Trafo().Int2ext(i, xi));
    }
  }
  st.Fix(par);
  st.SetValue(par, val);

  const MnFunctionCross cross(fFCN, st, fMinimum.Fval(), fStrategy);
  const MnCross c = cross({par}, {val}, {err}, toler, maxcalls);
  if (!c.IsValid() || c.AtLimit() || perr == 0.)
    return c;
  // value relative to the parabolic error: crossing = Value + dir Error (1 + a)
  const double crossing = val + c.Value() * err;
  const double a = (crossing - ust.Value(par)) / (dir * perr) - 1.;
  return MnCross(a, c.State(), c.NFcn());
}

MnCross MnMinos::Upval(unsigned int par, unsigned int maxcalls, double toler) const
{
  return FindCrossValue(1, par, maxcalls, toler);
}

MnCross MnMinos::Loval(unsigned int par, unsigned int maxcalls, double toler) const
{
  return FindCrossValue(-1, par, maxcalls, toler);
}

double MnMinos::Lower(unsigned int par, unsigned int maxcalls, double toler) const
{
  const MnCross c = Loval(par, maxcalls, toler);
  return MinosError(par, fMinimum.UserState().Value(par), c, MnCross()).Lower();
}

double MnMinos::Upper(unsigned int par, unsigned int maxcalls, double toler) const
{
  const MnCross c = Upval(par, maxcalls, toler);
  return MinosError(par, fMinimum.UserState().Value(par), MnCross(), c).Upper();
}

MinosError MnMinos::Minos(unsigned int par, unsigned int maxcalls, double toler) const
{
  const MnCross up = Upval(par, maxcalls, toler);
  const MnCross lo = Loval(par, maxcalls, toler);
  const double val = par < fMinimum.UserState().NParameters() ? fMinimum.UserState().Value(par) : 0.;
  return MinosError(par, val, lo, up);
}

std::pair<double, double> MnMinos::operator()(unsigned int par, unsigned int maxcalls, double toler) const
{
  const MinosError me = Minos(par, maxcalls, toler);
  return {me.Lower(), me.Upper()};
}

// ---- MinosError --------------------------------------------------------------------

double MinosError::Lower() const
{
  const MnUserParameterState& st = fLower.State();
  if (fParameter >= st.NParameters())
    return 0.;
  if (AtLowerLimit())
    return st.Parameter(fParameter).LowerLimit() - fMinParValue;
  const double e = st.Error(fParameter);
  return LowerValid() ? -e * (1. + fLower.Value()) : -e;
}

double MinosError::Upper() const
{
  const MnUserParameterState& st = fUpper.State();
  if (fParameter >= st.NParameters())
    return 0.;
  if (AtUpperLimit())
    return st.Parameter(fParameter).UpperLimit() - fMinParValue;
  const double e = st.Error(fParameter);
  return UpperValid() ? e * (1. + fUpper.Value()) : e;
}

} // namespace mn2
