/*
 * Feeds every block to the onset tracker while keeping a buffer of the channel sum, capped at
 * sampleRate x kBufferSeconds samples and cut to begin at the first onset. FinishPreAnalysis runs
 * CDaLoopa over that buffer, frees it, pre-analyses the onsets and then checks the estimate
 * against a histogram of beat tempi from a tracking run. Reset allocates the buffer again when the
 * pre-analysis has released it, so a new piece can be buffered. Tracking, data exchange and the
 * average tempo go through CPulsorBase helpers with a single beat list.
 */
#include "beattracker/CPulsor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "beattracker/CBeatMarksIf.h"
#include "beattracker/CBeatTrackIf.h"
#include "beattracker/CDaLoopa.h"
#include "beattracker/COnsetMarks.h"
#include "beattracker/COnsetTracking.h"
#include "beattracker/PulsorParts.h"
#include "beattracker/PulsorTempo.h"
#include "vectorlib/vynf.h"

namespace
{
constexpr int kMinTempoSamples = 4096;       // shortest buffer the estimator is run on
constexpr int kEstimatorBands = 3;
constexpr int kEstimatorFrame = 2048;
constexpr int kEstimatorHop = 256;
constexpr float kFastFoldBpm = 150.0f;       // estimates above are halved once
constexpr float kSlowFoldBpm = 55.0f;        // estimates at or below are doubled once
constexpr float kAgreement = 0.94f;          // estimate kept when within 6 % of the beats' tempo
constexpr float kCheckTrackingParameter = 1.1f;
constexpr float kAverageBinBpm = 5.0f;
constexpr int kFixedBeatsPerBar = 8;
// The tracker: one beat list; re-initialised from position 0 outside
// tracking, and a tracking start stays where it is given.
constexpr int kNumBeatLists = 1;
constexpr int kRestStartPosition = 0;
constexpr int kSnapTrackingStart = 0;
constexpr double kBinPeriodFactor = 0.6;     // beat period at 1 BPM in samples / 100
constexpr double kBinSamples = 100.0;
constexpr float kFastestCountedBpm = 240.0f;
constexpr float kSlowestCountedBpm = 50.0f;
} // namespace

CPulsor::CPulsor(int sampleRateIn, int numChannelsIn)
    : CPulsorBase(sampleRateIn, numChannelsIn, kNumBeatLists, kRestStartPosition, kSnapTrackingStart)
{
}

CPulsor::~CPulsor()
{
    vynfFunctionTable.Free(&audioBuffer);
}

int CPulsor::CreateInstance(CPulsor_If** pp, int sampleRate, int numChannels, COnsetTracking* external)
{
    if (pp == nullptr)
        return kVynErrMemory;
    *pp = nullptr;
    // Keeps sampleRate * kBufferSeconds, the buffer capacity computed in the builder, from
    // overflowing int.
    if (sampleRate <= 0 || numChannels <= 0 || sampleRate > INT_MAX / kBufferSeconds)
        return kVynErrMemory;
    if (numChannels > kVynMaxChannels)
        return kVynErrChannels;
    vynfInit(-1);

    return BuildEngine<CPulsor>(pp, [&](CPulsor*& engine) {
        engine = new CPulsor(sampleRate, numChannels);
        engine->capacity = sampleRate * kBufferSeconds;
        engine->audioBuffer = vynfFunctionTable.Alloc(engine->capacity);
        vynfFunctionTable.Zero(engine->audioBuffer, engine->capacity);
        engine->CreateTrackingParts(external);
    });
}

int CPulsor::DestroyInstance(CPulsor_If** pp)
{
    return DestroyEngine<CPulsor>(pp);
}

int CPulsor::Reset()
{
    // The counters go back to zero so that the next piece is aligned to its own first onset again.
    ResetTracking();
    // The pre-analysis gave the buffer back; a new piece needs it again.
    if (audioBuffer == nullptr)
    {
        audioBuffer = vynfFunctionTable.Alloc(capacity);
        vynfFunctionTable.Zero(audioBuffer, capacity);
    }
    aligned = 0;
    bufferedFrames = 0;
    discardedFrames = 0;
    return kVynErrNone;
}

int CPulsor::PreProcess(const float* const* channels, int numFrames)
{
    return FeedInPieces(channels, numFrames, COnsetTracking::kMaxFramesPerChunk,
                        [this](const float* const* piece, int count) { return ProcessChunk(piece, count); });
}

void CPulsor::StoreBlock(const float* const* channels, int offset, int count)
{
    SumChannels(audioBuffer + bufferedFrames, channels, offset, count);
    bufferedFrames += count;
}

