// Fuzz target: any bytes as the startup file of every user-function plug-in
// that reads one (skewed Lorentzian; the nonlocal, magnetic-proximity and
// depth-profile global parts; photo-Meissner), each built as a fit builds
// it and evaluated once. Implantation profiles of 1000 to 5000 eV lie in
// "../prof" with the prefix "Syn_E" (the seeds' "trim_sp" sections name
// them). Nothing may crash, and nothing may allocate more than the file
// describes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "PDepthProfile.h"
#include "PMagProximityFitter.h"
#include "PNL_PippardFitter.h"
#include "PPhotoMeissner.h"
#include "PSkewedLorentzian.h"

namespace
{

const char* const kStartupFiles[] = {"spinValve_startup.xml", "nonlocal_startup.xml", "mag_proximity_startup.xml",
                                     "photoMeissner_startup.xml", "depth_profile_startup.xml"};

void WriteProfiles(const std::string& dir)
{
  for (int e = 1000; e <= 5000; e += 1000) {
    std::ostringstream out;
    out << " synthetic profile\n   DEPTH   PARTICLES\n";
    const double w = 2.0 + 1.5 * e / 1000.0; // nm
    for (int i = 1; i <= 15 * w; ++i)
      out << 10 * i << "  " << std::round(1.0e5 * i * i * std::exp(-i / w) / (w * w)) << "\n";
    fuzz::WriteText(dir + "/Syn_E" + std::to_string(e) + ".rge", out.str());
  }
}

template <class F> void WithGlobalPart(const std::vector<double>& param, const std::vector<double>& xs)
{
  std::vector<void*> parts;
  F f;
  f.SetGlobalPart(parts, 0);
  if (f.GlobalPartIsValid())
    for (double x : xs)
      (void)f(x, param);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz::Quiet();
  static const bool profiles = [] {
    WriteProfiles(fuzz::FreshDir("prof"));
    return true;
  }();
  (void)profiles;
  const std::string dir = fuzz::FreshInput(kStartupFiles[0], data, size);
  for (const char* name : kStartupFiles)
    fuzz::WriteBytes(dir + "/" + name, data, size);
  setenv("HOME", dir.c_str(), 1); // the fallback startup files are these too
  fuzz::InDir here(dir);

  const std::vector<double> times = {0.0, 0.5, 3.0};
  {
    PSkewedLorentzian f;
    if (f.IsValid())
      for (double t : times)
        (void)f(t, {100.0, 5.0, 0.2, 10.0});
  }
  {
    // the transform's size is bounded by the plug-in; a large one only costs time here
    std::vector<void*> parts;
    PNL_PippardFitter f;
    f.SetGlobalPart(parts, 0);
    if (f.GlobalPartIsValid() && f.GetGlobalPart()->GetFourierPoints() <= (1 << 16))
      for (double t : times)
        (void)f(t, {3000.0, 0.3, 200.0, 500.0, 100.0, 40.0, 100.0, 10.0, 2.0});
  }
  WithGlobalPart<PMagProximityFitter>({3000.0, 0.0, 50.0, 100.0, 50.0, 10.0, 0.0}, times);
  WithGlobalPart<PDepthProfile>({0.2, 0.8, 20.0}, {1.0, 3.0, 5.0});
  {
    PPhotoMeissner f;
    if (f.IsValid())
      for (double t : times)
        (void)f(t, {3000.0, 2.0, 100.0, 40.0, 80.0, 30.0, 0.0});
  }
  return 0;
}
