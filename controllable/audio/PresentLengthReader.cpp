#include "controllable/audio/PresentLengthReader.h"

#include "controllable/audio/AudioFileChunks.h"

namespace vynControllableAudio
{

namespace
{
// Bytes read from the file at a time: a block of a few hundred samples is a
// few kilobytes, and one system call per block costs more than its decoding.
constexpr int kReadBufferBytes = 65536;

// The first format that claims the file by its name and reads it, as the
// format manager picks one, reading through a buffer.
std::unique_ptr<juce::AudioFormatReader> createBufferedReader(juce::AudioFormatManager& formats,
                                                              const juce::File& file)
{
    for (auto* format : formats)
    {
        if (!format->canHandleFile(file))
            continue;
        auto stream = file.createInputStream();
        if (stream == nullptr)
            continue;
        auto* buffered = new juce::BufferedInputStream(stream.release(), kReadBufferBytes, true);
        if (auto* reader = format->createReaderFor(buffered, true))
            return std::unique_ptr<juce::AudioFormatReader>(reader);
    }
    return nullptr;
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> createPresentLengthReader(juce::AudioFormatManager& formats,
                                                                   const juce::File& file)
{
    AudioFileChunks chunks;
    if (auto stream = file.createInputStream())
        chunks = walkAudioFileChunks(*stream);
    if (!chunks.readable)
        return nullptr;

    auto reader = createBufferedReader(formats, file);
    if (reader == nullptr)
        return nullptr;

    // The same frame size the WAV and AIFF readers step by.
    const juce::int64 frameBytes = static_cast<juce::int64>(reader->numChannels) * reader->bitsPerSample / 8;
    const juce::int64 presentFrames = frameBytes > 0 ? chunks.presentDataBytes() / frameBytes : 0;
    const juce::int64 frames = juce::jlimit<juce::int64>(0, juce::jmax<juce::int64>(0, reader->lengthInSamples),
                                                         presentFrames);
    return std::make_unique<juce::AudioSubsectionReader>(reader.release(), 0, frames, true);
}

} // namespace vynControllableAudio
