// The SSE2 level: the shared kernels and FFT compiled for sse2 only.
// The target is set per function, never per file, so no inline code shared
// with other files can pick up these instructions.

#define VYNF_TARGET __attribute__((target("sse2")))
#define VYNF_WITH_AVX 0
#define VYNF_LEVEL_ALIGNMENT 16
#define VYNF_FFT_CLASS CvynfFFTSSE2
#define VYNF_FFT_CREATE vynfCreateFftSSE2
#define VYNF_FFT_DESTROY vynfDestroyFftSSE2
#define VYNF_LEVEL_TABLE vynfTableSSE2
#include "vectorlib/VynfLevel.inl"
