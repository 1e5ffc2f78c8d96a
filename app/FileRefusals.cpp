#include "app/FileRefusals.h"

#include "vectorlib/vynfErrors.h"

#include <cmath>

namespace FileRefusals
{
    const char* const kNoAudioDataMessage = "Sorry, no audio data found in file.";

    juce::String sampleRateMessage (double sampleRate)
    {
        // Rates reach here as the whole hertz a header holds.
        const auto shown = std::isfinite (sampleRate) && std::abs (sampleRate) < 1.0e15
                               ? juce::String ((juce::int64) sampleRate)
                               : juce::String (sampleRate);
        return "Sorry, sample rates from " + juce::String ((int) kMinSampleRate) + " Hz to "
             + juce::String ((int) kMaxSampleRate) + " Hz are supported (this file: " + shown + " Hz).";
    }

    juce::String channelCountMessage (int numChannels)
    {
        return "Sorry, files with up to " + juce::String (kVynMaxChannels)
             + " channels are supported (this file: " + juce::String (numChannels) + " channels).";
    }

    juce::String refusalAtOpen (juce::int64 length, double sampleRate, int numChannels)
    {
        if (numChannels <= 0 || ! (sampleRate > 0.0) || length <= 0)
            return kNoAudioDataMessage;

        if (numChannels > kVynMaxChannels)
            return channelCountMessage (numChannels);

        if (sampleRate < kMinSampleRate || sampleRate > kMaxSampleRate)
            return sampleRateMessage (sampleRate);

        return {};
    }
}
