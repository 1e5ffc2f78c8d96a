#include "baranalyser/CNovelty.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include <emmintrin.h>

#include "vectorlib/vynfFunctionTable.h"

namespace
{
constexpr double kE = 2.7182817459106445; // e as the float nearest to it
constexpr int kSampledGrowth = 200;
}

namespace vynquentor
{
float L2Norm(const float* x, int n)
{
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float square = x[i] * x[i];
        sum += square;
    }
    return std::sqrt(sum);
}
} // namespace vynquentor

CNovelty::CNovelty(int noveltyType, int size, float width)
    : type(noveltyType), kernelSize(std::max(size, 2)), sigma(width)
{
    MakeKernel();
}

void CNovelty::MakeKernel()
{
    const int size = kernelSize;
    const int half = size / 2;
    std::vector<float> taper(static_cast<size_t>(size));
    for (int i = 0; i < half; ++i)
    {
        const double u = static_cast<double>(i - half) * sigma / half;
        const float x = static_cast<float>(-0.5 * u * u);
        taper[static_cast<size_t>(i)] = static_cast<float>(std::pow(kE, static_cast<double>(x)));
    }
    for (int i = half; i < size; ++i)
        taper[static_cast<size_t>(i)] = taper[static_cast<size_t>(size - 1 - i)];

    // Checkerboard: +1 within a half, -1 across the halves.
    kernel.Allocate(size, size);
    for (int i = 0; i < size; ++i)
    {
        const int qi = static_cast<float>(i / static_cast<float>(size)) >= 0.5f ? 1 : 0;
        for (int j = 0; j < size; ++j)
        {
            const int qj = static_cast<float>(j / static_cast<float>(size)) >= 0.5f ? 1 : 0;
            const float sign = qi == qj ? 1.0f : -1.0f;
            kernel.rows[i][j] = taper[static_cast<size_t>(j)] * taper[static_cast<size_t>(i)] * sign;
        }
    }
}

float CNovelty::CosineDistance(const float* a, const float* b, int n)
{
    float dot = 0.0f;
    float squares = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float product = a[i] * b[i];
        dot += product;
        const float square = a[i] * a[i];
        squares += square;
    }
    const float d = static_cast<float>(static_cast<double>(vynquentor::L2Norm(b, n)) * std::sqrt(static_cast<double>(squares)));
    if (d == 0.0f)
        return 0.5f;
    return 1.0f - dot / d;
}

void CNovelty::Compute(const CTimedTBuffer<float>& frames, const CTBuffer<float>& sampleTimes, bool withPad)
{
    pad = withPad;
    const int padCount = pad ? kernelSize / 2 : 0;
    const int n = sampleTimes.numRows > 0 ? sampleTimes.length : 0;
    const int dims = frames.dims;

    mean.Allocate(1, dims);
    times.Allocate(1, n);
    if (n > 0)
        std::memcpy(times.rows[0], sampleTimes.rows[0], sizeof(float) * static_cast<unsigned>(n));
    // Room for every vector at once; the growth step only matters beyond it.
    sampled.Init(std::max(kSampledGrowth, n + 1), kSampledGrowth, dims);

    std::vector<float> zeros(static_cast<size_t>(dims), 0.0f);
    float* m = mean.rows[0];
    for (int k = 0; k < n; ++k)
    {
        const float* v = zeros.data();
        if (frames.count > 0)
        {
            const int idx = frames.NearestIndex(times.rows[0][k]);
            if (idx >= 0 && idx < frames.count)
                v = frames.Entry(idx);
        }
        sampled.Append(v, times.rows[0][k]);
        vynfFunctionTable.Add_I(m, v, dims);
    }
    if (n > 0)
    {
        vynfFunctionTable.MulC_I(m, static_cast<float>(1.0 / n), dims);
        for (int k = 0; k < n; ++k)
            vynfFunctionTable.Sub_I(sampled.Entry(k), m, dims);
    }

    const int columns = n + padCount;
    if (type == kTypeAllPairs)
    {
        pairs.Allocate(columns);
        PairDistances();
    }
    else
    {
        band.Allocate(kernelSize, columns);
        BandDistances(kernelSize);
    }
}

