#pragma once

// Pieces of audio for the analysis tests, made by the tests themselves:
// a drum pattern whose sections repeat sample for sample, a few clicks in
// silence, and silence; and WAV files of them in a per-process temp folder.

#include "bench/TestPiece.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

namespace analysistest
{
    constexpr double kBpm = 120.0;
    using testpiece::kBeatsPerBar;
    using testpiece::kBarsPerSection;
    using testpiece::Noise;

    // One section of kBarsPerSection bars: kick on 1, snare on 3, hi-hat on
    // every eighth, and a sustained chord and band of noise of the section's
    // own pitch, so that sections differ in timbre but share the beat.
    inline juce::AudioBuffer<float> renderSection (int section, double sampleRate, int channels)
    {
        static const double roots[] = { 110.0, 146.83, 98.0, 130.81 };
        const auto mono = testpiece::renderSectionOf (0x9e3779b9u + (uint32_t) section * 7919u, roots[section % 4],
                                                      0.01f * (float) (section + 1), kBpm, sampleRate);
        juce::AudioBuffer<float> out (channels, (int) mono.size());
        for (int c = 0; c < channels; ++c)
            out.copyFrom (c, 0, mono.data(), (int) mono.size());
        return out;
    }

    // Sections named by letters ("ABCABC"): equal letters are equal samples.
    inline juce::AudioBuffer<float> renderPiece (const std::string& layout, double sampleRate, int channels)
    {
        juce::AudioBuffer<float> sections[4];
        for (int s = 0; s < 4; ++s)
            sections[s] = renderSection (s, sampleRate, channels);
        const int per = sections[0].getNumSamples();
        juce::AudioBuffer<float> out (channels, per * (int) layout.size());
        for (size_t i = 0; i < layout.size(); ++i)
            for (int c = 0; c < channels; ++c)
                out.copyFrom (c, (int) i * per, sections[(layout[i] - 'A') % 4], c, 0, per);
        return out;
    }

    // Silence with a 5 ms noise click at each time (seconds).
    inline juce::AudioBuffer<float> renderClicks (double seconds, std::initializer_list<double> clicks,
                                                  double sampleRate, int channels)
    {
        juce::AudioBuffer<float> out (channels, (int) std::lround (seconds * sampleRate));
        out.clear();
        Noise noise (77);
        for (double t : clicks)
        {
            const int at = (int) std::lround (t * sampleRate);
            for (int i = 0; i < (int) (0.005 * sampleRate) && at + i < out.getNumSamples(); ++i)
                for (int c = 0; c < channels; ++c)
                    out.setSample (c, at + i, 0.9f * (float) std::exp (-(i / sampleRate) / 0.001) * noise.next());
        }
        return out;
    }

    inline juce::AudioBuffer<float> renderSilence (double seconds, double sampleRate, int channels)
    {
        juce::AudioBuffer<float> out (channels, (int) std::lround (seconds * sampleRate));
        out.clear();
        return out;
    }

    // A folder of this process's WAV files, removed with the object.
    struct TempFolder
    {
        TempFolder()
            : dir (juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("kestrin_analysis_" + juce::Uuid().toString()))
        {
            dir.createDirectory();
        }
        // Removed by the system's own walk: the framework's lists a name
        // that is not UTF-8 into a string too short for it.
        ~TempFolder() { std::filesystem::remove_all (dir.getFullPathName().toStdString()); }

        // Writes a 16-bit WAV and returns it.
        juce::File write (const juce::String& name, const juce::AudioBuffer<float>& audio, double sampleRate) const
        {
            auto file = dir.getChildFile (name);
            file.deleteFile();
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::FileOutputStream (file), sampleRate,
                                     (unsigned int) audio.getNumChannels(), 16, {}, 0));
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
            return file;
        }

        juce::File dir;
    };
}
