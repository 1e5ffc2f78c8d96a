// The generic level: plain loops in index order, every intermediate rounded to
// float. The accelerated levels must reproduce these results bit for bit
// (except the two stated differences), so each formula here is the reference.

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "vectorlib/CvynfFFT_If.h"
#include "vectorlib/vynfFFTFactories.h"
#include "vectorlib/vynfLevels.h"
#include "vectorlib/vynfMemory.h"

namespace vynfgen
{
namespace
{
// Shared test for a null pointer or a count below 1. Most callers return without writing when it
// holds.
bool Bad(const void* p, int n)
{
    return p == nullptr || n < 1;
}
} // namespace

void Nop() {}

void Exp_I(float* srcDst, int n)
{
    if (Bad(srcDst, n))
        return;
    for (int i = 0; i < n; ++i)
        srcDst[i] = std::exp(srcDst[i]);
}

// Negates only the imaginary parts of pairs 1 ... N/2 - 1. perm[0] and perm[1] hold the real DC
// and N/2 values and are left as they are. For N = 8, only perm[3], perm[5] and perm[7] flip.
void ConjPerm_I(float* perm, int N)
{
    if (perm == nullptr || N < 4)
        return;
    for (int k = 1; k < N / 2; ++k)
        perm[2 * k + 1] = -perm[2 * k + 1];
}

// *pp is cleared after freeing, so a second Free on the same pointer hands null to vynfFree, which
// does nothing.
void Free(float** pp)
{
    if (pp == nullptr)
        return;
    vynfFree(*pp);
    *pp = nullptr;
}

// re needs N/2 + 1 entries and im needs N/2, with im[0] never read; the N/2 value goes to dst[1].
// For N = 4 the result is {re0, re2, re1, im1}.
void ReImToPerm(float* dst, const float* re, const float* im, int N)
{
    if (dst == nullptr || re == nullptr || im == nullptr || N < 2)
        return;
    dst[0] = re[0];
    dst[1] = re[N / 2];
    for (int k = 1; k < N / 2; ++k)
    {
        dst[2 * k] = re[k];
        dst[2 * k + 1] = im[k];
    }
}

// The inverse of ReImToPerm. im[0] and im[N/2] are left unwritten.
void PermToReIm(float* re, float* im, const float* perm, int N)
{
    if (re == nullptr || im == nullptr || perm == nullptr || N < 2)
        return;
    re[0] = perm[0];
    re[N / 2] = perm[1];
    for (int k = 1; k < N / 2; ++k)
    {
        re[k] = perm[2 * k];
        im[k] = perm[2 * k + 1];
    }
}

void AddComplex_I(float* srcDst, const float* src, int numComplex)
{
    // The INT_MAX / 2 bound keeps 2 * numComplex from overflowing. Interleaved (re, im) pairs add
    // as one float array twice as long.
    if (Bad(srcDst, numComplex) || src == nullptr || numComplex > INT_MAX / 2)
        return;
    // Through the bound table, so the level's own Add_I runs.
    auto add = vynfFunctionTable.Add_I != nullptr ? vynfFunctionTable.Add_I : vynfTableGeneric.Add_I;
    // Before the first vynfInit every slot is null, so the generic Add_I stands in.
    add(srcDst, src, 2 * numComplex);
}

// Clamping comes before the log, so any input below level becomes log(value). With level = value =
// 1e-6, an input of 0 gives about -13.8 rather than -inf.
void ThresholdLtLn_I(float* srcDst, float level, float value, int n)
{
    if (Bad(srcDst, n))
        return;
    for (int i = 0; i < n; ++i)
    {
        if (srcDst[i] < level)
            srcDst[i] = value;
        srcDst[i] = std::log(srcDst[i]);
    }
}

void SinCos(float* sinDst, float* cosDst, const float* src, int n)
{
    if (Bad(src, n) || sinDst == nullptr || cosDst == nullptr)
        return;
    for (int i = 0; i < n; ++i)
    {
        const float x = src[i];
        sinDst[i] = std::sin(x);
        cosDst[i] = std::cos(x);
    }
}

// Shifts by pi, adds floor(-y / 2 pi) whole turns of 2 pi (zero or negative), and shifts back. For
// src = 3 pi / 2: y = 5 pi / 2, q = -1.25, floor gives -2, t = -3 pi / 2, and the result is -pi /
// 2.
void PhaseWrap(float* dst, const float* src, int n)
{
    if (Bad(dst, n) || src == nullptr)
        return;
    for (int i = 0; i < n; ++i)
    {
        const float y = src[i] + kVynfPi;
        const float q = y * kVynfMinusInvTwoPi;
        const float shift = std::floor(q) * kVynfTwoPi;
        const float t = y + shift;
        dst[i] = t + kVynfPi;
    }
}

// Pair 0 holds two real values, DC and N/2, which are multiplied separately. Every later pair adds
// the complex product (ar + i ai)(br + i bi). With numPairs = 1, only dst[0] and dst[1] change.
void MulAccPerm(float* dst, const float* a, const float* b, int numPairs)
{
    if (Bad(dst, numPairs) || a == nullptr || b == nullptr)
        return;
    dst[0] += a[0] * b[0];
    dst[1] += a[1] * b[1];
    for (int k = 1; k < numPairs; ++k)
    {
        const float ar = a[2 * k], ai = a[2 * k + 1];
        const float br = b[2 * k], bi = b[2 * k + 1];
        const float re = ar * br - ai * bi;
        const float im = ar * bi + ai * br;
        dst[2 * k] += re;
        dst[2 * k + 1] += im;
    }
}

void Mean(const float* src, float* mean, int n)
{
    if (mean == nullptr)
        return;
    if (Bad(src, n))
    {
        *mean = 0.0f;
        return;
    }
    // Summed in index order into one float. For example, {1, 2, 3, 4} gives 10 / 4 = 2.5. A null
    // src or n < 1 writes 0 instead.
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += src[i];
    *mean = sum / static_cast<float>(n);
}

void StdDev(const float* src, float* stdDev, int n)
{
    if (stdDev == nullptr)
        return;
    // One value has no spread; its callers test "> 0".
    if (Bad(src, n) || n == 1)
    {
        *stdDev = 0.0f;
        return;
    }
    // Uses two passes: the mean first, then the squared deviations from it, divided by n - 1. For
    // {1, 2, 3}: mean 2, q = 1 + 0 + 1 = 2, and sqrt(2 / 2) = 1.
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += src[i];
    const float m = sum / static_cast<float>(n);
    float q = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float d = src[i] - m;
        const float d2 = d * d;
        q += d2;
    }
    *stdDev = std::sqrt(q / static_cast<float>(n - 1));
}

