#include "app/SampleRateRefusal.h"

#include <cmath>

namespace
{
    juce::String wholeHertz (double rate)
    {
        // A header may hold any 80-bit value: print what fits, never convert what does not.
        constexpr double kLargestPrinted = 1.0e15;

        if (! (std::abs (rate) < kLargestPrinted))
            return juce::String (rate);

        return juce::String ((juce::int64) std::llround (rate));
    }
}

juce::String sampleRateRefusalText (double fileRate)
{
    return "Sorry, sample rates from " + wholeHertz (kLowestFileSampleRate) + " Hz to "
         + wholeHertz (kHighestFileSampleRate) + " Hz are supported (this file: " + wholeHertz (fileRate) + " Hz).";
}
