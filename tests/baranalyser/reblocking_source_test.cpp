// The re-blocking source: frames of the concatenated stream whatever the
// block lengths, the rest carried between blocks, and its bounds.

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "baranalyser/CBuffSrc.h"

namespace
{
// Checks a source that gathers blocks of any length into frames of kFrame samples per channel,
// moving kHop samples from one frame to the next. Every run uses the same order of calls. SetInput
// lends a block, GetFrame reads a frame without consuming it, and Advance consumes a hop.
// StoreRest copies what is left of the block into the rings before the next SetInput, and Drain
// returns whatever remains at the end. Each ramp sample's value is its stream position, so a
// frame's values show where it starts.
constexpr int kFrame = 16384;
// A stream of L samples, where L is at least kFrame, yields (L - 16384) / 2048 + 1 frames; 100000
// samples give 83616 / 2048 = 40, plus 1, so 41 frames.
constexpr int kHop = 2048;

// Values stay exact as floats well past the largest value used here, 1e6 + 100000, so equality
// checks on them are exact.
std::vector<float> Ramp(int n, float start)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = start + static_cast<float>(i);
    return v;
}

// Runs the frame loop over a two-channel stream fed in blocks of blockLength;
// returns the first sample of every frame per channel and the drained count.
struct Frames
{
    std::vector<float> firstSamples;
    // The right channel's last value is recorded, so a frame placed wrongly in either channel or
    // at either end changes the record.
    std::vector<float> lastSamples;
    int drained = 0;
};

Frames Reblock(int total, int blockLength)
{
    const std::vector<float> left = Ramp(total, 0.0f);
    const std::vector<float> right = Ramp(total, 1.0e6f);
    CBuffSrc src;
    // The third argument is the number of samples held at the start, shown to be zero for a
    // prefill of 0.
    src.Init(2, kFrame, 0, true);
    std::vector<float> rows(2 * static_cast<size_t>(kFrame));
    float* dst[2] = {rows.data(), rows.data() + kFrame};
    Frames run;
    // The extra clause makes a zero-length stream run one pass with an empty block; the break
    // below ends it.
    for (int pos = 0; pos < total || (total == 0 && pos == 0); pos += blockLength)
    {
        // Only the last block can be short: with 2047-sample blocks, 48 full blocks reach 98256,
        // leaving 1744.
        const int n = std::min(blockLength, total - pos);
        float* in[2] = {const_cast<float*>(left.data()) + pos, const_cast<float*>(right.data()) + pos};
        EXPECT_TRUE(src.SetInput(in, n));
        // Every frame that held and pending samples can form is taken before the rest is stored.
        while (src.GetFrame(dst, kFrame))
        {
            // Frames are contiguous runs of the stream in both channels.
            EXPECT_EQ(dst[1][0] - dst[0][0], 1.0e6f);
            // Ramps step by one, so a contiguous frame spans exactly kFrame - 1 from first to
            // last.
            EXPECT_EQ(dst[0][kFrame - 1] - dst[0][0], static_cast<float>(kFrame - 1));
            run.firstSamples.push_back(dst[0][0]);
            run.lastSamples.push_back(dst[1][kFrame - 1]);
            src.Advance(kHop);
        }
        // Fewer than kFrame samples remain once no frame can be read, and the ring holds up to
        // kFrame - 1, so StoreRest must succeed.
        EXPECT_TRUE(src.StoreRest());
        if (total == 0)
            break;
    }
    run.drained = src.Drain(dst);
    if (run.drained > 0)
    {
        // The drained rest ends with the stream's last sample.
        EXPECT_EQ(dst[0][run.drained - 1], static_cast<float>(total - 1));
    }
    return run;
}

TEST(ReblockingSource, FramesDoNotDependOnTheBlockLengths)
{
    const int total = 100000;
    const Frames whole = Reblock(total, total);
    for (int blockLength : {1, 7, 2047, 16383, 16384, 16385, 100000})
    {
        SCOPED_TRACE(blockLength);
        const Frames run = Reblock(total, blockLength);
        EXPECT_EQ(run.firstSamples, whole.firstSamples);
        EXPECT_EQ(run.lastSamples, whole.lastSamples);
        EXPECT_EQ(run.drained, whole.drained);
    }
}

