#pragma once
// The vector function table: every vector operation, spectrum utility, FFT
// factory and float allocation of the analysers goes through these 37 slots,
// bound once per process by vynfInit to the best level the processor offers.
//
// Conventions: n counts floats; N is an FFT length and numPairs = N / 2, the
// pairs of a packed real spectrum [R0, R(N/2), R1, I1, ...]; the suffix _I
// means in place. A null pointer or a count below 1 writes no array, and the
// scalar results of the reductions become 0 (index 0). Arrays must not overlap
// unless the slot says so.
//
// Levels differ in two results only: for equal maxima MaxIndex reports the
// last index at the generic level and the first at the accelerated levels, and
// PhasePerm of a pair (0, im < 0) gives +pi/2 at the generic level and -pi/2
// at the accelerated levels (which take atan2 of every pair, so (0, NaN)
// gives NaN there and +pi/2 at the generic level). Which NaN an operation
// passes on is not part of any result.

#include <atomic>

#include "vectorlib/vynfCpu.h"

class CvynfFFT_If;
class CvynfCcf_If;

struct VynfFunctionTable
{
    void (*Nop)();                                                                      // 0
    void (*Exp_I)(float* srcDst, int n);                                                // 1
    void (*Sub_I)(float* srcDst, const float* src, int n);                              // 2
    int (*DestroyCcf)(CvynfCcf_If** pp);                                                // 3
    void (*AddProduct)(float* srcDst, const float* a, const float* b, int n);           // 4: += a*b, never fused
    void (*Add_I)(float* srcDst, const float* src, int n);                              // 5
    void (*ConjPerm_I)(float* perm, int N);                                             // 6
    void (*PhaseWrap)(float* dst, const float* src, int n);                             // 7: into (-pi, pi]
    void (*MulAccPerm)(float* dst, const float* a, const float* b, int numPairs);       // 8
    void (*MulPerm_I)(float* srcDst, const float* src, int numPairs);                   // 9
    void (*Free)(float** pp);                                                           // 10: releases an Alloc block, *pp = null
    void (*ReImToPerm)(float* dst, const float* re, const float* im, int N);            // 11
    void (*ThresholdLtLn_I)(float* srcDst, float level, float value, int n);            // 12
    void (*MinIndex)(const float* src, float* min, int* index, int n);                  // 13: first of equal minima
    void (*PermToReIm)(float* re, float* im, const float* perm, int N);                 // 14
    void (*MagnitudePerm)(float* dst, const float* perm, int numPairs);                 // 15: dst may equal perm
    void (*Mean)(const float* src, float* mean, int n);                                 // 16
    int (*CreateCcf)(CvynfCcf_If** pp, int n, int param);                               // 17
    void (*DotProd)(const float* a, const float* b, float* result, int n);              // 18
    void (*ThresholdLt_I)(float* srcDst, float level, float value, int n);              // 19: strict <
    void (*AddC_I)(float* srcDst, float value, int n);                                  // 20
    void (*Zero)(float* dst, int n);                                                    // 21
    int (*DestroyFft)(CvynfFFT_If** pp);                                                // 22
    void (*PhasePerm)(float* dst, const float* perm, int numPairs);                     // 23: dst may equal perm
    void (*Sqrt_I)(float* srcDst, int n);                                               // 24
    int (*CreateFft)(CvynfFFT_If** pp, int blockLength, int zeroPadFactor, int windowType); // 25
    void (*MaxEvery_I)(float* srcDst, const float* src, int n);                         // 26
    void (*Div_I)(float* srcDst, const float* src, int n);                              // 27
    void (*SinCos)(float* sinDst, float* cosDst, const float* src, int n);              // 28
    void (*Mul_I)(float* srcDst, const float* src, int n);                              // 29
    void (*MulC_I)(float* srcDst, float value, int n);                                  // 30
    void (*MaxIndex)(const float* src, float* max, int* index, int n);                  // 31
    void (*StdDev)(const float* src, float* stdDev, int n);                             // 32: divisor n - 1; 0 for n = 1
    void (*Abs_I)(float* srcDst, int n);                                                // 33
    void (*AddComplex_I)(float* srcDst, const float* src, int numComplex);              // 34
    void (*ThresholdGt_I)(float* srcDst, float level, float value, int n);              // 35: strict >
    float* (*Alloc)(int n);                                                             // 36: n floats; throws std::bad_alloc
};

constexpr int kVynfFunctionTableSlots = 37;

// The bound table. Every slot is null until the first vynfInit.
extern VynfFunctionTable vynfFunctionTable;
// -1 before the first binding, then the bound level.
extern std::atomic<int> vynfDispatchLevel;
// False until the first vynfInit.
extern std::atomic<bool> vynfDispatchInitialised;

// Binds the table to the best level not above maxLevel (negative: no cap). A
// later call never raises the level; a lower cap rewrites the table, which
// orphans FFT objects of the previous level, so lower it only while none exist.
void vynfInit(int maxLevel);

// |x| of one float: x when x > 0, else -x.
float vynfAbs(float x);

// ---- test hooks ------------------------------------------------------------
// The table of one level (kVynfLevel...) without binding it; null for a value
// that names no level.
const VynfFunctionTable* vynfGetLevelTable(int level);
// vynfInit as on a processor that reports the given feature bits.
void vynfInitWithFeatures(int maxLevel, int features);
// Back to the state before the first vynfInit: every slot null, level -1.
void vynfResetDispatch();
