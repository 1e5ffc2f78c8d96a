#include "beattracker/COnsetTrackingIntern.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vectorlib/vynf.h"

namespace
{
constexpr float kPi = 3.1415927f;
constexpr float kMinMean = 1e-9f;       // smaller frame means are left in the frame
constexpr float kFluxGuard = 1e-12f;    // keeps the energy ratio finite for a zero peak
constexpr float kMaxEnergyRatio = 4.0f; // a peak far below the last onset's flux is no onset
constexpr float kStrengthRiseWeight = 0.8f;
constexpr int kMergeSteepness = 3; // merged strengths are 1 - exp(3 * value / strongest)
constexpr int kLanes = 8;          // block length of the loops written for vectorisation

// sin^2((i + 1) pi / (n + 1)) in float, the shape of the smoothing taps and the decay.
float SineSquared(int i, int n)
{
    const float s = std::sin(static_cast<float>(i + 1) * kPi / static_cast<float>(n + 1));
    return s * s;
}

// The mean of a frame. Eight running sums in a fixed order keep the result
// the same on every processor while letting the compiler vectorise.
float FrameMean(const float* x, int n)
{
    float lane[kLanes] = {};
    int i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (int k = 0; k < kLanes; ++k)
            lane[k] += x[i + k];
    float sum = ((lane[0] + lane[1]) + (lane[2] + lane[3])) + ((lane[4] + lane[5]) + (lane[6] + lane[7]));
    for (; i < n; ++i)
        sum += x[i];
    return sum / static_cast<float>(n);
}

// dst[i] = src[i] - value (SSE2 gives the same results as the scalar loop).
void SubtractConstant(float* dst, const float* src, float value, int n)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128 v = _mm_set1_ps(value);
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(dst + i, _mm_sub_ps(_mm_loadu_ps(src + i), v));
#endif
    for (; i < n; ++i)
        dst[i] = src[i] - value;
}

// dst[i] = 0 + src[i] * factor (first) or dst[i] += src[i] * factor.
void ScaleInto(float* dst, const float* src, float factor, int n, bool first)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128 f = _mm_set1_ps(factor);
    const __m128 zero = _mm_setzero_ps();
    for (; i + 4 <= n; i += 4)
    {
        const __m128 base = first ? zero : _mm_loadu_ps(dst + i);
        _mm_storeu_ps(dst + i, _mm_add_ps(base, _mm_mul_ps(_mm_loadu_ps(src + i), f)));
    }
#endif
    for (; i < n; ++i)
        dst[i] = (first ? 0.0f : dst[i]) + src[i] * factor;
}

// For a 4-bit mask of selected lanes: where lane i goes (selected lanes to
// 0, 1, ... in order; unselected ones to the end, where the next block
// overwrites them) and, in slot 4, the number selected.
struct PackTable
{
    unsigned char slots[16][5];
    constexpr PackTable() : slots()
    {
        for (int mask = 0; mask < 16; ++mask)
        {
            int count = 0;
            for (int i = 0; i < 4; ++i)
                count += (mask >> i) & 1;
            int next = 0;
            for (int i = 0; i < 4; ++i)
                slots[mask][i] = static_cast<unsigned char>(((mask >> i) & 1) != 0 ? next++ : count);
            slots[mask][4] = static_cast<unsigned char>(count);
        }
    }
};
constexpr PackTable kPackTable;
constexpr const unsigned char (&kPackSlots)[16][5] = kPackTable.slots;

bool AllFinite(const float* x, int n)
{
    // x - x is NaN exactly when x is an infinity or a NaN.
    int i = 0;
#if defined(__SSE2__)
    __m128 bad = _mm_setzero_ps();
    for (; i + 4 <= n; i += 4)
    {
        const __m128 v = _mm_loadu_ps(x + i);
        const __m128 d = _mm_sub_ps(v, v);
        bad = _mm_or_ps(bad, _mm_cmpunord_ps(d, d));
    }
    if (_mm_movemask_ps(bad) != 0)
        return false;
#endif
    for (; i < n; ++i)
        if (!std::isfinite(x[i]))
            return false;
    return true;
}

