#pragma once

// A stream over a regular file, and nothing else. The file is opened without
// waiting (a named pipe opened the ordinary way blocks until some other
// program writes to it) and then checked: a named pipe, socket or device,
// also behind a symbolic link, is closed again at once and never read.

#include <juce_core/juce_core.h>

#include <memory>

namespace vynControllableAudio
{

// True when the path names nothing, or a directory: a place where no file
// is. (The framework's own directory test is a bit mask that also matches
// sockets.)
bool namesNoFile(const juce::File& file);

class RegularFileInputStream : public juce::InputStream
{
public:
    ~RegularFileInputStream() override;

    // The stream, or null with notRegular set to what the path is instead
    // ("a named pipe", ...) when it is not a regular file, or empty when it
    // cannot be opened at all (missing, no permission, a directory).
    static std::unique_ptr<RegularFileInputStream> open(const juce::File& file, juce::String& notRegular);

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
