/*
 * Finds the bar length, beats per bar and downbeat of one audio segment from an onset list and the
 * segment's audio. SetOnsets stores the positions and shares them with the bass-intensity
 * analyser. SetSegment picks the onsets inside the segment and estimates a uniform grid step from
 * their intervals. Process streams the audio, cut at onsets, into the chroma analyser (one profile
 * change per onset interval) and the bass analyser. Analyse puts both per-onset curves on the
 * grid, compares each with itself at bar lags of 0.75 to 4 s, and picks bar lag, meter and
 * downbeat; the flags onsetsSet, segmentSet, segmentComplete and analysed enforce that order.
 */
#include "beattracker/CDownbeat.h"

#include "beattracker/BeatMark.h"
#include "beattracker/CBassIntensity.h"
#include "beattracker/CChroma.h"
#include "vectorlib/vynf.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace
{

constexpr int kMinSampleRate = 11025;
constexpr int kInitialOnsetCapacity = 2048;
// Length of the two lag curves: the grid step is never below about 10 ms,
// so bar lags of up to 4 s need about 400 entries.
constexpr int kLagLength = 1024;
constexpr float kBassCutoffHz = 100.0f;
constexpr float kBassWindowSeconds = 0.08f;
constexpr double kMinBarSeconds = 0.75;
constexpr double kMaxBarSeconds = 4.0;
constexpr int kMaxSubdivision = 16;  // sub-multiples of the interval histogram's peak
constexpr int kMaxMeter = 8;
constexpr int kKernelTaps = 5;
constexpr float kNoEnergy = 1e31f;  // start of the minimum search over the boosted lag curve
// Onset intervals that the grid estimate keeps, in seconds; the lower bound is
// taken in single precision (440 samples at 44.1 kHz).
constexpr float kShortestIntervalSeconds = 0.01f;
constexpr double kLongestIntervalSeconds = 1000.0;
constexpr double kHistogramBinSeconds = 0.001;  // width of one interval-histogram bin
// The grid step is halved until a second holds at least this many steps.
constexpr double kMinGridStepsPerSecond = 32.0;
// Share of the grid at either end where no downbeat candidate is taken.
constexpr double kCandidateMargin = 0.1;
constexpr double kPiDouble = 3.14159265358979323846;

// The difference is formed in double and saturated, so positions far apart cannot overflow int.
int PositionGap(int later, int earlier)
{
    return vynfSaturateToInt(static_cast<double>(later) - static_cast<double>(earlier));
}

} // namespace

CDownbeat::CDownbeat(int sampleRate_, int numChannels_)
    : sampleRate(sampleRate_), numChannels(numChannels_)
{
    vynfInit(-1);
}

int CDownbeat::CreateInstance(CDownbeat** pp, int sampleRate, int numChannels, int /*reserved*/)
{
    if (pp == nullptr)
        return kVynErrInvalidArgument;
    *pp = nullptr;
    // Rates below 11025 Hz and channel counts below 1 have their own codes rather than
    // kVynErrInvalidArgument.
    if (sampleRate < kMinSampleRate)
        return kVynErrSampleRate;
    if (numChannels <= 0)
        return kVynErrChannels;

    CDownbeat* estimator = new (std::nothrow) CDownbeat(sampleRate, numChannels);
    if (estimator == nullptr)
        return kVynErrMemory;
    int result = kVynErrNone;
    try
    {
        estimator->Allocate();
        // The chroma analyser is created only when the bass analyser was. Any failure of either is
        // reported as kVynErrMemory, and the destructor frees whatever exists.
        if (CBassIntensity::CreateInstance(&estimator->bassIntensity, sampleRate, numChannels, kBassCutoffHz,
                                           kBassWindowSeconds)
                != kVynErrNone
            || CChroma::CreateInstance(&estimator->chroma, sampleRate, numChannels) != kVynErrNone)
            result = kVynErrMemory;
    }
    catch (const std::bad_alloc&)
    {
        result = kVynErrMemory;
    }
    if (result != kVynErrNone)
    {
        delete estimator;
        return result;
    }
    *pp = estimator;
    return kVynErrNone;
}

