// The SSE4 level: the shared kernels and FFT compiled for sse4.1 only.
// The target is set per function, never per file, so no inline code shared
// with other files can pick up these instructions.

#define VYNF_TARGET __attribute__((target("sse4.1")))
#define VYNF_WITH_AVX 0
#define VYNF_LEVEL_ALIGNMENT 16
#define VYNF_FFT_CLASS CvynfFFTSSE4
#define VYNF_FFT_CREATE vynfCreateFftSSE4
#define VYNF_FFT_DESTROY vynfDestroyFftSSE4
#define VYNF_LEVEL_TABLE vynfTableSSE4
#include "vectorlib/VynfLevel.inl"
