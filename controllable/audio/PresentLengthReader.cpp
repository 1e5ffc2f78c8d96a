#include "controllable/audio/PresentLengthReader.h"

#include "controllable/audio/CanonicalAudioStream.h"
#include "controllable/audio/RegularFileInputStream.h"

namespace vynControllableAudio
{

namespace
{
// Bytes read from the file at a time: a block of a few hundred samples is a
// few kilobytes, and one system call per block costs more than its decoding.
constexpr int kReadBufferBytes = 65536;

juce::AudioFormat* formatForName(juce::AudioFormatManager& formats, const juce::File& file)
{
    for (auto* format : formats)
        if (format->canHandleFile(file))
            return format;
    return nullptr;
}
} // namespace

AudioFileOpening openAudioFile(juce::AudioFormatManager& formats, const juce::File& file)
{
    AudioFileOpening opening;
    auto regular = RegularFileInputStream::open(file, opening.refusal);
    if (regular == nullptr)
        return opening;
    opening.refusal.kind = AudioFileRefusal::Kind::noAudioData;
    auto* format = formatForName(formats, file);
    if (format == nullptr)
        return opening;

    auto stream = std::make_unique<juce::BufferedInputStream>(regular.release(), kReadBufferBytes, true);
    const auto chunks = walkAudioFileChunks(*stream);
    if (!chunks.readable())
    {
        opening.refusal = chunks.refusal;
        return opening;
    }
    auto header = canonicalAudioHeader(chunks);
    if (header.isEmpty())
    {
        opening.refusal = {AudioFileRefusal::Kind::undecodable, "AIFF files of more than 2 GB", 0.0, 0};
        return opening;
    }

    auto* canonical = new CanonicalAudioStream(std::move(header), std::move(stream), chunks.dataStart,
                                               chunks.frames * chunks.frameBytes());
    opening.reader.reset(format->createReaderFor(canonical, true));
    if (opening.reader != nullptr)
        opening.refusal = {};
    return opening;
}

std::unique_ptr<juce::AudioFormatReader> createPresentLengthReader(juce::AudioFormatManager& formats,
                                                                   const juce::File& file)
{
    return openAudioFile(formats, file).reader;
}

} // namespace vynControllableAudio
