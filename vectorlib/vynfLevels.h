#pragma once
// Inside the library: the per-level tables and the entries that every level
// shares. Not part of the interface that the analysers include.

#include "vectorlib/vynfFunctionTable.h"

extern const VynfFunctionTable vynfTableGeneric;
extern const VynfFunctionTable vynfTableSSE2;
extern const VynfFunctionTable vynfTableSSE3;
extern const VynfFunctionTable vynfTableSSE4;
extern const VynfFunctionTable vynfTableAVX;

// The generic entries that the accelerated levels bind as well.
namespace vynfgen
{
void Nop();
int DestroyCcf(CvynfCcf_If** pp);
void ConjPerm_I(float* perm, int N);
void Free(float** pp);
void ReImToPerm(float* dst, const float* re, const float* im, int N);
void PermToReIm(float* re, float* im, const float* perm, int N);
int CreateCcf(CvynfCcf_If** pp, int n, int param);
void AddComplex_I(float* srcDst, const float* src, int numComplex);
void Exp_I(float* srcDst, int n);
void ThresholdLtLn_I(float* srcDst, float level, float value, int n);
void SinCos(float* sinDst, float* cosDst, const float* src, int n);
void PhaseWrap(float* dst, const float* src, int n);
void MulAccPerm(float* dst, const float* a, const float* b, int numPairs);
void Mean(const float* src, float* mean, int n);
void StdDev(const float* src, float* stdDev, int n);
void DotProd(const float* a, const float* b, float* result, int n);
void MinIndex(const float* src, float* min, int* index, int n);
// n floats aligned to alignment bytes; throws std::bad_alloc for n < 0 or n > INT_MAX / 4.
float* AllocFloats(int n, int alignment);
} // namespace vynfgen

// Float constants shared by the levels, so that every level rounds the same.
constexpr float kVynfPi = 3.14159265358979323846f;
constexpr float kVynfHalfPi = 1.57079632679489661923f;
constexpr float kVynfTwoPi = 6.28318530717958647692f;
constexpr float kVynfMinusInvTwoPi = -0.159154943091895335769f;