void CNovelty::BandDistances(int lags)
{
    const int offset = pad ? lags / 2 : 0;
    const int count = sampled.count - lags;
    const int dims = sampled.dims;
    if (count <= 0)
        return;
    for (int c = 0; c < count; ++c)
        for (int r = 0; r < lags; ++r)
            band.rows[r][offset + c] = CosineDistance(sampled.Entry(c), sampled.Entry(c + r), dims);
}

void CNovelty::PairDistances()
{
    const int columns = pairs.Size();
    const int count = std::min(sampled.count, columns);
    const int dims = sampled.dims;
    // The cells beyond the pairs (padding) hold no distance: 0.
    for (int r = 0; r < columns; ++r)
    {
        const int computed = std::max(count - r, 0);
        std::fill(pairs.Lag(r) + computed, pairs.Lag(r) + (columns - r), 0.0f);
    }
    if (count <= 0)
        return;

    // The norms are the same for every pair a vector takes part in, so they
    // are computed once; each distance is still the one that CosineDistance
    // gives.
    std::vector<float> norm(static_cast<size_t>(count));
    std::vector<double> root(static_cast<size_t>(count));
    // The vectors transposed: value i of vector c at i * count + c, so that
    // the values i of neighbouring pairs lie side by side.
    std::vector<float> byDim(static_cast<size_t>(dims) * static_cast<size_t>(count));
    for (int c = 0; c < count; ++c)
    {
        const float* a = sampled.Entry(c);
        float squares = 0.0f;
        for (int i = 0; i < dims; ++i)
        {
            const float square = a[i] * a[i];
            squares += square;
            byDim[static_cast<size_t>(i) * static_cast<size_t>(count) + static_cast<size_t>(c)] = a[i];
        }
        // The same float sum that L2Norm takes the root of.
        norm[static_cast<size_t>(c)] = std::sqrt(squares);
        root[static_cast<size_t>(c)] = std::sqrt(static_cast<double>(squares));
    }

    // Lag rows are filled one after another, which keeps the writes in
    // order. Each pair's dot product sums its products in increasing i in
    // single precision, exactly as CosineDistance does; sixteen pairs of a
    // row run side by side in the four lanes of four accumulators.
    constexpr int kLanes = 4;
    constexpr int kBlock = 4 * kLanes;
    const float* x = byDim.data();
    const size_t stride = static_cast<size_t>(count);
    for (int r = 0; r < count; ++r)
    {
        float* row = pairs.Lag(r);
        const int pairsInRow = count - r;
        auto finish = [&](int c, float dot) {
            const float d = static_cast<float>(static_cast<double>(norm[static_cast<size_t>(c + r)]) * root[static_cast<size_t>(c)]);
            row[c] = d == 0.0f ? 0.5f : 1.0f - dot / d;
        };
        // finish for the pairs c ... c + 3, lane by lane the same operations
        // (the product of the norms in double, rounded to float once).
        auto finish4 = [&](int c, __m128 dot) {
            const __m128 later = _mm_loadu_ps(norm.data() + c + r);
            const __m128d low = _mm_mul_pd(_mm_cvtps_pd(later), _mm_loadu_pd(root.data() + c));
            const __m128d high = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(later, later)), _mm_loadu_pd(root.data() + c + 2));
            const __m128 d = _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
            const __m128 distance = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_div_ps(dot, d));
            const __m128 zero = _mm_cmpeq_ps(d, _mm_setzero_ps());
            _mm_storeu_ps(row + c, _mm_or_ps(_mm_and_ps(zero, _mm_set1_ps(0.5f)), _mm_andnot_ps(zero, distance)));
        };
        int c = 0;
        for (; c + kBlock <= pairsInRow; c += kBlock)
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
            finish4(c, d0);
            finish4(c + 4, d1);
            finish4(c + 8, d2);
            finish4(c + 12, d3);
        }
        for (; c < pairsInRow; ++c)
        {
            const float* a = x + c;
            float dot = 0.0f;
            for (int i = 0; i < dims; ++i, a += stride)
            {
                const float product = a[0] * a[r];
                dot += product;
            }
            finish(c, dot);
        }
    }
}

