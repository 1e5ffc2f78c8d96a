#include "baranalyser/Clustering.h"

#include <algorithm>
#include <vector>

#include <emmintrin.h>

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

// Takes s for the position whose best so far is b with target t when s is
// larger, or equal with a smaller k: the largest similarity with the
// smallest target holding it, whatever the order of the offers.
inline void Offer(float s, int k, float& b, int& t)
{
    if (s > b || (s == b && k < t))
    {
        b = s;
        t = k;
    }
}

// Offer for four neighbouring positions at once, in the lanes where valid is
// set: b and t point at their bests and targets.
inline void Offer4(__m128 s, __m128i k, __m128i valid, float* b, int* t)
{
    const __m128 best = _mm_loadu_ps(b);
    const __m128i target = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
    const __m128i larger = _mm_castps_si128(_mm_cmpgt_ps(s, best));
    const __m128i equal = _mm_castps_si128(_mm_cmpeq_ps(s, best));
    const __m128i earlier = _mm_cmplt_epi32(k, target);
    const __m128i take = _mm_and_si128(valid, _mm_or_si128(larger, _mm_and_si128(equal, earlier)));
    const __m128 takeF = _mm_castsi128_ps(take);
    _mm_storeu_ps(b, _mm_or_ps(_mm_and_ps(takeF, s), _mm_andnot_ps(takeF, best)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t),
                     _mm_or_si128(_mm_and_si128(take, k), _mm_andnot_si128(take, target)));
}

// Offer of values[k - base] with target k for k = from ... to - 1 (base <=
// from), the largest value with the smallest k going to b and t. Eight lanes
// keep the best of every eighth k (the earliest of equal ones, as they see k
// rising); the lanes' answers are then offered in turn, which gives the same
// answer as the offers one by one. Indexing from base, rather than moving
// the pointer back by base, forms no pointer before the array.
void OfferForward(const float* values, int base, int from, int to, float& b, int& t)
{
    __m128 best0 = _mm_set1_ps(kNoSimilarity);
    __m128 best1 = best0;
    __m128i target0 = _mm_setzero_si128();
    __m128i target1 = target0;
    int k = from;
    const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
    for (; k + 8 <= to; k += 8)
    {
        const __m128i k0 = _mm_add_epi32(_mm_set1_epi32(k), lane);
        const __m128i k1 = _mm_add_epi32(k0, _mm_set1_epi32(4));
        const __m128 s0 = _mm_loadu_ps(values + (k - base));
        const __m128 s1 = _mm_loadu_ps(values + (k - base) + 4);
        const __m128 larger0 = _mm_cmpgt_ps(s0, best0);
        const __m128 larger1 = _mm_cmpgt_ps(s1, best1);
        best0 = _mm_or_ps(_mm_and_ps(larger0, s0), _mm_andnot_ps(larger0, best0));
        best1 = _mm_or_ps(_mm_and_ps(larger1, s1), _mm_andnot_ps(larger1, best1));
        target0 = _mm_or_si128(_mm_and_si128(_mm_castps_si128(larger0), k0),
                               _mm_andnot_si128(_mm_castps_si128(larger0), target0));
        target1 = _mm_or_si128(_mm_and_si128(_mm_castps_si128(larger1), k1),
                               _mm_andnot_si128(_mm_castps_si128(larger1), target1));
    }
    alignas(16) float laneBest[8];
    alignas(16) int laneTarget[8];
    _mm_store_ps(laneBest, best0);
    _mm_store_ps(laneBest + 4, best1);
    _mm_store_si128(reinterpret_cast<__m128i*>(laneTarget), target0);
    _mm_store_si128(reinterpret_cast<__m128i*>(laneTarget + 4), target1);
    for (int j = 0; j < 8; ++j)
        Offer(laneBest[j], laneTarget[j], b, t);
    for (; k < to; ++k)
        Offer(values[k - base], k, b, t);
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

// Offers the similarity of p to every position k = from ... to - 1 in
// increasing k: a value strictly greater than best replaces it, and result
// becomes k, so ties keep the earliest k. The values are computed a chunk at
// a time into a buffer on the stack: nothing is allocated. Chunks end at
// multiples of kChunk, so that a block of positions that the similarity
// computes side by side never straddles two chunks and is computed once.
void ScanInOrder(int p, int from, int to, const CPairSimilarityIf& similarity, float& best, int& result)
{
    constexpr int kChunk = 256;
    float values[kChunk];
    for (int k = from; k < to;)
    {
        const int next = std::min((k / kChunk + 1) * kChunk, to);
        similarity.Around(p, k, next, values);
        for (int j = 0; j < next - k; ++j)
        {
            if (values[j] > best)
            {
                best = values[j];
                result = k + j;
            }
        }
        k = next;
    }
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

int BestJumpTarget(int p, int begin, int end, const CPairSimilarityIf& similarity)
{
    const int N = similarity.Size();
    float best = kNoSimilarity;
    int result = 0;
    if (p < 0 || p >= N)
        return result;
    ScanInOrder(p, 0, std::min(begin, p), similarity, best, result);
    ScanInOrder(p, std::max(p, end), N - 1, similarity, best, result);
    return result;
}

void BestJumpTargets(int* targets, const CTBuffer<int>& starts, const CPairSimilarityIf& similarity, int N)
{
    N = std::min(N, similarity.Size());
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
    // Every pair (p, k), p < k, is computed at most once, as p against
    // later positions, and offered to both: to p when k lies at or after the
    // end of p's segment and is not the last position, to k when p lies
    // before the start of k's segment. As the answer does not depend on the
    // order of the offers, they may come in any order: kTile earlier
    // positions go through the later ones a chunk of kChunk at a time, so
    // that a chunk's vectors are read from the cache by all of them; the
    // backward offers go four neighbouring positions side by side.
    constexpr int kTile = 32;
    constexpr int kChunk = 2048;
    // With starts in order the segments follow one another, so a pair
    // inside one segment is offered to neither position: each position
    // starts at the end of its segment.
    const int* startRow = starts.rows != nullptr ? starts.rows[0] : nullptr;
    const bool consecutive = std::is_sorted(startRow, startRow + RowLength(starts));
    std::vector<float> later(static_cast<size_t>(kChunk));
    float forwardBest[kTile];
    int forwardTarget[kTile];
    for (int tile = 0; tile + 1 < N; tile += kTile)
    {
        const int tileEnd = std::min(tile + kTile, N - 1);
        std::fill(forwardBest, forwardBest + kTile, kNoSimilarity);
        std::fill(forwardTarget, forwardTarget + kTile, 0);
        for (int chunk = (tile + 1) / kChunk * kChunk; chunk < N; chunk += kChunk)
        {
            const int chunkEnd = std::min(chunk + kChunk, N);
            for (int p = tile; p < tileEnd; ++p)
            {
                const int first = std::max({p + 1, chunk, consecutive ? end[static_cast<size_t>(p)] : 0});
                if (first >= chunkEnd)
                    continue;
                similarity.Around(p, first, chunkEnd, later.data());
                const float* s = later.data(); // s[k - first] for k in [first, chunkEnd)
                OfferForward(s, first, std::max(first, end[static_cast<size_t>(p)]), std::min(chunkEnd, N - 1),
                             forwardBest[p - tile], forwardTarget[p - tile]);

                const __m128i earlier = _mm_set1_epi32(p);
                int k = first;
                for (; k + 4 <= chunkEnd; k += 4)
                {
                    const __m128i begins = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin.data() + k));
                    Offer4(_mm_loadu_ps(s + (k - first)), earlier, _mm_cmplt_epi32(earlier, begins), best.data() + k,
                           targets + k);
                }
                for (; k < chunkEnd; ++k)
                    if (p < begin[static_cast<size_t>(k)])
                        Offer(s[k - first], p, best[static_cast<size_t>(k)], targets[k]);
            }
        }
        for (int p = tile; p < tileEnd; ++p)
            Offer(forwardBest[p - tile], forwardTarget[p - tile], best[static_cast<size_t>(p)], targets[p]);
    }
}

