// Labels, jump targets and the query for a chosen segment, on hand-made
// similarity matrices whose segment-level structure fixes the vote graph.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "StoredSimilarity.h"
#include "baranalyser/Clustering.h"

namespace
{
using vynquentor::ClusterSegments;
using vynquentor::JumpTargetBetween;

// N positions cut at `starts`; segments i and j are as similar as
// level[i][j]; the middle position of each segment gets a small bonus so
// that targets never sit on a segment start and nothing ties.
struct Piece
{
    std::vector<int> startList;
    int n = 0;
    CTBuffer<int> starts;
    StoredSimilarity similarity;
    CTBuffer<float> positions;

    Piece(std::vector<int> segmentStarts, int numPositions, const std::vector<std::vector<float>>& level)
        : startList(std::move(segmentStarts)), n(numPositions)
    {
        starts.Allocate(1, static_cast<int>(startList.size()));
        for (size_t j = 0; j < startList.size(); ++j)
            starts.rows[0][j] = startList[j];
        positions.Allocate(1, n);
        for (int p = 0; p < n; ++p)
            positions.rows[0][p] = 0.5f * static_cast<float>(p);
        similarity.Allocate(n);
        for (int a = 0; a < n; ++a)
            for (int b = a; b < n; ++b)
            {
                const int sa = Segment(a), sb = Segment(b);
                const float value = a == b ? 1.0f : level[static_cast<size_t>(sa)][static_cast<size_t>(sb)];
                similarity.At(a, b) = value + 0.001f * (Bonus(a) + Bonus(b)) - 1e-6f * static_cast<float>(b - a);
            }
    }

    int Segment(int p) const
    {
        int j = 0;
        while (j + 1 < static_cast<int>(startList.size()) && startList[static_cast<size_t>(j + 1)] <= p)
            ++j;
        return j;
    }