// The largest |x[i]| of n samples and the first index where it occurs
// (0 when every sample is 0).
void PeakOf(const float* x, int n, float* peak, int* index)
{
    float largest = 0.0f;
    int i = 0;
#if defined(__SSE2__)
    const __m128 signBits = _mm_set1_ps(-0.0f);
    __m128 m = _mm_setzero_ps();
    for (; i + 4 <= n; i += 4)
        m = _mm_max_ps(m, _mm_andnot_ps(signBits, _mm_loadu_ps(x + i)));
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, m);
    largest = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
#endif
    for (; i < n; ++i)
        largest = std::max(largest, std::fabs(x[i]));
    *peak = largest;
    *index = 0;
    if (largest > 0.0f)
        for (int k = 0; k < n; ++k)
            if (std::fabs(x[k]) == largest)
            {
                *index = k;
                break;
            }
}

} // namespace

COnsetTrackingIntern::Config COnsetTrackingIntern::MakeConfig(int sampleRate, int statWindowMs)
{
    Config c;
    const float sr = static_cast<float>(sampleRate);
    if (sr > 48000.0f)
    {
        c.fftSize = 4096;
        c.hop = 512;
    }
    else if (sr < 12000.0f)
    {
        c.fftSize = 512;
        c.hop = 64;
    }
    else if (sr < 24000.0f)
    {
        c.fftSize = 1024;
        c.hop = 128;
    }
    else
    {
        c.fftSize = 2048;
        c.hop = 256;
    }
    const float hopMs = static_cast<float>(c.hop * 1000);
    c.halfSize = c.fftSize / 2;
    c.binHz = vynfSaturateToInt(sr / static_cast<float>(c.fftSize));
    c.minDistance = vynfSaturateToInt(sr * 50.0f / 1000.0f);
    c.riseFrames = c.minDistance / c.hop;
    c.historyLength = vynfSaturateToInt(sr * 384.0f / hopMs + 1.0f);
    c.historyCentre = c.historyLength / 2;
    c.levelLength = c.riseFrames + c.historyCentre;
    c.firLength = vynfSaturateToInt(sr * 96.0f / hopMs);
    c.decayLength = vynfSaturateToInt(sr * 120.0f / hopMs);
    c.statWindowMs = statWindowMs != 0 ? statWindowMs : 6000;
    c.statWindowSamples = vynfSaturateToInt(static_cast<float>(c.statWindowMs) * sr / 1000.0f);
    c.inputCapacity = c.fftSize + kMaxFramesPerChunk;
    return c;
}

COnsetTrackingIntern::COnsetTrackingIntern(int sampleRate, int channels, int analysisMode, int bands,
                                           const int* bandEdgesHz, int statWindowMs)
    : config(MakeConfig(sampleRate, statWindowMs)), numChannels(channels), mode(analysisMode), numBands(bands)
{
    vynfInit(-1);
    bandEdges[0] = 0;
    for (int b = 1; b < numBands; ++b)
        bandEdges[b] = bandEdgesHz[b - 1] / config.binHz;
    bandEdges[numBands] = config.halfSize;

    try
    {
        firCoefficients.reset(new float[config.firLength]);
        for (int i = 0; i < config.firLength; ++i)
            firCoefficients[i] = SineSquared(i, config.firLength);

        decay = vynfFunctionTable.Alloc(config.decayLength);
        for (int i = 0; i < config.decayLength; ++i)
            decay[i] = i < config.decayLength / 2 ? 1.0f : SineSquared(i, config.decayLength);

        const int fftResult = vynfFunctionTable.CreateFft(&fft, config.fftSize, 1, CvynfFFT_If::kBlackman);
        if (fftResult != kVynErrNone || fft == nullptr)
            throw std::bad_alloc();

        input = vynfFunctionTable.Alloc(config.inputCapacity);
        fluxScratch = vynfFunctionTable.Alloc(config.halfSize + 4);

        for (float*& spectrum : spectra)
            spectrum = vynfFunctionTable.Alloc(config.fftSize);
        peakLevel = vynfFunctionTable.Alloc(config.levelLength);
        peakPosition = static_cast<int*>(vynfAllocAligned(static_cast<int>(sizeof(int)) * config.levelLength,
                                                          static_cast<int>(alignof(int))));
        for (int b = 0; b < numBands; ++b)
        {
            vynOnsetTracking::CFIRFilter::CreateInstance(&filter[b], firCoefficients.get(), config.firLength);
            history[b] = vynfFunctionTable.Alloc(config.historyLength);
        }
    }
    catch (...)
    {
        ReleaseAll();
        throw;
    }
    ClearState();
}

