#include "beattracker/CPulsor3.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numbers>

#include "beattracker/CBeatMarksIf.h"
#include "beattracker/CBeatTrack.h"
#include "beattracker/CBeatTrackIf.h"
#include "beattracker/COnsetTracking.h"
#include "beattracker/PulsorTempo.h"
#include "vectorlib/vynf.h"

namespace
{
constexpr float kOverlapFraction = 0.01f;     // consecutive windows overlap by 1 %
constexpr double kAnalyseAfterWindows = 1.5;  // a window is analysed once 1.5 are buffered
constexpr double kBufferWindows = 2.0;
constexpr int kMinOnsets = 4;                 // fewer: no tempo or beats at all
constexpr float kFourBeatBonus = 1.5f;
constexpr float kFinishSlowestBpm = 65.0f;
constexpr float kFinishFastestBpm = 165.0f;
constexpr float kQuerySlowestBpm = 65.0f;
constexpr float kQueryFastestBpm = 180.0f;
constexpr float kAverageBinBpm = 10.0f;
// The windows' tempi for tracking long pieces: neighbouring windows whose
// tempi agree within 2 % up to octaves belong to one song, and a song's
// tempo is taken in the octave that ends at the finishing fold's fastest
// tempo, whichever multiple of the beat each window's estimate found.
constexpr float kWindowSlowestBpm = 0.5f * kFinishFastestBpm;
const double kWindowAgreementOctaves = std::log2(1.02);
constexpr double kPi = 3.14159265358979323846;
// The tracker: the tracked beats and the grid; re-initialised from position 1
// outside tracking, and a tracking start snaps to the nearest onset.
constexpr int kNumBeatLists = 2;
constexpr int kRestStartPosition = 1;
constexpr int kSnapTrackingStart = 1;
} // namespace

CPulsor3::CPulsor3(int sampleRateIn, int numChannelsIn, float windowSecondsIn)
    : CPulsorBase(sampleRateIn, numChannelsIn, kNumBeatLists, kRestStartPosition, kSnapTrackingStart),
      windowSeconds(windowSecondsIn),
      overlapSeconds(windowSecondsIn * kOverlapFraction)
{
}

CPulsor3::~CPulsor3()
{
    vynfFunctionTable.Free(&monoBuffer);
    if (downbeatEstimator != nullptr)
        CDownbeat::DestroyInstance(&downbeatEstimator);
}

int CPulsor3::CreateInstance(CPulsor_If** pp, int sampleRate, int numChannels, float windowSeconds,
                             COnsetTracking* external)
{
    if (pp == nullptr)
        return kVynErrMemory;
    *pp = nullptr;
    // The onset tracker would refuse the rate only after the window buffer
    // (two windows of samples) was allocated: at megahertz rates, gigabytes.
    if (sampleRate < COnsetTracking::kMinSampleRate || sampleRate > COnsetTracking::kMaxSampleRate)
        return kVynErrSampleRate;
    if (numChannels <= 0 || !std::isfinite(windowSeconds) || !(windowSeconds > 0.0f))
        return kVynErrMemory;
    if (numChannels > kVynMaxChannels)
        return kVynErrChannels;
    const double windowExact = static_cast<double>(windowSeconds) * sampleRate;
    if (windowExact * kBufferWindows >= static_cast<double>(INT_MAX) - 2.0)
        return kVynErrMemory;
    const int window = static_cast<int>(windowExact);
    const float stepSeconds = windowSeconds - windowSeconds * kOverlapFraction;
    const int step = static_cast<int>(static_cast<double>(stepSeconds) * sampleRate);
    const int chunk = std::min(COnsetTracking::kMaxFramesPerChunk, window / 2);
    // Windows must advance and blocks must fit: a window too short for that
    // cannot be analysed at all.
    if (step < 1 || chunk < 1)
        return kVynErrMemory;
    vynfInit(-1);

    return BuildEngine<CPulsor3>(pp, [&](CPulsor3*& engine) {
        engine = new CPulsor3(sampleRate, numChannels, windowSeconds);
        engine->windowFrames = window;
        engine->stepFrames = step;
        engine->chunkFrames = chunk;
        engine->analyseThreshold = kAnalyseAfterWindows * windowExact;
        engine->bufferCapacity = static_cast<int>(windowExact * kBufferWindows + 1.5);
        // Left unzeroed: a window reads only samples written before it, and
        // the last half window of the capacity is never reached by short
        // files, so its pages are never touched.
        engine->monoBuffer = vynfFunctionTable.Alloc(engine->bufferCapacity);
        if (CDownbeat::CreateInstance(&engine->downbeatEstimator, sampleRate, 1, 0) != kVynErrNone ||
            engine->downbeatEstimator == nullptr)
            throw std::bad_alloc();
        engine->CreateTrackingParts(external);
    });
}

