#pragma once

// The first read of a file that failed (the system said why: errno) or met
// the end of the file before the size the file had when it was opened (the
// file was cut by another program meanwhile). A read that fails is not the
// end of the audio: whoever owns the reader asks here whether everything it
// was given was really read, and from which frame on it was not.
//
// A stream that reads a file keeps one (RegularFileInputStream.h: the bytes
// of the file, as the system gives them; CanonicalAudioStream.h: the audio
// a reader takes, where the reader meets the failure) and shares it with
// whoever needs to ask. It keeps only the first failure. Any thread may
// write or ask; nothing here locks or allocates, so the audio thread may
// read a file whose record this is.

#include <juce_core/juce_core.h>

#include <atomic>
#include <optional>

namespace vynControllableAudio
{

struct ReadFailure
{
    int errorNumber = 0;    // errno of the failed read; 0 when the file ended early
    juce::int64 byte = 0;   // offset in the file of the first byte not read
    juce::int64 frame = 0;  // the first whole frame of the audio not read (audio records only)

    bool endedEarly() const noexcept { return errorNumber == 0; }
};

class ReadFailureRecord
{
public:
    // The read at byte (and, in the audio, at frame) failed with errorNumber
    // (0: the file ended there). Only the first failure is kept.
    void record(juce::int64 byte, int errorNumber, juce::int64 frame = 0) noexcept;

    bool hasFailed() const noexcept;
    // The first failure, or nothing while every read has succeeded.
    std::optional<ReadFailure> failure() const noexcept;

private:
    enum State
    {
        clear,
        writing, // claimed by the thread that records the first failure
        failed
    };

    std::atomic<int> state{clear};
    std::atomic<int> errorNumber{0};
    std::atomic<juce::int64> failedByte{0};
    std::atomic<juce::int64> failedFrame{0};
};

} // namespace vynControllableAudio
