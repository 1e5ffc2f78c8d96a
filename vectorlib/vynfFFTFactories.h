#pragma once
// Inside the library: the FFT factory and destroyer of each level, bound into
// the level tables. Each destroyer refuses objects of any other level.

class CvynfFFT_If;

int vynfCreateFftGen(CvynfFFT_If** pp, int blockLength, int zeroPadFactor, int windowType);
int vynfDestroyFftGen(CvynfFFT_If** pp);
int vynfCreateFftSSE2(CvynfFFT_If** pp, int blockLength, int zeroPadFactor, int windowType);
int vynfDestroyFftSSE2(CvynfFFT_If** pp);
int vynfCreateFftSSE3(CvynfFFT_If** pp, int blockLength, int zeroPadFactor, int windowType);
int vynfDestroyFftSSE3(CvynfFFT_If** pp);
int vynfCreateFftSSE4(CvynfFFT_If** pp, int blockLength, int zeroPadFactor, int windowType);
int vynfDestroyFftSSE4(CvynfFFT_If** pp);
int vynfCreateFftAVX(CvynfFFT_If** pp, int blockLength, int zeroPadFactor, int windowType);
int vynfDestroyFftAVX(CvynfFFT_If** pp);

// The checks that every level's CreateFft makes before allocating anything:
// kVynErrNone, or kVynErrInvalidArgument for sizes that are not allowed
// (block length a power of two >= 4, zero-padding a power of two >= 1,
// product at most 2^30) or a window type outside 0 ... 7.
int vynfCheckFftArguments(int blockLength, int zeroPadFactor, int windowType);
