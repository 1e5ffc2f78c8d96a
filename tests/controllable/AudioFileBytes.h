#pragma once

// Bytes of WAV and AIFF files that no writer makes, chunk by chunk, for the
// tests of opening files: containers whose sizes lie, chunks without their
// pad byte, format chunks of any layout, AIFF rates of any value.

#include "AudioTestSupport.h"
#include "ExtendedFloat.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace kestrinTest
{

// Chunks for files that no writer makes: ID, the size written in the
// header (the body's own size unless told), the body, and whether the pad
// byte after an odd body is written.
struct Chunk
{
    const char* id;
    juce::MemoryBlock body;
    juce::int64 claimed = -1;
    bool pad = true;
};

inline void putSize(juce::MemoryOutputStream& out, juce::uint32 size, bool bigEndian)
{
    if (bigEndian)
        out.writeIntBigEndian(static_cast<int>(size));
    else
        out.writeInt(static_cast<int>(size));
}

// "RIFF" or "FORM", the size of what follows plus sizeDelta, the form type, the chunks.
inline juce::MemoryBlock container(const char* magic, const char* form, const std::vector<Chunk>& chunks,
                            juce::int64 sizeDelta = 0)
{
    const bool bigEndian = std::strcmp(magic, "FORM") == 0;
    juce::MemoryOutputStream body;
    body.write(form, 4);
    for (const auto& chunk : chunks)
    {
        body.write(chunk.id, 4);
        putSize(body, static_cast<juce::uint32>(chunk.claimed >= 0 ? chunk.claimed : chunk.body.getSize()), bigEndian);
        body.write(chunk.body.getData(), chunk.body.getSize());
        if (chunk.pad && (chunk.body.getSize() & 1) != 0)
            body.writeByte(0);
    }
    juce::MemoryOutputStream out;
    out.write(magic, 4);
    putSize(out, static_cast<juce::uint32>(static_cast<juce::int64>(body.getDataSize()) + sizeDelta), bigEndian);
    out.write(body.getData(), body.getDataSize());
    return out.getMemoryBlock();
}

inline juce::MemoryBlock wave(const std::vector<Chunk>& chunks, juce::int64 sizeDelta = 0)
{
    return container("RIFF", "WAVE", chunks, sizeDelta);
}

inline juce::MemoryBlock aiff(const std::vector<Chunk>& chunks, juce::int64 sizeDelta = 0)
{
    return container("FORM", "AIFF", chunks, sizeDelta);
}

// An RF64 file as a recorder writes it: the 32-bit size of the file and of
// its "data" chunk all ones (unless that chunk claims a size of its own),
// the true sizes in a ds64 chunk first. riffBytes and dataBytes replace the
// ds64 sizes when not -1; ds64Bytes is the ds64 chunk's size (the sizes are
// written as far as it holds them), and beforeDs64 the chunks that come
// before it.
inline juce::MemoryBlock rf64(std::vector<Chunk> chunks, juce::int64 riffBytes = -1, juce::int64 dataBytes = -1,
                              size_t ds64Bytes = 28, std::vector<Chunk> beforeDs64 = {})
{
    juce::int64 trueDataBytes = 0;
    for (auto& chunk : chunks)
        if (std::strcmp(chunk.id, "data") == 0)
        {
            trueDataBytes = static_cast<juce::int64>(chunk.body.getSize());
            if (chunk.claimed < 0)
                chunk.claimed = 0xffffffff;
        }
    // After "RF64", its size, "WAVE", the chunks before ds64, "ds64" and its size.
    const auto ds64Body = container("RF64", "WAVE", beforeDs64).getSize() + 8;
    auto all = beforeDs64;
    all.push_back({"ds64", juce::MemoryBlock(ds64Bytes, true)});
    all.insert(all.end(), chunks.begin(), chunks.end());
    auto file = container("RF64", "WAVE", all);
    setChunkSize(file, 0, 0xffffffffu);
    const juce::int64 sizes[] = {riffBytes >= 0 ? riffBytes : static_cast<juce::int64>(file.getSize()) - 8,
                                 dataBytes >= 0 ? dataBytes : trueDataBytes};
    for (size_t i = 0; i < 2; ++i)
        for (size_t byte = 0; byte < 8 && 8 * i + byte < ds64Bytes; ++byte)
            static_cast<unsigned char*>(file.getData())[ds64Body + 8 * i + byte] =
                static_cast<unsigned char>(static_cast<juce::uint64>(sizes[i]) >> (8 * byte));
    return file;
}

// A WAV format chunk; validBits and subFormat make it WAVE_FORMAT_EXTENSIBLE.
inline juce::MemoryBlock fmt(int tag, int channels, juce::uint32 rate, int blockAlign, int bits, int validBits = 0,
                      int subFormat = 0)
{
    juce::MemoryOutputStream out;
    out.writeShort(static_cast<short>(subFormat != 0 ? 0xfffe : tag));
    out.writeShort(static_cast<short>(channels));
    out.writeInt(static_cast<int>(rate));
    out.writeInt(static_cast<int>(rate * static_cast<juce::uint32>(blockAlign)));
    out.writeShort(static_cast<short>(blockAlign));
    out.writeShort(static_cast<short>(bits));
    if (subFormat != 0)
    {
        const unsigned char tail[] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
        out.writeShort(22);
        out.writeShort(static_cast<short>(validBits));
        out.writeInt(0); // channel mask
        out.writeInt(subFormat);
        out.write(tail, sizeof(tail));
    }
    return out.getMemoryBlock();
}

// The header of a plain PCM WAV file whose data chunk claims dataBytes,
// without the data itself.
inline juce::MemoryBlock wavHeader(int channels, int bitsPerSample, double sampleRate, juce::uint32 dataBytes)
{
    const int blockAlign = channels * bitsPerSample / 8;
    return wave({{"fmt ", fmt(1, channels, static_cast<juce::uint32>(sampleRate), blockAlign, bitsPerSample)},
                 {"data", {}, dataBytes}},
                dataBytes);
}

inline juce::MemoryBlock comm(int channels, juce::uint32 frames, int bits, std::array<unsigned char, 10> rate,
                       const char* compression = nullptr)
{
    juce::MemoryOutputStream out;
    out.writeShortBigEndian(static_cast<short>(channels));
    out.writeIntBigEndian(static_cast<int>(frames));
    out.writeShortBigEndian(static_cast<short>(bits));
    out.write(rate.data(), rate.size());
    if (compression != nullptr)
    {
        out.write(compression, 4);
        out.writeShort(0); // empty name
    }
    return out.getMemoryBlock();
}

inline juce::MemoryBlock ssnd(const juce::MemoryBlock& frames)
{
    juce::MemoryBlock body(8, true); // offset and block size 0
    body.append(frames.getData(), frames.getSize());
    return body;
}

// The sample bytes of a fixture file of this format.
inline juce::MemoryBlock fixtureFrames(const FixtureFormat& format)
{
    const auto file = fixtureBytes(format);
    const auto bytes = static_cast<size_t>(format.frames) * format.channels * format.bits / 8;
    const auto start = format.kind == FileKind::wav ? chunkOffset(file, "data") + 8 : chunkOffset(file, "SSND") + 16;
    return juce::MemoryBlock(static_cast<const char*>(file.getData()) + start, bytes);
}

// The same 32-bit samples in the other byte order.
inline juce::MemoryBlock byteSwapped32(juce::MemoryBlock block)
{
    for (size_t at = 0; at + 4 <= block.getSize(); at += 4)
        std::reverse(static_cast<char*>(block.getData()) + at, static_cast<char*>(block.getData()) + at + 4);
    return block;
}

inline juce::MemoryBlock bytesOf(const char* text)
{
    return juce::MemoryBlock(text, std::strlen(text));
}

} // namespace kestrinTest
