/*
 * Keeps two maps in step, packed RGB to number and number to packed RGB. The constructor fills in
 * the basic colours through Define(), then GetColor() adds new ones on demand and GetRGB() unpacks
 * them again.
 */
#include "PColorRegistry.h"

#include <algorithm>

namespace
{

uint32_t Pack(int r, int g, int b)
{
  auto c = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  // One byte per component, red highest: (89, 212, 84) becomes 0x59D454.
  return (c(r) << 16) | (c(g) << 8) | c(b);
}

} // namespace

PColorRegistry& PColorRegistry::Instance()
{
  static PColorRegistry registry;
  return registry;
}

PColorRegistry::PColorRegistry()
{
  // Later numbers do not take over an RGB value already known (0 wins).
  Define(0, 255, 255, 255);
  Define(1, 0, 0, 0);
  Define(2, 255, 0, 0);
  Define(3, 0, 255, 0);
  Define(4, 0, 0, 255);
  Define(5, 255, 255, 0);
  Define(6, 255, 0, 255);
  Define(7, 0, 255, 255);
  Define(8, 89, 212, 84);
  Define(9, 89, 84, 217);
}

void PColorRegistry::Define(int idx, int r, int g, int b)
{
  // Takes no lock: it runs only from the constructor, before another thread can get the instance.
  const uint32_t rgb = Pack(r, g, b);
  fByIndex[idx] = rgb;
  fByRgb.emplace(rgb, idx);
}

int PColorRegistry::GetColor(int r, int g, int b)
{
  const uint32_t rgb = Pack(r, g, b);
  // Held over both the search and the insertion, so two threads asking for the same new colour get
  // one number.
  std::lock_guard<std::mutex> lock(fMutex);
  const auto it = fByRgb.find(rgb);
  if (it != fByRgb.end())
    return it->second;
  const int idx = fNextIndex++;
  fByRgb.emplace(rgb, idx);
  fByIndex[idx] = rgb;
  return idx;
}

bool PColorRegistry::GetRGB(int idx, int& r, int& g, int& b) const
{
  std::lock_guard<std::mutex> lock(fMutex);
  const auto it = fByIndex.find(idx);
  // On an unknown number r, g and b keep the caller's values.
  if (it == fByIndex.end())
    return false;
  r = static_cast<int>((it->second >> 16) & 0xff);
  g = static_cast<int>((it->second >> 8) & 0xff);
  b = static_cast<int>(it->second & 0xff);
  return true;
}
