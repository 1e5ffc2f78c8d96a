#include "baranalyser/Clustering.h"

#include <algorithm>
#include <vector>

#include "vectorlib/vynfFunctionTable.h"

namespace vynquentor
{
namespace
{
constexpr float kNoSimilarity = -1.0e24f;

int RowLength(const CTBuffer<int>& row)
{
    return row.numRows > 0 ? row.length : 0;
}

int RowLength(const CTBuffer<float>& row)
{
    return row.numRows > 0 ? row.length : 0;
}

// Similarity of positions a and b (either order).
float Similarity(const CTBuffer<float>& s, int a, int b)
{
    return a <= b ? s.rows[b - a][a] : s.rows[a - b][b];
}

// The segment a jump target counts for: the last one starting strictly
// before it, so a target exactly on a segment start counts for the segment
// before that start.
int TargetSegment(int target, const CTBuffer<int>& starts)
{
    const int numSegs = RowLength(starts);
    int segment = 0;
    for (int j = 0; j < numSegs; ++j)
        if (starts.rows[0][j] < target)
            segment = j;
    return segment;
}
} // namespace

SegmentRange FindSegment(int p, const CTBuffer<int>& starts, int N)
{
    const int numSegs = RowLength(starts);
    if (numSegs == 0)
        return {0, N};
    const int* s = starts.rows[0];
    if (p < s[0])
        return {0, s[0]};
    if (p >= s[numSegs - 1])
        return {s[numSegs - 1], N};
    int j = 0;
    while (j + 1 < numSegs && s[j + 1] <= p)
        ++j;
    return {s[j], s[j + 1]};
}

int BestJumpTarget(int p, int begin, int end, const CTBuffer<float>& similarity)
{
    const int N = std::min(RowLength(similarity), similarity.numRows);
    float best = kNoSimilarity;
    int result = 0;
    if (p < 0 || p >= N)
        return result;
    for (int k = 0; k < begin && k < p; ++k)
    {
        const float s = similarity.rows[p - k][k];
        if (s > best)
        {
            best = s;
            result = k;
        }
    }
    for (int k = std::max(p, end); k <= N - 2; ++k)
    {
        const float s = similarity.rows[k - p][p];
        if (s > best)
        {
            best = s;
            result = k;
        }
    }
    return result;
}

void BestJumpTargets(int* targets, const CTBuffer<int>& starts, const CTBuffer<float>& similarity, int N)
{
    N = std::min({N, RowLength(similarity), similarity.numRows});
    if (N <= 0)
        return;
    // Each position's segment, and the largest similarity seen so far with
    // the smallest target holding it: the per-position scan's answer.
    std::vector<int> begin(static_cast<size_t>(N));
    std::vector<int> end(static_cast<size_t>(N));
    std::vector<float> best(static_cast<size_t>(N), kNoSimilarity);
    for (int p = 0; p < N; ++p)
    {
        const SegmentRange range = FindSegment(p, starts, N);
        begin[static_cast<size_t>(p)] = range.begin;
        end[static_cast<size_t>(p)] = range.end;
        targets[p] = 0;
    }
    auto offer = [&](int p, int k, float s) {
        float& b = best[static_cast<size_t>(p)];
        if (s > b || (s == b && k < targets[p]))
        {
            b = s;
            targets[p] = k;
        }
    };
    for (int r = 1; r < N; ++r)
    {
        const float* row = similarity.rows[r];
        for (int c = 0; c + r < N; ++c)
        {
            const int later = c + r;
            const float s = row[c];
            // Position c looks forward to `later` when that lies at or after
            // its segment's end and is not the last position.
            if (later >= end[static_cast<size_t>(c)] && later <= N - 2)
                offer(c, later, s);
            // Position `later` looks back to c before its segment's start.
            if (c < begin[static_cast<size_t>(later)])
                offer(later, c, s);
        }
    }
}

int MostSimilarInRange(int p, int begin, int end, const CTBuffer<float>& similarity)
{
    const int N = std::min(RowLength(similarity), similarity.numRows);
    float best = kNoSimilarity;
    int result = 0;
    if (p < 0 || p >= N)
        return result;
    begin = std::max(begin, 0);
    end = std::min(end, N);
    auto consider = [&](int k) {
        const float s = Similarity(similarity, p, k);
        if (s > best)
        {
            best = s;
            result = k;
        }
    };
    if (begin < p && end < p)
    {
        for (int k = begin; k < end; ++k)
            consider(k);
    }
    else if (p < begin && p < end)
    {
        for (int k = begin; k < end; ++k)
            consider(k);
    }
    else
    {
        for (int k = begin; k <= p - 2; ++k)
            consider(k);
        for (int k = std::max(p + 1, begin); k < end; ++k)
            consider(k);
    }
    return result;
}

int ResolveRoot(int* parent, int x)
{
    if (parent[x] == -1)
    {
        parent[x] = x;
        return x;
    }
    const int y = parent[x];
    parent[x] = -1;
    const int root = ResolveRoot(parent, y);
    parent[x] = root;
    return root;
}

int ClusterSegments(CTBuffer<int>& jumpTargets, CTBuffer<int>& labels, const CTBuffer<int>& starts,
                    const CTBuffer<float>& similarity, const CTBuffer<float>& positions, bool withLabels)
{
    const int N = std::min({RowLength(positions), RowLength(jumpTargets), RowLength(similarity)});
    const int numSegs = RowLength(starts);
    BestJumpTargets(jumpTargets.rows[0], starts, similarity, N);
    if (!withLabels || numSegs == 0)
        return 0;
    std::vector<int> targetSegment(static_cast<size_t>(std::max(N, 0)));
    for (int p = 0; p < N; ++p)
        targetSegment[static_cast<size_t>(p)] = TargetSegment(jumpTargets.rows[0][p], starts);

    // Each segment votes for the segment its positions' targets fall in most.
    std::vector<int> parent(static_cast<size_t>(numSegs));
    CTBuffer<float> histogram;
    histogram.Allocate(1, numSegs);
    float* votes = histogram.rows[0];
    for (int j = 0; j < numSegs; ++j)
    {
        const int from = std::clamp(starts.rows[0][j], 0, N);
        const int to = j + 1 < numSegs ? std::clamp(starts.rows[0][j + 1], 0, N) : N;
        for (int p = from; p < to; ++p)
            votes[targetSegment[static_cast<size_t>(p)]] += 1.0f;
        float most = 0.0f;
        int target = 0;
        vynfFunctionTable.MaxIndex(votes, &most, &target, numSegs);
        parent[static_cast<size_t>(j)] = target;
        std::fill(votes, votes + numSegs, 0.0f);
    }

    for (int j = 0; j < numSegs; ++j)
    {
        if (parent[static_cast<size_t>(j)] == -1)
        {
            parent[static_cast<size_t>(j)] = j;
        }
        else
        {
            const int x = parent[static_cast<size_t>(j)];
            parent[static_cast<size_t>(j)] = -1;
            parent[static_cast<size_t>(j)] = ResolveRoot(parent.data(), x);
        }
    }

    // Roots become labels 1 ... n in the order they first occur.
    std::vector<int> map(static_cast<size_t>(numSegs), 0);
    int n = 0;
    const int labelCount = std::min(numSegs, RowLength(labels));
    for (int j = 0; j < numSegs; ++j)
    {
        int& mapped = map[static_cast<size_t>(parent[static_cast<size_t>(j)])];
        if (mapped == 0)
            mapped = ++n;
        if (j < labelCount)
            labels.rows[0][j] = mapped;
    }
    return n;
}

int JumpTargetBetween(int from, int towards, const CTBuffer<int>& starts, const CTBuffer<float>& similarity,
                      const CTBuffer<float>& positions)
{
    const int N = RowLength(positions);
    SegmentRange range = FindSegment(towards, starts, N);
    if (range.begin < from && from < range.end)
    {
        if (from < towards)
            range.begin = from;
        else
            range.end = from;
    }
    return MostSimilarInRange(from, range.begin, range.end, similarity);
}

int RemoveRepeatedLabels(int* labels, float* startTimes, int* startPositions, int count)
{
    int previous = -1;
    int j = 0;
    while (j < count)
    {
        if (j > 0 && labels[j] == previous)
        {
            for (int k = j; k + 1 < count; ++k)
            {
                labels[k] = labels[k + 1];
                startTimes[k] = startTimes[k + 1];
                startPositions[k] = startPositions[k + 1];
            }
            --count;
        }
        else
        {
            previous = labels[j];
            ++j;
        }
    }
    return count;
}
} // namespace vynquentor