void CDownbeat::Allocate()
{
    onsetPositions = static_cast<int*>(vynfAllocAligned(static_cast<int>(sizeof(int)) * kInitialOnsetCapacity, 4));
    onsetCapacity = kInitialOnsetCapacity;
    float** work[] = {&gridCurve, &enhancedLag, &bassValues, &chromaChanges};
    for (float** array : work)
    {
        *array = vynfFunctionTable.Alloc(kWorkLength);
        vynfFunctionTable.Zero(*array, kWorkLength);
    }
    float** lags[] = {&chromaLag, &bassLag};
    for (float** array : lags)
    {
        *array = vynfFunctionTable.Alloc(kLagLength);
        vynfFunctionTable.Zero(*array, kLagLength);
    }
    // There are two separate pointer arrays because Process hands walkChannels to ProcessChroma
    // and then to the bass analyser. ProcessChroma's own offsets must therefore go to
    // chromaChannels, or the bass analyser would see shifted audio.
    walkChannels = new float*[static_cast<std::size_t>(numChannels)]();
    chromaChannels = new float*[static_cast<std::size_t>(numChannels)]();
}

CDownbeat::~CDownbeat()
{
    vynfFree(onsetPositions);
    float** arrays[] = {&gridCurve, &enhancedLag, &bassValues, &chromaChanges, &chromaLag, &bassLag};
    for (float** array : arrays)
        vynfFunctionTable.Free(array);
    if (bassIntensity != nullptr)
        DestroyInstance(&bassIntensity);
    if (chroma != nullptr)
        DestroyInstance(&chroma);
    delete[] walkChannels;
    delete[] chromaChannels;
}

// ---------------------------------------------------------------------------
// Onsets and segments

int CDownbeat::SetOnsets(const BeatMark* onsets, int count)
{
    if (onsets == nullptr || count < 0)
        return kVynErrInvalidArgument;
    // An empty list changes nothing: earlier onsets, if any, and their segment stay.
    if (count == 0)
        return kVynErrNone;
    // The buffer only ever grows; its old contents are dropped because every position is copied in
    // afresh below.
    if (count > onsetCapacity)
    {
        // A list whose size in bytes leaves the int range cannot be held.
        if (count > INT_MAX / static_cast<int>(sizeof(int)))
            throw std::bad_alloc();
        int* larger = static_cast<int*>(vynfAllocAligned(static_cast<int>(sizeof(int)) * count, 4));
        vynfFree(onsetPositions);
        onsetPositions = larger;
        onsetCapacity = count;
    }
    numOnsets = count;
    for (int i = 0; i < count; ++i)
        onsetPositions[i] = onsets[i].position;
    // The bass analyser gets the copied positions and the bassValues array of kWorkLength slots;
    // Reset then clears any segment.
    bassIntensity->SetOnsets(onsetPositions, numOnsets, bassValues, kWorkLength);
    onsetsSet = 1;
    return Reset();
}

int CDownbeat::Reset()
{
    // Before the first SetOnsets there is nothing to clear. After it, every segment field, both
    // feature curves and both analysers start over.
    if (onsetsSet == 0)
        return kVynErrNone;
    segmentSet = 0;
    segmentComplete = 0;
    analysed = 0;
    analyseRan = 0;
    analyseResult = kVynErrNone;
    gridStep = 0.0f;
    segmentStart = 0;
    segmentLength = 0;
    numGridPoints = 0;
    position = 0;
    firstOnset = 0;
    lastOnset = 0;
    currentOnset = 0;
    nextBoundary = -1;
    vynfFunctionTable.Zero(bassValues, kWorkLength);
    vynfFunctionTable.Zero(chromaChanges, kWorkLength);
    std::fill(std::begin(currentChroma), std::end(currentChroma), 0.0f);
    std::fill(std::begin(previousChroma), std::end(previousChroma), 0.0f);
    chroma->Reset();
    bassIntensity->Reset();
    return kVynErrNone;
}