int CPulsor3::DestroyInstance(CPulsor_If** pp)
{
    return DestroyEngine<CPulsor3>(pp);
}

int CPulsor3::Reset()
{
    beatsPerBar = -1;
    downbeatEstimator->Reset();
    ResetTracking();
    bufferedFrames = 0;
    windowStart = 0;
    gridTempo = 0.0f;
    best.barLength = 0;
    best.score = 0.0f;
    best.downbeat = 0;
    best.confidence = 0.0f;
    best.beatsPerBar = 0;
    inputFrames = 0;
    windowLog.clear();
    windowTempi.clear();
    gridInfo = BeatGridInfo();
    return kVynErrNone;
}

bool CPulsor3::ApplyCandidateRule(BestCandidate* bestSoFar, const DownbeatResult& r, bool preferFour, int sr,
                                  float* tempoOut)
{
    if (bestSoFar == nullptr)
        return false;
    float score = r.score;
    if (preferFour && r.beatsPerBar % 4 == 0)
        score *= kFourBeatBonus;
    if (!(bestSoFar->confidence * bestSoFar->score < r.confidence * score))
        return false;
    bestSoFar->barLength = r.barLength;
    bestSoFar->score = score;
    bestSoFar->downbeat = r.downbeatPosition;
    bestSoFar->confidence = r.confidence;
    bestSoFar->beatsPerBar = r.beatsPerBar;
    // A provisional figure in single precision; FinishPreAnalysis derives the
    // tempo from the final candidate again.
    if (tempoOut != nullptr && r.barLength > 0)
        *tempoOut = static_cast<float>(r.beatsPerBar) * 60.0f * static_cast<float>(sr) / static_cast<float>(r.barLength);
    return true;
}

void CPulsor3::AnalyseWindow(int start, int length)
{
    WindowRecord record;
    record.inputEnd = inputFrames;
    record.start = start;
    record.length = length;
    record.buffered = bufferedFrames;
    if (length > 0)
    {
        record.firstSample = monoBuffer[0];
        record.lastSample = monoBuffer[length - 1];
    }

    // Without onsets the estimator would keep the list it was given before a Reset.
    const int numOnsets = onsetTracker->GetNumMarks();
    int code = numOnsets > 0 ? downbeatEstimator->SetOnsets(onsetTracker->GetMarks(), numOnsets) : kVynErrWrongState;
    if (code == kVynErrNone)
        code = downbeatEstimator->SetSegment(start, length);
    if (code == kVynErrNone)
    {
        record.gridStep = downbeatEstimator->GetGridStep();
        for (int fed = 0; fed < length && code == kVynErrNone;)
        {
            const int n = std::min(kDownbeatChunk, length - fed);
            float* piece = monoBuffer + fed;
            code = downbeatEstimator->Process(&piece, n);
            fed += n;
        }
    }
    if (code == kVynErrNone)
        code = downbeatEstimator->Analyse();
    if (code == kVynErrNone)
        code = downbeatEstimator->GetResult(&record.result);
    if (code == kVynErrNone)
        ApplyCandidateRule(&best, record.result, preferFourBeatMeter != 0, sampleRate, &tempo);
    record.code = code;
    windowLog.push_back(record);
}

int CPulsor3::PreProcess(const float* const* channels, int numFrames)
{
    return FeedInPieces(channels, numFrames, chunkFrames,
                        [this](const float* const* piece, int count) { return ProcessChunk(piece, count); });
}

int CPulsor3::ProcessChunk(const float* const* channels, int n)
{
    const int code = onsetTracker->Process(channels, n);
    if (code != kVynErrNone)
        return code;
    inputFrames += n;

    int writeAt = bufferedFrames;
    if (static_cast<double>(bufferedFrames) + n > analyseThreshold)
    {
        AnalyseWindow(windowStart, windowFrames);
        // The next window starts stepFrames later; what lies beyond that stays.
        const int keep = bufferedFrames - stepFrames;
        windowStart += stepFrames;
        std::memmove(monoBuffer, monoBuffer + stepFrames, static_cast<std::size_t>(keep) * sizeof(float));
        bufferedFrames = keep;
        writeAt = keep;
    }
    SumChannels(monoBuffer + writeAt, channels, 0, n);
    bufferedFrames += n;
    return kVynErrNone;
}

