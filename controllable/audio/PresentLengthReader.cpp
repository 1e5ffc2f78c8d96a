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

// The registered format whose reader reads a header of this layout.
juce::AudioFormat* formatFor(juce::AudioFormatManager& formats, AudioContainer container)
{
    for (auto* format : formats)
        if ((container == AudioContainer::wave && dynamic_cast<juce::WavAudioFormat*>(format) != nullptr)
            || (container == AudioContainer::aiff && dynamic_cast<juce::AiffAudioFormat*>(format) != nullptr))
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
    auto* fileStream = regular.get();
    const auto failures = fileStream->getFailureRecord();

    auto stream = std::make_unique<juce::BufferedInputStream>(regular.release(), kReadBufferBytes, true);
    const auto chunks = walkAudioFileChunks(*stream);
    // What the walk made of a file it could not read is no reason; the
    // failed read is.
    if (const auto failure = failures->failure())
    {
        opening.refusal = {};
        opening.refusal.kind = AudioFileRefusal::Kind::readFailed;
        opening.refusal.errorNumber = failure->errorNumber;
        // The walk reads ahead into the audio: a failure met there has its
        // place in the audio, as one met later has.
        if (chunks.readable() && failure->byte >= chunks.dataStart)
        {
            const auto frame = (failure->byte - chunks.dataStart) / chunks.frameBytes();
            opening.refusal.failedFrame = juce::jmin(chunks.frames, frame);
            opening.refusal.sampleRate = chunks.sampleRate;
        }
        return opening;
    }
    if (!chunks.readable())
    {
        opening.refusal = chunks.refusal;
        return opening;
    }
    fileStream->limitReadsTo(chunks.dataStart + chunks.frames * chunks.frameBytes());
    opening.refusal.kind = AudioFileRefusal::Kind::noAudioData;
    auto* format = formatFor(formats, canonicalAudioContainer(chunks));
    if (format == nullptr)
        return opening;
    auto header = canonicalAudioHeader(chunks);
    if (header.isEmpty())
    {
        opening.refusal = {AudioFileRefusal::Kind::undecodable, "AIFF files of more than 2 GB", 0.0, 0};
        return opening;
    }

    auto* canonical = new CanonicalAudioStream(std::move(header), std::move(stream), chunks.dataStart,
                                               chunks.frames * chunks.frameBytes(), chunks.frameBytes(), failures);
    auto audioFailures = canonical->getFailureRecord();
    opening.reader.reset(format->createReaderFor(canonical, true));
    if (opening.reader != nullptr)
    {
        opening.refusal = {};
        opening.readFailures = std::move(audioFailures);
    }
    return opening;
}

std::unique_ptr<juce::AudioFormatReader> createPresentLengthReader(juce::AudioFormatManager& formats,
                                                                   const juce::File& file)
{
    return openAudioFile(formats, file).reader;
}

} // namespace vynControllableAudio
