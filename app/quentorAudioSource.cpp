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

    // The transport's output samples per second; empty while it has no
    // length. Rounded, not truncated: total / (total / rate) often comes out
    // a hair below the rate in double, and a rate one too low would move a
    // jump at t seconds by about t samples.
    std::optional<juce::int64> outputSamplesPerSecond (const juce::AudioTransportSource& transport)
    {
        const double lengthSeconds = transport.getLengthInSeconds();

        if (! (lengthSeconds > 0.0) || ! std::isfinite (lengthSeconds))
            return std::nullopt;

        return (juce::int64) std::llround ((double) transport.getTotalLength() / lengthSeconds);
    }

    // The old continuation is read only while the transport has more than
    // this many output samples of its file left. Reading closer to the end
    // would let the transport see its stream finish and stop playing before
    // the destination is reached. The resampler reads up to about 4 source
    // samples ahead of its output, 4 / q output samples (q: file rate /
    // device rate), so 64 is enough for files down to a sixteenth of the
    // device rate. What lies beyond is at most the last 1.5 ms of the file,
    // and is taken as silence.
    constexpr juce::int64 kEndGuardSamples = 64;
}

quentorAudioSource::quentorAudioSource (juce::AudioTransportSource* transport, bool deleteSource,
                                        juce::CriticalSection& lockOfTheCallback)
    : source (transport, deleteSource), callbackLock (lockOfTheCallback)
{
}

quentorAudioSource::~quentorAudioSource() = default;

void quentorAudioSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    source->prepareToPlay (samplesPerBlockExpected, sampleRate);

    fadeLength = seamFadeLength (sampleRate);
    fadeDone = fadeLength;
    maxRenderSamples = juce::jmax (1, samplesPerBlockExpected);

    for (auto& scratch : fadeScratch)
        scratch.setSize (kFadeChannels, fadeLength);
}

void quentorAudioSource::releaseResources()
{
    source->releaseResources();

    fadeLength = 0;
    fadeDone = 0;

    for (auto& scratch : fadeScratch)
        scratch.setSize (0, 0);
}

void quentorAudioSource::scheduleJump (double fromSeconds, double toSeconds)
{
    if (jumpPending.load (std::memory_order_acquire))
        return;

    const auto rate = outputRate();

    if (! rate)
        return;

    const auto from = secondsToSamples (fromSeconds, *rate);
    const auto to = secondsToSamples (toSeconds, *rate);

    if (! from || ! to)
        return;

    jumpFromSample = *from;
    jumpToSample = *to;
    jumpPending.store (true, std::memory_order_release);
}

void quentorAudioSource::moveNow (double toSeconds)
{
    if (std::isnan (toSeconds))
        return;

    if (const auto rate = outputRate(); source->isPlaying() && rate)
    {
        moveRequest.store (*secondsToSamples (toSeconds, *rate), std::memory_order_release);
        return;
    }

    // Nothing is heard while stopped, so there is no seam to smooth; and a
    // stopped device may not call back to take a request. An earlier request
    // not yet taken must not undo this one later. Under the callback lock the
    // audio thread is outside the chain, and the end is published with the
    // position, so that Play after the end never sees the end of the
    // previous run.
    const juce::ScopedLock outsideTheCallback (callbackLock);
    moveRequest.store (kNoMove, std::memory_order_release);
    source->setPosition (toSeconds);
    publishPlayedToEnd();
}

double quentorAudioSource::getPosition() const
{
    const juce::ScopedLock outsideTheCallback (callbackLock);
    return source->getCurrentPosition();
}

std::optional<juce::int64> quentorAudioSource::outputRate() const
{
    // The device's rate changes in prepareToPlay, inside the callback lock.
    const juce::ScopedLock outsideTheCallback (callbackLock);
    return outputSamplesPerSecond (*source);
}

int quentorAudioSource::seamFadeLength (double sampleRate)
{
    constexpr double kFadeSeconds = 0.003;
    return juce::jmax (1, juce::roundToInt (kFadeSeconds * sampleRate));
}

bool quentorAudioSource::isJumpPending() const
{
    return jumpPending.load (std::memory_order_acquire);
}

void quentorAudioSource::publishPlayedToEnd()
{
    // The transport's own test reads its source's position, which is why
    // this runs only where nothing else can move it: inside the callback or
    // under its lock. It does not look for a source itself.
    playedToEnd.store (source->getTotalLength() > 0 && source->hasStreamFinished(), std::memory_order_release);
}

void quentorAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // Whichever way the block is rendered, the end is published after it.
    const juce::ScopeGuard publishAfterTheBlock { [this] { publishPlayedToEnd(); } };

    // A move takes effect at the block's first sample, before a pending jump
    // is measured against the read position it leaves.
    if (const auto move = moveRequest.exchange (kNoMove, std::memory_order_acquire); move != kNoMove)
    {
        if (source->isPlaying())
            beginSeam (move);
        else
            source->setNextReadPosition (move);
    }

    if (jumpPending.load (std::memory_order_acquire))
    {
        if (! source->isPlaying())
        {
            // Stop and the end of the file drop a pending jump, so that the
            // next start plays from where the transport was put, not from a
            // destination that belonged to the previous run.
            jumpPending.store (false, std::memory_order_release);
        }
        else
        {
            const juce::int64 n = info.numSamples;

            // Taken from the read position in every block rather than counted
            // down, so that a device block that began before the jump was
            // scheduled, or a cue that moved the transport meanwhile, cannot
            // shift the jump point. r: output samples until the jump point,
            // negative once it has passed.
            const juce::int64 r = jumpFromSample - source->getNextReadPosition();

            if (r < n)
            {
                const int beforeSeam = (int) juce::jmax (juce::int64 { 0 }, r);
                renderAndFade ({ info.buffer, info.startSample, beforeSeam });

                // A small overshoot keeps the timing of what follows
                // (destination plus the overshoot); a large one can only come
                // from the transport having been moved, and then the
                // destination itself is the place to go.
                const bool overshotByMoreThanABlock = r < -n;
                beginSeam (overshotByMoreThanABlock ? jumpToSample : jumpToSample - juce::jmin (juce::int64 { 0 }, r));

                jumpPending.store (false, std::memory_order_release);
                renderAndFade ({ info.buffer, info.startSample + beforeSeam, info.numSamples - beforeSeam });
                return;
            }
        }
    }

    renderAndFade (info);
}

void quentorAudioSource::beginSeam (juce::int64 toSample)
{
    if (fadeLength > 0)
    {
        auto& running = fadeScratch[fadeFrom];
        auto& next = fadeScratch[1 - fadeFrom];
        next.clear();

        // In pieces no longer than a device block, so that the transport's
        // resampler never has to grow its buffer here.
        for (int done = 0; done < fadeLength;)
        {
            const juce::int64 left = source->getTotalLength() - source->getNextReadPosition() - kEndGuardSamples;
            const int count = (int) juce::jmin ((juce::int64) (fadeLength - done), (juce::int64) maxRenderSamples, left);

            if (count <= 0)
                break;

            source->getNextAudioBlock ({ &next, done, count });
            done += count;
        }

        // A seam inside a running fade: what would have been heard from here
        // on is that fade's own mix.
        for (int ch = 0; ch < kFadeChannels; ++ch)
        {
            const float* old = running.getReadPointer (ch);
            float* mixed = next.getWritePointer (ch);

            for (int k = fadeDone; k < fadeLength; ++k)
            {
                const float g = fadeInGain (k);
                mixed[k - fadeDone] = (1.0f - g) * old[k] + g * mixed[k - fadeDone];
            }
        }

        fadeFrom = 1 - fadeFrom;
        fadeDone = 0;
    }

    source->setNextReadPosition (toSample);
}

void quentorAudioSource::renderAndFade (const juce::AudioSourceChannelInfo& info)
{
    if (info.numSamples <= 0)
        return;

    source->getNextAudioBlock (info);

    const int count = juce::jmin (info.numSamples, fadeLength - fadeDone);

    if (count <= 0)
        return;

    const auto& running = fadeScratch[fadeFrom];
    const int channels = juce::jmin (info.buffer->getNumChannels(), kFadeChannels);

    for (int ch = 0; ch < channels; ++ch)
    {
        const float* old = running.getReadPointer (ch, fadeDone);
        float* out = info.buffer->getWritePointer (ch, info.startSample);

        for (int i = 0; i < count; ++i)
        {
            const float g = fadeInGain (fadeDone + i);
            out[i] = (1.0f - g) * old[i] + g * out[i];
        }
    }

    fadeDone += count;
}

float quentorAudioSource::fadeInGain (int k) const noexcept
{
    // k = 0 is the seam's first sample; the gain rises by the same step from
    // the sample before the seam (0) to the first one after the fade (1).
    return (float) (k + 1) / (float) (fadeLength + 1);
}
