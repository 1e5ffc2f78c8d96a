// Which files the application refuses at open, and what the user reads.

#include "app/FileRefusals.h"
#include "controllable/audio/PresentLengthReader.h"
#include "tests/controllable/AudioFileBytes.h"
#include "tests/controllable/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

// The first three rows are accepted and so expect an empty message. They sit at the edges: 11025
// Hz with one frame, and 384000 Hz with 64 channels. A zero length, zero rate, NaN rate or zero
// channels each get the generic no-audio text instead of a range message. The last row breaks both
// limits at once and gets the channel message, so channels are judged before the rate.
TEST (FileRefusals, EachFileTheAnalysersCannotTakeGetsItsOwnMessage)
{
    const juce::String noAudio = "Sorry, no audio data found in file.";
    // NaN compares false with every number, so this row shows such a rate is refused with the
    // generic text rather than the rate range message.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // An empty message in a row means refusalAtOpen accepts those values.
    struct Case
    {
        juce::int64 length;
        double rate;
        int channels;
        juce::String message;
        const char* why;
    };
    // The bounds are pinned from both sides: 11024 and 384001 Hz fail while 11025 and 384000 pass,
    // and 65 channels fail while 64 pass.
    const Case cases[] = {
        { 44100 * 30, 44100.0, 2, {}, "a plain stereo file" },
        { 1, 11025.0, 1, {}, "the lowest rate, one frame" },
        { 1, 384000.0, 64, {}, "the highest rate, the most channels" },
        { 0, 44100.0, 2, noAudio, "a header without frames" },
        { 44100, 0.0, 2, noAudio, "no rate" },
        { 44100, nan, 2, noAudio, "a rate that is not a number" },
        { 44100, 44100.0, 0, noAudio, "no channel" },
        { 44100, 44100.0, 65, "Sorry, files with up to 64 channels are supported (this file: 65 channels).",
          "one channel too many" },
        { 44100, 44100.0, 32767, "Sorry, files with up to 64 channels are supported (this file: 32767 channels).",
          "a header's absurd channel count" },
        { 44100, 8000.0, 2, "Sorry, sample rates from 11025 Hz to 384000 Hz are supported (this file: 8000 Hz).",
          "telephone quality, below the onset tracker" },
        { 44100, 11024.0, 2, "Sorry, sample rates from 11025 Hz to 384000 Hz are supported (this file: 11024 Hz).",
          "just below" },
        { 44100, 384001.0, 2, "Sorry, sample rates from 11025 Hz to 384000 Hz are supported (this file: 384001 Hz).",
          "just above" },
        { 44100, 2147483647.0, 2,
          "Sorry, sample rates from 11025 Hz to 384000 Hz are supported (this file: 2147483647 Hz).",
          "the largest rate a WAV header holds" },
        { 44100, 2147483647.0, 32767,
          "Sorry, files with up to 64 channels are supported (this file: 32767 channels).",
          "channels are named before the rate" },
    };

    // The row's why text is streamed into a failing expectation so the report names the row.
    for (const auto& c : cases)
        EXPECT_EQ (FileRefusals::refusalAtOpen (c.length, c.rate, c.channels), c.message) << c.why;
}

// sampleRateMessage rounds to whole hertz. For example, 11024.6 shows as 11025, a rate inside the
// range, yet the text is still the refusal text. The largest 32-bit value, 2147483647, is printed
// in full.
TEST (FileRefusals, TheMessageNamesTheRangeAndTheFilesRateInWholeHertz)
{
    struct Row { double rate; const char* shown; const char* why; };
    const Row rows[] = {
        { 8000.0, "8000", "a telephone rate" },
        { 11024.6, "11025", "rounded, not cut" },
        { 8.5e6, "8500000", "far above the range" },
        { 2147483647.0, "2147483647", "the largest rate a header's 32 bits hold" },
        { 0.0, "0", "no rate at all" },
    };
    for (const auto& row : rows)
        EXPECT_EQ (FileRefusals::sampleRateMessage (row.rate),
                   juce::String ("Sorry, sample rates from 11025 Hz to 384000 Hz are supported (this file: ")
                       + row.shown + " Hz).") << row.why;

    // An 80-bit AIFF rate may be anything: the text is still made.
    EXPECT_TRUE (FileRefusals::sampleRateMessage (1.0e300).startsWith ("Sorry, sample rates from 11025 Hz to 384000 Hz"));
    // For 1e300 and NaN, only the start and end of the text are checked, since the digits shown
    // for them are not fixed here.
    EXPECT_TRUE (FileRefusals::sampleRateMessage (std::numeric_limits<double>::quiet_NaN()).endsWith (" Hz)."));
}

