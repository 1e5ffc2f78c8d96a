// The streaming file source on real WAV and AIFF files written by the test:
// what opening each kind of path leaves behind, reading through a chain
// sample for sample, and positioning by samples and by time text.

#include "AudioFileBytes.h"
#include "AudioTestSupport.h"

#include "controllable/audio/AudioSourceChain.h"
#include "controllable/audio/PresentLengthReader.h"
#include "controllable/audio/StreamingFileAudioSource.h"
#include "controllable/lib/ParameterTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kestrinTest;
using namespace vynControllableAudio;

namespace
{

// A stage that counts how often the chain tells it that its input's audio changed.
class ChangeCountingStage : public ChainableAudioSourceProvider
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ChangeCountingStage>;
    juce::AudioSource* getAudioSource() override { return nullptr; }
    bool hasControllable() override { return false; }
    void inputChanged(AudioSourceChain* c, AudioSourceProvider* oldInput, AudioSourceProvider* newInput) override
    {
        if (c != nullptr && oldInput == newInput)
            ++providerChanges;
    }
    int providerChanges = 0;
};

juce::String valueOf(StreamingFileAudioSource& source, const char* name)
{
    return source.getParameter(name)->getValue()->getString();
}

int intOf(StreamingFileAudioSource& source, const char* name)
{
    return source.getParameter(name)->getValue()->getInt();
}

void setPath(StreamingFileAudioSource& source, const juce::String& path)
{
    source.getParameter("audioFileName")->getValue()->setString(path);
}

// Opens path on a thread of its own and waits at most the deadline. A parser
// caught in a loop cannot be stopped: its thread is left to spin until the
// test program ends, and the caller sees false.
bool opensWithin(const StreamingFileAudioSource::Ptr& source, const juce::String& path,
                 std::chrono::milliseconds deadline)
{
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    std::thread([held = source, path, done]() mutable {
        setPath(*held, path);
        held = nullptr; // the caller's reference is the last: the source never ends on this thread
        done->set_value();
    }).detach();
    return finished.wait_for(deadline) == std::future_status::ready;
}

// Reads the open file through a chain in blocks up to frame readFrames and
// counts the samples that differ from the fixture pattern of the given
// sample size in the first fileFrames frames, or from silence after them.
int mismatchesAgainstFixture(const StreamingFileAudioSource::Ptr& source, int fileFrames, int readFrames, int channels,
                             int bits)
{
    constexpr int kBlock = 512;
    auto chain = AudioSourceChain::Ptr(new AudioSourceChain(new vynControllableLib::ForwardToFirstStrategy(), nullptr));
    chain->setSourceProvider(source.get());
    chain->prepareToPlay(kBlock, 44100.0);
    juce::AudioBuffer<float> buffer(channels, kBlock);
    int mismatches = 0;
    for (int start = 0; start < readFrames; start += kBlock)
    {
        chain->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, kBlock));
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < kBlock; ++i)
            {
                const int frame = start + i;
                const float expected = frame < fileFrames ? fixtureFloat(frame, ch, bits) : 0.0f;
                mismatches += buffer.getSample(ch, i) != expected ? 1 : 0;
            }
    }
    chain->releaseResources();
    return mismatches;
}

class FileSourceTest : public ::testing::Test
{
protected:
    juce::String write(const char* name, const FixtureFormat& format)
    {
        const auto file = folder.file(name);
        EXPECT_TRUE(writeFixture(file, format)) << name;
        return file.getFullPathName();
    }

    juce::String writeBytes(const char* name, const void* data, size_t size)
    {
        const auto file = folder.file(name);
        file.replaceWithData(data, size);
        return file.getFullPathName();
    }

    juce::String writeBytes(const char* name, const juce::MemoryBlock& block)
    {
        return writeBytes(name, block.getData(), block.getSize());
    }

    TempFolder folder;
};

} // namespace

TEST_F(FileSourceTest, ANewSourceHasNoFileAndReadsSilence)
{
    const StreamingFileAudioSource::Ptr source = new StreamingFileAudioSource();
    EXPECT_EQ(source->getSampleRate(), 44100.0);
    EXPECT_EQ(source->getNumChannels(), 0);
    EXPECT_EQ(intOf(*source, "totalLength"), 0);
    EXPECT_EQ(source->getPositionableSource()->getTotalLength(), -1);

    juce::StringArray names;
    for (auto* parameter : *source->getParameters())
        names.add(parameter->getName());
    EXPECT_EQ(names.joinIntoString(","), "audioFileName,totalLength,nextReadPosition,nextReadSeconds");

    juce::AudioBuffer<float> buffer(2, 8);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8; ++i)
            buffer.setSample(c, i, 0.5f);
    source->getAudioSource()->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 2, 4));
    EXPECT_EQ(buffer.getSample(1, 1), 0.5f) << "outside the region";
    EXPECT_EQ(buffer.getSample(1, 2), 0.0f);
    EXPECT_EQ(buffer.getSample(0, 5), 0.0f);
    EXPECT_EQ(buffer.getSample(0, 6), 0.5f) << "outside the region";
}

TEST_F(FileSourceTest, OpeningEachKindOfPathLeavesAClearState)
{
    constexpr int kFrames = 4410;
    const auto wav = write("stereo.wav", {FileKind::wav, 44100.0, 2, 16, kFrames});
    const auto aiff = write("mono.aiff", {FileKind::aiff, 48000.0, 1, 24, 4800});
    const auto text = writeBytes("notes.wav", "this is not audio at all, only some text\n", 41);
    ASSERT_TRUE(folder.file("empty.wav").create());
    const auto empty = folder.file("empty.wav").getFullPathName();
    juce::MemoryBlock whole;
    folder.file("stereo.wav").loadFileAsData(whole);
    const auto cutHeader = writeBytes("cut-header.wav", whole.getData(), 20);
    const auto cutData = writeBytes("cut-data.wav", whole.getData(), static_cast<size_t>(chunkOffset(whole, "data")) + 8 + 400);
    // Long files without the disk space: the data is a hole in a sparse file.
    auto sparse = [&](const char* name, juce::uint32 dataBytes) {
        const auto path = writeBytes(name, wavHeader(1, 8, 44100.0, dataBytes));
        std::filesystem::resize_file(path.toStdString(), 44 + static_cast<std::uintmax_t>(dataBytes));
        return path;
    };
    const auto noChannels = writeBytes("no-channels.wav", wavHeader(0, 16, 44100.0, 0));
    // 8-bit mono: one byte per frame, so the data size is the frame count.
    const auto tooLong = sparse("too-long.wav", 0x80000000u);
    const auto longest = sparse("longest.wav", 0x7fffffffu);
    const auto spaced = write(juce::CharPointer_UTF8("ein St\xc3\xbc" "ck \xc3\xbc" "ber Br\xc3\xbc" "cken.wav"),
                              {FileKind::wav, 44100.0, 1, 16, 441});
    folder.file("sub").createDirectory();
    const auto directory = folder.file("sub").getFullPathName();
    const auto missing = folder.file("missing.wav").getFullPathName();

    constexpr int kIntMax = std::numeric_limits<int>::max();
    struct Case
    {
        const char* why;
        juce::String path;
        bool validFileFirst; // a 16-bit stereo WAV of kFrames is open before
        double rate;
        int channels;
        int totalLength;
        bool nameKept; // else "audioFileName" reads ""
        int lengthNotifications;
        int providerChanges;
    };
    const Case cases[] = {
        {"a WAV opens", wav, false, 44100.0, 2, kFrames, true, 1, 1},
        {"an AIFF opens", aiff, false, 48000.0, 1, 4800, true, 1, 1},
        {"a text file named .wav is refused", text, false, 0.0, 0, 0, false, 1, 1},
        {"an empty file is refused", empty, false, 0.0, 0, 0, false, 1, 1},
        {"a WAV cut inside its header is refused", cutHeader, false, 0.0, 0, 0, false, 1, 1},
        {"a WAV cut inside its data opens with the frames it holds", cutData, false, 44100.0, 2, 100, true, 1, 1},
        {"a WAV header with 0 channels is refused", noChannels, false, 0.0, 0, 0, false, 1, 1},
        {"2^31 frames do not fit the length and are refused", tooLong, false, 0.0, 0, 0, false, 1, 1},
        {"2^31 - 1 frames still fit", longest, false, 44100.0, 1, kIntMax, true, 1, 1},
        {"spaces and non-ASCII letters in the path", spaced, false, 44100.0, 1, 441, true, 1, 1},
        {"a directory closes and keeps rate, channels and length", directory, true, 44100.0, 2, kFrames, true, 1, 1},
        {"a missing file closes and keeps rate, channels and length", missing, true, 44100.0, 2, kFrames, true, 1, 1},
        {"the empty path closes and keeps rate, channels and length", "", true, 44100.0, 2, kFrames, true, 1, 1},
        {"an unreadable file after a good one clears rate, channels and length", text, true, 0.0, 0, 0, false, 1,
         1},
    };

    for (const auto& c : cases)
    {
        const StreamingFileAudioSource::Ptr source = new StreamingFileAudioSource();
        auto chain = AudioSourceChain::Ptr(new AudioSourceChain(new vynControllableLib::ForwardToFirstStrategy(), nullptr));
        chain->setSourceProvider(source.get());
        const ChangeCountingStage::Ptr stage = new ChangeCountingStage();
        chain->addProvider(stage.get());
        if (c.validFileFirst)
            setPath(*source, wav);

        RecordingListener lengthListener;
        source->getTotalLengthParameter()->addListener(&lengthListener, false);
        stage->providerChanges = 0;

        setPath(*source, c.path);

        EXPECT_EQ(source->getSampleRate(), c.rate) << c.why;
        EXPECT_EQ(source->getNumChannels(), c.channels) << c.why;
        EXPECT_EQ(intOf(*source, "totalLength"), c.totalLength) << c.why;
        EXPECT_EQ(valueOf(*source, "audioFileName"), c.nameKept ? c.path : juce::String()) << c.why;
        EXPECT_EQ(lengthListener.count(), c.lengthNotifications) << c.why;
        EXPECT_EQ(stage->providerChanges, c.providerChanges) << c.why;

        // Whatever happened, reading must be safe.
        juce::AudioBuffer<float> buffer(2, 256);
        chain->prepareToPlay(256, 44100.0);
        chain->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, 256));
        chain->releaseResources();

        source->getTotalLengthParameter()->removeListener(&lengthListener, false);
    }
}

