/*
 * Builds the text the user reads when a file is refused. refusalAtOpen checks the opened file's
 * frame count, rate and channel count. Its overload first turns the opening's own refusal kind
 * into words and falls back to those checks when the opening reported none. Read failures in the
 * audio, during opening or later, are worded by readFailureMessage with the position as m:ss. An
 * empty string from refusalAtOpen means the file is accepted.
 */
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

        // The negated test also sends NaN and infinities to the plain double text, since llround
        // has no usable result for them or for huge values. 44100.4 prints as 44100.
        if (! (std::abs (rate) < kLargestPrinted))
            return juce::String (rate);

        return juce::String ((juce::int64) std::llround (rate));
    }

    // What the system calls an errno, e.g. "Input/output error".
    static juce::String systemErrorText (int errorNumber)
    {
        char text[256] = {};
        // The char* result of the GNU strerror_r points at the message, which may be a static
        // string rather than the buffer.
        return juce::String (::strerror_r (errorNumber, text, sizeof (text)));
    }

    // m:ss of the whole seconds before frame; 0:00 without a rate.
    static juce::String minutesAndSeconds (juce::int64 frame, double sampleRate)
    {
        // The frame becomes whole seconds, which are then split into minutes and seconds: frame
        // 529200 at 44100 Hz is 12 s, shown as "0:12", and 100 s shows as "1:40".
        const auto seconds = sampleRate > 0.0 ? (juce::int64) std::floor ((double) frame / sampleRate) : 0;
        return juce::String (seconds / 60) + ":" + juce::String (seconds % 60).paddedLeft ('0', 2);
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
        // Written as ! (rate > 0) so that a NaN rate also counts as no audio. Missing audio is
        // checked before the channel and rate limits, so a file without frames gets the no-audio
        // message whatever its other properties.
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

        // Kind::none means the opening accepted the file, so only its properties are checked.
        switch (opening.kind)
        {
            case Kind::none:
                return refusalAtOpen (length, sampleRate, numChannels);
            case Kind::notRegularFile:
                return "Sorry, only regular files can be read (this file: " + opening.what + ").";
            case Kind::cannotOpen:
                return "Sorry, the file could not be opened (" + systemErrorText (opening.errorNumber) + ").";
            case Kind::channelCount:
                // A zero or negative count cannot be compared with the limit, so it gets its own
                // wording.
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
            case Kind::readFailed:
                // A failure at a known frame happened in the audio and is worded like a later read
                // failure, at that frame's time. Without a frame, errorNumber 0 means the file
                // ended early, and any other value is a system error.
                if (opening.failedFrame)
                    return readFailureMessage ({ opening.errorNumber, 0, *opening.failedFrame }, opening.sampleRate);
                if (opening.errorNumber == 0)
                    return "Sorry, the file ended while it was being read; it may have been changed.";
                return "Sorry, the file could not be read (" + systemErrorText (opening.errorNumber) + ").";
            case Kind::noAudioData:
                break;
        }

        // noAudioData, and any kind not handled above, gives the no-audio message.
        return kNoAudioDataMessage;
    }

    juce::String readFailureMessage (const vynControllableAudio::ReadFailure& failure, double sampleRate)
    {
        const auto at = minutesAndSeconds (failure.frame, sampleRate);

        // endedEarly picks the wording; otherwise the system's text for errorNumber is appended.
        if (failure.endedEarly())
            return "Sorry, the file ended at " + at + " while it was being read; it may have been changed.";

        return "Sorry, the file could not be read past " + at + " (" + systemErrorText (failure.errorNumber) + ").";
    }
}
