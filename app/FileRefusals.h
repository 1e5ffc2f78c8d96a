#pragma once

// Which files the application refuses as soon as they are opened, before any
// analyser exists, and the message the user reads for each: a file without
// audio frames, channels or a rate; more channels than the analysers are
// made for (kVynMaxChannels); a rate outside what the beat tracker accepts
// (11025 Hz, the least its onset tracker takes) and what any recording uses
// (384000 Hz). Rates outside that range cost gigabytes or overflow the
// analysers' integer sample counts long before they could fail cleanly.

#include "beattracker/COnsetTracking.h"
#include "controllable/audio/AudioFileChunks.h"
#include "controllable/audio/ReadFailureRecord.h"

#include <juce_core/juce_core.h>

namespace FileRefusals
{
    // The least rate the beat tracker takes.
    constexpr double kMinSampleRate = COnsetTracking::kMinSampleRate;    // Hz
    constexpr double kMaxSampleRate = 384000.0;    // Hz

    extern const char* const kNoAudioDataMessage;

    // "Sorry, sample rates from 11025 Hz to 384000 Hz are supported (this file:
    // 8000 Hz).", with the file's rate rounded to whole hertz. Shown for a rate
    // refused at open, and for one the beat tracker refuses.
    juce::String sampleRateMessage (double sampleRate);
    juce::String channelCountMessage (int numChannels);

    // The message for a file opened with these properties (length in frames,
    // rate in Hz), or an empty string when the file may be analysed.
    juce::String refusalAtOpen (juce::int64 length, double sampleRate, int numChannels);

    // The same, first for the reason the opening itself gave (when it refused
    // the file): "Sorry, 12-bit samples in 1-byte frames cannot be read.",
    // "Sorry, files of up to 2147483647 frames are supported (this file:
    // 3000000000 frames).", "Sorry, only regular files can be read (this
    // file: a named pipe).", "Sorry, the file could not be opened (No such
    // file or directory).", for a read that failed before the audio "Sorry,
    // the file could not be read (Input/output error)." or "Sorry, the file
    // ended while it was being read; it may have been changed." (in the
    // audio, readFailureMessage's words), the rate or channel-count
    // message, "Sorry, the file's header gives an invalid channel count
    // (-5).", or the no-audio message.
    juce::String refusalAtOpen (const vynControllableAudio::AudioFileRefusal& opening,
                                juce::int64 length, double sampleRate, int numChannels);

    // Why a file opened for reading could not be read to its end, at the
    // last whole second read (m:ss) of a file at sampleRate hertz: "Sorry,
    // the file could not be read past 0:12 (Input/output error)." or "Sorry,
    // the file ended at 0:12 while it was being read; it may have been
    // changed."
    juce::String readFailureMessage (const vynControllableAudio::ReadFailure& failure, double sampleRate);
}