COnsetTrackingIntern::~COnsetTrackingIntern()
{
    ReleaseAll();
}

void COnsetTrackingIntern::ReleaseAll()
{
    for (int b = 0; b < kMaxBands; ++b)
    {
        delete filter[b];
        filter[b] = nullptr;
        vynfFunctionTable.Free(&history[b]);
    }
    if (fft != nullptr)
        vynfFunctionTable.DestroyFft(&fft);
    vynfFunctionTable.Free(&decay);
    vynfFunctionTable.Free(&input);
    vynfFunctionTable.Free(&fluxScratch);

    for (float*& spectrum : spectra)
        vynfFunctionTable.Free(&spectrum);
    vynfFunctionTable.Free(&peakLevel);
    vynfFree(peakPosition);
    peakPosition = nullptr;
}

void COnsetTrackingIntern::ClearState()
{
    fill = 0;
    frameCount = 0;
    vynfFunctionTable.Zero(input, config.inputCapacity);
    for (float* spectrum : spectra)
        vynfFunctionTable.Zero(spectrum, config.fftSize);
    vynfFunctionTable.Zero(peakLevel, config.levelLength);
    std::fill(peakPosition, peakPosition + config.levelLength, 0);
    for (int b = 0; b < numBands; ++b)
    {
        filter[b]->Reset();
        vynfFunctionTable.Zero(history[b], config.historyLength);
        runningMean[b] = 0.0f;
        valley[b] = 0.0f;
        lastStrength[b] = 0.0f;
        lastOnsetFrame[b] = 0;
        onsetSeen[b] = 0;
        lastOnsetFlux[b] = 0.0f;
        acceptedRiseSum[b] = 0.0f;
        acceptedRiseCount[b] = 0.0f;
        rejectedRiseSum[b] = 0.0f;
        rejectedRiseCount[b] = 0.0f;
    }
    level = 0.0f;
    risePosition = 0;
    lastLevel = 1.0f;
}

int COnsetTrackingIntern::Reset()
{
    ClearState();
    return kVynErrNone;
}

int COnsetTrackingIntern::Process(const float* const* channels, int numFrames)
{
    if (numFrames < 0)
        return kVynErrInvalidArgument;
    if (channels == nullptr)
    {
        AnalyseBuffered();
        return kVynErrNone;
    }
    for (int c = 0; c < numChannels; ++c)
        if (channels[c] == nullptr)
            return kVynErrInvalidArgument;

    // A refused block leaves no trace. A block of one chunk is checked on its
    // mix (which is finite exactly when the samples are, barring a mix beyond
    // the float range); a longer one is scanned before its first chunk is analysed.
    if (numFrames > kMaxFramesPerChunk)
        for (int c = 0; c < numChannels; ++c)
            if (!AllFinite(channels[c], numFrames))
                return kVynErrInvalidArgument;
    for (int offset = 0; offset < numFrames; offset += kMaxFramesPerChunk)
    {
        if (!MixDown(channels, offset, std::min(kMaxFramesPerChunk, numFrames - offset)))
            return kVynErrInvalidArgument;
        AnalyseBuffered();
    }
    return kVynErrNone;
}

