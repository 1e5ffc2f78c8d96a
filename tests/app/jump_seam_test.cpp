#include "app/quentorAudioSource.h"

#include "GeneratedReader.h"
#include "StopInTheNextBlock.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
    constexpr double kRate = 44100.0;
    constexpr float kPeak = 0.9f;
    constexpr juce::int64 kPeriod = 100;              // samples: 441 Hz at kRate
    constexpr juce::int64 kHalf = 4000 * kPeriod;     // samples of each signal in the file
    constexpr juce::int64 kLength = 2 * kHalf;

    using Signal = std::function<float (juce::int64)>;

    // A loud sine in the first half of the file and the same sine inverted in
    // the second: a jump from one half to the same phase in the other lands
    // on the negated value, a cut of up to twice the peak.
    float sineThenInverted (juce::int64 k)
    {
        const float s = kPeak * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (double) (k % kPeriod) / (double) kPeriod);
        return k < kHalf ? s : -s;
    }

    // Two unrelated loud white noises, one in each half.
    float twoNoises (juce::int64 k)
    {
        auto x = (juce::uint32) (k * 2654435761u) ^ (k < kHalf ? 0x9e3779b9u : 0x85ebca6bu);
        x ^= x >> 15;
        x *= 0x2c1b3c6du;
        x ^= x >> 12;
        return kPeak * ((float) (x >> 8) / 8388608.0f - 1.0f);
    }

    // A stereo file of kLength samples whose both channels hold signal(k).
    struct SignalReader : playbacktest::GeneratedReader
    {
        SignalReader (Signal signal, double rate)
            : GeneratedReader (kLength, rate, [signal] (int, juce::int64 k) { return signal (k); })
        {
        }

        static float fileSample (const Signal& signal, juce::int64 k)
        {
            return k >= 0 && k < kLength ? signal (k) : 0.0f;
        }
    };

    // The largest step between neighbouring samples of the file, its end
    // into the silence after it included.
    float largestOwnStep (const Signal& signal)
    {
        float largest = 0.0f;

        for (juce::int64 k = 0; k <= kLength; ++k)
            largest = juce::jmax (largest, std::abs (SignalReader::fileSample (signal, k) - SignalReader::fileSample (signal, k - 1)));

        return largest;
    }

    struct Player
    {
        // fileRate: the file's sample rate; the device runs at kRate.
        explicit Player (const Signal& signal, int expectedBlock = 512, bool playing = true, double fileRate = kRate)
            : readerSource (new SignalReader (signal, fileRate), true)
        {
            transport.setSource (&readerSource, 0, nullptr, fileRate, 2);
            jumpSource.prepareToPlay (expectedBlock, kRate);

            if (playing)
                transport.start();
        }

        ~Player()
        {
            jumpSource.releaseResources();
            transport.setSource (nullptr);
        }

        // Renders `total` samples in blocks whose sizes cycle through
        // `sizes`, at an offset inside a larger buffer; returns the left
        // channel and checks that the right one equals it.
        std::vector<float> render (size_t total, const std::vector<int>& sizes)
        {
            std::vector<float> out;
            juce::AudioBuffer<float> buffer (2, 4096 + 8);

            for (size_t b = 0; out.size() < total; ++b)
            {
                const int n = (int) juce::jmin ((size_t) sizes[b % sizes.size()], total - out.size());
                buffer.clear();
                jumpSource.getNextAudioBlock ({ &buffer, 5, n });

                for (int i = 0; i < n; ++i)
                {
                    out.push_back (buffer.getSample (0, 5 + i));
                    EXPECT_EQ (buffer.getSample (1, 5 + i), out.back());
                }
            }

            return out;
        }

        juce::CriticalSection callbackLock;     // what a device would hold around every block
        juce::AudioFormatReaderSource readerSource;
        juce::AudioTransportSource transport;
        quentorAudioSource jumpSource { &transport, false, callbackLock };
    };

    double secondsOfSample (juce::int64 k)
    {
        return ((double) k + 0.5) / kRate;
    }
}

class JumpSeamTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
};

