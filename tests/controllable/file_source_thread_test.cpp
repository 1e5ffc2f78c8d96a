// The file source across threads: reading on a worker while the message
// thread drains, swapping files under a reading worker (meant for
// ThreadSanitizer too), listeners that take locks of their own, and
// parameters that outlive their source.

#include "AudioTestSupport.h"

#include "controllable/audio/AudioSourceChain.h"
#include "controllable/audio/StreamingFileAudioSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>

using namespace kestrinTest;
using namespace vynControllableAudio;

namespace
{

// Every file change in these tests goes through the "audioFileName" parameter value rather than a
// call on the source, so the listeners on that parameter run inside this call.
void setPath(StreamingFileAudioSource& source, const juce::String& path)
{
    source.getParameter("audioFileName")->getValue()->setString(path);
}

// The source is handed over by address, so each test keeps its own Ptr to the source alive for as
// long as the chain is used.
AudioSourceChain::Ptr chainOver(StreamingFileAudioSource& source)
{
    AudioSourceChain::Ptr chain = new AudioSourceChain(new vynControllableLib::ForwardToFirstStrategy(), nullptr);
    chain->setSourceProvider(&source);
    return chain;
}

using FileSourceThreads = TypesRunning;

} // namespace

TEST_F(FileSourceThreads, AWorkerReadsWhileTheMessageThreadHearsOfEveryBlock)
{
    TempFolder folder;
    ASSERT_TRUE(writeFixture(folder.file("a.wav"), {FileKind::wav, 44100.0, 2, 16, 20 * 512}));
    const StreamingFileAudioSource::Ptr source = new StreamingFileAudioSource();
    setPath(*source, folder.file("a.wav").getFullPathName());
    auto chain = chainOver(*source);

    // The read position changes once per block read, so it gives one notification per block:
    // immediate listeners hear it on the reading thread, normal ones later from the message
    // thread.
    auto* position = source->getParameter("nextReadPosition");
    RecordingListener immediate, normal;
    position->addListener(&immediate, true);
    position->addListener(&normal, false);

    // The fixture holds exactly 20 * 512 frames, so each of the 20 blocks is full of fixture data
    // and none reads past the end.
    constexpr int kBlocks = 20;
    int mismatches = 0;
    // Prepare, every read and release all run on the worker, so the message thread only receives
    // notifications.
    ASSERT_TRUE(runOnWorker([&] {
        chain->prepareToPlay(512, 44100.0);
        juce::AudioBuffer<float> buffer(2, 512);
        for (int block = 0; block < kBlocks; ++block)
        {
            chain->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, 512));
            // Block b, sample i is fixture frame b * 512 + i; for example, block 3, sample 10 is
            // frame 1546. Both channels are compared exactly, at 16-bit depth.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    mismatches += buffer.getSample(c, i) != fixtureFloat(block * 512 + i, c, 16) ? 1 : 0;
        }
        chain->releaseResources();
    }));

    EXPECT_EQ(mismatches, 0);
    // One immediate call per block, counted as soon as the worker has finished.
    EXPECT_EQ(immediate.count(), kBlocks);
    EXPECT_TRUE(immediate.noneOnMessageThread()) << "immediate listeners run on the reading thread";
    // Normal listeners arrive only once the message thread dispatches, so the test pumps until all
    // 20 have come or 3000 has passed.
    EXPECT_TRUE(pumpUntil([&] { return normal.count() >= kBlocks; }, 3000));
    // Pumping a little longer shows that no extra or repeated calls are still queued.
    pumpFor(50);
    EXPECT_EQ(normal.count(), kBlocks) << "one call per change, from the drain";
    EXPECT_TRUE(normal.allOnMessageThread());

    // Both recorders are local, so they leave the parameter before the test returns.
    position->removeListener(&immediate, true);
    position->removeListener(&normal, false);
}

