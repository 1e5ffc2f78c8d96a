// Multi-hypothesis beat tracking: the seeding and step formulas, the
// degenerate inputs that must end, tracking of idealised onset lists driven by
// the engines' call sequence, and the whole path from synthetic audio through
// the onset tracker to the half-beat grid.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "beattracker/CBeatMarks.h"
#include "beattracker/CBeatTrack.h"
#include "beattracker/COnsetMarks.h"
#include "beattracker/COnsetTracking.h"
#include "beattracker/PulsorParts.h"
#include "tests/beattracker/beat_test_signals.h"
#include "vectorlib/vynfErrors.h"

namespace
{

constexpr int kRate = 44100;

struct Lists
{
    COnsetMarks onsets;
    CBeatMarks beats;
    Lists()
    {
        onsets.Allocate(8192);
        beats.Allocate(8192);
    }
};

std::unique_ptr<CBeatTrack> MakeTracker(Lists& lists, float tempo, int sampleRate = kRate)
{
    CBeatTrackIf* raw = nullptr;
    EXPECT_EQ(CBeatTrack::CreateInstance(&raw, &lists.onsets, &lists.beats, tempo, sampleRate), kVynErrNone);
    return std::unique_ptr<CBeatTrack>(static_cast<CBeatTrack*>(raw));
}

void AddOnsets(COnsetMarks& onsets, long first, long step, long count, float value = 0.9f)
{
    for (long k = 0; k < count; ++k)
        onsets.AddMark(static_cast<int>(first + k * step), value);
}

std::vector<BeatMark> BeatsOf(CBeatMarks& beats)
{
    BeatMark* block = nullptr;
    beats.GetMarks(&block);
    return std::vector<BeatMark>(block, block + beats.GetNumMarks());
}

// A copy of a tracker's hypothesis words and exponent, as an engine keeps
// them between the pre-analysis and the tracking pass.
struct Hypotheses
{
    std::vector<float> words;
    float exponent = 0.0f;
};

Hypotheses CopyHypotheses(CBeatTrack& tracker)
{
    const float* words = nullptr;
    Hypotheses copy;
    tracker.GetHypotheses(&words, &copy.exponent);
    copy.words.assign(words, words + kBeatHypothesisDataWords);
    return copy;
}

// The sequence of the windowed engine: the pre-analysis after the onset
// tracker's Finish, then TrackBeats(0, downbeat, ...), where a non-zero
// downbeat forces the restart after the backward pass.
std::vector<BeatMark> TrackLikeTheEngine(Lists& lists, float tempo, int sampleRate, int downbeat,
                                         const std::vector<float>& windowTempi = {}, int windowStep = 0)
{
    auto tracker = MakeTracker(lists, tempo, sampleRate);
    tracker->SetWindowTempi(windowTempi.data(), static_cast<int>(windowTempi.size()), windowStep);
    tracker->SetValueWeight(0.0f);
    tracker->SetTempoWeighting(1);
    tracker->PreAnalyse();
    tracker->PreAnalyse();
    const float* words = nullptr;
    float exponent = 0.0f;
    EXPECT_EQ(tracker->GetHypotheses(&words, &exponent), kNumBeatHypotheses);
    std::vector<float> hypotheses(words, words + kBeatHypothesisDataWords);
    tracker->SetValueWeight(0.05f);

    tracker->InitAuto(tempo, hypotheses.data(), exponent, downbeat, 1);
    lists.beats.Clear();
    tracker->SetTempoWeighting(0);
    tracker->TrackBackward();
    if (downbeat != 0)
        tracker->InitAuto(tempo, hypotheses.data(), exponent, downbeat, 1);
    else
        lists.beats.Clear();
    tracker->TrackForward();
    return BeatsOf(lists.beats);
}

struct GridError
{
    double medianMs;
    double p95Ms;
    double maxMs;
    double shareWithin10Ms;
};

// How far the entries lie from the true half-beat grid first + k * step.
GridError ErrorAgainstGrid(const std::vector<BeatMark>& beats, double first, double step, int sampleRate)
{
    std::vector<double> errors;
    int within = 0;
    for (const BeatMark& b : beats)
    {
        const double k = std::round((b.position - first) / step);
        const double ms = std::fabs(b.position - (first + k * step)) * 1000.0 / sampleRate;
        errors.push_back(ms);
        within += ms <= 10.0 ? 1 : 0;
    }
    GridError e{};
    e.medianMs = beatsignals::Percentile(errors, 0.5);
    e.p95Ms = beatsignals::Percentile(errors, 0.95);
    e.maxMs = beatsignals::Percentile(errors, 1.0);
    e.shareWithin10Ms = beats.empty() ? 0.0 : static_cast<double>(within) / beats.size();
    return e;
}

// ---- formulas ---------------------------------------------------------------

TEST(BeatTrack, SeedingFromIntervalsFoldsTheTempoIntoItsRange)
{
    struct Case
    {
        const char* what;
        float tempo;
        long step;
        float period;
        float unitTempo;
        float score;
    };
    const std::vector<Case> cases = {
        {"0.25 s intervals give half a beat at 120 BPM", 0.0f, 11025, 11025.0f, 120.0f, 0.0f},
        {"0.1 s intervals are summed until the tempo is at most 180", 0.0f, 4410, 8820.0f, 150.0f, 0.0f},
        {"1 s intervals are halved twice into the range", 0.0f, 44100, 11025.0f, 120.0f, 0.0f},
        {"a given tempo sets the period and the score 0.4", 120.0f, 7000, 11025.0f, 120.0f, 0.4f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Lists lists;
        AddOnsets(lists.onsets, 1000, c.step, 40);
        auto tracker = MakeTracker(lists, c.tempo);
        EXPECT_EQ(tracker->PreAnalyse(), 0);
        ASSERT_TRUE(tracker->IsSeeded());
        EXPECT_EQ(tracker->GetUnitIndex(), 2);
        EXPECT_EQ(tracker->GetLongestIndex(), 4);
        const float factors[7] = {4, 2, 1, 0.5f, 6, 3, 1.5f};
        for (int k = 0; k < 7; ++k)
        {
            const BeatHypothesis& h = tracker->GetHypothesis(k);
            EXPECT_EQ(h.factor, factors[k]);
            EXPECT_FLOAT_EQ(h.period, factors[k] * c.period);
            EXPECT_FLOAT_EQ(h.nextBeat, 1000.0f + h.period);
            EXPECT_EQ(h.lastBeat, 1000.0f);
            EXPECT_FLOAT_EQ(h.score, c.score);
            EXPECT_EQ(h.lastOnset, 0);
        }
        EXPECT_FLOAT_EQ(tracker->GetHypothesis(2).tempo, c.unitTempo);
    }
}

TEST(BeatTrack, SeedingNeedsSixOnsetsAndSurvivesEmptyIntervals)
{
    Lists five;
    AddOnsets(five.onsets, 0, 11025, 5);
    auto tracker = MakeTracker(five, 0.0f);
    EXPECT_EQ(tracker->PreAnalyse(), 0);
    EXPECT_FALSE(tracker->IsSeeded());
    EXPECT_EQ(tracker->TrackForward(), 0); // zero hypotheses: no usable period, no beats
    EXPECT_EQ(five.beats.GetNumMarks(), 0);

    // Onsets at one position give no interval at all: seed at 120 BPM.
    Lists same;
    AddOnsets(same.onsets, 500, 0, 8);
    tracker = MakeTracker(same, 0.0f);
    tracker->PreAnalyse();
    ASSERT_TRUE(tracker->IsSeeded());
    EXPECT_FLOAT_EQ(tracker->GetHypothesis(2).period, 11025.0f);
    EXPECT_FLOAT_EQ(tracker->GetHypothesis(2).score, 0.4f);
    EXPECT_EQ(tracker->PreAnalyse(), -1); // every prediction lies past the last onset

    // A repeated first onset: the period comes from the first real interval.
    Lists repeated;
    repeated.onsets.AddMark(100, 0.9f);
    AddOnsets(repeated.onsets, 100, 11025, 10);
    tracker = MakeTracker(repeated, 0.0f);
    tracker->PreAnalyse();
    EXPECT_FLOAT_EQ(tracker->GetHypothesis(2).period, 11025.0f);
    EXPECT_EQ(tracker->PreAnalyse(), 0);
}

// Onsets of a steady drum loop: a strong one on every beat and weaker
// hi-hats evenly between, every onset but the first of a beat moved by a
// uniform amount in [-jitter, jitter]; the last onset lies at `lastOnset`.
std::vector<int> LoopOnsets(double bpm, int perBeat, double jitterSeconds, long lastOnset, uint32_t seed)
{
    beatsignals::Noise noise(seed);
    const double step = 60.0 * kRate / bpm / perBeat;
    std::vector<int> positions;
    for (long k = 0;; ++k)
    {
        const double jitter = k % perBeat == 0 ? 0.0 : jitterSeconds * kRate * noise.Next();
        const long at = std::lround(5000.0 + k * step + jitter);
        if (at >= lastOnset)
            break;
        positions.push_back(static_cast<int>(at));
    }
    positions.push_back(static_cast<int>(lastOnset));
    return positions;
}

// The tracking parameter of an automatic start on these onsets with the unit
// period `period`, worked out from the onset intervals: the spread is the
// root of the sum of squared deviations over the onset count, or for a
// piece longer than 20 minutes the deviation of one interval.
double ExpectedTrackingParameter(const std::vector<int>& positions, double period, bool longPiece)
{
    const double n = static_cast<double>(positions.size());
    std::vector<double> intervals;
    for (size_t i = 1; i < positions.size(); ++i)
        intervals.push_back(positions[i] - positions[i - 1]);
    intervals.push_back(-1.0); // the last onset has no interval
    double sum = 0.0;
    for (double d : intervals)
        sum += std::max(d, 0.0);
    const double mean = static_cast<float>(sum / n);
    const double whole = std::trunc(mean);
    double squares = 0.0;
    for (double d : intervals)
        squares += (d - whole) * (d - whole);
    const double spread = longPiece ? std::sqrt(squares / n) : std::sqrt(squares) / n;
    const double v = spread / period;
    double r = mean / period;
    if (v >= 0.015 && std::fabs(r / std::floor(r + 0.5) - 1.0) >= 0.1)
        return 5.0;
    return 2.0 * std::pow(10.0, std::min(r, 2.0));
}

TEST(BeatTrack, TrackingParameterOfSteadyLoopsAndLongPieces)
{
    // Steady loops with 2 or 4 hi-hats a beat, jittered by up to 30 ms: three
    // minutes judge their regularity over all intervals (spread sqrt(sum) / n,
    // which is tiny for so many onsets, so four hi-hats a beat keep a large
    // parameter); past 20 minutes a piece is judged by the deviation of one
    // interval, which jitter makes large enough for the parameter of 5 that
    // follows tempo changes.
    struct Case
    {
        double bpm;
        int perBeat;
        double jitterMs;
        double minutes;
    };
    std::vector<Case> cases;
    for (double bpm : {96.0, 120.0, 137.0})
        for (int perBeat : {2, 4})
            for (double jitterMs : {0.0, 5.0, 15.0, 30.0})
                cases.push_back({bpm, perBeat, jitterMs, 3.0});
    for (double minutes : {20.0, 20.0 + 1.0 / (60.0 * kRate), 25.0})
        cases.push_back({120.0, 4, 15.0, minutes});

    uint32_t seed = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bpm << " BPM, " << c.perBeat << " a beat, " << c.jitterMs << " ms, "
                                        << c.minutes << " min");
        const long lastOnset = std::lround(c.minutes * 60.0 * kRate);
        const std::vector<int> positions = LoopOnsets(c.bpm, c.perBeat, c.jitterMs / 1000.0, lastOnset, ++seed);
        Lists lists;
        for (size_t i = 0; i < positions.size(); ++i)
            lists.onsets.AddMark(positions[i], i % static_cast<size_t>(c.perBeat) == 0 ? 0.9f : 0.4f);
        auto tracker = MakeTracker(lists, static_cast<float>(c.bpm));
        tracker->PreAnalyse();
        tracker->PreAnalyse();
        const Hypotheses h = CopyHypotheses(*tracker);
        tracker->InitAuto(static_cast<float>(c.bpm), h.words.data(), h.exponent, 0, 1);

        const double period = tracker->GetHypothesis(tracker->GetUnitIndex()).period;
        const bool longPiece = lastOnset > 20L * 60L * kRate;
        const double expected = ExpectedTrackingParameter(positions, period, longPiece);
        EXPECT_NEAR(tracker->GetTrackingParameter(), expected, 1e-5 * expected);
        if (c.minutes <= 20.0 && c.perBeat == 4)
            EXPECT_GT(expected, 5.0) << "a steady song keeps a large parameter";
        if (c.minutes > 20.0)
            EXPECT_EQ(expected, 5.0) << "a long jittered piece follows tempo changes";
    }
}

