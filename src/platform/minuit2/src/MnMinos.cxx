// MINOS crossings: along pmid + a pdir with the scanned parameters fixed,
// the others minimised by MIGRAD, find a where F = Fmin + Up by a first
// guess from the parabolic error, a secant and then a parabola through
// three points that bracket the crossing.
#include "Minuit2/MnMinos.h"

#include <algorithm>
#include <cmath>
#include <optional>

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

// The largest a (at most 100) that keeps pmid + a pdir within the limits
// of the scanned parameters; false when one of them sits on the limit it
// is to move towards.
bool StepLimit(const MnUserParameterState& state, const std::vector<unsigned int>& par, const std::vector<double>& pmid,
               const std::vector<double>& pdir, double eps, double& aulim)
{
  aulim = 100.;
  for (unsigned int k = 0; k < par.size(); ++k) {
    const MinuitParameter& p = state.Parameter(par[k]);
    if (pdir[k] > 0. && p.HasUpperLimit()) {
      if (std::fabs(pdir[k]) < eps) {
        if (std::fabs(p.UpperLimit() - pmid[k]) < eps)
          return false;
        continue;
      }
      aulim = std::min(aulim, (p.UpperLimit() - pmid[k]) / pdir[k]);
    } else if (pdir[k] < 0. && p.HasLowerLimit()) {
      if (std::fabs(pdir[k]) < eps) {
        if (std::fabs(p.LowerLimit() - pmid[k]) < eps)
          return false;
        continue;
      }
      aulim = std::min(aulim, (p.LowerLimit() - pmid[k]) / pdir[k]);
    } else if (pdir[k] == 0. && (p.HasUpperLimit() || p.HasLowerLimit())) {
      const double lim = p.HasUpperLimit() ? p.UpperLimit() : p.LowerLimit();
      if (std::fabs(lim - pmid[k]) < eps)
        return false;
    }
  }
  return true;
}

// The fixed quantities of a search: Up, the machine precision, F at the
// minimum, MIGRAD's tolerance, the call limit and the step limit.
struct CrossSettings {
  double up;
  double eps;
  double fmin;
  double mgrTlr;
  unsigned int maxcalls;
  double aulim;
};

// One crossing search: MIGRAD over the other parameters with the scanned
// ones fixed, the points evaluated so far and the calls spent. Each step
// returns the result when the search ends in it.
class CrossSearch
{
public:
  CrossSearch(const FCNBase& fcn, const MnUserParameterState& state, const MnStrategy& strategy,
              const std::vector<unsigned int>& par, const std::vector<double>& pmid, const std::vector<double>& pdir,
              const CrossSettings& settings, const MnPrint& print)
      : fFCN(fcn), fPar(par), fPmid(pmid), fPdir(pdir), fUp(settings.up), fEps(settings.eps), fTlf(0.01 * fUp),
        fAminsv(settings.fmin), fAim(fAminsv + fUp), fMgrTlr(settings.mgrTlr), fMaxcalls(settings.maxcalls),
        fAulim(settings.aulim), fPrint(print),
        fMigrad(fcn, state, MnStrategy(strategy.Strategy() > 0 ? strategy.Strategy() - 1 : 0)), fLastState(state)
  {
    for (unsigned int k = 0; k < fPar.size(); ++k)
      fMigrad.Fix(fPar[k]);
  }

  MnCross Run()
  {
    if (std::optional<MnCross> end = FirstPoints())
      return *end;
    double slope = 0.;
    if (std::optional<MnCross> end = SearchOutwards(slope))
      return *end;
    if (std::optional<MnCross> end = SecantSteps(slope))
      return *end;
    return ParabolaSteps();
  }

private:
  static constexpr double kTla = 0.01;
  static constexpr unsigned int kMaxItr = 15;

