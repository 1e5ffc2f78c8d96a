#pragma once

// Opens a WAV or AIFF file for reading at the length the file really holds.
// Only a regular file is opened (RegularFileInputStream.h); its chunks are
// walked first (AudioFileChunks.h), and the framework's reader then parses
// nothing but a header written from what the walk found, followed by the
// file's audio bytes (CanonicalAudioStream.h): whatever the file's other
// chunks hold, they cannot trap the reader, and a reader never decodes a
// layout it would read as silence or at a wrong length. The reader covers
// the whole frames present after the start of the audio data, never more
// than the header claims (read through a 64 KB buffer, so small blocks cost
// no system call each).
//
// Every place that reads a file (the analysis chain's file source, the
// playback reader and the waveform view) opens it here, so all of them
// agree on its length and on whether it is refused.
//
// A read that fails while the file is opened refuses it (readFailed), at
// the first frame not read when it failed in the audio (the chunk walk
// reads ahead into the audio's first 64 KB). One that fails later, or
// meets the end of a file cut meanwhile, is kept in the opening's failure
// record, and the reader gets nothing from the first frame not read on:
// its owner asks the record whether what it was given is the file's audio.

#include "controllable/audio/AudioFileChunks.h"
#include "controllable/audio/ReadFailureRecord.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace vynControllableAudio
{

struct AudioFileOpening
{
    std::unique_ptr<juce::AudioFormatReader> reader; // null when refused
    AudioFileRefusal refusal;
    // The reader's first failed read; any thread may ask. Null when refused.
    std::shared_ptr<const ReadFailureRecord> readFailures;
};

// The file's content, not its name, says which of the registered formats
// reads it: the WAV format for RIFF, RF64 (and 8-bit offset-binary AIFC)
// audio, the AIFF format for the rest of AIFF and AIFC. A format the
// manager lacks leaves the file refused as holding no audio data.
AudioFileOpening openAudioFile(juce::AudioFormatManager& formats, const juce::File& file);

// The reader alone: null when the file is refused.
std::unique_ptr<juce::AudioFormatReader> createPresentLengthReader(juce::AudioFormatManager& formats,
                                                                   const juce::File& file);

} // namespace vynControllableAudio
