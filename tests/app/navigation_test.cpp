/*
 * Checks JumpNavigation's jump and cue arithmetic through tables of rows, each carrying its own
 * failure message. nextJumpIndex must find the first jump point lying strictly more than
 * kJumpLeadSeconds (a tenth of a second) after the playhead, comparing float times widened to
 * double. jumpTargetTime and segmentStartTime must turn any index outside the list into 0 s, and
 * clickQueryTime must fall exactly one float below a point. cueBackIndex and cueForwardIndex
 * choose the segment the cue buttons go to, with 0 s whenever there is none.
 */
#include "app/JumpNavigation.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace JumpNavigation;

namespace
{
    // Builds the float arrays the rows use, so jump times are written as float literals just as
    // the list stores them.
    juce::Array<float> list (std::initializer_list<float> values)
    {
        return juce::Array<float> (values);
    }
}

TEST (Navigation, NextJumpIndexIsTheFirstPointStrictlyMoreThanATenthAhead)
{
    const auto times = list ({ 1.0f, 2.0f, 3.0f, 4.0f });

    // count is passed apart from times. With 4 times and count 2, the search from 2.5 s stops
    // after index 1 and finds nothing. Count 3 over a one-element list reads the two missing times
    // as 0 s, which never lie ahead of a non-negative playhead.
    struct Row { const char* what; juce::Array<float> times; int count; double position; int expected; };
    const Row rows[] = {
        { "from the start, the first point",                        times, 4, 0.0, 0 },
        { "a point exactly 0.1 s ahead is too close",                times, 4, 0.9, 1 },
        { "a point just over 0.1 s ahead is taken",                  times, 4, 0.8999, 0 },
        { "between points, the next one",                            times, 4, 2.5, 2 },
        { "less than 0.1 s before the last point: none",             times, 4, 3.95, -1 },
        { "after the last point: none",                              times, 4, 10.0, -1 },
        { "empty lists: none",                                       {}, 0, 0.0, -1 },
        { "the target list's length bounds the search",              times, 2, 2.5, -1 },
        { "a time missing from the list reads as 0 s",               list ({ 1.0f }), 3, 0.5, 0 },
        { "a time missing beyond that is never later than the playhead", list ({ 1.0f }), 3, 1.5, -1 },
    };

    for (const auto& row : rows)
        EXPECT_EQ (nextJumpIndex (row.times, row.count, row.position), row.expected) << row.what;
}

TEST (Navigation, TheLeadIsAddedInDoubleAndTheFloatTimeWidened)
{
    // 0.3f is slightly above 0.3, and 0.2 + 0.1 is slightly above 0.3 in
    // double; only the widened float comparison settles which is later.
    const auto times = list ({ 0.3f });
    // The expected index comes from the same widened comparison, so the row holds whichever way
    // the rounding falls, but only if the lead is added to the position in double.
    EXPECT_EQ (nextJumpIndex (times, 1, 0.2), (double) 0.3f > 0.2 + 0.1 ? 0 : -1);

    // A float time a few ulps over position + 0.1 must count as later even
    // where a comparison in float would round the two together.
    const double position = 100.0;
    // Around 100, floats lie 2^-17 (about 7.6e-6) apart, so this is the next float above position
    // + lead rounded to float: a few ulps at most over 100.1.
    const float justLater = std::nextafter ((float) (position + kJumpLeadSeconds), 1000.0f);
    ASSERT_GT ((double) justLater, position + kJumpLeadSeconds);
    EXPECT_EQ (nextJumpIndex (list ({ justLater }), 1, position), 0);
}

TEST (Navigation, AStoredTargetIndexNamesAJumpTimeAndAnythingElseIsTheStart)
{
    const auto times = list ({ 0.5f, 1.5f, 2.5f });

    struct Row { const char* what; int index; double expected; };
    const Row rows[] = {
        { "the first jump point",          0, 0.5 },
        { "the last jump point",           2, 2.5 },
        { "one past the end gives 0 s",    3, 0.0 },
        { "-1 (no target) gives 0 s",     -1, 0.0 },
        { "a huge index gives 0 s",        1 << 30, 0.0 },
    };

    for (const auto& row : rows)
        EXPECT_EQ (jumpTargetTime (times, row.index), row.expected) << row.what;

    EXPECT_EQ (jumpTargetTime ({}, 0), 0.0) << "an empty list";
}

