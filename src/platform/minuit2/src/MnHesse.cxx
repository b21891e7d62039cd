/*
 * Runs a Hesse calculation from a user's point or from a finished minimum. The overloads taking
 * plain values wrap them in a MnUserParameterState and forward to the state overload, which checks
 * the input, evaluates F and a seed gradient at the internal parameters and passes that state to
 * detail::Hesse. The FunctionMinimum overload starts from the state the minimum already holds and
 * adds the new state to it.
 */
#include "Minuit2/MnHesse.h"

#include "Minuit2/MnApplication.h"
#include "Minuit2/MnPrint.h"
#include "MnEngine.h"

namespace mn2
{

MnUserParameterState MnHesse::operator()(const FCNBase& fcn, const std::vector<double>& par,
                                         const std::vector<double>& err, unsigned int maxcalls) const
{
  return (*this)(fcn, MnUserParameterState(par, err), maxcalls);
}

MnUserParameterState MnHesse::operator()(const FCNBase& fcn, const MnUserParameters& par, unsigned int maxcalls) const
{
  return (*this)(fcn, MnUserParameterState(par), maxcalls);
}

MnUserParameterState MnHesse::operator()(const FCNBase& fcn, const MnUserParameterState& st,
                                         unsigned int maxcalls) const
{
  const std::string why = MnApplication::CheckInput(st);
  if (!why.empty()) {
    MnPrint("MnHesse", fcn).Error(why);
    // Rejected input comes back as a copy that is marked invalid and has no covariance, so the
    // caller must test the state.
    MnUserParameterState bad = st;
    bad.fValid = false;
    bad.DropCovariance();
    return bad;
  }
  const unsigned int n = st.VariableParameters();
  detail::MnFcn mfcn(fcn, st.Trafo(), st.NFcn());
  MinimumState s(n);
  s.Vec() = st.IntParameters();
  // One evaluation serves both as Fval and as the central value for the numerical gradient.
  const double f = mfcn(s.Vec());
  s.SetFval(f);
  detail::InitialGradient(st.Trafo(), s.Vec(), fcn.Up(), s.Gradient());
  detail::NumericalGradient(mfcn, fStrategy, s.Vec(), f, s.Gradient());
  // As Minuit2 from a parameter state: the seed gradient above gives the
  // start EDM only; the second derivatives start from the smallest step.
  s.Gradient().Resize(n);
  const MinimumState hs = detail::Hesse(mfcn, fStrategy, s, detail::DefaultMaxFcn(maxcalls, n));
  return MnUserParameterState(hs, fcn.Up(), st.Trafo());
}

void MnHesse::operator()(const FCNBase& fcn, FunctionMinimum& min, unsigned int maxcalls) const
{
  // A minimum that carries a message is refused too; it is logged and left unchanged.
  if (min.State().Size() == 0 || !min.Message().empty()) {
    MnPrint("MnHesse", fcn).Error("the minimum has no parameters to work on");
    return;
  }
  detail::MnFcn mfcn(fcn, min.Trafo(), min.NFcn());
  const unsigned int n = min.State().Size();
  min.Add(detail::Hesse(mfcn, fStrategy, min.State(), detail::DefaultMaxFcn(maxcalls, n)));
}

} // namespace mn2
