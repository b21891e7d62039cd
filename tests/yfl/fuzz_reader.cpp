// Fuzz target over the whole fit-description reader: any file content must
// give a defined result, never a crash or an out-of-range access.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzScratch.h"
#include "PFunctionHandler.h"
#include "PYflHandler.h"

namespace
{

std::string TempPath()
{
  static const std::string path = fuzz::ScratchDir() + "/in.yfl";
  return path;
}

// Uses what other parts use after a successful read.
void UseResult(PYflHandler& h)
{
  PDoubleVector par;
  for (const auto& p : *h.GetYflParamList())
    par.push_back(p.fValue);
  PMetaData meta;
  meta.fField = 100.0;
  meta.fEnergy = 5.0;
  meta.fTemp = {10.0, 10.5};
  for (const auto& run : *h.GetYflRunList()) {
    const PIntVector& map = *run.GetMap();
    if (h.GetFuncHandler() == nullptr || !h.GetFuncHandler()->CheckMetaData(meta))
      break;
    if (!h.CheckMapAndParamRange(static_cast<unsigned int>(map.size()), static_cast<unsigned int>(par.size())))
      continue;
    for (unsigned int i = 0; i < h.GetNoOfFuncs(); ++i)
      (void)h.EvalFunc(static_cast<unsigned int>(h.GetFuncNo(static_cast<int>(i))), map, par, meta);
  }
  for (unsigned int i = 0; i <= h.GetNoOfParams(); ++i)
    (void)h.ParameterInUse(i);
  for (unsigned int r = 0; r < h.GetNoOfRuns(); ++r)
    (void)h.GetNoOfFitParameters(r);
  // Both writers on whatever was read.
  (void)h.WriteYflLogFile(false);
  const std::string written = TempPath() + ".written.yfl";
  (void)h.WriteYflFile(written.c_str());
  std::remove(written.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz::Quiet();
  fuzz::WriteBytes(TempPath(), data, size);
  for (bool fourierOnly : {false, true}) {
    PYflHandler h(TempPath().c_str(), nullptr, fourierOnly);
    const int result = h.ReadYflFile();
    if (result != 0 && result != -5)
      std::abort();
    if (result == 0)
      UseResult(h);
  }
  std::remove(TempPath().c_str());
  std::string copy = TempPath();
  copy.replace(copy.rfind('.'), std::string::npos, ".ybak");
  std::remove(copy.c_str());
  return 0;
}
