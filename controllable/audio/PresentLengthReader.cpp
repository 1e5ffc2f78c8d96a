#include "controllable/audio/PresentLengthReader.h"

#include "controllable/audio/AudioFileChunks.h"

namespace vynControllableAudio
{

std::unique_ptr<juce::AudioFormatReader> createPresentLengthReader(juce::AudioFormatManager& formats,
                                                                   const juce::File& file)
{
    AudioFileChunks chunks;
    if (auto stream = file.createInputStream())
        chunks = walkAudioFileChunks(*stream);
    if (!chunks.readable)
        return nullptr;

    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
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
