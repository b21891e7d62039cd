// Fuzz target: any bytes as "xelofit_startup.xml", found in the working
// directory and read as every program of the suite reads it (PStartupHandler
// connected to the SAX parser, parseXmlFile). Whatever the file holds, the
// lists come out filled and the Fourier defaults within their ranges.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "FuzzScratch.h"
#include "PStartupHandler.h"

namespace
{

[[noreturn]] void Fail(const char* what)
{
  std::fprintf(stderr, "startup_fuzz: %s\n", what);
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz::Quiet();
  unsetenv("XELOFITPATH");
  unsetenv("ROOTSYS");
  const std::string dir = fuzz::FreshInput("xelofit_startup.xml", data, size);
  setenv("HOME", dir.c_str(), 1); // a default file would go there
  fuzz::InDir here(dir);

  PStartupHandler startup;
  if (!startup.StartupFileFound() || startup.GetStartupFilePath() != "./xelofit_startup.xml")
    Fail("the startup file in the working directory was not taken");
  xml::SaxParser parser;
  parser.ConnectToHandler(&startup);
  if (parseXmlFile(&parser, startup.GetStartupFilePath()) == 0) {
    if (startup.GetDataPathList().empty() || startup.GetMarkerList().empty() || startup.GetColorList().empty())
      Fail("a list is empty after a successful parse");
    const PYflFourierStructure f = startup.GetFourierDefaults();
    if (f.fFourierPower < 0 || f.fFourierPower > 20 || f.fUnits < 1 || f.fUnits > 4 || f.fApodization < 1 ||
        f.fApodization > 4 || f.fPlotTag < 1 || f.fPlotTag > 5)
      Fail("a Fourier default out of its range");
    for (double phase : f.fPhase)
      if (!std::isfinite(phase))
        Fail("a phase that is no finite number");
    if (!std::isfinite(f.fPhaseIncrement))
      Fail("a phase increment that is no finite number");
  }
  return 0;
}
