// Onset tracking: the sizes derived from the sample rate, the smoothing and
// decay tables, the 50 ms merge, onsets of synthetic clicks and drums, block
// size invariance and refused input.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "beattracker/CFIRFilter.h"
#include "beattracker/COnsetTracking.h"
#include "beattracker/COnsetTrackingIntern.h"
#include "beattracker/PulsorParts.h"
#include "tests/beattracker/beat_test_signals.h"
#include "vectorlib/vynfErrors.h"

namespace
{

using beatsignals::Kind;
using beatsignals::Piece;
using beatsignals::Rendered;

// Lets a unique_ptr release a tracker through DeleteInstance, so each test's tracker is freed when
// it leaves scope, also when a failed ASSERT ends the test early.
struct TrackerDeleter
{
    void operator()(COnsetTracking* t) const { DeleteInstance(t); }
};
using TrackerPtr = std::unique_ptr<COnsetTracking, TrackerDeleter>;

// Passes 0 for the statistics window (the default, 6 s at 44100 Hz) and 0 for the fourth argument.
// Uses EXPECT rather than ASSERT because the helper returns a value. If creation fails, the
// returned pointer is null, so callers that go on to use it check it first.
TrackerPtr MakeTracker(int sampleRate, int numChannels = 1, int numBands = 1, const int* edges = nullptr)
{
    COnsetTracking* raw = nullptr;
    EXPECT_EQ(COnsetTracking::CreateInstance(&raw, sampleRate, numChannels, 0, numBands, edges, 0), kVynErrNone);
    return TrackerPtr(raw);
}

// Feeds a mono signal in blocks of blockSize samples (to every channel).
void Feed(COnsetTracking& tracker, const std::vector<float>& mono, size_t blockSize, int numChannels = 1)
{
    // The last block may be short: 1000 samples in blocks of 512 go in as 512 and then 488. The
    // same mono samples are passed as every channel, so at most 8 channels fit in the array below.
    for (size_t i = 0; i < mono.size(); i += blockSize)
    {
        const float* channels[8];
        for (int c = 0; c < numChannels; ++c)
            channels[c] = mono.data() + i;
        const int n = static_cast<int>(std::min(blockSize, mono.size() - i));
        // An ASSERT here ends only Feed, not the calling test. The test is still marked failed.
        ASSERT_EQ(tracker.Process(channels, n), kVynErrNone);
    }
}

// Copies GetNumMarks marks out of the tracker's block, so later calls on the tracker cannot change
// the returned vector.
std::vector<BeatMark> Marks(COnsetTracking& tracker)
{
    const BeatMark* block = tracker.GetMarks();
    return std::vector<BeatMark>(block, block + tracker.GetNumMarks());
}

// Calls Finish before reading, so the result holds the merged marks rather than the raw ones.
std::vector<BeatMark> OnsetsOf(const std::vector<float>& mono, int sampleRate, size_t blockSize = 512)
{
    TrackerPtr tracker = MakeTracker(sampleRate);
    Feed(*tracker, mono, blockSize);
    tracker->Finish();
    return Marks(*tracker);
}

// Compares positions and strengths exactly, since the block-size and channel tests need identical
// results, not close ones.
bool SameMarks(const std::vector<BeatMark>& a, const std::vector<BeatMark>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].position != b[i].position || a[i].value != b[i].value)
            return false;
    return true;
}

// Offset (samples) of a mark from the latest event at or before it plus a
// little slack: positive when the mark is late.
long OffsetFromEvent(const std::vector<long>& events, long position, long slack)
{
    // upper_bound returns the first event after position + slack, so it - 1 is the latest event at
    // or before that point. For example, with events {1000, 5000}, position 990 and slack 44, the
    // search for 1034 stops at 5000 and the offset is 990 - 1000 = -10.
    auto it = std::upper_bound(events.begin(), events.end(), position + slack);
    // No event at or before the mark: returning the largest long makes any check of |offset| <=
    // slack fail.
    if (it == events.begin())
        return std::numeric_limits<long>::max();
    return position - *(it - 1);
}

