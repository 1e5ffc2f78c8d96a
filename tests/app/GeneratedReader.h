#pragma once

// A stereo 32-bit float "file" for the playback tests, made of a function:
// sample k of channel ch is sample (ch, k), and outside [0, length) the file
// reads silence. The function runs on whatever thread reads the file, so it
// must be a pure function of its arguments.

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <utility>

namespace playbacktest
{
    class GeneratedReader : public juce::AudioFormatReader
    {
    public:
        using Sample = std::function<float (int channel, juce::int64 k)>;

        GeneratedReader (juce::int64 length, double rate, Sample sampleOf)
            : juce::AudioFormatReader (nullptr, "generated"), sample (std::move (sampleOf))
        {
            sampleRate = rate;
            lengthInSamples = length;
            numChannels = 2;
            bitsPerSample = 32;
            usesFloatingPointData = true;
        }

        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            for (int ch = 0; ch < numDestChannels; ++ch)
            {
                if (destChannels[ch] == nullptr)
                    continue;

                auto* dest = reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer;

                for (int i = 0; i < numSamples; ++i)
                {
                    const juce::int64 k = startSampleInFile + i;
                    dest[i] = (k >= 0 && k < lengthInSamples) ? sample (ch, k) : 0.0f;
                }
            }

            return true;
        }

    private:
        Sample sample;
    };
}
