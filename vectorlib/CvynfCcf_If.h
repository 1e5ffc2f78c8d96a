#pragma once
// A cross-correlation object: a power-of-two length of at least 2n, two
// buffers of that length and a rectangular FFT of it. The library can create
// and destroy it (vynfFunctionTable.CreateCcf / DestroyCcf) but it offers no
// correlation operation; param is only stored.

#include <cstddef>

class CvynfFFT_If;

class CvynfCcf_If
{
public:
    virtual ~CvynfCcf_If();

    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    CvynfCcf_If(const CvynfCcf_If&) = delete;
    CvynfCcf_If& operator=(const CvynfCcf_If&) = delete;

    int length = 0;                        // power of two >= 2n
    float* buffers[2] = {nullptr, nullptr}; // length floats each
    CvynfFFT_If* fft = nullptr;            // rectangular, length points
    int param = 0;

protected:
    CvynfCcf_If() = default;
};
