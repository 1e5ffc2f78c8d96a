/*
 * Builds, once per spectrum geometry, a 40-filter triangular bank over the bins and a 26 x 40
 * cosine table. Process then sums each filter's weighted magnitudes over its non-zero bins, takes
 * decimal logarithms and multiplies them by the table's rows. Each call overwrites the energies
 * and coefficients, so GetValues copies the last frame's.
 */
#include "baranalyser/MFCC.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vectorlib/vynfFunctionTable.h"

namespace
{
constexpr int kNumEdges = MFCC::kNumFilters + 2;
constexpr int kNumLinearEdges = 13;              // edges 0 ... 12 are evenly spaced
constexpr float kFirstEdgeHz = 133.3332977294922f; // before the divisor
constexpr float kLinearSpacingHz = 66.66666412353516f;
constexpr float kLogSpacingRatio = 1.0711703300476074f;
constexpr double kPi = 3.1415927410125732;
constexpr double kLog10OfE = 0.4342945;
}

MFCC::MFCC(int numBins, float divisor, float rate)
    : CvynFeatureBase(numBins, rate)
{
    // Process never changes value, so it keeps the divisor.
    value = divisor;
    // A negative bin count becomes 0, which leaves empty filter rows, while frameLength keeps the
    // count as passed.
    numBins = std::max(numBins, 0);
    filterbank.Allocate(kNumFilters, numBins);
    dct.Allocate(kNumCoefficients, kNumFilters);
    energies.Allocate(1, kNumFilters);
    coefficients.Allocate(1, kNumCoefficients);
    bandScratch.Allocate(1, kNumFilters);
    binScratch.Allocate(1, numBins);

    // Edge frequencies, each rounded to float: linear up to edge 12, then a
    // constant ratio.
    float edges[kNumEdges];
    const float first = kFirstEdgeHz / divisor;
    for (int k = 0; k < kNumLinearEdges; ++k)
        edges[k] = first + static_cast<float>(k) * kLinearSpacingHz;
    // Edges 13 ... 41 are edge 12 times successive powers of the ratio, each power accumulated in
    // float.
    float ratio = kLogSpacingRatio;
    for (int m = 1; m < kNumEdges - kNumLinearEdges + 1; ++m)
    {
        edges[kNumLinearEdges - 1 + m] = edges[kNumLinearEdges - 1] * ratio;
        ratio = ratio * kLogSpacingRatio;
    }

    // Bin j lies at j * rate / (2 * numBins): with 2048 bins at 11025 Hz, bin 1 is at about 2.69
    // Hz.
    const float binsPerHzInverse = static_cast<float>(numBins) / (rate * 0.5f);
    for (int i = 0; i < kNumFilters; ++i)
    {
        const float lower = edges[i] / divisor;
        const float centre = edges[i + 1] / divisor;
        const float upper = edges[i + 2] / divisor;
        // Half the width times this height is 1, so each triangle has unit area.
        const float height = 2.0f / (upper - lower);
        float* w = filterbank.rows[i];
        firstBin[i] = numBins;
        endBin[i] = 0;
        for (int j = 0; j < numBins; ++j)
        {
            const float f = static_cast<float>(j) / binsPerHzInverse;
            float weight = 0.0f;
            // The rising side includes the centre but not lower, and the falling side excludes
            // upper, so both outer edges weigh 0.
            if (lower < f && f <= centre)
                weight = height * (f - lower) / (centre - lower);
            else if (centre < f && f < upper)
                weight = height * (upper - f) / (upper - centre);
            w[j] = weight;
            if (weight != 0.0f)
            {
                firstBin[i] = std::min(firstBin[i], j);
                endBin[i] = j + 1;
            }
        }
        // A filter with no non-zero weight gets the range 0 ... 0, so Process sums nothing and
        // stores energy 0.
        if (endBin[i] == 0)
            firstBin[i] = 0;
    }

    // This is sqrt(2 / 40) for every row; row 0 is multiplied by sqrt(2) / 2 below, giving 1 /
    // sqrt(40).
    const float scale = static_cast<float>(1.0 / static_cast<double>(std::sqrt(20.0f)));
    for (int c = 0; c < kNumCoefficients; ++c)
        for (int j = 0; j < kNumFilters; ++j)
        {
            // The angle is c * (2j + 1) * pi / 80, rounded to float before the cosine.
            const float angle = static_cast<float>(c * (2 * j + 1) * kPi * 0.5 / kNumFilters);
            dct.rows[c][j] = static_cast<float>(std::cos(static_cast<double>(angle))) * scale;
        }
    vynfFunctionTable.MulC_I(dct.rows[0], static_cast<float>(std::sqrt(2.0) * 0.5), kNumFilters);
}

int MFCC::Process(const float* input, int n)
{
    float* e = energies.rows[0];
    float* coeffs = coefficients.rows[0];
    std::fill(e, e + kNumFilters, 0.0f);
    std::fill(coeffs, coeffs + kNumCoefficients, 0.0f);
    // A longer input is cut to numBins bins.
    n = std::min(n, filterbank.length);

    // Products and sums in single precision and index order; bins outside a
    // filter only ever add zeros.
    for (int i = 0; i < kNumFilters; ++i)
    {
        const float* w = filterbank.rows[i];
        const int end = std::min(endBin[i], n);
        float sum = 0.0f;
        for (int j = firstBin[i]; j < end; ++j)
        {
            const float product = input[j] * w[j];
            sum += product;
        }
        // A zero or negative sum stores 0 instead of the logarithm's infinity or NaN.
        e[i] = sum > 0.0f ? static_cast<float>(std::log(static_cast<double>(sum)) * kLog10OfE) : 0.0f;
    }

    float* band = bandScratch.rows[0];
    for (int c = 0; c < kNumCoefficients; ++c)
    {
        const float* d = dct.rows[c];
        float sum = 0.0f;
        for (int j = 0; j < kNumFilters; ++j)
        {
            band[j] = e[j] * d[j];
            sum += band[j];
        }
        coeffs[c] = sum;
    }
    return 0;
}

int MFCC::GetValues(float* dst) const
{
    std::memcpy(dst, coefficients.rows[0], sizeof(float) * kNumCoefficients);
    return 0;
}