void RetargetMergedSegments(int* targets, const CTBuffer<int>& starts, const CPairSimilarityIf& similarity)
{
    const int N = similarity.Size();
    for (int p = 0; p < N; ++p)
    {
        const SegmentRange range = FindSegment(p, starts, N);
        if (targets[p] >= range.begin && targets[p] < range.end)
            targets[p] = BestJumpTarget(p, range.begin, range.end, similarity);
    }
}

int MostSimilarInRange(int p, int begin, int end, const CPairSimilarityIf& similarity)
{
    const int N = similarity.Size();
    float best = kNoSimilarity;
    int result = 0;
    if (p < 0 || p >= N)
        return result;
    begin = std::max(begin, 0);
    end = std::min(end, N);
    if ((begin < p && end < p) || (p < begin && p < end))
    {
        ScanInOrder(p, begin, end, similarity, best, result);
    }
    else
    {
        ScanInOrder(p, begin, p - 1, similarity, best, result);
        ScanInOrder(p, std::max(p + 1, begin), end, similarity, best, result);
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
                    const CPairSimilarityIf& similarity, const CTBuffer<float>& positions)
{
    const int N = std::min({RowLength(positions), RowLength(jumpTargets), similarity.Size()});
    const int numSegs = RowLength(starts);
    BestJumpTargets(jumpTargets.rows[0], starts, similarity, N);
    if (numSegs == 0)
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

int JumpTargetBetween(int from, int towards, const CTBuffer<int>& starts, const CPairSimilarityIf& similarity,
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
