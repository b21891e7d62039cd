#pragma once
#include <vector>

namespace mn2
{

// Dense symmetric n x n matrix (full storage, kept symmetric by its users).
// The algorithms work on it in place to avoid allocations in their loops.
class MnSymMatrix
{
public:
  MnSymMatrix() = default;
  explicit MnSymMatrix(unsigned int n) : fN(n), fData(static_cast<size_t>(n) * n, 0.) {}

  unsigned int Nrow() const { return fN; }
  double operator()(unsigned int i, unsigned int j) const { return fData[static_cast<size_t>(i) * fN + j]; }
  double& operator()(unsigned int i, unsigned int j) { return fData[static_cast<size_t>(i) * fN + j]; }
  // Sets (i, j) and (j, i).
  void Set(unsigned int i, unsigned int j, double v)
  {
    fData[static_cast<size_t>(i) * fN + j] = v;
    fData[static_cast<size_t>(j) * fN + i] = v;
  }
  void Resize(unsigned int n)
  {
    fN = n;
    fData.assign(static_cast<size_t>(n) * n, 0.);
  }
  const double* Row(unsigned int i) const { return fData.data() + static_cast<size_t>(i) * fN; }
  double* Row(unsigned int i) { return fData.data() + static_cast<size_t>(i) * fN; }
  const std::vector<double>& Data() const { return fData; }

private:
  unsigned int fN = 0;
  std::vector<double> fData;
};

} // namespace mn2
