/*
 * Each device callback is forwarded to the inner callback before any flag or counter changes, so
 * whatever the message thread reads is never ahead of what the inner callback has been told.
 * isSilentFor turns the bare block counter into elapsed silence by keeping the last count it saw
 * and the time it saw it change.
 */
#include "app/AudioOutputWatch.h"

// Until the first block is counted, silence is measured from construction.
AudioOutputWatch::AudioOutputWatch (juce::AudioIODeviceCallback& innerCallback)
    : inner (innerCallback), lastBlockSeenMs (juce::Time::getMillisecondCounterHiRes())
{
}

void AudioOutputWatch::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                         float* const* outputChannelData, int numOutputChannels,
                                                         int numSamples,
                                                         const juce::AudioIODeviceCallbackContext& context)
{
    inner.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData,
                                            numOutputChannels, numSamples, context);
    // Relaxed order is enough: the counter is only compared for change, never used to order other
    // data.
    blocks.fetch_add (1, std::memory_order_relaxed);
}

void AudioOutputWatch::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    inner.audioDeviceAboutToStart (device);
    running.store (true, std::memory_order_release);
    // started stays true after a stop; only running is cleared, and a restart sets it again.
    started.store (true, std::memory_order_release);
}

void AudioOutputWatch::audioDeviceStopped()
{
    inner.audioDeviceStopped();
    running.store (false, std::memory_order_release);
}

void AudioOutputWatch::audioDeviceError (const juce::String& errorMessage)
{
    inner.audioDeviceError (errorMessage);
    failed.store (true, std::memory_order_release);
}

bool AudioOutputWatch::hasStarted() const noexcept
{
    return started.load (std::memory_order_acquire);
}

bool AudioOutputWatch::hasStoppedOrFailed() const noexcept
{
    return failed.load (std::memory_order_acquire) || ! running.load (std::memory_order_acquire);
}

bool AudioOutputWatch::isSilentFor (double milliseconds)
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto counted = blocks.load (std::memory_order_relaxed);

    // Example: if a call at 1000 ms sees a new count, it records 1000 and returns false; with a
    // limit of 500, a call at 1500 ms or later without a new block returns true.
    if (counted != blocksSeen)
    {
        blocksSeen = counted;
        lastBlockSeenMs = now;
        return false;
    }

    return now - lastBlockSeenMs >= milliseconds;
}