  // The first point, then the parabolic guess.
  std::optional<MnCross> FirstPoints()
  {
    EvalEnd r = Eval(0., false);
    if (r != EvalEnd::Ok)
      return Finish(r);
    const double f0p = std::max(fPts[0].f, fAminsv + 0.1 * fUp);
    double a1 = std::sqrt(fUp / (f0p - fAminsv)) - 1.;
    // close enough: the first point with the correction of its F
    if (std::fabs(fPts[0].f - fAim) < fTlf)
      return MnCross(a1, fPts[0].st, fNfcn);
    a1 = std::min(1., std::max(-0.5, a1));
    const bool limset = ClampLimit(a1);
    if (a1 == 0.) {
      // at the limit already: the first point decides
      return fPts[0].f < fAim ? MnCross(fPts[0].st, fNfcn, MnCross::CrossParLimit()) : MnCross(0., fPts[0].st, fNfcn);
    }
    r = Eval(a1, limset);
    if (r != EvalEnd::Ok)
      return Finish(r);
    return std::nullopt;
  }

  // Outwards while F decreases; slope: that of the last two points.
  std::optional<MnCross> SearchOutwards(double& slope)
  {
    slope = Slope();
    for (unsigned int k = 1; !(slope > 0.); ++k) {
      if (fNeval >= kMaxItr)
        return Invalid();
      const double abase = fPts.back().a;
      double an = abase + 0.2 * k;
      const bool limset = ClampLimit(an);
      if (an <= abase)
        return Invalid();
      fPts.erase(fPts.begin());
      const EvalEnd r = Eval(an, limset);
      if (r != EvalEnd::Ok)
        return Finish(r);
      slope = Slope();
    }
    return std::nullopt;
  }

  // Secant steps until three points bracket the crossing.
  std::optional<MnCross> SecantSteps(double slope)
  {
    for (;;) {
      if (fNeval >= kMaxItr)
        return Invalid();
      const CrossPoint& base = fPts[BestIndex(fPts)];
      double aopt = base.a + (fAim - base.f) / slope;
      double dist = 1e300, fdist = 1e300, amin = fPts[0].a, amax = fPts[0].a;
      for (const CrossPoint& p : fPts) {
        dist = std::min(dist, std::fabs(aopt - p.a));
        fdist = std::min(fdist, std::fabs(fAim - p.f));
        amin = std::min(amin, p.a);
        amax = std::max(amax, p.a);
      }
      if (dist < kTla * std::max(1., std::fabs(aopt)) && fdist < fTlf)
        return MnCross(aopt, base.st, fNfcn);
      aopt = std::min(amax + 1., std::max(amin - 1., aopt));
      const bool limset = ClampLimit(aopt);
      const EvalEnd r = Eval(aopt, limset);
      if (r != EvalEnd::Ok)
        return Finish(r);
      unsigned int nbelow = 0;
      for (const CrossPoint& p : fPts)
        nbelow += p.f < fAim ? 1 : 0;
      if (nbelow > 0 && nbelow < fPts.size())
        return std::nullopt;
      const size_t ib = BestIndex(fPts);
      if (nbelow == 0 && ib != fPts.size() - 1)
        return Invalid();
      // drop the point farthest from the crossing level, new secant
      size_t iw = 0;
      for (size_t k = 1; k < fPts.size(); ++k)
        if (std::fabs(fPts[k].f - fAim) > std::fabs(fPts[iw].f - fAim))
          iw = k;
      fPts.erase(fPts.begin() + static_cast<long>(iw));
      slope = Slope();
      if (!(slope > 0.) || !std::isfinite(slope))
        return Invalid();
    }
  }

