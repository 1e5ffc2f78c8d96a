// The audio-source chain: how events split blocks, how audio flows through
// the stages, the order of preparing and releasing, and what a chain without
// a source does.

#include "AudioTestSupport.h"

#include "controllable/audio/AudioSourceChain.h"
#include "controllable/audio/AudioSourceProviderAdapter.h"
#include "controllable/lib/ParameterTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace kestrinTest;
using namespace vynControllableAudio;

namespace
{

using Firings = std::vector<std::pair<double, int>>; // (time fired, priority)

// Each test gets a fresh chain whose forwarding strategy is ForwardToFirstStrategy, with nullptr
// as the second constructor argument.
AudioSourceChain::Ptr makeChain()
{
    return new AudioSourceChain(new vynControllableLib::ForwardToFirstStrategy(), nullptr);
}

// Samples rendered so far must be 0, 1, 2, ...: splitting a block never
// skips, repeats or moves a sample.
void expectRunningIndex(const juce::AudioBuffer<float>& buffer, int from, int count, const std::string& why)
{
    // Checks channel 0 only. The ASSERT_EQ returns from this helper at the first wrong sample, so
    // one bad case reports once and the outer loop still checks the remaining cases.
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(buffer.getSample(0, i), static_cast<float>(from + i)) << why << ", sample " << i;
}

struct EventSpec
{
    double time;
    int priority;
    bool alwaysWantsToFire;
};

// blocks lists the sizes of consecutive getNextAudioBlock calls. expectedRenderCalls counts the
// source's renders, which is one per sub-block left after splitting at events.
struct SplitCase
{
    const char* why;
    std::vector<EventSpec> events;
    std::vector<int> blocks;
    Firings expectedFirings;
    int expectedRenderCalls;
};

} // namespace

TEST(AudioSourceChain, EventsSplitBlocksAtTheirSamplesAndFireOnceInEventOrder)
{
    // Worked split counts: an event at 5 in a 16-sample block renders 0..5, fires, then renders
    // 5..16, giving 2 renders. For events at 3 and 20 over two 16-sample blocks, each block splits
    // once (20 lies at offset 4 of the second), giving 4 renders. An event at 40 lies beyond both
    // blocks, so each block renders once and nothing fires.
    const SplitCase cases[] = {
        {"an event at offset 0 fires before the first sample", {{0, 1, false}}, {16}, {{0, 1}}, 1},
        {"an event inside the block splits it and fires at its sample", {{5, 1, false}}, {16}, {{5, 1}}, 2},
        {"an event at offset = remaining fires at the first sample of the next block",
         {{16, 1, false}}, {16, 16}, {{16, 1}}, 2},
        {"equal times fire by decreasing priority", {{5, 1, false}, {5, 9, false}}, {16}, {{5, 9}, {5, 1}}, 2},
        {"events in two blocks fire in their blocks", {{3, 1, false}, {20, 2, false}}, {16, 16}, {{3, 1}, {20, 2}}, 4},
        {"a 0-sample block renders and fires nothing", {{0, 1, false}}, {0}, {}, 0},
        {"an offset-0 event that keeps wanting to fire fires once", {{0, 1, true}}, {16}, {{0, 1}}, 1},
        {"a mid-block event that keeps wanting to fire fires once", {{7, 1, true}}, {16}, {{7, 1}}, 2},
        {"an event further away than the block waits", {{40, 1, false}}, {16, 16}, {}, 2},
    };

    for (const auto& c : cases)
    {
        CountingSource counting;
        auto chain = makeChain();
        chain->setSource(&counting, false);
        auto* queue = chain->getEventQueue();
        auto* timeline = queue->getTimeline();

        Firings firings;
        for (const auto& e : c.events)
            queue->addEvent(new RecordingEvent(*timeline, e.time, e.priority, firings, e.alwaysWantsToFire));

        int total = 0;
        for (int n : c.blocks)
            total += n;
        // At least one sample is allocated, so the 0-sample case still has a buffer to pass in.
        juce::AudioBuffer<float> buffer(1, juce::jmax(1, total));
        buffer.clear();
        int start = 0;
        // Blocks are written to consecutive regions of one buffer, so the running-index check
        // covers the whole render across block boundaries.
        for (int n : c.blocks)
        {
            chain->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, start, n));
            start += n;
        }

        EXPECT_EQ(firings, c.expectedFirings) << c.why;
        EXPECT_EQ(counting.calls, c.expectedRenderCalls) << c.why;
        // The timeline counts rendered samples, so after all blocks it must equal their total,
        // including 0 for the empty case.
        EXPECT_EQ(timeline->now(), static_cast<double>(total)) << c.why;
        expectRunningIndex(buffer, 0, total, c.why);
    }
}

