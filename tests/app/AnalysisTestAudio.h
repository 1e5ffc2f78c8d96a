#pragma once

// Pieces of audio for the analysis tests, made by the tests themselves:
// a drum pattern whose sections repeat sample for sample, a few clicks in
// silence, and silence; and WAV files of them in a per-process temp folder.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace analysistest
{
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kBpm = 120.0;
    constexpr int kBeatsPerBar = 4;
    constexpr int kBarsPerSection = 8;

    class Noise
    {
    public:
        explicit Noise (uint32_t seed) : state (seed) {}
        float next()    // uniform in [-1, 1)
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return (float) state / 2147483648.0f - 1.0f;
        }
    private:
        uint32_t state;
    };

    // One section of kBarsPerSection bars: kick on 1, snare on 3, hi-hat on
    // every eighth, and a sustained chord and band of noise of the section's
    // own pitch, so that sections differ in timbre but share the beat.
    inline juce::AudioBuffer<float> renderSection (int section, double sampleRate, int channels)
    {
        const double beat = 60.0 / kBpm;
        const int length = (int) std::lround (beat * kBeatsPerBar * kBarsPerSection * sampleRate);
        juce::AudioBuffer<float> out (channels, length);
        out.clear();
        auto* mono = out.getWritePointer (0);
        Noise noise (0x9e3779b9u + (uint32_t) section * 7919u);

        static const double roots[] = { 110.0, 146.83, 98.0, 130.81 };
        const double root = roots[section % 4];
        for (int i = 0; i < length; ++i)
        {
            const double t = (double) i / sampleRate;
            const double chord = std::sin (2 * kPi * root * t) + 0.6 * std::sin (2 * kPi * root * 1.26 * t)
                               + 0.5 * std::sin (2 * kPi * root * 1.5 * t) + 0.3 * std::sin (2 * kPi * root * 4.0 * t);
            mono[i] = (float) (0.08 * chord) + 0.01f * (float) (section + 1) * noise.next();
        }

        const int beats = kBeatsPerBar * kBarsPerSection;
        for (int k = 0; k < beats; ++k)
        {
            const int at = (int) std::lround (k * beat * sampleRate);
            const int inBar = k % kBeatsPerBar;
            if (inBar == 0)
                for (int i = 0; i < (int) (0.12 * sampleRate) && at + i < length; ++i)
                {
                    const double s = i / sampleRate;
                    mono[at + i] += (float) (0.8 * std::exp (-s / 0.05) * std::sin (2 * kPi * (60.0 - 150.0 * s) * s));
                }
            if (inBar == 2)
                for (int i = 0; i < (int) (0.1 * sampleRate) && at + i < length; ++i)
                    mono[at + i] += (float) (0.4 * std::exp (-(i / sampleRate) / 0.03)) * noise.next();
            for (int half = 0; half < 2; ++half)
            {
                const int hat = at + (int) std::lround (half * beat / 2 * sampleRate);
                for (int i = 0; i < (int) (0.01 * sampleRate) && hat + i < length; ++i)
                    mono[hat + i] += 0.12f * (float) std::exp (-(i / sampleRate) / 0.003) * noise.next();
            }
        }
        for (int c = 1; c < channels; ++c)
            out.copyFrom (c, 0, out, 0, 0, length);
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
        ~TempFolder() { dir.deleteRecursively(); }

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