void DotProd(const float* a, const float* b, float* result, int n)
{
    if (result == nullptr)
        return;
    if (Bad(a, n) || b == nullptr)
    {
        *result = 0.0f;
        return;
    }
    // Accumulated in index order into one float. A null a or b, or n < 1, writes 0.
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float p = a[i] * b[i];
        sum += p;
    }
    *result = sum;
}

// The strict > keeps the first of equal minima. If every input is NaN, the result is +inf at index
// 0. Bad input writes 0 at index 0.
void MinIndex(const float* src, float* min, int* index, int n)
{
    if (min == nullptr || index == nullptr)
        return;
    // Starting from +inf keeps any finite minimum; a NaN is never taken.
    float best = std::numeric_limits<float>::infinity();
    int at = 0;
    if (!Bad(src, n))
    {
        for (int i = 0; i < n; ++i)
        {
            if (best > src[i])
            {
                best = src[i];
                at = i;
            }
        }
    }
    else
        best = 0.0f;
    *min = best;
    *index = at;
}

float* AllocFloats(int n, int alignment)
{
    // The upper bound keeps n * sizeof(float) inside int. n = 0 passes, and with the default hook
    // it still gets a block. A failing hook throws from vynfAllocAligned.
    if (n < 0 || n > INT_MAX / static_cast<int>(sizeof(float)))
        throw std::bad_alloc();
    return static_cast<float*>(vynfAllocAligned(n * static_cast<int>(sizeof(float)), alignment));
}

