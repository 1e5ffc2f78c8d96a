/*
 * Implements the octave folding, meter normalising and histogram average of tempo values; each
 * function reads only its arguments and keeps no state.
 */
#include "beattracker/PulsorTempo.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vectorlib/vynfSaturate.h"

namespace
{
// The histogram never needs more bins than this: tempo values come from
// beat spacings and stay far inside a few thousand BPM.
constexpr int kMaxHistogramBins = 1 << 16;
// Starting values of the range scan (BPM): a list whose values all lie above
// 500 keeps 500 as the histogram's origin.
constexpr float kInitialMax = 0.0f;
constexpr float kInitialMin = 500.0f;
} // namespace

float FoldTempo(float t, float lo, float hi)
{
    // NaN fails the t > 0 test too, so zero, negative and non-finite tempi return here, before
    // loops that would never end on them.
    if (!std::isfinite(t) || !(t > 0.0f))
        return 0.0f;
    while (t > hi)
        t *= 0.5f;
    while (t < lo)
        t *= 2.0f;
    return t;
}

int NormaliseMeter(int d)
{
    // A negative count reads as 0.
    if (d <= 0)
        return d < 0 ? 0 : d;
    // For example 48 becomes 16 here, which the next loop halves to 8.
    while (d % 12 == 0)
        d /= 3;
    while (d > 10 && d % 2 == 0)
        d /= 2;
    return d;
}

float HistogramAverageTempo(const BeatMark* marks, int n, float binWidth)
{
    if (marks == nullptr || n <= 0 || !(binWidth > 0.0f))
        return 0.0f;

    float maxT = kInitialMax;
    float minT = kInitialMin;
    for (int i = 0; i < n; ++i)
    {
        const float t = marks[i].value2;
        if (!std::isfinite(t))
            continue;
        maxT = std::max(maxT, t);
        minT = std::min(minT, t);
    }

    // The bin count is one above the index the bin formula below gives the highest value, so the
    // clamp bites only at the cap or to keep one bin.
    const int numBins =
        std::clamp(vynfSaturateToInt(static_cast<double>((maxT - minT) / binWidth + 1.5f)), 1, kMaxHistogramBins);
    std::vector<int> counts(static_cast<std::size_t>(numBins), 0);
    for (int i = 0; i < n; ++i)
    {
        const float t = marks[i].value2;
        if (!std::isfinite(t))
            continue;
        // The clamp puts values beyond a capped bin count into the last bin.
        const int bin = std::clamp(vynfSaturateToInt(static_cast<double>((t - minT) / binWidth + 0.5f)), 0, numBins - 1);
        ++counts[static_cast<std::size_t>(bin)];
    }
    int best = 0;
    for (int b = 1; b < numBins; ++b)
    {
        if (counts[static_cast<std::size_t>(b)] > counts[static_cast<std::size_t>(best)])
            best = b;
    }

    // With minT 100 and bins of 10, bin 2 averages the values from 115 to 135.
    const float low = binWidth * static_cast<float>(best) + minT - 0.5f * binWidth;
    const float high = binWidth * static_cast<float>(best) + minT + 1.5f * binWidth;
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < n; ++i)
    {
        const float t = marks[i].value2;
        if (std::isfinite(t) && t >= low && t <= high)
        {
            sum += t;
            ++count;
        }
    }
    return count > 0 ? static_cast<float>(sum / count) : 0.0f;
}