TEST_F(FileSourceTest, APathWithNoFileClosesTheSourceAndKeepsTheReasonForTheCaller)
{
    // Nothing there, a folder, a link to nothing, a path through a file: the
    // source closes as for the empty path (the last rate, channels and length
    // stay), and what the system said is kept for the caller's message.
    using Kind = AudioFileRefusal::Kind;
    constexpr int kFrames = 441;
    const auto good = write("good.wav", {FileKind::wav, 44100.0, 2, 16, kFrames});
    ASSERT_TRUE(folder.file("folder.wav").createDirectory());
    const auto dangling = folder.file("dangling.wav").getFullPathName();
    ASSERT_EQ(::symlink(folder.file("gone.wav").getFullPathName().toRawUTF8(), dangling.toRawUTF8()), 0);

    const struct
    {
        const char* why;
        juce::String path;
        Kind kind;
        int error;
        const char* what;
    } cases[] = {
        {"a missing file", folder.file("missing.wav").getFullPathName(), Kind::cannotOpen, ENOENT, ""},
        {"a symbolic link to nothing", dangling, Kind::cannotOpen, ENOENT, ""},
        {"a folder named .wav", folder.file("folder.wav").getFullPathName(), Kind::notRegularFile, 0, "a folder"},
        {"a path that runs through a file", good + "/inner.wav", Kind::cannotOpen, ENOTDIR, ""},
    };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const auto& c : cases)
    {
        const auto opening = openAudioFile(formats, juce::File(c.path));
        EXPECT_EQ(opening.reader, nullptr) << c.why;
        EXPECT_EQ(opening.refusal.kind, c.kind) << c.why;
        EXPECT_EQ(opening.refusal.errorNumber, c.error) << c.why;
        EXPECT_EQ(opening.refusal.what, juce::String(c.what)) << c.why;

        const StreamingFileAudioSource::Ptr source = new StreamingFileAudioSource();
        setPath(*source, good);
        setPath(*source, c.path);
        EXPECT_EQ(source->getSampleRate(), 44100.0) << c.why;
        EXPECT_EQ(source->getNumChannels(), 2) << c.why;
        EXPECT_EQ(intOf(*source, "totalLength"), kFrames) << c.why;
        EXPECT_EQ(valueOf(*source, "audioFileName"), c.path) << c.why;
        EXPECT_EQ(source->getPositionableSource()->getTotalLength(), -1) << c.why << ": closed";
        EXPECT_EQ(source->getOpenRefusal().kind, c.kind) << c.why;
        EXPECT_EQ(source->getOpenRefusal().errorNumber, c.error) << c.why;
        EXPECT_EQ(source->getOpenRefusal().what, juce::String(c.what)) << c.why;

        setPath(*source, "");
        EXPECT_EQ(source->getOpenRefusal().kind, Kind::none) << c.why << ": the empty path has no reason";
    }

    // A refusal does not outlive the next path.
    const StreamingFileAudioSource::Ptr source = new StreamingFileAudioSource();
    setPath(*source, writeBytes("text.wav", bytesOf("not audio")));
    ASSERT_EQ(source->getOpenRefusal().kind, Kind::noAudioData);
    setPath(*source, folder.file("missing.wav").getFullPathName());
    EXPECT_EQ(source->getOpenRefusal().kind, Kind::cannotOpen);
    setPath(*source, "");
    EXPECT_EQ(source->getOpenRefusal().kind, Kind::none);
}

TEST_F(FileSourceTest, ARelativePathOpensAgainstTheWorkingDirectory)
{
    write("relative.wav", {FileKind::wav, 22050.0, 1, 16, 100});
    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE(folder.get().setAsCurrentWorkingDirectory());

    const StreamingFileAudioSource::Ptr source = new StreamingFileAudioSource();
    setPath(*source, "relative.wav");
    previous.setAsCurrentWorkingDirectory();

    EXPECT_EQ(source->getSampleRate(), 22050.0);
    EXPECT_EQ(intOf(*source, "totalLength"), 100);
}

TEST_F(FileSourceTest, BlocksThroughTheChainMatchTheFileSampleForSample)
{
    const FixtureFormat formats[] = {
        {FileKind::wav, 44100.0, 1, 16, 3000},  {FileKind::wav, 48000.0, 2, 16, 3000},
        {FileKind::wav, 44100.0, 2, 24, 3000},  {FileKind::aiff, 44100.0, 1, 24, 3000},
        {FileKind::aiff, 48000.0, 2, 16, 3000},
    };
    constexpr int kBlock = 512;

    for (const auto& format : formats)
    {
        const std::string what = std::string(format.kind == FileKind::wav ? "WAV " : "AIFF ") + std::to_string(format.bits)
                                 + " bit, " + std::to_string(format.channels) + " ch, "
                                 + std::to_string(static_cast<int>(format.sampleRate)) + " Hz";
        const char* name = format.kind == FileKind::wav ? "fixture.wav" : "fixture.aiff";
        const auto path = write(name, format);

        const StreamingFileAudioSource::Ptr source = new StreamingFileAudioSource();
        setPath(*source, path);
        ASSERT_EQ(source->getNumChannels(), format.channels) << what;
        auto chain = AudioSourceChain::Ptr(new AudioSourceChain(new vynControllableLib::ForwardToFirstStrategy(), nullptr));
        chain->setSourceProvider(source.get());
        chain->getSourcePositionable()->setNextReadPosition(0);
        chain->prepareToPlay(kBlock, format.sampleRate);

        juce::AudioBuffer<float> buffer(format.channels, kBlock);
        int mismatches = 0;
        for (int start = 0; start < format.frames; start += kBlock)
        {
            const int n = juce::jmin(kBlock, format.frames - start);
            chain->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, n));
            EXPECT_EQ(intOf(*source, "nextReadPosition"), start + n) << what << ": each block moves on by n";
            for (int c = 0; c < format.channels; ++c)
                for (int i = 0; i < n; ++i)
                    mismatches += buffer.getSample(c, i) != fixtureFloat(start + i, c, format.bits) ? 1 : 0;
        }
        EXPECT_EQ(mismatches, 0) << what;
        chain->releaseResources();
        folder.file(name).deleteFile();
    }
}

TEST_F(FileSourceTest, PositionsSetInSamplesOrAsTimeTextTakeEffectAtTheNextBlock)
{
    constexpr int kFrames = 50000;
    const auto path = write("long.wav", {FileKind::wav, 44100.0, 1, 16, kFrames});
    const StreamingFileAudioSource::Ptr source = new StreamingFileAudioSource();
    setPath(*source, path);
    auto* positionable = source->getPositionableSource();
    positionable->prepareToPlay(64, 44100.0);

    auto firstSampleOfNextBlock = [&] {
        juce::AudioBuffer<float> buffer(1, 64);
        positionable->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, 64));
        return buffer.getSample(0, 0);
    };

    auto* seconds = source->getParameter("nextReadSeconds");
    ASSERT_EQ(seconds->getValue()->setString("0:01.000"), 0);
    EXPECT_EQ(intOf(*source, "nextReadPosition"), 44100);
    EXPECT_EQ(firstSampleOfNextBlock(), fixtureFloat(44100, 0, 16));
    EXPECT_EQ(intOf(*source, "nextReadPosition"), 44164);
    EXPECT_EQ(seconds->getValue()->getString(), "  0:01.001") << "the time text follows the position";

    auto* samples = source->getParameter("nextReadPosition");
    samples->getValue()->setInt(1000);
    EXPECT_EQ(firstSampleOfNextBlock(), fixtureFloat(1000, 0, 16));

    samples->getValue()->setInt(kFrames + 1000);
    EXPECT_EQ(intOf(*source, "nextReadPosition"), kFrames) << "clamped to the length";
    samples->getValue()->setInt(-5);
    EXPECT_EQ(intOf(*source, "nextReadPosition"), 0) << "clamped to 0";
    EXPECT_EQ(firstSampleOfNextBlock(), fixtureFloat(0, 0, 16));

    positionable->setNextReadPosition(2000);
    EXPECT_EQ(positionable->getNextReadPosition(), 2000);
    EXPECT_EQ(firstSampleOfNextBlock(), fixtureFloat(2000, 0, 16));
    positionable->releaseResources();
}

