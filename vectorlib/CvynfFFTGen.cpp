// The generic level's FFT class: the shared real FFT in plain loops.

#include <cmath>
#include <new>

#include "vectorlib/CvynfFFT_If.h"
#include "vectorlib/vynfErrors.h"
#include "vectorlib/vynfFFTFactories.h"
#include "vectorlib/vynfFFTPlan.h"
#include "vectorlib/vynfLevels.h"
#include "vectorlib/vynfMemory.h"

#define VYNF_TARGET
#define VYNF_SIMD 0
#define VYNF_WITH_AVX 0
namespace
{
#include "vectorlib/VynfFFTCore.inl"

constexpr int kLevelAlignmentBytes = 16;
} // namespace

#define VYNF_FFT_CLASS CvynfFFTGen
#define VYNF_FFT_CREATE vynfCreateFftGen
#define VYNF_FFT_DESTROY vynfDestroyFftGen
#include "vectorlib/VynfFFTLevel.inl"
