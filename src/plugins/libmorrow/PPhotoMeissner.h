// libmorrow: the muon polarisation in a superconductor whose screening is
// changed near the surface, the field decaying as a ratio of modified
// Bessel functions of fractional order, summed over the implantation
// profile of "./photoMeissner_startup.xml".
#ifndef PPHOTO_MEISSNER_H
#define PPHOTO_MEISSNER_H

#include <memory>
#include <mutex>
#include <vector>

#include "PPluginSupport.h"
#include "PRgeHandler.h"
#include "PUserFcnBase.h"

// Parameters: energy (eV), dead layer d0 (nm), field B0 (G), lambda1 (nm:
// order nu = 2 l / lambda1), lambda2 (nm: argument X = 2 l / lambda2), decay
// length l (nm), phase (degrees), and for a film its thickness D (nm).
class PPhotoMeissner : public PUserFcnBase
{
public:
  PPhotoMeissner();

  double operator()(double t, const std::vector<double>& param) const override;
  virtual bool IsValid() const { return fValid; }

  // The field (G) at depth z (nm): seven parameters a half-space, more a film.
  double Field(double z, const std::vector<double>& param) const;

  // What the field at every depth shares: order, argument and the Bessel
  // values at the film's surfaces.
  struct Shape {
    bool film = false, fiveB0 = false, failed = false;
    double nu = 0.0, x = 0.0, ell = 0.0, d0 = 0.0, b0 = 0.0, dFilm = 0.0;
    double ix = 0.0;                                   // half-space: exp(-X) I_nu(X)
    double is0 = 0.0, ks0 = 0.0, is1 = 0.0, ks1 = 0.0; // film, scaled, at u0 and u1
    double u0 = 0.0, u1 = 0.0;
  };

private:
  Shape MakeShape(const std::vector<double>& param) const;
  // false when a Bessel function cannot be computed there
  bool FieldFilm(double z, const Shape& s, double& b) const;
  bool FieldHalfSpace(double z, const Shape& s, double& b) const;
  bool FieldAt(double z, const Shape& s, double& b) const
  {
    return s.film ? FieldFilm(z, s, b) : FieldHalfSpace(z, s, b);
  }
  void WarnBessel(const Shape& s) const;
  // The fields at the depths 0, 1, 2, ... nm of the sum, for the last parameters.
  std::shared_ptr<const std::vector<double>> Fields(const std::vector<double>& param) const;

  std::unique_ptr<PRgeHandler> fRgeHandler;
  std::vector<std::vector<double>> fDensityPerNm; // per profile, at 0, 1, 2, ... nm
  bool fValid = true;
  int fNoOfDepths = 0; // depths 0 .. the deepest profile depth + 5 nm
  PWarnOnce fWarned;

  mutable std::mutex fMutex;
  mutable std::vector<double> fKey;
  mutable std::shared_ptr<const std::vector<double>> fFields;

  static constexpr double fDegToRad = 0.0174532925199432955;
  static constexpr double fTwoPi = 6.28318530717958623;
};

#endif