TEST(AudioSourceChain, SettingTheTimeBackResortsTheQueueAndSearchesFromTheFirstEvent)
{
    CountingSource counting;
    auto chain = makeChain();
    chain->setSource(&counting, false);
    auto* queue = chain->getEventQueue();
    auto* timeline = queue->getTimeline();

    Firings firings;
    // Both events keep wanting to fire, so only the queue's own bookkeeping stops them from firing
    // again.
    queue->addEvent(new RecordingEvent(*timeline, 5, 1, firings, true));
    queue->addEvent(new RecordingEvent(*timeline, 20, 2, firings, true));

    juce::AudioBuffer<float> buffer(1, 16);
    for (int block = 0; block < 2; ++block)
        chain->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, 16));
    ASSERT_EQ(firings, (Firings{{5, 1}, {20, 2}}));
    EXPECT_EQ(queue->getNextIndex(), 1) << "the search continues at the last event handed out";

    // Writing the time parameter directly moves the clock back to 0 without rendering, which is
    // how the queue learns to re-sort.
    timeline->getTimeParameter()->getValue()->setDouble(0.0);
    EXPECT_EQ(queue->getNextIndex(), -1) << "moving the clock back sorts the queue";

    firings.clear();
    chain->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, 16));
    // Within the first 16 samples only the event at 5 is due; the event at 20 waits for a later
    // block.
    EXPECT_EQ(firings, (Firings{{5, 1}})) << "the first event fires again, not only the one after the last index";
    EXPECT_EQ(timeline->now(), 16.0);
}

TEST(AudioSourceChain, WithoutEventsEachBlockIsOneRenderAndTheClockCountsSamples)
{
    CountingSource counting;
    auto chain = makeChain();
    chain->setSource(&counting, false);

    kestrinTest::RecordingListener timeListener;
    auto timeParameter = chain->getEventQueue()->getTimeline()->getTimeParameter();
    // Registered as immediate, so the listener is called synchronously during rendering, with no
    // message loop run between blocks.
    timeParameter->addListener(&timeListener, true);

    // Each 64-sample block is written at offset block * 64, so the three renders fill 0..191 in
    // one two-channel buffer.
    juce::AudioBuffer<float> buffer(2, 3 * 64);
    for (int block = 0; block < 3; ++block)
        chain->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, block * 64, 64));

    EXPECT_EQ(counting.calls, 3);
    EXPECT_EQ(timeParameter->getValue()->getDouble(), 192.0);
    EXPECT_EQ(timeListener.count(), 3) << "\"currentTime\" changes once per sub-block";
    expectRunningIndex(buffer, 0, 192, "three blocks");
    timeParameter->removeListener(&timeListener, true);
}

namespace
{

// Doubles what is in the buffer, so that it shows whether input came first.
class DoublingSource : public juce::AudioSource
{
public:
    explicit DoublingSource(std::vector<std::string>* sharedLog = nullptr, std::string sourceName = {})
        : log(sharedLog), name(std::move(sourceName))
    {
    }
    void prepareToPlay(int, double) override { note("prepare " + name); }
    void releaseResources() override { note("release " + name); }
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& info) override
    {
        // Only the region named by info is doubled, so samples outside it keep their values.
        for (int c = 0; c < info.buffer->getNumChannels(); ++c)
            info.buffer->applyGain(c, info.startSample, info.numSamples, 2.0f);
    }

private:
    void note(const std::string& text)
    {
        if (log != nullptr)
            log->push_back(text);
    }
    std::vector<std::string>* log;
    std::string name;
};

// A source that is also a controllable with one Int parameter.
class ControllableSource : public juce::AudioSource, public vynControllableLib::BasicControllable
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ControllableSource>;
    explicit ControllableSource(const juce::String& parameterName)
    {
        // The source is a controllable carrying one Int parameter under the given name, which the
        // upstream lookup test finds by that name.
        addParameter(vynControllableLib::intType->createParameter(parameterName), true);
    }
    void prepareToPlay(int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock(const juce::AudioSourceChannelInfo&) override {}
};

