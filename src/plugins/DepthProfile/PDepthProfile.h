// libstrata: a sample divided into layers, each with its own value; the
// function of the implantation energy is the sum of the layer values
// weighted by the fraction of muons stopping in each layer, from the
// profiles of "./depth_profile_startup.xml" held by the shared global part.
#ifndef PDEPTH_PROFILE_H
#define PDEPTH_PROFILE_H

#include <memory>
#include <vector>

#include "PPluginSupport.h"
#include "PRgeHandler.h"
#include "PUserFcnBase.h"

class PDepthProfileGlobal
{
public:
  PDepthProfileGlobal();
  virtual ~PDepthProfileGlobal() = default;

  bool IsValid() const { return fValid; }

  virtual int GetEnergyIndex(const double energy) const;
  virtual double GetMuonStoppingDensity(const int energyIndex, const double z) const;
  // Fraction of the muons of that energy (eV) stopping between depths a and b (nm).
  virtual double GetStoppingProbability(const double a, const double b, const double energy) const;
  // Last depth of the profile of that energy; 10000 nm when there is none.
  virtual double GetZmax(const double energy) const;

private:
  // The cumulative fraction at the first depth not below z (the last beyond the profile).
  double GetPosIdx(const double z, const int energyIndex) const;

  bool fValid = true;
  std::unique_ptr<PRgeHandler> fRgeHandler;
  PRgeDataList fCfd; // per profile: nn holds the stopped fraction up to each depth
  PWarnOnce fWarned;
};

// Parameters for K layers: the values v(0) .. v(K-1) from the surface down,
// then the boundaries z1 .. z(K-1) (nm, increasing). The abscissa is the
// implantation energy in keV.
class PDepthProfile : public PUserFcnWithGlobalPart<PDepthProfileGlobal>
{
public:
  PDepthProfile() : PUserFcnWithGlobalPart("PDepthProfile", true) {}

  double operator()(double energy, const std::vector<double>& param) const override;
  // the global part holds only the implantation profiles
  bool DependsOnParamsOnly() const override { return true; }
};

#endif
