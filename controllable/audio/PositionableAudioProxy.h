#pragma once

// A positionable source whose read position lives in an Int parameter. It
// reads through whatever inner source its owner's slot holds at the time,
// so the owner can swap files under the proxy's lock without telling it.
// A position set (through the parameter or setNextReadPosition) takes effect
// at the next block; sequential reading never seeks.

#include "controllable/api/Parameter.h"
#include "controllable/lib/IntShortcutValue.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vynControllableAudio
{

template <class T>
class PositionableAudioProxy : public juce::PositionableAudioSource
{
public:
    // slot: the owner's pointer to the inner source, which the owner changes
    // only while holding getLock().
    explicit PositionableAudioProxy(T** slot) : source(slot) {}

    // Aims the read position at parameter's current value (message thread,
    // before any reading).
    void setPositionParameter(vynControllableAPI::Parameter* parameter)
    {
        position.retarget(parameter != nullptr ? parameter->getValue() : nullptr);
    }

    // Held while a block is read and while the owner swaps the inner source.
    juce::CriticalSection& getLock() noexcept { return lock; }

    //==============================================================================
    // These take no lock: the inner source must not be swapped meanwhile.
    void prepareToPlay(int samplesPerBlockExpected, double sampleRate) override
    {
        if (auto* inner = *source)
            inner->prepareToPlay(samplesPerBlockExpected, sampleRate);
    }

    void releaseResources() override
    {
        if (auto* inner = *source)
            inner->releaseResources();
    }

    // Silence in the requested region when no inner source is open.
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& bufferToFill) override
    {
        const juce::ScopedLock guard(lock);
        auto* inner = *source;
        if (inner == nullptr)
        {
            if (bufferToFill.buffer != nullptr)
                bufferToFill.clearActiveBufferRegion();
            return;
        }

        const juce::int64 wanted = position.get();
        if (inner->getNextReadPosition() != wanted)
            inner->setNextReadPosition(wanted);
        inner->getNextAudioBlock(bufferToFill);
        // The owner refuses files whose length does not fit an int.
        position.set(static_cast<int>(inner->getNextReadPosition()));
    }

    void setNextReadPosition(juce::int64 newPosition) override { position.set(static_cast<int>(newPosition)); }
    juce::int64 getNextReadPosition() const override { return position.get(); }

    // -1 when no inner source is open.
    juce::int64 getTotalLength() const override
    {
        auto* inner = *source;
        return inner != nullptr ? inner->getTotalLength() : -1;
    }

    bool isLooping() const override
    {
        auto* inner = *source;
        return inner != nullptr && inner->isLooping();
    }

    void setLooping(bool shouldLoop) override
    {
        if (auto* inner = *source)
            inner->setLooping(shouldLoop);
    }

private:
    T** source;
    juce::CriticalSection lock;
    vynControllableLib::IntShortcutValue position;

    JUCE_DECLARE_NON_COPYABLE(PositionableAudioProxy)
};

} // namespace vynControllableAudio