TEST(BeatTrack, ScoreMemoryAndTempoSmoothingFollowTheUnitTempo)
{
    Lists lists;
    AddOnsets(lists.onsets, 0, 11025, 20);
    auto tracker = MakeTracker(lists, 120.0f);
    tracker->PreAnalyse();
    const auto [hypotheses, exponent] = CopyHypotheses(*tracker);

    struct Case
    {
        float tempo;
        int weighting;
        float w;
        float lambda;
    };
    const std::vector<Case> cases = {
        {140.0f, 1, 0.98f, 0.7f + 0.0039f * 20 * 0.0039f * 20},
        {180.0f, 1, 0.98f, 0.7f},
        {100.0f, 1, 0.9f, 0.7f + 0.0039f * 60 * 0.0039f * 60}, // 0.88 raised to 0.9
        {120.0f, 1, 0.98f - 0.1f * 0.25f, 0.7f + 0.0039f * 40 * 0.0039f * 40},
        {100.0f, 0, 0.98f, 0.9f},
    };
    for (const Case& c : cases)
    {
        tracker->InitAuto(c.tempo, hypotheses.data(), exponent, 0, 0);
        tracker->SetTempoWeighting(c.weighting);
        EXPECT_FLOAT_EQ(tracker->GetScoreWeight(), c.w) << c.tempo << " weighting " << c.weighting;
        EXPECT_FLOAT_EQ(tracker->GetTempoSmoothing(2), c.lambda) << c.tempo << " weighting " << c.weighting;
    }
}

