#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/*
    Plays its input with every sample that is not a finite number (NaN or
    infinite, as a damaged float file may hold) as 0, so that such a sample
    is heard as one sample of silence and never reaches the resampler, the
    device or an analyser. Finite samples pass unchanged, whatever their size.

    Sits between a file's reader source and the transport; it does not own
    its input. The static helpers serve any code that needs the same for a
    block of its own. Threads: those of the input; nothing is locked or
    allocated per block.
*/
class FiniteAudioSource : public juce::PositionableAudioSource
{
public:
    explicit FiniteAudioSource (juce::PositionableAudioSource* input);
    ~FiniteAudioSource() override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill) override;

    void setNextReadPosition (juce::int64 newPosition) override;
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override;
    bool isLooping() const override;
    void setLooping (bool shouldLoop) override;

    //==============================================================================
    // Whether all numSamples samples are finite.
    static bool allFinite (const float* samples, int numSamples) noexcept;
    // Replaces every sample that is not finite by 0.
    static void silenceNonFinite (float* samples, int numSamples) noexcept;
    // Copies numSamples samples, every one that is not finite as 0.
    static void copyFinite (float* destination, const float* source, int numSamples) noexcept;

private:
    juce::PositionableAudioSource* input;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FiniteAudioSource)
};
