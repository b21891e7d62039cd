// libvellum: the muon polarisation in a superconducting film in the
// Meissner state with nonlocal (Pippard) screening. The global part, shared
// by all runs of a fit, computes the field profile B(z)/B0 by a Fourier
// transform of the Pippard response kernel and holds the implantation
// profiles; both come from "nonlocal_startup.xml".
#ifndef PNL_PIPPARD_FITTER_H
#define PNL_PIPPARD_FITTER_H

#include <fftw3.h>

#include <memory>
#include <mutex>
#include <vector>

#include "PPluginSupport.h"
#include "PRgeHandler.h"
#include "PUserFcnBase.h"

// Reads "fourier_points" (the "trim_sp" section is read by PRgeHandler).
class PNL_StartupHandler : public PPluginStartupHandler
{
public:
  PNL_StartupHandler();

  void OnStartDocument() override;
  void OnEndDocument() override;
  void OnStartElement(const char* name, const xml::AttributeList& attributes) override;
  void OnEndElement(const char* name) override;
  void OnCharacters(const char* text) override;

  virtual int GetFourierPoints() const { return fFourierPoints; }

private:
  enum EKeyWords { eEmpty, eFourierPoints };
  EKeyWords fKey = eEmpty;
  int fFourierPoints = 0;
};

// The reduced field B(z)/B0 below the dead layer for one set of
// parameters; never changed once made.
struct PNL_FieldProfile {
  bool valid = false;    // false: the parameters lie outside the model, no profile
  double dz = 0.0;       // nm
  double zMax = 0.0;     // N dz / 2, the end of the computed range
  std::vector<double> b; // b[k]: B/B0 at depths k dz .. (k+1) dz

  // 1 for z <= 0, 0 beyond zMax.
  double At(double z) const
  {
    if (z <= 0.0)
      return 1.0;
    if (!(z <= zMax))
      return 0.0;
    const std::size_t k = static_cast<std::size_t>(z / dz);
    return k < b.size() ? b[k] : 0.0;
  }
};

class PNL_PippardFitterGlobal
{
public:
  PNL_PippardFitterGlobal();
  virtual ~PNL_PippardFitterGlobal();
  PNL_PippardFitterGlobal(const PNL_PippardFitterGlobal&) = delete;
  PNL_PippardFitterGlobal& operator=(const PNL_PippardFitterGlobal&) = delete;

  bool IsValid() const { return fValid; }

  // Exponent n of lambdaL(T) for parameter lists without a tenth entry (4 at first).
  virtual void SetTempExponent(const double n);
  // The profile for the parameters (energy, t, d, l, xi0, lambdaL, B0,
  // phase, dead layer[, n]); recomputed only when t, d, l, xi0, lambdaL or
  // the exponent differ from the last call. Null when the transform buffers
  // cannot be allocated.
  virtual std::shared_ptr<const PNL_FieldProfile> CalculateField(const std::vector<double>& param) const;
  virtual int GetEnergyIndex(const double energy) const;
  virtual double GetMuonStoppingDensity(const int energyIndex, const double z) const;
  // The same at the depths 0, 1, 2, ... nm of the sum over depth (0 beyond
  // the table); null for an index without profile.
  const std::vector<double>* GetDensityPerNm(const int energyIndex) const;
  // B(z)/B0 of the last computed profile; -1 before any (or when it is not valid).
  virtual double GetMagneticField(const double z) const;

  int GetFourierPoints() const { return fFourierPoints; }
  // How many profiles were computed (the cache missed).
  unsigned long GetNoOfFieldCalculations() const;

  // Temperature laws: the reduced BCS gap (table), lambdaL(T) and xiP(T).
  double DeltaBCS(const double t) const;
  double LambdaL_T(const double lambdaL, const double t, const double n) const;
  double XiP_T(const double xi0, const double meanFreePath, const double t) const;

  // Largest number of Fourier points used; a larger number is cut to it.
  static constexpr int kMaxFourierPoints = 1 << 22;

private:
  std::shared_ptr<const PNL_FieldProfile> Compute(const std::vector<double>& key) const;

  bool fValid = true;
  std::unique_ptr<PRgeHandler> fRgeHandler;
  double f_dx = 0.02;     // step in x = q xiP
  int fFourierPoints = 0; // N
  std::vector<std::vector<double>> fDensityPerNm;

  mutable std::mutex fMutex; // guards everything below and f_nn
  double f_nn = 4.0;
  mutable std::vector<double> fPreviousParam; // t, d, l, xi0, lambdaL, n of the last profile
  mutable bool fPlanPresent = false;
  mutable fftw_plan fPlan = nullptr;
  mutable fftw_complex* fFieldq = nullptr;
  mutable fftw_complex* fFieldB = nullptr;
  mutable int fShift = 0;
  mutable std::shared_ptr<const PNL_FieldProfile> fProfile;
  mutable unsigned long fNoOfCalculations = 0;
};

// Parameters: energy (eV), reduced temperature t, film thickness d (nm),
// mean free path l (nm), coherence length xi0 (nm), lambdaL(0) (nm), field
// B0 (G), phase (degrees), dead layer (nm)[, exponent n of lambdaL(T)].
class PNL_PippardFitter : public PUserFcnWithGlobalPart<PNL_PippardFitterGlobal>
{
public:
  PNL_PippardFitter() : PUserFcnWithGlobalPart("PNL_PippardFitter", true) {}

  double operator()(double t, const std::vector<double>& param) const override;
  // the global part keeps the profile of the last inputs, keyed by all of them
  bool DependsOnParamsOnly() const override { return true; }
};

#endif
