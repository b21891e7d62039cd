// libferrit: the muon polarisation in a layer whose field is a constant
// plus a part growing exponentially towards an interface, summed over the
// implantation profile. The global part, shared by all runs of a fit,
// samples the field profile and holds the profiles of
// "mag_proximity_startup.xml".
#ifndef PMAG_PROXIMITY_FITTER_H
#define PMAG_PROXIMITY_FITTER_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PPluginSupport.h"
#include "PRgeHandler.h"
#include "PUserFcnBase.h"

// Collects "data_path" and "energy" wherever they stand.
class PMPStartupHandler : public PPluginStartupHandler
{
public:
  PMPStartupHandler();

  void OnStartDocument() override;
  void OnEndDocument() override {}
  void OnStartElement(const char* name, const xml::AttributeList& attributes) override;
  void OnEndElement(const char* name) override;
  void OnCharacters(const char* text) override;

  virtual PStringVector GetTrimSpDataPathList() const { return fTrimSpDataPathList; }
  virtual PDoubleVector GetTrimSpDataVectorList() const { return fTrimSpDataEnergyList; }

private:
  enum EKeyWords { eEmpty, eComment, eDataPath, eEnergy };
  EKeyWords fKey = eEmpty;
  std::string fTrimSpDataPath;
  PStringVector fTrimSpDataPathList;
  PDoubleVector fTrimSpDataEnergyList;
};

// B1 + B2 exp(-(z1 - z) / xi) sampled from z0 to z1; never changed once made.
struct PMagProximityField {
  double z0 = 0.0, z1 = 0.0, dz = 0.01; // nm
  std::vector<double> samples;          // G, at z0 + k dz
  // The sum over depth at z0 + 0.1 i nm: stopping density and field, up to
  // eleven densities in a row below 1e-5 (there every term is small).
  std::vector<double> sumDensity, sumField;

  // 0 outside [z0, z1]; linear between the samples.
  double At(double z) const;
};

class PMagProximityFitterGlobal
{
public:
  PMagProximityFitterGlobal();
  virtual ~PMagProximityFitterGlobal() = default;

  bool IsValid() const { return fValid; }

  // The profile for the parameters (energy, z0, z1, B1, B2, xi, phase);
  // recomputed only when a parameter other than the phase changes.
  virtual std::shared_ptr<const PMagProximityField> CalculateField(const std::vector<double>& param) const;
  virtual int GetEnergyIndex(const double energy) const;
  virtual double GetMuonStoppingDensity(const int energyIndex, const double z) const;
  // The field (G) of the last computed profile; 0 before any.
  virtual double GetMagneticField(const double z) const;

  // How many profiles were computed (the cache missed).
  unsigned long GetNoOfFieldCalculations() const;

  // Most samples of one profile; a longer profile is sampled more coarsely.
  static constexpr std::size_t kMaxSamples = 1000000;

private:
  bool fValid = true;
  std::unique_ptr<PRgeHandler> fRgeHandler;
  double fDz = 0.01; // nm
  PWarnOnce fWarned;

  mutable std::mutex fMutex; // guards the cache
  mutable PDoubleVector fPreviousParam;
  mutable std::shared_ptr<const PMagProximityField> fField;
  mutable unsigned long fNoOfCalculations = 0;
};

// Parameters: energy (eV), start depth z0 (nm), interface depth z1 (nm),
// constant field B1 (G), amplitude B2 (G), decay length xi (nm), phase (degrees).
class PMagProximityFitter : public PUserFcnWithGlobalPart<PMagProximityFitterGlobal>
{
public:
  PMagProximityFitter() : PUserFcnWithGlobalPart("PMagProximityFitter", false) {}

  double operator()(double t, const std::vector<double>& param) const override;
  // the global part keeps the field of the last inputs, keyed by all of them
  bool DependsOnParamsOnly() const override { return true; }
};

#endif
