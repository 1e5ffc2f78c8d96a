#pragma once

// Fixtures for the audio-source tests: audio files written at test time into
// a temporary folder (never stored), the sample each file holds at each
// frame, a source that counts its samples, and an event that records when
// it fires.

#include "ParameterTestSupport.h"

#include "controllable/audio/AudioEvent.h"
#include "controllable/audio/AudioEventTimeline.h"

#include <juce_audio_formats/juce_audio_formats.h>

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

// Writes a file of the given format, filled with the fixture pattern; false when JUCE could not write it.
inline bool writeFixture(const juce::File& file, const FixtureFormat& format)
{
    file.deleteFile();
    std::unique_ptr<juce::AudioFormat> audioFormat;
    if (format.kind == FileKind::wav)
        audioFormat = std::make_unique<juce::WavAudioFormat>();
    else
        audioFormat = std::make_unique<juce::AiffAudioFormat>();

    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer(audioFormat->createWriterFor(
        stream.get(), format.sampleRate, static_cast<unsigned int>(format.channels), format.bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now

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
    return writer->write(pointers.data(), format.frames);
}

// Raw bytes of a WAV header, for files JUCE's writer would never produce.
inline juce::MemoryBlock wavHeader(int channels, int bitsPerSample, double sampleRate, juce::uint32 dataBytes)
{
    juce::MemoryOutputStream out;
    const int blockAlign = channels * bitsPerSample / 8;
    out.write("RIFF", 4);
    out.writeInt(static_cast<int>(36 + dataBytes));
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    out.writeInt(16);
    out.writeShort(1); // PCM
    out.writeShort(static_cast<short>(channels));
    out.writeInt(static_cast<int>(sampleRate));
    out.writeInt(static_cast<int>(sampleRate) * blockAlign);
    out.writeShort(static_cast<short>(blockAlign));
    out.writeShort(static_cast<short>(bitsPerSample));
    out.write("data", 4);
    out.writeInt(static_cast<int>(dataBytes));
    return out.getMemoryBlock();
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
