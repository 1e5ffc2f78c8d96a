// Reads that fail (a failing disk) or meet the end of a file early (a file
// cut by another program while it is read): the file stream keeps the
// first one and reads nothing after it, and a reader opened on the file
// never takes what such a read left for audio.

#include "AudioFileBytes.h"
#include "AudioTestSupport.h"
#include "FailingReads.h"

#include "controllable/audio/PresentLengthReader.h"
#include "controllable/audio/RegularFileInputStream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <vector>

using namespace kestrinTest;
using namespace vynControllableAudio;

namespace
{

// Tests how read failures are kept. FailingReads makes reads of a file fail with an errno from a
// given byte, or makes the file end early there. RegularFileInputStream::open opens the stream,
// which is read in 600-byte pieces, and its failure record is inspected afterwards. The first test
// is a table of failure kinds against the bytes returned and what the record holds. The second
// cuts the file during a read. The third builds WAV and AIFF files in memory, opens them with
// openAudioFile, and checks either the refusal at open, or pattern audio up to the first frame not
// read and silence after it. kNoFailure, the largest int64, marks rows with no failing byte or no
// limit.
constexpr juce::int64 kNoFailure = std::numeric_limits<juce::int64>::max();

// Byte i of a test file is (7i + 3) mod 256. For example, byte 0 is 3 and byte 37 is 262 & 0xff =
// 6. Because 7 is odd, all bytes within any 256-byte span differ, so a byte handed out from a
// wrong offset is caught unless the offset is off by a multiple of 256.
unsigned char patternByte(juce::int64 i)
{
    return static_cast<unsigned char>((i * 7 + 3) & 0xff);
}

juce::File writePattern(const TempFolder& folder, const char* name, int bytes)
{
    std::vector<unsigned char> data(static_cast<size_t>(bytes));
    for (int i = 0; i < bytes; ++i)
        data[static_cast<size_t>(i)] = patternByte(i);
    const auto file = folder.file(name);
    file.replaceWithData(data.data(), data.size());
    return file;
}

// Reads the stream from its position in pieces of `piece` bytes until a read
// comes back short, and returns what it got.
std::vector<unsigned char> readUntilShort(juce::InputStream& stream, int piece)
{
    std::vector<unsigned char> got;
    std::vector<unsigned char> buffer(static_cast<size_t>(piece));
    for (;;)
    {
        const int n = stream.read(buffer.data(), piece);
        // A negative return counts as no bytes, and the loop ends at the first short read. With a
        // failure at byte 1000, for example, it gets 600, then 400, and returns 1000 bytes.
        got.insert(got.end(), buffer.begin(), buffer.begin() + std::max(n, 0));
        if (n < piece)
            return got;
    }
}

// The comparison starts at offset 0, so the bytes must have been read from the start of the file.
bool isPattern(const std::vector<unsigned char>& bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != patternByte(static_cast<juce::int64>(i)))
            return false;
    return true;
}

} // namespace

TEST(FileStreamReadFailures, TheFirstFailedOrEarlyEndedReadIsKeptAndNothingIsReadAfterIt)
{
    TempFolder folder;
    constexpr int kFileBytes = 4000;
    const auto file = writePattern(folder, "bytes.bin", kFileBytes);

    struct Row
    {
        const char* what;
        juce::int64 failAt;     // kNoFailure: no failing read
        int errorNumber;        // 0: the file ends at failAt
        int times;              // -1: every read from failAt on fails
        juce::int64 limit;      // kNoFailure: no limit
        int bytesRead;          // what the reads give before one comes back short
        bool failed;
        int recordedErrno;
        juce::int64 recordedByte;
    };
    // Pieces are 600 bytes. In the 1800 row the failure lands exactly where the fourth read
    // starts, so three full reads give 1800 and the fourth gives 0. The EINTR row fails once and
    // is asked again, so it reads all 4000 bytes as six full pieces and a short 400. The limit row
    // stops at 3000 after five pieces, so its failing byte is never asked for.
    const Row rows[] = {
        {"EIO from byte 1000: the bytes before it, then nothing", 1000, EIO, -1, kNoFailure, 1000, true, EIO, 1000},
        {"the file ends at byte 1000, before its size at open", 1000, 0, -1, kNoFailure, 1000, true, 0, 1000},
        {"EIO from the first byte: nothing at all", 0, EIO, -1, kNoFailure, 0, true, EIO, 0},
        {"EIO where a read begins", 1800, EIO, -1, kNoFailure, 1800, true, EIO, 1800},
        {"another errno is kept as it is", 2500, ENXIO, -1, kNoFailure, 2500, true, ENXIO, 2500},
        {"an interrupted read is asked again and succeeds", 1000, EINTR, 1, kNoFailure, kFileBytes, false, 0, 0},
        {"reading to the end of the file is no failure", kNoFailure, 0, -1, kNoFailure, kFileBytes, false, 0, 0},
        {"a failure past the limit is never met", 3000, EIO, -1, 3000, 3000, false, 0, 0},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        const FailingReads failing(file, row.failAt, row.errorNumber, row.times);
        AudioFileRefusal why;
        auto stream = RegularFileInputStream::open(file, why);
        ASSERT_NE(stream, nullptr);
        if (row.limit != kNoFailure)
            stream->limitReadsTo(row.limit);
        // The record is fetched before any read and inspected afterwards, so it must reflect the
        // reads made after it was taken.
        const auto record = stream->getFailureRecord();
        ASSERT_NE(record, nullptr);

        const auto got = readUntilShort(*stream, 600);
        EXPECT_EQ(static_cast<int>(got.size()), row.bytesRead);
        EXPECT_TRUE(isPattern(got)) << "every byte handed out is the file's";

        EXPECT_EQ(record->hasFailed(), row.failed);
        const auto failure = record->failure();
        ASSERT_EQ(failure.has_value(), row.failed);
        if (failure)
        {
            EXPECT_EQ(failure->errorNumber, row.recordedErrno);
            // An errno of 0 marks a file that ended early rather than a read that failed.
            EXPECT_EQ(failure->endedEarly(), row.recordedErrno == 0);
            EXPECT_EQ(failure->byte, row.recordedByte);
        }

        // From the start again, well before the failure.
        stream->setPosition(0);
        unsigned char again[100] = {};
        // Bytes 0 to 99 read fine the first time, so a 0 here can only come from the kept failure.
        EXPECT_EQ(stream->read(again, 100), row.failed ? 0 : 100) << "after a failed read nothing is read";
    }
}

