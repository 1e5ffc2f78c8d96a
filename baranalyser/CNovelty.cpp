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
        band.Allocate(columns, columns);
        BandDistances(0);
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
    if (lags > 0)
    {
        for (int c = 0; c < count; ++c)
            for (int r = 0; r < lags; ++r)
                band.rows[r][offset + c] = CosineDistance(sampled.Entry(c), sampled.Entry(c + r), dims);
        return;
    }

    // All pairs. The norms are the same for every pair a vector takes part
    // in, so they are computed once; each distance is still the one that
    // CosineDistance gives. Lag rows are filled one after another, which
    // keeps the writes in order.
    std::vector<float> norm(static_cast<size_t>(count));
    std::vector<double> root(static_cast<size_t>(count));
    for (int c = 0; c < count; ++c)
    {
        const float* a = sampled.Entry(c);
        float squares = 0.0f;
        for (int i = 0; i < dims; ++i)
        {
            const float square = a[i] * a[i];
            squares += square;
        }
        // The same float sum that L2Norm takes the root of.
        norm[static_cast<size_t>(c)] = std::sqrt(squares);
        root[static_cast<size_t>(c)] = std::sqrt(static_cast<double>(squares));
    }
    for (int r = 0; r < count && r < band.numRows; ++r)
    {
        float* row = band.rows[r];
        for (int c = 0; c + r < count; ++c)
        {
            const float* a = sampled.Entry(c);
            const float* b = sampled.Entry(c + r);
            float dot = 0.0f;
            for (int i = 0; i < dims; ++i)
            {
                const float product = a[i] * b[i];
                dot += product;
            }
            const float d = static_cast<float>(static_cast<double>(norm[static_cast<size_t>(c + r)]) * root[static_cast<size_t>(c)]);
            row[offset + c] = d == 0.0f ? 0.5f : 1.0f - dot / d;
        }
    }
}

int CNovelty::Length()
{
    const int columns = band.length;
    length = columns - kernelSize - 1 + (pad ? 0 : kernelSize / 2);
    return length;
}

void CNovelty::GetCurve(CTimedTBuffer<float>& out)
{
    const int start = pad ? 0 : kernelSize / 2;
    const int entries = length - start;
    if (entries <= 0)
        return;
    const int rowsHeld = std::min(kernelSize, band.numRows);
    for (int h = 0; h < entries; ++h)
    {
        // Minus the kernel-weighted upper triangle of the distances among
        // the kernelSize vectors from column h on, summed in order.
        float acc = 0.0f;
        for (int i = 0; i < kernelSize; ++i)
        {
            const int column = h + i;
            const float* k = kernel.rows[i] + i;
            for (int r = 0; r < kernelSize - i && r < rowsHeld; ++r)
            {
                const float product = band.rows[r][column] * k[r];
                acc += product;
            }
        }
        out.Append(-acc, times.rows[0][h]);
    }
}

void CNovelty::GetSize(int* rows, int* cols) const
{
    if (rows != nullptr)
        *rows = band.numRows;
    if (cols != nullptr)
        *cols = band.length;
}

void CNovelty::FillSimilarity(CTBuffer<float>& out, bool transposed) const
{
    const int columns = band.length;
    for (int r = 0; r < columns && r < band.numRows; ++r)
    {
        const float* src = band.rows[r];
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

void CNovelty::TakeSimilarity(CTBuffer<float>& out)
{
    const int columns = band.length;
    for (int r = 0; r < columns && r < band.numRows; ++r)
    {
        float* row = band.rows[r];
        for (int c = 0; c < columns - r; ++c)
            row[c] = -row[c] + 1.0f;
    }
    // Cells beyond the pairs were never written and stay 0, as in a fresh matrix.
    SwapBufferStorage(out, band);
    band.Free();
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
