#include "baranalyser/CPairSimilarity.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include <emmintrin.h>

#include "baranalyser/PairBlocksAVX.h"
#include "vectorlib/vynfCpu.h"
#include "vectorlib/vynfMemory.h"

namespace
{
// The blocks are read with aligned 128-bit loads (every block starts a
// multiple of 64 bytes into them).
constexpr int kBlocksAlignmentBytes = alignof(__m128);

inline float Similarity(float distance)
{
    return -distance + 1.0f;
}

// The distances of four pairs from their dot products and the float
// products of their norms: 1 - dot / d, or 0.5 where d is 0, as Distance
// gives for one pair.
inline __m128 Distances4(__m128 dot, __m128 d)
{
    const __m128 distance = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_div_ps(dot, d));
    const __m128 zero = _mm_cmpeq_ps(d, _mm_setzero_ps());
    return _mm_or_ps(_mm_and_ps(zero, _mm_set1_ps(0.5f)), _mm_andnot_ps(zero, distance));
}

// -distance + 1, lane by lane: the sign flipped, then 1 added.
inline __m128 Similarities4(__m128 distance)
{
    return _mm_add_ps(_mm_xor_ps(distance, _mm_set1_ps(-0.0f)), _mm_set1_ps(1.0f));
}

// Two double products rounded to float each, as two lanes of four.
inline __m128 ToFloat(__m128d low, __m128d high)
{
    return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
}
} // namespace

void CPairSimilarity::Build(const CTimedTBuffer<float>& vectors, int n, int maxLevel)
{
    Free();
    const int held = std::max(std::min(vectors.count, n), 0);
    const int width = std::max(vectors.dims, 0);
    const int padded = (held + kBlock - 1) / kBlock * kBlock;
    if (static_cast<long long>(padded) * width > INT_MAX / static_cast<long long>(sizeof(float)))
        throw std::bad_alloc();
    const size_t floats = static_cast<size_t>(std::max(padded * width, 1));
    blocks.reset(static_cast<float*>(vynfAllocAligned(static_cast<int>(floats * sizeof(float)), kBlocksAlignmentBytes)));
    std::memset(blocks.get(), 0, floats * sizeof(float));
    norm.assign(static_cast<size_t>(padded), 0.0f);
    root.assign(static_cast<size_t>(padded), 0.0);
    for (int c = 0; c < held; ++c)
    {
        const float* a = vectors.Entry(c);
        float* to = blocks.get() + static_cast<size_t>(c / kBlock) * kBlock * static_cast<size_t>(width) + c % kBlock;
        float squares = 0.0f;
        for (int i = 0; i < width; ++i)
        {
            const float square = a[i] * a[i];
            squares += square;
            to[static_cast<size_t>(i) * kBlock] = a[i];
        }
        // The same float sum that L2Norm takes the root of.
        norm[static_cast<size_t>(c)] = std::sqrt(squares);
        root[static_cast<size_t>(c)] = std::sqrt(static_cast<double>(squares));
    }
    size = std::max(n, 0);
    count = held;
    dims = width;
    const int level = vynfDispatchLevel.load();
    wide = std::min(level, maxLevel < 0 ? level : maxLevel) >= kVynfLevelAVX;
}

void CPairSimilarity::BlockDeleter::operator()(float* p) const
{
    vynfFree(p);
}

void CPairSimilarity::Free()
{
    blocks.reset();
    std::vector<float>().swap(norm);
    std::vector<double>().swap(root);
    size = 0;
    count = 0;
    dims = 0;
    wide = false;
}

const float* CPairSimilarity::Vector(int k) const
{
    return blocks.get() + static_cast<size_t>(k / kBlock) * kBlock * static_cast<size_t>(dims) + k % kBlock;
}

float CPairSimilarity::Distance(int a, int b) const
{
    if (a > b)
        std::swap(a, b);
    if (b >= count)
        return 0.0f;
    const float* x = Vector(a);
    const float* y = Vector(b);
    float dot = 0.0f;
    for (int i = 0; i < dims; ++i)
    {
        const float product = x[static_cast<size_t>(i) * kBlock] * y[static_cast<size_t>(i) * kBlock];
        dot += product;
    }
    const float d = static_cast<float>(static_cast<double>(norm[static_cast<size_t>(b)]) * root[static_cast<size_t>(a)]);
    return d == 0.0f ? 0.5f : 1.0f - dot / d;
}

float CPairSimilarity::At(int a, int b) const
{
    return Similarity(Distance(a, b));
}

void CPairSimilarity::LagDistances(int r, float* out) const
{
    for (int c = 0; c + r < size; ++c)
        out[c] = Distance(c, c + r);
}

