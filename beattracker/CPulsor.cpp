#include "beattracker/CPulsor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "beattracker/CBeatMarks.h"
#include "beattracker/CBeatTrack.h"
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
constexpr float kTrackingValueWeight = 0.05f;
constexpr float kAverageBinBpm = 5.0f;
constexpr int kFixedBeatsPerBar = 8;
constexpr int kMinTrackingOnsets = 7;
constexpr double kBinPeriodFactor = 0.6;     // beat period at 1 BPM in samples / 100
constexpr double kBinSamples = 100.0;
constexpr float kFastestCountedBpm = 240.0f;
constexpr float kSlowestCountedBpm = 50.0f;
} // namespace

CPulsor::CPulsor(int sampleRateIn, int numChannelsIn) : sampleRate(sampleRateIn), numChannels(numChannelsIn)
{
}

CPulsor::~CPulsor()
{
    vynfFunctionTable.Free(&audioBuffer);
    vynfFunctionTable.Free(&hypotheses);
}

int CPulsor::CreateInstance(CPulsor_If** pp, int sampleRate, int numChannels, COnsetTracking* external)
{
    if (pp == nullptr)
        return kVynErrMemory;
    *pp = nullptr;
    if (sampleRate <= 0 || numChannels <= 0 || sampleRate > INT_MAX / kBufferSeconds)
        return kVynErrMemory;
    vynfInit(-1);

    CPulsor* engine = nullptr;
    try
    {
        engine = new CPulsor(sampleRate, numChannels);
        engine->capacity = sampleRate * kBufferSeconds;
        engine->audioBuffer = vynfFunctionTable.Alloc(engine->capacity);
        vynfFunctionTable.Zero(engine->audioBuffer, engine->capacity);
        engine->chunkPointers.resize(static_cast<std::size_t>(numChannels));
        engine->hypotheses = vynfFunctionTable.Alloc(kBeatHypothesisDataWords);
        vynfFunctionTable.Zero(engine->hypotheses, kBeatHypothesisDataWords);

        if (CBeatMarks::CreateInstance(&engine->beatList) != kVynErrNone || engine->beatList == nullptr ||
            engine->beatList->Allocate(kBeatListCapacity) != kVynErrNone)
            throw std::bad_alloc();
        if (external != nullptr)
        {
            engine->onsetTracker = external;
            engine->externalOnsetTracker = 1;
        }
        else if (COnsetTracking::CreateInstance(&engine->onsetTracker, sampleRate, numChannels, 0, 1, nullptr, 0) !=
                     kVynErrNone ||
                 engine->onsetTracker == nullptr)
        {
            throw std::bad_alloc();
        }
        engine->onsetMarks = engine->onsetTracker->marks;
    }
    catch (...)
    {
        if (engine != nullptr)
        {
            CPulsor_If* doomed = engine;
            DestroyInstance(&doomed);
        }
        return kVynErrMemory;
    }
    *pp = engine;
    return kVynErrNone;
}

int CPulsor::DestroyInstance(CPulsor_If** pp)
{
    if (pp == nullptr || *pp == nullptr)
        return kVynErrInvalidArgument;
    CPulsor* engine = dynamic_cast<CPulsor*>(*pp);
    if (engine == nullptr)
        return kVynErrInvalidArgument;
    DeleteInstance(engine->beatTracker);
    engine->beatTracker = nullptr;
    if (!engine->externalOnsetTracker)
        DeleteInstance(engine->onsetTracker);
    engine->onsetTracker = nullptr;
    DeleteInstance(engine->beatList);
    engine->beatList = nullptr;
    delete engine;
    *pp = nullptr;
    return kVynErrNone;
}

int CPulsor::Reset()
{
    onsetMarks->Clear();
    beatList->Clear();
    onsetTracker->Reset();
    if (beatTracker != nullptr)
        beatTracker->InitAuto(0.0f, hypotheses, exponent, 0, 0);
    // The pre-analysis gave the buffer back; a new piece needs it again.
    if (audioBuffer == nullptr)
    {
        audioBuffer = vynfFunctionTable.Alloc(capacity);
        vynfFunctionTable.Zero(audioBuffer, capacity);
    }
    preAnalysed = 0;
    tempo = 0.0f;
    aligned = 0;
    bufferedFrames = 0;
    discardedFrames = 0;
    trackingParameter = 1.0f;
    onsets = nullptr;
    return kVynErrNone;
}

