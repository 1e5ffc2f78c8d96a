/*
 * Implements how a chain stage keeps its input. attach and clearInput update chain and input first
 * and then call inputChanged, so an override already sees the new state. findUpstreamParameter
 * follows input links until a controllable has the parameter or no stage is left to follow.
 */
#include "controllable/audio/AudioSourceProvider.h"

namespace vynControllableAudio
{

ChainableAudioSourceProvider::~ChainableAudioSourceProvider()
{
    input = nullptr;
}

void ChainableAudioSourceProvider::attach(AudioSourceChain* newChain, AudioSourceProvider* newInput)
{
    chain = newChain;
    // Taken before the input is reassigned: the reassignment may release the old provider, so
    // inputChanged only gets a pointer to compare.
    auto* oldInput = input.get();
    if (newInput != oldInput)
        input = newInput;
    inputChanged(newChain, oldInput, newInput);
}

AudioSourceProvider* ChainableAudioSourceProvider::getInput()
{
    return input.get();
}

vynControllableAPI::Parameter* ChainableAudioSourceProvider::findUpstreamParameter(const juce::String& name)
{
    auto* upstream = input.get();
    while (upstream != nullptr)
    {
        if (upstream->hasControllable())
            if (auto* controllable = upstream->getControllable())
                if (auto* parameter = controllable->getParameter(name))
                    return parameter;

        // Only a chainable stage has an input of its own, so a chain's source provider ends the
        // walk.
        auto* stage = dynamic_cast<ChainableAudioSourceProvider*>(upstream);
        if (stage == nullptr)
            break;
        upstream = stage->getInput();
    }
    return nullptr;
}

void ChainableAudioSourceProvider::clearInput(AudioSourceChain*)
{
    chain = nullptr;
    auto* oldInput = input.get();
    input = nullptr;
    inputChanged(nullptr, oldInput, nullptr);
}

} // namespace vynControllableAudio
