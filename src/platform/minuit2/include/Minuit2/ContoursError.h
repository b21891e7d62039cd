/*
 * Carries the result of a contour calculation as a plain value: the constructor copies the points,
 * both MINOS errors and the call count, and the accessors only read them.
 */
#pragma once
#include <utility>
#include <vector>

#include "Minuit2/MinosError.h"

namespace mn2
{

// Contour points of two parameters with their MINOS errors.
class ContoursError
{
public:
  // Leaves no points and both parameter indices at 0, which is also a valid index, so test
  // Points() for emptiness instead.
  ContoursError() = default;
  ContoursError(unsigned int parx, unsigned int pary, const std::vector<std::pair<double, double>>& points,
                const MinosError& xmnos, const MinosError& ymnos, unsigned int nfcn)
      : fParX(parx), fParY(pary), fPoints(points), fXMinos(xmnos), fYMinos(ymnos), fNFcn(nfcn)
  {
  }

  // Same vector as Points(); the reference holds only as long as this object.
  const std::vector<std::pair<double, double>>& operator()() const { return fPoints; }
  const std::vector<std::pair<double, double>>& Points() const { return fPoints; }
  // The pair comes from calling the stored MinosError; XMinosError() gives the whole object.
  std::pair<double, double> XMinos() const { return fXMinos(); }
  std::pair<double, double> YMinos() const { return fYMinos(); }
  unsigned int Xpar() const { return fParX; }
  unsigned int Ypar() const { return fParY; }
  const MinosError& XMinosError() const { return fXMinos; }
  const MinosError& YMinosError() const { return fYMinos; }
  unsigned int NFcn() const { return fNFcn; }
  double XMin() const { return fXMinos.Min(); }
  double YMin() const { return fYMinos.Min(); }

private:
  unsigned int fParX = 0;
  unsigned int fParY = 0;
  std::vector<std::pair<double, double>> fPoints;
  MinosError fXMinos;
  MinosError fYMinos;
  unsigned int fNFcn = 0;
};

} // namespace mn2
