// The pre-analysis data block: its exact bytes, a bitwise round trip, and
// blocks that are truncated, oversized, foreign or hostile.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "BarTestSupport.h"
#include "baranalyser/Quentor.h"

namespace
{
using bartest::Analyser;
using bartest::Frame;

const vynquentor::Quentor& Impl(const Analyser& a)
{
    return *dynamic_cast<const vynquentor::Quentor*>(a.q);
}

std::vector<Frame> Frames(int n, float base)
{
    std::vector<Frame> frames(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
    {
        for (int d = 0; d < bartest::kDims; ++d)
            frames[static_cast<size_t>(k)].values[d] = base + static_cast<float>(k) + 0.01f * static_cast<float>(d);
        frames[static_cast<size_t>(k)].time = 0.18576f + 0.0464399f * static_cast<float>(k);
    }
    return frames;
}

std::vector<int> Words(const std::vector<unsigned char>& bytes)
{
    std::vector<int> words((bytes.size() + 3) / 4 + 1, 0);
    if (!bytes.empty())
        std::memcpy(words.data(), bytes.data(), bytes.size());
    return words;
}

std::vector<unsigned char> Export(QuentorIf* q)
{
    const int size = q->GetPreAnalysisDataSize();
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    std::vector<int> words((static_cast<size_t>(size) + 3) / 4);
    q->GetPreAnalysisData(words.data());
    if (size > 0)
        std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

// Builds two frames whose first value is 1.0f and checks the exported block byte for byte, then
// checks that the support code's MakeBlock produces the same bytes. The other tests rely on
// MakeBlock to forge blocks, so this agreement is what makes those forged blocks meaningful.
TEST(PreAnalysisData, ATwoFrameBlockHasTheseBytes)
{
    Analyser a;
    ASSERT_EQ(bartest::Restore(a.q, Frames(2, 1.0f)), 0);
    const std::vector<unsigned char> bytes = Export(a.q);
    // The block is a 12-byte header followed by 116 bytes per frame. Each frame is 28 floats plus
    // its time, 29 × 4 bytes, so two frames give 12 + 232 = 244 bytes.
    ASSERT_EQ(bytes.size(), 12u + 2u * 116u);
    // The header is three big-endian 32-bit words in the order withCount below writes them: tag,
    // version and frame count. Its last four bytes are the count, 2 here.
    const unsigned char header[12] = {0x00, 0x6E, 0x79, 0x76, 0x00, 0x00, 0x27, 0x10, 0x00, 0x00, 0x00, 0x02};
    EXPECT_EQ(std::memcmp(bytes.data(), header, 12), 0);
    // The first value of the first frame, 1.0f, is 3F 80 00 00; its time follows the 28 values.
    const unsigned char one[4] = {0x3F, 0x80, 0x00, 0x00};
    // The frame data begins right after the 12-byte header, and its floats are big-endian like the
    // header words.
    EXPECT_EQ(std::memcmp(bytes.data() + 12, one, 4), 0);
    EXPECT_EQ(bytes, bartest::MakeBlock(Frames(2, 1.0f)));
}

TEST(PreAnalysisData, WhatIsWrittenRestoresBitIdenticalFrames)
{
    // The source is 48 kHz stereo and the receiver at 84 is 44.1 kHz mono. The test requires the
    // block to restore and re-export identically even though the two analysers' settings differ.
    Analyser source(48000.0f, 2);
    std::vector<std::vector<float>> s(2, std::vector<float>(60000));
    for (size_t i = 0; i < s[0].size(); ++i)
    {
        s[0][i] = static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
        s[1][i] = static_cast<float>(std::cos(0.003 * static_cast<double>(i)));
    }
    // Feeds the stream in blocks of 4000 samples, a length that does not line up with the frame
    // grid.
    bartest::Feed(source.q, s, 4000);
    source->GetPreAnalysisData(nullptr); // a null destination is ignored
    ASSERT_EQ(source->FinishPreAnalysis(), 0);
    const std::vector<unsigned char> block = Export(source.q);
    // The exported size must equal 12 + 116 × the number of frames the source actually holds after
    // FinishPreAnalysis.
    ASSERT_EQ(static_cast<int>(block.size()), 12 + 116 * Impl(source).GetFrames().count);

    Analyser copy(44100.0f, 1);
    const std::vector<int> words = Words(block);
    // Words pads the block to whole ints, but numBytes is passed as the exact byte length, so the
    // padding is never counted as block data.
    ASSERT_EQ(copy->SetPreAnalysisData(words.data(), static_cast<int>(block.size())), 0);
    const auto& a = Impl(source).GetFrames();
    const auto& b = Impl(copy).GetFrames();
    ASSERT_EQ(a.count, b.count);
    for (int k = 0; k < a.count; ++k)
    {
        // Uses memcmp rather than float comparison, so the restored values must match bit for bit,
        // including signs of zero and NaN payloads.
        EXPECT_EQ(std::memcmp(a.Entry(k), b.Entry(k), sizeof(float) * 28), 0) << "frame " << k;
        EXPECT_EQ(a.Time(k), b.Time(k));
    }
    // Exporting the restored copy must give the original bytes again, so a second round trip
    // changes nothing.
    EXPECT_EQ(Export(copy.q), block);

    // A block at an odd address reads the same.
    std::vector<unsigned char> shifted(block.size() + 1);
    // Placing the block one byte into its buffer makes the pointer passed at 101 misaligned for
    // int. The restore must still succeed and reproduce the same block.
    std::memcpy(shifted.data() + 1, block.data(), block.size());
    Analyser unaligned;
    ASSERT_EQ(unaligned->SetPreAnalysisData(reinterpret_cast<const int*>(shifted.data() + 1), static_cast<int>(block.size())), 0);
    EXPECT_EQ(Export(unaligned.q), block);
}

TEST(PreAnalysisData, NothingIsWrittenBeforeThePreAnalysisIsComplete)
{
    Analyser a(44100.0f, 1);
    std::vector<std::vector<float>> s(1, std::vector<float>(40000, 0.25f));
    bartest::Feed(a.q, s, 40000);
    // 40000 samples at 44.1 kHz already form frames, yet until FinishPreAnalysis the reported size
    // is 0.
    EXPECT_EQ(a->GetPreAnalysisDataSize(), 0);
    std::vector<int> canary(64, 0x5A5A5A5A);
    // GetPreAnalysisData must not write anything at this point, so every canary word has to keep
    // its fill pattern.
    a->GetPreAnalysisData(canary.data());
    for (int w : canary)
        ASSERT_EQ(w, 0x5A5A5A5A);
}

TEST(PreAnalysisData, BlocksAreCheckedBeforeAnythingIsRead)
{
    const std::vector<unsigned char> valid = bartest::MakeBlock(Frames(3, 5.0f));
    const int size = static_cast<int>(valid.size());
    // Forges a header with an arbitrary frame count, then zero-pads it to a chosen length.
    // Computed in 32 bits, 12 + 116 × count wraps to small sizes: 0x40000001 gives 116 × 2^30 +
    // 116 ≡ 116, so 128; 1 << 30 gives 29 × 2^32 ≡ 0, so 12; −0x3FFFFFFF also lands on 128 and
    // INT_MIN on 12. Each such block looks size-consistent to wrapping arithmetic but must still
    // be refused.
    auto withCount = [](int32_t count, int bytes) {
        std::vector<unsigned char> b;
        bartest::PutBE32(b, kQuentorPreAnalysisTag);
        bartest::PutBE32(b, kQuentorPreAnalysisVersion);
        bartest::PutBE32(b, static_cast<uint32_t>(count));
        b.resize(static_cast<size_t>(bytes), 0);
        return b;
    };
    // Alters the last byte of the version word (bytes 4–7) and, below, the last byte of the tag
    // word (bytes 0–3). Only the tag change is refused.
    std::vector<unsigned char> otherVersion = valid;
    otherVersion[7] = 0x11;
    std::vector<unsigned char> otherTag = valid;
    otherTag[3] = 0x77;

    // Each row gives the return code expected from SetPreAnalysisData, whether the analyser still
    // counts as pre-analysed afterwards, and how many frames it then holds.
    struct Case
    {
        const char* why;
        std::vector<unsigned char> bytes;
        int numBytes;
        bool nullSource;
        int code;
        bool preAnalysedAfter;
        int framesAfter;
    };
    // The analyser holds two restored frames before every row.
    const std::vector<Case> cases = {
        {"the block as written", valid, size, false, 0, true, 3},
        {"another version word is still read", otherVersion, size, false, 0, true, 3},
        {"a block of no frames", bartest::MakeBlock({}), 12, false, 0, true, 0},
        {"no bytes", valid, 0, false, kQuentorErrBadPreAnalysisData, true, 2},
        {"less than a header", valid, 11, false, kQuentorErrBadPreAnalysisData, true, 2},
        {"a null block", valid, size, true, kQuentorErrBadPreAnalysisData, true, 2},
        {"one byte short", valid, size - 1, false, kQuentorErrBadPreAnalysisData, false, 2},
        {"one byte over", valid, size + 1, false, kQuentorErrBadPreAnalysisData, false, 2},
        {"another tag", otherTag, size, false, kQuentorErrBadPreAnalysisData, false, 2},
        {"a count whose size wraps to 128", withCount(0x40000001, 128), 128, false, kQuentorErrBadPreAnalysisData, false, 2},
        {"a count whose size wraps to 12", withCount(1 << 30, 12), 12, false, kQuentorErrBadPreAnalysisData, false, 2},
        {"a negative count whose size wraps to 128", withCount(-0x3FFFFFFF, 128), 128, false, kQuentorErrBadPreAnalysisData, false, 2},
        {"the most negative count", withCount(INT_MIN, 12), 12, false, kQuentorErrBadPreAnalysisData, false, 2},
    };
    // Rejections that happen before the header is read (no bytes, under 12 bytes, a null block)
    // leave the analyser untouched. The later rejections keep the two old frames but clear the
    // pre-analysed flag.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        Analyser a;
        ASSERT_EQ(bartest::Restore(a.q, Frames(2, 1.0f)), 0);
        std::vector<unsigned char> bytes = c.bytes;
        // Pads the buffer to at least numBytes + 1 bytes. That way the "one byte over" row really
        // owns the extra byte it claims, and no numBytes exceeds the buffer.
        bytes.resize(std::max(bytes.size(), static_cast<size_t>(c.numBytes) + 1), 0);
        const std::vector<int> words = Words(bytes);
        EXPECT_EQ(a->SetPreAnalysisData(c.nullSource ? nullptr : words.data(), c.numBytes), c.code);
        EXPECT_EQ(Impl(a).IsPreAnalysed(), c.preAnalysedAfter);
        EXPECT_EQ(Impl(a).GetFrames().count, c.framesAfter);
        // The exported size follows the flag. After a late rejection the two old frames are still
        // held but export as 0 bytes.
        EXPECT_EQ(a->GetPreAnalysisDataSize(), c.preAnalysedAfter ? 12 + 116 * c.framesAfter : 0);
        if (c.code == 0)
        {
            // The restored frames replace the earlier ones and the pre-analysis is closed.
            if (c.framesAfter > 0)
                EXPECT_EQ(Impl(a).GetFrames().Entry(0)[0], 5.0f);
            // A restored analyser is already finished, so FinishPreAnalysis is refused and must
            // not append a closing frame; the count stays framesAfter.
            EXPECT_EQ(a->FinishPreAnalysis(), kQuentorErrNotReady);
            EXPECT_EQ(Impl(a).GetFrames().count, c.framesAfter);
        }
        // Whatever the block, the analyser goes on safely.
        const int processed = a->Process(nullptr);
        // With at most three frames, Process cannot succeed. It answers NotEnoughData while the
        // flag holds and NotPreAnalysed once a rejection has cleared it.
        EXPECT_EQ(processed, c.preAnalysedAfter ? kQuentorErrNotEnoughData : kQuentorErrNotPreAnalysed);
        EXPECT_EQ(a->GetPhase(), -1);
    }
}

TEST(PreAnalysisData, ARestoreDiscardsResultsOfEarlierFrames)
{
    Analyser a;
    std::vector<Frame> frames = Frames(200, 1.0f);
    // Value 3 is +1 for the first hundred frames and −1 for the rest, giving the 200 frames two
    // distinct halves for Process to work on.
    for (int k = 0; k < 200; ++k)
        frames[static_cast<size_t>(k)].values[3] = k < 100 ? 1.0f : -1.0f;
    ASSERT_EQ(bartest::Restore(a.q, frames), 0);
    ASSERT_EQ(a->Process(nullptr), 0);
    EXPECT_EQ(a->GetPhase(), 0);
    // A restore after a successful Process resets every query: phase −1, jump index −1 and jump
    // target 0, just as before any processing.
    ASSERT_EQ(bartest::Restore(a.q, Frames(5, 2.0f)), 0);
    EXPECT_EQ(a->GetPhase(), -1);
    EXPECT_EQ(a->GetJumpTargetIndex(0.0f), -1.0f);
    EXPECT_EQ(a->GetJumpTarget(0.0f, 1.0f), 0.0f);
}
} // namespace
