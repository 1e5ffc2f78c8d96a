#pragma once

// Fixtures for the audio-source tests: audio files written at test time into
// a temporary folder (never stored), the sample each file holds at each
// frame, a source that counts its samples, and an event that records when
// it fires.

#include "ParameterTestSupport.h"

#include "controllable/audio/AudioEvent.h"
#include "controllable/audio/AudioEventTimeline.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <memory>
#include <vector>

namespace kestrinTest
{

enum class FileKind
{
    wav,
    aiff
};

// What a generated file holds: frame i of channel c is the integer
// fixtureSample(i, c, bits), read back as that integer / 2^(bits - 1).
struct FixtureFormat
{
    FileKind kind = FileKind::wav;
    double sampleRate = 44100.0;
    int channels = 1;
    int bits = 16;
    int frames = 4410;
};

// A pattern that differs from frame to frame and channel to channel, and
// reaches both ends of the range.
inline int fixtureSample(int frame, int channel, int bits)
{
    const long long range = (1LL << bits) - 1; // symmetric: -(2^(b-1) - 1) ... 2^(b-1) - 1
    const long long v = (static_cast<long long>(frame) * 7919 + channel * 1013) % range;
    return static_cast<int>(v - range / 2);
}

inline float fixtureFloat(int frame, int channel, int bits)
{
    return static_cast<float>(fixtureSample(frame, channel, bits)) / static_cast<float>(1LL << (bits - 1));
}

// A fresh folder under the system's temporary folder, removed with its
// files. Named by a new UUID, since test processes may run side by side.
class TempFolder
{
public:
    TempFolder()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("kestrin-audio-test-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }
    ~TempFolder() { folder.deleteRecursively(); }

    juce::File file(const juce::String& name) const { return folder.getChildFile(name); }
    const juce::File& get() const { return folder; }

private:
    juce::File folder;
};

// The bytes of a file of the given format, filled with the fixture pattern;
// empty when JUCE could not write it.
inline juce::MemoryBlock fixtureBytes(const FixtureFormat& format)
{
    std::unique_ptr<juce::AudioFormat> audioFormat;
    if (format.kind == FileKind::wav)
        audioFormat = std::make_unique<juce::WavAudioFormat>();
    else
        audioFormat = std::make_unique<juce::AiffAudioFormat>();

    juce::MemoryBlock bytes;
    auto* stream = new juce::MemoryOutputStream(bytes, false);
    std::unique_ptr<juce::AudioFormatWriter> writer(audioFormat->createWriterFor(
        stream, format.sampleRate, static_cast<unsigned int>(format.channels), format.bits, {}, 0));
    if (writer == nullptr)
    {
        delete stream;
        return {};
    }

    // The writer takes left-justified 32-bit integers.
    std::vector<std::vector<int>> data(static_cast<size_t>(format.channels), std::vector<int>(format.frames));
    std::vector<const int*> pointers;
    for (int c = 0; c < format.channels; ++c)
    {
        for (int i = 0; i < format.frames; ++i)
            data[c][i] = static_cast<int>(static_cast<unsigned int>(fixtureSample(i, c, format.bits)) << (32 - format.bits));
        pointers.push_back(data[c].data());
    }
    pointers.push_back(nullptr);
    const bool written = writer->write(pointers.data(), format.frames);
    writer.reset(); // finishes the header and flushes into bytes
    return written ? bytes : juce::MemoryBlock();
}

// Writes a file of the given format, filled with the fixture pattern; false when JUCE could not write it.
inline bool writeFixture(const juce::File& file, const FixtureFormat& format)
{
    file.deleteFile();
    const auto bytes = fixtureBytes(format);
    return bytes.getSize() > 0 && file.replaceWithData(bytes.getData(), bytes.getSize());
}

// Byte offset of the first chunk with this four-letter ID after the
// container header, or -1. Steps chunk by chunk (sizes little-endian for
// WAV, big-endian for AIFF), so audio bytes are never taken for an ID.
inline juce::int64 chunkOffset(const juce::MemoryBlock& file, const char* id)
{
    const auto* bytes = static_cast<const unsigned char*>(file.getData());
    const bool aiff = file.getSize() >= 4 && std::memcmp(bytes, "FORM", 4) == 0;
    for (size_t at = 12; at + 8 <= file.getSize();)
    {
        if (std::memcmp(bytes + at, id, 4) == 0)
            return static_cast<juce::int64>(at);
        const juce::uint32 size = aiff ? juce::ByteOrder::bigEndianInt(bytes + at + 4)
                                       : juce::ByteOrder::littleEndianInt(bytes + at + 4);
        at += 8 + size + (size & 1);
    }
    return -1;
}

// Overwrites the 32-bit size of the chunk at offset, in the file's byte order
// (also the container's own size, at offset 0).
inline void setChunkSize(juce::MemoryBlock& file, juce::int64 offset, juce::uint32 size)
{
    auto* bytes = static_cast<unsigned char*>(file.getData()) + offset + 4;
    const bool aiff = std::memcmp(file.getData(), "FORM", 4) == 0;
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(size >> (aiff ? 8 * (3 - i) : 8 * i));
}

// Appends a chunk (ID, 32-bit size, the given body bytes) and makes the
// container's size cover it.
inline void appendChunk(juce::MemoryBlock& file, const char* id, juce::uint32 claimedSize, const void* body,
                        size_t bodyBytes)
{
    file.append(id, 4);
    file.append(&claimedSize, 4); // fixed to the file's byte order just below
    setChunkSize(file, static_cast<juce::int64>(file.getSize()) - 8, claimedSize);
    file.append(body, bodyBytes);
    setChunkSize(file, 0, static_cast<juce::uint32>(file.getSize() - 8));
}

// Fills every channel with its running sample index (the first sample ever
// rendered is 0) and counts its calls.
class CountingSource : public juce::AudioSource
{
public:
    void prepareToPlay(int, double) override { ++prepared; }
    void releaseResources() override { ++released; }
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& info) override
    {
        ++calls;
        for (int i = 0; i < info.numSamples; ++i)
        {
            for (int c = 0; c < info.buffer->getNumChannels(); ++c)
                info.buffer->setSample(c, info.startSample + i, static_cast<float>(next));
            ++next;
        }
    }

    int next = 0;
    int calls = 0;
    int prepared = 0;
    int released = 0;
};

// Records the clock's time whenever it fires; fires at most once unless
// told to keep asking to fire. Even then it stops asking after
// kMaxFirings, so that a render loop that never advances ends.
class RecordingEvent : public vynControllableAudio::AudioEvent
{
public:
    RecordingEvent(vynControllableAudio::AudioEventTimeline& clock, double at, int eventPriority,
                   std::vector<std::pair<double, int>>& firings, bool alwaysWantsToFire = false)
        : timeline(clock), log(firings), always(alwaysWantsToFire)
    {
        time = at;
        priority = eventPriority;
    }

    static constexpr int kMaxFirings = 100;

    bool shouldFire() override { return always ? firings < kMaxFirings : firings == 0; }
    void fire() override
    {
        ++firings;
        log.emplace_back(timeline.now(), priority);
    }

private:
    vynControllableAudio::AudioEventTimeline& timeline;
    std::vector<std::pair<double, int>>& log;
    bool always;
    int firings = 0;
};

} // namespace kestrinTest
