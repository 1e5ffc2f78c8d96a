#pragma once

// A stream over a regular file, and nothing else. The file is opened without
// waiting (a named pipe opened the ordinary way blocks until some other
// program writes to it) and then checked: a named pipe, socket or device,
// also behind a symbolic link, is closed again at once and never read.
//
// A read that fails, or that meets the end of the file before the size the
// file had when it was opened, is not the end of the file: the stream keeps
// the first such read in its failure record, and reads nothing after it.

#include "controllable/audio/ReadFailureRecord.h"

#include "controllable/audio/AudioFileChunks.h"

#include <juce_core/juce_core.h>

#include <limits>
#include <memory>
#include <sys/types.h>

namespace vynControllableAudio
{

// True when the path names nothing or a folder: a place where no file is
// (missing, a link to nothing, a path through a file). why then says so:
// cannotOpen with the errno of the failed look, or notRegularFile "a
// folder". (The framework's own directory test is a bit mask that also
// matches sockets.)
bool namesNoFile(const juce::File& file, AudioFileRefusal& why);

class RegularFileInputStream : public juce::InputStream
{
public:
    ~RegularFileInputStream() override;

    // The stream, or null with why saying what stood in the way: the
    // path is something else (notRegularFile: "a folder", "a named pipe",
    // ...), or the system would not let it be looked at or opened
    // (cannotOpen, with the errno: missing, no permission, ...).
    static std::unique_ptr<RegularFileInputStream> open(const juce::File& file, AudioFileRefusal& why);

    juce::int64 getTotalLength() override { return totalBytes; }
    bool isExhausted() override { return position >= totalBytes; }
    // Never past the size at open (or the limit); nothing once a read failed.
    int read(void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64 newPosition) override;

    // The first failed or early-ended read of this stream, for whoever owns
    // what reads it.
    std::shared_ptr<ReadFailureRecord> getFailureRecord() const { return failures; }

    // Reads nothing from endByte on: what the file holds past its audio is
    // never needed, so a failure there cannot count against the audio.
    void limitReadsTo(juce::int64 endByte) { readEnd = endByte; }

    // What reads the bytes: pread, unless a test has put a stand-in of the
    // same contract in its place (a disk that fails, a file that is cut
    // while it is read). Process-wide; every stream takes it up at its next
    // read. Null puts pread back.
    using ReadFunction = ssize_t (*)(int fd, void* into, size_t bytes, off_t offset);
    static void setReadFunction(ReadFunction function);

private:
    RegularFileInputStream(int descriptor, juce::int64 bytes) : fd(descriptor), totalBytes(bytes) {}

    int fd;
    juce::int64 totalBytes;
    juce::int64 readEnd = std::numeric_limits<juce::int64>::max();
    juce::int64 position = 0;
    std::shared_ptr<ReadFailureRecord> failures = std::make_shared<ReadFailureRecord>();
};

} // namespace vynControllableAudio