TEST(ReblockingSource, FrameCountAndDrainedRestFollowTheStreamLength)
{
    struct Case
    {
        int length;
        int frames;
        int drained;
    };
    // For 18432 samples, frames start at 0 and 2048, and the second hop leaves 18432 - 4096 =
    // 14336 to drain.
    const Case cases[] = {
        {0, 0, 0},
        {1, 0, 1},
        {16383, 0, 16383},
        {16384, 1, 14336},
        {16385, 1, 14337},
        {18432, 2, 14336},
        {18433, 2, 14337},
        {20479, 2, 16383},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        // Blocks of 3000 split every frame across several blocks.
        const Frames run = Reblock(c.length, 3000);
        EXPECT_EQ(static_cast<int>(run.firstSamples.size()), c.frames);
        EXPECT_EQ(run.drained, c.drained);
        for (size_t k = 0; k < run.firstSamples.size(); ++k)
            EXPECT_EQ(run.firstSamples[k], static_cast<float>(k * kHop));
    }
}

TEST(ReblockingSource, GetFrameNeedsAWholeFrameAndConsumesNothing)
{
    CBuffSrc src;
    src.Init(1, kFrame, 0, true);
    std::vector<float> in = Ramp(kFrame, 0.0f);
    std::vector<float> out(static_cast<size_t>(kFrame));
    float* dst[1] = {out.data()};
    float* block[1] = {in.data()};

    src.SetInput(block, kFrame - 1);
    EXPECT_FALSE(src.GetFrame(dst, kFrame));
    // A failed read leaves the whole block pending.
    EXPECT_EQ(src.GetPending(), kFrame - 1);
    EXPECT_TRUE(src.StoreRest());
    EXPECT_EQ(src.GetHeld(), kFrame - 1);

    float* next[1] = {in.data() + kFrame - 1};
    src.SetInput(next, 1);
    // The frame is made of 16383 held samples and 1 pending sample.
    EXPECT_TRUE(src.GetFrame(dst, kFrame));
    EXPECT_TRUE(src.GetFrame(dst, kFrame)) << "reading consumes nothing";
    // The frame's last value comes from the second block.
    EXPECT_EQ(out[static_cast<size_t>(kFrame - 1)], static_cast<float>(kFrame - 1));
}

TEST(ReblockingSource, AdvanceTakesHeldSamplesFirstAndStopsAtTheEnd)
{
    struct Case
    {
        int held;
        int pending;
        int hop;
        int heldAfter;
        int pendingAfter;
        const char* why;
    };
    // Advance takes held samples first. With a hop of 120 it empties the 100 held, then takes 20
    // of the 50 pending, leaving 30.
    const Case cases[] = {
        {100, 50, 30, 70, 50, "fewer than held: the pending block is untouched"},
        {100, 50, 120, 0, 30, "more than held: the rings empty and the block is entered"},
        {100, 50, 400, 0, 0, "more than there is: everything is consumed, nothing beyond"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        CBuffSrc src;
        src.Init(1, kFrame, 0, true);
        std::vector<float> in = Ramp(c.held + c.pending, 0.0f);
        float* first[1] = {in.data()};
        src.SetInput(first, c.held);
        // Moves the first block into the ring so that it counts as held.
        src.StoreRest();
        float* second[1] = {in.data() + c.held};
        src.SetInput(second, c.pending);
        EXPECT_TRUE(src.Advance(c.hop));
        EXPECT_EQ(src.GetHeld(), c.heldAfter);
        EXPECT_EQ(src.GetPending(), c.pendingAfter);
    }
}

TEST(ReblockingSource, StoreRestRefusesWhatTheRingCannotHold)
{
    // A ring of 16384 holds at most 16383 values: 16384 would read as empty.
    CBuffSrc src;
    src.Init(1, kFrame, 0, true);
    std::vector<float> in = Ramp(kFrame, 1.0f);
    float* block[1] = {in.data()};
    src.SetInput(block, kFrame);
    // After the refusal, neither held nor pending samples remain.
    EXPECT_FALSE(src.StoreRest());
    EXPECT_EQ(src.GetHeld(), 0);
    EXPECT_EQ(src.GetPending(), 0);
    EXPECT_EQ(src.pendingChannels[0], nullptr) << "no borrowed pointer survives a refusal";

    // kFrame - 1 samples are accepted.
    src.SetInput(block, kFrame - 1);
    EXPECT_TRUE(src.StoreRest());
    EXPECT_EQ(src.GetHeld(), kFrame - 1);
}

TEST(ReblockingSource, BadInputAndReleaseLeaveNothingBehind)
{
    CBuffSrc src;
    src.Init(2, kFrame, 0, true);
    // A null channel array and a negative length are both refused, and neither leaves a pending
    // block.
    EXPECT_FALSE(src.SetInput(nullptr, 10));
    std::vector<float> a = Ramp(10, 0.0f);
    float* block[2] = {a.data(), a.data()};
    EXPECT_FALSE(src.SetInput(block, -5));
    EXPECT_EQ(src.GetPending(), 0);

    src.SetInput(block, 10);
    EXPECT_TRUE(src.Reset(false));
    EXPECT_EQ(src.GetHeld(), 0) << "reset empties the rings";
    src.SetInput(block, 10);
    // After Release, with no rings and no channels, reads fail, Drain returns zero and new input
    // is refused.
    src.Release();
    EXPECT_EQ(src.rings, nullptr);
    EXPECT_EQ(src.numChannels, 0);
    std::vector<float> out(16);
    float* dst[1] = {out.data()};
    EXPECT_FALSE(src.GetFrame(dst, 4));
    EXPECT_EQ(src.Drain(dst), 0);
    EXPECT_FALSE(src.SetInput(block, 10));
}

TEST(ReblockingSource, PrefillStartsWithHeldSamples)
{
    CBuffSrc src;
    // A prefill of 100 starts the source with 100 held samples, which Drain returns as zeros.
    src.Init(1, kFrame, 100, true);
    EXPECT_EQ(src.GetHeld(), 100);
    std::vector<float> out(100, 1.0f);
    float* dst[1] = {out.data()};
    EXPECT_EQ(src.Drain(dst), 100);
    EXPECT_EQ(out[0], 0.0f);
}
} // namespace

