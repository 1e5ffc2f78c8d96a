#include "app/quentorAudioSource.h"

#include <cmath>
#include <optional>

namespace
{
    // seconds × rate truncated toward zero. Saturates instead of wrapping, at
    // ±2^53 samples (over 6000 years at 44.1 kHz): exact in double and far
    // enough from the int64 limits that the transport's own rate conversion
    // and the overshoot arithmetic cannot overflow. Empty for a time that is
    // not a number.
    std::optional<juce::int64> secondsToSamples (double seconds, juce::int64 samplesPerSecond)
    {
        const double samples = seconds * (double) samplesPerSecond;

        if (std::isnan (samples))
            return std::nullopt;

        constexpr juce::int64 limit = juce::int64 { 1 } << 53;

        if (samples >= (double) limit)
            return limit;

        if (samples <= (double) -limit)
            return -limit;

        return (juce::int64) samples;
    }
}

quentorAudioSource::quentorAudioSource (juce::AudioTransportSource* transport, bool deleteSource)
    : source (transport, deleteSource)
{
}

quentorAudioSource::~quentorAudioSource() = default;

void quentorAudioSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    source->prepareToPlay (samplesPerBlockExpected, sampleRate);
}

void quentorAudioSource::releaseResources()
{
    source->releaseResources();
}

void quentorAudioSource::scheduleJump (double fromSeconds, double toSeconds)
{
    if (jumpPending.load (std::memory_order_acquire))
        return;

    const double lengthSeconds = source->getLengthInSeconds();

    if (! (lengthSeconds > 0.0) || ! std::isfinite (lengthSeconds))
        return;

    // Rounded, not truncated: total / (total / rate) often comes out a hair
    // below the rate in double, and a rate one too low would move a jump at
    // t seconds by about t samples.
    const auto samplesPerSecond = (juce::int64) std::llround ((double) source->getTotalLength() / lengthSeconds);

    const auto from = secondsToSamples (fromSeconds, samplesPerSecond);
    const auto to = secondsToSamples (toSeconds, samplesPerSecond);

    if (! from || ! to)
        return;

    jumpFromSample = *from;
    jumpToSample = *to;
    jumpPending.store (true, std::memory_order_release);
}

bool quentorAudioSource::isJumpPending() const
{
    return jumpPending.load (std::memory_order_acquire);
}

void quentorAudioSource::publishPlayedToEnd()
{
    // The transport's own test reads its source without looking for one.
    playedToEnd.store (source->getTotalLength() > 0 && source->hasStreamFinished(), std::memory_order_release);
}

void quentorAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // Whichever way the block is rendered, the end is published after it.
    const juce::ScopeGuard publishAfterTheBlock { [this] { publishPlayedToEnd(); } };

    if (! jumpPending.load (std::memory_order_acquire))
    {
        source->getNextAudioBlock (info);
        return;
    }

    // Stop and the end of the file drop a pending jump, so that the next
    // start plays from where the transport was put, not from a destination
    // that belonged to the previous run.
    if (! source->isPlaying())
    {
        jumpPending.store (false, std::memory_order_release);
        source->getNextAudioBlock (info);
        return;
    }

    const juce::int64 n = info.numSamples;

    // Taken from the read position in every block rather than counted down,
    // so that a device block that began before the jump was scheduled, or a
    // cue that moved the transport meanwhile, cannot shift the jump point.
    // r: output samples until the jump point, negative once it has passed.
    const juce::int64 r = jumpFromSample - source->getNextReadPosition();

    if (r >= n)
    {
        source->getNextAudioBlock (info);
        return;
    }

    if (r > 0)
    {
        // The jump point lies inside the block: the part before it from the
        // current place, the rest from the destination, both straight into
        // the block.
        const int before = (int) r;
        source->getNextAudioBlock ({ info.buffer, info.startSample, before });
        source->setNextReadPosition (jumpToSample);
        source->getNextAudioBlock ({ info.buffer, info.startSample + before, info.numSamples - before });
    }
    else
    {
        // A small overshoot keeps the timing of what follows (destination plus
        // the overshoot); a large one can only come from the transport having
        // been moved, and then the destination itself is the place to go.
        const bool overshotByMoreThanABlock = r < -n;
        source->setNextReadPosition (overshotByMoreThanABlock ? jumpToSample : jumpToSample - r);
        source->getNextAudioBlock (info);
    }

    jumpPending.store (false, std::memory_order_release);
}