// A provider without audio.
class SilentProvider : public AudioSourceProvider
{
public:
    // Reports no audio source, so stages and chains over it have nothing upstream to render.
    juce::AudioSource* getAudioSource() override { return nullptr; }
    bool hasControllable() override { return false; }
};

// A stage that records what it is told about its input.
class RecordingStage : public ChainableAudioSourceProvider
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<RecordingStage>;
    struct Call
    {
        AudioSourceChain* chain;
        AudioSourceProvider* oldInput;
        AudioSourceProvider* newInput;
    };
    juce::AudioSource* getAudioSource() override { return &doubling; }
    bool hasControllable() override { return false; }
    // Logs every notification, including the one the chain sends on destruction with a null chain.
    void inputChanged(AudioSourceChain* c, AudioSourceProvider* oldInput, AudioSourceProvider* newInput) override
    {
        calls.push_back({c, oldInput, newInput});
    }
    std::vector<Call> calls;
    DoublingSource doubling;
};

} // namespace

// With no chain and an input that has no audio, the stage only applies its own doubling to the
// samples it is given.
TEST(AudioSourceChain, AStageOverAnInputWithoutAudioProcessesTheBufferAsItIs)
{
    DoublingSource doubling;
    const ChainableAudioSourceProvider::Ptr stage = new ChainableAudioSourceProviderAdapter(&doubling, false);
    stage->attach(nullptr, new SilentProvider());

    juce::AudioBuffer<float> buffer(1, 4);
    for (int i = 0; i < 4; ++i)
        buffer.setSample(0, i, static_cast<float>(i + 1));
    // Region start 1, length 2: the inputs 2 and 3 become 4 and 6, while samples 0 and 3 keep 1
    // and 4.
    stage->getAudioSource()->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 1, 2));

    EXPECT_EQ(buffer.getSample(0, 0), 1.0f) << "outside the region";
    EXPECT_EQ(buffer.getSample(0, 1), 4.0f);
    EXPECT_EQ(buffer.getSample(0, 2), 6.0f);
    EXPECT_EQ(buffer.getSample(0, 3), 4.0f) << "outside the region";
}

TEST(AudioSourceChain, StagesWorkInPlaceAfterTheirInputAndArePreparedInChainOrderOnce)
{
    std::vector<std::string> log;
    CountingSource counting;
    DoublingSource first(&log, "first"), second(&log, "second");
    auto chain = makeChain();
    chain->setSource(&counting, false);
    chain->addSource(&first, false);
    chain->addSource(&second, false);

    // Both stages log their preparation in the order they were added to the chain.
    chain->prepareToPlay(8, 44100.0);
    EXPECT_EQ(counting.prepared, 1) << "the wrappers do not pass preparing on to their inputs";
    EXPECT_EQ(log, (std::vector<std::string>{"prepare first", "prepare second"}));

    juce::AudioBuffer<float> buffer(1, 8);
    chain->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, 8));
    // Worked values: the source writes i, the first stage doubles it and the second doubles that
    // again in place, so sample 3 reads 12.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(buffer.getSample(0, i), 4.0f * i) << "source, then x2, then x2 on the same samples";

    log.clear();
    chain->releaseResources();
    EXPECT_EQ(counting.released, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"release first", "release second"}));
}

