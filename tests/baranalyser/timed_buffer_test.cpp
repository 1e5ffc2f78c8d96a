// The growable list of timed vectors: growth, copies, curve replacement and
// the nearest-time search.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "baranalyser/CTimedTBuffer.h"

namespace
{
// Each case appends `appends` entries of `dims` values, entry k holding k*100+d at time 0.5k. It
// then checks count, capacity and every value and time read back, so any growth must have kept the
// earlier entries intact.
TEST(TimedBuffer, GrowsWhenTheLastFreeSlotIsAboutToBeUsedAndKeepsEverything)
{
    struct Case
    {
        int capacity;
        int growBy;
        int dims;
        int appends;
        // The cases pin the growth rule: an append that would fill the last free slot grows first.
        // So 3 slots with step 2 reach 5 on the third append, and 2000 slots reach 4000 on the
        // 2000th. With a step of 0, capacity ends equal to the number of appends.
        int expectedCapacity;
        const char* why;
    };
    const Case cases[] = {
        {3, 2, 1, 2, 3, "two appends into three slots leave the last one free"},
        {3, 2, 1, 3, 5, "the third append grows first"},
        {3, 2, 4, 3, 5, "the same with one row per entry"},
        {2000, 2000, 28, 2000, 4000, "the 2000th frame grows the frame store to 4000"},
        {0, 0, 1, 5, 5, "no capacity and no growth step still grow one entry at a time"},
        {0, 0, 3, 4, 4, "the same with rows"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        CTimedTBuffer<float> store;
        store.Init(c.capacity, c.growBy, c.dims);
        std::vector<float> v(static_cast<size_t>(c.dims));
        for (int k = 0; k < c.appends; ++k)
        {
            for (int d = 0; d < c.dims; ++d)
                v[static_cast<size_t>(d)] = static_cast<float>(k * 100 + d);
            store.Append(v.data(), 0.5f * static_cast<float>(k));
        }
        EXPECT_EQ(store.count, c.appends);
        EXPECT_EQ(store.capacity, c.expectedCapacity);
        for (int k = 0; k < c.appends; ++k)
        {
            EXPECT_EQ(store.Time(k), 0.5f * static_cast<float>(k));
            for (int d = 0; d < c.dims; ++d)
                ASSERT_EQ(store.Entry(k)[d], static_cast<float>(k * 100 + d)) << "entry " << k;
        }
    }
}

TEST(TimedBuffer, CopyValuesToCopiesCountedEntriesOnly)
{
    CTimedTBuffer<int> starts;
    starts.Init(4, 4, 1);
    starts.Append(0, 0.0f);
    starts.Append(8, 1.0f);
    starts.Append(12, 2.0f);
    CTBuffer<int> dst;
    // dst has five slots but only three entries are counted. The test expects slot 3 to read 0, so
    // CopyValuesTo must write only the counted entries, not up to the store's capacity of 4.
    dst.Allocate(1, 5);
    starts.CopyValuesTo(dst);
    EXPECT_EQ(dst.rows[0][0], 0);
    EXPECT_EQ(dst.rows[0][1], 8);
    EXPECT_EQ(dst.rows[0][2], 12);
    EXPECT_EQ(dst.rows[0][3], 0);
}

TEST(TimedBuffer, SetValuesCountsOneLessAndSetTimesCopiesNoMoreThanItHas)
{
    struct Case
    {
        int valueLength;
        int timeLength;
        int expectedCount;
        const char* why;
    };
    // Count is expected to be valueLength−1, floored at 0, while capacity takes valueLength. Times
    // past the end of the time row read 0.0f. For example, 5 values and 2 times give count 4, with
    // entries 2 and 3 at time 0.
    const Case cases[] = {
        {5, 5, 4, "the last value stays uncounted"},
        {5, 2, 4, "a shorter time row is copied as far as it goes"},
        {1, 1, 0, "one value counts none"},
        {0, 0, 0, "an empty row gives an empty curve, not a count of -1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        CTimedTBuffer<float> curve;
        curve.Init(2, 2, 1);
        CTBuffer<float> values;
        CTBuffer<float> times;
        values.Allocate(1, c.valueLength);
        times.Allocate(1, c.timeLength);
        for (int i = 0; i < c.valueLength; ++i)
            values.rows[0][i] = static_cast<float>(i + 1);
        for (int i = 0; i < c.timeLength; ++i)
            times.rows[0][i] = 10.0f + static_cast<float>(i);
        curve.SetValues(values);
        curve.SetTimes(times);
        EXPECT_EQ(curve.count, c.expectedCount);
        EXPECT_EQ(curve.capacity, c.valueLength);
        for (int i = 0; i < curve.count; ++i)
        {
            EXPECT_EQ(curve.Entry(i)[0], static_cast<float>(i + 1));
            EXPECT_EQ(curve.Time(i), i < c.timeLength ? 10.0f + static_cast<float>(i) : 0.0f);
        }
        // Nearest-time search stays inside what is held.
        const int nearest = curve.NearestIndex(100.0f);
        EXPECT_GE(nearest, 0);
        EXPECT_LE(nearest, std::max(curve.count - 1, 0));
    }
}

TEST(TimedBuffer, NearestIndexTable)
{
    struct Case
    {
        std::vector<float> times;
        float query;
        int expected;
        const char* why;
    };
    // Ties go to the earlier entry. NaN and infinity give 0 because no difference to them compares
    // smaller. An empty store gives 0. The search and the linear scan must agree on every case.
    const std::vector<Case> cases = {
        {{0.0f, 1.0f, 2.0f}, 1.4f, 1, "the nearest time"},
        {{0.0f, 1.0f, 2.0f}, 1.5f, 1, "equally near: the earlier entry"},
        {{0.0f, 1.0f, 1.0f, 2.0f}, 1.2f, 1, "equal times: the first of them"},
        {{0.0f, 1.0f, 2.0f}, FLT_MAX, 2, "the largest finite float gives the last entry"},
        {{0.0f, 1.0f, 2.0f}, -5.0f, 0, "before the first"},
        {{0.0f, 1.0f, 2.0f}, 50.0f, 2, "after the last"},
        {{0.0f, 1.0f, 2.0f}, NAN, 0, "no time is near NaN"},
        {{0.0f, 1.0f, 2.0f}, INFINITY, 0, "no finite difference to infinity"},
        {{2.0f, 0.0f, 1.0f}, 0.9f, 2, "unsorted times are scanned"},
        {{}, 1.0f, 0, "empty"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        CTimedTBuffer<float> store;
        store.Init(4, 4, 1);
        for (float t : c.times)
            store.Append(0.0f, t);
        EXPECT_EQ(store.NearestIndex(c.query), c.expected);
        EXPECT_EQ(store.NearestIndexLinear(c.query), c.expected);
    }
}

// Times grow by steps in [0, 0.05), and about one draw in six adds nothing, which makes runs of
// equal times. Queries from −1 to 40 fall both inside the held range and well past its last time
// (the times end near 25 at most).
TEST(TimedBuffer, SearchOnAscendingTimesAgreesWithTheScan)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> step(0.0f, 0.05f);
    std::uniform_int_distribution<int> repeat(0, 5);
    std::uniform_real_distribution<float> query(-1.0f, 40.0f);
    for (int trial = 0; trial < 20; ++trial)
    {
        CTimedTBuffer<float> store;
        store.Init(10, 10, 1);
        float t = query(rng) * 0.1f;
        for (int k = 0; k < 500; ++k)
        {
            if (repeat(rng) != 0)
                t += step(rng);
            store.Append(0.0f, t);
        }
        for (int q = 0; q < 300; ++q)
        {
            // Every third query is an exact held time, so lookups that land inside a run of equal
            // times are checked against the scan.
            const float x = q % 3 == 0 ? store.Time(q % store.count) : query(rng);
            ASSERT_EQ(store.NearestIndex(x), store.NearestIndexLinear(x)) << "time " << x;
        }
    }
}
} // namespace
