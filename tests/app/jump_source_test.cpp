#include "app/quentorAudioSource.h"

#include "AllocationCount.h"
#include "GeneratedReader.h"
#include "StopInTheNextBlock.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
    // A file whose sample k holds the value k on the left channel and -k on
    // the right (exact in float up to 2^24), so that every output sample says
    // where in the file it came from.
    struct RampReader : playbacktest::GeneratedReader
    {
        RampReader (juce::int64 length, double rate)
            : GeneratedReader (length, rate, [] (int ch, juce::int64 k) { return (ch == 0 ? 1.0f : -1.0f) * (float) k; })
        {
        }
    };

    // The playback chain of the application without a device: the test
    // calls the jump source the way the audio callback would.
    struct PlaybackRig
    {
        PlaybackRig (juce::int64 lengthSamples, double rate, int expectedBlock = 512)
            : readerSource (new RampReader (lengthSamples, rate), true)
        {
            transport.setSource (&readerSource, 0, nullptr, rate, 2);
            jumpSource.prepareToPlay (expectedBlock, rate);
            transport.start();
        }

        ~PlaybackRig()
        {
            jumpSource.releaseResources();
            transport.setSource (nullptr);
        }

        // Renders one block of n samples at a non-zero offset of a larger
        // buffer and returns its left channel; checks the right channel
        // mirrors it and that nothing outside the block was touched.
        std::vector<float> render (int n)
        {
            constexpr int margin = 7;
            buffer.setSize (2, n + 2 * margin, false, false, true);
            buffer.clear();
            buffer.setSample (0, 0, 12345.0f);
            buffer.setSample (0, n + 2 * margin - 1, 12345.0f);

            jumpSource.getNextAudioBlock ({ &buffer, margin, n });

            EXPECT_EQ (buffer.getSample (0, 0), 12345.0f);
            EXPECT_EQ (buffer.getSample (0, n + 2 * margin - 1), 12345.0f);

            std::vector<float> left ((size_t) n);

            for (int i = 0; i < n; ++i)
            {
                left[(size_t) i] = buffer.getSample (0, margin + i);
                EXPECT_EQ (buffer.getSample (1, margin + i), -left[(size_t) i]) << "right channel at " << i;
            }

            return left;
        }

        std::vector<float> renderBlocks (const std::vector<int>& blockSizes)
        {
            std::vector<float> out;

            for (int n : blockSizes)
            {
                auto block = render (n);
                out.insert (out.end(), block.begin(), block.end());
            }

            return out;
        }

        // The transport's read position, from a thread other than the
        // device's: under the lock the device holds around every block.
        juce::int64 readPositionOutsideTheDevice()
        {
            const juce::ScopedLock outsideTheCallback (callbackLock);
            return transport.getNextReadPosition();
        }

        // What a device thread holds around every block (the device
        // manager's audio callback lock).
        juce::CriticalSection callbackLock;
        juce::AudioFormatReaderSource readerSource;
        juce::AudioTransportSource transport;
        quentorAudioSource jumpSource { &transport, false, callbackLock };
        juce::AudioBuffer<float> buffer { 2, 4096 };
    };

    constexpr double kRate = 32768.0;   // a power of two: k / kRate seconds is exact

    // The middle of sample k, so that truncating seconds × rate gives k
    // whatever the rounding of the product.
    double secondsOfSample (juce::int64 k)
    {
        return ((double) k + 0.5) / kRate;
    }

    // Index of the first sample that does not continue the ramp, or the size
    // when there is none.
    size_t firstBreak (const std::vector<float>& out)
    {
        for (size_t i = 1; i < out.size(); ++i)
            if (out[i] != out[i - 1] + 1.0f)
                return i;

        return out.size();
    }

    // Where a seam lands: the ramp runs on unbroken up to `landing` (unless
    // that is the first sample), the crossfade starts there, and once it has
    // run the destination is in place, continuing the ramp as if it had
    // started at `firstValue` on the seam's first sample.
    void expectLandsAfterFade (const std::vector<float>& out, size_t landing, float firstValue, double rate = kRate)
    {
        const auto fade = (size_t) quentorAudioSource::seamFadeLength (rate);

        if (landing > 0)
            EXPECT_EQ (firstBreak (out), landing) << "the ramp runs on up to the seam, which leaves it at once";

        ASSERT_GT (out.size(), landing + fade);
        EXPECT_EQ (out[landing + fade], firstValue + (float) fade) << "the destination is in place once the fade has run";

        std::vector<float> after (out.begin() + (long) (landing + fade), out.end());
        EXPECT_EQ (firstBreak (after), after.size()) << "and plays on seamlessly";
    }
}

class JumpSourceTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
};

TEST_F (JumpSourceTest, TransportReadsThreeSamplesAheadOfItsOutputAtRatioOne)
{
    PlaybackRig rig (100000, kRate);

    const auto first = rig.render (512);

    EXPECT_EQ (first.front(), 0.0f);
    EXPECT_EQ (first.back(), 511.0f);
    EXPECT_EQ (rig.transport.getNextReadPosition(), 515);

    const auto second = rig.render (100);
    EXPECT_EQ (second.front(), 512.0f);
    EXPECT_EQ (rig.transport.getNextReadPosition(), 615);
}

// Each row: start playback at `start` (output samples), render one 512-sample
// block, schedule a jump from the read position + `ahead` to `to`, render
// `blocks`, and expect the ramp to run on unbroken up to `landing` (index
// into what was rendered after scheduling) and from there on, once the fade
// has run, to continue as if it had started at `firstValue`.
TEST_F (JumpSourceTest, JumpLandsOnTheScheduledSampleOfTheReadPosition)
{
    struct Row
    {
        const char* what;
        juce::int64 start;
        juce::int64 ahead;
        juce::int64 to;
        std::vector<int> blocks;
        size_t landing;
        float firstValue;
    };

    const Row rows[] = {
        { "1000 ahead: the first block passes, the second holds 488 + 24, the third continues",
          0, 1000, 20000, { 512, 512, 512 }, 512 + 488, 20000.0f },
        { "due exactly one block ahead: that block passes whole, the next starts at the destination",
          0, 512, 20000, { 512, 512 }, 512, 20000.0f },
        { "due at the first sample of the next block",
          0, 0, 20000, { 512, 512 }, 0, 20000.0f },
        { "100 samples overdue: the block starts 100 samples into the destination",
          4096, -100, 20000, { 512, 512 }, 0, 20100.0f },
        { "overdue by more than a block: the block starts at the destination itself",
          4096, -600, 20000, { 512, 512 }, 0, 20000.0f },
        { "a destination of 0 plays from the start of the file",
          4096, 300, 0, { 512, 512 }, 300, 0.0f },
        { "a jump backwards due at a one-sample block",
          8000, 137, 50, { 100, 37, 1, 1, 999, 3 }, 137, 50.0f },
        { "blocks of varied sizes around the jump point",
          10, 1140, 70000, { 100, 1, 37, 999, 3, 512, 2000 }, 1140, 70000.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        PlaybackRig rig (200000, kRate);
        rig.transport.setNextReadPosition (row.start);
        const auto preRoll = rig.render (512);
        ASSERT_EQ (preRoll.front(), (float) row.start);

        const auto from = rig.transport.getNextReadPosition() + row.ahead;
        rig.jumpSource.scheduleJump (secondsOfSample (from), secondsOfSample (row.to));
        ASSERT_TRUE (rig.jumpSource.isJumpPending());

        auto out = rig.renderBlocks (row.blocks);
        out.insert (out.begin(), preRoll.back());

        expectLandsAfterFade (out, row.landing + 1, row.firstValue);
        EXPECT_FALSE (rig.jumpSource.isJumpPending());
    }
}

TEST_F (JumpSourceTest, SecondScheduleWhilePendingIsIgnored)
{
    PlaybackRig rig (200000, kRate);
    rig.render (512);

    rig.jumpSource.scheduleJump (secondsOfSample (1515), secondsOfSample (30000));
    rig.jumpSource.scheduleJump (secondsOfSample (1100), secondsOfSample (90000));

    const auto out = rig.renderBlocks ({ 512, 512, 512 });

    expectLandsAfterFade (out, 1000, 30000.0f);
}

// The rate must come out as the transport's true rate: 1,411,201 samples at
// 44.1 kHz used to give 44099 samples per second, moving a jump at 30 s by
// 30 samples.
TEST_F (JumpSourceTest, JumpTimesUseTheExactDeviceRate)
{
    constexpr double rate = 44100.0;
    PlaybackRig rig (1411201, rate);
    rig.transport.setNextReadPosition (1322000);
    rig.render (512);

    rig.jumpSource.scheduleJump (30.0, 10.0);
    const auto out = rig.renderBlocks ({ 512, 512 });

    // The read position reaches 30 × 44100 after 1000 samples of the 1322000 start.
    const size_t landing = (size_t) (30 * 44100 - 1322000 - 512 - 3);
    EXPECT_EQ (out[landing - 1] + 4.0f, 30.0f * 44100.0f);
    expectLandsAfterFade (out, landing, 10.0f * 44100.0f, rate);
}

TEST_F (JumpSourceTest, StopDropsAPendingJumpAndPlayStartsAtZero)
{
    PlaybackRig rig (200000, kRate);
    rig.renderBlocks ({ 512, 512 });
    rig.jumpSource.scheduleJump (secondsOfSample (3000), secondsOfSample (100000));

    playbacktest::stopInTheNextBlock (rig.transport, [&rig] { rig.render (512); });
    rig.jumpSource.moveNow (0.0);
    EXPECT_FALSE (rig.jumpSource.isJumpPending());

    rig.transport.start();
    const auto out = rig.renderBlocks ({ 512, 512, 512, 512, 512, 512, 512, 512 });

    EXPECT_EQ (out.front(), 0.0f);
    EXPECT_EQ (firstBreak (out), out.size()) << "the dropped jump must not fire after Play";
}

TEST_F (JumpSourceTest, EndOfFileDropsAPendingJumpWithoutMovingTheTransport)
{
    constexpr juce::int64 length = 5000;
    PlaybackRig rig (length, kRate);
    rig.render (512);
    rig.jumpSource.scheduleJump (secondsOfSample (length + 2000), secondsOfSample (10));

    for (int i = 0; i < 20 && rig.transport.isPlaying(); ++i)
        rig.render (512);

    ASSERT_FALSE (rig.transport.isPlaying());
    ASSERT_TRUE (rig.transport.hasStreamFinished());
    const auto stoppedAt = rig.transport.getNextReadPosition();

    rig.renderBlocks ({ 512, 512, 512, 512, 512 });

    EXPECT_FALSE (rig.jumpSource.isJumpPending());
    EXPECT_EQ (rig.transport.getNextReadPosition(), stoppedAt);

    rig.jumpSource.moveNow (0.0);
    rig.transport.start();
    const auto out = rig.renderBlocks ({ 512, 512, 512, 512, 512 });
    EXPECT_EQ (out.front(), 0.0f);
    EXPECT_EQ (firstBreak (out), out.size());
}

// Whether playback has reached the end is published by the audio side, so
// that the message thread need not ask the transport, whose read position
// the audio thread moves; a move while stopped publishes it at once.
TEST_F (JumpSourceTest, ThePlayedToEndFlagFollowsTheRenderedBlocks)
{
    constexpr juce::int64 length = 5000;
    PlaybackRig rig (length, kRate);
    EXPECT_FALSE (rig.jumpSource.hasPlayedToEnd()) << "before any block";

    rig.render (512);
    EXPECT_FALSE (rig.jumpSource.hasPlayedToEnd()) << "inside the file";

    for (int i = 0; i < 20 && rig.transport.isPlaying(); ++i)
        rig.render (512);

    ASSERT_FALSE (rig.transport.isPlaying());
    EXPECT_TRUE (rig.jumpSource.hasPlayedToEnd()) << "the block that reached the end";
    rig.render (512);
    EXPECT_TRUE (rig.jumpSource.hasPlayedToEnd()) << "stopped at the end";

    rig.jumpSource.moveNow (0.0);
    EXPECT_FALSE (rig.jumpSource.hasPlayedToEnd()) << "rewound: at once, before the next block";
    rig.render (512);
    EXPECT_FALSE (rig.jumpSource.hasPlayedToEnd()) << "rewound, as seen by the next block";
}

// The message thread presses Play and Stop, moves while playing and while
// stopped, plays again after the end and reads the position and the end,
// while a device thread renders without pause, holding the callback lock
// around every block as the device manager does. Under ThreadSanitizer this
// shows every access to the playback chain that crosses the two threads
// without that lock; everywhere it shows that the end is never stale.
TEST_F (JumpSourceTest, TheMessageThreadMovesAndReadsThePlaybackOnlyThroughTheJumpSource)
{
    constexpr juce::int64 length = 1 << 16;
    PlaybackRig rig (length, kRate);

    std::atomic<bool> done { false };
    std::atomic<long> blocksRendered { 0 };

    std::thread device ([&]
    {
        juce::AudioBuffer<float> block (2, 512);

        while (! done)
        {
            {
                const juce::ScopedLock deviceCallback (rig.callbackLock);
                rig.jumpSource.getNextAudioBlock ({ &block, 0, 512 });
            }

            ++blocksRendered;
            std::this_thread::yield();
        }
    });

    // Until the device has finished two more blocks than it had now.
    const auto waitForTwoBlocks = [&]
    {
        const long until = blocksRendered + 2;

        while (blocksRendered < until)
            std::this_thread::yield();
    };

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));

        // A cue while playing: a seam that the device thread makes (or, when
        // the device has played to the end meanwhile, a move it takes while
        // stopped).
        rig.jumpSource.moveNow (secondsOfSample (1000));
        waitForTwoBlocks();
        EXPECT_GE (rig.jumpSource.getPosition(), 1000.0 / kRate) << "the cue has been taken";

        // Stop returns to the start.
        rig.transport.stop();
        rig.jumpSource.moveNow (0.0);
        EXPECT_EQ (rig.jumpSource.getPosition(), 0.0);
        waitForTwoBlocks();

        // Played to the end from just before it.
        rig.jumpSource.moveNow (secondsOfSample (length - 600));
        rig.transport.start();

        while (rig.transport.isPlaying())
            std::this_thread::yield();

        waitForTwoBlocks();
        EXPECT_TRUE (rig.jumpSource.hasPlayedToEnd());

        // Play after the end: from the start, which is not the end any more
        // before the device renders another block.
        rig.jumpSource.moveNow (0.0);
        EXPECT_FALSE (rig.jumpSource.hasPlayedToEnd());
        rig.transport.start();
        waitForTwoBlocks();
    }

    done = true;
    device.join();
}

