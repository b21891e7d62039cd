/*
 * Computes exp, cos and sin of n doubles from x into y, element by element. With libmvec on
 * x86-64, each public function asks HasAvx2 and hands its vector kernel to Apply4 or Apply2;
 * otherwise it loops over the scalar std functions. The loads and stores are unaligned, so neither
 * array needs special alignment, and n = 0 writes nothing.
 */
#include "PTheoryVecMath.h"

#include <cmath>

#if defined(XELO_HAVE_LIBMVEC) && defined(__x86_64__)
#define XELO_LIBMVEC 1
#include <immintrin.h>

// The vector variants of the x86-64 vector function ABI that libmvec
// exports: 'd' four lanes (AVX2), 'b' two lanes (SSE2).
extern "C" {
__m256d _ZGVdN4v_exp(__m256d);
__m256d _ZGVdN4v_cos(__m256d);
__m256d _ZGVdN4v_sin(__m256d);
__m128d _ZGVbN2v_exp(__m128d);
__m128d _ZGVbN2v_cos(__m128d);
__m128d _ZGVbN2v_sin(__m128d);
}
#endif

namespace vecmath
{
namespace
{

#ifdef XELO_LIBMVEC
using Fn4 = __m256d (*)(__m256d);
using Fn2 = __m128d (*)(__m128d);

// The target attribute lets this one function use AVX2 while the rest is built for plain x86-64.
// It must be called only after HasAvx2 has returned true, or the CPU meets instructions it does
// not know.
__attribute__((target("avx2,fma"))) void Apply4(Fn4 f, const double* x, double* y, unsigned int n)
{
  unsigned int i = 0;
  for (; i + 4 <= n; i += 4)
    _mm256_storeu_pd(y + i, f(_mm256_loadu_pd(x + i)));
  // One to three values are left. They go through zero-filled buffers, so nothing beyond x[n-1] is
  // read or beyond y[n-1] written. With n = 6 the loop above does 0..3, and here in[0] and in[1]
  // take x[4] and x[5].
  if (i < n) {
    double in[4] = {0.0, 0.0, 0.0, 0.0}, out[4];
    for (unsigned int k = 0; i + k < n; ++k)
      in[k] = x[i + k];
    _mm256_storeu_pd(out, f(_mm256_loadu_pd(in)));
    for (unsigned int k = 0; i + k < n; ++k)
      y[i + k] = out[k];
  }
}

void Apply2(Fn2 f, const double* x, double* y, unsigned int n)
{
  unsigned int i = 0;
  for (; i + 2 <= n; i += 2)
    _mm_storeu_pd(y + i, f(_mm_loadu_pd(x + i)));
  if (i < n) {
    double in[2] = {x[i], 0.0}, out[2];
    _mm_storeu_pd(out, f(_mm_loadu_pd(in)));
    y[i] = out[0];
  }
}

bool HasAvx2()
{
  // The function-local static runs the CPU query once; later calls only read the result.
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return avx2;
}
#endif

} // namespace

#ifdef XELO_LIBMVEC
#define XELO_VECMATH(Name, fn)                                                                                         \
  void Name(const double* x, double* y, unsigned int n)                                                                \
  {                                                                                                                    \
    if (HasAvx2())                                                                                                     \
      Apply4(_ZGVdN4v_##fn, x, y, n);                                                                                  \
    else                                                                                                               \
      Apply2(_ZGVbN2v_##fn, x, y, n);                                                                                  \
  }
#else
#define XELO_VECMATH(Name, fn)                                                                                         \
  void Name(const double* x, double* y, unsigned int n)                                                                \
  {                                                                                                                    \
    for (unsigned int i = 0; i < n; ++i)                                                                               \
      y[i] = std::fn(x[i]);                                                                                            \
  }
#endif

XELO_VECMATH(Exp, exp)
XELO_VECMATH(Cos, cos)
XELO_VECMATH(Sin, sin)

#undef XELO_VECMATH

const char* Implementation()
{
#ifdef XELO_LIBMVEC
  return HasAvx2() ? "libmvec AVX2" : "libmvec SSE2";
#else
  return "scalar";
#endif
}

} // namespace vecmath
