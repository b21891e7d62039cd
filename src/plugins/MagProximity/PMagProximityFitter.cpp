/*
 * Sums a precessing cosine over depth, each term weighted by the stopping density. An evaluation
 * hands its parameters to the shared global part, which returns a tabulated field profile together
 * with densities and fields on the summation grid, so only the cosines depend on time and phase.
 * One profile is cached under a mutex and handed out as a shared pointer to const data, so a
 * caller can go on using its profile after another parameter set has replaced it.
 */
#include "PMagProximityFitter.h"

#include <cmath>
#include <cstring>
#include <iostream>

#include "PUserFcnRegistry.h"

XELO_REGISTER_USER_FCN(PMagProximityFitter)

namespace
{
constexpr double kGammaMu = 0.0851615503527; // rad/(us G)
constexpr double kDegToRad = 0.0174532925199;
constexpr double kSumStep = 0.1; // nm
constexpr double kSmall = 1.0e-5;
} // namespace

// ---------------------------------------------------------------------------
// PMPStartupHandler

PMPStartupHandler::PMPStartupHandler() : PPluginStartupHandler("PMPStartupHandler")
{
  FindStartupFile("mag_proximity_startup.xml", HomeFile(".xelofit/external/mag_proximity_startup.xml"),
                  "PMPStartupHandler(): **WARNING** Couldn't find mag_proximity_startup.xml in the current "
                  "directory, will try default one.",
                  EFileTest::kReadable);
}

void PMPStartupHandler::OnStartDocument()
{
  fKey = eEmpty;
}

void PMPStartupHandler::OnStartElement(const char* name, const xml::AttributeList&)
{
  if (!std::strcmp(name, "data_path"))
    fKey = eDataPath;
  else if (!std::strcmp(name, "energy"))
    fKey = eEnergy;
}

void PMPStartupHandler::OnEndElement(const char*)
{
  fKey = eEmpty;
}

void PMPStartupHandler::OnCharacters(const char* text)
{
  if (fKey == eDataPath) {
    fTrimSpDataPath = text;
  } else if (fKey == eEnergy) {
    double e = 0.0;
    if (ToDouble(text, "energy", e)) {
      fTrimSpDataEnergyList.push_back(e);
      // The file name joins the latest data_path and the energy text as written, so data_path has
      // to come before the energies it serves: "a/b_" and "1000" give "a/b_1000.rge". Both lists
      // grow together and stay index-aligned; an energy that fails to convert adds to neither.
      fTrimSpDataPathList.push_back(fTrimSpDataPath + text + ".rge");
    }
  }
}

// ---------------------------------------------------------------------------
// PMagProximityField

double PMagProximityField::At(double z) const
{
  if (samples.empty() || z < z0 || z > z1)
    return 0.0;
  const double pos = (z - z0) / dz;
  const std::size_t last = samples.size() - 1;
  const std::size_t k = static_cast<std::size_t>(pos);
  // Covers the stretch between the last sample and z1, where there is no right-hand neighbour, and
  // also a profile with a single sample.
  if (k >= last)
    return samples[last];
  const double f = pos - static_cast<double>(k);
  return samples[k] + (samples[k + 1] - samples[k]) * f;
}

// ---------------------------------------------------------------------------
// PMagProximityFitterGlobal

PMagProximityFitterGlobal::PMagProximityFitterGlobal()
{
  PMPStartupHandler handler;
  if (ReadStartupFile(handler) != 0) {
    std::cout << std::endl
              << ">> PMagProximityFitterGlobal::PMagProximityFitterGlobal: **WARNING** Reading/parsing "
                 "mag_proximity_startup.xml failed."
              << std::endl;
    fValid = false;
  }
  // Created even after a failed read, so that the methods using fRgeHandler have an object to
  // call.
  fRgeHandler = std::make_unique<PRgeHandler>(handler.GetStartupFilePath());
  if (!fRgeHandler->IsValid()) {
    std::cout << std::endl
              << ">> PMagProximityFitterGlobal::PMagProximityFitterGlobal **PANIC ERROR**" << std::endl
              << ">>  rge data handler too unhappy. Will terminate unfriendly, sorry." << std::endl;
    fValid = false;
  }
}

int PMagProximityFitterGlobal::GetEnergyIndex(const double energy) const
{
  return fRgeHandler->GetEnergyIndex(energy);
}

double PMagProximityFitterGlobal::GetMuonStoppingDensity(const int energyIndex, const double z) const
{
  return fRgeHandler->Get_n(energyIndex, z);
}

