#pragma once

#include <juce_core/juce_core.h>

/*
    The sample rates the program analyses and plays, and what a user reads
    about a file outside them. The beat tracker takes nothing below the
    lower bound; above the upper bound no real recording exists and the
    analysers' buffers grow with the rate.
*/
constexpr double kLowestFileSampleRate = 11025.0;     // hertz
constexpr double kHighestFileSampleRate = 384000.0;   // hertz

// "Sorry, sample rates from 11025 Hz to 384000 Hz are supported (this file:
// 8000 Hz)." with the file's rate as a whole number of hertz.
juce::String sampleRateRefusalText (double fileRate);
