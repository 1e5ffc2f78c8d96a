// Pre-analysis data handed back to an engine may come from a file: what does
// not hold together is refused before anything is touched, and what is
// accepted keeps every pass bounded.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "DrumPatternSynth.h"
#include "EngineRun.h"
#include "beattracker/BeatHypothesis.h"
#include "beattracker/CBeatMarks.h"
#include "vectorlib/vynfErrors.h"

namespace
{
using enginerun::EngineHandle;

// Real pre-analysis data: onsets and hypotheses of a short drum loop.
struct Restorable
{
    std::vector<BeatMark> onsets;
    std::vector<float> hypotheses;
    // These defaults, together with the empty vectors, are what RealData returns when no engine
    // could be made. The callers' onset-count assertion then stops the test.
    float exponent = 1.0f;
    int downbeat = 0;
    int barLength = 0;
};

// Renders a 20-second mono drum pattern and analyses and tracks it with the given engine version.
// It then copies the engine's onsets, its whole hypothesis block of kBeatHypothesisDataWords
// floats, the exponent, the downbeat and the bar length into vectors and fields of its own.
Restorable RealData(int version)
{
    drumsynth::Options o;
    o.channels = 1;
    o.seconds = 20.0;
    enginerun::Settings s;
    s.version = version;
    const EngineHandle engine = enginerun::AnalyseAndTrack(drumsynth::Render(o), o.sampleRate, s);
    Restorable r;
    if (engine == nullptr)
        return r;
    const enginerun::PreAnalysisData d = enginerun::ReadPreAnalysisData(engine.get());
    r.onsets.assign(d.onsets, d.onsets + d.numOnsets);
    r.hypotheses.assign(d.hypotheses, d.hypotheses + kBeatHypothesisDataWords);
    r.exponent = d.exponent;
    r.downbeat = d.downbeat;
    r.barLength = d.barLength;
    return r;
}

// Hands every field of r back to the engine, with whatever hypothesis count the caller claims. It
// returns the engine's code, which the tests expect to be 0 for accepted data.
int Restore(CPulsor_If* engine, const Restorable& r, int numHypotheses = kNumBeatHypotheses)
{
    return engine->SetPreAnalysisData(r.onsets.data(), static_cast<int>(r.onsets.size()), r.hypotheses.data(),
                                      numHypotheses, r.exponent, r.downbeat, r.barLength);
}

// Everything a caller can read back from an engine after tracking.
std::string Snapshot(CPulsor_If* engine)
{
    // Builds the code and the two counts as text, then appends raw bytes. Two snapshots compared
    // with == differ as soon as any of these parts differs.
    std::string s;
    const enginerun::PreAnalysisData d = enginerun::ReadPreAnalysisData(engine);
    s += std::to_string(d.code) + " " + std::to_string(d.numOnsets) + " " + std::to_string(d.numHypotheses) + " ";
    // The data pointers are read only when the read-back code is 0; then the onsets, hypotheses
    // and exponent go in as raw bytes, and the downbeat and bar length as text.
    if (d.code == 0)
    {
        s.append(reinterpret_cast<const char*>(d.onsets), sizeof(BeatMark) * static_cast<size_t>(d.numOnsets));
        s.append(reinterpret_cast<const char*>(d.hypotheses), sizeof(float) * kBeatHypothesisDataWords);
        s.append(reinterpret_cast<const char*>(&d.exponent), sizeof(float));
        s += " " + std::to_string(d.downbeat) + " " + std::to_string(d.barLength);
    }
    // Raw bytes of every beat in lists 0 and 1 come last.
    for (int list = 0; list < 2; ++list)
        for (const PulsorBeat& b : enginerun::ReadList(engine, list))
            s.append(reinterpret_cast<const char*>(&b), sizeof b);
    return s;
}

// Each hypothesis occupies kBeatHypothesisWords consecutive floats, so word w of hypothesis k sits
// at k * kBeatHypothesisWords + w. Field(r, 2, 2) is therefore the third word of the third
// hypothesis.
float* Field(Restorable& r, int hypothesis, int word)
{
    return &r.hypotheses[static_cast<size_t>(hypothesis * kBeatHypothesisWords + word)];
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One way to spoil real data: a label for failure messages, a change applied to a copy, and the
// hypothesis count passed to the engine. In the first three entries the count is the only thing
// that is wrong.
struct Corruption
{
    const char* what;
    std::function<void(Restorable&)> apply;
    int numHypotheses = kNumBeatHypotheses;
};

std::vector<Corruption> Corruptions()
{
    // Each entry changes exactly one thing. Onset entries break a non-negative position, strictly
    // rising positions (by a swap or an equal pair) or finite values. Hypothesis entries write a
    // zero, negative, NaN or infinite value into one word of one hypothesis, and the label names
    // that word.
    return {
        {"six hypotheses", [](Restorable&) {}, 6},
        {"eight hypotheses", [](Restorable&) {}, 8},
        {"no hypotheses", [](Restorable&) {}, 0},
        {"a negative first onset", [](Restorable& r) { r.onsets[0].position = -1; }},
        {"a negative onset far out", [](Restorable& r) { r.onsets[3].position = INT_MIN; }},
        {"two onsets swapped", [](Restorable& r) { std::swap(r.onsets[4].position, r.onsets[5].position); }},
        {"two onsets at one position", [](Restorable& r) { r.onsets[5].position = r.onsets[4].position; }},
        {"a NaN onset strength", [](Restorable& r) { r.onsets[2].value = kNaN; }},
        {"an infinite onset value2", [](Restorable& r) { r.onsets[2].value2 = kInf; }},
        {"a NaN onset value3", [](Restorable& r) { r.onsets[1].value3 = kNaN; }},
        {"a NaN exponent", [](Restorable& r) { r.exponent = kNaN; }},
        {"an infinite exponent", [](Restorable& r) { r.exponent = kInf; }},
        {"a zero period", [](Restorable& r) { *Field(r, 2, 2) = 0.0f; }},
        {"a negative period", [](Restorable& r) { *Field(r, 0, 2) = -100.0f; }},
        {"a NaN period", [](Restorable& r) { *Field(r, 6, 2) = kNaN; }},
        {"an infinite period", [](Restorable& r) { *Field(r, 3, 2) = kInf; }},
        {"a NaN phase", [](Restorable& r) { *Field(r, 2, 1) = kNaN; }},
        {"an infinite next beat", [](Restorable& r) { *Field(r, 4, 3) = -kInf; }},
        {"a NaN factor", [](Restorable& r) { *Field(r, 1, 4) = kNaN; }},
        {"an infinite inverse factor", [](Restorable& r) { *Field(r, 5, 5) = kInf; }},
        {"a NaN tempo", [](Restorable& r) { *Field(r, 2, 6) = kNaN; }},
        {"an infinite score", [](Restorable& r) { *Field(r, 0, 7) = kInf; }},
        {"a NaN match", [](Restorable& r) { *Field(r, 6, 8) = kNaN; }},
    };
}

// The parameter is the engine version passed in enginerun::Settings.
class RestoredData : public ::testing::TestWithParam<int>
{
};

TEST_P(RestoredData, InconsistentDataIsRefusedAndChangesNothing)
{
    const Restorable real = RealData(GetParam());
    // Requiring more than 10 onsets fails early when RealData came back empty, and it covers the
    // corruptions, which index onsets 0 to 5.
    ASSERT_GT(real.onsets.size(), 10u);

    drumsynth::Options o;
    o.channels = 1;
    enginerun::Settings s;
    s.version = GetParam();
    // Two targets: one engine that has never taken data, and one that holds the real data and has
    // tracked it. A refusal must leave both the empty and the filled engine as they were.
    const EngineHandle fresh = enginerun::Create(o.sampleRate, 1, s);
    const EngineHandle restored = enginerun::Create(o.sampleRate, 1, s);
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(restored, nullptr);
    ASSERT_EQ(Restore(restored.get(), real), 0);
    // The restored engine tracks before its snapshot is taken, so its beat lists are part of what
    // must stay unchanged.
    ASSERT_EQ(restored->TrackBeats(0.0f, 0, false, false), 0);
    const std::string freshBefore = Snapshot(fresh.get());
    const std::string restoredBefore = Snapshot(restored.get());

    for (const Corruption& c : Corruptions())
    {
        // Each corruption starts from an unspoiled copy, so only its own change is in play.
        Restorable bad = real;
        c.apply(bad);
        // A block of exactly as many hypotheses as the count claims, so that
        // reading more than the count would leave it.
        std::vector<float> words(bad.hypotheses.begin(),
                                 bad.hypotheses.begin() + std::min<size_t>(bad.hypotheses.size(),
                                                                           static_cast<size_t>(c.numHypotheses) *
                                                                               kBeatHypothesisWords));
        words.shrink_to_fit();
        for (CPulsor_If* engine : {fresh.get(), restored.get()})
        {
            // For a count of 0, words is empty and the full real block is passed instead, so the
            // refusal has to come from the count itself.
            const int code = engine->SetPreAnalysisData(bad.onsets.data(), static_cast<int>(bad.onsets.size()),
                                                        words.empty() ? bad.hypotheses.data() : words.data(),
                                                        c.numHypotheses, bad.exponent, bad.downbeat, bad.barLength);
            EXPECT_EQ(code, kVynErrInvalidArgument) << c.what;
        }
        // A refusal must come before any write: the snapshots of both engines, beat lists
        // included, must equal those taken before the loop.
        EXPECT_TRUE(Snapshot(fresh.get()) == freshBefore) << c.what;
        EXPECT_TRUE(Snapshot(restored.get()) == restoredBefore) << c.what;
    }
}

// Two engines given the same restored data and tracked must hold byte-identical results. A
// 20-second loop must also yield more than 20 beats in list 0.
TEST_P(RestoredData, RealDataIsAcceptedAndTracksAsBefore)
{
    const Restorable real = RealData(GetParam());
    ASSERT_GT(real.onsets.size(), 10u);
    enginerun::Settings s;
    s.version = GetParam();
    const EngineHandle a = enginerun::Create(44100, 1, s);
    const EngineHandle b = enginerun::Create(44100, 1, s);
    ASSERT_EQ(Restore(a.get(), real), 0);
    ASSERT_EQ(Restore(b.get(), real), 0);
    ASSERT_EQ(a->TrackBeats(0.0f, 0, false, false), 0);
    ASSERT_EQ(b->TrackBeats(0.0f, 0, false, false), 0);
    EXPECT_GT(a->GetNumBeats(0), 20);
    EXPECT_TRUE(Snapshot(a.get()) == Snapshot(b.get()));
}

// Runs every RestoredData test once per engine version, named Plain for 0 and Windowed for 1.
INSTANTIATE_TEST_SUITE_P(BothEngines, RestoredData, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("Plain") : std::string("Windowed");
                         });

TEST(BeatMarks, IntervalsOfFarApartPositionsSaturate)
{
    struct Case
    {
        int first;
        int second;
        int expected;
    };
    // GetInterval(0) is the second mark minus the first, clamped to the int range. From
    // -1979711488 to 1996488704 is 3976200192, above INT_MAX, so the result is INT_MAX, and the
    // reverse gives INT_MIN. From -3 to INT_MAX - 2 is INT_MAX + 1 and gets clamped, while from -2
    // to INT_MAX - 3 is exactly INT_MAX - 1.
    for (const Case c : {Case{-1979711488, 1996488704, INT_MAX}, Case{1996488704, -1979711488, INT_MIN},
                         Case{-3, INT_MAX - 2, INT_MAX}, Case{-2, INT_MAX - 3, INT_MAX - 1}, Case{0, INT_MAX, INT_MAX}, Case{-5, 7, 12}})
    {
        // A fresh list per case keeps interval 0 between this case's two marks. AddMark must
        // accept the descending pair too.
        CBeatMarks list;
        ASSERT_EQ(list.AddMark(c.first, 1.0f), 0);
        ASSERT_EQ(list.AddMark(c.second, 1.0f), 0);
        EXPECT_EQ(list.GetInterval(0), c.expected) << c.first << " to " << c.second;
    }
}
} // namespace

