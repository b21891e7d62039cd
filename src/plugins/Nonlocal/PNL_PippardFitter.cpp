/*
 * Computes the field profile of a superconductor with nonlocal response by a Fourier transform,
 * then averages the muon precession over the stopping depths. The global part reduces temperature,
 * thickness and material lengths to a key and recomputes the profile only when that key changes;
 * energy, applied field, phase and dead layer are applied afterwards by the fit function. The FFT
 * buffers and plan are created on first need and reused, so computations run under the instance
 * mutex. Planner calls take a second, process-wide mutex, locked after the instance one.
 */
#include "PNL_PippardFitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

#include "PUserFcnRegistry.h"

XELO_REGISTER_USER_FCN(PNL_PippardFitter)

namespace
{

constexpr double kGammaMu = 0.0851615503527; // rad/(us G)
constexpr double kDegToRad = 0.0174532925199;
constexpr double kTwoPi = 6.283185307179586;

// The FFTW planner is not reentrant.
std::mutex& PlannerMutex()
{
  // One mutex for all instances, because the FFTW planner state is shared by the whole process. A
  // function-local static is initialised once, even with several threads.
  static std::mutex m;
  return m;
}

// Reduced BCS gap at t = 1.00, 0.98, ..., 0.14.
constexpr double kGapTable[44] = {0,      0.2436, 0.3416, 0.4148, 0.4749, 0.5263, 0.5715, 0.6117, 0.648,
                                  0.681,  0.711,  0.7386, 0.764,  0.7874, 0.8089, 0.8288, 0.8471, 0.864,
                                  0.8796, 0.8939, 0.907,  0.919,  0.9299, 0.9399, 0.9488, 0.9569, 0.9641,
                                  0.9704, 0.976,  0.9809, 0.985,  0.9885, 0.9915, 0.9938, 0.9957, 0.9971,
                                  0.9982, 0.9989, 0.9994, 0.9997, 0.9999, 1,      1,      1};

double GapTableT(int i)
{
  return (100 - 2 * i) / 100.0;
}

} // namespace

// ---------------------------------------------------------------------------
// PNL_StartupHandler

PNL_StartupHandler::PNL_StartupHandler() : PPluginStartupHandler("PNL_StartupHandler")
{
  FindStartupFile("nonlocal_startup.xml", HomeFile(".xelofit/nonlocal_startup.xml"),
                  "PNL_StartupHandler(): **WARNING** Couldn't find nonlocal_startup.xml in the current directory, "
                  "will try default one.",
                  EFileTest::kExists);
}

void PNL_StartupHandler::OnStartDocument()
{
  fKey = eEmpty;
}

void PNL_StartupHandler::OnEndDocument()
{
  // Zero stands for "not set", so a value that is still 0 at the end of the document gets the
  // default.
  if (fFourierPoints != 0)
    return;
  fFourierPoints = 262144;
  std::cout << std::endl
            << "PNL_StartupHandler::OnEndDocument: **WARNING** \"fourier_points\" not defined in nonlocal_startup.xml."
            << std::endl
            << "  will set it to " << fFourierPoints << "." << std::endl;
}

void PNL_StartupHandler::OnStartElement(const char* name, const xml::AttributeList&)
{
  if (!std::strcmp(name, "fourier_points"))
    fKey = eFourierPoints;
}

void PNL_StartupHandler::OnEndElement(const char*)
{
  fKey = eEmpty;
}

void PNL_StartupHandler::OnCharacters(const char* text)
{
  if (fKey == eFourierPoints)
    ToInt(text, "fourier_points", fFourierPoints);
}

// ---------------------------------------------------------------------------
// PNL_PippardFitterGlobal