namespace
{
TEST(ReblockingSource, DecimatedFramesAreEveryFourthSampleOfTheFrames)
{
    // Frames read whole and frames read decimated agree wherever the
    // boundary between held and pending samples falls.
    for (int blockLength : {1, 3, 1000, 2047, 5001, 16385})
    {
        // Block lengths of 1, 3, 2047 and others move the boundary between held and pending
        // samples to every kind of position within a frame.
        SCOPED_TRACE(blockLength);
        const int total = 60000;
        const std::vector<float> in = Ramp(total, 0.0f);
        CBuffSrc whole;
        CBuffSrc decimated;
        whole.Init(1, kFrame, 0, true);
        decimated.Init(1, kFrame, 0, true);
        std::vector<float> frame(static_cast<size_t>(kFrame));
        std::vector<float> quarter(static_cast<size_t>(kFrame / 4));
        float* frameRows[1] = {frame.data()};
        float* quarterRows[1] = {quarter.data()};
        int frames = 0;
        for (int pos = 0; pos < total; pos += blockLength)
        {
            float* block[1] = {const_cast<float*>(in.data()) + pos};
            const int n = std::min(blockLength, total - pos);
            whole.SetInput(block, n);
            decimated.SetInput(block, n);
            while (whole.GetFrame(frameRows, kFrame))
            {
                // A decimated read returns kFrame / 4 = 4096 values, value j being sample 4j of
                // the frame.
                ASSERT_TRUE(decimated.GetFrameDecimated(quarterRows, kFrame, 4));
                for (int j = 0; j < kFrame / 4; ++j)
                    ASSERT_EQ(quarter[static_cast<size_t>(j)], frame[static_cast<size_t>(4 * j)]) << j;
                whole.Advance(kHop);
                decimated.Advance(kHop);
                ++frames;
            }
            // The decimated source must also run out of frames when the whole source does, so the
            // two stay in step.
            EXPECT_FALSE(decimated.GetFrameDecimated(quarterRows, kFrame, 4));
            whole.StoreRest();
            decimated.StoreRest();
        }
        // 60000 samples give (60000 - 16384) / 2048 = 21 hops, so 22 frames.
        EXPECT_EQ(frames, (total - kFrame) / kHop + 1);
    }
}
} // namespace
