#pragma once
// Inside the library: the tables and scratch buffers of one real FFT of
// length n, built once when an FFT object is made. Every level uses the same
// tables (twiddles computed in double and rounded to float), which is what
// lets all levels produce bit-identical spectra.
//
// Method: the n real samples become m = n/2 complex points z_j = x_2j + i
// x_2j+1, an m-point complex FFT runs on split re/im arrays (bit-reversed
// input, one radix-4 pass, then radix-2 stages), and a split step turns Z
// into the packed real spectrum. The inverse runs the steps backwards.

struct VynfFftPlan
{
    int n = 0; // real transform length, a power of two >= 4
    int m = 0; // n / 2 complex points
    int* bitrev = nullptr;     // m entries
    float* stageCos = nullptr; // radix-2 stages h = 4 ... m/2: cos(pi k / h) at h - 4 + k
    float* stageSin = nullptr; // -sin(pi k / h), same layout
    float* splitCos = nullptr; // cos(2 pi k / n), k = 0 ... m/2
    float* splitSin = nullptr; // sin(2 pi k / n), k = 0 ... m/2
    float* re = nullptr;       // m: the complex FFT's working arrays
    float* im = nullptr;
    float* pairs = nullptr;    // n: the inverse's pre-processed spectrum as
                               // (re, im) pairs, or a zero-padded block

    // Allocates and fills everything; throws std::bad_alloc, after which
    // Release frees what was taken.
    void Build(int n, int alignment);
    void Release();
};
