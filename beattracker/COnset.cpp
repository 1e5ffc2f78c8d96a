/*
 * Estimates a pulse period and phase for one frequency band of a spectrogram. FrameFlux is called
 * once per spectrum frame and reduces the band's bins to one rise value, using a four-frame ring
 * of past bands. Analyse autocorrelates a curve of numFrames values, takes its strongest lag peak,
 * and scores that peak with a comb of related lags; it returns how far that score beats the best
 * unrelated lag. GetPhase then folds the curve at the chosen period, and ScaleToSamples converts
 * period and phase from frames to samples. peakLags and peakValues are scratch shared by these
 * calls, so GetPhase must come after Analyse.
 */
#include "beattracker/COnset.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "beattracker/CAutocorrelation.h"
#include "vectorlib/vynf.h"

namespace
{
// FrameFlux reads history[0] through history[3], so the ring needs at least four slots.
constexpr int kMinHistory = 4;
constexpr double kRatioFloor = 1e-37; // keeps the ratio finite for empty curves
constexpr int kFractionalCombLimit = 25; // lags above this also get P/2, P/3, ...

int RoundHalfUp(float x)
{
    return vynfSaturateToInt(static_cast<double>(x + 0.5f));
}

float* AllocZeroedFloats(int n)
{
    // At least one element, so that a band narrower than three bins (bandWidth - 2 ≤ 0) still gets
    // a buffer that Release can free.
    const int count = std::max(n, 1);
    float* p = vynfFunctionTable.Alloc(count);
    vynfFunctionTable.Zero(p, count);
    return p;
}
} // namespace

COnset::COnset(int band, float binHz, int historyLengthIn, int numFramesIn)
{
    vynfInit(-1);
    float lower = 4000.0f;
    float upper = 15000.0f;
    if (band == 0)
    {
        lower = 0.0f;
        upper = 200.0f;
    }
    else if (band == 1)
    {
        lower = 800.0f;
        upper = 2200.0f;
    }
    // binStart lies one bin below and binEnd one bin above the rounded band edges, and binStart is
    // clamped at bin 0.
    binStart = std::max(RoundHalfUp(lower / binHz) - 1, 0);
    binEnd = RoundHalfUp(upper / binHz) + 1;
    bandWidth = std::max(binEnd - binStart, 0);
    historyLength = std::max(historyLengthIn, kMinHistory);
    numFrames = std::max(numFramesIn, 0);

    try
    {
        const int n = std::max(numFrames, 1);
        peakLags = new int[n]();
        combLags = new int[n]();
        // A curve of fewer than two values has no lag to look at; the FFT
        // factory then refuses the length and the band reports no period.
        const int length = 2 * vynfNextPowerOfTwo(n);
        CAutocorrelation::CreateInstance(&autocorr, length);
        history = new float*[historyLength]();
        for (int i = 0; i < historyLength; ++i)
            history[i] = AllocZeroedFloats(bandWidth);
        binFlux = AllocZeroedFloats(bandWidth - 2);
        acf = AllocZeroedFloats(length);
        peakValues = AllocZeroedFloats(n);
        folded = AllocZeroedFloats(n);
    }
    catch (...)
    {
        // Release is also the destructor's cleanup. It runs here because a constructor that throws
        // never reaches the destructor, and the exception then goes on to the caller.
        Release();
        throw;
    }
}

COnset::~COnset()
{
    Release();
}

void COnset::Release()
{
    delete[] peakLags;
    peakLags = nullptr;
    delete[] combLags;
    combLags = nullptr;
    CAutocorrelation::DestroyInstance(&autocorr);
    if (history != nullptr)
    {
        for (int i = 0; i < historyLength; ++i)
            vynfFunctionTable.Free(&history[i]);
        delete[] history;
        history = nullptr;
    }
    vynfFunctionTable.Free(&binFlux);
    vynfFunctionTable.Free(&acf);
    vynfFunctionTable.Free(&peakValues);
    vynfFunctionTable.Free(&folded);
}