    float Bonus(int p) const
    {
        const int j = Segment(p);
        const int end = j + 1 < static_cast<int>(startList.size()) ? startList[static_cast<size_t>(j + 1)] : n;
        return p == (startList[static_cast<size_t>(j)] + end) / 2 ? 1.0f : 0.0f;
    }
};

// A symmetric level matrix with the listed pairs high (0.9 down to lower
// values in order) and everything else at 0.
std::vector<std::vector<float>> Levels(int segments, const std::vector<std::pair<int, int>>& pairs)
{
    std::vector<std::vector<float>> level(static_cast<size_t>(segments), std::vector<float>(static_cast<size_t>(segments), 0.0f));
    float value = 0.9f;
    for (const auto& [a, b] : pairs)
    {
        level[static_cast<size_t>(a)][static_cast<size_t>(b)] = value;
        level[static_cast<size_t>(b)][static_cast<size_t>(a)] = value;
        value -= 0.05f;
    }
    return level;
}

TEST(Clustering, VoteGraphsGiveTheseLabels)
{
    struct Case
    {
        const char* why;
        int segments;
        std::vector<std::pair<int, int>> pairs; // most similar first
        std::vector<int> labels;
        int clusters;
    };
    const std::vector<Case> cases = {
        {"a two-cycle is one cluster", 2, {{0, 1}}, {1, 1}, 1},
        {"repeats pair up: A B A B", 4, {{0, 2}, {1, 3}}, {1, 2, 1, 2}, 2},
        {"a chain ends in the cycle it walks into", 3, {{1, 2}, {0, 1}}, {1, 1, 1}, 1},
        {"a walk into a resolved segment takes its root", 5, {{0, 3}, {1, 4}, {2, 0}}, {1, 2, 1, 1, 2}, 2},
        {"labels follow the first appearance of their roots", 6, {{1, 4}, {0, 3}, {2, 5}}, {1, 2, 3, 1, 2, 3}, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        std::vector<int> startList;
        for (int j = 0; j < c.segments; ++j)
            startList.push_back(8 * j);
        Piece piece(startList, 8 * c.segments, Levels(c.segments, c.pairs));
        CTBuffer<int> targets;
        CTBuffer<int> labels;
        targets.Allocate(1, piece.n);
        labels.Allocate(1, c.segments);
        const int clusters = ClusterSegments(targets, labels, piece.starts, piece.similarity, piece.positions);
        EXPECT_EQ(clusters, c.clusters);
        for (int j = 0; j < c.segments; ++j)
            EXPECT_EQ(labels.rows[0][j], c.labels[static_cast<size_t>(j)]) << "segment " << j;
        for (int p = 0; p < piece.n; ++p)
        {
            const int target = targets.rows[0][p];
            EXPECT_NE(piece.Segment(target), piece.Segment(p)) << "position " << p;
            EXPECT_LT(target, piece.n - 1) << "the last position is never a target";
            EXPECT_EQ(piece.Bonus(target), 1.0f) << "position " << p << " jumps to its best match " << target;
        }
    }
}

TEST(Clustering, ATargetOnASegmentStartVotesForTheSegmentBefore)
{
    // Segment 1's positions are most like position 16, the first of segment
    // 2; that target counts for segment 1 itself, so segment 1 keeps a label
    // of its own although it is like segment 2.
    Piece piece({0, 8, 16}, 24, Levels(3, {{0, 2}}));
    for (int p = 8; p < 16; ++p)
        piece.similarity.At(p, 16) = 0.95f;
    CTBuffer<int> targets;
    CTBuffer<int> labels;
    targets.Allocate(1, 24);
    labels.Allocate(1, 3);
    EXPECT_EQ(ClusterSegments(targets, labels, piece.starts, piece.similarity, piece.positions), 2);
    EXPECT_EQ(targets.rows[0][10], 16);
    EXPECT_EQ(labels.rows[0][0], 1);
    EXPECT_EQ(labels.rows[0][1], 2);
    EXPECT_EQ(labels.rows[0][2], 1);
}

TEST(Clustering, OneSegmentJumpsToTheFirstPosition)
{
    Piece piece({0}, 20, Levels(1, {}));
    CTBuffer<int> targets;
    CTBuffer<int> labels;
    targets.Allocate(1, 20);
    labels.Allocate(1, 1);
    EXPECT_EQ(ClusterSegments(targets, labels, piece.starts, piece.similarity, piece.positions), 1);
    EXPECT_EQ(labels.rows[0][0], 1);
    for (int p = 0; p < 20; ++p)
        EXPECT_EQ(targets.rows[0][p], 0);
}

TEST(Clustering, RepeatedNeighbourLabelsMerge)
{
    struct Case
    {
        std::vector<int> labels;
        std::vector<int> mergedLabels;
        std::vector<int> mergedStarts;
        const char* why;
    };
    const std::vector<Case> cases = {
        {{1, 2, 1, 2, 3, 3, 1}, {1, 2, 1, 2, 3, 1}, {0, 10, 20, 30, 40, 60}, "the penultimate goes, the last start stays"},
        {{1, 1, 2, 3}, {1, 2, 3}, {0, 20, 30}, "the first segment absorbs its neighbour"},
        {{1, 2, 2, 2, 3}, {1, 2, 3}, {0, 10, 40}, "a run of three becomes one"},
        {{1, 2, 3}, {1, 2, 3}, {0, 10, 20}, "nothing to merge"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        std::vector<int> labels = c.labels;
        std::vector<int> starts;
        std::vector<float> times;
        for (size_t j = 0; j < labels.size(); ++j)
        {
            starts.push_back(static_cast<int>(j) * 10);
            times.push_back(static_cast<float>(j) * 5.0f);
        }
        const int count = vynquentor::RemoveRepeatedLabels(labels.data(), times.data(), starts.data(), static_cast<int>(labels.size()));
        ASSERT_EQ(count, static_cast<int>(c.mergedLabels.size()));
        labels.resize(static_cast<size_t>(count));
        starts.resize(static_cast<size_t>(count));
        times.resize(static_cast<size_t>(count));
        EXPECT_EQ(labels, c.mergedLabels);
        EXPECT_EQ(starts, c.mergedStarts);
        for (size_t j = 0; j < times.size(); ++j)
            EXPECT_EQ(times[j], static_cast<float>(starts[j]) * 0.5f);
    }
}

TEST(Clustering, JumpTowardsAChosenSegmentTable)
{
    // Three segments of 10; position 5 is like every position, most of all
    // like those later in the piece; inside its own segment only the side of
    // the chosen position is searched.
    Piece piece({0, 10, 20}, 30, Levels(3, {}));
    for (int b = 0; b < 30; ++b)
        for (int a = 0; a <= b; ++a)
        {
            const int other = a == 5 ? b : (b == 5 ? a : -1);
            if (other >= 0 && other != 5)
                piece.similarity.At(a, b) = 0.1f + 0.01f * static_cast<float>(other);
        }
    struct Case
    {
        int from;
        int towards;
        int expected;
        const char* why;
    };
    const Case cases[] = {
        {5, 25, 29, "another segment: its most similar position"},
        {5, 15, 19, "the middle segment"},
        {5, 8, 9, "own segment, later side: after the current position"},
        {5, 2, 3, "own segment, earlier side: never the current position or the one before"},
        {5, 0, 3, "towards the segment start: the start itself is not inside"},
        {1, 0, 0, "no candidate at all: the first position"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(JumpTargetBetween(c.from, c.towards, piece.starts, piece.similarity, piece.positions), c.expected);
    }
}
} // namespace

namespace
{
TEST(Clustering, TargetsOfAllPositionsAtOnceAgreeWithThePerPositionScan)
{
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> level(0, 4); // few levels: many ties
    std::uniform_int_distribution<int> cut(1, 12);
    for (int trial = 0; trial <= 30; ++trial)
    {
        // The last trial is long enough that the pass takes the later
        // positions in several pieces.
        const int n = trial < 30 ? 20 + trial * 3 : 4500;
        StoredSimilarity similarity;
        similarity.Allocate(n);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c + r < n; ++c)
                similarity.Row(r)[c] = r == 0 ? 1.0f : 0.25f * static_cast<float>(level(rng));
        if (trial % 5 == 0)
            similarity.Row(3)[2] = std::nanf("");
        // Zeros of both signs compare equal: the earliest target still wins.
        if (trial % 3 == 0)
            for (int r = 1; r < n; r += 2)
                for (int c = 0; c + r < n; c += 3)
                    if (similarity.Row(r)[c] == 0.0f)
                        similarity.Row(r)[c] = -0.0f;
        std::vector<int> startList = {0};
        while (true)
        {
            const int next = startList.back() + cut(rng);
            if (next >= n)
                break;
            startList.push_back(next);
        }
        // Now and then starts out of order (no analysis makes them): the
        // pass may not skip the pairs inside a segment then.
        const bool outOfOrder = trial % 7 == 3 && startList.size() > 2;
        if (outOfOrder)
            std::swap(startList[1], startList.back());
        CTBuffer<int> starts;
        starts.Allocate(1, static_cast<int>(startList.size()));
        for (size_t j = 0; j < startList.size(); ++j)
            starts.rows[0][j] = startList[j];
        std::vector<int> batch(static_cast<size_t>(n), -1);
        vynquentor::BestJumpTargets(batch.data(), starts, similarity, n);
        for (int p = 0; p < n; ++p)
        {
            const vynquentor::SegmentRange range = vynquentor::FindSegment(p, starts, n);
            ASSERT_EQ(batch[static_cast<size_t>(p)], vynquentor::BestJumpTarget(p, range.begin, range.end, similarity))
                << "trial " << trial << " position " << p;
        }

        // Merging: some starts go (never the first); the targets kept or
        // searched again equal a fresh scan of the merged segments.
        if (outOfOrder)
            continue;
        std::vector<int> mergedList = {0};
        for (size_t j = 1; j < startList.size(); ++j)
            if (cut(rng) % 3 != 0)
                mergedList.push_back(startList[j]);
        CTBuffer<int> merged;
        merged.Allocate(1, static_cast<int>(mergedList.size()));
        for (size_t j = 0; j < mergedList.size(); ++j)
            merged.rows[0][j] = mergedList[j];
        vynquentor::RetargetMergedSegments(batch.data(), merged, similarity);
        for (int p = 0; p < n; ++p)
        {
            const vynquentor::SegmentRange range = vynquentor::FindSegment(p, merged, n);
            ASSERT_EQ(batch[static_cast<size_t>(p)], vynquentor::BestJumpTarget(p, range.begin, range.end, similarity))
                << "merged, trial " << trial << " position " << p;
        }
    }
}
} // namespace