int CPulsor3::FinishPreAnalysis(bool computeTempo)
{
    if (static_cast<double>(bufferedFrames) > static_cast<double>(windowSeconds) * sampleRate || windowStart == 0)
    {
        bufferedFrames = std::min(bufferedFrames, windowFrames);
        if (bufferedFrames > 0)
            AnalyseWindow(windowStart, bufferedFrames);
    }
    if (onsetTracker->GetNumMarks() < kMinOnsets)
        return kVynErrNotEnoughData;

    tempo = 0.0f;
    if (best.barLength > 0 && computeTempo)
    {
        float t = static_cast<float>(static_cast<double>(sampleRate) * 60.0 / best.barLength);
        t = static_cast<float>(static_cast<double>(t) * best.beatsPerBar);
        tempo = FoldTempo(t, kFinishSlowestBpm, kFinishFastestBpm);
    }

    const int code = PreAnalyseOnsets();
    if (code != kVynErrNone)
        return code;
    CollectWindowTempi();

    preAnalysed = 1;
    if (tempo > kQueryFastestBpm)
        tempo *= 0.5f;
    beatTracker->SetValueWeight(kTrackingValueWeight);
    return kVynErrNone;
}

bool CPulsor3::IsTempoAvailable()
{
    return best.barLength != 0;
}

float CPulsor3::GetTempo()
{
    tempo = FoldTempo(tempo, kQuerySlowestBpm, kQueryFastestBpm);
    return tempo;
}

int CPulsor3::GetPreAnalysisData(const BeatMark** onsetsOut, int* numOnsets, const float** hypothesesOut,
                                 int* numHypotheses, float* exponentOut, int* downbeatPosition, int* barLength)
{
    return HandOutPreAnalysisData(onsetsOut, numOnsets, hypothesesOut, numHypotheses, exponentOut, downbeatPosition,
                                  barLength, best.downbeat, best.barLength);
}

int CPulsor3::SetPreAnalysisData(const BeatMark* onsetsIn, int numOnsets, const float* hypothesesIn,
                                 int numHypotheses, float exponentIn, int downbeatPosition, int barLength)
{
    const int code = RestorePreAnalysisData(onsetsIn, numOnsets, hypothesesIn, numHypotheses, exponentIn);
    if (code != kVynErrNone)
        return code;
    // The meter is not restored: GetBeatsPerBar works it out from the beat list.
    best.downbeat = downbeatPosition;
    best.barLength = barLength;
    // Windows analysed before belong to other onsets.
    windowTempi.clear();
    return kVynErrNone;
}

int CPulsor3::TrackBeats(float trackingParameterIn, int startPosition, bool restartAfterFirstPass,
                         bool tempoWeighting)
{
    // A start at the downbeat needs a second initialisation there after the
    // backward pass.
    if (startPosition == 0)
    {
        startPosition = best.downbeat;
        if (startPosition != 0)
            restartAfterFirstPass = true;
    }
    // The tracker follows the windows' tempi in long pieces (the engine's
    // tracker is always a CBeatTrack).
    if (preAnalysed && EnsureTracker() == kVynErrNone)
        static_cast<CBeatTrack*>(beatTracker)
            ->SetWindowTempi(windowTempi.data(), static_cast<int>(windowTempi.size()), stepFrames);
    const int code = TrackInPasses(trackingParameterIn, startPosition, restartAfterFirstPass, tempoWeighting);
    if (code != kVynErrNone)
        return code;
    BuildBeatGrid();
    return kVynErrNone;
}