TEST_F(FileSourceTest, AfterACloseTheReaderIsGoneButTheLastLengthStays)
{
    const auto path = write("short.wav", {FileKind::wav, 48000.0, 2, 16, 960});
    const StreamingFileAudioSource::Ptr source = new StreamingFileAudioSource();
    setPath(*source, path);
    ASSERT_EQ(source->getPositionableSource()->getTotalLength(), 960);

    setPath(*source, "");
    EXPECT_EQ(source->getPositionableSource()->getTotalLength(), -1);
    EXPECT_EQ(intOf(*source, "totalLength"), 960);
    EXPECT_EQ(source->getSampleRate(), 48000.0);
    EXPECT_EQ(source->getNumChannels(), 2);

    juce::AudioBuffer<float> buffer(2, 32);
    for (int i = 0; i < 32; ++i)
        buffer.setSample(0, i, 1.0f);
    source->getAudioSource()->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, 32));
    EXPECT_EQ(buffer.getMagnitude(0, 32), 0.0f) << "silence without a file";
}

TEST_F(FileSourceTest, SettingTheSamePathAgainDoesNotReopen)
{
    const auto path = write("same.wav", {FileKind::wav, 44100.0, 1, 16, 100});
    const StreamingFileAudioSource::Ptr source = new StreamingFileAudioSource();
    setPath(*source, path);

    RecordingListener lengthListener;
    source->getTotalLengthParameter()->addListener(&lengthListener, false);
    setPath(*source, path);
    EXPECT_EQ(lengthListener.count(), 0);
    source->getTotalLengthParameter()->removeListener(&lengthListener, false);
}

TEST_F(FileSourceTest, AFileIsReadAtTheLengthItHoldsNeverMoreThanItsHeaderClaims)
{
    constexpr int kFrames = 3000;
    constexpr int kFrameBytes = 4; // 16-bit stereo
    const FixtureFormat wavFormat{FileKind::wav, 44100.0, 2, 16, kFrames};
    const FixtureFormat aiffFormat{FileKind::aiff, 44100.0, 2, 16, kFrames};
    const auto wav = fixtureBytes(wavFormat);
    const auto aiff = fixtureBytes(aiffFormat);
    const auto wavData = static_cast<size_t>(chunkOffset(wav, "data")) + 8;
    const auto aiffData = aiff.getSize() - kFrames * kFrameBytes; // the sound chunk comes last
    ASSERT_GT(chunkOffset(wav, "data"), 0);

    auto cut = [](const juce::MemoryBlock& whole, size_t bytes) { return juce::MemoryBlock(whole.getData(), bytes); };

    auto hugeClaim = wav;
    setChunkSize(hugeClaim, chunkOffset(hugeClaim, "data"), 0xfffffff0u); // 2^32 - 16

    // The data chunk claims 1000 frames; a chunk of loud bytes follows.
    auto shortClaim = wav;
    shortClaim.setSize(wavData + 1000 * kFrameBytes);
    setChunkSize(shortClaim, chunkOffset(shortClaim, "data"), 1000 * kFrameBytes);
    const std::vector<char> loud(400, 0x7f);
    appendChunk(shortClaim, "LIST", static_cast<juce::uint32>(loud.size()), loud.data(), loud.size());

    // An empty audio chunk that other chunks follow: not a recording that
    // stopped early, so what follows is no audio.
    const juce::MemoryBlock loudBytes(loud.data(), loud.size());
    const auto emptyData = wave({{"fmt ", fmt(1, 2, 44100, 4, 16)}, {"data", {}}, {"LIST", loudBytes}});
    const auto emptySound = kestrinTest::aiff({{"COMM", comm(2, 0, 16, extended(44100.0))}, {"SSND", ssnd({})}, {"ANNO", loudBytes}});

    const struct
    {
        const char* why;
        const char* name;
        juce::MemoryBlock bytes;
        int frames;
    } cases[] = {
        {"a whole WAV", "whole.wav", wav, kFrames},
        {"a WAV cut after its header", "header-only.wav", cut(wav, wavData), 0},
        {"a WAV cut after 1 frame", "cut-1.wav", cut(wav, wavData + kFrameBytes), 1},
        {"a WAV cut inside frame 1235", "cut-mid.wav", cut(wav, wavData + 1234 * kFrameBytes + 3), 1234},
        {"a WAV cut 1 byte short", "cut-end.wav", cut(wav, wav.getSize() - 1), kFrames - 1},
        {"a WAV whose data size is 2^32 - 16", "huge-claim.wav", hugeClaim, kFrames},
        {"a WAV whose data claims less than the file holds", "short-claim.wav", shortClaim, 1000},
        {"a whole AIFF", "whole.aiff", aiff, kFrames},
        {"an AIFF cut after its header", "header-only.aiff", cut(aiff, aiffData), 0},
        {"an AIFF cut inside frame 2", "cut-2.aiff", cut(aiff, aiffData + kFrameBytes + 2), 1},
        {"an AIFF cut after 2000 frames", "cut-2000.aiff", cut(aiff, aiffData + 2000 * kFrameBytes), 2000},
        {"an empty data chunk followed by another chunk", "empty-data.wav", emptyData, 0},
        {"an empty SSND chunk followed by another chunk", "empty-sound.aiff", emptySound, 0},
    };

    constexpr int kBlock = 512; // one block more is read: silence there
    for (const auto& c : cases)
    {
        const auto path = writeBytes(c.name, c.bytes);
        const StreamingFileAudioSource::Ptr source = new StreamingFileAudioSource();
        setPath(*source, path);
        ASSERT_EQ(source->getNumChannels(), 2) << c.why;
        EXPECT_EQ(intOf(*source, "totalLength"), c.frames) << c.why;
        EXPECT_EQ(source->getPositionableSource()->getTotalLength(), c.frames) << c.why;

        // Every frame present reads as written; past them, only silence.
        EXPECT_EQ(mismatchesAgainstFixture(source, c.frames, kFrames + kBlock, 2, 16), 0) << c.why;
    }
}