float COnset::FrameFlux(const float* spectrum, int frameIndex)
{
    // The buffer pointers rotate, not their data: the oldest frame's buffer becomes history[0] and
    // receives the new band.
    float* oldest = history[historyLength - 1];
    for (int i = historyLength - 1; i > 0; --i)
        history[i] = history[i - 1];
    history[0] = oldest;
    if (spectrum != nullptr && bandWidth > 0)
        std::memcpy(oldest, spectrum + binStart, static_cast<std::size_t>(bandWidth) * sizeof(float));

    // Frames 0 to 2 return 0 because history[1] to history[3] do not yet all hold real frames.
    if (frameIndex <= 2)
        return 0.0f;

    const float* h0 = history[0];
    const float* h1 = history[1];
    const float* h2 = history[2];
    const float* h3 = history[3];
    float sum = 0.0f;
    // The edge bins are skipped because each bin is compared with both of its neighbours.
    for (int j = 1; j <= bandWidth - 2; ++j)
    {
        float flux = 0.0f;
        // A bin counts only when h1[j] and all three newest bins around j exceed the largest of h2
        // at j-1, j and j+1 and h3[j]. Its flux is then the larger of h0[j] and h1[j] minus that
        // level.
        const float m = std::max(std::max(h2[j - 1], h2[j + 1]), std::max(h2[j], h3[j]));
        const float c = std::min(std::min(h0[j - 1], h0[j]), h0[j + 1]);
        if (h1[j] > m && c > m)
            flux = std::max(h0[j], h1[j]) - m;
        binFlux[j - 1] = flux;
    }
    for (int j = 0; j < bandWidth - 2; ++j)
        sum += binFlux[j];
    return sum;
}

int COnset::FindPeaks(int* lags, int n, const float* x, float* values)
{
    if (n < 3 || lags == nullptr || x == nullptr || values == nullptr)
        return 0;
    // Starts past the first trough, so the slope falling from lag 0 yields no peak; after it, only
    // strict local maxima are kept.
    int i = 2;
    while (i < n - 2 && !(x[i - 1] > x[i] && x[i] < x[i + 1]))
        ++i;
    if (i >= n - 1)
        return 0;
    int count = 0;
    for (; i <= n - 2; ++i)
    {
        if (x[i - 1] < x[i] && x[i] > x[i + 1])
        {
            lags[count] = i;
            values[count] = x[i];
            ++count;
        }
    }
    return count;
}

int COnset::CombLags(int lag, int n, int* out, int capacity)
{
    if (lag < 1 || out == nullptr)
        return 0;
    // s is ceil(lag / 25), so only lags above 25 get fractional teeth. For example, lag 60 and n
    // 400 give s 3, hence 20 and 30, then m 399 / 60 = 6, hence 60, 120, … 360: eight lags in
    // ascending order.
    const int s = static_cast<int>(std::ceil(lag / static_cast<double>(kFractionalCombLimit)));
    const int m = (n - 1) / lag;
    int count = 0;
    for (int q = s; q >= 2 && count < capacity; --q)
        out[count++] = lag / q;
    for (int k = 1; k <= m && count < capacity; ++k)
        out[count++] = k * lag;
    return count;
}