bool COnsetTrackingIntern::MixDown(const float* const* channels, int offset, int numFrames)
{
    float* dst = input + fill;
    // Dividing by a power of two equals multiplying by its exact inverse.
    const bool powerOfTwo = (numChannels & (numChannels - 1)) == 0;
    const float divisor = static_cast<float>(numChannels);
    const float inverse = 1.0f / divisor;
    for (int c = 0; c < numChannels; ++c)
    {
        const float* src = channels[c] + offset;
        if (powerOfTwo)
            ScaleInto(dst, src, inverse, numFrames, c == 0);
        else
            for (int i = 0; i < numFrames; ++i)
                dst[i] = (c == 0 ? 0.0f : dst[i]) + src[i] / divisor;
    }
    if (!AllFinite(dst, numFrames))
        return false;
    fill += numFrames;
    return true;
}

void COnsetTrackingIntern::AnalyseBuffered()
{
    // Frames start one hop apart; the unread tail moves to the front once.
    int start = 0;
    while (fill - start >= config.fftSize)
    {
        AnalyseFrame(input + start);
        start += config.hop;
        if (samplesSinceNorm <= INT_MAX - config.hop)
            samplesSinceNorm += config.hop;
    }
    if (start > 0)
    {
        fill -= start;
        std::memmove(input, input + start, sizeof(float) * static_cast<size_t>(fill));
    }
}

void COnsetTrackingIntern::AnalyseFrame(const float* frame)
{
    const int fftSize = config.fftSize;
    const int hop = config.hop;
    ++frameCount;
    float* current = spectra[0];

    float peak = 0.0f;
    int peakIndex = 0;
    PeakOf(frame, hop, &peak, &peakIndex);
    // A frame mean of at least 1e-9 is removed (a negative one stays).
    const float mean = FrameMean(frame, fftSize);
    const float removed = mean >= kMinMean ? mean : 0.0f;
    SubtractConstant(current, frame, removed, fftSize);

    const int last = config.levelLength - 1;
    std::memmove(peakLevel, peakLevel + 1, sizeof(float) * static_cast<size_t>(last));
    std::memmove(peakPosition, peakPosition + 1, sizeof(int) * static_cast<size_t>(last));
    peakLevel[last] = peak;
    const long long position = static_cast<long long>(frameCount - 1) * hop + peakIndex;
    peakPosition[last] = static_cast<int>(std::min<long long>(position, INT_MAX));

    fft->Forward(current, current);
    vynfFunctionTable.MagnitudePerm(current, current, config.halfSize);

    if (samplesSinceNorm > config.statWindowSamples)
    {
        for (int b = 0; b < numBands; ++b)
        {
            if (acceptedRiseCount[b] != 0.0f)
            {
                acceptedRiseSum[b] = acceptedRiseSum[b] / acceptedRiseCount[b];
                acceptedRiseCount[b] = 1.0f;
            }
            if (rejectedRiseCount[b] != 0.0f)
            {
                rejectedRiseSum[b] = rejectedRiseSum[b] / rejectedRiseCount[b];
                rejectedRiseCount[b] = 1.0f;
            }
        }
        samplesSinceNorm = 0;
    }

    const int u = config.historyLength;
    const float inverseU = 1.0f / static_cast<float>(u);
    float strengthSum = 0.0f;
    for (int b = 0; b < numBands; ++b)
    {
        const float flux = BandFlux(bandEdges[b], bandEdges[b + 1] - 1);
        const float y = filter[b]->Process(flux);
        float* h = history[b];
        runningMean[b] -= h[0] * inverseU;
        runningMean[b] += inverseU * y;
        std::memmove(h, h + 1, sizeof(float) * static_cast<size_t>(u - 1));
        h[u - 1] = y;
        const float strength = PickPeak(b);
        if (strength != 0.0f)
            strengthSum += strength;
    }
    if (frameCount > config.historyCentre && strengthSum != 0.0f && level > 0.0f)
    {
        marks->AddMark(risePosition, strengthSum);
        lastLevel = level;
    }

    float* oldest = spectra[2];
    spectra[2] = spectra[1];
    spectra[1] = spectra[0];
    spectra[0] = oldest;
}