PNL_PippardFitterGlobal::PNL_PippardFitterGlobal()
{
  PNL_StartupHandler handler;
  if (ReadStartupFile(handler) != 0) {
    std::cout << std::endl
              << ">> PNL_PippardFitterGlobal::PNL_PippardFitterGlobal: **WARNING** Reading/parsing "
                 "nonlocal_startup.xml failed."
              << std::endl;
    fValid = false;
  }
  fFourierPoints = handler.GetFourierPoints();
  if (fValid && fFourierPoints < 2) {
    std::cout << std::endl
              << ">> PNL_PippardFitterGlobal::PNL_PippardFitterGlobal: **ERROR** fourier_points = " << fFourierPoints
              << ", at least 2 are needed." << std::endl;
    fValid = false;
  } else if (fFourierPoints > kMaxFourierPoints) {
    std::cout << std::endl
              << ">> PNL_PippardFitterGlobal::PNL_PippardFitterGlobal: **WARNING** fourier_points = " << fFourierPoints
              << " is too large, will use " << kMaxFourierPoints << "." << std::endl;
    fFourierPoints = kMaxFourierPoints;
  }

  fRgeHandler = std::make_unique<PRgeHandler>(handler.GetStartupFilePath());
  if (!fRgeHandler->IsValid()) {
    std::cout << std::endl
              << ">> PNL_PippardFitterGlobal::PNL_PippardFitterGlobal **PANIC ERROR**" << std::endl
              << ">>  rge data handler too unhappy. Will terminate unfriendly, sorry." << std::endl;
    fValid = false;
  }
  // Tabulated once, in data set order, so that an energy index also selects the table and the
  // depth sum can read plain arrays.
  for (unsigned int i = 0; i < fRgeHandler->GetNoOfRgeDataSets(); ++i)
    fDensityPerNm.push_back(fRgeHandler->GetDensitiesPerNm(static_cast<int>(i)));
}

PNL_PippardFitterGlobal::~PNL_PippardFitterGlobal()
{
  // Destroying a plan also touches shared FFTW state, hence the planner lock. The plan goes before
  // the buffers it refers to.
  std::lock_guard<std::mutex> lock(PlannerMutex());
  if (fPlanPresent)
    fftw_destroy_plan(fPlan);
  if (fFieldq)
    fftw_free(fFieldq);
  if (fFieldB)
    fftw_free(fFieldB);
}

void PNL_PippardFitterGlobal::SetTempExponent(const double n)
{
  std::lock_guard<std::mutex> lock(fMutex);
  f_nn = n;
}

int PNL_PippardFitterGlobal::GetEnergyIndex(const double energy) const
{
  return fRgeHandler->GetEnergyIndex(energy);
}

double PNL_PippardFitterGlobal::GetMuonStoppingDensity(const int energyIndex, const double z) const
{
  return fRgeHandler->Get_n(energyIndex, z);
}

const std::vector<double>* PNL_PippardFitterGlobal::GetDensityPerNm(const int energyIndex) const
{
  if (energyIndex < 0 || static_cast<std::size_t>(energyIndex) >= fDensityPerNm.size())
    return nullptr;
  return &fDensityPerNm[static_cast<std::size_t>(energyIndex)];
}

double PNL_PippardFitterGlobal::GetMagneticField(const double z) const
{
  std::shared_ptr<const PNL_FieldProfile> profile;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    profile = fProfile;
  }
  if (!profile || !profile->valid)
    return -1.0;
  return profile->At(z);
}

unsigned long PNL_PippardFitterGlobal::GetNoOfFieldCalculations() const
{
  std::lock_guard<std::mutex> lock(fMutex);
  return fNoOfCalculations;
}

double PNL_PippardFitterGlobal::DeltaBCS(const double t) const
{
  if (t > 1.0)
    return 0.0;
  if (t < 0.14)
    return 1.0;
  // The table runs downwards in t, so the first entry not above t is the lower neighbour. For t =
  // 0.97 that is i = 2 (0.96), and the result lies halfway between 0.3416 and 0.2436, at 0.2926. i
  // = 0 is reached only for t = 1.
  for (int i = 0; i < 44; ++i) {
    const double ti = GapTableT(i);
    if (ti <= t) {
      if (i == 0)
        return kGapTable[0];
      const double tp = GapTableT(i - 1);
      return kGapTable[i] + (kGapTable[i - 1] - kGapTable[i]) * (t - ti) / (tp - ti);
    }
  }
  return 1.0;
}

double PNL_PippardFitterGlobal::LambdaL_T(const double lambdaL, const double t, const double n) const
{
  // Infinite at t = 1 and not a number when the power exceeds 1; Compute treats both as the normal
  // state. For t = 0.5 and n = 4 the length grows by a factor of about 1.033.
  return lambdaL / std::sqrt(1.0 - std::pow(t, n));
}

double PNL_PippardFitterGlobal::XiP_T(const double xi0, const double meanFreePath, const double t) const
{
  // The cap keeps 1 - tc * tc at 0.0784 or more, so the expression stays finite up to and above
  // the transition.
  const double tc = std::min(t, 0.96);
  const double gap = DeltaBCS(tc);
  // The quotient diverges at zero temperature, where tanh tends to 1. The result is then xi0 * l /
  // (l + xi0), for example 50 for two lengths of 100.
  const double th = tc > 0.0 ? std::tanh(0.881925 * gap / tc) : 1.0;
  return xi0 * meanFreePath / (gap / (1.0 - tc * tc) * th * meanFreePath + xi0);
}