int CNovelty::Length()
{
    const int columns = Columns();
    length = columns - kernelSize - 1 + (pad ? 0 : kernelSize / 2);
    return length;
}

void CNovelty::GetCurve(CTimedTBuffer<float>& out)
{
    const int start = pad ? 0 : kernelSize / 2;
    const int entries = length - start;
    if (entries <= 0)
        return;
    const int columns = Columns();
    const int rowsHeld = std::min(kernelSize, RowsHeld());
    for (int h = 0; h < entries; ++h)
    {
        // Minus the kernel-weighted upper triangle of the distances among
        // the kernelSize vectors from column h on, summed in order. A cell
        // beyond the pairs holds no distance and adds nothing.
        float acc = 0.0f;
        for (int i = 0; i < kernelSize; ++i)
        {
            const int column = h + i;
            const float* k = kernel.rows[i] + i;
            for (int r = 0; r < kernelSize - i && r < rowsHeld && column < columns - r; ++r)
            {
                const float product = DistanceRow(r)[column] * k[r];
                acc += product;
            }
        }
        out.Append(-acc, times.rows[0][h]);
    }
}

void CNovelty::GetSize(int* rows, int* cols) const
{
    if (rows != nullptr)
        *rows = RowsHeld();
    if (cols != nullptr)
        *cols = Columns();
}

int CNovelty::Columns() const
{
    return type == kTypeAllPairs ? pairs.Size() : band.length;
}

int CNovelty::RowsHeld() const
{
    return type == kTypeAllPairs ? pairs.Size() : band.numRows;
}

const float* CNovelty::DistanceRow(int r) const
{
    return type == kTypeAllPairs ? pairs.Lag(r) : band.rows[r];
}

void CNovelty::FillSimilarity(CTBuffer<float>& out, bool transposed) const
{
    const int columns = Columns();
    for (int r = 0; r < columns && r < RowsHeld(); ++r)
    {
        const float* src = DistanceRow(r);
        for (int c = 0; c < columns - r; ++c)
        {
            const float similarity = -src[c] + 1.0f;
            if (transposed)
            {
                if (c < out.numRows && r < out.length)
                    out.rows[c][r] = similarity;
            }
            else if (r < out.numRows && c < out.length)
            {
                out.rows[r][c] = similarity;
            }
        }
    }
}

void CNovelty::TakeSimilarity(CLagTriangle& out)
{
    out.Free();
    if (type != kTypeAllPairs)
        return;
    const int columns = pairs.Size();
    for (int r = 0; r < columns; ++r)
    {
        float* row = pairs.Lag(r);
        for (int c = 0; c < columns - r; ++c)
            row[c] = -row[c] + 1.0f;
    }
    out.Swap(pairs);
}

int CNovelty::FindPhase(const CTimedTBuffer<float>& curve, int period) const
{
    if (period < 1)
        return 0;
    const int count = curve.count;
    CTBuffer<float> folded;
    folded.Allocate(1, period);
    for (int r = 0; r < period; ++r)
    {
        float sum = 0.0f;
        for (int k = 0; static_cast<long long>(k) * period < static_cast<long long>(count) - period; ++k)
            sum += curve.Entry(r + k * period)[0];
        folded.rows[0][r] = sum;
    }
    float largest = 0.0f;
    int residue = 0;
    vynfFunctionTable.MaxIndex(folded.rows[0], &largest, &residue, period);
    // Entry h of an unpadded curve measures a change at the start of vector
    // h + kernelSize / 2: the phase is that vector's residue. (For bar periods
    // that divide kernelSize / 2 this changes nothing.)
    const int measured = pad ? 0 : kernelSize / 2;
    return (residue + measured % period) % period;
}