int CDownbeat::SetSegment(int start, int length)
{
    if (onsetsSet == 0)
        return kVynErrWrongState;
    if (start < 0 || length < 0)
        return kVynErrInvalidArgument;
    // Clear the previous segment first, so an empty one leaves nothing of it.
    const int cleared = Reset();
    if (cleared != kVynErrNone)
        return cleared;
    // A zero length leaves no segment set, so Process then returns kVynErrWrongState.
    if (length == 0)
        return kVynErrNone;

    segmentStart = start;
    position = start;
    segmentLength = length;
    const std::int64_t end = static_cast<std::int64_t>(start) + length;

    // firstOnset is the first onset strictly after start. With onsets at 100, 200, 300 and 400,
    // start 100 and length 250 (end 350), the searches stop at 200 and 400, and the decrement
    // makes the last onset 300: firstOnset 1, lastOnset 2. If no onset follows start, both stay at
    // numOnsets.
    firstOnset = numOnsets;
    for (int i = 0; i < numOnsets; ++i)
        if (onsetPositions[i] > start)
        {
            firstOnset = i;
            break;
        }
    lastOnset = numOnsets;
    for (int i = firstOnset; i < numOnsets; ++i)
        if (onsetPositions[i] >= end)
        {
            lastOnset = i;
            break;
        }
    if (lastOnset > firstOnset)
        --lastOnset;

    // Every onset of the segment has a slot in the work arrays.
    if (lastOnset - firstOnset + 1 > kWorkLength)
    {
        Reset();
        return kVynErrInvalidArgument;
    }

    currentOnset = firstOnset;
    // The first interval ends at the next onset; a segment holding a single onset runs to the
    // segment's end.
    nextBoundary = firstOnset < lastOnset ? onsetPositions[firstOnset + 1] : vynfSaturateToInt(static_cast<double>(end));
    bassIntensity->SetRange(length, start, firstOnset);
    segmentSet = 1;

    const int estimated = EstimateGridStep();
    // Only an unusable grid clears the segment. kVynErrWrongState for fewer than two onsets keeps
    // it set, and Process then takes no audio from it.
    if (estimated == kVynErrInvalidArgument)
        Reset();
    return estimated;
}

int CDownbeat::EstimateGridStep()
{
    if (segmentSet == 0 || lastOnset - firstOnset < 1)
        return kVynErrWrongState;

    const double rate = static_cast<double>(sampleRate);
    const int shortest = static_cast<int>(rate * static_cast<double>(kShortestIntervalSeconds));
    const double longest = std::trunc(rate * kLongestIntervalSeconds);

    std::vector<int> kept;
    kept.reserve(static_cast<std::size_t>(lastOnset - firstOnset));
    int smallest = 0, largest = 0;
    // This loop collects the intervals between consecutive segment onsets. Intervals outside 0.01
    // s to 1000 s are dropped, and smallest and largest track the kept ones.
    for (int k = firstOnset; k < lastOnset && k + 1 < numOnsets; ++k)
    {
        const int d = PositionGap(onsetPositions[k + 1], onsetPositions[k]);
        if (d < shortest || static_cast<double>(d) > longest)
            continue;
        if (kept.empty() || d < smallest)
            smallest = d;
        if (kept.empty() || d > largest)
            largest = d;
        kept.push_back(d);
    }

    const double range = static_cast<double>(largest) - static_cast<double>(smallest);
    // Bins to cover the range, rounded up unless only a hair above a whole number.
    const int nb = vynfSaturateToInt(range / (rate * kHistogramBinSeconds) + 0.99);
    double step;
    // When nb is not positive, the step is the largest kept interval, or 1/32 s of samples when
    // that is at most one sample.
    if (nb <= 0)
    {
        step = largest > 1 ? static_cast<double>(largest) : rate / kMinGridStepsPerSecond;
    }
    else
    {
        // Histogram of the kept intervals; the peak is the bin that first
        // reached the highest count.
        std::vector<int> counts(static_cast<std::size_t>(nb) + 1, 0);
        int peakBin = 0, peakCount = 0;
        for (int d : kept)
        {
            // Bin index of an interval: smallest maps to 0 and largest to nb, and the clamp keeps
            // rounding at the ends inside the nb + 1 counters.
            const int bin = std::clamp(vynfSaturateToInt((static_cast<double>(d) - smallest) * nb / range), 0, nb);
            const int count = ++counts[static_cast<std::size_t>(bin)];
            if (count > peakCount)
            {
                peakCount = count;
                peakBin = bin;
            }
        }
        // The step is the lower edge of the peak bin, in samples.
        step = smallest + range * peakBin / nb;

        // Prefer a well-populated sub-multiple of the peak interval.
        const double e = step;
        const int best = peakCount;
        // For each divisor j from 2 to 16, c is the bin of the peak interval divided by j. A bin
        // within two of c moves the step to its own edge when its count reaches a third of the
        // peak count (integer division, so 0 for peaks of 1 or 2). Later divisors overwrite
        // earlier ones, so the last divisor that finds such a bin sets the step.
        for (int j = 2; j <= kMaxSubdivision; ++j)
        {
            const int c = vynfSaturateToInt((e / j - smallest) * nb / range + 0.5);
            // c never rises as j grows, so once it is negative no later divisor can land in the
            // histogram.
            if (c < 0)
                break;
            int a = 0;
            for (int bin = std::max(0, c - 2); bin <= c + 2 && bin <= nb; ++bin)
            {
                const int count = counts[static_cast<std::size_t>(bin)];
                if (count >= best / 3 && count >= a)
                {
                    step = smallest + range * bin / nb;
                    a = c <= nb ? counts[static_cast<std::size_t>(c)] : 0;
                }
            }
        }
    }
    // Halving keeps at least 32 steps per second: at 44.1 kHz a 22050-sample step becomes 11025,
    // 5512.5 and 2756.25, and stops at 1378.125.
    while (step > rate / kMinGridStepsPerSecond)
        step /= 2.0;
    gridStep = static_cast<float>(step);

    const double span = static_cast<double>(onsetPositions[lastOnset]) - onsetPositions[firstOnset];
    // There is one grid point per step from the first to the last onset, both ends included.
    numGridPoints = vynfSaturateToInt(std::ceil(span / gridStep) + 1.0);
    // Lags are counted in grid steps, less one, for bars of 0.75 s to 4 s. The grid must fit the
    // work arrays, and the lag range must fit the 1024-slot lag curves.
    minLag = vynfSaturateToInt(rate * kMinBarSeconds / gridStep + 0.5) - 1;
    maxLag = vynfSaturateToInt(rate * kMaxBarSeconds / gridStep + 0.5) - 1;
    if (numGridPoints > kWorkLength || numGridPoints < 1 || maxLag - minLag + 1 > kLagLength)
        return kVynErrInvalidArgument;
    return kVynErrNone;
}

