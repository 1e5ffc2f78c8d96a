/*
 * Forwards every call to the input it was given. After each block is filled, it zeroes in place
 * any sample that is not finite, only within the block's range of each channel. The static helpers
 * do the scanning, zeroing and copying, and the block path uses the first two.
 */
#include "app/FiniteAudioSource.h"

#include <cmath>

FiniteAudioSource::FiniteAudioSource (juce::PositionableAudioSource* inputToUse) : input (inputToUse)
{
    // Every method dereferences input without checking, so a null input must not be passed.
    jassert (input != nullptr);
}

FiniteAudioSource::~FiniteAudioSource() = default;

void FiniteAudioSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    input->prepareToPlay (samplesPerBlockExpected, sampleRate);
}

void FiniteAudioSource::releaseResources()
{
    input->releaseResources();
}

void FiniteAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill)
{
    // The input fills the block first; only startSample up to startSample + numSamples is then
    // checked, and the rest of the buffer stays as it was.
    input->getNextAudioBlock (bufferToFill);

    auto& buffer = *bufferToFill.buffer;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float* samples = buffer.getReadPointer (c, bufferToFill.startSample);

        // Reading first keeps a cleared buffer marked as cleared.
        if (! allFinite (samples, bufferToFill.numSamples))
            silenceNonFinite (buffer.getWritePointer (c, bufferToFill.startSample), bufferToFill.numSamples);
    }
}

void FiniteAudioSource::setNextReadPosition (juce::int64 newPosition)  { input->setNextReadPosition (newPosition); }
juce::int64 FiniteAudioSource::getNextReadPosition() const             { return input->getNextReadPosition(); }
juce::int64 FiniteAudioSource::getTotalLength() const                  { return input->getTotalLength(); }
bool FiniteAudioSource::isLooping() const                              { return input->isLooping(); }
void FiniteAudioSource::setLooping (bool shouldLoop)                   { input->setLooping (shouldLoop); }

//==============================================================================
bool FiniteAudioSource::allFinite (const float* samples, int numSamples) noexcept
{
    // Stops at the first sample that is not finite; zero or negative numSamples gives true.
    for (int i = 0; i < numSamples; ++i)
        if (! std::isfinite (samples[i]))
            return false;

    return true;
}

void FiniteAudioSource::silenceNonFinite (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        if (! std::isfinite (samples[i]))
            samples[i] = 0.0f;
}

void FiniteAudioSource::copyFinite (float* destination, const float* source, int numSamples) noexcept
{
    // Every destination sample is written, so the destination needs no clearing first.
    for (int i = 0; i < numSamples; ++i)
        destination[i] = std::isfinite (source[i]) ? source[i] : 0.0f;
}
