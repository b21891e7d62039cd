// Fuzz target: any bytes as the ".rge" implantation profile of one energy,
// read by PRgeHandler (and the per-nm table the nonlocal and photo-Meissner
// functions take from it) and by the photo-Meissner function, which reads
// its profiles on construction. A profile that is read must be normalised
// to unit area; nothing may crash or allocate more than the file describes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "PPhotoMeissner.h"
#include "PRgeHandler.h"

namespace
{

const char* const kStartup = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<rge>\n  <trim_sp>\n    <data_path>.</data_path>\n"
                             "    <rge_fln_pre>E</rge_fln_pre>\n    <energy>1000</energy>\n  </trim_sp>\n</rge>\n";

[[noreturn]] void Fail(const char* what, double value)
{
  std::fprintf(stderr, "rge_fuzz: %s (%.17g)\n", what, value);
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz::Quiet();
  const std::string dir = fuzz::FreshInput("E1000.rge", data, size);
  fuzz::WriteText(dir + "/rge_startup.xml", kStartup);
  fuzz::WriteText(dir + "/photoMeissner_startup.xml", kStartup);
  fuzz::InDir here(dir);

  PRgeHandler rge("./rge_startup.xml");
  if (rge.IsValid()) {
    if (rge.GetNoOfRgeDataSets() != 1)
      Fail("one profile expected", rge.GetNoOfRgeDataSets());
    const PRgeData d = rge.GetRgeData()[0];
    double area = 0.0;
    bool counts = true; // no negative count: no cancellation in the area
    for (std::size_t i = 0; i < d.nn.size(); ++i) {
      area += d.nn[i] * (d.depth[i] - (i == 0 ? 0.0 : d.depth[i - 1]));
      counts = counts && d.amplitude[i] >= 0.0;
    }
    if (counts && !(std::fabs(area - 1.0) <= 1e-9))
      Fail("profile not of unit area", area);
    const double zmax = rge.GetZmax(0);
    for (double z : {-1.0, 0.0, 0.5 * zmax, zmax, 2.0 * zmax + 1.0})
      if (!std::isfinite(rge.Get_n(1000.0, z)))
        Fail("density not finite", z);
    (void)rge.GetDensitiesPerNm(0);
  }
  PPhotoMeissner f;
  if (f.IsValid())
    for (double t : {0.0, 0.5, 3.0})
      (void)f(t, {1000.0, 2.0, 100.0, 40.0, 80.0, 30.0, 0.0});
  return 0;
}
