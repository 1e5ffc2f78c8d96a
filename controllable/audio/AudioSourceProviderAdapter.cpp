/*
 * Implements the two adapters and the wrapper that sets a stage's pull order. Each adapter whose
 * source is a controllable forwards to it. In that case its destructor leaves the source to the
 * target's count instead of deleteSource. A stage's audio source is its
 * FilteringAudioSourceWrapper. The wrapper fills the block from the stage's current input, then
 * runs the wrapped source over it in place.
 */
#include "controllable/audio/AudioSourceProviderAdapter.h"

namespace vynControllableAudio
{

AudioSourceProviderAdapter::AudioSourceProviderAdapter(juce::AudioSource* audioSource, bool shouldDeleteSource)
    : source(audioSource),
      positionable(dynamic_cast<juce::PositionableAudioSource*>(audioSource)),
      deleteSource(shouldDeleteSource)
{
    if (auto* controllable = dynamic_cast<vynControllableAPI::Controllable*>(audioSource))
        setTarget(controllable);
}

AudioSourceProviderAdapter::~AudioSourceProviderAdapter()
{
    // Read before the target is cleared. A controllable source is counted through the target, so
    // only a plain source is deleted here.
    const bool counted = getTarget() != nullptr;
    setTarget(nullptr);
    if (deleteSource && !counted)
        delete source;
    source = nullptr;
    positionable = nullptr;
}

//==============================================================================
FilteringAudioSourceWrapper::FilteringAudioSourceWrapper(juce::AudioSource* wrappedSource,
                                                         ChainableAudioSourceProviderAdapter* stage)
    : wrapped(wrappedSource), owner(stage)
{
}

FilteringAudioSourceWrapper::~FilteringAudioSourceWrapper()
{
    wrapped = nullptr;
    owner = nullptr;
}

void FilteringAudioSourceWrapper::prepareToPlay(int samplesPerBlockExpected, double sampleRate)
{
    if (wrapped != nullptr)
        wrapped->prepareToPlay(samplesPerBlockExpected, sampleRate);
}

void FilteringAudioSourceWrapper::releaseResources()
{
    if (wrapped != nullptr)
        wrapped->releaseResources();
}

void FilteringAudioSourceWrapper::getNextAudioBlock(const juce::AudioSourceChannelInfo& bufferToFill)
{
    // The input is looked up on every block, so a stage given a new input reads from it at once.
    // With no input, the wrapped source works on whatever the buffer already holds.
    if (owner != nullptr)
        if (auto* input = owner->getInput())
            if (auto* upstream = input->getAudioSource())
                upstream->getNextAudioBlock(bufferToFill);

    if (wrapped != nullptr)
        wrapped->getNextAudioBlock(bufferToFill);
}

//==============================================================================
ChainableAudioSourceProviderAdapter::ChainableAudioSourceProviderAdapter(juce::AudioSource* audioSource,
                                                                         bool shouldDeleteSource)
    : wrapper(std::make_unique<FilteringAudioSourceWrapper>(audioSource, this)),
      source(audioSource),
      deleteSource(shouldDeleteSource)
{
    if (auto* controllable = dynamic_cast<vynControllableAPI::Controllable*>(audioSource))
        setTarget(controllable);
}

ChainableAudioSourceProviderAdapter::~ChainableAudioSourceProviderAdapter()
{
    // The wrapper goes first, while source is still alive, because it holds borrowed pointers to
    // source and to this stage.
    wrapper.reset();
    const bool counted = getTarget() != nullptr;
    setTarget(nullptr);
    if (deleteSource && !counted)
        delete source;
    source = nullptr;
}

} // namespace vynControllableAudio