namespace
{
// Everything from here on has internal linkage, so other files reach these only through
// vynfTableGeneric.
void Sub_I(float* srcDst, const float* src, int n)
{
    if (Bad(srcDst, n) || src == nullptr)
        return;
    for (int i = 0; i < n; ++i)
        srcDst[i] = srcDst[i] - src[i];
}

void AddProduct(float* srcDst, const float* a, const float* b, int n)
{
    if (Bad(srcDst, n) || a == nullptr || b == nullptr)
        return;
    for (int i = 0; i < n; ++i)
    {
        const float p = a[i] * b[i];
        srcDst[i] = srcDst[i] + p;
    }
}

void Add_I(float* srcDst, const float* src, int n)
{
    if (Bad(srcDst, n) || src == nullptr)
        return;
    for (int i = 0; i < n; ++i)
        srcDst[i] = srcDst[i] + src[i];
}

// Pair 0 scales the DC and N/2 reals separately. Later pairs are the complex product (a + ib)(c +
// id). Both inputs are read into locals before either output is written, because the result shares
// srcDst.
void MulPerm_I(float* srcDst, const float* src, int numPairs)
{
    if (Bad(srcDst, numPairs) || src == nullptr)
        return;
    srcDst[0] *= src[0];
    srcDst[1] *= src[1];
    for (int k = 1; k < numPairs; ++k)
    {
        const float a = srcDst[2 * k], b = srcDst[2 * k + 1];
        const float c = src[2 * k], d = src[2 * k + 1];
        srcDst[2 * k] = a * c - b * d;
        srcDst[2 * k + 1] = b * c + a * d;
    }
}

// dst gets numPairs entries: |DC| first, then |pair k| for k >= 1, while perm[1] is never read.
// dst[k] is written only after perm[2k] and perm[2k+1] are read, and 2k > k, which is why dst may
// equal perm. A pair (3, 4) gives 5.
void MagnitudePerm(float* dst, const float* perm, int numPairs)
{
    if (Bad(dst, numPairs) || perm == nullptr)
        return;
    dst[0] = std::fabs(perm[0]);
    for (int k = 1; k < numPairs; ++k)
    {
        const float re = perm[2 * k], im = perm[2 * k + 1];
        const float sum = re * re + im * im;
        dst[k] = std::sqrt(sum);
    }
}

void ThresholdLt_I(float* srcDst, float level, float value, int n)
{
    if (Bad(srcDst, n))
        return;
    for (int i = 0; i < n; ++i)
        if (srcDst[i] < level)
            srcDst[i] = value;
}

void ThresholdGt_I(float* srcDst, float level, float value, int n)
{
    if (Bad(srcDst, n))
        return;
    for (int i = 0; i < n; ++i)
        if (srcDst[i] > level)
            srcDst[i] = value;
}

void AddC_I(float* srcDst, float value, int n)
{
    if (Bad(srcDst, n))
        return;
    for (int i = 0; i < n; ++i)
        srcDst[i] = srcDst[i] + value;
}

void Zero(float* dst, int n)
{
    if (Bad(dst, n))
        return;
    for (int i = 0; i < n; ++i)
        dst[i] = 0.0f;
}

// In place works as in MagnitudePerm, because dst[k] is written after the pair at index 2k has
// been read.
void PhasePerm(float* dst, const float* perm, int numPairs)
{
    if (Bad(dst, numPairs) || perm == nullptr)
        return;
    dst[0] = kVynfPi;
    for (int k = 1; k < numPairs; ++k)
    {
        const float re = perm[2 * k], im = perm[2 * k + 1];
        dst[k] = (re == 0.0f && im != 0.0f) ? kVynfHalfPi : std::atan2(im, re);
    }
}

void Sqrt_I(float* srcDst, int n)
{
    if (Bad(srcDst, n))
        return;
    for (int i = 0; i < n; ++i)
        srcDst[i] = std::sqrt(srcDst[i]);
}

void MaxEvery_I(float* srcDst, const float* src, int n)
{
    if (Bad(srcDst, n) || src == nullptr)
        return;
    // Takes src unless it is strictly below srcDst. A NaN in either array therefore makes src[i]
    // the result, and equal values copy src.
    for (int i = 0; i < n; ++i)
        if (!(src[i] < srcDst[i]))
            srcDst[i] = src[i];
}

void Div_I(float* srcDst, const float* src, int n)
{
    if (Bad(srcDst, n) || src == nullptr)
        return;
    for (int i = 0; i < n; ++i)
        srcDst[i] = srcDst[i] / src[i];
}

void Mul_I(float* srcDst, const float* src, int n)
{
    if (Bad(srcDst, n) || src == nullptr)
        return;
    for (int i = 0; i < n; ++i)
        srcDst[i] = srcDst[i] * src[i];
}

void MulC_I(float* srcDst, float value, int n)
{
    if (Bad(srcDst, n))
        return;
    for (int i = 0; i < n; ++i)
        srcDst[i] = srcDst[i] * value;
}

// Reports the last of several equal maxima; a NaN is never taken.
void MaxIndex(const float* src, float* max, int* index, int n)
{
    if (max == nullptr || index == nullptr)
        return;
    if (Bad(src, n))
    {
        *max = 0.0f;
        *index = 0;
        return;
    }
    // The <= lets a later equal value replace the current best, so {2, 5, 5} gives 5 at index 2.
    // If every input is NaN, max stays -inf at index 0.
    float best = -std::numeric_limits<float>::infinity();
    int at = 0;
    for (int i = 0; i < n; ++i)
    {
        if (best <= src[i])
        {
            best = src[i];
            at = i;
        }
    }
    *max = best;
    *index = at;
}

void Abs_I(float* srcDst, int n)
{
    if (Bad(srcDst, n))
        return;
    for (int i = 0; i < n; ++i)
        srcDst[i] = std::fabs(srcDst[i]);
}

float* Alloc(int n)
{
    // The generic level asks for 4 bytes; the allocator raises that to 16.
    return AllocFloats(n, 4);
}
} // namespace
} // namespace vynfgen

