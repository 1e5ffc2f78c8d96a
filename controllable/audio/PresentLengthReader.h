#pragma once

// Opens a WAV or AIFF file for reading at the length the file really holds.
// The file's chunks are walked first (AudioFileChunks.h), so a file that
// could trap the framework's parser never reaches it. The reader then
// covers the whole frames present after the start of the audio data, never
// more than the header claims (read through a 64 KB buffer, so small blocks
// cost no system call each): a header that claims hours over a file cut
// after seconds reads as those seconds, and chunks after a data chunk that
// claims less than the file holds are never read as audio.
//
// Every place that reads a file (the analysis chain's file source, the
// playback reader and the waveform view) opens it here, so all of them
// agree on its length.

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace vynControllableAudio
{

// Null when the walk refuses the file or no registered format reads it.
std::unique_ptr<juce::AudioFormatReader> createPresentLengthReader(juce::AudioFormatManager& formats,
                                                                   const juce::File& file);

} // namespace vynControllableAudio