  // Parabola through three points that bracket the crossing.
  MnCross ParabolaSteps()
  {
    std::vector<CrossPoint> w(fPts.end() - 3, fPts.end());
    while (fNeval < kMaxItr) {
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
        aopt = xm + (fAim - C) / B;
      } else {
        const double det = B * B - 4. * A * (C - fAim);
        if (det < fEps)
          break;
        aopt = xm + (-B + std::sqrt(det)) / (2. * A);
      }
      const size_t ib = BestIndex(w);
      if (std::fabs(aopt - w[ib].a) < kTla && std::fabs(w[ib].f - fAim) < fTlf)
        return MnCross(aopt, w[ib].st, fNfcn);
      // window between the nearest points below and above the crossing level
      int ibel = -1, iabo = -1;
      for (int k = 0; k < 3; ++k) {
        if (w[k].f < fAim) {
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
      const double smalla = std::min(0.1 * kTla, fTlf / wslope);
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
        ecarmx = std::max(ecarmx, std::fabs(p.f - fAim));
      if (ecarmx > 10. * std::fabs(w[iout].f - fAim))
        aopt = 0.5 * (aopt + 0.5 * (lo + hi));
      const bool limset = ClampLimit(aopt);
      const EvalEnd r = Eval(aopt, limset);
      if (r != EvalEnd::Ok)
        return Finish(r);
      w[iout] = fPts.back();
    }
    return Invalid();
  }

  // F at pmid + a pdir, minimised over the free parameters; a point is
  // kept when the evaluation ends well.
  EvalEnd Eval(double a, bool limset)
  {
    ++fNeval;
    for (unsigned int k = 0; k < fPar.size(); ++k)
      fMigrad.SetValue(fPar[k], fPmid[k] + a * fPdir[k]);
    double f = 0.;
    if (fMigrad.VariableParameters() == 0) {
      f = fFCN(fMigrad.State().Params());
      ++fNfcn;
      fLastState = fMigrad.State();
      if (!std::isfinite(f))
        return EvalEnd::Invalid;
    } else {
      const unsigned int remaining = fMaxcalls > fNfcn ? fMaxcalls - fNfcn : 1;
      const FunctionMinimum m = fMigrad(remaining, fMgrTlr);
      fNfcn += m.NFcn();
      fLastState = m.UserState();
      if (m.HasReachedCallLimit() || fNfcn >= fMaxcalls)
        return EvalEnd::CallLimit;
      if (!m.IsValid())
        return EvalEnd::Invalid;
      f = m.Fval();
    }
    if (f < fAminsv - fTlf)
      return EvalEnd::NewMin;
    if (limset && f < fAim)
      return EvalEnd::AtLimit;
    fPts.push_back({a, f, fLastState});
    return EvalEnd::Ok;
  }

  MnCross Finish(EvalEnd r) const
  {
    switch (r) {
    case EvalEnd::CallLimit:
      fPrint.Warn("call limit reached");
      return MnCross(fLastState, fNfcn, MnCross::CrossFcnLimit());
    case EvalEnd::NewMin:
      fPrint.Warn("new minimum found");
      return MnCross(fLastState, fNfcn, MnCross::CrossNewMin());
    case EvalEnd::AtLimit:
      return MnCross(fLastState, fNfcn, MnCross::CrossParLimit());
    default:
      return MnCross(fLastState, fNfcn, MnCross::CrossInvalid());
    }
  }

  MnCross Invalid() const { return MnCross(fLastState, fNfcn, MnCross::CrossInvalid()); }

  // a cut to the limit; true when it was cut
  bool ClampLimit(double& a) const
  {
    if (a > fAulim) {
      a = fAulim;
      return true;
    }
    return false;
  }

  // the point nearest to the crossing level
  size_t BestIndex(const std::vector<CrossPoint>& v) const
  {
    size_t b = 0;
    for (size_t k = 1; k < v.size(); ++k)
      if (std::fabs(v[k].f - fAim) < std::fabs(v[b].f - fAim))
        b = k;
    return b;
  }

  double Slope() const { return (fPts[1].f - fPts[0].f) / (fPts[1].a - fPts[0].a); }

  const FCNBase& fFCN;
  const std::vector<unsigned int>& fPar;
  const std::vector<double>& fPmid;
  const std::vector<double>& fPdir;
  const double fUp, fEps, fTlf, fAminsv, fAim, fMgrTlr;
  const unsigned int fMaxcalls;
  const double fAulim;
  const MnPrint& fPrint;
  MnMigrad fMigrad;
  unsigned int fNfcn = 0, fNeval = 0;
  std::vector<CrossPoint> fPts;
  MnUserParameterState fLastState;
};

} // namespace

MnCross MnFunctionCross::operator()(const std::vector<unsigned int>& par, const std::vector<double>& pmid,
                                    const std::vector<double>& pdir, double toler, unsigned int maxcalls) const
{
  CrossSettings settings{fFCN.Up(), MnMachinePrecision().Eps(), fFval, 0.5 * toler, maxcalls, 100.};
  MnPrint print("MnFunctionCross", fFCN);
  if (!StepLimit(fState, par, pmid, pdir, settings.eps, settings.aulim))
    return MnCross(fState, 0, MnCross::CrossParLimit());
  return CrossSearch(fFCN, fState, fStrategy, par, pmid, pdir, settings, print).Run();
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