// readFailureMessage divides the frame that failed by the rate and cuts the result to whole
// seconds, written m:ss. For example, 44100 * 12 + 44099 frames at 44100 Hz is 12.99 s, which
// shows as 0:12. 11025 * 3665 frames at 11025 Hz is 3665 s, which shows as 61:05, with minutes not
// carried into hours. A zero errno reads as the file ending; any other errno adds the system's
// text in parentheses.
TEST (FileRefusals, AFailedReadSaysWhyAndTheLastWholeSecondRead)
{
    using vynControllableAudio::ReadFailure;
    struct Row { ReadFailure failure; double rate; const char* message; const char* why; };
    const Row rows[] = {
        { { EIO, 0, 44100 * 12 + 44099 }, 44100.0,
          "Sorry, the file could not be read past 0:12 (Input/output error).", "seconds are cut, not rounded" },
        { { 0, 0, 48000 * 83 }, 48000.0,
          "Sorry, the file ended at 1:23 while it was being read; it may have been changed.",
          "a file cut while it was read" },
        { { EIO, 0, 0 }, 22050.0, "Sorry, the file could not be read past 0:00 (Input/output error).",
          "the first frame" },
        { { ENXIO, 0, 11025 * (3600 + 65) }, 11025.0, "Sorry, the file could not be read past 61:05 (No such device or address).",
          "over an hour: minutes go on counting; another errno, its own text" },
    };
    for (const auto& row : rows)
        EXPECT_EQ (FileRefusals::readFailureMessage (row.failure, row.rate), row.message) << row.why;

    using Kind = vynControllableAudio::AudioFileRefusal::Kind;
    // Met while the file is opened: in the audio, at its place like any other.
    using Refusal = vynControllableAudio::AudioFileRefusal;
    // These refusals are met while opening. Rows that set a sample rate name a place, even at
    // frame 0 (0:00). Rows that leave the rate out name none. 44100 + 100 frames at 44100 Hz shows
    // as 0:01.
    struct OpenRow { Refusal refusal; const char* message; const char* why; };
    const OpenRow openRows[] = {
        { { .kind = Kind::readFailed, .errorNumber = EIO }, "Sorry, the file could not be read (Input/output error).",
          "in the header, before the audio: no place" },
        { { .kind = Kind::readFailed, .errorNumber = 0 },
          "Sorry, the file ended while it was being read; it may have been changed.", "cut in the header" },
        { { .kind = Kind::readFailed, .sampleRate = 44100.0, .errorNumber = EIO, .failedFrame = 44100 + 100 },
          "Sorry, the file could not be read past 0:01 (Input/output error).", "in the audio the open reads ahead" },
        { { .kind = Kind::readFailed, .sampleRate = 11025.0, .errorNumber = 0, .failedFrame = 0 },
          "Sorry, the file ended at 0:00 while it was being read; it may have been changed.",
          "cut at the audio's first frame" },
    };
    // The length, rate and channels are all zero here, which alone would give the no-audio text.
    // The expected messages come from the refusal, so a refusal's own text takes precedence over
    // them.
    for (const auto& row : openRows)
        EXPECT_EQ (FileRefusals::refusalAtOpen (row.refusal, 0, 0.0, 0), row.message) << row.why;
}