int CPulsor::ProcessChunk(const float* const* channels, int n)
{
    const int code = onsetTracker->Process(channels, n);
    if (code != kVynErrNone)
        return code;
    // After the pre-analysis, or once the buffer is gone, blocks only reach the onset tracker.
    if (preAnalysed || audioBuffer == nullptr)
        return kVynErrNone;

    // The comparison is strict, so a block that exactly fills the buffer takes the sliding path
    // below, with drop 0.
    if (bufferedFrames + n < capacity)
    {
        StoreBlock(channels, 0, n);
    }
    else
    {
        const int freeFrames = std::max(capacity - bufferedFrames, 0);
        // Once the buffer is aligned and full it stays frozen, holding the capacity samples that
        // follow the first onset; before alignment it slides to keep the newest samples.
        if (!(aligned && freeFrames == 0))
        {
            // Keep the newest `capacity` samples of buffer and block together.
            const int drop = n - freeFrames;
            // Example: capacity 1000, buffered 300, n 1200 gives free 700 and drop 500 >= 300, so
            // the whole buffer and the first 200 block samples are discarded and samples 200 to
            // 1199 are stored.
            if (drop >= bufferedFrames)
            {
                const int skip = n - capacity > 0 ? n - capacity : 0;
                discardedFrames += bufferedFrames + skip;
                bufferedFrames = 0;
                StoreBlock(channels, skip, n - skip);
            }
            else
            {
                // Example: capacity 1000, buffered 800, n 300 gives drop 100, so 700 samples move
                // to the front and the block fills the buffer to 1000.
                std::memmove(audioBuffer, audioBuffer + drop,
                             static_cast<std::size_t>(bufferedFrames - drop) * sizeof(float));
                bufferedFrames -= drop;
                discardedFrames += drop;
                StoreBlock(channels, 0, n);
            }
        }
    }

    if (onsetTracker->GetNumMarks() == 0)
    {
        // With no onset yet there is nothing to align to, so the next chunk tries again.
        aligned = 0;
        return kVynErrNone;
    }
    if (!aligned)
    {
        const int first = onsetMarks->GetPosition(0);
        // The onset's absolute input position minus the discarded count is its index in the
        // buffer, for example 5000 - 3000 = 2000; an onset already discarded clamps to 0.
        const int k = std::clamp(first - discardedFrames, 0, bufferedFrames);
        std::memmove(audioBuffer, audioBuffer + k, static_cast<std::size_t>(bufferedFrames - k) * sizeof(float));
        bufferedFrames -= k;
        discardedFrames += k;
        aligned = 1;
    }
    return kVynErrNone;
}

float CPulsor::EstimateTempo()
{
    CDaLoopa* estimator = nullptr;
    // The estimator is sized to the frames actually buffered, which may be fewer than the
    // capacity.
    if (CDaLoopa::CreateInstance(&estimator, kEstimatorBands, kEstimatorFrame, kEstimatorHop, bufferedFrames,
                                 sampleRate) != kVynErrNone ||
        estimator == nullptr)
        return 0.0f;
    float t = 0.0f;
    // The estimator is released on an exception before it is rethrown, so a failing analysis does
    // not leak it.
    try
    {
        estimator->Analyse(audioBuffer);
        t = estimator->GetTempo();
    }
    catch (...)
    {
        DeleteInstance(estimator);
        throw;
    }
    DeleteInstance(estimator);
    return t;
}

int CPulsor::FinishPreAnalysis(bool computeTempo)
{
    tempo = 0.0f;
    bool releaseBuffer = true;
    if (computeTempo && audioBuffer != nullptr)
    {
        // Too few samples leave the tempo at 0 and keep the buffer.
        if (bufferedFrames >= kMinTempoSamples)
        {
            const float t = EstimateTempo();
            tempo = t <= kSlowFoldBpm ? t * 2.0f : t;
        }
        else
        {
            releaseBuffer = false;
        }
    }
    if (releaseBuffer)
        vynfFunctionTable.Free(&audioBuffer);

    const int code = PreAnalyseOnsets();
    if (code != kVynErrNone)
        return code;

    preAnalysed = 1;
    // This halving comes after the pre-analysis, so 160 BPM is reported as 80.
    if (tempo > kFastFoldBpm)
        tempo *= 0.5f;

    // A tempo from the beats of a first tracking run guards the estimate
    // against octave and off-by-a-third errors; with no beat there is nothing
    // to compare with.
    float h = static_cast<float>(TempoFromBeats());
    if (h > kFastFoldBpm)
        h *= 0.5f;
    if (tempo > 0.0f && h > 0.0f)
    {
        // Example: an estimate of 120 against beats at 100 gives 1 - 20/120 = 0.83, below 0.94, so
        // 100 is taken; against 118 it gives 0.98 and 120 stays.
        if (1.0f - std::fabs(tempo - h) / tempo < kAgreement)
            tempo = h;
        if (tempo <= kSlowFoldBpm)
            tempo *= 2.0f;
    }
    beatTracker->SetValueWeight(kTrackingValueWeight);
    return kVynErrNone;
}