TEST(BeatTrack, BeatStrengthIsZeroHalfAPeriodAway)
{
    Lists lists;
    // Onset 0 lies half a unit period (5512.5 samples at 120 BPM) from the phase.
    lists.onsets.AddMark(10000, 0.8f);
    AddOnsets(lists.onsets, 30000, 11025, 10);
    auto tracker = MakeTracker(lists, 120.0f);
    tracker->PreAnalyse();
    const auto [hypotheses, exponent] = CopyHypotheses(*tracker);

    // InitAuto without snapping starts exactly at the given position.
    tracker->InitAuto(120.0f, hypotheses.data(), exponent, 10000 - 5512, 0);
    EXPECT_GT(tracker->GetBeatStrength(), 0.0f);
    tracker->InitAuto(120.0f, hypotheses.data(), exponent, 10000 + 5513, 0);
    EXPECT_EQ(tracker->GetBeatStrength(), 0.0f);
    // 5512.5 away cannot be placed on an integer start, so move the onset instead.
    Lists half;
    half.onsets.AddMark(20000, 0.8f);
    AddOnsets(half.onsets, 40000, 11025, 10);
    auto other = MakeTracker(half, 120.0f);
    other->PreAnalyse();
    const Hypotheses halfHypotheses = CopyHypotheses(*other);
    other->InitAuto(120.0f, halfHypotheses.words.data(), halfHypotheses.exponent, 20000 - 5512, 0);
    const float near = other->GetBeatStrength();
    EXPECT_GT(near, 0.0f);
    other->InitAuto(60.0f * 2.0f * 11025.0f / 11024.0f, halfHypotheses.words.data(), halfHypotheses.exponent,
                    20000 - 5512, 0);
    EXPECT_EQ(other->GetBeatStrength(), 0.0f); // period 11024: exactly half of it away
}

