/*
 * Writes a header that stands in front of a file's audio bytes, and serves header and audio as one
 * stream. waveHeader and aiffHeader emit fixed chunk layouts whose sizes all derive from the frame
 * count. canonicalAudioHeader picks the layout and gives nothing for audio too large for an AIFF's
 * signed form size. CanonicalAudioStream::read serves the in-memory header first, then reads the
 * file at the matching audio offset. It trims audio at the first failed file read and hands out
 * none after it.
 */
#include "controllable/audio/CanonicalAudioStream.h"

#include <cstring>
#include <limits>

namespace vynControllableAudio
{

using namespace audioFileLayout;

namespace
{
constexpr juce::uint32 kCommBytes = 24; // with compression type and an empty name
// Must match the bytes waveHeader writes up to the audio, because the RIFF size in ds64 is derived
// from it.
constexpr juce::int64 kWaveHeaderBytes = kContainerHeaderBytes + (kChunkHeaderBytes + kDs64Bytes)
                                       + (kChunkHeaderBytes + kPlainFmtBytes) + kChunkHeaderBytes;
constexpr juce::int64 kAiffHeaderBytes = kContainerHeaderBytes + (kChunkHeaderBytes + kCommBytes) + kChunkHeaderBytes
                                       + kSsndFieldBytes;

void writeId(juce::MemoryOutputStream& out, const char* id)
{
    out.write(id, 4);
}

juce::MemoryBlock waveHeader(const AudioFileChunks& chunks, juce::int64 dataBytes)
{
    juce::MemoryOutputStream out;
    const auto frameBytes = chunks.frameBytes();
    const auto rate = static_cast<juce::uint32>(chunks.sampleRate);

    writeId(out, "RF64");
    out.writeInt(-1); // the sizes are in ds64
    writeId(out, "WAVE");
    writeId(out, "ds64");
    out.writeInt(static_cast<int>(kDs64Bytes));
    // The RIFF size leaves out the first 8 bytes (the id and this size field), hence minus 8.
    out.writeInt64(kWaveHeaderBytes - 8 + dataBytes);
    out.writeInt64(dataBytes);
    out.writeInt64(chunks.frames);
    out.writeInt(0); // no table
    writeId(out, "fmt ");
    out.writeInt(static_cast<int>(kPlainFmtBytes));
    out.writeShort(static_cast<short>(chunks.floatingPoint ? kWaveFloat : kWavePcm));
    out.writeShort(static_cast<short>(chunks.numChannels));
    out.writeInt(static_cast<int>(rate));
    // Bytes per second, the rate times the frame bytes: 44100 Hz with 4-byte frames gives 176400.
    out.writeInt(static_cast<int>(rate * static_cast<juce::uint32>(frameBytes)));
    out.writeShort(static_cast<short>(frameBytes));
    out.writeShort(static_cast<short>(chunks.sampleBytes * 8));
    writeId(out, "data");
    out.writeInt(-1); // the size is in ds64
    return out.getMemoryBlock();
}

juce::MemoryBlock aiffHeader(const AudioFileChunks& chunks, juce::int64 dataBytes)
{
    juce::MemoryOutputStream out;
    writeId(out, "FORM");
    // As for RF64, the form size counts everything after its id and size field.
    out.writeIntBigEndian(static_cast<int>(kAiffHeaderBytes - 8 + dataBytes));
    writeId(out, "AIFC");
    writeId(out, "COMM");
    out.writeIntBigEndian(static_cast<int>(kCommBytes));
    out.writeShortBigEndian(static_cast<short>(chunks.numChannels));
    out.writeIntBigEndian(static_cast<int>(chunks.frames));
    out.writeShortBigEndian(static_cast<short>(chunks.sampleBytes * 8));
    // The rate bytes are copied as the file stores them, so the reader decodes the very same rate.
    out.write(chunks.aiffRate, sizeof(chunks.aiffRate));
    // AIFC compression type: 32-bit float, byte-swapped little-endian integers, or plain
    // big-endian integers.
    writeId(out, chunks.floatingPoint ? "fl32" : chunks.littleEndian ? "sowt" : "NONE");
    out.writeShort(0); // empty name, padded to an even length
    writeId(out, "SSND");
    // The SSND size covers its offset and block-size fields as well as the audio.
    out.writeIntBigEndian(static_cast<int>(kSsndFieldBytes + dataBytes));
    out.writeIntBigEndian(0); // offset
    out.writeIntBigEndian(0); // block size
    return out.getMemoryBlock();
}
} // namespace

AudioContainer canonicalAudioContainer(const AudioFileChunks& chunks)
{
    // Offset-binary audio is decoded only by the WAV reader, so it takes the RF64 layout whatever
    // its container.
    return chunks.offsetBinary ? AudioContainer::wave : chunks.container;
}

juce::MemoryBlock canonicalAudioHeader(const AudioFileChunks& chunks)
{
    const juce::int64 dataBytes = chunks.frames * chunks.frameBytes();
    const auto container = canonicalAudioContainer(chunks);
    if (container == AudioContainer::wave)
        return waveHeader(chunks, dataBytes);
    // The AIFF reader takes the form's size as a signed 32-bit number.
    if (container == AudioContainer::aiff && dataBytes <= std::numeric_limits<int>::max() - kAiffHeaderBytes)
        return aiffHeader(chunks, dataBytes);
    // Any other container, or an AIFF too large, gets an empty header; openAudioFile refuses the
    // file on an empty header.
    return {};
}

// frameBytes is kept at least 1 because read divides by it when placing a failure.
CanonicalAudioStream::CanonicalAudioStream(juce::MemoryBlock headerBlock, std::unique_ptr<juce::InputStream> fileStream,
                                           juce::int64 audioStart, juce::int64 audioBytes, juce::int64 bytesPerFrame,
                                           std::shared_ptr<const ReadFailureRecord> fileReadFailures)
    : header(std::move(headerBlock)), file(std::move(fileStream)),
      headerBytes(static_cast<juce::int64>(header.getSize())), dataStart(audioStart), dataBytes(audioBytes),
      frameBytes(juce::jmax<juce::int64>(1, bytesPerFrame)), fileFailures(std::move(fileReadFailures))
{
}

int CanonicalAudioStream::read(void* destBuffer, int maxBytesToRead)
{
    auto* into = static_cast<char*>(destBuffer);
    int total = 0;
    // A read that starts inside the header copies from memory, then goes on into the audio in the
    // same call.
    if (position < headerBytes && maxBytesToRead > 0)
    {
        const auto bytes = static_cast<int>(juce::jmin<juce::int64>(maxBytesToRead, headerBytes - position));
        std::memcpy(into, static_cast<const char*>(header.getData()) + position, static_cast<size_t>(bytes));
        total += bytes;
        position += bytes;
    }
    // Bounded by the stream's end. With headerBytes 80 and dataBytes 1000, a 100-byte read at
    // position 1050 gets 30.
    const auto wanted = juce::jmin<juce::int64>(maxBytesToRead - total, getTotalLength() - position);
    // Once this stream has recorded a failure, it never reads audio again.
    if (wanted > 0 && !audioFailures->hasFailed())
    {
        // A stream position past the header maps to dataStart plus the distance into the audio.
        const auto at = dataStart + (position - headerBytes);
        // Seeks only when out of step, so sequential reads carry on from where the buffered stream
        // already is.
        if (file->getPosition() != at)
            file->setPosition(at);
        int got = juce::jmax(0, file->read(into + total, static_cast<int>(wanted)));
        if (const auto failure = fileFailures != nullptr ? fileFailures->failure() : std::nullopt)
        {
            // The failed byte's frame, for example dataStart 100, frameBytes 4 and a failure at
            // byte 110 give frame 2. The audio handed out then stops at headerBytes + 8.
            const auto frame = juce::jmax<juce::int64>(0, failure->byte - dataStart) / frameBytes;
            const auto wholeFramesEnd = headerBytes + frame * frameBytes;
            // A read that stays before that frame and gets all it asked for is handed out whole;
            // only one that reaches the frame or comes up short is trimmed and recorded.
            if (got < wanted || position + got > wholeFramesEnd)
            {
                // A frame the failed read cut in two is not audio either.
                got = static_cast<int>(juce::jlimit<juce::int64>(0, got, wholeFramesEnd - position));
                audioFailures->record(failure->byte, failure->errorNumber, frame);
            }
        }
        // got can be zero after trimming or at the file's end, and then the position stays.
        if (got > 0)
        {
            total += got;
            position += got;
        }
    }
    return total;
}

bool CanonicalAudioStream::setPosition(juce::int64 newPosition)
{
    // Clamped to the stream, so a seek past the end leaves it exhausted and later reads return
    // nothing; the seek still reports success.
    position = juce::jlimit<juce::int64>(0, getTotalLength(), newPosition);
    return true;
}

} // namespace vynControllableAudio
