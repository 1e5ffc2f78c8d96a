#include "app/FileRefusals.h"

#include "vectorlib/vynfErrors.h"

#include <cmath>
#include <cstring>

namespace FileRefusals
{
    const char* const kNoAudioDataMessage = "Sorry, no audio data found in file.";

    static juce::String wholeHertz (double rate)
    {
        // A header may hold any 80-bit value: print what fits, never convert what does not.
        constexpr double kLargestPrinted = 1.0e15;

        if (! (std::abs (rate) < kLargestPrinted))
            return juce::String (rate);

        return juce::String ((juce::int64) std::llround (rate));
    }

    juce::String sampleRateMessage (double sampleRate)
    {
        return "Sorry, sample rates from " + wholeHertz (kMinSampleRate) + " Hz to "
             + wholeHertz (kMaxSampleRate) + " Hz are supported (this file: " + wholeHertz (sampleRate) + " Hz).";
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

    juce::String refusalAtOpen (const vynControllableAudio::AudioFileRefusal& opening,
                                juce::int64 length, double sampleRate, int numChannels)
    {
        using Kind = vynControllableAudio::AudioFileRefusal::Kind;

        switch (opening.kind)
        {
            case Kind::none:
                return refusalAtOpen (length, sampleRate, numChannels);
            case Kind::notRegularFile:
                return "Sorry, only regular files can be read (this file: " + opening.what + ").";
            case Kind::cannotOpen:
                return "Sorry, the file could not be opened (" + juce::String (std::strerror (opening.error)) + ").";
            case Kind::channelCount:
                if (opening.channels > 0)
                    return channelCountMessage (opening.channels);
                return "Sorry, the file's header gives an invalid channel count ("
                     + juce::String (opening.channels) + ").";
            case Kind::undecodable:
                return "Sorry, " + opening.what + " cannot be read.";
            case Kind::sampleRate:
                return sampleRateMessage (opening.sampleRate);
            case Kind::tooManyFrames:
                return "Sorry, files of up to " + juce::String (vynControllableAudio::kMaxAudioFileFrames)
                     + " frames are supported (this file: " + juce::String (opening.frames) + " frames).";
            case Kind::noAudioData:
                break;
        }

        return kNoAudioDataMessage;
    }
}