float COnsetTrackingIntern::BandFlux(int lo, int hi) const
{
    if (hi < lo)
        return 0.0f;
    const float* now = spectra[0];
    const float* previous = spectra[1];
    const float* reference = spectra[2];

    auto term = [&](int k, float m) {
        const float a = now[k];
        const float p = previous[k];
        return std::min(a, p) > m ? std::max(a, p) - m : 0.0f;
    };
    auto interior = [&](int k) {
        return term(k, std::max(std::max(reference[k - 1], reference[k]), reference[k + 1]));
    };
    if (lo == hi)
        return term(lo, reference[lo]);

    // The sum runs in increasing k in single precision. Most terms are zero and
    // leave a float sum unchanged, so only the others are added; the interior
    // terms are computed four at a time (maxima and minima are exact in any order).
    float sum = 0.0f;
    sum += term(lo, std::max(reference[lo], reference[lo + 1]));
    int k = lo + 1;
#if defined(__SSE2__)
    // The non-zero terms of each block of four are packed in order into
    // `packed` without branches, then summed in order.
    float* packed = fluxScratch;
    int numPacked = 0;
    for (; k + 4 <= hi; k += 4)
    {
        const __m128 m = _mm_max_ps(_mm_max_ps(_mm_loadu_ps(reference + k - 1), _mm_loadu_ps(reference + k)),
                                    _mm_loadu_ps(reference + k + 1));
        const __m128 a = _mm_loadu_ps(now + k);
        const __m128 p = _mm_loadu_ps(previous + k);
        const __m128 above = _mm_cmpgt_ps(_mm_min_ps(a, p), m);
        const int mask = _mm_movemask_ps(above);
        alignas(16) float terms[4];
        _mm_store_ps(terms, _mm_sub_ps(_mm_max_ps(a, p), m));
        const unsigned char* slot = kPackSlots[mask];
        packed[numPacked + slot[0]] = terms[0];
        packed[numPacked + slot[1]] = terms[1];
        packed[numPacked + slot[2]] = terms[2];
        packed[numPacked + slot[3]] = terms[3];
        numPacked += slot[4];
    }
    for (int i = 0; i < numPacked; ++i)
        sum += packed[i];
#endif
    for (; k < hi; ++k)
    {
        const float t = interior(k);
        if (t != 0.0f)
            sum += t;
    }
    sum += term(hi, std::max(reference[hi - 1], reference[hi]));
    return sum;
}

float COnsetTrackingIntern::PickPeak(int b)
{
    const float* h = history[b];
    const int centre = config.historyCentre;
    const float c = h[centre];
    if (h[centre - 1] > c && h[centre + 1] > c)
        valley[b] = c;
    if (!(h[centre - 1] < c && h[centre + 1] < c))
        return 0.0f;

    const float threshold = kMeanFactor * runningMean[b];
    const float ratio = threshold != 0.0f ? c / threshold : 0.0f;
    const float rise = c - valley[b];
    const float acceptedMean = acceptedRiseCount[b] != 0.0f ? acceptedRiseSum[b] / acceptedRiseCount[b] : 0.0f;
    const float rejectedMean = rejectedRiseCount[b] != 0.0f ? rejectedRiseSum[b] / rejectedRiseCount[b] : 0.0f;

    // The level history's oldest riseFrames entries cover the frames around the
    // judged peak; the steepest rise among them places the onset.
    const int riseFrames = config.riseFrames;
    float energyRatio = 0.0f;
    if (numBands == 1)
    {
        level = 0.0f;
        for (int i = 0; i < riseFrames; ++i)
            level = std::max(level, peakLevel[i]);
        risePosition = peakPosition[riseFrames];
        float bestRise = 0.0f;
        for (int i = 1; i < riseFrames; ++i)
        {
            const float d = peakLevel[i] - peakLevel[i - 1];
            if (d > bestRise)
            {
                bestRise = d;
                risePosition = peakPosition[i];
            }
        }
        energyRatio = (lastOnsetFlux[b] / (c + kFluxGuard)) * (level / lastLevel);
    }
    else
    {
        level = 0.0f;
        for (int i = 1; i < riseFrames; ++i)
        {
            const float d = peakLevel[i] - peakLevel[i - 1];
            if (d > level)
            {
                level = d;
                risePosition = peakPosition[i];
            }
        }
    }

    const bool accepted = (c > threshold && rise > rejectedMean && energyRatio < kMaxEnergyRatio) ||
                          (ratio > kRatioThreshold && rise > kRiseFactor * acceptedMean);
    if (!accepted)
    {
        rejectedRiseSum[b] += rise;
        rejectedRiseCount[b] += 1.0f;
        return 0.0f;
    }

    const float strength = (c + kStrengthRiseWeight * rise) * 0.5f;
    const int frame = risePosition / config.hop;
    const int dt = frame - lastOnsetFrame[b];
    // An onset placed at or before the band's last one would break the order of
    // the marks; it lies within the merge distance of that onset anyway.
    if (dt <= 0 && onsetSeen[b] != 0)
        return 0.0f;
    // Shortly after a stronger onset, a new one must beat its decayed strength.
    if (dt >= 1 && dt <= config.decayLength && decay[dt - 1] * lastStrength[b] > strength)
        return 0.0f;

    lastStrength[b] = strength;
    lastOnsetFrame[b] = frame;
    lastOnsetFlux[b] = c;
    onsetSeen[b] = 1;
    if (ratio > 1.0f)
    {
        acceptedRiseSum[b] += rise;
        acceptedRiseCount[b] += 1.0f;
    }
    return strength;
}