// Each row plays from `start`, renders one block of 512, then schedules a
// jump from the read position + `ahead` to `to` (or, for a move, moves to
// `to` at once) and renders `total` samples in blocks of `sizes`. The seam
// lies at index `seam` of those; the destination's first sample there is
// file sample `destination`. Expected: the file unchanged up to the seam;
// inside the fade no step larger than the larger of the signals' own largest
// steps plus 2 × peak / (fade + 1); after the fade exactly the destination.
TEST_F (JumpSeamTest, TheFadeJoinsTwoUnrelatedSignalsWithoutAStepAndThenPlaysTheDestination)
{
    const int fade = quentorAudioSource::seamFadeLength (kRate);
    ASSERT_GE (fade, 120);
    ASSERT_LE (fade, 150) << "about 3 ms";

    struct Row
    {
        const char* what;
        Signal signal;
        bool move;                  // moveNow instead of a scheduled jump
        juce::int64 ahead;
        std::vector<int> sizes;
        size_t seam;
        juce::int64 destination;
    };

    // At the phase of the sine's peak, where a cut to the inverted sine is largest.
    constexpr juce::int64 to = kHalf + 50000 + kPeriod / 4;

    const Row rows[] = {
        { "a seam inside a 512-sample block", sineThenInverted, false, 1000, { 512 }, 1000, to },
        { "blocks of one sample", sineThenInverted, false, 300, { 1 }, 300, to },
        { "the seam on a block's last sample", sineThenInverted, false, 511, { 512 }, 511, to },
        { "the fade across two blocks", sineThenInverted, false, 472, { 512 }, 472, to },
        { "the fade across many small blocks", sineThenInverted, false, 100, { 37, 5, 64 }, 100, to },
        { "the seam on a block's first sample", sineThenInverted, false, 512, { 512 }, 512, to },
        { "a jump point 100 samples overdue", sineThenInverted, false, -100, { 512 }, 0, to },
        { "a move at once lands on the next block's first sample", sineThenInverted, true, 0, { 256 }, 0, to },
        { "a move at once, blocks of one sample", sineThenInverted, true, 0, { 1 }, 0, to },
        { "the file ends inside the fade", sineThenInverted, false, 200, { 512 }, 200, kLength - 60 },
        { "two unrelated noises", twoNoises, false, 700, { 512 }, 700, kHalf + 3000 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Player player (row.signal);

        // Started so that the seam falls on the sine's peak too.
        const juce::int64 before = kPeriod / 4 + kPeriod - (juce::int64) row.seam % kPeriod + 10 * kPeriod;
        player.transport.setNextReadPosition (before - 512);
        player.render (512, { 512 });

        // An overdue jump point keeps the overshoot: the destination plus it.
        const juce::int64 scheduledTo = row.destination - juce::jmax (juce::int64 { 0 }, -row.ahead);

        if (row.move)
            player.jumpSource.moveNow (secondsOfSample (scheduledTo));
        else
            player.jumpSource.scheduleJump (secondsOfSample (player.transport.getNextReadPosition() + row.ahead),
                                            secondsOfSample (scheduledTo));

        const size_t total = row.seam + (size_t) fade + 1000;
        const auto out = player.render (total, row.sizes);
        EXPECT_FALSE (player.jumpSource.isJumpPending());

        bool unchanged = true;

        for (size_t i = 0; i < row.seam; ++i)
            unchanged = unchanged && out[i] == SignalReader::fileSample (row.signal, before + (juce::int64) i);

        EXPECT_TRUE (unchanged) << "the file plays unchanged up to the seam";

        bool destination = true;

        for (size_t i = row.seam + (size_t) fade; i < total; ++i)
            destination = destination && out[i] == SignalReader::fileSample (row.signal, row.destination + (juce::int64) (i - row.seam));

        EXPECT_TRUE (destination) << "after the fade the output is exactly the destination";

        // From the last sample before the seam to the first after the fade.
        float largestStep = 0.0f;
        float previous = row.seam > 0 ? out[row.seam - 1] : SignalReader::fileSample (row.signal, before - 1);

        for (size_t i = row.seam; i <= row.seam + (size_t) fade; ++i)
        {
            largestStep = juce::jmax (largestStep, std::abs (out[i] - previous));
            previous = out[i];
        }

        const float bound = largestOwnStep (row.signal) + 2.0f * kPeak / (float) (fade + 1) + 1.0e-6f;
        EXPECT_LE (largestStep, bound);
        RecordProperty (juce::String (row.what).replaceCharacter (' ', '_').toStdString(), std::to_string (largestStep));
    }
}

// The old continuation is read ahead through the transport; near the end of
// the file that must not make the transport see its stream finish.
TEST_F (JumpSeamTest, AJumpPointAtTheVeryEndOfTheFileStillLands)
{
    const int fade = quentorAudioSource::seamFadeLength (kRate);

    for (const juce::int64 aheadOfEnd : { juce::int64 { 200 }, juce::int64 { 60 }, juce::int64 { 10 } })
    {
        SCOPED_TRACE ("jump point " + std::to_string (aheadOfEnd) + " samples before the end");
        Player player (sineThenInverted);
        player.transport.setNextReadPosition (kLength - aheadOfEnd - 3000);
        player.render (512, { 512 });

        const juce::int64 from = kLength - aheadOfEnd;
        player.jumpSource.scheduleJump (secondsOfSample (from), secondsOfSample (1000));
        const auto out = player.render (4000, { 512 });

        ASSERT_TRUE (player.transport.isPlaying());
        EXPECT_FALSE (player.jumpSource.isJumpPending());

        // The read position is 3 samples ahead of the output.
        const size_t seam = (size_t) (from - (kLength - aheadOfEnd - 3000 + 512 + 3));

        for (size_t i = seam + (size_t) fade; i < out.size(); ++i)
            ASSERT_EQ (out[i], sineThenInverted (1000 + (juce::int64) (i - seam))) << "at " << i;
    }
}

// The same for a file at a quarter of the device rate, whose resampler reads
// further ahead of its output.
TEST_F (JumpSeamTest, AJumpPointAtTheVeryEndOfAResampledFileStillLands)
{
    constexpr double fileRate = kRate / 4;
    constexpr juce::int64 outputLength = 4 * kLength;

    for (const juce::int64 aheadOfEnd : { juce::int64 { 300 }, juce::int64 { 100 }, juce::int64 { 20 } })
    {
        SCOPED_TRACE ("jump point " + std::to_string (aheadOfEnd) + " output samples before the end");
        Player player (sineThenInverted, 512, true, fileRate);
        player.transport.setNextReadPosition (outputLength - aheadOfEnd - 3000);
        player.render (512, { 512 });

        player.jumpSource.scheduleJump ((double) (outputLength - aheadOfEnd) / kRate, 1.0);
        player.render (4000, { 512 });

        EXPECT_TRUE (player.transport.isPlaying());
        EXPECT_FALSE (player.jumpSource.isJumpPending());
        // The jump point came 3000 - 512 samples into the 4000 rendered.
        EXPECT_NEAR ((double) player.transport.getNextReadPosition(), kRate + 4000.0 - (3000.0 - 512.0), 64.0);
    }
}

// Stop during a fade: the transport fades its block out as ever, and the
// old continuation goes on fading out beside it, so nothing steps.
TEST_F (JumpSeamTest, StopDuringTheFadeStaysSmooth)
{
    const int fade = quentorAudioSource::seamFadeLength (kRate);
    Player player (sineThenInverted, 16);
    player.transport.setNextReadPosition (1013);
    auto out = player.render (512, { 16 });

    player.jumpSource.scheduleJump (secondsOfSample (player.transport.getNextReadPosition() + 8), secondsOfSample (kHalf + 50033));
    const auto seamBlocks = player.render (32, { 16 });
    out.insert (out.end(), seamBlocks.begin(), seamBlocks.end());

    // The seam came 8 samples into those 32: the Stop lands in the next
    // block, 24 samples into the fade.
    const size_t seam = 512 + 8;
    const size_t stopBlockEnd = out.size() + 16;
    ASSERT_LT (stopBlockEnd, seam + (size_t) fade);

    playbacktest::stopInTheNextBlock (player.transport, [&]
    {
        const auto block = player.render (16, { 16 });
        out.insert (out.end(), block.begin(), block.end());
    });

    const auto after = player.render ((size_t) fade + 64, { 16 });
    out.insert (out.end(), after.begin(), after.end());

    float largestStep = 0.0f;

    for (size_t i = 1; i < out.size(); ++i)
        largestStep = juce::jmax (largestStep, std::abs (out[i] - out[i - 1]));

    float oldContinuationAfterTheStop = 0.0f;

    for (size_t i = stopBlockEnd; i < seam + (size_t) fade; ++i)
        oldContinuationAfterTheStop = juce::jmax (oldContinuationAfterTheStop, std::abs (out[i]));

    EXPECT_LE (largestStep, largestOwnStep (sineThenInverted) + 2.0f * kPeak / (float) (fade + 1) + 1.0e-6f);
    EXPECT_GT (oldContinuationAfterTheStop, 0.1f) << "the Stop came inside the fade, whose old continuation fades on";
    EXPECT_EQ (out.back(), 0.0f) << "silence once both have faded out";
}

// A move during the fade of a jump: the new fade starts from what was being
// heard, the first fade's mix, and the output is the move's destination
// once its own fade has run.
TEST_F (JumpSeamTest, ASeamInsideARunningFadeStartsFromWhatWasHeard)
{
    const int fade = quentorAudioSource::seamFadeLength (kRate);
    Player player (sineThenInverted, 64);
    player.transport.setNextReadPosition (1013);
    player.render (512, { 64 });

    // The jump lands 20 samples into the next block of 64; the move comes at
    // the block after it, 44 samples into the first fade.
    player.jumpSource.scheduleJump (secondsOfSample (player.transport.getNextReadPosition() + 20), secondsOfSample (kHalf + 50045));
    auto out = player.render (64, { 64 });
    player.jumpSource.moveNow (secondsOfSample (2000));
    const auto rest = player.render ((size_t) fade + 500, { 64 });
    out.insert (out.end(), rest.begin(), rest.end());

    float largestStep = 0.0f;

    for (size_t i = 1; i < 64 + (size_t) fade; ++i)
        largestStep = juce::jmax (largestStep, std::abs (out[i] - out[i - 1]));

    EXPECT_LE (largestStep, largestOwnStep (sineThenInverted) + 2.0f * kPeak / (float) (fade + 1) + 1.0e-6f);

    for (size_t i = 64 + (size_t) fade; i < out.size(); ++i)
        ASSERT_EQ (out[i], sineThenInverted (2000 + (juce::int64) (i - 64))) << "at " << i;
}

TEST_F (JumpSeamTest, AMoveWhileStoppedSetsThePositionAtOnce)
{
    Player player (sineThenInverted, 512, false);
    player.jumpSource.moveNow (2.5);
    EXPECT_EQ (player.jumpSource.getPosition(), 2.5);
}