void CPulsor3::CollectWindowTempi()
{
    // Each window's tempo as a place within the octave (the fraction of its
    // base-2 logarithm), -1 where the window gave no estimate: a window may
    // name the beat, its half or its double.
    const size_t n = windowLog.size();
    std::vector<double> tempi(n, 0.0);
    std::vector<double> place(n, -1.0);
    for (size_t k = 0; k < n; ++k)
    {
        const WindowRecord& w = windowLog[k];
        if (w.code != kVynErrNone || w.result.barLength <= 0 || w.result.beatsPerBar <= 0)
            continue;
        tempi[k] = w.result.beatsPerBar * 60.0 * sampleRate / w.result.barLength;
        const double octaves = std::log2(tempi[k]);
        place[k] = octaves - std::floor(octaves);
    }
    auto agree = [&](size_t a, size_t b) {
        const double d = place[a] - place[b];
        return place[a] >= 0.0 && place[b] >= 0.0 && std::fabs(d - std::round(d)) <= kWindowAgreementOctaves;
    };

    // Runs of neighbouring windows that agree up to octaves are one song: the
    // run's mean place, folded into one octave, names the song's tempo, and
    // each of its windows is taken in the octave around that tempo. A window
    // that agrees with no neighbour stays 0.
    windowTempi.assign(n, 0.0f);
    for (size_t first = 0; first < n;)
    {
        size_t end = first + 1;
        while (end < n && agree(end - 1, end))
            ++end;
        if (end - first >= 2)
        {
            double x = 0.0;
            double y = 0.0;
            for (size_t k = first; k < end; ++k)
            {
                x += std::cos(2.0 * kPi * place[k]);
                y += std::sin(2.0 * kPi * place[k]);
            }
            const double song = FoldTempo(static_cast<float>(std::exp2(std::atan2(y, x) / (2.0 * kPi))),
                                          kWindowSlowestBpm, kFinishFastestBpm);
            const auto lowest = static_cast<float>(song / std::numbers::sqrt2);
            const auto highest = static_cast<float>(song * std::numbers::sqrt2);
            for (size_t k = first; k < end; ++k)
                windowTempi[k] = FoldTempo(static_cast<float>(tempi[k]), lowest, highest);
        }
        first = end;
    }
}

void CPulsor3::BuildBeatGrid()
{
    BeatMark* marks = nullptr;
    beatLists[0]->GetMarks(&marks);
    const int n = beatLists[0]->GetNumMarks();
    beatLists[1]->Clear();
    gridInfo = ::BuildBeatGrid(marks, n, sampleRate, best.downbeat, GetAverageTempo(0), beatLists[1], &gridTempo);
}

double CPulsor3::GridScore(int lag, int numBeats, double halfWidth, const float* kernelCentre, float minStrength)
{
    BeatMark* marks = nullptr;
    beatLists[0]->GetMarks(&marks);
    numBeats = std::clamp(numBeats, 0, beatLists[0]->GetNumMarks());
    return ::GridScore(marks, numBeats, lag, halfWidth, kernelCentre, minStrength);
}

float CPulsor3::GetAverageTempo(int list)
{
    if (list == 1)
        return gridTempo;
    return TrackedAverageTempo(kAverageBinBpm);
}

int CPulsor3::FindNearestBeat(const BeatMark* marks, int n) const
{
    // Equal distances stop the walk: the earlier of two equally near beats.
    int nearest = 0;
    long long d = std::llabs(static_cast<long long>(marks[0].position) - best.downbeat);
    for (int i = 1; i < n; ++i)
    {
        const long long e = std::llabs(static_cast<long long>(marks[i].position) - best.downbeat);
        if (e >= d)
            break;
        d = e;
        nearest = i;
    }
    return nearest;
}

int CPulsor3::GetBeatsPerBar(int list)
{
    if (!preAnalysed)
        return -1;
    CBeatMarksIf* beats = List(list);
    BeatMark* marks = nullptr;
    beats->GetMarks(&marks);
    const int n = beats->GetNumMarks();
    if (marks == nullptr || n < 1)
    {
        beatsPerBar = 0;
        return beatsPerBar;
    }
    const int nearest = FindNearestBeat(marks, n);
    const long long target = static_cast<long long>(marks[nearest].position) + best.barLength;
    long long d = std::llabs(static_cast<long long>(best.barLength));
    int far = nearest;
    for (int i = nearest + 1; i < n; ++i)
    {
        const long long e = std::llabs(static_cast<long long>(marks[i].position) - target);
        if (e >= d)
            break;
        d = e;
        far = i;
    }
    beatsPerBar = NormaliseMeter(far - nearest);
    return beatsPerBar;
}

int CPulsor3::GetDownbeatOffset(int beatsPerBarIn, int list)
{
    if (!preAnalysed)
        return -1;
    if (beatsPerBarIn <= 0)
        beatsPerBarIn = GetBeatsPerBar(list);
    if (beatsPerBarIn <= 0)
        return 0;
    CBeatMarksIf* beats = List(list);
    BeatMark* marks = nullptr;
    beats->GetMarks(&marks);
    const int n = beats->GetNumMarks();
    if (marks == nullptr || n < 1)
        return 0;
    return FindNearestBeat(marks, n) % beatsPerBarIn;
}

void CPulsor3::SetPreferFourBeatMeter(bool prefer)
{
    preferFourBeatMeter = prefer ? 1 : 0;
}