int COnsetTrackingIntern::Finish()
{
    const int flushLength = config.fftSize + config.hop;
    const int target = frameCount + config.historyCentre;
    while (frameCount < target)
    {
        vynfFunctionTable.Zero(input + fill, flushLength);
        fill += flushLength;
        AnalyseBuffered();
    }
    MergeMarks();
    return kVynErrNone;
}

void COnsetTrackingIntern::MergeMarks()
{
    // The full list, whatever threshold view is active.
    BeatMark* m = nullptr;
    marks->GetMarks(&m);
    const int n = marks->CBeatMarks::GetNumMarks();
    const long long minDistance = config.minDistance;

    int remaining = 0;
    for (int i = 0; i < n; ++i)
        if (m[i].value > 0.0f)
            ++remaining;

    // Repeatedly take the strongest mark left (the first of equal ones) and
    // absorb every positive mark within 50 ms of it; it keeps the sum as a
    // negative value (a head). A mark keeps its raw value until it is
    // absorbed or becomes a head, so one sort by value, strongest first and
    // earlier first among equals, gives the heads in the order the repeated
    // search for the strongest would pick them.
    std::vector<int> order;
    order.reserve(static_cast<size_t>(remaining));
    for (int i = 0; i < n; ++i)
        if (m[i].value > 0.0f)
            order.push_back(i);
    std::sort(order.begin(), order.end(), [m](int a, int b) {
        return m[a].value > m[b].value || (m[a].value == m[b].value && a < b);
    });
    size_t next = 0;
    int heads = 0;
    float strongest = 0.0f;
    while (remaining > 0)
    {
        while (next < order.size() && !(m[order[next]].value > 0.0f))
            ++next;
        if (next == order.size())
            break;
        const int f = order[next++];
        float sum = m[f].value;
        for (int l = f - 1; l >= 0 && static_cast<long long>(m[f].position) - m[l].position < minDistance; --l)
        {
            if (m[l].value > 0.0f)
            {
                sum += m[l].value;
                m[l].value = 0.0f;
                --remaining;
            }
        }
        for (int r = f + 1; r < n && static_cast<long long>(m[r].position) - m[f].position < minDistance; ++r)
        {
            if (m[r].value > 0.0f)
            {
                sum += m[r].value;
                m[r].value = 0.0f;
                --remaining;
            }
        }
        if (sum > strongest)
            strongest = sum;
        m[f].value = -sum;
        ++heads;
        --remaining;
    }

    std::vector<BeatMark> merged;
    merged.reserve(static_cast<size_t>(heads));
    for (int j = 0; j < n; ++j)
        if (m[j].value < 0.0f)
            merged.push_back(BeatMark{m[j].position,
                                      1.0f - std::exp(static_cast<float>(kMergeSteepness) * m[j].value / strongest),
                                      0.0f, 0.0f});
    marks->Clear();
    for (const BeatMark& mark : merged)
        marks->AddMark(mark.position, mark.value);
}
