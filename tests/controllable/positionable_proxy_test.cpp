// The chain's positionable proxy over a file source: its "nextReadPosition"
// and "totalLength" parameters, and what it does when there is nothing to
// position.

#include "AudioTestSupport.h"

#include "controllable/audio/AudioSourceChain.h"
#include "controllable/audio/StreamingFileAudioSource.h"

#include <gtest/gtest.h>

using namespace kestrinTest;
using namespace vynControllableAudio;

namespace
{

// Tests the positionable proxy that an AudioSourceChain builds over its source provider. The tests
// point a StreamingFileAudioSource at a file through its "audioFileName" parameter, give it to a
// chain and call makePositionable. They then drive the proxy both through its "nextReadPosition"
// and "totalLength" parameters and through the AudioSource positioning calls. The expectations are
// these: the position is clamped to the length, it moves on by each rendered block, and the length
// follows the provider when its file changes. Two further tests cover chains that get no proxy,
// and releasing a chain while its proxy is still held.
void setPath(StreamingFileAudioSource& source, const juce::String& path)
{
    source.getParameter("audioFileName")->getValue()->setString(path);
}

// Every test builds its own chain with a ForwardToFirstStrategy and a null second argument, so no
// chain state is shared between tests.
AudioSourceChain::Ptr newChain()
{
    return new AudioSourceChain(new vynControllableLib::ForwardToFirstStrategy(), nullptr);
}

} // namespace

TEST(PositionableProxy, PositionsTheChainThroughItsParameters)
{
    TempFolder folder;
    // Two mono 16-bit 44.1 kHz fixtures of different lengths, 3000 and 1234 frames, so that
    // switching files later shows up as a new length.
    ASSERT_TRUE(writeFixture(folder.file("a.wav"), {FileKind::wav, 44100.0, 1, 16, 3000}));
    ASSERT_TRUE(writeFixture(folder.file("b.wav"), {FileKind::wav, 44100.0, 1, 16, 1234}));
    const StreamingFileAudioSource::Ptr source = new StreamingFileAudioSource();
    setPath(*source, folder.file("a.wav").getFullPathName());
    auto chain = newChain();
    chain->setSourceProvider(source.get());
    // The provider is set first: a chain with no provider makes no proxy, as the second test
    // shows.
    chain->makePositionable();

    auto* proxy = chain->getPositionableSource();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(chain->getAudioSource(), proxy) << "a chain with a proxy renders through it";
    auto* proxyControllable = dynamic_cast<vynControllableAPI::Controllable*>(proxy);
    ASSERT_NE(proxyControllable, nullptr);
    auto* position = proxyControllable->getParameter("nextReadPosition");
    auto* length = proxyControllable->getParameter("totalLength");
    ASSERT_NE(position, nullptr);
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->getValue()->getInt(), 3000);
    EXPECT_EQ(chain->getTargets()->size(), 2) << "the file source and the proxy";

    proxy->prepareToPlay(128, 44100.0);
    juce::AudioBuffer<float> buffer(1, 128);

    // Worked case: the position is set to 1000, one 128-frame block reads frames 1000 to 1127, and
    // afterwards the parameter reads 1000 + 128 = 1128.
    position->getValue()->setInt(1000);
    proxy->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, 128));
    EXPECT_EQ(buffer.getSample(0, 0), fixtureFloat(1000, 0, 16)) << "the set position is sought at the next block";
    EXPECT_EQ(buffer.getSample(0, 127), fixtureFloat(1127, 0, 16));
    EXPECT_EQ(position->getValue()->getInt(), 1128) << "after the block the parameter reads the new position";

    // 5000 lies past a.wav's 3000 frames, so the stored position is clamped to 3000.
    position->getValue()->setInt(5000);
    EXPECT_EQ(position->getValue()->getInt(), 3000) << "the position cannot pass the length";

    // Positioning through the AudioSource call is mirrored back into the parameter.
    proxy->setNextReadPosition(10);
    EXPECT_EQ(position->getValue()->getInt(), 10);
    EXPECT_EQ(proxy->getNextReadPosition(), 10);

    RecordingListener lengthListener;
    length->addListener(&lengthListener, false);
    setPath(*source, folder.file("b.wav").getFullPathName());
    EXPECT_EQ(length->getValue()->getInt(), 1234) << "another file reaches the proxy's length through its listener";
    EXPECT_EQ(lengthListener.count(), 1);
    EXPECT_EQ(proxy->getTotalLength(), 1234);
    // The listener is a local object, so it is removed before the test's scope ends.
    length->removeListener(&lengthListener, false);
    proxy->releaseResources();
}

TEST(PositionableProxy, IsNotMadeWithoutASourceLengthToFollow)
{
    juce::AudioBuffer<float> audio(1, 16);
    juce::MemoryAudioSource plain(audio, false);
    auto withPlainSource = newChain();
    // A MemoryAudioSource is positionable, yet it has no "totalLength" parameter for a proxy to
    // follow.
    withPlainSource->setSource(&plain, false);
    EXPECT_TRUE(withPlainSource->isPositionable());
    withPlainSource->makePositionable();
    EXPECT_EQ(withPlainSource->getPositionableSource(), nullptr) << "a positionable source without \"totalLength\"";

    auto empty = newChain();
    empty->makePositionable();
    EXPECT_EQ(empty->getPositionableSource(), nullptr) << "no source provider";
}

TEST(PositionableProxy, OutlivesItsSourceProviderSafely)
{
    TempFolder folder;
    ASSERT_TRUE(writeFixture(folder.file("a.wav"), {FileKind::wav, 44100.0, 1, 16, 100}));
    auto chain = newChain();
    {
        // The test's only reference to the source ends with this block, before makePositionable is
        // called.
        const StreamingFileAudioSource::Ptr source = new StreamingFileAudioSource();
        setPath(*source, folder.file("a.wav").getFullPathName());
        chain->setSourceProvider(source.get());
    }
    chain->makePositionable();
    // Holding a reference keeps the proxy alive after the chain below is released.
    const juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> proxyKept(
        dynamic_cast<juce::ReferenceCountedObject*>(chain->getPositionableSource()));
    // The chain goes first; the proxy, kept here, must still unregister.
    chain = nullptr;
    // The test passes when the steps above run to the end without a crash.
    SUCCEED();
}