// ---------------------------------------------------------------------------
// Streaming

float** CDownbeat::Advance(float** channels, int count, int by, float** scratch)
{
    for (int c = 0; c < count; ++c)
        scratch[c] = channels[c] + by;
    return scratch;
}

int CDownbeat::Process(float** channels, int numFrames)
{
    if (segmentSet == 0)
        return kVynErrWrongState;
    // A segment with fewer than two onsets, or one already read to its end, swallows further audio
    // with success.
    if (lastOnset - firstOnset < 1 || segmentComplete != 0)
        return kVynErrNone;
    if (channels == nullptr || numFrames < 0 || numFrames > kMaxBlock)
        return kVynErrInvalidArgument;
    for (int c = 0; c < numChannels; ++c)
        if (channels[c] == nullptr)
            return kVynErrInvalidArgument;
    if (numFrames == 0)
        return kVynErrNone;

    int n = numFrames;
    const std::int64_t consumed = static_cast<std::int64_t>(position) - segmentStart;
    // The block is cut at the segment's end, which also marks the segment complete: with 900 of
    // 1000 samples consumed, a block of 512 passes only 100.
    if (consumed + n >= segmentLength)
    {
        n = static_cast<int>(std::max<std::int64_t>(0, segmentLength - consumed));
        segmentComplete = 1;
    }

    int done = 0;
    while (done < n)
    {
        // Once the last onset of the whole list is reached, no next onset can close an interval,
        // so reading stops and the segment counts as complete.
        if (currentOnset >= numOnsets - 1)
        {
            segmentComplete = 1;
            break;
        }
        int piece = n - done;
        bool reachesBoundary = false;
        // Pieces end at the next onset so that a chroma profile closes exactly there; the sum is
        // taken in 64 bits.
        if (static_cast<std::int64_t>(position) + piece >= nextBoundary)
        {
            // Onsets out of order would give a negative piece.
            piece = std::max(0, PositionGap(nextBoundary, position));
            reachesBoundary = true;
        }
        float** block = Advance(channels, numChannels, done, walkChannels);
        // A mixWeight of 1 skips chroma and 0 skips bass; only a weight strictly between the two
        // feeds both.
        if (mixWeight < 1.0f)
        {
            const int r = ProcessChroma(block, piece);
            if (r != kVynErrNone)
                return r;
        }
        if (mixWeight > 0.0f)
        {
            const int r = bassIntensity->Process(block, piece);
            if (r != kVynErrNone)
                return r;
        }
        position += piece;
        done += piece;
        // A piece may be empty when position already sits on the boundary, and the onset still
        // advances. After the last segment onset, the boundary becomes the segment's end.
        if (reachesBoundary)
        {
            ++currentOnset;
            nextBoundary = currentOnset < lastOnset
                               ? onsetPositions[currentOnset + 1]
                               : vynfSaturateToInt(static_cast<double>(segmentStart) + segmentLength);
            // Stops at the list's final onset, matching the check at the top of the loop.
            if (currentOnset == numOnsets - 1)
                break;
        }
    }
    return kVynErrNone;
}

