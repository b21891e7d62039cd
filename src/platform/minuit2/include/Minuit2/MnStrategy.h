/*
 * Bundles the cycle counts and tolerances that steer the numerical gradient and the Hessian. A
 * level selects a whole set, and single values can then be tuned through the setters, so choose
 * the level first and adjust afterwards.
 */
#pragma once

namespace mn2
{

// Settings of the derivative calculations: 0 low, 1 medium (default), 2 high.
class MnStrategy
{
public:
  MnStrategy() : MnStrategy(1) {}
  // Explicit, so a plain integer is not silently turned into a strategy; classes that accept a
  // number need an overload for it.
  explicit MnStrategy(unsigned int stra);

  unsigned int Strategy() const { return fStrategy; }
  unsigned int GradientNCycles() const { return fGradNCyc; }
  double GradientStepTolerance() const { return fGradTlrStp; }
  double GradientTolerance() const { return fGradTlr; }
  unsigned int HessianNCycles() const { return fHessNCyc; }
  double HessianStepTolerance() const { return fHessTlrStp; }
  double HessianG2Tolerance() const { return fHessTlrG2; }
  unsigned int HessianGradientNCycles() const { return fHessGradNCyc; }

  bool IsLow() const { return fStrategy == 0; }
  bool IsMedium() const { return fStrategy == 1; }
  // Any level from 2 upwards counts as high.
  bool IsHigh() const { return fStrategy >= 2; }

  void SetLowStrategy();
  void SetMediumStrategy();
  void SetHighStrategy();

  // This and the setters below change one value and leave fStrategy alone, so IsLow(), IsMedium()
  // and IsHigh() do not reveal such tuning.
  void SetGradientNCycles(unsigned int n) { fGradNCyc = n; }
  void SetGradientStepTolerance(double t) { fGradTlrStp = t; }
  void SetGradientTolerance(double t) { fGradTlr = t; }
  void SetHessianNCycles(unsigned int n) { fHessNCyc = n; }
  void SetHessianStepTolerance(double t) { fHessTlrStp = t; }
  void SetHessianG2Tolerance(double t) { fHessTlrG2 = t; }
  void SetHessianGradientNCycles(unsigned int n) { fHessGradNCyc = n; }

private:
  unsigned int fStrategy = 1;
  unsigned int fGradNCyc = 3;
  double fGradTlrStp = 0.3;
  double fGradTlr = 0.05;
  unsigned int fHessNCyc = 5;
  double fHessTlrStp = 0.3;
  double fHessTlrG2 = 0.05;
  unsigned int fHessGradNCyc = 2;
};

} // namespace mn2