double PMagProximityFitterGlobal::GetMagneticField(const double z) const
{
  std::shared_ptr<const PMagProximityField> field;
  {
    // The lock covers only the pointer copy; the profile itself is constant and can be read
    // without it.
    std::lock_guard<std::mutex> lock(fMutex);
    field = fField;
  }
  return field ? field->At(z) : 0.0;
}

unsigned long PMagProximityFitterGlobal::GetNoOfFieldCalculations() const
{
  std::lock_guard<std::mutex> lock(fMutex);
  return fNoOfCalculations;
}

std::shared_ptr<const PMagProximityField>
PMagProximityFitterGlobal::CalculateField(const std::vector<double>& param) const
{
  // Held through the whole computation, so threads asking for the same new parameters wait and
  // then find the finished profile instead of each computing it.
  std::lock_guard<std::mutex> lock(fMutex);
  if (fField && fPreviousParam.size() == param.size()) {
    bool same = true;
    // Index 6 is the phase, which enters only the cosine in the caller. The comparison is exact,
    // so the smallest change of another parameter computes a new profile.
    for (std::size_t i = 0; i < param.size() && same; ++i)
      same = i == 6 || param[i] == fPreviousParam[i];
    if (same)
      return fField;
  }
  fPreviousParam = param;

  auto field = std::make_shared<PMagProximityField>();
  field->z0 = param[1];
  field->z1 = param[2];
  const double b1 = param[3], b2 = param[4], xi = param[5];
  // samples at z0, z0 + dz, ... not beyond z1 (at least z0); a tiny
  // tolerance keeps z1 itself when (z1 - z0) / dz is whole
  double dz = fDz;
  const double span = field->z1 - field->z0;
  // A span of 1 nm at 0.01 nm gives 100 + 1 = 101 samples; a span of 0.025 nm gives 3, the last at
  // z0 + 0.02. The count stays a double until it has been limited, since a huge span would not fit
  // the integer conversion.
  double count = span > 0.0 ? std::floor(span / dz * (1.0 + 1.0e-12)) + 1.0 : 1.0;
  if (count > static_cast<double>(kMaxSamples)) {
    dz = span / static_cast<double>(kMaxSamples - 1);
    count = static_cast<double>(kMaxSamples);
    if (fWarned.First("samples"))
      std::cerr << std::endl
                << ">> PMagProximityFitterGlobal::CalculateField: **WARNING** z1 - z0 = " << span
                << " nm needs more than " << kMaxSamples << " samples; the profile is sampled every " << dz
                << " nm instead." << std::endl;
  }
  field->dz = dz;
  field->samples.resize(static_cast<std::size_t>(count));
  for (std::size_t k = 0; k < field->samples.size(); ++k) {
    const double z = field->z0 + static_cast<double>(k) * dz;
    // The field is b1 + b2 at z1 and b1 + b2 / e one decay length before it. The test for xi = 0
    // avoids a division by zero for direct callers; the fit function returns before calling when
    // xi is not positive.
    field->samples[k] = xi == 0.0 ? 0.0 : b1 + b2 * std::exp(-(field->z1 - z) / xi);
  }
  const int idx = fRgeHandler->GetEnergyIndex(param[0]);
  // The run of eleven small densities is the only end condition, so the loop relies on Get_n
  // dropping below the limit and staying there. A larger density in between restarts the count.
  for (long i = 0, small = 0; small < 11; ++i) {
    const double z = field->z0 + kSumStep * static_cast<double>(i);
    const double n = fRgeHandler->Get_n(idx, z);
    field->sumDensity.push_back(n);
    field->sumField.push_back(field->At(z));
    small = std::fabs(n) < kSmall ? small + 1 : 0;
  }
  fField = field;
  ++fNoOfCalculations;
  return fField;
}

// ---------------------------------------------------------------------------
// PMagProximityFitter

double PMagProximityFitter::operator()(double t, const std::vector<double>& param) const
{
  if (!PluginParamsUsable("PMagProximityFitter", param, 7, fWarned) || !fGlobal)
    return 0.0;
  if (t <= 0.0 || param[5] <= 0.0)
    return 1.0;

  const std::shared_ptr<const PMagProximityField> field = fGlobal->CalculateField(param);
  // stops after the eleventh term in a row below 1e-5; the table ends where
  // that holds whatever t is
  const double phase = param[6] * kDegToRad;
  double sum = 0.0;
  int small = 0;
  for (std::size_t i = 0; i < field->sumDensity.size() && small < 11; ++i) {
    const double term = field->sumDensity[i] * std::cos(field->sumField[i] * kGammaMu * t + phase);
    sum += term;
    small = std::fabs(term) < kSmall ? small + 1 : 0;
  }
  // The factor is the 0.1 nm step of the depth grid, which turns the sum into an integral; it must
  // change together with kSumStep.
  return 0.1 * sum;
}
