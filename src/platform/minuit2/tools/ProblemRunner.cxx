/*
 * Runs fit problems described as JSON. MakeObjective turns the problem's family, its arguments and
 * any data files into a function to minimise, which CountingFcn wraps so that calls can be
 * counted. RunProblem then takes the commands in order, and each one fills a record in the result.
 * The commands share one ProblemRun: minimisers replace its current state and, when the result is
 * valid, its stored minimum, which MINOS and contours need, so a minimiser has to succeed before
 * they can work. Failures travel back as false or a null pointer with text in err.
 */
#include "ProblemRunner.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

#include "Minuit2/FunctionMinimum.h"
#include "Minuit2/MnContours.h"
#include "Minuit2/MnHesse.h"
#include "Minuit2/MnMachinePrecision.h"
#include "Minuit2/MnMigrad.h"
#include "Minuit2/MnMinimize.h"
#include "Minuit2/MnMinos.h"
#include "Minuit2/MnScan.h"
#include "Minuit2/MnSimplex.h"
#include "Minuit2/MnUserParameterState.h"

namespace mn2tools
{

using namespace mjson; // Value and its lookups

namespace
{

// Used as tau by the mu_single and mu_global models when the problem has no parameter named "tau";
// it must be in the time unit of the histograms.
const double kTauMu = 2.1969811;
const double kTwoPi = 2. * M_PI;
// Factor from degrees to radians: the phi parameters are given in degrees, while std::cos wants
// radians.
const double kDeg = M_PI / 180.;

// Joins a relative path to the base directory: base "runs" and path "d/h.txt" give "runs/d/h.txt".
// An absolute path, an empty path or an empty base leaves the path as it was.
std::string Resolve(const std::string& base, const std::string& path)
{
  if (path.empty() || path[0] == '/' || base.empty())
    return path;
  return base + "/" + path;
}

// Blank lines are kept, so element k - 1 is line k of the file; MakeNist relies on this for its
// line ranges. An empty file gives an empty list and no error, so callers have to look at err, not
// at the size, to detect a failed open. On success err is left untouched.
std::vector<std::string> ReadLines(const std::string& path, std::string& err)
{
  std::vector<std::string> lines;
  std::ifstream in(path);
  if (!in) {
    err = "cannot open " + path;
    return lines;
  }
  std::string l;
  while (std::getline(in, l)) {
    // Drops the carriage return that getline leaves at the end of lines in files with CRLF
    // endings.
    if (!l.empty() && l.back() == '\r')
      l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

std::vector<std::string> Words(const std::string& s)
{
  std::istringstream is(s);
  std::vector<std::string> w;
  std::string t;
  while (is >> t)
    w.push_back(t);
  return w;
}

// Accepts a word only if strtod consumes all of it: "1e3" gives 1000, while "12abc" and an empty
// string return false. Because v is written even on failure, use it only after a true result.
bool ToDouble(const std::string& s, double& v)
{
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return end != s.c_str() && *end == '\0';
}

// Histogram: '# key value' header, then one count per line.
bool ReadHistogram(const std::string& path, std::vector<double>& t, std::vector<double>& n, std::string& err)
{
  // ReadLines does not clear err, so a text left there by an earlier failure would count as a
  // failure here. Callers pass err empty.
  const std::vector<std::string> lines = ReadLines(path, err);
  if (!err.empty())
    return false;
  std::map<std::string, std::string> meta;
  for (const std::string& l : lines) {
    const std::vector<std::string> w = Words(l);
    if (w.empty())
      continue;
    if (w[0][0] == '#') {
      // Splitting after the '#' makes "#dt 0.5" and "# dt 0.5" equal. Header lines with fewer than
      // two words are ignored, and a key given twice keeps its last value.
      std::vector<std::string> parts = Words(l.substr(l.find('#') + 1));
      if (parts.size() >= 2)
        meta[parts[0]] = parts[1];
      continue;
    }
    double v;
    // Only the first word of a line is the count; further words on it are ignored.
    if (!ToDouble(w[0], v)) {
      err = path + ": bad count '" + w[0] + "'";
      return false;
    }
    n.push_back(v);
  }
  double dt, t0;
  // Both keys are required, since the bin times are not stored in the file but computed from them.
  if (!meta.count("dt") || !meta.count("t_first") || !ToDouble(meta["dt"], dt) || !ToDouble(meta["t_first"], t0)) {
    err = path + ": dt or t_first missing";
    return false;
  }
  t.resize(n.size());
  // Each time is computed from the index instead of by adding dt repeatedly, so rounding errors do
  // not build up. With t_first 0.1 and dt 0.2, bin 3 is at 0.7.
  for (size_t i = 0; i < n.size(); ++i)
    t[i] = t0 + dt * static_cast<double>(i);
  return true;
}

// Pairwise summation in numpy's order (blocks of 128, eight accumulators),
// so that sums agree with the oracle's objective to the last bit; the
// models below keep the oracle's order of operations for the same reason.
double PairwiseSum(const double* a, size_t n)
{
  // Short inputs are added from left to right; an empty one gives 0, and the pointer is then never
  // read.
  if (n < 8) {
    double res = 0.;
    for (size_t i = 0; i < n; ++i)
      res += a[i];
    return res;
  }
  if (n <= 128) {
    double r[8];
    for (int k = 0; k < 8; ++k)
      r[k] = a[k];
    size_t i = 8;
    // Whole groups of eight go to the accumulators and the rest is added one by one afterwards.
    // For n = 20 the loop stops at 16, and elements 16 to 19 are added to the combined sum.
    for (; i < n - (n % 8); i += 8)
      for (int k = 0; k < 8; ++k)
        r[k] += a[i + k];
    double res = ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
    for (; i < n; ++i)
      res += a[i];
    return res;
  }
  // The split point is rounded down to a multiple of eight. For n = 300, half is 150 and becomes
  // 144, leaving 156 for the second call; both are above 128 and split again, into 72 + 72 and 72
  // + 84. Another split point would change the rounding of the sum.
  size_t n2 = n / 2;
  n2 -= n2 % 8;
  return PairwiseSum(a, n2) + PairwiseSum(a + n2, n - n2);
}

// Sum of squared differences over the variance, with the count itself as variance. The predictions
// in th are overwritten by the terms to avoid a second buffer, so the caller must refill th before
// every call. A count of 4 with prediction 6 adds (-2)^2 / 4 = 1.
double Chi2(const std::vector<double>& n, std::vector<double>& th)
{
  for (size_t i = 0; i < n.size(); ++i) {
    // An empty bin gets variance 1, which avoids a division by zero: count 0 with prediction 0.5
    // adds 0.25.
    const double var = n[i] > 0. ? n[i] : 1.;
    const double d = n[i] - th[i];
    th[i] = d * d / var;
  }
  return PairwiseSum(th.data(), th.size());
}

// Poisson likelihood ratio, 2 * sum(th - n + n * ln(n / th)). The linear and the logarithmic terms
// are collected and summed separately, and only then added, which fixes the rounding order. For n
// = 4 and th = 2 the terms are -2 and 4 * ln 2 = 2.773, giving about 1.545. Unlike Chi2, this
// leaves th unchanged.
double Mlh(const std::vector<double>& n, std::vector<double>& th)
{
  std::vector<double> a, b;
  a.reserve(n.size());
  b.reserve(n.size());
  for (size_t i = 0; i < n.size(); ++i) {
    // Written as a negated comparison so that a NaN prediction is skipped along with zero and
    // negative ones; none of them reaches the logarithm.
    if (!(th[i] > 0.))
      continue;
    a.push_back(th[i] - n[i]);
    // For an empty bin n * ln(n / th) tends to 0, but computing it would give 0 * -inf = NaN, so
    // only the linear term stays.
    if (n[i] > 1e-9)
      b.push_back(n[i] * std::log(n[i] / th[i]));
  }
  double s = PairwiseSum(a.data(), a.size());
  s += PairwiseSum(b.data(), b.size());
  return 2. * s;
}

// Adapts a callable to the FCNBase interface, so that each problem family can be written as a
// lambda. Up is the rise of the function that defines one error, taken from the problem's
// errordef.
class LambdaFcn : public mn2::FCNBase
{
public:
  LambdaFcn(std::function<double(const std::vector<double>&)> f, double up) : fF(std::move(f)), fUp(up) {}
  double operator()(const std::vector<double>& x) const override { return fF(x); }
  double Up() const override { return fUp; }

private:
  std::function<double(const std::vector<double>&)> fF;
  double fUp;
};

// The print level of the minimiser's messages: MN2_PRINT_LEVEL, else 0.
mn2::MnPrintSettings PrintSettingsFromEnvironment()
{
  mn2::MnPrintSettings print;
  if (const char* level = std::getenv("MN2_PRINT_LEVEL"))
    print.level = std::atoi(level);
  return print;
}

// Counts the calls made by the minimiser; its messages follow
// MN2_PRINT_LEVEL.
class CountingFcn : public mn2::FCNBase
{
public:
  // Keeps a reference only, so the wrapped objective must outlive this object.
  explicit CountingFcn(const mn2::FCNBase& f) : fF(f) {}
  double operator()(const std::vector<double>& x) const override
  {
    // The count is mutable because operator() is const in FCNBase. Commands take differences of
    // N() to find out how many calls they made.
    ++fN;
    const double f = fF(x);
    if (fTrace) {
      // Seventeen significant digits are enough to recover each double exactly, so traces of two
      // runs can be compared bit for bit.
      for (double v : x)
        std::fprintf(stderr, "%.17g ", v);
      std::fprintf(stderr, "-> %.17g\n", f);
    }
    return f;
  }
  double Up() const override { return fF.Up(); }
  mn2::MnPrintSettings PrintSettings() const override { return fPrint; }
  unsigned long long N() const { return fN; }

private:
  const mn2::FCNBase& fF;
  mutable unsigned long long fN = 0;
  // The environment is read once, at construction, so changing the variable during a run has no
  // effect on this object.
  const bool fTrace = std::getenv("MN2_DRIVER_TRACE") != nullptr;
  const mn2::MnPrintSettings fPrint = PrintSettingsFromEnvironment();
};

// Returns the first match, or -1 when the name is absent. The caller decides whether that is an
// error, as in need(), or a choice of default, as for "tau".
int IndexOf(const std::vector<std::string>& names, const std::string& n)
{
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == n)
      return static_cast<int>(i);
  return -1;
}

using Model = std::function<double(const std::vector<double>& b, double x1, double x2)>;

// Model formulas by data set name, built on the first call and shared afterwards. The vector b
// follows the order of the parameter lines in the data file, not the order of the problem;
// MakeNist does the reordering. Of these models only Nelson uses the second predictor x2.
const std::map<std::string, Model>& NistModels()
{
  static const std::map<std::string, Model> m = [] {
    std::map<std::string, Model> r;
    auto expRise = [](const std::vector<double>& b, double x, double) { return b[0] * (1. - std::exp(-b[1] * x)); };
    auto chwirut = [](const std::vector<double>& b, double x, double) {
      return std::exp(-b[0] * x) / (b[1] + b[2] * x);
    };
    auto lanczos = [](const std::vector<double>& b, double x, double) {
      return b[0] * std::exp(-b[1] * x) + b[2] * std::exp(-b[3] * x) + b[4] * std::exp(-b[5] * x);
    };
    auto gauss = [](const std::vector<double>& b, double x, double) {
      return b[0] * std::exp(-b[1] * x) + b[2] * std::exp(-((x - b[3]) * (x - b[3])) / std::pow(b[4], 2.)) +
             b[5] * std::exp(-((x - b[6]) * (x - b[6])) / std::pow(b[7], 2.));
    };
    auto cubic = [](const std::vector<double>& b, double x, double) {
      const double x3 = std::pow(x, 3.); // as numpy's x**3
      return (b[0] + b[1] * x + b[2] * (x * x) + b[3] * x3) / (1. + b[4] * x + b[5] * (x * x) + b[6] * x3);
    };
    r["Misra1a"] = expRise;
    r["BoxBOD"] = expRise;
    r["Chwirut1"] = chwirut;
    r["Chwirut2"] = chwirut;
    r["Lanczos1"] = lanczos;
    r["Lanczos2"] = lanczos;
    r["Lanczos3"] = lanczos;
    r["Gauss1"] = gauss;
    r["Gauss2"] = gauss;
    r["Gauss3"] = gauss;
    r["Hahn1"] = cubic;
    r["Thurber"] = cubic;
    r["DanWood"] = [](const std::vector<double>& b, double x, double) { return b[0] * std::pow(x, b[1]); };
    r["Misra1b"] = [](const std::vector<double>& b, double x, double) {
      return b[0] * (1. - std::pow(1. + b[1] * x / 2., -2.));
    };
    r["Kirby2"] = [](const std::vector<double>& b, double x, double) {
      return (b[0] + b[1] * x + b[2] * (x * x)) / (1. + b[3] * x + b[4] * (x * x));
    };
    r["Nelson"] = [](const std::vector<double>& b, double x1, double x2) {
      return b[0] - b[1] * x1 * std::exp(-b[2] * x2);
    };
    r["MGH17"] = [](const std::vector<double>& b, double x, double) {
      return b[0] + b[1] * std::exp(-x * b[3]) + b[2] * std::exp(-x * b[4]);
    };
    r["Misra1c"] = [](const std::vector<double>& b, double x, double) {
      return b[0] * (1. - std::pow(1. + 2. * b[1] * x, -0.5));
    };
    r["Misra1d"] = [](const std::vector<double>& b, double x, double) {
      return b[0] * b[1] * x * std::pow(1. + b[1] * x, -1.);
    };
    r["Roszman1"] = [](const std::vector<double>& b, double x, double) {
      return b[0] - b[1] * x - std::atan(b[2] / (x - b[3])) / M_PI;
    };
    // One fixed period of 12 and two fitted periods, b[3] and b[6]. Each period precedes its own
    // cosine and sine amplitudes in b, which is why the indices do not run in step with the terms.
    r["ENSO"] = [](const std::vector<double>& b, double x, double) {
      return b[0] + b[1] * std::cos(kTwoPi * x / 12.) + b[2] * std::sin(kTwoPi * x / 12.) +
             b[4] * std::cos(kTwoPi * x / b[3]) + b[5] * std::sin(kTwoPi * x / b[3]) +
             b[7] * std::cos(kTwoPi * x / b[6]) + b[8] * std::sin(kTwoPi * x / b[6]);
    };
    r["MGH09"] = [](const std::vector<double>& b, double x, double) {
      return b[0] * (x * x + x * b[1]) / (x * x + x * b[2] + b[3]);
    };
    r["Rat42"] = [](const std::vector<double>& b, double x, double) { return b[0] / (1. + std::exp(b[1] - b[2] * x)); };
    r["MGH10"] = [](const std::vector<double>& b, double x, double) { return b[0] * std::exp(b[1] / (x + b[2])); };
    r["Eckerle4"] = [](const std::vector<double>& b, double x, double) {
      const double z = (x - b[2]) / b[1];
      return (b[0] / b[1]) * std::exp(-0.5 * (z * z));
    };
    r["Rat43"] = [](const std::vector<double>& b, double x, double) {
      return b[0] / std::pow(1. + std::exp(b[1] - b[2] * x), 1. / b[3]);
    };
    r["Bennett5"] = [](const std::vector<double>& b, double x, double) {
      return b[0] * std::pow(b[1] + x, -1. / b[2]);
    };
    return r;
  }();
  return m;
}

// "(lines A to B)" after a label in the header.
bool LineRange(const std::vector<std::string>& head, const std::string& label, int& lo, int& hi)
{
  for (const std::string& l : head) {
    size_t p = l.find(label);
    if (p == std::string::npos)
      continue;
    size_t q = l.find("(lines", p);
    if (q == std::string::npos)
      continue;
    if (std::sscanf(l.c_str() + q, "(lines %d to %d)", &lo, &hi) == 2)
      return true;
  }
  return false;
}

// Builds a sum of squared residuals from a NIST data file. The header names the data set, which
// selects the model, and gives the line ranges of the parameters and the data. Starting values in
// the file are not used; the parameter lines only supply the names and their order.
std::unique_ptr<mn2::FCNBase> MakeNist(const Value& args, const std::vector<std::string>& names, double up,
                                       const std::string& base, std::string& err)
{
  const std::string path = Resolve(base, Str(Get(args, "data")));
  const std::vector<std::string> lines = ReadLines(path, err);
  if (!err.empty())
    return nullptr;
  const std::vector<std::string> head(lines.begin(), lines.begin() + std::min<size_t>(60, lines.size()));
  std::string dataset;
  for (const std::string& l : head) {
    size_t p = l.find("Dataset Name:");
    // 13 is the length of "Dataset Name:", so the name is the first word after the label.
    if (p != std::string::npos) {
      std::vector<std::string> w = Words(l.substr(p + 13));
      if (!w.empty())
        dataset = w[0];
      break;
    }
  }
  int slo, shi, dlo, dhi;
  // The space in "Data " matters: without it the label would also match "Dataset Name:". Line
  // numbers in the header start at 1, hence the lower bound of 1 and the k - 1 in the loops below.
  if (!LineRange(head, "Starting Values", slo, shi) || !LineRange(head, "Data ", dlo, dhi) || dhi > int(lines.size()) ||
      dlo < 1) {
    err = path + ": line ranges not found";
    return nullptr;
  }
  auto it = NistModels().find(dataset);
  if (it == NistModels().end()) {
    err = path + ": unknown data set " + dataset;
    return nullptr;
  }
  std::vector<int> ib;
  for (int k = slo; k <= shi; ++k) {
    const std::vector<std::string> w = Words(lines[k - 1]);
    if (w.size() < 6 || w[1] != "=") {
      err = path + ": bad parameter line";
      return nullptr;
    }
    // ib[k] is the position in the problem of the file's k-th parameter. If the file lists b1, b2
    // and the problem b2, b1, ib is {1, 0} and the model still gets its values in file order.
    const int i = IndexOf(names, w[0]);
    if (i < 0) {
      err = "parameter " + w[0] + " missing";
      return nullptr;
    }
    ib.push_back(i);
  }
  std::vector<double> y, x1, x2;
  for (int k = dlo; k <= dhi; ++k) {
    const std::vector<std::string> w = Words(lines[k - 1]);
    if (w.empty())
      continue;
    // The columns are the response and up to two predictors. A missing predictor stays 0, and
    // columns after the third are ignored.
    double v[3] = {0., 0., 0.};
    for (size_t j = 0; j < w.size() && j < 3; ++j)
      if (!ToDouble(w[j], v[j])) {
        err = path + ": bad data line";
        return nullptr;
      }
    // The Nelson model predicts the logarithm of the response, so the data are transformed once
    // here instead of at each call.
    y.push_back(dataset == "Nelson" ? std::log(v[0]) : v[0]);
    x1.push_back(v[1]);
    x2.push_back(v[2]);
  }
  const Model model = it->second;
  // The lambda captures copies of the data, the index map and the model, so it does not depend on
  // the locals of this function.
  return std::make_unique<LambdaFcn>(
      [=](const std::vector<double>& x) {
        std::vector<double> b(ib.size()), r2(y.size());
        for (size_t k = 0; k < ib.size(); ++k)
          b[k] = x[ib[k]];
        for (size_t i = 0; i < y.size(); ++i) {
          const double r = y[i] - model(b, x1[i], x2[i]);
          r2[i] = r * r;
        }
        return PairwiseSum(r2.data(), r2.size());
      },
      up);
}

} // namespace

// Builds the objective for the problem's family, or returns null with the reason in err. Pass err
// empty: several branches take any text in it as a failure. Parameters are looked up by name once,
// here, and the lambdas then use plain indices, so the vectors passed to the objective must keep
// the order of the problem's "parameters" list.
std::unique_ptr<mn2::FCNBase> MakeObjective(const Value& problem, const std::string& base, std::string& err)
{
  std::vector<std::string> names;
  for (const Value& p : Items(Get(problem, "parameters")))
    names.push_back(Str(Get(p, "name")));
  const double up = Has(problem, "errordef") ? Num(Get(problem, "errordef"), 1.) : 1.;
  const std::string family = Str(Get(problem, "family"));
  const Value& args = Get(problem, "family_args");
  // Records only the first missing name and carries on, so a branch can look up all its parameters
  // and test err once. The -1 must not be used as an index before that test.
  auto need = [&](const char* n) {
    const int i = IndexOf(names, n);
    if (i < 0 && err.empty())
      err = std::string("parameter ") + n + " missing";
    return i;
  };
  if (family == "rosenbrock") {
    const double a = Has(args, "a") ? Num(Get(args, "a")) : 1., b = Has(args, "b") ? Num(Get(args, "b")) : 100.;
    const double sx = Has(args, "scale_x") ? Num(Get(args, "scale_x")) : 1.;
    const double sy = Has(args, "scale_y") ? Num(Get(args, "scale_y")) : 1.;
    // This family takes its parameters by position, x first and y second, whatever their names
    // are.
    if (names.size() < 2) {
      err = "rosenbrock needs two parameters";
      return nullptr;
    }
    return std::make_unique<LambdaFcn>(
        [=](const std::vector<double>& x) {
          // The scales stretch the coordinates without changing the minimum value of 0, which lies
          // at u = a, v = a * a. With a = 1 and scale_x = 10, it is found at x[0] = 0.1.
          const double u = x[0] * sx, v = x[1] * sy;
          return (a - u) * (a - u) + b * (v - u * u) * (v - u * u);
        },
        up);
  }
  if (family == "mu_single") {
    std::vector<double> t, n;
    if (!ReadHistogram(Resolve(base, Str(Get(args, "data"))), t, n, err))
      return nullptr;
    // Chi-square is the default; a statistic other than "chi2" selects the likelihood.
    const bool chi2 = !Has(args, "statistic") || Str(Get(args, "statistic")) == "chi2";
    const int iN = need("N0"), iA = need("A"), iL = need("lambda"), iF = need("f"), iP = need("phi"), iB = need("B");
    const int iT = IndexOf(names, "tau");
    if (!err.empty())
      return nullptr;
    // Scratch space for the predictions, allocated once and reused at each call. A shared pointer
    // lets the const lambda write to it, but copies of the lambda then share the same buffer, so
    // calls of one objective must not overlap.
    auto th = std::make_shared<std::vector<double>>(n.size());
    return std::make_unique<LambdaFcn>(
        [=](const std::vector<double>& x) {
          const double tau = iT >= 0 ? x[iT] : kTauMu;
          std::vector<double>& theta = *th;
          for (size_t i = 0; i < t.size(); ++i) {
            // The oscillation is a damped cosine that modulates the decay; the background B is
            // outside both and stays constant in time.
            const double osc = x[iA] * std::exp(-x[iL] * t[i]) * std::cos(kTwoPi * x[iF] * t[i] + x[iP] * kDeg);
            theta[i] = x[iB] + x[iN] * std::exp(-t[i] / tau) * (1. + osc);
          }
          return chi2 ? Chi2(n, theta) : Mlh(n, theta);
        },
        up);
  }
  if (family == "mu_global") {
    std::vector<std::vector<double>> ts, ns;
    for (const Value& d : Items(Get(args, "data"))) {
      std::vector<double> t, n;
      if (!ReadHistogram(Resolve(base, Str(d)), t, n, err))
        return nullptr;
      ts.push_back(t);
      ns.push_back(n);
    }
    const bool chi2 = !Has(args, "statistic") || Str(Get(args, "statistic")) == "chi2";
    const int iF = need("f"), iL = need("lambda"), iS = need("sigma");
    const int iT = IndexOf(names, "tau");
    // For each histogram, the indices of N0, B, A and phi in that order; the lambda reads them as
    // q[0] to q[3]. Histogram 0 uses "N0_0", "B_0", "A_0" and "phi_0", while f, lambda, sigma and
    // tau are shared by all histograms.
    std::vector<std::array<int, 4>> per;
    for (size_t k = 0; k < ts.size(); ++k) {
      const std::string s = std::to_string(k);
      per.push_back(
          {need(("N0_" + s).c_str()), need(("B_" + s).c_str()), need(("A_" + s).c_str()), need(("phi_" + s).c_str())});
    }
    if (!err.empty())
      return nullptr;
    auto th = std::make_shared<std::vector<double>>();
    return std::make_unique<LambdaFcn>(
        [=](const std::vector<double>& x) {
          const double tau = iT >= 0 ? x[iT] : kTauMu;
          double total = 0.;
          std::vector<double>& theta = *th;
          for (size_t k = 0; k < ts.size(); ++k) {
            const std::vector<double>& t = ts[k];
            // Histograms may differ in length, and Chi2 and Mlh sum over all of theta, so it has
            // to match the current one.
            theta.resize(t.size());
            const auto& q = per[k];
            for (size_t i = 0; i < t.size(); ++i) {
              const double st = x[iS] * t[i];
              // Product of an exponential and a Gaussian damping, exp(-lambda * t) * exp(-(sigma *
              // t)^2 / 2), computed with a single exp.
              const double relax = std::exp(-x[iL] * t[i] - 0.5 * st * st);
              theta[i] = x[q[1]] + x[q[0]] * std::exp(-t[i] / tau) *
                                       (1. + x[q[2]] * relax * std::cos(kTwoPi * x[iF] * t[i] + x[q[3]] * kDeg));
            }
            total += chi2 ? Chi2(ns[k], theta) : Mlh(ns[k], theta);
          }
          return total;
        },
        up);
  }
  if (family == "expdecay") {
    const std::string path = Resolve(base, Str(Get(args, "data")));
    const std::vector<std::string> lines = ReadLines(path, err);
    if (!err.empty())
      return nullptr;
    std::vector<double> xs, ys, w;
    for (const std::string& l : lines) {
      const std::vector<std::string> v = Words(l);
      if (v.empty() || v[0][0] == '#')
        continue;
      double a, b, c;
      if (v.size() < 3 || !ToDouble(v[0], a) || !ToDouble(v[1], b) || !ToDouble(v[2], c)) {
        err = path + ": bad line";
        return nullptr;
      }
      xs.push_back(a);
      ys.push_back(b);
      // The third column is the error of y, turned into a weight once here: an error of 0.5 gives
      // a weight of 4.
      w.push_back(1. / (c * c));
    }
    const int iN = need("N"), iT = need("tau"), iC = need("C");
    if (!err.empty())
      return nullptr;
    auto buf = std::make_shared<std::vector<double>>(xs.size());
    return std::make_unique<LambdaFcn>(
        [=](const std::vector<double>& x) {
          std::vector<double>& r = *buf;
          for (size_t i = 0; i < xs.size(); ++i) {
            const double m = x[iN] * std::exp(-xs[i] / x[iT]) + x[iC];
            r[i] = (ys[i] - m) * (ys[i] - m) * w[i];
          }
          return PairwiseSum(r.data(), r.size());
        },
        up);
  }
  if (family == "nist")
    return MakeNist(args, names, up, base, err);
  err = "unknown family '" + family + "'";
  return nullptr;
}

namespace
{

// Parameters of a state and, when it has one, its covariance. The matrix covers the free
// parameters only, so "covariance_parameters" lists their names in row order: with the second of
// three parameters fixed, it is 2 by 2 and belongs to the first and the third.
Value StateDict(const mn2::MnUserParameterState& st)
{
  Value out = Value::object();
  Value pars = Value::array();
  for (const mn2::MinuitParameter& p : st.MinuitParameters()) {
    Value d = Value::object();
    d["name"] = p.GetName();
    d["value"] = p.Value();
    d["error"] = p.Error();
    d["fixed"] = p.IsFixed();
    d["const"] = p.IsConst();
    if (p.HasLowerLimit())
      d["lower"] = p.LowerLimit();
    if (p.HasUpperLimit())
      d["upper"] = p.UpperLimit();
    pars.push_back(d);
  }
  out["parameters"] = pars;
  if (st.HasCovariance()) {
    const mn2::MnUserCovariance& cov = st.Covariance();
    Value c = Value::array();
    for (unsigned int i = 0; i < cov.Nrow(); ++i) {
      Value row = Value::array();
      for (unsigned int j = 0; j < cov.Nrow(); ++j)
        row.push_back(cov(i, j));
      c.push_back(row);
    }
    out["covariance"] = c;
    Value names = Value::array();
    for (const mn2::MinuitParameter& p : st.MinuitParameters())
      if (!p.IsFixed() && !p.IsConst())
        names.push_back(p.GetName());
    out["covariance_parameters"] = names;
    if (st.HasGlobalCC()) {
      Value g = Value::array();
      for (double v : st.GlobalCC().GlobalCC())
        g.push_back(v);
      out["global_cc"] = g;
    }
  }
  return out;
}

// A key that is already present in the target takes the value of the source.
void Merge(Value& into, const Value& from)
{
  for (const auto& m : from.items())
    into[m.key()] = m.value();
}

Value MinimumDict(const mn2::FunctionMinimum& fm)
{
  Value d = Value::object();
  d["is_valid"] = fm.IsValid();
  d["state_is_valid"] = fm.UserState().IsValid();
  d["fval"] = fm.Fval();
  d["edm"] = fm.Edm();
  d["up"] = fm.Up();
  d["has_valid_parameters"] = fm.HasValidParameters();
  d["has_covariance"] = fm.HasCovariance();
  d["has_accurate_covar"] = fm.HasAccurateCovar();
  d["has_posdef_covar"] = fm.HasPosDefCovar();
  d["has_made_posdef_covar"] = fm.HasMadePosDefCovar();
  d["hesse_failed"] = fm.HesseFailed();
  d["is_above_max_edm"] = fm.IsAboveMaxEdm();
  d["has_reached_call_limit"] = fm.HasReachedCallLimit();
  d["covariance_status"] = fm.UserState().CovarianceStatus();
  if (!fm.Message().empty())
    d["message"] = fm.Message();
  Merge(d, StateDict(fm.UserState()));
  return d;
}

// The parameters of a state without its covariance (what MnUserParameters keeps).
mn2::MnUserParameterState ParamsOnly(const mn2::MnUserParameterState& st)
{
  // Parameters are added in their old order, so each index i means the same parameter in both
  // states.
  mn2::MnUserParameterState out;
  const std::vector<mn2::MinuitParameter>& ps = st.MinuitParameters();
  for (unsigned int i = 0; i < ps.size(); ++i) {
    const mn2::MinuitParameter& p = ps[i];
    if (p.IsConst()) {
      // Adding a name and value without an error makes the parameter constant. It has no limits or
      // fixed flag to carry over.
      out.Add(p.GetName(), p.Value());
      continue;
    }
    if (p.HasLowerLimit() && p.HasUpperLimit()) {
      out.Add(p.GetName(), p.Value(), p.Error(), p.LowerLimit(), p.UpperLimit());
    } else {
      out.Add(p.GetName(), p.Value(), p.Error());
      if (p.HasUpperLimit()) {
        out.SetUpperLimit(i, p.UpperLimit());
        // A limit changes the mapping between external and internal values, so the value is set
        // again once the limit is in place.
        out.SetValue(i, p.Value());
      } else if (p.HasLowerLimit()) {
        out.SetLowerLimit(i, p.LowerLimit());
        out.SetValue(i, p.Value());
      }
    }
    if (p.IsFixed())
      out.Fix(i);
  }
  return out;
}

// Builds the start state from the problem. A missing or zero step makes a parameter constant, and
// its limits and "fixed" flag are then ignored. Limits may be given on both sides, one side or
// neither.
mn2::MnUserParameterState BuildState(const Value& problem)
{
  mn2::MnUserParameterState st;
  for (const Value& p : Items(Get(problem, "parameters"))) {
    const std::string name = Str(Get(p, "name"));
    const double val = Num(Get(p, "value"));
    const double step = Has(p, "step") ? Num(Get(p, "step")) : 0.;
    if (step == 0.) {
      st.Add(name, val);
      continue;
    }
    // The count before Add is the index that the new parameter will get.
    const unsigned int i = st.NParameters();
    if (Has(p, "lower") && Has(p, "upper")) {
      st.Add(name, val, step, Num(Get(p, "lower")), Num(Get(p, "upper")));
    } else {
      st.Add(name, val, step);
      if (Has(p, "upper")) {
        st.SetUpperLimit(i, Num(Get(p, "upper")));
        st.SetValue(i, val);
      } else if (Has(p, "lower")) {
        st.SetLowerLimit(i, Num(Get(p, "lower")));
        st.SetValue(i, val);
      }
    }
    if (Bool(Get(p, "fixed")))
      st.Fix(i);
  }
  return st;
}

// Reads a count, using def when the value is not a number or is negative. It also serves for the
// strategies and the numbers of points.
unsigned int ToCalls(const Value& v, unsigned int def)
{
  if (!v.is_number())
    return def;
  const double d = Num(v);
  // The negated test also sends NaN to the default.
  if (!(d >= 0.))
    return def;
  // Converting a double beyond the range of unsigned int is undefined, so large values are capped
  // at 4294967295 first.
  return d >= 4294967295. ? 4294967295u : static_cast<unsigned int>(d);
}

// What the commands of a problem share: the counted objective, the state
// they change, the last valid minimum and the problem's settings.
struct ProblemRun {
  CountingFcn& fcn;
  mn2::MnUserParameterState state;
  std::unique_ptr<mn2::FunctionMinimum> stored;
  double up;
  unsigned int strategy;
  unsigned int aux;
  double tol;
  unsigned int ncall;
  unsigned int minosNcall;
};

// The result's first members, with F at the start values.
Value ResultHeader(const Value& problem, const ProblemRun& run)
{
  Value result = Value::object();
  result["problem"] = Get(problem, "name");
  result["description"] = Has(problem, "description") ? Get(problem, "description") : Value("");
  result["minimiser"] = "xelo_minuit2";
  result["errordef"] = run.up;
  result["strategy"] = run.strategy;
  result["aux_strategy"] = run.aux;
  result["tolerance"] = run.tol;
  result["ncall"] = run.ncall;
  // This evaluation goes through the counter before any command runs. It is therefore part of
  // "nfcn_total" but of no step: steps with 40 and 60 calls give a total of 101. The state must
  // already hold the start values.
  result["fcn_at_start"] = run.fcn(run.state.Params());
  if (Has(problem, "certified"))
    result["certified"] = Get(problem, "certified");
  return result;
}

// The index of a parameter named by a command; false (and err) when there
// is none.
bool ParameterIndex(const mn2::MnUserParameterState& st, const Value& name, int& i, std::string& err)
{
  i = st.Index(Str(name));
  if (i < 0)
    err = "unknown parameter " + Str(name);
  return i >= 0;
}

Value PointList(const std::vector<std::pair<double, double>>& points)
{
  Value v = Value::array();
  for (const auto& p : points) {
    Value xy = Value::array();
    xy.push_back(p.first);
    xy.push_back(p.second);
    v.push_back(xy);
  }
  return v;
}

// "migrad", "simplex" or "minimize".
void Minimise(ProblemRun& run, const std::string& name, unsigned int ncall, double tol, Value& rec)
{
  mn2::FunctionMinimum fm;
  if (name == "migrad")
    fm = mn2::MnMigrad(run.fcn, run.state, mn2::MnStrategy(run.strategy))(ncall, tol);
  else if (name == "simplex")
    fm = mn2::MnSimplex(run.fcn, run.state, mn2::MnStrategy(run.strategy))(ncall, tol);
  else
    fm = mn2::MnMinimize(run.fcn, run.state, mn2::MnStrategy(run.strategy))(ncall, tol);
  Merge(rec, MinimumDict(fm));
  if (fm.IsValid()) {
    // The next command starts from the fitted values without their covariance. The full minimum is
    // kept separately for MINOS and contours.
    run.state = ParamsOnly(fm.UserState());
    run.stored = std::make_unique<mn2::FunctionMinimum>(fm);
    rec["applied"] = true;
  } else {
    // The oracle's binding hands its state to the minimiser by reference, so
    // an invalid result still replaces it (with its covariance).
    run.state = fm.UserState();
    rec["applied"] = false;
  }
}

// Runs MnHesse from the current parameters and only reports: neither the state nor the stored
// minimum changes. MnHesse returns a state, not a FunctionMinimum, so the flags that MinimumDict
// reads directly are derived here from the covariance status and the EDM.
void Hesse(ProblemRun& run, unsigned int ncall, Value& rec)
{
  const double up = run.up;
  const mn2::MnUserParameterState hs = mn2::MnHesse(run.aux)(run.fcn, ParamsOnly(run.state), ncall);
  // The goal uses the problem's tolerance, not one given with the command. With tolerance 0.1 and
  // up 1 it is 0.0002, so an EDM above 0.002 makes the result invalid. Eps2 keeps the goal above
  // zero for a very small tolerance.
  const double edmGoal = std::max(run.tol * up, mn2::MnMachinePrecision().Eps2()) * 0.002;
  const int cs = hs.CovarianceStatus();
  rec["is_valid"] = hs.IsValid() && !(hs.Edm() > 10. * edmGoal);
  rec["state_is_valid"] = hs.IsValid();
  rec["fval"] = hs.Fval();
  rec["edm"] = hs.Edm();
  rec["up"] = up;
  rec["has_valid_parameters"] = hs.IsValid() || cs >= 0;
  rec["has_covariance"] = hs.HasCovariance();
  rec["has_accurate_covar"] = cs == 3;
  rec["has_posdef_covar"] = cs == 3 || cs == 1;
  rec["has_made_posdef_covar"] = cs == 2;
  rec["hesse_failed"] = cs == 0;
  rec["is_above_max_edm"] = hs.Edm() > 10. * edmGoal;
  rec["has_reached_call_limit"] = false;
  rec["covariance_status"] = cs;
  Merge(rec, StateDict(hs));
}

Value MinosEntry(const mn2::MinosError& me, const mn2::MinuitParameter& p, unsigned int i, unsigned long long calls)
{
  Value e = Value::object();
  e["name"] = p.GetName();
  e["index"] = i;
  e["value_at_min"] = me.Min();
  e["lower"] = me.Lower();
  e["upper"] = me.Upper();
  e["is_valid"] = me.IsValid();
  e["lower_valid"] = me.LowerValid();
  e["upper_valid"] = me.UpperValid();
  e["at_lower_limit"] = me.AtLowerLimit();
  e["at_upper_limit"] = me.AtUpperLimit();
  e["at_lower_max_fcn"] = me.AtLowerMaxFcn();
  e["at_upper_max_fcn"] = me.AtUpperMaxFcn();
  e["lower_new_min"] = me.LowerNewMin();
  e["upper_new_min"] = me.UpperNewMin();
  e["nfcn"] = me.NFcn();
  e["nfcn_counted"] = static_cast<double>(calls);
  e["hesse_error"] = p.Error();
  return e;
}

// MINOS errors of the free parameters (or of those the command lists).
void Minos(ProblemRun& run, const Value& cmd, double tol, Value& rec)
{
  // A missing minimum is noted in the record and does not stop the problem, so the following
  // commands still run.
  if (!run.stored) {
    rec["error"] = "no stored minimum";
    return;
  }
  const mn2::MnMinos minos(run.fcn, *run.stored, run.aux);
  Value errs = Value::array();
  // Free parameters are chosen from the stored minimum, so a "fix" or "release" issued after that
  // fit does not alter the selection.
  const mn2::MnUserParameterState& ust = run.stored->UserState();
  const Value& only = Get(cmd, "parameters");
  for (unsigned int i = 0; i < ust.NParameters(); ++i) {
    const mn2::MinuitParameter& p = ust.Parameter(i);
    if (p.IsFixed() || p.IsConst())
      continue;
    // Without a "parameters" array every free parameter is processed. Listed names that are fixed
    // or unknown are passed over without an error.
    if (only.is_array()) {
      bool listed = false;
      for (const Value& o : Items(only))
        listed = listed || Str(o) == p.GetName();
      if (!listed)
        continue;
    }
    // The counter is read around each parameter, so "nfcn_counted" holds the calls for this
    // parameter alone, next to the number MINOS itself reports.
    const unsigned long long m0 = run.fcn.N();
    const mn2::MinosError me = minos.Minos(i, ToCalls(Get(cmd, "ncall"), run.minosNcall), tol);
    errs.push_back(MinosEntry(me, p, i, run.fcn.N() - m0));
  }
  rec["minos"] = errs;
}

// Two kinds of failure are kept apart: without a stored minimum the record gets an error and the
// run continues, while an unknown parameter name returns false and ends the problem.
bool Contours(ProblemRun& run, const Value& cmd, Value& rec, std::string& err)
{
  if (!run.stored) {
    rec["error"] = "no stored minimum";
    return true;
  }
  int ix, iy;
  if (!ParameterIndex(run.stored->UserState(), Get(cmd, "px"), ix, err) ||
      !ParameterIndex(run.stored->UserState(), Get(cmd, "py"), iy, err))
    return false;
  const unsigned int np = ToCalls(Get(cmd, "points"), 20);
  const mn2::ContoursError ce = mn2::MnContours(run.fcn, *run.stored, run.aux).Contour(ix, iy, np);
  rec["px"] = Get(cmd, "px");
  rec["py"] = Get(cmd, "py");
  rec["points_requested"] = np;
  rec["points"] = PointList(ce.Points());
  Value xm = Value::array(), ym = Value::array();
  xm.push_back(ce.XMinos().first);
  xm.push_back(ce.XMinos().second);
  ym.push_back(ce.YMinos().first);
  ym.push_back(ce.YMinos().second);
  rec["x_minos"] = xm;
  rec["y_minos"] = ym;
  return true;
}

bool Scan(ProblemRun& run, const Value& cmd, Value& rec, std::string& err)
{
  int ip;
  if (!ParameterIndex(run.state, Get(cmd, "par"), ip, err))
    return false;
  // The scan gets its own copy of the parameters, so the state of the run is unchanged by it. It
  // starts from the current state and needs no stored minimum.
  mn2::MnScan scan(run.fcn, ParamsOnly(run.state), mn2::MnStrategy(1));
  // When both bounds are left at 0, MnScan picks the range itself from the parameter's value and
  // error.
  const auto pts = scan.Scan(ip, ToCalls(Get(cmd, "points"), 41), Num(Get(cmd, "low"), 0.), Num(Get(cmd, "high"), 0.));
  rec["par"] = Get(cmd, "par");
  rec["points"] = PointList(pts);
  return true;
}

// "fix", "release" and "set_value".
bool ChangeParameter(ProblemRun& run, const std::string& name, const Value& cmd, std::string& err)
{
  int i;
  if (!ParameterIndex(run.state, Get(cmd, "par"), i, err))
    return false;
  if (name == "fix") {
    run.state.Fix(i);
  } else if (name == "release") {
    run.state.Release(i);
    // The released parameter gets a new step of 2% of its value, for example 1 for a value of 50.
    run.state.SetError(i, 0.02 * run.state.Value(i));
  } else {
    run.state.SetValue(i, Num(Get(cmd, "value")));
  }
  return true;
}

// One command into its record; false (and err) for a command that stops
// the problem.
bool RunCommand(ProblemRun& run, const std::string& name, const Value& cmd, Value& rec, std::string& err)
{
  // Settings given with a command override those of the problem for that command only. MINOS reads
  // its call limit itself, because its default is the separate minosNcall.
  const unsigned int cmdNcall = ToCalls(Get(cmd, "ncall"), run.ncall);
  const double cmdTol = Has(cmd, "tolerance") ? Num(Get(cmd, "tolerance"), run.tol) : run.tol;
  if (name == "migrad" || name == "simplex" || name == "minimize") {
    Minimise(run, name, cmdNcall, cmdTol, rec);
  } else if (name == "hesse") {
    Hesse(run, cmdNcall, rec);
  } else if (name == "minos") {
    Minos(run, cmd, cmdTol, rec);
  } else if (name == "contours") {
    return Contours(run, cmd, rec, err);
  } else if (name == "scan") {
    return Scan(run, cmd, rec, err);
  } else if (name == "fix" || name == "release" || name == "set_value") {
    return ChangeParameter(run, name, cmd, err);
  } else {
    err = "unknown command " + name;
    return false;
  }
  return true;
}

} // namespace

// Runs a whole problem. The result receives the header before the first command and the steps only
// after the last, so when a command returns false the caller finds the header without any steps.
bool RunProblem(const Value& problem, const std::string& base, bool timing, Value& result, std::string& err)
{
  std::unique_ptr<mn2::FCNBase> f = MakeObjective(problem, base, err);
  if (!f)
    return false;
  // The objects are declared in order of dependence: fcn refers to *f and run refers to fcn, so
  // each is destroyed before what it uses.
  CountingFcn fcn(*f);
  // The values are matched by position, so they must follow the order of the fields in ProblemRun.
  ProblemRun run{fcn,
                 {},
                 nullptr,
                 fcn.Up(),
                 ToCalls(Get(problem, "strategy"), 1),
                 ToCalls(Get(problem, "aux_strategy"), 1),
                 Has(problem, "tolerance") ? Num(Get(problem, "tolerance"), 0.1) : 0.1,
                 ToCalls(Get(problem, "ncall"), 4294967295u),
                 ToCalls(Get(problem, "minos_ncall"), 0)};
  run.state = BuildState(problem);
  // A state holds each name once, so a repeated name leaves fewer parameters than the list has
  // entries.
  if (run.state.NParameters() != Get(problem, "parameters").size()) {
    err = "parameter names must be unique";
    return false;
  }

  result = ResultHeader(problem, run);
  Value steps = Value::array();
  for (const Value& c0 : Items(Get(problem, "commands"))) {
    Value cmd = c0;
    // A command may be a bare string: "migrad" is turned into an object whose "cmd" is "migrad",
    // and it then takes its settings from the problem.
    if (c0.is_string()) {
      cmd = Value::object();
      cmd["cmd"] = Str(c0);
    }
    const std::string name = Str(Get(cmd, "cmd"));
    Value rec = Value::object();
    rec["cmd"] = name;
    const unsigned long long n0 = fcn.N();
    const auto t0 = std::chrono::steady_clock::now();
    if (!RunCommand(run, name, cmd, rec, err))
      return false;
    rec["nfcn"] = static_cast<double>(fcn.N() - n0);
    // Times differ from run to run, so they are written only on request; without them, results can
    // be compared directly.
    if (timing)
      rec["seconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    steps.push_back(rec);
  }
  result["steps"] = steps;
  result["nfcn_total"] = static_cast<double>(fcn.N());
  // These come from the current state, so they include later "fix" or "set_value" commands and the
  // outcome of an invalid fit.
  result["final_parameters"] = Get(StateDict(run.state), "parameters");
  return true;
}

bool RunProblemFile(const std::string& path, const std::string& baseDir, bool timing, Value& result, std::string& err)
{
  Value problem;
  if (!mjson::ParseFile(path, problem, err))
    return false;
  std::string base = baseDir;
  // Without a base directory, data paths start from the parent of the directory that holds the
  // problem file: "data/problems/a.json" gives "data". For "problems/a.json" nothing is left, and
  // the current directory is used.
  if (base.empty())
    base = std::filesystem::path(path).parent_path().parent_path().string();
  if (base.empty())
    base = ".";
  return RunProblem(problem, base, timing, result, err);
}

} // namespace mn2tools
