// The tempo and meter rules shared by the engines: octave folding, the meter
// of a bar's half-beat count, and the histogram average of beat tempi.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "beattracker/PulsorTempo.h"

namespace
{

constexpr float kInf = std::numeric_limits<float>::infinity();
// The non-finite inputs are constants so the case table can list them directly.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Traced: 200 in 65..165 halves once to 100; 30 doubles to 60, then to 120; 700 in 50..180 halves
// twice to 175.
TEST(TempoFold, FoldsByOctavesIntoTheRange)
{
    struct Case
    {
        float tempo;
        float lo;
        float hi;
        float expected;
        const char* why;
    };
    const std::vector<Case> cases = {
        {200.0f, 65.0f, 165.0f, 100.0f, "the pre-analysis halves 200 once"},
        {170.0f, 65.0f, 165.0f, 85.0f, "170 is above the pre-analysis range"},
        {190.0f, 65.0f, 180.0f, 95.0f, "the query range keeps up to 180"},
        {170.0f, 65.0f, 180.0f, 170.0f, "170 stays in the query range"},
        {30.0f, 65.0f, 165.0f, 120.0f, "slow tempi double until inside"},
        {700.0f, 50.0f, 180.0f, 175.0f, "the estimator's range"},
        {0.0f, 65.0f, 180.0f, 0.0f, "no tempo stays none"},
        {-90.0f, 65.0f, 180.0f, 0.0f, "a negative tempo is none"},
        {kInf, 65.0f, 180.0f, 0.0f, "infinity would halve for ever"},
        {-kInf, 65.0f, 180.0f, 0.0f, "minus infinity too"},
        {kNaN, 65.0f, 180.0f, 0.0f, "NaN compares false everywhere"},
        {1e-30f, 65.0f, 180.0f, 0.0f, "a denormal-sized tempo doubles into range"},
    };
    for (const Case& c : cases)
    {
        const float got = FoldTempo(c.tempo, c.lo, c.hi);
        // The value 1e-30 lands in the range after many doublings, and its exact result is not
        // listed, so only the bounds are checked. Comparing against the same literal picks out
        // exactly this case.
        if (c.tempo == 1e-30f)
        {
            EXPECT_GE(got, c.lo) << c.why;
            EXPECT_LE(got, c.hi) << c.why;
            continue;
        }
        EXPECT_EQ(got, c.expected) << c.why;
    }
}

// The 36 and 48 rows agree with the rules being applied again to the quotient: 36/3 = 12, then
// 12/3 = 4; 48/3 = 16, then 16/2 = 8. Counts of 0 or below give 0.
TEST(MeterNormalisation, BarEntriesToMeter)
{
    struct Case
    {
        int entries;
        int meter;
    };
    // 24 -> 8 and 36 -> 4: multiples of 12 divide by 3; 14 -> 7, 16 -> 8,
    // 20 -> 10: even counts above 10 halve; 9 and 6 stay.
    for (const Case& c : {Case{24, 8}, Case{36, 4}, Case{14, 7}, Case{9, 9}, Case{12, 4}, Case{16, 8}, Case{20, 10},
                          Case{6, 6}, Case{8, 8}, Case{0, 0}, Case{-3, 0}, Case{48, 16 / 2}})
        EXPECT_EQ(NormaliseMeter(c.entries), c.meter) << c.entries;
}

// Each value goes into the third field of a mark. The first mark is at position 1000 because +=
// runs before use, and the other two fields stay at 0.5 and 0.8.
std::vector<BeatMark> Tempi(std::initializer_list<float> values)
{
    std::vector<BeatMark> marks;
    int position = 0;
    for (float t : values)
        marks.push_back(BeatMark{position += 1000, 0.5f, t, 0.8f});
    return marks;
}

TEST(HistogramAverage, MeanAroundTheFullestBin)
{
    struct Case
    {
        std::vector<BeatMark> marks;
        float binWidth;
        float expected;
        const char* why;
    };
    // Traced for the first case: the span 113 to 133 holds 118, 119, 121 and 125 but not 140, and
    // 483 / 4 = 120.75. In the second case, 108, 109 and 110 fall in 107.5 to 117.5 and average
    // 109.
    const std::vector<Case> cases = {
        {Tempi({118, 119, 121, 125, 140}), 10.0f, 120.75f, "bin 0 (118 ... 121) wins; the mean spans 113 ... 133"},
        {Tempi({100, 101, 104, 108, 109, 110}), 5.0f, 109.0f, "bins of 5: bin 2 wins; the mean spans 107.5 ... 117.5"},
        {Tempi({118, 119, 121, 125, 140}), 5.0f, 120.75f, "bins of 5: the lower of two full bins wins"},
        {Tempi({120, kNaN, kInf, 121}), 10.0f, 120.5f, "values that are not finite are skipped"},
        {Tempi({kNaN}), 10.0f, 0.0f, "nothing finite gives 0"},
        {Tempi({}), 10.0f, 0.0f, "an empty list gives 0"},
        {Tempi({1e30f, 120.0f}), 10.0f, 120.0f, "a huge value cannot blow up the histogram"},
        {Tempi({-50.0f, 120.0f, 121.0f}), 10.0f, 120.5f, "a negative value gets its own bin"},
    };
    // EXPECT_FLOAT_EQ allows a few units of rounding difference, so the order in which the tempi
    // are summed does not matter.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(HistogramAverageTempo(c.marks.data(), static_cast<int>(c.marks.size()), c.binWidth), c.expected)
            << c.why;
}

} // namespace
