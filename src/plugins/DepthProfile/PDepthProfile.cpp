/*
 * Weights layer values by differences of a cumulative stopping curve. The global part loads the
 * profiles and integrates each one once, at construction, so a later stopping fraction costs two
 * binary searches instead of an integration. For each evaluation the function converts the energy
 * from keV to eV, then walks the layers from the surface down to the last depth of the profile and
 * adds value times fraction.
 */
#include "PDepthProfile.h"

#include <algorithm>
#include <iostream>

#include "PUserFcnRegistry.h"

XELO_REGISTER_USER_FCN(PDepthProfile)

// ---------------------------------------------------------------------------
// PDepthProfileGlobal

PDepthProfileGlobal::PDepthProfileGlobal()
{
  fRgeHandler = std::make_unique<PRgeHandler>("./depth_profile_startup.xml");
  if (!fRgeHandler->IsValid()) {
    std::cout << std::endl
              << ">> PDepthProfileGlobal::PDepthProfileGlobal **PANIC ERROR**" << std::endl
              << ">>  rge data handler too unhappy. Will terminate unfriendly, sorry." << std::endl;
    fValid = false;
  }
  // The stopped fraction up to depth i: the running sum of nn times the bin
  // widths (for 1 nm bins the running sum of nn itself).
  fCfd = fRgeHandler->GetRgeData();
  for (PRgeData& d : fCfd) {
    // The densities are replaced in place by their integral: depths 1, 2, 3 with nn 0.2, 0.5, 0.3
    // become 0.2, 0.7, 1.0. The first bin is taken to start at depth 0.
    double sum = 0.0;
    for (std::size_t i = 0; i < d.nn.size(); ++i) {
      const double width = d.depth[i] - (i == 0 ? 0.0 : d.depth[i - 1]);
      sum += d.nn[i] * width;
      d.nn[i] = sum;
    }
  }
}

int PDepthProfileGlobal::GetEnergyIndex(const double energy) const
{
  return fRgeHandler->GetEnergyIndex(energy);
}

double PDepthProfileGlobal::GetMuonStoppingDensity(const int energyIndex, const double z) const
{
  return fRgeHandler->Get_n(energyIndex, z);
}

double PDepthProfileGlobal::GetPosIdx(const double z, const int energyIndex) const
{
  const PRgeData& d = fCfd[static_cast<std::size_t>(energyIndex)];
  if (d.nn.empty())
    return 0.0;
  // The binary search needs depths in ascending order.
  const auto it = std::lower_bound(d.depth.begin(), d.depth.end(), z);
  if (it == d.depth.end())
    return d.nn.back();
  return d.nn[static_cast<std::size_t>(it - d.depth.begin())];
}

double PDepthProfileGlobal::GetStoppingProbability(const double a, const double b, const double energy) const
{
  const int idx = fRgeHandler->GetEnergyIndex(energy);
  if (idx < 0 || static_cast<std::size_t>(idx) >= fCfd.size()) {
    if (fWarned.First(std::to_string(energy)))
      std::cerr << "**WARNING** couldn't find energy " << energy << " (eV) in the rge-files provided." << std::endl;
    return 0.0;
  }
  // With depths 1, 2, 3 and fractions 0.2, 0.7, 1.0, a = 1 and b = 2.5 give 1.0 - 0.2 = 0.8,
  // because 2.5 rounds up to the entry at 3.
  return GetPosIdx(b, idx) - GetPosIdx(a, idx);
}

double PDepthProfileGlobal::GetZmax(const double energy) const
{
  const double zmax = fRgeHandler->GetZmax(energy);
  return zmax < 0.0 ? 10000.0 : zmax;
}

// ---------------------------------------------------------------------------
// PDepthProfile

double PDepthProfile::operator()(double energy, const std::vector<double>& param) const
{
  if (!PluginParamsUsable("PDepthProfile", param, 3, fWarned) || !fGlobal)
    return 0.0;
  const std::size_t n = param.size();
  // m is the index of the last layer value and m + 1 that of the first boundary. Five parameters
  // give m = 2: values at 0 to 2, boundaries at 3 and 4.
  const std::size_t m = (n - 1) / 2;
  if (n % 2 == 0 && fWarned.First("even"))
    std::cerr << std::endl
              << ">> PDepthProfile::operator(): **WARNING** " << n
              << " parameters: one boundary more than the layer values use; the last value covers two layers."
              << std::endl;
  for (std::size_t i = m + 2; i < n; ++i) {
    if (param[i] < param[i - 1] && fWarned.First("order")) {
      std::cerr << std::endl
                << ">> PDepthProfile::operator(): **WARNING** the layer boundaries decrease (" << param[i - 1] << ", "
                << param[i] << "); the layer between them gets a negative fraction." << std::endl;
      break;
    }
  }

  const double e = 1000.0 * energy; // keV -> eV
  const PDepthProfileGlobal& g = *fGlobal;
  double sum = param[0] * g.GetStoppingProbability(0.0, param[m + 1], e);
  for (std::size_t i = m + 1; i + 1 < n; ++i)
    sum += param[i - m] * g.GetStoppingProbability(param[i], param[i + 1], e);
  sum += param[m] * g.GetStoppingProbability(param[n - 1], g.GetZmax(e), e);
  return sum;
}
