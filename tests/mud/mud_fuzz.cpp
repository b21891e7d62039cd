// Fuzz target of the MUD reader: any bytes are opened as a MUD file and read
// with every getter, and through the data-file handler's ReadMudFile. A
// damaged file may be refused or read in part; it must never crash the
// reader or make it allocate more than the file can describe.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "PRunDataHandler.h"
#include "mud/mud.h"

namespace
{

class FuzzHandler : public PRunDataHandler
{
public:
  bool Read(const std::string& path)
  {
    fCurrentRunPath = path;
    fCurrentRunName = "fuzz";
    return ReadMudFile();
  }
};

std::string ImagePath()
{
  static const std::string path = fuzz::ScratchDir() + "/image.msr";
  return path;
}

void ReadWithGetters(const char* path)
{
  UINT32 type = 0;
  const int fh = MUD_openRead(path, &type);
  if (fh < 0)
    return;
  char buf[1024];
  for (auto get : {MUD_getTitle, MUD_getLab, MUD_getArea, MUD_getMethod, MUD_getApparatus, MUD_getInsert, MUD_getSample,
                   MUD_getOrient, MUD_getDas, MUD_getExperimenter, MUD_getTemperature, MUD_getField})
    get(fh, buf, sizeof(buf));
  UINT32 v = 0;
  for (auto get : {MUD_getRunNumber, MUD_getExptNumber, MUD_getTimeBegin, MUD_getTimeEnd, MUD_getElapsedSec})
    get(fh, &v);
  UINT32 n = 0;
  if (MUD_getHists(fh, &type, &n) == 1) {
    for (UINT32 j = 1; j <= n && j <= 64; ++j) {
      const int h = static_cast<int>(j);
      MUD_getHistTitle(fh, h, buf, sizeof(buf));
      REAL64 s = 0.0;
      MUD_getHistSecondsPerBin(fh, h, &s);
      for (auto get : {MUD_getHistT0_Bin, MUD_getHistT0_Ps, MUD_getHistGoodBin1, MUD_getHistGoodBin2, MUD_getHistBkgd1,
                       MUD_getHistBkgd2, MUD_getHistNumEvents, MUD_getHistBytesPerBin})
        get(fh, h, &v);
      UINT32 nBins = 0;
      if (MUD_getHistNumBins(fh, h, &nBins) == 1) {
        std::vector<UINT32> bins(nBins);
        MUD_getHistData(fh, h, bins.data());
      }
    }
  }
  MUD_closeRead(fh);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz::Quiet(); // the handler's diagnostics are not of interest here
  const std::string path = ImagePath();
  fuzz::WriteBytes(path, data, size);
  ReadWithGetters(path.c_str());
  FuzzHandler handler;
  handler.Read(path);
  std::remove(path.c_str());
  return 0;
}