TEST(BeatTrack, DownbeatPhaseTakesTheFirstLargestSum)
{
    struct Case
    {
        const char* what;
        std::vector<float> values; // value = value3 per beat
        int beatsPerBar;
        int expected;
    };
    const std::vector<Case> cases = {
        {"all values zero", {0, 0, 0, 0, 0, 0, 0, 0}, 4, 0},
        {"a clear maximum at phase 2", {0.1f, 0.1f, 0.9f, 0.1f, 0.1f, 0.1f, 0.9f, 0.1f}, 4, 2},
        {"equal sums: the earlier phase", {0.5f, 0.1f, 0.5f, 0.1f}, 2, 0},
        {"ties after a weaker start", {0.1f, 0.5f, 0.5f, 0.1f, 0.5f, 0.5f}, 3, 1},
        {"no meter", {0.5f, 0.9f}, 0, 0},
        {"a meter longer than the list", {0.1f, 0.9f}, 1000000, 1},
    };
    for (const Case& c : cases)
    {
        Lists lists;
        for (size_t i = 0; i < c.values.size(); ++i)
            lists.beats.AddMark(static_cast<int>(i) * 100, c.values[i], 120.0f, c.values[i]);
        auto tracker = MakeTracker(lists, 120.0f);
        EXPECT_EQ(tracker->GetDownbeatPhase(c.beatsPerBar), c.expected) << c.what;
    }
}

