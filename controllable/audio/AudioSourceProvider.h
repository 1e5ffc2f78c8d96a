#pragma once

// Providers hand out a juce::AudioSource together with an optional
// controllable (whose parameters steer the source) and an optional
// positionable view of it. An AudioSourceChain renders one source provider
// followed by chainable stages, each fed by the provider before it.

#include "controllable/lib/Controllable.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vynControllableAudio
{

class AudioSourceChain;

class AudioSourceProvider : public virtual juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AudioSourceProvider>;

    AudioSourceProvider() = default;
    // Counted objects are shared, never copied.
    JUCE_DECLARE_NON_COPYABLE(AudioSourceProvider)

    // Borrowed; null when the provider has nothing to render.
    virtual juce::AudioSource* getAudioSource() = 0;
    virtual bool hasControllable() = 0;
    // Borrowed; null when there is none.
    virtual vynControllableAPI::Controllable* getControllable() { return nullptr; }
    virtual bool isPositionable() { return false; }
    // Borrowed; null when the provider cannot be positioned.
    virtual juce::PositionableAudioSource* getPositionableSource() { return nullptr; }
    // Called when a chain installs the provider; input is the provider that
    // feeds it (null for a chain's source provider). The chain is not counted.
    virtual void attach(AudioSourceChain* chain, AudioSourceProvider* input) {}
};

// A provider whose audio source is its positionable source.
class PositionableAudioSourceProvider : public AudioSourceProvider
{
public:
    juce::AudioSource* getAudioSource() override { return getPositionableSource(); }
    bool isPositionable() override { return true; }
    juce::PositionableAudioSource* getPositionableSource() override = 0;
};

// A chain stage, fed by an input provider that it counts.
class ChainableAudioSourceProvider : public AudioSourceProvider
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ChainableAudioSourceProvider>;

    ~ChainableAudioSourceProvider() override;

    // Remembers the chain and counts the new input, then reports the change
    // through inputChanged (also when the input stays the same).
    void attach(AudioSourceChain* chain, AudioSourceProvider* input) override;

    // Borrowed; null until attached.
    virtual AudioSourceProvider* getInput();
    // The parameter of that name on the nearest provider upstream that has
    // one (borrowed), or null.
    virtual vynControllableAPI::Parameter* findUpstreamParameter(const juce::String& name);
    // Forgets the chain and releases the input.
    virtual void clearInput(AudioSourceChain* chain);
    // oldInput may already be released: compare it, never use it.
    virtual void inputChanged(AudioSourceChain* chain, AudioSourceProvider* oldInput,
                              AudioSourceProvider* newInput) = 0;

protected:
    AudioSourceProvider::Ptr input;
    AudioSourceChain* chain = nullptr; // not counted: the chain counts this stage
};

} // namespace vynControllableAudio
