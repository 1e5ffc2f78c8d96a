#include "controllable/audio/AudioFileChunks.h"

#include <cstring>
#include <limits>

namespace vynControllableAudio
{

namespace
{
constexpr juce::int64 kChunkHeaderBytes = 8;    // ID and 32-bit size
constexpr juce::int64 kContainerHeaderBytes = 12; // "RIFF"/"FORM", size, form type
constexpr juce::int64 kSsndFieldBytes = 8;      // offset and block size before an AIFF's frames
constexpr juce::uint32 kDs64MinBytes = 28;      // RF64 sizes: RIFF, data, sample count, table length

bool readExactly(juce::InputStream& stream, void* into, int bytes)
{
    return stream.read(into, bytes) == bytes;
}

bool isId(const char* id, const char* name)
{
    return std::memcmp(id, name, 4) == 0;
}

juce::uint32 sizeField(const unsigned char* bytes, bool bigEndian)
{
    return bigEndian ? juce::ByteOrder::bigEndianInt(bytes) : juce::ByteOrder::littleEndianInt(bytes);
}

juce::int64 clampedEnd(juce::uint64 end)
{
    constexpr auto kMax = static_cast<juce::uint64>(std::numeric_limits<juce::int64>::max());
    return static_cast<juce::int64>(end > kMax ? kMax : end);
}
} // namespace

AudioFileChunks walkAudioFileChunks(juce::InputStream& stream)
{
    AudioFileChunks result;
    const juce::int64 fileBytes = stream.getTotalLength();
    result.fileBytes = juce::jmax<juce::int64>(0, fileBytes);

    unsigned char header[kContainerHeaderBytes];
    if (fileBytes < kContainerHeaderBytes || !stream.setPosition(0)
        || !readExactly(stream, header, static_cast<int>(kContainerHeaderBytes)))
        return result;

    const char* magic = reinterpret_cast<const char*>(header);
    const char* form = magic + 8;
    const bool aiff = isId(magic, "FORM") && (isId(form, "AIFF") || isId(form, "AIFC"));
    const bool riff = isId(magic, "RIFF") && isId(form, "WAVE");
    const bool rf64 = isId(magic, "RF64") && isId(form, "WAVE");
    if (!aiff && !riff && !rf64)
        return result;

    // Where the readers stop looking for chunks. An AIFF's size is signed.
    juce::int64 containerEnd = 0;
    if (aiff)
        containerEnd = 8 + static_cast<juce::int32>(juce::ByteOrder::bigEndianInt(header + 4));
    else if (riff)
        containerEnd = 8 + static_cast<juce::int64>(juce::ByteOrder::littleEndianInt(header + 4));

    juce::int64 position = kContainerHeaderBytes;
    juce::int64 rf64DataBytes = 0;
    if (rf64)
    {
        // The 64-bit sizes come first, in a "ds64" chunk of their own.
        unsigned char ds64[kChunkHeaderBytes + 16];
        if (!readExactly(stream, ds64, static_cast<int>(sizeof(ds64))) || !isId(reinterpret_cast<char*>(ds64), "ds64"))
            return result;
        const juce::uint32 length = juce::ByteOrder::littleEndianInt(ds64 + 4);
        if (length < kDs64MinBytes)
            return result;
        containerEnd = clampedEnd(juce::ByteOrder::littleEndianInt64(ds64 + 8) + 8);
        rf64DataBytes = static_cast<juce::int64>(juce::ByteOrder::littleEndianInt64(ds64 + 16));
        position += kChunkHeaderBytes + length + (length & 1);
    }

    bool foundData = false;
    for (int count = 0; position < containerEnd; ++count)
    {
        if (position >= fileBytes)
        {
            // A WAV reader stops at the end of the file; an AIFF reader
            // keeps stepping until the size in the header, in place.
            if (aiff)
                return result;
            break;
        }
        unsigned char chunk[kChunkHeaderBytes];
        if (count >= kMaxAudioFileChunks || position + kChunkHeaderBytes > fileBytes || !stream.setPosition(position)
            || !readExactly(stream, chunk, static_cast<int>(kChunkHeaderBytes)))
            return result;

        const char* id = reinterpret_cast<const char*>(chunk);
        const juce::uint32 size = sizeField(chunk + 4, aiff);
        juce::int64 bodyBytes = size;
        const juce::int64 bodyStart = position + kChunkHeaderBytes;
        const bool isData = aiff ? isId(id, "SSND") : isId(id, "data");

        if (isData)
        {
            if (aiff)
            {
                unsigned char fields[kSsndFieldBytes];
                if (bodyStart + kSsndFieldBytes > fileBytes || !readExactly(stream, fields, sizeof(fields)))
                    return result;
                const auto offset = static_cast<juce::int32>(juce::ByteOrder::bigEndianInt(fields));
                if (offset < 0)
                    return result;
                result.dataStart = bodyStart + kSsndFieldBytes + offset;
            }
            else
            {
                result.dataStart = bodyStart;
                if (rf64 && rf64DataBytes > 0)
                    bodyBytes = rf64DataBytes;
            }
            foundData = true;

            // Data cut short: what is left of the file is what there is.
            if (bodyBytes > fileBytes - bodyStart && !aiff)
                break;
        }
        else if (bodyBytes > fileBytes - bodyStart)
        {
            return result;
        }

        const juce::int64 bodyEnd = bodyStart + bodyBytes;
        position = aiff ? bodyEnd + (bodyEnd & 1) : bodyEnd + (bodyBytes & 1);
    }

    result.readable = foundData;
    return result;
}

} // namespace vynControllableAudio