TEST (FileRefusals, AFileWhoseHeaderIsBrokenIsRefusedWithWhatIsWrong)
{
    // The file as the user has it, opened as the window opens it: each
    // broken header names its fault, and only a file that is no WAV or AIFF
    // at all, or holds no audio, finds no audio data.
    using namespace kestrinTest;
    // With the 16-bit stereo format chunk below, these 64 zero bytes are 16 frames of 4 bytes
    // each.
    const juce::MemoryBlock frames (64, true);
    const juce::MemoryBlock silence (4000, true); // audio a size a little too long lands in
    // A LIST body that reads as a 'cdef' chunk of 4 bytes, then as no name.
    const juce::MemoryBlock bodyNamingAChunk ("INFOcdef\x04\0\0\0xxxx\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01", 28);
    // These are the well-formed chunks. The short-chunk rows keep only their first 12 and 10
    // bytes, which is what their messages report against 16 and 18.
    const auto fmt16 = fmt (1, 2, 44100, 4, 16);
    const auto comm16 = comm (2, 16, 16, extended (44100.0));
    // ssndAt builds a normal SSND body, then overwrites its first four bytes with the given
    // offset.
    auto ssndAt = [&] (juce::int32 offset)
    {
        auto body = ssnd (frames);
        // AIFF stores numbers big-endian, so the offset is swapped only on little-endian hosts,
        // giving the same bytes on any machine.
        const auto bigEndian = juce::ByteOrder::swapIfLittleEndian ((juce::uint32) offset);
        std::memcpy (body.getData(), &bigEndian, 4);
        return body;
    };

    // A third value in a chunk entry is the size the header claims, set apart from what the body
    // holds. A LIST of 8 bytes claiming 108 is 100 more. A data chunk of 64 bytes claiming 70 is 6
    // more. A LIST of 16 bytes claiming 4 is 12 fewer. A FVER of 4 bytes claims 12.
    const struct { juce::MemoryBlock bytes; const char* message; const char* why; } rows[] = {
        { wave ({ { "fmt ", fmt (1, 0, 44100, 4, 16) }, { "data", frames } }),
          "Sorry, the file's header gives an invalid channel count (0).", "no channels" },
        { wave ({ { "fmt ", juce::MemoryBlock (fmt16.getData(), 12) }, { "data", frames } }),
          "Sorry, a WAV format chunk too short for its fields (12 of 16 bytes) cannot be read.", "a short fmt" },
        { aiff ({ { "COMM", juce::MemoryBlock (comm16.getData(), 10) }, { "SSND", ssnd (frames) } }),
          "Sorry, an AIFF COMM chunk too short for its fields (10 of 18 bytes) cannot be read.", "a short COMM" },
        { juce::MemoryBlock (wave ({ { "fmt ", fmt16 }, { "data", frames } }).getData(), 28),
          "Sorry, a WAV file that ends inside its format chunk cannot be read.", "a file cut in its fmt" },
        { container ("RF64", "WAVE", { { "fmt ", fmt16 }, { "data", frames } }),
          "Sorry, an RF64 file without a ds64 chunk before its audio cannot be read.", "no ds64" },
        { rf64 ({ { "fmt ", fmt16 }, { "data", frames } }, -1, -1, 16),
          "Sorry, an RF64 ds64 chunk too short for its sizes (16 of 24 bytes) cannot be read.", "a short ds64" },
        { aiff ({ { "COMM", comm16 }, { "SSND", ssndAt (70) } }),
          "Sorry, an AIFF SSND chunk whose offset (70 bytes) lies outside it cannot be read.",
          "an SSND offset past its chunk" },
        { wave ({ { "fmt ", fmt (1, 3, 44100, 10, 24) }, { "data", frames } }),
          "Sorry, 24-bit samples in 10-byte frames of 3 channels cannot be read.",
          "a frame that whole slots do not fill" },
        { wave ({ { "fmt ", fmt16 }, { "LIST", bytesOf ("INFO"), 100000 }, { "data", frames } }),
          "Sorry, a WAV file whose 'LIST' chunk, before its audio, runs past the end of the file cannot be read.",
          "a chunk before the audio that claims more than the file holds" },
        { container ("FORM", "AIFC", { { "FVER", bytesOf ("\xa2\x80\x51\x40"), 12 },
                                       { "COMM", comm (2, 16, 16, extended (44100.0), "NONE") },
                                       { "SSND", ssnd (frames) } }),
          "Sorry, an AIFC FVER chunk of 12 bytes, not 4, cannot be read.", "a FVER of the wrong size" },
        { wave ({ { "data", frames } }), "Sorry, a WAV file without a format chunk cannot be read.", "no fmt" },
        { aiff ({ { "COMM", comm16, 60 }, { "SSND", ssnd (frames) } }),
          "Sorry, an AIFF COMM chunk that claims 60 bytes and runs over the SSND chunk after it cannot be read.",
          "a COMM chunk that claims 60 bytes and holds 18: the SSND header is no compression type" },
        { wave ({ { "fmt ", fmt16 }, { "LIST", bytesOf ("INFOISFT"), 108 }, { "data", silence } }),
          "Sorry, a WAV file whose 'LIST' chunk, before its audio, claims 100 bytes more than it holds cannot be read.",
          "a chunk before the audio whose size runs past its neighbour into the audio" },
        { wave ({ { "data", frames, 64 + 6 }, { "fmt ", fmt16 } }),
          "Sorry, a WAV file whose 'data' chunk, before its format chunk, claims 6 bytes more than it holds cannot "
          "be read.",
          "the audio before its format chunk, its size 6 bytes long: the format chunk is there" },
        { wave ({ { "fmt ", fmt16 }, { "LIST", bytesOf ("INFOcdef\xff\xff\xff\x7fxxxx"), 4 }, { "data", frames } }),
          "Sorry, a WAV file whose 'LIST' chunk, before its audio, claims 12 bytes fewer than it holds cannot be read.",
          "a chunk that claims less than it holds, whose body reads as a chunk name that runs past the end" },
        { wave ({ { "fmt ", fmt16 }, { "LIST", bodyNamingAChunk, 4 },
                  { "data", silence } }),
          "Sorry, a WAV file whose chunks cannot be followed to its audio cannot be read.",
          "the same, where the body's name leads the walk on into the audio: no name from a body" },
        { container ("RIFX", "WAVE", { { "fmt ", fmt16 }, { "data", frames } }),
          "Sorry, big-endian WAV files (RIFX) cannot be read.", "a big-endian WAV" },
        { wave ({ { "fmt ", fmt16 }, { "LIST", bytesOf ("INFO") } }), "Sorry, no audio data found in file.",
          "a WAV without an audio chunk" },
        { bytesOf ("text, not audio"), "Sorry, no audio data found in file.", "not a WAV or AIFF file" },
    };

    // One folder and one file name serve every row; replaceWithData overwrites the bytes each
    // time, and AIFF rows are also named broken.wav.
    const kestrinTest::TempFolder folder;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const auto& row : rows)
    {
        const auto file = folder.file ("broken.wav");
        ASSERT_TRUE (file.replaceWithData (row.bytes.getData(), row.bytes.getSize()));
        // openAudioFile returns the reader, or no reader together with the refusal that explains
        // why.
        const auto opening = vynControllableAudio::openAudioFile (formats, file);
        EXPECT_EQ (opening.reader, nullptr) << row.why;
        // The stream values are zeros, as above, so only the refusal decides the text.
        EXPECT_EQ (FileRefusals::refusalAtOpen (opening.refusal, 0, 0.0, 0), juce::String (row.message)) << row.why;
    }
}