TEST(BeatTrack, BackwardPassFromNearTheStartRephasesWithinOneSample)
{
    Lists lists;
    AddOnsets(lists.onsets, 3000, 11025, 30);
    auto tracker = MakeTracker(lists, 120.0f);
    tracker->PreAnalyse();
    const auto [hypotheses, exponent] = CopyHypotheses(*tracker);

    for (int start : {3000, 7000, 11024})
    {
        lists.beats.Clear();
        tracker->InitAuto(120.0f, hypotheses.data(), exponent, start, 0);
        EXPECT_EQ(tracker->TrackBackward(), 0);
        EXPECT_EQ(lists.beats.GetNumMarks(), 0) << start;
        for (int k = 0; k < kNumBeatHypotheses; ++k)
        {
            const BeatHypothesis& h = tracker->GetHypothesis(k);
            EXPECT_NEAR(h.lastBeat, start, 1.0) << start;
            EXPECT_FLOAT_EQ(h.nextBeat, h.lastBeat + h.period);
        }
    }
}

TEST(BeatTrack, InitAtOrAfterTheLastOnsetSetsEveryPhaseToMinusOne)
{
    Lists lists;
    AddOnsets(lists.onsets, 1000, 11025, 10);
    auto tracker = MakeTracker(lists, 120.0f);
    tracker->PreAnalyse();
    const auto [hypotheses, exponent] = CopyHypotheses(*tracker);
    const int last = lists.onsets.GetLastPosition();
    for (int start : {last, last + 1, last + 100000})
    {
        EXPECT_EQ(tracker->Init(120.0f, 0.5f, hypotheses.data(), exponent, start), 0);
        for (int k = 0; k < kNumBeatHypotheses; ++k)
            EXPECT_EQ(tracker->GetHypothesis(k).lastBeat, -1.0f) << start;
    }
    // A start inside the piece is kept; the tracking parameter has a floor of 0.01.
    tracker->Init(120.0f, 0.0f, hypotheses.data(), exponent, 5000);
    EXPECT_EQ(tracker->GetHypothesis(2).lastBeat, 5000.0f);
    EXPECT_FLOAT_EQ(tracker->GetTrackingParameter(), 0.01f);
}

TEST(BeatTrack, HypothesisWordsTravelBitForBit)
{
    Lists lists;
    AddOnsets(lists.onsets, 1000, 11025, 30);
    auto tracker = MakeTracker(lists, 120.0f);
    tracker->PreAnalyse();
    tracker->PreAnalyse();
    const float* words = nullptr;
    float exponent = 0.0f;
    ASSERT_EQ(tracker->GetHypotheses(&words, &exponent), 7);
    int32_t lastOnset = 0;
    std::memcpy(&lastOnset, words + 2 * kBeatHypothesisWords, sizeof lastOnset);
    EXPECT_EQ(lastOnset, tracker->GetHypothesis(2).lastOnset);
    EXPECT_GT(lastOnset, 0);
    EXPECT_EQ(exponent, tracker->GetExponent());

    EXPECT_EQ(tracker->GetHypotheses(nullptr, &exponent), kVynErrInvalidArgument);
    EXPECT_EQ(tracker->Init(120.0f, 1.0f, nullptr, 1.0f, 0), kVynErrInvalidArgument);
    EXPECT_EQ(tracker->InitAuto(120.0f, nullptr, 1.0f, 0, 0), kVynErrInvalidArgument);
}

