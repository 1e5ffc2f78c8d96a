/*
 * Measures one frame's level. The first n samples, capped at the buffer length, are copied into
 * the zero-padded buffer and squared in place. They are then summed and turned into decibels by
 * LevelOfSum.
 */
#include "baranalyser/RMS.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vectorlib/vynfFunctionTable.h"

namespace
{
constexpr double kLog10OfE = 0.4342944920063019;
}

RMS::RMS(int length, float rate)
    : CvynFeatureBase(length, rate)
{
    buffer.Allocate(1, std::max(length, 0));
}

int RMS::Process(const float* input, int n)
{
    value = 0.0f;
    n = std::min(n, buffer.length);
    if (n <= 0)
        return 0;
    float* b = buffer.rows[0];
    vynfFunctionTable.Zero(b, buffer.length);
    std::memcpy(b, input, sizeof(float) * static_cast<unsigned>(n));
    vynfFunctionTable.Mul_I(b, b, n);

    // Single precision, in index order.
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += b[i];
    value = LevelOfSum(sum, n);
    return 0;
}

float RMS::LevelOfSum(float sum, int n)
{
    if (sum == 0.0f)
        return 0.0f;
    const float meanSquare = sum * (1.0f / static_cast<float>(n));
    // ln(sqrt(ms)) × log10(e) is log10 of the root mean square, so a mean square of 0.01 gives a
    // root of 0.1 and a level of -10.
    return 10.0f * static_cast<float>(std::log(std::sqrt(static_cast<double>(meanSquare))) * kLog10OfE);
}
