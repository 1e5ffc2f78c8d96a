#pragma once
// A real-input FFT object of a fixed block length, optionally zero-padded to a
// longer transform, that applies one of eight analysis windows on the way in.
// Objects are made and destroyed only through the function table
// (vynfFunctionTable.CreateFft / DestroyFft); each level has its own class,
// and every level produces the same packed spectrum:
//
//   [R(0), R(N/2), R(1), I(1), ..., R(N/2-1), I(N/2-1)]   (N floats)
//   R(k) + i I(k) = sum_j x[j] e^(-2 pi i j k / N)
//
// Neither direction scales: Inverse of a spectrum returns N * x. One object
// serves one thread at a time (it keeps scratch buffers); no transform
// allocates.

#include <cstddef>

class CvynfFFT_If
{
public:
    enum WindowType
    {
        kRectangular = 0,       // 1.0; Forward skips the multiplication
        kSine = 1,              // sin(pi (i+1) / (L+1))
        kHann = 2,              // 0.5 (1 - cos(2 pi (i+1) / (L+1)))
        kHamming = 3,           // 0.54 - 0.46 cos(2 pi i / (L-1))
        kBlackman = 4,          // 0.42 - 0.5 cos(2 pi i / (L-1)) + 0.08 cos(4 pi i / (L-1))
        kTriangular = 5,        // 1 - (d - i) / d, d = (L-1)/2, mirrored
        kTriangularSquared = 6, // kTriangular squared
        kCustom = 7,            // zeros until SetWindow
        kNumWindowTypes = 8
    };

    // Reads blockLength samples from src, writes the fftLength-float packed
    // spectrum to dst; dst may equal src. 0, or kVynErrInvalidArgument for a
    // null pointer.
    virtual int Forward(float* dst, const float* src) = 0;
    // Reads an fftLength-float packed spectrum (left unchanged unless it is
    // dst) and writes exactly blockLength samples of N * x to dst. 0, or
    // kVynErrInvalidArgument for a null pointer.
    virtual int Inverse(float* dst, const float* spectrum) = 0;
    // Internal set-up steps, called by the factory.
    virtual int InitSpec() = 0;
    virtual void FreeSpec() = 0;
    virtual void Init() = 0; // throws std::bad_alloc
    virtual ~CvynfFFT_If();

    // Fills the window for a type 0 ... 7 (another value writes nothing).
    void MakeWindow(int windowType);
    // Copies the blockLength window values to dst unless dst is null; returns blockLength.
    int GetWindow(float* dst) const;
    // Copies blockLength values from src into the window; null zero-fills it.
    void SetWindow(const float* src);

    // Storage of the objects comes from the library's allocator.
    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    CvynfFFT_If(const CvynfFFT_If&) = delete;
    CvynfFFT_If& operator=(const CvynfFFT_If&) = delete;

    int fftLength = 0;      // N = blockLength * zeroPadFactor
    int blockLength = 0;    // samples per forward transform and per inverse result
    float* window = nullptr; // blockLength values, from the level's Alloc
    int errorFlags = 0;     // OR of the set-up results; 0 in practice

protected:
    CvynfFFT_If(int blockLength, int zeroPadFactor);
};