// Positional aggregate initialisation: each entry must sit at its slot number, 37 in all. Many
// slots share a signature, so two swapped entries still compile but bind the wrong function.
const VynfFunctionTable vynfTableGeneric = {
    vynfgen::Nop,           vynfgen::Exp_I,         vynfgen::Sub_I,          vynfgen::DestroyCcf,
    vynfgen::AddProduct,    vynfgen::Add_I,         vynfgen::ConjPerm_I,     vynfgen::PhaseWrap,
    vynfgen::MulAccPerm,    vynfgen::MulPerm_I,     vynfgen::Free,           vynfgen::ReImToPerm,
    vynfgen::ThresholdLtLn_I, vynfgen::MinIndex,    vynfgen::PermToReIm,     vynfgen::MagnitudePerm,
    vynfgen::Mean,          vynfgen::CreateCcf,     vynfgen::DotProd,        vynfgen::ThresholdLt_I,
    vynfgen::AddC_I,        vynfgen::Zero,          vynfDestroyFftGen,       vynfgen::PhasePerm,
    vynfgen::Sqrt_I,        vynfCreateFftGen,       vynfgen::MaxEvery_I,     vynfgen::Div_I,
    vynfgen::SinCos,        vynfgen::Mul_I,         vynfgen::MulC_I,         vynfgen::MaxIndex,
    vynfgen::StdDev,        vynfgen::Abs_I,         vynfgen::AddComplex_I,   vynfgen::ThresholdGt_I,
    vynfgen::Alloc,
};