TEST_F(FileSourceTest, AFileWhoseAudioIsThereOpensAtOnceAndReadsAtTheLengthItHolds)
{
    // Whatever is wrong with the chunks around the audio, whatever sample
    // size sits in a standard container, whatever the file is named and
    // however unfinished its sizes are: the file opens within a second and
    // reads every frame present, sample for sample.
    constexpr int kFrames = 2205;
    const FixtureFormat stereo16{FileKind::wav, 44100.0, 2, 16, kFrames};
    const FixtureFormat mono8{FileKind::wav, 44100.0, 1, 8, kFrames}; // odd data size
    const FixtureFormat stereo24{FileKind::wav, 44100.0, 2, 24, kFrames};
    const auto pcm16 = fixtureFrames(stereo16);
    const auto pcm8 = fixtureFrames(mono8);
    const auto pcm24 = fixtureFrames(stereo24);
    const auto aiff16 = fixtureFrames({FileKind::aiff, 44100.0, 2, 16, kFrames});
    const auto aiff24 = fixtureFrames({FileKind::aiff, 44100.0, 2, 24, kFrames});
    const auto rate = extended(44100.0);
    const auto fmt16 = fmt(1, 2, 44100, 4, 16);
    const auto comm16 = comm(2, kFrames, 16, rate);

    juce::MemoryBlock adtl = bytesOf("adtlX"); // size 5: odd, at the very end
    const juce::MemoryBlock adtlClaim = bytesOf("adtl");
    juce::MemoryBlock comment(2, true);
    const juce::MemoryBlock anno = bytesOf("a lost annotation");

    auto cutSound = aiff({{"COMM", comm16}, {"SSND", ssnd(aiff16)}, {"MARK", juce::MemoryBlock(2, true)}});
    cutSound.setSize(cutSound.getSize() - 10 - 400); // 400 bytes into the sound: 100 frames lost
    auto lostAnno = aiff({{"COMM", comm16}, {"SSND", ssnd(aiff16)}, {"ANNO", anno}});
    lostAnno.setSize(lostAnno.getSize() - 8 - anno.getSize() - 1); // the form still counts it

    auto strayEnd = wave({{"fmt ", fmt16}, {"data", pcm16}});
    strayEnd.append("\0\0", 2);
    setChunkSize(strayEnd, 0, static_cast<juce::uint32>(strayEnd.getSize() - 8 + 6));

    // Recordings stopped before their sizes were written: the container and
    // the audio chunk claim nothing (or only the header), the audio follows.
    auto withFormSize = [](juce::MemoryBlock file, juce::uint32 size) {
        setChunkSize(file, 0, size);
        return file;
    };
    auto partialFrame = pcm16;
    partialFrame.append("\x01\x02", 2);
    constexpr juce::uint32 kWaveHeaderOnly = 4 + (8 + 16) + 8;     // WAVE, fmt, data header
    constexpr juce::uint32 kAiffHeaderOnly = 4 + (8 + 18) + 8 + 8; // AIFF, COMM, SSND header and fields
    const auto commUnfinished = comm(2, 0, 16, rate);
    const auto pcm32BigEndian = byteSwapped32(fixtureFrames({FileKind::wav, 44100.0, 2, 32, kFrames}));
    const auto pcm8Stereo = fixtureFrames({FileKind::wav, 44100.0, 2, 8, kFrames}); // offset binary
    const juce::MemoryBlock factBody("\x9d\x08\0\0", 4);                          // kFrames
    const auto pcm32 = fixtureFrames({FileKind::wav, 44100.0, 2, 32, kFrames});
    juce::MemoryBlock loud400(400); // 100 frames of a chunk that is not the audio
    loud400.fillWith(0x7f);
    const juce::MemoryBlock listOdd("INFOICMT\x05\0\0\0hello", 17);
    const juce::MemoryBlock fver("\xa2\x80\x51\x40", 4); // the AIFC version
    const auto commNone = comm(2, kFrames, 16, rate, "NONE");
    auto bytesPerSecond = [](juce::MemoryBlock format, juce::uint32 value) {
        for (int i = 0; i < 4; ++i)
            static_cast<unsigned char*>(format.getData())[8 + i] = static_cast<unsigned char>(value >> (8 * i));
        return format;
    };
    juce::MemoryBlock floats(static_cast<size_t>(kFrames) * 8, false); // the 24-bit pattern, exactly
    for (int i = 0; i < kFrames * 2; ++i)
    {
        const float value = fixtureFloat(i / 2, i % 2, 24);
        std::memcpy(static_cast<char*>(floats.getData()) + 4 * i, &value, 4);
    }
    // An id3 chunk that holds a picture, after the audio of an unfinished
    // recording: more than a megabyte of bytes that are no audio.
    juce::MemoryBlock id3Picture(bytesOf("ID3\x04\0\0\0\0\0\0APIC"));
    id3Picture.setSize(2 * 1024 * 1024 + 300, true);
    id3Picture.fillWith(0x7f);
    id3Picture.copyFrom("ID3\x04\0\0\0\0\0\0APIC", 0, 14);
    // An AIFF whose MARK chunk claims 2 bytes fewer than it holds: the next
    // name read, "abSS", is two bytes of its body and two of "SSND".
    const juce::MemoryBlock markShort("\0\0ab", 4);

    // An RF64 whose ds64 chunk, holding its 28 bytes, claims more.
    auto ds64Claiming = [&](juce::uint32 claimed, unsigned char tableEntries = 0) {
        auto file = rf64({{"fmt ", fmt16}, {"data", pcm16}});
        setChunkSize(file, 12, claimed);
        static_cast<unsigned char*>(file.getData())[20 + 24] = tableEntries;
        return file;
    };

    const struct
    {
        const char* why;
        const char* name;
        juce::MemoryBlock bytes;
        int channels;
        int frames;
        int bits; // of the fixture pattern the container holds
    } cases[] = {
        {"a WAV ending in LIST/adtl of odd size without its pad byte", "adtl-odd.wav",
         wave({{"fmt ", fmt16}, {"data", pcm16}, {"LIST", adtl, -1, false}}), 2, kFrames, 16},
        {"... with a RIFF size that counts the missing pad byte", "adtl-odd-counted.wav",
         wave({{"fmt ", fmt16}, {"data", pcm16}, {"LIST", adtl, -1, false}}, 1), 2, kFrames, 16},
        {"a WAV ending in LIST/adtl that claims 1000 bytes and holds 4", "adtl-claim.wav",
         wave({{"fmt ", fmt16}, {"data", pcm16}, {"LIST", adtlClaim, 1000}}), 2, kFrames, 16},
        {"a WAV whose RIFF size counts 6 bytes more than the file, ending in 2 stray bytes", "riff-long.wav",
         strayEnd, 2, kFrames, 16},
        {"a WAV whose odd data chunk lacks its pad byte before a LIST chunk", "data-odd.wav",
         wave({{"fmt ", fmt(1, 1, 44100, 1, 8)}, {"data", pcm8, -1, false}, {"LIST", bytesOf("INFOISFT")}}), 1,
         kFrames, 8},
        {"an AIFF whose form is 2 bytes larger than the file", "form-2.aiff",
         aiff({{"COMM", comm16}, {"SSND", ssnd(aiff16)}}, 2), 2, kFrames, 16},
        {"an AIFF whose form is 100 bytes larger than the file", "form-100.aiff",
         aiff({{"COMM", comm16}, {"SSND", ssnd(aiff16)}}, 100), 2, kFrames, 16},
        {"an AIFF whose trailing annotation was lost", "lost-anno.aiff", lostAnno, 2, kFrames, 16},
        {"an AIFF ending in a comment chunk that claims more than is left", "long-comment.aiff",
         aiff({{"COMM", comm16}, {"SSND", ssnd(aiff16)}, {"COMT", comment, 500}}), 2, kFrames, 16},
        {"an AIFF cut inside its sound, with a chunk after it", "cut-sound.aiff", cutSound, 2, kFrames - 100, 16},
        {"12 bits in a 16-bit container", "12-in-16.wav", wave({{"fmt ", fmt(1, 2, 44100, 4, 12)}, {"data", pcm16}}),
         2, kFrames, 16},
        {"20 bits in a 24-bit container", "20-in-24.wav", wave({{"fmt ", fmt(1, 2, 44100, 6, 20)}, {"data", pcm24}}),
         2, kFrames, 24},
        {"7 bits in a byte", "7-in-8.wav", wave({{"fmt ", fmt(1, 1, 44100, 1, 7)}, {"data", pcm8}}), 1, kFrames, 8},
        {"WAVE_FORMAT_EXTENSIBLE, 20 valid bits of 24", "ext-20.wav",
         wave({{"fmt ", fmt(1, 2, 44100, 6, 24, 20, 1)}, {"data", pcm24}}), 2, kFrames, 24},
        {"WAVE_FORMAT_EXTENSIBLE giving 20 bits in 3-byte samples", "ext-20-of-20.wav",
         wave({{"fmt ", fmt(1, 2, 44100, 6, 20, 20, 1)}, {"data", pcm24}}), 2, kFrames, 24},
        {"an AIFF of 12-bit samples", "12.aiff", aiff({{"COMM", comm(2, kFrames, 12, rate)}, {"SSND", ssnd(aiff16)}}),
         2, kFrames, 16},
        {"an AIFF of 20-bit samples", "20.aiff", aiff({{"COMM", comm(2, kFrames, 20, rate)}, {"SSND", ssnd(aiff24)}}),
         2, kFrames, 24},
        {"an unfinished WAV: RIFF and data sizes 0", "unfinished.wav",
         withFormSize(wave({{"fmt ", fmt16}, {"data", pcm16, 0}}), 0), 2, kFrames, 16},
        {"an unfinished WAV whose RIFF size covers its header only", "unfinished-header.wav",
         withFormSize(wave({{"fmt ", fmt16}, {"data", pcm16, 0}}), kWaveHeaderOnly), 2, kFrames, 16},
        {"an unfinished WAV ending in half a frame", "unfinished-half-frame.wav",
         withFormSize(wave({{"fmt ", fmt16}, {"data", partialFrame, 0}}), 0), 2, kFrames, 16},
        {"an unfinished RF64: ds64 and data sizes 0", "unfinished-rf64.wav",
         rf64({{"fmt ", fmt16}, {"data", pcm16, 0}}, 0, 0), 2, kFrames, 16},
        {"an unfinished AIFF: FORM size, COMM frames and SSND size 0", "unfinished.aiff",
         withFormSize(aiff({{"COMM", commUnfinished}, {"SSND", ssnd(aiff16), 0}}), 0), 2, kFrames, 16},
        {"an unfinished AIFF whose sizes cover its header only", "unfinished-header.aiff",
         withFormSize(aiff({{"COMM", commUnfinished}, {"SSND", ssnd(aiff16), 8}}), kAiffHeaderOnly), 2, kFrames,
         16},
        {"an AIFF whose COMM claims 1 frame: what SSND holds is read", "comm-1.aiff",
         aiff({{"COMM", comm(2, 1, 16, rate)}, {"SSND", ssnd(aiff16)}}), 2, kFrames, 16},
        {"an AIFF whose COMM claims more frames than SSND holds", "comm-more.aiff",
         aiff({{"COMM", comm(2, 3 * kFrames, 16, rate)}, {"SSND", ssnd(aiff16)}}), 2, kFrames, 16},
        {"a WAV named .aif", "wave.aif", wave({{"fmt ", fmt16}, {"data", pcm16}}), 2, kFrames, 16},
        {"an AIFF named .wav", "aiff.wav", aiff({{"COMM", comm16}, {"SSND", ssnd(aiff16)}}), 2, kFrames, 16},
        {"an AIFC named .aifc", "sowt.aifc",
         container("FORM", "AIFC", {{"COMM", comm(2, kFrames, 16, rate, "sowt")}, {"SSND", ssnd(pcm16)}}), 2, kFrames,
         16},
        {"AIFC 'in24': big-endian 24-bit integers", "in24.aif",
         container("FORM", "AIFC", {{"COMM", comm(2, kFrames, 24, rate, "in24")}, {"SSND", ssnd(aiff24)}}), 2,
         kFrames, 24},
        {"AIFC 'in32': big-endian 32-bit integers", "in32.aif",
         container("FORM", "AIFC", {{"COMM", comm(2, kFrames, 32, rate, "in32")}, {"SSND", ssnd(pcm32BigEndian)}}),
         2, kFrames, 32},
        {"AIFC 'raw ': 8-bit offset binary", "raw.aif",
         container("FORM", "AIFC", {{"COMM", comm(2, kFrames, 8, rate, "raw ")}, {"SSND", ssnd(pcm8Stereo)}}), 2,
         kFrames, 8},
        {"a WAV whose fact chunk claims 2 of its 4 bytes", "fact-short.wav",
         wave({{"fmt ", fmt16}, {"fact", factBody, 2}, {"data", pcm16}}), 2, kFrames, 16},
        {"an RF64 whose odd JUNK chunk lacks its pad byte", "junk-odd.wav",
         rf64({{"fmt ", fmt16}, {"JUNK", bytesOf("odd"), -1, false}, {"data", pcm16}}), 2, kFrames, 16},
        {"24-bit samples left-justified in 4-byte slots: read as the slots", "24-in-32.wav",
         wave({{"fmt ", fmt(1, 2, 44100, 8, 24)}, {"data", pcm32}}), 2, kFrames, 32},
        {"WAVE_FORMAT_EXTENSIBLE, 24-bit samples in 4-byte slots", "ext-24-in-32.wav",
         wave({{"fmt ", fmt(1, 2, 44100, 8, 24, 24, 1)}, {"data", pcm32}}), 2, kFrames, 32},
        {"16-bit samples in 3-byte slots", "16-in-24.wav", wave({{"fmt ", fmt(1, 2, 44100, 6, 16)}, {"data", pcm24}}),
         2, kFrames, 24},
        {"a short data chunk before the one that holds the audio", "short-data-first.wav",
         wave({{"fmt ", fmt16}, {"data", loud400}, {"data", pcm16}}), 2, kFrames, 16},
        {"the data chunk that holds the audio before a short one", "short-data-last.wav",
         wave({{"fmt ", fmt16}, {"data", pcm16}, {"data", loud400}}), 2, kFrames, 16},
        {"a short SSND chunk before the one that holds the audio", "short-sound-first.aiff",
         aiff({{"COMM", comm16}, {"SSND", ssnd(loud400)}, {"SSND", ssnd(aiff16)}}), 2, kFrames, 16},
        {"the SSND chunk that holds the audio before a short one", "short-sound-last.aiff",
         aiff({{"COMM", comm16}, {"SSND", ssnd(aiff16)}, {"SSND", ssnd(loud400)}}), 2, kFrames, 16},
        {"a half-written AIFF: FORM and COMM count every frame, SSND claims 0", "half-written-0.aiff",
         aiff({{"COMM", comm16}, {"SSND", ssnd(aiff16), 0}}), 2, kFrames, 16},
        {"a half-written AIFF whose SSND claims 7 bytes", "half-written-7.aiff",
         aiff({{"COMM", comm16}, {"SSND", ssnd(aiff16), 7}}), 2, kFrames, 16},
        {"a half-written AIFF with an annotation after its sound: the frames COMM counts", "half-written-anno.aiff",
         aiff({{"COMM", comm16}, {"SSND", ssnd(aiff16), 0}, {"ANNO", anno}}), 2, kFrames, 16},
        {"a half-written AIFC whose SSND claims 2 bytes", "half-written-2.aifc",
         container("FORM", "AIFC", {{"COMM", commNone}, {"SSND", ssnd(aiff16), 2}}), 2, kFrames, 16},
        {"a half-written WAV: RIFF counts every frame, data claims 3 bytes", "half-written-3.wav",
         wave({{"fmt ", fmt16}, {"data", pcm16, 3}}), 2, kFrames, 16},
        {"a half-written WAV is read to the end its RIFF size gives, not to the end of the file",
         "half-written-riff.wav",
         withFormSize(wave({{"fmt ", fmt16}, {"data", pcm16, 0}, {"LIST", loud400}}),
                      kWaveHeaderOnly + static_cast<juce::uint32>(pcm16.getSize())),
         2, kFrames, 16},
        {"a half-written RF64: ds64 counts every frame, ds64 and data claim 0 audio bytes", "half-written-rf64.wav",
         rf64({{"fmt ", fmt16}, {"data", pcm16, 0}}, -1, 0), 2, kFrames, 16},
        {"an odd LIST before the data without its pad byte, where the padded end reads as a name",
         "list-odd-printable.wav", wave({{"fmt ", fmt16}, {"LIST", listOdd, -1, false}, {"data", pcm16}}), 2, kFrames,
         16},
        {"WAVE_FORMAT_EXTENSIBLE after an odd chunk without its pad byte", "ext-after-odd.wav",
         wave({{"LIST", listOdd, -1, false}, {"fmt ", fmt(1, 2, 44100, 4, 16, 16, 1)}, {"data", pcm16}}), 2, kFrames,
         16},
        {"an AIFC whose odd NAME chunk before FVER lacks its pad byte", "name-odd.aifc",
         container("FORM", "AIFC",
                   {{"NAME", bytesOf("odd"), -1, false}, {"FVER", fver}, {"COMM", commNone}, {"SSND", ssnd(aiff16)}}),
         2, kFrames, 16},
        {"an RF64 whose data comes before fmt", "rf64-data-first.wav", rf64({{"data", pcm16}, {"fmt ", fmt16}}), 2,
         kFrames, 16},
        {"an RF64 whose fmt comes last, after the data and a LIST", "rf64-fmt-last.wav",
         rf64({{"data", pcm16}, {"LIST", bytesOf("INFOISFT")}, {"fmt ", fmt16}}), 2, kFrames, 16},
        {"an RF64 with JUNK before its ds64", "rf64-junk-first.wav",
         rf64({{"fmt ", fmt16}, {"data", pcm16}}, -1, -1, 28, {{"JUNK", juce::MemoryBlock(28, true)}}), 2, kFrames, 16},
        {"an RF64 whose ds64 holds just its three sizes (24 bytes)", "rf64-ds64-24.wav",
         rf64({{"fmt ", fmt16}, {"data", pcm16}}, -1, -1, 24), 2, kFrames, 16},
        {"an RF64 whose ds64 is 27 bytes", "rf64-ds64-27.wav", rf64({{"fmt ", fmt16}, {"data", pcm16}}, -1, -1, 27), 2,
         kFrames, 16},
        {"an RF64 whose ds64 is 29 bytes", "rf64-ds64-29.wav", rf64({{"fmt ", fmt16}, {"data", pcm16}}, -1, -1, 29), 2,
         kFrames, 16},
        {"packed 16-bit stereo whose block alignment says 6 bytes, its bytes per second 4", "align-6-packed.wav",
         wave({{"fmt ", bytesPerSecond(fmt(1, 2, 44100, 6, 16), 44100 * 4)}, {"data", pcm16}}), 2, kFrames, 16},
        {"packed 16-bit stereo whose block alignment says 8 bytes, its bytes per second 4", "align-8-packed.wav",
         wave({{"fmt ", bytesPerSecond(fmt(1, 2, 44100, 8, 16), 44100 * 4)}, {"data", pcm16}}), 2, kFrames, 16},
        {"packed 8-bit mono whose block alignment says 3 bytes, its bytes per second 1", "align-3-packed.wav",
         wave({{"fmt ", bytesPerSecond(fmt(1, 1, 44100, 3, 8), 44100)}, {"data", pcm8}}), 1, kFrames, 8},
        {"24-bit samples in 4-byte slots whose bytes per second say packed: still the slots",
         "24-in-32-packed-rate.wav",
         wave({{"fmt ", bytesPerSecond(fmt(1, 2, 44100, 8, 24), 44100 * 6)}, {"data", pcm32}}), 2, kFrames, 32},
        {"16-bit samples in 3-byte slots whose bytes per second say neither: the slots", "16-in-24-no-rate.wav",
         wave({{"fmt ", bytesPerSecond(fmt(1, 2, 44100, 6, 16), 0)}, {"data", pcm24}}), 2, kFrames, 24},
        {"an unfinished WAV with a LIST chunk after its audio", "unfinished-list.wav",
         withFormSize(wave({{"fmt ", fmt16}, {"data", pcm16, 0}, {"LIST", loud400}}), 0), 2, kFrames, 16},
        {"an unfinished floating-point WAV with LIST and id3 chunks after its audio", "unfinished-float-list.wav",
         withFormSize(wave({{"fmt ", fmt(3, 2, 44100, 8, 32)}, {"data", floats, 0}, {"LIST", listOdd},
                            {"id3 ", loud400}}),
                      0),
         2, kFrames, 24},
        {"an unfinished AIFF with an odd annotation after its sound", "unfinished-anno.aiff",
         withFormSize(aiff({{"COMM", commUnfinished}, {"SSND", ssnd(aiff16), 0}, {"ANNO", anno}}), 0), 2, kFrames,
         16},
        {"AIFC 'fl32' whose COMM says 15 bits", "fl32-15.aifc",
         container("FORM", "AIFC",
                   {{"COMM", comm(2, kFrames, 15, rate, "fl32")}, {"SSND", ssnd(byteSwapped32(floats))}}),
         2, kFrames, 24},
        {"two COMM chunks: the last is read", "two-comm.aiff",
         aiff({{"COMM", comm(1, kFrames, 8, extended(22050.0))}, {"COMM", comm16}, {"SSND", ssnd(aiff16)}}), 2,
         kFrames, 16},
        {"two fmt chunks: the last is read", "two-fmt.wav",
         wave({{"fmt ", fmt(1, 1, 22050, 1, 8)}, {"fmt ", fmt16}, {"data", pcm16}}), 2, kFrames, 16},
        {"a fmt chunk that cannot be read, then one that can", "two-fmt-first-refused.wav",
         wave({{"fmt ", fmt(1, 1, 44100, 1, 12)}, {"fmt ", fmt16}, {"data", pcm16}}), 2, kFrames, 16},
        {"an RF64 whose ds64 claims a byte more than its 28", "rf64-ds64-claims-29.wav", ds64Claiming(29), 2, kFrames,
         16},
        {"an RF64 whose ds64 claims 100 bytes, its table empty", "rf64-ds64-claims-100.wav", ds64Claiming(100), 2,
         kFrames, 16},
        {"an RF64 whose ds64 claims 100 bytes for a table of 6 sizes it does not hold", "rf64-ds64-table-6.wav",
         ds64Claiming(100, 6), 2, kFrames, 16},
        {"a LIST before the fmt that claims 2 bytes more than it holds", "list-long.wav",
         wave({{"LIST", bytesOf("INFOISFT"), 10}, {"fmt ", fmt16}, {"data", pcm16}}), 2, kFrames, 16},
        {"an unfinished RF64: ds64 sizes 0, data size all ones, a LIST after its audio", "unfinished-rf64-list.wav",
         rf64({{"fmt ", fmt16}, {"data", pcm16}, {"LIST", loud400}}, 0, 0), 2, kFrames, 16},
        {"a WAV whose data claims 0 under a RIFF size that is right, a LIST after its audio", "data-0-list.wav",
         wave({{"fmt ", fmt16}, {"data", pcm16, 0}, {"LIST", loud400}}), 2, kFrames, 16},
        {"a half-written WAV whose RIFF size ends 12 bytes into the LIST after its audio", "half-written-riff-list.wav",
         withFormSize(wave({{"fmt ", fmt16}, {"data", pcm16, 0}, {"LIST", loud400}}),
                      kWaveHeaderOnly + static_cast<juce::uint32>(pcm16.getSize()) + 12),
         2, kFrames, 16},
        {"an unfinished WAV whose id3 chunk after the audio holds a 2 MiB picture", "unfinished-id3-picture.wav",
         withFormSize(wave({{"fmt ", fmt16}, {"data", pcm16, 0}, {"LIST", listOdd}, {"id3 ", id3Picture}}), 0), 2,
         kFrames, 16},
        {"an AIFF whose MARK chunk claims 2 bytes fewer than it holds, so that 'abSS' stands where a name should",
         "mark-short.aiff", aiff({{"COMM", comm16}, {"MARK", markShort, 2}, {"SSND", ssnd(aiff16)}}), 2, kFrames, 16},
    };

    for (const auto& c : cases)
    {
        const auto path = writeBytes(c.name, c.bytes);
        const StreamingFileAudioSource::Ptr source = new StreamingFileAudioSource();
        if (!opensWithin(source, path, std::chrono::seconds(1)))
        {
            ADD_FAILURE() << c.why << ": the opening never ended";
            continue;
        }
        EXPECT_EQ(source->getNumChannels(), c.channels) << c.why;
        if (source->getNumChannels() != c.channels)
            continue;
        EXPECT_EQ(source->getSampleRate(), 44100.0) << c.why;
        EXPECT_EQ(intOf(*source, "totalLength"), c.frames) << c.why;
        EXPECT_EQ(mismatchesAgainstFixture(source, c.frames, c.frames, c.channels, c.bits), 0) << c.why;
    }
}

