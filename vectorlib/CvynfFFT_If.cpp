/*
 * Holds the parts of the FFT objects that every level shares. These are aligned object storage,
 * window filling and copying, the argument check used before creation, and the precomputed plan.
 * The plan holds a bit-reversal table and the twiddle tables that a level's transform reads. Build
 * allocates every plan array and fills the tables; Release frees them all and nulls the pointers.
 */
#include "vectorlib/CvynfFFT_If.h"

#include <cmath>
#include <cstring>

#include "vectorlib/vynfErrors.h"
#include "vectorlib/vynfFFTFactories.h"
#include "vectorlib/vynfFFTPlan.h"
#include "vectorlib/vynfLevels.h"
#include "vectorlib/vynfMemory.h"
#include "vectorlib/vynfPowerOfTwo.h"

namespace
{
// Storage of FFT objects: pointers inside need 8, the allocator gives 16.
constexpr int kObjectAlignmentBytes = 16;
constexpr int kMinBlockLength = 4;

// cos and sin of 2 pi k / n in double, exact at the quarter turns so that
// the twiddles of the axes are exactly 0 and +-1.
void CosSin(long long k, long long n, double& c, double& s)
{
    // k is reduced first so the quarter-turn tests see 0 ... n-1; k 12 with n 8 becomes 4, which
    // matches 2k == n and gives -1 and 0.
    k %= n;
    if (4 * k == n)
    {
        c = 0.0;
        s = 1.0;
        return;
    }
    if (2 * k == n)
    {
        c = -1.0;
        s = 0.0;
        return;
    }
    if (4 * k == 3 * n)
    {
        c = 0.0;
        s = -1.0;
        return;
    }
    if (k == 0)
    {
        c = 1.0;
        s = 0.0;
        return;
    }
    const double angle = 2.0 * M_PI * static_cast<double>(k) / static_cast<double>(n);
    c = std::cos(angle);
    s = std::sin(angle);
}

// sin or cos of a float argument, evaluated in double and rounded once.
float SinOf(float x)
{
    return static_cast<float>(std::sin(static_cast<double>(x)));
}

float CosOf(float x)
{
    return static_cast<float>(std::cos(static_cast<double>(x)));
}
} // namespace

// fftLength is blockLength times zeroPadFactor; 512 and 4 give N = 2048.
CvynfFFT_If::CvynfFFT_If(int blockLength_, int zeroPadFactor)
    : fftLength(blockLength_ * zeroPadFactor), blockLength(blockLength_)
{
}

CvynfFFT_If::~CvynfFFT_If() = default;

void* CvynfFFT_If::operator new(std::size_t size)
{
    return vynfAllocAligned(static_cast<int>(size), kObjectAlignmentBytes);
}

void CvynfFFT_If::operator delete(void* p)
{
    vynfFree(p);
}

void CvynfFFT_If::MakeWindow(int windowType)
{
    // Without a window array, nothing is written.
    if (window == nullptr)
        return;
    const int L = blockLength;
    const float pi = kVynfPi;
    switch (windowType)
    {
    case kRectangular:
        for (int i = 0; i < L; ++i)
            window[i] = 1.0f;
        break;
    case kSine:
        for (int i = 0; i < L; ++i)
            window[i] = SinOf(pi * static_cast<float>(i + 1) / static_cast<float>(L + 1));
        break;
    case kHann:
        for (int i = 0; i < L; ++i)
            window[i] = 0.5f * (1.0f - CosOf(2.0f * pi * static_cast<float>(i + 1) / static_cast<float>(L + 1)));
        break;
    case kHamming:
        for (int i = 0; i < L; ++i)
            window[i] = 0.54f - 0.46f * CosOf(2.0f * pi * static_cast<float>(i) / static_cast<float>(L - 1));
        break;
    case kBlackman:
        for (int i = 0; i < L; ++i)
        {
            const float a1 = 2.0f * pi * static_cast<float>(i) / static_cast<float>(L - 1);
            const float a2 = 4.0f * pi * static_cast<float>(i) / static_cast<float>(L - 1);
            window[i] = 0.42f - 0.5f * CosOf(a1) + 0.08f * CosOf(a2);
        }
        break;
    case kTriangular:
    case kTriangularSquared:
        // With one sample, d would be 0.
        if (L < 2)
            break;
        {
            const float d = static_cast<float>(L - 1) / 2.0f;
            // Only the first half is computed, and each value is mirrored. L is a power of two of
            // at least 4 when it has passed vynfCheckFftArguments, so the two halves cover every
            // sample. For example, L 4 gives d 1.5 and the weights 0, 2/3, 2/3, 0.
            for (int i = 0; i < L / 2; ++i)
            {
                float w = 1.0f - (d - static_cast<float>(i)) / d;
                if (windowType == kTriangularSquared)
                    w = w * w;
                window[i] = w;
                window[L - 1 - i] = w;
            }
        }
        break;
    case kCustom:
        // A custom window starts as zeros until SetWindow supplies the values.
        std::memset(window, 0, sizeof(float) * static_cast<unsigned>(L));
        break;
    default:
        break;
    }
}

