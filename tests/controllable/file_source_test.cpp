// The streaming file source on real WAV and AIFF files written by the test:
// what opening each kind of path leaves behind, reading through a chain
// sample for sample, and positioning by samples and by time text.

#include "AudioTestSupport.h"

#include "controllable/audio/AudioSourceChain.h"
#include "controllable/audio/StreamingFileAudioSource.h"
#include "controllable/lib/ParameterTypes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <string>
#include <thread>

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
    std::thread([source, path, done] {
        setPath(*source, path);
        done->set_value();
    }).detach();
    return finished.wait_for(deadline) == std::future_status::ready;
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

TEST_F(FileSourceTest, AFileWhoseChunksRunPastItsEndIsRefusedAtOnce)
{
    // Each file is sound but for one chunk whose size runs past the end of
    // the file, in a way that sends the framework's parser round in circles.
    auto wav = fixtureBytes({FileKind::wav, 44100.0, 2, 16, 4410});
    const char adtl[] = {'a', 'd', 't', 'l'};
    appendChunk(wav, "LIST", 1000, adtl, sizeof(adtl)); // twelve bytes in all

    auto aiffLongForm = fixtureBytes({FileKind::aiff, 44100.0, 2, 16, 4410});
    setChunkSize(aiffLongForm, 0, static_cast<juce::uint32>(aiffLongForm.getSize() - 8 + 100));

    auto aiffLongComment = fixtureBytes({FileKind::aiff, 44100.0, 2, 16, 4410});
    const char comment[] = {0, 0};
    appendChunk(aiffLongComment, "COMT", 500, comment, sizeof(comment));

    // Cut inside its sound chunk, with a marker chunk after it: the sound
    // chunk ends past the file's end but before the form does.
    auto aiffCutSound = fixtureBytes({FileKind::aiff, 44100.0, 2, 16, 4410});
    const char mark[] = {0, 0};
    appendChunk(aiffCutSound, "MARK", sizeof(mark), mark, sizeof(mark));
    aiffCutSound.setSize(static_cast<size_t>(chunkOffset(aiffCutSound, "MARK")) - 400);

    const struct
    {
        const char* why;
        const char* name;
        juce::MemoryBlock bytes;
    } cases[] = {
        {"a WAV ending in a LIST/adtl chunk that claims 1000 bytes and holds 4", "adtl.wav", wav},
        {"an AIFF whose form claims 100 bytes more than the file", "long-form.aiff", aiffLongForm},
        {"an AIFF ending in a comment chunk that claims more than is left", "long-comment.aiff", aiffLongComment},
        {"an AIFF cut inside its sound, with a chunk after it", "cut-sound.aiff", aiffCutSound},
    };

    for (const auto& c : cases)
    {
        const auto path = writeBytes(c.name, c.bytes);
        const StreamingFileAudioSource::Ptr source = new StreamingFileAudioSource();
        ASSERT_TRUE(opensWithin(source, path, std::chrono::seconds(1))) << c.why << ": the opening never ended";
        EXPECT_EQ(source->getNumChannels(), 0) << c.why << ": refused as holding no audio";
        EXPECT_EQ(source->getSampleRate(), 0.0) << c.why;
        EXPECT_EQ(valueOf(*source, "audioFileName"), juce::String()) << c.why;
    }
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
    };

    constexpr int kBlock = 512;
    for (const auto& c : cases)
    {
        const auto path = writeBytes(c.name, c.bytes);
        const StreamingFileAudioSource::Ptr source = new StreamingFileAudioSource();
        setPath(*source, path);
        ASSERT_EQ(source->getNumChannels(), 2) << c.why;
        EXPECT_EQ(intOf(*source, "totalLength"), c.frames) << c.why;
        EXPECT_EQ(source->getPositionableSource()->getTotalLength(), c.frames) << c.why;

        // Every frame present reads as written; past them, only silence.
        auto chain = AudioSourceChain::Ptr(new AudioSourceChain(new vynControllableLib::ForwardToFirstStrategy(), nullptr));
        chain->setSourceProvider(source.get());
        chain->prepareToPlay(kBlock, 44100.0);
        juce::AudioBuffer<float> buffer(2, kBlock);
        int mismatches = 0;
        for (int start = 0; start < kFrames + kBlock; start += kBlock)
        {
            chain->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, kBlock));
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                {
                    const int frame = start + i;
                    const float expected = frame < c.frames ? fixtureFloat(frame, ch, 16) : 0.0f;
                    mismatches += buffer.getSample(ch, i) != expected ? 1 : 0;
                }
        }
        EXPECT_EQ(mismatches, 0) << c.why;
        chain->releaseResources();
    }
}