TEST(BeatTrack, CreationRefusesBadArguments)
{
    Lists lists;
    CBeatTrackIf* tracker = nullptr;
    EXPECT_EQ(CBeatTrack::CreateInstance(nullptr, &lists.onsets, &lists.beats, 120.0f, kRate), kVynErrInvalidArgument);
    EXPECT_EQ(CBeatTrack::CreateInstance(&tracker, nullptr, &lists.beats, 120.0f, kRate), kVynErrInvalidArgument);
    EXPECT_EQ(CBeatTrack::CreateInstance(&tracker, &lists.onsets, nullptr, 120.0f, kRate), kVynErrInvalidArgument);
    EXPECT_EQ(CBeatTrack::CreateInstance(&tracker, &lists.onsets, &lists.beats, -1.0f, kRate), kVynErrInvalidArgument);
    EXPECT_EQ(CBeatTrack::CreateInstance(&tracker, &lists.onsets, &lists.beats,
                                         std::numeric_limits<float>::quiet_NaN(), kRate),
              kVynErrInvalidArgument);
    EXPECT_EQ(CBeatTrack::CreateInstance(&tracker, &lists.onsets, &lists.beats, 120.0f, 8000), kVynErrSampleRate);
    EXPECT_EQ(tracker, nullptr);
}

TEST(BeatTrack, DegeneratePeriodsEndEveryPass)
{
    Lists lists;
    AddOnsets(lists.onsets, 1000, 11025, 60);
    auto tracker = MakeTracker(lists, 120.0f);
    tracker->PreAnalyse();
    const auto [good, exponent] = CopyHypotheses(*tracker);

    auto withPeriods = [&](float period) {
        std::vector<float> bad = good;
        for (int k = 0; k < kNumBeatHypotheses; ++k)
            bad[k * kBeatHypothesisWords + 2] = period;
        return bad;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float period : {0.0f, -11025.0f, 0.5f, nan, inf})
    {
        const std::vector<float> bad = withPeriods(period);
        lists.beats.Clear();
        tracker->Init(0.0f, 1.0f, bad.data(), exponent, 5000);
        EXPECT_EQ(tracker->TrackForward(), 0);
        tracker->Init(0.0f, 1.0f, bad.data(), exponent, 5000);
        EXPECT_EQ(tracker->TrackBackward(), 0);
        EXPECT_EQ(lists.beats.GetNumMarks(), 0) << period;
    }
    // Tempo 0 keeps the stored periods; any other unusable tempo ends the passes too.
    for (float tempo : {-120.0f, nan, 1e-30f})
    {
        lists.beats.Clear();
        tracker->InitAuto(tempo, good.data(), exponent, 5000, 0);
        tracker->TrackBackward();
        tracker->InitAuto(tempo, good.data(), exponent, 5000, 0);
        tracker->TrackForward();
        EXPECT_LE(lists.beats.GetNumMarks(), 1) << tempo;
    }
    // A tiny but usable period is cut off by the per-pass bound.
    lists.beats.Clear();
    tracker->InitAuto(0.0f, withPeriods(1.0f).data(), exponent, 5000, 0);
    tracker->TrackForward();
    EXPECT_LE(lists.beats.GetNumMarks(), lists.onsets.GetLastPosition() / 16 + 17);
}

// ---- idealised onset lists, the engines' call sequence -------------------------

