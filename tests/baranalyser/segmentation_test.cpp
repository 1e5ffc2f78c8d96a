// Novelty curves, the bar phase, smoothing, peak enhancement and picking, and
// the snapping of boundaries to bar lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "baranalyser/CNovelty.h"
#include "baranalyser/Segmentation.h"
#include "vectorlib/vynfCpu.h"
#include "vectorlib/vynfFunctionTable.h"
#include "vectorlib/vynfMemory.h"

namespace
{
void Fill(CTBuffer<float>& row, const std::vector<float>& v);

// A one-row matrix holding v.
struct Row : CTBuffer<float>
{
    explicit Row(const std::vector<float>& v) { Fill(*this, v); }
};

void Fill(CTBuffer<float>& row, const std::vector<float>& v)
{
    row.Allocate(1, static_cast<int>(v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        row.rows[0][i] = v[i];
}

// A curve of the values, counted in full, at times 0, 1, 2, ...
void MakeCurve(CTimedTBuffer<float>& curve, const std::vector<float>& values)
{
    curve.Init(static_cast<int>(values.size()) + 1, 8, 1);
    for (size_t i = 0; i < values.size(); ++i)
        curve.Append(values[i], static_cast<float>(i));
}

int ArgMax(const CTimedTBuffer<float>& curve)
{
    int best = 0;
    for (int i = 1; i < curve.count; ++i)
        if (curve.Entry(i)[0] > curve.Entry(best)[0])
            best = i;
    return best;
}

TEST(Novelty, KernelIsASymmetricTaperedCheckerboard)
{
    CNovelty n(0, 32, 2.5f);
    const float expectedTaper[4] = {0.04394f, 0.06415f, 0.09139f, 0.12707f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(std::sqrt(n.kernel.rows[i][i]), expectedTaper[i], 2e-5);
    EXPECT_NEAR(std::sqrt(n.kernel.rows[15][15]), 0.98787, 2e-5);
    float largest = 0.0f;
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j)
        {
            EXPECT_EQ(n.kernel.rows[i][j], n.kernel.rows[j][i]);
            EXPECT_EQ(n.kernel.rows[i][j] > 0.0f, (i < 16) == (j < 16)) << i << " " << j;
            largest = std::max(largest, std::fabs(n.kernel.rows[i][j]));
        }
    EXPECT_EQ(largest, std::fabs(n.kernel.rows[15][16]));
    EXPECT_EQ(n.kernel.rows[15][15], n.kernel.rows[16][16]);
}

TEST(Novelty, AnAbruptChangeIsFoundWhereItHappens)
{
    // 80 vectors, a change at vector 40. Padded, entry h measures a change at
    // vector h; unpadded at vector h + 16.
    CTimedTBuffer<float> frames;
    frames.Init(100, 100, 28);
    CTBuffer<float> times;
    times.Allocate(1, 80);
    for (int k = 0; k < 80; ++k)
    {
        float v[28];
        for (int d = 0; d < 28; ++d)
            v[d] = k < 40 ? static_cast<float>(d % 3) : static_cast<float>((d + 1) % 4);
        frames.Append(v, 0.1f * static_cast<float>(k));
        times.rows[0][k] = 0.1f * static_cast<float>(k);
    }
    for (bool pad : {true, false})
    {
        SCOPED_TRACE(pad ? "padded" : "unpadded");
        CNovelty n(0, 32, 2.5f);
        n.Compute(frames, times, pad);
        ASSERT_EQ(n.Length(), 80 - 17);
        CTimedTBuffer<float> curve;
        curve.Init(63, 63, 1);
        n.GetCurve(curve);
        EXPECT_EQ(curve.count, pad ? 63 : 63 - 16);
        EXPECT_EQ(ArgMax(curve), pad ? 40 : 24);
    }
    // 18 vectors give a curve of one entry, 17 none.
    for (int vectors : {17, 18})
    {
        CTBuffer<float> few;
        few.Allocate(1, vectors);
        CNovelty n(0, 32, 2.5f);
        n.Compute(frames, few, true);
        EXPECT_EQ(n.Length(), vectors - 17);
    }
}

TEST(Novelty, ZeroVectorsAreHalfwayFromEverything)
{
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    const float one[3] = {1.0f, 2.0f, 3.0f};
    const float opposite[3] = {-1.0f, -2.0f, -3.0f};
    EXPECT_EQ(CNovelty::CosineDistance(zero, zero, 3), 0.5f);
    EXPECT_EQ(CNovelty::CosineDistance(zero, one, 3), 0.5f);
    EXPECT_NEAR(CNovelty::CosineDistance(one, one, 3), 0.0f, 1e-6);
    EXPECT_NEAR(CNovelty::CosineDistance(one, opposite, 3), 2.0f, 1e-6);
}

TEST(Novelty, EveryWayOfReadingTheSimilarityGivesTheCopiedValues)
{
    // The similarity is computed when read: around one position, over runs
    // that start and end anywhere (so that whole blocks of pairs side by
    // side, runs of several blocks and parts of blocks occur before, across
    // and after it), and pair by pair; with the bound level's instructions
    // and with 128-bit ones only. Every read must give, to the bit, what
    // FillSimilarity copies (whose every pair is the cosine distance of its
    // two vectors, below).
    for (int count : {1, 2, 17, 40, 53, 150})
    {
        SCOPED_TRACE(count);
        CTimedTBuffer<float> frames;
        frames.Init(count + 1, 60, 28);
        CTBuffer<float> times;
        times.Allocate(1, count);
        for (int k = 0; k < count; ++k)
        {
            float v[28];
            for (int d = 0; d < 28; ++d)
                v[d] = std::sin(0.3f * static_cast<float>(k * (d + 1)));
            if (k == 7)
                std::fill(v, v + 28, 0.0f);
            frames.Append(v, static_cast<float>(k));
            times.rows[0][k] = static_cast<float>(k);
        }
        for (bool pad : {false, true})
        {
            CNovelty n(1, 32, 2.5f);
            n.Compute(frames, times, pad);
            int rows = 0, cols = 0;
            n.GetSize(&rows, &cols);
            const int columns = count + (pad ? 16 : 0);
            ASSERT_EQ(rows, columns);
            ASSERT_EQ(cols, columns);
            CTBuffer<float> copied;
            copied.Allocate(rows, cols);
            n.FillSimilarity(copied, false);
            CPairSimilarity narrow;
            narrow.Build(n.sampled, columns, kVynfLevelSSE2);
            auto copy = [&](int a, int b) { return a <= b ? copied.rows[b - a][a] : copied.rows[a - b][b]; };
            auto bits = [](float x) { return std::bit_cast<uint32_t>(x); };
            std::vector<float> values(static_cast<size_t>(columns));
            for (const CPairSimilarity* similarity : {&n.Similarity(), static_cast<const CPairSimilarity*>(&narrow)})
            {
                ASSERT_EQ(similarity->Size(), columns);
                for (int p = 0; p < columns; ++p)
                {
                    for (int from : {0, 1, p / 2, p, p + 1, columns / 3})
                        for (int to : {columns, columns - 1, p, p + 1, p + 19, from + 17})
                        {
                            if (from > to || from > columns || to > columns)
                                continue;
                            similarity->Around(p, from, to, values.data());
                            for (int k = from; k < to; ++k)
                                ASSERT_EQ(bits(values[static_cast<size_t>(k - from)]), bits(copy(p, k)))
                                    << "around " << p << " from " << from << " to " << to << " at " << k
                                    << (similarity == &narrow ? " (128-bit)" : "");
                        }
                    for (int k = 0; k < columns; ++k)
                        ASSERT_EQ(bits(similarity->At(p, k)), bits(copy(p, k))) << p << " " << k;
                }
            }
            if (count > 3)
                EXPECT_NEAR(copy(3, 3), 1.0f, 1e-6) << "a vector with itself";
        }
    }
}

// Memory aligned no better than asked for below 16 bytes: a block asked
// for with 4 (or 8) bytes of alignment starts 4 (or 8) bytes past a multiple
// of 16, so code that asks for less than its loads need meets the fault the
// default allocator hides (it raises every request to 16). The generic
// level is bound meanwhile, as its Alloc asks for 4 bytes. Every block
// allocated in the scope must be freed in it.
class LooselyAlignedMemory
{
public:
    LooselyAlignedMemory() : saved(vynfMemoryHooks)
    {
        vynfMemoryHooks.alloc = Alloc;
        vynfMemoryHooks.free = Free;
        vynfResetDispatch();
        vynfInitWithFeatures(-1, 0);
    }
    ~LooselyAlignedMemory()
    {
        vynfResetDispatch();
        vynfInit(-1);
        vynfMemoryHooks = saved;
    }
    LooselyAlignedMemory(const LooselyAlignedMemory&) = delete;
    LooselyAlignedMemory& operator=(const LooselyAlignedMemory&) = delete;

private:
    static constexpr int kFullAlignmentBytes = 16;

    static void* Alloc(int size, int alignment)
    {
        if (alignment >= kFullAlignmentBytes || size < 0)
            return vynfDefaultAlloc(size, alignment);
        const int offset = std::max(alignment, 4);
        char* block = static_cast<char*>(vynfDefaultAlloc(size + offset, kFullAlignmentBytes));
        return block == nullptr ? nullptr : block + offset;
    }
    // Every other block starts on a multiple of 16.
    static void Free(void* p)
    {
        const auto offset = reinterpret_cast<std::uintptr_t>(p) % kFullAlignmentBytes;
        vynfDefaultFree(static_cast<char*>(p) - offset);
    }

    VynfMemoryHooks saved;
};

TEST(Novelty, TheSimilarityAsksForTheAlignmentItsInstructionsNeed)
{
    // The 128-bit code reads whole blocks with aligned loads; memory aligned
    // only as the generic level asks must still give every value, to the bit
    // of the pair-by-pair distance.
    LooselyAlignedMemory loose;
    ASSERT_EQ(vynfDispatchLevel.load(), kVynfLevelGeneric);
    const int count = 53; // two blocks side by side, then one alone, then part of one
    const int dims = 13;
    CTimedTBuffer<float> frames;
    frames.Init(count + 1, 8, dims);
    for (int k = 0; k < count; ++k)
    {
        float v[dims];
        for (int d = 0; d < dims; ++d)
            v[d] = std::cos(0.7f * static_cast<float>(k * (d + 2)));
        frames.Append(v, static_cast<float>(k));
    }
    CPairSimilarity similarity;
    similarity.Build(frames, count);
    std::vector<float> values(static_cast<size_t>(count));
    for (int p = 0; p < count; ++p)
    {
        similarity.Around(p, 0, count, values.data());
        for (int k = 0; k < count; ++k)
            ASSERT_EQ(std::bit_cast<uint32_t>(values[static_cast<size_t>(k)]), std::bit_cast<uint32_t>(similarity.At(p, k)))
                << p << " " << k;
    }
}

TEST(Novelty, EveryPairHasTheDistanceOfItsTwoVectors)
{
    // Vectors of awkward lengths (pairs side by side and left over) with a
    // zero vector among them: every pair's distance is the one the cosine of
    // the two mean-free vectors gives, to the bit.
    for (int count : {1, 2, 17, 40, 53})
    {
        SCOPED_TRACE(count);
        const int dims = 13;
        CTimedTBuffer<float> frames;
        frames.Init(count + 1, 10, dims);
        CTBuffer<float> times;
        times.Allocate(1, count);
        for (int k = 0; k < count; ++k)
        {
            float v[dims];
            for (int d = 0; d < dims; ++d)
                v[d] = std::cos(0.7f * static_cast<float>(k * (d + 2))) * static_cast<float>(1 + d % 4);
            frames.Append(v, static_cast<float>(k));
            times.rows[0][k] = static_cast<float>(k);
        }
        for (bool pad : {false, true})
        {
            // Padding adds 16 columns whose cells hold no distance (0).
            CNovelty n(CNovelty::kTypeAllPairs, 32, 2.5f);
            n.Compute(frames, times, pad);
            ASSERT_EQ(n.sampled.count, count);
            const int columns = count + (pad ? 16 : 0);
            CTBuffer<float> similarity;
            similarity.Allocate(columns, columns);
            n.FillSimilarity(similarity, false);
            for (int a = 0; a < columns; ++a)
                for (int b = a; b < columns; ++b)
                {
                    const float distance = b < count ? CNovelty::CosineDistance(n.sampled.Entry(a), n.sampled.Entry(b), dims)
                                                     : 0.0f;
                    ASSERT_EQ(similarity.rows[b - a][a], -distance + 1.0f) << a << " " << b << " pad " << pad;
                }
        }
    }
}

TEST(Novelty, PhaseIsTheVectorResidueOfTheFoldedCurve)
{
    struct Case
    {
        int count;
        int period;
        int peakResidue; // of the curve entries
        int phase;
        const char* why;
    };
    const Case cases[] = {
        {64, 8, 3, 3, "4/4: entries and vectors share their residue"},
        {64, 6, 2, 0, "3/4: entry h measures vector h + 16"},
        {64, 6, 5, 3, "3/4, another residue"},
        {40, 1, 0, 0, "a period of one"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        std::vector<float> values(static_cast<size_t>(c.count), 0.1f);
        for (int h = c.peakResidue; h < c.count; h += c.period)
            values[static_cast<size_t>(h)] = 1.0f;
        CTimedTBuffer<float> curve;
        MakeCurve(curve, values);
        CNovelty n(0, 32, 2.5f);
        EXPECT_EQ(n.FindPhase(curve, c.period), c.phase);
    }
    CTimedTBuffer<float> empty;
    MakeCurve(empty, {});
    CNovelty n(0, 32, 2.5f);
    const int phase = n.FindPhase(empty, 8);
    EXPECT_GE(phase, 0);
    EXPECT_LT(phase, 8);
    EXPECT_EQ(n.FindPhase(empty, 0), 0);
}

TEST(Segmentation, SmoothingAveragesCentredWindowsAndShrinksThemAtTheEnds)
{
    std::vector<float> values(50);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>((i * 7) % 11);
    CTBuffer<float> out;
    vynquentor::Smooth(out, Row(values), 32);
    ASSERT_EQ(out.length, 50);
    auto mean = [&](int from, int to) {
        double s = 0.0;
        for (int i = from; i <= to; ++i)
            s += values[static_cast<size_t>(i)];
        return s / (to - from + 1);
    };
    EXPECT_EQ(out.rows[0][0], values[0]);
    EXPECT_NEAR(out.rows[0][1], mean(0, 2), 1e-5);
    EXPECT_NEAR(out.rows[0][14], mean(0, 28), 1e-5);
    for (int t = 15; t < 35; ++t)
        EXPECT_NEAR(out.rows[0][t], mean(t - 15, t + 15), 1e-4) << t;
    EXPECT_NEAR(out.rows[0][35], mean(21, 49), 1e-5);
    EXPECT_EQ(out.rows[0][49], values[49]);

    for (const std::vector<float>& shortCurve : {std::vector<float>{3.0f}, std::vector<float>{3.0f, 5.0f}})
    {
        vynquentor::Smooth(out, Row(shortCurve), 32);
        ASSERT_EQ(out.length, static_cast<int>(shortCurve.size()));
        for (size_t i = 0; i < shortCurve.size(); ++i)
            EXPECT_EQ(out.rows[0][i], shortCurve[i]);
    }
    vynquentor::Smooth(out, Row({1.0f, 2.0f, 3.0f, 4.0f, 5.0f}), 32);
    EXPECT_EQ(out.length, 5);
}

TEST(Segmentation, EnhancementKeepsOnlyStrictPeaksAboveTwiceTheLocalMean)
{
    std::vector<float> values(60, 0.05f);
    values[20] = 1.0f;
    values[21] = 0.9f;  // not a strict maximum
    values[45] = 0.5f;
    values[46] = 0.5f;  // a plateau: no strict maximum
    values[5] = -3.0f;  // negative values count as 0
    CTimedTBuffer<float> curve;
    MakeCurve(curve, values);
    CTimedTBuffer<float> out;
    vynquentor::EnhancePeaks(out, curve, 32);
    ASSERT_EQ(out.count, 59);
    EXPECT_EQ(out.Entry(20)[0], 1.0f);
    for (int i = 0; i < out.count; ++i)
        if (i != 20)
            EXPECT_EQ(out.Entry(i)[0], 0.0f) << i;
    EXPECT_EQ(out.Time(20), 20.0f);

    CTimedTBuffer<float> flat;
    MakeCurve(flat, std::vector<float>(40, 0.3f));
    vynquentor::EnhancePeaks(out, flat, 32);
    for (int i = 0; i < out.count; ++i)
        EXPECT_EQ(out.Entry(i)[0], 0.0f) << "no peak: no boundary but the first";
}

TEST(Segmentation, PickingSuppressesNeighboursWithinFivePositions)
{
    std::vector<float> values(40, 0.0f);
    values[10] = 1.0f;
    values[15] = 0.9f; // 5 away: suppressed
    values[16] = 0.8f; // 6 away: kept
    values[2] = 0.7f;  // near the start: suppresses only inside the curve
    values[37] = 0.6f; // near the end
    CTimedTBuffer<float> curve;
    MakeCurve(curve, values);
    CTimedTBuffer<float> peaks;
    vynquentor::PickPeaks(peaks, curve, 50, 5);
    ASSERT_EQ(peaks.count, 39);
    for (int i = 0; i < peaks.count; ++i)
    {
        const float expected = i == 10 ? 1.0f : i == 16 ? 0.8f : i == 2 ? 0.7f : i == 37 ? 0.6f : 0.0f;
        EXPECT_EQ(peaks.Entry(i)[0], expected) << i;
    }
    CTimedTBuffer<float> empty;
    CTimedTBuffer<float> untouched;
    vynquentor::PickPeaks(untouched, empty, 50, 5);
    EXPECT_EQ(untouched.count, 0);
}

TEST(Segmentation, PeaksSnapToTheNearestBarLine)
{
    struct Case
    {
        int barLength;
        std::vector<int> peaks;
        std::vector<int> starts;
        const char* why;
    };
    const std::vector<Case> cases = {
        {4, {9}, {0, 8}, "9.5 is nearer to 8"},
        {4, {10}, {0, 12}, "10.5 is nearer to 12"},
        {3, {1}, {0}, "1.5 is as near to 0 as to 3: the earlier, which is the forced start"},
        {4, {9, 7}, {0, 8}, "two peaks onto one line give one start"},
        {4, {17, 23}, {0, 16, 24}, "starts rise"},
        {4, {36, 37}, {0}, "peaks in the last bar are not considered"},
        {1, {5}, {0, 5}, "a grid of every position"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        std::vector<float> values(40, 0.0f);
        for (size_t k = 0; k < c.peaks.size(); ++k)
            values[static_cast<size_t>(c.peaks[k])] = 1.0f - 0.1f * static_cast<float>(k);
        CTimedTBuffer<float> peaks;
        MakeCurve(peaks, values);
        CTimedTBuffer<float> bounds;
        CTimedTBuffer<int> starts;
        bounds.Init(40, 40, 1);
        starts.Init(40, 40, 1);
        const int count = vynquentor::SnapBoundaries(bounds, starts, peaks, c.barLength, 0.001f);
        ASSERT_EQ(count, static_cast<int>(c.starts.size()));
        ASSERT_EQ(starts.count, count);
        for (int j = 0; j < count; ++j)
        {
            EXPECT_EQ(starts.Entry(j)[0], c.starts[static_cast<size_t>(j)]);
            EXPECT_EQ(starts.Time(j), static_cast<float>(c.starts[static_cast<size_t>(j)]));
            EXPECT_EQ(bounds.Time(j), starts.Time(j));
        }
    }
    CTimedTBuffer<float> none;
    CTimedTBuffer<float> bounds;
    CTimedTBuffer<int> starts;
    EXPECT_EQ(vynquentor::SnapBoundaries(bounds, starts, none, 4, 0.001f), 1) << "an empty curve is one segment";
    EXPECT_EQ(starts.Entry(0)[0], 0);
}
} // namespace
