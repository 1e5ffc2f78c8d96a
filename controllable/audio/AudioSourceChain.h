#pragma once

// Renders one source provider followed by a list of chain stages, in place
// on the caller's buffer, and splits each block at the samples where queued
// events fall due so that every event fires exactly at its sample. The chain
// is itself a provider (so chains nest), and a target provider whose
// dispatching controllable exposes the parameters of every installed
// provider by name.
//
// Threads: build the chain on the message thread; prepareToPlay,
// getNextAudioBlock and releaseResources run on the rendering thread and must
// not overlap the building. The chain has no lock of its own; only the event
// queue's lock is taken per block.

#include "controllable/api/ParameterChangeListener.h"
#include "controllable/audio/AudioEventQueue.h"
#include "controllable/audio/AudioSourceProvider.h"
#include "controllable/handle/ParameterHandles.h"
#include "controllable/lib/BasicControllable.h"
#include "controllable/lib/DispatchingControllable.h"
#include "controllable/lib/ForwardingStrategies.h"
#include "controllable/lib/TargetProvider.h"

namespace vynControllableAudio
{

class AudioSourceChain : public juce::AudioSource,
                         public AudioSourceProvider,
                         public vynControllableLib::TargetProvider
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AudioSourceChain>;

    class PositionableProxy;

    // strategy picks what the chain's controllable exposes; timeline may be
    // null: the chain then counts time in samples on its own clock.
    AudioSourceChain(vynControllableLib::ForwardingStrategy* strategy, AudioEventTimeline* timeline);
    ~AudioSourceChain() override;

    //==============================================================================
    // The source provider first, then every stage in chain order.
    void prepareToPlay(int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    // Leaves the buffer untouched when the source provider or the last stage
    // has no audio source.
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& bufferToFill) override;

    // Creates the proxy whose "nextReadPosition" and "totalLength" position
    // the chain. Does nothing without a source provider that is positionable
    // and whose controllable has an Int "totalLength".
    virtual void makePositionable();
    // provider must not be null; counted.
    virtual void setSourceProvider(AudioSourceProvider* provider);
    virtual void setSource(juce::AudioSource* source, bool deleteSource);
    // stage is counted and fed by the last stage (or the source provider).
    virtual void addProvider(ChainableAudioSourceProvider* stage);
    virtual void addSource(juce::AudioSource* source, bool deleteSource);
    // Renders numSamples of block through output, then moves the clock on.
    virtual void renderSubBlock(juce::AudioSource* output, const juce::AudioSourceChannelInfo& block,
                                int numSamples);
    virtual void handleEvent(AudioEvent::Ptr event, juce::AudioSource* output);
    // A new event queue on timeline (null: a new sample clock) and a new
    // dispatching controllable with strategy.
    virtual void reset(vynControllableLib::ForwardingStrategy* strategy, AudioEventTimeline* timeline);
    virtual void extensionHook1(int) {}
    virtual void extensionHook2(int) {}
    // Called after every sub-block; for subclasses.
    virtual void samplesRendered(int numSamples) {}

    //==============================================================================
    // As a provider: the proxy when there is one, else the chain itself.
    juce::AudioSource* getAudioSource() override;
    bool hasControllable() override { return controllable != nullptr; }
    vynControllableAPI::Controllable* getControllable() override { return controllable.get(); }
    bool isPositionable() override;
    // The proxy; null until makePositionable.
    juce::PositionableAudioSource* getPositionableSource() override;

    juce::ReferenceCountedArray<vynControllableAPI::Controllable>* getTargets() override { return &targets; }

    //==============================================================================
    // The source provider's positionable source (borrowed), or null.
    juce::PositionableAudioSource* getSourcePositionable();
    // Tells the stages after provider that their input's audio changed.
    void providerChanged(AudioSourceProvider* provider);

    AudioSourceProvider* getSourceProvider() const noexcept { return sourceProvider.get(); }
    AudioEventQueue* getEventQueue() const noexcept { return eventQueue.get(); }
    const juce::ReferenceCountedArray<ChainableAudioSourceProvider>& getStages() const noexcept { return stages; }

private:
    friend class PositionableProxy;

    // The source that the proxy positions (borrowed, may be null) and the
    // source provider's "totalLength" (null when there is none).
    juce::PositionableAudioSource* findPositionableTarget(vynControllableAPI::Parameter::Ptr& length);

    AudioSourceProvider::Ptr sourceProvider;
    juce::ReferenceCountedArray<ChainableAudioSourceProvider> stages;
    AudioEventQueue::Ptr eventQueue;
    juce::ReferenceCountedObjectPtr<vynControllableLib::DispatchingControllable> controllable;
    juce::ReferenceCountedArray<vynControllableAPI::Controllable> targets;
    juce::ReferenceCountedObjectPtr<PositionableProxy> positionableProxy;

    JUCE_DECLARE_NON_COPYABLE(AudioSourceChain)
};

//==============================================================================
// Positions a whole chain through two Int parameters, in samples:
// "nextReadPosition" (moves the target at the next block, and reads the
// target's position after it) and "totalLength" (follows the source
// provider's "totalLength").
class AudioSourceChain::PositionableProxy : public juce::PositionableAudioSource,
                                            public vynControllableLib::BasicControllable,
                                            public vynControllableAPI::ParameterChangeListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PositionableProxy>;

    // chain is not counted; the chain counts the proxy.
    explicit PositionableProxy(AudioSourceChain* chain);
    ~PositionableProxy() override;

    // Null when the chain has no target to position.
    juce::PositionableAudioSource* getTarget() const noexcept { return target; }

    void prepareToPlay(int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& bufferToFill) override;
    void setNextReadPosition(juce::int64 newPosition) override;
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override;
    bool isLooping() const override;
    void setLooping(bool shouldLoop) override;

    // A change of the source provider's "totalLength".
    void parameterChanged(vynControllableAPI::Parameter::Ptr parameter) override;

private:
    void publishPosition();

    juce::PositionableAudioSource* target = nullptr; // not counted
    AudioSourceChain* chain;                         // not counted
    vynControllableHandle::IntParamDefHandle nextReadPosition;
    vynControllableHandle::IntParamDefHandle totalLength;
    // Counted, so that the registration can still be removed when the
    // source provider has gone first.
    vynControllableAPI::Parameter::Ptr sourceLength;

    JUCE_DECLARE_NON_COPYABLE(PositionableProxy)
};

} // namespace vynControllableAudio