TEST (Navigation, ClickQueryTimeLiesJustBelowTheJumpPointInFloat)
{
    for (const double point : { 0.5, 12.345678, 39.75, 1.0e-3 })
    {
        const float query = (float) clickQueryTime (point);
        EXPECT_LT (query, (float) point) << point;
        // One step up from the query must land on the point itself, so no float lies between them,
        // also at 1e-3, where floats are far denser than at 39.75.
        EXPECT_EQ (std::nextafter (query, 1.0e9f), (float) point) << "no float between query and " << point;
    }
}

TEST (Navigation, CueBackGoesToThePlayingSegmentOrWithinASecondToTheOneBefore)
{
    const auto starts = list ({ 0.0f, 10.0f, 20.0f, 30.0f });

    struct Row { const char* what; double position; double expected; };
    // A start counts as just passed while position - start is below 1 s, exactly 0 included. At
    // 20.5 s the third segment began 0.5 s ago, so the second's start, 10 s, is taken. At 21.0 s a
    // full second has passed and 20 s stays. In the first segment's first second nothing lies
    // before it, and 0 s results.
    const Row rows[] = {
        { "0.5 s after the third segment start: the second's start",     20.5, 10.0 },
        { "3 s after the third segment start: the third's start",        23.0, 20.0 },
        { "exactly on a segment start: the one before it",               20.0, 10.0 },
        { "just under a second after a start: one further back",         20.999, 10.0 },
        { "exactly a second after a start: that start",                  21.0, 20.0 },
        { "inside the last segment: its start",                          35.0, 30.0 },
        { "in the first second of the piece: 0 s",                       0.4, 0.0 },
        { "in the first second of the second segment: the first's start", 10.5, 0.0 },
    };

    for (const auto& row : rows)
        EXPECT_EQ (segmentStartTime (starts, cueBackIndex (starts, row.position)), row.expected) << row.what;
}

TEST (Navigation, CueBackBeforeTheFirstSegmentOrWithoutSegmentsGoesToTheStart)
{
    const auto late = list ({ 5.0f, 15.0f });

    struct Row { const char* what; juce::Array<float> starts; double position; };
    const Row rows[] = {
        { "before the first segment, far from 0",   late, 3.0 },
        { "before the first segment, near 0",       late, 0.5 },
        { "no segments, late in the piece",         {}, 25.0 },
        { "no segments, at the start",              {}, 0.0 },
    };

    for (const auto& row : rows)
    {
        const int index = cueBackIndex (row.starts, row.position);
        // Any negative index means no segment, and segmentStartTime maps it to 0 s.
        EXPECT_LT (index, 0) << row.what;
        EXPECT_EQ (segmentStartTime (row.starts, index), 0.0) << row.what;
    }
}

TEST (Navigation, CueForwardGoesToTheNextStartAndFromTheLastSegmentToTheStart)
{
    const auto starts = list ({ 0.0f, 10.0f, 20.0f, 30.0f });

    struct Row { const char* what; double position; double expected; };
    // Cue forward takes the first start strictly after the position, so 10.0 s goes to 20 s. From
    // the last segment there is no later start, and 0 s is expected.
    const Row rows[] = {
        { "from the first segment: the second's start",          3.0, 10.0 },
        { "exactly on a start: the next one (strictly later)",   10.0, 20.0 },
        { "just before a start: that start",                     19.99, 20.0 },
        { "inside the last segment: 0 s",                        35.0, 0.0 },
        { "exactly on the last start: 0 s",                      30.0, 0.0 },
    };

    for (const auto& row : rows)
        EXPECT_EQ (segmentStartTime (starts, cueForwardIndex (starts, row.position)), row.expected) << row.what;

    // With no segments the index is 0, which lies past the end of the empty list and so reads as 0
    // s.
    EXPECT_EQ (cueForwardIndex ({}, 5.0), 0) << "no segments";
    EXPECT_EQ (segmentStartTime ({}, cueForwardIndex ({}, 5.0)), 0.0) << "no segments: 0 s";
}