TEST(AudioSourceChain, StagesHearOfTheirInputsAndTheDestructorClearsThem)
{
    CountingSource counting;
    const RecordingStage::Ptr a = new RecordingStage();
    const RecordingStage::Ptr b = new RecordingStage();
    // Kept outside the scope, so the destructor's notification can be compared against the source
    // provider after the chain is gone.
    AudioSourceProvider* source = nullptr;
    {
        auto chain = makeChain();
        chain->setSource(&counting, false);
        source = chain->getSourceProvider();
        chain->addProvider(a.get());
        chain->addProvider(b.get());

        ASSERT_EQ(a->calls.size(), 1u);
        EXPECT_EQ(a->calls[0].newInput, source) << "the first stage is fed by the source provider";
        ASSERT_EQ(b->calls.size(), 1u);
        EXPECT_EQ(b->calls[0].newInput, a.get()) << "later stages by the stage before them";
        EXPECT_EQ(b->getInput(), a.get());

        // Re-announcing the source provider reaches every stage after it; the first stage is told
        // its input changed from the source to the same source.
        chain->providerChanged(source);
        ASSERT_EQ(a->calls.size(), 2u);
        EXPECT_EQ(a->calls[1].oldInput, source);
        EXPECT_EQ(a->calls[1].newInput, source);
        ASSERT_EQ(b->calls.size(), 2u);
        EXPECT_EQ(b->calls[1].newInput, a.get());

        chain->providerChanged(a.get());
        EXPECT_EQ(a->calls.size(), 2u) << "a stage's own change reaches only the stages after it";
        EXPECT_EQ(b->calls.size(), 3u);
    }
    // Leaving the scope drops the chain's only pointer; each stage then gets one last call with a
    // null chain and a null input.
    ASSERT_EQ(a->calls.size(), 3u);
    EXPECT_EQ(a->calls.back().chain, nullptr);
    EXPECT_EQ(a->calls.back().newInput, nullptr);
    EXPECT_EQ(a->getInput(), nullptr) << "the chain's destructor clears every stage's input";
    EXPECT_EQ(b->getInput(), nullptr);
}

TEST(AudioSourceChain, UpstreamParametersAreFoundAtTheNearestProviderThatHasThem)
{
    // Two providers expose a parameter named "gain". The last stage is a CountingSource, which has
    // no controllable and so adds no target.
    const ControllableSource::Ptr sourceWithGain = new ControllableSource("gain");
    const ControllableSource::Ptr stageWithGain = new ControllableSource("gain");
    const ControllableSource::Ptr stageWithMix = new ControllableSource("mix");
    CountingSource last;

    auto chain = makeChain();
    chain->setSource(sourceWithGain.get(), false);
    chain->addSource(stageWithGain.get(), false);
    chain->addSource(stageWithMix.get(), false);
    chain->addSource(&last, false);

    auto* lastStage = chain->getStages().getLast().get();
    // The stage holding "gain" sits closer to the last stage than the source does, so the lookup
    // returns the stage's parameter rather than the source's.
    EXPECT_EQ(lastStage->findUpstreamParameter("gain"), stageWithGain->getParameter("gain"))
        << "the nearest provider wins";
    EXPECT_EQ(lastStage->findUpstreamParameter("mix"), stageWithMix->getParameter("mix"));
    EXPECT_EQ(lastStage->findUpstreamParameter("Gain"), nullptr) << "names compare exactly";
    EXPECT_EQ(lastStage->findUpstreamParameter("volume"), nullptr);

    EXPECT_EQ(chain->getTargets()->size(), 3) << "one target per controllable provider";
    EXPECT_NE(chain->getControllable()->getParameter("mix"), nullptr);
    EXPECT_EQ(chain->getAudioSource(), chain.get()) << "without a proxy the chain renders itself";
}

TEST(AudioSourceChain, WithoutASourceProviderEveryCallIsHarmless)
{
    auto chain = makeChain();
    juce::AudioBuffer<float> buffer(1, 4);
    buffer.clear();
    buffer.setSample(0, 2, 0.5f);

    // Every call, including makePositionable, is made on a chain that never received a source.
    chain->prepareToPlay(4, 44100.0);
    chain->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, 4));
    chain->releaseResources();
    chain->makePositionable();

    EXPECT_EQ(buffer.getSample(0, 2), 0.5f) << "the buffer is left as it was";
    EXPECT_EQ(chain->getEventQueue()->getTimeline()->now(), 0.0) << "the clock does not move";
    EXPECT_EQ(chain->getPositionableSource(), nullptr);
    EXPECT_EQ(chain->getSourcePositionable(), nullptr);
    EXPECT_FALSE(chain->isPositionable());
}

TEST(AudioSourceChain, ASourceProviderWithoutAudioLeavesTheBufferAndTheClockAlone)
{
    auto chain = makeChain();
    // A source provider is set this time, but its getAudioSource returns nullptr, so rendering has
    // nothing to run.
    chain->setSourceProvider(new SilentProvider());
    juce::AudioBuffer<float> buffer(1, 4);
    buffer.clear();
    buffer.setSample(0, 1, 0.25f);

    chain->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, 4));
    EXPECT_EQ(buffer.getSample(0, 1), 0.25f);
    EXPECT_EQ(chain->getEventQueue()->getTimeline()->now(), 0.0);
}