TEST(FileStreamReadFailures, AFileCutWhileItIsReadEndsEarlyWhereItWasCut)
{
    TempFolder folder;
    const auto file = writePattern(folder, "cut.bin", 4000);
    AudioFileRefusal why;
    auto stream = RegularFileInputStream::open(file, why);
    ASSERT_NE(stream, nullptr);

    unsigned char first[1000];
    // The first 1000 bytes are read before the cut, while the file is still 4000 bytes long.
    ASSERT_EQ(stream->read(first, 1000), 1000);
    // Cutting the file to 2500 leaves 2500 - 1000 = 1500 bytes to read, and the file now ends
    // short of the size it had at open.
    std::filesystem::resize_file(file.getFullPathName().toStdString(), 2500);

    const auto rest = readUntilShort(*stream, 600);
    EXPECT_EQ(rest.size(), 1500u);
    const auto failure = stream->getFailureRecord()->failure();
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->endedEarly());
    EXPECT_EQ(failure->byte, 2500);
}

//==============================================================================
namespace
{

// An audio file built in memory, together with the byte offset at which its first frame begins.
struct OpenedFile
{
    FileKind kind;
    juce::MemoryBlock bytes;
    juce::int64 dataStart;
};

constexpr int kChannels = 2;
constexpr int kBits = 16;
// Each stereo 16-bit frame is 2 * 16 / 8 = 4 bytes, and 44100 frames make one second at 44.1 kHz.
constexpr int kFrameBytes = kChannels * kBits / 8;
constexpr int kFrames = 44100;

// One second of the fixture pattern, then a trailing chunk long enough that
// the open's first look at the file does not reach it.
OpenedFile fixtureFile(FileKind kind)
{
    const FixtureFormat format{kind, 44100.0, kChannels, kBits, kFrames};
    const auto frames = fixtureFrames(format);
    // 70000 zero bytes follow the audio, so a failure placed there lies in a chunk that no reader
    // needs.
    const juce::MemoryBlock trailing(70000, true);
    if (kind == FileKind::wav)
        return {kind,
                wave({{"fmt ", fmt(1, kChannels, 44100, kFrameBytes, kBits)}, {"data", frames}, {"LIST", trailing}}),
                44};
    return {kind,
            aiff({{"COMM", comm(kChannels, kFrames, kBits, extended(44100.0))}, {"SSND", ssnd(frames)},
                  {"APPL", trailing}}),
            12 + (8 + 18) + (8 + 8)};
}

} // namespace

