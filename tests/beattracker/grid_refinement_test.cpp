// Beat grid refinement as a free function over a list of tracked beats: the
// refined spacing, the phase, the first and last grid marks, and what happens
// when there is nothing to refine.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "beattracker/BeatGridRefinement.h"
#include "beattracker/CBeatMarks.h"
#include "beattracker/PulsorParts.h"

namespace
{

// The tempo starts at -1 so a test can see that BuildBeatGrid wrote it; the empty-grid cases
// expect 0.
struct Grid
{
    BeatGridInfo info;
    float tempo = -1.0f;
    std::vector<BeatMark> marks;
};

// Builds the grid into a fresh mark list of 8192 slots, copies the marks out and deletes the list,
// so each Grid owns its marks.
Grid Build(const std::vector<BeatMark>& beats, int sampleRate, int downbeat, float averageTempo)
{
    CBeatMarksIf* list = nullptr;
    CBeatMarks::CreateInstance(&list);
    list->Allocate(8192);
    Grid g;
    // The downbeat argument is a sample position, not a beat index.
    g.info = BuildBeatGrid(beats.data(), static_cast<int>(beats.size()), sampleRate, downbeat, averageTempo, list,
                           &g.tempo);
    BeatMark* marks = nullptr;
    list->GetMarks(&marks);
    g.marks.assign(marks, marks + list->GetNumMarks());
    DeleteInstance(list);
    return g;
}

// Positions are rounded from first + k * spacing so fractional spacings do not drift; each beat
// carries value 0.5, the tempo in value2 and the confidence in value3.
std::vector<BeatMark> Regular(int first, double spacing, int count, float tempo, float confidence = 0.8f)
{
    std::vector<BeatMark> beats;
    for (int k = 0; k < count; ++k)
        beats.push_back(BeatMark{static_cast<int>(std::lround(first + k * spacing)), 0.5f, tempo, confidence});
    return beats;
}

TEST(GridRefinement, ExactBeatsKeepTheirSpacingAndPhase)
{
    struct Case
    {
        int first;
        int downbeatIndex;
        int expectedStart;
        int expectedMarks;
        const char* why;
    };
    // At 11025 samples per beat the start is first folded into [0, 11025): 20000 - 11025 = 8975,
    // and 300000 - 27 * 11025 = 2325; the last beat at 300000 + 99 * 11025 = 1391475 is 126
    // spacings past 2325, giving 127 marks.
    const std::vector<Case> cases = {
        {5000, 8, 5000, 100, "the grid coincides with beats that start within one spacing"},
        {20000, 8, 8975, 101, "a later first beat: the grid starts one spacing earlier"},
        {20000, 0, 8975, 101, "the downbeat on the first beat gives the same grid"},
        {0, 4, 0, 100, "a first beat at sample 0"},
        {300000, 3, 2325, 127, "a late start is folded to within one spacing of 0"},
    };
    for (const Case& c : cases)
    {
        const std::vector<BeatMark> beats = Regular(c.first, 11025.0, 100, 120.0f);
        const Grid g = Build(beats, 44100, beats[static_cast<size_t>(c.downbeatIndex)].position, 120.0f);
        // The lag is 32 spacings: 32 * 11025 = 352800.
        EXPECT_EQ(g.info.lag, 352800) << c.why;
        EXPECT_DOUBLE_EQ(g.info.spacing, 11025.0) << c.why;
        EXPECT_FLOAT_EQ(g.tempo, 120.0f) << c.why;
        EXPECT_TRUE(g.info.phaseFound) << c.why;
        ASSERT_EQ(static_cast<int>(g.marks.size()), c.expectedMarks) << c.why;
        EXPECT_EQ(g.marks.front().position, c.expectedStart) << c.why;
        EXPECT_GE(g.marks.front().position, 0) << c.why;
        EXPECT_LT(g.marks.front().position, 11025) << c.why;
        // The last mark is the first grid position at or after the last beat.
        EXPECT_GE(g.marks.back().position, beats.back().position) << c.why;
        EXPECT_LT(g.marks[g.marks.size() - 2].position, beats.back().position) << c.why;
        for (const BeatMark& m : g.marks)
        {
            // Every grid mark gets value 1, the refined tempo in value2 and 1 in value3, whatever
            // the input beats carried.
            EXPECT_EQ(m.value, 1.0f);
            EXPECT_EQ(m.value2, g.tempo);
            EXPECT_EQ(m.value3, 1.0f);
        }
        // Every tracked beat has a grid mark on it.
        for (const BeatMark& b : beats)
            EXPECT_EQ((b.position - g.marks.front().position) % 11025, 0) << c.why;
    }
}

TEST(GridRefinement, SpacingIsRefinedAwayFromAnInexactAverage)
{
    // Beats of 119.6 BPM whose tempo values average 119.7: the search around
    // 32 spacings of the average finds the true lag.
    const double spacing = 30.0 * 44100 / 119.6;
    const std::vector<BeatMark> beats = Regular(3000, spacing, 400, 119.7f);
    const Grid g = Build(beats, 44100, beats[10].position, 119.7f);
    EXPECT_NEAR(g.info.lag, 32.0 * spacing, 2.0);
    EXPECT_NEAR(g.tempo, 119.6f, 0.01f);
    // Grid marks stay within 1.5 ms of the beats across the whole list.
    for (const BeatMark& b : beats)
    {
        const double k = std::round((b.position - g.info.start) / g.info.spacing);
        const double grid = k * g.info.spacing + g.info.start;
        // 1.5 ms at 44100 Hz is about 66 samples, across 400 beats, so a wrong lag would show as a
        // growing offset.
        EXPECT_NEAR(grid, b.position, 0.0015 * 44100);
    }
}

TEST(GridRefinement, PhaseFallsBackToTheBeatNearestTheDownbeat)
{
    // A downbeat far after the beats maps every grid step onto the first
    // beat, so no phase collects any weight: the grid must still sit on the
    // beats instead of starting some 30 spacings late.
    const std::vector<BeatMark> beats = Regular(5000, 11025.0, 100, 120.0f);
    // Sample 100000000 lies far past the last beat at 5000 + 99 * 11025 = 1096475.
    const Grid g = Build(beats, 44100, 100000000, 120.0f);
    EXPECT_FALSE(g.info.phaseFound);
    ASSERT_FALSE(g.marks.empty());
    // Without a found phase the grid starts on the beat nearest the downbeat, folded back onto the
    // first beat at 5000.
    EXPECT_EQ(g.marks.front().position, 5000);
    EXPECT_LT(g.marks.front().position, 11025);
}

TEST(GridRefinement, NothingToRefineLeavesAnEmptyGrid)
{
    struct Case
    {
        std::vector<BeatMark> beats;
        float averageTempo;
        const char* why;
    };
    const std::vector<Case> cases = {
        {{}, 120.0f, "no tracked beat"},
        {Regular(5000, 11025.0, 1, 120.0f), 120.0f, "one tracked beat has no spacing"},
        {Regular(5000, 11025.0, 50, 120.0f), 0.0f, "an average tempo of 0"},
        {Regular(5000, 11025.0, 50, 120.0f), -120.0f, "a negative average tempo"},
        {Regular(5000, 11025.0, 50, 120.0f), std::numeric_limits<float>::quiet_NaN(), "a NaN average tempo"},
        {Regular(5000, 11025.0, 50, 120.0f), std::numeric_limits<float>::infinity(), "an infinite average tempo"},
        {Regular(5000, 11025.0, 50, 120.0f), 3e7f, "a spacing below one sample"},
    };
    for (const Case& c : cases)
    {
        const Grid g = Build(c.beats, 44100, 5000, c.averageTempo);
        EXPECT_TRUE(g.marks.empty()) << c.why;
        // Every refused input must leave the tempo at 0, overwriting the -1 the Grid starts with.
        EXPECT_EQ(g.tempo, 0.0f) << c.why;
        EXPECT_EQ(g.info.lag, 0) << c.why;
    }
}

TEST(GridRefinement, GridScoreCountsConfidentPartnersWithinTheKernel)
{
    // Kernel of half-width 10: weight 1 - |d| / 10.
    std::vector<float> kernel(23, 0.0f);
    // centre points at index 11, so centre[d] is valid for d from -11 to 11; the outer entries and
    // those at distance 10 stay 0.
    const float* centre = kernel.data() + 11;
    for (int d = -10; d <= 10; ++d)
        kernel[static_cast<size_t>(11 + d)] = 1.0f - std::abs(d) / 10.0f;

    struct Case
    {
        std::vector<BeatMark> beats;
        int lag;
        float minStrength;
        double expected;
        const char* why;
    };
    auto beat = [](int p, float confidence) { return BeatMark{p, 0.5f, 120.0f, confidence}; };
    const std::vector<Case> cases = {
        {{beat(0, 1), beat(100, 1), beat(200, 1)}, 100, 0.5f, 1.0, "beat 1 finds beat 2; beat 2 finds nothing"},
        {{beat(0, 1), beat(100, 1), beat(205, 1)}, 100, 0.5f, 0.5, "a partner 5 samples off weighs half"},
        {{beat(0, 1), beat(100, 1), beat(200, 0.2f)}, 100, 0.5f, 0.0, "an unconfident partner does not count"},
        {{beat(0, 1), beat(100, 1), beat(200, 1)}, 150, 0.5f, 0.0, "partners beyond the half-width do not count"},
        {{beat(0, 1)}, 100, 0.5f, 0.0, "one beat scores 0"},
        {{beat(0, 1), beat(300, 1), beat(100, 1), beat(200, 1)}, 100, 0.5f, 1.0,
         "an unordered list is scanned from the start: 100 + 100 stops at 300, only 200 + 100 counts"},
        {{beat(0, 1), beat(100, 1), beat(100, 1), beat(200, 1)}, 100, 0.5f, 0.0,
         "equal positions stop the scan at the first of them, far from every target"},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(GridScore(c.beats.data(), static_cast<int>(c.beats.size()), c.lag, 10.0, centre, c.minStrength),
                         c.expected)
            << c.why;
}

} // namespace
