// Everything of one accelerated level: the vector wrapper, the kernels, the
// FFT and the level's table. The including translation unit defines
// VYNF_TARGET (its target attribute), VYNF_WITH_AVX, VYNF_LEVEL_ALIGNMENT
// (bytes), VYNF_FFT_CLASS, VYNF_FFT_CREATE, VYNF_FFT_DESTROY and
// VYNF_LEVEL_TABLE, and includes nothing after this file.

#include <immintrin.h>

#include <cmath>
#include <limits>
#include <new>

#include "vectorlib/CvynfFFT_If.h"
#include "vectorlib/vynfErrors.h"
#include "vectorlib/vynfFFTFactories.h"
#include "vectorlib/vynfFFTPlan.h"
#include "vectorlib/vynfLevels.h"
#include "vectorlib/vynfMemory.h"

#define VYNF_SIMD 1
namespace
{
constexpr int kLevelAlignmentBytes = VYNF_LEVEL_ALIGNMENT;

#include "vectorlib/VynfSimd.inl"
#if VYNF_WITH_AVX
using VW = F8;
#else
using VW = F4;
#endif
#include "vectorlib/VynfKernels.inl"
#include "vectorlib/VynfFFTCore.inl"
} // namespace

#include "vectorlib/VynfFFTLevel.inl"

// Slots 0, 3, 6, 10, 11, 14, 17 and 34 are the generic entries at every level;
// the scalar reductions and the plain libm loops are shared with it too, since
// they must run in index order anyway.
const VynfFunctionTable VYNF_LEVEL_TABLE = {
    vynfgen::Nop,       vynfgen::Exp_I,           Sub_I,               vynfgen::DestroyCcf,
    AddProduct,         Add_I,                    vynfgen::ConjPerm_I, vynfgen::PhaseWrap,
    vynfgen::MulAccPerm, MulPerm_I,               vynfgen::Free,       vynfgen::ReImToPerm,
    vynfgen::ThresholdLtLn_I, vynfgen::MinIndex,  vynfgen::PermToReIm, MagnitudePerm,
    vynfgen::Mean,      vynfgen::CreateCcf,       vynfgen::DotProd,    ThresholdLt_I,
    AddC_I,             Zero,                     VYNF_FFT_DESTROY,    PhasePerm,
    Sqrt_I,             VYNF_FFT_CREATE,          MaxEvery_I,          Div_I,
    vynfgen::SinCos,    Mul_I,                    MulC_I,              MaxIndex,
    vynfgen::StdDev,    Abs_I,                    vynfgen::AddComplex_I, ThresholdGt_I,
    Alloc,
};
