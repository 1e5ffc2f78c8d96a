// The structure analysis of the bar analyser and the queries on its result.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "baranalyser/Clustering.h"
#include "baranalyser/Quentor.h"
#include "baranalyser/QuentorResult.h"
#include "baranalyser/Segmentation.h"
#include "beattracker/CPulsorResultIf.h"
#include "vectorlib/vynfFunctionTable.h"

namespace
{
constexpr int kKernelSize = 32;           // vectors under the novelty kernel
constexpr float kKernelSigma = 2.5f;
constexpr int kEnhanceSpan = 32;          // values in the peak enhancer's moving average
constexpr int kMaxPeaks = 50;             // at most 51 segments
constexpr int kPeakHalfWidth = 5;         // positions suppressed on either side of a peak
constexpr float kBoundaryThreshold = 0.001f;
constexpr int kDefaultBarEntries = 8;     // a 4/4 bar of half-beat entries
constexpr int kShortestUndoubledBar = 6;  // shorter bars count double
} // namespace

namespace vynquentor
{
struct Quentor::Structure
{
    int numBeats = 0;
    CTBuffer<float> beatTimes;
    int barPeriod = 0;
    int phase = 0;
    int numPositions = 0;
    CTBuffer<float> positions;
    std::unique_ptr<CNovelty> novelty1;
    std::unique_ptr<CNovelty> novelty2;
    std::unique_ptr<CNovelty> novelty3;
    int segmentCount = 0;
    CShrinkableTBuffer<int> segmentLabels;
    CShrinkableTBuffer<float> segmentStartTimes;
    CShrinkableTBuffer<int> segmentStartPositions;
    CTBuffer<int> jumpTargets;
    int numClusters = 0;
};

int Quentor::Process(CPulsorResultIf* beatResult)
{
    if (!preAnalysed)
        return kQuentorErrNotPreAnalysed;
    processed = false;
    beats = beatResult;

    // Built aside: a run that fails, or leaves with std::bad_alloc, never
    // mixes its lists with those of an earlier run.
    Structure s;
    const int code = Analyse(beatResult, s);
    if (code != 0)
        return code;
    Commit(s);
    processed = true;
    return 0;
}

int Quentor::Analyse(CPulsorResultIf* beatResult, Structure& s)
{
    if (frames.count < 1)
        return kQuentorErrNotEnoughData;

    if (beatResult != nullptr)
    {
        s.numBeats = std::max(beatResult->GetNumBeats(), 0);
        s.beatTimes.Allocate(1, s.numBeats);
        for (int i = 0; i < s.numBeats; ++i)
            s.beatTimes.rows[0][i] = beatResult->GetBeat(i, 0);
        int entriesPerBar = beatResult->GetBeatsPerBar();
        // A tracker that found no bar length gives no grid to fold or snap
        // to: take a 4/4 bar.
        if (entriesPerBar < 1)
            entriesPerBar = kDefaultBarEntries;
        else if (entriesPerBar < kShortestUndoubledBar)
            entriesPerBar *= 2;
        s.barPeriod = entriesPerBar;
        s.phase = beatResult->GetDownbeatOffset();
    }
    else
    {
        s.numBeats = frames.count;
        s.beatTimes.Allocate(1, s.numBeats);
        for (int i = 0; i < s.numBeats; ++i)
            s.beatTimes.rows[0][i] = frames.Time(i);
        s.barPeriod = 1;
        s.phase = 0;
    }

    // Bar phase from the beat novelty.
    s.novelty1 = std::make_unique<CNovelty>(CNovelty::kTypeBand, kKernelSize, kKernelSigma);
    s.novelty1->Compute(frames, s.beatTimes, false);
    const int beatCurveLength = s.novelty1->Length();
    if (beatCurveLength < 1)
        return kQuentorErrNotEnoughData;
    CTimedTBuffer<float> beatCurve;
    beatCurve.Init(beatCurveLength, beatCurveLength, 1);
    s.novelty1->GetCurve(beatCurve);
    s.phase = s.novelty1->FindPhase(beatCurve, s.barPeriod);

    // Positions: every second beat from the phase on.
    s.numPositions = std::max(static_cast<int>(std::floor(static_cast<float>((s.numBeats - s.phase) * 0.5))), 0);
    s.positions.Allocate(1, s.numPositions);
    for (int k = 0; k < s.numPositions; ++k)
        s.positions.rows[0][k] = s.beatTimes.rows[0][s.phase + 2 * k];

    // Segment boundaries from the position novelty, snapped to the bar grid.
    s.novelty2 = std::make_unique<CNovelty>(CNovelty::kTypeBand, kKernelSize, kKernelSigma);
    s.novelty2->Compute(frames, s.positions, true);
    const int positionCurveLength = s.novelty2->Length();
    if (positionCurveLength < 1)
        return kQuentorErrNotEnoughData;
    CTimedTBuffer<float> positionCurve;
    positionCurve.Init(positionCurveLength, positionCurveLength, 1);
    s.novelty2->GetCurve(positionCurve);
    CTimedTBuffer<float> enhanced;
    CTimedTBuffer<float> peaks;
    EnhancePeaks(enhanced, positionCurve, kEnhanceSpan);
    PickPeaks(peaks, enhanced, kMaxPeaks, kPeakHalfWidth);
    CTimedTBuffer<float> boundaries;
    CTimedTBuffer<int> startList;
    boundaries.Init(positionCurveLength, positionCurveLength, 1);
    startList.Init(positionCurveLength, positionCurveLength, 1);
    // Positions are two entries apart: an even bar holds half as many
    // positions; an odd one spans two bars of them.
    if (s.barPeriod % 2 == 0)
        s.barPeriod /= 2;
    if (peaks.count < 1)
    {
        // Too few positions for a peak: the piece is one segment.
        boundaries.Append(kBoundaryThreshold, s.positions.rows[0][0]);
        startList.Append(0, s.positions.rows[0][0]);
        s.segmentCount = 1;
    }
    else
    {
        s.segmentCount = SnapBoundaries(boundaries, startList, peaks, s.barPeriod, kBoundaryThreshold);
    }

    s.segmentLabels.Allocate(1, s.segmentCount);
    s.segmentStartTimes.Allocate(1, s.segmentCount);
    s.segmentStartPositions.Allocate(1, s.segmentCount);
    for (int j = 0; j < s.segmentCount && j < boundaries.count; ++j)
        s.segmentStartTimes.rows[0][j] = boundaries.Time(j);
    startList.CopyValuesTo(s.segmentStartPositions);

    // Similarity of all positions, computed from the sampled vectors
    // wherever it is read.
    s.novelty3 = std::make_unique<CNovelty>(CNovelty::kTypeAllPairs, kKernelSize, kKernelSigma);
    s.novelty3->Compute(frames, s.positions, false);
    int columns = 0;
    s.novelty3->GetSize(nullptr, &columns);
    const CPairSimilarity& similarity = s.novelty3->Similarity();

    // Labels and jump targets.
    CTBuffer<int> labels;
    labels.Allocate(1, s.segmentCount);
    s.jumpTargets.Allocate(1, columns);
    s.numClusters = ClusterSegments(s.jumpTargets, labels, s.segmentStartPositions, similarity, s.positions);
    std::memcpy(s.segmentLabels.rows[0], labels.rows[0], sizeof(int) * static_cast<unsigned>(s.segmentCount));
    if (s.numClusters > 2)
    {
        // The targets depend only on the segments: when merging removed a
        // segment start, those that now fall inside their own position's
        // segment are searched again.
        const int unmerged = s.segmentCount;
        MergeEqualNeighbours(s);
        if (s.segmentCount != unmerged)
            RetargetMergedSegments(s.jumpTargets.rows[0], s.segmentStartPositions, similarity);
    }
    return 0;
}

void Quentor::MergeEqualNeighbours(Structure& s)
{
    s.segmentCount = RemoveRepeatedLabels(s.segmentLabels.rows[0], s.segmentStartTimes.rows[0],
                                          s.segmentStartPositions.rows[0], s.segmentCount);
    // The lists keep their storage; only their lengths shrink.
    s.segmentLabels.length = std::min(s.segmentLabels.length, s.segmentCount);
    s.segmentStartTimes.length = std::min(s.segmentStartTimes.length, s.segmentCount);
    s.segmentStartPositions.length = std::min(s.segmentStartPositions.length, s.segmentCount);
}

void Quentor::Commit(Structure& s)
{
    numBeats = s.numBeats;
    SwapBufferStorage(beatTimes, s.beatTimes);
    barPeriod = s.barPeriod;
    phase = s.phase;
    numPositions = s.numPositions;
    SwapBufferStorage(positions, s.positions);
    positionsAscending = true;
    for (int k = 1; k < numPositions; ++k)
        if (!(positions.rows[0][k - 1] <= positions.rows[0][k]))
            positionsAscending = false;
    novelty1 = std::move(s.novelty1);
    novelty2 = std::move(s.novelty2);
    novelty3 = std::move(s.novelty3);
    segmentCount = s.segmentCount;
    SwapBufferStorage(segmentLabels, s.segmentLabels);
    SwapBufferStorage(segmentStartTimes, s.segmentStartTimes);
    SwapBufferStorage(segmentStartPositions, s.segmentStartPositions);
    SwapBufferStorage(jumpTargets, s.jumpTargets);
    numClusters = s.numClusters;
}

int Quentor::GetPhase()
{
    return processed ? phase : -1;
}

int Quentor::FirstPositionAfter(float time) const
{
    // The first position later than time, or 0 when there is none. Times in
    // ascending order are bisected; the walk below gives the same answer.
    if (positionsAscending)
    {
        const float* p = positions.rows[0];
        const float* first = std::upper_bound(p, p + numPositions, time);
        return first == p + numPositions ? 0 : static_cast<int>(first - p);
    }
    for (int k = 0; k < numPositions; ++k)
        if (positions.rows[0][k] > time)
            return k;
    return 0;
}

float Quentor::GetJumpTargetIndex(float time)
{
    if (!processed || numPositions == 0)
        return -1.0f;
    return static_cast<float>(jumpTargets.rows[0][FirstPositionAfter(time)]);
}

float Quentor::GetJumpTarget(float fromTime, float towardsTime)
{
    // The similarity lives in novelty3, which every successful Process
    // leaves in place.
    if (!processed || numPositions == 0 || novelty3 == nullptr)
        return 0.0f;
    const int from = FirstPositionAfter(fromTime);
    const int towards = FirstPositionAfter(towardsTime);
    const int k = JumpTargetBetween(from, towards, segmentStartPositions, novelty3->Similarity(), positions);
    return positions.rows[0][std::clamp(k, 0, numPositions - 1)];
}

int Quentor::GetResult(QuentorResultIf* result)
{
    if (!processed)
        return kQuentorErrNotReady;
    auto* filled = dynamic_cast<QuentorResult*>(result);
    if (filled == nullptr)
        return kQuentorErrInvalidArgument;
    filled->SetSize(segmentCount);
    filled->SetEntries(segmentLabels.rows[0], segmentStartTimes.rows[0]);
    return 0;
}
} // namespace vynquentor