TEST_F(FileSourceTest, AFileNoReaderCanTakeIsRefusedAtOnceWithItsReason)
{
    using Kind = AudioFileRefusal::Kind;
    constexpr int kFrames = 441;
    const auto pcm16 = fixtureFrames({FileKind::wav, 44100.0, 2, 16, kFrames});
    const auto aiff16 = fixtureFrames({FileKind::aiff, 44100.0, 2, 16, kFrames});
    auto aiffAt = [&](std::array<unsigned char, 10> rate) {
        return aiff({{"COMM", comm(2, kFrames, 16, rate)}, {"SSND", ssnd(aiff16)}});
    };
    auto aiffAtBytes = [&](std::initializer_list<unsigned char> bytes) {
        std::array<unsigned char, 10> rate{};
        std::copy(bytes.begin(), bytes.end(), rate.begin());
        return aiffAt(rate);
    };
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    // A named pipe would block the opening until some other program wrote to it.
    const auto fifo = folder.file("pipe.wav").getFullPathName();
    ASSERT_EQ(::mkfifo(fifo.toRawUTF8(), 0600), 0);
    const auto linkToFifo = folder.file("link.wav");
    ASSERT_TRUE(juce::File(fifo).createSymbolicLink(linkToFifo, true));
    const auto socketPath = folder.file("socket.wav").getFullPathName();
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.toRawUTF8(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(listening);

    // 8-bit mono, one byte per frame: the data size is the frame count.
    const auto tooLong = writeBytes("too-long.wav", wavHeader(1, 8, 44100.0, 0x80000000u));
    std::filesystem::resize_file(tooLong.toStdString(), 44 + 0x80000000ull);
    // 2 GB of 16-bit mono: 2^30 frames, as a hole in a sparse file.
    const auto aiffHeader = aiff({{"COMM", comm(1, 0x40000000, 16, extended(44100.0))}, {"SSND", ssnd({}), 0x80000008}});
    const auto aiffTooLarge = writeBytes("2-gb.aiff", aiffHeader);
    std::filesystem::resize_file(aiffTooLarge.toStdString(), aiffHeader.getSize() + 0x80000000ull);

    auto extensibleWithoutExtension = fmt(0xfffe, 2, 44100, 4, 16);
    extensibleWithoutExtension.append("\0\0", 2); // an extension of 0 bytes
    auto ssndOffset = [&](juce::int32 offset) { // the audio's SSND with its offset field set
        auto body = ssnd(aiff16);
        for (int i = 0; i < 4; ++i)
            static_cast<unsigned char*>(body.getData())[i] = static_cast<unsigned char>(static_cast<juce::uint32>(offset) >> (24 - 8 * i));
        return body;
    };
    auto aifc = [&](int bits, const char* type) {
        return container("FORM", "AIFC", {{"COMM", comm(2, kFrames, bits, extended(44100.0), type)}, {"SSND", ssnd(aiff16)}});
    };

    const struct
    {
        const char* why;
        const char* name; // nullptr: path as it stands
        juce::String path;
        juce::MemoryBlock bytes;
        Kind kind;
        const char* what;
        double rate;
        juce::int64 frames;
        int channels = 0;
    } cases[] = {
        {"a named pipe", nullptr, fifo, {}, Kind::notRegularFile, "a named pipe", 0, 0},
        {"a symbolic link to a named pipe", nullptr, linkToFifo.getFullPathName(), {}, Kind::notRegularFile,
         "a named pipe", 0, 0},
        {"a socket", nullptr, socketPath, {}, Kind::notRegularFile, "a socket", 0, 0},
        {"a device", nullptr, "/dev/zero", {}, Kind::notRegularFile, "a character device", 0, 0},
        {"12-bit samples in 1-byte frames", "12-in-1.wav", {}, wave({{"fmt ", fmt(1, 1, 44100, 1, 12)}, {"data", pcm16}}),
         Kind::undecodable, "12-bit samples in 1-byte frames", 0, 0},
        {"4-bit stereo packed into 1-byte frames", "4-in-1.wav", {},
         wave({{"fmt ", fmt(1, 2, 44100, 1, 4)}, {"data", pcm16}}), Kind::undecodable,
         "4-bit samples in 1-byte frames of 2 channels", 0, 0},
        {"20 bits with the float tag", "float-20.wav", {}, wave({{"fmt ", fmt(3, 2, 44100, 6, 20)}, {"data", pcm16}}),
         Kind::undecodable, "20-bit floating-point samples", 0, 0},
        {"64-bit float", "float-64.wav", {}, wave({{"fmt ", fmt(3, 2, 44100, 16, 64)}, {"data", pcm16}}),
         Kind::undecodable, "64-bit floating-point WAV files", 0, 0},
        {"64-bit float, extensible", "float-64-ext.wav", {},
         wave({{"fmt ", fmt(1, 2, 44100, 16, 64, 64, 3)}, {"data", pcm16}}), Kind::undecodable,
         "64-bit floating-point WAV files", 0, 0},
        {"a WAV at 0 Hz", "0-hz.wav", {}, wave({{"fmt ", fmt(1, 2, 0, 4, 16)}, {"data", pcm16}}), Kind::sampleRate, "", 0.0,
         0},
        {"a WAV rate past the signed 32 bits the reader takes", "huge-hz.wav", {},
         wave({{"fmt ", fmt(1, 2, 0x80000000u, 4, 16)}, {"data", pcm16}}), Kind::sampleRate, "", 2147483648.0, 0},
        {"an AIFF at 0 Hz", "0-hz.aiff", {}, aiffAt(extended(0.0)), Kind::sampleRate, "", 0.0, 0},
        {"an AIFF at -44100 Hz", "negative.aiff", {}, aiffAt(extended(-44100.0)), Kind::sampleRate, "", -44100.0, 0},
        {"an AIFF at 1 Hz", "1-hz.aiff", {}, aiffAt(extended(1.0)), Kind::sampleRate, "", 1.0, 0},
        {"an AIFF at 1e300 Hz", "1e300.aiff", {}, aiffAt(extended(1.0e300)), Kind::sampleRate, "", 1.0e300, 0},
        {"an AIFF at infinity", "inf.aiff", {}, aiffAtBytes({0x7f, 0xff, 0x80}), Kind::sampleRate, "", inf, 0},
        {"an AIFF rate that is not a number", "nan.aiff", {}, aiffAtBytes({0x7f, 0xff, 0xc0}), Kind::sampleRate, "", nan,
         0},
        {"an AIFF rate that is denormal", "denormal.aiff", {}, aiffAtBytes({0x00, 0x00, 0x40}), Kind::sampleRate, "",
         0.0, 0},
        {"2^31 frames", nullptr, tooLong, {}, Kind::tooManyFrames, "", 0, 0x80000000ll},
        {"32768 channels, past the signed count the WAV reader takes", "32768-channels.wav", {},
         wave({{"fmt ", fmt(1, 32768, 44100, 4, 16)}, {"data", pcm16}}), Kind::channelCount, "", 0, 0, 32768},
        {"65535 channels", "65535-channels.wav", {}, wave({{"fmt ", fmt(1, 65535, 44100, 4, 16)}, {"data", pcm16}}),
         Kind::channelCount, "", 0, 0, 65535},
        {"an AIFF with -5 channels", "negative-channels.aiff", {},
         aiff({{"COMM", comm(-5, kFrames, 16, extended(44100.0))}, {"SSND", ssnd(aiff16)}}), Kind::channelCount, "", 0,
         0, -5},
        {"a WAVE_FORMAT_EXTENSIBLE format chunk without its extension", "short-extensible.wav", {},
         wave({{"fmt ", extensibleWithoutExtension}, {"data", pcm16}}), Kind::undecodable,
         "a WAVE_FORMAT_EXTENSIBLE format chunk too short for its extension (18 of 40 bytes)", 0, 0},
        {"AIFC 'raw ' of 16-bit samples", "raw-16.aif", {}, aifc(16, "raw "), Kind::undecodable,
         "16-bit offset-binary samples", 0, 0},
        {"AIFC 'ulaw' stays compressed", "ulaw.aif", {}, aifc(16, "ulaw"), Kind::undecodable,
         "AIFC audio compressed as 'ulaw'", 0, 0},
        {"an AIFF of more than 2 GB", nullptr, aiffTooLarge, {}, Kind::undecodable, "AIFF files of more than 2 GB", 0,
         0},
        {"24-bit samples in frames of 3 channels that no whole slot divides", "24-in-10.wav", {},
         wave({{"fmt ", fmt(1, 3, 44100, 10, 24)}, {"data", pcm16}}), Kind::undecodable,
         "24-bit samples in 10-byte frames of 3 channels", 0, 0},
        {"16-bit samples in 6-byte slots, wider than any reader takes", "16-in-48.wav", {},
         wave({{"fmt ", fmt(1, 2, 44100, 12, 16)}, {"data", pcm16}}), Kind::undecodable,
         "16-bit samples in 12-byte frames of 2 channels", 0, 0},
        {"32-bit floating-point samples in wider slots", "float-in-64.wav", {},
         wave({{"fmt ", fmt(3, 2, 44100, 16, 32)}, {"data", pcm16}}), Kind::undecodable,
         "32-bit floating-point samples in 16-byte frames of 2 channels", 0, 0},
        {"a WAV with 0 channels", "0-channels.wav", {}, wave({{"fmt ", fmt(1, 0, 44100, 4, 16)}, {"data", pcm16}}),
         Kind::channelCount, "", 0, 0, 0},
        {"an AIFF with 0 channels", "0-channels.aiff", {},
         aiff({{"COMM", comm(0, kFrames, 16, extended(44100.0))}, {"SSND", ssnd(aiff16)}}), Kind::channelCount, "", 0, 0,
         0},
        {"a fmt chunk of 14 bytes", "fmt-14.wav", {},
         wave({{"fmt ", juce::MemoryBlock(fmt(1, 2, 44100, 4, 16).getData(), 14)}, {"data", pcm16}}),
         Kind::undecodable, "a WAV format chunk too short for its fields (14 of 16 bytes)", 0, 0},
        {"a COMM chunk of 16 bytes", "comm-16.aiff", {},
         aiff({{"COMM", juce::MemoryBlock(comm(2, kFrames, 16, extended(44100.0)).getData(), 16)},
               {"SSND", ssnd(aiff16)}}),
         Kind::undecodable, "an AIFF COMM chunk too short for its fields (16 of 18 bytes)", 0, 0},
        {"a WAV cut inside its fmt chunk", "cut-in-fmt.wav", {},
         juce::MemoryBlock(wave({{"fmt ", fmt(1, 2, 44100, 4, 16)}, {"data", pcm16}}).getData(), 30),
         Kind::undecodable, "a WAV file that ends inside its format chunk", 0, 0},
        {"an AIFF whose COMM, after the sound, claims more than the file holds", "comm-past-end.aiff", {},
         aiff({{"SSND", ssnd(aiff16)}, {"COMM", comm(2, kFrames, 16, extended(44100.0)), 1000}}), Kind::undecodable,
         "an AIFF file that ends inside its COMM chunk", 0, 0},
        {"an RF64 without a ds64 chunk", "no-ds64.wav", {},
         container("RF64", "WAVE", {{"fmt ", fmt(1, 2, 44100, 4, 16)}, {"data", pcm16}}), Kind::undecodable,
         "an RF64 file without a ds64 chunk before its audio", 0, 0},
        {"an RF64 whose ds64 is too short for its three sizes", "ds64-20.wav", {},
         rf64({{"fmt ", fmt(1, 2, 44100, 4, 16)}, {"data", pcm16}}, -1, -1, 20), Kind::undecodable,
         "an RF64 ds64 chunk too short for its sizes (20 of 24 bytes)", 0, 0},
        {"an RF64 cut inside its ds64 chunk", "cut-in-ds64.wav", {},
         juce::MemoryBlock(rf64({{"fmt ", fmt(1, 2, 44100, 4, 16)}, {"data", pcm16}}).getData(), 30),
         Kind::undecodable, "an RF64 file that ends inside its ds64 chunk", 0, 0},
        {"an SSND offset past the end of its chunk", "ssnd-offset-past.aiff", {},
         aiff({{"COMM", comm(2, kFrames, 16, extended(44100.0))}, {"SSND", ssndOffset(100000)}}), Kind::undecodable,
         "an AIFF SSND chunk whose offset (100000 bytes) lies outside it", 0, 0},
        {"a negative SSND offset", "ssnd-offset-negative.aiff", {},
         aiff({{"COMM", comm(2, kFrames, 16, extended(44100.0))}, {"SSND", ssndOffset(-4)}}), Kind::undecodable,
         "an AIFF SSND chunk whose offset (-4 bytes) lies outside it", 0, 0},
        {"a LIST chunk after the fmt that claims more than the file holds", "list-past-end.wav", {},
         wave({{"fmt ", fmt(1, 2, 44100, 4, 16)}, {"LIST", bytesOf("INFO"), 100000}, {"data", pcm16}}),
         Kind::undecodable, "a WAV file whose 'LIST' chunk, before its audio, runs past the end of the file", 0, 0},
        {"a JUNK chunk before the fmt that claims more than the file holds", "junk-past-end.wav", {},
         wave({{"JUNK", bytesOf("pads"), 100000}, {"fmt ", fmt(1, 2, 44100, 4, 16)}, {"data", pcm16}}),
         Kind::undecodable, "a WAV file whose 'JUNK' chunk, before its format chunk, runs past the end of the file", 0,
         0},
        {"an AIFC FVER chunk that claims 12 of its 4 bytes", "fver-12.aifc", {},
         container("FORM", "AIFC",
                   {{"FVER", juce::MemoryBlock("\xa2\x80\x51\x40", 4), 12},
                    {"COMM", comm(2, kFrames, 16, extended(44100.0), "NONE")},
                    {"SSND", ssnd(aiff16)}}),
         Kind::undecodable, "an AIFC FVER chunk of 12 bytes, not 4,", 0, 0},
        {"a fmt chunk that claims 40 bytes, running over the data chunk", "fmt-over-data.wav", {},
         wave({{"fmt ", fmt(1, 2, 44100, 4, 16), 40}, {"data", pcm16}}), Kind::undecodable,
         "a WAV format chunk that claims 40 bytes and runs over the data chunk after it", 0, 0},
        {"an AIFC COMM chunk that claims 40 bytes, running over the SSND chunk", "comm-over-ssnd.aifc", {},
         container("FORM", "AIFC",
                   {{"COMM", comm(2, kFrames, 16, extended(44100.0), "NONE"), 40}, {"SSND", ssnd(aiff16)}}),
         Kind::undecodable, "an AIFF COMM chunk that claims 40 bytes and runs over the SSND chunk after it", 0, 0},
        {"a WAV without a fmt chunk", "no-fmt.wav", {}, wave({{"data", pcm16}}), Kind::undecodable,
         "a WAV file without a format chunk", 0, 0},
        {"an AIFF without a COMM chunk", "no-comm.aiff", {}, aiff({{"SSND", ssnd(aiff16)}}), Kind::undecodable,
         "an AIFF file without a COMM chunk", 0, 0},
        {"a big-endian WAV", "rifx.wav", {},
         container("RIFX", "WAVE", {{"fmt ", fmt(1, 2, 44100, 4, 16)}, {"data", pcm16}}), Kind::undecodable,
         "big-endian WAV files (RIFX)", 0, 0},
        {"the 12 bytes FORM 7fffffff AIFF", "form-max.aiff", {},
         juce::MemoryBlock("FORM\x7f\xff\xff\xff" "AIFF", 12), Kind::noAudioData, "", 0, 0},
        {"a text file", "text.wav", {}, bytesOf("this is not audio at all, only some text\n"), Kind::noAudioData, "", 0,
         0},
    };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const auto& c : cases)
    {
        const auto path = c.name != nullptr ? writeBytes(c.name, c.bytes) : c.path;
        const auto opening = openAudioFile(formats, juce::File(path));
        EXPECT_EQ(opening.reader, nullptr) << c.why;
        EXPECT_EQ(opening.refusal.kind, c.kind) << c.why;
        EXPECT_EQ(opening.refusal.what, juce::String(c.what)) << c.why;
        if (std::isnan(c.rate))
            EXPECT_TRUE(std::isnan(opening.refusal.sampleRate)) << c.why;
        else
            EXPECT_EQ(opening.refusal.sampleRate, c.rate) << c.why;
        EXPECT_EQ(opening.refusal.frames, c.frames) << c.why;
        EXPECT_EQ(opening.refusal.channels, c.channels) << c.why;

        // The file source gives the same reason and is left with no file.
        const StreamingFileAudioSource::Ptr source = new StreamingFileAudioSource();
        ASSERT_TRUE(opensWithin(source, path, std::chrono::seconds(1))) << c.why << ": the opening never ended";
        EXPECT_EQ(source->getNumChannels(), 0) << c.why;
        EXPECT_EQ(source->getOpenRefusal().kind, c.kind) << c.why;
        EXPECT_EQ(valueOf(*source, "audioFileName"), juce::String()) << c.why;
    }
}

