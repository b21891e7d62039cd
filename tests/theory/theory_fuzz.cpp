// Random THEORY blocks: construction, the rewrite and evaluation must never
// read out of range, whatever the lines hold. Lines that would load a user
// function are left out (the fuzzer must not open libraries).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

#include "PTheory.h"
#include "PYflHandler.h"
#include "StrUtil.h"

namespace
{

class FuzzYfl : public PYflHandler
{
public:
  FuzzYfl() : PYflHandler("fuzz.yfl") {}
  int GetFuncIndex(int funNo) const override { return (funNo >= 1 && funNo <= 3) ? funNo - 1 : -1; }
};

bool NamesUserFcn(const std::string& line)
{
  if (strutil::ContainsNoCase(line, "userfcn"))
    return true;
  const auto words = strutil::Tokenize(line, " \t");
  return !words.empty() && strutil::EqualsNoCase(words[0], "u");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 4096)
    return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  FuzzYfl yfl;
  yfl.GetYflTheory()->push_back({1, "THEORY"});
  std::istringstream in(text);
  std::string line;
  int no = 2;
  while (std::getline(in, line)) {
    if (NamesUserFcn(line))
      return 0;
    yfl.GetYflTheory()->push_back({no++, line});
  }
  yfl.GetYflParamList()->resize(6);
  PYflRunBlock run;
  for (int v : {1, 2, 7, 0, 3})
    run.SetMap(v);
  yfl.GetYflRunList()->push_back(run);

  std::streambuf* err = std::cerr.rdbuf(nullptr);
  {
    PTheory theory(&yfl, 0);
    if (theory.IsValid()) {
      const PDoubleVector par = {0.5, 1.5, 0.2, 3.0, 0.7, 0.1};
      const PDoubleVector fun = {0.3, 2.0, 0.05};
      const double times[] = {-0.5, 0.0, 0.01, 1.0, 7.5, 30.0};
      double values[6];
      theory.Prepare(par, fun);
      theory.FuncBlock(times, 6, values);
      PTheory again(&yfl, 0); // the rewritten block reads back, to the same model
      bool same = again.IsValid();
      if (same)
        again.Prepare(par, fun);
      double point[6], rewritten[6];
      // the largest value met: terms of that size may cancel at any time
      // (near zero too), so the values agree to 1e-10 of it, never finer
      // than 1e-10 absolute; a wrong model differs by far more
      double scale = 1.0;
      for (int k = 0; k < 6; ++k) {
        point[k] = theory.Func(times[k], par, fun);
        rewritten[k] = same ? again.Func(times[k], par, fun) : point[k];
        for (double x : {point[k], values[k]})
          if (std::isfinite(x))
            scale = std::max(scale, std::fabs(x));
      }
      const auto differ = [scale](double a, double b) {
        return !(a == b || (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) <= 1e-10 * scale);
      };
      for (int k = 0; same && k < 6; ++k) {
        if (differ(point[k], values[k]) || differ(point[k], rewritten[k])) {
          std::cerr.rdbuf(err);
          std::cerr << std::setprecision(17) << "per-point " << point[k] << ", block " << values[k] << ", rewritten "
                    << rewritten[k] << " at " << times[k] << "\ninput:\n"
                    << text << std::endl;
          __builtin_trap();
        }
      }
      if (!again.IsValid()) {
        std::cerr.rdbuf(err);
        std::cerr << "rewritten block does not read back:\n";
        for (const auto& l : *yfl.GetYflTheory())
          std::cerr << "[" << l.fLine << "]\n";
        std::cerr << "input:\n" << text << std::endl;
        __builtin_trap();
      }
    }
  }
  std::cerr.rdbuf(err);
  return 0;
}
