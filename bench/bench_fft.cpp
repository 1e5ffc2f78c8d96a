// The real FFT of every vector level at the lengths the analysers use, beside
// FFTW's single-precision r2c/c2r with FFTW_MEASURE as the reference a user
// would otherwise pick. Each benchmark transforms one block forward (or one
// spectrum back) per iteration, in cache.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "vectorlib/vynf.h"

#include "BenchLevels.h"

#ifdef KESTRIN_HAVE_FFTW
#include <fftw3.h>
#endif

namespace
{
std::vector<float> Noise(int n)
{
    // The fixed seed gives every level and FFTW the same input for a given length.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x)
        v = dist(rng);
    return x;
}

void OwnFft(benchmark::State& state, int level, bool inverse)
{
    if (!LevelRuns(level))
    {
        state.SkipWithError("level not supported by this processor");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    // Each level's function table supplies its own FFT, so the same code measures every
    // instruction-set level.
    const VynfFunctionTable& t = *vynfGetLevelTable(level);
    CvynfFFT_If* fft = nullptr;
    t.CreateFft(&fft, n, 1, CvynfFFT_If::kRectangular);
    std::vector<float> x = Noise(n), s(n), y(n);
    // One forward transform fills s with a real spectrum before timing, so the inverse benchmark
    // transforms it rather than zeros.
    fft->Forward(s.data(), x.data());
    for (auto _ : state)
    {
        // Each iteration times one direction only: forward writes s from x, and inverse reads s
        // and writes y.
        if (inverse)
            fft->Inverse(y.data(), s.data());
        else
            fft->Forward(s.data(), x.data());
        benchmark::DoNotOptimize(s.data());
        benchmark::DoNotOptimize(y.data());
        // DoNotOptimize and ClobberMemory keep the transform's output from being discarded as
        // unused.
        benchmark::ClobberMemory();
    }
    t.DestroyFft(&fft);
}

#ifdef KESTRIN_HAVE_FFTW
void Fftw(benchmark::State& state, bool inverse)
{
    const int n = static_cast<int>(state.range(0));
    float* x = fftwf_alloc_real(n);
    // An r2c transform of n reals yields n/2 + 1 complex bins, for example 513 for n = 512.
    fftwf_complex* c = fftwf_alloc_complex(n / 2 + 1);
    // Planning with FFTW_MEASURE runs trial transforms that may overwrite the arrays, so the noise
    // is copied into x only after the plan exists.
    fftwf_plan plan = inverse ? fftwf_plan_dft_c2r_1d(n, c, x, FFTW_MEASURE) : fftwf_plan_dft_r2c_1d(n, x, c, FFTW_MEASURE);
    const std::vector<float> noise = Noise(n);
    for (int i = 0; i < n; ++i)
        x[i] = noise[i];
    if (inverse)
    {
        // An FFTW_ESTIMATE plan does not overwrite the arrays while planning; it fills c with the
        // noise's spectrum, which the timed c2r plan transforms back.
        fftwf_plan fwd = fftwf_plan_dft_r2c_1d(n, x, c, FFTW_ESTIMATE);
        fftwf_execute(fwd);
        fftwf_destroy_plan(fwd);
    }
    for (auto _ : state)
    {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(c);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
    fftwf_free(x);
    fftwf_free(c);
}
#endif

// The transform lengths, from 512 to 16384.
void Sizes(benchmark::internal::Benchmark* b)
{
    for (int n : {512, 1024, 2048, 4096, 16384})
        b->Arg(n);
}
} // namespace

// Every level is timed forward; only AVX is also timed inverse.
BENCHMARK_CAPTURE(OwnFft, generic_forward, kVynfLevelGeneric, false)->Apply(Sizes);
BENCHMARK_CAPTURE(OwnFft, sse2_forward, kVynfLevelSSE2, false)->Apply(Sizes);
BENCHMARK_CAPTURE(OwnFft, sse3_forward, kVynfLevelSSE3, false)->Apply(Sizes);
BENCHMARK_CAPTURE(OwnFft, sse4_forward, kVynfLevelSSE4, false)->Apply(Sizes);
BENCHMARK_CAPTURE(OwnFft, avx_forward, kVynfLevelAVX, false)->Apply(Sizes);
BENCHMARK_CAPTURE(OwnFft, avx_inverse, kVynfLevelAVX, true)->Apply(Sizes);
#ifdef KESTRIN_HAVE_FFTW
BENCHMARK_CAPTURE(Fftw, fftw_r2c_measure, false)->Apply(Sizes);
BENCHMARK_CAPTURE(Fftw, fftw_c2r_measure, true)->Apply(Sizes);
#endif

BENCHMARK_MAIN();