void CPulsor::GetTempoBinRange(int sampleRate, int* lo, int* hi)
{
    // Bins are beat periods in units of 100 samples; at 44100 Hz, p = 26460, so lo = 110 (240 BPM)
    // and hi is about 529 (50 BPM).
    const double p = sampleRate * kBinPeriodFactor;
    if (lo != nullptr)
        *lo = vynfSaturateToInt(std::floor(p / kFastestCountedBpm));
    if (hi != nullptr)
        *hi = vynfSaturateToInt(p / kSlowestCountedBpm);
}

int CPulsor::TempoFromBeats()
{
    int lo = 0;
    int hi = 0;
    GetTempoBinRange(sampleRate, &lo, &hi);
    const double p = sampleRate * kBinPeriodFactor;
    std::vector<int> counts(static_cast<std::size_t>(std::max(hi - lo + 1, 1)), 0);

    // A failed tracking run counts as no beats and leaves the estimate unchecked.
    if (TrackBeats(kCheckTrackingParameter, 0, false, true) != kVynErrNone)
        return 0;
    BeatMark* marks = nullptr;
    beatLists[0]->GetMarks(&marks);
    const int n = beatLists[0]->GetNumMarks();
    int counted = 0;
    for (int i = 0; i < n && marks != nullptr; ++i)
    {
        // value2 is read as a tempo in BPM; only values strictly between 50 and 240 are counted.
        const float t = marks[i].value2;
        if (!(t > kSlowestCountedBpm && t < kFastestCountedBpm))
            continue;
        // Example: 120.37 is truncated to 120.3, so the period is floor(26460 / 120.3) = 219 and
        // the bin is 219 - 110 = 109.
        const float q = std::floor(t * 10.0f);
        const int bin = vynfSaturateToInt(std::floor(p / (q * 0.1))) - lo;
        if (bin < 0 || bin >= static_cast<int>(counts.size()))
            continue;
        ++counts[static_cast<std::size_t>(bin)];
        ++counted;
    }
    if (counted == 0)
        return 0;
    int best = 0;
    // On equal counts the lowest bin, that is the fastest tempo, wins.
    for (int b = 1; b < static_cast<int>(counts.size()); ++b)
    {
        if (counts[static_cast<std::size_t>(b)] > counts[static_cast<std::size_t>(best)])
            best = b;
    }
    // Converts the bin back, for example 44100 * 60 / (219 * 100) = 120.8, floored to 120.
    return vynfSaturateToInt(std::floor(sampleRate * 60.0 / ((best + lo) * kBinSamples)));
}

bool CPulsor::IsTempoAvailable()
{
    return bufferedFrames == capacity;
}

float CPulsor::GetTempo()
{
    // Before the pre-analysis the value is the raw estimate, without the folding FinishPreAnalysis
    // applies.
    if (preAnalysed || audioBuffer == nullptr)
        return tempo;
    if (bufferedFrames < kMinTempoSamples)
    {
        tempo = 0.0f;
        return tempo;
    }
    tempo = EstimateTempo();
    return tempo;
}

int CPulsor::GetPreAnalysisData(const BeatMark** onsetsOut, int* numOnsets, const float** hypothesesOut,
                                int* numHypotheses, float* exponentOut, int* downbeatPosition, int* barLength)
{
    // No meter estimate: neither a downbeat nor a bar length to hand out.
    return HandOutPreAnalysisData(onsetsOut, numOnsets, hypothesesOut, numHypotheses, exponentOut, downbeatPosition,
                                  barLength, 0, 0);
}

int CPulsor::SetPreAnalysisData(const BeatMark* onsetsIn, int numOnsets, const float* hypothesesIn,
                                int numHypotheses, float exponentIn, int downbeatPosition, int barLength)
{
    // The downbeat and bar length are ignored, since this engine has no meter estimate.
    return RestorePreAnalysisData(onsetsIn, numOnsets, hypothesesIn, numHypotheses, exponentIn);
}

int CPulsor::TrackBeats(float trackingParameterIn, int startPosition, bool restartAfterFirstPass,
                        bool tempoWeighting)
{
    return TrackInPasses(trackingParameterIn, startPosition, restartAfterFirstPass, tempoWeighting);
}

float CPulsor::GetAverageTempo(int list)
{
    // The list argument is ignored because there is only one beat list.
    return TrackedAverageTempo(kAverageBinBpm);
}

int CPulsor::GetBeatsPerBar(int list)
{
    return kFixedBeatsPerBar;
}

int CPulsor::GetDownbeatOffset(int beatsPerBar, int list)
{
    // Returns -1 until the pre-analysis has run and a tracker exists.
    if (!preAnalysed || beatTracker == nullptr)
        return -1;
    // 0 asks for the engine's own meter, which is always 8 here.
    if (beatsPerBar <= 0)
        beatsPerBar = GetBeatsPerBar(list);
    return beatTracker->GetDownbeatPhase(beatsPerBar);
}

// Does nothing, since the meter is fixed at 8.
void CPulsor::SetPreferFourBeatMeter(bool prefer)
{
}