TEST(OnsetTracking, SizesFollowTheSampleRate)
{
    struct Case
    {
        int sampleRate;
        int fftSize;
        int hop;
    };
    // The rows pin each boundary from both sides: 11999 Hz still gives 512, and 12000 Hz gives
    // 1024. In every row the hop is one eighth of the FFT size.
    const std::vector<Case> cases = {
        {11025, 512, 64},   {11999, 512, 64},   {12000, 1024, 128}, {23999, 1024, 128},
        {24000, 2048, 256}, {44100, 2048, 256}, {48000, 2048, 256}, {48001, 4096, 512},
    };
    for (const Case& c : cases)
    {
        const auto config = COnsetTrackingIntern::MakeConfig(c.sampleRate, 0);
        EXPECT_EQ(config.fftSize, c.fftSize) << c.sampleRate;
        EXPECT_EQ(config.hop, c.hop) << c.sampleRate;
        TrackerPtr tracker = MakeTracker(c.sampleRate);
        ASSERT_NE(tracker, nullptr);
        // The sizes are read again from a real tracker, to check that creation uses the same
        // MakeConfig as the one tested above.
        const auto* intern = dynamic_cast<COnsetTrackingIntern*>(tracker.get());
        ASSERT_NE(intern, nullptr);
        EXPECT_EQ(intern->GetConfig().fftSize, c.fftSize);
    }

    // At 44100 Hz: halfSize is 2048 / 2. binHz is 44100 / 2048 = 21.53, truncated to 21.
    // minDistance is 50 ms, 0.05 * 44100 = 2205 samples. The default statistics window is 6 s. A
    // 1500 ms window gives 1.5 * 44100 = 66150 samples.
    const auto c = COnsetTrackingIntern::MakeConfig(44100, 0);
    EXPECT_EQ(c.halfSize, 1024);
    EXPECT_EQ(c.binHz, 21);
    EXPECT_EQ(c.minDistance, 2205);
    EXPECT_EQ(c.riseFrames, 8);
    EXPECT_EQ(c.historyLength, 67);
    EXPECT_EQ(c.historyCentre, 33);
    EXPECT_EQ(c.levelLength, 41);
    EXPECT_EQ(c.firLength, 16);
    EXPECT_EQ(c.decayLength, 20);
    EXPECT_EQ(c.statWindowSamples, 6 * 44100);
    EXPECT_EQ(c.inputCapacity, 2048 + 32768);
    EXPECT_EQ(COnsetTrackingIntern::MakeConfig(44100, 1500).statWindowSamples, 66150);
}

TEST(OnsetTracking, CreationRefusesBadArguments)
{
    // Edge lists hold numBands - 1 entries: one edge for two bands, two edges for three bands.
    // 30000 Hz lies above the 22050 Hz Nyquist frequency.
    const int edges3[2] = {200, 2000};
    const int descending[2] = {2000, 200};
    const int tooHigh[1] = {30000};
    const int negative[1] = {-100};
    struct Case
    {
        const char* what;
        int sampleRate;
        int numChannels;
        int numBands;
        const int* edges;
        int statWindowMs;
        int expected;
    };
    const std::vector<Case> cases = {
        {"a rate below 11025 Hz", 11024, 1, 1, nullptr, 0, kVynErrSampleRate},
        {"no channels", 44100, 0, 1, nullptr, 0, kVynErrChannels},
        {"negative channels", 44100, -2, 1, nullptr, 0, kVynErrChannels},
        {"zero bands", 44100, 1, 0, nullptr, 0, kVynErrInvalidArgument},
        {"eleven bands", 44100, 1, 11, nullptr, 0, kVynErrInvalidArgument},
        {"two bands without edges", 44100, 1, 2, nullptr, 0, kVynErrInvalidArgument},
        {"descending edges", 44100, 1, 3, descending, 0, kVynErrInvalidArgument},
        {"an edge past the spectrum", 44100, 1, 2, tooHigh, 0, kVynErrInvalidArgument},
        {"a negative edge", 44100, 1, 2, negative, 0, kVynErrInvalidArgument},
        {"a negative statistics window", 44100, 1, 1, nullptr, -1, kVynErrInvalidArgument},
        {"three bands with edges", 44100, 2, 3, edges3, 0, kVynErrNone},
        {"the lowest rate", 11025, 1, 1, nullptr, 0, kVynErrNone},
    };
    for (const Case& c : cases)
    {
        // Starts from a non-null dummy, so a refused creation must be seen to write null rather
        // than leave the old value. DestroyInstance then runs for every case, on null after a
        // refusal as well as on a made tracker.
        COnsetTracking* tracker = reinterpret_cast<COnsetTracking*>(1);
        EXPECT_EQ(COnsetTracking::CreateInstance(&tracker, c.sampleRate, c.numChannels, 0, c.numBands, c.edges,
                                                 c.statWindowMs),
                  c.expected)
            << c.what;
        if (c.expected != kVynErrNone)
        {
            EXPECT_EQ(tracker, nullptr) << c.what;
        }
        DestroyInstance(&tracker);
    }
    EXPECT_EQ(COnsetTracking::CreateInstance(nullptr, 44100, 1, 0, 1, nullptr, 0), kVynErrInvalidArgument);

    TrackerPtr three = MakeTracker(44100, 1, 3, edges3);
    const auto* intern = dynamic_cast<COnsetTrackingIntern*>(three.get());
    // Edges are stored as bin indices: Hz divided by binHz 21 and truncated, so 200 Hz becomes bin
    // 9 and 2000 Hz becomes bin 95. Bin 0 and halfSize 1024 bound the outer bands.
    EXPECT_EQ(intern->GetBandEdge(0), 0);
    EXPECT_EQ(intern->GetBandEdge(1), 200 / 21);
    EXPECT_EQ(intern->GetBandEdge(2), 2000 / 21);
    EXPECT_EQ(intern->GetBandEdge(3), 1024);
}

