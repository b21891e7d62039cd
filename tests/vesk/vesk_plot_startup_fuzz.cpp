// Fuzz target: any bytes as "vesk_startup.xml" read by the plot program's
// own reader (PVeskStartupHandler on the SAX parser, as vesk_plot reads
// it). Whatever the file holds, the three lists come out filled.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "FuzzScratch.h"
#include "PVeskStartupHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz::Quiet();
  const std::string dir = fuzz::FreshInput("vesk_startup.xml", data, size);
  setenv("HOME", dir.c_str(), 1);
  fuzz::InDir here(dir);

  PVeskStartupHandler handler;
  if (!handler.StartupFileFound())
    std::abort();
  xml::SaxParser parser;
  parser.ConnectToHandler(&handler);
  if (parser.ParseFile(handler.GetStartupFilePath()) == 0 &&
      (handler.GetMarkerStyleList().empty() || handler.GetMarkerSizeList().empty() || handler.GetColorList().empty()))
    std::abort();
  return 0;
}