int CPulsor::PreProcess(const float* const* channels, int numFrames)
{
    if (channels == nullptr || numFrames < 0)
        return kVynErrInvalidArgument;
    for (int c = 0; c < numChannels; ++c)
    {
        if (channels[c] == nullptr)
            return kVynErrInvalidArgument;
    }
    const float** chunk = chunkPointers.data();
    for (int offset = 0; offset < numFrames; offset += COnsetTracking::kMaxFramesPerChunk)
    {
        const int count = std::min(COnsetTracking::kMaxFramesPerChunk, numFrames - offset);
        for (int c = 0; c < numChannels; ++c)
            chunk[c] = channels[c] + offset;
        const int code = ProcessChunk(chunk, count);
        if (code != kVynErrNone)
            return code;
    }
    return kVynErrNone;
}

void CPulsor::StoreBlock(const float* const* channels, int offset, int count)
{
    float* dst = audioBuffer + bufferedFrames;
    std::memcpy(dst, channels[0] + offset, static_cast<std::size_t>(count) * sizeof(float));
    for (int c = 1; c < numChannels; ++c)
    {
        const float* src = channels[c] + offset;
        for (int i = 0; i < count; ++i)
            dst[i] += src[i];
    }
    bufferedFrames += count;
}

int CPulsor::ProcessChunk(const float* const* channels, int n)
{
    const int code = onsetTracker->Process(channels, n);
    if (code != kVynErrNone)
        return code;
    if (preAnalysed || audioBuffer == nullptr)
        return kVynErrNone;

    if (bufferedFrames + n < capacity)
    {
        StoreBlock(channels, 0, n);
    }
    else
    {
        const int freeFrames = std::max(capacity - bufferedFrames, 0);
        if (!(aligned && freeFrames == 0))
        {
            // Keep the newest `capacity` samples of buffer and block together.
            const int drop = n - freeFrames;
            if (drop >= bufferedFrames)
            {
                const int skip = n - capacity > 0 ? n - capacity : 0;
                discardedFrames += bufferedFrames + skip;
                bufferedFrames = 0;
                StoreBlock(channels, skip, n - skip);
            }
            else
            {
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
        aligned = 0;
        return kVynErrNone;
    }
    if (!aligned)
    {
        const int first = onsetMarks->GetPosition(0);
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
    if (CDaLoopa::CreateInstance(&estimator, kEstimatorBands, kEstimatorFrame, kEstimatorHop, bufferedFrames,
                                 sampleRate) != kVynErrNone ||
        estimator == nullptr)
        return 0.0f;
    float t = 0.0f;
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

    onsetTracker->Finish();
    onsets = onsetTracker->GetMarks();

    DeleteInstance(beatTracker);
    beatTracker = nullptr;
    int code = CBeatTrack::CreateInstance(&beatTracker, onsetMarks, beatList, tempo, sampleRate);
    if (code != kVynErrNone)
        return code;
    beatTracker->SetValueWeight(0.0f);
    beatTracker->SetTempoWeighting(1);
    beatTracker->PreAnalyse();
    beatTracker->PreAnalyse();
    const float* words = nullptr;
    if (beatTracker->GetHypotheses(&words, &exponent) == kNumBeatHypotheses && words != nullptr)
        std::memcpy(hypotheses, words, kBeatHypothesisDataWords * sizeof(float));

    preAnalysed = 1;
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

    if (TrackBeats(kCheckTrackingParameter, 0, false, true) != kVynErrNone)
        return 0;
    BeatMark* marks = nullptr;
    beatList->GetMarks(&marks);
    const int n = beatList->GetNumMarks();
    int counted = 0;
    for (int i = 0; i < n && marks != nullptr; ++i)
    {
        const float t = marks[i].value2;
        if (!(t > kSlowestCountedBpm && t < kFastestCountedBpm))
            continue;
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
    for (int b = 1; b < static_cast<int>(counts.size()); ++b)
    {
        if (counts[static_cast<std::size_t>(b)] > counts[static_cast<std::size_t>(best)])
            best = b;
    }
    return vynfSaturateToInt(std::floor(sampleRate * 60.0 / ((best + lo) * kBinSamples)));
}

bool CPulsor::IsTempoAvailable()
{
    return bufferedFrames == capacity;
}

float CPulsor::GetTempo()
{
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
    if (!preAnalysed)
        return kVynErrWrongState;
    if (onsetsOut == nullptr || numOnsets == nullptr || hypothesesOut == nullptr || numHypotheses == nullptr ||
        exponentOut == nullptr)
        return kVynErrInvalidArgument;
    onsets = onsetTracker->GetMarks();
    *onsetsOut = onsets;
    *numOnsets = onsetMarks->GetNumMarks();
    *hypothesesOut = hypotheses;
    *numHypotheses = kNumBeatHypotheses;
    *exponentOut = exponent;
    if (downbeatPosition != nullptr)
        *downbeatPosition = 0;
    if (barLength != nullptr)
        *barLength = 0;
    return kVynErrNone;
}

int CPulsor::EnsureTracker()
{
    if (beatTracker != nullptr)
        return kVynErrNone;
    return CBeatTrack::CreateInstance(&beatTracker, onsetMarks, beatList, tempo, sampleRate);
}

int CPulsor::SetPreAnalysisData(const BeatMark* onsetsIn, int numOnsets, const float* hypothesesIn,
                                int numHypotheses, float exponentIn, int downbeatPosition, int barLength)
{
    if (onsetsIn == nullptr || hypothesesIn == nullptr || numOnsets < 0)
        return kVynErrInvalidArgument;
    int code = EnsureTracker();
    if (code != kVynErrNone)
        return code;
    code = onsetMarks->CopyFrom(onsetsIn, numOnsets);
    if (code != kVynErrNone)
        return code;
    onsets = onsetTracker->GetMarks();
    beatTracker->InitAuto(tempo, hypothesesIn, exponentIn, 0, 0);
    const float* words = nullptr;
    if (beatTracker->GetHypotheses(&words, &exponent) == kNumBeatHypotheses && words != nullptr)
        std::memmove(hypotheses, words, kBeatHypothesisDataWords * sizeof(float));
    preAnalysed = 1;
    beatTracker->SetValueWeight(kTrackingValueWeight);
    return kVynErrNone;
}

float CPulsor::GetRawTempo()
{
    return tempo;
}

int CPulsor::SetTempo(float bpm)
{
    if (!std::isfinite(bpm) || !(bpm > 0.0f))
        return kVynErrInvalidArgument;
    const int code = EnsureTracker();
    if (code != kVynErrNone)
        return code;
    tempo = bpm;
    beatTracker->InitAuto(bpm, hypotheses, exponent, 0, 0);
    return kVynErrNone;
}

int CPulsor::InitTracker(float trackingParameterIn, int startPosition)
{
    if (trackingParameterIn != 0.0f)
    {
        trackingParameter = trackingParameterIn;
        return beatTracker->Init(tempo, trackingParameterIn, hypotheses, exponent, startPosition);
    }
    return beatTracker->InitAuto(tempo, hypotheses, exponent, startPosition, 0);
}

int CPulsor::TrackBeats(float trackingParameterIn, int startPosition, bool restartAfterFirstPass,
                        bool tempoWeighting)
{
    if (!preAnalysed || onsetMarks->GetNumMarks() < kMinTrackingOnsets)
        return kVynErrWrongState;
    int code = EnsureTracker();
    if (code != kVynErrNone)
        return code;
    InitTracker(trackingParameterIn, startPosition);
    beatList->Clear();
    beatTracker->SetTempoWeighting(tempoWeighting ? 1 : 0);
    beatTracker->TrackBackward();
    if (restartAfterFirstPass)
        InitTracker(trackingParameterIn, startPosition);
    else
        beatList->Clear();
    beatTracker->TrackForward();
    return kVynErrNone;
}

int CPulsor::GetNumBeats(int list)
{
    return preAnalysed ? beatList->GetNumMarks() : 0;
}

float CPulsor::GetAverageTempo(int list)
{
    BeatMark* marks = nullptr;
    beatList->GetMarks(&marks);
    return HistogramAverageTempo(marks, beatList->GetNumMarks(), kAverageBinBpm);
}

int CPulsor::GetBeatsPerBar(int list)
{
    return kFixedBeatsPerBar;
}

int CPulsor::GetDownbeatOffset(int beatsPerBar, int list)
{
    if (!preAnalysed || beatTracker == nullptr)
        return -1;
    // 0 asks for the engine's own meter, which is always 8 here.
    if (beatsPerBar <= 0)
        beatsPerBar = GetBeatsPerBar(list);
    return beatTracker->GetDownbeatPhase(beatsPerBar);
}

int CPulsor::GetBeat(PulsorBeat* out, int index, int list)
{
    if (out == nullptr || index < 0 || index >= GetNumBeats(list))
        return kVynErrInvalidArgument;
    BeatMark* marks = nullptr;
    beatList->GetMarks(&marks);
    if (marks == nullptr)
        return kVynErrInvalidArgument;
    out->position = marks[index].position;
    out->tempo = marks[index].value2;
    out->value = marks[index].value3;
    return kVynErrNone;
}

void CPulsor::SetPreferFourBeatMeter(bool prefer)
{
}

int CPulsor::GetResult(CPulsorResultIf* result, int list)
{
    return FillResult(result, list, sampleRate);
}