TEST(FileStreamReadFailures, AReaderGivesNothingFromTheFirstFrameNotReadAndTheOpeningSaysWhere)
{
    TempFolder folder;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    struct Row
    {
        const char* what;
        FileKind kind;
        juce::int64 failAfterAudioStart; // bytes after the first frame; negative: in the header
        int errorNumber;                 // 0: the file ends there
        bool refused;                    // refused at open, as readFailed
        int firstFrameNotRead;           // kFrames: the file reads whole; kBeforeTheAudio: refused with no frame
    };
    constexpr int kBeforeTheAudio = -1;
    // kMiddle is byte 4 * 30000 = 120000 after the first frame, which is where frame 30000 starts.
    // kAfterTheAudio lies 100 bytes past the end of the audio's 176400 bytes.
    constexpr juce::int64 kMiddle = juce::int64{kFrameBytes} * 30000;
    constexpr juce::int64 kAfterTheAudio = juce::int64{kFrameBytes} * kFrames + 100;
    // Frames are counted from the failing byte. Byte 400 begins frame 100 and byte 401 lies inside
    // it, so both rows give 100. kMiddle + 3 and kMiddle + 1 lie inside frame 30000. The -30 rows
    // fail 30 bytes before the audio, in the header, where there is no frame to name.
    const Row rows[] = {
        {"EIO in the header", FileKind::wav, -30, EIO, true, kBeforeTheAudio},
        {"the file ends in the header", FileKind::wav, -30, 0, true, kBeforeTheAudio},
        {"EIO in the first frames, which the open already looks at", FileKind::wav, 400, EIO, true, 100},
        {"the file ends inside a frame the open already looks at", FileKind::wav, 401, 0, true, 100},
        {"an AIFF's read fails on its first frame", FileKind::aiff, 0, EIO, true, 0},
        {"EIO in the middle, on a frame's boundary", FileKind::wav, kMiddle, EIO, false, 30000},
        {"the file ends in the middle, inside a frame", FileKind::wav, kMiddle + 3, 0, false, 30000},
        {"an AIFF ends in the middle, inside a frame", FileKind::aiff, kMiddle + 1, 0, false, 30000},
        {"an AIFF's read fails in the last frame", FileKind::aiff, juce::int64{kFrameBytes} * (kFrames - 1),
         EIO, false, kFrames - 1},
        {"EIO in a chunk after the audio, which no reader needs", FileKind::wav, kAfterTheAudio, EIO, false, kFrames},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        const auto fixture = fixtureFile(row.kind);
        const auto file = folder.file(row.kind == FileKind::wav ? "failing.wav" : "failing.aiff");
        ASSERT_TRUE(file.replaceWithData(fixture.bytes.getData(), fixture.bytes.getSize()));
        // The failure sits at the row's offset from the first frame. For example, the WAV row that
        // fails at frame 100 fails at byte 44 + 400 = 444.
        const FailingReads failing(file, fixture.dataStart + row.failAfterAudioStart, row.errorNumber);

        auto opening = openAudioFile(formats, file);
        if (row.refused)
        {
            EXPECT_EQ(opening.reader, nullptr);
            EXPECT_EQ(opening.refusal.kind, AudioFileRefusal::Kind::readFailed);
            EXPECT_EQ(opening.refusal.errorNumber, row.errorNumber);
            if (row.firstFrameNotRead == kBeforeTheAudio)
            {
                EXPECT_FALSE(opening.refusal.failedFrame.has_value()) << "no place in the audio";
                continue;
            }
            ASSERT_TRUE(opening.refusal.failedFrame.has_value()) << "a failure in the audio has a place";
            EXPECT_EQ(*opening.refusal.failedFrame, row.firstFrameNotRead);
            EXPECT_EQ(opening.refusal.sampleRate, 44100.0) << "the rate that places it";
            continue;
        }
        ASSERT_NE(opening.reader, nullptr);
        ASSERT_NE(opening.readFailures, nullptr);
        ASSERT_EQ(opening.reader->lengthInSamples, kFrames);
        EXPECT_FALSE(opening.readFailures->hasFailed()) << "nothing has failed before the audio is read";

        // The file is read ahead: a failure beyond what the reader has asked
        // for is not yet one of the reader's.
        constexpr int kBeforeAnyFailure = 20000;
        juce::AudioBuffer<float> audio(kChannels, kFrames);
        // 20000 frames are 80000 bytes, short of the earliest failure any non-refused row meets,
        // 120000 bytes in for the middle rows.
        opening.reader->read(&audio, 0, kBeforeAnyFailure, 0, true, true);
        EXPECT_FALSE(opening.readFailures->hasFailed()) << "the frames asked for all read";

        opening.reader->read(&audio, kBeforeAnyFailure, kFrames - kBeforeAnyFailure, kBeforeAnyFailure, true, true);
        int wrongBefore = 0;
        int soundAfter = 0;
        // Counts samples before the first frame not read that differ from the pattern, and samples
        // from that frame on that are not silent. For a row that reads whole, only the first count
        // applies.
        for (int c = 0; c < kChannels; ++c)
            for (int i = 0; i < kFrames; ++i)
            {
                if (i < row.firstFrameNotRead)
                    wrongBefore += audio.getSample(c, i) != fixtureFloat(i, c, kBits) ? 1 : 0;
                else
                    soundAfter += audio.getSample(c, i) != 0.0f ? 1 : 0;
            }
        EXPECT_EQ(wrongBefore, 0) << "the frames before the failure are the file's";
        EXPECT_EQ(soundAfter, 0) << "from the first frame not read on, nothing";

        const auto failure = opening.readFailures->failure();
        // A failure is expected exactly when some frame was not read, which is every row except
        // the one that fails after the audio.
        ASSERT_EQ(failure.has_value(), row.firstFrameNotRead < kFrames);
        if (!failure)
            continue;
        EXPECT_EQ(failure->frame, row.firstFrameNotRead);
        EXPECT_EQ(failure->errorNumber, row.errorNumber);

        // Later reads give nothing, also of frames read well before.
        juce::AudioBuffer<float> again(kChannels, 100);
        // Frames 0 to 99 read fine above, so silence here can only come from the kept failure.
        opening.reader->read(&again, 0, 100, 0, true, true);
        EXPECT_EQ(again.getMagnitude(0, 100), 0.0f);
    }
}
