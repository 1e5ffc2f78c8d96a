/*
 * Fits a constant-spacing grid to a beat list. ScoreLag sums triangular kernel weights for
 * confident beats found near each beat plus a lag. BuildBeatGrid brackets the lag of 32 steps
 * around the average tempo's estimate and picks the phase by summing the same weights per offset.
 * It then appends marks until one reaches the last tracked beat.
 */
#include "beattracker/BeatGridRefinement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "beattracker/CBeatMarksIf.h"
#include "vectorlib/vynf.h"

namespace
{
constexpr double kHalfWidthSeconds = 0.01;  // a partner beat counts within 10 ms
constexpr double kStepsPerSearch = 32.0;    // the lag searched spans 32 grid steps
constexpr double kSearchRange = 0.01;       // +-1 % around the average tempo's lag
constexpr float kStrengthFactor = 0.99f;    // partner beats need 99 % of the mean confidence
// Each bracketing round shrinks the step to about three quarters.
constexpr double kStepShrink = 0.75;

bool StrictlyIncreasing(const BeatMark* marks, int n)
{
    for (int i = 1; i < n; ++i)
    {
        if (marks[i].position <= marks[i - 1].position)
            return false;
    }
    return true;
}

// The index that the scan from 0 reaches while |target - p(i)| strictly falls.
int ScanNearest(const BeatMark* marks, int n, long long target)
{
    // The scan stops at the first distance that fails to fall, so on unordered positions it can
    // return a local nearest. Ties keep the earlier index.
    int k = 0;
    long long d = std::llabs(target - marks[0].position);
    for (int i = 1; i < n; ++i)
    {
        const long long e = std::llabs(target - marks[i].position);
        if (e >= d)
            break;
        d = e;
        k = i;
    }
    return k;
}

// The same index found by bisection; valid only for strictly increasing positions.
int BisectNearest(const BeatMark* marks, int n, long long target)
{
    int lo = 0;
    int hi = n;
    while (lo < hi)
    {
        const int mid = lo + (hi - lo) / 2;
        if (marks[mid].position < target)
            lo = mid + 1;
        else
            hi = mid;
    }
    // lo is the first position at or after target. A tie with its predecessor goes to the
    // predecessor, as in ScanNearest.
    if (lo == n)
        return n - 1;
    if (lo == 0)
        return 0;
    return marks[lo].position - target < target - marks[lo - 1].position ? lo : lo - 1;
}

double ScoreLag(const BeatMark* marks, int n, bool sorted, int lag, double halfWidth, const float* kernelCentre,
                float minStrength)
{
    if (n <= 1)
        return 0.0;
    long double sum = 0.0L;
    for (int j = 1; j < n; ++j)
    {
        const long long t = static_cast<long long>(marks[j].position) + lag;
        const int k = sorted ? BisectNearest(marks, n, t) : ScanNearest(marks, n, t);
        const long long d = t - marks[k].position;
        // d may be negative; kernelCentre points mid-kernel so either side can be read. Beats
        // beyond halfWidth add nothing.
        if (marks[k].value3 >= minStrength && static_cast<double>(std::llabs(d)) <= halfWidth)
            sum += kernelCentre[d];
    }
    return static_cast<double>(sum);
}

int FloorHalf(long long a, long long b)
{
    // The mean is floored in double, also for negatives: (3, 6) gives 4 and (-3, 0) gives -2.
    return vynfSaturateToInt(std::floor(static_cast<double>(a + b) / 2.0));
}
} // namespace

double GridScore(const BeatMark* marks, int n, int lag, double halfWidth, const float* kernelCentre,
                 float minStrength)
{
    if (marks == nullptr || kernelCentre == nullptr || n <= 1)
        return 0.0;
    return ScoreLag(marks, n, StrictlyIncreasing(marks, n), lag, halfWidth, kernelCentre, minStrength);
}