// The fixture is a valid WAV file, so the only cause for refusal is the file's permissions.
TEST (FileRefusals, AFileTheUserMayNotReadIsRefusedWithTheSystemsReason)
{
    // Root may read any file, and the tests often run as root: the opening
    // runs in a child process that first gives root up (for the id that
    // owns nothing), so the check holds whoever runs it.
    constexpr uid_t kNobody = 65534;
    const kestrinTest::TempFolder folder;
    // The folder stays searchable for every user, so opening the file reaches it and fails on the
    // file's own mode, not on the folder.
    ASSERT_EQ (::chmod (folder.get().getFullPathName().toRawUTF8(), 0755), 0);
    const auto file = folder.file ("private.wav");
    ASSERT_TRUE (kestrinTest::writeFixture (file, { kestrinTest::FileKind::wav, 44100.0, 2, 16, 441 }));
    // With mode 0, no user other than root may read the file, owner included.
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0), 0);

    // The block runs in a child process, so giving root up does not affect the rest of the tests.
    // A failed setuid exits with 2, and a reader that opened exits with 1; either fails the
    // expected exit code 0. The child's stderr must match the pattern, whose parentheses and final
    // dot are escaped because it is a regular expression.
    EXPECT_EXIT (
        {
            if (::geteuid() == 0 && ::setuid (kNobody) != 0)
                std::_Exit (2);
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            const auto opening = vynControllableAudio::openAudioFile (formats, file);
            std::fputs (FileRefusals::refusalAtOpen (opening.refusal, 0, 0.0, 0).toRawUTF8(), stderr);
            std::_Exit (opening.reader == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "Sorry, the file could not be opened \\(Permission denied\\)\\.");
}