int CDownbeat::ProcessChroma(float** channels, int n)
{
    if (segmentSet == 0)
        return kVynErrWrongState;
    if (channels == nullptr || n < 0)
        return kVynErrInvalidArgument;
    if (n == 0)
        return kVynErrNone;

    const std::int64_t pieceEnd = static_cast<std::int64_t>(position) + n;
    const int onset = onsetPositions[currentOnset];
    // Audio before the current onset is not profiled: a piece wholly before it is dropped, and one
    // straddling it is fed from the onset on.
    if (pieceEnd <= onset)
        return kVynErrNone;
    if (position < onset)
    {
        const int skip = PositionGap(onset, position);
        return chroma->Process(Advance(channels, numChannels, skip, chromaChannels), n - skip);
    }
    // A piece that reaches the interval's end feeds the audio up to the boundary and then closes
    // the profile; GetChroma also restarts the analyser. The profile's distance to the previous
    // interval's profile goes into this interval's slot, and the first interval gets 0. The rest
    // of the piece opens the next interval.
    if (pieceEnd >= nextBoundary)
    {
        const int head = std::clamp(PositionGap(nextBoundary, position), 0, n);
        int r = chroma->Process(channels, head);
        if (r != kVynErrNone)
            return r;
        r = chroma->GetChroma(currentChroma);
        if (r != kVynErrNone)
            return r;
        chromaChanges[currentOnset - firstOnset] =
            currentOnset > firstOnset ? ChromaDistance(previousChroma, currentChroma) : 0.0f;
        std::copy(std::begin(currentChroma), std::end(currentChroma), previousChroma);
        return chroma->Process(Advance(channels, numChannels, head, chromaChannels), n - head);
    }
    return chroma->Process(channels, n);
}

float CDownbeat::ChromaDistance(const float* a, const float* b)
{
    // Root mean square difference over the 12 classes: profiles differing by 1 in three classes
    // give sqrt(3/12) = 0.5, and with profiles in 0 ... 1 the result stays in 0 ... 1.
    float sum = 0.0f;
    for (int i = 0; i < CChroma::kNumPitchClasses; ++i)
    {
        const float d = b[i] - a[i];
        sum += d * d / static_cast<float>(CChroma::kNumPitchClasses);
    }
    return std::sqrt(sum);
}

// ---------------------------------------------------------------------------
// Analysis

