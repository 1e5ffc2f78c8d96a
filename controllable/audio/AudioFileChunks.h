#pragma once

// A walk over the chunk list of a RIFF/WAVE (also RF64) or FORM/AIFF/AIFC
// file, made before any of the framework's readers sees the file. It reads
// chunk IDs and sizes (in 64 bits), the format chunk ("fmt " or "COMM") and
// where the audio data ("data" or "SSND") starts, never more than
// kMaxAudioFileChunks chunks and never past the end of the file. Every step
// moves forward by at least one chunk header, so the walk always ends.
//
// What the walk finds is all a reader is ever told about the file: the
// framework's reader is handed a header written from these findings
// (CanonicalAudioStream.h) followed by the file's audio bytes, so the
// file's other chunks are never parsed by anyone but this walk.
//
// The walk trusts nothing but the format chunk and the audio chunks. It
// stops at the first chunk that runs past the end of the file (a trailing
// chunk that was cut or lost, a form size larger than the file, a data
// chunk without its pad byte before the next chunk), and, once the format
// and the audio are found, where no chunk name stands or where the rest of
// the file could hold no longer audio chunk: the bytes after a file's audio
// are read only when they could be its audio. Where a chunk name
// should be and is not (a pad byte left out, a size a few bytes off, a ds64
// chunk that claims more than its fields and table), the chunk it still
// needs is looked for a few bytes on or back; where the walk finds no
// format or no audio, the chunks are walked once more, taking odd-sized
// chunks without their pad byte. A file in which neither walk finds them is
// refused for a cause that is in the file: a chunk that runs past the end
// of the file, an AIFC FVER chunk of the wrong size, a format chunk that
// runs over the chunk after it, a chunk whose size ends up to 256 bytes
// before or after the known chunk that follows it, no format chunk, or,
// where the walk cannot tell, chunks that cannot be followed. A chunk is
// named only by a name the walk knows (its own chunks and those writers
// add): any other name it reads may be bytes of a chunk's body, or a header
// read a few bytes off, and where such a chunk runs past the end of the
// file the chunk the walk needs is first looked for a few bytes on or back,
// as for a missing name. Of two or more format chunks before the audio,
// the last is read; of two or more audio chunks, the one that holds the
// most whole frames (the first of equal ones).
//
// When the audio data is there, whole or cut short, the file is read for the
// whole frames it holds. A recording that stopped before its sizes were
// written (the audio chunk and the container claim nothing after the
// audio's start; for an RF64, a data chunk of all ones whose ds64 size is
// 0) is read to the end of the file, or up to the chunks a writer adds
// after the audio (LIST, id3, ...) where such chunks run from there to the
// very end of the file, starting in its last 16 MiB; an audio chunk that
// claims less than a frame while the container claims more is read to the
// end the container gives or up to such chunks, whichever comes first (for
// an AIFF, no further than its COMM chunk counts). Those chunks are looked
// for once per file, in time linear in the bytes searched, whatever chunks
// the file holds.

#include <juce_core/juce_core.h>

#include <optional>

namespace vynControllableAudio
{

// More chunks than any real file has; the walk stops there.
constexpr int kMaxAudioFileChunks = 4096;

// Sizes and format tags of the WAV and AIFF layouts, the same for the walk
// that reads them and the header written from its findings.
namespace audioFileLayout
{
constexpr juce::int64 kChunkHeaderBytes = 8;      // ID and 32-bit size
constexpr juce::int64 kContainerHeaderBytes = 12; // "RIFF"/"FORM", size, form type
constexpr juce::int64 kSsndFieldBytes = 8;        // offset and block size before an AIFF's frames
constexpr juce::uint32 kDs64Bytes = 28;           // RF64 sizes: RIFF, data, sample count, table length
constexpr juce::uint32 kDs64SizesBytes = 24;      // ... of which the three 64-bit sizes
constexpr juce::uint32 kPlainFmtBytes = 16;       // tag, channels, rate, bytes per second, block align, bits
constexpr juce::uint16 kWavePcm = 0x0001;
constexpr juce::uint16 kWaveFloat = 0x0003;
} // namespace audioFileLayout

// Most frames a file may hold: its length and every read position travel
// as 32-bit integers.
constexpr juce::int64 kMaxAudioFileFrames = 2147483647;

// Why a file is not read; kind none when it is.
struct AudioFileRefusal
{
    enum class Kind
    {
        none,
        noAudioData,    // not a WAV or AIFF file, no format or audio chunk, no audio frames
        notRegularFile, // a folder, named pipe, socket or device: never opened for reading
        cannotOpen,     // the system would not let the path be looked at or opened
        undecodable,    // a sample layout or encoding no reader here decodes; a format, ds64 or SSND chunk that
                        // does not hold what it must; chunks the walk cannot follow to the format or the audio,
                        // where it can say why
        sampleRate,     // a rate no reader can carry (0, negative, not finite, out of range)
        channelCount,   // a channel count no reader can carry (0, negative, or past 32767)
        tooManyFrames,  // more than kMaxAudioFileFrames
        readFailed      // a read failed, or met the end of a file cut meanwhile, while the file was opened
    };

    Kind kind = Kind::none;
    juce::String what;       // notRegularFile: what the path is; undecodable: the layout, e.g. "12-bit samples in 1-byte frames"
    double sampleRate = 0.0; // sampleRate, and readFailed with a failedFrame: the rate the header holds
    juce::int64 frames = 0;  // tooManyFrames: the whole frames present
    int channels = 0;        // channelCount: the count the header holds
    int errorNumber = 0;     // cannotOpen: errno of the failed look or open; readFailed: errno of the read, 0 when the file ended early
    // readFailed in the audio: the first whole frame not read, at sampleRate
    // (the file's rate); none when the read failed before the format and the
    // audio's start were read.
    std::optional<juce::int64> failedFrame = std::nullopt;

    bool refused() const { return kind != Kind::none; }
};

enum class AudioContainer
{
    none,
    wave, // RIFF or RF64
    aiff  // AIFF or AIFC
};

struct AudioFileChunks
{
    AudioFileRefusal refusal{AudioFileRefusal::Kind::noAudioData, {}, 0.0, 0};
    AudioContainer container = AudioContainer::none;

    int numChannels = 0;
    double sampleRate = 0.0;         // as the header holds it
    unsigned char aiffRate[10] = {}; // an AIFF's own 80-bit rate, handed on unchanged
    int sampleBytes = 0;             // bytes each sample takes in a frame
    bool floatingPoint = false;
    bool littleEndian = true;
    bool offsetBinary = false;       // AIFC 'raw ': unsigned bytes, and sampleRate the whole hertz of aiffRate

    juce::int64 dataStart = 0; // byte offset of the first sample frame
    juce::int64 frames = 0;    // whole frames present, never more than an audio chunk of a frame or more claims
    juce::int64 fileBytes = 0; // size of the file (or stream) in bytes

    bool readable() const { return !refusal.refused(); }
    juce::int64 frameBytes() const { return static_cast<juce::int64>(numChannels) * sampleBytes; }
};

// Walks the stream from its start; the stream's position afterwards is undefined.
AudioFileChunks walkAudioFileChunks(juce::InputStream& stream);

} // namespace vynControllableAudio