std::shared_ptr<const PNL_FieldProfile> PNL_PippardFitterGlobal::CalculateField(const std::vector<double>& param) const
{
  if (param.size() < 6)
    return std::make_shared<PNL_FieldProfile>();
  std::lock_guard<std::mutex> lock(fMutex);
  // everything the profile depends on: t, d, l, xi0, lambdaL and the exponent
  // (compared in place: this runs for every time point)
  const double n = param.size() == 10 ? param[9] : f_nn;
  // fPreviousParam holds t, d, l, xi0, lambdaL and the exponent in this order, which must match
  // the unpacking in Compute. Because the exponent is part of the key, a call to SetTempExponent
  // takes effect at the next evaluation that has no tenth parameter.
  if (fProfile && fPreviousParam.size() == 6 &&
      std::equal(param.begin() + 1, param.begin() + 6, fPreviousParam.begin()) && fPreviousParam[5] == n)
    return fProfile;
  std::vector<double> key(param.begin() + 1, param.begin() + 6);
  key.push_back(n);
  std::shared_ptr<const PNL_FieldProfile> profile = Compute(key);
  // A null result means that a buffer or the plan could not be made; it is not cached, so the next
  // call tries again. A profile marked invalid is cached like a good one.
  if (!profile)
    return nullptr;
  fPreviousParam = std::move(key);
  fProfile = profile;
  ++fNoOfCalculations;
  return fProfile;
}

// Called with fMutex held.
std::shared_ptr<const PNL_FieldProfile> PNL_PippardFitterGlobal::Compute(const std::vector<double>& key) const
{
  const double t = key[0], d = key[1], l = key[2], xi0 = key[3], lambdaL = key[4], n = key[5];
  auto profile = std::make_shared<PNL_FieldProfile>();
  for (const double v : key)
    if (!std::isfinite(v))
      return profile;
  if (t < 0.0 || d < 0.0 || l <= 0.0 || xi0 <= 0.0 || lambdaL <= 0.0)
    return profile;

  const int nPoints = fFourierPoints;
  const std::size_t half = static_cast<std::size_t>(nPoints / 2);
  const double xiP = XiP_T(xi0, l, t);
  if (!(xiP > 0.0) || !std::isfinite(xiP))
    return profile;
  // The depth step belonging to a reduced wave-number step f_dx. The point count cancels in zMax,
  // which is pi * xiP / f_dx: more Fourier points refine the profile but do not make it reach
  // deeper.
  const double dz = xiP * kTwoPi / nPoints / f_dx;
  profile->dz = dz;
  profile->zMax = nPoints * 0.5 * dz;

  std::vector<double> hs; // the half-space profile at k dz, k = 0 .. N/2
  const double lambda = LambdaL_T(lambdaL, t, n);
  if (t >= 1.0 || !std::isfinite(lambda)) {
    hs.assign(half + 1, 1.0); // normal state: the field goes through
  } else {
    // Allocated once and kept, since the plan is bound to these two arrays and to their length.
    if (!fFieldq)
      fFieldq = fftw_alloc_complex(static_cast<std::size_t>(nPoints));
    if (!fFieldq) {
      std::cout << std::endl
                << "PPippard::CalculateField(): **ERROR** couldn't allocate memory for fFieldq" << std::endl;
      return nullptr;
    }
    if (!fFieldB)
      fFieldB = fftw_alloc_complex(static_cast<std::size_t>(nPoints));
    if (!fFieldB) {
      std::cout << std::endl
                << "PPippard::CalculateField(): **ERROR** couldn't allocate memory for fFieldB" << std::endl;
      return nullptr;
    }

    // kernel term x / (x^2 + c K(x)) of the Pippard response
    const double c = xiP * xiP * xiP / (lambda * lambda * xi0);
    fFieldq[0][0] = 0.0;
    fFieldq[0][1] = 0.0;
    // Starts at 1 because k would be 0 / 0 at x = 0; the zero element is set by hand above. k
    // tends to 1 for small x and is about 0.856 at x = 1.
    for (int j = 1; j < nPoints; ++j) {
      const double x = j * f_dx;
      const double k = 1.5 * ((x * x + 1.0) * std::atan(x) - x) / (x * x * x);
      fFieldq[j][0] = x / (x * x + c * k);
      fFieldq[j][1] = 0.0;
    }
    // The input is already filled at this point, which works because FFTW_ESTIMATE plans without
    // overwriting the arrays. Another planning mode would need the plan before the kernel.
    if (!fPlanPresent) {
      std::lock_guard<std::mutex> plannerLock(PlannerMutex());
      fPlan = fftw_plan_dft_1d(nPoints, fFieldq, fFieldB, FFTW_FORWARD, FFTW_ESTIMATE);
      fPlanPresent = fPlan != nullptr;
    }
    if (!fPlanPresent)
      return nullptr;
    fftw_execute(fPlan);

    // the surface is the largest |Im| in the first half
    int shift = 0;
    // The input is real, so the imaginary part is the sine transform, which is zero at index 0 and
    // peaks a little later.
    double best = std::fabs(fFieldB[0][1]);
    for (std::size_t k = 1; k < half; ++k) {
      const double a = std::fabs(fFieldB[k][1]);
      if (a > best) {
        best = a;
        shift = static_cast<int>(k);
      }
    }
    fShift = shift;
    // Dividing by the signed peak value removes both the sign and the scale of the transform, so
    // hs[0] is exactly 1.
    const double m = fFieldB[shift][1];
    if (m == 0.0 || !std::isfinite(m))
      return profile;
    hs.resize(half + 1);
    // shift is at most half - 1, so the highest index read is 2 * half - 1, still inside the
    // nPoints elements.
    for (std::size_t k = 0; k <= half; ++k)
      hs[k] = fFieldB[static_cast<std::size_t>(shift) + k][1] / m;
  }

  if (d < profile->zMax) {
    // film: B(z) = (b(z) + b(d - z)) / (1 + b(d)) for 0 <= z < d, 0 beyond
    const std::size_t e = static_cast<std::size_t>(d / dz);
    const double bd = hs[e];
    // Written as a negated comparison so that a NaN is rejected along with a vanishing
    // denominator.
    if (!(std::fabs(1.0 + bd) > 1.0e-12))
      return profile;
    std::vector<double> film(half + 1, 0.0);
    for (std::size_t k = 0; k < e; ++k)
      film[k] = (hs[k] + hs[e - k]) / (1.0 + bd);
    hs.swap(film);
  }
  profile->b = std::move(hs);
  profile->valid = true;
  return profile;
}