TEST(OnsetTracking, SmoothingTapsAndDecayTableAreSineSquaredShapes)
{
    TrackerPtr tracker = MakeTracker(44100);
    const auto* intern = dynamic_cast<COnsetTrackingIntern*>(tracker.get());
    const auto& config = intern->GetConfig();
    const float pi = 3.1415927f;
    for (int i = 0; i < config.firLength; ++i)
    {
        // Tap i is sin²((i + 1)π / (L + 1)), so the taps rise and fall symmetrically and never
        // reach zero at either end.
        const float s = std::sin(static_cast<float>(i + 1) * pi / static_cast<float>(config.firLength + 1));
        EXPECT_FLOAT_EQ(intern->GetFirCoefficients()[i], s * s) << i;
    }
    for (int i = 0; i < config.decayLength; ++i)
    {
        const float s = std::sin(static_cast<float>(i + 1) * pi / static_cast<float>(config.decayLength + 1));
        // The decay table is 1.0 for the first half. For the second half it takes the same
        // sine-squared values at the same indices, so with 20 entries, indices 10 to 19 fall from
        // near 1 toward 0.
        EXPECT_FLOAT_EQ(intern->GetDecayTable()[i], i < config.decayLength / 2 ? 1.0f : s * s) << i;
    }

    // The filter's impulse response is its taps; later samples sum in.
    vynOnsetTracking::CFIRFilter* filter = nullptr;
    ASSERT_EQ(vynOnsetTracking::CFIRFilter::CreateInstance(&filter, intern->GetFirCoefficients(), config.firLength),
              kVynErrNone);
    // An impulse returns the taps in order, and after firLength samples the output is zero again.
    // So the filter holds exactly firLength samples of history.
    EXPECT_EQ(filter->Process(1.0f), intern->GetFirCoefficients()[0]);
    for (int i = 1; i < config.firLength; ++i)
        EXPECT_EQ(filter->Process(0.0f), intern->GetFirCoefficients()[i]);
    EXPECT_EQ(filter->Process(0.0f), 0.0f);
    filter->Process(2.0f);
    // Without Reset, the 2.0 just fed would show in the next output as 2 * tap[1]. The zero
    // expected here shows that Reset cleared the history.
    filter->Reset();
    EXPECT_EQ(filter->Process(0.0f), 0.0f);
    delete filter;
    // Null taps are refused, and the output pointer is set to null.
    EXPECT_EQ(vynOnsetTracking::CFIRFilter::CreateInstance(&filter, nullptr, 4), kVynErrInvalidArgument);
    EXPECT_EQ(filter, nullptr);
}

