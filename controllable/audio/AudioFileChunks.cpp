#include "controllable/audio/AudioFileChunks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace vynControllableAudio
{

using namespace audioFileLayout;

namespace
{
constexpr int kFormatBytesRead = 40;         // the longest format chunk read: WAVE_FORMAT_EXTENSIBLE
constexpr juce::uint32 kExtensibleFmtBytes = 40;
constexpr juce::uint32 kPlainCommBytes = 18; // channels, frames, bits, 80-bit rate
constexpr juce::uint32 kAifcCommBytes = 22;  // ... and the compression type

constexpr juce::uint16 kWaveExtensible = 0xfffe;
constexpr juce::int64 kDs64TableEntryBytes = 12; // chunk ID and 64-bit size

// How far past or before the end of a chunk the next one is looked for when
// its name is not where the chunk's size says: a missing pad byte, or a size
// a few bytes off.
constexpr int kChunkSlackBytes = 4;

// How far before or after where a chunk's size ends the chunk after it is
// looked for, to say why the walk lost its way there (a size more than a
// few bytes off), and how much of a format chunk that claims more than its
// fields is searched for it.
constexpr int kOverrunBytes = 256;

// Chunks that writers add after the audio when a recording is done, and how
// far from the end of a recording whose sizes were never written they are
// looked for: metadata, cue points, padding.
constexpr const char* kWaveTrailingIds[] = {"LIST", "id3 ", "ID3 ", "JUNK", "junk", "PAD ", "FLLR", "bext",
                                            "iXML", "axml", "_PMX", "cue ", "smpl", "inst", "acid", "fact",
                                            "cart", "DISP", "umid", "levl", "chna", "plst"};
constexpr const char* kAiffTrailingIds[] = {"ANNO", "NAME", "AUTH", "(c) ", "COMT", "MARK", "INST",
                                            "APPL", "ID3 ", "id3 ", "MIDI", "AESD", "chan", "FLLR"};
// A trailer further from the end (an id3 chunk with a picture of more than
// 16 MiB) is read as audio: finding it would mean reading every byte of the
// recording when the file is opened.
constexpr juce::int64 kTrailingChunkBytes = juce::int64{16} << 20;

// The 12 bytes after the first 4 of every standard sub-format GUID, and
// those of the ambisonic PCM sub-format, which the readers also take.
constexpr unsigned char kSubFormatTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
constexpr unsigned char kAmbisonicTail[12] = {0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00};

// The largest AIFF rate the framework's reader accepts is below 2^30 Hz
// (exponent 0x401c), the least 2 Hz (exponent 0x4000).
constexpr int kAiffRateExponentMin = 0x4000;
constexpr int kAiffRateExponentMax = 0x401c;

bool readAt(juce::InputStream& stream, juce::int64 position, void* into, int bytes)
{
    return stream.setPosition(position) && stream.read(into, bytes) == bytes;
}

bool isId(const unsigned char* id, const char* name)
{
    return std::memcmp(id, name, 4) == 0;
}

// Chunk names are four printable ASCII characters.
bool isPlausibleId(const unsigned char* id)
{
    return std::all_of(id, id + 4, [](unsigned char c) { return c >= 0x20 && c < 0x7f; });
}

// Where one of the names (null: none) starts a chunk header at most
// kChunkSlackBytes after or before from (never before notBefore), with that
// header copied into header; -1 when none does. Where the size points comes
// first, then the bytes after it (a pad byte left out, a size short), then
// those before it (a size a few bytes long).
juce::int64 nearbyChunk(juce::InputStream& stream, juce::int64 from, juce::int64 notBefore,
                        const char* const (&names)[2], unsigned char* header)
{
    const juce::int64 first = juce::jmax(notBefore, from - kChunkSlackBytes);
    unsigned char window[kChunkHeaderBytes + 2 * kChunkSlackBytes];
    if (first > from || !stream.setPosition(first))
        return -1;
    const int got = stream.read(window, static_cast<int>(sizeof(window)));
    for (int step = 0; step <= 2 * kChunkSlackBytes; ++step)
    {
        const juce::int64 at = from + (step <= kChunkSlackBytes ? step : kChunkSlackBytes - step);
        if (at < first || at - first + kChunkHeaderBytes > got)
            continue;
        for (const char* name : names)
            if (name != nullptr && isId(window + (at - first), name))
            {
                std::memcpy(header, window + (at - first), kChunkHeaderBytes);
                return at;
            }
    }
    return -1;
}

juce::uint32 sizeField(const unsigned char* bytes, bool bigEndian)
{
    return bigEndian ? juce::ByteOrder::bigEndianInt(bytes) : juce::ByteOrder::littleEndianInt(bytes);
}

// One of the chunks writers add after the audio (and elsewhere).
bool isTrailingId(const unsigned char* id, bool aiff)
{
    const char* const* ids = aiff ? kAiffTrailingIds : kWaveTrailingIds;
    const auto idCount = aiff ? std::size(kAiffTrailingIds) : std::size(kWaveTrailingIds);
    return std::any_of(ids, ids + idCount, [id](const char* name) { return isId(id, name); });
}

// A name this walk knows: the chunks it reads and those writers add.
bool isKnownId(const unsigned char* id, bool aiff)
{
    const char* const read[] = {aiff ? "COMM" : "fmt ", aiff ? "SSND" : "data", aiff ? "FVER" : "ds64"};
    return isTrailingId(id, aiff) || std::any_of(std::begin(read), std::end(read), [id](const char* name) {
               return isId(id, name);
           });
}

struct KnownChunk
{
    juce::int64 at;
    unsigned char id[4];
};

// The chunks of known names whose headers start in from..to (at most
// 2 * kOverrunBytes bytes of it) and whose sizes keep them inside
// the file: where a chunk that claims more or less than it holds left its
// neighbour.
std::vector<KnownChunk> knownChunksIn(juce::InputStream& stream, juce::int64 from, juce::int64 to,
                                      juce::int64 fileBytes, bool aiff)
{
    std::vector<KnownChunk> found;
    unsigned char bytes[2 * kOverrunBytes + kChunkHeaderBytes];
    const auto wanted = static_cast<int>(juce::jlimit<juce::int64>(
        0, sizeof(bytes), juce::jmin(to - from + kChunkHeaderBytes - 1, fileBytes - from)));
    if (from < 0 || wanted < kChunkHeaderBytes || !stream.setPosition(from))
        return found;
    const int got = stream.read(bytes, wanted);
    for (int at = 0; at + kChunkHeaderBytes <= got && from + at < to; ++at)
        if (isKnownId(bytes + at, aiff)
            && from + at + kChunkHeaderBytes + sizeField(bytes + at + 4, aiff) <= fileBytes)
        {
            found.push_back({from + at, {}});
            std::memcpy(found.back().id, bytes + at, 4);
        }
    return found;
}

// Where the chunks a writer adds after the audio (kWaveTrailingIds,
// kAiffTrailingIds) stand one after another up to the very end of the
// file, in its last kTrailingChunkBytes. The search is made once per file,
// when a walk first asks, in one pass from the end of the file back: a
// position starts such a chain when a known chunk stands there whose size
// ends it at the end of the file or at a position found before to start
// one. Each byte is looked at once, whatever the chunks hold.
//
// An odd-sized chunk reaches the end with or without its pad byte: the
// chain is taken either way, as writers differ.
class TrailingChunks
{
public:
    TrailingChunks(juce::InputStream& stream, juce::int64 fileBytes, bool aiff)
        : stream(stream), fileBytes(fileBytes), aiff(aiff)
    {
    }

    // The first position at or after from that starts such a chain; -1 when none does.
    juce::int64 startAtOrAfter(juce::int64 from)
    {
        if (!searched)
            search();
        const juce::int64 at = juce::jmax(from, windowStart) - windowStart;
        if (at >= windowBytes())
            return -1;
        const auto word = static_cast<size_t>(at / 64);
        const juce::uint64 later = starts[word] & (~juce::uint64{0} << (at % 64));
        if (later != 0)
            return windowStart + static_cast<juce::int64>(word) * 64 + std::countr_zero(later);
        return firstStartFromWord[word + 1];
    }

private:
    static constexpr juce::int64 kBlockBytes = 1 << 16; // read from the end back, a block at a time

    juce::int64 windowBytes() const { return fileBytes - windowStart; }

    bool startsChain(juce::int64 at) const
    {
        return at == fileBytes
            || (at >= windowStart && at < fileBytes
                && (starts[static_cast<size_t>((at - windowStart) / 64)] >> ((at - windowStart) % 64) & 1) != 0);
    }

    void search()
    {
        searched = true;
        windowStart = juce::jmax<juce::int64>(0, fileBytes - kTrailingChunkBytes);
        const auto words = static_cast<size_t>((windowBytes() + 63) / 64);
        starts.assign(words, 0);
        firstStartFromWord.assign(words + 1, -1);

        bool startsId[256] = {};
        const char* const* ids = aiff ? kAiffTrailingIds : kWaveTrailingIds;
        const auto idCount = aiff ? std::size(kAiffTrailingIds) : std::size(kWaveTrailingIds);
        for (size_t i = 0; i < idCount; ++i)
            startsId[static_cast<unsigned char>(ids[i][0])] = true;

        // A block and the header bytes after it that the block's last positions need.
        std::vector<unsigned char> block(static_cast<size_t>(kBlockBytes + kChunkHeaderBytes));
        for (juce::int64 blockEnd = fileBytes - kChunkHeaderBytes + 1; blockEnd > windowStart;)
        {
            const juce::int64 blockStart = juce::jmax(windowStart, blockEnd - kBlockBytes);
            const auto bytes = static_cast<int>(blockEnd - blockStart + kChunkHeaderBytes - 1);
            if (!readAt(stream, blockStart, block.data(), bytes))
            {
                starts.assign(words, 0);
                return;
            }
            for (juce::int64 at = blockEnd - 1; at >= blockStart; --at)
            {
                const unsigned char* header = block.data() + (at - blockStart);
                if (!startsId[*header] || !isTrailingId(header, aiff))
                    continue;
                const juce::uint32 size = sizeField(header + 4, aiff);
                const juce::int64 end = at + kChunkHeaderBytes + size;
                if (startsChain(end) || ((size & 1) != 0 && startsChain(end + 1)))
                    starts[static_cast<size_t>((at - windowStart) / 64)] |= juce::uint64{1} << ((at - windowStart) % 64);
            }
            blockEnd = blockStart;
        }
        for (size_t word = words; word-- > 0;)
        {
            const juce::uint64 bits = starts[word];
            firstStartFromWord[word] = bits != 0 ? windowStart + static_cast<juce::int64>(word) * 64 + std::countr_zero(bits)
                                                 : firstStartFromWord[word + 1];
        }
    }

    juce::InputStream& stream;
    const juce::int64 fileBytes;
    const bool aiff;
    bool searched = false;
    juce::int64 windowStart = 0;
    std::vector<juce::uint64> starts;            // a bit for each position of the window that starts a chain
    std::vector<juce::int64> firstStartFromWord; // the first such position in or after each word; -1: none
};

// A four-letter code as text, with anything unprintable as '?'.
juce::String codeText(const unsigned char* code)
{
    juce::String text;
    for (int i = 0; i < 4; ++i)
        text << juce::String::charToString(code[i] >= 0x20 && code[i] < 0x7f ? static_cast<juce::juce_wchar>(code[i])
                                                                             : juce::juce_wchar('?'));
    return text;
}

void refuseLayout(AudioFileChunks& chunks, const juce::String& what)
{
    chunks.refusal = {AudioFileRefusal::Kind::undecodable, what, 0.0, 0};
}

void refuseRate(AudioFileChunks& chunks, double rate)
{
    chunks.refusal = {AudioFileRefusal::Kind::sampleRate, {}, rate, 0};
}

void refuseChannels(AudioFileChunks& chunks, int channels)
{
    chunks.refusal = {AudioFileRefusal::Kind::channelCount, {}};
    chunks.refusal.channels = channels;
}

// "12-byte frames of 2 channels"; a mono frame is named alone.
juce::String framesOf(int blockAlign, int channels)
{
    return juce::String(blockAlign) + "-byte frames" + (channels > 1 ? " of " + juce::String(channels) + " channels" : "");
}

// An 80-bit extended float as it stands, for the message (zero, denormal,
// infinity and NaN included).
double extendedValue(const unsigned char* bytes)
{
    const int exponent = ((bytes[0] & 0x7f) << 8) | bytes[1];
    const juce::uint64 mantissa = juce::ByteOrder::bigEndianInt64(bytes + 2);
    const double sign = (bytes[0] & 0x80) != 0 ? -1.0 : 1.0;
    if (exponent == 0x7fff)
        return (mantissa << 1) == 0 ? sign * HUGE_VAL : std::nan("");
    return sign * std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
}

// The whole hertz the AIFF reader takes from the rate, or 0 when it takes none.
juce::int64 aiffReaderRate(const unsigned char* bytes)
{
    const int exponent = (bytes[0] << 8) | bytes[1]; // the sign bit set: out of range
    if (exponent < kAiffRateExponentMin || exponent > kAiffRateExponentMax)
        return 0;
    return juce::ByteOrder::bigEndianInt(bytes + 2) >> (16414 - exponent);
}

// The layout of a WAV's format chunk (body holds at least kPlainFmtBytes).
void readWaveFormat(AudioFileChunks& chunks, const unsigned char* body, juce::uint32 bodyBytes)
{
    juce::uint16 tag = juce::ByteOrder::littleEndianShort(body);
    const int channels = juce::ByteOrder::littleEndianShort(body + 2);
    const juce::uint32 rate = juce::ByteOrder::littleEndianInt(body + 4);
    const juce::uint32 bytesPerSecond = juce::ByteOrder::littleEndianInt(body + 8);
    int blockAlign = juce::ByteOrder::littleEndianShort(body + 12);
    int bits = juce::ByteOrder::littleEndianShort(body + 14);

    if (tag == kWaveExtensible)
    {
        if (bodyBytes < kExtensibleFmtBytes)
        {
            refuseLayout(chunks, "a WAVE_FORMAT_EXTENSIBLE format chunk too short for its extension ("
                                     + juce::String(bodyBytes) + " of " + juce::String(kExtensibleFmtBytes) + " bytes)");
            return;
        }
        const unsigned char* guid = body + 24;
        const bool ambisonic = std::memcmp(guid + 4, kAmbisonicTail, sizeof(kAmbisonicTail)) == 0;
        if (std::memcmp(guid + 4, kSubFormatTail, sizeof(kSubFormatTail)) != 0 && !ambisonic)
        {
            refuseLayout(chunks, "WAV audio of an unknown sub-format");
            return;
        }
        tag = static_cast<juce::uint16>(juce::ByteOrder::littleEndianInt(guid));
        if (ambisonic && tag != kWavePcm)
        {
            refuseLayout(chunks, "WAV audio of an unknown sub-format");
            return;
        }
    }

    chunks.numChannels = channels;
    chunks.sampleRate = rate;
    chunks.littleEndian = true;
    if (channels == 0)
    {
        refuseChannels(chunks, channels);
        return;
    }
    if (tag != kWavePcm && tag != kWaveFloat)
    {
        refuseLayout(chunks, "compressed WAV audio (format " + juce::String::toHexString(tag).paddedLeft('0', 4) + ")");
        return;
    }
    // The readers take the count as a signed 16-bit number.
    if (channels > std::numeric_limits<juce::int16>::max())
    {
        refuseChannels(chunks, channels);
        return;
    }
    if (rate == 0 || rate > static_cast<juce::uint32>(std::numeric_limits<int>::max()))
    {
        refuseRate(chunks, rate);
        return;
    }

    // Writers that put nonsense above 64 bits still give the frame size in
    // their bytes per second; the readers have always taken it from there.
    if (bits > 64)
        bits = static_cast<int>(8 * (bytesPerSecond / rate) / static_cast<juce::uint32>(channels));

    // A block alignment wider than the packed frame puts each sample in a
    // slot of its own, but writers also get the field wrong. It is honoured
    // where the bytes per second agree with it, where nothing in the header
    // says otherwise, and always for 24-bit samples in 4-byte slots, which
    // writers make on purpose; where the bytes per second give the packed
    // frame instead, the samples are read packed.
    const int packedSampleBytes = (bits + 7) / 8;
    const auto packedFrameBytes = static_cast<juce::uint64>(channels) * static_cast<juce::uint64>(packedSampleBytes);
    const bool slotsWritersUse = bits == 24 && blockAlign == channels * 4;
    if (bits >= 1 && bits <= 32 && static_cast<juce::uint64>(blockAlign) > packedFrameBytes && !slotsWritersUse
        && static_cast<juce::uint64>(bytesPerSecond) == static_cast<juce::uint64>(rate) * packedFrameBytes)
        blockAlign = static_cast<int>(packedFrameBytes);

    // A block alignment smaller than the packed frame has never changed what
    // the readers take the frame to be; a larger one that stands is read as
    // it is.
    if (tag == kWaveFloat)
    {
        chunks.floatingPoint = true;
        if (bits == 32 && blockAlign <= channels * 4)
            chunks.sampleBytes = 4;
        else if (bits == 32)
            refuseLayout(chunks, "32-bit floating-point samples in " + framesOf(blockAlign, channels));
        else if (bits == 64)
            refuseLayout(chunks, "64-bit floating-point WAV files");
        else
            refuseLayout(chunks, juce::String(bits) + "-bit floating-point samples");
        return;
    }

    // Samples of whole bytes packed in their frames, or samples left-justified
    // in slots of whole bytes, as wide as the block alignment gives: a 24-bit
    // sample in a 4-byte slot is the 32-bit value of its slot.
    if ((bits == 8 || bits == 16 || bits == 24 || bits == 32) && blockAlign <= channels * (bits / 8))
    {
        chunks.sampleBytes = bits / 8;
        return;
    }
    const int slot = blockAlign % channels == 0 ? blockAlign / channels : 0;
    if (bits >= 1 && slot >= 1 && slot <= 4 && bits <= slot * 8)
        chunks.sampleBytes = slot;
    else
        refuseLayout(chunks, juce::String(bits) + "-bit samples in " + framesOf(blockAlign, channels));
}

// The layout of an AIFF's COMM chunk (body holds at least kPlainCommBytes).
// Its frame count is not taken: the SSND chunk says what is there.
void readAiffFormat(AudioFileChunks& chunks, const unsigned char* body, juce::uint32 bodyBytes)
{
    const auto channels = static_cast<juce::int16>(juce::ByteOrder::bigEndianShort(body));
    const auto bits = static_cast<juce::int16>(juce::ByteOrder::bigEndianShort(body + 6));
    std::memcpy(chunks.aiffRate, body + 8, sizeof(chunks.aiffRate));

    chunks.numChannels = juce::jmax<int>(0, channels);
    chunks.sampleRate = extendedValue(chunks.aiffRate);
    chunks.littleEndian = false;
    if (channels <= 0)
    {
        refuseChannels(chunks, channels);
        return;
    }

    // As the reader does: a chunk longer than the plain one holds a
    // compression type (AIFC), a shorter one is big-endian integers. Some
    // types that call themselves compressed are plain integers.
    int typeBytes = 0; // the sample width the type fixes, whatever the bits say
    if (bodyBytes >= kAifcCommBytes)
    {
        const unsigned char* type = body + kPlainCommBytes;
        if (isId(type, "sowt"))
            chunks.littleEndian = true;
        else if (isId(type, "fl32") || isId(type, "FL32"))
            chunks.floatingPoint = true;
        else if (isId(type, "in24"))
            typeBytes = 3;
        else if (isId(type, "in32"))
            typeBytes = 4;
        else if (isId(type, "raw "))
            chunks.offsetBinary = true;
        else if (isId(type, "fl64") || isId(type, "FL64"))
        {
            refuseLayout(chunks, "64-bit floating-point AIFC files");
            return;
        }
        else if (!isId(type, "NONE") && !isId(type, "twos"))
        {
            refuseLayout(chunks, "AIFC audio compressed as '" + codeText(type) + "'");
            return;
        }
    }
    if (aiffReaderRate(chunks.aiffRate) <= 0)
    {
        refuseRate(chunks, chunks.sampleRate);
        return;
    }

    if (chunks.floatingPoint)
        chunks.sampleBytes = 4; // fl32 fixes the width, whatever the bits say
    else if (typeBytes != 0)
        chunks.sampleBytes = typeBytes;
    else if (chunks.offsetBinary)
    {
        // Only bytes: the WAV layout is the one whose reader decodes them.
        if (bits >= 1 && bits <= 8)
        {
            chunks.sampleBytes = 1;
            chunks.sampleRate = static_cast<double>(aiffReaderRate(chunks.aiffRate));
        }
        else
            refuseLayout(chunks, juce::String(bits) + "-bit offset-binary samples");
    }
    else if (bits >= 1 && bits <= 32)
        chunks.sampleBytes = (bits + 7) / 8; // left-justified in whole bytes
    else
        refuseLayout(chunks, juce::String(bits) + "-bit samples");
}

// One audio chunk ("data" or "SSND") that the walk met.
struct AudioChunkFound
{
    juce::int64 start = 0;        // byte offset of its first frame
    juce::int64 claimedBytes = 0; // the audio bytes its size (or the ds64 chunk) claims
    juce::int64 followedAt = -1;  // where a whole chunk right after it starts; -1 when none was found there
};

// What the container's header says, the same for every walk of its chunks.
struct ContainerStart
{
    bool aiff = false;
    bool rf64 = false;
    juce::int64 fileBytes = 0;
    juce::int64 containerEnd = 0; // where the RIFF/FORM size ends the container
};

// What one walk over the chunk list found.
struct ChunkWalk
{
    AudioFileChunks chunks; // the format's findings, or the reason the walk gave for refusing the file
    bool haveFormat = false;
    bool haveDs64 = false;
    juce::int64 containerEnd = 0;       // where the container's size (an RF64's ds64 size) ends it
    juce::int64 commFrames = 0;         // the frames an AIFF's COMM chunk counts
    std::vector<AudioChunkFound> audio; // in the order met
    AudioFileRefusal audioRefusal;      // why an audio chunk met is no candidate; noAudioData when none was
    juce::String lost;                  // where the walk lost its way before the format or the audio, when it
                                        // can say: the first place met; empty when it cannot
    TrailingChunks* trailingChunks = nullptr; // the file's, shared by its walks
    struct
    {
        std::array<juce::int64, 3> readWith{}; // frame bytes, container end and COMM frames they were read with
        size_t count = 0;                      // the audio chunks counted, all but the last met
        juce::int64 most = 0;                  // the most bytes of those
    } settledAudio;                            // for mostAudioBytes

    int found() const { return (haveFormat ? 1 : 0) + (audio.empty() ? 0 : 1); }
};

// The bytes of whole and part frames an audio chunk of the walk holds (the
// walk has found the format).
juce::int64 audioBytes(const ChunkWalk& walk, const AudioChunkFound& found)
{
    const juce::int64 frameBytes = walk.chunks.frameBytes();
    const juce::int64 fileBytes = walk.chunks.fileBytes;
    // An AIFF's COMM chunk also counts the frames; where it disagrees with
    // what an SSND chunk whose size was written holds, what is there is read.
    juce::int64 bytes = found.claimedBytes;
    if (bytes < frameBytes && walk.containerEnd > found.start)
    {
        // A header whose audio chunk's size was never written while the
        // container's was: the audio is what the container holds after its
        // start, up to a chunk that follows it or the chunks a writer adds
        // after the audio (the container's size may have been written
        // before they were, or only in part), and no more than an AIFF's
        // COMM chunk counts.
        auto end = found.followedAt >= 0 ? juce::jmin(walk.containerEnd, found.followedAt) : walk.containerEnd;
        if (const auto trailer = walk.trailingChunks->startAtOrAfter(found.start); trailer >= 0)
            end = juce::jmin(end, trailer);
        if (walk.commFrames > 0)
            end = juce::jmin(end, found.start + walk.commFrames * frameBytes);
        bytes = end - found.start;
    }
    else if (bytes == 0)
    {
        // A recording that stopped before its sizes were written: the audio
        // chunk claims nothing, and neither does the container after it.
        // Its audio runs to the end of the file, or to the chunks a writer
        // added after it.
        const auto trailer = walk.trailingChunks->startAtOrAfter(found.start);
        bytes = (trailer >= 0 ? trailer : fileBytes) - found.start;
    }
    return juce::jmax<juce::int64>(0, juce::jmin(bytes, fileBytes - found.start));
}

// The most bytes an audio chunk met holds. Only the last one's bound may
// still change (by the chunk that follows it), so those before it are
// counted once, for as long as the format and the sizes they are read
// with stay the same.
juce::int64 mostAudioBytes(ChunkWalk& walk)
{
    auto& settled = walk.settledAudio;
    const std::array<juce::int64, 3> readWith{walk.chunks.frameBytes(), walk.containerEnd, walk.commFrames};
    if (readWith != settled.readWith)
        settled = {readWith, 0, 0};
    for (; settled.count + 1 < walk.audio.size(); ++settled.count)
        settled.most = juce::jmax(settled.most, audioBytes(walk, walk.audio[settled.count]));
    return walk.audio.empty() ? settled.most : juce::jmax(settled.most, audioBytes(walk, walk.audio.back()));
}

enum class OddChunks
{
    padded,  // an odd-sized chunk is followed by its pad byte, as the formats say
    unpadded // ... or not, as some writers have it
};

ChunkWalk walkChunks(juce::InputStream& stream, const ContainerStart& start, OddChunks oddChunks,
                     TrailingChunks& trailingChunks)
{
    const bool aiff = start.aiff;
    const juce::int64 fileBytes = start.fileBytes;
    const char* const formatId = aiff ? "COMM" : "fmt ";
    const char* const audioId = aiff ? "SSND" : "data";

    ChunkWalk walk;
    walk.chunks.container = aiff ? AudioContainer::aiff : AudioContainer::wave;
    walk.chunks.fileBytes = fileBytes;
    walk.containerEnd = start.containerEnd;
    walk.trailingChunks = &trailingChunks;
    walk.audioRefusal.kind = AudioFileRefusal::Kind::noAudioData;

    const AudioFileChunks formatless = walk.chunks;
    const char* const fileKind = aiff ? "an AIFF file" : "a WAV file";
    auto loseWay = [&walk](const juce::String& why) {
        if (walk.lost.isEmpty() && why.isNotEmpty())
            walk.lost = why;
    };

    juce::int64 rf64DataBytes = 0;
    juce::int64 position = kContainerHeaderBytes;
    juce::int64 previousStart = position; // where the last chunk's body started
    juce::int64 previousEnd = position;   // where the last chunk's body ended, before any pad byte
    // Where the last chunk's own fields may end, when its size claims more; -1: nowhere.
    std::array<juce::int64, 2> fieldsEnd{-1, -1};
    unsigned char previousChunk[kChunkHeaderBytes] = {};
    bool previousFormat = false; // the last chunk was the format chunk that is read
    bool afterAudio = false; // the chunk stepped over last was audio of less than a frame, which the next chunk bounds
    bool havePrevious = false; // a chunk was stepped over
    auto beforeWhat = [&walk, aiff]() -> juce::String {
        return !walk.haveFormat ? (aiff ? "COMM chunk" : "format chunk") : "audio";
    };
    // A format chunk that claims more than its fields, where a known chunk
    // stands in what it claims beyond them: that chunk is the one after
    // it, which its size runs over. Empty when none stands there.
    auto runsOver = [&](juce::int64 bodyStart, juce::uint32 claimed) -> juce::String {
        const auto over = knownChunksIn(stream, bodyStart + (aiff ? kPlainCommBytes : kPlainFmtBytes),
                                        bodyStart + claimed, fileBytes, aiff);
        if (over.empty())
            return {};
        return juce::String(aiff ? "an AIFF COMM chunk" : "a WAV format chunk") + " that claims "
             + juce::String(claimed) + " bytes and runs over the " + codeText(over.front().id).trimEnd()
             + " chunk after it";
    };
    // Why the step past the last chunk missed the next one, where that
    // chunk's size is plainly wrong: an AIFC FVER chunk holds 4 bytes, and
    // a format chunk runs over the chunk after it.
    auto wrongStep = [&](bool afterFormat) -> juce::String {
        const juce::uint32 previousSize = sizeField(previousChunk + 4, aiff);
        if (aiff && isId(previousChunk, "FVER") && previousSize != 4)
            return "an AIFC FVER chunk of " + juce::String(previousSize) + " bytes, not 4,";
        if (afterFormat && walk.found() < 2)
            return runsOver(previousStart, previousSize);
        return {};
    };
    // Why the walk found no chunk where the last one's size ends (named:
    // it found a name there, of a chunk that runs past the end of the
    // file): the size is plainly wrong, or a known chunk stands a little
    // before or after where it ends, or it is said where the walk lost its
    // way. Only a chunk of a known name is named.
    auto whyLost = [&](bool afterFormat, bool named) -> juce::String {
        if (auto why = wrongStep(afterFormat); why.isNotEmpty())
            return why;
        if (!havePrevious)
            return juce::String(fileKind) + (named ? " whose first chunk runs past the end of the file"
                                                   : " whose first chunk has no name");
        // A chunk of a name the walk does not know may itself be bytes of
        // another chunk's body.
        if (!isKnownId(previousChunk, aiff))
            return juce::String(fileKind) + " whose chunks cannot be followed to its " + beforeWhat();
        const auto previousName = "'" + codeText(previousChunk) + "' chunk, before its " + beforeWhat() + ",";
        juce::int64 nearest = -1;
        for (const auto& known : knownChunksIn(stream, juce::jmax(previousStart, position - kOverrunBytes),
                                               position + kOverrunBytes, fileBytes, aiff))
            if (known.at != position && known.at != previousEnd
                && (nearest < 0 || std::abs(known.at - previousEnd) < std::abs(nearest - previousEnd)))
                nearest = known.at;
        if (nearest >= 0)
        {
            const juce::int64 off = std::abs(previousEnd - nearest);
            return juce::String(fileKind) + " whose " + previousName + " claims " + juce::String(off)
                 + (off == 1 ? " byte " : " bytes ") + (nearest < previousEnd ? "more" : "fewer")
                 + " than it holds";
        }
        if (named)
            return juce::String(fileKind) + " with a chunk, before its " + beforeWhat()
                 + ", that runs past the end of the file";
        return juce::String(fileKind) + " whose " + previousName + " ends where no chunk begins";
    };

    // An audio chunk that is a candidate. One that claims nothing, in a
    // container that claims nothing after it, ends where the chunks a writer
    // adds after the audio begin, when they are found.
    auto takeAudio = [&](AudioChunkFound& found, juce::int64& bodyEnd) {
        if (found.claimedBytes == 0 && walk.containerEnd <= found.start)
            if (const auto trailer = walk.trailingChunks->startAtOrAfter(found.start); trailer >= 0)
                bodyEnd = trailer;
        walk.audio.push_back(found);
        afterAudio = !walk.haveFormat || found.claimedBytes < walk.chunks.frameBytes();
    };

    for (int count = 0; count < kMaxAudioFileChunks; ++count)
    {
        const auto previousFieldsEnd = std::exchange(fieldsEnd, {-1, -1});
        const bool afterFormat = std::exchange(previousFormat, false);

        // Past the format and the audio, the walk looks only for a longer
        // audio chunk, and ends where the rest of the file could hold none:
        // a file's bytes after its audio are never read for nothing.
        if (walk.found() == 2 && !afterAudio && fileBytes - (position + kChunkHeaderBytes) <= mostAudioBytes(walk))
            break;

        unsigned char chunk[kChunkHeaderBytes];
        if (position + kChunkHeaderBytes > fileBytes
            || !readAt(stream, position, chunk, static_cast<int>(kChunkHeaderBytes)))
            break;

        // No chunk name where one should be: a writer left out a pad byte
        // or gave a chunk a size a few bytes off. The format chunk, or a
        // further audio chunk, is looked for just after where the last one
        // ended; when it is not there, the walk goes on as for any other
        // chunk until both the format and the audio are found, and ends
        // after them. Before those are found, a name the walk does not
        // know on a chunk that runs past the end of the file is taken for
        // such a miss too: it is most likely bytes of a chunk's body, or a
        // header read a byte or two off.
        const bool named = isPlausibleId(chunk);
        if (!named
            || (walk.found() < 2 && !isKnownId(chunk, aiff)
                && position + kChunkHeaderBytes + sizeField(chunk + 4, aiff) > fileBytes))
        {
            const char* const needed[] = {walk.haveFormat ? nullptr : formatId, audioId};
            auto found = nearbyChunk(stream, previousEnd, previousStart, needed, chunk);
            for (const auto end : previousFieldsEnd)
                if (found < 0 && end >= 0)
                    found = nearbyChunk(stream, end, previousStart, needed, chunk);
            if (found >= 0)
                position = found;
            else if (walk.found() == 2)
                break;
            else
                loseWay(whyLost(afterFormat, named));
        }

        const juce::uint32 size = sizeField(chunk + 4, aiff);
        const juce::int64 bodyStart = position + kChunkHeaderBytes;
        juce::int64 bodyEnd = bodyStart + size;
        if (afterAudio && isPlausibleId(chunk) && bodyEnd <= fileBytes)
            walk.audio.back().followedAt = position;
        afterAudio = false;

        if (start.rf64 && !walk.haveDs64 && isId(chunk, "ds64"))
        {
            if (size < kDs64SizesBytes)
            {
                refuseLayout(walk.chunks, "an RF64 ds64 chunk too short for its sizes (" + juce::String(size) + " of "
                                              + juce::String(kDs64SizesBytes) + " bytes)");
                return walk;
            }
            if (bodyEnd > fileBytes)
            {
                refuseLayout(walk.chunks, "an RF64 file that ends inside its ds64 chunk");
                return walk;
            }
            unsigned char sizes[kDs64Bytes];
            if (!readAt(stream, bodyStart, sizes, static_cast<int>(juce::jmin(size, kDs64Bytes))))
                break;
            const juce::uint64 riffBytes = juce::ByteOrder::littleEndianInt64(sizes);
            const juce::uint64 dataBytes = juce::ByteOrder::littleEndianInt64(sizes + 8);
            // Its table of further sizes ends the chunk; where the chunk
            // claims more, the next one may stand after the table, or after
            // the sizes alone when the table's length is wrong too.
            if (size > kDs64Bytes)
            {
                const auto entries =
                    static_cast<juce::int64>(juce::ByteOrder::littleEndianInt(sizes + kDs64SizesBytes));
                const juce::int64 holds = kDs64Bytes + kDs64TableEntryBytes * entries;
                fieldsEnd = {holds < size ? bodyStart + holds : -1, entries > 0 ? bodyStart + kDs64Bytes : -1};
            }
            walk.containerEnd = kChunkHeaderBytes + juce::jmin<juce::uint64>(riffBytes, static_cast<juce::uint64>(fileBytes));
            rf64DataBytes = dataBytes > static_cast<juce::uint64>(fileBytes) ? fileBytes : static_cast<juce::int64>(dataBytes);
            walk.haveDs64 = true;
        }
        else if (isId(chunk, formatId) && (!walk.haveFormat || walk.audio.empty()))
        {
            // Of two or more format chunks before the audio, the last is
            // read, as other readers read it: it replaces what the walk made
            // of the one before, refusal and all.
            walk.chunks = formatless;
            walk.commFrames = 0;
            walk.haveFormat = true;
            previousFormat = true;
            const juce::uint32 needed = aiff ? kPlainCommBytes : kPlainFmtBytes;
            if (size < needed)
                refuseLayout(walk.chunks, juce::String(aiff ? "an AIFF COMM chunk" : "a WAV format chunk")
                                              + " too short for its fields (" + juce::String(size) + " of "
                                              + juce::String(needed) + " bytes)");
            else if (bodyEnd > fileBytes)
            {
                refuseLayout(walk.chunks, aiff ? "an AIFF file that ends inside its COMM chunk"
                                               : "a WAV file that ends inside its format chunk");
                return walk;
            }
            else
            {
                unsigned char body[kFormatBytesRead] = {};
                if (!readAt(stream, bodyStart, body,
                            static_cast<int>(juce::jmin<juce::uint32>(size, kFormatBytesRead))))
                    break;
                if (aiff)
                {
                    walk.commFrames = juce::ByteOrder::bigEndianInt(body + 2);
                    readAiffFormat(walk.chunks, body, size);
                }
                else
                    readWaveFormat(walk.chunks, body, size);
                // Fields it cannot read past its own may be the header of
                // the chunk after it, which its size runs over.
                if (walk.chunks.refusal.kind == AudioFileRefusal::Kind::undecodable && size > needed)
                    if (const auto why = runsOver(bodyStart, size); why.isNotEmpty())
                        refuseLayout(walk.chunks, why);
            }
            // Once the audio is found no later format chunk is read: the
            // refusal stands.
            if (walk.chunks.refusal.kind != AudioFileRefusal::Kind::noAudioData && !walk.audio.empty())
                return walk;
        }
        else if (isId(chunk, audioId))
        {
            AudioChunkFound found;
            if (aiff)
            {
                unsigned char fields[kSsndFieldBytes];
                if (!readAt(stream, bodyStart, fields, static_cast<int>(kSsndFieldBytes)))
                    break;
                const auto offset = static_cast<juce::int32>(juce::ByteOrder::bigEndianInt(fields));
                found.start = bodyStart + kSsndFieldBytes + offset;
                found.claimedBytes = juce::jmax<juce::int64>(0, bodyEnd - found.start);
                // A chunk that claims no more than its fields was written
                // before its size was: its offset is still to be trusted.
                if (offset < 0 || (size > kSsndFieldBytes && found.start > bodyEnd))
                    walk.audioRefusal = {AudioFileRefusal::Kind::undecodable,
                                         "an AIFF SSND chunk whose offset (" + juce::String(offset)
                                             + " bytes) lies outside it",
                                         0.0, 0};
                else
                    takeAudio(found, bodyEnd);
            }
            else
            {
                if (start.rf64 && !walk.haveDs64)
                {
                    refuseLayout(walk.chunks, "an RF64 file without a ds64 chunk before its audio");
                    return walk;
                }
                // An RF64 file's (first) data chunk is as long as its ds64
                // chunk says; its own size is all ones.
                // One whose ds64 size is 0 was never given its length: it
                // claims nothing, as a RIFF data chunk of size 0 does.
                const bool sizedByDs64 = start.rf64 && walk.audio.empty() && rf64DataBytes > 0;
                const bool unsized = start.rf64 && walk.audio.empty() && rf64DataBytes == 0 && size == 0xffffffffu;
                found.start = bodyStart;
                found.claimedBytes = sizedByDs64 || unsized ? rf64DataBytes : static_cast<juce::int64>(size);
                if (sizedByDs64 && size == 0xffffffffu)
                    bodyEnd = bodyStart + rf64DataBytes;
                takeAudio(found, bodyEnd);
            }
        }

        // Nothing past a chunk that runs past the end of the file is trusted.
        if (bodyEnd > fileBytes)
        {
            if (walk.found() < 2)
                loseWay(wrongStep(afterFormat));
            if (walk.found() < 2 && isPlausibleId(chunk) && !isId(chunk, audioId))
                loseWay(juce::String(fileKind) + " whose '" + codeText(chunk) + "' chunk, before its " + beforeWhat()
                        + ", runs past the end of the file");
            break;
        }
        havePrevious = true;
        std::memcpy(previousChunk, chunk, sizeof(chunk));
        previousStart = bodyStart;
        previousEnd = bodyEnd;
        position = bodyEnd + (oddChunks == OddChunks::padded ? (bodyEnd & 1) : 0);
    }
    return walk;
}

// The file's findings from a walk: the audio chunk that holds the most
// whole frames (the first of equal ones), read for the frames it holds.
AudioFileChunks readableAudio(ChunkWalk walk)
{
    auto& result = walk.chunks;
    if (result.refusal.kind != AudioFileRefusal::Kind::noAudioData)
        return result;
    if (walk.haveFormat && walk.audio.empty() && walk.audioRefusal.refused()
        && walk.audioRefusal.kind != AudioFileRefusal::Kind::noAudioData)
    {
        result.refusal = walk.audioRefusal;
        return result;
    }
    if (!walk.haveFormat || walk.audio.empty())
    {
        // Where the walk can say why it found no format or no audio, it
        // does; a file without a format chunk says that.
        if (walk.lost.isNotEmpty())
            refuseLayout(result, walk.lost);
        else if (!walk.haveFormat && !walk.audio.empty())
            refuseLayout(result, result.container == AudioContainer::aiff ? "an AIFF file without a COMM chunk"
                                                                          : "a WAV file without a format chunk");
        return result;
    }
    if (result.frameBytes() <= 0)
        return result;

    // The audio chunk that holds the most whole frames, the first of equal ones.
    juce::int64 mostFrames = -1;
    for (const auto& found : walk.audio)
    {
        const juce::int64 frames = audioBytes(walk, found) / result.frameBytes();
        if (frames > mostFrames)
        {
            mostFrames = frames;
            result.dataStart = found.start;
        }
    }
    result.frames = mostFrames;
    if (result.frames > kMaxAudioFileFrames)
    {
        result.refusal = {AudioFileRefusal::Kind::tooManyFrames, {}, 0.0, result.frames};
        return result;
    }

    result.refusal = {};
    return result;
}
} // namespace

AudioFileChunks walkAudioFileChunks(juce::InputStream& stream)
{
    AudioFileChunks notAudio;
    notAudio.fileBytes = juce::jmax<juce::int64>(0, stream.getTotalLength());

    unsigned char header[kContainerHeaderBytes];
    if (notAudio.fileBytes < kContainerHeaderBytes
        || !readAt(stream, 0, header, static_cast<int>(kContainerHeaderBytes)))
        return notAudio;

    ContainerStart start;
    start.aiff = isId(header, "FORM") && (isId(header + 8, "AIFF") || isId(header + 8, "AIFC"));
    start.rf64 = isId(header, "RF64") && isId(header + 8, "WAVE");
    const bool riff = isId(header, "RIFF") && isId(header + 8, "WAVE");
    if (isId(header, "RIFX") && isId(header + 8, "WAVE"))
    {
        notAudio.refusal = {AudioFileRefusal::Kind::undecodable, "big-endian WAV files (RIFX)", 0.0, 0};
        return notAudio;
    }
    if (!start.aiff && !riff && !start.rf64)
        return notAudio;
    start.fileBytes = notAudio.fileBytes;
    start.containerEnd = kChunkHeaderBytes + sizeField(header + 4, start.aiff);

    // Some writers leave out the pad byte after every odd-sized chunk. Where
    // the walk that steps over pad bytes finds no format or no audio (and
    // gave no reason of its own), the chunks are walked once more without
    // them, and that walk is taken if it finds more.
    TrailingChunks trailingChunks(stream, start.fileBytes, start.aiff);
    auto walk = walkChunks(stream, start, OddChunks::padded, trailingChunks);
    if (walk.chunks.refusal.kind == AudioFileRefusal::Kind::noAudioData && walk.found() < 2)
    {
        auto unpadded = walkChunks(stream, start, OddChunks::unpadded, trailingChunks);
        if (unpadded.found() > walk.found())
            walk = std::move(unpadded);
    }
    return readableAudio(std::move(walk));
}

} // namespace vynControllableAudio
