#include "baranalyser/CPairSimilarity.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <emmintrin.h>

namespace
{
// Sixteen pairs run side by side in the four lanes of four accumulators.
constexpr int kLanes = 4;
constexpr int kBlock = 4 * kLanes;

// The distances of four pairs from their dot products and the products of
// their norms (in double, two lanes each): each lane rounds its product to
// float once and gives 1 - dot / d, or 0.5 where d is 0, as the scalar
// Finish does.
inline __m128 Distances4(__m128 dot, __m128d low, __m128d high)
{
    const __m128 d = _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
    const __m128 distance = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_div_ps(dot, d));
    const __m128 zero = _mm_cmpeq_ps(d, _mm_setzero_ps());
    return _mm_or_ps(_mm_and_ps(zero, _mm_set1_ps(0.5f)), _mm_andnot_ps(zero, distance));
}

// -distance + 1, lane by lane: the sign flipped, then 1 added.
inline __m128 Similarities4(__m128 distance)
{
    return _mm_add_ps(_mm_xor_ps(distance, _mm_set1_ps(-0.0f)), _mm_set1_ps(1.0f));
}

inline float Similarity(float distance)
{
    return -distance + 1.0f;
}
} // namespace

void CPairSimilarity::Build(const CTimedTBuffer<float>& vectors, int n)
{
    Free();
    const int held = std::max(std::min(vectors.count, n), 0);
    const int width = vectors.dims;
    byDim.resize(static_cast<size_t>(width) * static_cast<size_t>(held));
    norm.resize(static_cast<size_t>(held));
    root.resize(static_cast<size_t>(held));
    for (int c = 0; c < held; ++c)
    {
        const float* a = vectors.Entry(c);
        float squares = 0.0f;
        for (int i = 0; i < width; ++i)
        {
            const float square = a[i] * a[i];
            squares += square;
            byDim[static_cast<size_t>(i) * static_cast<size_t>(held) + static_cast<size_t>(c)] = a[i];
        }
        // The same float sum that L2Norm takes the root of.
        norm[static_cast<size_t>(c)] = std::sqrt(squares);
        root[static_cast<size_t>(c)] = std::sqrt(static_cast<double>(squares));
    }
    size = std::max(n, 0);
    count = held;
    dims = width;
}

void CPairSimilarity::Free()
{
    std::vector<float>().swap(byDim);
    std::vector<float>().swap(norm);
    std::vector<double>().swap(root);
    size = 0;
    count = 0;
    dims = 0;
}

void CPairSimilarity::Swap(CPairSimilarity& other) noexcept
{
    std::swap(size, other.size);
    std::swap(count, other.count);
    std::swap(dims, other.dims);
    byDim.swap(other.byDim);
    norm.swap(other.norm);
    root.swap(other.root);
}

float CPairSimilarity::Finish(int a, int b, float dot) const
{
    const float d = static_cast<float>(static_cast<double>(norm[static_cast<size_t>(b)]) * root[static_cast<size_t>(a)]);
    return d == 0.0f ? 0.5f : 1.0f - dot / d;
}

float CPairSimilarity::At(int a, int b) const
{
    if (a > b)
        std::swap(a, b);
    if (b >= count)
        return Similarity(0.0f);
    const float* x = byDim.data();
    const size_t stride = static_cast<size_t>(count);
    float dot = 0.0f;
    for (int i = 0; i < dims; ++i, x += stride)
    {
        const float product = x[a] * x[b];
        dot += product;
    }
    return Similarity(Finish(a, b, dot));
}

void CPairSimilarity::Lag(int r, float* out) const
{
    LagValues<true>(r, out);
}

void CPairSimilarity::LagDistances(int r, float* out) const
{
    LagValues<false>(r, out);
}

template <bool kSimilarity>
void CPairSimilarity::LagValues(int r, float* out) const
{
    // The pairs reaching into the padding have distance 0.
    const int computed = std::max(count - r, 0);
    std::fill(out + computed, out + (size - r), kSimilarity ? Similarity(0.0f) : 0.0f);

    const float* x = byDim.data();
    const size_t stride = static_cast<size_t>(count);
    auto store4 = [&](int c, __m128 dot) {
        const __m128 later = _mm_loadu_ps(norm.data() + c + r);
        const __m128d low = _mm_mul_pd(_mm_cvtps_pd(later), _mm_loadu_pd(root.data() + c));
        const __m128d high = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(later, later)), _mm_loadu_pd(root.data() + c + 2));
        const __m128 distance = Distances4(dot, low, high);
        _mm_storeu_ps(out + c, kSimilarity ? Similarities4(distance) : distance);
    };
    int c = 0;
    for (; c + kBlock <= computed; c += kBlock)
    {
        __m128 d0 = _mm_setzero_ps();
        __m128 d1 = _mm_setzero_ps();
        __m128 d2 = _mm_setzero_ps();
        __m128 d3 = _mm_setzero_ps();
        const float* a = x + c;
        for (int i = 0; i < dims; ++i, a += stride)
        {
            const float* b = a + r;
            d0 = _mm_add_ps(d0, _mm_mul_ps(_mm_loadu_ps(a), _mm_loadu_ps(b)));
            d1 = _mm_add_ps(d1, _mm_mul_ps(_mm_loadu_ps(a + 4), _mm_loadu_ps(b + 4)));
            d2 = _mm_add_ps(d2, _mm_mul_ps(_mm_loadu_ps(a + 8), _mm_loadu_ps(b + 8)));
            d3 = _mm_add_ps(d3, _mm_mul_ps(_mm_loadu_ps(a + 12), _mm_loadu_ps(b + 12)));
        }
        store4(c, d0);
        store4(c + 4, d1);
        store4(c + 8, d2);
        store4(c + 12, d3);
    }
    for (; c < computed; ++c)
    {
        const float* a = x + c;
        float dot = 0.0f;
        for (int i = 0; i < dims; ++i, a += stride)
        {
            const float product = a[0] * a[r];
            dot += product;
        }
        const float distance = Finish(c, c + r, dot);
        out[c] = kSimilarity ? Similarity(distance) : distance;
    }
}

