// Process on beat results of every awkward size and meter: it ends with 0 or
// 5, never crashes, and what the queries answer is always consistent.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "BarTestSupport.h"
#include "baranalyser/Clustering.h"
#include "baranalyser/Quentor.h"
#include "baranalyser/QuentorResultIf.h"

namespace
{
using bartest::Analyser;

const vynquentor::Quentor& Impl(const Analyser& a)
{
    return *dynamic_cast<const vynquentor::Quentor*>(a.q);
}

// 300 frames, 0.1 s apart, in four sections of different content.
std::vector<bartest::Frame> FourSections()
{
    // The fixed seed makes every call return the same frames. Frame k is section base k / 75 plus
    // noise of σ 0.05, so frames within a section are close and the four sections are far apart.
    std::mt19937 rng(17);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    float base[4][bartest::kDims];
    for (auto& v : base)
        for (float& x : v)
            x = normal(rng);
    std::vector<bartest::Frame> frames(300);
    for (int k = 0; k < 300; ++k)
    {
        for (int d = 0; d < bartest::kDims; ++d)
            frames[static_cast<size_t>(k)].values[d] = base[k / 75][d] + 0.05f * normal(rng);
        frames[static_cast<size_t>(k)].time = 0.1f * static_cast<float>(k);
    }
    return frames;
}

// Checks that a run that did not succeed exposes nothing: phase −1, index −1, target 0, GetResult
// refused, and the result left with 0 entries.
void ExpectNotProcessed(const Analyser& a)
{
    EXPECT_EQ(a->GetPhase(), -1);
    EXPECT_EQ(a->GetJumpTargetIndex(3.0f), -1.0f);
    EXPECT_EQ(a->GetJumpTarget(3.0f, 10.0f), 0.0f);
    QuentorResultIf* result = nullptr;
    ASSERT_TRUE(QuentorResultIf::CreateInstance(&result));
    EXPECT_EQ(a->GetResult(result), kQuentorErrNotReady);
    EXPECT_EQ(result->GetNumEntries(), 0);
    QuentorResultIf::DestroyInstance(&result);
}

void ExpectConsistent(const Analyser& a, int entriesPerBar)
{
    const int phase = a->GetPhase();
    // Rule for the phase period: under 1 entry per bar gives 8, 1 to 5 are doubled, and 6 or more
    // are used as they are. For example, 0 → 8, 3 → 6, 4 → 8, 7 → 7.
    const int period = entriesPerBar < 1 ? 8 : (entriesPerBar < 6 ? 2 * entriesPerBar : entriesPerBar);
    EXPECT_GE(phase, 0);
    EXPECT_LT(phase, period);
    const auto& positions = Impl(a).GetPositions();
    const int n = positions.length;
    // A successful run always has at least 18 positions, the smallest case that still succeeds
    // (see the 36-frame test below).
    ASSERT_GE(n, 18);

    QuentorResultIf* result = nullptr;
    ASSERT_TRUE(QuentorResultIf::CreateInstance(&result));
    ASSERT_EQ(a->GetResult(result), 0);
    const auto& starts = Impl(a).GetSegmentStartPositions();
    ASSERT_EQ(result->GetNumEntries(), starts.length);
    ASSERT_GE(starts.length, 1);
    EXPECT_EQ(starts.rows[0][0], 0);
    // The first segment starts at position 0, and each entry's time is the time of its start
    // position.
    EXPECT_EQ(result->GetEntry(0).time, positions.rows[0][0]);
    int highest = 0;
    for (int j = 0; j < starts.length; ++j)
    {
        if (j > 0)
            EXPECT_LT(starts.rows[0][j - 1], starts.rows[0][j]) << "starts rise strictly";
        EXPECT_LT(starts.rows[0][j], n);
        EXPECT_EQ(result->GetEntry(j).time, positions.rows[0][starts.rows[0][j]]);
        const int label = result->GetEntry(j).label;
        EXPECT_GE(label, 1);
        // A new label may be at most one above the highest so far. So 1, 2, 1, 3 passes and 1, 3
        // fails.
        EXPECT_LE(label, highest + 1) << "labels appear in order";
        highest = std::max(highest, label);
    }
    // Outside the entries, GetEntry answers label 0 and time 0 instead of failing.
    EXPECT_EQ(result->GetEntry(starts.length).label, 0) << "outside the entries";
    EXPECT_EQ(result->GetEntry(-1).time, 0.0f);
    QuentorResultIf::DestroyInstance(&result);

    // Queries from −1 s to past the end in steps of 0.37 s, with the remaining length 40 − t. Each
    // index must be a valid position and each target exactly one of the positions' times.
    for (float t = -1.0f; t < 40.0f; t += 0.37f)
    {
        const float k = a->GetJumpTargetIndex(t);
        EXPECT_GE(k, 0.0f);
        EXPECT_LT(k, static_cast<float>(n));
        const float target = a->GetJumpTarget(t, 40.0f - t);
        bool isPosition = false;
        for (int p = 0; p < n; ++p)
            isPosition = isPosition || positions.rows[0][p] == target;
        EXPECT_TRUE(isPosition) << "from " << t;
    }
}

TEST(ProcessRobustness, EveryBeatCountAndMeterEndsWithAResultOrNotEnoughData)
{
    const std::vector<bartest::Frame> frames = FourSections();
    // The beat counts and meters cover no beats, one entry per bar and a bar longer than many of
    // the beat lists.
    const int beatCounts[] = {0, 17, 18, 33, 34, 35, 36, 37, 52};
    const int meters[] = {0, 1, 3, 4, 7, 11, 64};
    for (int numBeats : beatCounts)
        for (int entriesPerBar : meters)
        {
            SCOPED_TRACE(testing::Message() << numBeats << " beats, " << entriesPerBar << " per bar");
            Analyser a;
            ASSERT_EQ(bartest::Restore(a.q, frames), 0);
            std::vector<float> times;
            for (int i = 0; i < numBeats; ++i)
                times.push_back(0.3f + 0.5f * static_cast<float>(i));
            const auto beats = bartest::MakeBeats(times, entriesPerBar, 1);
            const int code = a->Process(beats->result);
            // Only these two outcomes are allowed; each is then checked fully by the helper that
            // matches it.
            ASSERT_TRUE(code == 0 || code == kQuentorErrNotEnoughData) << code;
            if (code == 0)
                ExpectConsistent(a, entriesPerBar);
            else
                ExpectNotProcessed(a);
        }
}

TEST(ProcessRobustness, RestoredFramesWithNonFiniteValuesOrUnsortedTimesAreSafe)
{
    struct Case
    {
        const char* why;
        float value;
        bool shuffleTimes;
    };
    const Case cases[] = {
        {"NaN features", std::nanf(""), false},
        {"infinite features", INFINITY, false},
        {"unsorted frame times", 1.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        std::vector<bartest::Frame> frames = FourSections();
        // Every seventh frame gets the non-finite or test value in one dimension, which moves with
        // k.
        for (size_t k = 0; k < frames.size(); k += 7)
            frames[k].values[k % bartest::kDims] = c.value;
        if (c.shuffleTimes)
            for (size_t k = 0; k + 1 < frames.size(); k += 2)
                std::swap(frames[k].time, frames[k + 1].time);
        frames[5].time = c.shuffleTimes ? std::nanf("") : frames[5].time;
        std::vector<float> times;
        for (int i = 0; i < 70; ++i)
            times.push_back(0.4f * static_cast<float>(i));
        // One beat time is NaN as well.
        times[3] = std::nanf("");
        const auto beats = bartest::MakeBeats(times, 8);
        // Each case runs twice: once with the beat result and once with null, where the frames
        // serve as beats.
        for (CPulsorResultIf* b : {beats->result, static_cast<CPulsorResultIf*>(nullptr)})
        {
            Analyser a;
            ASSERT_EQ(bartest::Restore(a.q, frames), 0);
            const int code = a->Process(b);
            ASSERT_TRUE(code == 0 || code == kQuentorErrNotEnoughData) << code;
            if (code == 0)
            {
                const int n = Impl(a).GetPositions().length;
                for (float t : {-1.0f, 3.0f, 1e6f, std::nanf("")})
                {
                    const float k = a->GetJumpTargetIndex(t);
                    EXPECT_GE(k, 0.0f);
                    EXPECT_LT(k, static_cast<float>(n));
                    // Called only to exercise these times; its value is not checked.
                    a->GetJumpTarget(t, 10.0f);
                }
                QuentorResultIf* result = nullptr;
                QuentorResultIf::CreateInstance(&result);
                EXPECT_EQ(a->GetResult(result), 0);
                EXPECT_GE(result->GetNumEntries(), 1);
                QuentorResultIf::DestroyInstance(&result);
            }
        }
    }
}

TEST(ProcessRobustness, WithoutBeatsTheFramesAreTheBeats)
{
    Analyser a;
    ASSERT_EQ(bartest::Restore(a.q, FourSections()), 0);
    ASSERT_EQ(a->Process(nullptr), 0);
    EXPECT_EQ(a->GetPhase(), 0);
    const auto& positions = Impl(a).GetPositions();
    // Without beats, every second of the 300 frames is a position, giving 150 positions at 0.2k
    // seconds.
    ASSERT_EQ(positions.length, 150);
    for (int k = 0; k < positions.length; ++k)
        EXPECT_EQ(positions.rows[0][k], 0.1f * static_cast<float>(2 * k)) << "every second frame";
    ExpectConsistent(a, 1);
}

TEST(ProcessRobustness, MorePositionsThanAStoredSimilarityCouldHoldAreAnalysed)
{
    // 46,400 restored frames used as beats give 23,200 positions, over six
    // hours at 120 BPM: stored, their similarity would take 2.15 GB (the
    // analysis once refused it with the memory code). It is computed as it
    // is read, so they are analysed like any other piece. The frames repeat
    // every 11 (so positions every 11 too) in sections of four kinds; a
    // position's best match outside its segment is an equal vector.
    constexpr int kFrames = 46400;
    constexpr int kPeriod = 11;
    std::vector<bartest::Frame> frames(kFrames);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        const size_t section = (i / 4000) % 4;
        for (int d = 0; d < bartest::kDims; ++d)
            frames[i].values[d] = static_cast<float>((i * 7 + static_cast<size_t>(d) * (3 + section)) % kPeriod);
        frames[i].time = 0.1f * static_cast<float>(i);
    }
    Analyser a;
    ASSERT_EQ(bartest::Restore(a.q, frames), 0);
    ASSERT_EQ(a->Process(nullptr), 0);
    const auto& impl = Impl(a);
    const int n = impl.GetPositions().length;
    ASSERT_EQ(n, kFrames / 2);
    const auto& starts = impl.GetSegmentStartPositions();
    const auto& targets = impl.GetJumpTargets();
    // Compares the frames behind positions p and q, which are frames 2p and 2q.
    auto sameVector = [&](int p, int q) {
        const float* x = frames[static_cast<size_t>(2 * p)].values;
        return std::equal(x, x + bartest::kDims, frames[static_cast<size_t>(2 * q)].values);
    };
    EXPECT_GT(starts.length, 1);
    for (int p = 0; p < n; ++p)
    {
        const int target = targets.rows[0][p];
        const vynquentor::SegmentRange range = vynquentor::FindSegment(p, starts, n);
        // FindSegment gives p's segment as [begin, end). The target must lie outside it and carry
        // exactly p's vector.
        ASSERT_TRUE(target < range.begin || target >= range.end) << p;
        ASSERT_TRUE(sameVector(target, p)) << p << " jumps to " << target;
    }
    // The queries: the index of position 101's target, and the best match
    // of position 101 inside the segment holding position 8500 (frames of
    // the same kind as its own).
    const float* times = impl.GetPositions().rows[0];
    // The first position later than times[100] is 101, so the index query must answer position
    // 101's stored target.
    EXPECT_EQ(a->GetJumpTargetIndex(times[100]), static_cast<float>(targets.rows[0][101]));
    const float jump = a->GetJumpTarget(times[100], times[8499]);
    // Position times rise, so lower_bound maps the returned jump time back to its position index.
    const int k = static_cast<int>(std::lower_bound(times, times + n, jump) - times);
    EXPECT_TRUE(sameVector(k, 101)) << k;
}

TEST(ProcessRobustness, EighteenOrNineteenPositionsGiveOneSegment)
{
    // Without beats every second frame is a position: 36 and 38 frames give
    // position novelties of one and two entries, too short for any peak.
    for (int frames : {36, 38})
    {
        SCOPED_TRACE(frames);
        std::vector<bartest::Frame> all = FourSections();
        all.resize(static_cast<size_t>(frames));
        Analyser a;
        ASSERT_EQ(bartest::Restore(a.q, all), 0);
        ASSERT_EQ(a->Process(nullptr), 0);
        // 36 frames give 18 positions and 38 give 19, and either way there is a single segment.
        EXPECT_EQ(Impl(a).GetPositions().length, frames / 2);
        EXPECT_EQ(Impl(a).GetSegmentStartPositions().length, 1);
        ExpectConsistent(a, 1);
    }
}

TEST(ProcessRobustness, JumpTargetIndexReadsTheFirstPositionLaterThanTheTime)
{
    Analyser a;
    ASSERT_EQ(bartest::Restore(a.q, FourSections()), 0);
    ASSERT_EQ(a->Process(nullptr), 0);
    const auto& positions = Impl(a).GetPositions();
    const auto& targets = Impl(a).GetJumpTargets();
    const int last = positions.length - 1;
    auto target = [&](int k) { return static_cast<float>(targets.rows[0][k]); };
    struct Case
    {
        float time;
        int position;
        const char* why;
    };
    // The index is that of the first position strictly later than the time. From the last position
    // there is none, so it wraps to 0. A NaN time compares false with every position and also
    // gives 0.
    const Case cases[] = {
        {-1.0f, 0, "before the first position"},
        {positions.rows[0][0], 1, "exactly at a position: the next one"},
        {positions.rows[0][5] + 0.01f, 6, "between positions"},
        {positions.rows[0][last - 1], last, "just before the last"},
        {positions.rows[0][last], 0, "at the last position: wraps to the first"},
        {1.0e9f, 0, "long after the end"},
        {std::nanf(""), 0, "no time at all"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(a->GetJumpTargetIndex(c.time), target(c.position)) << c.why;
}

TEST(ProcessRobustness, JumpTargetIndexWalksPositionTimesInAnyOrder)
{
    // Beat times that repeat and, in the second case, jump ahead and back:
    // the answer is always the first position, in list order, later than
    // the time.
    struct Case
    {
        const char* why;
        bool stepBack;
    };
    for (const Case& c : {Case{"repeated times", false}, Case{"two times later than the ones after them", true}})
    {
        SCOPED_TRACE(c.why);
        std::vector<float> times;
        for (int i = 0; i < 120; ++i)
            times.push_back(0.25f * static_cast<float>(i - std::max(0, i % 8 - 4)));
        if (c.stepBack)
            times[40] = times[41] = 20.0f;
        Analyser a;
        ASSERT_EQ(bartest::Restore(a.q, FourSections()), 0);
        const auto beats = bartest::MakeBeats(times, 4);
        ASSERT_EQ(a->Process(beats->result), 0);
        const auto& positions = Impl(a).GetPositions();
        const auto& targets = Impl(a).GetJumpTargets();
        // Reference for the query: a linear scan in list order for the first position later than
        // t, falling back to 0.
        auto walk = [&](float t) {
            for (int k = 0; k < positions.length; ++k)
                if (positions.rows[0][k] > t)
                    return k;
            return 0;
        };
        std::vector<float> queries = {-1.0f, 1.0e9f};
        for (int k = 0; k < positions.length; ++k)
            queries.insert(queries.end(), {positions.rows[0][k], positions.rows[0][k] - 0.01f});
        for (float t : queries)
            EXPECT_EQ(a->GetJumpTargetIndex(t), static_cast<float>(targets.rows[0][walk(t)])) << t;
    }
}

TEST(ProcessRobustness, JumpTargetsLieOutsideTheFinalSegments)
{
    // Sections of which some neighbours differ only a little: they get a
    // boundary of their own but the same label, and are merged. Every
    // target is then the best position outside the merged segment, read
    // from the similarity of all positions.
    int merges = 0;
    for (unsigned seed : {3u, 5u, 8u, 13u})
    {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::normal_distribution<float> normal(0.0f, 1.0f);
        float base[3][bartest::kDims];
        float variant[bartest::kDims];
        for (auto& v : base)
            for (float& x : v)
                x = normal(rng);
        for (float& x : variant)
            x = 0.35f * normal(rng);
        // Eight sections of 60 frames. Kind 3 is kind 0 shifted by a variant scaled by 0.35, so
        // the first two sections differ only a little.
        const int pattern[] = {0, 3, 1, 2, 1, 2, 1, 2}; // 3: section 0 changed a little
        std::vector<bartest::Frame> frames(480);
        for (int k = 0; k < 480; ++k)
        {
            const int section = pattern[k / 60];
            for (int d = 0; d < bartest::kDims; ++d)
            {
                const float value = section == 3 ? base[0][d] + variant[d] : base[section][d];
                frames[static_cast<size_t>(k)].values[d] = value + 0.05f * normal(rng);
            }
            frames[static_cast<size_t>(k)].time = 0.1f * static_cast<float>(k);
        }
        Analyser a;
        ASSERT_EQ(bartest::Restore(a.q, frames), 0);
        ASSERT_EQ(a->Process(nullptr), 0);
        const auto& impl = Impl(a);
        const auto& starts = impl.GetSegmentStartPositions();
        const auto& targets = impl.GetJumpTargets();
        const int n = impl.GetPositions().length;

        // Recomputes the similarity of all positions independently. Each stored target must equal
        // BestJumpTarget outside its final, merged segment.
        CNovelty pairs(CNovelty::kTypeAllPairs, 32, 2.5f);
        pairs.Compute(impl.GetFrames(), impl.GetPositions(), false);
        const CPairSimilarity& similarity = pairs.Similarity();
        ASSERT_EQ(similarity.Size(), n);
        for (int p = 0; p < n; ++p)
        {
            const vynquentor::SegmentRange range = vynquentor::FindSegment(p, starts, n);
            ASSERT_EQ(targets.rows[0][p], vynquentor::BestJumpTarget(p, range.begin, range.end, similarity)) << p;
        }
        // A seed counts as merging when its eight sections end up as fewer than eight segments; at
        // least one seed must do so.
        merges += starts.length < 8 ? 1 : 0; // eight sections, fewer segments
    }
    EXPECT_GT(merges, 0) << "no case merged segments";
}

TEST(ProcessRobustness, NoFramesOrTooFewGiveNotEnoughData)
{
    Analyser a;
    // Restoring an empty frame list succeeds, but Process then fails with and without beats.
    ASSERT_EQ(bartest::Restore(a.q, {}), 0);
    std::vector<float> times(100);
    for (int i = 0; i < 100; ++i)
        times[static_cast<size_t>(i)] = 0.5f * static_cast<float>(i);
    const auto beats = bartest::MakeBeats(times, 8);
    EXPECT_EQ(a->Process(beats->result), kQuentorErrNotEnoughData);
    EXPECT_EQ(a->Process(nullptr), kQuentorErrNotEnoughData);
    ExpectNotProcessed(a);
}

TEST(ProcessRobustness, AFailedRunServesNothingOfTheEarlierOne)
{
    Analyser a;
    ASSERT_EQ(bartest::Restore(a.q, FourSections()), 0);
    std::vector<float> times;
    for (int i = 0; i < 60; ++i)
        times.push_back(0.5f * static_cast<float>(i));
    const auto good = bartest::MakeBeats(times, 8);
    ASSERT_EQ(a->Process(good->result), 0);
    // After a successful Process, finishing the pre-analysis is refused with its own code.
    EXPECT_EQ(a->FinishPreAnalysis(), kQuentorErrAlreadyProcessed);

    times.resize(30);
    const auto few = bartest::MakeBeats(times, 8);
    // Thirty beats are too few. The failed run must discard every result of the good run, not fall
    // back to it.
    EXPECT_EQ(a->Process(few->result), kQuentorErrNotEnoughData);
    ExpectNotProcessed(a);

    // The same restored frames still process afterwards, this time without beats.
    ASSERT_EQ(a->Process(nullptr), 0);
    ExpectConsistent(a, 1);
}

// A result object that is not the analyser's own.
class ForeignResult : public QuentorResultIf
{
public:
    // Implements only the public interface. GetResult rejects such an object, so the analyser
    // fills only results it created itself.
    int GetNumEntries() const override { return 0; }
    QuentorResultEntry GetEntry(int) const override { return {0.0f, 0}; }
};

TEST(BarResult, FilledOnlyByTheAnalyserAndOnlyAfterProcess)
{
    QuentorResultIf* result = nullptr;
    ASSERT_TRUE(QuentorResultIf::CreateInstance(&result));
    EXPECT_EQ(result->GetNumEntries(), 0);
    EXPECT_EQ(result->GetEntry(0).label, 0);

    Analyser a;
    ASSERT_EQ(bartest::Restore(a.q, FourSections()), 0);
    EXPECT_EQ(a->GetResult(result), kQuentorErrNotReady);
    ASSERT_EQ(a->Process(nullptr), 0);
    ForeignResult foreign;
    EXPECT_EQ(a->GetResult(&foreign), kQuentorErrInvalidArgument);
    EXPECT_EQ(a->GetResult(nullptr), kQuentorErrInvalidArgument);
    ASSERT_EQ(a->GetResult(result), 0);
    const int first = result->GetNumEntries();
    EXPECT_GE(first, 1);

    // Filling again with another analysis leaves only its entries.
    Analyser b;
    std::vector<bartest::Frame> other = FourSections();
    // Shifting every time by 100 s makes b's entries tell apart from a's. After refilling, the
    // count and times match b only, with the first time at least 100.
    for (int k = 0; k < 300; ++k)
        other[static_cast<size_t>(k)].time += 100.0f;
    ASSERT_EQ(bartest::Restore(b.q, other), 0);
    ASSERT_EQ(b->Process(nullptr), 0);
    ASSERT_EQ(b->GetResult(result), 0);
    const auto& starts = Impl(b).GetSegmentStartPositions();
    ASSERT_EQ(result->GetNumEntries(), starts.length);
    for (int j = 0; j < starts.length; ++j)
        EXPECT_EQ(result->GetEntry(j).time, Impl(b).GetPositions().rows[0][starts.rows[0][j]]);
    EXPECT_GE(result->GetEntry(0).time, 100.0f);

    // Destroying nulls the pointer and returns true, a second destroy on null returns false, and
    // creating into a null out-parameter fails.
    EXPECT_TRUE(QuentorResultIf::DestroyInstance(&result));
    EXPECT_EQ(result, nullptr);
    EXPECT_FALSE(QuentorResultIf::DestroyInstance(&result));
    EXPECT_FALSE(QuentorResultIf::CreateInstance(nullptr));
}
} // namespace