// ---------------------------------------------------------------------------
// PNL_PippardFitter

double PNL_PippardFitter::operator()(double t, const std::vector<double>& param) const
{
  if (!PluginParamsUsable("PNL_PippardFitter", param, 9, fWarned) || !fGlobal)
    return 0.0;
  if (t <= 0.0)
    return 1.0;

  const std::shared_ptr<const PNL_FieldProfile> profile = fGlobal->CalculateField(param);
  if (!profile || !profile->valid) {
    if (fWarned.First("profile"))
      std::cerr << std::endl
                << ">> PNL_PippardFitter::operator(): **ERROR** no field profile for t = " << param[1]
                << ", d = " << param[2] << ", l = " << param[3] << ", xi0 = " << param[4] << ", lambdaL = " << param[5]
                << "; the function gives 0." << std::endl;
    return 0.0;
  }
  const int idx = fGlobal->GetEnergyIndex(param[0]);
  if (idx < 0 && fWarned.First("energy " + std::to_string(param[0])))
    std::cerr << std::endl
              << ">> PNL_PippardFitter::operator() energy " << param[0] << " not found. Will terminate." << std::endl;

  const double omega = param[6] * kGammaMu;
  const double phase = param[7] * kDegToRad;
  const double dead = param[8];
  // For an unknown energy this is null, every density is 0, and the loop below ends after eleven
  // terms with a sum of 0.
  const std::vector<double>* density = fGlobal->GetDensityPerNm(idx);
  const std::size_t depths = density ? density->size() : 0;
  double sum = 0.0;
  int small = 0;
  // Depth advances in 1 nm steps, matching the density table, so the sum needs no width factor.
  // Past the table the zero densities supply the small terms that end the loop; a larger term
  // resets the count, so a single zero of the cosine does not stop it early.
  for (std::size_t iz = 0;; ++iz) {
    const double z = static_cast<double>(iz);
    const double nz = iz < depths ? (*density)[iz] : 0.0;
    // Muons in the dead layer see the full applied field; the profile starts beneath it. With dead
    // = 5, z = 4 gives b = 1 and z = 7 reads the profile at 2 nm.
    const double b = z >= dead ? profile->At(z - dead) : 1.0;
    const double term = nz * std::cos(omega * b * t + phase);
    sum += term;
    if (std::fabs(term) < 1.0e-9) {
      if (++small == 11)
        break;
    } else {
      small = 0;
    }
  }
  return sum;
}