float COnset::CombScore()
{
    float best = 0.0f;
    // The strictly highest positive peak wins; with no positive peak, the previous candidatePeriod
    // is kept.
    int lag = candidatePeriod;
    for (int i = 0; i < peakCount; ++i)
    {
        if (peakValues[i] > best)
        {
            best = peakValues[i];
            lag = peakLags[i];
        }
    }
    candidatePeriod = lag;
    combCount = 0;
    if (lag < 1)
        return 0.0f;

    const int s = static_cast<int>(std::ceil(lag / static_cast<double>(kFractionalCombLimit)));
    const int m = (numFrames - 1) / lag;
    // m + s - 1 equals the number of comb teeth (s - 1 fractions plus m multiples), so the score
    // is their mean; for lag 60 and 400 frames this is 6 + 3 - 1 = 8.
    const int divisor = m + s - 1;
    if (divisor <= 0)
        return 0.0f;

    combCount = CombLags(lag, numFrames, combLags, numFrames);
    const int acfLength = autocorr != nullptr ? autocorr->GetLength() : 0;
    float sum = 0.0f;
    for (int i = 0; i < combCount; ++i)
    {
        const int l = combLags[i];
        if (l - 1 >= 0 && l + 1 < acfLength)
            sum += std::max(std::max(acf[l - 1], acf[l]), acf[l + 1]);
    }
    return sum / static_cast<float>(divisor);
}

float COnset::Analyse(const float* curve)
{
    if (autocorr == nullptr || !autocorr->HasFft() || curve == nullptr)
    {
        period = -1;
        return 0.0f;
    }
    autocorr->Process(curve, acf, numFrames);
    peakCount = FindPeaks(peakLags, numFrames, acf, peakValues);
    const float d1 = CombScore();
    period = candidatePeriod;

    // Take out every peak that the winning comb already explains, so that
    // the second score measures the best lag unrelated to the period.
    int pointer = 0;
    // Both lists ascend, so one pass walks them together; a peak within one lag of the current
    // tooth is zeroed and that tooth is consumed.
    for (int i = 0; i < peakCount && pointer < combCount; ++i)
    {
        if (peakLags[i] > combLags[pointer])
            ++pointer;
        if (pointer >= combCount)
            break;
        if (std::abs(peakLags[i] - combLags[pointer]) <= 1)
        {
            peakValues[i] = 0.0f;
            ++pointer;
        }
    }

    // If every peak was zeroed, no peak beats 0, so CombScore reuses the first lag on the
    // unchanged acf and the ratio comes out 1.
    const float d2 = CombScore();
    return static_cast<float>((d1 + kRatioFloor) / (d2 + kRatioFloor));
}

int COnset::GetPhase(const float* curve)
{
    if (period < 1 || numFrames < 1 || curve == nullptr)
        return 0;
    // With 10 frames and period 4, repeats is 2 and folded[1] adds curve[1], curve[5] and
    // curve[9]; indices past the end wrap modulo numFrames.
    const int repeats = numFrames / period;
    for (int i = 0; i < numFrames; ++i)
    {
        float sum = folded[i];
        for (int j = 0; j <= repeats; ++j)
            sum += curve[static_cast<int>((static_cast<long long>(i) + static_cast<long long>(j) * period) % numFrames)];
        folded[i] = sum;
    }
    // Only the first period values are searched, one per phase; without a positive peak, the
    // previous phase stays.
    const int count = FindPeaks(peakLags, std::min(period, numFrames), folded, peakValues);
    peakCount = count;
    float best = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        if (peakValues[i] > best)
        {
            best = peakValues[i];
            phase = peakLags[i];
        }
    }
    return phase;
}

int COnset::ScaleToSamples(int totalLength, int hop)
{
    // Phase and period leave here in samples, so a second call would multiply them by hop again.
    phase = vynfSaturateToInt(static_cast<double>(phase) * hop);
    period = vynfSaturateToInt(static_cast<double>(period) * hop);
    if (period == 0)
        return 0;
    // The result is a whole number of periods not past totalLength. For example, totalLength 1000,
    // phase 100 and period 300 give q 3; (q + 1) × 300 = 1200 exceeds 1000, so the result is 900.
    const long long q = (static_cast<long long>(totalLength) - phase) / period;
    const long long whole = (q + 1) * period;
    return vynfSaturateToInt(static_cast<double>(whole <= totalLength ? whole : q * period));
}

int COnset::GetPeriod() const
{
    // Values below -1 are reported as -1, the no-period mark that Analyse sets.
    return period < -1 ? -1 : period;
}