void CPairSimilarity::Around(int p, int from, int to, float* out) const
{
    const float* x = byDim.data();
    const size_t stride = static_cast<size_t>(count);

    // Positions before p are the earlier vectors of their pairs; p itself
    // and those after it the later ones. With p in the padding every pair
    // of the first part has distance 0.
    const int earlierEnd = std::min(to, p);
    int k = from;
    if (p >= count)
    {
        for (; k < earlierEnd; ++k)
            out[k - from] = Similarity(0.0f);
    }
    else
    {
        const __m128d laterNorm = _mm_set1_pd(static_cast<double>(norm[static_cast<size_t>(p)]));
        auto store4 = [&](int j, __m128 dot) {
            const __m128d low = _mm_mul_pd(laterNorm, _mm_loadu_pd(root.data() + j));
            const __m128d high = _mm_mul_pd(laterNorm, _mm_loadu_pd(root.data() + j + 2));
            _mm_storeu_ps(out + (j - from), Similarities4(Distances4(dot, low, high)));
        };
        for (; k + kBlock <= earlierEnd; k += kBlock)
        {
            __m128 d0 = _mm_setzero_ps();
            __m128 d1 = _mm_setzero_ps();
            __m128 d2 = _mm_setzero_ps();
            __m128 d3 = _mm_setzero_ps();
            const float* a = x + k;
            for (int i = 0; i < dims; ++i, a += stride)
            {
                const __m128 b = _mm_set1_ps(a[p - k]);
                d0 = _mm_add_ps(d0, _mm_mul_ps(_mm_loadu_ps(a), b));
                d1 = _mm_add_ps(d1, _mm_mul_ps(_mm_loadu_ps(a + 4), b));
                d2 = _mm_add_ps(d2, _mm_mul_ps(_mm_loadu_ps(a + 8), b));
                d3 = _mm_add_ps(d3, _mm_mul_ps(_mm_loadu_ps(a + 12), b));
            }
            store4(k, d0);
            store4(k + 4, d1);
            store4(k + 8, d2);
            store4(k + 12, d3);
        }
        for (; k < earlierEnd; ++k)
            out[k - from] = At(k, p);
    }

    k = std::max(k, p);
    const int laterEnd = std::min(to, count);
    if (k < laterEnd)
    {
        const __m128d earlierRoot = _mm_set1_pd(root[static_cast<size_t>(p)]);
        auto store4 = [&](int j, __m128 dot) {
            const __m128 later = _mm_loadu_ps(norm.data() + j);
            const __m128d low = _mm_mul_pd(_mm_cvtps_pd(later), earlierRoot);
            const __m128d high = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(later, later)), earlierRoot);
            _mm_storeu_ps(out + (j - from), Similarities4(Distances4(dot, low, high)));
        };
        for (; k + kBlock <= laterEnd; k += kBlock)
        {
            __m128 d0 = _mm_setzero_ps();
            __m128 d1 = _mm_setzero_ps();
            __m128 d2 = _mm_setzero_ps();
            __m128 d3 = _mm_setzero_ps();
            const float* b = x + k;
            for (int i = 0; i < dims; ++i, b += stride)
            {
                const __m128 a = _mm_set1_ps(b[p - k]);
                d0 = _mm_add_ps(d0, _mm_mul_ps(a, _mm_loadu_ps(b)));
                d1 = _mm_add_ps(d1, _mm_mul_ps(a, _mm_loadu_ps(b + 4)));
                d2 = _mm_add_ps(d2, _mm_mul_ps(a, _mm_loadu_ps(b + 8)));
                d3 = _mm_add_ps(d3, _mm_mul_ps(a, _mm_loadu_ps(b + 12)));
            }
            store4(k, d0);
            store4(k + 4, d1);
            store4(k + 8, d2);
            store4(k + 12, d3);
        }
        for (; k < laterEnd; ++k)
            out[k - from] = At(p, k);
    }
    for (k = std::max(k, p); k < to; ++k)
        out[k - from] = Similarity(0.0f);
}
