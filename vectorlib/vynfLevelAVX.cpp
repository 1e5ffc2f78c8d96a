// The AVX level: the shared kernels and FFT compiled for avx only.
// The target is set per function, never per file, so no inline code shared
// with other files can pick up these instructions.

#define VYNF_TARGET __attribute__((target("avx")))
#define VYNF_WITH_AVX 1
#define VYNF_LEVEL_ALIGNMENT 32
#define VYNF_FFT_CLASS CvynfFFTAVX
#define VYNF_FFT_CREATE vynfCreateFftAVX
#define VYNF_FFT_DESTROY vynfDestroyFftAVX
#define VYNF_LEVEL_TABLE vynfTableAVX
#include "vectorlib/VynfLevel.inl"
