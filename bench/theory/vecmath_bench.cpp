// The vector maths libraries measured for the theory's blocks: exp and cos
// of 256 arguments (the arguments of the TF theory: -20 .. 0 and 0.3 .. 400)
// with glibc's libm (scalar), SLEEF (u10 and u35, AVX2), glibc's libmvec
// (AVX2) and Highway's contrib maths (AVX2), with the largest error in ulp
// against libm. Built with AVX2 and FMA; run on a processor that has them.
#include <immintrin.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>
#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>
#include <sleef.h>

extern "C" __m256d _ZGVdN4v_exp(__m256d);
extern "C" __m256d _ZGVdN4v_cos(__m256d);

namespace
{

namespace hn = hwy::HWY_NAMESPACE;
// A multiple of the vector width, so the vector loops below need no code for a remainder.
constexpr int kN = 256;
using Fn = void (*)(const double*, double*);

void LibmExp(const double* x, double* y)
{
  for (int i = 0; i < kN; ++i)
    y[i] = std::exp(x[i]);
}
void LibmCos(const double* x, double* y)
{
  for (int i = 0; i < kN; ++i)
    y[i] = std::cos(x[i]);
}
void SleefExp(const double* x, double* y)
{
  for (int i = 0; i < kN; i += 4)
    _mm256_storeu_pd(y + i, Sleef_expd4_u10avx2(_mm256_loadu_pd(x + i)));
}
void SleefCos(const double* x, double* y)
{
  for (int i = 0; i < kN; i += 4)
    _mm256_storeu_pd(y + i, Sleef_cosd4_u10avx2(_mm256_loadu_pd(x + i)));
}
// The u35 variant allows errors up to 3.5 ulp, against 1.0 for u10, in exchange for speed.
void SleefCos35(const double* x, double* y)
{
  for (int i = 0; i < kN; i += 4)
    _mm256_storeu_pd(y + i, Sleef_cosd4_u35avx2(_mm256_loadu_pd(x + i)));
}
void MvecExp(const double* x, double* y)
{
  for (int i = 0; i < kN; i += 4)
    _mm256_storeu_pd(y + i, _ZGVdN4v_exp(_mm256_loadu_pd(x + i)));
}
void MvecCos(const double* x, double* y)
{
  for (int i = 0; i < kN; i += 4)
    _mm256_storeu_pd(y + i, _ZGVdN4v_cos(_mm256_loadu_pd(x + i)));
}
void HwyExp(const double* x, double* y)
{
  // The lane count follows the target Highway is compiled for, so the step is asked from the tag
  // instead of being fixed at 4.
  const hn::ScalableTag<double> d;
  for (int i = 0; i < kN; i += static_cast<int>(hn::Lanes(d)))
    hn::StoreU(hn::CallExp(d, hn::LoadU(d, x + i)), d, y + i);
}
void HwyCos(const double* x, double* y)
{
  const hn::ScalableTag<double> d;
  for (int i = 0; i < kN; i += static_cast<int>(hn::Lanes(d)))
    hn::StoreU(hn::CallCos(d, hn::LoadU(d, x + i)), d, y + i);
}

std::vector<double> Arguments(bool forExp)
{
  std::vector<double> x(kN);
  // exp gets 0 down to -19.92, cos gets 0.3 up to 398.74; the end points -20 and 400.3 are not
  // reached.
  for (int i = 0; i < kN; ++i)
    x[static_cast<size_t>(i)] = forExp ? -20.0 * i / kN : 0.3 + 400.0 * i / kN;
  return x;
}

// Runs both functions on the same arguments and returns the largest difference in units of the
// reference's last place.
double MaxUlp(Fn f, Fn ref, bool forExp)
{
  const std::vector<double> x = Arguments(forExp);
  std::vector<double> y(kN), r(kN);
  f(x.data(), y.data());
  ref(x.data(), r.data());
  double worst = 0.0;
  for (int i = 0; i < kN; ++i) {
    const double a = std::fabs(r[static_cast<size_t>(i)]);
    // Spacing of doubles just above |r|. At r = 1 it is 2^-52, so a result off by 2^-52 counts as
    // 1 ulp. For r = 0 it is the smallest subnormal, which keeps the divisor nonzero.
    const double ulp = std::nextafter(a, INFINITY) - a;
    worst = std::max(worst, std::fabs(r[static_cast<size_t>(i)] - y[static_cast<size_t>(i)]) / ulp);
  }
  return worst;
}

void BM_Math(benchmark::State& state, Fn f, Fn ref, bool forExp)
{
  const std::vector<double> x = Arguments(forExp);
  std::vector<double> y(kN);
  for (auto _ : state) {
    f(x.data(), y.data());
    // Passing the buffer's address makes the compiler treat the results as used, so the calls stay
    // in the loop.
    benchmark::DoNotOptimize(y.data());
  }
  // Time divided by the 256 values: 512 ns per iteration shows as 2.
  state.counters["ns_per_value"] =
      benchmark::Counter(kN / 1e9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // Worked out after the loop, so the accuracy check is not timed.
  state.counters["max_ulp"] = MaxUlp(f, ref, forExp);
}

// libm measured against itself: its error is 0 and its time is the scalar baseline for the exp
// variants.
BENCHMARK_CAPTURE(BM_Math, exp_libm, LibmExp, LibmExp, true);
BENCHMARK_CAPTURE(BM_Math, exp_sleef_u10, SleefExp, LibmExp, true);
BENCHMARK_CAPTURE(BM_Math, exp_libmvec, MvecExp, LibmExp, true);
BENCHMARK_CAPTURE(BM_Math, exp_highway, HwyExp, LibmExp, true);
// The same baseline for cos; false selects the cos arguments, here and in the error check.
BENCHMARK_CAPTURE(BM_Math, cos_libm, LibmCos, LibmCos, false);
BENCHMARK_CAPTURE(BM_Math, cos_sleef_u10, SleefCos, LibmCos, false);
BENCHMARK_CAPTURE(BM_Math, cos_sleef_u35, SleefCos35, LibmCos, false);
BENCHMARK_CAPTURE(BM_Math, cos_libmvec, MvecCos, LibmCos, false);
BENCHMARK_CAPTURE(BM_Math, cos_highway, HwyCos, LibmCos, false);

} // namespace

BENCHMARK_MAIN();