int CDownbeat::ResampleToGrid(float* values, float* scratch)
{
    if (values == nullptr || scratch == nullptr)
        return kVynErrInvalidArgument;
    // Turns one value per onset into a curve over numGridPoints grid steps, built in scratch,
    // scaled to a maximum of 1 and copied back over values. Between consecutive onsets the curve
    // falls from the earlier value to 0 at the midpoint, then rises to the later one. Values 1 and
    // 0.5 for onsets at grid 0 and 4, with the last onset at 8, give 0, 0.5, 0, 0, 0.5, 0.25, 0,
    // 0, 0, which scale to 0, 1, 0, 0, 1, 0.5, 0, 0, 0.
    int c = 0;
    float e = 0.0f;
    int f = 0;
    float m = 0.0f;
    const int base = onsetPositions[firstOnset];
    for (int k = firstOnset; k <= lastOnset; ++k)
    {
        const int l = vynfSaturateToInt((static_cast<double>(onsetPositions[k]) - base) / gridStep + 0.5);
        // The last onset only closes the previous interval, so it contributes 0.
        const float g = k == lastOnset ? 0.0f : values[k - firstOnset];

        // Falls linearly from the previous onset's value to 0 halfway ...
        const double half = (static_cast<double>(l) - f) / 2.0;
        while (c < numGridPoints && c <= f + half)
        {
            // The zero test also covers half == 0 (two onsets on one grid point), where the
            // division would be 0/0.
            const float out = static_cast<float>(c - f) * e == 0.0f
                                  ? 0.0f
                                  : e * (1.0f - static_cast<float>(c - f) / static_cast<float>(half));
            scratch[c] = out;
            m = std::max(m, out);
            ++c;
        }
        // ... and rises from there to this onset's value at its grid index.
        const int c0 = c;
        for (; c <= l && c < numGridPoints; ++c)
        {
            // Likewise, l == c0 only ever meets c - c0 == 0 here, so the division is skipped.
            const float out = g * static_cast<float>(c - c0) == 0.0f
                                  ? 0.0f
                                  : g * static_cast<float>(c - c0) / static_cast<float>(l - c0);
            scratch[c] = out;
            m = std::max(m, out);
        }
        e = g;
        f = l;
    }
    for (; c < numGridPoints; ++c)
        scratch[c] = 0.0f;
    if (m > 0.0f)
        vynfFunctionTable.MulC_I(scratch, 1.0f / m, numGridPoints);
    std::copy(scratch, scratch + numGridPoints, values);
    return kVynErrNone;
}

int CDownbeat::LagSimilarity(float* out, const float* curve) const
{
    if (out == nullptr || curve == nullptr)
        return kVynErrInvalidArgument;
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        // This computes the mean agreement 1 - |a - b| over the overlapping points. For curves in
        // 0 ... 1 it lies in 0 ... 1, and a lag at or beyond the grid length gives 0.
        const int count = numGridPoints - lag;
        float sum = 0.0f;
        for (int j = 0; j < count; ++j)
            sum += 1.0f - std::fabs(curve[j] - curve[j + lag]);
        out[lag - minLag] = count > 0 ? sum / static_cast<float>(count) : 0.0f;
    }
    return kVynErrNone;
}

void CDownbeat::Standardise(float* values, int n) const
{
    float mean = 0.0f, deviation = 0.0f;
    vynfFunctionTable.Mean(values, &mean, n);
    vynfFunctionTable.StdDev(values, &deviation, n);
    // Subtracts the mean and divides by the deviation when it is positive, then clears negative
    // values: only lags above the average keep weight, and a flat curve becomes all 0.
    vynfFunctionTable.AddC_I(values, -mean, n);
    if (deviation > 0.0f)
        vynfFunctionTable.MulC_I(values, 1.0f / deviation, n);
    vynfFunctionTable.ThresholdLt_I(values, 0.0f, 0.0f, n);
}

