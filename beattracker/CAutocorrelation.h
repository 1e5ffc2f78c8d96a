#pragma once
// This object holds an FFT of a fixed power-of-two length L and one work
// buffer, and computes the unnormalised linear autocorrelation of up to L / 2
// samples: dst[tau] = L * sum_t x[t] x[t + tau]. The factor L is left in on
// purpose: the periodicity scores that use it are ratios.
//
// Storage of the object and its buffer comes from the library's allocator;
// allocation failures leave as std::bad_alloc. One thread at a time.

#include <cstddef>

class CvynfFFT_If;

class CAutocorrelation
{
public:
    // *pp = a new object of FFT length `length` (a power of two, at least 4).
    // Returns 0, or the FFT factory's code when it refuses the length; *pp is
    // a usable object only with 0 (otherwise it is created without an FFT, so
    // that its owner can still destroy it).
    static int CreateInstance(CAutocorrelation** pp, int length);
    // Destroys *pp (null is ignored) and sets it to null.
    static void DestroyInstance(CAutocorrelation** pp);

    // dst (L floats) = the autocorrelation of src[0 ... n-1], n <= L / 2.
    // Does nothing without an FFT. Returns 0.
    int Process(const float* src, float* dst, int n);

    bool HasFft() const { return fft != nullptr; }
    int GetLength() const { return length; }

    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    CAutocorrelation(const CAutocorrelation&) = delete;
    CAutocorrelation& operator=(const CAutocorrelation&) = delete;

private:
    CAutocorrelation() = default;
    ~CAutocorrelation();

    int length = 0;              // L, the FFT length
    CvynfFFT_If* fft = nullptr;  // rectangular, L points
    float* work = nullptr;       // L floats
};