BeatGridInfo BuildBeatGrid(const BeatMark* marks, int n, int sampleRate, int bestDownbeat, float averageTempo,
                           CBeatMarksIf* out, float* gridTempo)
{
    BeatGridInfo info;
    // Cleared first so that every early return leaves 0.
    if (gridTempo != nullptr)
        *gridTempo = 0.0f;
    if (marks == nullptr || out == nullptr || gridTempo == nullptr || n < 2 || sampleRate <= 0 ||
        !std::isfinite(averageTempo) || !(averageTempo > 0.0f))
        return info;

    // base is 30 sampleRate / tempo: 44100 Hz at 120 gives 11025 samples, so lagEstimate = 352800.
    const double base = 30.0 * sampleRate / averageTempo;
    const double lagEstimate = kStepsPerSearch * base;
    // A spacing under one sample, or a lag too large for the bracket's int arithmetic, gives no
    // grid.
    if (!(base >= 1.0) || lagEstimate > std::numeric_limits<int>::max() / 2.0)
        return info;

    vynfInit(-1);
    // At 44100 Hz, halfWidth is 441. The kernel falls linearly from 1 at a match to 0 at that
    // distance.
    const double halfWidth = sampleRate * kHalfWidthSeconds;
    const int kernelLength = 2 * vynfSaturateToInt(halfWidth + 1.0);
    auto freeFloats = [](float* p) { vynfFunctionTable.Free(&p); };
    std::unique_ptr<float, decltype(freeFloats)> kernelBlock(vynfFunctionTable.Alloc(kernelLength), freeFloats);
    float* kernel = kernelBlock.get();
    vynfFunctionTable.Zero(kernel, kernelLength);
    const int centre = vynfSaturateToInt(halfWidth + 0.5);
    for (int i = 0; i < halfWidth; ++i)
    {
        const float w = static_cast<float>(1.0 - i / halfWidth);
        kernel[centre + i] = w;
        kernel[centre - i] = w;
    }
    const float* kernelCentre = kernel + centre;

    const bool sorted = StrictlyIncreasing(marks, n);
    float strengthSum = 0.0f;
    for (int i = 0; i < n; ++i)
        strengthSum += marks[i].value3;
    const float minStrength = kStrengthFactor * strengthSum / static_cast<float>(n);
    auto score = [&](int lag) { return ScoreLag(marks, n, sorted, lag, halfWidth, kernelCentre, minStrength); };

    // Bracketing search for the lag of 32 steps.
    int lo = vynfSaturateToInt((1.0 - kSearchRange) * lagEstimate);
    int hi = vynfSaturateToInt((1.0 + kSearchRange) * lagEstimate);
    int mid = FloorHalf(lo, hi);
    int step = mid - lo;
    double sLo = score(lo);
    double sHi = score(hi);
    double sMid = score(mid);
    for (;;)
    {
        step = vynfSaturateToInt(std::floor(step * kStepShrink + 0.5) + 0.1);
        // A peak at mid re-brackets around it. Otherwise mid moves halfway towards the better end,
        // and on ties only the step shrinks.
        if (sMid > sHi && sMid > sLo)
        {
            lo = mid - step;
            hi = mid + step;
            sLo = score(lo);
            sHi = score(hi);
        }
        else
        {
            if (sLo > sMid && sLo > sHi)
            {
                hi = mid;
                mid = FloorHalf(mid, lo);
                sHi = score(hi);
                sMid = score(mid);
            }
            if (sMid < sHi && sLo < sHi)
            {
                lo = mid;
                mid = FloorHalf(mid, hi);
                sLo = score(lo);
                sMid = score(mid);
            }
        }
        // The search ends once mid is within two samples of lo or the step is at most 2.
        if (std::abs(lo - mid) <= 2 || step <= 2)
            break;
    }

    // One grid step: 352800 / 32 = 11025 samples, which gives back 120 from 30 × 44100 / 11025.
    const double spacing = mid / kStepsPerSearch;
    if (!(spacing >= 1.0))
        return info;
    const float tempo = static_cast<float>(30.0 * sampleRate / spacing);

    // Phase: the offset at which grid step j meets the tracked beat j steps
    // after the one nearest the downbeat most closely.
    const int k0 = vynfSaturateToInt(bestDownbeat / spacing);
    int nearest = 0;
    {
        // Unlike ScanNearest, this scan goes on through equal distances, so a tie settles on the
        // later beat.
        long long d = std::llabs(static_cast<long long>(marks[0].position) - bestDownbeat);
        for (int i = 1; i < n; ++i)
        {
            const long long e = std::llabs(static_cast<long long>(marks[i].position) - bestDownbeat);
            if (e > d)
                break;
            d = e;
            nearest = i;
        }
    }
    // Each j touches only the phases within the kernel's reach, so the sums
    // are gathered per phase (in increasing j, as a phase-by-phase scan adds them).
    const int numPhases = vynfSaturateToInt(std::ceil(spacing + 1.0));
    std::vector<double> phaseSums(static_cast<std::size_t>(numPhases) + 1, 0.0);
    const int reach = vynfSaturateToInt(halfWidth) + 2;
    for (int j = 1; j < n; ++j)
    {
        const long long iRaw = static_cast<long long>(nearest) - k0 + j;
        const int i = static_cast<int>(std::clamp<long long>(iRaw, 0, n - 1));
        const double p = marks[i].position;
        const double gridJ = j * spacing;
        // centreF is the phase at which step j lands exactly on this beat. Only phases within
        // reach of it can be within halfWidth.
        const double centreF = p - gridJ;
        const long long first = std::max<long long>(0, static_cast<long long>(std::floor(centreF)) - reach);
        const long long last = std::min<long long>(numPhases, static_cast<long long>(std::ceil(centreF)) + reach);
        for (long long phi = first; phi <= last; ++phi)
        {
            if (!(static_cast<double>(phi) < spacing + 1.0))
                break;
            const int d = vynfSaturateToInt(p - (gridJ + static_cast<double>(phi)) + 0.5);
            if (std::abs(d) <= halfWidth)
                phaseSums[static_cast<std::size_t>(phi)] += kernelCentre[d];
        }
    }
    double best = 0.0;
    double bestPhase = mid;
    for (int phi = 0; phi < spacing + 1.0 && phi <= numPhases; ++phi)
    {
        // The strict comparison keeps the lowest phase among equal sums, and a zero total leaves
        // phaseFound false.
        if (phaseSums[static_cast<std::size_t>(phi)] > best)
        {
            best = phaseSums[static_cast<std::size_t>(phi)];
            bestPhase = phi;
        }
    }
    info.phaseFound = best > 0.0;

    double x = 0.0;
    if (info.phaseFound)
    {
        // Folds the phase into one spacing: with spacing 11025, a phase of 300 goes to -21750,
        // then -10725, then 300.
        x = bestPhase - 2.0 * spacing;
        while (x < 0.0)
            x += spacing;
    }
    else
    {
        // Nothing near any grid phase: keep the grid on the tracked beat nearest the downbeat.
        x = std::fmod(marks[nearest].position - k0 * spacing, spacing);
        if (x < 0.0)
            x += spacing;
    }
    const int start = vynfSaturateToInt(x + 0.5);

    const int lastTracked = marks[n - 1].position;
    for (long long k = 0;; ++k)
    {
        // Each mark is rounded from k × spacing + start, so rounding does not accumulate.
        const int g = vynfSaturateToInt(k * spacing + start + 0.5);
        if (out->AddMark(g, 1.0f, tempo, 1.0f) != kVynErrNone)
            break;
        ++info.numMarks;
        if (g >= lastTracked || g == std::numeric_limits<int>::max())
            break;
    }

    *gridTempo = tempo;
    // The tempo and info are filled even when AddMark refused the first mark, leaving numMarks at
    // 0.
    info.lag = mid;
    info.spacing = spacing;
    info.start = start;
    return info;
}