void CPairSimilarity::Around(int p, int from, int to, float* out) const
{
    // Pairs reaching into the padding have distance 0.
    const int end = p < count ? std::min(to, count) : from;
    for (int k = std::max(end, from); k < to; ++k)
        out[k - from] = Similarity(0.0f);
    if (from >= end)
        return;

    // Block by block: the sixteen positions of a block against p side by
    // side, each lane summing its products in increasing index; two blocks
    // at a time where two are wanted, so that eight sums are under way. A
    // block that reaches outside [from, end) is computed whole into `lanes`
    // and only its part inside is copied.
    const float* x = Vector(p);
    const __m128d laterNorm = _mm_set1_pd(static_cast<double>(norm[static_cast<size_t>(p)]));
    const __m128d earlierRoot = _mm_set1_pd(root[static_cast<size_t>(p)]);
    const __m128i pLanes = _mm_set1_epi32(p);
    const size_t blockFloats = static_cast<size_t>(kBlock) * static_cast<size_t>(dims);
    alignas(16) float lanes[kBlock];

    // The distances of the sixteen pairs of the block at `first` from their
    // dot products, as similarities into target.
    auto finish = [&](int first, const __m128* dots, float* target) {
        for (int j = 0; j < 4; ++j)
        {
            // The norm of the later position of each pair times the root
            // of the earlier one: p is the later one for lanes k < p.
            const int k = first + 4 * j;
            __m128 d;
            const __m128 norms = _mm_loadu_ps(norm.data() + k);
            const __m128 whenLater = ToFloat(_mm_mul_pd(_mm_cvtps_pd(norms), earlierRoot),
                                             _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(norms, norms)), earlierRoot));
            if (k >= p)
            {
                d = whenLater;
            }
            else
            {
                const __m128 whenEarlier = ToFloat(_mm_mul_pd(laterNorm, _mm_loadu_pd(root.data() + k)),
                                                   _mm_mul_pd(laterNorm, _mm_loadu_pd(root.data() + k + 2)));
                const __m128 before = _mm_castsi128_ps(
                    _mm_cmplt_epi32(_mm_add_epi32(_mm_set1_epi32(k), _mm_setr_epi32(0, 1, 2, 3)), pLanes));
                d = _mm_or_ps(_mm_and_ps(before, whenEarlier), _mm_andnot_ps(before, whenLater));
            }
            _mm_storeu_ps(target + 4 * j, Similarities4(Distances4(dots[j], d)));
        }
    };

    auto single = [&](int first) {
        const float* b = blocks.get() + static_cast<size_t>(first) * static_cast<size_t>(dims);
        __m128 d[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
        for (int i = 0; i < dims; ++i, b += kBlock)
        {
            const __m128 a = _mm_set1_ps(x[static_cast<size_t>(i) * kBlock]);
            d[0] = _mm_add_ps(d[0], _mm_mul_ps(_mm_load_ps(b), a));
            d[1] = _mm_add_ps(d[1], _mm_mul_ps(_mm_load_ps(b + 4), a));
            d[2] = _mm_add_ps(d[2], _mm_mul_ps(_mm_load_ps(b + 8), a));
            d[3] = _mm_add_ps(d[3], _mm_mul_ps(_mm_load_ps(b + 12), a));
        }
        const bool whole = first >= from && first + kBlock <= end;
        finish(first, d, whole ? out + (first - from) : lanes);
        if (!whole)
        {
            for (int k = std::max(first, from); k < std::min(first + kBlock, end); ++k)
                out[k - from] = lanes[k - first];
        }
    };

    // Runs of whole blocks that lie wholly before p or wholly from p on go
    // to the 256-bit code where the processor has it; the 128-bit code takes
    // two whole blocks at a time, and every block that reaches outside the
    // run or across p alone.
    int first = from / kBlock * kBlock;
    while (first < end)
    {
        const bool inside = first >= from;
        if (wide && inside)
        {
            const bool positionIsLater = first < p;
            const int stop = positionIsLater ? std::min(end, p) : end;
            const int whole = (stop - first) / kBlock;
            if (whole > 0)
            {
                PairBlocksAVX({x, blocks.get() + static_cast<size_t>(first) * static_cast<size_t>(dims), dims, whole,
                               norm.data() + first, root.data() + first, norm[static_cast<size_t>(p)],
                               root[static_cast<size_t>(p)], positionIsLater, out + (first - from)});
                first += whole * kBlock;
                continue;
            }
        }
        if (!wide && inside && first + 2 * kBlock <= end)
        {
            const float* b = blocks.get() + static_cast<size_t>(first) * static_cast<size_t>(dims);
            __m128 d[8] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(),
                           _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
            for (int i = 0; i < dims; ++i, b += kBlock)
            {
                const __m128 a = _mm_set1_ps(x[static_cast<size_t>(i) * kBlock]);
                const float* c = b + blockFloats;
                d[0] = _mm_add_ps(d[0], _mm_mul_ps(_mm_load_ps(b), a));
                d[1] = _mm_add_ps(d[1], _mm_mul_ps(_mm_load_ps(b + 4), a));
                d[2] = _mm_add_ps(d[2], _mm_mul_ps(_mm_load_ps(b + 8), a));
                d[3] = _mm_add_ps(d[3], _mm_mul_ps(_mm_load_ps(b + 12), a));
                d[4] = _mm_add_ps(d[4], _mm_mul_ps(_mm_load_ps(c), a));
                d[5] = _mm_add_ps(d[5], _mm_mul_ps(_mm_load_ps(c + 4), a));
                d[6] = _mm_add_ps(d[6], _mm_mul_ps(_mm_load_ps(c + 8), a));
                d[7] = _mm_add_ps(d[7], _mm_mul_ps(_mm_load_ps(c + 12), a));
            }
            finish(first, d, out + (first - from));
            finish(first + kBlock, d + 4, out + (first + kBlock - from));
            first += 2 * kBlock;
            continue;
        }
        single(first);
        first += kBlock;
    }
}