TEST(BeatTrack, RegularOnsetsGiveAnExactHalfBeatGrid)
{
    struct Case
    {
        const char* what;
        long step;          // onset spacing
        float tempoError;   // relative error of the tempo handed over
        double maxErrorMs;  // bound on every entry's distance from the grid
    };
    const std::vector<Case> cases = {
        {"half-beat onsets, exact tempo", 11025, 0.0f, 0.0},
        {"beat onsets, exact tempo", 22050, 0.0f, 0.0},
        {"half-beat onsets, tempo 1 % high", 11025, 0.01f, 6.5},
        {"half-beat onsets, tempo 1 % low", 11025, -0.01f, 6.5},
        {"beat onsets, tempo 1 % high", 22050, 0.01f, 37.0},
        {"beat onsets, tempo 1 % low", 22050, -0.01f, 37.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Lists lists;
        const long first = 7000;
        AddOnsets(lists.onsets, first, c.step, 60 * kRate / c.step);
        const std::vector<BeatMark> beats = TrackLikeTheEngine(lists, 120.0f * (1.0f + c.tempoError), kRate, first);
        ASSERT_GT(beats.size(), 200u);
        const GridError e = ErrorAgainstGrid(beats, first, 11025.0, kRate);
        EXPECT_LE(e.maxMs, c.maxErrorMs);
        if (c.tempoError == 0.0f)
        {
            for (size_t i = 1; i < beats.size(); ++i)
                ASSERT_EQ(beats[i].position - beats[i - 1].position, 11025) << i;
        }
    }
}

TEST(BeatTrack, LongPiecesFollowTheTempoOfEveryStretch)
{
    // Half-beat onsets at 120 BPM for 12 minutes, then at 160 BPM, where every
    // second onset lies on the factor-1.5 hypothesis of the old period; the
    // tracking starts in the first song at its tempo. With the tempo of every
    // stretch of 29.7 s, a piece of 25 minutes is tracked at 160 BPM after the
    // change; a piece of 19 minutes takes no notice of the stretches at all.
    const long change = 12L * 60L * kRate;
    const int step = 29700 * kRate / 1000;
    for (double minutes : {25.0, 19.0})
    {
        SCOPED_TRACE(testing::Message() << minutes << " minutes");
        const long end = std::lround(minutes * 60.0 * kRate);
        std::vector<float> windowTempi;
        for (long at = 0; at < end; at += step)
            windowTempi.push_back(at + step / 2 < change ? 120.0f : 160.0f);
        auto track = [&](bool withStretches) {
            Lists lists;
            AddOnsets(lists.onsets, 7000, 11025, (change - 7000) / 11025 + 1);
            const long second = lists.onsets.GetPosition(lists.onsets.GetNumMarks() - 1) + 8269;
            AddOnsets(lists.onsets, second, 8269, (end - second) / 8269 + 1);
            return withStretches ? TrackLikeTheEngine(lists, 120.0f, kRate, 7000, windowTempi, step)
                                 : TrackLikeTheEngine(lists, 120.0f, kRate, 7000);
        };
        const std::vector<BeatMark> beats = track(true);
        ASSERT_GT(beats.size(), 1000u);
        if (minutes > 20.0)
        {
            std::vector<double> gaps;
            for (size_t i = 1; i < beats.size(); ++i)
                if (beats[i - 1].position > change + 30L * kRate)
                    gaps.push_back(beats[i].position - beats[i - 1].position);
            ASSERT_FALSE(gaps.empty());
            EXPECT_NEAR(beatsignals::Percentile(gaps, 0.5), 8269.0, 0.01 * 8269.0);
        }
        else
        {
            const std::vector<BeatMark> plain = track(false);
            ASSERT_EQ(beats.size(), plain.size());
            EXPECT_EQ(std::memcmp(beats.data(), plain.data(), beats.size() * sizeof(BeatMark)), 0);
        }
    }
}

TEST(BeatTrack, TenMinutesOfOnsetsStayOnTheGridBeyondExactFloats)
{
    // 10 minutes at 44.1 kHz reach past 2^24 samples, where the float phase
    // quantises to two samples.
    Lists lists;
    const long first = 3000;
    const double step = 60.0 * kRate / 137.0 / 2.0;
    for (long k = 0; first + k * step < 600.0 * kRate; ++k)
        lists.onsets.AddMark(static_cast<int>(std::lround(first + k * step)), 0.9f);
    const std::vector<BeatMark> beats = TrackLikeTheEngine(lists, 137.0f, kRate, first);
    const GridError e = ErrorAgainstGrid(beats, first, step, kRate);
    EXPECT_LT(e.maxMs, 1.0);
    EXPECT_GT(beats.back().position, 1 << 24);
    EXPECT_NEAR(beats.back().value2, 137.0f, 0.1f);
}

// ---- from audio ------------------------------------------------------------

struct AudioCase
{
    const char* what;
    beatsignals::Kind kind;
    double bpm;
    int sampleRate;
    double seconds;
    double tempoError;
    double jitterSeconds;
    double maxErrorMs;     // every entry within this of the grid
    double minShare10Ms;   // at least this share within 10 ms
};

std::vector<BeatMark> TrackAudio(const AudioCase& c, std::vector<long>* halfBeats = nullptr)
{
    beatsignals::Piece piece;
    piece.kind = c.kind;
    piece.bpm = c.bpm;
    piece.sampleRate = c.sampleRate;
    piece.seconds = c.seconds;
    piece.jitterSeconds = c.jitterSeconds;
    const beatsignals::Rendered r = beatsignals::Render(piece);
    if (halfBeats != nullptr)
        *halfBeats = r.halfBeats;

    COnsetTracking* onsetTracker = nullptr;
    EXPECT_EQ(COnsetTracking::CreateInstance(&onsetTracker, c.sampleRate, 1, 0, 1, nullptr, 0), kVynErrNone);
    for (size_t i = 0; i < r.mono.size(); i += 512)
    {
        const float* channels[1] = {r.mono.data() + i};
        onsetTracker->Process(channels, static_cast<int>(std::min<size_t>(512, r.mono.size() - i)));
    }
    onsetTracker->Finish();
    Lists lists;
    const BeatMark* onsets = onsetTracker->GetMarks();
    lists.onsets.CopyFrom(onsets, onsetTracker->GetNumMarks());
    DestroyInstance(&onsetTracker);
    const int downbeat = static_cast<int>(r.beats.front());
    return TrackLikeTheEngine(lists, static_cast<float>(c.bpm * (1.0 + c.tempoError)), c.sampleRate, downbeat);
}

TEST(BeatTrack, SyntheticAudioIsTrackedOnTheHalfBeatGrid)
{
    using beatsignals::Kind;
    const std::vector<AudioCase> cases = {
        {"clicks at 90 BPM", Kind::Clicks, 90, 44100, 25, 0, 0, 1.0, 1.0},
        {"clicks at 150 BPM", Kind::Clicks, 150, 44100, 25, 0, 0, 1.0, 1.0},
        {"drums at 90 BPM", Kind::DrumLoop, 90, 44100, 25, 0, 0, 10.0, 1.0},
        {"drums at 120 BPM", Kind::DrumLoop, 120, 44100, 40, 0, 0, 10.0, 1.0},
        {"drums at 137 BPM", Kind::DrumLoop, 137, 44100, 25, 0, 0, 10.0, 1.0},
        {"drums at 150 BPM", Kind::DrumLoop, 150, 44100, 25, 0, 0, 10.0, 1.0},
        {"drums at 48 kHz", Kind::DrumLoop, 120, 48000, 20, 0, 0, 10.0, 1.0},
        {"drums at 11025 Hz", Kind::DrumLoop, 120, 11025, 25, 0, 0, 10.0, 1.0},
        {"drums at 96 kHz", Kind::DrumLoop, 120, 96000, 12, 0, 0, 10.0, 1.0},
        {"drums with +/-10 ms jitter", Kind::DrumLoop, 120, 44100, 25, 0, 0.010, 70.0, 0.5},
        {"drums, tempo 1 % high", Kind::DrumLoop, 120, 44100, 25, 0.01, 0, 10.0, 1.0},
        {"drums, tempo 2 % low", Kind::DrumLoop, 120, 44100, 40, -0.02, 0, 70.0, 0.93},
        {"drums, tempo 3 % high", Kind::DrumLoop, 120, 44100, 25, 0.03, 0, 70.0, 0.5},
        {"clicks, tempo 1 % low", Kind::Clicks, 120, 44100, 25, -0.01, 0, 70.0, 0.0},
    };
    for (const AudioCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<long> events;
        const std::vector<BeatMark> beats = TrackAudio(c, &events);
        const double first = 0.5 * c.sampleRate;
        const double step = 30.0 * c.sampleRate / c.bpm;
        const GridError e = ErrorAgainstGrid(beats, first, step, c.sampleRate);
        EXPECT_LE(e.maxMs, c.maxErrorMs);
        EXPECT_GE(e.shareWithin10Ms, c.minShare10Ms);

        // The backward pass reaches sample 0 and a last beat is appended, so a
        // few entries more than the true half-beats up to the last event.
        const long trueHalfBeats = std::lround((events.back() - first) / step) + 1;
        EXPECT_GE(static_cast<long>(beats.size()), trueHalfBeats);
        EXPECT_LE(static_cast<long>(beats.size()), trueHalfBeats + 4);
        if (c.tempoError == 0.0 && c.jitterSeconds == 0.0)
        {
            EXPECT_NEAR(beats[beats.size() / 2].value2, c.bpm, 0.1);
        }
    }
}

TEST(BeatTrack, TwoThreadsTrackingTheSameAudioAgree)
{
    const AudioCase c{"drums", beatsignals::Kind::DrumLoop, 128, 44100, 20, 0, 0, 10.0, 1.0};
    std::vector<BeatMark> a;
    std::vector<BeatMark> b;
    std::thread first([&] { a = TrackAudio(c); });
    std::thread second([&] { b = TrackAudio(c); });
    first.join();
    second.join();
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(BeatMark)), 0);
}

} // namespace