TEST(OnsetTracking, FinishMergesMarksCloserThan50Milliseconds)
{
    // Merged strengths are 1 - exp(-3 * sum / strongest sum), so the strongest cluster always maps
    // to 1 - e^-3, about 0.9502. This is the upper bound checked below.
    const float strongest = 1.0f - std::exp(-3.0f);
    struct Case
    {
        const char* what;
        std::vector<BeatMark> raw;
        std::vector<int> positions; // after the merge
    };
    // Cases against minDistance 2205. In "two walks", head 0 absorbs 2000. Mark 4100 then lies
    // 2100 from the absorbed 2000 but stays its own head, because absorbed marks are skipped. In
    // "strongest first", 2000 absorbs both 0 and 4100, each 2000 and 2100 away.
    const std::vector<Case> cases = {
        {"2204 samples apart merge at the stronger mark", {{1000, 0.3f, 0, 0}, {3204, 0.5f, 0, 0}}, {3204}},
        {"2205 samples apart stay separate", {{1000, 0.3f, 0, 0}, {3205, 0.5f, 0, 0}}, {1000, 3205}},
        {"a chain merges around its strongest mark",
         {{1000, 0.2f, 0, 0}, {2500, 0.9f, 0, 0}, {4000, 0.2f, 0, 0}, {9000, 0.4f, 0, 0}},
         {2500, 9000}},
        {"a mark absorbed by two walks does not hide a later one",
         {{0, 1.0f, 0, 0}, {2000, 0.1f, 0, 0}, {4100, 0.9f, 0, 0}, {10000, 0.05f, 0, 0}},
         {0, 4100, 10000}},
        {"of two equal marks the earlier becomes the head", {{1000, 0.5f, 0, 0}, {3000, 0.5f, 0, 0}}, {1000}},
        {"the strongest mark is taken first, wherever it lies",
         {{0, 0.3f, 0, 0}, {2000, 0.5f, 0, 0}, {4100, 0.4f, 0, 0}},
         {2000}},
        {"an empty list stays empty", {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TrackerPtr tracker = MakeTracker(44100);
        for (const BeatMark& m : c.raw)
            tracker->marks->AddMark(m.position, m.value);
        EXPECT_EQ(tracker->Finish(), kVynErrNone);
        const std::vector<BeatMark> merged = Marks(*tracker);
        std::vector<int> positions;
        float largest = 0.0f;
        for (const BeatMark& m : merged)
        {
            positions.push_back(m.position);
            EXPECT_GT(m.value, 0.0f);
            EXPECT_LE(m.value, 0.9503f);
            largest = std::max(largest, m.value);
        }
        EXPECT_EQ(positions, c.positions);
        if (!merged.empty())
        {
            EXPECT_EQ(largest, strongest);
        }
    }

    // The strengths of the two-walk case: each cluster against the strongest sum.
    TrackerPtr tracker = MakeTracker(44100);
    for (const BeatMark& m : cases[3].raw)
        tracker->marks->AddMark(m.position, m.value);
    tracker->Finish();
    const std::vector<BeatMark> merged = Marks(*tracker);
    ASSERT_EQ(merged.size(), 3u);
    // g is the strongest cluster sum: head 0 (1.0) plus the absorbed 2000 (0.1). The two lone
    // heads are scaled against it, for example 1 - exp(-3 * 0.9 / 1.1) for the mark at 4100.
    const float g = 1.0f + 0.1f;
    EXPECT_FLOAT_EQ(merged[1].value, 1.0f - std::exp(3.0f * -0.9f / g));
    EXPECT_FLOAT_EQ(merged[2].value, 1.0f - std::exp(3.0f * -0.05f / g));
}

// The merge as its definition reads: search the whole list for the
// strongest positive mark (the first of equal ones), absorb the positive
// marks within minDistance on either side, repeat.
std::vector<BeatMark> MergeBySearch(std::vector<BeatMark> m, int minDistance)
{
    // Each round picks the largest positive strength, and the strict > keeps the earliest of equal
    // ones. Absorbed marks become 0, and a head becomes -sum. Both drop out of later searches, so
    // each round removes at least one mark and the loop ends.
    const int n = static_cast<int>(m.size());
    float strongest = 0.0f;
    for (;;)
    {
        int f = -1;
        for (int i = 0; i < n; ++i)
            if (m[i].value > 0.0f && (f < 0 || m[i].value > m[f].value))
                f = i;
        if (f < 0)
            break;
        float sum = m[f].value;
        // Positions ascend, so each walk stops at the first mark minDistance or more away. Marks
        // already zeroed are passed over but do not stop the walk.
        for (int l = f - 1; l >= 0 && m[f].position - m[l].position < minDistance; --l)
            if (m[l].value > 0.0f)
            {
                sum += m[l].value;
                m[l].value = 0.0f;
            }
        for (int r = f + 1; r < n && m[r].position - m[f].position < minDistance; ++r)
            if (m[r].value > 0.0f)
            {
                sum += m[r].value;
                m[r].value = 0.0f;
            }
        strongest = std::max(strongest, sum);
        m[f].value = -sum;
    }
    std::vector<BeatMark> merged;
    for (const BeatMark& mark : m)
        if (mark.value < 0.0f)
            merged.push_back({mark.position, 1.0f - std::exp(3.0f * mark.value / strongest), 0.0f, 0.0f});
    return merged;
}

TEST(OnsetTracking, MergePicksTheSameHeadsAsASearchForTheStrongest)
{
    // Dense marks with few distinct strengths: many ties, clusters that
    // overlap, and marks that two heads both reach.
    for (uint32_t seed : {1u, 2u, 3u})
    {
        SCOPED_TRACE(seed);
        beatsignals::Noise noise(seed);
        std::vector<BeatMark> raw;
        int position = 0;
        for (int i = 0; i < 3000; ++i)
        {
            // Gaps of at least 200 samples, most under the 2205-sample merge distance, and
            // strengths of a few multiples of 0.125. This produces many ties and overlapping
            // clusters.
            position += 200 + static_cast<int>(std::fabs(noise.Next()) * 3000.0f);
            const float value = static_cast<float>(1 + static_cast<int>(std::fabs(noise.Next()) * 6.0f)) * 0.125f;
            raw.push_back({position, value, 0.0f, 0.0f});
        }
        TrackerPtr tracker = MakeTracker(44100);
        for (const BeatMark& m : raw)
            tracker->marks->AddMark(m.position, m.value);
        tracker->Finish();
        const std::vector<BeatMark> merged = Marks(*tracker);
        const std::vector<BeatMark> expected = MergeBySearch(raw, 2205);
        ASSERT_EQ(merged.size(), expected.size());
        for (size_t i = 0; i < merged.size(); ++i)
        {
            EXPECT_EQ(merged[i].position, expected[i].position) << i;
            // Exact equality: the reference repeats the tracker's strength formula in float, so
            // the bits must agree.
            EXPECT_EQ(merged[i].value, expected[i].value) << i;
        }
    }
}

// Tones and noise whose level and pitch jump at random moments. Some of its
// peaks in the smoothed flux find their steepest level rise at or before the
// previous onset; such a candidate must not add a mark out of order.
std::vector<float> SteppedTexture(uint32_t seed, int sampleRate, double seconds)
{
    // Two separate generators: steps drives the moments, levels and pitches, and noise drives the
    // noise part. Changing one leaves the other's sequence unchanged.
    beatsignals::Noise noise(seed + 1u);
    beatsignals::Noise steps(seed * 7919u + 17u);
    std::vector<float> x(static_cast<size_t>(seconds * sampleRate), 0.0f);
    const double pi = 3.14159265358979323846;
    double phase = 0.0;
    double hz = 200.0;
    float amplitude = 0.1f;
    size_t nextStep = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        if (i >= nextStep)
        {
            amplitude = 0.02f + 0.9f * (steps.Next() * 0.5f + 0.5f);
            hz = 100.0 + 2000.0 * (steps.Next() * 0.5 + 0.5);
            // The next change comes at least 100 samples later.
            nextStep = i + 100 + static_cast<size_t>((steps.Next() * 0.5f + 0.5f) * 1500.0f);
        }
        // Phase accumulates across pitch changes, so only the amplitude steps make the level jump
        // abruptly.
        phase += 2.0 * pi * hz / sampleRate;
        x[i] = amplitude * static_cast<float>(0.5 * std::sin(phase) + 0.5 * noise.Next());
    }
    return x;
}

TEST(OnsetTracking, RawMarksStayStrictlyAscending)
{
    // The hypothesis tracker and the pre-analysis read the raw marks as a
    // sorted list, before Finish merges them.
    for (uint32_t seed : {740u, 1116u, 1180u})
    {
        SCOPED_TRACE(seed);
        const std::vector<float> x = SteppedTexture(seed, 44100, 4.0);
        TrackerPtr tracker = MakeTracker(44100);
        // Finish is not called, so Marks returns the raw list in the order it was added.
        Feed(*tracker, x, 512);
        const std::vector<BeatMark> raw = Marks(*tracker);
        ASSERT_GT(raw.size(), 10u);
        for (size_t i = 1; i < raw.size(); ++i)
            EXPECT_LT(raw[i - 1].position, raw[i].position) << "marks " << i - 1 << " and " << i;
    }
}

TEST(OnsetTracking, SilenceGivesNoMarksAndAFreshListHoldsRoomFor8192)
{
    TrackerPtr tracker = MakeTracker(44100, 2);
    BeatMark* block = nullptr;
    // Before any audio, GetMarks on the list returns 8192.
    EXPECT_EQ(tracker->marks->GetMarks(&block), 8192);
    const std::vector<float> silence(44100 * 3, 0.0f);
    Feed(*tracker, silence, 4096, 2);
    EXPECT_EQ(tracker->Finish(), kVynErrNone);
    EXPECT_EQ(tracker->GetNumMarks(), 0);
}

TEST(OnsetTracking, ClickTrackGivesOneMarkPerClickWithinAMillisecond)
{
    struct Case
    {
        const char* what;
        float noiseFloor;
        double firstBeatSeconds;
    };
    const std::vector<Case> cases = {
        {"clean clicks", 0.0f, 0.5},
        {"clicks over a noise floor", 0.0003f, 0.5},
        {"clicks from the first hundred milliseconds on", 0.0f, 0.1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Piece piece;
        piece.kind = Kind::Clicks;
        piece.seconds = 12.0;
        piece.noiseFloor = c.noiseFloor;
        piece.firstBeatSeconds = c.firstBeatSeconds;
        const Rendered r = beatsignals::Render(piece);
        const std::vector<BeatMark> marks = OnsetsOf(r.mono, 44100);

        // 44 samples is 1 ms at 44100 Hz. The same slack widens the event search in
        // OffsetFromEvent.
        const long slack = 44; // 1 ms
        std::vector<int> hits(r.beats.size(), 0);
        int weakExtras = 0;
        for (const BeatMark& m : marks)
        {
            const long offset = OffsetFromEvent(r.beats, m.position, slack);
            if (std::labs(offset) <= slack)
            {
                // Same upper_bound as OffsetFromEvent, giving the index of the click the mark
                // matched. Each click must end with exactly one hit.
                const size_t k = static_cast<size_t>(
                    std::upper_bound(r.beats.begin(), r.beats.end(), m.position + slack) - r.beats.begin() - 1);
                ++hits[k];
            }
            else
            {
                // Only the start of a noise floor may add one faint mark.
                EXPECT_LT(m.value, 0.01f) << "unexpected mark at " << m.position;
                ++weakExtras;
            }
        }
        // At most one faint stray mark is tolerated in all; every click still needs exactly one
        // matching mark.
        EXPECT_LE(weakExtras, 1);
        for (size_t k = 0; k < hits.size(); ++k)
            EXPECT_EQ(hits[k], 1) << "click " << k << " at " << r.beats[k];
    }
}

TEST(OnsetTracking, DrumLoopGivesEveryBeatAndOffBeat)
{
    const Rendered r = beatsignals::Render({.kind = Kind::DrumLoop, .bpm = 120.0, .seconds = 12.0});
    const std::vector<BeatMark> marks = OnsetsOf(r.mono, 44100);

    std::vector<double> errorsMs;
    std::vector<int> hits(r.halfBeats.size(), 0);
    for (const BeatMark& m : marks)
    {
        // The lower_bound from m.position - d lands on the nearest event whether the mark lies
        // before or after it. Each event must be found exactly once.
        const long d = beatsignals::NearestDistance(r.halfBeats, m.position);
        errorsMs.push_back(d * 1000.0 / 44100.0);
        const auto it = std::lower_bound(r.halfBeats.begin(), r.halfBeats.end(), m.position - d);
        if (it != r.halfBeats.end())
            ++hits[static_cast<size_t>(it - r.halfBeats.begin())];
    }
    for (size_t k = 0; k < hits.size(); ++k)
        EXPECT_EQ(hits[k], 1) << "event " << k << " at " << r.halfBeats[k];
    // The median error must be under 2.5 ms, and the error at fraction 1.0 under 6 ms.
    EXPECT_LT(beatsignals::Percentile(errorsMs, 0.5), 2.5);
    EXPECT_LT(beatsignals::Percentile(errorsMs, 1.0), 6.0);
}

TEST(OnsetTracking, MarksDoNotDependOnBlockSizeOrChannelCount)
{
    const Rendered r = beatsignals::Render({.kind = Kind::DrumLoop, .bpm = 137.0, .seconds = 4.0});
    const std::vector<BeatMark> reference = OnsetsOf(r.mono, 44100, 512);
    ASSERT_GT(reference.size(), 10u);

    // The block sizes range from 1 sample up to 100000. That is larger than the 34816-sample input
    // capacity pinned at 44100 Hz, so one Process call must also handle more input than the buffer
    // holds.
    for (size_t blockSize : {size_t{1}, size_t{1000}, size_t{4096}, size_t{40000}, size_t{100000}})
        EXPECT_TRUE(SameMarks(OnsetsOf(r.mono, 44100, blockSize), reference)) << "blocks of " << blockSize;

    // Two equal channels mix down to the same mono signal.
    TrackerPtr stereo = MakeTracker(44100, 2);
    Feed(*stereo, r.mono, 777, 2);
    stereo->Finish();
    EXPECT_TRUE(SameMarks(Marks(*stereo), reference));

    // After Reset (and clearing the list, as the engines do) the same audio gives the same marks.
    stereo->marks->Clear();
    stereo->Reset();
    Feed(*stereo, r.mono, 512, 2);
    stereo->Finish();
    EXPECT_TRUE(SameMarks(Marks(*stereo), reference));
}

TEST(OnsetTracking, RefusedBlocksLeaveNoTrace)
{
    const Rendered r = beatsignals::Render({.kind = Kind::Clicks, .seconds = 3.0});
    const std::vector<BeatMark> reference = OnsetsOf(r.mono, 44100, 512);

    std::vector<float> bad(512, 0.25f);
    TrackerPtr tracker = MakeTracker(44100, 2);
    const float* good[2] = {bad.data(), bad.data()};
    const float* withNull[2] = {bad.data(), nullptr};
    // Refused here: a negative count, a null channel, a NaN and -infinity.
    EXPECT_EQ(tracker->Process(good, -1), kVynErrInvalidArgument);
    EXPECT_EQ(tracker->Process(withNull, 512), kVynErrInvalidArgument);
    bad[300] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(tracker->Process(good, 512), kVynErrInvalidArgument);
    bad[300] = -std::numeric_limits<float>::infinity();
    EXPECT_EQ(tracker->Process(good, 512), kVynErrInvalidArgument);
    // A zero-sample block is accepted, even with a null channel array.
    EXPECT_EQ(tracker->Process(good, 0), kVynErrNone);
    EXPECT_EQ(tracker->Process(nullptr, 0), kVynErrNone);
    // A block split into chunks is refused whole: a NaN in its second chunk
    // must not leave the first one analysed.
    std::vector<float> longBlock(40000, 0.25f);
    longBlock[39000] = std::numeric_limits<float>::quiet_NaN();
    const float* longChannels[2] = {longBlock.data(), longBlock.data()};
    EXPECT_EQ(tracker->Process(longChannels, static_cast<int>(longBlock.size())), kVynErrInvalidArgument);

    // After all the refusals, the clicks give the same marks as a fresh tracker. So no refused
    // sample reached the analysis or moved its position count.
    Feed(*tracker, r.mono, 512, 2);
    tracker->Finish();
    EXPECT_TRUE(SameMarks(Marks(*tracker), reference));
}

TEST(OnsetTracking, SeveralBandsFindTheDrums)
{
    const Rendered r = beatsignals::Render({.kind = Kind::DrumLoop, .seconds = 6.0});
    const int edges[2] = {300, 3000};
    // Two edges split the spectrum into three bands: below 300 Hz, 300 to 3000 Hz, and above.
    TrackerPtr tracker = MakeTracker(44100, 1, 3, edges);
    Feed(*tracker, r.mono, 512);
    tracker->Finish();
    const std::vector<BeatMark> marks = Marks(*tracker);
    int near = 0;
    for (const BeatMark& m : marks)
        if (beatsignals::NearestDistance(r.halfBeats, m.position) < 441)
            ++near;
    // Up to two beats or off-beats may be missed, and up to two extra marks may appear.
    EXPECT_GE(near, static_cast<int>(r.halfBeats.size()) - 2);
    EXPECT_LE(marks.size(), r.halfBeats.size() + 2);
}

} // namespace