int CDownbeat::Analyse()
{
    if (segmentComplete == 0)
        return kVynErrWrongState;
    // The curves are resampled in place, so a second run on the same segment
    // would work on its own output: it reports the first run's outcome.
    if (analyseRan != 0)
        return analyseResult;
    analyseRan = 1;

    const int n = maxLag - minLag + 1;
    float* A = chromaLag;
    float* B = bassLag;
    // Both lag curves are cleared so that a skipped feature adds 0 to the mix.
    vynfFunctionTable.Zero(A, kLagLength);
    vynfFunctionTable.Zero(B, kLagLength);
    if (mixWeight < 1.0f)
    {
        const int r = ResampleToGrid(chromaChanges, gridCurve);
        if (r != kVynErrNone)
            return analyseResult = r;
        LagSimilarity(A, chromaChanges);
    }
    if (mixWeight > 0.0f)
    {
        const int r = ResampleToGrid(bassValues, gridCurve);
        if (r != kVynErrNone)
            return analyseResult = r;
        LagSimilarity(B, bassValues);
    }

    // Combined lag curve and its first maximum.
    float* C = gridCurve;
    // C reuses gridCurve, which is free again once both curves are resampled. C is read up to the
    // meter search, after which O overwrites it.
    float cMax = 0.0f;
    int cMaxIndex = 0;
    for (int i = 0; i < n; ++i)
    {
        C[i] = A[i] * (1.0f - mixWeight) + B[i] * mixWeight;
        if (i == 0 || C[i] > cMax)
        {
            cMax = C[i];
            cMaxIndex = i;
        }
    }

    // A bar lag is also supported by the similarity at half and double lag.
    float* E = enhancedLag;
    // E adds half of the better of the half-lag and double-lag similarities. h is the half-lag
    // index (x / 2 rounded, less minLag) and d the double-lag index (2x - minLag). With minLag 23
    // and i = 5, x is 28 and h is -9, so only d = 33 counts, and only if it lies below n.
    float eMin = kNoEnergy;
    for (int i = 0; i < n; ++i)
    {
        const int x = minLag + i;
        const double halfLag = x / 2.0 - minLag;
        const int h = static_cast<int>(halfLag >= 0.0 ? std::trunc(halfLag + 0.5) : std::trunc(halfLag - 0.5));
        const int d = static_cast<int>(std::trunc(2.0 * x + 0.5)) - minLag;
        float v;
        if (h < 0)
            v = d < n ? C[d] : 0.0f;
        else if (d > maxLag - minLag)
            v = C[h];
        else
            v = std::max(C[h], C[d]);
        E[i] = C[i] + 0.5f * v;
        eMin = std::min(eMin, E[i]);
    }

    // Bar peak: the highest local maximum (the first of equal ones).
    int p = -1;
    float peak = 0.0f;
    // Only interior points that equal or exceed both neighbours and a positive running best count.
    // Without such a point, the first maximum of C stands in, at half its value as the score.
    for (int i = 1; i <= n - 2; ++i)
        if (E[i] >= E[i - 1] && E[i] >= E[i + 1] && E[i] > peak)
        {
            p = i;
            peak = E[i];
        }
    if (p < 0)
    {
        p = cMaxIndex;
        peak = 0.5f * cMax;
    }

    // Partner lag: the double lag, or the half lag where it fits better.
    const int halfIndex = static_cast<int>(std::trunc((minLag + p) / 2.0 - minLag + 0.5));
    // minLag + 2p is the index of lag 2(minLag + p). Past the curve's end the half-lag index takes
    // over; it may be negative and is then clamped to 0.
    int o = minLag + 2 * p;
    if (o > n - 1)
        o = halfIndex;
    else if (halfIndex > 0 && E[halfIndex] > E[o])
        o = halfIndex;
    o = std::clamp(o, 0, n - 1);
    const int lo = std::min(p, o);
    const int span = std::abs(p - o);

    // Meter: the division of the span whose points stand out most.
    int meter = 1;
    float bestMeterScore = 0.0f;
    if (span > 0)
    {
        // For k = 2 ... 8 the span is cut into k parts. Each inner point counts when E, or else C,
        // exceeds both the value halfWidth before it and the one halfWidth after it (wrapped
        // within the span). Span 24 with k = 4 gives s = 6, halfWidth 1 and points lo + 6, 12 and
        // 18. A score must strictly beat the best so far, so the smaller meter wins ties, and no
        // scoring division leaves meter 1.
        for (int k = 2; k <= kMaxMeter; ++k)
        {
            const double s = static_cast<double>(span) / k;
            const double w = std::max(2.0, 0.5 * s + 0.5);
            const int halfWidth = static_cast<int>(w) / 2;
            float sum = 0.0f;
            for (int j = 1; j <= k - 1; ++j)
            {
                const int js = static_cast<int>(j * s + 0.5);
                const int q = lo + js;
                const int r = lo + (js + halfWidth) % span;
                if (q - halfWidth < 0 || q >= n)
                    continue;
                const bool rises = (E[q] - E[q - halfWidth] > 0.0f && E[q] - E[r] > 0.0f)
                                   || (C[q] - C[q - halfWidth] > 0.0f && C[q] - C[r] > 0.0f);
                if (rises)
                    sum += E[q] - eMin + 1.0f;
            }
            const float score = sum / static_cast<float>(k);
            if (score > bestMeterScore)
            {
                bestMeterScore = score;
                meter = k;
            }
        }
    }

    // The bar length is the lag index minLag + p in grid steps, turned into samples.
    result.barLength = vynfSaturateToInt((minLag + p) * static_cast<double>(gridStep) + 0.5);
    result.score = peak;

    // Onset curve: the standardised lag curves decide the weights of the two
    // feature curves.
    Standardise(A, n);
    Standardise(B, n);
    float chromaWeight = 0.5f, bassWeight = 0.5f;
    // After Standardise neither value is negative, so this falls back to an even mix only when
    // both are 0 at the bar lag.
    if (A[p] + B[p] > 0.0f)
    {
        chromaWeight = 1.0f - mixWeight;
        bassWeight = mixWeight;
    }
    float* O = gridCurve;
    for (int i = 0; i < numGridPoints; ++i)
        O[i] = chromaWeight * chromaChanges[i] + bassWeight * bassValues[i];

    // The stride is twice the bar lag in grid steps. FindDownbeat gives -1 only for a stride below
    // 1; with no scoring phase it gives 0, which puts the downbeat on the first segment onset.
    const int g = FindDownbeat(O, 2 * (minLag + p));
    if (g < 0)
        return analyseResult = kVynErrNoDownbeat;
    result.downbeatPosition =
        vynfSaturateToInt(std::trunc(g * static_cast<double>(gridStep) + 0.5) + onsetPositions[firstOnset]);
    result.beatsPerBar = meter;
    analysed = 1;
    return analyseResult = kVynErrNone;
}

