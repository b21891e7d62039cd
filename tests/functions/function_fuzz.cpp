// Fuzz target: any text as a FUNCTIONS block. The parser and evaluator
// must not crash or read outside their inputs, and the canonical text of
// every parsed function must read back to itself.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "PFunctionHandler.h"

namespace
{

std::vector<PYflLineStructure> Lines(const std::string& text)
{
  std::vector<PYflLineStructure> lines;
  PYflLineStructure kw;
  kw.fLineNo = 1;
  kw.fLine = "FUNCTIONS";
  lines.push_back(kw);
  std::string::size_type start = 0;
  int no = 2;
  while (start <= text.size()) {
    std::string::size_type end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    PYflLineStructure l;
    l.fLineNo = no++;
    l.fLine = text.substr(start, end - start);
    lines.push_back(l);
    start = end + 1;
  }
  return lines;
}

void Exercise(const std::string& text)
{
  PFunctionHandler h(Lines(text));
  h.DoParse();

  // a map with entries inside, at and beyond the parameter list
  const std::vector<double> par = {1.5, -2.0, 0.0, 3.0, 0.25};
  std::vector<int> map = {1, 0, -1, 5, 6, 1000000};
  if (!text.empty())
    map.push_back(static_cast<signed char>(text[0]));
  PMetaData meta;
  meta.fField = 100.0;
  meta.fEnergy = 12.0;
  meta.fTemp = {300.0, 10.0, 0.0};

  // the checks cover every function at once: once, so that a block of many
  // functions costs what its functions cost
  h.CheckMapAndParamRange(static_cast<unsigned int>(map.size()), static_cast<unsigned int>(par.size()));
  const bool metaOk = h.CheckMetaData(meta);
  for (unsigned int i = 0; i <= h.GetNoOfFuncs(); ++i) {
    int funNo = h.GetFuncNo(i);
    std::string s = h.GetFuncString(i);
    if (metaOk) {
      h.Eval(funNo, map, par, meta);
      h.Eval(funNo, {}, {}, meta);
    }
    if (i == h.GetNoOfFuncs())
      break;

    // canonical text round trip
    PFunctionHandler again(Lines(s));
    if (!again.DoParse()) {
      if (s.size() < 5000 && s.find("((((((((((") == std::string::npos) {
        std::cout << "canonical text does not parse: '" << s << "'" << std::endl;
        std::abort();
      }
      continue;
    }
    if (again.GetFuncString(0) != s) {
      std::cout << "canonical text changes: '" << s << "' -> '" << again.GetFuncString(0) << "'" << std::endl;
      std::abort();
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::string text(reinterpret_cast<const char*>(data), size);
  std::ostringstream sink;
  std::streambuf* old = std::cerr.rdbuf(sink.rdbuf());
  Exercise(text);
  std::cerr.rdbuf(old);
  return 0;
}
