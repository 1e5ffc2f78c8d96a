/*
 * Checks the refusal text for a file's unsupported sample rate: one fixed sentence naming the
 * 11025 to 384000 Hz range, with the file's rate rounded to whole hertz (11024.6 gives 11025) up
 * to 2147483647. The text must still be produced for 1e300 and NaN, where only its start or its
 * end is compared.
 */
#include "app/SampleRateRefusal.h"

#include <gtest/gtest.h>

#include <limits>

TEST (SampleRateRefusal, TheMessageNamesTheRangeAndTheFilesRateInWholeHertz)
{
    struct Row { double rate; const char* shown; const char* why; };
    const Row rows[] = {
        { 8000.0, "8000", "a telephone rate" },
        { 11024.6, "11025", "rounded, not cut" },
        { 8.5e6, "8500000", "far above the range" },
        { 2147483647.0, "2147483647", "the largest rate a header's 32 bits hold" },
        { 0.0, "0", "no rate at all" },
    };
    for (const auto& row : rows)
        EXPECT_EQ (sampleRateRefusalText (row.rate),
                   juce::String ("Sorry, sample rates from 11025 Hz to 384000 Hz are supported (this file: ")
                       + row.shown + " Hz).") << row.why;

    // An 80-bit AIFF rate may be anything: the text is still made.
    EXPECT_TRUE (sampleRateRefusalText (1.0e300).startsWith ("Sorry, sample rates from 11025 Hz to 384000 Hz"));
    EXPECT_TRUE (sampleRateRefusalText (std::numeric_limits<double>::quiet_NaN()).endsWith (" Hz)."));
}
