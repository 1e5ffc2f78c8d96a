/*
 * Checks that FiniteAudioSource turns NaN and infinite samples from its input into zero while
 * passing every finite sample through unchanged to the bit, and that position, length and looping
 * are simply those of the source it wraps. Each test wraps a juce::MemoryAudioSource holding a 441
 * Hz tone. The last test feeds the result into a resampling AudioTransportSource to show that
 * damaged samples never reach the resampler's state.
 */
#include "app/FiniteAudioSource.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();

    // A stereo source of 4000 frames of a 441 Hz tone, with damaged samples
    // planted where the test says.
    juce::AudioBuffer<float> tone (int frames)
    {
        juce::AudioBuffer<float> audio (2, frames);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                audio.setSample (c, i, 0.5f * (float) std::sin (2.0 * 3.14159265358979 * 441.0 * i / 44100.0));
        return audio;
    }
}

TEST (FiniteAudioSource, NonFiniteSamplesBecomeZeroAndEveryOtherPassesBitForBit)
{
    struct Row { float value; bool kept; const char* why; };
    const Row rows[] = {
        { kNaN, false, "a NaN" },
        { -kNaN, false, "a NaN with its sign set" },
        { kInf, false, "plus infinity" },
        { -kInf, false, "minus infinity" },
        { 1.0e30f, true, "a huge but finite sample stays" },
        { -std::numeric_limits<float>::max(), true, "the most negative float stays" },
        { std::numeric_limits<float>::denorm_min(), true, "a denormal stays" },
        { -0.0f, true, "minus zero stays minus zero" },
    };

    auto audio = tone (64);
    // Row i goes to channel i % 2 at frame 3 + 7i, so the eight rows sit at frames 3 to 52 and
    // alternate channels; for example, minus infinity lands on channel 1, frame 24.
    for (int i = 0; i < (int) std::size (rows); ++i)
        audio.setSample (i % 2, 3 + 7 * i, rows[i].value);

    juce::MemoryAudioSource memory (audio, true);
    FiniteAudioSource finite (&memory);
    finite.prepareToPlay (64, 44100.0);
    juce::AudioBuffer<float> out (2, 70);
    out.clear();
    // The block starts at index 3 of a 70-sample buffer, so source frame i appears at out index 3
    // + i, which is why the reads below add 3.
    finite.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 3, 64));

    for (int i = 0; i < (int) std::size (rows); ++i)
    {
        const float got = out.getSample (i % 2, 3 + 3 + 7 * i);
        const float expected = rows[i].kept ? rows[i].value : 0.0f;
        // memcmp rather than float equality, since == would accept -0.0 for 0.0 and could never
        // match a NaN; replaced samples must be +0.0 exactly.
        EXPECT_EQ (std::memcmp (&got, &expected, sizeof (float)), 0) << rows[i].why << ": " << got;
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
        {
            const float in = audio.getSample (c, i);
            const float got = out.getSample (c, 3 + i);
            // Non-finite inputs were checked against zero above.
            if (std::isfinite (in))
                EXPECT_EQ (std::memcmp (&got, &in, sizeof (float)), 0) << "channel " << c << " sample " << i;
        }
    // Index 2 lies just before the block [3, 67) and index 67 just after it; both must stay
    // cleared.
    EXPECT_EQ (out.getSample (0, 2), 0.0f) << "nothing before the block's start";
    EXPECT_EQ (out.getSample (1, 67), 0.0f) << "nothing after its end";
}

TEST (FiniteAudioSource, PositionLengthAndLoopingAreTheInputs)
{
    auto audio = tone (4000);
    juce::MemoryAudioSource memory (audio, true);
    FiniteAudioSource finite (&memory);

    EXPECT_EQ (finite.getTotalLength(), 4000);
    finite.setNextReadPosition (1234);
    EXPECT_EQ (memory.getNextReadPosition(), 1234);
    EXPECT_EQ (finite.getNextReadPosition(), 1234);
    finite.setLooping (true);
    EXPECT_TRUE (memory.isLooping());
    EXPECT_TRUE (finite.isLooping());
}

TEST (FiniteAudioSource, AResamplingTransportAfterItNeverPlaysNaN)
{
    // The transport's resampler keeps state from block to block: one NaN
    // reaching it would make the rest of the file NaN.
    auto audio = tone (44100);
    audio.setSample (0, 1000, kNaN);
    audio.setSample (1, 1001, kInf);
    juce::MemoryAudioSource memory (audio, true);
    FiniteAudioSource finite (&memory);

    juce::AudioTransportSource transport;
    // The file rate of 44100 against a device at 48000 makes the transport resample.
    transport.setSource (&finite, 0, nullptr, 44100.0, 2);
    transport.prepareToPlay (512, 48000.0);
    transport.start();

    juce::AudioBuffer<float> out (2, 512);
    float loudestLate = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        out.clear();
        transport.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << "block " << block << ", channel " << c;
                // Blocks from 11 on start at output sample 5632, far past the damaged input frames
                // 1000 and 1001.
                if (block > 10)
                    loudestLate = juce::jmax (loudestLate, std::abs (out.getSample (c, i)));
            }
    }
    EXPECT_GT (loudestLate, 0.4f) << "the tone plays on after the damaged samples";
    transport.setSource (nullptr);
}
