#pragma once

// Adapters that make providers of plain juce::AudioSource objects: one for a
// chain's source, one for a chain stage. A source that is also a controllable
// becomes the adapter's forwarding target, so its parameters show through the
// adapter; such a source is counted by the adapter and lives as long as its
// count says, so deleteSource is meant for plain sources.

#include "controllable/audio/AudioSourceProvider.h"
#include "controllable/lib/ForwardingControllable.h"

#include <memory>

namespace vynControllableAudio
{

class AudioSourceProviderAdapter : public AudioSourceProvider, public vynControllableLib::ForwardingControllable
{
public:
    // deleteSource: the adapter deletes source when it goes.
    AudioSourceProviderAdapter(juce::AudioSource* source, bool deleteSource);
    ~AudioSourceProviderAdapter() override;

    juce::AudioSource* getAudioSource() override { return source; }
    bool hasControllable() override { return getTarget() != nullptr; }
    vynControllableAPI::Controllable* getControllable() override { return this; }
    bool isPositionable() override { return positionable != nullptr; }
    juce::PositionableAudioSource* getPositionableSource() override { return positionable; }

private:
    juce::AudioSource* source;
    juce::PositionableAudioSource* positionable; // source itself when it is one
    bool deleteSource;

    JUCE_DECLARE_NON_COPYABLE(AudioSourceProviderAdapter)
};

class ChainableAudioSourceProviderAdapter;

// Lets the stage's input fill the block, then the wrapped source process the
// same region in place.
class FilteringAudioSourceWrapper : public juce::AudioSource
{
public:
    // Neither is owned.
    FilteringAudioSourceWrapper(juce::AudioSource* wrapped, ChainableAudioSourceProviderAdapter* owner);
    ~FilteringAudioSourceWrapper() override;

    // Reach the wrapped source only, never the stage's input: the chain
    // prepares and releases every stage itself.
    void prepareToPlay(int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& bufferToFill) override;

private:
    juce::AudioSource* wrapped;
    ChainableAudioSourceProviderAdapter* owner;

    JUCE_DECLARE_NON_COPYABLE(FilteringAudioSourceWrapper)
};

class ChainableAudioSourceProviderAdapter : public ChainableAudioSourceProvider,
                                            public vynControllableLib::ForwardingControllable
{
public:
    ChainableAudioSourceProviderAdapter(juce::AudioSource* source, bool deleteSource);
    ~ChainableAudioSourceProviderAdapter() override;

    // The wrapper, which pulls the input before the wrapped source.
    juce::AudioSource* getAudioSource() override { return wrapper.get(); }
    bool hasControllable() override { return getTarget() != nullptr; }
    vynControllableAPI::Controllable* getControllable() override { return this; }
    bool isPositionable() override { return false; }
    juce::PositionableAudioSource* getPositionableSource() override { return nullptr; }
    void inputChanged(AudioSourceChain*, AudioSourceProvider*, AudioSourceProvider*) override {}

private:
    std::unique_ptr<FilteringAudioSourceWrapper> wrapper;
    juce::AudioSource* source;
    bool deleteSource;

    JUCE_DECLARE_NON_COPYABLE(ChainableAudioSourceProviderAdapter)
};

} // namespace vynControllableAudio