// A cue moves playback while a jump is pending, through moveNow as the cue
// buttons do: the move is taken on the audio thread at the next block, and
// the jump must still be taken at its own jump point (cue before it), or at
// once to the destination itself (cue far past it), not a fixed number of
// samples after the cue, and never dropped.
TEST_F (JumpSourceTest, CueWhileAJumpIsPendingKeepsTheJumpPoint)
{
    struct Row
    {
        const char* what;
        juce::int64 cueTo;
        size_t landing;    // index into what is rendered after the cue
    };

    constexpr juce::int64 from = 10000;
    constexpr juce::int64 to = 100;

    const Row rows[] = {
        { "cue back to 2000: the jump fires when the read position reaches 10000", 2000, 10000 - 2000 - 3 },
        { "cue forward past the jump point: playback lands on the destination at once", 50000, 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        PlaybackRig rig (200000, kRate);
        rig.render (512);
        rig.jumpSource.scheduleJump (secondsOfSample (from), secondsOfSample (to));
        rig.render (512);

        rig.jumpSource.moveNow (secondsOfSample (row.cueTo));
        EXPECT_TRUE (rig.jumpSource.isJumpPending()) << "the cue leaves the pending jump alone";
        std::vector<int> blocks (24, 512);
        const auto out = rig.renderBlocks (blocks);

        // Before the jump point: the cue's own seam at the first sample,
        // then the cue's place, unbroken up to the jump's seam.
        if (row.landing > 0)
            expectLandsAfterFade ({ out.begin(), out.begin() + (long) row.landing }, 0, (float) row.cueTo);

        std::vector<float> fromTheJump (out.begin() + (long) row.landing, out.end());
        expectLandsAfterFade (fromTheJump, 0, (float) to);
        EXPECT_FALSE (rig.jumpSource.isJumpPending());
    }
}

TEST_F (JumpSourceTest, UnusableRequestsAreIgnored)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Row
    {
        const char* what;
        double from;
        double to;
        bool withFile;
    };

    const Row rows[] = {
        { "a jump point that is not a number", nan, 1.0, true },
        { "a destination that is not a number", 1.0, nan, true },
        { "a transport without a file has no length, so no rate", 1.0, 0.0, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        juce::AudioTransportSource transport;
        std::unique_ptr<juce::AudioFormatReaderSource> readerSource;

        if (row.withFile)
        {
            readerSource = std::make_unique<juce::AudioFormatReaderSource> (new RampReader (100000, kRate), true);
            transport.setSource (readerSource.get(), 0, nullptr, kRate, 2);
        }

        juce::CriticalSection callbackLock;
        quentorAudioSource jumpSource (&transport, false, callbackLock);
        jumpSource.prepareToPlay (512, kRate);
        jumpSource.scheduleJump (row.from, row.to);
        EXPECT_FALSE (jumpSource.isJumpPending());
        transport.setSource (nullptr);
    }
}

TEST_F (JumpSourceTest, AnAbsurdJumpPointSaturatesAndNeverFires)
{
    PlaybackRig rig (20000, kRate);
    rig.render (512);

    rig.jumpSource.scheduleJump (1.0e300, -1.0e300);
    ASSERT_TRUE (rig.jumpSource.isJumpPending());

    const auto out = rig.renderBlocks ({ 512, 512, 4096 });
    EXPECT_EQ (out.front(), 512.0f);
    EXPECT_EQ (firstBreak (out), out.size());
}

TEST_F (JumpSourceTest, RenderingAndJumpingAllocateNothing)
{
    // Prepared for the largest block, so the transport's own resampling
    // buffer does not need to grow either.
    PlaybackRig rig (400000, kRate, 4096);
    juce::AudioBuffer<float> block (2, 4096);
    const int sizes[] = { 512, 1, 4096, 37, 999, 256, 2048, 3 };

    long allocations = 0;

    for (int round = 0; round < 40; ++round)
    {
        rig.jumpSource.scheduleJump (secondsOfSample (rig.transport.getNextReadPosition() + 300 + 97 * round),
                                     secondsOfSample (1000 * round));

        for (int n : sizes)
        {
            const ScopedAllocationCount count;
            rig.jumpSource.getNextAudioBlock ({ &block, 0, n });
            allocations += count.count();
        }

        EXPECT_FALSE (rig.jumpSource.isJumpPending());
    }

    EXPECT_EQ (allocations, 0);
}

// The message thread schedules jumps at random while another thread plays the
// device with blocks of varying size. Every landing must sit exactly at its
// jump point relative to the read position (or, when the block that first
// sees the jump starts past the point, follow the overshoot rule), with the
// destination in place once the fade has run. The next jump waits until that
// fade is over, so that each seam can be read on its own. The number of jumps
// is fixed: the device renders within a budget that the message thread
// raises with every jump, so however the two threads are scheduled, every
// jump is reached and the file never ends.
TEST_F (JumpSourceTest, JumpsScheduledWhileAnotherThreadRendersLandExactly)
{
    constexpr juce::int64 length = juce::int64 { 1 } << 23;
    constexpr int kMaxBlock = 2048;
    constexpr size_t kJumps = 40;
    constexpr int kMostAhead = 5500;    // the furthest a jump point lies beyond the read position
    PlaybackRig rig (length, kRate, kMaxBlock);
    const int fade = quentorAudioSource::seamFadeLength (kRate);

    struct Block
    {
        size_t start;                   // index into the stream
        juce::int64 readPosition;       // the transport's, as the block began
        int size;
    };

    std::vector<float> stream;
    std::vector<Block> blocks;
    std::atomic<juce::int64> rendered { 0 };
    std::atomic<juce::int64> budget { kMaxBlock };     // the device renders a block only while rendered < budget
    std::atomic<bool> done { false };

    std::thread device ([&]
    {
        juce::AudioBuffer<float> block (2, kMaxBlock);
        juce::Random sizes (7);

        while (! done)
        {
            if (rendered >= budget)
            {
                std::this_thread::yield();
                continue;
            }

            const int n = 1 + sizes.nextInt (kMaxBlock);

            {
                const juce::ScopedLock deviceCallback (rig.callbackLock);
                blocks.push_back ({ stream.size(), rig.transport.getNextReadPosition(), n });
                rig.jumpSource.getNextAudioBlock ({ &block, 0, n });
            }

            stream.insert (stream.end(), block.getReadPointer (0), block.getReadPointer (0) + n);
            rendered += n;
        }
    });

    const auto waitUntil = [] (auto&& condition)
    {
        while (! condition())
            std::this_thread::yield();
    };

    struct Jump { juce::int64 from; juce::int64 to; };
    std::vector<Jump> jumps;
    juce::Random random (11);

    // Once the jump scheduled last has been performed: until a largest
    // block (the one that performed it may not be counted yet) and the fade
    // have been rendered after it. The device may render up to four blocks
    // beyond, so that it is often still rendering when the next jump comes.
    const auto waitForTheFade = [&]
    {
        waitUntil ([&] { return ! rig.jumpSource.isJumpPending(); });
        const juce::int64 fadeOverAt = rendered + kMaxBlock + fade + 1;
        budget = std::max (budget.load(), fadeOverAt + random.nextInt (4 * kMaxBlock));
        waitUntil ([&] { return rendered >= fadeOverAt; });
    };

    // The first jump is scheduled once the device has rendered a block, so
    // that its landing has a sample before it to compare with.
    waitUntil ([&] { return rendered > 0; });

    while (jumps.size() < kJumps)
    {
        // Now and then a little behind the read position, to take the overshoot path.
        const auto from = std::max (juce::int64 { 0 },
                                    rig.readPositionOutsideTheDevice() + random.nextInt (kMostAhead + 500) - 500);
        const auto to = (juce::int64) random.nextInt (1 << 22);

        if (std::abs (to - from) <= 5000)
            continue;

        rig.jumpSource.scheduleJump (secondsOfSample (from), secondsOfSample (to));
        jumps.push_back ({ from, to });

        // Enough to reach the jump point and the block after it.
        budget = std::max (budget.load(), rendered + kMostAhead + 2 * kMaxBlock);
        waitForTheFade();
    }

    done = true;
    device.join();

    struct Break
    {
        Block block;
        int offset;          // in the block
        float before;        // the last sample before the seam
        float after;         // the destination's value at the seam, read once the fade has run
    };

    std::vector<Break> breaks;
    size_t b = 0;

    for (size_t i = 1; i + (size_t) fade < stream.size(); ++i)
    {
        if (stream[i] == stream[i - 1] + 1.0f)
            continue;

        while (b + 1 < blocks.size() && blocks[b + 1].start <= i)
            ++b;

        breaks.push_back ({ blocks[b], (int) (i - blocks[b].start), stream[i - 1], stream[i + (size_t) fade] - (float) fade });
        i += (size_t) fade;
    }

    ASSERT_EQ (jumps.size(), kJumps);
    ASSERT_EQ (breaks.size(), jumps.size()) << "every jump landed once";

    for (size_t k = 0; k < breaks.size(); ++k)
    {
        SCOPED_TRACE ("jump " + std::to_string (k));
        const auto& jump = jumps[k];
        const auto& landing = breaks[k];
        const juce::int64 r = jump.from - landing.block.readPosition;

        if (r >= 0)
        {
            EXPECT_EQ (landing.offset, r);
            EXPECT_EQ ((juce::int64) landing.before + 4, jump.from) << "the read position had reached the jump point";
            EXPECT_EQ ((juce::int64) landing.after, jump.to);
        }
        else
        {
            EXPECT_EQ (landing.offset, 0);
            EXPECT_EQ ((juce::int64) landing.after, r < -landing.block.size ? jump.to : jump.to - r);
        }
    }
}