int CvynfFFT_If::GetWindow(float* dst) const
{
    if (dst != nullptr && window != nullptr)
        std::memcpy(dst, window, sizeof(float) * static_cast<unsigned>(blockLength));
    // blockLength is returned even when nothing is copied, so a null dst asks only for the size.
    return blockLength;
}

void CvynfFFT_If::SetWindow(const float* src)
{
    if (window == nullptr)
        return;
    if (src == nullptr)
        std::memset(window, 0, sizeof(float) * static_cast<unsigned>(blockLength));
    else
        std::memcpy(window, src, sizeof(float) * static_cast<unsigned>(blockLength));
}

int vynfCheckFftArguments(int blockLength, int zeroPadFactor, int windowType)
{
    if (blockLength < kMinBlockLength || !vynfIsPowerOfTwo(blockLength))
        return kVynErrInvalidArgument;
    if (zeroPadFactor < 1 || !vynfIsPowerOfTwo(zeroPadFactor))
        return kVynErrInvalidArgument;
    // The product is formed in long long so it cannot overflow int before the comparison; 2^20
    // times 2^20 is refused.
    if (static_cast<long long>(blockLength) * zeroPadFactor > kVynfMaxPowerOfTwo)
        return kVynErrInvalidArgument;
    if (windowType < CvynfFFT_If::kRectangular || windowType >= CvynfFFT_If::kNumWindowTypes)
        return kVynErrInvalidArgument;
    return kVynErrNone;
}

void VynfFftPlan::Build(int n_, int alignment)
{
    n = n_;
    // m = n/2 sizes bitrev, re and im; pairs holds n floats.
    m = n_ / 2;
    // Each stage of half-size h = 4, 8, ... below m needs h entries at offset h-4. The stages
    // together need m-4 entries: for m 32, the stages 4, 8 and 16 fill entries 0 ... 27.
    const int stageTwiddles = m > 4 ? m - 4 : 0;
    const int splitTwiddles = m / 2 + 1;
    bitrev = static_cast<int*>(vynfAllocAligned(static_cast<int>(sizeof(int)) * m, alignment));
    stageCos = vynfgen::AllocFloats(stageTwiddles, alignment);
    stageSin = vynfgen::AllocFloats(stageTwiddles, alignment);
    splitCos = vynfgen::AllocFloats(splitTwiddles, alignment);
    splitSin = vynfgen::AllocFloats(splitTwiddles, alignment);
    re = vynfgen::AllocFloats(m, alignment);
    im = vynfgen::AllocFloats(m, alignment);
    pairs = vynfgen::AllocFloats(n, alignment);

    // For example, with m 8 and 3 bits, j 1 (001) maps to 4 (100) and j 6 (110) maps to 3 (011).
    const int bits = vynfCeilLog2(m);
    for (int j = 0; j < m; ++j)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((j >> b) & 1) << (bits - 1 - b);
        bitrev[j] = r;
    }
    for (int h = 4; h < m; h *= 2)
    {
        for (int k = 0; k < h; ++k)
        {
            double c = 0.0, s = 0.0;
            // Stage twiddles are angles 2 pi k / 2h; their sine is stored negated, unlike the
            // split sine below.
            CosSin(k, 2 * h, c, s);
            stageCos[h - 4 + k] = static_cast<float>(c);
            stageSin[h - 4 + k] = static_cast<float>(-s);
        }
    }
    // The split twiddles are angles 2 pi k / n for k from 0 to m/2 inclusive.
    for (int k = 0; k < splitTwiddles; ++k)
    {
        double c = 0.0, s = 0.0;
        CosSin(k, n, c, s);
        splitCos[k] = static_cast<float>(c);
        splitSin[k] = static_cast<float>(s);
    }
}

void VynfFftPlan::Release()
{
    // Each pointer is nulled after it is freed, so the plan keeps no address of released memory.
    for (float** p : {&stageCos, &stageSin, &splitCos, &splitSin, &re, &im, &pairs})
    {
        vynfFree(*p);
        *p = nullptr;
    }
    vynfFree(bitrev);
    bitrev = nullptr;
}
