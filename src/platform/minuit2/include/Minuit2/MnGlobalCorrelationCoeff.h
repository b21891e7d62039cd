#pragma once
#include <vector>

namespace mn2
{

class MnSymMatrix;

// Global correlation coefficients rho_i = sqrt(1 - 1/(V_ii (V^-1)_ii)).
class MnGlobalCorrelationCoeff
{
public:
  MnGlobalCorrelationCoeff() = default;
  explicit MnGlobalCorrelationCoeff(const MnSymMatrix& cov);
  const std::vector<double>& GlobalCC() const { return fGlobalCC; }
  bool IsValid() const { return fValid; }

private:
  std::vector<double> fGlobalCC;
  bool fValid = false;
};

} // namespace mn2
