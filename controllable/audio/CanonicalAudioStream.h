#pragma once

// What the framework's readers are given in place of a file: a header
// written here from the chunk walk's findings (AudioFileChunks.h), followed
// by the file's audio bytes and nothing else.
//
// A WAV file becomes an RF64 stream of three chunks (ds64, "fmt ", data);
// an AIFF or AIFC file an AIFC stream of two (COMM, SSND), except 8-bit
// offset-binary AIFC audio, which only the WAV reader decodes and which
// becomes an RF64 stream. Every size in that header is exact, so the
// readers' chunk loops step over two or three chunks and end; no metadata
// chunk of the file ever reaches them. The samples decode as before: the
// same sample type, byte order and container width, and for an AIFF the
// very bytes of its rate.

#include "controllable/audio/AudioFileChunks.h"
#include "controllable/audio/ReadFailureRecord.h"

#include <memory>

namespace vynControllableAudio
{

// The layout the header for these findings is written in, and so the
// format whose reader reads it.
AudioContainer canonicalAudioContainer(const AudioFileChunks& chunks);

// The header for these findings (chunks.readable()). Empty when the audio
// does not fit the header of its kind (an AIFF reader takes at most 2 GiB).
juce::MemoryBlock canonicalAudioHeader(const AudioFileChunks& chunks);

// The header, then the frames' bytes read from the file's stream at
// dataStart. Positions past the end read nothing.
//
// A read of the file that failed (fileFailures, the file stream's record)
// may lie ahead of what a reader has asked for, as the file is read ahead
// into a buffer: the frames before it still read. The first read of audio
// that meets it (that asks for its frame, or gets less than it asked for)
// hands out the whole frames before it and no byte of the frame it cut,
// records the failure in this stream's own record, at that frame, and from
// then on this stream hands out no audio at all: what a failed read leaves
// is never taken for audio.
class CanonicalAudioStream : public juce::InputStream
{
public:
    CanonicalAudioStream(juce::MemoryBlock header, std::unique_ptr<juce::InputStream> file, juce::int64 dataStart,
                         juce::int64 dataBytes, juce::int64 frameBytes,
                         std::shared_ptr<const ReadFailureRecord> fileFailures);

    // The failed read that the reader met, at the first frame it could not
    // read; for the reader's owner, who may ask from any thread.
    std::shared_ptr<const ReadFailureRecord> getFailureRecord() const { return audioFailures; }

    juce::int64 getTotalLength() override { return headerBytes + dataBytes; }
    bool isExhausted() override { return position >= getTotalLength(); }
    int read(void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64 newPosition) override;

private:
    juce::MemoryBlock header;
    std::unique_ptr<juce::InputStream> file;
    juce::int64 headerBytes;
    juce::int64 dataStart;
    juce::int64 dataBytes;
    juce::int64 frameBytes;
    std::shared_ptr<const ReadFailureRecord> fileFailures;
    std::shared_ptr<ReadFailureRecord> audioFailures = std::make_shared<ReadFailureRecord>();
    juce::int64 position = 0;
};

} // namespace vynControllableAudio