TEST_F(FileSourceThreads, SwappingFilesWhileAWorkerReadsIsSafe)
{
    TempFolder folder;
    // The two good fixtures differ in format, rate, channel count and bit depth. a.wav is 0.1 s at
    // 44100.
    ASSERT_TRUE(writeFixture(folder.file("a.wav"), {FileKind::wav, 44100.0, 2, 16, 4410}));
    ASSERT_TRUE(writeFixture(folder.file("b.aiff"), {FileKind::aiff, 48000.0, 1, 24, 2400}));
    folder.file("bad.wav").replaceWithText("not audio");
    // The cycle of five: a valid WAV, a valid AIFF, a text file with a .wav name, an empty path
    // and a file that does not exist.
    const juce::String paths[] = {
        folder.file("a.wav").getFullPathName(), folder.file("b.aiff").getFullPathName(),
        folder.file("bad.wav").getFullPathName(), {}, folder.file("missing.wav").getFullPathName(),
    };

    const StreamingFileAudioSource::Ptr source = new StreamingFileAudioSource();
    setPath(*source, paths[0]);
    auto chain = chainOver(*source);
    // The chain is prepared on the message thread before the reader starts, and released only
    // after the reader has stopped.
    chain->prepareToPlay(512, 44100.0);
    auto* positionable = chain->getSourcePositionable();

    // Bounded both ways: the reader stops after kMaxBlocks or when told,
    // the message thread after kSwaps.
    constexpr int kMaxBlocks = 20000;
    constexpr int kSwaps = 60;
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<int> outOfRange{0};
    Worker reader([&] {
        juce::AudioBuffer<float> buffer(2, 512);
        for (int block = 0; block < kMaxBlocks && !stop.load(); ++block)
        {
            chain->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, 512));
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                {
                    const float x = buffer.getSample(c, i);
                    // Whichever file is open, or none, each sample must be finite and within ±1.
                    if (!std::isfinite(x) || std::abs(x) > 1.0f)
                        ++outOfRange;
                }
            // Rewinding once past 4000, which is under a.wav's 4410 frames, keeps the reader going
            // back to the start of the file instead of staying at the end.
            if (positionable->getNextReadPosition() > 4000)
                positionable->setNextReadPosition(0);
            ++blocks;
        }
    });
    reader.startThread();

    // swap % 5 walks the five paths in order: 60 swaps make 12 full cycles and end on index 4.
    for (int swap = 0; swap < kSwaps; ++swap)
    {
        setPath(*source, paths[swap % 5]);
        // Dispatching for 1 between swaps lets the queued notifications of each swap run while the
        // reader keeps reading.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    stop = true;
    // The message thread keeps dispatching while it waits up to 10000 for the reader to leave its
    // loop.
    ASSERT_TRUE(pumpUntil([&] { return reader.done(); }, 10000));
    reader.stopThread(-1);
    chain->releaseResources();

    EXPECT_GT(blocks.load(), 0);
    EXPECT_EQ(outOfRange.load(), 0);
    // The last swap (59 % 5 = 4) named a missing file: a close after the
    // unreadable file and the empty path kept the refused state.
    EXPECT_EQ(source->getPositionableSource()->getTotalLength(), -1);
}

TEST_F(FileSourceThreads, AnUnreadableFileRunsThePathListenersWithoutTheReaderLock)
{
    TempFolder folder;
    ASSERT_TRUE(writeFixture(folder.file("a.wav"), {FileKind::wav, 44100.0, 1, 16, 4410}));
    folder.file("bad.wav").replaceWithText("not audio");
    const StreamingFileAudioSource::Ptr source = new StreamingFileAudioSource();
    setPath(*source, folder.file("a.wav").getFullPathName());
    // Taken before the swap, so each reader thread reads through the same object the source had
    // before it refused the bad file.
    auto* positionable = source->getPositionableSource();

    // A listener that needs the reading thread to get through a block: were
    // the reader lock held around it, the block would wait for the listener.
    std::vector<std::unique_ptr<Worker>> readers;
    int blockedReads = 0;
    RecordingListener pathListener;
    // Runs inside each notification of the path: it starts a thread that reads one 64-frame block,
    // then waits up to 2000 for that thread to finish. A timeout counts as a blocked read.
    pathListener.action = [&](vynControllableAPI::Parameter::Ptr) {
        readers.push_back(std::make_unique<Worker>([positionable] {
            juce::AudioBuffer<float> buffer(1, 64);
            positionable->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, 64));
        }));
        readers.back()->startThread();
        if (!readers.back()->waitForThreadToExit(2000))
            ++blockedReads;
    };
    auto* path = source->getParameter("audioFileName");
    // Registered as immediate, so the action runs on this thread inside setPath, while the source
    // is handling the path.
    path->addListener(&pathListener, true);

    // The unreadable file is refused, and the path is reset to "", which gives a second
    // notification.
    setPath(*source, folder.file("bad.wav").getFullPathName());

    path->removeListener(&pathListener, true);
    readers.clear(); // joins them
    EXPECT_EQ(pathListener.count(), 2) << "the bad path, then its reset to \"\"";
    EXPECT_EQ(blockedReads, 0);
    // After the refusal no file is open, so the source reports no channels.
    EXPECT_EQ(source->getNumChannels(), 0);
}

TEST_F(FileSourceThreads, AParameterThatOutlivesItsSourceNoLongerReachesIt)
{
    TempFolder folder;
    ASSERT_TRUE(writeFixture(folder.file("a.wav"), {FileKind::wav, 44100.0, 1, 16, 441}));
    // Declared outside the block, so this reference keeps the parameter alive after its source is
    // destroyed.
    vynControllableAPI::Parameter::Ptr path;
    RecordingListener normal, immediate;
    {
        const StreamingFileAudioSource::Ptr source = new StreamingFileAudioSource();
        path = source->getParameter("audioFileName");
        // Both kinds of listener go on every parameter, so that each parameter would reach back
        // into the source if it were still registered.
        for (auto* parameter : *source->getParameters())
        {
            parameter->addListener(&normal, false);
            parameter->addListener(&immediate, true);
        }
        setPath(*source, folder.file("a.wav").getFullPathName());
    }
    // Had the source stayed registered, this would call into freed memory.
    path->getValue()->setString(folder.file("missing.wav").getFullPathName());
    // The immediate listener is still called after the source is gone.
    EXPECT_GE(immediate.count(), 1);
    // The listeners were added to every parameter, but only the path is still reachable here.
    path->removeListener(&normal, false);
    path->removeListener(&immediate, true);
}
