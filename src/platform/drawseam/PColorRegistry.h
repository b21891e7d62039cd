// The colour registry shared by the startup files and the canvases: maps an
// RGB colour to a colour number and back, so a number taken from a startup
// list means the same colour wherever it is drawn.
//
// Numbers 0 to 9 are the basic colours (0 white, 1 black, 2 red, 3 green,
// 4 blue, 5 yellow, 6 magenta, 7 cyan, 8 and 9 a light green and a light
// blue); an RGB colour not yet known gets the next free number from 1000 on.
// The registry is process-wide and safe to use from several threads.
#ifndef PCOLOR_REGISTRY_H
#define PCOLOR_REGISTRY_H

#include <cstdint>
#include <map>
#include <mutex>

class PColorRegistry
{
public:
  static PColorRegistry& Instance();

  // Number of the colour (r, g, b); components are clamped to 0..255. The
  // same colour always gives the same number.
  int GetColor(int r, int g, int b);
  // Components of colour number idx; false when no colour has that number.
  bool GetRGB(int idx, int& r, int& g, int& b) const;

  static constexpr int kFirstFreeIndex = 1000;

private:
  PColorRegistry();
  PColorRegistry(const PColorRegistry&) = delete;
  PColorRegistry& operator=(const PColorRegistry&) = delete;

  void Define(int idx, int r, int g, int b);

  mutable std::mutex fMutex;
  std::map<uint32_t, int> fByRgb;
  std::map<int, uint32_t> fByIndex;
  int fNextIndex = kFirstFreeIndex;
};

#endif
