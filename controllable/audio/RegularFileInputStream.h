#pragma once

// A stream over a regular file, and nothing else. The file is opened without
// waiting (a named pipe opened the ordinary way blocks until some other
// program writes to it) and then checked: a named pipe, socket or device,
// also behind a symbolic link, is closed again at once and never read.

#include "controllable/audio/AudioFileChunks.h"

#include <juce_core/juce_core.h>

#include <memory>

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
    int read(void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64 newPosition) override;

private:
    RegularFileInputStream(int descriptor, juce::int64 bytes) : fd(descriptor), totalBytes(bytes) {}

    int fd;
    juce::int64 totalBytes;
    juce::int64 position = 0;
};

} // namespace vynControllableAudio
