// Synthetic runs for the run-model tests: a fit description written by the
// test, raw runs made from known parameters with Poisson noise, handed to
// the data-file handler without any file.
#ifndef RUNMODEL_TEST_UTIL_H
#define RUNMODEL_TEST_UTIL_H

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PRunDataHandler.h"
#include "PYflHandler.h"

namespace rmtest
{

constexpr double kTau = 2.1969811;
constexpr double kPi = 3.14159265358979323846;

// A data-file handler whose runs are handed in by the test.
class TestDataHandler : public PRunDataHandler
{
public:
  void Add(const PRawRunData& run) { fRunDataList.push_back(run); }
};

struct Histo {
  int no;
  double t0; // as stored in the data file
  PDoubleVector counts;
  double t0Estimated = 0.0;
};

inline PRawRunData MakeRun(const std::string& name, double resNs, const std::vector<Histo>& histos,
                           double field = 100.0, double energy = PXELO_UNDEFINED,
                           const std::vector<double>& temps = {10.0})
{
  PRawRunData run;
  run.SetRunName(name);
  run.SetTimeResolution(resNs);
  run.SetField(field);
  run.SetEnergy(energy);
  for (size_t i = 0; i < temps.size(); ++i)
    run.SetTemperature(static_cast<unsigned int>(i), temps[i], 0.1);
  for (const auto& h : histos) {
    PRawRunDataSet set;
    set.SetName("h" + std::to_string(h.no));
    set.SetHistoNo(h.no);
    set.SetTimeZeroBin(h.t0);
    set.SetTimeZeroBinEstimated(h.t0Estimated);
    set.SetData(h.counts);
    run.SetDataSet(set);
  }
  return run;
}

// Theory of the tests: asym exp(-rate t) cos(2 pi freq t + phase).
inline double TF(double t, double asym, double rate, double phaseDeg, double freq)
{
  return asym * std::exp(-rate * t) * std::cos(2.0 * kPi * freq * t + phaseDeg * kPi / 180.0);
}

// Poisson counts of n bins with mean lambda(bin).
inline PDoubleVector Poisson(size_t n, const std::function<double(size_t)>& lambda, unsigned int seed)
{
  std::mt19937 gen(seed);
  PDoubleVector v(n);
  for (size_t i = 0; i < n; ++i) {
    const double l = lambda(i);
    if (l <= 0.0) {
      v[i] = 0.0;
      continue;
    }
    std::poisson_distribution<long> p(l);
    v[i] = static_cast<double>(p(gen));
  }
  return v;
}

// A positron histogram: bkg + n0 exp(-t/tau)(1 + A(t)) per bin after t0.
inline PDoubleVector PositronHisto(size_t n, double t0, double resUs, double n0, double bkg, double asym, double rate,
                                   double phase, double freq, unsigned int seed)
{
  return Poisson(
      n,
      [=](size_t i) {
        const double t = (static_cast<double>(i) - t0) * resUs;
        if (t < 0.0)
          return bkg;
        return bkg + n0 * std::exp(-t / kTau) * (1.0 + TF(t, asym, rate, phase, freq));
      },
      seed);
}

// A fit description written into a file of its own and read.
class YflFile
{
public:
  explicit YflFile(const std::string& text, PStartupOptions* options = nullptr)
  {
    static int counter = 0;
    fPath = testing::TempDir() + "runmodels_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".yfl";
    std::ofstream(fPath) << text;
    fHandler = std::make_unique<PYflHandler>(fPath.c_str(), options);
    fStatus = fHandler->ReadYflFile();
  }
  ~YflFile() { std::filesystem::remove(fPath); }
  PYflHandler* operator->() { return fHandler.get(); }
  PYflHandler* get() { return fHandler.get(); }
  int Status() const { return fStatus; }
  PYflRunBlock& Run(unsigned int i = 0) { return (*fHandler->GetYflRunList())[i]; }

private:
  std::string fPath;
  std::unique_ptr<PYflHandler> fHandler;
  int fStatus = -1;
};

// A run model of RUN block 0 built with its messages captured: standard
// error into err, standard output into out when given.
template <class Model>
std::unique_ptr<Model> BuildModel(YflFile& yfl, PRunDataHandler& dh, EPXeloHandleTag tag, std::string* err,
                                  std::string* out = nullptr, bool theoAsData = false)
{
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  auto run = std::make_unique<Model>(yfl.get(), &dh, 0, tag, theoAsData);
  const std::string o = testing::internal::GetCapturedStdout();
  *err = testing::internal::GetCapturedStderr();
  if (out)
    *out = o;
  return run;
}

// Independent packing: sums of p bins over [start, end), the last group
// dropped for p > 1 (and for views, always).
inline PDoubleVector RefPack(const PDoubleVector& d, int start, int end, int p, bool dropLast)
{
  PDoubleVector out;
  const int n = end - start;
  const int groups = p == 1 && !dropLast ? n : (n - 1) / p;
  for (int g = 0; g < groups; ++g) {
    double s = 0.0;
    for (int k = 0; k < p; ++k)
      s += d[static_cast<size_t>(start + g * p + k)];
    out.push_back(s);
  }
  return out;
}

// Relative comparison for sums of many terms.
inline void ExpectRel(double a, double b, double rel = 1e-12)
{
  EXPECT_NEAR(a, b, rel * std::max(1.0, std::fabs(b))) << "a=" << a << " b=" << b;
}

} // namespace rmtest

#endif
