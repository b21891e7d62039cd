#pragma once
#include <vector>

namespace mn2
{

// Covariance of the free parameters (external order), packed lower triangle:
// element (i, j), i >= j, at i (i + 1) / 2 + j.
class MnUserCovariance
{
public:
  MnUserCovariance() = default;
  explicit MnUserCovariance(unsigned int n) : fData(n * (n + 1) / 2, 0.), fNRow(n) {}
  MnUserCovariance(const std::vector<double>& data, unsigned int nrow) : fData(data), fNRow(nrow)
  {
    fData.resize(nrow * (nrow + 1) / 2, 0.);
  }

  double operator()(unsigned int row, unsigned int col) const
  {
    return row >= col ? fData[row * (row + 1) / 2 + col] : fData[col * (col + 1) / 2 + row];
  }
  double& operator()(unsigned int row, unsigned int col)
  {
    return row >= col ? fData[row * (row + 1) / 2 + col] : fData[col * (col + 1) / 2 + row];
  }
  void Scale(double f)
  {
    for (double& d : fData)
      d *= f;
  }
  const std::vector<double>& Data() const { return fData; }
  unsigned int Nrow() const { return fNRow; }
  unsigned int size() const { return static_cast<unsigned int>(fData.size()); }

private:
  std::vector<double> fData;
  unsigned int fNRow = 0;
};

} // namespace mn2
