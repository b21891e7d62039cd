#pragma once

namespace mn2
{

// Relative machine precision, determined at run time: eps = 8 t with t the
// largest power of two for which 1 + t == 1; eps2 = 2 sqrt(eps).
class MnMachinePrecision
{
public:
  MnMachinePrecision();
  double Eps() const { return fEpsMac; }
  double Eps2() const { return fEpsMa2; }
  void SetPrecision(double prec);

private:
  double fEpsMac;
  double fEpsMa2;
};

} // namespace mn2
