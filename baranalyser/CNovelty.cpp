/*
 * Turns feature frames into a novelty curve. Compute samples the nearest frame at each time,
 * removes their mean and stores cosine distances between the samples, either all pairs or only the
 * first kernelSize lags. GetCurve slides a Gaussian-tapered checkerboard kernel along those
 * distances. FillSimilarity writes the distances out as similarities, and FindPhase folds a curve
 * by a period. Compute comes first, and Length must come before GetCurve, which reads the length
 * that Length stored.
 */
#include "baranalyser/CNovelty.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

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

// kernelSize is at least 2 so that MakeKernel never divides by a half of 0.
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
    // A Gaussian rising toward the middle, mirrored into the second half: size 4 and sigma 1 give
    // 0.607, 0.882, 0.882, 0.607.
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
        // For size 5, indices 0 to 2 fall in the first half, and 3 and 4 in the second.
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
    // A zero vector gives a product of 0 and the distance 0.5; otherwise the result is 1 minus the
    // cosine, 0 for vectors alike and 2 for opposite ones.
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
        // A time without a usable frame samples a zero vector, which still counts toward the mean.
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
        // Removing the mean makes the distances compare each vector's deviation from the average.
        vynfFunctionTable.MulC_I(m, static_cast<float>(1.0 / n), dims);
        for (int k = 0; k < n; ++k)
            vynfFunctionTable.Sub_I(sampled.Entry(k), m, dims);
    }

    const int columns = n + padCount;
    if (type == kTypeAllPairs)
    {
        band.Free();
        pairs.Build(sampled, columns);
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
    // Row r, column offset + c holds the distance of vectors c and c + r; with 100 vectors and 8
    // lags, c runs from 0 to 91.
    const int count = sampled.count - lags;
    const int dims = sampled.dims;
    if (count <= 0)
        return;
    for (int c = 0; c < count; ++c)
        for (int r = 0; r < lags; ++r)
            band.rows[r][offset + c] = CosineDistance(sampled.Entry(c), sampled.Entry(c + r), dims);
}

int CNovelty::Length()
{
    const int columns = Columns();
    // With 100 vectors and kernelSize 8, the padded length is 104 - 9 = 95 and the unpadded one
    // 100 - 9 + 4 = 95, of which GetCurve skips the first 4.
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
    if (type == kTypeAllPairs)
    {
        // The curve reads only the first lags: they are computed here.
        band.Allocate(rowsHeld, columns);
        for (int r = 0; r < rowsHeld; ++r)
            pairs.LagDistances(r, band.rows[r]);
    }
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
            // Cell (column, column + r) takes kernel weight (i, i + r); r stops at the kernel's
            // edge, at the rows held and at the last column of lag r.
            for (int r = 0; r < kernelSize - i && r < rowsHeld && column < columns - r; ++r)
            {
                const float product = DistanceRow(r)[column] * k[r];
                acc += product;
            }
        }
        // With similarity as 1 - distance, wherever no cell is cut off this value is the
        // kernel-weighted similarity minus the constant sum of the kernel's upper triangle.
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
    return band.rows[r];
}

void CNovelty::FillSimilarity(CTBuffer<float>& out, bool transposed) const
{
    const int columns = Columns();
    std::vector<float> lag(type == kTypeAllPairs ? static_cast<size_t>(columns) : 0);
    for (int r = 0; r < columns && r < RowsHeld(); ++r)
    {
        const float* src = lag.data();
        if (type == kTypeAllPairs)
            pairs.LagDistances(r, lag.data());
        else
            src = DistanceRow(r);
        for (int c = 0; c < columns - r; ++c)
        {
            // out[r][c] (or out[c][r] when transposed) gets 1 minus the distance stored at lag r,
            // column c; cells outside out are skipped.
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
        // Every residue sums the same number of entries: 10 entries and period 4 add entries r and
        // r + 4, leaving 8 and 9 out; with count <= period every sum is 0.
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
    // With kernelSize 8, period 3 and no padding, a residue of 1 becomes (1 + 4 % 3) % 3 = 2.
    return (residue + measured % period) % period;
}
