#pragma once

// A walk over the chunk list of a RIFF/WAVE (also RF64) or FORM/AIFF/AIFC
// file, made before any of the framework's readers sees the file. It reads
// chunk IDs and sizes only (in 64 bits), never more chunks than
// kMaxAudioFileChunks and never past the end of the file, and answers two
// questions: may the file be handed to a reader at all, and where do its
// sample frames start.
//
// A file is refused when anything but its audio data runs past the end of
// the file: the framework's readers step through such chunks with loops that
// can stop moving at the end of a file and then never end (a LIST/adtl chunk
// claiming more than is left is twelve bytes away from any WAV), or they
// allocate what the size claims. The audio data itself may run past the end,
// as in every interrupted recording or download; how much of it is present
// is then the file's size less the data's start.

#include <juce_core/juce_core.h>

namespace vynControllableAudio
{

// More chunks than any real file has; a walk that meets more refuses the file.
constexpr int kMaxAudioFileChunks = 4096;

struct AudioFileChunks
{
    bool readable = false;      // false: refused (unknown container, no audio data, or chunks past the end)
    juce::int64 dataStart = 0;  // byte offset of the first sample frame
    juce::int64 fileBytes = 0;  // size of the file (or stream) in bytes

    // Bytes of audio data present after dataStart (never negative).
    juce::int64 presentDataBytes() const { return juce::jmax<juce::int64>(0, fileBytes - dataStart); }
};

// Walks the stream from its start; the stream's position afterwards is undefined.
AudioFileChunks walkAudioFileChunks(juce::InputStream& stream);

} // namespace vynControllableAudio