TEST_F(FileSourceTest, AGoodFileOfEveryKindReadsAsTheFrameworksOwnReaderReadsIt)
{
    // The reader behind the canonical header gives the very samples, rate
    // and length that the framework's reader gives on the file itself.
    constexpr int kFrames = 1500;
    auto fixtureOf = [&](FileKind kind, int channels, int bits) {
        return fixtureBytes({kind, 48000.0, channels, bits, kFrames});
    };
    const auto pcm16 = fixtureFrames({FileKind::wav, 48000.0, 2, 16, kFrames});
    const auto be16 = fixtureFrames({FileKind::aiff, 48000.0, 2, 16, kFrames});
    juce::MemoryBlock floats(static_cast<size_t>(kFrames) * 8, false);
    for (int i = 0; i < kFrames * 2; ++i)
    {
        const float value = fixtureFloat(i / 2, i % 2, 24) * (i % 7 == 0 ? 3.0f : 1.0f); // some beyond ±1
        std::memcpy(static_cast<char*>(floats.getData()) + 4 * i, &value, 4);
    }
    const auto floatsBigEndian = byteSwapped32(floats);
    const auto be32 = byteSwapped32(fixtureFrames({FileKind::wav, 48000.0, 2, 32, kFrames}));

    const auto rate = extended(48000.0);
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
    } cases[] = {
        {"8-bit.wav", fixtureOf(FileKind::wav, 1, 8)},
        {"16-bit.wav", fixtureOf(FileKind::wav, 2, 16)},
        {"24-bit.wav", fixtureOf(FileKind::wav, 2, 24)},
        {"32-bit.wav", fixtureOf(FileKind::wav, 3, 32)},
        {"float.wav", wave({{"fmt ", fmt(3, 2, 48000, 8, 32)}, {"data", floats}})},
        {"extensible-float.wav", wave({{"fmt ", fmt(1, 2, 48000, 8, 32, 32, 3)}, {"data", floats}})},
        {"extensible-16-bit.wav", wave({{"fmt ", fmt(1, 2, 48000, 4, 16, 16, 1)}, {"data", pcm16}})},
        {"bits-from-bytes-per-second.wav", wave({{"fmt ", fmt(1, 2, 48000, 4, 65535)}, {"data", pcm16}})},
        {"metadata-around.wav", wave({{"LIST", bytesOf("INFOISFT\x05\0\0\0test")}, {"fmt ", fmt(1, 2, 48000, 4, 16)},
                                      {"cue ", juce::MemoryBlock(28, true)}, {"data", pcm16},
                                      {"LIST", bytesOf("adtllabl\x08\0\0\0\x01\0\0\0cue")}})},
        {"rf64.wav", rf64({{"fmt ", fmt(1, 2, 48000, 4, 16)}, {"data", pcm16}})},
        {"8-bit.aiff", fixtureOf(FileKind::aiff, 1, 8)},
        {"16-bit.aiff", fixtureOf(FileKind::aiff, 2, 16)},
        {"24-bit.aiff", fixtureOf(FileKind::aiff, 2, 24)},
        {"32-bit.aiff", aiff({{"COMM", comm(2, kFrames, 32, rate)}, {"SSND", ssnd(be32)}})},
        {"sowt.aiff", container("FORM", "AIFC", {{"COMM", comm(2, kFrames, 16, rate, "sowt")}, {"SSND", ssnd(pcm16)}})},
        {"twos.aiff", container("FORM", "AIFC", {{"COMM", comm(2, kFrames, 16, rate, "twos")}, {"SSND", ssnd(be16)}})},
        {"fl32.aiff",
         container("FORM", "AIFC", {{"COMM", comm(2, kFrames, 32, rate, "fl32")}, {"SSND", ssnd(floatsBigEndian)}})},
        {"metadata-around.aiff", aiff({{"NAME", bytesOf("a name")}, {"COMM", comm(2, kFrames, 16, rate)},
                                       {"MARK", juce::MemoryBlock(2, true)}, {"SSND", ssnd(be16)},
                                       {"ANNO", bytesOf("odd")}})},
    };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const auto& c : cases)
    {
        const juce::File file(writeBytes(c.name, c.bytes));
        const std::unique_ptr<juce::AudioFormatReader> framework(formats.createReaderFor(file));
        const auto opening = openAudioFile(formats, file);
        ASSERT_NE(framework, nullptr) << c.name;
        ASSERT_NE(opening.reader, nullptr) << c.name;
        auto& ours = *opening.reader;
        EXPECT_EQ(ours.lengthInSamples, kFrames) << c.name;
        EXPECT_EQ(ours.lengthInSamples, framework->lengthInSamples) << c.name;
        EXPECT_EQ(ours.sampleRate, framework->sampleRate) << c.name;
        EXPECT_EQ(ours.numChannels, framework->numChannels) << c.name;
        EXPECT_EQ(ours.bitsPerSample, framework->bitsPerSample) << c.name;
        EXPECT_EQ(ours.usesFloatingPointData, framework->usesFloatingPointData) << c.name;

        const int channels = static_cast<int>(ours.numChannels);
        juce::AudioBuffer<float> expected(channels, kFrames);
        juce::AudioBuffer<float> read(channels, kFrames);
        framework->read(&expected, 0, kFrames, 0, true, true);
        // In blocks from a few places, as playback seeks.
        for (int start : {0, 700, 1})
            for (int at = start; at < kFrames; at += 333)
                ours.read(&read, at, juce::jmin(333, kFrames - at), at, true, true);
        int mismatches = 0;
        for (int ch = 0; ch < channels; ++ch)
            mismatches += std::memcmp(expected.getReadPointer(ch), read.getReadPointer(ch), sizeof(float) * kFrames) != 0;
        EXPECT_EQ(mismatches, 0) << c.name;
    }
}