int CDownbeat::FindDownbeat(const float* curve, int stride)
{
    if (curve == nullptr || stride < 1)
        return -1;
    float kernel[kKernelTaps];
    float kernelEnergy = 0.0f;
    for (int i = 0; i < kKernelTaps; ++i)
    {
        // A raised cosine whose period spans the taps and one zero.
        kernel[i] = static_cast<float>((1.0 - std::cos((i + 1) * 2.0 * kPiDouble / (kKernelTaps + 1))) / 2.0);
        kernelEnergy += kernel[i] * kernel[i];
    }

    // Candidates must lie strictly inside the middle 80 %: with 100 grid points, indices 11 to 89.
    const int inner0 = static_cast<int>(kCandidateMargin * numGridPoints);
    const int inner1 = static_cast<int>((1.0 - kCandidateMargin) * numGridPoints);
    float bestScore = 0.0f;
    int winner = -1;
    int winnerCandidate = 0;
    for (int phase = 0; phase < stride; ++phase)
    {
        float sum = 0.0f;
        int count = 0;
        float bestS = 0.0f;
        int candidate = 0;
        // The index is 64-bit because adding a large stride could pass the int range. Points
        // within two of either end are skipped so all five taps stay on the curve, and leading
        // zeros are skipped until the first non-zero point.
        for (std::int64_t jj = phase; jj < numGridPoints; jj += stride)
        {
            const int j = static_cast<int>(jj);
            if (!(j > 2 && j < numGridPoints - 2))
                continue;
            if (curve[j] == 0.0f && count == 0)
                continue;
            float s = 0.0f;
            for (int t = 0; t < kKernelTaps; ++t)
                s += kernel[t] * curve[j - 2 + t];
            sum += s;
            ++count;
            if (j > inner0 && j < inner1 && s > bestS)
            {
                bestS = s;
                candidate = j;
            }
        }
        // The score is the kernel-weighted sum over the phase's points, divided by the point count
        // plus one and by the kernel energy. The first phase to reach the highest score wins, and
        // its strongest inner point is the candidate (0 when none scored above 0).
        const float score = count == 0 ? 0.0f : sum / (static_cast<float>(count + 1) * kernelEnergy);
        if (score > bestScore)
        {
            bestScore = score;
            winner = phase;
            winnerCandidate = candidate;
        }
    }
    // Confidence is set on every run, capped at 1.
    result.confidence = std::min(bestScore, 1.0f);
    return winner < 0 ? 0 : winnerCandidate;
}

int CDownbeat::GetResult(DownbeatResult* out) const
{
    // Only a successful Analyse gives a result, and a new segment or Reset withdraws it.
    if (analysed == 0)
        return kVynErrWrongState;
    if (out == nullptr)
        return kVynErrInvalidArgument;
    *out = result;
    return kVynErrNone;
}