namespace
{
TEST(BeatMarks, BisectionFindsWhatTheWalkFinds)
{
    // Ascending lists with runs of equal positions, every start and targets
    // around every mark: the bisection must give the walk's answer.
    std::mt19937 rng(7);
    for (int trial = 0; trial < 200; ++trial)
    {
        CBeatMarks list;
        // Each trial has 2 to 41 marks, starting from a position in -2..2.
        const int n = 2 + static_cast<int>(rng() % 40);
        int position = static_cast<int>(rng() % 5) - 2;
        for (int i = 0; i < n; ++i)
        {
            // A quarter of the draws add 0, repeating the previous position; the rest add 0 to 8.
            // Positions therefore never fall, and runs of equal positions are common.
            position += static_cast<int>(rng() % 4 == 0 ? 0 : rng() % 9);
            list.AddMark(position, 1.0f);
        }
        // The list holds equal neighbours, so this holds only if IsAscending accepts ties.
        ASSERT_TRUE(list.IsAscending());
        // from runs one step past each end (-1 and n). Targets run from 5 below the lowest
        // possible start to 5 past the last mark.
        for (int from = -1; from <= n; ++from)
            for (int target = -5; target <= position + 5; ++target)
                ASSERT_EQ(list.FindNearestAscending(from, target), list.FindNearest(from, target))
                    << "trial " << trial << " from " << from << " target " << target;
    }
    // Marks sit at both ends of the int range, with a repeated 0. The distance from a target such
    // as INT_MAX to the mark INT_MIN lies far outside int.
    CBeatMarks extremes;
    for (int p : {INT_MIN, -7, 0, 0, INT_MAX - 1, INT_MAX})
        extremes.AddMark(p, 1.0f);
    for (int target : {INT_MIN, -8, -1, 0, 1, 1 << 30, INT_MAX - 1, INT_MAX})
        for (int from = 0; from < 6; ++from)
            EXPECT_EQ(extremes.FindNearestAscending(from, target), extremes.FindNearest(from, target)) << target;

    // 20 after 30 must make IsAscending false.
    CBeatMarks unsorted;
    for (int p : {10, 30, 20})
        unsorted.AddMark(p, 1.0f);
    EXPECT_FALSE(unsorted.IsAscending());
}

// Each case spoils the restored data in one way, yet the data must still be accepted and tracked.
// List 0 must end with at least one beat and no more than the bound below.
TEST_P(RestoredData, EveryPassStaysWithinTheFastestTempo)
{
    // No pass may place more beats than the piece's length (to its last
    // onset) holds at 600 BPM on the half-beat grid, whatever the restored
    // onsets and hypotheses say.
    struct Case
    {
        const char* what;
        std::function<void(Restorable&)> apply;
    };
    const std::vector<Case> cases = {
        {"62 onsets spread over 13.5 hours at 44.1 kHz",
         [](Restorable& r) {
             // Places 62 onsets 35196721 samples apart (2147000000 / 61 in integer division). The
             // last one, at 2146999981, stays below INT_MAX and is about 48685 s, or 13.5 hours,
             // at 44.1 kHz.
             r.onsets.resize(62);
             for (size_t i = 0; i < r.onsets.size(); ++i)
                 r.onsets[i].position = static_cast<int>(i * (2147000000 / 61));
         }},
        {"hypotheses with a period of 20 samples",
         [](Restorable& r) {
             // For every hypothesis, word 2 becomes 20 times word 4, and word 6 becomes 30 * 44100
             // / 20 = 66150.
             for (int k = 0; k < kNumBeatHypotheses; ++k)
             {
                 *Field(r, k, 2) = 20.0f * *Field(r, k, 4);
                 *Field(r, k, 6) = 30.0f * 44100.0f / 20.0f;
             }
         }},
        {"a period of 20 samples over onsets spread over an hour",
         [](Restorable& r) {
             // Onsets are spaced 2000000 samples apart, about 45 s each at 44.1 kHz, while the
             // period shrinks to 20 samples.
             for (size_t i = 0; i < r.onsets.size(); ++i)
                 r.onsets[i].position = static_cast<int>(i * 2000000);
             for (int k = 0; k < kNumBeatHypotheses; ++k)
                 *Field(r, k, 2) = 20.0f * *Field(r, k, 4);
         }},
    };
    const Restorable real = RealData(GetParam());
    ASSERT_GT(real.onsets.size(), 10u);
    for (const Case& c : cases)
    {
        Restorable r = real;
        c.apply(r);
        enginerun::Settings s;
        s.version = GetParam();
        const EngineHandle engine = enginerun::Create(44100, 1, s);
        ASSERT_EQ(Restore(engine.get(), r), 0) << c.what;
        ASSERT_EQ(engine->TrackBeats(0.0f, 0, false, false), 0) << c.what;
        // The length ends at the last onset, so the first case gives 2146999982 samples.
        const double length = r.onsets.back().position + 1.0;
        // 30 * 44100 / 600 = 2205 samples. For the first case the bound is 2 * (2146999982 / 2205
        // + 16), about 1947424 beats.
        const double halfBeatAt600 = 30.0 * 44100 / 600.0;
        // Two passes when the backward pass's beats are kept.
        EXPECT_LE(engine->GetNumBeats(0), 2 * (length / halfBeatAt600 + 16)) << c.what;
        EXPECT_GT(engine->GetNumBeats(0), 0) << c.what;
    }
}
} // namespace
