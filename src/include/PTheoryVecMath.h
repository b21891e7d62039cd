// exp, cos and sin of arrays for the block evaluation of the theory.
//
// On x86-64 with glibc the loops call glibc's vector maths library
// (libmvec: four lanes with AVX2 and FMA where the processor has them, two
// with SSE2 otherwise), whose results lie within 4 ulp of the exact value
// (2 ulp measured on the theory's arguments); elsewhere the scalar
// functions. Every element goes through the same vector function whatever
// its position (an incomplete last group is padded), so a value does not
// depend on where a block starts.
#ifndef PTHEORY_VECMATH_H
#define PTHEORY_VECMATH_H

namespace vecmath
{

// y[i] = f(x[i]) for i < n; x and y may be the same array.
void Exp(const double* x, double* y, unsigned int n);
void Cos(const double* x, double* y, unsigned int n);
void Sin(const double* x, double* y, unsigned int n);

// Which implementation runs: "libmvec AVX2", "libmvec SSE2" or "scalar".
const char* Implementation();

} // namespace vecmath

#endif
